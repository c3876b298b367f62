/* Q15 and Q8.8 fixed point: saturating products and sums, a first-order
   low-pass filter in Q15, a sine table interpolated, a reciprocal by
   long division and a fixed-point square. */
//chips 16F877A 16F628A
//check prod sums lp interp recip
int prod[6], sums[4], lp[6], interp[4];
long recip[3];

static int q15_mul(int a, int b)
{
    long p = (long)a * b;
    if (p == 0x40000000L)
        return 32767;
    return (int)(p >> 15);
}

static int sat_add(int a, int b)
{
    long s = (long)a + b;
    if (s > 32767)
        return 32767;
    if (s < -32768)
        return -32768;
    return (int)s;
}

static const int sine16[17] = {
    0, 3212, 6393, 9512, 12539, 15446, 18204, 20787, 23170, 25329, 27245, 28898, 30273,
    31356, 32137, 32609, 32767,
};

static int sine_q8(unsigned char phase)
{
    unsigned char i = phase >> 4, f = phase & 15;
    int a = sine16[i], b = sine16[i + 1];
    return a + (int)(((long)(b - a) * f) >> 4);
}

void main(void)
{
    static const int as[6] = {16384, -16384, -32768, 32767, 1000, -32768};
    static const int bs[6] = {16384, 16384, -32768, 32767, -3, 12345};
    int y = 0;
    unsigned char i;
    for (i = 0; i < 6; i++) {
        prod[i] = q15_mul(as[i], bs[i]);
        y = y + q15_mul(8192, as[i] - y);
        lp[i] = y;
    }
    sums[0] = sat_add(30000, 5000);
    sums[1] = sat_add(-30000, -5000);
    sums[2] = sat_add(-30000, 5000);
    sums[3] = sat_add(prod[2], prod[3]);
    for (i = 0; i < 4; i++)
        interp[i] = sine_q8(i * 61 + 7);
    for (i = 0; i < 3; i++)
        recip[i] = 0x10000000L / (as[i + 3] | 1);
    FINISH();
}
//= prod 00 20 00 e0 ff 7f fe 7f ff ff c7 cf
//= sums ff 7f 00 80 58 9e ff 7f
//= lp 00 10 00 fc 00 dd bf c5 49 d5 f6 bf
//= interp 7d 05 d1 33 08 5b 95 75
//= recip 00 20 00 00 87 17 04 00 00 e0 ff ff
