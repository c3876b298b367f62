/* A cooperative scheduler: a table of task records holding a function
   pointer, a period and the tick it is next due, run from a tick loop;
   tasks change each other's periods, one suspends itself, and the run
   counts and a log of who ran when are kept. */
//chips 16F877A 16F628A
//check runs log nlog led blinks samples
struct task {
    void (*run)(void);
    unsigned int period;
    unsigned int due;
    unsigned char enabled;
};

static void blink(void);
static void sample(void);
static void report(void);
static void watchdog(void);

static struct task tasks[4] = {
    {blink, 5, 0, 1},
    {sample, 3, 1, 1},
    {report, 20, 10, 1},
    {watchdog, 7, 7, 1},
};
#define NTASKS (sizeof tasks / sizeof tasks[0])

static unsigned int now;
unsigned char runs[4];
unsigned char log[24];
unsigned char nlog;
unsigned char led;
unsigned char blinks;
unsigned int samples;

static void note(unsigned char who)
{
    if (nlog < sizeof log)
        log[nlog++] = (who << 6) | (now & 0x3F);
}

static void blink(void)
{
    led ^= 1;
    blinks++;
    note(0);
}

static void sample(void)
{
    static unsigned char n;
    samples += now * 3 + n++;
    if (n == 8)
        tasks[0].period = 2;   /* blink faster after eight samples */
}

static void report(void)
{
    note(2);
    if (samples > 500)
        tasks[1].enabled = 0;
}

static void watchdog(void)
{
    note(3);
    if (runs[3] == 3)
        tasks[3].enabled = 0;   /* suspends itself */
}

void main(void)
{
    unsigned char i;
    for (now = 0; now < 80; now++) {
        for (i = 0; i < NTASKS; i++) {
            struct task *t = &tasks[i];
            if (t->enabled && (int)(now - t->due) >= 0) {
                t->due += t->period;
                runs[i]++;
                t->run();
            }
        }
    }
    FINISH();
}
//= runs 21 11 04 03
//= log 00 05 c7 0a 8a ce 0f 14 d5 19 1b 1d 9e 1f 21 23 25 27 29 2b 2d 2f 31 b2
//= nlog 18
//= led 01
//= blinks 21
//= samples 83 05
