/* Expressions as terse firmware writes them: side effects inside
   indexes and compound assignments, the comma operator, nested
   conditionals over mixed signedness, the usual arithmetic conversions
   where unsigned char, signed char, int and unsigned int meet, and the
   double negation that turns a mask into 0 or 1. */
//chips 16F877A 16F628A 16F505 16F887
//check a r flags conv
unsigned char a[6] = {1, 2, 3, 4, 5, 6};
int r[8];
unsigned char flags;
unsigned char conv[6];

void main(void)
{
    unsigned char i = 0, j = 5, c = 200, d = 100;
    signed char s = -3;
    int x, y = 4;
    unsigned int u = 3;
    unsigned char *p = a, *q = &a[5];

    a[i++] += a[--j];                   /* a[0] += a[4] */
    *p++ |= *q--;                       /* a[0] |= a[5] */
    *++p ^= *q;                         /* a[2] ^= a[5 - 1] */
    x = (y += 3, y * 2);
    r[0] = x;
    r[1] = c + d;                       /* ints: 300 */
    r[2] = (unsigned char)(c + d);      /* 44 */
    r[3] = (unsigned int)(s * u) > 10;  /* s becomes unsigned: true */
    r[4] = s < (int)u ? s % 2 : -s;
    r[5] = -7 / 2 * 10 + -7 % 2;
    r[6] = i == 1 ? j == 4 ? 'A' : 'B' : 'C';
    r[7] = (c > d) + (s > d) * 2 + ((unsigned char)s > d) * 4;
    flags = !!(c & 0x40) | !!(d & 0x40) << 1 | !(s & 0x80) << 2 | !!p[1] << 3;
    conv[0] = ~c == 0x37;               /* ~c is an int: false */
    conv[1] = (unsigned char)~c == 0x37;
    conv[2] = (signed char)0x80 >> 2;
    conv[3] = (unsigned char)((unsigned int)~0u >> 9);
    conv[4] = -1 < 1u;                  /* false: -1 becomes unsigned */
    conv[5] = (signed char)-1 < (unsigned char)1;  /* true: both ints */
    FINISH();
}
//= a 06 02 06 04 05 06
//= r 0e 00 2c 01 2c 00 01 00 ff ff e1 ff 41 00 05 00
//= flags 0b
//= conv 00 01 e0 7f 00 01
