/* Calendar arithmetic for a time switch: leap years by the Gregorian
   rule, the day of the week by Sakamoto's method, day of the year,
   adding a number of days with month carries, ISO week numbers, and the
   days between two dates through a day count since 2000. */
//chips 16F877A 16F628A
//check dows yday added weeks between
typedef struct { unsigned int y; unsigned char m, d; } date_t;

static const unsigned char mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

#define LEAP(y) (((y) % 4 == 0 && (y) % 100 != 0) || (y) % 400 == 0)

static unsigned char month_len(unsigned int y, unsigned char m)
{
    return m == 2 && LEAP(y) ? 29 : mdays[m - 1];
}

/* 0 = Sunday */
unsigned char dow(unsigned int y, unsigned char m, unsigned char d)
{
    static const unsigned char t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y--;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

unsigned int day_of_year(date_t dt)
{
    unsigned int n = dt.d;
    unsigned char m;
    for (m = 1; m < dt.m; m++)
        n += month_len(dt.y, m);
    return n;
}

date_t add_days(date_t dt, unsigned int n)
{
    while (n) {
        unsigned char left = month_len(dt.y, dt.m) - dt.d;
        if (n <= left) {
            dt.d += n;
            break;
        }
        n -= left + 1;
        dt.d = 1;
        if (++dt.m > 12) {
            dt.m = 1;
            dt.y++;
        }
    }
    return dt;
}

static long days_since_2000(date_t dt)
{
    long n = 0;
    unsigned int y;
    for (y = 2000; y < dt.y; y++)
        n += LEAP(y) ? 366 : 365;
    return n + day_of_year(dt) - 1;
}

static int raw_week(date_t dt)
{
    int yd = day_of_year(dt);
    int wd = (dow(dt.y, dt.m, dt.d) + 6) % 7;   /* Monday = 0 */
    return (yd - wd + 9) / 7;
}

unsigned char iso_week(date_t dt)
{
    int w = raw_week(dt);
    if (w < 1) {
        /* the last week of the year before */
        dt.y--, dt.m = 12, dt.d = 31;
        w = raw_week(dt);
    }
    if (w == 53) {
        int jan1 = (dow(dt.y + 1, 1, 1) + 6) % 7;
        if (jan1 <= 3)
            return 1;
    }
    return w;
}

static const date_t probe[] = {
    {2000, 1, 1}, {2000, 2, 29}, {2024, 12, 31}, {2100, 3, 1}, {2026, 12, 13}, {2021, 1, 3}, {2020, 12, 31}, {1999, 12, 31},
};
unsigned char dows[8];
unsigned int yday[8];
date_t added[3];
unsigned char weeks[8];
long between[2];

void main(void)
{
    unsigned char i;
    for (i = 0; i < 8; i++) {
        dows[i] = dow(probe[i].y, probe[i].m, probe[i].d);
        yday[i] = day_of_year(probe[i]);
    }
    added[0] = add_days(probe[0], 366);
    added[1] = add_days(probe[2], 1);
    added[2] = add_days(probe[1], 10000);
    for (i = 0; i < 7; i++)
        weeks[i] = iso_week(probe[i + 1]);
    weeks[7] = iso_week(added[2]);
    between[0] = days_since_2000(probe[4]) - days_since_2000(probe[1]);
    between[1] = days_since_2000(probe[0]) - days_since_2000(probe[3]);
    FINISH();
}
//= dows 06 02 02 01 00 00 04 05
//= yday 01 00 3c 00 6e 01 3c 00 5b 01 03 00 6e 01 6d 01
//= added d1 07 01 01 e9 07 01 01 eb 07 07 11
//= weeks 09 01 09 32 35 35 34 1c
//= between 38 26 00 00 18 71 ff ff
