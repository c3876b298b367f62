/* Arrays of longs in RAM and program memory as an energy meter keeps
   them: a 3x4 array of accumulators indexed by phase and tariff, a const
   table of long scale factors, products scaled back with rounding,
   the maximum found with its indices, and a column of totals. */
//chips 16F877A 16F887
//check acc totals maxv maxat scaled
static const long scale[4] = {1000L, -250L, 65536L, 3L};
long acc[3][4];
long totals[4];
long maxv;
unsigned char maxat[2];
long scaled[3];

void main(void)
{
    unsigned char p, t, n;
    unsigned int sample = 1234;
    for (n = 0; n < 10; n++)
        for (p = 0; p < 3; p++)
            for (t = 0; t < 4; t++) {
                sample = sample * 31 + 7;
                acc[p][t] += (long)(int)sample * (t + 1) / 16;
            }
    maxv = acc[0][0];
    for (p = 0; p < 3; p++)
        for (t = 0; t < 4; t++) {
            totals[t] += acc[p][t];
            if (acc[p][t] > maxv) {
                maxv = acc[p][t];
                maxat[0] = p;
                maxat[1] = t;
            }
        }
    for (p = 0; p < 3; p++) {
        long v = acc[p][p + 1];
        long s = scale[p + 1];
        scaled[p] = (v / 64) * (s / 8) + (v % 64 >= 32 ? 1 : 0);
    }
    FINISH();
}
//= acc 97 0c 00 00 2a ec ff ff 06 25 00 00 3d bb ff ff 1f fb ff ff 18 11 00 00 a0 ea ff ff 1d cd ff ff a5 05 00 00 09 fe ff ff 36 04 00 00 fe ae ff ff
//= totals 5b 0d 00 00 4b fb ff ff dc 13 00 00 58 37 ff ff
//= maxv 06 25 00 00
//= maxat 00 02
//= scaled 91 09 00 00 00 60 f5 ff 00 00 00 00
