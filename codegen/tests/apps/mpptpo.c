/* A solar charger's maximum power point tracker by perturb and observe:
   a panel model giving current from voltage (a flat part then a steep
   knee, by table and interpolation), power as a long product in
   milliwatts, the duty stepped up or down by the sign of the last
   change, the step size shrinking as the tracker settles, and the best
   point against a brute-force sweep. */
//chips 16F877A 16F887 16F628A 16F690
//check best_v best_p track_v track_p steps reversals
/* panel current in mA at 1 V steps from 0 to 22 V */
static const unsigned int amps_at[23] = {
    5200, 5195, 5190, 5185, 5180, 5175, 5170, 5165, 5160, 5150, 5140, 5125,
    5105, 5080, 5040, 4980, 4880, 4700, 4380, 3800, 2800, 1400, 0,
};

unsigned int best_v;
unsigned long best_p;
unsigned int track_v;
unsigned long track_p;
unsigned char steps;
unsigned char reversals;

/* v in millivolts, 0..22000 */
static unsigned int panel_ma(unsigned int mv)
{
    unsigned char k = mv / 1000;
    unsigned int frac = mv % 1000;
    unsigned int a, b;
    if (k >= 22)
        return 0;
    a = amps_at[k];
    b = amps_at[k + 1];
    return a - (unsigned int)((unsigned long)(a - b) * frac / 1000);
}

static unsigned long power_mw(unsigned int mv)
{
    return (unsigned long)mv * panel_ma(mv) / 1000;
}

void main(void)
{
    unsigned int v;
    unsigned long p, last_p;
    int step = 800;
    signed char dir = 1, last_dir = 1;
    for (v = 0; v <= 22000; v += 50) {
        p = power_mw(v);
        if (p > best_p) {
            best_p = p;
            best_v = v;
        }
    }
    v = 12000;
    last_p = power_mw(v);
    while (steps < 60) {
        v += dir * step;
        p = power_mw(v);
        if (p < last_p) {
            dir = -dir;
            if (step > 50)
                step /= 2;
        }
        if (dir != last_dir)
            reversals++;
        last_dir = dir;
        last_p = p;
        steps++;
    }
    track_v = v;
    track_p = p;
    FINISH();
}
//= best_v 68 42
//= best_p 1c 38 01 00
//= track_v 68 42
//= track_p 1c 38 01 00
//= steps 3c
//= reversals 1a
