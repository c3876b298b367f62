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

class HoistChips : public testing::TestWithParam<const char *> {};

TEST_P(HoistChips, LoadsMovedBeforeTheTestKeepTheValues)
{
    NEEDS_SIMULATOR();
    const char *chip = GetParam();
    c_run r = c_run_text(chip, HOIST_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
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

INSTANTIATE_TEST_SUITE_P(Cores, HoistChips, testing::Values("16F877A", "16F628A", "16F505"));

} // namespace
