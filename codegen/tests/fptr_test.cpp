// Calls through function pointers compiled by the installed chain and run
// in gpsim on the 16F877A: arguments of every width and number, values of
// two and four bytes, pointers in tables, structures and parameters, calls
// through pointers inside functions called through pointers. Every
// expected value is worked out here, on the host, by the same functions.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

void tool_exit(int) {}

namespace {

c_run run_main(const std::string &text)
{
    c_program p;
    p.files.push_back({"main.c", text});
    return c_compile_and_run(p);
}

// `bytes` bytes of a global from `offset` on, least significant first.
uint32_t at(const c_run &r, const char *name, unsigned offset, unsigned bytes)
{
    uint32_t v = 0;
    for (unsigned k = 0; k < bytes; k++)
        v |= (uint32_t)(r.byte(name, offset + k) & 0xFF) << (8 * k);
    return v;
}

// The functions of the first program, on the host.
uint8_t h_seven() { return 7; }
uint8_t h_twice(uint8_t x) { return (uint8_t)(x + x); }
int16_t h_add(int16_t x, int16_t y) { return (int16_t)(x + y); }
int16_t h_sub(int16_t x, int16_t y) { return (int16_t)(x - y); }
int16_t h_mix(uint8_t a, int16_t b, uint8_t c) { return (int16_t)(a * 3 - b + c); }
int32_t h_scale(int32_t v) { return v * 3 + 1; }
int32_t h_negate(int32_t v) { return -v; }
uint16_t h_wide(uint8_t x) { return (uint16_t)(x * 300u); }
int32_t h_sum4(int32_t a, int32_t b) { return a - 2 * b; }
struct h_pt { int16_t x; int16_t y; };
int16_t h_len(const h_pt *p) { return (int16_t)(p->x + p->y); }
int16_t h_area(const h_pt *p) { return (int16_t)(p->x * p->y); }

// Tables of pointers called with no argument, a byte, two ints, three
// parameters, a long and a pointer to a structure, returning bytes, ints
// and longs; pointers in structures and compared; arguments that are
// calls themselves; a long argument with a byte one before it.
TEST(FunctionPointerCalls, ArgumentsAndValuesOfEveryWidth)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
struct pt { int x; int y; };
unsigned char seven(void) { return 7; }
unsigned char twice(unsigned char x) { return x + x; }
int add(int x, int y) { return x + y; }
int sub(int x, int y) { return x - y; }
int mix(unsigned char a, int b, unsigned char c) { return a * 3 - b + c; }
long scale(long v) { return v * 3 + 1; }
long negate(long v) { return -v; }
unsigned int wide(unsigned char x) { return x * 300u; }
long sum4(long a, long b) { return a - 2 * b; }
int len(const struct pt *p) { return p->x + p->y; }
int area(const struct pt *p) { return p->x * p->y; }
int (*const ops[2])(int, int) = {add, sub};
long (*lops[2])(long);
int (*shape)(const struct pt *);
struct holder { unsigned char tag; int (*f)(unsigned char, int, unsigned char); long (*g)(long, long); } h;
unsigned char (*g0)(void) = seven;
unsigned int (*gw)(unsigned char) = wide;
struct pt box = {12, -5};
unsigned char r0, same, differ;
int r2[4], rs[2], rm;
long r4[3], rl;
unsigned int rw;
void main(void)
{
    unsigned char i;
    int keep = 1234;
    lops[0] = scale;
    lops[1] = negate;
    h.f = mix;
    h.g = sum4;
    r0 = g0() + (unsigned char)twice(3);
    for (i = 0; i < 2; i++)
        r2[i] = ops[i](1000, -77);
    r2[2] = ops[0](ops[1](50, 8), 300);
    r2[3] = keep;
    for (i = 0; i < 2; i++)
        r4[i] = lops[i](-100000L + i);
    r4[2] = lops[0](lops[1](7));
    rm = h.f(200, -3000, 9);
    rl = h.g(123456789L, -1000000L);
    rw = gw(211);
    shape = len;
    rs[0] = shape(&box);
    shape = area;
    rs[1] = shape(&box);
    same = (shape == area) + (h.f == mix) * 2 + (lops[0] == scale) * 4;
    differ = (shape != len) + (lops[1] != lops[0]) * 2;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r0"), h_seven() + h_twice(3));
    int16_t r2[4] = {h_add(1000, -77), h_sub(1000, -77), h_add(h_sub(50, 8), 300), 1234};
    for (unsigned i = 0; i < 4; i++)
        EXPECT_EQ((int16_t)at(r, "r2", 2 * i, 2), r2[i]) << "r2[" << i << "]";
    int32_t r4[3] = {h_scale(-100000), h_negate(-99999), h_scale(h_negate(7))};
    for (unsigned i = 0; i < 3; i++)
        EXPECT_EQ((int32_t)at(r, "r4", 4 * i, 4), r4[i]) << "r4[" << i << "]";
    EXPECT_EQ((int16_t)at(r, "rm", 0, 2), h_mix(200, -3000, 9));
    EXPECT_EQ((int32_t)at(r, "rl", 0, 4), h_sum4(123456789, -1000000));
    EXPECT_EQ(at(r, "rw", 0, 2), h_wide(211));
    h_pt box = {12, -5};
    EXPECT_EQ((int16_t)at(r, "rs", 0, 2), h_len(&box));
    EXPECT_EQ((int16_t)at(r, "rs", 2, 2), h_area(&box));
    EXPECT_EQ(r.byte("same"), 7);
    EXPECT_EQ(r.byte("differ"), 3);
}

// A pointer that reaches functions of one shape whose frames differ in
// size (no autos, a few, an array), called in a loop: the caller's locals
// and the arguments of every call survive, whichever function runs.
int16_t h_step0(int16_t v, uint8_t k) { return (int16_t)(v + k); }
int16_t h_step1(int16_t v, uint8_t k)
{
    int16_t a = (int16_t)(v * 2), b = (int16_t)(a - k);
    return (int16_t)(b ^ 0x55);
}
int16_t h_step2(int16_t v, uint8_t k)
{
    uint8_t t[6];
    int16_t s = 0;
    for (uint8_t i = 0; i < 6; i++)
        t[i] = (uint8_t)(k + i);
    for (uint8_t i = 0; i < 6; i++)
        s = (int16_t)(s + t[i]);
    return (int16_t)(v - s);
}

TEST(FunctionPointerCalls, TargetsOfDifferentFramesInALoop)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
int step0(int v, unsigned char k) { return v + k; }
int step1(int v, unsigned char k) { int a = v * 2, b = a - k; return b ^ 0x55; }
int step2(int v, unsigned char k)
{
    unsigned char t[6], i;
    int s = 0;
    for (i = 0; i < 6; i++)
        t[i] = k + i;
    for (i = 0; i < 6; i++)
        s += t[i];
    return v - s;
}
int (*const steps[3])(int, unsigned char) = {step0, step1, step2};
int trace[9];
long guard;
void main(void)
{
    unsigned char i, k = 3;
    int v = 100;
    long mark = 0x12345678L;
    int (*p)(int, unsigned char);
    for (i = 0; i < 9; i++) {
        p = steps[i % 3];
        v = p(v, k);
        trace[i] = v;
        k += 7;
    }
    guard = mark;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int16_t (*steps[3])(int16_t, uint8_t) = {h_step0, h_step1, h_step2};
    int16_t v = 100;
    uint8_t k = 3;
    for (unsigned i = 0; i < 9; i++) {
        v = steps[i % 3](v, k);
        EXPECT_EQ((int16_t)at(r, "trace", 2 * i, 2), v) << "call " << i;
        k = (uint8_t)(k + 7);
    }
    EXPECT_EQ(at(r, "guard", 0, 4), 0x12345678u);
}

// Calls through pointers inside functions that are called through
// pointers (of another shape), and a comparison passed as a callback to a
// sort written in C, as qsort is given one.
int32_t h_apply(int16_t (*f)(int16_t, int16_t), int16_t a, int16_t b) { return (int32_t)f(a, b) * 1000 + a; }
int16_t h_max(int16_t a, int16_t b) { return a > b ? a : b; }
int16_t h_min(int16_t a, int16_t b) { return a < b ? a : b; }

TEST(FunctionPointerCalls, NestedCallsAndCallbacks)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
int max(int a, int b) { return a > b ? a : b; }
int min(int a, int b) { return a < b ? a : b; }
long apply_max(int a, int b) { int (*f)(int, int) = max; return (long)f(a, b) * 1000 + a; }
long apply_min(int a, int b) { int (*f)(int, int) = min; return (long)f(a, b) * 1000 + a; }
long (*outer[2])(int, int) = {apply_max, apply_min};
long got[4];
int by_value(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}
int by_low_byte(const void *a, const void *b)
{
    return (int)*(const unsigned char *)a - (int)*(const unsigned char *)b;
}
void sort(int *v, unsigned char n, int (*cmp)(const void *, const void *))
{
    unsigned char i, j;
    int t;
    for (i = 1; i < n; i++)
        for (j = i; j > 0 && cmp(&v[j - 1], &v[j]) > 0; j--) {
            t = v[j];
            v[j] = v[j - 1];
            v[j - 1] = t;
        }
}
int a[7] = {300, -5, 17, 0x1201, -300, 0x0102, 4};
int b[7] = {300, -5, 17, 0x1201, -300, 0x0102, 4};
void main(void)
{
    unsigned char i;
    for (i = 0; i < 2; i++) {
        got[2 * i] = outer[i](-40, 25);
        got[2 * i + 1] = outer[i](700, -9);
    }
    sort(a, 7, by_value);
    sort(b, 7, by_low_byte);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int16_t (*inner[2])(int16_t, int16_t) = {h_max, h_min};
    for (unsigned i = 0; i < 2; i++) {
        EXPECT_EQ((int32_t)at(r, "got", 8 * i, 4), h_apply(inner[i], -40, 25)) << i;
        EXPECT_EQ((int32_t)at(r, "got", 8 * i + 4, 4), h_apply(inner[i], 700, -9)) << i;
    }
    std::vector<int16_t> a = {300, -5, 17, 0x1201, -300, 0x0102, 4}, b = a;
    std::stable_sort(a.begin(), a.end());
    std::stable_sort(b.begin(), b.end(), [](int16_t x, int16_t y) { return (uint8_t)x < (uint8_t)y; });
    for (unsigned i = 0; i < 7; i++) {
        EXPECT_EQ((int16_t)at(r, "a", 2 * i, 2), a[i]) << "a[" << i << "]";
        EXPECT_EQ((int16_t)at(r, "b", 2 * i, 2), b[i]) << "b[" << i << "]";
    }
}

// A structure passed by value and one returned, a function without a value
// given a long and an int, a wide value nobody reads (the function still
// runs, once) and one returned as it comes, and a string constant passed
// in the block (the function reads it from program memory).
TEST(FunctionPointerCalls, StructuresAndValuesNotRead)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
struct pr { int a; int b; };
struct sm { unsigned char lo, hi; };
long total;
int sumpr(struct pr p, unsigned char k) { return p.a - p.b + k; }
struct sm split(int v) { struct sm s; s.lo = v & 0xFF; s.hi = v >> 8; return s; }
void acc(long v, int w) { total += v - w; }
long noisy(long v) { total += 1; return v; }
int (*fs)(struct pr, unsigned char) = sumpr;
struct sm (*fsp)(int) = split;
void (*fa)(long, int) = acc;
long (*fn)(long) = noisy;
long via(long v) { return fn(v); }
unsigned char at(unsigned char k, const char *s) { return s[k]; }
unsigned char (*pat)(unsigned char, const char *) = at;
int r1;
struct sm r2;
long r3;
unsigned char r4;
void main(void)
{
    struct pr p;
    p.a = 1000;
    p.b = -21;
    r1 = fs(p, 7);
    r2 = fsp(0x1234);
    fa(100000L, 5);
    fa(-3L, 300);
    fn(5L);
    r3 = via(-77777L);
    r4 = pat(4, "hello");
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ((int16_t)at(r, "r1", 0, 2), 1000 + 21 + 7);
    EXPECT_EQ(at(r, "r2", 0, 2), 0x1234u);
    EXPECT_EQ((int32_t)at(r, "total", 0, 4), (100000 - 5) + (-3 - 300) + 2);
    EXPECT_EQ((int32_t)at(r, "r3", 0, 4), -77777);
    EXPECT_EQ(r.byte("r4"), 'o');
}

// The 16F877A returns through an 8-level stack. A call through a pointer
// takes a level for the dispatcher; the stub of a function with a wide
// value calls it, a level more, while a byte's stub jumps: at the end of
// seven nested calls the wide one would pass the levels, so some of the
// nested functions are entered by jumps, and the program runs right.
TEST(FunctionPointerCalls, StackLevelsOfTheStubsAreCounted)
{
    NEEDS_SIMULATOR();
    std::string text = "int wide(unsigned char x) { return x * 2; }\nunsigned char narrow(unsigned char x) { return x; }\n"
                       "int (*pw)(unsigned char) = wide;\nunsigned char (*pn)(unsigned char) = narrow;\nint r;\n"
                       "void f7(void) { r = pw(3) + pn(4); }\n";
    for (int i = 6; i >= 1; i--)
        text += "void f" + std::to_string(i) + "(void) { r++; f" + std::to_string(i + 1) + "(); }\n";
    text += "void main(void) { f1(); FINISH(); }\n";
    c_program p;
    p.files.push_back({"main.c", text});
    p.calls_kept = true;   // the chain f1..f7 stays calls
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.output.find("(1258)"), std::string::npos) << r.output;
    EXPECT_EQ((int16_t)at(r, "r", 0, 2), 3 * 2 + 4);
    EXPECT_TRUE(r.symbols.count("jmptab")) << "no function was entered by a jump";
}

// The interrupt's own table of tasks, called through pointers whose block
// and functions main's code never reaches, while main calls through
// pointers of another shape in a loop that the timer interrupts many times
// (the stubs pass a byte argument through FSR, which the interrupt keeps).
TEST(FunctionPointerCalls, TheInterruptsOwnTableOfTasks)
{
    c_run r = run_main(R"(typedef void (*task_t)(unsigned char);
typedef int (*op_t)(int, int);
volatile unsigned char c1, c2, ticks;
unsigned char arr[16];
void t1(unsigned char k) { c1 += k; }
void t2(unsigned char k) { c2 ^= k; }
task_t tasks[2] = { t1, t2 };
int add(int a, int b) { return a + b; }
int sub(int a, int b) { return a - b; }
op_t ops[2] = { add, sub };
int acc;
void interrupt isr(void) { if (T0IF) { T0IF = 0; tasks[ticks & 1](ticks + 1); ticks++; } }
void main(void) {
    unsigned int i;
    OPTION_REG = 0x00; T0IE = 1; GIE = 1;
    for (i = 0; i < 700; i++) { acc = ops[i & 1](acc, (int)i); arr[i & 15] += (unsigned char)i; }
    GIE = 0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int16_t acc = 0;
    uint8_t arr[16] = {};
    for (int i = 0; i < 700; i++) {
        acc = (int16_t)(i & 1 ? acc - i : acc + i);
        arr[i & 15] = (uint8_t)(arr[i & 15] + i);
    }
    EXPECT_EQ((int16_t)at(r, "acc", 0, 2), acc);
    for (unsigned k = 0; k < 16; k++)
        EXPECT_EQ(r.byte("arr", k), arr[k]) << k;
    unsigned ticks = r.byte("ticks");
    EXPECT_GT(ticks, 50u);   // the interrupt came often, inside main's calls too
    EXPECT_LT(ticks, 250u);  // (and its count did not wrap)
    uint8_t c1 = 0, c2 = 0;
    for (unsigned t = 0; t < ticks; t++)
        t & 1 ? c2 ^= (uint8_t)(t + 1) : c1 = (uint8_t)(c1 + t + 1);
    EXPECT_EQ(r.byte("c1"), c1);
    EXPECT_EQ(r.byte("c2"), c2);
}

// The run-time library's qsort and bsearch, each given a comparison of
// the same shape: the comparisons' frames lie in another bank than their
// argument block, so the stubs copy the arguments and the value across
// banks (the key of the search a pointer into program memory).
TEST(FunctionPointerCalls, StubsCopyAcrossBanks)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
#include <stdlib.h>
typedef struct { int key; unsigned char tag; } rec_t;
rec_t recs[6];
int sorted[6];
signed char hits[3];
static int by_key(const void *a, const void *b)
{
    const rec_t *x = a, *y = b;
    return x->key < y->key ? -1 : x->key > y->key;
}
static int cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}
void main(void)
{
    static const int keys[3] = {155, -200, 300};
    unsigned char i;
    for (i = 0; i < 6; i++) {
        recs[i].key = (int)(i * 97) % 50 - 20;
        recs[i].tag = 'a' + i;
    }
    qsort(recs, 6, sizeof recs[0], by_key);
    for (i = 0; i < 6; i++)
        sorted[i] = recs[i].key * 10 + recs[i].tag - 'a';
    for (i = 0; i < 3; i++) {
        int *p = bsearch(&keys[i], sorted, 6, sizeof(int), cmp_int);
        hits[i] = p ? (signed char)(p - sorted) : -1;
    }
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    std::vector<std::pair<int16_t, uint8_t>> recs;
    for (unsigned i = 0; i < 6; i++)
        recs.push_back({(int16_t)((int16_t)(i * 97) % 50 - 20), (uint8_t)i});
    std::sort(recs.begin(), recs.end());
    std::vector<int16_t> sorted;
    for (unsigned i = 0; i < 6; i++) {
        sorted.push_back((int16_t)(recs[i].first * 10 + recs[i].second));
        EXPECT_EQ((int16_t)at(r, "sorted", 2 * i, 2), sorted.back()) << i;
    }
    const int16_t keys[3] = {155, -200, 300};
    for (unsigned i = 0; i < 3; i++) {
        auto it = std::find(sorted.begin(), sorted.end(), keys[i]);
        int8_t hit = it == sorted.end() ? -1 : (int8_t)(it - sorted.begin());
        EXPECT_EQ((int8_t)r.byte("hits", i), hit) << i;
    }
}

// A stub that calls its function copies the value into the argument block
// after the return, selecting the block's bank: when the frames lie in
// several banks (here main's and the block in bank 0, f0's in bank 3) the
// call through the pointer returns with the block's bank bits, not f0's,
// and the bank-3 object written after it must select its bank in full.
TEST(FunctionPointerCalls, BankBitsAfterAStubThatCopiesTheValue)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.chip = "16F877A";
    p.options = "--ram=default,-20-5F";
    p.files.push_back({"main.c", R"(
struct {
    unsigned char pad[70];
    unsigned long r3;
    unsigned int r0;
} gv @ 0x190;
unsigned char fill2[90] @ 0x110;
unsigned char fill1[56] @ 0xA2;
unsigned char com[13] @ 0x71;
unsigned long got @ 0xE0;
unsigned short long f0(void)
{
    long a0 = (long)gv.r0 * 3;
    a0 ^= gv.r3 >> 3;
    return a0;
}
unsigned short long (*pf_f0)(void) @ 0xA0;
void main(void)
{
    unsigned long x = 0x12345678, y = 0x0F0F0F0F, z = 0x33;
    unsigned int w = fill2[1] + 5;
    pf_f0 = f0;
    fill1[0] = com[0];
    gv.r3 = 0x10;
    gv.r0 = 7;
    pf_f0();
    gv.r3++;
    gv.r0 = pf_f0();
    x += y ^ z;
    got = gv.r3 + gv.r0 + x + w;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint32_t r3 = 0x11, r0 = (uint32_t)((7 * 3) ^ (r3 >> 3)) & 0xFFFF;
    uint32_t x = 0x12345678u + (0x0F0F0F0Fu ^ 0x33u);
    EXPECT_EQ(r.value("got", 4), (unsigned long)(r3 + r0 + x + 5));
    EXPECT_EQ(r.byte("gv", 70), 0x11);   // gv.r3's low byte, counted in its own bank
}

// A truth value passed to an int parameter through a pointer (the code
// types a comparison, !, && and || as a bit): stored as the int the
// function's block of its shape takes.
TEST(FunctionPointerCalls, TruthValuesAsArguments)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(int y = 5, z = 3;
int r[4];
int f0(int a, int b) { return a * 4 + b; }
int (*pf)(int, int) = f0;
void main(void) {
    r[0] = pf(10, y > z);
    r[1] = pf(y < z, !z);
    r[2] = pf(y && z, y || 0);
    r[3] = pf(1000, (long)y);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const int16_t want[4] = {41, 0, 5, 4005};
    for (unsigned k = 0; k < 4; k++)
        EXPECT_EQ((int16_t)at(r, "r", 2 * k, 2), want[k]) << k;
}

// & | ^ of truth values, and a comma or a choice ending in truth values,
// passed to an int parameter through a pointer: C's int of 0 or 1, which
// the code types as a bit and may hold as a byte of 0 or 1 (an operand
// with an effect, g8 = 4): the argument keeps the int's slot of the call's
// shape, not W's byte, on both cores.
TEST(FunctionPointerCalls, TruthValuesCombinedByAndOrXor)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(unsigned char g8;
unsigned int g16;
long g32;
unsigned int r[8];
bit b1, b2;
unsigned int f(int p0, unsigned int p1, unsigned int p2) { return p0 * 3 + p1 * 5 + p2 * 7 + 1; }
unsigned int (*pf)(int, unsigned int, unsigned int) = f;
void main(void) {
    g16 = 0; g32 = 5; g8 = 9; b1 = 1; b2 = 0;
    r[0] = pf((!(g16 || g32)) | ((g8 = 4) || b2), 100, 200);
    r[1] = pf((!(g16 || g32)) & ((g8 = 5) || b2), 100, 200);
    r[2] = pf((g16 < 3) ^ (g8 == 5), 100, 200);
    r[3] = pf(b1 | (g8 > 2), 100, 200);
    r[4] = pf((g16 == 0) & ((g8 = 6) || g16), 7, pf((g32 > 4) | !b1, 2, 3));
    r[5] = g8;
    r[6] = pf((g16 = 2, g16 > 1) & (g8 == 6), 1, 1);
    r[7] = pf(g8 ? g16 < 3 : g16 > 3, 1, 1);
    FINISH();
}
)";
    auto f = [](int p0, unsigned p1, unsigned p2) { return (uint16_t)(p0 * 3 + p1 * 5 + p2 * 7 + 1); };
    const uint16_t want[8] = {f(1, 100, 200), f(0, 100, 200), f(0, 100, 200), f(1, 100, 200),
                              f(1, 7, f(1, 2, 3)), 6, f(1, 1, 1), f(1, 1, 1)};
    for (const char *chip : {"16F877A", "16F505"}) {
        SCOPED_TRACE(chip);
        if (!c_can_simulate(chip))
            continue;
        c_program p;
        p.files.push_back({"main.c", text});
        p.chip = chip;
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        for (unsigned k = 0; k < 8; k++)
            EXPECT_EQ(at(r, "r", 2 * k, 2), want[k]) << k;
    }
}

// Tables of tasks both main's loop and a Timer0 interrupt firing often
// call through pointers: the interrupt's calls store into a block of its
// own and go on to copies of the tasks, so an interrupt inside a call of
// main's leaves that call's arguments, locals and value alone. A static
// local stays one object for both sides; a task itself calls through a
// pointer of another shape; pointers the one side stores the other calls
// and compares.
int16_t h_task(unsigned k, int16_t a, uint8_t b)
{
    switch (k % 4) {
    case 0: return (int16_t)(a + b);
    case 1: return (int16_t)(a * 3 + b);          // the static k of mix, 3
    case 2: return (int16_t)(a - 2 * b);
    default: return (int16_t)(a + (b & 1 ? b ^ 0x55 : (uint8_t)(b + 7)) + 1);   // via: a small task's value
    }
}

TEST(FunctionPointerCalls, TasksBothSidesCallThroughPointers)
{
    NEEDS_SIMULATOR();
    const char *text = R"(typedef int (*op_t)(int, unsigned char);
typedef unsigned char (*small_t)(unsigned char);
volatile unsigned int ticks;
int isum, acc, back;
unsigned char same;
op_t last, given;
unsigned char plus7(unsigned char a) { return a + 7; }
unsigned char flip(unsigned char a) { return a ^ 0x55; }
small_t smalls[2] = { plus7, flip };
int add(int a, unsigned char b) { return a + b; }
int mix(int a, unsigned char b) { static unsigned char k = 3; return a * k + b; }
int sub(int a, unsigned char b) { int d = b; d += d; return a - d; }
int via(int a, unsigned char b) { int v = smalls[b & 1](b); return a + v + 1; }
op_t ops[4] = { add, mix, sub, via };
void interrupt isr(void) {
    if (T0IF) {
        T0IF = 0;
        unsigned char t = ticks;
        isum = ops[t & 3](isum, t);
        last = ops[t & 3];
        if (given == sub)
            back = given(back, 1);
        ticks++;
    }
}
void main(void) {
    unsigned int i;
    given = sub;
    OPTION_REG = 0x00; T0IE = 1; GIE = 1;
    for (i = 0; i < 400; i++)
        acc = ops[i & 3](acc, (unsigned char)i) + smalls[i & 1](0) - smalls[i & 1](0);
    GIE = 0;
    same = last == ops[(ticks - 1) & 3];
    acc = last(acc, 2);
    FINISH();
}
)";
    for (const char *chip : {"16F877A", "16F628A"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", text});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        unsigned ticks = (unsigned)at(r, "ticks", 0, 2);
        EXPECT_GT(ticks, 40u) << chip;   // the interrupt came often, inside main's calls too
        int16_t acc = 0, isum = 0, back = 0;
        for (unsigned i = 0; i < 400; i++)
            acc = h_task(i, acc, (uint8_t)i);
        for (unsigned t = 0; t < ticks; t++) {
            isum = h_task(t, isum, (uint8_t)t);
            back = (int16_t)(back - 2);
        }
        acc = h_task((ticks - 1) & 3, acc, 2);
        EXPECT_EQ((int16_t)at(r, "acc", 0, 2), acc) << chip;
        EXPECT_EQ((int16_t)at(r, "isum", 0, 2), isum) << chip;
        EXPECT_EQ((int16_t)at(r, "back", 0, 2), back) << chip;
        EXPECT_EQ(r.byte("same"), 1) << chip;
    }
}

// Library functions whose address is taken, called through pointers by
// both sides: the interrupt's dispatcher goes on to their copies too.
TEST(FunctionPointerCalls, LibraryFunctionsBothSidesCallThroughPointers)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(#include <stdlib.h>
#include <ctype.h>
typedef int (*un_t)(int);
volatile unsigned int ticks;
int isum, acc;
int neg3(int x) { return -x * 3; }
un_t fs[3] = { abs, toupper, neg3 };
int arg(unsigned char k, unsigned int i) { return k == 0 ? -(int)i : k == 1 ? 'a' + (i & 7) : (int)i; }
void interrupt isr(void) {
    if (T0IF) { T0IF = 0; unsigned char t = ticks, k = t % 3; isum += fs[k](arg(k, t)); ticks++; }
}
void main(void) {
    unsigned int i;
    OPTION_REG = 0; T0IE = 1; GIE = 1;
    for (i = 0; i < 300; i++)
        acc += fs[i % 3](arg(i % 3, i));
    GIE = 0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto f = [](unsigned k, unsigned i) {
        return (int16_t)(k == 0 ? (int)i : k == 1 ? 'A' + (int)(i & 7) : -3 * (int)i);
    };
    unsigned ticks = (unsigned)at(r, "ticks", 0, 2);
    EXPECT_GT(ticks, 20u);
    int16_t acc = 0, isum = 0;
    for (unsigned i = 0; i < 300; i++)
        acc = (int16_t)(acc + f(i % 3, i));
    for (unsigned t = 0; t < ticks; t++)
        isum = (int16_t)(isum + f((uint8_t)t % 3, (uint8_t)t));
    EXPECT_EQ((int16_t)at(r, "acc", 0, 2), acc);
    EXPECT_EQ((int16_t)at(r, "isum", 0, 2), isum);
}

// The class the debug file gives a variable's (or parameter's) pointer:
// the character after its '.', '-' when it has none, '?' when it is not
// there.
char pointer_class(const c_run &r, const std::string &name)
{
    std::string sdb = tool_read(r.dir + "/main.sdb");
    size_t at = sdb.find("[v " + name + " `*");
    if (at == std::string::npos)
        return '?';
    at += name.size() + 6;
    return sdb[at] == '.' ? sdb[at + 1] : '-';
}

// One-byte classes of RAM alone, and of constant data alone.
bool ram_class(char c) { return strchr("02xyC", c) != nullptr; }

// The library's sort is given one comparison, which only ever sees RAM;
// its search a key in constant data and another comparison: the first
// comparison's pointers stay one byte of RAM, the second's key one byte
// of constant data, and the whole program keeps one-byte pointers.
TEST(FunctionPointerTargets, SortAndSearchHandEachComparisonItsOwnData)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(#include <stdlib.h>
int vals[8];
signed char found[3];
unsigned char psize;
static int by_val(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}
static int by_key(const void *k, const void *e)
{
    int x = *(const int *)k, y = *(const int *)e;
    return x < y ? -1 : x > y;
}
void main(void)
{
    static const int init[8] = {40, -7, 1000, 3, -300, 8, 99, 12};
    static const int keys[3] = {99, 5, -300};
    unsigned char i;
    for (i = 0; i < 8; i++)
        vals[i] = init[i];
    qsort(vals, 8, sizeof vals[0], by_val);
    for (i = 0; i < 3; i++) {
        int *p = bsearch(&keys[i], vals, 8, sizeof(int), by_key);
        found[i] = p ? (signed char)(p - vals) : -1;
    }
    psize = sizeof(const void *);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    std::vector<int16_t> v = {40, -7, 1000, 3, -300, 8, 99, 12};
    std::sort(v.begin(), v.end());
    for (unsigned i = 0; i < 8; i++)
        EXPECT_EQ((int16_t)at(r, "vals", 2 * i, 2), v[i]) << i;
    const int16_t keys[3] = {99, 5, -300};
    for (unsigned i = 0; i < 3; i++) {
        auto it = std::find(v.begin(), v.end(), keys[i]);
        EXPECT_EQ((int8_t)r.byte("found", i), it == v.end() ? -1 : (int8_t)(it - v.begin())) << i;
    }
    EXPECT_EQ(r.byte("psize"), 1);
    for (const char *name : {"_by_val_a", "_by_val_b", "_by_key_e"})
        EXPECT_TRUE(ram_class(pointer_class(r, name))) << name << " " << pointer_class(r, name);
    EXPECT_EQ(pointer_class(r, "_by_key_k"), 'c');
}

// The string functions of the programs below, on the host.
uint8_t h_sum(const char *s)
{
    uint8_t n = 0;
    while (*s)
        n = (uint8_t)(n + *s++);
    return n;
}
uint8_t h_len(const char *s) { return (uint8_t)strlen(s); }
uint8_t h_xor(const char *s)
{
    uint8_t n = 0x5A;
    while (*s)
        n = (uint8_t)((n ^ *s++) + 1);
    return n;
}
uint8_t h_first2(const char *s) { return (uint8_t)(s[0] + 2 * s[1]); }

// Calls through pointers held in a structure member, an array, a
// parameter handed down two levels and a function's result: each target
// gets the data its own pointers pass (one-byte classes of their own); a
// pointer that may hold two functions hands both what any call through it
// passes, constant data and RAM (the program goes to two-byte pointers,
// those two mixed), while a third function keeps RAM alone; a pointer
// made from an integer may hold any function of its shape, whose address
// is taken; and every value is right either way.
TEST(FunctionPointerTargets, EachHolderHandsItsArgumentsToItsOwnTargets)
{
    NEEDS_SIMULATOR();
    const std::string functions = R"(
const char rc[] = "Const";
char rb[6];
unsigned char r[8];
unsigned char sum_of(const char *s) { unsigned char n = 0; while (*s) n += *s++; return n; }
unsigned char len_of(const char *s) { unsigned char n = 0; while (s[n]) n++; return n; }
unsigned char xor_of(const char *s) { unsigned char n = 0x5A; while (*s) n = (n ^ *s++) + 1; return n; }
unsigned char first2(const char *s) { return s[0] + 2 * s[1]; }
unsigned char last_of(const char *s) { unsigned char n = len_of(s); return n ? s[n - 1] : 0; }
typedef unsigned char (*reader)(const char *);
unsigned char level1(reader f, const char *s) { return f(s) + 1; }
unsigned char level2(reader f, const char *s) { return level1(f, s) * 2; }
)";
    struct holder_case {
        std::string what, text;
        std::vector<std::pair<std::string, char>> classes;   // 'r': a RAM class, 'c', '-': none
    } cases[] = {
        {"a member, an array, two levels down and a result",
         functions + R"(struct ops { unsigned char tag; reader f; } op;
reader tab[2];
reader pick(unsigned char k) { return k ? first2 : xor_of; }
void main(void)
{
    unsigned char i;
    rb[0] = 'a'; rb[1] = 'Z'; rb[2] = '7'; rb[3] = 'q'; rb[4] = 0;
    op.f = len_of;
    r[0] = op.f(rc) + op.f("xyz");
    tab[0] = sum_of; tab[1] = xor_of;
    for (i = 0; i < 2; i++)
        r[1 + i] = tab[i](rb);
    r[3] = level2(last_of, rc);
    r[4] = pick(1)(rb) + pick(0)(rb);
    FINISH();
}
)",
         {{"_len_of_s", 'c'}, {"_last_of_s", 'c'}, {"_level1_s", 'c'}, {"_level2_s", 'c'},
          {"_sum_of_s", 'r'}, {"_xor_of_s", 'r'}, {"_first2_s", 'r'}}},
        {"one pointer holding two functions, given both kinds",
         functions + R"(reader fp, only;
void main(void)
{
    rb[0] = 'm'; rb[1] = 'n'; rb[2] = 0;
    fp = r[7] ? sum_of : first2;
    only = len_of;
    r[0] = fp(rc);
    fp = fp == first2 ? sum_of : first2;
    r[1] = fp(rb) + only(rb);
    r[2] = fp(rc);
    fp = first2;
    r[3] = fp(rb);
    r[4] = level2(sum_of, rb) + level2(first2, rb);
    FINISH();
}
)",
         {{"_sum_of_s", 'm'}, {"_first2_s", 'm'}, {"_len_of_s", '-'}}},
        {"a pointer made from an integer, which may hold any function of its shape",
         functions + R"(reader known, made, spare = first2;
volatile unsigned char code;
void main(void)
{
    rb[0] = 'm'; rb[1] = 'n'; rb[2] = 0;
    known = sum_of;
    r[0] = known(rb);
    code = (unsigned char)sum_of;
    made = (reader)code;
    r[1] = made(rc);
    r[2] = first2(rb) + spare(rb);
    FINISH();
}
)",
         {{"_sum_of_s", 'm'}, {"_first2_s", 'm'}}},
    };
    // the values, as each program computes them
    const char *rc = "Const", *ab = "aZ7q";
    auto last = [](const char *s) { return (uint8_t)s[strlen(s) - 1]; };
    std::vector<std::vector<uint8_t>> want = {
        {(uint8_t)(h_len(rc) + h_len("xyz")), h_sum(ab), h_xor(ab), (uint8_t)((last(rc) + 1) * 2),
         (uint8_t)(h_first2(ab) + h_xor(ab))},
        {h_first2(rc), (uint8_t)(h_sum("mn") + h_len("mn")), h_sum(rc), h_first2("mn"),
         (uint8_t)((h_sum("mn") + 1) * 2 + (h_first2("mn") + 1) * 2)},
        {h_sum("mn"), h_sum(rc), (uint8_t)(2 * h_first2("mn"))},
    };
    for (size_t k = 0; k < std::size(cases); k++) {
        SCOPED_TRACE(cases[k].what);
        c_run r = run_main(cases[k].text);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        for (size_t i = 0; i < want[k].size(); i++)
            EXPECT_EQ(r.byte("r", (unsigned)i), want[k][i]) << "r[" << i << "]";
        for (const auto &[name, cls] : cases[k].classes) {
            char got = pointer_class(r, name);
            EXPECT_TRUE(cls == 'r' ? ram_class(got) : got == cls) << name << " " << got;
        }
    }
}

// What the argument blocks cannot do is refused with a message: a call
// through a pointer in code the interrupt function runs that may reach
// main (no copy of it is made: one frame, which an interrupted main would
// find overwritten), a
// pointer that may reach the function making the call (one frame each),
// values that are not yet carried, and functions whose arguments are not
// laid out as a call's types lay them out (a first parameter of one byte
// that is no integer, defined without a prototype, waits in its block and
// not in W) or not counted (variadic).
// Floats of both widths as arguments and values of calls through
// pointers, the calls nested in each other's arguments and inside float
// expressions whose other operands wait across them: each value equals the
// one of the same calls made directly (and, at 32 bits, the host's).
TEST(FunctionPointerCalls, FloatArgumentsAndValues)
{
    NEEDS_SIMULATOR();
    const char *text = R"(typedef float (*binop)(float, float);
float add(float a, float b) { return a + b; }
float sub(float a, float b) { return a - b; }
float mul(float a, float b) { return a * b; }
float dvd(float a, float b) { return a / b; }
float fromi(int k) { return k * 0.5f; }
int toi(float x) { return (int)(x * 4); }
binop ops[4] = { add, sub, mul, dvd };
float (*conv)(int) = fromi;
int (*back)(float) = toi;
float via[5], direct[5];
int ivia[4], idirect[4];
void main(void)
{
    unsigned char k;
    float x = 1.5f, y = -2.25f;
    for (k = 0; k < 4; k++) {
        via[k] = x * 2 + ops[k](x, y) * (y - 1) + conv(k) / 2;
        ivia[k] = back(ops[3 - k](y, x + k));
    }
    direct[0] = x * 2 + add(x, y) * (y - 1) + fromi(0) / 2;
    direct[1] = x * 2 + sub(x, y) * (y - 1) + fromi(1) / 2;
    direct[2] = x * 2 + mul(x, y) * (y - 1) + fromi(2) / 2;
    direct[3] = x * 2 + dvd(x, y) * (y - 1) + fromi(3) / 2;
    idirect[0] = toi(dvd(y, x));
    idirect[1] = toi(mul(y, x + 1));
    idirect[2] = toi(sub(y, x + 2));
    idirect[3] = toi(add(y, x + 3));
    via[4] = ops[0](ops[2](x, y), ops[3](conv(7), ops[1](y, x)));
    direct[4] = add(mul(x, y), dvd(fromi(7), sub(y, x)));
    FINISH();
}
)";
    for (int bits : {24, 32}) {
        c_program p;
        p.files.push_back({"main.c", text});
        p.options = bits == 32 ? "--float=32" : "";
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        unsigned size = bits / 8;
        float x = 1.5f, y = -2.25f;
        float host[5] = {x * 2 + (x + y) * (y - 1) + 0.0f, x * 2 + (x - y) * (y - 1) + 0.25f,
                         x * 2 + (x * y) * (y - 1) + 0.5f, x * 2 + (x / y) * (y - 1) + 0.75f,
                         x * y + 3.5f / (y - x)};
        for (unsigned k = 0; k < 5; k++) {
            uint32_t v = at(r, "via", k * size, size), d = at(r, "direct", k * size, size);
            EXPECT_EQ(v, d) << bits << "-bit value " << k;
            uint32_t h;
            std::memcpy(&h, &host[k], 4);
            if (bits == 32)
                EXPECT_EQ(v, h) << "value " << k;
        }
        for (unsigned k = 0; k < 4; k++)
            EXPECT_EQ(at(r, "ivia", 2 * k, 2), at(r, "idirect", 2 * k, 2)) << bits << "-bit int value " << k;
    }
}

// Structures of five, six and eight bytes as values of calls through
// pointers (the stub copies the value back into the block, which is as
// large as the value), one of them an argument too, members of such values
// read at once, in main's code and in the interrupt's.
struct h_five { uint8_t t; int32_t v; };
h_five h_f5(int which, uint8_t k, int32_t m)
{
    return which ? h_five{k, m + k} : h_five{(uint8_t)(k ^ 0x5A), m * k - 1};
}

TEST(FunctionPointerCalls, StructureValuesOfAnySize)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
struct five { unsigned char t; long v; };
struct six { int a, b, c; };
struct eight { long x, y; };
struct five f5a(unsigned char k, long m) { struct five r; r.t = k ^ 0x5A; r.v = m * k - 1; return r; }
struct five f5b(unsigned char k, long m) { struct five r; r.t = k; r.v = m + k; return r; }
struct six f6(int q) { struct six r = { q, q * 2, q * -3 }; return r; }
struct eight f8(struct six s, unsigned char z) { struct eight r; r.x = (long)s.a * s.b + z; r.y = s.c - (long)z * 70000L; return r; }
struct five (*p5[2])(unsigned char, long) = { f5a, f5b };
struct six (*p6)(int) = f6;
struct eight (*p8)(struct six, unsigned char) = f8;
struct five r5[4];
struct six r6;
struct eight r8;
long tot;
volatile unsigned char ticks;
volatile long iacc;
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        if (ticks < 10) {
            struct five f = p5[ticks & 1](ticks, 1000L);
            iacc = iacc * 3 + f.v + f.t;
            ticks++;
        } else
            T0IE = 0;
    }
}
void main(void)
{
    unsigned char i;
    OPTION_REG = 0x01;
    T0IE = 1;
    GIE = 1;
    for (i = 0; i < 4; i++)
        r5[i] = p5[i & 1](i + 7, 100000L - i);
    r6 = p6(-1234);
    r8 = p8(p6(55), (unsigned char)p5[0](2, 3).v);
    tot = p5[1](9, 1).v + p8(p6(2), 1).y + p6(10).c;
    while (ticks < 10)
        continue;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    for (unsigned i = 0; i < 4; i++) {
        h_five f = h_f5(i & 1, (uint8_t)(i + 7), 100000 - (int32_t)i);
        EXPECT_EQ(at(r, "r5", 5 * i, 1), f.t) << i;
        EXPECT_EQ((int32_t)at(r, "r5", 5 * i + 1, 4), f.v) << i;
    }
    EXPECT_EQ((int16_t)at(r, "r6", 0, 2), -1234);
    EXPECT_EQ((int16_t)at(r, "r6", 2, 2), -2468);
    EXPECT_EQ((int16_t)at(r, "r6", 4, 2), 3702);
    uint8_t z = (uint8_t)h_f5(0, 2, 3).v;
    EXPECT_EQ((int32_t)at(r, "r8", 0, 4), 55 * 110 + z);
    EXPECT_EQ((int32_t)at(r, "r8", 4, 4), -165 - (int32_t)z * 70000);
    EXPECT_EQ((int32_t)at(r, "tot", 0, 4), 10 + (-6 - 70000) + -30);
    uint32_t iacc = 0;
    for (int t = 0; t < 10; t++) {
        h_five f = h_f5(t & 1, (uint8_t)t, 1000);
        iacc = iacc * 3 + (uint32_t)f.v + f.t;
    }
    EXPECT_EQ(at(r, "iacc", 0, 4), iacc);
}

// More functions called through pointers than their stubs fit in the
// dispatch table's page: the table jumps to stubs placed apart, which hand
// over arguments and values as before (longs back from functions of one
// shape, nothing from those of another, which the stubs jump to); the
// interrupt calls through the same table by its own dispatcher.
TEST(FunctionPointerCalls, StubsBeyondTheTablesPage)
{
    NEEDS_SIMULATOR();
    const int n = 30;
    std::string text = "unsigned long acc;\nlong last;\nunsigned int hits;\n";
    for (int i = 0; i < n; i++) {
        std::string k = std::to_string(i);
        text += "long f" + k + "(int x, unsigned char c) { return (long)x * " + std::to_string(i * 37 + 1) +
                " - c; }\nvoid g" + k + "(void) { hits = hits * 3 + " + k + "; }\n";
    }
    text += "long (*const fs[30])(int, unsigned char) = {";
    for (int i = 0; i < n; i++)
        text += std::string(i ? ", " : "") + "f" + std::to_string(i);
    text += "};\nvoid (*gs[30])(void) = {";
    for (int i = 0; i < n; i++)
        text += std::string(i ? ", " : "") + "g" + std::to_string(i);
    text += "};\nvolatile unsigned char ticks;\nvolatile unsigned long iacc;\n"
            "void interrupt isr(void) {\n    if (T0IF) {\n        T0IF = 0;\n"
            "        if (ticks < 30) { iacc = iacc * 3 + fs[ticks](ticks * 11, 3); ticks++; } else T0IE = 0;\n"
            "    }\n}\n"
            "void main(void) {\n    unsigned char i;\n    OPTION_REG = 0x01;\n    T0IE = 1;\n    GIE = 1;\n"
            "    for (i = 0; i < 30; i++) {\n        last = fs[i](1000 - i * 77, i + 5);\n"
            "        acc = acc * 31 + (unsigned long)last;\n        gs[29 - i]();\n    }\n"
            "    while (ticks < 30)\n        continue;\n    FINISH();\n}\n";
    c_run r = run_main(text);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_TRUE(r.symbols.count("fpf_f0")) << "the stubs stayed in the table's page";
    uint16_t hits = 0;
    uint32_t acc = 0, iacc = 0;
    int32_t last = 0;
    for (int i = 0; i < n; i++) {
        last = (int32_t)(int16_t)(1000 - i * 77) * (i * 37 + 1) - (i + 5);
        acc = acc * 31 + (uint32_t)last;
        hits = (uint16_t)(hits * 3 + (29 - i));
        iacc = iacc * 3 + (uint32_t)(i * 11 * (i * 37 + 1) - 3);
    }
    EXPECT_EQ(at(r, "iacc", 0, 4), iacc);
    EXPECT_EQ((int32_t)at(r, "last", 0, 4), last);
    EXPECT_EQ(at(r, "acc", 0, 4), acc);
    EXPECT_EQ(at(r, "hits", 0, 2), hits);
}

// Frames too large for one bank, reached through a table of pointers: the
// code generator lays them out over the banks itself, and the map's call
// graph still gives each function's sizes as the symbol file shows the
// frames: arguments from ?f to ??f, autos from ??f to the next block of
// its bank's frames (or their end). add and sub hold their first argument
// (passed in W) and t: n + 1 bytes by hand.
TEST(FunctionPointerCalls, MapGivesTheSizesOfFramesInSeveralBanks)
{
    NEEDS_SIMULATOR();
    const struct {
        const char *chip;
        unsigned n;   // add's and sub's array
        unsigned k;   // run's
    } cases[] = {{"16F877A", 50, 50}, {"16F505", 6, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chip);
        std::string n = std::to_string(c.n), last = std::to_string(c.n - 1);
        std::string k = std::to_string(c.k), k_last = std::to_string(c.k - 1);
        c_program p;
        p.chip = c.chip;
        p.options = "-M";
        p.files.push_back({"main.c", "typedef unsigned char (*fn_t)(unsigned char, unsigned char);\nunsigned char r;\n"
                                     "unsigned char add(unsigned char a, unsigned char b)\n"
                                     "{ unsigned char t[" + n + "]; t[0] = a; t[" + last + "] = b; return t[0] + t[" +
                                         last + "]; }\n"
                                     "unsigned char sub(unsigned char a, unsigned char b)\n"
                                     "{ unsigned char t[" + n + "]; t[0] = a; t[" + last + "] = b; return t[0] - t[" +
                                         last + "]; }\n"
                                     "const fn_t table[2] = {add, sub};\n"
                                     "unsigned char run(unsigned char i, unsigned char a, unsigned char b)\n"
                                     "{ unsigned char k[" + k + "]; k[0] = i; k[" + k_last + "] = a;\n"
                                     "  return table[k[0]](k[" + k_last + "], b); }\n"
                                     "void main(void) { unsigned char i; for (i = 0; i < 2; i++) r += run(i, 7, 3);"
                                     " FINISH(); }\n"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.byte("r"), (7 + 3) + (7 - 3));
        // the banks' frames psects, [low, high)
        std::vector<std::pair<unsigned, unsigned>> banks;
        for (int b = 0; b < 4; b++)
            if (r.symbols.count("__Lfnauto" + std::to_string(b)) &&
                r.symbols.at("__Lfnauto" + std::to_string(b)) != r.symbols.at("__Hfnauto" + std::to_string(b)))
                banks.push_back({r.symbols.at("__Lfnauto" + std::to_string(b)),
                                 r.symbols.at("__Hfnauto" + std::to_string(b))});
        auto frame_end = [&](unsigned from) {
            for (auto [lo, hi] : banks) {
                if (from < lo || from >= hi)   // (0: no block, no size)
                    continue;
                unsigned end = hi;
                for (auto &[name, v] : r.symbols)
                    if (name[0] == '?' && v > from && v < end)
                        end = v;
                return end;
            }
            return from;
        };
        std::string map = tool_read(r.dir + "/main.map");
        std::regex line(R"(\n\*? *(_\w+) size (\d+),(\d+) offset)");
        std::set<std::string> seen;
        for (auto m = std::sregex_iterator(map.begin(), map.end(), line); m != std::sregex_iterator(); ++m) {
            std::string f = (*m)[1];
            unsigned args = std::stoul((*m)[2]), autos = std::stoul((*m)[3]);
            bool has_args = r.symbols.count("?" + f), has_autos = r.symbols.count("??" + f);
            unsigned at = has_autos ? r.symbols.at("??" + f) : 0;
            EXPECT_EQ(args, has_args && has_autos ? at - r.symbols.at("?" + f) : 0u) << f;
            EXPECT_EQ(autos, frame_end(at) - at) << f;
            if (f == "_add" || f == "_sub") {
                EXPECT_EQ(autos, c.n + 1) << f;
            }
            seen.insert(f);
        }
        EXPECT_EQ(seen, (std::set<std::string>{"_main", "_add", "_sub", "_run"})) << map;
        EXPECT_GT(banks.size(), 1u);   // the frames did span banks
    }
}

TEST(FunctionPointerCalls, WhatCannotBeCarriedIsRefused)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"void (*p)(void);\nvoid idle(void) { }\nunsigned char r;\n"
         "void interrupt isr(void) { r++; p(); }\nvoid main(void) { p = idle; p = main; FINISH(); }",
         "(1570)"},
        {"int down(int x);\nint (*p)(int);\nint down(int x) { return x ? p(x - 1) : 0; }\nint r;\n"
         "void main(void) { p = down; r = p(3); FINISH(); }",
         "(1089)"},
        {"unsigned char b[2] = {5, 6};\nint old(s) unsigned char *s; { return *s; }\nint (*p)() = old;\nint r;\n"
         "void main(void) { r = p(b); FINISH(); }",
         "(1490) calls through pointers to functions defined without a prototype"},
        {"int count(int n, ...) { return n; }\nint (*p)(int, ...) = count;\nint r;\n"
         "void main(void) { r = p(1, 2); FINISH(); }",
         "(1490) calls through pointers to functions with a variable argument list"},
    };
    for (const auto &c : cases) {
        c_program p;
        p.files.push_back({"main.c", c.text});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.text << "\n" << r.output;
    }
}

} // namespace
