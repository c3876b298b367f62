/* A rolling-code receiver's cipher as the public description of the
   algorithm gives it: a 32-bit block and a 64-bit key held as two
   longs, 528 rounds of a non-linear function looked up in a 32-bit
   constant by five state bits, encryption and decryption, and the
   counter in a decrypted hop code checked against a window. */
//chips 16F877A 16F887
//check hop plain accepted
#define NLF 0x3A5C742EUL
#define BIT(x, n) (((x) >> (n)) & 1)

static const unsigned long key_lo = 0x01234567UL, key_hi = 0x89ABCDEFUL;
unsigned long hop[3];
unsigned long plain[3];
unsigned char accepted;

static unsigned char key_bit(unsigned int n)
{
    n &= 63;
    return n < 32 ? BIT(key_lo, n) : BIT(key_hi, n - 32);
}

static unsigned long encrypt(unsigned long x)
{
    unsigned int r;
    for (r = 0; r < 528; r++) {
        unsigned char idx = BIT(x, 1) | BIT(x, 9) << 1 | BIT(x, 20) << 2 | BIT(x, 26) << 3 | BIT(x, 31) << 4;
        unsigned char nb = BIT(x, 0) ^ BIT(x, 16) ^ (unsigned char)BIT(NLF, idx) ^ key_bit(r);
        x = (x >> 1) | ((unsigned long)nb << 31);
    }
    return x;
}

static unsigned long decrypt(unsigned long x)
{
    unsigned int r;
    for (r = 0; r < 528; r++) {
        unsigned char idx = BIT(x, 0) | BIT(x, 8) << 1 | BIT(x, 19) << 2 | BIT(x, 25) << 3 | BIT(x, 30) << 4;
        unsigned char nb = BIT(x, 31) ^ BIT(x, 15) ^ (unsigned char)BIT(NLF, idx) ^ key_bit(15 - r);
        x = (x << 1) | nb;
    }
    return x;
}

void main(void)
{
    unsigned int last = 0x1230;
    unsigned char i;
    static const unsigned int counters[3] = {0x1231, 0x1240, 0x1200};
    for (i = 0; i < 3; i++) {
        unsigned long block = 0x5A000000UL | ((unsigned long)(0x3C + i) << 16) | counters[i];
        hop[i] = encrypt(block);
        plain[i] = decrypt(hop[i]);
        if ((unsigned int)plain[i] - last - 1 < 16u) {
            accepted |= 1 << i;
            last = (unsigned int)plain[i];
        }
    }
    FINISH();
}
//= hop 3f 2c 22 6d fa 2b dd 5b 37 1c 38 58
//= plain 31 12 3c 5a 40 12 3d 5a 00 12 3e 5a
//= accepted 03
