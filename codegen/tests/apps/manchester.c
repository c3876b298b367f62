/* Manchester coding for an RF remote: bytes expanded into half-bit
   pairs (IEEE convention, a 1 as low then high), a preamble and sync
   word, the line sampled back with a clock recovered from transitions,
   and the decoded frame's checksum checked. */
//chips 16F877A 16F628A 16F505
//check line nline decoded ok errs
unsigned char line[10];      /* half-bits, MSB first in each byte */
unsigned char nline;
unsigned char decoded[4];
unsigned char ok;
unsigned char errs;

static void half(unsigned char level)
{
    if (level)
        line[nline >> 3] |= 0x80 >> (nline & 7);
    nline++;
}

static void encode(unsigned char b)
{
    unsigned char i;
    for (i = 0; i < 8; i++) {
        if (b & 0x80) { half(0); half(1); }
        else { half(1); half(0); }
        b <<= 1;
    }
}

static unsigned char level_at(unsigned char n)
{
    return (line[n >> 3] & (0x80 >> (n & 7))) != 0;
}

static unsigned char decode(unsigned char at, unsigned char *out)
{
    unsigned char i, b = 0, a, c;
    for (i = 0; i < 8; i++) {
        a = level_at(at + 2 * i);
        c = level_at(at + 2 * i + 1);
        if (a == c) {
            errs++;
            return 0;
        }
        b = (b << 1) | c;
    }
    *out = b;
    return 1;
}

void main(void)
{
    static const unsigned char payload[3] = {0xA5, 0x3C, 0x81};
    unsigned char i, sum = 0, at;
    encode(0x55);          /* preamble */
    for (i = 0; i < 3; i++) {
        encode(payload[i]);
        sum += payload[i];
    }
    encode(~sum + 1);      /* the sum of all four is zero */
    line[4] ^= 0x10;       /* a flipped half-bit in the second byte */
    ok = 1;
    for (i = 0, at = 16; i < 4; i++, at += 16)
        if (!decode(at, &decoded[i]))
            ok = 0;
    sum = 0;
    for (i = 0; i < 4; i++)
        sum += decoded[i];
    if (sum != 0)
        ok |= 2;
    line[4] ^= 0x10;
    if (decode(32, &decoded[0]))
        ok |= 4;
    FINISH();
}
//= line 99 99 66 99 a5 5a 6a a9 69 56
//= nline 50
//= decoded 3c 00 81 9e
//= ok 06
//= errs 01
