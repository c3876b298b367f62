/* Charlieplexed LEDs on four port pins: each LED's TRIS and PORT
   patterns from a const table of pin pairs, a multiplexing pass that
   lights one LED per slot from a frame bitmap, the pin directions and
   levels recorded per slot, and a brightness by slot counts. */
//chips 16F628A 16F877A 16F84
//check tris_log port_log lit
#define PINS 4
struct pair { unsigned char hi, lo; };
static const struct pair leds[12] = {
    {0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 3}, {3, 2},
    {0, 2}, {2, 0}, {1, 3}, {3, 1}, {0, 3}, {3, 0},
};
unsigned char tris_log[12], port_log[12];
unsigned char lit[12];

static void drive(unsigned char n, unsigned char on, unsigned char slot)
{
    unsigned char t = 0x0F, p = 0;
    if (on) {
        t &= ~((1 << leds[n].hi) | (1 << leds[n].lo));
        p |= 1 << leds[n].hi;
        lit[n]++;
    }
    TRISB = t | 0xF0;
    PORTB = p;
    tris_log[slot] = t;
    port_log[slot] = p;
}

void main(void)
{
    unsigned int frame = 0x0A5F;   /* which LEDs are on */
    static const unsigned char levels[12] = {1, 3, 0, 2, 3, 1, 2, 0, 1, 1, 3, 2};
    unsigned char pass, n;
    for (pass = 0; pass < 3; pass++)
        for (n = 0; n < 12; n++)
            drive(n, ((frame >> n) & 1) && levels[n] > pass, n);
    FINISH();
}
//= tris_log 0f 0c 0f 0f 03 0f 0f 0f 0f 0f 0f 0f
//= port_log 00 02 00 00 04 00 00 00 00 00 00 00
//= lit 01 03 00 02 03 00 02 00 00 01 00 02
