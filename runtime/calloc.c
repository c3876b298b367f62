// nmemb objects of size bytes, cleared; NULL when no block holds them (or
// the size is 0). The heap holds at most 127 bytes, so a count or size of
// 128 or more leaves nothing to allocate whatever the other is, and the
// product of two below 128 is summed without overflow.
#include <stdlib.h>
#include "clib.h"

void *calloc(size_t nmemb, size_t size)
{
    unsigned char *p;
    size_t n;
    unsigned char k;
    if (nmemb >= 128 || size >= 128)
        return NULL;
    n = 0;
    for (k = (unsigned char)nmemb; k; k--)
        n += size;
    p = malloc(n);
    if (p)
        for (k = 0; k < (unsigned char)n; k++)
            p[k] = 0;
    return p;
}
