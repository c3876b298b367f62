/* CRC-32 (the reflected 0xEDB88320 polynomial of Ethernet and zip) two
   ways: bit by bit, and a nibble at a time through a sixteen-entry table
   of longs in program memory, over strings and over a block updated in
   pieces, as a bootloader checks an image it receives in packets. */
//chips 16F877A 16F628A 16F887
//check crc_check crc_bits crc_pieces crc_empty agree
static const unsigned long crc_nibble[16] = {
    0x00000000UL, 0x1DB71064UL, 0x3B6E20C8UL, 0x26D930ACUL,
    0x76DC4190UL, 0x6B6B51F4UL, 0x4DB26158UL, 0x5005713CUL,
    0xEDB88320UL, 0xF00F9344UL, 0xD6D6A3E8UL, 0xCB61B38CUL,
    0x9B64C2B0UL, 0x86D3D2D4UL, 0xA00AE278UL, 0xBDBDF21CUL,
};

unsigned long crc_check, crc_bits, crc_pieces, crc_empty;
unsigned char agree;

static unsigned long crc32_update(unsigned long crc, const unsigned char *p, unsigned int len)
{
    while (len--) {
        crc ^= *p++;
        crc = (crc >> 4) ^ crc_nibble[crc & 0x0F];
        crc = (crc >> 4) ^ crc_nibble[crc & 0x0F];
    }
    return crc;
}

static unsigned long crc32_bitwise(const char *s)
{
    unsigned long crc = 0xFFFFFFFFUL;
    unsigned char k;
    while (*s) {
        crc ^= (unsigned char)*s++;
        for (k = 0; k < 8; k++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320UL : crc >> 1;
    }
    return ~crc;
}

void main(void)
{
    static const char check[] = "123456789";
    unsigned char image[40];
    unsigned char i;
    unsigned long crc;

    crc_check = crc32_update(0xFFFFFFFFUL, (const unsigned char *)check, 9) ^ 0xFFFFFFFFUL;
    crc_bits = crc32_bitwise("The quick brown fox");
    crc_empty = ~crc32_update(~0UL, image, 0);

    for (i = 0; i < sizeof image; i++)
        image[i] = (unsigned char)(i * 37 + 11);
    crc = 0xFFFFFFFFUL;
    for (i = 0; i < sizeof image; i += 13)
        crc = crc32_update(crc, image + i, sizeof image - i < 13 ? sizeof image - i : 13);
    crc_pieces = ~crc;
    agree = crc_pieces == ~crc32_update(~0UL, image, sizeof image)
            && crc32_bitwise("123456789") == crc_check;
    FINISH();
}
//= crc_check 26 39 f4 cb
//= crc_bits de 74 45 b7
//= crc_pieces 78 7e 7e 83
//= crc_empty 00 00 00 00
//= agree 01
