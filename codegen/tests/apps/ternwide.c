/* Conditional expressions whose arms have different types (a char and a
   long, a negative int and an unsigned one), conditions with side
   effects, the comma operator in loops, and nested ternaries choosing
   among longs. */
//chips 16F877A 16F628A
//check a b c d e n
long a[4];
unsigned int b[2];
long c[3];
unsigned char d[5];
long e;
unsigned char n;

static unsigned char next(void) { return n++; }

void main(void)
{
    unsigned char i, j, k = 0;
    signed char sc = -3;
    long big = 70000L;
    for (i = 0; i < 4; i++)
        a[i] = i & 1 ? sc : big * i;
    b[0] = k ? -1 : 200u;
    b[1] = !k ? -1 : 200u;
    for (i = 0; i < 3; i++)
        c[i] = i == 0 ? -big : i == 1 ? (long)sc << 16 : (unsigned int)sc;
    for (i = 0, j = 10; i < 5; i++, j -= 2)
        d[i] = next() & 1 ? j : (unsigned char)(i + 100);
    e = (next(), next(), big) + (n > 6 ? 1 : -1);
    FINISH();
}
//= a 00 00 00 00 fd ff ff ff e0 22 02 00 fd ff ff ff
//= b c8 00 ff ff
//= c 90 ee fe ff 00 00 fd ff fd ff 00 00
//= d 64 08 66 04 68
//= e 71 11 01 00
//= n 07
