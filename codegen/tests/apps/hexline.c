/* An Intel HEX record parser: hex pairs to bytes, the record's checksum
   verified, data bytes stored at their address in a small image. */
//chips 16F877A 16F628A
//check image good bad last_addr types
static const char *const records[] = {
    ":0300300002337A1E",
    ":10010000214601360121470136007EFE09D2190140",
    ":0400080012345678A8",
    ":04000800123456789F",
    ":00000001FF",
};
unsigned char image[24];
unsigned char good, bad, types;
unsigned int last_addr;

static signed char nibble(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

static int byte_at(const char *s)
{
    signed char h = nibble(s[0]), l = nibble(s[1]);
    if (h < 0 || l < 0) return -1;
    return (h << 4) | l;
}

static unsigned char parse(const char *r)
{
    unsigned char n, i, sum, type;
    unsigned int addr;
    if (*r++ != ':') return 0;
    n = byte_at(r);
    addr = (unsigned int)byte_at(r + 2) << 8 | byte_at(r + 4);
    type = byte_at(r + 6);
    sum = n + (addr >> 8) + (addr & 0xFF) + type;
    for (i = 0; i <= n; i++)
        sum += byte_at(r + 8 + 2 * i);
    if (sum != 0) return 0;
    types |= 1 << type;
    if (type == 0) {
        for (i = 0; i < n; i++)
            image[(addr + i) % sizeof image] ^= byte_at(r + 8 + 2 * i);
        last_addr = addr + n - 1;
    }
    return 1;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof records / sizeof records[0]; i++)
        if (parse(records[i])) good++; else bad++;
    FINISH();
}
//= image 34 33 04 fe 09 d2 19 01 00 00 00 00 00 00 00 00 21 46 01 36 01 21 47 01
//= good 03
//= bad 02
//= last_addr 0f 01
//= types 03
