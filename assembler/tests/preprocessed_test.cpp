// Assembly sources through the preprocessor, as a user builds them: zeph -P
// runs the preprocessor on each, and the assembler reads its output by the
// line markers. A program with #define, #include of its own header, #if,
// #ifdef/#else and macros in operands is linked and run in gpsim, its RAM
// read back at the symbol file's addresses; the symbol file's line records,
// the listing and the messages name the original files and lines.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <sstream>

void tool_exit(int) {}

static std::string dir;

static void write(const std::string &name, const std::string &text) { tool_write(dir + "/" + name, text); }

static std::string zeph(const std::string &args, int *status)
{
    return tool_run(dir, std::string(ZEPH_BUILD_DIR "/bin/zeph") + " --chip=16F877A " + args, status);
}

// The program's own header: registers, bank selection, a macro with a
// parameter, the register whose 1 ends the run.
static const char *const REGS_INC = R"(; registers of the program
#define STATUS		3
#define RP0		5
#define SEL_BANK1	bsf	STATUS,RP0
#define SEL_BANK0	bcf	STATUS,RP0
#define SCALE(x)	((x) * 3)
#define DONE		0x7F
)";

// START is 0x21 unless the command line says otherwise; STEP depends on
// it through #if, the value stored in _c on FAST through #ifdef.
static const char *const MAIN_AS = R"(#include "regs.inc"
#ifndef START
#define START	0x21
#endif
#if SCALE(START) > 0x60
#define STEP	2
#else
#define STEP	100
#endif
	FNCONF	fnauto0,??,?
	psect	maintext,class=CODE,delta=2
	global	_main,_a,_b,_c
_main:
	movlw	START
	movwf	_a
	movlw	SCALE(START) + STEP
	movwf	_b
#ifdef FAST
	movlw	1
#else
	movlw	2
#endif
	SEL_BANK1
	movwf	_c&07Fh
	SEL_BANK0
bump	incf	_a,f		; a label in column 1 before its instruction
	movlw	1
	movwf	DONE
	goto	$
	psect	rbss_0,class=BANK0,space=1
_a:	ds	1
_b:	ds	1
	psect	rbss_1,class=BANK1,space=1
_c:	ds	1
	psect	config,class=CONFIG,delta=2
	dw	0x3F3A
)";

// Original line numbers of main.as.
static const unsigned LINE_MAIN_FIRST = 14;   // movlw START
static const unsigned LINE_BUMP = 26;         // bump incf _a,f

// The line records of `file` in the symbol file: line -> address.
static std::map<unsigned, unsigned> line_records(const std::string &sym, const std::string &file)
{
    std::map<unsigned, unsigned> out;
    std::istringstream in(sym);
    std::string line;
    bool in_file = false;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string first, address;
        w >> first >> address;
        if (address.empty()) {
            in_file = first == file;
            continue;
        }
        if (in_file && first.find_first_not_of("0123456789") == std::string::npos)
            out[std::stoul(first)] = std::stoul(address, nullptr, 16);
    }
    return out;
}

class Preprocessed : public testing::Test {
protected:
    void SetUp() override
    {
        dir = tool_tempdir("zeph_pp");
        setenv("TEMP", dir.c_str(), 1);
        write("regs.inc", REGS_INC);
        write("main.as", MAIN_AS);
    }
    void TearDown() override { unsetenv("TEMP"); }
};

// Both sides of each condition, chosen from the command line, run in the
// simulator.
TEST_F(Preprocessed, ProgramWithDefinesIncludesAndConditionsRuns)
{
    struct {
        const char *defines;
        unsigned a, b, c;
    } rows[] = {
        {"", 0x22, 0x63 + 2, 2},                    // 0x21 * 3 > 0x60
        {"-DSTART=0x10 -DFAST", 0x11, 0x30 + 100, 1},
    };
    for (auto &r : rows) {
        int st;
        std::string out = zeph(std::string("-P --output=-mcof ") + r.defines + " main.as", &st);
        ASSERT_EQ(st, 0) << r.defines << "\n" << out;
        std::map<std::string, unsigned> syms = tool_symbols(dir + "/main.sym");
        ASSERT_TRUE(syms.count("_a") && syms.count("_b") && syms.count("_c")) << out;
        std::string log;
        std::map<unsigned, unsigned> ram = tool_gpsim(dir, "16f877a", "main.hex", 0x7F, &log);
        ASSERT_EQ(ram[0x7F], 1u) << "the program did not finish:\n" << log;
        EXPECT_EQ(ram[syms["_a"]], r.a) << r.defines;
        EXPECT_EQ(ram[syms["_b"]], r.b) << r.defines;
        EXPECT_EQ(ram[syms["_c"]], r.c) << r.defines;
        EXPECT_GE(syms["_c"], 0xA0u);
        // The symbol file's line records: the original lines at the
        // addresses their code went to (bump follows 8 words of _main).
        std::map<unsigned, unsigned> lines = line_records(tool_read(dir + "/main.sym"), "main.as");
        EXPECT_EQ(lines[LINE_MAIN_FIRST], syms["_main"]) << r.defines;
        EXPECT_EQ(lines[LINE_BUMP], syms["_main"] + 8) << r.defines;
        EXPECT_EQ(lines.count(LINE_MAIN_FIRST - 1), 0u);   // the label's line has no code
    }
}

// The listing shows the original lines under their numbers and files, with
// the words made of their preprocessed text.
TEST_F(Preprocessed, ListingShowsTheOriginalLines)
{
    int st;
    std::string out = zeph("-P -C --asmlist main.as", &st);
    ASSERT_EQ(st, 0) << out;
    std::string listing = tool_read(dir + "/main.lst");
    for (const char *want : {"       file \"regs.inc\"\n     1            ; registers of the program\n",
                             "       file \"main.as\"\n",
                             "    14 0000  3021 \tmovlw\tSTART\n",
                             "    16 0002  3065 \tmovlw\tSCALE(START) + STEP\n",
                             "    21 0004  3002 \tmovlw\t2\n",
                             "    23 0005  1683 \tSEL_BANK1\n",
                             "    26 0008  0A80 bump\tincf\t_a,f\t\t; a label in column 1 before its instruction\n"})
        EXPECT_NE(listing.find(want), std::string::npos) << want << "\n" << listing;
    // the lines the preprocessor took are not assembled: not listed
    EXPECT_EQ(listing.find("#define"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("movlw\t1\n"), listing.rfind("movlw\t1\n")) << listing;
}

// Mistakes are reported at the original file and line: in the included
// header, in the source after the include, and a label alone in column 1
// of preprocessed text.
TEST_F(Preprocessed, MessagesNameTheIncludedFileAndLine)
{
    write("bad.inc", "; definitions\n#define K 3\n\n\tmovlw\tK\n\tfrob\tK\n");
    write("bad.as", "\tpsect\tmaintext,class=CODE,delta=2\n\n#include \"bad.inc\"\n\tnop\nloop\n\tmovlw\t0x100\n");
    int st;
    std::string out = zeph("-P -C bad.as", &st);
    EXPECT_NE(st, 0);
    for (const char *want : {"bad.inc: 5: (1402) unknown mnemonic or directive \"frob\"",
                             "bad.as: 5: (1720) \"loop\" is no mnemonic", "bad.as: 6: (1405)"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    EXPECT_FALSE(std::ifstream(dir + "/bad.obj").good());
}
