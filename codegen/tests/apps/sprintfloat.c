/* sprintf of floating-point readings as a display line wants them:
   fixed decimals, widths, signs, a scaled sensor value and a running
   mean, with values the 24-bit float holds exactly. */
//chips 16F877A
//check line1 line2 line3 n
#include <stdio.h>
char line1[24], line2[24], line3[24];
unsigned char n[3];

void main(void)
{
    float volts = 3.25f, amps = -0.5f, t;
    float mean = 0;
    unsigned char i;
    static const int raw[4] = {100, 102, 98, 104};
    n[0] = sprintf(line1, "V=%.2f I=%+.1f", volts, amps);
    t = volts * 4;   /* 13.0 */
    n[1] = sprintf(line2, "%6.1f|%-7.3f|", t, amps * 3);
    for (i = 0; i < 4; i++)
        mean += raw[i];
    mean /= 4;
    n[2] = sprintf(line3, "avg %.2f %d", mean, (int)(mean * 2));
    FINISH();
}
//= line1 56 3d 33 2e 32 35 20 49 3d 2d 30 2e 35 00 00 00 00 00 00 00 00 00 00 00
//= line2 20 20 31 33 2e 30 7c 2d 31 2e 35 30 30 20 7c 00 00 00 00 00 00 00 00 00
//= line3 61 76 67 20 31 30 31 2e 30 30 20 32 30 32 00 00 00 00 00 00 00 00 00 00
//= n 0d 0f 0e
