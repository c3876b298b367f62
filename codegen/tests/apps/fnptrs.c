/* Function pointers as firmware passes them: an operator table of
   int (*)(int, int) indexed by an opcode, a pointer passed to a
   fold over an array, and a function that returns a handler. */
//chips 16F877A 16F628A
//check res folds picked
int res[5];
int folds[3];
int picked;

static int add(int a, int b) { return a + b; }
static int sub(int a, int b) { return a - b; }
static int mx(int a, int b) { return a > b ? a : b; }
static int band(int a, int b) { return a & b; }

static int (*const ops[4])(int, int) = {add, sub, mx, band};

typedef int (*binop)(int, int);

static int fold(const int *a, unsigned char n, binop f, int init)
{
    while (n--)
        init = f(init, *a++);
    return init;
}

static binop choose(char c)
{
    switch (c) {
    case '+': return add;
    case '-': return sub;
    case '&': return band;
    default: return mx;
    }
}

void main(void)
{
    int data[4] = {7, -20, 300, 5};
    unsigned char i;
    for (i = 0; i < 5; i++)
        res[i] = ops[i & 3](data[i & 3], 100 - i * 60);
    folds[0] = fold(data, 4, add, 0);
    folds[1] = fold(data, 4, mx, -32768);
    folds[2] = fold(data, 4, choose('&'), -1);
    picked = choose('-')(10, 3) * choose('?')(-4, -9);
    FINISH();
}
//= res 6b 00 c4 ff 2c 01 00 00 7b ff
//= folds 24 01 2c 01 04 00
//= picked e4 ff
