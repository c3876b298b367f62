/* Numbers in and out of text as a serial console handles them: longs
   printed signed, unsigned and in zero-padded hex, strings padded and
   cut, strtol in bases 10, 16 and 8 with the end pointer followed, atol,
   and the character classes of ctype.h. */
//chips 16F877A
//check l1 l2 n v
#include <stdio.h>
#include <stdlib.h>
#include <ctype.h>
char l1[32], l2[32];
int n[4];
long v[3];
void main(void)
{
    long big = -1234567L;
    unsigned long ub = 4000000000UL;
    const char *p = "  -42xyz 0x1F 077 1234567";
    char *end;
    n[0] = sprintf(l1, "%ld|%lu|%08lX", big, ub, 0xBEEFUL);
    n[1] = sprintf(l2, "%-6s|%+5d|%c%c|%%|%3.3s", "ab", 42, 'q', toupper('z'), "abcdef");
    v[0] = strtol(p, &end, 10);
    n[2] = (int)(end - p);
    v[1] = strtol(end + 4, &end, 16);
    v[2] = atol("1234567") + strtol(" 077", 0, 8);
    n[3] = isdigit('7') && isspace('\t') && !isalpha('1');
    FINISH();
}
//= l1 2d 31 32 33 34 35 36 37 7c 34 30 30 30 30 30 30 30 30 30 7c 30 30 30 30 42 45 45 46 00 00 00 00
//= l2 61 62 20 20 20 20 7c 20 20 2b 34 32 7c 71 5a 7c 25 7c 61 62 63 00 00 00 00 00 00 00 00 00 00 00
//= n 1c 00 15 00 05 00 01 00
//= v d6 ff ff ff 1f 00 00 00 c6 d6 12 00
