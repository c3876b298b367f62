/* SLIP framing on a serial link: packets escaped into a transmit buffer
   (END and ESC bytes replaced by two-byte sequences), the bytes fed one
   at a time to a receiver state machine that rebuilds the frames, drops
   an over-long one and counts protocol errors, then a 16-bit sum of
   every frame received. */
//chips 16F877A 16F628A 16F690
//check txlen frames rxlens rxsum errors dropped
#define END 0xC0
#define ESC 0xDB
#define ESC_END 0xDC
#define ESC_ESC 0xDD
#define MAXFRAME 12

static const unsigned char pkt_a[] = { 0x01, 0xC0, 0x02, 0xDB, 0x03 };
static const unsigned char pkt_b[] = { 0xDB, 0xDC, 0xC0, 0xC0 };
static const unsigned char pkt_c[] = { 'h', 'e', 'l', 'l', 'o', ' ', 's', 'l', 'i', 'p', ' ', 'l', 'i', 'n', 'k' };

unsigned char tx[64];
unsigned char txlen;
unsigned char frames;
unsigned char rxlens[4];
unsigned int rxsum;
unsigned char errors, dropped;

static unsigned char rxbuf[MAXFRAME];
static unsigned char rxn;
static bit in_esc, overflow;

static void put(unsigned char c) { tx[txlen++] = c; }

static void slip_send(const unsigned char *p, unsigned char n)
{
    put(END);
    while (n--) {
        unsigned char c = *p++;
        switch (c) {
        case END: put(ESC); put(ESC_END); break;
        case ESC: put(ESC); put(ESC_ESC); break;
        default: put(c);
        }
    }
    put(END);
}

static void frame_done(void)
{
    unsigned char i;
    if (overflow) {
        dropped++;
    } else if (rxn) {
        rxlens[frames & 3] = rxn;
        for (i = 0; i < rxn; i++)
            rxsum = (rxsum << 1 | rxsum >> 15) + rxbuf[i];
        frames++;
    }
    rxn = 0;
    overflow = 0;
}

static void slip_rx(unsigned char c)
{
    if (c == END) {
        frame_done();
        in_esc = 0;
        return;
    }
    if (in_esc) {
        in_esc = 0;
        if (c == ESC_END) c = END;
        else if (c == ESC_ESC) c = ESC;
        else { errors++; }
    } else if (c == ESC) {
        in_esc = 1;
        return;
    }
    if (rxn < MAXFRAME) rxbuf[rxn++] = c;
    else overflow = 1;
}

void main(void)
{
    unsigned char i;
    slip_send(pkt_a, sizeof pkt_a);
    slip_send(pkt_b, sizeof pkt_b);
    slip_send(pkt_c, sizeof pkt_c);     /* longer than the receiver takes */
    put(0x41); put(ESC); put(0x42); put(END);   /* a bad escape */
    for (i = 0; i < txlen; i++)
        slip_rx(tx[i]);
    FINISH();
}
//= txlen 27
//= frames 03
//= rxlens 05 04 02 00
//= rxsum 26 27
//= errors 01
//= dropped 01
