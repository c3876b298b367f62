// Objects followed through a function's statements before code is
// selected: known constants put into the statements that read them (a test
// they decide made at once), stores nothing reads dropped with the code of
// their values. Small programs compiled by the installed chain and run in
// gpsim on both cores, the values checked against the host's, and the
// written code checked for what must have gone or stayed.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

void tool_exit(int) {}

namespace {

int matches(const std::string &text, const std::string &pattern)
{
    std::regex re(pattern);
    return (int)std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

const char *const PROGRAM = R"(
unsigned char a, b;
unsigned char r_fold, r_join, r_differ1, r_differ2, r_loop, r_dead, r_cond1, r_cond2, r_end;
signed char r_neg;
unsigned int r_wide;
unsigned long r_long;
unsigned char only_here;

/* z holds 3 where it is tested: the test is decided, the other way never made */
unsigned char fold(unsigned char v)
{
    unsigned char z;
    z = 3;
    if (z == 3)
        return v + z;
    return v + 0x77;
}

/* x holds 4 on both ways into the join */
unsigned char join(unsigned char v)
{
    unsigned char x;
    x = 4;
    if (v)
        b = 1;
    else
        b = 2;
    return x + v;
}

/* the ways disagree: x is not known after the join */
unsigned char differ(unsigned char v)
{
    unsigned char x;
    x = 4;
    if (v)
        x = 6;
    return x + 1;
}

/* i holds 0 only on the first way round */
unsigned char loop(unsigned char n)
{
    unsigned char i, s;
    s = 0;
    for (i = 0; i < n; i++)
        s += 2;
    return s;
}

/* the first value of t is never read: neither stored nor made */
unsigned char dead(unsigned char v)
{
    unsigned char t;
    t = (a ^ v) + 0x35;
    if (v)
        t = 5;
    else
        t = 6;
    return t;
}

/* an assignment inside a test that may not run */
unsigned char cond(unsigned char v)
{
    unsigned char x;
    x = 1;
    if (v && (x = 9) > 3)
        b = 0;
    return x;
}

/* a global only this function names, and constants read in other types
   and sizes: one store of each result is left */
void wide(void)
{
    signed char s;
    unsigned long l;
    only_here = 200;
    s = -3;
    l = 100000ul;
    r_neg = s;
    r_wide = s;
    r_long = l + only_here;
    only_here += 1;
}

void main(void)
{
    a = 7;
    r_fold = fold(a);
    r_join = join(a);
    r_differ1 = differ(0);
    r_differ2 = differ(1);
    r_loop = loop(5);
    r_dead = dead(0);
    r_cond1 = cond(0);
    r_cond2 = cond(1);
    wide();
    /* only main names r_end: the store before the end stays */
    r_end = 5;
    r_end -= 1;
    --r_end;
    FINISH();
}
)";

class ObjTrackChips : public testing::TestWithParam<const char *> {};

TEST_P(ObjTrackChips, ConstantsPutInAndStoresNothingReadsDropped)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    c_program p;
    p.chip = chip;
    p.files.push_back({"main.c", PROGRAM});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    // the host's values
    uint8_t a = 7, s = 0;
    for (uint8_t i = 0; i < 5; i++)
        s += 2;
    signed char neg = -3;
    const struct {
        const char *name;
        unsigned bytes;
        unsigned long want;
    } values[] = {
        {"r_fold", 1, (uint8_t)(a + 3)}, {"r_join", 1, (uint8_t)(a + 4)}, {"b", 1, 0},
        {"r_differ1", 1, 5},             {"r_differ2", 1, 7},              {"r_loop", 1, s},
        {"r_dead", 1, 6},                {"r_cond1", 1, 1},                {"r_cond2", 1, 9},
        {"r_neg", 1, (uint8_t)neg},      {"r_wide", 2, (uint16_t)(int)neg}, {"r_long", 4, 100000ul + 200},
        {"only_here", 1, 201},           {"r_end", 1, 3},
    };
    for (const auto &v : values)
        EXPECT_EQ(r.value(v.name, v.bytes), v.want) << chip << ": " << v.name;

    p.options = "-S";
    c_run asm_run = c_compile(p);
    ASSERT_EQ(asm_run.status, 0) << asm_run.output;
    std::string as = tool_read(asm_run.dir + "/main.as");
    const struct {
        const char *function, *pattern;
        int count;
    } code[] = {
        {"_fold", "77h|119", 0},                  // the way the decided test skips
        {"_fold", "\\?\\?_fold\\+1", 0},          // z neither stored nor read
        {"_join", "\\?\\?_join\\+1", 0},          // x's bytes: 4 added as a constant
        {"_dead", "35h|\\b53\\b", 0},             // the unread value's code
        {"_wide", "movwf\t_only_here\n", 1},      // 200 and 1 folded into one store
        {"_wide", "_only_here,", 0},              // nor read back
        {"_main", "movwf\t_r_end\n", 1},          // 5, 4 and 3: the last stays
    };
    for (const auto &c : code) {
        std::string text = c_function_text(as, c.function);
        ASSERT_FALSE(text.empty()) << c.function << "\n" << as;
        EXPECT_EQ(matches(text, c.pattern), c.count) << chip << ": " << c.function << " " << c.pattern << "\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, ObjTrackChips, testing::Values("16F877A", "16F505"));

} // namespace
