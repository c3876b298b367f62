/* Pseudo-random sources: a 16-bit Galois LFSR, a 32-bit xorshift, a
   linear congruential generator reduced to a range, and a histogram of
   dice throws. */
//chips 16F877A 16F628A
//check lfsr xs lcg dice
unsigned int lfsr = 0xACE1u;
unsigned long xs = 2463534242UL;
unsigned long lcg = 1;
unsigned char dice[6];

static unsigned int lfsr_next(void)
{
    unsigned char lsb = lfsr & 1;
    lfsr >>= 1;
    if (lsb)
        lfsr ^= 0xB400u;
    return lfsr;
}

static unsigned long xorshift32(void)
{
    xs ^= xs << 13;
    xs ^= xs >> 17;
    xs ^= xs << 5;
    return xs;
}

static unsigned char roll(void)
{
    lcg = lcg * 1103515245UL + 12345UL;
    return (unsigned char)((lcg >> 16) % 6);
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 100; i++) {
        lfsr_next();
        dice[roll()]++;
    }
    for (i = 0; i < 10; i++)
        xorshift32();
    FINISH();
}
//= lfsr a3 94
//= xs 39 3e 2f 9e
//= lcg dd 0d 99 e7
//= dice 0e 11 10 13 12 10
