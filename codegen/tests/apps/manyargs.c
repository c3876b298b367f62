/* Functions with long parameter lists, as generated configuration code
   has them: ten arguments of mixed sizes (chars, ints, longs, a pointer,
   a structure by value), calls with arguments that are themselves calls
   of such functions, locals initialised from the parameters in arrays
   and structures, and a static local table filled on first use. */
//chips 16F877A 16F887 16F628A 16F690
//check res packed firsts
struct pair {
    unsigned char lo;
    int hi;
};

long res[4];
unsigned char packed[18];
unsigned char firsts;

static long ten(unsigned char a, int b, long c, signed char d, unsigned int e,
                const unsigned char *f, struct pair g, unsigned long h, char i, int j)
{
    long loc[3] = { c, (long)b * d, (long)e - j };
    struct pair q = { (unsigned char)(g.lo + a), g.hi - b };
    return loc[0] + loc[1] - loc[2] + f[1] + (long)q.lo * q.hi + (long)(h >> 8) + i;
}

static unsigned char nine(unsigned char a, unsigned char b, unsigned char c, unsigned char d,
                          unsigned char e, unsigned char f, unsigned char g, unsigned char h,
                          unsigned char *out)
{
    unsigned char k = 0;
    out[k++] = a; out[k++] = b; out[k++] = c; out[k++] = d;
    out[k++] = e; out[k++] = f; out[k++] = g; out[k++] = h;
    return a ^ b ^ c ^ d ^ e ^ f ^ g ^ h;
}

static unsigned int table_at(unsigned char k)
{
    static unsigned int table[8];
    static bit ready;
    unsigned char i;
    if (!ready) {
        for (i = 0; i < 8; i++)
            table[i] = (i + 1) * (i + 3) * 11;
        ready = 1;
        firsts++;
    }
    return table[k & 7];
}

void main(void)
{
    static const unsigned char bytes[3] = { 5, 77, 9 };
    struct pair p = { 200, -1000 };
    unsigned char x;
    res[0] = ten(1, 2, 3, 4, 5, bytes, p, 0x12345678UL, 'A', 6);
    p.lo = 7;
    res[1] = ten(250, -300, -70000L, -100, 60000u, bytes + 1, p, 0xFFFFFFFFUL, -1, -32768);
    res[2] = ten((unsigned char)res[0], (int)res[1], res[0] - res[1], (signed char)table_at(3),
                 table_at(5), bytes, p, (unsigned long)res[1], 0, (int)table_at(1));
    x = nine(1, 2, 4, 8, 16, 32, 64, 128, packed);
    packed[8] = x;
    packed[17] = nine(table_at(0), table_at(1), table_at(2), table_at(3), 0, 0, 0, x, packed + 9) + 0;
    res[3] = ten(packed[17], 0, 0, 0, 0, packed, p, 0, 0, 0);
    FINISH();
}
//= res 36 22 0f 00 ab f7 fd 00 68 f2 12 ff b2 3c ff ff
//= packed 01 02 04 08 10 20 40 80 ff 21 58 a5 08 00 00 00 ff 2b
//= firsts 01
