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
#include <vector>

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

struct value_check {
    const char *name;
    unsigned bytes;
    unsigned long want;
};
struct code_check {
    const char *function, *pattern;
    int count;   // matches of the pattern in the function's text
};

// The program run on the chip with the values checked, then its assembly
// checked for what must have gone or stayed.
void check_program(const std::string &chip, const char *text, const std::vector<value_check> &values,
                   const std::vector<code_check> &code)
{
    c_program p;
    p.calls_kept = true;
    p.chip = chip;
    p.files.push_back({"main.c", text});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    for (const auto &v : values)
        EXPECT_EQ(r.value(v.name, v.bytes), v.want) << chip << ": " << v.name;
    p.options = "-S";
    c_run asm_run = c_compile(p);
    ASSERT_EQ(asm_run.status, 0) << asm_run.output;
    std::string as = tool_read(asm_run.dir + "/main.as");
    for (const auto &c : code) {
        std::string t = c_function_text(as, c.function);
        ASSERT_FALSE(t.empty()) << c.function << "\n" << as;
        EXPECT_EQ(matches(t, c.pattern), c.count) << chip << ": " << c.function << " " << c.pattern << "\n" << t;
    }
}

TEST_P(ObjTrackChips, ConstantsPutInAndStoresNothingReadsDropped)
{
    NEEDS_SIMULATOR();
    // the host's values
    uint8_t a = 7, s = 0;
    for (uint8_t i = 0; i < 5; i++)
        s += 2;
    signed char neg = -3;
    check_program(GetParam(), PROGRAM,
                  {
                      {"r_fold", 1, (uint8_t)(a + 3)}, {"r_join", 1, (uint8_t)(a + 4)}, {"b", 1, 0},
                      {"r_differ1", 1, 5},             {"r_differ2", 1, 7},              {"r_loop", 1, s},
                      {"r_dead", 1, 6},                {"r_cond1", 1, 1},                {"r_cond2", 1, 9},
                      {"r_neg", 1, (uint8_t)neg},      {"r_wide", 2, (uint16_t)(int)neg}, {"r_long", 4, 100000ul + 200},
                      {"only_here", 1, 201},           {"r_end", 1, 3},
                  },
                  {
                      {"_fold", "77h|119", 0},                  // the way the decided test skips
                      {"_fold", "\\?\\?_fold\\+1", 0},          // z neither stored nor read
                      {"_join", "\\?\\?_join\\+1", 0},          // x's bytes: 4 added as a constant
                      {"_dead", "35h|\\b53\\b", 0},             // the unread value's code
                      {"_wide", "movwf\t_only_here\n", 1},      // 200 and 1 folded into one store
                      {"_wide", "_only_here,", 0},              // nor read back
                      {"_main", "movwf\t_r_end\n", 1},          // 5, 4 and 3: the last stays
                  });
}

// Functions with a switch kept whole and with in-line assembly: the
// switch's ways go to its cases (a case also reached by falling through
// meets both ways' constants), a switch on a known value becomes a jump to
// its case, and the objects assembly names are left alone.
const char *const SWITCH_ASM_PROGRAM = R"(
unsigned char r_machine, r_known, r_none, r_fall1, r_fall2, r_fall3, r_nop, r_asm_g, r_asm_auto, r_asm_frame;
signed char r_signed;
unsigned char g_asm;

/* a state machine: the state a local each round's switch reads */
unsigned char machine(unsigned char n)
{
    unsigned char state, count, i;
    state = 0;
    count = 0;
    for (i = 0; i < n; i++) {
        switch (state) {
        case 0: state = 1; count += 1; break;
        case 1: if (i & 1) state = 2; else state = 0; count += 2; break;
        case 2: state = 3; count += 4; /* falls through */
        case 3: count += 8; state = 0; break;
        default: count = 0xEE;
        }
    }
    return count;
}

/* the switch on a known value: only case 2's way is left */
unsigned char known(unsigned char v)
{
    unsigned char mode;
    mode = 2;
    switch (mode) {
    case 0: return v + 0x51;
    case 1: return v + 0x52;
    case 2: return v + 3;
    case 3: return v + 0x54;
    }
    return v + 0x55;
}

/* no case has the value and there is no default: on past the switch */
unsigned char none(unsigned char v)
{
    unsigned char mode, r;
    mode = 7;
    r = 1;
    switch (mode) {
    case 0: r = v; break;
    case 1: r = v + 1; break;
    }
    return r + 0x10;
}

signed char on_signed(void)
{
    signed char m;
    m = -1;
    switch (m) {
    case -1: return 10;
    case 1: return 20;
    default: return 30;
    }
}

/* case 2 is reached from the switch (k 5) and by falling from case 1 (k 7) */
unsigned char fall(unsigned char v)
{
    unsigned char k;
    k = 5;
    switch (v) {
    case 1: k = 7;
    case 2: return k + 1;
    default: return k;
    }
}

/* assembly that names nothing: z is still followed after it */
unsigned char with_nop(unsigned char v)
{
    unsigned char z;
    asm("nop");
    z = 3;
    if (z == 3)
        return v + z;
    return v + 0x77;
}

/* assembly that writes a global: its value after the assembly is read */
unsigned char asm_global(void)
{
    g_asm = 1;
    asm("incf _g_asm,f");
    return g_asm + 1;
}

/* assembly that writes a local by its assembler name */
unsigned char asm_auto(void)
{
    unsigned char t;
    t = 4;
    asm("incf _asm_auto_t,f");
    return t + 1;
}

/* assembly whose objects cannot be told from its names (the auto block) */
unsigned char asm_frame(void)
{
    unsigned char u, w;
    u = 4;
    w = 9;
    asm("incf ??_asm_frame+0,f");
    asm("incf ??_asm_frame+1,f");
    return u + w;
}

void main(void)
{
    r_machine = machine(11);
    r_asm_auto = asm_auto();
    r_asm_frame = asm_frame();
    r_known = known(4);
    r_none = none(4);
    r_signed = on_signed();
    r_fall1 = fall(1);
    r_fall2 = fall(2);
    r_fall3 = fall(3);
    r_nop = with_nop(4);
    r_asm_g = asm_global();
    FINISH();
}
)";

TEST_P(ObjTrackChips, SwitchesAndAssemblyFollowed)
{
    NEEDS_SIMULATOR();
    // the machine, as the host runs it
    unsigned state = 0, count = 0;
    for (unsigned i = 0; i < 11; i++) {
        switch (state) {
        case 0: state = 1; count += 1; break;
        case 1: state = (i & 1) ? 2 : 0; count += 2; break;
        case 2: count += 4 + 8; state = 0; break;
        case 3: count += 8; state = 0; break;
        }
    }
    check_program(GetParam(), SWITCH_ASM_PROGRAM,
                  {
                      {"r_machine", 1, count & 0xFF}, {"r_known", 1, 7}, {"r_none", 1, 0x11}, {"r_signed", 1, 10},
                      {"r_fall1", 1, 8}, {"r_fall2", 1, 6}, {"r_fall3", 1, 5}, {"r_nop", 1, 7},
                      {"r_asm_g", 1, 3}, {"g_asm", 1, 2}, {"r_asm_auto", 1, 6}, {"r_asm_frame", 1, 15},
                  },
                  {
                      {"_known", "5[1245]h", 0},          // the cases the known value skips
                      {"_none", "\\?\\?_none\\+", 0},   // mode and r: constants only
                      {"_with_nop", "77h|119", 0},        // decided after the assembly
                      {"_with_nop", "\\bnop\\b", 1},
                  });
}

INSTANTIATE_TEST_SUITE_P(Cores, ObjTrackChips, testing::Values("16F877A", "16F505"));

// A global pointer that holds constant data and RAM keeps its kind in a
// byte beside it, which the reads through the pointer test without naming
// it: its store is no store that nothing reads (the read of gp[1] took
// RAM's branch and gave 0).
TEST(ObjTrack, KindBytesOfPointersAreKept)
{
    NEEDS_SIMULATOR();
    check_program("16F877A", R"(const int ct[5] = {10685, 10241, 8440, -7907, 14817};
int rt[3] = {-9794, 32359, 1617};
const int *gp;
unsigned int w0, w1;
void main(void) {
    gp = ct + 3;
    w0 += gp[1];
    gp = rt;
    w1 = gp[2];
    FINISH();
}
)",
                  {{"w0", 2, 14817}, {"w1", 2, 1617}}, {});
}

} // namespace
