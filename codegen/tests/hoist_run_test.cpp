// A load of W that a bit test skipped with a goto, moved up before the
// test: programs whose ifs take a constant or a frame byte on one way,
// compiled by the installed chain and run in gpsim on both cores, their
// values checked against the host's, and the code checked for the moves.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const char *const HOIST_PROGRAM = R"(
unsigned char sum, xt[6], mins[6], prods[6], adds[6], kept_w[6];
const unsigned char in_a[6] = {1, 0x80, 0x7F, 0xFF, 0x56, 0x81};
const unsigned char in_b[6] = {0xFE, 9, 0x80, 0x14, 0xC3, 0x81};

/* a constant xor'd in on one way (movlw k; xorwf) */
void flips(void)
{
    unsigned char i, x;
    for (i = 0; i < 200; i++) {
        x = (unsigned char)(i * 7) ^ (i >> 2);
        sum += x;
        if (x & 1)
            sum ^= 0x5A;
    }
}

/* a constant stored on one way (movlw k; movwf) */
unsigned char xtime(unsigned char v)
{
    unsigned char r = 0;
    if (v & 0x80)
        r = 0x1B;
    return (unsigned char)(v << 1) ^ r;
}

/* the smaller of two: a frame byte's load on a test of the carry */
unsigned char smaller(unsigned char a, unsigned char b)
{
    unsigned char m = b;
    if (a < b)
        m = a;
    return m;
}

/* a frame byte added on one way */
unsigned char add_if(unsigned char a, unsigned char b)
{
    unsigned char t = a;
    if (b & 4)
        t += b;
    return t;
}

/* W given the constant is read after the if only through t */
unsigned char w_after(unsigned char a, unsigned char b)
{
    unsigned char t = 0;
    if (a & 2)
        t = 9;
    return t + b;
}

void main(void)
{
    unsigned char i;
    flips();
    for (i = 0; i < 6; i++) {
        xt[i] = xtime(in_a[i]);
        mins[i] = smaller(in_a[i], in_b[i]);
        prods[i] = in_a[i] * in_b[i];
        adds[i] = add_if(in_a[i], in_b[i]);
        kept_w[i] = w_after(in_a[i], in_b[i]);
    }
    FINISH();
}
)";

// The program compiled and run on the chip up to FINISH().
void run_to_finish(const char *chip, const char *program, c_run *r)
{
    *r = c_run_kept(chip, program);
    ASSERT_EQ(r->status, 0) << r->output;
    ASSERT_TRUE(r->finished) << r->log;
}

class HoistChips : public testing::TestWithParam<const char *> {};

TEST_P(HoistChips, LoadsMovedBeforeTheTestKeepTheValues)
{
    NEEDS_SIMULATOR();
    const char *chip = GetParam();
    c_run r;
    ASSERT_NO_FATAL_FAILURE(run_to_finish(chip, HOIST_PROGRAM, &r));
    // the host's values
    const uint8_t a[6] = {1, 0x80, 0x7F, 0xFF, 0x56, 0x81}, b[6] = {0xFE, 9, 0x80, 0x14, 0xC3, 0x81};
    uint8_t sum = 0;
    for (unsigned i = 0; i < 200; i++) {
        uint8_t x = (uint8_t)((uint8_t)(i * 7) ^ (i >> 2));
        sum = (uint8_t)(sum + x);
        if (x & 1)
            sum ^= 0x5A;
    }
    EXPECT_EQ(r.value("sum", 1), sum) << chip;
    for (unsigned i = 0; i < 6; i++) {
        uint8_t xt = (uint8_t)((uint8_t)(a[i] << 1) ^ (a[i] & 0x80 ? 0x1B : 0));
        uint8_t add = (uint8_t)(b[i] & 4 ? a[i] + b[i] : a[i]);
        uint8_t kept = (uint8_t)((a[i] & 2 ? 9 : 0) + b[i]);
        EXPECT_EQ(r.byte("xt", i), xt) << chip << " " << i;
        EXPECT_EQ(r.byte("mins", i), a[i] < b[i] ? a[i] : b[i]) << chip << " " << i;
        EXPECT_EQ(r.byte("prods", i), (uint8_t)(a[i] * b[i])) << chip << " " << i;
        EXPECT_EQ(r.byte("adds", i), add) << chip << " " << i;
        EXPECT_EQ(r.byte("kept_w", i), kept) << chip << " " << i;
    }
    // the constant is loaded before the test and no goto jumps over it
    c_program p;
    p.calls_kept = true;
    p.chip = chip;
    p.files.push_back({"main.c", HOIST_PROGRAM});
    std::string as = c_assembly(p);
    const struct {
        const char *function, *moved;
    } moves[] = {{"_flips", "movlw\t05Ah\n\tbtfsc\t"}, {"_xtime", "movlw\t01Bh\n\tbtfsc\t"}};
    for (const auto &m : moves) {
        std::string text = c_function_text(as, m.function);
        EXPECT_NE(text.find(m.moved), std::string::npos) << chip << " " << m.function << "\n" << text;
    }
}

// Members of structures reached through one pointer, FSR set again for
// each member from the pointer (made steps of FSR on the mid-range cores).
const char *const STEPS_PROGRAM = R"(
struct rec { unsigned char id; int value; unsigned long total; unsigned char flags; };
struct rec recs[3];
unsigned char sums[3];

void update(struct rec *s, int v)
{
    s->value = v;
    s->total += v;
    s->flags |= 1;
}

void bump(struct rec *s)
{
    s->id++;
    s->flags ^= 0x80;
    s->value -= 3;
}

unsigned char sum_of(struct rec *s)
{
    return s->id + s->flags + (unsigned char)s->value;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 3; i++) {
        recs[i].id = i;
        update(&recs[i], i * 100 - 50);
        update(&recs[i], i * 7);
        bump(&recs[i]);
        sums[i] = sum_of(&recs[i]);
    }
    FINISH();
}
)";

TEST_P(HoistChips, MembersThroughOnePointer)
{
    NEEDS_SIMULATOR();
    const char *chip = GetParam();
    c_run r;
    ASSERT_NO_FATAL_FAILURE(run_to_finish(chip, STEPS_PROGRAM, &r));
    for (unsigned i = 0; i < 3; i++) {
        // the host's values: id, value, total, flags at 0, 1, 3, 7
        uint8_t id = (uint8_t)(i + 1), flags = 0x81;
        int16_t value = (int16_t)(i * 7 - 3);
        uint32_t total = (uint32_t)(int32_t)(int16_t)(i * 100 - 50) + (uint32_t)(i * 7);
        uint8_t sum = (uint8_t)(id + flags + (uint8_t)value);
        unsigned at = i * 8;
        EXPECT_EQ(r.byte("recs", at), id) << chip << " " << i;
        EXPECT_EQ(r.byte("recs", at + 1) | r.byte("recs", at + 2) << 8, (uint16_t)value) << chip << " " << i;
        uint32_t got = 0;
        for (unsigned b = 0; b < 4; b++)
            got |= (uint32_t)r.byte("recs", at + 3 + b) << (8 * b);
        EXPECT_EQ(got, total) << chip << " " << i;
        EXPECT_EQ(r.byte("recs", at + 7), flags) << chip << " " << i;
        EXPECT_EQ(r.byte("sums", i), sum) << chip << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, HoistChips, testing::Values("16F877A", "16F628A", "16F505"));

} // namespace
