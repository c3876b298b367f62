/* Pseudo-random sequences for a link test: a 16-bit Galois LFSR and
   its period check, the PRBS-7 generator of a bit-error tester in the
   Fibonacci form, a self-synchronising scrambler and descrambler over
   a data block, and the bit errors counted after one flipped bit. */
//chips 16F877A 16F628A 16F505 12F509 16F84
//check period prbs scr desc_ok errors
unsigned int period;
unsigned char prbs[4];
unsigned char scr[8];
unsigned char desc_ok;
unsigned char errors;

static unsigned int galois(unsigned int s)
{
    return s & 1 ? (s >> 1) ^ 0xB400u : s >> 1;
}

void main(void)
{
    unsigned int s = 0xACE1u;
    unsigned char p = 0x7F, i, b;
    unsigned char sreg = 0, dreg = 0;
    static const unsigned char data[8] = {0, 0, 0xFF, 0xFF, 0x55, 0xAA, 0x01, 0x80};
    do {
        s = galois(s);
        period++;
    } while (s != 0xACE1u && period != 0);
    for (i = 0; i < 32; i++) {
        unsigned char nb = ((p >> 6) ^ (p >> 5)) & 1;
        p = ((p << 1) | nb) & 0x7F;
        if (nb)
            prbs[i >> 3] |= 0x80 >> (i & 7);
    }
    /* x^7 + x^4 + 1 scrambler, bit by bit, MSB first */
    for (i = 0; i < 8; i++) {
        unsigned char out = 0;
        for (b = 0; b < 8; b++) {
            unsigned char in = (data[i] >> (7 - b)) & 1;
            unsigned char o = in ^ ((sreg >> 6) & 1) ^ ((sreg >> 3) & 1);
            sreg = (sreg << 1 | o) & 0x7F;
            out = out << 1 | o;
        }
        scr[i] = out;
    }
    desc_ok = 1;
    for (i = 0; i < 8; i++) {
        unsigned char rx = scr[i] ^ (i == 3 ? 0x10 : 0), out = 0;
        for (b = 0; b < 8; b++) {
            unsigned char in = (rx >> (7 - b)) & 1;
            unsigned char o = in ^ ((dreg >> 6) & 1) ^ ((dreg >> 3) & 1);
            dreg = (dreg << 1 | in) & 0x7F;
            out = out << 1 | o;
        }
        if (i != 3 && i != 4 && out != data[i])
            desc_ok = 0;
        for (out ^= data[i]; out; out &= out - 1)
            errors++;
    }
    FINISH();
}
//= period ff ff
//= prbs 02 0c 28 f2
//= scr 00 00 f1 0d 97 fa 50 22
//= desc_ok 01
//= errors 03
