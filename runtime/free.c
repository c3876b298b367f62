// A block of malloc, calloc or realloc given back (NULL: nothing); it is
// joined to its free neighbours by the next search.
#include <stdlib.h>
#include "clib.h"

void free(void *p)
{
    if (p)
        ((unsigned char *)p)[-1] &= ~HEAP_USED;
}
