/* A millisecond clock kept by the interrupt: a long tick count, a
   volatile bit flag the interrupt sets and main clears, timeouts
   compared by unsigned subtraction across the counter's wrap, and a
   debounce filter in the interrupt with static state. */
//chips 16F877A 16F628A
//check ticks flags_seen timeouts stable_log
volatile unsigned long ticks = 0xFFFFFFF0UL;
volatile bit tick_flag;
static volatile unsigned char raw_key;
volatile unsigned char stable;
unsigned char flags_seen;
unsigned char timeouts;
unsigned char stable_log[10];

void interrupt on_int(void)
{
    static unsigned char count, last;
    if (INTF) {
        INTF = 0;
        ticks++;
        tick_flag = 1;
        if (raw_key == last) {
            if (count < 3 && ++count == 3)
                stable = last;
        } else {
            last = raw_key;
            count = 0;
        }
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, on_int())
#else
#define RAISE() do { INTF = 1; while (INTF) continue; } while (0)
#endif

static unsigned long now(void)
{
    unsigned long t;
    GIE = 0;
    t = ticks;
    GIE = 1;
    return t;
}

void main(void)
{
    static const unsigned char keys[10] = {1, 1, 1, 1, 2, 1, 2, 2, 2, 2};
    unsigned long start;
    unsigned char i, k;
    INTE = 1;
    GIE = 1;
    start = now();
    for (i = 0; i < 10; i++) {
        raw_key = keys[i];
        for (k = 0; k <= i % 3; k++)
            RAISE();
        if (tick_flag) {
            tick_flag = 0;
            flags_seen++;
        }
        if (now() - start >= 5) {
            timeouts++;
            start = now();
        }
        stable_log[i] = stable;
    }
    GIE = 0;
    FINISH();
}
//= ticks 03 00 00 00
//= flags_seen 0a
//= timeouts 03
//= stable_log 00 00 01 01 01 01 01 01 02 02
