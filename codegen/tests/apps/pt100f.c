/* A platinum RTD thermometer in floats: the resistance from a ratio
   bridge reading, the temperature by solving the Callendar-Van Dusen
   quadratic with sqrt above 0 degrees and by a Newton step below, the
   results in hundredths of a degree rounded with the sign handled, and
   the resistance worked back from the temperature to check. */
//chips 16F877A 16F887
//options --float=32 --double=32
//check temps back_ok at_100
#include <math.h>

#define R0 100.0f
#define A 3.9083e-3f
#define B -5.775e-7f
#define C -4.183e-12f

static const unsigned int counts[6] = { 16384, 13920, 21700, 9200, 30000, 16384 + 64 };

long temps[6];
unsigned char back_ok;
unsigned char at_100;

static float resistance(unsigned int count)
{
    /* a 400-ohm reference against the sensor, 16-bit full scale */
    return 400.0f * count / 65536.0f;
}

static float r_of_t(float t)
{
    float r = R0 * (1.0f + A * t + B * t * t);
    if (t < 0.0f)
        r += R0 * C * (t - 100.0f) * t * t * t;
    return r;
}

static float t_of_r(float r)
{
    float t;
    if (r >= R0) {
        t = (-A + sqrt(A * A - 4.0f * B * (1.0f - r / R0))) / (2.0f * B);
    } else {
        t = (r / R0 - 1.0f) / A;
        t -= (r_of_t(t) - r) / (R0 * A);
        t -= (r_of_t(t) - r) / (R0 * A);
    }
    return t;
}

static long hundredths(float t)
{
    return t < 0.0f ? -(long)(-t * 100.0f + 0.5f) : (long)(t * 100.0f + 0.5f);
}

void main(void)
{
    unsigned char i;
    float r, t, dr;
    for (i = 0; i < 6; i++) {
        r = resistance(counts[i]);
        t = t_of_r(r);
        temps[i] = hundredths(t);
        dr = r_of_t(t) - r;
        if (dr < 0.0f)
            dr = -dr;
        if (dr < 0.01f)
            back_ok |= 1 << i;
    }
    at_100 = fabs(t_of_r(138.5055f) - 100.0f) < 0.01f;
    FINISH();
}
//= temps 00 00 00 00 0e f1 ff ff d6 20 00 00 fe d4 ff ff da 55 00 00 64 00 00 00
//= back_ok 3f
//= at_100 01
