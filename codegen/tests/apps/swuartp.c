/* A bit-banged serial transmitter with parity on a small chip: 8 data
   bits LSB first with even or odd parity and one stop bit are shifted
   into a line log one level per bit time, and a receiver samples the log
   back, checking start, parity and stop, as a loopback self-test would.
   One frame is damaged on purpose. */
//chips 12F509 16F505 16F877A 16F84
//check line rx nrx perr ferr
#define PARITY_ODD 1
unsigned char line[8];          /* 64 bit times */
unsigned char rx[4];
unsigned char nrx, perr, ferr;
static unsigned char bitpos;

static void put_level(unsigned char level)
{
    if (level)
        line[bitpos >> 3] |= 1 << (bitpos & 7);
    else
        line[bitpos >> 3] &= ~(1 << (bitpos & 7));
    bitpos++;
}

static unsigned char get_level(unsigned char pos)
{
    return (line[pos >> 3] >> (pos & 7)) & 1;
}

static void tx_byte(unsigned char c, unsigned char odd)
{
    unsigned char i, par = odd;
    put_level(0);                       /* start */
    for (i = 0; i < 8; i++) {
        put_level(c & 1);
        par ^= c & 1;
        c >>= 1;
    }
    put_level(par);
    put_level(1);                       /* stop */
}

static void rx_all(unsigned char odd)
{
    unsigned char pos = 0, i, c, par;
    while (pos + 11 <= bitpos) {
        if (get_level(pos)) {           /* idle line: look for a start */
            pos++;
            continue;
        }
        c = 0;
        par = odd;
        for (i = 1; i <= 8; i++) {
            c >>= 1;
            if (get_level(pos + i)) {
                c |= 0x80;
                par ^= 1;
            }
        }
        if (get_level(pos + 9) != par)
            perr++;
        else if (!get_level(pos + 10))
            ferr++;
        else
            rx[nrx++ & 3] = c;
        pos += 11;
    }
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof line; i++)
        line[i] = 0xFF;
    bitpos = 2;                         /* two idle bits */
    tx_byte('P', PARITY_ODD);
    tx_byte(0x81, PARITY_ODD);
    put_level(1);
    tx_byte(0x00, PARITY_ODD);
    tx_byte('z', PARITY_ODD);
    line[3] ^= 0x10;                    /* a bit flipped in the third frame */
    tx_byte(0xC3, PARITY_ODD);
    rx_all(PARITY_ODD);
    FINISH();
}
//= line 83 5a e0 11 4c 4f c3 ff
//= rx 50 81 7a c3
//= nrx 04
//= perr 01
//= ferr 00
