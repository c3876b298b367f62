/* An interrupt that comes in the middle of code spread over several
   program memory pages: filter stages made by one macro (as in a large
   image) raise the external interrupt's flag by software inside the cases
   of their switches, and the interrupt function runs a switch of its own
   by a jump table, calls through a table of function pointers and does
   long arithmetic, so the page bits, W, STATUS and FSR that main's code
   was using must come back as they were. */
//chips 16F877A 16F887
//check outs viaptr isr_acc isr_hist events
#ifdef HOST
#define RAISE() (INTF = 1, on_int())
#else
#define RAISE() do { INTF = 1; while (INTF) continue; } while (0)
#endif

volatile unsigned long isr_acc;
volatile unsigned char isr_hist[8];
volatile unsigned int events;

static unsigned char rot3(unsigned char v) { return (unsigned char)(v << 3 | v >> 5); }
static unsigned char inv(unsigned char v) { return ~v; }
static unsigned char half(unsigned char v) { return v >> 1; }
static unsigned char (*const isr_ops[3])(unsigned char) = { rot3, inv, half };

void interrupt on_int(void);

#define STAGE(n, a, b, sh)                                            \
    static int stage_##n(int x)                                       \
    {                                                                 \
        static int acc;                                               \
        static unsigned char mode;                                    \
        int t = (x >> 2) * (a) + (acc >> 3) * (b);                    \
        switch (mode++ & 3) {                                         \
        case 0: t += coef[(n) % 16]; break;                           \
        case 1: t -= coef[((n) + 5) % 16] << 2; break;                \
        case 2: t ^= 0x55AA; if ((n) & 1) RAISE(); break;             \
        default: t = t / 3 + (n); RAISE(); break;                     \
        }                                                             \
        acc = t >> (sh);                                              \
        if (acc > 2000) acc = 2000;                                   \
        if (acc < -2000) acc = -2000;                                 \
        return acc + (n);                                             \
    }

static const int coef[16] = {
    3, -7, 11, 19, -23, 29, 31, -37, 41, 43, -47, 53, 59, -61, 67, 71,
};

STAGE(0, 3, 5, 2) STAGE(1, -2, 7, 3) STAGE(2, 5, -3, 2) STAGE(3, 7, 2, 4)
STAGE(4, 1, 9, 3) STAGE(5, -5, 4, 2) STAGE(6, 2, -8, 3) STAGE(7, 9, 1, 4)
STAGE(8, 4, 6, 2) STAGE(9, -3, 3, 3) STAGE(10, 6, -2, 2) STAGE(11, 8, 5, 4)
STAGE(12, -7, 7, 3) STAGE(13, 3, -6, 2) STAGE(14, 5, 8, 4) STAGE(15, -1, 2, 3)
STAGE(16, 2, 3, 2) STAGE(17, -4, 9, 3) STAGE(18, 7, -1, 4) STAGE(19, 1, 6, 2)
STAGE(20, 3, 5, 2) STAGE(21, -2, 7, 3) STAGE(22, 5, -3, 2) STAGE(23, 7, 2, 4)


static int (*const stages[24])(int) = {
    stage_0, stage_1, stage_2, stage_3, stage_4, stage_5, stage_6, stage_7,
    stage_8, stage_9, stage_10, stage_11, stage_12, stage_13, stage_14, stage_15,
    stage_16, stage_17, stage_18, stage_19, stage_20, stage_21, stage_22, stage_23,
};

int outs[4];
long viaptr;

void interrupt on_int(void)
{
    if (INTE && INTF) {
        unsigned char e = (unsigned char)events, v;
        INTF = 0;
        switch (e & 7) {
        case 0: v = e * 3; break;
        case 1: v = e + 100; break;
        case 2: v = e ^ 0x5A; break;
        case 3: v = e << 2; break;
        case 4: v = 200 - e; break;
        case 5: v = e | 0x80; break;
        case 6: v = e & 0x3C; break;
        default: v = e; break;
        }
        v = isr_ops[e % 3](v);
        isr_hist[e & 7] += v;
        isr_acc = isr_acc * 7 + v + (unsigned long)events * 1000;
        events++;
    }
}

void main(void)
{
    unsigned char round, k;
    int x = 100;
    INTF = 0;
    INTE = 1;
    GIE = 1;
    for (round = 0; round < 4; round++) {
        for (k = 0; k < 24; k++) {
            x = stages[k](x) / 2;
            viaptr += (long)x * (k + 1);
        }
        outs[round] = x;
    }
    GIE = 0;
    FINISH();
}
//= outs 0b 00 03 00 a7 02 0f 00
//= viaptr 34 0d 00 00
//= isr_acc 91 79 d5 3b
//= isr_hist 4d ed c4 d2 cd ae f1 5b
//= events 24 00
