/* Running statistics of a sensor as a data logger reports them: count,
   minimum and maximum with their sample numbers, the mean from a long
   sum, the variance by Welford's update in scaled longs, the standard
   deviation by an integer square root, and a histogram of 8 bins. */
//chips 16F877A 16F628A
//check n minv maxv at_min at_max mean var sd hist
unsigned int n;
int minv = 32767, maxv = -32768;
unsigned int at_min, at_max;
int mean;
unsigned long var;
unsigned int sd;
unsigned char hist[8];
static long sum;
static long w_mean;     /* Q8 */
static unsigned long m2;

static unsigned int isqrt32(unsigned long v)
{
    unsigned long r = 0, one = 1UL << 30;
    while (one > v) one >>= 2;
    while (one) {
        if (v >= r + one) {
            v -= r + one;
            r = (r >> 1) + one;
        } else
            r >>= 1;
        one >>= 2;
    }
    return (unsigned int)r;
}

static void add(int x)
{
    long delta, delta2;
    n++;
    sum += x;
    if (x < minv) { minv = x; at_min = n; }
    if (x > maxv) { maxv = x; at_max = n; }
    delta = ((long)x << 8) - w_mean;
    w_mean += delta / (long)n;
    delta2 = ((long)x << 8) - w_mean;
    m2 += (unsigned long)((delta >> 4) * (delta2 >> 4));
    {
        int b = (x + 512) >> 7;
        if (b < 0) b = 0;
        if (b > 7) b = 7;
        hist[b]++;
    }
}

void main(void)
{
    unsigned int i, seed = 0xACE1;
    for (i = 0; i < 60; i++) {
        seed = (seed >> 1) ^ (-(seed & 1) & 0xB400u);
        add((int)(seed % 900) - 400 + (i & 7) * 3);
    }
    mean = (int)(sum / (long)n);
    var = m2 / (n - 1);              /* in Q0 after the Q8*Q8 >> 8 */
    sd = isqrt32(var);
    FINISH();
}
//= n 3c 00
//= minv 8a fe
//= maxv df 01
//= at_min 0b 00
//= at_max 10 00
//= mean 10 00
//= var 62 4d e8 00
//= sd 3d 0f
//= hist 00 0b 09 09 0c 09 05 05
