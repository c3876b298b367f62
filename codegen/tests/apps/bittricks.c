/* Bit manipulation idioms for a small chip: reversing a byte by swaps of
   halves and by a loop, counting ones three ways (Kernighan's loop, a
   nibble table, the parallel sum), parity by folding, the lowest set bit
   isolated with `x & -x`, the position of the highest one, rounding up
   to a power of two, and Gray code to binary and back. */
//chips 16F505 12F509 16F877A 16F628A
//check rev pop agree low high pow2 gray
static const unsigned char nib_ones[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
static const unsigned char vals[4] = {0x01, 0xB4, 0x7F, 0x90};

unsigned char rev[4], pop[4], agree, low[4], high[4], pow2[4], gray[4];

static unsigned char reverse_swap(unsigned char b)
{
    b = (b & 0xF0) >> 4 | (b & 0x0F) << 4;
    b = (b & 0xCC) >> 2 | (b & 0x33) << 2;
    b = (b & 0xAA) >> 1 | (b & 0x55) << 1;
    return b;
}

static unsigned char reverse_loop(unsigned char b)
{
    unsigned char r = 0, i;
    for (i = 8; i; i--) {
        r = (r << 1) | (b & 1);
        b >>= 1;
    }
    return r;
}

static unsigned char ones_parallel(unsigned char b)
{
    b = b - ((b >> 1) & 0x55);
    b = (b & 0x33) + ((b >> 2) & 0x33);
    return (b + (b >> 4)) & 0x0F;
}

static unsigned char parity(unsigned char b)
{
    b ^= b >> 4;
    b ^= b >> 2;
    b ^= b >> 1;
    return b & 1;
}

void main(void)
{
    unsigned char i, v, n, t;
    agree = 1;
    for (i = 0; i < 4; i++) {
        v = vals[i];
        rev[i] = reverse_swap(v);
        if (reverse_loop(v) != rev[i])
            agree = 0;
        for (n = 0, t = v; t; t &= t - 1)
            n++;
        pop[i] = n | parity(v) << 7;
        if (nib_ones[v & 15] + nib_ones[v >> 4] != n || ones_parallel(v) != n)
            agree = 0;
        low[i] = v & -v;
        for (n = 0, t = v; t >>= 1;)
            n++;
        high[i] = n;
        t = v - 1;
        t |= t >> 1;
        t |= t >> 2;
        t |= t >> 4;
        pow2[i] = t + 1;
        t = v ^ (v >> 1);               /* to Gray */
        n = t;                          /* and back */
        n ^= n >> 4;
        n ^= n >> 2;
        n ^= n >> 1;
        gray[i] = n == v ? t : 0;
    }
    FINISH();
}
//= rev 80 2d fe 09
//= pop 81 04 87 02
//= agree 01
//= low 01 04 01 10
//= high 00 07 06 07
//= pow2 01 00 80 00
//= gray 01 ee 40 d8
