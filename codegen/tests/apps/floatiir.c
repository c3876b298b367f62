/* A ported desktop filter in 32-bit floats: a thermocouple's voltage
   turned into degrees by a Horner polynomial, a first-order low-pass
   with the coefficient from a time constant, conversions of the results
   to long and int (truncation, and rounding by hand for negatives),
   large longs converted to float, and a comparison ladder. */
//chips 16F877A
//options --float=32 --double=32
//check temps filt asint aslong fromlong grade
static const float coef[5] = {0.0f, 25.08355f, 0.07860106f, -0.2503131f, 0.0831527f};

static float poly(float mv)
{
    float r = 0.0f;
    signed char k;
    for (k = 4; k >= 0; k--)
        r = r * mv + coef[k];
    return r;
}

static long round_l(float x)
{
    return x < 0.0f ? -(long)(-x + 0.5f) : (long)(x + 0.5f);
}

float temps[5];
float filt;
int asint[5];
long aslong[3];
float fromlong[3];
unsigned char grade[5];

void main(void)
{
    static const float mv[5] = {-1.5f, 0.0f, 1.0f, 4.096f, 12.207f};
    const float dt = 0.1f, tau = 0.75f;
    float alpha = dt / (tau + dt);
    static const long big[3] = {16777217L, -2147483647L, 123456789L};
    unsigned char i;
    filt = 20.0f;
    for (i = 0; i < 5; i++) {
        temps[i] = poly(mv[i]);
        filt += alpha * (temps[i] - filt);
        asint[i] = (int)round_l(temps[i] * 10.0f);
        grade[i] = temps[i] < 0.0f ? 0 : temps[i] < 50.0f ? 1 : temps[i] <= 100.0f ? 2 : 3;
    }
    aslong[0] = (long)(filt * 1000.0f);
    aslong[1] = round_l(-temps[4] * 3.5f);
    aslong[2] = (long)(temps[3] / 7.0f * 65536.0f);
    for (i = 0; i < 3; i++)
        fromlong[i] = (float)big[i];
    FINISH();
}
//= temps 17 bb 10 c2 00 00 00 00 bd f5 c7 41 a8 87 dc 42 f1 9d d5 44
//= filt 34 e7 5e 43
//= asint 96 fe 00 00 fa 00 4f 04 c1 42
//= aslong b7 66 03 00 a3 e8 ff ff 8c c0 0f 00
//= fromlong 00 00 80 4b 00 00 00 cf a3 79 eb 4c
//= grade 00 01 01 03 03
