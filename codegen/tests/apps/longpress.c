/* One push button turned into events: click, double click, long press
   and repeat while held, by a state machine on a 10 ms tick with
   debounce, press and gap timers; the button's level comes from a
   scripted list of (level, ticks) runs. */
//chips 16F877A 16F628A 16F505 12F509 16F84
//check events nevents
enum state { IDLE, DEBOUNCE_DOWN, DOWN, WAIT_SECOND, SECOND_DOWN, LONG_HELD };
enum event { EV_NONE, EV_CLICK, EV_DOUBLE, EV_LONG, EV_REPEAT };

#define T_DEBOUNCE 3
#define T_LONG 60
#define T_GAP 25
#define T_REPEAT 20

unsigned char events[12];
unsigned char nevents;

static void post(enum event e)
{
    if (nevents < sizeof events)
        events[nevents++] = e;
}

static enum state st = IDLE;
static unsigned char timer;

static void step(unsigned char down)
{
    timer++;
    switch (st) {
    case IDLE:
        if (down) { st = DEBOUNCE_DOWN; timer = 0; }
        break;
    case DEBOUNCE_DOWN:
        if (!down) st = IDLE;
        else if (timer >= T_DEBOUNCE) { st = DOWN; timer = 0; }
        break;
    case DOWN:
        if (!down) { st = WAIT_SECOND; timer = 0; }
        else if (timer >= T_LONG) { post(EV_LONG); st = LONG_HELD; timer = 0; }
        break;
    case WAIT_SECOND:
        if (down) { st = SECOND_DOWN; timer = 0; }
        else if (timer >= T_GAP) { post(EV_CLICK); st = IDLE; }
        break;
    case SECOND_DOWN:
        if (!down) { post(EV_DOUBLE); st = IDLE; }
        break;
    case LONG_HELD:
        if (!down) st = IDLE;
        else if (timer >= T_REPEAT) { post(EV_REPEAT); timer = 0; }
        break;
    }
}

void main(void)
{
    static const unsigned char script[][2] = {
        {0, 10}, {1, 2}, {0, 5},            /* a bounce */
        {1, 10}, {0, 40},                   /* click */
        {1, 8}, {0, 6}, {1, 8}, {0, 40},    /* double */
        {1, 130}, {0, 20},                  /* long, then repeats */
        {1, 12}, {0, 30}, {1, 1}, {0, 30},  /* click, then a glitch */
    };
    unsigned char i, t;
    for (i = 0; i < sizeof script / sizeof script[0]; i++)
        for (t = 0; t < script[i][1]; t++)
            step(script[i][0]);
    FINISH();
}
//= events 01 02 03 04 04 04 01 00 00 00 00 00
//= nevents 07
