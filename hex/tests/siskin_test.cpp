// siskin, run as a program. Inputs are made and outputs judged by srecord
// (srec_cat, srec_cmp, srec_info); record layouts and the log are compared
// with texts computed by hand; CRC and Fletcher-32 expectations were worked
// out by hand from the algorithms' definitions.
#include "hex_fixture.h"

// n copies of one byte, in the image notation.
static std::string rep(const char *byte, int n)
{
    // Each copy gets its own leading space, so rep("5A", 2) is " 5A 5A" and can follow "addr:"
    // directly; an n of 0 gives an empty string.
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::string(" ") + byte;
    return s;
}

// Every test below runs the siskin program of the build tree through run(), inside the scratch
// folder SetUp made, so relative file names in the arguments refer to that folder.
class Siskin : public HexTest {
protected:
    run_result siskin(const std::string &args) const { return run("siskin", args); }
};

// ---------------------------------------------------------------------------
// The driver's own command line
// ---------------------------------------------------------------------------

// The driver rewrites the HEX file in place, with word addresses, a fill of
// the blank program word and a checksum with trailing RETLW codes.
TEST_F(Siskin, DriverCommandLineRewritesInPlace)
{
    // Twenty bytes at 0-13h: nineteen 5Ah, then 01. The blank fill below is therefore expected
    // from byte 14h on.
    std::string data = "0:" + rep("5A", 19) + " 01";
    make_hex("X.hex", data);
    // With -addressing=2 the addresses in the options count words. Fill words 0-3FF are bytes
    // 0-7FF, checksum words 0-7FF are bytes 0-FFF, and destination word 800 is byte 1000h, where
    // the result is read back below.
    run_result r = siskin("X.hex -OX.hex -logfile=X.hxl -format=INHX032 -addressing=2 "
                          "-fill=FF3F@0-3FF -ck=0-7FF@800+0w-2t34g2");
    EXPECT_EQ(r.status, 0) << r.err;
    // The exit status is still 0, so 963 only warns here.
    EXPECT_NE(r.err.find(msg_tag(963)), std::string::npos) << "words 400-7FF hold no data";
    ASSERT_TRUE(valid_hex("X.hex"));
    // The 16 characters are exactly the first record and its newline: INHX032 opens with an
    // extended linear address record for upper address 0.
    EXPECT_EQ(read("X.hex").substr(0, 16), ":020000040000FA\n");
    // An output named like an input is written through a temporary file, which must be gone after
    // a successful run.
    EXPECT_FALSE(exists("X.hex.tmp"));

    // Program memory: the data, then FF 3F up to byte 0x7FF.
    ASSERT_EQ(shell("srec_cat" + generators(data) +
                    " -generate 0x14 0x800 -repeat-data 0xFF 0x3F -o exp.hex -intel"), 0);
    // Cropping to 0-7FFh leaves the checksum bytes at 1000h out of this comparison; they are
    // checked on their own below.
    EXPECT_EQ(shell("srec_cmp X.hex -intel -crop 0 0x800 exp.hex -intel >/dev/null 2>&1"), 0);

    // The sum of 16-bit little-endian words over bytes 0-0xFFF (the empty
    // upper half adds nothing), each result byte followed by 34.
    ASSERT_EQ(shell("srec_cat exp.hex -intel -checksum-positive-little-endian 0x3000 2 2 "
                    "-crop 0x3000 0x3002 -o sum.hex -intel"), 0);
    // srec_cat stored the two-byte little-endian sum at 3000h. As "LL HH", the low byte is at
    // characters 0-1 and the high byte at 3-4.
    std::string sum = bytes_at("sum.hex", 0x3000, 0x3002);
    // The layout is low byte, 34, high byte, 34: a sum read as "12 AB" must appear as "12 34 AB
    // 34".
    EXPECT_EQ(bytes_at("X.hex", 0x1000, 0x1004), sum.substr(0, 2) + " 34 " + sum.substr(3, 2) + " 34");
    EXPECT_NE(read("X.hxl").find("\n Legend:\n"), std::string::npos);
}

// A failed run leaves the file it would have replaced as it was.
TEST_F(Siskin, FailureKeepsTheInputIntact)
{
    // Both images set byte 1, one to 02 and the other to 03, so merging them without a force
    // prefix conflicts.
    make_hex("X.hex", "0: 01 02");
    make_hex("Y.hex", "1: 03");
    std::string before = read("X.hex");
    // The output is named as the first input; the run must fail with 944 and leave X.hex byte for
    // byte as it was read before.
    run_result r = siskin("X.hex Y.hex -OX.hex");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(944)), std::string::npos) << r.err;
    EXPECT_EQ(read("X.hex"), before);
    EXPECT_FALSE(exists("X.hex.tmp"));

    // An output path whose directory does not exist is refused with 378.
    r = siskin("X.hex -Ono/such/dir/out.hex");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(378)), std::string::npos) << r.err;

    // A device named as the output is written in place, never replaced by
    // the renamed temporary file.
    r = siskin("X.hex -O/dev/null");
    // /dev/null takes every write, so this run succeeds. /dev/full fails writes, which must come
    // back as 413 with a non-zero status.
    EXPECT_EQ(r.status, 0) << r.err;
    r = siskin("X.hex -O/dev/full");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(413)), std::string::npos) << r.err;
    // Both devices must still be character devices after the runs, which holds only if neither was
    // replaced by a renamed file.
    for (const char *device : {"/dev/null", "/dev/full"})
        EXPECT_TRUE(fs::is_character_file(device)) << device;
}

// ---------------------------------------------------------------------------
// Merging input files
// ---------------------------------------------------------------------------

struct merge_case {
    // The label SCOPED_TRACE shows when a case fails.
    const char *name;
    const char *a;          // image of a.hex
    const char *b;          // image of b.hex
    const char *args;       // before "-Oo.hex"
    // The expected exit status of siskin.
    int status;
    unsigned message;       // 0: none expected
    const char *expected;   // image of o.hex; null: no output file
};

TEST_F(Siskin, MergesInputs)
{
    // A "+" before a file forces its data over conflicting data. Reading the cases: a forced later
    // file wins, a plain file loses to a forced one before it, and two forced files warn with 962.
    // In "range and offset", r100-1FF keeps BB at 100h and CC at 1FFh and drops AA and DD; s1000
    // then moves the kept bytes to 1100h and 11FFh. The word-addressed case gives the same bytes
    // because r80-FF and s800 double to 100-1FF and 1000.
    const merge_case cases[] = {
        {"conflict", "0: 01 02", "1: 03", "a.hex b.hex", 1, 944, nullptr},
        {"forced second wins", "0: 01 02", "1: 03", "a.hex +b.hex", 0, 0, "0: 01 03"},
        {"equal data agrees", "0: 01 02", "1: 02", "a.hex b.hex", 0, 0, "0: 01 02"},
        {"two forced warn", "0: 01 02", "1: 03", "+a.hex +b.hex", 0, 962, "0: 01 03"},
        {"forced first stays", "0: 01 02", "1: 03", "+a.hex b.hex", 0, 0, "0: 01 02"},
        {"range and offset", "FF: AA BB; 1FF: CC DD", "", "r100-1FFs1000,a.hex", 0, 0, "1100: BB; 11FF: CC"},
        {"word-addressed range", "FF: AA BB; 1FF: CC DD", "", "-addressing=2 r80-FFs800,a.hex", 0, 0,
         "1100: BB; 11FF: CC"},
        {"open range end", "10: 01; 20000: 02", "", "r18-,a.hex", 0, 0, "20000: 02"},
        {"above 32 bits", ":02000004FFFFFC\n:01FFF000010F\n:00000001FF\n", "", "s100,a.hex", 1, 943, nullptr},
        {"bad range text", "0: 01", "", "x100,a.hex", 1, 941, nullptr},
        {"missing file", "0: 01", "", "nosuch.hex", 1, 141, nullptr},
        {"six inputs", "0: 01", "", "a.hex a.hex a.hex a.hex a.hex a.hex", 1, 958, nullptr},
    };
    for (const merge_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover o.hex from the previous case would otherwise satisfy or spoil this case's
        // output checks.
        fs::remove(path("o.hex"));
        // Text starting with ':' is written as it stands. The "above 32 bits" case puts byte 01 at
        // FFFFFFF0h through upper address FFFFh, so shifting it by 100h passes FFFFFFFFh and must
        // give 943.
        if (c.a[0] == ':')
            write("a.hex", c.a);   // srec_cat cannot make this one
        else
            make_hex("a.hex", c.a);
        // An empty b image writes no b.hex. An earlier case's b.hex may remain, but only cases
        // that name it in args read it.
        if (*c.b)
            make_hex("b.hex", c.b);
        run_result r = siskin(std::string(c.args) + " -Oo.hex");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(msg_tag(c.message)), std::string::npos) << r.err;
        } else {
            // When no message is expected, the run must print nothing at all on standard error.
            EXPECT_EQ(r.err, "");
        }
        if (c.expected) {
            EXPECT_TRUE(same_image("o.hex", c.expected)) << read("o.hex");
        } else {
            EXPECT_FALSE(exists("o.hex"));
        }
    }
}

struct text_input_case {
    const char *name;
    const char *text;       // the input file as written
    int status;
    // The message tag that must appear on standard error. A 0 here checks nothing, unlike
    // MergesInputs, which then requires silence.
    unsigned message;
    const char *expected;   // image of the output; null: no output
};

// Input files written by hand: the reader's tolerance and its refusals.
TEST_F(Siskin, ReadsIntelHexRecords)
{
    // In "bad checksum keeps data" the record bytes 02 00 00 00 01 02 sum to 05, so the checksum
    // should be FBh. The stored 0Ah draws warning 636, and the data still comes out. The type 04
    // record with value 0001 raises the upper address, so byte 55 at 0 lands at 10000h. Records of
    // types 02 and 03 are refused with 960.
    const text_input_case cases[] = {
        {"lower case and CRLF", ":02000000abcd86\r\n:00000001ff\r\n", 0, 0, "0: AB CD"},
        {"linear address record", ":020000040001F9\n:0100000055AA\n:00000001FF\n", 0, 0, "10000: 55"},
        {"bad checksum keeps data", ":0200000001020A\n:00000001FF\n", 0, 636, "0: 01 02"},
        {"no end record", ":020000000102FB\n", 0, 966, "0: 01 02"},
        {"nothing after the end record is read", ":00000001FF\n:0100000001FE\n", 0, 0, ""},
        {"segment address record", ":020000021000EC\n:00000001FF\n", 1, 960, nullptr},
        {"start address record", ":0400000300001234B3\n:00000001FF\n", 1, 960, nullptr},
        {"bad digit", ":02000000010G02FB\n:00000001FF\n", 1, 942, nullptr},
        {"cut short", ":0200000001", 1, 942, nullptr},
    };
    for (const text_input_case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("o.hex"));
        write("t.hex", c.text);
        run_result r = siskin("t.hex -Oo.hex");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(msg_tag(c.message)), std::string::npos) << r.err;
        }
        // There are three outcomes. Null means no output file, "" means an output holding only the
        // end record, and anything else is an image srecord must match.
        if (!c.expected) {
            EXPECT_FALSE(exists("o.hex"));
        } else if (*c.expected) {
            EXPECT_TRUE(same_image("o.hex", c.expected)) << read("o.hex");
        } else {
            EXPECT_EQ(read("o.hex"), ":00000001FF\n");
        }
    }
}

// ---------------------------------------------------------------------------
// Output records
// ---------------------------------------------------------------------------

struct layout_case {
    const char *name;
    const char *image;
    const char *args;
    // The expected exit status.
    int status;
    const char *output;   // standard output, exactly
};

TEST_F(Siskin, WritesRecords)
{
    const char *twenty = "0: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13";
    // Records hold at most 16 bytes unless -FORMAT gives a length. -BREAK=8 closes a record at 8h
    // only once, so the next 0Ch bytes share one record; with -addressing=2, the break at word 4
    // is the same byte 8. At 10000h the output starts a new record after a type 04 record. INHX8M
    // cannot go past the first 64 KB, so it stops with status 1 after the bytes below 10000h.
    const layout_case cases[] = {
        {"16 and 4 bytes", twenty, "", 0,
         ":10000000000102030405060708090A0B0C0D0E0F78\n:0400100010111213A6\n:00000001FF\n"},
        {"INHX032 announces address 0", "0: 01", "-FORMAT=INHX032", 0,
         ":020000040000FA\n:0100000001FE\n:00000001FF\n"},
        {"break once at 8", twenty, "-BREAK=8", 0,
         ":080000000001020304050607DC\n:0C00080008090A0B0C0D0E0F101112134A\n:00000001FF\n"},
        {"break in word units", twenty, "-addressing=2 -BREAK=4", 0,
         ":080000000001020304050607DC\n:0C00080008090A0B0C0D0E0F101112134A\n:00000001FF\n"},
        {"record length 8", twenty, "-FORMAT=INHX32,8", 0,
         ":080000000001020304050607DC\n:0800080008090A0B0C0D0E0F94\n:0400100010111213A6\n:00000001FF\n"},
        {"64 KB border", "FFFE: 01 02 03 04", "", 0,
         ":02FFFE000102FE\n:020000040001F9\n:020000000304F7\n:00000001FF\n"},
        {"gap ends a record", "0: 01; 2: 02", "", 0, ":0100000001FE\n:0100020002FB\n:00000001FF\n"},
        {"INHX8M cannot reach 64 KB", "0: 01; 10000: 02", "-FORMAT=INHX8M", 1, ":0100000001FE\n:00000001FF\n"},
        {"deleted bytes are left out", "0: 12 34 56", "-FIND=1234@0-F,DELETE", 0, ":0100020056A7\n:00000001FF\n"},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.name);
        make_hex("a.hex", c.image);
        // No -O is passed, so the HEX text is compared as written on standard output.
        run_result r = siskin(std::string("a.hex ") + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.output);
        // Only the INHX8M case fails, and it must report message 946.
        if (c.status) {
            EXPECT_NE(r.err.find(msg_tag(946)), std::string::npos) << r.err;
        }
    }
}

// ---------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------

struct edit_case {
    const char *name;
    const char *image;      // a.hex; "" for no input file
    // Options given after the input file; -Oo.hex is appended to them.
    const char *args;
    const char *expected;   // image of o.hex
};

TEST_F(Siskin, AppliesEdits)
{
    // 32 bytes at 0-1Fh: all FF except 01 02 at 10h-11h, which the fill must leave alone.
    std::string fill_keeps = "0:" + rep("FF", 16) + " 01 02" + rep("FF", 14);
    // The fill value 3FFF lands by address, not by where the fill starts: even bytes get 3F and
    // odd bytes get FF over 0-Fh.
    std::string pattern = "0:" + rep("3F FF", 8);
    // Word range 0-1FF is bytes 0-3FFh, which is 400h bytes.
    std::string words = "0:" + rep("FF", 0x400);
    // With ",data", only the 16-byte block 20h-2Fh holding the byte at 25h is filled, even though
    // the range is 8-47h.
    std::string chunk = "20:" + rep("EE", 5) + " 01" + rep("EE", 10);
    // The same block, but the range starts at 22h, so filling starts there too.
    std::string clipped = "22:" + rep("EE", 3) + " 01" + rep("EE", 10);
    // "10-1@2-1r3" steps both value and address down: 10 at 2, 0F at 1, 0E at 0. In "serial of 6
    // bytes", the carry crosses bytes, so the second copy is 000100000000. In "find aligned", only
    // the pair at 2 changes: the pair at 0 starts before the range, and the one at 5 is at an odd
    // address. Mask FF00 replaces its first byte and keeps 34. In "replace leaves non-input
    // bytes", the 34 comes from -SERIAL, so 12 34 is not deleted. -MASK keeps only the bits set in
    // its value, laid out by address.
    const edit_case cases[] = {
        {"fill keeps data", "10: 01 02", "-FILL=FFFF@0-1F", fill_keeps.c_str()},
        {"fill pattern by address", "", "-FILL=3FFF@0-F", pattern.c_str()},
        {"fill in word addresses", "", "-addressing=2 -fill=FF@0-1FF", words.c_str()},
        {"fill only records with data", "25: 01", "-FILL=EE@8-47,data", chunk.c_str()},
        {"data fill stays inside its range", "25: 01", "-FILL=EE@22-47,data", clipped.c_str()},
        {"serial with increment", "", "-SERIAL=0001+1@1000+2r3", "1000: 00 01 00 02 00 03"},
        {"serial of 6 bytes", "", "-SERIAL=0000FFFFFFFF+1@0r2", "0: 00 00 FF FF FF FF 00 01 00 00 00 00"},
        {"serial counting down", "", "-SERIAL=10-1@2-1r3", "0: 0E 0F 10"},
        {"forced serial over data", "0: 01 02", "+-SERIAL=AAAA@0", "0: AA AA"},
        {"string with trailing code", "", "-STRING@100t00=AB", "100: 41 00 42 00 00 00"},
        {"packed string", "", "-STRPACK@100=ABC", "100: C2 20 80 21"},
        {"packed even string ends with a zero word", "", "-STRPACK@100=AB", "100: C2 20 00 00"},
        {"find and delete", "0: 12 34 56 12 34", "-FIND=1234@0-FF,DELETE", "2: 56"},
        {"find aligned from the range start", "0: 12 34 12 34 00 12 34",
         "-FIND=1234@1-FF/2,REPLACE=AB00MFF00", "0: 12 34 AB 34 00 12 34"},
        {"find needs the whole code in range", "0: 12 34", "-FIND=1234@1-2,DELETE", "0: 12 34"},
        {"find with mask", "0: 1F 2F 3F", "-FIND=0FM0F@0-2,REPLACE=00M0F", "0: 10 20 30"},
        {"replace leaves non-input bytes", "0: 12", "-SERIAL=34@1 -FIND=1234@0-1,DELETE", "0: 12 34"},
        {"mask", "0: FF FF FF FF", "-MASK=0F@0-1", "0: 0F 0F FF FF"},
        {"mask pattern", "0: FF FF FF FF", "-MASK=F00F@0-3", "0: F0 0F F0 0F"},
    };
    for (const edit_case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("o.hex"));
        std::string in;
        if (*c.image) {
            make_hex("a.hex", c.image);
            in = "a.hex ";
        }
        run_result r = siskin(in + c.args + " -Oo.hex");
        // Every edit case must succeed; malformed options are covered by RefusesBadOptions.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(same_image("o.hex", c.expected)) << read("o.hex");
    }
}

struct refusal_case {
    const char *args;
    // The tag that must appear on standard error.
    unsigned message;
};

// Texts that do not parse and values out of range: message and non-zero
// exit, no output file.
TEST_F(Siskin, RefusesBadOptions)
{
    // The last three cases count spans. 0-1000000 is 1000001h bytes, one more than 16 MiB; word
    // range 0-800000 is 800001h words, which is 1000002h bytes. Tag 1198 appears alike for seven
    // fills, a second -addressing and eleven -BREAK values.
    const refusal_case cases[] = {
        {"-FILL=F@0-1", 1204},
        {"-FILL=112233445566778899@0-1", 1204},
        {"-FILL=FF@10-1", 951},
        {"-FILL=FF@0-1,", 924},
        {"-FILL=FF@0-1,dat", 930},
        {"-FILL=FF@0", 941},
        {"-FILL=11@0-1 -FILL=11@0-1 -FILL=11@0-1 -FILL=11@0-1 -FILL=11@0-1 -FILL=11@0-1 -FILL=11@0-1", 1198},
        {"-MASK=FF@2-1", 951},
        {"-FIND=12M0F0@0-1", 1201},
        {"-FIND=1234@0-1,REPLACE=12", 1201},
        {"-FIND=12@0-1/0", 1245},
        {"-FIND=12@1-0", 951},
        {"-FIND=12@0-1,DELETEX", 941},
        {"-SERIAL=123456789ABCDEF01@0", 956},
        {"-SERIAL=12", 941},
        {"-SERIAL=12@FFFFFFFF+1r2", 941},
        {"-STRING@100AB", 941},
        {"-CK=0-F@10w5", 948},
        {"-CK=0-F@10w0", 948},
        {"-CK=F-0@10", 949},
        {"-CK=0-F@10g9", 1240},
        {"-CK=0-F@10g0", 1240},
        {"-CK=0-F@10x", 941},
        {"-FORMAT=INHX99", 1202},
        {"-addressing=5", 928},
        {"-addressing=2 -addressing=2", 1198},
        {"-addressing=x", 941},
        {"-BREAK=x", 941},
        {"-BREAK=1,2,3,4,5,6,7,8,9,A,B", 1198},
        {"-addressing=2 -FILL=FF@0-FFFFFFFF", 941},
        {"-LOGFILE=", 941},
        {"-LOGFILE=./o.hex", 378},
        {"-ZZ", 168},
        {"-W", 168},
        {"-HELP=NOPE", 953},
        // help does not hide an error found before it
        {"-FORMAT=BAD -help", 1202},
        {"-FORMAT=BAD -HELP=CK", 1202},
        // no fill may span more than the 16 MiB every PIC address lies in
        {"-FILL=FF3F@0-FFFFFFFF", 1742},
        {"-FILL=FF@0-1000000", 1742},
        {"-addressing=2 -FILL=3FFF@0-800000", 1742},
    };
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(path("o.hex"));
        run_result r = siskin(std::string(c.args) + " -Oo.hex");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(msg_tag(c.message)), std::string::npos) << r.err;
        // Each refusal must happen before any output file is created.
        EXPECT_FALSE(exists("o.hex"));
    }
}

TEST_F(Siskin, WarnsOnOddNibblesAndFinds)
{
    make_hex("a.hex", "0: 12 34");
    // FFF has an odd number of digits, so it draws warning 1203 but still fills 2-3 with FF. The
    // "w" on -FIND prints each hit on standard error.
    run_result r = siskin("a.hex -FILL=FFF@0-3 -FIND=1234@0-F/2w -Oo.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(msg_tag(1203)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Found         OPCode (1234h) at address 0h"), std::string::npos) << r.err;
    EXPECT_TRUE(same_image("o.hex", "0: 12 34 FF FF"));
    // Warnings made errors fail the run.
    r = siskin("a.hex -FIND=1234@0-F/2w -W0! -Oo2.hex");
    // 168 is the tag that -ZZ and a bare -W get in RefusesBadOptions, so its absence shows that
    // -W0! was accepted as an option.
    EXPECT_EQ(r.err.find(msg_tag(168)), std::string::npos) << r.err;
    EXPECT_NE(r.status, 0);
}

// ---------------------------------------------------------------------------
// Checksums
// ---------------------------------------------------------------------------

struct srec_sum_case {
    const char *option;   // after "-CK=0-9@20"
    const char *filter;   // srec_cat filter writing the same bytes at 0x20
    // The result size in bytes, used both for the comparison and for the overrun check.
    unsigned bytes;
};

// The sums srecord also computes. srecord's Fletcher-16 writes the first sum
// first where we store s | f << 8 least significant byte first: the same
// two bytes in the same order.
TEST_F(Siskin, ChecksumsAgreeWithSrecord)
{
    const char *data = "0: 10 20 30 40 50 60 70 81 92 A3";
    make_hex("a.hex", data);
    // Reading the pairs: with no width, the result is a two-byte little-endian sum of bytes. A
    // positive w makes it big-endian and a negative one little-endian, of that many bytes. g-1
    // negates the sum, g2 and g4 add 16- and 32-bit words, and g7 is Fletcher-16.
    const srec_sum_case cases[] = {
        {"", "-checksum-positive-little-endian 0x20 2 1", 2},
        {"w2", "-checksum-positive-big-endian 0x20 2 1", 2},
        {"w-1", "-checksum-positive-little-endian 0x20 1 1", 1},
        {"w-4", "-checksum-positive-little-endian 0x20 4 1", 4},
        {"g-1", "-checksum-negative-little-endian 0x20 2 1", 2},
        {"g-1w4", "-checksum-negative-big-endian 0x20 4 1", 4},
        {"g2", "-checksum-positive-little-endian 0x20 2 2", 2},
        {"g4w-4", "-checksum-positive-little-endian 0x20 4 4", 4},
        {"g7", "-fletcher-16-big-endian 0x20 0 0", 2},
        {"g7w1", "-fletcher-16-little-endian 0x20 0 0", 2},
    };
    for (const srec_sum_case &c : cases) {
        SCOPED_TRACE(c.option);
        run_result r = siskin(std::string("a.hex -CK=0-9@20") + c.option + " -Oo.hex");
        EXPECT_EQ(r.status, 0) << r.err;
        // srec_cat adds the same checksum to a.hex at 20h, giving the reference s.hex.
        ASSERT_EQ(shell("srec_cat a.hex -intel " + std::string(c.filter) + " -o s.hex -intel 2>/dev/null"), 0);
        EXPECT_EQ(bytes_at("o.hex", 0x20, 0x20 + c.bytes), bytes_at("s.hex", 0x20, 0x20 + c.bytes));
        // Only 0-9h hold data, so bytes 20h-27h, read as "AA BB ..", have 3n-1 characters exactly
        // when nothing was written past the n result bytes.
        EXPECT_EQ(bytes_at("o.hex", 0x20, 0x28).size(), 3 * c.bytes - 1) << "nothing stored past the result";
    }
}

struct hand_sum_case {
    const char *name;
    const char *image;
    const char *option;
    // The expected result bytes as "AA BB ..", read back from 10h on.
    const char *bytes;      // at 0x10 on
    bool voids;             // warning 963 expected
};

TEST_F(Siskin, ChecksumsComputedByHand)
{
    // "initial value": 01 + 02 + 1000h = 1003h, stored low byte first as 03 10. "24-bit groups":
    // 01 02 03 is 030201h and the lone 04 is 000004h; adding 10h gives 030215h, written as the
    // four bytes 15 02 03 00. "trailing code": w2 stores 0003 big-endian with 34 after each byte.
    // Fletcher-32 with w1 still gives four bytes, only in the reverse order.
    const hand_sum_case cases[] = {
        {"initial value", "0: 01 02", "-CK=0-1@10+1000", "03 10", false},
        {"24-bit groups", "0: 01 02 03 04", "-CK=0-3@10+10g3w-4", "15 02 03 00", false},
        {"CRC left", "0: 01 02 03", "-CK=0-2@10+1021g5", "01 97", false},
        {"CRC right", "0: 01 02 03", "-CK=0-2@10+1021g-5", "7C 03", false},
        {"CRC words left", "0: 01 02 03", "-CK=0-2@10+1021g6", "00 B1", false},
        {"CRC words right", "0: 01 02 03", "-CK=0-2@10+1021g-6", "D7 0A", false},
        {"Fletcher-32 pads an odd byte", "0: 01 02 03 04 05", "-CK=0-4@10g8", "09 06 0E 0E", false},
        {"Fletcher-32 ignores the width", "0: 01 02 03 04 05", "-CK=0-4@10g8w1", "0E 0E 06 09", false},
        {"Fletcher-16 over a missing block", "20: 01; 120: 01", "-CK=20-120@10g7", "02 03", true},
        {"end-around carry keeps FF", "0: FF", "-CK=0-0@10g7", "FF FF", false},
        {"Fletcher-32 over a missing block", "20: 01 02; 120: 03 04", "-CK=20-121@10g8", "04 06 85 06", true},
        {"CRC left over a missing block", "20: 01; 90: 02", "-CK=20-90@10+1021g5", "40 49", true},
        {"CRC words right over a missing block", "20: 01; 90: 02", "-CK=20-90@10+1021g-6", "37 08", true},
        {"trailing code between result bytes", "0: 01 02", "-CK=0-1@10w2t34", "00 34 03 34", false},
    };
    for (const hand_sum_case &c : cases) {
        SCOPED_TRACE(c.name);
        make_hex("a.hex", c.image);
        run_result r = siskin(std::string("a.hex ") + c.option + " -Oo.hex");
        EXPECT_EQ(r.status, 0) << r.err;
        // Warning 963 is expected exactly for ranges that hold memory never stored.
        EXPECT_EQ(r.err.find(msg_tag(963)) != std::string::npos, c.voids) << r.err;
        // "03 10" has 5 characters, and (5+1)/3 gives 2 bytes.
        unsigned n = (unsigned)(strlen(c.bytes) + 1) / 3;
        EXPECT_EQ(bytes_at("o.hex", 0x10, 0x10 + n), c.bytes);
    }
}

// The left CRC (algorithm 5) worked out on the host: data enters at bit
// 16, eight steps a byte (the polynomial where bit 0 is set, a shift left,
// bit 24 fed back into bit 0), fifteen more steps at the end.
struct host_crc5 {
    // The polynomial, XORed in before a step's shift whenever bit 0 is set.
    uint32_t poly;
    // The state between bytes; it starts at 0.
    uint32_t s = 0;

    // Runs one byte's eight steps on v without adding data, so byte() and zeros() share it.
    uint32_t zero_byte(uint32_t v) const
    {
        for (int i = 0; i < 8; i++) {
            v = (v & 1 ? v ^ poly : v) << 1;
            v |= v >> 24 & 1;
        }
        return v;
    }
    void byte(unsigned v)
    {
        // The new byte is ORed in at bits 16-23 before its eight steps.
        s = zero_byte(s | v << 16);
    }
    // n zero bytes: their steps repeat with a period Brent's cycle search
    // finds (some 500,000 bytes for 1021h), so a run of four thousand
    // million is its tail and the rest of the run modulo the period.
    void zeros(uint64_t n)
    {
        // Brent's search: slow holds the state at the last power of two while fast walks up to
        // power steps. When they meet, period is the cycle length. The cap of n steps keeps a
        // short run from searching longer than stepping it would take.
        uint64_t power = 1, period = 1;
        uint32_t slow = s, fast = zero_byte(s);
        while (slow != fast && period < n) {
            if (power == period) {
                slow = fast;
                power *= 2;
                period = 0;
            }
            fast = zero_byte(fast);
            period++;
        }
        if (slow != fast) {   // (the run ends before any repeat)
            for (uint64_t i = 0; i < n; i++)
                s = zero_byte(s);
            return;
        }
        // Start b one period ahead of a, then step both until they meet; the number of steps is
        // the tail before the cycle, capped at n.
        uint32_t a = s, b = s;
        for (uint64_t i = 0; i < period; i++)
            b = zero_byte(b);
        uint64_t tail = 0;
        for (; a != b && tail < n; tail++) {
            a = zero_byte(a);
            b = zero_byte(b);
        }
        // Apply the tail, then only the remainder of the rest modulo the period; if the tail used
        // up all n bytes, that remainder is zero.
        for (uint64_t i = 0; i < tail; i++)
            s = zero_byte(s);
        for (uint64_t i = 0; i < (n - tail) % period; i++)
            s = zero_byte(s);
    }
    // Works on a copy, so s is left unchanged and finish() can be called twice, once for each
    // result byte.
    uint32_t finish() const
    {
        uint32_t v = s;
        for (int i = 0; i < 15; i++) {
            v = (v & 1 ? v ^ poly : v) << 1;
            v |= v >> 24 & 1;
        }
        return v;
    }
};

// Memory never stored counts as zero bytes: a CRC over a range with long
// runs of it equals the CRC over the same range given as explicit zeros,
// whatever the parity of the runs' ends; and a range over the whole address
// space ends at once, with the value the host works out.
TEST_F(Siskin, CrcOverAbsentMemoryEqualsZeros)
{
    // Data sits at 1h and 6001h-6002h; every other byte up to 7000h is never stored.
    make_hex("sparse.hex", "1: 5A; 6001: A5 3C");
    // full.hex holds the same data with explicit zeros over 0-7000h.
    ASSERT_EQ(shell("srec_cat sparse.hex -intel -fill 0 0 0x7001 -o full.hex -intel -disable=exec-start-address"), 0);
    for (const char *algorithm : {"g5", "g-5", "g6", "g-6"}) {
        // "0-7000" starts and ends on even addresses, "1-6FFF" on odd ones.
        for (const char *range : {"0-7000", "1-6FFF"}) {
            SCOPED_TRACE(std::string(algorithm) + " over " + range);
            std::string ck = std::string(" -CK=") + range + "@8000+1021" + algorithm + " -Oo.hex";
            run_result sparse = siskin("sparse.hex" + ck);
            EXPECT_EQ(sparse.status, 0) << sparse.err;
            EXPECT_NE(sparse.err.find(msg_tag(963)), std::string::npos) << sparse.err;
            // The sparse result is read before the run over full.hex rewrites o.hex.
            std::string expected = bytes_at("o.hex", 0x8000, 0x8002);
            run_result full = siskin("full.hex" + ck);
            EXPECT_EQ(full.status, 0) << full.err;
            EXPECT_EQ(bytes_at("o.hex", 0x8000, 0x8002), expected);
        }
    }
    // The range covers every address below the destination FFFFFFF0h.
    run_result r = siskin("sparse.hex -CK=0-FFFFFFEF@FFFFFFF0+1021g5 -Oo.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    host_crc5 crc{0x1021};
    // Address 0 is never stored, so it counts as a zero byte.
    crc.byte(0);
    crc.byte(0x5A);
    // The zeros from 2h to 6000h: 6001h - 2 = 5FFFh bytes.
    crc.zeros(0x6001 - 2);
    crc.byte(0xA5);
    crc.byte(0x3C);
    // From 6003h up to FFFFFFEFh: FFFFFFF0h - 6003h zero bytes, handled by the period search in
    // zeros() rather than one step per byte.
    crc.zeros(0xFFFFFFF0ull - 0x6003);
    char want[8];
    // Low byte first; "%02X %02X" fills 5 characters plus the terminator, within want's 8.
    snprintf(want, sizeof want, "%02X %02X", crc.finish() & 0xFF, crc.finish() >> 8 & 0xFF);
    EXPECT_EQ(bytes_at("o.hex", 0xFFFFFFF0, 0xFFFFFFF2), want);
}

// A checksum over another's destination waits for its result; one over its
// own destination, or two over each other's, can never be computed.
TEST_F(Siskin, ChecksumOrder)
{
    // The four bytes sum to 0Ah.
    make_hex("a.hex", "0: 01 02 03 04");
    // The second checksum covers 10h, so it must use the first result: 0A + 0A = 14h, whatever the
    // order of the options.
    for (const char *args : {"-CK=0-3@10w-1 -CK=0-10@20w-1", "-CK=0-10@20w-1 -CK=0-3@10w-1"}) {
        SCOPED_TRACE(args);
        run_result r = siskin(std::string("a.hex ") + args + " -Oo.hex");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(bytes_at("o.hex", 0x10, 0x11), "0A");
        EXPECT_EQ(bytes_at("o.hex", 0x20, 0x21), "14");
    }
    // In the first pair, each range covers the other's destination (20h lies in 0-20, 10h in
    // 0-10). In the second, 0-10 covers its own destination 8. Both must end with 945 and no
    // output.
    for (const char *args : {"-CK=0-10@20w-1 -CK=0-20@10w-1", "-CK=0-10@8"}) {
        SCOPED_TRACE(args);
        fs::remove(path("o.hex"));
        run_result r = siskin(std::string("a.hex ") + args + " -Oo.hex");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(msg_tag(945)), std::string::npos) << r.err;
        EXPECT_FALSE(exists("o.hex"));
    }
}

// ---------------------------------------------------------------------------
// Log file, size and help
// ---------------------------------------------------------------------------

TEST_F(Siskin, LogFile)
{
    make_hex("a.hex", "0: 01 02");
    make_hex("b.hex", "30: 03");
    // Fill 4-7 and a one-byte checksum at 8: 01 + 02 + 4 × FF = 3FFh, stored as FF. Total data is
    // 2 + 1 + 4 + 1 = 8 bytes, the figure -SIZE prints.
    run_result r = siskin("a.hex b.hex -Oo.hex -logfile=o.hxl -FILL=FF@4-7 -CK=0-7@8w-1 -SIZE "
                          "-FIND=0102@0-F");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Total data: 8 (8h) bytes\n");
    // One map row covers 64 addresses: 0-1 from input 1, 2-3 unused, 4-7 filled, 8 the checksum,
    // 39 unused, 30h from input 2, then 15 unused up to 3Fh.
    std::string map = "00000000: 11--FFFFC" + std::string(39, '-') + "2" + std::string(15, '-') + "\n";
    // The unused ranges end at 3Fh, the end of that map row, not at the last data byte.
    EXPECT_EQ(read("o.hxl"),
              "### Siskin logfile and output summary ###\n"
              "### OP Code find / replace / delete results ###\n"
              " Search results for         OPCode (0102h & FFFFh):\n"
              "  found (0102h) at address 0h\n"
              "\n"
              "### Memory Usage ###\n"
              " Unused memory ranges:\n"
              "  2h - 3h\n"
              "  9h - 2Fh\n"
              "  31h - 3Fh\n"
              "  \n"
              " Filled ROM ranges:\n"
              "  4h - 7h\n"
              "  \n"
              " Stored checksum result ranges:\n"
              "  8h - 8h\n"
              "  \n"
              " a.hex ranges:\n"
              "  0h - 1h\n"
              "  \n"
              " b.hex ranges:\n"
              "  30h - 30h\n"
              "  \n"
              "Total data: 8 (8h) bytes\n"
              "\n"
              "### Checksum Reports ###\n"
              " Checksum 0 : (0h to 7h) = FF\n"
              "\n"
              "### Hex Memory Map ###\n"
              " Legend:\n"
              "  - = Unused memory\n"
              "  F = Filled ROM\n"
              "  S = Stored serial code\n"
              "  A = Stored ASCII string\n"
              "  R = Reserved for checksum\n"
              "  C = Stored checksum result\n"
              "  T = Trailing code\n"
              "  & = Find & replace opcode\n"
              "  X = Find & delete opcode\n"
              "  1 = a.hex\n"
              "  2 = b.hex\n" +
                  map);
}

// The fourth and fifth inputs have legend rows and letters of their own;
// unused memory runs across the gap between blocks.
TEST_F(Siskin, LogFileFiveInputs)
{
    const char *names[] = {"a.hex", "b.hex", "c.hex", "d.hex", "e.hex"};
    std::string args;
    for (int i = 0; i < 5; i++) {
        // File i holds byte i at address i, so the map row reads 1 to 5 over addresses 0-4.
        make_hex(names[i], std::to_string(i) + ": 0" + std::to_string(i));
        args += std::string(names[i]) + " ";
    }
    make_hex("f.hex", "100: 01");
    // A sixth input is refused even with a range prefix.
    run_result r = siskin(args + "r100-,f.hex -logfile=o.hxl -O");
    EXPECT_NE(r.status, 0) << "a sixth input is refused";
    r = siskin(args + "-logfile=o.hxl -O");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = read("o.hxl");
    EXPECT_NE(log.find("  4 = d.hex\n  5 = e.hex\n00000000: 12345---"), std::string::npos) << log;
    EXPECT_NE(log.find(" e.hex ranges:\n  4h - 4h\n"), std::string::npos) << log;
}

TEST_F(Siskin, UnusedRunsAcrossBlocks)
{
    make_hex("a.hex", "0: 01; 100: 02");
    run_result r = siskin("a.hex -logfile=o.hxl -O");
    EXPECT_EQ(r.status, 0) << r.err;
    // Unused memory runs from 1h across the gap to FFh, then from 101h to 13Fh, the end of the
    // 64-address map row holding 100h.
    EXPECT_NE(read("o.hxl").find(" Unused memory ranges:\n  1h - FFh\n  101h - 13Fh\n  \n"), std::string::npos)
        << read("o.hxl");
}

TEST_F(Siskin, HelpAndBanner)
{
    // With no arguments, the banner goes to standard error and the exit status is 0.
    run_result r = siskin("");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("SISKIN - Intel hex editing utility (Build 1.128)"), std::string::npos) << r.err;

    // Help topics match in any case, so ck finds CK.
    r = siskin("-HELP=ck");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  USAGE: -CK=start-end@dest[+offset][wWidth][tCode][gAlgorithm]\n"
                         "  Example: -CK=0-1FFF@5FFC+1234w-2t34w2\n"),
              std::string::npos)
        << r.out;

    // A double dash before HELP is accepted too.
    r = siskin("--HELP=CK");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  USAGE: -CK="), std::string::npos) << r.out;

    r = siskin("-help=FILE.HEX");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  USAGE: [r[start]-[end]][sOffset],file.hex\n  Example: r0-1FFs1F00,file.hex\n"),
              std::string::npos)
        << r.out;

    r = siskin("-HELP");
    EXPECT_EQ(r.status, 0);
    // In the full help, each option name is padded to a column and followed by " : ".
    for (const char *name : {"file.hex ", "-ADDRESSING", "-BREAK   ", ",DELETE  ", "-STRPACK ", ",REPLACE ",
                             "-W       ", "+        "})
        EXPECT_NE(r.out.find(std::string("  ") + name + " : "), std::string::npos) << name;
}
