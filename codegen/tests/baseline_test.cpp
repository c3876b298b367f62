// C on the 12-bit cores, compiled by the installed chain and run in gpsim:
// calls deeper than the two-level stack (returning through the table of
// return points), values returned without W, constant tables and strings
// read through the dispatcher in page 0, initialised data, wide arithmetic
// without addlw and sublw, calls through pointers and switch tables, on
// chips of one page and bank (12F508, 10F222) and of two pages and two or
// four banks (12F509, 16F505). What the code generator cannot yet do there
// is refused with a numbered message.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

void tool_exit(int) {}

namespace {

c_run run_on(const std::string &chip, const std::string &text)
{
    c_program p;
    p.chip = chip;
    p.files.push_back({"main.c", text});
    return c_compile_and_run(p);
}

class BaselineChips : public testing::TestWithParam<const char *> {};

// main -> e1 -> e2 -> e3 -> e4 -> e5: five calls deep, each function
// changing the global before and after its call, so a return to the wrong
// place or a lost return shows in the value; byte values returned through
// three levels, and a function called both from main and from deep down.
TEST_P(BaselineChips, CallChainsDeeperThanTheStack)
{
    NEEDS_SIMULATOR();
    c_run r = run_on(GetParam(), R"(
const unsigned char tab[4] = {2, 3, 5, 7};
unsigned char g, r1, r2, r3;
void e5(void) { g = g + tab[g & 3]; }
void e4(void) { g ^= 1; e5(); g ^= 16; }
void e3(void) { g |= 2; e4(); }
void e2(void) { e3(); g += 3; }
void e1(void) { g ^= 8; e2(); }
unsigned char d3(unsigned char x) { return x + tab[x & 3]; }
unsigned char d2(unsigned char x) { return d3(x) ^ 1; }
unsigned char d1(unsigned char x) { return d2(x) ^ 8; }
void main(void) { g = 6; e1(); r1 = g; r2 = d1(6); e4(); r3 = g + d3(1); FINISH(); }
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    // g: 6 ^ 8 = 14, | 2 = 14, ^ 1 = 15, + tab[3] = 22, ^ 16 = 6, + 3 = 9
    EXPECT_EQ(r.byte("r1"), 9);
    EXPECT_EQ(r.byte("r2"), ((6 + 5) ^ 1) ^ 8);
    // e4 from main: 9 ^ 1 = 8, + tab[0] = 10, ^ 16 = 26; d3(1) = 4
    EXPECT_EQ(r.byte("r3"), 30);
}

// Tables and a string in program memory, initialised data, a switch, 16-bit
// subtraction, addition and comparison, byte multiplication and division.
TEST_P(BaselineChips, DataAndArithmetic)
{
    NEEDS_SIMULATOR();
    c_run r = run_on(GetParam(), R"(
const unsigned char tab[5] = {2, 3, 5, 7, 11};
const char msg[] = "baseline";
unsigned char init = 42;
unsigned int w1 = 1000, w2;
unsigned char r1, r2, r3, r4, r5;
void main(void)
{
    unsigned char i;
    for (i = 0; i < 5; i++)
        r1 += tab[i];
    switch (r1) { case 28: r2 = 1; break; case 29: r2 = 2; break; default: r2 = 3; }
    r3 = msg[3] + init;
    w2 = w1 - r1;
    w2 += 300;
    if (w2 > 1200) r4 = 1;
    r5 = (unsigned char)(init * 5) / 7;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 28);
    EXPECT_EQ(r.byte("r2"), 1);
    EXPECT_EQ(r.byte("r3"), ('e' + 42) & 0xFF);
    EXPECT_EQ(r.value("w2", 2), 1000u - 28 + 300);
    EXPECT_EQ(r.byte("r4"), 1);
    EXPECT_EQ(r.byte("r5"), ((42 * 5) & 0xFF) / 7);
}

// Calls through pointers: a variable initialised with a function, a
// constant table of them indexed by a variable, from main and from a
// function called by main (its stub runs at the caller's level of the
// stack), a target that changes a global; byte values come back in the
// argument block, not in W (retlw sets W).
TEST_P(BaselineChips, CallsThroughPointers)
{
    NEEDS_SIMULATOR();
    c_run r = run_on(GetParam(), R"(
unsigned char g;
unsigned char seven(void) { return 7; }
unsigned char twice(unsigned char x) { return x + x; }
unsigned char inc(unsigned char x) { g++; return x + 1; }
unsigned char (*const un[2])(unsigned char) = {twice, inc};
unsigned char (*g0)(void) = seven;
void level2(void) { unsigned char t = un[g & 1](g); g += t + 1; }
unsigned char r0;
void main(void) { r0 = un[0](21); r0 += g0(); g = 5; level2(); level2(); level2(); FINISH(); }
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint8_t g = 5;
    for (int k = 0; k < 3; k++) {
        uint8_t t;
        if (g & 1) {   // inc(g): g one more, and the value the old g + 1
            g++;
            t = g;
        } else {
            t = (uint8_t)(g + g);
        }
        g = (uint8_t)(g + t + 1);
    }
    EXPECT_EQ(r.byte("r0"), 42 + 7);
    EXPECT_EQ(r.byte("g"), g);
}

INSTANTIATE_TEST_SUITE_P(Chips, BaselineChips, testing::Values("12F508", "10F222", "12F509", "16F505"));

// On chips of two pages: arguments and values of two and four bytes, a
// table of pointers called in a loop, pointers in a structure, targets and
// a caller in page 1; and calls through a pointer from functions deeper
// than the stack holds (they return through jmptab), one target of which
// calls a function itself, so that its stub enters it by a jump and takes
// the value at a return point of its own.
class BaselineTwoPages : public testing::TestWithParam<const char *> {};

TEST_P(BaselineTwoPages, CallsThroughPointers)
{
    NEEDS_SIMULATOR();
    c_run r = run_on(GetParam(), R"(
int add(int x, int y) { return x + y; }
int sub(int x, int y) @ 0x280 { return x - y; }
long scale(long v) { return (v << 1) - 0x12345L; }
unsigned int wide(unsigned char x) { return ((unsigned int)x << 8) + x; }
int (*const ops[2])(int, int) = {add, sub};
struct holder { unsigned char tag; unsigned int (*w)(unsigned char); long (*l)(long); } h;
int ri[3];
long rl;
unsigned int rw;
unsigned char i;
void farcall(void) @ 0x300 { ri[2] = ops[1](ops[0](50, 8), 300); }
void main(void)
{
    h.w = wide;
    h.l = scale;
    for (i = 0; i < 2; i++)
        ri[i] = ops[i](1000, -77);
    farcall();
    rl = h.l(-100000L);
    rw = h.w(211);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ((int16_t)r.value("ri", 2), 1000 - 77);
    EXPECT_EQ((int16_t)(r.value("ri", 4) >> 16), 1000 + 77);
    EXPECT_EQ((int16_t)(r.byte("ri", 4) | r.byte("ri", 5) << 8), 50 + 8 - 300);
    EXPECT_EQ((int32_t)r.value("rl", 4), -100000 * 2 - 0x12345);
    EXPECT_EQ(r.value("rw", 2), 211u * 257);

    c_run deep = run_on(GetParam(), R"(
unsigned char g, trail;
void bump(void) { g++; trail = trail * 2 + 1; }
unsigned char twice(unsigned char x) { trail = trail * 2; return x + x; }
unsigned char inc(unsigned char x) { bump(); return x + 1; }
unsigned char (*const un[2])(unsigned char) = {twice, inc};
unsigned char apply(unsigned char (*f)(unsigned char), unsigned char x) { return f(f(x)) ^ 3; }
unsigned char d1(unsigned char x) { return apply(un[x & 1], x); }
void d2(void) { unsigned char t = d1(g); g += t; }
unsigned char r2;
void main(void) { r2 = d1(5); g = 10; d2(); d2(); FINISH(); }
)");
    ASSERT_EQ(deep.status, 0) << deep.output;
    ASSERT_TRUE(deep.finished) << deep.log;
    uint8_t g = 0, trail = 0;
    auto twice = [&](uint8_t x) -> uint8_t {
        trail = (uint8_t)(trail * 2);
        return (uint8_t)(x + x);
    };
    auto inc = [&](uint8_t x) -> uint8_t {
        g++;
        trail = (uint8_t)(trail * 2 + 1);
        return (uint8_t)(x + 1);
    };
    auto d1 = [&](uint8_t x) -> uint8_t {
        uint8_t y = (x & 1) ? inc(x) : twice(x);
        y = (x & 1) ? inc(y) : twice(y);
        return (uint8_t)(y ^ 3);
    };
    uint8_t r2 = d1(5);
    g = 10;
    for (int k = 0; k < 2; k++) {
        uint8_t t = d1(g);
        g = (uint8_t)(g + t);
    }
    EXPECT_EQ(deep.byte("r2"), r2);
    EXPECT_EQ(deep.byte("g"), g);
    EXPECT_EQ(deep.byte("trail"), trail);
}

INSTANTIATE_TEST_SUITE_P(Chips, BaselineTwoPages, testing::Values("12F509", "16F505"));

// Switch tables: long jumps in page 0's first half, entered with the index
// times a long jump's words in W (one word on one page, two on two), for
// a byte from 0, a signed byte from -2 in a function in page 1 and an int
// from 100 (the values of each folded into one); under "#pragma switch direct"
// and under "auto", which keeps the chains that a table would not make
// smaller or that would need a temporary for the index. Every value from
// below the lowest case to above the highest.
class BaselineSwitchTables : public testing::TestWithParam<std::pair<const char *, const char *>> {};

TEST_P(BaselineSwitchTables, DenseCasesEveryValue)
{
    NEEDS_SIMULATOR();
    std::string kind = GetParam().second;
    std::string pragma = "#pragma switch " + kind + "\n";
    std::string place = std::string(GetParam().first) == "16F505" ? " @ 0x250" : "";
    c_run r = run_on(GetParam().first, "unsigned int osum, wsum;\n"
                                      "unsigned char pick(unsigned char v)\n{\n" + pragma +
                                          "    switch (v) {\n"
                                          "    case 0: return 11; case 1: return 22; case 2: return 33;\n"
                                          "    case 3: return 44; case 5: return 55; case 6: return 66;\n"
                                          "    case 7: return 77; default: return 99;\n    }\n}\n"
                                          "unsigned char sel(signed char v)" + place + "\n{\n" + pragma +
                                          "    switch (v) {\n"
                                          "    case -2: return 1; case -1: return 2; case 0: return 3;\n"
                                          "    case 1: return 4; case 2: return 5; case 3: return 6;\n"
                                          "    case 4: return 7;\n    }\n    return 0;\n}\n"
                                          "int wsel(int v)\n{\n" + pragma +
                                          "    switch (v) {\n"
                                          "    case 100: return 1000; case 101: return -1; case 102: return 7;\n"
                                          "    case 103: return 8; case 105: return 9; case 106: return 10;\n"
                                          "    case 107: return 11; case 108: return 12; default: return 5;\n"
                                          "    }\n}\n"
                                          "void main(void)\n{\n    unsigned char i;\n"
                                          "    for (i = 0; i < 9; i++)\n"
                                          "        osum = (osum << 1) ^ (unsigned char)(pick(i) + sel((signed char)(i - 3)));\n"
                                          "    osum = (osum << 1) ^ (unsigned char)(sel(-3) + pick(255));\n"
                                          "    for (i = 0; i < 6; i++)\n"
                                          "        wsum = (wsum << 1) ^ wsel(99 + 2 * i);\n"
                                          "    FINISH();\n}\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto pick = [](int v) {
        static const int k[8] = {11, 22, 33, 44, 99, 55, 66, 77};
        return v >= 0 && v < 8 ? k[v] : 99;
    };
    auto sel = [](int v) { return v >= -2 && v <= 4 ? v + 3 : 0; };
    auto wsel = [](int v) {
        static const int k[9] = {1000, -1, 7, 8, 5, 9, 10, 11, 12};
        return v >= 100 && v <= 108 ? k[v - 100] : 5;
    };
    unsigned osum = 0;
    for (int i = 0; i < 9; i++)
        osum = ((osum << 1) ^ ((pick(i) + sel(i - 3)) & 0xFF)) & 0xFFFF;
    osum = ((osum << 1) ^ ((sel(-3) + pick(255)) & 0xFF)) & 0xFFFF;
    EXPECT_EQ(r.value("osum", 2), osum);
    unsigned wsum = 0;
    for (int i = 0; i < 6; i++)
        wsum = ((wsum << 1) ^ (unsigned)wsel(99 + 2 * i)) & 0xFFFF;
    EXPECT_EQ(r.value("wsum", 2), wsum);
}

INSTANTIATE_TEST_SUITE_P(Chips, BaselineSwitchTables,
                         testing::Values(std::make_pair("16F505", "direct"), std::make_pair("16F505", "auto"),
                                         std::make_pair("12F508", "direct"), std::make_pair("12F508", "auto"),
                                         std::make_pair("10F222", "direct")));

// Carries between bytes without addlw: sums and differences whose carries
// run through every byte, with the operands in different banks, signed
// division and remainder of ints, and a negation.
TEST(BaselineArithmetic, CarriesSignsAndBanks)
{
    NEEDS_SIMULATOR();
    c_run r = run_on("16F505", R"(
unsigned long a = 0x00FFFFFFul, b;
bank1 unsigned int x = 0x01FF;
bank2 unsigned int y = 0x00FF;
int q, m;
signed char n = 100, neg;
void main(void)
{
    b = a + 1;
    a -= 0x01000000ul;
    x += y;
    y -= 0x0100;
    q = -300 / 7;
    m = -300 % 7;
    neg = -n;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("b", 4), 0x01000000u);
    EXPECT_EQ(r.value("a", 4), 0xFFFFFFFFu);
    EXPECT_EQ(r.value("x", 2), 0x02FEu);
    EXPECT_EQ(r.value("y", 2), 0xFFFFu);
    EXPECT_EQ(r.value("q", 2), (unsigned)(-300 / 7) & 0xFFFF);
    EXPECT_EQ(r.value("m", 2), (unsigned)(-300 % 7) & 0xFFFF);
    EXPECT_EQ(r.byte("neg"), (-100) & 0xFF);
}

// Frames larger than a bank of 16 bytes: two sibling functions of 24
// bytes share bank 0 with the common memory below it, main's frame takes
// another bank. Placed with main first in bank 0, their autos would leave
// their frames and no longer share bytes, and the 72 bytes of RAM would
// not hold the program.
TEST(BaselineFrames, FramesLargerThanABankShareBankZero)
{
    NEEDS_SIMULATOR();
    c_run r = run_on("16F505", R"(
unsigned long out1, out2, out3;
unsigned char tag;
unsigned long mix(unsigned long a, unsigned long b)
{
    unsigned long x = a * 3 + b;
    unsigned long y = (b ^ x) + 0x01010101UL;
    unsigned long z = x - (y >> 3);
    return (z ^ a) + (y | b);
}
unsigned long fold(unsigned long a, unsigned long b)
{
    unsigned long x = (a << 2) - b;
    unsigned long y = (a >> 1) ^ x;
    unsigned long z = (y & 0x00FF00FFUL) + (x | a);
    return z - y + b;
}
void main(void)
{
    unsigned long s = 0x12345678UL, t = 0x0F0F0F0FUL, u;
    unsigned char k;
    for (k = 0; k < 3; k++) {
        u = mix(s, t);
        s = fold(t, k);
        t = u;
    }
    out1 = s; out2 = t; out3 = u; tag = k;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto mix = [](uint32_t a, uint32_t b) {
        uint32_t x = a * 3 + b, y = (b ^ x) + 0x01010101u, z = x - (y >> 3);
        return (z ^ a) + (y | b);
    };
    auto fold = [](uint32_t a, uint32_t b) {
        uint32_t x = (a << 2) - b, y = (a >> 1) ^ x, z = (y & 0x00FF00FFu) + (x | a);
        return z - y + b;
    };
    uint32_t s = 0x12345678u, t = 0x0F0F0F0Fu, u = 0;
    for (uint32_t k = 0; k < 3; k++) {
        u = mix(s, t);
        s = fold(t, k);
        t = u;
    }
    EXPECT_EQ(r.value("out1", 4), s);
    EXPECT_EQ(r.value("out2", 4), t);
    EXPECT_EQ(r.value("out3", 4), u);
    EXPECT_EQ(r.byte("tag"), 3);
}

// A local array of 20 bytes calling a function with three long autos,
// globals beside them: the frames stacked need more than banks 1-3 and
// bank 0 together leave once the objects are placed, so the array leaves
// its frame for bank 0 (with the common memory below it) and the frames
// of the callees stack in the other banks.
TEST(BaselineFrames, LocalArrayLeavesItsFrameForBankZero)
{
    NEEDS_SIMULATOR();
    c_run r = run_on("16F505", R"(
long r, seed = 5;
unsigned char sum, tab[10];
void g(void)
{
    long a = seed * 3 + 1, b = seed - 70000, c = seed << 9;
    r = a * b + c;
}
void f(void)
{
    unsigned char buf[20], i;
    for (i = 0; i < 20; i++)
        buf[i] = i * 7 + (unsigned char)seed;
    g();
    for (i = 0; i < 20; i++) {
        sum += buf[i] ^ i;
        if (i < 10)
            tab[i] = buf[i] + 1;
    }
}
void main(void)
{
    f();
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int32_t seed = 5, a = seed * 3 + 1, b = seed - 70000, c = seed << 9;
    EXPECT_EQ(r.value("r", 4), (uint32_t)(a * b + c));
    uint8_t buf[20], sum = 0;
    for (unsigned i = 0; i < 20; i++) {
        buf[i] = (uint8_t)(i * 7 + seed);
        sum = (uint8_t)(sum + (buf[i] ^ i));
    }
    EXPECT_EQ(r.byte("sum"), sum);
    for (unsigned i = 0; i < 10; i++)
        EXPECT_EQ(r.byte("tab", i), (uint8_t)(buf[i] + 1)) << i;
}

// A frame of more than a bank made of temporaries only (no auto can leave
// it) takes bank 0 with the common memory below it; accesses through
// pointers whose target bank is not known keep the pointer's bank bits in
// a byte of common memory, which then lies at its bottom, below the frame,
// rather than at its top, where it would cut bank 0's run in two.
TEST(BaselineFrames, TemporariesLargerThanABankLeaveThePointersBankByteBelowThem)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char gu8[2];
unsigned char *p_v2 = &gu8[1];
int gs16[1];
int *p_r0 = &gs16[0];
unsigned int gu16[2];
unsigned int *p_r1 = &gu16[1];
unsigned short long gu24[1];
unsigned short long *p_v0 = &gu24[0];
long gs32[1];
long *p_v1 = &gs32[0];
void main(void)
{
    *p_v0 = 0x50DD94;
    *p_v1 = 1802883097L;
    *p_v2 = 223;
    *p_r0 = -10632;
    *p_r1 = 148;
    *p_v1 = (*p_v2 >> (*p_r0 & 15)) + (*p_v0 + *p_r0);
    *p_r0 &= *p_v2 << (*p_r1 & 7);
    *p_r1 ^= *p_v2;
    FINISH();
}
)";
    c_run r = run_on("16F505", text);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    ASSERT_TRUE(r.symbols.count("__fsrbank") && r.symbols.count("??_main"));
    EXPECT_EQ(r.symbols.at("__fsrbank"), 0x08u);
    EXPECT_LT(r.symbols.at("??_main"), 0x10u);   // from the common memory into bank 0
    int16_t r0 = -10632;
    uint32_t v0 = 0x50DD94, v2 = 223, r1 = 148;
    // (a 16-bit int meets a 24-bit unsigned: the sum is 24 bits unsigned)
    uint32_t v1 = ((v2 >> (r0 & 15)) + ((v0 + (uint32_t)(int32_t)r0) & 0xFFFFFF)) & 0xFFFFFF;
    EXPECT_EQ(r.value("gs32", 4), v1);
    EXPECT_EQ(r.value("gu24", 3), v0);
    EXPECT_EQ(r.value("gs16", 2), (uint32_t)(uint16_t)(r0 & (int16_t)(v2 << (r1 & 7))));
    EXPECT_EQ((uint32_t)(r.byte("gu16", 2) | r.byte("gu16", 3) << 8), r1 ^ v2);
    EXPECT_EQ((uint32_t)r.byte("gu8", 1), v2);

    // more than ten initialised bytes in a bank: start-up copies them by a
    // loop whose byte of common memory lies below the frame as well
    std::string table = text;
    table.replace(table.find("void main"), 0, "unsigned char tab[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12}, tk;\n");
    table.replace(table.find("    FINISH"), 0, "    tk = tab[*p_v2 & 7] + tab[11];\n");
    c_run t = run_on("16F505", table);
    ASSERT_EQ(t.status, 0) << t.output;
    ASSERT_TRUE(t.finished) << t.log;
    ASSERT_TRUE(t.symbols.count("copytemp") && t.symbols.count("??_main"));
    EXPECT_LT(t.symbols.at("copytemp"), t.symbols.at("??_main"));
    EXPECT_EQ(t.value("gs32", 4), v1);
    EXPECT_EQ(t.byte("tk"), 2 + 12);   // tab[223 & 7] + tab[11]
}

// Start-up copies more than ten initialised bytes by a loop that keeps the
// low byte of the image's address alone (a write of PCL reaches the first
// half of the image's page, which the fetch selects), in btemp, which holds
// nothing before main: 15 globals and a frame of 17 bytes leave no byte of
// common memory for a byte of its own. Tables spread over banks are copied
// by a loop per bank; a constant table of 220 bytes fills the first half of
// page 0, and the image lies in page 1. Every value is checked after the run.
TEST(BaselineStartup, InitialisedDataCopiedThroughOneByteOfAddress)
{
    NEEDS_SIMULATOR();
    struct row {
        const char *chip;
        unsigned globals, frame, tables, table_length, constant;
    };
    const row rows[] = {{"16F505", 15, 16, 0, 0, 0},
                        {"16F505", 4, 12, 3, 12, 0},
                        {"12F509", 2, 4, 2, 11, 0},
                        {"16F505", 0, 4, 1, 14, 220}};
    auto global = [](unsigned i) { return (i * 37 + 5) & 0xFF; };
    auto entry = [](unsigned t, unsigned j) { return (t * 51 + j * 13 + 7) & 0xFF; };
    for (const row &w : rows) {
        SCOPED_TRACE(std::string(w.chip) + " globals " + std::to_string(w.globals) + " tables " +
                     std::to_string(w.tables));
        std::string text, sum = "0", n = std::to_string(w.frame), len = std::to_string(w.table_length);
        for (unsigned i = 1; i <= w.globals; i++) {
            text += "unsigned char g" + std::to_string(i) + " = " + std::to_string(global(i)) + ";\n";
            sum += " + g" + std::to_string(i);
        }
        for (unsigned t = 0; t < w.tables; t++) {
            text += "unsigned char t" + std::to_string(t) + "[" + len + "] = {";
            for (unsigned j = 0; j < w.table_length; j++)
                text += (j ? "," : "") + std::to_string(entry(t, j));
            text += "};\n";
        }
        if (w.constant) {
            text += "const unsigned char big[" + std::to_string(w.constant) + "] = {";
            for (unsigned j = 0; j < w.constant; j++)
                text += (j ? "," : "") + std::to_string(entry(9, j));
            text += "};\n";
        }
        text += "unsigned char r, q, c;\nunsigned char work(unsigned char x)\n{\n    unsigned char b[" + n +
                "];\n    unsigned char i;\n    for (i = 0; i < " + n + "; i++)\n        b[i] = x + i;\n" +
                "    x = 0;\n    for (i = 0; i < " + n + "; i++)\n        x ^= b[i] + i;\n    return x;\n}\n" +
                "void main(void)\n{\n    unsigned char i;\n    r = work(" + sum + ");\n";
        for (unsigned t = 0; t < w.tables; t++)
            text += "    for (i = 0; i < " + len + "; i++)\n        q += t" + std::to_string(t) + "[i];\n";
        if (w.constant)
            text += "    for (i = 0; i < " + std::to_string(w.constant) + "; i++)\n        c += big[i];\n";
        text += "    FINISH();\n}\n";
        c_run r = run_on(w.chip, text);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        unsigned x = 0, q = 0;
        for (unsigned i = 1; i <= w.globals; i++) {
            x += global(i);
            EXPECT_EQ(r.byte("g" + std::to_string(i)), (int)global(i)) << i;
        }
        unsigned folded = 0;
        for (unsigned i = 0; i < w.frame; i++)
            folded ^= ((x + i) & 0xFF) + i;
        EXPECT_EQ(r.byte("r"), (int)(folded & 0xFF));
        for (unsigned t = 0; t < w.tables; t++)
            for (unsigned j = 0; j < w.table_length; j++)
                q += entry(t, j);
        if (w.tables)
            EXPECT_EQ(r.byte("q"), (int)(q & 0xFF));
        if (!w.constant)
            continue;
        unsigned c = 0;
        for (unsigned j = 0; j < w.constant; j++)
            c += entry(9, j);
        EXPECT_EQ(r.byte("c"), (int)(c & 0xFF));
        EXPECT_GE(r.symbols["__Lidata12"], 0x200u) << "the image lies in page 0";
    }
}

// A computed jump reaches only the first half of a page: constant data
// that would run past 0xFF of page 0 beside the start-up code fails the
// link on a chip of one page, the class of those halves full (248 bytes
// fit beside the start-up code that clears this program's three globals),
// or is refused by the code generator where even the least the page keeps
// leaves no room.
TEST(BaselineTables, TablesPastTheFirstHalfPageFailOnOnePage)
{
    NEEDS_SIMULATOR();
    for (int size : {248, 252, 254}) {
        std::string values;
        int sum = 0;
        for (int i = 0; i < size; i++) {
            values += (i ? "," : "") + std::to_string(i * 7 & 0xFF);
            sum += i * 7 & 0xFF;
        }
        c_run r = run_on("12F508", "const unsigned char big[" + std::to_string(size) + "] = {" + values +
                                       "};\nunsigned char i, r;\nvoid main(void)\n{\n    for (i = 0; i < " +
                                       std::to_string(size) + "; i++)\n        r += big[i];\n    FINISH();\n}\n");
        if (size == 248) {
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            EXPECT_EQ(r.byte("r"), sum & 0xFF);
        } else {
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.output.find(size == 252 ? "class \"ROMDATA\", which holds 256"
                                                : "(2010) 254 bytes of strings and constant data"),
                      std::string::npos)
                << r.output;
            EXPECT_EQ(r.output.find("(1268)"), std::string::npos) << r.output;
        }
    }
}

// On chips of more than one page, tables read by index only that page 0's
// first half cannot hold beside the start-up code go to the first half of
// another page, read there by its own dispatcher: one table of 247 to 255
// bytes, two of 200 (one moves), a table of 255 beside a string read
// through a pointer. Each table is summed through a byte index rising and
// an int index falling; signed elements are sign-extended.
TEST(BaselineTables, TablesThatPassTheFirstHalfOfPageZeroLieInAnotherPage)
{
    NEEDS_SIMULATOR();
    struct table_case {
        int size;
        bool is_signed;
        int count;   // tables of the size
        bool with_string;
    };
    const table_case cases[] = {
        {247, true, 1, false}, {250, false, 1, false}, {255, true, 1, false},
        {200, false, 2, false}, {255, false, 1, true},
    };
    for (const char *chip : {"16F505", "12F509"}) {
        for (const table_case &c : cases) {
            std::string text, reads;
            long expect[2] = {0, 0};
            const char *type = c.is_signed ? "signed char" : "unsigned char";
            for (int t = 0; t < c.count; t++) {
                std::string values;
                for (int i = 0; i < c.size; i++) {
                    int v = (i * 37 + 11 * t + 5) & 0xFF;
                    if (c.is_signed && v > 127)
                        v -= 256;
                    values += (i ? "," : "") + std::to_string(v);
                    expect[0] += v;
                    expect[1] += v;
                }
                std::string name = "t" + std::to_string(t);
                text += "const " + std::string(type) + " " + name + "[" + std::to_string(c.size) + "] = {" +
                        values + "};\n";
                reads += "    for (i = 0; i < " + std::to_string(c.size) + "; i++)\n        byidx += " + name +
                         "[i];\n    for (j = " + std::to_string(c.size - 1) + "; j >= 0; j--)\n        intidx += " +
                         name + "[j];\n";
            }
            text += "unsigned char i, k, s;\nint j;\nlong byidx, intidx;\nconst char *p;\n"
                    "void main(void)\n{\n" +
                    reads +
                    (c.with_string ? "    for (p = \"far tables\"; *p; p++)\n        s += *p;\n" : "") +
                    "    FINISH();\n}\n";
            c_run r = run_on(chip, text);
            std::string what = std::string(chip) + " " + std::to_string(c.count) + " x " + type + "[" +
                               std::to_string(c.size) + "]";
            ASSERT_EQ(r.status, 0) << what << "\n" << r.output;
            ASSERT_TRUE(r.finished) << what << "\n" << r.log;
            EXPECT_EQ((long)r.value("byidx", 4), expect[0] & 0xFFFFFFFFl) << what;
            EXPECT_EQ((long)r.value("intidx", 4), expect[1] & 0xFFFFFFFFl) << what;
            int s = 0;
            for (char ch : std::string("far tables"))
                s += ch;
            if (c.with_string)
                EXPECT_EQ(r.byte("s"), s & 0xFF) << what;
        }
    }
}

// A table a pointer holds lies in one first half with its dispatcher,
// where the pointer's one byte reaches it: one that cannot fit in page 0's
// beside the rest lies in another page's, its dispatcher first.
TEST(BaselineTables, APointedTableTooLongForPageZeroLiesInAnotherPage)
{
    NEEDS_SIMULATOR();
    std::string values;
    unsigned sum = 0;
    for (int i = 0; i < 254; i++) {
        values += (i ? "," : "") + std::to_string(i);
        sum += i;
    }
    c_run r = run_on("16F505", "const unsigned char t[254] = {" + values +
                                   "};\nconst unsigned char *q;\nunsigned char i, r;\nvoid main(void)\n{\n"
                                   "    for (q = t, i = 0; i < 254; i++)\n        r += *q++;\n    FINISH();\n}\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r"), (int)(sum & 0xFF));
    EXPECT_EQ(r.symbols["stringdir"] % 0x200, 0u) << "the first half of page 1 holds the page whole";
}

// OPTION and the TRIS registers have no data address: a store into one is
// the OPTION or TRIS instruction. Timer 0 counts the instruction clock only
// once OPTION clears T0CS; a port's pins driven as outputs read back what
// was written. Reading one of them is refused.
TEST(BaselineControlRegisters, OptionAndTrisAreWrittenByTheirInstructions)
{
    NEEDS_SIMULATOR();
    c_run r = run_on("12F509", R"(
unsigned char before, after, pins;
void main(void)
{
    unsigned char i, t;
    t = TMR0;
    for (i = 0; i < 20; i++)
        ;
    before = TMR0 - t;
    OPTION_REG = 0xC8;   /* timer on the instruction clock, prescaler to the watchdog */
    t = TMR0;
    for (i = 0; i < 20; i++)
        ;
    after = TMR0 - t;
    TRISIO = 0x08;
    GPIO = 0x05;
    pins = GPIO & 0x07;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("before"), 0);
    EXPECT_GT(r.byte("after"), 20);
    EXPECT_EQ(r.byte("pins"), 5);
    c_run refused = run_on("16F505", "unsigned char x;\nvoid main(void) { TRISB = 0; x = TRISC; FINISH(); }\n");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("main.c: 2: (1883) \"TRISC\" cannot be read"), std::string::npos) << refused.output;
}

// What the 12-bit cores cannot run is refused at its line with a message
// of its own.
TEST(BaselineRefusals, NumberedMessages)
{
    struct refusal {
        const char *text;
        const char *what;
    } cases[] = {
        {"void interrupt isr(void) { }\nvoid main(void) { FINISH(); }",
         "main.c: 1: (1884) \"isr\" is an interrupt function, but the 12-bit cores have no interrupts"},
    };
    for (const refusal &c : cases) {
        c_program p;
        p.chip = "12F508";
        p.files.push_back({"main.c", c.text});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_NE(r.output.find(c.what), std::string::npos) << r.output;
    }
}

// The bank bits are followed through each function's finished text and
// across calls: a function returns with the bank it left selected, one
// that only this program's calls reach starts with the bank they arrive
// with (a call, or a jump with a return point for one that returns
// through jmptab), a switch's table in jmp_tab carries the bank into its
// cases, and a store through a pointer (FSR loaded) leaves nothing known.
// Two arrays of 12 bytes: no two share a bank.
class BaselineBanks : public testing::TestWithParam<const char *> {};

TEST_P(BaselineBanks, SelectionsFollowedAcrossLabelsCallsAndTables)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char a[12];
unsigned char b[12];
unsigned char k;
void setb(unsigned char v) { b[0] = v; b[1] = v + 1; }
void bumpb(void) { b[2] += 3; b[3]++; }
void d3(void) { b[9] += 5; }
void d2(void) { d3(); b[10] += 1; }
void d1(void) { d2(); a[5]++; }
void main(void)
{
    unsigned char i, *p;
    for (i = 0; i < 4; i++) {
        a[i] = i;
        b[i + 4] = i * 2;
    }
    setb(7);
    b[5] += b[1];
    bumpb();
    a[0] = b[2];
    for (k = 0; k < 5; k++) {
        b[6] += k;
#pragma switch direct
        switch (k) {
        case 0: b[7] += 1; break;
        case 1: b[7] += 2; break;
        case 2: b[7] += 4; break;
        case 3: b[7] += 8; a[6] += 1; break;
        }
    }
    b[4] += 1;
    d1();
    b[11] = a[5];
    p = &a[k - 2];
    *p = 9;
    b[8] = 4;
    FINISH();
}
)";
    c_run r = run_on(GetParam(), text);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned char a[12] = {}, b[12] = {};
    for (int i = 0; i < 4; i++) {
        a[i] = (unsigned char)i;
        b[i + 4] = (unsigned char)(i * 2);
    }
    b[0] = 7, b[1] = 8;
    b[5] += b[1];
    b[2] += 3, b[3]++;
    a[0] = b[2];
    for (int k = 0; k < 5; k++) {
        b[6] += k;
        static const int add[5] = {1, 2, 4, 8, 0};
        b[7] += add[k];
        a[6] += k == 3;
    }
    b[4] += 1;
    b[9] += 5, b[10] += 1, a[5]++;
    b[11] = a[5];
    a[3] = 9;
    b[8] = 4;
    for (unsigned i = 0; i < 12; i++) {
        EXPECT_EQ(r.byte("a", i), a[i]) << "a[" << i << "]";
        EXPECT_EQ(r.byte("b", i), b[i]) << "b[" << i << "]";
    }

    c_program listed;
    listed.chip = GetParam();
    listed.options = "-S";
    listed.files = {{"main.c", text}};
    c_run s = c_compile(listed);
    ASSERT_EQ(s.status, 0) << s.output;
    std::string as = tool_read(s.dir + "/main.as");
    auto between = [&](const std::string &from, const std::string &to, bool last = false) {
        size_t at = last ? as.rfind(from) : as.find(from), end = at == std::string::npos ? at : as.find(to, at);
        return end == std::string::npos ? std::string("(not found)") : as.substr(at, end - at);
    };
    auto selections = [](const std::string &t) {
        int n = 0;
        for (size_t at = t.find("\tfsr, "); at != std::string::npos; at = t.find("\tfsr, ", at + 1))
            n++;
        return n;
    };
    // setb returns with b's bank: b is read after the call as it is
    std::string after_call = between("fcall\t_setb", "addwf\t_b+5,f");
    EXPECT_EQ(selections(after_call), 0) << after_call;
    // bumpb and d3 (reached through d1 and d2, which returns through
    // jmptab) are called only with b's bank selected
    std::string bumpb = between("entry__bumpb:", "retlw"), d3 = between("entry__d3:", "retlw");
    EXPECT_EQ(selections(bumpb), 0) << bumpb;
    EXPECT_EQ(selections(d3), 0) << d3;
    // b's bank was selected before the pointer was loaded, a's after (the
    // pointer points into a): b's is selected again after the store
    std::string after_store = between("movwf\tindf", "movwf\t_b+8", true);
    EXPECT_EQ(selections(after_store), 1) << after_store;
}

// A local array of 20 bytes needs most of bank 0, whose bottom is the
// common memory: with globals in common memory too (on the 16F505), the
// array must lie above them in one run, as the code generator counted
// bank 0, and the link must find that run.
TEST_P(BaselineBanks, LargeLocalArrayBesideCommonMemory)
{
    NEEDS_SIMULATOR();
    c_run r = run_on(GetParam(), R"(
typedef unsigned char u8;
typedef unsigned int u16;
u16 weigh(const u8 *d, u8 n)
{
    u16 s = 0;
    while (n--)
        s = s * 3 + *d++;
    return s;
}
u8 fold(const u8 *d, u8 n)
{
    u8 r = 0x5A;
    while (n--)
        r = (u8)(r << 1 | r >> 7) ^ *d++;
    return r;
}
static const u8 src[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
u16 weight;
u8 folded, first, last;
static void run(u8 k)
{
    u8 buf[20], i;
    for (i = 0; i < sizeof buf; i++)
        buf[i] = src[i] + k;
    weight = weigh(buf, sizeof buf);
    folded = fold(buf, sizeof buf);
    first = buf[0];
    last = buf[19];
}
void main(void)
{
    run(1);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const unsigned char src[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
    uint16_t weight = 0;
    uint8_t folded = 0x5A;
    for (unsigned char v : src) {
        uint8_t b = (uint8_t)(v + 1);
        weight = (uint16_t)(weight * 3 + b);
        folded = (uint8_t)((folded << 1 | folded >> 7) ^ b);
    }
    EXPECT_EQ(r.value("weight", 2), weight);
    EXPECT_EQ(r.byte("folded"), folded);
    EXPECT_EQ(r.byte("first"), 4);
    EXPECT_EQ(r.byte("last"), 5);
    // the case this is about: on the 16F505 the globals share bank 0's
    // bottom with the array
    if (std::string(GetParam()) == "16F505") {
        ASSERT_TRUE(r.symbols.count("__Lcommon") && r.symbols.count("__Hcommon"));
        EXPECT_LT(r.symbols.at("__Lcommon"), r.symbols.at("__Hcommon"));
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, BaselineBanks, testing::Values("12F509", "16F505"));

// The bank bits are FSR's: reading or writing another bank's object while
// FSR points moves the pointer, so the target's bank is selected again
// before each access through it; where the target's bank is not known (a
// pointer to objects of two banks) the pointer's bank bits are kept in a
// byte of common memory meanwhile.
TEST(BaselinePointers, AccessesAcrossBanks)
{
    NEEDS_SIMULATOR();
    // arrays of 12 bytes: no two share a bank of 16
    c_run r = run_on("16F505", R"(
unsigned char a[12];
unsigned char b[12];
unsigned char v[12];
unsigned int w1[6];
unsigned char k, sum;
unsigned int got;
void put(unsigned char *q) { *q = v[k]; }
void main(void)
{
    for (k = 0; k < 12; k++)
        v[k] = k * 3;
    k = 5;
    put(&a[2]);
    put(&b[7]);
    w1[3] = 1000;
    got = w1[3] + w1[k - 2];
    for (k = 0; k < 12; k++)
        sum += a[k] + b[k];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("a", 2), 15);
    EXPECT_EQ(r.byte("b", 7), 15);
    EXPECT_EQ(r.byte("sum"), 30);
    EXPECT_EQ(r.value("got", 2), 2000u);

    c_run two = run_on("16F505", R"(
unsigned char x0[12];
unsigned char x1[12];
unsigned char x2[12];
unsigned char k;
void put(unsigned char *q) { *q = x2[3]; q[2] = x2[4] + k; }
void main(void) { x2[3] = 77; x2[4] = 5; k = 1; put(&x0[1]); k = 2; put(&x1[1]); FINISH(); }
)");
    ASSERT_EQ(two.status, 0) << two.output;
    ASSERT_TRUE(two.finished) << two.log;
    EXPECT_EQ(two.byte("x0", 1), 77);
    EXPECT_EQ(two.byte("x0", 3), 6);
    EXPECT_EQ(two.byte("x1", 1), 77);
    EXPECT_EQ(two.byte("x1", 3), 7);
}

} // namespace

// An absolute object inside common memory splits it: the objects placed in
// common memory make one psect, which must find one run; the program links
// and every global keeps its value, the absolute object its address.
TEST(BaselineCommon, AbsoluteObjectInsideCommonMemory)
{
    NEEDS_SIMULATOR();
    const struct {
        const char *chip;
        unsigned address;
    } cases[] = {
        {"16F505", 0x08}, {"16F505", 0x0A}, {"16F505", 0x0C}, {"16F505", 0x0F},
        {"12F509", 0x07}, {"12F509", 0x09}, {"12F509", 0x0B}, {"12F509", 0x0F},
    };
    for (const auto &c : cases) {
        std::string at = std::to_string(c.address);
        c_run r = run_on(c.chip, "unsigned char x @ " + at + R"(;
unsigned char g0, g1, g2, g3, g4, g5, g6, g7, g8, g9, rx;
unsigned char mix(unsigned char a, unsigned char b) { unsigned char t = a ^ b; return t + (a >> 1); }
void main(void)
{
    x = 0x5A;
    g0 = 1; g1 = g0 + 2; g2 = g1 * 3; g3 = mix(g2, x); g4 = g3 + g0;
    g5 = mix(g4, g1); g6 = g5 ^ x; g7 = g6 + g2; g8 = mix(g7, g6); g9 = g8 - g0;
    rx = *(volatile unsigned char *))" + at + R"(;
    FINISH();
}
)");
        SCOPED_TRACE(std::string(c.chip) + " @ " + at);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        auto mix = [](unsigned a, unsigned b) { return ((a ^ b) + (a >> 1)) & 0xFF; };
        unsigned g[10];
        g[0] = 1; g[1] = 3; g[2] = 9; g[3] = mix(9, 0x5A); g[4] = (g[3] + 1) & 0xFF;
        g[5] = mix(g[4], 3); g[6] = g[5] ^ 0x5A; g[7] = (g[6] + 9) & 0xFF; g[8] = mix(g[7], g[6]);
        g[9] = (g[8] - 1) & 0xFF;
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(r.byte("g" + std::to_string(i)), (int)g[i]) << "g" << i;
        EXPECT_EQ(r.byte("rx"), 0x5A);
    }
}
