/* Division and remainder by powers of two and small constants over
   negative values of every width, which must round towards zero (-7 / 4
   is -1, not the -2 a plain shift gives), and unsigned divisions by 3, 7,
   10 and 100 of values near the top of their range. */
//chips 16F877A 16F628A
//check cd ci cl ud
signed char cd[8];
int ci[10];
long cl[6];
unsigned char ud[8];
static const signed char sc[4] = {-7, 7, -128, -1};
static const int si[5] = {-7, -32768, 32767, -1, -100};
static const long sl[3] = {-7L, -2147483647L - 1, -100001L};
void main(void)
{
    unsigned char i;
    volatile unsigned char u = 251;
    volatile unsigned int uw = 65531u;
    for (i = 0; i < 4; i++) {
        cd[i] = sc[i] / 4;
        cd[i + 4] = sc[i] % 8;
    }
    for (i = 0; i < 5; i++) {
        ci[i] = si[i] / 16;
        ci[i + 5] = si[i] % 2;
    }
    for (i = 0; i < 3; i++) {
        cl[i] = sl[i] / 256;
        cl[i + 3] = sl[i] % 1024;
    }
    ud[0] = u / 3; ud[1] = u % 10; ud[2] = u / 10; ud[3] = (unsigned char)(uw / 7);
    ud[4] = (unsigned char)(uw % 100); ud[5] = (unsigned char)(u * 10 / 7);
    ud[6] = (unsigned char)(-(int)u / 5); ud[7] = (unsigned char)((int)u * -3 % 7);
    FINISH();
}
//= cd ff 01 e0 00 f9 07 00 ff
//= ci 00 00 00 f8 ff 07 00 00 fa ff ff ff 00 00 01 00 ff ff 00 00
//= cl 00 00 00 00 00 00 80 ff 7a fe ff ff f9 ff ff ff 00 00 00 00 5f fd ff ff
//= ud 53 01 19 91 1f 66 ce fc
