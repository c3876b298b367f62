/* A 12-bit core's initialised tables walked by pointers, more than one
   bank of them, beside a frame of long locals: each table whole in a
   bank of its own, wherever one has room. */
//chips 16F505 16F877A
//check s ls
int data[8] = {5, -3, 12, 7, -20, 44, 0, 9};
long longs[3] = {70000L, -5L, 123456L};
int s;
long ls;

void main(void)
{
    int *p;
    long *lp, a = 5, b = 7, c = 9;
    for (p = data; p < data + 8; p++)
        s += *p;
    for (lp = longs; lp < longs + 3; lp++) {
        a += *lp;
        b ^= a;
        c -= b;
    }
    ls = a + b + c;
    FINISH();
}
//= s 36 00
//= ls 45 e2 01 00
