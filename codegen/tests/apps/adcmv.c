/* ADC readings turned into engineering units the application-note way:
   16 samples oversampled to 12 bits, counts to millivolts with long
   arithmetic against a 5000 mV reference, an LM35 temperature in tenths,
   a resistor divider's battery voltage, and a min/max/average window. */
//chips 16F877A 16F628A
//check mv12 mv10 tenths battery stats pct
static const unsigned int samples[16] = {
    512, 515, 509, 511, 520, 505, 512, 513, 514, 510, 508, 516, 511, 512, 513, 509};
unsigned int mv12, mv10;
int tenths[3];
unsigned int battery;
unsigned int stats[3];
unsigned char pct[4];

static unsigned int oversample(void)
{
    unsigned long sum = 0;
    unsigned char i;
    for (i = 0; i < 16; i++)
        sum += samples[i];
    return (unsigned int)(sum >> 2);   /* 16 samples: two more bits */
}

static unsigned int to_mv(unsigned int counts, unsigned int full)
{
    return (unsigned int)(((unsigned long)counts * 5000UL + full / 2) / full);
}

static int lm35(unsigned int counts)
{
    /* 10 mV a degree: tenths of a degree from millivolts, offset -20 C */
    long mv = (long)counts * 5000L / 1023L;
    return (int)(mv - 200);
}

void main(void)
{
    static const unsigned int raw[3] = {0, 41, 307};
    static const unsigned char levels[4] = {0, 77, 128, 255};
    unsigned int min = 0xFFFF, max = 0;
    unsigned long avg = 0;
    unsigned char i;
    unsigned int os = oversample();
    mv12 = to_mv(os, 4095);
    mv10 = to_mv(samples[4], 1023);
    for (i = 0; i < 3; i++)
        tenths[i] = lm35(raw[i]);
    /* 47k over 10k: the pin sees 10/57 of the battery */
    battery = (unsigned int)((unsigned long)to_mv(180, 1023) * 57UL / 10UL);
    for (i = 0; i < 16; i++) {
        if (samples[i] < min) min = samples[i];
        if (samples[i] > max) max = samples[i];
        avg += samples[i];
    }
    stats[0] = min;
    stats[1] = max;
    stats[2] = (unsigned int)((avg + 8) / 16);
    for (i = 0; i < 4; i++)
        pct[i] = (unsigned char)((unsigned int)levels[i] * 100 / 255);
    FINISH();
}
//= mv12 c3 09
//= mv10 ee 09
//= tenths 38 ff 00 00 14 05
//= battery 98 13
//= stats f9 01 08 02 00 02
//= pct 00 1e 32 64
