/* Sorting arrays of ints: bubble sort with an early exit, insertion
   sort of signed values, the library's qsort with a comparator on a
   struct array, and bsearch on the result. */
//chips 16F877A 16F887
//check bub ins recs hits swaps
#include <stdlib.h>
typedef struct { int key; unsigned char tag; } rec_t;
int bub[10];
int ins[10];
rec_t recs[6];
signed char hits[4];
unsigned char swaps;

static void bubble(int *a, unsigned char n)
{
    unsigned char i, done;
    int t;
    do {
        done = 1;
        for (i = 1; i < n; i++)
            if (a[i - 1] > a[i]) {
                t = a[i - 1];
                a[i - 1] = a[i];
                a[i] = t;
                done = 0;
                swaps++;
            }
        n--;
    } while (!done);
}

static void insertion(int a[], unsigned char n)
{
    unsigned char i, j;
    for (i = 1; i < n; i++) {
        int v = a[i];
        for (j = i; j > 0 && a[j - 1] > v; j--)
            a[j] = a[j - 1];
        a[j] = v;
    }
}

static int by_key(const void *a, const void *b)
{
    const rec_t *x = a, *y = b;
    return x->key < y->key ? -1 : x->key > y->key;
}

static int cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}

void main(void)
{
    static const int data[10] = {312, -5, 7000, 0, -32768, 32767, 12, 12, -1, 99};
    static const int keys[4] = {12, -32768, 5, 32767};
    unsigned char i;
    for (i = 0; i < 10; i++)
        bub[i] = ins[9 - i] = data[i];
    bubble(bub, 10);
    insertion(ins, 10);
    for (i = 0; i < 6; i++) {
        recs[i].key = data[i * 3 % 10] ^ 0x0F0F;
        recs[i].tag = 'a' + i;
    }
    qsort(recs, 6, sizeof recs[0], by_key);
    for (i = 0; i < 4; i++) {
        int *p = bsearch(&keys[i], bub, 10, sizeof(int), cmp_int);
        hits[i] = p ? (signed char)(p - bub) : -1;
    }
    FINISH();
}
//= bub 00 80 fb ff ff ff 00 00 0c 00 0c 00 63 00 38 01 58 1b ff 7f
//= ins 00 80 fb ff ff ff 00 00 0c 00 0c 00 63 00 38 01 58 1b ff 7f
//= recs 37 0e 61 03 0f 63 0f 0f 62 6c 0f 64 57 14 65 f0 70 66
//= hits 05 00 ff 09
//= swaps 16
