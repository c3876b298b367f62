/* A thermistor linearisation: a const table of ADC readings falling
   with temperature searched by bisection, the temperature interpolated
   in tenths of a degree with signed longs, and out-of-range readings
   clamped. */
//chips 16F877A 16F628A
//check temps idx
static const unsigned int adc_at[] = {
    /* -20 .. 100 degC in 10 degree steps */
    972, 937, 887, 820, 737, 642, 544, 450, 366, 294, 235, 187, 149,
};
#define N (sizeof adc_at / sizeof adc_at[0])
int temps[8];
unsigned char idx[8];

static unsigned char find(unsigned int adc)
{
    unsigned char lo = 0, hi = N - 1, mid;
    while (hi - lo > 1) {
        mid = (lo + hi) / 2;
        if (adc_at[mid] > adc)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

static int to_tenths(unsigned int adc)
{
    unsigned char i;
    long span, part;
    if (adc >= adc_at[0]) return -200;
    if (adc <= adc_at[N - 1]) return 1000;
    i = find(adc);
    span = adc_at[i] - adc_at[i + 1];
    part = (long)(adc_at[i] - adc) * 100;
    return (int)(i * 100 - 200 + (part + span / 2) / span);
}

void main(void)
{
    static const unsigned int readings[8] = {1000, 972, 900, 700, 512, 300, 150, 100};
    unsigned char k;
    for (k = 0; k < 8; k++) {
        temps[k] = to_tenths(readings[k]);
        idx[k] = find(readings[k]);
    }
    FINISH();
}
//= temps 38 ff 38 ff e6 ff ef 00 b2 01 b4 02 e5 03 e8 03
//= idx 00 00 01 04 06 08 0b 0b
