/* Loop forms: counting down through zero with wrap, do-while with a
   pre-decrement, while on a post-decrement, goto for a retry loop,
   continue in do-while, and an early return from nested loops. */
//chips 16F877A 16F628A 16F84 16F505 12F509
//check a b c d e f
unsigned char a, b, c, d, e;
unsigned int f;

static unsigned char find(unsigned char want)
{
    unsigned char i, j;
    for (i = 0; i < 10; i++)
        for (j = 0; j < 10; j++)
            if (i * j == want)
                return i * 16 + j;
    return 0xFF;
}

void main(void)
{
    unsigned char i, n, tries;
    for (i = 10; i-- > 0;)
        a += i;
    n = 5;
    do {
        b = b * 3 + n;
    } while (--n);
    n = 4;
    while (n--)
        c += n + 1;
    tries = 0;
retry:
    tries++;
    if (tries < 4)
        goto retry;
    d = tries;
    n = 0;
    do {
        n++;
        if (n & 1) continue;
        e += n;
    } while (n < 9);
    f = find(42) + find(81) * 256u + find(97);
    i = 0;
    i--;
    f += i;
    FINISH();
}
//= a 2d
//= b 23
//= c 0a
//= d 04
//= e 14
//= f 65 9b
