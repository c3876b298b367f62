/* Settings kept in data EEPROM as a product keeps them across updates:
   a header (magic, version, length) and a structure with a CRC-8 at the
   end; on start-up a blank or damaged block is replaced by defaults, an
   older version is upgraded in place keeping the fields it had, and a
   write that changes nothing leaves the EEPROM alone (the writes are
   counted to show it). */
//chips 16F877A 16F628A 16F887 16F88
//check cfg outcome writes reread
#define EE_BASE 0x10
#define MAGIC 0xC5

struct config {
    unsigned char magic;
    unsigned char version;
    unsigned char length;
    unsigned int baud_div;
    signed char trim;
    unsigned char flags;
    unsigned int threshold;     /* added in version 2 */
    unsigned char crc;
};

struct config cfg;
unsigned char outcome[3];
unsigned int writes;
unsigned char reread[sizeof(struct config)];

static unsigned char crc8(const unsigned char *p, unsigned char n)
{
    unsigned char crc = 0, i;
    while (n--) {
        crc ^= *p++;
        for (i = 0; i < 8; i++)
            crc = crc & 0x80 ? (unsigned char)(crc << 1) ^ 0x07 : crc << 1;
    }
    return crc;
}

static void ee_put(unsigned char a, unsigned char v)
{
    if (EEPROM_READ(a) == v)
        return;
    EEPROM_WRITE(a, v);
    while (WR)
        continue;
    writes++;
}

static void save(void)
{
    const unsigned char *p = (const unsigned char *)&cfg;
    unsigned char i;
    cfg.length = sizeof cfg;
    cfg.crc = crc8(p, sizeof cfg - 1);
    for (i = 0; i < sizeof cfg; i++)
        ee_put(EE_BASE + i, p[i]);
}

static void defaults(void)
{
    cfg.magic = MAGIC;
    cfg.version = 2;
    cfg.baud_div = 129;
    cfg.trim = -3;
    cfg.flags = 0x05;
    cfg.threshold = 750;
}

/* 0 good, 1 defaults, 2 upgraded */
static unsigned char load(void)
{
    unsigned char *p = (unsigned char *)&cfg;
    unsigned char i;
    for (i = 0; i < sizeof cfg; i++)
        p[i] = EEPROM_READ(EE_BASE + i);
    if (cfg.magic != MAGIC) {
        defaults();
        save();
        return 1;
    }
    if (cfg.version == 1 && cfg.length == sizeof cfg - 2) {
        /* version 1 ended before threshold: its CRC sits there */
        if (crc8(p, cfg.length - 1) != p[cfg.length - 1]) {
            defaults();
            save();
            return 1;
        }
        cfg.version = 2;
        cfg.threshold = 500;
        save();
        return 2;
    }
    if (crc8(p, sizeof cfg - 1) != cfg.crc) {
        defaults();
        save();
        return 1;
    }
    return 0;
}

void main(void)
{
    unsigned char i;
    static const unsigned char v1[7] = { MAGIC, 1, 8, 64, 0, 7, 0x11 };
    unsigned char c;
    /* a version-1 block left by old firmware */
    c = crc8(v1, 7);
    for (i = 0; i < 8; i++) {
        EEPROM_WRITE(EE_BASE + i, i < 7 ? v1[i] : c);
        while (WR)
            continue;
    }
    writes = 0;
    outcome[0] = load();
    outcome[1] = load();
    cfg.trim = 9;
    save();
    EEPROM_WRITE(EE_BASE + 4, 0x55);    /* a bit rots */
    while (WR)
        continue;
    outcome[2] = load();
    for (i = 0; i < sizeof reread; i++)
        reread[i] = EEPROM_READ(EE_BASE + i);
    FINISH();
}
//= cfg c5 02 0a 81 00 fd 05 ee 02 a2
//= outcome 02 00 01
//= writes 0e 00
//= reread c5 02 0a 81 00 fd 05 ee 02 a2
