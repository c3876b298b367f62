/* Pointers to arrays and arrays of pointers as image and matrix code
   uses them: int (*row)[4] stepping through a 2-D array, a function
   taking such a pointer with a row count, an array of pointers to rows
   sorted by their sums, and a pointer to a whole array dereferenced. */
//chips 16F877A 16F887
//check grid rowsum order total trace
int grid[5][4];
long rowsum[5];
unsigned char order[5];
long total;
int trace;

static long sum_rows(int (*rows)[4], unsigned char n)
{
    long s = 0;
    unsigned char j;
    while (n--) {
        for (j = 0; j < 4; j++)
            s += (*rows)[j];
        rows++;
    }
    return s;
}

static void scale_row(int (*row)[4], int k)
{
    unsigned char j;
    for (j = 0; j < 4; j++)
        (*row)[j] *= k;
}

void main(void)
{
    int (*p)[4];
    int *rows[5];
    unsigned char i, j;
    int v = -9;
    for (p = grid; p < grid + 5; p++)
        for (j = 0; j < 4; j++) {
            (*p)[j] = v;
            v = v * 3 + 7;
            if (v > 500) v -= 1003;
        }
    scale_row(&grid[2], -2);
    scale_row(grid + 4, 3);
    for (i = 0; i < 5; i++) {
        rowsum[i] = sum_rows(&grid[i], 1);
        rows[i] = grid[i];
        order[i] = i;
    }
    total = sum_rows(grid, 5);
    /* selection sort of the row pointers by their sums */
    for (i = 0; i < 4; i++)
        for (j = i + 1; j < 5; j++) {
            long a = (long)rows[i][0] + rows[i][1] + rows[i][2] + rows[i][3];
            long b = (long)rows[j][0] + rows[j][1] + rows[j][2] + rows[j][3];
            if (b < a) {
                int *t = rows[i]; rows[i] = rows[j]; rows[j] = t;
            }
        }
    for (i = 0; i < 5; i++)
        order[i] = (unsigned char)((rows[i] - &grid[0][0]) / 4);
    for (i = 0; i < 4; i++)
        trace += grid[i][i];
    FINISH();
}
//= grid f7 ff ec ff cb ff 68 ff 3f fe c4 fa 53 f0 00 d1 c8 21 20 6d 52 47 e8 d5 2b bf 9d 39 de ac b6 02 ba 0c 82 1a da 43 e2 bf
//= rowsum 16 ff ff ff 56 ba ff ff 22 ac 00 00 5c a8 ff ff f8 2a 00 00
//= order 03 01 00 04 02
//= total e2 38 00 00
//= trace c3 44
