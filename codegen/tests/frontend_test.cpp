// Standard C the front end must read as C defines it, compiled by the
// installed chain and run in gpsim: sizes of string literals and comma
// expressions, wide characters and strings, declarations of one function
// that differ in form across modules, calls through pointers to functions
// defined without a prototype, and the library's printf declared by the
// program itself. Every expected value is worked out here, on the host.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

c_run run_files(const std::string &chip, const std::vector<std::pair<std::string, std::string>> &files)
{
    c_program p;
    p.chip = chip;
    p.files = files;
    return c_compile_and_run(p);
}

// Element i of an int array, least significant byte first.
int16_t int_at(const c_run &r, const char *name, unsigned i)
{
    return (int16_t)((r.byte(name, 2 * i) & 0xFF) | (r.byte(name, 2 * i + 1) & 0xFF) << 8);
}

// The chips the programs run on: a mid-range and a 12-bit core.
const char *const chips[] = {"16F877A", "16F505"};

// Whether a program was built and ran to its end, and if not, why.
::testing::AssertionResult finished_on(const std::string &what, const c_run &r)
{
    if (r.status != 0)
        return ::testing::AssertionFailure() << what << ": the build failed\n" << r.output;
    if (!r.finished)
        return ::testing::AssertionFailure() << what << ": the run did not finish\n" << r.log;
    return ::testing::AssertionSuccess();
}

// sizeof a string literal counts its characters, escapes as one, the pieces
// of a joined literal and the zero at the end; sizeof a comma expression is
// the size of its right operand, decayed, and evaluates neither operand;
// the value of a comma expression is as wide as its right operand.
TEST(FrontEndRun, SizesOfStringsAndCommaExpressions)
{
    NEEDS_SIMULATOR();
    const struct {
        const char *expr;
        unsigned expected;   // target sizes: char 1, int 2, long 4
    } rows[] = {
        {"sizeof(\"a\\tb\\n\")", sizeof("a\tb\n")},
        {"sizeof \"ab\" \"cde\"", sizeof("ab" "cde")},
        {"sizeof(\"\")", sizeof("")},
        {"sizeof(\"\\x41\\101z\")", sizeof("\x41\101z")},
        {"sizeof((a, l))", 4},
        {"sizeof((l, c))", 1},
        {"sizeof((c, a))", 2},
        {"sizeof((a++, l = 9, l))", 4},
        {"sizeof((a, arr)) == sizeof(int *)", 1},
        {"sizeof((a, arr)) != sizeof arr", 1},
    };
    std::string body;
    for (size_t i = 0; i < std::size(rows); i++)
        body += "    s[" + std::to_string(i) + "] = " + rows[i].expr + ";\n";
    std::string text = "int a, ka; long l, kl; char c; int arr[5];\nunsigned char s[" + std::to_string(std::size(rows)) +
                       "];\nlong kv;\nvoid main(void)\n{\n" + body + "    ka = a;\n    kl = l;\n" +
                       "    kv = (a = 5, l = 100000L, l);\n    FINISH();\n}\n";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        for (size_t i = 0; i < std::size(rows); i++)
            EXPECT_EQ(r.byte("s", (unsigned)i), (int)rows[i].expected) << chip << ": " << rows[i].expr;
        // sizeof evaluates nothing: a and l keep their zeros
        EXPECT_EQ(r.value("ka", 2), 0u) << chip;
        EXPECT_EQ(r.value("kl", 4), 0u) << chip;
        // a comma's value, as wide as its right operand
        EXPECT_EQ(r.value("kv", 4), 100000u) << chip;
    }
}

// A comma expression as the operand of arithmetic takes its right
// operand's type and pointer targets, not its left one's: (c++, a) + 1 is
// an int sum even where c is a byte, and a pointer on the right is read as
// that pointer.
TEST(FrontEndRun, CommaOperandsOfArithmetic)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
int a = 5;
unsigned char c = 200;
long l = 100000L;
int arr[3] = {7, 8, 9};
int v[4];
long lv;
unsigned char cf;
void main(void)
{
    int *p;
    v[0] = (c++, a) + 1;
    v[1] = -(c++, a);
    v[2] = (a, c) * 2;
    lv = (c++, l) + 1;
    p = (c++, &arr[1]);
    v[3] = *p + (c, arr)[2];
    cf = c;
    FINISH();
}
)";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        const int16_t want[4] = {6, -5, 404, 17};
        for (unsigned i = 0; i < 4; i++)
            EXPECT_EQ((int16_t)(r.byte("v", 2 * i) | r.byte("v", 2 * i + 1) << 8), want[i]) << chip << ": v[" << i << "]";
        EXPECT_EQ(r.value("lv", 4), 100001u) << chip;
        EXPECT_EQ(r.byte("cf"), 204) << chip;
    }
}

// A program may declare the printf family itself instead of including
// <stdio.h>: the library's functions are built for its calls and linked,
// and print what the host's formats print. A program that defines a
// function of the family itself calls its own.
TEST(FrontEndRun, PrintfFamilyDeclaredWithoutTheHeader)
{
    NEEDS_SIMULATOR();
    c_run r = run_files("16F877A", {{"main.c", R"(
int printf(const char *, ...);
extern int sprintf(char *buf, const char *fmt, ...);
unsigned char out[40], n;
char buf[20];
int count;
void putch(char c) { out[n++] = c; }
void main(void)
{
    count = printf("hi %d|%s|%x", 3, "ok", 0x2b);
    sprintf(buf, "<%5d>", -42);
    FINISH();
}
)"}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    char want[40], swant[20];
    snprintf(want, sizeof want, "hi %d|%s|%x", 3, "ok", 0x2b);
    snprintf(swant, sizeof swant, "<%5d>", -42);
    std::string got;
    for (unsigned i = 0; i < (unsigned)r.byte("n"); i++)
        got += (char)r.byte("out", i);
    EXPECT_EQ(got, want);
    std::string sgot;
    for (unsigned i = 0; r.byte("buf", i) > 0; i++)
        sgot += (char)r.byte("buf", i);
    EXPECT_EQ(sgot, swant);

    r = run_files("16F877A", {{"main.c", R"(
int printf(const char *f, ...) { return f[1] + 1000; }
int r;
void main(void) { r = printf("hi %d", 3); FINISH(); }
)"}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r", 2), (unsigned long)('i' + 1000));
}

// The functions of the two modules below, on the host.
int16_t h_f() { return 3; }
int16_t h_g(int16_t a) { return (int16_t)(a + 1); }
int16_t h_h(int16_t x) { return (int16_t)(x * 2); }
int16_t h_k(uint8_t c, int32_t l) { return (int16_t)(c + (int16_t)(l >> 8)); }
int16_t h_p() { return 40; }
int16_t h_q(uint8_t a, int16_t b) { return (int16_t)(a * b); }
int16_t h_s(int16_t x) { return (int16_t)(x - 1); }

// One function declared in one module and defined in another in the other
// form: a prototype beside a definition without one (old-style, with char
// parameters that arrive as ints, or with none) and the reverse, each way
// round between the two modules. C makes them one function; they link and
// are called with the right arguments.
TEST(FrontEndRun, DeclarationsOfOtherFormsAcrossModules)
{
    NEEDS_SIMULATOR();
    std::string main_c = R"(
extern int f(void);
int g(int);
int h();
int k(int, long);
int p() { return 40; }
int q(a, b) char a; int b; { return a * b; }
int s(int x) { return x - 1; }
int run_other(void);
int r[5];
void main(void)
{
    r[0] = f();
    r[1] = g(5);
    r[2] = h(7);
    r[3] = k(-3, 100000L);
    r[4] = run_other();
    FINISH();
}
)";
    std::string other_c = R"(
int f() { return 3; }
int g(a) int a; { return a + 1; }
int h(int x) { return x * 2; }
int k(c, l) char c; long l; { return c + (int)(l >> 8); }
extern int p(void);
int q(int, int);
int s();
int t[3];
int run_other(void) { t[0] = p(); t[1] = q(-7, 300); t[2] = s(1000); return 9; }
)";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", main_c}, {"other.c", other_c}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        const int16_t rs[] = {h_f(), h_g(5), h_h(7), h_k(-3, 100000), 9};
        for (unsigned i = 0; i < std::size(rs); i++)
            EXPECT_EQ(int_at(r, "r", i), rs[i]) << chip << ": r[" << i << "]";
        const int16_t ts[] = {h_p(), h_q(-7, 300), h_s(1000)};
        for (unsigned i = 0; i < std::size(ts); i++)
            EXPECT_EQ(int_at(r, "t", i), ts[i]) << chip << ": t[" << i << "]";
    }
}

// Functions defined inline in a header that three modules include: a
// module where every declaration says inline has its own definition; one
// that declares the function extern, or without inline, has the external
// definition, which a module that only declares the function calls.
TEST(FrontEndRun, InlineDefinitionsOfAHeaderInEveryModule)
{
    NEEDS_SIMULATOR();
    const std::string header = "inline int twice(int x) { return 2 * x; }\n"
                               "inline int mix(int a, int b) { return a * 10 + b; }\n";
    const std::string main_c = header + R"(
int r[4];
int ext_twice(int), ext_mix(int);
void main(void) { r[0] = twice(21); r[1] = mix(1, 2); r[2] = ext_twice(5); r[3] = ext_mix(7); FINISH(); }
)";
    const std::string ext_c = "extern int twice(int);\nint mix(int, int);\n" + header;
    const std::string user_c = "int twice(int);\nint mix(int, int);\n"
                               "int ext_twice(int v) { return twice(v); }\nint ext_mix(int v) { return mix(v, v); }\n";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", main_c}, {"ext.c", ext_c}, {"user.c", user_c}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        const int16_t want[] = {42, 12, 10, 77};
        for (unsigned i = 0; i < std::size(want); i++)
            EXPECT_EQ(int_at(r, "r", i), want[i]) << chip << ": r[" << i << "]";
    }
}

// Declarations C does not let agree stay refused (1098), whichever module
// comes first: a char parameter of a prototype where the other form passes
// an int (each side), a count that differs, a variable list beside no
// prototype, a float parameter beside no prototype, return or parameter
// types that differ.
TEST(FrontEndRun, ConflictingDeclarationsAcrossModulesAreRefused)
{
    const struct {
        const char *declaration;   // in the module that calls
        const char *call;          // the call it makes
        const char *definition;    // in the other
    } rows[] = {
        {"extern int g(char);", "g(1)", "int g(a) char a; { return a; }"},
        {"int g();", "g(1)", "int g(char c) { return c; }"},
        {"int g(void);", "g()", "int g(a) int a; { return a; }"},
        {"int g(int);", "g(1)", "int g() { return 1; }"},
        {"int g(int, ...);", "g(1)", "int g() { return 1; }"},
        {"int g();", "g(1)", "int g(float x) { return 1; }"},
        {"int g(int);", "g(1)", "long g(int a) { return a; }"},
        {"int g(int);", "g(1)", "int g(long a) { return 1; }"},
    };
    for (const auto &row : rows) {
        std::string caller = std::string(row.declaration) + "\nint r;\nvoid main(void) { r = " + row.call + "; }\n";
        std::string other = std::string(row.definition) + "\n";
        for (bool caller_first : {true, false}) {
            c_program p;
            p.prelude = false;
            p.files.push_back({"one.c", caller_first ? caller : other});
            p.files.push_back({"two.c", caller_first ? other : caller});
            c_run r = c_compile(p);
            EXPECT_NE(r.status, 0) << row.declaration << " / " << row.definition;
            EXPECT_NE(r.output.find("(1098)"), std::string::npos)
                << row.declaration << " / " << row.definition << "\n" << r.output;
        }
    }
}

// The functions called through pointers below, on the host.
int16_t h_old(uint8_t c) { return (int16_t)(c + 1); }
int16_t h_two(int16_t a, uint8_t b) { return (int16_t)(a - b); }
int32_t h_wide(int32_t v) { return v + v + v; }
int16_t h_twice(int16_t a) { return (int16_t)(a * 2); }

// Functions defined without a prototype take their arguments promoted, a
// char in an int's slot; a call through a pointer without a prototype (or
// with one of the promoted types) passes them so, and reaches them: char
// parameters, a long value, no parameter, and functions declared without
// a prototype before their pointers are set and defined after the call
// (old-style, and with a prototype of promoted types).
TEST(FrontEndRun, CallsThroughPointersToOldStyleFunctions)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
int old(c) char c; { return c + 1; }
int two(a, b) int a; char b; { return a - b; }
long wide(v) long v; { return v + v + v; }
int none() { return 77; }
int f();
int (*p1)() = old;
int (*p2)();
long (*p3)();
int (*p4)() = none;
int (*fp)() = f;
int (*pp)(int) = old;
int pf();
int (*pq)() = pf;
int r[7];
long rl;
unsigned char ch = 200;
void main(void)
{
    p2 = two;
    p3 = wide;
    r[0] = p1(3);
    r[1] = p1(ch);
    r[2] = p2(1000, 300);
    rl = p3(-100000L);
    r[3] = p4();
    r[4] = fp(21);
    r[5] = pp(9);
    r[6] = pq(ch, 100000L);
    FINISH();
}
int f(a) int a; { return a * 2; }
int pf(int a, long b) { return a + (int)(b >> 4); }
)";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        const int16_t rs[] = {h_old(3), h_old(200), h_two(1000, (uint8_t)300), 77, h_twice(21), h_old(9),
                              (int16_t)(200 + (100000 >> 4))};
        for (unsigned i = 0; i < std::size(rs); i++)
            EXPECT_EQ(int_at(r, "r", i), rs[i]) << chip << ": r[" << i << "]";
        EXPECT_EQ((int32_t)r.value("rl", 4), h_wide(-100000)) << chip;
    }
}

// Wide characters and strings: wchar_t is the 16-bit unsigned int. L'x'
// holds the character's code without sign extension and an escape of up
// to 16 bits; L"..." is an array of them with a zero at the end, joined
// with plain pieces into one wide literal, that initialises a wchar_t
// array and that sizeof measures. The host's 16-bit char16_t literals
// give the expected values.
TEST(FrontEndRun, WideCharactersAndStrings)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
#include <stddef.h>
const wchar_t c[4] = {L'a', L'\xfe', L'\x1234', L'\377'};
const wchar_t *p = L"h\x263Ai";
wchar_t arr[] = L"xy";
unsigned char n[5];
wchar_t got[7], cc[4];
unsigned char positive;
void main(void)
{
    const wchar_t *q = L"zz" L"w";
    const wchar_t *s = "ab" L"\xBEEF";
    unsigned char i;
    n[0] = sizeof(L"abc");
    n[1] = sizeof L'x';
    n[2] = sizeof arr;
    n[3] = sizeof(wchar_t);
    n[4] = sizeof("ab" L"c");
    for (i = 0; i < 4; i++)
        cc[i] = c[i];
    for (i = 0; i < 2; i++)
        got[i] = p[i];
    got[2] = q[2];
    got[3] = s[0];
    got[4] = s[2];
    got[5] = arr[1];
    got[6] = s[3];
    positive = L'\xff' > 0;
    FINISH();
}
)";
    const char16_t c[] = {u'a', u'\xfe', u'\x1234', u'\377'};
    const char16_t arr[] = u"xy";
    const char16_t *p = u"h\x263Ai", *q = u"zz" u"w", *s = u"ab" u"\xBEEF";
    const unsigned n[] = {sizeof(u"abc"), sizeof(u'x'), sizeof arr, sizeof(char16_t), sizeof(u"ab" u"c")};
    const char16_t got[] = {p[0], p[1], q[2], s[0], s[2], arr[1], s[3]};
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        for (unsigned i = 0; i < std::size(c); i++)
            EXPECT_EQ((uint16_t)int_at(r, "cc", i), c[i]) << chip << ": c[" << i << "]";
        for (unsigned i = 0; i < std::size(n); i++)
            EXPECT_EQ(r.byte("n", i), (int)n[i]) << chip << ": n[" << i << "]";
        for (unsigned i = 0; i < std::size(got); i++)
            EXPECT_EQ((uint16_t)int_at(r, "got", i), got[i]) << chip << ": got[" << i << "]";
        EXPECT_EQ(r.byte("positive"), 1) << chip;
        // an array of automatic storage initialised from one
        r = run_files(chip, {{"main.c", "#include <stddef.h>\nwchar_t loc;\n"
                                        "wchar_t first(void) { wchar_t w[] = L\"\\x4321q\"; return w[0] + w[1]; }\n"
                                        "void main(void) { loc = first(); FINISH(); }\n"}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        EXPECT_EQ(r.value("loc", 2), (unsigned long)(u'\x4321' + u'q')) << chip;
    }
}

// Designated initialisers that name a part again: a later designator into
// a part changes only what it names, a list of its own replaces the part
// whole, values after a designated one go on in the same part, a union
// holds the member named last (its other bytes zero); static objects and
// automatic ones of values that are no constants. Each program keeps its
// objects through use(), and its initial values fit the 16 bytes a bank
// of the 12-bit chip has; the values are C's (as a host compiler gives
// them).
TEST(FrontEndRun, DesignatorsNamingPartsAgain)
{
    NEEDS_SIMULATOR();
    const char *types = R"(
struct in { int b, c; };
struct o { struct in a; int d; };
union u { unsigned char c; int i; long l; };
struct hold { unsigned char k; union u v; };
unsigned char sink;
void use(const void *p) { sink += *(const unsigned char *)p; }
)";
    struct object {
        const char *name;
        std::vector<int> bytes;
    };
    struct program {
        const char *text;
        std::vector<object> objects;
    };
    auto ints = [](std::initializer_list<int> v) {
        std::vector<int> b;
        for (int x : v) {
            b.push_back(x & 0xFF);
            b.push_back((x >> 8) & 0xFF);
        }
        return b;
    };
    const int k = 11;
    const program programs[] = {
        {R"(struct o v = { .a.b = 1, 2 };
struct o w = { .a = {.b = 1}, .a.c = 5, .d = 6, .d = 7 };
void main(void) { use(&v); use(&w); FINISH(); }
)",
         {{"v", ints({1, 2, 0})},   // 2 goes on to .a.c
          {"w", ints({1, 5, 7})}}},
        {R"(struct o x = { .a.c = 5, .a = {.b = 1}, .a.b = 3 };
int arr[2][2] = { [0][1] = 7, 8 };
void main(void) { use(&x); use(arr); FINISH(); }
)",
         {{"x", ints({3, 0, 0})},   // .a's own list drops the .a.c before it
          {"arr", ints({0, 7, 8, 0})}}},
        {R"(int arr2[3][2] = { [1] = {1, 2}, [1][0] = 9, [0][1] = 4, [2] = 5, 6 };
void main(void) { use(arr2); FINISH(); }
)",
         {{"arr2", ints({0, 4, 9, 2, 5, 6})}}},
        {R"(union u u1 = { .i = 0x1234 };
union u u2 = { .i = 0x1234, .c = 1 };
union u u3 = { .l = 0x12345678, .l = 5 };
void main(void) { use(&u1); use(&u2); use(&u3); FINISH(); }
)",
         {{"u1", {0x34, 0x12, 0, 0}},
          {"u2", {1, 0, 0, 0}},
          {"u3", {5, 0, 0, 0}}}},
        {R"(struct hold h[2] = { [1].v.i = 300, [0] = { 4, { .l = 70000 } }, [1].k = 9 };
void main(void) { use(h); FINISH(); }
)",
         {{"h", {4, 70000 & 0xFF, (70000 >> 8) & 0xFF, 70000 >> 16, 0, 9, 300 & 0xFF, 300 >> 8, 0, 0}}}},
        {R"(struct o lv, lx; union u lu; struct hold lh;
void f(int k) {
    struct o a = { .a.b = k, k + 1, .a.c = k * 2 };
    struct o b = { .d = k, .a = { .c = 3 } };
    union u c = { .l = 0x10000L * k + 1 };
    struct hold d = { .v.i = k, .k = 2, .v = { .c = 5 } };
    lv = a; lx = b; lu = c; lh = d;
}
void main(void) { f(11); FINISH(); }
)",
         {{"lv", ints({k, 2 * k, 0})},
          {"lx", ints({0, 3, k})},
          {"lu", {1, 0, k, 0}},
          {"lh", {2, 5, 0, 0, 0}}}},
    };
    for (const char *chip : chips)
        for (const program &p : programs) {
            c_run r = run_files(chip, {{"main.c", std::string(types) + p.text}});
            ASSERT_EQ(r.status, 0) << chip << "\n" << p.text << r.output;
            ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
            for (const object &o : p.objects)
                for (unsigned i = 0; i < o.bytes.size(); i++)
                    EXPECT_EQ(r.byte(o.name, i), o.bytes[i]) << chip << ": " << o.name << " byte " << i;
        }
}

// A _Bool holds the truth of what is stored in it: increments, decrements
// (b-- makes 1 of 0) and compound assignments store 0 or 1, b++ and b--
// give the value b had; through an index with side effects too, and in a
// _Bool bit-field, which stores the truth of a value, not its low bit.
TEST(FrontEndRun, BoolUpdatesAndBitFields)
{
    NEEDS_SIMULATOR();
    struct update {
        const char *form;   // with B for the _Bool
        bool postfix;       // gives the value B had
        int (*value)(int b);   // the int result whose truth B takes
    };
    const update updates[] = {
        {"B++", true, [](int) { return 1; }},
        {"B--", true, [](int b) { return b - 1; }},
        {"++B", false, [](int) { return 1; }},
        {"--B", false, [](int b) { return b - 1; }},
        {"B += 2", false, [](int b) { return b + 2; }},
        {"B -= 1", false, [](int b) { return b - 1; }},
        {"B *= 3", false, [](int b) { return b * 3; }},
        {"B &= 2", false, [](int b) { return b & 2; }},
        {"B |= 0", false, [](int b) { return b | 0; }},
        {"B ^= 1", false, [](int b) { return b ^ 1; }},
        {"B <<= 1", false, [](int b) { return b << 1; }},
        {"B >>= 1", false, [](int b) { return b >> 1; }},
        {"B += m", false, [](int b) { return b - 1; }},   // m is -1, no constant
    };
    // from 0 into r, from 1 into s (a bank of the 12-bit chip holds each)
    std::string text = "_Bool b, t[2];\nint m = -1;\nunsigned char n, r[" + std::to_string(std::size(updates)) +
                       "], s[" + std::to_string(std::size(updates)) + "], bits[3];\nstruct { unsigned char g : 3; _Bool f : 1; unsigned char h : 4; } v;\n"
                       "void main(void)\n{\n";
    std::vector<int> want;
    for (const update &u : updates)
        for (int start = 0; start < 2; start++) {
            std::string form = u.form;
            form.replace(form.find('B'), 1, "b");
            std::string slot = (start ? "s[" : "r[") + std::to_string(want.size() / 2) + "]";
            text += "    b = " + std::to_string(start) + ";\n    " + slot + " = (" + form + ") << 1;\n    " + slot +
                    " |= b;\n";
            int now = u.value(start) != 0;
            want.push_back((u.postfix ? start : now) << 1 | now);
        }
    text += R"(    t[0] = 1;
    t[n++] -= 1;
    t[n++] += 0x100;
    v.g = 5; v.f = 6; v.h = 9;
    bits[0] = *(unsigned char *)&v;
    v.f--;
    bits[1] = v.f;
    v.f = v.g & 4;
    v.f += 0x100;
    bits[2] = v.f + (b = 0x10000L) * 2;
    FINISH();
}
)";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        for (unsigned i = 0; i < want.size(); i++)
            EXPECT_EQ(r.byte(i % 2 ? "s" : "r", i / 2), want[i]) << chip << ": " << updates[i / 2].form << " from " << i % 2;
        EXPECT_EQ(r.byte("t", 0), 0) << chip;
        EXPECT_EQ(r.byte("t", 1), 1) << chip;
        EXPECT_EQ(r.byte("n"), 2) << chip;
        EXPECT_EQ(r.byte("bits", 0), 5 | 1 << 3 | 9 << 4) << chip;
        EXPECT_EQ(r.byte("bits", 1), 0) << chip;
        EXPECT_EQ(r.byte("bits", 2), 1 + 1 * 2) << chip;
    }
}

// A structure's last member may be an array of no dimension: sizeof leaves
// it out, and laid over a buffer through a pointer, its elements are the
// buffer's bytes after the members before it.
TEST(FrontEndRun, FlexibleArrayMembers)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
struct msg { unsigned char len; unsigned char data[]; };
struct rec { int id; int vals[]; };
unsigned char buf[6] = {3, 10, 20, 30};
int ibuf[3] = {7, 100, 200};
struct msg hdr = { 5 };
unsigned char sz[3], last;
int sum;
unsigned char total(const struct msg *m)
{
    unsigned char i, s = 0;
    for (i = 0; i < m->len; i++)
        s += m->data[i];
    return s;
}
void main(void)
{
    struct msg *m = (struct msg *)buf;
    struct rec *r = (struct rec *)ibuf;
    sz[0] = sizeof(struct msg);
    sz[1] = sizeof(struct rec);
    sz[2] = hdr.len;
    m->data[m->len] = 40;
    m->len++;
    last = total(m);
    sum = r->vals[0] + r->vals[1] + r->id;
    FINISH();
}
)";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        EXPECT_EQ(r.byte("sz", 0), 1) << chip;
        EXPECT_EQ(r.byte("sz", 1), 2) << chip;
        EXPECT_EQ(r.byte("sz", 2), 5) << chip;
        EXPECT_EQ(r.byte("buf", 0), 4) << chip;
        EXPECT_EQ(r.byte("buf", 4), 40) << chip;
        EXPECT_EQ(r.byte("last"), 10 + 20 + 30 + 40) << chip;
        EXPECT_EQ(int_at(r, "sum", 0), 100 + 200 + 7) << chip;
    }
}

// Sizes the code generator chooses (a pointer's from what it may hold, a
// float's from the options) give array sizes, element counts, case values
// and initial values of static objects: a table of pointers to ROM and RAM
// has two-byte elements, float and double follow --float and --double.
TEST(FrontEndRun, SizesChosenByTheCodeGenerator)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
const char *names[] = {"one", "two", "three"};
char ram[2] = {5};
#define COUNT (sizeof(names) / sizeof(names[0]))
unsigned char fbuf[sizeof(float)], dbuf[sizeof(double) + 1];
unsigned char vp = sizeof(const char *);
unsigned char n = COUNT;
unsigned char fs = sizeof fbuf, ds = sizeof dbuf;
unsigned char k, i, hits, got[4];
unsigned int lsize;
long x = 4;
void main(void)
{
    float lf[sizeof(double)];
    names[2] = ram;
    for (i = 0; i < COUNT; i++)
        hits += names[i][0];
    switch (x) { case sizeof(long): k = 1; break; case sizeof(char): k = 2; break; default: k = 3; }
    lf[0] = 1.5;
    lsize = sizeof lf;
    got[0] = vp; got[1] = n; got[2] = fs; got[3] = ds;
    FINISH();
}
)";
    const struct {
        const char *options;
        int fsize, dsize;
    } rows[] = {{"", 3, 3}, {"--float=32 --double=32", 4, 4}, {"--float=24 --double=32", 3, 4}};
    for (const auto &row : rows) {
        c_program p;
        p.files = {{"main.c", text}};
        p.options = row.options;
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << row.options << "\n" << r.output;
        ASSERT_TRUE(r.finished) << row.options << "\n" << r.log;
        EXPECT_EQ(r.byte("got", 0), 2) << row.options;
        EXPECT_EQ(r.byte("got", 1), 3) << row.options;
        EXPECT_EQ(r.byte("got", 2), row.fsize) << row.options;
        EXPECT_EQ(r.byte("got", 3), row.dsize + 1) << row.options;
        EXPECT_EQ(r.byte("k"), 1) << row.options;
        EXPECT_EQ(r.byte("hits"), ('o' + 't' + 5) & 0xFF) << row.options;
        EXPECT_EQ(r.value("lsize", 2), (unsigned)(row.fsize * row.dsize)) << row.options;
    }
}

// A bank qualifier says where an object lies, not what its pointers are:
// pointers to a bank2 array and plain pointers subtract, compare, assign
// both ways and meet in ?: (with a bank1 array as the other arm), whether
// the qualifiers place the objects (--bankqual=require) or not (the
// default ignores them). buf[i] holds 3 * i.
TEST(FrontEndRun, PointersIntoBankQualifiedObjects)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
bank2 char buf[10];
bank1 char other[4];
char plain[3];
char *p, *q;
bank2 char *bp;
int d[5];
unsigned char c[7];
void main(void)
{
    unsigned char i;
    for (i = 0; i < 10; i++)
        buf[i] = i * 3;
    other[1] = 77;
    plain[2] = 55;
    p = buf + 3;
    d[0] = p - buf;
    d[1] = buf + 8 - p;
    bp = p + 2;
    d[2] = bp - p;
    c[0] = *bp;
    c[1] = p == buf + 3;
    c[2] = p < bp;
    c[3] = bp >= buf + 6;
    q = d[0] == 3 ? buf + 1 : other + 1;
    c[4] = *q;
    q = d[0] != 3 ? buf + 1 : other + 1;
    c[5] = *q;
    q = c[1] ? plain + 2 : bp;
    c[6] = *q;
    d[3] = (c[1] ? bp : p) - buf;
    d[4] = &buf[9] - bp;
    FINISH();
}
)";
    const int16_t want_d[] = {3, 8 - 3, 2, 5, 9 - 5};
    const int want_c[] = {15, 1, 1, 0, 3, 77, 55};   // c[0] is buf[5]; bp = buf + 5 < buf + 6
    for (const char *chip : chips)
        for (const char *options : {"", "--bankqual=require"}) {
            c_program p;
            p.chip = chip;
            p.files = {{"main.c", text}};
            p.options = options;
            c_run r = c_compile_and_run(p);
            ASSERT_TRUE(finished_on(std::string(chip) + " " + options, r));
            for (unsigned i = 0; i < std::size(want_d); i++)
                EXPECT_EQ(int_at(r, "d", i), want_d[i]) << chip << " " << options << ": d[" << i << "]";
            for (unsigned i = 0; i < std::size(want_c); i++)
                EXPECT_EQ(r.byte("c", i), want_c[i]) << chip << " " << options << ": c[" << i << "]";
        }
}

// A case range's ends are compared in the type the switch value promotes
// to: 0x7FFFFFFFu ... 0x80000001u is three values of an unsigned long,
// 0x7FFFu ... 0x8000u two of an unsigned int; a long's and a char's (an
// int's) ranges may hold negative values. A range of many values (70005,
// 7234, 128) is no case per value but a test of both ends, beside cases
// and shorter ranges; a switch value with effects (a call, a volatile) is
// read once. Each row's result is 1 or 2 for the range that holds the
// value, 3 for none (4 for the single case).
TEST(FrontEndRun, CaseRangesInTheSwitchValuesType)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
const unsigned long ul[6] = {0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0x80000002u, 0xFFFFFFFFu};
const unsigned int ui[5] = {0x7FFEu, 0x7FFFu, 0x8000u, 0x8001u, 0xFFFFu};
const long sl[4] = {-2, -1, 0, 1};
const unsigned char uc[3] = {0x7F, 0x80, 0xFF};
const signed char sc[3] = {-128, -1, 0};
unsigned char rl[6], ri[5], rs[4], ru[3], rc[3];
void main(void)
{
    unsigned char i;
    for (i = 0; i < 6; i++)
        switch (ul[i]) {
        case 0x7FFFFFFFu ... 0x80000001u: rl[i] = 1; break;
        case 0xFFFFFFFEu ... 0xFFFFFFFFu: rl[i] = 2; break;
        default: rl[i] = 3;
        }
    for (i = 0; i < 5; i++)
        switch (ui[i]) {
        case 0x7FFFu ... 0x8000u: ri[i] = 1; break;
        case 0xFFFEu ... 0xFFFFu: ri[i] = 2; break;
        default: ri[i] = 3;
        }
    for (i = 0; i < 4; i++)
        switch (sl[i]) { case -1 ... 0: rs[i] = 1; break; default: rs[i] = 3; }
    for (i = 0; i < 3; i++)
        switch (uc[i]) { case 0x7F ... 0x80: ru[i] = 1; break; default: ru[i] = 3; }
    for (i = 0; i < 3; i++)
        switch (sc[i]) { case -128 ... -127: rc[i] = 1; break; case -1 ... 0: rc[i] = 2; break; default: rc[i] = 3; }
    FINISH();
}
)";
    const char *long_ranges = R"(
const long lt[5] = {-6L, -5L, 0L, 69999L, 70000L};
const unsigned int ut[5] = {32766u, 32767u, 40000u, 40001u, 65535u};
const unsigned char ct[5] = {0, 99, 100, 227, 255};
unsigned char rl[5], ru[5], rc[5], rv[3];
volatile unsigned char port;
unsigned char calls;
unsigned char next(void) { return 150 + 50 * calls++; }
void main(void)
{
    unsigned char i;
    for (i = 0; i < 5; i++)
        switch (lt[i]) { case -5L ... 69999L: rl[i] = 1; break; case 70000L: rl[i] = 2; break; default: rl[i] = 3; }
    for (i = 0; i < 5; i++)
        switch (ut[i]) { case 32767 ... 40000: ru[i] = 1; break; case 0xFF00u ... 0xFFFFu: ru[i] = 2; break; default: ru[i] = 3; }
    for (i = 0; i < 5; i++)
        switch (ct[i]) { case 0: rc[i] = 4; break; case 100 ... 227: rc[i] = 1; break; case 228 ... 255: rc[i] = 2; break; default: rc[i] = 3; }
    for (i = 0; i < 3; i++)
        switch (next()) { case 0 ... 199: rv[i] = 1; break; case 200 ... 255: rv[i] = 2; }
    port = 77;
    switch (port) { case 0 ... 100: rv[2] += 10; break; default: rv[2] += 20; }
    FINISH();
}
)";
    const struct {
        const char *text;
        const char *name;
        std::vector<int> want;
    } rows[] = {
        {text, "rl", {3, 1, 1, 1, 3, 2}}, {text, "ri", {3, 1, 1, 3, 2}}, {text, "rs", {3, 1, 1, 3}},
        {text, "ru", {1, 1, 3}},          {text, "rc", {1, 2, 2}},
        {long_ranges, "rl", {3, 1, 1, 1, 2}}, {long_ranges, "ru", {3, 1, 1, 3, 2}},
        {long_ranges, "rc", {4, 3, 1, 1, 2}},
        // next() gives 150, 200, 250; port (77) adds 10 to the last
        {long_ranges, "rv", {1, 2, 2 + 10}}, {long_ranges, "calls", {3}},
    };
    for (const char *chip : chips)
        for (const char *program : {text, long_ranges}) {
            c_run r = run_files(chip, {{"main.c", program}});
            ASSERT_TRUE(finished_on(chip, r));
            EXPECT_EQ(r.output.find("warning"), std::string::npos) << chip << "\n" << r.output;
            for (const auto &row : rows)
                for (unsigned i = 0; row.text == program && i < row.want.size(); i++)
                    EXPECT_EQ(r.byte(row.name, i), row.want[i]) << chip << ": " << row.name << "[" << i << "]";
        }
}

// Older C declares the library's functions itself, in its own words: int
// for size_t, char * for const char * or void *, no prototype (memset's
// arguments are then promoted, as its prototype has them). Where the declarations
// differ only so, the calls pass the same bytes: a warning (1900), and the
// program links and runs. Where a size differs the call would go wrong,
// and the program stays refused (1098).
TEST(FrontEndRun, LibraryFunctionsDeclaredTheOldWay)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
int strlen(char *);
char *strcpy(char *, char *);
int strcmp(char *, char *);
char *memcpy(char *, char *, int);
char *strchr();
char *memset();
char buf[12], two[6];
int n[4];
char *at;
void main(void)
{
    n[0] = strlen("hello");
    strcpy(buf, "abc");
    n[1] = strlen(buf);
    n[2] = strcmp(buf, "abd") < 0;
    memcpy(two, buf, 4);
    at = strchr(two, 'c');
    n[3] = at - two;
    memset(two + 4, '!', 2);
    FINISH();
}
)";
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_TRUE(finished_on(chip, r));
        EXPECT_NE(r.output.find("(1900) function \"strlen\""), std::string::npos) << r.output;
        const int16_t want[] = {5, 3, 1, 2};   // "abc" < "abd"; 'c' is two[2]
        for (unsigned i = 0; i < std::size(want); i++)
            EXPECT_EQ(int_at(r, "n", i), want[i]) << chip << ": n[" << i << "]";
        for (unsigned i = 0; i < 6; i++)
            EXPECT_EQ(r.byte("two", i), "abc\0!!"[i]) << chip << ": two[" << i << "]";
    }
    const struct {
        const char *declaration;
        const char *call;
    } refused[] = {
        {"long strlen(char *);", "strlen(s)"},      {"char strlen(char *);", "strlen(s)"},
        {"float strlen(char *);", "strlen(s)"},     {"int strlen(char **);", "strlen(0)"},
        {"int strcmp(char *, long);", "strcmp(s, 1L)"},
    };
    for (const auto &row : refused) {
        c_program p;
        p.files = {{"main.c", std::string(row.declaration) + "\nchar s[4];\nlong v;\nvoid main(void) { v = " +
                                  row.call + "; }\n"}};
        p.prelude = false;
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << row.declaration;
        EXPECT_NE(r.output.find("(1098)"), std::string::npos) << row.declaration << "\n" << r.output;
    }
}

// Forms of C89 read as C reads them: a pointer to an enumeration or a
// structure named before its body (the body comes later); parameters
// declared with a function type, which are pointers to functions, in a
// prototype and in an old-style definition, called through both ways; an
// old-style definition of a char parameter after a prototype of int (the
// char promoted); arrays of the file declared without a size, defined by
// a later declaration or, without one, with one element (1903).
TEST(FrontEndRun, IncompleteTagsAndFunctionTypedParameters)
{
    NEEDS_SIMULATOR();
    const char *text = R"(
int tent[];
int one[];
int f4(int);
int f4(a) char a; { return a; }
enum E *e;
enum E *pick(enum E *a, enum E *b, int which);
struct S *sp;
int f1(int (), int);
int f2(int (int x), int);
int f3(h, v) int h(); int v; { return h(v) * 10; }
enum E { EA = 3, EB = 7, EC = 1000 };
enum E ev[2] = {EB, EC};
struct S { int a; long b; } s;
int after;
int inc(int x) { return x + 1; }
int dbl(int x) { return x * 2; }
int f1(int h(), int v) { return h(v) + (*h)(v); }
int f2(int g(int y), int v) { return g(g(v)); }
enum E *pick(enum E *a, enum E *b, int which) { return which ? b : a; }
int r[7];
int tent[3];
void main(void)
{
    tent[2] = 0x2345;
    one[0] = 0x3456;
    r[6] = f4(0x1234);
    r[0] = f1(inc, 4);
    r[1] = f2(dbl, 5);
    r[2] = f3(inc, 6);
    r[3] = f2(inc, 100);
    e = pick(&ev[0], &ev[1], 1);
    r[4] = *e;
    e = pick(&ev[0], &ev[1], 0);
    r[5] = *e == EB;
    sp = &s;
    sp->a = 0x1234;
    sp->b = 0x55667788;
    after = -1;
    FINISH();
}
)";
    // (4 + 1) + (4 + 1), 5 * 2 * 2, (6 + 1) * 10, 100 + 1 + 1, ev[1], ev[0] == EB, (char)0x1234
    const int16_t want[] = {10, 20, 70, 102, 1000, 1, 0x34};
    for (const char *chip : chips) {
        c_run r = run_files(chip, {{"main.c", text}});
        ASSERT_TRUE(finished_on(chip, r));
        EXPECT_NE(r.output.find("(1903) the array \"one\""), std::string::npos) << r.output;
        EXPECT_EQ(int_at(r, "tent", 2), 0x2345) << chip;
        EXPECT_EQ(int_at(r, "one", 0), 0x3456) << chip;
        for (unsigned i = 0; i < std::size(want); i++)
            EXPECT_EQ(int_at(r, "r", i), want[i]) << chip << ": r[" << i << "]";
        EXPECT_EQ(r.value("s", 2), 0x1234u) << chip;
        EXPECT_EQ(r.value("s", 6) >> 16, 0x55667788u) << chip;
        EXPECT_EQ(int_at(r, "after", 0), -1) << chip;
    }
}

} // namespace
