// 2^g in 1.31 fixed point for g = __mmb / 2^32 in [0, 1), left in __mma:
// the series of e^(g ln 2) to g^11 (its next term is below 2^-36). A g
// within 2^-32 of 1 whose power rounds to 2, which 1.31 cannot hold, gives
// the largest value below it. Under pow, sinh, cosh and tanh.
#include "mathimg.h"

// (ln 2)^k / k! in 1.31 fixed point, k = 11 down to 0
static const unsigned long exp2_series[] = {0x00000001ul, 0x0000000Ful, 0x000000DBul, 0x00000B16ul,
                                            0x00007FF3ul, 0x00050C24ul, 0x002BB100ul, 0x013B2AB7ul,
                                            0x071AC236ul, 0x1EBFBE00ul, 0x58B90BFCul, 0x80000000ul};

void __mexp2(void)
{
    __mfpoly(exp2_series, 12, 0);
    if (__mma < 0x80000000ul)
        __mma = 0xFFFFFFFFul;
}
