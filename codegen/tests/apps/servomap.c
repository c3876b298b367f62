/* Hobby-servo pulse widths: a joystick byte maps to 1000-2000 us by an
   int multiply and divide, a trim in signed steps is added and clamped,
   the width is split into a Timer1-style reload and a count of whole
   256-tick overflows, and a slew limit moves the output toward the
   target by at most 40 us a frame. */
//chips 16F505 12F683 16F73 16F630
//check widths reload frames slewed
unsigned int widths[5];
unsigned int reload;
unsigned char frames;
unsigned int slewed;

static unsigned int to_width(unsigned char stick, signed char trim)
{
    unsigned int w = 1000 + (unsigned int)((unsigned long)stick * 1000 / 255);
    int t = w + trim * 4;
    if (t < 1000)
        t = 1000;
    if (t > 2000)
        t = 2000;
    return t;
}

void main(void)
{
    static const unsigned char sticks[5] = {0, 64, 128, 200, 255};
    static const signed char trims[5] = {-10, 3, 0, -7, 20};
    unsigned char k;
    unsigned int target, out = 1500;
    for (k = 0; k < 5; k++)
        widths[k] = to_width(sticks[k], trims[k]);
    reload = 0 - widths[2];
    frames = widths[3] >> 8;
    for (k = 0; k < 5; k++) {
        target = widths[k];
        while (out != target) {
            if (out < target)
                out = target - out > 40 ? out + 40 : target;
            else
                out = out - target > 40 ? out - 40 : target;
            frames++;
        }
    }
    slewed = out;
    FINISH();
}
//= widths e8 03 ee 04 dd 05 dc 06 d0 07
//= reload 23 fa
//= frames 2e
//= slewed d0 07
