// Ordinary C as firmware is written in it, compiled by the installed chain
// and run in gpsim: each program leaves its results in an array r, and the
// values expected are worked out here by the host's own C++ where they are
// arithmetic. What the target cannot do is refused with a numbered message
// that says so, never compiled into something else.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

// Given an empty body here, so any call to tool_exit made while these tests run returns at once
// and does nothing.
void tool_exit(int) {}

namespace {

// One program of the corpus together with how to read its results: the run's array r is read back
// element by element in the stated width and compared with want in order. A case runs only on the
// 16F877A unless baseline_too is set, since the default false makes the loop skip the 16F505.
struct corpus_case {
    // Names the case in every failure message, together with the chip and the index of r that
    // differs.
    const char *what;
    const char *text;          // the program, r holding its results
    unsigned width;            // bytes of an element of r
    // A negative entry is compared against the element read with its sign extended. A non-negative
    // entry is cut to the element's width before the comparison, so with width 1 an entry of 300
    // would have to match 44.
    std::vector<long> want;    // r[0], r[1], ... (compared in the element's width)
    bool baseline_too = false; // run on a baseline core (16F505) as well
};

// Each row's expected values are traced by hand through its C. In the first row, a becomes 2 and b
// becomes 6, and adding 0+1+2 gives r[0]=9. The inner for adds 5 twice, so r[1]=10. The outer i is
// untouched, so r[2]=100. The pairs (0,5), (1,4) and (2,3) satisfy i<j, giving r[3]=3.
const corpus_case cases[] = {
    {"declarations after statements and in for, a for's own scope", R"(
int r[4];
void main(void) { int a = 1; a++; int b = a * 3; for (int i = 0; i < 3; i++) b += i;
    r[0] = b; int i = 100; for (int i = 0; i < 2; i++) r[1] += 5; r[2] = i;
    for (unsigned char i = 0, j = 5; i < j; i++, j--) r[3]++; FINISH(); }
)", 2, {9, 10, 100, 3}},
    {"static const arrays sized by their initialiser, strings joined, local char arrays", R"(
static const unsigned char tab[] = {1, 2, 3, 4, 5};
const char joined[] = "ab" "cd" "e";
unsigned char r[8];
void main(void) { unsigned char i; char s[] = "hello"; char pad[8] = "xy";
    for (i = 0; i < sizeof tab; i++) r[0] += tab[i];
    r[1] = sizeof joined; r[2] = joined[3]; s[0] = 'j'; r[3] = s[0]; r[4] = sizeof s; r[5] = s[4];
    r[6] = pad[1] + pad[5]; r[7] = sizeof pad; FINISH(); }
)", 1, {15, 6, 'd', 'j', 6, 'o', 'y', 8}},
    {"const struct tables with nested initialisers and elided braces", R"(
struct pt { int x; int y; };
struct row { const char *name; struct pt p[2]; unsigned char id; };
const struct row rows[] = { {"a", {{1, 2}, {3, 4}}, 7}, {"bc", {{5, 6}, {7, 8}}, 9} };
struct pt flat[3] = {1, 2, 3, 4, 5};
int m[2][3] = {1, 2, 3, 4};
int r[6];
void main(void) { r[0] = rows[1].p[1].y; r[1] = rows[0].p[0].x + rows[1].id; r[2] = rows[1].name[1];
    r[3] = flat[1].y + flat[2].x; r[4] = flat[2].y + m[1][2]; r[5] = m[1][0] + sizeof rows / sizeof rows[0]; FINISH(); }
)", 2, {8, 10, 'c', 9, 0, 6}},
    {"arrays of strings, two-dimensional character arrays", R"(
const char *const msgs[] = {"zero", "one", "two"};
const char menu[3][6] = {"Start", "Stop", "Reset"};
enum { NMSG = sizeof msgs / sizeof msgs[0] };
_Static_assert(NMSG == 3 && sizeof menu / sizeof *menu == 3, "counts");
unsigned char r[7];
const char *pick(unsigned char i) { return menu[i]; }
void main(void) { r[0] = msgs[1][2]; r[1] = msgs[2][0]; r[2] = menu[1][3]; r[3] = pick(2)[4];
    r[4] = sizeof menu; r[5] = sizeof menu[0]; r[6] = NMSG; FINISH(); }
)", 1, {'e', 't', 'p', 't', 18, 6, 3}},
    {"casts and float constants folded into integer initialisers", R"(
unsigned char a = (unsigned char)-1;
int b = (int)3.7, c = 2.5 * 4, g = -3.9;
long d = (long)1e6;
signed char e = (signed char)200;
unsigned int f = (unsigned)-2;
long r[7];
void main(void) { r[0] = a; r[1] = b; r[2] = c; r[3] = d; r[4] = e; r[5] = f; r[6] = g; FINISH(); }
)", 4, {255, 3, 10, 1000000, (signed char)200, 0xFFFE, -3}},
    {"offsetof, _Static_assert, __func__ (__FUNCTION__), _Alignof, _Noreturn", R"(
#include <stddef.h>
#include <stdalign.h>
#include <stdnoreturn.h>
#include <iso646.h>
struct s { char a; int b; long c; char d[3]; };
_Static_assert(sizeof(struct s) == 10, "packed");
_Static_assert(offsetof(struct s, c) == 3, "c");
unsigned char r[10];
noreturn void stop(void) { FINISH(); }
const char *who(void) { return __FUNCTION__; }
void main(void) { r[0] = offsetof(struct s, b); r[1] = offsetof(struct s, c); r[2] = offsetof(struct s, d[1]);
    r[3] = __func__[0]; r[4] = sizeof __func__; r[5] = alignof(long); r[6] = _Alignof(struct s);
    _Static_assert(sizeof(long) == 4, "long"); r[7] = (r[0] == 1 and not (r[1] != 3)) bitor 0;
    r[8] = who()[2]; r[9] = sizeof __PRETTY_FUNCTION__; stop(); }
)", 1, {1, 3, 8, 'm', 5, 1, 1, 1, 'o', 5}},
    {"inline, restrict, [static n] parameters, typedefs of function pointers and arrays", R"(
typedef int (*op_t)(int, int);
typedef unsigned char buf_t[4];
static inline int sq(int x) { return x * x; }
void cp(unsigned char *restrict d, const unsigned char *restrict s, unsigned char n) { while (n--) *d++ = *s++; }
int sum4(const int a[static 4]) { return a[0] + a[1] + a[2] + a[3]; }
int add(int a, int b) { return a + b; }
int sub(int a, int b) { return a - b; }
op_t ops[2] = {add, sub};
buf_t src = {9, 8, 7, 6}, dst;
int v[4] = {1, 2, 3, 4};
int r[5];
void main(void) { cp(dst, src, 4); r[0] = sq(dst[2]); r[1] = sum4(v); r[2] = ops[0](3, 4); r[3] = ops[1](3, 4);
    r[4] = sizeof(buf_t); FINISH(); }
)", 2, {49, 10, 7, -1, 4}},
    {"enumerations with negative values, as array sizes and switch cases", R"(
enum e { NEG = -5, ZERO = 0, THREE = 3, FOUR };
typedef enum { IDLE, RUN = 5, STOP } state_t;
int arr[FOUR];
state_t s = RUN;
signed char r[6];
unsigned char step(state_t st) { switch (st) { case IDLE: return 1; case RUN: return 2; case STOP: return 3; } return 0; }
void main(void) { enum e v = NEG; r[0] = v; r[1] = sizeof arr; r[2] = v < ZERO; r[3] = step(s); r[4] = step(STOP);
    r[5] = STOP; FINISH(); }
)", 1, {-5, 8, 1, 2, 3, 6}},
    {"pointers to arrays and two-dimensional array parameters", R"(
int m[3][4];
int r[3];
int sum(int a[][4], int n) { int s = 0; for (int i = 0; i < n; i++) for (int j = 0; j < 4; j++) s += a[i][j]; return s; }
void main(void) { int (*p)[4] = m; unsigned char i, j;
    for (i = 0; i < 3; i++) for (j = 0; j < 4; j++) m[i][j] = i * 4 + j;
    p++; r[0] = (*p)[2]; r[1] = p[1][3]; r[2] = sum(m, 3); FINISH(); }
)", 2, {6, 11, 66}},
    {"const volatile registers and volatile pointers to them", R"(
volatile unsigned char *const port = (volatile unsigned char *)0x06;
typedef struct { volatile unsigned char ctl; const unsigned char id; } dev_t;
dev_t d = {0, 9};
unsigned char r[4];
void setbits(volatile unsigned char *p, unsigned char m) { *p |= m; }
void main(void) { const volatile unsigned char *in = &PORTB; TRISB = 0; *port = 0x5A; r[0] = *in;
    setbits(&d.ctl, 5); setbits(&d.ctl, 2); r[1] = d.ctl; const dev_t *pd = &d; r[2] = pd->id + pd->ctl;
    r[3] = sizeof *pd; FINISH(); }
)", 1, {0x5A, 7, 16, 2}},
    {"the preprocessor: #if with defined and arithmetic, variadic macros, # and ##, __LINE__",
     "#pragma once\n"
     "#define A 3\n"
     "#if defined(A) && (A * 2 + 1 == 7) && !defined B && (3 << 2) == 12 && 'A' == 65\n"
     "#define OK 1\n"
     "#else\n"
     "#define OK 0\n"
     "#endif\n"
     "#define SUM(first, ...) sum3(first, __VA_ARGS__)\n"
     "#define STR(x) #x\n"
     "#define XSTR(x) STR(x)\n"
     "#define CAT(a, b, c) a##b##c\n"
     "#define EMPTY\n"
     "int sum3(int a, int b, int c) { return a * 100 + b * 10 + c; }\n"
     "int CAT(va, l, ue) = 40;\n"
     "int r[7];\n"
     "void main(void) { r[0] = OK; r[1] = SUM(1, 2, 3); r[2] = sizeof(STR(a  +   b)); r[3] = XSTR(A)[0];\n"
     "    r[4] = value EMPTY; r[5] = __LINE__; r[6] = sizeof __DATE__ + sizeof __TIME__ + (__FILE__[0] == 'm'); FINISH(); }\n",
     2, {1, 123, 6, '3', 40, 17, 12 + 9 + 1}},
    {"the preprocessor: pasting onto 0x, empty argument lists, counting arguments, #include of a macro, #line",
     "#define HEX(x) 0x##x\n"
     "#define NOARGS() 42\n"
     "#define FIRST(a, ...) a\n"
     "#define COUNT_ARGS(...) COUNT_(__VA_ARGS__, 3, 2, 1, 0)\n"
     "#define COUNT_(a, b, c, n, ...) n\n"
     "#define HDR <stddef.h>\n"
     "#include HDR\n"
     "#define JOIN(a, b) a b\n"
     "int r[6];\n"
     "void main(void) { r[0] = HEX(1F); r[1] = NOARGS(); r[2] = FIRST(7, 8, 9); r[3] = COUNT_ARGS(x, y);\n"
     "    r[4] = sizeof JOIN(\"ab\", \"cd\");\n"
     "#line 100\n"
     "    r[5] = __LINE__ + (NULL == 0); FINISH(); }\n",
     2, {0x1F, 42, 7, 2, 5, 101}},
    {"constants: hex, octal, binary, escapes, wide characters and strings", R"(
#include <stddef.h>
const char esc[] = "\x41\101\t\\\"\'\a\?";
const wchar_t *w = L"hi";
unsigned int r[14];
void main(void) { unsigned char i; r[0] = 0x1F; r[1] = 017; r[2] = 0b1010; r[3] = '\x41'; r[4] = '\0' + 1;
    r[5] = (unsigned char)'\377'; r[6] = "a\0b"[2] + sizeof "a\0b"; r[7] = w[1]; r[8] = L'x'; r[9] = sizeof L"ab";
    for (i = 0; i < 4; i++) r[10 + i] = esc[2 * i] + esc[2 * i + 1] * 256; FINISH(); }
)", 2, {0x1F, 017, 10, 'A', 1, 255, 'b' + 4, 'i', 'x', 6, 'A' + 'A' * 256, '\t' + '\\' * 256, '"' + '\'' * 256, '\a' + '?' * 256}},
    {"goto into a block, switch on long, the comma operator", R"(
int r[7];
unsigned char f(long v) { switch (v) { case 100000L: return 1; case -7: return 2; case 0x12345678: return 3; default: return 4; } }
void main(void) { int n = 0, k = 0; unsigned char i, j, s = 0;
    goto inside;
    for (; k < 3; k++) { int t; n += 10; inside: t = n; n = t + 1; }
    r[0] = n; r[1] = f(100000L); r[2] = f(-7); r[3] = f(0x12345678); r[4] = f(5);
    for (i = 0, j = 10; i < j; i++, j--) s++;
    r[5] = s; r[6] = (i = 3, i + 4); FINISH(); }
)", 2, {23, 1, 2, 3, 4, 5, 7}},
    {"compound literals and designated initialisers", R"(
struct pt { int x, y; };
struct cfg { unsigned char a; int b; long c; unsigned char d[3]; };
struct cfg c1 = { .c = 70000L, .d[1] = 9, .a = 2 };
int arr[6] = { [4] = 40, [1] = 10, 11 };
int dot(struct pt a, struct pt b) { return a.x * b.x + a.y * b.y; }
int sum(const int *p, int n) { int s = 0; while (n--) s += *p++; return s; }
int r[10];
void main(void) { struct pt p; struct cfg c2 = { .b = -5, .d = {1, 2, 3} };
    p = (struct pt){3, 4}; r[0] = p.x + p.y; r[1] = dot(p, (struct pt){.y = 2, .x = 1});
    r[2] = sum((int[]){1, 2, 3, 4}, 4); r[3] = ((struct pt){5, 6}).y;
    r[4] = c1.a + c1.b; r[5] = (int)(c1.c / 10); r[6] = c1.d[1] + c1.d[0]; r[7] = c2.b; r[8] = c2.d[2];
    r[9] = arr[2] + arr[4] + arr[1] + arr[0]; FINISH(); }
)", 2, {7, 11, 10, 6, 2, 7000, 9, -5, 3, 61}},
    {"anonymous structures and unions inside structures, bit-fields", R"(
struct reg { union { unsigned char byte; struct { unsigned char lo : 4; unsigned char hi : 4; }; }; unsigned char other; };
struct v { int tag; union { int i; unsigned char c[2]; }; };
struct flags { unsigned a : 1; unsigned b : 3; unsigned c : 4; };
struct reg rg;
struct v vv;
struct flags fl;
unsigned char r[9];
void main(void) { rg.byte = 0xA5; r[0] = rg.lo; r[1] = rg.hi; rg.hi = 3; r[2] = rg.byte; vv.i = 0x1234;
    r[3] = vv.c[1]; r[4] = sizeof(struct v); fl.a = 1; fl.b = 5; fl.c = 12; fl.b += 1;
    r[5] = fl.a; r[6] = fl.b; r[7] = fl.c; r[8] = sizeof fl; FINISH(); }
)", 1, {5, 10, 0x35, 0x12, 4, 1, 6, 12, 1}},
    {"bit-fields of enumeration types, stored unsigned", R"(
enum mode { OFF, SLOW, FAST, TURBO };
typedef enum { LOW = 1, HIGH = 6 } level_t;
struct ctl { enum mode m : 2; unsigned char on : 1; level_t lv : 3; } c = {FAST, 1, HIGH};
unsigned char r[6];
void main(void) { r[0] = c.m; r[1] = c.lv; c.m = TURBO; c.lv = LOW; r[2] = c.m == TURBO; r[3] = c.lv;
    c.m++; r[4] = c.m; r[5] = sizeof c; FINISH(); }
)", 1, {2, 6, 1, 1, 0, 1}, true},
    {"structures returned, assigned and passed by value", R"(
struct pt { int x, y; };
struct buf { unsigned char d[4]; int n; };
struct pt mk(int x, int y) { struct pt p; p.x = x; p.y = y; return p; }
struct pt add(struct pt a, struct pt b) { a.x += b.x; a.y += b.y; return a; }
int total(struct buf b) { int s = 0; for (int i = 0; i < 4; i++) s += b.d[i]; return s + b.n; }
void fill(struct buf *b, unsigned char v) { for (int i = 0; i < 4; i++) b->d[i] = v + i; b->n = 100; }
struct pt g1, g2, ga = {1, 2}, gb = {3, 4};
int r[10];
void main(void) { struct pt a = mk(1, 2), b; struct buf x; unsigned char c = 1;
    b = a; b.x = 10; g1 = add(a, b); g2 = g1; g2.y++;
    r[0] = a.x; r[1] = b.x; r[2] = g1.x; r[3] = g1.y; r[4] = g2.y; r[5] = mk(7, 8).y;
    fill(&x, 5); r[6] = total(x); x.d[0] = 0; r[7] = total(x);
    struct pt p = c ? ga : gb; r[8] = p.x; r[9] = (c ? &ga : &gb)->y; FINISH(); }
)", 2, {1, 10, 11, 4, 5, 8, 126, 121, 1, 2}},
    {"int main returning, NULL, (void), the library's string functions", R"(
#include <stddef.h>
#include <string.h>
char buf[10];
const char src[] = "hello";
unsigned char v = 5, *p = NULL;
int r[7];
int main(void) { r[0] = p == 0; p = &v; r[1] = p != NULL; (void)r; r[2] = *p;
    strcpy(buf, "abc"); strcat(buf, "de"); r[3] = strlen(buf); memcpy(buf, src, 3); r[4] = buf[2];
    r[5] = memcmp(buf, "hel", 3) == 0; r[6] = strcmp("abc", "abd") < 0; FINISH(); return 0; }
)", 2, {1, 1, 5, 5, 'l', 1, 1}},
    {"signed division, remainders and shifts; unsigned long long and long double", R"(
int a = -7, b = 2;
long la = -100000L;
unsigned long long ull = 5;
long double ld = 1.5;
int r[8];
void main(void) { r[0] = a / b; r[1] = a % b; r[2] = a >> 1; r[3] = (int)(la / 3); r[4] = (int)(la % 7); r[5] = -a * b;
    ull += 3; r[6] = ull; ld *= 2; r[7] = (int)ld; FINISH(); }
)", 2, {-7 / 2, -7 % 2, -4, (int16_t)(-100000L / 3), (int16_t)(-100000L % 7), 14, 8, 3}},
    {"const locals with values computed where they are declared, and with constant ones", R"(
struct pt { int x, y; };
struct pt gp = {7, 8};
int r[3];
int f(int v) {
    const int k = 5;
    const int d = v * k;
    const unsigned char tab[] = {1, 2, 3};
    const char name[] = "abc";
    const struct pt p = {v, v + 1};
    const struct pt q = gp;
    const int mix[3] = {1, v, 3};
    return d + tab[2] + name[1] + p.y + q.x + mix[1] + sizeof tab + sizeof name;
}
void main(void) { r[0] = f(1); r[1] = f(2); const int twice = r[0] * 2; r[2] = twice; FINISH(); }
)", 2, {5 + 3 + 'b' + 2 + 7 + 1 + 3 + 4, 10 + 3 + 'b' + 3 + 7 + 2 + 3 + 4, 2 * (5 + 3 + 'b' + 2 + 7 + 1 + 3 + 4)}},
    {"_Generic chooses by the type of its operand's value and evaluates only what it chose", R"(
#define KIND(x) _Generic((x), int: 1, long: 2, unsigned char *: 3, const char *: 4, float: 5, default: 0)
unsigned char r[8], buf[3];
const int ci = 3;
int calls;
int bump(void) { return ++calls; }
void main(void) { long v = 0; const char *s = "x"; r[0] = KIND(v); r[1] = KIND(ci); r[2] = KIND(buf); r[3] = KIND(s);
    r[4] = KIND(1.5f); r[5] = KIND(2.0); r[6] = _Generic(bump(), int: 7, default: bump()); r[7] = calls; FINISH(); }
)", 1, {2, 1, 3, 4, 5, 0, 7, 0}},
    {"&a is a pointer to the whole array: it steps by the array, *&a is the array, and it still gives element pointers", R"(
#include <string.h>
int arr[4] = {1, 2, 3, 4};
int (*pa)[4] = &arr;
unsigned char m[3][4], buf[3], r[12];
void main(void) { int *p, s = 0; unsigned char (*q)[4], i, j, *cp = &buf;
    for (p = arr; p < *(&arr + 1); p++) s += *p;
    r[0] = s; r[1] = (char *)(&arr + 1) - (char *)arr; r[2] = sizeof *&arr; r[3] = sizeof(&arr)[0];
    for (i = 0; i < 3; i++) for (j = 0; j < 4; j++) m[i][j] = i * 4 + j;
    s = 0; for (q = m; q < *(&m + 1); q++) s += (*q)[3]; r[4] = s;
    r[5] = (*pa)[3] + (&arr)[0][2]; r[6] = *(&arr + 1) - arr; r[7] = &m[2] - &m[0];
    r[8] = (char *)(&m + 1) - (char *)m; memcpy(&buf, "ab", 3); r[9] = cp[1]; r[10] = cp == buf;
    q = &m[1]; q++; r[11] = q[0][1]; FINISH(); }
)", 1, {10, 4 * 2, 4 * 2, 4 * 2, 3 + 7 + 11, 4 + 3, 4, 2, 12, 'b', 1, 2 * 4 + 1}, true},
    {"unions initialised by their first member or a designator, flexible array members", R"(
union u { unsigned int w; unsigned char b[2]; };
union u x = {0x1234};
union u y = {.b = {7, 8}};
struct pkt { unsigned char len; unsigned char data[]; };
unsigned char raw[5] = {3, 10, 20, 30};
unsigned char r[7];
void main(void) { struct pkt *p = (struct pkt *)raw; r[0] = x.b[0]; r[1] = x.b[1]; r[2] = y.w & 0xFF; r[3] = y.w >> 8;
    r[4] = sizeof(struct pkt); r[5] = p->data[2]; r[6] = p->len; FINISH(); }
)", 1, {0x34, 0x12, 7, 8, 1, 30, 3}},
    {"ranges of cases and of designated elements (first ... last)", R"(
#define LO 'a'
struct pt { unsigned char x, y; };
static const unsigned char lut[8] = { [1 ... 3] = 7, [5 ... 6] = 9 };
unsigned char tail[] = { 1, [2 ... 4] = 3, 8 };
struct pt pts[4] = { [1 ... 3] = { 4, 5 }, [2].y = 6 };
unsigned char kind(unsigned char c) {
    switch (c) { case '0' ... '9': return 1; case LO ... 'z': return 2; case 'A' ... 'A' + 25: return 3;
    case 200 ... 255: return 4; default: return 0; } }
int sk(int v) { switch (v) { case -5 ... -1: return -1; case 1000 ... 1003: return 9; } return 0; }
unsigned char r[8];
void main(void) { unsigned char i = 0, loc[5] = { [1 ... 3] = 2 };
    do { unsigned char want = i >= '0' && i <= '9' ? 1 : i >= 'a' && i <= 'z' ? 2 : i >= 'A' && i <= 'Z' ? 3 : i >= 200 ? 4 : 0;
        if (kind(i) != want) r[0]++; } while (++i != 0);
    r[1] = sk(-3) + sk(-6) + sk(1002) + sk(0) + sk(1004); r[2] = lut[0] + lut[3] + lut[4] + lut[6];
    r[3] = sizeof tail; r[4] = tail[1] + tail[2] + tail[4] + tail[5]; r[5] = pts[0].x + pts[3].y; r[6] = pts[2].x + pts[2].y;
    r[7] = loc[0] + loc[1] + loc[3] + loc[4]; FINISH(); }
)", 1, {0, 8, 16, 6, 14, 5, 10, 4}, true},
    {"empty braces give zeros; attributes of no effect after struct and after names", R"(
struct pt { int x, y; };
struct __attribute__((packed)) box { struct pt a; unsigned char tag[3]; } gb = { {}, { 1 } };
union un { long l; unsigned char b[4]; } gu = {};
int ga[4] = {}, gx = {};
char *gp = {};
void fill(struct box *b) { b->a.x = 9; b->a.y = 8; b->tag[2] = 7; }
int sum(int v __attribute__((unused))) { struct box lb = {}; int la[5] = {}; int lx = {}, ly = { 5 };
    struct pt q = (struct pt){}; return lb.a.x + lb.a.y + lb.tag[2] + la[4] + lx + ly + q.y; }
int r[4];
void main(void) { struct box t; fill(&t); r[0] = sum(1); r[1] = gb.a.x + gb.a.y + gb.tag[0] + gb.tag[2];
    r[2] = (int)gu.l + ga[3] + gx + (gp != 0); r[3] = sizeof(struct box); FINISH(); }
)", 2, {5, 1, 0, 7}},
    {"typeof and __typeof__ of expressions, not evaluated, and of type names", R"(
#define SWAP(a, b) do { __typeof__(a) t_ = (a); (a) = (b); (b) = t_; } while (0)
struct pt { long x; unsigned char y; };
struct pt gp = { 70000L, 3 };
typeof(gp) gq;
__typeof__(int *) ip;
int arr[5], calls;
long big(void) { calls++; return 100000L; }
long r[9];
void main(void) { typeof(arr) copy; typeof(big()) lb = 5; const typeof(gp.y) cy = 9; int a = 1, b = 2;
    long la = 70000L, lb2 = 5; SWAP(a, b); SWAP(la, lb2); gq = gp; ip = &a;
    r[0] = sizeof copy; r[1] = sizeof lb + calls; r[2] = a * 10 + b; r[3] = la; r[4] = lb2; r[5] = gq.x + *ip;
    r[6] = cy; r[7] = (typeof(gp.y))300; r[8] = sizeof(typeof(gq)); FINISH(); }
)", 4, {10, 4, 21, 5, 70000, 70002, 9, 44, 5}},
    {"labels before a block's closing brace and before declarations", R"(
int r[3];
int f(int n) { int s = 0;
    while (n--) { if (n == 2) goto next; s++; next: }
    switch (n) { case -1: s += 100; default: }
    switch (s) { case 104: int k = 5; s += k; break; default: s = 0; }
    goto done;
done:
    int z = 1;
    return s + z; }
void main(void) { r[0] = f(5); r[1] = f(3); r[2] = f(0); FINISH(); }
)", 2, {110, 1, 1}},
    {"designators naming members of unnamed structures and unions inside others", R"(
struct reg { union { unsigned char byte; struct { unsigned char lo : 4, hi : 4; }; }; unsigned char other; };
struct reg r1 = { .other = 7, .byte = 0x5A }, r3 = { .lo = 1, 2, 9 };
struct pkt { unsigned char len; struct { unsigned char a, b; }; unsigned char tail; } p1 = { .b = 3, .tail = 9, .len = 1 };
unsigned char r[9];
void main(void) { struct reg r2 = { .hi = 3, .lo = 2 }; struct pkt p2 = { 4, .a = 5, 6, 7 };
    r[0] = r1.other; r[1] = r1.byte; r[2] = r3.byte; r[3] = r3.other; r[4] = p1.len + p1.a * 10;
    r[5] = p1.b * 10 + p1.tail; r[6] = r2.byte; r[7] = p2.len * 10 + p2.a; r[8] = p2.b * 10 + p2.tail; FINISH(); }
)", 1, {7, 0x5A, 0x21, 9, 1, 39, 0x32, 45, 67}, true},
    {"asm statements as other compilers' users spell them: __asm__, __asm, asm volatile", R"(
__asm__("; a line of the program's own");
unsigned char r[2];
void main(void) { r[0] = 1; __asm__ volatile ("nop"); r[0]++; __asm("nop"); asm volatile ("nop"); r[1] = r[0] + 1;
    FINISH(); }
)", 1, {2, 3}, true},
    {"hexadecimal floating constants", R"(
double d1 = 0x1p3, d2 = 0x1.8p1, d3 = 0x.4P+2, d4 = 0xAp-2;
float f5 = 0x1p-1f;
int r[5];
void main(void) { r[0] = (int)d1; r[1] = (int)(d2 * 10); r[2] = (int)(d3 * 10); r[3] = (int)(d4 * 10);
    r[4] = (int)(f5 * 100); FINISH(); }
)", 2, {8, 30, 10, 25, 50}},
};

// Element i of r, sign or not as the expected value is.
long element(const c_run &run, unsigned width, unsigned i, long want)
{
    // The element's bytes are gathered into v least significant first. With width 2 and bytes 0xFE
    // then 0xFF, v ends as 0xFFFE.
    unsigned long v = 0;
    // Byte k of element i lies at offset width*i+k in r. Each byte is masked to 8 bits before it
    // is shifted into place.
    for (unsigned k = 0; k < width; k++)
        v |= (unsigned long)(run.byte("r", width * i + k) & 0xFF) << (8 * k);
    // top is the element's sign bit: 0x80 for width 1 and 0x8000 for width 2.
    unsigned long top = 1ul << (8 * width - 1);
    // The value is sign-extended only when the expected value is negative and the sign bit is set.
    // For v=0xFFFE with width 2, subtracting 0x10000 gives -2. In every other case the raw
    // unsigned value is returned, which matches the masked expected value built by the caller.
    return want < 0 && (v & top) ? (long)v - (long)(top << 1) : (long)v;
}

// Every case is compiled and run, then all of its expected elements are checked. A failure to
// build or to reach FINISH stops the whole test at that case, so later cases are not tried.
TEST(CorpusRun, OrdinaryConstructsGiveTheirValues)
{
    NEEDS_SIMULATOR();
    for (const corpus_case &c : cases)
        for (const char *chip : {"16F877A", "16F505"}) {
            // The baseline core runs only the cases that ask for it; every other case is checked
            // on the 16F877A alone.
            if (std::string(chip) == "16F505" && !c.baseline_too)
                continue;
            // One call both builds the text for the chip and runs it in the simulator. status
            // carries the build's result, and finished reports whether FINISH was reached.
            c_run run = c_run_text(chip, c.text);
            // These are ASSERTs rather than EXPECTs because reading r from a run that did not
            // build or did not finish would give meaningless values.
            ASSERT_EQ(run.status, 0) << c.what << " on " << chip << "\n" << run.output;
            ASSERT_TRUE(run.finished) << c.what << " on " << chip << "\n" << run.log;
            for (unsigned i = 0; i < c.want.size(); i++) {
                long want = c.want[i];
                // Only non-negative values are masked. A negative one such as -5 in width 1 is
                // left as it is, and element sign-extends the byte 0xFB to meet it. Width 4 is
                // left unmasked.
                if (want >= 0 && c.width < 4)
                    want &= (1l << (8 * c.width)) - 1;
                // The unmasked c.want[i] is passed to element so that its sign decides whether the
                // element read back is sign-extended, while the comparison is made against the
                // masked want.
                EXPECT_EQ(element(run, c.width, i, c.want[i]), want) << c.what << " on " << chip << ": r[" << i << "]";
            }
        }
}

// The words of program memory a build used.
long program_words(const c_run &run)
{
    // Finds the build's report line of the form "Program space used <hex>h ( <decimal>)" and
    // returns the decimal count it captures.
    std::smatch m;
    static const std::regex used(R"(Program space\s+used\s+\w+h \(\s*(\d+)\))");
    // Returns -1 when the output holds no such line.
    return std::regex_search(run.output, m, used) ? std::stol(m[1]) : -1;
}

// A failed assertion stops the program in the library's __assert_fail, with
// interrupts disabled; one that holds lets it run on; NDEBUG takes the
// checks away; a program's own __assert_fail replaces the library's.
TEST(CorpusRun, AssertionsStopTheProgramInAKnownPlace)
{
    // The same body is built three ways by prepending a WANT or NDEBUG definition, and a fourth
    // way with the program's own __assert_fail. Each build is checked by how far it got, as shown
    // by the volatile after, and by where it stopped.
    NEEDS_SIMULATOR();
    // The first assert always holds. The second holds only when WANT is 3, so after reads 1 when
    // the program stopped at that second check and 2 when it ran through. GIE is set only under
    // _PIC14, so the later check that the failure handler cleared interrupts means something on
    // the 16F877A.
    const std::string body = R"(
#include <assert.h>
static_assert(sizeof(long) == 4, "long");
volatile unsigned char after;
unsigned char v = 3;
void main(void) {
#ifdef _PIC14
    GIE = 1;
#endif
    assert(v == 3); after = 1; assert(v == WANT); after = 2; FINISH(); }
)";
    for (const char *chip : {"16F877A", "16F505"}) {
        // Built with WANT 3, both checks hold. The run must finish with after at 2 and without any
        // warning in the build output.
        c_run holds = c_run_text(chip, "#define WANT 3\n" + body);
        ASSERT_EQ(holds.status, 0) << chip << holds.output;
        EXPECT_TRUE(holds.finished) << chip << holds.log;
        EXPECT_EQ(holds.byte("after"), 2) << chip;
        EXPECT_EQ(holds.output.find("warning"), std::string::npos) << chip << holds.output;

        // Built with WANT 4, the second check fails. The run must never reach FINISH, and after
        // must stay at 1.
        c_run fails = c_run_text(chip, "#define WANT 4\n" + body);
        ASSERT_EQ(fails.status, 0) << chip << fails.output;
        EXPECT_FALSE(fails.finished) << chip;
        EXPECT_EQ(fails.byte("after"), 1) << chip;
        // The handler's address is looked up under either of the two symbol names, whichever the
        // build produced.
        auto at = fails.symbols.find("entry____assert_fail");
        if (at == fails.symbols.end())
            at = fails.symbols.find("___assert_fail");
        ASSERT_NE(at, fails.symbols.end()) << chip;
        // The byte at data address 0x02 is read as the stopped program counter. The function's end
        // symbol gives the upper limit of the range it must fall in.
        unsigned pcl = fails.ram.at(0x02), end = fails.symbols.at("__end_of___assert_fail");
        ASSERT_LT(end, 0x100u) << chip;   // the program counter is its low byte
        // (the loop is the function's last word: while its goto runs, the
        // fetch has moved the counter one past it)
        EXPECT_TRUE(pcl >= at->second && pcl <= end) << chip << ": stopped at " << pcl;
        // The interrupt check is made only on the 16F877A, the one chip whose body set GIE. The
        // top bit of the byte at 0x0B must be clear after the failure.
        if (std::string(chip) == "16F877A") {
            EXPECT_EQ(fails.ram.at(0x0B) & 0x80, 0u) << "interrupts still enabled";
        }

        // Defining NDEBUG before assert.h is included removes both checks. The failing condition
        // is therefore never tested: the run finishes with after at 2, and the build must use
        // fewer program words than the one whose checks hold.
        c_run off = c_run_text(chip, "#define NDEBUG\n#define WANT 4\n" + body);
        ASSERT_EQ(off.status, 0) << chip << off.output;
        EXPECT_TRUE(off.finished) << chip;
        EXPECT_EQ(off.byte("after"), 2) << chip;
        EXPECT_EQ(off.output.find("warning"), std::string::npos) << chip << off.output;
        // Both counts come from program_words, so this comparison depends on each build's output
        // containing the report line.
        EXPECT_LT(program_words(off), program_words(holds)) << chip;

        // The program's own __assert_fail sets stopped to 7 and then loops forever. Finding 7
        // there, with after still at 1 and the run unfinished, shows that the failed check called
        // this definition and not the library's.
        c_run own = c_run_text(chip, "#define WANT 4\nvolatile unsigned char stopped;\n"
                                     "char __assert_fail(void) { stopped = 7; for (;;) continue; }\n" + body);
        ASSERT_EQ(own.status, 0) << chip << own.output;
        EXPECT_FALSE(own.finished) << chip;
        EXPECT_EQ(own.byte("stopped"), 7) << chip;
        EXPECT_EQ(own.byte("after"), 1) << chip;
    }
}

// The standard headers' macros used as C means them draw no warning.
TEST(CorpusRun, StandardMacrosDrawNoWarning)
{
    // The expected offsets follow from the layout below: tag takes 1 byte, vals takes three 2-byte
    // ints, and each sub element holds 4 chars.
    NEEDS_SIMULATOR();
    c_run run = c_run_text("16F877A", R"(
#include <stddef.h>
#include <stdbool.h>
#include <assert.h>
struct rec { unsigned char tag; int vals[3]; struct { char name[4]; } sub[2]; };
static_assert(offsetof(struct rec, vals) == 1, "vals");
unsigned char r[4];
void main(void) { bool ok = true; unsigned char *p = NULL; assert(ok && p == NULL);
    r[0] = offsetof(struct rec, vals); r[1] = offsetof(struct rec, sub); r[2] = offsetof(struct rec, sub[1].name);
    r[3] = offsetof(struct rec, vals[2]); FINISH(); }
)");
    ASSERT_EQ(run.status, 0) << run.output;
    // The warning check comes before the run checks, so a warning is reported even when the run
    // itself succeeds.
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    ASSERT_TRUE(run.finished) << run.log;
    EXPECT_EQ(run.byte("r", 0), 1);
    // sub starts after tag and the three ints, at 1+3*2=7.
    EXPECT_EQ(run.byte("r", 1), 1 + 3 * 2);
    // sub[1].name adds one sub element of 4 bytes: 7+4=11.
    EXPECT_EQ(run.byte("r", 2), 1 + 3 * 2 + 4);
    // vals[2] is two ints past vals: 1+2*2=5.
    EXPECT_EQ(run.byte("r", 3), 1 + 2 * 2);
}

// A value cast to void is discarded on purpose: an unused parameter named
// by (void), a choice whose one arm does nothing, a call whose value is not
// wanted. None draws a warning of code lost; each call still runs.
TEST(CorpusRun, ValuesCastToVoidDrawNoWarning)
{
    // With x at 1, the first conditional picks its (void)0 arm and does not call g. The second,
    // testing !x, calls g, and the plain (void)g() calls it again, so calls must reach 2. handler
    // runs once, bringing r[0] to 1, and x is left at 1.
    NEEDS_SIMULATOR();
    c_run run = c_run_text("16F877A", R"(
volatile unsigned char vr;
unsigned char x, calls, r[3];
unsigned char g(void) { return ++calls; }
void handler(unsigned char arg) { (void)arg; r[0]++; }
void main(void) {
    x = 1;
    handler(7);
    x ? (void)0 : (void)g();
    !x ? (void)0 : (void)g();
    (void)g();
    (void)vr;
    r[1] = calls;
    r[2] = x;
    FINISH();
}
)");
    ASSERT_EQ(run.status, 0) << run.output;
    // No line of the build's output may contain the word warning: none of the discarded values
    // counts as lost code.
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    ASSERT_TRUE(run.finished) << run.log;
    EXPECT_EQ(run.byte("r", 0), 1);
    EXPECT_EQ(run.byte("r", 1), 2);
    EXPECT_EQ(run.byte("r", 2), 1);
}

// What the target cannot do, and what is not C, is refused by number.
TEST(CorpusRun, WhatCannotBeDoneIsRefusedByNumber)
{
    // Each text must fail to build on the 16F877A, and its output must carry the expected number
    // in parentheses. No run's results are read.
    NEEDS_SIMULATOR();
    const struct {
        const char *text;
        const char *message;
    } rows[] = {
        {"void f(unsigned char n) { unsigned char a[n]; a[0] = n; }\nvoid main(void) { f(3); }\n", "(1841)"},
        {"_Alignas(4) unsigned char buf[4];\nvoid main(void) { buf[0] = 1; }\n", "(1842)"},
        {"enum { PSZ = sizeof(char *) };\nvoid main(void) { }\n", "(1840)"},
        {"int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }\nint r;\nvoid main(void) { r = fact(5); }\n", "(471)"},
        {"struct e {};\nvoid main(void) { }\n", "(1532)"},
        {"int r;\nvoid main(void) { r = 'ab'; }\n", "(226)"},
        // plain char is unsigned char: the two cannot be told apart
        {"char c; int y = _Generic(c, char: 1, unsigned char: 2);\nvoid main(void) { y++; }\n", "(1843)"},
        // a range's value made once per element: a designator into each, a value known only when run
        {"struct pt { int x, y; };\nstruct pt a[4] = { [0 ... 2].y = 1 };\nvoid main(void) { }\n", "(1854)"},
        {"int g;\nvoid main(void) { int a[4] = { [0 ... 2] = g }; g = a[1]; }\n", "(1854)"},
        {"int a[4] = { [3 ... 1] = 1 };\nvoid main(void) { }\n", "(1854)"},
        {"int r;\nvoid main(void) { switch (r) { case 5 ... 1: r++; } }\n", "(1854)"},
    };
    // EXPECT rather than ASSERT is used, so every row is checked even after one of them fails.
    for (const auto &row : rows) {
        c_run run = c_run_text("16F877A", row.text);
        // A nonzero status is required as well as the message, so a text that only draws the
        // number as a warning and still builds fails the row.
        EXPECT_NE(run.status, 0) << row.text;
        EXPECT_NE(run.output.find(row.message), std::string::npos) << row.text << run.output;
    }
}

} // namespace
