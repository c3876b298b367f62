/* Pseudo-random numbers for jitter and tests: Marsaglia's xorshift32 in
   a long and a 16-bit xorshift, each drawn a few hundred times into a
   histogram of eight buckets, with the mean, the sum of squares of the
   deviations (for the variance) and a chi-square figure against an even
   spread worked out in integers. */
//chips 16F877A 16F887 16F628A
//check hist32 hist16 mean var chi last32 last16
static unsigned long s32 = 2463534242UL;
static unsigned int s16 = 1;

static unsigned long xorshift32(void)
{
    s32 ^= s32 << 13;
    s32 ^= s32 >> 17;
    s32 ^= s32 << 5;
    return s32;
}

static unsigned int xorshift16(void)
{
    s16 ^= s16 << 7;
    s16 ^= s16 >> 9;
    s16 ^= s16 << 8;
    return s16;
}

unsigned int hist32[8], hist16[8];
unsigned char mean;
unsigned long var;
unsigned int chi;
unsigned long last32;
unsigned int last16;

#define DRAWS 400

void main(void)
{
    unsigned int i;
    unsigned long sum = 0, sq = 0;
    unsigned char v;
    int d;
    static unsigned char samples[40];

    for (i = 0; i < DRAWS; i++) {
        v = (unsigned char)(xorshift32() >> 24);
        hist32[v >> 5]++;
        sum += v;
        if (i < sizeof samples)
            samples[i] = v;
        hist16[xorshift16() & 7]++;
    }
    mean = (unsigned char)(sum / DRAWS);
    for (i = 0; i < sizeof samples; i++) {
        d = (int)samples[i] - mean;
        sq += (long)d * d;
    }
    var = sq / sizeof samples;
    for (i = 0; i < 8; i++) {
        d = (int)hist32[i] - DRAWS / 8;
        chi += (unsigned int)(d * d);
    }
    chi = chi * 8 / (DRAWS / 8);        /* times ten... near enough for a check */
    last32 = s32;
    last16 = s16;
    FINISH();
}
//= hist32 37 00 2e 00 39 00 29 00 34 00 2d 00 36 00 32 00
//= hist16 3c 00 3f 00 28 00 36 00 2a 00 2d 00 36 00 2a 00
//= mean 7d
//= var bd 13 00 00
//= chi 22 00
//= last32 6c 6b eb cc
//= last16 3b cb
