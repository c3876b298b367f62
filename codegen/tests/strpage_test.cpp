// Strings and constant data that one pointer reaches, on the 12-bit cores
// where they crowd the first half of page 0 beside the stubs and start-up
// code: they lie in the first half of another page, read by the dispatcher
// at their start. Compiled by the installed chain and run in gpsim; every
// character is read at run time into a hash and a count worked out here.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

// Messages of `total` bytes (their terminators counted), of lengths that
// vary, each character from its place so that no two strings share a tail.
std::vector<std::string> messages(unsigned total, unsigned seed)
{
    std::vector<std::string> out;
    unsigned left = total, k = 0;
    while (left) {
        unsigned len = 20 + (k * 7 + seed) % 31;   // with its terminator
        if (len >= left || left - len < 12)
            len = left;
        std::string s;
        for (unsigned j = 0; j + 1 < len; j++)
            s += (char)('!' + (j * 5 + k * 11 + seed) % 90);
        if (s.find('"') != std::string::npos || s.find('\\') != std::string::npos || s.find('?') != std::string::npos)
            for (char &c : s)
                if (c == '"' || c == '\\' || c == '?')
                    c = 'q';
        out.push_back(s);
        left -= len;
        k++;
    }
    return out;
}

// The hash putch keeps: h = h * 9 + c over 16 bits.
void hash_on_host(const std::vector<std::string> &msgs, unsigned *h, unsigned *n)
{
    *h = *n = 0;
    for (const std::string &m : msgs)
        for (char c : m) {
            *h = (*h * 9 + (unsigned char)c) & 0xFFFF;
            (*n)++;
        }
}

// The steps of a function of some length, so that code competes for the
// pages: v mixed with a[] in `lines` steps; mix_on_host does the same.
std::string mix_body(unsigned lines)
{
    std::string body;
    for (unsigned j = 0; j < lines; j++)
        body += "    v = (unsigned char)(v * " + std::to_string(3 + j) + " + a[" + std::to_string(j % 4) + "]) ^ " +
                std::to_string((j * 17) % 251) + ";\n    a[" + std::to_string((j + 1) % 4) + "] += v;\n";
    return body;
}

unsigned char mix_on_host(unsigned lines)
{
    unsigned char a[4] = {1, 2, 3, 4}, v = 5;
    for (unsigned j = 0; j < lines; j++) {
        v = (unsigned char)((unsigned char)(v * (3 + j) + a[j % 4]) ^ ((j * 17) % 251));
        a[(j + 1) % 4] = (unsigned char)(a[(j + 1) % 4] + v);
    }
    return v;
}

struct string_case {
    const char *chip;
    unsigned total;       // bytes of the strings, terminators counted
    unsigned mix;         // steps of the long function (0: none)
    bool nested = false;  // the messages put by a function main calls (put then entered by a jump,
                          // a return point in jmp_tab for each message)
};

void PrintTo(const string_case &c, std::ostream *os)
{
    *os << c.chip << " " << c.total << " bytes, " << c.mix << " steps" << (c.nested ? ", nested" : "");
}

class StringPages : public testing::TestWithParam<string_case> {};

// Messages printed through a putch that stores each character into a
// volatile global and a hash, by a function that all of them reach (one
// group: one page); sizes from what fits beside the stubs to the most a
// one-byte pointer reaches (254), across the point where the strings
// would pass 0x100 at the end of jmp_tab.
TEST_P(StringPages, EveryCharacterRead)
{
    NEEDS_SIMULATOR();
    const string_case &c = GetParam();
    std::vector<std::string> msgs = messages(c.total, c.total);
    std::string text = "unsigned int h, n;\nvolatile unsigned char out;\nunsigned char a[4] = {1, 2, 3, 4}, v = 5;\n"
                       "void putch(char c)\n{\n    out = c;\n    h = h * 9 + (unsigned char)c;\n    n++;\n}\n"
                       "void put(const char *s)\n{\n    while (*s)\n        putch(*s++);\n}\n";
    if (c.mix)
        text += "void mix(void)\n{\n" + mix_body(c.mix) + "}\n";
    std::string puts;
    for (const std::string &m : msgs)
        puts += "    put(\"" + m + "\");\n";
    if (c.nested)
        text += "void say(void)\n{\n" + puts + "}\n";
    text += "void main(void)\n{\n" + (c.nested ? "    say();\n" : puts);
    if (c.mix)
        text += "    mix();\n";
    text += "    FINISH();\n}\n";
    c_program p;
    p.chip = c.chip;
    p.files.push_back({"main.c", text});
    p.cycles = 5000000;
    // (gpsim has no 16F57: its program is linked, not run)
    bool run = c_can_simulate(c.chip);
    c_run r = run ? c_compile_and_run(p) : c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    // the dispatcher and the address after the last byte in one block that
    // a computed jump reaches: the first half of a page on the 12-bit cores
    unsigned dir = r.symbols["stringdir"], block = std::string(c.chip) == "16F877A" ? 0x100 : 0x200;
    EXPECT_LT(dir % block + c.total, 0x100u) << "the strings leave the block their dispatcher reaches";
    if (!run)
        return;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned h, n;
    hash_on_host(msgs, &h, &n);
    EXPECT_EQ(r.value("n", 2), n);
    EXPECT_EQ(r.value("h", 2), h);
    if (c.mix)
        EXPECT_EQ(r.byte("v"), mix_on_host(c.mix));
}

INSTANTIATE_TEST_SUITE_P(Chips, StringPages,
                         testing::Values(string_case{"16F505", 120, 0}, string_case{"16F505", 230, 0},
                                         string_case{"16F505", 240, 0}, string_case{"16F505", 245, 0},
                                         string_case{"16F505", 250, 0}, string_case{"16F505", 254, 0},
                                         string_case{"16F505", 245, 30}, string_case{"16F505", 200, 0, true},
                                         string_case{"16F505", 235, 0, true}, string_case{"12F509", 245, 0}, string_case{"12F508", 240, 0},
                                         string_case{"12F509", 254, 25}, string_case{"16F57", 250, 0},
                                         string_case{"16F57", 254, 60}, string_case{"16F877A", 254, 0}),
                         [](const testing::TestParamInfo<string_case> &info) {
                             return std::string(info.param.chip) + "_" + std::to_string(info.param.total) +
                                    (info.param.mix ? "_code" : "") + (info.param.nested ? "_nested" : "");
                         });

// A table that fills its page to the last word but one, walked by a
// pointer to one past its end (whose address must not wrap to the
// block's start), beside strings on the same pointer's way; and on the
// mid-range cores strings in several pages, one for each function's.
TEST(StringPages, WalkedToTheEndAndSeveralPages)
{
    NEEDS_SIMULATOR();
    std::string list;
    unsigned sum = 0;
    for (unsigned i = 0; i < 254; i++) {
        unsigned v = (i * 37 + 11) & 0xFF;
        list += (list.empty() ? "" : ",") + std::to_string(v);
        sum += v;
    }
    for (const char *chip : {"16F505", "12F509"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", "const unsigned char t[254] = {" + list + "};\nunsigned int s, n;\n"
                                     "const unsigned char *p;\nvoid main(void)\n{\n"
                                     "    for (p = t; p < t + sizeof t; p++) { s += *p; n++; }\n"
                                     "    FINISH();\n}\n"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        EXPECT_EQ(r.value("n", 2), 254u) << chip;
        EXPECT_EQ(r.value("s", 2), sum & 0xFFFF) << chip;
    }
    // three groups of 220 bytes, each put through a function of its own
    std::string text = "unsigned int h, n;\nvolatile unsigned char out;\n"
                       "void putch(char c)\n{\n    out = c;\n    h = h * 9 + (unsigned char)c;\n    n++;\n}\n";
    std::vector<std::string> all;
    std::string calls;
    for (unsigned g = 0; g < 3; g++) {
        std::string f = "put" + std::to_string(g);
        text += "void " + f + "(const char *s)\n{\n    while (*s)\n        putch(*s++);\n}\n";
        for (const std::string &m : messages(220, 7 + g)) {
            calls += "    " + f + "(\"" + m + "\");\n";
            all.push_back(m);
        }
    }
    c_program p;
    p.chip = "16F877A";
    p.files.push_back({"main.c", text + "void main(void)\n{\n" + calls + "    FINISH();\n}\n"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned h, n;
    hash_on_host(all, &h, &n);
    EXPECT_EQ(r.value("n", 2), n);
    EXPECT_EQ(r.value("h", 2), h);
}

// A chip of one page has no other first half: strings that cannot lie
// beside what calls and start-up keep there are refused with the reason,
// where the link would fail on a word that checks jmp_tab's end.
TEST(StringPages, RefusedOnAChipOfOnePage)
{
    std::string text = "unsigned int n;\nvoid putch(char c) { n += c; }\n"
                       "void put(const char *s)\n{\n    while (*s)\n        putch(*s++);\n}\nvoid main(void)\n{\n";
    for (const std::string &m : messages(250, 3))
        text += "    put(\"" + m + "\");\n";
    c_program p;
    p.chip = "12F508";
    p.files.push_back({"main.c", text + "    FINISH();\n}\n"});
    c_run r = c_compile(p);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("(2010) 250 bytes of strings and constant data"), std::string::npos) << r.output;
}

} // namespace
