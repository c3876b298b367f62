/* Timer0 interrupts counting ticks and filling a ring buffer that main
   drains: volatile counters, the interrupt's own locals and arithmetic
   (a long product, a division) while main works with the same run-time
   helpers. The interrupt stops its timer after the twelfth tick, so the
   results do not depend on timing; the host cannot run the interrupt, so
   the expected lines below were worked out apart (t = 0..11: sum of
   t * 7 / 3, isr_long = isr_long * 3 + t, main_long as the loop computes). */
//chips 16F877A 16F628A
//check ticks drained sum isr_long main_long
//host none
volatile unsigned char ticks;
volatile unsigned char ring[8];
volatile unsigned char ring_head;
unsigned char ring_tail, drained;
unsigned int sum;
volatile unsigned long isr_long;
unsigned long main_long;

void interrupt on_timer(void)
{
    if (T0IF) {
        unsigned char t = ticks;
        T0IF = 0;
        ring[ring_head] = t * 7 / 3;
        ring_head = (ring_head + 1) & 7;
        isr_long = isr_long * 3 + t;
        ticks = t + 1;
        if (ticks == 12)
            T0IE = 0;
    }
}

static void drain(void)
{
    while (ring_tail != ring_head) {
        sum += ring[ring_tail];
        ring_tail = (ring_tail + 1) & 7;
        drained++;
    }
}

void main(void)
{
    unsigned long acc = 1;
    unsigned int n;
    OPTION_REG = 0x03;       /* Timer0 on the instruction clock, prescaler 1:16 */
    TMR0 = 0;
    T0IE = 1;
    GIE = 1;
    for (n = 0; n < 300; n++) {
        acc = acc * 5 % 1000003UL + n / 7;
        drain();
    }
    while (ticks < 12)
        drain();
    drain();
    main_long = acc;
    FINISH();
}
//= ticks 0c
//= drained 0c
//= sum 96 00
//= isr_long f6 06 02 00
//= main_long 74 ed 0a 00
