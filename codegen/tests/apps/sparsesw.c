/* Switch statements as decoders write them: sparse case values far
   apart, a default in the middle, fall-through between cases, a switch
   on a long, one on a signed char with negative cases, and nested
   switches. */
//chips 16F877A 16F628A 16F505
//check r1 r2 r3 r4
unsigned char r1[8];
unsigned char r2[5];
unsigned char r3[5];
unsigned char r4[6];

static unsigned char decode(unsigned int code)
{
    unsigned char v = 0;
    switch (code) {
    case 0x0001: v = 1; break;
    case 0x0100: v = 2;   /* falls through */
    case 0x0200: v += 3; break;
    default: v = 0xEE; break;
    case 0x8000: v = 4; break;
    case 0xFFFF: return 5;
    case 1000: v = 6;
    }
    return v;
}

static unsigned char by_long(long x)
{
    switch (x) {
    case -1L: return 1;
    case 0x10000L: return 2;
    case 100000L: return 3;
    case 0x7FFFFFFFL: return 4;
    default: return 0;
    }
}

static unsigned char by_signed(signed char c)
{
    switch (c) {
    case -128: return 1;
    case -2: case -1: return 2;
    case 0: return 3;
    case 127: return 4;
    }
    return 9;
}

static unsigned char nested(unsigned char a, unsigned char b)
{
    switch (a) {
    case 1:
        switch (b) {
        case 1: return 11;
        case 2: break;
        default: return 19;
        }
        return 12;
    case 2:
        return b == 0 ? 20 : 21;
    }
    return 0;
}

void main(void)
{
    static const unsigned int codes[8] = {1, 0x100, 0x200, 0x8000, 0xFFFF, 1000, 7, 0x101};
    static const long longs[5] = {-1L, 0x10000L, 100000L, 0x7FFFFFFFL, 0xFFFFL};
    static const signed char chars[5] = {-128, -2, -1, 0, 5};
    unsigned char i;
    for (i = 0; i < 8; i++)
        r1[i] = decode(codes[i]);
    for (i = 0; i < 5; i++) {
        r2[i] = by_long(longs[i]);
        r3[i] = by_signed(chars[i]);
    }
    r4[0] = nested(1, 1);
    r4[1] = nested(1, 2);
    r4[2] = nested(1, 3);
    r4[3] = nested(2, 0);
    r4[4] = nested(2, 5);
    r4[5] = nested(3, 3);
    FINISH();
}
//= r1 01 05 03 04 05 06 ee ee
//= r2 01 02 03 04 00
//= r3 01 02 02 03 09
//= r4 0b 0c 13 14 15 00
