/* Long arithmetic with amounts known only at run time, as a bit-stream
   packer and a scaler do it: shifts of signed and unsigned longs by
   variable counts up to 31, rotates built from two shifts, division and
   remainder by variable longs of both signs, masks made by shifting, and
   fields pulled out of a 32-bit word at variable places. */
//chips 16F877A 16F887 16F628A 16F690 16F88
//check shl shr sar rot divq remq fields
unsigned long shl[6];
unsigned long shr[6];
long sar[6];
unsigned long rot[4];
long divq[6];
long remq[6];
unsigned int fields[5];

static unsigned long rotl(unsigned long v, unsigned char n)
{
    n &= 31;
    return n ? v << n | v >> (32 - n) : v;
}

static unsigned int field(unsigned long w, unsigned char at, unsigned char width)
{
    unsigned long mask = (1UL << width) - 1;
    return (unsigned int)((w >> at) & mask);
}

void main(void)
{
    static const unsigned char counts[6] = { 0, 1, 7, 16, 23, 31 };
    static const long nums[6] = { 1000000L, -1000000L, 2147483647L, -2147483647L - 1, 12345L, -1L };
    static const long dens[6] = { 7, -7, 65536L, 3, -100000L, 2 };
    unsigned long u = 0xC3A5F00FUL;
    long s = -0x12345678L;
    unsigned char i;
    for (i = 0; i < 6; i++) {
        shl[i] = u << counts[i];
        shr[i] = u >> counts[i];
        sar[i] = s >> counts[i];
        divq[i] = nums[i] / dens[i];
        remq[i] = nums[i] % dens[i];
    }
    for (i = 0; i < 4; i++)
        rot[i] = rotl(u, counts[i + 1] + i);
    fields[0] = field(u, 0, 4);
    fields[1] = field(u, 4, 12);
    fields[2] = field(u, 13, 9);
    fields[3] = field(u, 20, 12);
    fields[4] = field(u, 31, 1);
    FINISH();
}
//= shl 0f f0 a5 c3 1e e0 4b 87 80 07 f8 d2 00 00 0f f0 00 00 80 07 00 00 00 80
//= shr 0f f0 a5 c3 07 f8 d2 61 e0 4b 87 01 a5 c3 00 00 87 01 00 00 01 00 00 00
//= sar 88 a9 cb ed c4 d4 e5 f6 53 97 db ff cb ed ff ff db ff ff ff ff ff ff ff
//= rot 1f e0 4b 87 c3 0f f0 a5 97 0e 3f c0 c0 97 0e 3f
//= divq 09 2e 02 00 09 2e 02 00 ff 7f 00 00 56 55 55 d5 00 00 00 00 00 00 00 00
//= remq 01 00 00 00 ff ff ff ff ff ff 00 00 fe ff ff ff 39 30 00 00 ff ff ff ff
//= fields 0f 00 00 0f 2f 01 3a 0c 01 00
