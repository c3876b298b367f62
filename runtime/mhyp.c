// sinh, cosh and tanh in 32-bit fixed point, rounded once when the result
// becomes a double.
//
// |x| < 1: sinh x = x S(x^2) and cosh x = C(x^2) by their series (S to
// x^10 / 11!, C to x^12 / 12!; the next terms are below 2^-32), tanh x =
// x (S / C): no difference of nearly equal values, so small arguments keep
// every place.
// 1 <= |x| < 128: |x| / ln 2 = n + g with the integer n >= 1, e^|x| = 2^n G
// for G = 2^g and e^-|x| = 2^-n / G, so that with t = 2^-2n / G (below
// G / 4, the difference keeps its top bit):
//   cosh = 2^(n - 1) (G + t), sinh = 2^(n - 1) (G - t),
//   tanh = (G - t) / (G + t) (1 once t is below 2^-32).
// |x| / ln 2 is the mantissa times 1 / ln 2 to 32 bits, so g carries an
// error of up to |x| 2^-31: a few tenths of a place of the 32-bit form near
// the top of the range, none of the 24-bit one.
// Beyond: sinh and cosh overflow from |x| near 89.4 (ldexp makes them
// infinite), tanh is +-1 from |x| >= 16 (its distance from 1 is below 2^-45);
// below 2^-12 sinh x and tanh x are x, cosh x is 1.
#include "mathimg.h"

// 1 / (2k + 1)! and 1 / (2k)! in 1.31 fixed point, highest first
static const unsigned long sinh_series[] = {0x00000036ul, 0x0000171Eul, 0x00068068ul,
                                            0x01111111ul, 0x15555555ul, 0x80000000ul};
static const unsigned long cosh_series[] = {0x00000004ul, 0x00000250ul, 0x0000D00Dul, 0x002D82D8ul,
                                            0x05555555ul, 0x40000000ul, 0x80000000ul};

// the working registers are the module's, not the frame's
static unsigned long hm, hg, ht, hnum;
static int hn, hnx;
static __mimage hx;
static unsigned char he, hsg, hk;

double __mhyp(double x, unsigned char fn)
{
    hx.l = 0;
    hx.d = x;
    he = __mexp(&hx);
    hsg = 0;
    if (fn != 1 && hx.b[M_TOP] >= 0x80)   // sinh and tanh are odd
        hsg = 1;
    hnum = 1;
    hnx = 0;
    if (he >= 127 + 7) {   // |x| >= 128: infinite, or +-1 for tanh
        if (he == 255 && (hx.l & (M_HIDDEN - 1)))
            return x;   // NaN
        if (fn != 2)
            hnx = 200;
        goto done;
    }
    if (fn == 2 && he >= 127 + 4)
        goto done;
    if (he < 127 - 12) {
        if (fn == 1)
            return 1.0;
        return x;
    }
    hm = __mxmant(x);   // |x| = hm 2^(he - 158)
    if (he < 127) {
        // u = x^2 with 32 fraction bits
        __mma = hm;
        __mmb = hm;
        __mmulhi();
        __mma >>= 252 - 2 * he;
        __mmb = __mma;
        __mfpoly(cosh_series, 7, 0);
        hnum = __mma;   // cosh x in 1.31
        hnx = -31;
        if (fn == 1)
            goto done;
        hg = __mma;
        __mfpoly(sinh_series, 6, 0);   // sinh x / x in 1.31
        hnx = (int)he - 157;
        if (fn == 2) {   // S / C = tanh x / x, below 1, in 0.32
            __mmb = hg;
            __mdivhi();
            hnx--;
        }
        __mmb = hm;
        __mmulhi();
        hnum = __mma;
        goto done;
    }
    // |x| / ln 2 = __mma 2^(he - 157): the point hk bits from the bottom
    __mma = hm;
    __mmb = 0xB8AA3B29ul;   // 1 / ln 2 in 1.31
    __mmulhi();
    hk = 157 - he;
    hn = (int)(__mma >> hk);
    __mmb = __mma << (32 - hk);
    __mexp2();
    hg = __mma;   // G in 1.31
    __mma = 0x40000000ul;
    __mmb = hg;
    __mdivhi();   // 1 / G in 1.31
    ht = 0;
    if (hn < 16)
        ht = __mma >> (2 * hn);
    hnx = hn - 32;
    if (fn == 0) {
        hnum = hg - ht;
        goto done;
    }
    hnum = hg + ht;
    if (fn == 1) {
        if (hnum < hg) {   // the sum's carry
            hnum >>= 1;
            hnum |= 0x80000000ul;
            hnx++;
        }
        goto done;
    }
    hnx = 0;
    if (!ht) {   // tanh 1
        hnum = 1;
        goto done;
    }
    __mma = hg - ht;
    __mmb = hnum;
    if (hnum < hg) {
        __mma >>= 1;
        __mmb >>= 1;
        __mmb |= 0x80000000ul;
    }
    __mdivhi();
    hnum = __mma;
    hnx = -32;
done:
    x = ldexp((double)hnum, hnx);
    if (hsg)
        x = -x;
    return x;
}
