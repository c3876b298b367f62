/* printf into a 2x16 character display's frame buffer through putch:
   a clock line with %02u, a reading with a sign and padding, '\n'
   moving to the second row, '\r' to its start, and clipping at the end
   of a row. */
//chips 16F877A
//check lcd col row
#include <stdio.h>
char lcd[2][16];
unsigned char col, row;

void putch(char c)
{
    if (c == '\n') {
        row = (row + 1) & 1;
        col = 0;
    } else if (c == '\r') {
        col = 0;
    } else if (col < 16) {
        lcd[row][col++] = c;
    }
}

void main(void)
{
    unsigned char h = 9, m = 5, s = 7;
    int t = -45;
    long cnt = 123456L;
    unsigned char i;
    for (i = 0; i < 16; i++)
        lcd[0][i] = lcd[1][i] = ' ';
    printf("%02u:%02u:%02u T%+4d", h, m, s, t);
    printf("\nN=%-7ld|", cnt);
    printf("\rX");
    printf("\n\n%s", "this line is far too long");
    FINISH();
}
//= lcd 30 39 3a 30 35 3a 30 37 20 54 20 2d 34 35 20 20 74 68 69 73 20 6c 69 6e 65 20 69 73 20 66 61 72
//= col 10
//= row 01
