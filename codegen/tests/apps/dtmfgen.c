/* A DTMF dialler's tone synthesis: two phase accumulators of 16 bits
   stepped by per-key increments, a 64-entry signed sine table indexed by
   the top bits, the two tones mixed with the high group 2 dB louder by a
   shift-and-add, clipped into a PWM byte, and a checksum and the peaks
   of each key's burst kept. */
//chips 16F877A 16F887 16F628A 16F690
//check sums peaks lows clipped
static const signed char sine64[64] = {
    0, 12, 25, 37, 49, 60, 71, 81, 90, 98, 106, 112, 117, 122, 125, 126,
    127, 126, 125, 122, 117, 112, 106, 98, 90, 81, 71, 60, 49, 37, 25, 12,
    0, -12, -25, -37, -49, -60, -71, -81, -90, -98, -106, -112, -117, -122, -125, -126,
    -127, -126, -125, -122, -117, -112, -106, -98, -90, -81, -71, -60, -49, -37, -25, -12,
};

/* increments for an 8 kHz sample rate: f * 65536 / 8000 */
static const unsigned int row_inc[4] = { 5709, 6308, 6973, 7712 };
static const unsigned int col_inc[4] = { 9902, 10945, 12100, 13378 };
static const char keys[] = "159#0*D";
static const char layout[16] = "123A456B789C*0#D";

unsigned int sums[7];
unsigned char peaks[7];
unsigned char lows[7];
unsigned char clipped;

static unsigned char sample(unsigned int *pa, unsigned int *pb, unsigned int ia, unsigned int ib)
{
    int lo, hi, mix;
    *pa += ia;
    *pb += ib;
    lo = sine64[*pa >> 10];
    hi = sine64[*pb >> 10];
    mix = (lo >> 1) + (hi >> 1) + (hi >> 3);       /* about 1.25 on the high group */
    mix += 128;
    if (mix > 255) { clipped++; mix = 255; }
    if (mix < 0) { clipped++; mix = 0; }
    return (unsigned char)mix;
}

static signed char find(char k)
{
    signed char i;
    for (i = 0; i < 16; i++)
        if (layout[i] == k)
            return i;
    return -1;
}

void main(void)
{
    unsigned char k, n, s, pk, lo;
    signed char pos;
    unsigned int pa, pb, sum;
    for (k = 0; k < sizeof keys - 1; k++) {
        pos = find(keys[k]);
        pa = pb = 0;
        sum = 0;
        pk = 0;
        lo = 255;
        for (n = 0; n < 200; n++) {
            s = sample(&pa, &pb, row_inc[pos >> 2], col_inc[pos & 3]);
            sum += s;
            if (s > pk) pk = s;
            if (s < lo) lo = s;
        }
        sums[k] = sum;
        peaks[k] = pk;
        lows[k] = lo;
    }
    FINISH();
}
//= sums 6f 64 88 64 2c 64 6c 64 95 64 50 64 ef 63
//= peaks ff ff ff ff ff ff ff
//= lows 00 00 00 00 00 00 00
//= clipped 61
