// The hyperbolic cosine (mhyp.c); within 2 places.
#include "mathimg.h"

double cosh(double x)
{
    return __mhyp(x, 1);
}
