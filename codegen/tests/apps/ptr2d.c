/* Two-dimensional data handled through the pointer types C gives it: a
   matrix passed as `int m[][4]`, a row pointer `int (*)[4]` stepped down
   the rows, the distance between two element pointers, an array of
   pointers to rows swapped to reorder them without moving data, and a
   table of fixed-length names walked with a pointer to `char[6]`. */
//chips 16F877A 16F887 16F628A
//check rowsum colmax diag dist order namelen
int m[3][4] = {{1, -2, 3, -4}, {50, 60, -70, 80}, {-900, 1000, 1100, -1200}};
int rowsum[3], colmax[4], diag;
unsigned char dist[2];
unsigned char order[3];
unsigned char namelen[4];
static char names[4][6] = {"pump", "valve", "fan", "heat"};

static void sum_rows(int a[][4], unsigned char rows, int *out)
{
    unsigned char r, c;
    for (r = 0; r < rows; r++) {
        out[r] = 0;
        for (c = 0; c < 4; c++)
            out[r] += a[r][c];
    }
}

static void col_max(int (*row)[4], int (*end)[4], int *out)
{
    unsigned char c;
    for (c = 0; c < 4; c++)
        out[c] = (*row)[c];
    for (row++; row < end; row++)
        for (c = 0; c < 4; c++)
            if ((*row)[c] > out[c])
                out[c] = (*row)[c];
}

void main(void)
{
    int *rows[3];
    int *t;
    char (*n)[6];
    unsigned char i, k;

    sum_rows(m, 3, rowsum);
    col_max(m, m + 3, colmax);
    for (i = 0; i < 3; i++)
        diag += m[i][i + 1] * (i + 1);
    dist[0] = (unsigned char)(&m[2][1] - &m[0][0]);
    dist[1] = (unsigned char)((char *)&m[1][3] - (char *)m[1]);

    for (i = 0; i < 3; i++)
        rows[i] = m[i];
    for (i = 0; i < 2; i++)                 /* rows by their last element */
        for (k = 0; k < 2 - i; k++)
            if (rows[k][3] > rows[k + 1][3]) {
                t = rows[k];
                rows[k] = rows[k + 1];
                rows[k + 1] = t;
            }
    for (i = 0; i < 3; i++)
        order[i] = (unsigned char)((rows[i] - &m[0][0]) / 4);

    for (n = names, i = 0; n < names + 4; n++, i++) {
        char *p = *n;
        while (*p)
            p++;
        namelen[i] = (unsigned char)(p - *n) | (unsigned char)(sizeof *n << 4);
    }
    FINISH();
}
//= rowsum fe ff 78 00 00 00
//= colmax 32 00 e8 03 4c 04 50 00
//= diag 62 f1
//= dist 09 06
//= order 02 00 01
//= namelen 64 65 63 64
