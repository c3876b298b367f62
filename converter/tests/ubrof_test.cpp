// UBROF: a file built by hand, its check value worked out independently,
// listed by egret's dump; read, it adds nothing and says so; damaged files
// end in numbered messages.
#include "egret_fixture.h"

namespace {

using UbrofTest = EgretTest;

// The file: A5 and its time stamp (30 s, 15 min, 10 h, day 24, month 12,
// year 125 = 2025); a program header (version 2, flags 1, C, a date,
// "prog"); a public absolute CODE symbol "main" at 1234; an origin at 1000
// in segment 1; 4 data bytes; a statement of lines 10 to 12; the check
// record; an auxiliary record; the end.
//
// The check value runs over the 58 bytes before its two: 16 bits from 0,
// each byte's bits least significant first, polynomial 8005 (a CRC-16 with
// reflected input and unreflected result). srecord's reflected CRC-16 of
// the same bytes (srec_cat -crc16-b-e -xmodem -poly 0x8005 -ltm -aug)
// gives 9675, whose 16 bits read backwards are AE69.
const std::string golden_ubrof =
    std::string("\xA5\x1E\x0F\x0A\x18\x0C\x7D", 7) + std::string("\x01\x02\x01\x10\x18\x0C\x7D\x04prog", 12) +
    std::string("\x4C\x01\x00\x01\x00\x00\x12\x34\x04main\x00\x00\x00", 16) +
    std::string("\x51\x01\x00\x00\x10\x00", 6) + std::string("\x39\x04\x01\x02\x03\x04", 6) +
    std::string("\x47\x00\x0A\x00\x01\x00\x0C\x00\x00\x00", 10) + std::string("\x3F\xAE\x69", 3) +
    std::string("\x53\x01\x02", 3) + "\xFF";
const size_t check_at = 7 + 12 + 16 + 6 + 6 + 10;

TEST_F(UbrofTest, GoldenFileListedAndRead)
{
    write("a.d43", golden_ubrof);
    egret_result r = egret("-d -v a.d43");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("UBROF file: 2025/12/24 10:15:30\n"
                         "Program: \"prog\" 2025/12/24  version 2, language 0x10, (C) 8 bit normal bit order\n"
                         "Symbol; public/abs CODE addr = 0x1234  \"main\"\n"
                         "Origin 0x1000 in segment 1\n"
                         "Data: 4 bytes in seg 1 at 0x1000\n"
                         "1000: 01 02 03 04 "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Statement: line 10-12 seg 1 flags 0 0\nCRC matched at 39\nAux record: 0x01 0x02\n"),
              std::string::npos)
        << r.out;

    r = egret("a.d43 -oihex out.hex");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(msg_tag(1701)), std::string::npos) << r.out;
}

TEST_F(UbrofTest, DamagedFiles)
{
    const std::string &f = golden_ubrof;
    auto with = [&](size_t at, char byte) {
        std::string s = f;
        s[at] = byte;
        return s;
    };
    const std::vector<damage_case> cases = {
        {"not UBROF", with(0, '\x00'), 1047},
        {"month 13 in the file's stamp", with(5, '\x0D'), 1048},
        {"a data byte changed", with(check_at - 12, '\x09'), 1049},
        {"month 13 in the program header", with(7 + 5, '\x0D'), 1051},
        {"unknown record", with(check_at + 3, '\x60'), 1052},
        {"cut in a record", f.substr(0, check_at - 4), 1045},
        {"cut inside a name", f.substr(0, 7 + 10), 1046},
        {"cut before the end", f.substr(0, f.size() - 1), 1044},
    };
    expect_refused(cases, "-d -v -iubrof bad");
    expect_refused(cases, "-iubrof bad -oihex out.hex");
    expect_damage_survived(f, "-iubrof bad -oihex out.hex", "-d -v -iubrof bad");
}

} // namespace
