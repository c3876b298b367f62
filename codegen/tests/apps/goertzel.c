/* DTMF detection by the Goertzel algorithm in fixed point: a tone pair
   synthesised from a Q14 sine table at 8 kHz, each of the eight tone
   bins filtered with Q14 coefficients and long accumulations, the power
   of each bin compared, and the key decoded from the strongest row and
   column. */
//chips 16F877A
//check power row col key
static const int sine[64] = {
    0, 1606, 3196, 4756, 6270, 7723, 9102, 10394, 11585, 12665, 13623, 14449, 15137, 15679, 16069, 16305,
    16384, 16305, 16069, 15679, 15137, 14449, 13623, 12665, 11585, 10394, 9102, 7723, 6270, 4756, 3196, 1606,
    0, -1606, -3196, -4756, -6270, -7723, -9102, -10394, -11585, -12665, -13623, -14449, -15137, -15679, -16069, -16305,
    -16384, -16305, -16069, -15679, -15137, -14449, -13623, -12665, -11585, -10394, -9102, -7723, -6270, -4756, -3196, -1606};
/* 2 cos(2 pi f / 8000) in Q14 for 697 770 852 941 1209 1336 1477 1633 Hz */
static const int coef[8] = {27980, 26956, 25701, 24219, 19073, 16325, 13085, 9315};
/* phase steps in 1/1024 of a table step per sample: f * 64 * 1024 / 8000 */
static const unsigned int step[8] = {5710, 6308, 6980, 7709, 9904, 10945, 12099, 13378};
static const char keys[4][4] = {{'1', '2', '3', 'A'}, {'4', '5', '6', 'B'},
                                {'7', '8', '9', 'C'}, {'*', '0', '#', 'D'}};
#define N 40
unsigned long power[8];
unsigned char row, col;
char key;
static int samples[N];

static void synth(unsigned char r, unsigned char c)
{
    unsigned long p1 = 0, p2 = 0;
    unsigned char i;
    for (i = 0; i < N; i++) {
        samples[i] = (sine[(p1 >> 10) & 63] >> 5) + (sine[(p2 >> 10) & 63] >> 5);
        p1 += step[r];
        p2 += step[4 + c];
    }
}

static unsigned long goertzel(int k)
{
    long s0, s1 = 0, s2 = 0;
    unsigned char i;
    long p;
    for (i = 0; i < N; i++) {
        s0 = samples[i] + ((k * s1) >> 14) - s2;
        s2 = s1;
        s1 = s0;
    }
    /* s1^2 + s2^2 - k s1 s2, scaled down to keep within 32 bits */
    s1 >>= 4;
    s2 >>= 4;
    p = s1 * s1 + s2 * s2 - ((k * s1) >> 14) * s2;
    return (unsigned long)p;
}

void main(void)
{
    unsigned char i, best;
    synth(2, 1);   /* the key 8 */
    for (i = 0; i < 8; i++)
        power[i] = goertzel(coef[i]);
    best = 0;
    for (i = 1; i < 4; i++)
        if (power[i] > power[best])
            best = i;
    row = best;
    best = 4;
    for (i = 5; i < 8; i++)
        if (power[i] > power[best])
            best = i;
    col = best - 4;
    key = keys[row][col];
    FINISH();
}
//= power 21 86 00 00 a9 da 03 00 12 b9 06 00 8f dc 02 00 c1 6f 01 00 8f c4 06 00 56 b0 00 00 1d 3f 00 00
//= row 02
//= col 01
//= key 38
