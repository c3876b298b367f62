/* Callbacks registered by main and called from the interrupt through a
   table of function pointers, as a driver layer lets the application
   hook timer events: a handler per slot taking the tick count, slots
   changed while running, and main calling the same handlers directly.
   The external interrupt's flag is raised by software so that every
   interrupt comes where the program asks for it. */
//chips 16F877A 16F628A
//check acc hits order norder from_main
typedef void (*tick_fn)(unsigned char);
static tick_fn volatile slots[3];
volatile unsigned int acc;
volatile unsigned char hits[3];
unsigned char order[16];
volatile unsigned char norder;
unsigned int from_main;
static volatile unsigned char ticks;

static void note(unsigned char who)
{
    if (norder < sizeof order)
        order[norder++] = who;
}

static void on_fast(unsigned char t) { hits[0]++; acc += t; note(0x10 | (t & 15)); }
static void on_slow(unsigned char t) { hits[1]++; if (!(t & 3)) { acc += 100; note(0x20); } }
static void on_once(unsigned char t) { hits[2]++; acc += t * 3; note(0x30); slots[2] = 0; }

void interrupt timer_isr(void)
{
    if (INTE && INTF) {
        unsigned char i;
        INTF = 0;
        ticks++;
        for (i = 0; i < 3; i++)
            if (slots[i])
                slots[i](ticks);
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, timer_isr())
#else
#define RAISE() (INTF = 1)
#endif

void main(void)
{
    unsigned char n;
    TRISB = 0x01;
    slots[0] = on_fast;
    INTE = 1;
    GIE = 1;
    for (n = 0; n < 10; n++) {
        if (n == 3) slots[1] = on_slow;
        if (n == 5) slots[2] = on_once;
        if (n == 7) slots[0] = on_once;
        RAISE();
    }
    GIE = 0;
    on_fast(200);
    on_slow(8);
    from_main = acc;
    FINISH();
}
//= acc 73 02
//= hits 08 08 04
//= order 11 12 13 14 20 15 16 30 17 30 20 30 30 18 20 00
//= norder 0f
//= from_main 73 02
