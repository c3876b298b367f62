/* Binary search in constant tables: sorted ints, a table of structures
   mapping codes to names and scale factors, an insertion point for
   values that are missing. */
//chips 16F877A 16F628A
//check found where names scale probes
#include <string.h>
signed char found[8];
unsigned char where[4];
char names[16];
long scale;
unsigned char probes;

static const int sorted[] = {-900, -120, -7, 0, 3, 44, 45, 300, 1000, 9999, 30000};

struct code {
    unsigned int code;
    const char *name;
    long factor;
};
static const struct code codes[] = {
    {0x0010, "ok", 1L}, {0x0123, "warm", 250L}, {0x0400, "hot", 70000L},
    {0x1000, "fail", -5L}, {0x8001, "off", 123456L},
};

static signed char find_int(int v)
{
    signed char lo = 0, hi = sizeof sorted / sizeof sorted[0] - 1;
    while (lo <= hi) {
        signed char mid = (lo + hi) / 2;
        probes++;
        if (sorted[mid] == v)
            return mid;
        if (sorted[mid] < v)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1 - lo;
}

static const struct code *find_code(unsigned int c)
{
    unsigned char lo = 0, hi = sizeof codes / sizeof codes[0];
    while (lo < hi) {
        unsigned char mid = (lo + hi) >> 1;
        if (codes[mid].code < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < sizeof codes / sizeof codes[0] && codes[lo].code == c ? &codes[lo] : 0;
}

void main(void)
{
    static const int probes_of[8] = {-900, 30000, 44, 45, -8, 31000, 0, -1000};
    static const unsigned int lookups[4] = {0x8001, 0x0123, 0x0124, 0x0010};
    unsigned char i;
    for (i = 0; i < 8; i++)
        found[i] = find_int(probes_of[i]);
    for (i = 0; i < 4; i++) {
        const struct code *c = find_code(lookups[i]);
        where[i] = c ? (unsigned char)(c - codes) : 0xFF;
        if (c) {
            strcat(names, c->name);
            strcat(names, "/");
            scale += c->factor;
        }
    }
    FINISH();
}
//= found 00 0a 05 06 fd f4 03 ff
//= where 04 01 ff 00
//= names 6f 66 66 2f 77 61 72 6d 2f 6f 6b 2f 00 00 00 00
//= scale 3b e3 01 00
//= probes 19
