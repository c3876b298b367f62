/* Bit twiddling for a radio driver: bit reversal of bytes and of ints
   by table and by swaps, population counts, parity, the lowest set
   bit and count of trailing zeros, Gray code both ways, byte swaps of
   ints and longs through shifts and through a union, and rotates. */
//chips 16F877A 16F628A
//check rev8 rev16 pops parity ctz gray ungray swapped lswap rots
typedef unsigned char u8;
typedef unsigned int u16;
typedef unsigned long u32;

static const u8 nib_rev[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

#define REV8(b) ((u8)(nib_rev[(b) & 15] << 4 | nib_rev[(b) >> 4]))

static u16 flip16(u16 v)
{
    v = (v & 0x5555) << 1 | (v >> 1 & 0x5555);
    v = (v & 0x3333) << 2 | (v >> 2 & 0x3333);
    v = (v & 0x0F0F) << 4 | (v >> 4 & 0x0F0F);
    return v << 8 | v >> 8;
}

static u8 popcount32(u32 v)
{
    u8 n = 0;
    while (v) {
        v &= v - 1;
        n++;
    }
    return n;
}

static u8 ctz16(u16 v)
{
    u8 n = 0;
    if (!v) return 16;
    if (!(v & 0xFF)) { n += 8; v >>= 8; }
    if (!(v & 0x0F)) { n += 4; v >>= 4; }
    if (!(v & 0x03)) { n += 2; v >>= 2; }
    return n + !(v & 1);
}

static u16 from_gray(u16 g)
{
    u16 b = g;
    while (g >>= 1)
        b ^= g;
    return b;
}

union u32b { u32 l; u8 b[4]; };

u8 rev8[4];
u16 rev16[2];
u8 pops[4];
u8 parity;
u8 ctz[5];
u16 gray[4], ungray[4];
u16 swapped;
u32 lswap;
u16 rots[4];

void main(void)
{
    static const u8 bytes[4] = {0x01, 0xA5, 0x3C, 0xF0};
    static const u16 words[5] = {0x0001, 0x8000, 0x1230, 0x0000, 0xFF00};
    static const u32 longs[4] = {0, 0xFFFFFFFFUL, 0x80000001UL, 0x12345678UL};
    u8 i;
    union u32b in, out;
    for (i = 0; i < 4; i++)
        rev8[i] = REV8(bytes[i]);
    rev16[0] = flip16(0x1234);
    rev16[1] = flip16(0x8001);
    for (i = 0; i < 4; i++)
        pops[i] = popcount32(longs[i]);
    for (i = 0; i < 4; i++) {
        u8 b = bytes[i];
        b ^= b >> 4;
        b ^= b >> 2;
        b ^= b >> 1;
        parity |= (b & 1) << i;
    }
    for (i = 0; i < 5; i++)
        ctz[i] = ctz16(words[i]);
    for (i = 0; i < 4; i++) {
        gray[i] = words[i] ^ words[i] >> 1;
        ungray[i] = from_gray(gray[i]);
    }
    swapped = words[2] << 8 | words[2] >> 8;
    in.l = longs[3];
    for (i = 0; i < 4; i++)
        out.b[i] = in.b[3 - i];
    lswap = out.l;
    rots[0] = words[2] << 4 | words[2] >> 12;
    rots[1] = words[2] >> 3 | words[2] << 13;
    rots[2] = (u16)(longs[3] >> 7 | longs[3] << 25);
    rots[3] = (u16)((longs[3] >> 7 | longs[3] << 25) >> 16);
    FINISH();
}
//= rev8 80 a5 3c 0f
//= rev16 48 2c 01 80
//= pops 00 20 02 0d
//= parity 01
//= ctz 00 0f 04 10 08
//= gray 01 00 00 c0 28 1b 00 00
//= ungray 01 00 00 80 30 12 00 00
//= swapped 12 30
//= lswap 12 34 56 78
//= rots 01 23 46 02 ac 68 24 f0
