/* Helpers taking several byte arguments, as register setup code does:
   a colour mixer with four channel weights, a window clamp with five
   bounds, a packer of three bit-fields into a byte, and a call whose
   arguments are themselves calls. */
//chips 12F509 16F505 12F675 16F630 12F510
//check mixed clamped packed nested
unsigned char mixed[3], clamped[4], packed[3], nested;

static unsigned char mix(unsigned char r, unsigned char g, unsigned char b, unsigned char w)
{
    return (unsigned char)((r >> 2) + (g >> 1) + (b >> 3) + (w >> 3));
}

static unsigned char clamp(unsigned char v, unsigned char lo, unsigned char hi, unsigned char dflt, unsigned char bias)
{
    v += bias;
    if (v < lo || v > hi)
        return dflt;
    return v;
}

static unsigned char pack(unsigned char mode, unsigned char speed, unsigned char dir)
{
    return (mode & 3) << 6 | (speed & 15) << 2 | (dir & 3);
}

void main(void)
{
    unsigned char k;
    for (k = 0; k < 3; k++)
        mixed[k] = mix(k * 80, 200 - k * 50, k + 7, 255 - k);
    for (k = 0; k < 4; k++)
        clamped[k] = clamp(k * 70, 20, 180, 0xEE, k);
    for (k = 0; k < 3; k++)
        packed[k] = pack(k + 1, k * 6, 3 - k);
    nested = pack(mix(1, 2, 3, 4), clamp(9, 1, 20, 5, 2), mixed[1]);
    FINISH();
}
//= mixed 83 7f 7a
//= clamped ee 47 8e ee
//= packed 43 9a f1
//= nested 6f
