/* An 8x8 LED matrix driver: a frame buffer of row bytes, text scrolled
   in from a 5-column font a column at a time, pixels set and cleared
   through a helper taking x and y, the picture rotated a quarter turn
   and mirrored, and the number of lit pixels per frame. */
//chips 16F877A 16F628A 16F505
//check fb rot lit
static const unsigned char font[3][5] = {
    {0x7E, 0x11, 0x11, 0x11, 0x7E},   /* A */
    {0x7F, 0x49, 0x49, 0x49, 0x36},   /* B */
    {0x3E, 0x41, 0x41, 0x41, 0x22},   /* C */
};
unsigned char fb[8];
unsigned char rot[8];
unsigned char lit[3];

static void pixel(unsigned char x, unsigned char y, unsigned char on)
{
    if (x > 7 || y > 7) return;
    if (on) fb[y] |= 0x80 >> x;
    else fb[y] &= ~(0x80 >> x);
}

/* columns shift left; the new column comes in at the right */
static void scroll_in(unsigned char col)
{
    unsigned char y;
    for (y = 0; y < 8; y++) {
        fb[y] <<= 1;
        if (col & (1 << y)) fb[y] |= 1;
    }
}

static unsigned char count(void)
{
    unsigned char y, n = 0, b;
    for (y = 0; y < 8; y++)
        for (b = fb[y]; b; b &= b - 1)
            n++;
    return n;
}

void main(void)
{
    unsigned char c, k, x, y;
    for (c = 0; c < 3; c++) {
        for (k = 0; k < 5; k++)
            scroll_in(font[c][k]);
        scroll_in(0);
        if (c < 2) lit[c] = count();
    }
    pixel(0, 0, 1);
    pixel(7, 7, 1);
    pixel(3, 4, 0);
    pixel(9, 1, 1);
    for (y = 0; y < 8; y++)
        for (x = 0; x < 8; x++)
            if (fb[y] & (0x80 >> x))
                rot[x] |= 1 << (7 - y);
    for (y = 0; y < 8; y++) {
        unsigned char b = rot[y], r = 0;
        for (k = 0; k < 8; k++, b >>= 1)
            r = (r << 1) | (b & 1);
        rot[y] = r;
    }
    lit[2] = count();
    FINISH();
}
//= fb 9c a2 a0 20 a0 a2 1c 01
//= rot 37 00 3e 41 41 41 22 80
//= lit 12 1a 13
