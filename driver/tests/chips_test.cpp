// Every chip of the database through the installed chain, one test per
// chip and program: an assembly program assembles and links, and where
// gpsim simulates the chip it runs there and the values it leaves in RAM
// are read back; a C program that includes the chip's header compiles and
// runs the same way. Where gpsim has no model of the chip, gputils stands
// in: its disassembler reads the HEX file (the assembly program's words
// against the encodings worked out here, the C program's words all
// instructions of the core, the start-up code's jump to main) and its
// linker script says which RAM is general purpose, where every object
// must lie. Beside them, the --chipinfo listing against the chips the
// public register maps describe, and the refusal of a debug file that
// needs a processor number the database does not have.
#include "chip.h"
#include "chip_sample.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <regex>
#include <set>
#include <sys/stat.h>

void tool_exit(int) {}

namespace {

const std::string zeph = ZEPH_BUILD_DIR "/bin/zeph";

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct chip_facts {
    std::string name;
    bool baseline;
    bool osccal;   // a calibration word at the top of program memory
};

// A test's name shows the chip.
void PrintTo(const chip_facts &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<chip_facts> database_chips()
{
    std::vector<chip_facts> chips;
    msg_open_file(ZEPH_BUILD_DIR "/dat/en_msgs.txt");
    chipinfo_iterate(ZEPH_BUILD_DIR "/dat/zeph.ini", &chips, [](void *c, chip_record *chip) {
        static_cast<std::vector<chip_facts> *>(c)->push_back(
            {chip->name, chip->architecture == ARCH_BASELINE, chip->osccal != 0});
        return 0;
    });
    return chips;
}

// The enhanced 12-bit cores, whose C the code generator refuses (1490).
bool enhanced_baseline(const std::string &chip)
{
    return chip == "16F527" || chip == "16F570";
}

// Why the chip's programs are not run, or "" when they are (on the chip's
// twin where gpsim has only that).
std::string not_simulated(const std::string &chip)
{
    std::string why;
    return tool_gpsim_processor(chip, &why).empty() ? why : "";
}

// One word of a program as gputils' disassembler reads it: the word and
// the instruction's text ("movlw   0x41").
struct dasm_word {
    unsigned word;
    std::string text;
};

// `hex` disassembled for the chip by gpdasm, by word address.
std::map<unsigned, dasm_word> disassemble(const std::string &dir, const std::string &chip, const std::string &hex)
{
    int st;
    std::istringstream out(tool_run(dir, "gpdasm -p p" + lower(chip) + " " + hex, &st));
    EXPECT_EQ(st, 0) << "gpdasm -p p" << lower(chip) << " " << hex;
    static const std::regex line_re(R"(^([0-9a-f]+):\s+([0-9a-f]+)\s+(.*\S)\s*$)");
    std::map<unsigned, dasm_word> words;
    std::string line;
    std::smatch m;
    while (std::getline(out, line))
        if (std::regex_match(line, m, line_re))
            words[std::stoul(m[1], nullptr, 16)] = {(unsigned)std::stoul(m[2], nullptr, 16), m[3]};
    return words;
}

std::string mnemonic(const std::string &text)
{
    return text.substr(0, text.find_first_of(" \t"));
}

// The general-purpose RAM of the chip by gputils' linker script: the
// DATABANK and SHAREBANK lines not marked PROTECTED, as [start, end].
std::vector<std::pair<unsigned, unsigned>> script_ram(const std::string &chip)
{
    static const std::regex bank_re(R"(^(DATABANK|SHAREBANK)\s+NAME=\S+\s+START=0x([0-9A-Fa-f]+)\s+END=0x([0-9A-Fa-f]+)\s*(\S*))");
    std::istringstream in(tool_read("/usr/share/gputils/lkr/" + lower(chip) + "_g.lkr"));
    std::vector<std::pair<unsigned, unsigned>> ram;
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, bank_re) && m[4] != "PROTECTED")
            ram.push_back({(unsigned)std::stoul(m[2], nullptr, 16), (unsigned)std::stoul(m[3], nullptr, 16)});
    return ram;
}

// Each byte of each object (its symbol, its size) in general-purpose RAM.
void expect_in_ram(const std::string &chip, std::map<std::string, unsigned> &syms,
                   const std::vector<std::pair<std::string, unsigned>> &objects)
{
    std::vector<std::pair<unsigned, unsigned>> ram = script_ram(chip);
    ASSERT_FALSE(ram.empty()) << "no linker script for the " << chip;
    for (const auto &[name, size] : objects)
        for (unsigned at = syms[name]; at < syms[name] + size; at++) {
            bool inside = false;
            for (const auto &[first, last] : ram)
                inside |= at >= first && at <= last;
            EXPECT_TRUE(inside) << name << " at " << std::hex << at << "h: not general-purpose RAM of the " << chip;
        }
}

// The start-up code's way into main: some goto or call before main jumps
// to it (the target's bits as the core's jump carries them), or main begins
// where the start-up code's last psect ends and the word before it passes
// on to it (no jump or return), or main is at address 0 (reached at reset).
void expect_way_into_main(const std::map<unsigned, dasm_word> &words, std::map<std::string, unsigned> &syms,
                          bool baseline)
{
    unsigned main_at = syms["_main"];
    bool found = main_at == 0;
    for (const auto &[at, w] : words) {
        if (at >= main_at)
            break;
        std::string op = mnemonic(w.text);
        unsigned target = baseline ? (op == "goto" ? w.word & 0x1FF : w.word & 0xFF) : w.word & 0x7FF;
        found |= (op == "goto" || op == "call") && target == (main_at & (baseline ? 0x1FF : 0x7FF));
    }
    auto before = words.find(main_at - 1);
    if (!found && main_at > 0 && syms.count("__Hend_init") && syms["__Hend_init"] == main_at &&
        before != words.end()) {
        std::string op = mnemonic(before->second.text);
        found = op != "goto" && op != "return" && op != "retlw" && op != "retfie";
    }
    EXPECT_TRUE(found) << "no way into main at " << std::hex << main_at << "h";
}

class EveryChip : public testing::TestWithParam<chip_facts> {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = tool_tempdir("zeph_chips");
        setenv("TEMP", dir.c_str(), 1);
    }
    void TearDown() override { unsetenv("TEMP"); }

    // Builds `file` for the chip (its calibration word given where it has
    // one, as a programmer keeps it); the link's global symbols, none when
    // the build failed (reported).
    std::map<std::string, unsigned> build(const std::string &file)
    {
        const chip_facts &c = GetParam();
        int st;
        std::string out = tool_run(dir, zeph + " --chip=" + c.name + " --output=-mcof" +
                                            (c.osccal ? " --runtime=+oscval:80" : "") + " " + file, &st);
        EXPECT_EQ(st, 0) << out;
        return st == 0 ? tool_symbols(dir + "/main.sym") : std::map<std::string, unsigned>{};
    }

    // Runs main.hex until the program sets _done; the RAM it leaves, and
    // what gpsim printed in *log. A run that does not get there is
    // reported.
    std::map<unsigned, unsigned> run(std::map<std::string, unsigned> &syms, std::string *log)
    {
        unsigned done = syms["_done"];
        std::map<unsigned, unsigned> ram = tool_gpsim(dir, lower(GetParam().name), "main.hex", done, log, 200000);
        EXPECT_EQ(ram[done], 1u) << "the program did not finish:\n" << *log;
        return ram;
    }
};

TEST_P(EveryChip, AssemblyProgramLinksAndRuns)
{
    const chip_facts &c = GetParam();
    tool_write(dir + "/main.as", "\tFNCONF\tfnauto0,??,?\n"
                                 "\tpsect\tmaintext,class=CODE,delta=2\n"
                                 "\tglobal\t_main,_count,_done\n"
                                 "_main:\n"
                                 "\tmovlw\t0x41\n"
                                 "\tmovwf\t_count\n"
                                 "\tincf\t_count,f\n"
                                 "\tmovlw\t1\n"
                                 "\tmovwf\t_done\n"
                                 "\tgoto\t$\n"
                                 "\tpsect\trbss_0,class=BANK0,space=1\n"
                                 "_count:\tds\t1\n"
                                 "_done:\tds\t1\n");
    std::map<std::string, unsigned> syms = build("main.as");
    ASSERT_TRUE(syms.count("_count") && syms.count("_done"));
    std::string why = not_simulated(c.name);
    if (why.empty()) {
        std::string log;
        std::map<unsigned, unsigned> ram = run(syms, &log);
        EXPECT_EQ(ram[syms["_count"]], 0x42u) << log;
        return;
    }
    // Not simulated: main's words as the core encodes them (12-bit: movlw
    // Ckk, movwf 02f with a 5-bit f, incf f,f 2Af, goto Akk with a 9-bit
    // target; 14-bit: 30kk, 0080|f with a 7-bit f, 0A80|f, 2800|k with an
    // 11-bit target), read back by gpdasm, and the two bytes in RAM.
    unsigned main_at = syms["_main"], count = syms["_count"], done = syms["_done"];
    std::vector<std::pair<unsigned, std::string>> want =
        c.baseline ? std::vector<std::pair<unsigned, std::string>>{{0xC41, "movlw"},
                                                                 {0x020 | (count & 0x1F), "movwf"},
                                                                 {0x2A0 | (count & 0x1F), "incf"},
                                                                 {0xC01, "movlw"},
                                                                 {0x020 | (done & 0x1F), "movwf"},
                                                                 {0xA00 | ((main_at + 5) & 0x1FF), "goto"}}
                   : std::vector<std::pair<unsigned, std::string>>{{0x3041, "movlw"},
                                                                 {0x0080 | (count & 0x7F), "movwf"},
                                                                 {0x0A80 | (count & 0x7F), "incf"},
                                                                 {0x3001, "movlw"},
                                                                 {0x0080 | (done & 0x7F), "movwf"},
                                                                 {0x2800 | ((main_at + 5) & 0x7FF), "goto"}};
    std::map<unsigned, dasm_word> words = disassemble(dir, c.name, "main.hex");
    for (size_t i = 0; i < want.size(); i++) {
        const dasm_word &w = words[main_at + (unsigned)i];
        EXPECT_EQ(w.word, want[i].first) << why << ": word " << i << " of main, " << w.text;
        EXPECT_EQ(mnemonic(w.text), want[i].second) << why << ": word " << i << " of main";
    }
    expect_way_into_main(words, syms, c.baseline);
    expect_in_ram(c.name, syms, {{"_count", 1}, {"_done", 1}});
}

// The chip header's watchdog-off value (its name differs by family).
std::string watchdog_off(const std::string &header)
{
    for (const char *name : {"_WDT_OFF", "_WDTE_OFF", "_WDTEN_OFF"})
        if (header.find(std::string("#define ") + name + " ") != std::string::npos)
            return name;
    return "0x3FFF";
}

// A C program for every chip: run where gpsim simulates the chip; where
// it does not, its words read by gpdasm (every one an instruction of the
// core, and a jump to main) and its objects in general-purpose RAM.
TEST_P(EveryChip, CProgramCompilesAndRuns)
{
    const chip_facts &c = GetParam();
    std::string header = tool_read(ZEPH_BUILD_DIR "/include/pic" + lower(c.name) + ".h");
    ASSERT_FALSE(header.empty()) << "no header for " << c.name;
    bool two_words = header.find("_Static_assert(__zeph_words(__VA_ARGS__) <= 2") != std::string::npos;
    tool_write(dir + "/main.c", "#include <zeph.h>\n"
                                "__CONFIG(" + watchdog_off(header) + (two_words ? ", 0x3FFF" : "") + ");\n"
                                "volatile unsigned char done;\n"
                                "unsigned char table[4];\n"
                                "unsigned int sum;\n"
                                "void main(void)\n"
                                "{\n"
                                "    unsigned char i;\n"
                                "    for (i = 0; i < 4; i++)\n"
                                "        table[i] = i * 3 + 1;\n"
                                "    for (i = 0; i < 4; i++)\n"
                                "        sum += table[i]" + std::string(c.baseline ? "" : " * 100u") + ";\n"
                                "    done = 1;\n"
                                "    for (;;)\n"
                                "        continue;\n"
                                "}\n");
    if (enhanced_baseline(c.name)) {
        int st;
        std::string out = tool_run(dir, zeph + " --chip=" + c.name + " main.c", &st);
        EXPECT_NE(st, 0) << out;
        EXPECT_NE(out.find("(1490)"), std::string::npos) << out;
        return;
    }
    std::map<std::string, unsigned> syms = build("main.c");
    ASSERT_TRUE(syms.count("_sum") && syms.count("_done"));
    std::string why = not_simulated(c.name);
    if (why.empty()) {
        std::string log;
        std::map<unsigned, unsigned> ram = run(syms, &log);
        // (the 12-bit chips of 16 bytes of RAM have no room for the frames
        // of a multiplication)
        EXPECT_EQ(ram[syms["_sum"]] | ram[syms["_sum"] + 1] << 8, c.baseline ? 22u : 2200u) << log;
        EXPECT_EQ(ram[syms["_table"] + 3], 10u) << log;
        return;
    }
    // Not simulated: every word below the configuration word is an
    // instruction of the core (gpdasm writes "dw" for any other).
    std::map<unsigned, dasm_word> words = disassemble(dir, c.name, "main.hex");
    unsigned config_at = c.baseline ? 0xFFF : 0x2000;
    size_t program_words = 0;
    for (const auto &[at, w] : words)
        if (at < config_at) {
            program_words++;
            EXPECT_NE(mnemonic(w.text), "dw") << why << ": word " << std::hex << at << "h";
        }
    EXPECT_GT(program_words, 10u);
    expect_way_into_main(words, syms, c.baseline);
    expect_in_ram(c.name, syms, {{"_done", 1}, {"_table", 4}, {"_sum", 2}});
}

static std::string facts_name(const chip_facts &c)
{
    return c.name;
}

INSTANTIATE_TEST_SUITE_P(Database, EveryChip, testing::ValuesIn(chip_sample(database_chips(), facts_name)),
                         [](const testing::TestParamInfo<chip_facts> &p) { return p.param.name; });

// ---------------------------------------------------------------------------
// the listing and the refusal
// ---------------------------------------------------------------------------

// The chips of the 12- and 14-bit cores among the public register maps: a
// family name, and the first configuration word at FFFh or 2007h (the
// enhanced 14-bit core's is at 8007h).
std::set<std::string> chips_of_the_maps(const std::string &dir)
{
    static const std::regex name_re(R"(^p(1[026](C|CE|CR|F|HV|LF)\d+[a-z0-9]*)\.inc$)", std::regex::icase);
    static const std::regex config_re(R"(^_CONFIG1?\s+EQU\s+H'(FFF|2007)')");
    std::set<std::string> chips;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr) {
        std::smatch m;
        std::string file = e->d_name;
        if (!std::regex_match(file, m, name_re))
            continue;
        std::string chip = m[1];
        std::istringstream in(tool_read(dir + "/" + file));
        std::string line;
        while (std::getline(in, line))
            if (std::regex_search(line, config_re)) {
                std::transform(chip.begin(), chip.end(), chip.begin(), ::toupper);
                chips.insert(chip);
                break;
            }
    }
    if (d)
        closedir(d);
    return chips;
}

TEST(ChipList, ChipinfoListsEveryBaselineAndMidrangeChipOfTheMaps)
{
    const std::string maps = "/usr/share/gputils/header";
    struct stat st_dir;
    if (stat(maps.c_str(), &st_dir) != 0)
        GTEST_SKIP() << "no register maps in " << maps << " (gputils is not installed)";
    std::string dir = tool_tempdir("zeph_chips");
    int st;
    std::istringstream out(tool_run(dir, zeph + " --chipinfo", &st));
    ASSERT_EQ(st, 0);
    std::set<std::string> listed;
    std::string line;
    while (std::getline(out, line))
        if (!line.empty() && line[0] != ';')
            listed.insert(line.substr(0, line.find(':')));
    std::set<std::string> want = chips_of_the_maps(maps);
    EXPECT_GT(want.size(), 200u);
    EXPECT_EQ(listed, want);
}

// A chip the database has no processor number for: the default build goes
// without the debug file that carries the number, with a warning (a debug
// file nobody asked for does not fail a firmware build); asked for by name
// it is refused; left out, the build succeeds quietly.
TEST(ChipList, DebugFileWithoutProcessorNumberIsRefused)
{
    std::string dir = tool_tempdir("zeph_chips");
    setenv("TEMP", dir.c_str(), 1);
    tool_write(dir + "/main.as", "\tFNCONF\tfnauto0,??,?\n\tpsect\tmaintext,class=CODE,delta=2\n\tglobal\t_main\n"
                                 "_main:\n\tgoto\t$\n");
    int st;
    std::string out = tool_run(dir, zeph + " --chip=16F877 main.as", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(out.find("(1608)"), std::string::npos) << out;
    EXPECT_NE(out.find("16F877"), std::string::npos) << out;
    EXPECT_FALSE(tool_read(dir + "/main.hex").empty());
    EXPECT_TRUE(tool_read(dir + "/main.cof").empty());
    out = tool_run(dir, zeph + " --chip=16F877 --output=mcof main.as", &st);
    EXPECT_NE(st, 0) << out;
    EXPECT_NE(out.find("(1535)"), std::string::npos) << out;
    out = tool_run(dir, zeph + " --chip=16F877 --output=-mcof main.as", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(out.find("(1535)"), std::string::npos) << out;
    EXPECT_EQ(out.find("(1608)"), std::string::npos) << out;
    unsetenv("TEMP");
}

} // namespace
