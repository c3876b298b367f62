/* A sine from a quarter-wave table of 17 Q15 values with linear
   interpolation between entries, a 16-bit phase accumulator (a DDS),
   the quadrant picked from the phase's top bits, and the cosine as the
   sine a quarter turn on. */
//chips 16F877A 16F628A
//check wave cosines peak energy
static const int quarter[17] = {
    0, 3212, 6393, 9512, 12539, 15446, 18204, 20787, 23170,
    25330, 27245, 28898, 30273, 31356, 32137, 32609, 32767,
};

/* phase: 0..65535 for a whole turn */
int isin(unsigned int phase)
{
    unsigned char quad = phase >> 14;
    unsigned int within = phase & 0x3FFF;
    unsigned char idx;
    unsigned int frac;
    int a, b, v;
    if (quad & 1)
        within = 0x4000 - within;
    idx = within >> 10;                  /* 16 steps of 1024 */
    frac = within & 0x3FF;
    a = quarter[idx];
    b = idx < 16 ? quarter[idx + 1] : quarter[16];
    v = a + (int)(((long)(b - a) * frac) >> 10);
    return quad & 2 ? -v : v;
}

#define icos(p) isin((p) + 0x4000u)

int wave[16];
int cosines[4];
int peak;
unsigned long energy;

void main(void)
{
    unsigned int acc = 0;
    const unsigned int tuning = 4321;
    unsigned char n;
    peak = -32768;
    for (n = 0; n < 64; n++) {
        int s = isin(acc);
        if (s > peak) peak = s;
        energy += (unsigned long)((long)s * s >> 12);
        if ((n & 3) == 0) wave[n >> 2] = s;
        acc += tuning;
    }
    for (n = 0; n < 4; n++)
        cosines[n] = icos((unsigned int)n * 0x3000u);
    FINISH();
}
//= wave 00 00 74 7f 0a ea 69 84 40 2b 22 74 b8 c0 b7 96 7d 51 44 5b d6 9e 8b b5 f4 6d 80 37 76 88 15 dd
//= cosines ff 7f fb 30 7e a5 bf 89
//= peak e3 7f
//= energy 81 03 7d 00
