/* A 12F509 program that fills both pages of its program memory: a
   constant message table, a 120-byte table and enough routines that
   calls and returns cross the page boundary both ways, with a routine
   called from each page and results passed back across. */
//chips 12F509 16F505 16F630
//check sums crossed text_sum
#define R8(a) a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7
static const unsigned char ramp[120] = {
    R8(3), R8(17), R8(29), R8(41), R8(53), R8(67), R8(79), R8(91), R8(103), R8(117),
    R8(131), R8(149), R8(151), R8(163), R8(177)};
static const char text[] = "the quick brown fox jumps over the lazy dog";
unsigned int sums[3];
unsigned char crossed;
unsigned int text_sum;

static unsigned char f1(unsigned char v) { return v * 3 + ramp[v % 120]; }
static unsigned char f2(unsigned char v) { return f1(v) ^ ramp[(unsigned char)(v + 50) % 120]; }
static unsigned char f3(unsigned char v, unsigned char w) { return (unsigned char)(f2(v) - w); }
static unsigned int f4(unsigned char n)
{
    unsigned int s = 0;
    unsigned char k;
    for (k = 0; k < n; k++)
        s += f3(k, n) + (s >> 9);
    return s;
}
static unsigned int f5(const char *p)
{
    unsigned int s = 0;
    while (*p)
        s = (s << 2 | s >> 14) + (unsigned char)*p++;
    return s;
}
static unsigned char f6(unsigned int a, unsigned int b)
{
    unsigned char c = 0;
    while (a != b) {
        if (a > b)
            a -= b;
        else
            b -= a;
        c++;
    }
    return c;
}

void main(void)
{
    unsigned char k;
    for (k = 0; k < 3; k++)
        sums[k] = f4(40 + k * 70);
    crossed = f6(sums[0] | 1, sums[1] | 1) + f3(200, 7);
    text_sum = f5(text);
    FINISH();
}
//= sums d4 13 76 41 ca 77
//= crossed e6
//= text_sum 72 a5
