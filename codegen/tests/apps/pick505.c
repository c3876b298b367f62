/* Records chosen through pointers and ternaries on a 12-bit core: the
   larger member picked by ?: through a structure pointer, a pointer to
   one of two records picked and updated, a union's first member read
   through a pointer to the union. */
//chips 16F505 12F509 16F877A
//check best picked r1 r2 low
struct range {
    unsigned char lo, hi;
};
union word {
    unsigned char low;
    unsigned int all;
};
struct range r1 = {10, 200}, r2 = {90, 30};
unsigned char best[2], picked, low;

static unsigned char larger(const struct range *r)
{
    return r->lo > r->hi ? r->lo : r->hi;
}

static unsigned char first_byte(const union word *w)
{
    return w->low ? w->low : 0xEE;
}

void main(void)
{
    struct range *p;
    union word w;
    unsigned char k;
    best[0] = larger(&r1);
    best[1] = larger(&r2);
    for (k = 0; k < 3; k++) {
        p = k & 1 ? &r1 : &r2;
        p->lo = p->lo > 50 ? p->lo - 50 : p->lo + 7;
        picked += p->hi;
    }
    w.all = 0x1234;
    low = first_byte(&w);
    FINISH();
}
//= best c8 5a
//= picked 04
//= r1 11 c8
//= r2 2f 1e
//= low 34
