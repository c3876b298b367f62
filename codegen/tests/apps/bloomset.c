/* A Bloom filter of 128 bits that a gateway keeps of the node addresses
   it has seen: three hashes of a 16-bit address (a multiplicative one,
   a rotate-xor one and a byte-wise FNV), the bits set and tested
   through macros, the filled bits counted, and lookups of addresses
   seen and unseen with the false positives counted. */
//chips 16F877A 16F628A 16F690 16F88
//check bits filled hits falsepos
#define NBITS 128
#define SETBIT(a, n) ((a)[(n) >> 3] |= (unsigned char)(1 << ((n) & 7)))
#define GETBIT(a, n) (((a)[(n) >> 3] >> ((n) & 7)) & 1)

unsigned char bits[NBITS / 8];
unsigned char filled;
unsigned char hits;
unsigned char falsepos;

static unsigned char h1(unsigned int a)
{
    return (unsigned char)((unsigned int)(a * 40503u) >> 9) & (NBITS - 1);
}

static unsigned char h2(unsigned int a)
{
    a ^= a << 5 | a >> 11;
    a ^= a >> 7;
    return (unsigned char)(a ^ a >> 8) & (NBITS - 1);
}

static unsigned char h3(unsigned int a)
{
    unsigned long h = 2166136261UL;
    h = (h ^ (a & 0xFF)) * 16777619UL;
    h = (h ^ (a >> 8)) * 16777619UL;
    return (unsigned char)(h >> 3) & (NBITS - 1);
}

static void add(unsigned int a)
{
    SETBIT(bits, h1(a));
    SETBIT(bits, h2(a));
    SETBIT(bits, h3(a));
}

static bit maybe(unsigned int a)
{
    return GETBIT(bits, h1(a)) && GETBIT(bits, h2(a)) && GETBIT(bits, h3(a));
}

void main(void)
{
    unsigned int a;
    unsigned char i, b;
    for (a = 0x1000; a < 0x1000 + 20 * 37; a += 37)
        add(a);
    for (i = 0; i < NBITS / 8; i++)
        for (b = bits[i]; b; b &= b - 1)
            filled++;
    for (a = 0x1000; a < 0x1000 + 20 * 37; a += 37)
        hits += maybe(a);
    for (a = 0x2000; a < 0x2000 + 100; a++)
        if (maybe(a))
            falsepos++;
    FINISH();
}
//= bits 32 60 6d 44 ec e8 2f 0d 15 02 3b 04 15 0b 5a 10
//= filled 32
//= hits 14
//= falsepos 04
