/* Binary to packed BCD and back, seven-segment codes from a table,
   a display buffer of digits with leading zeros blanked. */
//chips 16F877A 16F628A 16F505
//check bcd_hi bcd_lo digits back bcd8
static const unsigned char seg7[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
unsigned char bcd_hi, bcd_lo;
unsigned char digits[5];
unsigned int back;
unsigned char bcd8;

static unsigned char to_bcd8(unsigned char v)
{
    return (unsigned char)(((v / 10) << 4) | (v % 10));
}

static unsigned int from_bcd(unsigned char hi, unsigned char lo)
{
    return (hi >> 4) * 1000u + (hi & 0x0F) * 100u + (lo >> 4) * 10u + (lo & 0x0F);
}

static void display(unsigned int v)
{
    signed char i;
    static bit blank;
    blank = 1;
    for (i = 4; i >= 0; i--) {
        digits[i] = seg7[v % 10];
        v /= 10;
    }
    for (i = 0; i < 4; i++) {
        if (digits[i] != seg7[0]) blank = 0;
        if (blank) digits[i] = 0;
    }
}

void main(void)
{
    unsigned int v = 4097;
    bcd_hi = to_bcd8((unsigned char)(v / 100));
    bcd_lo = to_bcd8((unsigned char)(v % 100));
    back = from_bcd(bcd_hi, bcd_lo);
    bcd8 = to_bcd8(99);
    display(307);
    FINISH();
}
//= bcd_hi 40
//= bcd_lo 97
//= digits 00 00 4f 3f 07
//= back 01 10
//= bcd8 99
