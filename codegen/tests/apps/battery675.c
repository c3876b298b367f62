/* A 12F675 battery charger's supervisor: readings in millivolts
   through a hysteresis state machine (charge, top-off, float, fault),
   an LED pattern per state on GPIO, a charge timer with a timeout, and
   the time spent in each state. */
//chips 12F675 16F877A
//check states time_in led_log faults
enum mode { CHARGE, TOPOFF, FLOAT, FAULT };
static const unsigned char led_pattern[4] = {0x01, 0x03, 0x02, 0x10};
static const unsigned int readings[16] = {
    11800, 12100, 12900, 13500, 14300, 14450, 14420, 14500, 14100, 13600,
    13450, 13300, 12700, 9000, 12500, 13000};
unsigned char states[16];
unsigned char time_in[4];
unsigned char led_log[4];
unsigned char faults;

static enum mode next(enum mode m, unsigned int mv, unsigned char *timer)
{
    if (mv < 10500) {
        faults++;
        return FAULT;
    }
    switch (m) {
    case CHARGE:
        if (mv >= 14400) { *timer = 0; return TOPOFF; }
        break;
    case TOPOFF:
        if (++*timer >= 3 || mv < 13800) return FLOAT;
        break;
    case FLOAT:
        if (mv < 12800) return CHARGE;
        break;
    case FAULT:
        if (mv > 12000) return CHARGE;
        break;
    }
    return m;
}

void main(void)
{
    enum mode m = CHARGE;
    unsigned char i, timer = 0;
#ifdef _12F675
    CMCON = 0x07;
    ANSEL = 0;
    TRISIO = 0x08;
#else
    TRISB = 0;
#endif
    for (i = 0; i < 16; i++) {
        m = next(m, readings[i], &timer);
        states[i] = m;
        time_in[m]++;
#ifdef _12F675
        GPIO = led_pattern[m];
        led_log[m] = GPIO & 0x37;
#else
        PORTB = led_pattern[m];
        led_log[m] = PORTB & 0x37;
#endif
    }
    FINISH();
}
//= states 00 00 00 00 00 01 01 01 02 02 02 02 00 03 00 00
//= time_in 08 03 04 01
//= led_log 01 03 02 10
//= faults 01
