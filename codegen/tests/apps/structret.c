/* Structures as values the way a vector-math helper library uses them:
   functions returning small structures, results used directly with a
   member taken, chosen by a conditional, stored through pointers and in
   arrays, passed by value into other calls, and compared member by
   member. */
//chips 16F877A 16F887 16F628A 16F690
//check pts acc best norm1 eq
struct pt {
    int x, y;
};

struct seg {
    struct pt a, b;
    unsigned char tag;
};

struct pt pts[5];
struct pt acc;
struct seg best;
unsigned int norm1[3];
unsigned char eq;

static struct pt mk(int x, int y)
{
    struct pt p;
    p.x = x;
    p.y = y;
    return p;
}

static struct pt add(struct pt a, struct pt b)
{
    return mk(a.x + b.x, a.y + b.y);
}

static struct pt rot90(struct pt p)
{
    struct pt r = { -p.y, p.x };
    return r;
}

static unsigned int manhattan(struct pt a, struct pt b)
{
    int dx = a.x - b.x, dy = a.y - b.y;
    return (unsigned int)(dx < 0 ? -dx : dx) + (unsigned int)(dy < 0 ? -dy : dy);
}

static struct seg longer(const struct seg *s, const struct seg *t)
{
    return manhattan(s->a, s->b) >= manhattan(t->a, t->b) ? *s : *t;
}

void main(void)
{
    struct seg s1, s2;
    struct pt *pp = pts;
    unsigned char i;
    pts[0] = mk(3, -4);
    for (i = 1; i < 5; i++, pp++)
        pp[1] = add(rot90(*pp), mk(i, i * 2));
    acc = mk(0, 0);
    for (i = 0; i < 5; i++)
        acc = add(acc, pts[i]);
    acc.x += rot90(acc).x * 2;
    s1.a = pts[1];
    s1.b = pts[3];
    s1.tag = 1;
    s2.a = mk(100, 100);
    s2.b = add(s2.a, mk(-7, 9));
    s2.tag = 2;
    best = longer(&s1, &s2);
    best.b.y -= mk(1, 2).y;
    norm1[0] = manhattan(pts[0], pts[4]);
    norm1[1] = manhattan(best.a, best.b);
    norm1[2] = manhattan(mk(-30000, 0), mk(30000, 5));
    s1 = s2;
    eq = s1.a.x == s2.a.x && s1.b.y == s2.b.y && s1.tag == 2;
    FINISH();
}
//= pts 03 00 fc ff 05 00 05 00 fd ff 09 00 fa ff 03 00 01 00 02 00
//= acc e2 ff 0f 00
//= best 64 00 64 00 5d 00 6b 00 02
//= norm1 08 00 0e 00 a5 15
//= eq 01
