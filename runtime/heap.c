// The heap of malloc, calloc and realloc when the program sets none with
// MALLOC_HEAP (stdlib.h): 32 bytes, which leave room beside a program on
// the chips of 64 to 96 bytes of RAM. A program that sets its own defines
// both names, so this module is not linked.
#include <stdlib.h>
#include "clib.h"

unsigned char __heap[32];
const unsigned char __heapsize = 32;
