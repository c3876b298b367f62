/* A rotary encoder read by a 12-bit chip: the two phase lines sampled
   into a 2-bit state, a sixteen-entry table of signed steps indexed by
   the previous and present states (invalid jumps counted as errors), a
   detent every four steps, and a velocity from the steps in each window
   of samples. The samples come from a table standing in for the pins. */
//chips 16F505 12F509 16F877A 16F84
//check pos detents errors vel dirchg
static const signed char qdec[16] = {
    0, -1, 1, 0,
    1, 0, 0, -1,
    -1, 0, 0, 1,
    0, 1, -1, 0,
};

/* Gray sequence 00 01 11 10 clockwise; each byte holds four samples */
static const unsigned char samples[] = {
    0x00, 0x1E, 0x1E, 0x1E, 0xB4, 0xB4, 0xB4, 0x66, 0xE1, 0x00, 0xE1, 0xE1,
};

signed char pos;
signed char detents;
unsigned char errors;
signed char vel[3];
unsigned char dirchg;

void main(void)
{
    unsigned char prev = 0, cur, i, k, b;
    signed char step, quarter = 0, last_dir = 0, win = 0;
    for (i = 0; i < sizeof samples; i++) {
        b = samples[i];
        for (k = 0; k < 4; k++) {
            cur = b >> 6;
            b <<= 2;
            if ((prev ^ cur) == 3)
                errors++;                   /* both lines changed */
            step = qdec[prev << 2 | cur];
            prev = cur;
            if (!step)
                continue;
            pos += step;
            win += step;
            if (step != last_dir && last_dir)
                dirchg++;
            last_dir = step;
            quarter += step;
            if (quarter == 4) {
                detents++;
                quarter = 0;
            } else if (quarter == -4) {
                detents--;
                quarter = 0;
            }
        }
        if (i % 4 == 3) {
            vel[i / 4] = win;
            win = 0;
        }
    }
    FINISH();
}
//= pos f7
//= detents fe
//= errors 04
//= vel f5 0a f8
//= dirchg 06
