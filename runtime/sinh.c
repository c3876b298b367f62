// The hyperbolic sine (mhyp.c); within 2 places.
#include "mathimg.h"

double sinh(double x)
{
    return __mhyp(x, 0);
}
