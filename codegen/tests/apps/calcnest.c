/* An expression evaluator's back end where calls nest in the arguments
   of calls: arithmetic helpers called inside each other's argument lists,
   the same helper on both sides, calls through a table of operator
   function pointers whose arguments are themselves such calls, and long
   and int helpers mixed in one expression. */
//chips 16F877A 16F628A 16F887
//check r ops_r lr
typedef int (*binop)(int, int);

static int add(int a, int b) { return a + b; }
static int sub(int a, int b) { return a - b; }
static int mul(int a, int b) { return a * b; }
static int maxi(int a, int b) { return a > b ? a : b; }
static long lmac(long acc, int a, int b) { return acc + (long)a * b; }

static const binop ops[4] = {add, sub, mul, maxi};

int r[6];
int ops_r[4];
long lr[2];

void main(void)
{
    int a = 3, b = -7, c = 100, d = 12;
    unsigned char i;
    r[0] = add(mul(a, add(b, c)), mul(add(d, a), sub(c, d)));
    r[1] = sub(sub(sub(c, a), sub(b, d)), sub(a, sub(d, sub(c, b))));
    r[2] = maxi(mul(b, b), maxi(add(c, c), mul(d, d)));
    r[3] = mul(add(1, 2), add(add(3, 4), mul(add(5, 6), 7)));
    r[4] = add(r[0], r[1]) - sub(r[2], r[3]) * 2;
    r[5] = add(a, 1) * add(b, 1) + add(c, 1) * add(d, 1);
    for (i = 0; i < 4; i++)
        ops_r[i] = ops[i](ops[(i + 1) & 3](a, b), ops[(i + 2) & 3](c, ops[i](d, a)));
    lr[0] = lmac(lmac(lmac(0, a, c), b, d), mul(c, c), add(c, c));
    lr[1] = lmac(lmac(100000L, mul(b, d), sub(a, c)), r[2], lmac(0, 2, 3) > 5 ? 7 : 9);
    FINISH();
}
//= r 3f 06 12 00 c8 00 fc 00 b9 06 09 05
//= ops_r e6 05 87 ff 98 01 58 00
//= lr 58 85 1e 00 ec ab 01 00
