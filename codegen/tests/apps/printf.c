/* sprintf into buffers: a status line, fixed-width fields, hex, longs,
   strings and characters, and the returned lengths. */
//chips 16F877A
//check line1 line2 line3 n1 n2 n3 len2
#include <stdio.h>
#include <string.h>
char line1[32], line2[32], line3[24];
int n1, n2, n3;
unsigned char len2;

void main(void)
{
    int t = -123;
    unsigned int rpm = 4500;
    long total = 123456789L;
    n1 = sprintf(line1, "T=%d.%u C R=%5u", t / 10, (unsigned)(-t % 10), rpm);
    n2 = sprintf(line2, "%08lX|%ld|%-4s|%c", 0xDEADBEEFUL, -total, "ab", 'Q');
    n3 = sprintf(line3, "%04x %+d %3d%%", 0x1Fu, 42, 7);
    len2 = (unsigned char)strlen(line2);
    FINISH();
}
//= line1 54 3d 2d 31 32 2e 33 20 43 20 52 3d 20 34 35 30 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= line2 44 45 41 44 42 45 45 46 7c 2d 31 32 33 34 35 36 37 38 39 7c 61 62 20 20 7c 51 00 00 00 00 00 00
//= line3 30 30 31 66 20 2b 34 32 20 20 20 37 25 00 00 00 00 00 00 00 00 00 00 00
//= n1 11 00
//= n2 1a 00
//= n3 0d 00
//= len2 1a
