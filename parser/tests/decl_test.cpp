// Declarations through the whole program: records, their placement in the
// front part or the body, line markers, cross-reference and prototype
// lines, pragma records and the messages of declarations. Expected texts
// are worked out by hand from the format's rules.
#include "icode_check.h"
#include "plover_run.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

TEST(ParserFiles, EmptyInputGivesTheVersionLineOnly)
{
    plover_result r = plover_run(driver_switches, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Version 3.2 Vormak Software Intermediate Code\n");
}

// Front part first (file-scope definitions, each with its own position
// line, and the records they need), then the body in source order.
TEST(ParserDecl, FileScopeDeclarationsGoldenRecords)
{
    const char *source =
        "# 1 \"d.c\"\n"
        "typedef unsigned char byte;\n"
        "struct flags { unsigned a : 3; unsigned b : 5; int n; };\n"
        "union u { int i; char c[2]; };\n"
        "enum mode { OFF, ON = 4, AUTO };\n"
        "volatile unsigned char PORTA @ 5;\n"
        "bank1 int counter;\n"
        "static bit ready;\n"
        "extern int shared;\n"
        "const char *name;\n"
        "byte buffer[8];\n"
        "struct flags fl;\n"
        "enum mode m;\n"
        "union u uv;\n"
        "int square(int);\n"
        "int old(a, b) int a; char b; { return a; }\n"
        "void f(void) { }\n"
        "void interrupt isr(void) { }\n"
        "#pragma interrupt_level 1\n";
    const char *expected =
        "Version 3.2 Vormak Software Intermediate Code\n"
        "\"5 d.c\n[v _PORTA `Vuc 1 e@5 ]\n"
        "\"6 d.c\n[v _counter `Xi 1 e ]\n"
        "\"7 d.c\n[v _ready `b 1 s ]\n"
        "\"9 d.c\n[v _name `*Cc 1 e ]\n"
        "\"1 d.c\n[v _byte `uc 1 t ]\n"
        "\"10 d.c\n[v _buffer `uc -> 8 `ux e ]\n"
        "[s S1 :3 `uc 1 :5 `uc 1 `i 1 ]\n[n S1 flags a b n ]\n"
        "\"11 d.c\n[v _fl `S1 1 e ]\n"
        "[c E3 0 4 5 .. ]\n[n E3 mode OFF ON AUTO  ]\n"
        "\"12 d.c\n[v _m `E3 1 e ]\n"
        "[u S2 `i 1 `c -> 2 `ux ]\n[n S2 u i c ]\n"
        "\"13 d.c\n[v _uv `S2 1 e ]\n"
        "\"15 d.c\n[v _old `(i 1 e ]\n{\n[e :U _old ]\n[v _a `i 1 p ]\n[v _b `c 1 p ]\n[f ]\n"
        "[e ) _a ]\n[e $UE 4 ]\n[e :UE 4 ]\n}\n"
        "\"16\n[v _f `(v 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e :UE 5 ]\n}\n"
        "\"17\n[v _isr `I(v 1 ef ]\n{\n[e :U _isr ]\n[f ]\n[e :UE 6 ]\n}\n"
        "\"18\n[p l 1 ]\n";
    plover_result r = plover_run(std::string(driver_switches) + " -pt.pro", source);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, expected);
    EXPECT_TRUE(plover_reported(r, 349)) << "old-style definition under regarg";
    EXPECT_EQ(r.protos, "extern signed int old(signed int, signed char);\n"
                        "extern void f(void);\n"
                        "extern void isr(void);\n");
    std::string error;
    EXPECT_TRUE(ic_check(r.output, &error)) << error;
}

// A prototype only declares: count 0, written where a call needs it; the
// later definition writes the record again with count 1.
TEST(ParserDecl, DeclarationThenDefinition)
{
    const char *source =
        "int twice(int v);\n"
        "int use(void) { return twice(2); }\n"
        "int twice(int v) { return v + v; }\n";
    plover_result r = plover_run(driver_switches, source);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(plover_records(r.output),
              "[v _twice `(i 0 ef1`i ]\n"
              "[v _use `(i 1 ef ]\n{\n[e :U _use ]\n[f ]\n"
              "[e ) ( _twice (1 -> 2 `i ]\n[e $UE 1 ]\n[e :UE 1 ]\n}\n"
              "[v _twice `(i 1 ef1`i ]\n{\n[e :U _twice ]\n[v _v `i 1 r1 ]\n[f ]\n"
              "[e ) + _v _v ]\n[e $UE 2 ]\n[e :UE 2 ]\n}\n");
}

TEST(ParserDecl, StaticInBlockHasANumberedName)
{
    plover_result r = plover_run(driver_switches, "void g(void) { static char hits; hits = 1; }\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    std::string rec = plover_records(r.output);
    size_t at = rec.find("[v F");
    ASSERT_NE(at, std::string::npos) << rec;
    std::string number = rec.substr(at + 4, rec.find(' ', at + 4) - at - 4);
    EXPECT_NE(rec.find("[v F" + number + " `c 1 s hits ]"), std::string::npos) << rec;
    EXPECT_NE(rec.find("[e = F" + number + " -> 1 `c ]"), std::string::npos) << rec;
    // shrouded: the same numbered name without the source name, autos and
    // parameters numbered, no [n records and no position lines
    plover_result s = plover_run(std::string(driver_switches) + " --shroud",
                                 "enum e { A };\nstatic int n;\n"
                                 "void g(int p) { static char hits; int k; hits = 1; k = p + A + n; }\n");
    EXPECT_EQ(s.output.find("hits"), std::string::npos) << s.output;
    size_t f = s.output.find("[v F");
    ASSERT_NE(f, std::string::npos) << s.output;
    size_t digits = s.output.find_first_not_of("0123456789", f + 4);
    EXPECT_GT(digits, f + 4) << s.output;
    EXPECT_EQ(s.output.compare(digits, 10, " `c 1 s ]\n"), 0) << s.output;
    EXPECT_EQ(s.output.find("[n "), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find(" _p "), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find(" _k "), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find(" _n "), std::string::npos) << s.output;
    EXPECT_NE(s.output.find("[v _g `(v 1 ef1`i ]"), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find("\"2"), std::string::npos) << s.output;
}

TEST(ParserDecl, CrossReferenceLines)
{
    plover_result r = plover_run(std::string(driver_switches) + " -Ct.crf",
                                 "int x;\nvoid g(void) { x = 1;\nx = 2; }\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.xref.rfind("~t.pre\n", 0), 0u) << r.xref;
    EXPECT_NE(r.xref.find("x 1\n#x 1\n"), std::string::npos) << r.xref;
    EXPECT_NE(r.xref.find("x 2\nx 3\n"), std::string::npos) << r.xref;
}

struct message_case {
    const char *switches;
    const char *source;
    int message;
};

// One declaration fault per row; each must report its number and fail.
TEST(ParserDecl, MessagesOfDeclarations)
{
    const message_case cases[] = {
        {"", "int a = 08;\n", 223},
        {"", "short long int x;\n", 269},
        {"-J", "short long int x;\n", 0},
        {"", "unsigned float f;\n", 274},
        {"-B", "unsigned bit b;\n", 274},
        {"", "extern int x; static int x;\n", 367},
        {"", "int x; long x;\n", 984},
        {"", "int x; long x;\n", 1098},
        {"", "long v = 0x100000000;\n", 1360},
        {"", "char c = '\\x123456789';\n", 1360},
        {"", "const int n = 3; int a[n];\n", 1841},
        {"", "int a[0];\n", 284},
        {"", "int f(void);\nint x = f;\n", 209},
        {"", "void g(void) { int y; static int *p = y; }\n", 238},
        // the address of an automatic object or a parameter changes from call to call
        {"", "void g(void) { int y; static int *p = &y; }\n", 238},
        {"", "void g(int a) { static int *p = &a; }\n", 238},
        {"", "void g(void) { struct { int m[2]; } v; static int *p = &v.m[1]; }\n", 238},
        {"", "struct s { char a : 3; };\n", 264},
        // an enumeration's field is unsigned: every value must fit its width
        {"", "enum e { A, B = 3 }; struct s { enum e m : 2; const enum e n : 5; };\n", 0},
        {"-Y", "typedef enum { A, B = 3 } e_t; struct s { e_t m : 2; };\n", 0},
        {"", "enum e { A, B = 4 }; struct s { enum e m : 2; };\n", 1847},
        {"", "enum e { N = -1, P }; struct s { enum e m : 4; };\n", 1847},
        {"-Y", "struct s { unsigned char a : 9; };\n", 1361},
        {"-Y", "struct s { unsigned char a : 0; };\n", 1361},
        {"-Y", "struct s { unsigned a : 17; };\n", 1361},
        {"-Y", "struct s { unsigned short long a : 25; };\n", 1361},
        {"-Y", "struct s { unsigned long a : 33; };\n", 1361},
        {"-Y", "struct s { float a : 3; };\n", 264},
        {"", "struct s { int f(void); };\n", 263},
        // a bit has a bit address of its own, no place in a structure; a
        // pointer member of another type stays
        {"-B", "struct s { char c; bit f; };\n", 1990},
        {"-B", "union u { bit f; int i; };\n", 1990},
        {"-B", "bit g; struct s { char c; int *p; };\n", 0},
        {"", "int f(int a, int a);\n", 278},
        {"", "int f(a) int a; long a; { return a; }\n", 278},
        {"", "int f(int, long);\nint f(a, b) int a; char b; { return a; }\n", 252},
        {"", "int g(int);\nint g(a, b) int a, b; { return a; }\n", 253},
        {"", "int g(int a, int b);\nint g(void);\n", 987},
        {"", "int f(int, ...);\nint f(int, ...) { return 0; }\nint g(void) { return f(); }\n", 187},
        {"", "enum e { A = 1.5 };\n", 991},
        // dimensions the parser computes: a negative one is refused however
        // it is written, with C's conversions and comparisons
        {"", "extern char f[0 ? 1 : -1];\n", 284},
        {"", "extern char f[-(1 < 2)];\n", 284},
        {"", "char f[(unsigned char)300 == 44 ? -1 : 1];\n", 284},
        {"", "char f[(signed char)200 < 0 && 7 % 4 == 3 ? -1 : 1];\n", 284},
        {"", "char f[(unsigned)-1 / 2 == 32767 ? -1 : 1];\n", 284},
        {"", "char f[-1 < 0u ? -1 : 1];\n", 0},
        {"", "enum e { A = 5 % 3, B = !A }; char f[A == 2 && B == 0 ? 1 : -1];\n", 0},
        {"", "struct s { int a; }; struct s { int b; };\n", 262},
        {"", "struct s *p; union s *q;\n", 979},
        {"", "int i; float i;\n", 984},
        {"", "void v;\n", 288},
        // an array of the file without a size is defined by a later
        // declaration, or with one element; elsewhere it needs its size
        {"", "int (*a[2])(void); static int x[] ;\n", 283},
        {"", "void g(void) { int x[]; }\n", 283},
        {"", "int x[];\n", 1903},
        {"", "int x[]; int x[4];\n", 0},
        {"", "#pragma pack\n", 212},
        {"", "#pragma nonsense\n", 335},
        {"", "#pragma config WDTE=OFF, FOSC=HS\n", 1858},
        {"", "# pagma\n", 224},
        {"", "int $x;\n", 228},
        // objects are not placed in EEPROM: the word is named, wherever it
        // stands among the specifiers; a name eeprom stays a name
        {"", "eeprom unsigned char x = 7;\n", 1865},
        {"", "void f(void) { eeprom const int t = 1; unsigned char eeprom u; }\n", 1865},
        {"", "typedef int e_t; static eeprom e_t x;\n", 1865},
        {"", "int eeprom; void f(void) { eeprom = 2; }\n", 0},
    };
    for (const message_case &c : cases) {
        plover_result r = plover_run(c.switches, c.source);
        if (c.message == 0) {
            EXPECT_EQ(r.status, 0) << c.source << r.errors;
            continue;
        }
        EXPECT_TRUE(plover_reported(r, c.message)) << c.source << " gave: " << r.errors;
    }
}

// An escape whose value does not fit a character keeps its low byte, with a
// warning; the largest byte is no warning. A wide character keeps 16 bits,
// with its own warning past them.
TEST(ParserDecl, EscapesPastACharacterAreWarned)
{
    const struct {
        const char *source;
        int message;   // 1477 (a byte), 1534 (a wide character) or none
    } cases[] = {
        {"char c = '\\x123';\n", 1477},
        {"char c = '\\777';\n", 1477},
        {"char s[] = \"a\\x1ffb\";\n", 1477},
        {"char c = '\\xff', d = '\\377', e = '\\0';\n", 0},
        {"unsigned w = L'\\x12345';\n", 1534},
        {"unsigned w[] = L\"a\\x1ffff\";\n", 1534},
        {"unsigned w = L'\\xffff', v = L'\\777';\nunsigned s[] = L\"\\x1ffb\";\n", 0},
    };
    for (const auto &c : cases) {
        plover_result r = plover_run("", c.source);
        EXPECT_EQ(r.status, 0) << c.source << r.errors;
        for (int n : {1477, 1534})
            EXPECT_EQ(plover_reported(r, n), c.message == n) << c.source << " gave: " << r.errors;
    }
}

// A wide character under #pragma jis takes a double-byte character whole,
// its lead byte the high half, in a constant and in a string; more than one
// character in a wide constant, and a wide string for an array of char, are
// errors.
TEST(ParserDecl, WideCharactersOfTwoBytesAndTheirFaults)
{
    plover_result r = plover_run("", "#pragma jis\nunsigned w = L'\x88\x9f';\nunsigned s[] = L\"a\x88\x9f\";\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    std::string rec = plover_records(r.output);
    EXPECT_NE(rec.find("[i _w\n-> 34975 `ui\n]"), std::string::npos) << rec;   // 0x889F
    EXPECT_NE(rec.find("[i _s\n:U ..\n-> 97 `ui\n-> 34975 `ui\n-> 0 `ui\n..\n]"), std::string::npos) << rec;
    const struct {
        const char *source;
        int message;
    } faults[] = {
        {"unsigned w = L'ab';\n", 226},
        {"char s[] = L\"ab\";\n", 1533},
    };
    for (const auto &f : faults) {
        plover_result e = plover_run("", f.source);
        EXPECT_NE(e.status, 0) << f.source;
        EXPECT_TRUE(plover_reported(e, f.message)) << f.source << " gave: " << e.errors;
    }
}

// Forms with one meaning give equal records. An aggregate inside a list may
// leave out its own braces: it takes as many of the list's values as it
// holds. A function or array name in an initialiser stands for its address.
// A declarator list of bit-fields equals one declaration per member.
TEST(ParserDecl, EquivalentFormsGiveEqualRecords)
{
    const std::string tags = "struct in { char a; int b[2]; };\nstruct out { struct in i; long l; char s[6]; };\n"
                             "int fa(void); int fb(void); int *fp(void); char buf[4];\n";
    const struct {
        const char *elided;
        const char *braced;
    } cases[] = {
        {"struct out o = { 'y', 3, 4, 5L, \"ab\" };\n", "struct out o = { { 'y', { 3, 4 } }, 5L, \"ab\" };\n"},
        {"int m[2][3] = { 1, 2, 3, 4, };\n", "int m[2][3] = { { 1, 2, 3 }, { 4 } };\n"},
        {"int m[][2] = { 1, 2, 3 };\n", "int m[][2] = { { 1, 2 }, { 3 } };\n"},
        {"int m[2][2][2] = { 1, 2, 3, 4, 5 };\n", "int m[2][2][2] = { { { 1, 2 }, { 3, 4 } }, { { 5 } } };\n"},
        {"struct out a[] = { 'a', 1, 2, 3L, \"x\", { 'b' } };\n",
         "struct out a[] = { { { 'a', { 1, 2 } }, 3L, \"x\" }, { { 'b' } } };\n"},
        {"union u { int x; char c; } a[2] = { 1, 2 };\n", "union u { int x; char c; } a[2] = { { 1 }, { 2 } };\n"},
        {"void f(void) { int m[2][2] = { 1, 2, 3, 4 }; }\n", "void f(void) { int m[2][2] = { { 1, 2 }, { 3, 4 } }; }\n"},
        {"int (*tab[])(void) = { fa, fb };\n", "int (*tab[])(void) = { &fa, &fb };\n"},
        {"int (*p)(void) = fa;\n", "int (*p)(void) = &fa;\n"},
        {"int *(*tab[2])(void) = { fp };\n", "int *(*tab[2])(void) = { &fp };\n"},
        {"struct ops { int (*run)(void); char n; } o = { fb, 1 };\n",
         "struct ops { int (*run)(void); char n; } o = { &fb, 1 };\n"},
        {"char *p = buf;\n", "char *p = &buf;\n"},
        {"void f(void) { int (*t[2])(void) = { fa, fb }; }\n", "void f(void) { int (*t[2])(void) = { &fa, &fb }; }\n"},
        {"void f(void) { int g(void); static int (*p)(void) = g; }\n",
         "void f(void) { int g(void); static int (*p)(void) = &g; }\n"},
        {"struct bits { unsigned a : 4, b : 4; } v;\n", "struct bits { unsigned a : 4; unsigned b : 4; } v;\n"},
        {"struct bits { int a : 3, : 0, b : 1 + 1, c; } v;\n",
         "struct bits { int a : 3; int : 0; int b : 1 + 1; int c; } v;\n"},
        {"struct bits { signed a : 2, b : 6; } v;\n", "struct bits { signed a : 2; signed b : 6; } v;\n"},
    };
    for (const auto &c : cases) {
        plover_result e = plover_run(driver_switches, tags + c.elided);
        plover_result b = plover_run(driver_switches, tags + c.braced);
        EXPECT_EQ(e.status, 0) << c.elided << e.errors;
        EXPECT_FALSE(plover_reported(e, 238)) << c.elided << e.errors;
        EXPECT_EQ(plover_records(e.output), plover_records(b.output)) << c.elided;
        std::string error;
        EXPECT_TRUE(ic_check(e.output, &error)) << c.elided << error;
    }
    // Values beyond the whole object are still too many; an object that is
    // not an element of a list still needs its braces.
    EXPECT_TRUE(plover_reported(plover_run("", "int m[2][2] = { 1, 2, 3, 4, 5 };\n"), 240));
    EXPECT_TRUE(plover_reported(plover_run("", "struct p { int x; } a[1] = { 1, 2 };\n"), 240));
    EXPECT_TRUE(plover_reported(plover_run("", "int m[2][2] = 1;\n"), 241));
    EXPECT_TRUE(plover_reported(plover_run("", "struct p { int x, y; } a = 1;\n"), 241));
}

struct refusal_case {
    const char *source;
    int message;
};

// Each source read without an error into records of the reader's grammar.
static void expect_clean(std::initializer_list<const char *> sources)
{
    for (const char *source : sources) {
        plover_result r = plover_run(driver_switches, source);
        EXPECT_EQ(r.status, 0) << source << r.errors;
        std::string error;
        EXPECT_TRUE(ic_check(r.output, &error)) << source << error;
    }
}

// Each source refused with its message.
static void expect_refused(std::initializer_list<refusal_case> cases)
{
    for (const refusal_case &c : cases) {
        plover_result res = plover_run(driver_switches, c.source);
        EXPECT_NE(res.status, 0) << c.source;
        EXPECT_TRUE(plover_reported(res, c.message)) << c.source << res.errors;
    }
}

// Designators name elements and members in any order, a chain of them a
// part of a part; what they skip is zero, and the records are those of the
// positional list with the zeros written out. A value after a designated
// one goes to the next element.
TEST(ParserDecl, DesignatedInitializersGiveThePositionalRecords)
{
    const std::string tags = "struct in { char a; int b[2]; };\nstruct out { struct in i; long l; char s[6]; };\n"
                             "enum { RED, GREEN, BLUE }; char buf[4];\n";
    const struct {
        const char *designated;
        const char *positional;
    } cases[] = {
        {"int t[4] = { [2] = 5 };\n", "int t[4] = { 0, 0, 5 };\n"},
        {"int t[] = { [3] = 1, [1] = 2, 7 };\n", "int t[] = { 0, 2, 7, 1 };\n"},
        {"int t[3] = { [1] = 1, [1] = 4 };\n", "int t[3] = { 0, 4 };\n"},
        {"char c[] = { [BLUE] = 'b', [RED] = 'r' };\n", "char c[] = { 'r', 0, 'b' };\n"},
        {"struct out o = { .l = 5L, .i = { .b = { [1] = 3 } } };\n", "struct out o = { { 0, { 0, 3 } }, 5L };\n"},
        {"struct out o = { .s = \"ab\" };\n", "struct out o = { { 0, { 0, 0 } }, 0L, \"ab\" };\n"},
        {"struct out a[2] = { [1] = { .l = 9L } };\n", "struct out a[2] = { { { 0, { 0, 0 } }, 0L, { 0, 0, 0, 0, 0, 0 } }, { { 0, { 0, 0 } }, 9L } };\n"},
        {"struct in v = { .b = { 1, 2 }, .a = 'q' };\n", "struct in v = { 'q', { 1, 2 } };\n"},
        {"union u { int x; char c; } v = { .x = 3 };\n", "union u { int x; char c; } v = { 3 };\n"},
        {"char *p[3] = { [2] = buf };\n", "char *p[3] = { 0, 0, buf };\n"},
        {"void f(void) { int m[3] = { [2] = 6 }; }\n", "void f(void) { int m[3] = { 0, 0, 6 }; }\n"},
        {"struct out o = { .i.b[1] = 3, .l = 5L };\n", "struct out o = { { 0, { 0, 3 } }, 5L };\n"},
        {"struct in a[2] = { [1].b[0] = 4, [0].a = 'x' };\n", "struct in a[2] = { { 'x' }, { 0, { 4 } } };\n"},
        {"int m[2][3] = { [1][2] = 6 };\n", "int m[2][3] = { { 0, 0, 0 }, { 0, 0, 6 } };\n"},
    };
    for (const auto &c : cases) {
        plover_result d = plover_run(driver_switches, tags + c.designated);
        plover_result p = plover_run(driver_switches, tags + c.positional);
        EXPECT_EQ(d.status, 0) << c.designated << d.errors;
        EXPECT_EQ(plover_records(d.output), plover_records(p.output)) << c.designated;
        std::string error;
        EXPECT_TRUE(ic_check(d.output, &error)) << c.designated << error;
    }
    expect_refused({
        {"int t[2] = { [2] = 1 };\n", 240},
        {"int n; int t[2] = { [n] = 1 };\n", 188},
        {"struct p { int x; } v = { .y = 1 };\n", 255},
        {"struct p { int x; } v = { .x.y = 1 };\n", 241},
        {"int t[2][2] = { [1].x = 1 };\n", 241},
        // values without braces into a part given before, a designator into
        // a part given as a string, data for a flexible array member
        {"int t[2][2] = { [1] = { 1, 2 }, [0][1] = 4, 5 };\n", 1814},
        {"struct p { char t[3]; } v = { .t = \"ab\", .t[1] = 1 };\n", 1787},
        {"struct m { char n; char d[]; } v = { 1, { 2 } };\n", 1813},
        {"struct m { char n; char d[]; } v = { .d[0] = 2 };\n", 1813},
    });
    // an index out of range or no constant is named once: the rest of the
    // initialiser is skipped, to the brace that closes it, and what follows
    // it (another declarator, a declaration, a statement) is read as usual
    const struct {
        const char *source;
        const char *messages;   // the numbers reported, in order
    } once[] = {
        {"int t[2] = { [7] = 1 };\n", "240"},
        {"int n; int t[2] = { [n] = 1 };\n", "188"},
        {"int n; int t[4] = { [1 ... n] = 2 }, u = 3;\nint *p = &u;\n", "188"},
        {"int n; int t[3] = { [1] = 2, [n] = 1, 3 }, u = 4;\n", "188"},
        {"int t[2][2] = { { 1, [9] = 2 }, { 3 } };\nint u = 1;\n", "240"},
        {"int n; struct s { int a[2]; int b; } x = { .a[5] = 1, .b = 2 }, y = { .a = { [n] = 1 }, 3 };\n",
         "240 188"},
        {"int n, w; void f(void) { int q[2] = { [3] = n }; int z[2] = { [n] = 2, 1 }; w = q[0] + z[0]; }\n",
         "240 188"},
        {"int t[2] = { [] = 1 };\n", "195"},
        {"int t[2] = { [1] = 1 ;\nint u = 3;\n", "316"},
    };
    for (const auto &c : once) {
        plover_result r = plover_run(driver_switches, c.source);
        std::string numbers;
        for (size_t at = r.errors.find(") "); at != std::string::npos; at = r.errors.find(") ", at + 1)) {
            size_t open = r.errors.rfind('(', at);
            std::string n = r.errors.substr(open + 1, at - open - 1);
            if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos)
                numbers += (numbers.empty() ? "" : " ") + n;
        }
        EXPECT_NE(r.status, 0) << c.source;
        EXPECT_EQ(numbers, c.messages) << c.source << r.errors;
    }
    // parts named again: a later designator into a part changes what it
    // names, a union holds the member named last
    expect_clean({
        "struct p { struct { int x, y; } q; } v = { .q.x = 1, .q.y = 2 };\n",
        "union u { int x; char c; } v = { .c = 1 }, w = { .x = 1, .c = 2 };\n",
        "struct p { int t[2]; } v = { .t = { 1 }, .t = { [1] = 2 } }, w = { .t[0] = 1, 2 };\n",
        "struct m { char n; char d[]; } v = { 1 };\n",
    });
}

// Compound literals are read wherever a postfix expression may stand, at
// file scope (static objects) and in functions (objects of the frame, of
// values that may be no constants); what has no object type is refused,
// its list skipped.
TEST(ParserDecl, CompoundLiteralsAreUnnamedObjects)
{
    expect_clean({
        "struct p { int x, y; };\nstruct p *g = &(struct p){ 1, 2 };\nunsigned char *t = (unsigned char[]){ 1, 2, 3 };\n",
        "struct p { int x, y; };\nint f(int v) { struct p q = (struct p){ v, .x = 2 }; return q.y + (struct p){ 3 }.x; }\n",
        "int f(int v) { int *a = (int[]){ v, v + 1 }; a[1] = 3; return ((int[2]){ [1] = v })[1] + (int){ 4 }; }\n",
        "struct p { int x, y; };\nvoid f(int v) { (struct p){ 1 }.y = v; ++(int){ 1 }; }\n",
    });
    expect_refused({
        {"int f(void) { return (int(void)){ 0 }; }\n", 1801},
        {"void f(void) { (void){ 0 }; }\n", 1801},
        {"struct q; void f(void) { (struct q){ 1, { 2 } }; }\n", 198},
        {"int g; int *p = (int[]){ g };\n", 238},
        {"void f(int v) { static int *p = (int[]){ v }; }\n", 238},
    });
}

// Forms of later C that change no code made here are read past (inline,
// restrict, attributes of no effect); a static assertion is checked where it
// stands, sizes of pointer-free types settled by the parser.
TEST(ParserDecl, StaticAssertionsAndWordsOfNoEffect)
{
    expect_clean({
        "static inline unsigned char sq(unsigned char x) { return x * x; }\n__inline__ int g(void);\n",
        "void cp(unsigned char *restrict d, const unsigned char *__restrict s) { *d = *s; }\n",
        "static int h(int a) __attribute__((unused, noinline));\nint __attribute__((packed)) v;\n",
        "struct s { long a; unsigned char b[3]; };\n_Static_assert(sizeof(struct s) == 7, \"s\");\n"
        "enum { N = sizeof(int[3]) };\nvoid f(void) { int x = N; _Static_assert(N == 6, \"n\"); x++; }\n",
        "_Noreturn void halt(void) { for (;;) continue; }\nint s(const int a[static 4], int b[const]) { return *a + *b; }\n",
        "struct q { char *p; } v;\nenum { A = _Alignof(long), B = _Alignof(struct q), C = __alignof__(v) };\n"
        "_Static_assert(A == 1 && B == 1 && C == 1, \"alignment\");\n",
        "enum { ONE = 1 };\n_Alignas(1) char a; _Alignas(long double) int b; _Alignas(ONE) char c[2];\n"
        "struct m { _Alignas(0) char x; _Alignas(struct q *) int y; } d;\n",
        // offsetof as a constant the parser works out, where the sizes before the member are its own
        "struct in { char p; long q; };\nstruct s { char a; int b; long c; char d[3]; struct in e; };\n"
        "union u { long l; char c; };\n"
        "_Static_assert((unsigned)&((struct s *)0)->d[1] == 8 && (unsigned)&((struct s *)0)->e.q == 11, \"s\");\n"
        "enum { UC = (unsigned)&((union u *)0)->c, E = (unsigned)&((struct s *)0)->e };\nchar at[E - UC];\n",
        // an array's count whatever the size of its elements
        "enum color { RED, GREEN, BLUE, COLOR_COUNT };\nstatic const char *const names[] = {\"r\", \"g\", \"b\"};\n"
        "_Static_assert(sizeof(names) / sizeof((names)[0]) == COLOR_COUNT, \"names\");\n"
        "float fl[5]; struct p { char *q; } ps[4]; char *pp[2][3];\n"
        "enum { NF = sizeof fl / sizeof *fl, NP = sizeof ps / sizeof(struct p), NM = sizeof(int[2][3]) / sizeof(int[3]) };\n"
        "_Static_assert(NF == 5 && NP == 4 && NM == 2, \"counts\");\n"
        "_Static_assert(sizeof pp / sizeof pp[0] == 2 && sizeof pp[0] / sizeof pp[0][0] == 3, \"pp\");\n",
        "_Static_assert(1);\nvoid f(void) { _Static_assert(sizeof(int) == 2); }\n",
        "enum { G = _Generic(1L, int: 1, long: 2, default: 3) };\n_Static_assert(G == 2, \"g\");\n"
        "const int ci; int g = _Generic(ci, int: 1), h = _Generic(\"s\", const char *: 1, char *: 2);\n",
        // bit-fields of a byte or less share a byte while they fit; a wider
        // one runs on from the running bit; width 0 closes the byte
        "typedef union { unsigned char byte; struct { unsigned lo : 4, hi : 4; }; } nib;\n"
        "struct f { unsigned a : 3, : 0, b : 12; unsigned char c; unsigned d : 5, e : 4; };\n"
        "_Static_assert(sizeof(nib) == 1 && sizeof(struct f) == 6, \"sizes\");\n"
        "_Static_assert((unsigned)&((struct f *)0)->c == 3, \"c\");\n",
    });
    expect_refused({
        {"_Static_assert(sizeof(int) == 4, \"int is 4\");\n", 1802},
        {"void f(void) { _Static_assert(0, \"never\"); }\n", 1802},
        {"struct q; enum { A = _Alignof(struct q) };\n", 198},
        {"void f(int n) { char a[n * 2]; }\n", 1841},
        {"_Alignas(2) char a;\n", 1842},
        {"int x = _Generic(1L, int: 4);\n", 1844},
        {"int r; void f(void) { int inner(int x) { if (x) { return 1; } return x + 1; } r = inner(1); }\n", 1845},
        {"struct pp { char *p; char x; };\nenum { X = (unsigned)&((struct pp *)0)->x };\n", 1840},
        {"char *a[4];\nenum { X = sizeof a / sizeof(long) };\n", 1840},
        {"char *a[4];\nenum { X = sizeof a / sizeof(const char *) };\n", 1840},
        {"enum { FOUR = 4 }; struct m { _Alignas(FOUR) long x; };\n", 1842},
        {"_Alignas(1 + 1) char a;\n", 1842},
        // sizes the code generator chooses: named as such where the parser
        // needs the number (they stay open in dimensions, cases and values)
        {"_Static_assert(sizeof(char *) == 2, \"pointers\");\n", 1840},
        {"enum { PSZ = sizeof(void *) };\n", 1840},
        {"enum { FSZ = sizeof(float) * 2 };\n", 1840},
        {"struct p { char *q; };\n_Static_assert(sizeof(struct p) > 0, \"p\");\n", 1840},
        {"struct b { unsigned f : sizeof(double); };\n", 1840},
        {"int t[8] = {[sizeof(char *)] = 1};\n", 1840},
        {"enum { E = 1 / 0 };\n", 991},
        {"int v; _Static_assert(v, \"v\");\n", 188},
        {"_Static_assert(0);\n", 1802},
        {"_Static_assert(1 2);\n", 318},
        {"struct s { _Bool f : 2; } v;\n", 1361},
        {"struct s { int d[]; int n; };\n", 283},
        {"struct s { int d[]; };\n", 283},
    });
    expect_clean({
        "_Bool b, t[2]; int i; void f(void) { b += 2; b--; t[i++] |= 4; i = t[1]++ + --b; }\n",
        "struct s { _Bool f : 1; unsigned char g : 3; } v; void f(void) { v.f++; v.f = 6; v.g = v.f; }\n",
        "struct s { _Bool f : 1; } v[2]; int i; void f(void) { v[i++].f += 1; i = v[i++].f--; }\n",
    });
    // long long is long here, 32 bits: never without a word
    plover_result ll = plover_run(driver_switches, "long long x;\nunsigned long long y;\n");
    EXPECT_EQ(ll.status, 0) << ll.errors;
    EXPECT_TRUE(plover_reported(ll, 1803)) << ll.errors;
}

// A const local the driver's -r makes static stays static where its values
// are constants; one whose value is computed (const int d = v * k) is an
// automatic object as C has it, scalar or aggregate.
TEST(ParserDecl, ConstLocalsWithComputedValuesStayAutomatic)
{
    plover_result r = plover_run(driver_switches,
                                 "int f(int v) { const int k = 5; const int d = v * k;\n"
                                 "const unsigned char t[] = {1, 2}; const int m[2] = {v, 1}; return d + t[1] + m[0]; }\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("`Ci 1 s k ]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[v _d `Ci 1 a ]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" s t ]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[v _m "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("(238)"), std::string::npos);
}

struct pragma_case {
    const char *source;
    const char *records;
};

TEST(ParserPragma, PragmaRecords)
{
    const pragma_case cases[] = {
        {"#pragma warning push\n#pragma warning pop\n", "[p k ]\n[p o ]\n"},
        {"#pragma warning disable 123 456\n", "[p n 123,456 ]\n"},
        {"#pragma warning disable\n#pragma warning enable\n", "[p n ]\n[p y ]\n"},
        {"#pragma warning error 350\n", "[p e 350 ]\n"},
        {"#pragma pack 2\n#pragma return_offset 3\n", "[p p 2 ]\n[p r 3 ]\n"},
        {"#pragma interrupt_level 1 2\n", "[p l 1 ]\n[p l 2 ]\n"},
        // the operator form, in the middle of a line
        {"int x; _Pragma(\"pack 2\") int y;\n", "[v _x `i 1 e ]\n[v _y `i 1 e ]\n[p p 2 ]\n"},
        {"#pragma switch simple\n", "[p w simple ]\n"},
        {"#pragma psect text=mycode\n", "[p s text=mycode ]\n"},
        {"#pragma text mycode\n", "[p s text=mycode ]\n"},
        {"#pragma stack_size 64\n", "[p b STACK_SIZE,40 ]\n"},
        {"#pragma stack_size USR_MODE 0x20\n", "[p b USR_MODE,20 ]\n"},
        {"#pragma varregs\n", "[p v , ]\n"},
        {"void f(void);\n#pragma regsused f wreg fsr\n", "[v _f `(v 0 ef ]\n[p u _f wreg,fsr ]\n"},
        {"void f(void);\n#pragma callname f _g\n#pragma callsizes f 2 3\n",
         "[v _f `(v 0 ef ]\n[p c _f _g ]\n[p a _f 2 3 ]\n"},
        {"int printf(const char *, ...);\n", ""},
        {"#pragma inline f\nstatic void f(void) { }\nvoid g(void) { f(); }\n",
         "[v _f `(v 1 sf ]\n[p i _f ]\n{\n[e :U _f ]\n[f ]\n[e :UE 1 ]\n}\n"
         "[v _g `(v 1 ef ]\n{\n[e :U _g ]\n[f ]\n[e ( _f .. ]\n[e :UE 2 ]\n}\n"},
    };
    for (const pragma_case &c : cases) {
        plover_result r = plover_run(driver_switches, c.source);
        EXPECT_EQ(plover_records(r.output), c.records) << c.source << r.errors;
        std::string error;
        EXPECT_TRUE(ic_check(r.output, &error)) << c.source << error;
    }
}

// A write that fails (a full device, a file past the size the process may
// write) is reported (234) and fails the run, whichever file it is: the
// output, the prototypes, the cross-reference lines, the string store. A
// store whose writes failed is not read back into the output.
TEST(ParserFiles, FailedWriteIsAnError)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    std::string dir = tool_tempdir("plover_full");
    tool_write(dir + "/full.pre", "int f(int x) { return x; }\nchar *s = \"text\";\n");
    for (const char *operands : {"full.pre /dev/full", "-P/dev/full full.pre out.p", "-C/dev/full full.pre out.p"}) {
        tool_result r = tool_program_shell(dir, "plover", operands);
        EXPECT_NE(r.status, 0) << operands;
        EXPECT_TRUE(tool_reported(r, 234)) << operands << "\n" << r.err;
    }
    // the store passes a file size of 1024 bytes; the run ignores the signal
    // such a write sends, as a disk that is full sends none
    tool_write(dir + "/long.pre", "char *s = \"" + std::string(3000, 'x') + "\";\n");
    tool_result r = tool_shell(dir, "trap '' XFSZ; ulimit -f 2; exec '" + tool_program_path("plover") +
                                        "' long.pre out.p store.tmp");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(tool_reported(r, 234)) << r.err;
    EXPECT_FALSE(tool_reported(r, 301)) << r.err;
    EXPECT_EQ(tool_read(dir + "/out.p").find("[a "), std::string::npos);
}

// The string store named on the command line: a file the run made goes
// when the run stops early (here for too many errors), a file that was
// there (a user's) stays, a FIFO or a device is refused (1901) before
// anything is written there, and the output cannot be the store (1902).
TEST(ParserFiles, NamedStringStoreRemovedOnlyWhenTheRunMadeIt)
{
    std::string dir = tool_tempdir("plover_store");
    tool_write(dir + "/bad.pre", "int a = x1;\nint b = x2;\nint c = x3;\nchar *s = \"str\";\n");
    ASSERT_EQ(tool_shell(dir, "mkfifo fifo && echo mine > user.txt").status, 0);
    struct {
        const char *store;
        bool kept;           // the store is there after the run
        const char *stop;    // the message that stops the run
    } rows[] = {
        {"made.tmp", false, "too many errors"},
        {"user.txt", true, "too many errors"},
        {"fifo", true, "(1901)"},
        {"/dev/null", true, "(1901)"},
        {"out.p", true, "(1902)"},
    };
    for (const auto &row : rows) {
        tool_result r = tool_program(dir, "plover", {"--emax=2", "bad.pre", "out.p", row.store});
        EXPECT_NE(r.status, 0) << row.store;
        EXPECT_NE(r.err.find(row.stop), std::string::npos) << row.store << "\n" << r.err;
        std::string path = row.store[0] == '/' ? row.store : dir + "/" + row.store;
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, row.kept) << row.store;
    }
    struct stat st;
    EXPECT_TRUE(stat((dir + "/fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    // a store that was there is written, and left for its owner, on success too
    tool_write(dir + "/good.pre", "char *s = \"str\";\nchar *t = \"ing\";\n");
    EXPECT_EQ(tool_program(dir, "plover", {"good.pre", "out.p", "user.txt"}).status, 0);
    EXPECT_NE(tool_read(dir + "/out.p").find("[a "), std::string::npos);
    EXPECT_NE(tool_read(dir + "/user.txt"), "mine\n");
}

TEST(ParserCheck, CheckerRejectsBrokenCode)
{
    std::string error;
    EXPECT_FALSE(ic_check("Version 3.1 x\n", &error));
    EXPECT_FALSE(ic_check("Version 3.2 x\n[e () _f .. ]\n", &error));
    EXPECT_FALSE(ic_check("Version 3.2 x\n[e + _a ]\n", &error));
    EXPECT_FALSE(ic_check("Version 3.2 x\n[p b 40 ]\n", &error));
    EXPECT_FALSE(ic_check("Version 3.2 x\n{\n", &error));
    EXPECT_TRUE(ic_check("Version 3.2 x\n\"3 a.c\n[v _x `i 1 e ]\n[e = _x -> 1 `i ]\n", &error))
        << error;
}

// Strings used by the code come at the end, in tail order (a string before
// its own tails); a string whose tail is the whole next one is written
// without it and runs on into it, unless -V (as the driver passes it, -v)
// asks for every string whole. A char array initialised from a string
// stores no string.
TEST(ParserFiles, StringRecordsAtTheEnd)
{
    const char *source = "char *p, *q, *u;\nvoid f(void) { p = \"b\"; q = \"ab\"; u = \"x\"; if (0) ; }\n"
                         "char z[] = \"zz\";\n";
    struct row { std::string switches, records; } rows[] = {
        {driver_switches, "[a 3C 120 0 ]\n[a 2C 97 ]\n[a 1C 98 0 ]\n"},
        {std::string(driver_switches) + " -V", "[a 3C 120 0 ]\n[a 2C 97 98 0 ]\n[a 1C 98 0 ]\n"},
        {std::string(driver_switches) + " -v", "[a 3C 120 0 ]\n[a 2C 97 98 0 ]\n[a 1C 98 0 ]\n"},
    };
    for (const row &w : rows) {
        plover_result r = plover_run(w.switches, source);
        size_t at = r.output.find("[a ");
        ASSERT_NE(at, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(at), w.records) << w.switches << "\n" << r.errors;
    }
    plover_result one = plover_run(driver_switches, "char *p;\nvoid f(void) { p = \"a\"; }\n");
    EXPECT_EQ(one.output.substr(one.output.find("[a ")), "[a 1C 97 0 ]\n\n");
}

// Errors and warnings stand under their source line with a caret at the
// column (tabs every 8); messages of kind M keep the plain layout; with a
// message format (-E1) there is no echo.
TEST(ParserFiles, MessagesUnderTheSourceLine)
{
    plover_result r = plover_run("", "int x;\n\t\tint y = 08;\n");
    EXPECT_NE(r.errors.find("     2:\t\t\tint y = 08;\n"), std::string::npos) << r.errors;
    size_t at = r.errors.find("(223) digit out of range");
    ASSERT_NE(at, std::string::npos) << r.errors;
    size_t start = r.errors.rfind('\n', at) + 1;
    std::string caret_line = r.errors.substr(start, r.errors.find('\n', at) - start);
    ASSERT_EQ(caret_line[0], '\t') << caret_line;
    EXPECT_GE(caret_line.find('^'), 17u) << caret_line;

    plover_result m = plover_run("", "char *p = \"a\"\n\"b\";\n");
    EXPECT_NE(m.errors.find("t.pre: 2: string concatenation across lines"), std::string::npos)
        << m.errors;
    EXPECT_EQ(m.errors.find('^'), std::string::npos) << m.errors;

    plover_result f = plover_run("-E1", "int y = 08;\n");
    EXPECT_EQ(f.errors.find('^'), std::string::npos) << f.errors;
    EXPECT_NE(f.errors.find("(223)"), std::string::npos) << f.errors;
}

// The longest line of a text.
static size_t longest_line(const std::string &text)
{
    size_t longest = 0, start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        longest = std::max(longest, end - start);
    return std::max(longest, text.size() - start);
}

// A long line is echoed in part under a message, and a message placed past
// that part takes the plain layout, so no report grows with the line; one
// pragma line of unknown words reports the first few of them only. The -L
// listing still shows the line whole.
TEST(ParserFiles, ReportsOfLongLinesStayShort)
{
    std::string words = "#pragma";
    for (int i = 0; i < 10000; i++)
        words += " x";
    plover_result w = plover_run("", words + "\n#pragma y\nint a;\n");
    EXPECT_EQ(w.status, 0) << w.errors.substr(0, 2000);
    EXPECT_LT(w.errors.size(), 4000u) << w.errors.substr(0, 2000);
    size_t unknown = 0;
    for (size_t at = 0; (at = w.errors.find("(335) unknown pragma \"x\"", at)) != std::string::npos; at++)
        unknown++;
    EXPECT_EQ(unknown, 10u) << w.errors;
    EXPECT_NE(w.errors.find("(1500)"), std::string::npos) << w.errors;
    EXPECT_NE(w.errors.find("(335) unknown pragma \"y\""), std::string::npos) << w.errors;  // the count is per line

    const std::string pad(5000, ' ');
    plover_result early = plover_run("", "int y = 08;" + pad + "int z;\n");
    EXPECT_NE(early.errors.find("^ (223)"), std::string::npos) << early.errors.substr(0, 2000);
    EXPECT_NE(early.errors.find("...\n"), std::string::npos) << early.errors.substr(0, 2000);
    EXPECT_LT(longest_line(early.errors), 600u) << early.errors.substr(0, 2000);
    plover_result late = plover_run("", pad + "int y = 08;\n");
    EXPECT_NE(late.errors.find("t.pre: 1: (223)"), std::string::npos) << late.errors.substr(0, 2000);
    EXPECT_LT(longest_line(late.errors), 600u) << late.errors.substr(0, 2000);
    plover_result listed = plover_run("-L", pad + "int y = 08;\n");
    EXPECT_NE(listed.errors.find(pad + "int y = 08;\n"), std::string::npos) << listed.errors.substr(0, 2000);
}

// The optional outputs: printf feature records (-fp), the function
// information file (--fipath) and source lines as comments (-S).
TEST(ParserFiles, OptionalOutputs)
{
    const char *source =
        "int printf(const char *, ...);\n"
        "#pragma printf_check printf\n"
        "void f(void)\n"
        "{\n"
        "    printf(\"%d\", 1);\n"
        "}\n";
    plover_result r = plover_run(std::string(driver_switches) + " -fp --fipath=. -S", source);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("[p f _printf 128 ]\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.info, "f 4 4\nprintf 5\n6\n");
    EXPECT_NE(r.output.find("[; ;t.pre: 5:     printf(\"%d\", 1);\n[e ( _printf"), std::string::npos)
        << r.output;
    std::string error;
    EXPECT_TRUE(ic_check(r.output, &error)) << error;
    // the lines of a header left behind do not hold back those after it
    const char *marked = "# 1 \"main.c\"\n\n# 40 \"chip.h\"\nextern unsigned char P;\n# 2 \"main.c\"\n"
                         "void g(void)\n{\n    P = 1;\n}\n";
    plover_result m = plover_run(std::string(driver_switches) + " -S", marked);
    EXPECT_EQ(m.status, 0) << m.errors;
    EXPECT_NE(m.output.find("[; ;main.c: 4:     P = 1;\n"), std::string::npos) << m.output;
}

// An assembly line that is an assembler comment stays assembly text.
TEST(ParserFiles, AssemblyBlocks)
{
    plover_result r = plover_run("", "void f(void) {\n#asm\n  nop\n; note\n#pragma x\n  #endasm junk\n}\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(plover_records(r.output).find("[;   nop ;#\n[; \t; note ;#\n[; #pragma x ;#\n[e :UE"),
              std::string::npos)
        << r.output;
}

// The table's chain of a name: h = 2h + byte (signed) over the name and
// its zero, the low 8 bits.
static unsigned chain_of(const std::string &name)
{
    unsigned h = 0;
    for (size_t i = 0; i <= name.size(); i++)
        h = 2 * h + (unsigned)(int)(signed char)name.c_str()[i];
    return h & 0xFF;
}

// Among thousands of file-level names a name is found as in a small unit:
// a static in a block hides the parameter of its name there and not after.
// The unused-function warnings at the end of the file keep the chains'
// order: chain by chain, and in one chain the latest declared first.
TEST(ParserDecl, NamesAmongThousandsAndTheWarningsOrder)
{
    std::string source, order;
    for (int i = 0; i < 6000; i++)
        source += "int g" + std::to_string(i) + ";\n";
    std::vector<std::pair<unsigned, int>> unused;
    for (int i = 0; i < 40; i++) {
        std::string name = "u" + std::to_string(i * 37);
        source += "static void " + name + "(void) { g" + std::to_string(i * 100) + " = 1; }\n";
        unused.push_back({chain_of(name), -i});
    }
    source += "int f(int x) { { static int x = 3; x++; } return x + g5999; }\n";
    plover_result r = plover_run("", source);
    EXPECT_EQ(r.status, 0) << r.errors.substr(0, 300);
    std::string records = plover_records(r.output);
    std::string body = plover_body(records.substr(records.find("[v _f ")));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(body, m, std::regex("\\[v (F[0-9]+) `i 1 s x \\]"))) << body;
    EXPECT_NE(body.find("[e ++ " + m[1].str() + " -> 1 `i ]"), std::string::npos) << body;
    EXPECT_NE(body.find("[e ) + _x _g5999 ]"), std::string::npos) << body;
    EXPECT_NE(r.output.find("[e = _g3900 -> 1 `i ]"), std::string::npos);

    std::sort(unused.begin(), unused.end());
    std::string expected;
    for (auto &u : unused)
        expected += "u" + std::to_string(-u.second * 37) + " ";
    std::string reported;
    std::regex warning("unused function definition \"(u[0-9]+)\"");
    for (auto it = std::sregex_iterator(r.errors.begin(), r.errors.end(), warning); it != std::sregex_iterator(); ++it)
        reported += (*it)[1].str() + " ";
    EXPECT_EQ(reported, expected);
}

// A variable used while only declared gets a declaring record; its later
// definition writes the record again with the defining count.
TEST(ParserDecl, UseBeforeDefinition)
{
    plover_result r = plover_run(driver_switches,
                                 "extern int x;\nvoid f(void) { x = 1; }\nint x = 5;\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output,
              "Version 3.2 Vormak Software Intermediate Code\n"
              "\"1 t.pre\n[v _x `i 0 e ]\n"
              "\"3 t.pre\n[v _x `i 1 e ]\n"
              "\"2 t.pre\n[v _f `(v 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e = _x -> 1 `i ]\n[e :UE 1 ]\n}\n"
              "\"3\n[i _x\n-> 5 `i\n]\n");
}

// An array typedef first met inside a function is written in front, where
// the file-scope objects declared after the function name it too (it went
// into the function's body, after them, and the reader met a type it did
// not know); as a parameter's type it is a pointer to its elements, which
// take the qualifiers written with its name.
TEST(ParserDecl, ArrayTypedefsInFrontAndAsParameters)
{
    plover_result r = plover_run(driver_switches,
                                 "typedef unsigned char V[3];\n"
                                 "unsigned char f(V v, const V w) { V z; z[0] = w[1]; return v[0] + z[0]; }\n"
                                 "V g;\n"
                                 "unsigned char h(void) { return f(g, g); }\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    size_t type = r.output.find("[v _V `uc -> 3 `ux t ]"), global = r.output.find("[v _g `_V 1 e ]");
    ASSERT_NE(type, std::string::npos) << r.output;
    ASSERT_NE(global, std::string::npos) << r.output;
    EXPECT_LT(type, global) << r.output;
    EXPECT_LT(global, r.output.find("{")) << r.output;
    EXPECT_NE(r.output.find("[v _f `(uc 1 ef2`*uc`*Cuc ]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[e ) ( _f (2 , &U _g -> &U _g `*Cuc ]"), std::string::npos) << r.output;
}

// With -RI the global-label builtins define name<n>; with the fastcall16
// qualifier defined, #pragma abs_address places the objects that follow.
TEST(ParserPragma, GlobalLabelsAndAbsolutePlacement)
{
    plover_result r = plover_run("-RI", "int x;\nvoid f(void) { x = __builtin_unique_id(\"lab\", 3); "
                                        "__builtin_enum_label(\"e\", 2); }\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(plover_records(r.output).find("[f ]\n[; GLOBAL lab3 ;#\n[; lab3: ;#\n[e = _x -> 3 `i ]\n"
                                            "[; GLOBAL e2 ;#\n[; e2: ;#\n"),
              std::string::npos)
        << r.output;
    plover_result a = plover_run("-QQ,__fastcall16", "#pragma abs_address 0x20\nint a; char b;\n"
                                                     "#pragma end_abs_address\nint c;\n");
    EXPECT_EQ(plover_records(a.output), "[v _a `i 1 e@32 ]\n[v _b `c 1 e@34 ]\n[v _c `i 1 e ]\n");
}

// Pointer assignment under the qualifier definitions of the command line.
TEST(ParserDecl, QualifierCompatibilityOfPointers)
{
    struct qual_case {
        const char *switches;
        const char *assignment;
        bool reported;
    };
    const qual_case cases[] = {
        {"-QCu,const", "q = p;", false},
        {"-QCu,const", "p = q;", true},
        // const as a space of its own (the 12-bit cores) may still be
        // added to what a pointer points at, never taken away, nor added
        // below that level
        {"-QCu,const -QCi,const", "q = p;", false},
        {"-QCu,const -QCi,const", "p = q;", true},
        {"-QCu,const -QCi,const", "const char **pq = &p;", true},
        {"-QWi,control", "control char *pc = p;", true},
        {"-QF,far", "p = fp;", true},
        {"-QF2,far", "p = fp;", false},
    };
    for (const qual_case &c : cases) {
        std::string far = std::string(c.switches).find("far") != std::string::npos ? "far char *fp;\n" : "";
        plover_result r = plover_run(c.switches, far + "char *p; const char *q;\nvoid f(void) { " +
                                                     c.assignment + " }\n");
        EXPECT_EQ(plover_reported(r, 359), c.reported) << c.switches << " " << c.assignment << r.errors;
    }
}

// A zero byte in the input is reported and read as a blank, so the rest of
// the unit is still read.
TEST(ParserFiles, ZeroByteInTheInput)
{
    plover_result r = plover_run("", std::string("int a;\0 int b;\nint c;\n", 22));
    EXPECT_TRUE(plover_reported(r, 228)) << r.errors;
    EXPECT_EQ(plover_records(r.output), "[v _a `i 1 e ]\n[v _b `i 1 e ]\n[v _c `i 1 e ]\n");
}

// A missing input and an unknown option stop the run with their numbers.
TEST(ParserFiles, BadCommandLines)
{
    std::string dir = tool_tempdir("plover_bad");
    tool_result r = tool_program(dir, "plover", {"-B", "/nonexistent/in.pre", "bad.out"});
    EXPECT_NE(r.status, 0);
    std::string text = r.err;
    EXPECT_NE(text.find("(141) can't open input file \"/nonexistent/in.pre\""), std::string::npos) << text;
    r = tool_program(dir, "plover", {"--bogus"});
    EXPECT_NE(r.status, 0);
    text = r.err;
    EXPECT_NE(text.find("(168) unknown option \"--bogus\""), std::string::npos) << text;
}

// An input named again as any file the run writes (the output, the string
// store, the prototypes, the cross-reference, the messages), through any
// spelling or link, or a directory given as the input, stops the run with its
// number before anything is written, and the input keeps its text.
TEST(ParserFiles, InputNeverOverwrittenNorADirectory)
{
    std::string dir = tool_tempdir("plover_same");
    const std::string source = "int a;\n";
    struct {
        std::string operands;
        const char *message;
    } cases[] = {
        {"in.pre in.pre", "(176) output file \"in.pre\" is the same as the input file"},
        {"in.pre out.plover in.pre", "(176) output file \"in.pre\" is the same as the input file"},
        {"in.pre link.pre", "(176) output file \"link.pre\" is the same as the input file"},
        {"-pin.pre in.pre out.plover", "(176) output file \"in.pre\" is the same as the input file"},
        {"-P./in.pre in.pre out.plover", "(176) output file \"./in.pre\" is the same as the input file"},
        {"-Cin.pre in.pre out.plover", "(176) output file \"in.pre\" is the same as the input file"},
        {"-Clink.pre in.pre out.plover", "(176) output file \"link.pre\" is the same as the input file"},
        {"-C in.crf out.plover", "(176) output file \"in.crf\" is the same as the input file"},
        {"-Ein.pre in.pre out.plover", "(176) output file \"in.pre\" is the same as the input file"},
        {"sub out.plover", "(141) can't open input file \"sub\": Is a directory"},
    };
    for (const auto &c : cases) {
        tool_write(dir + "/in.pre", source);
        ASSERT_EQ(tool_shell(dir, "mkdir -p sub && ln -sf in.pre link.pre && ln -sf in.pre in.crf").status, 0);
        tool_result r = tool_program_shell(dir, "plover", c.operands);
        EXPECT_NE(r.status, 0) << c.operands;
        std::string errors = r.err;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.operands << "\n" << errors;
        std::string kept = tool_read(dir + "/in.pre");
        EXPECT_EQ(kept, source) << c.operands;
    }
}

// A long unit's expression trees are taken back once the declarations that
// made them are written; the array dimensions that symbols still reach
// (globals, a typedef, a member, a parameter) are kept. The last function, after a thousand others, comes
// out as it does right after the declarations (label numbers aside).
TEST(ParserMemory, DimensionsOutliveTheTreesOfWrittenFunctions)
{
    const std::string decls =
        "int early[3 * 4];\n"
        "typedef char row_t[2 + 3];\n"
        "struct s { int m[sizeof(row_t) - 1]; } sv;\n"
        "int first(void) { extern int later[7 * 2]; return later[1]; }\n"
        "extern int later[7 * 2];\n"
        "int param(int (*p)[6 + 1]) { return sizeof *p; }\n";
    const std::string last =
        "int last(void) { row_t r; int (*q)[7] = 0; r[0] = 1;\n"
        "  return sizeof early + sizeof r + sizeof sv.m + sizeof later + sizeof *q + later[13] + param(q)\n"
        "    + sv.m[3] + r[4]; }\n";
    std::string filler;
    for (int i = 0; i < 1000; i++) {
        filler += "int fill" + std::to_string(i) + "(int a) {";
        for (int k = 0; k < 20; k++)
            filler += " a = a * 3 + early[" + std::to_string(k % 12) + "];";
        filler += " return a; }\n";
    }
    // The last function's records up to its exit label, with the numbers
    // of the names made for array types left out.
    auto last_body = [](const plover_result &r) {
        std::string rec = plover_records(r.output);
        size_t at = rec.rfind("[v _last ");
        rec = at == std::string::npos ? "(none)" : rec.substr(at);
        rec = rec.substr(0, rec.find("[e $UE "));
        return std::regex_replace(rec, std::regex("\\bF[0-9]+"), "F");
    };
    plover_result small = plover_run(driver_switches, decls + last);
    plover_result big = plover_run(driver_switches, decls + filler + last);
    ASSERT_EQ(small.status, 0) << small.errors;
    ASSERT_EQ(big.status, 0) << big.errors;
    // (the typedef, first needed by the last function, is written then, in front)
    for (const plover_result *r : {&small, &big})
        EXPECT_NE(r->output.find("[v _row_t `c -> + -> 2 `i -> 3 `i `ux t ]"), std::string::npos) << r->output;
    EXPECT_EQ(last_body(big), last_body(small));
    EXPECT_EQ(big.errors, small.errors);
}
