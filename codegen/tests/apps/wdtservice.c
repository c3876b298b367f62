/* A watchdog service pattern: the reset cause read from STATUS's
   time-out and power-down bits at start, the prescaler given to the
   watchdog through OPTION_REG, and the watchdog cleared by in-line
   assembly from a work loop that checks each task checked in. */
//chips 16F877A 16F628A
//check cause kicks missed option
unsigned char cause;
unsigned char kicks, missed;
unsigned char option;
static unsigned char alive;
#define TASK_A 0x01
#define TASK_B 0x02
#define ALL_TASKS (TASK_A | TASK_B)
#define KICK() asm("clrwdt")

static void task_a(unsigned char n) { if (n % 3 != 2) alive |= TASK_A; }
static void task_b(unsigned char n) { (void)n; alive |= TASK_B; }

void main(void)
{
    unsigned char n;
    cause = (unsigned char)(NOT_TO << 1 | NOT_PD);
    option = 0xC8 | 0x07;   /* prescaler to the watchdog, 1:128 */
    OPTION_REG = option;
    KICK();
    for (n = 0; n < 12; n++) {
        task_a(n);
        task_b(n);
        if ((alive & ALL_TASKS) == ALL_TASKS) {
            KICK();
            kicks++;
            alive = 0;
        } else
            missed++;
    }
    cause |= (unsigned char)(NOT_TO << 3 | NOT_PD << 2);
    FINISH();
}
//= cause 0f
//= kicks 08
//= missed 04
//= option cf
