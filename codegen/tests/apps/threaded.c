/* A small threaded interpreter in the Forth manner: primitives are
   reached through a table of function pointers, colon words are byte
   code in program memory entered through a return stack, and the data
   stack holds ints. The words compute a factorial, a Fibonacci number,
   a greatest common divisor and a sum of squares. */
//chips 16F877A 16F887 16F628A
//check results depth steps
typedef void (*prim_fn)(void);

static int ds[12];
static unsigned char sp;
static const unsigned char *ip;
static const unsigned char *rs[6];
static unsigned char rsp;
static unsigned char running;

int results[4];
unsigned char depth;
unsigned int steps;

static void push(int v) { ds[sp++] = v; }
static int pop(void) { return ds[--sp]; }

static void p_lit(void) { int v = *ip++; v |= *ip++ << 8; push(v); }
static void p_dup(void) { int a = ds[sp - 1]; push(a); }
static void p_drop(void) { sp--; }
static void p_swap(void) { int t = ds[sp - 1]; ds[sp - 1] = ds[sp - 2]; ds[sp - 2] = t; }
static void p_over(void) { push(ds[sp - 2]); }
static void p_rot(void) { int a = ds[sp - 3]; ds[sp - 3] = ds[sp - 2]; ds[sp - 2] = ds[sp - 1]; ds[sp - 1] = a; }
static void p_add(void) { int b = pop(); ds[sp - 1] += b; }
static void p_sub(void) { int b = pop(); ds[sp - 1] -= b; }
static void p_mul(void) { int b = pop(); ds[sp - 1] *= b; }
static void p_mod(void) { int b = pop(); ds[sp - 1] %= b; }
static void p_zeq(void) { ds[sp - 1] = ds[sp - 1] == 0 ? -1 : 0; }
static void p_branch0(void) { signed char off = (signed char)*ip++; if (!pop()) ip += off; }
static void p_branch(void) { signed char off = (signed char)*ip; ip += off + 1; }
static void p_exit(void) { if (rsp) ip = rs[--rsp]; else running = 0; }

enum { LIT, DUP, DROP, SWAP, OVER, ROT, ADD, SUB, MUL, MOD, ZEQ, BR0, BR, EXIT, CALL };

static const prim_fn prims[] = {
    p_lit, p_dup, p_drop, p_swap, p_over, p_rot, p_add, p_sub, p_mul, p_mod,
    p_zeq, p_branch0, p_branch, p_exit,
};

/* n -- n! : 1 swap begin dup while tuck * swap 1- repeat drop */
static const unsigned char w_fact[] = {
    LIT, 1, 0, SWAP,
    DUP, ZEQ, ZEQ, BR0, 10, DUP, ROT, MUL, SWAP, LIT, 1, 0, SUB, BR, (unsigned char)-15,
    DROP, EXIT,
};
/* n -- fib(n) : 0 1 rot begin dup while >r over + swap r> 1- repeat ... */
static const unsigned char w_fib[] = {
    LIT, 0, 0, LIT, 1, 0, ROT,
    DUP, BR0, 12, ROT, ROT, SWAP, OVER, ADD, ROT, LIT, 1, 0, SUB, BR, (unsigned char)-15,
    DROP, DROP, EXIT,
};
/* a b -- gcd : begin dup while tuck mod repeat drop */
static const unsigned char w_gcd[] = {
    DUP, BR0, 5, SWAP, OVER, MOD, BR, (unsigned char)-8, DROP, EXIT,
};
/* a b -- a*a+b*b, calling a square word */
static const unsigned char w_sq[] = { DUP, MUL, EXIT };
static const unsigned char w_sumsq[] = { CALL, 0, SWAP, CALL, 0, ADD, EXIT };
static const unsigned char *const words[] = { w_sq };

static int run(const unsigned char *w)
{
    unsigned char op;
    ip = w;
    rsp = 0;
    running = 1;
    while (running) {
        op = *ip++;
        steps++;
        if (op == CALL) {
            rs[rsp++] = ip + 1;
            ip = words[*ip];
        } else {
            prims[op]();
        }
    }
    return pop();
}

void main(void)
{
    push(7);
    results[0] = run(w_fact);
    push(20);
    results[1] = run(w_fib);
    push(1071);
    push(462);
    results[2] = run(w_gcd);
    push(12);
    push(-35);
    results[3] = run(w_sumsq);
    depth = sp;
    FINISH();
}
//= results b0 13 6d 1a 15 00 59 05
//= depth 00
//= steps 5a 01
