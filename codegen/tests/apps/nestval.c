/* Values returned whole and used at once as arguments of further calls
   of the same function: structures added inside each other's argument
   lists, three-byte structures through a table of function pointers
   whose arguments are such calls, long squares of squares and a
   selector nested four deep. */
//chips 16F877A 16F628A 16F887
//check r s l q
typedef struct { int x, y; } v2;
typedef struct { unsigned char a, b, c; } t3;
static v2 vadd(v2 a, v2 b) { a.x += b.x; a.y += b.y; return a; }
static v2 mk(int x, int y) { v2 r; r.x = x; r.y = y; return r; }
static t3 t3mix(t3 p, t3 q) { t3 r = {p.a + q.c, p.b ^ q.b, p.c - q.a}; return r; }
typedef t3 (*t3fn)(t3, t3);
static const t3fn tf[2] = {t3mix, t3mix};
v2 r[3];
t3 s[2];
long l[2];
unsigned char q[4];
static long sq(long v) { return v * v; }
static unsigned char pick(unsigned char i, unsigned char a, unsigned char b) { return i ? a : b; }
void main(void)
{
    v2 a = {1, 2}, b = {30, 40};
    t3 x = {1, 2, 3}, y = {10, 20, 30};
    r[0] = vadd(vadd(a, b), vadd(b, mk(5, 6)));
    r[1] = vadd(mk(r[0].y, r[0].x), vadd(mk(1, 1), vadd(a, a)));
    r[2] = vadd(r[1], r[1]);
    s[0] = t3mix(t3mix(x, y), t3mix(y, x));
    s[1] = tf[0](tf[1](x, y), tf[0](s[0], x));
    l[0] = sq(sq(3) + sq(4)) - sq(sq(2));
    l[1] = sq(l[0] / 1000) + sq(-l[0] % 1000);
    q[0] = pick(pick(0, 1, 2), pick(1, 3, 4), pick(0, 5, 6));
    q[1] = pick(q[0] == 3, pick(q[0], 7, 8), 9);
    q[2] = pick(1, pick(1, pick(1, pick(0, 1, 11), 2), 3), 4);
    q[3] = (unsigned char)(pick(1, 2, 3) + pick(0, 4, 5) * pick(1, 6, 7));
    FINISH();
}
//= r 42 00 58 00 5b 00 47 00 b6 00 8e 00
//= s 3c 00 ec 0a 14 ba
//= l 61 02 00 00 c1 a8 05 00
//= q 03 07 0b 20
