// Objects held in the btemp bytes of common memory on the 12-bit cores:
// small programs compiled by the installed chain for the 16F505 with the
// registers kept (KESTREL_KEEP_REGISTERS: not the smaller of the texts with
// and without them), run in gpsim, the values checked against the host's,
// and the written code checked for where each object was held.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

void tool_exit(int) {}

namespace {

int matches(const std::string &text, const std::string &pattern)
{
    std::regex re(pattern);
    return (int)std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

// The btemp byte an object's equate names, or "" when it lies elsewhere.
std::string held_in(const std::string &as, const std::string &name)
{
    std::smatch m;
    std::regex re("\n" + name + "\tequ\t(btemp\\+[0-3])\n");
    return std::regex_search(as, m, re) ? m[1].str() : "";
}

// Four objects live together: every byte of btemp.
const char *const HOG = R"(
unsigned char hog(unsigned char n)
{
    unsigned char a, b, c, d, i;
    a = 1; b = 2; c = 3; d = 4;
    for (i = 0; i < n; i++) {
        a += b; b ^= c; c += d; d += a;
    }
    return a ^ b ^ c ^ d;
}
)";

const std::string PROGRAM = std::string(R"(
unsigned char r_sum, r_outer, r_hog, r_dead;
unsigned int r_split;
unsigned int acc;   /* only accumulate names it */
unsigned char big[12];     /* the frames go to the banks */

/* i and s live across the loop in btemp: no frame bytes, no bank selected */
unsigned char sum(unsigned char n)
{
    unsigned char i, s;
    s = 0;
    for (i = 0; i < n; i++)
        s += i ^ 5;
    return s;
}

/* a global only this function names: loaded where it starts, stored
   before it returns */
void accumulate(unsigned char n)
{
    unsigned char k;
    for (k = 0; k < n; k++) {
        acc += k;
        acc ^= 0x0103;
        acc += acc >> 3;
        acc -= 7;
        acc += big[k & 7];
        acc ^= k;
    }
}

)") + HOG + R"(
/* t lives across a call of sum, which holds its own objects: another byte */
unsigned char outer(unsigned char v)
{
    unsigned char t;
    t = v * 3;
    r_sum = sum(v);
    return t + r_sum;
}

/* w lives across the call of hog, which writes every byte: in memory there,
   loaded after it into a pair of bytes for the loop */
unsigned int split(unsigned char v)
{
    unsigned int w;
    unsigned char j;
    w = v + 0x1234u;
    r_hog = hog(v);
    for (j = 0; j < v; j++) {
        w += j;
        w ^= 0x0101;
        w += w >> 4;
    }
    return w;
}

/* x is dead where the function returns: never stored to memory */
unsigned char dead(unsigned char v)
{
    unsigned char x;
    x = v + 1;
    if (v & 1)
        x <<= 1;
    return x;
}

void main(void)
{
    unsigned char k;
    for (k = 0; k < 12; k++)
        big[k] = k * 7;
    accumulate(6);
    r_outer = outer(7);
    r_split = split(5);
    r_dead = dead(3);
    FINISH();
}
)";

struct host_values {
    uint8_t sum = 0, outer = 0, hog = 0, dead = 0;
    uint16_t acc = 0, split = 0;
};

uint8_t host_sum(uint8_t n)
{
    uint8_t s = 0;
    for (uint8_t i = 0; i < n; i++)
        s += i ^ 5;
    return s;
}

uint8_t host_hog(uint8_t n)
{
    uint8_t a = 1, b = 2, c = 3, d = 4;
    for (uint8_t i = 0; i < n; i++) {
        a += b; b ^= c; c += d; d += a;
    }
    return a ^ b ^ c ^ d;
}

host_values host_run()
{
    host_values h;
    uint8_t big[12];
    for (uint8_t k = 0; k < 12; k++)
        big[k] = k * 7;
    for (uint8_t k = 0; k < 6; k++) {
        h.acc += k;
        h.acc ^= 0x0103;
        h.acc += h.acc >> 3;
        h.acc -= 7;
        h.acc += big[k & 7];
        h.acc ^= k;
    }
    h.sum = host_sum(7);
    h.outer = (uint8_t)(7 * 3 + h.sum);
    uint16_t w = 5 + 0x1234u;
    h.hog = host_hog(5);
    for (uint8_t j = 0; j < 5; j++) {
        w += j;
        w ^= 0x0101;
        w += w >> 4;
    }
    h.split = w;
    h.dead = (3 + 1) << 1;
    return h;
}

// A main file of C text for the 16F505.
c_program on_16f505(const std::string &text)
{
    c_program p;
    p.calls_kept = true;
    p.chip = "16F505";
    p.files.push_back({"main.c", text});
    return p;
}

struct LiveRanges : testing::Test {
    void SetUp() override { setenv("KESTREL_KEEP_REGISTERS", "1", 1); }
    void TearDown() override
    {
        unsetenv("KESTREL_KEEP_REGISTERS");
        unsetenv("KESTREL_TRACKING_LIMIT");
    }
};

TEST_F(LiveRanges, ObjectsHeldInBtempOnThe16F505)
{
    NEEDS_SIMULATOR();
    c_program p = on_16f505(PROGRAM);
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    host_values h = host_run();
    EXPECT_EQ(r.value("acc", 2), h.acc);
    EXPECT_EQ(r.byte("r_sum"), h.sum);
    EXPECT_EQ(r.byte("r_outer"), h.outer);
    EXPECT_EQ(r.byte("r_hog"), h.hog);
    EXPECT_EQ(r.value("r_split", 2), h.split);
    EXPECT_EQ(r.byte("r_dead"), h.dead);

    p.options = "-S";
    c_run asm_run = c_compile(p);
    ASSERT_EQ(asm_run.status, 0) << asm_run.output;
    std::string as = tool_read(asm_run.dir + "/main.as");
    // sum's objects: no frame bytes, and no bank selected for them
    std::string sum_text = c_function_text(as, "_sum");
    EXPECT_NE(held_in(as, "_sum_i"), "") << as;
    EXPECT_NE(held_in(as, "_sum_s"), "") << as;
    EXPECT_EQ(matches(sum_text, "\\?\\?_sum\\+[12]\\b"), 0) << sum_text;
    EXPECT_EQ(matches(sum_text, "select bank"), 0) << sum_text;
    EXPECT_GE(matches(sum_text, "\tbtemp"), 3) << sum_text;
    // accumulate: acc loaded once where it starts, stored once before it returns
    std::string acc_text = c_function_text(as, "_accumulate");
    EXPECT_EQ(matches(acc_text, "movf\t_acc\\+?1?,w"), 2) << acc_text;
    EXPECT_EQ(matches(acc_text, "movwf\t_acc\\+?1?\n"), 2) << acc_text;
    // t lies across the call of sum in a byte sum's objects leave alone
    std::string t = held_in(as, "_outer_t");
    EXPECT_NE(t, "") << as;
    EXPECT_NE(t, held_in(as, "_sum_i"));
    EXPECT_NE(t, held_in(as, "_sum_s"));
    // hog takes every byte; split's w is in its frame across the call, then
    // loaded into btemp for the loop (w's frame bytes follow split's v)
    EXPECT_EQ(matches(as, "\nbtemp:\n\tds\t4\n"), 1) << as;
    std::string split_text = c_function_text(as, "_split");
    EXPECT_EQ(held_in(as, "_split_w"), "") << as;
    EXPECT_GE(matches(split_text, "movf\t\\?\\?_split\\+1(\\+1)?,w\n\tmovwf\tbtemp"), 2) << split_text;
    // dead's x: in btemp, never stored into a frame
    std::string dead_text = c_function_text(as, "_dead");
    EXPECT_NE(held_in(as, "_dead_x"), "") << as;
    EXPECT_EQ(matches(dead_text, "\\?\\?_dead\\+[1-9]"), 0) << dead_text;
}

// Objects that take one byte of btemp: start-up's copy loop of the
// initialised objects keeps one byte of ROM address on the 12-bit cores,
// which it borrows from btemp (nothing is held there before main), never
// a second byte (that would be another object's).
TEST_F(LiveRanges, OneByteOfBtempLendsNothingToStartUp)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.calls_kept = true;
    p.chip = "16F505";
    p.files.push_back({"main.c", R"(
unsigned char table[12] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
unsigned char r_total;
void main(void)
{
    unsigned char k;
    r_total = 0;
    for (k = 0; k < 12; k++)
        r_total += table[k];
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r_total"), 52);
    EXPECT_EQ(r.byte("table", 11), 8);
    p.options = "-S";
    c_run asm_run = c_compile(p);
    ASSERT_EQ(asm_run.status, 0) << asm_run.output;
    std::string as = tool_read(asm_run.dir + "/main.as");
    EXPECT_EQ(matches(as, "\nbtemp:\n\tds\t1\n"), 1) << as;
    std::string startup = tool_read(r.dir + "/startup.as");
    EXPECT_GE(matches(startup, "copyloop"), 1) << startup;
    EXPECT_GE(matches(startup, "btemp"), 1) << startup;
    EXPECT_EQ(matches(startup, "btemp\\+"), 0) << startup;
}

// Blocks split where calls write btemp, and objects held from their first
// reference to their last: hog writes every byte, so mid holds a before the
// call and b after it in bytes the call writes; share's x and y, each dead
// after its stretch, take the same byte while p, q and s hold the others
// through the block; after's y is held from the call that gives its value.
const std::string STRETCHES = std::string(R"(
unsigned char r_a, r_b, r_h, r_x, r_y, r_s;
unsigned int r_f;

)") + HOG + R"(
unsigned char mid(unsigned char v)
{
    unsigned char a, b;
    a = v + 3;
    a ^= a << 1;
    a += a >> 2;
    r_a = a;
    r_h = hog(v);
    b = v ^ 0x5A;
    b += b << 2;
    b ^= b >> 1;
    return b;
}

unsigned char share(unsigned char v)
{
    unsigned char p, q, s, x, y;
    p = v + 1; q = v * 2; s = v ^ 3;
    x = v ^ 0x11;
    x += x << 1;
    x ^= x >> 2;
    r_x = x;
    y = v ^ 0x22;
    y += y << 1;
    y ^= y >> 3;
    r_y = y;
    return p + q + s;
}

/* seven writes no byte of btemp */
unsigned int seven(void) { return 0x0107; }

unsigned int after(unsigned char v)
{
    unsigned int y;
    r_h = hog(v);
    y = seven();
    y ^= y << 2;
    y += v;
    y ^= y >> 1;
    return y;
}

void main(void)
{
    r_b = mid(9), r_s = share(13), r_f = after(4);
    FINISH();
}
)";

// What the host computes for STRETCHES.
struct stretch_values {
    uint8_t a, b, x, y, s;
    uint16_t f;
};

stretch_values stretch_host()
{
    stretch_values v{};
    uint8_t a = 9 + 3;
    a ^= (uint8_t)(a << 1);
    a += a >> 2;
    v.a = a;
    uint8_t b = 9 ^ 0x5A;
    b += (uint8_t)(b << 2);
    b ^= b >> 1;
    v.b = b;
    uint8_t x = 13 ^ 0x11;
    x += (uint8_t)(x << 1);
    x ^= x >> 2;
    v.x = x;
    uint8_t y = 13 ^ 0x22;
    y += (uint8_t)(y << 1);
    y ^= y >> 3;
    v.y = y;
    v.s = (uint8_t)(14 + 26 + (13 ^ 3));
    uint16_t w = 0x0107;
    w ^= (uint16_t)(w << 2);
    w += 4;
    w ^= w >> 1;
    v.f = w;
    return v;
}

// Each tracking limit: the values right, and the text of each function
// where the limit's bits say: by default (every bit) the stretches; with
// TRACK_LIMIT_BLOCK_REGISTERS clear a register held through its blocks
// (x and y no longer share a byte); with TRACK_LIMIT_SPLIT_BY_REGISTERS
// clear too, a call that writes no byte of btemp no block of its own after
// one that writes them (after's y then stored in its frame, loaded later).
TEST_F(LiveRanges, BlocksSplitByCallsAndObjectsHeldBetweenTheirReferences)
{
    NEEDS_SIMULATOR();
    struct {
        const char *limit;
        bool shared, y_from_call;
    } cases[] = {{"", true, true}, {"0x0A", false, true}, {"0x02", false, false}};
    stretch_values h = stretch_host();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("tracking limit ") + (*c.limit ? c.limit : "-1"));
        setenv("KESTREL_TRACKING_LIMIT", c.limit, 1);
        c_program p = on_16f505(STRETCHES);
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.byte("r_a"), h.a);
        EXPECT_EQ(r.byte("r_b"), h.b);
        EXPECT_EQ(r.byte("r_h"), host_hog(4));
        EXPECT_EQ(r.byte("r_x"), h.x);
        EXPECT_EQ(r.byte("r_y"), h.y);
        EXPECT_EQ(r.byte("r_s"), h.s);
        EXPECT_EQ(r.value("r_f", 2), h.f);

        p.options = "-S";
        c_run asm_run = c_compile(p);
        ASSERT_EQ(asm_run.status, 0) << asm_run.output;
        std::string as = tool_read(asm_run.dir + "/main.as");
        // mid: btemp on both sides of the call of hog, which writes it all
        std::string mid = c_function_text(as, "_mid");
        size_t call = mid.find("_hog\n");
        ASSERT_NE(call, std::string::npos) << mid;
        EXPECT_GE(matches(mid.substr(0, call), "\tbtemp"), 3) << mid;
        EXPECT_GE(matches(mid.substr(call), "\tbtemp"), 3) << mid;
        // share: x and y in one byte only when held between their references
        std::string x = held_in(as, "_share_x"), y = held_in(as, "_share_y");
        EXPECT_EQ(x != "" && x == y, c.shared) << as;
        // after: seven's value straight into btemp, or into the frame first
        std::string after = c_function_text(as, "_after");
        EXPECT_EQ(matches(after, "_seven\n\tmovf\t\\?_seven,w\n\tmovwf\tbtemp\n"), c.y_from_call ? 1 : 0) << after;
    }
}

// The tracking limit given to the code generator as -Ov: the command line
// the driver ran, again with -Ov10 (TRACK_LIMIT_BLOCK_REGISTERS clear), holds
// share's x and y through their blocks, no longer in one byte.
TEST_F(LiveRanges, TrackingLimitOption)
{
    c_program p = on_16f505(STRETCHES);
    p.options = "-S -V";
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string as = tool_read(r.dir + "/main.as");
    std::string x = held_in(as, "_share_x");
    ASSERT_NE(x, "") << as;
    EXPECT_EQ(x, held_in(as, "_share_y")) << as;
    std::smatch m;
    std::string line, last;
    std::istringstream in(r.output);
    while (std::getline(in, line))
        if (line.rfind("kestrel ", 0) == 0)
            last = line;
    ASSERT_TRUE(std::regex_search(last, m, std::regex(R"(^kestrel (.*) -A\S+ (.*)$)"))) << r.output;
    setenv("KESTREL_INLINE_ONCE", "0", 1);   // as the driver's run had it (calls_kept)
    tool_result k = tool_program_shell(r.dir, "kestrel", "-Ov10 " + m[1].str() + " -Alimited.as " + m[2].str());
    unsetenv("KESTREL_INLINE_ONCE");
    ASSERT_EQ(k.status, 0) << k.out << k.err;
    std::string limited = tool_read(r.dir + "/limited.as");
    EXPECT_NE(held_in(limited, "_share_x"), held_in(limited, "_share_y")) << limited;
}

// Where the register is newer than memory. keep's g is stored where the
// call of hog takes it (hog writes every byte); the other way, which reads
// it before its own call of hog, comes from that store and stores nothing
// again: one store of g's two bytes in all. split's u finds no pair free
// in both its blocks (s holds btemp+0..1 where it starts, w btemp+2..3
// where it ends): its range is split, stored from one pair where the first
// part ends and loaded into the other where the second starts.
const std::string STORES = std::string(R"(
unsigned int g, r_x, r_g, r_s, r_u, r_w;
unsigned char r_h, r_t, r_m;

)") + HOG + R"(
void keep(unsigned char n)
{
    g = n + 7;
    g ^= g << 1;
    g += g >> 2;
    if (n & 1) {
        r_h = hog(n);
    } else {
        r_x = (g + (g >> 1)) ^ (g << 2) ^ g;
        r_h = hog(n + 1);
    }
    r_g = g ^ r_h;
}

void split(unsigned char v)
{
    unsigned int s, u, w;
    unsigned char t;
    u = v + 0x0305u;
    s = v * 3u;
    s ^= s << 2; s += s >> 1; s ^= s >> 3; s += s << 1; s ^= s >> 2;
    r_s = s;
    u ^= u << 1;
    if (v & 1)
        r_m = 9;
    w = v + 0x0101u;
    w ^= w << 1;
    u += 0x0203u;
    r_u = u ^ w;
    t = v ^ 0x33;
    t += t << 1; t ^= t >> 2; t += t << 3; t ^= t >> 1; t += t << 2; t ^= t >> 3; t += t << 1;
    w += t;
    r_w = w;
    r_t = t;
}

void main(void)
{
    keep(4);
    split(7);
    FINISH();
}
)";

TEST_F(LiveRanges, StoredOnlyWhereMemoryIsOlderAndSplitWhereNoRegisterIsFree)
{
    NEEDS_SIMULATOR();
    c_program p = on_16f505(STORES);
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint16_t g = 4 + 7;
    g ^= (uint16_t)(g << 1);
    g += g >> 2;
    uint8_t h = host_hog(5);
    EXPECT_EQ(r.value("r_x", 2), (uint16_t)((g + (g >> 1)) ^ (g << 2) ^ g));
    EXPECT_EQ(r.byte("r_h"), h);
    EXPECT_EQ(r.value("r_g", 2), (uint16_t)(g ^ h));
    EXPECT_EQ(r.value("g", 2), g);
    uint16_t u = 7 + 0x0305u, s = 7 * 3u, w = 7 + 0x0101u;
    s ^= (uint16_t)(s << 2); s += s >> 1; s ^= s >> 3; s += (uint16_t)(s << 1); s ^= s >> 2;
    u ^= (uint16_t)(u << 1);
    w ^= (uint16_t)(w << 1);
    u += 0x0203u;
    uint8_t t = 7 ^ 0x33;
    t += (uint8_t)(t << 1); t ^= t >> 2; t += (uint8_t)(t << 3); t ^= t >> 1;
    t += (uint8_t)(t << 2); t ^= t >> 3; t += (uint8_t)(t << 1);
    EXPECT_EQ(r.value("r_s", 2), s);
    EXPECT_EQ(r.value("r_u", 2), (uint16_t)(u ^ w));
    EXPECT_EQ(r.value("r_w", 2), (uint16_t)(w + t));
    EXPECT_EQ(r.byte("r_t"), t);
    EXPECT_EQ(r.byte("r_m"), 9);

    p.options = "-S";
    c_run asm_run = c_compile(p);
    ASSERT_EQ(asm_run.status, 0) << asm_run.output;
    std::string as = tool_read(asm_run.dir + "/main.as");
    std::string keep = c_function_text(as, "_keep");
    EXPECT_EQ(matches(keep, "movwf\t_g\n"), 1) << keep;
    EXPECT_EQ(matches(keep, "movwf\t_g\\+1\n"), 1) << keep;
    std::string split = c_function_text(as, "_split");
    EXPECT_EQ(held_in(as, "_split_u"), "") << as;
    EXPECT_EQ(matches(split, "movf\tbtemp\\+2,w\n\tmovwf\t\\?\\?_split\\+1\n"), 1) << split;
    EXPECT_EQ(matches(split, "movf\t\\?\\?_split\\+1,w\n\tmovwf\tbtemp\n"), 1) << split;
}

// A firmware program built for the 16F505 takes the fewest program words
// of its builds with each of the three texts.
void smallest_text_kept(const std::string &app)
{
    c_program p = on_16f505(tool_read(app));
    auto words = [&](const char *keep, const char *passes) {
        if (keep)
            setenv("KESTREL_KEEP_REGISTERS", keep, 1);
        if (passes)
            setenv("KESTREL_TRACK_PASSES", passes, 1);
        c_run r = c_compile(p);
        unsetenv("KESTREL_KEEP_REGISTERS");
        unsetenv("KESTREL_TRACK_PASSES");
        std::smatch m;
        EXPECT_EQ(r.status, 0) << r.output;
        return std::regex_search(r.output, m, std::regex(R"(Program space\s+used\s+\w+h \(\s*(\d+)\))")) ? std::stol(m[1])
                                                                                                  : -1;
    };
    long stretches = words("1", nullptr), whole_blocks = words("1", "-257"), without = words(nullptr, "-129");
    ASSERT_GT(stretches, 0);
    EXPECT_EQ(words(nullptr, nullptr), std::min({stretches, whole_blocks, without}))
        << stretches << " " << whole_blocks << " " << without;
}

// Without KESTREL_KEEP_REGISTERS the text kept is the smallest of three:
// with the registers held between references, with a block the unit that
// holds one, and without them, each counted with the start-up code's
// clearing of its objects (firmware programs: compound, where the
// stretches' moved loads move bank selections; enumflag, spread505 and
// banks505, whose texts without btemp are the smaller or the larger by
// fewer words than the clearing of the objects that then lie in common
// memory or in the banks takes).
TEST(LiveRangeRuns, TheSmallestOfTheThreeTextsIsKept)
{
    NEEDS_SIMULATOR();
    for (const char *app : {"compound", "enumflag", "spread505", "banks505"}) {
        SCOPED_TRACE(app);
        smallest_text_kept(std::string(ZEPH_SOURCE_DIR) + "/codegen/tests/apps/" + app + ".c");
    }
}

// The registers the objects get follow the order the symbols were made in,
// not where the heap put them: with every allocation mapped apart (glibc's
// mmap threshold at 0, each block below the one before) the same program
// gives the same HEX file. (Under the sanitizers, whose allocator takes no
// such setting, both builds alike.)
TEST(LiveRangeRuns, TheCodeDoesNotFollowWhereTheHeapPutsSymbols)
{
    NEEDS_SIMULATOR();
    c_program p = on_16f505(tool_read(std::string(ZEPH_SOURCE_DIR) + "/codegen/tests/apps/keypad.c"));
    auto hex = [&](bool apart) {
        if (apart)
            setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=0", 1);
        c_run r = c_compile(p);
        unsetenv("GLIBC_TUNABLES");
        EXPECT_EQ(r.status, 0) << r.output;
        return tool_read(r.dir + "/main.hex");
    };
    std::string usual = hex(false);
    ASSERT_FALSE(usual.empty());
    EXPECT_EQ(hex(true), usual);
}

// The mid-range cores hold nothing in btemp: the same program has none.
TEST_F(LiveRanges, MidRangeProgramsHaveNoBtemp)
{
    c_program p;
    p.calls_kept = true;
    p.chip = "16F877A";
    p.options = "-S";
    p.files.push_back({"main.c", PROGRAM});
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string as = tool_read(r.dir + "/main.as");
    EXPECT_EQ(matches(as, "btemp"), 0);
}

}   // namespace
