/* Structures by value: passed to and returned from functions, assigned
   whole, with arrays inside indexed by variables, and members updated by
   compound assignment through pointers. */
//chips 16F877A 16F628A
//check r_a r_b r_c r_d r_e hist
struct vec { int x, y; };
struct track { struct vec pos; unsigned char hits[4]; long dist; };
int r_a, r_b, r_c;
long r_d;
unsigned char r_e;
unsigned char hist[4];

static struct vec add(struct vec a, struct vec b)
{
    struct vec r;
    r.x = a.x + b.x;
    r.y = a.y + b.y;
    return r;
}

static struct vec scale(struct vec v, signed char k)
{
    v.x *= k;
    v.y *= k;
    return v;
}

static void move(struct track *t, struct vec d, unsigned char lane)
{
    t->pos = add(t->pos, d);
    t->hits[lane & 3] += 1;
    t->hits[(lane + 1) & 3] ^= 0x10;
    t->dist += (long)(d.x < 0 ? -d.x : d.x) + (d.y < 0 ? -d.y : d.y);
    (*t).pos.y -= 1;
}

void main(void)
{
    static const struct vec steps[5] = {{3, 4}, {-10, 2}, {100, -50}, {0, 0}, {-7, -7}};
    struct track t = {{1, 1}, {0, 0, 0, 0}, 0};
    struct track copy;
    unsigned char i;
    for (i = 0; i < 5; i++)
        move(&t, scale(steps[i], (signed char)(i - 2)), i * 3);
    copy = t;
    copy.pos.x += 1000;
    r_a = t.pos.x;
    r_b = t.pos.y;
    r_c = copy.pos.x;
    r_d = copy.dist;
    r_e = copy.hits[1] + t.hits[2];
    for (i = 0; i < 4; i++)
        hist[i] = copy.hits[i];
    FINISH();
}
//= r_a f7 ff
//= r_b e4 ff
//= r_c df 03
//= r_d 36 00 00 00
//= r_e 12
//= hist 12 01 11 11
