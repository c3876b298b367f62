/* A timer interrupt that keeps a tick and marks tasks due, each task a
   structure with a period, a countdown and a function pointer in RAM
   (the interrupt calls none of them); main runs the due ones, a task
   changes another's period, and a task's static locals keep its state.
   The interrupt is raised by software, one tick at a time. */
//chips 16F877A 16F628A
//check ticks runs outputs log nlog
typedef struct {
    unsigned char period, count;
    void (*fn)(void);
    unsigned char due;
} task_t;

static void blink(void);
static void sample(void);
static void report(void);
static task_t tasks[3] = {
    {3, 3, blink, 0},
    {5, 5, sample, 0},
    {8, 8, report, 0},
};

volatile unsigned int ticks;
unsigned char runs[3];
unsigned int outputs[3];
unsigned char log[16];
unsigned char nlog;

static void note(unsigned char v)
{
    if (nlog < sizeof log)
        log[nlog++] = v;
}

static void blink(void)
{
    static unsigned char phase;
    phase ^= 1;
    outputs[0] = outputs[0] << 1 | phase;
    note(0x10 | phase);
}

static void sample(void)
{
    static unsigned int acc = 100;
    acc = acc * 3 / 2 - 7;
    outputs[1] = acc;
    if (acc > 400)
        tasks[0].period = 2;   /* blink faster */
    note(0x20 | (acc & 15));
}

static void report(void)
{
    outputs[2] += (unsigned int)runs[0] * 10 + runs[1];
    note(0x30 | runs[2]);
}

void interrupt on_tick(void)
{
    if (INTF) {
        unsigned char k;
        INTF = 0;
        ticks++;
        for (k = 0; k < 3; k++)
            if (--tasks[k].count == 0) {
                tasks[k].count = tasks[k].period;
                tasks[k].due = 1;
            }
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, on_tick())
#else
#define RAISE() do { INTF = 1; while (INTF) continue; } while (0)
#endif

void main(void)
{
    unsigned char t, k;
    INTF = 0;
    INTE = 1;
    GIE = 1;
    for (t = 0; t < 30; t++) {
        RAISE();
        for (k = 0; k < 3; k++)
            if (tasks[k].due) {
                tasks[k].due = 0;
                runs[k]++;
                tasks[k].fn();
            }
    }
    GIE = 0;
    FINISH();
}
//= ticks 1e 00
//= runs 0b 06 03
//= outputs 55 05 db 03 9e 00
//= log 11 2f 10 31 11 2f 10 11 2f 32 10 2f 11 10 33 11
//= nlog 10
