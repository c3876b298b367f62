/* Base32 as a provisioning tool prints device secrets: five bytes into
   eight letters of the RFC alphabet with '=' padding for a short tail,
   and the decoder back, case-blind, that stops at padding and rejects a
   letter outside the alphabet with the place it found it. */
//chips 16F877A 16F887 16F628A
//check enc1 enc2 enc3 dec declen bad_at
#include <string.h>

char enc1[17], enc2[9], enc3[9];
unsigned char dec[10];
unsigned char declen;
signed char bad_at;

static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

static void b32_encode(const unsigned char *in, unsigned char n, char *out)
{
    unsigned int buf = 0;
    unsigned char bits = 0, k = 0;
    while (n--) {
        buf = buf << 8 | *in++;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out[k++] = alphabet[(buf >> bits) & 31];
        }
    }
    if (bits)
        out[k++] = alphabet[(buf << (5 - bits)) & 31];
    while (k & 7)
        out[k++] = '=';
    out[k] = 0;
}

static signed char value_of(char c)
{
    if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= '2' && c <= '7')
        return c - '2' + 26;
    return -1;
}

/* the count of bytes, or -1 - the place of a bad letter */
static int b32_decode(const char *s, unsigned char *out)
{
    unsigned int buf = 0;
    unsigned char bits = 0, n = 0;
    signed char v;
    const char *p;
    for (p = s; *p && *p != '='; p++) {
        v = value_of(*p);
        if (v < 0)
            return -1 - (int)(p - s);
        buf = buf << 5 | v;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = buf >> bits;
        }
    }
    return n;
}

void main(void)
{
    static const unsigned char secret[10] = { 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x21, 0xDE, 0xAD, 0xBE, 0xEF };
    unsigned char scratch[8];
    int r;
    b32_encode(secret, 10, enc1);
    b32_encode(secret, 1, enc2);
    b32_encode((const unsigned char *)"foob", 4, enc3);
    r = b32_decode("jbswy3dpeHQ6=", dec);
    declen = (unsigned char)r;
    r = b32_decode("MZXW6Y1Q", scratch);
    bad_at = r < 0 ? (signed char)(-1 - r) : 99;
    FINISH();
}
//= enc1 4a 42 53 57 59 33 44 50 45 48 50 4b 33 50 58 50 00
//= enc2 4a 41 3d 3d 3d 3d 3d 3d 00
//= enc3 4d 5a 58 57 36 59 51 3d 00
//= dec 48 65 6c 6c 6f 21 e1 00 00 00
//= declen 07
//= bad_at 06
