// Tests of the object-record layer: byte-order maps, framing limits, the
// bounded cursor, the version rules of XPSECT and IDENT, and library
// directories. Expected bytes are worked out by hand from the record layouts.
#include "objfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A temporary stream holding the given bytes, positioned at the start.
FILE *stream_of(const std::vector<uint8_t> &bytes)
{
    FILE *f = tmpfile();
    // An empty vector may have no buffer, so nothing is written for it; the rewind then puts the
    // first read at byte 0 whatever was written.
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

// Reads the stream back from its start, byte by byte, so a test sees everything a writer left,
// wherever the writer stopped.
std::vector<uint8_t> stream_bytes(FILE *f)
{
    std::vector<uint8_t> out;
    rewind(f);
    int ch;
    while ((ch = fgetc(f)) != EOF)
        out.push_back((uint8_t)ch);
    return out;
}

TEST(ObjOrder, AccessorsFollowTheMaps)
{
    struct row {
        const char *what;
        byte_order order;
        std::vector<uint8_t> u32_bytes;   // 0x11223344 written
        std::vector<uint8_t> u16_bytes;   // 0xA1B2 written
        std::vector<uint8_t> u24_bytes;   // 0x556677 written into 4 zero bytes:
                                          // positions map32[b..b+2], b = (map32[0] != 0)
    };
    // Worked for "middle": map32 {1,0,2,3} swapped per word is {1,0,3,2}, so 0x44 (worth 1) goes
    // to position 1, 0x33 to 0, 0x22 to 3 and 0x11 to 2. For u24, map32[0] is 1, so b is 1 and
    // 0x77, 0x66, 0x55 land at positions 0, 3 and 2.
    const row rows[] = {
        {"little", order_little, {0x44, 0x33, 0x22, 0x11}, {0xB2, 0xA1}, {0x77, 0x66, 0x55, 0}},
        {"big", order_big, {0x11, 0x22, 0x33, 0x44}, {0xA1, 0xB2}, {0x55, 0x66, 0x77, 0}},
        // word-swapped: low word first, each word big-endian
        {"middle", {{1, 0, 3, 2}, {1, 0}}, {0x33, 0x44, 0x11, 0x22}, {0xA1, 0xB2}, {0x77, 0, 0x55, 0x66}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The same four bytes are reused: put_u16 rewrites only the first two, and only those two
        // are compared.
        uint8_t b[4] = {};
        put_u32(b, 0x11223344, r.order);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 4), r.u32_bytes);
        EXPECT_EQ(get_u32(b, r.order), 0x11223344u);
        put_u16(b, 0xA1B2, r.order);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 2), r.u16_bytes);
        EXPECT_EQ(get_u16(b, r.order), 0xA1B2u);
        // A fresh zeroed buffer, so the one byte put_u24 leaves alone must still read 0 and all
        // four bytes can be compared.
        uint8_t c[4] = {};
        put_u24(c, 0x556677, r.order);
        EXPECT_EQ(std::vector<uint8_t>(c, c + 4), r.u24_bytes);
        EXPECT_EQ(get_u24(c, r.order), 0x556677u);
    }
}

TEST(ObjOrder, OnlyPermutationsAreValid)
{
    EXPECT_TRUE(order_is_valid(order_little));
    EXPECT_TRUE(order_is_valid(order_big));
    EXPECT_FALSE(order_is_valid({{0, 1, 2, 4}, {0, 1}}));   // position outside the field
    EXPECT_FALSE(order_is_valid({{0, 0, 2, 3}, {0, 1}}));   // one byte twice
    // The same two failures, a repeated position and one outside the field, for the 2-byte map.
    EXPECT_FALSE(order_is_valid({{0, 1, 2, 3}, {1, 1}}));
    EXPECT_FALSE(order_is_valid({{0, 1, 2, 3}, {0, 2}}));
}

TEST(ObjFraming, BodyLimitsAndShortFiles)
{
    // 509 body bytes are read; 510 are refused without touching the buffer.
    for (unsigned length : {0u, 1u, 509u, 510u, 600u}) {
        SCOPED_TRACE(length);
        // Header: the length as a little-endian u16, low byte first, then the type; 600 gives
        // 0x58, 0x02.
        std::vector<uint8_t> bytes = {(uint8_t)length, (uint8_t)(length >> 8), REC_TEXT};
        bytes.resize(3 + length, 0xAB);
        FILE *f = stream_of(bytes);
        obj_record r;
        ASSERT_EQ(obj_read_header(f, &r), OBJ_OK);
        EXPECT_EQ(r.length, length);
        EXPECT_EQ(obj_read_body(f, &r), length <= 509 ? OBJ_OK : OBJ_TOO_LONG);
        // OBJ_TOO_LONG leaves the stream before the body, so skipping exactly r.length bytes must
        // land at the end and the next header read must find no byte.
        if (length > 509) {
            EXPECT_EQ(obj_skip_body(f, r.length), OBJ_OK);
        }
        EXPECT_EQ(obj_read_header(f, &r), OBJ_END_OF_FILE);
        fclose(f);
    }
    struct row {
        std::vector<uint8_t> bytes;
        obj_status header, body;
    };
    // An empty file has no header, one or two bytes a short header; the last header promises 5
    // body bytes and only 2 follow. The body column is checked only when the header reads.
    const row rows[] = {
        {{}, OBJ_END_OF_FILE, OBJ_OK},
        {{5}, OBJ_SHORT_HEADER, OBJ_OK},
        {{5, 0}, OBJ_SHORT_HEADER, OBJ_OK},
        {{5, 0, REC_SYM, 1, 2}, OBJ_OK, OBJ_SHORT_BODY},
    };
    for (const row &r : rows) {
        FILE *f = stream_of(r.bytes);
        obj_record rec;
        obj_status h = obj_read_header(f, &rec);
        EXPECT_EQ(h, r.header) << r.bytes.size();
        if (h == OBJ_OK) {
            EXPECT_EQ(obj_read_body(f, &rec), r.body);
        }
        fclose(f);
    }
    EXPECT_FALSE(obj_type_valid(0));
    EXPECT_TRUE(obj_type_valid(1));
    EXPECT_TRUE(obj_type_valid(23));
    EXPECT_FALSE(obj_type_valid(24));
}

TEST(ObjFraming, WriterKeepsTheLimit)
{
    FILE *f = tmpfile();
    // The refused 510-byte write must leave no byte behind, so the stream holds just the END
    // record: length 2, type 6, body 1, 2.
    uint8_t body[510] = {1, 2};
    EXPECT_EQ(obj_write_record(f, REC_END, body, 2), OBJ_OK);
    EXPECT_EQ(obj_write_record(f, REC_TEXT, body, 510), OBJ_TOO_LONG);
    EXPECT_EQ(stream_bytes(f), (std::vector<uint8_t>{2, 0, 6, 1, 2}));
    fclose(f);

    obj_builder b;
    build_start(b);
    // 127 u32 values fill 508 bytes; one u8 reaches the 509-byte limit without overflow, and the
    // next one is refused with the length kept at 509.
    for (int i = 0; i < 127; i++)
        build_u32(b, 0);
    EXPECT_EQ(b.length, 508u);
    build_u8(b, 1);
    EXPECT_FALSE(b.overflow);
    build_u8(b, 1);
    EXPECT_TRUE(b.overflow);
    EXPECT_EQ(b.length, 509u);
}

TEST(ObjCursor, NeverReadsPastTheBody)
{
    const uint8_t body[] = {1, 2, 3, 'a', 'b'};   // a name without its zero
    // Only three bytes are in the cursor: the first u16 takes bytes 1 and 2 little-endian, giving
    // 0x0201.
    obj_cursor c = cur_open(body, 3, order_little);
    EXPECT_EQ(cur_u16(c), 0x0201u);
    EXPECT_EQ(cur_u16(c), 0u);      // only one byte left
    EXPECT_TRUE(c.bad);
    EXPECT_EQ(cur_u8(c), 0u);       // stays bad

    // Two bytes with no zero among them, so the name cannot end inside the body.
    obj_cursor n = cur_open(body + 3, 2, order_little);
    EXPECT_STREQ(cur_name(n), "");
    EXPECT_TRUE(n.bad);

    const uint8_t named[] = {'x', 0, 'y', 0};
    // Two names back to back: each read stops just past its own zero, and the second ends exactly
    // at the body's end.
    obj_cursor m = cur_open(named, 4, order_little);
    EXPECT_STREQ(cur_name(m), "x");
    EXPECT_STREQ(cur_name(m), "y");
    EXPECT_TRUE(cur_at_end(m));
    EXPECT_FALSE(m.bad);
}

TEST(ObjRecords, IdentVersion)
{
    obj_builder b;
    build_start(b);
    build_ident(b, order_big, "PIC14", {3, 10});
    // Body layout: map32 and map16 as raw bytes, the machine name with its zero, then the major
    // and minor version bytes.
    const uint8_t expect[] = {3, 2, 1, 0, 1, 0, 'P', 'I', 'C', '1', '4', 0, 3, 10};
    ASSERT_EQ(b.length, sizeof expect);
    EXPECT_EQ(memcmp(b.body, expect, sizeof expect), 0);
    obj_ident id;
    bool valid;
    ASSERT_TRUE(decode_ident(b.body, b.length, &id, &valid));
    EXPECT_TRUE(valid);
    EXPECT_STREQ(id.machine, "PIC14");
    EXPECT_EQ(version_code(id.version), version_code({3, 10}));
    // 3.10 codes as 3*256+10 = 778 and 3.9 as 777, so the minor number is compared as a number.
    EXPECT_GT(version_code({3, 10}), version_code({3, 9}));
    // One version byte only: the version reads 0.0.
    ASSERT_TRUE(decode_ident(b.body, b.length - 1, &id, &valid));
    EXPECT_EQ(version_code(id.version), 0u);
    // Machine name without its zero: malformed.
    EXPECT_FALSE(decode_ident(b.body, 9, &id, &valid));
}

TEST(ObjRecords, XpsectVersionRules)
{
    // max size 0x100, boundary 2, selector 7, space 1, delta 0, byte 10, type 5,
    // then "text", "CODE", "init".
    obj_builder b;
    build_start(b);
    // Body offsets: max size 0..3, boundary 4..5, selector 6..7, space 8, delta 9, the byte 0xEE
    // at 10, type 11, names from 12.
    build_u32(b, 0x100);
    build_u16(b, 2);
    build_u16(b, 7);
    build_u8(b, 1);
    build_u8(b, 0);
    build_u8(b, 0xEE);
    build_u8(b, 5);
    build_name(b, "text");
    build_name(b, "CODE");
    build_name(b, "init");
    struct row {
        obj_version v;
        unsigned selector, type, space, delta;
        const char *with;
    };
    // Fields appear by version: the selector from 1.0, the type from 1.1, the space from 3.3 and
    // the with-psect from 3.5; the stored delta 0 reads as 1 in every row.
    const row rows[] = {
        {{0, 0}, 0, 0, 0, 1, ""},
        {{1, 0}, 7, 0, 0, 1, ""},
        {{1, 1}, 7, 5, 0, 1, ""},
        {{3, 3}, 7, 5, 1, 1, ""},
        {{3, 4}, 7, 5, 1, 1, ""},     // delta 0 reads as 1
        {{3, 5}, 7, 5, 1, 1, "init"},
        {{3, 10}, 7, 5, 1, 1, "init"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.v.major) + "." + std::to_string(r.v.minor));
        obj_xpsect x;
        ASSERT_TRUE(decode_xpsect(cur_open(b.body, b.length), r.v, &x));
        EXPECT_EQ(x.max_size, 0x100u);
        EXPECT_EQ(x.boundary, 2u);
        EXPECT_EQ(x.selector, r.selector);
        EXPECT_EQ(x.type, r.type);
        EXPECT_EQ(x.space, r.space);
        EXPECT_EQ(x.delta, r.delta);
        EXPECT_STREQ(x.psect, "text");
        EXPECT_STREQ(x.class_name, "CODE");
        EXPECT_STREQ(x.with_psect, r.with);
    }
    // Byte 9 is the delta; a stored 2 is kept at 3.4, where the 0 above read as 1.
    b.body[9] = 2;
    obj_xpsect x;
    ASSERT_TRUE(decode_xpsect(cur_open(b.body, b.length), {3, 4}, &x));
    EXPECT_EQ(x.delta, 2u);
    // Eleven bytes stop before the type byte and every name, so the body is malformed at 3.4.
    EXPECT_FALSE(decode_xpsect(cur_open(b.body, 11), {3, 4}, &x));
}

TEST(ObjRecords, TextAndSymbolEntries)
{
    // A little-endian offset 0x10, the psect name "tx", then every byte left over is text data:
    // two here.
    const uint8_t text[] = {0x10, 0, 0, 0, 't', 'x', 0, 0xAA, 0xBB};
    obj_text t;
    ASSERT_TRUE(decode_text(cur_open(text, sizeof text, order_little), &t));
    EXPECT_EQ(t.offset, 0x10u);
    EXPECT_STREQ(t.psect, "tx");
    EXPECT_EQ(t.data_length, 2u);
    EXPECT_EQ(t.data[1], 0xBB);
    // Six bytes cut the name off before its zero.
    EXPECT_FALSE(decode_text(cur_open(text, 6, order_little), &t));

    obj_builder b;
    build_start(b, order_big);
    // Fields in order value, flags, selector, psect, name; in big order 0x1234 becomes 00 00 12 34
    // and the selector 9 becomes 00 09.
    build_sym_entry(b, {0x1234, 0x10, 9, "text", "_main"}, true);
    const uint8_t expect[] = {0, 0, 0x12, 0x34, 0, 0x10, 0, 9, 't', 'e', 'x', 't', 0, '_', 'm', 'a', 'i', 'n', 0};
    ASSERT_EQ(b.length, sizeof expect);
    EXPECT_EQ(memcmp(b.body, expect, sizeof expect), 0);
    obj_cursor c = cur_open(b.body, b.length, order_big);
    obj_sym_entry e;
    ASSERT_TRUE(decode_sym_entry(c, true, &e));
    EXPECT_EQ(e.value, 0x1234u);
    EXPECT_EQ(e.selector, 9u);
    EXPECT_STREQ(e.name, "_main");
    EXPECT_TRUE(cur_at_end(c));
}

TEST(ObjLibrary, WriteThenReadDirectory)
{
    std::vector<lib_module> mods(2);
    mods[0].name = "a.obj";
    mods[0].length = 3;
    memcpy(mods[0].reserved, "\x09\x09\x09\x09", 4);
    mods[0].symbols = {{0, "_a"}, {1, "_b"}};
    mods[1].name = "b.obj";
    mods[1].length = 2;
    mods[1].symbols = {{0, "_b"}};
    std::vector<std::vector<uint8_t>> bodies = {{1, 2, 3}, {4, 5}};
    FILE *f = tmpfile();
    ASSERT_EQ(lib_write(f, mods, bodies), LIB_OK);
    std::vector<uint8_t> bytes = stream_bytes(f);
    fclose(f);
    // Directory: entry 1 = 12 + 6 ("a.obj") + 8 symbol bytes = 26,
    // entry 2 = 12 + 6 + 4 = 22; 48 in all.
    const std::vector<uint8_t> expect = {
        48, 0, 2, 0,
        8, 0, 2, 0, 3, 0, 0, 0, 9, 9, 9, 9, 'a', '.', 'o', 'b', 'j', 0, 0, '_', 'a', 0, 1, '_', 'b', 0,
        4, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'b', '.', 'o', 'b', 'j', 0, 0, '_', 'b', 0,
        1, 2, 3, 4, 5,
    };
    EXPECT_EQ(bytes, expect);

    FILE *g = stream_of(bytes);
    lib_directory dir;
    ASSERT_EQ(lib_read_directory(g, &dir), LIB_OK);
    fclose(g);
    ASSERT_EQ(dir.modules.size(), 2u);
    EXPECT_EQ(dir.directory_size, 48u);
    // Module starts are derived, not stored: 4 header bytes plus the 48-byte directory gives 52,
    // then 52 plus the first module's 3 bytes gives 55.
    EXPECT_EQ(dir.modules[0].start, 52u);
    EXPECT_EQ(dir.modules[1].start, 55u);
    EXPECT_EQ(dir.modules[1].symbols[0].name, "_b");
    EXPECT_EQ(dir.modules[0].symbols[1].flag, 1u);

    // Damaged copies of the same library.
    struct row {
        const char *what;
        size_t at;          // byte to change, or the new file size when `cut`
        uint8_t value;
        bool cut;
        lib_status expect;
    };
    // Traced: 36 directory bytes stay of 48; the second module needs bytes 55..56, so 56 bytes are
    // too few; byte 8 is module 1's length, and 52+200 passes the end; byte 4 declares a 9-byte
    // symbol list against 8 measured; a third entry starts at the directory's end; a 17-byte
    // directory ends five bytes into "a.obj", before its zero.
    const row rows[] = {
        {"three header bytes", 3, 0, true, LIB_SHORT_HEADER},
        {"directory past the end", 40, 0, true, LIB_SHORT_DIRECTORY},
        {"last module cut short", 56, 0, true, LIB_BAD_MODULE},
        {"module length too big", 8, 200, false, LIB_BAD_MODULE},
        {"symbol list size wrong", 4, 9, false, LIB_BAD_DIRECTORY},
        {"one module more than listed", 2, 3, false, LIB_BAD_DIRECTORY},
        {"name runs past the directory", 0, 17, false, LIB_BAD_DIRECTORY},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row damages a fresh copy of the good library, so exactly one fault is tested at a
        // time.
        std::vector<uint8_t> bad = bytes;
        if (r.cut)
            bad.resize(r.at);
        else
            bad[r.at] = r.value;
        FILE *h = stream_of(bad);
        lib_directory d;
        EXPECT_EQ(lib_read_directory(h, &d), r.expect);
        fclose(h);
    }
}

} // namespace
