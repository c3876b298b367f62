/* A sensor table sorted and searched with the library's qsort and
   bsearch through comparison functions that take void pointers, a
   two-key comparison (zone up, reading down), numbers parsed from a
   configuration string with strtol and its end pointer across bases,
   and ldiv and div splitting totals. */
//chips 16F877A 16F887
//check ids found parsed nparsed qr lqr
#include <stdlib.h>

struct rec {
    unsigned char zone;
    int reading;
    unsigned char id;
};

static struct rec recs[7] = {
    {2, 150, 1}, {1, -20, 2}, {2, 300, 3}, {0, 5, 4}, {1, 999, 5}, {2, 150, 6}, {0, -5, 7},
};

unsigned char ids[7];
unsigned char found[3];
long parsed[5];
unsigned char nparsed;
int qr[2];
long lqr[2];

static int by_zone_then_reading(const void *a, const void *b)
{
    const struct rec *x = a, *y = b;
    if (x->zone != y->zone)
        return x->zone < y->zone ? -1 : 1;
    if (x->reading != y->reading)
        return x->reading > y->reading ? -1 : 1;
    return (int)x->id - (int)y->id;
}

static int cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

void main(void)
{
    static const int sorted[] = {-40, -3, 0, 7, 19, 250, 1000, 30000};
    static const int keys[3] = {19, 8, -40};
    char cfg[] = " 42, -0x1F 0755,+9zz";
    char *p = cfg, *end;
    unsigned char i;
    const int *hit;
    div_t d;
    ldiv_t ld;

    qsort(recs, sizeof recs / sizeof recs[0], sizeof recs[0], by_zone_then_reading);
    for (i = 0; i < 7; i++)
        ids[i] = recs[i].id;
    for (i = 0; i < 3; i++) {
        hit = bsearch(&keys[i], sorted, sizeof sorted / sizeof sorted[0], sizeof sorted[0], cmp_int);
        found[i] = hit ? (unsigned char)(hit - sorted) : 0xFF;
    }
    for (;;) {
        long v = strtol(p, &end, 0);
        if (end == p)
            break;
        parsed[nparsed++] = v;
        p = end;
        while (*p == ',')
            p++;
    }
    parsed[4] = (long)(p - cfg);
    d = div(-1234, 100);
    qr[0] = d.quot;
    qr[1] = d.rem;
    ld = ldiv(1000000L, -37L);
    lqr[0] = ld.quot;
    lqr[1] = ld.rem;
    FINISH();
}
//= ids 04 07 05 02 03 01 06
//= found 04 ff 00
//= parsed 2a 00 00 00 e1 ff ff ff ed 01 00 00 09 00 00 00 12 00 00 00
//= nparsed 04
//= qr f4 ff de ff
//= lqr 6d 96 ff ff 01 00 00 00
