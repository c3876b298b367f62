/* Drawing into a 1-bit-per-pixel frame buffer of 32x16 as a small LCD
   driver does: set, clear and toggle through a mask from the x position,
   Bresenham lines in every octant, a midpoint circle, and a count of the
   pixels lit and a hash of every row afterwards. */
//chips 16F877A 16F628A 16F887
//check lit rows flips
#define W 32
#define H 16
unsigned char fb[W * H / 8];
unsigned int lit;
unsigned char rows[H];
unsigned char flips;

#define PIX_SET(x, y)   (fb[(y) * W / 8 + (x) / 8] |= 0x80 >> ((x) & 7))
#define PIX_CLR(x, y)   (fb[(y) * W / 8 + (x) / 8] &= ~(0x80 >> ((x) & 7)))
#define PIX_XOR(x, y)   (fb[(y) * W / 8 + (x) / 8] ^= 0x80 >> ((x) & 7))
#define PIX_GET(x, y)   ((fb[(y) * W / 8 + (x) / 8] >> (7 - ((x) & 7))) & 1)

static void plot(int x, int y)
{
    if (x >= 0 && x < W && y >= 0 && y < H)
        PIX_SET(x, y);
}

static void line(int x0, int y0, int x1, int y1)
{
    int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    int dy = y1 > y0 ? y0 - y1 : y1 - y0;      /* negative */
    signed char sx = x0 < x1 ? 1 : -1;
    signed char sy = y0 < y1 ? 1 : -1;
    int err = dx + dy, e2;
    for (;;) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1)
            break;
        e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

static void circle(int xc, int yc, int r)
{
    int x = r, y = 0, d = 1 - r;
    while (x >= y) {
        plot(xc + x, yc + y); plot(xc - x, yc + y);
        plot(xc + x, yc - y); plot(xc - x, yc - y);
        plot(xc + y, yc + x); plot(xc - y, yc + x);
        plot(xc + y, yc - x); plot(xc - y, yc - x);
        y++;
        if (d < 0)
            d += 2 * y + 1;
        else {
            x--;
            d += 2 * (y - x) + 1;
        }
    }
}

void main(void)
{
    unsigned char x, y, b;
    line(0, 0, 31, 15);
    line(31, 0, 0, 15);
    line(3, 14, 28, 12);
    line(20, 1, 22, 15);
    circle(16, 8, 6);
    circle(30, 2, 5);               /* clipped at the edges */
    for (x = 10; x < 22; x++)
        PIX_CLR(x, 8);
    for (y = 0; y < H; y += 3) {
        PIX_XOR(5, y);
        if (PIX_GET(5, y))
            flips++;
    }
    for (y = 0; y < H; y++) {
        rows[y] = 0;
        for (x = 0; x < W / 8; x++) {
            b = fb[y * (W / 8) + x];
            rows[y] = (unsigned char)((rows[y] << 1 | rows[y] >> 7) ^ b);
            for (; b; b &= b - 1)
                lit++;
        }
    }
    FINISH();
}
//= lit 86 00
//= rows 65 dd cd d8 75 f8 ec 0e 04 fc dc 4d f6 51 3f 21
//= flips 06
