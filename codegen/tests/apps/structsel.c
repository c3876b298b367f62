/* Structures chosen and copied as whole values: a conditional expression
   selecting one of two structures, chained assignments a = b = c, a
   structure with a char array member initialised from a string, static
   local arrays of structures with initialisers updated across calls, and
   a pointer to a member of an element of a const table. */
//chips 16F877A 16F628A
//check out best names totals lim
#include <string.h>
struct rec { char name[6]; int value; unsigned char hits; };
struct limit { int lo, hi; };
static const struct limit limits[3] = {{-10, 10}, {0, 250}, {-300, -100}};
struct rec out[3];
struct rec best;
char names[3][6];
int totals[3];
int lim[2];

static struct rec *tally(unsigned char k, int v)
{
    static struct rec table[3] = {{"low", 0, 0}, {"mid", 100, 0}, {"high", 1000, 0}};
    table[k].value += v;
    table[k].hits++;
    return &table[k];
}

void main(void)
{
    struct rec a = {"alpha", 5, 1}, b = {"beta", -7, 2}, c;
    unsigned char i;
    const int *p;
    c = a.value > b.value ? a : b;
    out[0] = out[1] = c;
    strcpy(out[1].name, "copy");
    out[2] = (b.hits > a.hits) ? b : a;
    out[2].value *= 3;
    for (i = 0; i < 9; i++) {
        struct rec *r = tally(i % 3, i * 10 - 20);
        if (i == 0 || r->value > best.value)
            best = *r;
    }
    for (i = 0; i < 3; i++) {
        struct rec r = *tally(i, 0);
        strcpy(names[i], r.name);
        totals[i] = r.value + r.hits;
    }
    p = &limits[2].lo;
    lim[0] = *p;
    lim[1] = p[1] - limits[1].hi;
    FINISH();
}
//= out 61 6c 70 68 61 00 05 00 01 63 6f 70 79 00 00 05 00 01 62 65 74 61 00 00 eb ff 02
//= best 68 69 67 68 00 00 42 04 03
//= names 6c 6f 77 00 00 00 6d 69 64 00 00 00 68 69 67 68 00 00
//= totals 22 00 a4 00 46 04
//= lim d4 fe a2 fe
