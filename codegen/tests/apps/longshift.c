/* Long arithmetic with the operands firmware feeds it: shifts by counts
   held in variables (to 31), rotations built from two shifts, signed
   division and remainder with every sign combination, mixed int and
   long products, and the wrap of unsigned long sums. */
//chips 16F877A 16F628A 16F887
//check sh rot quo rem prod wrap
unsigned long sh[6];
unsigned long rot[3];
long quo[4], rem[4];
long prod[3];
unsigned long wrap;

static unsigned long rotl(unsigned long v, unsigned char n)
{
    n &= 31;
    return n ? v << n | v >> (32 - n) : v;
}

void main(void)
{
    static const unsigned char counts[6] = {0, 1, 7, 16, 23, 31};
    static const long num[4] = {100000L, -100000L, 100000L, -100000L};
    static const long den[4] = {7L, 7L, -7L, -7L};
    unsigned long v = 0x89ABCDEFUL;
    long s = -0x12345678L;
    unsigned char i;
    int a = -300;
    unsigned int b = 40000U;

    for (i = 0; i < 6; i++)
        sh[i] = (v >> counts[i]) ^ (unsigned long)(s >> counts[i]) ^ (1UL << counts[i]);
    rot[0] = rotl(v, 4);
    rot[1] = rotl(v, 28);
    rot[2] = rotl(v, 33);
    for (i = 0; i < 4; i++) {
        quo[i] = num[i] / den[i];
        rem[i] = num[i] % den[i];
    }
    prod[0] = (long)a * b;
    prod[1] = a * 100L;
    prod[2] = (long)(a * 100);          /* int product wraps first */
    wrap = 0xFFFFFFF0UL;
    for (i = 0; i < 40; i++)
        wrap += i;
    FINISH();
}
//= sh 66 64 60 64 31 32 30 b2 48 c0 c8 fe 60 64 fe ff c8 fe 7f ff fe ff ff 7f
//= rot f8 de bc 9a de bc 9a f8 df 9b 57 13
//= quo cd 37 00 00 33 c8 ff ff 33 c8 ff ff cd 37 00 00
//= rem 05 00 00 00 fb ff ff ff 05 00 00 00 fb ff ff ff
//= prod 00 e5 48 ff d0 8a ff ff d0 8a ff ff
//= wrap fc 02 00 00
