/* Signed and unsigned 32-bit arithmetic: products, quotients and
   remainders of mixed signs, arithmetic right shifts, wrap-around. */
//chips 16F877A 16F628A
//check prod quot rem shr ushr wrap mixed
long prod[3], quot[3], rem[3], shr[2];
unsigned long ushr, wrap;
long mixed;

void main(void)
{
    static const long a[3] = {-123456L, 2000000000L, -7L};
    static const long b[3] = {789L, -3L, 2L};
    unsigned char i;
    unsigned long u = 0xFFFFFFF0UL;
    int small = -300;
    for (i = 0; i < 3; i++) {
        prod[i] = a[i] * b[i];
        quot[i] = a[i] / b[i];
        rem[i] = a[i] % b[i];
    }
    shr[0] = a[0] >> 5;
    shr[1] = -1L >> 31;
    ushr = u >> 28 | u << 28;
    wrap = u + 0x20;
    mixed = small * 1000L / 7 + (long)small * small % 1000;
    FINISH();
}
//= prod c0 b0 31 fa 00 44 5f 9a f2 ff ff ff
//= quot 64 ff ff ff 56 79 43 d8 fd ff ff ff
//= rem 8c fe ff ff 02 00 00 00 ff ff ff ff
//= shr ee f0 ff ff ff ff ff ff
//= ushr 0f 00 00 00
//= wrap 10 00 00 00
//= mixed 97 58 ff ff
