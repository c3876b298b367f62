// Variable argument lists and the printf family, compiled by the installed
// chain and run in gpsim. printf writes through the program's putch, which
// here stores each character in RAM; the host's snprintf formats the same
// values for the expected text.
#include "csim.h"
#include "float_model.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

c_run run_main(const std::string &text, const std::string &options = "")
{
    c_program p;
    p.options = options;
    p.files.push_back({"main.c", text});
    p.cycles = 20000000;
    return c_compile_and_run(p);
}

std::string host(const char *format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Variadic functions of the program's own: int, long and promoted char
// arguments walked by va_arg, a va_list handed to a second function, and
// calls with different numbers of arguments to one function.
TEST(StdargRun, VariadicFunctionsWalkTheirArguments)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
#include <stdarg.h>
int sum(int n, ...)
{
    va_list ap;
    int s = 0;
    va_start(ap, n);
    while (n--)
        s += va_arg(ap, int);
    va_end(ap);
    return s;
}
long total(va_list ap, unsigned char n)
{
    long s = 0;
    while (n--)
        s += va_arg(ap, long);
    return s;
}
long lsum(unsigned char n, ...)
{
    va_list ap;
    long s;
    va_start(ap, n);
    s = total(ap, n);
    va_end(ap);
    return s;
}
int r1, r2, r3;
long r4;
unsigned char c1 = 200;
signed char c2 = -5;
void main(void)
{
    r1 = sum(3, 100, 200, -50);
    r2 = sum(2, c1, c2);
    r3 = sum(0);
    r4 = lsum(3, 100000L, -23L, 70000L);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r1", 2), 250u);
    EXPECT_EQ(r.value("r2", 2), 195u);
    EXPECT_EQ(r.value("r3", 2), 0u);
    EXPECT_EQ(r.value("r4", 4), 169977u);
}

// Truth values among the variable arguments (comparisons, !, && and ||,
// folded constants, bool and bit variables) are ints as C promotes them:
// two bytes each, so the arguments after them are where va_arg looks; a
// bit for sprintf's %d and %u too (its check took the bit's size).
TEST(StdargRun, TruthValuesTravelAsInts)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
#include <stdio.h>
#include <stdbool.h>
char buf[12];
int pack(int n, ...)
{
    va_list ap;
    int s = 0;
    va_start(ap, n);
    while (n--)
        s = s * 4 + va_arg(ap, int);
    va_end(ap);
    return s;
}
int a = 1, b = 2;
bool t = 7;
bit f;
int r[8];
void main(void)
{
    f = 1;
    r[0] = pack(3, a < b, 3, a > b);
    r[1] = pack(3, 2, a == 1, a != 1);
    r[2] = pack(4, !a, a && b, a || 0, 3);
    r[3] = pack(3, 1 < 2, 2, 2 < 1);
    r[4] = pack(3, (int)(a <= b), t, f);
    r[5] = pack(2, a >= b ? 3 : 2, (char)-1 > 0);
    sprintf(buf, "%d|%u|%d|%d", f, f, a > b, !a);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const unsigned want[] = {1 * 16 + 3 * 4 + 0, 2 * 16 + 1 * 4 + 0, 0 * 64 + 1 * 16 + 1 * 4 + 3,
                             1 * 16 + 2 * 4 + 0, 1 * 16 + 1 * 4 + 1, 2 * 4 + 1};
    for (unsigned i = 0; i < 6; i++)
        EXPECT_EQ((unsigned)(r.byte("r", 2 * i) | r.byte("r", 2 * i + 1) << 8), want[i]) << i;
    std::string text;
    for (unsigned i = 0; i < 8; i++)
        text += (char)r.byte("buf", i);
    EXPECT_EQ(text, std::string("1|1|0|0\0", 8));
}

struct format_case {
    std::string call;       // the arguments of printf in C
    std::string expected;   // what the host writes for the same values
};

// Runs the statements `calls` in one program (after the C text `head`)
// whose putch stores what they print in `buffers` arrays of 80 bytes; the
// text printed goes to *text.
c_run run_printing(const std::string &head, const std::string &calls, unsigned buffers, const std::string &options,
                   std::string *text)
{
    std::string arrays, stores;
    for (unsigned b = 0; b < buffers; b++) {
        std::string name = "b" + std::to_string(b);
        arrays += (b ? ", " : "unsigned char ") + name + "[80]";
        stores += std::string(b ? "    else if" : "    if") + " (n < " + std::to_string(80 * (b + 1)) + ")\n        " +
                  name + "[n - " + std::to_string(80 * b) + "] = c;\n";
    }
    c_run r = run_main("#include <stdio.h>\n" + arrays + ";\nunsigned char n;\nvoid putch(char c)\n{\n" + stores +
                           "    n++;\n}\n" + head + "void main(void)\n{\n" + calls + "    FINISH();\n}\n",
                       options);
    for (unsigned i = 0; i < (unsigned)r.byte("n") && i < 80 * buffers; i++)
        *text += (char)r.byte("b" + std::to_string(i / 80), i % 80);
    return r;
}

// Runs the calls in one program and checks each call's output, the calls
// separated by a '|' written through putch.
void expect_printed(const std::vector<format_case> &cases, const std::string &options = "")
{
    std::string calls, want;
    for (const format_case &c : cases) {
        calls += "    printf(" + c.call + ");\n    putch('|');\n";
        want += c.expected + "|";
    }
    ASSERT_LT(want.size(), 240u);
    std::string got;
    c_run r = run_printing("", calls, 3, options, &got);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(got, want);
}

// Integer conversions with flags, widths, precisions and lengths, the
// character and string conversions, the star fields and %%.
TEST(PrintfRun, IntegerCharacterAndStringConversions)
{
    NEEDS_SIMULATOR();
    expect_printed({
        {R"("x=%d %i", -42, 32767)", host("x=%d %i", -42, 32767)},
        {R"("%5u|%-5u|%05u", 123u, 7u, 65535u)", host("%5u|%-5u|%05u", 123u, 7u, 65535u)},
        {R"("%x %X %#x %#o %o", 0xab, 0x1f, 255, 8, 0)", host("%x %X %#x %#o %o", 0xab, 0x1f, 255, 8, 0)},
        {R"("%+d % d %+d", 7, 7, -7)", host("%+d % d %+d", 7, 7, -7)},
        {R"("%.3d|%6.4d|%-6d|%06d", 5, -12, -3, -45)", host("%.3d|%6.4d|%-6d|%06d", 5, -12, -3, -45)},
        {R"("%ld %lu %lx", -100000L, 4000000000UL, 0xdeadbeefUL)",
         host("%d %u %x", -100000, 4000000000u, 0xdeadbeefu)},
    });
    expect_printed({
        {R"("%c%c%3c%-3c.", 'a', 'Z', 'q', 'r')", host("%c%c%3c%-3c.", 'a', 'Z', 'q', 'r')},
        {R"("[%s][%8s][%-8s][%.2s]", "str", "right", "left", "cut")",
         host("[%s][%8s][%-8s][%.2s]", "str", "right", "left", "cut")},
        {R"("%*d|%-*d|%.*d", 6, 42, 4, 9, 3, 7)", host("%*d|%-*d|%.*d", 6, 42, 4, 9, 3, 7)},
        {R"("100%% %d%%", -32767)", host("100%% %d%%", -32767)},
        {R"("%-05d|%-05x", -42, 255)", host("%-05d|%-05x", -42, 255)},
    });
}

// The length modifiers of C99: hh (and the byte modifier b) cut the value
// to a char, j reads a long (intmax_t), z, t and L read what their types
// are here (size_t, ptrdiff_t and long double are int, int and double);
// also through a format held in a variable. Each used to print its letter
// and shift every argument after it.
TEST(PrintfRun, LengthModifiersOfEveryType)
{
    NEEDS_SIMULATOR();
    struct group {
        std::string head, calls, expected;
    };
    const std::vector<group> groups = {
        {"", "    printf(\"%hhu|%hhd|%hhx|%hu|%hd|\", 300, 200, -1, -1, -1);\n"
             "    printf(\"%jd|%ju|%zu|%zx|%td|%bu|%bd\", -70000L, 70000L, 65535u, 4096u, -3, 257, 255);\n",
         host("%hhu|%hhd|%hhx|%hu|%hd|", 300, 200, -1, (unsigned short)-1, -1) +
             host("%ld|%lu|%u|%x|%d|%u|%d", -70000L, 70000UL, 65535u, 4096u, -3, 1, -1)},
        {"", "    printf(\"%Lf|%.2Le|%5.1Lg\", 2.5, 1.5, 3.0);\n", host("%f|%.2e|%5.1g", 2.5, 1.5, 3.0)},
        {"const char *f = \"[%zu|%jd|%hhu|%Lf]\";\n", "    printf(f, 7u, -9L, 300, 2.5);\n",
         host("[%u|%ld|%u|%f]", 7u, -9L, 44u, 2.5)},
    };
    for (const group &g : groups) {
        std::string got;
        c_run r = run_printing(g.head, g.calls, 1, "", &got);
        ASSERT_EQ(r.status, 0) << g.calls << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(got, g.expected) << g.calls;
    }
}

// sprintf writes into a RAM buffer, ending it with a zero, while its
// format and a %s argument are read from program memory.
TEST(PrintfRun, SprintfWritesIntoABuffer)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
#include <stdio.h>
char buf[32];
int r;
void main(void)
{
    r = sprintf(buf, "v=%d %s|%4x|%-3c|", -321, "ok", 0xbe, 'k');
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    std::string want = host("v=%d %s|%4x|%-3c|", -321, "ok", 0xbe, 'k');
    std::string got;
    for (unsigned i = 0; i <= want.size(); i++)
        got += (char)r.byte("buf", i);
    EXPECT_EQ(got, want + '\0');
    EXPECT_EQ(r.value("r", 2), want.size());
}

// snprintf and vsnprintf write what n - 1 bytes hold and the zero, nothing
// at all for n = 0, and return the length of the whole text; sprintf in
// the same program still writes all of it. Each buffer starts as '#'s, so
// a byte written past the limit shows.
TEST(PrintfRun, SnprintfKeepsWithinTheSizeGiven)
{
    NEEDS_SIMULATOR();
    // the text is 10 characters; each buffer (12 bytes) starts as '#'s
    const unsigned direct[] = {0, 1, 2, 9, 10, 11, 12}, wrapped[] = {0, 1, 5, 12};
    std::string calls = "    sprintf(w, \"[%d]\", 12345);\n";
    for (unsigned i = 0; i < 7; i++)
        calls += "    rs[" + std::to_string(i) + "] = snprintf(bs[" + std::to_string(i) + "], " +
                 std::to_string(direct[i]) + ", \"v=%d %s|\", -42, \"abc\");\n";
    for (unsigned i = 0; i < 4; i++)
        calls += "    rv[" + std::to_string(i) + "] = wrap(bv[" + std::to_string(i) + "], " +
                 std::to_string(wrapped[i]) + ", \"v=%d %s|\", -42, \"abc\");\n";
    c_run r = run_main(R"(
#include <stdio.h>
#include <string.h>
char bs[7][12], bv[4][12], w[12];
int rs[7], rv[4];
int wrap(char *to, size_t n, const char *f, ...)
{
    va_list ap;
    int k;
    va_start(ap, f);
    k = vsnprintf(to, n, f, ap);
    va_end(ap);
    return k;
}
void main(void)
{
    memset(bs, '#', sizeof bs);
    memset(bv, '#', sizeof bv);
)" + calls + "    FINISH();\n}\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto check = [&](const char *buffers, const char *results, const unsigned *sizes, unsigned count) {
        for (unsigned i = 0; i < count; i++) {
            char want[12];
            memset(want, '#', sizeof want);
            int k = snprintf(want, sizes[i], "v=%d %s|", -42, "abc");
            std::string got;
            for (unsigned j = 0; j < 12; j++)
                got += (char)r.byte(buffers, 12 * i + j);
            EXPECT_EQ(got, std::string(want, 12)) << buffers << " n=" << sizes[i];
            EXPECT_EQ(r.byte(results, 2 * i) | r.byte(results, 2 * i + 1) << 8, k) << results << " n=" << sizes[i];
        }
    };
    check("bs", "rs", direct, 7);
    check("bv", "rv", wrapped, 4);
    std::string sp;
    for (unsigned j = 0; j < 8; j++)
        sp += (char)r.byte("w", j);
    EXPECT_EQ(sp, std::string("[12345]\0", 8));
}

// Floating-point conversions, in each float form, checked against the
// host's snprintf of the exact value of the image the chip holds. Digits
// past a float's precision say nothing of the value: the text printed must
// agree with the exact value's in the significant digits that tell an image
// from its neighbours (6 for the 24-bit form, 9 for the 32-bit one), and
// where the format asks for no more digits than that the whole text must
// be equal; past them, only digits may differ.
struct float_form {
    const float_format &format;
    const char *options;
    int digits;   // significant digits that are always right
};

const float_form float_forms[] = {{ft_format, "", 6}, {fl_format, "--float=32 --double=32", 9}};

struct float_case {
    const char *format;   // with one floating-point conversion
    double value;         // rounded to the form's image
};

// Whether the chip's text matches the host's within the form's precision.
bool matches_within(const std::string &got, const std::string &want, int digits)
{
    if (got == want)
        return true;
    if (got.size() != want.size())
        return false;
    int significant = 0;
    bool exponent = false;
    for (size_t i = 0; i < want.size(); i++) {
        char w = want[i];
        bool digit = w >= '0' && w <= '9';
        if (w == 'e' || w == 'E')
            exponent = true;
        if (digit && !exponent && (significant || w != '0'))
            significant++;
        if (got[i] != w && (!digit || exponent || significant <= digits))
            return false;
    }
    return true;
}

// Prints each case's value through its format in one program per form and
// batch of output, each text followed by a '|'.
void expect_floats_printed(const std::vector<float_case> &cases)
{
    for (const float_form &form : float_forms) {
        SCOPED_TRACE(form.format.width);
        size_t next = 0;
        while (next < cases.size()) {
            std::string calls;
            std::vector<std::string> want;
            size_t chars = 0;
            for (; next < cases.size(); next++) {
                uint32_t image = model_round(form.format, cases[next].value);
                std::string text = host(cases[next].format, image_value(form.format, image));
                if (chars + text.size() + 1 > 160)
                    break;
                chars += text.size() + 1;
                want.push_back(text);
                calls += "    printf(\"" + std::string(cases[next].format) + "\", load(" + host("0x%lX", (unsigned long)image) +
                         "));\n    putch('|');\n";
            }
            std::string got;
            c_run r = run_printing(R"(typedef union { double d; unsigned long u; } image;
double load(unsigned long u)
{
    image x;
    x.u = u;
    return x.d;
}
)",
                                   calls, 2, form.options, &got);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            size_t at = 0;
            for (const std::string &w : want) {
                size_t bar = got.find('|', at);
                std::string text = got.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
                EXPECT_TRUE(matches_within(text, w, form.digits)) << "printed \"" << text << "\", want \"" << w << '"';
                at = bar == std::string::npos ? got.size() : bar + 1;
            }
        }
    }
}

// %f: precisions from none to past the float's, the flags, rounding to
// nearest with ties to even (the values exact in both forms), carries into
// a new leading digit, values below the last place and far above 2^32.
TEST(PrintfRun, FixedPointConversion)
{
    NEEDS_SIMULATOR();
    expect_floats_printed({
        {"%f", 3.14159265}, {"%f", -2.5}, {"%f", 0.0}, {"%f", -0.0}, {"%.1f", 0.05},
        {"%.0f", 0.5}, {"%.0f", 1.5}, {"%.0f", 2.5}, {"%.2f", 0.125}, {"%.2f", 0.375},
        {"%.3f", 9.9996}, {"%.1f", 99.96}, {"%.0f", 999.7}, {"%.3f", 0.0004}, {"%.3f", 0.0006},
        {"%.2f", 0.004}, {"%.4f", 1.0}, {"%.5f", 0.1}, {"%.10f", 0.1}, {"%.6f", 1.5e-7},
        {"%f", 123456789.0}, {"%.1f", 4294967296.0}, {"%f", 1e10}, {"%.0f", 6.02e23}, {"%.2f", 3.0e38},
        {"%+.2f", 1.0}, {"% .2f", 1.0}, {"%+.1f", -0.25}, {"%#.0f", 3.0}, {"%#.0f", 0.0},
        {"%010.3f", -3.14159}, {"%-10.2f", 2.5}, {"%10.4f", 1e-5}, {"%12f", 65504.0}, {"%-+9.1f", 7.75},
        {"%-08.3f", 2.5},
    });
}

// %e and %E: the exponent of values near powers of ten before and after
// rounding, the smallest and largest normal values, flags and fields.
TEST(PrintfRun, ExponentConversion)
{
    NEEDS_SIMULATOR();
    expect_floats_printed({
        {"%e", 1.0}, {"%e", 0.0}, {"%e", -123.456}, {"%E", 1.5e-7}, {"%.3e", 9.9996},
        {"%.2e", 999.5}, {"%.0e", 0.25}, {"%.0e", 0.75}, {"%.1e", 1000.0}, {"%e", 0.001},
        {"%.4e", 0.000999}, {"%.2e", 1.17549435e-38}, {"%e", 3.4e38}, {"%.9e", 0.1}, {"%.6e", 1234567.5},
        {"%#.0e", 2.0}, {"%+12.3e", 6.02e23}, {"%-12.2e", -1e-10}, {"%012.4e", 31.4159}, {"% E", 65504.0},
        {"%.12e", 1.0 / 3},
    });
}

// %g and %G: the choice of the two forms by the exponent after rounding,
// trailing zeros dropped unless '#', precision 0 taken as 1.
TEST(PrintfRun, GeneralConversion)
{
    NEEDS_SIMULATOR();
    expect_floats_printed({
        {"%g", 100000.0}, {"%g", 1000000.0}, {"%g", 999999.5}, {"%g", 0.0001}, {"%g", 0.00001},
        {"%g", 123456789.0}, {"%G", 1.5e-7}, {"%g", 0.0}, {"%#g", 1.0}, {"%#g", 0.0},
        {"%.3g", 9.9996}, {"%.0g", 0.5}, {"%.1g", 0.96}, {"%g", -2.5}, {"%10.3g", 3.14159},
        {"%-10g", 1e-5}, {"%+g", 65504.0}, {"%.2g", 0.000123}, {"%G", 3.4e38}, {"%.8g", 0.1},
        {"%#.3g", 100.0}, {"%g", 0.1},
    });
}

// Infinities and NaN: their words in the conversion's case, signed and
// padded with spaces (the '0' flag does not apply).
TEST(PrintfRun, InfinityAndNotANumber)
{
    NEEDS_SIMULATOR();
    expect_floats_printed({
        {"%f", INFINITY}, {"%e", -INFINITY}, {"%G", INFINITY}, {"%5f", NAN}, {"%-6e", INFINITY},
        {"%+f", INFINITY}, {"%E", NAN}, {"%010f", -INFINITY}, {"%g", NAN}, {"% .2f", INFINITY},
    });
}

// sprintf formats floats into a RAM buffer as printf does, in both forms.
// The library's printf, compiled with the program, warns of nothing; the
// program's own warning (a long stored in a byte, line 10) is still given.
TEST(PrintfRun, SprintfFormatsFloats)
{
    NEEDS_SIMULATOR();
    for (const float_form &form : float_forms) {
        SCOPED_TRACE(form.format.width);
        c_run r = run_main(R"(
#include <stdio.h>
char buf[48];
int r;
float x = 2.75, y = -0.0625;
unsigned char low;
long wide = 300;
void main(void)
{
    low = wide;
    r = sprintf(buf, "[%.2f|%e|%g|%6.1f]", x, y, x * 1000, y);
    FINISH();
}
)",
                           form.options);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.output.find("doprnt.c"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("(752)"), r.output.rfind("(752)")) << r.output;
        EXPECT_NE(r.output.find("main.c: main()\n    10:\tlow = wide;\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("(752)"), std::string::npos) << r.output;
        std::string want = host("[%.2f|%e|%g|%6.1f]", 2.75, -0.0625, 2750.0, -0.0625);
        std::string got;
        for (unsigned i = 0; i <= want.size(); i++)
            got += (char)r.byte("buf", i);
        EXPECT_EQ(got, want + '\0');
        EXPECT_EQ(r.value("r", 2), want.size());
    }
}

// A format the compiler cannot read (held in a variable, or handed on by a
// wrapper of the program's through vprintf and vsprintf) gets every
// feature its arguments could need, in programs where that is all they
// print: the flags of a float's field with a float alone, and strings,
// which come with no %n (that store through a pointer of the argument list
// could not be made where the list holds constant strings).
TEST(PrintfRun, FormatsNotWrittenInTheCallGetWhatTheirArgumentsNeed)
{
    NEEDS_SIMULATOR();
    struct program {
        std::string head, calls, expected;
    };
    const char *ffmt = "[%-08.2f][%+.1f][% .1f][%08.1f]", *sfmt = "[%5s|%-4s|%+d|%lx]";
    const std::vector<program> programs = {
        {std::string("const char *f = \"") + ffmt + "\";\n", "    printf(f, -1.5, 2.0, 3.0, -4.0);\n",
         host(ffmt, -1.5, 2.0, 3.0, -4.0)},
        {std::string("const char *f = \"") + sfmt + "\";\nchar buf[24];\n"
             "void say(const char *fmt, ...)\n{\n    va_list ap;\n    va_start(ap, fmt);\n"
             "    vprintf(fmt, ap);\n    va_end(ap);\n}\n"
             "void put(char *to, const char *fmt, ...)\n{\n    va_list ap;\n    va_start(ap, fmt);\n"
             "    vsprintf(to, fmt, ap);\n    va_end(ap);\n}\n",
         "    printf(f, \"abc\", \"de\", 5, 0xABCDEFUL);\n    sprintf(buf, f, \"x\", \"yz\", -3, 1UL);\n"
         "    printf(\"%s\", buf);\n    say(\"<%s %-3d %05.1f>\", \"ok\", 7, 2.5);\n"
         "    put(buf, \"(%c%4s)\", 'q', \"r\");\n    printf(\"%s\", buf);\n",
         host(sfmt, "abc", "de", 5, 0xABCDEFUL) + host(sfmt, "x", "yz", -3, 1UL) +
             host("<%s %-3d %05.1f>", "ok", 7, 2.5) + host("(%c%4s)", 'q', "r")},
    };
    for (const program &p : programs) {
        std::string got;
        c_run r = run_printing(p.head, p.calls, 2, "", &got);
        ASSERT_EQ(r.status, 0) << p.head << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(got, p.expected) << p.head;
    }
}

// printf's address taken (a pointer called in its place) is refused for
// what it is, a call through a pointer to a function with "...", where it
// was an undefined symbol at the link: the library's printf was never built.
TEST(PrintfRun, APointerToPrintfIsRefusedByName)
{
    for (const char *use : {"int (*pf)(const char *, ...) = printf;\nvoid main(void) { pf(\"%d\", 1); FINISH(); }\n",
                            "int (*pf)(char *, const char *, ...);\nchar b[8];\n"
                            "void main(void) { pf = &sprintf; pf(b, \"%d\", 1); FINISH(); }\n"}) {
        c_program p;
        p.files.push_back({"main.c", std::string("#include <stdio.h>\nvoid putch(char c) { }\n") + use});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << use;
        EXPECT_NE(r.output.find("(1490)"), std::string::npos) << use << r.output;
        EXPECT_EQ(r.output.find("(499)"), std::string::npos) << use << r.output;
    }
}

// The value printf returns counts the characters written.
TEST(PrintfRun, ReturnsTheCountOfCharacters)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
#include <stdio.h>
unsigned char n;
void putch(char c) { n++; }
int r1, r2;
void main(void)
{
    r1 = printf("%d-%s", -1234, "abc");
    r2 = printf("");
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r1", 2), 9u);
    EXPECT_EQ(r.value("r2", 2), 0u);
    EXPECT_EQ(r.byte("n"), 9);
}

// A C string literal holding text exactly (quotes, backslashes and
// characters outside the printable ones escaped in octal).
std::string c_literal(const std::string &text)
{
    std::string lit = "\"";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\')
            lit += std::string("\\") + (char)ch;
        else if (ch < 32 || ch > 126) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\%03o", ch);
            lit += esc;
        } else
            lit += (char)ch;
    }
    return lit + "\"";
}

// Runs `calls` (after the C text `head`) on the chip in a program whose
// putch checks each character against the text expected as it comes (a
// table in program memory: no RAM buffer, so that the small chips run it
// too), and checks that all of it came and nothing more.
void expect_text_on(const std::string &chip, const std::string &head, const std::string &calls,
                    const std::string &expected)
{
    c_program p;
    p.chip = chip;
    p.cycles = 5000000;
    p.files.push_back({"main.c", "#include <stdio.h>\nconst char want[] = " + c_literal(expected) +
                                     ";\nunsigned char put_n, put_bad = 255;\nchar put_got;\nvoid putch(char c)\n{\n"
                                     "    if (put_bad == 255 && want[put_n] != c) {\n        put_bad = put_n;\n        put_got = c;\n"
                                     "    }\n    put_n++;\n}\n" + head + "void main(void)\n{\n" + calls +
                                     "    FINISH();\n}\n"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << chip << ": " << calls << r.output;
    ASSERT_TRUE(r.finished) << chip << ": " << calls << r.log;
    int bad = r.byte("put_bad");
    EXPECT_EQ(bad, 255) << chip << ": " << calls << "\nwant \"" << expected << "\", character " << bad
                        << " is '" << (char)r.byte("put_got") << "'";
    EXPECT_EQ(r.byte("put_n"), (int)expected.size()) << chip << ": " << calls << "\nwant \"" << expected << '"';
}

// A format of plain text (no conversion, or only %%) builds the library's
// printf all the same, whether the program includes stdio.h or declares the
// function itself: it was an undefined symbol at the link. sprintf of such
// a format fills its buffer.
TEST(PrintfRun, FormatsOfPlainTextArePrinted)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F505"}) {
        expect_text_on(chip, "", "    printf(\"hello\\n\");\n", "hello\n");
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", R"(
int printf(const char *, ...);
int sprintf(char *, const char *, ...);
unsigned char n;
char out[8], buf[8];
void putch(char c) { out[n++] = c; }
void main(void)
{
    sprintf(buf, "ready");
    printf("50%%!");
    FINISH();
}
)"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << r.output;
        ASSERT_TRUE(r.finished) << chip << r.log;
        std::string text, printed;
        for (unsigned i = 0; i < 6; i++)
            text += (char)r.byte("buf", i);
        for (int i = 0; i < r.byte("n"); i++)
            printed += (char)r.byte("out", i);
        EXPECT_EQ(text, std::string("ready") + '\0') << chip;
        EXPECT_EQ(printed, "50%!") << chip;
    }
}

// The library's printf is built with only the parts a program's formats
// ask for, so each part must be right alone and beside a few others: each
// row is a program of its own, run on a mid-range and a 12-bit chip, its
// text checked against the host's printf of the same values. The values
// come from variables, at the ends of their types.
TEST(PrintfRun, EachFeatureBuiltWithFewOthers)
{
    NEEDS_SIMULATOR();
    struct program {
        std::string head, calls, expected;
        bool small = true;   // (false: too large for the 12-bit chip's RAM)
    };
    const std::vector<program> programs = {
        {"char c = 'q';\n", "    printf(\"<%c>\", c);\n", host("<%c>", 'q')},
        {"const char *s = \"rom\";\nchar r[4] = \"ram\";\n", "    printf(\"%s|%s|\", s, r);\n",
         host("%s|%s|", "rom", "ram")},
        {"const int i[6] = {-32767 - 1, -1, 0, 1, 32767, -100};\nunsigned char k;\n",
         "    for (k = 0; k < 6; k++)\n        printf(\"%d,%i;\", i[k], i[k]);\n",
         host("%d,%i;%d,%i;%d,%i;%d,%i;%d,%i;%d,%i;", -32768, -32768, -1, -1, 0, 0, 1, 1, 32767, 32767, -100, -100)},
        {"unsigned u[4] = {0, 9, 40000, 65535};\nunsigned char k;\n",
         "    for (k = 0; k < 4; k++)\n        printf(\"%u \", u[k]);\n", host("%u %u %u %u ", 0, 9, 40000, 65535)},
        {"unsigned u[3] = {0, 0xABCD, 0x7F};\nunsigned char k;\n",
         "    for (k = 0; k < 3; k++)\n        printf(\"%x.\", u[k]);\n", host("%x.%x.%x.", 0, 0xABCD, 0x7F)},
        {"unsigned u[3] = {0, 0xABCD, 0xF0};\nunsigned char k;\n",
         "    for (k = 0; k < 3; k++)\n        printf(\"%X%o.\", u[k], u[k]);\n",
         host("%X%o.%X%o.%X%o.", 0, 0, 0xABCD, 0xABCD, 0xF0, 0xF0)},
        {"const long l[4] = {-2147483647L - 1, -1, 0, 2147483647L};\nunsigned char k;\n",
         "    for (k = 0; k < 4; k++)\n        printf(\"%ld \", l[k]);\n",
         host("%ld %ld %ld %ld ", -2147483647L - 1, -1L, 0L, 2147483647L)},
        {"unsigned long l = 4000000000UL;\nint i = -5;\nunsigned u = 65535;\n",
         "    printf(\"%lu %lx %d %u %ld\", l, l, i, u, (long)i);\n",
         host("%lu %lx %d %u %ld", 4000000000UL, 4000000000UL, -5, 65535u, -5L)},
        {"int i = -300;\nunsigned u = 0x1FF;\n", "    printf(\"%hhd %hhu %hd %d\", i, u, i, i);\n",
         host("%hhd %hhu %hd %d", -300, 0x1FF, -300, -300)},
        {"int i = -42;\nunsigned u = 7;\n", "    printf(\"[%5d][%-5d][%5u][%2d]\", i, i, u, 12345);\n",
         host("[%5d][%-5d][%5u][%2d]", -42, -42, 7u, 12345)},
        {"int i = -42;\nunsigned u = 0xAB;\n", "    printf(\"[%05d][%06x][%03u][%0d]\", i, u, u, 0);\n",
         host("[%05d][%06x][%03u][%0d]", -42, 0xABu, 0xABu, 0)},
        {"const char *s = \"abc\";\nchar c = 'z';\n", "    printf(\"[%5s][%-5s][%3c][%-3c][%2s]\", s, s, c, c, s);\n",
         host("[%5s][%-5s][%3c][%-3c][%2s]", "abc", "abc", 'z', 'z', "abc")},
        {"int i = 5;\nconst char *s = \"abcdef\";\n",
         "    printf(\"[%.3d][%.0d][%.d][%.2s][%.s][%.0u]\", i, 0, 0, s, s, 0u);\n",
         host("[%.3d][%.0d][%.d][%.2s][%.s][%.0u]", 5, 0, 0, "abcdef", "abcdef", 0u)},
        {"int i = 7;\n", "    printf(\"[%+d][% d][%+d][% d][%+d]\", i, i, -i, -i, 0);\n",
         host("[%+d][% d][%+d][% d][%+d]", 7, 7, -7, -7, 0)},
        {"unsigned u = 0x1F;\n", "    printf(\"[%#x][%#X][%#o][%#o][%#x]\", u, u, u, 0u, 0u);\n",
         host("[%#x][%#X][%#o][%#o][%#x]", 0x1Fu, 0x1Fu, 0x1Fu, 0u, 0u)},
        {"int w = -6, p = 3;\n", "    printf(\"[%*d][%*d][%.*d][%-*u]\", w, 42, 4, 7, p, 5, 3, 1u);\n",
         host("[%*d][%*d][%.*d][%-*u]", -6, 42, 4, 7, 3, 5, 3, 1u)},
        {"int n, r;\n", "    r = printf(\"abc%n-%d\", &n, 12);\n    printf(\"|%d %d\", n, r);\n",
         host("abc-%d|%d %d", 12, 3, 6)},
        {"int i = -1234;\nunsigned u = 0xBEEF;\nchar c = '!';\nconst char *s = \"ok\";\n",
         "    printf(\"%s %d %u %x %c\\n\", s, i, u, u, c);\n",
         host("%s %d %u %x %c\n", "ok", -1234, 0xBEEFu, 0xBEEFu, '!')},
        {"int i = -9;\nlong l = 123456789L;\n", "    printf(\"%08ld|%-12ld|%+ld|%.10ld|%lX\", l, -l, l, l, l);\n",
         host("%08ld|%-12ld|%+ld|%.10ld|%lX", 123456789L, -123456789L, 123456789L, 123456789L, 123456789L), false},
    };
    for (const char *chip : {"16F877A", "16F505"})
        for (const program &p : programs)
            if (p.small || chip == std::string("16F877A"))
                expect_text_on(chip, p.head, p.calls, p.expected);
}

// The printf linked carries only what the program's formats use: one
// printing only %d is smaller than one printing strings, widths and longs,
// and a program printing an int variable with %d takes at most 350 words
// on the 16F877A (it took 906 when every number went through the division
// of longs).
TEST(PrintfRun, ThePrintfLinkedShrinksToTheFeaturesUsed)
{
    NEEDS_SIMULATOR();
    auto words = [](const std::string &call) {
        c_program p;
        p.files.push_back({"main.c", "#include <stdio.h>\nvoid putch(char c) { PORTB = c; }\nint i = -12;\n"
                                     "void main(void)\n{\n    printf(" + call + ");\n    FINISH();\n}\n"});
        c_run r = c_compile(p);
        EXPECT_EQ(r.status, 0) << r.output;
        size_t at = r.output.find("Program space");
        unsigned long used = 0;
        if (at != std::string::npos)
            sscanf(r.output.c_str() + at, "Program space used %lxh", &used);
        return used;
    };
    unsigned long small = words(R"("%d\n", i)"), large = words(R"("%-8s %lx %5u", "a", 1L, 2u)");
    EXPECT_GT(small, 0u);
    EXPECT_LE(small, 350u);
    EXPECT_LT(small, large);
}

}   // namespace
