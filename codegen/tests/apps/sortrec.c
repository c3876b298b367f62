/* Sorting as firmware does it: an insertion sort of structures by a key
   (stable for equal keys), a bubble sort of signed ints with an early
   exit, and a selection sort through a comparison function pointer. */
//chips 16F877A 16F628A
//check ids keys ints longs passes
struct rec {
    unsigned char id;
    int key;
};
struct rec recs[7] = {{1, 40}, {2, -3}, {3, 40}, {4, 7}, {5, -300}, {6, 7}, {7, 0}};
int ints[9] = {5, -1, 32767, -32768, 0, 12, 12, -5, 100};
long longs[5] = {100000L, -1L, 70000L, -100000L, 0L};
unsigned char passes;
unsigned char ids[7];
int keys[7];

static void sort_recs(struct rec *a, unsigned char n)
{
    unsigned char i, j;
    for (i = 1; i < n; i++) {
        struct rec t = a[i];
        j = i;
        while (j > 0 && a[j - 1].key > t.key) {
            a[j] = a[j - 1];
            j--;
        }
        a[j] = t;
    }
}

static void bubble(int *a, unsigned char n)
{
    unsigned char i, swapped;
    do {
        swapped = 0;
        passes++;
        for (i = 0; i + 1 < n; i++)
            if (a[i] > a[i + 1]) {
                int t = a[i];
                a[i] = a[i + 1];
                a[i + 1] = t;
                swapped = 1;
            }
        n--;
    } while (swapped);
}

static signed char descending(long x, long y)
{
    return x < y ? 1 : x > y ? -1 : 0;
}

static void select_sort(long *a, unsigned char n, signed char (*cmp)(long, long))
{
    unsigned char i, j, m;
    for (i = 0; i < n; i++) {
        m = i;
        for (j = i + 1; j < n; j++)
            if (cmp(a[j], a[m]) < 0)
                m = j;
        if (m != i) {
            long t = a[i];
            a[i] = a[m];
            a[m] = t;
        }
    }
}

void main(void)
{
    unsigned char i;
    sort_recs(recs, 7);
    for (i = 0; i < 7; i++) {
        ids[i] = recs[i].id;
        keys[i] = recs[i].key;
    }
    bubble(ints, 9);
    select_sort(longs, 5, descending);
    FINISH();
}
//= ids 05 02 07 04 06 01 03
//= keys d4 fe fd ff 00 00 07 00 07 00 28 00 28 00
//= ints 00 80 fb ff ff ff 00 00 05 00 0c 00 0c 00 64 00 ff 7f
//= longs a0 86 01 00 70 11 01 00 00 00 00 00 ff ff ff ff 60 79 fe ff
//= passes 07
