/* Bit manipulation: parity, bit reversal, population count, rotations,
   nibble swaps, a set of flags kept in bit variables and ternaries. */
//chips 16F877A 16F628A 16F84 16F505 12F509
//check rev pop par swp rotl masks flags_byte
unsigned char rev, pop, par, swp;
unsigned int rotl, masks;
bit f_even, f_any, f_top;
unsigned char flags_byte;

static unsigned char reverse(unsigned char v)
{
    unsigned char r = 0, i;
    for (i = 0; i < 8; i++) {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

static unsigned char popcount(unsigned int v)
{
    unsigned char n = 0;
    while (v) {
        v &= v - 1;
        n++;
    }
    return n;
}

void main(void)
{
    unsigned char v = 0xB4;
    unsigned int w = 0x8421;
    unsigned char i;
    rev = reverse(v);
    pop = popcount(0xF0F1);
    par = popcount(v) & 1;
    swp = (v << 4) | (v >> 4);
    rotl = w;
    for (i = 0; i < 3; i++)
        rotl = (rotl << 1) | (rotl >> 15);
    masks = (1u << 9) | (1u << (pop & 15)) | ~(0xFFFEu);
    f_even = !par;
    f_any = (v & 0x0F) ? 1 : 0;
    f_top = (w & 0x8000) != 0;
    f_any ^= f_top;
    flags_byte = (f_even ? 1 : 0) | (f_any ? 2 : 0) | (f_top ? 4 : 0);
    FINISH();
}
//= rev 2d
//= pop 09
//= par 00
//= swp 4b
//= rotl 0c 21
//= masks 01 02
//= flags_byte 05
