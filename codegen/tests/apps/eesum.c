/* A block of calibration bytes in EEPROM: written with its checksum,
   the checksum verified over the EEPROM contents, a byte corrupted and
   the check failing, and a 16-bit Fletcher sum over the block. */
//chips 16F877A 16F628A 16F84
//check ok_first ok_after sum8 fletcher readback
unsigned char ok_first, ok_after, sum8;
unsigned int fletcher;
unsigned char readback[6];
#define BLOCK 0x10
#define LEN 24

static void ee_write(unsigned char a, unsigned char v)
{
    EEPROM_WRITE(a, v);
    while (WR)
        continue;
}

static unsigned char ee_sum(unsigned char at, unsigned char n)
{
    unsigned char s = 0;
    while (n--)
        s += EEPROM_READ(at++);
    return s;
}

static unsigned char ee_check(void)
{
    return ee_sum(BLOCK, LEN + 1) == 0;
}

void main(void)
{
    unsigned char i, s = 0, v;
    unsigned char a = 0, b = 0;
    for (i = 0; i < LEN; i++) {
        v = (unsigned char)(i * 37 + 11);
        ee_write(BLOCK + i, v);
        s += v;
    }
    ee_write(BLOCK + LEN, (unsigned char)-s);
    ok_first = ee_check();
    sum8 = ee_sum(BLOCK, LEN);
    for (i = 0; i < LEN; i++) {
        a = (unsigned char)((a + EEPROM_READ(BLOCK + i)) % 255);
        b = (unsigned char)((b + a) % 255);
    }
    fletcher = (unsigned int)b << 8 | a;
    ee_write(BLOCK + 5, EEPROM_READ(BLOCK + 5) ^ 0x10);
    ok_after = ee_check();
    for (i = 0; i < 6; i++)
        readback[i] = EEPROM_READ(BLOCK + 3 + i);
    FINISH();
}
//= ok_first 01
//= ok_after 00
//= sum8 ec
//= fletcher f6 d3
//= readback 7a 9f d4 e9 0e 33
