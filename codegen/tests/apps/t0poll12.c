/* Timer0 polled on a 12-bit part, which has no interrupts: the prescaler
   set through OPTION, a wait for a number of timer wraps detected by the
   count going down, a timeout loop that gives up, and a check that the
   timer only moves forward between wraps. The results count events,
   not cycles, so they hold whatever the timing. */
//chips 16F505 12F509 10F200 12F510
//check wraps ordered timeouts moved
//host none
unsigned char wraps, ordered, timeouts, moved;

static unsigned char wait_wraps(unsigned char n, unsigned char limit)
{
    unsigned char last = TMR0, now, got = 0;
    while (got < n) {
        now = TMR0;
        if (now < last)
            got++;
        else if (now != last)
            moved |= 1;
        last = now;
        if (--limit == 0)
            return 0;
    }
    return got;
}

void main(void)
{
    OPTION_REG = 0xC0;          /* Timer0 on the instruction clock, 1:2 */
    TMR0 = 0;
    wraps = wait_wraps(3, 255);
    ordered = wraps == 3;
    OPTION_REG = 0xC7;          /* 1:256: a wrap takes 65536 cycles */
    TMR0 = 0;
    if (wait_wraps(1, 20) == 0)
        timeouts++;
    FINISH();
}
//= wraps 03
//= ordered 01
//= timeouts 01
//= moved 01
