/* A tachometer from captured timer values: periods between captures of
   a 16-bit timer with wrap-around, RPM from the period at 1 us a count
   with two pulses a turn, a median of three to drop spikes, and an
   averaged RPM with a stall timeout. */
//chips 16F877A 16F628A
//check periods rpm median3 avg stalled
static const unsigned int captures[10] = {
    1000, 16000, 31010, 45990, 61000, 10464, 25480, 25600, 40600, 55610};
unsigned int periods[9];
unsigned int rpm[9];
unsigned int median3[7];
unsigned int avg;
unsigned char stalled;

static unsigned int med(unsigned int a, unsigned int b, unsigned int c)
{
    if (a > b) { unsigned int t = a; a = b; b = t; }
    if (b > c) b = c;
    return a > b ? a : b;
}

void main(void)
{
    unsigned char i;
    unsigned long sum = 0;
    for (i = 0; i < 9; i++) {
        periods[i] = captures[i + 1] - captures[i];   /* wraps as the timer does */
        if (periods[i] < 200) {
            rpm[i] = 0xFFFF;
            stalled++;
        } else
            rpm[i] = (unsigned int)(60000000UL / 2 / periods[i]);
    }
    for (i = 0; i < 7; i++) {
        median3[i] = med(rpm[i], rpm[i + 1], rpm[i + 2]);
        sum += median3[i];
    }
    avg = (unsigned int)((sum + 3) / 7);
    FINISH();
}
//= periods 98 3a a2 3a 84 3a a2 3a 98 3a a8 3a 78 00 98 3a a2 3a
//= rpm d0 07 ce 07 d2 07 ce 07 d0 07 cd 07 ff ff d0 07 ce 07
//= median3 d0 07 ce 07 d0 07 ce 07 d0 07 d0 07 d0 07
//= avg cf 07
//= stalled 01
