/* Eight keys debounced at once with vertical counters: two bytes hold
   a 2-bit counter per key, a key's state changes after four equal
   samples in a row, and the press and release edges are counted per
   key from a recorded stream of noisy port samples. */
//chips 16F877A 16F628A 16F505 12F509 16F84
//check state presses releases
static unsigned char cnt0, cnt1;
unsigned char state;
unsigned char presses[8], releases[8];

static unsigned char debounce(unsigned char sample)
{
    unsigned char delta = sample ^ state;
    unsigned char changes;
    cnt1 = (cnt1 ^ cnt0) & delta;
    cnt0 = ~cnt0 & delta;
    changes = delta & ~(cnt0 | cnt1);
    state ^= changes;
    return changes;
}

static const unsigned char samples[] = {
    0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01, 0x81, 0x81, 0x80, 0x81,
    0x81, 0x81, 0x81, 0xC1, 0x41, 0xC1, 0xC1, 0xC1, 0xC1, 0xC0, 0xC0,
    0xC0, 0xC0, 0x40, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x00,
};

void main(void)
{
    unsigned char i, k;
    for (i = 0; i < sizeof samples; i++) {
        unsigned char ch = debounce(samples[i]);
        for (k = 0; k < 8; k++)
            if (ch & (1 << k)) {
                if (state & (1 << k))
                    presses[k]++;
                else
                    releases[k]++;
            }
    }
    FINISH();
}
//= state 00
//= presses 01 00 01 01 01 01 01 01
//= releases 01 00 01 01 01 01 01 01
