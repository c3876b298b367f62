/* A large firmware image: twenty-four filter stages made by one macro (each
   with its own state, a division and a switch on its mode), so the
   code runs over several program memory pages; the stages are called
   directly, through a table of function pointers, and from a switch
   with a jump table, and a const table of coefficients sits among them. */
//chips 16F877A 16F887
//check outs direct viaptr viasw
#define STAGE(n, a, b, sh)                                            \
    static int stage_##n(int x)                                       \
    {                                                                 \
        static int acc;                                               \
        static unsigned char mode;                                    \
        int t = (x >> 2) * (a) + (acc >> 3) * (b);                    \
        switch (mode++ & 3) {                                         \
        case 0: t += coef[(n) % 16]; break;                           \
        case 1: t -= coef[((n) + 5) % 16] << 2; break;                \
        case 2: t ^= 0x55AA; break;                                   \
        default: t = t / 3 + (n); break;                              \
        }                                                             \
        acc = t >> (sh);                                              \
        if (acc > 2000) acc = 2000;                                   \
        if (acc < -2000) acc = -2000;                                 \
        return acc + (n);                                             \
    }

static const int coef[16] = {
    3, -7, 11, 19, -23, 29, 31, -37, 41, 43, -47, 53, 59, -61, 67, 71,
};

STAGE(0, 3, 5, 2) STAGE(1, -2, 7, 3) STAGE(2, 5, -3, 2) STAGE(3, 7, 2, 4)
STAGE(4, 1, 9, 3) STAGE(5, -5, 4, 2) STAGE(6, 2, -8, 3) STAGE(7, 9, 1, 4)
STAGE(8, 4, 6, 2) STAGE(9, -3, 3, 3) STAGE(10, 6, -2, 2) STAGE(11, 8, 5, 4)
STAGE(12, -7, 7, 3) STAGE(13, 3, -6, 2) STAGE(14, 5, 8, 4) STAGE(15, -1, 2, 3)
STAGE(16, 2, 3, 2) STAGE(17, -4, 9, 3) STAGE(18, 7, -1, 4) STAGE(19, 1, 6, 2)
STAGE(20, 3, 5, 2) STAGE(21, -2, 7, 3) STAGE(22, 5, -3, 2) STAGE(23, 7, 2, 4)

static int (*const stages[24])(int) = {
    stage_0, stage_1, stage_2, stage_3, stage_4, stage_5, stage_6, stage_7,
    stage_8, stage_9, stage_10, stage_11, stage_12, stage_13, stage_14, stage_15,
    stage_16, stage_17, stage_18, stage_19, stage_20, stage_21, stage_22, stage_23,
};

int outs[8];
int direct;
long viaptr;
long viasw;

static int by_switch(unsigned char k, int x)
{
    switch (k) {
    case 0: return stage_0(x);
    case 3: return stage_3(x);
    case 7: return stage_7(x);
    case 12: return stage_12(x);
    case 19: return stage_19(x);
    case 21: return stage_21(x);
    case 23: return stage_23(x);
    default: return -x;
    }
}

void main(void)
{
    unsigned char round, k;
    int x = 100;
    for (round = 0; round < 3; round++) {
        x = stage_23(stage_20(stage_1(x)));
        direct += x;
        for (k = 0; k < 24; k++) {
            x = stages[k](x) / 2;
            viaptr += x;
        }
        for (k = 0; k < 24; k += 2) {
            x = by_switch(k, x) / 2;
            viasw += x;
        }
        outs[round] = x;
    }
    for (k = 3; k < 8; k++)
        outs[k] = stages[k * 3 - 1](outs[k - 3]);
    FINISH();
}
//= outs 00 00 ff ff 00 00 87 00 fa ff f3 ff af ff 44 f8
//= direct be fa
//= viaptr df f9 ff ff
//= viasw fa ff ff ff
