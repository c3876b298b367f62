/* Numbers written without printf: an unsigned long in decimal by
   repeated division, an int with its sign, a value in any base 2..16,
   fixed-point tenths with a decimal point, and the strings reversed in
   place. */
//chips 16F877A 16F628A
//check dec sdec bin hex tenths
char dec[12], sdec[8], bin[18], hex[6], tenths[8];

static void reverse(char *s, unsigned char n)
{
    unsigned char i = 0;
    char t;
    while (n > i + 1) {
        n--;
        t = s[i];
        s[i] = s[n];
        s[n] = t;
        i++;
    }
}

static unsigned char utoa_base(unsigned long v, char *out, unsigned char base)
{
    unsigned char n = 0, d;
    do {
        d = (unsigned char)(v % base);
        out[n++] = d < 10 ? '0' + d : 'A' + d - 10;
        v /= base;
    } while (v);
    out[n] = 0;
    reverse(out, n);
    return n;
}

static void itoa_s(int v, char *out)
{
    if (v < 0) {
        *out++ = '-';
        utoa_base((unsigned long)(-(long)v), out, 10);
    } else
        utoa_base(v, out, 10);
}

void main(void)
{
    int t = -1234;   /* tenths of a degree */
    unsigned char n;
    utoa_base(4294967295UL, dec, 10);
    itoa_s(-32768, sdec);
    utoa_base(0xA5C3, bin, 2);
    utoa_base(0xBEEF1UL, hex, 16);
    n = 0;
    if (t < 0) {
        tenths[n++] = '-';
        t = -t;
    }
    n += utoa_base(t / 10, tenths + n, 10);
    tenths[n++] = '.';
    tenths[n++] = '0' + t % 10;
    tenths[n] = 0;
    FINISH();
}
//= dec 34 32 39 34 39 36 37 32 39 35 00 00
//= sdec 2d 33 32 37 36 38 00 00
//= bin 31 30 31 30 30 31 30 31 31 31 30 30 30 30 31 31 00 00
//= hex 42 45 45 46 31 00
//= tenths 2d 31 32 33 2e 34 00 00
