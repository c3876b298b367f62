/* An LZSS decompressor for data kept compressed in program memory (a
   flag byte per eight items, literals and 12-bit offset / 4-bit length
   back references into a 256-byte window), and the same text compressed
   again on the target by a small greedy matcher and decompressed. */
//chips 16F877A
//check out outlen sum packed plen again
static const unsigned char packed_text[] = {
    0xFF, 'a', 'b', 'c', 'd', 'a', 'b', 'c', 'x',
    0x7A, 0x00, 0x81, 'y', 0x00, 0x50, 'z', '!', '!', '!',
    0x00,
};
unsigned char out[40];
unsigned char outlen;
unsigned int sum;
unsigned char packed[40];
unsigned char plen;
unsigned char again[40];

/* flag bit 1: a literal; 0: two bytes, offset back (12 bits) and length - 3 */
static unsigned char unpack(const unsigned char *in, unsigned char n, unsigned char *dst, unsigned char room)
{
    unsigned char flags, bitn, len = 0, k;
    unsigned int off;
    const unsigned char *end = in + n;
    while (in < end) {
        flags = *in++;
        for (bitn = 0; bitn < 8 && in < end; bitn++) {
            if (flags & (1 << bitn)) {
                if (len < room)
                    dst[len++] = *in;
                in++;
            } else {
                if (end - in < 2)
                    return len;
                off = ((unsigned int)in[0] << 4) | (in[1] >> 4);
                k = (in[1] & 0x0F) + 3;
                in += 2;
                if (off == 0 || off > len)
                    return len;
                while (k-- && len < room) {
                    dst[len] = dst[len - off];
                    len++;
                }
            }
        }
    }
    return len;
}

static unsigned char pack(const unsigned char *src, unsigned char n, unsigned char *dst)
{
    unsigned char i = 0, o = 0, flagpos, bitn, best, bestoff, j, m;
    while (i < n) {
        flagpos = o++;
        dst[flagpos] = 0;
        for (bitn = 0; bitn < 8 && i < n; bitn++) {
            best = 0;
            bestoff = 0;
            for (j = 0; j < i; j++) {
                for (m = 0; i + m < n && m < 18 && src[j + m] == src[i + m]; m++)
                    ;
                if (m > best) {
                    best = m;
                    bestoff = i - j;
                }
            }
            if (best >= 3) {
                dst[o++] = bestoff >> 4;
                dst[o++] = (bestoff << 4) | (best - 3);
                i += best;
            } else {
                dst[flagpos] |= 1 << bitn;
                dst[o++] = src[i++];
            }
        }
    }
    return o;
}

void main(void)
{
    unsigned char i;
    outlen = unpack(packed_text, sizeof packed_text - 1, out, sizeof out);
    for (i = 0; i < outlen; i++)
        sum = (sum << 1) + out[i] + (sum >> 15);
    plen = pack(out, outlen, packed);
    unpack(packed, plen, again, sizeof again);
    FINISH();
}
//= out 61 62 63 64 61 62 63 78 61 62 63 64 79 61 62 63 7a 21 21 21 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= outlen 14
//= sum 04 0c
//= packed af 61 62 63 64 00 40 78 00 81 79 1e 00 d0 7a 21 21 21 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= plen 12
//= again 61 62 63 64 61 62 63 78 61 62 63 64 79 61 62 63 7a 21 21 21 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
