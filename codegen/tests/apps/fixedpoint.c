/* Fixed-point scaling: ADC counts to millivolts, Q8.8 and Q16.16 products,
   signed division and remainder towards zero, rounding, saturation. */
//chips 16F877A 16F628A
//check mv q88 q1616 quot rem ulq uq ur sat
unsigned int mv[3];
int q88[3];
long q1616;
int quot[4], rem[4];
unsigned long ulq;
unsigned int uq, ur;
int sat;

static int q88_mul(int a, int b)
{
    return (int)(((long)a * b) >> 8);
}

static int clamp(long v)
{
    return v > 32767 ? 32767 : v < -32768 ? -32768 : (int)v;
}

void main(void)
{
    static const unsigned int adc[3] = {0, 512, 1023};
    static const int num[4] = {100, -100, 7, -32767};
    static const int den[4] = {7, 7, -3, 10};
    unsigned char i;
    long a;
    for (i = 0; i < 3; i++)
        mv[i] = (unsigned int)(((unsigned long)adc[i] * 5000UL + 511) / 1023);
    q88[0] = q88_mul(0x0180, 0x0280);      /* 1.5 * 2.5 */
    q88[1] = q88_mul(-0x0180, 0x0280);
    q88[2] = q88_mul(0x7FFF, -0x0100);
    a = 0x00018000L;                        /* 1.5 in Q16.16 */
    q1616 = (a >> 8) * (0x00028000L >> 8);  /* 3.75 */
    for (i = 0; i < 4; i++) {
        quot[i] = num[i] / den[i];
        rem[i] = num[i] % den[i];
    }
    ulq = 4000000000UL / 12345UL + 4000000000UL % 12345UL;
    uq = 60000u / 7u;
    ur = 60000u % 7u;
    sat = clamp((long)30000 * 2) + clamp(-70000L) / 2;
    FINISH();
}
//= mv 00 00 c6 09 88 13
//= q88 c0 03 40 fc 01 80
//= q1616 00 c0 03 00
//= quot 0e 00 f2 ff fe ff 34 f3
//= rem 02 00 fe ff 01 00 f9 ff
//= ulq 48 19 05 00
//= uq 7b 21
//= ur 03 00
//= sat ff 3f
