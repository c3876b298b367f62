// The differential tester of pointers and data: random programs of
// pointers to constant data and RAM (ptrtest.cpp) compiled by the installed
// chain and run in gpsim, each byte of their results and RAM arrays
// against what the host's build of the same program leaves.
//
// CI runs a fixed set of seeds. A developer runs more with
//   KESTREL_PTRTEST_SEEDS=N [KESTREL_PTRTEST_FIRST=seed] [KESTREL_PTRTEST_JOBS=j]
//   [KESTREL_PTRTEST_CHIP=16F505] [KESTREL_PTRTEST_KEEP=folder-for-refused-programs]
//   [KESTREL_PTRTEST_FAR=1 (tables longer than a page read through pointers)]
//   [KESTREL_PTRTEST_CALLS=1 (calls through function pointers given strings)]
//   build/tests/kestrel_ptrtest_tests --gtest_filter='PtrTestLongRun*'
// which prints how many programs ran correct, how many the chain refused
// (by message number: what the code generator cannot follow of a pointer
// is refused, never compiled wrong) and fails on each wrong value, naming
// the seed and keeping its folder.
#include "csim.h"
#include "ptrtest.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

void tool_exit(int) {}

namespace {

// The 12-bit cores: small programs, and their pointers reach every bank.
bool small_chip(const std::string &chip)
{
    static const char *const small[] = {"10F2", "12F5", "16F5", "12C5", "16C5"};
    for (const char *prefix : small)
        if (chip.compare(0, strlen(prefix), prefix) == 0)
            return true;
    return false;
}

// The banks of RAM objects may be qualified into.
unsigned chip_banks(const std::string &chip)
{
    static const std::map<std::string, unsigned> banks = {
        {"16F877A", 4}, {"16F877", 4}, {"16F876A", 4}, {"16F887", 4}, {"16F886", 4}, {"16F88", 4},
        {"16F690", 3},  {"16F689", 3}, {"16F628A", 3}, {"16F648A", 3}, {"16F84A", 1}, {"16F84", 1},
        {"16F505", 4},  {"16F506", 4}, {"16F57", 4},   {"16F59", 4},   {"12F509", 2}, {"12F510", 2},
    };
    auto it = banks.find(chip);
    return it != banks.end() ? it->second : small_chip(chip) ? 1 : 2;
}

// KESTREL_PTRTEST_FAR=1 (or `far`): some programs read a table longer
// than a page through a pointer; KESTREL_PTRTEST_CALLS=1 (or `calls`):
// some call functions through pointers (the fixed seeds' programs do not,
// but those marked so).
bool env_on(const char *name)
{
    const char *env = getenv(name);
    return env && *env == '1';
}

pt_program generate(uint64_t seed, const std::string &chip, bool far = false, bool calls = false)
{
    return ptrtest_generate(seed, small_chip(chip), chip_banks(chip), far || env_on("KESTREL_PTRTEST_FAR"),
                            calls || env_on("KESTREL_PTRTEST_CALLS"));
}

// The numbers of the messages by which the code generator refuses what it
// cannot follow of a pointer, or place for one.
bool pointer_refusal(int n)
{
    return n == 1541 || n == 1690 || n == 1691 || n == 1493 || n == 1491 || n == 1492;
}

struct outcome {
    enum { CORRECT, REFUSED, WRONG, TESTER } kind = CORRECT;
    int message = 0;       // REFUSED: the first error's number
    std::string report;    // what went wrong, or the refusal's line
    bool two_byte = false; // the run's data pointers were two bytes
    unsigned long words = 0;   // CORRECT: the program's words
};

// The number of the first error the driver printed, or 0 (the driver's
// own (908), a stage's exit status, follows every failure: a stage that
// stopped without an error of its own is a failure, not a refusal).
int first_error(const std::string &output, std::string *line)
{
    std::istringstream in(output);
    static const std::regex numbered("\\((\\d{3,4})\\)");
    for (std::string m; std::getline(in, m);) {
        std::smatch found;
        if (m.find("(warning)") == std::string::npos && std::regex_search(m, found, numbered) && found[1] != "908") {
            *line = m;
            return std::stoi(found[1]);
        }
    }
    return 0;
}

std::string hex_byte(int v)
{
    char buf[8];
    snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return v < 0 ? "??" : buf;
}

// The harness's prelude (see csim.h) with the finish flag the third byte of
// an array: the start-up code's copy of initialised data borrows the first
// two bytes of a psect of RAM, where a 1 written into csim's flag would stop
// the run before main.
std::string prelude(const std::string &chip)
{
    return c_prelude(chip, "pt_done[3]", "pt_done[2]");
}

// The driver's run on a program (csim.h's, with a bound on its time: a
// code generator that loops is a failure of its own, not a test that
// hangs), then the HEX file in gpsim until FINISH().
const int compile_seconds = 120;

c_run compile_and_run(const std::string &chip, const std::string &text)
{
    c_run r;
    r.dir = tool_tempdir("kestrel_ptrtest");
    tool_write(r.dir + "/main.c", prelude(chip) + text);
    r.output = tool_run(r.dir, "TEMP='" + r.dir + "' timeout " + std::to_string(compile_seconds) + " " +
                                   std::string(ZEPH_BUILD_DIR) + "/bin/zeph --chip=" + chip + " --output=-mcof" +
                                   c_calibration(chip) + " main.c",
                        &r.status);
    if (r.status != 0)
        return r;
    r.symbols = tool_symbols(r.dir + "/main.sym");
    auto flag = r.symbols.find("_pt_done");
    if (flag == r.symbols.end())
        return r;
    unsigned done = flag->second + 2;
    r.ram = tool_gpsim(r.dir, c_lower(chip), "main.hex", done, &r.log, 3000000);
    r.finished = r.ram.count(done) && r.ram[done] == 1;
    return r;
}

// Compiles and runs one seed's program on a chip against the host's run.
outcome run_seed(uint64_t seed, const std::string &chip, bool far = false, bool calls = false)
{
    outcome o;
    pt_program p = generate(seed, chip, far, calls);
    std::ostringstream out;
    if (!p.error.empty()) {
        o.kind = outcome::TESTER;
        o.report = "seed " + std::to_string(seed) + ": the generator broke its own rules (" + p.error + ")\n" + p.text;
        return o;
    }
    std::string host = ptrtest_host_run(p);
    if (!host.empty()) {
        o.kind = outcome::TESTER;
        o.report = "seed " + std::to_string(seed) + ": " + host + "\n" + p.text;
        return o;
    }
    c_run r = compile_and_run(chip, p.text);
    if (r.status == 124)
        out << "seed " << seed << ": the chain did not finish within " << compile_seconds << " s\n";
    else if (r.status != 0) {
        std::string line;
        o.message = first_error(r.output, &line);
        if (o.message) {
            o.kind = outcome::REFUSED;
            o.report = line;
            // KESTREL_PTRTEST_KEEP=folder keeps each refused program there
            if (const char *keep = getenv("KESTREL_PTRTEST_KEEP"); keep && *keep) {
                std::string to = std::string(keep) + "/" + chip + "_" + std::to_string(seed) + ".c";
                std::error_code ignored;
                std::filesystem::copy_file(r.dir + "/main.c", to, std::filesystem::copy_options::overwrite_existing,
                                           ignored);
            }
            std::filesystem::remove_all(r.dir);
            return o;
        }
        out << "seed " << seed << ": the driver failed:\n" << r.output;
    } else if (!r.finished)
        out << "seed " << seed << ": FINISH() not reached within 3000000 cycles\n";
    else
        // each value whole: its bytes, most significant first
        for (size_t i = 0, j; i < p.expect.size(); i = j) {
            std::string want, got;
            bool same = true;
            for (j = i; j < p.expect.size() && p.expect[j].access == p.expect[i].access; j++) {
                if (r.address(p.expect[j].name) < 0)
                    continue;   // never used, so never placed
                int psize = r.byte("pt_psize");
                int b = r.byte(p.expect[j].name, ptrtest_offset(p.expect[j], psize > 0 ? (unsigned)psize : 1));
                same &= b == p.expect[j].value;
                want = hex_byte(p.expect[j].value) + want;
                got = hex_byte(b) + got;
            }
            if (!same)
                out << "seed " << seed << ": " << p.expect[i].access << " is 0x" << got << " in gpsim, the host has 0x"
                    << want << "\n";
        }
    if (out.str().empty()) {
        o.two_byte = r.byte("pt_psize") == 2;
        if (size_t at = r.output.find("Program space"); at != std::string::npos)
            sscanf(r.output.c_str() + at, "Program space used %lxh", &o.words);
        std::filesystem::remove_all(r.dir);
        return o;
    }
    o.kind = outcome::WRONG;
    out << "seed " << seed << " (" << chip << "): program and the chain's files kept in " << r.dir << "\n";
    o.report = out.str();
    return o;
}

// Seeds whose programs hold, between them, every form of the generator
// several times over (the test below checks it), on each chip's size of
// program. Seeds the chain refuses are left out (the long runs count
// them); seeds that showed wrong code once are kept.
struct chip_seed {
    const char *chip;
    uint64_t seed;
    bool far = false;     // with tables longer than a page
    bool calls = false;   // with calls through function pointers
};

const chip_seed ci_seeds[] = {
    {"16F877A", 2},  {"16F877A", 6},  {"16F877A", 7},  {"16F877A", 8},  {"16F877A", 12},
    {"16F877A", 17}, {"16F877A", 33}, {"16F877A", 38}, {"16F877A", 45}, {"16F877A", 71},
    {"16F877A", 126}, {"16F877A", 2053}, {"16F877A", 2573}, {"16F877A", 41064},
    {"16F690", 1},   {"16F690", 4},   {"16F690", 47},  {"16F690", 54},
    {"16F505", 1},   {"16F505", 7},   {"16F505", 3},   {"16F505", 4},   {"16F505", 5},   {"16F505", 6},
    {"16F505", 222},
    // the start-up's copy of initialised data calls into its image, which
    // must lie in the first half of a page the far tables leave free
    {"16F505", 99006, true}, {"16F505", 99089, true},
    // calls through function pointers, each target given its own kinds of
    // data or both
    {"16F877A", 7, false, true}, {"16F877A", 50, false, true},
    {"16F505", 4, false, true},  {"16F505", 11, false, true},
    // values of both kinds copied through many temporaries: the one-byte
    // run must start the two-byte one, not report each as too many errors
    {"16F877A", 60833}, {"16F877A", 61891},
    // a second page of strings on chips of 400h words, where no multiple
    // of 100h is left free for it: it lies inside a block from any start
    {"16F84A", 1036}, {"16F84A", 2152}, {"12F675", 2152},
    // a pointer stepped through its own address read another page's bytes
    {"16F877A", 773160},
};

void PrintTo(const chip_seed &c, std::ostream *os)
{
    *os << c.chip << " seed " << c.seed;
}

class PtrTestSeeds : public testing::TestWithParam<chip_seed> {};

TEST_P(PtrTestSeeds, EveryValueIsTheHostsValue)
{
    NEEDS_SIMULATOR();
    outcome o = run_seed(GetParam().seed, GetParam().chip, GetParam().far, GetParam().calls);
    if (o.kind == outcome::TESTER && o.report.find("no compiler") != std::string::npos)
        GTEST_SKIP() << "no C compiler on the host";
    EXPECT_EQ(o.kind, outcome::CORRECT) << o.report;
}

INSTANTIATE_TEST_SUITE_P(PtrTest, PtrTestSeeds, testing::ValuesIn(ci_seeds),
                         [](const testing::TestParamInfo<chip_seed> &info) {
                             return std::string("chip") + info.param.chip + "_seed" + std::to_string(info.param.seed) +
                                    (info.param.far ? "_far" : "") + (info.param.calls ? "_calls" : "");
                         });

// The same program from the same seed, different ones from neighbouring
// seeds, and the generator's own check of its run holds.
TEST(PtrTestGenerator, SeedsAreReproducible)
{
    for (uint64_t seed = 1; seed <= 40; seed++)
        for (bool small : {false, true}) {
            pt_program a = ptrtest_generate(seed, small);
            EXPECT_EQ(a.error, "") << "seed " << seed << "\n" << a.text;
            EXPECT_EQ(a.text, ptrtest_generate(seed, small).text) << "seed " << seed;
            EXPECT_NE(a.text, ptrtest_generate(seed + 1, small).text) << "seed " << seed;
        }
}

// The host's build of programs, with its address and undefined-behaviour
// checks, runs clean: what the generator believes each pointer may hold
// keeps every access inside its object.
TEST(PtrTestGenerator, TheHostRunIsDefined)
{
    for (uint64_t seed = 1; seed <= 16; seed++) {
        // (every fourth small, every third with a table longer than a page in
        // some, every other with calls through function pointers in some)
        pt_program p = ptrtest_generate(seed, seed % 4 == 0, 4, seed % 3 == 0, seed % 2 == 0);
        std::string failure = ptrtest_host_run(p);
        if (failure == "no compiler")
            GTEST_SKIP() << "no C compiler on the host";
        EXPECT_EQ(failure, "") << p.text;
    }
}

// The CI seeds' programs hold each kind of data, pointer and access.
TEST(PtrTestGenerator, TheFixedSeedsHoldEveryForm)
{
    std::string all;
    for (const chip_seed &c : ci_seeds)
        all += generate(c.seed, c.chip, c.far, c.calls).text;
    static const char *const forms[] = {
        // data
        "const char cs", "const unsigned char cb", "const int ci", "const struct rec cr", "const char *const cn",
        "char rs", "unsigned char rb", "int ri", "struct rec rr", "const char *rp", "bank1 ", "bank2 ", "bank3 ",
        // pointers: statics of main and of functions, pointers to pointers,
        // to structures, to a buffer in a function's frame, to a global pointer
        "static const", "*keep;", "const char *const *", "const char **", "struct rec *", "tmp[", "(*pp)++", "(&gp",
        // accesses
        "++;", "--;", " += ", " -= ", "++ = ", "*--", "->name", "->v", "**", "[i0]", " ? ", " == ", " != ",
        " < ", " - ", "== 0", "= 0;", "while (*", " = gp", "for (; *",
        // calls through function pointers: held by a member, an array, a
        // constant table, a variable read through a pointer to it, a
        // parameter two levels down, a result; readers of both shapes, writers
        ".f = fc_f", "](fc_", "const fc_r", "p)(", "x(fc_f", "(1)(", "(unsigned char k, const char *s)",
        "void fc_f",
    };
    for (const char *form : forms)
        EXPECT_NE(all.find(form), std::string::npos) << form;
    // a function returning each kind of pointer, a call passing a literal
    EXPECT_TRUE(std::regex_search(all, std::regex("^const char \\*f[0-9]+\\(", std::regex::multiline)));
    EXPECT_TRUE(std::regex_search(all, std::regex("^const unsigned char \\*f[0-9]+\\(", std::regex::multiline)));
    EXPECT_TRUE(std::regex_search(all, std::regex("f[0-9]+\\([^;]*\"[a-zA-Z0-9]+\"")));
}

uint64_t env_number(const char *name, uint64_t fallback)
{
    const char *s = getenv(name);
    return s && *s ? strtoull(s, nullptr, 0) : fallback;
}

} // namespace

TEST(PtrTestLongRun, SeedsFromTheEnvironment)
{
    uint64_t count = env_number("KESTREL_PTRTEST_SEEDS", 0);
    if (count == 0)
        GTEST_SKIP() << "KESTREL_PTRTEST_SEEDS=N runs N seeds from KESTREL_PTRTEST_FIRST";
    if (!c_can_simulate())
        GTEST_SKIP() << "gpsim is not installed";
    const char *chip_env = getenv("KESTREL_PTRTEST_CHIP");
    std::string chip = chip_env && *chip_env ? chip_env : "16F877A", why;
    if (tool_gpsim_processor(chip, &why).empty())
        GTEST_SKIP() << why;
    pt_program probe = ptrtest_generate(1);
    if (ptrtest_host_run(probe) == "no compiler")
        GTEST_SKIP() << "no C compiler on the host";
    uint64_t first = env_number("KESTREL_PTRTEST_FIRST", 1000);
    unsigned jobs = (unsigned)env_number("KESTREL_PTRTEST_JOBS", std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<uint64_t> next{0};
    std::mutex lock;
    std::vector<std::string> failures;
    std::map<int, std::vector<uint64_t>> refused;
    std::map<int, std::string> example;
    unsigned correct = 0, two_byte = 0;
    unsigned long two_byte_words = 0;   // (a measure of what pointer sizing saves)
    unsigned long all_words = 0;        // of every correct program
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; j++)
        workers.emplace_back([&] {
            for (uint64_t i; (i = next++) < count;) {
                outcome o = run_seed(first + i, chip);
                std::lock_guard<std::mutex> hold(lock);
                if (o.kind == outcome::CORRECT) {
                    correct++;
                    two_byte += o.two_byte;
                    two_byte_words += o.two_byte ? o.words : 0;
                    all_words += o.words;
                } else if (o.kind == outcome::REFUSED) {
                    refused[o.message].push_back(first + i);
                    if (!example.count(o.message))
                        example[o.message] = o.report;
                } else
                    failures.push_back(o.report);
            }
        });
    for (auto &w : workers)
        w.join();
    for (const std::string &f : failures)
        ADD_FAILURE() << f;
    printf("ptrtest on %s: %llu seeds from %llu: %u correct (%lu words; %u with two-byte pointers, %lu words), %zu "
           "wrong or failed\n",
           chip.c_str(), (unsigned long long)count, (unsigned long long)first, correct, all_words, two_byte,
           two_byte_words, failures.size());
    for (auto &r : refused) {
        printf("  refused (%d)%s: %zu, seeds", r.first, pointer_refusal(r.first) ? "" : " (not a pointer's)",
               r.second.size());
        for (size_t k = 0; k < r.second.size() && k < 12; k++)
            printf(" %llu", (unsigned long long)r.second[k]);
        printf("%s\n    %s\n", r.second.size() > 12 ? " ..." : "", example[r.first].c_str());
    }
}
