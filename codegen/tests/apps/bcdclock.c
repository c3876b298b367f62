/* An RTC chip's BCD registers converted to binary and back, a date
   advanced a day at a time across month ends and a leap year, the day
   of the week by Zeller's rule, and seconds since midnight as a long. */
//chips 16F877A 16F628A
//check regs secs dow dates leap_days
unsigned char regs[7];
unsigned long secs;
unsigned char dow[4];
unsigned char dates[8];
unsigned char leap_days;

static unsigned char bcd2bin(unsigned char b) { return (b >> 4) * 10 + (b & 0x0F); }
static unsigned char bin2bcd(unsigned char v) { return (unsigned char)((v / 10) << 4 | v % 10); }

static unsigned char is_leap(unsigned int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

static unsigned char month_days(unsigned char m, unsigned int y)
{
    static const unsigned char days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

static unsigned char weekday(unsigned int y, unsigned char m, unsigned char d)
{
    int h;
    if (m < 3) {
        m += 12;
        y--;
    }
    h = (d + (13 * (m + 1)) / 5 + y + y / 4 - y / 100 + y / 400) % 7;
    return (unsigned char)((h + 5) % 7);   /* 0 = Monday */
}

void main(void)
{
    /* 23:59:58, day 3, 28 Feb 2024, as the RTC's registers hold them */
    unsigned char raw[7] = {0x58, 0x59, 0x23, 0x03, 0x28, 0x02, 0x24};
    unsigned char hh, mm, ss, d, m, k;
    unsigned int y;
    ss = bcd2bin(raw[0]);
    mm = bcd2bin(raw[1]);
    hh = bcd2bin(raw[2] & 0x3F);
    d = bcd2bin(raw[4]);
    m = bcd2bin(raw[5] & 0x1F);
    y = 2000 + bcd2bin(raw[6]);
    secs = hh * 3600UL + mm * 60 + ss;
    dow[0] = weekday(y, m, d);
    dow[1] = weekday(2000, 1, 1);
    dow[2] = weekday(1999, 12, 31);
    for (k = 0; k < 4; k++) {
        if (++d > month_days(m, y)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                y++;
            }
        }
        dates[2 * k] = bin2bcd(d);
        dates[2 * k + 1] = bin2bcd(m);
    }
    dow[3] = weekday(y, m, d);
    for (y = 1896; y <= 2104; y += 4)
        leap_days += is_leap(y);
    regs[0] = bin2bcd(ss);
    regs[1] = bin2bcd(mm);
    regs[2] = bin2bcd(hh) | 0x40;
    regs[3] = bin2bcd(dow[3] + 1);
    regs[4] = bin2bcd(d);
    regs[5] = bin2bcd(m);
    regs[6] = bin2bcd((unsigned char)(y % 100));
    FINISH();
}
//= regs 58 59 63 07 03 03 08
//= secs 7e 51 01 00
//= dow 02 05 04 06
//= dates 29 02 01 03 02 03 03 03
//= leap_days 33
