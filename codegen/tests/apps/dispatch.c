/* A command interpreter: a table of structures holding a command letter
   and a handler pointer, called through the table with arguments. */
//chips 16F877A 16F628A 16F505
//check results unknown final_acc
typedef int (*handler)(int arg);
static int acc;
static int h_add(int a) { acc += a; return acc; }
static int h_sub(int a) { acc -= a; return acc; }
static int h_mul(int a) { acc *= a; return acc; }
static int h_neg(int a) { (void)a; acc = -acc; return acc; }
static int h_clr(int a) { acc = a; return 0; }
struct cmd { char letter; handler fn; };
static const struct cmd cmds[] = {
    {'+', h_add}, {'-', h_sub}, {'*', h_mul}, {'n', h_neg}, {'c', h_clr}};
int results[6];
unsigned char unknown;
int final_acc;

static handler lookup(char c)
{
    unsigned char i;
    for (i = 0; i < sizeof cmds / sizeof cmds[0]; i++)
        if (cmds[i].letter == c)
            return cmds[i].fn;
    return 0;
}

void main(void)
{
    static const char prog[] = "c+*?n-*";
    static const int args[] = {5, 12, -3, 0, 0, 100, 4};
    unsigned char i, k = 0;
    for (i = 0; prog[i]; i++) {
        handler h = lookup(prog[i]);
        if (!h) { unknown++; continue; }
        results[k++ % 6] = h(args[i]);
    }
    final_acc = acc;
    FINISH();
}
//= results 00 00 11 00 cd ff 33 00 cf ff 3c ff
//= unknown 01
//= final_acc 3c ff
