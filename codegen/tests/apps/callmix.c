/* Calls nested inside the arguments of calls, as a signal chain written
   in one expression has them: long and int results mixed as arguments,
   conditionals and compound assignments among the arguments, calls
   through a table of function pointers whose index is itself a call,
   and a long expression with many values alive at once. */
//chips 16F877A 16F887 16F628A 16F690 16F88
//check r counter chain
long r[8];
unsigned char counter;
long chain;

static int sq(int v) { counter++; return v * v; }
static long mul(long a, int b) { counter++; return a * b; }
static unsigned char pick(unsigned char k) { counter++; return k % 3; }
static long lsum(long a, long b, long c) { counter++; return a + b - c; }
static int neg(int v) { return -v; }
static int twice(int v) { return v * 2; }
static int same(int v) { return v; }

static int (*const ops[3])(int) = { neg, twice, same };

void main(void)
{
    int a = 7, b = -3, c = 250;
    unsigned char u = 9, k;
    long l = 100000L;
    r[0] = mul(sq(a) + sq(b), sq(a - b) - 3);
    r[1] = lsum(mul(l, b), (long)sq(c / 10) * sq(2), mul(mul(3, a), b));
    r[2] = ops[pick(u)](ops[pick(u + 1)](ops[pick(u + 2)](c)));
    r[3] = lsum(a > b ? mul(l, 2) : l, (c += 5, c * 3), (long)a * l + sq(b));
    r[4] = (long)(a * b + c) * (u - 20) + (l >> 3) - (l % 77) * (c / 7) + (a ^ c) - (~u & 0xFF);
    r[5] = mul(lsum(1, 2, 3) + 4, ops[2](ops[0](5)));
    for (k = 0; k < 6; k++)
        chain = chain * 3 + ops[pick(k)](sq(k) - (int)k * 7);
    r[6] = chain;
    r[7] = (long)ops[a & 1](sq(b % 4)) << (u & 7);
    FINISH();
}
//= r fa 15 00 00 23 76 fb ff 0c fe ff ff d4 61 f8 ff 30 1f 00 00 ec ff ff ff 40 fb ff ff 24 00 00 00
//= counter 1f
//= chain 40 fb ff ff
