// The symbol table of the linked program and the link placement: symbol
// files read into psect bounds and symbols, queries, iterators; the -p, -D
// and -A arguments of a mid-range and a baseline chip worked out by hand,
// the user's overrides, and functions at absolute addresses.
#include "link_support.h"

#include <algorithm>

namespace {

class SymbolTable : public ::testing::Test {
protected:
    void SetUp() override { messages_for_test(); }
    void TearDown() override { symt_free(); }
};

// Psect bounds in either order, the third number or the class, the
// sections the reader stops at, and which psect a symbol lies in.
TEST_F(SymbolTable, ReadsBoundsSymbolsAndStopsAtSections)
{
    load_symbols("__Htext 180 0 CODE\n__Ltext 100 0 CODE\n__Ldata 20\n__Hdata 30\n__Bdata 1\n"
                 "_main 180\n_x 24 abc\n_y 25 BANK0\n_z\t26  1F  BANK0\n_far 1000\n"
                 "%segments\n__Lignored 5\n__Hignored 9\n");
    EXPECT_EQ(0x100u, symt_psect_low("text"));
    EXPECT_EQ(0x80u, symt_psect_size("text"));
    EXPECT_STREQ("CODE", symt_psect_class("text"));
    EXPECT_EQ(0x10u, symt_psect_size("data"));
    EXPECT_EQ(1u, symt_psect_base("data"));
    EXPECT_FALSE(symt_psect_exists("ignored"));
    EXPECT_FALSE(symt_exists("__Lignored"));
    // A symbol at exactly low + size still lies in the psect.
    EXPECT_STREQ("text", symt_symbol_psect_name("_main"));
    EXPECT_EQ(0, symt_symbol_in_psect("_main", "text"));
    EXPECT_EQ(nullptr, symt_symbol_psect_name("_far"));
    EXPECT_EQ(0xABCu, symt_delta("_x"));
    EXPECT_EQ(nullptr, symt_class("_x"));
    EXPECT_STREQ("BANK0", symt_class("_y"));
    EXPECT_EQ(0x1Fu, symt_delta("_z"));
    EXPECT_STREQ("BANK0", symt_class("_z"));
    EXPECT_EQ(0u, symt_delta("__Ltext"));
    EXPECT_TRUE(symt_addr_in_psect(0x17F, "text"));
    EXPECT_FALSE(symt_addr_in_psect(0x180, "text"));
    // Unknown names read as 0.
    EXPECT_EQ(0u, symt_value("nothing"));
    EXPECT_EQ(0u, symt_psect_size(nullptr));
    EXPECT_TRUE(captured_lines.empty());
}

TEST_F(SymbolTable, RedefinitionKeepsTheFirstValue)
{
    load_symbols("_a 10\n_a 20\n");
    EXPECT_EQ(0x10u, symt_value("_a"));
    ASSERT_EQ(1u, captured_lines.size());
    EXPECT_EQ("Error (process_line): symbol (_a) redefined in file\n", captured_lines[0]);
}

TEST_F(SymbolTable, VectorsAndIterators)
{
    load_symbols("vector_4 4\nvector_1C 1C\n__Ltext 0\n__Htext 10\n_in 8\n_out 40\n");
    EXPECT_TRUE(symt_has_vector(0x1C));
    EXPECT_FALSE(symt_has_vector(0x1D));
    EXPECT_TRUE(symt_has_any_vector_in(0x10, 0x20));
    EXPECT_FALSE(symt_has_any_vector_in(0x5, 0x1B));
    EXPECT_FALSE(symt_has_any_vector_in(0x20, 0x10));
    ASSERT_EQ(1u, captured_lines.size());
    EXPECT_EQ("Error (symt_has_any_vector_in): lo (20) must be <= hi (10)\n", captured_lines[0]);

    std::vector<std::string> all;
    EXPECT_EQ(nullptr, symt_next_symbol(0));
    while (const char *n = symt_next_symbol(1))
        all.push_back(n);
    EXPECT_EQ(6u, all.size());
    EXPECT_EQ(2, symt_symbol_iterator_state());
    EXPECT_EQ(nullptr, symt_next_symbol(1));

    symt_only_psect("text");
    symt_next_symbol(0);
    std::vector<std::string> in_text;
    while (const char *n = symt_next_symbol(1))
        in_text.push_back(n);
    std::sort(in_text.begin(), in_text.end());
    EXPECT_EQ((std::vector<std::string>{"__Htext", "__Ltext", "_in", "vector_4"}), in_text);

    symt_next_psect(0);
    EXPECT_STREQ("text", symt_next_psect(1));
    EXPECT_EQ(nullptr, symt_next_psect(1));
    EXPECT_EQ(nullptr, symt_next_psect(7));
    EXPECT_EQ("Unknown iterator command (7)\n", captured_lines.back());
}

// Reading again keeps the tables for the same text (walks and filters start
// afresh) and makes them anew for another text or a file that is gone.
TEST_F(SymbolTable, ReadingAgainMakesTheTablesOfTheFileAsItIs)
{
    tool_write("again.sym", "__Ltext 0\n__Htext 10\n_in 8\n");
    symt_init();
    ASSERT_EQ(1, symt_read("again.sym"));
    symt_only_psect("nothing");
    EXPECT_EQ(1, symt_read_again("again.sym"));
    symt_next_symbol(0);
    int walked = 0;
    while (symt_next_symbol(1))
        walked++;
    EXPECT_EQ(3, walked);
    tool_write("again.sym", "__Ltext 0\n__Htext 20\n_out 18\n");
    EXPECT_EQ(1, symt_read_again("again.sym"));
    EXPECT_EQ(0x20u, symt_psect_size("text"));
    EXPECT_FALSE(symt_exists("_in"));
    EXPECT_STREQ("text", symt_symbol_psect_name("_out"));
    remove("again.sym");
    EXPECT_EQ(0, symt_read_again("again.sym"));
    EXPECT_FALSE(symt_exists("_out"));
    EXPECT_TRUE(captured_lines.empty());
}

TEST_F(SymbolTable, UnreadableFileLeavesTheTableEmpty)
{
    symt_init();
    EXPECT_EQ(0, symt_read("no_such_file.sym"));
    EXPECT_FALSE(symt_exists("_main"));
    EXPECT_TRUE(captured_lines.empty());
}

class Placement : public ::testing::Test {
protected:
    void TearDown() override { link_fixture_end(); }

    static std::string prelink()
    {
        arglist *a = arglist_new(TOOL_HERON);
        placement_args(a);
        return joined_args(a);
    }
};

// The placement arguments read back as places: where each psect named by
// a -p argument goes (its link part as written: a class, "-CLASS" for the
// top of one, an address, or a psect it follows; "after X" for an item
// without one, which follows the item X before it), each class's -A
// ranges and -D address units, and the first psect of each -p argument
// in the order given.
struct places {
    std::map<std::string, std::string> psect, ranges, unit;
    std::vector<std::string> order;
};

places read_places(const std::string &args)
{
    places p;
    std::istringstream in(args);
    for (std::string a; in >> a;) {
        size_t eq = a.find('=');
        EXPECT_NE(eq, std::string::npos) << a;
        std::string key = a.substr(2, eq - 2), value = a.substr(eq + 1);
        if (a.compare(0, 2, "-A") == 0) {
            p.ranges[key] = value;
        } else if (a.compare(0, 2, "-D") == 0) {
            p.unit[key] = value;
        } else if (a.compare(0, 2, "-p") == 0) {
            p.order.push_back(key);
            std::string before = key;
            p.psect[key] = value.substr(0, value.find(','));
            for (size_t at = value.find(','); at != std::string::npos;) {
                size_t next = value.find(',', at + 1);
                std::string item = value.substr(at + 1, next == std::string::npos ? next : next - at - 1);
                size_t link = item.find('=');
                std::string name = item.substr(0, link);
                EXPECT_FALSE(p.psect.count(name)) << name << " placed twice: " << args;
                p.psect[name] = link == std::string::npos ? "after " + before : item.substr(link + 1);
                before = name;
                at = next;
            }
        } else {
            ADD_FAILURE() << "not a placement argument: " << a;
        }
    }
    return p;
}

// Rows of psect and place, as read_places gives them.
using place_rows = std::map<std::string, std::string>;

// The 16F877A by its data sheet: reset vector 0000h and interrupt vector
// 0004h; four banks (0-3) of general-purpose RAM and 16 bytes common to
// them at 70h-7Fh (more than the 11 the start-up's temporaries need, so
// they go to its top); the configuration word at 2007h, the ID locations
// at 2000h-2003h, 256 bytes of EEPROM programmed at 2100h; program memory
// two bytes an address. The start-up code's psects run one after the
// other from the reset vector, the interrupt's psects first (empty without
// an interrupt routine); each bank's objects and frames in its own class.
place_rows midrange_places(const std::string &interrupt_entry)
{
    place_rows rows = {
        {"reset_vec", "00h"},          {"intentry", interrupt_entry}, {"intcode", "after intentry"},
        {"intret", "after intcode"},   {"init", "after intret"},      {"init23", "after init"},
        {"end_init", "after init23"},  {"clrtext", "after end_init"}, {"pstrings", "after clrtext"},
        {"strings", "CODE"},           {"powerup", "CODE"},
        {"temp", "-COMMON"},           {"common", "-COMMON"},         {"nvram", "BANK0"},
        {"idata", "CODE"},             {"fnautoc", "COMMON"},         {"config", "CONFIG"},
        {"idloc", "IDLOC"},            {"eeprom_data", "EEDATA"},
    };
    for (int b = 0; b < 4; b++) {
        std::string n = std::to_string(b), bank = "BANK" + n;
        for (const char *psect : {"rbss_", "rbit_", "rdata_", "fnauto"})
            rows[psect + n] = bank;
        rows["idata_" + n] = "CODE";
        if (b > 0)
            rows["nvram_" + n] = rows["nvbit_" + n] = bank;
    }
    for (int f = 0; f < 5; f++)
        rows["float_text" + std::to_string(f)] = "CODE";
    return rows;
}

TEST_F(Placement, MidrangeChip)
{
    link_fixture_chip("16F877A");
    places p = read_places(prelink());
    EXPECT_EQ(p.psect, midrange_places("after reset_vec"));
    EXPECT_EQ(p.ranges, (place_rows{{"CONFIG", "02007h-02007h"}, {"IDLOC", "02000h-02003h"},
                                    {"EEDATA", "00h-0FFh/02100h"}}));
    // (program-memory classes, the constant tables' ROMDATA among them, in
    // words of two bytes)
    EXPECT_EQ(p.unit, (place_rows{{"CONFIG", "2"}, {"IDLOC", "2"}, {"EEDATA", "2"}, {"CODE", "2"}, {"ROMDATA", "2"}}));
    EXPECT_EQ(p.order.front(), "reset_vec");
    // An interrupt routine puts its entry at the vector; the checksum and
    // serial number have their places first.
    load_symbols("__Lintentry 4\n__Hintentry 10\n");
    settings.checksum_given = true;
    settings.checksum.dest = 0x1FF0;
    settings.serial = xstrdup("1234");
    settings.serial_address = 0xA00;
    p = read_places(prelink());
    place_rows want = midrange_places("04h");
    want["checksum"] = "01FF0h";
    want["serial"] = "0A00h";
    EXPECT_EQ(p.psect, want);
    ASSERT_GE(p.order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(p.order.begin(), p.order.begin() + 3),
              (std::vector<std::string>{"checksum", "serial", "reset_vec"}));
    // main's code is placed by its class, unless the start-up code runs
    // into it: then it comes right after the start-up code, before the
    // psects that followed that.
    startup_set_fall_into_main(true);
    p = read_places(prelink());
    startup_set_fall_into_main(false);
    want["maintext"] = "after end_init";
    want["clrtext"] = "after maintext";
    EXPECT_EQ(p.psect, want);
}

// A code offset moves the vectors; an OSCCAL register reserves the last
// word of the last 256-word page; the user's -L-preset_vec=... replaces
// the driver's argument.
TEST_F(Placement, MidrangeOffsetCalibrationAndOverride)
{
    link_fixture_chip("16F877A");
    chip_selected->code_offset = 0x200;
    chip_selected->osccal = 0x90;
    opts.runtime |= RT_DOWNLOAD;
    bs.linker_opts.push_back("-preset_vec=300h");
    std::string args = prelink();
    EXPECT_EQ(std::string::npos, args.find("-preset_vec=0200h")) << args;
    EXPECT_NE(std::string::npos, args.find(" -posccal=01FFFh -pfloat_text0=")) << args;
    EXPECT_EQ(0x1FFEu, range_highest_free(range_find_class(memory_code_space, "CODE")));
    bs.linker_opts.clear();
    args = prelink();
    EXPECT_EQ(0u, args.find("-preset_vec=0200h,intentry=0204h,intcode,")) << args;
}

// The 12F508 by its data sheet: 512 words of program memory whose last
// word (1FFh, the reset vector) holds the oscillator's calibration, after
// which execution wraps to 0000h, where the start-up code's psects run one
// after the other; 25 bytes of RAM in one bank and none common (the
// start-up's temporaries go to bank 0); the configuration word at FFFh, the
// ID locations at 200h-203h. The tables and the entry stubs lie in classes
// of the first halves of pages (ENTRY, ROMDATA), the initialised data's
// image among them.
TEST_F(Placement, BaselineChip)
{
    link_fixture_chip("12F508");
    places p = read_places(prelink());
    place_rows want = {
        {"reset_wrap", "0h"},         {"init", "reset_wrap"},      {"init23", "after init"},
        {"end_init", "after init23"}, {"clrtext", "after end_init"}, {"jmp_tab", "after clrtext"},
        {"strings12", "after jmp_tab"}, {"powerup", "CODE"},       {"fnauto0", "BANK0"},
        {"temp", "BANK0"},            {"rbss_0", "BANK0"},         {"rbit_0", "BANK0"},
        {"rdata_0", "BANK0"},         {"idata_0", "CODE"},         {"nvram", "BANK0"},
        {"idata12", "ROMDATA"},       {"reset_vec", "01FFh"},      {"config", "CONFIG"},
        {"idloc", "IDLOC"},
    };
    for (int f = 0; f < 5; f++)
        want["float_text" + std::to_string(f)] = "ENTRY";
    EXPECT_EQ(p.psect, want);
    EXPECT_EQ(p.ranges, (place_rows{{"IDLOC", "0200h-0203h"}, {"CONFIG", "0FFFh-0FFFh"}}));
    EXPECT_EQ(p.unit, (place_rows{{"CONFIG", "2"}, {"IDLOC", "2"}, {"ENTRY", "2"}, {"ROMDATA", "2"}, {"CODE", "2"}}));
    // The reset vector's word is no longer free for code.
    EXPECT_EQ(0x1FEu, range_highest_free(range_find_class(memory_code_space, "CODE")));
}

// The prelink only arms the placement of absolute functions; the final
// link places each "<f>_absaddr" of the symbol table.
TEST_F(Placement, FunctionsAtAbsoluteAddresses)
{
    link_fixture_chip("16F877A");
    load_symbols("_isr_absaddr A00\n__L_isr_text A00\n__H_isr_text A10\n_plain 20\n");
    arglist *a = arglist_new(TOOL_HERON);
    absolute_function_args(a);
    EXPECT_EQ("", joined_args(a));
    a = arglist_new(TOOL_HERON);
    absolute_function_args(a);
    EXPECT_EQ("-p_isr_text=0A00h", joined_args(a));
    range_class *code = range_find_class(memory_code_space, "CODE");
    range_node *free_list = range_list_minus(code->available, code->used);
    bool a00_free = false, a10_free = false;
    for (range_node *n = free_list; n; n = n->next) {
        a00_free |= n->lo <= 0xA00 && 0xA00 <= n->hi;
        a10_free |= n->lo <= 0xA10 && 0xA10 <= n->hi;
    }
    range_list_free(free_list);
    EXPECT_FALSE(a00_free);
    EXPECT_TRUE(a10_free);
}

// A high-end chip of more than one 8K page: the reset vector and init on
// an 8K boundary, temp above the first two RAM bytes in the prelink only.
TEST_F(Placement, HighEndChip)
{
    tool_write("highend.ini", "[17C756]\nARCH=PIC16\nROMSIZE=4000\nBANKS=4\nRAMBANK=20-FF,120-1FF\nCOMMON=1A-1F\n");
    link_fixture_chip("17C756", "highend.ini");
    remove("highend.ini");
    const std::string tail = "-ppowerup=CODE -ptemp=022h -pfnautoc=COMMON -pfnauto0=BANK0 -pfnauto1=BANK1 -DCODE=2 "
                             "-DROMDATA=2 -pcstrings=ROMDATA -ACONFIG=0FE00h-0FE00h -pconfig=CONFIG -DCONFIG=2 "
                             "-pfloat_text0=CODE,float_text1=CODE,float_text2=CODE -pfloat_text3=CODE,float_text4=CODE";
    EXPECT_EQ("-preset_vec=00h,intcode,init%2000h,init23,end_init,clrtext,maintext " + tail, prelink());
    load_symbols("__Lintentry 10\n__Hintentry 20\n");
    arglist *a = arglist_new(TOOL_HERON);
    placement_args_final(a);
    std::string final_args = joined_args(a);
    EXPECT_EQ(0u, final_args.find("-preset_vec=00h,intcode=08h,init%2000h,init23,end_init,clrtext,maintext "
                                  "-ppowerup=CODE -pfnautoc=COMMON "))
        << final_args;
}

} // namespace
