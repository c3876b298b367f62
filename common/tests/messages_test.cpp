// The numbered message system: loading, layouts, states, limits and language.
#include "common.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

// Prints a marker with the status to stderr and returns; the death tests match this marker to see
// that tool_exit was called with 1.
void tool_exit(int status)
{
    fprintf(stderr, "[tool_exit %d]\n", status);
}

// Collects each line passed to the output hook; the expected texts show every line ending in a
// newline.
static std::string out;
static void capture(const char *line) { out += line; }

static std::string temp_dir() { return tool_tempdir("zeph_msg"); }

static void write_file(const std::string &path, const std::string &text)
{
    // Binary mode writes the \r\n of MSGS unchanged, so the loader has to cope with a carriage
    // return; report 100 shows no trace of it.
    std::ofstream(path, std::ios::binary) << text;
}

// Each entry is a number, a tab, a kind, a tab and the text; number 160 appears twice so that one
// test can check which line wins.
static const char *const MSGS =
    "# test messages\n"
    "100\tE\tbad value %d\r\n"
    "111\t1\tunused variable \"%s\"\n"
    "120\t-1\tquiet warning\n"
    "130\tM\tplain note\n"
    "141\tE\tcan't open: %m\n"
    "142\tE\topen failed (%m) here\n"
    "150\tF\tout of luck\n"
    "160\tE\tfirst text\n"
    "160\tE\tsecond text\n";

// Each test starts with the format variables unset, the message state reset, settings kept in a
// fresh temporary folder, MSGS loaded and output captured into out.
class Messages : public testing::Test {
protected:
    std::string dir;
    // Passed by address, so a change such as ReportOncePerPlace setting it to 13 is seen by the
    // next report.
    unsigned line = 12;
    void SetUp() override
    {
        // Cleared so that variables set in the shell cannot change the layouts the tests expect.
        unsetenv("VRK_ERR_FORMAT");
        unsetenv("VRK_WARN_FORMAT");
        unsetenv("VRK_MSG_FORMAT");
        msg_reset_for_tests();
        dir = temp_dir();
        setenv("VRK_REGISTRY", (dir + "/registry").c_str(), 1);
        write_file(dir + "/msgs.txt", MSGS);
        // msg_open_file returns 1 once the file is loaded.
        ASSERT_EQ(msg_open_file((dir + "/msgs.txt").c_str()), 1);
        out.clear();
        msg_set_output_hook(capture);
    }
    void TearDown() override
    {
        // Reset again so no state carries over to the next test.
        msg_reset_for_tests();
        unsetenv("VRK_REGISTRY");
    }
    void at_a_c() { msg_set_location("a.c", &line, nullptr, nullptr); }
};

TEST_F(Messages, PlainLayoutByKind)
{
    at_a_c();
    // An error prints its number in parentheses, a warning of kind 1 adds "(warning)" after its
    // text, and an M message prints neither.
    msg_report(100, 5);
    msg_report(111, "x");
    msg_report(130);
    EXPECT_EQ(out, "a.c: 12: (100) bad value 5\n"
                   "a.c: 12: (111) unused variable \"x\" (warning)\n"
                   "a.c: 12: plain note\n");
    out.clear();
    // With no location, reports carry no file and line prefix.
    msg_set_location(nullptr, nullptr, nullptr, nullptr);
    msg_report(100, 7);
    EXPECT_EQ(out, "(100) bad value 7\n");
    // Both reports of 100 count as errors and 111 as the only warning, and any error makes the
    // exit status nonzero.
    EXPECT_EQ(msg_error_count(), 2u);
    EXPECT_EQ(msg_warning_count(), 1u);
    EXPECT_NE(msg_exit_status(), 0);
}

TEST_F(Messages, FormatModeWithEveryPlaceholder)
{
    msg_set_tool_name("parser");
    const char *text = "int x;";
    const char *start = text, *pos = text + 4;
    msg_set_location("a.c", &line, &start, &pos);
    msg_set_format_mode(1);
    // Format mode 1 with the default layout adds "(error)" after an error's text.
    msg_report(100, 5);
    // %a is the tool name, %c the column (pos minus start, 4), %f the file, %l the line, %n the
    // number and %s the text; %% gives %, an unknown %q gives q and a lone % at the end gives
    // nothing.
    msg_set_formats("%a|%c|%f|%l|%n|%s|%%|%q|%", nullptr, nullptr);
    msg_report(100, 6);
    setenv("VRK_WARN_FORMAT", "W %n %s", 1);
    // Null formats make the layouts be read again, and VRK_WARN_FORMAT now governs warnings.
    msg_set_formats(nullptr, nullptr, nullptr);
    msg_report(111, "y");
    EXPECT_EQ(out, "a.c: 12: (100) bad value 5 (error)\n"
                   "parser|4|a.c|12|100|bad value 6|%|q|\n"
                   "W 111 unused variable \"y\"\n");
    unsetenv("VRK_WARN_FORMAT");
}

// A program that knows lines but no columns leaves the column out with its
// separator, so an editor still finds the file and the line; a known column
// is written in place.
TEST_F(Messages, UnknownColumnLeftOutWithItsSeparator)
{
    static const struct {
        const char *format;
        const char *without;   // no column known
        const char *with;      // the column at offset 4
    } rows[] = {
        {"%f:%l:%c: %s", "a.c:12: bad value 5", "a.c:12:4: bad value 5"},
        {"%f(%l,%c): %s", "a.c(12): bad value 5", "a.c(12,4): bad value 5"},
        {"%c:%f:%l %s", "a.c:12 bad value 5", "4:a.c:12 bad value 5"},
        {"%f %l %c %s", "a.c 12 bad value 5", "a.c 12 4 bad value 5"},
        {"%f: %l: %c: %s", "a.c: 12: bad value 5", "a.c: 12: 4: bad value 5"},
    };
    const char *text = "int x;";
    const char *start = text, *pos = text + 4;
    msg_set_format_mode(1);
    for (const auto &row : rows) {
        msg_set_formats(row.format, nullptr, nullptr);
        out.clear();
        // Without start and pos pointers no column is known, so the %c and its separator drop out,
        // as each row's third case, "4:a.c:12" against "a.c:12", shows.
        msg_set_location("a.c", &line, nullptr, nullptr);
        msg_report(100, 5);
        EXPECT_EQ(out, std::string(row.without) + "\n") << row.format;
        out.clear();
        msg_set_location("a.c", &line, &start, &pos);
        msg_report(100, 5);
        EXPECT_EQ(out, std::string(row.with) + "\n") << row.format;
    }
}

// A report about no source (a link that fails) leaves out the file and the
// line too, each with its separator.
TEST_F(Messages, ReportWithoutPlaceLeavesOutFileAndLine)
{
    static const struct {
        const char *format;
        const char *expected;
    } rows[] = {
        {"%f:%l:%c: %n %s", "100 bad value 5"},
        {"%f: %l: (%n) %s (error)", "(100) bad value 5 (error)"},
        {"Error #%n: %f; %l: %s", "Error #100: bad value 5"},
    };
    msg_set_format_mode(1);
    // With no location the file and line are unknown; in the third row ": " after %n stays while
    // "%f; " and "%l: " go.
    msg_set_location(nullptr, nullptr, nullptr, nullptr);
    for (const auto &row : rows) {
        msg_set_formats(row.format, nullptr, nullptr);
        out.clear();
        msg_report(100, 5);
        EXPECT_EQ(out, std::string(row.expected) + "\n") << row.format;
    }
}

TEST_F(Messages, ErrorNumberText)
{
    // %m is filled from errno at report time, so errno is set again before the second report
    // rather than relying on what the first one left.
    errno = ENOENT;
    msg_report(141);
    errno = ENOENT;
    msg_report(142);
    std::string e = strerror(ENOENT);
    EXPECT_EQ(out, "(141) can't open: " + e + "\n(142) open failed (" + e + ") here\n");
}

TEST_F(Messages, WarningThreshold)
{
    // Kind -1 lies below the default threshold, so the report is dropped and returns 0; lowering
    // the level to -1 lets it through.
    EXPECT_EQ(msg_report(120), 0);
    EXPECT_EQ(msg_set_warning_level(-1), 0);
    EXPECT_EQ(msg_report(120), 1);
    EXPECT_EQ(out, "(120) quiet warning (warning)\n");
    // A shown warning leaves the exit status 0 until warnings are set to fail the run.
    EXPECT_EQ(msg_exit_status(), 0);
    msg_set_warnings_fail(1);
    EXPECT_NE(msg_exit_status(), 0);
}

TEST_F(Messages, DisableListsAndStates)
{
    // A plain list drops warnings and messages but not errors.
    msg_parse_disable_list("111,100,130");
    EXPECT_EQ(msg_report(111, "x"), 0); // warning dropped
    EXPECT_EQ(msg_report(100, 1), 1);   // error still shown
    EXPECT_EQ(msg_report(130), 0);
    // The :OFF form switches off an error too; the dropped report is not counted, so the error
    // count stays 1.
    msg_parse_disable_list("100:OFF");
    EXPECT_EQ(msg_report(100, 2), 0);
    EXPECT_EQ(msg_error_count(), 1u);
    // A huge number is ignored instead of growing the table.
    msg_parse_disable_list("4000000000,5000000");
    msg_state_op(4000000000u, 1);

    msg_state_op(0, 5);     // push
    msg_state_op(100, 0);   // back to default in the copy
    EXPECT_EQ(msg_report(100, 3), 1);
    msg_state_op(0, 6);     // pop: 100 is off again
    EXPECT_EQ(msg_report(100, 4), 0);
    msg_state_op(0, 6);     // popping the last table does nothing
    EXPECT_EQ(msg_report(100, 4), 0);

    msg_state_op(0, 8);     // clear
    msg_state_op(100, 2);   // error shown as a warning
    msg_state_op(120, 3);   // low warning shown as an error
    out.clear();
    EXPECT_EQ(msg_report(100, 9), 1);
    EXPECT_EQ(msg_report(120), 1);
    // 100 shown as a warning keeps its number and gains "(warning)"; 120 shown as an error keeps
    // its number and loses the suffix.
    EXPECT_EQ(out, "(100) bad value 9 (warning)\n(120) quiet warning\n");
}

TEST_F(Messages, ZeroListSilencesEveryWarning)
{
    // A 0 in the list silences every warning, while error 100 is still shown.
    msg_parse_disable_list("0,100");
    EXPECT_EQ(msg_report(111, "x"), 0);
    EXPECT_EQ(msg_report(100, 1), 1);
}

TEST_F(Messages, ReportOncePerPlace)
{
    at_a_c();
    // A second report of the same number at the same file and line is dropped; once the line moves
    // to 13 it is shown again.
    EXPECT_EQ(msg_report_once(100, 1), 1);
    EXPECT_EQ(msg_report_once(100, 1), 0);
    line = 13;
    EXPECT_EQ(msg_report_once(100, 1), 1);
}

TEST_F(Messages, LaterLineOfOneNumberWins)
{
    // Of the two lines for 160, the later text is the one kept.
    msg_report(160);
    EXPECT_EQ(out, "(160) second text\n");
}

TEST_F(Messages, UnknownNumberHasNoDescription)
{
    msg_report(777);
    // An unknown number still counts as an error and prints a fixed fallback text.
    EXPECT_EQ(out, "(777) An error, warning or message was generated, but no description is available\n");
    EXPECT_EQ(msg_error_count(), 1u);
}

TEST_F(Messages, MalformedLines)
{
    std::string bad = "5\n"                      // no kind
                      "20000\tE\ttoo big\n"      // number out of range
                      "7\tZ\tstrange kind\n"     // stored with kind 0
                      "8\tE\n" +                 // no text
                      std::string("9\tE\t") + std::string(300, 'x') + "\n" // one long line
                      "10\tE\tfine\n"
                      "11\tE\twrites through %n\n"  // conversions no caller passes
                      "12\tE\tstrange %q\n"
                      "13\tE\tends in %\n"
                      "15\tE\twide %99999999s\n"
                      "14\tE\t%-8.3lx %% %o %m %zu %0*lX\n"; // all of these format
    write_file(dir + "/bad.txt", bad);
    ASSERT_EQ(msg_open_file((dir + "/bad.txt").c_str()), 1);
    std::string f = dir + "/bad.txt";
    EXPECT_EQ(out, "Malformed error information on line 1, in file " + f + "\n"
                   "Malformed error information on line 2, in file " + f + "\n"
                   "Malformed error information on line 3, in file " + f + "\n"
                   "Malformed error information on line 4, in file " + f + "\n"
                   "Malformed error information on line 5, in file " + f + "\n"
                   "Malformed error information on line 7, in file " + f + "\n"
                   "Malformed error information on line 8, in file " + f + "\n"
                   "Malformed error information on line 9, in file " + f + "\n"
                   "Malformed error information on line 10, in file " + f + "\n");
    ASSERT_NE(msg_lookup(7), nullptr);
    // Number 7 is kept despite its unknown kind, while lines rejected in other ways leave no
    // entry.
    EXPECT_EQ(msg_lookup(7)->kind, MSG_MALFORMED);
    EXPECT_EQ(msg_lookup(9), nullptr);
    EXPECT_STREQ(msg_lookup(10)->text, "fine");
    // Entries whose texts hold %n, an unknown conversion, a trailing % or a very large width are
    // rejected, so lookups for them give null.
    EXPECT_EQ(msg_lookup(11), nullptr);
    EXPECT_EQ(msg_lookup(12), nullptr);
    EXPECT_EQ(msg_lookup(13), nullptr);
    EXPECT_EQ(msg_lookup(15), nullptr);
    ASSERT_NE(msg_lookup(14), nullptr);
    out.clear();
    // A rejected number falls back to the generic text when reported.
    msg_report(11);
    EXPECT_EQ(out, "(11) An error, warning or message was generated, but no description is available\n");
}

// A file named again, under any path, keeps the table it gave while it is
// unchanged; a changed file, or one with malformed lines (reported again),
// is read again.
TEST_F(Messages, FileNamedAgainIsReadAgainOnlyWhenItChanged)
{
    std::string alias = dir + "/alias.txt";
    // A second path to the same file that SetUp already loaded.
    ASSERT_EQ(symlink((dir + "/msgs.txt").c_str(), alias.c_str()), 0);
    ASSERT_EQ(msg_open_file(alias.c_str()), 1);
    EXPECT_STREQ(msg_lookup(160)->text, "second text");
    write_file(dir + "/msgs.txt", "160\tE\ta changed text of another length\n");
    ASSERT_EQ(msg_open_file(alias.c_str()), 1);
    EXPECT_STREQ(msg_lookup(160)->text, "a changed text of another length");
    // Reading a changed file replaces the table instead of merging with it: 100 existed only in
    // the old text.
    EXPECT_EQ(msg_lookup(100), nullptr);
    write_file(dir + "/bad.txt", "5\n10\tE\tfine\n");
    std::string bad = dir + "/bad.txt";
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(msg_open_file(bad.c_str()), 1);
    // This local line hides the fixture's line member.
    std::string line = "Malformed error information on line 1, in file " + bad + "\n";
    EXPECT_EQ(out, line + line);
    EXPECT_STREQ(msg_lookup(10)->text, "fine");
}

TEST_F(Messages, PrintPieces)
{
    msg_print_part(0, "a=%d", 1);
    msg_print_part(1, " b=%s", "two");
    msg_print("plain %d", 3);
    // The two pieces join into one line led by a tab, closed before the plain line is printed.
    EXPECT_EQ(out, "\ta=1 b=two\nplain 3\n");
}

TEST_F(Messages, TwentyFirstErrorStopsTheRun)
{
    EXPECT_EXIT(
        {
            msg_set_output_hook(nullptr);
            for (int i = 0; i < 30; i++)
                msg_report(100, i);
        },
        testing::ExitedWithCode(1), "bad value 19\n\\(100\\) bad value 20\ntoo many errors \\(21\\)\n\\[tool_exit 1\\]");
}

TEST_F(Messages, TextReportAtTheLimitIsNotPrinted)
{
    msg_set_error_limit(1);
    EXPECT_EXIT(
        {
            msg_set_output_hook(nullptr);
            msg_report_text(5, "e", "first");
            msg_report_text(5, "E", "second");
        },
        testing::ExitedWithCode(1), "first\ntoo many errors \\(2\\)\n\\[tool_exit 1\\]");
}

TEST_F(Messages, FatalEndsTheRun)
{
    EXPECT_EXIT(
        {
            msg_set_output_hook(nullptr);
            msg_report(150);
        },
        testing::ExitedWithCode(1), "\\(150\\) out of luck\n\\[tool_exit 1\\]");
}

TEST_F(Messages, TextReportsByKindWord)
{
    msg_report_text(7, "3", "level three");
    msg_report_text(7, "-2", "level minus two");
    msg_report_unnumbered("m", "a note");
    // Kind word "3" shows as a numbered warning, "-2" falls below the default threshold and is
    // dropped, and "m" prints only its text.
    EXPECT_EQ(out, "(7) level three (warning)\na note\n");
}

// An installation in a folder of its own whose dat holds the files given,
// German chosen in its registry; messages captured. Its folder.
static std::string german_installation(const std::vector<std::pair<std::string, std::string>> &files)
{
    // No fixture runs here, so the state is reset before a fresh installation is built.
    msg_reset_for_tests();
    std::string dir = temp_dir();
    setenv("VRK_REGISTRY", (dir + "/registry").c_str(), 1);
    mkdir((dir + "/dat").c_str(), 0777);
    for (const auto &[name, text] : files)
        write_file(dir + "/dat/" + name, text);
    EXPECT_EQ(install_dir_set(dir.c_str()), 0);
    // Language 7 is the one lang_id_from_name gives for "Deutsch" below.
    EXPECT_EQ(prod_write_dword("language", 7), 0);
    out.clear();
    msg_set_output_hook(capture);
    return dir;
}

TEST(MessageLanguage, ChosenThroughTheRegistry)
{
    german_installation({{"de_msgs.txt", "100\tE\tschlechter Wert %d\n"},
                         {"en_msgs.txt", "100\tE\tbad value %d\n101\tE\tonly english\n"}});
    msg_report(100, 1);
    // 101 exists only in en_msgs.txt, so the English file answers it.
    msg_report(101); // missing from German: the English file answers
    EXPECT_EQ(out, "(100) schlechter Wert 1\n(101) only english\n");
    EXPECT_EQ(lang_id_from_name("Deutsch"), 7);
    // A two-letter code in capitals and the byte form of the native name both give 12.
    EXPECT_EQ(lang_id_from_name("FR"), 12);
    EXPECT_EQ(lang_id_from_name("Fran\xe7" "ais"), 12);
    // 255 is the answer for a name not recognised.
    EXPECT_EQ(lang_id_from_name("klingon"), 255);
    EXPECT_STREQ(lang_code(12), "fr");
    EXPECT_STREQ(lang_code(3), "en");
    // Without a fixture, the test resets its own state and registry variable.
    msg_reset_for_tests();
    unsetenv("VRK_REGISTRY");
}

// German chosen, only the English messages installed (as every
// installation has them): English, without a word about the missing file,
// and the file handed on to the programs a driver runs is the English one.
TEST(MessageLanguage, ChosenLanguageNotInstalledSpeaksEnglish)
{
    std::string dir = german_installation({{"en_msgs.txt", "100\tE\tbad value %d\n"}});
    msg_report(100, 1);
    EXPECT_EQ(out, "(100) bad value 1\n");
    ASSERT_NE(msg_file_name(), nullptr);
    // msg_file_name names the English file that was actually loaded.
    EXPECT_EQ(std::string(msg_file_name()), dir + "/dat/en_msgs.txt");
    msg_reset_for_tests();
    unsetenv("VRK_REGISTRY");
}

TEST(MessageLoading, ErrorTextSurvivesAMalformedLineInTheFile)
{
    // The first report loads the English file lazily; a malformed line in it
    // is reported on the way, and the %m of the report stays the caller's.
    msg_reset_for_tests();
    std::string dir = temp_dir();
    setenv("VRK_REGISTRY", (dir + "/registry").c_str(), 1);
    mkdir((dir + "/dat").c_str(), 0777);
    write_file(dir + "/dat/en_msgs.txt", "bad line\n141\tE\tcan't open: %m\n");
    ASSERT_EQ(install_dir_set(dir.c_str()), 0);
    out.clear();
    msg_set_output_hook(capture);
    errno = EACCES;
    // The error number is set just before the report that loads the file, and the %m text in out
    // must still match it.
    msg_report(141);
    EXPECT_NE(out.find("(141) can't open: " + std::string(strerror(EACCES))), std::string::npos) << out;
    msg_reset_for_tests();
    unsetenv("VRK_REGISTRY");
}
