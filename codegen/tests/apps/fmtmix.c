/* sprintf with the formats a status line uses: widths, zero padding,
   left alignment, signs, hex in both cases, longs signed and unsigned,
   characters, strings with precision, and the count it returns. */
//chips 16F877A
//check line1 line2 line3 n
#include <stdio.h>
char line1[40], line2[40], line3[40];
int n[3];

void main(void)
{
    int t = -273;
    unsigned int raw = 0xBEEF;
    long pos = -1234567L;
    unsigned long up = 4000000000UL;
    char unit = 'C';
    n[0] = sprintf(line1, "T=%5d%c|%-6s|%+d|%04X", t, unit, "ok", 42, raw >> 4);
    n[1] = sprintf(line2, "%ld %lu %08lx %x", pos, up, 0xABCDUL, raw);
    n[2] = sprintf(line3, "[%3u%%][%.3s][%-4d][%o][%5.2d]", 7, "truncate", -5, 8, 3);
    FINISH();
}
//= line1 54 3d 20 2d 32 37 33 43 7c 6f 6b 20 20 20 20 7c 2b 34 32 7c 30 42 45 45 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= line2 2d 31 32 33 34 35 36 37 20 34 30 30 30 30 30 30 30 30 30 20 30 30 30 30 61 62 63 64 20 62 65 65 66 00 00 00 00 00 00 00
//= line3 5b 20 20 37 25 5d 5b 74 72 75 5d 5b 2d 35 20 20 5d 5b 31 30 5d 5b 20 20 20 30 33 5d 00 00 00 00 00 00 00 00 00 00 00 00
//= n 18 00 21 00 1c 00
