/* Rate limits for a radio's transmit queue: token buckets refilled from
   a 16-bit millisecond tick that wraps (elapsed time by unsigned
   subtraction), tokens in 1/256ths kept in a long and capped, a burst
   allowance, per-class buckets in an array of structures, and the
   frames sent and dropped counted per class. */
//chips 16F877A 16F628A
//check sent dropped level final_tick
typedef struct {
    unsigned long tokens;      /* in 1/256 of a frame */
    unsigned long cap;
    unsigned int rate;         /* 1/256 frame per ms */
    unsigned int last;
} bucket_t;

static bucket_t buckets[3] = {
    {0, 4UL << 8, 64, 0},      /* 1 frame / 4 ms, burst of 4 */
    {0, 1UL << 8, 8, 0},       /* 1 frame / 32 ms, no burst */
    {0, 10UL << 8, 256, 0},    /* 1 frame / ms, burst of 10 */
};

unsigned int sent[3], dropped[3];
unsigned long level[3];
unsigned int final_tick;

static unsigned char allow(bucket_t *b, unsigned int now)
{
    unsigned int dt = now - b->last;
    b->last = now;
    b->tokens += (unsigned long)dt * b->rate;
    if (b->tokens > b->cap)
        b->tokens = b->cap;
    if (b->tokens >= 256) {
        b->tokens -= 256;
        return 1;
    }
    return 0;
}

void main(void)
{
    unsigned int tick = 65000u;    /* wraps during the run */
    unsigned int n;
    unsigned char k;
    for (k = 0; k < 3; k++)
        buckets[k].last = tick;
    for (n = 0; n < 1500; n++) {
        unsigned char cls = (unsigned char)(n % 7) < 4 ? 0 : (n % 7 == 4 ? 1 : 2);
        tick += (n & 3) == 0 ? 3 : 1;
        if (allow(&buckets[cls], tick))
            sent[cls]++;
        else
            dropped[cls]++;
    }
    for (k = 0; k < 3; k++)
        level[k] = buckets[k].tokens;
    final_tick = tick;
    FINISH();
}
//= sent 32 02 35 00 ac 01
//= dropped 28 01 a1 00 00 00
//= level 80 00 00 00 a0 00 00 00 00 09 00 00
//= final_tick b2 06
