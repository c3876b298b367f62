/* A data logger: readings formatted by printf through the program's putch
   into a transmit buffer, and a settings block kept in EEPROM, written,
   read back and checked. */
//chips 16F877A 16F628A
//check tx txlen saved checksum
#include <stdio.h>
char tx[32];
unsigned char txlen;
unsigned char saved[4];
unsigned char checksum;

void putch(char c)
{
    if (txlen < sizeof tx - 1)
        tx[txlen++] = c;
}

static void save(unsigned char at, unsigned char v)
{
    EEPROM_WRITE(at, v);
    while (WR)
        continue;
}

void main(void)
{
    static const int readings[3] = {-40, 125, 1023};
    unsigned char i;
    for (i = 0; i < 3; i++)
        printf("%u:%d;", i, readings[i]);
    printf("%x\r\n", 0xBEEFu);
    for (i = 0; i < 4; i++)
        save(0x10 + i, (unsigned char)(readings[i % 3] + i));
    for (i = 0; i < 4; i++) {
        saved[i] = EEPROM_READ(0x10 + i);
        checksum += saved[i];
    }
    FINISH();
}
//= tx 30 3a 2d 34 30 3b 31 3a 31 32 35 3b 32 3a 31 30 32 33 3b 62 65 65 66 0d 0a 00 00 00 00 00 00 00
//= txlen 19
//= saved d8 7e 01 db
//= checksum 32
