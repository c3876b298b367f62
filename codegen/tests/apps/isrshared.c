/* A helper called both by main and by the Timer0 interrupt, as firmware
   shares a checksum step between the two: each side folds its own
   values while the other may break in. The interrupt stops its timer
   after ten ticks, so the results do not depend on timing; the host
   cannot run the interrupt, so the expected lines below were worked out
   apart (the interrupt folds t * 5 + 1 for t = 0..9, main i * 3 for
   i = 0..199). */
//chips 16F877A 16F628A
//check isr_sum main_sum ticks
//host none
volatile unsigned char isr_sum, ticks;
unsigned char main_sum;

static unsigned char fold(unsigned char acc, unsigned char v)
{
    return (unsigned char)(acc << 1 | acc >> 7) ^ v;
}

void interrupt on_timer(void)
{
    if (T0IF) {
        T0IF = 0;
        isr_sum = fold(isr_sum, ticks * 5 + 1);
        if (++ticks == 10)
            T0IE = 0;
    }
}

void main(void)
{
    unsigned char i;
    OPTION_REG = 0x01;       /* Timer0 on the instruction clock, prescaler 1:4 */
    TMR0 = 0;
    T0IE = 1;
    GIE = 1;
    for (i = 0; i < 200; i++)
        main_sum = fold(main_sum, i * 3);
    while (ticks < 10)
        continue;
    FINISH();
}
//= isr_sum 92
//= main_sum 84
//= ticks 0a
