/* A 48-bit event counter and timestamp as arrays of bytes, for a chip
   with no type that wide: increment with the carry rippling up, addition
   of a 16-bit interval, comparison from the top byte down, a shift right
   by one through the carries, and subtraction with the borrow; the
   counter starts near the wrap of its low bytes. */
//chips 12F509 16F505 16F877A
//check cnt ts diff cmp half
#define NB 6
unsigned char cnt[NB] = {0xFD, 0xFF, 0xFF, 0x00, 0x10, 0x00};
unsigned char ts[NB];
unsigned char diff[NB];
signed char cmp;
unsigned char half[NB];

static void inc48(unsigned char *v)
{
    unsigned char i = 0;
    while (i < NB && ++v[i] == 0)
        i++;
}

static void add16(unsigned char *v, unsigned int d)
{
    unsigned char i, c;
    unsigned int s;
    s = v[0] + (d & 0xFF);
    v[0] = (unsigned char)s;
    c = s >> 8;
    s = v[1] + (d >> 8) + c;
    v[1] = (unsigned char)s;
    c = s >> 8;
    for (i = 2; c && i < NB; i++)
        c = ++v[i] == 0;
}

static signed char cmp48(const unsigned char *a, const unsigned char *b)
{
    unsigned char i = NB;
    while (i--)
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    return 0;
}

static void sub48(unsigned char *r, const unsigned char *a, const unsigned char *b)
{
    unsigned char i, borrow = 0, x;
    for (i = 0; i < NB; i++) {
        x = a[i] - b[i] - borrow;
        borrow = a[i] < b[i] || (a[i] == b[i] && borrow);
        r[i] = x;
    }
}

static void shr48(unsigned char *v)
{
    unsigned char i = NB, c = 0, n;
    while (i--) {
        n = v[i] & 1;
        v[i] = v[i] >> 1 | c << 7;
        c = n;
    }
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 5; i++)
        inc48(cnt);
    for (i = 0; i < NB; i++)
        ts[i] = cnt[i];
    add16(ts, 0xFFF0);
    add16(ts, 0x0123);
    cmp = cmp48(ts, cnt) * 2 + cmp48(cnt, cnt);
    sub48(diff, ts, cnt);
    for (i = 0; i < NB; i++)
        half[i] = ts[i];
    shr48(half);
    FINISH();
}
//= cnt 02 00 00 01 10 00
//= ts 15 01 01 01 10 00
//= diff 13 01 01 00 00 00
//= cmp 02
//= half 8a 80 80 00 08 00
