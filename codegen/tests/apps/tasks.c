/* A round-robin scheduler: an array of task functions without
   arguments, each returning how long it wants to sleep. */
//chips 16F877A 16F628A 16F84 16F505
//check runs log total
typedef unsigned char (*task_fn)(void);
unsigned char runs[3];
unsigned char log[12];
unsigned int total;
static unsigned char sleep_left[3];

static unsigned char task_a(void) { runs[0]++; total += 3; return 2; }
static unsigned char task_b(void) { runs[1]++; total <<= 1; return runs[1] & 1 ? 0 : 4; }
static unsigned char task_c(void) { runs[2]++; total ^= 0x55; return 1; }
static task_fn const tasks[3] = {task_a, task_b, task_c};

void main(void)
{
    unsigned char tick, i, n = 0;
    for (tick = 0; tick < 20; tick++)
        for (i = 0; i < 3; i++) {
            if (sleep_left[i]) { sleep_left[i]--; continue; }
            sleep_left[i] = tasks[i]();
            if (n < sizeof log) log[n++] = i * 16 + tick;
        }
    FINISH();
}
//= runs 07 08 0a
//= log 00 10 20 11 22 03 24 06 16 26 17 28
//= total 62 26
