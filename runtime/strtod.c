// A decimal number at the start of a string, as a double correctly rounded
// to its form (to nearest, ties to even): white space, a sign, digits with
// at most one point (at least one digit), an exponent (e or E, a sign,
// digits; without a digit the e is not read); or "inf", "infinity", "nan"
// and "nan(letters, digits or _)" in either case. *end (when end is not
// NULL) is set after what was read, or to s when nothing was. A value
// beyond the largest double is infinity, one that rounds below the
// smallest normal the zero of its sign; no errno is set. There is no
// hexadecimal form.
//
// The first nine significant digits make an integer n, and n 10^e (e the
// place of the last of them) is made a 32-bit mantissa sm times 2^sx by at
// most five products with powers of ten to 32 bits: the value v lies
// within 58 units of sm's last place (the nine digits are within 10^-8 of
// all of them, each product within 2^-31 and each power within 2^-32). The
// double below sm is F = M 2^q (M the top bits of sm), and v rounds to F or
// to the next double up by its side of their halfway point h. When the bits
// of sm below M are more than 64 units from h that side is plain; else the
// digits of the string are compared with those of h, written exactly:
// h / 10^x = A / B for integers A and B (x the place of the first digit),
// so each next digit of h is how often B goes into 10 A. One comparison is
// enough: v may lie below F, but by less than the 64 units to the halfway
// point under F (its least, where the spacing halves below a power of two),
// and above the next double up, but by less than the halfway point above
// that.
#include <ctype.h>
#include <stdlib.h>
#include "mathimg.h"

// 10^(2^i), then 10^-(2^i), i = 0 to 5, as a mantissa with its top bit set
// times 2^(ex - 32) (a product's top half brings the 32 back), the
// mantissas rounded to nearest
static const unsigned long ten[] = {0xA0000000ul, 0xC8000000ul, 0x9C400000ul, 0xBEBC2000ul,
                                    0x8E1BC9BFul, 0x9DC5ADA8ul, 0xCCCCCCCDul, 0xA3D70A3Dul,
                                    0xD1B71759ul, 0xABCC7712ul, 0xE69594BFul, 0xCFB11EADul};
static const signed char ten_ex[] = {4, 7, 14, 27, 54, 107, -3, -6, -13, -26, -53, -106};

// The mantissa's bits below a double's: 8 of the 32-bit form, 16 of the
// 24-bit one.
#define LOW (31 - M_FRAC)

// A and B of the exact comparison, bytes from the lowest: A at 0, B at NB.
// 10 A and B take at most 116 bits (h near 2^-127 and x = -37).
#define NB 15
static unsigned char big[2 * NB];
// the working registers are the module's, not the frame's
static unsigned long sm, sn;
static int sx, se;
static unsigned char sk;

// The length of w when the string at p starts with it, in either case
// (w in lower case), else 0.
static unsigned char starts(const char *p, const char *w)
{
    unsigned char k;
    k = 0;
    while (w[k]) {
        if ((p[k] | 0x20) != w[k])
            return 0;
        k++;
    }
    return k;
}

// A (o = 0) or B (o = NB) times k, for k 2, 5 or 10.
static void big_mul(unsigned char o, unsigned char k)
{
    unsigned int t;
    unsigned char c, i;
    c = 0;
    i = NB;
    do {
        t = big[o];
        if (k != 2) {
            t <<= 2;
            t += big[o];
        }
        if (k != 5)
            t <<= 1;
        t += c;
        big[o] = (unsigned char)t;
        c = (unsigned char)(t >> 8);
        o++;
    } while (--i);
}

// A -= B while A >= B; how many times.
static unsigned char big_digit(void)
{
    unsigned int t;
    unsigned char i, b, d;
    d = 0;
    for (;;) {
        i = NB;
        do {
            i--;
            if (big[i] != big[NB + i])
                break;
        } while (i);
        if (big[i] < big[NB + i])
            return d;
        b = 0;
        i = 0;
        do {
            t = big[i];
            t += 256;
            t -= big[NB + i];
            t -= b;
            big[i] = (unsigned char)t;
            b = 1;
            if (t >= 256)
                b = 0;
        } while (++i < NB);
        d++;
    }
}

// The digits from first to stop (a point skipped) against those of A / B:
// 1 when they are greater, -1 when less, 0 when equal.
static signed char big_compare(const char *first, const char *stop)
{
    unsigned char d, i;
    for (; first != stop; first++) {
        if (*first == '.')
            continue;
        d = (unsigned char)(*first - '0');
        big_mul(0, 10);
        i = big_digit();
        if (d != i)
            return d > i ? 1 : -1;
    }
    i = 0;
    do {
        if (big[i])
            return -1;   // h has more digits
    } while (++i < NB);
    return 0;
}

double strtod(const char *s, char **end)
{
    const char *p, *first, *stop;
    unsigned char neg, point, any, nd, d;
    signed char c;
    int x;
    __mimage m;
    p = s;
    while (isspace(*p))
        p++;
    neg = *p == '-';
    if (neg || *p == '+')
        p++;
    m.l = 0;
    if (starts(p, "inf")) {
        p += 3;
        p += starts(p, "inity");
        goto infinite;
    }
    if (starts(p, "nan")) {
        p += 3;
        if (*p == '(') {   // letters, digits and _ in parentheses
            first = p;
            do {
                first++;
                d = (unsigned char)((*first | 0x20) - 'a');
            } while (d < 26 || (unsigned char)(*first - '0') < 10 || *first == '_');
            if (*first == ')')
                p = first + 1;
        }
        m.b[M_TOP] = 0x7F;   // the quiet NaN
        m.b[M_TOP - 1] = 0xC0;
        goto done;
    }
    // the digits: n of the first nine significant ones, n 10^se the value
    sn = 0;
    se = 0;
    nd = 0;
    any = 0;
    point = 0;
    first = p;
    for (;; p++) {
        if (*p == '.' && !point) {
            point = 1;
            continue;
        }
        d = (unsigned char)(*p - '0');
        if (d >= 10)
            break;
        any = 1;
        if (!nd && !d) {   // a leading zero
            if (point)
                se--;
            continue;
        }
        if (!nd)
            first = p;
        if (nd < 9) {
            sm = sn;
            sn <<= 2;
            sn += sm;
            sn <<= 1;
            sn += d;
            nd++;
            if (point)
                se--;
        } else if (!point) {
            se++;
        }
    }
    if (!any) {
        p = s;
        neg = 0;
        goto done;
    }
    stop = p;
    if ((*p | 0x20) == 'e') {
        const char *q = p + 1;
        c = *q == '-';
        if (c || *q == '+')
            q++;
        if ((unsigned char)(*q - '0') < 10) {
            x = 0;
            while ((d = (unsigned char)(*q - '0')) < 10) {
                if (x < 1000) {   // beyond, the value is zero or infinite all the same
                    x += x << 2;
                    x <<= 1;
                    x += d;
                }
                q++;
            }
            p = q;
            if (c)
                x = -x;
            se += x;
        }
    }
    if (!nd)
        goto done;
    x = se + nd;   // the value is 0.ddd... 10^x
    if (x < -37)   // below 10^-38: zero
        goto done;
    if (x > 39)   // 10^39 and more: infinite
        goto infinite;
    // sm 2^sx = n 10^se, |se| <= 46
    sm = sn;
    sx = 0;
    while (sm < 0x80000000ul) {
        sm <<= 1;
        sx--;
    }
    sk = 0;
    if (se < 0) {
        se = -se;
        sk = 6;
    }
    while (se) {
        if (se & 1) {
            __mma = sm;
            __mmb = ten[sk];
            sx += ten_ex[sk];
            __mmulhi();
            sm = __mma;
            if (sm < 0x80000000ul) {
                sm <<= 1;
                sx--;
            }
        }
        se >>= 1;
        sk++;
    }
    // F = sn 2^sx, and which side of h the value lies
    sn = sm >> LOW;
    sm &= (1ul << LOW) - 1;
    sx += LOW;
    c = -1;
    if (sm >= (1ul << (LOW - 1)) + 64) {
        c = 1;
    } else if (sm + 64 > 1ul << (LOW - 1)) {
        // A = H 2^(z - x) 5^-x, B = 2^(x - z) 5^x (only the positive
        // powers) for h = H 2^z
        sk = 0;
        do
            big[sk] = 0;
        while (++sk < 2 * NB);
        sm = sn << 1;
        sm |= 1;
        sk = 0;
        do {
            big[sk] = (unsigned char)sm;
            sm >>= 8;
        } while (++sk < 4);
        big[NB] = 1;
        se = sx - 1 - x;
        while (se > 0) {
            big_mul(0, 2);
            se--;
        }
        while (se < 0) {
            big_mul(NB, 2);
            se++;
        }
        se = x;
        while (se < 0) {
            big_mul(0, 5);
            se++;
        }
        while (se > 0) {
            big_mul(NB, 5);
            se--;
        }
        c = big_compare(first, stop);
        if (!c && (sn & 1))   // a tie: to even
            c = 1;
    }
    if (c > 0) {
        sn++;
        if (sn == M_HIDDEN << 1) {
            sn >>= 1;
            sx++;
        }
    }
    // the image: the biased exponent beside the fraction
    sx += 127 + M_FRAC;
    if (sx <= 0)   // below the smallest normal: zero
        goto done;
    if (sx >= 255)
        goto infinite;
    m.l = sn & (M_HIDDEN - 1);
    if (sx & 1)
        m.b[M_TOP - 1] |= 0x80;
    m.b[M_TOP] = (unsigned char)(sx >> 1);
    goto done;
infinite:
    m.b[M_TOP] = 0x7F;
    m.b[M_TOP - 1] = 0x80;
done:
    if (end)
        *end = (char *)p;
    if (neg)
        m.b[M_TOP] |= 0x80;
    return m.d;
}
