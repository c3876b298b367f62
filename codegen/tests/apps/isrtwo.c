/* Two interrupt sources served by one interrupt function as a metering
   board does: Timer0 counting a 32-bit tick total and Timer1 (a
   peripheral interrupt) taking samples into a ring, a table lookup and
   a long shift in the interrupt while main works with longs too; main
   waits on volatile counters and reads the 32-bit total with interrupts
   off. Each timer stops itself after a fixed count, so the results do
   not depend on timing; the host cannot run the interrupt, so the
   expected lines were worked out apart (t0 = 0..15: total += 1000 + t0,
   mask = mask << 1 | (t0 & 1); t1 = 0..7: ring[t1] = sq[t1] + t1).
   The simulator raises no Timer1 flag on the 16F887: that chip is left
   out. */
//chips 16F877A 16F628A
//check total mask ring t0 t1 main_acc
//host none
static const unsigned char sq[8] = { 0, 1, 4, 9, 16, 25, 36, 49 };

volatile unsigned long total;
volatile unsigned long mask;
volatile unsigned char ring[8];
volatile unsigned char t0, t1;
unsigned long main_acc;

void interrupt meter_isr(void)
{
    if (T0IE && T0IF) {
        T0IF = 0;
        total += 1000 + t0;
        mask = mask << 1 | (t0 & 1);
        if (++t0 == 16)
            T0IE = 0;
    }
    if (TMR1IE && TMR1IF) {
        TMR1IF = 0;
        TMR1H = 0xF8;
        ring[t1 & 7] = sq[t1 & 7] + t1;
        if (++t1 == 8)
            TMR1IE = 0;
    }
}

void main(void)
{
    unsigned long snap;
    unsigned int i;
    OPTION_REG = 0x02;          /* Timer0 on the instruction clock, 1:8 */
    TMR0 = 0;
    T1CON = 0x01;               /* Timer1 on, 1:1 */
    TMR1H = 0xF0;
    TMR1L = 0;
    TMR1IE = 1;
    PEIE = 1;
    T0IE = 1;
    GIE = 1;
    for (i = 0; i < 500; i++)
        main_acc = (main_acc << 3) ^ (main_acc >> 5) ^ i;
    while (t0 < 16 || t1 < 8)
        continue;
    GIE = 0;
    snap = total;
    GIE = 1;
    main_acc += snap;
    FINISH();
}
//= total f8 3e 00 00
//= mask 55 55 00 00
//= ring 00 02 06 0c 14 1e 2a 38
//= t0 10
//= t1 08
//= main_acc 76 69 cf 30
