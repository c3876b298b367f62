// The differential tester: random integer programs (difftest.cpp) compiled
// by the installed chain and run in gpsim, every byte of every global they
// leave in RAM against the value the host's run of the same program gives.
//
// CI runs a fixed set of seeds. A developer runs more with
//   KESTREL_DIFFTEST_SEEDS=N [KESTREL_DIFFTEST_FIRST=seed] [KESTREL_DIFFTEST_JOBS=j]
//   [KESTREL_DIFFTEST_CHIP=12F508] [KESTREL_DIFFTEST_DEEP=percent]
//   [KESTREL_DIFFTEST_FILL=byte]
//   build/tests/kestrel_difftest_tests --gtest_filter='DiffTestLongRun*'
// With KESTREL_DIFFTEST_FILL every byte of the chip's RAM holds that value
// when a program starts (gpsim starts it cleared), and half the globals
// are left to start at zero by the start-up code's clearing: a value made
// from one that reads as power-up left it shows where the start-up code
// should have cleared it and did not.
// A failing seed keeps its folder (main.c and everything the chain wrote) and
// names it; the host compiler's build of each program checks the tester's
// own run too.
#include "csim.h"
#include "difftest.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <set>
#include <thread>

void tool_exit(int) {}

static std::string hex_byte(int v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "0x%02X (%d)", v & 0xFF, v);
    return buf;
}

// The lines of the program that the driver's errors (not its warnings) name.
static std::string error_lines(const dt_program &p, const std::string &output)
{
    std::istringstream in(output);
    std::string out;
    for (std::string m; std::getline(in, m);) {
        int line;
        if (m.find("(warning)") == std::string::npos && sscanf(m.c_str(), "main.c: %d:", &line) == 1)
            out += "  line " + std::to_string(line) + ": " + difftest_line(p, line) + "\n";
    }
    return out;
}

// Chips of the 12-bit cores: small programs, for their few bytes of RAM.
static bool small_chip(const std::string &chip)
{
    // the 12-bit cores, and mid-range chips of 64 to 128 bytes of RAM
    static const char *const small[] = {"10F2", "12F5", "16F5", "12C5", "16C5", "12F6", "16F84", "16F63", "16F67"};
    for (const char *prefix : small)
        if (chip.compare(0, strlen(prefix), prefix) == 0)
            return true;
    return false;
}

// Whether the chip has an interrupt: the mid-range cores, small or not
// (the 12-bit cores have none).
static bool interrupt_chip(const std::string &chip)
{
    static const char *const baseline[] = {"10F2", "12F5", "16F5", "12C5", "16C54", "16C55", "16C56", "16C57", "16C58"};
    for (const char *prefix : baseline)
        if (chip.compare(0, strlen(prefix), prefix) == 0)
            return false;
    return true;
}

// Program memory of the small chips, in words, for the constant tables of
// programs of forms (0: a chip with room for large tables; given for a
// mid-range chip, one of three banks of RAM too).
static unsigned rom_words(const std::string &chip)
{
    static const std::pair<const char *, unsigned> sizes[] = {
        {"12F509", 1024}, {"12F510", 1024}, {"16F505", 1024}, {"16F506", 1024}, {"16F57", 2048}, {"16F59", 2048},
        {"16F627A", 1024}, {"16F628A", 2048}, {"16F648A", 4096}};
    for (const auto &[name, words] : sizes)
        if (chip == name)
            return words;
    return small_chip(chip) ? 512 : 0;
}

// The numbered refusals a family of forms that says so may meet: a form no
// pattern takes, and what is not compiled yet.
static bool refusal(int number)
{
    return number == 712 || number == 1490;
}

// The instances of a program of forms whose families may be refused today
// that the driver's errors name, when every error is such a refusal at
// such an instance's lines; empty otherwise.
static std::set<int> refused_instances(const dt_program &p, const std::string &output)
{
    std::istringstream in(output);
    std::set<int> refused;
    for (std::string m; std::getline(in, m);) {
        int line, number;
        if (m.find("(warning)") != std::string::npos || sscanf(m.c_str(), "main.c: %d: (%d)", &line, &number) != 2)
            continue;
        const dt_form_span *at = nullptr;
        for (const dt_form_span &s : p.spans)
            if (line >= s.first && line <= s.last)
                at = &s;
        if (!at || !refusal(number) || !difftest_forms_may_refuse(at->family))
            return {};
        refused.insert(at->instance);
    }
    return refused;
}

// A failure that is a refusal for room, where the program's objects and
// frames or its code do not fit the chip: reported apart from wrong values
// by the long runs (a run of fixed seeds fails on it as on any other).
static const char ROOM_REFUSED[] = "[room] ";

// The driver's errors (not its warnings), one a line: not the lines of
// source a warning quotes ("   12:<tab>x = (16774767) >> 3;", "f(29) "),
// whose numbers in parentheses are no messages.
static std::string error_messages(const std::string &output)
{
    std::istringstream in(output);
    std::string out;
    for (std::string m; std::getline(in, m);)
        if (m.find("(warning)") == std::string::npos && !std::regex_search(m, std::regex("^ *\\d+:\t")) &&
            std::regex_search(m, std::regex("\\(\\d+\\) ")))
            out += "  " + m + "\n";
    return out;
}

// Whether every error is one of no room (for an object, the frames, the
// initialised block or a bit in RAM, or for the code in its class) and the
// program needs more RAM or code than the chip has (1855, 1760), or fits
// its RAM but not its banks (1887, 1888), or its code but not the pages (1828:
// still weaknesses of the placement, but refusals, listed apart from wrong
// code).
static bool room_refusal(const std::string &output)
{
    static const std::set<int> room = {1250, 1253, 1254, 1271, 1760, 1828, 1855, 1887, 1888};
    std::istringstream in(error_messages(output));
    bool needs_told = false;
    for (std::string m; std::getline(in, m);) {
        std::smatch n;
        if (!std::regex_search(m, n, std::regex("\\((\\d+)\\) ")))
            continue;
        int number = std::stoi(n[1]);
        if (number == 908)   // the exit status
            continue;
        if (!room.count(number))
            return false;
        needs_told |= number == 1760 || number == 1828 || number == 1855 || number == 1887 || number == 1888;
    }
    return needs_told;
}

// The interrupt programs name Timer0's bits T0IF and T0IE; the headers of
// the chips whose data sheets call them TMR0IF and TMR0IE have only those.
static std::string timer_names(const std::string &chip)
{
    std::string header = tool_read(std::string(ZEPH_BUILD_DIR) + "/include/pic" + c_lower(chip) + ".h");
    return std::regex_search(header, std::regex("\\bT0IF\\b")) ? "" : " -DT0IF=TMR0IF -DT0IE=TMR0IE";
}

// Compiles and runs a program: empty when every global holds the host's
// value, else what went wrong (the folder is then kept). A program of
// forms that the driver refuses only where its families allow it gives
// the refused instances in *refused and no failure.
static std::string run_program(const dt_program &p, const std::string &chip, const std::string &options,
                               std::set<int> *refused = nullptr)
{
    uint64_t seed = p.seed;
    std::ostringstream out;
    if (!p.error.empty()) {
        out << "seed " << seed << ": the generator broke its own rules (" << p.error << ")\n" << p.text;
        return out.str();
    }
    c_program prog;
    prog.chip = chip;
    prog.files.push_back({"main.c", p.text});
    prog.options = options + timer_names(chip);
    if (const char *fill = getenv("KESTREL_DIFFTEST_FILL"); fill && *fill) {
        prog.fill_ranges = c_chip_ram(chip);
        prog.fill = (unsigned)strtoul(fill, nullptr, 0) & 0xFF;
    }
    // the host's estimate of the cycles leaves out the interrupt's runs,
    // which Timer0 starts every 256 cycles: a program with long arithmetic
    // in both may take several times the estimate
    if (p.text.find("void interrupt isr(void)") != std::string::npos)
        prog.cycles *= 3;
    c_run r = c_compile_and_run(prog);
    // the estimate can fall well short where the run-time helpers take the
    // time (a program of many divisions took 4.7 million cycles against an
    // estimate of 400,000): one more run, ten times as long, tells a slow
    // program from one that never ends
    if (r.status == 0 && !r.finished) {
        std::filesystem::remove_all(r.dir);
        prog.cycles *= 10;
        r = c_compile_and_run(prog);
    }
    if (r.status != 0 && refused) {
        *refused = refused_instances(p, r.output);
        if (!refused->empty()) {
            std::filesystem::remove_all(r.dir);
            return "";
        }
    }
    if (r.status != 0 && room_refusal(r.output))
        out << ROOM_REFUSED << "seed " << seed << ": refused, the program does not fit the chip:\n"
            << error_messages(r.output);
    else if (r.status != 0)
        out << "seed " << seed << ": the driver failed:\n" << r.output << error_lines(p, r.output);
    else if (r.output.find("(1766)") != std::string::npos)   // the generator keeps within the stack
        out << "seed " << seed << ": main's and the interrupt's calls pass the stack:\n" << r.output;
    else if (!r.finished)
        out << "seed " << seed << ": FINISH() not reached within " << prog.cycles << " cycles\n";
    else
        // each global whole: its bytes, least significant first
        for (size_t i = 0, j; i < p.expect.size(); i = j) {
            std::string want, got;
            bool same = true;
            for (j = i; j < p.expect.size() && p.expect[j].access == p.expect[i].access &&
                        p.expect[j].byte == p.expect[j - (j > i)].byte + (j > i);
                 j++) {
                const dt_expect &e = p.expect[j];
                int b = r.byte(e.name, e.offset);
                // a global left to start at zero that the run never stores
                // (or stores no other value in: dropped, it has no byte)
                // need not hold zero where the program never reads it
                // either: where it does read it, the values made from it
                // show
                bool filled = !prog.fill_ranges.empty();
                same &= b == e.value || (filled && (e.line == 0 || (b < 0 && e.value == 0)));
                want = hex_byte(e.value).substr(2, 2) + want;
                got = (b < 0 ? std::string("??") : hex_byte(b).substr(2, 2)) + got;
            }
            const dt_expect &e = p.expect[i];
            if (!same)
                out << "seed " << seed << ": " << e.access << " (" << e.name << "+" << e.offset << ", " << j - i
                    << " bytes) is 0x" << got << " in gpsim, the host has 0x" << want << "; last written by line "
                    << e.line << ": " << difftest_line(p, e.line) << "\n";
        }
    if (out.str().empty()) {
        std::filesystem::remove_all(r.dir);
        return "";
    }
    out << "seed " << seed << " (" << chip << "): program and the chain's files kept in " << r.dir << "\n";
    return out.str();
}

// A seed's program for a chip: small on the small chips, with an
// interrupt function (in a share of the seeds) where the chip has one; `extras`
// false: the program the seed made before bits and interrupts came (the
// fixed seeds of CI, chosen among those); `pointers`: calls through
// function pointers in the interrupt programs (the long runs, and seeds of
// their own in CI); `bit_locals`: bit parameters and autos in a share of
// the programs' functions (the same).
static uint64_t env_number(const char *name, uint64_t fallback);

// KESTREL_DIFFTEST_DEEP=percent: that share of the seeds make call chains
// deeper than the hardware stack (none by default, so each seed keeps its
// program). KESTREL_DIFFTEST_PRODUCTS=1: every other loop stores a product
// of its counter; KESTREL_DIFFTEST_NESTED=1: a call's arguments are now and
// then calls of the same function (neither by default, for the same reason).
static dt_program generate_for(uint64_t seed, const std::string &chip, bool extras = true, bool pointers = false,
                               bool bit_locals = false)
{
    bool small = small_chip(chip);
    const char *fill = getenv("KESTREL_DIFFTEST_FILL");
    return difftest_generate(seed, small, interrupt_chip(chip), extras, (unsigned)env_number("KESTREL_DIFFTEST_DEEP", 0), pointers,
                             bit_locals, fill && *fill, env_number("KESTREL_DIFFTEST_PRODUCTS", 0) != 0,
                             env_number("KESTREL_DIFFTEST_NESTED", 0) != 0);
}

static std::string run_seed(uint64_t seed, const std::string &chip = "16F877A", bool extras = true,
                            bool pointers = false, bool bit_locals = false)
{
    // a third of the programs on the larger chips lose most of bank 0, so
    // that their globals and frames lie in the other banks as well
    bool small = small_chip(chip);
    return run_program(generate_for(seed, chip, extras, pointers, bit_locals), chip,
                       !small && seed % 3 == 1 ? "--ram=default,-20-5F" : "");
}

// What a run of programs of forms met: programs, and instances refused by
// family.
struct forms_tally {
    unsigned programs = 0, skipped = 0;
    std::map<std::string, unsigned> refused;
};

// The instances of a failing program of forms that fail in a program of
// their own: where to begin reducing.
static std::string alone(const dt_program &p, const std::string &chip, const std::string &options, dt_family_mask mask,
                         const std::set<int> &dropped)
{
    std::string out;
    for (const dt_form_span &s : p.spans) {
        std::set<int> others = dropped;
        for (const dt_form_span &o : p.spans)
            if (o.instance != s.instance)
                others.insert(o.instance);
        std::set<int> refused;
        std::string failure = run_program(difftest_forms_generate(p.seed, mask, small_chip(chip), others, rom_words(chip),
                                                                  interrupt_chip(chip)), chip,
                                          options, &refused);
        if (!failure.empty())
            out += "q" + std::to_string(s.instance) + " (" + difftest_forms_family(s.family) + ") fails alone:\n" + failure;
    }
    return out;
}

// A seed's program of forms: the instances the driver refuses where their
// families allow it are left out and the rest made again, until it runs.
static std::string run_forms_seed(uint64_t seed, const std::string &chip, dt_family_mask mask, forms_tally *tally = nullptr)
{
    bool small = small_chip(chip);
    // (not on a mid-range chip of three banks, whose programs use most of them)
    std::string options = !small && !rom_words(chip) && seed % 3 == 1 ? "--ram=default,-20-5F" : "";
    std::set<int> dropped;
    for (;;) {
        dt_program p = difftest_forms_generate(seed, mask, small, dropped, rom_words(chip), interrupt_chip(chip));
        if (p.spans.empty()) {   // every instance refused
            if (tally)
                tally->skipped++;
            return "";
        }
        std::set<int> refused;
        std::string failure = run_program(p, chip, options, &refused);
        if (refused.empty()) {
            if (tally)
                tally->programs++;
            // (a program too large for the chip: its instances alone tell nothing)
            if (failure.empty() || failure.rfind(ROOM_REFUSED, 0) == 0)
                return failure;
            return failure + alone(p, chip, options, mask, dropped);
        }
        for (const dt_form_span &s : p.spans)
            if (refused.count(s.instance) && tally)
                tally->refused[difftest_forms_family(s.family)]++;
        dropped.insert(refused.begin(), refused.end());
    }
}

// Seeds whose programs cover every statement and operator form of the
// generator between them, many times over, on every type (a third of them
// byte programs): a bounded run on every build. Seeds whose programs the
// chain refuses (their frames do not fit, 1253) are left out, and so are
// those that show wrong code not yet mended (see the notes of the long runs).
static const uint64_t ci_seeds[] = {1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 23,
                                    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 44,
                                    // once wrong: a sign copied past its type, one member read in two types,
                                    // a switch case dropped under a sign-extending cast, a value held for an
                                    // argument's product made after that product's helper call
                                    23152, 23202, 40299, 92000, 93071};

class FixedSeeds : public testing::TestWithParam<uint64_t> {};

TEST_P(FixedSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    std::string failure = run_seed(GetParam(), "16F877A", false);
    EXPECT_TRUE(failure.empty()) << failure;
}

INSTANTIATE_TEST_SUITE_P(DiffTest, FixedSeeds, testing::ValuesIn(ci_seeds),
                         [](const testing::TestParamInfo<uint64_t> &info) { return "seed" + std::to_string(info.param); });

// Seeds whose programs hold an interrupt function, calling functions main
// calls too, and bits (1012, 1050).
class InterruptSeeds : public testing::TestWithParam<uint64_t> {};

TEST_P(InterruptSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    std::string failure = run_seed(GetParam());
    EXPECT_TRUE(failure.empty()) << failure;
}

INSTANTIATE_TEST_SUITE_P(DiffTest, InterruptSeeds, testing::Values(1006, 1010, 1012, 1033, 1049, 1050),
                         [](const testing::TestParamInfo<uint64_t> &info) { return "seed" + std::to_string(info.param); });

// Small programs on the 12-bit cores, from seeds whose programs fit the
// few bytes of RAM of a chip of one bank (12F508) and of one with four
// banks and two pages (16F505).
struct chip_seed {
    const char *chip;
    uint64_t seed;
};

class BaselineSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(BaselineSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    std::string failure = run_seed(GetParam().seed, GetParam().chip, false);
    EXPECT_TRUE(failure.empty()) << failure;
}

static const chip_seed baseline_seeds[] = {
    {"12F508", 4},  {"12F508", 6},  {"12F508", 12}, {"12F508", 14}, {"12F508", 16}, {"12F508", 17},
    {"12F508", 19}, {"12F508", 23}, {"16F505", 1},  {"16F505", 2},  {"16F505", 4},  {"16F505", 5},
    {"16F505", 6},  {"16F505", 8},  {"16F505", 9},  {"16F505", 10},
};

INSTANTIATE_TEST_SUITE_P(DiffTest, BaselineSeeds, testing::ValuesIn(baseline_seeds),
                         [](const testing::TestParamInfo<chip_seed> &info) {
                             return std::string("chip") + info.param.chip + "_seed" + std::to_string(info.param.seed);
                         });

// The same program from the same seed, and different programs from
// neighbouring seeds; and the host's run is free of what C leaves undefined.
TEST(DiffTestGenerator, SeedsAreReproducibleAndTheHostRunIsDefined)
{
    // each seed's neighbour is the next round's program (made once; it is
    // still made again from its seed there)
    dt_program a = generate_for(1, "16F877A");
    for (uint64_t seed = 1; seed <= 50; seed++) {
        EXPECT_EQ(a.error, "") << "seed " << seed << "\n" << a.text;
        EXPECT_EQ(a.text, generate_for(seed, "16F877A").text) << "seed " << seed;
        dt_program next = generate_for(seed + 1, "16F877A");
        EXPECT_NE(a.text, next.text) << "seed " << seed;
        a = std::move(next);
    }
}

// The CI seeds' programs hold switches on every selector type, bare and
// cast, under both pragmas, with defaults and arms that fall through.
TEST(DiffTestGenerator, TheFixedSeedsHoldEveryFormOfSwitch)
{
    std::string all;
    for (uint64_t seed : ci_seeds)
        all += difftest_generate(seed, false, false, false).text;
    static const char *const forms[] = {
        "switch ((unsigned char)(", "switch ((signed char)(", "switch ((int)(", "switch ((unsigned int)(",
        "switch ((short long)(", "switch ((unsigned short long)(", "switch ((long)(", "switch ((unsigned long)(",
        "#pragma switch direct", "#pragma switch simple", "default:", "case -",
    };
    for (const char *form : forms)
        EXPECT_NE(all.find(form), std::string::npos) << form;
    // a bare byte variable, and an arm that falls into the next label
    EXPECT_TRUE(std::regex_search(all, std::regex("switch \\((gv\\.)?[us][0-9]\\) \\{")));
    // a bare variable of a wider type
    EXPECT_TRUE(std::regex_search(all, std::regex("switch \\((gv\\.)?[rv][0-9]+\\) \\{")));
    std::istringstream in(all);
    bool falls = false;
    for (std::string prev, line; std::getline(in, line); prev = line)
        falls |= line.find("case ") != std::string::npos && !prev.empty() && prev.back() == ';' &&
                 prev.find("break;") == std::string::npos && prev.find("return ") == std::string::npos;
    EXPECT_TRUE(falls);
}

// The CI seeds' programs hold every shape of loop, in main and in functions.
TEST(DiffTestGenerator, TheFixedSeedsHoldEveryLoopShape)
{
    std::string all;
    for (uint64_t seed : ci_seeds)
        all += difftest_generate(seed, false, false, false).text;
    static const char *const shapes[] = {
        "while \\((gv\\.)?[ik][0-9]*\\) \\{", "for \\(", "\\} while \\(\\+\\+", "while \\((gv\\.)?[ik][0-9]* < ",
        "while \\((gv\\.)?[ik][0-9]*--\\) \\{", "\\} while \\(--",
    };
    for (const char *shape : shapes)
        EXPECT_TRUE(std::regex_search(all, std::regex(shape))) << shape;
}

// The CI seeds' programs hold byte programs and wide ones; variables,
// parameters and functions of every type; literals of each type C gives by
// base and suffix, negated and cast; and each operator on operands of two
// different types.
TEST(DiffTestGenerator, TheFixedSeedsHoldEveryTypeLiteralAndMix)
{
    std::string all;
    int byte_programs = 0;
    for (uint64_t seed : ci_seeds) {
        dt_program p = difftest_generate(seed, false, false, false);
        all += p.text;
        byte_programs += p.bytes_only;
        // the wide globals give each of their bytes
        for (size_t i = 1; i < p.expect.size(); i++)
            if (p.expect[i].access == p.expect[i - 1].access)
                EXPECT_EQ(p.expect[i].byte, p.expect[i - 1].byte + 1) << "seed " << seed;
    }
    EXPECT_GT(byte_programs, 3);
    EXPECT_LT(byte_programs, (int)(sizeof ci_seeds / sizeof ci_seeds[0]) - 3);
    static const char *const types[] = {"unsigned char ", "signed char ", "int ",  "unsigned int ",
                                        "short long ",    "unsigned short long ", "long ", "unsigned long "};
    for (const char *t : types) {
        EXPECT_TRUE(std::regex_search(all, std::regex(std::string("^") + t + "[a-z]+[0-9]*(\\[| ?=|;)",
                                                      std::regex::multiline)))
            << "a global of " << t;
        EXPECT_TRUE(std::regex_search(all, std::regex(std::string("[(,] ?") + t + "p[0-9]"))) << "a parameter of " << t;
        EXPECT_TRUE(std::regex_search(all, std::regex(std::string("^") + t + "f[0-9]\\(", std::regex::multiline)))
            << "a function of " << t;
    }
    // int, unsigned int (a hexadecimal past 0x7FFF), long (a decimal past
    // 32767), unsigned long; u, l and both; octal; negated literals
    static const char *const literals[] = {
        "[^0-9A-Za-z_x][1-9][0-9]{0,3}[^0-9A-Za-z_x]", "0x[89A-F][0-9A-F]{3}[^0-9A-Za-z]", "[^0-9A-Za-z_x][4-9][0-9]{4}[^0-9A-Za-z]",
        "[0-9A-F][uU][^lL]", "[0-9A-F][lL][^uU]", "[0-9A-F]([uU][lL]|[lL][uU])", "\\(-0[0-7]+", "\\(-0x[0-9A-F]+[uU]",
        "\\(short long\\)", "\\(unsigned short long\\)",
    };
    for (const char *l : literals)
        EXPECT_TRUE(std::regex_search(all, std::regex(l))) << l;
    // every compound assignment and increment, and operators with a wide and
    // a byte operand
    for (const char *op : {" += ", " -= ", " *= ", " /= ", " %= ", " &= ", " |= ", " ^= ", " <<= ", " >>= ", "++", "--"})
        EXPECT_NE(all.find(op), std::string::npos) << op;
    for (const char *op : {"\\+", "-", "\\*", "/", "%", "&", "\\|", "\\^", "<<", ">>", "<", ">=", "==", "!=", "&&", "\\|\\|"})
        EXPECT_TRUE(std::regex_search(all, std::regex(std::string("\\(\\((unsigned |signed )?(short )?long( int)?\\)"
                                                                  "[-a-zA-Z0-9_.*\\[\\]()]+\\) ") + op + " ")))
            << "a cast to a wide type, then " << op;
}

// The program built by the host's C++ compiler with the undefined-behaviour
// checks, each integer type a class that computes in the target's width
// (difftest_host_prelude), run, and every byte of its globals compared with
// the host run's values: an independent check of the tester's own
// evaluator and of its typing of literals and conversions. Empty when they
// agree or no host compiler is there.
static std::string host_compiler_check(const dt_program &p)
{
    int status = 0;
    std::string dir = tool_tempdir("kestrel_difftest_host");
    // each global by its bytes, as the target holds them
    auto key = [](const dt_expect &e) { return e.name + "+" + std::to_string(e.offset); };
    std::string dump = "static void dt_dump()\n{\n";
    for (const dt_expect &e : p.expect)
        dump += "    printf(\"%s %d\\n\", \"" + key(e) + "\", (int)(((unsigned long long)(" + e.access + ").v >> " +
                std::to_string(8 * e.byte) + ") & 255));\n";
    tool_write(dir + "/host.cpp", std::string(difftest_host_prelude()) + p.host_text + dump + "}\n");
    std::string out = tool_run(
        dir, "c++ -std=c++17 -w -fsanitize=undefined -fno-sanitize-recover=undefined -o host host.cpp 2>&1", &status);
    if (status != 0) {
        // a compiler is there, so the text should build: report why not
        bool compiler = tool_shell(dir, "c++ --version").status == 0;
        std::string report = compiler ? "seed " + std::to_string(p.seed) + ": the host's build failed (kept in " + dir +
                                            "):\n" + out.substr(0, 3000)
                                      : "";
        if (!compiler)
            std::filesystem::remove_all(dir);
        return report;
    }
    out = tool_run(dir, "./host 2>&1", &status);
    std::istringstream in(out);
    std::map<std::string, int> got;
    std::string name;
    int value;
    while (in >> name >> value)
        got[name] = value;
    std::ostringstream report;
    if (status != 0)
        report << "seed " << p.seed << ": the host's build stopped:\n" << out;
    for (const dt_expect &e : p.expect)
        if (status == 0 && (!got.count(key(e)) || got[key(e)] != e.value))
            report << "seed " << p.seed << ": " << e.access << " byte " << e.byte << " is " << got[key(e)]
                   << " built by the host compiler, " << e.value << " in the tester's run\n";
    if (report.str().empty())
        std::filesystem::remove_all(dir);
    else
        report << "seed " << p.seed << ": kept in " << dir << "\n";
    return report.str();
}

TEST(DiffTestGenerator, TheHostCompilerAgreesWithTheHostRun)
{
    for (uint64_t seed = 1; seed <= 12; seed++) {
        dt_program p = generate_for(seed, "16F877A");
        std::string failure = host_compiler_check(p);
        EXPECT_TRUE(failure.empty()) << failure;
    }
}

// A share of the seeds hold global bits (some static) toggled each way,
// tested, counted and copied into a byte at main's end, and on a chip with
// an interrupt an interrupt function whose body calls functions main calls
// too; each seed of the others makes the program it makes on a chip without
// one.
TEST(DiffTestGenerator, AShareOfTheSeedsHoldsBitsAndAnInterrupt)
{
    std::string all;
    int interrupts = 0, bits = 0;
    for (uint64_t seed = 1; seed <= 60; seed++) {
        dt_program with = difftest_generate(seed, false, true), without = difftest_generate(seed);
        size_t isr = with.text.find("void interrupt isr(void)"), main = with.text.find("void main(void)");
        bits += with.text.find("\nbit b0;") != std::string::npos || with.text.find("\nstatic bit b0;") != std::string::npos;
        all += with.text;
        if (isr == std::string::npos) {
            EXPECT_EQ(with.text, without.text) << "seed " << seed;
            continue;
        }
        interrupts++;
        ASSERT_NE(main, std::string::npos);
        std::string body = with.text.substr(isr, main - isr), in_main = with.text.substr(main);
        bool both = false;
        std::regex call("f[0-9]\\(");
        for (std::sregex_iterator m(body.begin(), body.end(), call), end; m != end; ++m)
            both |= in_main.find(m->str()) != std::string::npos;
        EXPECT_TRUE(both) << "seed " << seed << ": the interrupt and main call a function\n" << with.text;
        EXPECT_TRUE(std::regex_search(body, std::regex("T0IF = 0;\n    if \\(ticks < [1-5]\\) \\{")));
        EXPECT_TRUE(std::regex_search(in_main, std::regex("GIE = 1;(.|\n)*ticks < [1-5] && wait < [0-9]+;(.|\n)*GIE = 0;")));
    }
    EXPECT_GT(interrupts, 5);
    EXPECT_LT(interrupts, 40);
    EXPECT_GT(bits, 5);
    EXPECT_LT(bits, 50);
    static const char *const forms[] = {
        "static bit b[0-9];", "b[0-9] [&|]= ", "(b[0-9]) = !\\1;", "(b[0-9]) \\^= 1;", "(b[0-9]) = ~\\1;", "(b[0-9]) = \\1 \\? 0 : 1;",
        "if \\(!?\\(?b[0-9]\\)? \\{", "\\+= b[0-9];", "rbits = ", "b[0-9] = \\(?[a-z]",
    };
    for (const char *form : forms)
        EXPECT_TRUE(std::regex_search(all, std::regex(form))) << form;
}

static uint64_t env_number(const char *name, uint64_t fallback)
{
    const char *s = getenv(name);
    return s && *s ? strtoull(s, nullptr, 0) : fallback;
}

// The chip of the long runs: KESTREL_DIFFTEST_CHIP, or the 16F877A.
static std::string env_chip()
{
    const char *chip = getenv("KESTREL_DIFFTEST_CHIP");
    return chip && *chip ? chip : "16F877A";
}

// Why a long run cannot run on its chip ("" when it can).
static std::string not_simulated()
{
    std::string why;
    if (!c_can_simulate())
        return "gpsim is not installed";
    return tool_gpsim_processor(env_chip(), &why).empty() ? why : "";
}

// A long run: `count` seeds from KESTREL_DIFFTEST_FIRST on
// KESTREL_DIFFTEST_CHIP, KESTREL_DIFFTEST_JOBS at once, each run by `one`
// (its failure, or empty), each job taking the next seed; the failures
// are reported, their number returned; refusals for room are listed apart,
// their number in *refused.
static size_t run_seeds(uint64_t count, const std::function<std::string(uint64_t seed, const std::string &chip)> &one,
                        uint64_t &first, std::string &chip, size_t *refused = nullptr)
{
    first = env_number("KESTREL_DIFFTEST_FIRST", 1000);
    chip = env_chip();
    unsigned jobs = (unsigned)env_number("KESTREL_DIFFTEST_JOBS", std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<uint64_t> next{0};
    std::mutex lock;
    std::vector<std::string> failures;
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; j++)
        workers.emplace_back([&] {
            for (uint64_t i; (i = next++) < count;) {
                std::string f = one(first + i, chip);
                std::lock_guard<std::mutex> hold(lock);
                if (!f.empty())
                    failures.push_back(f);
            }
        });
    for (auto &w : workers)
        w.join();
    size_t room = 0;
    for (const std::string &f : failures) {
        if (refused && f.rfind(ROOM_REFUSED, 0) == 0)
            printf("%s", f.c_str() + strlen(ROOM_REFUSED)), room++;
        else
            ADD_FAILURE() << f;
    }
    if (refused)
        *refused = room;
    return failures.size() - room;
}

// Bit parameters and autos come only where asked for, and then in a share
// of the seeds, whose functions' bits are set, toggled and tested as main's
// are.
TEST(DiffTestGenerator, AShareOfTheSeedsGivesFunctionsBitParametersAndAutos)
{
    int params = 0, autos = 0, toggled = 0;
    for (uint64_t seed = 1; seed <= 40; seed++) {
        dt_program with = difftest_generate(seed, false, true, true, 0, true, true);
        dt_program plain = difftest_generate(seed, false, true, true, 0, true);
        bool has_param = std::regex_search(with.text, std::regex("[(,] ?bit p[0-9]"));
        bool has_auto = with.text.find("\n    bit a") != std::string::npos;
        params += has_param;
        autos += has_auto;
        toggled += std::regex_search(with.text, std::regex("[ap][0-9] = !\\(?[ap][0-9]"));
        EXPECT_EQ(plain.text.find("bit a"), std::string::npos) << "seed " << seed;
        EXPECT_TRUE(with.error.empty()) << "seed " << seed << ": " << with.error;
    }
    EXPECT_GT(params, 8);
    EXPECT_GT(autos, 8);
    EXPECT_GT(toggled, 2);
}

// Loop products only where asked for: the statements they add store a
// loop's counter times a constant plus one, and a seed's program without
// them is the one it made before.
TEST(DiffTestGenerator, LoopProductsStoreTheCounterTimesAConstant)
{
    const std::regex main_product(R"(= \((i[0-9]|\(\*p_i[0-9]\)) \* [0-9]+\) \+ )");
    const std::regex own_product(R"(= \(k \* [0-9]+\) \+ )");
    int in_main = 0, in_functions = 0;
    for (uint64_t seed = 1; seed <= 20; seed++) {
        dt_program with = difftest_generate(seed, false, true, true, 0, true, true, false, true);
        dt_program plain = difftest_generate(seed, false, true, true, 0, true, true);
        in_main += std::regex_search(with.text, main_product);
        in_functions += std::regex_search(with.text, own_product);
        EXPECT_TRUE(with.error.empty()) << "seed " << seed << ": " << with.error;
        EXPECT_FALSE(std::regex_search(plain.text, main_product) || std::regex_search(plain.text, own_product))
            << "seed " << seed;
    }
    EXPECT_GT(in_main, 4);
    EXPECT_GT(in_functions, 4);
}

// Calls of a function among its own call's arguments, which arise now and
// then, come in most programs where asked for: as first arguments and as
// later ones.
TEST(DiffTestGenerator, NestedCallsPassACallsValueOnToTheSameFunction)
{
    const std::regex first(R"(\b(f[0-9])\(\(?\1\()"), later(R"(\b(f[0-9])\([^;]*, \(?\1\()");
    int firsts = 0, laters = 0, plain_firsts = 0;
    for (uint64_t seed = 1; seed <= 20; seed++) {
        dt_program with = difftest_generate(seed, false, true, true, 0, true, true, false, false, true);
        dt_program plain = difftest_generate(seed, false, true, true, 0, true, true);
        firsts += std::regex_search(with.text, first);
        laters += std::regex_search(with.text, later);
        plain_firsts += std::regex_search(plain.text, first);
        EXPECT_TRUE(with.error.empty()) << "seed " << seed << ": " << with.error;
    }
    EXPECT_GT(firsts, plain_firsts + 4);
    EXPECT_GT(laters, 8);
}

// Calls through pointers change only how calls are written: without the
// pointers' declarations and names, the program and its values are those
// of the seed; a share of the interrupt programs call through pointers
// from both sides.
TEST(DiffTestGenerator, PointerCallsChangeOnlyTheFormOfCalls)
{
    int both = 0;
    for (uint64_t seed = 1000; seed < 1100; seed++) {
        dt_program with = difftest_generate(seed, false, true, true, 0, true), plain = difftest_generate(seed, false, true);
        std::string text;
        std::istringstream in(with.text);
        for (std::string line; std::getline(in, line);) {
            if (line.find("(*pf_") != std::string::npos)
                continue;
            for (size_t at = line.find("pf_f"); at != std::string::npos; at = line.find("pf_f", at + 1))
                line.replace(at, 4, "f");
            text += line + "\n";
        }
        EXPECT_EQ(text, plain.text) << "seed " << seed;
        ASSERT_EQ(with.expect.size(), plain.expect.size()) << "seed " << seed;
        for (size_t i = 0; i < with.expect.size(); i++)
            EXPECT_EQ(with.expect[i].value, plain.expect[i].value) << "seed " << seed;
        size_t isr = with.text.find("void interrupt isr(void)"), main = with.text.find("void main(void)");
        if (isr != std::string::npos && main != std::string::npos)
            both += with.text.substr(isr, main - isr).find("pf_f") != std::string::npos &&
                    with.text.substr(main).find("pf_f") != std::string::npos;
    }
    EXPECT_GT(both, 5);
}

// Seeds whose interrupt programs call through function pointers from main
// and the interrupt (16F877A), and on a chip of two banks of RAM.
static const chip_seed pointer_seeds[] = {
    {"16F877A", 1002}, {"16F877A", 1049}, {"16F877A", 1078}, {"16F877A", 1128}, {"16F628A", 1012}, {"16F628A", 1033},
};

class PointerCallSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(PointerCallSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    std::string failure = run_seed(GetParam().seed, GetParam().chip, true, true);
    EXPECT_TRUE(failure.empty()) << failure;
}

INSTANTIATE_TEST_SUITE_P(DiffTest, PointerCallSeeds, testing::ValuesIn(pointer_seeds),
                         [](const testing::TestParamInfo<chip_seed> &info) {
                             return std::string("chip") + info.param.chip + "_seed" + std::to_string(info.param.seed);
                         });

// Seeds of the long runs once refused for room that fit: frames over the
// banks in the fewest bytes once the usual layout left the objects too
// little (16F877A with bank 0 mostly taken away), a frame larger than
// every bank but bank 0 with the common memory (16F505), such frames
// of temporaries only, which no auto can leave, with the byte of a
// pointer's bank at the bottom of the common memory (16F505, 72001 on),
// and a program that fills the 16F628A's program memory to the word once
// its function table lies on a 256-word boundary with the three functions
// below it that fill the room there exactly.
static const chip_seed room_seeds[] = {
    {"16F877A", 85},    {"16F877A", 184},   {"16F505", 13},     {"16F505", 63},
    {"16F505", 72001}, {"16F505", 72023}, {"16F505", 72167}, {"16F628A", 82526},
};

// Seeds of the long runs once refused with "can't generate code" (712):
// a choice's value in a temporary converted to the type the freed choice
// node had come to hold (84048: an && whose first operand the simplifier
// decides, returned as a long; found on the 16F628A, whose program memory
// the program does not fit once it compiles).
static const chip_seed once_refused_seeds[] = {{"16F877A", 84048}};

// A seed's program as the long runs make it: bits, interrupts, calls
// through function pointers.
class FullSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(FullSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    std::string failure = run_seed(GetParam().seed, GetParam().chip, true, true, true);
    EXPECT_TRUE(failure.empty()) << failure;
}

static std::string chip_seed_name(const testing::TestParamInfo<chip_seed> &info)
{
    return std::string("chip") + info.param.chip + "_seed" + std::to_string(info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(DiffTestRoom, FullSeeds, testing::ValuesIn(room_seeds), chip_seed_name);
INSTANTIATE_TEST_SUITE_P(DiffTestOnceRefused, FullSeeds, testing::ValuesIn(once_refused_seeds), chip_seed_name);

// Seeds of the long runs once wrong in programs the fixed seeds do not
// make: a long shifted by a byte whose value the code generator knew, the
// value stored narrower (97181: the shift moved into the narrower width
// became one past it, dropped); main longer than a page, cut into parts
// just at a switch's table of gotos, whose range test then jumped with the
// table's page in PCLATH into a run-time helper (424451).
static const chip_seed once_wrong_seeds[] = {{"16F877A", 97181}, {"16F877A", 424451}};

INSTANTIATE_TEST_SUITE_P(DiffTestOnceWrong, FullSeeds, testing::ValuesIn(once_wrong_seeds), chip_seed_name);

// Seeds whose loops store products of their counters (in main's loops and
// the functions' own), as KESTREL_DIFFTEST_PRODUCTS makes them.
class LoopProductSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(LoopProductSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    setenv("KESTREL_DIFFTEST_PRODUCTS", "1", 1);
    std::string failure = run_seed(GetParam().seed, GetParam().chip, true, true, true);
    unsetenv("KESTREL_DIFFTEST_PRODUCTS");
    EXPECT_TRUE(failure.empty()) << failure;
}

static const chip_seed loop_product_seeds[] = {
    {"16F877A", 1}, {"16F877A", 2}, {"16F877A", 3}, {"16F877A", 4}, {"16F505", 1}, {"16F505", 2},
};

INSTANTIATE_TEST_SUITE_P(DiffTestProducts, LoopProductSeeds, testing::ValuesIn(loop_product_seeds), chip_seed_name);

// Seeds whose calls pass the values of calls of the same function on as
// arguments, as KESTREL_DIFFTEST_NESTED makes them.
class NestedCallSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(NestedCallSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    setenv("KESTREL_DIFFTEST_NESTED", "1", 1);
    std::string failure = run_seed(GetParam().seed, GetParam().chip);
    unsetenv("KESTREL_DIFFTEST_NESTED");
    EXPECT_TRUE(failure.empty()) << failure;
}

static const chip_seed nested_call_seeds[] = {
    {"16F877A", 1}, {"16F877A", 2}, {"16F877A", 3}, {"16F877A", 4}, {"16F505", 1}, {"16F505", 2},
};

INSTANTIATE_TEST_SUITE_P(DiffTestNested, NestedCallSeeds, testing::ValuesIn(nested_call_seeds), chip_seed_name);

// Seeds of the long runs on chips run rarely: common memory cleared by the
// start-up code's routine on a chip of two banks (16F684), runs past the
// watchdog's period on a model that reads the configuration word its own
// way (16F917), interrupt programs on a chip whose header names Timer0's
// bits TMR0IF and TMR0IE (16F88).
static const chip_seed rare_chip_seeds[] = {
    {"16F684", 3000}, {"16F684", 3001}, {"16F917", 3022}, {"16F917", 3097}, {"16F88", 3009}, {"16F88", 3013},
    // objects at 08h-0Fh, RAM only the 10F202/206 have among the 10F20x
    {"10F206", 1004},
};

class RareChipSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(RareChipSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate(GetParam().chip))
        GTEST_SKIP() << "gpsim does not simulate the " << GetParam().chip;
    std::string failure = run_seed(GetParam().seed, GetParam().chip, true, true, true);
    EXPECT_TRUE(failure.empty()) << failure;
}

INSTANTIATE_TEST_SUITE_P(DiffTest, RareChipSeeds, testing::ValuesIn(rare_chip_seeds), chip_seed_name);

// A refusal counts as one for room only where every error says so.
TEST(DiffTestReport, RoomRefusalsAreToldFromOtherFailures)
{
    struct row {
        std::string output;
        bool room;
    };
    const std::string no_room = "main.c: 39: (1250) could not find space (3 bytes) for variable a0\n";
    const std::string too_large = "main.c: 39: (1855) the program needs 184 bytes of RAM, 87 for its objects and 97 "
                                  "for the frames of the calls that may be active at once, where the chip has 160: "
                                  "it is 24 bytes too large for the chip\n";
    const std::string banks = "main.c: 39: (1888) the objects (60 bytes) and the frames of calls that may be active "
                              "at once (90 bytes) fit the 160 bytes of RAM but not the banks (96, 48 and 16 bytes), "
                              "which none may span: make objects smaller or fewer (const puts a table never written "
                              "in program memory)\n";
    const row rows[] = {
        {no_room + too_large + "(908) exit status = 1\n", true},
        {no_room + banks + "(908) exit status = 1\n", true},
        // a warning's quoted source with a number in parentheses
        {"main.c: isr()\n   121:\tg = (f0(16774767) >> 3);\n\t ^ (752) conversion to shorter data type (warning)\n" +
             no_room + too_large + "main.c: 37: too many errors (11)\n(908) exit status = 1\n",
         true},
        {no_room, false},
        {"(1760) the program needs 1074 words of class \"CODE\", which holds 1023: it is 51 words too large for the "
         "chip\n(908) exit status = 1\n",
         true},
        {("main.c: 4: (752) conversion to shorter data type (warning)\nmain.c: 67: (1253) could not find space (35 "
          "bytes) for auto/param block\n" + too_large),
         true},
        {no_room + too_large + "main.c: 40: (712) can't generate code for this expression\n", false},
        {"main.c: isr()\n   124:\t(*p_y1) ^= (f1(29) | 1);\n" + no_room + too_large + "(908) exit status = 1\n", true},
        {"(908) exit status = 1\n", false},
    };
    for (const row &r : rows)
        EXPECT_EQ(room_refusal(r.output), r.room) << r.output;
}

TEST(DiffTestLongRun, SeedsFromTheEnvironment)
{
    uint64_t count = env_number("KESTREL_DIFFTEST_SEEDS", 0);
    if (count == 0)
        GTEST_SKIP() << "KESTREL_DIFFTEST_SEEDS=N runs N seeds from KESTREL_DIFFTEST_FIRST";
    if (std::string why = not_simulated(); !why.empty())
        GTEST_SKIP() << why;
    uint64_t first;
    std::string chip;
    size_t refused = 0;
    size_t failed = run_seeds(
        count,
        [](uint64_t seed, const std::string &chip) {
            std::string run = run_seed(seed, chip, true, true, true);
            std::string host = host_compiler_check(generate_for(seed, chip, true, true, true));
            // (a refusal beside a failure of the host's build is a failure)
            if (!host.empty() && run.rfind(ROOM_REFUSED, 0) == 0)
                run.erase(0, strlen(ROOM_REFUSED));
            return run + host;
        },
        first, chip, &refused);
    printf("difftest: %llu seeds from %llu on %s, %zu failed, %zu refused for room\n", (unsigned long long)count,
           (unsigned long long)first, chip.c_str(), failed, refused);
}

// ---------------------------------------------------------------------------
// programs of statement forms
// ---------------------------------------------------------------------------
// The families of forms compiled today, on a mid-range chip (a third of the
// seeds with bank 0 mostly taken away) and on the 12-bit cores: seeds whose
// programs hold every such family between them. Seeds that show wrong
// code not yet mended are left out (the notes of the long runs name them).
class FormSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(FormSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    std::string failure = run_forms_seed(GetParam().seed, GetParam().chip, difftest_forms_default());
    EXPECT_TRUE(failure.empty()) << failure;
}

static const chip_seed form_seeds[] = {
    {"16F877A", 10}, {"16F877A", 11}, {"16F877A", 12}, {"16F877A", 14}, {"16F877A", 16}, {"16F877A", 19},
    {"16F877A", 26}, {"16F877A", 33}, {"16F877A", 37}, {"16F877A", 43}, {"16F877A", 50}, {"16F877A", 54},
    {"12F508", 1},   {"12F508", 5},   {"12F508", 6},   {"12F508", 11},  {"12F508", 13},  {"12F508", 14},
    {"16F505", 2},   {"16F505", 8},   {"16F505", 10},  {"16F505", 18},  {"16F505", 24},  {"16F505", 26},
};

INSTANTIATE_TEST_SUITE_P(DiffTestForms, FormSeeds, testing::ValuesIn(form_seeds),
                         [](const testing::TestParamInfo<chip_seed> &info) {
                             return std::string("chip") + info.param.chip + "_seed" + std::to_string(info.param.seed);
                         });

// The families of control flow, expressions with side effects and
// structures by value, made only when asked for: seeds whose programs hold
// every part of them between them, on a mid-range chip and a 12-bit one.
class FlowFormSeeds : public testing::TestWithParam<chip_seed> {};

// A seed's program of the named families runs right.
static void expect_named_forms_right(const char *names, const chip_seed &s)
{
    dt_family_mask mask = 0;
    std::string error;
    ASSERT_TRUE(difftest_forms_parse(names, mask, error)) << error;
    std::string failure = run_forms_seed(s.seed, s.chip, mask);
    EXPECT_TRUE(failure.empty()) << failure;
}

TEST_P(FlowFormSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    expect_named_forms_right("flow,exprs,aggregates", GetParam());
}

static const chip_seed flow_form_seeds[] = {
    {"16F877A", 1}, {"16F877A", 2}, {"16F877A", 3}, {"16F877A", 4}, {"16F877A", 5}, {"16F877A", 6},
    {"16F877A", 7}, {"16F877A", 8}, {"16F505", 1},  {"16F505", 2},  {"16F505", 3},  {"16F505", 4},
};

INSTANTIATE_TEST_SUITE_P(DiffTestForms, FlowFormSeeds, testing::ValuesIn(flow_form_seeds),
                         [](const testing::TestParamInfo<chip_seed> &info) {
                             return std::string("chip") + info.param.chip + "_seed" + std::to_string(info.param.seed);
                         });

// The families of volatile objects between side effects, tables at their
// byte edges, bits through calls, frames reached by pointers, structures of
// odd sizes, switches on long and the interrupt's shared function, made
// only when asked for: seeds whose programs hold them all between them (the
// 16F877A's seed 11 and the 16F628A's with the interrupt taken), and on a
// 12-bit chip those that fit it.
class NewerFormSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(NewerFormSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    expect_named_forms_right("volatile-order,rom-edge,bit-calls,frame-pointers,struct-odd,switch-wide,"
                             "interrupt-shared",
                             GetParam());
}

static const chip_seed newer_form_seeds[] = {
    {"16F877A", 8}, {"16F877A", 9}, {"16F877A", 11}, {"16F628A", 11},
    {"16F505", 2},  {"16F505", 3},  {"16F505", 4},   {"16F505", 8},
};

INSTANTIATE_TEST_SUITE_P(DiffTestForms, NewerFormSeeds, testing::ValuesIn(newer_form_seeds), chip_seed_name);

// The families of bit-fields stepped and compared at their edges and of
// arrays of them indexed by their own fields, made only when asked for:
// seeds whose programs hold both between them, on a mid-range chip and two
// 12-bit ones. The 16F877A's seeds 13, 16, 22 and 46 once read a store's
// value again through an index the store had changed (a[a[0].f & 1].f = 7
// gave a[1].f).
class FieldFormSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(FieldFormSeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    expect_named_forms_right("field-steps,field-index", GetParam());
}

static const chip_seed field_form_seeds[] = {
    {"16F877A", 1}, {"16F877A", 13}, {"16F877A", 16}, {"16F877A", 22}, {"16F877A", 46},
    {"16F505", 3},  {"16F505", 5},   {"12F509", 1},   {"12F509", 16},
};

INSTANTIATE_TEST_SUITE_P(DiffTestForms, FieldFormSeeds, testing::ValuesIn(field_form_seeds), chip_seed_name);

// Families made only when asked for, a few seeds each on a mid-range chip
// and a 12-bit one: values passed, stepped and returned without copies
// (pairs stepped through a temporary, values returned shifted, parameters
// updated in place); products of loop counters; code across pages and
// counted loops; globals of several banks around calls that keep or change
// the bank; members, tables and sums at constant places; strings that
// crowd the first half of page 0 on the 12-bit cores; ifs of one way on a
// bit; bounds of counters read in their loops; members of a structure
// changed through one pointer; choices passed as arguments after the
// effects their tests read (seed 1 of the mid-range chips in the
// interrupt function); calls in code never run among live ones; functions
// called from one place, their values stored, dropped, tested, passed on,
// called in loops and from the interrupt function.
struct family_seed {
    const char *family;
    const char *chip;
    uint64_t seed;
};

class NamedFamilySeeds : public testing::TestWithParam<family_seed> {};

TEST_P(NamedFamilySeeds, EveryGlobalHoldsTheHostsValue)
{
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    expect_named_forms_right(GetParam().family, {GetParam().chip, GetParam().seed});
}

static const family_seed named_family_seeds[] = {
    {"copies", "16F877A", 1},       {"copies", "16F877A", 2},       {"copies", "16F877A", 3},
    {"copies", "16F877A", 4},       {"copies", "16F505", 1},        {"copies", "16F505", 2},
    {"products", "16F877A", 1},     {"products", "16F877A", 2},     {"products", "16F877A", 3},
    {"products", "16F877A", 4},     {"products", "16F505", 1},      {"products", "16F505", 2},
    {"pages", "16F877A", 1},        {"pages", "16F877A", 2},        {"pages", "16F505", 1},
    {"counters", "16F877A", 1},     {"counters", "16F877A", 2},     {"counters", "16F505", 1},
    {"bank-calls", "16F877A", 1},   {"bank-calls", "16F877A", 2},   {"bank-calls", "16F505", 1},
    {"const-places", "16F877A", 1}, {"const-places", "16F877A", 2}, {"const-places", "16F505", 1},
    {"string-page", "16F877A", 1},  {"string-page", "16F505", 1},   {"string-page", "16F505", 2},
    {"string-page", "12F509", 3},
    {"bit-ifs", "16F877A", 1},      {"bit-ifs", "16F877A", 2},      {"bit-ifs", "16F505", 1},
    {"bit-bounds", "16F877A", 1},   {"bit-bounds", "16F877A", 2},   {"bit-bounds", "16F505", 1},
    {"member-steps", "16F877A", 1}, {"member-steps", "16F877A", 2}, {"member-steps", "16F628A", 1},
    {"array-walks", "16F877A", 1},  {"array-walks", "16F877A", 2},  {"array-walks", "16F628A", 1},
    {"array-walks", "16F505", 1},
    {"choice-args", "16F877A", 1},  {"choice-args", "16F877A", 3},  {"choice-args", "16F628A", 1},
    {"choice-args", "16F628A", 2},  {"choice-args", "16F505", 1},
    {"dead-calls", "16F877A", 1},   {"dead-calls", "16F877A", 2},   {"dead-calls", "16F628A", 1},
    {"dead-calls", "16F505", 1},
    {"once-calls", "16F877A", 1},   {"once-calls", "16F877A", 2},   {"once-calls", "16F628A", 1},
    {"once-calls", "16F505", 1},    {"once-calls", "16F505", 2},
};

INSTANTIATE_TEST_SUITE_P(DiffTestForms, NamedFamilySeeds, testing::ValuesIn(named_family_seeds),
                         [](const testing::TestParamInfo<family_seed> &info) {
                             std::string family = info.param.family;
                             std::replace(family.begin(), family.end(), '-', '_');
                             return family + "_chip" + info.param.chip + "_seed" + std::to_string(info.param.seed);
                         });

// Every family's programs hold its forms; an instance left out leaves the
// others as they were; names of no family are refused with the valid ones.
TEST(DiffTestFormsGenerator, FamiliesHoldTheirFormsAndInstancesStandAlone)
{
    struct row {
        const char *family;
        const char *form;   // a pattern every few programs of the family hold
    };
    static const row rows[] = {
        {"alias",           R"(= \*p [-+*&|^] |= [a-z0-9_]+ [-+*&|^] \*p;)"},
        {"bitfield",        R"(q[0-9]+_a\[q[0-9]+_i\]\.f[0-9] [-+^|&*]?= |q[0-9]+_p->f[0-9](\+\+|--))"},
        {"bitfield-value",  R"(= \(q[0-9]+_(a\[q[0-9]+_i\]\.|p->)f[0-9] = [^)]+\) \+ 1;)"},
        {"rotate",          R"(\(q[0-9]+_[xy] >> q[0-9]+_n\) [|+] \(q[0-9]+_[xy] << \((8|16|32) - q[0-9]+_n\)\))"},
        {"rotate-const",    R"(\(q[0-9]+_[xy] << [0-9]+\) [|+] \(q[0-9]+_[xy] >> [0-9]+\))"},
        {"bits",            R"((q[0-9]+_[bc]) = !\1;|q[0-9]+_[bc] \^= 1;|(q[0-9]+_[bc]) = \2 \? 0 : 1;)"},
        {"const-test",      R"(if \(\((signed char|int|short long|long)\)q[0-9]+_v[0-9] [<>=!]+ 0\))"},
        {"array-ptr",       R"(q[0-9]+_rp\[[0-9]\]\[q[0-9]+_j\])"},
        {"array-ptr-const", R"(= \*\*q[0-9]+_rp;|\(\*q[0-9]+_rp\)\[[0-9]\])"},
        {"struct-assign",   R"(q[0-9]+_l = q[0-9]+_t\[[a-z0-9_]+\] = q[0-9]+_t\[)"},
        {"struct-member",   R"(= \(q[0-9]+_l = q[0-9]+_t\[[a-z0-9_]+\]\)\.k;)"},
        {"div-pow2",        R"(q[0-9]+_a\[[0-9]\] [/%]= [0-9]+u;)"},
        {"div-pow2-index",  R"((q[0-9]+_a\[q[0-9]+_i\]|\*q[0-9]+_p) [/%]= [0-9]+u;)"},
        {"far-table",       R"(q[0-9]+_s \+= q[0-9]+_t\[q[0-9]+_k\];)"},
        {"arith-const",     R"(q[0-9]+_r\[0\] = q[0-9]+_a \* [0-9]+;)"},
        {"bit-vars",        R"(q[0-9]+_[bc] = q[0-9]+_[xy] [<>=!]+ q[0-9]+_[xy];)"},
        {"bitfield-var",    R"(q[0-9]+_(v\.|p->)f[0-9] [-+^|&]= [0-9]+;)"},
        {"union",           R"(q[0-9]+_a\[q[0-9]+_i\]\.b\[[0-9a-z_]+\] = )"},
        {"struct-array",    R"(q[0-9]+_f\(q[0-9]+_p( \+ 1)?, [^)]+\);)"},
        {"big-frame",       R"(    (unsigned )?(char|int|short long|long) a[0-9]\[[0-9]{2}\];)"},
        {"rom-table",       R"(= \*\+\+q[0-9]+_p;)"},
        {"multi-dim",       R"(q[0-9]+_g\[q[0-9]+_i\]\[q[0-9]+_j\] = q[0-9]+_c\[q[0-9]+_j\]\[q[0-9]+_i\])"},
        {"switch-dense",    R"((    case [^\n]+:\n        return [^\n]+\n){8})"},
        {"switch-sparse",   R"(q[0-9]+_y \+= [0-9]+;\n    case )"},
        {"local-init",      R"(    (int|unsigned char) t\[[0-9]+\] = \{[-0-9, ]+\};)"},
        {"bitfield-wide",   R"(unsigned (short long |long )?f[0-9]:(9|[1-3][0-9]);)"},
        {"flow",            R"(goto q[0-9]+_back;|static [a-z ]+ acc = )"},
        {"exprs",           R"(\*\(q[0-9]+_pc \? &|\[q[0-9]+_xi\+\+\] [-+^|]= |\(q[0-9]+_a\+\+, q[0-9]+_a\))"},
        {"aggregates",      R"(q[0-9]+_tw\(q[0-9]+_mk\(|\*q[0-9]+_pp\+\+ = |q[0-9]+_m\[q[0-9]+_mi \+ 1\]\[q[0-9]+_mj \^ 1\])"},
        {"bitfield-place",  R"(q[0-9]+_r\[[0-9]\] = (\+\+|--)?q[0-9]+_(a\[q[0-9]+_i\+\+\]\.|at\(\)->)f)"},
        {"volatile-order",  R"(\(q[0-9]+_v = [^,]+, q[0-9]+_v [-+^|&] q[0-9]+_w\)|\(TRISB = [0-9]+, TRISB\))"},
        {"volatile-order",  R"(\n    (\(void\))?q[0-9]+_[vw];\n|\(q[0-9]+_v, q[0-9]+_w\);|q[0-9]+_n[0-9]\+\+, q[0-9]+_w\) ;)"},
        {"const-places",    R"(\n    (\(void\))?q[0-9]+_s\[[0-9]\]\.m[0-9];\n)"},
        {"rom-edge",        R"(q[0-9]+_t\[q[0-9]+_c \+ [0-9]+\];|q[0-9]+_t\[\(unsigned char\)q[0-9]+_sc\];)"},
        {"bit-calls",       R"(q[0-9]+_x = q[0-9]+_add\(q[0-9]+_[bc], q[0-9]+_x, q[0-9]+_[bc]\);)"},
        {"frame-pointers",  R"(q[0-9]+_both\(a \+ [0-9]+, &b\[[0-9]+\], k\);)"},
        {"struct-odd",      R"(q[0-9]+_e\[q[0-9]+_i\] = q[0-9]+_tw\(q[0-9]+_h, q[0-9]+_i\);)"},
        {"switch-wide",     R"(case -[0-9]+L:\n        return [0-9];|for \(q[0-9]+_sc = [0-9]; q[0-9]+_sc >= -[0-9]+;)"},
        {"copies",          R"(t = [ab] [+^|&] [ab];\n        a = b;\n        b = t;|return (p|x|q[0-9]+_g[0-9]) (<<|>>) [0-9]+;)"},
        {"interrupt-shared", R"(if \(q[0-9]+_h\(q[0-9]+_j \* [0-9]+ \+ 1, q[0-9]+_j \^ [0-9]+\) != q[0-9]+_mw\[q[0-9]+_j\]\))"},
        {"products",        R"(q[0-9]+_t\[i\]\.b = q[0-9]+_t\[i\]\.a \* [0-9]+;)"},
        {"string-page",     R"(q[0-9]+_put\("[^"]+"\);\n    q[0-9]+_put\(")"},
        {"choice-args",     R"(q[0-9]+_h\(\((q[0-9]+_x[0-9]) = q[0-9]+_y [-+^|&] q[0-9]+_[yz], \1 (\?|&&|\|\|) )"},
        {"choice-args",     R"(q[0-9]+_h\(\((q[0-9]+_x[0-9]) = (q[0-9]+_y) \+ \2\) \? [0-9]+ : [0-9]+, [0-9]+\);)"},
        {"dead-calls",      R"((if \(0\) \{|else|while \(0\)|sizeof\(long\) == 2\))\n +q[0-9]+_(d1\(\)|[vw] = q[0-9]+_(d0|live)\())"},
        {"dead-calls",      R"(goto (q[0-9]+_past[0-9]);\n +q[0-9]+_[^\n]+\n +\1: ;|return a \+ 1;\n +q[0-9]+_d1\(\);)"},
        {"once-calls",      R"(q[0-9]+_r[0-9] = q[0-9]+_f[0-9]\(q[0-9]+_f[0-9]\()"},
        {"once-calls",      R"(q[0-9]+_r[0-9] \^= q[0-9]+_f[0-9]\(q[0-9]+_i[,)])"},
    };
    for (const row &r : rows) {
        dt_family_mask mask = 0;
        std::string error;
        ASSERT_TRUE(difftest_forms_parse(r.family, mask, error)) << error;
        std::string all;
        for (uint64_t seed = 1; seed <= 12; seed++)
            all += difftest_forms_generate(seed, mask).text;
        EXPECT_TRUE(std::regex_search(all, std::regex(r.form))) << r.family << ": " << r.form;
    }
    dt_family_mask mask = 0;
    std::string error;
    EXPECT_FALSE(difftest_forms_parse("rotate,nosuch", mask, error));
    EXPECT_NE(error.find("bitfield-value"), std::string::npos) << error;
    // instance 1 left out: the text of every other instance stays
    ASSERT_TRUE(difftest_forms_parse("all", mask, error));
    for (uint64_t seed = 1; seed <= 20; seed++) {
        dt_program whole = difftest_forms_generate(seed, mask), part = difftest_forms_generate(seed, mask, false, {1});
        EXPECT_EQ(whole.error, "");
        auto instance = [](const dt_program &p, int n) {
            for (const dt_form_span &s : p.spans)
                if (s.instance == n) {
                    std::string text;
                    for (int l = s.first; l <= s.last; l++)
                        text += difftest_line(p, l) + "\n";
                    return text;
                }
            return std::string();
        };
        if (instance(whole, 1).empty())   // left out for room in the whole program too
            continue;
        ASSERT_EQ(part.spans.size() + 1, whole.spans.size()) << "seed " << seed;
        EXPECT_EQ(instance(part, 1), "");
        for (const dt_form_span &s : part.spans)
            EXPECT_EQ(instance(part, s.instance), instance(whole, s.instance)) << "seed " << seed;
    }
    // some programs return from main once, to be started again by the
    // start-up code; others finish on their first run
    std::set<bool> twice;
    for (uint64_t seed = 1; seed <= 20; seed++)
        twice.insert(difftest_forms_generate(seed, mask, true, {}, 1024).text.find("return;\n    }\n    FINISH();") !=
                     std::string::npos);
    EXPECT_EQ(twice.size(), 2u);
}

// KESTREL_DIFFTEST_FORMS_SEEDS=N runs N programs of forms (from
// KESTREL_DIFFTEST_FIRST, on KESTREL_DIFFTEST_CHIP, KESTREL_DIFFTEST_JOBS at
// once) of the families KESTREL_DIFFTEST_FORMS names ("all", "default" or
// names, by commas; default: those compiled today).
TEST(DiffTestFormsLongRun, SeedsFromTheEnvironment)
{
    uint64_t count = env_number("KESTREL_DIFFTEST_FORMS_SEEDS", 0);
    if (count == 0)
        GTEST_SKIP() << "KESTREL_DIFFTEST_FORMS_SEEDS=N runs N seeds from KESTREL_DIFFTEST_FIRST";
    if (std::string why = not_simulated(); !why.empty())
        GTEST_SKIP() << why;
    dt_family_mask mask = difftest_forms_default();
    std::string error;
    const char *names = getenv("KESTREL_DIFFTEST_FORMS");
    ASSERT_TRUE(!names || !*names || difftest_forms_parse(names, mask, error)) << error;
    uint64_t first;
    std::string chip;
    std::mutex lock;
    forms_tally total;
    size_t room = 0;
    size_t failed = run_seeds(
        count,
        [&](uint64_t seed, const std::string &chip) {
            forms_tally one;
            std::string f = run_forms_seed(seed, chip, mask, &one);
            std::lock_guard<std::mutex> hold(lock);
            total.programs += one.programs;
            total.skipped += one.skipped;
            for (auto &[family, n] : one.refused)
                total.refused[family] += n;
            return f;
        },
        first, chip, &room);
    printf("difftest forms: %llu seeds from %llu on %s, %u run, %u wholly refused, %zu failed, %zu refused for room\n",
           (unsigned long long)count, (unsigned long long)first, chip.c_str(), total.programs, total.skipped, failed,
           room);
    for (auto &[family, n] : total.refused)
        printf("  refused instances of %s: %u\n", family.c_str(), n);
}

// A refusal is a skip only at the lines of an instance whose family says
// its forms may be refused, and only when every error of the run is one.
TEST(DiffTestFormsGenerator, ARefusalIsASkipOnlyWhereTheFamilySaysSo)
{
    dt_family_mask mask = 0;
    std::string error;
    ASSERT_TRUE(difftest_forms_parse("all", mask, error));
    difftest_forms_mark_refused(1u);   // the first family, as if some of its forms were refused
    // a program holding an instance of each kind
    dt_program p;
    const dt_form_span *may = nullptr, *must = nullptr;
    for (uint64_t seed = 1; seed < 200 && !(may && must); seed++) {
        p = difftest_forms_generate(seed, mask);
        may = must = nullptr;
        for (const dt_form_span &s : p.spans)
            (difftest_forms_may_refuse(s.family) ? may : must) = &s;
    }
    ASSERT_TRUE(may && must);
    auto at = [](const dt_form_span *s, const char *message) {
        return "main.c: " + std::to_string(s->first + 1) + ": " + message + "\n";
    };
    const std::string refused = "(712) can't generate code for this expression";
    struct row {
        std::string output;
        bool skipped;
    };
    const row rows[] = {
        {at(may, refused.c_str()) + "(908) exit status = 1\n", true},
        {at(may, "(1490) floating point not supported") + at(may, "(752) conversion to shorter data type (warning)"), true},
        {at(must, refused.c_str()), false},
        {at(may, refused.c_str()) + at(must, refused.c_str()), false},
        {at(may, "(1253) could not find space (22 bytes) for auto/param block"), false},
        {"main.c: " + std::to_string(p.spans.back().last + 3) + ": " + refused + "\n", false},
    };
    for (const row &r : rows) {
        std::set<int> got = refused_instances(p, r.output);
        EXPECT_EQ(!got.empty(), r.skipped) << r.output;
        if (r.skipped)
            EXPECT_EQ(got, std::set<int>{may->instance}) << r.output;
    }
    difftest_forms_mark_refused(0);
}
