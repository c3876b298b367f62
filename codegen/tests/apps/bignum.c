/* Multi-byte arithmetic on byte arrays as crypto and counters do it:
   addition and subtraction with carry and borrow through ints, a
   multiplication by a byte, a comparison, and a shift across bytes. */
//chips 16F877A 16F628A 16F505
//check sum diff prod cmp shifted
#define N 8
unsigned char sum[N], diff[N], prod[N + 1], shifted[N];
signed char cmp[3];

static void add(unsigned char *r, const unsigned char *a, const unsigned char *b)
{
    unsigned int t = 0;
    unsigned char i;
    for (i = 0; i < N; i++) {
        t += a[i] + b[i];
        r[i] = (unsigned char)t;
        t >>= 8;
    }
}

static void sub(unsigned char *r, const unsigned char *a, const unsigned char *b)
{
    int t = 0;
    unsigned char i;
    for (i = 0; i < N; i++) {
        t += a[i] - b[i];
        r[i] = (unsigned char)t;
        t = t < 0 ? -1 : 0;
    }
}

static signed char compare(const unsigned char *a, const unsigned char *b)
{
    unsigned char i = N;
    while (i--)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void main(void)
{
    static const unsigned char x[N] = {0xFF, 0xFF, 0x12, 0x80, 0x00, 0xFF, 0x7F, 0x01};
    static const unsigned char y[N] = {0x01, 0x00, 0xEE, 0x80, 0xFF, 0x00, 0x80, 0x00};
    unsigned int t = 0;
    unsigned char i, carry = 0;
    add(sum, x, y);
    sub(diff, y, x);
    for (i = 0; i < N; i++) {
        t += (unsigned int)x[i] * 0xFB;
        prod[i] = (unsigned char)t;
        t >>= 8;
    }
    prod[N] = (unsigned char)t;
    cmp[0] = compare(x, y);
    cmp[1] = compare(y, x);
    cmp[2] = compare(sum, sum);
    for (i = N; i-- > 0;) {
        unsigned char b = sum[i];
        shifted[i] = (unsigned char)(b >> 3 | carry << 5);
        carry = b & 7;
    }
    FINISH();
}
//= sum 00 00 01 01 00 00 00 02
//= diff 02 00 db 00 ff 01 00 ff
//= prod 05 ff a0 92 7d 05 7f 78 01
//= cmp 01 ff 00
//= shifted 00 20 20 00 00 00 40 00
