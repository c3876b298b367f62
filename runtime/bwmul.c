// The 16-bit product of two bytes (unsigned char operands of an int or
// unsigned int multiplication).
#include "arith.h"

DEFINE_WIDENING_MULTIPLY(__bwmul, unsigned int, unsigned char)
