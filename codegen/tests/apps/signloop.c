/* Loops whose counters go down through zero and across sign boundaries,
   as buffer-walking code writes them: signed char and int counters
   running to -1, unsigned counters with while (n--), a do-while over a
   pointer pair, loops whose bound is an expression of a wider type, and
   an unsigned char counter that wraps past 255 on purpose. */
//chips 16F877A 16F628A 16F690 16F887 16F88
//check rev sums wraps steps meet
unsigned char rev[10];
int sums[5];
unsigned char wraps;
unsigned int steps;
unsigned char meet;

void main(void)
{
    static const unsigned char src[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    signed char i;
    int j;
    unsigned int n;
    unsigned char k, *lo, *hi, t;
    long bound = 70000L;
    for (i = 9; i >= 0; i--)
        rev[9 - i] = src[i] * 3;
    for (j = 5; j > -6; j -= 2)
        sums[0] += j * j * j;
    n = 12;
    while (n--)
        sums[1] += (int)n - 6;
    for (j = -300; j < 300; j += 77)
        sums[2] += j >> 3;
    for (n = 0; n < bound / 1000; n++)
        sums[3]++;
    k = 250;
    do {
        k += 3;
        if (k < 3)
            wraps++;
        steps++;
    } while (steps < 200);
    lo = rev;
    hi = rev + 9;
    do {
        t = *lo;
        *lo = *hi;
        *hi = t;
        meet++;
    } while (++lo < --hi);
    for (i = -128; i < 127; i += 51)
        sums[4] += i;
    FINISH();
}
//= rev 03 06 09 0c 0f 12 15 18 1b 1e
//= sums 00 00 fa ff de ff 46 00 7e ff
//= wraps 03
//= steps c8 00
//= meet 05
