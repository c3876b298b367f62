// File names, prototype rewriting, fill byte order, qualifier definitions,
// and the phase runner's configurable arguments, common arguments and echo.
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Reads the whole file through its stream buffer; a file that cannot be opened yields an empty
// string, so comparing against it fails instead of throwing.
std::string slurp(const char *path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The extension is whatever follows the last dot of the final name only: "a.b.c" keeps "a.b", a
// dot in a directory ("dir.x/main") is not an extension, a trailing dot is replaced, and an empty
// extension keeps the dot.
TEST(DriverFiles, ExtensionsAndNames)
{
    struct Case {
        const char *name, *ext, *want;
    } cases[] = {
        {"main.c", "obj", "main.obj"},   {"a.b.c", "hex", "a.b.hex"},
        {"main.", "pre", "main.pre"},    {"noext", "obj", "noext.obj"},
        {"dir.x/main", "obj", "dir.x/main.obj"}, {"main.c", "", "main."},
    };
    for (const Case &c : cases) {
        // Each result is a new allocation that the caller frees.
        char *got = replace_extension(c.name, c.ext);
        EXPECT_STREQ(c.want, got) << c.name;
        free(got);
    }
    // The match ignores case, and a name made only of the extension's letters without its dot does
    // not match; asm sources are ".asm" or ".as" in any case, but not ".asx".
    EXPECT_TRUE(has_extension("MAIN.C", ".c"));
    EXPECT_FALSE(has_extension("c", ".c"));
    EXPECT_TRUE(is_asm_source("x.ASM"));
    EXPECT_TRUE(is_asm_source("x.as"));
    EXPECT_FALSE(is_asm_source("x.asx"));
}

// Only the last parameter list is emptied, nested parentheses included, so a function returning a
// function pointer keeps "(*g(int))". A declaration without a list, with unbalanced parentheses or
// without a semicolon comes back unchanged.
TEST(DriverPrototypes, OldStyleForms)
{
    struct Case {
        const char *line, *want;
    } cases[] = {
        {"extern int f(int a, char *b);", "extern int f();"},
        {"extern int f(int (*cb)(void));", "extern int f();"},
        {"extern void (*g(int))(char);", "extern void (*g(int))();"},
        {"extern int x;", "extern int x;"},
        {"extern int f(int a;", "extern int f(int a;"},
        {"no semicolon (here)", "no semicolon (here)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, proto_old_style(c.line)) << c.line;
}

// The argument is the module name with its trailing dot; "protomod.pro" is read, and lines ending
// in CRLF are accepted. In the expected text, externs come before statics and are sorted by name
// ("a" before "b"), and each group is wrapped in "#if PROTOTYPES" with its old-style forms under
// "#else".
TEST(DriverPrototypes, FileRewrittenInPlace)
{
    messages_for_test();
    {
        // The inner block closes the stream, so the text is flushed before rewrite_prototypes
        // reads it.
        std::ofstream f("protomod.pro");
        f << "static int s1(void);\r\nextern int b(long x);\nextern int a(int);\n";
    }
    ASSERT_TRUE(rewrite_prototypes("protomod."));
    EXPECT_EQ("/* Prototypes from protomod.c */\n\n"
              "/* extern functions - include these in a header file */\n\n"
              "#if        PROTOTYPES\n"
              "extern int a(int);\nextern int b(long x);\n"
              "#else /* PROTOTYPES */\n"
              "extern int a();\nextern int b();\n"
              "#endif /* PROTOTYPES */\n\n"
              "/* static functions - include these in protomod.c only */\n\n"
              "#if        PROTOTYPES\n"
              "static int s1(void);\n"
              "#else /* PROTOTYPES */\n"
              "static int s1();\n"
              "#endif /* PROTOTYPES */\n\n",
              slurp("protomod.pro"));
    remove("protomod.pro");
    // A module with no ".pro" file fails and reports message 141.
    EXPECT_FALSE(rewrite_prototypes("no_such_module."));
    EXPECT_TRUE(reported(141));
}

// Each four-digit word is written low byte first: "3FFF" gives "FF3F", and a three-digit "FFF" is
// padded to "0FFF" and gives "FF0F". Two digits stay as one byte, "12345678" swaps each word
// ("3412" "7856"), and an "@range" suffix passes through untouched.
TEST(DriverFill, WordsBecomeFileOrderBytes)
{
    struct Case {
        const char *fill, *want;
    } cases[] = {
        {"3FFF", "FF3F"}, {"3FFF@0-7FF", "FF3F@0-7FF"}, {"0FFF", "FF0F"},
        {"FFF", "FF0F"},  {"FF", "FF"},                 {"12345678@10-1F", "34127856@10-1F"},
    };
    for (const Case &c : cases) {
        char *got = fill_bytes_for_hex(c.fill);
        EXPECT_STREQ(c.want, got) << c.fill;
        free(got);
    }
}

TEST(DriverQualifiers, ListByArchitecture)
{
    // The midrange list has 9 entries and the baseline list 12. Both have "-QCu,const" at index 8;
    // the baseline adds its "-QWi" and "-QCi" entries after that.
    vector_t *mid = qualifier_options(ARCH_MIDRANGE);
    ASSERT_EQ(9u, vec_count(mid));
    EXPECT_STREQ("-QP,bank0", static_cast<char *>(vec_get(mid, 0)));
    EXPECT_STREQ("-QCu,const", static_cast<char *>(vec_get(mid, 8)));
    vector_t *base = qualifier_options(ARCH_BASELINE);
    ASSERT_EQ(12u, vec_count(base));
    EXPECT_STREQ("-QCu,const", static_cast<char *>(vec_get(base, 8)));
    EXPECT_STREQ("-QWi,control", static_cast<char *>(vec_get(base, 10)));
    EXPECT_STREQ("-QCi,const", static_cast<char *>(vec_get(base, 11)));
    vec_free(mid);
    vec_free(base);
}

TEST(DriverStartup, HeaderBreaksLongOptionLines)
{
    std::string a(29, 'a'), b(29, 'b'), c(10, 'c');
    bs.command_line.clear();
    // Four entries are stored, but the expected header shows three, with a only once.
    for (const std::string *s : {&a, &a, &b, &c})
        bs.command_line.push_back(*s);
    // The version string appears in the banner after "V".
    snprintf(bs.version, sizeof bs.version, "9.60PL5");
    // tmpfile gives an anonymous file; rewind moves back to its start so the header just written
    // can be read back.
    FILE *f = tmpfile();
    write_startup_header(f, false);
    rewind(f);
    std::string text;
    for (int ch; (ch = fgetc(f)) != EOF;)
        text += static_cast<char>(ch);
    fclose(f);
    // 30 + 30 characters fit in 70, the third argument's 11 more do not.
    EXPECT_EQ("\n\t; Vormak C Compiler for PIC10/12/16 MCUs V9.60PL5\n"
              "\t; Zeph toolchain for 8-bit PIC microcontrollers\n"
              "\n\t; Auto-generated runtime startup code for final link stage.\n\n\t;\n\t; Compiler options:\n\t;\n"
              "\t; " + a + " " + b + " \\\n\t; " + c + "\n\t;\n\n\n",
              text);

    // An argument holding a line break stays inside the comment.
    bs.command_line.push_back("-DX=1\r\n\tgoto\t0");
    f = tmpfile();
    write_startup_header(f, false);
    rewind(f);
    text.clear();
    for (int ch; (ch = fgetc(f)) != EOF;)
        text += static_cast<char>(ch);
    fclose(f);
    // Each of CR, LF and tab inside the argument becomes a space: "\r\n\t" gives three spaces and
    // the inner tab one, giving "-DX=1   goto 0". It still fits on c's line.
    EXPECT_NE(std::string::npos, text.find("\t; " + c + " -DX=1   goto 0\n\t;\n")) << text;
}

// The runner under --noexec -V: what it would run shows in the echo line.
class PhaseRunner : public ::testing::Test {
protected:
    // The settings, opts and bs globals persist from test to test, so each one a test touches is
    // reset here. noexec makes the runner print its command line instead of running it, and
    // verbose puts that line into captured_lines.
    void SetUp() override
    {
        messages_for_test();
        settings = driver_settings{};
        opts.noexec = 1;
        opts.errors = 0;
        settings.verbose = 1;
        bs.warn_arg = nullptr;
        bs.linker_opts.clear();
    }
    void TearDown() override
    {
        // option_files holds strings from xstrdup. They are freed and cleared before settings is
        // reassigned, which would otherwise drop the pointers.
        for (char *&f : settings.option_files) {
            free(f);
            f = nullptr;
        }
        settings = driver_settings{};
        opts.noexec = 0;
        opts.errors = 0;
        bs.warn_arg = nullptr;
    }

    // A linker list: c marks a configurable argument.
    static arglist *linker_list(std::initializer_list<const char *> args)
    {
        // A token starting with 'c' keeps that letter in its text, so "c-pa=1" is stored as
        // written.
        arglist *a = arglist_new(TOOL_HERON);
        for (const char *t : args) {
            if (t[0] == 'c')
                arglist_add(a, ARG_LAST, ARG_CONFIGURABLE, t);
            else
                arglist_add(a, ARG_LAST, 0, t);
        }
        return a;
    }

    // The echoed arguments after the common ones (program name and --edf).
    static std::string echoed_own()
    {
        if (captured_lines.empty())
            return "(nothing echoed)";
        std::string line = captured_lines.back();
        // Drops the line's trailing newline.
        line.pop_back();
        // The tool's own arguments start after the first space following "--edf=". If there is no
        // such space, or no "--edf=", the npos result gives an empty string.
        size_t edf = line.find("--edf=");
        size_t own = line.find(' ', edf);
        return own == std::string::npos ? "" : line.substr(own + 1);
    }
};

// Lines fill the configurable slots in order; lines left over go right after the last slot ("X1 p1
// X2 X3 p2"). Slots left without a line are dropped ("Y1 p1 p2", and an empty file gives "p1"),
// and with no slot the lines are appended.
TEST_F(PhaseRunner, SetOptionReplacesConfigurableArguments)
{
    struct Case {
        const char *lines;
        std::initializer_list<const char *> args;
        const char *want;
    } cases[] = {
        {"X1\nX2\r\nX3\n", {"c1", "p1", "c2", "p2"}, "X1 p1 X2 X3 p2"},
        {"Y1\n", {"c1", "p1", "c2", "p2"}, "Y1 p1 p2"},
        {"L1\nL2\n", {"p1", "p2"}, "p1 p2 L1 L2"},
        {"", {"c1", "p1"}, "p1"},
    };
    settings.setoption = true;
    settings.option_files[TOOL_HERON] = xstrdup("runner_set.txt");
    for (const Case &c : cases) {
        {
            std::ofstream f("runner_set.txt");
            f << c.lines;
        }
        EXPECT_TRUE(run_phase(linker_list(c.args)));
        EXPECT_EQ(c.want, echoed_own()) << c.lines;
    }
    remove("runner_set.txt");

    // Other tools are untouched; "off" skips the linker without a line.
    captured_lines.clear();
    arglist *w = arglist_new(TOOL_WREN);
    arglist_add(w, ARG_LAST, 0, "main.c");
    EXPECT_TRUE(run_phase(w));
    EXPECT_EQ("main.c", echoed_own());
    free(settings.option_files[TOOL_HERON]);
    // The earlier name is freed before it is replaced, which would otherwise leak it.
    settings.option_files[TOOL_HERON] = xstrdup("OFF");
    captured_lines.clear();
    EXPECT_TRUE(run_phase(linker_list({"c1"})));
    EXPECT_TRUE(captured_lines.empty());
}

TEST_F(PhaseRunner, GetOptionWritesConfigurableArguments)
{
    // With getoption the configurable arguments are written to the tool's file, one per line; the
    // plain "-z" is not, and no command line is echoed.
    settings.getoption = true;
    settings.option_files[TOOL_HERON] = xstrdup("runner_get.txt");
    EXPECT_TRUE(run_phase(linker_list({"c-pa=1", "-z", "c-pb=2"})));
    EXPECT_TRUE(captured_lines.empty());
    EXPECT_EQ("c-pa=1\nc-pb=2\n", slurp("runner_get.txt"));
    remove("runner_get.txt");
    // A tool without a file only does not run.
    EXPECT_TRUE(run_phase(arglist_new(TOOL_WREN)));
}

// The warning argument follows the program name, and opts.errors becomes "--emax=5". An argument
// holding a space is quoted. The default "-PRESET_VEC=0h" is left out because bs.linker_opts names
// the same option in lower case; the final find is case-sensitive, so it checks only the default's
// spelling.
TEST_F(PhaseRunner, CommonArgumentsQuotingAndLinkerOverrides)
{
    opts.errors = 5;
    settings.msgdisable = xstrdup("100,200");
    bs.warn_arg = xstrdup("-W3");
    bs.linker_opts.push_back("-preset_vec=200h");
    arglist *a = arglist_new(TOOL_HERON);
    linker_default_option(a, "-PRESET_VEC=0h");
    linker_default_optionf(a, "-p%s=%d", "other", 1);
    linker_default_option(a, "-noequals");
    arglist_add(a, ARG_LAST, 0, "-DMSG=a b");
    EXPECT_TRUE(run_phase(a));
    ASSERT_FALSE(captured_lines.empty());
    std::string line = captured_lines.back();
    EXPECT_EQ(0u, line.find("heron -W3 --edf=")) << line;
    EXPECT_NE(std::string::npos, line.find(" --msgdisable=100,200 --emax=5 -pother=1 -noequals \"-DMSG=a b\"\n"))
        << line;
    EXPECT_EQ(std::string::npos, line.find("PRESET"));
}

} // namespace
