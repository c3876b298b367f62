/* IMA ADPCM as a voice recorder keeps audio: the 89-entry step table,
   the index table, the encoder choosing four bits per sample by
   successive comparisons, the decoder rebuilding the difference, both
   with clamps to 16 bits and to the table, nibbles packed two a byte. */
//chips 16F877A 16F628A
//check packed decoded final_index err_max
static const int step_table[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
    253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
static const signed char index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

typedef struct { int pred; signed char index; } adpcm_state;

static void step(adpcm_state *s, unsigned char code)
{
    int st = step_table[s->index];
    long diff = st >> 3;
    long p;
    if (code & 4) diff += st;
    if (code & 2) diff += st >> 1;
    if (code & 1) diff += st >> 2;
    p = code & 8 ? (long)s->pred - diff : (long)s->pred + diff;
    s->pred = p > 32767 ? 32767 : p < -32768 ? -32768 : (int)p;
    s->index += index_table[code];
    if (s->index < 0) s->index = 0;
    else if (s->index > 88) s->index = 88;
}

static unsigned char encode(adpcm_state *s, int sample)
{
    int st = step_table[s->index];
    long diff = (long)sample - s->pred;
    unsigned char code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= st) { code |= 4; diff -= st; }
    st >>= 1;
    if (diff >= st) { code |= 2; diff -= st; }
    st >>= 1;
    if (diff >= st) code |= 1;
    step(s, code);
    return code;
}

#define N 24
unsigned char packed[N / 2];
int decoded[N];
signed char final_index;
unsigned int err_max;

void main(void)
{
    adpcm_state enc = {0, 0}, dec = {0, 0};
    int input[N];
    unsigned char i;
    /* a rising then falling tone with a step */
    for (i = 0; i < N; i++)
        input[i] = (int)((i < 12 ? i : 24 - i) * 1500) - (i > 18 ? 9000 : 0);
    for (i = 0; i < N; i++) {
        unsigned char c = encode(&enc, input[i]);
        if (i & 1)
            packed[i >> 1] |= c << 4;
        else
            packed[i >> 1] = c;
    }
    for (i = 0; i < N; i++) {
        unsigned char c = (packed[i >> 1] >> ((i & 1) * 4)) & 15;
        unsigned int e;
        step(&dec, c);
        decoded[i] = dec.pred;
        e = (unsigned int)(decoded[i] > input[i] ? decoded[i] - input[i] : input[i] - decoded[i]);
        if (e > err_max)
            err_max = e;
    }
    final_index = dec.index;
    FINISH();
}
//= packed 70 77 77 77 77 11 80 99 99 f9 8c 98
//= decoded 00 00 0b 00 29 00 68 00 f0 00 15 02 8c 04 d9 09 37 15 93 2d 05 38 84 41 64 44 c7 41 a6 3a 2a 34 45 2e e9 28 0b 24 e5 0d 67 f1 93 ed 18 ea 99 e0
//= final_index 46
//= err_max 2b 1f
