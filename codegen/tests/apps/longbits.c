/* A 32-bit flag word used as a set: bits set, cleared and tested by
   variable positions with 1UL << n, a mask of a run of bits, the lowest
   set bit, a bit reversal, and parity of a long. */
//chips 16F877A 16F628A
//check flags tests lowest rev parity runmask
unsigned long flags;
unsigned long rev;
unsigned long runmask[3];
unsigned char tests[4];
unsigned char lowest;
unsigned char parity;

static unsigned long mask_run(unsigned char from, unsigned char len)
{
    return ((len >= 32 ? 0UL : 1UL << len) - 1) << from;
}

void main(void)
{
    static const unsigned char set_at[] = {0, 5, 9, 15, 16, 23, 30, 31};
    unsigned char i, n;
    unsigned long v;
    for (i = 0; i < sizeof set_at; i++)
        flags |= 1UL << set_at[i];
    flags &= ~(1UL << set_at[2]);
    flags ^= 1UL << 12;
    for (i = 0; i < 4; i++) {
        n = i * 8 + 7;
        tests[i] = (flags & (1UL << n)) ? 1 : 0;
        tests[i] |= ((flags >> (n - 2)) & 1) << 1;
    }
    v = flags & ~1UL;
    for (lowest = 0; !(v & 1) && lowest < 32; lowest++)
        v >>= 1;
    v = 0x12345678UL;
    for (i = 0; i < 32; i++) {
        rev = (rev << 1) | (v & 1);
        v >>= 1;
    }
    v = flags;
    for (i = 0; i < 32; i++, v >>= 1)
        parity ^= (unsigned char)v & 1;
    runmask[0] = mask_run(4, 8);
    runmask[1] = mask_run(20, 12);
    runmask[2] = mask_run(0, 32);
    FINISH();
}
//= flags 21 90 81 c0
//= tests 02 01 01 01
//= lowest 05
//= rev 48 2c 6a 1e
//= parity 00
//= runmask f0 0f 00 00 00 00 f0 ff ff ff ff ff
