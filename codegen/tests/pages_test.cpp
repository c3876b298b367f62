// Calls, jumps and table reads against the pages of program memory,
// compiled by the installed chain and run in gpsim: a program whose code
// lies in page 0 selects no page (its calls and jumps are plain, checked in
// the HEX file by gputils' disassembler), one that the link puts past page
// 0 is made again with page selection, and programs larger than a page call
// and read tables across the pages both ways. Every expected value is
// worked out here, on the host.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

bool baseline(const std::string &chip)
{
    return chip.compare(0, 3, "12F") == 0 || chip == "16F505";
}

// The words of the program that select a page, outside the start-up
// code's psects (whose bounds the symbol file gives) unless `with_startup`:
// bcf or bsf of PCLATH's bits 3-4 (mid-range) or of STATUS's PA bits 5-6
// (12-bit), as gputils' disassembler reads them from the HEX file.
std::vector<std::string> page_selections(const c_run &r, const std::string &chip, bool with_startup = false)
{
    std::vector<std::pair<unsigned, unsigned>> startup;
    for (const char *p : {"reset_vec", "reset_wrap", "init", "init23", "end_init", "clrtext", "powerup"}) {
        if (with_startup)
            continue;
        auto lo = r.symbols.find(std::string("__L") + p), hi = r.symbols.find(std::string("__H") + p);
        if (lo != r.symbols.end() && hi != r.symbols.end())
            startup.push_back({lo->second, hi->second});
    }
    int st;
    std::string dasm = tool_run(r.dir, "gpdasm -p p" + c_lower(chip) + " main.hex", &st);
    std::regex select(baseline(chip) ? R"(^([0-9a-f]+):\s+[0-9a-f]+\s+b[cs]f\s+0x0?3, 0x[56]\s*$)"
                                     : R"(^([0-9a-f]+):\s+[0-9a-f]+\s+b[cs]f\s+0x0?a, 0x[34]\s*$)");
    std::vector<std::string> found;
    std::istringstream lines(dasm);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, select))
            continue;
        unsigned at = (unsigned)std::stoul(m[1].str(), nullptr, 16);
        bool in_startup = false;
        for (auto [lo, hi] : startup)
            in_startup |= at >= lo && at < hi;
        if (!in_startup)
            found.push_back(line);
    }
    return found;
}

bool gpdasm_present()
{
    int st;
    tool_run(".", "gpdasm -v", &st);
    return st == 0;
}

// Nested calls, a table read in a loop and a string's bytes, calls through
// a table of function pointers, a switch made a jump table, a product by
// the run-time library's helper, and (mid-range) an interrupt that reads a
// table while main runs. 15 ^ 0x55 = 0x5A; "pages" sums to 528 (16 in a
// byte); 8 + 14; 10 + 11 + ... + 16 = 91; 90 * 1000 = 90000.
const char *const common_text = R"(
const unsigned char sq[8] = {0, 1, 4, 9, 16, 25, 36, 49};
const char word[] = "pages";
unsigned char r1, r2, r3, r4;
unsigned long prod;
unsigned char inner(unsigned char x) { return sq[x & 7] + 1; }
unsigned char middle(unsigned char x) { return inner(x) + inner(x + 1); }
unsigned char outer(unsigned char x) { return middle(x) ^ 0x55; }
unsigned char add1(unsigned char x) { return x + 1; }
unsigned char dbl(unsigned char x) { return x + x; }
unsigned char (*const ops[2])(unsigned char) = {add1, dbl};
unsigned char pick(unsigned char k)
{
#pragma switch direct
    switch (k) {
    case 0: return 10; case 1: return 11; case 2: return 12; case 3: return 13;
    case 4: return 14; case 5: return 15; case 6: return 16;
    }
    return 0;
}
void work(void)
{
    unsigned char i;
    r1 = outer(2);
    for (i = 0; i < 5; i++)
        r2 += word[i];
    r3 = ops[0](7) + ops[1](7);
    for (i = 0; i < 7; i++)
        r4 += pick(i);
    prod = (unsigned long)r1 * 1000;
}
)";

void check_common(const c_run &r, const std::string &how)
{
    EXPECT_EQ(r.byte("r1"), 0x5A) << how;
    EXPECT_EQ(r.byte("r2"), 16) << how;
    EXPECT_EQ(r.byte("r3"), 22) << how;
    EXPECT_EQ(r.byte("r4"), 91) << how;
    EXPECT_EQ(r.value("prod", 4), 90000ul) << how;
}

std::string program_for(const std::string &chip)
{
    if (baseline(chip))
        return std::string(common_text) + "void main(void) { work(); FINISH(); }\n";
    return std::string(common_text) +
           "volatile unsigned char ticks; unsigned char tick_sum;\n"
           "void interrupt isr(void) { T0IF = 0; ticks++; tick_sum += sq[ticks & 7]; }\n"
           "void main(void)\n{\n    OPTION_REG = 0;\n    T0IE = GIE = 1;\n    work();\n"
           "    while (ticks < 3)\n        continue;\n    GIE = 0;\n    FINISH();\n}\n";
}

void check_ticks(const c_run &r, const std::string &chip)
{
    if (baseline(chip))
        return;
    static const unsigned sq[8] = {0, 1, 4, 9, 16, 25, 36, 49};
    int ticks = r.byte("ticks");
    EXPECT_GE(ticks, 3) << chip;
    unsigned sum = 0;
    for (int k = 1; k <= ticks; k++)
        sum += sq[k & 7];
    EXPECT_EQ(r.byte("tick_sum"), (int)(sum & 0xFF)) << chip;
}

// A program that lies in page 0 of a chip of several pages calls, jumps and
// reads its tables with no page selected anywhere in its code, and says so
// in its symbol; the start-up code's jump to main selects none either.
TEST(PageZero, NoPageIsSelectedInAProgramThatLiesInPageZero)
{
    NEEDS_SIMULATOR();
    ASSERT_TRUE(gpdasm_present()) << "gputils' gpdasm is needed beside gpsim";
    for (const char *chip : {"16F877A", "16F505", "12F509"}) {
        c_program p;
        p.chip = chip;
        p.files = {{"main.c", program_for(chip)}};
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        check_common(r, chip);
        check_ticks(r, chip);
        EXPECT_TRUE(r.symbols.count("__page0code")) << chip;
        std::vector<std::string> selections = page_selections(r, chip, true);
        EXPECT_TRUE(selections.empty()) << chip << ": " << selections.front();
    }
}

// An assembly module that fills page 0 but for a few dozen words leaves
// the C code no room there: the link is checked, and the program made again
// with its calls selecting pages runs right from page 1. The module's
// routine is called from C (it adds 4 on the mid-range chip; on the 12-bit
// one, whose routines return by retlw, it sets a global).
TEST(PageZero, ProgramPastPageZeroIsMadeAgainWithPages)
{
    NEEDS_SIMULATOR();
    ASSERT_TRUE(gpdasm_present()) << "gputils' gpdasm is needed beside gpsim";
    struct {
        const char *chip;
        unsigned nops;
        const char *routine;
        const char *call;
        int r5;
    } const cases[] = {
        {"16F877A", 1990, "_asmfn:\n\taddlw\t4\n\treturn\n", "r5 = asmfn(3);", 7},
        {"16F505", 430, "_asmfn:\n\tbanksel\t_r5\n\tmovlw\t9\n\tmovwf\t_r5\n\tretlw\t0\n", "asmfn();", 9},
    };
    for (const auto &c : cases) {
        std::string module = "\tpsect\tpadtext,class=CODE,delta=2\n\tglobal\t_asmfn,_r5\n" + std::string(c.routine);
        for (unsigned i = 0; i < c.nops; i++)
            module += "\tnop\n";
        std::string text = program_for(c.chip);
        text.insert(text.find("void work(void)"), baseline(c.chip) ? "unsigned char r5;\nextern void asmfn(void);\n"
                                                                     : "unsigned char r5;\nextern unsigned char asmfn(unsigned char);\n");
        text.insert(text.find("    prod ="), std::string("    ") + c.call + "\n");
        c_program p;
        p.chip = c.chip;
        p.files = {{"main.c", text}, {"pad.as", module}};
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << c.chip << r.output;
        ASSERT_TRUE(r.finished) << c.chip << r.log;
        check_common(r, c.chip);
        check_ticks(r, c.chip);
        EXPECT_EQ(r.byte("r5"), c.r5) << c.chip;
        EXPECT_FALSE(r.symbols.count("__page0code")) << c.chip;
        EXPECT_FALSE(page_selections(r, c.chip).empty()) << c.chip;
    }
}

// A program of several pages: helpers h0..hN whose bodies fill about
// `words` words between them, each calling the one below in the middle of
// its body (so calls and returns cross the pages both ways), reading a
// table from every page and writing g[]; main calls the top helper twice
// and one of two helpers through a pointer chosen by g[0]. The host runs
// the same statements.
struct span_program {
    std::string text;
    unsigned char g[8];
};

span_program spanning(unsigned helpers, unsigned statements, unsigned seed)
{
    static const unsigned char tab[16] = {7, 200, 13, 99, 1, 250, 64, 31, 128, 5, 77, 180, 42, 3, 222, 111};
    struct stmt {
        int kind;
        unsigned a, b, c;
    };
    std::vector<std::vector<stmt>> body(helpers);
    unsigned x = seed;
    auto next = [&](unsigned n) {
        x = x * 1103515245u + 12345u;
        return (x >> 16) % n;
    };
    for (auto &b : body)
        for (unsigned i = 0; i < statements; i++)
            b.push_back({(int)next(5), next(8), next(8), 1 + next(250)});
    std::ostringstream t;
    t << "const unsigned char tab[16] = {";
    for (unsigned i = 0; i < 16; i++)
        t << (i ? ", " : "") << (unsigned)tab[i];
    t << "};\nunsigned char g[8];\n";
    auto line = [&](const stmt &s) {
        std::ostringstream l;
        switch (s.kind) {
        case 0: l << "g[" << s.a << "] += " << s.c << ";"; break;
        case 1: l << "g[" << s.a << "] ^= g[" << s.b << "];"; break;
        case 2: l << "g[" << s.a << "] = tab[(g[" << s.b << "] + " << s.c << ") & 15];"; break;
        case 3:
            l << "if (g[" << s.a << "] & " << (1u << (s.c & 7)) << ") g[" << s.b << "]++; else g[" << s.b << "] -= " << s.c
              << ";";
            break;
        default: l << "g[" << s.a << "] = (g[" << s.a << "] << 1) | (g[" << s.a << "] >> 7);"; break;
        }
        return l.str();
    };
    for (unsigned h = 0; h < helpers; h++) {
        t << "void h" << h << "(void)\n{\n";
        for (unsigned i = 0; i < statements; i++) {
            if (i == statements / 2 && h)
                t << "    h" << h - 1 << "();\n";
            t << "    " << line(body[h][i]) << "\n";
        }
        t << "}\n";
    }
    t << "void (*const fp[2])(void) = {h0, h1};\n"
      << "void main(void)\n{\n    h" << helpers - 1 << "();\n    h" << helpers - 1
      << "();\n    fp[g[0] & 1]();\n    FINISH();\n}\n";
    span_program out{t.str(), {}};
    unsigned char *g = out.g;
    auto run = [&](const stmt &s) {
        switch (s.kind) {
        case 0: g[s.a] = (unsigned char)(g[s.a] + s.c); break;
        case 1: g[s.a] ^= g[s.b]; break;
        case 2: g[s.a] = tab[(g[s.b] + s.c) & 15]; break;
        case 3:
            if (g[s.a] & (1u << (s.c & 7)))
                g[s.b]++;
            else
                g[s.b] = (unsigned char)(g[s.b] - s.c);
            break;
        default: g[s.a] = (unsigned char)(g[s.a] << 1 | g[s.a] >> 7); break;
        }
    };
    std::function<void(unsigned)> call = [&](unsigned h) {
        for (unsigned i = 0; i < statements; i++) {
            if (i == statements / 2 && h)
                call(h - 1);
            run(body[h][i]);
        }
    };
    call(helpers - 1);
    call(helpers - 1);
    call(g[0] & 1);
    return out;
}

// Calls, returns and table reads across every page of a chip's program
// memory: on the 16F877A (four pages of 2K words, with an interrupt whose
// handler lies wherever the link puts it) and the 16F505 and 12F509 (two
// of 512).
TEST(Pages, CallsReturnsAndTablesAcrossPages)
{
    NEEDS_SIMULATOR();
    struct {
        const char *chip;
        unsigned helpers, statements;
        unsigned min_words;   // the program passes this many words
    } const cases[] = {
        {"16F877A", 6, 160, 4200},
        {"16F505", 3, 40, 560},
        {"12F509", 3, 40, 560},
    };
    for (const auto &c : cases) {
        span_program s = spanning(c.helpers, c.statements, 7);
        std::string text = s.text;
        if (!baseline(c.chip)) {
            text.insert(text.find("void main(void)"),
                        "volatile unsigned char ticks, tsum;\n"
                        "void interrupt isr(void) { T0IF = 0; ticks++; tsum ^= tab[ticks & 15]; }\n");
            text.insert(text.find("    h"), "    OPTION_REG = 0;\n    T0IE = GIE = 1;\n");
            text.insert(text.find("    FINISH();"), "    GIE = 0;\n");
        }
        c_program p;
        p.chip = c.chip;
        p.files = {{"main.c", text}};
        p.cycles = 20000000;
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << c.chip << r.output;
        ASSERT_TRUE(r.finished) << c.chip << r.log;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"(Program space\s+used\s+\w+h \(\s*(\d+)\))")))
            << r.output;
        EXPECT_GT(std::stoul(m[1].str()), c.min_words) << c.chip;
        for (unsigned i = 0; i < 8; i++)
            EXPECT_EQ(r.byte("g", i), s.g[i]) << c.chip << " g[" << i << "]";
        if (!baseline(c.chip)) {
            static const unsigned char tab[16] = {7, 200, 13, 99, 1, 250, 64, 31, 128, 5, 77, 180, 42, 3, 222, 111};
            int ticks = r.byte("ticks");
            EXPECT_GE(ticks, 3) << c.chip;
            unsigned char t = 0;
            for (int k = 1; k <= ticks; k++)
                t ^= tab[k & 15];
            EXPECT_EQ(r.byte("tsum"), t) << c.chip;
        }
    }
}

// Whether the start-up code runs into main: main begins where the start-up
// code's last psect ends, and the word before it, as gputils' disassembler
// reads the HEX file, is no jump and no return.
bool runs_into_main(const c_run &r, const std::string &chip)
{
    auto main_at = r.symbols.find("_main"), end = r.symbols.find("__Hend_init");
    if (main_at == r.symbols.end() || end == r.symbols.end() || main_at->second != end->second ||
        main_at->second == 0)
        return false;
    int st;
    std::istringstream lines(tool_run(r.dir, "gpdasm -p p" + c_lower(chip) + " main.hex", &st));
    std::regex word(R"(^([0-9a-f]+):\s+[0-9a-f]+\s+(\S+).*$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, word) && std::stoul(m[1].str(), nullptr, 16) == main_at->second - 1)
            return m[2] != "goto" && m[2] != "return" && m[2] != "retlw" && m[2] != "retfie";
    }
    return false;
}

// A main of `count` statements on g[] (4 or 5 words each), and the bytes the
// host works out for it.
std::string long_main(unsigned count, unsigned char g[8])
{
    std::ostringstream t;
    t << "unsigned char g[8];\nvoid main(void)\n{\n";
    unsigned x = 11;
    for (unsigned i = 0; i < count; i++) {
        x = x * 1103515245u + 12345u;
        unsigned a = (x >> 16) & 7, b = (x >> 20) & 7, c = 1 + (x >> 8) % 250;
        t << "    g[" << a << "] += " << c << "; g[" << b << "] ^= g[" << a << "];\n";
        g[a] = (unsigned char)(g[a] + c);
        g[b] ^= g[a];
    }
    t << "    FINISH();\n}\n";
    return t.str();
}

// The start-up code ends without its jump to main where main, placed right
// after it, lies in page 0: after the interrupt vector's code on the
// mid-range chips, on the 12-bit cores (reset vector at the top, then page
// 0), with a code offset, with main in a file of its own, and with a main
// larger than a page (its first part follows the start-up code). Where main
// cannot lie in page 0 (the code offset puts the start-up code in page 1)
// the jump stays. Every program runs to its values, worked out here.
TEST(StartupIntoMain, StartupCodeRunsIntoMainWhereMainFollowsItInPageZero)
{
    NEEDS_SIMULATOR();
    ASSERT_TRUE(gpdasm_present()) << "gputils' gpdasm is needed beside gpsim";
    unsigned char g[8] = {};
    std::string big = long_main(700, g);
    const char *small = "unsigned char a, b;\nvoid main(void)\n{\n    unsigned char i;\n"
                        "    for (i = 0; i < 10; i++) {\n        a += i;\n        b ^= a;\n    }\n    FINISH();\n}\n";
    const std::string work = "#include <zeph.h>\n" + std::string(common_text);
    struct {
        const char *chip;
        std::string text;
        std::string second;   // a second C file, or ""
        const char *options;
        bool falls;
    } const cases[] = {
        {"16F877A", program_for("16F877A"), "", "", true},
        {"16F628A", program_for("16F628A"), "", "", true},
        {"16F505", program_for("16F505"), "", "", true},
        {"12F508", small, "", "", true},
        {"10F200", small, "", "", true},
        {"16F877A", small, "", "--codeoffset=0x10", true},
        {"16F877A", "extern void work(void);\nvoid main(void) { work(); FINISH(); }\n", work, "", true},
        {"16F877A", big, "", "", true},
        {"16F877A", small, "", "--codeoffset=0x800", false},
    };
    for (const auto &c : cases) {
        std::string how = std::string(c.chip) + " " + c.options + (c.second.empty() ? "" : " two files");
        ASSERT_TRUE(c_can_simulate(c.chip)) << how;
        c_program p;
        p.chip = c.chip;
        p.options = c.options;
        p.cycles = 10000000;
        p.files = {{"main.c", c.text}};
        if (!c.second.empty())
            p.files.push_back({"work.c", c.second});
        bool runs = std::string(c.options).find("0x800") == std::string::npos;
        c_run r = runs ? c_compile_and_run(p) : c_compile(p);
        ASSERT_EQ(r.status, 0) << how << r.output;
        EXPECT_EQ(runs_into_main(r, c.chip), c.falls) << how;
        if (!runs)
            continue;
        ASSERT_TRUE(r.finished) << how << r.log;
        if (c.text == small) {
            unsigned char a = 0, b = 0;
            for (unsigned i = 0; i < 10; i++) {
                a = (unsigned char)(a + i);
                b ^= a;
            }
            EXPECT_EQ(r.byte("a"), a) << how;
            EXPECT_EQ(r.byte("b"), b) << how;
        } else if (c.text == big) {
            for (unsigned i = 0; i < 8; i++)
                EXPECT_EQ(r.byte("g", i), g[i]) << how << " g[" << i << "]";
        } else {
            check_common(r, how);
            if (c.second.empty())
                check_ticks(r, c.chip);
        }
    }
}

// Reads of a constant table (through its dispatcher, which PCLATH's
// page must select) in a loop of main and in functions, between jumps that
// set PCLATH to other pages: a switch's jump table, a call through a
// function pointer (the dispatch table), a read of a table longer than 256
// words (through stringtab), and an interrupt that reads the table too.
// Each read after such a jump sets PCLATH again; a read after a read, or
// in a function every call of which arrives with the page set, need not.
// The program runs as it is (in page 0) and with main in page 1, where
// every page PCLATH is set to for a table must be set back to main's own.
// The host works out the same loop.
TEST(TableReads, PclathSetAgainOnlyAfterOtherJumps)
{
    NEEDS_SIMULATOR();
    static const unsigned char sq[16] = {3, 141, 59, 26, 53, 58, 97, 93, 238, 46, 26, 43, 38, 32, 79, 50};
    std::string list, big_list;
    for (unsigned k = 0; k < 16; k++)
        list += (k ? ", " : "") + std::to_string(sq[k]);
    auto big = [](unsigned k) { return (unsigned char)(k * 37 + (k >> 3)); };
    for (unsigned k = 0; k < 300; k++)
        big_list += (k ? ", " : "") + std::to_string(big(k));
    std::string text = "const unsigned char sq[16] = {" + list + "};\n"
                       "const unsigned char big[300] = {" + big_list + "};\n" + R"(
unsigned char acc, acc2, acc3;
volatile unsigned char ticks, tsum;
unsigned char f1(unsigned char x) { return sq[x & 15] ^ 1; }
unsigned char f2(unsigned char x) { return sq[(x + 3) & 15] + 2; }
unsigned char (*const fp[2])(unsigned char) = {f1, f2};
unsigned char sel(unsigned char k)
{
#pragma switch direct
    switch (k) {
    case 0: return 5; case 1: return 9; case 2: return 17; case 3: return 33;
    case 4: return 65; case 5: return 129; case 6: return 7; case 7: return 11;
    }
    return 0;
}
unsigned char walk(unsigned char n)
{
    unsigned char i, s = 0;
    for (i = 0; i < n; i++)
        s += sq[i & 15] + sq[(i + 5) & 15];
    return s;
}
void interrupt isr(void) { T0IF = 0; ticks++; tsum += sq[ticks & 15]; }
void main(void)
{
    unsigned char i;
    if (ticks == 7)
        acc2 = 1;
    acc = sq[ticks & 15];
    OPTION_REG = 0;
    T0IE = GIE = 1;
    for (i = 0; i < 40; i++) {
        acc += sq[i & 15];
        acc ^= sel(i & 7);
        acc += sq[(i * 3) & 15];
        acc2 += fp[i & 1](i);
        acc2 += sq[(i + 7) & 15];
        acc3 += big[i * 7];
        acc3 ^= sq[(i + 1) & 15];
        acc3 += walk(i & 3);
    }
    GIE = 0;
    FINISH();
}
)";
    static const unsigned char cases[8] = {5, 9, 17, 33, 65, 129, 7, 11};
    unsigned char acc = sq[0], acc2 = 0, acc3 = 0;
    for (unsigned i = 0; i < 40; i++) {
        acc = (unsigned char)(acc + sq[i & 15]);
        acc ^= cases[i & 7];
        acc = (unsigned char)(acc + sq[(i * 3) & 15]);
        acc2 = (unsigned char)(acc2 + (i & 1 ? sq[(i + 3) & 15] + 2 : sq[i & 15] ^ 1));
        acc2 = (unsigned char)(acc2 + sq[(i + 7) & 15]);
        acc3 = (unsigned char)(acc3 + big(i * 7));
        acc3 ^= sq[(i + 1) & 15];
        unsigned char s = 0;
        for (unsigned k = 0; k < (i & 3); k++)
            s = (unsigned char)(s + sq[k & 15] + sq[(k + 5) & 15]);
        acc3 = (unsigned char)(acc3 + s);
    }
    for (const char *where : {"", " @ 0x900"}) {
        std::string t = text;
        t.insert(t.find("void main(void)") + 15, where);
        c_program p;
        p.files = {{"main.c", t}};
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << where << r.output;
        ASSERT_TRUE(r.finished) << where << r.log;
        EXPECT_EQ(r.byte("acc"), acc) << where;
        EXPECT_EQ(r.byte("acc2"), acc2) << where;
        EXPECT_EQ(r.byte("acc3"), acc3) << where;
        int ticks = r.byte("ticks");
        EXPECT_GE(ticks, 2) << where;
        unsigned sum = 0;
        for (int k = 1; k <= ticks; k++)
            sum += sq[k & 15];
        EXPECT_EQ(r.byte("tsum"), (int)(sum & 0xFF)) << where;
        EXPECT_EQ(r.symbols.count("__page0code"), *where ? 0u : 1u) << where;
    }
}

} // namespace
