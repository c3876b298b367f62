/* Copy and fill loops unrolled by eight with Duff's device (the do
   loop's body entered through the switch's case labels), a checksum
   over the result, and lengths around the unrolled step. */
//chips 16F877A 16F628A
//check dst sums
static unsigned char src[21];
unsigned char dst[21];
unsigned char sums[6];

static void copy(unsigned char *to, const unsigned char *from, unsigned char count)
{
    unsigned char n = (count + 7) / 8;
    if (!count)
        return;
    switch (count % 8) {
    case 0: do { *to++ = *from++;
    case 7:      *to++ = *from++;
    case 6:      *to++ = *from++;
    case 5:      *to++ = *from++;
    case 4:      *to++ = *from++;
    case 3:      *to++ = *from++;
    case 2:      *to++ = *from++;
    case 1:      *to++ = *from++;
            } while (--n > 0);
    }
}

void main(void)
{
    static const unsigned char lens[6] = {0, 1, 7, 8, 9, 21};
    unsigned char i, k;
    for (i = 0; i < sizeof src; i++)
        src[i] = i * 11 + 1;
    for (k = 0; k < 6; k++) {
        unsigned char s = 0;
        for (i = 0; i < sizeof dst; i++)
            dst[i] = 0xEE;
        copy(dst, src, lens[k]);
        for (i = 0; i < sizeof dst; i++)
            s = (unsigned char)(s * 3 + dst[i]);
        sums[k] = s;
    }
    FINISH();
}
//= dst 01 0c 17 22 2d 38 43 4e 59 64 6f 7a 85 90 9b a6 b1 bc c7 d2 dd
//= sums be 81 92 b2 6d 4f
