/* Local time kept from a UTC clock as a wall clock does it: the day of
   the week from a day count, the last Sunday of March and of October
   found for summer time, the day of the year and the ISO week number,
   and a run of timestamps converted with the offset applied. */
//chips 16F877A 16F628A
//check local_h local_d dst_flags doy isoweek lastsun
static const unsigned char mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
unsigned char local_h[6], local_d[6], dst_flags;
unsigned int doy[6];
unsigned char isoweek[6];
unsigned char lastsun[4];

static unsigned char leap(unsigned int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

static unsigned char month_len(unsigned int y, unsigned char m)
{
    return m == 2 && leap(y) ? 29 : mdays[m - 1];
}

static unsigned int day_of_year(unsigned int y, unsigned char m, unsigned char d)
{
    unsigned int n = d;
    unsigned char i;
    for (i = 1; i < m; i++)
        n += month_len(y, i);
    return n;
}

/* 0 = Monday; days since 2000-01-01 (a Saturday) */
static unsigned char weekday(unsigned int y, unsigned char m, unsigned char d)
{
    unsigned long days = 0;
    unsigned int yy;
    for (yy = 2000; yy < y; yy++)
        days += leap(yy) ? 366 : 365;
    days += day_of_year(y, m, d) - 1;
    return (unsigned char)((days + 5) % 7);
}

static unsigned char last_sunday(unsigned int y, unsigned char m)
{
    unsigned char d = month_len(y, m);
    return d - (weekday(y, m, d) + 1) % 7;
}

static unsigned char iso_week(unsigned int y, unsigned char m, unsigned char d)
{
    int wd = weekday(y, m, d);
    int ordinal = day_of_year(y, m, d);
    int w = (ordinal - wd + 9) / 7;
    if (w < 1) {
        unsigned char pwd = weekday(y - 1, 12, 31);
        return pwd <= 3 ? 53 - (pwd == 3 || (pwd == 4 && leap(y - 1)) ? 0 : 1) : 52;
    }
    if (w == 53 && (ordinal - wd + 3) > (leap(y) ? 366 : 365))
        return 1;
    return w;
}

static unsigned char in_summer(unsigned int y, unsigned char m, unsigned char d, unsigned char h)
{
    if (m < 3 || m > 10) return 0;
    if (m > 3 && m < 10) return 1;
    if (m == 3) {
        unsigned char s = last_sunday(y, 3);
        return d > s || (d == s && h >= 1);
    }
    {
        unsigned char s = last_sunday(y, 10);
        return d < s || (d == s && h < 1);
    }
}

struct stamp { unsigned int y; unsigned char m, d, h; };
static const struct stamp stamps[6] = {
    {2024, 3, 31, 0}, {2024, 3, 31, 1}, {2024, 10, 27, 0},
    {2024, 10, 27, 23}, {2023, 12, 31, 23}, {2021, 1, 3, 12},
};

void main(void)
{
    unsigned char i;
    for (i = 0; i < 6; i++) {
        const struct stamp *s = &stamps[i];
        unsigned char h = s->h + 1, d = s->d;
        if (in_summer(s->y, s->m, s->d, s->h)) {
            h++;
            dst_flags |= 1 << i;
        }
        if (h >= 24) {
            h -= 24;
            d++;
            if (d > month_len(s->y, s->m)) d = 1;
        }
        local_h[i] = h;
        local_d[i] = d;
        doy[i] = day_of_year(s->y, s->m, s->d);
        isoweek[i] = iso_week(s->y, s->m, s->d);
    }
    lastsun[0] = last_sunday(2024, 3);
    lastsun[1] = last_sunday(2024, 10);
    lastsun[2] = last_sunday(2025, 3);
    lastsun[3] = last_sunday(2100, 2);
    FINISH();
}
//= local_h 01 03 02 00 00 0d
//= local_d 1f 1f 1b 1c 01 03
//= dst_flags 06
//= doy 5b 00 5b 00 2d 01 2d 01 6d 01 03 00
//= isoweek 0d 0d 2b 2b 34 35
//= lastsun 1f 1b 1e 1c
