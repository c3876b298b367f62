/* The conversions that bite when porting code to an 8-bit part, written
   out as a review checklist runs them: unsigned char sums past 255 in
   comparisons, signed chars widened, shifts of negative values, mixed
   signed and unsigned compares, division and remainder of negative
   ints and longs, casts that narrow and widen, and ~ on small types. */
//chips 16F877A 16F628A 16F690 16F887 16F88
//check cmp widen shifts divs ldivs narrow tilde
unsigned char cmp[8];
int widen[6];
int shifts[6];
int divs[8];
long ldivs[6];
unsigned char narrow[6];
unsigned char tilde[4];

volatile unsigned char ua = 200, ub = 100;
volatile signed char sa = -100, sb = 90;
volatile int ia = -7, ib = 2;
volatile long la = -100000L;
volatile unsigned int uw = 40000u;

void main(void)
{
    cmp[0] = ua + ub > 255;
    cmp[1] = (unsigned char)(ua + ub) > 255;
    cmp[2] = sa < ua;
    cmp[3] = (unsigned int)ia < uw;   /* as int against unsigned int compares */
    cmp[4] = ia < (long)uw;
    cmp[5] = sa + sb < 0;
    cmp[6] = -1 < (int)sizeof(long);
    cmp[7] = (signed char)ua < 0;
    widen[0] = sa;
    widen[1] = (unsigned char)sa;
    widen[2] = sa * sb;
    widen[3] = (signed char)(ua + 100);
    widen[4] = ua * 2;
    widen[5] = (int)(uw / 3) - 20000;
    shifts[0] = ia >> 1;
    shifts[1] = (ia * 1000) >> 3;
    shifts[2] = sa >> 2;
    shifts[3] = (int)((unsigned int)ia >> 12);
    shifts[4] = ib << 14;
    shifts[5] = 1 << ib + 3;
    divs[0] = ia / ib;
    divs[1] = ia % ib;
    divs[2] = -ia / ib;
    divs[3] = ia / -ib;
    divs[4] = ia % -ib;
    divs[5] = (ia * 1000) / 33;
    divs[6] = (ia * 1000) % 33;
    divs[7] = (int)(uw % 1000u) - (int)(uw / 1000u);
    ldivs[0] = la / 7;
    ldivs[1] = la % 7;
    ldivs[2] = la / -300;
    ldivs[3] = la % -300;
    ldivs[4] = (la >> 4) + (la << 3);
    ldivs[5] = (long)ia * uw;
    narrow[0] = (unsigned char)uw;
    narrow[1] = (unsigned char)(uw >> 8);
    narrow[2] = (unsigned char)la;
    narrow[3] = (unsigned char)(la >> 16);
    narrow[4] = (signed char)sb * 2;
    narrow[5] = (unsigned char)(ia * ia * ia);
    tilde[0] = ~ua;
    tilde[1] = (~ua) >> 4;
    tilde[2] = ~ua == 55;
    tilde[3] = (unsigned char)~ua == 55;
    FINISH();
}
//= cmp 01 00 01 00 01 01 01 01
//= widen 9c ff 9c 00 d8 dc 2c 00 90 01 f5 e5
//= shifts fc ff 95 fc e7 ff 0f 00 00 80 20 00
//= divs fd ff ff ff 03 00 03 00 ff ff 2c ff fc ff d8 ff
//= ldivs 33 c8 ff ff fb ff ff ff 4d 01 00 00 9c ff ff ff 96 b2 f3 ff 40 ba fb ff
//= narrow 40 9c 60 fe b4 a9
//= tilde 37 f3 00 01
