/* USART set-up as the datasheet's baud-rate formulas give it: SPBRG and
   BRGH chosen for several rates at a 20 MHz clock with the error in
   hundredths of a percent, the registers written, and a SLIP-framed
   packet sent through a software loopback (a transmit ring read back
   as the receiver's input) and decoded with its escapes. */
//chips 16F877A 16F628A
//check spbrg brgh err regs rxpkt rxlen frames escapes
#define FOSC 20000000UL
#define SLIP_END 0xC0
#define SLIP_ESC 0xDB
#define SLIP_ESC_END 0xDC
#define SLIP_ESC_ESC 0xDD

static const unsigned long rates[5] = {1200, 9600, 19200, 57600, 115200};
unsigned char spbrg[5], brgh[5];
int err[5];
unsigned char regs[3];
unsigned char ring[32];
unsigned char rhead, rtail;
unsigned char rxpkt[12], rxlen, frames, escapes;

static void baud(unsigned char i)
{
    unsigned long rate = rates[i];
    unsigned long div, actual;
    long diff;
    unsigned char high = 1;
    div = (FOSC / 16 + rate / 2) / rate;
    if (div > 256) {
        high = 0;
        div = (FOSC / 64 + rate / 2) / rate;
    }
    spbrg[i] = (unsigned char)(div - 1);
    brgh[i] = high;
    actual = FOSC / ((high ? 16UL : 64UL) * div);
    diff = (long)actual - (long)rate;
    err[i] = (int)(diff * 10000L / (long)rate);
}

static void tx(unsigned char c)
{
    ring[rhead] = c;
    rhead = (rhead + 1) & 31;
}

static void slip_send(const unsigned char *p, unsigned char n)
{
    tx(SLIP_END);
    while (n--) {
        switch (*p) {
        case SLIP_END: tx(SLIP_ESC); tx(SLIP_ESC_END); break;
        case SLIP_ESC: tx(SLIP_ESC); tx(SLIP_ESC_ESC); break;
        default: tx(*p);
        }
        p++;
    }
    tx(SLIP_END);
}

static void slip_receive(void)
{
    static bit esc;
    unsigned char c;
    while (rtail != rhead) {
        c = ring[rtail];
        rtail = (rtail + 1) & 31;
        if (c == SLIP_END) {
            if (rxlen)
                frames++;
            continue;
        }
        if (c == SLIP_ESC) {
            esc = 1;
            escapes++;
            continue;
        }
        if (esc) {
            esc = 0;
            c = c == SLIP_ESC_END ? SLIP_END : c == SLIP_ESC_ESC ? SLIP_ESC : c;
        }
        if (rxlen < sizeof rxpkt)
            rxpkt[rxlen++] = c;
    }
}

void main(void)
{
    static const unsigned char pkt[7] = {0x01, 0xC0, 0x55, 0xDB, 0xDB, 0x00, 0xC0};
    unsigned char i;
    for (i = 0; i < 5; i++)
        baud(i);
    SPBRG = spbrg[1];
    TXSTA = 0x20 | (brgh[1] << 2);   /* TXEN, BRGH as chosen */
    RCSTA = 0x90;                     /* SPEN, CREN */
    regs[0] = SPBRG;
    regs[1] = TXSTA & 0x24;
    regs[2] = RCSTA & 0x90;
    slip_send(pkt, 7);
    slip_receive();
    FINISH();
}
//= spbrg 03 81 40 15 0a
//= brgh 00 01 01 01 01
//= err 08 00 0f 00 0f 00 79 ff 79 ff
//= regs 81 24 90
//= rxpkt 01 c0 55 db db 00 c0 00 00 00 00 00
//= rxlen 07
//= frames 01
//= escapes 04
