/* The data EEPROM through its registers, as a driver of one's own
   writes it: initial contents placed by __EEPROM_DATA read back, a block
   written with the unlock sequence and the write-complete wait, and the
   block read again. The host has no EEPROM registers, so the expected
   lines below were worked out apart (copy[i] = initial[i] * 3 + i). */
//chips 16F877A 16F628A
//check initial copy sum writes
//host none
__EEPROM_DATA(1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40);
unsigned char initial[8], copy[8];
unsigned int sum;
unsigned char writes;

static unsigned char ee_read(unsigned char a)
{
    EEADR = a;
    EECON1 = 0;
    RD = 1;
    return EEDATA;
}

static void ee_write(unsigned char a, unsigned char v)
{
    EEADR = a;
    EEDATA = v;
    EECON1 = 0;
    WREN = 1;
    GIE = 0;
    EECON2 = 0x55;
    EECON2 = 0xAA;
    WR = 1;
    while (WR)
        continue;
    WREN = 0;
    writes++;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 8; i++)
        initial[i] = ee_read(i);
    for (i = 0; i < 8; i++)
        ee_write(0x40 + i, initial[i] * 3 + i);
    for (i = 0; i < 8; i++) {
        copy[i] = ee_read(0x40 + i);
        sum += copy[i];
    }
    FINISH();
}
//= initial 01 02 03 04 10 20 30 40
//= copy 03 07 0b 0f 34 65 96 c7
//= sum 1a 02
//= writes 08
