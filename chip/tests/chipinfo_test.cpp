// The database reader: number and range parsing, lookups by full name and
// by tail, global keys, the count checks, every reported error, and the
// --chipinfo listing.
#include "chip_fixture.h"

#include <vector>

// An empty tool_exit for the test program: a call to it returns at once and ends nothing by
// itself.
void tool_exit(int) {}

// A complete mid-range record with room for one more line.
static std::string mid_chip(const char *name, const std::string &more = "")
{
    // The extra text goes after COMMON, so it belongs to the same section. As it stands the record
    // takes strategy 2: the first general-purpose offset 0x20 lies below common 70-7F, so strategy
    // 1 fails, but common ends at 0x7F where the first RAM range ends.
    return str_printf("[%s]\nARCH=PIC14\nROMSIZE=800\nBANKS=2\nRAMBANK=20-7F,A0-BF\nCOMMON=70-7F\n%s", name,
                      more.c_str());
}

// Plain digits and a 0x prefix both read as hexadecimal, a leading space and '=' are skipped, and
// text after a tab is left unread. Empty text, a non-hex digit, a bare 0x and nine digits (more
// than 32 bits) all fail.
TEST(ChipParse, HexValuesAndRanges)
{
    struct value_row {
        const char *text;
        int ok;
        uint32_t value;
    } values[] = {
        {"100", 1, 0x100}, {"0x100", 1, 0x100}, {" =1F", 1, 0x1F}, {"ff\tjunk", 1, 0xFF},
        {"", 0, 0},        {"1G", 0, 0},        {"0x", 0, 0},      {"100000000", 0, 0},
    };
    // The value is compared only for rows expected to succeed; a failing parse leaves v unchecked.
    for (const value_row &r : values) {
        uint32_t v = 0;
        EXPECT_EQ(parse_hex_value(r.text, &v), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(v, r.value) << r.text;
        }
    }

    // Comma and dash both separate, so these three read alike.
    for (const char *text : {"10-1F,30-3F", "10,1F,30,3F", "10-1F-30-3F"}) {
        // p is advanced by each call, so the second call starts after the first range and the loop
        // ends with p at the terminating zero.
        const char *p = text;
        uint32_t lo, hi;
        ASSERT_EQ(parse_hex_range(&p, &lo, &hi), 1) << text;
        EXPECT_EQ(lo, 0x10u);
        EXPECT_EQ(hi, 0x1Fu);
        ASSERT_EQ(parse_hex_range(&p, &lo, &hi), 1) << text;
        EXPECT_EQ(lo, 0x30u);
        EXPECT_EQ(hi, 0x3Fu);
        EXPECT_STREQ(p, "");
    }
    // Each fails: a backwards pair, a lone number with no high end, separators alone, a non-hex
    // high end, and empty text.
    for (const char *text : {"7F-20", "10", ",", "10-XY", ""}) {
        const char *p = text;
        uint32_t lo, hi;
        EXPECT_EQ(parse_hex_range(&p, &lo, &hi), 0) << text;
    }
}

// The add and remove callbacks write each call into one string, "+lo-hi" or "-lo-hi", so a row
// states both the return and the calls made in order.
TEST(ChipParse, SignedRangeLists)
{
    struct row {
        const char *text;
        int ok;
        const char *calls;
    } rows[] = {
        {"0-7FF", 1, "+0-7FF"},
        {"+800-FFF,1000-17FF", 1, "+800-FFF +1000-17FF"},
        {"-0-1F,20-2F", 1, "-0-1F -20-2F"}, // the sign holds for the next items
        {"-0-1F,+20-2F,30-3F", 1, "-0-1F +20-2F +30-3F"},
        {"100", 0, ""},
        {"", 0, ""},
        {"0-1F,", 0, "+0-1F"}, // items before the error are passed on
        {"20-1F", 0, ""},
        {"0-1F;", 0, "+0-1F"},
        {"0-100000000", 0, ""},
    };
    for (const row &r : rows) {
        std::string calls;
        // The lambda captures nothing; it reaches the record string through the void* context,
        // which is &calls.
        auto add = [](void *c, uint32_t lo, uint32_t hi) {
            auto *s = static_cast<std::string *>(c);
            *s += str_printf("%s+%X-%X", s->empty() ? "" : " ", lo, hi);
        };
        auto remove = [](void *c, uint32_t lo, uint32_t hi) {
            auto *s = static_cast<std::string *>(c);
            *s += str_printf("%s-%X-%X", s->empty() ? "" : " ", lo, hi);
        };
        // A failing list still passes on the ranges read before the bad item, as the "0-1F," and
        // "0-1F;" rows show.
        EXPECT_EQ(parse_range_list(r.text, &calls, add, remove), r.ok) << r.text;
        EXPECT_EQ(calls, r.calls) << r.text;
    }
}

// Names match without regard to case, and a wanted name may be the tail of a section name. An
// exact section name wins over a tail match ("628A" and "84A"), a tail shared by several sections
// finds nothing, and "16F84" is the tail of no section.
TEST(ChipLookup, ExactAndTailNames)
{
    std::string db = "# test database\n" + mid_chip("16F877A") + mid_chip("16F877") + mid_chip("628A") +
                     mid_chip("16F628A") + mid_chip("12F628A") + mid_chip("16F84A") + mid_chip("84A");
    struct row {
        const char *wanted;
        const char *found; // null: not found
    } rows[] = {
        {"16F877A", "16F877A"}, {"16f877a", "16F877A"}, {"877A", "16F877A"},
        {"F877", "16F877"},     {"628A", "628A"},
        {"28A", nullptr}, // the tail of two sections
        {"84A", "84A"},   // a tail match, then the exact name
        {"16F84", nullptr},
    };
    for (const row &r : rows) {
        // lookup_in starts a fresh memory model and file for each row, so no lookup sees the
        // ranges of an earlier one.
        chip_record *chip = lookup_in(db, r.wanted);
        if (!r.found) {
            EXPECT_EQ(chip, nullptr) << r.wanted;
            continue;
        }
        ASSERT_NE(chip, nullptr) << r.wanted;
        EXPECT_STREQ(chip->name, r.found) << r.wanted;
        // ROMSIZE 0x800 shows the found section's keys were read, not just its header.
        EXPECT_EQ(chip->rom_size, 0x800u) << r.wanted;
    }
}

// This section's key names are in lower or mixed case, with a space around '=' and CRLF line ends.
TEST(ChipLookup, TailMatchOnTheLastLineAndSpellings)
{
    // The candidate section ends the file: it is read again from its header.
    chip_record *chip = lookup_in(mid_chip("16F88") + "[16F877A]\nARCH=PIC14\nromsize=0x2000\nBanks = 2\r\n"
                                  "RAMBANK=20-7F\r\nRAMBANK=A0-EF\n",
                                  "877a");
    ASSERT_NE(chip, nullptr);
    EXPECT_STREQ(chip->name, "16F877A");
    EXPECT_EQ(chip->rom_size, 0x2000u);
    EXPECT_EQ(chip->banks, 2);
    ASSERT_EQ(chip->ram_count, 2);
    EXPECT_EQ(chip->ram[1].lo, 0xA0u);
    EXPECT_EQ(chip->ram[1].hi, 0xEFu);
    // Two RAMBANK lines are two values; one line with two ranges is one.
    EXPECT_EQ(vec_count(chip_key_values(chip, "rambank")), 2u);
    chip = lookup_in(mid_chip("X"), "X");
    EXPECT_EQ(vec_count(chip_key_values(chip, "RAMBANK")), 1u);
    // mid_chip's single RAMBANK line gives one key value but two RAM ranges.
    EXPECT_EQ(chip->ram_count, 2);
    // A key absent from the section and from the global keys reads back as null.
    EXPECT_EQ(chip_key_value(chip, "PROCID"), nullptr);
}

TEST(ChipLookup, LongLinesAreReadWhole)
{
    std::string long_text(600, 'x');
    // A 402-character comment line and a 600-character value are both read whole.
    chip_record *chip = lookup_in(mid_chip("X", "# " + std::string(400, '#') + "\nPROGMEM=" + long_text + "\n"), "X");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(std::string(chip_key_value(chip, "PROGMEM")), long_text);
}

// Keys before the first header serve every chip unless its section gives its own; the global ARCH
// here is written with a colon.
TEST(ChipLookup, GlobalKeysServeEveryChip)
{
    // A takes strategy 3: both its ranges cover offset 0x20 (A0 & 0x7F is 0x20), and two banks fit
    // two ranges. B, with one range for two banks, fails that test and takes strategy 5, since its
    // global ROMSIZE 0x400 is at most 0x800.
    std::string db = "ARCH:PIC14\nBANKS=2\nROMSIZE=400\n[A]\nRAMBANK=20-7F,A0-BF\nROMSIZE=800\n[B]\nRAMBANK=20-7F\n";
    chip_record *a = lookup_in(db, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->architecture, (uint32_t)ARCH_MIDRANGE);
    EXPECT_EQ(a->rom_size, 0x800u); // the section's own value wins
    EXPECT_EQ(a->banks, 2);         // the global default fills the rest
    chip_record *b = lookup_in(db, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rom_size, 0x400u);
    // The global size reaches the memory model although the core comes later.
    b = lookup_in("ROMSIZE=400\nBANKS=1\n[B]\nARCH=PIC14\nRAMBANK=20-7F\n", "B");
    ASSERT_NE(b, nullptr);
    // CODE ends at 0x3FF, one below the global size 0x400.
    EXPECT_EQ(class_spec("CODE"), "CODE=00h-03FFh");

    // One "name:romsize:banks" line per chip the walk passes to the callback.
    struct seen {
        std::vector<std::string> lines;
    } walk;
    // The callback returns 0 to go on to the next chip.
    chipinfo_iterate(write_ini(db).c_str(), &walk, [](void *c, chip_record *chip) {
        static_cast<seen *>(c)->lines.push_back(str_printf("%s:%X:%X", chip->name, chip->rom_size, chip->banks));
        return 0;
    });
    // Both chips come in file order, B with the global ROMSIZE and BANKS.
    EXPECT_EQ(walk.lines, (std::vector<std::string>{"A:800:2", "B:400:2"}));
}

// The lookup of a chip's keys finds its section as the full lookup does and
// keeps the lines as text, ARCH among them, without the record's checks: a
// section with only a core and a size is found, a broken database is not
// judged, and what is missing is null without a message.
TEST(ChipLookup, KeysAloneAreReadWithoutChecksOrMessages)
{
    // 16F84A has only ARCH and takes ROMSIZE from the global line. 16F877A has a lower-case core
    // name and an unknown key, which the full reader reports with 1020.
    std::string db = "ROMSIZE=400\n[16F84A]\nARCH=PIC14\n[16F877A]\nARCH=pic14\nROMSIZE=2000\nBANKS=9\nNOSUCHKEY=1\n";
    struct row {
        const char *wanted;
        const char *name;      // null: not found
        const char *arch;
        const char *romsize;
    } rows[] = {
        {"16F877A", "16F877A", "pic14", "2000"},
        {"877a", "16F877A", "pic14", "2000"},   // the one section ending with it
        {"16F84A", "16F84A", "PIC14", "400"},   // the global value serves
        {"84", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
    };
    // The error count and stderr are both recorded so the test can show these lookups report
    // nothing.
    unsigned errors = msg_error_count();
    testing::internal::CaptureStderr();
    for (const row &r : rows) {
        chip_record *chip = chipinfo_lookup_keys(write_ini(db).c_str(), r.wanted);
        if (!r.name) {
            EXPECT_EQ(chip, nullptr) << r.wanted;
            continue;
        }
        ASSERT_NE(chip, nullptr) << r.wanted;
        EXPECT_STREQ(chip->name, r.name) << r.wanted;
        EXPECT_STREQ(chip_key_value(chip, "ARCH"), r.arch) << r.wanted;
        EXPECT_STREQ(chip_key_value(chip, "romsize"), r.romsize) << r.wanted;
        // Only the key text is kept; the record's fields stay zero.
        EXPECT_EQ(chip->rom_size, 0u) << r.wanted << ": no record is built";
        // The caller frees each record the key lookup returns.
        chip_record_free(chip);
    }
    // A path that cannot be opened, an empty file and a null path each give null quietly.
    EXPECT_EQ(chipinfo_lookup_keys((testing::TempDir() + "no_such_dir/zeph.ini").c_str(), "X"), nullptr);
    EXPECT_EQ(chipinfo_lookup_keys(write_ini("").c_str(), "X"), nullptr);
    EXPECT_EQ(chipinfo_lookup_keys(nullptr, "X"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(msg_error_count(), errors);
}

TEST(ChipLookup, WalkStopsWhenTheCallbackSaysSo)
{
    std::vector<std::string> names;
    chipinfo_iterate(write_ini(mid_chip("A") + mid_chip("B") + mid_chip("C")).c_str(), &names,
                     [](void *c, chip_record *chip) {
                         static_cast<std::vector<std::string> *>(c)->push_back(chip->name);
                         // Returning 1 after B stops the walk, so C is never passed on.
                         return strcmp(chip->name, "B") == 0 ? 1 : 0;
                     });
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
}

TEST(ChipLookup, SecondArchInASectionIsAnErrorAndTheLaterHolds)
{
    unsigned errors = msg_error_count();
    testing::internal::CaptureStderr();
    // A second ARCH in one section counts one error (816) and the later value, PIC14, is the one
    // kept.
    chip_record *chip = lookup_in("[X]\nARCH=PIC12\nARCH=PIC14\nROMSIZE=800\nBANKS=1\nRAMBANK=20-7F\n", "X");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->architecture, (uint32_t)ARCH_MIDRANGE);
    EXPECT_EQ(msg_error_count(), errors + 1);
    EXPECT_NE(err.find("816"), std::string::npos) << err;
}

TEST(ChipLookupDeath, BadDatabasesAreReportedWithTheirNumber)
{
    // Each row is a database whose reading must end the process with code 1, and a regular
    // expression the message must match. The "no strategy" row fails every test: no common, no
    // spare bit, four banks for two ranges, and ROMSIZE 0x1000 above 0x800.
    struct row {
        const char *what;
        std::string text;
        const char *message;
    } rows[] = {
        {"unknown key", mid_chip("X", "FOO=1\n"), "1020.*FOO"},
        {"bad number", mid_chip("X", "EEPROMSIZE=12Z\n"), "1021.*EEPROMSIZE"},
        {"range backwards", mid_chip("X", "IDLOC=2003-2000\n"), "1022.*IDLOC"},
        {"separators only", mid_chip("X", "CONFIG=,\n"), "1022.*CONFIG"},
        {"unknown core", "[X]\nARCH=PIC18\n", "1025"},
        {"core without value", "[X]\nARCH=\n", "1024"},
        {"header without name", "[][]\n", "1024"},
        {"no core", "[X]\nROMSIZE=800\nBANKS=1\nRAMBANK=20-7F\n", "1026"},
        {"key without value", "[X]\nARCH=PIC14\nROMSIZE=\nBANKS=1\nRAMBANK=20-7F\n", "1016.*argument to \"ROMSIZE\""},
        {"required key missing", "[X]\nARCH=PIC14\nBANKS=1\nRAMBANK=20-7F\n", "1015.*ROMSIZE"},
        {"key given twice", mid_chip("X", "ROMSIZE=800\n"), "1019.*ROMSIZE"},
        {"key given three times", mid_chip("X", "ROMSIZE=800\nROMSIZE=800\n"),
         "1018.*\"ROMSIZE\" specifications \\(3 found; 1 expected\\)"},
        {"too many RAM banks", mid_chip("X", "RAMBANK=100-10F,110-11F,120-12F,130-13F,140-14F,150-15F,160-16F\n"),
         "919.*Too many RAM banks defined for chip X"},
        {"second COMMON", mid_chip("X", "COMMON=F0-FF\n"), "919.*Too many COMMON RAM ranges"},
        {"second CONFIG", mid_chip("X", "CONFIG=2007-2007,2008-2008\n"), "919.*Too many CONFIG ranges"},
        {"fifth ICD range", mid_chip("X", "ICD2RAM=70-70,71-71,72-72,73-73,74-74\n"),
         "919.*Too many RAM ranges specified for icd2"},
        {"mirror the wrong way", mid_chip("X", "MIRROR=1-1\n"), "919.*higher banks mirroring lower banks"},
        {"mirror bank beyond the table", mid_chip("X", "MIRROR=2-9\n"), "919.*Mirror bank number above 7"},
        {"mirror bank 8", mid_chip("X", "MIRROR=8-9\n"), "919.*Mirror bank number above 7"},
        {"program memory beyond the cores", mid_chip("X", "ROMSIZE=FFFFFFFF\n"), "919.*Memory size above 10000"},
        {"RAM beyond the cores", mid_chip("X", "RAMBANK=10000-FFFFFFFF\n"), "919.*Address above FFFF"},
        {"flash type spelt in lower case", mid_chip("X", "FLASHTYPE=read\n"), "919.*Unknown FLASHTYPE"},
        {"no strategy", "[X]\nARCH=PIC14\nROMSIZE=1000\nBANKS=4\nRAMBANK=20-7F,A0-BF\n",
         "919.*Unable to determine interrupt strategy"},
        {"empty file", "", "920"},
    };
    for (const row &r : rows) {
        std::string path = write_ini(r.text);
        // The memory model is started inside the death-test child, before the database is read.
        EXPECT_EXIT(
            {
                memory_model_start();
                read_chipinfo(path.c_str(), "X", nullptr, nullptr);
            },
            testing::ExitedWithCode(1), r.message)
            << r.what;
    }
    // A name that no section matches fails with 922, and the message points to --chipinfo.
    EXPECT_EXIT(chipinfo_lookup(write_ini(mid_chip("16F84A")).c_str(), "16F877A"), testing::ExitedWithCode(1),
                "chip of the database is named \"16F877A\".*--chipinfo.*922");
    EXPECT_EXIT(chipinfo_lookup(write_ini(mid_chip("16F84A") + mid_chip("16F877A")).c_str(), ""),
                testing::ExitedWithCode(1), "922");
    // A tail match whose header is the file's last line is an empty section.
    std::string last = write_ini(mid_chip("16F84A") + "[16F877A]");
    // The header is the file's last line with no newline after it, so the tail match finds an
    // empty section and reports a missing core.
    EXPECT_EXIT(read_chipinfo(last.c_str(), "877A", nullptr, nullptr), testing::ExitedWithCode(1), "1026");
    // With ARCH given globally the empty section has a core, so the first fault is the missing
    // ROMSIZE.
    last = write_ini("ARCH=PIC14\n" + mid_chip("16F84A") + "[16F877A]\n");
    EXPECT_EXIT(read_chipinfo(last.c_str(), "877A", nullptr, nullptr), testing::ExitedWithCode(1), "1015.*ROMSIZE");
    EXPECT_EXIT(chipinfo_lookup((testing::TempDir() + "no_such_dir/zeph.ini").c_str(), "X"),
                testing::ExitedWithCode(1), "141.*chip info");
    // No database could be found at all: said so, neither a crash nor a
    // walk of nothing.
    EXPECT_EXIT(chipinfo_lookup(nullptr, "X"), testing::ExitedWithCode(1), "1520.*chip database");
    EXPECT_EXIT(chipinfo_list(nullptr, 0, stdout), testing::ExitedWithCode(1), "1520.*chip database");
}

TEST(ChipLookupDeath, CountMessagesWordTheirPluralsAndGiveTheLine)
{
    std::string path = write_ini("[X]\nARCH=PIC14\nROMSIZE=800\nBANKS=1\nRAMBANK=20-7F\nDATABANK=\n");
    EXPECT_EXIT(read_chipinfo(path.c_str(), "X", nullptr, nullptr), testing::ExitedWithCode(1),
                "1016.*missing argument to \"DATABANK\".*at line 6");
    // MAKE is given with no value; JARS is given three times.
    chip_record *chip = lookup_in(mid_chip("X", "MAKE=\nJARS=a\nJARS=b\nJARS=c\n"), "X");
    ASSERT_NE(chip, nullptr);
    // Names checked together appear joined by a slash in the message.
    EXPECT_EXIT(check_key_count(chip, 1, 2, "MAKE", "COMMON", nullptr), testing::ExitedWithCode(1),
                "1018.*\"MAKE/COMMON\" specification \\(1 found; 2 expected\\)");
    // Against the 1016 above, this message says "arguments" in the plural.
    EXPECT_EXIT(check_key_count(chip, 1, 2, "MAKE", nullptr), testing::ExitedWithCode(1),
                "1016.*missing arguments to \"MAKE\"");
    // Three JARS values against a maximum of 0 are extraneous.
    EXPECT_EXIT(check_key_count(chip, 0, 0, "JARS", nullptr), testing::ExitedWithCode(1),
                "1017.*extraneous arguments to \"JARS\"");
    EXPECT_EXIT(check_key_count(chip, 1, -1, "SFRFILE", nullptr), testing::ExitedWithCode(1),
                "1015.*missing \"SFRFILE\" specification");
    // Neither call exits: an optional key may be absent, and a maximum of -1 allows any count.
    check_key_count(chip, 0, 1, "SFRFILE", nullptr); // optional and absent: fine
    check_key_count(chip, 1, -1, "JARS", nullptr);   // any number
}

// Form 0 lists "name:romsize:banks" in hexadecimal under a comment header; form 1 prints a table.
TEST(ChipInfoList, BothForms)
{
    std::string path = write_ini("# two chips\n" + mid_chip("16F88", "EEPROMSIZE=100\nPROCID=688F\nMIRROR=0-1\n") +
                                 "[10F200]\nARCH=PIC12\nROMSIZE=100\nBANKS=1\nRAMBANK=10-1F\n");
    char *buffer = nullptr;
    size_t size = 0;
    // open_memstream collects the listing in memory; fflush brings buffer up to date before it is
    // compared.
    FILE *out = open_memstream(&buffer, &size);
    memory_model_start();
    chipinfo_list(path.c_str(), 0, out);
    fflush(out);
    EXPECT_STREQ(buffer, ";name:romsize:numbanks\n16F88:800:2\n10F200:100:1\n");
    fclose(out);
    free(buffer);

    out = open_memstream(&buffer, &size);
    chipinfo_list(path.c_str(), 1, out);
    fclose(out);
    // 16F88 shows ID 688F from PROCID, EEPROM 0x100, and mirror 0->1 from MIRROR=0-1. 10F200 has
    // no PROCID, so its ID field is blank, and with no EEPROMSIZE it shows 0x0 and an empty mirror
    // column.
    std::string expected = "\nSupported device information:\n    Device\t Arch.\t    ID\tBanks\tROM\tEEPROM\tMirror\n" +
                           std::string(66, '-') + "\n" +
                           "     16F88\t14-bit\t  688F\t2 (2)\t0x800\t0x100\t0->1 \n"
                           "    10F200\t12-bit\t      \t1 (1)\t0x100\t0x0\t\n";
    EXPECT_EQ(std::string(buffer), expected);
    free(buffer);
}
