// The hyperbolic tangent (mhyp.c); within 2 places.
#include "mathimg.h"

double tanh(double x)
{
    return __mhyp(x, 2);
}
