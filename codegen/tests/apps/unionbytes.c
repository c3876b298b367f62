/* Byte access to wider values through unions, as drivers that talk to
   registers a byte at a time do: a long seen as bytes, as two words and
   as a structure of named bytes, assembled from a received frame, byte
   swapped for a big-endian peer, and a signed reading split and joined
   again; the target stores the low byte first. */
//chips 16F505 12F509 16F877A 16F628A
//check first swapped words joined lowbyte
typedef union {
    unsigned long l;
    unsigned int w[2];
    unsigned char b[4];
    struct {
        unsigned char lo, mid, hi, top;
    } n;
} u32;

typedef union {
    int s;
    struct {
        unsigned char l, h;
    } p;
} s16;

unsigned char first;
unsigned long swapped;
unsigned int words[2];
int joined;
unsigned char lowbyte;

static unsigned long bswap32(unsigned long v)
{
    u32 in, out;
    in.l = v;
    out.b[0] = in.n.top;
    out.b[1] = in.n.hi;
    out.b[2] = in.n.mid;
    out.b[3] = in.n.lo;
    return out.l;
}

void main(void)
{
    static const unsigned char frame[4] = {0x12, 0x34, 0x56, 0x78};   /* big-endian on the wire */
    u32 v;
    s16 t;
    unsigned char i;

    v.l = 1;
    first = v.b[0];                         /* 1 on a little-endian part */
    for (i = 0; i < 4; i++)
        v.b[3 - i] = frame[i];
    swapped = bswap32(v.l);
    v.w[1] += 0x0101;
    words[0] = v.w[0];
    words[1] = v.w[1];
    t.s = -1234;
    t.p.h ^= 0x80;
    t.p.l = (unsigned char)(t.p.l + 1);
    joined = t.s;
    lowbyte = ((s16 *)&joined)->p.l;
    FINISH();
}
//= first 01
//= swapped 12 34 56 78
//= words 78 56 35 13
//= joined 2f 7b
//= lowbyte 2f
