/* A 2-D byte array grid[8][8] stepped by loops: one generation of the
   game of life with wrap-around neighbours, a transpose, row and column
   sums, and a diagonal. */
//chips 16F877A 16F628A
//check next rowsum colsum diag live
unsigned char grid[8][8];
unsigned char next[8][8];
unsigned char rowsum[8], colsum[8], diag[8];
unsigned char live;

static unsigned char neighbours(unsigned char r, unsigned char c)
{
    unsigned char n = 0;
    signed char dr, dc;
    for (dr = -1; dr <= 1; dr++)
        for (dc = -1; dc <= 1; dc++) {
            if (dr == 0 && dc == 0)
                continue;
            n += grid[(r + dr) & 7][(c + dc) & 7];
        }
    return n;
}

void main(void)
{
    unsigned char r, c, t;
    /* a glider and a blinker */
    grid[0][1] = grid[1][2] = grid[2][0] = grid[2][1] = grid[2][2] = 1;
    grid[5][4] = grid[5][5] = grid[5][6] = 1;
    for (r = 0; r < 8; r++)
        for (c = 0; c < 8; c++) {
            unsigned char n = neighbours(r, c);
            next[r][c] = (n == 3 || (n == 2 && grid[r][c])) ? 1 : 0;
        }
    for (r = 0; r < 8; r++)
        for (c = r + 1; c < 8; c++) {
            t = next[r][c];
            next[r][c] = next[c][r];
            next[c][r] = t;
        }
    for (r = 0; r < 8; r++) {
        for (c = 0; c < 8; c++) {
            rowsum[r] += next[r][c] << (c & 3);
            colsum[c] += next[r][c];
            live += next[r][c];
        }
        diag[r] = next[r][r] | next[r][7 - r] << 1;
    }
    FINISH();
}
//= next 00 01 00 00 00 00 00 00 00 00 01 01 00 00 00 00 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= rowsum 02 0c 06 00 00 07 00 00
//= colsum 00 02 02 01 01 01 01 00
//= diag 00 00 01 00 00 01 00 00
//= live 08
