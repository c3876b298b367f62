/* static locals: a call counter, a running average over a window kept
   between calls, a one-time initialisation flag, a pseudo-random source. */
//chips 16F877A 16F628A
//check calls inits averages rnd_last
unsigned char calls, inits;
int averages[5];
unsigned int rnd_last;

static unsigned char counter(void)
{
    static unsigned char n = 100;
    return n++;
}

static int average(int v)
{
    static int window[4];
    static unsigned char pos;
    static long total;
    total += v - window[pos];
    window[pos] = v;
    pos = (pos + 1) & 3;
    return (int)(total / 4);
}

static unsigned int rnd(void)
{
    static unsigned int seed = 0xACE1u;
    static bit ready;
    if (!ready) { ready = 1; inits++; }
    seed = (seed >> 1) ^ (-(seed & 1u) & 0xB400u);
    return seed;
}

void main(void)
{
    static const int in[10] = {400, 800, -200, 1000, 50, 50, 50, 50, -32000, 32000};
    unsigned char i;
    for (i = 0; i < 10; i++) {
        int a = average(in[i]);
        if (i >= 5) averages[i - 5] = a;
        calls = counter();
        rnd_last = rnd();
    }
    FINISH();
}
//= calls 6d
//= inits 01
//= averages e1 00 1f 01 32 00 e6 e0 19 00
//= rnd_last b1 30
