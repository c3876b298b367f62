/* A 1-Wire thermometer's scratchpad handled as its datasheet says: the
   9-byte scratchpad checked by the Dallas CRC, the 16-bit signed raw
   temperature masked by the configured resolution, turned into tenths
   of a degree and into a fixed "-12.5" text, and the alarm limits
   compared as signed chars. */
//chips 16F877A 16F628A
//check tenths text crc_ok alarms
static const unsigned char pads[4][9] = {
    {0x50, 0x05, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10, 0x1C},   /* +85.0, 12 bits */
    {0x5E, 0xFF, 0x14, 0xEC, 0x3F, 0xFF, 0x02, 0x10, 0x00},   /* -10.125, 10 bits */
    {0x91, 0x01, 0x19, 0x00, 0x1F, 0xFF, 0x0F, 0x10, 0x00},   /* 25.0625, 9 bits */
    {0x90, 0xFC, 0x0A, 0xF6, 0x7F, 0xFF, 0x10, 0x10, 0x00},   /* -55 */
};
int tenths[4];
char text[4][8];
unsigned char crc_ok;
unsigned char alarms;

static unsigned char crc8(const unsigned char *p, unsigned char n)
{
    unsigned char crc = 0, i, b;
    while (n--) {
        b = *p++;
        for (i = 0; i < 8; i++) {
            unsigned char mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix) crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

static void fmt(char *s, int t)
{
    unsigned int u;
    if (t < 0) { *s++ = '-'; u = -t; } else u = t;
    if (u >= 1000) *s++ = '0' + u / 1000;
    if (u >= 100) *s++ = '0' + u / 100 % 10;
    *s++ = '0' + u / 10 % 10;
    *s++ = '.';
    *s++ = '0' + u % 10;
    *s = 0;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 4; i++) {
        const unsigned char *p = pads[i];
        unsigned char res = (p[4] >> 5) & 3;
        int raw = (int)((unsigned int)p[1] << 8 | p[0]);
        signed char th = (signed char)p[2], tl = (signed char)p[3];
        raw &= ~((1 << (3 - res)) - 1);   /* undefined low bits cleared */
        tenths[i] = (int)(((long)raw * 10) / 16);
        fmt(text[i], tenths[i]);
        if (crc8(p, 8) == p[8])
            crc_ok |= 1 << i;
        if ((raw >> 4) > th || (raw >> 4) < tl)
            alarms |= 1 << i;
    }
    FINISH();
}
//= tenths 52 03 9a ff fa 00 da fd
//= text 38 35 2e 30 00 00 00 00 2d 31 30 2e 32 00 00 00 32 35 2e 30 00 00 00 00 2d 35 35 2e 30 00 00 00
//= crc_ok 01
//= alarms 09
