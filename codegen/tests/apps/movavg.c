/* Smoothing of ADC samples: a box filter over a ring of 8 ints with a
   running long sum, a weighted average of the last four, an
   exponential filter in Q8 with rounding, and the peak-to-peak span. */
//chips 16F877A 16F628A
//check box weighted ema span last
int box[12], weighted[12];
unsigned int ema[12];
int span;
unsigned char last;

static int ring[8];
static unsigned char head;
static long sum;

static int box_filter(int x)
{
    sum += x - ring[head];
    ring[head] = x;
    head = (head + 1) & 7;
    return (int)((sum + (sum < 0 ? -4 : 4)) / 8);
}

void main(void)
{
    static const int samples[12] = {100, 900, 1023, -50, 512, 511, 0, 0, 1023, 777, -1023, 300};
    int hist[4] = {0, 0, 0, 0};
    unsigned long e = 0;
    int lo = 32767, hi = -32768;
    unsigned char i, k;
    for (i = 0; i < 12; i++) {
        int x = samples[i];
        box[i] = box_filter(x);
        for (k = 3; k > 0; k--)
            hist[k] = hist[k - 1];
        hist[0] = x;
        weighted[i] = (4 * hist[0] + 3 * hist[1] + 2 * hist[2] + hist[3]) / 10;
        if (x >= 0) {
            e = e + ((((unsigned long)x << 8) - e) >> 2);
            ema[i] = (unsigned int)((e + 128) >> 8);
        } else
            ema[i] = 0xFFFF;
        if (x < lo)
            lo = x;
        if (x > hi)
            hi = x;
        last = i;
    }
    span = hi - lo;
    FINISH();
}
//= box 0d 00 7d 00 fd 00 f7 00 37 01 77 01 77 01 77 01 ea 01 db 01 db 00 07 01
//= weighted 28 00 86 01 bb 02 dc 01 e4 01 c2 01 fa 00 99 00 cc 01 69 02 1c 00 46 00
//= ema 19 00 f4 00 b7 01 ff ff c9 01 d6 01 61 01 09 01 c6 01 17 02 ff ff dc 41
//= span fe 07
//= last 0b
