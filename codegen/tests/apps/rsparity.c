/* Reed-Solomon over GF(256) as a radio link's outer code: field products
   by shift and add with the 0x11D polynomial, the generator of four
   parity symbols built by multiplying out its roots, a message encoded
   by polynomial division, the syndromes of the clean and of a damaged
   codeword, and a single error's place and value found from them. */
//chips 16F877A 16F887 16F628A
//check gen parity syn_clean syn_bad where value
unsigned char gen[5];
unsigned char parity[4];
unsigned char syn_clean[4];
unsigned char syn_bad[4];
unsigned char where;
unsigned char value;

static unsigned char gmul(unsigned char a, unsigned char b)
{
    unsigned char p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        b >>= 1;
        a = (a & 0x80) ? (unsigned char)(a << 1) ^ 0x1D : a << 1;
    }
    return p;
}

static unsigned char gpow2(unsigned char n)
{
    unsigned char r = 1;
    while (n--)
        r = gmul(r, 2);
    return r;
}

static unsigned char ginv(unsigned char a)
{
    unsigned char r = a, i;
    /* a^254 = a^-1 */
    for (i = 0; i < 6; i++)
        r = gmul(gmul(r, r), a);
    return gmul(r, r);
}

static void build_gen(void)
{
    unsigned char i, j, root;
    gen[0] = 1;
    for (i = 1; i < 5; i++)
        gen[i] = 0;
    for (i = 0; i < 4; i++) {
        root = gpow2(i);
        for (j = i + 1; j > 0; j--)
            gen[j] = gen[j - 1] ^ gmul(gen[j], root);
        gen[0] = gmul(gen[0], root);
    }
}

static void encode(const unsigned char *msg, unsigned char n, unsigned char *par)
{
    unsigned char i, j, f;
    for (j = 0; j < 4; j++)
        par[j] = 0;
    for (i = 0; i < n; i++) {
        f = msg[i] ^ par[0];
        for (j = 0; j < 3; j++)
            par[j] = par[j + 1] ^ gmul(f, gen[3 - j]);
        par[3] = gmul(f, gen[0]);
    }
}

static void syndromes(const unsigned char *cw, unsigned char n, unsigned char *s)
{
    unsigned char i, k, x, acc;
    for (k = 0; k < 4; k++) {
        x = gpow2(k);
        acc = 0;
        for (i = 0; i < n; i++)
            acc = gmul(acc, x) ^ cw[i];
        s[k] = acc;
    }
}

void main(void)
{
    unsigned char cw[14];
    unsigned char i, loc, xl;
    static const char text[] = "PIC RS code";
    build_gen();
    for (i = 0; i < 10; i++)
        cw[i] = text[i];
    encode(cw, 10, parity);
    for (i = 0; i < 4; i++)
        cw[10 + i] = parity[i];
    syndromes(cw, 14, syn_clean);
    cw[6] ^= 0x5A;
    syndromes(cw, 14, syn_bad);
    /* one error: S1/S0 = X, the locator; S0 is the value */
    xl = gmul(syn_bad[1], ginv(syn_bad[0]));
    for (loc = 0; loc < 14 && gpow2(loc) != xl; loc++)
        continue;
    where = 13 - loc;
    value = syn_bad[0];
    FINISH();
}
//= gen 40 78 36 0f 01
//= parity 80 bf cd c1
//= syn_clean 00 00 00 00
//= syn_bad 5a 06 27 6a
//= where 06
//= value 5a
