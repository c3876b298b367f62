// Lines firmware is made of, compiled by the installed chain and run in
// gpsim on both cores: bits turned over and combined, variables rotated in
// place, a variable stored from a value that reads it through a pointer,
// and tests right after a store that the compiler decides itself.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

// A statement that leaves its result in @, and the value it must leave
// there (worked out by hand, or by the host where the test says so).
struct row {
    std::string text;
    uint32_t want;
};

// The rows as one program: @ of row i is the byte (or `bytes` bytes) r_i;
// a few rows per function so that every function fits a page of the
// 12-bit cores.
void run_program(const std::string &chip, const std::string &decls, const std::vector<row> &rows, unsigned bytes)
{
    std::ostringstream src;
    src << decls;
    const char *type = bytes == 1 ? "unsigned char" : bytes == 2 ? "unsigned int" : "unsigned long";
    for (size_t i = 0; i < rows.size(); i++)
        src << type << " r_" << i << ";\n";
    const size_t per_function = 6;
    for (size_t i = 0; i < rows.size(); i++) {
        if (i % per_function == 0)
            src << (i ? "}\n" : "") << "void part" << i / per_function << "(void)\n{\n";
        std::string t = rows[i].text;
        for (size_t at; (at = t.find('@')) != std::string::npos;)
            t.replace(at, 1, "r_" + std::to_string(i));
        src << "    " << t << "\n";
    }
    src << (rows.empty() ? "" : "}\n") << "void main(void)\n{\n";
    for (size_t k = 0; k * per_function < rows.size(); k++)
        src << "    part" << k << "();\n";
    src << "    FINISH();\n}\n";
    c_program p;
    p.chip = chip;
    p.files.push_back({"main.c", src.str()});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << chip << "\n" << r.output << "\n" << src.str();
    ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(r.value("r_" + std::to_string(i), bytes), rows[i].want) << chip << ": " << rows[i].text;
}

// The rows in programs of `per_program` rows each (the first row, which
// sets the stage, begins every program), small enough for the chip's RAM.
void run_rows(const std::string &chip, const std::string &decls, const std::vector<row> &rows,
              unsigned bytes = 1, size_t per_program = 64, bool first_sets_up = false)
{
    size_t from = first_sets_up ? 1 : 0;
    for (size_t at = from; at < rows.size(); at += per_program) {
        std::vector<row> part;
        if (first_sets_up)
            part.push_back(rows[0]);
        for (size_t i = at; i < rows.size() && i < at + per_program; i++)
            part.push_back(rows[i]);
        run_program(chip, decls, part, bytes);
    }
}

class FirmwareChips : public testing::TestWithParam<const char *> {};

// A bit object negated, turned over (b = !b, b ^= 1, b = b ? 0 : 1, ~b),
// given another's negation, combined with bits and bytes by &= |= ^=, read
// as a byte and negated into one, and the value of such a store used again.
// A chip's port pins take the same lines.
TEST_P(FirmwareChips, BitsNegatedToggledAndCombined)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    bool baseline = chip == "16F505";
    std::string pin = baseline ? "RC1" : "RB1";
    std::vector<row> rows = {
        {"b = 0; b = !b; @ = b;", 1},
        {"b = 1; b = !b; @ = b;", 0},
        {"c = 1; b = !c; @ = b;", 0},
        {"c = 0; b = 1; b = !c; @ = b;", 1},
        {"b = 1; x = !b; @ = x;", 0},
        {"b = 0; x = !b; @ = x;", 1},
        {"b = 0; b ^= 1; @ = b;", 1},
        {"b = 1; b ^= 1; @ = b;", 0},
        {"b = 1; b ^= 0; @ = b;", 1},
        {"b = 0; c = 1; b ^= c; @ = b;", 1},
        {"b = 1; c = 0; b ^= c; @ = b;", 1},
        {"b = 1; x = 5; b ^= x; @ = b;", 0},
        {"b = 1; x = 0; b ^= x; @ = b;", 1},
        {"b = 1; x = 0; b &= x; @ = b;", 0},
        {"b = 1; x = 3; b &= x; @ = b;", 1},
        {"b = 1; c = 0; b &= c; @ = b;", 0},
        {"b = 1; c = 1; b &= c; @ = b;", 1},
        {"b = 0; c = 1; b |= c; @ = b;", 1},
        {"b = 0; c = 0; b |= c; @ = b;", 0},
        {"b = 0; x = 9; b |= x; @ = b;", 1},
        {"b = 1; b = b ? 0 : 1; @ = b;", 0},
        {"b = 0; b = ~b; @ = b;", 1},
        {"b = 0; i = !b; @ = i;", 1},
        {"b = 0; c = b = !b; @ = b + 2 * c;", 3},
        {"c = 1; x = (b = !c); @ = x + 2 * b;", 0},
        {"d = 1; d = !d; d = !d; @ = d;", 1},
        {"b = 1; e = 0; e = !b; e = !e; @ = e;", 1},
        {pin + " = 0; " + pin + " = !" + pin + "; " + pin + " ^= 1; @ = 7;", 7},
    };
    run_rows(chip, "#include <zeph.h>\nbit b, c, d;\nbit e;\nunsigned char x;\nint i;\n", rows);
}

// x = (x << k) op (x >> w - k) of an unsigned variable (op | + ^, either
// order) is x rotated in place: every count of every size, against the
// host's rotation.
TEST_P(FirmwareChips, VariablesRotatedInPlace)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    bool baseline = chip == "16F505";
    struct width {
        const char *type;
        unsigned bits;
        const char *suffix;
    };
    const width widths[] = {{"unsigned char", 8, ""},
                            {"unsigned int", 16, "u"},
                            {"unsigned short long", 24, "ul"},
                            {"unsigned long", 32, "ul"}};
    for (const width &w : widths) {
        if (baseline && w.bits > 16)
            continue;   // the rows of the wide types fill more than a 12-bit page
        uint64_t mask = (1ull << w.bits) - 1, v = 0x9E3779B97F4A7C15ull & mask;
        std::vector<row> rows;
        const char *ops[] = {"|", "+", "^"};
        for (unsigned k = 1; k < w.bits; k++) {
            const char *op = ops[k % 3];
            std::string lhs = "(v << " + std::to_string(k) + ")", rhs = "(v >> " + std::to_string(w.bits - k) + ")";
            std::string e = k % 2 ? lhs + " " + op + " " + rhs : rhs + " " + op + " " + lhs;
            uint64_t want = ((v << k) | (v >> (w.bits - k))) & mask;
            rows.push_back({"v = " + std::to_string(v) + w.suffix + "; v = " + e + "; @ = v == " +
                                std::to_string(want) + w.suffix + ";",
                            1});
        }
        run_rows(chip, std::string(w.type) + " v;\n", rows);
    }
}

// x = *p op e with p at x, e a run-time helper's product or remainder, a
// call or a plain variable: *p is read before x is written (it was read
// after x had been given e's value). Objects of every width, globals and a
// local whose address is taken; the values are the host's.
TEST_P(FirmwareChips, StoresFromValuesReadThroughAPointerToTheTarget)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    std::vector<row> rows = {
        {"pi = &ix; pl = &lx; q0 = &g0; @ = 0;", 0},
        {"ix = 1; g = 0; ix = *pi + g * g; @ = ix;", 1},
        {"ix = 1000; g = 7; ix = *pi + g * g; @ = ix;", 1049},
        {"ix = 300; g = 5; ix = g * g - *pi; @ = (unsigned int)ix;", (uint32_t)(25 - 300) & 0xFFFF},
        {"lx = 1; g = 0; lx = *pl | (g % 5); @ = lx;", 1},
        {"lx = 0x10000; g = 13; lx = *pl | (g % 5); @ = lx == 0x10003;", 1},
        {"lx = 70000; lx = *pl + twice(3); @ = lx == 70006;", 1},
        {"g0 = 0x21; g0 = *q0 | fn(0x56); @ = g0;", 0x77},
        {"g0 = 0x21; g = 3; g0 = *q0 * g; @ = g0;", 0x63},
        {"ix = 5; ix = twice(*pi) + *pi; @ = ix;", 15},
        {"ix = 40; h = 2; ix = (*pi << 2) + h; @ = ix;", 162},
        {"@ = local(9);", (9 + 9 * 9) & 0xFFFF},
    };
    run_rows(chip, R"(int ix, *pi, h;
long lx, *pl;
unsigned char g, g0, *q0;
unsigned char fn(unsigned char a) { return a; }
int twice(int a) { return 2 * a; }
int local(unsigned char k) { int y = k, *py = &y; y = *py + k * k; return y; }
)",
             rows, 2, chip == "16F505" ? 6 : 64, true);
}

// A test right after its variable is given a constant is decided when the
// program is compiled: the constant as the tested expression reads it (a
// bit holds its truth, a cast to a signed type of the same size sees
// the sign).
TEST_P(FirmwareChips, TestsAfterAStoreSeeTheValueAsRead)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    std::vector<row> rows = {
        {"@ = 0; b = 1; if (!b) @ = 1;", 0},
        {"@ = 0; b = 1; if (b) @ = 1; else @ = 2;", 1},
        {"@ = 0; b = 0; if (!b) @ = 1;", 1},
        {"@ = 0; b = 2; if (b) @ = 1; else @ = 2;", 1},
        {"@ = 0; u = 0x8000; if ((int)u < 0) @ = 1; else @ = 2;", 1},
        {"@ = 0; x = 0x80; if ((signed char)x >= 0) @ = 1; else @ = 2;", 2},
        {"@ = 0; x = 0x7F; if ((signed char)x >= 0) @ = 1; else @ = 2;", 1},
        {"@ = 0; s = -1; if ((unsigned char)s == 255) @ = 1;", 1},
    };
    run_rows(chip, "bit b;\nunsigned int u;\nunsigned char x;\nsigned char s;\n", rows);
}

// Bit-fields read and written through a pointer and in array elements at a
// variable index: read, tested, returned, negated, stepped before and
// after, compound-assigned, and a stored field's value used. The first row
// fills the cells (a = i, c = 15 - i) and points p at s.
TEST_P(FirmwareChips, BitFieldsThroughPointersAndIndexes)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    std::vector<row> rows = {
        {"for (i = 0; i < 4; i++) { cells[i].a = i; cells[i].b = 0; cells[i].c = 15 - i; } "
         "s.a = 5; s.b = 0; s.c = 9; s.d = 1; p = &s; @ = 0;",
         0},
        {"@ = p->c;", 9},
        {"@ = 0; if (p->d) @ = 7;", 7},
        {"@ = field_c(p);", 9},
        {"p->b = !p->b; @ = s.b; p->b = !p->b;", 1},
        {"p->c++; @ = s.c; p->c--;", 10},
        {"@ = p->a++; @ += 10 * s.a; p->a = 5;", 65},
        {"@ = --p->c; p->c = 9;", 8},
        {"@ = (p->a = 2); @ += 10 * s.a; p->a = 5;", 22},
        {"p->c += 3; @ = s.c; p->c = 9;", 12},
        {"p->a |= 2; @ = s.a; p->a = 5;", 7},
        {"i = 2; @ = cells[i].a + cells[i].c;", 15},
        {"@ = 0; cells[2].b = 1; cells[3].b = 1; for (i = 0; i < 4; i++) if (cells[i].b) @ += cells[i].a; "
         "cells[2].b = 0; cells[3].b = 0;",
         5},
        {"i = 1; cells[i].a += 2; cells[i].c--; @ = 16 * cells[1].a + cells[1].c;", 16 * 3 + 13},
        {"i = 3; @ = cells[i].c++; @ += 16 * cells[3].c;", 12 + 16 * 13},
        {"i = 0; cells[i].b ^= 1; @ = (cells[0].b ^= 1) + 2 * cells[0].b;", 0},
    };
    run_rows(chip, R"(struct S { unsigned a : 3; unsigned b : 1; unsigned c : 4; unsigned d : 1; };
struct S s, cells[4], *p;
unsigned char i;
unsigned char field_c(struct S *q) { return q->c; }
)",
             rows, 1, chip == "16F505" ? 8 : 64, true);
}

// Pointers to arrays: (*rp)[i], rp[i][j], **rp, one stepped by whole rows,
// passed to a function, of three dimensions and as a structure member;
// sizeof of what they point at. The first row fills m[i][j][k] = 100i +
// 10j + k.
TEST_P(FirmwareChips, PointersToArrays)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    std::vector<row> rows = {
        {"for (i = 0; i < 2; i++) for (j = 0; j < 3; j++) for (k = 0; k < 4; k++) m[i][j][k] = 100 * i + 10 * j + "
         "k; rp = m[1]; p3 = m; @ = 0;",
         0},
        {"@ = (*rp)[1];", 101},
        {"@ = rp[2][3];", 123},
        {"@ = **rp;", 100},
        {"rp++; @ = rp[1][2]; rp--;", 122},
        {"i = 2; j = 1; @ = cell(m[0], i, j);", 21},
        {"@ = p3[1][2][3];", 123},
        {"@ = (*p3)[1][2];", 12},
        {"@ = ***p3 + 1;", 1},
        {"r.row = m[1]; @ = r.row[2][1];", 121},
        {"@ = sizeof(*rp) + 10 * sizeof(*p3);", 4 + 10 * 12},
    };
    run_rows(chip, R"(unsigned char m[2][3][4];
unsigned char (*rp)[4], (*p3)[3][4];
struct { unsigned char (*row)[4]; } r;
unsigned char i, j, k;
unsigned char cell(unsigned char (*q)[4], unsigned char a, unsigned char b) { return q[a][b]; }
)",
             rows, 1, chip == "16F505" ? 8 : 64, true);
}

// Compound division of a signed object reached through an index or a
// pointer by an unsigned power of two: the division is unsigned (the
// object converted to the divisor's type) unless the object's type holds
// every value of the divisor's.
TEST_P(FirmwareChips, SignedObjectsDividedByUnsignedPowersOfTwo)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    std::vector<row> rows = {
        {"g = 2; pi = &ix; psc = &sc; @ = 0;", 0},
        {"a[2] = -100; a[g] /= 16u; @ = (unsigned int)a[2];", (uint32_t)(uint16_t)(65436u / 16u)},
        {"ix = -100; *pi /= 16u; @ = (unsigned int)ix;", (uint32_t)(uint16_t)(65436u / 16u)},
        {"sc = -100; *psc /= 0x80UL; @ = (unsigned char)sc;", 0xFF},
        {"sc = -100; *psc /= 4u; @ = (unsigned char)sc;", (uint8_t)(0xFF9Cu / 4u)},
        {"a[2] = -100; a[g] %= 16u; @ = (unsigned int)a[2];", 65436u % 16u},
        {"a[2] = -100; a[g] /= 16; @ = (unsigned int)a[2];", (uint32_t)(uint16_t)(-100 / 16)},
    };
    std::string decls = "int a[4], ix, *pi;\nsigned char sc, *psc;\nunsigned char g;\n";
    if (chip != "16F505") {   // (the long's division and its frame fill the small chip's bank)
        decls += "long lx, *pl;\n";
        rows[0].text += " pl = &lx;";
        rows.push_back({"lx = -100000; *pl /= 16u; @ = (unsigned int)lx;", (uint32_t)(uint16_t)(-100000 / 16)});
    }
    run_rows(chip, decls, rows, 2, chip == "16F505" ? 3 : 64, true);
}

// The value of a structure assignment used: stored again, and a member of
// it read (the structures hold a nested structure and an array). The first
// row fills t[1] and clears the rest.
TEST_P(FirmwareChips, StructureAssignmentsUsedAsValues)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    std::vector<row> rows = {
        {"t[1].n.a = 11; t[1].n.b = 2222; for (i = 0; i < 2; i++) t[1].arr[i] = i + 1; t[0] = l3 = l2 = zero; "
         "@ = 0;",
         0},
        {"l2 = t[0] = t[1]; @ = l2.n.a + 16 * t[0].arr[1];", 11 + 16 * 2},
        {"l2 = t[0] = t[1]; @ = l2.n.b == 2222 && t[0].n.b == 2222 && l2.arr[0] == 1;", 1},
        {"l3.n.a = 77; @ = (t[2] = l3).n.a + t[2].n.a;", 154},
        {"l3.arr[1] = 9; @ = (l2 = l3).arr[1] + l2.arr[1];", 18},
        {"i = 2; l3.n.a = 5; @ = (t[i] = l3).n.a + t[2].n.a;", 10},
    };
    run_rows(chip, R"(struct In { unsigned char a; int b; };
struct L { struct In n; unsigned char arr[2]; };   // (three fit a bank of the 12-bit chip)
struct L t[3], l2, l3, zero;
unsigned char i;
)",
             rows, 1, 64, true);
}

// A switch on a byte widened by the promotion (b & 3, a char) is made on
// the byte: negative cases of a signed char, the values at both ends.
TEST_P(FirmwareChips, SwitchesOnPromotedBytes)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    std::vector<row> rows;
    for (int b : {0, 1, 2, 3, 6, 255})
        rows.push_back({"b = " + std::to_string(b) + "; @ = on_low(b);", (uint32_t)((b & 3) == 0 ? 1 : (b & 3) == 1 ? 7 : (b & 3) == 2 ? 9 : 3)});
    for (int c : {-56, 56, -1, 0, 127, -128})
        rows.push_back({"c = " + std::to_string(c) + "; @ = on_signed(c);",
                        (uint32_t)(c == -56 ? 2 : c == 56 ? 4 : c == -1 ? 5 : c == -128 ? 7 : 6)});
    rows.push_back({"b = 0; @ = on_char(b);", 11});
    rows.push_back({"b = 255; @ = on_char(b);", 13});
    rows.push_back({"b = 9; @ = on_char(b);", 12});
    run_rows(chip, R"(unsigned char b;
signed char c;
unsigned char on_low(unsigned char v)
{
    switch (v & 3) { case 0: return 1; case 1: return 7; case 2: return 9; default: break; }
    return 3;
}
unsigned char on_signed(signed char v)
{
    switch (v) { case -128: return 7; case -56: return 2; case 56: return 4; case -1: return 5; default: return 6; }
}
unsigned char on_char(unsigned char v)
{
    switch (v) { case 0: return 11; case 255: return 13; default: return 12; }
}
)",
             rows);
}

// The header's single-instruction macros (NOP, CLRWDT, and di/ei where
// INTCON has GIE) in a program whose in-line assembly, in asm() and in a
// #asm block, reads one C object and writes others: C reads what the
// assembly left in one, and the other, which C never names, is kept and
// placed all the same.
TEST_P(FirmwareChips, InstructionMacrosAndAssemblyNamingObjects)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.chip = GetParam();
    p.files.push_back({"main.c", R"(unsigned char given, from_asm, seen, only_asm, gie_off, gie_on;
void main(void)
{
    given = 0x21;
    NOP();
    CLRWDT();
#ifdef _16F877A
    ei();
    gie_on = GIE;
    di();
    gie_off = GIE;
#endif
    asm("movlw 12h");
    asm("addwf _given,w");
    asm("movwf _from_asm");
#asm
    incf _from_asm,f
    incf _from_asm,f
    movwf _only_asm
#endasm
    NOP();
    seen = from_asm + 1;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("from_asm", 1), 0x35u);
    EXPECT_EQ(r.value("seen", 1), 0x36u);
    EXPECT_EQ(r.value("only_asm", 1), 0x33u);
    if (p.chip == "16F877A") {
        EXPECT_EQ(r.value("gie_on", 1), 1u);
        EXPECT_EQ(r.value("gie_off", 1), 0u);
    }
}

// SLEEP() with the watchdog on: the watchdog's time-out wakes the chip,
// which goes on after the instruction with TO and PD clear in STATUS; a
// persistent object tells the run from a reset. The start-up code kept
// STATUS of the power-on reset, both bits set, for the program to read.
TEST(FirmwareSleep, WatchdogWakesTheChipAfterSleep)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.prelude = false;
    p.cycles = 10000000;
    p.options = "--runtime=+resetbits";
    p.files.push_back({"main.c", R"(#include <zeph.h>
__CONFIG(_FOSC_HS & _WDT_ON & _LVP_OFF);
volatile unsigned char test_done;
persistent unsigned char runs;
unsigned char woke, status_bits, at_reset, timed_out, powered_down;
void main(void)
{
    runs++;
    at_reset = __resetbits & 0x18;
    timed_out = __timeout;
    powered_down = __powerdown;
    OPTION_REG = 0x08;   /* the prescaler the watchdog's, 1:1 */
    CLRWDT();
    SLEEP();
    NOP();
    status_bits = STATUS & 0x18;
    woke = 1;
    test_done = 1;
    for (;;)
        CLRWDT();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("woke", 1), 1u);
    EXPECT_EQ(r.value("status_bits", 1), 0u);
    EXPECT_EQ(r.value("runs", 1), 1u);
    EXPECT_EQ(r.value("at_reset", 1), 0x18u);
    EXPECT_EQ(r.value("timed_out", 1), 1u);
    EXPECT_EQ(r.value("powered_down", 1), 1u);
}

// #pragma psect renames a function's psect: the link places it by the new
// name (here on the second page, called across the page from main) and the
// map shows it; the old name is gone.
TEST(FirmwarePsects, RenamedTextPsectIsPlacedByItsNewName)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.options = "-L-Pmytext=0800h -mmain.map";
    p.files.push_back({"main.c", R"(#pragma psect text1=mytext
unsigned char x, y;
void f(void) { x += 1; }
void g(void) { x += 2; y = x; }
void main(void) { x = 10; f(); g(); FINISH(); }
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("y", 1), 13u);
    std::string map = tool_read(r.dir + "/main.map");
    size_t at = map.find("mytext          000800  ");
    ASSERT_NE(at, std::string::npos) << map;
    EXPECT_NE(map.substr(at + 24, 6), "000000") << map;   // code lies there
    EXPECT_EQ(map.find(" text1 "), std::string::npos) << map;
}

// The user's code is warned of a local read that nothing gives a value
// (once per variable, a compound assignment being a read), of an
// indirection through a pointer with no target, and of a conversion
// between pointers to objects of other kinds; variables given values only
// later in a loop, or whose address is taken, are not. The printf source
// compiled with the program is not the user's: it warns of nothing.
TEST(FirmwareWarnings, UnsetLocalsUntargetedPointersAndUnsafeConversions)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(#include <stdio.h>
void putch(char c) { (void)c; }
unsigned char *gp, r, bytes[4]; struct rec { char tag[3]; int key; } ra, rb, rc;
void fill(unsigned char *d) { *d = 1; }
void main(void) {
    unsigned char a, b, c, *q, i, prev, k;
    int n = 3;
    a = 5;
    b += 1;
    r = *q;
    r = c + c;
    for (i = 0; i < 3; i++) { if (i) r += prev; prev = i; }
    fill(&k);
    r = *gp + n + a + k + b;
    *(unsigned int *)&bytes[0] = 0x1234; rc = ra.key > rb.key ? ra : rb;
    printf("%d", r);
    FINISH();
}
)"});
    c_run run = c_compile(p);
    ASSERT_EQ(run.status, 0) << run.output;
    auto lines_of = [&](unsigned n) {
        std::vector<std::string> out;
        std::istringstream in(run.output);
        for (std::string line; std::getline(in, line);)
            if (line.find("(" + std::to_string(n) + ")") != std::string::npos)
                out.push_back(line);
        return out;
    };
    std::vector<std::string> unset = lines_of(1257), untargeted = lines_of(1230), unsafe = lines_of(1264);
    ASSERT_EQ(unset.size(), 3u) << run.output;
    EXPECT_NE(unset[0].find("main.c: 9:"), std::string::npos) << run.output;   // b += 1
    EXPECT_NE(run.output.find("\"q\" is used"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"c\" is used"), std::string::npos) << run.output;
    ASSERT_EQ(untargeted.size(), 2u) << run.output;
    EXPECT_NE(untargeted[0].find("main.c: 10:"), std::string::npos) << run.output;
    EXPECT_NE(untargeted[1].find("main.c: 14:"), std::string::npos) << run.output;
    // (a member read in the condition of a ?: of structures is none)
    ASSERT_EQ(unsafe.size(), 1u) << run.output;
    EXPECT_NE(unsafe[0].find("main.c: 15:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("doprnt"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Chips, FirmwareChips, testing::Values("16F877A", "16F505"));

} // namespace
