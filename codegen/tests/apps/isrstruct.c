/* An interrupt that works through a structure pointer: channel records
   with long accumulators and int minima and maxima updated by the
   interrupt through a pointer chosen by a rotating index, main reading
   each record with interrupts off into a copy and computing averages
   with the same operations. The external interrupt's flag is raised by
   software so that every interrupt comes where the program asks for it. */
//chips 16F877A 16F628A
//check avg mins maxs counts
struct chan {
    long sum;
    int min, max;
    unsigned char count;
};
static volatile struct chan chans[3];
static volatile unsigned char which;
static unsigned int src = 777;
int avg[3], mins[3], maxs[3];
unsigned char counts[3];

static int next_sample(void)
{
    src = src * 75 + 74;
    return (int)(src % 2001) - 1000;
}

void interrupt sampler(void)
{
    if (INTE && INTF) {
        volatile struct chan *c = &chans[which];
        int v = next_sample();
        INTF = 0;
        if (!c->count || v < c->min) c->min = v;
        if (!c->count || v > c->max) c->max = v;
        c->sum += v;
        c->count++;
        if (++which == 3) which = 0;
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, sampler())
#else
#define RAISE() (INTF = 1)
#endif

void main(void)
{
    unsigned char n, i;
    struct chan copy;
    TRISB = 0x01;
    INTE = 1;
    GIE = 1;
    for (n = 0; n < 40; n++)
        RAISE();
    for (i = 0; i < 3; i++) {
        GIE = 0;
        copy = chans[i];
        GIE = 1;
        avg[i] = copy.count ? (int)(copy.sum / copy.count) : 0;
        mins[i] = copy.min;
        maxs[i] = copy.max;
        counts[i] = copy.count;
    }
    GIE = 0;
    FINISH();
}
//= avg cd fe eb ff 2d ff
//= mins 38 fc b1 fc e3 fc
//= maxs d8 02 5a 03 20 02
//= counts 0e 0d 0d
