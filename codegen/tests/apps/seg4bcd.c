/* A four-digit seven-segment counter: the count is kept packed BCD in
   two bytes with a decimal-adjust on each add, the digits are unpacked
   to segment patterns through a table, blanking the leading zeros, and
   a multiplex loop walks the digit selects as the display would. */
//chips 16F505 16F676 16F716 12F509
//check bcd segs rolls scan
static const unsigned char seg7[10] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
unsigned char bcd[2];           /* bcd[1] the high two digits */
unsigned char segs[4];
unsigned char rolls;
unsigned char scan;

static unsigned char bcd_add(unsigned char a, unsigned char b, unsigned char *carry)
{
    unsigned char lo = (a & 15) + (b & 15) + *carry;
    unsigned char hi = (a >> 4) + (b >> 4);
    if (lo > 9) {
        lo -= 10;
        hi++;
    }
    *carry = 0;
    if (hi > 9) {
        hi -= 10;
        *carry = 1;
    }
    return hi << 4 | lo;
}

static void count_by(unsigned char step)
{
    unsigned char c = 0;
    bcd[0] = bcd_add(bcd[0], step, &c);
    bcd[1] = bcd_add(bcd[1], 0, &c);
    if (c)
        rolls++;
}

static void render(void)
{
    unsigned char d, k, lead = 1;
    for (k = 0; k < 4; k++) {
        d = bcd[1 - (k >> 1)];
        d = k & 1 ? d & 15 : d >> 4;
        if (d || k == 3)
            lead = 0;
        segs[k] = lead ? 0 : seg7[d];
    }
}

void main(void)
{
    unsigned int n;
    unsigned char k, sel;
    bcd[1] = 0x99;
    bcd[0] = 0x50;
    for (n = 0; n < 300; n++)
        count_by(n & 1 ? 0x07 : 0x01);
    render();
    for (k = 0, sel = 1; k < 8; k++) {
        scan ^= segs[k & 3] & sel;
        sel = sel << 1 | sel >> 3;
        sel &= 15;
    }
    FINISH();
}
//= bcd 50 11
//= segs 06 06 6d 3f
//= rolls 01
//= scan 00
