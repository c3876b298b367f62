/* A load-cell amplifier read as its datasheet describes it: 24 bits
   clocked out MSB first on a data pin (modelled from a table of raw
   readings), the channel/gain pulses after them, the two's complement
   24-bit value sign-extended into a long, a tare taken from an average,
   and grams from a calibration factor with rounding. */
//chips 16F877A 16F887
//check raw grams tare pulses
static const unsigned long samples[6] = {
    0x000F4240UL, 0x000F4300UL, 0x00FFFF00UL, 0x007FFFFFUL, 0x00800000UL, 0x0012D687UL,
};
static unsigned long shifting;   /* the device's output register */
long raw[6];
long grams[6];
long tare;
unsigned int pulses;

static void clock_pulse(void) { pulses++; shifting <<= 1; }
static unsigned char dout(void) { return (shifting >> 23) & 1; }

static long hx_read(unsigned char gain_pulses)
{
    unsigned long v = 0;
    unsigned char i;
    for (i = 0; i < 24; i++) {
        v <<= 1;
        if (dout())
            v |= 1;
        clock_pulse();
    }
    for (i = 0; i < gain_pulses; i++)
        clock_pulse();
    if (v & 0x800000UL)
        v |= 0xFF000000UL;
    return (long)v;
}

static long to_grams(long r)
{
    long net = r - tare;
    /* 430 counts a gram, rounded half away from zero */
    return net >= 0 ? (net + 215) / 430 : (net - 215) / 430;
}

void main(void)
{
    unsigned char i;
    long sum = 0;
    for (i = 0; i < 6; i++) {
        shifting = samples[i];
        raw[i] = hx_read(1 + (i & 1));
    }
    for (i = 0; i < 2; i++)
        sum += raw[i];
    tare = sum / 2;
    for (i = 0; i < 6; i++)
        grams[i] = to_grams(raw[i]);
    FINISH();
}
//= raw 40 42 0f 00 00 43 0f 00 00 ff ff ff ff ff 7f 00 00 00 80 ff 87 d6 12 00
//= grams 00 00 00 00 00 00 00 00 ea f6 ff ff 1f 43 00 00 b6 aa ff ff 21 02 00 00
//= tare a0 42 0f 00
//= pulses 99 00
