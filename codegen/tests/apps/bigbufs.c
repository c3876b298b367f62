/* An audio-style double buffer on the larger chip: three 80-byte buffers
   that fill banks of their own, one routine working through pointers
   that reach any of them (the banks chosen at run time), a swap of the
   buffers' roles by pointer, memcpy and memcmp across banks, and sums
   kept as longs. */
//chips 16F877A
//check sums same firsts lasts moved
#include <string.h>

#define N 80
unsigned char buf_a[N], buf_b[N], buf_c[N];
unsigned long sums[4];
unsigned char same[2];
unsigned char firsts[3], lasts[3];
unsigned char moved;

static void fill(unsigned char *p, unsigned char seed)
{
    unsigned char i;
    for (i = 0; i < N; i++) {
        seed = seed * 37 + 11;
        *p++ = seed;
    }
}

static unsigned long weigh(const unsigned char *p)
{
    unsigned long s = 0;
    unsigned char i;
    for (i = 0; i < N; i++)
        s += (unsigned long)p[i] * (i + 1);
    return s;
}

static void mix(unsigned char *dst, const unsigned char *x, const unsigned char *y)
{
    unsigned char i;
    for (i = 0; i < N; i++)
        dst[i] = (unsigned char)((x[i] + y[N - 1 - i]) >> 1);
}

void main(void)
{
    unsigned char *in = buf_a, *work = buf_b, *out = buf_c, *t;
    unsigned char round, i;
    fill(buf_a, 1);
    fill(buf_b, 2);
    fill(buf_c, 3);
    for (round = 0; round < 3; round++) {
        mix(out, in, work);
        firsts[round] = out[0];
        lasts[round] = out[N - 1];
        t = in, in = work, work = out, out = t;
    }
    sums[0] = weigh(buf_a);
    sums[1] = weigh(buf_b);
    sums[2] = weigh(buf_c);
    memcpy(buf_a, buf_c, N);
    same[0] = memcmp(buf_a, buf_c, N) == 0;
    buf_a[N / 2] ^= 1;
    same[1] = memcmp(buf_a, buf_c, N) < 0 ? 1 : memcmp(buf_a, buf_c, N) > 0 ? 2 : 0;
    memmove(buf_b + 1, buf_b, N - 1);
    for (i = 0; i < N; i++)
        moved += buf_b[i] == buf_c[i];
    sums[3] = weigh(in) - weigh(out);
    FINISH();
}
//= sums 24 32 06 00 10 f8 05 00 b8 f7 05 00 d7 ff ff ff
//= same 01 01
//= firsts 21 54 1d
//= lasts 53 19 53
//= moved 00
