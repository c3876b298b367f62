/* A push-button handler as a state machine on a 10 ms sample tick:
   debounced press, short click, double click within a window, long press
   with auto-repeat, each event recorded, from a script of raw samples. */
//chips 16F877A 16F628A 16F505
//check events nevents repeats state_log
enum state { IDLE, DEBOUNCE, PRESSED, WAIT_SECOND, SECOND, HELD };
enum event { EV_NONE, EV_CLICK, EV_DOUBLE, EV_LONG, EV_REPEAT };
#define DEBOUNCE_TICKS 3
#define LONG_TICKS 50
#define REPEAT_TICKS 10
#define DOUBLE_TICKS 25

unsigned char events[12];
unsigned char nevents;
unsigned char repeats;
unsigned char state_log[6];

static enum state st = IDLE;
static unsigned char timer;

static void emit(enum event e)
{
    if (nevents < sizeof events)
        events[nevents] = e;
    nevents++;
    if (e == EV_REPEAT)
        repeats++;
}

static void step(unsigned char down)
{
    timer++;
    switch (st) {
    case IDLE:
        if (down) { st = DEBOUNCE; timer = 0; }
        break;
    case DEBOUNCE:
        if (!down) st = IDLE;
        else if (timer >= DEBOUNCE_TICKS) { st = PRESSED; timer = 0; }
        break;
    case PRESSED:
        if (!down) { st = WAIT_SECOND; timer = 0; }
        else if (timer >= LONG_TICKS) { emit(EV_LONG); st = HELD; timer = 0; }
        break;
    case WAIT_SECOND:
        if (down) { st = SECOND; timer = 0; }
        else if (timer >= DOUBLE_TICKS) { emit(EV_CLICK); st = IDLE; }
        break;
    case SECOND:
        if (!down) {
            if (timer >= DEBOUNCE_TICKS) emit(EV_DOUBLE);
            st = IDLE;
        }
        break;
    case HELD:
        if (!down) st = IDLE;
        else if (timer >= REPEAT_TICKS) { emit(EV_REPEAT); timer = 0; }
        break;
    }
}

/* runs of samples: (level << 7) | length */
static const unsigned char script[] = {
    0x05, 0x82, 0x01, 0x88, 0x1E,            /* a bounce, then a click */
    0x86, 0x05, 0x86, 0x1E,                  /* a double click */
    0xFF, 0x80 | 20, 0x10,                   /* a long press with repeats */
    0x81, 0x01, 0x81, 0x20,                  /* glitches only */
};

void main(void)
{
    unsigned char i, n, k = 0;
    for (i = 0; i < sizeof script; i++) {
        for (n = script[i] & 0x7F; n; n--)
            step(script[i] >> 7);
        if ((i & 3) == 3 && k < sizeof state_log)
            state_log[k++] = st | (timer << 3);
    }
    FINISH();
}
//= events 01 02 03 04 04 04 04 04 04 04 04 04
//= nevents 0c
//= repeats 09
//= state_log 22 2c 98 00 00 00
