// Placement tests of heron: the driver's kind of argument set for a
// mid-range chip with objects shaped like the start-up code and the code
// generator's output, and tables of -A, -S, -C, -P, first-fit and selector
// cases. Addresses are worked out by hand; symbol-file values are in address
// units (bytes divided by the class delta).
#include "objbuild.h"

using namespace fx;

namespace {

// A global psect of a class with `n` bytes of data (RAM psects: a TEXT record
// without data declares the size).
void add_psect(module &m, const std::string &name, const std::string &cls, unsigned delta, unsigned space,
               unsigned n, bool data = true, unsigned flags = 0x10, unsigned boundary = 0)
{
    m.psect(name, flags).xpsect(name, cls, delta, space, 0, boundary);
    if (data) {
        for (unsigned at = 0; at < n; at += 256)
            m.text(at, name, bytes(std::min(256u, n - at), (uint8_t)(0xA0 + n)));
    } else
        m.text(n, name, {});
}

// A link's outcome: with `message`, that one report and its text in
// `lines`; else a clean link whose symbol file holds `lines`.
void expect_link(const tool_result &res, const tool_workdir &w, unsigned message, const char *lines)
{
    if (message) {
        EXPECT_NE(res.status, 0);
        EXPECT_EQ(tool_count_reported(res, message), 1u) << res.err;
        EXPECT_NE(res.err.find(lines), std::string::npos) << res.err;
        return;
    }
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    expect_lines(tool_read(w.at("out.sym")), lines);
}

const char midrange_args[] =
    "-ACODE=0-7FFhx4 -ABANK0=20h-6Fh -ABANK1=0A0h-0EFh -ACOMMON=70h-7Fh -ACONFIG=2007h-2007h "
    "-DCODE=2 -DCONFIG=2 -preset_vec=0h,init,end_init,maintext -pstrings=CODE -ptemp=-COMMON "
    "-prbss_0=BANK0 -pnvram=BANK0 -pconfig=CONFIG -H+ -Q16F877A -oout.obj startup.obj main.obj";

// reset_vec 0-1, init 2, end_init 3, maintext 4-6 (words); strings first fit
// at 7-8; text0 (main.obj's own psect) first fit at 9-0Dh; temp at the top of
// COMMON (7Eh); rbss_0 at 20h, nvram (empty) after it; config at 2007h.
const char midrange_symbols[] =
    "__S0 2008 0 ABS\n__S1 80 0 ABS\n_main 9 0 CODE\n"
    "__Hmaintext 7 0 CODE\n__Lmaintext 4 0 CODE\n__Hrbss_0 23 0 BANK0\n__Lrbss_0 20 0 BANK0\n"
    "__Htemp 80 0 COMMON\n__Ltemp 7E 0 COMMON\n__Hinit 3 0 CODE\n__Linit 2 0 CODE\n"
    "__Hreset_vec 2 0 CODE\n__Lreset_vec 0 0 CODE\n__Hconfig 2008 0 CONFIG\n__Lconfig 2007 0 CONFIG\n"
    "__Hend_init 4 0 CODE\n__Lend_init 3 0 CODE\n__Hstrings 9 0 CODE\n__Lstrings 7 0 CODE\n"
    "__Hnvram 23 0 BANK0\n__Lnvram 23 0 BANK0\n"
    "%segments\nreset_vec 0 D CODE 0\ntemp 7E 7F COMMON 7E\nrbss_0 20 22 BANK0 20\nconfig 2007 2007 CONFIG 2007\n"
    "%locals\n";

TEST(HeronPlacement, MidRangeChip)
{
    tool_workdir w;
    module s;
    s.ident();
    add_psect(s, "reset_vec", "CODE", 2, 0, 4);
    add_psect(s, "init", "CODE", 2, 0, 2);
    add_psect(s, "end_init", "CODE", 2, 0, 2);
    add_psect(s, "maintext", "CODE", 2, 0, 0, false);
    add_psect(s, "strings", "CODE", 2, 0, 0, false);
    add_psect(s, "temp", "COMMON", 1, 1, 2, false);
    add_psect(s, "rbss_0", "BANK0", 1, 1, 0, false);
    add_psect(s, "nvram", "BANK0", 1, 1, 0, false);
    add_psect(s, "config", "CONFIG", 2, 0, 0, false);
    s.start(0, "reset_vec").end();
    module m;
    m.ident();
    add_psect(m, "maintext", "CODE", 2, 0, 6);
    add_psect(m, "text0", "CODE", 2, 0, 10, true, 0x00);
    add_psect(m, "strings", "CODE", 2, 0, 4);
    add_psect(m, "rbss_0", "BANK0", 1, 1, 3, false);
    add_psect(m, "config", "CONFIG", 2, 0, 2);
    m.sym({{"_main", 0, 0x10, "text0"}}).end();
    write_file(w.at("startup.obj"), s.out);
    write_file(w.at("main.obj"), m.out);
    tool_result res = tool_program_shell(w.path, "heron", midrange_args);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(tool_read(w.at("l.sym")), midrange_symbols);
    std::string dump = dump_object(read_file(w.at("out.obj")));
    for (const char *line : {"TEXT 0 reset_vec A4 A4 A4 A4\n", "TEXT 4 init A2 A2\n", "TEXT 6 end_init A2 A2\n",
                             "START 0 reset_vec\n", "TEXT 8 maintext A6 A6 A6 A6 A6 A6\n",
                             "TEXT 12 text0 AA AA AA AA AA AA AA AA AA AA\n", "TEXT E strings A4 A4 A4 A4\n",
                             "TEXT 400E config A2 A2\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;

    // The map's class table, read back by the driver, in words for CODE.
    tool_result mapped = tool_program_shell(w.path, "heron", std::string("-Mmap.txt ") + midrange_args);
    EXPECT_EQ(mapped.status, 0) << mapped.err;
    std::string map = tool_read(w.at("map.txt"));
    const char *total =
        "TOTAL           Name          Link     Load   Length  Space\n"
        "        CLASS   CODE           \n"
        "                reset_vec        0        0        2     0\n"
        "                init             2        2        1     0\n"
        "                end_init         3        3        1     0\n"
        "                maintext         4        4        3     0\n"
        "                strings          7        7        2     0\n"
        "                text0            9        9        5     0\n\n"
        "        CLASS   BANK0          \n"
        "                rbss_0          20       20        3     1\n\n"
        "        CLASS   BANK1          \n\n"
        "        CLASS   COMMON         \n"
        "                temp            7E       7E        2     1\n\n"
        "        CLASS   CONFIG         \n"
        "                config        2007     2007        1     0\n\n\n\n"
        "SEGMENTS        Name           Load    Length   Top     Selector    Space Class Delta\n\n"
        "                reset_vec       000000  00000E  00000E         0       0  CODE        2\n";
    EXPECT_NE(map.find(total), std::string::npos) << map;
    expect_lines(map, "Machine type is 16F877A|"
                      "main.obj        maintext         4        4        3       0     0|"
                      "        CODE             000E-1FFF     2|        BANK0            0023-006F");
}

// One module with psects a (4 bytes), b (2 bytes) and big (0x700 bytes), all
// global in class CODE, delta 1, and a symbol at the start of each.
module three_psects(unsigned big_size = 0x700, unsigned b_boundary = 0)
{
    module m;
    m.ident();
    add_psect(m, "a", "CODE", 1, 0, 4);
    add_psect(m, "b", "CODE", 1, 0, 2, true, 0x10, b_boundary);
    add_psect(m, "big", "CODE", 1, 0, big_size);
    m.sym({{"sa", 0, 0x10, "a"}, {"sb", 0, 0x10, "b"}, {"sbig", 0, 0x10, "big"}});
    m.start(0, "a").end();
    return m;
}


TEST(HeronPlacement, PlacementCases)
{
    struct row {
        const char *options;
        const char *lines;    // lines of the symbol file ("name value load-offset")
        unsigned message;     // message expected, 0 none
        int status;
    };
    const row rows[] = {
        // numbers: decimal unless "0x", "h", "o"/"q"; a last "d" is a suffix
        {"-Pa=0x1F,b,big", "sa 1F 0", 0, 0},
        {"-Pa=1Fh,b,big", "sa 1F 0", 0, 0},
        {"-Pa=ffh,b,big", "sa FF 0", 0, 0},
        {"-Pa=17o,b,big", "sa F 0", 0, 0},
        {"-Pa=17q,b,big", "sa F 0", 0, 0},
        {"-Pa=100,b,big", "sa 64 0", 0, 0},
        {"-Pa=100d,b,big", "sa 64 0", 0, 0},
        {"-Pa=ff", "", 451, 1},
        {"-Pa=18o", "", 451, 1},
        {"-Pa=4294967296", "", 451, 1},
        // -P kinds
        {"-Pa=10h,b,big", "sa 10 0|sb 14 0|sbig 16 0|__La 10 0|__Hbig 716 0", 0, 0},
        {"-Pa=10h -Pb=a -Pbig=300h", "sa 10 0|sb 14 0|sbig 300 0", 0, 0},
        {"-Pa=10h+200h,b -Pbig=1000h", "sa 200 0|sb 204 0", 0, 0},
        {"-Pa=11h%100h,b,big", "sa 100 0|sb 104 0|sbig 106 0", 0, 0},
        {"-Pa=10h/2000h,b,big", "sa 10 1FF0|__Ba 1FF0 1FF0|sb 14 1FF0|__Bb 1FF0 1FF0", 0, 0},
        {"-ACODE=0-0FFFh -Pa=CODE,b=CODE,big=CODE", "sa 0 0|sb 4 0|sbig 6 0", 0, 0},
        {"-ACODE=0-0FFFh -Pa=-CODE", "sa FFC 0|sbig 0 0|sb 700 0", 0, 0},
        // downwards from an address: each item ends where the one before starts
        {"-Pa=-1000h,b,big", "sa FFC 0|sb FFA 0|sbig 8FA 0|__Hbig FFA 0", 0, 0},
        {"-Pa=-1000h/2000h", "sa FFC 1004|__Ba 1004 1004", 526, 0},
        {"-Pa=-2,b", "", 1391, 1},
        {"-Pa=-10h,b,big", "", 1391, 1},
        {"-Pnothere=10h", "", 450, 1},
        {"-Pa=10h,a=20h,b,big", "", 493, 1},
        {"-Pa+b+a=10h,big", "", 493, 1},
        {"-Pa=10h,b,big,", "", 492, 1},
        {"'-Pa=10h;b'", "", 494, 1},
        {"-Pa=@", "", 451, 1},
        {"-Pa=10h+x", "", 452, 1},
        {"-Pa=10h%", "", 453, 1},
        {"-Pa=./.", "", 454, 1},
        // first fit: the largest psect first, then a and b in psect order
        {"-ACODE=0-7FFhx4", "sbig 0 0|sa 700 0|sb 704 0", 0, 0},
        {"-ACODE=0-7FFh-0FFFh", "sbig 0 0|sa 700 0|sb 704 0", 0, 0},
        {"-ACODE=0-7FFh/2000hx2", "sbig 0 2000|sa 700 2000|sb 704 2000", 0, 0},
        {"-ACODE=0-0FFh,200h-2FFh", "sa 0 0|sb 4 0", 1760, 1},   // the class is too small
        {"-ACODE=0-3FFh,800h-0BFFh", "sa 0 0|sb 4 0", 1828, 1},  // room enough, but in pieces
        {"-ACODE=0-0FFFh -Pbig=CODE -ACODE2=0-0Fh -Pa=CODE2", "", 1346, 1},
        // class options
        {"-SCODE=100h -ACODE=0-7FFhx4", "", 497, 1},
        {"-SCODE=0", "", 438, 1},
        {"-SCODE", "", 437, 1},
        {"-DCODE=0", "", 440, 1},
        {"-ACODE", "", 441, 1},
        {"-ACODE=", "", 442, 1},
        {"-ACODE=x-1", "", 443, 1},
        {"-ACODE=0:1", "", 444, 1},
        {"-ACODE=10h-0Fh", "", 445, 1},
        {"-ACODE=0-7FFh-10h", "", 446, 1},
        {"-ACODE=0-7FFh/0FFFFFFFFh", "", 447, 1},
        {"-ACODE=0-0FFFFFFFhx100h", "", 448, 1},
        {"-ACODE=0-0*4294967295", "", 448, 1},   // would be billions of one-unit ranges
        {"-ACODE=0-0*4097", "", 448, 1},
        {"-ACODE=0-7FFh*4096", "sbig 0 0|sa 700 0|sb 704 0", 0, 0},
        {"'-ACODE=0-7FFh;'", "", 449, 1},
        {"-Ca=CODE -Ca=ROM -Pa=0,b,big", "", 484, 1},
        // default catenation from 0 for psects no -P names
        {"-Pbig=100h", "sa 0 0|sb 4 0|sbig 100 0", 526, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.options);
        tool_workdir w;
        write_file(w.at("a.obj"), three_psects().out);
        tool_result res = tool_program_shell(w.path, "heron", std::string(r.options) + " -Hout.sym -oout.obj a.obj");
        EXPECT_EQ(res.status, r.status) << res.err;
        if (r.message) {
            EXPECT_TRUE(tool_reported(res, r.message)) << res.err;
        } else {
            EXPECT_EQ(res.err, "");
        }
        expect_lines(tool_read(w.at("out.sym")), r.lines);
    }
}

// One fault, one report: a psect whose placement as written fails is not
// reported again by the first fit; psects that together need more than the
// class holds are one report of the class's size against the program's need.
TEST(HeronPlacement, UnplacedPsectsReportedOnce)
{
    struct row {
        const char *options;
        unsigned message;
        const char *text;   // expected in the report
    };
    const row rows[] = {
        // big (700h bytes) placed as written into CODE2 of 10h bytes
        {"-ACODE=0-0FFFh -ACODE2=0-0Fh -Pbig=CODE2", 1346,
         "(1346) can't find 0x700 words for psect \"big\" in segment \"CODE2\""},
        // 0-0FFh and 200h-2FFh hold 2 x 100h = 512 bytes; a (4) and b (2)
        // take 6 of them and big needs 700h = 1792 more: 1798 in all, 1286
        // more than there are
        {"-ACODE=0-0FFh,200h-2FFh", 1760,
         "(1760) the program needs 1798 bytes of class \"CODE\", which holds 512: it is 1286 bytes too large "
         "for the chip"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.options);
        tool_workdir w;
        write_file(w.at("a.obj"), three_psects().out);
        tool_result res = tool_program_shell(w.path, "heron", std::string(r.options) + " -Hout.sym -oout.obj a.obj");
        EXPECT_NE(res.status, 0);
        EXPECT_EQ(tool_count_reported(res, r.message), 1u) << res.err;
        EXPECT_NE(res.err.find(r.text), std::string::npos) << res.err;
        for (unsigned other : {1346u, 1347u, 1760u, 1828u})
            if (other != r.message)
                EXPECT_FALSE(tool_reported(res, other)) << res.err;
    }
}

// A baseline chip (12F508-like: 512 words, the last one the reset vector,
// ENTRY the first 256 words, RAM 07h-1Fh). CODE and ENTRY share memory and
// ENTRY ends inside CODE, so CODE is filled from its top.
TEST(HeronPlacement, BaselineChip)
{
    tool_workdir w;
    module s;
    s.ident();
    add_psect(s, "reset_wrap", "CODE", 2, 0, 2);
    add_psect(s, "init", "CODE", 2, 0, 4);
    add_psect(s, "init23", "CODE", 2, 0, 0, false);
    add_psect(s, "end_init", "CODE", 2, 0, 2);
    add_psect(s, "jmp_tab", "CODE", 2, 0, 0, false);
    add_psect(s, "powerup", "CODE", 2, 0, 0, false);
    add_psect(s, "reset_vec", "CODE", 2, 0, 2);
    add_psect(s, "temp", "BANK0", 1, 1, 1, false);
    add_psect(s, "rbss_0", "BANK0", 1, 1, 0, false);
    add_psect(s, "idata12", "ENTRY", 2, 0, 0, false);
    add_psect(s, "config", "CONFIG", 2, 0, 2);
    s.start(0, "reset_vec").end();
    module m;
    m.ident();
    add_psect(m, "text0", "CODE", 2, 0, 6, true, 0x00);
    add_psect(m, "rbss_0", "BANK0", 1, 1, 2, false);
    add_psect(m, "idata12", "ENTRY", 2, 0, 4);
    m.sym({{"_main", 0, 0x10, "text0"}}).end();
    write_file(w.at("startup.obj"), s.out);
    write_file(w.at("main.obj"), m.out);
    tool_result res = tool_program_shell(w.path, "heron",
        "-ACODE=0-1FEh -AENTRY=0-0FFh -ABANK0=07h-1Fh -ACONFIG=0FFFh-0FFFh -preset_wrap=0h "
        "-pinit=reset_wrap,init23,end_init,jmp_tab -ppowerup=CODE -ptemp=BANK0 -prbss_0=BANK0 "
        "-pidata12=ENTRY -preset_vec=01FFh -pconfig=CONFIG -DCONFIG=2 -DENTRY=2 -DCODE=2 "
        "-H+ -oout.obj startup.obj main.obj");
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    std::string sym = tool_read(w.at("l.sym"));
    // reset_wrap word 0; init after it at 1-2; end_init 3; jmp_tab and powerup
    // (empty) at 4; idata12 the first free ENTRY words 4-5; text0 at the top
    // of CODE (1FCh-1FEh); reset_vec 1FFh; temp 07h, rbss_0 08h-09h.
    expect_lines(sym, "_main 1FC 0 CODE|__Lreset_wrap 0 0 CODE|__Linit 1 0 CODE|__Hinit 3 0 CODE|"
                      "__Lend_init 3 0 CODE|__Ljmp_tab 4 0 CODE|__Lpowerup 4 0 CODE|__Lidata12 4 0 ENTRY|"
                      "__Hidata12 6 0 ENTRY|__Lreset_vec 1FF 0 CODE|__Hreset_vec 200 0 CODE|"
                      "__Ltemp 7 0 BANK0|__Lrbss_0 8 0 BANK0|__Hrbss_0 A 0 BANK0|__Lconfig FFF 0 CONFIG|"
                      "__S0 1000 0 ABS|__S1 A 0 ABS");
    EXPECT_NE(sym.find("%segments\nreset_wrap 0 0 CODE 0\ninit 1 3 CODE 1\ntemp 7 9 BANK0 7\n"
                       "idata12 4 5 ENTRY 4\nreset_vec 1FF 1FF CODE 1FF\nconfig FFF FFF CONFIG FFF\n"
                       "text0 1FC 1FE CODE 1FC\n%locals\n"),
              std::string::npos) << sym;
    std::string dump = dump_object(read_file(w.at("out.obj")));
    for (const char *line : {"TEXT 0 reset_wrap A2 A2\n", "TEXT 2 init A4 A4 A4 A4\n", "TEXT 3FE reset_vec A2 A2\n",
                             "START 1FF reset_vec\n", "TEXT 3F8 text0 A6 A6 A6 A6 A6 A6\n", "TEXT 8 idata12 A4 A4 A4 A4\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
}

TEST(HeronPlacement, BoundariesAndOverlaps)
{
    // b must start on a multiple of 100h: after a (4 bytes at 20h) first fit
    // moves it to 100h, and so does catenation after a; an explicit 24h
    // stops the run.
    tool_workdir w;
    write_file(w.at("a.obj"), three_psects(0x10, 0x100).out);
    tool_result fit = tool_program_shell(w.path, "heron", "-ACODE=20h-7FFh -Pa=20h -Hout.sym -oout.obj a.obj");
    EXPECT_EQ(fit.status, 0) << fit.err;
    expect_lines(tool_read(w.at("out.sym")), "sa 20 0|sbig 24 0|sb 100 0");
    tool_result chained = tool_program_shell(w.path, "heron", "-Pa=20h,b,big -Hout.sym -oout.obj a.obj");
    EXPECT_EQ(chained.status, 0) << chained.err;
    expect_lines(tool_read(w.at("out.sym")), "sa 20 0|sb 100 0");
    tool_result fixed = tool_program_shell(w.path, "heron", "-Pa=20h,b=24h,big -oout.obj a.obj");
    EXPECT_EQ(fixed.status, 1);
    EXPECT_TRUE(tool_reported(fixed, 455)) << fixed.err;
    // Two explicit placements that share memory: one warning per pair.
    write_file(w.at("a.obj"), three_psects().out);
    tool_result overlap = tool_program_shell(w.path, "heron", "-Pa=10h -Pb=12h -Pbig=100h -oout.obj a.obj");
    EXPECT_EQ(overlap.status, 0) << overlap.err;
    EXPECT_EQ(tool_count_reported(overlap, 596), 1u) << overlap.err;
    // -C puts a psect that names no class into one: first fit in its ranges.
    module c;
    c.ident().psect("p").text(0, "p", {1, 2}).sym({{"sp", 1, 0x10, "p"}}).start(0, "p").end();
    write_file(w.at("c.obj"), c.out);
    tool_result classed = tool_program_shell(w.path, "heron", "-Cp=CODE -ACODE=100h-1FFh -Hout.sym -oout.obj c.obj");
    EXPECT_EQ(classed.status, 0) << classed.err;
    expect_lines(tool_read(w.at("out.sym")), "sp 101 0|__Lp 100 0");
    // An absolute psect cannot be positioned.
    module m = three_psects();
    m.out.resize(m.out.size() - 5);   // drop END
    m.psect("abs1", 0x90).text(0, "abs1", {1}).end();
    write_file(w.at("b.obj"), m.out);
    tool_result abs = tool_program_shell(w.path, "heron", "-Pa=10h,b,big -Pabs1=0 -oout.obj b.obj");
    EXPECT_TRUE(tool_reported(abs, 492)) << abs.err;
}

// Tables that must start on a multiple of 100h among code psects (sizes of
// a 1K-word program with two string tables). Largest first, the code fills
// the room above the first table and the second finds no boundary left (the
// hole below 100h has none but 0, which head holds); placed again with the
// aligned psects first, the code fills the room around them. A program that
// links the first way keeps those addresses; one that fits neither way keeps
// the first way's report, which for a table says the start it needs. A
// range too short for every psect is no room: a program that fits only by
// counting it is too large.
TEST(HeronPlacement, AlignedPsectsFirstWhenLargestFirstFails)
{
    struct row {
        const char *range;
        bool second_table;
        unsigned c1;          // size of the largest code psect
        const char *lines;    // expected symbol lines, or the report's text
        unsigned message;
    };
    const row rows[] = {
        {"-ACODE=0-3FFh", true, 0x9F,
         "__Lhead 0 0|__Ltab1 100 0|__Ltab2 200 0|__Lc1 221 0|__Lc2 2C0 0|__Lc3 320 0|__Lc4 36E 0|__Lc5 384 0", 0},
        // without the second table the first way fits, as it always did
        {"-ACODE=0-3FFh", false, 0x9F,
         "__Lhead 0 0|__Ltab1 100 0|__Lc1 1E8 0|__Lc2 287 0|__Lc3 2E7 0|__Lc4 335 0|__Lc5 34B 0", 0},
        // the holes below the tables take what the room above cannot
        {"-ACODE=0-2FFh", true, 0x9F,
         "__Lhead 0 0|__Ltab1 100 0|__Ltab2 200 0|__Lc1 221 0|__Lc2 1 0|__Lc3 61 0|__Lc4 2C0 0|__Lc5 2D6 0", 0},
        // c1 is longer than every piece the tables leave
        {"-ACODE=0-2FFh", true, 0x120,
         "(1831) can't find 0x21 bytes for psect \"tab2\" in class \"CODE\" from a start on a multiple of 0x100, "
         "which the psect needs (longest unused range from such a start 0x0; 0x23 bytes unused in all)",
         1831},
        // 301h words in all: the three words at 400h would make room, but no
        // psect is that short
        {"-ACODE=0-2FFh,400h-402h", true, 0x123,
         "(1760) the program needs 772 bytes of class \"CODE\", which holds 771: it is 1 bytes too large", 1760},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.range) + (r.second_table ? " two tables" : " one table"));
        tool_workdir w;
        module m;
        m.ident();
        add_psect(m, "head", "CODE", 1, 0, 1);
        add_psect(m, "tab1", "CODE", 1, 0, 0xE8, true, 0x10, 0x100);
        if (r.second_table)
            add_psect(m, "tab2", "CODE", 1, 0, 0x21, true, 0x10, 0x100);
        add_psect(m, "c1", "CODE", 1, 0, r.c1);
        add_psect(m, "c2", "CODE", 1, 0, 0x60);
        add_psect(m, "c3", "CODE", 1, 0, 0x4E);
        add_psect(m, "c4", "CODE", 1, 0, 0x16);
        add_psect(m, "c5", "CODE", 1, 0, 0x10);
        m.start(0, "head").end();
        write_file(w.at("a.obj"), m.out);
        tool_result res =
            tool_program_shell(w.path, "heron", std::string(r.range) + " -Phead=0 -Hout.sym -oout.obj a.obj");
        expect_link(res, w, r.message, r.lines);
    }
}

// A table read through the low bytes of its addresses needs no aligned
// start, only to stay inside one block of 100h with the address after it: a
// psect with a maximum size (and no boundary) is kept so inside one block of
// that size, from the bottom of a range (moved up past a block end it would
// reach) or from its top (moved down). With tab1 at 100h, c1 fits only at
// 1E8h: declared aligned, tab2 finds no multiple of 100h left, while kept
// inside a block it takes the room after c1 below 300h.
TEST(HeronPlacement, PsectKeptInsideOneBlock)
{
    struct row {
        const char *options;
        unsigned c1, c2, tab2, tab2_max, tab2_boundary;
        const char *lines;   // expected symbol lines, or the report's text
        unsigned message;
    };
    const row rows[] = {
        {"-ACODE=0-2FFh -Phead=0,tab1=100h", 0x100, 0xF0, 0x10, 0x100, 0,
         "__Lc1 1E8 0|__Ltab2 2E8 0|__Lc2 1 0", 0},
        {"-ACODE=0-2FFh -Phead=0,tab1=100h", 0x100, 0xF0, 0x10, 0, 0x100,
         "(1831) can't find 0x10 bytes for psect \"tab2\"", 1831},
        // from the bottom: 2F8h would cross 300h, so 300h
        {"-ACODE=0-3FFh -Phead=0,tab1=100h", 0x110, 0x10, 0x20, 0x100, 0, "__Lc1 1E8 0|__Ltab2 300 0", 0},
        // from the top of the class: 2F0h would cross 300h, so it ends below
        // 2FFh, which the address after it takes
        {"-ACODE=0-30Fh -Phead=0,tab1=100h -Ptab2=-CODE", 0xF0, 0x10, 0x20, 0x100, 0,
         "__Ltab2 2DF 0|__Lc1 1E8 0", 0},
        // 18h words before 300h hold 17h and the address after them
        {"-ACODE=0-2FFh -Phead=0,tab1=100h", 0x100, 0xF0, 0x17, 0x100, 0, "__Ltab2 2E8 0", 0},
        {"-ACODE=0-2FFh -Phead=0,tab1=100h", 0x100, 0xF0, 0x18, 0x100, 0,
         "(1833) can't find 0x18 bytes for psect \"tab2\" in class \"CODE\" inside one block of 0x100, with the "
         "address after it, which the psect needs (longest unused range inside a block 0x18;",
         1833},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.options + std::string(r.tab2_max ? " inside a block" : " aligned"));
        tool_workdir w;
        module m;
        m.ident();
        add_psect(m, "head", "CODE", 1, 0, 1);
        add_psect(m, "tab1", "CODE", 1, 0, 0xE8, true, 0x10, 0x100);
        m.psect("tab2", 0x10).xpsect("tab2", "CODE", 1, 0, r.tab2_max, r.tab2_boundary);
        m.text(0, "tab2", bytes(r.tab2, 0x34));
        add_psect(m, "c1", "CODE", 1, 0, r.c1);
        add_psect(m, "c2", "CODE", 1, 0, r.c2);
        m.start(0, "head").end();
        write_file(w.at("a.obj"), m.out);
        tool_result res = tool_program_shell(w.path, "heron", std::string(r.options) + " -Hout.sym -oout.obj a.obj");
        expect_link(res, w, r.message, r.lines);
    }
}

// A class of one range that code shares (a chip of one page): a table
// longer than the room the code leaves. The program needs what the code
// takes and the table, and the room the code leaves, too short for the
// table, is no part of that need. ROMDATA and CODE are 0-0FFh (256 words),
// the code takes words 0-3 (and 0-1Fh in the second row): 4 + 256 = 260
// words, 4 too many; 32 + 250 = 282 words, 26 too many. The third row fits
// the table but a second one of 2 words has no room: 4 + 252 + 2 = 258.
TEST(HeronPlacement, ClassTooSmallCountsTheProgramNotTheRoomLeft)
{
    struct row {
        unsigned code_words;
        std::vector<unsigned> tables;   // words of each ROMDATA psect
        const char *text;
    };
    const row rows[] = {
        {4, {256}, "(1760) the program needs 260 words of class \"ROMDATA\", which holds 256: it is 4 words too large"},
        {32, {250}, "(1760) the program needs 282 words of class \"ROMDATA\", which holds 256: it is 26 words too large"},
        {4, {252, 2}, "(1760) the program needs 258 words of class \"ROMDATA\", which holds 256: it is 2 words too large"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        tool_workdir w;
        module m;
        m.ident();
        add_psect(m, "code", "CODE", 2, 0, 2 * r.code_words);
        for (size_t i = 0; i < r.tables.size(); i++)
            add_psect(m, "tab" + std::to_string(i), "ROMDATA", 2, 0, 2 * r.tables[i]);
        m.start(0, "code").end();
        write_file(w.at("a.obj"), m.out);
        tool_result res = tool_program_shell(
            w.path, "heron", "-ACODE=0-0FFh -AROMDATA=0-0FFh -DCODE=2 -DROMDATA=2 -Pcode=0 -Hout.sym -oout.obj a.obj");
        expect_link(res, w, 1760, r.text);
    }
}

// A psect kept inside a block that -P places in its class starts on the
// first free block, where programs that link that way always had it; when
// that leaves another psect without room (the table at 100h splits the
// class into 0FFh and 1C0h, and c1 and c2 need 180h and 13Eh whole), all is
// placed again with the table left to first fit, which puts it after them
// in a class full to the byte, the address after it still inside its
// block. One byte less, and the report is of the class too small.
TEST(HeronPlacement, PsectPlacedByClassOnABlockOrWhereAllFit)
{
    struct row {
        const char *range;
        unsigned c2;
        const char *lines;   // expected symbol lines, or the report's text
        unsigned message;
    };
    const row rows[] = {
        {"-ACODE=0-2FEh", 0x40, "__Ltab 100 0|__Lc1 140 0|__Lc2 1 0", 0},
        {"-ACODE=0-2FEh", 0x13E, "__Lc1 1 0|__Lc2 181 0|__Ltab 2BF 0", 0},
        {"-ACODE=0-2FDh", 0x13E, "(1760) the program needs 767 bytes of class \"CODE\", which holds 766", 1760},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.range + std::string(" c2 ") + std::to_string(r.c2));
        tool_workdir w;
        module m;
        m.ident();
        add_psect(m, "head", "CODE", 1, 0, 1);
        m.psect("tab", 0x10).xpsect("tab", "CODE", 1, 0, 0x100, 0);
        m.text(0, "tab", bytes(0x40, 0x34));
        add_psect(m, "c1", "CODE", 1, 0, 0x180);
        add_psect(m, "c2", "CODE", 1, 0, r.c2);
        m.start(0, "head").end();
        write_file(w.at("a.obj"), m.out);
        tool_result res =
            tool_program_shell(w.path, "heron", std::string(r.range) + " -Phead=0 -Ptab=CODE -Hout.sym -oout.obj a.obj");
        expect_link(res, w, r.message, r.lines);
    }
}

// Where the symbol file puts psects c0, c1, ... of the given sizes: each
// one's first and end address.
std::vector<std::pair<unsigned, unsigned>> code_spans(const std::string &sym, const unsigned *sizes, size_t n)
{
    std::vector<std::pair<unsigned, unsigned>> spans;
    for (size_t i = 0; i < n; i++) {
        std::string key = "__Lc" + std::to_string(i) + " ";
        size_t at = sym.find(key);
        EXPECT_NE(at, std::string::npos) << sym;
        unsigned low = at == std::string::npos ? 0 : std::stoul(sym.substr(at + key.size()), nullptr, 16);
        spans.push_back({low, low + sizes[i]});
    }
    return spans;
}

// No two spans overlap (sorted by address here).
void expect_apart(std::vector<std::pair<unsigned, unsigned>> &spans, const std::string &sym)
{
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); i++)
        EXPECT_LE(spans[i - 1].second, spans[i].first) << sym;
}

// A class full to the byte: a table on a multiple of 100h leaves the holes
// 1-0FFh (0FFh) and 118h-1FFh (0E8h), which six code psects fill only as
// 82h+44h+39h and 56h+4Eh+44h. Largest first into the holes leaves 39h
// without room, so the holes are filled by choice; with one byte less
// the class is too small, and the report says by how much.
TEST(HeronPlacement, HolesFilledByChoiceWhenNoOrderFits)
{
    const unsigned sizes[] = {0x82, 0x56, 0x4E, 0x44, 0x44, 0x39};
    for (const char *range : {"-ACODE=0-1FFh", "-ACODE=0-1FEh"}) {
        SCOPED_TRACE(range);
        tool_workdir w;
        module m;
        m.ident();
        add_psect(m, "head", "CODE", 1, 0, 1);
        add_psect(m, "tab", "CODE", 1, 0, 0x18, true, 0x10, 0x100);
        for (size_t i = 0; i < std::size(sizes); i++)
            add_psect(m, "c" + std::to_string(i), "CODE", 1, 0, sizes[i]);
        m.start(0, "head").end();
        write_file(w.at("a.obj"), m.out);
        tool_result res = tool_program_shell(w.path, "heron", std::string(range) + " -Phead=0 -Hout.sym -oout.obj a.obj");
        if (std::string(range) == "-ACODE=0-1FEh") {
            EXPECT_NE(res.status, 0);
            EXPECT_NE(res.err.find("(1760) the program needs 512 bytes of class \"CODE\", which holds 511"),
                      std::string::npos)
                << res.err;
            continue;
        }
        ASSERT_EQ(res.status, 0) << res.err;
        // every psect where the symbol file puts it: the table at 100h,
        // none overlapping another, all within the class
        std::string sym = tool_read(w.at("out.sym"));
        std::vector<std::pair<unsigned, unsigned>> taken = code_spans(sym, sizes, std::size(sizes));
        EXPECT_NE(sym.find("__Ltab 100 0"), std::string::npos) << sym;
        taken.push_back({0, 1});
        taken.push_back({0x100, 0x118});
        expect_apart(taken, sym);
        EXPECT_LE(taken.back().second, 0x200u) << sym;
    }
}

// Three ranges (80h, 70h and 60h bytes) and five psects of 58h, 48h, 40h,
// 30h and 30h: neither largest first nor the holes filled by choice place
// them all, a search of the ranges does (58h alone, 48h+30h, 40h+30h).
// With the last range 57h long no way exists, though the class holds the
// psects in all: the report says so.
TEST(HeronPlacement, FewPsectsPackedBySearchingTheRanges)
{
    const unsigned sizes[] = {0x58, 0x48, 0x40, 0x30, 0x30};
    const std::pair<unsigned, unsigned> ranges[] = {{0, 0x80}, {0x100, 0x170}, {0x200, 0x260}};
    for (const char *option : {"-ACODE=0-7Fh,100h-16Fh,200h-25Fh", "-ACODE=0-7Fh,100h-16Fh,200h-256h"}) {
        SCOPED_TRACE(option);
        tool_workdir w;
        module m;
        m.ident();
        for (size_t i = 0; i < std::size(sizes); i++)
            add_psect(m, "c" + std::to_string(i), "CODE", 1, 0, sizes[i]);
        m.start(0, "c0").end();
        write_file(w.at("a.obj"), m.out);
        tool_result res = tool_program_shell(w.path, "heron", std::string(option) + " -Hout.sym -oout.obj a.obj");
        if (std::string(option).find("256h") != std::string::npos) {
            EXPECT_NE(res.status, 0);
            EXPECT_TRUE(tool_reported(res, 1828)) << res.err;
            EXPECT_NE(res.err.find("though the program fits the class in all with 0x"), std::string::npos) << res.err;
            continue;
        }
        ASSERT_EQ(res.status, 0) << res.err;
        std::string sym = tool_read(w.at("out.sym"));
        std::vector<std::pair<unsigned, unsigned>> taken = code_spans(sym, sizes, std::size(sizes));
        for (auto [low, high] : taken)
            EXPECT_TRUE(std::any_of(std::begin(ranges), std::end(ranges),
                                    [&](const auto &r) { return low >= r.first && high <= r.second; }))
                << std::hex << low << " outside every range\n" << sym;
        expect_apart(taken, sym);
    }
}

// PSECTBOUND: an absolute overlaid psect spans its bounds (the smallest of
// each bound given), and that memory is cut out before first fit; bounds the
// wrong way round are a malformed record.
TEST(HeronPlacement, PsectBounds)
{
    auto bound = [](uint32_t low, uint32_t high) {
        bytes b = {11, 0xD0, 0};
        for (uint32_t v : {low, high})
            for (int i = 0; i < 4; i++)
                b.push_back((uint8_t)(v >> (8 * i)));
        b.insert(b.end(), {'s', 't', 'a', 'c', 'k', 0, 0});   // psect, empty class
        return b;
    };
    struct row {
        uint32_t low2, high2;   // the second record's bounds
        const char *lines;
        unsigned message;
    };
    const row rows[] = {
        {0x24, 0x28, "__Lstack 20 0|__Hstack 28 0|sd 28 0", 0},
        {0x40, 0x10, "", 1393},   // with the first: 20h-10h, a size of nearly 4 GB
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.message);
        tool_workdir w;
        module m;
        m.ident().psect("stack", 0xD0).raw(23, bound(0x20, 0x30)).raw(23, bound(r.low2, r.high2));
        add_psect(m, "d", "BANK0", 1, 0, 4);
        m.sym({{"sd", 0, 0x10, "d"}}).start(0, "d").end();
        write_file(w.at("a.obj"), m.out);
        tool_result res = tool_program_shell(w.path, "heron", "-ABANK0=20h-6Fh -Hout.sym -oout.obj a.obj");
        if (r.message) {
            EXPECT_TRUE(tool_reported(res, r.message)) << res.err;
            EXPECT_EQ(res.status, 1);
            continue;
        }
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.err, "");
        expect_lines(tool_read(w.at("out.sym")), r.lines);
    }
}

TEST(HeronPlacement, ChainsTopRangesAndSpaces)
{
    // H (8 bytes, maximum size 20h) carries M (12 bytes) with it: in the first
    // range (0-0Fh) M finds no room inside H's block 0-1Fh, so the chain is
    // unrolled and both go to the second range's block 20h-3Fh.
    tool_workdir w;
    module m;
    m.ident(3, 5);
    m.psect("H").xpsect("H", "RAM", 1, 1, 0x20).text(0, "H", bytes(8, 1));
    m.psect("M").xpsect("M", "RAM", 1, 1, 0, 0, "H").text(0, "M", bytes(12, 2));
    m.sym({{"sh", 0, 0x10, "H"}, {"sm", 0, 0x10, "M"}}).start(0, "H").end();
    write_file(w.at("a.obj"), m.out);
    tool_result res = tool_program_shell(w.path, "heron", "-ARAM=0-0Fh,20h-3Fh -Hout.sym -oout.obj a.obj");
    EXPECT_EQ(res.status, 0) << res.err;
    expect_lines(tool_read(w.at("out.sym")), "sh 20 0|sm 28 0");

    // H (10h bytes) carries A (10h) and B (20h), in that order. H takes
    // 0-0Fh; A would take 20h-2Fh, leaving B no 20h bytes in a row; in
    // reverse order B takes 20h-3Fh and A the last range.
    tool_workdir r;
    module rv;
    rv.ident(3, 5);
    rv.psect("H").xpsect("H", "RAM", 1, 1).text(0, "H", bytes(16, 1));
    rv.psect("A").xpsect("A", "RAM", 1, 1, 0, 0, "H").text(0, "A", bytes(16, 2));
    rv.psect("B").xpsect("B", "RAM", 1, 1, 0, 0, "H").text(0, "B", bytes(32, 3));
    rv.sym({{"sh", 0, 0x10, "H"}, {"sa", 0, 0x10, "A"}, {"sb", 0, 0x10, "B"}}).start(0, "H").end();
    write_file(r.at("a.obj"), rv.out);
    tool_result rev = tool_program_shell(r.path, "heron", "-ARAM=0-0Fh,20h-3Fh,50h-5Fh -Hout.sym -oout.obj a.obj");
    EXPECT_EQ(rev.status, 0) << rev.err;
    expect_lines(tool_read(r.at("out.sym")), "sh 0 0|sa 50 0|sb 20 0");

    // RAM1 (0-1Fh) ends inside RAM2 (10h-2Fh): RAM2 is filled from its top.
    tool_workdir v;
    module t;
    t.ident();
    add_psect(t, "p1", "RAM1", 1, 1, 4);
    add_psect(t, "p2", "RAM2", 1, 1, 4);
    t.sym({{"s1", 0, 0x10, "p1"}, {"s2", 0, 0x10, "p2"}}).start(0, "p1").end();
    write_file(v.at("a.obj"), t.out);
    tool_result top = tool_program_shell(v.path, "heron", "-ARAM1=0-1Fh -ARAM2=10h-2Fh -Hout.sym -oout.obj a.obj");
    EXPECT_EQ(top.status, 0) << top.err;
    expect_lines(tool_read(v.at("out.sym")), "s1 0 0|s2 2C 0|__S1 30 0");

    // Seventeen address spaces: the one met last is dropped from the space
    // table and gets no __S symbol.
    tool_workdir u;
    module sp;
    sp.ident();
    std::string args;
    for (unsigned n = 1; n <= 17; n++) {
        add_psect(sp, "p" + std::to_string(n), "C" + std::to_string(n), 1, n, 1);
        args += "-AC" + std::to_string(n) + "=0-0FFh ";
    }
    sp.start(0, "p1").end();
    write_file(u.at("a.obj"), sp.out);
    tool_result many = tool_program_shell(u.path, "heron", args + "-Hout.sym -oout.obj a.obj");
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(tool_count_reported(many, 525), 1u) << many.err;
    std::string sym = tool_read(u.at("out.sym"));
    unsigned spaces = 0;
    for (size_t at = sym.find("__S"); at != std::string::npos; at = sym.find("__S", at + 1))
        spaces++;
    EXPECT_EQ(spaces, 16u) << sym;
}

TEST(HeronPlacement, CommonsLocalPsectsAndTableOrder)
{
    // Common _c of sizes 4 and 10 and _d of size 2 in bss at 100h: _c first
    // (slot 293, _d 295), 10 bytes, then _d. Local psects lp of 3 and 5 bytes
    // continue one another from 0, so b.obj's _l2 (offset 1) is at 4.
    tool_workdir w;
    module a, b;
    a.ident().psect("lp", 0).text(0, "lp", {1, 2, 3});
    a.sym({{"_c", 4, 0x12, "bss"}, {"_d", 2, 0x12, "bss"}, {"_l1", 0, 0x10, "lp"}}).start(0, "lp").end();
    b.ident().psect("lp", 0).text(0, "lp", {4, 5, 6, 7, 8});
    b.sym({{"_c", 10, 0x12, "bss"}, {"_l2", 1, 0x10, "lp"}}).end();
    write_file(w.at("a.obj"), a.out);
    write_file(w.at("b.obj"), b.out);
    tool_result res = tool_program_shell(w.path, "heron", "-Pbss=100h -Hout.sym -oout.obj a.obj b.obj");
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_TRUE(tool_reported(res, 526)) << res.err;   // lp is not named by -P
    expect_lines(tool_read(w.at("out.sym")), "_c 100 0|_d 10A 0|__Hbss 10C 0|_l1 0 0|_l2 4 0");

    // "ab" and "ca" share hash slot 293: the one defined first takes it, the
    // other the next slot, and the symbol file follows the slots.
    for (bool ab_first : {true, false}) {
        tool_workdir v;
        module m;
        m.ident().psect("text").text(0, "text", {0});
        if (ab_first)
            m.sym({{"ab", 0, 0x10, "text"}, {"ca", 1, 0x10, "text"}});
        else
            m.sym({{"ca", 1, 0x10, "text"}, {"ab", 0, 0x10, "text"}});
        m.start(0, "text").end();
        write_file(v.at("a.obj"), m.out);
        tool_result r = tool_program_shell(v.path, "heron", "-Ptext=0 -Dout.sym -oout.obj a.obj");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string sym = tool_read(v.at("out.sym"));
        EXPECT_EQ(sym.find(ab_first ? "0000 ab\n0001 ca\n" : "0001 ca\n0000 ab\n"), 0u) << sym;
    }
}

TEST(HeronPlacement, MapSymbolTables)
{
    // text in space 0 (class CODE), data in space 2 (class RAM2): -Ns lists
    // space 0 only, since space 1 has no symbols; -Nc groups by class.
    module m;
    m.ident();
    add_psect(m, "text", "CODE", 1, 0, 2);
    add_psect(m, "data", "RAM2", 1, 2, 1);
    m.sym({{"_t", 1, 0x10, "text"}, {"_d", 0, 0x10, "data"}}).start(0, "text").end();
    struct row {
        const char *option;
        const char *present;   // "|"-separated texts that must appear
        const char *absent;
    };
    const row rows[] = {
        {"-Ns", "\nSPACE   0\n        __Ltext text 10\n        _t      text 11\n", "SPACE   2"},
        {"-Nc", "\nCLASS   CODE           \n|\nCLASS   RAM2           \n        __Ldata data 20\n", "SPACE"},
        {"-N", "Symbol Table\n\n__Ltext text 10  _t      text 11", "\nCLASS   CODE"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.option);
        tool_workdir w;
        write_file(w.at("a.obj"), m.out);
        tool_result res = tool_program_shell(w.path, "heron", std::string("-Mmap.txt ") + r.option + " -Ptext=10h -Pdata=20h -oout.obj a.obj");
        EXPECT_EQ(res.status, 0) << res.err;
        std::string map = tool_read(w.at("map.txt"));
        std::istringstream want(r.present);
        std::string piece;
        while (std::getline(want, piece, '|'))
            EXPECT_NE(map.find(piece), std::string::npos) << piece << "\n" << map;
        EXPECT_EQ(map.find(r.absent), std::string::npos) << map;
    }
}

TEST(HeronPlacement, SelectorsAndSegments)
{
    // -GA/100h: every segment's selector is its load address over 100h; the
    // output has XSYM entries and SEGMENT records.
    tool_workdir w;
    write_file(w.at("a.obj"), three_psects().out);
    tool_result res = tool_program_shell(w.path, "heron", "-GA/100h -Pa=210h,b -Pbig=400h -H+out.sym -oout.obj a.obj");
    EXPECT_EQ(res.status, 0) << res.err;
    std::string dump = dump_object(read_file(w.at("out.obj")));
    EXPECT_NE(dump.find("SEGMENT 6 210 2 210 a\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("SEGMENT 700 400 4 400 big\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("XSYM __La 210 0010 2 a\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\nSYM "), std::string::npos) << dump;
    std::string sym = tool_read(w.at("out.sym"));
    EXPECT_NE(sym.find("%segments\na 210 215 CODE 210\nbig 400 AFF CODE 400\n%locals\n"), std::string::npos) << sym;
    tool_result bad = tool_program_shell(w.path, "heron", "-GA?2 -Pa=210h,b -Pbig=400h -oout.obj a.obj");
    EXPECT_TRUE(tool_reported(bad, 435)) << bad.err;
}

} // namespace
