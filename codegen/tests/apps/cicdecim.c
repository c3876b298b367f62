/* A third-order CIC decimator as a sigma-delta front end uses it: three
   integrators of 32 bits that wrap freely, decimation by 16, three comb
   stages on the decimated values, the output scaled by the gain (16^3)
   back to the input's range; fed a 1-bit stream from a first-order
   modulator following a slow ramp, the outputs kept. */
//chips 16F877A 16F887 16F628A
//check outs maxout ones
long outs[10];
long maxout;
unsigned int ones;

static long i1, i2, i3;
static long c1, c2, c3;

static long cic_comb(long x)
{
    long y1, y2, y3;
    y1 = x - c1; c1 = x;
    y2 = y1 - c2; c2 = y1;
    y3 = y2 - c3; c3 = y2;
    return y3;
}

void main(void)
{
    int target = -900, integ = 0;
    unsigned int n;
    unsigned char k = 0, bitv;
    long y;
    for (n = 0; n < 16 * 12; n++) {
        /* first-order sigma-delta: the bit that keeps the error small */
        bitv = integ >= 0;
        integ += target - (bitv ? 1000 : -1000);
        ones += bitv;
        if ((n & 7) == 0)
            target += 25;
        i1 += bitv;
        i2 += i1;
        i3 += i2;
        if ((n & 15) == 15) {
            y = cic_comb(i3);
            if (n >= 16 * 2 && k < 10) {
                outs[k++] = y;
                if (y > maxout)
                    maxout = y;
            }
        }
    }
    FINISH();
}
//= outs 6b 01 00 00 e3 01 00 00 48 02 00 00 b1 02 00 00 17 03 00 00 77 03 00 00 e5 03 00 00 39 04 00 00 aa 04 00 00 13 05 00 00
//= maxout 13 05 00 00
//= ones 27 00
