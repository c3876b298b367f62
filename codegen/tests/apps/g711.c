/* G.711 companding for a telephone line interface: mu-law and A-law
   encoders with the segment found by a shift loop, their decoders, the
   round trip's error over a sweep of signed samples, and each law's
   codes for the extremes. */
//chips 16F877A 16F628A
//check ulaw alaw uback aback worst_u worst_a
#define BIAS 0x84
#define CLIP 32635

unsigned char lin2ulaw(int pcm)
{
    unsigned char sign = 0, exp = 7, mant;
    unsigned int mag;
    if (pcm < 0) {
        sign = 0x80;
        mag = pcm == -32768 ? 32768u : (unsigned int)-pcm;
    } else {
        mag = pcm;
    }
    if (mag > CLIP) mag = CLIP;
    mag += BIAS;
    while (exp && !(mag & (0x4000u >> (7 - exp))))
        exp--;
    mant = (mag >> (exp + 3)) & 0x0F;
    return ~(sign | exp << 4 | mant);
}

int ulaw2lin(unsigned char u)
{
    int t;
    u = ~u;
    t = ((u & 0x0F) << 3) + BIAS;
    t <<= (u & 0x70) >> 4;
    return u & 0x80 ? BIAS - t : t - BIAS;
}

unsigned char lin2alaw(int pcm)
{
    unsigned char sign, exp, mant;
    unsigned int mag;
    if (pcm >= 0) {
        sign = 0x80;
        mag = pcm >> 3;
    } else {
        sign = 0;
        mag = (unsigned int)(-(pcm + 1)) >> 3;   /* -1 keeps -32768 in range */
    }
    if (mag >= 0x1000) mag = 0xFFF;
    if (mag < 32) {
        exp = 0;
        mant = mag >> 1;
    } else {
        for (exp = 1; mag >= 64; exp++)
            mag >>= 1;
        mant = (mag >> 1) & 0x0F;
    }
    return (sign | exp << 4 | mant) ^ 0x55;
}

int alaw2lin(unsigned char a)
{
    int t, seg;
    a ^= 0x55;
    t = (a & 0x0F) << 4;
    seg = (a & 0x70) >> 4;
    if (seg == 0) t += 8;
    else if (seg == 1) t += 0x108;
    else t = (t + 0x108) << (seg - 1);
    return a & 0x80 ? t : -t;
}

unsigned char ulaw[6], alaw[6];
int uback[6], aback[6];
unsigned int worst_u, worst_a;

void main(void)
{
    static const int probe[6] = {0, 1, -1, 1000, -32768, 32767};
    int x;
    unsigned char i;
    for (i = 0; i < 6; i++) {
        ulaw[i] = lin2ulaw(probe[i]);
        alaw[i] = lin2alaw(probe[i]);
        uback[i] = ulaw2lin(ulaw[i]);
        aback[i] = alaw2lin(alaw[i]);
    }
    for (x = -30000; x < 30000; x += 1237) {
        int u = ulaw2lin(lin2ulaw(x)), a = alaw2lin(lin2alaw(x));
        unsigned int eu = (unsigned int)(u > x ? u - x : x - u);
        unsigned int ea = (unsigned int)(a > x ? a - x : x - a);
        /* relative error in 1/256ths of the magnitude */
        unsigned int mag = (unsigned int)(x < 0 ? -x : x) + 1;
        eu = (unsigned int)(((unsigned long)eu << 8) / mag);
        ea = (unsigned int)(((unsigned long)ea << 8) / mag);
        if (eu > worst_u) worst_u = eu;
        if (ea > worst_a) worst_a = ea;
    }
    FINISH();
}
//= ulaw ff ff 7f ce 00 80
//= alaw d5 d5 55 fa 2a aa
//= uback 00 00 00 00 00 00 dc 03 84 82 7c 7d
//= aback 08 00 08 00 f8 ff f0 03 00 82 00 7e
//= worst_u 06 00
//= worst_a 07 00
