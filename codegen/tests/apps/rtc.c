/* A software real-time clock on the Timer1 interrupt: the timer reloaded
   in the interrupt, four ticks to a second, seconds carried into
   minutes, hours and days, and a volatile flag per second that main
   consumes while it polls. The clock starts at 23:59:50 and the
   interrupt turns itself off after 60 ticks (15 seconds), so the results
   do not depend on timing; the host cannot run the interrupt, so the
   expected lines below were worked out apart. */
//chips 16F877A 16F628A
//check hh mm ss days seen clock
//host none
#include <stdio.h>
volatile unsigned char hh = 23, mm = 59, ss = 50, days;
volatile unsigned char ticks;
volatile bit second_flag;
static unsigned char quarter;
unsigned char seen;
char clock[10];

void interrupt on_tick(void)
{
    if (TMR1IF) {
        TMR1IF = 0;
        TMR1H = 0xF0;
        if (++quarter == 4) {
            quarter = 0;
            second_flag = 1;
            if (++ss == 60) {
                ss = 0;
                if (++mm == 60) {
                    mm = 0;
                    if (++hh == 24) {
                        hh = 0;
                        days++;
                    }
                }
            }
        }
        if (++ticks == 60)
            TMR1IE = 0;
    }
}

void main(void)
{
    TMR1H = 0xF0;
    TMR1L = 0;
    T1CON = 0x01;            /* Timer1 on the instruction clock, prescaler 1:1 */
    TMR1IF = 0;
    TMR1IE = 1;
    PEIE = 1;
    GIE = 1;
    while (ticks < 60)
        if (second_flag) {
            second_flag = 0;
            seen++;
        }
    if (second_flag)
        seen++;
    sprintf(clock, "%02u:%02u:%02u", hh, mm, ss);
    FINISH();
}
//= hh 00
//= mm 00
//= ss 05
//= days 01
//= seen 0f
//= clock 30 30 3a 30 30 3a 30 35 00 00
