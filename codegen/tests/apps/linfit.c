/* A calibration bench fitting a straight line to a sensor's readings by
   least squares in integers: the sums of x, y, xy and xx in longs, the
   slope in 1/1000 and the intercept worked out with rounding by sign,
   each reading's residual, and the worst one with its place. */
//chips 16F877A 16F887 16F628A 16F690
//check slope_m intercept residual worst worst_at
static const int xs[10] = { 0, 50, 100, 150, 200, 250, 300, 350, 400, 450 };
static const int ys[10] = { -312, -190, -77, 41, 170, 288, 395, 521, 640, 745 };

long slope_m;
int intercept;
signed char residual[10];
unsigned char worst;
unsigned char worst_at;

static long div_round(long num, long den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

void main(void)
{
    long sx = 0, sy = 0, sxy = 0, sxx = 0, num, den, pred;
    unsigned char i, n = 10;
    int r;
    for (i = 0; i < n; i++) {
        sx += xs[i];
        sy += ys[i];
        sxy += (long)xs[i] * ys[i];
        sxx += (long)xs[i] * xs[i];
    }
    num = n * sxy - sx * sy;
    den = n * sxx - sx * sx;
    slope_m = div_round(num / 10, den / 1000 / 10);
    intercept = (int)div_round(sy * 1000 - slope_m * sx, (long)n * 1000);
    for (i = 0; i < n; i++) {
        pred = intercept + div_round(slope_m * xs[i], 1000);
        r = ys[i] - (int)pred;
        residual[i] = (signed char)r;
        if (r < 0) r = -r;
        if (r > worst) {
            worst = (unsigned char)r;
            worst_at = i;
        }
    }
    FINISH();
}
//= slope_m 3e 09 00 00
//= intercept ca fe
//= residual fe 02 fc fc 07 06 fb 03 04 f6
//= worst 0a
//= worst_at 09
