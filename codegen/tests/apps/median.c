/* A median-of-five filter with insertion sort over a sliding window,
   and an exponential moving average in fixed point. */
//chips 16F877A 16F628A
//check medians ema
static const unsigned int raw[12] = {512, 515, 1023, 510, 509, 0, 511, 514, 2, 516, 900, 513};
unsigned int medians[8];
unsigned int ema;

static unsigned int median5(const unsigned int *w)
{
    unsigned int s[5], v;
    signed char i, j;
    for (i = 0; i < 5; i++) {
        v = w[i];
        for (j = i - 1; j >= 0 && s[j] > v; j--)
            s[j + 1] = s[j];
        s[j + 1] = v;
    }
    return s[2];
}

void main(void)
{
    unsigned char i;
    unsigned long acc = (unsigned long)raw[0] << 4;
    for (i = 0; i + 5 <= 12; i++)
        medians[i] = median5(raw + i);
    for (i = 1; i < 12; i++)
        acc += ((unsigned long)raw[i] << 4) / 4 - acc / 4;
    ema = (unsigned int)(acc >> 4);
    FINISH();
}
//= medians 00 02 fe 01 fe 01 fe 01 fd 01 ff 01 02 02 02 02
//= ema 06 02
