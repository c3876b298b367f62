/* A colour wheel for an RGB LED on three soft-PWM pins: a hue byte cut
   into six sextants, each channel's duty a rising, falling or constant
   ramp, one PWM period simulated per hue step with the pins' states
   packed into a byte, and the on-counts of each channel summed. */
//chips 12F508 12F509 12F629 16F630
//check on pins
unsigned int on[3];
unsigned char pins;

static unsigned char ramp(unsigned char sextant, unsigned char f, unsigned char ch)
{
    static const unsigned char shape[3][6] = {
        {2, 1, 0, 0, 3, 2}, {3, 2, 2, 1, 0, 0}, {0, 0, 3, 2, 2, 1}};
    switch (shape[ch][sextant]) {
    case 0: return 0;
    case 1: return 255 - f;
    case 2: return 255;
    default: return f;
    }
}

void main(void)
{
    unsigned char hue = 0, ch, duty[3], phase, sextant, f;
    do {
        sextant = hue / 43;
        f = (unsigned char)(hue - sextant * 43) * 6;
        for (ch = 0; ch < 3; ch++)
            duty[ch] = ramp(sextant, f, ch);
        phase = 0;
        do {
            pins = 0;
            for (ch = 0; ch < 3; ch++)
                if (phase < duty[ch]) {
                    pins |= 1 << ch;
                    on[ch]++;
                }
            phase += 32;
        } while (phase);
        hue += 5;
    } while (hue != 0 && hue < 250);
    FINISH();
}
//= on ca 00 d5 00 d5 00
//= pins 01
