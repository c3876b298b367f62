/* Small value types passed and returned whole, as a motion controller
   writes them: a 2-D vector of ints added, scaled and rotated by quarter
   turns, a fraction reduced by its gcd after every operation, a complex
   product in Q8 fixed point, and structures chosen by a ternary,
   assigned through pointers and compared field by field. */
//chips 16F877A 16F887
//check path fsum cprod equal picked
typedef struct { int x, y; } vec2;
typedef struct { long num; long den; } frac;
typedef struct { int re, im; } cq8;

vec2 path[5];
frac fsum;
cq8 cprod;
unsigned char equal;
vec2 picked;

static vec2 v_add(vec2 a, vec2 b)
{
    a.x += b.x;
    a.y += b.y;
    return a;
}

static vec2 v_scale(vec2 v, signed char k)
{
    vec2 r = { v.x * k, v.y * k };
    return r;
}

static vec2 v_rot90(vec2 v, unsigned char turns)
{
    int t;
    while (turns--) {
        t = v.x;
        v.x = -v.y;
        v.y = t;
    }
    return v;
}

static long gcd(long a, long b)
{
    long t;
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b) {
        t = a % b;
        a = b;
        b = t;
    }
    return a;
}

static frac f_norm(frac f)
{
    long g = gcd(f.num, f.den);
    if (g > 1) {
        f.num /= g;
        f.den /= g;
    }
    if (f.den < 0) {
        f.num = -f.num;
        f.den = -f.den;
    }
    return f;
}

static frac f_mul(frac a, frac b)
{
    frac r;
    r.num = a.num * b.num;
    r.den = a.den * b.den;
    return f_norm(r);
}

static frac f_add(frac a, frac b)
{
    frac r = { a.num * b.den + b.num * a.den, a.den * b.den };
    return f_norm(r);
}

static cq8 c_mul(cq8 a, cq8 b)
{
    cq8 r;
    r.re = (int)(((long)a.re * b.re - (long)a.im * b.im) >> 8);
    r.im = (int)(((long)a.re * b.im + (long)a.im * b.re) >> 8);
    return r;
}

static unsigned char v_eq(const vec2 *a, const vec2 *b)
{
    return a->x == b->x && a->y == b->y;
}

void main(void)
{
    vec2 p = {3, -4}, step = {10, 1};
    frac h = {1, 2}, third = {-1, 3}, acc = {0, 1};
    cq8 a = {256 + 128, -64}, b = {-200, 300};
    unsigned char i;
    vec2 *pp;

    for (i = 0; i < 5; i++) {
        p = v_add(p, v_rot90(step, i));
        path[i] = i & 1 ? v_scale(p, -2) : p;
    }
    for (i = 0; i < 4; i++)
        acc = f_add(acc, f_mul(h, third));      /* 4 * (-1/6) */
    acc = f_add(acc, (frac){7, -5});
    fsum = acc;
    cprod = c_mul(a, b);
    pp = &path[0];
    equal = v_eq(pp, &path[4]) | v_eq(&path[1], &path[1]) << 1;
    picked = path[2].x > path[3].x ? path[2] : v_rot90(path[3], 3);
    FINISH();
}
//= path 0d 00 fd ff e8 ff f2 ff 02 00 06 00 fa ff 08 00 0d 00 fd ff
//= fsum e1 ff ff ff 0f 00 00 00
//= cprod 1f ff f4 01
//= equal 03
//= picked 02 00 06 00
