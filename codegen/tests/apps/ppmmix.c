/* A model's flight controller reading a PPM pulse train: channel widths
   in microseconds from the differences of captured timer values (with
   the 16-bit timer wrapping), the sync gap found by its length, then
   the sticks centred, given expo by a cubic in fixed point, and mixed
   for a flying wing's elevons with the servo outputs clamped. */
//chips 16F877A 16F887 16F628A 16F690
//check widths sticks elevons syncs
static const unsigned int captures[] = {
    60000, 61500, 62600, 64600, 1000, 2500, 3500, 9800,
    11300, 12400, 14400, 16200, 17700, 18700, 25000,
};

unsigned int widths[4];
int sticks[4];
unsigned int elevons[2];
unsigned char syncs;

static int expo(int x)
{
    /* x in -500..500: out = x * (0.6 + 0.4 * (x/500)^2) */
    long x3 = (long)x * x / 500 * x / 500;
    return (int)((x * 6L + x3 * 4) / 10);
}

static unsigned int clamp_servo(long v)
{
    if (v < 1000) return 1000;
    if (v > 2000) return 2000;
    return (unsigned int)v;
}

void main(void)
{
    unsigned char i, ch = 0xFF;
    unsigned int w;
    int roll, pitch;
    for (i = 1; i < sizeof captures / sizeof captures[0]; i++) {
        w = captures[i] - captures[i - 1];       /* wraps as the timer does */
        if (w > 3000) {
            syncs++;
            ch = 0;
            continue;
        }
        if (ch < 4)
            widths[ch++] = w;
    }
    for (i = 0; i < 4; i++) {
        int c = (int)widths[i] - 1500;
        if (c > 500) c = 500;
        if (c < -500) c = -500;
        sticks[i] = i < 2 ? expo(c) : c;
    }
    roll = sticks[0];
    pitch = sticks[1];
    elevons[0] = clamp_servo(1500L + pitch + roll);
    elevons[1] = clamp_servo(1500L + pitch - roll);
    FINISH();
}
//= widths dc 05 4c 04 d0 07 08 07
//= sticks 00 00 aa fe f4 01 2c 01
//= elevons 86 04 86 04
//= syncs 02
