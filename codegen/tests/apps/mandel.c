/* A Mandelbrot set drawn in characters on a 16x8 text display with 8.8
   fixed-point arithmetic in ints and long products, as a demo for a
   character LCD: the escape count of each cell mapped to a shade
   character, each row kept as a string; the screen is too big for one
   bank, so its halves sit in two banks behind a table of row pointers. */
//chips 16F877A 16F887
//check top bottom total
bank1 char top[4][17];
bank2 char bottom[4][17];
unsigned int total;

static const char shades[] = " .:-=+*#%@";

#define FX(v) ((int)((v) * 256))

static unsigned char escape(int cr, int ci)
{
    int zr = 0, zi = 0, zr2, zi2;
    unsigned char n;
    for (n = 0; n < 9; n++) {
        zr2 = (int)(((long)zr * zr) >> 8);
        zi2 = (int)(((long)zi * zi) >> 8);
        if (zr2 + zi2 > FX(4))
            break;
        zi = (int)(((long)zr * zi) >> 7) + ci;
        zr = zr2 - zi2 + cr;
    }
    return n;
}

void main(void)
{
    char *rows[8];
    unsigned char row, col, n;
    int ci, cr;
    for (row = 0; row < 4; row++) {
        rows[row] = top[row];
        rows[row + 4] = bottom[row];
    }
    for (row = 0; row < 8; row++) {
        ci = FX(-1.2) + row * (FX(2.4) / 7);
        for (col = 0; col < 16; col++) {
            cr = FX(-2.1) + col * (FX(2.8) / 15);
            n = escape(cr, ci);
            total += n;
            rows[row][col] = shades[n];
        }
        rows[row][16] = 0;
    }
    FINISH();
}
//= top 2e 2e 2e 3a 3a 3a 2d 2d 2d 2d 2d 2d 2d 3a 3a 3a 00 2e 2e 3a 2d 2d 2d 2d 3d 3d 2b 40 40 2b 3d 2d 3a 00 2e 3a 2d 2d 2d 2b 2b 2a 40 40 40 40 40 40 2b 2d 00 2e 3d 3d 2b 25 40 40 40 40 40 40 40 40 40 2a 3d 00
//= bottom 2e 3d 3d 2b 25 40 40 40 40 40 40 40 40 40 2a 3d 00 2e 3a 2d 2d 2d 2b 2b 2a 40 40 40 40 40 40 2b 2d 00 2e 2e 3a 2d 2d 2d 2d 3d 3d 2b 40 40 2b 3d 2d 2d 00 2e 2e 2e 3a 3a 2d 2d 2d 2d 2d 2d 2d 2d 3a 3a 3a 00
//= total 5a 02
