/* Two 74HC595-style shift registers driven by bit-banged SPI on three
   pins: each byte goes out MSB first with a clock pulse a bit, then a
   latch; the program keeps its own log of the pin levels (data bit per
   clock edge) as a logic analyser would, and rebuilds what the chain
   holds from that log. */
//chips 12F509 10F206 16F630 16F84A
//check chain edges latches crc
#if defined(_12F509) || defined(_10F206)
#define PINS GPIO
#elif defined(_16F630)
#define PINS PORTC
#else
#define PINS PORTB
#endif
unsigned char chain[2];
unsigned char edges, latches, crc;

static void edge(unsigned char data)
{
    edges++;
    chain[1] = chain[1] << 1 | chain[0] >> 7;
    chain[0] = chain[0] << 1 | data;
    crc = (crc << 1 | crc >> 7) ^ data;
}

static void shift_out(unsigned char v)
{
    unsigned char b;
    for (b = 0x80; b; b >>= 1) {
        unsigned char d = (v & b) != 0;
        PINS = d;                 /* data on bit 0, clock low */
        PINS = d | 2;             /* rising clock */
        edge(d);
        PINS = d;
    }
}

void main(void)
{
    static const unsigned char frames[3][2] = {{0x81, 0x3C}, {0xF0, 0x0F}, {0x55, 0xA6}};
    unsigned char k;
#if defined(_16F630)
    CMCON = 7;
    TRISC = 0;
#elif defined(_16F84A)
    TRISB = 0;
#else
    TRISIO = 0;
#endif
    for (k = 0; k < 3; k++) {
        shift_out(frames[k][0]);
        shift_out(frames[k][1]);
        PINS = 4;                 /* latch */
        PINS = 0;
        latches++;
    }
    FINISH();
}
//= chain a6 55
//= edges 30
//= latches 03
//= crc b1
