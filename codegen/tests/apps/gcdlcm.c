/* Number theory for a frequency synthesiser's set-up: Euclid's and the
   binary GCD of longs, the LCM of a table of periods, a modular power
   with a product kept below 2^31 by a doubling multiply, and the
   reduced fraction of two clock rates. */
//chips 16F877A 16F628A
//check gcds lcm_all powmods num den binsteps
typedef unsigned long u32;

u32 gcd(u32 a, u32 b)
{
    while (b) {
        u32 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

unsigned char binsteps;

u32 bgcd(u32 a, u32 b)
{
    unsigned char shift = 0;
    if (a == 0) return b;
    if (b == 0) return a;
    while (((a | b) & 1) == 0) { a >>= 1; b >>= 1; shift++; }
    while ((a & 1) == 0) a >>= 1;
    do {
        binsteps++;
        while ((b & 1) == 0) b >>= 1;
        if (a > b) { u32 t = a; a = b; b = t; }
        b -= a;
    } while (b != 0);
    return a << shift;
}

static u32 mulmod(u32 a, u32 b, u32 m)
{
    u32 r = 0;
    a %= m;
    while (b) {
        if (b & 1) {
            r += a;
            if (r >= m) r -= m;
        }
        a <<= 1;
        if (a >= m) a -= m;
        b >>= 1;
    }
    return r;
}

u32 powmod(u32 base, u32 e, u32 m)
{
    u32 r = 1 % m;
    while (e) {
        if (e & 1) r = mulmod(r, base, m);
        base = mulmod(base, base, m);
        e >>= 1;
    }
    return r;
}

static const u32 pairs[][2] = {
    {1071, 462}, {20000000, 115200}, {4000000, 9600}, {0, 77}, {65536, 1048576}, {2147483647, 1000003},
};
u32 gcds[6];
u32 lcm_all;
u32 powmods[3];
u32 num, den;

void main(void)
{
    unsigned char i;
    static const unsigned int periods[] = {12, 18, 20, 35, 49};
    for (i = 0; i < 6; i++) {
        gcds[i] = gcd(pairs[i][0], pairs[i][1]);
        if (bgcd(pairs[i][0], pairs[i][1]) != gcds[i])
            gcds[i] = 0xDEADu;
    }
    lcm_all = 1;
    for (i = 0; i < sizeof periods / sizeof periods[0]; i++)
        lcm_all = lcm_all / gcd(lcm_all, periods[i]) * periods[i];
    powmods[0] = powmod(2, 100, 1000000007UL);
    powmods[1] = powmod(7, 65537UL, 1000003UL);
    powmods[2] = powmod(123456789UL, 3, 1000UL);
    {
        u32 g = gcd(20000000UL, 44100UL);
        num = 20000000UL / g;
        den = 44100UL / g;
    }
    FINISH();
}
//= gcds 15 00 00 00 00 19 00 00 80 0c 00 00 4d 00 00 00 00 00 01 00 01 00 00 00
//= lcm_all 74 22 00 00
//= powmods 55 3e 32 3a 49 75 0d 00 45 00 00 00
//= num 40 0d 03 00
//= den b9 01 00 00
//= binsteps 2c
