/* Timer0 interrupts on small mid-range parts: the interrupt counts
   ticks, runs a 3-step task on each and calls a checksum helper that
   main calls too; main does its own work between ticks with its own
   calls of the helper, and every result follows from the tick count. */
//chips 12F629 12F683 16F630 16F684 16F84A 16F716 16F73 16F628A
//check ticks isr_acc main_acc phases
#ifndef HOST
#define T0_START() do { TMR0 = 0; T0IF = 0; T0IE = 1; GIE = 1; } while (0)
#else
unsigned char T0IF, T0IE, TMR0;
#define T0_START() (T0IE = 1)
#endif
#if defined(_12F629) || defined(_16F630) || defined(_16F628A)
#define PINS_DIGITAL() (CMCON = 7)
#elif defined(_12F683) || defined(_16F684)
#define PINS_DIGITAL() do { CMCON0 = 7; ANSEL = 0; } while (0)
#elif defined(_16F716) || defined(_16F73)
#define PINS_DIGITAL() (ADCON1 = 7)
#else
#define PINS_DIGITAL() do { } while (0)
#endif

volatile unsigned char ticks;
volatile unsigned int isr_acc;
unsigned int main_acc;
unsigned char phases[3];
static unsigned char phase;

static unsigned int fold(unsigned int acc, unsigned char v)
{
    acc = (acc << 1 | acc >> 15) ^ v;
    return acc + (v & 3);
}

void interrupt on_tick(void)
{
    if (T0IF) {
        T0IF = 0;
        phases[phase]++;
        if (++phase == 3)
            phase = 0;
        isr_acc = fold(isr_acc, ticks);
        if (++ticks == 12)
            T0IE = 0;
    }
}

void main(void)
{
    unsigned char seen = 0, now;
    PINS_DIGITAL();
    OPTION_REG = 0x81;          /* Timer0 on the instruction clock, 1:4 */
    T0_START();
    while (seen < 12) {
#ifdef HOST
        T0IF = 1;
        on_tick();
#endif
        now = ticks;
        if (now != seen) {
            main_acc = fold(main_acc, seen * 5);
            seen++;
        }
    }
    FINISH();
}
//= ticks 0c
//= isr_acc 6e 16
//= main_acc ba 2e
//= phases 04 04 04
