/* Packed BCD as a cash register or a meter display keeps it: totals as
   arrays of packed digit pairs, least significant pair first, added and
   subtracted with the decimal adjust done by hand; a long turned into
   BCD by double dabble (shift and add 3) and read back by multiplying
   out. */
//chips 16F877A 16F505 16F628A
//check total change dabble back borrow
#define NB 4
unsigned char total[NB], change[NB], dabble[5];
unsigned long back;
unsigned char borrow;

static void bcd_add(unsigned char *acc, const unsigned char *v)
{
    unsigned char i, lo, hi, carry = 0;
    for (i = 0; i < NB; i++) {
        lo = (acc[i] & 0x0F) + (v[i] & 0x0F) + carry;
        hi = (acc[i] >> 4) + (v[i] >> 4);
        if (lo > 9) {
            lo -= 10;
            hi++;
        }
        carry = 0;
        if (hi > 9) {
            hi -= 10;
            carry = 1;
        }
        acc[i] = hi << 4 | lo;
    }
}

/* acc -= v; gives the borrow out of the top digit */
static unsigned char bcd_sub(unsigned char *acc, const unsigned char *v)
{
    unsigned char i;
    signed char lo, hi, b = 0;
    for (i = 0; i < NB; i++) {
        lo = (signed char)(acc[i] & 0x0F) - (signed char)(v[i] & 0x0F) - b;
        hi = (signed char)(acc[i] >> 4) - (signed char)(v[i] >> 4);
        if (lo < 0) {
            lo += 10;
            hi--;
        }
        b = 0;
        if (hi < 0) {
            hi += 10;
            b = 1;
        }
        acc[i] = (unsigned char)(hi << 4 | lo);
    }
    return b;
}

static void to_bcd(unsigned long v, unsigned char *out)
{
    unsigned char shift, i, d;
    for (i = 0; i < 5; i++)
        out[i] = 0;
    for (shift = 0; shift < 32; shift++) {
        for (i = 0; i < 5; i++) {           /* add 3 to every digit past 4 */
            d = out[i];
            if ((d & 0x0F) > 4)
                d += 3;
            if ((d & 0xF0) > 0x40)
                d += 0x30;
            out[i] = d;
        }
        for (i = 5; i-- > 1;)
            out[i] = out[i] << 1 | out[i - 1] >> 7;
        out[0] = out[0] << 1 | (unsigned char)(v >> 31);
        v <<= 1;
    }
}

static unsigned long from_bcd(const unsigned char *in, unsigned char n)
{
    unsigned long v = 0;
    while (n--)
        v = v * 100 + (in[n] >> 4) * 10 + (in[n] & 0x0F);
    return v;
}

void main(void)
{
    static const unsigned char prices[3][NB] = {
        {0x99, 0x19, 0x00, 0x00},       /* 19.99 */
        {0x05, 0x80, 0x04, 0x00},       /* 480.05 */
        {0x50, 0x99, 0x99, 0x00},       /* 9999.50 */
    };
    static const unsigned char paid[NB] = {0x00, 0x00, 0x00, 0x01};
    unsigned char i;
    for (i = 0; i < 3; i++)
        bcd_add(total, prices[i]);
    for (i = 0; i < NB; i++)
        change[i] = paid[i];
    borrow = bcd_sub(change, total);
    borrow |= bcd_sub(change, paid) << 1;   /* goes below zero */
    to_bcd(4000123456UL, dabble);
    back = from_bcd(dabble, 5);
    FINISH();
}
//= total 54 99 04 01
//= change 46 00 95 98
//= dabble 56 34 12 00 40
//= back 40 0a 6d ee
//= borrow 01
