/* A configuration table of structures in program memory, each with a
   name string, a nested array of steps and a pair of limits, and a
   nested structure of gains: entries chosen by index and by name,
   steps walked, values clamped to the entry's limits. */
//chips 16F877A 16F628A
//check picked sums clamped gains namelen
struct gain { signed char offset; unsigned char num, den; };
struct mode {
    const char *name;
    unsigned char steps[4];
    int limits[2];
    struct gain g;
};

static const struct mode modes[] = {
    {"idle", {0, 0, 0, 0}, {0, 10}, {0, 1, 1}},
    {"slow", {1, 2, 3, 4}, {-50, 50}, {-3, 2, 3}},
    {"fast", {10, 20, 40, 80}, {-500, 900}, {7, 5, 2}},
    {"boost", {100, 150, 200, 250}, {100, 2000}, {-20, 9, 4}},
};
#define NMODES (sizeof modes / sizeof modes[0])

unsigned char picked[3];
unsigned int sums[4];
int clamped[6];
int gains[4];
unsigned char namelen[4];

static unsigned char find(const char *name)
{
    unsigned char i;
    const char *a, *b;
    for (i = 0; i < NMODES; i++) {
        a = modes[i].name;
        b = name;
        while (*a && *a == *b) {
            a++;
            b++;
        }
        if (*a == 0 && *b == 0)
            return i;
    }
    return 0xFF;
}

static int clamp(const struct mode *m, int v)
{
    if (v < m->limits[0]) return m->limits[0];
    if (v > m->limits[1]) return m->limits[1];
    return v;
}

static int apply(const struct mode *m, int v)
{
    return (int)((long)v * m->g.num / m->g.den) + m->g.offset;
}

void main(void)
{
    static const int probes[6] = {-600, -20, 0, 60, 1500, 3000};
    unsigned char i, k;
    const char *p;
    picked[0] = find("fast");
    picked[1] = find("boost");
    picked[2] = find("turbo");
    for (i = 0; i < NMODES; i++) {
        for (k = 0; k < 4; k++)
            sums[i] += modes[i].steps[k] * (k + 1);
        gains[i] = apply(&modes[i], 100);
        for (p = modes[i].name; *p; p++)
            namelen[i]++;
    }
    for (i = 0; i < 6; i++)
        clamped[i] = clamp(&modes[1 + i % 3], probes[i]);
    FINISH();
}
//= picked 02 03 ff
//= sums 00 00 1e 00 ea 01 d0 07
//= clamped ce ff ec ff 64 00 32 00 84 03 d0 07
//= gains 64 00 3f 00 01 01 cd 00
//= namelen 04 04 04 05
