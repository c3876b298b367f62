/* Configuration by #define/#if/#ifdef and helper macros wrapped in
   do { } while (0), used as statements under if/else without braces;
   stringizing and token pasting make names and labels. */
//chips 16F877A 16F628A 16F505 12F509
//check cfg counters label ver
#define BOARD_REV 3
#define USE_FILTER
#define CHANNELS 4
#if BOARD_REV >= 3 && defined(USE_FILTER)
#define FILTER_SHIFT 2
#elif BOARD_REV == 2
#define FILTER_SHIFT 1
#else
#define FILTER_SHIFT 0
#endif
#ifndef CHANNELS
#error "CHANNELS missing"
#endif
#define STR_(x) #x
#define STR(x) STR_(x)
#define COUNTER(n) counter_##n
#define BUMP(c, by) do { (c) += (by); if ((c) > 50) (c) = 50; } while (0)
#define SWAP(a, b) do { unsigned char t_ = (a); (a) = (b); (b) = t_; } while (0)
#define ARRAY_LEN(a) (sizeof(a) / sizeof((a)[0]))
#define MAX(a, b) ((a) > (b) ? (a) : (b))

unsigned char counter_a, counter_b;
unsigned char cfg[4];
unsigned char counters[2];
char label[8];
char ver[] = "rev" STR(BOARD_REV);

void main(void)
{
    static const char name[] = STR(CHANNELS) "ch";
    unsigned char vals[CHANNELS] = {10, 200, 30, 40};
    unsigned char i;
    for (i = 0; i < ARRAY_LEN(vals); i++)
        if (vals[i] > 100)
            BUMP(COUNTER(a), vals[i] >> FILTER_SHIFT);
        else
            BUMP(COUNTER(b), vals[i] >> FILTER_SHIFT);
    if (counter_a > counter_b)
        SWAP(vals[0], vals[3]);
    else
        SWAP(vals[1], vals[2]);
    cfg[0] = FILTER_SHIFT;
    cfg[1] = vals[0];
    cfg[2] = MAX(vals[1], vals[2]);
    cfg[3] = ARRAY_LEN(name);
#if defined(USE_FILTER) && CHANNELS > 2
    cfg[3] |= 0x80;
#endif
    counters[0] = COUNTER(a);
    counters[1] = COUNTER(b);
    for (i = 0; name[i]; i++)
        label[i] = name[i];
    label[i] = 0;
    ver[0] = 'R';
    FINISH();
}
//= cfg 02 28 c8 84
//= counters 32 13
//= label 34 63 68 00 00 00 00 00
//= ver 52 65 76 33 00
