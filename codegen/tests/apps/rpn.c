/* An RPN calculator over a token string: an int stack, a switch on the
   operator character, number parsing with a sign, and errors for
   underflow and division by zero. */
//chips 16F877A 16F628A
//check results errors depth
int results[4];
unsigned char errors[4];
unsigned char depth;
static int stack[8];
static unsigned char sp;
static unsigned char err;

static void push(int v)
{
    if (sp < sizeof stack / sizeof stack[0]) stack[sp++] = v;
    else err |= 1;
}

static int pop(void)
{
    if (sp) return stack[--sp];
    err |= 2;
    return 0;
}

static int eval(const char *s)
{
    int a, b;
    sp = 0;
    err = 0;
    while (*s) {
        char c = *s++;
        if (c == ' ') continue;
        if ((c >= '0' && c <= '9') || (c == '~' && *s >= '0' && *s <= '9')) {
            unsigned char neg = c == '~';
            int v = neg ? 0 : c - '0';
            while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
            push(neg ? -v : v);
            continue;
        }
        b = pop();
        a = pop();
        switch (c) {
        case '+': push(a + b); break;
        case '-': push(a - b); break;
        case '*': push(a * b); break;
        case '/':
            if (b == 0) { err |= 4; push(0); }
            else push(a / b);
            break;
        case '%': push(b ? a % b : 0); break;
        case '&': push(a & b); break;
        default: err |= 8; break;
        }
    }
    depth += sp;
    return pop();
}

void main(void)
{
    static const char *const exprs[4] = {"3 4 + 12 *", "~100 7 / 3 %", "5 0 /", "1 2 3 + + + 9 ?"};
    unsigned char i;
    for (i = 0; i < 4; i++) {
        results[i] = eval(exprs[i]);
        errors[i] = err;
    }
    FINISH();
}
//= results 54 00 fe ff 00 00 00 00
//= errors 00 00 04 0a
//= depth 03
