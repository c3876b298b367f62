/* sprintf as reports use it: widths and padding on %s %d %u %x %ld %lu,
   left justification, zero padding of negatives, a table of lines built
   one after another into a buffer through the returned lengths. */
//chips 16F877A
//check out rest pos n
#include <stdio.h>
char out[64], rest[64];
unsigned char pos, n;

static const char *const names[] = {"temp", "humidity", "p"};

void main(void)
{
    int vals[3] = {-5, 1234, 0};
    unsigned long big = 4000000000UL;
    long neg = -98765L;
    unsigned char i;
    for (i = 0; i < 3; i++)
        pos += sprintf(out + pos, "%-8s|%5d|%-5d|", names[i], vals[i], vals[i]);
    n = sprintf(rest, "%06d %x %4X ", -42, 255u, 0xabcu);
    n += sprintf(rest + n, "%lu %ld %10ld %-3u.", big, neg, neg, 7u);
    n += sprintf(rest + n, "[%3s][%s]", "abcdef", "");
    FINISH();
}
//= out 74 65 6d 70 20 20 20 20 7c 20 20 20 2d 35 7c 2d 35 20 20 20 7c 68 75 6d 69 64 69 74 79 7c 20 31 32 33 34 7c 31 32 33 34 20 7c 70 20 20 20 20 20 20 20 7c 20 20 20 20 30 7c 30 20 20 20 20 7c 00
//= rest 2d 30 30 30 34 32 20 66 66 20 20 41 42 43 20 34 30 30 30 30 30 30 30 30 30 20 2d 39 38 37 36 35 20 20 20 20 20 2d 39 38 37 36 35 20 37 20 20 2e 5b 61 62 63 64 65 66 5d 5b 5d 00 00 00 00 00 00
//= pos 3f
//= n 3a
