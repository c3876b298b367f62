/* A battery monitor on a part with an ADC: the converter is set up
   through the header's register names (right-justified, one channel),
   one conversion is started and waited for, and the monitor's logic
   runs on a recorded list of readings: millivolts from counts with the
   divider's ratio, a low-battery alarm with hysteresis and a charge
   percentage from a table. */
//chips 12F675 12F683 16F676 16F684
//check mv alarm_log percent converted
#ifdef HOST
unsigned char ADRESH, ADRESL, GO_DONE;
#endif
unsigned int mv[6];
unsigned char alarm_log, percent[6], converted;

static const unsigned int readings[6] = {860, 820, 760, 700, 745, 790};
static const unsigned int cell[5] = {3300, 3500, 3700, 3900, 4100};

static unsigned char charge(unsigned int v)
{
    unsigned char k;
    if (v <= cell[0])
        return 0;
    for (k = 1; k < 5; k++)
        if (v < cell[k])
            return (k - 1) * 25 + (unsigned char)((v - cell[k - 1]) / 8);
    return 100;
}

void main(void)
{
    unsigned char k, low = 0;
#if defined(_12F675)
    CMCON = 7;
    ANSEL = 0x11;               /* AN0, Fosc/8 */
    ADCON0 = 0x81;              /* right-justified, AN0, on */
#elif defined(_16F676)
    CMCON = 7;
    ANSEL = 0x01;
    ADCON1 = 0x10;
    ADCON0 = 0x81;
#elif defined(_12F683)
    CMCON0 = 7;
    ANSEL = 0x11;
    ADCON0 = 0x81;
#elif !defined(HOST)
    CMCON0 = 7;                 /* 16F684 */
    ANSEL = 0x01;
    ADCON1 = 0x10;              /* Fosc/8 */
    ADCON0 = 0x81;
#endif
#if defined(_12F675) || defined(_12F683)
    TRISIO = 0x01;
#elif !defined(HOST)
    TRISA = 0x01;
#endif
#ifndef HOST
    GO_DONE = 1;
    while (GO_DONE)
        continue;
#endif
    converted = (ADRESH & 0xFC) == 0;   /* a 10-bit result, right-justified */
    for (k = 0; k < 6; k++) {
        /* 5 V reference, 1:1 divider on a 4.2 V cell: mv = count * 5000 / 1023 */
        mv[k] = (unsigned int)((unsigned long)readings[k] * 5000 / 1023);
        if (!low && mv[k] < 3500)
            low = 1;
        else if (low && mv[k] > 3700)
            low = 0;
        alarm_log = alarm_log << 1 | low;
        percent[k] = charge(mv[k]);
    }
    FINISH();
}
//= mv 6b 10 a7 0f 82 0e 5d 0d 39 0e 15 0f
//= alarm_log 06
//= percent 64 58 33 0f 2a 46
//= converted 01
