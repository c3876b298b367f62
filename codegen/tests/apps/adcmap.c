/* Scaling readings the way sensor code does it: an integer map() from
   one range to another with longs (ranges that run backwards and go
   negative), a constrain macro, percentages of a 10-bit reading, and
   rounding of signed tenths. */
//chips 16F877A 16F628A
//check mapped pct rounded clipped
#define CONSTRAIN(x, lo, hi) ((x) < (lo) ? (lo) : (x) > (hi) ? (hi) : (x))
long mapped[6];
unsigned char pct[4];
int rounded[4];
int clipped[4];

static long map(long x, long in_min, long in_max, long out_min, long out_max)
{
    return (x - in_min) * (out_max - out_min) / (in_max - in_min) + out_min;
}

void main(void)
{
    static const unsigned int adc[4] = {0, 511, 1000, 1023};
    static const int tenths[4] = {-15, -14, 14, 26};
    unsigned char i;
    int v;
    mapped[0] = map(512, 0, 1023, 0, 255);
    mapped[1] = map(512, 0, 1023, 255, 0);
    mapped[2] = map(100, 0, 1023, -400, 1250);
    mapped[3] = map(-50, -100, 100, 100000L, -100000L);
    mapped[4] = map(3000, 1000, 5000, 0, 4095);
    mapped[5] = map(7, 10, 0, -3, 3);
    for (i = 0; i < 4; i++) {
        pct[i] = (unsigned char)((adc[i] * 100UL + 511) / 1023);
        v = tenths[i];
        rounded[i] = v >= 0 ? (v + 5) / 10 : (v - 5) / 10;
        v = (int)adc[i] - 600;
        clipped[i] = CONSTRAIN(v, -100, 300);
    }
    FINISH();
}
//= mapped 7f 00 00 00 80 00 00 00 11 ff ff ff 50 c3 00 00 ff 07 00 00 fe ff ff ff
//= pct 00 32 62 64
//= rounded fe ff ff ff 01 00 03 00
//= clipped 9c ff a7 ff 2c 01 2c 01
