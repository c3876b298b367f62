/* printf through the program's putch and sprintf into a buffer with the
   flags and widths a status line uses: left and right justified strings
   with a precision, a sign forced, zero padding, hex in both cases, octal,
   long and unsigned long, the alternate form, widths from arguments, a
   literal percent, and the counts the calls return. */
//chips 16F628A 16F877A
//check out nout ret
#include <stdio.h>
char out[80];
unsigned char nout;
int ret[3];
void putch(char c) { if (nout < sizeof out - 1) out[nout++] = c; }
void main(void)
{
    long big = -123456L;
    unsigned long ub = 4000000000UL;
    char buf[20];
    ret[0] = printf("[%-6s|%6.2s|%c]", "ab", "xyz", 'Q');
    ret[1] = printf("%+d %05u %x %X %o %ld %lu %#x|", -42, 7u, 0xbeefu, 0xCAFEu, 8u, big, ub, 255u);
    ret[2] = sprintf(buf, "%*d|%-*d|%%", 5, 12, 4, -3);
    printf("%s", buf);
    FINISH();
}
//= out 5b 61 62 20 20 20 20 7c 20 20 20 20 78 79 7c 51 5d 2d 34 32 20 30 30 30 30 37 20 62 65 65 66 20 43 41 46 45 20 31 30 20 2d 31 32 33 34 35 36 20 34 30 30 30 30 30 30 30 30 30 20 30 78 66 66 7c 20 20 20 31 32 7c 2d 33 20 20 7c 25 00 00 00 00
//= nout 4c
//= ret 11 00 2f 00 0c 00
