/* Hobby servos driven from a timer: angles mapped to pulse widths in
   microseconds by an Arduino-style map(), widths turned into timer
   counts at 1.6 us a count, the channels sorted by width for one shared
   timer's compare sequence, and the gaps between the edges computed. */
//chips 16F877A 16F628A
//check widths counts order gaps
#define NCH 5
static const int angles[NCH] = {90, 0, 180, 45, 135};
unsigned int widths[NCH];
unsigned int counts[NCH];
unsigned char order[NCH];
unsigned int gaps[NCH];

static long map(long x, long in_min, long in_max, long out_min, long out_max)
{
    return (x - in_min) * (out_max - out_min) / (in_max - in_min) + out_min;
}

void main(void)
{
    unsigned char i, j, t;
    unsigned int prev = 0;
    for (i = 0; i < NCH; i++) {
        widths[i] = (unsigned int)map(angles[i], 0, 180, 544, 2400);
        counts[i] = (unsigned int)(((unsigned long)widths[i] * 10 + 8) / 16);
        order[i] = i;
    }
    for (i = 1; i < NCH; i++)
        for (j = i; j > 0 && counts[order[j - 1]] > counts[order[j]]; j--) {
            t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    for (i = 0; i < NCH; i++) {
        gaps[i] = counts[order[i]] - prev;
        prev = counts[order[i]];
    }
    FINISH();
}
//= widths c0 05 20 02 60 09 f0 03 90 07
//= counts 98 03 54 01 dc 05 76 02 ba 04
//= order 01 03 00 04 02
//= gaps 54 01 22 01 22 01 22 01 22 01
