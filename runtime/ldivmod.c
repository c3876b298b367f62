// The 32-bit quotients and remainders, signed or not, in one routine (and
// the 24-bit ones, widened): for programs that use several of them.
#include "arith.h"

DEFINE_ANY_DIVIDE(__ldivmod, unsigned long, 32, 0x80000000ul)
