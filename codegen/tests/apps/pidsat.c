/* A speed loop closed around a simulated motor: a PID controller in Q8.8
   fixed point with the output clamped to the PWM range, integration held
   while the output is saturated (anti-windup) and the derivative taken on
   the measurement so that a set-point step gives no kick. The plant is a
   first-order lag; the trace of speeds is kept with the saturated steps. */
//chips 16F877A 16F628A 16F887
//check trace saturated integ settle
#define Q8(x) ((int)((x) * 256))
#define PWM_MAX 255
#define PWM_MIN (-255)

typedef struct {
    int kp, ki, kd;         /* gains, Q8.8 */
    long integ;             /* sum of errors */
    int last_meas;
    unsigned char clamped;  /* set while the output sits at a limit */
} pid_ctl;

int trace[10];
unsigned char saturated;
long integ;
unsigned char settle;

static void pid_init(pid_ctl *c, int kp, int ki, int kd)
{
    c->kp = kp;
    c->ki = ki;
    c->kd = kd;
    c->integ = 0;
    c->last_meas = 0;
    c->clamped = 0;
}

static int pid_update(pid_ctl *c, int sp, int meas)
{
    int err = sp - meas;
    long out;

    if (!c->clamped)
        c->integ += err;
    out = (long)c->kp * err;
    out += (long)c->ki * c->integ;
    out -= (long)c->kd * (meas - c->last_meas);
    c->last_meas = meas;
    out /= 256;                         /* back from Q8.8, towards zero */
    c->clamped = 1;
    if (out > PWM_MAX)
        return PWM_MAX;
    if (out < PWM_MIN)
        return PWM_MIN;
    c->clamped = 0;
    return (int)out;
}

/* speed follows the drive with a lag of about eight steps */
static int plant(int speed, int drive)
{
    return speed + (drive * 4 - speed) / 8;
}

void main(void)
{
    pid_ctl pid;
    int speed = 0, sp = 600, drive;
    unsigned char step;

    pid_init(&pid, Q8(1.5), Q8(0.125), Q8(0.5));
    for (step = 0; step < 60; step++) {
        if (step == 35)
            sp = -200;                  /* reverse */
        drive = pid_update(&pid, sp, speed);
        if (drive == PWM_MAX || drive == PWM_MIN)
            saturated++;
        speed = plant(speed, drive);
        if (step % 6 == 5)
            trace[step / 6] = speed;
        if (!settle && step > 3 && speed > sp - 20 && speed < sp + 20)
            settle = step;
    }
    integ = pid.integ;
    FINISH();
}
//= trace 12 02 3e 02 48 02 4d 02 51 02 8a 01 6f ff 54 ff 49 ff 43 ff
//= saturated 09
//= integ f9 fe ff ff
//= settle 0f
