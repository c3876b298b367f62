/* Timer0 interrupts on a 12F675: the interrupt adds to a volatile sum
   through a scaling helper that main uses too (each side gets its own
   copy), counts ticks and stops its timer after the tenth; main waits
   for each tick, logs what it sees and does its own arithmetic between
   ticks. Every result is fixed by the tick count, not by timing; on
   the host the interrupt is called where the timer would raise it. */
//chips 12F675 16F877A 16F887 16F628A
//check seen isr_sum main_sum ticks
#ifdef _12F675
#define SETUP_PINS() do { CMCON = 7; ANSEL = 0; } while (0)
#else
#define SETUP_PINS() do { } while (0)
#endif
#ifndef HOST
#define T0_START() do { TMR0 = 0; T0IF = 0; T0IE = 1; GIE = 1; } while (0)
#else
unsigned char T0IF, T0IE, TMR0;
#define T0_START() (T0IE = 1)
#endif

volatile unsigned char ticks;
volatile unsigned int isr_sum;
unsigned char seen[10];
unsigned int main_sum;

static unsigned int scale(unsigned char v, unsigned char k)
{
    return (unsigned int)v * k + (v >> 1);
}

void interrupt on_tmr0(void)
{
    if (T0IE && T0IF) {
        T0IF = 0;
        isr_sum += scale(ticks, 7);
        if (++ticks == 10)
            T0IE = 0;
    }
}

void main(void)
{
    unsigned char last = 0, now;
    SETUP_PINS();
    OPTION_REG = 0x82;                  /* Timer0 on the instruction clock, 1:8 */
    T0_START();
    while (last < 10) {
#ifdef HOST
        T0IF = 1;
        on_tmr0();
#endif
        now = ticks;
        if (now == last)
            continue;
        seen[last] = now - last;        /* 1 unless a tick was missed */
        main_sum += scale(last, 3);
        last++;
    }
    FINISH();
}
//= seen 01 01 01 01 01 01 01 01 01 01
//= isr_sum 4f 01
//= main_sum 9b 00
//= ticks 0a
