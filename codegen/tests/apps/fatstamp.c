/* File time stamps as a data logger writes them on a FAT card: the stamp
   held in bit-fields (day, month, years since 1980; seconds in twos,
   minutes, hours), packed by shifts into the two 16-bit words the
   directory wants and sent out little-endian through a union, stamps
   advanced by a number of seconds with the month lengths and leap
   years, and unpacked again into a text stamp. */
//chips 16F877A 16F887 16F628A 16F690
//check raw text days_ok later
#include <stdio.h>

struct fat_date {
    unsigned day : 5;
    unsigned month : 4;
    unsigned year : 7;
};

struct fat_time {
    unsigned twosec : 5;
    unsigned minute : 6;
    unsigned hour : 5;
};

struct stamp {
    struct fat_time t;
    struct fat_date d;
};

union wire {
    unsigned int w[2];
    unsigned char bytes[4];
};

unsigned char raw[3][4];
char text[20];
unsigned char days_ok;
unsigned char later;

static unsigned char month_days(unsigned char m, unsigned int year)
{
    static const unsigned char len[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (m == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)))
        return 29;
    return len[m - 1];
}

static void advance(struct stamp *s, unsigned long secs)
{
    unsigned long t = s->t.hour * 3600UL + s->t.minute * 60u + s->t.twosec * 2u + secs;
    unsigned int days = (unsigned int)(t / 86400UL);
    t %= 86400UL;
    s->t.hour = (unsigned char)(t / 3600);
    s->t.minute = (unsigned char)(t / 60 % 60);
    s->t.twosec = (unsigned char)(t % 60 / 2);
    while (days--) {
        if (s->d.day < month_days(s->d.month, 1980 + s->d.year)) {
            s->d.day++;
        } else {
            s->d.day = 1;
            if (s->d.month == 12) {
                s->d.month = 1;
                s->d.year++;
            } else {
                s->d.month++;
            }
        }
    }
}

static void pack(const struct stamp *s, union wire *out)
{
    out->w[0] = s->t.twosec | s->t.minute << 5 | (unsigned int)s->t.hour << 11;
    out->w[1] = s->d.day | s->d.month << 5 | (unsigned int)s->d.year << 9;
}

static unsigned long key(const struct stamp *s)
{
    union wire u;
    pack(s, &u);
    return (unsigned long)u.w[1] << 16 | u.w[0];
}

static void unpack(const union wire *in, struct stamp *s)
{
    s->t.twosec = in->w[0] & 31;
    s->t.minute = in->w[0] >> 5 & 63;
    s->t.hour = in->w[0] >> 11;
    s->d.day = in->bytes[2] & 31;
    s->d.month = in->w[1] >> 5 & 15;
    s->d.year = in->bytes[3] >> 1;
}

void main(void)
{
    struct stamp a, b;
    union wire u;
    unsigned char i;
    a.d.year = 2024 - 1980;
    a.d.month = 2;
    a.d.day = 27;
    a.t.hour = 22;
    a.t.minute = 58;
    a.t.twosec = 29;
    pack(&a, &u);
    for (i = 0; i < 4; i++)
        raw[0][i] = u.bytes[i];
    b = a;
    advance(&b, 3UL * 86400 + 3725);
    pack(&b, &u);
    for (i = 0; i < 4; i++)
        raw[1][i] = u.bytes[i];
    later = key(&b) > key(&a);
    advance(&a, 365UL * 86400 * 2 + 86400UL * 280);
    pack(&a, &u);
    for (i = 0; i < 4; i++)
        raw[2][i] = u.bytes[i];
    unpack(&u, &b);
    sprintf(text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + b.d.year, b.d.month, b.d.day,
            b.t.hour, b.t.minute, b.t.twosec * 2);
    days_ok = month_days(2, 2100) == 28 && month_days(2, 2000) == 29 && month_days(4, 2023) == 30;
    FINISH();
}
//= raw 5d b7 5b 58 21 00 62 58 5d b7 83 5d
//= text 32 30 32 36 2d 31 32 2d 30 33 20 32 32 3a 35 38 3a 35 38 00
//= days_ok 01
//= later 01
