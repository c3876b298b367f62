/* A serial port set up for whatever baud rate the configuration asks:
   a switch on the long rate picks the known ones, the generator's
   divisor worked out for both speed settings from the long clock, the
   setting with the smaller error kept, and the error in tenths of a
   percent reported with its sign. */
//chips 16F877A 16F887 16F628A 16F690 16F88
//check spbrg brgh err valid codes
static const unsigned long rates[] = { 300, 1200, 9600, 19200, 57600, 115200, 250000, 31250, 7 };

unsigned char spbrg[9];
unsigned char brgh[9];
int err[9];
unsigned char valid;
unsigned char codes[9];

static unsigned char rate_code(unsigned long baud)
{
    switch (baud) {
    case 300: return 1;
    case 1200: return 2;
    case 2400: return 3;
    case 9600: return 4;
    case 19200: return 5;
    case 38400: return 6;
    case 57600: return 7;
    case 115200: return 8;
    case 250000: return 9;
    case 31250: return 10;          /* MIDI */
    default: return 0;
    }
}

/* divisor for 64 or 16 clocks a bit; -1 when it does not fit */
static long divisor(unsigned long fosc, unsigned long baud, unsigned char div)
{
    unsigned long d = (fosc / div + baud / 2) / baud;
    if (d == 0 || d > 256)
        return -1;
    return (long)d - 1;
}

static int error_tenths(unsigned long fosc, unsigned long baud, unsigned char div, long n)
{
    unsigned long actual = fosc / div / (unsigned long)(n + 1);
    long diff = (long)actual - (long)baud;
    return (int)(diff * 1000 / (long)baud);
}

void main(void)
{
    const unsigned long fosc = 20000000UL;
    unsigned char i;
    long lo, hi;
    int elo, ehi;
    for (i = 0; i < sizeof rates / sizeof rates[0]; i++) {
        codes[i] = rate_code(rates[i]);
        if (!codes[i])
            continue;
        lo = divisor(fosc, rates[i], 64);
        hi = divisor(fosc, rates[i], 16);
        elo = lo >= 0 ? error_tenths(fosc, rates[i], 64, lo) : 9999;
        ehi = hi >= 0 ? error_tenths(fosc, rates[i], 16, hi) : 9999;
        if ((ehi < 0 ? -ehi : ehi) <= (elo < 0 ? -elo : elo)) {
            brgh[i] = 1;
            spbrg[i] = (unsigned char)hi;
            err[i] = ehi;
        } else {
            spbrg[i] = (unsigned char)lo;
            err[i] = elo;
        }
        if (err[i] != 9999 && err[i] > -30 && err[i] < 30)
            valid |= 1 << i;
    }
    FINISH();
}
//= spbrg ff ff 81 40 15 0a 04 27 00
//= brgh 01 01 01 01 01 01 01 01 00
//= err 0f 27 0f 27 01 00 01 00 f3 ff f3 ff 00 00 00 00 00 00
//= valid fc
//= codes 01 02 04 05 07 08 09 0a 00
