/* One set of helpers working on buffers in every bank, as a driver with
   its buffers spread by hand does: a checksum, a fill and a reverse
   that take a pointer from any bank, pointers to the buffers kept in a
   table and in structures, compared and subtracted, stepped across a
   buffer's end, and a pointer to a pointer that picks the buffer. */
//chips 16F877A 16F887
//check sums firsts lens diffs order
bank1 unsigned char b1[30];
bank2 unsigned char b2[40];
bank3 unsigned char b3[50];
unsigned char b0[20];

unsigned int sums[4];
unsigned char firsts[4];
unsigned char lens[4];
int diffs[3];
unsigned char order;

struct buf {
    unsigned char *start;
    unsigned char len;
};

static unsigned int checksum(const unsigned char *p, unsigned char n)
{
    unsigned int s = 0;
    while (n--)
        s = (s << 1 | s >> 15) ^ *p++;
    return s;
}

static void fill(unsigned char *p, unsigned char n, unsigned char seed)
{
    unsigned char *end = p + n;
    while (p != end)
        *p++ = seed += 7;
}

static void reverse(unsigned char *lo, unsigned char *hi)
{
    unsigned char t;
    while (lo < hi) {
        t = *lo;
        *lo++ = *hi;
        *hi-- = t;
    }
}

static unsigned char *pick(unsigned char **table, unsigned char k)
{
    return table[k & 3];
}

void main(void)
{
    struct buf bufs[4] = { { b0, sizeof b0 }, { b1, sizeof b1 }, { b2, sizeof b2 }, { b3, sizeof b3 } };
    unsigned char *table[4];
    unsigned char i, *p;
    for (i = 0; i < 4; i++) {
        table[i] = bufs[i].start;
        fill(bufs[i].start, bufs[i].len, i * 50);
    }
    for (i = 0; i < 4; i++)
        reverse(bufs[i].start + 1, bufs[i].start + bufs[i].len - 2);
    for (i = 0; i < 4; i++) {
        p = pick(table, i + 4);
        sums[i] = checksum(p, bufs[i].len);
        firsts[i] = *(p + 1) + p[bufs[i].len - 1];
        lens[i] = (unsigned char)(&bufs[i].start[bufs[i].len] - p);
    }
    diffs[0] = (int)(&b3[49] - &b3[3]);
    diffs[1] = (int)(bufs[2].start + 10 - table[2]);
    p = b2 + 39;
    diffs[2] = *p - *(p - 39);
    order = (table[1] + 5 > b1) | (b3 + 49 >= &b3[49]) << 1 | (table[3] == b3) << 2 | (table[0] != b1) << 3;
    FINISH();
}
//= sums 9b 82 68 7a d8 54 c0 80
//= firsts 11 01 f1 e1
//= lens 14 1e 28 32
//= diffs 2e 00 0a 00 11 00
//= order 0f
