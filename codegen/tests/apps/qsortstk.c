/* Quicksort without recursion: the partition bounds kept on an explicit
   stack array (the larger side pushed, the smaller sorted first, so the
   stack stays small), Lomuto partitioning around the middle element,
   insertion sort for short runs; a check of order and of the sum. */
//chips 16F877A 16F628A
//check data sorted_ok max_depth sum_before sum_after
#define N 40
int data[N];
unsigned char sorted_ok, max_depth;
long sum_before, sum_after;

static void swap(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

static void insertion(int *a, signed char lo, signed char hi)
{
    signed char i, j;
    for (i = lo + 1; i <= hi; i++) {
        int v = a[i];
        for (j = i - 1; j >= lo && a[j] > v; j--)
            a[j + 1] = a[j];
        a[j + 1] = v;
    }
}

static void quicksort(int *a, signed char n)
{
    signed char stack[16];
    unsigned char sp = 0;
    signed char lo = 0, hi = n - 1;
    for (;;) {
        while (hi - lo > 4) {
            signed char mid = lo + (hi - lo) / 2, i, store;
            int pivot;
            swap(&a[mid], &a[hi]);
            pivot = a[hi];
            store = lo;
            for (i = lo; i < hi; i++)
                if (a[i] < pivot)
                    swap(&a[i], &a[store++]);
            swap(&a[store], &a[hi]);
            if (store - lo < hi - store) {
                stack[sp++] = store + 1;
                stack[sp++] = hi;
                hi = store - 1;
            } else {
                stack[sp++] = lo;
                stack[sp++] = store - 1;
                lo = store + 1;
            }
            if (sp / 2 > max_depth)
                max_depth = sp / 2;
        }
        insertion(a, lo, hi);
        if (!sp)
            break;
        hi = stack[--sp];
        lo = stack[--sp];
    }
}

void main(void)
{
    unsigned int seed = 12345;
    unsigned char i;
    for (i = 0; i < N; i++) {
        seed = seed * 25173u + 13849u;
        data[i] = (int)(seed >> 3) - 4000;
        if (i % 7 == 3)
            data[i] = data[i - 1];      /* some equal keys */
        sum_before += data[i];
    }
    quicksort(data, N);
    sorted_ok = 1;
    for (i = 0; i < N; i++) {
        sum_after += data[i];
        if (i && data[i - 1] > data[i])
            sorted_ok = 0;
    }
    FINISH();
}
//= data 8e f0 18 f1 18 f1 c0 f1 e6 f1 c2 f5 55 f6 10 f7 10 f7 2b f7 73 f8 b7 fa b7 fa bd fa 84 fc 9c fc a8 fd b3 fe ac ff ac ff dd ff 82 00 2e 02 b7 02 92 03 d6 03 94 04 5c 05 91 05 c5 05 c5 05 db 05 a0 08 43 09 81 09 6f 0c a6 0c 39 0e 4e 0e 4e 0e
//= sorted_ok 01
//= max_depth 02
//= sum_before 17 f2 ff ff
//= sum_after 17 f2 ff ff
