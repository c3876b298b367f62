/* A battery gauge ported from a desktop model in 32-bit floats: the
   open-circuit voltage turned into a state of charge by a table with
   linear interpolation between points, a coulomb count integrated in
   floats and clamped, float comparisons choosing a status, and results
   printed with sprintf's %f and %e. Only +, -, * and / so the IEEE
   results are exact to the bit. */
//chips 16F877A 16F887
//options --float=32 --double=32
//check soc charge status text
#include <stdio.h>

static const float ocv_v[6] = {3.0f, 3.45f, 3.68f, 3.8f, 3.95f, 4.2f};
static const float ocv_pct[6] = {0.0f, 10.0f, 40.0f, 60.0f, 80.0f, 100.0f};

float soc[4];
float charge;
unsigned char status[4];
char text[24];

static float interp(float v)
{
    unsigned char i;
    if (v <= ocv_v[0])
        return ocv_pct[0];
    for (i = 1; i < 6; i++)
        if (v < ocv_v[i])
            return ocv_pct[i - 1] + (v - ocv_v[i - 1]) * (ocv_pct[i] - ocv_pct[i - 1]) / (ocv_v[i] - ocv_v[i - 1]);
    return ocv_pct[5];
}

void main(void)
{
    static const float volts[4] = {2.9f, 3.5f, 3.9f, 4.5f};
    static const int current_ma[6] = {-500, -480, 1200, 0, -2500, 300};
    unsigned char i;
    float cap = 2000.0f;                /* mAh */

    for (i = 0; i < 4; i++) {
        soc[i] = interp(volts[i]);
        status[i] = soc[i] < 10.0f ? 'L' : soc[i] >= 99.5f ? 'F' : soc[i] > 50.0f ? 'G' : 'M';
    }
    charge = cap * soc[1] / 100.0f;
    for (i = 0; i < 6; i++) {
        charge += current_ma[i] * (1.0f / 60.0f);   /* one minute each */
        if (charge < 0.0f)
            charge = 0.0f;
        if (charge > cap)
            charge = cap;
    }
    sprintf(text, "%.2f%% %e", soc[2], charge);
    FINISH();
}
//= soc 00 00 00 00 82 2c 84 41 ac aa 92 42 00 00 c8 42
//= charge a3 b7 94 43
//= status 4c 4d 47 46
//= text 37 33 2e 33 33 25 20 32 2e 39 37 34 33 34 37 65 2b 30 32 00 00 00 00 00
