/* A console's arithmetic by operator precedence without recursion: a
   value stack and an operator stack, the text read through a pointer to
   the line pointer that helpers advance, unary minus as an operator of
   its own, parentheses nested deeply, hexadecimal constants, and errors
   (division by zero, a missing or extra parenthesis, a stray character)
   reported by code with the place in the line. */
//chips 16F877A 16F887
//check results errs where
long results[8];
unsigned char errs[8];
unsigned char where[8];

static long vals[8];
static char ops[12];
static unsigned char nv, no, err;

static void skip(const char **pp)
{
    while (**pp == ' ')
        ++*pp;
}

static long number(const char **pp)
{
    long v = 0;
    const char *p = *pp;
    char c;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2;; p++) {
            c = *p;
            if (c >= '0' && c <= '9') v = v << 4 | (c - '0');
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') v = v << 4 | ((c | 0x20) - 'a' + 10);
            else break;
        }
    } else {
        while (*p >= '0' && *p <= '9')
            v = v * 10 + (*p++ - '0');
    }
    *pp = p;
    return v;
}

static unsigned char prec(char op)
{
    switch (op) {
    case '~': return 3;              /* unary minus */
    case '*': case '/': case '%': return 2;
    case '+': case '-': return 1;
    default: return 0;               /* '(' */
    }
}

static void apply(void)
{
    char op = ops[--no];
    long b, a;
    if (op == '~') {
        vals[nv - 1] = -vals[nv - 1];
        return;
    }
    b = vals[--nv];
    a = vals[nv - 1];
    switch (op) {
    case '+': a += b; break;
    case '-': a -= b; break;
    case '*': a *= b; break;
    default:
        if (b == 0) {
            err = 1;
            a = 0;
        } else if (op == '/') {
            a /= b;
        } else {
            a %= b;
        }
    }
    vals[nv - 1] = a;
}

static long evaluate(const char *s, unsigned char *at)
{
    const char *p = s;
    bit want_value = 1;
    char c;
    nv = no = err = 0;
    for (;;) {
        skip(&p);
        c = *p;
        if (want_value) {
            if (c == '-') {
                ops[no++] = '~';
                p++;
            } else if (c == '(') {
                ops[no++] = '(';
                p++;
            } else if (c >= '0' && c <= '9') {
                vals[nv++] = number(&p);
                want_value = 0;
            } else {
                err = 3;
                break;
            }
            continue;
        }
        if (c == ')') {
            while (no && ops[no - 1] != '(')
                apply();
            if (!no) {
                err = 2;
                break;
            }
            no--;
            p++;
            continue;
        }
        if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%') {
            while (no && prec(ops[no - 1]) >= prec(c))
                apply();
            ops[no++] = c;
            p++;
            want_value = 1;
            continue;
        }
        if (c) {
            err = 4;
            break;
        }
        while (no && !err) {
            if (ops[no - 1] == '(') {
                err = 2;
                break;
            }
            apply();
        }
        break;
    }
    *at = (unsigned char)(p - s);
    return err ? 0 : vals[0];
}

void main(void)
{
    static const char *const lines[8] = {
        "1 + 2 * 3",
        "(1 + 2) * -(3 - 10) % 5",
        "0x7FFF * 0x10001 - 100000 / 7",
        "((((((12))))))-((-4))*(((2)))",
        "5 / (3 - 3)",
        "(8 + 2",
        "6 * 7 $",
        "--0x10 - -3) * 2",
    };
    unsigned char k;
    for (k = 0; k < 8; k++) {
        results[k] = evaluate(lines[k], &where[k]);
        errs[k] = err;
    }
    FINISH();
}
//= results 07 00 00 00 01 00 00 00 32 48 ff 7f 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= errs 00 00 00 00 01 02 04 02
//= where 09 17 1d 1d 0b 06 06 0b
