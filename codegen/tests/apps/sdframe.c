/* An SD card driver's command framing in SPI mode: six-byte commands
   closed by a CRC7 worked out bit by bit, a data block's CRC16-CCITT
   worked out by nibble table, and R1/R7 responses decoded into flags
   and the voltage/check pattern echo. */
//chips 16F877A 16F887 16F690
//check cmds crc16 r1flags vhs echo_ok
#include <string.h>

unsigned char cmds[4][6];
unsigned int crc16;
unsigned char r1flags[4];
unsigned char vhs;
unsigned char echo_ok;

static unsigned char crc7(const unsigned char *p, unsigned char n)
{
    unsigned char crc = 0, b, i;
    while (n--) {
        b = *p++;
        for (i = 0; i < 8; i++) {
            crc <<= 1;
            if ((b ^ crc) & 0x80)
                crc ^= 0x09;
            b <<= 1;
        }
    }
    return crc & 0x7F;
}

static void sd_command(unsigned char *out, unsigned char cmd, unsigned long arg)
{
    out[0] = 0x40 | cmd;
    out[1] = arg >> 24;
    out[2] = arg >> 16;
    out[3] = arg >> 8;
    out[4] = arg;
    out[5] = crc7(out, 5) << 1 | 1;
}

static const unsigned int crc_nib[16] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
};

static unsigned int crc_ccitt(const unsigned char *p, unsigned int n)
{
    unsigned int crc = 0;
    while (n--) {
        crc = (crc << 4) ^ crc_nib[(crc >> 12) ^ (*p >> 4)];
        crc = (crc << 4) ^ crc_nib[(crc >> 12) ^ (*p & 0x0F)];
        p++;
    }
    return crc;
}

enum { R1_IDLE = 1, R1_ERASE_RESET = 2, R1_ILLEGAL = 4, R1_CRC = 8 };

static unsigned char decode_r1(unsigned char r)
{
    unsigned char f = 0;
    if (r & 0x80) return 0xFF;           /* not a response yet */
    if (r & 0x01) f |= R1_IDLE;
    if (r & 0x02) f |= R1_ERASE_RESET;
    if (r & 0x04) f |= R1_ILLEGAL;
    if (r & 0x08) f |= R1_CRC;
    return f;
}

void main(void)
{
    unsigned char block[64];
    static const unsigned char r1s[4] = { 0x01, 0x05, 0xFF, 0x09 };
    static const unsigned char r7[5] = { 0x01, 0x00, 0x00, 0x01, 0xAA };
    unsigned char i;
    sd_command(cmds[0], 0, 0);
    sd_command(cmds[1], 8, 0x1AAUL);
    sd_command(cmds[2], 17, 0x00012345UL);
    sd_command(cmds[3], 41, 0x40000000UL);
    for (i = 0; i < sizeof block; i++)
        block[i] = i * 37 + 11;
    memset(block + 48, 0xFF, 16);
    crc16 = crc_ccitt(block, sizeof block);
    for (i = 0; i < 4; i++)
        r1flags[i] = decode_r1(r1s[i]);
    vhs = r7[3] & 0x0F;
    echo_ok = r7[4] == (unsigned char)cmds[1][4] && decode_r1(r7[0]) == R1_IDLE;
    FINISH();
}
//= cmds 40 00 00 00 00 95 48 00 00 01 aa 87 51 00 01 23 45 47 69 40 00 00 00 77
//= crc16 a5 21
//= r1flags 01 05 ff 09
//= vhs 01
//= echo_ok 01
