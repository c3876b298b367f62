/* A quadrature rotary encoder decoded by a 16-entry transition table
   indexed by the old and new pin states, detents counted every fourth
   step, a position clamped to a range, the speed-dependent step size of
   a menu, and the two pins read from a port byte. */
//chips 16F877A 16F628A 16F505
//check position detents errors steps trace
static const signed char qdec[16] = {0, -1, 1, 0, 1, 0, 0, -1, -1, 0, 0, 1, 0, 1, -1, 0};
/* pin states (A on bit 0, B on bit 1) as the shaft turns */
static const unsigned char pins[] = {
    0, 1, 3, 2, 0, 1, 3, 2, 0, 1, 3, 2, 0,      /* three detents one way */
    2, 3, 1, 0, 2, 3, 1, 0,                      /* two the other way */
    3, 0, 3,                                     /* bounces and skips */
    1, 3, 2, 0, 1, 3, 2, 0};
int position;
signed char detents;
unsigned char errors;
int steps[3];
unsigned char trace[8];

void main(void)
{
    unsigned char old = 0, cur, i, k = 0;
    signed char sub = 0, d;
    unsigned char level = 1;
    for (i = 0; i < sizeof pins; i++) {
        cur = pins[i] & 3;
        d = qdec[(old << 2) | cur];
        if (d == 0 && old != cur)
            errors++;
        old = cur;
        sub += d;
        if (sub >= 4 || sub <= -4) {
            detents += sub / 4;
            position += (sub / 4) * level;
            if (position > 100) position = 100;
            if (position < -20) position = -20;
            sub = 0;
            if (k < sizeof trace)
                trace[k++] = (unsigned char)position;
            level = level < 8 ? level * 2 : 8;
        }
    }
    steps[0] = qdec[7] * 100;
    steps[1] = qdec[13] + qdec[14];
    steps[2] = -position;
    FINISH();
}
//= position 01 00
//= detents fe
//= errors 03
//= steps 9c ff 00 00 ff ff
//= trace ff fd f9 01 09 01 00 00
