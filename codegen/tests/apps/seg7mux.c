/* A four-digit seven-segment display multiplexed by the Timer0
   interrupt: main converts a count into segment patterns in a display
   buffer, the interrupt drives one digit per tick (segments on port B,
   the digit's common line on port A), with leading-zero blanking and a
   decimal point; each digit's drive is recorded for the check. The
   interrupt stops its timer after 24 ticks, so the results do not depend
   on timing; the host cannot run the interrupt, so the expected lines
   were worked out apart (digits of 0205 with the point on the second,
   the blanked first digit, six full scans). */
//chips 16F877A 16F628A
//check drive ticks scans segbuf
//host none
static const unsigned char seg[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
volatile unsigned char segbuf[4];
volatile unsigned char drive[8];
volatile unsigned char ticks, scans;
static unsigned char digit;

void interrupt isr(void)
{
    if (T0IE && T0IF) {
        T0IF = 0;
        PORTA = 0;                       /* all digits off while switching */
        PORTB = segbuf[digit];
        PORTA = 1 << digit;
        if (ticks < 8)
            drive[ticks] = PORTB ^ (digit << 7);
        if (++digit == 4) {
            digit = 0;
            scans++;
        }
        if (++ticks == 24)
            T0IE = 0;
    }
}

static void show(unsigned int v, unsigned char dp)
{
    unsigned char i, d[4];
    for (i = 4; i-- > 0;) {
        d[i] = v % 10;
        v /= 10;
    }
    for (i = 0; i < 4; i++) {
        unsigned char s = seg[d[i]];
        if (i < 3 && d[i] == 0 && (i == 0 || segbuf[i - 1] == 0))
            s = 0;
        if (i == dp)
            s |= 0x80;
        segbuf[i] = s;
    }
}

void main(void)
{
    TRISA = 0;
    TRISB = 0;
#ifdef _16F877A
    ADCON1 = 0x06;   /* port A digital */
#endif
#ifdef _16F628A
    CMCON = 0x07;
#endif
    show(205, 1);
    OPTION_REG = 0x01;
    TMR0 = 0;
    T0IF = 0;
    T0IE = 1;
    GIE = 1;
    while (T0IE)
        continue;
    FINISH();
}
//= drive 00 5b 3f ed 00 5b 3f ed
//= ticks 18
//= scans 06
//= segbuf 00 db 3f 6d
