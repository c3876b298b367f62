/* A pocket calculator's operations kept in a table of function pointers
   on floats, as its key handler dispatches them: binary operations,
   unary ones of another shape, a conversion to a display integer
   through a pointer too, keys fed from a script with a small operand
   stack; only +, -, * and / so the IEEE results are exact. */
//chips 16F877A 16F887
//options --float=32 --double=32
//check stack depth shown errors
typedef float (*binary_op)(float, float);
typedef float (*unary_op)(float);

static float op_add(float a, float b) { return a + b; }
static float op_sub(float a, float b) { return a - b; }
static float op_mul(float a, float b) { return a * b; }
static float op_div(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
static float op_neg(float a) { return -a; }
static float op_half(float a) { return a * 0.5f; }
static float op_recip(float a) { return 1.0f / a; }
static long to_display(float a) { return (long)(a * 1000.0f); }

struct key {
    char code;
    binary_op bin;
    unary_op un;
};

static const struct key keys[] = {
    { '+', op_add, 0 }, { '-', op_sub, 0 }, { '*', op_mul, 0 }, { '/', op_div, 0 },
    { 'n', 0, op_neg }, { 'h', 0, op_half }, { 'r', 0, op_recip },
};

float stack[6];
unsigned char depth;
long shown[4];
unsigned char errors;

static long (*display)(float) = to_display;

static void press(char c)
{
    unsigned char i;
    if (c >= '0' && c <= '9') {
        if (depth < 6)
            stack[depth++] = c - '0';
        else
            errors++;
        return;
    }
    for (i = 0; i < sizeof keys / sizeof keys[0]; i++) {
        if (keys[i].code != c)
            continue;
        if (keys[i].bin) {
            if (depth < 2) { errors++; return; }
            depth--;
            stack[depth - 1] = keys[i].bin(stack[depth - 1], stack[depth]);
        } else {
            if (depth < 1) { errors++; return; }
            stack[depth - 1] = keys[i].un(stack[depth - 1]);
        }
        return;
    }
    errors++;
}

void main(void)
{
    static const char script[] = "34+7*h 92/r- 5n3*+ 8r6r+ 0/ ? +";
    const char *s;
    unsigned char k = 0;
    for (s = script; *s; s++) {
        if (*s == ' ') {
            if (depth && k < 4)
                shown[k++] = display(stack[depth - 1]);
            continue;
        }
        press(*s);
    }
    FINISH();
}
//= stack c8 71 14 41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= depth 01
//= shown b4 5f 00 00 d5 5e 00 00 3d 24 00 00 23 01 00 00
//= errors 01
