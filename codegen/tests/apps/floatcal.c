/* A sensor calibration in 32-bit floats, as code ported from a desktop
   prototype keeps it: a two-point linear fit (gain and offset) from
   reference readings, raw counts converted and rounded to ints with
   the sign handled, a running mean and a comparison against limits;
   only +, -, * and / so the IEEE results are exact to the bit. */
//chips 16F877A
//options --float=32 --double=32
//check gain offset values mean over rounded
float gain, offset;
float values[5];
float mean;
unsigned char over;
int rounded[5];

static int round_to_int(float x)
{
    return x >= 0 ? (int)(x + 0.5f) : -(int)(-x + 0.5f);
}

void main(void)
{
    const float ref_lo = -20.0f, ref_hi = 85.0f;
    const int raw_lo = 412, raw_hi = 3577;
    static const int raws[5] = {0, 412, 1500, 2999, 4095};
    unsigned char i;
    gain = (ref_hi - ref_lo) / (float)(raw_hi - raw_lo);
    offset = ref_lo - gain * raw_lo;
    for (i = 0; i < 5; i++) {
        values[i] = gain * raws[i] + offset;
        mean += values[i];
        if (values[i] > 60.0f || values[i] < -25.0f)
            over |= 1 << i;
        rounded[i] = round_to_int(values[i] * 10);
    }
    mean /= 5;
    FINISH();
}
//= gain e2 e2 07 3d
//= offset 49 ac 06 c2
//= values 49 ac 06 c2 00 00 a0 c1 20 c2 80 41 38 a6 83 42 a4 5e cc 42
//= mean 9a b2 d0 41
//= over 19
//= rounded af fe 38 ff a1 00 92 02 fe 03
