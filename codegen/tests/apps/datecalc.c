/* Calendar arithmetic for a data logger's real-time clock: days since
   1 March of year 0 by the civil-from-days formula in longs, the day of
   the week by Sakamoto's table, leap years, the days between two dates,
   a date moved forward by a number of days, and seconds between two
   time stamps. */
//chips 16F877A 16F887 16F628A
//check between weekdays later secs leaps
typedef struct {
    unsigned int year;
    unsigned char month, day;
} date_t;

long between[3];
unsigned char weekdays[6];
date_t later;
long secs;
unsigned char leaps;

static long days_from_civil(date_t d)
{
    int y = d.year - (d.month <= 2);
    int era = y / 400;
    unsigned int yoe = (unsigned int)(y - era * 400);
    unsigned int doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    unsigned long doe = (unsigned long)yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (long)era * 146097L + (long)doe;
}

static date_t civil_from_days(long z)
{
    date_t r;
    long era = z / 146097L;
    unsigned long doe = (unsigned long)(z - era * 146097L);
    unsigned int yoe = (unsigned int)((doe - doe / 1460 + doe / 36524 - doe / 146096) / 365);
    unsigned int doy = (unsigned int)(doe - (365UL * yoe + yoe / 4 - yoe / 100));
    unsigned int mp = (5 * doy + 2) / 153;
    r.day = (unsigned char)(doy - (153 * mp + 2) / 5 + 1);
    r.month = (unsigned char)(mp < 10 ? mp + 3 : mp - 9);
    r.year = (unsigned int)(yoe + era * 400) + (r.month <= 2);
    return r;
}

static unsigned char day_of_week(unsigned int y, unsigned char m, unsigned char d)
{
    static const unsigned char t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y--;
    return (unsigned char)((y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7);
}

static unsigned char is_leap(unsigned int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

void main(void)
{
    static const date_t dates[6] = {
        {1970, 1, 1}, {2000, 2, 29}, {2024, 12, 31}, {2038, 1, 19}, {1900, 3, 1}, {2100, 2, 28},
    };
    unsigned char i;
    unsigned int y;
    date_t a = {2023, 11, 5};

    for (i = 0; i < 6; i++)
        weekdays[i] = day_of_week(dates[i].year, dates[i].month, dates[i].day);
    between[0] = days_from_civil(dates[1]) - days_from_civil(dates[0]);
    between[1] = days_from_civil(dates[3]) - days_from_civil(dates[2]);
    between[2] = days_from_civil(dates[4]) - days_from_civil(dates[5]);
    later = civil_from_days(days_from_civil(a) + 1000);
    secs = (days_from_civil(dates[3]) - days_from_civil(dates[0])) * 86400L + 3L * 3600 + 14 * 60 + 7;
    for (y = 1896; y <= 2104; y += 4)
        leaps += is_leap(y);
    FINISH();
}
//= between 08 2b 00 00 9f 12 00 00 a8 e2 fe ff
//= weekdays 04 02 02 02 04 00
//= later ea 07 08 01
//= secs ff ff ff 7f
//= leaps 33
