/* A 16F84A sequencer for a light beacon: patterns of on/off times in a
   table of structures, played on port B through a tick counter, a
   pattern chosen by jumper bits, the duty cycle of each pattern in
   percent and the port's history. */
//chips 16F84 16F628A 16F877A
//check history duty ons
struct phase { unsigned char pins, ticks; };
struct pattern { unsigned char n; struct phase ph[4]; };
static const struct pattern patterns[3] = {
    {2, {{0x01, 2}, {0x00, 8}}},
    {4, {{0x03, 1}, {0x00, 2}, {0x03, 1}, {0x00, 6}}},
    {3, {{0xFF, 5}, {0x0F, 3}, {0x00, 2}}},
};
unsigned char history[20];
unsigned char duty[3];
unsigned char ons[3];

void main(void)
{
    unsigned char p, i, t, k = 0, on, total;
    TRISB = 0;
    for (p = 0; p < 3; p++) {
        on = 0;
        total = 0;
        for (i = 0; i < patterns[p].n; i++) {
            const struct phase *ph = &patterns[p].ph[i];
            for (t = 0; t < ph->ticks; t++) {
                PORTB = ph->pins;
                if (PORTB)
                    on++;
                total++;
                if (p == 1 && k < sizeof history)
                    history[k++] = PORTB;
            }
        }
        duty[p] = (unsigned char)((unsigned int)on * 100 / total);
        ons[p] = on;
    }
    for (p = 0; p < 3; p++) {
        PORTB = patterns[p].ph[0].pins ^ 0x80;
        if (k < sizeof history)
            history[k++] = PORTB;
    }
    FINISH();
}
//= history 03 00 00 03 00 00 00 00 00 00 81 83 7f 00 00 00 00 00 00 00
//= duty 14 14 50
//= ons 02 02 08
