/* Multi-dimensional arrays: a 3x3 integer matrix product, a transposed
   copy, a 2x3x4 array indexed through every dimension, row pointers. */
//chips 16F877A 16F628A
//check c t cube cube_sum trace rowsum
int a[3][3] = {{1, -2, 3}, {4, 5, -6}, {-7, 8, 9}};
int b[3][3] = {{9, 8, 7}, {-6, 5, 4}, {3, -2, 1}};
int c[3][3];
int t[3][3];
unsigned char cube[2][3][4];
unsigned int cube_sum;
int trace, rowsum;

void main(void)
{
    unsigned char i, j, k;
    int *row;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++) {
            int s = 0;
            for (k = 0; k < 3; k++)
                s += a[i][k] * b[k][j];
            c[i][j] = s;
            t[j][i] = s;
        }
    for (i = 0; i < 2; i++)
        for (j = 0; j < 3; j++)
            for (k = 0; k < 4; k++)
                cube[i][j][k] = i * 100 + j * 10 + k;
    for (k = 0; k < 4; k++)
        cube_sum += cube[1][2][k] * (k + 1) + cube[0][k % 3][3 - k];
    for (i = 0; i < 3; i++)
        trace += c[i][i];
    row = t[2];
    rowsum = row[0] + row[1] + row[2];
    FINISH();
}
//= c 1e 00 f8 ff 02 00 f4 ff 45 00 2a 00 ac ff de ff f8 ff
//= t 1e 00 f4 ff ac ff f8 ff 45 00 de ff 02 00 2a 00 f8 ff
//= cube 00 01 02 03 0a 0b 0c 0d 14 15 16 17 64 65 66 67 6e 6f 70 71 78 79 7a 7b
//= cube_sum e8 04
//= trace 5b 00
//= rowsum 24 00
