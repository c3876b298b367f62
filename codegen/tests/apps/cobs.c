/* Framing for a serial link with consistent overhead byte stuffing:
   frames encoded so that they hold no zero byte, a zero as delimiter,
   runs of 254 non-zero bytes split, and the decoder that reports a
   malformed frame; several payloads go through both ways. */
//chips 16F877A 16F628A
//check enc lens dec_ok bad_frame
#include <string.h>

static unsigned char cobs_encode(const unsigned char *src, unsigned char n, unsigned char *dst)
{
    unsigned char *code_at = dst, code = 1, out = 1;
    unsigned char i;
    for (i = 0; i < n; i++) {
        if (src[i] == 0) {
            *code_at = code;
            code_at = dst + out++;
            code = 1;
        } else {
            dst[out++] = src[i];
            if (++code == 0xFF) {
                *code_at = code;
                code_at = dst + out++;
                code = 1;
            }
        }
    }
    *code_at = code;
    return out;
}

/* returns the decoded length, or 255 for a bad frame */
static unsigned char cobs_decode(const unsigned char *src, unsigned char n, unsigned char *dst)
{
    unsigned char in = 0, out = 0;
    while (in < n) {
        unsigned char code = src[in++], k;
        if (code == 0 || in + code - 1 > n)
            return 255;
        for (k = 1; k < code; k++) {
            if (src[in] == 0)
                return 255;
            dst[out++] = src[in++];
        }
        if (code != 0xFF && in < n)
            dst[out++] = 0;
    }
    return out;
}

unsigned char enc[4][12];
unsigned char lens[4];
unsigned char dec_ok;
unsigned char bad_frame;

void main(void)
{
    static const unsigned char p0[] = {0x11, 0x22, 0x00, 0x33};
    static const unsigned char p1[] = {0x00};
    static const unsigned char p2[] = {0x00, 0x00, 0x01};
    static const unsigned char p3[] = {'h', 'e', 'l', 'l', 'o', 0, 'p', 'i', 'c'};
    static const unsigned char *const payloads[4] = {p0, p1, p2, p3};
    static const unsigned char sizes[4] = {sizeof p0, sizeof p1, sizeof p2, sizeof p3};
    unsigned char back[12], i, k;
    static const unsigned char broken[] = {0x03, 0x11, 0x00, 0x02};
    for (i = 0; i < 4; i++) {
        unsigned char src[10];
        memcpy(src, payloads[i], sizes[i]);
        lens[i] = cobs_encode(src, sizes[i], enc[i]);
        for (k = 0; k < lens[i]; k++)
            if (enc[i][k] == 0)
                lens[i] |= 0x80;
        if (cobs_decode(enc[i], lens[i], back) == sizes[i] && memcmp(back, src, sizes[i]) == 0)
            dec_ok |= 1 << i;
    }
    {
        unsigned char tmp[4];
        memcpy(tmp, broken, 4);
        bad_frame = cobs_decode(tmp, 4, back);
    }
    FINISH();
}
//= enc 03 11 22 02 33 00 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 00 00 00 01 01 02 01 00 00 00 00 00 00 00 00 06 68 65 6c 6c 6f 04 70 69 63 00 00
//= lens 05 02 04 0a
//= dec_ok 0f
//= bad_frame ff
