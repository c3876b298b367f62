/* Locals that must survive the calls made while they are live, in a
   program whose functions share RAM where they are never active at once:
   a caller keeps a block of locals across calls made directly, through a
   pointer and through a pointer held in a structure, the callees having
   blocks of their own, on a chip with little RAM; the values are checked
   after every call. */
//chips 16F628A 16F690 16F877A
//check ok_mask sums final
unsigned char ok_mask;
unsigned int sums[4];
unsigned long final;

struct job {
    unsigned int (*run)(unsigned char);
    unsigned char arg;
};

static unsigned int leaf_a(unsigned char k)
{
    unsigned char t[12];
    unsigned char i;
    unsigned int s = 0;
    for (i = 0; i < 12; i++)
        t[i] = k + i * 5;
    for (i = 0; i < 12; i++)
        s += t[i] * (i + 1);
    return s;
}

static unsigned int leaf_b(unsigned char k)
{
    unsigned int w[6];
    unsigned char i;
    for (i = 0; i < 6; i++)
        w[i] = (unsigned int)k << i;
    return w[0] ^ w[1] ^ w[2] ^ w[3] ^ w[4] ^ w[5];
}

static unsigned int middle(unsigned char k, struct job *j)
{
    unsigned char keep[10];
    unsigned long acc = 0;
    unsigned char i;
    unsigned int r;
    for (i = 0; i < 10; i++)
        keep[i] = k ^ (i * 17);
    r = leaf_a(k);
    r += j->run(j->arg);
    for (i = 0; i < 10; i++)
        acc = acc * 3 + keep[i];
    if ((unsigned char)acc == (unsigned char)((k ^ 0x99) * 3 + (k ^ 0x88)))
        ok_mask |= 0x10;
    return r + (unsigned int)acc;
}

static unsigned int top(unsigned char k)
{
    unsigned char before[16];
    unsigned int (*fp)(unsigned char) = (k & 1) ? leaf_a : leaf_b;
    struct job j;
    unsigned char i, bad = 0;
    unsigned int r;
    for (i = 0; i < 16; i++)
        before[i] = (unsigned char)(k * 7 + i * i);
    j.run = (k & 2) ? leaf_b : leaf_a;
    j.arg = k + 1;
    r = fp(k);
    r += middle(k, &j);
    r += j.run(before[3]);
    for (i = 0; i < 16; i++)
        if (before[i] != (unsigned char)(k * 7 + i * i))
            bad++;
    if (!bad)
        ok_mask |= 1 << (k & 3);
    return r;
}

void main(void)
{
    unsigned char k;
    for (k = 0; k < 4; k++) {
        sums[k] = top(k * 29 + 3);
        final = final * 65599UL + sums[k];
    }
    FINISH();
}
//= ok_mask 0f
//= sums d9 e1 a5 a1 c7 28 e9 2e
//= final ee 27 90 af
