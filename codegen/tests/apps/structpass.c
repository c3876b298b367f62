/* Structs assigned whole, passed and returned by value: a nested
   struct with an array member, a function that returns a modified copy,
   an array of structs assigned element by element, and a copy through
   pointers. */
//chips 16F877A 16F628A
//check a b c list cmpres
typedef struct { int x, y; } point_t;
typedef struct {
    point_t origin;
    unsigned char name[5];
    long area;
} shape_t;
shape_t a, b, c;
point_t list[4];
unsigned char cmpres;

static point_t add(point_t p, point_t q)
{
    point_t r;
    r.x = p.x + q.x;
    r.y = p.y + q.y;
    return r;
}

static shape_t grow(shape_t s, int by)
{
    s.origin.x -= by;
    s.origin.y -= by;
    s.name[4] = '+';
    s.area = s.area * 2 + by;
    return s;
}

static unsigned char same(const shape_t *p, const shape_t *q)
{
    unsigned char i;
    if (p->origin.x != q->origin.x || p->origin.y != q->origin.y || p->area != q->area)
        return 0;
    for (i = 0; i < sizeof p->name; i++)
        if (p->name[i] != q->name[i])
            return 0;
    return 1;
}

void main(void)
{
    point_t step = {3, -2}, at = {100, 50};
    shape_t *pa = &a;
    unsigned char i;
    a.origin = at;
    a.name[0] = 'B';
    a.name[1] = 'O';
    a.name[2] = 'X';
    a.area = 70000L;
    b = grow(a, 7);
    c = b;
    cmpres = same(&b, &c) | same(&a, &b) << 1;
    c.origin = add(c.origin, step);
    *pa = grow(*pa, -1);
    list[0] = at;
    for (i = 1; i < 4; i++)
        list[i] = add(list[i - 1], step);
    list[3] = list[1];
    cmpres |= same(&a, &b) << 2;
    FINISH();
}
//= a 65 00 33 00 42 4f 58 00 2b df 22 02 00
//= b 5d 00 2b 00 42 4f 58 00 2b e7 22 02 00
//= c 60 00 29 00 42 4f 58 00 2b e7 22 02 00
//= list 64 00 32 00 67 00 30 00 6a 00 2e 00 67 00 30 00
//= cmpres 01
