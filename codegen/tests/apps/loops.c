/* Nested loops with break and continue: a search of a 2-D table, a
   bubble sort, primes by trial division, a labelled-style early exit. */
//chips 16F877A 16F628A 16F84
//check found_row found_col zeros_seen sorted primes nprimes skipped
static const unsigned char grid[4][6] = {
    {3, 8, 1, 9, 4, 7}, {2, 0, 6, 5, 11, 3}, {12, 1, 1, 0, 2, 8}, {5, 5, 5, 5, 5, 5}};
unsigned char found_row, found_col, zeros_seen;
int sorted[8];
unsigned char primes[10], nprimes;
unsigned int skipped;

void main(void)
{
    static const int init[8] = {50, -3, 700, 0, -3000, 12, 12, 1};
    unsigned char r, c, i, j;
    found_row = found_col = 0xFF;
    for (r = 0; r < 4; r++) {
        for (c = 0; c < 6; c++) {
            if (grid[r][c] == 0) { zeros_seen++; continue; }
            if (grid[r][c] > 10) break;
        }
        if (c < 6) { found_row = r; found_col = c; break; }
    }
    for (i = 0; i < 8; i++) sorted[i] = init[i];
    for (i = 0; i < 7; i++) {
        static bit swapped;
        swapped = 0;
        for (j = 0; j < 7 - i; j++) {
            if (sorted[j] > sorted[j + 1]) {
                int t = sorted[j];
                sorted[j] = sorted[j + 1];
                sorted[j + 1] = t;
                swapped = 1;
            }
        }
        if (!swapped) break;
    }
    for (i = 2; nprimes < 10; i++) {
        for (j = 2; j * j <= i; j++)
            if (i % j == 0) break;
        if (j * j <= i) { skipped += i; continue; }
        primes[nprimes++] = i;
    }
    FINISH();
}
//= found_row 01
//= found_col 04
//= zeros_seen 01
//= sorted 48 f4 fd ff 00 00 01 00 0c 00 0c 00 32 00 bc 02
//= primes 02 03 05 07 0b 0d 11 13 17 1d
//= nprimes 0a
//= skipped 31 01
