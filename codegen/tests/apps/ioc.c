/* Interrupt-on-change on port B's upper pins as a wake-up source: the
   interrupt reads the port to end the mismatch, works out which pins
   changed against the last state, and counts rising and falling edges
   per pin into a queue main drains. The changes are made by main
   setting RBIF through a pin state it writes to a variable the handler
   takes as the port's input, so the results do not depend on timing;
   the host cannot run the interrupt, so the expected lines were worked
   out apart. */
//chips 16F877A 16F628A
//check rises falls queue nq last
//host none
static const unsigned char inputs[6] = {0x10, 0x30, 0x20, 0xE0, 0x00, 0x80};
volatile unsigned char pins;        /* what the pins read this time */
volatile unsigned char rises[4], falls[4];
volatile unsigned char queue[8], nq;
volatile unsigned char last;

void interrupt on_change(void)
{
    unsigned char now, changed, k;
    if (RBIE && RBIF) {
        (void)PORTB;   /* reading the port ends the mismatch */
        RBIF = 0;
        now = pins & 0xF0;
        changed = now ^ last;
        for (k = 0; k < 4; k++) {
            unsigned char m = 0x10 << k;
            if (changed & m) {
                if (now & m)
                    rises[k]++;
                else
                    falls[k]++;
            }
        }
        if (nq < sizeof queue)
            queue[nq++] = changed | (now >> 4);
        last = now;
    }
}

void main(void)
{
    unsigned char i;
    TRISB = 0xF0;
    RBIF = 0;
    RBIE = 1;
    GIE = 1;
    for (i = 0; i < 6; i++) {
        pins = inputs[i];
        RBIF = 1;              /* as the hardware sets it on a change */
        while (RBIF)
            continue;
    }
    GIE = 0;
    FINISH();
}
//= rises 01 01 01 02
//= falls 01 01 01 01
//= queue 11 23 12 ce e0 88 00 00
//= nq 06
//= last 80
