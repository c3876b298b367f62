/* A FIR low-pass filter: signed char coefficients times int samples in
   a circular delay line, accumulated in a long and scaled back with
   rounding; a step and an alternating input through it. */
//chips 16F877A 16F628A
//check step alt gain
static const signed char coef[9] = {-3, 0, 19, 44, 56, 44, 19, 0, -3};
static int delay[9];
static unsigned char pos;
int step[6];
int alt[6];
int gain;

static int fir(int x)
{
    long acc = 0;
    unsigned char i, k;
    delay[pos] = x;
    k = pos;
    for (i = 0; i < sizeof coef; i++) {
        acc += (long)coef[i] * delay[k];
        k = k ? k - 1 : sizeof coef - 1;
    }
    if (++pos == sizeof coef) pos = 0;
    return (int)((acc + 64) >> 7);
}

void main(void)
{
    unsigned char n;
    int y;
    gain = 0;
    for (n = 0; n < sizeof coef; n++)
        gain += coef[n];
    for (n = 0; n < 12; n++) {
        y = fir(1000);
        if (n & 1) step[n >> 1] = y;
    }
    for (n = 0; n < 12; n++) {
        y = fir(n & 1 ? -2000 : 2000);
        if (n & 1) alt[n >> 1] = y;
    }
    FINISH();
}
//= step e9 ff d5 01 e2 04 76 05 5f 05 5f 05
//= alt a5 05 40 05 77 01 ba ff 00 00 00 00
//= gain b0 00
