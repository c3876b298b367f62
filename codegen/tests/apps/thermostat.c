/* A programmable thermostat: a weekly schedule as a const table of
   {day mask, start minute, setpoint} entries, the entry in force found
   for a day and minute (carried over from the day before when none has
   started yet), a temporary override with an expiry, and the heater
   driven with hysteresis across a simulated day of readings. */
//chips 16F877A 16F628A
//check setpoints heater_on switches override_left
struct entry { unsigned char days; unsigned int start; int setpoint; };
#define MON 0x01
#define WEEKDAYS 0x1F
#define WEEKEND 0x60
static const struct entry schedule[] = {
    {WEEKDAYS, 6 * 60 + 30, 210}, {WEEKDAYS, 8 * 60, 170}, {WEEKDAYS, 17 * 60, 215},
    {WEEKDAYS, 22 * 60 + 30, 160}, {WEEKEND, 8 * 60, 220}, {WEEKEND, 23 * 60, 165},
    {MON, 12 * 60, 190},
};
#define NENTRIES (sizeof schedule / sizeof schedule[0])
int setpoints[8];
unsigned int heater_on;
unsigned char switches;
unsigned int override_left;
static int override_sp;

static int scheduled(unsigned char day, unsigned int minute)
{
    unsigned char tries, i;
    for (tries = 0; tries < 7; tries++) {
        int best = -1;
        unsigned int best_start = 0;
        for (i = 0; i < NENTRIES; i++)
            if ((schedule[i].days & (1 << day)) && schedule[i].start <= minute
                && (best < 0 || schedule[i].start >= best_start)) {
                best = i;
                best_start = schedule[i].start;
            }
        if (best >= 0)
            return schedule[best].setpoint;
        day = day ? day - 1 : 6;
        minute = 24 * 60 - 1;
    }
    return 180;
}

void main(void)
{
    static const unsigned char days[8] = {0, 0, 0, 4, 5, 6, 6, 0};
    static const unsigned int mins[8] = {0, 400, 750, 1000, 1380, 300, 500, 1439};
    unsigned char i, heat = 0;
    unsigned int m;
    int temp = 185;
    for (i = 0; i < 8; i++)
        setpoints[i] = scheduled(days[i], mins[i]);
    override_sp = 230;
    override_left = 90;
    for (m = 0; m < 24 * 60; m += 5) {
        int sp = scheduled(1, m);
        if (override_left) {
            sp = override_sp;
            override_left = override_left > 5 ? override_left - 5 : 0;
        }
        if (!heat && temp < sp - 5) { heat = 1; switches++; }
        else if (heat && temp > sp + 5) { heat = 0; switches++; }
        if (heat) { heater_on += 5; temp += 3; }
        else temp -= (temp - 120) / 40 + 1;
    }
    FINISH();
}
//= setpoints a5 00 d2 00 be 00 aa 00 a5 00 a5 00 dc 00 a0 00
//= heater_on 5d 02
//= switches 26
//= override_left 00 00
