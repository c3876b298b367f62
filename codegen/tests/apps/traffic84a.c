/* A traffic light controller on the 16F84: an enum of phases with a
   const table of durations and port patterns, a pedestrian request
   latched from a button, and the lamps written to PORTB. */
//chips 16F84 16F628A 16F877A
//check lamps phases served
typedef enum { NS_GREEN, NS_AMBER, ALL_RED1, EW_GREEN, EW_AMBER, ALL_RED2, WALK } phase_t;
static const struct { unsigned char ticks; unsigned char lamps; } plan[7] = {
    {5, 0x21}, {2, 0x22}, {1, 0x24}, {5, 0x0C}, {2, 0x14}, {1, 0x24}, {3, 0x64},
};
unsigned char lamps[12];
unsigned char phases[12];
unsigned char served;

void main(void)
{
    phase_t ph = NS_GREEN;
    unsigned char left = plan[NS_GREEN].ticks, t, n = 0;
    static bit request;
    TRISB = 0;
    PORTB = plan[ph].lamps;
    for (t = 0; t < 40; t++) {
        if (t == 3 || t == 4 || t == 25)
            request = 1;
        if (--left)
            continue;
        if (ph == ALL_RED2 && request) {
            ph = WALK;
            request = 0;
            served++;
        } else if (ph == WALK || ph == ALL_RED2)
            ph = NS_GREEN;
        else
            ph++;
        left = plan[ph].ticks;
        PORTB = plan[ph].lamps;
        if (n < sizeof lamps) {
            lamps[n] = PORTB;
            phases[n++] = ph;
        }
    }
    FINISH();
}
//= lamps 22 24 0c 14 24 64 21 22 24 0c 14 24
//= phases 01 02 03 04 05 06 00 01 02 03 04 05
//= served 02
