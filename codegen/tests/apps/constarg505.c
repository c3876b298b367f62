/* Library-style helpers that declare their inputs const, given plain
   RAM arrays and pointers (the 12-bit cores once refused the const
   that such a call adds): an int array summed, a string measured, a
   structure read, each through a pointer to const. */
//chips 16F505 12F509 16F877A
//check total len best
int total;
unsigned char len;
unsigned char best;

struct pair {
    unsigned char a, b;
};

static int sum(const int *p, unsigned char n)
{
    int t = 0;
    while (n--)
        t += *p++;
    return t;
}

static unsigned char length(const char *s)
{
    unsigned char n = 0;
    while (*s++)
        n++;
    return n;
}

static unsigned char larger(const struct pair *p)
{
    return p->a > p->b ? p->a : p->b;
}

int v[3] = {100, -7, 3000};
char name[4] = "mot";
struct pair pr = {12, 200};

void main(void)
{
    int *pv = v;
    total = sum(v, 3) + sum(pv + 1, 2);
    len = length(name);
    best = larger(&pr);
    FINISH();
}
//= total c6 17
//= len 03
//= best c8
