/* A PID controller in Q8.8 fixed point: gains as Q8.8 ints, products
   in longs shifted back (arithmetic shifts of negative values), an
   integral with anti-windup, a derivative on the measurement, and a
   plant with lag. */
//chips 16F877A 16F628A
//check trace final integ sat_count
#define Q 8
#define KP ((int)(1.50 * (1 << Q)))
#define KI ((int)(0.125 * (1 << Q)))
#define KD ((int)(0.75 * (1 << Q)))
#define OUT_MAX 1000
#define OUT_MIN (-1000)

typedef struct {
    long integ;
    int last_pv;
    int out;
} pid_t;

int trace[8];
int final;
long integ;
unsigned char sat_count;

static int pid_step(pid_t *p, int sp, int pv)
{
    int err = sp - pv;
    long acc;
    p->integ += (long)KI * err;
    if (p->integ > ((long)OUT_MAX << Q)) p->integ = (long)OUT_MAX << Q;
    if (p->integ < ((long)OUT_MIN << Q)) p->integ = (long)OUT_MIN << Q;
    acc = (long)KP * err + p->integ - (long)KD * (pv - p->last_pv);
    p->last_pv = pv;
    acc >>= Q;
    if (acc > OUT_MAX) { acc = OUT_MAX; sat_count++; }
    else if (acc < OUT_MIN) { acc = OUT_MIN; sat_count++; }
    p->out = (int)acc;
    return p->out;
}

void main(void)
{
    pid_t pid = {0, 0, 0};
    int pv = 0, sp = 400, u;
    unsigned char n;
    for (n = 0; n < 64; n++) {
        if (n == 32) sp = -250;
        u = pid_step(&pid, sp, pv);
        pv += (u - pv) / 8;
        if ((n & 7) == 7) trace[n >> 3] = pv;
    }
    final = pv;
    integ = pid.integ;
    FINISH();
}
//= trace 24 01 5e 01 73 01 7e 01 aa ff 52 ff 31 ff 20 ff
//= final 20 ff
//= integ 40 39 ff ff
//= sat_count 00
