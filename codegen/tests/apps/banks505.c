/* A small controller's data spread over every bank of a 12-bit chip:
   three 12-byte sample windows that cannot share a bank, one routine
   given a pointer into any of them (the bank bits follow the pointer),
   a window copied to another through two pointers, and a running
   minimum, maximum and sum per window. */
//chips 16F505 16F877A 16F84
//check mins maxs sums copied
unsigned char win_a[12], win_b[12], win_c[12];
unsigned char mins[3], maxs[3];
unsigned int sums[3];
unsigned char copied;

static void fill(unsigned char *w, unsigned char seed)
{
    unsigned char i;
    for (i = 0; i < 12; i++) {
        seed = (unsigned char)(seed * 5 + 3);
        w[i] = seed;
    }
}

static void stats(const unsigned char *w, unsigned char k)
{
    unsigned char i, lo = 255, hi = 0;
    unsigned int s = 0;
    for (i = 0; i < 12; i++) {
        unsigned char v = *w++;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        s += v;
    }
    mins[k] = lo;
    maxs[k] = hi;
    sums[k] = s;
}

static void copy_rev(unsigned char *to, const unsigned char *from)
{
    unsigned char i;
    for (i = 0; i < 12; i++)
        to[11 - i] = from[i];
}

void main(void)
{
    unsigned char i;
    fill(win_a, 1);
    fill(win_b, 77);
    fill(win_c, 200);
    copy_rev(win_c, win_a);
    stats(win_a, 0);
    stats(win_b, 1);
    stats(win_c, 2);
    for (i = 0; i < 12; i++)
        copied += win_c[i] == win_a[11 - i];
    FINISH();
}
//= mins 02 15 02
//= maxs da f6 da
//= sums 86 03 36 05 86 03
//= copied 0c
