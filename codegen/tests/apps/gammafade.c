/* A soft-PWM LED fader for a part with no PWM module: a gamma table
   turns a linear brightness ramp into duty values, a phase counter that
   wraps at 256 makes the pulses, and the program counts the on-phases
   of each step as a scope would, with the fade going up then down. */
//chips 12F509 16F505 10F202 12F629 16F684
//check ontime fadelog peaks
static const unsigned char gamma[16] = {
    0, 1, 2, 4, 7, 11, 16, 23, 32, 43, 56, 72, 91, 114, 141, 173};
unsigned char ontime[4];
unsigned char fadelog;
unsigned char peaks;

static unsigned char pwm_count(unsigned char duty)
{
    unsigned char phase = 0, on = 0;
    do {
        if (phase < duty)
            on++;
        phase += 4;             /* 64 slots a period */
    } while (phase);
    return on;
}

void main(void)
{
    unsigned char level = 0, k, d;
    signed char dir = 1;
    for (k = 0; k < 40; k++) {
        d = gamma[level];
        fadelog = (fadelog << 1 | fadelog >> 7) ^ pwm_count(d);
        if (k < 4)
            ontime[k] = pwm_count(gamma[k * 5]);
        level += dir;
        if (level == 15) {
            dir = -1;
            peaks++;
        } else if (level == 0) {
            dir = 1;
        }
    }
    FINISH();
}
//= ontime 00 03 0e 2c
//= fadelog 3c
//= peaks 01
