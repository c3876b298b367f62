/* A soft-start motor controller: a duty cycle ramped toward a target
   with a slew limit per tick in signed ints, a current limit that backs
   the duty off by a proportion, direction reversal only through zero,
   the 10-bit duty split into the CCP register's high byte and two low
   bits, and the stall detector's counter. */
//chips 16F877A 16F628A
//check regs nregs duty_end stalls reversals
unsigned char regs[16];
unsigned char nregs;
int duty_end;
unsigned char stalls, reversals;

static int duty;

static void write_pwm(int d)
{
    unsigned int mag = d < 0 ? -d : d;
    if (mag > 1023) mag = 1023;
    if (nregs < sizeof regs - 1) {
        regs[nregs++] = (unsigned char)(mag >> 2);
        regs[nregs++] = (unsigned char)(((mag & 3) << 4) | 0x0C | (d < 0 ? 0x80 : 0));
    }
}

static void tick(int target, unsigned int current)
{
    int step = target - duty;
    if (step > 40) step = 40;
    if (step < -40) step = -40;
    if ((duty > 0 && duty + step < 0) || (duty < 0 && duty + step > 0)) {
        step = -duty;           /* through zero first */
        reversals++;
    }
    duty += step;
    if (current > 800) {
        duty -= (int)((long)duty * (current - 800) / 1600);
        if (++stalls > 200) stalls = 200;
    }
}

void main(void)
{
    unsigned char t;
    for (t = 0; t < 40; t++) {
        int target = t < 20 ? 900 : -600;
        unsigned int current = t > 12 && t < 17 ? 1200 : 300;
        tick(target, current);
        if ((t & 7) == 7)
            write_pwm(duty);
    }
    duty_end = duty;
    FINISH();
}
//= regs 50 0c 48 1c 33 3c 14 8c 64 8c 00 00 00 00 00 00
//= nregs 0a
//= duty_end 70 fe
//= stalls 04
//= reversals 01
