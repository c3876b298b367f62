// Call chains deeper than the mid-range cores' eight-level stack, compiled by
// the installed chain and run in gpsim: the functions past the levels are
// entered by jumps and come back through the table of return points, so
// every value stays right. The chains mix one-byte values (which such a
// function leaves in its frame, W being taken by the table), wider values
// and parameters in W; every expected value is worked out here. The
// functions of one call stay functions (calls_kept): the chains are calls.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

void tool_exit(int) {}

namespace {

// f1 .. fn, each adding its number to a global, calling the next and
// giving its value back changed: byte, word and long values in turn. The
// last takes no parameter (its caller leaves x in a global), so that a
// one-byte value has a frame of no parameters to wait in.
std::string chain_text(unsigned n, const std::string &prefix = "f")
{
    auto name = [&](unsigned k) { return prefix + std::to_string(k); };
    std::string leaf = "leaf_" + prefix;
    std::string text = "unsigned char " + leaf + ";\n";
    static const char *const types[] = {"unsigned char", "unsigned int", "unsigned long"};
    for (unsigned k = n; k >= 1; k--) {
        const char *t = types[k % 3];
        std::string x = k == n ? leaf : "x";
        text += std::string(t) + " " + name(k) + (k == n ? "(void)" : "(unsigned char x)") + "\n{\n    sum_" +
                prefix + " += " + x + " + " + std::to_string(k) + ";\n";
        if (k == n)
            text += "    return (" + std::string(t) + ")(" + x + " * 3u + 1u);\n}\n";
        else if (k + 1 == n)
            text += "    " + leaf + " = (unsigned char)(x + " + std::to_string(k) + ");\n    return (" +
                    std::string(t) + ")(" + name(k + 1) + "() * 2u + x);\n}\n";
        else
            text += "    return (" + std::string(t) + ")(" + name(k + 1) + "((unsigned char)(x + " +
                    std::to_string(k) + ")) * 2u + x);\n}\n";
    }
    return text;
}

// The same on the host: the value of f1(x) and what the global holds.
uint32_t chain_value(unsigned n, unsigned k, uint8_t x, uint32_t *sum)
{
    static const uint32_t masks[] = {0xFF, 0xFFFF, 0xFFFFFFFF};
    uint32_t mask = masks[k % 3];
    *sum += x + k;
    if (k == n)
        return (x * 3u + 1u) & mask;
    uint32_t inner = chain_value(n, k + 1, (uint8_t)(x + k), sum);
    return (inner * 2u + x) & mask;
}

struct chain_result {
    uint32_t value;
    uint32_t sum;
};

chain_result chain_on_host(unsigned n, uint8_t x)
{
    chain_result r{0, 0};
    r.value = chain_value(n, 1, x, &r.sum);
    return r;
}

const char *const chips[] = {"16F877A", "16F628A"};

// Twelve levels of calls from main, each value checked; the table of
// return points is there, so the jumps did the work.
TEST(DeepCalls, TwelveLevelsRunRight)
{
    NEEDS_SIMULATOR();
    std::string text = "unsigned int sum_f;\nunsigned char r1;\nunsigned char r2;\n" + chain_text(12) +
                       "void main(void)\n{\n    r1 = f1(5);\n    r2 = f1(200);\n    FINISH();\n}\n";
    for (const char *chip : chips) {
        SCOPED_TRACE(chip);
        c_run r = c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}, .calls_kept = true});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        chain_result a = chain_on_host(12, 5), b = chain_on_host(12, 200);
        EXPECT_EQ(r.byte("r1"), (int)(a.value & 0xFF));
        EXPECT_EQ(r.byte("r2"), (int)(b.value & 0xFF));
        EXPECT_EQ(r.value("sum_f", 2), (a.sum + b.sum) & 0xFFFF);
        EXPECT_TRUE(r.symbols.count("jmptab")) << "no function was entered by a jump";
        EXPECT_EQ(r.output.find("(1766)"), std::string::npos) << r.output;
    }
}

// Main's chain of twelve while Timer0 interrupts every 2048 cycles: the
// interrupt calls three levels of its own, the last a long product, and a
// chain of ten, which alone passes the levels, so both sides share the
// stack's levels and both need jumps. Main's values and the interrupt's
// (from the number of interrupts) are checked.
TEST(DeepCalls, TwelveLevelsWithAnInterruptThatCallsThreeAndMultiplies)
{
    NEEDS_SIMULATOR();
    std::string text = R"(
volatile unsigned int ticks;
volatile unsigned long isr_acc, isr_h;
unsigned int sum_f, sum_h;
unsigned long total;
)" + chain_text(12) + chain_text(10, "h") + R"(
unsigned long g3(unsigned long a, unsigned long b) { return a * b + 7; }
unsigned long g2(unsigned long a) { return g3(a, 0x10001UL) ^ 0x55; }
unsigned long g1(unsigned long a) { return g2(a + 3) + 1; }
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks++;
        isr_acc = g1(isr_acc + ticks);
        isr_h += h1((unsigned char)ticks);
    }
}

void main(void)
{
    unsigned char i;
    OPTION_REG = 0x02;   /* Timer0 at one in 8 cycles: an interrupt every 2048 */
    T0IE = GIE = 1;
    for (i = 0; i < 120; i++)
        total += f1(i);
    GIE = 0;
    FINISH();
}
)";
    for (const char *chip : chips) {
        SCOPED_TRACE(chip);
        c_run r = c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}, .options = "", .cycles = 20000000, .calls_kept = true});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        uint32_t total = 0, sum = 0;
        for (unsigned i = 0; i < 120; i++) {
            chain_result c = chain_on_host(12, (uint8_t)i);
            total += c.value;   // f1 gives an unsigned int
            sum += c.sum;
        }
        EXPECT_EQ(r.value("total", 4), total);
        EXPECT_EQ(r.value("sum_f", 2), sum & 0xFFFF);
        unsigned ticks = (unsigned)r.value("ticks", 2);
        EXPECT_GT(ticks, 20u) << "too few interrupts came to meet main's calls";
        uint32_t acc = 0;
        for (uint32_t t = 1; t <= ticks; t++) {
            uint32_t a = acc + t + 3;
            acc = ((a * 0x10001u + 7) ^ 0x55) + 1;
        }
        EXPECT_EQ(r.value("isr_acc", 4), acc);
        uint32_t isr_h = 0, sum_h = 0;
        for (uint32_t t = 1; t <= ticks; t++) {
            chain_result c = chain_on_host(10, (uint8_t)t);
            isr_h += c.value;   // h1 gives an unsigned int
            sum_h += c.sum;
        }
        EXPECT_EQ(r.value("isr_h", 4), isr_h);
        EXPECT_EQ(r.value("sum_h", 2), sum_h & 0xFFFF);
        EXPECT_EQ(r.output.find("(1766)"), std::string::npos) << r.output;
    }
}

// A chain that passes through a call through a pointer (whose function
// keeps its call: the dispatcher's stub jumps to it) and one that ends in
// sprintf of a long, whose library functions run deep below.
TEST(DeepCalls, ChainsThroughAPointerAndIntoSprintf)
{
    NEEDS_SIMULATOR();
    std::string text = "#include <stdio.h>\nunsigned int sum_f;\nunsigned int sum_h;\nunsigned char r1;\n"
                       "char buf[16];\nint len;\n" +
                       chain_text(7, "h") + R"(
unsigned char through(unsigned char x) { return (unsigned char)h1(x) + 1; }
unsigned char (*pointer)(unsigned char) = through;
unsigned char f9(unsigned char x) { sum_f += 100; return pointer(x) ^ 0x5A; }
unsigned char f8(unsigned char x) { sum_f += 200; return f9(x) + 2; }
unsigned char f7(unsigned char x) { return f8(x) + 3; }
unsigned char f6(unsigned char x) { return f7(x) + 4; }
void p6(long v) { len = sprintf(buf, "<%ld>", v); }
void p5(long v) { p6(v * 3); }
void p4(long v) { p5(v - 1); }
void p3(long v) { p4(v + 10); }
void p2(long v) { p3(v); }
void p1(long v) { p2(v); }
void main(void)
{
    r1 = f6(9);
    p1(-123457L);
    FINISH();
}
)";
    for (const char *chip : chips) {
        SCOPED_TRACE(chip);
        c_run r = c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}, .options = "", .cycles = 6000000, .calls_kept = true});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        chain_result h = chain_on_host(7, 9);
        uint8_t through = (uint8_t)((h.value & 0xFF) + 1);
        EXPECT_EQ(r.byte("r1"), (int)(uint8_t)(((through ^ 0x5A) + 2 + 3 + 4) & 0xFF));
        EXPECT_EQ(r.value("sum_f", 2), 300u);
        EXPECT_EQ(r.value("sum_h", 2), h.sum & 0xFFFF);
        std::string want = "<" + std::to_string((-123457L + 10 - 1) * 3) + ">", got;
        for (unsigned i = 0; i <= want.size(); i++)
            got += (char)r.byte("buf", i);
        EXPECT_EQ(got, want + '\0');
        EXPECT_EQ(r.value("len", 2), want.size());
    }
}

// Calls that cannot be entered by a jump (each function called through a
// pointer) nine deep are refused, naming the call and the counts; eight
// fit and run.
TEST(DeepCalls, ChainsOfCallsThroughPointersPastTheLevelsAreRefused)
{
    struct depth_case {
        unsigned depth;
        bool refused;
    } cases[] = {{9, true}, {8, false}};
    for (const depth_case &c : cases) {
        SCOPED_TRACE(c.depth);
        // a shape of its own at each level (k byte parameters), or the one
        // dispatcher would close a cycle of calls
        auto params = [](unsigned k, bool declare) {
            std::string s;
            for (unsigned i = 1; i <= k; i++)
                s += (i > 1 ? ", " : "") + (declare ? "unsigned char a" : std::string()) + std::to_string(i);
            return s;
        };
        std::string text = "unsigned char r;\n";
        for (unsigned k = c.depth; k >= 1; k--) {
            std::string call = k < c.depth ? "p" + std::to_string(k + 1) + "(" + params(k + 1, false) + "); " : "";
            text += "void q" + std::to_string(k) + "(" + params(k, true) + ") { " + call + "r += a1; }\n";
            text += "void (*p" + std::to_string(k) + ")(" + params(k, true) + ") = q" + std::to_string(k) + ";\n";
        }
        text += "void main(void) { p1(1); FINISH(); }\n";
        c_program p;
        p.files.push_back({"main.c", text});
        p.calls_kept = true;
        if (!c.refused) {
            NEEDS_SIMULATOR();
            c_run r = c_compile_and_run(p);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            EXPECT_EQ(r.byte("r"), (int)c.depth);
            continue;
        }
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("(1771)"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("need 9 return addresses"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("q1() cannot be entered by a jump instead, as it is called through a pointer"), std::string::npos) << r.output;
    }
}

// A chain of twelve whose every function has its address taken (stored,
// compared) is not held to its calls where no call through a pointer of a
// function's shape reaches it: all but main's are entered by jumps as
// needed, and the values come out right. A call through a pointer of
// f11's shape makes f11 keep its call, whose stub then reaches it.
TEST(DeepCalls, AddressesTakenButNeverCalledThroughDoNotKeepTheCall)
{
    NEEDS_SIMULATOR();
    static const char *const types[] = {"unsigned char", "unsigned int", "unsigned long"};
    std::string pointers, compares;
    for (unsigned k = 1; k <= 12; k++) {
        std::string n = std::to_string(k);
        pointers += std::string(types[k % 3]) + " (*k" + n + ")(" + (k == 12 ? "void" : "unsigned char") + ");\n";
        compares += "    k" + n + " = f" + n + ";\n    if (k" + n + " == f" + n + ")\n        seen++;\n";
    }
    for (bool pointer_call : {false, true}) {
        SCOPED_TRACE(pointer_call);
        std::string text = "unsigned int sum_f;\nunsigned char r1;\nunsigned char seen;\nunsigned long via;\n" +
                           chain_text(12) + pointers + "void main(void)\n{\n" + compares +
                           (pointer_call ? "    via = k11(7);\n" : "") + "    r1 = f1(5);\n    FINISH();\n}\n";
        c_run r = c_compile_and_run(c_program{.chip = "16F877A", .files = {{"main.c", text}}, .calls_kept = true});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        uint32_t sum = 0, via = pointer_call ? chain_value(12, 11, 7, &sum) : 0;
        chain_result a = chain_on_host(12, 5);
        EXPECT_EQ(r.byte("r1"), (int)(a.value & 0xFF));
        EXPECT_EQ(r.value("sum_f", 2), (a.sum + sum) & 0xFFFF);
        if (pointer_call)
            EXPECT_EQ(r.value("via", 4), via);
        EXPECT_EQ(r.byte("seen"), 12);
        EXPECT_TRUE(r.symbols.count("jmptab")) << "no function was entered by a jump";
    }
}

// Functions entered by jumps whose every call lies in code found dead only
// once the call graph is made (the other branch of a test of a local that
// holds a constant, which following the objects decides), while every
// live call fits the stack: a division's helper and h, past the levels.
// They are still written and their ends name the table of return points,
// which must be there though no call sets a return point. On the 16F877A a chain of
// eight puts them at the ninth level (h a leaf, so that the chain keeps
// its calls); on the 16F505 h calls g, so it would take a third.
TEST(DeepCalls, FunctionsCalledOnlyFromDeadCodeStillLink)
{
    NEEDS_SIMULATOR();
    struct dead_case {
        const char *chip;
        unsigned depth;
        const char *h_value;
    };
    static const dead_case cases[] = {{"16F877A", 8, "p + 5u"}, {"16F505", 1, "g(p) + 5u"}};
    for (const dead_case &c : cases) {
        SCOPED_TRACE(c.chip);
        std::string last = std::to_string(c.depth);
        std::string text = "unsigned int r1, r2, spare;\nunsigned int g(unsigned int p) { return p + 3u; }\n"
                           "unsigned int h(unsigned int p) { return " + std::string(c.h_value) + "; }\n"
                           "unsigned int f" + last + "(unsigned int p)\n{\n    unsigned char on = 1;\n    p++;\n"
                           "    if (on)\n        p++;\n    else {\n        p /= 37;\n        spare = h(p);\n    }\n"
                           "    return p;\n}\n";
        for (unsigned k = c.depth - 1; k >= 1; k--)
            text += "unsigned int f" + std::to_string(k) + "(unsigned int p) { return f" + std::to_string(k + 1) +
                    "(p + " + std::to_string(k) + "u) + 1u; }\n";
        text += "void main(void)\n{\n    r1 = f1(1000);\n    r2 = f1(65500);\n    FINISH();\n}\n";
        auto on_host = [&](uint16_t p) {
            for (unsigned k = 1; k < c.depth; k++)
                p = (uint16_t)(p + k + 1);
            return (uint32_t)(uint16_t)(p + 2);
        };
        c_run r = c_compile_and_run(c_program{.chip = c.chip, .files = {{"main.c", text}}, .calls_kept = true});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.value("r1", 2), on_host(1000));
        EXPECT_EQ(r.value("r2", 2), on_host(65500));
        EXPECT_EQ(r.value("spare", 2), 0u);
        EXPECT_TRUE(r.symbols.count("jmptab")) << "no function was entered by a jump";
    }
}

}   // namespace
