/* A fan controller with hysteresis: temperature bands with rising and
   falling thresholds in a const table, the speed step kept until the
   temperature leaves its band by the margin, a minimum dwell time
   between changes, a kick-start at full speed from standstill, and the
   duty written through nested conditional expressions. */
//chips 16F877A 16F628A 16F505 16F84
//check steps duty changes kicks
typedef struct { signed char up, down; unsigned char duty; } band_t;
static const band_t bands[4] = {
    {-128, -128, 0},
    {35, 30, 40},
    {45, 40, 70},
    {60, 52, 100},
};
#define DWELL 3

unsigned char steps[16];
unsigned char duty[16];
unsigned char changes, kicks;

void main(void)
{
    static const signed char temps[16] = {20, 34, 36, 33, 31, 29, 46, 47, 41, 39, 61, 58, 53, 51, 44, 25};
    unsigned char level = 0, dwell = 0, i;
    for (i = 0; i < 16; i++) {
        signed char t = temps[i];
        unsigned char want = level;
        if (dwell)
            dwell--;
        else {
            while (want < 3 && t >= bands[want + 1].up)
                want++;
            while (want > 0 && t < bands[want].down)
                want--;
        }
        if (want != level) {
            kicks += level == 0;
            level = want;
            dwell = DWELL;
            changes++;
        }
        steps[i] = level;
        duty[i] = level == 0 ? 0 : dwell == DWELL && steps[i ? i - 1 : 0] == 0 ? 100 : bands[level].duty;
    }
    FINISH();
}
//= steps 00 00 01 01 01 01 02 02 02 02 03 03 03 03 02 02
//= duty 00 00 64 28 28 28 46 46 46 46 64 64 64 64 46 46
//= changes 04
//= kicks 01
