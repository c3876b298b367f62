// What the user reads when a whole build fails: C programs through the
// installed chain, each fault reported once, by its number and text, at the
// file and line of the source that causes it. Reports are read in the
// "%f:%l:%c: %n %s" format an editor takes apart: a program that knows the
// column gives it, one that knows only the line leaves the column out.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

void tool_exit(int) {}

namespace {

struct build_result {
    int status;
    std::vector<std::string> reports;   // the lines printed (file:line[:column]: number text)
    std::string dir;                    // where t.c and its outputs lie
};

// Builds t.c for the chip; the report lines of the run (warnings in the
// format given).
build_result build(const std::string &chip, const std::string &source,
                   const std::string &warn_format = "%f:%l:%c: %n %s")
{
    std::string dir = tool_tempdir("zeph_diag");
    tool_write(dir + "/t.c", source);
    build_result r;
    r.dir = dir;
    std::string out = tool_run(dir,
                               std::string("TEMP=") + dir + " '" ZEPH_BUILD_DIR "/bin/zeph' -q --chip=" + chip +
                                   " '--errformat=%f:%l:%c: %n %s' '--warnformat=" + warn_format + "' t.c",
                               &r.status);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            r.reports.push_back(line);
    return r;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &l : lines)
        all += l + "\n";
    return all;
}

// The build fails with exactly these reports.
void expect_refused(const std::string &chip, const std::string &source, const std::string &reports)
{
    build_result r = build(chip, source);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(joined(r.reports), reports);
}

} // namespace

// A function main and the interrupt function both call gets a copy for the
// interrupt; one of which no copy can be made (a variable argument list) is
// named once, at its definition (the line of its body's brace), with both
// callers by their C names, the reason and the pragma that allows it; the
// link, which would name only the call graphs' roots, says nothing.
TEST(Diagnostics, FunctionSharedWithTheInterruptNamedAtItsDefinition)
{
    const std::string source = "#include <zeph.h>\n"
                               "unsigned char g;\n"
                               "PRAGMA"
                               "void shared(unsigned char v, ...)\n"
                               "{\n"
                               "    unsigned char t[3];\n"
                               "    t[0] = v; t[1] = v; t[2] = v + v;\n"
                               "    g += t[g & 1] + t[2];\n"
                               "}\n"
                               "void interrupt isr(void) { shared(2, 3); }\n"
                               "void main(void) { shared(1, 5); }\n";
    std::string plain = source;
    plain.replace(plain.find("PRAGMA"), 6, "");
    expect_refused("16F877A", plain,
                   "t.c:4: 1765 function \"shared\" is called from main() and from the interrupt function isr() but "
                   "can have no copy of its own for the interrupt, as it takes a variable argument list: call it "
                   "from one side only, or put \"#pragma interrupt_level 1\" before it\n");
    std::string marked = source;
    marked.replace(marked.find("PRAGMA"), 6, "#pragma interrupt_level 1\n");
    build_result ok = build("16F877A", marked);
    EXPECT_EQ(ok.status, 0) << joined(ok.reports);
    std::string fixed = plain;
    fixed.replace(fixed.find(", ..."), 5, ", unsigned char w");
    build_result copied = build("16F877A", fixed);
    EXPECT_EQ(copied.status, 0) << joined(copied.reports);
}

// The delay macros exist only when the clock is defined: their use without
// it names the missing _XTAL_FREQ at the call (the parser knows the column),
// and nothing else is said of the call.
TEST(Diagnostics, DelayWithoutTheClockNamesXtalFreq)
{
    for (const char *macro : {"__delay_ms", "__delay_us"}) {
        build_result r = build("16F877A", std::string("#include <zeph.h>\nvoid main(void)\n{\n    ") + macro +
                                              "(10);\n}\n");
        EXPECT_NE(r.status, 0);
        ASSERT_EQ(r.reports.size(), 1u) << joined(r.reports);
        const std::string &line = r.reports[0];
        EXPECT_EQ(line.rfind("t.c:4:", 0), 0u) << line;
        EXPECT_NE(line.find(std::string(": 1762 ") + macro +
                            "() needs _XTAL_FREQ, the clock frequency in Hz: define it before including <zeph.h>"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.compare(0, 7, "t.c:4: "), 0) << "no column given: " << line;
    }
    build_result ok = build("16F877A", "#define _XTAL_FREQ 4000000\n#include <zeph.h>\n"
                                       "void main(void)\n{\n    __delay_ms(10);\n}\n");
    EXPECT_EQ(ok.status, 0) << joined(ok.reports);
}

// Configuration words set twice: the second __CONFIG is named, with the line
// of the first, before the link (which knew no line). A chip with two words
// takes both from one __CONFIG.
TEST(Diagnostics, ConfigurationSetTwiceNamedAtTheSecondLine)
{
    expect_refused("16F877A",
                   "#include <zeph.h>\n"
                   "__CONFIG(_FOSC_HS);\n"
                   "unsigned char g;\n"
                   "__CONFIG(_FOSC_XT);\n"
                   "void main(void) { g = 1; }\n",
                   "t.c:4: 1763 the configuration words are set a second time (first at line 2 of "
                   "\"t.c\"): the chip has 1 configuration word, which one __CONFIG sets once in a "
                   "program\n");
    build_result two = build("16F88", "#include <zeph.h>\n__CONFIG(_FOSC_HS, 0x3FFF);\n"
                                      "unsigned char g;\nvoid main(void) { g = 1; }\n");
    EXPECT_EQ(two.status, 0) << joined(two.reports);
    expect_refused("16F88",
                   "#include <zeph.h>\n__CONFIG(_FOSC_HS, 0x3FFF);\n"
                   "unsigned char g;\n__CONFIG(_FOSC_XT, 0x3FFF);\nvoid main(void) { g = 1; }\n",
                   "t.c:4: 1763 the configuration words are set a second time (first at line 2 of "
                   "\"t.c\"): the chip has 2 configuration words, which one __CONFIG sets once in "
                   "a program\n");
}

// A chip with two configuration words takes one or two from __CONFIG: one
// sets the first word and leaves the second erased (no record at 2008h),
// two set both; a third is named with __CONFIG at the user's line.
TEST(Diagnostics, ConfigurationOfOneOrTwoWordsOnTwoWordChips)
{
    const struct {
        const char *words;
        const char *hex_records;   // the records from 2007h on
    } cases[] = {
        {"0x3F12", ":02400E00123F5F\n"},
        {"0x3F12 & 0x3FF7, 0x3FFC", ":04400E00123FFC3F22\n"},
    };
    for (const char *chip : {"16F88", "16F887"}) {
        for (const auto &c : cases) {
            build_result r = build(chip, std::string("#include <zeph.h>\n__CONFIG(") + c.words +
                                             ");\nunsigned char g;\nvoid main(void) { g = 1; }\n");
            ASSERT_EQ(r.status, 0) << chip << " " << c.words << "\n" << joined(r.reports);
            for (const std::string &line : r.reports)   // the memory summary only
                EXPECT_TRUE(line == "Memory Summary:" || line.rfind("    ", 0) == 0) << chip << " " << line;
            std::string hex = tool_read(r.dir + "/t.hex");
            size_t at = hex.find(":0");
            while (at != std::string::npos && hex.compare(at + 3, 4, "400E") != 0)
                at = hex.find("\n:", at) == std::string::npos ? std::string::npos : hex.find("\n:", at) + 1;
            ASSERT_NE(at, std::string::npos) << chip << "\n" << hex;
            EXPECT_EQ(hex.substr(at, hex.find(":00000001FF") - at), c.hex_records) << chip << " " << c.words;
        }
        expect_refused(chip,
                       "#include <zeph.h>\n__CONFIG(0x3F12, 0x3FFC, 0x3FFF);\n"
                       "unsigned char g;\nvoid main(void) { g = 1; }\n",
                       "t.c:2:85: 1802 static assertion failed: __CONFIG takes one or two configuration words on "
                       "this chip\n");
    }
}

// A program larger than the chip's program memory: one report of what it
// needs against what there is, not one per function.
TEST(Diagnostics, ProgramTooLargeIsOneReport)
{
    std::string source = "volatile unsigned char g[8];\n";
    for (int f = 0; f < 12; f++) {
        source += "void f" + std::to_string(f) + "(void)\n{\n";
        for (int k = 0; k < 40; k++)
            source += "    g[" + std::to_string(k % 8) + "] = g[" + std::to_string((k + 1) % 8) + "] * " +
                      std::to_string(k + 3) + " + g[" + std::to_string((k + 2) % 8) + "];\n";
        source += "}\n";
    }
    source += "void main(void)\n{\n";
    for (int f = 0; f < 12; f++)
        source += "    f" + std::to_string(f) + "();\n";
    source += "}\n";
    // the link knows no source: no file, line or column; the class holds
    // the chip's words but the one the 12-bit cores' reset vector takes
    // (in either stage of the link), and the program needs more than that
    const std::pair<const char *, unsigned long> chips[] = {{"16F84A", 1024}, {"16F505", 1023}};
    for (const auto &[chip, words] : chips) {
        build_result r = build(chip, source);
        EXPECT_NE(r.status, 0) << chip;
        ASSERT_EQ(r.reports.size(), 1u) << chip << "\n" << joined(r.reports);
        const std::string &line = r.reports[0];
        unsigned long needed = 0, holds = 0, over = 0;
        ASSERT_EQ(sscanf(line.c_str(), "1760 the program needs %lu words of class \"CODE\", which holds %lu: it is "
                                       "%lu words too large for the chip",
                         &needed, &holds, &over),
                  3)
            << line;
        EXPECT_EQ(holds, words) << chip;
        EXPECT_GT(needed, holds) << chip;
        EXPECT_EQ(over, needed - holds) << chip;
    }
}

// An object that fits no bank is named once, at its definition, by its C
// name, though the placement runs in rounds; the program's needs against
// the chip's RAM follow once.
TEST(Diagnostics, ObjectWithoutRoomNamedOnceAtItsDefinition)
{
    expect_refused("16F877A",
                   "unsigned char *p;\n"
                   "void f(void) { static unsigned char h2[100]; p = h2; *p = 2; }\n"
                   "unsigned char h1[80];\n"
                   "unsigned char h3[80];\n"
                   "void main(void) { p = h1; *p = 1; f(); p = h3; *p = 3; }\n",
                   "t.c:2: 1250 could not find space (100 bytes) for variable h2\n"
                   "t.c:2: 1887 \"h2\" needs 100 bytes, more than any bank holds (96 at most, and an object lies in "
                   "one bank): split it into smaller arrays, or make it const if the program never writes it (it then "
                   "lies in program memory)\n");
}

// The user's own mistakes, each named by a message of its own at its line
// (never 712, the code generator's fault), on a mid-range and a 12-bit chip
// where the mistake can be made on both: a report is "file:line number",
// or the number alone where the link knows no source.
TEST(Diagnostics, MistakesNamedByMessagesOfTheirOwn)
{
    struct row {
        const char *what;
        std::vector<const char *> chips;
        std::string source;
        std::vector<std::string> errors;
        std::string text;   // in the reports
    };
    const std::string delay = "#define _XTAL_FREQ 4000000\n#include <zeph.h>\nunsigned char n = 3;\n"
                              "void main(void)\n{\n    __delay_ms(n);\n    _delay(n + 1);\n}\n";
    const row rows[] = {
        {"a call of a function never declared", {"16F877A", "12F508"},
         "unsigned char x;\nvoid main(void)\n{\n    blink(x);\n}\n", {"t.c:4 1881"}, "\"void blink(unsigned char);\""},
        {"declared without a prototype", {"16F877A"}, "void blink();\nvoid main(void) { blink(3); }\n",
         {"t.c:2 1881"}, ""},
        {"TRISIO read", {"12F508"}, "#include <zeph.h>\nvoid main(void)\n{\n    TRISIO |= 2;\n}\n",
         {"t.c:4 1883"}, "\"TRISIO\" cannot be read"},
        {"OPTION_REG read, a TRIS register passed", {"16F505"},
         "#include <zeph.h>\nunsigned char t;\nvoid f(unsigned char v) { t = v; }\n"
         "void main(void)\n{\n    t = OPTION_REG;\n    f(TRISB);\n}\n",
         {"t.c:6 1883", "t.c:7 1883"}, ""},
        {"no data EEPROM", {"12F508", "16F505"},
         "#include <zeph.h>\nunsigned char v;\nvoid main(void)\n{\n    v = EEPROM_READ(3);\n    EEPROM_WRITE(4, v);\n}\n",
         {"t.c:5 1882", "t.c:6 1882"}, "EEPROM_WRITE() is a macro of <zeph.h>"},
        {"declared, never defined", {"16F877A", "16F505"},
         "void blink(unsigned char n);\nvoid main(void)\n{\n    blink(1);\n}\n", {"499", "t.c:4 1889"},
         "\"_blink\" is used here"},
        {"interrupt on a 12-bit chip", {"12F508"},
         "#include <zeph.h>\nunsigned char n;\nvoid interrupt isr(void) { n++; }\nvoid main(void) { }\n",
         {"t.c:3 1884"}, "the 12-bit cores have no interrupts"},
        {"two interrupt functions", {"16F877A"},
         "#include <zeph.h>\nunsigned char n;\nvoid interrupt isr(void) { n++; }\n"
         "void interrupt isr2(void) { n--; }\nvoid main(void) { }\n",
         {"t.c:4 1886"}, "\"isr2\" is a second interrupt function"},
        {"a delay of a variable", {"16F877A", "16F505"}, delay, {"t.c:6 1885", "t.c:7 1885"}, ""},
        {"larger than any bank", {"16F877A"}, "unsigned char line[100];\nvoid main(void) { line[99] = 1; }\n",
         {"t.c:1 1250", "t.c:1 1887"}, "(96 at most"},
        {"larger than any 12-bit bank", {"16F505"}, "unsigned char line[30];\nvoid main(void) { line[29] = 1; }\n",
         {"t.c:1 1250", "t.c:1 1887"}, "(24 at most"},
        {"not in the banks", {"16F877A"},
         "unsigned char a[90];\nunsigned char b[90];\nunsigned char c[90];\nunsigned char d[60];\n"
         "unsigned char e[30];\nvoid main(void) { a[0] = b[0] = c[0] = d[0] = e[0] = 1; }\n",
         {"t.c:3 1250", "t.c:3 1888"}, "but not the banks (96, 80, 96 and 96 bytes)"},
    };
    const std::regex report(R"(^(?:([^: ]+):(\d+)(?::\d+)?: )?(\d+) )");
    for (const row &r : rows) {
        for (const char *chip : r.chips) {
            SCOPED_TRACE(std::string(r.what) + " on " + chip);
            build_result b = build(chip, r.source, "%f:%l:%c: warning %n %s");
            EXPECT_EQ(b.status, 1);
            std::vector<std::string> errors;
            std::smatch m;
            for (const std::string &line : b.reports)
                if (std::regex_search(line, m, report))
                    errors.push_back(m[1].matched ? m.str(1) + ":" + m.str(2) + " " + m.str(3) : m.str(3));
            EXPECT_EQ(errors, r.errors) << joined(b.reports);
            EXPECT_NE(joined(b.reports).find(r.text), std::string::npos) << joined(b.reports);
        }
    }
}
