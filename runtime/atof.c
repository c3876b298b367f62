// A decimal number at the start of a string: strtod without the end.
#include <stdlib.h>

double atof(const char *s)
{
    return strtod(s, NULL);
}
