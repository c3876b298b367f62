/* A ring buffer filled by the interrupt function and drained by main,
   head and tail volatile, a helper both call (so the interrupt gets its
   own copy), an overflow count, and a 16-bit counter main reads with
   interrupts off. The external interrupt's flag is raised by software
   so that every interrupt comes where the program asks for it. */
//chips 16F877A 16F628A
//check out nout overflows events ticks_seen
#define RING 8
volatile unsigned char head, tail;
static unsigned char ring[RING];
volatile unsigned int events;
unsigned char overflows;
static unsigned char seq;
unsigned char out[24];
unsigned char nout;
unsigned int ticks_seen[4];

static unsigned char mix(unsigned char v)
{
    return (unsigned char)(v * 13) ^ (v >> 2);
}

void interrupt on_int(void)
{
    if (INTE && INTF) {
        unsigned char next = (head + 1) & (RING - 1);
        INTF = 0;
        events++;
        if (next == tail) {
            overflows++;
            return;
        }
        ring[head] = mix(seq++);
        head = next;
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, on_int())
#else
#define RAISE() do { INTF = 1; while (INTF) continue; } while (0)
#endif

void main(void)
{
    unsigned char round, k;
    INTF = 0;
    INTE = 1;
    GIE = 1;
    for (round = 0; round < 8; round++) {
        for (k = 0; k < (round * 3) % 11; k++)
            RAISE();
        while (tail != head) {
            if (nout < sizeof out)
                out[nout++] = mix(ring[tail]) + round;
            tail = (tail + 1) & (RING - 1);
        }
        if ((round & 1) == 0) {
            GIE = 0;
            ticks_seen[round >> 1] = events;
            GIE = 1;
        }
    }
    GIE = 0;
    FINISH();
}
//= out 01 ab 55 f4 be 52 12 86 7a 19 a3 0d 37 8b 1f f3 f5 38 32 70 12 07 5f 63
//= nout 18
//= overflows 05
//= events 28 00
//= ticks_seen 00 00 09 00 13 00 1e 00
