/* 1-Wire bus code as the application notes give it: the Dallas CRC-8
   (polynomial 0x8C reflected) of ROM codes, bit by bit and by the
   nibble tables, and the ROM search over a simulated bus of four
   devices (wired-AND of their bits, the last discrepancy tracked), each
   found code checked by its CRC. */
//chips 16F877A 16F628A
//check found roms crcs crc_ok
unsigned char roms[4][8];
unsigned char found;
unsigned char crcs[4];
unsigned char crc_ok;

static const unsigned char devices[4][7] = {
    {0x28, 0xFF, 0x4C, 0x12, 0x91, 0x16, 0x04},
    {0x28, 0x61, 0x64, 0x12, 0x3C, 0x7C, 0x02},
    {0x10, 0xA8, 0x3B, 0x5A, 0x01, 0x08, 0x00},
    {0x28, 0x61, 0x64, 0x12, 0x3C, 0x7C, 0x03},
};
static unsigned char full[4][8];
static unsigned char active;   /* devices still taking part, a bit each */

static unsigned char crc8_bits(const unsigned char *p, unsigned char n)
{
    unsigned char crc = 0, i, b;
    while (n--) {
        b = *p++;
        for (i = 0; i < 8; i++) {
            unsigned char mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

static const unsigned char lo[16] = {0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83,
                                     0xC2, 0x9C, 0x7E, 0x20, 0xA3, 0xFD, 0x1F, 0x41};
static const unsigned char hi[16] = {0x00, 0x9D, 0x23, 0xBE, 0x46, 0xDB, 0x65, 0xF8,
                                     0x8C, 0x11, 0xAF, 0x32, 0xCA, 0x57, 0xE9, 0x74};

static unsigned char crc8_table(const unsigned char *p, unsigned char n)
{
    unsigned char crc = 0, x;
    while (n--) {
        x = crc ^ *p++;
        crc = lo[x & 0x0F] ^ hi[x >> 4];
    }
    return crc;
}

static bit rom_bit(unsigned char d, unsigned char n)
{
    return (full[d][n >> 3] >> (n & 7)) & 1;
}

/* the bus: every active device puts its bit (or its complement): wired-AND */
static bit bus_read(unsigned char n, unsigned char complement)
{
    unsigned char d;
    static bit v;
    v = 1;
    for (d = 0; d < 4; d++)
        if (active & (1 << d))
            if ((rom_bit(d, n) ^ complement) == 0)
                v = 0;
    return v;
}

static void bus_write(unsigned char n, unsigned char v)
{
    unsigned char d;
    for (d = 0; d < 4; d++)
        if ((active & (1 << d)) && rom_bit(d, n) != v)
            active &= ~(1 << d);
}

static unsigned char last_discrepancy;
static bit last_device;

static bit search(unsigned char *rom)
{
    unsigned char n, last_zero = 0;
    static bit id, cmp, dir;
    if (last_device)
        return 0;
    active = 0x0F;
    for (n = 0; n < 64; n++) {
        id = bus_read(n, 0);
        cmp = bus_read(n, 1);
        if (id && cmp)
            return 0;
        if (id != cmp)
            dir = id;
        else {
            if (n < last_discrepancy)
                dir = (rom[n >> 3] >> (n & 7)) & 1;
            else
                dir = n == last_discrepancy;
            if (!dir)
                last_zero = n;
        }
        if (dir)
            rom[n >> 3] |= 1 << (n & 7);
        else
            rom[n >> 3] &= ~(1 << (n & 7));
        bus_write(n, dir);
    }
    last_discrepancy = last_zero;
    if (last_discrepancy == 0)
        last_device = 1;
    return 1;
}

void main(void)
{
    unsigned char d, k;
    unsigned char rom[8];
    for (d = 0; d < 4; d++) {
        for (k = 0; k < 7; k++)
            full[d][k] = devices[d][k];
        full[d][7] = crc8_bits(full[d], 7);
    }
    for (k = 0; k < 8; k++)
        rom[k] = 0;
    while (found < 4 && search(rom)) {
        for (k = 0; k < 8; k++)
            roms[found][k] = rom[k];
        crcs[found] = crc8_table(rom, 7);
        if (crc8_bits(rom, 8) == 0 && crcs[found] == rom[7])
            crc_ok |= 1 << found;
        found++;
    }
    FINISH();
}
//= found 04
//= roms 10 a8 3b 5a 01 08 00 ec 28 61 64 12 3c 7c 02 f9 28 61 64 12 3c 7c 03 a7 28 ff 4c 12 91 16 04 1b
//= crcs ec f9 a7 1b
//= crc_ok 0f
