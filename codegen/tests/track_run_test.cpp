// Values kept in W from one statement to the next and stores into autos
// that nothing reads, removed: small programs compiled by the installed
// chain and run in gpsim on both cores, the values checked against the
// host's, and the written code checked for the stores that must have gone
// or stayed. Also warning 748 for a local some way reads before it is set.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

void tool_exit(int) {}

namespace {

// Stores (movwf, clrf) into the function's own frame bytes (at `offset`
// when one is given).
int own_stores(const std::string &text, const std::string &name, const std::string &offset = "")
{
    // (the frame's own bytes: its autos, and a W parameter kept in either block)
    std::regex store("\\t(movwf|clrf)\\t\\?\\??" + name + "\\+" + offset + (offset.empty() ? "" : "\\b"));
    return (int)std::distance(std::sregex_iterator(text.begin(), text.end(), store), std::sregex_iterator());
}

const char *const PROGRAM = R"(
unsigned char a, b, n;
unsigned char r_sum, r_xor, r_g1, r_g2, r_loop, r_ptr, r_skip, r_skip2, r_kept, r_c1, r_c2, r_c3;
unsigned char r_twice, r_k1, r_k2, r_k3, r_k4, r_m1, r_m2, r_m3;
unsigned int r_wide;

/* each value goes into t, and straight on from W into a global: t is never read */
void straight(void)
{
    unsigned char t;
    t = a + b;
    r_sum = t;
    t = a ^ 0x5A;
    r_xor = t;
}

/* the parameter arrives in W; its home and y are never read */
unsigned char param(unsigned char x)
{
    unsigned char y;
    y = x + 3;
    r_g1 = y;
    r_g2 = y;
    return y;
}

/* s and i are read again on the way back round the loop */
unsigned char loop(unsigned char k)
{
    unsigned char s, i;
    s = 1;
    for (i = 0; i < k; i++)
        s += i;
    return s;
}

/* t is read through a pointer */
unsigned char through(void)
{
    unsigned char t, *p;
    p = &t;
    t = a;
    return *p + 1;
}

/* one way stores 5 over t, the other keeps the first store */
unsigned char skip(unsigned char v)
{
    unsigned char t;
    t = a;
    if (v & 1)
        t = 5;
    return t;
}

/* a global stored, then read by the next statements; a constant twice */
void chain(void)
{
    r_c1 = a;
    r_c2 = r_c1 + 1;
    r_c3 = 9;
    r_c1 = 9;
}

/* a global stored again before anything reads it: the first store is dead */
void twice(void)
{
    r_twice = a;
    r_twice = b + 1;
}

/* a byte known to hold 0 cleared again; a byte known to hold 7 read back
   (the read becomes a load of 7, and the store into t goes) */
unsigned char clears(void)
{
    unsigned char t;
    t = 7;
    r_k1 = 0;
    r_k2 = r_k1;
    r_k1 = 0;
    r_k3 = a;
    return t;
}

/* every way to the label holds 3 in W */
void both_ways(unsigned char v)
{
    if (v)
        r_m1 = 3;
    else
        r_m2 = 3;
    r_m3 = 3;
}

/* a wide value through a temporary, and a byte kept for after a call */
unsigned char kept(void)
{
    unsigned char t;
    t = a + 1;
    r_wide = (unsigned int)b * 300u;
    return t + straight_count();
}
)";

const char *const PROGRAM_END = R"(
void main(void)
{
    a = 7; b = 9; n = 5;
    straight();
    r_g2 = param(r_sum) + 1;
    r_loop = loop(n);
    r_ptr = through();
    r_skip = skip(2);
    r_skip2 = skip(3);
    r_kept = kept();
    chain();
    twice();
    r_k1 = 9;
    r_k4 = clears();
    both_ways(0);
    FINISH();
}
)";

class TrackChips : public testing::TestWithParam<const char *> {};

TEST_P(TrackChips, ValuesKeptInWAndStoresNothingReadsRemoved)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    c_program p;
    p.calls_kept = true;
    p.chip = chip;
    p.files.push_back({"main.c", std::string("unsigned char straight_count(void) { return 2; }\n") + PROGRAM +
                                     PROGRAM_END});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    // the host's values
    uint8_t a = 7, b = 9, n = 5;
    uint8_t sum = a + b, x = a ^ 0x5A, g1 = sum + 3;
    uint8_t s = 1;
    for (uint8_t i = 0; i < n; i++)
        s += i;
    const struct {
        const char *name;
        unsigned bytes;
        unsigned long want;
    } values[] = {
        {"r_sum", 1, sum},         {"r_xor", 1, x},      {"r_g1", 1, g1},
        {"r_g2", 1, (uint8_t)(g1 + 1)}, {"r_loop", 1, s}, {"r_ptr", 1, (uint8_t)(a + 1)},
        {"r_skip", 1, a},          {"r_skip2", 1, 5},    {"r_kept", 1, (uint8_t)(a + 1 + 2)},
        {"r_wide", 2, (unsigned)(b * 300u) & 0xFFFF}, {"r_c1", 1, 9}, {"r_c2", 1, (uint8_t)(a + 1)},
        {"r_c3", 1, 9},
        {"r_twice", 1, (uint8_t)(b + 1)}, {"r_k1", 1, 0}, {"r_k2", 1, 0}, {"r_k3", 1, a}, {"r_k4", 1, 7},
        {"r_m1", 1, 0}, {"r_m2", 1, 3}, {"r_m3", 1, 3},
    };
    for (const auto &v : values)
        EXPECT_EQ(r.value(v.name, v.bytes), v.want) << chip << ": " << v.name;

    // the same program to assembly alone, to read its code
    p.options = "-S";
    c_run asm_run = c_compile(p);
    ASSERT_EQ(asm_run.status, 0) << asm_run.output;
    std::string as = tool_read(asm_run.dir + "/main.as");
    // nothing reads t or y again: their stores are gone (x's home, at
    // offset 0, goes where nothing reads it: the mid-range code adds the
    // constant in W)
    std::string straight = c_function_text(as, "_straight"), param = c_function_text(as, "_param");
    ASSERT_FALSE(straight.empty() || param.empty()) << as;
    EXPECT_EQ(own_stores(straight, "_straight"), 0) << straight;
    EXPECT_EQ(own_stores(param, "_param", "1"), 0) << param;
    if (chip == "16F877A")
        EXPECT_EQ(own_stores(param, "_param"), 0) << param;
    // W still holds r_c1 and the 9 when the next statement wants them
    std::string chain = c_function_text(as, "_chain");
    ASSERT_FALSE(chain.empty()) << as;
    EXPECT_EQ(chain.find("movf\t_r_c1,w"), std::string::npos) << chain;
    std::regex nine("movlw\t(9|09h)\\b");
    EXPECT_EQ(std::distance(std::sregex_iterator(chain.begin(), chain.end(), nine), std::sregex_iterator()), 1)
        << chain;
    // the first store into r_twice, the second clear of r_k1 and the store
    // of 7 into t are gone; the 3 is loaded once on each way to the label
    const struct {
        const char *function, *pattern;
        int count;
    } kept[] = {
        {"_twice", "movwf\t_r_twice\n", 1},
        {"_clears", "clrf\t_r_k1\n", 1},
        {"_clears", "movwf\t\\?\\?_clears", 0},
        {"_both_ways", "movlw\t(3|03h)\n", 2},
    };
    for (const auto &k : kept) {
        std::string text = c_function_text(as, k.function);
        std::regex line(k.pattern);
        EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), k.count)
            << chip << ": " << k.function << " " << k.pattern << "\n" << text;
    }
    // stores read later stay: the loop's, the one a pointer reads, the one
    // a skipped way keeps
    for (const char *f : {"_loop", "_through", "_skip"}) {
        std::string text = c_function_text(as, f);
        ASSERT_FALSE(text.empty()) << f << "\n" << as;
        EXPECT_GT(own_stores(text, f), 0) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, TrackChips, testing::Values("16F877A", "16F505"));

// The locals warning 748 names, in the order the driver printed them, each
// with the line the warning gives.
static std::vector<std::pair<std::string, std::string>> named_748(const std::string &output)
{
    std::regex w748("(\\d+): \\(748\\) variable \"([^\"]*)\" may be used before set");
    std::vector<std::pair<std::string, std::string>> named;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), w748); it != std::sregex_iterator(); ++it)
        named.emplace_back((*it)[2].str(), (*it)[1].str());
    return named;
}

// 748 names a local that some way from the function's start reads before
// any assignment; a local set on every way, or only read after the loop
// that sets it on its first pass, is not named; nor is one the program
// never sets (1257 says so).
TEST(TrackWarnings, MaybeUsedBeforeSet)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.calls_kept = true;
    p.files.push_back({"main.c", R"(
unsigned char g, h;
unsigned char maybe(unsigned char a)
{
    unsigned char x, y;
    if (a)
        x = 3;
    y = x + 1;
    return y;
}
unsigned char both(unsigned char a)
{
    unsigned char x;
    if (a) x = 1; else x = 2;
    return x;
}
unsigned char counted(unsigned char a)
{
    unsigned char last;
    do {
        last = a;
        a >>= 1;
    } while (a);
    return last;
}
unsigned char in_condition(unsigned char a)
{
    unsigned char x;
    if (a && (x = a + 1) > 3)
        return 1;
    return x;
}
unsigned char never(void)
{
    unsigned char z;
    return z;
}
void main(void)
{
    g = maybe(g) + both(h) + counted(g) + in_condition(h) + never();
    FINISH();
}
)"});
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    std::set<std::string> named;
    for (const auto &[name, line] : named_748(r.output))
        named.insert(name);
    EXPECT_EQ(named, (std::set<std::string>{"_maybe_x", "_in_condition_x"})) << r.output;
    EXPECT_NE(r.output.find("(1257)"), std::string::npos) << r.output;
}

// Each local is named once, at the first read some way reaches without a
// value, and the warnings come in the order of those reads, not of the
// locals' declarations: r is read at the loop's top on every pass after
// the first (its value comes from the pass before, none on the first), p
// after an if that may skip it; q and s are set on every way first. The
// function is called once, so it goes in line and its reads lie among
// main's other statements.
TEST(TrackWarnings, MaybeUsedBeforeSetNamedAtTheFirstReadInOrder)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(unsigned char g, h;
unsigned char order(unsigned char a)
{
    unsigned char p, q, r, s;
    q = 0;
    s = a;
    while (a) {
        if (a & 1)
            g = r;
        r = a;
        a >>= 1;
    }
    if (h)
        p = 1;
    q = q + p + s;
    g = r + p;
    return q;
}
void main(void)
{
    g = order(h);
    FINISH();
}
)"});
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    using named = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(named_748(r.output), (named{{"_order_r", "9"}, {"_order_p", "15"}})) << r.output;
}

// The finished text's savings, each shown on a small program run in gpsim
// (mid-range): a read of a table takes PCLATH's page before its index is
// worked out, so the index goes from W to the call without a store and
// reload through the block; a wide value returned is made in one
// temporary, not in a temporary per operation copied to the next.
TEST(TrackSavings, TableIndexAndReturnedValuesStayOutOfTheBlock)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.calls_kept = true;
    p.files.push_back({"main.c", R"(
const unsigned char tbl[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
unsigned char in[4] = {0x12, 0xF3, 0x7C, 0x05};
unsigned char r_crc, r_mix;
unsigned int r_f3, r_f3b;
long r_g;
unsigned char mix(unsigned char c, unsigned char k)
{
    unsigned char t = tbl[c >> 4];
    if (k & 1)
        t ^= tbl[(c + k) & 15];
    return t + tbl[c & 15];
}
unsigned char crc(const unsigned char *p, unsigned char n)
{
    unsigned char c = 0;
    while (n--) {
        c ^= *p++;
        c = (c << 4) ^ tbl[c >> 4];
    }
    return c;
}
unsigned int f3(unsigned int s, unsigned char b) { return s * 3 + b; }
long g(long a, long b, unsigned char k) { return (a << 2) - (b ^ k); }
void main(void)
{
    r_crc = crc(in, 4);
    r_mix = mix(0xA7, 3) + mix(0x5C, 2);
    r_f3 = f3(1000, 7);
    r_f3b = f3(30000, 200);
    r_g = g(-123456, 987654, 0x5A);
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    static const uint8_t tbl[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    const uint8_t in[4] = {0x12, 0xF3, 0x7C, 0x05};
    uint8_t c = 0;
    for (uint8_t b : in) {
        c ^= b;
        c = (uint8_t)((c << 4) ^ tbl[c >> 4]);
    }
    auto mix = [&](uint8_t v, uint8_t k) {
        uint8_t t = tbl[v >> 4];
        if (k & 1)
            t ^= tbl[(v + k) & 15];
        return (uint8_t)(t + tbl[v & 15]);
    };
    const struct {
        const char *name;
        unsigned bytes;
        unsigned long want;
    } values[] = {
        {"r_crc", 1, c},
        {"r_mix", 1, (uint8_t)(mix(0xA7, 3) + mix(0x5C, 2))},
        {"r_f3", 2, (1000u * 3 + 7) & 0xFFFF},
        {"r_f3b", 2, (30000u * 3 + 200) & 0xFFFF},
        {"r_g", 4, (uint32_t)(((int32_t)-123456 * 4) - ((int32_t)987654 ^ 0x5A))},
    };
    for (const auto &v : values)
        EXPECT_EQ(r.value(v.name, v.bytes), v.want) << v.name;
    // the functions' words (29, 38, 30 and 59 before)
    const struct {
        const char *function;
        long below;
    } sizes[] = {{"crc", 28}, {"mix", 33}, {"f3", 23}, {"g", 52}};
    for (const auto &s : sizes) {
        long words = (long)r.symbols[std::string("__end_of_") + s.function] - (long)r.symbols[std::string("_") + s.function];
        EXPECT_GT(words, 0) << s.function;
        EXPECT_LT(words, s.below) << s.function;
    }
    p.options = "-S";
    c_run asm_run = c_compile(p);
    ASSERT_EQ(asm_run.status, 0) << asm_run.output;
    std::string as = tool_read(asm_run.dir + "/main.as");
    std::regex stored_index("movwf\t\\?\\?[^\n]*\n\tmovlw\thigh\\(stringdir\\)");
    for (const char *f : {"_crc", "_mix"}) {
        std::string text = c_function_text(as, f);
        ASSERT_FALSE(text.empty()) << as;
        EXPECT_FALSE(std::regex_search(text, stored_index)) << text;
    }
}

// A byte shifted into W by a constant is rotated on its way into the
// temporary (rrf a,w; movwf t; rrf t,w, not movf a,w; movwf t; rrf t,f;
// rrf t,w), where the next line sets Z afresh; and the index of a table
// read whose pointer steps past it (*dst++ = *src++) goes from W to the
// call. Both cores.
TEST(TrackSavings, ShiftsRotateOnTheWayAndSteppedIndexesStayInW)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
const char *const words[] = {"alpha", "pressure", "humidity"};
char line[12];
unsigned char sum, mix, n_copied, zeros;
static unsigned char copy(char *dst, const char *src)
{
    unsigned char n;
    for (n = 0; (*dst++ = *src++) != 0; n++)
        continue;
    return n;
}
void main(void)
{
    unsigned char i = 0;
    do {
        sum += (unsigned char)(i * 7) ^ (i >> 2);
        mix ^= (unsigned char)((i >> 3) + (i << 2));
        if ((i >> 2) == 0)
            zeros++;
    } while (++i);
    n_copied = copy(line, words[1]);
    FINISH();
}
)";
    uint8_t sum = 0, mix = 0, zeros = 0;
    for (unsigned i = 0; i < 256; i++) {
        sum = (uint8_t)(sum + ((uint8_t)(i * 7) ^ (i >> 2)));
        mix ^= (uint8_t)((i >> 3) + (i << 2));
        zeros += (i >> 2) == 0;
    }
    for (const char *chip : {"16F877A", "16F505"}) {
        if (!c_can_simulate(chip))
            continue;
        SCOPED_TRACE(chip);
        c_run r = c_run_kept(chip, text);
        ASSERT_TRUE(r.status == 0 && r.finished) << r.output << r.log;
        EXPECT_EQ(r.byte("sum"), sum);
        EXPECT_EQ(r.byte("mix"), mix);
        EXPECT_EQ(r.byte("zeros"), zeros);
        EXPECT_EQ(r.byte("n_copied"), 8);
        for (unsigned k = 0; k < 9; k++)
            EXPECT_EQ(r.byte("line", k), (int)(unsigned char)"pressure"[k]) << k;
        c_program listing;
        listing.calls_kept = true;
        listing.chip = chip;
        listing.files = {{"main.c", text}};
        listing.options = "-S";
        c_run asm_run = c_compile(listing);
        ASSERT_EQ(asm_run.status, 0) << asm_run.output;
        std::string as = tool_read(asm_run.dir + "/main.as");
        std::string main_text = c_function_text(as, "_main");
        ASSERT_FALSE(main_text.empty()) << as;
        EXPECT_FALSE(std::regex_search(main_text, std::regex("movf\t([^\n,]*),w\n\tmovwf\t([^\n]*)\n\tr[rl]f\t\\2,f")))
            << main_text;
        if (std::string(chip) == "16F877A") {
            std::string copy_text = c_function_text(as, "_copy");
            ASSERT_NE(copy_text.find("call\tstringdir"), std::string::npos) << as;
            EXPECT_FALSE(std::regex_search(copy_text, std::regex("movf\t\\?\\?[^\n]*,w\n\tcall\tstringdir")))
                << copy_text;
        }
    }
}

} // namespace
