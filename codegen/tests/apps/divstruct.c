/* The library's div and ldiv results (structures returned by value) used
   for time and unit splitting: seconds into hours, minutes and seconds,
   a signed offset into whole and tenths, labs and abs of extremes, and
   a struct of both results copied through pointers. */
//chips 16F877A 16F628A
//check hms tenths quot_rem ab
#include <stdlib.h>
unsigned char hms[3][3];
int tenths[4][2];
long quot_rem[4];
long ab[4];

static void split_time(unsigned long secs, unsigned char *out)
{
    ldiv_t h = ldiv((long)secs, 3600L);
    div_t m = div((int)h.rem, 60);
    out[0] = (unsigned char)h.quot;
    out[1] = (unsigned char)m.quot;
    out[2] = (unsigned char)m.rem;
}

struct both { div_t d; ldiv_t l; };

static struct both both_of(int a, long b)
{
    struct both r;
    r.d = div(a, 7);
    r.l = ldiv(b, -1000L);
    return r;
}

void main(void)
{
    static const unsigned long times[3] = {0, 3661, 86399UL};
    static const int offsets[4] = {123, -123, -5, 32767};
    unsigned char i;
    struct both b, *pb = &b;
    for (i = 0; i < 3; i++)
        split_time(times[i], hms[i]);
    for (i = 0; i < 4; i++) {
        div_t d = div(offsets[i], 10);
        tenths[i][0] = d.quot;
        tenths[i][1] = d.rem;
    }
    b = both_of(-100, 123456789L);
    quot_rem[0] = pb->d.quot;
    quot_rem[1] = pb->d.rem;
    quot_rem[2] = pb->l.quot;
    quot_rem[3] = pb->l.rem;
    ab[0] = labs(-2147483647L);
    ab[1] = abs(-32767);
    ab[2] = labs(0);
    ab[3] = abs(offsets[1]) + labs(quot_rem[2]);
    FINISH();
}
//= hms 00 00 00 01 01 01 17 3b 3b
//= tenths 0c 00 03 00 f4 ff fd ff 00 00 fb ff cc 0c 07 00
//= quot_rem f2 ff ff ff fe ff ff ff c0 1d fe ff 15 03 00 00
//= ab ff ff ff 7f ff 7f 00 00 00 00 00 00 bb e2 01 00
