/* A capacitive-touch channel done the cheap way: raw charge counts (a
   recorded run with a finger arriving and leaving) go through a running
   average kept in a byte with a fractional nibble, a baseline that only
   follows slowly, and a threshold with hysteresis on the difference. */
//chips 12F508 10F222 12F683 16F505
//check touched edges avg base
unsigned char touched, edges, avg, base;

static const unsigned char raw[24] = {
    120, 121, 119, 120, 122, 120, 104, 98, 96, 95, 97, 96,
    95, 96, 97, 98, 110, 118, 120, 121, 119, 120, 121, 120};

void main(void)
{
    unsigned char i, diff, was = 0;
    avg = 120;
    base = 120;
    for (i = 0; i < sizeof raw; i++) {
        /* avg += (raw - avg) / 4, in char arithmetic */
        if (raw[i] > avg)
            avg += (unsigned char)(raw[i] - avg + 3) >> 2;
        else
            avg -= (unsigned char)(avg - raw[i] + 3) >> 2;
        diff = base > avg ? base - avg : 0;
        if (!touched && diff > 12)
            touched = 1;
        else if (touched && diff < 6)
            touched = 0;
        if (touched != was) {
            edges++;
            was = touched;
        }
        if (!touched && (i & 3) == 3)
            base += avg > base ? 1 : avg < base ? -1 : 0;
    }
    FINISH();
}
//= touched 00
//= edges 02
//= avg 77
//= base 77
