// The Holtek modules: the DBG file of a small model checked byte by byte
// against checksums worked out by hand, the scope records of a C program,
// egret's own read and dump of both; the TSK task file's image read back
// and compared by srecord; damaged files refused by number.
#include "egret_fixture.h"

#include <regex>

namespace {

const std::string zeph = std::string(ZEPH_BUILD_DIR) + "/bin/zeph";

using HoltekTest = EgretTest;

// Each record: type, length (body and checksum, low byte first), body and
// a checksum making them sum to 0 modulo 256:
//   header   4A 0003 | 01 00                           4A+03+01             = 4E  -> B2
//   prefix   CB 55 55 00
//   files    70 0005 | 03 'm' '.' 'c'                  70+05+03+6D+2E+63    = 176 -> 8A
//   symbols  78 0009 | file 0, CODE, 02 '_' 'a', 0004, type 1 (far label)
//                                                      78+09+01+02+5F+61+04+01 = 149 -> B7
//   lines    74 0007 | file 1, CODE, line 0003, address 0002
//                                                      74+07+01+01+03+02    = 82  -> 7E
//   file end CA 0001 |                                 CA+01                = CB  -> 35
// (x.sym and m.obj are object and symbol files, never listed; _a belongs to
// x.sym, so it has file number 0; the local lab is not written.)
const std::string golden_dbg = std::string("\x4A\x03\x00\x01\x00\xB2", 6) + std::string("\xCB\x55\x55\x00", 4) +
                               std::string("\x70\x05\x00\x03m.c\x8A", 8) +
                               std::string("\x78\x09\x00\x00\x01\x02_a\x04\x00\x01\xB7", 12) +
                               std::string("\x74\x07\x00\x01\x01\x03\x00\x02\x00\x7E", 10) +
                               std::string("\xCA\x01\x00\x35", 4);

TEST_F(HoltekTest, GoldenDbgFile)
{
    write_tiny();
    write("x.sym", read("x.sym") + "lab 2 0 CODE\n");
    egret_result r = egret("-NCODE x.hex x.sym -ohtk x.dbg");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read("x.dbg"), golden_dbg);

    r = egret("-d x.dbg");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char *text : {"@000A       File names, len   4: \nFile: 'm.c'\n",
                             "File index = 0, Section = CODE\n\t\t              _a = 0004, type = far label\n",
                             "File = m.c, Section = CODE\n\tLine    1 = 3 = 0002\n", "File end, len   0: "})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    // Read, every record is checked; the file adds nothing and says so.
    r = egret("x.dbg -oihex out.hex");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(msg_tag(1701)), std::string::npos) << r.out;
}

// A C program: its variables typed by size, each scope record naming
// symbols the file defines and lines it lists.
TEST_F(HoltekTest, ScopesOfACProgram)
{
    write("prog.c", "int total;\nint add(int a, int b)\n{\n    int t;\n    t = a + b;\n    return t;\n}\n"
                    "void main(void)\n{\n    unsigned char i;\n    for (i = 0; i < 3; i++)\n"
                    "        total += add(i, 5);\n"
                    "    while (1)\n        ;\n}\n");
    egret_result r = shell(zeph + " --chip=16F877A prog.c");
    ASSERT_EQ(r.status, 0) << r.out;
    r = egret("-m -P16F877A,877A,PIC14 -NCODE,CONST,ENTRY,STRING prog.hex prog.sym -ohtk prog.dbg");
    ASSERT_EQ(r.status, 0) << r.out;
    r = egret("-d prog.dbg");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string &d = r.out;
    EXPECT_NE(d.find("File: 'prog.c'"), std::string::npos) << d;
    EXPECT_TRUE(std::regex_search(d, std::regex(R"(\s+total = [0-9A-F]{4}, type = word\n)"))) << d;
    EXPECT_TRUE(std::regex_search(d, std::regex(R"(\s+add_t = [0-9A-F]{4}, type = word\n)"))) << d;
    EXPECT_TRUE(std::regex_search(d, std::regex(R"(\s+main_i = [0-9A-F]{4}, type = byte\n)"))) << d;
    EXPECT_TRUE(std::regex_search(d, std::regex(R"(\s+_main = [0-9A-F]{4}, type = far label\n)"))) << d;
    EXPECT_NE(d.find("C scope info"), std::string::npos) << d;
    EXPECT_NE(d.find("Line range = prog.c:"), std::string::npos) << d;
    EXPECT_EQ(d.find("BADSYM"), std::string::npos) << d;
    EXPECT_EQ(d.find("length error"), std::string::npos) << d;
}

// Names longer than a record can take are cut and said so; the record
// stays whole.
TEST_F(HoltekTest, LongNamesAreCut)
{
    write("l.sym", "_" + std::string(300, 'n') + " 4 0 CODE\n%segments\ncode 0 7 CODE 0\n");
    ASSERT_EQ(shell("srec_cat -generate 0 4 -constant 1 -o l.hex -Intel").status, 0);
    egret_result r = egret("-NCODE l.hex l.sym -ohtk l.dbg");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(msg_tag(1711)), std::string::npos) << r.out;
    r = egret("-d l.dbg");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" = 0004, type = far label"), std::string::npos) << r.out;
}

TEST_F(HoltekTest, DamagedDbgFiles)
{
    const std::string &f = golden_dbg;
    const size_t lines = 0x1E;   // the line record: 74 0007 ... 7E
    expect_refused({
        {"wrong checksum", f.substr(0, lines + 9) + "\x7F" + f.substr(lines + 10), 1040},
        {"cut inside a record", f.substr(0, lines + 5), 1041},
        {"cut inside the prefix", f.substr(0, 8), 1041},
        {"cut before the file end record", f.substr(0, lines + 10), 1713},
        {"unknown record type", f.substr(0, lines) + "\x75" + f.substr(lines + 1, 8) + "\x7D" + f.substr(lines + 10),
         1042},
    }, "-ihtk bad -oihex out.hex");
    expect_damage_survived(f, "-ihtk bad -oihex out.hex", "-d -v -v -ihtk bad");
}

// ---------------------------------------------------------------------------
// TSK
// ---------------------------------------------------------------------------

std::string le32(uint32_t v) { return {(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }

// "HL", a version, data start 32, data length, the MCU name, the image.
std::string tsk_file(uint32_t start, uint32_t length, const std::string &image)
{
    return "HLV1.00 " + le32(start) + le32(length) + std::string("HT46R47\0\0\0\0\0\0\0\0\0", 16) + image;
}

TEST_F(HoltekTest, TskImage)
{
    std::string image;
    for (int i = 0; i < 300; i++)
        image += (char)(i * 7);
    const std::string good = tsk_file(32, 300, image);
    write("t.tsk", good);
    egret_result r = egret("t.tsk -oihex t.hex");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(shell("srec_cmp t.hex -Intel t.tsk -binary -crop 32 332 -offset -32").status, 0) << read("t.hex");
    r = egret("-d t.tsk");
    EXPECT_NE(r.out.find("version = V1.00 ; data start = 0x20; length = 0x12C\nMCU = HT46R47\n"), std::string::npos)
        << r.out;

    expect_refused({
        {"data start past the header", tsk_file(64, 300, image), 1707},
        {"data start inside the fixed fields", tsk_file(12, 300, image), 1707},
        {"cut in the header", good.substr(0, 20), 1707},
        {"data shorter than its length", tsk_file(32, 400, image), 1708},
    }, "-itsk bad -oihex out.hex");
    expect_damage_survived(good, "-itsk bad -oihex out.hex", "-d -itsk bad");
}

} // namespace
