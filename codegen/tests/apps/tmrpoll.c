/* Delays and timeouts by polling timer flags as the datasheet examples
   do: Timer2 with PR2 as a period register and TMR2IF polled in a wait
   loop, Timer1 as a 16-bit counter read high-low-high to avoid a torn
   read, and a timeout loop that gives up after a count; the checked
   values count events, not cycles, so they do not depend on timing. */
//chips 16F877A 16F628A 16F887
//check periods ordered timeouts t1_moved
//host none
unsigned char periods, ordered, timeouts;
unsigned char t1_moved;

static unsigned int read_tmr1(void)
{
    unsigned char hi, lo;
    do {
        hi = TMR1H;
        lo = TMR1L;
    } while (hi != TMR1H);
    return (unsigned int)hi << 8 | lo;
}

static unsigned char wait_flag(unsigned int limit)
{
    while (!TMR2IF)
        if (!--limit)
            return 0;
    TMR2IF = 0;
    return 1;
}

void main(void)
{
    unsigned char i;
    unsigned int a, b;
    PR2 = 99;
    T2CON = 0x04;                 /* Timer2 on, prescaler 1:1 */
    TMR2IF = 0;
    for (i = 0; i < 10; i++)
        if (wait_flag(1000))
            periods++;
    T2CON = 0;                    /* stopped: the flag never comes */
    TMR2IF = 0;
    if (!wait_flag(50))
        timeouts++;
    T1CON = 0x01;
    a = read_tmr1();
    for (i = 0; i < 20; i++) {
        b = read_tmr1();
        if (b > a || (a > 0xFF00 && b < 0x0100))
            ordered++;
        a = b;
    }
    T1CON = 0;
    a = read_tmr1();
    b = read_tmr1();
    if (a == b)
        t1_moved = 0;
    else
        t1_moved = 1;
    FINISH();
}
//= periods 0a
//= ordered 14
//= timeouts 01
//= t1_moved 00
