/* A first-order sigma-delta DAC on one pin, as a part without a PWM
   module makes an analog level: an accumulator byte overflows into the
   output bit for each level of a ramp, and the program counts the ones
   it would have put out and keeps the bit pattern of one level. */
//chips 10F202 10F222 12F508 16F630 12F683 12F510
//check ones pattern errors
unsigned char ones[4], pattern, errors;

void main(void)
{
    static const unsigned char level[4] = {32, 100, 191, 250};
    unsigned char k, n, acc, out;
    for (k = 0; k < 4; k++) {
        acc = 0;
        for (n = 0; n != 64; n++) {
            out = (unsigned char)(acc + level[k]) < acc;
            acc += level[k];
            ones[k] += out;
            if (k == 1 && n < 8)
                pattern = pattern << 1 | out;
        }
        /* 64 samples of level/256 give level/4 ones, give or take one */
        if (ones[k] + 1 < level[k] / 4 || ones[k] > level[k] / 4 + 1)
            errors++;
    }
    FINISH();
}
//= ones 08 19 2f 3e
//= pattern 25
//= errors 00
