// Constant data beyond one page of program memory, compiled by the installed
// chain and run in gpsim: tables and strings that together pass 255 bytes
// lie in several pages, each read through its own dispatcher; a pointer
// reads the page of the objects it may hold. Sums and lengths are worked out
// here on the host.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstring>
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

// The body of a long function of `lines` steps that mixes the globals
// `unsigned char a[4], v`, its constants shifted by `seed`; mix_on_host
// makes the same steps.
std::string mix_body(unsigned lines, unsigned seed)
{
    std::string body;
    for (unsigned j = 0; j < lines; j++)
        body += "    v = (unsigned char)(v * " + std::to_string(3 + j + seed) + " + a[" + std::to_string(j % 4) +
                "]) ^ " + std::to_string((j * 17 + seed) % 251) + ";\n    if (v & " + std::to_string(1u << (j % 8)) +
                ") a[" + std::to_string((j + 1) % 4) + "] += v;\n";
    return body;
}

void mix_on_host(unsigned lines, unsigned seed, unsigned char a[4], unsigned char *v)
{
    for (unsigned j = 0; j < lines; j++) {
        *v = (unsigned char)((unsigned char)(*v * (3 + j + seed) + a[j % 4]) ^ ((j * 17 + seed) % 251));
        if (*v & (1u << (j % 8)))
            a[(j + 1) % 4] = (unsigned char)(a[(j + 1) % 4] + *v);
    }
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

// A table-driven CRC over a string (its table of 256 ints a far table of 512
// bytes) and two tables of 150 bytes chosen by a condition: the CRC worked
// out bit by bit here, the sum from the same tables.
TEST_P(RomPages, CrcTableAndChosenTables)
{
    NEEDS_SIMULATOR();
    std::vector<unsigned> a = table_values(150, 37, 11, 0xFF), b = table_values(150, 91, 200, 0xFF), crctab;
    for (unsigned i = 0; i < 256; i++) {
        unsigned c = i << 8;
        for (int k = 0; k < 8; k++)
            c = c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1;
        crctab.push_back(c & 0xFFFF);
    }
    const std::string msg = "123456789";
    unsigned crc = 0xFFFF;
    for (unsigned char ch : msg) {
        crc ^= (unsigned)ch << 8;
        for (int k = 0; k < 8; k++)
            crc = (crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1) & 0xFFFF;
    }
    unsigned chosen = 0;
    for (unsigned i = 0; i < 150; i++)
        chosen += i < 100 ? a[i] : b[i];
    c_program p;
    p.chip = GetParam();
    p.files.push_back({"main.c", "const unsigned char a[150] = {" + c_list(a) + "};\n"
                                 "const unsigned char b[150] = {" + c_list(b) + "};\n"
                                 "const unsigned int crctab[256] = {" + c_list(crctab) + "};\n"
                                 "const char msg[] = \"" + msg + "\";\n"
                                 "unsigned int s, crc;\nunsigned char i;\n"
                                 "void main(void)\n{\n"
                                 "    for (i = 0; i < 150; i++)\n        s += i < 100 ? a[i] : b[i];\n"
                                 "    crc = 0xFFFF;\n"
                                 "    for (i = 0; i < 9; i++)\n"
                                 "        crc = (crc << 8) ^ crctab[(unsigned char)(crc >> 8) ^ msg[i]];\n"
                                 "    FINISH();\n}\n"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("s", 2), chosen & 0xFFFF);
    EXPECT_EQ(r.value("crc", 2), crc);
}

// A page's bytes follow its dispatcher, so a table filling the rest of the
// page ends on the block's last word and a one-byte pointer one past its
// end would wrap to 0 (a loop to the end ran no time): a table of 255
// bytes walked by a pointer, one read by index only, two tables of 127 and
// 128 bytes one pointer walks to the end of each, and 254 bytes walked.
TEST(RomPageEnds, APointerOnePastTheLastByteComparesAbove)
{
    NEEDS_SIMULATOR();
    struct row {
        unsigned first, second;   // sizes; second 0: one table
        bool pointer;             // walked by a pointer (else by index)
    };
    const row rows[] = {{255, 0, true}, {255, 0, false}, {254, 0, true}, {127, 128, true}};
    for (const char *chip : {"16F877A", "16F690"})
        for (const row &w : rows) {
            std::vector<unsigned> a = table_values(w.first, 7, 3, 0xFF), b = table_values(w.second, 13, 5, 0xFF);
            std::string walk = w.pointer ? "    for (p = a; p < a + sizeof a; p++) { s += *p; n++; }\n"
                                         : "    for (i = 0; i < sizeof a; i++) { s += a[i]; n++; }\n";
            std::string text = "const unsigned char a[" + std::to_string(w.first) + "] = {" + c_list(a) + "};\n";
            if (w.second) {
                text += "const unsigned char b[" + std::to_string(w.second) + "] = {" + c_list(b) + "};\n";
                walk += "    for (p = b; p < b + sizeof b; p++) { s += *p; n++; }\n";
            }
            text += "unsigned int s;\nunsigned int n;\nunsigned char i;\nconst unsigned char *p;\n"
                    "void main(void)\n{\n" + walk + "    FINISH();\n}\n";
            c_program prog;
            prog.chip = chip;
            prog.files.push_back({"main.c", text});
            c_run r = c_compile_and_run(prog);
            std::string where = std::string(chip) + " " + std::to_string(w.first) + "+" + std::to_string(w.second);
            ASSERT_EQ(r.status, 0) << where << "\n" << r.output;
            ASSERT_TRUE(r.finished) << where << "\n" << r.log;
            EXPECT_EQ(r.value("n", 2), w.first + w.second) << where;
            EXPECT_EQ(r.value("s", 2), (sum(a, 0xFFFF) + sum(b, 0xFFFF)) & 0xFFFF) << where;
        }
    // the 12-bit cores have no two-byte pointers into a page: refused
    c_program prog;
    prog.chip = "16F505";
    prog.files.push_back({"main.c", "const unsigned char a[255] = {1, 2, 3};\nunsigned char n;\n"
                                    "void main(void)\n{\n    const unsigned char *p;\n"
                                    "    for (p = a; p < a + sizeof a; p++)\n        n += *p;\n    FINISH();\n}\n"});
    c_run r = c_compile_and_run(prog);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("(1490) one-byte pointers to the end of a constant object of 255 bytes"), std::string::npos)
        << r.output;
}

// A pointer variable whose own address is handed on is read and stepped
// through that address (**pp, (*pp)++), which calls the page of any value:
// the strings it holds must lie in that page too, though the variable
// itself was only given them directly (it walked the other page's bytes
// past its string's end and ran into blank memory). A table of 250 bytes
// reached through a member, so through any value's page, fills the first
// page.
TEST(RomPages, PointerReadThroughItsOwnAddress)
{
    NEEDS_SIMULATOR();
    std::vector<unsigned> big = table_values(250, 11, 1, 0x7F);
    std::string text = "const unsigned char big[250] = {" + c_list(big) + "};\n" + R"(const char word[8] = "jipkjqb";
const char *gp;
struct holder { const unsigned char *t; } h;
unsigned char k = 24, sum, len, last, first;
unsigned char walk(const char **pp)
{
    unsigned char n = 0;
    while (**pp) {
        n += **pp;
        (*pp)++;
    }
    return n;
}
unsigned char at_end(const char *s) { return *s; }
void main(void)
{
    h.t = big;
    first = h.t[k];
    gp = "R";
    gp = k ? &word[1] : word + 2;
    sum = walk(&gp);
    last = at_end(gp);
    len = gp == &word[7];
    FINISH();
}
)";
    for (const char *chip : {"16F877A", "16F690"}) {
        c_program prog;
        prog.chip = chip;
        prog.files.push_back({"main.c", text});
        c_run r = c_compile_and_run(prog);
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        unsigned s = 0;
        for (char c : std::string("ipkjqb"))
            s += (unsigned char)c;
        EXPECT_EQ(r.byte("sum"), s & 0xFF) << chip;
        EXPECT_EQ(r.byte("len"), 1) << chip;
        EXPECT_EQ(r.byte("last"), 0) << chip;
        EXPECT_EQ(r.byte("first"), big[24]) << chip;
    }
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

// Constant tables longer than a page: bytes, ints and longs of 256 to 4000
// bytes, read at both ends and in the middle by constant and by variable
// index and summed in a loop whose index passes every page boundary. The
// values and sums are worked out here.
struct far_case {
    const char *type;   // element type
    unsigned size;      // of an element
    unsigned bytes;     // of the table
};

void PrintTo(const far_case &c, std::ostream *os)
{
    *os << c.type << "[" << c.bytes / c.size << "]";
}

// `called`: the reads by variable index go through one function (on a
// chip of little memory, the code of one read of a long instead of four)
void read_far_table(const char *chip, const far_case &fc, bool called = false)
{
    const unsigned n = fc.bytes / fc.size;
    const uint32_t mask = fc.size == 4 ? 0xFFFFFFFFu : (1u << (8 * fc.size)) - 1;
    std::vector<uint32_t> t(n);
    uint32_t seed = 2024 + n;
    for (uint32_t &v : t) {
        seed = seed * 1103515245u + 12345u;
        v = (seed ^ (seed >> 13) * 2654435761u) & mask;
    }
    std::string list;
    for (uint32_t v : t)
        list += (list.empty() ? "" : ",") + std::to_string(v) + "U";
    const std::string ty = fc.type, last = std::to_string(n - 1), mid = std::to_string(n / 2);
    auto at = [&](const char *k) { return (called ? "at(" : "t[") + std::string(k) + (called ? ")" : "]"); };
    c_program p;
    p.chip = chip;
    p.files.push_back({"main.c", "const " + ty + " t[" + std::to_string(n) + "] = {" + list + "};\n" + ty +
                                     " c0, c1, c2, v0, v1, v2;\nunsigned long sum;\n"
                                     "unsigned int i0, i1, i2, k;\n" +
                                     (called ? ty + " at(unsigned int k)\n{\n    return t[k];\n}\n" : "") +
                                     "void main(void)\n{\n"
                                     "    i1 = " + last + "; i2 = " + mid + ";\n"
                                     "    c0 = t[0]; c1 = t[" + last + "]; c2 = t[" + mid + "];\n"
                                     "    v0 = " + at("i0") + "; v1 = " + at("i1") + "; v2 = " + at("i2") + " + 1;\n"
                                     "    for (k = 0; k < " + std::to_string(n) + "; k++)\n"
                                     "        sum += " + at("k") + ";\n"
                                     "    FINISH();\n}\n"});
    p.cycles = 20000000;
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint32_t sum = 0;
    for (uint32_t v : t)
        sum += v;
    EXPECT_EQ(r.value("c0", fc.size), t[0]);
    EXPECT_EQ(r.value("c1", fc.size), t[n - 1]);
    EXPECT_EQ(r.value("c2", fc.size), t[n / 2]);
    EXPECT_EQ(r.value("v0", fc.size), t[0]);
    EXPECT_EQ(r.value("v1", fc.size), t[n - 1]);
    EXPECT_EQ(r.value("v2", fc.size), (t[n / 2] + 1) & mask);
    EXPECT_EQ(r.value("sum", 4), sum);
}

class FarTables : public testing::TestWithParam<far_case> {};

TEST_P(FarTables, ReadAtEveryPlace)
{
    NEEDS_SIMULATOR();
    read_far_table("16F877A", GetParam());
}

INSTANTIATE_TEST_SUITE_P(MidRange, FarTables,
                         testing::Values(far_case{"unsigned char", 1, 256}, far_case{"unsigned char", 1, 300},
                                         far_case{"unsigned char", 1, 1000}, far_case{"unsigned char", 1, 4000},
                                         far_case{"unsigned int", 2, 300}, far_case{"unsigned int", 2, 1000},
                                         far_case{"unsigned int", 2, 4000}, far_case{"unsigned long", 4, 1000},
                                         far_case{"unsigned long", 4, 4000}),
                         [](const testing::TestParamInfo<far_case> &info) {
                             return std::string(info.param.size == 1 ? "char" : info.param.size == 2 ? "int" : "long") +
                                    std::to_string(info.param.bytes);
                         });

// The 12-bit cores read a table in blocks of 256 words, one in the first
// half of each page but the first, the last block of a table (when
// shorter) in any first half with room: a chip of two pages holds a block
// and a little more, one of four pages three blocks and more.
struct far12_case {
    const char *chip;
    far_case table;
    bool called;   // the reads by variable index in a function
};

void PrintTo(const far12_case &c, std::ostream *os)
{
    *os << c.chip << " ";
    PrintTo(c.table, os);
}

class FarTables12 : public testing::TestWithParam<far12_case> {};

TEST_P(FarTables12, ReadAtEveryPlace)
{
    NEEDS_SIMULATOR();
    read_far_table(GetParam().chip, GetParam().table, GetParam().called);
}

INSTANTIATE_TEST_SUITE_P(Baseline, FarTables12,
                         testing::Values(far12_case{"16F505", {"unsigned char", 1, 256}, false},
                                         far12_case{"16F505", {"unsigned char", 1, 300}, false},
                                         far12_case{"16F505", {"unsigned int", 2, 300}, false},
                                         far12_case{"16F505", {"unsigned long", 4, 300}, true},
                                         far12_case{"12F509", {"unsigned char", 1, 400}, false},
                                         far12_case{"12F509", {"unsigned int", 2, 256}, true},
                                         far12_case{"12F510", {"unsigned char", 1, 320}, false}),
                         [](const testing::TestParamInfo<far12_case> &info) {
                             const far_case &t = info.param.table;
                             return std::string(info.param.chip) + "_" +
                                    (t.size == 1 ? "char" : t.size == 2 ? "int" : "long") + std::to_string(t.bytes);
                         });

// Table-driven CRCs on the 12-bit cores, in main and in a function it
// calls (whose read of the table is one call deeper): a CRC-8 table of 256
// bytes is one block, which a chip of two pages holds; the CRC-16 table of
// 256 ints takes two blocks, which only a chip of four pages holds (not
// simulated: it is linked) and one of two pages refuses by name. The CRCs
// are worked out bit by bit here.
TEST(FarTables12, CrcTables)
{
    NEEDS_SIMULATOR();
    auto crc_bits = [](unsigned crc, unsigned char ch, unsigned width, unsigned poly) {
        unsigned top = 1u << (width - 1), mask = (1u << width) - 1;
        crc ^= (unsigned)ch << (width - 8);
        for (int k = 0; k < 8; k++)
            crc = (crc & top ? (crc << 1) ^ poly : crc << 1) & mask;
        return crc;
    };
    auto crc_of = [&](const std::string &msg, unsigned width, unsigned poly, unsigned init) {
        for (unsigned char ch : msg)
            init = crc_bits(init, ch, width, poly);
        return init;
    };
    std::vector<unsigned> crc8, crc16;
    for (unsigned i = 0; i < 256; i++) {
        crc8.push_back(crc_bits(0, (unsigned char)i, 8, 0x07));
        crc16.push_back(crc_bits(0, (unsigned char)i, 16, 0x1021));
    }
    const std::string body = "const char msg[] = \"123456789\";\n"
                             "unsigned int crc, crc2;\nunsigned char i, m[3];\n"
                             "unsigned int step(unsigned int c, unsigned char b)\n{\n    return STEP(c, b);\n}\n"
                             "void main(void)\n{\n"
                             "    crc = INIT;\n"
                             "    for (i = 0; i < 9; i++)\n"
                             "        crc = STEP(crc, msg[i]);\n"
                             "    m[0] = 0; m[1] = 0xFF; m[2] = 0x80;\n"
                             "    crc2 = INIT;\n"
                             "    for (i = 0; i < 3; i++)\n"
                             "        crc2 = step(crc2, m[i]);\n"
                             "    FINISH();\n}\n";
    const std::string m3("\x00\xFF\x80", 3);
    c_program p;
    p.chip = "16F505";
    p.files.push_back({"main.c", "const unsigned char crctab[256] = {" + c_list(crc8) + "};\n"
                                 "#define INIT 0\n#define STEP(c, b) crctab[(unsigned char)(c) ^ (b)]\n" + body});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("crc", 2), crc_of("123456789", 8, 0x07, 0));
    EXPECT_EQ(r.value("crc2", 2), crc_of(m3, 8, 0x07, 0));
    p.files[0].second = "const unsigned int crctab[256] = {" + c_list(crc16) + "};\n"
                        "#define INIT 0xFFFF\n"
                        "#define STEP(c, b) (((c) << 8) ^ crctab[(unsigned char)((c) >> 8) ^ (b)])\n" + body;
    p.chip = "16F57";
    r = c_compile(p);
    EXPECT_EQ(r.status, 0) << r.output;
    p.chip = "16F505";
    r = c_compile(p);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("(1764) constant table \"crctab\" (512 bytes) does not fit"), std::string::npos)
        << r.output;
}

// Far tables in the forms firmware reads them: members of a table of
// structures (a byte, an int, a long), a font of 96 glyphs of 5 columns
// indexed by a character in a function and its value passed on, a search
// in a condition, a switch on a glyph's byte, signed bytes widened, and
// indexes made by a call, by another far read and from a long.
TEST(FarTableForms, MembersRowsConditionsAndSigns)
{
    NEEDS_SIMULATOR();
    auto key = [](int n) { return (n * 7 + 1) & 0xFF; };
    auto value = [](int n) { return n * 300 - 9000; };
    auto wide = [](long n) { return n * 100000L - 3000000L; };
    std::string entries, glyphs, bytes;
    unsigned font[96][5];
    int sc[300];
    for (int n = 0; n < 60; n++)
        entries += (n ? "," : "") + std::string("{") + std::to_string(key(n)) + "," + std::to_string(value(n)) + "," +
                   std::to_string(wide(n)) + "L}";
    for (int r = 0; r < 96; r++) {
        glyphs += r ? ",{" : "{";
        for (int c = 0; c < 5; c++) {
            font[r][c] = (unsigned)((r * 5 + c) * 3 % 256);
            glyphs += (c ? "," : "") + std::to_string(font[r][c]);
        }
        glyphs += "}";
    }
    for (int i = 0; i < 300; i++) {
        sc[i] = (i * 37) % 256 - 128;
        bytes += (i ? "," : "") + std::to_string(sc[i]);
    }
    int found = 0;
    for (int n = 0; n < 60; n++)
        if (key(n) == 50)
            found = n;
    c_program p;
    p.files.push_back({"main.c", R"(struct entry { unsigned char key; int value; long wide; };
const struct entry tab[60] = {)" + entries + R"(};
const unsigned char font[96][5] = {)" + glyphs + R"(};
const signed char sc[300] = {)" + bytes + R"(};
unsigned char k, b1, b2, n, sw, e1, e2;
int v, s;
unsigned int e3;
long w;
unsigned long L;
unsigned char plus(unsigned char x) { return x + 200; }
unsigned char twice(unsigned char x) { return x * 2; }
unsigned char glyph(unsigned char c, unsigned char col) { return font[c - 32][col]; }
void main(void)
{
    k = 59;
    v = tab[k].value;
    w = tab[k].wide;
    b1 = tab[k].key;
    b2 = twice(glyph(32 + 95, 4)) + glyph(33, 0);
    for (n = 0; n < 60; n++)
        if (tab[n].key == 50)
            s = n;
    switch (font[k - 59][2]) {
    case 6: sw = 1; break;
    default: sw = 2;
    }
    s += sc[k - 59] + sc[299 - (k - 59)] + sc[k - 58];
    L = 299;
    e1 = (unsigned char)sc[plus(3)];
    e2 = font[(unsigned char)sc[7] & 63][4];
    e3 = 1000;
    e3 += (unsigned char)sc[L] * 2;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("v", 2), (unsigned)value(59) & 0xFFFF);
    EXPECT_EQ((uint32_t)r.value("w", 4), (uint32_t)wide(59));
    EXPECT_EQ(r.byte("b1"), key(59));
    EXPECT_EQ(r.byte("b2"), (int)((font[95][4] * 2 + font[1][0]) & 0xFF));
    EXPECT_EQ(r.byte("sw"), font[0][2] == 6 ? 1 : 2);
    EXPECT_EQ(r.value("s", 2), (unsigned)(found + sc[0] + sc[299] + sc[1]) & 0xFFFF);
    EXPECT_EQ(r.byte("e1"), sc[203] & 0xFF);
    EXPECT_EQ(r.byte("e2"), (int)font[(sc[7] & 0xFF) & 63][4]);
    EXPECT_EQ(r.value("e3", 2), (1000u + (unsigned)(sc[299] & 0xFF) * 2) & 0xFFFF);
}

// A far table on a 12-bit chip in the forms firmware reads it: signed
// bytes widened, in a search's condition, as a switch's value, indexed by
// a call, by another read of the table and by a long, and summed by a
// function main calls (the read one call deeper).
TEST(FarTables12, FormsOfReads)
{
    NEEDS_SIMULATOR();
    std::vector<int> sc(300);
    std::string bytes;
    for (int i = 0; i < 300; i++) {
        sc[i] = (i * 37 + 11) % 256 - 128;
        bytes += (i ? "," : "") + std::to_string(sc[i]);
    }
    int found = -1;
    for (int n = 0; n < 300 && found < 0; n++)
        if (sc[n] == sc[280])
            found = n;
    int total = 0;
    for (int n = 250; n < 262; n++)
        total += sc[n];
    c_program p;
    p.chip = "16F505";
    p.files.push_back({"main.c", "const signed char sc[300] = {" + bytes + R"(};
unsigned char e1, e2, sw;
int w, s, t;
unsigned int n;
unsigned long L;
unsigned char plus(unsigned char x) { return x + 200; }
int sum(unsigned int from, unsigned char count)
{
    int r = 0;
    while (count--)
        r += sc[from++];
    return r;
}
void main(void)
{
    n = 299;
    w = sc[n] * 2;
    for (n = 0; n < 300; n++)
        if (sc[n] == sc[280])
            break;
    s = n;
    switch (sc[n - 3]) {
    case 0: sw = 1; break;
    default: sw = 2;
    }
    e1 = (unsigned char)sc[plus(60)];
    e2 = (unsigned char)sc[(unsigned char)sc[7] & 127];
    L = 263;
    t = sum(250, 12) + sc[L];
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("w", 2), (unsigned)(sc[299] * 2) & 0xFFFF);
    EXPECT_EQ(r.value("s", 2), (unsigned)found);
    EXPECT_EQ(r.byte("sw"), sc[found - 3] == 0 ? 1 : 2);
    EXPECT_EQ(r.byte("e1"), sc[260] & 0xFF);
    EXPECT_EQ(r.byte("e2"), sc[(sc[7] & 0xFF) & 127] & 0xFF);
    EXPECT_EQ(r.value("t", 2), (unsigned)(total + sc[263]) & 0xFFFF);
}

// On the mid-range cores a pointer to a table longer than a page, and one
// pointer over objects that together pass a page, are two bytes: the full
// address of the retlw.
TEST(RomPages, PointersBeyondOnePage)
{
    NEEDS_SIMULATOR();
    std::vector<unsigned> big = table_values(300, 3, 1, 0xFF), half = table_values(200, 5, 2, 0xFF),
                          other = table_values(200, 11, 7, 0xFF);
    c_run r = c_run_text("16F877A", "const unsigned char t[300] = {" + c_list(big) + "};\n" +
                                        "const unsigned char t1[200] = {" + c_list(half) + "};\n" +
                                        "const unsigned char t2[200] = {" + c_list(other) + "};\n" + R"(
unsigned char v1, v2, v3, v4, k = 1;
unsigned int at = 299;
void main(void)
{
    const unsigned char *p = t;
    v1 = p[at] + p[k];
    p = k ? t1 : t2;
    v2 = p[5] + p[199];
    p = k ? t2 : t1;
    v3 = p[5] + p[199];
    v4 = *(t + 150);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("v1"), (int)((big[299] + big[1]) & 0xFF));
    EXPECT_EQ(r.byte("v2"), (int)((half[5] + half[199]) & 0xFF));
    EXPECT_EQ(r.byte("v3"), (int)((other[5] + other[199]) & 0xFF));
    EXPECT_EQ(r.byte("v4"), (int)big[150]);
}

// A string handed to a function that stores it through a pointer (into a
// variable, and into a structure's member) is read from there in its own
// page: the stored value joins any value's group. It was read through the
// page of the pointer's other group, the table that fills page one.
TEST(RomPages, PointersStoredThroughPointersReadTheirPage)
{
    NEEDS_SIMULATOR();
    std::vector<unsigned> big = table_values(254, 37, 11, 0xFF);
    c_run r = c_run_text("16F877A", "const unsigned char big[254] = {" + c_list(big) + "};\n" + R"(
struct msg { const char *text; unsigned char n; } m;
const char *gp;
unsigned char sum, msum, pick;
static void set(const char **pp, const char *s) { *pp = s; }
static void put(struct msg *to, const char *s) { to->text = s; to->n = 3; }
void main(void)
{
    set(&gp, "hmi");
    for (; *gp; gp++)
        sum += *gp;
    put(&m, "xyz");
    msum = m.text[0] + m.text[2];
    pick = big[sum & 127];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("sum"), ('h' + 'm' + 'i') & 0xFF);
    EXPECT_EQ(r.byte("msum"), ('x' + 'z') & 0xFF);
    EXPECT_EQ(r.byte("pick"), (int)big[('h' + 'm' + 'i') & 127]);
}

// A second page of constant data needs no start on a multiple of 100h,
// only to lie, with the address after it, inside one block of 100h words.
// On a chip of 400h words the first page takes 100h and one long function
// takes 1C9h on: neither 200h nor 300h is free for the second page, which
// lies after the function in the block of 300h. Both tables are read by
// index and through a pointer stepped to the end of the second, whose last
// byte is read too. The function is given the fewest lines that make this
// layout, so that the case stays one as the code generator's output
// shrinks.
TEST(RomPages, SecondPageInsideABlockFromAnyStart)
{
    NEEDS_SIMULATOR();
    std::vector<unsigned> t1 = table_values(200, 7, 3, 0xFF), t2 = table_values(100, 13, 5, 0xFF);
    c_run r;
    unsigned dir = 0, end = 0;
    for (unsigned lines = 36; lines < 64; lines++) {
        // (mix stays a function, whose length moves the layout)
        r = c_compile_and_run(c_program{.chip = "16F84A", .files = {{"main.c", "const unsigned char t1[200] = {" + c_list(t1) + "};\n" +
                                     "const unsigned char t2[100] = {" + c_list(t2) + "};\n" +
                                     "unsigned char a[4], v;\nvoid mix(void)\n{\n" + mix_body(lines, 0) + "}\n" + R"(
unsigned int s1, s2;
unsigned char last, n2;
void main(void)
{
    unsigned char i;
    const unsigned char *p;
    for (i = 0; i < 200; i++)
        s1 += t1[i];
    for (p = t2; p < t2 + sizeof t2; p++) {
        s2 += *p;
        n2++;
    }
    last = t2[99];
    mix();
    FINISH();
}
)"}}, .calls_kept = true});
        ASSERT_EQ(r.status, 0) << r.output;
        dir = r.symbols["stringdir1"];
        end = r.symbols["_t2"] + 100;
        if (dir >= 0x300 && r.symbols["_mix"] < 0x200)
            break;   // the function spans 200h and 300h
    }
    ASSERT_TRUE(dir >= 0x300) << "no length of the function makes the layout";
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("s1", 2), sum(t1, 0xFFFF));
    EXPECT_EQ(r.value("s2", 2), sum(t2, 0xFFFF));
    EXPECT_EQ(r.byte("n2"), 100);
    EXPECT_EQ(r.byte("last"), (int)t2[99]);
    EXPECT_NE(dir % 0x100, 0u) << "the second page starts on a block";
    EXPECT_EQ(dir / 0x100, end / 0x100) << "the second page or the address after it leaves its block";
}

// The first page of constant data and the table of calls through pointers
// need no start on a multiple of 100h either. On a chip of 400h words two
// functions of about 190h words each leave no block free for the page: on
// the first free one (100h) it would split the memory that the second
// function needs whole. The page's table is read by index and through a
// pointer stepped to its end; both functions are called through pointers
// with an argument and a value back. The functions are given the fewest
// lines that make this layout, so that the case stays one as the code
// generator's output shrinks.
TEST(RomPages, FirstPageAndCallTableInsideABlockFromAnyStart)
{
    NEEDS_SIMULATOR();
    std::vector<unsigned> t1 = table_values(96, 7, 3, 0xFF);
    c_run r;
    unsigned lines = 36;
    for (; lines < 64; lines++) {
        r = c_run_text("16F84A", "const unsigned char t1[96] = {" + c_list(t1) + "};\n" +
                                     "unsigned char a[4], v;\nunsigned char mixa(unsigned char x)\n{\n    v += x;\n" +
                                     mix_body(lines, 0) + "    return v;\n}\nunsigned char mixb(unsigned char x)\n{\n" +
                                     "    v ^= x;\n" + mix_body(lines, 5) + "    return a[0];\n}\n" + R"(
unsigned char (*const fp[2])(unsigned char) = {mixa, mixb};
unsigned int s1, s2;
unsigned char n1, ra, rb;
void main(void)
{
    unsigned char i;
    const unsigned char *p;
    for (i = 0; i < 96; i++)
        s1 += t1[i];
    for (p = t1; p < t1 + sizeof t1; p++) {
        s2 += *p;
        n1++;
    }
    ra = fp[n1 & 1](7);
    rb = fp[(n1 & 1) + 1](ra);
    FINISH();
}
)");
        ASSERT_EQ(r.status, 0) << r.output;
        if (r.symbols["_mixb"] < 0x200 && r.symbols["__end_of_mixb"] > 0x300)
            break;   // the second function spans 200h and 300h
    }
    ASSERT_LT(lines, 64u) << "no length of the functions makes the layout";
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("s1", 2), sum(t1, 0xFFFF));
    EXPECT_EQ(r.value("s2", 2), sum(t1, 0xFFFF));
    EXPECT_EQ(r.byte("n1"), 96);
    unsigned char a[4] = {0, 0, 0, 0}, v = 7;
    mix_on_host(lines, 0, a, &v);
    unsigned char ra = v;
    v ^= ra;
    mix_on_host(lines, 5, a, &v);
    EXPECT_EQ(r.byte("ra"), (int)ra);
    EXPECT_EQ(r.byte("rb"), (int)a[0]);
    for (unsigned i = 0; i < 4; i++)
        EXPECT_EQ(r.byte("a", i), (int)a[i]) << i;
    EXPECT_EQ(r.byte("v"), (int)v);
    unsigned dir = r.symbols["stringdir"], end = r.symbols["_t1"] + 96;
    EXPECT_NE(dir % 0x100, 0u) << "the first page starts on a block";
    EXPECT_EQ(dir / 0x100, end / 0x100) << "the first page or the address after it leaves its block";
    unsigned table = r.symbols["fptable"];
    EXPECT_EQ(table / 0x100, r.symbols["fp_mixa"] / 0x100) << "a stub lies outside the call table's block";
    EXPECT_EQ(table / 0x100, r.symbols["fp_mixb"] / 0x100) << "a stub lies outside the call table's block";
}

// What still cannot be placed is refused with a number: tables longer than
// a page on a 12-bit chip of one page, or more of them than the pages of
// one of two pages hold; more than a page of constant data (each of a page
// or less) on a 12-bit chip of one page.
TEST(RomPagesRefused, WhatDoesNotFitOnePageIsNamed)
{
    NEEDS_SIMULATOR();
    std::string big = c_list(table_values(300, 3, 1, 0xFF)), half = c_list(table_values(200, 3, 1, 0xFF));
    struct refusal {
        const char *chip;
        std::string text;
        const char *message;
    } cases[] = {
        {"12F508", "const unsigned char t[300] = {" + big + "};\nunsigned char v, k;\n"
                   "void main(void) { v = t[k]; FINISH(); }\n",
         "(1764) constant table \"t\" (300 bytes) does not fit"},
        {"16F505", "const unsigned char t[300] = {" + big + "};\nconst unsigned char u[300] = {" + big +
                       "};\nunsigned char v, k;\nvoid main(void) { v = t[k] + u[k]; FINISH(); }\n",
         "(1764) constant table \"u\" (300 bytes) does not fit"},
        {"16F57", "const unsigned char t[1100] = {" + c_list(table_values(1100, 3, 1, 0xFF)) +
                      "};\nunsigned char v;\nunsigned int k;\nvoid main(void) { v = t[k]; FINISH(); }\n",
         "(1764) constant table \"t\" (1100 bytes) does not fit"},
        {"12F508", "const unsigned char t1[200] = {" + half + "};\nconst unsigned char t2[200] = {" + half +
                       "};\nunsigned char v, k;\nvoid main(void) { v = t1[k] + t2[k]; FINISH(); }\n",
         "constant data and strings of more than 255 bytes on the 12-bit cores"},
    };
    for (const refusal &c : cases) {
        c_program p;
        p.chip = c.chip;
        p.files.push_back({"main.c", c.text});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << c.message;
        if (!strstr(c.message, "(1764)")) {
            EXPECT_NE(r.output.find("(1490)"), std::string::npos) << r.output;
        }
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

} // namespace
