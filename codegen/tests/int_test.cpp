// Integers of 16, 24 and 32 bits compiled by the installed chain and run in
// gpsim: every operator, at the boundaries of each type, against the host's
// two's-complement arithmetic in the width and signedness of the type.
#include "csim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

struct int_type {
    const char *name;
    int bits;
    bool is_signed;
};

const int_type int_types[] = {
    {"int", 16, true},           {"unsigned int", 16, false}, {"short long", 24, true},
    {"unsigned short long", 24, false}, {"long", 32, true},   {"unsigned long", 32, false},
};

// v as the type holds it.
int64_t wrap(int64_t v, const int_type &t)
{
    uint64_t mask = (1ull << t.bits) - 1;
    uint64_t u = (uint64_t)v & mask;
    if (t.is_signed && (u >> (t.bits - 1)) & 1)
        return (int64_t)(u | ~mask);
    return (int64_t)u;
}

// The boundaries of a type, and values around the byte boundaries inside.
std::vector<int64_t> boundary_values(const int_type &t)
{
    int64_t max = t.is_signed ? (1ll << (t.bits - 1)) - 1 : (1ll << t.bits) - 1;
    int64_t min = t.is_signed ? -(1ll << (t.bits - 1)) : 0;
    return {0, 1, max, min, wrap(-1, t), 0xFF, wrap(0x12345678, t), wrap(0x80FF7F01, t)};
}

// The C text of a constant of the type.
std::string literal(int64_t v, const int_type &t)
{
    std::string suffix = t.bits > 16 ? "L" : "";
    std::string s = std::to_string(v) + suffix;
    if (t.is_signed && v == -(1ll << (t.bits - 1)))   // the minimum: no literal holds it
        s = "(" + std::to_string(v + 1) + suffix + " - 1)";
    return "(" + std::string(t.name) + ")" + s;
}

// op of two values of the type, as C computes it there (operands of int
// rank or more are not promoted further).
int64_t host_op(const std::string &op, int64_t a, int64_t b, const int_type &t)
{
    uint64_t mask = (1ull << t.bits) - 1;
    if (op == "+") return wrap(a + b, t);
    if (op == "-") return wrap(a - b, t);
    if (op == "*") return wrap((int64_t)((uint64_t)a * (uint64_t)b), t);
    if (op == "&") return wrap(a & b, t);
    if (op == "|") return wrap(a | b, t);
    if (op == "^") return wrap(a ^ b, t);
    if (op == "<<") return wrap((int64_t)(((uint64_t)a << b) & mask), t);
    if (op == ">>") return wrap(t.is_signed ? a >> b : (int64_t)((uint64_t)a >> b), t);
    if (op == "/") return wrap(a / b, t);
    if (op == "%") return wrap(a % b, t);
    return c_comparison(op, a, b);
}

bool is_comparison(const std::string &op)
{
    return c_comparison(op, 0, 0) >= 0;
}

// One result: the statement that sets it (@ names the result) and what it
// must hold.
struct int_case {
    std::string text;
    int64_t want;
    int bytes;   // of the result
};

// A program that sets every result, run once; each result read back (a
// variable named in `placed` must lie at that address or above).
void run_int_program(const std::vector<int_case> &cases, const std::string &decls, const std::string &options,
                     const std::pair<std::string, long> &placed)
{
    std::ostringstream src;
    src << decls;
    for (size_t i = 0; i < cases.size(); i++)
        src << (cases[i].bytes == 1 ? "unsigned char" : "unsigned long") << " r_" << i << ";\n";
    // a few statements per function: a function's code must fit one page
    const size_t per_function = 10;
    std::vector<std::string> texts;
    for (size_t i = 0; i < cases.size(); i++) {
        if (i % per_function == 0)
            src << (i ? "}\n" : "") << "void part" << i / per_function << "(void)\n{\n";
        std::string t = cases[i].text;
        for (size_t at; (at = t.find('@')) != std::string::npos;)
            t.replace(at, 1, "r_" + std::to_string(i));
        texts.push_back(t);
        src << "    " << t << "\n";
    }
    src << (cases.empty() ? "" : "}\n") << "void main(void)\n{\n";
    for (size_t k = 0; k * per_function < cases.size(); k++)
        src << "    part" << k << "();\n";
    src << "    FINISH();\n}\n";
    c_program p;
    p.options = options;
    p.files.push_back({"main.c", src.str()});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output << "\n" << src.str();
    ASSERT_TRUE(r.finished) << r.log;
    if (!placed.first.empty())
        EXPECT_GE(r.address(placed.first), placed.second) << placed.first << " is not where the test needs it";
    for (size_t i = 0; i < cases.size(); i++) {
        std::string name = "r_" + std::to_string(i);
        uint64_t got = r.value(name, (unsigned)cases[i].bytes);
        uint64_t want = (uint64_t)cases[i].want & ((1ull << (8 * cases[i].bytes)) - 1);
        EXPECT_EQ(got, want) << texts[i];
    }
}

// The cases in programs small enough for the chip's RAM and program memory.
void run_int_cases(const std::vector<int_case> &cases, const std::string &decls, const std::string &options = "",
                   const std::pair<std::string, long> &placed = {})
{
    const size_t per_program = 40;
    for (size_t first = 0; first < cases.size(); first += per_program) {
        std::vector<int_case> part(cases.begin() + (long)first,
                                   cases.begin() + (long)std::min(cases.size(), first + per_program));
        run_int_program(part, decls, options, placed);
    }
}

// Every pair of boundary values through the operators, each as
// variable-variable, variable-constant and compound assignment.
void binary_cases(const int_type &t, const std::vector<std::string> &ops)
{
    std::vector<int_case> cases;
    std::vector<int64_t> v = boundary_values(t);
    std::string type = t.name;
    for (const std::string &op : ops)
        for (size_t i = 0; i < v.size(); i++)
            for (size_t j = 0; j < v.size(); j += 3) {
                int64_t a = v[i], b = v[(i + j) % v.size()];
                if ((op == "/" || op == "%") && b == 0)
                    continue;
                if ((op == "/" || op == "%") && t.is_signed && b == -1 && a == -(1ll << (t.bits - 1)))
                    continue;   // the quotient leaves the type
                std::string set = "a = " + literal(a, t) + "; b = " + literal(b, t) + "; ";
                std::string r = "@";
                int64_t want = host_op(op, a, b, t);
                if (is_comparison(op)) {
                    cases.push_back({set + r + " = a " + op + " b;", want, 1});
                    cases.push_back({set + r + " = a " + op + " " + literal(b, t) + ";", want, 1});
                    cases.push_back({set + "if (a " + op + " b) " + r + " = 1; else " + r + " = 2;", want ? 1 : 2, 1});
                    continue;
                }
                cases.push_back({set + r + " = a " + op + " b;", want, 4});
                cases.push_back({set + r + " = a " + op + " " + literal(b, t) + ";", want, 4});
                cases.push_back({set + "a " + op + "= b; " + r + " = a;", want, 4});
            }
    // the results are stored unsigned long: the value as the type holds it,
    // extended by the type's own signedness
    for (int_case &c : cases)
        if (c.bytes == 4)
            c.want = (int64_t)(uint32_t)c.want;
    run_int_cases(cases, type + " a, b;\n");
}

class IntOperators : public testing::TestWithParam<int_type> {};

TEST_P(IntOperators, ArithmeticAndLogicMatchTheHost)
{
    NEEDS_SIMULATOR();
    binary_cases(GetParam(), {"+", "-", "&", "|", "^"});
}

TEST_P(IntOperators, ComparisonsMatchTheHost)
{
    NEEDS_SIMULATOR();
    binary_cases(GetParam(), {"==", "!=", "<", "<=", ">", ">="});
}

TEST_P(IntOperators, MultiplyDivideAndRemainderMatchTheHost)
{
    NEEDS_SIMULATOR();
    binary_cases(GetParam(), {"*", "/", "%"});
}

// Division by zero never hangs: the quotient has every bit set (signed: -1
// for a dividend of 0 or more, 1 for a negative one), the remainder is the
// dividend.
TEST_P(IntOperators, DivisionByZeroGivesTheHelpersResult)
{
    NEEDS_SIMULATOR();
    const int_type &t = GetParam();
    std::vector<int_case> cases;
    for (int64_t a : {wrap(1234, t), wrap(-1234, t), (int64_t)0}) {
        std::string set = "a = " + literal(a, t) + "; b = 0; ";
        int64_t quotient = t.is_signed ? (a < 0 ? 1 : -1) : wrap(-1, t);
        cases.push_back({set + "@ = a / b;", (int64_t)(uint32_t)wrap(quotient, t), 4});
        cases.push_back({set + "@ = a % b;", (int64_t)(uint32_t)a, 4});
    }
    run_int_cases(cases, std::string(t.name) + " a, b;\n");
}

// Shifts by every count below the width, constant and variable, and the
// unary operators and increments.
TEST_P(IntOperators, ShiftsUnaryAndIncrements)
{
    NEEDS_SIMULATOR();
    const int_type &t = GetParam();
    std::vector<int_case> cases;
    for (int64_t a : {wrap(0x8421F00F, t), wrap(0x7E5AA503, t)})
        for (int n = 0; n < t.bits; n += (n < 9 ? 1 : 3)) {
            std::string set = "a = " + literal(a, t) + "; n = " + std::to_string(n) + "; ";
            for (const char *op : {"<<", ">>"}) {
                int64_t want = (int64_t)(uint32_t)host_op(op, a, n, t);
                std::string r = "@";
                cases.push_back({set + r + " = a " + op + " " + std::to_string(n) + ";", want, 4});
                cases.push_back({set + r + " = a " + op + " n;", want, 4});
                cases.push_back({set + "a " + op + "= n; " + r + " = a;", want, 4});
            }
        }
    for (int64_t a : boundary_values(t)) {
        std::string set = "a = " + literal(a, t) + "; ";
        auto add = [&](const std::string &stmt, int64_t want) {
            cases.push_back({set + stmt + "@ = x;", (int64_t)(uint32_t)wrap(want, t), 4});
        };
        add("x = -a; ", -a);
        add("x = ~a; ", ~a);
        add("a++; x = a; ", a + 1);
        add("a--; x = a; ", a - 1);
        add("x = a++; ", a);
        add("x = --a; ", a - 1);
        add("x = a + 1; ", a + 1);
        add("x = 300 - a; ", 300 - a);
        // the value of an assignment, plain and compound, used again
        add("x = (a += 300); ", a + 300);
        add("x = (a -= 7); ", a - 7);
        add("x = (a ^= 0x5A5A); ", a ^ 0x5A5A);
        add("x = a = 77; ", 77);
        add("n = 3; x = (a <<= n); ", host_op("<<", a, 3, t));
        add("x = (a >>= 2); ", host_op(">>", a, 2, t));
    }
    std::string type = t.name;
    run_int_cases(cases, type + " a, x;\nunsigned char n;\n");
}

// Every pair of integer types, byte types included: the value the target
// type holds, extended by the source's signedness when it widens.
TEST(IntConversions, EveryPairOfSizesAndSignedness)
{
    NEEDS_SIMULATOR();
    std::vector<int_type> types = {{"signed char", 8, true}, {"unsigned char", 8, false}};
    types.insert(types.end(), std::begin(int_types), std::end(int_types));
    std::vector<int_case> cases;
    std::string decls;
    for (size_t i = 0; i < types.size(); i++)
        decls += std::string(types[i].name) + " v" + std::to_string(i) + ";\n";
    for (size_t i = 0; i < types.size(); i++)
        for (int64_t raw : {0x80FF7F80LL, 0x7F0180FFLL, -1LL}) {
            int64_t v = wrap(raw, types[i]);
            std::string set = "v" + std::to_string(i) + " = " + literal(v, types[i]) + "; ";
            for (size_t j = 0; j < types.size(); j++) {
                if (i == j)
                    continue;
                std::string to = "v" + std::to_string(j);
                cases.push_back({set + to + " = v" + std::to_string(i) + "; @ = " + to + ";",
                                 (int64_t)(uint32_t)wrap(v, types[j]), 4});
            }
        }
    run_int_cases(cases, decls);
}

// A narrower variable widened is read where it lies, its missing bytes
// made as zeros or copies of its sign bit: in copies, compound and plain
// arithmetic and logic, comparisons (signed ones too), tests for zero,
// shifts and returns, with the variables in every bank and the widened
// variable also the target.
TEST(IntConversions, NarrowerOperandsInEveryUse)
{
    NEEDS_SIMULATOR();
    const uint32_t u16 = 0xFFFF, u8b = 0xFF, u16c = 0x8001, u24d = 0xFEDCBA;
    const std::string set = "u16 = 0xFFFF; u8b = 0xFF; u16c = 0x8001; u24d = 0xFEDCBAUL; ";
    const uint32_t k = 0x89ABCDEFu;
    const std::string ks = "0x89ABCDEFUL";
    const std::string sset = "s16 = -2; s8b = -128; s24 = -5; ";
    std::vector<int_case> cases = {
        {set + "l32 = u16; @ = l32;", u16, 4},
        {set + "l32 = u8b; @ = l32;", u8b, 4},
        {set + "s32 = u16c; @ = s32;", u16c, 4},
        {set + "l24 = u8b; @ = l24;", u8b, 4},
        {set + "l32 = " + ks + "; l32 += u16c; @ = l32;", k + u16c, 4},
        {set + "l32 = 0xFFFFFFFFUL; l32 += u8b; @ = l32;", 0xFFFFFFFFu + u8b, 4},
        {set + "l32 = 5; l32 -= u8b; @ = l32;", 5u - u8b, 4},
        {set + "l32 = " + ks + "; l32 -= u24d; @ = l32;", k - u24d, 4},
        {set + "l32 = " + ks + "; l32 &= u16; @ = l32;", k & u16, 4},
        {set + "l32 = " + ks + "; l32 |= u24d; @ = l32;", k | u24d, 4},
        {set + "l32 = " + ks + "; l32 ^= u8b; @ = l32;", k ^ u8b, 4},
        {set + "@ = (unsigned long)u16 + " + ks + ";", (uint32_t)u16 + k, 4},
        {set + "@ = " + ks + " - u8b;", k - u8b, 4},
        {set + "@ = 3L - u16c;", 3u - u16c, 4},
        {set + "@ = u24d & " + ks + ";", u24d & k, 4},
        {set + "@ = (unsigned long)u16 << 12;", (uint32_t)u16 << 12, 4},
        {set + "@ = (long)u16c < -5L;", 0, 1},
        {set + "s32 = -1; @ = s32 >= u16;", 0, 1},
        {set + "s32 = 70000L; @ = s32 > u16;", 1, 1},
        {set + "l32 = 0xFF; @ = l32 == u8b;", 1, 1},
        {set + "l32 = 0x100FF; @ = l32 != u8b;", 1, 1},
        {set + "@ = (unsigned long)u16c ? 7 : 9;", 7, 1},
        {set + "u16c = 0; @ = (unsigned long)u16c ? 7 : 9;", 9, 1},
        {set + "@ = widen();", u16c, 4},
        {set + "x32 = 0x12345678UL; x32 = (unsigned int)x32; @ = x32;", 0x5678, 4},
        {set + "x32 = 0x12345678UL; x32 = x32 >> 16; @ = x32;", 0x1234, 4},
        {set + "x32 = 0xFFFF8000UL; x32 += (unsigned int)x32; @ = x32;", 0xFFFF8000u + 0x8000u, 4},
        {set + "x32 = 0x8765FFFFUL; x32 += x32 >> 16; @ = x32;", 0x8765FFFFu + 0x8765u, 4},
        {sset + "l32 = s16; @ = l32;", (uint32_t)-2, 4},
        {sset + "l24 = s8b; @ = l24;", 0xFFFF80, 4},
        {sset + "l32 = " + ks + "; l32 += s8b; @ = l32;", k - 128, 4},
        {sset + "l32 = " + ks + "; l32 -= s24; @ = l32;", k + 5, 4},
        {sset + "l32 = " + ks + "; l32 &= s16; @ = l32;", k & (uint32_t)-2, 4},
        {sset + "l32 = 1; l32 ^= s8b; @ = l32;", 1u ^ (uint32_t)-128, 4},
        {sset + "@ = s16 + 70000L;", 69998, 4},
        {sset + "@ = 3L - s24;", 8, 4},
        {sset + "@ = (long)s16 < 0;", 1, 1},
        {sset + "@ = (long)s8b > -129L;", 1, 1},
        {sset + "s32 = -128; @ = s32 == s8b;", 1, 1},
        {sset + "@ = swiden();", (uint32_t)-5, 4},
        {sset + "x32 = 0xFFFF8000UL; x32 += (int)x32; @ = x32;", 0xFFFF8000u - 0x8000u, 4},
        {sset + "x32 = 0x1234FF80UL; x32 = (signed char)x32; @ = x32;", (uint32_t)-128, 4},
        {sset + "x32 = 0x00FFFFFEUL; x32 ^= (short long)x32; @ = x32;", 0xFF000000u, 4},
        {sset + "@ = (unsigned long)(unsigned short long)s16;", 0x00FFFFFE, 4},
        {sset + "l32 = (unsigned short long)s8b; @ = l32;", 0x00FFFF80, 4},
        {sset + "@ = (unsigned long)(unsigned int)s8b + 1;", 0xFF81, 4},
        {sset + "@ = (long)(short long)s16;", (uint32_t)-2, 4},
    };
    run_int_cases(cases, "unsigned int u16;\nunsigned char u8b @ 0xA0;\nunsigned int u16c @ 0x110;\n"
                         "unsigned short long u24d @ 0x190;\nunsigned long l32, x32;\nlong s32;\n"
                         "unsigned short long l24;\nunsigned long widen(void) { return u16c; }\n"
                         "int s16 @ 0x1A0;\nsigned char s8b @ 0xA1;\nshort long s24;\n"
                         "long swiden(void) { return s24; }\n");
}

// x = f() op y with x wider than a byte: the call's value made in x, then
// y worked into it, unless y reads x (by its name or through a pointer) or
// calls.
TEST(IntCalls, CallValuesMadeInTheirTarget)
{
    NEEDS_SIMULATOR();
    std::vector<int_case> cases = {
        {"y = 1234; x = y * 3 + 5; @ = x;", 1234 * 3 + 5, 4},
        {"g = 7; h = 5; x = bump() + h; @ = x;", 1008 + 5, 4},
        {"g = 7; h = 5; x = h ^ bump(); @ = x;", 5 ^ 1008, 4},
        {"g = 7; x = 10; x = bump() + x; @ = x;", 1008 + 10, 4},
        {"g = 7; x = 10; x = x - bump(); @ = x;", (uint32_t)(10 - 1008), 4},
        {"g = 7; l = 100000L; l = lbump() - l; @ = l;", (uint32_t)(1008L + 70000L - 100000L), 4},
        {"g = 2; x = bump() << 3; @ = x;", (1003 << 3) & 0xFFFF, 4},
        // x read through a pointer after the call: its value must not be
        // made in x first
        {"g = 7; x = 10; p = &x; x = *p + bump(); @ = x;", 10 + 1008, 4},
        {"g = 7; x = 10; p = &x; x = bump() - *p; @ = x;", 1008 - 10, 4},
        {"y = 1000; h = 7; x = 100; p = &x; x = (y / h) ^ *p; @ = x;", (1000 / 7) ^ 100, 4},
    };
    run_int_cases(cases, "int x, y, g, h;\nint *p;\nlong l;\nint bump(void) { g++; return g + 1000; }\n"
                         "long lbump(void) { g++; return g + 1000 + 70000L; }\n");
}

// A byte variable times a small constant is made by shifts and additions
// (times 3, 5, 6, 7) instead of the helper's call; other constants still
// call it. Signed and unsigned, values that wrap.
TEST(IntCompound, BytesTimesSmallConstants)
{
    NEEDS_SIMULATOR();
    std::vector<int_case> cases;
    for (int v : {0, 1, 43, 85, 86, 127, 128, 200, 255})
        for (int k : {3, 5, 6, 7, 10}) {
            std::string set = "u = " + std::to_string(v) + "; s = " + std::to_string((int)(signed char)v) + "; ";
            cases.push_back({set + "@ = u * " + std::to_string(k) + ";", (v * k) & 0xFF, 1});
            cases.push_back({set + "@ = (unsigned char)(s * " + std::to_string(k) + ");",
                             ((int)(signed char)v * k) & 0xFF, 1});
            // the product of the signed byte, unsigned, widened again:
            // with no sign (a long product cut to its low byte too)
            int64_t widened = -(int64_t)(((int)(signed char)v * k) & 0xFF);
            cases.push_back({set + "@ = -((unsigned char)(s * " + std::to_string(k) + "));", widened, 4});
            cases.push_back({set + "@ = -((unsigned char)(" + std::to_string(0xDAAD3D00u + (unsigned)k) + "Lu * s));",
                             widened, 4});
        }
    cases.push_back({"u = 77; u *= 3; @ = u;", (77 * 3) & 0xFF, 1});
    cases.push_back({"u = 9; @ = (u << 1) + u;", 27, 1});
    cases.push_back({"u = 9; @ = u + u + u + u + u;", 45, 1});
    run_int_cases(cases, "unsigned char u;\nsigned char s;\n");
}

// A variable (or a byte of it widened) times a small constant in 2 to 4
// bytes: shifts and additions where they are shorter than the helper's
// call, at the edges of each type; x >> k of k past a byte, made from the
// upper bytes; and k * 5 and k * 7 of a byte made with no call of a helper
// at all.
TEST(IntCompound, WideProductsByConstantsAndLongShifts)
{
    NEEDS_SIMULATOR();
    struct operand {
        const char *name;
        int bits;
        bool is_signed;
    };
    static const operand operands[] = {{"uc", 8, false}, {"sc", 8, true},  {"ui", 16, false},
                                       {"si", 16, true}, {"ul", 32, false}, {"sl", 32, true}};
    std::vector<int_case> cases;
    for (const operand &o : operands)
        for (int64_t raw : std::initializer_list<int64_t>{0x0, 0x1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x12345678,
                                                          0x80000001}) {
            uint64_t mask = o.bits == 64 ? ~0ull : (1ull << o.bits) - 1;
            int64_t v = (int64_t)((uint64_t)raw & mask);
            if (o.is_signed && (v >> (o.bits - 1)) & 1)
                v -= (int64_t)1 << o.bits;
            std::string set = std::string(o.name) + " = " + std::to_string(v) + (o.bits > 16 ? "L; " : "; ");
            if (o.is_signed && v == -(1ll << (o.bits - 1)))
                set = std::string(o.name) + " = " + std::to_string(v + 1) + (o.bits > 16 ? "L" : "") + " - 1; ";
            for (int k : {3, 5, 6, 7, 10}) {
                // the product in int (a byte promoted), unsigned int and long
                cases.push_back({set + "@ = (unsigned int)(" + o.name + " * " + std::to_string(k) + "u);",
                                 (int64_t)(uint16_t)((uint64_t)v * (uint64_t)k), 4});
                cases.push_back({set + "@ = (unsigned long)(" + o.name + " * " + std::to_string(k) + "L);",
                                 (int64_t)(uint32_t)((uint64_t)v * (uint64_t)k), 4});
            }
            if (o.bits >= 16)
                for (int n : {8, 9, 13, o.bits - 1}) {
                    cases.push_back({set + "@ = " + o.name + " >> " + std::to_string(n) + ";",
                                     (int64_t)(uint32_t)(v >> n), 4});
                    // x = y << n into a variable of y's type: y's low bytes
                    // stored where they land
                    uint64_t up = ((uint64_t)v << n) & mask;
                    int64_t held = o.is_signed && (up >> (o.bits - 1)) & 1 ? (int64_t)(up | ~mask) : (int64_t)up;
                    cases.push_back({set + "t_" + o.name + " = " + o.name + " << " + std::to_string(n) + "; @ = t_" +
                                         o.name + ";",
                                     (int64_t)(uint32_t)held, 4});
                }
        }
    // a sum of sums, a signed value's upper bytes shifted and widened, a
    // product of another signedness than its target
    cases.push_back({"ui = 1000; t_ui = 30000; si = 40000u; t_ui = ui + (t_ui + si); @ = t_ui;",
                     (1000 + 30000 + 40000) & 0xFFFF, 4});
    cases.push_back({"sl = -123456789L; t_sl = sl >> 20; @ = t_sl;", (int64_t)(uint32_t)(-123456789L >> 20), 4});
    cases.push_back({"uc = 250; t_ui = uc * 6; @ = t_ui;", 1500, 4});
    cases.push_back({"sc = -100; t_ui = sc * 6; @ = t_ui;", (uint16_t)(-600), 4});
    run_int_cases(cases, "unsigned char uc;\nsigned char sc;\nunsigned int ui, t_ui;\nint si, t_si;\n"
                         "unsigned long ul, t_ul;\nlong sl, t_sl;\n");

    c_program p;
    p.files.push_back({"main.c", "unsigned char k, b;\nint r;\nvoid main(void)\n{\n    k = 200;\n    r = k * 5;\n"
                                 "    b = k * 7;\n    FINISH();\n}\n"});
    c_run run = c_compile_and_run(p);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(run.finished) << run.log;
    EXPECT_EQ(run.value("r", 2), 1000u);
    EXPECT_EQ(run.value("b", 1), (200u * 7) & 0xFF);
    EXPECT_EQ(run.symbols.count("___wmul"), 0u) << "k * 5 calls the helper";
    EXPECT_EQ(run.symbols.count("___bmul"), 0u) << "k * 7 calls the helper";
}

// Signed quotients and remainders by powers of two, made in line where
// that is shorter than the helper's call: every form (a value stored
// through an index, x /= c, x = x / c, a part of a larger expression) at
// the values where truncation toward zero differs from a shift (negative
// values not a multiple of c, the type's extremes), against the host's
// division. With no other signed quotient in the program the helper is
// left out altogether.
class IntQuotients : public testing::TestWithParam<const char *> {};

TEST_P(IntQuotients, SignedByPowersOfTwo)
{
    NEEDS_SIMULATOR();
    const std::string chip = GetParam();
    if (!c_can_simulate(chip))
        GTEST_SKIP() << "gpsim does not simulate " << chip;
    const bool small = chip == "16F505";
    static const int_type types[] = {{"signed char", 8, true}, {"int", 16, true}, {"short long", 24, true},
                                     {"long", 32, true}};
    for (const int_type &t : types) {
        for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 17, 22, 24, 30}) {
            if (k > t.bits - 2)
                continue;
            int64_t c = (int64_t)1 << k, max = ((int64_t)1 << (t.bits - 1)) - 1;
            std::vector<int64_t> values = {0, 1, -1, c - 1, -(c - 1), c, -c, c + 1, -(c + 1), max, -max - 1,
                                           wrap(0x12345678, t), wrap(-0x12345679, t), wrap(-3 * c - 2, t)};
            const size_t per_program = small ? (t.bits > 16 ? 2 : 3) : values.size();
            const bool mod = c <= 128;
            for (size_t first = 0; first < values.size(); first += per_program) {
                size_t n = std::min(per_program, values.size() - first);
                std::string type = t.name, in;
                for (size_t i = 0; i < n; i++)
                    in += (i ? ", " : "") + literal(values[first + i], t);
                std::string cs = literal(c, t), text = "const " + type + " in[" + std::to_string(n) + "] = {" + in + "};\n" + type +
                                                          " q[" + std::to_string(n) + "], d[" + std::to_string(n) + "], g;\n";
                if (mod)
                    text += type + " r[" + std::to_string(n) + "], m[" + std::to_string(n) + "];\n";
                text += "void main(void)\n{\n    unsigned char i;\n    " + type + " a;\n    for (i = 0; i < " +
                        std::to_string(n) + "; i++) {\n        q[i] = in[i] / " + cs + ";\n        a = in[i];\n" +
                        "        a /= " + cs + ";\n        g = in[i];\n        g = g / " + cs + ";\n        d[i] = a + g + in[i] / " + cs + ";\n";
                if (mod)
                    text += "        r[i] = in[i] % " + cs + ";\n        a = in[i];\n        a %= " + cs + ";\n        m[i] = a;\n";
                text += "    }\n    FINISH();\n}\n";
                c_program p;
                p.chip = chip;
                p.files.push_back({"main.c", text});
                c_run run = c_compile_and_run(p);
                ASSERT_EQ(run.status, 0) << run.output << "\n" << text;
                ASSERT_TRUE(run.finished) << run.log << "\n" << text;
                unsigned bytes = (unsigned)t.bits / 8;
                auto at = [&](const char *name, size_t i) {
                    uint64_t v = 0;
                    for (unsigned b = 0; b < bytes; b++)
                        v |= (uint64_t)(run.byte(name, (unsigned)(i * bytes + b)) & 0xFF) << (8 * b);
                    return wrap((int64_t)v, t);
                };
                for (size_t i = 0; i < n; i++) {
                    int64_t v = values[first + i];
                    std::string what = type + " " + std::to_string(v) + " by " + std::to_string(c) + " on " + chip;
                    EXPECT_EQ(at("q", i), v / c) << what;
                    EXPECT_EQ(at("d", i), wrap(3 * (v / c), t)) << what;
                    if (mod) {
                        EXPECT_EQ(at("r", i), v % c) << what;
                        EXPECT_EQ(at("m", i), v % c) << what;
                    }
                }
                if (k <= 2) {
                    const char *div = t.bits == 8 ? "___abdiv" : t.bits == 16 ? "___awdiv" : "___aldiv";
                    const char *rem = t.bits == 8 ? "___abmod" : t.bits == 16 ? "___awmod" : "___almod";
                    EXPECT_EQ(run.symbols.count(div), 0u) << text;
                    EXPECT_EQ(run.symbols.count(rem), 0u) << text;
                    EXPECT_EQ(run.symbols.count("___ldivmod"), 0u) << text;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, IntQuotients, testing::Values("16F877A", "16F505"));

// A narrower value widened, divided by a power of two past its own width or
// shifted that far, and cut back: every bit goes (zeros, or copies of a
// signed value's sign), where a shift of the narrow value by that count
// would be no shift at all.
TEST(IntQuotients, NarrowValuesDividedPastTheirWidth)
{
    NEEDS_SIMULATOR();
    const std::vector<int_case> cases = {
        {"u = 0xBE09; u /= (long)0x40000000UL; @ = u;", 0, 2},
        {"u = 0xBE09; @ = (unsigned int)((long)u >> 30);", 0, 2},
        {"u = 0xBE09; @ = u / 0x40000000L;", 0, 2},
        {"u = 0xFFE9; u /= (unsigned long)0x400000UL; @ = u;", 0, 2},
        {"u = 0x8001; @ = (unsigned int)((unsigned long)u >> 16);", 0, 2},
        {"u = 0x8001; @ = (unsigned int)((unsigned long)u >> 15);", 1, 2},
        {"s = -5; @ = (int)((long)s >> 20);", -1, 2},
        {"s = -5; s /= (long)0x40000000UL; @ = s;", 0, 2},
        {"s = 300; @ = (int)((long)s >> 16);", 0, 2},
        {"c = 200; c /= 0x10000L; @ = c;", 0, 1},
        {"c = 200; @ = (unsigned char)((unsigned int)c >> 8);", 0, 1},
        {"l = 0x58ADB8; l /= (long)0x2000000UL; @ = l;", 0, 4},
    };
    run_int_cases(cases, "unsigned int u;\nint s;\nunsigned char c;\nshort long l;\n");
}

// A long shifted left by a byte variable and stored narrower, the count
// set just before (so known where it is used): counts below the narrower
// width and at or past it, where the low bytes are 0.
TEST(IntCompound, NarrowedShiftsByCountsSetJustBefore)
{
    NEEDS_SIMULATOR();
    struct row {
        const char *target;
        unsigned bytes;
        int count;
    };
    static const row rows[] = {
        {"r", 2, 29}, {"r", 2, 16}, {"r", 2, 15}, {"r", 2, 31}, {"r", 2, 8},
        {"s", 3, 24}, {"s", 3, 20}, {"s", 3, 30}, {"b", 1, 12}, {"b", 1, 3},
    };
    const uint64_t x = 0xF3C5A5FF;
    std::string text = "unsigned long x;\nunsigned char c;\nunsigned int r[5];\nunsigned short long s[3];\n"
                       "unsigned char b[2];\nvoid main(void)\n{\n    x = " + std::to_string(x) + "UL;\n";
    std::map<std::string, unsigned> used;
    for (const row &w : rows)
        text += "    c = " + std::to_string(w.count) + ";\n    " + w.target + "[" + std::to_string(used[w.target]++) +
                "] = x << c;\n";
    c_program p;
    p.files.push_back({"main.c", text + "    FINISH();\n}\n"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    used.clear();
    for (const row &w : rows) {
        unsigned at = used[w.target]++ * w.bytes;
        uint64_t mask = (1ull << (8 * w.bytes)) - 1;
        uint64_t got = 0;
        for (unsigned k = 0; k < w.bytes; k++)
            got |= (uint64_t)r.byte(w.target, at + k) << (8 * k);
        EXPECT_EQ(got, ((x << w.count) & 0xFFFFFFFF) & mask) << w.target << " = x << " << w.count;
    }
}

// Products of two byte operands in 16 bits: unsigned bytes and constants
// 0-255 call the helper that takes bytes, in int, unsigned int and a long
// made of them; the others (a signed byte, a constant past a byte) the
// 16-bit one, and a program that has both calls only the 16-bit helper
// (two helpers would cost more than the bytes stored). The byte helper is
// copied for the interrupt like any other.
TEST(IntCompound, ByteOperandsMultipliedIntoAWord)
{
    NEEDS_SIMULATOR();
    std::vector<int_case> bytes, others;
    auto as_int = [](int64_t v) { return (int64_t)(uint32_t)(int32_t)(int16_t)(uint16_t)v; };
    for (int a : {0, 1, 2, 127, 128, 200, 255})
        for (int b : {0, 1, 3, 100, 128, 255}) {
            int sa = (signed char)a, sb = (signed char)b;
            std::string set = "u = " + std::to_string(a) + "; v = " + std::to_string(b) + "; s = " +
                              std::to_string(sa) + "; t = " + std::to_string(sb) + "; ";
            bytes.push_back({set + "@ = u * v;", as_int(a * b), 4});
            bytes.push_back({set + "@ = u * " + std::to_string(b) + "u;", a * b, 4});
            bytes.push_back({set + "@ = (long)u * v + 1;", a * b + 1, 4});
            bytes.push_back({set + "@ = u * v - 50;", as_int(a * b - 50), 4});
            bytes.push_back({set + "@ = (unsigned char)(u + 1) * (unsigned char)(v ^ 3);",
                             as_int(((a + 1) & 0xFF) * (b ^ 3)), 4});
            others.push_back({set + "@ = s * t;", as_int(sa * sb), 4});
            others.push_back({set + "@ = u * t;", as_int(a * sb), 4});
        }
    for (int a : {1, 255})
        for (int k : {-3, 256, 1000})
            others.push_back({"u = " + std::to_string(a) + "; @ = u * " + std::to_string(k) + ";", as_int(a * k), 4});
    const std::string decls = "unsigned char u, v;\nsigned char s, t;\n";
    run_int_cases(bytes, decls);
    run_int_cases(others, decls);

    c_program both;
    both.files.push_back({"main.c", "unsigned char u = 200, v = 100;\nsigned char s = -7;\nint r1, r2;\n"
                                    "void main(void)\n{\n    r1 = u * v;\n    r2 = s * v;\n    FINISH();\n}\n"});
    c_run mixed = c_compile_and_run(both);
    ASSERT_EQ(mixed.status, 0) << mixed.output;
    ASSERT_TRUE(mixed.finished) << mixed.log;
    EXPECT_EQ(mixed.value("r1", 2), 20000u);
    EXPECT_EQ(mixed.value("r2", 2), (uint16_t)-700);
    EXPECT_EQ(mixed.symbols.count("___bwmul"), 0u) << "two multiply helpers in one program";

    c_program p;
    p.files.push_back({"main.c", R"(unsigned char k = 200, j = 250, n;
volatile unsigned int isr_sum;
unsigned int r1, r2;
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        n++;
        isr_sum += n * 100u;
    }
}
void main(void)
{
    unsigned char i;
    OPTION_REG = 0x00;
    T0IE = GIE = 1;
    for (i = 0; i < 200; i++)
        r1 += i * j;
    GIE = 0;
    r2 = k * j;
    FINISH();
}
)"});
    c_run run = c_compile_and_run(p);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(run.finished) << run.log;
    uint16_t r1 = 0, isr_sum = 0;
    for (unsigned i = 0; i < 200; i++)
        r1 = (uint16_t)(r1 + i * 250);
    unsigned ticks = (unsigned)run.byte("n");
    for (unsigned t = 1; t <= ticks; t++)
        isr_sum = (uint16_t)(isr_sum + t * 100);
    EXPECT_GT(ticks, 5u) << "too few interrupts came to meet main's products";
    EXPECT_EQ(run.value("r1", 2), r1);
    EXPECT_EQ(run.value("r2", 2), 50000u);
    EXPECT_EQ(run.value("isr_sum", 2), isr_sum);
    for (const char *name : {"___bwmul", "i1___bwmul"})
        EXPECT_TRUE(run.symbols.count(name)) << name;
    EXPECT_EQ(run.symbols.count("___wmul"), 0u) << "a product of two bytes calls the 16-bit helper";
}

// A returned sum or difference is made in the value's place, the start of
// the parameter block: an operand that changes a parameter or reads one
// there (--p, p++, p itself on the right) must not see the place written
// first. 100 / 7 = 14 in every case below; p starts at 0 (or 5).
TEST(IntCompound, ReturnedOperationsBesideTheirParameters)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(unsigned int a = 100, b = 7;
unsigned int r0, r1, r2, r3, r4, r5;
long l0, l1;
unsigned int f0(int p) { return (a / b) - (--p); }
unsigned int f1(unsigned int p) { return (a / b) + (p++); }
unsigned int f2(unsigned int p) { return (a / b) - p; }
unsigned int f3(unsigned int p) { return p - (a / b); }
int f4(int p) { return (a / b) ^ (--p); }
unsigned int f5(unsigned char c, unsigned int p) { return (a / b) - (++p) + c; }
long f6(long p) { return (a / b) - (--p); }
long f7(long p) { return (--p) - (long)(a / b); }
void main(void)
{
    r0 = f0(0); r1 = f1(5); r2 = f2(5); r3 = f3(5);
    r4 = f4(0); r5 = f5(3, 5);
    l0 = f6(0); l1 = f7(0);
    FINISH();
}
)"});
    c_run run = c_compile_and_run(p);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(run.finished) << run.log;
    const uint32_t want[] = {15, 19, 9, (uint16_t)(5 - 14), (uint16_t)(14 ^ -1), (uint16_t)(14 - 6 + 3)};
    for (size_t i = 0; i < sizeof want / sizeof want[0]; i++)
        EXPECT_EQ(run.value("r" + std::to_string(i), 2), want[i]) << "r" << i;
    EXPECT_EQ(run.value("l0", 4), 15u);
    EXPECT_EQ(run.value("l1", 4), (uint32_t)(-1 - 14));
}

// Equality looks at every byte: values that differ in one byte only, each
// byte in turn, against a variable and against a constant.
TEST(IntComparisons, EqualityLooksAtEveryByte)
{
    NEEDS_SIMULATOR();
    std::vector<int_case> cases;
    for (uint32_t diff : {0x1u, 0x100u, 0x10000u, 0x1000000u, 0x80000000u}) {
        uint32_t a = 0x11223344u, b = a ^ diff;
        std::string set = "a = " + std::to_string(a) + "UL; b = " + std::to_string(b) + "UL; ";
        cases.push_back({set + "@ = a == b;", 0, 1});
        cases.push_back({set + "@ = a != " + std::to_string(b) + "UL;", 1, 1});
        cases.push_back({set + "@ = a == " + std::to_string(a) + "UL;", 1, 1});
    }
    cases.push_back({"i = 0x1301; @ = i == 0x1234;", 0, 1});
    cases.push_back({"i = 0x1334; @ = i == 0x1234;", 0, 1});
    cases.push_back({"i = 0x1234; @ = i == 0x1234;", 1, 1});
    run_int_cases(cases, "unsigned long a, b;\nunsigned int i;\n");
}

// A test right after its variable is given a constant is decided when the
// program is compiled (the first test of a counted loop): loops that run,
// loops that never run, signed and wide counters, a member of a structure
// tested after another member is set, and an if on a just-set value.
TEST(IntLoops, FirstTestsDecidedByTheConstant)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(
struct S { unsigned char a, b; int c; } s;
unsigned char n1, n2, n3, n4, n5, n6, n7;
int w1;
long l1;
void main(void)
{
    unsigned char i;
    signed char k;
    int j;
    long m;
    for (i = 0; i < 10; i++) n1++;
    for (i = 5; i < 3; i++) n2++;
    for (k = -3; k < 2; k++) n3++;
    for (k = 0; k > -1; k--) n4++;
    for (j = 0; j < 300; j++) w1++;
    for (j = 300; j < 300; j++) w1 += 1000;
    for (m = 0; m < 70000L; m += 1000) l1++;
    s.b = 7;
    for (s.a = 0; s.a != s.b; s.a++) n5++;
    s.c = -1;
    for (s.a = 0; s.c < 0 && s.a < 3; s.a++) n6++;
    i = 200;
    if (i > 100) n6 += 10;
    i = 300;
    if (i == 44) n7 = 1;
    k = 200;
    if (k < 0) n7 += 2;
    s.a = 0;
    if (s.b) n7 += 4;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("n1"), 10);
    EXPECT_LE(r.byte("n2"), 0);   // (or no byte at all: named only in a loop never run, n2 left the program)
    EXPECT_EQ(r.byte("n3"), 5);
    EXPECT_EQ(r.byte("n4"), 1);
    EXPECT_EQ(r.value("w1", 2), 300u);
    EXPECT_EQ(r.value("l1", 4), 70u);
    EXPECT_EQ(r.byte("n5"), 7);
    EXPECT_EQ(r.byte("n6"), 13);
    EXPECT_EQ(r.byte("n7"), 7);   // 300 kept as 44 in a byte; 200 is -56 in a signed one
}

// A test right after a constant store that reads the variable as another
// type of its width (a cast to the signed type: the stored bits as that
// type holds them) or reads a bit variable (which has no byte size to cut
// the constant to): each if below takes the arm that sets its flag.
TEST(IntLoops, TestsAfterAConstantReadThroughACastOrABit)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(
bit b;
unsigned char x, yes, no;
unsigned int u;
unsigned long l;
unsigned short long m;
void main(void)
{
    b = 1;
    if (b) yes |= 1; else no |= 1;
    b = 0;
    if (!b) yes |= 2; else no |= 2;
    u = 0xA4E2;                          /* -23326 as an int */
    if ((int)u < 0) yes |= 4; else no |= 4;
    x = 229;                             /* -27 as a signed char */
    if ((signed char)x >= 0) no |= 8; else yes |= 8;
    l = 0x915A9885UL;                    /* negative as a long */
    if ((long)l < 0) yes |= 16; else no |= 16;
    m = 0x800000;                        /* the most negative short long */
    if ((short long)m > 0) no |= 32; else yes |= 32;
    u = 0x7FFF;
    if ((int)u > 0) yes |= 64; else no |= 64;
    FINISH();
}
)"});
    for (const char *chip : {"16F877A", "16F505"}) {
        p.chip = chip;
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.byte("yes"), 127) << chip;
        EXPECT_LE(r.byte("no"), 0) << chip;   // (no byte at all: named only in arms never taken, it left)
    }
}

// A value of several operations stored in its target: each made in the
// target itself, one operation after the other.
TEST(IntExpressions, NestedValuesMadeInTheirTarget)
{
    NEEDS_SIMULATOR();
    std::vector<int_case> cases = {
        {"a = 19121793UL; b = 123456789L; @ = ((a + b) >> 14) + 5;", 8707, 4},
        {"@ = -(a - b);", 104334996, 4},
        {"@ = ~(a & 0xFF00);", 4294916607LL, 4},
        {"@ = -((a + b) >> 2);", 4259322651LL, 4},
    };
    run_int_cases(cases, "unsigned long a;\nlong b;\n");
}

// A constant that reaches a bit only once a condition folds (146 ? 0x1E :
// x) is converted as any value made a bit, to its truth: it took bit 0, so
// an even constant gave 0.
TEST(IntConversions, ConstantsMadeBitsAreTheirTruth)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(
signed char s[2];
signed char *p = &s[0];
bit b1, b2, b3;
unsigned char got[6];
static unsigned char take(bit v) { return v; }
void main(void)
{
    b1 = 146 ? 0x1E : *p;
    b2 = 146 ? 0x100 : s[1];
    b3 = 0 ? *p : 0;
    got[0] = take(146 ? 0x1E : *p);
    got[1] = take(0 ? *p : 0x22);
    got[2] = take(1 ? 0 : s[1]);
    got[3] = b1;
    got[4] = b2;
    got[5] = b3;
    FINISH();
}
)"});
    for (const char *chip : {"16F877A", "16F505"}) {
        p.chip = chip;
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        const int want[6] = {1, 1, 0, 1, 1, 0};
        for (unsigned k = 0; k < 6; k++)
            EXPECT_EQ(r.byte("got", k), want[k]) << chip << " " << k;
    }
}

// x = c ? a : b: the arm not chosen is not read. A table of program memory
// indexed where c says the index is out of range would jump out of the
// table (the short form, which stores b and then a when c holds, read b
// first).
TEST(IntExpressions, TheArmNotChosenReadsNothing)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(
static const signed char tab[7] = {9, 11, 0, 2, 4, 5, 7};
static const char in[4] = {'e', 'p', 'a', 'g'};
signed char semi[4], nested[4];
int wide[4];
unsigned char ram[3] = {10, 20, 30}, got[4], passes;
void main(void)
{
    unsigned char i;
    for (i = 0; i < 4; i++) {
        char c = in[i];
        semi[i] = c == 'p' ? -1 : tab[c - 'a'];
        nested[i] = c == 'p' ? 1 : c == 'g' ? 2 : tab[c - 'a'];
        wide[i] = c > 'g' ? -300 : tab[c - 'a'] * 100;
        got[i] = i < 3 ? ram[i] : 0;
        passes++;
    }
    FINISH();
}
)"});
    const int semi[4] = {4, -1, 9, 7}, nested[4] = {4, 1, 9, 2}, wide[4] = {400, -300, 900, 700},
              got[4] = {10, 20, 30, 0};
    for (const char *chip : {"16F877A", "16F505"}) {
        p.chip = chip;
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        EXPECT_EQ(r.byte("passes"), 4) << chip;
        for (unsigned k = 0; k < 4; k++) {
            EXPECT_EQ(r.byte("semi", k), semi[k] & 0xFF) << chip << " " << k;
            EXPECT_EQ(r.byte("nested", k), nested[k]) << chip << " " << k;
            EXPECT_EQ(r.byte("wide", 2 * k) | r.byte("wide", 2 * k + 1) << 8, wide[k] & 0xFFFF) << chip << " " << k;
            EXPECT_EQ(r.byte("got", k), got[k]) << chip << " " << k;
        }
    }
}

// Parameters and values of every width through calls, and calls inside
// arguments while other arguments wait in the callee's block.
TEST(IntCalls, ParametersAndReturnsOfEveryWidth)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(
unsigned int r0, r1, r2;
long r3, r4;
short long r5;
int add(int a, int b) { return a + b; }
long mix(unsigned char c, long x, int y) { return x - y + c; }
unsigned int twice(unsigned int v) { return v + v; }
int neg(void) { return -1234; }
short long tri(short long a, signed char b) { return a << b; }
void main(void)
{
    r0 = add(1000, -3);
    r1 = twice(add(300, 400)) + add(5, 6);
    r2 = add(neg(), twice(2));
    r3 = mix(7, 100000L, -20);
    r4 = mix(200, mix(1, -5L, 3), add(1, 1));
    r5 = tri(-3, 4) + tri(0x1234, 8);
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto value = [&](const char *name, unsigned bytes) { return (uint32_t)r.value(name, bytes); };
    EXPECT_EQ(value("r0", 2), 997u);
    EXPECT_EQ(value("r1", 2), 1411u);                 // 2 * 700 + 11
    EXPECT_EQ(value("r2", 2), (uint32_t)(-1230 & 0xFFFF));
    EXPECT_EQ(value("r3", 4), 100027u);
    EXPECT_EQ(value("r4", 4), 191u);                  // (-5 - 3 + 1) - 2 + 200
    EXPECT_EQ(value("r5", 3), (uint32_t)((-48 + 0x123400) & 0xFFFFFF));
}

// Constants returned from functions of every width, zero among them (a
// zero fits W, but a wider value is returned in the parameter block), and
// values cut to fewer bytes where they are stored, on both cores.
TEST(IntCalls, ConstantResultsOfEveryWidth)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "12F509"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", R"(
unsigned char b0, b1;
unsigned int w0, w1, w2, c0;
int c2;
short long t0, c1;
long l0, l1;
unsigned char pick8(unsigned char a) { if (a == 3) return 0; return a; }
unsigned int pick16(unsigned int a) { if (a == 3) return 0; if (a == 4) return 0x100; return a; }
short long pick24(short long a) { if (a == 3) return 0; return a; }
long pick32(long a) { if (a == 3) return 0; if (a == 4) return -1; return a; }
void main(void)
{
    b0 = pick8(3); b1 = pick8(9);
    w0 = pick16(3); w1 = pick16(4); w2 = pick16(7);
    t0 = pick24(3);
    l0 = pick32(3); l1 = pick32(4);
    c0 = (unsigned int)pick32(0x12345678L);
    c1 = (short long)pick32(-0x7EDCBA98L);
    c2 = (int)pick24(-2);
    FINISH();
}
)"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        // values cut to the variable's bytes as they are stored
        EXPECT_EQ(r.value("c0", 2), 0x5678u) << chip;
        EXPECT_EQ(r.value("c1", 3), (uint32_t)-0x7EDCBA98L & 0xFFFFFFu) << chip;
        EXPECT_EQ(r.value("c2", 2), 0xFFFEu) << chip;
        EXPECT_EQ(r.value("b0", 1), 0u) << chip;
        EXPECT_EQ(r.value("b1", 1), 9u) << chip;
        EXPECT_EQ(r.value("w0", 2), 0u) << chip;
        EXPECT_EQ(r.value("w1", 2), 0x100u) << chip;
        EXPECT_EQ(r.value("w2", 2), 7u) << chip;
        EXPECT_EQ(r.value("t0", 3), 0u) << chip;
        EXPECT_EQ(r.value("l0", 4), 0u) << chip;
        EXPECT_EQ(r.value("l1", 4), 0xFFFFFFFFul) << chip;
    }
}

// A comparison or a negation returned from a function of a wider type (or
// a byte) is 0 or 1 of that type.
TEST(IntCalls, TruthValuesReturnedInTheFunctionsType)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(
unsigned char u = 5;
int below(void) { return u < 10; }
int zero(void) { return !u; }
long both(void) { return u == 5 && u > 2; }
unsigned char other(void) { return u != 5; }
int r1, r2;
long r3;
unsigned char r4;
void main(void)
{
    r1 = below(); r2 = zero(); r3 = both(); r4 = other();
    u = 12;
    r1 += below() * 10; r4 += other() * 10; r3 += both() * 100;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r1", 2), 1u);
    EXPECT_EQ(r.value("r2", 2), 0u);
    EXPECT_EQ(r.value("r3", 4), 1u);
    EXPECT_EQ(r.value("r4", 1), 10u);
}

// && || and ?: whose first operand the simplifier decides only once it has
// worked it out ((a > 2) - 3 is never 0): the value of the choice, of every
// width, returned, stored in an auto or a global, and made an operand of
// arithmetic, with the other operand read where the first leaves it open.
TEST(IntCalls, ChoicesDecidedByTheirFirstOperand)
{
    NEEDS_SIMULATOR();
    struct choice {
        const char *text;
        int64_t (*host)(int64_t a);
    };
    static const choice choices[] = {
        {"!((a0 > 2) - 3) && (a0 == 5)", [](int64_t) -> int64_t { return 0; }},
        {"!((a0 > 2) - 3) || (a0 == 5)", [](int64_t a) -> int64_t { return a == 5; }},
        {"((a0 > 2) - 3) || (a0 == 5)", [](int64_t) -> int64_t { return 1; }},
        {"((a0 > 2) - 3) && (a0 == 5)", [](int64_t a) -> int64_t { return a == 5; }},
        {"!((a0 > 2) - 3) ? a0 : 7", [](int64_t) -> int64_t { return 7; }},
        {"((a0 > 2) - 3) ? a0 : 7", [](int64_t a) -> int64_t { return a; }},
        {"(!((a0 > 2) - 3) && (a0 == 5)) + 1", [](int64_t) -> int64_t { return 1; }},
        {"(((a0 > 2) - 3) || (a0 == 5)) * a0", [](int64_t a) -> int64_t { return a; }},
        {"!((a0 > 2) - 3) ? 1 : (a0 < 4)", [](int64_t a) -> int64_t { return a < 4; }},
    };
    static const char *const forms[] = {
        "return %;",
        "T x; x = %; return x;",
        "g = %; return g;",
        "return same(%);",
    };
    static const int_type types[] = {
        {"unsigned char", 8, false}, {"signed char", 8, true}, {"int", 16, true},
        {"short long", 24, true},    {"long", 32, true},
    };
    auto fill = [](std::string text, const std::string &what, const std::string &with) {
        for (size_t at; (at = text.find(what)) != std::string::npos;)
            text.replace(at, what.size(), with);
        return text;
    };
    for (const int_type &t : types)
        for (int64_t v : {5, 3, -2}) {
            std::ostringstream src;
            src << "volatile T v;\nT g;\nT same(T p) { return p; }\n";
            for (size_t i = 0; i < std::size(choices); i++)
                for (size_t j = 0; j < std::size(forms); j++)
                    src << "T r_" << i << "_" << j << ";\nT f_" << i << "_" << j << "(void)\n{\n    T a0;\n    a0 = v;\n    "
                        << fill(forms[j], "%", choices[i].text) << "\n}\n";
            src << "void main(void)\n{\n    v = " << v << ";\n";
            for (size_t i = 0; i < std::size(choices); i++)
                for (size_t j = 0; j < std::size(forms); j++)
                    src << "    r_" << i << "_" << j << " = f_" << i << "_" << j << "();\n";
            src << "    FINISH();\n}\n";
            c_program p;
            p.files.push_back({"main.c", fill(src.str(), "T ", std::string(t.name) + " ")});
            c_run r = c_compile_and_run(p);
            SCOPED_TRACE(std::string(t.name) + ", v = " + std::to_string(v));
            ASSERT_EQ(r.status, 0) << r.output << p.files[0].second;
            ASSERT_TRUE(r.finished) << r.log;
            int64_t a = wrap(v, t);
            for (size_t i = 0; i < std::size(choices); i++)
                for (size_t j = 0; j < std::size(forms); j++)
                    EXPECT_EQ(r.value("r_" + std::to_string(i) + "_" + std::to_string(j), t.bits / 8),
                              (unsigned long)((uint64_t)choices[i].host(a) & ((1ull << t.bits) - 1)))
                        << fill(forms[j], "%", choices[i].text);
        }
}

// Compound assignments, increments and decrements of 16-, 24- and 32-bit
// objects reached through pointers, helpers' operators among them.
TEST(IntPointers, CompoundAssignmentsThroughPointers)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(
long lv[2] = {100000, -7};
int iv[2] = {1234, -99};
short long tv = 70000;
long *lp = &lv[0];
int *ip = &iv[1];
short long *tp = &tv;
unsigned char n = 3;
long r1;
int r2;
void main(void)
{
    *lp *= 3;
    *lp /= 7;
    lp[1] -= *lp;
    *ip %= 10;
    iv[0] <<= n;
    *ip ^= 0x0F0F;
    *tp += *lp;
    r1 = (*lp)++;
    r2 = --(*ip);
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int32_t l0 = 100000 * 3 / 7, l1 = -7 - l0;
    int16_t i1 = (int16_t)((-99 % 10) ^ 0x0F0F);
    EXPECT_EQ((uint32_t)r.value("r1", 4), (uint32_t)l0);
    EXPECT_EQ((uint32_t)r.value("lv", 4), (uint32_t)(l0 + 1));
    EXPECT_EQ((uint32_t)(r.value("lv", 8) >> 32), (uint32_t)l1);
    EXPECT_EQ(r.value("iv", 2), (unsigned long)(1234 << 3));
    EXPECT_EQ(r.value("r2", 2), (unsigned long)(uint16_t)(i1 - 1));
    EXPECT_EQ(r.value("tv", 3), (unsigned long)(70000 + l0));
}

// A wide target through a pointer changed in place by += -= &= |= ^= (the
// pointer into a bank-2 structure, IRP set): operands of every width and
// signedness widened on the way (a negative signed char fills the upper
// bytes with ones), constants whose bytes are 0 or 255, carries and
// borrows that run through every byte.
TEST(IntPointers, WideOperationsInPlaceThroughAPointer)
{
    NEEDS_SIMULATOR();
    static const int_type targets[] = {{"unsigned int", 16, false}, {"long", 32, true}};
    struct operand {
        int_type type;
        const char *tag;
        std::vector<int64_t> values;
    };
    static const operand operands[] = {{{"signed char", 8, true}, "sc", {1, -1, -128}},
                                       {{"unsigned char", 8, false}, "uc", {1, 255, 128}},
                                       {{"unsigned int", 16, false}, "ui", {1, 0xFFFF, 0x8000}},
                                       {{"long", 32, true}, "sl", {1, -1, -0x7FFFFFFF}}};
    static const char *const ops[] = {"+", "-", "&", "|", "^"};
    static const int64_t constants[] = {0xFF, -2};
    std::string decls = "struct wide { unsigned char pad; unsigned int ui; long sl; };\nbank2 struct wide w2;\n";
    std::vector<int_case> cases;
    for (const int_type &t : targets) {
        std::string member = t.bits == 16 ? "ui" : "sl";
        for (const char *op : ops) {
            std::string name = std::string("op_") + member + "_" + (op[0] == '+' ? "add" : op[0] == '-' ? "sub" :
                                                                  op[0] == '&' ? "and" : op[0] == '|' ? "or" : "xor");
            for (const operand &o : operands)
                decls += "void " + name + "_" + o.tag + "(" + t.name + " *p, " + o.type.name + " v) { *p " + op +
                         "= v; }\n";
            for (size_t k = 0; k < 2; k++)
                decls += "void " + name + "_k" + std::to_string(k) + "(" + t.name + " *p) { *p " + op + "= " +
                         std::to_string(constants[k]) + "; }\n";
            for (int64_t a : {wrap(-1, t), wrap(0x7FFF00FF, t), (int64_t)0}) {
                std::string set = "w2." + member + " = " + literal(a, t) + "; ";
                std::string read = " @ = w2." + member + ";";
                for (const operand &o : operands)
                    for (int64_t b : o.values)
                        cases.push_back({set + name + "_" + o.tag + "(&w2." + member + ", " + literal(b, o.type) +
                                             ");" + read,
                                         (int64_t)(uint32_t)wrap(host_op(op, a, b, {"long", 32, true}), t), 4});
                for (size_t k = 0; k < 2; k++)
                    cases.push_back({set + name + "_k" + std::to_string(k) + "(&w2." + member + ");" + read,
                                     (int64_t)(uint32_t)wrap(host_op(op, a, constants[k], {"long", 32, true}), t), 4});
            }
        }
    }
    run_int_cases(cases, decls, "--bankqual=require", {"w2", 0x110});
}

// A signed char through a pointer divided by a constant larger than any of
// its values: 0 when the division is signed (an int divisor), but where
// the divisor is unsigned int or wider C divides the negative value as a
// large unsigned one. Compiled right, or refused (712), never 0.
TEST(IntPointers, SignedDividedByLargeConstantsThroughAPointer)
{
    NEEDS_SIMULATOR();
    struct row {
        const char *statement;
        int value;             // a[1] after it, from -14
        bool may_refuse;
    };
    const row rows[] = {
        {"*p /= 1000;", -14 / 1000, false},
        {"*p /= 2048u;", (signed char)(65522u / 2048u), true},                 // 31
        {"*p /= 4096UL;", (signed char)(uint8_t)(4294967282ul / 4096ul), true},  // 0xFFFFF: -1
    };
    for (const row &w : rows) {
        c_program p;
        p.files.push_back({"main.c", std::string("signed char a[2] = {0, -14};\nsigned char *p = &a[1];\n"
                                                 "void main(void)\n{\n    ") + w.statement + "\n    FINISH();\n}\n"});
        c_run r = c_compile_and_run(p);
        if (r.status != 0 && w.may_refuse) {
            EXPECT_NE(r.output.find("(712)"), std::string::npos) << w.statement << "\n" << r.output;
            continue;
        }
        ASSERT_EQ(r.status, 0) << w.statement << "\n" << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.byte("a", 1), w.value & 0xFF) << w.statement;
        EXPECT_EQ(r.byte("a", 0), 0) << w.statement;
    }
}

// x op= a << 8k as a statement updates x's upper bytes alone, and x & k
// with k's bits in one byte, tested, tests that byte: globals, autos and a
// parameter; the update's value used (not rewritten) and bits in each byte.
TEST(IntBytes, UpperByteUpdatesAndOneByteTests)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
unsigned int c = 0x1234, c2 = 0xFFFF, y;
unsigned long l = 0x89ABCDEFUL, l2 = 0x00FF0000UL;
int s = -2;
unsigned char b = 0xA5, t1, t2, t3, t4, t5;
signed char sc = -3;
unsigned int upd(unsigned int p, unsigned char q) { p ^= (unsigned int)q << 8; p += (unsigned int)q << 8; return p; }
void main(void)
{
    unsigned long a = 0x01020304UL;
    c ^= (unsigned int)b << 8;
    c2 += (unsigned int)b << 8;
    l |= (unsigned long)b << 16;
    l2 -= (unsigned long)c << 8;
    a += (unsigned long)b << 24;
    s += ((int)sc) << 8;
    y = (c ^= (unsigned int)b << 8);
    if (c & 0x8000) t1 = 1;
    if (!(l & 0x00010000UL)) t2 = 1;
    if (l2 & 0x0100) t3 = 1;
    if (a & 0x40000000UL) t4 = 1;
    t5 = (s & 0x0400) ? 7 : 9;
    l = a ^ l;
    c2 = upd(c2, b);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint16_t c = 0x1234, c2 = 0xFFFF, y;
    uint32_t l = 0x89ABCDEFu, l2 = 0x00FF0000u, a = 0x01020304u;
    int16_t s = -2;
    uint8_t b = 0xA5, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5;
    int8_t sc = -3;
    c ^= (uint16_t)(b << 8);
    c2 += (uint16_t)(b << 8);
    l |= (uint32_t)b << 16;
    l2 -= (uint32_t)c << 8;
    a += (uint32_t)b << 24;
    s = (int16_t)(s + (int16_t)((uint16_t)sc << 8));
    y = c ^= (uint16_t)(b << 8);
    if (c & 0x8000) t1 = 1;
    if (!(l & 0x00010000u)) t2 = 1;
    if (l2 & 0x0100) t3 = 1;
    if (a & 0x40000000u) t4 = 1;
    t5 = (s & 0x0400) ? 7 : 9;
    l = a ^ l;
    uint16_t p = c2;
    p ^= (uint16_t)(b << 8);
    p += (uint16_t)(b << 8);
    c2 = p;
    EXPECT_EQ(r.value("c", 2), c);
    EXPECT_EQ(r.value("y", 2), y);
    EXPECT_EQ(r.value("c2", 2), c2);
    EXPECT_EQ(r.value("l", 4), l);
    EXPECT_EQ(r.value("l2", 4), l2);
    EXPECT_EQ(r.value("s", 2), (uint16_t)s);
    EXPECT_EQ(r.byte("t1"), t1);
    EXPECT_EQ(r.byte("t2"), t2);
    EXPECT_EQ(r.byte("t3"), t3);
    EXPECT_EQ(r.byte("t4"), t4);
    EXPECT_EQ(r.byte("t5"), t5);
}

// A byte shifted by four (its nibbles swapped), alone, as a table's index
// and beside other operations, on both cores, for every byte value.
TEST(IntShifts, BytesByFourEveryValue)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "12F509"}) {
        c_run r = c_run_text(chip, R"(
const unsigned char tab[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
unsigned char x, sum, acc, hi;
unsigned int wsum;
signed char sc;
void main(void)
{
    x = 0;
    do {
        sum += (unsigned char)(x >> 4) + tab[x >> 4];
        acc ^= (unsigned char)(x << 4) ^ tab[x & 15];
        wsum += (unsigned char)(x << 4) + (x >> 4);
        sc = (signed char)x;
        hi += (unsigned char)(sc >> 4);
    } while (++x);
    FINISH();
}
)");
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        const uint8_t tab[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
        uint8_t sum = 0, acc = 0, hi = 0;
        uint16_t wsum = 0;
        for (unsigned x = 0; x < 256; x++) {
            sum = (uint8_t)(sum + (x >> 4) + tab[x >> 4]);
            acc ^= (uint8_t)((uint8_t)(x << 4) ^ tab[x & 15]);
            wsum = (uint16_t)(wsum + (uint8_t)(x << 4) + (x >> 4));
            hi = (uint8_t)(hi + (uint8_t)((int8_t)x >> 4));
        }
        EXPECT_EQ(r.byte("sum"), sum) << chip;
        EXPECT_EQ(r.byte("acc"), acc) << chip;
        EXPECT_EQ(r.value("wsum", 2), wsum) << chip;
        EXPECT_EQ(r.byte("hi"), hi) << chip;
    }
}

// x >> 8, 16 and 24 of a variable read its upper bytes in place, widened
// by its signedness: globals, a structure member, a parameter and an auto,
// signed and unsigned, 16, 24 and 32 bits.
TEST(IntShifts, WholeBytesReadInPlace)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
long sl = -1234567L;
unsigned long ul = 0xF1E2D3C4UL;
signed short long s24 = -300000;
unsigned int u16 = 0xBEEF;
int s16 = -12345;
struct { unsigned char a; long b; } st = {1, -7654321L};
long r1, r2, r3, r4, r5, r6, r7, r8, r9, r10;
long f(long p, unsigned long q) { long a = p; r9 = q >> 24; return a >> 16; }
void main(void)
{
    r1 = sl >> 8;
    r2 = sl >> 16;
    r3 = sl >> 24;
    r4 = ul >> 8;
    r5 = ul >> 24;
    r6 = s24 >> 16;
    r7 = (long)(u16 >> 8) + (s16 >> 8);
    r8 = st.b >> 16;
    r10 = f(sl, ul);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const int32_t sl = -1234567, b = -7654321;
    const uint32_t ul = 0xF1E2D3C4u;
    auto v = [&](const char *name) { return (int32_t)(uint32_t)r.value(name, 4); };
    EXPECT_EQ(v("r1"), sl >> 8);
    EXPECT_EQ(v("r2"), sl >> 16);
    EXPECT_EQ(v("r3"), sl >> 24);
    EXPECT_EQ(v("r4"), (int32_t)(ul >> 8));
    EXPECT_EQ(v("r5"), (int32_t)(ul >> 24));
    EXPECT_EQ(v("r6"), -300000 >> 16);
    EXPECT_EQ(v("r7"), (int32_t)(0xBEEFu >> 8) + (-12345 >> 8));
    EXPECT_EQ(v("r8"), b >> 16);
    EXPECT_EQ(v("r9"), (int32_t)(ul >> 24));
    EXPECT_EQ(v("r10"), sl >> 16);
}

// x = y >> k and x = y << k past a byte, made in x: every width and
// signedness with the top bit set and clear, counts on and off byte
// boundaries, x the shifted variable itself and a member beside another.
TEST(IntShifts, ShiftedIntoTheirTarget)
{
    NEEDS_SIMULATOR();
    std::vector<int_case> cases;
    for (const int_type &t : int_types)
        for (int64_t raw : {(int64_t)0x80000001, (int64_t)0x7FFF00FF, (int64_t)0xFFFFFFFF}) {
            int64_t y = wrap(raw, t);
            std::string ty = t.is_signed ? "s" : "u";
            std::string name = ty + std::to_string(t.bits);
            for (int k : {8, 9, 12, 15, 16, 17, 23, 24, 31}) {
                if (k >= t.bits)
                    continue;
                std::string set = "y_" + name + " = " + literal(y, t) + "; ";
                std::string count = std::to_string(k);
                int64_t down = host_op(">>", y, k, t), up = host_op("<<", y, k, t);
                cases.push_back({set + "x_" + name + " = y_" + name + " >> " + count + "; @ = x_" + name + ";",
                                 (int64_t)(uint32_t)down, 4});
                cases.push_back({set + "y_" + name + " = y_" + name + " >> " + count + "; @ = y_" + name + ";",
                                 (int64_t)(uint32_t)down, 4});
                cases.push_back({set + "x_" + name + " = y_" + name + " << " + count + "; @ = x_" + name + ";",
                                 (int64_t)(uint32_t)up, 4});
            }
        }
    cases.push_back({"st.a = 0x80000000L; st.b = -1; st.b = st.a >> 9; @ = st.b;", (uint32_t)(INT32_MIN >> 9), 4});
    cases.push_back({"st.a = -3; st.b = 5; st.a = st.b - (st.a >> 17); @ = st.a;", 6, 4});
    std::string decls = "struct { long a, b; } st;\n";
    for (const int_type &t : int_types) {
        std::string name = std::string(t.is_signed ? "s" : "u") + std::to_string(t.bits);
        decls += std::string(t.name) + " x_" + name + ", y_" + name + ";\n";
    }
    run_int_cases(cases, decls);
}

// x = y >> k and x = y << k of counts within a byte, x and y apart: the
// first place taken on the way into x, the carry running on while the
// bank bits change between y's bank and x's; every width and signedness,
// y a global, a parameter and a member of another bank.
TEST(IntShifts, WithinAByteIntoAnotherVariable)
{
    NEEDS_SIMULATOR();
    for (const int_type &t : int_types) {
        std::string ty = t.name;
        std::string decls = "bank1 " + ty + " x1;\nbank2 " + ty + " y2;\n" + ty + " x0, y0;\nbank2 struct { " + ty +
                            " a, b; } s2;\n";
        std::vector<int_case> cases;
        int64_t y = wrap(0x80F10F81, t);
        for (int k = 1; k <= 7; k++)
            for (const char *op : {">>", "<<"}) {
                if (op[0] == '<' && t.is_signed)
                    continue;   // (a negative value shifted left leaves its type)
                std::string n = std::string(op[0] == '>' ? "r" : "l") + std::to_string(k), by = std::string(op) + " " + std::to_string(k);
                decls += ty + " f_" + n + "(" + ty + " p) { " + ty + " q; q = p " + by + "; return q + 1; }\n";
                int64_t want = host_op(op, y, k, t);
                std::string set = "y2 = " + literal(y, t) + "; y0 = y2; s2.b = y2; ";
                cases.push_back({set + "x1 = y2 " + by + "; @ = x1;", want, 4});
                cases.push_back({set + "x0 = y0 " + by + "; @ = x0;", want, 4});
                cases.push_back({set + "s2.a = s2.b " + by + "; @ = s2.a;", want, 4});
                cases.push_back({"@ = f_" + n + "(" + literal(y, t) + ");", wrap(want + 1, t), 4});
            }
        for (int_case &c : cases)
            c.want = (int64_t)(uint32_t)c.want;
        run_int_cases(cases, decls, "--bankqual=require");
    }
}

// return y >> k and return y << k, made in the value's place with the
// first place taken on the way there: every width and signedness (the top
// bit set, so a signed value brings its sign in), counts within a byte and
// past it, y a global of another bank, a local, the parameter lying on the
// value's place, one lying apart from it in the same block and one lying
// across it.
TEST(IntShifts, ReturnedShiftsMadeInTheValuesPlace)
{
    NEEDS_SIMULATOR();
    for (const int_type &t : int_types) {
        std::string ty = t.name, decls = "bank1 " + ty + " g;\n";
        int64_t y = wrap(0x80F10F81, t), other = wrap(0x1234567, t);
        std::vector<int_case> cases;
        for (int k : {1, 3, 7, 9}) {
            for (const char *op : {">>", "<<"}) {
                std::string n = std::string(op[0] == '>' ? "r" : "l") + std::to_string(k), by = std::string(op) + " " + std::to_string(k);
                decls += ty + " fa_" + n + "(void) { return g " + by + "; }\n" +
                         ty + " fb_" + n + "(" + ty + " p) { " + ty + " x = p; x ^= 0x55; return x " + by + "; }\n" +
                         ty + " fc_" + n + "(" + ty + " p) { return p " + by + "; }\n" +
                         ty + " fd_" + n + "(" + ty + " q, " + ty + " p) { q ^= p; return p " + by + "; }\n" +
                         ty + " fe_" + n + "(unsigned char c, unsigned char d, " + ty + " p) { return p " + by + "; }\n";
                std::string arg = literal(y, t);
                int64_t want = host_op(op, y, k, t);
                cases.push_back({"g = " + arg + "; @ = fa_" + n + "();", want, 4});
                cases.push_back({"@ = fb_" + n + "(" + arg + ");", host_op(op, y ^ 0x55, k, t), 4});
                cases.push_back({"@ = fc_" + n + "(" + arg + ");", want, 4});
                cases.push_back({"@ = fd_" + n + "(" + literal(other, t) + ", " + arg + ");", want, 4});
                cases.push_back({"@ = fe_" + n + "(1, 2, " + arg + ");", want, 4});
            }
        }
        for (int_case &c : cases)
            c.want = (int64_t)(uint32_t)c.want;
        run_int_cases(cases, decls, "--bankqual=require");
    }
}

// t = a op b; a = b; b = t stepped n times, the sum then made in b in place
// (t = b; b op= a; a = t): every commuting operator, both orders of the
// operands, the pair parameters or locals, a or b returned; and where t is
// read again after the loop, or its address is taken, the statements as
// written. Fibonacci numbers: F(47) = 2971215073 and F(24) = 46368.
TEST(IntCompound, PairsSteppedThroughATemporary)
{
    NEEDS_SIMULATOR();
    std::string decls = R"(unsigned long fib(unsigned char n)
{
    unsigned long a = 0, b = 1, t;
    while (n--) { t = a + b; a = b; b = t; }
    return a;
}
unsigned int pair_b(unsigned int a, unsigned int b, unsigned char n)
{
    unsigned int t;
    while (n--) { t = b + a; a = b; b = t; }
    return b;
}
long mix(long a, long b, unsigned char n, unsigned char op)
{
    long t;
    while (n--) {
        if (op == 0) { t = a ^ b; a = b; b = t; }
        else if (op == 1) { t = b | a; a = b; b = t; }
        else { t = a & b; a = b; b = t; }
        a += 0x1111;
    }
    return a - b;
}
unsigned short long after(unsigned short long a, unsigned short long b, unsigned char n)
{
    unsigned short long t = 7;
    while (n--) { t = a + b; a = b; b = t; }
    return t + a;
}
unsigned int *where;
unsigned int held(unsigned int a, unsigned int b, unsigned char n)
{
    unsigned int t;
    where = &t;
    while (n--) { t = a + b; a = b; b = *where; }
    return a;
}
)";
    // the host's runs of the same loops
    auto mix = [](int32_t a, int32_t b, int n, int op) {
        while (n--) {
            int32_t t = op == 0 ? (a ^ b) : op == 1 ? (b | a) : (a & b);
            a = b;
            b = t;
            a = (int32_t)((uint32_t)a + 0x1111);
        }
        return (uint32_t)(a - b);
    };
    auto fib = [](uint32_t a, uint32_t b, int n, uint32_t mask) {
        while (n--) {
            uint32_t t = (a + b) & mask;
            a = b;
            b = t;
        }
        return std::make_pair(a, b);
    };
    std::vector<int_case> cases = {
        {"@ = fib(47);", 2971215073u, 4},
        {"@ = fib(24);", 46368, 4},
        {"@ = fib(0);", 0, 4},
        {"@ = pair_b(0x8000, 0x9000, 5);", fib(0x8000, 0x9000, 5, 0xFFFF).second, 4},
        {"@ = after(0x123456, 0xFEDCBA, 6);",
         (fib(0x123456, 0xFEDCBA, 6, 0xFFFFFF).second + fib(0x123456, 0xFEDCBA, 6, 0xFFFFFF).first) & 0xFFFFFF, 4},
        {"@ = after(1, 2, 0);", 8, 4},
        {"@ = held(3, 4, 9);", fib(3, 4, 9, 0xFFFF).first, 4},
    };
    for (int op = 0; op < 3; op++)
        cases.push_back({"@ = mix(0x12345678L, -0x55AA33CCL, 7, " + std::to_string(op) + ");",
                         mix(0x12345678, -0x55AA33CC, 7, op), 4});
    run_int_cases(cases, decls);
}

// x = c op (long)(y op z), the operation of the narrower type made in x's
// low bytes and widened there, where the object tracking knows x's value
// before (x = c, x ^= ... folded into one store): the store into the upper
// of x's low bytes stays (taken for a store of all of x, it was dropped as
// overwritten by the next store into x's lowest byte).
TEST(IntShifts, WidenedInTheTargetAfterAKnownValue)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
int v2;
unsigned int u2;
unsigned long v7, r1, r2, r3, r4;
long s1;
void part(void)
{
    v2 = -24169; u2 = 0x8421; v7 = 3782385518;
    r1 = ~((-177 ^ v7) ^ (v2 << 12));
    r2 = (v7 + 5) | (u2 >> 9);
    r3 = (5 ^ v7) - (v2 + 300);
    s1 = (-3 ^ (long)v7) + (v2 << 4);
}
void main(void)
{
    part();
    r4 = v2 + u2;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const int16_t v2 = -24169;
    const uint16_t u2 = 0x8421;
    const uint32_t v7 = 3782385518u;
    auto widened = [](int v) { return (uint32_t)(int32_t)(int16_t)(uint16_t)v; };
    EXPECT_EQ(r.value("r1", 4), ~((uint32_t)-177 ^ v7 ^ widened((uint16_t)v2 << 12)));
    EXPECT_EQ(r.value("r2", 4), (v7 + 5) | (uint32_t)(u2 >> 9));
    EXPECT_EQ(r.value("r3", 4), (5 ^ v7) - widened(v2 + 300));
    EXPECT_EQ(r.value("s1", 4), (uint32_t)(((uint32_t)-3 ^ v7) + widened((uint16_t)v2 << 4)));
}

// A signed value in an unsigned operation is its value made unsigned: the
// quotient, remainder and right shift of a negative short long by an
// unsigned long are unsigned ones, in compound assignments too (they were
// done signed in the narrower type; found by the differential tester).
TEST(IntConversions, SignedValuesInUnsignedOperations)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
signed short long a = -5000, b = -5000, c = 5000;
int i = -300, j = -300;
signed char sc = -7;
unsigned long r1, r2, r3, r4;
unsigned int r5;
void main(void)
{
    a /= (0xDC51lu | 1);
    b %= 0xDC51lu;
    i /= 7u;
    j %= 7u;
    sc /= 3u;
    r1 = (unsigned long)c / 56401;
    r2 = ((unsigned long)a) >> 12;
    r3 = (unsigned long)(signed short long)-5000 / 56401ul;
    r4 = ((unsigned long)(signed short long)-5000) >> 12;
    r5 = (unsigned int)sc % 5u;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const uint32_t m5000 = (uint32_t)-5000;
    uint32_t a = (m5000 / 0xDC51u) & 0xFFFFFF, b = (m5000 % 0xDC51u) & 0xFFFFFF;
    uint16_t i = (uint16_t)((uint16_t)-300 / 7u), j = (uint16_t)((uint16_t)-300 % 7u);
    uint8_t sc = (uint8_t)((uint16_t)-7 / 3u);
    EXPECT_EQ(r.value("a", 3), a);
    EXPECT_EQ(r.value("b", 3), b);
    EXPECT_EQ(r.value("i", 2), i);
    EXPECT_EQ(r.value("j", 2), j);
    EXPECT_EQ(r.byte("sc"), sc);
    EXPECT_EQ(r.value("r1", 4), 5000u / 56401u);
    EXPECT_EQ(r.value("r2", 4), a >> 12);
    EXPECT_EQ(r.value("r3", 4), m5000 / 56401u);
    EXPECT_EQ(r.value("r4", 4), m5000 >> 12);
    EXPECT_EQ(r.value("r5", 2), (uint16_t)((uint16_t)(int8_t)sc % 5u));
}

// An unsigned value widened into a signed type cannot be negative: divided
// by a power of two it is shifted and taken modulo one it is masked, with
// no call of the signed helper; a widened signed value, or a difference
// that may be negative, still rounds toward zero and keeps its sign.
TEST(IntConversions, WidenedUnsignedByPowersOfTwo)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F505", R"(
unsigned int q, m;
unsigned long lq;
void main(void)
{
    unsigned char c = 0;
    unsigned int w = 40000u;
    do {
        q += (int)c / 4;
        m += c % 8 == (int)c % 8 ? (int)c % 8 : 100;
    } while (++c);
    lq = (long)w / 16 + (long)w % 32;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint16_t q = 0, m = 0;
    for (int c = 0; c < 256; c++) {
        q = (uint16_t)(q + c / 4);
        m = (uint16_t)(m + c % 8);
    }
    EXPECT_EQ(r.value("q", 2), q);
    EXPECT_EQ(r.value("m", 2), m);
    EXPECT_EQ(r.value("lq", 4), 40000u / 16 + 40000u % 32);
    for (const char *helper : {"___awdiv", "___awmod", "___aldiv", "___almod"})
        EXPECT_EQ(r.symbols.count(helper), 0u) << helper;

    r = c_run_text("16F505", R"(
unsigned int s;
int neg, negm;
void main(void)
{
    unsigned char c = 0;
    signed char sc = -7;
    do
        s += (c - 200) / 4 + (int)(signed char)c / 8 + (signed char)c % 4;
    while (++c);
    neg = sc / 4;
    negm = sc % 4;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint16_t s = 0;
    for (int c = 0; c < 256; c++)
        s = (uint16_t)(s + (c - 200) / 4 + (int8_t)c / 8 + (int8_t)c % 4);
    EXPECT_EQ(r.value("s", 2), s);
    EXPECT_EQ(r.value("neg", 2), (uint16_t)-1);
    EXPECT_EQ(r.value("negm", 2), (uint16_t)-3);
}

// The value of an assignment is read from the object assigned, in that
// object's bank: here g2 (bank 0) is read byte by byte into temporaries of
// a frame in bank 2, and its second byte was read with bank 2 selected
// (found by the differential tester; q came out 1).
TEST(IntBanks, ValueOfAnAssignmentReadFromItsBank)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
int g1 = 32322, g2 = -12417;
unsigned int h = 0x8E35;
signed char q, s1 = -1, s2 = 84;
long l = 0xC2872D7L;
unsigned short long f0(long p0, long int p1)
{
    unsigned long a0;
    a0 = 98 * ((unsigned long)(((unsigned char)(p1 % (57 | 1))) - (h != ((unsigned short long)128))));
    return g2 * 3L;
}
void main(void)
{
    l %= ((f0(1, 2) + (g2 | (0x7Fl == s2))) | 1);
    q = (s1 || h) % ((1 ? (g2 = g1 & 16777216) : (h | 2L)) | 1);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    // f0 returns (-12417 * 3) as an unsigned short long: 0xFF6E7D; with
    // (g2 | 0) sign-extended, the divisor is (0xFF6E7D + 0xFFCF7F) & 0xFFFFFF | 1
    uint32_t divisor = ((0xFF6E7Du + 0xFFCF7Fu) & 0xFFFFFFu) | 1u;
    EXPECT_EQ((uint32_t)r.value("l", 4), (uint32_t)(0xC2872D7L % (long)divisor));
    EXPECT_EQ(r.value("g2", 2), 0u);
    EXPECT_EQ(r.byte("q"), 0);
}

// Wide objects in banks 1-3 and common memory, each operation reading one
// bank and writing another, compound assignments included.
TEST(IntBanks, OperandsInDifferentBanks)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.options = "--bankqual=require";
    p.files.push_back({"main.c", R"(
bank1 long l1;
bank2 unsigned int w2;
bank3 long l3;
bank3 short long t3;
near unsigned int wc;
long a2 @ 0x150;
void main(void)
{
    l1 = 100000L;
    w2 = 40000;
    l3 = l1 - w2;                  /* 60000 */
    t3 = -5;
    t3 += l3;                      /* 59995 */
    wc = w2 >> 3;                  /* 5000 */
    a2 = l3 * wc;                  /* 300000000 */
    a2 /= -t3;                     /* -5000 */
    w2 <<= 2;                      /* 160000 & 0xFFFF = 28928 */
    l1 ^= a2;
    if (l3 > w2 && a2 < 0)
        wc |= 0x8000;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto value = [&](const char *name, unsigned bytes) { return (uint32_t)r.value(name, bytes); };
    EXPECT_EQ(value("l3", 4), 60000u);
    EXPECT_EQ(value("t3", 3), 59995u);
    EXPECT_EQ(value("a2", 4), (uint32_t)-5000);
    EXPECT_EQ(value("w2", 2), 28928u);
    EXPECT_EQ(value("l1", 4), (uint32_t)(100000 ^ -5000));
    EXPECT_EQ(value("wc", 2), 5000u | 0x8000u);
}

// After a call the caller relies on the bank bits its callee leaves on
// every return: callees that return from different banks, one that leaves
// one bank always, nested calls, a call through a pointer, each followed by
// accesses to every bank.
TEST(IntBanks, BankBitsAfterCalls)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.options = "--bankqual=require";
    p.files.push_back({"main.c", R"(
bank1 unsigned char a1;
bank2 unsigned char a2 = 10;
bank3 unsigned char a3;
unsigned char a0, r0, r1, r2, r3, r4;
bank2 unsigned char log2[8];
unsigned char two_ways(unsigned char x)
{
    if (x & 1) {
        a3 = x;
        return 1;
    }
    a1 = x;
    return 2;
}
unsigned char in_bank2(void) { a2++; return a2; }
unsigned char nested(unsigned char x) { return two_ways(x) + in_bank2(); }
unsigned char (*fp)(unsigned char) = two_ways;
void main(void)
{
    unsigned char i;
    a0 = two_ways(3);
    r1 = a1; r2 = a2; r3 = a3;
    a2 = two_ways(4);
    r0 = a0 + a1 + a3;
    a1 = in_bank2();
    a3 = a0 + a1;
    for (i = 0; i < 8; i++)
        log2[i] = nested(i) + a1;
    r4 = fp(5) + a3 + a1;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    // the same program on the host
    uint8_t a1 = 0, a2 = 10, a3 = 0, a0, r0, r1, r2, r3, r4, log[8];
    auto two_ways = [&](uint8_t x) -> uint8_t {
        if (x & 1) {
            a3 = x;
            return 1;
        }
        a1 = x;
        return 2;
    };
    auto in_bank2 = [&]() -> uint8_t { return ++a2; };
    a0 = two_ways(3);
    r1 = a1, r2 = a2, r3 = a3;
    a2 = two_ways(4);
    r0 = (uint8_t)(a0 + a1 + a3);
    a1 = in_bank2();
    a3 = (uint8_t)(a0 + a1);
    for (uint8_t i = 0; i < 8; i++) {
        uint8_t t = two_ways(i);
        log[i] = (uint8_t)(t + in_bank2() + a1);
    }
    r4 = (uint8_t)(two_ways(5) + a3 + a1);
    EXPECT_EQ(r.byte("a0"), a0);
    EXPECT_EQ(r.byte("a1"), a1);
    EXPECT_EQ(r.byte("a2"), a2);
    EXPECT_EQ(r.byte("a3"), a3);
    EXPECT_EQ(r.byte("r0"), r0);
    EXPECT_EQ(r.byte("r1"), r1);
    EXPECT_EQ(r.byte("r2"), r2);
    EXPECT_EQ(r.byte("r3"), r3);
    EXPECT_EQ(r.byte("r4"), r4);
    for (unsigned i = 0; i < 8; i++)
        EXPECT_EQ(r.byte("log2", i), log[i]) << i;
}

// Bytes counted down or up in a loop's test (x--, --x, ++x, and a plain
// byte or a value tested), from the edges of the byte's range, a volatile
// counter and counters in other banks among them, on both cores.
TEST(IntLoops, CountersTestedAsTheyCount)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "12F509"}) {
        std::string banks = std::string(chip) == "16F877A" ? "#define FAR bank3\n" : "#define FAR\n";
        c_program p;
        p.chip = chip;
        p.options = "--bankqual=require";
        p.files.push_back({"main.c", banks + R"(
const unsigned char starts[4] = {5, 0, 1, 255};
unsigned char n, r[4], m, rm, k, rk, z, rz, t;
FAR unsigned char far_n, rf;
volatile unsigned char vc;
unsigned char rv;
void main(void)
{
    unsigned char i;
    for (i = 0; i < 4; i++) {
        n = starts[i];
        while (n--)
            r[i]++;
        t += n;
    }
    m = 0;
    do rm++; while (--m);
    m = 1;
    do rm += 2; while (--m);
    k = 250;
    while (++k)
        rk++;
    z = 2;
    if (!--z) rz |= 1;
    if (!--z) rz |= 2;
    if (--z) rz |= 4;
    far_n = 9;
    while (far_n--)
        rf += 3;
    vc = 3;
    while (vc--)
        rv++;
    FINISH();
}
)"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        const uint8_t starts[4] = {5, 0, 1, 255};
        uint8_t t = 0;
        for (unsigned i = 0; i < 4; i++) {
            EXPECT_EQ(r.byte("r", i), starts[i]) << chip << " " << i;
            t = (uint8_t)(t + 255);   // n-- leaves 255 behind
        }
        EXPECT_EQ(r.byte("n"), 255) << chip;
        EXPECT_EQ(r.byte("t"), t) << chip;
        EXPECT_EQ(r.byte("rm"), (256 + 2) & 0xFF) << chip;   // 256 rounds from 0, then one
        EXPECT_EQ(r.byte("m"), 0) << chip;
        EXPECT_EQ(r.byte("rk"), 5) << chip;
        EXPECT_EQ(r.byte("rz"), 2 | 4) << chip;   // 1, then 0, then 255
        EXPECT_EQ(r.byte("rf"), 27) << chip;
        EXPECT_EQ(r.byte("far_n"), 255) << chip;
        EXPECT_EQ(r.byte("rv"), 3) << chip;
        EXPECT_EQ(r.byte("vc"), 255) << chip;
    }
}

// A truth value is the int 0 or 1: beside a signed operand it compares and
// divides as a signed int, whether the compiler decides it or the code does.
TEST(IntComparisons, TruthValuesBesideSignedOperands)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "12F509"}) {
        c_run r = c_run_text(chip, R"(
unsigned int g = 5, r1, r2, r3, r4, r5, r6;
int s = -1;
void main(void)
{
    r1 = (g > 0xAAC7BEF7) >= ((signed char)(-1));
    r2 = (g > 70000) >= -1;
    r3 = (g > 3) >= -1;
    r4 = (g > 3) > s;
    r5 = ((g > 3) / -1) & 0xFF;
    r6 = (g < 70000) < -1;
    FINISH();
}
)");
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        EXPECT_EQ(r.value("r1", 2), 1u) << chip;
        EXPECT_EQ(r.value("r2", 2), 1u) << chip;
        EXPECT_EQ(r.value("r3", 2), 1u) << chip;
        EXPECT_EQ(r.value("r4", 2), 1u) << chip;
        EXPECT_EQ(r.value("r5", 2), 0xFFu) << chip;
        EXPECT_EQ(r.value("r6", 2), 0u) << chip;
    }
}

// ---------------------------------------------------------------------------
// random expressions over variables of every width, against the host
// ---------------------------------------------------------------------------
// The C types by rank; a byte type is promoted to int.
const int_type expr_types[] = {
    {"signed char", 8, true},  {"unsigned char", 8, false}, {"int", 16, true},   {"unsigned int", 16, false},
    {"short long", 24, true},  {"unsigned short long", 24, false}, {"long", 32, true}, {"unsigned long", 32, false},
};

struct typed_value {
    int type;      // index into expr_types
    int64_t value; // as the type holds it
};

// The type both operands take: C's usual arithmetic conversions, with the
// bytes promoted to int first (each wider type holds every value of the
// narrower unsigned ones, so a signed type wins over a narrower unsigned).
int common_type(int a, int b)
{
    a = a < 2 ? 2 : a;
    b = b < 2 ? 2 : b;
    return a > b ? a : b;
}

struct expr_gen {
    uint64_t state;
    std::vector<typed_value> vars;   // v0.. as set at the start of main
    unsigned below(unsigned n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (unsigned)(state >> 33) % n;
    }
    // A random expression: its C text and its value.
    typed_value gen(int depth, std::string *text)
    {
        unsigned r = below(depth >= 3 ? 2 : 10);
        if (r == 0) {
            int v = (int)below((unsigned)vars.size());
            *text = "v" + std::to_string(v);
            return vars[v];
        }
        if (r == 1) {
            int t = 2 + (int)below(6);
            int64_t v = wrap((int64_t)((uint64_t)below(0x10000) << 16 | below(0x10000)) >> below(32), expr_types[t]);
            *text = literal(v, expr_types[t]);
            return {t, v};
        }
        std::string a_text, b_text;
        typed_value a = gen(depth + 1, &a_text);
        if (r == 2) {   // unary
            const char *op = below(2) ? "-" : "~";
            int t = common_type(a.type, a.type);
            *text = std::string("(") + op + a_text + ")";
            return {t, wrap(*op == '-' ? -a.value : ~a.value, expr_types[t])};
        }
        if (r == 3) {   // a cast
            int t = (int)below(8);
            *text = "((" + std::string(expr_types[t].name) + ")" + a_text + ")";
            return {t, wrap(a.value, expr_types[t])};
        }
        if (r == 4) {   // a shift by a constant below the width
            int t = common_type(a.type, a.type);
            int n = (int)below((unsigned)expr_types[t].bits);
            bool left = below(2);
            *text = "(" + a_text + (left ? " << " : " >> ") + std::to_string(n) + ")";
            return {t, host_op(left ? "<<" : ">>", a.value, n, expr_types[t])};
        }
        static const char *ops[] = {"+", "-", "*", "&", "|", "^", "<", "==", ">="};
        std::string op = ops[below(9)];
        typed_value b = gen(depth + 1, &b_text);
        int t = common_type(a.type, b.type);
        *text = "(" + a_text + " " + op + " " + b_text + ")";
        int64_t av = wrap(a.value, expr_types[t]), bv = wrap(b.value, expr_types[t]);
        if (is_comparison(op))
            return {2, host_op(op, av, bv, expr_types[t])};
        return {t, host_op(op, av, bv, expr_types[t])};
    }
};

// Each seed: variables of every type set to random values, then results of
// random expressions; the host computes every one in C's types. CI runs
// seeds 1-12; KESTREL_INTEXPR_SEEDS=N [KESTREL_INTEXPR_FIRST=seed] runs others.
TEST(IntExpressions, RandomExpressionsMatchTheHost)
{
    NEEDS_SIMULATOR();
    const char *count = getenv("KESTREL_INTEXPR_SEEDS"), *first = getenv("KESTREL_INTEXPR_FIRST");
    uint64_t from = first ? strtoull(first, nullptr, 0) : 1;
    uint64_t to = from + (count ? strtoull(count, nullptr, 0) : 12);
    for (uint64_t seed = from; seed < to; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expr_gen g{seed * 0x9E3779B97F4A7C15ull, {}};
        std::string decls;
        std::string set;
        for (int i = 0; i < 8; i++) {
            int t = i;
            int64_t v = wrap((int64_t)((uint64_t)g.below(0x10000) << 16 | g.below(0x10000)), expr_types[t]);
            g.vars.push_back({t, v});
            decls += std::string(expr_types[t].name) + " v" + std::to_string(i) + ";\n";
            set += "v" + std::to_string(i) + " = " + (t < 2 ? "(" + std::string(expr_types[t].name) + ")" +
                                                             std::to_string(v) : literal(v, expr_types[t])) + "; ";
        }
        std::vector<int_case> cases = {{set + "@ = 0;", 0, 4}};
        for (int k = 0; k < 14; k++) {
            std::string text;
            typed_value e = g.gen(0, &text);
            // the result as an unsigned long takes the value, extended by its type
            cases.push_back({"@ = " + text + ";", (int64_t)(uint32_t)e.value, 4});
        }
        run_int_program(cases, decls, "", {});
    }
}

// The run-time helpers' quotient and remainder of 32 bits, as C gives them
// and, for a zero divisor and the most negative value over -1, as
// runtime/README.md documents them.
int64_t helper_divide(int64_t a, int64_t b, bool is_signed, bool remainder)
{
    if (!is_signed) {
        uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
        return remainder ? (ub ? ua % ub : ua) : (ub ? ua / ub : 0xFFFFFFFFu);
    }
    int32_t sa = (int32_t)a, sb = (int32_t)b;
    if (!sb)
        return remainder ? sa : sa < 0 ? 1 : -1;
    if (sa == INT32_MIN && sb == -1)
        return remainder ? 0 : INT32_MIN;
    return remainder ? sa % sb : sa / sb;
}

// A program of every kind of quotient of longs and short longs (signed or
// not, quotient or remainder) calls one helper for all of them, which must
// give what the separate ones give: the edges of the types, zero divisors,
// the most negative value over -1. Each result is folded into a hash the
// host works out alike, on a mid-range and a 12-bit chip.
TEST(IntHelpers, OneHelperTakesEveryKindOfLongQuotient)
{
    NEEDS_SIMULATOR();
    const std::vector<std::pair<int64_t, int64_t>> pairs = {
        {INT32_MIN, -1},   {INT32_MIN, 1},  {-1000000, 37},     {1000000, -37}, {-7, -3},
        {123456789, 0},    {-123456789, 0}, {0, 5},             {INT32_MAX, INT32_MIN},
        {0x7FFFFF, -1},    {-0x800000, -1}, {0x12345678, 0x1234}, {-0x12345678, 0xFFFF5}};
    std::string as, bs;
    for (const auto &[a, b] : pairs) {
        as += (as.empty() ? "" : ", ") + std::to_string(a) + "L";
        bs += (bs.empty() ? "" : ", ") + std::to_string(b) + "L";
    }
    // the 24-bit operands and results: the low three bytes, sign-extended
    // where signed
    auto sext24 = [](int64_t v) { return (int64_t)(((uint32_t)v & 0xFFFFFF) ^ 0x800000) - 0x800000; };
    uint32_t h = 0;
    auto mix = [&h](int64_t r) { h = (h << 1 | h >> 31) ^ (uint32_t)r; };
    for (const auto &[a, b] : pairs) {
        for (bool rem : {false, true})
            mix(helper_divide(a, b, true, rem));
        for (bool rem : {false, true})
            mix(helper_divide(a, b, false, rem));
        for (bool rem : {false, true})
            mix(sext24(helper_divide(sext24(a), sext24(b), true, rem)));
        for (bool rem : {false, true})
            mix(helper_divide(a & 0xFFFFFF, b & 0xFFFFFF, false, rem) & 0xFFFFFF);
    }
    std::string text = "const long pa[] = {" + as + "};\nconst long pb[] = {" + bs + R"(};
long a, b;
unsigned long h;
unsigned char i;
void mix(unsigned long r) { h = (h << 1 | h >> 31) ^ r; }
void main(void)
{
    for (i = 0; i < sizeof pa / sizeof pa[0]; i++) {
        a = pa[i];
        b = pb[i];
        mix(a / b);
        mix(a % b);
        mix((unsigned long)a / (unsigned long)b);
        mix((unsigned long)a % (unsigned long)b);
        mix((short long)a / (short long)b);
        mix((short long)a % (short long)b);
        mix((unsigned short long)a / (unsigned short long)b);
        mix((unsigned short long)a % (unsigned short long)b);
    }
    FINISH();
}
)";
    for (const char *chip : {"16F877A", "16F505"}) {
        c_program p;
        p.chip = chip;
        p.cycles = 20000000;
        p.files.push_back({"main.c", text});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        EXPECT_TRUE(r.symbols.count("___ldivmod")) << chip << ": the shared helper is not called";
        EXPECT_EQ(r.value("h", 4), h) << chip;
    }
}

// x *= y, x /= y and x %= y wider than a byte whose value is tested (an if,
// a while, a mask of it): the helper is called and its value stored and
// tested, in every width.
TEST(IntCompound, ProductsAndQuotientsTestedInConditions)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
unsigned int c = 1000, d = 0xFFF0;
int s = -300;
unsigned long l = 123456UL;
short long t = -70000;
unsigned char n, m, k, j, i;
void main(void)
{
    if (c *= 3) n = 1;
    while ((d /= 3) > 100) m++;
    if ((l *= 7) & 0x80) k = 1;
    if ((s %= 7) < 0) j = 1;
    if (!(t *= -2)) i = 1;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint16_t c = 1000, d = 0xFFF0;
    int16_t s = -300;
    uint32_t l = 123456u;
    int32_t t = -70000;
    uint8_t n = 0, m = 0, k = 0, j = 0, i = 0;
    if ((c = (uint16_t)(c * 3))) n = 1;
    while ((d /= 3) > 100) m++;
    if ((l *= 7) & 0x80) k = 1;
    if ((s = (int16_t)(s % 7)) < 0) j = 1;
    t = (t * -2) & 0xFFFFFF;
    if (!t) i = 1;
    EXPECT_EQ(r.value("c", 2), c);
    EXPECT_EQ(r.value("d", 2), d);
    EXPECT_EQ(r.value("l", 4), l);
    EXPECT_EQ(r.value("s", 2), (uint16_t)s);
    EXPECT_EQ(r.value("t", 3), (uint32_t)t);
    EXPECT_EQ(r.byte("n"), n);
    EXPECT_EQ(r.byte("m"), m);
    EXPECT_EQ(r.byte("k"), k);
    EXPECT_EQ(r.byte("j"), j);
    EXPECT_EQ(r.byte("i"), i);
}

// One bit of a byte, word or long set, cleared and tested, in every form a
// condition takes (x & bit, !(x & bit), == 0, != 0, in if and while), on
// objects in several banks and a volatile one, on both cores.
class IntBits : public testing::TestWithParam<const char *> {};

TEST_P(IntBits, OneBitSetClearedAndTested)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    std::string banks = chip == "16F877A" ? "#define BANKA bank1\n#define BANKB bank3\n"
                                          : "#define BANKA\n#define BANKB\n";
    c_program p;
    p.chip = chip;
    p.files.push_back({"main.c", banks + R"(
#define TESTS(k) \
    if (v & (1 << k)) s1 |= 1 << k; \
    if (!(v & (1 << k))) s2 &= ~(1 << k); \
    if ((v & (1 << k)) == 0) s3++; \
    if ((v & (1 << k)) != 0) s4 += k;
#define WTESTS(k) \
    if (w & (1u << k)) ws |= 1u << k; \
    if (!(w & (1u << k))) wc &= ~(1u << k);
#define LTESTS(k) \
    if ((l & (1ul << k)) != 0) ls |= 1ul << k;
const unsigned char vals[4] = {0x00, 0xFF, 0xA5, 0x5A};
BANKA unsigned char v, s1, s2, s3, s4;
BANKB unsigned char r1[4], r2[4], r3[4], r4[4];
BANKA unsigned int w, ws, wc;
BANKB unsigned long l, ls;
volatile unsigned char vol;
unsigned char loops;
void main(void)
{
    unsigned char i;
    for (i = 0; i < 4; i++) {
        v = vals[i];
        s1 = 0; s2 = 0xFF; s3 = 0; s4 = 0;
        TESTS(0) TESTS(1) TESTS(2) TESTS(3) TESTS(4) TESTS(5) TESTS(6) TESTS(7)
        r1[i] = s1; r2[i] = s2; r3[i] = s3; r4[i] = s4;
    }
    w = 0x8421; w |= 0x0100; w &= ~0x0004u; w |= 0x0001;
    ws = 0; wc = 0xFFFF;
    WTESTS(0) WTESTS(2) WTESTS(5) WTESTS(8) WTESTS(10) WTESTS(13) WTESTS(15)
    l = 0x80000001UL; l |= 1UL << 20; l &= ~(1UL << 31); l |= 0x00000200UL;
    ls = 0;
    LTESTS(0) LTESTS(9) LTESTS(20) LTESTS(31)
    vol = 0x41;
    vol |= 0x10; vol &= ~0x01;
    while (!(vol & 0x80)) { vol += 0x20; loops++; }
    while ((vol & 0x02) == 0 && loops < 10) { vol |= 0x02; loops++; }
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const uint8_t vals[4] = {0x00, 0xFF, 0xA5, 0x5A};
    for (unsigned i = 0; i < 4; i++) {
        uint8_t v = vals[i], zeros = 0, sum = 0;
        for (int k = 0; k < 8; k++) {
            zeros += !(v & (1 << k));
            sum += (v & (1 << k)) ? k : 0;
        }
        EXPECT_EQ(r.byte("r1", i), v) << i;
        EXPECT_EQ(r.byte("r2", i), v) << i;
        EXPECT_EQ(r.byte("r3", i), zeros) << i;
        EXPECT_EQ(r.byte("r4", i), sum) << i;
    }
    uint16_t w = ((0x8421 | 0x0100) & ~0x0004) | 0x0001, ws = 0, wc = 0xFFFF;
    for (int k : {0, 2, 5, 8, 10, 13, 15}) {
        if (w & (1u << k)) ws |= (uint16_t)(1u << k);
        else wc &= (uint16_t)~(1u << k);
    }
    EXPECT_EQ(r.value("w", 2), w);
    EXPECT_EQ(r.value("ws", 2), ws);
    EXPECT_EQ(r.value("wc", 2), wc);
    uint32_t l = ((0x80000001u | (1u << 20)) & ~(1u << 31)) | 0x200u, ls = 0;
    for (int k : {0, 9, 20, 31})
        if (l & (1u << k)) ls |= 1u << k;
    EXPECT_EQ(r.value("l", 4), l);
    EXPECT_EQ(r.value("ls", 4), ls);
    uint8_t vol = (0x41 | 0x10) & ~0x01, loops = 0;
    while (!(vol & 0x80)) { vol += 0x20; loops++; }
    while ((vol & 0x02) == 0 && loops < 10) { vol |= 0x02; loops++; }
    EXPECT_EQ(r.byte("vol"), vol);
    EXPECT_EQ(r.byte("loops"), loops);
}

// Signs of wide variables read from their top bytes' bit 7 (jumps and
// values), and bytes counted to zero in a loop's test (--c != 0, ++c != 0:
// one decfsz or incfsz), on both cores. The small functions' words (14-bit
// cores) pin the short forms: the sign test no subtraction, the counted loop no copy of
// the count.
TEST_P(IntBits, SignBitsAndCountsTestedInPlace)
{
    NEEDS_SIMULATOR();
    struct signs {
        int16_t si;
        int32_t sm;   // 24 bits
        int32_t sl;
    };
    const signs cases[] = {{0, 0, 0}, {-1, -1, -1}, {32767, -8388608, INT32_MIN}, {-32768, 8388607, INT32_MAX},
                           {256, -256, 65536}, {-256, 65536, -65536}};
    std::ostringstream src;
    src << "int si; short long sm; long sl;\nunsigned char r[6], down[3], up[3];\n"
           "unsigned char isneg(long x) { return x < 0; }\n"
           "unsigned char count(unsigned char c)\n{\n    unsigned char s = 0;\n"
           "    do {\n        s += 3;\n    } while (--c != 0);\n    return s;\n}\n"
           "unsigned char signs(void)\n{\n    unsigned char v = 0;\n"
           "    if (si < 0) v |= 1;\n    if (sm < 0) v |= 2;\n    if (sl < 0) v |= 4;\n"
           "    if (sl >= 0) v |= 8;\n    if (si >= 0) v |= 16;\n"
           "    if ((si < 0) != (sm < 0)) v |= 32;\n    v |= isneg(sl) << 6;\n    return v;\n}\n"
           "void main(void)\n{\n    unsigned char c;\n";
    for (size_t i = 0; i < std::size(cases); i++)
        src << "    si = " << cases[i].si << "; sm = " << cases[i].sm << "; sl = " << (int64_t)cases[i].sl
            << "L; r[" << i << "] = signs();\n";
    const unsigned starts[] = {5, 1, 0};
    for (size_t i = 0; i < std::size(starts); i++)
        src << "    down[" << i << "] = count(" << starts[i] << ");\n"
            << "    c = " << (256 - starts[i] - 2) % 256 << "; up[" << i << "] = 0;\n"
            << "    do {\n        up[" << i << "]++;\n    } while (++c != 0);\n";
    src << "    FINISH();\n}\n";
    c_program p;
    p.chip = GetParam();
    p.files.push_back({"main.c", src.str()});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output << "\n" << src.str();
    ASSERT_TRUE(r.finished) << r.log;
    for (size_t i = 0; i < std::size(cases); i++) {
        const signs &c = cases[i];
        int32_t sm = (c.sm << 8) >> 8;
        unsigned want = (c.si < 0) | (sm < 0) << 1 | (c.sl < 0) << 2 | (c.sl >= 0) << 3 | (c.si >= 0) << 4 |
                        ((c.si < 0) != (sm < 0)) << 5 | (c.sl < 0) << 6;
        EXPECT_EQ(r.byte("r", (unsigned)i), (int)want) << i;
    }
    for (size_t i = 0; i < std::size(starts); i++) {
        unsigned rounds = starts[i] ? starts[i] : 256;
        EXPECT_EQ(r.byte("down", (unsigned)i), (int)((rounds * 3) & 0xFF)) << starts[i];
        EXPECT_EQ(r.byte("up", (unsigned)i), (int)((starts[i] + 2) & 0xFF)) << starts[i];
    }
    if (std::string(GetParam()) == "16F505")   // (its functions are entered through a jump elsewhere)
        return;
    auto words = [&](const char *f) {
        return (long)r.symbols["__end_of_" + std::string(f)] - (long)r.symbols["_" + std::string(f)];
    };
    EXPECT_LE(words("isneg"), 5) << "x < 0 is more than its sign bit's test";
    EXPECT_LE(words("count"), 9) << "the counted loop copies its count";
}

INSTANTIATE_TEST_SUITE_P(Chips, IntBits, testing::Values("16F877A", "16F505", "16F690"));

INSTANTIATE_TEST_SUITE_P(Types, IntOperators, testing::ValuesIn(int_types),
                         [](const testing::TestParamInfo<int_type> &info) {
                             std::string n = info.param.name;
                             for (char &c : n)
                                 if (c == ' ')
                                     c = '_';
                             return n;
                         });

} // namespace
