// Volatile objects read for nothing, run in gpsim with its log of register
// reads: each such read reads every byte of the object once, from the lowest
// address up, and an object that is not volatile is not read at all.
#include "csim.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using byte_read = std::pair<std::string, unsigned>;   // a global, the byte of it read

// One form of a read for nothing: the globals it declares (after the
// structure types of the head), the statements of main that make it, the
// globals it logs with their sizes, and the reads the statements must make
// in order, as "name:byte" words.
struct read_form {
    const char *decls;
    const char *stmts;
    std::vector<std::pair<std::string, unsigned>> logged;
    const char *want;
    // in a program of its own: its frames may take the banks where the
    // 12-bit cores' temporaries of the other forms would lie, and gpsim
    // logs no read of bank 0's first bytes through another bank
    bool alone = false;
};

std::vector<byte_read> reads_of(const std::string &text)
{
    std::vector<byte_read> out;
    size_t from = 0;
    while ((from = text.find_first_not_of(' ', from)) != std::string::npos) {
        size_t end = text.find(' ', from), colon = text.find(':', from);
        out.push_back({text.substr(from, colon - from), (unsigned)std::stoul(text.substr(colon + 1, end - colon - 1))});
        from = end;
    }
    return out;
}

const char *const head = "struct sa { char c; int i; long l; };\n"
                         "struct s3 { char c; int i; };\n";

// The forms: objects of 1 to 4 bytes and a structure of 3, read by name,
// as a member (of an element too), as an element at a constant or a
// variable index, through a pointer, in a comma expression, cast to void,
// twice in a row, in the parts of a for header; a volatile member read
// twice for its value; a function's volatile auto (its only one, the
// whole of its block of autos) and parameter; and objects that are not
// volatile, which no statement reads.
const read_form forms[] = {
    {"volatile int a1;", "a1; a1;", {{"a1", 2}}, "a1:0 a1:1 a1:0 a1:1"},
    {"volatile short long a2;", "(void)a2;", {{"a2", 3}}, "a2:0 a2:1 a2:2"},
    {"volatile long a3;", "a3;", {{"a3", 4}}, "a3:0 a3:1 a3:2 a3:3"},
    {"volatile unsigned char a4; volatile struct s3 b4;", "a4, (void)b4;", {{"a4", 1}, {"b4", 3}},
     "a4:0 b4:0 b4:1 b4:2"},
    {"volatile struct sa a5;", "a5.i; (void)a5.l; a5.c;", {{"a5", 7}}, "a5:1 a5:2 a5:3 a5:4 a5:5 a5:6 a5:0"},
    {"volatile int a6[3];", "a6[2]; a6[0];", {{"a6", 6}}, "a6:4 a6:5 a6:0 a6:1"},
    {"volatile long a7[2]; unsigned char k7 = 1;", "a7[k7];", {{"a7", 8}}, "a7:4 a7:5 a7:6 a7:7"},
    {"volatile int a8; volatile long b8; volatile int *p8; volatile long *q8;",
     "p8 = &a8; q8 = &b8; *p8; (void)*q8;", {{"a8", 2}, {"b8", 4}}, "a8:0 a8:1 b8:0 b8:1 b8:2 b8:3"},
    {"volatile int a9; volatile long b9;", "(a9, b9);", {{"a9", 2}, {"b9", 4}}, "a9:0 a9:1 b9:0 b9:1 b9:2 b9:3"},
    {"volatile int a10; volatile long b10; unsigned char n10;", "for (a10; n10 < 2; n10++, b10) ;",
     {{"a10", 2}, {"b10", 4}}, "a10:0 a10:1 b10:0 b10:1 b10:2 b10:3 b10:0 b10:1 b10:2 b10:3"},
    {"volatile struct sa a11; volatile struct sa *p11;", "p11 = &a11; p11->l; p11->i;", {{"a11", 7}},
     "a11:3 a11:4 a11:5 a11:6 a11:1 a11:2"},
    {"volatile struct s3 a12[2]; unsigned char k12 = 1;", "a12[k12].i; a12[1].i;", {{"a12", 6}},
     "a12:4 a12:5 a12:4 a12:5"},
    {"volatile struct s3 a14; unsigned char r14;", "r14 = a14.c; r14 = a14.c; (void)a14.c;", {{"a14", 3}},
     "a14:0 a14:0 a14:0"},
    {"void f15(unsigned char c, volatile int p) { volatile long x; x = c; x; p; (void)(p, x); }", "f15(5, 0x1234);",
     {{"f15_x", 4}, {"f15_p", 2}},
     "f15_x:0 f15_x:1 f15_x:2 f15_x:3 f15_p:0 f15_p:1 f15_p:0 f15_p:1 f15_x:0 f15_x:1 f15_x:2 f15_x:3", true},
    {"int a13; long b13; struct s3 c13; int *p13;", "a13; b13; c13.i; (void)c13.c; p13 = &a13; *p13; (a13, b13);",
     {{"a13", 2}, {"b13", 4}, {"c13", 3}}, ""},
};

}   // namespace

// Every form on both cores, the 12-bit chips' programs split in parts their
// RAM holds; on the 14-bit chips the timer's register pair too, declared as
// one object.
TEST(Volatile, ReadForNothingReadsEveryByteInOrder)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    const unsigned count = sizeof forms / sizeof forms[0];
    struct chip_run {
        const char *chip;
        unsigned parts;
        bool timer1;
    };
    for (auto [chip, parts, timer1] : {chip_run{"16F877A", 1, true}, {"16F628A", 1, true}, {"16F505", 2, false},
                                       {"12F508", 7, false}}) {
        std::vector<std::vector<unsigned>> programs(parts);
        for (unsigned f = 0, shared = 0; f < count; f++)
            if (forms[f].alone)
                programs.push_back({f});
            else
                programs[shared++ % parts].push_back(f);
        for (unsigned part = 0; part < programs.size(); part++) {
            c_program p;
            p.chip = chip;
            std::string decls = head, body;
            std::vector<byte_read> want;
            for (unsigned f : programs[part]) {
                decls += std::string(forms[f].decls) + "\n";
                body += std::string("    ") + forms[f].stmts + "\n";
                p.logged.insert(p.logged.end(), forms[f].logged.begin(), forms[f].logged.end());
                for (const byte_read &b : reads_of(forms[f].want))
                    want.push_back(b);
            }
            if (timer1 && part == 0) {   // TMR1L and TMR1H at 0Eh
                decls += "volatile unsigned int timer1 @ 0x0E;\n";
                body += "    timer1;\n";
                p.logged.push_back({"timer1", 2});
                want.push_back({"timer1", 0});
                want.push_back({"timer1", 1});
            }
            std::string text = decls + "void main(void)\n{\n" + body + "    FINISH();\n}\n";
            p.files.push_back({"main.c", text});
            c_run r = c_compile_and_run(p);
            ASSERT_EQ(r.status, 0) << chip << "\n" << r.output << "\n" << text;
            ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
            std::string got, expected;
            for (const byte_read &b : r.reads)
                got += b.first + ":" + std::to_string(b.second) + " ";
            for (const byte_read &b : want)
                expected += b.first + ":" + std::to_string(b.second) + " ";
            EXPECT_EQ(got, expected) << chip << " part " << part << "\n" << text << "\nfolder " << r.dir;
        }
    }
}
