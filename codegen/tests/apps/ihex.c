/* A bootloader's Intel HEX reader: records parsed from text with hex
   digits checked, the checksum of each verified, data records written
   into a memory image at their addresses, extended linear addresses
   kept, an end record stopping the file, and each fault counted by
   kind in an enumeration. */
//chips 16F877A
//check image errs nrec upper done
#include <ctype.h>
#include <string.h>

enum fault { F_NONE, F_START, F_DIGIT, F_SUM, F_RANGE, F_TYPE, F_COUNT };

unsigned char image[32];
unsigned char errs[F_COUNT];
unsigned char nrec;
unsigned int upper;
unsigned char done;

static signed char nib(char c)
{
    if (isdigit(c)) return c - '0';
    c = toupper(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

static int byte_at(const char *s)
{
    signed char h = nib(s[0]), l = nib(s[1]);
    return h < 0 || l < 0 ? -1 : h << 4 | l;
}

static enum fault record(const char *line)
{
    unsigned char buf[21], n, sum = 0, i, len;
    unsigned int addr;
    if (*line++ != ':')
        return F_START;
    len = strlen(line);
    if (len & 1 || len < 10 || len > 42)
        return F_DIGIT;
    n = len / 2;
    for (i = 0; i < n; i++) {
        int b = byte_at(line + 2 * i);
        if (b < 0)
            return F_DIGIT;
        buf[i] = (unsigned char)b;
        sum += buf[i];
    }
    if (sum || buf[0] + 5 != n)
        return F_SUM;
    addr = (unsigned int)buf[1] << 8 | buf[2];
    switch (buf[3]) {
    case 0:
        if (upper || addr + buf[0] > sizeof image)
            return F_RANGE;
        memcpy(image + addr, buf + 4, buf[0]);
        break;
    case 1:
        done = 1;
        break;
    case 4:
        upper = (unsigned int)buf[4] << 8 | buf[5];
        break;
    default:
        return F_TYPE;
    }
    nrec++;
    return F_NONE;
}

void main(void)
{
    static const char *const file[] = {
        ":0400000001020304F2",
        ":04000400FF00AA55FA",
        ":02000004AABB95",
        ":03001000112233ff",
        ":020000040000FA",
        ":0300100011223387",
        "0300100011223387",
        ":03001G0011223387",
        ":02001F00123499",
        ":010005037780",
        ":0400040AFF00AA55F6",
        ":00000001FF",
        ":0100000099FF",
    };
    char line[44];
    unsigned char i;
    for (i = 0; i < sizeof file / sizeof file[0] && !done; i++) {
        strcpy(line, file[i]);
        errs[record(line)]++;
    }
    FINISH();
}
//= image 01 02 03 04 ff 00 aa 55 00 00 00 00 00 00 00 00 11 22 33 00 00 00 00 00 00 00 00 00 00 00 00 00
//= errs 06 01 01 02 01 01
//= nrec 06
//= upper 00 00
//= done 01
