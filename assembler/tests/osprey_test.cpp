// The assembler: instruction encodings against gpasm, relocations, records
// and diagnostics.
#include "objbuild.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

void tool_exit(int) {}

static std::string dir;

static std::string run(const std::string &cmd, int *status) { return tool_run(dir, cmd, status); }

static void write(const std::string &name, const std::string &text) { tool_write(dir + "/" + name, text); }

static const char *const CHIPS = "[16F877A]\nARCH=PIC14\nROMSIZE=2000\nBANKS=4\n"
                                 "[16F84A]\nARCH=PIC14\nROMSIZE=400\nBANKS=2\n"
                                 "[16F876A]\nARCH=PIC14\nROMSIZE=1000\n"
                                 "[12F508]\nARCH=PIC12\nROMSIZE=200\nBANKS=1\n"
                                 "[12F509]\nARCH=PIC12\nROMSIZE=400\nBANKS=2\n"
                                 "[16F57]\nARCH=PIC12\nROMSIZE=800\nBANKS=4\n"
                                 "[16F59]\nARCH=PIC12\nROMSIZE=800\nBANKS=8\n"
                                 "[17C44]\nARCH=PIC16\nROMSIZE=2000\n"
                                 "[17C756]\nARCH=PIC16\nROMSIZE=4000\n";

static std::string osprey(const std::string &chip, const std::string &args, int *status)
{
    return run(ZEPH_BUILD_DIR "/bin/osprey --chip=" + chip + " -C" + dir + "/chips.ini " + args, status);
}

// An object file as the shared test builder reads it, apart from the object
// library the assembler writes with.
struct object {
    std::vector<std::pair<int, std::vector<uint8_t>>> records;
    std::map<std::string, std::vector<uint8_t>> text;  // psect -> bytes by offset
    std::map<std::string, fx::sym_info> syms;          // SYM entries by name
};

static object read_object(const std::string &name)
{
    object o;
    fx::bytes b = fx::read_file(dir + "/" + name);
    EXPECT_FALSE(b.empty()) << name;
    std::vector<fx::record> recs = fx::records_of(b);
    for (const fx::record &r : recs)
        o.records.push_back({static_cast<int>(r.type), r.body});
    o.text = fx::text_of(recs);
    o.syms = fx::symbols_of(recs);
    return o;
}

// Words of an Intel HEX file from gpasm, by word address.
static std::vector<unsigned> hex_words(const std::string &name)
{
    std::ifstream in(dir + "/" + name);
    std::string line;
    std::vector<unsigned> words;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line[0] != ':')
            continue;
        unsigned n = std::stoul(line.substr(1, 2), nullptr, 16);
        unsigned addr = std::stoul(line.substr(3, 4), nullptr, 16);
        unsigned type = std::stoul(line.substr(7, 2), nullptr, 16);
        if (type != 0)
            continue;
        for (unsigned i = 0; i + 1 < n; i += 2) {
            unsigned lo = std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16);
            unsigned hi = std::stoul(line.substr(11 + 2 * i, 2), nullptr, 16);
            unsigned w = (addr + i) / 2;
            if (words.size() <= w)
                words.resize(w + 1);
            words[w] = lo | hi << 8;
        }
    }
    return words;
}

class Osprey : public testing::Test {
protected:
    void SetUp() override
    {
        dir = tool_tempdir("zeph_asp");
        write("chips.ini", CHIPS);
        unsetenv("VRK_ERR_FORMAT");
    }
};

// Every instruction with each operand form assembles to the words gpasm
// gives for the same line.
static void compare_with_gpasm(const std::string &chip, const std::string &gpchip,
                               const std::vector<std::string> &lines)
{
    std::string body;
    for (const std::string &l : lines)
        body += "\t" + l + "\n";
    write("g.asm", "\tprocessor " + gpchip + "\n\torg 0\n" + body + "\tend\n");
    write("o.as", "\tpsect\ttext,class=CODE,delta=2\n" + body);
    int st;
    std::string out = run("gpasm -p " + gpchip + " -o g.hex g.asm", &st);
    ASSERT_EQ(st, 0) << out;
    out = osprey(chip, "o.as", &st);
    ASSERT_EQ(st, 0) << out;
    std::vector<unsigned> want = hex_words("g.hex");
    object o = read_object("o.obj");
    const std::vector<uint8_t> &bytes = o.text["text"];
    ASSERT_EQ(bytes.size(), want.size() * 2);
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, want[i]) << chip << ": " << lines[i];
}

TEST_F(Osprey, MidRangeInstructionSetMatchesGpasm)
{
    std::vector<std::string> lines;
    for (const char *fd : {"addwf", "andwf", "comf", "decf", "decfsz", "incf", "incfsz", "iorwf", "movf", "rlf",
                           "rrf", "subwf", "swapf", "xorwf"}) {
        lines.push_back(std::string(fd) + " 0x20,w");
        lines.push_back(std::string(fd) + " 0x7F,f");
        lines.push_back(std::string(fd) + " 5,1");
        lines.push_back(std::string(fd) + " 0x21,0");
        lines.push_back(std::string(fd) + " 0x22");      // the file register
    }
    for (const char *fb : {"bcf", "bsf", "btfsc", "btfss"}) {
        lines.push_back(std::string(fb) + " 0x20,0");
        lines.push_back(std::string(fb) + " 3,7");
    }
    for (const char *k : {"addlw", "andlw", "iorlw", "movlw", "retlw", "sublw", "xorlw"}) {
        lines.push_back(std::string(k) + " 0");
        lines.push_back(std::string(k) + " 0xFF");
        lines.push_back(std::string(k) + " 'A'");
    }
    for (const char *s : {"clrf 0x30", "movwf 0x45", "clrw", "nop", "clrwdt", "retfie", "return", "sleep",
                          "call 0x123", "goto 0x7FF", "call 0", "option", "tris 6", "movlw 0Ah", "movlw -1", "movlw 3+4*2", "movlw (1<<4)|3", "movlw low(1234h)",
                          "movlw high(1234h)"})
        lines.push_back(s);
    compare_with_gpasm("16F877A", "p16f877a", lines);
}

TEST_F(Osprey, BaselineInstructionSetMatchesGpasm)
{
    std::vector<std::string> lines;
    for (const char *fd : {"addwf", "andwf", "comf", "decf", "decfsz", "incf", "incfsz", "iorwf", "movf", "rlf",
                           "rrf", "subwf", "swapf", "xorwf"}) {
        lines.push_back(std::string(fd) + " 0x10,w");
        lines.push_back(std::string(fd) + " 0x1F,f");
        lines.push_back(std::string(fd) + " 0x11,0");
        lines.push_back(std::string(fd) + " 0x12,1");
        lines.push_back(std::string(fd) + " 0x13");      // the file register
    }
    for (const char *fb : {"bcf", "bsf", "btfsc", "btfss"}) {
        lines.push_back(std::string(fb) + " 0x10,0");
        lines.push_back(std::string(fb) + " 3,7");
    }
    for (const char *k : {"andlw", "iorlw", "movlw", "retlw", "xorlw"}) {
        lines.push_back(std::string(k) + " 0");
        lines.push_back(std::string(k) + " 0xFF");
    }
    for (const char *s : {"clrf 0x1A", "movwf 6", "clrw", "nop", "clrwdt", "sleep", "call 0xFF", "goto 0x1FF",
                          "option", "tris 6", "tris 7"})
        lines.push_back(s);
    compare_with_gpasm("12F508", "p12f508", lines);
}

TEST_F(Osprey, HighEndInstructionSetMatchesGpasm)
{
    std::vector<std::string> lines;
    for (const char *fd : {"addwf", "addwfc", "andwf", "comf", "daw", "decf", "decfsz", "dcfsnz", "incf", "incfsz",
                           "infsnz", "iorwf", "negw", "rlcf", "rlncf", "rrcf", "rrncf", "setf", "subwf", "subwfb",
                           "swapf", "xorwf", "clrf"}) {
        lines.push_back(std::string(fd) + " 0x20,0");
        lines.push_back(std::string(fd) + " 0xFF,1");
    }
    for (const char *f : {"cpfseq", "cpfsgt", "cpfslt", "movwf", "mulwf", "tstfsz"})
        lines.push_back(std::string(f) + " 0x41");
    for (const char *fb : {"bcf", "bsf", "btfsc", "btfss", "btg"}) {
        lines.push_back(std::string(fb) + " 0x20,0");
        lines.push_back(std::string(fb) + " 0x0A,7");
    }
    for (const char *k : {"addlw", "andlw", "iorlw", "movlw", "mullw", "retlw", "sublw", "xorlw", "lcall"})
        lines.push_back(std::string(k) + " 0x5A");
    for (const char *s : {"movfp 0x20,5", "movpf 0x1F,0x30", "tablrd 1,1,0x20", "tablwt 0,1,0x21", "tlrd 1,0x22",
                          "tlwt 0,0x23", "call 0x123", "goto 0x1FFF", "movlb 5", "movlr 3", "retfie", "return",
                          "clrwdt", "sleep", "nop"})
        lines.push_back(s);
    compare_with_gpasm("17C44", "p17c44", lines);
}

// Decoded SYM entries of an object: name -> {value, flags, psect}.
static std::map<std::string, fx::sym_info> symbols_of(const object &o) { return o.syms; }

static std::vector<int> types_of(const object &o)
{
    std::vector<int> t;
    for (auto &r : o.records)
        t.push_back(r.first);
    return t;
}

// banksel sets the bank bits for an address in every bank, as many bits as
// the chip's banks need (none with one bank): the words gpasm gives. A
// global of another module is resolved by the linker (the simulated tests).
TEST_F(Osprey, BankselMatchesGpasm)
{
    struct { const char *chip, *gpchip; std::vector<std::string> lines; } rows[] = {
        {"16F877A", "p16f877a", {"banksel 0x20", "banksel 0xA0", "banksel 0x110", "banksel 0x1A0",
                                 "banksel 0x7F", "nop"}},
        {"16F84A", "p16f84a", {"banksel 0x0C", "banksel 0x8C", "nop"}},
        {"12F508", "p12f508", {"banksel 0x10", "nop"}},
        {"12F509", "p12f509", {"banksel 0x10", "banksel 0x30", "nop"}},
        {"16F57", "p16f57", {"banksel 0x10", "banksel 0x30", "banksel 0x50", "banksel 0x70", "nop"}},
    };
    for (auto &r : rows)
        compare_with_gpasm(r.chip, r.gpchip, r.lines);
}

// Eight banks (FSR<7:5>), which gpasm does not handle: bank 5 (A0h-BFh) is
// bsf 4,5; bcf 4,6; bsf 4,7 (bcf f,b = 400h | b << 5 | f, bsf = 500h | ...).
// A chip family without bank bits refuses banksel.
TEST_F(Osprey, BankselOnEightBanksAndWhereThereAreNone)
{
    write("b.as", "\tpsect\ttext,class=CODE,delta=2\n\tbanksel\t0xA4\n");
    int st;
    std::string out = osprey("17C44", "b.as", &st);
    EXPECT_NE(st, 0);
    EXPECT_NE(out.find("(1421)"), std::string::npos) << out;
    out = osprey("16F59", "b.as", &st);
    ASSERT_EQ(st, 0) << out;
    std::vector<uint8_t> b = read_object("b.obj").text["text"];
    std::vector<unsigned> words;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        words.push_back(b[i] | b[i + 1] << 8);
    EXPECT_EQ(words, (std::vector<unsigned>{0x5A4, 0x4C4, 0x5E4}));
}

TEST_F(Osprey, SymbolsPsectsAndRecords)
{
    write("m.as", R"(	processor	16F877A
clrc	macro
	bcf	status,0
	endm
status	equ	3
	psect	text0,local,class=CODE,delta=2
	global	_main,_helper,_count
_main:
	clrc
	movlw	low(_count)
	movwf	_count
	fcall	_helper
loop
	goto	loop
	psect	rbss_0,class=BANK0,space=1
_count:	ds	2
buf:	ds	4
	psect	config,class=CONFIG,delta=2
	dw	0x3F3A
	FNCONF	rbss_0,??,?
	FNSIZE	_main,2,0
	FNCALL	_main,_helper
	FNROOT	_main
	signat	_main,88
	DABS	1,0x70,2
x	equ	??_main+1
	global	x
	end	_main
)");
    int st;
    std::string out = osprey("16F877A", "m.as", &st);
    ASSERT_EQ(st, 0) << out;
    object o = read_object("m.obj");
    std::vector<int> t = types_of(o);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front(), fx::rec::IDENT);
    EXPECT_EQ(t.back(), fx::rec::END);
    for (int want : {fx::rec::PSECT, fx::rec::XPSECT, fx::rec::TEXT, fx::rec::RELOC, fx::rec::SYM, fx::rec::SIGNAT,
                     fx::rec::FNCONF, fx::rec::FNINFO, fx::rec::RESERVE, fx::rec::START})
        EXPECT_NE(std::find(t.begin(), t.end(), want), t.end()) << want;
    auto syms = symbols_of(o);
    EXPECT_EQ(syms["_main"].flags, 0x10u);
    EXPECT_EQ(syms["_main"].psect, "text0");
    EXPECT_EQ(syms["_count"].value, 0u);
    EXPECT_EQ(syms["buf"].value, 2u);           // a local label
    EXPECT_EQ(syms["buf"].flags, 0u);
    EXPECT_EQ(syms["loop"].value, 8u);          // bcf, movlw, movwf, 2 page words + call + 2
    EXPECT_EQ(syms["_helper"].flags, 0x16u);    // referenced, defined elsewhere
    EXPECT_EQ(syms["x"].flags, 0x18u);          // indirect: ??_main + 1
    EXPECT_EQ(syms["x"].psect, "??_main");
    EXPECT_EQ(syms["x"].value, 1u);
    EXPECT_EQ(syms.count("status"), 0u);        // local constants stay in the module
    // text: bcf 3,0 first; config word as written; bss size declared
    EXPECT_EQ(o.text["text0"][0] | o.text["text0"][1] << 8, 0x1003);
    EXPECT_EQ(o.text["config"][0] | o.text["config"][1] << 8, 0x3F3A);
    EXPECT_EQ(o.text["rbss_0"].size(), 6u);
}

// A global equated to names the module never mentions elsewhere: evaluating
// it enters those names into the symbol table while the symbols are written.
TEST_F(Osprey, GlobalEquatedToNewNames)
{
    const struct { const char *value, *base; uint32_t add; } cases[] = {
        {"?", "?", 0}, {"later+3", "later", 3}, {"a+b", "", 0},
    };
    for (const auto &c : cases) {
        write("q.as", std::string("\tpsect\ttext,class=CODE,delta=2\nx\tequ\t") + c.value +
                          "\n\tmovlw\tb\n\tglobal\tx\n");
        int st;
        std::string out = osprey("16F877A", "q.as", &st);
        EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << c.value << out;
        if (!*c.base) {  // two unknown names: nothing the object format holds
            EXPECT_NE(st, 0) << c.value << out;
            EXPECT_NE(out.find("(1428)"), std::string::npos) << c.value << out;
            continue;
        }
        ASSERT_EQ(st, 0) << c.value << out;
        auto syms = symbols_of(read_object("q.obj"));
        EXPECT_EQ(syms["x"].flags, 0x18u) << c.value;
        EXPECT_EQ(syms["x"].psect, c.base) << c.value;
        EXPECT_EQ(syms["x"].value, c.add) << c.value;
    }
}

TEST_F(Osprey, FixedLengthFarCallsByProgramSize)
{
    // fcall and ljmp take the same number of words whatever the target, so
    // jump tables can scale by them: 1 page, 2 pages, 4 pages.
    // fcall: page words, call, page words again; ljmp: page words, goto.
    struct { const char *chip; size_t words; } rows[] = {
        {"16F84A", 2}, {"16F876A", 5}, {"16F877A", 8}, {"12F508", 2}, {"16F57", 8}, {"17C44", 2},
        {"17C756", 5}};
    for (auto &r : rows) {
        write("f.as", "\tpsect\tt,class=CODE,delta=2\n\tglobal\tfar\n\tfcall\tfar\n\tljmp\tfar\n");
        int st;
        std::string out = osprey(r.chip, "f.as", &st);
        ASSERT_EQ(st, 0) << out;
        object o = read_object("f.obj");
        EXPECT_EQ(o.text["t"].size(), 2 * r.words) << r.chip;
    }
}

TEST_F(Osprey, ErrorsAreNumberedWithFileAndLine)
{
    // parentheses nested past the limit; a long sum, which is fine
    const std::string deep = "\tmovlw\t" + std::string(300, '(') + "1" + std::string(300, ')');
    std::string sum = "\tmovlw\t1";
    for (int i = 1; i < 100; i++)
        sum += "+1";
    struct { const char *line; const char *number; const char *at = "e.as: 2: "; } rows[] = {
        {deep.c_str(), "(1436)"},
        {sum.c_str(), ""},
        {"x\tequ\ty+1\ny\tequ\tx\n\tmovlw\tx\n\tmovlw\ty", "(1426)", "e.as: 4: "},
        {"\tfrob\t1", "(1402)"},
        {"\tmovlw\t0x1FF", "(1405)"},
        {"\tbsf\t3,9", "(1419)"},
        {"\tmovlw\t(1+", "(1407)"},
        {"\tpsect\tq,bogus", "(1410)"},
        {"\tds\tundefined_thing", "(1412)"},
        {"\tds\t-5", "(1405)"},
        {"\tds\t0xFFFFFFFF\n\tds\t1", "(1405)", "e.as: 3: "},
        {"dup:\ndup:", "(1406)", "e.as: 3: "},
        {"\tmovlw\t1,2", "(1404)"},
        {"\tretfie", ""},
        {"\tpsect\tb,class=CODE\n\tnop", "(1438)", "e.as: 3: "},
        {"\tpsect\tr,class=BANK0,space=1\n\tmovlw\t1", "(1438)", "e.as: 3: "},
        {"\tmovlw\tb\n\tpsect\tr,class=BANK0,space=1\na:\tds\tN\nb:\tds\t1\nN\tequ\t3", "(1439)", "e.as: 5: "},
        {"\tglobal\tq\n\ttris\tq", "(1412)", "e.as: 3: "},
        {"\ttris\t9", "(1405)"},
        {"\tdb\t256", "(1405)"},
        {"\tdw\t-32769", "(1405)"},
        {"\tdb\t-128,255\n\tdw\t-32768,0xFFFF", ""},
    };
    for (auto &r : rows) {
        remove((dir + "/e.obj").c_str());
        write("e.as", std::string("\tpsect\tt,class=CODE,delta=2\n") + r.line + "\n");
        int st;
        std::string out = osprey("16F877A", "e.as", &st);
        if (!*r.number) {
            EXPECT_EQ(st, 0) << out;
            continue;
        }
        EXPECT_NE(st, 0) << r.line;
        EXPECT_NE(out.find(std::string(r.at) + r.number), std::string::npos) << r.line << "\n" << out;
        EXPECT_EQ(out.find(r.number), out.rfind(r.number)) << "reported twice: " << out;
        EXPECT_FALSE(std::ifstream(dir + "/e.obj").good()) << r.line;
    }
    write("e.as", "\tpsect\tt,class=CODE,delta=2\n\tretfie\n");
    int st;
    std::string out = osprey("12F508", "e.as", &st);
    EXPECT_NE(out.find("(1421)"), std::string::npos) << out;
    // a baseline call reaches only the first half of a page
    write("e.as", "\tpsect\tt,class=CODE,delta=2\n\tcall\t0x2FF\n\tcall\t0x100\n");
    out = osprey("12F508", "e.as", &st);
    EXPECT_NE(st, 0);
    EXPECT_EQ(out.find("e.as: 2:"), std::string::npos) << out;
    EXPECT_NE(out.find("e.as: 3: (1405)"), std::string::npos) << out;
    out = osprey("NOSUCH", "e.as", &st);
    EXPECT_NE(out.find("(1414)"), std::string::npos) << out;
}

TEST_F(Osprey, ListingShowsLocationsAndWords)
{
    write("l.as", "\tpsect\tt,class=CODE,delta=2\nstart:\n\tmovlw\t5\n\tgoto\tstart\n");
    int st;
    std::string out = osprey("16F877A", "-ll.lst l.as", &st);
    ASSERT_EQ(st, 0) << out;
    std::string listing = tool_read(dir + "/l.lst");
    EXPECT_NE(listing.find("     3 0000  3005 \tmovlw\t5\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("     4 0001  2800 \tgoto\tstart\n"), std::string::npos) << listing;
}

// The end of the relocation program that starts at b[i]: past its 0.
static size_t program_end(const std::vector<uint8_t> &b, size_t i)
{
    while (i < b.size() && b[i] != 0) {
        unsigned op = b[i++];
        if (op == 3)
            i += 4;
        else if (op == 16 || op == 19 || op == 20 || op == 32 || op == 80 || op == 96 || op == 144 || op == 160)
            while (i < b.size() && b[i++] != 0) {
            }
    }
    return i + 1;
}

static std::string hex4(unsigned v)
{
    char s[8];
    snprintf(s, sizeof s, "%04X", v & 0xFFFF);
    return s;
}

// The listing in record form holds the plain listing's text, and a fixup
// for every address in a relocatable psect and for every relocated word:
// the word's fixup carries the kind, the offset and the program of the
// object's relocation of that word, and every relocation of the object has
// its fixup. The object names both listing files.
TEST_F(Osprey, ListingRecordsCarryTheObjectsRelocations)
{
    // (a line longer than a record holds goes into several text chunks)
    write("l.as", "; before any psect\n\tpsect\tt,class=CODE,delta=2\n\tglobal\text\nstart:\n\tmovlw\t5\n"
                  "\tgoto\tstart\n\tfcall\text\n\tmovwf\tfar\t;" + std::string(1200, 'x') +
                      "\n\tmovlw\tlow(tab)\n\tdw\ttab\n"
                  "\tpsect\td,class=BANK1,space=1\nfar:\tds\t1\n"
                  "\tpsect\ttab,class=CODE,delta=2\ntab:\tretlw\t1\n\tretlw\t2\n");
    int st;
    std::string out = osprey("16F877A", "-ll.lst l.as", &st);
    ASSERT_EQ(st, 0) << out;
    object o = read_object("l.obj");
    // The object's relocations by psect and byte offset: kind and program.
    std::map<std::pair<std::string, unsigned>, std::vector<uint8_t>> relocs;
    std::string text_psect;
    unsigned text_start = 0;
    std::vector<uint8_t> named;
    for (auto &r : o.records) {
        const std::vector<uint8_t> &b = r.second;
        if (r.first == fx::rec::TEXT) {
            text_start = b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;
            text_psect = reinterpret_cast<const char *>(&b[4]);
        } else if (r.first == fx::rec::RELOC) {
            for (size_t i = 0; i + 3 <= b.size();) {
                size_t end = program_end(b, i + 3);
                relocs[{text_psect, text_start + (b[i] | b[i + 1] << 8)}] = {b.begin() + i + 2, b.begin() + end};
                i = end;
            }
        } else if (r.first == fx::rec::LISTRELOC) {
            named = b;
        }
    }
    const char listing_files[] = "l.rlf\0l.lst";
    EXPECT_EQ(named, std::vector<uint8_t>(listing_files, listing_files + sizeof listing_files));
    ASSERT_EQ(relocs.size(), 9u);   // goto, fcall's five words, movwf, movlw, dw
    std::vector<fx::record> recs = fx::records_of(fx::read_file(dir + "/l.rlf"));
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().type, static_cast<unsigned>(fx::rec::END));
    std::string text, psect;
    unsigned address = 0, addresses = 0;
    std::set<std::pair<std::string, unsigned>> fixed;
    for (size_t r = 0; r + 1 < recs.size(); r++) {
        const fx::bytes &b = recs[r].body;
        if (recs[r].type == fx::rec::CONDEXPR) {
            text.append(b.begin(), b.end());
            continue;
        }
        ASSERT_EQ(recs[r].type, static_cast<unsigned>(fx::rec::LISTFIX)) << r;
        ASSERT_GE(b.size(), 8u);
        EXPECT_EQ(b[6], 4) << r;   // digits
        std::vector<uint8_t> code(b.begin() + 7, b.end());
        if (b[5] == 0x34) {
            // an address: the field 0, the program "offset, psect, +"
            ASSERT_GE(code.size(), 10u);
            psect = reinterpret_cast<const char *>(&code[6]);
            EXPECT_EQ(code.size(), 9 + psect.size()) << r;
            EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 5), std::vector<uint8_t>(5, 0)) << r;
            EXPECT_EQ(code[0], 3);
            EXPECT_EQ(code[5], 16);
            EXPECT_EQ(code.end()[-2], 4);
            address = code[1] | code[2] << 8 | code[3] << 16 | code[4] << 24;
            text += hex4(address);
            addresses++;
            continue;
        }
        std::pair<std::string, unsigned> at{psect, address * 2 + b[4]};
        ASSERT_TRUE(relocs.count(at)) << psect << " " << address;
        std::vector<uint8_t> kind_and_code(b.begin() + 5, b.end());
        kind_and_code.erase(kind_and_code.begin() + 1);   // the digits
        EXPECT_EQ(kind_and_code, relocs[at]) << psect << " " << address;
        EXPECT_EQ(b[0] | b[1] << 8, o.text[psect][at.second] | o.text[psect][at.second + 1] << 8);
        fixed.insert(at);
        text += hex4(b[0] | b[1] << 8);
    }
    EXPECT_EQ(fixed.size(), relocs.size());
    EXPECT_GE(addresses, 12u);
    EXPECT_EQ(text, tool_read(dir + "/l.lst"));
    EXPECT_NE(text.find("     1            ; before any psect\n"), std::string::npos) << text;
}

// No output may replace the source, and a directory is no source: neither
// run may leave a file that passes for an assembled object.
TEST_F(Osprey, NoOutputFromAnUnreadableOrOverwrittenSource)
{
    const std::string text = "\tpsect\tt,class=CODE,delta=2\n\tnop\n";
    write("s.as", text);
    int st;
    std::string out = osprey("16F877A", "-ls.as s.as", &st);
    EXPECT_NE(st, 0) << out;
    EXPECT_NE(out.find("(1432)"), std::string::npos) << out;
    EXPECT_EQ(tool_read(dir + "/s.as"), text);
    EXPECT_FALSE(std::ifstream(dir + "/s.obj").good());
    out = osprey("16F877A", "-ls.obj s.as", &st);
    EXPECT_NE(st, 0) << out;
    EXPECT_NE(out.find("(1433)"), std::string::npos) << out;
    EXPECT_FALSE(std::ifstream(dir + "/s.obj").good());
    // The listing's record form, named as the listing with .rlf, is an
    // output as well; and the object names both files in one record.
    struct {
        std::string args;
        const char *message;
    } const listing_cases[] = {{"-ls.lst s.rlf", "(1432)"},
                               {"-ls.lst -os.rlf s.as", "(1433)"},
                               {"-l" + std::string(300, 'n') + ".lst s.as", "(1862)"}};
    write("s.rlf", text);
    for (const auto &c : listing_cases) {
        out = osprey("16F877A", c.args, &st);
        EXPECT_NE(st, 0) << c.args << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << out;
        EXPECT_EQ(tool_read(dir + "/s.rlf"), text) << c.args;
        EXPECT_FALSE(std::ifstream(dir + "/s.obj").good()) << c.args;
    }

    ASSERT_EQ(mkdir((dir + "/d.as").c_str(), 0700), 0);
    out = osprey("16F877A", "d.as", &st);
    EXPECT_NE(st, 0) << out;
    EXPECT_NE(out.find("(1401)"), std::string::npos) << out;
    EXPECT_FALSE(std::ifstream(dir + "/d.obj").good());
}

// The chip database is read too: neither the object nor the listing may go
// over it, whichever way its name is spelt.
TEST_F(Osprey, NoOutputOverTheChipDatabase)
{
    write("s.as", "\tpsect\tt,class=CODE,delta=2\n\tnop\n");
    ASSERT_EQ(symlink("chips.ini", (dir + "/link.ini").c_str()), 0);
    const std::string cases[] = {"-ochips.ini s.as", "-lchips.ini s.as", "-o./chips.ini s.as", "-llink.ini s.as",
                                 "-o" + dir + "/chips.ini s.as"};
    for (const std::string &args : cases) {
        int st;
        std::string out = osprey("16F877A", args, &st);
        EXPECT_NE(st, 0) << args << out;
        EXPECT_NE(out.find("(1470)"), std::string::npos) << args << out;
        EXPECT_EQ(tool_read(dir + "/chips.ini"), CHIPS) << args;
        EXPECT_FALSE(std::ifstream(dir + "/s.obj").good()) << args;
    }
}

// A relocatable place before any psect has no psect to name: the run reports
// 1411 and never looks up a psect that does not exist.
TEST_F(Osprey, PlaceOutsideAnyPsect)
{
    for (const char *line : {"\tdw\t$+x\n", "\tglobal\tx\n\tfcall\tx\n"}) {
        write("p.as", line);
        int st;
        std::string out = osprey("16F877A", "p.as", &st);
        EXPECT_NE(st, 0) << line << out;
        EXPECT_NE(out.find("(1411)"), std::string::npos) << line << out;
        EXPECT_EQ(out.find("runtime error"), std::string::npos) << line << out;
        EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << line << out;
        EXPECT_FALSE(std::ifstream(dir + "/p.obj").good()) << line;
    }
    // a label and its instruction on one line: one message for the line
    write("p.as", "lab:\tmovlw\t1\n\tmovlw\t2\n");
    int st;
    std::string out = osprey("16F877A", "p.as", &st);
    EXPECT_NE(st, 0) << out;
    size_t count = 0;
    for (size_t at = out.find("(1411)"); at != std::string::npos; at = out.find("(1411)", at + 1))
        count++;
    EXPECT_EQ(count, 2u) << out;
}

// An object that cannot be written is an error, and a device named as the
// object is not removed as an unfinished file would be.
TEST_F(Osprey, UnwritableObjectKeepsTheDevice)
{
    write("w.as", "\tpsect\tt,class=CODE,delta=2\n\tnop\n");
    int st;
    std::string out = osprey("16F877A", "-o/dev/full w.as", &st);
    EXPECT_NE(st, 0) << out;
    EXPECT_NE(out.find("(1415)"), std::string::npos) << out;
    struct stat s;
    ASSERT_EQ(stat("/dev/full", &s), 0);
    EXPECT_TRUE(S_ISCHR(s.st_mode));
}

// The relocation programs of a module, one per RELOC entry: opcodes and
// their operands, names as text.
static std::vector<std::vector<std::string>> relocation_programs(const object &o)
{
    std::vector<std::vector<std::string>> out;
    for (auto &r : o.records) {
        if (r.first != fx::rec::RELOC)
            continue;
        const std::vector<uint8_t> &b = r.second;
        size_t i = 0;
        while (i + 3 <= b.size()) {
            i += 3;
            std::vector<std::string> prog;
            while (i < b.size() && b[i] != 0) {
                unsigned op = b[i++];
                prog.push_back(std::to_string(op));
                if (op == 3) {
                    i += 4;
                } else if (op == 16 || op == 19 || op == 32) {
                    std::string name(reinterpret_cast<const char *>(&b[i]));
                    prog.back() += ":" + name;
                    i += name.size() + 1;
                }
            }
            i++;
            out.push_back(prog);
        }
    }
    return out;
}

// Expressions that name another module's symbols open with the mark by
// which the driver's object scan finds the module's references; the others
// carry no mark.
TEST_F(Osprey, ReferencesToOtherModulesAreMarked)
{
    write("r.as", "\tpsect\ttext,class=CODE,delta=2\n\tglobal\t_ext,_here\n_here:\n"
                  "\tgoto\t_ext+1\n\tgoto\t_here\n\tgoto\tlocal\nlocal:\n\tmovlw\thigh(_ext)\n");
    int st;
    std::string out = osprey("16F877A", "r.as", &st);
    ASSERT_EQ(st, 0) << out;
    auto progs = relocation_programs(read_object("r.obj"));
    ASSERT_EQ(progs.size(), 4u);
    for (size_t i = 0; i < progs.size(); i++) {
        bool names_ext = std::find(progs[i].begin(), progs[i].end(), "32:_ext") != progs[i].end();
        ASSERT_FALSE(progs[i].empty());
        EXPECT_EQ(progs[i][0] == "19:", names_ext) << i;
        EXPECT_EQ(std::count(progs[i].begin(), progs[i].end(), "19:"), names_ext ? 1 : 0) << i;
    }
}

// An omitted destination means the file register: the code generator writes
// "incf pclath" in its switch code, so the note shows only at level -1.
TEST_F(Osprey, OmittedDestinationIsNotedOnlyWhenAsked)
{
    write("d.as", "\tpsect\ttext,class=CODE,delta=2\n\tincf\t10\n\taddwf\t2\n");
    int st;
    std::string out = osprey("16F877A", "d.as", &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(read_object("d.obj").text["text"], (std::vector<uint8_t>{0x8A, 0x0A, 0x82, 0x07}));
    out = osprey("16F877A", "-W-1 d.as", &st);
    EXPECT_EQ(st, 0);
    EXPECT_NE(out.find("d.as: 2: (1434)"), std::string::npos) << out;
    EXPECT_NE(out.find("d.as: 3: (1434)"), std::string::npos) << out;
    // A hand-written source (-v, as the driver marks the user's) hears of
    // it at the default level; the words are the same.
    out = osprey("16F877A", "-v d.as", &st);
    EXPECT_EQ(st, 0);
    EXPECT_NE(out.find("d.as: 2: (1418)"), std::string::npos) << out;
    EXPECT_NE(out.find("d.as: 3: (1418)"), std::string::npos) << out;
    EXPECT_EQ(read_object("d.obj").text["text"], (std::vector<uint8_t>{0x8A, 0x0A, 0x82, 0x07}));
}

// include "name" reads the file in the line's place, looked for beside
// the including file and then in the -I folders in order; include <name>
// in the -I folders alone. Included lines keep their file and line in
// messages and in the listing. movlw A, B, C, D assemble to 30kk.
TEST_F(Osprey, IncludeFilesAreFoundBesideTheSourceAndInTheFoldersOfI)
{
    std::filesystem::create_directories(dir + "/src");
    std::filesystem::create_directories(dir + "/one");
    std::filesystem::create_directories(dir + "/two");
    write("src/main.as", "\tinclude \"a.inc\"\n\tinclude <b.inc>\n\tpsect\ttext,class=CODE,delta=2\n"
                         "\tmovlw\tA\n\tmovlw\tB\n\tmovlw\tC\n\tmovlw\tD\n");
    write("src/a.inc", "A\tequ\t0x11\n\tinclude \"c.inc\"\n");   // c.inc: only in one/
    write("one/a.inc", "A\tequ\t0x99\n");                            // (beside the source comes first)
    write("one/c.inc", "C\tequ\t0x33\n");
    write("one/b.inc", "B\tequ\t0x22\n\tinclude \"d.inc\"\n");   // d.inc: only in two/
    write("two/b.inc", "B\tequ\t0x98\n\tinclude \"d.inc\"\n");
    write("two/d.inc", "D\tequ\t0x44\n");
    write("src/b.inc", "B\tequ\t0x97\n");                            // (<b.inc> does not look beside)
    int st;
    std::string out = osprey("16F877A", "-Ione -Itwo -lmain.lst -omain.obj src/main.as", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(read_object("main.obj").text["text"], (std::vector<uint8_t>{0x11, 0x30, 0x22, 0x30, 0x33, 0x30, 0x44, 0x30}));
    std::string listing = tool_read(dir + "/main.lst");
    EXPECT_NE(listing.find("file \"src/a.inc\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("file \"one/c.inc\""), std::string::npos) << listing;

    // Searched the other way round, two/b.inc comes first: B is 98h.
    out = osprey("16F877A", "-Itwo -Ione -omain.obj src/main.as", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(read_object("main.obj").text["text"][2], 0x98);

    // A file no folder holds, and a file that includes itself, are refused
    // by number on the line that names them; so is an include after a label.
    write("src/bad.as", "\tpsect\ttext,class=CODE,delta=2\n\tinclude \"none.inc\"\n\tinclude \"self.inc\"\n"
                        "here:\tinclude \"a.inc\"\n");
    write("src/self.inc", "\tnop\n\tinclude \"self.inc\"\n");
    out = osprey("16F877A", "-Ione src/bad.as", &st);
    EXPECT_NE(st, 0);
    EXPECT_NE(out.find("src/bad.as: 2: (1921) can't find include file \"none.inc\" (looked in: src, one)"),
              std::string::npos) << out;
    EXPECT_NE(out.find("src/self.inc: 2: (1922)"), std::string::npos) << out;
    EXPECT_NE(out.find("src/bad.as: 4: (1923)"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

// A name longer than the object records hold is refused, never cut short or
// written into a record that overflows.
TEST_F(Osprey, NamesLongerThanTheRecordsHold)
{
    const std::string fits(160, 'a'), too_long(161, 'b');
    struct { std::string text; const char *number; } rows[] = {
        {"\tpsect\t" + fits + ",class=" + fits + ",with=" + fits + ",delta=2\n\tglobal\t" + fits + "\n" + fits +
             ":\n\tgoto\t" + fits + "\n\tfile\t\"" + std::string(400, 'f') + "\"\n\tline\t1\n\tnop\n",
         ""},
        {"\tpsect\t" + too_long + ",class=CODE,delta=2\n\tnop\n", "(1435)"},
        {"\tpsect\tt,class=" + too_long + ",delta=2\n\tnop\n", "(1435)"},
        {"\tpsect\tt,class=CODE,delta=2\n" + too_long + ":\n\tnop\n", "(1435)"},
        {"\tpsect\tt,class=CODE,delta=2\n\tfile\t\"" + std::string(401, 'f') + "\"\n\tline\t1\n\tnop\n", "(1435)"},
        {"\tpsect\tt,class=CODE,delta=2\n\tFNCALL\t_a," + too_long + "\n", "(1435)"},
    };
    for (auto &r : rows) {
        write("n.as", r.text);
        int st;
        std::string out = osprey("16F877A", "n.as", &st);
        if (!*r.number) {
            EXPECT_EQ(st, 0) << out;
            object o = read_object("n.obj");
            EXPECT_EQ(o.text[fits].size(), 4u);
            EXPECT_EQ(symbols_of(o)[fits].flags, 0x10u);
            continue;
        }
        EXPECT_NE(st, 0) << r.text.substr(0, 60);
        EXPECT_NE(out.find(r.number), std::string::npos) << out;
        EXPECT_FALSE(std::ifstream(dir + "/n.obj").good()) << r.text.substr(0, 60);
    }
}

// An INDIRLIST group too long for one record goes into several records of
// the same number.
TEST_F(Osprey, LongAlignGroupsSpanRecords)
{
    std::string text = "\tpsect\tt,class=CODE,delta=2\n\tFNALIGN\t";
    for (int i = 0; i < 40; i++)
        text += (i ? "," : "") + std::string(20, 'f') + std::to_string(i);
    write("g.as", text + "\n");
    int st;
    std::string out = osprey("16F877A", "g.as", &st);
    ASSERT_EQ(st, 0) << out;
    std::vector<std::vector<uint8_t>> lists;
    for (auto &r : read_object("g.obj").records)
        if (r.first == fx::rec::INDIRLIST)
            lists.push_back(r.second);
    ASSERT_EQ(lists.size(), 2u);
    size_t names = 0;
    for (auto &l : lists) {
        EXPECT_EQ(l[0] | l[1] << 8, lists[0][0] | lists[0][1] << 8);
        names += std::count(l.begin() + 2, l.end(), 0);
    }
    EXPECT_EQ(names, 40u);
}

// Macros that use themselves, or that each use the one before twice, stop
// with a message instead of running until memory or time runs out.
TEST_F(Osprey, RunawayMacrosStop)
{
    std::string doubling = "m0\tmacro\n\tnop\n\tendm\n";
    for (int i = 1; i <= 30; i++)
        doubling += "m" + std::to_string(i) + "\tmacro\n\tm" + std::to_string(i - 1) + "\n\tm" +
                    std::to_string(i - 1) + "\n\tendm\n";
    struct { std::string text; const char *number; } rows[] = {
        {"self\tmacro\n\tnop\n\tself\n\tendm\n\tpsect\tt,class=CODE,delta=2\n\tself\n", "(1423)"},
        {doubling + "\tpsect\tt,class=CODE,delta=2\n\tm30\n", "(1437)"},
    };
    for (auto &r : rows) {
        write("m.as", r.text);
        int st;
        std::string out = osprey("16F877A", "m.as", &st);
        EXPECT_NE(st, 0);
        EXPECT_NE(out.find(r.number), std::string::npos) << out;
        EXPECT_EQ(out.find(r.number), out.rfind(r.number)) << out;
        EXPECT_FALSE(std::ifstream(dir + "/m.obj").good());
    }
}

// A word in a psect of bytes takes two bytes, low byte first; a value the
// linker supplies is split into its low and high bytes.
TEST_F(Osprey, WordsInABytePsectTakeTwoBytes)
{
    write("w.as", "\tpsect\tcstr,class=CODE\n\tglobal\t_ext\n\tdw\t0x1234,_ext\n\tdb\t5\n");
    int st;
    std::string out = osprey("16F877A", "w.as", &st);
    ASSERT_EQ(st, 0) << out;
    object o = read_object("w.obj");
    EXPECT_EQ(o.text["cstr"], (std::vector<uint8_t>{0x34, 0x12, 0, 0, 5}));
    auto progs = relocation_programs(o);
    ASSERT_EQ(progs.size(), 2u);
    EXPECT_EQ(progs[0].back(), "1");   // low byte
    EXPECT_EQ(progs[1].back(), "2");   // high byte
}

// ---------------------------------------------------------------------------
// preprocessed sources (-P): line markers and the label rule
// ---------------------------------------------------------------------------

// The words of psect "t", by word.
static std::vector<unsigned> words_of(object &o)
{
    std::vector<unsigned> w;
    const std::vector<uint8_t> &b = o.text["t"];
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        w.push_back(b[i] | b[i + 1] << 8);
    return w;
}

// Every line of a preprocessed source starts in column 1: a mnemonic,
// directive or macro there is one; another name is a label with its colon
// or before a statement, and refused alone (it may be a misspelt
// instruction) or before anything else.
TEST_F(Osprey, PreprocessedSourceLabelRule)
{
    struct {
        const char *lines;
        std::vector<unsigned> words;   // of psect t when it assembles
        const char *label = "";        // a label it defines, and its word offset
        unsigned at = 0;
        const char *error = "";        // else the message, at line 40
    } rows[] = {
        {"nop\nNOP", {0, 0}},
        {"clrw\nlab movlw 5", {0x0103, 0x3005}, "lab", 1},
        {"clrw\nlab:\nmovlw 5", {0x0103, 0x3005}, "lab", 1},
        {"clrw\n\t lab movlw 5", {0x0103, 0x3005}, "lab", 1},  // blanks before it change nothing
        {"clrw\nend: clrw", {0x0103, 0x0103}, "end", 1},        // a directive's name with a colon is a label
        {"clrw\nlab clr", {0x0103, 0x0103}, "lab", 1},          // the macro after a label
        {"clr", {0x0103}},                                      // the macro alone: no label
        {"page\nlist\nclrw", {0x0103}},                         // directives in column 1
        {"k equ 7\nmovlw k", {0x3007}},
        {"retrun", {}, "", 0, "p.as: 40: (1720)"},
        {"clrw\nlab2", {}, "", 0, "p.as: 41: (1720)"},
        {"movlf 5", {}, "", 0, "p.as: 40: (1402) unknown mnemonic or directive \"movlf\""},
        {"#pragma x", {}, "", 0, "p.as: 40: (1721)"},
        {"# 12 \"p.as\" 2 x", {}, "", 0, "p.as: 40: (1721)"},
    };
    for (auto &r : rows) {
        remove((dir + "/p.obj").c_str());
        write("p.pre", std::string("\n# 1 \"p.as\"\nclr macro\nclrw\nendm\npsect t,class=CODE,delta=2\n# 40\n") +
                           r.lines + "\n");
        int st;
        std::string out = osprey("16F877A", "-P p.pre", &st);
        if (*r.error) {
            EXPECT_NE(st, 0) << r.lines;
            EXPECT_NE(out.find(r.error), std::string::npos) << r.lines << "\n" << out;
            EXPECT_EQ(out.find("(17"), out.rfind("(17")) << "reported twice: " << out;
            continue;
        }
        ASSERT_EQ(st, 0) << r.lines << "\n" << out;
        object o = read_object("p.obj");
        EXPECT_EQ(words_of(o), r.words) << r.lines;
        std::set<std::string> labels;
        for (auto &s : o.syms)
            if ((s.second.flags & 0xF) == fx::symflag::ORDINARY && s.second.psect == "t")
                labels.insert(s.first);
        EXPECT_EQ(labels, *r.label ? std::set<std::string>{r.label} : std::set<std::string>{}) << r.lines;
        if (*r.label) {
            EXPECT_EQ(o.syms[r.label].value, r.at) << r.lines;
        }
    }
}

// Only preprocessed sources change: an ordinary source with its labels in
// column 1 (alone, before an instruction, named like nothing else) makes
// the object the same source written with colons makes, byte for byte,
// while -P refuses the label alone; and a line that looks like a marker is
// no marker in an ordinary source.
TEST_F(Osprey, OrdinarySourcesKeepTheirColumnOneLabels)
{
    const char *column1 = "\tpsect\tt,class=CODE,delta=2\n\tglobal\tloop\nloop\n\tdecfsz\t0x20,f\n"
                          "again\tgoto\tloop\n\tgoto\tagain\n";
    const char *colons = "\tpsect\tt,class=CODE,delta=2\n\tglobal\tloop\nloop:\n\tdecfsz\t0x20,f\n"
                         "again:\tgoto\tloop\n\tgoto\tagain\n";
    write("a.as", column1);
    write("b.as", colons);
    int st;
    std::string out = osprey("16F877A", "a.as", &st);
    ASSERT_EQ(st, 0) << out;
    out = osprey("16F877A", "b.as", &st);
    ASSERT_EQ(st, 0) << out;
    fx::bytes a = fx::read_file(dir + "/a.obj");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, fx::read_file(dir + "/b.obj"));
    out = osprey("16F877A", "-P a.as", &st);
    EXPECT_NE(st, 0);
    EXPECT_NE(out.find("a.as: 3: (1720)"), std::string::npos) << out;
    write("m.as", "# 7 \"x.as\"\n");
    out = osprey("16F877A", "m.as", &st);
    EXPECT_NE(out.find("m.as: 1: (1402)"), std::string::npos) << out;
}

// The file and line symbols of an object, in order: "file NAME" and
// "line N psect offset".
static std::vector<std::string> debug_symbols(const std::string &name)
{
    std::vector<std::string> out;
    std::vector<fx::record> recs = fx::records_of(fx::read_file(dir + "/" + name));
    fx::each_record(recs, fx::rec::SYM, [&](fx::field_reader &f) {
        while (!f.done()) {
            uint32_t value = f.u32();
            unsigned kind = f.u16() & 0xF;
            std::string psect = f.str(), symbol = f.str();
            if (kind == fx::symflag::FILENAME)
                out.push_back("file " + symbol);
            else if (kind == fx::symflag::LINE)
                out.push_back("line " + symbol + " " + psect + " " + std::to_string(value));
        }
    });
    return out;
}

// Line markers, with and without a name and with flags, give messages,
// the listing and the object's line records the original files and lines;
// a symbol defined again in another file on a line of the same number is
// still caught.
TEST_F(Osprey, PreprocessedLinesKeepTheirOriginalPlaces)
{
    // The original files as the preprocessor read them (the listing shows
    // their text) and what it made of them.
    write("main.as", "\tpsect\tt,class=CODE,delta=2\n#include \"my inc.inc\"\n#define K 5\n"
                     "start:\tmovlw\tK\n\tdw\t0x3FFF\n\tpagesel\tstart\n#include \"gone.inc\"\n\tgoto\tstart\n");
    write("my inc.inc", "; a register\n#define R 0x20\n\n\n\n\n\n\n\n\t\tclrf\tR\n");
    const std::string pre = "\n# 1 \"main.as\"\npsect t,class=CODE,delta=2\n\n# 1 \"my inc.inc\" 1\n; a register\n"
                            "\n# 10\nclrf 0x20\n\n# 3 \"main.as\" 2\n\nstart: movlw 5\ndw 0x3FFF\npagesel start\n"
                            "\n# 1 \"gone.inc\" 1\nclrw\n\n# 8 \"main.as\" 2\ngoto start\n";
    write("p.pre", pre);
    int st;
    std::string out = osprey("16F84A", "-P -lp.lst p.pre", &st);
    ASSERT_EQ(st, 0) << out;
    fx::expect_lines(tool_read(dir + "/p.lst"), "       file \"main.as\"|"
                                                "     1 0000       \tpsect\tt,class=CODE,delta=2|"
                                                "       file \"my inc.inc\"|"
                                                "     1 0000       ; a register|"
                                                "    10 0000  01A0 \t\tclrf\tR|"
                                                "       file \"main.as\"|"
                                                "     4 0001  3005 start:\tmovlw\tK|"
                                                "     5 0002  3FFF \tdw\t0x3FFF|"
                                                "       file \"gone.inc\"|"
                                                "     1 0003  0103 clrw|"
                                                "     8 0004  2800 \tgoto\tstart");
    // the code's lines only: not the data word, not pagesel of no words
    EXPECT_EQ(debug_symbols("p.obj"),
              (std::vector<std::string>{"file my inc.inc", "line 10 t 0", "file main.as", "line 4 t 1",
                                        "file gone.inc", "line 1 t 3", "file main.as", "line 8 t 4"}));
    // -x leaves them out with the local labels
    out = osprey("16F84A", "-P -x p.pre", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_TRUE(debug_symbols("p.obj").empty());
    // messages: the included file's line; a marker without a name keeps the
    // file; a second definition on line 10 of another file
    write("e.pre", "\n# 1 \"main.as\"\npsect t,class=CODE,delta=2\n# 10\ndup: nop\n\n# 1 \"my inc.inc\" 1\n"
                   "frob 1\n# 10\ndup: nop\n\n# 12 \"main.as\" 2\nmovlw 0x1FF\n");
    out = osprey("16F877A", "-P e.pre", &st);
    EXPECT_NE(st, 0);
    for (const char *want : {"my inc.inc: 1: (1402) unknown mnemonic or directive \"frob\"",
                             "my inc.inc: 10: (1406) symbol \"dup\" is already defined", "main.as: 12: (1405)"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    EXPECT_EQ(out.find("e.pre"), std::string::npos) << out;
}
