/* A stepper motor's acceleration ramp by the well-known integer
   approximation of the step delays (c[n] = c[n-1] - 2c[n-1]/(4n+1)),
   with the delays in timer counts kept as longs scaled by 256, the
   deceleration point from the move length, half-step coil patterns,
   and the total move time. */
//chips 16F877A 16F887
//check delays coils position total steps_accel
#define MAX_DELAY 2000UL
#define MIN_DELAY 300UL
static const unsigned char half[8] = {0x01, 0x03, 0x02, 0x06, 0x04, 0x0C, 0x08, 0x09};
unsigned int delays[24];
unsigned char coils[24];
long position;
unsigned long total;
unsigned int steps_accel;

static void move(long steps)
{
    unsigned long c = MAX_DELAY << 8;      /* Q8 */
    unsigned long n = 0;
    unsigned long todo = steps < 0 ? -steps : steps;
    unsigned long i;
    signed char dir = steps < 0 ? -1 : 1;
    unsigned char phase = (unsigned char)position & 7;
    unsigned char k = 0;
    int decel_at = -1;
    for (i = 0; i < todo; i++) {
        unsigned int d = (unsigned int)(c >> 8);
        if (k < 24) {
            delays[k] = d;
            coils[k] = half[phase];
            k++;
        }
        total += d;
        phase = (phase + dir) & 7;
        position += dir;
        if (decel_at < 0 && (c >> 8) > MIN_DELAY && i < todo / 2) {
            n++;
            c -= (2 * c) / (4 * n + 1);
            if ((c >> 8) <= MIN_DELAY) {
                c = MIN_DELAY << 8;
                steps_accel = (unsigned int)n;
            }
        } else {
            if (decel_at < 0)
                decel_at = (int)(todo - n - 1);
            if ((long)i >= decel_at && n > 0) {
                c += (2 * c) / (4 * n - 1);
                n--;
            }
        }
    }
}

void main(void)
{
    move(16);
    move(-40);
    move(100);
    FINISH();
}
//= delays d0 07 b0 04 a5 03 15 03 b8 02 76 02 44 02 1c 02 fb 01 df 01 c8 01 b4 01 a2 01 92 01 84 01 77 01 6c 01 61 01 57 01 4f 01 46 01 3f 01 37 01 31 01
//= coils 01 03 02 06 04 0c 08 09 01 03 02 06 04 0c 08 09 01 03 02 06 04 0c 08 09
//= position 4c 00 00 00
//= total 2c 33 01 00
//= steps_accel 18 00
