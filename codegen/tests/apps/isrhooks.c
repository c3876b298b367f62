/* Timer0 interrupts dispatching through a table of hook function
   pointers that main's code calls too, a counter with a static local
   shared by the interrupt and main (one object for both), and a long
   accumulated by the hooks; main waits tick by tick, so every result is
   fixed by the count. On the host the interrupt is called in the loop. */
//chips 16F887 16F877A 16F628A
//check ticks acc hits calls
#ifdef HOST
unsigned char T0IF, T0IE, TMR0;
#define T0_START() (T0IE = 1)
#else
#define T0_START() do { TMR0 = 0; T0IF = 0; T0IE = 1; GIE = 1; } while (0)
#endif
volatile unsigned char ticks;
volatile unsigned long acc;
unsigned char hits[4];
unsigned char calls;
typedef void (*hook_t)(unsigned char);
static void h_even(unsigned char t) { acc += (unsigned long)t * 1000; hits[0]++; }
static void h_odd(unsigned char t) { acc -= t; hits[1]++; }
static void h_main(unsigned char t) { hits[2] += t; }
static volatile hook_t hooks[2] = {h_even, h_odd};
static unsigned char counter(void)
{
    static unsigned char n;
    return ++n;
}
void interrupt isr(void)
{
    if (T0IE && T0IF) {
        T0IF = 0;
        hooks[ticks & 1](ticks);
        counter();
        if (++ticks == 8)
            T0IE = 0;
    }
}
void main(void)
{
    unsigned char last = 0;
    OPTION_REG = 0x82;
    T0_START();
    while (last < 8) {
#ifdef HOST
        T0IF = 1;
        isr();
#endif
        if (ticks != last) {
            h_main(last);
            last++;
        }
    }
    calls = counter();
    hits[3] = last;
    FINISH();
}
//= ticks 08
//= acc d0 2e 00 00
//= hits 04 04 1c 08
//= calls 09
