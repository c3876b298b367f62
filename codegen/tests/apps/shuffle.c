/* A playlist shuffled with rand (Fisher-Yates, srand from a seed), then
   checked as a permutation through a bitmap of the tracks seen, and
   sorted back with qsort: whatever numbers rand gives, the checks and
   the sorted list come out the same. A dice roll histogram's total and
   range are checked the same way. */
//chips 16F877A 16F628A
//check sorted perm_ok rolls_total rolls_in_range
#include <stdlib.h>

#define N 20
unsigned char list[N];
unsigned char sorted[N];
unsigned char perm_ok;
unsigned int rolls_total;
unsigned char rolls_in_range;

static int by_value(const void *a, const void *b)
{
    return *(const unsigned char *)a - *(const unsigned char *)b;
}

void main(void)
{
    unsigned char i, seen[(N + 7) / 8] = {0}, hist[6] = {0};
    srand(0x1234);
    for (i = 0; i < N; i++)
        list[i] = (unsigned char)(i * 7 + 3);
    for (i = N - 1; i > 0; i--) {
        unsigned char j = (unsigned char)(rand() % (i + 1));
        unsigned char t = list[i];
        list[i] = list[j];
        list[j] = t;
    }
    perm_ok = 1;
    for (i = 0; i < N; i++) {
        unsigned char k = (unsigned char)((list[i] - 3) / 7);
        if ((list[i] - 3) % 7 || k >= N || (seen[k >> 3] & (1 << (k & 7))))
            perm_ok = 0;
        else
            seen[k >> 3] |= 1 << (k & 7);
    }
    for (i = 0; i < N; i++)
        sorted[i] = list[i];
    qsort(sorted, N, 1, by_value);
    rolls_in_range = 1;
    for (i = 0; i < 200; i++) {
        unsigned int r = (unsigned int)rand();
        unsigned char d = (unsigned char)(r % 6);
        if (d > 5)
            rolls_in_range = 0;
        hist[d]++;
    }
    for (i = 0; i < 6; i++)
        rolls_total += hist[i];
    FINISH();
}
//= sorted 03 0a 11 18 1f 26 2d 34 3b 42 49 50 57 5e 65 6c 73 7a 81 88
//= perm_ok 01
//= rolls_total c8 00
//= rolls_in_range 01
