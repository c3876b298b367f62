/* CCP1 in PWM mode from the datasheet's formulas: PR2 and the Timer2
   prescaler chosen for a frequency at 20 MHz, the 10-bit duty for a
   percentage split into CCPR1L and CCP1CON's bits 5:4, the resolution
   in bits, and a soft ramp of duties written to the registers. */
//chips 16F877A 16F628A
//check pr2s pres duties res ramp regs
#define FOSC 20000000UL

static const unsigned long freqs[4] = {1220, 5000, 19531, 78125};
unsigned char pr2s[4], pres[4];
unsigned int duties[4];
unsigned char res[4];
unsigned char ramp[8];
unsigned char regs[4];

static unsigned char period(unsigned long f, unsigned char *prescale)
{
    static const unsigned char ps[3] = {1, 4, 16};
    unsigned char i;
    unsigned long p;
    for (i = 0; i < 3; i++) {
        p = FOSC / (4UL * ps[i] * f);
        if (p <= 256) {
            *prescale = i;
            return (unsigned char)(p - 1);
        }
    }
    *prescale = 2;
    return 255;
}

static unsigned int duty(unsigned char pr2, unsigned char percent)
{
    /* the duty register counts quarters of a Timer2 step */
    return (unsigned int)(((unsigned long)(pr2 + 1) * 4 * percent + 50) / 100);
}

static unsigned char bits_of(unsigned char pr2)
{
    unsigned int n = ((unsigned int)pr2 + 1) * 4;
    unsigned char b = 0;
    while (n > 1) {
        n >>= 1;
        b++;
    }
    return b;
}

static void set_duty(unsigned int d)
{
    CCPR1L = d >> 2;
    CCP1CON = (CCP1CON & 0xCF) | ((d & 3) << 4);
}

void main(void)
{
    unsigned char i;
    unsigned int d;
    static const unsigned char pcts[4] = {50, 25, 90, 7};
    for (i = 0; i < 4; i++) {
        pr2s[i] = period(freqs[i], &pres[i]);
        duties[i] = duty(pr2s[i], pcts[i]);
        res[i] = bits_of(pr2s[i]);
    }
    PR2 = pr2s[1];
    T2CON = 0x04 | pres[1];
    CCP1CON = 0x0C;
    for (i = 0, d = 0; i < 8; i++) {
        d += duties[1] / 4;
        if (d > 4 * (PR2 + 1))
            d = 4 * (PR2 + 1);
        set_duty(d);
        ramp[i] = CCPR1L ^ (CCP1CON & 0x30);
    }
    regs[0] = PR2;
    regs[1] = T2CON;
    regs[2] = CCPR1L;
    regs[3] = CCP1CON & 0x3F;
    FINISH();
}
//= pr2s ff f9 ff 3f
//= pres 02 01 00 00
//= duties 00 02 fa 00 9a 03 12 00
//= res 0a 09 0a 08
//= ramp 2f 1f 0e 3e 6d 5d 4c 7c
//= regs f9 05 7c 0c
