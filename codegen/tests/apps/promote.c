/* Integer promotions and wrap-around: char arithmetic in int, signed and
   unsigned char mixed, unsigned wrap of counters, comparisons across
   signedness, sign extension into long. */
//chips 16F877A 16F628A 16F505
//check uc_wrap uc_mul sc_neg sc_div i_sum i_cmp i_shift u_wrap l_ext l_mix cmp_bits
unsigned char uc_wrap, uc_mul;
signed char sc_neg, sc_div;
int i_sum, i_cmp, i_shift;
unsigned int u_wrap;
long l_ext, l_mix;
unsigned char cmp_bits;

void main(void)
{
    unsigned char a = 200, b = 100;
    signed char s = -5, t = 120;
    unsigned int u = 65530u;
    int i = -1;
    uc_wrap = a + b;             /* 300 wraps to 44 */
    uc_mul = a * 3 / 4;          /* promoted: 150 */
    i_sum = a + b;               /* 300 in int */
    sc_neg = t + t;              /* -16 after conversion */
    sc_div = s / 2;
    u_wrap = u + 10;             /* 4 */
    i_shift = (int)(s << 4) >> 2;
    l_ext = s * 1000L;
    l_mix = (long)a * b * 3;
    cmp_bits = 0;
    if (s < a) cmp_bits |= 1;              /* -5 < 200 in int */
    if ((unsigned char)s > a) cmp_bits |= 2; /* 251 > 200 */
    if (i < 1u) cmp_bits |= 4;             /* -1 becomes 65535u: false */
    if (i < 1L) cmp_bits |= 8;             /* long compare: true */
    if ((unsigned char)(a + b) < a) cmp_bits |= 16;
    if (a + b > 255) cmp_bits |= 32;
    i_cmp = (s > t) - (s < t);
    FINISH();
}
//= uc_wrap 2c
//= uc_mul 96
//= sc_neg f0
//= sc_div fe
//= i_sum 2c 01
//= i_cmp ff ff
//= i_shift ec ff
//= u_wrap 04 00
//= l_ext 78 ec ff ff
//= l_mix 60 ea 00 00
//= cmp_bits 3b
