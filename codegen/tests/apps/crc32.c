/* CRC-32 (the reflected 0xEDB88320 form) bit by bit and through a table
   of 16 nibble entries, over a string and a RAM buffer, and the check
   value of "123456789". */
//chips 16F877A 16F628A
//check crc_bits crc_nib crc_check crc_buf
unsigned long crc_bits, crc_nib, crc_check, crc_buf;

static const unsigned long nibble[16] = {
    0x00000000UL, 0x1DB71064UL, 0x3B6E20C8UL, 0x26D930ACUL, 0x76DC4190UL, 0x6B6B51F4UL,
    0x4DB26158UL, 0x5005713CUL, 0xEDB88320UL, 0xF00F9344UL, 0xD6D6A3E8UL, 0xCB61B38CUL,
    0x9B64C2B0UL, 0x86D3D2D4UL, 0xA00AE278UL, 0xBDBDF21CUL,
};

static unsigned long crc_bitwise(const unsigned char *p, unsigned char n)
{
    unsigned long c = 0xFFFFFFFFUL;
    unsigned char k;
    while (n--) {
        c ^= *p++;
        for (k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320UL : c >> 1;
    }
    return ~c;
}

static unsigned long crc_nibbles(const char *s)
{
    unsigned long c = 0xFFFFFFFFUL;
    while (*s) {
        c ^= (unsigned char)*s++;
        c = (c >> 4) ^ nibble[c & 15];
        c = (c >> 4) ^ nibble[c & 15];
    }
    return ~c;
}

void main(void)
{
    unsigned char buf[20];
    unsigned char i;
    for (i = 0; i < sizeof buf; i++)
        buf[i] = i * 37 + 11;
    crc_bits = crc_bitwise(buf, sizeof buf);
    crc_check = crc_nibbles("123456789");
    crc_nib = crc_nibbles("The quick brown fox");
    crc_buf = crc_bitwise((const unsigned char *)"The quick brown fox", 19);
    FINISH();
}
//= crc_bits 33 4a 5c 20
//= crc_nib de 74 45 b7
//= crc_check 26 39 f4 cb
//= crc_buf de 74 45 b7
