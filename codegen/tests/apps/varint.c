/* A compact telemetry record: fields written as base-128 varints (seven
   bits a byte, the top bit for more), signed ones zig-zagged first, a
   length-prefixed string, and the record read back field by field with
   a bounds-checked reader. */
//chips 16F877A 16F628A
//check rec reclen got_u got_s got_name ok
#include <string.h>

typedef struct { const unsigned char *p; unsigned char left; unsigned char err; } reader_t;

static unsigned char put_varint(unsigned char *out, unsigned long v)
{
    unsigned char n = 0;
    do {
        unsigned char b = v & 0x7F;
        v >>= 7;
        out[n++] = v ? b | 0x80 : b;
    } while (v);
    return n;
}

static unsigned long get_varint(reader_t *r)
{
    unsigned long v = 0;
    unsigned char shift = 0, b;
    do {
        if (!r->left || shift > 28) {
            r->err = 1;
            return 0;
        }
        b = *r->p++;
        r->left--;
        v |= (unsigned long)(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    return v;
}

#define ZZ(x) (((unsigned long)(x) << 1) ^ (unsigned long)((x) >> 31))
#define UNZZ(u) ((long)((u) >> 1) ^ -(long)((u) & 1))

unsigned char rec[40];
unsigned char reclen;
unsigned long got_u[4];
long got_s[3];
char got_name[8];
unsigned char ok;

void main(void)
{
    static const unsigned long us[4] = {0, 127, 128, 4000000000UL};
    static const long ss[3] = {-1, 300, -2147483647L - 1};
    static const char name[] = "probe7";
    reader_t r;
    unsigned char i, n;
    for (i = 0; i < 4; i++)
        reclen += put_varint(rec + reclen, us[i]);
    for (i = 0; i < 3; i++)
        reclen += put_varint(rec + reclen, ZZ(ss[i]));
    n = sizeof name - 1;
    rec[reclen++] = n;
    memcpy(rec + reclen, name, n);
    reclen += n;

    r.p = rec;
    r.left = reclen;
    r.err = 0;
    for (i = 0; i < 4; i++)
        got_u[i] = get_varint(&r);
    for (i = 0; i < 3; i++) {
        unsigned long u = get_varint(&r);
        got_s[i] = UNZZ(u);
    }
    n = (unsigned char)get_varint(&r);
    if (n < sizeof got_name && n <= r.left) {
        memcpy(got_name, r.p, n);
        got_name[n] = 0;
        r.p += n;
        r.left -= n;
    } else {
        r.err = 1;
    }
    ok = !r.err && r.left == 0;
    /* a cut record fails */
    r.p = rec;
    r.left = 3;
    r.err = 0;
    get_varint(&r);
    get_varint(&r);
    get_varint(&r);
    get_varint(&r);
    ok |= r.err << 1;
    FINISH();
}
//= rec 00 7f 80 01 80 d0 ac f3 0e 01 d8 04 ff ff ff ff 0f 06 70 72 6f 62 65 37 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= reclen 18
//= got_u 00 00 00 00 7f 00 00 00 80 00 00 00 00 28 6b ee
//= got_s ff ff ff ff 2c 01 00 00 00 00 00 80
//= got_name 70 72 6f 62 65 37 00 00
//= ok 03
