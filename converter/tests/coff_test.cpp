// The generic COFF file: its layout checked byte by byte against fields
// computed by hand, round trips through egret's own reader for a
// little-endian PIC machine and a big-endian one with 6-byte line entries,
// and damaged files refused by number.
#include "egret_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

class GenericCoffTest : public EgretTest {
protected:
    const std::string pic = "-P16F877A,PIC14 -NCODE ";
};

std::string le32(uint32_t v) { return {(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }
std::string le16(uint16_t v) { return {(char)v, (char)(v >> 8)}; }
std::string name8(const std::string &n) { return n + std::string(8 - n.size(), '\0'); }

// PIC14 row: little-endian, 8-byte line entries, program words of 2 bytes.
// The model has 2 segments (the class and "code"), so the raw data starts
// at 20 + 2 x 40 + 1 x 40 = 140 (16 bytes), the line entries at 156 (2 of
// 8), the symbols at 172 (5 of 18: .file x.sym + aux, _a, .file m.c +
// aux) and the string table, only its size word, at 262.
TEST_F(GenericCoffTest, GoldenLayout)
{
    write_tiny();
    egret_result r = egret(pic + "x.hex x.sym -ocoff x.cof");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string f = read("x.cof");
    ASSERT_EQ(f.size(), 266u);
    EXPECT_EQ(f.substr(0, 4), std::string("\x34\x12", 2) + le16(1)) << "the magic is big-endian, the rest not";
    EXPECT_EQ(f.substr(8, 12), le32(172) + le32(5) + le16(0) + le16(0x103));
    EXPECT_EQ(f.substr(20, 40), name8("_text0") + le32(0) + le32(0) + le32(16) + le32(140) + le32(0) + le32(156) +
                                    le16(0) + le16(2) + le32(0x20));
    EXPECT_EQ(f.substr(60, 80), std::string(80, '\0'));
    EXPECT_EQ(f.substr(140, 16), std::string(16, (char)0xAB));
    // m.c has no symbols: its lines name its own .file entry (index 3).
    EXPECT_EQ(f.substr(156, 16), le32(3) + le32(0) + le32(2) + le32(3));
    std::string file_entry = name8(".file") + le32(0) + le16(0xFFFE) + le16(0) + "\x67\x01";
    EXPECT_EQ(f.substr(172, 36), file_entry + name8("x.sym") + std::string(10, '\0'));
    EXPECT_EQ(f.substr(208, 18), name8("_a") + le32(4) + le16(1) + le16(0) + std::string("\x02\x00", 2));
    EXPECT_EQ(f.substr(226, 36), file_entry + name8("m.c") + std::string(10, '\0'));
    EXPECT_EQ(f.substr(262), le32(4));
}

// Written from a hand-made program and read back: the same HEX image,
// symbols (long names through the string table), sections and line
// records of two files; the dump lists them.
TEST_F(GenericCoffTest, RoundTripAndDump)
{
    write("p.sym", "_main 10 0 CODE\n_a_rather_long_name 41 0 BANK0\n%segments\ntext 0 7F CODE 0\n"
                   "bank0 40 4F BANK0 40\n%locals\nmain.obj\nmain.c\nloop 20 0 CODE\n10 10 0 CODE\n12 14 0 CODE\n"
                   "15 3E 0 CODE\nutility_functions.c\n7 60 0 CODE\n9 62 0 CODE\n");
    ASSERT_EQ(shell("srec_cat -generate 0 0x100 -repeat-data 0x12 0x34 -o p.hex -Intel").status, 0);
    ASSERT_EQ(egret(pic + "p.hex p.sym -ocoff p.cof").status, 0);
    egret_result r = egret(pic + "p.cof -ovormak back.sym -oihex back.hex");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    EXPECT_EQ(shell("srec_cmp p.hex -Intel back.hex -Intel").status, 0);
    std::string back = read("back.sym");
    for (const char *text : {"_main 10 ", "_a_rather_long_name 41 ", "loop 20 ", "bank0\n"})
        EXPECT_NE(back.find(text), std::string::npos) << text << "\n" << back;
    std::set<std::pair<unsigned, unsigned long>> main_lines = {{10, 0x10}, {12, 0x14}, {15, 0x3E}};
    std::set<std::pair<unsigned, unsigned long>> util_lines = {{7, 0x60}, {9, 0x62}};
    EXPECT_EQ(sym_lines(back, "main.c"), main_lines) << back;
    EXPECT_EQ(sym_lines(back, "utility_functions.c"), util_lines) << back;

    r = egret("-d -v p.cof");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char *text : {"Magic:\t\t0x1234 (PIC12)", "Section 2: bank0: @40 size 0x10 lines 0 flags 0x80 bss",
                             "Section 3: _text0: @0 size 0x100 lines 8", "file name 1 0[1]\tutility_functions.c .file",
                             "_a_rather_long_name = 41: bank0 null", "Symbol: loop (", "00015:\t3E"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

// A big-endian machine with 6-byte line entries and byte addresses,
// chosen by name; the file read back keeps symbols and lines.
TEST_F(GenericCoffTest, BigEndianMachine)
{
    write("m.sym", "_start 100 0 CODE\n%segments\ncode 100 1FF CODE 100\n%locals\nm.obj\nm.c\n4 100 0 CODE\n"
                   "5 104 0 CODE\n");
    ASSERT_EQ(shell("srec_cat -generate 0x100 0x110 -constant 0x4E -o m.hex -Intel").status, 0);
    ASSERT_EQ(egret("-P68k -NCODE m.hex m.sym -ocoff m.cof").status, 0);
    std::string f = read("m.cof");
    ASSERT_GE(f.size(), 20u);
    EXPECT_EQ(f.substr(0, 4), std::string("\x01\x50\x00\x01", 4));
    egret_result r = egret("-NCODE m.cof -ovormak back.sym -oihex back.hex");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(shell("srec_cmp m.hex -Intel back.hex -Intel").status, 0);
    std::string back = read("back.sym");
    EXPECT_NE(back.find("_start 100 "), std::string::npos) << back;
    std::set<std::pair<unsigned, unsigned long>> lines = {{4, 0x100}, {5, 0x104}};
    EXPECT_EQ(sym_lines(back, "m.c"), lines) << back;
    r = egret("-d -v m.cof");
    EXPECT_NE(r.out.find("Magic:\t\t0x150 (Motorola 68K)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("00005:\t104"), std::string::npos) << r.out;
}

// The writer's refusals: no classes, no machine, a machine of no row.
TEST_F(GenericCoffTest, WriterRefusals)
{
    write_tiny();
    struct {
        const char *args;
        unsigned message;
    } cases[] = {
        {"-P16F877A,PIC14 x.hex x.sym -ocoff x.cof", 1661},
        {"-NCODE x.hex x.sym -ocoff x.cof", 1662},
        {"-P16F877A,PIC15 -NCODE x.hex x.sym -ocoff x.cof", 1663},
    };
    for (const auto &c : cases) {
        egret_result r = egret(c.args);
        EXPECT_NE(r.out.find(msg_tag(c.message)), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_FALSE(exists("x.cof")) << c.args;
    }
}

// Cut or lying files end in numbered messages, never a crash; every cut
// and every single-byte change of the golden file is survived.
TEST_F(GenericCoffTest, DamagedFiles)
{
    write_tiny();
    ASSERT_EQ(egret(pic + "x.hex x.sym -ocoff x.cof").status, 0);
    std::string f = read("x.cof");
    auto with = [&](size_t at, const std::string &bytes) { return f.substr(0, at) + bytes + f.substr(at + bytes.size()); };
    damage_case cases[] = {
        {"cut in the header", f.substr(0, 19), 1614},
        {"cut in the symbols", f.substr(0, 200), 1614},
        {"no string table size", f.substr(0, 262), 1614},
        {"string table size below 4", with(262, le32(2)), 1615},
        {"string table past the end", with(262, le32(40)), 1614},
        {"section bytes past the end", with(20 + 20, le32(0x7FFFFFF0)), 1614},
        {"line entries past the end", with(20 + 28, le32(0x7FFFFF00)), 1614},
        {"symbol section out of range", with(208 + 12, le16(9)), 1622},
        {"name offset past the strings", with(208, le32(0) + le32(0x1000)), 1614},
        {"auxiliary entries past the table", with(226 + 17, "\x05"), 1621},
        {"file entry without its name", with(226 + 17, std::string(1, '\0')), 1667},
        {"line names a symbol past the table", with(156, le32(77)), 1668},
        {"unknown storage class", with(208 + 16, "\x6B"), 1618},
    };
    for (const auto &c : cases) {
        write("bad.cof", c.bytes);
        egret_result r = egret(pic + "-icoff bad.cof -oihex out.hex");
        EXPECT_NE(r.out.find(msg_tag(c.message)), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_LT(r.status, 128) << c.what;
        r = egret("-d -v -v -icoff bad.cof");
        EXPECT_LT(r.status, 128) << c.what;
    }
    write("bad.cof", "\x12\x34" + f.substr(2));
    egret_result r = egret(pic + "-icoff bad.cof -oihex out.hex");
    EXPECT_NE(r.out.find(msg_tag(1666)), std::string::npos) << r.out;

    // Cuts and flipped bytes, sampled (the egret fuzz targets try damage
    // at random): a numbered message or a clean read, never a signal.
    for (size_t n = 0; n < f.size(); n += 29) {
        write("cut.cof", f.substr(0, n));
        EXPECT_LT(egret(pic + "-icoff cut.cof -oihex out.hex").status, 128) << "cut at " << n;
    }
    for (size_t i = 0; i < f.size(); i += 7) {
        std::string flipped = f;
        flipped[i] = (char)(flipped[i] ^ 0xFF);
        write("flip.cof", flipped);
        EXPECT_LT(egret(pic + "-icoff flip.cof -oihex out.hex").status, 128) << "byte " << i << " flipped";
    }
}

// A symbol table entry read back from a written file, its first auxiliary
// entry with it.
struct coff_symbol {
    uint32_t index;
    std::string name;
    uint32_t value;
    int16_t section;
    uint16_t type;
    uint8_t sclass, numaux;
    std::string aux;
};

uint32_t get32(const std::string &f, size_t at)
{
    return (uint8_t)f[at] | (uint8_t)f[at + 1] << 8 | (uint8_t)f[at + 2] << 16 | (uint32_t)(uint8_t)f[at + 3] << 24;
}
uint16_t get16(const std::string &f, size_t at) { return (uint16_t)((uint8_t)f[at] | (uint8_t)f[at + 1] << 8); }

// The symbol table of a little-endian file, by name (the last of a name).
std::map<std::string, coff_symbol> coff_symbols(const std::string &f, std::vector<coff_symbol> *all = nullptr)
{
    std::map<std::string, coff_symbol> by_name;
    uint32_t symptr = get32(f, 8), nsyms = get32(f, 12);
    size_t strings = symptr + 18 * (size_t)nsyms;
    for (uint32_t i = 0; i < nsyms && symptr + 18 * (i + 1) <= f.size(); i++) {
        size_t e = symptr + 18 * i;
        coff_symbol s = {i, "", get32(f, e + 8), (int16_t)get16(f, e + 12), get16(f, e + 14), (uint8_t)f[e + 16],
                         (uint8_t)f[e + 17], ""};
        s.name = get32(f, e) ? f.substr(e, 8).c_str() : f.c_str() + strings + get32(f, e + 4);
        if (s.numaux)
            s.aux = f.substr(e + 18, 18);
        by_name[s.name] = s;
        if (all)
            all->push_back(s);
        i += s.numaux;
    }
    return by_name;
}

// A program with an SDB file: structure, union and enumeration variables,
// an array, a pointer, a static, and two functions, one with an auto and
// two nested blocks. The PIC14 row: little-endian, pointers of 4 bytes.
class GenericCoffScopeTest : public GenericCoffTest {
protected:
    void write_program()
    {
        write("main.sdb", "[p PIC14 GLOBOPT ]\n\"1 main.c\n"
                          "[s S1 point 3 `uc 1 x 1 0 `uc 1 y 1 1 `uc 1 f 1 2 :3:2 ]\n"
                          "[u U2 word 2 `ui 1 w 2 0 `uc 2 b 1 0 ]\n[e E3 colour `uc RED 0 GREEN 5 BLUE 6 ]\n"
                          "[v _g `S1 1 e 3 0 ]\n[v _arr `[3S1 1 e 9 0 ]\n[v _pp `*S1 1 e 2 0 ]\n"
                          "[v _gw `U2 1 e 2 0 ]\n[v _gc `E3 1 e 1 0 ]\n[v _cnt `ui 1 s 2 0 ]\n"
                          "\"10\n[v _main `(v 1 e 0 0 ]\n{\n\"11\n[v i `uc 1 a 1 0 ]\n{\n\"12\n[v j `uc 1 a 1 1 ]\n}\n"
                          "{\n\"13\n[v k `uc 1 a 1 1 ]\n}\n\"14\n}\n\"20\n[v _f `(v 1 e 0 0 ]\n{\n\"22\n}\n");
        write("p.sym", "_main 10 0 CODE\n_f 30 0 CODE\n??_main 45 0 BANK0\n_g 40 0 BANK0\n_arr 43 0 BANK0\n"
                       "_pp 4C 0 BANK0\n_gw 4E 0 BANK0\n_gc 50 0 BANK0\n_plain 58 0 BANK0\n"
                       "%segments\ntext 0 7F CODE 0\nbank0 40 5F BANK0 40\n%locals\nmain.obj\nmain.c\n"
                       "_cnt 52 0 BANK0\n10 10 0 CODE\n11 12 0 CODE\n12 14 0 CODE\n13 16 0 CODE\n14 18 0 CODE\n"
                       "20 30 0 CODE\n22 31 0 CODE\n");
        ASSERT_EQ(shell("srec_cat -generate 0 0x100 -repeat-data 0x12 0x34 -o p.hex -Intel").status, 0);
    }
};

// Type words, storage classes, sections and auxiliary entries as computed
// by hand: tags with their members and ".eos" ahead of their first use,
// ".bf"/".ef" with the first and last line, ".bb"/".eb" chained, frame
// variables, and line numbers counted under the function's own symbol.
TEST_F(GenericCoffScopeTest, ScopeEntriesAndTypeWords)
{
    write_program();
    egret_result r = egret(pic + "p.hex p.sym -ocoff p.cof");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string f = read("p.cof");
    std::vector<coff_symbol> all;
    std::map<std::string, coff_symbol> s = coff_symbols(f, &all);
    for (const char *name : {"point", "word", "colour", "_g", "_arr", "_pp", "_gw", "_gc", "_cnt", "_main", "_f", "i",
                             "j", "k", "f", "RED", "BLUE", "_plain"})
        ASSERT_TRUE(s.count(name)) << name;
    auto aux16 = [](const coff_symbol &e, size_t at) { return get16(e.aux, at); };
    auto aux32 = [](const coff_symbol &e, size_t at) { return get32(e.aux, at); };

    // Tags: class 10, 12, 15 in the debug section, size, x_endndx one past
    // their ".eos" (section -1, pointing back at the tag).
    const coff_symbol &point = s["point"];
    EXPECT_EQ(point.sclass, 10);
    EXPECT_EQ(point.section, -2);
    EXPECT_EQ(aux16(point, 6), 3);
    const coff_symbol &eos = all[std::find_if(all.begin(), all.end(), [&](const coff_symbol &e) {
                                    return e.index > point.index && e.name == ".eos";
                                }) - all.begin()];
    EXPECT_EQ(eos.sclass, 102);
    EXPECT_EQ(eos.section, -1);
    EXPECT_EQ(aux32(eos, 0), point.index);
    EXPECT_EQ(aux32(point, 12), eos.index + 1);
    EXPECT_EQ(s["x"].sclass, 8);
    EXPECT_EQ(s["y"].value, 1u);
    EXPECT_EQ(s["y"].type, 12) << "uchar";
    EXPECT_EQ(s["f"].sclass, 18);
    EXPECT_EQ(s["f"].value, 2u + 8 * 2) << "bit 2 of byte 2";
    EXPECT_EQ(aux16(s["f"], 6), 3) << "width";
    EXPECT_EQ(s["word"].sclass, 12);
    EXPECT_EQ(s["w"].sclass, 11);
    EXPECT_EQ(s["w"].type, 13) << "ushort";
    EXPECT_EQ(s["colour"].sclass, 15);
    EXPECT_EQ(s["BLUE"].sclass, 16);
    EXPECT_EQ(s["BLUE"].value, 6u);
    EXPECT_EQ(s["BLUE"].type, 11) << "moe";

    // Variables: base type in bits 0-3, derivations of 2 bits from bit 4.
    struct {
        const char *name;
        uint16_t type;
        uint8_t sclass;
        int16_t section;
        uint32_t tag, size, dimension;
    } vars[] = {
        {"_g", 8, 2, 2, point.index, 3, 0},
        {"_arr", 8 | 3 << 4, 2, 2, point.index, 9, 3},
        {"_pp", 8 | 1 << 4, 2, 2, point.index, 3, 0},
        {"_gw", 9, 2, 2, s["word"].index, 2, 0},
        {"_gc", 10, 2, 2, s["colour"].index, 1, 0},
        {"_main", 1 | 2 << 4, 5, 3, 0, 0, 0},
    };
    for (const auto &v : vars) {
        const coff_symbol &e = s[v.name];
        EXPECT_EQ(e.type, v.type) << v.name;
        EXPECT_EQ(e.sclass, v.sclass) << v.name;
        EXPECT_EQ(e.section, v.section) << v.name;
        EXPECT_EQ(e.numaux, v.tag ? 1 : 0) << v.name;
        if (v.tag) {
            EXPECT_EQ(aux32(e, 0), v.tag) << v.name;
            EXPECT_EQ(aux16(e, 6), v.size) << v.name;
            EXPECT_EQ(aux16(e, 8), v.dimension) << v.name;
        }
    }
    EXPECT_LT(point.index, s["_g"].index) << "the tag comes before its first use";
    EXPECT_EQ(s["_cnt"].sclass, 3);
    EXPECT_EQ(s["_cnt"].type, 13);
    EXPECT_EQ(s["_plain"].sclass, 2) << "a symbol of no SDB entry is written as before";
    EXPECT_EQ(s["_plain"].type, 0);

    // The function: its symbol, ".bf", the auto, two blocks, ".ef".
    uint32_t m = s["_main"].index;
    std::vector<std::string> names;
    for (const coff_symbol &e : all)
        if (e.index > m && e.index < s["_f"].index)
            names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".bf", "i", ".bb", "j", ".eb", ".bb", "k", ".eb", ".ef"}));
    auto at = [&](uint32_t index) {
        return *std::find_if(all.begin(), all.end(), [&](const coff_symbol &e) { return e.index == index; });
    };
    coff_symbol bf = at(m + 1), bb1 = at(m + 4), eb1 = at(m + 7), bb2 = at(m + 9), ef = at(m + 14);
    EXPECT_EQ(bf.sclass, 101);
    EXPECT_EQ(bf.value, 0x10u);
    EXPECT_EQ(bf.section, -2);
    EXPECT_EQ(aux16(bf, 4), 10) << "first line";
    uint32_t next_bf = s["_f"].index + 1;
    EXPECT_EQ(at(next_bf).name, ".bf");
    EXPECT_EQ(aux32(bf, 12), next_bf) << "the next function's .bf";
    EXPECT_EQ(s["i"].sclass, 1);
    EXPECT_EQ(s["i"].section, -1);
    EXPECT_EQ(s["i"].value, 0x45u) << "??_main + 0";
    EXPECT_EQ(s["i"].type, 12);
    EXPECT_EQ(bb1.sclass, 100);
    EXPECT_EQ(aux16(bb1, 4), 11);
    EXPECT_EQ(aux16(eb1, 4), 12);
    EXPECT_EQ(aux32(bb1, 12), bb2.index) << "the next block of the scope";
    EXPECT_EQ(aux32(bb2, 12), ef.index) << "the last block: the closing .ef";
    EXPECT_EQ(ef.name, ".ef");
    EXPECT_EQ(ef.value, 0x18u) << "the record of the last line";
    EXPECT_EQ(aux16(ef, 4), 14);

    // Line numbers of the code section: {_main, 0} and its five lines.
    // Sections: BANK0, bank0, then _text0.
    uint32_t lnnoptr = get32(f, 20 + 40 * 2 + 28);
    ASSERT_EQ(get16(f, 20 + 40 * 2 + 34), 9);
    EXPECT_EQ(get32(f, lnnoptr), m);
    EXPECT_EQ(get32(f, lnnoptr + 4), 0u);
    EXPECT_EQ(get32(f, lnnoptr + 8), 0x10u);
    EXPECT_EQ(get32(f, lnnoptr + 12), 10u);
    EXPECT_EQ(get32(f, lnnoptr + 48), s["_f"].index);

    // Read back: the scope entries are passed over without a warning, the
    // symbols, lines and image kept; the dump shows the types in words.
    r = egret(pic + "p.cof -ovormak back.sym -oihex back.hex");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    EXPECT_EQ(shell("srec_cmp p.hex -Intel back.hex -Intel").status, 0);
    std::string back = read("back.sym");
    for (const char *text : {"_main 10 ", "_cnt 52 ", "_gw 4E ", "_plain 58 "})
        EXPECT_NE(back.find(text), std::string::npos) << text << "\n" << back;
    EXPECT_EQ(sym_lines(back, "main.c"), sym_lines(read("p.sym"), "main.c")) << back;
    r = egret("-d -v p.cof");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char *text : {"structure tag 1 3[1]\tpoint: tag 0, size 3, index ", "bit field 1 3[1]\tf = 12: size 3",
                             "external symbol 1 9[3]\t_arr = 43: bank0 array [3] of struct [",
                             "external symbol 1 4[1]\t_pp = 4C: bank0 pointer to struct [",
                             "member of enumeration 0 0[1]\tGREEN = 5: moe", "automatic variable 0 1[1]\ti = 45: uchar",
                             "function returning void", ".bb = 0: (abs): line 11, index "})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;

    // Damage to this richer file: cuts and flipped bytes, sampled.
    for (size_t n = 0; n < f.size(); n += 97) {
        write("cut.cof", f.substr(0, n));
        EXPECT_LT(egret(pic + "-icoff cut.cof -oihex out.hex").status, 128) << "cut at " << n;
    }
    for (size_t i = 3; i < f.size(); i += 41) {
        std::string flipped = f;
        flipped[i] = (char)(flipped[i] ^ 0xFF);
        write("flip.cof", flipped);
        EXPECT_LT(egret("-d -v -v flip.cof").status, 128) << "byte " << i << " flipped";
    }
}

// PIC30 and PIC24: file names with '\', the frame pointer entry after
// ".bf", lines of the constant and initialised-data psects left out, of
// the records of one line only the lowest address; a function with no line
// record after its last line ends one address unit past its start.
TEST_F(GenericCoffTest, Pic30Rules)
{
    std::filesystem::create_directory(dir + "/src");
    write("m.sdb", "[p dsPIC ]\n\"1 src/m.c\n\"10\n[v _main `(v 1 e 0 0 ]\n{\n\"11\n[v i `ui 1 a 2 4 ]\n\"13\n}\n"
                   "\"20\n[v _f `(v 1 e 0 0 ]\n{\n\"22\n}\n");
    write("p.sym", "_main 10 0 CODE\n_f 30 0 CODE\n__Lctext 20 0 CODE\n__Hctext 21 0 CODE\n%segments\n"
                   "text 0 7F CODE 0\n%locals\nm.obj\nsrc/m.c\n10 10 0 CODE\n10 12 0 CODE\n10 14 0 CODE\n"
                   "11 16 0 CODE\n12 20 0 CODE\n13 18 0 CODE\n");
    ASSERT_EQ(shell("srec_cat -generate 0 0x100 -constant 0 -o p.hex -Intel").status, 0);
    egret_result r = egret("-P30F4011,PIC30 -NCODE p.hex p.sym -ocoff p.cof");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string f = read("p.cof");
    EXPECT_EQ(f.substr(0, 2), "\x36\x12");
    std::vector<coff_symbol> all;
    std::map<std::string, coff_symbol> s = coff_symbols(f, &all);
    ASSERT_TRUE(s.count(".file") && s.count("___FP") && s.count("_main") && s.count("_f"));
    EXPECT_EQ(s[".file"].aux.substr(0, 8), "src\\m.c" + std::string(1, '\0'));
    const coff_symbol fp = *std::find_if(all.begin(), all.end(), [](const coff_symbol &e) { return e.name == "___FP"; });
    EXPECT_EQ(fp.index, s["_main"].index + 3) << "right after .bf and its auxiliary entry";
    EXPECT_EQ(fp.value, 15u);
    EXPECT_EQ(fp.section, -1);
    EXPECT_EQ(fp.type, 4);
    EXPECT_EQ(fp.sclass, 4);
    EXPECT_EQ(fp.numaux, 0);
    std::vector<uint32_t> ef_values;
    for (const coff_symbol &e : all)
        if (e.name == ".ef")
            ef_values.push_back(e.value);
    EXPECT_EQ(ef_values, (std::vector<uint32_t>{0x18, 0x32}));

    // The only section, _text0.
    uint32_t lnnoptr = get32(f, 20 + 28);
    std::vector<std::pair<uint32_t, uint32_t>> lines;
    for (uint16_t n = 0; n < get16(f, 20 + 34); n++)
        lines.push_back({get32(f, lnnoptr + 8 * n), get32(f, lnnoptr + 8 * n + 4)});
    EXPECT_EQ(lines, (std::vector<std::pair<uint32_t, uint32_t>>{{s["_main"].index, 0}, {0x10, 10}, {0x16, 11}, {0x18, 13}}));
    EXPECT_EQ(r.out.find(msg_tag(1665)), std::string::npos) << "lines left out on purpose are not reported\n" << r.out;
}

// The driver's --output=cof on a C program, read back by egret: the same
// HEX image and the linker's line records of the source.
TEST_F(GenericCoffTest, DriverOutputReadBack)
{
    write("prog.c", "unsigned char counter;\nint add(int a, int b)\n{\n    return a + b;\n}\n\n"
                    "void main(void)\n{\n    unsigned char i;\n    for (i = 0; i < 2; i++)\n"
                    "        counter += add(i, 5);\n    while (1)\n        ;\n}\n");
    egret_result r = shell(std::string(ZEPH_BUILD_DIR) + "/bin/zeph --chip=16F877A --output=cof prog.c");
    ASSERT_EQ(r.status, 0) << r.out;
    r = egret(pic + "prog.cof -ovormak back.sym -oihex back.hex");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(shell("srec_cmp prog.hex -Intel back.hex -Intel").status, 0);
    std::set<std::pair<unsigned, unsigned long>> lines = sym_lines(read("prog.sym"), "prog.c");
    EXPECT_GT(lines.size(), 4u);
    EXPECT_EQ(sym_lines(read("back.sym"), "prog.c"), lines) << read("back.sym");
}

} // namespace
