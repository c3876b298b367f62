/* Flags kept as bit objects, the way a tiny part spends its RAM: a
   heartbeat toggled by b = !b, a blink phase by ^= 1, a parity bit
   folded over a byte, flags set from comparisons and tested together,
   and a count of the ticks on which a flag pattern matched. */
//chips 10F200 12F510 16F684 16F73 12F508
//check matches pattern parity_log
bit beat, blink, parity, over, busy;
unsigned char matches, pattern, parity_log;

static void fold_parity(unsigned char v)
{
    parity = 0;
    while (v) {
        if (v & 1)
            parity = !parity;
        v >>= 1;
    }
}

void main(void)
{
    unsigned char k, v = 0x3B;
    for (k = 0; k < 24; k++) {
        beat = !beat;
        if ((k & 3) == 0)
            blink ^= 1;
        over = v > 0x80;
        busy = beat && !over;
        fold_parity(v);
        parity_log = parity_log << 1 | parity;
        if (beat && blink || over && !busy)
            matches++;
        pattern = pattern << 1 | (busy ^ blink);
        v = v * 3 + 7;
    }
    FINISH();
}
//= matches 0f
//= pattern 52
//= parity_log bd
