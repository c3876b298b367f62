/* An electronic die: an 8-bit Galois LFSR stirred by a free-running
   count of how long the button was held, rolls reduced to 1-6 by
   rejection (no modulo bias), and the die face drawn as the seven-LED
   pattern a charlieplexed die would show; the tally counts each face. */
//chips 10F200 12F508 16F84A 12F629
//check tally faces last
unsigned char tally[6];
unsigned char faces;
unsigned char last;

static unsigned char lfsr = 0xA5;

static unsigned char next(void)
{
    unsigned char lsb = lfsr & 1;
    lfsr >>= 1;
    if (lsb)
        lfsr ^= 0xB8;
    return lfsr;
}

void main(void)
{
    unsigned char r, k, held;
    for (k = 0; k < 30; k++) {
        for (held = k * 3 & 7; held; held--)
            next();
        do
            r = next() & 7;
        while (r > 5);
        tally[r]++;
        last = r + 1;
        switch (last) {
        case 1: faces ^= 0x08; break;
        case 2: faces ^= 0x41; break;
        case 3: faces ^= 0x49; break;
        case 4: faces ^= 0x55; break;
        case 5: faces ^= 0x5D; break;
        default: faces ^= 0x77; break;
        }
    }
    FINISH();
}
//= tally 06 02 08 05 03 06
//= faces 08
//= last 04
