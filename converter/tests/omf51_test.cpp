// OMF-51, extended OMF-51 and TI-TXT: the program image of linked programs
// judged by srecord (srec_info, srec_cmp), the records of a small model
// checked byte by byte against checksums worked out by hand, round trips
// through egret's own reader, and damaged files refused by number.
#include "egret_fixture.h"

#include <regex>

namespace {

const std::string zeph = std::string(ZEPH_BUILD_DIR) + "/bin/zeph";

// The driver's arguments for a debug file of the 16F877A.
const std::string pic_args = "-e -P16F877A,877A,PIC14 -NCODE,CONST,ENTRY,STRING ";

// An assembly program with file and line directives and a config word
// (at byte 0x400E; its segment, and so its data block, comes before the
// code's in the model: the writers put the image in address order).
const char *const asm_program =
    "\tFNCONF\tfnauto0,??,?\n\tfile\t\"src/main.as\"\n\tpsect\tmaintext,class=CODE,delta=2\n\tglobal\t_main\n_main:\n"
    "\tline\t5\n\tclrf\t_n\nloop:\n\tline\t7\n\tincf\t_n,f\n\tmovf\t_n,w\n\tline\t9\n\tmovwf\t0x06\n\tline\t10\n"
    "\tgoto\tloop\n\tpsect\trbss_0,class=BANK0,space=1\n_n:\tds\t1\n\tpsect\tconfig,class=CONFIG,delta=2\n"
    "\tdw\t0x3F3A\n";

// A C program with a structure of bit-fields, locals and two functions.
const char *const c_program =
    "struct flags {\n    unsigned char ready : 1;\n    unsigned char mode : 3;\n};\nstruct flags status;\n"
    "unsigned char counter;\nint add(int a, int b)\n{\n    int t;\n    t = a + b;\n    return t;\n}\n"
    "void main(void)\n{\n    unsigned char i;\n    for (i = 0; i < 2; i++)\n        counter += add(i, 5);\n"
    "    status.mode = 3;\n    while (1)\n        ;\n}\n";

// The bytes with those at `at` replaced.
std::string patched(std::string bytes, size_t at, const std::string &with)
{
    return bytes.replace(at, with.size(), with);
}

// The record types srecord names as ignored ("ignoring ... (type 0xNN)").
std::set<std::string> ignored_types(const std::string &listing)
{
    std::set<std::string> types;
    const std::regex ignored(R"(ignoring [^\n]*\(type 0x([0-9A-F]{2})\))");
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), ignored); it != std::sregex_iterator(); ++it)
        types.insert((*it)[1]);
    return types;
}

class OmfTest : public EgretTest {
protected:
    // A program built by the driver: its HEX and symbol files.
    void build(const std::string &source, const char *text)
    {
        write(source, text);
        egret_result r = shell(zeph + " --chip=16F877A " + source);
        ASSERT_EQ(r.status, 0) << r.out;
    }
};

// ---------------------------------------------------------------------------
// linked programs
// ---------------------------------------------------------------------------

// Each program written as OMF-51, extended OMF-51 and TI-TXT: srecord reads
// every file without a complaint and finds its image equal to the HEX file
// (the only records it names as ignored are the extended ones); egret reads
// each back to the same image and, from the OMF files, the same lines.
TEST_F(OmfTest, LinkedProgramsInSrecord)
{
    struct {
        const char *source, *text, *base, *lines_file, *back_file;
    } programs[] = {
        {"main.as", asm_program, "main", "src/main.as", "SRC/MAIN"},
        {"prog.c", c_program, "prog", "prog.c", "PROG"},
    };
    struct {
        const char *file, *srecord;
        std::set<std::string> may_ignore;
    } outputs[] = {
        {"x.omf", "-Absolute_Object_Module_Format", {}},
        {"x.abs", "-Absolute_Object_Module_Format", {"20", "22", "24", "70"}},
        {"x.txt", "-Texas_Instruments_TeXT", {}},
    };
    for (const auto &p : programs) {
        build(p.source, p.text);
        if (HasFatalFailure())
            return;
        const std::string base = p.base;
        egret_result r = egret(pic_args + base + ".hex " + base + ".sym -oomf x.omf -oeomf x.abs -otitxt x.txt");
        ASSERT_EQ(r.status, 0) << r.out;
        std::set<std::pair<unsigned, unsigned long>> lines = sym_lines(read(base + ".sym"), p.lines_file);
        EXPECT_GE(lines.size(), 4u) << read(base + ".sym");
        for (const auto &o : outputs) {
            std::string what = base + " as " + o.file;
            r = shell(std::string("srec_info ") + o.file + " " + o.srecord + " 2>&1");
            EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
            EXPECT_EQ(r.out.find("checksum"), std::string::npos) << what << "\n" << r.out;
            r = shell("srec_cmp " + base + ".hex -Intel " + o.file + " " + o.srecord + " 2>&1");
            EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
            std::set<std::string> ignored = ignored_types(r.out);
            for (const std::string &t : ignored)
                EXPECT_TRUE(o.may_ignore.count(t)) << what << ": record type 0x" << t << "\n" << r.out;
            // The C program's extended file carries its type definitions
            // and typed items.
            if (base == "prog" && !o.may_ignore.empty()) {
                EXPECT_TRUE(ignored.count("20") && ignored.count("22")) << r.out;
            }
            if (o.may_ignore.empty()) {
                EXPECT_EQ(r.out.find("warning"), std::string::npos) << what << "\n" << r.out;
            }

            r = egret(pic_args + o.file + " -oihex back.hex -ovormak back.sym");
            ASSERT_EQ(r.status, 0) << what << "\n" << r.out;
            EXPECT_EQ(shell("srec_cmp " + base + ".hex -Intel back.hex -Intel").status, 0) << what;
            if (std::string(o.file) != "x.txt") {
                EXPECT_EQ(sym_lines(read("back.sym"), p.back_file), lines) << what << "\n" << read("back.sym");
            }
        }
    }
}

// The extended file of a C program: a procedure block per function with
// its typed locals, the structure's bit-fields among the type entries,
// every type index an item names defined by the typedef record before it,
// and each program byte in exactly one content record.
TEST_F(OmfTest, ExtendedRecordsOfACProgram)
{
    calls_kept kept;   // add is a function of its own
    build("prog.c", c_program);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(egret(pic_args + "prog.hex prog.sym -oeomf x.abs").status, 0);
    egret_result r = egret("-d x.abs");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string &d = r.out;

    size_t add = d.find("Procedure block; Name = '_ADD'"), add_end = d.find("Procedure block end; Name = '_ADD'");
    ASSERT_TRUE(add != std::string::npos && add_end != std::string::npos) << d;
    std::string body = d.substr(add, add_end - add);
    EXPECT_NE(body.find("Local symbols"), std::string::npos) << body;
    size_t ints = 0;
    for (size_t at = 0; (at = body.find(" signed int offset", at)) != std::string::npos; at++)
        ints++;
    EXPECT_EQ(ints, 3u) << "a, b and t\n" << body;
    EXPECT_NE(body.find("Line numbers"), std::string::npos) << body;
    EXPECT_NE(d.find("Procedure block; Name = '_MAIN'"), std::string::npos) << d;
    EXPECT_NE(d.find("bitfield(1@0)"), std::string::npos) << d;
    EXPECT_NE(d.find("bitfield(3@1)"), std::string::npos) << d;
    EXPECT_NE(d.find("struct size 1"), std::string::npos) << d;

    // Type indexes restart at 0x20 in each typedef record; an item may name
    // only those its record defines.
    std::istringstream lines(d);
    unsigned defined = 0x20, checked = 0, content = 0;
    const std::regex entry(R"(^ {27}0x([0-9A-F]{2}) = )"), use(R"(Typedef\(([0-9A-F]+)\))"),
        bytes(R"(Content, len +\d+: Seg id 0, offset = 0x[0-9A-F]{4}, (\d+) bytes)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Keil typedef") != std::string::npos) {
            defined = 0x20;
        } else if (std::regex_search(line, m, entry)) {
            defined = std::stoul(m[1], nullptr, 16) + 1;
        } else if (std::regex_search(line, m, use)) {
            EXPECT_LT(std::stoul(m[1], nullptr, 16), defined) << line;
            checked++;
        } else if (std::regex_search(line, m, bytes)) {
            content += std::stoul(m[1]);
        }
    }
    EXPECT_GT(checked, 0u) << d;

    // The HEX file's data bytes, counted from its records.
    unsigned image = 0;
    std::istringstream hex(read("prog.hex"));
    for (std::string line; std::getline(hex, line);)
        if (line.size() > 9 && line.substr(7, 2) == "00")
            image += std::stoul(line.substr(1, 2), nullptr, 16);
    EXPECT_EQ(content, image);
}

// ---------------------------------------------------------------------------
// the small model
// ---------------------------------------------------------------------------

// Every record of the small model, each checksum making type, length and
// body sum to 0 modulo 256:
//   header  02 0005 | 01 'X' FF 00                    02+05+01+58+FF      = 15F -> A1
//   scope   10 0004 | 00 01 'X'                        10+04+01+58         = 6D  -> 93
//   public  12 000A | 01 | 00 00 0004 00 02 '_' 'A'    12+0A+01+04+02+5F+41 = C3 -> 3D
//   end     10 0004 | 03 01 'X'                        10+04+03+01+58      = 70  -> 90
//   content 06 0014 | 00 0000 AB x 16                  06+14+AB x 16       = ACA -> 36
//   scope   10 0004 | 00 01 'M'                        10+04+01+4D         = 62  -> 9E
//   lines   12 0007 | 03 | 00 0002 0003                12+07+03+02+03      = 21  -> DF
//   end     10 0004 | 03 01 'M'                        10+04+03+01+4D      = 65  -> 9B
//   end     04 0007 | 01 'X' 00 00 0F 00               04+07+01+58+0F      = 73  -> 8D
// (the symbol at 4 lies in CODE: no variable bit; m.obj has nothing and
// gets no block). The extended writer keeps the name's case and drops one
// leading '_': 12 0009 | 01 | 00 00 0004 00 01 'a', sum 82 -> 7E.
const std::string golden_omf = std::string("\x02\x05\x00\x01X\xFF\x00\xA1", 8) +
                               std::string("\x10\x04\x00\x00\x01X\x93", 7) +
                               std::string("\x12\x0A\x00\x01\x00\x00\x04\x00\x00\x02_A\x3D", 13) +
                               std::string("\x10\x04\x00\x03\x01X\x90", 7) +
                               std::string("\x06\x14\x00\x00\x00\x00", 6) + std::string(16, '\xAB') + "\x36" +
                               std::string("\x10\x04\x00\x00\x01M\x9E", 7) +
                               std::string("\x12\x07\x00\x03\x00\x02\x00\x03\x00\xDF", 10) +
                               std::string("\x10\x04\x00\x03\x01M\x9B", 7) +
                               std::string("\x04\x07\x00\x01X\x00\x00\x0F\x00\x8D", 10);

TEST_F(OmfTest, GoldenRecordsOfASmallModel)
{
    write_tiny();
    egret_result r = egret("-NCODE x.hex x.sym -oomf x.omf -oeomf x.abs");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read("x.omf"), golden_omf);
    EXPECT_NE(read("x.abs").find(std::string("\x12\x09\x00\x01\x00\x00\x04\x00\x00\x01\x61\x7E", 12)),
              std::string::npos);

    r = egret("-d -iomf51 x.omf");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char *text : {"@0000    Module header, len   5: Name: 'X'; TRN ID = 0xFF\n",
                             "Public symbols\n\t\tSEG 0, FUNC CODE offset 0x0004: _A\n",
                             "Content, len  20: Seg id 0, offset = 0x0000, 16 bytes; AB AB",
                             "Line numbers\n\t\tSEG 0, offset 0x0002, line 3\n", "Name: 'X'; REG MSK = 0x0F\n"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    // Identified as the extended form, which reads plain files alike.
    r = egret("-c x.omf");
    EXPECT_NE(r.out.find("Confirmed as Extended OMF-51"), std::string::npos) << r.out;
}

// Values beyond the 16-bit fields are written cut, and said so; program
// bytes beyond them have no place and stop the output.
TEST_F(OmfTest, SixteenBitFields)
{
    write("f.sym", "_a 4 0 CODE\n_far 12345 0 CODE\n%segments\ncode 0 FFFF CODE 0\n");
    ASSERT_EQ(shell("srec_cat -generate 0 4 -constant 1 -o f.hex -Intel").status, 0);
    for (const char *key : {"omf", "eomf", "htk"}) {
        egret_result r = egret(std::string("-NCODE f.hex f.sym -o") + key + " out");
        EXPECT_EQ(r.status, 0) << key << "\n" << r.out;
        EXPECT_NE(r.out.find(msg_tag(1712)), std::string::npos) << key << "\n" << r.out;
        EXPECT_NE(r.out.find("_far (0x12345)"), std::string::npos) << key << "\n" << r.out;
    }
    ASSERT_EQ(shell("srec_cat -generate 0xFFFE 0x10002 -constant 1 -o f.hex -Intel").status, 0);
    for (const char *key : {"omf", "eomf"}) {
        egret_result r = egret(std::string("-NCODE f.hex f.sym -o") + key + " out.bin");
        EXPECT_NE(r.out.find(msg_tag(1710)), std::string::npos) << key << "\n" << r.out;
        EXPECT_FALSE(exists("out.bin")) << key;
    }
}

// ---------------------------------------------------------------------------
// damaged files
// ---------------------------------------------------------------------------

// Each damage of the small model's file (at the offsets of the layout
// above: the public record at 0F, content at 23, lines at 41, end at 52)
// gives its numbered message; errors leave no output.
TEST_F(OmfTest, DamagedFiles)
{
    const std::string &f = golden_omf;
    // The line record at 41: 12 0007 | 03 | seg 00, address 0002, line 0003 | DF.
    const size_t lines = 0x41, line_sum = lines + 9;
    struct {
        const char *what;
        std::string bytes;
        unsigned message;
        bool error;
    } cases[] = {
        {"wrong checksum", patched(f, 0x0F + 12, "\x3E"), 1040, true},
        {"cut inside a record", f.substr(0, 0x23 + 10), 1041, true},
        {"cut before the end record", f.substr(0, 0x52), 1713, true},
        {"no record at all", "", 1713, true},
        {"unknown record type", patched(patched(f, lines, "\x30"), line_sum, "\xC1"), 1042, true},
        {"line item of an undefined segment", patched(patched(f, lines + 4, "\x05"), line_sum, "\xDA"), 1702, false},
        {"items of unknown kind", patched(patched(f, lines + 3, "\x07"), line_sum, "\xDB"), 1704, false},
        // 12 0006 | 03 | 00 0002 03: the item lacks a byte; sum 100
        {"a line item cut inside its record",
         f.substr(0, lines) + std::string("\x12\x06\x00\x03\x00\x02\x00\x03\xE0", 9) + f.substr(lines + 10), 1703,
         true},
        // 06 0003 | 00 00: no room for the offset; sum 100
        {"content without its offset",
         f.substr(0, 0x23) + std::string("\x06\x03\x00\x00\x00\xF7", 6) + f.substr(0x23 + 23), 1703, true},
    };
    for (const auto &c : cases) {
        egret_result r = expect_message(c.bytes, "-iomf51 bad -oihex out.hex", c.message, c.what);
        EXPECT_EQ(r.status != 0, c.error) << c.what << "\n" << r.out;
        EXPECT_EQ(exists("out.hex"), !c.error) << c.what;
        EXPECT_LT(egret("-d -v -v -iomf51 bad").status, 128) << c.what;
    }
    expect_damage_survived(f, "-iomf51 bad -oihex out.hex", "-d -v -v -iomf51 bad");
}

// The C program's extended file (type definitions, typed items, nested
// blocks) and a TI-TXT file, cut and corrupted; and TI-TXT's own damage.
TEST_F(OmfTest, DamagedExtendedAndTiTxtFiles)
{
    build("prog.c", c_program);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(egret(pic_args + "prog.hex prog.sym -oeomf x.abs -otitxt x.txt").status, 0);
    expect_damage_survived(read("x.abs"), pic_args + "-ieomf51 bad -oihex out.hex -oelf out.elf",
                           "-d -v -v -ieomf51 bad");
    // (the blank line after "q" may go, and the newline after it)
    expect_damage_survived(read("x.txt"), "-ititxt bad -oihex out.hex", "-d -ititxt bad", 2);

    expect_refused({
        {"bytes before any address", "01 02\nq\n", 1709},
        {"a digit missing", "@0000\n01 0 03\nq\n", 1709},
        {"past 4 GiB", "@FFFFFFFF\n01 02\nq\n", 1709},
        {"no q line", "@0000\n01 02\n", 1713},
    }, "-ititxt bad -oihex out.hex");
}

} // namespace
