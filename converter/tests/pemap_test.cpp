// The P&E map: its bytes for a small model checked against the layout by
// hand, read back by egret, and damaged maps refused by number.
#include "egret_fixture.h"

namespace {

class PeMapTest : public EgretTest {
protected:
    // The small model with a local label at the line's address.
    void write_model() const
    {
        write_tiny();
        write("x.sym", read("x.sym") + "lab 2 0 CODE\n");
    }
};

// Magic (the text and 1A), entry count 2 high byte first, 2 files (m.obj
// has neither symbols nor lines), the names upper-cased; from 28 the
// entries: _a alone (address 4 low byte first, file 0, line 0), then at
// 32 line 3 of m.c with lab, which share file, segment and address.
const std::string golden_map = std::string("P&E Microcomputer Map File\x1A", 27) + std::string("\x00\x02\x02", 3) +
                               std::string("X.SYM\0M.C\0", 10) + std::string("\x04\x00\x00\x00\x00\x00\x00_A\0", 10) +
                               std::string("\x02\x00\x00\x00\x02\x00\x03LAB\0", 11);

TEST_F(PeMapTest, GoldenLayoutAndReadBack)
{
    write_model();
    egret_result r = egret("-NCODE x.hex x.sym -ope x.pe");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read("x.pe"), golden_map);

    // Read back: _a without a file (it was written with file 0), lab and
    // the line in M.C.
    r = egret("x.pe -ovormak back.sym");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string back = read("back.sym");
    EXPECT_EQ(back.find("_A 4 0\n"), 0u) << back;
    EXPECT_NE(back.find("M.C\nLAB 2 0\n"), std::string::npos) << back;
    std::set<std::pair<unsigned, unsigned long>> lines = {{3, 2}};
    EXPECT_EQ(sym_lines(back, "M.C"), lines) << back;

    r = egret("-d x.pe");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 entries, 2 files\nFile 1: 'X.SYM'\nFile 2: 'M.C'\n@0028 0x00000004 file 0 line 0 _A\n"
                         "@0032 0x00000002 file 2 line 3 LAB\n"),
              std::string::npos)
        << r.out;
}

TEST_F(PeMapTest, DamagedMaps)
{
    const std::string &f = golden_map;
    struct {
        const char *what;
        std::string bytes;
        unsigned message;
        bool error;
    } cases[] = {
        {"cut in the header", f.substr(0, 29), 1706, true},
        {"cut in the file names", f.substr(0, 33), 1706, true},
        {"cut in the entries", f.substr(0, 0x30), 1706, true},
        {"file number 9", f.substr(0, 0x28 + 4) + "\x09" + f.substr(0x28 + 5), 1702, false},
    };
    for (const auto &c : cases) {
        egret_result r = expect_message(c.bytes, "-ipe bad -oihex out.hex", c.message, c.what);
        EXPECT_EQ(r.status != 0, c.error) << c.what << "\n" << r.out;
        r = egret("-d -ipe bad");
        EXPECT_EQ(r.out.find(msg_tag(c.message)) != std::string::npos, c.error) << c.what << "\n" << r.out;
        EXPECT_LT(r.status, 128) << c.what;
    }
    expect_damage_survived(f, "-ipe bad -oihex out.hex", "-d -ipe bad");
}

// The file count is one byte: a model with 256 files that have lines is
// refused, and no map is left.
TEST_F(PeMapTest, TooManyFiles)
{
    std::string sym = "%locals\nm.obj\n";
    for (int i = 0; i < 256; i++)
        sym += "f" + std::to_string(i) + ".c\n1 " + std::to_string(i) + " 0 CODE\n";
    write("x.sym", sym);
    egret_result r = egret("x.sym -ope x.pe");
    EXPECT_NE(r.out.find(msg_tag(1705)), std::string::npos) << r.out;
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(exists("x.pe"));
}

} // namespace
