/* Multiplication and division written by hand as old application notes
   do them (shift-and-add 16x16 into 32 bits, restoring 32/16 division
   with a remainder, an 8x8 multiply by nibbles), checked against the
   compiler's own operators over a range of values. */
//chips 16F877A 16F628A
//check prod quot rem mismatches nib
unsigned long prod[4];
unsigned int quot[4], rem[4];
unsigned char mismatches;
unsigned int nib[3];

static unsigned long mul16(unsigned int a, unsigned int b)
{
    unsigned long r = 0, m = a;
    while (b) {
        if (b & 1)
            r += m;
        m <<= 1;
        b >>= 1;
    }
    return r;
}

/* quotient returned, remainder through the pointer; the quotient must
   fit 16 bits */
static unsigned int div32(unsigned long n, unsigned int d, unsigned int *r)
{
    unsigned long rem = 0;
    unsigned int q = 0;
    unsigned char i;
    for (i = 0; i < 32; i++) {
        rem = (rem << 1) | (n >> 31);
        n <<= 1;
        q <<= 1;
        if (rem >= d) {
            rem -= d;
            q |= 1;
        }
    }
    *r = (unsigned int)rem;
    return q;
}

static unsigned int mul8(unsigned char a, unsigned char b)
{
    unsigned char al = a & 15, ah = a >> 4, bl = b & 15, bh = b >> 4;
    return ((unsigned int)(ah * bh) << 8) + ((unsigned int)(ah * bl + al * bh) << 4) + al * bl;
}

static const unsigned int xs[4] = {0, 255, 40000, 65535};
static const unsigned int ys[4] = {7, 256, 12345, 65535};

void main(void)
{
    unsigned char i;
    unsigned int a = 3, b = 1;
    for (i = 0; i < 4; i++) {
        prod[i] = mul16(xs[i], ys[i]);
        quot[i] = div32(prod[i] + i, ys[i], &rem[i]);
    }
    for (i = 0; i < 30; i++) {
        unsigned int r, q;
        unsigned long p = mul16(a, b);
        if (p != (unsigned long)a * b)
            mismatches++;
        q = div32(p + i, b, &r);
        if (q != (p + i) / b || r != (p + i) % b)
            mismatches += 16;
        a = a * 7 + 11;
        b = b * 3 + 5;
        if (!b) b = 1;
        if ((unsigned long)(p + i) / b > 65535UL) b |= 0x8000;
    }
    nib[0] = mul8(0xFF, 0xFF);
    nib[1] = mul8(0x9C, 0x3D);
    nib[2] = mul8(17, 0xF0);
    FINISH();
}
//= prod 00 00 00 00 00 ff 00 00 40 ca 6e 1d 01 00 fe ff
//= quot 00 00 ff 00 40 9c ff ff
//= rem 00 00 01 00 02 00 03 00
//= mismatches 00
//= nib 01 fe 2c 25 f0 0f
