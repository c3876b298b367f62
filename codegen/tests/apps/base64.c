/* Base64 encoding and decoding of byte buffers with padding, the
   alphabet in a constant string searched by a helper, and the round
   trip compared. */
//chips 16F877A 16F628A
//check enc1 enc2 dec ndec same
#include <string.h>
char enc1[16], enc2[16];
unsigned char dec[12], ndec, same;

static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static void encode(const unsigned char *in, unsigned char n, char *out)
{
    while (n) {
        unsigned long v = (unsigned long)in[0] << 16;
        if (n > 1)
            v |= (unsigned int)in[1] << 8;
        if (n > 2)
            v |= in[2];
        *out++ = alphabet[(v >> 18) & 63];
        *out++ = alphabet[(v >> 12) & 63];
        *out++ = n > 1 ? alphabet[(v >> 6) & 63] : '=';
        *out++ = n > 2 ? alphabet[v & 63] : '=';
        if (n < 3)
            break;
        n -= 3;
        in += 3;
    }
    *out = 0;
}

static signed char value_of(char c)
{
    const char *p = strchr(alphabet, c);
    return p ? (signed char)(p - alphabet) : -1;
}

static unsigned char decode(const char *in, unsigned char *out)
{
    unsigned char n = 0, k;
    while (*in) {
        unsigned long v = 0;
        unsigned char pad = 0;
        for (k = 0; k < 4; k++) {
            signed char d = value_of(in[k]);
            if (d < 0) {
                pad++;
                d = 0;
            }
            v = v << 6 | (unsigned char)d;
        }
        out[n++] = (unsigned char)(v >> 16);
        if (pad < 2)
            out[n++] = (unsigned char)(v >> 8);
        if (pad < 1)
            out[n++] = (unsigned char)v;
        in += 4;
    }
    return n;
}

void main(void)
{
    unsigned char data[8] = {0x00, 0xFF, 0x10, 'P', 'I', 'C', 0x80, 0x7F};
    encode(data, 8, enc1);
    encode((const unsigned char *)"Man", 3, enc2);
    ndec = decode(enc1, dec);
    same = memcmp(dec, data, 8) == 0;
    FINISH();
}
//= enc1 41 50 38 51 55 45 6c 44 67 48 38 3d 00 00 00 00
//= enc2 54 57 46 75 00 00 00 00 00 00 00 00 00 00 00 00
//= dec 00 ff 10 50 49 43 80 7f 00 00 00 00
//= ndec 08
//= same 01
