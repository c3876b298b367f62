// The whole installed chain, driven by zeph as a user runs it: an assembly
// program for a mid-range and a baseline chip goes through the assembler,
// the generated start-up code, both link stages and the HEX converter, and
// the HEX file runs in gpsim with the values it leaves in RAM read back; and
// programs built side by side by make in one directory.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

void tool_exit(int) {}

static std::string dir;

static void write(const std::string &name, const std::string &text) { tool_write(dir + "/" + name, text); }

// Builds main.as with zeph for the chip; the global symbols of the link.
static std::map<std::string, unsigned> build(const std::string &chip)
{
    int st;
    std::string out = tool_run(dir, std::string(ZEPH_BUILD_DIR "/bin/zeph") + " --chip=" + chip +
                                        " --output=-mcof main.as", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(out.find("Memory Summary:"), std::string::npos) << out;
    return tool_symbols(dir + "/main.sym");
}

// Runs main.hex until the program writes 1 to `done`; the RAM dump.
static std::map<unsigned, unsigned> simulate(const std::string &chip, unsigned done)
{
    std::string log;
    std::map<unsigned, unsigned> ram = tool_gpsim(dir, chip, "main.hex", done, &log);
    EXPECT_EQ(ram[done], 1u) << "the program did not finish:\n" << log;
    return ram;
}

class Chain : public testing::Test {
protected:
    void SetUp() override
    {
        dir = tool_tempdir("zeph_chain");
        setenv("TEMP", dir.c_str(), 1);
    }
    void TearDown() override { unsetenv("TEMP"); }
};

TEST_F(Chain, MidRangeAssemblyProgramRunsFromTheDriversHexFile)
{
    write("main.as", R"(	FNCONF	fnauto0,??,?
	psect	maintext,class=CODE,delta=2
	global	_main,_count,_flag
_main:
	movlw	0x21
	movwf	_count
	bsf	3,5
	movwf	_flag&07Fh
	bcf	3,5
	incf	_count,f
	movlw	1
	movwf	0x7F
	goto	$
	psect	rbss_0,class=BANK0,space=1
_count:	ds	1
	psect	rbss_1,class=BANK1,space=1
_flag:	ds	1
	psect	config,class=CONFIG,delta=2
	dw	0x3F3A
)");
    auto syms = build("16F877A");
    ASSERT_TRUE(syms.count("_count") && syms.count("_flag"));
    auto ram = simulate("16f877a", 0x7F);
    EXPECT_EQ(ram[syms["_count"]], 0x22u);
    EXPECT_EQ(ram[syms["_flag"]], 0x21u);
    EXPECT_GE(syms["_flag"], 0xA0u);
}
// A C source whose name holds a quote, or begins with "-" (given as
// ./-x.c), goes through every program of the chain and runs: the name
// reaches each program whole, and never as an option.
TEST_F(Chain, SourceNamesWithQuotesOrALeadingDashCompile)
{
    const char *program = "unsigned char result, done;\n"
                          "void main(void) { unsigned char i; for (i = 0; i < 6; i++) result += 7;"
                          " done = 1; while (1) ; }\n";
    for (std::string base : {"q\"uote", "-x"}) {
        SCOPED_TRACE(base);
        write(base + ".c", program);
        int st;
        std::string out = tool_run(dir, std::string(ZEPH_BUILD_DIR "/bin/zeph") + " --chip=16F877A ./'" + base +
                                            ".c'", &st);
        ASSERT_EQ(st, 0) << out;
        auto syms = tool_symbols(dir + "/" + base + ".sym");
        ASSERT_TRUE(syms.count("_result") && syms.count("_done") && syms.count("_main")) << out;
        std::filesystem::copy_file(dir + "/" + base + ".hex", dir + "/prog.hex",
                                   std::filesystem::copy_options::overwrite_existing);
        std::string log;
        auto ram = tool_gpsim(dir, "16f877a", "prog.hex", syms["_done"], &log, 100000, syms["_main"]);
        EXPECT_EQ(ram[syms["_done"]], 1u) << log;
        EXPECT_EQ(ram[syms["_result"]], 42u);
    }
}

// The parser run by hand (without the driver's -v) shares string tails:
// "abc" is written as "a" running on into "bc". The code generator joins
// them again, and the program reads both strings whole.
TEST_F(Chain, StringsWhoseTailsTheParserSharedReadWhole)
{
    write("ts.c", "unsigned char out[6], done;\n"
                  "const char *pick(unsigned char i) { return i ? \"bc\" : \"abc\"; }\n"
                  "void main(void) { const char *a = pick(0), *b = pick(1); unsigned char i;\n"
                  "  for (i = 0; a[i]; i++) out[i] = a[i]; out[4] = b[0]; out[5] = b[2]; done = 1; while (1) ; }\n");
    const std::string bin = ZEPH_BUILD_DIR "/bin/";
    int st;
    std::string out = tool_run(dir, bin + "zeph --chip=16F877A -Q --pre ts.c", &st);
    ASSERT_EQ(st, 0) << out;
    out = tool_run(dir, bin + "plover -u -fp -Gstrings,const -M -B -J -Y -r -QP,bank0 -QX,bank1 -QY,bank2 -QZ,bank3 "
                              "-QF,far -QN,near -QI,interrupt -QS,persistent -QCu,const ts.pre ts.plover", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_NE(tool_read(dir + "/ts.plover").find("[a 2C 97 ]\n[a 1C 98 99 0 ]\n"), std::string::npos)
        << tool_read(dir + "/ts.plover");
    out = tool_run(dir, bin + "zeph --chip=16F877A ts.plover", &st);
    ASSERT_EQ(st, 0) << out;
    auto syms = tool_symbols(dir + "/ts.sym");
    ASSERT_TRUE(syms.count("_out") && syms.count("_done") && syms.count("_main")) << out;
    std::string log;
    auto ram = tool_gpsim(dir, "16f877a", "ts.hex", syms["_done"], &log, 100000, syms["_main"]);
    ASSERT_EQ(ram[syms["_done"]], 1u) << log;
    const unsigned expected[] = {'a', 'b', 'c', 0, 'b', 0};
    for (unsigned i = 0; i < 6; i++)
        EXPECT_EQ(ram[syms["_out"] + i], expected[i]) << i;
}

TEST_F(Chain, BaselineAssemblyProgramRunsFromTheDriversHexFile)
{
    write("main.as", R"(	FNCONF	fnauto0,??,?
	psect	maintext,class=CODE,delta=2
	global	_main,_count
_main:
	movlw	0x41
	movwf	_count
	incf	_count,f
	movlw	1
	movwf	0x1F
	goto	$
	psect	rbss_0,class=BANK0,space=1
_count:	ds	1
)");
    auto syms = build("12F508");
    ASSERT_TRUE(syms.count("_count"));
    auto ram = simulate("12f508", 0x1F);
    EXPECT_EQ(ram[syms["_count"]], 0x42u);
}

// A listing without its address and word columns: what is left is the
// same before and after the link fills those in.
static std::string listing_text(const std::string &listing)
{
    std::string out;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        for (size_t i : {7u, 8u, 9u, 10u, 13u, 14u, 15u, 16u})
            if (i < line.size())
                line[i] = ' ';
        out += line + "\n";
    }
    return out;
}

// The start-up file is assembled once when both link stages would write the
// same body (a program with no RAM for the start-up code to clear), twice
// when they would not, and once more for the start-up code that runs into
// main without its jump (main is placed after it); either way the kept
// start-up source and object are
// exactly what assembling the final stage's file gives, the kept listing is
// that file's with the linked addresses and words, and a run that keeps
// nothing makes the same HEX file.
TEST_F(Chain, StartUpAssembledOnceWhenBothStagesWriteTheSameBody)
{
    struct {
        const char *data; // the program's RAM, if any
        int assemblies;   // of the start-up file
    } const cases[] = {{"", 2}, {"\tpsect\trbss_0,class=BANK0,space=1\n_count:\tds\t2\n", 3}};
    for (const auto &c : cases) {
        write("main.as", std::string("\tFNCONF\tfnauto0,??,?\n\tpsect\tmaintext,class=CODE,delta=2\n"
                                     "\tglobal\t_main\n_main:\n\tmovlw\t1\n\tmovwf\t0x7F\n\tgoto\t$\n") +
                             c.data);
        int st;
        std::string out = tool_run(dir, ZEPH_BUILD_DIR "/bin/zeph --chip=16F877A -V main.as", &st);
        ASSERT_EQ(st, 0) << out;
        // The start-up assemblies, each line as the driver ran it.
        std::vector<std::string> runs;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("osprey ", 0) == 0 && line.find("startup.as") != std::string::npos)
                runs.push_back(line);
        ASSERT_EQ(runs.size(), static_cast<size_t>(c.assemblies)) << out;
        // The last one again, on the kept final source into an object of
        // our own; the listings go where they went (the run's folder, made
        // again), since the object names them.
        std::string cmd, listing;
        std::istringstream words(runs.back());
        for (std::string w; words >> w;) {
            if (w.rfind("-l", 0) == 0)
                listing = w.substr(2);
            else if (w.rfind("-o", 0) == 0 && w.size() > 2)
                w = "-ocheck.obj";
            else if (w.find("startup.as") != std::string::npos)
                w = "startup.as";
            cmd += (cmd.empty() ? ZEPH_BUILD_DIR "/bin/" : " ") + w;
        }
        ASSERT_FALSE(listing.empty()) << runs.back();
        std::filesystem::create_directories(std::filesystem::path(listing).parent_path());
        std::string again = tool_run(dir, cmd, &st);
        ASSERT_EQ(st, 0) << cmd << "\n" << again;
        EXPECT_NE(tool_read(dir + "/startup.as").find("startup code for final link stage."), std::string::npos);
        std::string kept = tool_read(dir + "/startup.lst");
        EXPECT_NE(kept, tool_read(listing)) << c.data;
        EXPECT_EQ(listing_text(kept), listing_text(tool_read(listing))) << c.data;
        EXPECT_EQ(tool_read(dir + "/startup.obj"), tool_read(dir + "/check.obj")) << c.data;
        std::string hex = tool_read(dir + "/main.hex");
        out = tool_run(dir, ZEPH_BUILD_DIR "/bin/zeph --chip=16F877A --runtime=-keep main.as", &st);
        ASSERT_EQ(st, 0) << out;
        EXPECT_EQ(tool_read(dir + "/main.hex"), hex) << c.data;
    }
}

// Eight programs that share an assembly module, linked by make at once in
// one directory, round after round: each run's intermediates (the final
// link's output, the start-up files) are its own, so every HEX file comes out
// as the one-at-a-time build makes it. The programs differ in code and in the
// RAM their start-up code clears, so a file taken from another run shows.
// The objects are made once; only the links, where the runs met, repeat.
//
// A link of the sanitizer build takes about a second and a half of processor
// time, so CI runs five rounds; the full check is twenty:
//   ZEPH_MAKE_ROUNDS=20 build/tests/driver_chain_test --gtest_filter='ParallelMake*'
TEST(ParallelMake, EveryHexFileAsTheSerialBuildMakesIt)
{
    const char *rounds_env = getenv("ZEPH_MAKE_ROUNDS");
    const int rounds = rounds_env && *rounds_env ? atoi(rounds_env) : 5;
    const std::string work = tool_tempdir("zeph_make");
    const int programs = 8;
    tool_write(work + "/util.as", "\tpsect\tutiltext,class=CODE,delta=2\n\tglobal\t_twice\n"
                                  "_twice:\n\tmovwf\t0x70\n\taddwf\t0x70,w\n\treturn\n");
    std::string all, objects = " util.obj";
    for (int n = 1; n <= programs; n++) {
        tool_write(work + "/p" + std::to_string(n) + ".as",
                   "\tFNCONF\tfnauto0,??,?\n\tpsect\tmaintext,class=CODE,delta=2\n\tglobal\t_main,_twice,_value\n"
                   "_main:\n\tmovlw\t" + std::to_string(3 * n) + "\n\tcall\t_twice\n\tmovwf\t_value\n\tgoto\t$\n"
                   "\tpsect\trbss_0,class=BANK0,space=1\n_value:\tds\t" + std::to_string(2 * n) + "\n");
        all += " p" + std::to_string(n) + ".hex";
        objects += " p" + std::to_string(n) + ".obj";
    }
    tool_write(work + "/Makefile", "ZEPH = " ZEPH_BUILD_DIR "/bin/zeph --chip=16F877A --output=-mcof -Q\n"
                                   "all:" + all + "\n"
                                   "%.obj: %.as\n\t$(ZEPH) -C $<\n"
                                   "p%.hex: p%.obj util.obj\n\t$(ZEPH) $^\n");
    auto hex_files = [&] {
        std::vector<std::string> hex;
        for (int n = 1; n <= programs; n++)
            hex.push_back(tool_read(work + "/p" + std::to_string(n) + ".hex"));
        return hex;
    };
    auto remove_hex_files = [&] {
        for (int n = 1; n <= programs; n++)
            std::remove((work + "/p" + std::to_string(n) + ".hex").c_str());
    };
    int st;
    std::string out = tool_run(work, "make -j8" + objects, &st);
    ASSERT_EQ(st, 0) << out;
    out = tool_run(work, "make -j1", &st);
    ASSERT_EQ(st, 0) << out;
    const std::vector<std::string> serial = hex_files();
    for (int n = 0; n < programs; n++)
        ASSERT_NE(serial[n].find(":00000001FF"), std::string::npos) << "p" << n + 1 << ".hex\n" << out;
    ASSERT_EQ(std::set<std::string>(serial.begin(), serial.end()).size(), serial.size()) << "programs alike";
    for (int round = 1; round <= rounds; round++) {
        remove_hex_files();
        out = tool_run(work, "make -j8", &st);
        ASSERT_EQ(st, 0) << "round " << round << "\n" << out;
        ASSERT_EQ(hex_files(), serial) << "round " << round << "\n" << out;
    }
    // The final link's output stayed in each run's own folder.
    EXPECT_FALSE(std::filesystem::exists(work + "/l.obj"));
}

// Words of an Intel HEX file by word address.
static std::map<unsigned, unsigned> hex_file_words(const std::string &path)
{
    std::map<unsigned, unsigned> words;
    std::istringstream in(tool_read(path));
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00")
            continue;
        unsigned n = std::stoul(line.substr(1, 2), nullptr, 16), at = std::stoul(line.substr(3, 4), nullptr, 16);
        for (unsigned i = 0; i + 1 < n; i += 2)
            words[(at + i) / 2] = std::stoul(line.substr(11 + 2 * i, 2) + line.substr(9 + 2 * i, 2), nullptr, 16);
    }
    return words;
}

// The listed words of an assembler listing: address and word columns of
// every line that has a word, with the line itself.
struct listed_word {
    unsigned address, word;
    std::string line;
};

static std::vector<listed_word> listed_words(const std::string &listing)
{
    std::vector<listed_word> out;
    std::istringstream lines(listing);
    auto hex4 = [](const std::string &s) { return s.find_first_not_of("0123456789ABCDEF") == std::string::npos; };
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 17 && line.substr(11, 2) == "  " && hex4(line.substr(7, 4)) && hex4(line.substr(13, 4)))
            out.push_back({static_cast<unsigned>(std::stoul(line.substr(7, 4), nullptr, 16)),
                           static_cast<unsigned>(std::stoul(line.substr(13, 4), nullptr, 16)), line});
    return out;
}

// With --asmlist, the listings of the program and of the start-up code
// show the linked program: every listed word is the word the HEX file
// holds at the listed address, calls and jumps between psects, page
// selection (a program with a function in page 1; one in page 0 has none),
// file registers in every bank and retlw tables included. The HEX file is
// the one a build without listings makes, and the listings' record forms
// are gone after the link.
TEST_F(Chain, AssemblerListingsShowTheLinkedAddressesAndWords)
{
    struct {
        const char *chip, *source;
        std::vector<const char *> shown;   // parts of listed lines with words
    } const cases[] = {
        {"16F877A",
         "unsigned char a;\nbank1 unsigned char b1[70];\nbank2 unsigned char b2[70];\n"
         "bank3 unsigned char b3[70];\nbank3 unsigned char b4[70];\n"
         "const unsigned char tab[] = {3, 7, 9, 11, 13};\n"
         "unsigned char pick(unsigned char i) { return tab[i]; }\n"
         "void main(void) { a = pick(2); b1[3] = a + 1; b2[5] = pick(4); b3[7] = b1[3] + b2[5]; b4[9] = a; }\n",
         {"\tcall\t_pick", "\tmovwf\t_b1+3", "\tmovwf\t_b2+5", "\tmovwf\t_b3+7", "\tmovwf\t_b4+9", "\tretlw\t13",
          "\tgoto\tstart"}},
        {"16F877A",
         "unsigned char a;\nconst unsigned char tab[] = {3, 7, 9, 11, 13};\n"
         "unsigned char pick(unsigned char i) @ 0x900 { return tab[i]; }\n"
         "void main(void) { a = pick(2); }\n",
         {"\tfcall\t_pick", "\tpagesel\t$", "\tretlw\t13", "\tljmp\tstart"}},
        {"16F505",
         "unsigned char a;\nunsigned char buf[12];\nconst unsigned char tab[] = {3, 7, 9, 11, 13};\n"
         "unsigned char pick(unsigned char i) { return tab[i]; }\n"
         "void main(void) { a = pick(2); buf[3] = a + 1; buf[9] = pick(4); while (1); }\n",
         {"\tcall\t_pick", "\tmovwf\t_a", "\tmovwf\t_buf+9", "\tretlw\t13", "\tgoto\tl"}},
    };
    for (const auto &c : cases) {
        write("main.c", c.source);
        int st;
        std::string zeph = std::string(ZEPH_BUILD_DIR "/bin/zeph --chip=") + c.chip;
        std::string out = tool_run(dir, zeph + " main.c", &st);
        ASSERT_EQ(st, 0) << out;
        std::string plain_hex = tool_read(dir + "/main.hex");
        out = tool_run(dir, zeph + " --asmlist main.c", &st);
        ASSERT_EQ(st, 0) << out;
        EXPECT_EQ(tool_read(dir + "/main.hex"), plain_hex) << c.chip;
        std::map<unsigned, unsigned> hex = hex_file_words(dir + "/main.hex");
        std::string lines;
        for (const char *name : {"main.lst", "startup.lst"}) {
            EXPECT_FALSE(std::filesystem::exists(dir + "/" + std::string(name, 5) + "rlf")) << name;
            for (const listed_word &w : listed_words(tool_read(dir + "/" + name))) {
                ASSERT_TRUE(hex.count(w.address)) << c.chip << " " << name << ": " << w.line;
                EXPECT_EQ(hex[w.address], w.word) << c.chip << " " << name << ": " << w.line;
                lines += w.line + "\n";
            }
        }
        for (const char *part : c.shown)
            EXPECT_NE(lines.find(part), std::string::npos) << c.chip << ": " << part << "\n" << lines;
    }
    // An object the run keeps keeps the record form its listing is made
    // from: linking the object again writes the listing again.
    write("two.c", "unsigned char two(unsigned char x) { return x + 2; }\n");
    write("main.c", "extern unsigned char two(unsigned char);\nunsigned char r;\n"
                    "void main(void) { r = two(5); while (1); }\n");
    int st;
    setenv("KESTREL_INLINE_ONCE", "0", 1);   // two, called once, keeps its code and its words
    std::string out = tool_run(dir, ZEPH_BUILD_DIR "/bin/zeph --chip=16F877A --asmlist main.c two.c", &st);
    unsetenv("KESTREL_INLINE_ONCE");
    ASSERT_EQ(st, 0) << out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/main.rlf"));
    std::string listing = tool_read(dir + "/main.lst");
    std::filesystem::remove(dir + "/main.lst");
    out = tool_run(dir, ZEPH_BUILD_DIR "/bin/zeph --chip=16F877A main.obj", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(tool_read(dir + "/main.lst"), listing);
    std::map<unsigned, unsigned> hex = hex_file_words(dir + "/main.hex");
    std::vector<listed_word> words = listed_words(listing);
    EXPECT_GT(words.size(), 5u);
    for (const listed_word &w : words)
        EXPECT_EQ(hex[w.address], w.word) << w.line;
}

// --char is accepted and ignored, as its help says: a plain char is
// unsigned whatever the value, so (char)0xFF widens to 255, and the HEX
// file is the one a build without the option makes.
TEST_F(Chain, CharOptionIsAcceptedAndIgnored)
{
    write("main.c", "#include <zeph.h>\n__CONFIG(_HS_OSC & _WDT_OFF & _LVP_OFF);\nvolatile unsigned char done;\n"
                    "char c = (char)0xFF;\nint widened;\n"
                    "void main(void)\n{\n    widened = c;\n    done = 1;\n    for (;;)\n        continue;\n}\n");
    std::string zeph = ZEPH_BUILD_DIR "/bin/zeph --chip=16F877A --output=-mcof";
    int st;
    std::string out = tool_run(dir, zeph + " main.c", &st);
    ASSERT_EQ(st, 0) << out;
    std::string plain_hex = tool_read(dir + "/main.hex");
    for (const char *option : {"--char=signed", "--char=unsigned", "--char"}) {
        out = tool_run(dir, zeph + " " + option + " main.c", &st);
        ASSERT_EQ(st, 0) << option << "\n" << out;
        EXPECT_EQ(tool_read(dir + "/main.hex"), plain_hex) << option;
    }
    std::map<std::string, unsigned> syms = tool_symbols(dir + "/main.sym");
    std::map<unsigned, unsigned> ram = simulate("16f877a", syms["_done"]);
    EXPECT_EQ(ram[syms["_widened"]] | ram[syms["_widened"] + 1] << 8, 255u);
    out = tool_run(dir, ZEPH_BUILD_DIR "/bin/zeph --help=char", &st);
    EXPECT_NE(out.find("Accepted and ignored"), std::string::npos) << out;
}
