/* Pointers into the upper banks of a 16F505: three 12-byte buffers that
   cannot share a bank, a routine given a pointer to any of them and a
   count, a structure holding a pointer and an index, and a copy from
   one bank to another through two pointers at once. */
//chips 16F505 16F684 16F84A
//check buf1 buf2 buf3 at_end stats
unsigned char buf1[12], buf2[12], buf3[12];
struct cursor {
    unsigned char *base;
    unsigned char at;
} cur;
unsigned char stats[3];
unsigned char at_end;

static void fill(unsigned char *p, unsigned char n, unsigned char seed)
{
    while (n--) {
        seed = seed * 5 + 1;
        *p++ = seed;
    }
}

static unsigned char peak(const unsigned char *p, unsigned char n)
{
    unsigned char m = 0;
    while (n--)
        if (*p++ > m)
            m = p[-1];
    return m;
}

static void copy(unsigned char *d, const unsigned char *s, unsigned char n)
{
    while (n--)
        *d++ = *s++ ^ 0x0F;
}

void main(void)
{
    unsigned char k;
    fill(buf1, 12, 1);
    fill(buf2, 12, 2);
    fill(buf3, 12, 3);
    copy(buf3 + 6, buf1 + 2, 5);
    cur.base = buf2;
    for (cur.at = 0; cur.at < 12; cur.at += 3)
        cur.base[cur.at] += buf1[cur.at] + buf3[11 - cur.at];
    at_end = cur.at;
    stats[0] = peak(buf1, 12);
    stats[1] = peak(buf2 + 1, 11);
    stats[2] = peak(cur.base == buf2 ? buf3 : buf1, 12);
    for (k = 0; k < 12; k++)
        stats[k % 3] ^= buf1[k] + buf2[k] - buf3[k];
    FINISH();
}
//= buf1 06 1f 9c 0d 42 4b 78 59 be b7 94 e5
//= buf2 98 38 19 d8 77 54 7a 3a 23 fd 71 36
//= buf3 10 51 96 ef ac 5d 93 02 4d 44 77 87
//= at_end 0c
//= stats b2 e9 b2
