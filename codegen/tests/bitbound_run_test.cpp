// Loop counters read in their loops, whose bound tests on the jump back
// are made bit tests where the loop keeps the counter below twice a power
// of two: programs compiled by the installed chain and run in gpsim on both
// cores, the values checked against the host's, and the code checked for
// the tests that became bit tests and those that must not.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

namespace {

const char *const BOUND_PROGRAM = R"(
unsigned char table[8], sum8, sum_le, odd_steps, wide_steps, high_sum, crossed, n_far;

/* read in the body: i < 8 on the way back is bit 3 of i clear */
void fill(void)
{
    unsigned char i;
    for (i = 0; i < 8; i++)
        table[i] = i * 3;
}

/* i <= 31: below 32 */
void sum_to(void)
{
    unsigned char i;
    for (i = 0; i <= 31; i++)
        sum_le += i;
}

/* steps of 3 up to 66: still below 128 */
void stepped(void)
{
    unsigned char i;
    for (i = 0; i < 64; i += 3)
        odd_steps += i;
}

/* a start above half the bound */
void high(void)
{
    unsigned char i;
    for (i = 100; i < 128; i++)
        high_sum += i;
}

/* a step of 40 past a bound of 16 would wrap the bit: the test stays */
void wide_step(void)
{
    unsigned char i;
    for (i = 0; i < 16; i += 40)
        n_far = n_far + 1 + i;
}

/* the counter runs on past the bound round an outer loop that never sets
   it again: no range, the test stays */
void crossing(void)
{
    unsigned char k = 0, m = 0;
    for (;;) {
        k++;
        if (k < 8)
            continue;
        crossed += k;
        if (++m == 20)
            break;
    }
}

void main(void)
{
    fill();
    sum_to();
    stepped();
    high();
    wide_step();
    crossing();
    FINISH();
}
)";

class BitBoundChips : public testing::TestWithParam<const char *> {};

TEST_P(BitBoundChips, BoundTestsOfCountersRead)
{
    NEEDS_SIMULATOR();
    const char *chip = GetParam();
    c_run r = c_run_kept(chip, BOUND_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    // the host's values
    for (unsigned i = 0; i < 8; i++)
        EXPECT_EQ(r.byte("table", i), (int)(i * 3)) << chip << " " << i;
    uint8_t sum_le = 0, odd = 0, high_sum = 0, n_far = 0, crossed = 0;
    for (unsigned i = 0; i <= 31; i++)
        sum_le = (uint8_t)(sum_le + i);
    for (unsigned i = 0; i < 64; i += 3)
        odd = (uint8_t)(odd + i);
    for (unsigned i = 100; i < 128; i++)
        high_sum = (uint8_t)(high_sum + i);
    for (uint8_t i = 0; i < 16; i = (uint8_t)(i + 40))
        n_far = (uint8_t)(n_far + 1 + i);
    uint8_t k = 0, m = 0;
    for (;;) {
        k++;
        if (k < 8)
            continue;
        crossed = (uint8_t)(crossed + k);
        if (++m == 20)
            break;
    }
    EXPECT_EQ(r.value("sum_le", 1), sum_le) << chip;
    EXPECT_EQ(r.value("odd_steps", 1), odd) << chip;
    EXPECT_EQ(r.value("high_sum", 1), high_sum) << chip;
    EXPECT_EQ(r.value("n_far", 1), n_far) << chip;
    EXPECT_EQ(r.value("crossed", 1), crossed) << chip;
    // the bound tests that became bit tests, and those that stayed
    c_program p;
    p.calls_kept = true;
    p.chip = chip;
    p.files.push_back({"main.c", BOUND_PROGRAM});
    std::string as = c_assembly(p);
    const struct {
        const char *function, *bit;   // the bit tested on the way back, or none
    } cases[] = {
        {"_fill", "3"}, {"_sum_to", "5"}, {"_stepped", "6"}, {"_high", "7"}, {"_wide_step", nullptr}, {"_crossing", nullptr},
    };
    std::regex subtraction("\\tsubwf\\t|\\tsublw\\t");
    for (const auto &c : cases) {
        std::string text = c_function_text(as, c.function);
        ASSERT_FALSE(text.empty()) << c.function << "\n" << as;
        bool subtracts = std::regex_search(text, subtraction);
        if (c.bit) {
            EXPECT_FALSE(subtracts) << chip << " " << c.function << "\n" << text;
            std::regex bit_test("\\tbtfs[sc]\\t[^,\\n]*," + std::string(c.bit) + "\\n\\t(goto|ljmp)\\t");
            EXPECT_TRUE(std::regex_search(text, bit_test)) << chip << " " << c.function << "\n" << text;
        } else {
            EXPECT_TRUE(subtracts) << chip << " " << c.function << "\n" << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, BitBoundChips, testing::Values("16F877A", "16F628A", "16F505"));

} // namespace
