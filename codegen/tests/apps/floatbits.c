/* IEEE single-precision floats taken apart through a union with an
   unsigned long, as protocol code packs them: sign, exponent and
   mantissa fields, the absolute value and negation by the sign bit,
   a float built from its bits, big-endian bytes for the wire, and
   comparisons and conversions of the results. */
//chips 16F877A
//options --float=32 --double=32
//check bits fields absval built wire trunc
union fbits { float f; unsigned long u; unsigned char b[4]; };
unsigned long bits[4];
unsigned int fields[4][2];
float absval[2];
float built[2];
unsigned char wire[8];
long trunc[4];

void main(void)
{
    static const float in[4] = {1.0f, -2.5f, 0.15625f, -1234.5f};
    union fbits x;
    unsigned char i;
    for (i = 0; i < 4; i++) {
        x.f = in[i];
        bits[i] = x.u;
        fields[i][0] = (unsigned int)(x.u >> 23) & 0xFF;
        fields[i][1] = (unsigned int)(x.u >> 16) & 0x7F;
        trunc[i] = (long)(in[i] * 1000.0f);
    }
    x.f = in[3];
    x.u &= 0x7FFFFFFFUL;
    absval[0] = x.f;
    x.u ^= 0x80000000UL;
    absval[1] = -x.f;
    x.u = (0UL << 31) | (130UL << 23) | 0x200000UL;     /* 10.0 */
    built[0] = x.f * 0.5f;
    x.u = (1UL << 31) | (124UL << 23);                   /* -0.0625 */
    built[1] = x.f;
    for (i = 0; i < 4; i++) {
        x.f = in[i & 1 ? 3 : 1];
        wire[i * 2] = x.b[3 - (i >> 1) * 2];
        wire[i * 2 + 1] = x.b[2 - (i >> 1) * 2];
    }
    FINISH();
}
//= bits 00 00 80 3f 00 00 20 c0 00 00 20 3e 00 50 9a c4
//= fields 7f 00 00 00 80 00 20 00 7c 00 20 00 89 00 1a 00
//= absval 00 50 9a 44 00 50 9a 44
//= built 00 00 a0 40 00 00 00 be
//= wire c0 20 c4 9a 00 00 50 00
//= trunc e8 03 00 00 3c f6 ff ff 9c 00 00 00 bc 29 ed ff
