/* Text from a host in UTF-8 shown on a Latin-1 display: sequences
   decoded with their continuation bytes checked, overlong forms and
   surrogates rejected, code points above 0xFF replaced by '?', the
   code points counted, and Latin-1 text encoded back into UTF-8. */
//chips 16F877A 16F628A
//check latin ncode nbad back nback
typedef unsigned long cp_t;

static const unsigned char text[] = {
    'A', 0xC3, 0xA9, 'b', 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xC0, 0xAF, 0xED, 0xA0, 0x80,
    0xC2, 0xB0, 0xE0, 0x80, 0x80, 0x80, 'z', 0xF4, 0x90, 0x80, 0x80, 0xC3, 0x28, 0,
};

unsigned char latin[24];
unsigned char ncode, nbad;
unsigned char back[16];
unsigned char nback;

/* length of the sequence decoded, its code point in *cp; 0 for a bad
   one, of which one byte is skipped */
static unsigned char decode(const unsigned char *s, cp_t *cp)
{
    unsigned char lead = s[0], n, k;
    cp_t v;
    if (lead < 0x80) { *cp = lead; return 1; }
    else if ((lead & 0xE0) == 0xC0) { n = 2; v = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { n = 3; v = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { n = 4; v = lead & 0x07; }
    else return 0;
    for (k = 1; k < n; k++) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (s[k] & 0x3F);
    }
    if ((n == 2 && v < 0x80) || (n == 3 && v < 0x800) || (n == 4 && v < 0x10000UL))
        return 0;   /* overlong */
    if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFFUL)
        return 0;
    *cp = v;
    return n;
}

static unsigned char encode(unsigned char c, unsigned char *out)
{
    if (c < 0x80) {
        out[0] = c;
        return 1;
    }
    out[0] = 0xC0 | c >> 6;
    out[1] = 0x80 | (c & 0x3F);
    return 2;
}

void main(void)
{
    const unsigned char *p = text;
    unsigned char nl = 0, i;
    while (*p) {
        cp_t cp;
        unsigned char n = decode(p, &cp);
        if (!n) {
            nbad++;
            p++;
            continue;
        }
        p += n;
        ncode++;
        if (nl < sizeof latin)
            latin[nl++] = cp > 0xFF ? '?' : (unsigned char)cp;
    }
    for (i = 0; i < nl && nback < sizeof back - 1; i++)
        nback += encode(latin[i], back + nback);
    FINISH();
}
//= latin 41 e9 62 3f 3f b0 7a 28 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= ncode 08
//= nbad 0e
//= back 41 c3 a9 62 3f 3f c2 b0 7a 28 00 00 00 00 00 00
//= nback 0a
