/* A frequency meter: the interrupt takes each period, works out the
   frequency with a long division and keeps a scaled running mean with a
   product, while main converts readings with the same operations (so
   the interrupt has copies of the arithmetic helpers) and reads the
   interrupt's results with interrupts off. */
//chips 16F877A 16F628A
//check freq mean main_vals isr_count
volatile unsigned int period;
volatile unsigned long freq;
volatile long mean;
volatile unsigned char isr_count;
unsigned long main_vals[4];

static unsigned long hz(unsigned int p)
{
    return p ? 1000000UL / p : 0;
}

void interrupt on_int(void)
{
    if (INTF) {
        INTF = 0;
        freq = hz(period);
        mean = (mean * 7 + (long)freq * 16) / 8;
        isr_count++;
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, on_int())
#else
#define RAISE() do { INTF = 1; while (INTF) continue; } while (0)
#endif

void main(void)
{
    static const unsigned int periods[6] = {1000, 997, 20000, 65535, 1, 1234};
    unsigned char i;
    unsigned long f;
    INTE = 1;
    GIE = 1;
    for (i = 0; i < 6; i++) {
        GIE = 0;
        period = periods[i];
        GIE = 1;
        RAISE();
        f = hz(periods[5 - i]);
        if (i < 4)
            main_vals[i] = f * 3 / 7 + (mean >> 4);
    }
    GIE = 0;
    FINISH();
}
//= freq 2a 03 00 00
//= mean 36 c3 1a 00
//= main_vals d8 01 00 00 05 8b 06 00 d9 00 00 00 d0 00 00 00
//= isr_count 06
