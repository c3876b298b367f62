/* A FAT directory read by a card reader: 32-byte entries with 8.3 names
   padded by spaces, attribute bits, the first cluster and a long size;
   deleted and long-name entries skipped, names turned into "NAME.EXT"
   text, a lookup by name with memcmp, and the largest file found. */
//chips 16F877A 16F887
//check nfiles names found_cluster biggest total dirs
#include <string.h>

struct dirent {
    char name[8];
    char ext[3];
    unsigned char attr;
    unsigned char reserved[14];
    unsigned int cluster;
    unsigned long size;
};

#define ATTR_DIR 0x10
#define ATTR_VOLUME 0x08
#define ATTR_LFN 0x0F

static const struct dirent dir[] = {
    { "LOGGER  ", "   ", ATTR_VOLUME, { 0 }, 0, 0 },
    { "DATA001 ", "CSV", 0x20, { 0 }, 3, 18234 },
    { "\xE5" "ATA002 ", "CSV", 0x20, { 0 }, 9, 999 },
    { "A\0b\0c\0d\0", "e\0f", ATTR_LFN, { 0 }, 0, 0 },
    { "CONFIG  ", "INI", 0x21, { 0 }, 12, 311 },
    { "ARCHIVE ", "   ", ATTR_DIR, { 0 }, 14, 0 },
    { "FIRMWARE", "HEX", 0x20, { 0 }, 20, 70123 },
    { "README  ", "TXT", 0x20, { 0 }, 40, 4096 },
    { "", "", 0, { 0 }, 0, 0 },
    { "GHOST   ", "BIN", 0x20, { 0 }, 50, 1 },
};

unsigned char nfiles;
char names[5][13];
unsigned int found_cluster;
unsigned char biggest;
unsigned long total;
unsigned char dirs;

static void to_text(const struct dirent *e, char *out)
{
    unsigned char i;
    for (i = 0; i < 8 && e->name[i] != ' '; i++)
        *out++ = e->name[i];
    if (e->ext[0] != ' ') {
        *out++ = '.';
        for (i = 0; i < 3 && e->ext[i] != ' '; i++)
            *out++ = e->ext[i];
    }
    *out = 0;
}

/* "NAME.EXT" into the padded form of an entry */
static void to_83(const char *s, char *out11)
{
    unsigned char i = 0;
    memset(out11, ' ', 11);
    while (*s && *s != '.' && i < 8)
        out11[i++] = *s++;
    if (*s == '.')
        for (s++, i = 8; *s && i < 11;)
            out11[i++] = *s++;
}

static const struct dirent *lookup(const char *name)
{
    char want[11];
    const struct dirent *e;
    to_83(name, want);
    for (e = dir; e->name[0]; e++)
        if ((e->attr & ATTR_LFN) != ATTR_LFN && memcmp(e->name, want, 11) == 0)
            return e;
    return 0;
}

void main(void)
{
    const struct dirent *e;
    unsigned long best = 0;
    unsigned char k = 0;
    for (e = dir; e->name[0] != 0; e++, k++) {
        if ((unsigned char)e->name[0] == 0xE5 || e->attr == ATTR_LFN || (e->attr & ATTR_VOLUME))
            continue;
        if (e->attr & ATTR_DIR) {
            dirs++;
            continue;
        }
        if (nfiles < 5)
            to_text(e, names[nfiles]);
        nfiles++;
        total += e->size;
        if (e->size > best) {
            best = e->size;
            biggest = k;
        }
    }
    e = lookup("CONFIG.INI");
    found_cluster = e ? e->cluster : 0xFFFF;
    if (lookup("GHOST.BIN"))
        found_cluster |= 0x8000;
    FINISH();
}
//= nfiles 04
//= names 44 41 54 41 30 30 31 2e 43 53 56 00 00 43 4f 4e 46 49 47 2e 49 4e 49 00 00 00 46 49 52 4d 57 41 52 45 2e 48 45 58 00 52 45 41 44 4d 45 2e 54 58 54 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= found_cluster 0c 00
//= biggest 06
//= total 5c 6a 01 00
//= dirs 01
