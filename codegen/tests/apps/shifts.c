/* Shifts by counts held in variables on every width, signed right
   shifts of negative values, masks built from a bit number. */
//chips 16F877A 16F628A
//check u8 u16 u32 s16 s32 m16 m32
unsigned char u8[4];
unsigned int u16[4];
unsigned long u32[4];
int s16[4];
long s32[4];
unsigned int m16;
unsigned long m32;

void main(void)
{
    unsigned char n, k;
    unsigned char c = 0x96;
    unsigned int w = 0xA55A;
    unsigned long l = 0x80F00F01UL;
    int sw = -1234;
    long sl = -987654L;
    for (k = 0; k < 4; k++) {
        n = k * 5 + 1;
        u8[k] = c >> (n & 7) | c << (k + 1);
        u16[k] = w << n ^ w >> (n + 2);
        u32[k] = (l >> n) + (l << (n + 1));
        s16[k] = sw >> n;
        s32[k] = sl >> (n + 3);
        m16 |= 1u << (n + 2);
        m32 |= 1UL << (n * 2 + 1);
    }
    FINISH();
}
//= u8 6f 5a b2 f6
//= u16 1f 5e 25 56 05 d0 00 00
//= u32 84 43 38 44 bc 40 0b 7a 01 2e 00 01 f0 80 02 1e
//= s16 97 fd ec ff ff ff ff ff
//= s32 df 0e ff ff 76 f8 ff ff c3 ff ff ff fe ff ff ff
//= m16 08 21
//= m32 08 20 80 00
