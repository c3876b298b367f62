/* SHA-1 as a firmware-update check carries it: the message padded into
   64-byte blocks with its bit length, a 16-word circular schedule instead
   of 80 words (to fit small RAM), left rotations of longs, the round
   functions chosen by round number, and the digests of two messages. */
//chips 16F877A 16F887
//check digest1 digest2
#include <string.h>
static unsigned long h[5];
static unsigned long w[16];
static unsigned char block[64];
unsigned char digest1[20], digest2[20];

static unsigned long rol(unsigned long x, unsigned char n)
{
    return (x << n) | (x >> (32 - n));
}

static void compress(void)
{
    unsigned long a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f, k, t;
    unsigned char i;
    for (i = 0; i < 16; i++)
        w[i] = (unsigned long)block[4 * i] << 24 | (unsigned long)block[4 * i + 1] << 16
             | (unsigned int)block[4 * i + 2] << 8 | block[4 * i + 3];
    for (i = 0; i < 80; i++) {
        unsigned char s = i & 15;
        if (i >= 16)
            w[s] = rol(w[(s + 13) & 15] ^ w[(s + 8) & 15] ^ w[(s + 2) & 15] ^ w[s], 1);
        if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999UL; }
        else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1UL; }
        else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDCUL; }
        else { f = b ^ c ^ d; k = 0xCA62C1D6UL; }
        t = rol(a, 5) + f + e + k + w[s];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}

static void sha1(const char *msg, unsigned char *out)
{
    unsigned int len = strlen(msg), done = 0;
    unsigned char i, n, padded = 0;
    h[0] = 0x67452301UL; h[1] = 0xEFCDAB89UL; h[2] = 0x98BADCFEUL; h[3] = 0x10325476UL; h[4] = 0xC3D2E1F0UL;
    for (;;) {
        n = len - done > 64 ? 64 : len - done;
        memset(block, 0, 64);
        memcpy(block, msg + done, n);
        done += n;
        if (n < 64 && !padded) {
            block[n] = 0x80;
            padded = 1;
        }
        if (n < 56) {
            unsigned long bits = (unsigned long)len * 8;
            block[60] = bits >> 24; block[61] = bits >> 16; block[62] = bits >> 8; block[63] = bits;
            compress();
            break;
        }
        compress();
    }
    for (i = 0; i < 20; i++)
        out[i] = (unsigned char)(h[i >> 2] >> (24 - 8 * (i & 3)));
}

void main(void)
{
    sha1("abc", digest1);
    sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", digest2);
    FINISH();
}
//= digest1 a9 99 3e 36 47 06 81 6a ba 3e 25 71 78 50 c2 6c 9c d0 d8 9d
//= digest2 84 98 3e 44 1c 3b d2 6e ba ae 4a a1 f9 51 29 e5 e5 46 70 f1
