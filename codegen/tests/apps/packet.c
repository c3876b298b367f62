/* A binary protocol packet overlaid on its byte buffer by a union:
   little-endian 16- and 32-bit fields, a length-checked payload, an XOR
   checksum, and a reply built field by field and read back as bytes. */
//chips 16F877A 16F628A
//check reply ok fields
typedef struct {
    unsigned char sync;
    unsigned char cmd;
    unsigned int addr;
    unsigned long value;
    unsigned char len;
    unsigned char payload[6];
    unsigned char check;
} packet_t;
typedef union {
    packet_t p;
    unsigned char raw[sizeof(packet_t)];
} frame_t;
unsigned char reply[sizeof(packet_t)];
unsigned char ok;
unsigned long fields[3];

static unsigned char xor_sum(const unsigned char *b, unsigned char n)
{
    unsigned char s = 0;
    while (n--) s ^= *b++;
    return s;
}

void main(void)
{
    static const unsigned char in[sizeof(packet_t)] = {0xA5, 0x03, 0x34, 0x12, 0x78, 0x56, 0x34, 0x82, 4, 'd', 'a', 't', 'a', 0, 0, 0};
    frame_t f, r;
    unsigned char i;
    for (i = 0; i < sizeof f.raw; i++)
        f.raw[i] = in[i];
    f.p.check = xor_sum(f.raw, sizeof f.raw - 1);
    ok = f.p.sync == 0xA5 && f.p.len <= sizeof f.p.payload && xor_sum(f.raw, sizeof f.raw) == 0;
    fields[0] = f.p.addr;
    fields[1] = f.p.value;
    fields[2] = f.p.value >> 20 ^ f.p.addr;
    r.p = f.p;
    r.p.cmd |= 0x80;
    r.p.addr += 0x100;
    r.p.value = ~f.p.value + 1;
    r.p.payload[f.p.len] = '!';
    r.p.len++;
    r.p.check = 0;
    r.p.check = xor_sum(r.raw, sizeof r.raw);
    for (i = 0; i < sizeof reply; i++)
        reply[i] = r.raw[i];
    FINISH();
}
//= reply a5 83 34 13 88 a9 cb 7d 05 64 61 74 61 21 00 a2
//= ok 01
//= fields 34 12 00 00 78 56 34 82 17 1a 00 00
