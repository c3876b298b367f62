/* A calculator for a keypad terminal: infix expressions with + - * / %
   and parentheses, unary minus, and precedence by the shunting-yard
   method (an operator stack and a value stack of longs), division by
   zero and unbalanced brackets reported as error codes. */
//chips 16F877A
//check results errors
#include <ctype.h>

enum { E_OK, E_SYNTAX, E_DIV0, E_PAREN, E_DEPTH };

static long vals[8];
static char ops[8];
static unsigned char nv, no;

static unsigned char prec(char op)
{
    switch (op) {
    case '+': case '-': return 1;
    case '*': case '/': case '%': return 2;
    case 'n': return 3;          /* unary minus */
    default: return 0;
    }
}

static unsigned char apply(void)
{
    char op = ops[--no];
    long b, a;
    if (op == 'n') {
        if (nv < 1) return E_SYNTAX;
        vals[nv - 1] = -vals[nv - 1];
        return E_OK;
    }
    if (nv < 2) return E_SYNTAX;
    b = vals[--nv];
    a = vals[nv - 1];
    switch (op) {
    case '+': a += b; break;
    case '-': a -= b; break;
    case '*': a *= b; break;
    case '/': if (!b) return E_DIV0; a /= b; break;
    case '%': if (!b) return E_DIV0; a %= b; break;
    }
    vals[nv - 1] = a;
    return E_OK;
}

static unsigned char eval(const char *s, long *out)
{
    unsigned char err, expect_value = 1;
    nv = no = 0;
    while (*s) {
        char c = *s;
        if (c == ' ') { s++; continue; }
        if (isdigit(c)) {
            long v = 0;
            while (isdigit(*s))
                v = v * 10 + (*s++ - '0');
            if (nv == 8) return E_DEPTH;
            vals[nv++] = v;
            expect_value = 0;
            continue;
        }
        s++;
        if (c == '(') {
            if (no == 8) return E_DEPTH;
            ops[no++] = c;
            expect_value = 1;
        } else if (c == ')') {
            while (no && ops[no - 1] != '(')
                if ((err = apply()) != E_OK) return err;
            if (!no) return E_PAREN;
            no--;
            expect_value = 0;
        } else if (prec(c)) {
            if (c == '-' && expect_value)
                c = 'n';
            else if (expect_value)
                return E_SYNTAX;
            /* unary minus binds to the right: pop only higher ones */
            while (no && ops[no - 1] != '(' &&
                   (c == 'n' ? prec(ops[no - 1]) > prec(c) : prec(ops[no - 1]) >= prec(c)))
                if ((err = apply()) != E_OK) return err;
            if (no == 8) return E_DEPTH;
            ops[no++] = c;
            expect_value = 1;
        } else {
            return E_SYNTAX;
        }
    }
    while (no) {
        if (ops[no - 1] == '(') return E_PAREN;
        if ((err = apply()) != E_OK) return err;
    }
    if (nv != 1) return E_SYNTAX;
    *out = vals[0];
    return E_OK;
}

static const char *const exprs[] = {
    "1 + 2 * 3", "(1 + 2) * 3", "-4 * -(2 + 3)", "100000 * 30 / 7", "17 % 5 - 9 / 2",
    "2 * (3 + 4) * (5 - 7)", "1 / 0", "(1 + 2", "1 + 2)", "3 * * 4", "--5", "123456789 - 987654321",
};
#define N (sizeof exprs / sizeof exprs[0])
long results[N];
unsigned char errors[N];

void main(void)
{
    unsigned char i;
    for (i = 0; i < N; i++)
        errors[i] = eval(exprs[i], &results[i]);
    FINISH();
}
//= results 07 00 00 00 09 00 00 00 14 00 00 00 1b 8a 06 00 fe ff ff ff e4 ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00 00 00 64 64 7d cc
//= errors 00 00 00 00 00 00 02 03 03 01 00 00
