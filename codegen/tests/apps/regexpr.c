/* Hardware registers read inside arithmetic as driver code does: Timer0
   clocked from an idle pin so it holds what was written, Timer1's two
   halves put together into a 16-bit count, PORTB's output latch read
   back, shifted and masked in expressions with locals, and a volatile
   register read twice in one expression (each read must happen). */
//chips 16F877A 16F628A
//check t16 mixes port_back twice sum
unsigned int t16[3];
unsigned char mixes[4];
unsigned char port_back[3];
unsigned char twice;
unsigned int sum;

static unsigned int timer1(void)
{
    unsigned char hi, lo;
    do {
        hi = TMR1H;
        lo = TMR1L;
    } while (hi != TMR1H);
    return (unsigned int)hi << 8 | lo;
}

void main(void)
{
    unsigned char i, k = 3;
    OPTION_REG = 0xA8;          /* Timer0 on the T0CKI pin, no prescaler */
    T1CON = 0;                  /* Timer1 stopped */
    TRISB = 0;
    PORTB = 0;
    for (i = 0; i < 3; i++) {
        TMR1H = 0x12 + i * 0x31;
        TMR1L = 0xF0 - i;
        t16[i] = timer1() + i;
    }
    TMR0 = 0x5C;
    mixes[0] = (TMR0 >> 2) + k * 7;
    mixes[1] = (unsigned char)(TMR0 * k) ^ 0x0F;
    mixes[2] = TMR0 & 0x0F ? TMR0 | 0x80 : 0;
    mixes[3] = (unsigned char)((TMR0 + 300u) / 3);
    for (i = 0; i < 3; i++) {
        PORTB = 0x81 << i | i;
        port_back[i] = (PORTB >> 1) + (PORTB & 3);
    }
    TMR0 = 40;
    twice = TMR0 + TMR0;
    for (i = 0; i < 8; i++) {
        PORTB = i * 33;
        sum += PORTB * (unsigned int)TMR0 + TMR1L;
    }
    FINISH();
}
//= t16 f0 12 f0 43 f0 74
//= mixes 2c 1b dc 82
//= port_back 41 04 05
//= twice 50
//= sum d0 97
