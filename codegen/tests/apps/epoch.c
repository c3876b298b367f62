/* Calendar arithmetic as an RTC driver needs it: BCD time registers
   converted to binary, day of the week by Zeller's congruence, leap
   years, seconds since 2000-01-01 as a long and back to a date, and a
   DS1307-style register block rebuilt from the result. */
//chips 16F877A 16F628A
//check secs dow regs days_in
static const unsigned char mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct date {
    unsigned int year;
    unsigned char month, day, hour, min, sec;
};

unsigned long secs[3];
unsigned char dow[3];
struct date back[3];
unsigned char regs[7];
unsigned char days_in[3];

static unsigned char bcd2bin(unsigned char b) { return (b >> 4) * 10 + (b & 0x0F); }
static unsigned char bin2bcd(unsigned char b) { return ((b / 10) << 4) | (b % 10); }

static bit leap(unsigned int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

static unsigned char month_days(unsigned int y, unsigned char m)
{
    return m == 2 && leap(y) ? 29 : mdays[m - 1];
}

static unsigned char zeller(unsigned int y, unsigned char m, unsigned char d)
{
    int h;
    if (m < 3) {
        m += 12;
        y--;
    }
    h = (d + 13 * (m + 1) / 5 + y % 100 + (y % 100) / 4 + (y / 100) / 4 + 5 * (y / 100)) % 7;
    return (unsigned char)((h + 6) % 7);   /* 0 = Sunday */
}

static unsigned long to_secs(const struct date *t)
{
    unsigned long days = 0;
    unsigned int y;
    unsigned char m;
    for (y = 2000; y < t->year; y++)
        days += leap(y) ? 366 : 365;
    for (m = 1; m < t->month; m++)
        days += month_days(t->year, m);
    days += t->day - 1;
    return ((days * 24 + t->hour) * 60 + t->min) * 60 + t->sec;
}

static void from_secs(unsigned long s, struct date *t)
{
    unsigned long days = s / 86400UL;
    unsigned long rest = s % 86400UL;
    unsigned int len;
    t->hour = (unsigned char)(rest / 3600);
    t->min = (unsigned char)(rest / 60 % 60);
    t->sec = (unsigned char)(rest % 60);
    t->year = 2000;
    for (;;) {
        len = leap(t->year) ? 366 : 365;
        if (days < len)
            break;
        days -= len;
        t->year++;
    }
    t->month = 1;
    while (days >= month_days(t->year, t->month)) {
        days -= month_days(t->year, t->month);
        t->month++;
    }
    t->day = (unsigned char)days + 1;
}

void main(void)
{
    /* seconds, minutes, hours, weekday, day, month, year as a DS1307 holds them */
    static const unsigned char rtc[3][7] = {
        {0x00, 0x00, 0x00, 0x07, 0x01, 0x01, 0x00},
        {0x59, 0x59, 0x23, 0x02, 0x29, 0x02, 0x24},
        {0x15, 0x30, 0x12, 0x04, 0x31, 0x12, 0x37},
    };
    struct date t;
    unsigned char i;
    for (i = 0; i < 3; i++) {
        t.sec = bcd2bin(rtc[i][0]);
        t.min = bcd2bin(rtc[i][1]);
        t.hour = bcd2bin(rtc[i][2] & 0x3F);
        t.day = bcd2bin(rtc[i][4]);
        t.month = bcd2bin(rtc[i][5]);
        t.year = 2000 + bcd2bin(rtc[i][6]);
        secs[i] = to_secs(&t);
        dow[i] = zeller(t.year, t.month, t.day);
        from_secs(secs[i] + 1, &back[i]);
        days_in[i] = month_days(t.year, t.month);
    }
    regs[0] = bin2bcd(back[1].sec);
    regs[1] = bin2bcd(back[1].min);
    regs[2] = bin2bcd(back[1].hour);
    regs[3] = dow[1] + 1;
    regs[4] = bin2bcd(back[1].day);
    regs[5] = bin2bcd(back[1].month);
    regs[6] = bin2bcd(back[1].year - 2000);
    FINISH();
}
//= secs 00 00 00 00 ff d6 73 2d 57 32 7a 47
//= dow 06 04 04
//= regs 00 00 00 05 01 03 24
//= days_in 1f 1d 1f
