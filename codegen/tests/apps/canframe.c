/* A CAN controller's transmit side in software: standard and extended
   identifiers packed into the register images (SIDH, SIDL, EID8,
   EID0) and back, the frame's bits built into a buffer, the CRC-15
   computed over them, and the stuff bits counted. */
//chips 16F877A
//check regs ids crc stuffed nbits
typedef struct { unsigned char sidh, sidl, eid8, eid0; } idregs;

static idregs to_regs(unsigned long id, unsigned char ext)
{
    idregs r;
    if (ext) {
        unsigned int sid = (unsigned int)(id >> 18);
        r.sidh = (unsigned char)(sid >> 3);
        r.sidl = (unsigned char)((sid & 7) << 5 | 0x08 | ((id >> 16) & 3));
        r.eid8 = (unsigned char)(id >> 8);
        r.eid0 = (unsigned char)id;
    } else {
        r.sidh = (unsigned char)(id >> 3);
        r.sidl = (unsigned char)((id & 7) << 5);
        r.eid8 = r.eid0 = 0;
    }
    return r;
}

static unsigned long from_regs(const idregs *r)
{
    unsigned long sid = (unsigned int)r->sidh << 3 | r->sidl >> 5;
    if (!(r->sidl & 0x08))
        return sid;
    return sid << 18 | (unsigned long)(r->sidl & 3) << 16 | (unsigned int)r->eid8 << 8 | r->eid0;
}

static unsigned char bits[96];
static unsigned char nb;

static void put(unsigned long v, unsigned char n)
{
    while (n--)
        bits[nb++] = (v >> n) & 1;
}

static unsigned int crc15(void)
{
    unsigned int crc = 0;
    unsigned char i;
    for (i = 0; i < nb; i++) {
        unsigned char next = bits[i] ^ (unsigned char)(crc >> 14);
        crc = (crc << 1) & 0x7FFF;
        if (next)
            crc ^= 0x4599;
    }
    return crc;
}

idregs regs[3];
unsigned long ids[3];
unsigned int crc;
unsigned char stuffed;
unsigned char nbits;

void main(void)
{
    static const unsigned char data[3] = {0x12, 0xFF, 0x00};
    unsigned char i, run = 1;
    regs[0] = to_regs(0x123, 0);
    regs[1] = to_regs(0x1ABCDEF0UL & 0x1FFFFFFFUL, 1);
    regs[2] = to_regs(0x7FF, 0);
    for (i = 0; i < 3; i++)
        ids[i] = from_regs(&regs[i]);
    /* SOF, 11-bit ID, RTR, IDE, r0, DLC, data */
    put(0, 1);
    put(0x123, 11);
    put(0, 3);
    put(3, 4);
    for (i = 0; i < 3; i++)
        put(data[i], 8);
    crc = crc15();
    put(crc, 15);
    nbits = nb;
    for (i = 1; i < nb; i++) {
        if (bits[i] == bits[i - 1]) {
            if (++run == 5) {
                stuffed++;
                run = 0;   /* the stuffed bit starts a new run */
            }
        } else {
            run = 1;
        }
    }
    FINISH();
}
//= regs 24 60 00 00 d5 e8 de f0 ff e0 00 00
//= ids 23 01 00 00 f0 de bc 1a ff 07 00 00
//= crc 41 3c
//= stuffed 04
//= nbits 3a
