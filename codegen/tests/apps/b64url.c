/* Base64url without padding, as a token in a URL carries it: the
   alphabet as a const string indexed by six-bit groups taken from a
   24-bit accumulator, the decoder mapping characters back by ranges with
   a switch-free cascade, refusing a bad character, and round trips of
   buffers of every length from 0 to 7. */
//chips 16F877A 16F628A 16F887
//check enc encl dec decl roundtrips bad
static const char alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "0123456789-_";

char enc[16];
unsigned char encl;
unsigned char dec[12];
signed char decl;
unsigned char roundtrips, bad;

static unsigned char b64_encode(const unsigned char *in, unsigned char n, char *out)
{
    unsigned char o = 0;
    unsigned long acc;
    while (n >= 3) {
        acc = (unsigned long)in[0] << 16 | (unsigned int)in[1] << 8 | in[2];
        out[o++] = alphabet[(acc >> 18) & 63];
        out[o++] = alphabet[(acc >> 12) & 63];
        out[o++] = alphabet[(acc >> 6) & 63];
        out[o++] = alphabet[acc & 63];
        in += 3;
        n -= 3;
    }
    if (n) {
        acc = (unsigned long)in[0] << 16;
        if (n == 2)
            acc |= (unsigned int)in[1] << 8;
        out[o++] = alphabet[(acc >> 18) & 63];
        out[o++] = alphabet[(acc >> 12) & 63];
        if (n == 2)
            out[o++] = alphabet[(acc >> 6) & 63];
    }
    out[o] = '\0';
    return o;
}

static signed char sextet(char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A'
         : c >= 'a' && c <= 'z' ? c - 'a' + 26
         : c >= '0' && c <= '9' ? c - '0' + 52
         : c == '-' ? 62
         : c == '_' ? 63
         : -1;
}

static signed char b64_decode(const char *s, unsigned char *out)
{
    unsigned int acc = 0;
    unsigned char bits = 0, n = 0;
    signed char v;
    for (; *s; s++) {
        if ((v = sextet(*s)) < 0)
            return -1;
        acc = acc << 6 | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = (unsigned char)(acc >> bits);
        }
    }
    return (signed char)n;
}

void main(void)
{
    static const unsigned char msg[] = {0xFB, 0xFF, 0x00, 0x3E, 'h', 'i', 0x80};
    unsigned char buf[8], len, i;
    encl = b64_encode(msg, sizeof msg, enc);
    decl = b64_decode(enc, dec);
    for (len = 0; len < 8; len++) {
        char tmp[12];
        for (i = 0; i < len; i++)
            buf[i] = (unsigned char)(len * 31 + i * 7);
        b64_encode(buf, len, tmp);
        if (b64_decode(tmp, dec + 8 - 8) == (signed char)len && (len == 0 || dec[len - 1] == buf[len - 1]))
            roundtrips++;
    }
    decl = b64_decode(enc, dec);
    if (b64_decode("ab+c", buf) < 0)
        bad++;
    if (b64_decode("a=", buf) < 0)
        bad++;
    FINISH();
}
//= enc 2d 5f 38 41 50 6d 68 70 67 41 00 00 00 00 00 00
//= encl 0a
//= dec fb ff 00 3e 68 69 80 00 00 00 00 00
//= decl 07
//= roundtrips 08
//= bad 02
