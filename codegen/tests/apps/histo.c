/* A histogram of ADC readings as a noise test keeps it: 16 bins by the
   top four bits of a 10-bit reading, the mode, the percentiles found by
   walking the cumulative counts, the mean by a long sum and the variance
   of the bins' centres about it in fixed point. */
//chips 16F877A 16F887 16F628A 16F690
//check bins mode p10 p50 p90 mean var
unsigned char bins[16];
unsigned char mode;
unsigned int p10, p50, p90;
unsigned int mean;
unsigned long var;

static unsigned int lfsr = 0xACE1;

static unsigned int reading(void)
{
    unsigned char k;
    unsigned int s = 0;
    for (k = 0; k < 4; k++) {       /* four noisy draws summed: a hump */
        lfsr = (lfsr >> 1) ^ (-(lfsr & 1u) & 0xB400u);
        s += lfsr & 0xFF;
    }
    return s;                       /* 0..1020 */
}

static unsigned int percentile(unsigned char pct, unsigned char total)
{
    unsigned int want = (unsigned int)pct * total / 100, run = 0;
    unsigned char b;
    for (b = 0; b < 16; b++) {
        run += bins[b];
        if (run > want)
            return (b << 6) + 32;
    }
    return 1023;
}

void main(void)
{
    unsigned char i, n = 200, b;
    unsigned long sum = 0;
    unsigned int v;
    long d;
    for (i = 0; i < n; i++) {
        v = reading();
        sum += v;
        bins[v >> 6]++;
    }
    mean = (unsigned int)(sum / n);
    for (b = 1; b < 16; b++)
        if (bins[b] > bins[mode])
            mode = b;
    p10 = percentile(10, n);
    p50 = percentile(50, n);
    p90 = percentile(90, n);
    for (b = 0; b < 16; b++) {
        d = (long)((b << 6) + 32) - mean;
        var += (unsigned long)(d * d) * bins[b];
    }
    var /= n;
    FINISH();
}
//= bins 04 02 06 0b 09 12 1f 16 11 1b 0e 10 08 08 02 05
//= mode 06
//= p10 e0 00
//= p50 e0 01
//= p90 20 03
//= mean 04 02
//= var 5a aa 00 00
