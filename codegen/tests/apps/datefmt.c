/* Time stamps for a logger: a seconds count since midnight of day 0
   split with div and ldiv, formatted with sprintf in three styles
   (ISO, a US date with a 12-hour clock, a compact one), and the ISO
   form read back with strtol, checking each field's end. */
//chips 16F877A
//check iso us compact back parsed_ok
#include <stdio.h>
#include <stdlib.h>

char iso[24], us[24], compact[16];
long back;
unsigned char parsed_ok;

static const char *const ampm[] = {"AM", "PM"};

void main(void)
{
    unsigned long stamp = 1234567UL;   /* 14 days 06:56:07 */
    ldiv_t dd = ldiv((long)stamp, 86400L);
    int secs_in_day = 0;
    div_t hm;
    unsigned int h, m, s, h12;
    unsigned char day = (unsigned char)dd.quot;
    unsigned int year = 2026;
    unsigned char mon = 3, mday = 1 + day;
    char *end;
    long f[6];
    unsigned char k;

    hm = div((int)(dd.rem / 60), 60);
    h = hm.quot;
    m = hm.rem;
    s = (unsigned int)(dd.rem % 60);
    secs_in_day = (int)(dd.rem / 2);   /* half seconds fit an int */
    h12 = h % 12 == 0 ? 12 : h % 12;
    sprintf(iso, "%04u-%02u-%02uT%02u:%02u:%02u", year, mon, mday, h, m, s);
    sprintf(us, "%u/%u/%02u %2u:%02u %s", mon, mday, year % 100, h12, m, ampm[h >= 12]);
    sprintf(compact, "%lX.%d", stamp, secs_in_day);

    end = iso;
    parsed_ok = 0;
    for (k = 0; k < 6; k++) {
        f[k] = strtol(end, &end, 10);
        if (*end == (k < 2 ? '-' : k == 2 ? 'T' : k < 5 ? ':' : '\0'))
            parsed_ok |= 1 << k;
        if (*end)
            end++;
    }
    back = ((f[2] - 1) * 24 + f[3]) * 3600 + f[4] * 60 + f[5];
    FINISH();
}
//= iso 32 30 32 36 2d 30 33 2d 31 35 54 30 36 3a 35 36 3a 30 37 00 00 00 00 00
//= us 33 2f 31 35 2f 32 36 20 20 36 3a 35 36 20 41 4d 00 00 00 00 00 00 00 00
//= compact 31 32 44 36 38 37 2e 31 32 34 38 33 00 00 00 00
//= back 87 d6 12 00
//= parsed_ok 3f
