/* Casts and signed shifts: narrowing to signed and unsigned chars, sign
   and zero extension into int and long, arithmetic right shifts of
   negative ints and longs, and a sign-magnitude pack and unpack. */
//chips 16F877A 16F628A
//check c8 i16 l32 sh packed unpacked
signed char c8[4];
int i16[6];
long l32[5];
int sh[6];
unsigned char packed[3];
int unpacked[3];

static unsigned char pack(int v)
{
    return v < 0 ? (unsigned char)(0x80 | (unsigned char)-v) : (unsigned char)v;
}

static int unpack(unsigned char b)
{
    return b & 0x80 ? -(int)(b & 0x7F) : b;
}

void main(void)
{
    int v = -300;
    unsigned int u = 0xFF80;
    long w = -70000L;
    signed char s = -5;
    unsigned char k, n = 3;
    c8[0] = (signed char)v;
    c8[1] = (signed char)u;
    c8[2] = (signed char)(w >> 8);
    c8[3] = (signed char)((unsigned char)s >> 1);
    i16[0] = (unsigned char)s;
    i16[1] = s;
    i16[2] = (int)u;
    i16[3] = (int)(w / 3);
    i16[4] = (unsigned char)v * 2;
    i16[5] = (signed char)v * 2;
    l32[0] = s;
    l32[1] = (unsigned char)s;
    l32[2] = (int)u;
    l32[3] = u;
    l32[4] = (long)v << 12;
    sh[0] = v >> 1;
    sh[1] = v >> 4;
    sh[2] = v >> n;
    sh[3] = (int)(w >> 16);
    sh[4] = (int)(w >> n);
    sh[5] = s >> 1;
    for (k = 0; k < 3; k++) {
        packed[k] = pack(k * 50 - 60);
        unpacked[k] = unpack(packed[k]);
    }
    FINISH();
}
//= c8 d4 80 ee 7d
//= i16 fb 00 fb ff 80 ff db a4 a8 01 a8 ff
//= l32 fb ff ff ff fb 00 00 00 80 ff ff ff 80 ff 00 00 00 40 ed ff
//= sh 6a ff ed ff da ff fe ff d2 dd fd ff
//= packed bc 8a 28
//= unpacked c4 ff f6 ff 28 00
