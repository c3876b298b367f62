/* Adler-32 and Fletcher-16 checksums: long sums reduced modulo 65521
   and 255, over a string and over a block of bytes produced by a
   linear congruential generator. */
//chips 16F877A 16F628A
//check adler_str adler_blk fletcher seed
unsigned long adler_str, adler_blk;
unsigned int fletcher;
unsigned int seed = 12345;

static unsigned long adler32(const unsigned char *p, unsigned int n)
{
    unsigned long a = 1, b = 0;
    while (n--) {
        a = (a + *p++) % 65521UL;
        b = (b + a) % 65521UL;
    }
    return b << 16 | a;
}

static unsigned int fletcher16(const unsigned char *p, unsigned char n)
{
    unsigned int s1 = 0, s2 = 0;
    while (n--) {
        s1 = (s1 + *p++) % 255;
        s2 = (s2 + s1) % 255;
    }
    return s2 << 8 | s1;
}

void main(void)
{
    unsigned char blk[40];
    unsigned char i;
    for (i = 0; i < sizeof blk; i++) {
        seed = seed * 25173u + 13849u;
        blk[i] = (unsigned char)(seed >> 8);
    }
    adler_str = adler32((const unsigned char *)"Wikipedia", 9);
    adler_blk = adler32(blk, sizeof blk);
    fletcher = fletcher16(blk, 40);
    FINISH();
}
//= adler_str 98 03 e6 11
//= adler_blk b3 13 b2 92
//= fletcher c5 0f
//= seed 71 8e
