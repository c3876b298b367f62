// x split into its integral part, stored at *ip, and its fraction, returned;
// both exact and of x's sign (modf(-3.0) gives -0). An infinity is its own
// integral part with a zero fraction; a NaN gives NaN for both. The
// fraction is x's mantissa with the integral bits cleared, shifted up to
// its hidden bit: no float operation, so modf brings no float helper.
#include "mathimg.h"

double modf(double x, double *ip)
{
    __mimage m;
    unsigned char e, s;
    *ip = __mtrunc(x);
    m.l = 0;
    m.d = x;
    e = __mexp(&m);
    if (e < 127)   // below 1: all fraction
        return x;
    s = m.b[M_TOP] & 0x80;
    m.l &= M_HIDDEN - 1;
    if (e >= 127 + M_FRAC) {   // no fraction bits: an integer, infinity or NaN
        if (e == 255 && m.l)
            return x;
        m.l = 0;
    } else {
        m.l &= (M_HIDDEN >> (e - 127)) - 1;   // the bits below the units
        if (m.l) {
            do {
                m.l <<= 1;
                e--;
            } while (m.l < M_HIDDEN);
            m.l -= M_HIDDEN;
            if (e & 1)
                m.b[M_TOP - 1] |= 0x80;
            m.b[M_TOP] = e >> 1;
        }
    }
    m.b[M_TOP] |= s;
    return m.d;
}
