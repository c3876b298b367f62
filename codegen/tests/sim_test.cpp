// C programs compiled by the installed chain and run in gpsim: the values
// they leave in RAM against values this test computes itself (host
// arithmetic with C's promotion rules, or a comment's hand computation).
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <sstream>

void tool_exit(int) {}

static c_program program(const std::string &text, const std::string &options = "")
{
    c_program p;
    p.files.push_back({"main.c", text});
    p.options = options;
    return p;
}

static std::string explain(const c_run &r)
{
    return "driver said:\n" + r.output + "\nfolder: " + r.dir;
}

// ---------------------------------------------------------------------------
// every operator on bytes, against the host
// ---------------------------------------------------------------------------
// One operation: the C text of its result and the host's value of it.
struct op_case {
    std::string text;   // statement(s) setting r_<n>
    int want;           // the byte it must leave
};

// A C operator on promoted operands, as the host computes it (an int wide
// enough that nothing a byte operand gives overflows it).
static long host_binary(const std::string &op, long a, long b)
{
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "/") return a / b;
    if (op == "%") return a % b;
    if (op == "&") return a & b;
    if (op == "|") return a | b;
    if (op == "^") return a ^ b;
    if (op == "<<") return a << b;
    if (op == ">>") return a >> b;
    if (c_comparison(op, a, b) >= 0) return c_comparison(op, a, b);
    if (op == "&&") return a && b;
    if (op == "||") return a || b;
    return 0;
}

// A value as a byte of the type (signed or not) reads it.
static long as_type(long v, bool is_signed)
{
    uint8_t u = (uint8_t)v;
    return is_signed ? (long)(int8_t)u : (long)u;
}

// Builds a program that sets one result per case and checks every result.
static void run_cases(const std::vector<op_case> &cases, const std::string &decls)
{
    std::ostringstream src;
    src << decls;
    for (size_t i = 0; i < cases.size(); i++)
        src << "unsigned char r_" << i << ";\n";
    src << "void main(void)\n{\n";
    for (const op_case &c : cases)
        src << "    " << c.text << "\n";
    src << "    FINISH();\n}\n";
    c_run r = c_compile_and_run(program(src.str()));
    ASSERT_EQ(r.status, 0) << explain(r) << "\n" << src.str();
    ASSERT_TRUE(r.finished) << r.log << "\n" << src.str();
    for (size_t i = 0; i < cases.size(); i++)
        EXPECT_EQ(r.byte("r_" + std::to_string(i)), cases[i].want & 0xFF) << cases[i].text;
}

struct byte_type {
    const char *name;
    bool is_signed;
};

static const byte_type byte_types[] = {{"unsigned char", false}, {"signed char", true}};

// Operand pairs: the boundaries of both types and a few values between.
static const long operand_pairs[][2] = {
    {0, 0}, {1, 1}, {127, 1}, {128, 255}, {255, 2}, {200, 7}, {3, 100}, {100, 3}, {129, 127}, {254, 128},
};

static bool divides_by_zero(const std::string &op, long b)
{
    return (op == "/" || op == "%") && b == 0;
}

static void binary_cases(const std::vector<std::string> &ops, bool compound)
{
    for (const byte_type &t : byte_types) {
        std::vector<op_case> cases;
        for (const std::string &op : ops)
            for (auto &pair : operand_pairs) {
                long a = as_type(pair[0], t.is_signed), b = as_type(pair[1], t.is_signed);
                if (op == "<<" || op == ">>")
                    b = pair[1] & 7;   // a count the type's width allows
                if (divides_by_zero(op, b))
                    continue;
                long want = host_binary(op, a, b);
                size_t n = cases.size();
                std::string r = "r_" + std::to_string(n);
                std::string sa = std::to_string(a), sb = std::to_string(b);
                std::string set = "a = " + sa + "; b = " + sb + "; ";
                if (compound) {
                    cases.push_back({set + "x = a; x " + op + "= b; " + r + " = x;", (int)as_type(want, t.is_signed)});
                    continue;
                }
                // variable with variable, with a constant on either side
                cases.push_back({set + r + " = a " + op + " b;", (int)want});
                if (n % 3 == 1)
                    cases.back() = {set + r + " = a " + op + " (" + sb + ");", (int)want};
                else if (n % 3 == 2)
                    cases.back() = {set + r + " = (" + sa + ") " + op + " b;", (int)want};
            }
        std::string decls = std::string(t.name) + " a, b, x;\n";
        SCOPED_TRACE(t.name);
        run_cases(cases, decls);
    }
}

TEST(ByteOperators, ArithmeticMatchesTheHost)
{
    NEEDS_SIMULATOR();
    binary_cases({"+", "-", "*", "/", "%"}, false);
}

TEST(ByteOperators, LogicAndShiftsMatchTheHost)
{
    NEEDS_SIMULATOR();
    binary_cases({"&", "|", "^", "<<", ">>"}, false);
}

TEST(ByteOperators, ComparisonsMatchTheHost)
{
    NEEDS_SIMULATOR();
    binary_cases({"==", "!=", "<", "<=", ">", ">=", "&&", "||"}, false);
}

TEST(ByteOperators, CompoundAssignmentsMatchTheHost)
{
    NEEDS_SIMULATOR();
    binary_cases({"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"}, true);
}

TEST(ByteOperators, UnaryOperatorsAndIncrementsMatchTheHost)
{
    NEEDS_SIMULATOR();
    for (const byte_type &t : byte_types) {
        std::vector<op_case> cases;
        for (long v : {0L, 1L, 127L, 128L, 255L, 42L}) {
            long a = as_type(v, t.is_signed);
            std::string set = "a = " + std::to_string(a) + "; ";
            auto add = [&](const std::string &expr, long want) {
                cases.push_back({set + "r_" + std::to_string(cases.size()) + " = " + expr + ";", (int)want});
            };
            add("-a", -a);
            add("~a", ~a);
            add("!a", !a);
            add("a++", a);
            add("a--", a);
            add("++a", as_type(a + 1, t.is_signed));
            add("--a", as_type(a - 1, t.is_signed));
            add("a ? 5 : 9", a ? 5 : 9);
            add("(a > 3) + (a < 200)", (a > 3) + (a < 200));
        }
        std::string decls = std::string(t.name) + " a;\n";
        SCOPED_TRACE(t.name);
        run_cases(cases, decls);
    }
}

// A shift by a count held in a variable, every count of the byte's width.
TEST(ByteOperators, ShiftsByVariableCounts)
{
    NEEDS_SIMULATOR();
    for (const byte_type &t : byte_types) {
        std::vector<op_case> cases;
        for (int n = 0; n < 8; n++)
            for (long v : {0x96L, 0x5AL}) {
                long a = as_type(v, t.is_signed);
                std::string set = "a = " + std::to_string(a) + "; n = " + std::to_string(n) + "; ";
                std::string r = "r_" + std::to_string(cases.size());
                cases.push_back({set + r + " = a >> n;", (int)(a >> n)});
                r = "r_" + std::to_string(cases.size());
                cases.push_back({set + r + " = a << n;", (int)(a << n)});
                r = "r_" + std::to_string(cases.size());
                cases.push_back({set + "x = a; x >>= n; " + r + " = x;", (int)(a >> n)});
            }
        std::string decls = std::string(t.name) + " a, x;\nunsigned char n;\n";
        SCOPED_TRACE(t.name);
        run_cases(cases, decls);
    }
}

// Truth values (comparisons, ! && ||) are ints of 0 and 1 wherever C puts
// them: in an arm of ?: beside a byte, masked, negated, ordered against
// constants, beside a call or a side effect, and returned.
TEST(TruthValues, AreIntsBesideBytesCallsAndEffects)
{
    NEEDS_SIMULATOR();
    std::string decls = R"(unsigned char u0, u1, u2, u3, x;
signed char s0, s1, s3;
unsigned char f1(unsigned char a) { return a + 1; }
signed char g(signed char p) { return p ? (u2 || u1) : 5; }
signed char h(signed char p) { return p ? ((!u2) || (s0 | u1)) : !2; }
)";
    std::vector<op_case> cases = {
        {"u0 = 200; u1 = 7; u2 = 0; u3 = 130; s0 = -3; s1 = 5; s3 = -128; r_0 = 0;", 0},
        {"r_1 = u1 << ((u1 == u0 ? !s0 : u3) & 7);", 7 << 2},    // the int arm, masked to 2
        {"r_2 = u1 << ((u1 != u0 ? !s0 : u3) & 7);", 7},
        {"r_3 = (u2 || u0) & 6;", 0},                              // 1 & 6
        {"r_4 = ((u2 || u0) & -55) + 3;", 4},
        {"r_5 = f1((s0 < s1) | (u1 >= f1(u1)));", 2},
        {"r_6 = 3; r_6 |= (s0 > s1) | (u1 >= f1(u2)) | 4;", 7},
        {"r_7 = 5; r_7 &= (s0 > s1) | ((x = u1) >= u0);", 0},      // both operands evaluated
        {"r_8 = x;", 7},
        {"r_9 = u3 - ((u1 / (u0 | 1)) + (-(u2 || 222)));", 131},   // -(1) is -1, not a bit
        {"r_10 = ((u1 > u0) < 1) + ((u1 < u0) > 0) * 2 + ((u2 != 0) > -1) * 4;", 7},
        {"if ((s3 & u3) | 0) r_11 = 1; else r_11 = 2;", 1},         // -128 & 130 is 128
        {"if (s0 & u2) r_12 = 1; else r_12 = 2;", 2},
        {"r_13 = g(1);", 1},
        {"r_14 = g(0);", 5},
        {"r_15 = h(1);", 1},
        {"r_16 = h(0);", 0},
        {"r_17 = u1 ? 1 : 0;", 1},                                   // a byte's truth: not zero,
        {"r_18 = u3 ? 0 : 1;", 0},                                   // not its bit 0
        {"r_19 = (u1 ? 1 : (s1 - s1)) & 7;", 1},
        {"r_20 = s3 ? 1 : 0;", 1},
    };
    run_cases(cases, decls);
}

// ---------------------------------------------------------------------------
// calls, frames, pages, banks
// ---------------------------------------------------------------------------
TEST(Calls, ParametersReturnsAndCallsInArguments)
{
    NEEDS_SIMULATOR();
    c_run r = c_compile_and_run(program(R"(
unsigned char r0, r1, r2, r3, r4, r5, side, x, y;
unsigned char f0(void) { return 7; }
unsigned char f1(unsigned char a) { return a + 1; }
unsigned char f2(unsigned char a, signed char b) { return a - b; }
unsigned char f3(unsigned char a, unsigned char b, unsigned char c) { return a * b + c; }
void v(void) { side = 9; }
void main(void)
{
    r0 = f0();
    r1 = f1(41);
    r2 = f2(10, -3);
    r3 = f3(3, 4, 5);
    v();
    r4 = f3(f1(1), f2(f0(), 2), f1(f1(3)));   /* f3(2, 5, 5) = 15 */
    x = 6;
    y = 2;
    r5 = x + f1(y) * f0();                    /* 6 + 3 * 7 = 27 */
    FINISH();
}
)"));
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r0"), 7);
    EXPECT_EQ(r.byte("r1"), 42);
    EXPECT_EQ(r.byte("r2"), 13);
    EXPECT_EQ(r.byte("r3"), 17);
    EXPECT_EQ(r.byte("side"), 9);
    EXPECT_EQ(r.byte("r4"), 15);
    EXPECT_EQ(r.byte("r5"), 27);
}

// A choice (?: && ||) passed as an argument is made into a temporary ahead
// of the call; what comes before it in a sequence must be done first: the
// user's comma, and the simplifier's x = y; x op= z for x = y op z, where x
// is then tested (x = w + w as x = w; x <<= 1). Two rounds of inputs, so
// that a test of x's old value shows; in main, and in the interrupt
// function where the chip has one.
TEST(Calls, ChoiceArgumentsComeAfterTheEffectsBeforeThem)
{
    NEEDS_SIMULATOR();
    const uint32_t ws[2] = {0x80000001, 0x80};
    const uint8_t bs[2] = {0x81, 0x80};
    const std::string decls = R"(
unsigned long ws[2] = {0x80000001, 0x80};
unsigned char bs[2] = {0x81, 0x80};
unsigned long w;
unsigned char b;
volatile unsigned char k;
signed char y0;
unsigned char y1, y2, y3, y4;
unsigned char r0[2], r1[2], r2[2], r3[2], r4[2];
signed char f(short p0, long p1, bit p2) { return p0 + p1 + p2; }
unsigned char g(unsigned char a, unsigned char c) { return a * 3 + c; }
)";
    const std::string work = R"(
        w = ws[k];
        b = bs[k];
        r0[k] = f((y0 = w + w) ? 3 : 4, 5, 1);
        r1[k] = g((y1 = b + b) ? 3 : 4, 6);
        r2[k] = g(7, (y2 = w << 1) ? 30 : 40);
        r3[k] = g(b, (y3 = k, y3 ? 3 : 4));
        r4[k] = g((y4 = b, y4 && w), 2);
)";
    const std::string in_main = decls + "void main(void)\n{\n    for (k = 0; k < 2; k++) {" + work +
                                "    }\n    FINISH();\n}\n";
    const std::string in_interrupt = decls + "void interrupt isr(void)\n{\n    T0IF = 0;\n    if (k < 2) {" +
                                     work + "        k++;\n    }\n}\n" +
                                     "void main(void)\n{\n    OPTION_REG = 4;\n    T0IE = 1;\n    GIE = 1;\n"
                                     "    while (k < 2)\n        continue;\n    GIE = 0;\n    FINISH();\n}\n";
    struct variant {
        const char *chip;
        const std::string *text;
    };
    for (variant v : {variant{"16F877A", &in_main}, variant{"16F877A", &in_interrupt}, variant{"16F628A", &in_main},
                      variant{"16F628A", &in_interrupt}, variant{"16F505", &in_main}}) {
        SCOPED_TRACE(std::string(v.chip) + (v.text == &in_main ? " main" : " interrupt"));
        if (!c_can_simulate(v.chip))
            continue;
        c_program p = program(*v.text);
        p.chip = v.chip;
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << explain(r);
        ASSERT_TRUE(r.finished) << r.log;
        for (unsigned i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            uint32_t w = ws[i];
            uint8_t b = bs[i];
            EXPECT_EQ(r.byte("r0", i), (uint8_t)(((uint8_t)(w + w) ? 3 : 4) + 5 + 1));
            EXPECT_EQ(r.byte("r1", i), (uint8_t)(((uint8_t)(b + b) ? 3 : 4) * 3 + 6));
            EXPECT_EQ(r.byte("r2", i), (uint8_t)(7 * 3 + ((uint8_t)(w << 1) ? 30 : 40)));
            EXPECT_EQ(r.byte("r3", i), (uint8_t)(b * 3 + (i ? 3 : 4)));
            EXPECT_EQ(r.byte("r4", i), (uint8_t)((b && w) * 3 + 2));
        }
        EXPECT_EQ(r.byte("y0"), (uint8_t)(ws[1] + ws[1]));
        EXPECT_EQ(r.byte("y1"), (uint8_t)(bs[1] + bs[1]));
        EXPECT_EQ(r.byte("y3"), 1);
        EXPECT_EQ(r.byte("y4"), bs[1]);
    }
}

// Sibling callees share their frames; the caller's own frame lies above
// neither, so its locals live on across both calls.
TEST(Calls, SiblingFramesOverlapAndTheCallersSurvive)
{
    NEEDS_SIMULATOR();
    c_program p = program(R"(
unsigned char r1, r2, r3;
unsigned char sib1(unsigned char a) { unsigned char t, u; t = a + 1; u = t * 2; return u + t; }
unsigned char sib2(unsigned char a) { unsigned char p, q; p = a ^ 0xFF; q = p - 1; return q & p; }
unsigned char outer(unsigned char k)
{
    unsigned char keep1, keep2;
    keep1 = k + 10;
    keep2 = k + 20;
    r1 = sib1(k);          /* t = 4, u = 8: 12 */
    r2 = sib2(k);          /* p = 0FCh, q = 0FBh: 0F8h */
    return keep1 + keep2;  /* 13 + 23 = 36 */
}
void main(void)
{
    r3 = outer(3);
    FINISH();
}
)");
    p.calls_kept = true;
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 12);
    EXPECT_EQ(r.byte("r2"), 0xF8);
    EXPECT_EQ(r.byte("r3"), 36);
    // the overlay: both siblings' auto blocks at one address, above outer's
    ASSERT_TRUE(r.symbols.count("??_sib1") && r.symbols.count("??_sib2") && r.symbols.count("??_outer"));
    EXPECT_EQ(r.symbols["??_sib1"], r.symbols["??_sib2"]);
    EXPECT_GT(r.symbols["??_sib1"], r.symbols["??_outer"]);
}

// Functions placed in pages 1 and 3 of an 8K chip call each other and back.
TEST(Calls, IntoOtherPagesAndBack)
{
    NEEDS_SIMULATOR();
    c_run r = c_compile_and_run(program(R"(
unsigned char trail, r1;
unsigned char near0(unsigned char a) { trail = trail * 4 + 1; return a + 1; }
unsigned char far3(unsigned char a) @ 0x1800 { trail = trail * 4 + 3; return near0(a) * 2; }
unsigned char far1(unsigned char a) @ 0x800 { unsigned char b; trail = 2; b = far3(a + 1); trail = trail * 4 + 2; return b + 100; }
void main(void)
{
    r1 = far1(4);     /* far3(5): near0(5) = 6, * 2 = 12; + 100 = 112 */
    FINISH();
}
)"));
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.address("far1"), 0x800);
    EXPECT_EQ(r.address("far3"), 0x1800);
    EXPECT_EQ(r.byte("r1"), 112);
    EXPECT_EQ(r.byte("trail"), ((2 * 4 + 3) * 4 + 1) * 4 + 2);   // 2, 3, 1, 2 in base 4
}

// Globals in every bank and in common memory, by qualifier and by address.
TEST(Banks, ObjectsInEveryBankAreReadAndWritten)
{
    NEEDS_SIMULATOR();
    c_run r = c_compile_and_run(program(R"(
bank0 unsigned char g0;
bank1 unsigned char g1;
bank2 unsigned char g2;
bank3 unsigned char g3;
near unsigned char gc;
unsigned char a2 @ 0x150;
unsigned char a3 @ 0x1D0;
void main(void)
{
    g0 = 1;
    g1 = g0 + 1;
    g2 = g1 + g0 + 1;
    g3 = g2 * 2;
    gc = g3 + g1;
    a2 = gc - g0;
    a3 = a2 ^ g2;
    g0 = a3 + a2;
    FINISH();
}
)", "--bankqual=require"));
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    struct { const char *name; long lo, hi; int want; } rows[] = {
        {"g0", 0x20, 0x7F, 13 + 9}, {"g1", 0xA0, 0xEF, 2},    {"g2", 0x110, 0x16F, 4},
        {"g3", 0x190, 0x1EF, 8},    {"gc", 0x70, 0x7F, 10},   {"a2", 0x150, 0x150, 9},
        {"a3", 0x1D0, 0x1D0, 9 ^ 4},
    };
    for (auto &row : rows) {
        EXPECT_GE(r.address(row.name), row.lo) << row.name;
        EXPECT_LE(r.address(row.name), row.hi) << row.name;
        EXPECT_EQ(r.byte(row.name), row.want) << row.name;
    }
}

// IRP in a program whose pointers reach banks 0 and 1 alone is never set:
// no access through FSR clears it (no bcf or bsf of STATUS's bit 7 in the
// HEX file, as gputils' disassembler reads it). Where the C code sets IRP
// itself, or an assembly routine may, every access into banks 0-1 clears
// it first; where the pointers reach banks 2-3 (the objects whose
// addresses are taken go there with the one at 0x110) they set it. Loops whose heads select a bank
// other than the one they are entered with, and a wait on a bit of bank 0
// entered with bank 1, run right either way.
TEST(Banks, IrpClearedOnlyWhereSomethingSetsIt)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
bank1 unsigned char b1[12];
unsigned char b0[12];
unsigned char b2[4] @ 0x110;
unsigned char s0, s1, n0;
unsigned char wait_bit;
void fill(unsigned char *p, unsigned char n, unsigned char k) { while (n--) *p++ = n + k; }
unsigned char sum(const unsigned char *p, unsigned char n) { unsigned char s = 0; while (n--) s += *p++; return s; }
void main(void)
{
    unsigned char i;
    fill(b0, 12, 1);
    fill(b1, 12, 7);
    SETUP
    s0 = sum(b0, 12);
    for (i = 0; i < 12; i++)
        b1[i] += b0[i];
    s1 = sum(b1, 12);
    wait_bit = 1;
    while (!wait_bit)
        continue;
    n0 = b2[0] + b1[11];
    FINISH();
}
)";
    const struct {
        const char *name, *setup;
        std::vector<std::pair<std::string, std::string>> more;
        bool clears;
    } cases[] = {
        {"banks 0-1 alone", "", {}, false},
        {"IRP set by the C code", "IRP = 1;", {}, true},
        {"pointers into banks 2-3", "fill(b2, 4, 3);", {}, true},
        {"an assembly routine", "setirp();",
         {{"irp.as", "\tpsect\tirptext,class=CODE,delta=2\n\tglobal\t_setirp\n_setirp:\n\tbsf\t3,7\n\treturn\n"}},
         true},
    };
    for (const auto &c : cases) {
        std::string t = text;
        t.replace(t.find("SETUP"), 5, c.setup);
        if (!c.more.empty())
            t.insert(t.find("void main"), "extern void setirp(void);\n");
        c_program p = program(t);
        p.files.insert(p.files.end(), c.more.begin(), c.more.end());
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << c.name << explain(r);
        ASSERT_TRUE(r.finished) << c.name << r.log;
        unsigned s0 = 0, s1 = 0;
        for (unsigned k = 0; k < 12; k++)
            s0 += k + 1, s1 += (k + 7) + (k + 1);
        EXPECT_EQ(r.byte("s0"), (int)(s0 & 0xFF)) << c.name;
        EXPECT_EQ(r.byte("s1"), (int)(s1 & 0xFF)) << c.name;
        // b2[0] is 3 + 3 once filled; b1[11] is 0 + 7 + b0[11] (1)
        EXPECT_EQ(r.byte("n0"), (std::string(c.setup).find("b2") != std::string::npos ? 6 : 0) + 8) << c.name;
        int st;
        std::string dasm = tool_run(r.dir, "gpdasm -p p16f877a main.hex", &st);
        ASSERT_EQ(st, 0) << dasm;
        // (the start-up code clears STATUS whole, by clrf)
        bool written = std::regex_search(dasm, std::regex(R"(b[cs]f\s+0x03, 0x7)"));
        EXPECT_EQ(written, c.clears) << c.name << "\n" << dasm;
    }
}

// A program's build and run on a chip.
static c_run run_on_chip(const std::string &text, const char *chip)
{
    c_program p = program(text);
    p.chip = chip;
    return c_compile_and_run(p);
}

// Byte counters that only count a loop's passes (nothing reads them in
// the body or after) run down to zero: the step and the test are one
// decfsz (as gputils' disassembler reads main's words in the HEX file). A
// counter read in the body, or after the loop, or a loop of a counter
// wider than a byte, counts up as written. Every loop runs as often either
// way, with continue, break and loops inside loops, on both cores.
TEST(Loops, CountersThatOnlyCountPassesRunDown)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char n1, n2, n3, n4, n5, n6, n7, used, kept;
unsigned int wide;
void main(void)
{
    unsigned char k1, k2, k3, k4, k5, k6, k7, j7, k8, k9;
    unsigned int w;
    for (k1 = 0; k1 < 8; k1++)
        n1++;
    for (k2 = 3; k2 < 10; k2++)
        n2 += 2;
    for (k3 = 0; k3 != 200; k3++)
        n3++;
    for (k4 = 0; k4 < 255; k4++)
        n4++;
    for (k5 = 0; k5 < 5; k5++) {
        if (n5 == 3)
            continue;
        n5++;
    }
    for (k6 = 0; k6 < 9; k6++) {
        n6++;
        if (n6 == 4)
            break;
    }
    for (j7 = 0; j7 < 3; j7++)
        for (k7 = 0; k7 < 4; k7++)
            n7++;
    for (k8 = 0; k8 < 6; k8++)
        used += k8;
    for (k9 = 2; k9 < 7; k9++)
        n1++;
    kept = k9;
    for (w = 0; w < 300; w++)
        wide++;
    FINISH();
}
)";
    for (const char *chip : {"16F877A", "16F505"}) {
        c_run r = run_on_chip(text, chip);
        ASSERT_EQ(r.status, 0) << chip << explain(r);
        ASSERT_TRUE(r.finished) << chip << r.log;
        const struct {
            const char *name;
            int want;
        } rows[] = {{"n1", 8 + 5}, {"n2", 14}, {"n3", 200}, {"n4", 255}, {"n5", 3},
                    {"n6", 4},     {"n7", 12}, {"used", 15}, {"kept", 7}};
        for (const auto &row : rows)
            EXPECT_EQ(r.byte(row.name), row.want) << chip << " " << row.name;
        EXPECT_EQ(r.value("wide", 2), 300ul) << chip;
        // k1-k7 and j7 count down: one decfsz each in main
        int st;
        std::string dasm = tool_run(r.dir, "gpdasm -p p" + c_lower(chip) + " main.hex", &st);
        ASSERT_EQ(st, 0) << dasm;
        unsigned from = r.symbols.at("_main"), to = r.symbols.at("__end_of_main"), decfsz = 0;
        std::istringstream lines(dasm);
        for (std::string line; std::getline(lines, line);) {
            unsigned at = 0;
            if (sscanf(line.c_str(), "%x:", &at) == 1 && at >= from && at < to && line.find("decfsz") != std::string::npos)
                decfsz++;
        }
        EXPECT_EQ(decfsz, 8u) << chip << "\n" << dasm;
    }
}

// A choice on a value's top bit between its shift left with a constant
// worked in and the shift alone (a CRC's step) is made on the carry the
// shift moves that bit into. CRC-8, CRC-16 and CRC-32 over a message, the
// arms either way round, a step whose value leaves in W, and one that adds
// the polynomial (which moves the carry: made as written), on both cores;
// the host works out each CRC.
TEST(Choices, OnTheBitAShiftMovesIntoTheCarry)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char c8, c8b, c8w, c8add;
unsigned int c16;
unsigned long c32;
const unsigned char msg[6] = {0x31, 0x32, 0xA5, 0x00, 0xFF, 0x7E};
unsigned char step8(unsigned char c)
{
    unsigned char k;
    for (k = 0; k < 8; k++)
        if (c & 0x80)
            c = (c << 1) ^ 7;
        else
            c <<= 1;
    return c;
}
void main(void)
{
    unsigned char i, k;
    for (i = 0; i < 6; i++) {
        c8 ^= msg[i];
        for (k = 0; k < 8; k++) {
            if (c8 & 0x80)
                c8 = (c8 << 1) ^ 0x07;
            else
                c8 <<= 1;
        }
        c8b ^= msg[i];
        for (k = 0; k < 8; k++) {
            if (!(c8b & 0x80))
                c8b <<= 1;
            else
                c8b = (c8b << 1) ^ 0x31;
        }
        c8w = step8(c8w ^ msg[i]);
        c8add ^= msg[i];
        for (k = 0; k < 8; k++) {
            if (c8add & 0x80)
                c8add = (c8add << 1) + 0x1D;
            else
                c8add <<= 1;
        }
        c16 ^= (unsigned int)msg[i] << 8;
        for (k = 0; k < 8; k++) {
            if (c16 & 0x8000)
                c16 = (c16 << 1) ^ 0x1021;
            else
                c16 <<= 1;
        }
        c32 ^= (unsigned long)msg[i] << 24;
        for (k = 0; k < 8; k++) {
            if (c32 & 0x80000000UL)
                c32 = (c32 << 1) ^ 0x04C11DB7UL;
            else
                c32 <<= 1;
        }
    }
    FINISH();
}
)";
    static const unsigned char msg[6] = {0x31, 0x32, 0xA5, 0x00, 0xFF, 0x7E};
    uint8_t c8 = 0, c8b = 0, c8w = 0, c8add = 0;
    uint16_t c16 = 0;
    uint32_t c32 = 0;
    auto step = [](uint32_t c, uint32_t top, uint32_t poly, bool add, uint32_t mask) {
        for (int k = 0; k < 8; k++)
            c = (c & top ? (add ? (c << 1) + poly : (c << 1) ^ poly) : c << 1) & mask;
        return c;
    };
    for (unsigned char m : msg) {
        c8 = (uint8_t)step(c8 ^ m, 0x80, 0x07, false, 0xFF);
        c8b = (uint8_t)step(c8b ^ m, 0x80, 0x31, false, 0xFF);
        c8w = (uint8_t)step(c8w ^ m, 0x80, 0x07, false, 0xFF);
        c8add = (uint8_t)step(c8add ^ m, 0x80, 0x1D, true, 0xFF);
        c16 = (uint16_t)step(c16 ^ (uint16_t)(m << 8), 0x8000, 0x1021, false, 0xFFFF);
        c32 = step(c32 ^ ((uint32_t)m << 24), 0x80000000u, 0x04C11DB7u, false, 0xFFFFFFFFu);
    }
    for (const char *chip : {"16F877A", "16F505"}) {
        c_run r = run_on_chip(text, chip);
        ASSERT_EQ(r.status, 0) << chip << explain(r);
        ASSERT_TRUE(r.finished) << chip << r.log;
        EXPECT_EQ(r.byte("c8"), c8) << chip;
        EXPECT_EQ(r.byte("c8b"), c8b) << chip;
        EXPECT_EQ(r.byte("c8w"), c8w) << chip;
        EXPECT_EQ(r.byte("c8add"), c8add) << chip;
        EXPECT_EQ(r.value("c16", 2), c16) << chip;
        EXPECT_EQ(r.value("c32", 4), c32) << chip;
    }
}

TEST(Loops, AThousandIterations)
{
    NEEDS_SIMULATOR();
    c_run r = c_compile_and_run(program(R"(
unsigned char lo, hi, i, j;
void main(void)
{
    for (i = 0; i < 4; i++)
        for (j = 0; j < 250; j++)
            if (++lo == 0)
                hi++;
    FINISH();
}
)"));
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("hi") * 256 + r.byte("lo"), 1000);
}

// A run longer than the watchdog's period (some 18 ms without its
// prescaler) finishes on chips gpsim simulates by a twin (16F84A) or
// whose configuration word its model reads otherwise (16F917): the
// harness turns the watchdog off there as the prelude's word asks.
TEST(Loops, RunsPastTheWatchdogsPeriodOnEveryKindOfModel)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F84A", "16F917", "12F675"}) {
        c_program p = program(R"(
unsigned int n;
unsigned char k;
void main(void)
{
    OPTION_REG = 0;   // the prescaler to Timer0: the watchdog's shortest period
    for (k = 0; k < 3; k++)
        do
            n++;
        while (n & 0x3FFF);
    FINISH();
}
)");
        p.chip = chip;
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << ": " << explain(r);
        ASSERT_TRUE(r.finished) << chip << ": " << r.log.substr(0, 3000);
        EXPECT_EQ(r.value("n", 2), 3u * 0x4000u) << chip;
    }
}

// ---------------------------------------------------------------------------
// what the whole-program pass reports
// ---------------------------------------------------------------------------
static bool says(const c_run &r, int number)
{
    return r.output.find("(" + std::to_string(number) + ")") != std::string::npos;
}

TEST(Messages, RecursionWithAFrameFailsTheLink)
{
    c_run r = c_compile(program(R"(
unsigned char down(unsigned char n) { if (n == 0) return 0; return down(n - 1) + 1; }
unsigned char r1;
void main(void) { r1 = down(3); FINISH(); }
)"));
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(says(r, 1089)) << r.output;
    EXPECT_TRUE(says(r, 471)) << r.output;
    EXPECT_FALSE(tool_read(r.dir + "/main.hex").size()) << "no HEX file for a program that failed";
}

TEST(Messages, RecursionWithoutAFrameRuns)
{
    NEEDS_SIMULATOR();
    c_run r = c_compile_and_run(program(R"(
unsigned char count, calls;
void down(void) { calls++; if (count) { count--; down(); } }
void main(void) { count = 4; down(); FINISH(); }
)"));
    EXPECT_EQ(r.status, 0) << explain(r);
    EXPECT_TRUE(says(r, 1089)) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("calls"), 5);
    EXPECT_EQ(r.byte("count"), 0);
}

TEST(Messages, UncalledFunctionsAndUnusedObjects)
{
    const char *text = R"(
unsigned char used, unused;
void never(void) { used = 2; }
void main(void) { used = 1; FINISH(); }
)";
    c_run r = c_compile(program(text));
    EXPECT_EQ(r.status, 0) << explain(r);
    EXPECT_TRUE(says(r, 520)) << r.output;
    EXPECT_FALSE(says(r, 1090)) << "unused objects are reported at warning level -1 only:\n" << r.output;
    r = c_compile(program(text, "--warn=-1"));
    EXPECT_EQ(r.status, 0) << explain(r);
    EXPECT_TRUE(says(r, 1090)) << r.output;
    EXPECT_NE(r.output.find("\"_unused\" is not used"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\"_used\" is not used"), std::string::npos) << r.output;
}

// ---------------------------------------------------------------------------
// the bundled example
// ---------------------------------------------------------------------------
// PORTB at two moments of the run of the blink example: it counts.
TEST(Examples, BlinkCountsOnPortB)
{
    NEEDS_SIMULATOR();
    c_program p = program(tool_read(ZEPH_SOURCE_DIR "/examples/blink/main.c"));
    p.prelude = false;
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << explain(r);
    tool_write(r.dir + "/run.stc", "break c 20000\nrun\ndump\nbreak c 23456\nrun\ndump\nquit\n");
    int st;
    std::string log = tool_run(r.dir, "gpsim -i -S disable -p p16f877a -I '" + r.dir + "/run.stc' main.hex", &st);
    std::vector<unsigned> portb, trisb;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("0000:", 0) == 0)
            portb.push_back(std::stoul(line.substr(7 + 6 * 3, 2), nullptr, 16));
        if (line.rfind("0080:", 0) == 0)
            trisb.push_back(std::stoul(line.substr(7 + 6 * 3, 2), nullptr, 16));
    }
    ASSERT_EQ(portb.size(), 2u) << log;
    ASSERT_EQ(trisb.size(), 2u) << log;
    EXPECT_EQ(trisb[0], 0u) << "PORTB's pins are outputs";
    EXPECT_NE(portb[0], portb[1]) << "PORTB counts:\n" << log;
}

// ---------------------------------------------------------------------------
// bit objects
// ---------------------------------------------------------------------------
TEST(Bits, SetClearTestAndReadAsBytes)
{
    NEEDS_SIMULATOR();
    c_run r = c_compile_and_run(program(R"(
bit f1, f2, f3, f4, f5, f6, f7, f8, f9;
unsigned char a, b, r1, r2, r3, r4, r5, r6;
void main(void)
{
    f1 = 1;
    f2 = 0;
    a = 7;
    b = 9;
    f3 = a < b;          /* 1 */
    f4 = a == b;         /* 0 */
    f5 = a;              /* 7 is not 0: 1 */
    f6 = a - 7;          /* 0 */
    f9 = 1;              /* the ninth bit: a second byte */
    r1 = f1;             /* 1 */
    r2 = f2 + f3 + f5;   /* 0 + 1 + 1 = 2 */
    if (f1)
        r3 = 0x11;
    if (!f2)
        r4 = 0x22;
    if (f4)
        r5 = 0x33;       /* not reached */
    r6 = f9 ? 0x44 : 0x55;
    TRISB = 0;
    PORTB = 0;
    RB3 = 1;             /* a register bit of the chip header */
    RB5 = f3;
    TRISB7 = RB3;        /* bank 1 from bank 0: 1 */
    TRISB1 = RB3;
    TRISB1 = f4;         /* 0 again */
    FINISH();
}
)"));
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 1);
    EXPECT_EQ(r.byte("r2"), 2);
    EXPECT_EQ(r.byte("r3"), 0x11);
    EXPECT_EQ(r.byte("r4"), 0x22);
    EXPECT_EQ(r.byte("r5"), 0);
    EXPECT_EQ(r.byte("r6"), 0x44);
    EXPECT_EQ(r.ram[6], 0x28u) << "PORTB: bits 3 and 5";
    EXPECT_EQ(r.ram[0x86], 0x80u) << "TRISB: bit 7";
}

// b op= x converts x to the bit's type first, its truth (1 & 2 is 1, 1 ^ 2
// is 0), whether x is a variable or a call; a constant stored in a bit is
// its truth too (0x100 is 1), as a value converted when the program runs
// is: folding a constant must not change what is stored.
TEST(Bits, CompoundAssignmentsTakeTheOperandsTruth)
{
    NEEDS_SIMULATOR();
    static const unsigned char values[] = {0, 1, 2, 3, 0x80};
    static const char *const ops[] = {"&=", "|=", "^="};
    std::string text = "bit b;\nunsigned char x, r[" + std::to_string(2 * 3 * 5 + 6 + 5) + "];\n"
                       "unsigned char *p = &x;\nunsigned char two(void) { return x; }\nvoid main(void)\n{\n";
    std::vector<int> want;
    for (int start = 0; start < 2; start++)
        for (const char *op : ops)
            for (unsigned char v : values) {
                int k = (int)want.size(), o = op[0];
                text += "    b = " + std::to_string(start) + "; x = " + std::to_string(v) + "; b " + op +
                        (k % 2 ? " two();" : " x;") + " r[" + std::to_string(k) + "] = b;\n";
                int t = v != 0;
                want.push_back(o == '&' ? start & t : o == '|' ? start | t : start ^ t);
            }
    // a right operand the code generator makes in several steps (reads
    // through a pointer, a shift, ||)
    for (int start = 0; start < 2; start++)
        for (const char *op : {"&=", "|=", "^="}) {
            text += "    b = " + std::to_string(start) + "; x = 2; b " + op +
                    " (((long)*p) < 1) || ((*p <= x) << (*p & 7)); r[" + std::to_string(want.size()) + "] = b;\n";
            want.push_back(op[0] == '&' ? start & 1 : op[0] == '|' ? 1 : start ^ 1);
        }
    // a constant converted to a bit is its truth too, as a value is
    for (const char *k : {"2", "0x100", "5283682u", "(signed short long)164L", "0"}) {
        text += "    b = " + std::string(k[0] == '0' && !k[1] ? "1" : "0") + "; b = " + k + "; r[" +
                std::to_string(want.size()) + "] = b;\n";
        want.push_back(!(k[0] == '0' && !k[1]));
    }
    text += "    FINISH();\n}\n";
    c_run r = c_compile_and_run(program(text));
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    for (size_t k = 0; k < want.size(); k++)
        EXPECT_EQ(r.byte("r", (unsigned)k), want[k]) << "case " << k << "\n" << text;
}

// A bit read for nothing: an operand that folds to 0 once its call is a
// statement of its own (b |= 0 & f() is b = b, f still called once), and a
// volatile bit read as a statement (vb;, !vb;), which reads its byte and
// changes nothing. Every bit kind (global, parameter, auto, volatile) meets
// every form, each call's value type and a constant or a variable 0.
TEST(Bits, ReadForNothingKeepsTheBitAndTheCall)
{
    NEEDS_SIMULATOR();
    static const char *const types[] = {"unsigned char", "signed char", "int", "unsigned int", "short long",
                                        "unsigned short long", "long", "unsigned long"};
    struct form {
        const char *text;   // @ the bit, G the call
        bool calls;
    };
    static const form forms[] = {{"@ |= 0 & G;", true},      {"@ ^= G & 0;", true},       {"@ = @ | (0 & G);", true},
                                 {"@ = @ ^ (G & 0);", true}, {"@ |= zero & G;", true},    {"@ ^= G & zero;", true},
                                 {"@;", false},               {"(void)!@;", false},        {"@ == 1;", false}};
    auto put = [](std::string s, const std::string &bit, const std::string &call) {
        for (size_t at; (at = s.find('@')) != std::string::npos;)
            s.replace(at, 1, bit);
        if (size_t at = s.find('G'); at != std::string::npos)
            s.replace(at, 1, call);
        return s;
    };
    std::string head = "unsigned char zero, calls, r[8];\nbit gb;\nvolatile bit vb;\n";
    for (unsigned t = 0; t < 8; t++)
        head += std::string(types[t]) + " g" + std::to_string(t) + "(void) { calls++; return (" + types[t] +
                ")0x5A5AA5A5UL; }\n";
    // the cases split over programs that the 12-bit chip's pages hold
    std::vector<std::string> bodies(3), mains(3);
    std::vector<std::vector<int>> want(3);
    std::vector<int> want_calls(3);
    int k = 0;
    for (unsigned f = 0; f < sizeof forms / sizeof forms[0]; f++)
        for (unsigned t = 0; t < (forms[f].calls ? 8u : 4u); t++, k++) {
            unsigned kind = (f + t) % 4, part = k % 3, slot = (unsigned)want[part].size();
            int start = (k / 3) & 1;
            std::string fn = "c" + std::to_string(k), call = "g" + std::to_string(t) + "()", bit;
            std::string s = std::to_string(start);
            switch (kind) {
            case 0: bit = "gb"; bodies[part] += "unsigned char " + fn + "(void) { gb = " + s + "; "; break;
            case 1: bit = "p"; bodies[part] += "unsigned char " + fn + "(bit p) { "; break;
            case 2: bit = "a"; bodies[part] += "unsigned char " + fn + "(void) { bit a; a = " + s + "; "; break;
            default: bit = "vb"; bodies[part] += "unsigned char " + fn + "(void) { vb = " + s + "; "; break;
            }
            bodies[part] += put(forms[f].text, bit, call) + " return " + bit + "; }\n";
            mains[part] += "    if (" + fn + "(" + (kind == 1 ? s : "") + ")) r[" + std::to_string(slot / 8) +
                           "] |= " + std::to_string(1 << (slot % 8)) + ";\n";
            want[part].push_back(start);
            want_calls[part] += forms[f].calls;
        }
    for (const char *chip : {"16F877A", "16F628A", "16F505"})
        for (unsigned part = 0; part < 3; part++) {
            std::string text = head + bodies[part] + "void main(void)\n{\n" + mains[part] + "    FINISH();\n}\n";
            c_program p = program(text);
            p.chip = chip;
            c_run r = c_compile_and_run(p);
            ASSERT_EQ(r.status, 0) << chip << " " << explain(r) << "\n" << text;
            ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
            EXPECT_EQ(r.byte("calls"), want_calls[part]) << chip << "\n" << text;
            for (unsigned slot = 0; slot < want[part].size(); slot++)
                EXPECT_EQ((r.byte("r", slot / 8) >> (slot % 8)) & 1, want[part][slot])
                    << chip << " case " << slot << "\n" << text;
        }
}

// ---------------------------------------------------------------------------
// the assembly for the linker
// ---------------------------------------------------------------------------
// The frames and the call graph reach the linker as directives, which the
// assembler and the linker take without a warning.
TEST(Assembly, DirectivesForTheLinkerAndNoWarnings)
{
    const char *text = R"(
unsigned char a, r;
unsigned char add(unsigned char x, unsigned char y) { unsigned char t; t = x + y; return t; }
void main(void) { r = add(a, 2); FINISH(); }
)";
    c_program p = program(text, "-S");
    p.calls_kept = true;   // add, called once, stays a function
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << explain(r);
    std::string as = tool_read(r.dir + "/main.as");
    for (const char *line : {"\tFNCONF\tfnautoc,??,?", "\tFNSIZE\t_add,2,1", "\tFNSIZE\t_main,0,0",
                             "\tFNCALL\t_main,_add", "\tFNROOT\t_main", "\tsignat\t_add,"})
        EXPECT_NE(as.find(line), std::string::npos) << line << "\n" << as;
    r = c_compile(program(text));
    ASSERT_EQ(r.status, 0) << explain(r);
    EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
}

// The 16F877A returns through an 8-level stack: a ninth nested call is
// entered by a jump instead, so nothing is left to warn of and the
// program runs to its end.
TEST(Messages, CallsDeeperThanTheHardwareStack)
{
    NEEDS_SIMULATOR();
    std::string text = "unsigned char r, seen;\nvoid f9(void) { r = 9; seen++; }\n";
    for (int i = 8; i >= 1; i--)
        text += "void f" + std::to_string(i) + "(void) { r = " + std::to_string(i) + "; f" + std::to_string(i + 1) +
                "(); seen++; }\n";
    text += "void main(void) { f1(); FINISH(); }\n";
    c_run r = c_compile_and_run(program(text));
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.output.find("(1258)"), std::string::npos) << r.output;
    EXPECT_EQ(r.byte("r"), 9);
    EXPECT_EQ(r.byte("seen"), 9);
}

// ---------------------------------------------------------------------------
// start-up
// ---------------------------------------------------------------------------
// Objects set before a restart read 0 after it, in every bank and in common
// memory, bytes and bits; a persistent object keeps its value.
TEST(StartUp, RestartClearsObjectsButNotPersistentOnes)
{
    NEEDS_SIMULATOR();
    c_run r = c_compile_and_run(program(R"(
bank0 unsigned char g0;
bank1 unsigned char g1;
bank2 unsigned char g2;
bank3 unsigned char g3;
near unsigned char gc;
bit b1, b2, b3, b4, b5, b6, b7, b8, b9, b10;
persistent unsigned char restarts;
void main(void)
{
    if (restarts == 0) {
        restarts = 1;
        g0 = g1 = g2 = g3 = gc = 0x5A;
        b1 = b2 = b3 = b4 = b5 = b6 = b7 = b8 = b9 = b10 = 1;
        asm("ljmp start");
    }
    restarts++;
    FINISH();
}
)", "--bankqual=require"));
    ASSERT_EQ(r.status, 0) << explain(r);
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("restarts"), 2);
    for (const char *name : {"g0", "g1", "g2", "g3", "gc"})
        EXPECT_EQ(r.byte(name), 0) << name;
    for (int i = 1; i <= 10; i++) {
        long bit = r.address("b" + std::to_string(i));
        ASSERT_GE(bit, 0) << i;
        EXPECT_EQ((r.ram[(unsigned)bit / 8] >> (bit % 8)) & 1, 0u) << "b" << i;
    }
}
