/* 32-bit division and remainder by variables of every sign and size,
   16-bit ones by variables, and the quotient and remainder put back
   together to check each other. */
//chips 16F877A 16F628A
//check q r uq ur iq ir bad
long q[6], r[6];
unsigned long uq[4], ur[4];
int iq[4], ir[4];
unsigned char bad;

static const long nums[6] = {1000000L, -1000000L, 2147483647L, -7L, 65536L, -2147483647L - 1};
static const long dens[6] = {7L, 13L, -3L, 2L, -65536L, 10L};

void main(void)
{
    unsigned char i;
    unsigned long un = 4294967295UL, ud = 1;
    int a = -30000, b = 7;
    for (i = 0; i < 6; i++) {
        long n = nums[i], d = dens[i];
        q[i] = n / d;
        r[i] = n % d;
        if (q[i] * d + r[i] != n)
            bad++;
    }
    for (i = 0; i < 4; i++) {
        ud = ud * 255 + i;
        uq[i] = un / ud;
        ur[i] = un % ud;
        un -= ud * 3;
    }
    for (i = 0; i < 4; i++) {
        iq[i] = a / b;
        ir[i] = a % b;
        a += 12345;
        b = -b * 3 + i;
    }
    FINISH();
}
//= q 09 2e 02 00 85 d3 fe ff 56 55 55 d5 fd ff ff ff ff ff ff ff 34 33 33 f3
//= r 01 00 00 00 ff ff ff ff 01 00 00 00 ff ff ff ff 00 00 00 00 f8 ff ff ff
//= uq 01 01 01 01 01 02 01 00 03 01 00 00 01 00 00 00
//= ur 00 00 00 00 00 fb 00 00 fc f6 01 00 f9 fa fe 00
//= iq 43 ef 48 03 ae ff db ff
//= ir fb ff f1 ff c2 ff 05 00
//= bad 00
