// kestrel as the driver runs it: the assembly file head, the SDB file and the
// printf feature list, and the exit status.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A directory of this test process's own, so tests run side by side never
// share a file: inside the working directory the test main gives the
// process and removes when its tests end.
static std::string dir()
{
    static std::string d;
    if (d.empty()) {
        d = std::filesystem::current_path().string() + "/kestrel/";
        mkdir(d.c_str(), 0700);
    }
    return d;
}

static void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

static std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the installed kestrel with `args` (a shell text: some cases redirect
// its standard streams) and leaves its messages in k.err; returns its exit
// status.
static int run_kestrel(const std::string &args)
{
    tool_result r = tool_program_shell(".", "kestrel", args);
    write_file(dir() + "k.err", r.err);
    return r.status;
}

// A program with a structure, an enumeration, a typedef, a static and a
// function that calls printf (CRLF line ends, as an editor may leave them).
static const char *program =
    "Version 3.2 Vormak Software Intermediate Code\r\n"
    "\"1 main.c\r\n"
    "[v _count `i 1 s ]\r\n"
    "[v _byte `uc 1 t ]\r\n"
    "[s S1 `i 1 :3 `uc 1 ]\r\n"
    "[n S1 point x flags ]\r\n"
    "[c E2 0 1 5 .. ]\r\n"
    "[n E2 colour red green blue  ]\r\n"
    "[v _printf `(i 0 ev`*Cc ]\r\n"
    "[p f _printf -> 3 `i ]\r\n"
    "[v _main `(v 1 e ]\r\n"
    "{\r\n"
    "[e :U _main ]\r\n"
    "[f ]\r\n"
    "\"5\r\n"
    "[e = _count -> 3 `i ]\r\n"
    "[e ( _printf :s 1C ]\r\n"
    "[e :UE 1 ]\r\n"
    "}\r\n"
    "[a 1 104 105 0 ]\r\n";

static const char *chip_args = "-PZEPHP16F84A,2,1024,2,1,7,0,1 -PMIRROR=0,0 -PRAM=0Ch-04Fh -PBANK0=0Ch-04Fh";

TEST(KestrelProgram, WritesHeadAndSdbFile)
{
    write_file(dir() + "main.plover", program);
    std::string as = dir() + "main.as", sdb = dir() + "main.sdb";
    int status = run_kestrel(std::string("-E1 -Og -D") + sdb + " " + chip_args + " -A" + as + " " +
                             dir() + "main.plover");
    // the program compiles; printf, declared only, is left to the linker
    EXPECT_EQ(status, 0) << read_file(dir() + "k.err");
    std::string head = read_file(as);
    EXPECT_EQ(head.rfind("opt subtitle \"Vormak Software Wyvern Code Generator build 3884\"\n\n"
                         "\tprocessor\t16F84A\nclrc\tmacro\n\tbcf\tstatus,0\n\tendm\n", 0), 0u) << head;
    EXPECT_NE(head.find("status\tequ\t3\nfsr\tequ\t4\nfsr0\tequ\t4\nc\tequ\t0\nz\tequ\t2\npclath\tequ\t10\n"),
              std::string::npos) << head;
    std::string s = read_file(sdb);
    EXPECT_EQ(s.rfind("[p GLOBOPT AUTOSTATIC PIC14 PICMIDHI PICLOMID ]\n[d version 1.1 ]\n[d chip 16F84A ]\n", 0),
              0u) << s;
    EXPECT_NE(s.find("[v _byte `uc  1 t 1 ]\n"), std::string::npos) << s;
    EXPECT_NE(s.find(" point 3 `i 1 x 2 0 `uc 1 flags 1 2 :3:0 \n]\n"), std::string::npos) << s;
    EXPECT_NE(s.find("[e E2 colour `uc\nred 0\ngreen 1\nblue 5\n]\n"), std::string::npos) << s;
}

// A program whose pointers must be two bytes makes kestrel start itself
// again: with named files it does; reading standard input (consumed by
// then) and writing standard output (partly written) it cannot, and the
// pointer is refused by number instead.
TEST(KestrelProgram, TwoBytePointersRestartOnlyWithNamedFiles)
{
    const char *pointers =
        "Version 3.2 Vormak Software Intermediate Code\n"
        "\"1 main.c\n"
        "[v _tab `*Cuc -> 2 `ux e ]\n"
        "[v _rb `uc -> 4 `ux e ]\n"
        "[v _r `uc 1 e ]\n"
        "[v _main `(v 1 ef ]\n"
        "[p mainexit ]\n"
        "{\n"
        "[e :U _main ]\n"
        "[f ]\n"
        "[e = *U + &U _tab -> * -> 0 `ux -> # *U &U _tab `ux `ux :s 1C ]\n"
        "[e = *U + &U _tab -> * -> 1 `ux -> # *U &U _tab `ux `ux -> &U _rb `*Cuc ]\n"
        "[e = _r *U *U + &U _tab -> * -> -> & -> _r `i -> 1 `i `ui `ux -> # *U &U _tab `ux `ux ]\n"
        "[e :UE 1 ]\n"
        "}\n"
        "[a 1C 120 0 ]\n";
    const std::string chip = "-PZEPHP16F877A,2,8192,4,1,7,0,1 -PMIRROR=0,0,0,0 -PCOMMON=070h-07Fh "
                             "-PRAM=020h-06Fh,0A0h-0EFh,0110h-016Fh,0190h-01EFh -PBANK0=020h-07Fh "
                             "-PBANK1=0A0h-0EFh -PBANK2=0110h-016Fh -PBANK3=0190h-01EFh ";
    write_file(dir() + "wide.plover", pointers);
    EXPECT_EQ(run_kestrel(chip + dir() + "wide.plover " + dir() + "wide.as"), 0) << read_file(dir() + "k.err");
    EXPECT_NE(read_file(dir() + "wide.as").find("_tab"), std::string::npos);
    EXPECT_NE(run_kestrel(chip + "< " + dir() + "wide.plover > " + dir() + "piped.as"), 0);
    std::string err = read_file(dir() + "k.err");
    EXPECT_NE(err.find("(1541)"), std::string::npos) << err;
    EXPECT_EQ(err.find("(718)"), std::string::npos) << err;
}

TEST(KestrelProgram, PrintfFeaturePass)
{
    write_file(dir() + "feat.plover", program);
    std::string out = dir() + "feat.txt";
    int status = run_kestrel(std::string("-Og -w9 ") + chip_args + " -fp -A " + out + " " + dir() +
                             "feat.plover " + dir() + "missing.lpp");
    EXPECT_EQ(status, 0) << read_file(dir() + "k.err");
    EXPECT_EQ(read_file(out), "_printf\t3\n");
}

TEST(KestrelProgram, InputErrorsFailTheRun)
{
    struct row { const char *text; const char *number; } rows[] = {
        {"Version 3.1 Vormak Software Intermediate Code\n", "(718)"},
        {"Version 3.2 Vormak Software Intermediate Code\n[q ]\n", "(714)"},
        {"Version 3.2 Vormak Software Intermediate Code\n[v _x `o 1 e ]\n", "(1097)"},
    };
    for (const row &r : rows) {
        write_file(dir() + "bad.plover", r.text);
        EXPECT_NE(run_kestrel("-F -A" + dir() + "bad.out " + dir() + "bad.plover"), 0) << r.text;
        EXPECT_NE(read_file(dir() + "k.err").find(r.number), std::string::npos) << read_file(dir() + "k.err");
    }
    EXPECT_NE(run_kestrel("-F -A" + dir() + "bad.out " + dir() + "nosuch.plover"), 0);
    EXPECT_NE(read_file(dir() + "k.err").find("(140)"), std::string::npos);
    EXPECT_NE(run_kestrel("-F -A" + dir() + "bad.out " + dir()), 0);
    EXPECT_NE(read_file(dir() + "k.err").find("(140) can't open intermediate file"), std::string::npos)
        << read_file(dir() + "k.err");
    EXPECT_NE(read_file(dir() + "k.err").find("Is a directory"), std::string::npos);
    EXPECT_NE(run_kestrel("-m -Mnosuch -Ox -F -A" + dir() + "bad.out"), 0);
    std::string err = read_file(dir() + "k.err");
    for (const char *n : {"(717)", "(716)", "(747)"})
        EXPECT_NE(err.find(n), std::string::npos) << n << err;
}

// Intermediate code that ends inside a function (after its label and the
// record that follows it, or inside its first record) fails both passes
// with its message, never with a signal: code generation once walked the
// function's blocks, of which it had none, and the body kept packed named
// no symbol.
TEST(KestrelProgram, InputCutShortFailsTheRun)
{
    for (const char *body : {"[e :U _main ]\n[f ]\n", "[e"}) {
        write_file(dir() + "cut.plover",
                   std::string("Version 3.2 Vormak Software Intermediate Code\n[v _main `(v 1 ef ]\n{\n") + body);
        for (std::string pass : {"-F", chip_args}) {
            int status = run_kestrel(pass + " -A" + dir() + "cut.out " + dir() + "cut.plover");
            EXPECT_EQ(status, 1) << pass << body;
            EXPECT_NE(read_file(dir() + "k.err").find("(1870)"), std::string::npos) << read_file(dir() + "k.err");
        }
    }
}

// No output (the assembly or the SDB file) replaces an input or the other
// output: each case names the message and the file that must keep its text.
TEST(KestrelProgram, OutputNeverOverwritesAnInput)
{
    const std::string d = dir();
    struct row { std::string args, number, kept; } rows[] = {
        {"-F -A" + d + "same.plover " + d + "same.plover", "(378)", "same.plover"},
        // Without -A the second name is the output: one that is intermediate
        // code (by its extension or by its version line) was meant as an input.
        {d + "same.plover " + d + "two.plover", "(378)", "two.plover"},
        {d + "same.plover " + d + "two.txt", "(378)", "two.txt"},
        {d + "same.plover " + d + "same.plover", "(378)", "same.plover"},
        {"-D" + d + "same.plover -F -A" + d + "keep.out " + d + "same.plover", "(461)", "same.plover"},
        {"-D" + d + "same.plover < " + d + "same.plover > " + d + "stdin.as", "(461)", "same.plover"},
        // messages are not appended to an input either
        {"-E" + d + "same.plover -m -F -A" + d + "keep.out " + d + "same.plover", "(461)", "same.plover"},
        {"-E" + d + "two.txt " + d + "same.plover " + d + "two.txt", "(461)", "two.txt"},
    };
    for (const row &r : rows) {
        for (const char *name : {"same.plover", "two.plover", "two.txt"})
            write_file(d + name, program);
        EXPECT_NE(run_kestrel(r.args), 0) << r.args;
        EXPECT_NE(read_file(d + "k.err").find(r.number), std::string::npos) << r.args << read_file(d + "k.err");
        EXPECT_EQ(read_file(d + r.kept), program) << r.args;
    }
    // The SDB file named like the output: the output is written, the SDB
    // file is refused, in both forms of the command line.
    for (const std::string &args : {"-D" + d + "both.as " + d + "same.plover " + d + "both.as",
                                    "-D" + d + "both.as -A" + d + "both.as " + d + "same.plover"}) {
        remove((d + "both.as").c_str());
        run_kestrel(args);
        EXPECT_NE(read_file(d + "k.err").find("(461)"), std::string::npos) << args;
        EXPECT_EQ(read_file(d + "both.as").rfind("opt subtitle", 0), 0u) << args;
        EXPECT_EQ(read_file(d + "both.as").find("[d version"), std::string::npos) << args;
    }
    // A message file that cannot be opened leaves the messages where they
    // were, instead of losing them with a closed standard error.
    run_kestrel("-E" + d + "nodir/k.err -m -F -A" + d + "keep.out " + d + "same.plover");
    EXPECT_NE(read_file(d + "k.err").find("(461) can't create error file"), std::string::npos) << read_file(d + "k.err");
    EXPECT_NE(read_file(d + "k.err").find("(717)"), std::string::npos);
    // A plain second name that holds no intermediate code is the output.
    remove((d + "plain.as").c_str());
    run_kestrel(d + "same.plover " + d + "plain.as");
    EXPECT_EQ(read_file(d + "plain.as").rfind("opt subtitle", 0), 0u);
}

// Preprocessed C sources run through the parser; what it writes must read
// without a message. Skipped while the parser is not built.
static const char *const corpus[] = {
    "# 1 \"a.c\"\nstruct point { int x; unsigned flags : 3; char *name; };\n"
    "enum colour { red, green, blue = 5 };\ntypedef unsigned char byte;\nstatic int count;\n"
    "int table[4] = { 1, 2, 3, 4 };\nconst char msg[] = \"hello\";\n"
    "extern int printf(const char *, ...);\nint add(int a, int b) { return a + b; }\n"
    "void main(void)\n{\n    struct point p;\n    byte b = 3;\n    static int calls;\n    int i;\n"
    "    for (i = 0; i < 4; i++)\n        count += table[i];\n"
    "    switch (count) {\n    case 1: b = 1; break;\n    default: b = 0;\n    }\n"
    "    p.x = add(count, b);\n    p.flags = 2;\n    calls++;\n    printf(\"%d\\n\", p.x);\n}\n",
    "# 1 \"b.c\"\nunion u { long l; char c[4]; };\nunion u shared;\nlong *lp;\n"
    "int f(int n, ...) { return n; }\n"
    "void g(void) { char *s = \"abc\"; char *t = \"bc\"; lp = &shared.l; *lp = 5; f(1, s, t); }\n",
};

TEST(KestrelProgram, ReadsWhatTheParserWrites)
{
    if (!std::ifstream(tool_program_path("plover")))
        GTEST_SKIP() << "plover is not built";
    int k = 0;
    std::string inputs;
    for (const char *c : corpus) {
        std::string base = dir() + "corpus" + std::to_string(k++);
        write_file(base + ".c", c);
        tool_result r = tool_program(".", "plover", {base + ".c", base + ".plover"});
        ASSERT_EQ(r.status, 0) << r.err;
        inputs += " " + base + ".plover";
    }
    EXPECT_EQ(run_kestrel("-F " + std::string(chip_args) + " -A" + dir() + "corpus.out" + inputs), 0)
        << read_file(dir() + "k.err");
    EXPECT_EQ(read_file(dir() + "k.err"), "");
}

TEST(KestrelProgram, ArgumentsFromStandardInputAndAnOptionFile)
{
    write_file(dir() + "args.plover", program);
    std::string args = "-F -A" + dir() + "args1.out " + dir() + "args.plover\n";
    EXPECT_EQ(tool_program(".", "kestrel", {}, args).status, 0);
    EXPECT_EQ(read_file(dir() + "args1.out"), "_printf\t3\n");
    write_file(dir() + "args.opt", "-F -A" + dir() + "args2.out " + dir() + "args.plover\n");
    EXPECT_EQ(run_kestrel("@" + dir() + "args.opt"), 0);
    EXPECT_EQ(read_file(dir() + "args2.out"), "_printf\t3\n");
    EXPECT_NE(run_kestrel("@" + dir() + "nosuch.opt"), 0);
    EXPECT_NE(read_file(dir() + "k.err").find("(141)"), std::string::npos);
}

// A message names the source line of the latest line record; before the
// first one, the input itself and its own line. A line number past the
// largest is reported, not wrapped.
TEST(KestrelProgram, MessagesCarryTheSourcePosition)
{
    const std::string input = dir() + "pos.plover";
    struct row { const char *text; std::string where; } rows[] = {
        {"Version 3.2 Vormak Software Intermediate Code\n\"7 pos.c\n[q ]\n", "pos.c: 7: (714)"},
        {"Version 3.1 Vormak Software Intermediate Code\n", input + ": 1: (718)"},
        {"Version 3.2 Vormak Software Intermediate Code\n\n[q ]\n", input + ": 3: (714)"},
        {"Version 3.2 Vormak Software Intermediate Code\n\"2147483648 big.c\n[v _x `i 1 e ]\n",
         "big.c: 2147483647: (1511)"},
    };
    for (const row &r : rows) {
        write_file(input, r.text);
        EXPECT_NE(run_kestrel("-F -A" + dir() + "pos.out " + input), 0) << r.text;
        EXPECT_NE(read_file(dir() + "k.err").find(r.where), std::string::npos) << r.text << read_file(dir() + "k.err");
    }
}

// A function's static locals are described inside its block, between its
// parameters and the closing size, where a debugger looks for its names;
// one the program never uses (so never defines) is not described at all.
TEST(KestrelProgram, SdbStaticLocalsInsideTheirFunction)
{
    write_file(dir() + "local.plover", "Version 3.2 Vormak Software Intermediate Code\n"
                                       "\"1 local.c\n"
                                       "[v _f `(i 1 ef1`i ]\n"
                                       "{\n"
                                       "[e :U _f ]\n"
                                       "[v _a `i 1 r1 ]\n"
                                       "[f ]\n"
                                       "[v F6 `i 1 s cnt ]\n"
                                       "[v F7 `uc 1 s never ]\n"
                                       "[e =+ F6 _a ]\n"
                                       "[e ) F6 ]\n"
                                       "[e $UE 1 ]\n"
                                       "[e :UE 1 ]\n"
                                       "}\n"
                                       "\"3\n"
                                       "[v _main `(v 1 ef ]\n"
                                       "{\n"
                                       "[e :U _main ]\n"
                                       "[f ]\n"
                                       "[e ( _f (1 -> 2 `i ]\n"
                                       "[e :UE 2 ]\n"
                                       "}\n");
    std::string sdb = dir() + "local.sdb";
    EXPECT_EQ(run_kestrel("-Og -D" + sdb + " " + chip_args + " -A" + dir() + "local.as " + dir() + "local.plover"), 0)
        << read_file(dir() + "k.err");
    std::string s = read_file(sdb);
    EXPECT_NE(s.find("[v _f_a `i  1 p 2 0 ]\n[v _f_cnt `i  1 s 2 f_cnt ]\n} "), std::string::npos) << s;
    EXPECT_EQ(s.find("[v _f_cnt", s.find("[v _f_cnt") + 1), std::string::npos) << s;   // once
    EXPECT_EQ(s.find("never"), std::string::npos) << s;
}

// A processor description without data memory of any class leaves no
// place for a variable: the run stops. (A chip whose RAM is all common
// memory, the 16F84A, describes only COMMON, and places there.)
TEST(KestrelProgram, NoDataMemoryIsFatal)
{
    write_file(dir() + "noram.plover", program);
    EXPECT_NE(run_kestrel("-Og -PZEPHP16F84A,2,1024,2,1,7,0,1 -PMIRROR=0,0 -A" + dir() + "noram.as " + dir() +
                          "noram.plover"),
              0);
    EXPECT_NE(read_file(dir() + "k.err").find("(1246) no RAM defined for variable placement"), std::string::npos)
        << read_file(dir() + "k.err");
    EXPECT_EQ(run_kestrel("-Og -PZEPHP16F84A,2,1024,2,1,7,0,1 -PMIRROR=0,0 -PCOMMON=0Ch-04Fh -PBANK0=0Ch-04Fh -A" +
                          dir() + "noram.as " + dir() + "noram.plover"),
              0)
        << read_file(dir() + "k.err");
}

// The SDB file is an output like the assembly: a write that fails (a full
// disk) fails the run.
TEST(KestrelProgram, SdbWriteErrorFailsTheRun)
{
    write_file(dir() + "full.plover", program);
    EXPECT_NE(run_kestrel(std::string("-E1 -Og -D/dev/full ") + chip_args + " -A" + dir() + "full.as " + dir() +
                          "full.plover"),
              0);
    EXPECT_NE(read_file(dir() + "k.err").find("(1486)"), std::string::npos) << read_file(dir() + "k.err");
}

// An installation without its message file: every message is then an error
// without a text, fatal ones included. A fatal condition must still end the
// run at once (the sanitizer build shows a run that goes on with the null
// result it left). The program is copied into a tree of its own, so that
// neither the installation's dat directory nor a registered installation
// supplies the file.
TEST(KestrelProgram, FatalConditionsStopWithoutTheMessageFile)
{
    const std::string d = dir() + "bare/";
    mkdir(d.c_str(), 0700);
    mkdir((d + "bin").c_str(), 0700);
    mkdir((d + "dat").c_str(), 0700);
    std::filesystem::copy_file(std::string(ZEPH_BUILD_DIR) + "/bin/kestrel", d + "bin/kestrel",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string head = "Version 3.2 Vormak Software Intermediate Code\n\"1 a.c\n";
    write_file(d + "cut.lpp", std::string("\x20\x00\x01\x00\x00", 5));
    write_file(d + "ok.plover", program);
    struct row { const char *text; const char *args; const char *number; } rows[] = {
        {"[v _x `o 1 e ]\n[v _y `i 1 e ]\n", "-F -Aout in.plover", "(1097)"},
        {"[v _x `Q*i 1 e ]\n", "-F -Aout in.plover", "(1097)"},
        {"[s S1 `_nosuch 1 ]\n", "-F -Aout in.plover", "(1097)"},
        {"[v _y `i 1 q ]\n", "-F -Aout in.plover", "(267)"},
        {"[v _y `i 1 a extra ]\n", "-F -Aout in.plover", "(722)"},
        {"[v _y `i _n e ]\n", "-F -Aout in.plover", "(721)"},
        {"[v _f `(i 1 e ]\n{\n[e :U _f ]\n[e = _a [i ]\n}\n", "-F -Aout in.plover", "(1121)"},
        {"", "-F -Aout ok.plover cut.lpp", "(300)"},
        {"", "-PZEPHP16F877,2,8192 -F -Aout ok.plover", "(609)"},
        {"", "-F nosuch.plover", "(141)"},
        {"", "-F ok.plover nodir/out.as", "(378)"},
        {"", "@nosuch.opt", "(141)"},
    };
    for (const row &r : rows) {
        write_file(d + "in.plover", head + r.text);
        // the copy, not the installed program; exec, so that a signal that
        // ends it is the run's status (128 and up), not the shell's exit
        tool_result run =
            tool_shell(d, "exec env -u VRK_ERR_FILE VRK_REGISTRY=" + d + "registry bin/kestrel " + r.args);
        const std::string &err = run.err;
        // an exit of its own with a failure status, not a signal
        EXPECT_TRUE(run.status > 0 && run.status < 128) << r.args << r.text << err;
        EXPECT_NE(err.find(r.number), std::string::npos) << r.args << r.text << err;
        EXPECT_EQ(err.find(r.number), err.rfind(r.number)) << "the run went on: " << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    }
}
