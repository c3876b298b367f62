/* Functions that keep their own state in static locals, as tasks of a
   cooperative loop do: a counter that wraps at a limit, a Fibonacci
   generator, a debouncer that reports an edge once, and a blinker whose
   state machine lives entirely inside the function; each is called in
   turn from the main loop. */
//chips 12F509 16F505 16F877A 16F84
//check wraps fibs edges blinks
unsigned char wraps, fibs[6], edges, blinks;

static unsigned char counter(void)
{
    static unsigned char n;
    if (++n == 7) {
        n = 0;
        return 1;
    }
    return 0;
}

static unsigned char fib_next(void)
{
    static unsigned char a = 0, b = 1;
    unsigned char t = a;
    a = b;
    b = t + b;
    return t;
}

static unsigned char debounce(unsigned char raw)
{
    static unsigned char hist = 0, state = 0;
    hist = hist << 1 | raw;
    if ((hist & 0x0F) == 0x0F && !state) {
        state = 1;
        return 1;
    }
    if ((hist & 0x0F) == 0)
        state = 0;
    return 0;
}

static void blinker(void)
{
    static enum { OFF, ON, PAUSE } st = PAUSE;
    static unsigned char t = 3;
    if (t) {
        t--;
        return;
    }
    switch (st) {
    case OFF: st = ON; t = 1; blinks++; break;
    case ON: st = OFF; t = 2; break;
    default: st = OFF; break;
    }
}

void main(void)
{
    static const unsigned char input[5] = {0x0F, 0xF0, 0xAA, 0xFF, 0x3C};
    unsigned char i;
    for (i = 0; i < 40; i++) {
        wraps += counter();
        if (i < 6)
            fibs[i] = fib_next();
        edges += debounce((input[i >> 3] >> (i & 7)) & 1);
        blinker();
    }
    FINISH();
}
//= wraps 05
//= fibs 00 01 01 02 03 05
//= edges 02
//= blinks 08
