/* An LZ4 block decompressor as a boot loader unpacks a compressed image:
   tokens with literal and match lengths in nibbles, lengths of 15 going
   on in bytes of 255, little-endian offsets, matches that overlap their
   own output (runs), and a bounds check on the output and on offsets
   that reach before its start. */
//chips 16F877A 16F887 16F628A
//check outlen out sum bad
static const unsigned char packed[] = {
    0x54, 'h', 'e', 'l', 'l', 'o', 0x05, 0x00,              /* "hello" then 9 from 5 back */
    0x1F, ' ', 0x01, 0x00, 0x03,                            /* ' ' then 15+3+4 = 22 spaces */
    0xF0, 0x02, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q',
    0x11, 0x00,                                             /* "ABCD" again */
    0x12, '!', 0x03, 0x00,                                  /* '!' then 6 from 3 back */
    0x40, 'e', 'n', 'd', '.',                               /* last literals */
};
static const unsigned char broken[] = { 0x13, 'x', 0x09, 0x00 };

unsigned char outlen;
unsigned char out[80];
unsigned int sum;
signed char bad;

/* the length written, or -1 for a bad offset, -2 for a full output */
static int lz4_unpack(const unsigned char *in, unsigned char inlen, unsigned char *dst, unsigned char cap)
{
    const unsigned char *end = in + inlen;
    unsigned char *op = dst;
    unsigned char token, b;
    unsigned int len, off;
    while (in < end) {
        token = *in++;
        len = token >> 4;
        if (len == 15)
            do {
                b = *in++;
                len += b;
            } while (b == 255);
        if (op + len > dst + cap)
            return -2;
        while (len--)
            *op++ = *in++;
        if (in >= end)
            break;                     /* the last sequence has no match */
        off = in[0] | (unsigned int)in[1] << 8;
        in += 2;
        if (off == 0 || off > (unsigned int)(op - dst))
            return -1;
        len = (token & 15) + 4;
        if ((token & 15) == 15)
            do {
                b = *in++;
                len += b;
            } while (b == 255);
        if (op + len > dst + cap)
            return -2;
        while (len--) {
            *op = *(op - off);
            op++;
        }
    }
    return (int)(op - dst);
}

void main(void)
{
    unsigned char scratch[8];
    int n;
    unsigned char i;
    n = lz4_unpack(packed, sizeof packed, out, sizeof out);
    outlen = (unsigned char)n;
    for (i = 0; i < outlen; i++)
        sum = sum * 31 + out[i];
    bad = (signed char)lz4_unpack(broken, sizeof broken, scratch, sizeof scratch) * 10;
    bad += (signed char)lz4_unpack(packed, 8, scratch, sizeof scratch);
    FINISH();
}
//= outlen 44
//= out 68 65 6c 6c 6f 68 65 6c 6c 6f 68 65 6c 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 41 42 43 44 21 43 44 21 43 44 21 65 6e 64 2e 00 00 00 00 00 00 00 00 00 00 00 00
//= sum 1a fc
//= bad f4
