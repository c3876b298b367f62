/* Longs in ternaries, shifts of longs by variable counts, and mixed
   signed and unsigned comparisons as C's conversions define them. */
//chips 16F877A 16F628A
//check sel shl shr sar cmp clamp
long sel[4];
unsigned long shl[4], shr[4];
long sar[4];
unsigned char cmp;
long clamp[3];

static long limit(long v, long lo, long hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void main(void)
{
    unsigned long u = 0x89ABCDEFUL;
    long s = -0x12345678L;
    unsigned char n, i;
    int si = -1;
    unsigned int ui = 1;
    unsigned char uc = 200;
    signed char sc = -1;
    for (i = 0; i < 4; i++) {
        n = i * 9 + 1;
        shl[i] = u << n;
        shr[i] = u >> n;
        sar[i] = s >> n;
        sel[i] = (i & 1) ? s + (long)i * 100000L : (i > 1 ? u : -s);
    }
    /* int -1 against unsigned int 1: the int becomes unsigned */
    if (si < (long)ui) cmp |= 1;
    /* char operands become int: -1 < 200 */
    if (sc < uc) cmp |= 2;
    /* long against unsigned int: the unsigned int fits in long */
    if ((long)si < ui) cmp |= 4;
    /* signed long against unsigned long */
    if (s < u) cmp |= 8;
    if ((unsigned char)sc == 255) cmp |= 16;
    if (-1L < 1UL) cmp |= 32;
    if (sc == -1) cmp |= 64;
    if (uc - 201 < 0) cmp |= 128;
    clamp[0] = limit(-70000L, -65536L, 65535L);
    clamp[1] = limit(123456L, -65536L, 65535L);
    clamp[2] = limit(s >> 12, -65536L, 65535L);
    FINISH();
}
//= sel 78 56 34 12 28 30 cd ed ef cd ab 89 68 3d d0 ed
//= shl de 9b 57 13 00 bc 37 af 00 00 78 6f 00 00 00 f0
//= shr f7 e6 d5 44 f3 6a 22 00 35 11 00 00 08 00 00 00
//= sar c4 d4 e5 f6 ea 72 fb ff b9 fd ff ff fe ff ff ff
//= cmp d7
//= clamp 00 00 ff ff ff ff 00 00 00 00 ff ff
