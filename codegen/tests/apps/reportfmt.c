/* A data logger's report lines formatted with sprintf as a host program
   would read them: widths, left and zero padding, signs forced, long
   values in decimal and hex, characters and strings with precision, the
   count sprintf returns used to advance through one buffer, and a table
   printed in columns. */
//chips 16F877A 16F887
//check l1 l2 l3 total
#include <stdio.h>

char l1[40];
char l2[48];
char l3[52];
int total;

struct row {
    const char *name;
    int value;
    unsigned long count;
};

static const struct row rows[3] = {
    { "pressure", -1234, 4000000000UL },
    { "temp", 27, 17 },
    { "rh", 0, 0xBEEFUL },
};

void main(void)
{
    char *p;
    unsigned char i;
    total = sprintf(l1, "[%5d|%-5d|%05d|%+d|%x|%X|%o]", -42, 17, 99, 7, 0xBEEF, 0xBEEF, 8);
    total += sprintf(l2, "%ld %lu %08lX %-6s| %.3s %c%c", -100000L, 4000000000UL, 0xDEADUL, "ok", "abcdef", 'P', '!');
    p = l3;
    for (i = 0; i < 3; i++)
        p += sprintf(p, "%-4.4s%6d%5lx;", rows[i].name, rows[i].value, rows[i].count & 0xFFFFF);
    total += (int)(p - l3);
    FINISH();
}
//= l1 5b 20 20 2d 34 32 7c 31 37 20 20 20 7c 30 30 30 39 39 7c 2b 37 7c 62 65 65 66 7c 42 45 45 46 7c 31 30 5d 00 00 00 00 00
//= l2 2d 31 30 30 30 30 30 20 34 30 30 30 30 30 30 30 30 30 20 30 30 30 30 44 45 41 44 20 6f 6b 20 20 20 20 7c 20 61 62 63 20 50 21 00 00 00 00 00 00
//= l3 70 72 65 73 20 2d 31 32 33 34 62 32 38 30 30 3b 74 65 6d 70 20 20 20 20 32 37 20 20 20 31 31 3b 72 68 20 20 20 20 20 20 20 30 20 62 65 65 66 3b 00 00 00 00
//= total 7d 00
