/* A cascade of two biquad sections in Q14 (direct form I), as an audio
   or sensor filter note lays it out: coefficient structs in a const
   table, the state in RAM structs, products summed in a long with
   rounding and saturation to int; a step and an impulse through it. */
//chips 16F877A 16F887
//check step_out imp_out peak clips
typedef struct { int b0, b1, b2, a1, a2; } coefs_t;
typedef struct { int x1, x2, y1, y2; } state_t;

static const coefs_t sections[2] = {
    { 1561, 3122, 1561, -18000, 7860 },
    { 4096, 8192, 4096, -16000, 6000 },
};
static state_t st[2];
int step_out[12];
int imp_out[12];
int peak;
unsigned char clips;

static int sat16(long v)
{
    if (v > 32767) { clips++; return 32767; }
    if (v < -32768) { clips++; return -32768; }
    return (int)v;
}

static int biquad(const coefs_t *c, state_t *s, int x)
{
    long acc = (long)c->b0 * x + (long)c->b1 * s->x1 + (long)c->b2 * s->x2
             - (long)c->a1 * s->y1 - (long)c->a2 * s->y2;
    int y = sat16((acc + 8192) >> 14);
    s->x2 = s->x1;
    s->x1 = x;
    s->y2 = s->y1;
    s->y1 = y;
    return y;
}

static int filter(int x)
{
    unsigned char k;
    for (k = 0; k < 2; k++)
        x = biquad(&sections[k], &st[k], x);
    return x;
}

static void reset(void)
{
    unsigned char k;
    for (k = 0; k < 2; k++)
        st[k].x1 = st[k].x2 = st[k].y1 = st[k].y2 = 0;
}

void main(void)
{
    unsigned char n;
    for (n = 0; n < 12; n++) {
        step_out[n] = filter(4000);
        if (step_out[n] > peak) peak = step_out[n];
    }
    reset();
    for (n = 0; n < 12; n++)
        imp_out[n] = filter(n == 0 ? -20000 : 0);
    FINISH();
}
//= step_out 5f 00 a2 02 d8 08 35 13 13 1f d2 28 36 2e 36 2f 58 2d 88 2a 34 28 f7 26
//= imp_out 24 fe b2 f4 f1 e0 2d cc ac c4 43 cf 07 e5 fc fa 54 09 0e 0e a3 0b 2f 06
//= peak 36 2f
//= clips 00
