/* Bresenham lines drawn into a 32x16 one-bit bitmap in all octants,
   a pixel test, and a count of the pixels set per row. */
//chips 16F877A 16F628A
//check bitmap rowpix total
unsigned char bitmap[16][4];
unsigned char rowpix[16];
unsigned int total;

static void plot(unsigned char x, unsigned char y)
{
    if (x < 32 && y < 16)
        bitmap[y][x >> 3] |= 0x80 >> (x & 7);
}

static unsigned char pixel(unsigned char x, unsigned char y)
{
    return (bitmap[y][x >> 3] >> (7 - (x & 7))) & 1;
}

static void line(int x0, int y0, int x1, int y1)
{
    int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    int dy = y1 > y0 ? y0 - y1 : y1 - y0;
    signed char sx = x0 < x1 ? 1 : -1;
    signed char sy = y0 < y1 ? 1 : -1;
    int err = dx + dy, e2;
    for (;;) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1)
            break;
        e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}

void main(void)
{
    unsigned char x, y;
    line(0, 0, 31, 15);
    line(31, 0, 0, 15);
    line(5, 15, 9, 0);
    line(30, 2, 2, 3);
    line(16, 8, 16, 8);
    line(20, 14, 25, 1);
    for (y = 0; y < 16; y++)
        for (x = 0; x < 32; x++)
            if (pixel(x, y)) {
                rowpix[y]++;
                total += x + y;
            }
    FINISH();
}
//= bitmap c0 40 00 03 30 40 00 4c 0c 80 7f fe 3f ff 80 c0 00 c0 03 80 00 b0 0d 00 01 0c 31 00 01 03 c1 00 01 03 c2 00 01 0c 32 00 02 30 0e 00 02 c0 07 00 03 00 04 c0 0e 00 08 30 34 00 08 0c c4 00 00 03
//= rowpix 05 06 11 11 05 06 06 06 06 06 06 06 05 06 06 05
//= total ba 09
