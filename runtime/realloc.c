// A block resized: in place when it shrinks or the free blocks after it
// make room (what it no longer needs left free), else moved to the first
// free block that holds n bytes, its bytes copied and the old block freed.
// NULL, the block left as it was, when no block holds n bytes; realloc(NULL,
// n) is malloc(n), realloc(p, 0) frees p and gives NULL.
#include <stdlib.h>
#include "clib.h"

void *realloc(void *p, size_t n)
{
    unsigned char *q;
    unsigned char at, had, size, need, k;
    if (!p)
        return malloc(n);
    if (!n) {
        free(p);
        return NULL;
    }
    if (n >= __heapsize)
        return NULL;
    need = (unsigned char)n + 1;
    at = (unsigned char)((unsigned char *)p - __heap) - 1;
    had = __heap[at] & 0x7F;
    __hmerge(at);
    size = __heap[at] & 0x7F;
    if (size < need) {
        // the block back to its size, what was joined free again
        if (size != had)
            __heap[at + had] = size - had;
        __heap[at] = had | HEAP_USED;
        q = malloc(n);
        if (q) {
            for (k = 0; k + 1 < had; k++)
                q[k] = ((unsigned char *)p)[k];
            free(p);
        }
        return q;
    }
    if (size != need)
        __heap[at + need] = size - need;
    __heap[at] = need | HEAP_USED;
    return p;
}
