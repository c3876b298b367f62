/* A layered firmware design whose calls nest twelve deep (application,
   protocol, framing, escaping, checksum, buffer, port and helpers below
   them), past the eight-level hardware stack, with arguments and results
   passed through every layer and the same lower layers entered from
   several depths. */
//chips 16F877A 16F628A
//check out nout sum results
unsigned char out[24];
unsigned char nout;
unsigned int sum;
unsigned int results[4];

static unsigned char l12_mix(unsigned char v) { return (unsigned char)(v * 5 + 1); }
static unsigned char l11_bit(unsigned char v) { return l12_mix(v) ^ (v >> 1); }
static void l10_port(unsigned char b) { if (nout < sizeof out) out[nout++] = l11_bit(b); }
static void l9_buffer(unsigned char b) { sum += b; l10_port(b); }
static unsigned char l8_check(unsigned char acc, unsigned char b) { l9_buffer(b); return acc ^ b; }
static unsigned char l7_escape(unsigned char acc, unsigned char b)
{
    if (b == 0x7E || b == 0x7D) {
        acc = l8_check(acc, 0x7D);
        b ^= 0x20;
    }
    return l8_check(acc, b);
}
static unsigned char l6_field(unsigned char acc, unsigned int v)
{
    acc = l7_escape(acc, (unsigned char)(v >> 8));
    return l7_escape(acc, (unsigned char)v);
}
static unsigned int l5_frame(unsigned char type, unsigned int a, unsigned int b)
{
    unsigned char acc = l7_escape(0, type);
    acc = l6_field(acc, a);
    acc = l6_field(acc, b);
    l9_buffer(acc);
    return (unsigned int)acc << 8 | type;
}
static unsigned int l4_proto(unsigned char cmd, unsigned int arg) { return l5_frame(cmd, arg, ~arg); }
static unsigned int l3_service(unsigned char id, unsigned int v) { return l4_proto(0x40 | id, v * 3); }
static unsigned int l2_app(unsigned char id) { return l3_service(id, 0x7E00u + id) + l11_bit(id); }
static unsigned int l1_task(unsigned char k) { return l2_app(k) ^ l4_proto(k, 0x1234); }

void main(void)
{
    unsigned char k;
    for (k = 0; k < 2; k++)
        results[k] = l1_task(k + 1);
    results[2] = l5_frame(0x7D, 1, 2);
    results[3] = l8_check(3, 4) + l11_bit(9);
    FINISH();
}
//= out 66 5e 11 d8 93 66 06 52 1f d4 9d 06 6a 5e 1c d8 a2 6a 0a 52 1f d4 9d 0a
//= nout 18
//= sum 08 0a
//= results 46 40 4e 40 7d 23 31 00
