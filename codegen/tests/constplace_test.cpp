// Places known when the program is compiled, compiled by the installed chain
// and run in gpsim: members of array elements at constant indices in every
// bank, read and written by name; elements of constant tables read at
// constant indices (integers, structures, pointers to strings and to RAM,
// tables of one- and two-byte pointers whose strings lie in several pages);
// x += a + b made as two compound steps, and the forms that must not be
// (x in its own operand, x reached through a pointer). The host works out
// every value.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

void tool_exit(int) {}

namespace {

// Small enough for the 16F505's banks of 16 bytes.
const char *const places = R"(
struct rec { unsigned char id; int value; unsigned long total; };
bank1 struct rec r1[2];
bank2 struct rec r2[2];
bank3 unsigned char b3[6];
struct small { unsigned char id; unsigned int v; } r0[2];
const unsigned char ctab[] = {3, 141, 59, 26, 53};
const int cints[] = {-300, 1234, 31000};
const struct { unsigned char a; unsigned int b; } cst[] = {{1, 1000}, {2, 2000}, {3, 40000}};
const char *const names[] = {"zero", "one", "two", "three"};
bank3 unsigned char ram1, ram2;
unsigned char *const rptrs[] = {&ram1, &ram2, &b3[4]};
unsigned int checksum;
bank1 unsigned int self;
bank2 unsigned int viap;
bank3 unsigned long lsum;
bank3 unsigned char out[4];
unsigned int *pp;
unsigned char len(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
void main(void)
{
    r1[1].total = 0x12345678; r1[1].value = -2; r1[0].id = 9;
    r2[1].value = 777; r2[1].total = 100000; r2[0].id = 200;
    r0[1].v = 60000; r0[1].id = 17;
    b3[5] = 5;
    checksum = 1000;
    checksum += r1[1].total + b3[5];
    checksum -= r2[1].value + r0[1].id;
    lsum = 5;
    lsum += r2[1].total - r1[1].value;
    checksum += ctab[2] + cints[1] + cst[2].b;
    self = 3;
    self += self + r1[0].id;
    pp = &viap;
    viap = 10;
    viap += *pp + r2[0].id;
    out[0] = len(names[3]);
    out[1] = names[1][1];
    *rptrs[1] = 42;
    ram1 = 7;
    *rptrs[2] += 3;
    out[2] = *rptrs[0] + ctab[4] + cst[2].a + (r0[1].v >> 8);
    FINISH();
}
)";

TEST(ConstantPlaces, MembersTablesAndSumsKeepTheirValues)
{
    NEEDS_SIMULATOR();
    uint16_t checksum = 1000;
    checksum = (uint16_t)(checksum + (0x12345678u + 5u));
    checksum = (uint16_t)(checksum - (777 + 17));
    checksum = (uint16_t)(checksum + (59 + 1234 + 40000u));
    for (const char *chip : {"16F877A", "16F505"}) {
        c_run r = c_run_text(chip, places);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        EXPECT_EQ(r.value("checksum", 2), checksum) << chip;
        EXPECT_EQ(r.value("lsum", 4), 5u + 100000u + 2u) << chip;
        EXPECT_EQ(r.value("self", 2), 3u + 3u + 9u) << chip;
        EXPECT_EQ(r.value("viap", 2), 10u + 10u + 200u) << chip;
        EXPECT_EQ(r.byte("out", 0), 5) << chip;
        EXPECT_EQ(r.byte("out", 1), 'n') << chip;
        EXPECT_EQ(r.byte("out", 2), (7 + 53 + 3 + (60000 >> 8)) & 0xFF) << chip;
        EXPECT_EQ(r.byte("ram1"), 7) << chip;
        EXPECT_EQ(r.byte("ram2"), 42) << chip;
        EXPECT_EQ(r.byte("b3", 4), 3) << chip;
        EXPECT_EQ(r.byte("r1", 0), 9) << chip;
        EXPECT_EQ((unsigned long)r.byte("r1", 10) | (unsigned long)r.byte("r1", 11) << 8 |
                      (unsigned long)r.byte("r1", 12) << 16 | (unsigned long)r.byte("r1", 13) << 24,
                  0x12345678ul)
            << chip;
        EXPECT_EQ(r.byte("r2", 0), 200) << chip;
        EXPECT_EQ((unsigned)r.byte("r2", 8) | (unsigned)r.byte("r2", 9) << 8, 777u) << chip;
        // the members are named where they lie (r1[1].total at 10), the
        // tables' values are constants
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", places});
        p.options = "-S";
        c_run text = c_compile(p);
        ASSERT_EQ(text.status, 0) << chip << text.output;
        std::string body = c_function_text(tool_read(text.dir + "/main.as"), "_main");
        EXPECT_NE(body.find("_r1+10"), std::string::npos) << chip << body;
        EXPECT_EQ(body.find("_names"), std::string::npos) << chip << body;
        EXPECT_EQ(body.find("_ctab"), std::string::npos) << chip << body;
    }
}

// Strings of more than a page of constant data: the table's pointers take
// two bytes, and an element read at a constant index is the string's full
// address (its page too). A table of pointers that may hold RAM addresses
// and strings alike reads each kind right. (The 12-bit cores keep constant
// data within one page.)
TEST(ConstantPlaces, TablesOfTwoBytePointersAcrossPages)
{
    NEEDS_SIMULATOR();
    std::string a(120, 'a'), b(120, 'b'), c(120, 'c');
    std::string text = "const char *const far_names[] = {\"" + a + "\", \"" + b + "\", \"" + c + "x\", \"dd\"};\n" +
                       R"(
char buf[4];
const char *const mixed[] = {"abc", buf};
unsigned char n0, n1, n2, c2, m0, m1, lens;
unsigned char len(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
void main(void)
{
    buf[0] = 'R'; buf[1] = 'a'; buf[2] = 0;
    n0 = len(far_names[0]);
    n1 = len(far_names[1]);
    n2 = len(far_names[2]);
    c2 = far_names[2][120];
    m0 = mixed[0][1];
    m1 = mixed[1][1];
    lens = len(mixed[0]) + len(mixed[1]) + len(far_names[3]);
    FINISH();
}
)";
    for (const char *chip : {"16F877A", "16F628A"}) {
        c_run r = c_run_text(chip, text);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        EXPECT_EQ(r.byte("n0"), 120) << chip;
        EXPECT_EQ(r.byte("n1"), 120) << chip;
        EXPECT_EQ(r.byte("n2"), 121) << chip;
        EXPECT_EQ(r.byte("c2"), 'x') << chip;
        EXPECT_EQ(r.byte("m0"), 'b') << chip;
        EXPECT_EQ(r.byte("m1"), 'a') << chip;
        EXPECT_EQ(r.byte("lens"), 3 + 2 + 2) << chip;
    }
}

} // namespace
