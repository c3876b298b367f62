/* Pointer arithmetic: int and long pointers walked both ways, pointer
   differences and comparisons, a pointer to a pointer, and pointers into
   constant tables passed to a helper. */
//chips 16F877A 16F628A
//check sum_fwd sum_back span maxv lsum swaps
int data[8] = {5, -3, 12, 7, -20, 44, 0, 9};
static const int ctab[6] = {100, 200, -300, 400, -500, 600};
long longs[3] = {70000L, -5L, 123456L};
int sum_fwd, sum_back, maxv;
unsigned char span, swaps;
long lsum;

static int total(const int *from, const int *to)
{
    int s = 0;
    while (from < to)
        s += *from++;
    return s;
}

static void swap_ptr(int **a, int **b)
{
    int *t = *a;
    *a = *b;
    *b = t;
    swaps++;
}

void main(void)
{
    int *p = data, *q = &data[7], *best = data;
    long *lp;
    sum_fwd = total(data, data + 8) + total(ctab + 1, ctab + 4);
    while (q >= data) {
        sum_back = sum_back * 2 + *q;
        if (*q > *best) best = q;
        q--;
    }
    maxv = *best;
    span = (unsigned char)(best - p);
    swap_ptr(&p, &best);
    *p += 1;
    maxv += *p + *best;
    for (lp = longs + 2; lp >= longs; lp--)
        lsum = lsum * 3 + *lp;
    FINISH();
}
//= sum_fwd 62 01
//= sum_back 27 09
//= span 05
//= maxv 5e 00
//= lsum a1 05 12 00
//= swaps 01
