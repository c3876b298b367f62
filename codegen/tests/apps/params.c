/* A settings block as a product keeps it: a structure of mixed fields,
   a const table describing each (offset by offsetof, size by sizeof,
   limits and default), values set by index with clamping through byte
   pointers, the block saved to EEPROM with a checksum and loaded back,
   and a damaged copy rejected in favour of the defaults. */
//chips 16F877A 16F628A
//check cfg loaded rejected clamps sum
#include <stddef.h>

typedef struct {
    unsigned char version;
    int offset;
    unsigned int gain;
    signed char trim;
    unsigned long serial;
    unsigned char flags;
} settings_t;

typedef struct {
    unsigned char at, size;
    long lo, hi, dflt;
} param_t;

#define P(m, lo, hi, d) { offsetof(settings_t, m), sizeof(((settings_t *)0)->m), lo, hi, d }
static const param_t params[] = {
    P(version, 1, 9, 3),
    P(offset, -500, 500, 0),
    P(gain, 1, 4000, 1000),
    P(trim, -20, 20, -2),
    P(serial, 0, 99999999L, 12345678L),
    P(flags, 0, 255, 0x81),
};
#define NP (sizeof params / sizeof params[0])

settings_t cfg;
unsigned char loaded, rejected, clamps;
unsigned char sum;

static void put(settings_t *s, unsigned char i, long v)
{
    unsigned char *p = (unsigned char *)s + params[i].at;
    unsigned char k;
    if (v < params[i].lo) { v = params[i].lo; clamps++; }
    if (v > params[i].hi) { v = params[i].hi; clamps++; }
    for (k = 0; k < params[i].size; k++, v >>= 8)
        p[k] = (unsigned char)v;
}

static unsigned char checksum(const settings_t *s)
{
    const unsigned char *p = (const unsigned char *)s;
    unsigned char k, c = 0x5A;
    for (k = 0; k < sizeof *s; k++)
        c = (unsigned char)((c << 1 | c >> 7) ^ p[k]);
    return c;
}

static void save(const settings_t *s, unsigned char at)
{
    const unsigned char *p = (const unsigned char *)s;
    unsigned char k;
    for (k = 0; k < sizeof *s; k++)
        EEPROM_WRITE(at + k, p[k]);
    EEPROM_WRITE(at + sizeof *s, checksum(s));
}

static unsigned char load(settings_t *s, unsigned char at)
{
    unsigned char *p = (unsigned char *)s;
    unsigned char k;
    for (k = 0; k < sizeof *s; k++)
        p[k] = EEPROM_READ(at + k);
    if (EEPROM_READ(at + sizeof *s) == checksum(s))
        return 1;
    for (k = 0; k < NP; k++)
        put(s, k, params[k].dflt);
    return 0;
}

void main(void)
{
    settings_t work;
    unsigned char k;
    for (k = 0; k < NP; k++)
        put(&work, k, params[k].dflt);
    put(&work, 1, -700);
    put(&work, 2, 2500);
    put(&work, 3, 21);
    put(&work, 4, 100000000L);
    save(&work, 0x10);
    save(&work, 0x40);
    EEPROM_WRITE(0x40 + 3, EEPROM_READ(0x40 + 3) ^ 0x10);
    loaded = load(&cfg, 0x10);
    rejected = !load(&work, 0x40);
    sum = checksum(&work) ^ checksum(&cfg);
    FINISH();
}
//= cfg 03 0c fe c4 09 14 ff e0 f5 05 81
//= loaded 01
//= rejected 01
//= clamps 03
//= sum 17
