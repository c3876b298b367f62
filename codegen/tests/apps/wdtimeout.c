/* A software watchdog for a main loop of cooperative tasks: each task
   checks in by setting its bit, a tick routine clears the bits when all
   have checked in and otherwise counts down a timeout per missing task,
   logging which task starved first and how long the worst gap was. */
//chips 16F505 12F629 16F716 12F509
//check starved worst checks resets
unsigned char starved, worst, checks, resets;
static unsigned char alive;
static unsigned char gap[3];

static void check_in(unsigned char task)
{
    alive |= 1 << task;
    checks++;
}

static void tick(void)
{
    unsigned char t;
    if (alive == 7) {
        alive = 0;
        gap[0] = gap[1] = gap[2] = 0;
        return;
    }
    for (t = 0; t < 3; t++) {
        if (alive & 1 << t)
            continue;
        if (++gap[t] > worst)
            worst = gap[t];
        if (gap[t] == 5) {
            if (!starved)
                starved = t + 1;
            resets++;
            gap[t] = 0;
        }
    }
}

void main(void)
{
    unsigned char n;
    for (n = 0; n < 60; n++) {
        check_in(0);
        if (n % 3 == 0 || n > 40)
            check_in(1);
        if (n < 20 || (n & 7) == 0)
            check_in(2);
        tick();
    }
    FINISH();
}
//= starved 03
//= worst 05
//= checks 76
//= resets 04
