// The option engine over a small table of its own: where arguments come
// from, the order options are applied in, the argument rules, flag sets and
// single choices, and help generated from the table.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// What the handlers saw, "name=value" in call order.
std::vector<std::string> calls;
// File arguments in callback order.
std::vector<std::string> files;
// Targets of the table's variable entries; SetUp resets them before each test.
uint32_t v_runtime, v_warn, v_ide, v_quiet, v_count, v_length;
// Receives the text after "oscval:" (for example "3F").
char osc_buf[OPTION_ARG_SIZE];

// Records "name=value", or "name=-" when the option got no argument.
void h_log(option_record *o, const char *v) { calls.push_back(std::string(o->name) + "=" + (v ? v : "-")); }
// Gets the number already parsed from the argument, so "0x100" arrives as 256.
void h_number(option_record *o, uint32_t n) { calls.push_back(std::string(o->name) + "#" + std::to_string(n)); }
void h_action(option_record *) { calls.push_back("action"); }
void h_help(option_record *o, const char *v) { print_help(o, v); }
void on_file(const char *name) { files.push_back(name); }

// Rows give a bit, a name, a description, an optional argument buffer and a default mark, and end
// at the row with a null name. choice_defaults ORs the marked rows: 0x1 | 0x2 | 0x4 = 0x7.
choice_row runtime_rows_t[] = {
    {0x1, "init", "Initialization", nullptr, 1},
    {0x2, "clear", "Clearing", nullptr, 1},
    {0x4, "clib", "C library", nullptr, 1},
    {0x10000, "osccal", "Oscillator", nullptr, 0},
    {0x400000, "oscval", "Calibration value", osc_buf, 0},
    {0, nullptr, nullptr, nullptr, 0},
};
// -3 is stored as its wrapped unsigned value; the "0" row is the default.
choice_row warn_rows_t[] = {
    {static_cast<uint32_t>(-3), "-3", "Level -3", nullptr, 0},
    {0, "0", "Level 0", nullptr, 1},
    {5, "5", "Level 5", nullptr, 0},
    {0, nullptr, nullptr, nullptr, 0},
};
// Matched by name without regard to case ("MPLAB" gives 2); no row is a default.
choice_row ide_rows_t[] = {
    {1, "tarnel", "Tarnel", nullptr, 0},
    {2, "mplab", "MPLAB", nullptr, 0},
    {0, nullptr, nullptr, nullptr, 0},
};

// A fresh table per test: the engine sorts it and counts occurrences.
std::vector<option_record> make_table()
{
    const uint32_t R = OPT_ARG_REQUIRED, O = OPT_ARG_OPTIONAL;
    // Higher priority runs first: help (-4, converted to the largest unsigned value), then chip
    // 900, the nameless action 800, the 500 group and late 10. The nameless entry runs on every
    // parse even when no option names it, and the all-zero entry ends the table. "hidden" has no
    // help text and "once" has no title, which shapes the full help.
    return {
        {9, "help", static_cast<uint32_t>(-4), O | OPT_STOP, OPTK_HANDLER, {.handler = h_help}, nullptr, "Help", "Shows help.", nullptr, 0},
        {1, "late", 10, R, OPTK_HANDLER, {.handler = h_log}, nullptr, "Late", "Runs last.", nullptr, 0},
        {2, "D", 500, R, OPTK_HANDLER, {.handler = h_log}, nullptr, "Define", "Defines.", nullptr, 0},
        {3, "chip", 900, R, OPTK_HANDLER, {.handler = h_log}, nullptr, "Select processor", "Chip.", nullptr, 0},
        {0, nullptr, 800, 0, OPTK_HANDLER, {.action = h_action}, nullptr, nullptr, nullptr, nullptr, 0},
        {4, "runtime", 500, O, OPTK_FLAGSET, {.variable = &v_runtime}, runtime_rows_t, "Run-time options", "Start-up.", nullptr, 0},
        {5, "warn", 500, O, OPTK_CHOICE, {.variable = &v_warn}, warn_rows_t, "Warning level", "Level.", nullptr, 0},
        {6, "ide", 500, R, OPTK_BYNAME, {.variable = &v_ide}, ide_rows_t, "Set development environment", "IDE.", nullptr, 0},
        {7, "Q", 500, 0, OPTK_BOOLEAN, {.variable = &v_quiet}, nullptr, "Quiet mode", "Quiet.", nullptr, 0},
        {8, "V", 500, 0, OPTK_COUNTER, {.variable = &v_count}, nullptr, "Verbose mode", "Verbose.", nullptr, 0},
        {10, "N", 500, R, OPTK_INTEGER, {.variable = &v_length}, nullptr, "Identifier length", "Length.", nullptr, 0},
        {11, "codeoffset", 500, R, OPTK_NUMBER, {.number = h_number}, nullptr, "Specify ROM address", "Offset.", nullptr, 0},
        {12, "once", 500, OPT_ONCE, OPTK_HANDLER, {.handler = h_log}, nullptr, nullptr, "Only once.", nullptr, 0},
        {13, "G", 500, O, OPTK_HANDLER, {.handler = h_log}, nullptr, "Symbols", "Symbol file.", nullptr, 0},
        {14, "stop", 500, OPT_STOP, OPTK_HANDLER, {.handler = h_log}, nullptr, "Stop here", "Stops.", nullptr, 0},
        {15, "hidden", 500, 0, OPTK_HANDLER, {.handler = h_log}, nullptr, "Hidden", nullptr, nullptr, 0},
        {0, nullptr, 0, 0, OPTK_HANDLER, {.handler = nullptr}, nullptr, nullptr, nullptr, nullptr, 0},
    };
}

class OptionEngine : public ::testing::Test {
protected:
    // Built per fixture because the engine sorts the table and counts occurrences in it.
    std::vector<option_record> table = make_table();

    void SetUp() override
    {
        messages_for_test();
        calls.clear();
        files.clear();
        v_warn = v_ide = v_quiet = v_count = v_length = 0;
        v_runtime = choice_defaults(runtime_rows_t);
        osc_buf[0] = 0;
    }

    // Runs the engine over the arguments (argv[0] added); the message number
    // of a fatal stop, or 0, goes to *fatal.
    int run(std::vector<std::string> args, unsigned *fatal = nullptr, const char *tool = nullptr)
    {
        // argv[0] is prepended, and the char pointers point into args, which outlives the call.
        // argv ends in a null pointer, as a C argv does.
        args.insert(args.begin(), "zeph");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (fatal)
            *fatal = 0;
        // A fatal message leaves through fatal_exit. The loop then records the last message in the
        // list that was reported, and the run returns -1.
        try {
            return parse_options(table.data(), static_cast<int>(args.size()), argv.data(), on_file, tool);
        } catch (const fatal_exit &) {
            for (unsigned n : {923u, 924u, 925u, 926u, 928u, 931u, 141u})
                if (reported(n) && fatal)
                    *fatal = n;
            return -1;
        }
    }
};

TEST_F(OptionEngine, AppliesOptionsInPriorityOrder)
{
    // The names "-dfoo" and "--CHIP" match regardless of case. The D handlers run in command-line
    // order within their priority. Neither "--" nor "-" reaches the handlers or the file callback.
    // The unknown "--zzz" is reported as message 168, counted as one error rather than a fatal
    // stop.
    EXPECT_EQ(0, run({"--late=x", "main.c", "-dfoo", "--", "-", "--CHIP=16F84", "-DBAR", "x.as", "--zzz"}));
    std::vector<std::string> want = {"chip=16F84", "action", "D=foo", "D=BAR", "late=x"};
    EXPECT_EQ(want, calls);
    EXPECT_EQ((std::vector<std::string>{"main.c", "x.as"}), files);
    EXPECT_TRUE(reported(168));
    EXPECT_EQ(1u, msg_error_count());
}

TEST_F(OptionEngine, StopFlagEndsProcessing)
{
    // The stop option returns 1: the action (800) has already run, but "late" (10) and the file
    // after it are never handled.
    EXPECT_EQ(1, run({"--late=x", "--stop", "main.c"}));
    EXPECT_EQ((std::vector<std::string>{"action", "stop=-"}), calls);
    EXPECT_TRUE(files.empty());
}

TEST_F(OptionEngine, ArgumentRulesAreFatal)
{
    // 924 is a missing required argument, 925 an argument given to an option that takes none, 926
    // a second "--once", 923 a bad choice or row name (a sign is not allowed on a choice), 928 a
    // bad number, 931 a bare "@", and 141 a missing command file.
    struct Case {
        std::vector<std::string> args;
        unsigned message;
    } cases[] = {
        {{"--chip"}, 924},          {{"-D"}, 924},
        {{"-Qx"}, 925},             {{"--once=1"}, 925},
        {{"--once", "--once"}, 926}, {{"--warn=+5"}, 923},
        {{"--runtime=bogus"}, 923}, {{"--ide=emacs"}, 923},
        {{"--codeoffset=xyz"}, 928}, {{"@"}, 931},
        {{"@no-such-command-file"}, 141},
    };
    for (const Case &c : cases) {
        // TEST_F runs SetUp once, so each case resets the globals and rebuilds the table itself.
        SetUp();
        table = make_table();
        unsigned fatal = 0;
        EXPECT_EQ(-1, run(c.args, &fatal)) << c.args[0];
        EXPECT_EQ(c.message, fatal) << c.args[0];
    }
}

TEST_F(OptionEngine, FlagSetsAndChoices)
{
    struct Case {
        // Worked values from the default 0x7: "+osccal" adds (0x10007), a plain name replaces
        // (0x10000), "default,-clib" gives 0x7 & ~0x4 = 0x3, and "-init" gives 0x6. A later
        // occurrence builds on an earlier one (osccal then clib gives 0x10004), and a bare
        // "--runtime" after one leaves it unchanged.
        std::vector<std::string> args;
        uint32_t runtime, warn;
    } cases[] = {
        {{}, 0x7, 0},
        {{"--runtime=+osccal"}, 0x10007, 0},
        {{"--runtime=osccal"}, 0x10000, 0},
        {{"--runtime=default,-clib"}, 0x3, 0},
        {{"--runtime=all"}, 0xFFFFFFFF, 0},
        {{"--runtime=none"}, 0, 0},
        {{"--runtime"}, 0, 0},
        {{"--runtime=-init"}, 0x6, 0},
        {{"--runtime=osccal", "--runtime=clib"}, 0x10004, 0},
        {{"--runtime=osccal", "--runtime=-osccal,+init"}, 0x1, 0},
        {{"--runtime=osccal", "--runtime"}, 0x10000, 0},
        {{"--RUNTIME=CLEAR"}, 0x2, 0},
        {{"--warn=5"}, 0x7, 5},
        {{"--warn=-3"}, 0x7, static_cast<uint32_t>(-3)},
        {{"--warn=5", "--warn=default"}, 0x7, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        table = make_table();
        EXPECT_EQ(0, run(c.args));
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(c.runtime, v_runtime) << label;
        EXPECT_EQ(c.warn, v_warn) << label;
    }
}

TEST_F(OptionEngine, RowArgumentsAndSimpleKinds)
{
    // "+oscval:3F" sets 0x400000 over the defaults and copies "3F" into osc_buf. "-V" counts per
    // use, "-N40" stores 40, and "-G" alone reaches its handler without an argument.
    EXPECT_EQ(0, run({"--runtime=+oscval:3F", "--ide=MPLAB", "-Q", "-V", "-V", "-N40", "--codeoffset=0x100",
                      "-G", "-Gfile.sym"}));
    EXPECT_EQ(0x400007u, v_runtime);
    EXPECT_STREQ("3F", osc_buf);
    EXPECT_EQ(2u, v_ide);
    EXPECT_EQ(1u, v_quiet);
    EXPECT_EQ(2u, v_count);
    EXPECT_EQ(40u, v_length);
    std::vector<std::string> want = {"action", "codeoffset#256", "G=-", "G=file.sym"};
    EXPECT_EQ(want, calls);
}

TEST_F(OptionEngine, CommandFileReplacesCommandLine)
{
    {
        std::ofstream f("engine_cmd.txt");
        f << "-Dfrom_file\r\nmain.c\n";
    }
    // "@file" replaces the whole command line: "-Dignored" and "other.c" are dropped, and the
    // file's CRLF lines are read as arguments.
    EXPECT_EQ(0, run({"-Dignored", "@engine_cmd.txt", "other.c"}));
    EXPECT_EQ((std::vector<std::string>{"action", "D=from_file"}), calls);
    EXPECT_EQ((std::vector<std::string>{"main.c"}), files);
    // Dropped, but not silently; and a dropped file is still an input.
    EXPECT_TRUE(reported(1740));
    EXPECT_TRUE(option_names_input_file("other.c"));
    EXPECT_FALSE(option_names_input_file("-Dignored"));
    remove("engine_cmd.txt");
}

TEST_F(OptionEngine, EnvironmentAndOptionFileComeFirst)
{
    {
        // Longer than the old 16383-byte limit: the option at the end counts.
        std::ofstream f(".TST_OPTIONS");
        // 17000 spaces put "-Dfile2" far into the file, so it is seen only if the whole file is
        // read.
        f << "-Dfile1\r\n" << std::string(17000, ' ') << "\n-Dfile2\n";
    }
    setenv("TST_OPTIONS", "-Denv", 1);
    // The tool name "TST" forms both the variable "TST_OPTIONS" and the file ".TST_OPTIONS". The
    // order is environment, then file, then command line.
    EXPECT_EQ(0, run({"-Dcmd"}, nullptr, "TST"));
    unsetenv("TST_OPTIONS");
    remove(".TST_OPTIONS");
    std::vector<std::string> want = {"action", "D=env", "D=file1", "D=file2", "D=cmd"};
    EXPECT_EQ(want, calls);
}

TEST_F(OptionEngine, UsageForms)
{
    // Long names take "=", single letters attach directly, an optional argument is shown in angle
    // brackets, and INTEGER shows "number" where NUMBER shows "value".
    struct Case {
        const char *name, *usage;
    } cases[] = {
        {"chip", "--chip=argument"}, {"G", "-G<argument>"},        {"D", "-Dargument"},
        {"N", "-Nnumber"},           {"codeoffset", "--codeoffset=value"}, {"warn", "--warn<=argument>"},
        {"Q", "-Q"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.usage, option_usage(option_find_by_name(table.data(), c.name))) << c.name;
}

TEST_F(OptionEngine, HelpByTopic)
{
    testing::internal::CaptureStdout();
    // "help" as the argument of a flag-set option prints only that option's help and returns 1
    // without running any handler. Default rows are marked with "*", and flag sets add "all",
    // "none" and "default" rows.
    EXPECT_EQ(1, run({"--runtime=help", "--late=x"}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(std::string::npos, out.find("--runtime: Run-time options\n\nStart-up.\n"));
    EXPECT_NE(std::string::npos, out.find("This option may have any of the following arguments:"));
    EXPECT_NE(std::string::npos, out.find(" *  init                 Initialization\n"));
    EXPECT_NE(std::string::npos, out.find("    osccal               Oscillator\n"));
    EXPECT_NE(std::string::npos, out.find("    oscval:argument      Calibration value\n"));
    EXPECT_NE(std::string::npos, out.find("    all                  All of the above\n"
                                          "    none                 None of the above\n"
                                          "    default              Default values (*)\n"));

    testing::internal::CaptureStdout();
    // A fresh table for the second run, since the engine changed the first.
    table = make_table();
    // The match ignores case ("HELP"). A choice lists only a "default" row, not "all" or "none".
    EXPECT_EQ(1, run({"--warn=HELP"}));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("This option may have one of the following arguments:"));
    EXPECT_NE(std::string::npos, out.find(" *  0                    Level 0\n"));
    EXPECT_NE(std::string::npos, out.find("    default              Default value (*)\n"));
    EXPECT_EQ(std::string::npos, out.find("All of the above"));
}

TEST_F(OptionEngine, FullHelpListsNamedOptionsByName)
{
    testing::internal::CaptureStdout();
    // An unknown topic prints "Bad option" and then the full list. Stop options are marked "!",
    // entries without help text are left out, and entries without a title get no text.
    EXPECT_EQ(1, run({"--help=nosuch"}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Bad option: nosuch\n"));
    size_t list = out.find("\nCompiler Options:\n\n");
    ASSERT_NE(std::string::npos, list);
    // Names in strcmp order (upper case first); no help text, no line.
    size_t d = out.find("     -Dargument"), g = out.find("     -G<argument>"), chip = out.find("--chip=argument");
    EXPECT_LT(list, d);
    EXPECT_LT(d, g);
    EXPECT_LT(g, chip);
    EXPECT_NE(std::string::npos, out.find(" !    --help<=argument>"));
    EXPECT_NE(std::string::npos, out.find(" !    --stop" + std::string(24, ' ') + " Stop here\n"));
    EXPECT_NE(std::string::npos, out.find("     --once\n"));
    EXPECT_EQ(std::string::npos, out.find("--hidden"));
    EXPECT_NE(std::string::npos, out.find("Help for a specific option can be obtained by specifying an argument to --help."));
}

TEST(OptionTables, KeyHashAndDefaults)
{
    // "ab" hashes to 'a' * 16 + 'b' = 97 * 16 + 98 = 1650, and case is ignored.
    EXPECT_EQ(0u, key_hash(""));
    EXPECT_EQ(97u * 16 + 98, key_hash("ab"));
    EXPECT_EQ(key_hash("ab"), key_hash("AB"));
    // Alternatives are separated by semicolons and must match a whole name, so "moto" fails.
    EXPECT_TRUE(choice_name_matches("mot;motorola;s19", "MOTOROLA"));
    EXPECT_FALSE(choice_name_matches("mot;motorola;s19", "moto"));

    std::vector<option_record> table = make_table();
    option_record *rt = option_find_by_id(table.data(), 4);
    // Sets both the variable and the rows' default marks, so choice_defaults now returns 0x10001.
    flagset_set_value(rt, 0x10001);
    EXPECT_EQ(0x10001u, v_runtime);
    EXPECT_EQ(0x10001u, choice_defaults(runtime_rows_t));
    // runtime_rows_t is global, so its 0x7 defaults are restored for the tests that rely on them.
    flagset_set_value(rt, 0x7);
    EXPECT_EQ(nullptr, option_find_by_name(table.data(), "nosuch"));
}

} // namespace
