/* State machines in several modules, each with static state of its own
   under the same names (a static `state` per function, file-scope
   statics with a module prefix): a blinker, a button handler and a
   protocol receiver stepped together from a main loop. */
//chips 16F877A 16F628A 16F505
//check blinks presses frames trace
unsigned char blinks, presses, frames;
unsigned char trace[16];

/* module: blinker */
static unsigned char blink_period = 3;
static void blink_task(void)
{
    static unsigned char state, count;
    switch (state) {
    case 0: if (++count >= blink_period) { count = 0; state = 1; } break;
    case 1: blinks++; state = 2; break;
    default: state = 0; break;
    }
}

/* module: button */
static unsigned char btn_level;
static void button_task(unsigned char raw)
{
    static unsigned char state, count;
    if (raw != btn_level) {
        if (++count >= 2) {
            btn_level = raw;
            count = 0;
            if (raw) { presses++; state = 1; }
            else state = 0;
        }
    } else
        count = 0;
    if (state == 1 && blinks > 2)
        blink_period = 1;
}

/* module: receiver of frames `S len data... sum` */
static void rx_task(unsigned char b)
{
    static enum { WAIT, LEN, DATA, SUM } state;
    static unsigned char len, sum;
    switch (state) {
    case WAIT: if (b == 'S') state = LEN; break;
    case LEN: len = b; sum = b; state = len ? DATA : SUM; break;
    case DATA: sum += b; if (--len == 0) state = SUM; break;
    case SUM: if (sum == b) frames++; state = WAIT; break;
    }
}

void main(void)
{
    static const unsigned char stream[] = {'x', 'S', 2, 10, 20, 32, 'S', 0, 0, 'S', 1, 5, 7, 'S', 3, 1, 1, 1, 6};
    static const unsigned char buttons[] = {0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0};
    unsigned char i;
    for (i = 0; i < sizeof stream; i++) {
        blink_task();
        button_task(buttons[i]);
        rx_task(stream[i]);
        if (i < sizeof trace)
            trace[i] = blinks << 5 | presses << 2 | frames;
    }
    FINISH();
}
//= blinks 04
//= presses 03
//= frames 03
//= trace 00 00 04 24 24 25 25 25 46 4a 4a 4a 4a 6a 6e 6e
