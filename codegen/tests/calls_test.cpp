// Calls that reach past one prototyped C function, compiled by the installed
// chain and run in gpsim: definitions without a prototype (their arguments
// arrive promoted), variadic functions, in-line assembly between C
// statements, and C and assembly modules calling each other. Every
// expected value is worked out here, on the host.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

void tool_exit(int) {}

namespace {

c_run run_files(const std::vector<std::pair<std::string, std::string>> &files, const std::string &chip = "16F877A")
{
    c_program p;
    p.chip = chip;
    p.files = files;
    return c_compile_and_run(p);
}

long as_signed(unsigned long v, unsigned bytes)
{
    unsigned long sign = 1ul << (8 * bytes - 1);
    return (long)((v ^ sign) - sign);
}

// A char or short parameter of an old-style definition is the low end of
// the int its caller writes (it was taken as a byte in W, so the int
// argument did not fit the parameter); a float argument is widened to
// double and back. Both families pass parameters differently, so both run.
TEST(CallsWithoutPrototype, ArgumentsArrivePromoted)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
int r1, r2; long r3; int r4;
int knr(a, b, s) signed char a; int b; short s; { return a + b + s; }
long old(x, y) unsigned char x; long y; { return y - x; }
int later();
void main(void)
{
    signed char c = -3;
    unsigned char u = 200;
    r1 = knr(c, 1000, -5);
    r2 = knr(u, 1, 2);
    r3 = old(u, 100000L);
    r4 = later(7, 9);
    FINISH();
}
int later(x, y) char x; int y; { return x * y; }
)";
    for (const char *chip : {"16F877A", "16F505"}) {
        c_run r = run_files({{"main.c", text}}, chip);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        EXPECT_EQ(as_signed(r.value("r1", 2), 2), -3 + 1000 - 5) << chip;
        EXPECT_EQ(as_signed(r.value("r2", 2), 2), (signed char)200 + 1 + 2) << chip;
        EXPECT_EQ(r.value("r3", 4), 100000ul - 200) << chip;
        EXPECT_EQ(r.value("r4", 2), 63u) << chip;
    }
}

TEST(CallsWithoutPrototype, FloatArgumentsAndVariadicSums)
{
    NEEDS_SIMULATOR();
    c_run r = run_files({{"main.c", R"(
#include <stdarg.h>
int r1; long r2, r3;
int scaled(n, f) int n; float f; { return (int)(n * f); }
long vsum(int n, ...)
{
    va_list ap;
    long s = 0;
    va_start(ap, n);
    while (n--)
        s += (n & 1) ? va_arg(ap, long) : va_arg(ap, int);
    va_end(ap);
    return s;
}
void main(void)
{
    float f = 2.5;
    r1 = scaled(1000, f);
    r2 = vsum(4, 100000L, 5, 70000L, -2);
    r3 = vsum(1, -40);
    FINISH();
}
)"}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r1", 2), 2500u);
    EXPECT_EQ(as_signed(r.value("r2", 4), 4), 100000 + 5 + 70000 - 2);
    EXPECT_EQ(as_signed(r.value("r3", 4), 4), -40);
}

// In-line assembly that selects another bank between C statements: the
// code that follows selects its banks again, and W is not assumed kept.
// A C function that only in-line assembly calls is made all the same.
TEST(InlineAssembly, BanksAndCallsFromAssembly)
{
    NEEDS_SIMULATOR();
    c_run r = run_files({{"main.c", R"(
unsigned char far_var @ 0x120;
unsigned char near_var, r1, r2, r3;
void helper(void) { r3 += 7; }
void main(void)
{
    near_var = 40;
    far_var = 5;
#asm
    bsf 3,6
    bcf 3,5
    incf _far_var&07Fh,f
    movlw 99
#endasm
    r1 = far_var + 1;
    r2 = near_var + 2;
    r3 = 1;
    asm("fcall _helper");
    asm("fcall _helper");
    FINISH();
}
)"}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("far_var"), 6);
    EXPECT_EQ(r.byte("r1"), 7);
    EXPECT_EQ(r.byte("r2"), 42);
    EXPECT_EQ(r.byte("r3"), 15);
}

// C calls an assembly module, which calls back into C: the object scan
// tells the code generator that the module calls add_one, so add_one is
// made and its frame lies above the module's (which uses its own auto
// block); a wide argument and result pass through the module's parameter
// block. The module is given as source and as an object assembled before.
TEST(AssemblyModules, CallIntoAssemblyAndBack)
{
    NEEDS_SIMULATOR();
    const std::string c_text = R"(
unsigned char r1, r2; unsigned int r3;
extern unsigned char twice_plus(unsigned char x);
extern unsigned int wide_add(unsigned int a, unsigned int b);
unsigned char add_one(unsigned char v) { unsigned char k = v; return k + 1; }
void main(void)
{
    r1 = twice_plus(20);
    r2 = twice_plus(r1);
    r3 = wide_add(1000, 2345);
    FINISH();
}
)";
    const std::string module = "\tpsect\tutiltext,class=CODE,delta=2\n"
                               "\tglobal\t_twice_plus,_add_one,_wide_add,?_wide_add,??_twice_plus\n"
                               "\tFNSIZE\t_twice_plus,1,0\n"
                               "\tFNCALL\t_twice_plus,_add_one\n"
                               "_twice_plus:\n"
                               "\tbcf\t3,5\n\tbcf\t3,6\n"
                               "\tmovwf\t??_twice_plus\n"
                               "\taddwf\t??_twice_plus,w\n"
                               "\tfcall\t_add_one\n"
                               "\treturn\n"
                               "\tFNSIZE\t_wide_add,0,4\n"
                               "_wide_add:\n"
                               "\tbcf\t3,5\n\tbcf\t3,6\n"
                               "\tmovf\t?_wide_add+2,w\n\taddwf\t?_wide_add+0,f\n"
                               "\tbtfsc\t3,0\n\tincf\t?_wide_add+1,f\n"
                               "\tmovf\t?_wide_add+3,w\n\taddwf\t?_wide_add+1,f\n"
                               "\treturn\n";
    auto check = [](const c_run &r, const char *how) {
        ASSERT_EQ(r.status, 0) << how << r.output;
        ASSERT_TRUE(r.finished) << how << r.log;
        EXPECT_EQ(r.byte("r1"), 41) << how;
        EXPECT_EQ(r.byte("r2"), 83) << how;
        EXPECT_EQ(r.value("r3", 2), 3345u) << how;
    };
    check(run_files({{"main.c", c_text}, {"util.as", module}}), "module as source");

    // assembled on its own first, then linked as an object
    std::string dir = tool_tempdir("kestrel_asm_module");
    tool_write(dir + "/util.as", module);
    int st;
    std::string out = tool_run(dir, std::string(ZEPH_BUILD_DIR) + "/bin/zeph --chip=16F877A -C util.as", &st);
    ASSERT_EQ(st, 0) << out;
    c_program p;
    p.files = {{"main.c", c_text}, {"util.obj", tool_read(dir + "/util.obj")}};
    check(c_compile_and_run(p), "module as object");
}

// An assembly routine that finds its parameter block with banksel works
// wherever the frames lie: here bump's frame is too big for common memory
// and pointers keep banks 0-1 for what they reach, so the frames lie in
// bank 2. Selecting bank 0 by hand instead reads bank 0's bytes at the
// same offsets (the fault this guards against).
TEST(AssemblyModules, BankselFindsFramesInBank2)
{
    NEEDS_SIMULATOR();
    const std::string c_text = R"(
extern unsigned int scale_add(unsigned char k, unsigned char m, unsigned int base);
unsigned char rx[80], tx[80];
unsigned char *rxp, *txp;
unsigned int result;
unsigned char bump(unsigned char v)
{
    unsigned char hist[24], i;
    for (i = 0; i < 24; i++)
        hist[i] = v + i;
    return hist[23] - 22;
}
void main(void)
{
    rxp = rx;
    txp = tx;
    *rxp = 3;
    *txp = 4;
    result = scale_add(20, 5, 1000);
    FINISH();
}
)";
    // result = base + bump(k) + m
    const std::string module = "\tpsect\tscaletext,class=CODE,delta=2\n"
                               "\tglobal\t_scale_add,?_scale_add,_bump\n"
                               "\tFNSIZE\t_scale_add,0,3\n"
                               "\tFNCALL\t_scale_add,_bump\n"
                               "_scale_add:\n"
                               "\tfcall\t_bump\n"
                               "\tbanksel\t?_scale_add\n"
                               "\taddwf\t?_scale_add+0,w\n"
                               "\taddwf\t?_scale_add+1,f\n"
                               "\tbtfsc\t3,0\n\tincf\t?_scale_add+2,f\n"
                               "\tmovf\t?_scale_add+1,w\n\tmovwf\t?_scale_add+0\n"
                               "\tmovf\t?_scale_add+2,w\n\tmovwf\t?_scale_add+1\n"
                               "\treturn\n";
    c_run r = run_files({{"main.c", c_text}, {"scale.as", module}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned block = r.symbols["?_scale_add"];
    EXPECT_EQ(block >> 7, 2u) << "the parameter block lies at " << std::hex << block;
    EXPECT_EQ(r.value("result", 2), 1000u + 21 + 5);
}

// A C global that only an assembly module names is kept and placed (it was
// left out and the link stopped with undefined symbols), and C code reading
// a global that only the module writes reads what the module wrote.
TEST(AssemblyModules, GlobalsOnlyAssemblyNames)
{
    NEEDS_SIMULATOR();
    const std::string c_text = R"(
unsigned char counter;
unsigned char level;
unsigned char r1, r2;
extern void bump(void);
void main(void)
{
    bump();
    bump();
    bump();
    r1 = level;
    r2 = level + 1;
    FINISH();
}
)";
    // through FSR, IRP from each address: counter += 1, level += 2
    auto point_at = [](const char *name) {
        return std::string("\tbcf\t3,7\n\tmovlw\thigh(") + name + ")\n\tandlw\t1\n\tbtfss\t3,2\n\tbsf\t3,7\n" +
               "\tmovlw\tlow(" + name + ")\n\tmovwf\t4\n";
    };
    const std::string module = "\tpsect\tbumptext,class=CODE,delta=2\n"
                               "\tglobal\t_bump,_counter,_level\n"
                               "\tFNSIZE\t_bump,0,0\n"
                               "_bump:\n" +
                               point_at("_counter") + "\tincf\t0,f\n" + point_at("_level") +
                               "\tincf\t0,f\n\tincf\t0,f\n\treturn\n";
    c_run r = run_files({{"main.c", c_text}, {"bump.as", module}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("counter"), 3);
    EXPECT_EQ(r.byte("r1"), 6);
    EXPECT_EQ(r.byte("r2"), 7);
}

// A mid-range program whose frames (three nested calls with arrays of 40,
// 50 and 60 bytes) fit no one bank: each function's frame lies in one bank,
// the frames in several, a caller's arguments written into its callee's
// bank. The sums are worked out here.
TEST(FramesAcrossBanks, NestedCallsWithLargeLocals)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
unsigned long r1, r2;
unsigned long f3(unsigned long a, unsigned long b)
{
    unsigned char big[60];
    unsigned char i;
    unsigned long s = 0;
    for (i = 0; i < 60; i++)
        big[i] = i + (unsigned char)a;
    for (i = 0; i < 60; i++)
        s += big[i] * b;
    return s;
}
unsigned long f2(unsigned long a)
{
    unsigned char buf[50];
    unsigned char i;
    unsigned long t = 0;
    for (i = 0; i < 50; i++)
        buf[i] = i * 3;
    for (i = 0; i < 50; i++)
        t += buf[i];
    return t + f3(a, 2);
}
unsigned long f1(unsigned long a)
{
    unsigned char tmp[40];
    unsigned char i;
    unsigned long u = 0;
    for (i = 0; i < 40; i++)
        tmp[i] = i;
    for (i = 0; i < 40; i++)
        u += tmp[i];
    return u + f2(a + 1);
}
void main(void) { r1 = f1(5); r2 = f3(1, 1); FINISH(); }
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto f3 = [](unsigned long a, unsigned long b) {
        unsigned long s = 0;
        for (unsigned i = 0; i < 60; i++)
            s += ((i + a) & 0xFF) * b;
        return s;
    };
    unsigned long f2 = 0, f1 = 0;
    for (unsigned i = 0; i < 50; i++)
        f2 += (i * 3) & 0xFF;
    for (unsigned i = 0; i < 40; i++)
        f1 += i;
    EXPECT_EQ(r.value("r1", 4), f1 + f2 + f3(6, 2));
    EXPECT_EQ(r.value("r2", 4), f3(1, 1));
}

// One function's autos more than any bank holds (two arrays and a sum):
// its largest arrays leave its frame, each whole in a bank, and keep their
// values across a call of a function whose frame lies above the rest of
// it, and main's own auto across both calls; one is read through a pointer.
TEST(FramesAcrossBanks, OneFrameLargerThanEveryBank)
{
    NEEDS_SIMULATOR();
    struct chip_case {
        const char *chip;
        unsigned n;   // bytes of each of the two arrays
        unsigned h;   // of the called function's array
    };
    const chip_case cases[] = {
        {"16F877A", 40, 30},
        {"16F505", 10, 6},
    };
    for (const chip_case &c : cases) {
        std::string n = std::to_string(c.n), h = std::to_string(c.h);
        c_run r = c_run_text(c.chip, R"(
unsigned int r1;
unsigned char r2;
unsigned char helper(unsigned char x)
{
    unsigned char t[)" + h + R"(];
    unsigned char i, s = 0;
    for (i = 0; i < sizeof t; i++)
        t[i] = x + i;
    for (i = 0; i < sizeof t; i++)
        s += t[i];
    return s;
}
unsigned char first_of(volatile unsigned char *p)
{
    return p[0] + p[1];
}
void fnauto0(unsigned char seed)
{
    volatile unsigned char a[)" + n + R"(], b[)" + n + R"(];
    unsigned int c;
    unsigned char i;
    for (i = 0; i < sizeof a; i++) {
        a[i] = i + seed;
        b[i] = i * 2;
    }
    c = helper(seed) + first_of(b + 1);
    for (i = 0; i < sizeof a; i++)
        c += a[i] * 3 + b[sizeof a - 1 - i];
    r1 = c;
}
void main(void)
{
    unsigned char keep = 77;
    fnauto0(5);
    r2 = keep + helper(3);
    FINISH();
}
)");
        ASSERT_EQ(r.status, 0) << c.chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << c.chip << "\n" << r.log;
        auto helper = [&](unsigned x) {
            unsigned s = 0;
            for (unsigned i = 0; i < c.h; i++)
                s += (x + i) & 0xFF;
            return s & 0xFF;
        };
        unsigned want = helper(5) + 2 + 4;
        for (unsigned i = 0; i < c.n; i++)
            want += (i + 5) * 3 + 2 * (c.n - 1 - i);
        EXPECT_EQ(r.value("r1", 2), want & 0xFFFF) << c.chip;
        EXPECT_EQ(r.byte("r2"), (int)((77 + helper(3)) & 0xFF)) << c.chip;
    }
}

// A frame that fits the bank of most room alone, but not with the frames
// of the run-time helpers it calls above it, on a chip whose bank 0 is
// mostly taken away and beside a two-byte pointer into a long table: its
// largest autos leave it one by one until the frames find places, and the
// sums come out as the host computes them.
TEST(FramesAcrossBanks, FrameThatFitsABankAloneButNotWithItsHelpers)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.options = "--ram=default,-20-5F";
    p.files.push_back({"main.c", R"(
const unsigned short long t[300] = {1, 2, 3};
const unsigned short long *p;
unsigned long s1, r1, r2;
unsigned long f(unsigned char k)
{
    unsigned long a0[9];
    unsigned char a1[42];
    unsigned int a2[14];
    unsigned char a3[20];
    unsigned int a4[12];
    unsigned char i;
    unsigned long s;
    for (i = 0; i < 9; i++)
        a0[i] = i * 28 + k;
    for (i = 0; i < 42; i++)
        a1[i] = a0[i % 9] ^ (i * 38 + k);
    for (i = 0; i < 14; i++)
        a2[i] = a1[i] ^ (i * 32 + k);
    for (i = 0; i < 20; i++)
        a3[i] = a2[i % 14] ^ (i * 48 + k);
    for (i = 0; i < 12; i++)
        a4[i] = a3[i] ^ (i * 42 + k);
    s = 0;
    for (i = 0; i < 9; i++)
        s = (s << 1) ^ a0[8 - i];
    for (i = 0; i < 42; i++)
        s = (s << 1) ^ a1[i];
    for (i = 0; i < 14; i++)
        s = (s << 1) ^ a2[13 - i];
    for (i = 0; i < 20; i++)
        s = (s << 1) ^ a3[i];
    for (i = 0; i < 12; i++)
        s = (s << 1) ^ a4[11 - i];
    return s;
}
void main(void)
{
    for (p = t; p != t + 300; p++)
        s1 += *p;
    r1 = f(41);
    r2 = f(254);
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto f = [](uint32_t k) {
        uint32_t a0[9], s = 0;
        uint8_t a1[42], a3[20];
        uint16_t a2[14], a4[12];
        for (uint32_t i = 0; i < 9; i++)
            a0[i] = i * 28 + k;
        for (uint32_t i = 0; i < 42; i++)
            a1[i] = (uint8_t)(a0[i % 9] ^ (i * 38 + k));
        for (uint32_t i = 0; i < 14; i++)
            a2[i] = (uint16_t)(a1[i] ^ (i * 32 + k));
        for (uint32_t i = 0; i < 20; i++)
            a3[i] = (uint8_t)(a2[i % 14] ^ (i * 48 + k));
        for (uint32_t i = 0; i < 12; i++)
            a4[i] = (uint16_t)(a3[i] ^ (i * 42 + k));
        for (uint32_t i = 0; i < 9; i++)
            s = (s << 1) ^ a0[8 - i];
        for (uint32_t i = 0; i < 42; i++)
            s = (s << 1) ^ a1[i];
        for (uint32_t i = 0; i < 14; i++)
            s = (s << 1) ^ a2[13 - i];
        for (uint32_t i = 0; i < 20; i++)
            s = (s << 1) ^ a3[i];
        for (uint32_t i = 0; i < 12; i++)
            s = (s << 1) ^ a4[11 - i];
        return s;
    };
    EXPECT_EQ(r.value("s1", 4), 6u);
    EXPECT_EQ(r.value("r1", 4), f(41));
    EXPECT_EQ(r.value("r2", 4), f(254));
}

// The same frames with an interrupt function that calls a function with
// locals of its own: the interrupt's frames lie above all of main's in
// every bank, so main's sums stay right while interrupts come (one every
// 4096 cycles), and the interrupt's own function computes right too.
TEST(FramesAcrossBanks, InterruptFramesAboveMains)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.cycles = 20000000;
    p.files.push_back({"main.c", R"(
volatile unsigned int ticks;
volatile unsigned char seen;
unsigned long r1, r2;
unsigned char mix(unsigned char a)
{
    unsigned char t[12];
    unsigned char i, s = 0;
    for (i = 0; i < 12; i++)
        t[i] = a + i;
    for (i = 0; i < 12; i++)
        s ^= t[i];
    return s;
}
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks++;
        seen = mix((unsigned char)ticks);
    }
}
unsigned long f3(unsigned long a, unsigned long b)
{
    unsigned char big[60];
    unsigned char i;
    unsigned long s = 0;
    for (i = 0; i < 60; i++)
        big[i] = i + (unsigned char)a;
    for (i = 0; i < 60; i++)
        s += big[i] * b;
    return s;
}
unsigned long f2(unsigned long a)
{
    unsigned char buf[50];
    unsigned char i;
    unsigned long t = 0;
    for (i = 0; i < 50; i++)
        buf[i] = i * 3;
    for (i = 0; i < 50; i++)
        t += buf[i];
    return t + f3(a, 2);
}
unsigned long f1(unsigned long a)
{
    unsigned char tmp[40];
    unsigned char i;
    unsigned long u = 0;
    for (i = 0; i < 40; i++)
        tmp[i] = i;
    for (i = 0; i < 40; i++)
        u += tmp[i];
    return u + f2(a + 1);
}
void main(void)
{
    unsigned char k;
    OPTION_REG = 0x05;   /* Timer0 at one in 64 cycles */
    T0IE = 1;
    GIE = 1;
    for (k = 0; k < 20; k++) {
        r1 = f1(5);
        r2 = f3(1, 1);
    }
    GIE = 0;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto f3 = [](unsigned long a, unsigned long b) {
        unsigned long s = 0;
        for (unsigned i = 0; i < 60; i++)
            s += ((i + a) & 0xFF) * b;
        return s;
    };
    unsigned long f2 = 0, f1 = 0;
    for (unsigned i = 0; i < 50; i++)
        f2 += (i * 3) & 0xFF;
    for (unsigned i = 0; i < 40; i++)
        f1 += i;
    EXPECT_EQ(r.value("r1", 4), f1 + f2 + f3(6, 2));
    EXPECT_EQ(r.value("r2", 4), f3(1, 1));
    unsigned ticks = (unsigned)r.value("ticks", 2);
    EXPECT_GT(ticks, 20u) << "interrupts came while main ran";
    unsigned char mix = 0;
    for (unsigned i = 0; i < 12; i++)
        mix ^= (unsigned char)((ticks & 0xFF) + i);
    EXPECT_EQ(r.byte("seen"), mix);
}

// Autos whose values are never wanted at once share bytes: on a 12-bit
// chip of 72 bytes, four blocks of three longs each (48 bytes apart, more
// than the RAM left beside the globals) run in the room of one block, and
// every block's values come out as the host computes them, each block
// reading what the one before left in the globals.
TEST(FrameSharing, AutosOfBlocksThatFollowShareBytes)
{
    NEEDS_SIMULATOR();
    c_run r = run_files({{"main.c", R"(
unsigned long r[4];
unsigned char k, log[16];
static unsigned char fold(unsigned char x, unsigned char y) { return (unsigned char)(x + y * 3); }
void main(void)
{
    for (k = 1; k < 4; k++) {
        {
            unsigned long a = k + 0x100, b = a ^ 0x5A5A1234, c = a + b;
            r[0] += a + b + c;
        }
        {
            unsigned long a = r[0] - k, b = a + a, c = b - 0x777;
            r[1] ^= a + b + c;
        }
        {
            unsigned long a = 0x01020304 + k, b = a + r[1], c = b | 0x80000000;
            r[2] += a - b + c;
        }
        {
            unsigned long a = r[0] + r[1], b = a ^ r[2], c = b + k;
            r[3] += a + b + c;
        }
        log[k] = fold((unsigned char)r[3], k);
    }
    FINISH();
}
)"}},
                        "16F505");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint32_t g[4] = {0, 0, 0, 0};
    uint8_t log[16] = {0};
    for (uint32_t k = 1; k < 4; k++) {
        uint32_t a = k + 0x100, b = a ^ 0x5A5A1234, c = a + b;
        g[0] += a + b + c;
        a = g[0] - k, b = a + a, c = b - 0x777;
        g[1] ^= a + b + c;
        a = 0x01020304 + k, b = a + g[1], c = b | 0x80000000;
        g[2] += a - b + c;
        a = g[0] + g[1], b = a ^ g[2], c = b + k;
        g[3] += a + b + c;
        log[k] = (uint8_t)((uint8_t)g[3] + k * 3);
    }
    for (unsigned i = 0; i < 4; i++) {
        uint32_t got = 0;
        for (unsigned b = 0; b < 4; b++)
            got |= (uint32_t)r.byte("r", 4 * i + b) << (8 * b);
        EXPECT_EQ(got, g[i]) << "r[" << i << "]";
    }
    for (unsigned k = 1; k < 4; k++)
        EXPECT_EQ(r.byte("log", k), log[k]) << "log[" << k << "]";
}

// Statements whose calls' values wait in temporaries of every width (a
// pointer's too), in orders that differ from one statement to the next:
// the temporaries of different statements share bytes, so the program
// fits a RAM that held it only without that sharing, and each value is
// the host's.
TEST(FrameSharing, TemporariesOfManyStatementsShareBytes)
{
    NEEDS_SIMULATOR();
    c_program p;
    // (bank 0 from 0x50 and four bytes of each other bank)
    p.options = "--ram=default,-20-4F,-A0-EB,-120-16B,-1A0-1EB";
    p.files.push_back({"main.c", R"(
unsigned char t8[8] = {3, 1, 4, 1, 5, 9, 2, 6};
unsigned long s32;
unsigned int s16;
unsigned char s8;
unsigned char g8(unsigned char x) { return x * 5 + 1; }
unsigned int g16(unsigned char x) { return (unsigned int)x * 300 + 7; }
unsigned long g32(unsigned char x) { return (unsigned long)x * 70000 + 3; }
unsigned char *gp(unsigned char x) { return &t8[x & 7]; }
void work(unsigned char i)
{
    s8 = g8(i) + g8(i + 1);
    s16 = g16(i) - g16(i + 2) + g8(i);
    s32 = g32(i) ^ g32(i + 3);
    s32 += g16(i) * (unsigned long)g8(i) + g32(i);
    s8 ^= *gp(i) + *gp(i + 1);
    s16 += g8(i) ? g16(i) : g16(i + 1);
    s32 -= g32(i + 1) + g16(i + 1) + g8(i + 1);
    s8 += (g8(i) > 10 && g16(i) > 1000) ? 1 : 2;
    s16 ^= g16(*gp(i + 2)) + g8(*gp(i + 3));
    s32 += (unsigned long)g16(i + 4) << 8 | g8(i + 5);
}
void main(void)
{
    unsigned char i;
    for (i = 0; i < 6; i++)
        work(i);
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const uint8_t t8[8] = {3, 1, 4, 1, 5, 9, 2, 6};
    auto g8 = [](uint8_t x) { return (uint8_t)(x * 5 + 1); };
    auto g16 = [](uint8_t x) { return (uint16_t)(x * 300 + 7); };
    auto g32 = [](uint8_t x) { return (uint32_t)x * 70000 + 3; };
    auto gp = [&](uint8_t x) { return t8[x & 7]; };
    uint32_t s32 = 0;
    uint16_t s16 = 0;
    uint8_t s8 = 0;
    for (uint8_t i = 0; i < 6; i++) {
        s8 = (uint8_t)(g8(i) + g8(i + 1));
        s16 = (uint16_t)(g16(i) - g16(i + 2) + g8(i));
        s32 = g32(i) ^ g32(i + 3);
        s32 += (uint32_t)g16(i) * g8(i) + g32(i);
        s8 ^= (uint8_t)(gp(i) + gp(i + 1));
        s16 = (uint16_t)(s16 + (g8(i) ? g16(i) : g16(i + 1)));
        s32 -= g32(i + 1) + g16(i + 1) + g8(i + 1);
        s8 = (uint8_t)(s8 + ((g8(i) > 10 && g16(i) > 1000) ? 1 : 2));
        s16 ^= (uint16_t)(g16(gp(i + 2)) + g8(gp(i + 3)));
        s32 += (uint32_t)g16(i + 4) << 8 | g8(i + 5);
    }
    EXPECT_EQ(r.value("s32", 4), s32);
    EXPECT_EQ(r.value("s16", 2), s16);
    EXPECT_EQ(r.byte("s8"), s8);
}


// Where the frames fit only so, the end of a function's temporaries lies
// under its callees' frames: no statement that calls, hands arguments over
// or reads a value back in the callee's block (nor one that runs between a
// call and the read of its value) keeps a temporary there, so the program
// fits a RAM too small for it otherwise, and each value is the host's.
TEST(FrameSharing, TheEndOfACallersTemporariesLiesUnderItsCalleesFrames)
{
    NEEDS_SIMULATOR();
    c_program p;
    // (bank 0 from 0x38 and four bytes of each other bank)
    p.options = "--ram=default,-20-37,-A0-EB,-110-16B,-190-1EB";
    p.files.push_back({"main.c", R"(
unsigned long g1 = 0x12345678, g2 = 0x9ABCDEF0, out1, out2, out3;
unsigned char k;
unsigned long leaf(unsigned long a, unsigned char s)
{
    return ((a << 3) ^ (a >> (s & 7))) + (a | g2);
}
unsigned long mid(unsigned long x)
{
    unsigned long t, u;
    t = ((x << 5) ^ (x >> 3)) + ((x | 0x0F0F0F0F) & (x ^ g2)) - (g1 >> 2);
    u = leaf(t, k) + (((g1 << 2) ^ (g2 >> 1)) | (t >> 4));
    t = (leaf(u, 3) ^ ((u >> 6) + (t << 1))) - leaf(x ^ u, (unsigned char)((t >> 9) ^ (x >> 17)) + k);
    return (t ^ g1) * ((u >> 3) + (x | g2)) + (u ^ (x << 2));
}
void main(void)
{
    unsigned long a;
    for (k = 1; k < 4; k++) {
        a = mid(g1 + k) ^ ((g2 >> k) + (g1 << 3));
        out1 += a;
        out2 ^= mid(a) + (g2 >> 2);
    }
    out3 = leaf(out1, k) - ((out2 << 1) ^ g1);
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const uint32_t g1 = 0x12345678, g2 = 0x9ABCDEF0;
    uint8_t k = 1;
    auto leaf = [&](uint32_t a, uint8_t s) { return ((a << 3) ^ (a >> (s & 7))) + (a | g2); };
    auto mid = [&](uint32_t x) {
        uint32_t t = ((x << 5) ^ (x >> 3)) + ((x | 0x0F0F0F0F) & (x ^ g2)) - (g1 >> 2);
        uint32_t u = leaf(t, k) + (((g1 << 2) ^ (g2 >> 1)) | (t >> 4));
        t = (leaf(u, 3) ^ ((u >> 6) + (t << 1))) - leaf(x ^ u, (uint8_t)(((t >> 9) ^ (x >> 17)) + k));
        return (t ^ g1) * ((u >> 3) + (x | g2)) + (u ^ (x << 2));
    };
    uint32_t out1 = 0, out2 = 0;
    for (k = 1; k < 4; k++) {
        uint32_t a = mid(g1 + k) ^ ((g2 >> k) + (g1 << 3));
        out1 += a;
        out2 ^= mid(a) + (g2 >> 2);
    }
    EXPECT_EQ(r.value("out1", 4), out1);
    EXPECT_EQ(r.value("out2", 4), out2);
    EXPECT_EQ(r.value("out3", 4), leaf(out1, k) - ((out2 << 1) ^ g1));
}

// On the 12-bit cores a byte value comes back in the callee's parameter
// block (retlw leaves no value in W), where a function's one parameter
// that arrives in W is kept too (each return stores the value last); the
// statement after the call reads it there, and so does the next call's W argument, which is complete
// before that call writes its home or return point into a frame that
// shares memory with the first callee's. A value a call between must keep
// still goes through the caller's temporary. Three levels deep, so that
// the deepest function is entered by a jump on chips of two-level stacks.
TEST(FrameSharing, ByteValuesAreReadWhereTheyComeBack)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
unsigned char out[3], mid, k;
static unsigned char twist(unsigned char v)
{
    unsigned char a = v ^ 0x5A;
    return (a << 1) + (unsigned char)(v + 7);
}
static unsigned char mixb(unsigned char v)
{
    unsigned char c = v * 3;
    return c ^ (v >> 2);
}
static unsigned char level3(unsigned char v) { return twist(v) - 1; }
static unsigned char level2(unsigned char v) { return level3(mixb(v)) + 2; }
static unsigned char level1(unsigned char v) { return level2(v) ^ 0x11; }
static unsigned char pick(unsigned char v)
{
    if (v & 1)
        return v >> 1;
    if (v > 100)
        return v - 100;
    return twist(v) + v;
}
void main(void)
{
    for (k = 0; k < 3; k++) {
        out[k] = twist(mixb(k * 29 + 3)) + level1(k);
        mid ^= twist(mixb(k) + 9) ^ pick(k * 77 + 2) ^ pick(k * 5);
    }
    FINISH();
}
)";
    auto twist = [](uint8_t v) { return (uint8_t)((uint8_t)((v ^ 0x5A) << 1) + (uint8_t)(v + 7)); };
    auto mixb = [](uint8_t v) { return (uint8_t)((uint8_t)(v * 3) ^ (v >> 2)); };
    auto level1 = [&](uint8_t v) { return (uint8_t)((uint8_t)((uint8_t)(twist(mixb(v)) - 1) + 2) ^ 0x11); };
    auto pick = [&](uint8_t v) {
        return (uint8_t)((v & 1) ? v >> 1 : v > 100 ? v - 100 : twist(v) + v);
    };
    for (const char *chip : {"16F505", "12F509", "10F202"}) {
        SCOPED_TRACE(chip);
        if (!c_can_simulate(chip))
            continue;
        c_run r = c_run_text(chip, text);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        uint8_t mid = 0;
        for (uint8_t i = 0; i < 3; i++) {
            EXPECT_EQ(r.byte("out", i), (uint8_t)(twist(mixb((uint8_t)(i * 29 + 3))) + level1(i))) << (int)i;
            mid ^= twist((uint8_t)(mixb(i) + 9)) ^ pick((uint8_t)(i * 77 + 2)) ^ pick((uint8_t)(i * 5));
        }
        EXPECT_EQ(r.byte("mid"), mid);
    }
}

// A call's value passed straight on as the first argument of another call
// of the same function lies already where that argument goes (the value
// comes back at the start of the parameter block): no copy through a
// temporary. The other arguments are stored after it, apart from it; one
// that calls something itself, or a value passed as a later argument, or
// one read again later, still goes through a temporary. Helpers of every
// width and the user's own functions, on both families.
TEST(FrameSharing, ValuesPassedOnWhereTheyComeBack)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
unsigned long seedl = 123456789UL, ol[2];
long sl[3], sm[2];
unsigned int seedi = 54321, oi[3];
unsigned char k, ob;
static long mixl(long a, long b) { return a * 3 - b; }
static unsigned int mixi(unsigned int a, unsigned char b) { return (a << 1) ^ b; }
static unsigned long twice(unsigned long a) { return a + a + 1; }
void main(void)
{
    for (k = 1; k < 4; k++) {
        ol[0] = seedl / k / 3;
        sl[0] = (long)(seedl % 100000UL) / -37;
        sl[1] = mixl(mixl(seedl, k), mixl(k, 5));
        sl[2] = mixl(mixl(seedl, 9), seedl / 5);
#ifndef SMALL_CHIP
        sm[0] = mixl(k, mixl(seedl, 2));
        sm[1] = mixl(mixl(mixl(seedl, k), -7), (long)k << 20);
#endif
        oi[0] = seedi / k / 3;
        oi[1] = mixi(mixi(seedi, k), k + 1);
        oi[2] = seedi % (k + 6) % 5;
        ob = (unsigned char)(k * 41 + 9) / k % (k + 4) % 3;
#ifndef SMALL_CHIP
        ol[1] = twice(twice(seedl)) ^ twice(seedl);
#endif
        seedl = seedl * 69069UL + 1;
        seedi += 999;
    }
    FINISH();
}
)";
    auto mixl = [](uint32_t a, uint32_t b) { return a * 3 - b; };
    auto mixi = [](uint16_t a, uint8_t b) { return (uint16_t)((uint16_t)(a << 1) ^ b); };
    auto twice = [](uint32_t a) { return a + a + 1; };
    uint32_t seedl = 123456789u, ol[2] = {}, sl[3] = {}, sm[2] = {};
    uint16_t seedi = 54321, oi[3] = {};
    uint8_t ob = 0;
    for (uint8_t k = 1; k < 4; k++) {
        ol[0] = seedl / k / 3;
        sl[0] = (uint32_t)((int32_t)(seedl % 100000u) / -37);
        sl[1] = mixl(mixl(seedl, k), mixl(k, 5));
        sl[2] = mixl(mixl(seedl, 9), seedl / 5);
        sm[0] = mixl(k, mixl(seedl, 2));
        sm[1] = mixl(mixl(mixl(seedl, k), (uint32_t)-7), (uint32_t)k << 20);
        oi[0] = (uint16_t)(seedi / k / 3);
        oi[1] = mixi(mixi(seedi, k), (uint8_t)(k + 1));
        oi[2] = (uint16_t)(seedi % (k + 6) % 5);
        ob = (uint8_t)((uint8_t)(k * 41 + 9) / k % (k + 4) % 3);
        ol[1] = twice(twice(seedl)) ^ twice(seedl);
        seedl = seedl * 69069u + 1;
        seedi = (uint16_t)(seedi + 999);
    }
    for (const char *chip : {"16F877A", "16F505"}) {   // the 16F505's 1K words and 72 bytes take less
        SCOPED_TRACE(chip);
        if (!c_can_simulate(chip))
            continue;
        c_program p;
        p.chip = chip;
        p.files = {{"main.c", text}};
        bool small = std::string(chip) == "16F505";
        p.options = small ? "-DSMALL_CHIP" : "";
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        auto at = [&](const char *name, unsigned i, unsigned bytes) {
            unsigned long v = 0;
            for (unsigned b = 0; b < bytes; b++)
                v |= (unsigned long)r.byte(name, i * bytes + b) << (8 * b);
            return v;
        };
        for (unsigned i = 0; i < (small ? 1u : 2u); i++)
            EXPECT_EQ(at("ol", i, 4), ol[i]) << "ol " << i;
        for (unsigned i = 0; i < 3; i++)
            EXPECT_EQ(at("sl", i, 4), sl[i]) << "sl " << i;
        for (unsigned i = 0; i < 2 && !small; i++)
            EXPECT_EQ(at("sm", i, 4), sm[i]) << "sm " << i;
        for (unsigned i = 0; i < 3; i++)
            EXPECT_EQ(at("oi", i, 2), oi[i]) << "oi " << i;
        EXPECT_EQ(r.byte("ob"), ob);
    }
}

// The same for the float helpers, of both widths: a + f(..) and a * f(..)
// of one helper pass f's value first, where it comes back.
TEST(FrameSharing, FloatValuesPassedOnWhereTheyComeBack)
{
    NEEDS_SIMULATOR();
    // one pass of the loop, as C for the chip and for the host alike
#define FLOAT_CHAINS                        \
    ff[0] = fa * fb * fc;                   \
    ff[1] = (fb + fc) * (fa + fb);          \
    ff[2] = fc + (fa + fb);                 \
    ff[3] = fa * (fb * (fc * fa));          \
    ff[4] = (fa + fb) * fc + fb;            \
    fa = fa + fb;
#define AS_TEXT(x) #x
#define EXPANDED_TEXT(x) AS_TEXT(x)
    const std::string text = R"(
float fa = 1.5, fb = 2.0, fc = -3.0, ff[5];
unsigned char k;
void main(void)
{
    for (k = 0; k < 2; k++) {
        )" EXPANDED_TEXT(FLOAT_CHAINS) R"(
    }
    FINISH();
}
)";
    double fa = 1.5, fb = 2.0, fc = -3.0, ff[5] = {};
    for (int k = 0; k < 2; k++) {   // every value exact in 16 bits of significand
        FLOAT_CHAINS
    }
#undef FLOAT_CHAINS
    for (unsigned size : {3u, 4u}) {
        SCOPED_TRACE(size);
        c_program p;
        p.files = {{"main.c", text}};
        p.options = size == 3 ? "" : "--float=32 --double=32";
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        for (unsigned i = 0; i < 5; i++) {
            float f = (float)ff[i];
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            unsigned long got = 0;
            for (unsigned b = 0; b < size; b++)
                got |= (unsigned long)r.byte("ff", i * size + b) << (8 * b);
            EXPECT_EQ(got, bits >> (32 - 8 * size)) << "ff " << i << " = " << ff[i];
        }
    }
}

// A caller whose only callee's frame is smaller than the end of its
// temporaries shares no more of them than that frame covers: the frames'
// end, above which the interrupt function's frame lies, stays above every
// byte of the caller's, so the interrupt (one every 256 cycles) changes
// none of the temporaries main's calls hold.
TEST(FrameSharing, TheInterruptsFramesStayAboveEveryCallersTemporaries)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.cycles = 20000000;
    // (bank 0 from 0x48, bank 1 from 0xE0 and four bytes of banks 2-3)
    p.options = "--ram=default,-20-47,-A0-DF,-110-16B,-190-1EB";
    p.files.push_back({"main.c", R"(
volatile unsigned char ticks;
unsigned long g1 = 0x12345678, g2 = 0x9ABCDEF0, out1, out2, acc;
unsigned char tiny(unsigned char a) { return a + 1; }
unsigned long wide(unsigned long x)
{
    unsigned long t;
    t = ((x << 5) ^ (x >> 3)) + ((x | 0x0F0F0F0F) & (x ^ g2)) - ((g1 >> 2) ^ (x << 9));
    t += tiny((unsigned char)t);
    return t ^ (((t << 3) + (x >> 1)) | ((g1 >> 7) + (x << 4)));
}
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        acc = ((acc << 3) ^ (acc >> 5)) + ((acc | 0x55AA55AA) & (acc >> 11)) + ticks++;
    }
}
void main(void)
{
    unsigned char k;
    OPTION_REG = 0x00;
    T0IE = 1;
    GIE = 1;
    for (k = 0; k < 40; k++) {
        out1 += wide(g1 + k);
        out2 ^= wide(out1);
    }
    GIE = 0;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const uint32_t g1 = 0x12345678, g2 = 0x9ABCDEF0;
    auto wide = [&](uint32_t x) {
        uint32_t t = ((x << 5) ^ (x >> 3)) + ((x | 0x0F0F0F0F) & (x ^ g2)) - ((g1 >> 2) ^ (x << 9));
        t += (uint8_t)((uint8_t)t + 1);
        return t ^ (((t << 3) + (x >> 1)) | ((g1 >> 7) + (x << 4)));
    };
    uint32_t out1 = 0, out2 = 0;
    for (uint32_t k = 0; k < 40; k++) {
        out1 += wide(g1 + k);
        out2 ^= wide(out1);
    }
    EXPECT_EQ(r.value("out1", 4), out1);
    EXPECT_EQ(r.value("out2", 4), out2);
    EXPECT_GT(r.byte("ticks"), 10);
}

}  // namespace

namespace {

// The run-time library's products and quotients, of integers and of
// floats (whose helpers keep registers of their own), in main and in the
// interrupt function at once: interrupts come every 16384 cycles, in the
// middle of main's calls of the same helpers, and main's sums and the
// interrupt's (worked out here from the number of interrupts) stay right;
// the float products are exact, so any difference is counted as bad.
// The user's own function called from both gets a copy for the interrupt.
TEST(InterruptsAndHelpers, LibraryHelpersSharedWithMain)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
volatile unsigned int ticks, isr_sum;
volatile unsigned char isr_byte, isr_bad;
unsigned char main_bad;
float half = 0.5;
unsigned int main_sum;
unsigned long main_long;
unsigned char main_byte;
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks++;
        isr_sum += ticks * 7 + (ticks * 300) / 7;
        isr_byte += (unsigned char)ticks * 13;
        if ((unsigned int)((float)ticks * half) != ticks / 2)
            isr_bad++;
    }
}
void main(void)
{
    unsigned int i;
    OPTION_REG = 0x05;   /* Timer0 at one in 64 cycles */
    T0IE = GIE = 1;
    for (i = 1; i <= 300; i++) {
        main_sum += i * 11 + 60000 / i;
        main_long += (unsigned long)i * 70001UL / 3;
        main_byte += (unsigned char)i * 5;
        if ((unsigned int)((float)i * 2.5) != i * 5 / 2)
            main_bad++;
    }
    GIE = 0;
    FINISH();
}
)";
    c_run r = c_compile_and_run(c_program{.files = {{"main.c", text}}, .cycles = 20000000});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned main_sum = 0, main_byte = 0;
    unsigned long main_long = 0;
    for (unsigned i = 1; i <= 300; i++) {
        main_sum = (main_sum + i * 11 + 60000 / i) & 0xFFFF;
        main_long = (main_long + (unsigned long)i * 70001UL / 3) & 0xFFFFFFFFul;
        main_byte = (main_byte + i * 5) & 0xFF;
    }
    EXPECT_EQ(r.value("main_sum", 2), main_sum);
    EXPECT_EQ(r.value("main_long", 4), main_long);
    EXPECT_EQ(r.byte("main_byte"), (int)main_byte);
    EXPECT_EQ(r.byte("main_bad"), 0);
    EXPECT_EQ(r.byte("isr_bad"), 0);
    unsigned ticks = (unsigned)r.value("ticks", 2), isr_sum = 0, isr_byte = 0;
    EXPECT_GT(ticks, 50u) << "too few interrupts came to meet main's calls";
    for (unsigned t = 1; t <= ticks; t++) {
        isr_sum = (isr_sum + ((t * 7) & 0xFFFF) + ((t * 300) & 0xFFFF) / 7) & 0xFFFF;
        isr_byte = (isr_byte + (t & 0xFF) * 13) & 0xFF;
    }
    EXPECT_EQ(r.value("isr_sum", 2), isr_sum);
    EXPECT_EQ(r.byte("isr_byte"), (int)isr_byte);

    c_run shared = c_run_text("16F877A", R"(
volatile unsigned char v;
unsigned char twice(unsigned char x) { return x + x; }
void interrupt isr(void) { v = twice(v); T0IF = 0; }
void main(void) { v = twice(3); T0IE = GIE = 1; T0IF = 1; GIE = 0; FINISH(); }
)");
    ASSERT_EQ(shared.status, 0) << shared.output;
    ASSERT_TRUE(shared.finished) << shared.log;
    EXPECT_EQ(shared.byte("v"), 12);
}

// Long products, quotients, remainders and shifts and float products and
// quotients, in main and in the interrupt at once, inside a function both
// call whose frame (ten long parameters) is too large for the two frames
// to share one bank: the interrupt's side calls copies of the library's
// helpers, so the frames of the two sides lie in different banks and the
// helpers' frames are not kept aside by the interrupt code. Timer0 comes
// every 16384 cycles, mostly in the middle of main's helper calls; both sides'
// results are worked out here from the number of interrupts. The float
// values are exact, so any difference is counted as bad.
TEST(InterruptsAndHelpers, HelpersBothSidesCallGetCopiesAndFramesSpreadOverBanks)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
volatile unsigned int ticks;
volatile unsigned long isr_acc;
volatile unsigned char isr_bad;
unsigned long main_acc;
unsigned char main_bad;
float four = 4.0;
unsigned long mix(unsigned long acc, unsigned long t, unsigned long a, unsigned long b, unsigned long c,
                  unsigned long d, unsigned long e, unsigned long f, unsigned long g, unsigned long h)
{
    unsigned char s = (unsigned char)(t & 7);
    acc = acc * a + t * b;
    acc ^= acc / (t + c) + acc % (t + d);
    acc += (e * t) << s;
    acc -= (unsigned long)((long)(f - t * g) >> s);
    return acc + h;
}
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks++;
        isr_acc = mix(isr_acc, ticks, 31, 37, 41, 43, 47, 0x9ABCDEF0, 53, 59);
        if ((unsigned int)((float)ticks / four * 3.0) != ticks * 3 / 4 && (ticks & 3) == 0)
            isr_bad++;
    }
}
void main(void)
{
    unsigned int i;
    OPTION_REG = 0x05;   /* Timer0 at one in 64 cycles: the interrupt's own calls take thousands */
    T0IE = GIE = 1;
    for (i = 1; i <= 150; i++) {
        main_acc = mix(main_acc, i, 3, 5, 7, 11, 13, 0x12345678, 17, 19);
        if ((unsigned int)((float)i * 2.5 / four) != i * 5 / 8)
            main_bad++;
    }
    GIE = 0;
    FINISH();
}
)";
    auto mix = [](uint32_t acc, uint32_t t, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                  uint32_t g, uint32_t h) {
        unsigned s = t & 7;
        acc = acc * a + t * b;
        acc ^= acc / (t + c) + acc % (t + d);
        acc += (e * t) << s;
        acc -= (uint32_t)((int32_t)(f - t * g) >> s);
        return acc + h;
    };
    for (const char *chip : {"16F877A", "16F876A"}) {
        SCOPED_TRACE(chip);
        c_run r = c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}, .cycles = 30000000});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        uint32_t main_acc = 0, isr_acc = 0;
        for (uint32_t i = 1; i <= 150; i++)
            main_acc = mix(main_acc, i, 3, 5, 7, 11, 13, 0x12345678, 17, 19);
        EXPECT_EQ(r.value("main_acc", 4), main_acc);
        unsigned ticks = (unsigned)r.value("ticks", 2);
        EXPECT_GT(ticks, 40u) << "too few interrupts came to meet main's calls";
        for (uint32_t t = 1; t <= ticks; t++)
            isr_acc = mix(isr_acc, t, 31, 37, 41, 43, 47, 0x9ABCDEF0, 53, 59);
        EXPECT_EQ(r.value("isr_acc", 4), isr_acc);
        EXPECT_EQ(r.byte("main_bad"), 0);
        EXPECT_EQ(r.byte("isr_bad"), 0);
        // the helpers twice, each copy with a frame of its own
        for (const char *name : {"___lmul", "i1___lmul", "?___lmul", "?i1___lmul", "?_mix", "?i1_mix"})
            EXPECT_TRUE(r.symbols.count(name)) << name;
        EXPECT_NE(r.symbols["?___lmul"], r.symbols["?i1___lmul"]);
        EXPECT_NE(r.symbols["?_mix"] & 0x180, r.symbols["?i1_mix"] & 0x180) << "the two mix frames in one bank";
    }
}

// An interrupt may arrive at main's deepest call: its return address and
// its own calls then stack on main's. Main's chain of f1..fN with an
// interrupt that calls two levels: seven of main's and three of the
// interrupt's pass the 16F877A's eight levels, so some of main's functions
// are entered by jumps (no warning is left to give); five and three fit
// as they are. Each runs with Timer0 interrupting main's chains (enough
// rounds of them for several interrupts, however short the calls).
TEST(InterruptsAndHelpers, MainAndInterruptDepthsTogetherFitTheStack)
{
    NEEDS_SIMULATOR();
    const unsigned rounds = 80;
    for (unsigned chain : {7u, 6u, 5u}) {
        SCOPED_TRACE(chain);
        std::string text = "volatile unsigned char r, t, ticks;\nvoid f" + std::to_string(chain) + "(void) { r++; }\n";
        for (unsigned k = chain - 1; k >= 1; k--)
            text += "void f" + std::to_string(k) + "(void) { f" + std::to_string(k + 1) + "(); r++; }\n";
        text += "void g2(void) { t++; }\nvoid g1(void) { g2(); t++; }\n"
                "void interrupt isr(void) { T0IF = 0; ticks++; g1(); }\n"
                "void main(void)\n{\n    unsigned char i;\n    OPTION_REG = 0;\n    T0IE = GIE = 1;\n"
                "    for (i = 0; i < " + std::to_string(rounds) + "; i++)\n        f1();\n    GIE = 0;\n    FINISH();\n}\n";
        // (the chains' functions, each called from one place, stay calls)
        c_run r = c_compile_and_run(c_program{.files = {{"main.c", text}}, .calls_kept = true});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.output.find("(1766)"), std::string::npos) << r.output;
        EXPECT_EQ(r.byte("r"), (int)((rounds * chain) & 0xFF));
        int ticks = r.byte("ticks");
        EXPECT_GT(ticks, 2);
        EXPECT_EQ(r.byte("t"), (2 * ticks) & 0xFF);
        EXPECT_EQ(r.symbols.count("jmptab") > 0, chain > 5) << "functions entered by jumps";
    }
}

// The bank a function leaves selected on every return is known to its
// callers, and the bank every call of a function arrives with is known in
// it: the selections that select it again go. Objects at fixed addresses
// in all four banks; functions that leave bank 1, bank 2, bank 3 or either
// of two; a loop whose body ends in another bank than it starts; a compare
// chain and a jump table whose gotos leave with the bank of the jump;
// calls through a pointer to functions that leave different banks, and
// from a function whose text the bank pass leaves alone (a delay counts its
// cycles), so that the function called there too may be entered in another
// bank; an interrupt that selects bank 3 between any two instructions of
// main (it gives STATUS back). Every switch arm is taken in one of the
// runs. Then calls through pointers whose functions all leave bank 2.
TEST(BankStateAcrossCalls, SelectionsTheCallsLeaveGoAndValuesStayRight)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char b1 @ 0xA0;
unsigned char b1s[4] @ 0xA1;
unsigned char b2 @ 0x120;
unsigned char b2x @ 0x121;
unsigned char b2y @ 0x122;
unsigned char b3 @ 0x1A0;
unsigned char b3i @ 0x1A1;
unsigned char g0, pick = PICK;
volatile unsigned char ticks;
void set1(unsigned char v) { b1 = v; }
void set2(unsigned char v) { b2 = v; }
void either(unsigned char v) { if (v & 1) b1 += v; else b2 += v; }
void bump3(void) { b3 += 3; }
void put2a(unsigned char v) { b2y += v; }
void put2b(unsigned char v) { b2x += v; }
void slow(void) { b1 += 1; _delay(4); put2a(5); }
unsigned char route(unsigned char k)
{
    switch (k) {
    case 0: b1 += 1; break;
    case 1: b2 += 2; break;
    case 2: b3 += 3; break;
    case 3: b1 += 4; b2 += 4; break;
    case 4: b1 += 4; b2y += k; break;
    case 5: b3 += 6; break;
    }
    return b1;
}
void interrupt isr(void) { if (T0IF) { T0IF = 0; ticks++; b3i++; } }
void main(void)
{
    unsigned char i;
    void (*fp)(unsigned char);
    OPTION_REG = 0x00;
    T0IE = 1;
    GIE = 1;
    for (i = 0; i < 40; i++) {
        set1(i);
        b1s[i & 3] += b1;
        set2(i + 10);
        b2x += b2;
        either(i);
        b1s[0] += 1;
        g0 += route(i & 7);
        b2 += 1;
        put2a(1);
        put2b(2);
        bump3();
        b2 += 2;
        bump3();
    }
    slow();
    switch (pick) {
    case 0: b1 += 5; break;
    case 1: b2 += 6; break;
    case 2: set2(7); break;
    case 3: set1(8); break;
    default: b3 += 1; break;
    }
    b2y += b1;
    fp = (pick & 1) ? set1 : set2;
    fp(9);
    b2y += b2;
    fp = (pick & 1) ? set2 : set1;
    fp(11);
    b1s[3] += b1;
    fp = put2b;
    b1s[2] += 1;
    fp(3);
    GIE = 0;
    FINISH();
}
)";
    // one function's text in the listing
    auto function_text = [](const std::string &as, const std::string &name) {
        size_t from = as.find("\n" + name + ":\n"), to = as.find("function " + name + " ends");
        return from == std::string::npos || to == std::string::npos ? std::string() : as.substr(from, to - from);
    };
    auto count = [](const std::string &text, const std::string &part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            n++;
        return n;
    };
    for (int pick : {1, 2, 4}) {
        c_program p;
        p.files = {{"main.c", "#define PICK " + std::to_string(pick) + "\n" + text}};
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        // the same program on the host
        unsigned b1 = 0, b1s[4] = {0, 0, 0, 0}, b2 = 0, b2x = 0, b2y = 0, b3 = 0, g0 = 0;
        for (unsigned i = 0; i < 40; i++) {
            b1 = i;
            b1s[i & 3] += b1;
            b2 = i + 10;
            b2x += b2;
            if (i & 1)
                b1 += i;
            else
                b2 += i;
            b1s[0] += 1;
            switch (i & 7) {
            case 0: b1 += 1; break;
            case 1: b2 += 2; break;
            case 2: b3 += 3; break;
            case 3: b1 += 4; b2 += 4; break;
            case 4: b1 += 4; b2y += 4; break;
            case 5: b3 += 6; break;
            }
            g0 += b1;
            b2y += 1;
            b2x += 2;
            b2 += 3;
            b3 += 6;
            b1 &= 0xFF, b2 &= 0xFF, b3 &= 0xFF;
        }
        b1 += 1;
        b2y += 5;
        switch (pick) {
        case 1: b2 += 6; break;
        case 2: b2 = 7; break;
        default: b3 += 1; break;
        }
        b2y += b1;
        (pick & 1 ? b1 : b2) = 9;
        b2y += b2;
        (pick & 1 ? b2 : b1) = 11;
        b1s[3] += b1;
        b1s[2] += 1;
        b2x += 3;
        const struct {
            const char *name;
            unsigned want;
        } values[] = {{"b1", b1}, {"b1s", b1s[0]}, {"b1s+1", b1s[1]}, {"b1s+2", b1s[2]}, {"b1s+3", b1s[3]},
                      {"b2", b2}, {"b2x", b2x},     {"b2y", b2y},       {"b3", b3},         {"g0", g0}};
        for (const auto &v : values) {
            std::string name = v.name;
            size_t plus = name.find('+');
            unsigned offset = plus == std::string::npos ? 0 : (unsigned)std::stoul(name.substr(plus + 1));
            EXPECT_EQ(r.byte(name.substr(0, plus), offset), (int)(v.want & 0xFF)) << name << " pick " << pick;
        }
        EXPECT_GT(r.byte("ticks"), 0) << "interrupts came while main ran";
        EXPECT_EQ(r.byte("b3i"), r.byte("ticks"));
    }

    c_program listed;
    listed.options = "-S";
    listed.files = {{"main.c", "#define PICK 2\n" + text}};
    c_run s = c_compile(listed);
    ASSERT_EQ(s.status, 0) << s.output;
    std::string as = tool_read(s.dir + "/main.as");
    std::string main_text = function_text(as, "_main");
    // set1 returns with bank 1 selected: b1 is read after it as it is
    size_t call = main_text.find("fcall\t_set1"), read = main_text.find("movf\t160,w", call);
    ASSERT_NE(read, std::string::npos) << main_text;
    EXPECT_EQ(count(main_text.substr(call, read - call), "select bank"), 0) << main_text;
    // bump3 returns with bank 3: b2 after it needs RP0 cleared, not RP1
    call = main_text.find("fcall\t_bump3");
    size_t add = main_text.find("addwf\t288,f", call);
    ASSERT_NE(add, std::string::npos) << main_text;
    EXPECT_EQ(count(main_text.substr(call, add - call), "select bank"), 1) << main_text;
    // both calls of bump3 arrive in bank 2 (RP1 set): only RP0 is set in it
    std::string bump3 = function_text(as, "_bump3");
    EXPECT_EQ(count(bump3, "select bank"), 1) << bump3;
    EXPECT_EQ(count(bump3, "RP0=1"), 1) << bump3;
    // set2 is called through a pointer too: it selects both bits itself
    EXPECT_EQ(count(function_text(as, "_set2"), "select bank"), 2) << function_text(as, "_set2");

    // every function a pointer may call leaves bank 2 (one through a stub
    // that copies its arguments): a call through the pointer does too
    c_program agree;
    agree.options = "-S";
    agree.files = {{"main.c", R"(
unsigned char b1 @ 0xA0;
unsigned char b2 @ 0x120;
unsigned char b2x @ 0x121;
void twice(unsigned char v) { b2 = v + v; }
void thrice(unsigned char v) { b2 = v + v + v; }
void sum(int a, int b) { b1 = 1; b2 = a + b; }
void (*one)(unsigned char);
void (*two)(int, int);
void main(void)
{
    unsigned char i;
    for (i = 0; i < 3; i++) {
        one = i & 1 ? twice : thrice;
        two = sum;
        one(i + 4);
        b2x += b2;
        two(i, 300);
        b2x += b2;
    }
    FINISH();
}
)"}};
    c_run listed_agree = c_compile(agree);
    ASSERT_EQ(listed_agree.status, 0) << listed_agree.output;
    main_text = function_text(tool_read(listed_agree.dir + "/main.as"), "_main");
    for (size_t at = main_text.find("call\tfptable"); at != std::string::npos; at = main_text.find("call\tfptable", at + 1)) {
        size_t next = main_text.find("addwf\t289,f", at);
        ASSERT_NE(next, std::string::npos) << main_text;
        EXPECT_EQ(count(main_text.substr(at, next - at), "select bank"), 0) << main_text;
    }
    agree.options.clear();
    c_run ran = c_compile_and_run(agree);
    ASSERT_EQ(ran.status, 0) << ran.output;
    ASSERT_TRUE(ran.finished) << ran.log;
    unsigned b2 = 0, b2x = 0;
    for (unsigned i = 0; i < 3; i++) {
        b2 = (i & 1 ? 2 : 3) * (i + 4);
        b2x += b2;
        b2 = (i + 300) & 0xFF;
        b2x += b2;
    }
    EXPECT_EQ(ran.byte("b2x"), (int)(b2x & 0xFF));
    EXPECT_EQ(ran.byte("b1"), 1);
}

}   // namespace

// Functions of type bit: returns of constants, of a bit variable, of a
// masked byte (its truth, not its value) and of a || chain, the results
// used in arithmetic, through !, stored into a bit, and a bit function
// called through a pointer, on both kinds of core.
TEST(BitFunctions, ReturnTheTruthOfTheirValue)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "12F509"}) {
        c_run r = c_run_text(chip, R"(
unsigned char r, s, t, u, v, w;
bit g;
static bit above(unsigned char y) { if (y > 3) return 1; return 0; }
static bit stored(unsigned char y) { g = y > 2; return g; }
static bit masked(unsigned char y) { return y & 4; }
static bit leap(unsigned int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
bit (*pick)(unsigned char) = masked;
void main(void)
{
    r = above(2) | above(5) << 1;
    s = stored(2) + 2 * stored(3);
    t = masked(4) + masked(3) * 2 + masked(12) * 4;
    u = leap(2024) + 2 * leap(1900) + 4 * leap(2000);
    g = masked(12);
    v = g + 2 * !above(9);
    w = pick(6) + pick(2) * 2;
    FINISH();
}
)");
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        EXPECT_EQ(r.byte("r"), 2) << chip;
        EXPECT_EQ(r.byte("s"), 2) << chip;
        EXPECT_EQ(r.byte("t"), 5) << chip;
        EXPECT_EQ(r.byte("u"), 5) << chip;
        EXPECT_EQ(r.byte("v"), 1) << chip;
        EXPECT_EQ(r.byte("w"), 1) << chip;
    }
}

// Bit parameters and bit autos as firmware writes them: a parameter
// passed a constant (its truth), a truth value, a bit auto and a bit
// global (in W); bits as the
// operand of ! ^= ?: and conditions, set from a comparison and from the
// truth of a byte, returned, counted as an int argument; a flag found in a
// loop; a bit parameter among byte parameters (first, in W, and later)
// and through a function pointer; four bit parameters in one call; an
// old-style definition's bit parameter, passed an int. The values are
// worked out here.
TEST(BitFunctions, BitParametersAndAutosHoldTheTruthOfTheirValue)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char r1, r2, r3, r4, r5, r6, r7, r8, r10, r11, r12, port;
unsigned int r9;
bit g;
void led(bit on) { port = on ? 0x55 : 0xAA; }
static bit toggle(bit b) { return !b; }
unsigned char mix(unsigned char a, bit f, unsigned char c) { return f ? a - c : a + c; }
bit check(unsigned char x) { return x > 3; }
unsigned char count_found(unsigned char n)
{
    bit found = 0;
    unsigned char i;
    for (i = 0; i < n; i++)
        if (i == 3)
            found = 1;
    return found;
}
unsigned char ops(unsigned char x)
{
    bit b = x > 3;
    bit c = x;
    bit d;
    unsigned char k = 0;
    d = b;
    d = !d;
    b ^= 1;
    if (c) k |= 1;
    if (b) k |= 2;
    if (d) k |= 4;
    c = !c;
    if (!c) k |= 8;
    return k;
}
unsigned int widen(int v) { return v + 300; }
void four(bit a, bit b, bit c, bit d) { r10 = a + 2 * b + 4 * c + 8 * d; }
unsigned char old_style(b, k) bit b; unsigned char k; { return b + k; }
unsigned char plus3(bit p) { return p + 3; }
unsigned char (*fp)(unsigned char, bit, unsigned char) = mix;
void main(void)
{
    bit ok = check(r1 + 5);
    led(5);
    r1 = port;
    led(ok && r2);
    r2 = port;
    r3 = toggle(0) + 2 * toggle(1) + 4 * toggle(7);
    r4 = mix(10, 1, 3) + mix(10, 0, 3);
    r5 = count_found(2) + 2 * count_found(6);
    r6 = ops(0) | ops(2) << 4;
    r7 = ops(9);
    r9 = widen(ok) + widen(g);
    r8 = fp(20, r1 > 3, 4) + fp(20, 0, 1) * 2;
    four(1, 0, 6, r10 == 0);
    r11 = old_style(256, 2);
    r12 = plus3(ok) + (plus3(g) << 4);
    FINISH();
}
)";
    // ops(x): bit 0 the truth of x, bit 1 x <= 3, bit 2 x <= 3, bit 3 x != 0
    auto ops = [](int x) { return (x != 0) | (x <= 3) << 1 | (x <= 3) << 2 | (x != 0) << 3; };
    for (const char *chip : {"16F877A", "16F505"}) {
        c_run r = c_run_text(chip, text);
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        EXPECT_EQ(r.byte("r1"), 0x55) << chip;
        EXPECT_EQ(r.byte("r2"), 0xAA) << chip;
        EXPECT_EQ(r.byte("r3"), 1) << chip;
        EXPECT_EQ(r.byte("r4"), 7 + 13) << chip;
        EXPECT_EQ(r.byte("r5"), 2) << chip;
        EXPECT_EQ(r.byte("r6"), ops(0) | ops(2) << 4) << chip;
        EXPECT_EQ(r.byte("r7"), ops(9)) << chip;
        EXPECT_EQ(r.value("r9", 2), 301u + 300u) << chip;
        EXPECT_EQ(r.byte("r8"), 16 + 21 * 2) << chip;
        EXPECT_EQ(r.byte("r10"), 1 + 4 + 8) << chip;
        EXPECT_EQ(r.byte("r11"), 1 + 2) << chip;   // the truth of the int passed
        EXPECT_EQ(r.byte("r12"), 4 + (3 << 4)) << chip;
    }
}

// A function with a bit parameter and a bit auto called by main and by the
// interrupt function (Timer0 every 512 cycles, in the middle of main's
// calls): the interrupt's copy has bits of its own, so both sums come out
// as worked out here; a bit global toggled by the interrupt is seen both
// ways by main.
TEST(BitFunctions, InterruptCopyKeepsBitsOfItsOwn)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
volatile unsigned char ticks, isr_sum;
volatile bit flag;
unsigned int main_sum;
unsigned char seen;
unsigned char pick(bit hi, unsigned char x)
{
    bit odd = x & 1;
    if (hi)
        x += 100;
    if (odd)
        x += 1;
    return x;
}
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks++;
        isr_sum += pick(ticks & 4, ticks);
        flag = !flag;
    }
}
void main(void)
{
    unsigned int i;
    OPTION_REG = 0x00;
    T0IE = GIE = 1;
    for (i = 1; i <= 300; i++) {
        main_sum += pick(i & 2, i);
        if (flag)
            seen |= 1;
        else
            seen |= 2;
    }
    GIE = 0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto pick = [](bool hi, unsigned x) { return (x + (hi ? 100 : 0) + (x & 1)) & 0xFF; };
    unsigned main_sum = 0, isr_sum = 0, ticks = (unsigned)r.byte("ticks");
    for (unsigned i = 1; i <= 300; i++)
        main_sum = (main_sum + pick(i & 2, i & 0xFF)) & 0xFFFF;
    for (unsigned t = 1; t <= ticks; t++)
        isr_sum = (isr_sum + pick(t & 4, t)) & 0xFF;
    EXPECT_GT(ticks, 20u) << "too few interrupts came to meet main's calls";
    EXPECT_EQ(r.value("main_sum", 2), main_sum);
    EXPECT_EQ(r.byte("isr_sum"), (int)isr_sum);
    EXPECT_EQ(r.byte("seen"), 3);
}

// Bits that have no bit address or no place are still refused: arrays of
// bits and pointers to a bit (bit parameter or auto alike).
TEST(BitFunctions, ArraysOfBitsAndPointersToBitsAreRefused)
{
    for (const char *text : {"void main(void) { bit a[3]; a[1] = 1; FINISH(); }\n",
                             "unsigned char r;\nvoid f(bit b) { bit *p = &b; r = *p; }\n"
                             "void main(void) { f(1); FINISH(); }\n"}) {
        c_program p;
        p.files.push_back({"main.c", text});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << text;
        EXPECT_NE(r.output.find("(287)"), std::string::npos) << text << r.output;
    }
}

// A call's value of two or four bytes read where it comes back, in the
// callee's parameter block, by the statement that uses it: beside a
// second call whose frame may share that memory (the first value must
// be copied before it), as an argument of a further call (whose
// parameters may lie over it), tested, and returned with another
// operand. The values are worked out here by the same arithmetic.
TEST(CallValues, ReadWhereTheyComeBackAndKeptWhereAnotherCallFollows)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char g1 = 7, g2 = 3;
int r1, r2, r3, r4, r5, r6, r8;
long r7;
int sq(int a) { return a * a; }
int add3(int a, int b, int c) { return a + b + c; }
int twice(int a) { return a + a; }
long lmul(long a, int b) { return a * b; }
int f1(int s, unsigned char b) { return s * b + g1; }
int f(unsigned char k, unsigned char b)
{
    int s = k * 5;
    switch (b & 3) {
    case 0: s += 3; break;
    case 1: s ^= 0x55; break;
    case 2: s -= g2; break;
    case 3: s <<= 1; break;
    }
    return s + f1(s, b + 1);
}
int chain(int x) { return sq(x) - twice(x); }
int nested(int x) { return add3(sq(x), twice(x) + 1, sq(x + 1)); }
int pick(int x)
{
    if (sq(x) == 49)
        return 1;
    return twice(x) > 10 ? 2 : 3;
}
long lchain(long a) { return lmul(a, 3) + lmul(a, -5); }
void main(void)
{
    r1 = f(g1, g2);
    r2 = chain(9);
    r3 = nested(4);
    r4 = pick(7);
    r5 = pick(6);
    r6 = pick(2);
    r7 = lchain(100000L);
    r8 = (sq(g2) + 1) * twice(g1);
    FINISH();
}
)";
    auto sq = [](int a) { return a * a; };
    auto twice = [](int a) { return a + a; };
    auto pick = [&](int x) { return sq(x) == 49 ? 1 : twice(x) > 10 ? 2 : 3; };
    int s = 7 * 5;
    switch (3 & 3) {
    case 0: s += 3; break;
    case 1: s ^= 0x55; break;
    case 2: s -= 3; break;
    case 3: s <<= 1; break;
    }
    const long want[] = {s + (s * 4 + 7), sq(9) - twice(9), sq(4) + twice(4) + 1 + sq(5), pick(7), pick(6), pick(2),
                         100000L * 3 + 100000L * -5, (sq(3) + 1) * twice(7)};
    const char *names[] = {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"};
    for (const char *chip : {"16F877A", "16F505"}) {
        c_run r = run_files({{"main.c", text}}, chip);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        for (int i = 0; i < 8; i++) {
            unsigned bytes = i == 6 ? 4 : 2;
            EXPECT_EQ(as_signed(r.value(names[i], bytes), bytes), want[i]) << chip << " " << names[i];
        }
    }
}

// Jumps to labels that only jump on are taken straight to the end of the
// chain, and the labels and jumps no way reaches any more go: nested
// loops with break and continue, a switch whose cases fall through, and
// a goto out of a loop.
TEST(JumpThreading, LabelsThatOnlyJumpAreJumpedPast)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
int n, m, k;
void main(void)
{
    unsigned char i, j;
    for (i = 0; i < 6; i++) {
        for (j = 0; j < 5; j++) {
            if (j == i)
                break;
            if (j & 1)
                continue;
            n += j;
        }
        if (i == 3)
            continue;
        switch (i & 3) {
        case 0: m += 1;
        case 1: m += 10; break;
        case 2: break;
        default: m += 100;
        }
        n += 100;
    }
    for (i = 0;; i++) {
        for (j = 0; j < 4; j++)
            if (i * j == 6)
                goto out;
        k++;
    }
out:
    k = k * 10 + i + j;
    FINISH();
}
)";
    int n = 0, m = 0, k = 0;
    unsigned i, j;
    for (i = 0; i < 6; i++) {
        for (j = 0; j < 5; j++) {
            if (j == i)
                break;
            if (j & 1)
                continue;
            n += j;
        }
        if (i == 3)
            continue;
        switch (i & 3) {
        case 0: m += 1; [[fallthrough]];
        case 1: m += 10; break;
        case 2: break;
        default: m += 100;
        }
        n += 100;
    }
    for (i = 0;; i++) {
        for (j = 0; j < 4; j++)
            if (i * j == 6)
                goto out;
        k++;
    }
out:
    k = k * 10 + (int)i + (int)j;
    for (const char *chip : {"16F877A", "16F505"}) {
        c_run r = run_files({{"main.c", text}}, chip);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        EXPECT_EQ(as_signed(r.value("n", 2), 2), n) << chip;
        EXPECT_EQ(as_signed(r.value("m", 2), 2), m) << chip;
        EXPECT_EQ(as_signed(r.value("k", 2), 2), k) << chip;
    }
}

// main is entered by a jump, and a main that can return starts the program
// again (STATUS cleared, the start-up code run anew): here it returns
// twice, a persistent count keeping the runs, before it finishes. A main
// that ends in a loop it never leaves has no such end at all, nor does a
// function that never returns keep its return.
TEST(MainExit, RestartsOnlyWhereMainCanReturn)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F505"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", R"(
persistent unsigned char runs;
unsigned char seen;
void main(void)
{
    seen = runs;
    if (++runs == 3)
        FINISH();
}
)"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        EXPECT_EQ(r.byte("runs"), 3) << chip;
        EXPECT_EQ(r.byte("seen"), 2) << chip;
        p.options = "-S";
        c_run returns = c_compile(p);
        ASSERT_EQ(returns.status, 0) << chip << returns.output;
        EXPECT_NE(c_function_text(tool_read(returns.dir + "/main.as"), "_main").find("ljmp\tstart"),
                  std::string::npos)
            << chip;
        p.files[0].second = "unsigned char n;\nvoid spin(void) { for (;;) n++; }\n"
                            "void main(void) { n = 1; if (PORTB) spin(); FINISH(); }\n";
        c_run loops = c_compile(p);
        ASSERT_EQ(loops.status, 0) << chip << loops.output;
        std::string text = tool_read(loops.dir + "/main.as");
        EXPECT_EQ(c_function_text(text, "_main").find("start"), std::string::npos) << chip << text;
        std::string spin = c_function_text(text, "_spin");
        EXPECT_EQ(spin.find("return"), std::string::npos) << chip << spin;
        EXPECT_EQ(spin.find("retlw"), std::string::npos) << chip << spin;
    }
}

// A main that returns clears the bank bits before its jump back to the
// start-up code only where they may be set: it started in bank 0 and its
// last access is one of bank 0 (nothing to clear), or of bank 1 (STATUS'
// bits cleared, on the 12-bit cores FSR's), where the start-up code's
// clearing of the array in bank 0 on the next run would otherwise miss.
TEST(MainExit, ClearsTheBankBitsOnlyWhereTheyMayBeSet)
{
    NEEDS_SIMULATOR();
    struct exit_chip {
        const char *chip;
        unsigned b1;     // an address of bank 1 (0: one bank)
        unsigned fresh;  // bytes of the cleared array: more than common memory holds
    } chips[] = {{"16F877A", 0xA0, 20}, {"16F505", 0x30, 12}, {"12F509", 0x30, 12}, {"12F508", 0, 4}, {"10F200", 0, 4}};
    for (const exit_chip &c : chips) {
        bool midrange = std::string(c.chip) == "16F877A";
        for (bool ends_in_bank1 : {false, true}) {
            char z1[64];
            snprintf(z1, sizeof z1, c.b1 ? "unsigned char z1 @ 0x%X;\n" : "unsigned char z1;\n", c.b1);
            std::string text = "persistent unsigned char runs, total;\nunsigned char fresh[" +
                               std::to_string(c.fresh) + "];\n" + z1 +
                               "void main(void)\n{\n    fresh[1]++;\n    total += fresh[1];\n    z1 += 2;\n"
                               "    if (++runs == 3)\n        FINISH();\n" +
                               (ends_in_bank1 ? "    z1 += 5;\n" : "    fresh[2] = 7;\n") + "}\n";
            c_program p;
            p.chip = c.chip;
            p.options = "--asmlist";
            p.files = {{"main.c", text}};
            c_run r = c_compile_and_run(p);
            std::string what = std::string(c.chip) + (ends_in_bank1 ? " ends in bank 1" : " ends in bank 0");
            ASSERT_EQ(r.status, 0) << what << "\n" << r.output;
            ASSERT_TRUE(r.finished) << what << "\n" << r.log;
            EXPECT_EQ(r.byte("runs"), 3) << what;
            EXPECT_EQ(r.byte("total"), 3) << what << ": the array was not cleared on each run";
            // (on a chip of one bank z1 is an object start-up clears on each run)
            EXPECT_EQ(r.byte("z1"), !c.b1 ? 2 : ends_in_bank1 ? 3 * 2 + 2 * 5 : 3 * 2) << what;
            if (c.b1)
                EXPECT_EQ(r.address("fresh") >> (midrange ? 7 : 5), 0) << what << ": the array lies elsewhere";
            std::string list = tool_read(r.dir + "/main.lst");
            size_t end = list.find("start", list.find("_main:"));
            ASSERT_NE(end, std::string::npos) << list;
            size_t from = end;   // (the three lines before the jump)
            for (int n = 0; n < 4 && from > 0; n++)
                from = list.rfind('\n', from - 1);
            std::string tail = list.substr(from, end - from);
            bool clears = tail.find(midrange ? "clrf\tstatus" : "clrf\tfsr") != std::string::npos;
            EXPECT_EQ(clears, ends_in_bank1 && c.b1) << what << "\n" << tail;
            if (c.b1 && !midrange)
                EXPECT_NE(tail.find("clrf\tstatus"), std::string::npos) << what << ": the page bits\n" << tail;
        }
    }
}

// Functions whose every call lies in code no way reaches (the other branch
// of a constant condition, a loop's body that never runs, past a return, a
// goto, a break or a loop never left) are not made, nor what only they
// call; one called from live code as well stays and runs. The program's
// values are worked out here; the link's symbols, the debug file and the
// assembly name none of the functions gone, on both families.
TEST(DeadCalls, FunctionsCalledOnlyFromCodeNeverRunAreNotMade)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char out1, out2, out3, out4;
unsigned int wide;
unsigned char deep(unsigned char x) { return x * 7; }
unsigned char only_dead1(unsigned char x) { return deep(x) + 1; }
void only_dead2(void) { out4 = 99; }
void only_dead3(unsigned int v) { wide = v / 13u; }
void only_dead4(void) { out1 = 0; }
void only_dead5(void) { out2 = 0; }
unsigned char shared(unsigned char x) { return x + 40; }
unsigned char early(unsigned char x)
{
    if (x > 3)
        return x - 3;
    return 1;
    out3 = only_dead1(x);
}
void never_back(void)
{
    out4 += 2;
    FINISH();
    only_dead2();
}
void main(void)
{
    unsigned char i;
    if (1)
        out1 = shared(2);
    else
        out1 = only_dead1(shared(3));
    while (0)
        only_dead3(wide);
    for (i = 0; i < 4; i++) {
        switch (i) {
        case 1:
            out2 += 5;
            break;
            only_dead4();
        default:
            out2++;
        }
    }
    goto past;
    only_dead5();
past:
    out3 = early(9) + early(2);
    wide = 1234;
    out4 = 1;
    never_back();
}
)";
    static const char *const gone[] = {"deep", "only_dead1", "only_dead2", "only_dead3", "only_dead4", "only_dead5",
                                       "__lwdiv"};
    for (const char *chip : {"16F877A", "16F505"}) {
        SCOPED_TRACE(chip);
        // (the functions called once from live code stay functions: the
        // test tells them from those that go)
        c_run r = c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}, .calls_kept = true});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.byte("out1"), 42);
        EXPECT_EQ(r.byte("out2"), 1 + 5 + 1 + 1);
        EXPECT_EQ(r.byte("out3"), 6 + 1);
        EXPECT_EQ(r.byte("out4"), 3);
        EXPECT_EQ(r.value("wide", 2), 1234u);
        std::string sdb = tool_read(r.dir + "/main.sdb");
        ASSERT_FALSE(sdb.empty());
        EXPECT_NE(sdb.find("_shared "), std::string::npos);
        c_run as = c_compile(
            c_program{.chip = chip, .files = {{"main.c", text}}, .options = "-S", .calls_kept = true});
        ASSERT_EQ(as.status, 0) << as.output;
        std::string text_as = tool_read(as.dir + "/main.as");
        EXPECT_NE(c_function_text(text_as, "_shared"), "");
        EXPECT_NE(c_function_text(text_as, "_early"), "");
        for (const char *f : gone) {
            std::string name = std::string("_") + f;
            EXPECT_FALSE(r.symbols.count(name)) << name;
            EXPECT_EQ(sdb.find(name + " "), std::string::npos) << name;
            EXPECT_EQ(text_as.find(name + ":"), std::string::npos) << name;
        }
    }
}

// Functions called from one place stand in line at their call: their
// values stored, compared, dropped, used in an expression and passed on,
// their parameters of 1 to 4 bytes changed in their bodies, returns from
// inside loops; one called from a loop, one only from the interrupt
// function. A function called twice, or whose address is taken, keeps its
// code (its symbol stays in the link's), the others leave none. The
// values are worked out here.
TEST(OnceCalled, FunctionsCompiledInLineAtTheirOneCall)
{
    NEEDS_SIMULATOR();
    const std::string body = R"(
unsigned int crc;
unsigned char r2, r3, r5, cnt;
long r4;
unsigned int side;
unsigned char (*fp)(unsigned char);
unsigned int step(unsigned int c, unsigned char b)
{
    unsigned char k = b & 3;
    do
        c = (c >> 3 | c << 13) + b;
    while (k-- != 0);
    return c ^ 0x5A5A;
}
unsigned char pick(signed char x)
{
    unsigned char n;
    for (n = 0; n < 10; n++) {
        if (x + n == 3)
            return n;
    }
    side += 7;
    return 200;
}
void bump(unsigned char n)
{
    while (n--)
        cnt++;
}
long wide(long a, int b)
{
    a -= b;
    return a ^ 0x12345678L;
}
unsigned char twice(unsigned char v)
{
    return v + 1;
}
unsigned char taken(unsigned char v)
{
    return v ^ 0x55;
}
unsigned char inner(unsigned char v)
{
    side ^= v;
    return v * 3;
}
unsigned char outer(unsigned char a, unsigned int b)
{
    return a + (unsigned char)(b >> 8);
}
)";
    const std::string main_text = R"(
void main(void)
{
    unsigned char i;
    crc = 0xFFFF;
    for (i = 0; i < 10; i++)
        crc = step(crc, i);
    if (pick(-4) == 7)
        r2 = 1;
    r3 = pick2(50);
    bump(5);
    r4 = wide(-100000L, 300) + 1;
    r5 = outer(inner(9), 0x4321) + twice(1) + twice(2);
    fp = taken;
    r5 += fp(0);
    WAIT();
    FINISH();
}
)";
    // the interrupt's own function, called only there
    const std::string isr_text = R"(
volatile unsigned char ticks;
unsigned char bad;
unsigned char tick_value(unsigned char k)
{
    unsigned char v = k;
    if (k & 1)
        return v * 5;
    return v + 100;
}
void interrupt isr(void)
{
    unsigned char k = ticks & 7;
    T0IF = 0;
    if (tick_value(k) != ((k & 1) ? k * 5 : k + 100))
        bad++;
    ticks++;
}
#define WAIT() do { OPTION_REG = 0; T0IF = 0; T0IE = 1; GIE = 1; while (ticks < 10) continue; GIE = 0; } while (0)
)";
    auto host_step = [](unsigned c, unsigned b) {
        for (unsigned k = b & 3; k + 1 != 0; k--)
            c = ((c >> 3 | c << 13) + b) & 0xFFFF;
        return c ^ 0x5A5A;
    };
    unsigned crc = 0xFFFF;
    for (unsigned i = 0; i < 10; i++)
        crc = host_step(crc, i);
    struct row {
        const char *chip;
        bool interrupt;
    };
    for (const row &c : {row{"16F877A", false}, row{"16F877A", true}, row{"16F628A", true}, row{"16F505", false}}) {
        // pick2 is pick's twin called once too; pick(-4) returns 7 (x + n == 3)
        std::string text = (c.interrupt ? isr_text : "#define WAIT() do { } while (0)\n") + body +
                           "unsigned char pick2(signed char x) { return pick3(x) + 1; }\n"
                           "unsigned char pick3(signed char x) { return x < 0 ? 0 : (unsigned char)x * 2; }\n";
        text = "unsigned char pick2(signed char x);\nunsigned char pick3(signed char x);\n" + text + main_text;
        c_run r = run_files({{"main.c", text}}, c.chip);
        ASSERT_EQ(r.status, 0) << c.chip << r.output;
        ASSERT_TRUE(r.finished) << c.chip << r.log;
        EXPECT_EQ(r.value("crc", 2), crc) << c.chip;
        EXPECT_EQ(r.value("r2", 1), 1u) << c.chip;
        EXPECT_EQ(r.value("r3", 1), 101u) << c.chip;
        EXPECT_EQ(r.value("cnt", 1), 5u) << c.chip;
        EXPECT_EQ(r.value("r4", 4), (unsigned long)((-100000L - 300) ^ 0x12345678L) + 1 & 0xFFFFFFFFul) << c.chip;
        // outer(27, 0x4321) = 27 + 0x43, twice: 2 + 3, taken(0) = 0x55
        EXPECT_EQ(r.value("r5", 1), (27u + 0x43 + 2 + 3 + 0x55) & 0xFF) << c.chip;
        EXPECT_EQ(r.value("side", 2), 9u) << c.chip;
        if (c.interrupt)
            EXPECT_EQ(r.value("bad", 1), 0u) << c.chip;
        for (const char *gone : {"_step", "_pick", "_bump", "_wide", "_inner", "_outer", "_pick2", "_pick3", "_tick_value"})
            EXPECT_EQ(r.symbols.count(gone), 0u) << c.chip << ": " << gone;
        for (const char *kept : {"_twice", "_taken"})
            EXPECT_EQ(r.symbols.count(kept), 1u) << c.chip << ": " << kept;
    }
}

// The program is made with and without its functions of one call in line
// and the text of fewer words kept: a byte function returning constants
// from a compare chain (a retlw each) beside functions that are smaller in
// line, on both families. KESTREL_INLINE_ONCE=0 makes none in line, =1
// every one; the build as the driver makes it is never larger than
// either, and runs right.
TEST(OnceCalled, TheTextOfFewerWordsIsKept)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
signed char codes[5];
unsigned int sum;
static signed char decode(unsigned int c)
{
    switch (c) {
    case 0: return 0;
    case 0x10: return -1;
    case 0x20: return -2;
    case 300: return -40;
    case 0x7F: return 5;
    default: return 9;
    }
}
static unsigned int mix(unsigned int a, unsigned char b)
{
    return (a << 2) + b;
}
static const unsigned int cmds[5] = {0, 0x20, 300, 7, 0x7F};
void main(void)
{
    unsigned char i;
    for (i = 0; i < 5; i++) {
        codes[i] = decode(cmds[i]);
        sum = mix(sum, i);
    }
    FINISH();
}
)";
    auto words = [](const c_run &r) {
        static const std::regex used(R"(Program space\s+used\s+\w+h \(\s*(\d+)\))");
        std::smatch m;
        return std::regex_search(r.output, m, used) ? std::stol(m[1]) : -1L;
    };
    const signed char expect_codes[5] = {0, -2, -40, 9, 5};
    unsigned expect_sum = 0;
    for (unsigned i = 0; i < 5; i++)
        expect_sum = ((expect_sum << 2) + i) & 0xFFFF;
    for (const char *chip : {"16F877A", "16F505"}) {
        long made[3];
        for (int k = 0; k < 3; k++) {
            if (k < 2)
                setenv("KESTREL_INLINE_ONCE", k ? "1" : "0", 1);
            c_run r = run_files({{"main.c", text}}, chip);
            unsetenv("KESTREL_INLINE_ONCE");
            ASSERT_EQ(r.status, 0) << chip << r.output;
            ASSERT_TRUE(r.finished) << chip << r.log;
            for (unsigned i = 0; i < 5; i++)
                EXPECT_EQ((signed char)r.byte("codes", i), expect_codes[i]) << chip << " " << k;
            EXPECT_EQ(r.value("sum", 2), expect_sum) << chip << " " << k;
            made[k] = words(r);
            ASSERT_GT(made[k], 0) << r.output;
        }
        EXPECT_LE(made[2], std::min(made[0], made[1])) << chip;
        // (on the 16F877A the loop's other passes now make the call of mix
        // as short as its body in line: the text without it is kept there)
        if (std::string(chip) == "16F505")
            EXPECT_LT(made[2], made[0]) << chip << ": mix in line saves its call";
    }
}

// A caller takes functions in line only up to about half a page of
// statements: 400 functions called once each from main would make a main
// longer than a page, a text the build never keeps (so none went in line
// at all). Now the first of them go in line, the program is smaller than
// with none in line, and it computes what the host computes.
TEST(OnceCalled, ACallerTakesFunctionsInLineUpToHalfAPage)
{
    NEEDS_SIMULATOR();
    const int count = 400;
    std::string text = "unsigned char g0, g1, g2, g3, g4, g5, g6, g7;\n";
    for (int k = 0; k < count; k++)
        text += "unsigned char f" + std::to_string(k) + "(unsigned char a)\n{\n    unsigned char t = a + g" +
                std::to_string(k % 8) + ";\n    if (t > " + std::to_string(k & 127) + ")\n        g" +
                std::to_string((k + 1) % 8) + " = t;\n    return t ^ g" + std::to_string((k + 2) % 8) + ";\n}\n";
    text += "void main(void)\n{\n    g0 = 1; g1 = 2; g2 = 3; g3 = 5; g4 = 7; g5 = 11; g6 = 13; g7 = 17;\n";
    for (int k = 0; k < count; k++)
        text += "    g" + std::to_string(k % 8) + " = f" + std::to_string(k) + "(g" + std::to_string((k + 3) % 8) + ");\n";
    text += "    FINISH();\n}\n";
    unsigned char g[8] = {1, 2, 3, 5, 7, 11, 13, 17};
    for (int k = 0; k < count; k++) {
        unsigned char t = (unsigned char)(g[(k + 3) % 8] + g[k % 8]);
        if (t > (k & 127))
            g[(k + 1) % 8] = t;
        g[k % 8] = (unsigned char)(t ^ g[(k + 2) % 8]);
    }
    auto words = [](const c_run &r) {
        static const std::regex used(R"(Program space\s+used\s+\w+h \(\s*(\d+)\))");
        std::smatch m;
        return std::regex_search(r.output, m, used) ? std::stol(m[1]) : -1L;
    };
    long made[2];
    for (int k = 0; k < 2; k++) {
        if (k == 0)
            setenv("KESTREL_INLINE_ONCE", "0", 1);
        c_run r = run_files({{"main.c", text}}, "16F877A");
        unsetenv("KESTREL_INLINE_ONCE");
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(r.value("g" + std::to_string(i), 1), g[i]) << k << " g" << i;
        made[k] = words(r);
        ASSERT_GT(made[k], 0) << r.output;
        if (k == 1) {
            EXPECT_EQ(r.symbols.count("_f0"), 0u) << "the first function goes in line";
            EXPECT_EQ(r.symbols.count("_f" + std::to_string(count - 1)), 1u) << "the last one keeps its call";
        }
    }
    EXPECT_LT(made[1], made[0]);
}
