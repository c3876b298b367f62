/* Buffers in all four RAM banks of a mid-range chip reached through one
   table of pointers: filled, summed, copied between banks with the
   library's memcpy and memmove (overlapping), compared with memcmp and
   searched with memchr, and an array of structures in a high bank
   walked forwards and backwards by pointer. */
//chips 16F877A 16F887
//check sums firsts same cnt
#include <string.h>
unsigned char b0[64], b1[64], b2[64], b3[64];
unsigned int sums[4];
unsigned char firsts[4];
unsigned char same[3];
unsigned char cnt;
struct rec { unsigned char k; unsigned int v; };
struct rec recs[10];
static unsigned char *bufs[4] = {b0, b1, b2, b3};
static void fill(unsigned char *p, unsigned char n, unsigned char seed)
{
    while (n--) {
        *p++ = seed;
        seed = seed * 13 + 7;
    }
}
static unsigned int sum(const unsigned char *p, unsigned char n)
{
    unsigned int s = 0;
    while (n--)
        s += *p++;
    return s;
}
void main(void)
{
    unsigned char i;
    struct rec *r;
    for (i = 0; i < 4; i++)
        fill(bufs[i], 64, i * 40 + 1);
    memcpy(b3 + 10, b0, 20);
    memmove(b2, b2 + 5, 50);
    for (i = 0; i < 64; i++)
        b1[i] ^= b3[63 - i];
    for (i = 0; i < 4; i++) {
        sums[i] = sum(bufs[i], 64);
        firsts[i] = *bufs[i];
    }
    same[0] = memcmp(b3 + 10, b0, 20) == 0;
    same[1] = memcmp(b1, b2, 64) < 0;
    same[2] = memchr(b2, b0[3], 64) != 0;
    for (i = 0, r = recs; i < 10; i++, r++) {
        r->k = b2[i];
        r->v = (unsigned int)b3[i] << 8 | b0[i];
    }
    for (r = &recs[9]; r >= recs; r--)
        if (r->v > 0x8000)
            cnt++;
    FINISH();
}
//= sums e0 21 f8 22 f2 1f 08 1f
//= firsts 01 d3 78 79
//= same 01 00 00
//= cnt 01
