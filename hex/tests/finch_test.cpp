// finch, run as a program on object files built byte by byte here, its
// output judged by srecord (srec_info, srec_cmp, srec_cat) and by record
// texts computed by hand; and its paged image driven directly with a small
// buffer limit so that pages really go to the swap file and come back.
#include "hex_fixture.h"
#include "objbuild.h"

#include "../finch/finch.h"

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// Object files, written record by record (little-endian maps) by the shared
// object builder
// ---------------------------------------------------------------------------

static std::string text(const fx::bytes &b) { return std::string(b.begin(), b.end()); }

static std::string u16le(unsigned v)
{
    fx::bytes b;
    fx::module().u16(b, v);
    return text(b);
}

static std::string u32le(uint32_t v)
{
    fx::bytes b;
    fx::module().u32(b, v);
    return text(b);
}

static std::string record(unsigned type, const std::string &body)
{
    return text(fx::module().raw(type, fx::bytes(body.begin(), body.end())).out);
}

static std::string ident_record() { return text(fx::module().ident(0, 0, "PIC16").out); }

static std::string text_record(uint32_t addr, const std::vector<uint8_t> &data)
{
    return text(fx::module().text(addr, "text", data).out);
}

// A START record of an absolute object: the address alone.
static std::string start_record(uint32_t addr)
{
    return record(5, u32le(addr));
}

static std::string sym_record(uint32_t value, const char *name)
{
    return text(fx::module().sym({{name, value, 0, "text"}}).out);
}

static const std::string end_record = record(6, "");

class Finch : public HexTest {
protected:
    run_result finch(const std::string &args) const { return run("finch", args); }

    void object(const std::string &name, const std::string &records) const
    {
        write(name, ident_record() + records + end_record);
    }
};

// ---------------------------------------------------------------------------
// Intel HEX
// ---------------------------------------------------------------------------

struct text_case {
    const char *name;
    std::string records;
    const char *args;
    const char *output;   // the whole file
};

TEST_F(Finch, IntelRecords)
{
    // Each Intel record ends with the two's complement of its byte sum. For ":04000000DEADBEEFC4",
    // 04+DE+AD+BE+EF = 0x33C, and 0x100-0x3C = C4. The end record carries the start address, taken
    // from a START record or else from the lowest data address, so 0x20 gives ":00002001DF". Data
    // at 0x10000 takes a type 02 record of segment 1000, or a type 04 record of 0001 under -I, and
    // that record is reset to zero before the end.
    const text_case cases[] = {
        {"below 64 KB", text_record(0, {0xDE, 0xAD, 0xBE, 0xEF}), "", ":04000000DEADBEEFC4\n:00000001FF\n"},
        {"linear address records", text_record(0, {1, 2, 3}) + text_record(0x10000, {4, 5}), "-I",
         ":03000000010203F7\n:020000040001F9\n:020000000405F5\n:020000040000FA\n:00000001FF\n"},
        {"segment address records", text_record(0x10000, {4, 5}), "",
         ":020000021000EC\n:020000000405F5\n:020000020000FC\n:00000001FF\n"},
        {"start address in the end record", text_record(0, {1}) + start_record(0x1234), "",
         ":0100000001FE\n:00123401B9\n"},
        {"start defaults to the lowest address", text_record(0x20, {1}), "", ":0100200001DE\n:00002001DF\n"},
        {"segment start before the end record", text_record(0, {1}) + record(14, u32le(0x1000)), "",
         ":0100000001FE\n:020000021000EC\n:00000001FF\n"},
        {"segment start with linear records", text_record(0, {1}) + record(14, u32le(0x1000)), "-I",
         ":0100000001FE\n:020000021000EC\n:00000001FF\n"},
        {"rounding takes a fill byte", text_record(0, {1, 2, 3}), "-16,2", ":0400000001020300F6\n:00000001FF\n"},
        {"rounding with -F", text_record(0, {1, 2, 3}), "-16,2 -F", ":04000000010203FFF7\n:00000001FF\n"},
        {"record length 0 means 16", text_record(0, std::vector<uint8_t>(17, 0x11)), "-0",
         ":1000000011111111111111111111111111111111E0\n:0100100011DE\n:00000001FF\n"},
        {"record length 2", text_record(0, {1, 2, 3}), "-2", ":020000000102FB\n:0100020003FA\n:00000001FF\n"},
        {"data across a page border", text_record(0x3FE, {1, 2, 3, 4}), "",
         ":0203FE000102FA\n:020400000304F3\n:0003FE01FE\n"},
    };
    // "-16,2" keeps length 16 but pads each record to an even length with fill 00, or FF under -F.
    // "-0" means 16, so 17 bytes become records of 16 and 1. Data at 0x3FE-0x401 splits at 0x400,
    // the border of the 1 KB pages that FinchImage shows.
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.name);
        object("l.obj", c.records);
        run_result r = finch(std::string(c.args) + " l.obj l.hex");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read("l.hex"), c.output);
        // valid_hex is the fixture's own format check, independent of the expected text.
        EXPECT_TRUE(valid_hex("l.hex"));
    }
}

// Data that type 02 records cannot reach stops the run.
TEST_F(Finch, SegmentRecordsEndAtOneMegabyte)
{
    // 0x100000 is the first address past 1 MB. Without -I the run stops with 411 and leaves no
    // l.hex; with -I a linear record reaches it.
    object("l.obj", text_record(0x100000, {1}));
    run_result r = finch("l.obj l.hex");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(411)), std::string::npos) << r.err;
    EXPECT_FALSE(exists("l.hex"));
    r = finch("-I l.obj l.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_image("l.hex", "100000: 01"));
}

// ---------------------------------------------------------------------------
// Other text forms: exact texts where the format is specified to the byte,
// and srecord's reading of them compared with the Intel output.
// ---------------------------------------------------------------------------

TEST_F(Finch, OtherTextForms)
{
    // A Motorola checksum is the ones' complement of the byte sum: "S1060000010203F3" sums
    // 06+01+02+03 = 0C, giving F3. Data at 0x10000 takes a 24-bit S2 record, and the start then
    // goes in an S8 record. In the case with only S1 data, S9 closes the file. -MA writes the
    // symbol as an "SA" text line first.
    const text_case cases[] = {
        {"Motorola", text_record(0, {1, 2, 3}) + text_record(0x10000, {4, 5}) + start_record(0x12345), "-M",
         "S00800006C2E6F626A22\nS1060000010203F3\nS2060100000405EF\nS80401234592\n"},
        {"Motorola with symbols", sym_record(0x12, "_main") + text_record(0, {1}), "-MA",
         "SA _main 12 0 -17 1 1\nS00800006C2E6F626A22\nS104000001FA\nS9030000FC\n"},
        {"Tektronix", text_record(0, {0xDE, 0xAD, 0xBE, 0xEF}), "-T", "/00000404DEADBEEF68\n/00000000\n"},
        {"extended Tektronix", text_record(0x10000, {4, 5}) + start_record(0x12345), "-TE",
         "%1261B8000100000405\n%0E82D800012345\n\n"},
    };
    // In "/00000404DEADBEEF68", the 04 after the count is the nibble sum of the six digits before
    // it. The 68 is the nibble sum of DEADBEEF: 13+14+10+13+11+14+14+15 = 104. Extended Tektronix
    // counts the characters after '%' (0x12 = 18) and sums character values. The data record gives
    // 1+2+6+8+1+4+5 = 27 = 1B, and the termination record gives 0+14+8+8+1+2+3+4+5 = 45 = 2D.
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.name);
        object("l.obj", c.records);
        run_result r = finch(std::string(c.args) + " l.obj l.out");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read("l.out"), c.output);
    }

    // srecord reads the same data from every form.
    object("l.obj", text_record(0, {1, 2, 3}) + text_record(0x4F0, std::vector<uint8_t>(40, 0x5A)));
    ASSERT_EQ(finch("l.obj l.hex").status, 0);
    const struct {
        const char *option;
        const char *srec_format;
    } forms[] = {{"-M", "-motorola"}, {"-T", "-tektronix"}, {"-TE", "-tektronix-extended"}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.option);
        ASSERT_EQ(finch(std::string(f.option) + " l.obj l.out").status, 0);
        // srec_cmp reads l.out in the named format and l.hex as Intel, and exits 0 only when both
        // hold the same bytes at the same addresses.
        EXPECT_EQ(shell(std::string("srec_cmp l.out ") + f.srec_format + " l.hex -intel >/dev/null 2>&1"), 0);
    }
}

TEST_F(Finch, TektronixEndsAt64K)
{
    // The Tektronix address field has four hex digits, so data at 0x10000 is refused with 411 and
    // no file is left.
    object("l.obj", text_record(0x10000, {1}));
    run_result r = finch("-T l.obj l.out");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(411)), std::string::npos) << r.err;
    EXPECT_FALSE(exists("l.out"));
}

// ---------------------------------------------------------------------------
// Binary forms
// ---------------------------------------------------------------------------

struct binary_case {
    const char *name;
    const char *args;
    const char *srec;   // srec_cat commands giving the same bytes in exp.bin
};

TEST_F(Finch, BinaryImagesMatchSrecord)
{
    // Three text records leave gaps at 0x103-0x105 and 0x107-0x8FF, so the fill rules decide those
    // bytes. l.hex is made first as srec_cat's input for every expected image.
    object("l.obj", text_record(0x100, {1, 2, 3}) + text_record(0x106, {4}) + text_record(0x900, {5}));
    ASSERT_EQ(finch("l.obj l.hex").status, 0);
    // srec_cat -fill ranges end exclusively, so 0x100 to 0x901 is the 0x801 bytes from the lowest
    // to the highest written address. "-F03FFFh" repeats FF 3F from the even start 0x100, with
    // l.hex laid over it. "-F0AAh,0A00h" fills up to 0xA00, making 0x900 bytes. "-B80h" puts 0x80
    // zero bytes ahead of the data.
    const binary_case cases[] = {
        {"from the lowest address", "-B", "srec_cat l.hex -intel -fill 0 0x100 0x901 -offset -0x100 -o exp.bin -binary"},
        {"fill byte", "-B -F", "srec_cat l.hex -intel -fill 0xFF 0x100 0x901 -offset -0x100 -o exp.bin -binary"},
        {"16-bit fill", "-B -F03FFFh",
         "srec_cat -generate 0x100 0x901 -repeat-data 0xFF 0x3F -o pat.hex -intel && "
         "srec_cat pat.hex -intel -exclude -within l.hex -intel l.hex -intel -o exp.hex -intel && "
         "srec_cat exp.hex -intel -offset -0x100 -o exp.bin -binary"},
        {"fill to an end", "-B -F0AAh,0A00h", "srec_cat l.hex -intel -fill 0xAA 0x100 0xA00 -offset -0x100 -o exp.bin -binary"},
        {"from a base", "-B80h", "srec_cat l.hex -intel -fill 0 0x80 0x901 -offset -0x80 -o exp.bin -binary"},
    };
    for (const binary_case &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = finch(std::string(c.args) + " l.obj l.bin");
        EXPECT_EQ(r.status, 0) << r.err;
        // If srec_cat fails, exp.bin is stale or missing, so the whole test stops instead of
        // comparing against it.
        ASSERT_EQ(shell(c.srec), 0);
        EXPECT_EQ(read("l.bin"), read("exp.bin"));
    }
    // A base of 0x200 lies above the data at 0x100, and that is refused with 411.
    run_result r = finch("-B200h l.obj l.bin");
    EXPECT_NE(r.err.find(msg_tag(411)), std::string::npos) << "data below the base";
}

// The 32-byte header, then the image from address 0.
TEST_F(Finch, HeaderForm)
{
    // One byte at address 2, so the image runs from 0 and holds 3 bytes.
    object("l.obj", text_record(2, {0xAB}));
    run_result r = finch("-H -F l.obj l.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // The header is the 8-byte signature, the 32-bit header length 0x20, the 32-bit image length
    // 3, and the machine name padded to 16 bytes, 32 bytes in all. The image follows: fill FF at 0
    // and 1 (from -F), then AB at 2.
    std::string expected = std::string("HLH9.00\0", 8) + std::string("\x20\0\0\0", 4) + std::string("\3\0\0\0", 4) +
                           std::string("PIC16") + std::string(11, '\0') + "\xFF\xFF\xAB";
    EXPECT_EQ(read("l.bin"), expected);

    r = finch("-H -V l.obj l.bin");
    // -V writes both 32-bit fields big-endian and changes nothing else in the layout.
    EXPECT_EQ(read("l.bin").substr(8, 8), std::string("\0\0\0\x20\0\0\0\3", 8));
}

// The 68000 form: its header fields from the well-known symbols.
TEST_F(Finch, M68kHeaderForm)
{
    std::string syms = sym_record(0x10, "__Htext") + sym_record(0x20, "__Hdata") + sym_record(0x10, "__Ldata") +
                       sym_record(0x30, "__Hbss");
    object("l.obj", syms + text_record(0, {1, 2}));
    run_result r = finch("-N l.obj l.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected file is a magic word, 32, four words worked out from the symbols, two zero
    // words, then the image bytes 1 2. In both runs the word at byte 20 equals the -N value plus
    // __Hbss (0x30), with 0x10000 used when -N has no value: 0x10030 here and 0x1030 under
    // -N1000h.
    std::string le = u32le(0x04100301) + u32le(32) + u32le(0x10) + u32le(0x10) + u32le(0x10) + u32le(0x10030) +
                     u32le(0) + u32le(0) + "\1\2";
    EXPECT_EQ(read("l.bin"), le);

    r = finch("-N1000h -V l.obj l.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // -V makes every word big-endian, so the magic reads 04 10 03 01 and the word at byte 20 reads
    // 00 00 10 30.
    EXPECT_EQ(read("l.bin").substr(0, 4), "\4\x10\3\1");
    EXPECT_EQ(read("l.bin").substr(20, 4), std::string(2, '\0') + "\x10\x30");

    // Text starting at 4 instead of 0 is refused with 412. -I with -N is refused with 410, and a
    // non-numeric -N value with 409.
    object("l.obj", syms + text_record(4, {1}));
    r = finch("-N l.obj l.bin");
    EXPECT_NE(r.err.find(msg_tag(412)), std::string::npos) << "text must start at 0";
    const struct {
        const char *args;
        unsigned message;
    } refusals[] = {{"-N -I", 410}, {"-Nq", 409}};
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.args);
        r = finch(std::string(c.args) + " l.obj l.bin");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(msg_tag(c.message)), std::string::npos) << r.err;
    }
}

static std::string reloc_record(uint16_t offset, uint8_t type)
{
    // The body is a 16-bit offset, one type byte, then psect name "x" and its NUL; the
    // two-character string holds 'x' and '\0'.
    return record(3, u16le(offset) + std::string(1, (char)type) + std::string("x", 2));
}

// -R and -L: a count and the items, stored where "__Lbss" points.
TEST_F(Finch, RelocationTable)
{
    // __Lbss at 0x100 is where the table goes; the four text bytes sit at 0x10.
    std::string body = sym_record(0x100, "__Lbss") + text_record(0x10, {1, 2, 3, 4});
    object("l.obj", body + reloc_record(2, 2));
    run_result r = finch("-R l.obj l.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    // The table is a 16-bit count 1, then the item 0x12: the text base 0x10 plus the record offset
    // 2, in 16 bits.
    EXPECT_TRUE(same_image("l.hex", "10: 01 02 03 04; 100: 01 00 12 00")) << read("l.hex");

    // Type 0x82 is type 2 with 0x80 set. Under -L its item takes 32 bits, 12 00 00 00; without -L
    // it is refused with 419.
    object("l.obj", body + reloc_record(2, 0x82));
    r = finch("-L l.obj l.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_image("l.hex", "10: 01 02 03 04; 100: 01 00 12 00 00 00")) << read("l.hex");

    r = finch("l.obj l.hex");
    EXPECT_NE(r.err.find(msg_tag(419)), std::string::npos) << "a long item without -L";
}

// The CP/M-68K form: 28-byte header, image, symbol table, relocation list.
TEST_F(Finch, Cpm68kForm)
{
    // __Htext 4, __Lbss 6 and __Hbss 8 yield the header sizes 4, 6-4 = 2 and 8-6 = 2. The image
    // holds all six text bytes.
    std::string body = sym_record(4, "__Htext") + sym_record(6, "__Lbss") + sym_record(8, "__Hbss") +
                       text_record(0, {1, 2, 3, 4, 5, 6}) + reloc_record(0, 4) + reloc_record(0x200, 4) +
                       reloc_record(1, 2);
    object("l.obj", body);
    run_result r = finch("-P -S -L l.obj l.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // The 28-byte header is a 16-bit magic, then four 32-bit words: 4, 2, 2 and the symbol table
    // size of three 14-byte entries. Ten zero bytes follow: 2+16+10 = 28.
    std::string header = u16le(0x601A) + u32le(4) + u32le(2) + u32le(2) + u32le(3 * 14) + std::string(10, '\0');
    std::string image = "\1\2\3\4\5\6";
    std::string table;
    for (const auto &s : {std::pair<uint32_t, const char *>{4, "__Htext"}, {6, "__Lbss"}, {8, "__Hbss"}})
        table += u32le(s.first) + u16le(0xA200) + s.second + std::string(8 - strlen(s.second), '\0');
    std::string relocs = u32le(0) + "\1\1\4" + std::string(1, '\0');
    EXPECT_EQ(read("l.bin"), header + image + table + relocs);

    // The image starts at byte 28. Under -P1234h its 32-bit word at offset 2 reads 0x1234 in place
    // of 3 4 5 6.
    r = finch("-P1234h l.obj l.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("l.bin").substr(28, 6), std::string("\1\2", 2) + u32le(0x1234)) << "the address at 2";

    // Plain -S puts the symbols inside the -P output; a separate symbol file with -P is refused
    // with 410.
    r = finch("-Sl.sym -P l.obj l.bin");
    EXPECT_NE(r.err.find(msg_tag(410)), std::string::npos) << "a symbol file with -P";
}

static uint16_t le16_at(const std::string &f, size_t at)
{
    // Assembles a little-endian 16-bit value. The unsigned char casts stop bytes of 0x80 and up
    // from sign-extending into the high bits. The caller keeps at+1 inside f.
    return (uint16_t)((unsigned char)f[at] | (unsigned char)f[at + 1] << 8);
}

static uint32_t le32_at(const std::string &f, size_t at)
{
    // Two 16-bit halves, low half first.
    return le16_at(f, at) | (uint32_t)le16_at(f, at + 2) << 16;
}

// A 16-bit header field and the value it must hold.
struct header_field {
    size_t at;
    uint16_t value;
};

// Names each field's offset in its failure, since one call checks many fields.
static void expect_fields(const std::string &f, std::initializer_list<header_field> fields)
{
    for (const header_field &fl : fields)
        EXPECT_EQ(le16_at(f, fl.at), fl.value) << "field at " << fl.at;
}

// MS-DOS executable: the header fields worked out by hand from the symbols.
TEST_F(Finch, MsdosForm)
{
    std::string body = sym_record(0x300, "__Hbss") + sym_record(0x200, "__Bdata") + text_record(0, {0xAA, 0xBB}) +
                       start_record(0);
    object("l.obj", body);
    run_result r = finch("-E l.obj l.exe");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string f = read("l.exe");
    // 258 bytes: a 256-byte header and the two text bytes.
    ASSERT_EQ(f.size(), 258u);
    EXPECT_EQ(f.substr(0, 2), "MZ");
    // The values trace as follows. 0x102 is 258 bytes in one 512-byte page. 16 header paragraphs
    // make 256 bytes. 0x30 is __Hbss 0x300 / 16, and 0x20 is __Bdata 0x200 / 16. The start 0 sits
    // at 0x14, and 64 is where the fixup table begins.
    expect_fields(f, {{2, 0x102}, {4, 1}, {6, 0}, {8, 16}, {0xA, 0x30}, {0xC, 0x1030}, {0xE, 0x20}, {0x10, 0x900},
                      {0x14, 0}, {0x18, 64}});
    EXPECT_EQ(f.substr(256), "\xAA\xBB");

    // A type 0x82 item at text offset 0x12 sets the count at 6 to 1. The entry at 64 holds offset
    // 2 and segment 1, since 0x12 = 1 × 16 + 2.
    object("l.obj", body + record(3, u16le(0x12) + std::string("\x82x\0", 3)));
    r = finch("-E -LDos_hdr l.obj l.exe");
    EXPECT_EQ(r.status, 0) << r.err;
    f = read("l.exe");
    EXPECT_EQ(le16_at(f, 6), 1);
    EXPECT_EQ(le16_at(f, 64), 2);
    EXPECT_EQ(le16_at(f, 66), 1);

    // Data starting at 4 instead of 0 is refused with 412, as with -N.
    object("l.obj", text_record(4, {1}));
    r = finch("-E l.obj l.exe");
    EXPECT_NE(r.err.find(msg_tag(412)), std::string::npos) << r.err;
}

// A relocation item naming the psect it refers to.
static std::string fixup_record(uint16_t offset, const char *psect)
{
    // Type 0x82 at the given offset, followed by the psect name and its NUL.
    return record(3, u16le(offset) + std::string(1, '\x82') + psect + std::string(1, '\0'));
}

// The 8086 form: the MS-DOS load fields in a 128-byte header of three parts;
// with -L the fixups go, sorted, as two counted lists (code, then data)
// where the relocation symbol points.
TEST_F(Finch, Dos8086Form)
{
    // __Lbss 0x10 marks where -L puts the fixup lists; the start address is 2.
    std::string body = sym_record(0x300, "__Hbss") + sym_record(0x200, "__Bdata") + sym_record(0x10, "__Lbss") +
                       text_record(0, {0xAA, 0xBB, 0xCC, 0xDD}) + start_record(2);
    object("l.obj", body);
    run_result r = finch("-8 l.obj l.exe");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string f = read("l.exe");
    // 132 bytes: the 128-byte header and four text bytes.
    ASSERT_EQ(f.size(), 132u);
    EXPECT_EQ(f.substr(0, 2), "MZ");
    // After the byte at 8, fields sit at odd offsets. 132 is the bytes in the one page, and 8
    // paragraphs make 128 bytes. 0x30 and 0x20 come from __Hbss and __Bdata as in the MS-DOS form,
    // and the start 2 sits at 18. The word at 22 is 0 with no lists.
    expect_fields(f, {{2, 132}, {4, 1}, {6, 8}, {9, 0x30}, {11, 0x1030}, {13, 0x20}, {15, 0x900}, {18, 2}, {20, 0}});
    EXPECT_EQ(f[8], 0) << "no fixups";
    EXPECT_EQ(le32_at(f, 22), 0u);
    EXPECT_EQ(f.substr(26, 6), std::string("PIC16", 6)) << "the machine name";
    EXPECT_EQ(f.substr(128), "\xAA\xBB\xCC\xDD");

    // Items out of order and in both segments: code first, each sorted.
    object("l.obj", body + fixup_record(0x123, "data") + fixup_record(0x45, "ltext") + fixup_record(1, "text") +
                        fixup_record(0x30, "bss"));
    r = finch("-8 -L l.obj l.exe");
    EXPECT_EQ(r.status, 0) << r.err;
    f = read("l.exe");
    EXPECT_EQ(f[8], 1);
    // With lists present the byte at 8 is 1 and the word at 22 holds __Lbss.
    EXPECT_EQ(le32_at(f, 22), 0x10u);
    std::string lists = u16le(2) + u16le(1) + u16le(0) + u16le(5) + u16le(4) + u16le(2) + u16le(0) + u16le(3) +
                        u16le(3) + u16le(0x12);
    // The lists are written at __Lbss, 0x10 into the image part, past the four text bytes.
    EXPECT_EQ(f.substr(128 + 0x10), lists);

    const struct {
        const char *name;
        std::string fixups;
        unsigned message;
    } refusals[] = {
        {"only data fixups", fixup_record(1, "data"), 429},
        {"a fixup of no known psect", fixup_record(1, "text") + fixup_record(2, "other"), 429},
    };
    // Data fixups with no code fixup, or a fixup in any psect other than the four above, are
    // refused with 429.
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        object("l.obj", body + c.fixups);
        r = finch("-8 -L l.obj l.exe");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(msg_tag(c.message)), std::string::npos) << r.err;
    }
    std::string many;
    // 7501 code fixups, with offsets cycling through 0-FF, are refused with 428.
    for (unsigned i = 0; i < 7501; i++)
        many += fixup_record((uint16_t)(i & 0xFF), "text");
    object("l.obj", body + many);
    r = finch("-8 -L l.obj l.exe");
    EXPECT_NE(r.err.find(msg_tag(428)), std::string::npos) << r.err;

    // The other targets' forms exclude the MS-DOS ones, and -A the 68000 ones.
    for (const char *args : {"-8 -A", "-U -8", "-N -E", "-A -N", "-P -A", "-U -I"}) {
        r = finch(std::string(args) + " l.obj l.exe");
        EXPECT_NE(r.err.find(msg_tag(410)), std::string::npos) << args << ": " << r.err;
    }
}

// COFF executable: headers, text and data, symbols with the string table.
TEST_F(Finch, CoffForm)
{
    // The symbols bound text at 0-2, data at 0x10-0x11 and bss at 0x20-0x24; a seventh symbol has
    // a name over 8 bytes.
    std::string syms = sym_record(0, "__Ltext") + sym_record(2, "__Htext") + sym_record(0x10, "__Ldata") +
                       sym_record(0x11, "__Hdata") + sym_record(0x20, "__Lbss") + sym_record(0x24, "__Hbss");
    object("l.obj", syms + sym_record(0, "a_very_long_name") + text_record(0, {0xAA, 0xBB}) +
                        text_record(0x10, {0xCC}));
    run_result r = finch("-UT l.obj l.cof");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string f = read("l.cof");
    ASSERT_GT(f.size(), 171u);
    // The file header gives 3 sections, symbols at 171 (= 168 + 3 raw bytes), 7 symbols and a
    // 28-byte optional header. The optional header then gives sizes 2, 1 and 4 (0x24-0x20).
    EXPECT_EQ(le16_at(f, 0), 0x198);
    EXPECT_EQ(le16_at(f, 2), 3);
    EXPECT_EQ(le32_at(f, 8), 171u) << "symbols after text and data";
    EXPECT_EQ(le32_at(f, 12), 7u);
    EXPECT_EQ(le16_at(f, 16), 28);
    EXPECT_EQ(le16_at(f, 18), 0x207);
    EXPECT_EQ(le16_at(f, 20), 0x107);
    EXPECT_EQ(le32_at(f, 24), 2u);
    EXPECT_EQ(le32_at(f, 28), 1u);
    EXPECT_EQ(le32_at(f, 32), 4u);
    // Section headers start at 48 = 20 + 28 and take 40 bytes each, so raw data starts at 48 + 3 ×
    // 40 = 168. Text AA BB lands at 168 and data CC at 170.
    EXPECT_EQ(f.substr(48, 5), ".text");
    EXPECT_EQ(le32_at(f, 48 + 20), 168u);
    EXPECT_EQ(le32_at(f, 88 + 20), 170u);
    EXPECT_EQ(f.substr(168, 3), "\xAA\xBB\xCC");
    // Symbol entries are 18 bytes. The seventh has a zero first word, then offset 4 into the
    // string table. The string table follows the last entry, led by its own length 4 + 17, the
    // name with its NUL.
    size_t long_entry = 171 + 6 * 18;
    EXPECT_EQ(le32_at(f, long_entry), 0u);
    EXPECT_EQ(le32_at(f, long_entry + 4), 4u);
    size_t strings = 171 + 7 * 18;
    EXPECT_EQ(le32_at(f, strings), 4u + 17u);
    EXPECT_EQ(f.substr(strings + 4), std::string("a_very_long_name", 17));
    // A name of 8 bytes or fewer sits in the entry itself.
    EXPECT_EQ(f.substr(171, 7), "__Ltext");

    // A separate symbol file is refused with -U (410).
    r = finch("-U -Sl.sym l.obj l.cof");
    EXPECT_NE(r.err.find(msg_tag(410)), std::string::npos) << "a symbol file with -U";

    // An address value has no field in this form: read, warned of as
    // unused (1920), and the file is the one -U alone writes (but for the
    // time of the run at byte 4).
    r = finch("-U l.obj plain.cof");
    EXPECT_EQ(r.status, 0) << r.err;
    r = finch("-U100h l.obj valued.cof");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(msg_tag(1920)), std::string::npos) << r.err;
    std::string plain = read("plain.cof"), valued = read("valued.cof");
    ASSERT_EQ(plain.size(), valued.size());
    // Bytes 4-7 are skipped because they hold the time of the run.
    EXPECT_EQ(plain.substr(0, 4) + plain.substr(8), valued.substr(0, 4) + valued.substr(8));
}

static std::string segment_record(const char *name, uint32_t length, uint32_t load, uint16_t selector)
{
    // The type 9 body is length, load address, selector, a zero word, the load address again, then
    // the NUL-ended name.
    return record(9, u32le(length) + u32le(load) + u16le(selector) + u16le(0) + u32le(load) + name +
                         std::string(1, '\0'));
}

static std::string segment_object()
{
    // The text segment is 4 bytes at 0 with selector 1, and the data segment 8 bytes at 0x10 with
    // selector 2. A relocation sits at text offset 2 in psect "x". Only two data bytes are stored.
    return segment_record("text", 4, 0, 1) + segment_record("data", 8, 0x10, 2) +
           text_record(0, {1, 2, 3, 4}) + record(3, u16le(2) + std::string("\2x\0", 3)) +
           text_record(0x10, {5, 6});
}

// The segment image: header, one entry per segment, data and relocations.
TEST_F(Finch, SegmentImage)
{
    object("l.obj", segment_object());
    run_result r = finch("-A l.obj l.img");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string f = read("l.img");
    // 104 = 96 + 8: a 32-byte header, segment entries from 32 and 64, then the segment bytes.
    ASSERT_EQ(f.size(), 104u);
    EXPECT_EQ(le16_at(f, 0), 0x5448);
    EXPECT_EQ(le16_at(f, 2), 2);
    // The text entry puts its data at file offset 96: four bytes, then the 16-bit relocation
    // offset 2, filling 96-101. The data entry's bytes therefore begin at 102, with 2 stored
    // against a length of 8.
    const struct {
        size_t at;
        uint32_t value;
        bool wide;
    } fields[] = {
        {32, 1, false}, {34, 1, false}, {36, 96, true}, {40, 4, true}, {44, 4, true}, {48, 1, true}, {52, 2, true},
        {64, 2, false}, {66, 3, false}, {68, 102, true}, {72, 2, true}, {76, 8, true}, {80, 0, true},
    };
    for (const auto &fl : fields)
        EXPECT_EQ(fl.wide ? le32_at(f, fl.at) : le16_at(f, fl.at), fl.value) << "field at " << fl.at;
    EXPECT_EQ(f.substr(96), std::string("\1\2\3\4\2\0\5\6", 8));
    // -A cannot be combined with -I (410).
    r = finch("-A -I l.obj l.img");
    EXPECT_NE(r.err.find(msg_tag(410)), std::string::npos) << r.err;
}

// The COFF-style image of -x: a section per segment, XSYM symbols.
TEST_F(Finch, SegmentCoffImage)
{
    // The type 10 body is value 0x10, then 0x10 and 2, then psect "data" and name "_buf", each
    // with its NUL.
    std::string xsym = record(10, u32le(0x10) + u16le(0x10) + u16le(2) + std::string("data", 5) + "_buf" +
                                      std::string(1, '\0'));
    object("l.obj", segment_object() + xsym);
    run_result r = finch("-x386 l.obj l.img");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string f = read("l.img");
    // A 32-byte header, two 32-byte section headers, 12 segment bytes and one 13-byte symbol.
    ASSERT_EQ(f.size(), 32u + 64u + 12u + 13u);
    EXPECT_EQ(le16_at(f, 0), 518);
    EXPECT_EQ(le16_at(f, 2), 2);
    // Symbols start at 108 = 32 + 64 + 12; the name given by -x386 sits at byte 16.
    EXPECT_EQ(le32_at(f, 8), 108u);
    EXPECT_EQ(le32_at(f, 12), 1u);
    EXPECT_EQ(f.substr(16, 4), "386\0"s);
    EXPECT_EQ(f.substr(32, 5), "text\0"s);
    EXPECT_EQ(le32_at(f, 32 + 20), 0x8048u) << "code, 32-bit, always";
    EXPECT_EQ(le32_at(f, 64 + 20), 0x8040u);
    // Segments are written whole: text 1 2 3 4, then data 5 6 and six fill bytes of 0 up to its
    // length 8.
    EXPECT_EQ(f.substr(96, 12), "\1\2\3\4"s + "\5\6" + std::string(6, '\0')) << "whole segments, fill 0";
    // The symbol is a 32-bit value, two 16-bit words, then the name after a length byte 4: 4+2+2+5
    // = 13.
    EXPECT_EQ(f.substr(108), u32le(0x10) + u16le(0x10) + u16le(2) + "\4_buf");
}

// The block image: header, the blocks with data, the block map.
TEST_F(Finch, BlockImage)
{
    // One byte lands in block 0 and one at 0x600, block 3 of 512-byte blocks.
    object("l.obj", text_record(0, {1}) + text_record(0x600, {2}));
    run_result r = finch("-D l.obj l.img");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string f = read("l.img");
    // A 513-byte header, the two 512-byte blocks that hold data, then a 1024-byte map.
    ASSERT_EQ(f.size(), 513u + 2 * 512 + 1024);
    // Header strings carry a length byte first: 5 for "l.obj" and "PIC16", 10 for the string at
    // 89. The word at 164 counts the blocks written, 2.
    EXPECT_EQ(f.substr(0, 6), "\5l.obj");
    EXPECT_EQ(f.substr(80, 6), "\5PIC16");
    EXPECT_EQ(f.substr(89, 11), "\12Vormak PIC");
    EXPECT_EQ(le16_at(f, 164), 2);
    EXPECT_EQ(f[513], '\1');
    EXPECT_EQ(f[513 + 512], '\2');
    // The map has one 16-bit entry per 512-byte block: its place among the written blocks counted
    // from 1, or 0 for none. Block 0 maps to 1, block 1 to 0, and block 3 (map byte 6) to 2.
    size_t map = 513 + 1024;
    EXPECT_EQ(le16_at(f, map), 1);
    EXPECT_EQ(le16_at(f, map + 2), 0);
    EXPECT_EQ(le16_at(f, map + 6), 2);

    // 1024 map bytes are 512 entries of 512 bytes, 0x40000 in all, so data at 0x40000 is refused
    // with 411.
    object("l.obj", text_record(0x40000, {1}));
    r = finch("-D l.obj l.img");
    EXPECT_NE(r.err.find(msg_tag(411)), std::string::npos) << r.err;
}

// The UBROF CRC of one byte 01, worked bit by bit: 8005, 800F, 801B, 8033,
// 8063, 80C3, 8183, 8303.
TEST(FinchUbrof, CrcOfOneByte)
{
    EXPECT_EQ(ubrof_crc_update(0, 0x01), 0x8303);
    // A zero byte leaves a zero register at zero.
    EXPECT_EQ(ubrof_crc_update(0, 0x00), 0x0000);
}

// Data bits are taken low bit first. Each is compared with the register's top bit, the register
// shifts left, and it takes 8005 when the two differ. It starts at 0 with no final step. Byte 01
// gives 8005 on its first bit, as in the trace above.
static uint16_t crc_of(const std::string &bytes)
{
    uint16_t reg = 0;
    for (unsigned char b : bytes)
        for (int i = 0; i < 8; i++) {
            unsigned bit = (b >> i) & 1, top = (reg >> 15) & 1;
            reg = (uint16_t)(reg << 1);
            if (bit != top)
                reg ^= 0x8005;
        }
    return reg;
}

TEST_F(Finch, UbrofRecords)
{
    // The type 4 body is value 5, a zero word, psect "data", then name "1abc", each with its NUL.
    std::string data_sym = record(4, u32le(5) + u16le(0) + std::string("data", 5) + std::string("1abc", 5));
    object("l.obj", sym_record(0x12, "_main") + data_sym + text_record(0x10, {0xAA, 0xBB}) + start_record(0x10));
    run_result r = finch("-UB l.obj out.ubr");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string f = read("out.ubr");
    ASSERT_GT(f.size(), 10u);
    // The second and third bytes of the stamp lie in 1-31 and 1-12. The stamp varies between runs,
    // so the expected bytes are built around whatever was written.
    std::string stamp = f.substr(0, 4);
    EXPECT_EQ(stamp[0], 'M');
    EXPECT_TRUE(stamp[1] >= 1 && stamp[1] <= 31 && stamp[2] >= 1 && stamp[2] <= 12);
    uint16_t c1 = crc_of(stamp);
    // The body rebuilt by hand: the stamp's last three bytes, the output name "out" after its
    // length byte, both symbols with their values, the data at 0x10, and the start 0x10.
    std::string body = std::string("\1\2\x10", 3) + stamp.substr(1) + "\3out" + "L\1" + u32le(0x12) + "\5_main" +
                       "L\3" + u32le(5) + "\5#1abc" + "Q\1" + u32le(0x10) + "9\2\xAA\xBB" +
                       std::string("=\0\0", 3) + u32le(0x10);
    uint16_t c2 = crc_of(body);
    // The file is the stamp, '?', its CRC, the body, the body's CRC, then FF. Each CRC is 16-bit
    // little-endian.
    EXPECT_EQ(f, stamp + "?" + u16le(c1) + body + u16le(c2) + "\xFF");
}

// ---------------------------------------------------------------------------
// Checksum list, symbol file
// ---------------------------------------------------------------------------

TEST_F(Finch, ChecksumList)
{
    object("l.obj", text_record(0, {1, 2, 3}) + text_record(0x7FE, {0xFF, 0xFF}));
    // A line gives ranges, then where the sum goes. A two-byte place takes a 16-bit sum and a
    // one-byte place an 8-bit sum. "+10" adds 0x10: 1+2+3+0x10 = 0x16.
    write("sums.txt", "/* program sum */ 0-7FF 7FE-7FF\n\n  0-2 800 +10\n");
    run_result r = finch("-F -Csums.txt l.obj l.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    // 1 + 2 + 3, 0x7FB fill bytes FF, the destination's own FF FF: 0x7F509.
    EXPECT_NE(r.err.find("16-bit checksum F509 placed at 07FE"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("8-bit checksum 16 placed at 0800"), std::string::npos) << r.err;
    // The 16-bit sum is stored low byte first at 0x7FE, and the 8-bit sum at 0x800.
    EXPECT_EQ(bytes_at("l.hex", 0x7FE, 0x801), "09 F5 16");
    ASSERT_EQ(finch("-F l.obj plain.hex").status, 0);
    // srec_cat sums 0 up to 0x800 with FF fill into two little-endian bytes at 0x900,
    // independently of finch, and gets the same 09 F5.
    ASSERT_EQ(shell("srec_cat plain.hex -intel -fill 0xFF 0 0x800 -checksum-positive-little-endian "
                    "0x900 2 1 -o s.hex -intel"), 0);
    EXPECT_EQ(bytes_at("s.hex", 0x900, 0x902), "09 F5");

    // The whole address space, FF 3F fill pairs: its 2^31 pairs sum to 0
    // modulo 2^32, less the fill under the data, plus the data. Then a range
    // where no page exists, starting at an odd address.
    object("l.obj", text_record(0, {1, 2, 3}));
    write("sums.txt", "0-FFFFFFFF 10-11\n1001-1006 12\n");
    r = finch("-F03FFFh -Csums.txt l.obj l.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    // 2^31 pairs of FF+3F = 0x13E sum to 0x13E × 2^31, which is 0 mod 2^32 because 0x13E is even.
    // Taking away the fill FF 3F FF under addresses 0-2 (0x23D) and adding 1+2+3 leaves -0x237,
    // whose low 16 bits are FDC9.
    EXPECT_NE(r.err.find("16-bit checksum FDC9 placed at 0010"), std::string::npos) << r.err;
    // 1001-1006 starts odd, so the fill there reads 3F FF 3F FF 3F FF: 3 × 0x13E = 0x3BA, low byte
    // BA.
    EXPECT_NE(r.err.find("8-bit checksum BA placed at 0012"), std::string::npos) << r.err;

    // Among these lists, "0-7FF" names no place for the sum, "0-F 10-12" has a three-byte place,
    // and "F-0" runs backwards. Each list fails with 427 or 430.
    for (const char *bad : {"0-7FF", "0 7FF 800", "0-F 10-12", "F-0 10"}) {
        SCOPED_TRACE(bad);
        write("sums.txt", bad);
        r = finch("-Csums.txt l.obj l.hex");
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(r.err.find(msg_tag(427)) != std::string::npos || r.err.find(msg_tag(430)) != std::string::npos)
            << r.err;
    }
}

TEST_F(Finch, SymbolFile)
{
    object("l.obj", sym_record(0x12, "_main") + sym_record(0x12345, "_far") + text_record(0, {1}));
    run_result r = finch("-Sl.sym l.obj l.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    // Values are written in hex, at least four digits, one symbol per line.
    EXPECT_EQ(read("l.sym"), "0012 _main\n12345 _far\n");
    r = finch("-Sl.sym -MA l.obj l.hex");
    // -MA already writes symbols into the output, so a symbol file with it is refused with 410.
    EXPECT_NE(r.err.find(msg_tag(410)), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

struct finch_refusal {
    const char *name;
    std::string file;     // the object file's bytes
    const char *args;     // before the file names
    unsigned message;
};

TEST_F(Finch, RefusesBadInput)
{
    // A valid object, for cases that test only the options.
    std::string good = ident_record() + text_record(0, {1}) + end_record;
    // A raw record is a 16-bit length, then a type byte. Length 513 is refused with 424, and
    // length 20 followed by only 3 bytes with 425. Roundings 3 and 32 fail where 2 passed.
    // 0xFFFFFFFE plus 3 bytes overflows, and __Htext below __Ltext fails too. Data at 0xFFFFFFFF
    // needs a 2^32-byte HL image, beyond the 32-bit length field of HeaderForm. All three give
    // 418.
    const finch_refusal cases[] = {
        {"no end record", ident_record() + text_record(0, {1}), "", 422},
        {"empty file", "", "", 422},
        {"record type 24", ident_record() + record(24, "x") + end_record, "", 423},
        {"513-byte body", ident_record() + u16le(513) + std::string(1, '\1') + std::string(513, '\0'), "", 424},
        {"short body", ident_record() + u16le(20) + std::string(1, '\1') + "abc", "", 425},
        {"text without its psect name", ident_record() + record(1, u32le(0) + "text"), "", 425},
        {"relocation left", ident_record() + text_record(0, {1}) + record(3, u16le(0) + std::string("\5x\0", 3)) +
                                end_record,
         "", 419},
        {"rounding 3", good, "-16,3", 405},
        {"rounding 32", good, "-16,32", 405},
        {"bad record length", good, "-1x", 404},
        {"bad fill", good, "-F12g", 402},
        {"bad base", good, "-B1z", 408},
        {"unknown option", good, "-Q", 529},
        {"bad segment image address", good, "-Az", 406},
        {"bad COFF address", good, "-U1z", 407},
        {"bad warning level", good, "-Wx", 393},
        {"text past the 32-bit space", ident_record() + text_record(0xFFFFFFFE, {1, 2, 3}) + end_record, "-I",
         418},
        {"COFF text ending below its start",
         ident_record() + text_record(0, {1}) + sym_record(0x10, "__Ltext") + sym_record(8, "__Htext") + end_record,
         "-U", 418},
        {"HL header with data in the last byte", ident_record() + text_record(0xFFFFFFFF, {1}) + end_record, "-H",
         418},
    };
    for (const finch_refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing l.hex first makes the existence check speak for this case alone.
        fs::remove(path("l.hex"));
        write("l.obj", c.file);
        run_result r = finch(std::string(c.args) + " l.obj l.hex");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(msg_tag(c.message)), std::string::npos) << r.err;
        EXPECT_FALSE(exists("l.hex"));
    }
    write("l.obj", good);
    std::string before = read("l.obj");
    // The same name as input and output is refused with 378, and the object is left untouched.
    run_result r = finch("l.obj l.obj");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(378)), std::string::npos) << r.err;
    EXPECT_EQ(read("l.obj"), before) << "the object file is never the output";
    r = finch("-Sl.hex l.obj l.hex");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(378)), std::string::npos) << r.err;
    EXPECT_FALSE(exists("l.hex")) << "the output never replaces the symbol file";
    write("sums.txt", "0-0 1\n");
    // "./sums.txt" and "sums.txt" are spelled differently but name one file, and that is still
    // caught.
    r = finch("-C./sums.txt l.obj sums.txt");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(378)), std::string::npos) << r.err;
    EXPECT_EQ(read("sums.txt"), "0-0 1\n") << "the output never replaces the checksum list";
    // A third file name is a usage error, 529.
    r = finch("l.obj a.hex b.hex");
    EXPECT_NE(r.err.find(msg_tag(529)), std::string::npos) << r.err;
}

// A binary form writes every address of its image: one byte at a stray
// address would make a file of gigabytes. An image past the machine's whole
// program space (128 KB for a PIC), or past a stated bound, is refused
// before a byte of it is written.
TEST_F(Finch, ImageFarPastTheMachineIsRefused)
{
    // With data at 0 and at 0x74000002, a binary image would be 0x74000003 bytes.
    const std::string stray = text_record(0, {1, 2}) + text_record(0x74000002, {3});
    const struct {
        const char *name;
        std::string records;
        const char *args;
    } refusals[] = {
        {"binary", stray, "-B"},
        {"68000 header", stray, "-N"},
        {"CP/M-68K with symbols and relocations", stray + sym_record(0, "__Lbss"), "-P -S -L"},
        {"HL header", stray, "-H"},
        {"COFF text from the symbols", text_record(0, {1}) + sym_record(0x74000000, "__Htext"), "-U"},
        {"one byte past the program space", text_record(0, {1}) + text_record(0x20000, {2}), "-B"},
        {"past a stated bound", text_record(0, {1}) + text_record(0xFF, {2}), "-B --max-size=0FFh"},
    };
    // Each case must fail with 1501 and leave neither l.bin nor l.bin.tmp behind.
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        fs::remove(path("l.bin"));
        object("l.obj", c.records);
        run_result r = finch(std::string(c.args) + " l.obj l.bin");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(msg_tag(1501)), std::string::npos) << r.err;
        EXPECT_FALSE(exists("l.bin"));
        EXPECT_FALSE(exists("l.bin.tmp"));
    }
    // 0x1FFFF is the last byte of 128 KB, so the file is exactly 0x20000 bytes; data at 0x20000
    // above was one byte too many.
    object("l.obj", text_record(0, {1}) + text_record(0x1FFFF, {2}));
    run_result r = finch("-B l.obj l.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(path("l.bin")), 0x20000u);
    object("l.obj", stray);
    // HEX holds only written bytes, so the stray address costs one record and is accepted.
    r = finch("-I l.obj l.hex");
    EXPECT_EQ(r.status, 0) << "HEX records hold only the bytes written: " << r.err;
    object("l.obj", text_record(0, {1}) + text_record(0xFF, {2}));
    // A bound of 0x100 bytes admits data at 0xFF, which a bound of 0xFF refused.
    r = finch("-B --max-size=100h l.obj l.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // A zero, a trailing letter and an empty value are each refused with 1502.
    for (const char *bad : {"--max-size=0", "--max-size=12x", "--max-size="}) {
        r = finch(std::string(bad) + " l.obj l.bin");
        EXPECT_NE(r.err.find(msg_tag(1502)), std::string::npos) << bad << r.err;
    }
}

// A device named as the output is written in place, never replaced by a
// renamed plain file; a device that takes nothing fails the run.
TEST_F(Finch, DeviceOutputStaysADevice)
{
    write("l.obj", ident_record() + text_record(0, {1}) + end_record);
    // /dev/null takes the output and the run succeeds. /dev/full refuses writes, which fails the
    // run with 739.
    run_result r = finch("l.obj /dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    r = finch("l.obj /dev/full");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(msg_tag(739)), std::string::npos) << r.err;
    // Afterwards both are still character devices, not plain files.
    for (const char *device : {"/dev/null", "/dev/full"})
        EXPECT_TRUE(fs::is_character_file(device)) << device;
}

// -E<file> sends the messages to the end of that file; -W below -9 is
// ignored with a warning.
TEST_F(Finch, MessageOptions)
{
    write("l.obj", ident_record() + text_record(0, {1}));
    write("errs.txt", "earlier line\n");
    // -E followed by a name appends messages to that file instead of choosing the MS-DOS form. The
    // object lacks an end record, so 422 goes to errs.txt after its earlier line, and standard
    // error stays empty.
    run_result r = finch("-Eerrs.txt l.obj l.hex");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read("errs.txt").substr(0, 13), "earlier line\n");
    EXPECT_NE(read("errs.txt").find(msg_tag(422)), std::string::npos) << read("errs.txt");

    object("l.obj", text_record(0, {1}));
    // -W-10 is below -9, so it draws a 523 warning and the run still succeeds.
    r = finch("-W-10 l.obj l.hex");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(msg_tag(523)), std::string::npos) << r.err;
}

TEST_F(Finch, DefaultNamesAndCommandFile)
{
    object("l.obj", text_record(0, {1}));
    write("cmd", "-I\nl.obj out.hex\n");
    // @cmd takes the arguments from the file, here over two lines.
    run_result r = finch("@cmd");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("out.hex"), ":0100000001FE\n:00000001FF\n");
    // With no arguments the default names apply: l.obj to l.hex.
    r = finch("");
    EXPECT_EQ(r.status, 0) << r.err;   // no arguments on standard input: l.obj to l.hex
    EXPECT_TRUE(exists("l.hex"));
    // -B alone writes l.com, here the single byte 1.
    r = finch("-B");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("l.com"), "\1");
}

// ---------------------------------------------------------------------------
// The paged image, with room for two buffers only
// ---------------------------------------------------------------------------

static unsigned exits;
// Counts calls instead of ending the process; the paged image test checks that the count stays 0.
void tool_exit(int status)
{
    exits++;
    (void)status;
}

TEST(FinchImage, PagesGoToTheSwapFileAndComeBack)
{
    // The options, the byte order and the buffer limit are global, so they are reset: fill 0x3FFF,
    // little-endian, and only two page buffers.
    opt = finch_options{};
    opt.fill = 0x3FFF;
    obj_order = order_little;
    image_set_buffer_limit(2);
    image_init();
    // Page numbers are address >> 10. The addresses touch pages 0, 1 and 2 (0x7FE's four bytes
    // cross 0x800), 0x40 and 0x3FFFFF, and page 1 again through 0x400. With two buffers, the
    // others must go to the swap file.
    const uint32_t addresses[] = {0x0, 0x7FE, 0x10000, 0xFFFFFC00, 0x400};
    for (uint32_t a : addresses) {
        // Each store writes the address itself big-endian, so every byte read back can be checked
        // against its address.
        uint8_t data[4] = {(uint8_t)(a >> 24), (uint8_t)(a >> 16), (uint8_t)(a >> 8), (uint8_t)a};
        image_store(a, data, 4);
    }
    // Only two buffers exist, however many pages were touched.
    EXPECT_EQ(image_buffers_allocated(), 2u);
    EXPECT_TRUE(image_swap_used());
    for (uint32_t a : addresses) {
        SCOPED_TRACE(a);
        bool written;
        EXPECT_EQ(image_byte(a + 3, &written), (uint8_t)a);
        EXPECT_TRUE(written);
        EXPECT_EQ(image_byte(a, &written), (uint8_t)(a >> 24));
    }
    // Across a page border: both pages hold their part and their flags.
    bool written;
    // 0x7FE received 00 00 07 FE, so 0x800 holds 07 on page 2 while 0x7FE-0x7FF stay on page 1.
    EXPECT_EQ(image_byte(0x800, &written), 0x07);
    EXPECT_TRUE(written);
    EXPECT_EQ(image_byte(0x802, &written), 0xFF) << "fill, low byte at an even address";
    EXPECT_FALSE(written);
    EXPECT_EQ(image_byte(0x803, &written), 0x3F) << "fill, high byte at an odd address";
    // One past the last written byte, 0xFFFFFC03 + 1.
    EXPECT_EQ(image_high(), 0xFFFFFC04ull);
    std::vector<uint32_t> numbers = image_page_numbers();
    // Ascending page numbers, each listed once, though page 1 was written twice.
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 0x40, 0x3FFFFF}));
    page *p = image_page(1);
    // Page 1 spans 0x400 up to 0x800, so a page is 1 KB.
    EXPECT_EQ(p->lo, 0x400u);
    EXPECT_EQ(p->hi, 0x800u);
    image_close();
    EXPECT_EQ(exits, 0u);
    // The buffer limit is global; restoring the default keeps later tests in the same process at
    // the normal count.
    image_set_buffer_limit(PAGE_BUFFERS);
}
