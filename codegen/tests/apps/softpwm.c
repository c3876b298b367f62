/* Software PWM on eight port pins from the Timer0 interrupt: a phase
   counter stepping through 32 slots per period, each channel's pin on
   while the phase is below its duty, duties changed by main between
   periods through a double buffer the interrupt takes at the period's
   start, and the time each pin spent on counted. The external
   interrupt's flag is raised by software so that every interrupt comes
   where the program asks for it. */
//chips 16F877A 16F628A
//check on_time periods pin_log
#define SLOTS 32
volatile unsigned char phase;
volatile unsigned char periods;
static volatile unsigned char duty[8], next_duty[8];
static volatile bit pending;
unsigned char on_time[8];
unsigned char pin_log[6];
static volatile unsigned char pins;   /* the outputs' shadow */

void interrupt pwm_tick(void)
{
    if (INTE && INTF) {
        unsigned char out = 0, i;
        INTF = 0;
        if (phase == 0) {
            if (pending) {
                for (i = 0; i < 8; i++)
                    duty[i] = next_duty[i];
                pending = 0;
            }
        }
        for (i = 0; i < 8; i++)
            if (phase < duty[i]) {
                out |= 1 << i;
                on_time[i]++;
            }
        pins = out;
        PORTB = out & 0xFE;   /* RB0 is the INT input, no channel's pin */
        if (++phase == SLOTS) {
            phase = 0;
            periods++;
        }
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, pwm_tick())
#else
#define RAISE() (INTF = 1)
#endif

static void set_duties(unsigned char base, unsigned char step)
{
    unsigned char i;
    for (i = 0; i < 8; i++)
        next_duty[i] = (unsigned char)(base + i * step) % (SLOTS + 1);
    pending = 1;
}

void main(void)
{
    unsigned char n, k = 0;
    TRISB = 0x01;
    INTE = 1;
    GIE = 1;
    set_duties(0, 4);
    for (n = 0; n < 3 * SLOTS; n++) {
        RAISE();
        if (phase == 5 && k < sizeof pin_log)
            pin_log[k++] = pins;
        if (phase == 16 && periods == 1)
            set_duties(3, 3);
    }
    GIE = 0;
    FINISH();
}
//= on_time 03 0e 19 24 2f 3a 45 50
//= periods 03
//= pin_log fc fc fe 00 00 00
