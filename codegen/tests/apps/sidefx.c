/* Side effects where compilers get them twice or not at all: an index
   that is a call inside a compound assignment, a member of a structure
   reached through a call, ++ and |= through pointers that step, sizeof
   of expressions that must not be evaluated, short-circuit operators
   guarding calls, and negative subscripts of a pointer into an array. */
//chips 16F877A 16F628A 16F690 16F887 16F88
//check calls arr longs recs sz guard neg
unsigned char calls;
unsigned char arr[6];
long longs[4];
struct rec {
    int x;
    unsigned char f;
} recs[3];
unsigned char sz[4];
unsigned char guard;
int neg[3];

static unsigned char idx(unsigned char k)
{
    calls++;
    return k % 6;
}

static struct rec *rec_at(unsigned char k)
{
    calls += 16;
    return &recs[k];
}

static bit check(unsigned char v)
{
    calls++;
    return v & 1;
}

void main(void)
{
    unsigned char i = 0, *p;
    long *lp = longs;
    int *ip;
    int vals[5] = { 10, 20, 30, 40, 50 };
    arr[idx(7)] += 5;
    arr[idx(8)] |= arr[idx(1)] << 2;
    arr[idx(3)]++;
    --arr[idx(9)];
    rec_at(1)->x += 300;
    rec_at(2)->f |= 0x81;
    rec_at(1)->x <<= 2;
    recs[0] = *rec_at(1);
    p = arr;
    *p++ |= 0x40;
    *p++ += 9;
    ++*p;
    (*p)++;
    *lp++ = 70000L;
    *lp = *(lp - 1) * 3;
    ++*lp;
    (*lp++)--;
    *lp++ += 5;
    lp[0] = -lp[-1] - 1;
    sz[0] = sizeof(i++);
    sz[1] = sizeof(arr[idx(0)]);
    sz[2] = sizeof recs[calls++].x;
    sz[3] = i + calls;
    if (check(3) || check(5))
        guard |= 1;
    if (check(2) && check(4))
        guard |= 2;
    guard |= (check(6) ? 4 : 0) | (check(7) ? 8 : 0);
    ip = &vals[4];
    neg[0] = ip[-1] + ip[-4];
    ip -= 2;
    neg[1] = *(ip - 2) * ip[2];
    neg[2] = (int)(&vals[4] - ip) * ip[-1];
    FINISH();
}
//= calls 49
//= arr 40 0e 16 00 00 00
//= longs 70 11 01 00 50 34 03 00 05 00 00 00 fa ff ff ff
//= recs b0 04 00 b0 04 00 00 00 81
//= sz 01 01 02 45
//= guard 09
//= neg 32 00 f4 01 28 00
