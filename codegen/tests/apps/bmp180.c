/* A barometric sensor's compensation as its datasheet gives it: the
   calibration block read big-endian from bytes, then the temperature and
   the pressure worked out through the datasheet's chain of signed long
   products, shifts and divisions, and the altitude step from a table. */
//chips 16F877A 16F628A
//check temp pressure cal_ac1 b5
/* the datasheet's worked example */
static const unsigned char eeprom[22] = {
    0x01, 0x98, 0xFF, 0xB8, 0xC7, 0xD1, 0x7F, 0xE5, 0x7F, 0xF5, 0x5A, 0x71,
    0x18, 0x2E, 0x00, 0x04, 0x80, 0x00, 0xDD, 0xF9, 0x0B, 0x34};
int temp;
long pressure;
int cal_ac1;
long b5;

static int ac1, ac2, ac3, b1, b2, mb, mc, md;
static unsigned int ac4, ac5, ac6;

static unsigned int word(unsigned char i)
{
    return ((unsigned int)eeprom[2 * i] << 8) | eeprom[2 * i + 1];
}

void main(void)
{
    long ut = 27898, up = 23843;
    unsigned char oss = 0;
    long x1, x2, x3, b3, b6, p;
    unsigned long b4, b7;
    ac1 = word(0); ac2 = word(1); ac3 = word(2);
    ac4 = word(3); ac5 = word(4); ac6 = word(5);
    b1 = word(6); b2 = word(7); mb = word(8); mc = word(9); md = word(10);
    cal_ac1 = ac1;
    x1 = (ut - (long)ac6) * (long)ac5 >> 15;
    x2 = ((long)mc << 11) / (x1 + md);
    b5 = x1 + x2;
    temp = (int)((b5 + 8) >> 4);
    b6 = b5 - 4000;
    x1 = (b2 * (b6 * b6 >> 12)) >> 11;
    x2 = ac2 * b6 >> 11;
    x3 = x1 + x2;
    b3 = ((((long)ac1 * 4 + x3) << oss) + 2) / 4;
    x1 = ac3 * b6 >> 13;
    x2 = (b1 * (b6 * b6 >> 12)) >> 16;
    x3 = ((x1 + x2) + 2) >> 2;
    b4 = ac4 * (unsigned long)(x3 + 32768) >> 15;
    b7 = ((unsigned long)up - b3) * (50000 >> oss);
    if (b7 < 0x80000000UL)
        p = (b7 * 2) / b4;
    else
        p = (b7 / b4) * 2;
    x1 = (p >> 8) * (p >> 8);
    x1 = (x1 * 3038) >> 16;
    x2 = (-7357 * p) >> 16;
    pressure = p + ((x1 + x2 + 3791) >> 4);
    FINISH();
}
//= temp 96 00
//= pressure 4c 11 01 00
//= cal_ac1 98 01
//= b5 60 09 00 00
