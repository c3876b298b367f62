// The argument reader, both path styles, spawning, temporary files, the
// registry, the installation directory and the version banner.
#include "common.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// An empty tool_exit for this test program, so a call to it returns instead of ending the test
// run; the death tests below get their exit codes from their own exit calls or from the library.
void tool_exit(int) {}

// Copies a null-terminated argv into strings so that EXPECT_EQ can compare a whole argument list
// at once and print it on failure; argv must end with a null pointer or the loop runs past it.
static std::vector<std::string> args_vec(char **argv)
{
    std::vector<std::string> v;
    for (int i = 0; argv[i]; i++)
        v.push_back(argv[i]);
    return v;
}

// Gives each caller a directory for its files; the tests below count its entries after their work,
// so they rely on it starting empty.
static std::string temp_dir() { return tool_tempdir("zeph_os"); }

// Collects every line passed to the message output hook; each test clears it just before the call
// whose messages it checks.
static std::string captured;
static void capture(const char *line) { captured += line; }

// Leading blanks are skipped, a single-quoted part joins the letters after it ('b c'd gives "b
// cd"), double quotes go, and the trailing carriage return makes no argument; slot 0 is the empty
// program slot.
TEST(Getargs, SplitsQuotedText)
{
    char text[] = "  a 'b c'd  \"e\"  \r";
    char **argv = getargs(text, "tool");
    EXPECT_EQ(args_vec(argv), (std::vector<std::string>{"", "a", "b cd", "e"}));
    // The count includes slot 0, so three words give 4.
    EXPECT_EQ(getargs_count, 4);
    char empty[] = "x \"\" y";
    // A pair of double quotes with nothing inside still makes an argument, an empty one.
    EXPECT_EQ(args_vec(getargs(empty, "tool")), (std::vector<std::string>{"", "x", "", "y"}));
}

// With 250 words the count is 251, because slot 0 holds the empty program name. So word a100 lands
// at index 101, a249 at 250, and index 251 holds the null pointer that ends the list.
TEST(Getargs, GrowsPastAHundredArguments)
{
    std::string text;
    for (int i = 0; i < 250; i++)
        text += "a" + std::to_string(i) + " ";
    // std::string::data() gives a writable buffer here, which matches getargs taking a plain char
    // pointer.
    char **argv = getargs(text.data(), "tool");
    EXPECT_EQ(getargs_count, 251);
    EXPECT_STREQ(argv[101], "a100");
    EXPECT_STREQ(argv[250], "a249");
    EXPECT_EQ(argv[251], nullptr);
}

TEST(Getargs, StandardInputFromAFile)
{
    // With no text, getargs reads its arguments from the input set here; the 0 marks it as not a
    // terminal, so the lines are joined without prompts and the "\r\n" ending goes like a blank.
    FILE *in = tmpfile();
    fputs("-opt \"a b\"\r\nfile.c\n", in);
    rewind(in);
    getargs_set_input(in, 0);
    EXPECT_EQ(args_vec(getargs(nullptr, "tool")), (std::vector<std::string>{"", "-opt", "a b", "file.c"}));
    // Setting the input back to null before the file is closed keeps later tests from reading a
    // closed stream.
    getargs_set_input(nullptr, 0);
    fclose(in);
}

// In terminal mode a prompt "wren> " is written to standard error for each line read. A backslash
// before the newline continues the line, joining "tw" and "o" into "two". The line "three" has no
// backslash, so reading stops there: three prompts, and "four" is never read.
TEST(Getargs, TerminalContinuesOnlyAfterABackslash)
{
    FILE *in = tmpfile();
    fputs("one tw\\\no \\\nthree\nfour\n", in);
    rewind(in);
    getargs_set_input(in, 1);
    testing::internal::CaptureStderr();
    char **argv = getargs(nullptr, "wren");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "wren> wren> wren> ");
    EXPECT_EQ(args_vec(argv), (std::vector<std::string>{"", "one", "two", "three"}));
    getargs_set_input(nullptr, 0);
    fclose(in);
}

TEST(Getargs, LongArgumentsAndLinesAreNeverSplit)
{
    // Message state is reset at the start and the end so that the message file and hook set here
    // do not reach other tests.
    msg_reset_for_tests();
    std::string dir = temp_dir();
    // The message file holds one message per line: number, tab, second field, tab, text.
    std::ofstream(dir + "/m.txt") << "917\tE\targument too long\n337\t-1\tline does not have a newline on the end\n";
    msg_open_file((dir + "/m.txt").c_str());
    msg_set_output_hook(capture);
    captured.clear();
    std::string text = "short " + std::string(300, 'q') + " tail";
    // The 300-letter word comes back cut to 255 letters, next to its neighbours, with message 917
    // given once.
    char **argv = getargs(text.data(), "tool");
    EXPECT_EQ(args_vec(argv), (std::vector<std::string>{"", "short", std::string(255, 'q'), "tail"}));
    EXPECT_EQ(captured, "(917) argument too long\n");

    // A standard-input line longer than the old 8192-byte buffer stays whole.
    FILE *in = tmpfile();
    std::string big(9000, 'z');
    // The first line gives "a", twenty y's and "b"; the second is 9000 z's followed by END, still
    // one line.
    fprintf(in, "a %s b\n", std::string(20, 'y').c_str());
    fprintf(in, "%s%s\n", big.c_str(), "END");
    rewind(in);
    getargs_set_input(in, 0);
    // The check below for message 337 needs the warning level set to -1.
    msg_set_warning_level(-1);
    captured.clear();
    argv = getargs(nullptr, "tool");
    std::vector<std::string> got = args_vec(argv);
    // Five entries: the empty slot 0, "a", the twenty y's, "b", and the long argument.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4], std::string(255, 'z')); // one argument, cut at 255
    EXPECT_NE(captured.find("(337)"), std::string::npos);
    getargs_set_input(nullptr, 0);
    fclose(in);
    msg_reset_for_tests();
}

// One case for the path normalizer: the path style, the input, and the result it must give.
struct path_row { int style; const char *in; const char *want; };

TEST(Paths, Normalize)
{
    // Windows rows: separators are collapsed, a trailing one goes except after a drive root, a
    // leading ".." is kept, and ".." above the root of "C:\\a" loses the drive and leaves "b".
    // POSIX rows: a backslash is an ordinary character, "/a/.." gives "/", and a leading "./"
    // stays.
    path_row rows[] = {
        {OS_PATH_WINDOWS, "a/./b", "a/b"},
        {OS_PATH_WINDOWS, "a\\b\\..\\c", "a\\c"},
        {OS_PATH_WINDOWS, "C:\\", "C:\\"},
        {OS_PATH_WINDOWS, "abc\\", "abc"},
        {OS_PATH_WINDOWS, "a\\\\\\b", "a\\b"},
        {OS_PATH_WINDOWS, "..\\dat\\x", "..\\dat\\x"},
        {OS_PATH_WINDOWS, "C:\\a\\..\\..\\b", "b"},
        {OS_PATH_POSIX, "a/./b", "a/b"},
        {OS_PATH_POSIX, "/usr//lib/../bin/", "/usr/bin"},
        {OS_PATH_POSIX, "/a/..", "/"},
        {OS_PATH_POSIX, "a/../b", "b"},
        {OS_PATH_POSIX, "./x/./y", "./x/y"},
        {OS_PATH_POSIX, "../../x", "../../x"},
        {OS_PATH_POSIX, "a\\b/c", "a\\b/c"},
    };
    for (const path_row &r : rows) {
        // The result is allocated and freed here, one per row; the row's input is printed with any
        // failure.
        char *got = os_path_normalize_style(r.style, r.in);
        EXPECT_STREQ(got, r.want) << r.in;
        free(got);
    }
}

TEST(Paths, JoinBaseDirAbsolute)
{
    // When the base ends with a separator and the second part starts with one, only one is kept:
    // "C:\\dir\\" and "\\f" give "C:\\dir\\f". An empty base gives null.
    char *j = os_path_join_style(OS_PATH_WINDOWS, "C:\\dir\\", "\\f");
    EXPECT_STREQ(j, "C:\\dir\\f");
    free(j);
    j = os_path_join_style(OS_PATH_POSIX, "/dir/", "/f");
    EXPECT_STREQ(j, "/dir/f");
    free(j);
    EXPECT_EQ(os_path_join_style(OS_PATH_POSIX, "", "f"), nullptr);

    // In the Windows style only the backslash and the drive colon split a name: "a/b\\c" gives
    // "c", but in "a\\b/c" the forward slash belongs to the name "b/c". The POSIX style splits
    // only at "/".
    EXPECT_STREQ(os_path_basename_style(OS_PATH_WINDOWS, "a/b\\c"), "c");
    EXPECT_STREQ(os_path_basename_style(OS_PATH_WINDOWS, "a\\b/c"), "b/c");
    EXPECT_STREQ(os_path_basename_style(OS_PATH_WINDOWS, "C:x"), "x");
    EXPECT_STREQ(os_path_basename_style(OS_PATH_POSIX, "a\\b/c"), "c");
    EXPECT_STREQ(os_path_basename_style(OS_PATH_POSIX, "plain"), "plain");
    char *d = os_path_dirname_style(OS_PATH_WINDOWS, "C:\\x\\y.txt");
    EXPECT_STREQ(d, "C:\\x");
    free(d);
    // A name with no separator has no directory part, so the result is null.
    EXPECT_EQ(os_path_dirname_style(OS_PATH_POSIX, "plain"), nullptr);

    // In the Windows style a drive letter makes a path absolute even without a separator, and so
    // does a leading "\\\\"; a single leading separator, of either kind, does not.
    EXPECT_TRUE(os_path_is_absolute_style(OS_PATH_WINDOWS, "C:x"));
    EXPECT_TRUE(os_path_is_absolute_style(OS_PATH_WINDOWS, "\\\\server\\share"));
    EXPECT_FALSE(os_path_is_absolute_style(OS_PATH_WINDOWS, "\\dir"));
    EXPECT_FALSE(os_path_is_absolute_style(OS_PATH_WINDOWS, "/dir"));
    EXPECT_TRUE(os_path_is_absolute_style(OS_PATH_POSIX, "/dir"));
    EXPECT_FALSE(os_path_is_absolute_style(OS_PATH_POSIX, "C:x"));
}

// The working directory is matched by whole components: "/home/ab" does not lie under "/home/a",
// so that path comes back unchanged. The directory itself gives ".", and under "/" the leading
// slash is dropped.
TEST(Paths, RelativeMatchesWholeComponentsOnly)
{
    struct { const char *abs, *cwd, *want; } rows[] = {
        {"/home/a/src/x.c", "/home/a", "src/x.c"},
        {"/home/a", "/home/a", "."},
        {"/home/ab/x.c", "/home/a", "/home/ab/x.c"},
        {"/x.c", "/", "x.c"},
    };
    for (auto &r : rows) {
        char *got = os_path_relative_to(OS_PATH_POSIX, r.abs, r.cwd);
        EXPECT_STREQ(got, r.want) << r.abs;
        free(got);
    }
    char *w = os_path_relative_to(OS_PATH_WINDOWS, "C:\\work\\a.c", "C:\\work");
    EXPECT_STREQ(w, "a.c");
    free(w);
    char *cwd = os_current_dir();
    // os_path_relative works against the current directory, and "sub/.." is taken out before the
    // match, leaving "f.c".
    char *rel = os_path_relative((std::string(cwd) + "/sub/../f.c").c_str());
    EXPECT_STREQ(rel, "f.c");
    free(rel);
    free(cwd);
}

TEST(Os, SpawnReportsExitStatusAndFailureToStart)
{
    // The arrays are writable char buffers because os_spawn takes argv as non-const char pointers.
    char sh[] = "/bin/sh", c[] = "-c", cmd[] = "exit 3";
    char *argv[] = {sh, c, cmd, nullptr};
    // The child's exit status comes back as the result: 3 here.
    EXPECT_EQ(os_spawn("/bin/sh", argv), 3);
    char kill_cmd[] = "kill -9 $$";
    char *argv2[] = {sh, c, kill_cmd, nullptr};
    // A child killed by a signal gives a nonzero result, and a program that cannot be started
    // gives -1.
    EXPECT_NE(os_spawn("/bin/sh", argv2), 0);
    char missing[] = "/no/such/program";
    char *argv3[] = {missing, nullptr};
    EXPECT_EQ(os_spawn(missing, argv3), -1);
}

TEST(Os, QuoteArg)
{
    // Only arguments holding a blank or a tab are put in double quotes; a plain argument, and the
    // empty one, come back as they were.
    struct { const char *in, *want; } rows[] = {{"a b", "\"a b\""}, {"tab\there", "\"tab\there\""},
                                               {"plain", "plain"}, {"", ""}};
    for (auto &r : rows) {
        char *q = os_quote_arg(r.in);
        EXPECT_STREQ(q, r.want);
        free(q);
    }
}

TEST(Os, TemporaryFilesGoAtExitUnlessKept)
{
    std::string dir = temp_dir();
    setenv("TEMP", dir.c_str(), 1);
    std::string name;
    // EXPECT_EXIT runs the block in a child process and checks its exit code, and also checks that
    // its standard error contains the pattern given; the child prints the temporary name so that
    // the pattern "zeph" is looked for in it. Exit code 0 needs the file to exist and to lie under
    // TEMP.
    EXPECT_EXIT(
        {
            char *n = os_temp_name();
            fprintf(stderr, "%s", n);
            exit(os_file_exists(n) && strncmp(n, dir.c_str(), dir.size()) == 0 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "zeph");
    // The file named while keeping is left behind when this child exits.
    EXPECT_EXIT(
        {
            os_keep_temp_files(1);
            char *n = os_temp_name();
            fprintf(stderr, "%s", n);
            exit(0);
        },
        testing::ExitedWithCode(0), "zeph");
    // Only the kept one is left.
    auto left = std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    // One entry: the first child's file went at its exit and the kept one stays.
    EXPECT_EQ(left, 1);

    // A directory that cannot hold the file ends the run with the reason,
    // rather than handing callers no name to write to.
    setenv("TEMP", (dir + "/missing").c_str(), 1);
    // With TEMP naming a directory that does not exist, the child ends with code 1 and message
    // 141. The message file is opened so that the text can appear. In the pattern, "can.t" lets
    // the dot match the apostrophe, and "[^\"]*" matches any leading path.
    EXPECT_EXIT(
        {
            msg_open_file(ZEPH_BUILD_DIR "/dat/en_msgs.txt");
            os_temp_name();
            exit(0);
        },
        testing::ExitedWithCode(1), "\\(141\\) can.t open temporary file \"[^\"]*/missing/zephXXXXXX\": No such file or directory");
    // TEMP is taken out again so that later tests fall back to the default folder.
    unsetenv("TEMP");
}

// The first of TEMP, TMP and TMPDIR that is set and not empty names the
// temporary folder, else /tmp: never the current directory, which may be
// one the run cannot write to.
TEST(Os, TemporaryFolderFromTheEnvironment)
{
    struct Case {
        const char *temp, *tmp, *tmpdir; // null: unset
        const char *want;
    } cases[] = {
        {"/a", "/b", "/c", "/a"},
        {"", "/b", "/c", "/b"},
        {nullptr, nullptr, "/c", "/c"},
        {"", "", "", "/tmp"},
        {nullptr, nullptr, nullptr, "/tmp"},
    };
    // Each case sets or unsets all three variables, so no value from an earlier case is left over.
    // In the second row the empty TEMP is passed over and TMP's "/b" wins.
    for (const Case &c : cases) {
        const char *names[] = {"TEMP", "TMP", "TMPDIR"};
        const char *values[] = {c.temp, c.tmp, c.tmpdir};
        for (int i = 0; i < 3; i++)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(os_temp_folder(), c.want) << c.temp << "," << c.tmp << "," << c.tmpdir;
    }
    // All three are unset at the end so that no test after this one sees them.
    unsetenv("TEMP");
    unsetenv("TMP");
    unsetenv("TMPDIR");
}

// A temporary folder goes at exit with the files put in it, unless kept.
TEST(Os, TemporaryFolderGoesWithItsFiles)
{
    std::string dir = temp_dir();
    setenv("TEMP", dir.c_str(), 1);
    // keep 0 runs first: its folder, with both files, must be gone, leaving 0 entries. Then keep 1
    // leaves its folder, giving 1. Reversing the order would leave the kept folder there during
    // the check for 0. The pattern "" accepts any standard error.
    for (int keep : {0, 1}) {
        EXPECT_EXIT(
            {
                os_keep_temp_files(keep);
                char *d = os_temp_dir();
                std::ofstream(std::string(d) + "/l.obj") << "x";
                std::ofstream(std::string(d) + "/startup.as") << "x";
                exit(strncmp(d, dir.c_str(), dir.size()) == 0 && os_is_directory(d) ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
        auto left = std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
        EXPECT_EQ(left, keep) << keep;
    }
    unsetenv("TEMP");
}

// A move replaces the file at the new name whole, on one file system and
// across two (where the file is copied).
TEST(Os, MoveReplacesTheTargetWhole)
{
    std::string dir = temp_dir();
    std::vector<std::string> sources = {dir + "/from"};
    // A second file system, when the machine has one at hand.
    struct stat here, shm;
    // /dev/shm is used only when it lies on another device than the directory and can be written.
    // Its file name carries the process id so that two runs do not use the same one.
    if (stat(dir.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
        access("/dev/shm", W_OK) == 0)
        sources.push_back("/dev/shm/zeph_os_move_" + std::to_string(getpid()));
    for (const std::string &from : sources) {
        std::ofstream(from) << "new text";
        // The old text is longer than the new, so any byte of it left after the move would show in
        // the comparison.
        std::ofstream(dir + "/to") << "old text that is longer";
        EXPECT_EQ(os_move_file(from.c_str(), (dir + "/to").c_str()), 0) << from;
        EXPECT_EQ(tool_read(dir + "/to"), "new text") << from;
        EXPECT_FALSE(os_file_exists(from.c_str())) << from;
    }
    // Only "to" is left in the directory: the move leaves no file of its own beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // A move from a missing file fails and leaves the target as it was.
    EXPECT_NE(os_move_file((dir + "/missing").c_str(), (dir + "/to").c_str()), 0);
    EXPECT_EQ(tool_read(dir + "/to"), "new text");
}

// A file read line by line and one read whole and taken apart give the
// same lines: a newline ends a line, one carriage return before it goes, a
// last line needs no newline, and any byte may stand in a line.
TEST(Os, LinesReadOneByOneOrFromTheWholeFileAgree)
{
    // One case: the file's bytes and the lines both readers must give.
    struct lines_case {
        std::string text;
        std::vector<std::string> lines;
    };
    // "\r\n\r" gives two empty lines, because a carriage return at the very end goes too.
    // "a\r\r\n\n" keeps the first carriage return, since only the one just before the newline
    // goes. The NUL byte stays inside its line, and the 10000-byte line comes back whole.
    const lines_case cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\r\n\r", {"", ""}},
        {"a\r\r\n\n", {"a\r", ""}},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
        {std::string(10000, 'z') + "\n#", {std::string(10000, 'z'), "#"}},
    };
    std::string path = temp_dir() + "/lines";
    for (const lines_case &c : cases) {
        std::ofstream(path, std::ios::binary) << c.text;
        std::vector<std::string> one_by_one, whole;
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // os_read_line fills the string with one line and is true while a line was read.
        for (std::string line; os_read_line(f, line);)
            one_by_one.push_back(line);
        fclose(f);
        f = fopen(path.c_str(), "rb");
        std::string text;
        EXPECT_TRUE(os_read_rest(f, text));
        fclose(f);
        // The whole-file read must give the bytes exactly as written, carriage returns and NULs
        // included.
        EXPECT_EQ(text, c.text);
        size_t pos = 0;
        const char *begin, *end;
        // text_next_line moves pos past each line and gives that line's bounds as pointers into
        // text.
        while (text_next_line(text, &pos, &begin, &end))
            whole.push_back(std::string(begin, end));
        EXPECT_EQ(one_by_one, c.lines) << c.text.substr(0, 20);
        EXPECT_EQ(whole, c.lines) << c.text.substr(0, 20);
    }
}

// An output written from its start replaces an ordinary file of its own
// (a new file, not the old one cut short); a file with another name or other
// permissions, and the file behind a symbolic link, are written in place as
// before. A rename over a file leaves nothing of it beside the new one and,
// when it fails, the old file where it was.
TEST(Os, OutputsReplaceTheirOldFiles)
{
    std::string dir = temp_dir();
    // An ASSERT inside this lambda ends only the lambda, so the test goes on after a failed open.
    auto write = [](const std::string &path, const char *text) {
        FILE *f = os_fopen_replace(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        fputs(text, f);
        fclose(f);
    };
    // A reader that opened the old file still reads it whole.
    std::ofstream(dir + "/plain") << "old text";
    // The reader opens the old file before it is replaced; because the write makes a new file, the
    // reader still gets "old text".
    std::ifstream reader(dir + "/plain");
    write(dir + "/plain", "new");
    EXPECT_EQ(tool_read(dir + "/plain"), "new");
    std::string kept;
    std::getline(reader, kept);
    EXPECT_EQ(kept, "old text");

    std::ofstream(dir + "/linked") << "old text";
    // "other" is a second name of the same file, so a write through "linked" must show through
    // "other".
    ASSERT_EQ(link((dir + "/linked").c_str(), (dir + "/other").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/plain").c_str(), (dir + "/symbolic").c_str()), 0);
    std::ofstream(dir + "/private") << "old text";
    ASSERT_EQ(chmod((dir + "/private").c_str(), 0600), 0);
    // Each of the three files is written in place: the hard-linked file, the file the symbolic
    // link points to, and the file with mode 0600.
    for (const char *name : {"linked", "symbolic", "private"})
        write(dir + "/" + name, name);
    EXPECT_EQ(tool_read(dir + "/other"), "linked");
    // Writing through "symbolic" changes "plain", and the link itself stays a link.
    EXPECT_EQ(tool_read(dir + "/plain"), "symbolic");
    struct stat st;
    ASSERT_EQ(lstat((dir + "/symbolic").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir + "/private").c_str(), &st), 0);
    // The 0600 mode comes through the write unchanged.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(tool_read(dir + "/private"), "private");

    // The target lies in a directory of its own so that a count can show whether the rename left
    // any file beside it.
    std::string from = dir + "/from", to = dir + "/rename/to";
    mkdir((dir + "/rename").c_str(), 0777);
    std::ofstream(from) << "new text";
    std::ofstream(to) << "old text";
    EXPECT_EQ(os_rename_file(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(tool_read(to), "new text");
    EXPECT_FALSE(os_file_exists(from.c_str()));
    // Renaming a source that is gone fails and leaves the target and its text where they were.
    EXPECT_NE(os_rename_file(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(tool_read(to), "new text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/rename"), std::filesystem::directory_iterator()), 1);
}

TEST(Os, ExactCaseAndFileTests)
{
    std::string dir = temp_dir();
    std::ofstream(dir + "/Stdio.h") << "";
    EXPECT_TRUE(os_path_exact_case((dir + "/Stdio.h").c_str()));
    // The file is named Stdio.h, so the lowercase spelling is not its exact case, even where the
    // file system would open it.
    EXPECT_FALSE(os_path_exact_case((dir + "/stdio.h").c_str()));
    EXPECT_TRUE(os_is_directory(dir.c_str()));
    EXPECT_FALSE(os_is_directory((dir + "/Stdio.h").c_str()));
    // "./" in a path still names the same file.
    EXPECT_TRUE(os_same_file((dir + "/Stdio.h").c_str(), (dir + "/./Stdio.h").c_str()));
}

TEST(Os, WideStrings)
{
    // Zero-terminated 16-bit strings. The copy has two units before the zero, and 0xFFFF sorts
    // above 0x42, so a compares above b; the results are 1 and -1.
    const uint16_t a[] = {0x41, 0xFFFF, 0}, b[] = {0x41, 0x42, 0};
    uint16_t *d = os_wstr_dup(a);
    EXPECT_EQ(os_wstr_len(d), 2u);
    EXPECT_EQ(os_wstr_compare(d, a), 0);
    EXPECT_EQ(os_wstr_compare(a, b), 1);
    EXPECT_EQ(os_wstr_compare(b, a), -1);
    free(d);
}

// The variable points the registry functions at storage under this test's own directory, so each
// test starts with an empty registry; TearDown unsets it.
class Registry : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = temp_dir();
        setenv("VRK_REGISTRY", (dir + "/reg").c_str(), 1);
    }
    void TearDown() override { unsetenv("VRK_REGISTRY"); }
};

TEST_F(Registry, ValuesByTypeWithoutRegardToCase)
{
    // Value names are matched without regard to case. The size 10 counts the nine letters of
    // "/opt/zeph" and the terminating null.
    EXPECT_EQ(reg_write_string(4, RELEASE_KEY, "InstDir", "/opt/zeph"), 0);
    reg_value_t v = reg_read_string(4, RELEASE_KEY, "instdir");
    EXPECT_EQ(v.status, 0);
    EXPECT_STREQ(v.data, "/opt/zeph");
    EXPECT_EQ(v.size, 10u);
    uint32_t n = 0;
    // A string value read as a dword gives a type error, not a not-found error.
    EXPECT_EQ(reg_read_dword(4, RELEASE_KEY, "instdir", &n), REG_ERR_BAD_TYPE);
    EXPECT_EQ(reg_read_dword(4, RELEASE_KEY, "missing", &n), REG_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_read_dword(4, "Software\\None", "x", &n), REG_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(prod_write_dword("language", 12), 0);
    EXPECT_EQ(prod_read_dword("LANGUAGE", &n), 0);
    EXPECT_EQ(n, 12u);
    const unsigned char bin[] = {0, 1, 2, 255};
    // The binary value, with a 0 and a 255 byte, comes back byte for byte under a key and value
    // name spelled in other cases.
    EXPECT_EQ(reg_write_binary(3, "Soft\\B", "blob", bin, 4), 0);
    reg_value_t b = reg_read_binary(3, "soft\\b", "BLOB");
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.size, 4u);
    EXPECT_EQ(memcmp(b.data, bin, 4), 0);
    setenv("ZEPH_TEST_HOME", "/home/z", 1);
    // Names between percent signs are expanded from the environment when read, and a variable that
    // is not set stays as written.
    reg_write_expand_string(3, "Soft\\B", "path", "%ZEPH_TEST_HOME%\\bin;%NOT_SET%");
    reg_value_t e = reg_read_string(3, "Soft\\B", "path");
    EXPECT_STREQ(e.data, "/home/z\\bin;%NOT_SET%");
    std::string huge(5000, 'x');
    // The value read back would be the 5000-letter variable plus 2040 letters, 7040 in all, which
    // gives REG_ERR_MORE_DATA.
    reg_write_expand_string(3, "Soft\\B", "huge", ("%ZEPH_TEST_HOME%" + huge.substr(0, 2040)).c_str());
    setenv("ZEPH_TEST_HOME", huge.c_str(), 1);
    EXPECT_EQ(reg_read_string(3, "Soft\\B", "huge").status, REG_ERR_MORE_DATA);
}

TEST_F(Registry, EnumerateAndDeleteTrees)
{
    reg_write_string(4, "Top\\A", "v1", "1");
    reg_write_string(4, "Top\\A\\Deep", "v", "x");
    reg_write_dword(4, "Top\\B", "v2", 2);
    reg_write_string(4, "Top", "own", "o");
    // Only direct subkeys are listed: A and B, not A\\Deep, with the parent key matched in
    // lowercase.
    reg_key_list_t keys = reg_enum_subkeys(4, "top");
    EXPECT_EQ(keys.status, 0);
    ASSERT_EQ(keys.count, 2u);
    EXPECT_STREQ(static_cast<char *>(vec_get(keys.names, 0)), "A");
    EXPECT_STREQ(static_cast<char *>(vec_get(keys.names, 1)), "B");
    vector_t *values = vec_new_default();
    // Values are listed for Top's own values only, not for those of its subkeys.
    EXPECT_EQ(reg_enum_values(values, 4, "Top"), 0);
    ASSERT_EQ(vec_count(values), 1u);
    EXPECT_STREQ(static_cast<reg_named_value_t *>(vec_get(values, 0))->name, "own");
    // A value is deleted by a name in another case; the second delete then finds nothing.
    EXPECT_EQ(reg_delete_value(4, "Top", "OWN"), 0);
    EXPECT_EQ(reg_delete_value(4, "Top", "own"), REG_ERR_FILE_NOT_FOUND);
    // Deleting A's tree takes Deep with it and leaves B's value.
    EXPECT_EQ(reg_delete_tree(4, "Top\\A"), 0);
    EXPECT_EQ(reg_enum_subkeys(4, "Top\\A").status, REG_ERR_FILE_NOT_FOUND);
    uint32_t n;
    EXPECT_EQ(reg_read_dword(4, "Top\\B", "v2", &n), 0);
    EXPECT_EQ(reg_delete_tree(4, "Top"), 0);
    EXPECT_EQ(reg_enum_subkeys(4, "Top").status, REG_ERR_FILE_NOT_FOUND);
    // The root-key numbers map to their registry names: 4 and 9 here.
    EXPECT_STREQ(reg_root_key(4), "HKEY_LOCAL_MACHINE");
    EXPECT_STREQ(reg_root_key(9), "HKEY_CLASSES_ROOT");
}

// Above a deleted key, the keys left with neither a value nor a subkey go,
// upward, until one that holds something: here Top\\Mid\\Low goes with
// Top\\Mid\\Low\\Leaf, Top\\Mid stays for its value; under Other, all of it.
TEST_F(Registry, EmptyParentsOfADeletedKey)
{
    reg_write_string(4, "Top\\Mid\\Low\\Leaf", "v", "1");
    reg_write_string(4, "Top\\Mid", "kept", "2");
    reg_write_string(4, "Other\\Only\\Leaf", "v", "3");
    for (const char *leaf : {"Top\\Mid\\Low\\Leaf", "Other\\Only\\Leaf"}) {
        EXPECT_EQ(reg_delete_tree(4, leaf), 0);
        EXPECT_EQ(reg_delete_empty_parents(4, leaf), 0);
    }
    // Low went with its leaf. Mid stays, with no subkeys, because it holds a value, so Top still
    // has one subkey. Nothing of Other is left.
    EXPECT_EQ(reg_enum_subkeys(4, "Top\\Mid\\Low").status, REG_ERR_FILE_NOT_FOUND);
    reg_key_list_t mid = reg_enum_subkeys(4, "Top\\Mid");
    EXPECT_EQ(mid.status, 0);
    EXPECT_EQ(mid.count, 0u);
    EXPECT_EQ(reg_enum_subkeys(4, "Top").count, 1u);
    EXPECT_EQ(reg_enum_subkeys(4, "Other").status, REG_ERR_FILE_NOT_FOUND);
    // a key not there: nothing to do
    EXPECT_EQ(reg_delete_empty_parents(4, "Nowhere\\At\\All"), 0);
}

TEST_F(Registry, PathUpdateComparesWholeElementsAndKeepsTheType)
{
    // The system environment lives under this key; sysenv_update_nt mode 0 adds an element to a
    // variable that already exists.
    const char *env = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    reg_write_expand_string(4, env, "Path", "%SystemRoot%\\system32;C:\\Tools\\Bin");
    // Elements are compared whole and without regard to case: the first call finds
    // "C:\\Tools\\Bin" already there, and the second still adds "C:\\Tools", because being a
    // prefix of an element is not a match.
    EXPECT_EQ(sysenv_update_nt(0, "PATH", "c:\\tools\\bin"), 1); // present in another case
    EXPECT_EQ(sysenv_update_nt(0, "PATH", "C:\\Tools"), 1);      // a prefix is not present
    reg_value_t v = reg_read_string(4, env, "Path");
    setenv("SystemRoot", "C:\\Win", 1);
    v = reg_read_string(4, env, "Path");
    // Setting SystemRoot after the update still expands the value, so the update kept it an
    // expandable string.
    EXPECT_STREQ(v.data, "C:\\Win\\system32;C:\\Tools\\Bin;C:\\Tools"); // still expandable
    reg_write_string(4, env, "Other", "a;");
    // A value that already ends in ";" gets no second separator: "a;" and "b" give "a;b".
    EXPECT_EQ(sysenv_update_nt(0, "Other", "b"), 1);
    EXPECT_STREQ(reg_read_string(4, env, "Other").data, "a;b");
    // Mode 0 does nothing for a variable that is not there. Mode 1 creates it. Mode 7 is refused.
    EXPECT_EQ(sysenv_update_nt(0, "Missing", "b"), 0);
    EXPECT_EQ(sysenv_update_nt(1, "Fresh", "v"), 1);
    EXPECT_EQ(sysenv_update_nt(7, "Fresh", "v"), 0);
}

// This system keeps a lasting variable as a marked line of ~/.profile: added
// once, read by a login shell, taken out again with mode 2; the rest of the
// profile stays as it was, and a profile left with no line goes.
TEST_F(Registry, PathUpdateOnThisSystemIsALineOfTheProfile)
{
    std::string home = dir + "/home";
    std::filesystem::create_directories(home);
    const char *old_home = getenv("HOME");
    std::string saved = old_home ? old_home : "";
    // HOME is pointed at the test's directory for the profile, and is restored or unset at the
    // end.
    setenv("HOME", home.c_str(), 1);
    std::string profile = home + "/.profile";
    EXPECT_EQ(sysenv_profile_path(), profile);
    tool_write(profile, "umask 022\n");
    chmod(profile.c_str(), 0600);
    // The quotes, the blank and the "$x" in the directory name test how the export line is quoted
    // for the shell.
    std::string bin = dir + "/my \"tools\" $x/bin";
    std::filesystem::create_directories(bin);
    tool_write(bin + "/mytool", "#!/bin/sh\necho found\n");
    chmod((bin + "/mytool").c_str(), 0755);
    // The second call returns 1 too, but adds no second line; the next checks find a single export
    // line, after the profile's first line.
    EXPECT_EQ(sysenv_update(0, "PATH", bin.c_str()), 1);
    EXPECT_EQ(sysenv_update(0, "PATH", bin.c_str()), 1); // once only
    std::string text = tool_read(profile);
    EXPECT_EQ(text.find("umask 022\nexport PATH="), 0u) << text;
    EXPECT_EQ(text.find("export PATH=", text.find("export PATH=") + 1), std::string::npos) << text;
    struct stat st;
    EXPECT_EQ(stat(profile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // env -i starts a login shell with nothing but HOME and a short PATH, so mytool can only be
    // found through the added line.
    std::string cmd = "env -i HOME='" + home + "' PATH=/usr/bin:/bin sh -lc 'command -v mytool && mytool'";
    FILE *p = popen(cmd.c_str(), "r");
    char buf[4096] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), bin + "/mytool\nfound\n");
    // Names that are no shell variable and values with a line end are refused.
    EXPECT_EQ(sysenv_update(0, "MY-PATH", "x"), 0);
    EXPECT_EQ(sysenv_update(0, "PATH", "a\nb"), 0);
    // Mode 2 takes the line out and leaves the profile as it was before; a second mode 2 finds
    // nothing and still gives 1.
    EXPECT_EQ(sysenv_update(2, "PATH", bin.c_str()), 1);
    EXPECT_EQ(tool_read(profile), "umask 022\n");
    EXPECT_EQ(sysenv_update(2, "PATH", bin.c_str()), 1); // nothing left to take out
    // A profile that is a link keeps being one; the file it names changes.
    std::filesystem::remove(profile);
    tool_write(dir + "/dotfile", "");
    std::filesystem::create_symlink(dir + "/dotfile", profile);
    // Through a profile that is a symbolic link, the line lands in the linked file and the link
    // stays.
    EXPECT_EQ(sysenv_update(1, "ZEPH_X", "1"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(profile));
    EXPECT_EQ(tool_read(dir + "/dotfile"), "export ZEPH_X=\"1\"  # added by the Zeph installer\n");
    // Taking out the only line: a profile made for it goes (no empty file
    // where there was none); a link stays, its file emptied.
    std::filesystem::remove(profile);
    // The profile was created for the line, so taking the line out removes the file.
    EXPECT_EQ(sysenv_update(0, "PATH", bin.c_str()), 1);
    EXPECT_EQ(sysenv_update(2, "PATH", bin.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(profile));
    tool_write(dir + "/dotfile", "");
    std::filesystem::create_symlink(dir + "/dotfile", profile);
    // When the profile is a link, taking out the line empties the file it names, and the link
    // stays.
    EXPECT_EQ(sysenv_update(0, "PATH", bin.c_str()), 1);
    EXPECT_EQ(sysenv_update(2, "PATH", bin.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(profile));
    EXPECT_EQ(tool_read(dir + "/dotfile"), "");
    if (old_home)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(Registry, InstallationDirectory)
{
    // The root is the directory above the program's bin directory. A program not in a bin
    // directory gives null, and on POSIX "BIN" in capitals still counts.
    char *root = install_root_from_program(OS_PATH_WINDOWS, "C:\\tools\\bin\\wren.exe");
    EXPECT_STREQ(root, "C:\\tools");
    free(root);
    EXPECT_EQ(install_root_from_program(OS_PATH_WINDOWS, "C:\\tools\\wren.exe"), nullptr);
    root = install_root_from_program(OS_PATH_POSIX, "/opt/zeph/BIN/wren");
    EXPECT_STREQ(root, "/opt/zeph");
    free(root);

    // This test program lies in tests/, not bin/: without the registry the
    // root is unknown, but absolute names still come back.
    EXPECT_EQ(install_dir(INST_DAT), nullptr);
    char *abs = install_path(INST_DAT, "/x/y.txt");
    EXPECT_STREQ(abs, "/x/y.txt");
    free(abs);
    // Once the root is set, a relative name is placed under its dat directory.
    install_dir_set("/opt/zeph");
    char *dat = install_path(INST_DAT, "en_msgs.txt");
    EXPECT_STREQ(dat, "/opt/zeph/dat/en_msgs.txt");
    free(dat);
    char *r = install_dir(INST_ROOT);
    EXPECT_STREQ(r, "/opt/zeph");
    free(r);
}

TEST(Banner, PrintsTheVersionBlock)
{
    // The whole banner is compared, tabs and blank lines included; the release field is empty.
    testing::internal::CaptureStdout();
    print_version_banner("preprocessor");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nProduct:\tZEPH\nEdition:\tPRO\nComponent:\tpreprocessor\nVersion:\t9.60PL5\n"
              "Build date:\tJan 14 2009\nRelease:\t\nBuild number:\t3884\n");
}
