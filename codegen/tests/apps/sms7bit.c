/* Text messages packed in the GSM 7-bit form a modem's PDU mode wants:
   septets packed into octets with the bits of each character spread
   over two bytes, written out as hex text, parsed back from hex and
   unpacked, with a character outside the alphabet's plain part replaced
   and the fill bits of a header skipped. */
//chips 16F877A 16F887 16F628A
//check packed nbytes hex back diffs fill_back
unsigned char packed[24];
unsigned char nbytes;
char hex[49];
char back[28];
unsigned char diffs;
char fill_back[6];

static unsigned char pack7(const char *s, unsigned char *out, unsigned char fill)
{
    unsigned int acc = 0;
    unsigned char bits = fill, n = 0, c;
    while (*s) {
        c = *s++;
        if (c > 0x7F || c == '`')
            c = '?';
        acc |= (unsigned int)(c & 0x7F) << bits;
        bits += 7;
        while (bits >= 8) {
            out[n++] = (unsigned char)acc;
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        out[n++] = (unsigned char)acc;
    return n;
}

static unsigned char unpack7(const unsigned char *in, unsigned char septets, char *out, unsigned char fill)
{
    unsigned int acc = 0;
    unsigned char bits = 0, n = 0;
    if (fill) {
        acc = *in++ >> fill;
        bits = 8 - fill;
    }
    while (n < septets) {
        if (bits < 7) {
            acc |= (unsigned int)*in++ << bits;
            bits += 8;
        }
        out[n++] = acc & 0x7F;
        acc >>= 7;
        bits -= 7;
    }
    out[n] = 0;
    return n;
}

static void to_hex(const unsigned char *p, unsigned char n, char *out)
{
    static const char digits[] = "0123456789ABCDEF";
    while (n--) {
        *out++ = digits[*p >> 4];
        *out++ = digits[*p++ & 15];
    }
    *out = 0;
}

static unsigned char from_hex(const char *s, unsigned char *out)
{
    unsigned char n = 0, v, k;
    char c;
    while (s[0] && s[1]) {
        v = 0;
        for (k = 0; k < 2; k++) {
            c = *s++;
            v = v << 4 | (c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10);
        }
        out[n++] = v;
    }
    return n;
}

void main(void)
{
    static const char text[] = "hellohello Temp=21`C";
    unsigned char raw[24], i;
    nbytes = pack7(text, packed, 0);
    to_hex(packed, nbytes, hex);
    from_hex(hex, raw);
    unpack7(raw, sizeof text - 1, back, 0);
    for (i = 0; i < sizeof text - 1; i++)
        if (back[i] != text[i])
            diffs++;
    i = pack7("PDU:x", raw, 1);
    unpack7(raw, 5, fill_back, 1);
    FINISH();
}
//= packed e8 32 9b fd 46 97 d9 ec 37 88 5a 6e c3 7b b2 d8 6f 08 00 00 00 00 00 00
//= nbytes 12
//= hex 45 38 33 32 39 42 46 44 34 36 39 37 44 39 45 43 33 37 38 38 35 41 36 45 43 33 37 42 42 32 44 38 36 46 30 38 00 00 00 00 00 00 00 00 00 00 00 00 00
//= back 68 65 6c 6c 6f 68 65 6c 6c 6f 20 54 65 6d 70 3d 32 31 3f 43 00 00 00 00 00 00 00 00
//= diffs 01
//= fill_back 50 44 55 3a 78 00
