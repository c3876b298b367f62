/* A tiny Forth as a debugging console carries one: words split from an
   input line, numbers pushed on a data stack of ints, built-in words in
   a const table of names and handler pointers, ': name ... ;' defining
   new words kept as token strings, and the output formatted into a
   buffer. */
//chips 16F877A
//check out nout depth errors
#include <string.h>
#include <stdlib.h>
static int stack[12];
static unsigned char sp;
char out[48];
unsigned char nout;
unsigned char depth, errors;

static void push(int v) { if (sp < 12) stack[sp++] = v; else errors++; }
static int pop(void) { if (sp) return stack[--sp]; errors++; return 0; }

static void emit_num(int v)
{
    char buf[8];
    unsigned char n = 0;
    unsigned int u = v < 0 ? -v : v;
    if (v < 0) out[nout++] = '-';
    do { buf[n++] = '0' + u % 10; u /= 10; } while (u);
    while (n) out[nout++] = buf[--n];
    out[nout++] = ' ';
}

static void w_add(void) { int b = pop(); push(pop() + b); }
static void w_sub(void) { int b = pop(); push(pop() - b); }
static void w_mul(void) { int b = pop(); push(pop() * b); }
static void w_div(void) { int b = pop(); int a = pop(); if (b) push(a / b); else { errors++; push(0); } }
static void w_dup(void) { int a = pop(); push(a); push(a); }
static void w_swap(void) { int b = pop(); int a = pop(); push(b); push(a); }
static void w_drop(void) { pop(); }
static void w_over(void) { int b = pop(); int a = pop(); push(a); push(b); push(a); }
static void w_dot(void) { emit_num(pop()); }
static void w_neg(void) { push(-pop()); }

struct builtin {
    const char *name;
    void (*fn)(void);
};
static const struct builtin builtins[] = {
    {"+", w_add}, {"-", w_sub}, {"*", w_mul}, {"/", w_div}, {"DUP", w_dup},
    {"SWAP", w_swap}, {"DROP", w_drop}, {"OVER", w_over}, {".", w_dot}, {"NEGATE", w_neg},
};

#define NUSER 4
static char user_name[NUSER][8];
static char user_body[NUSER][24];
static unsigned char nuser;

/* the next word of *at, cut off in place; 0 at the end of the text */
static char *next_word(char **at)
{
    char *w = *at, *end;
    while (*w == ' ') w++;
    if (!*w) return 0;
    end = w;
    while (*end && *end != ' ') end++;
    if (*end) *end++ = 0;
    *at = end;
    return w;
}

static signed char find_user(const char *w)
{
    unsigned char i;
    for (i = 0; i < nuser; i++)
        if (!strcmp(w, user_name[i]))
            return i;
    return -1;
}

/* a built-in word or a number */
static void run_simple(char *w)
{
    unsigned char i;
    for (i = 0; i < sizeof builtins / sizeof builtins[0]; i++)
        if (!strcmp(w, builtins[i].name)) {
            builtins[i].fn();
            return;
        }
    if ((w[0] >= '0' && w[0] <= '9') || (w[0] == '-' && w[1]))
        push(atoi(w));
    else
        errors++;
}

/* a definition's words, the user's words in it replaced by their bodies */
static void define(char *name, char *body)
{
    char *w, *d = user_body[nuser];
    strcpy(user_name[nuser], name);
    *d = 0;
    while ((w = next_word(&body)) != 0) {
        signed char u = find_user(w);
        if (*d) strcat(d, " ");
        strcat(d, u >= 0 ? user_body[u] : w);
    }
    nuser++;
}

static void run_line(char *line)
{
    char *w;
    while ((w = next_word(&line)) != 0) {
        signed char u;
        if (w[0] == ':' && !w[1] && nuser < NUSER) {
            char *semi = strchr(line, ';');
            char *name = next_word(&line);
            *semi = 0;
            define(name, line);
            line = semi + 1;
            continue;
        }
        u = find_user(w);
        if (u >= 0) {
            char copy[24], *at = copy, *x;
            strcpy(copy, user_body[u]);
            while ((x = next_word(&at)) != 0)
                run_simple(x);
        } else
            run_simple(w);
    }
}

void main(void)
{
    char line[40];
    strcpy(line, "2 3 + 4 * .");
    run_line(line);
    strcpy(line, ": SQ DUP * ; 7 SQ .");
    run_line(line);
    strcpy(line, ": CUBE DUP SQ * ; -3 CUBE .");
    run_line(line);
    strcpy(line, "100 7 / . 1 2 OVER . . . FOO");
    run_line(line);
    strcpy(line, "10 0 / . 5 NEGATE 9 SWAP - .");
    run_line(line);
    out[nout] = 0;
    depth = sp;
    FINISH();
}
//= out 32 30 20 34 39 20 2d 32 37 20 31 34 20 31 20 32 20 31 20 30 20 31 34 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= nout 18
//= depth 00
//= errors 02
