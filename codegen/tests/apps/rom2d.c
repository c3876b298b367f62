/* A calibration surface as a const 2-D table of ints, read by bilinear
   interpolation with two indices, and a 2-D RAM array passed to
   functions as a parameter and through a pointer to its rows. */
//chips 16F877A 16F628A
//check interp rowsums colmax
static const int cal[4][5] = {
    {100, 120, 145, 175, 210},
    {90, 108, 130, 160, 190},
    {75, 95, 118, 140, 170},
    {60, 80, 100, 125, 150},
};
int interp[4];
unsigned int rowsums[3];
unsigned char colmax[6];
unsigned char img[3][6];

static int lookup(unsigned char x, unsigned char y)   /* x, y in sixteenths of a cell */
{
    unsigned char cx = x >> 4, cy = y >> 4, fx = x & 15, fy = y & 15;
    int a = cal[cy][cx], b = cal[cy][cx + 1], c = cal[cy + 1][cx], d = cal[cy + 1][cx + 1];
    int top = a + (int)((long)(b - a) * fx / 16);
    int bot = c + (int)((long)(d - c) * fx / 16);
    return top + (bot - top) * fy / 16;
}

static void sum_rows(unsigned char m[][6], unsigned char rows, unsigned int *out)
{
    unsigned char r, c;
    for (r = 0; r < rows; r++) {
        out[r] = 0;
        for (c = 0; c < 6; c++)
            out[r] += m[r][c];
    }
}

static void col_max(unsigned char (*m)[6], unsigned char rows, unsigned char *out)
{
    unsigned char r, c;
    for (c = 0; c < 6; c++) {
        out[c] = 0;
        for (r = 0; r < rows; r++, m++)
            if ((*m)[c] > out[c])
                out[c] = (*m)[c];
        m -= rows;
    }
}

void main(void)
{
    unsigned char r, c;
    interp[0] = lookup(0, 0);
    interp[1] = lookup(0x18, 0x08);
    interp[2] = lookup(0x3F, 0x2F);
    interp[3] = lookup(0x21, 0x1E);
    for (r = 0; r < 3; r++)
        for (c = 0; c < 6; c++)
            img[r][c] = (unsigned char)(r * 71 + c * c * 13);
    sum_rows(img, 3, rowsums);
    col_max(img, 3, colmax);
    FINISH();
}
//= interp 64 00 7e 00 96 00 79 00
//= rowsums cb 01 75 02 1f 03
//= colmax 8e 9b c2 bc d0 d3
