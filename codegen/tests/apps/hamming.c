/* Hamming(7,4) forward error correction for a radio link: nibbles coded
   into seven-bit words with the parity bits computed by masks, words
   interleaved across bytes, single-bit errors injected, the syndrome
   computed and the bit corrected, and the bytes decoded again. */
//chips 16F877A 16F628A 16F505
//check coded decoded corrected syndromes
static const unsigned char data[4] = {0x3A, 0xF0, 0x07, 0x5C};
unsigned char coded[8];
unsigned char decoded[4];
unsigned char corrected;
unsigned char syndromes[8];

/* bit positions 1..7: p1 p2 d1 p3 d2 d3 d4, position 1 in bit 0 */
static unsigned char parity(unsigned char v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1;
}

static unsigned char encode(unsigned char n)
{
    unsigned char w = 0;
    if (n & 1) w |= 1 << 2;
    if (n & 2) w |= 1 << 4;
    if (n & 4) w |= 1 << 5;
    if (n & 8) w |= 1 << 6;
    w |= parity(w & 0x54);        /* positions 3 5 7 */
    w |= parity(w & 0x64) << 1;   /* positions 3 6 7 */
    w |= parity(w & 0x70) << 3;   /* positions 5 6 7 */
    return w;
}

static unsigned char decode(unsigned char w, unsigned char *syn)
{
    unsigned char s = parity(w & 0x55) | parity(w & 0x66) << 1 | parity(w & 0x78) << 2;
    *syn = s;
    if (s) {
        w ^= 1 << (s - 1);
        corrected++;
    }
    return ((w >> 2) & 1) | ((w >> 3) & 0x0E);
}

void main(void)
{
    unsigned char i, lo, hi;
    for (i = 0; i < 4; i++) {
        coded[2 * i] = encode(data[i] & 0x0F);
        coded[2 * i + 1] = encode(data[i] >> 4);
    }
    coded[1] ^= 0x01;
    coded[2] ^= 0x40;
    coded[5] ^= 0x08;
    for (i = 0; i < 4; i++) {
        lo = decode(coded[2 * i], &syndromes[2 * i]);
        hi = decode(coded[2 * i + 1], &syndromes[2 * i + 1]);
        decoded[i] = lo | (hi << 4);
    }
    FINISH();
}
//= coded 52 1f 40 7f 34 08 61 2d
//= decoded 3a f0 07 5c
//= corrected 03
//= syndromes 00 01 07 00 00 04 00 00
