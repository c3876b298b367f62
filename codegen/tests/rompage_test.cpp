// Constant data beyond one page of program memory, compiled by the installed
// chain and run in gpsim: tables and strings that together pass 255 bytes
// lie in several pages, each read through its own dispatcher; a pointer
// reads the page of the objects it may hold. Sums and lengths are worked out
// here on the host.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

std::vector<unsigned> table_values(unsigned count, unsigned mul, unsigned add, unsigned mask)
{
    std::vector<unsigned> v;
    for (unsigned i = 0; i < count; i++)
        v.push_back((i * mul + add) & mask);
    return v;
}

std::string c_list(const std::vector<unsigned> &v)
{
    std::string s;
    for (unsigned x : v)
        s += (s.empty() ? "" : ",") + std::to_string(x);
    return s;
}

unsigned sum(const std::vector<unsigned> &v, unsigned mask)
{
    unsigned s = 0;
    for (unsigned x : v)
        s += x;
    return s & mask;
}

std::string text_of(char c, unsigned n)
{
    return std::string(n, c);
}

class RomPages : public testing::TestWithParam<const char *> {};

// Two byte tables of 200 bytes read by index, a table of ints (240 bytes)
// read by index and through a stepping pointer, strings handed to two
// functions (each function's strings a group: 150 + 120 bytes), a pointer
// chosen between two strings and compared with another, and a table of
// strings read through values whose source is not followed, and a pointer
// into the second table returned by a function and read by another.
TEST_P(RomPages, TablesAndStringsBeyondOnePage)
{
    NEEDS_SIMULATOR();
    std::vector<unsigned> t1 = table_values(200, 7, 3, 0xFF), t2 = table_values(200, 13, 5, 0xFF);
    std::vector<unsigned> w = table_values(120, 1031, 77, 0xFFFF);
    std::string a = text_of('a', 70), b = text_of('b', 79), c = text_of('c', 60), d = text_of('d', 59);
    c_program p;
    p.chip = GetParam();
    p.files.push_back({"main.c", R"(
const unsigned char t1[200] = {)" + c_list(t1) + R"(};
const unsigned char t2[200] = {)" + c_list(t2) + R"(};
const unsigned int w[120] = {)" + c_list(w) + R"(};
const char *const names[3] = {"one", "three", "eleven"};
unsigned int s1, s2, s3, s4;
unsigned char la, lb, lc, ld, chosen, same, named;
unsigned char length(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
unsigned char weight(const char *s) { unsigned char n = 0; while (*s) { n += *s == 'c' ? 1 : 2; s++; } return n; }
const unsigned char *from(const unsigned char *s, unsigned char k) { return s + k; }
unsigned char at(const unsigned char *s) { return s[1]; }
unsigned char returned;
void main(void)
{
    unsigned char i;
    const unsigned int *q;
    const char *x, *y;
    for (i = 0; i < 200; i++) {
        s1 += t1[i];
        s2 += t2[199 - i];
    }
    for (i = 0; i < 120; i++)
        s3 += w[i];
    for (q = w; q != w + 120; q++)
        s4 += *q;
    la = length(")" + a + R"(");
    lb = length(")" + b + R"(");
    lc = weight(")" + c + R"(");
    ld = weight(")" + d + R"(");
    for (i = 0; i < 2; i++) {
        x = i ? ")" + a + R"(" : ")" + b + R"(";
        chosen += x[3];
    }
    y = x;
    same = (x == y) + (x + 1 == y) * 2;
    for (i = 0; i < 3; i++)
        named += length(names[i]);
    returned = at(from(t2, 150)) + *from(t2, 7);
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("s1", 2), sum(t1, 0xFFFF));
    EXPECT_EQ(r.value("s2", 2), sum(t2, 0xFFFF));
    EXPECT_EQ(r.value("s3", 2), sum(w, 0xFFFF));
    EXPECT_EQ(r.value("s4", 2), sum(w, 0xFFFF));
    EXPECT_EQ(r.byte("la"), 70);
    EXPECT_EQ(r.byte("lb"), 79);
    EXPECT_EQ(r.byte("lc"), 60);
    EXPECT_EQ(r.byte("ld"), 2 * 59);
    EXPECT_EQ(r.byte("chosen"), 'b' + 'a');
    EXPECT_EQ(r.byte("same"), 1);
    EXPECT_EQ(r.byte("named"), 3 + 5 + 6);
    EXPECT_EQ(r.byte("returned"), (t2[151] + t2[7]) & 0xFF);
}

INSTANTIATE_TEST_SUITE_P(MidRange, RomPages, testing::Values("16F877A", "16F690"));

// A function longer than a page runs in parts, each in a page: a loop
// whose body spans the parts (its test jumps back across them after a
// skip), conditions and inner loops, calls, a constant table read and
// switches through jump tables in the later parts; main, or a function
// main calls (on the 12-bit cores entered where a call reaches, and left
// by its return). The same statements run on the host.
struct long_case {
    const char *chip;
    unsigned bytes;   // of the numbers: 4, or 2 on the small cores
    unsigned count;   // of the numbers
    int steps;        // of the loop's body
    bool called;      // the statements in big(), which main calls twice
};

void PrintTo(const long_case &c, std::ostream *os)
{
    *os << c.chip << (c.called ? " big()" : " main");
}

class LongFunctions : public testing::TestWithParam<long_case> {};

TEST_P(LongFunctions, RunAcrossPages)
{
    NEEDS_SIMULATOR();
    const long_case &lc = GetParam();
    const uint32_t M = lc.bytes == 4 ? 0xFFFFFFFFu : 0xFFFFu;
    const std::string type = lc.bytes == 4 ? "unsigned long" : "unsigned int", suffix = lc.bytes == 4 ? "UL" : "U";
    const unsigned n = lc.count;
    std::vector<uint32_t> g(n);
    for (uint32_t j = 0; j < n; j++)
        g[j] = (0x12345678u * (j + 1)) & M;
    const unsigned char tab[4] = {7, 1, 9, 4};
    std::string body;
    uint32_t seed = 12345;
    auto next = [&](uint32_t k) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % k;
    };
    struct step {
        int kind;
        uint32_t a, b, c, k, sh;
    };
    std::vector<step> steps;
    for (int i = 0; i < lc.steps; i++) {
        step st{i % 9 == 4 ? 1 : i % 13 == 6 ? 2 : i % 17 == 8 ? 3 : 0, next(n), next(n), next(n),
                (next(0x7FFFFFFF) | 1) & M, 1 + next(8 * lc.bytes - 12)};
        steps.push_back(st);
        std::string a = std::to_string(st.a), b = std::to_string(st.b), c = std::to_string(st.c);
        std::string k = std::to_string(st.k) + suffix, sh = std::to_string(st.sh);
        switch (st.kind) {
        case 0: body += "        g[" + a + "] = (g[" + b + "] ^ " + k + ") + (g[" + c + "] >> " + sh + ");\n"; break;
        case 1:
            body += "        if (g[" + a + "] & 0x100) g[" + b + "] += " + k + "; else g[" + c + "] ^= twist(g[" + a +
                    "]);\n";
            break;
        case 2: body += "        for (k = 0; k < 3; k++) g[" + a + "] += g[" + b + "] + tab[k];\n"; break;
        default:
            body += "#pragma switch direct\n        switch ((unsigned char)g[" + a + "] & 3) { case 0: g[" + b +
                    "]++; break; case 2: g[" + c + "] -= 5; break; default: g[" + b + "] ^= 1; }\n";
            break;
        }
    }
    auto twist = [&](uint32_t v) { return ((v << 3) ^ (v >> 5)) & M; };
    for (int i = 0; i < (lc.called ? 6 : 3); i++)
        for (const step &st : steps)
            switch (st.kind) {
            case 0: g[st.a] = ((g[st.b] ^ st.k) + (g[st.c] >> st.sh)) & M; break;
            case 1:
                if (g[st.a] & 0x100u)
                    g[st.b] = (g[st.b] + st.k) & M;
                else
                    g[st.c] ^= twist(g[st.a]);
                break;
            case 2:
                for (int k = 0; k < 3; k++)
                    g[st.a] = (g[st.a] + g[st.b] + tab[k]) & M;
                break;
            default:
                switch (g[st.a] & 3) {
                case 0: g[st.b] = (g[st.b] + 1) & M; break;
                case 2: g[st.c] = (g[st.c] - 5) & M; break;
                default: g[st.b] ^= 1;
                }
            }
    uint32_t h = 0;
    for (uint32_t v : g)
        h ^= v;
    std::string loop = "    for (i = 0; i < 3; i++) {\n" + body + "    }\n";
    c_program p;
    p.chip = lc.chip;
    p.files.push_back({"main.c", type + " g[" + std::to_string(n) + "], h;\nunsigned char i, j, k;\n"
                                 "const unsigned char tab[4] = {7, 1, 9, 4};\n" + type + " twist(" + type +
                                     " v) { return (v << 3) ^ (v >> 5); }\n" +
                                     (lc.called ? "void big(void)\n{\n" + loop + "}\n" : "") +
                                     "void main(void)\n{\n    for (j = 0; j < " + std::to_string(n) +
                                     "; j++)\n        g[j] = (" + type + ")0x12345678UL * (j + 1);\n" +
                                     (lc.called ? "    big();\n    big();\n" : loop) +
                                     "    for (j = 0; j < " + std::to_string(n) +
                                     "; j++)\n        h ^= g[j];\n    FINISH();\n}\n"});
    p.cycles = 20000000;
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ((uint32_t)r.value("h", lc.bytes), h);
}

INSTANTIATE_TEST_SUITE_P(Chips, LongFunctions,
                         testing::Values(long_case{"16F877A", 4, 8, 40, false}, long_case{"16F690", 4, 8, 40, false},
                                         long_case{"16F505", 2, 6, 16, false}, long_case{"12F509", 2, 6, 16, false},
                                         long_case{"16F877A", 4, 8, 40, true}, long_case{"16F505", 2, 6, 16, true}),
                         [](const testing::TestParamInfo<long_case> &info) {
                             return std::string(info.param.chip) + (info.param.called ? "_big" : "");
                         });

// What still cannot be placed is refused with a number: one object over a
// page, objects one pointer may reach that together pass a page, and more
// than a page of constant data on the 12-bit cores (their tables lie in the
// first half of page 0).
TEST(RomPagesRefused, WhatDoesNotFitOnePageIsNamed)
{
    NEEDS_SIMULATOR();
    std::string big = c_list(table_values(300, 3, 1, 0xFF)), half = c_list(table_values(200, 3, 1, 0xFF));
    struct refusal {
        const char *chip;
        std::string text;
        const char *message;
    } cases[] = {
        {"16F877A", "const unsigned char t[300] = {" + big + "};\nunsigned char v;\n"
                    "void main(void) { unsigned char i = 0; do v += t[i]; while (++i); FINISH(); }\n",
         "constant objects of more than 255 bytes"},
        {"16F877A", "const unsigned char t1[200] = {" + half + "};\nconst unsigned char t2[200] = {" + half +
                        "};\nunsigned char v, k;\n"
                        "void main(void) { const unsigned char *p = k ? t1 : t2; v = p[5]; FINISH(); }\n",
         "more than 255 bytes of constant data and strings that one pointer may reach"},
        {"16F505", "const unsigned char t1[200] = {" + half + "};\nconst unsigned char t2[200] = {" + half +
                       "};\nunsigned char v, k;\nvoid main(void) { v = t1[k] + t2[k]; FINISH(); }\n",
         "constant data and strings of more than 255 bytes on the 12-bit cores"},
    };
    for (const refusal &c : cases) {
        c_program p;
        p.chip = c.chip;
        p.files.push_back({"main.c", c.text});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.output.find("(1490)"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

} // namespace
