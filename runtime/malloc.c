// The first free block that holds n bytes, its rest left free behind it;
// NULL when none does (n 0 too). Free neighbours are joined as the search
// passes them, so a freed run serves a request as large as it is.
#include <stdlib.h>
#include "clib.h"

void __hmerge(unsigned char at)
{
    unsigned char next;
    for (;;) {
        next = __heap[at] & 0x7F;
        next += at;
        if (next == __heapsize)
            return;
        if (__heap[next] >= HEAP_USED)
            return;
        __heap[at] += __heap[next];   // at most 127: no carry into HEAP_USED
    }
}

void *malloc(size_t n)
{
    unsigned char at, size, need;
    if (!__heap[0])
        __heap[0] = __heapsize;
    if (!n || n >= __heapsize)
        return NULL;
    need = (unsigned char)n + 1;
    for (at = 0; at != __heapsize; at += size) {
        if (__heap[at] < HEAP_USED) {
            __hmerge(at);
            size = __heap[at];
            if (size >= need) {
                if (size != need)
                    __heap[at + need] = size - need;
                __heap[at] = need | HEAP_USED;
                return __heap + at + 1;
            }
        }
        size = __heap[at] & 0x7F;
    }
    return NULL;
}
