/* Code written against stdint.h and stdbool.h as modern drivers are:
   uint8_t/int16_t/uint32_t everywhere, static inline helpers, bool
   results, loop counters declared in the for statement, declarations
   after statements, UINT8_MAX and INT16_MIN limits, and a packed
   little-endian field reader. */
//chips 16F877A 16F628A 16F505
//check u32 s16 flags clamp packed_sum
#include <stdint.h>
#include <stdbool.h>
uint32_t u32[3];
int16_t s16[4];
uint8_t flags;
uint8_t clamp[4];
uint16_t packed_sum;

static inline uint16_t rd16le(const uint8_t *p) { return (uint16_t)p[0] | ((uint16_t)p[1] << 8); }
static inline uint32_t rd32le(const uint8_t *p) { return rd16le(p) | ((uint32_t)rd16le(p + 2) << 16); }
static inline bool is_pow2(uint16_t v) { return v && !(v & (v - 1)); }
static inline uint8_t clamp_u8(int16_t v) { return v < 0 ? 0 : v > UINT8_MAX ? UINT8_MAX : (uint8_t)v; }

void main(void)
{
    static const uint8_t blob[8] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80};
    u32[0] = rd32le(blob);
    u32[1] = rd32le(blob + 4);
    int16_t a = (int16_t)rd16le(blob + 4);
    s16[0] = a;
    s16[1] = INT16_MIN;
    s16[2] = (int16_t)(INT16_MAX - a);
    s16[3] = (int16_t)rd16le(blob + 6) >> 4;
    for (uint8_t i = 0; i < 8; i++)
        if (is_pow2((uint16_t)1 << i | (i == 5)))
            flags |= (uint8_t)(1u << i);
    const int16_t tests[4] = {-5, 0, 200, 300};
    for (uint8_t i = 0; i < 4; i++)
        clamp[i] = clamp_u8(tests[i]);
    uint32_t acc = 0;
    for (uint8_t i = 0; i < 7; i++)
        acc += rd16le(blob + i);
    packed_sum = (uint16_t)acc;
    u32[2] = acc * 65537u;
    FINISH();
}
//= u32 78 56 34 12 fe ff 00 80 11 1c 14 1c
//= s16 fe ff 00 80 01 80 00 f8
//= flags df
//= clamp 00 00 c8 ff
//= packed_sum 11 1c
