/* Eight buttons debounced at once by vertical counters: two bytes hold
   a 2-bit counter per input, a changed input counts up and a steady one
   clears its counter, and the debounced state flips only after four
   samples that agree; the raw samples are a recorded bouncy sequence. */
//chips 10F200 12F508 16F630 16F84A
//check state presses releases
unsigned char state, presses, releases;

void main(void)
{
    static const unsigned char raw[20] = {
        0x00, 0x01, 0x00, 0x01, 0x01, 0x81, 0x81, 0x01, 0x81, 0x81,
        0x81, 0x81, 0x80, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
    unsigned char cnt0 = 0, cnt1 = 0, i, delta, toggle;
    for (i = 0; i < 20; i++) {
        delta = raw[i] ^ state;
        cnt1 = (cnt1 ^ cnt0) & delta;
        cnt0 = ~cnt0 & delta;
        toggle = delta & ~(cnt0 | cnt1);
        state ^= toggle;
        if (toggle & state)
            presses++;
        if (toggle & ~state)
            releases++;
    }
    FINISH();
}
//= state 80
//= presses 02
//= releases 01
