/* Strings that may live in program memory or in RAM behind the same
   pointer, as a display driver meets them: a function that returns a
   constant label or a buffer built at run time, a table of pointers to
   constant strings reached through a pointer to pointer, structures
   holding string pointers of both kinds, and a copy and a compare that
   take whatever they are given. */
//chips 16F877A 16F628A
//check out sums cmp
static char scratch[6];
static const char *const labels[] = {"OFF", "LOW", "MID", "HIGH"};

struct field {
    const char *name;
    const char *value;
};

char out[20];
unsigned char sums[3];
signed char cmp[3];

static const char *level_text(unsigned char v)
{
    if (v < 4)
        return labels[v];
    scratch[0] = 'L';
    scratch[1] = '0' + v / 10;
    scratch[2] = '0' + v % 10;
    scratch[3] = 0;
    return scratch;
}

static unsigned char append(unsigned char at, const char *s)
{
    while (*s && at < sizeof out - 1)
        out[at++] = *s++;
    out[at] = 0;
    return at;
}

static unsigned char checksum(const char *const *list, unsigned char n)
{
    unsigned char s = 0;
    const char *p;
    while (n--)
        for (p = *list++; *p; p++)
            s += *p;
    return s;
}

static signed char compare(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return (signed char)((unsigned char)*a - (unsigned char)*b);
}

void main(void)
{
    struct field f[2];
    unsigned char at = 0;
    f[0].name = "T=";
    f[0].value = level_text(2);
    f[1].name = scratch + 4;            /* an empty string in RAM */
    scratch[4] = 0;
    f[1].value = level_text(37);
    at = append(at, f[0].name);
    at = append(at, f[0].value);
    at = append(at, ",");
    at = append(at, f[1].name);
    at = append(at, f[1].value);
    at = append(at, level_text(3));
    sums[0] = checksum(labels, 4);
    sums[1] = checksum(labels + 2, 2);
    sums[2] = checksum(&f[0].value, 1);
    cmp[0] = compare(level_text(1), "LOW");
    cmp[1] = compare(level_text(12), "L1");
    cmp[2] = compare("HIGH", level_text(0));
    FINISH();
}
//= out 54 3d 4d 49 44 2c 4c 33 37 48 49 47 48 00 00 00 00 00 00 00
//= sums c7 fa da
//= cmp 00 32 f9
