/* A real-time clock chip's register image kept as a union of a byte
   array and a structure of BCD fields: seconds counted up with BCD
   carries through minutes, hours (24-hour), weekday, date and month,
   alarms matched under a mask of fields, and a 12-hour display form. */
//chips 16F877A 16F628A 16F505
//check regs alarms_hit first_hit disp12
typedef union {
    unsigned char r[7];
    struct {
        unsigned char sec, min, hour, wday, date, month, year;
    } f;
} rtc_t;

static unsigned char bcd_inc(unsigned char *v, unsigned char first, unsigned char limit)
{
    unsigned char x = *v + 1;
    if ((x & 0x0F) == 0x0A)
        x += 6;
    if (x > limit) {
        *v = first;
        return 1;   /* carry */
    }
    *v = x;
    return 0;
}

static const unsigned char month_end[12] = {0x31, 0x28, 0x31, 0x30, 0x31, 0x30, 0x31, 0x31, 0x30, 0x31, 0x30, 0x31};

static void tick(rtc_t *t)
{
    unsigned char m;
    if (!bcd_inc(&t->f.sec, 0, 0x59)) return;
    if (!bcd_inc(&t->f.min, 0, 0x59)) return;
    if (!bcd_inc(&t->f.hour, 0, 0x23)) return;
    bcd_inc(&t->f.wday, 1, 7);
    m = (t->f.month >> 4) * 10 + (t->f.month & 15);
    if (!bcd_inc(&t->f.date, 1, month_end[m - 1])) return;
    if (!bcd_inc(&t->f.month, 1, 0x12)) return;
    bcd_inc(&t->f.year, 0, 0x99);
}

/* mask bit k set: register k must match */
static unsigned char alarm_match(const rtc_t *t, const rtc_t *a, unsigned char mask)
{
    unsigned char k;
    for (k = 0; k < 7; k++, mask >>= 1)
        if ((mask & 1) && t->r[k] != a->r[k])
            return 0;
    return 1;
}

rtc_t regs;
unsigned char alarms_hit[2];
unsigned int first_hit[2];
unsigned char disp12[3];

void main(void)
{
    rtc_t a0, a1;
    unsigned int n;
    unsigned char k, h;
    regs.f.sec = 0x58; regs.f.min = 0x59; regs.f.hour = 0x23;
    regs.f.wday = 7; regs.f.date = 0x28; regs.f.month = 0x02; regs.f.year = 0x99;
    for (k = 0; k < 7; k++)
        a0.r[k] = a1.r[k] = 0;
    a0.f.sec = 0x30;                         /* every minute at :30 */
    a1.f.min = 0x01; a1.f.sec = 0x05;       /* at hh:01:05 */
    for (n = 0; n < 400; n++) {
        tick(&regs);
        if (alarm_match(&regs, &a0, 0x01) && !alarms_hit[0]++) first_hit[0] = n;
        if (alarm_match(&regs, &a1, 0x03) && !alarms_hit[1]++) first_hit[1] = n;
    }
    h = (regs.f.hour >> 4) * 10 + (regs.f.hour & 15);
    disp12[0] = h % 12 ? h % 12 : 12;
    disp12[1] = h >= 12;
    disp12[2] = regs.f.min;
    FINISH();
}
//= regs 38 06 00 01 01 03 99
//= alarms_hit 07 01
//= first_hit 1f 00 42 00
//= disp12 0c 00 06
