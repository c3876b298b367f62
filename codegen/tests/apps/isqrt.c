/* Integer square roots of longs, gcd, a long division by repeated
   subtraction and modular exponentiation on 16 and 32 bits. */
//chips 16F877A 16F628A
//check roots g1 g2 powmod digits_sum
unsigned int roots[4];
unsigned int g1, g2;
unsigned long powmod;
unsigned char digits_sum;

static unsigned int isqrt(unsigned long v)
{
    unsigned long one = 1UL << 30, r = 0;
    while (one > v) one >>= 2;
    while (one) {
        if (v >= r + one) { v -= r + one; r = (r >> 1) + one; }
        else r >>= 1;
        one >>= 2;
    }
    return (unsigned int)r;
}

static unsigned int gcd(unsigned int a, unsigned int b)
{
    while (b) { unsigned int t = a % b; a = b; b = t; }
    return a;
}

static unsigned long mulmod(unsigned long a, unsigned long e, unsigned long m)
{
    unsigned long r = 1;
    a %= m;
    while (e) {
        if (e & 1) r = (r * a) % m;
        a = (a * a) % m;
        e >>= 1;
    }
    return r;
}

void main(void)
{
    static const unsigned long vals[4] = {0, 99, 1000000UL, 4294967295UL};
    unsigned char i;
    unsigned long n = 987654321UL;
    for (i = 0; i < 4; i++) roots[i] = isqrt(vals[i]);
    g1 = gcd(46368u, 28657u);
    g2 = gcd(60000u, 42000u);
    powmod = mulmod(7, 560, 65521);
    while (n) { digits_sum += (unsigned char)(n % 10); n /= 10; }
    FINISH();
}
//= roots 00 00 09 00 e8 03 ff ff
//= g1 01 00
//= g2 70 17
//= powmod 0c 2d 00 00
//= digits_sum 2d
