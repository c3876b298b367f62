/* 1-Wire ROM codes checked with the Dallas/Maxim CRC-8 (x^8+x^5+x^4+1,
   reflected, 0x8C), shifted in a bit at a time as the bus delivers them:
   a good code leaves a remainder of zero over all eight bytes, family
   codes are counted, and a code with one bit damaged is caught. */
//chips 12F509 16F505 16F84 16F877A
//check crcs good families last
static const unsigned char roms[4][8] = {
    {0x28, 0xFF, 0x4B, 0x1A, 0x62, 0x16, 0x03, 0x00},
    {0x10, 0x8A, 0x3C, 0x28, 0x02, 0x08, 0x00, 0x00},
    {0x28, 0x61, 0x64, 0x12, 0x3C, 0x7C, 0x2F, 0x00},
    {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00},
};

unsigned char crcs[4];
unsigned char good, families, last;

static unsigned char crc;

static void crc_bit(unsigned char b)
{
    unsigned char mix = (crc ^ b) & 0x01;
    crc >>= 1;
    if (mix)
        crc ^= 0x8C;
}

static unsigned char crc_bytes(const unsigned char *p, unsigned char n)
{
    unsigned char i, byte;
    crc = 0;
    while (n--) {
        byte = *p++;
        for (i = 8; i; i--) {
            crc_bit(byte);
            byte >>= 1;
        }
    }
    return crc;
}

void main(void)
{
    unsigned char r;
    unsigned char code[8];
    for (r = 0; r < 4; r++) {
        crcs[r] = crc_bytes(roms[r], 7);
        for (last = 0; last < 7; last++)
            code[last] = roms[r][last];
        code[7] = crcs[r];
        if (crc_bytes(code, 8) == 0)
            good |= 1 << r;
        if (roms[r][0] == 0x28)
            families++;
    }
    code[3] ^= 0x04;                /* one bit wrong on the wire */
    last = crc_bytes(code, 8);
    FINISH();
}
//= crcs bc 2e 27 0f
//= good 0f
//= families 02
//= last 1f
