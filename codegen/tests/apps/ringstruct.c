/* A moving-average filter over a ring buffer of sample records: each
   record keeps the signed reading and a flag byte, a running sum spares
   the re-adding, outliers beyond a window around the mean are replaced by
   the mean before they enter, and the minimum and maximum of the window
   are found by walking the ring from its oldest entry. */
//chips 16F877A 16F628A 16F887
//check averages rejected lo hi
#define N 8
struct sample {
    int value;
    unsigned char flags;
};
#define F_VALID 0x01
#define F_CLIPPED 0x02

static struct sample ring[N];
static unsigned char head;
static long sum;

int averages[6];
unsigned char rejected;
int lo, hi;

static const int adc[] = {100, 104, 98, 101, -30, 99, 103, 97, 250, 102,
                          96, 110, 115, 120, 125, 130, 134, 900, 140, 145,
                          150, 140, 130, 120};

static int push(int v)
{
    struct sample *s = &ring[head];
    int mean = (int)(sum / N);
    unsigned char fl = F_VALID;
    if (v > mean + 40 || v < mean - 40) {
        if (ring[(head + N - 1) % N].flags & F_VALID) {
            v = mean;
            fl |= F_CLIPPED;
            rejected++;
        }
    }
    sum -= s->value;
    s->value = v;
    s->flags = fl;
    sum += v;
    head = (head + 1) & (N - 1);
    return (int)(sum / N);
}

void main(void)
{
    unsigned char i, k;
    int avg = 0;
    for (i = 0; i < N; i++) {       /* prime the window with the first reading */
        ring[i].value = adc[0];
        ring[i].flags = 0;
    }
    sum = (long)adc[0] * N;
    for (i = 0; i < sizeof adc / sizeof adc[0]; i++) {
        avg = push(adc[i]);
        if (i % 4 == 3)
            averages[i / 4] = avg;
    }
    lo = 32767;
    hi = -32768;
    for (i = 0, k = head; i < N; i++, k = (k + 1) % N) {
        if (ring[k].value < lo)
            lo = ring[k].value;
        if (ring[k].value > hi)
            hi = ring[k].value;
    }
    FINISH();
}
//= averages 64 00 64 00 64 00 70 00 80 00 86 00
//= rejected 03
//= lo 74 00
//= hi 96 00
