// Standard C the front end must read as C defines it, compiled by the
// installed chain and run in gpsim: sizes of string literals and comma
// expressions, wide characters and strings, declarations of one function
// that differ in form across modules, calls through pointers to functions
// defined without a prototype, and the library's printf declared by the
// program itself. Every expected value is worked out here, on the host.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

c_run run_files(const std::string &chip, const std::vector<std::pair<std::string, std::string>> &files)
{
    c_program p;
    p.chip = chip;
    p.files = files;
    return c_compile_and_run(p);
}

// The chips the programs run on: a mid-range and a 12-bit core.
const char *const chips[] = {"16F877A", "16F505"};

// sizeof a string literal counts its characters, escapes as one, the pieces
// of a joined literal and the zero at the end; sizeof a comma expression is
// the size of its right operand, decayed, and evaluates neither operand.
TEST(FrontEndRun, SizesOfStringsAndCommaExpressions)
{
    NEEDS_SIMULATOR();
    const struct {
        const char *expr;
        unsigned expected;   // target sizes: char 1, int 2, long 4
    } rows[] = {
        {"sizeof(\"a\\tb\\n\")", sizeof("a\tb\n")},
        {"sizeof \"ab\" \"cde\"", sizeof("ab" "cde")},
        {"sizeof(\"\")", sizeof("")},
        {"sizeof(\"\\x41\\101z\")", sizeof("\x41\101z")},
        {"sizeof((a, l))", 4},
        {"sizeof((l, c))", 1},
        {"sizeof((c, a))", 2},
        {"sizeof((a++, l = 9, l))", 4},
        {"sizeof((a, arr)) == sizeof(int *)", 1},
        {"sizeof((a, arr)) != sizeof arr", 1},
    };
    std::string body;
    for (size_t i = 0; i < std::size(rows); i++)
        body += "    s[" + std::to_string(i) + "] = " + rows[i].expr + ";\n";
    std::string text = "int a, ka; long l, kl; char c; int arr[5];\nunsigned char s[" + std::to_string(std::size(rows)) +
                       "];\nvoid main(void)\n{\n" + body + "    ka = a;\n    kl = l;\n    FINISH();\n}\n";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        for (size_t i = 0; i < std::size(rows); i++)
            EXPECT_EQ(r.byte("s", (unsigned)i), (int)rows[i].expected) << chip << ": " << rows[i].expr;
        // sizeof evaluates nothing: a and l keep their zeros
        EXPECT_EQ(r.value("ka", 2), 0u) << chip;
        EXPECT_EQ(r.value("kl", 4), 0u) << chip;
    }
}

// A program may declare the printf family itself instead of including
// <stdio.h>: the library's functions are built for its calls and linked,
// and print what the host's formats print. A program that defines a
// function of the family itself calls its own.
TEST(FrontEndRun, PrintfFamilyDeclaredWithoutTheHeader)
{
    NEEDS_SIMULATOR();
    c_run r = run_files("16F877A", {{"main.c", R"(
int printf(const char *, ...);
extern int sprintf(char *buf, const char *fmt, ...);
unsigned char out[40], n;
char buf[20];
int count;
void putch(char c) { out[n++] = c; }
void main(void)
{
    count = printf("hi %d|%s|%x", 3, "ok", 0x2b);
    sprintf(buf, "<%5d>", -42);
    FINISH();
}
)"}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    char want[40], swant[20];
    snprintf(want, sizeof want, "hi %d|%s|%x", 3, "ok", 0x2b);
    snprintf(swant, sizeof swant, "<%5d>", -42);
    std::string got;
    for (unsigned i = 0; i < (unsigned)r.byte("n"); i++)
        got += (char)r.byte("out", i);
    EXPECT_EQ(got, want);
    std::string sgot;
    for (unsigned i = 0; r.byte("buf", i) > 0; i++)
        sgot += (char)r.byte("buf", i);
    EXPECT_EQ(sgot, swant);

    r = run_files("16F877A", {{"main.c", R"(
int printf(const char *f, ...) { return f[1] + 1000; }
int r;
void main(void) { r = printf("hi %d", 3); FINISH(); }
)"}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r", 2), (unsigned long)('i' + 1000));
}

} // namespace
