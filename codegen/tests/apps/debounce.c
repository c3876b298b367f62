/* Key debouncing: a counter per key over a run of noisy samples, with
   press and release events, and the vertical-counter form over 8 keys. */
//chips 16F877A 16F628A 16F505 12F509
//check state presses releases vtoggles vfinal
static const unsigned char samples[] = {
    0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x03, 0x03, 0x83, 0x83, 0x82, 0x82,
    0x82, 0x80, 0x84, 0x84, 0x84, 0x84, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00};
#define NKEYS 3
static const unsigned char keybit[NKEYS] = {0x01, 0x02, 0x80};
static unsigned char cnt[NKEYS];
unsigned char state, presses, releases;
static unsigned char vc0, vc1, vstate;
unsigned char vtoggles, vfinal;

void main(void)
{
    unsigned char i, k;
    for (i = 0; i < sizeof samples; i++) {
        unsigned char s = samples[i], delta;
        for (k = 0; k < NKEYS; k++) {
            unsigned char raw = (s & keybit[k]) != 0;
            unsigned char cur = (state & keybit[k]) != 0;
            if (raw == cur) { cnt[k] = 0; continue; }
            if (++cnt[k] >= 3) {
                cnt[k] = 0;
                state ^= keybit[k];
                if (raw) presses++; else releases++;
            }
        }
        delta = s ^ vstate;
        vc1 = (vc1 ^ vc0) & delta;
        vc0 = ~vc0 & delta;
        delta &= vc0 & vc1;
        vstate ^= delta;
        if (delta) vtoggles++;
    }
    vfinal = vstate;
    FINISH();
}
//= state 00
//= presses 03
//= releases 03
//= vtoggles 08
//= vfinal 00
