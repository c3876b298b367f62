/* Sensor deltas packed with Rice codes for a radio link: a bit writer
   and a bit reader over a byte buffer (MSB first, a partial byte
   flushed), zig-zag mapping of signed deltas, the parameter k chosen
   from the mean, and the stream decoded back and compared. */
//chips 16F877A 16F628A
//check stream nbits decoded k_used match
typedef struct {
    unsigned char *buf;
    unsigned int pos;      /* in bits */
} bits_t;

unsigned char stream[24];
unsigned int nbits;
int decoded[12];
unsigned char k_used;
unsigned char match;

static void put_bit(bits_t *b, unsigned char v)
{
    unsigned char mask = 0x80 >> (b->pos & 7);
    if (v)
        b->buf[b->pos >> 3] |= mask;
    else
        b->buf[b->pos >> 3] &= ~mask;
    b->pos++;
}

static unsigned char get_bit(bits_t *b)
{
    unsigned char v = (b->buf[b->pos >> 3] >> (7 - (b->pos & 7))) & 1;
    b->pos++;
    return v;
}

static void put_rice(bits_t *b, unsigned int v, unsigned char k)
{
    unsigned int q = v >> k;
    while (q--)
        put_bit(b, 1);
    put_bit(b, 0);
    while (k--)
        put_bit(b, (v >> k) & 1);
}

static unsigned int get_rice(bits_t *b, unsigned char k)
{
    unsigned int q = 0, r = 0;
    while (get_bit(b))
        q++;
    while (k--)
        r = r << 1 | get_bit(b);
    return q << k_used | r;
}

#define ZIGZAG(d) ((unsigned int)((d) << 1) ^ (unsigned int)((d) >> 15))
#define UNZIG(u) ((int)((u) >> 1) ^ -(int)((u) & 1))

void main(void)
{
    static const int samples[12] = {1000, 1003, 1001, 998, 998, 1010, 1004, 990, 991, 993, 1000, 1020};
    bits_t w = {stream, 0}, r = {stream, 0};
    unsigned int sum = 0;
    int prev = 0;
    unsigned char i, k = 0;
    for (i = 1; i < 12; i++) {
        int d = samples[i] - samples[i - 1];
        sum += ZIGZAG(d);
    }
    while ((11u << k) < sum)
        k++;
    k_used = k;
    /* the first sample whole, in 16 bits; the rest as deltas */
    for (i = 16; i--;)
        put_bit(&w, (samples[0] >> i) & 1);
    for (i = 1; i < 12; i++)
        put_rice(&w, ZIGZAG(samples[i] - samples[i - 1]), k);
    nbits = w.pos;
    for (i = 0; i < 16; i++)
        prev = prev << 1 | get_bit(&r);
    decoded[0] = prev;
    for (i = 1; i < 12; i++) {
        unsigned int u = get_rice(&r, k);
        prev += UNZIG(u);
        decoded[i] = prev;
    }
    match = r.pos == w.pos;
    for (i = 0; i < 12; i++)
        if (decoded[i] != samples[i])
            match = 0;
    FINISH();
}
//= stream 03 e8 30 ca 0a 17 58 88 ed 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= nbits 4b 00
//= decoded e8 03 eb 03 e9 03 e6 03 e6 03 f2 03 ec 03 de 03 df 03 e1 03 e8 03 fc 03
//= k_used 04
//= match 01
