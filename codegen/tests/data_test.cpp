// Data compiled by the installed chain and run in gpsim: arrays, pointers
// and indirect access in every bank, structures and unions of every size
// copied, passed and returned, bit-fields, volatile accesses, programs of
// several files. Every expected value is worked out here, on the host.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <regex>
#include <string>

void tool_exit(int) {}

namespace {

c_run run_main(const std::string &text, const std::string &options = "")
{
    c_program p;
    p.options = options;
    p.files.push_back({"main.c", text});
    return c_compile_and_run(p);
}

// Bytes of a global, as the host computes them.
void expect_bytes(const c_run &r, const char *name, const std::vector<int> &want)
{
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(r.byte(name, (unsigned)i), want[i] & 0xFF) << name << "[" << i << "]";
}

// Arrays fixed in each of the four banks, written and read by a variable
// index (the IRP bit follows the array's own bank), and through a pointer
// that reaches banks 2-3 only.
TEST(DataPointers, ArraysInEveryBankByIndexAndPointer)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
unsigned char a0[10] @ 0x20;
unsigned char a1[10] @ 0xA0;
unsigned char a2[10] @ 0x110;
unsigned char a3[10] @ 0x190;
int w3[3] @ 0x1A0;
unsigned char *p;
unsigned char sum;
void main(void)
{
    unsigned char i;
    for (i = 0; i < 10; i++) { a0[i] = i; a1[i] = i + 10; a2[i] = i + 20; a3[i] = i + 30; }
    for (i = 0; i < 10; i++) sum += a0[i] + a1[9 - i] + a2[i] + a3[i];
    p = a3 + 2; *p += 100;
    p++; *p = 7;
    p = a2; p[9] = 99;
    for (i = 0; i < 3; i++) w3[i] = 1000 * i - 1;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    std::vector<int> a0, a1, a2, a3;
    for (int i = 0; i < 10; i++) {
        a0.push_back(i);
        a1.push_back(i + 10);
        a2.push_back(i == 9 ? 99 : i + 20);
        a3.push_back(i == 2 ? 132 : i == 3 ? 7 : i + 30);
    }
    expect_bytes(r, "a0", a0);
    expect_bytes(r, "a1", a1);
    expect_bytes(r, "a2", a2);
    expect_bytes(r, "a3", a3);
    EXPECT_EQ(r.byte("sum"), (45 + 145 + 245 + 345) & 0xFF);
    EXPECT_EQ(r.value("w3", 6), 0x07CF03E7FFFFul);   // -1, 999, 1999
}

// Pointers held in variables and parameters: loops through them, members
// through ->, stores through them whose values are used again, integers
// of every width read, written and changed in place.
TEST(DataPointers, ParametersLoopsAndStoresWhoseValuesAreUsed)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
struct P { unsigned char x; int y; } pa;
unsigned char buf[8];
unsigned char sum, x1, x2, x3, x4;
int hw[4];
long lv[3];
long *lp;
int r5;
void fill(unsigned char *q, unsigned char n, unsigned char v) { while (n--) *q++ = v++; }
unsigned char add(unsigned char *q, unsigned char n)
{
    unsigned char s = 0;
    while (n) { s += *q; q++; n--; }
    return s;
}
void bump(struct P *p) { p->x++; p->y += 1000; }
void main(void)
{
    unsigned char *p;
    int *ip = hw;
    fill(buf, 8, 1);
    sum = add(buf, 8);
    pa.x = 5; pa.y = -3;
    bump(&pa);
    bump(&pa);
    p = buf + 3;
    x1 = (*p)++;
    x2 = *p;
    x3 = (*p += 7);
    x4 = *(p - 3) = 50;
    ip[1] = 1000; ip[2] = ip[1] * 3;
    *(ip + 3) = -5;
    ip[3] -= 20;
    r5 = ip[2] + ip[3];
    lp = lv;
    lp[0] = 70000; lp[1] = 5;
    *lp += lp[1];
    lp[2] = lp[0] << 2;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    expect_bytes(r, "buf", {50, 2, 3, 4 + 1 + 7, 5, 6, 7, 8});
    EXPECT_EQ(r.byte("sum"), 36);
    EXPECT_EQ(r.byte("pa"), 7);
    EXPECT_EQ(r.value("pa", 3) >> 8, 1997u);
    EXPECT_EQ(r.byte("x1"), 4);
    EXPECT_EQ(r.byte("x2"), 5);
    EXPECT_EQ(r.byte("x3"), 12);
    EXPECT_EQ(r.byte("x4"), 50);
    EXPECT_EQ(r.value("hw", 8), 0xFFE70BB803E80000ul);
    EXPECT_EQ(r.value("r5", 2), 2975u);
    EXPECT_EQ(r.value("lv", 4), 70005u);
    unsigned long third = 0;
    for (unsigned k = 0; k < 4; k++)
        third |= (unsigned long)r.byte("lv", 8 + k) << (8 * k);
    EXPECT_EQ(third, 70005ul << 2);
}

// Arrays of arrays and of structures with array members, indexed by
// variables at every level.
TEST(DataPointers, ArraysOfArraysAndOfStructures)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
int m[3][4];
struct E { unsigned char tag; int v[3]; } es[4];
int total;
unsigned char tags;
void main(void)
{
    unsigned char i, j;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 4; j++)
            m[i][j] = i * 100 + j;
    for (i = 0; i < 4; i++) {
        es[i].tag = i + 1;
        for (j = 0; j < 3; j++)
            es[i].v[j] = m[j][i] - i;
    }
    for (i = 0; i < 4; i++) {
        tags += es[i].tag;
        for (j = 0; j < 3; j++)
            total += es[i].v[j];
    }
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int m[3][4], total = 0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++)
            m[i][j] = i * 100 + j;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            total += m[j][i] - i;
    EXPECT_EQ(r.value("total", 2), (unsigned long)(total & 0xFFFF));
    EXPECT_EQ(r.byte("tags"), 10);
    EXPECT_EQ(r.value("m", 2), 0u);
    EXPECT_EQ(r.byte("m", 2 * 11), 203);
}

// `*` applied to arrays reads and writes their first elements: named
// arrays, rows of arrays of arrays (from `*` and from subscripts), members
// through `.` and `->`; sizeof of a row reached through its address is the
// row's size; arrays of three dimensions are indexed by whole rows.
TEST(DataPointers, StarOnArraysAndTheSizesOfRows)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
int v[4];
int m[3][4];
int a3[2][3][4];
struct S { char c; int a[3]; char n[2][5]; } s, *ps;
unsigned char r[20];
void main(void)
{
    unsigned char i, j, k;
    int *p;
    ps = &s;
    for (i = 0; i < 4; i++) v[i] = 10 + i;
    for (i = 0; i < 3; i++) for (j = 0; j < 4; j++) m[i][j] = i * 10 + j;
    for (i = 0; i < 2; i++) for (j = 0; j < 3; j++) for (k = 0; k < 4; k++) a3[i][j][k] = i * 100 + j * 10 + k;
    s.a[0] = 7; s.a[1] = 8; s.n[0][0] = 'a'; s.n[1][0] = 'b';
    r[0] = *v;
    r[1] = **m;
    r[2] = *m[2];
    r[3] = 2[*m];
    r[4] = (*m)[3] + *(*(m + 1) + 2);
    p = *m; r[5] = p[5];
    r[6] = *s.a + *ps->a;
    r[7] = **ps->n + *s.n[1];
    *v = 50; **m = 51; *m[1] = 52; *s.n[1] = 'c';
    r[8] = v[0]; r[9] = m[0][0]; r[10] = m[1][0]; r[11] = s.n[1][0];
    r[12] = sizeof m[1];
    r[13] = sizeof *m;
    r[14] = sizeof ps->n[1];
    r[15] = sizeof(int[3][4]);
    r[16] = sizeof a3[1];
    r[17] = a3[1][2][3];
    r[18] = *(*(*(a3 + 1) + 1) + 1);
    p = *a3[1] + 5;
    r[19] = **a3[1] + a3[0][2][1] + *p;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int v[4], m[3][4], a3[2][3][4];
    for (int i = 0; i < 4; i++)
        v[i] = 10 + i;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++)
            m[i][j] = i * 10 + j;
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 4; k++)
                a3[i][j][k] = i * 100 + j * 10 + k;
    const int word = 2; // an int of the PIC
    std::vector<int> want = {
        v[0], m[0][0], m[2][0], m[0][2], m[0][3] + m[1][2], m[1][1], 7 + 7, 'a' + 'b',
        50, 51, 52, 'c',
        4 * word, 4 * word, 5, 3 * 4 * word, 3 * 4 * word,
        a3[1][2][3], a3[1][1][1], a3[1][0][0] + a3[0][2][1] + a3[1][1][1],
    };
    expect_bytes(r, "r", want);
}

// Two arrays of 80 bytes fill two banks, each indexed by a variable;
// enumerations take one byte or two by their values.
TEST(DataPointers, TwoLargeArraysAndEnumerations)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
enum color { RED, GREEN = 5, BLUE };
enum big { SMALL = 1, LARGE = 1000 };
enum color c = BLUE;
enum big b;
unsigned char r1, sz1, sz2, r3;
int r2;
unsigned char big1[80], big2[80];
void main(void)
{
    unsigned char i;
    b = LARGE;
    r1 = c + GREEN;
    r2 = b + 1;
    sz1 = sizeof(c);
    sz2 = sizeof(b);
    for (i = 0; i < 80; i++) { big1[i] = i; big2[79 - i] = i + 1; }
    r3 = big1[40] + big2[40];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 11);
    EXPECT_EQ(r.value("r2", 2), 1001u);
    EXPECT_EQ(r.byte("sz1"), 1);
    EXPECT_EQ(r.byte("sz2"), 2);
    EXPECT_EQ(r.byte("r3"), 80);
    EXPECT_NE(r.address("big1") >> 7, r.address("big2") >> 7) << "one bank holds one of them";
    for (int i = 0; i < 80; i += 13) {
        EXPECT_EQ(r.byte("big1", (unsigned)i), i);
        EXPECT_EQ(r.byte("big2", (unsigned)(79 - i)), i + 1);
    }
}

// A one-byte pointer reaches one half of the banks; a program whose
// pointers reach objects fixed in both halves, or objects that fit no one
// half, has two-byte pointers (the half in the high byte).
TEST(DataPointers, OnePointerOverBothHalves)
{
    NEEDS_SIMULATOR();
    c_run both = run_main(R"(
unsigned char a1[10] @ 0xA0;
unsigned char a2[10] @ 0x110;
unsigned char *p;
void main(void) { p = a1; *p = 1; p = a2; *p = 2; p[3] = 5; FINISH(); }
)");
    ASSERT_EQ(both.status, 0) << both.output;
    ASSERT_TRUE(both.finished) << both.log;
    EXPECT_EQ(both.ram.at(0xA0), 1u);
    EXPECT_EQ(both.ram.at(0x110), 2u);
    EXPECT_EQ(both.ram.at(0x113), 5u);
    c_run full = run_main(R"(
unsigned char h1[80], h2[80], h3[80];
unsigned char *p;
void main(void) { p = h1; *p = 1; p = h2; *p = 2; p = h3; p[79] = 3; FINISH(); }
)");
    ASSERT_EQ(full.status, 0) << full.output;
    ASSERT_TRUE(full.finished) << full.log;
    EXPECT_EQ(full.byte("h1"), 1);
    EXPECT_EQ(full.byte("h2"), 2);
    EXPECT_EQ(full.byte("h3", 79), 3);
}

// Structures of 1, 3, 17 and 80 bytes copied directly, through pointers,
// passed and returned by value.
TEST(Structures, CopiedPassedAndReturnedInEverySize)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
struct One { unsigned char v; } o1, o2;
struct Three { unsigned char a; int b; } t1, t2, t3;
struct Big { unsigned char d[17]; } b1, b2, b3;
struct Huge { unsigned char d[80]; } h1, h2;
struct Huge *ph1, *ph2;
struct Three *pt;
unsigned char r1, r2;
int r3;
struct One inc1(struct One x) { x.v++; return x; }
struct Three make(unsigned char a, int b) { struct Three t; t.a = a; t.b = b; return t; }
int gety(struct Three t) { return t.b + t.a; }
struct Big flip(struct Big x)
{
    unsigned char i, t;
    for (i = 0; i < 8; i++) { t = x.d[i]; x.d[i] = x.d[16 - i]; x.d[16 - i] = t; }
    return x;
}
unsigned char sum17(struct Big x) { unsigned char i, s = 0; for (i = 0; i < 17; i++) s += x.d[i]; return s; }
void main(void)
{
    unsigned char i;
    o1.v = 41;
    o2 = inc1(o1);
    t1 = make(7, -1234);
    t2 = t1;
    pt = &t3;
    *pt = t2;
    pt->b += 4;
    r3 = gety(t3);
    for (i = 0; i < 17; i++) b1.d[i] = i;
    b2 = flip(b1);
    r1 = sum17(b2);
    b3 = b2;
    for (i = 0; i < 80; i++) h1.d[i] = i ^ 0x55;
    ph1 = &h1; ph2 = &h2;
    *ph2 = *ph1;
    r2 = h2.d[79];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("o2"), 42);
    expect_bytes(r, "t2", {7, -1234 & 0xFF, (-1234 >> 8) & 0xFF});
    expect_bytes(r, "t3", {7, -1230 & 0xFF, (-1230 >> 8) & 0xFF});
    EXPECT_EQ(r.value("r3", 2), (unsigned long)(-1223 & 0xFFFF));
    std::vector<int> flipped;
    for (int i = 0; i < 17; i++)
        flipped.push_back(16 - i);
    expect_bytes(r, "b2", flipped);
    expect_bytes(r, "b3", flipped);
    EXPECT_EQ(r.byte("r1"), 136);
    std::vector<int> huge;
    for (int i = 0; i < 80; i++)
        huge.push_back(i ^ 0x55);
    expect_bytes(r, "h2", huge);
    EXPECT_EQ(r.byte("r2"), 79 ^ 0x55);
}

// An object copied through a pointer to const that only ever holds RAM
// addresses takes the copy loop, not a byte-by-byte copy through a
// temporary (which took some 200 words for 26 bytes). Both cores; the
// sources and targets lie in two banks on the 14-bit core.
TEST(Structures, CopiesThroughPointersToConst)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F505"}) {
        bool small = std::string(chip) == "16F505";   // banks of 16 bytes
        std::string bank = small ? "" : "bank2 ";
        int n = small ? 7 : 25;
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", "#define N " + std::to_string(n) + R"(
struct M { unsigned char kind; unsigned char d[N]; };
struct M a, out1;
)" + bank + R"(struct M b;
)" + bank + R"(struct M out2;
void copy(struct M *to, const struct M *from) { *to = *from; }
void main(void)
{
    unsigned char i;
    for (i = 0; i < N; i++) { a.d[i] = i * 3; b.d[i] = 200 - i; }
    a.kind = 1; b.kind = 2;
    copy(&out1, &a);
    copy(&out2, &b);
    FINISH();
}
)"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        std::vector<int> one{1}, two{2};
        for (int i = 0; i < n; i++) {
            one.push_back(i * 3);
            two.push_back(200 - i);
        }
        expect_bytes(r, "out1", one);
        expect_bytes(r, "out2", two);
        if (small)   // (its functions are entered through a jump elsewhere)
            continue;
        long words = (long)r.symbols["__end_of_copy"] - (long)r.symbols["_copy"];
        EXPECT_GT(words, 0);
        EXPECT_LT(words, 40) << "the copy is not a loop";
    }
}

// Structures copied out of constant data: by a constant and a variable
// index, through a pointer that holds only constant data, and through one
// that holds either kind (its kind tag's two ways), on both cores.
TEST(Structures, CopiedOutOfConstantData)
{
    NEEDS_SIMULATOR();
    struct cfg {
        int a, b, c;
    };
    const cfg table[3] = {{1, 300, 7}, {2, -5, 9}, {3, 1000, 11}};
    for (const char *chip : {"16F877A", "16F505"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", R"(
struct cfg { unsigned char a; int b; unsigned char c; };
const struct cfg table[3] = {{1, 300, 7}, {2, -5, 9}, {3, 1000, 11}};
struct cfg ram = {4, 4000, 44};
struct cfg byconst, byvar, byparam, bytagrom, bytagram;
unsigned char idx = 2, which;
void get(struct cfg *out, const struct cfg *p) { *out = *p; }
void either(struct cfg *out, unsigned char k)
{
    const struct cfg *q = k ? &table[k] : &ram;
    *out = *q;
}
void main(void)
{
    unsigned char i = idx;
    byconst = table[0];
    byvar = table[i];
    get(&byparam, &table[1]);
    either(&bytagrom, which + 1);
    either(&bytagram, which);
    FINISH();
}
)"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        auto bytes = [](const cfg &c) { return std::vector<int>{c.a, c.b & 0xFF, (c.b >> 8) & 0xFF, c.c}; };
        const std::pair<const char *, cfg> want[] = {{"byconst", table[0]}, {"byvar", table[2]},
                                                     {"byparam", table[1]}, {"bytagrom", table[1]},
                                                     {"bytagram", {4, 4000, 44}}};
        for (const auto &[name, c] : want) {
            SCOPED_TRACE(std::string(chip) + " " + name);
            expect_bytes(r, name, bytes(c));
        }
        // pointers to either kind kept in an array, where no tag follows
        // them: two-byte pointers on the 14-bit core (the 12-bit one refuses)
        if (std::string(chip) != "16F877A")
            continue;
        c_program w;
        w.chip = chip;
        w.files.push_back({"main.c", R"(
struct cfg { unsigned char a; int b; unsigned char c; };
const struct cfg table[3] = {{1, 300, 7}, {2, -5, 9}, {3, 1000, 11}};
struct cfg ram = {4, 4000, 44};
const struct cfg *ps[2] = {&table[2], &ram};
struct cfg fromrom, fromram;
unsigned char which;
void get(struct cfg *out, const struct cfg *p) { *out = *p; }
void main(void)
{
    get(&fromrom, ps[which]);
    get(&fromram, ps[which + 1]);
    FINISH();
}
)"});
        c_run wr = c_compile_and_run(w);
        ASSERT_EQ(wr.status, 0) << chip << "\n" << wr.output;
        ASSERT_TRUE(wr.finished) << chip << "\n" << wr.log;
        expect_bytes(wr, "fromrom", bytes(table[2]));
        expect_bytes(wr, "fromram", bytes({4, 4000, 44}));
    }
}

// A union read in its members' widths, and bit-fields of widths 1, 3 and
// 7 set, read, changed and stored from variables.
TEST(Structures, UnionsAndBitFields)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
union U { unsigned long l; unsigned char b[4]; int w[2]; } u;
struct BF { unsigned a:1; unsigned b:3; unsigned c:7; unsigned char d; } bf, *pbf;
unsigned char r1, r2, r3, r4, r5, r6, v;
unsigned int rw;
void main(void)
{
    u.l = 0x12345678;
    r1 = u.b[0]; r2 = u.b[3];
    rw = u.w[1];
    u.b[1] = 0xAA;
    bf.a = 1; bf.b = 5; bf.c = 100; bf.d = 9;
    r3 = bf.b; r4 = bf.c; r5 = bf.a;
    bf.b++;
    r6 = bf.b + bf.c;
    v = 0x5B;
    pbf = &bf;
    pbf->c = v;
    pbf->c += 2;
    pbf->a = v & 2;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("u", 4), 0x1234AA78u);
    EXPECT_EQ(r.byte("r1"), 0x78);
    EXPECT_EQ(r.byte("r2"), 0x12);
    EXPECT_EQ(r.value("rw", 2), 0x1234u);
    EXPECT_EQ(r.byte("r3"), 5);
    EXPECT_EQ(r.byte("r4"), 100);
    EXPECT_EQ(r.byte("r5"), 1);
    EXPECT_EQ(r.byte("r6"), 106);
    // a = (0x5B & 2) != 0 as a one-bit field: bit 0 of 2, so 0; b = 6
    expect_bytes(r, "bf", {6 << 1, 0x5B + 2, 9});
}

// One member or one byte through a pointer read in two types is two
// values: (unsigned char)m + (signed char)m is not 2 * (unsigned char)m.
TEST(Structures, OneMemberReadInTwoTypes)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
struct { int v1; unsigned char r0; } gv = {0x12BD, 0};
int buf[2] = {0x34C3, 0};
int a, b, c;
void main(void)
{
    int *p = buf;
    a = ((unsigned char)gv.v1) + ((signed char)gv.v1);
    b = *(unsigned char *)p + *(signed char *)p;
    c = (signed char)gv.v1 - (unsigned char)gv.v1;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("a", 2), (uint32_t)(0xBD + (signed char)0xBD) & 0xFFFF);
    EXPECT_EQ(r.value("b", 2), (uint32_t)(0xC3 + (signed char)0xC3) & 0xFFFF);
    EXPECT_EQ(r.value("c", 2), (uint32_t)((signed char)0xBD - 0xBD) & 0xFFFF);
}

// A mid-range chip without RAM common to its banks (16F873A, 16F74: banks
// 2 and 3 reach 0 and 1) has no byte that every bank selection reaches:
// globals there are read and written with their own bank selected.
TEST(Placement, ChipsWithoutCommonMemory)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F873A", "16F74"}) {
        c_program p;
        p.chip = chip;
        p.options = "--bankqual=require";
        p.files.push_back({"main.c", R"(
bank1 unsigned char buf[90];
unsigned char x, y, z;
void main(void)
{
    unsigned char i;
    for (i = 0; i < 90; i++) {
        buf[i] = x;
        x += 3;
    }
    y = buf[89];
    z = x;
    FINISH();
}
)"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        EXPECT_EQ(r.byte("x"), (90 * 3) & 0xFF) << chip;
        EXPECT_EQ(r.byte("y"), (89 * 3) & 0xFF) << chip;
        EXPECT_EQ(r.byte("z"), (90 * 3) & 0xFF) << chip;
    }
}

// Without common memory the interrupt code saves W at one offset of every
// bank (7Fh and FFh where banks 2 and 3 mirror 0 and 1; 3Fh and BFh where
// bank 1 ends at BFh), before it selects bank 0 for STATUS, PCLATH and
// FSR. Timer0 interrupts main while it keeps values in W and carries in
// the flags across accesses of banks 0 and 1 and of registers of the
// upper banks; the interrupt's own work changes W,
// the flags, FSR (an array of bank 1 through a pointer) and PCLATH (a
// constant table), and it ends with bank 1 selected. The sums come out as the host computes them, and so do
// the interrupt's, from the count of interrupts seen.
TEST(Placement, InterruptsWithoutCommonMemory)
{
    NEEDS_SIMULATOR();
    struct row {
        const char *chip;
        const char *reg2, *reg3;   // a byte register of an upper bank, one whose bit 0 reads 0
        unsigned saved_w;
    };
    const row rows[] = {{"16F73", "PMADR", "PMCON1", 0x7F},
                        {"16F874A", "EEADR", "EECON1", 0x7F},
                        {"16C62A", "PR2", "PIE1", 0x3F},
                        {"16C716", "PR2", "PIE1", 0x3F}};
    const unsigned rounds = 30;
    const unsigned char table[8] = {3, 250, 17, 129, 64, 200, 1, 99};
    for (const row &c : rows) {
        std::string text = std::string("#define REG2 ") + c.reg2 + "\n#define REG3 " + c.reg3 + "\n" + R"(
volatile unsigned int ticks;
bank1 unsigned char isr_cells[8], isr_last;
unsigned int isr_sum;
const unsigned char isr_table[8] = {3, 250, 17, 129, 64, 200, 1, 99};
unsigned char cells[20];
bank1 unsigned char cells1[20];
unsigned int total, acc2;
unsigned char bad;
void interrupt isr(void)
{
    if (T0IF) {
        unsigned char t, *p;
        T0IF = 0;
        t = (unsigned char)++ticks & 7;
        isr_sum += isr_table[t] + t;
        p = &isr_cells[t];
        *p += isr_table[t];
        isr_last = t ^ 0x5A;
    }
}
void main(void)
{
    unsigned char i, k, x;
    OPTION_REG = 0x08;
    T0IE = 1;
    GIE = 1;
    for (k = 0; k < )" + std::to_string(rounds) + R"(; k++) {
        for (i = 0; i < 20; i++) {
            cells[i] = i * 5 + k;
            cells1[i] = cells[i] ^ k;
        }
        for (i = 0; i < 20; i++)
            total += cells[i] + cells1[i];
        for (REG2 = 0; REG2 != 40; REG2++)
            acc2 += REG2 ^ k;
        x = 0;
        for (i = 0; i < 8; i++)
            x |= REG3 & 1;
        bad |= x;
    }
    GIE = 0;
    FINISH();
}
)";
        c_program p{c.chip, {{"main.c", text}}};
        p.options = "--bankqual=require";
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << c.chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << c.chip << "\n" << r.log;
        unsigned total = 0, acc2 = 0;
        for (unsigned k = 0; k < rounds; k++) {
            for (unsigned i = 0; i < 20; i++) {
                unsigned v = (i * 5 + k) & 0xFF;
                total += v + (v ^ k);
            }
            for (unsigned v = 0; v < 40; v++)
                acc2 += v ^ k;
        }
        EXPECT_EQ(r.value("total", 2), total & 0xFFFF) << c.chip;
        EXPECT_EQ(r.value("acc2", 2), acc2 & 0xFFFF) << c.chip;
        EXPECT_EQ(r.byte("bad"), 0) << c.chip;
        unsigned ticks = r.value("ticks", 2), isr_sum = 0, cells[8] = {};
        EXPECT_GT(ticks, 100u) << c.chip;
        for (unsigned n = 1; n <= ticks; n++) {
            isr_sum += table[n & 7] + (n & 7);
            cells[n & 7] += table[n & 7];
        }
        EXPECT_EQ(r.value("isr_sum", 2), isr_sum & 0xFFFF) << c.chip;
        EXPECT_EQ(r.byte("isr_last"), (int)((ticks & 7) ^ 0x5A)) << c.chip;
        for (unsigned t = 0; t < 8; t++)
            EXPECT_EQ(r.byte("isr_cells", t), (int)(cells[t] & 0xFF)) << c.chip << " isr_cells[" << t << "]";
        EXPECT_EQ(r.symbols.count("saved_w") ? r.symbols.at("saved_w") : 0u, c.saved_w) << c.chip;
    }
}

// What stays refused: a written object at the offset of some bank where
// the interrupt saves W (1857), and a chip with neither common memory nor
// RAM at one offset of every bank (1272: the 16C620 has none in bank 1).
TEST(Placement, InterruptsWithoutCommonMemoryRefused)
{
    struct row {
        const char *chip, *object, *message;
    };
    const row rows[] = {
        {"16F73", "unsigned char clash @ 0xFF;\n",
         "main.c: 2: (1857) \"clash\" lies at FFh, a byte at offset 7Fh of a bank, where the interrupt"},
        {"16F874A", "unsigned char clash @ 0x7F;\n", "main.c: 2: (1857) \"clash\" lies at 7Fh"},
        {"16C62A", "unsigned char clash @ 0xBF;\n", "main.c: 2: (1857) \"clash\" lies at BFh"},
        {"16C620", "unsigned char clash;\n", "main.c: 3: (1272) no common RAM defined for variable placement"},
    };
    for (const row &c : rows) {
        c_program p;
        p.chip = c.chip;
        p.files.push_back({"main.c", std::string("unsigned char n;\n") + c.object +
                                         "void interrupt isr(void) { n++; }\n"
                                         "void main(void) { clash = 3; for (;;) continue; }\n"});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << c.chip;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.chip << "\n" << r.output;
    }
}

// An array larger than any bank's general RAM but not than bank 0's with
// the common memory above it (20h-7Fh on these chips) lies there, beside
// other globals and the interrupt's saved context: filled and summed by a
// variable index and through a pointer, read by constant indexes either side
// of 6Fh/70h, while Timer0 interrupts come. On the 16F877A banks 2 and 3
// are taken first, so that bank 0 is the only place left.
TEST(Placement, ArrayRunsFromBankZeroIntoCommonMemory)
{
    NEEDS_SIMULATOR();
    struct row {
        const char *chip;
        unsigned size;
        bool interrupt;
    };
    const row rows[] = {
        {"16F628A", 90, false}, {"16F628A", 90, true}, {"16F628A", 96, false}, {"16F628A", 92, true},
        {"16F877A", 90, false}, {"16F877A", 90, true}, {"16F877A", 96, false},
    };
    for (const row &c : rows) {
        std::string n = std::to_string(c.size), text;
        if (std::string(c.chip) == "16F877A")
            text += "unsigned char b2[96], b3[96];\n";
        text += "unsigned char buf[" + n + "];\nunsigned char before, edge_lo, edge_hi, last;\n"
                "unsigned int sum1, sum2;\nvolatile unsigned int ticks;\n";
        if (c.interrupt)
            text += "void interrupt isr(void) { if (T0IF) { T0IF = 0; ticks++; } }\n";
        text += "void main(void)\n{\n    unsigned char i, *p;\n";
        if (std::string(c.chip) == "16F877A")
            text += "    b2[95] = 2; b3[95] = 3;\n";
        if (c.interrupt)
            text += "    OPTION_REG = 0x08; T0IE = 1; GIE = 1;\n";
        text += "    before = 5;\n"
                "    for (i = 0; i < " + n + "; i++) buf[i] = i * 7 + 3;\n"
                "    for (i = 0; i < " + n + "; i++) sum1 += buf[i];\n"
                "    for (p = buf, i = 0; p != buf + " + n + "; p++, i++) *p += i;\n"
                "    for (p = buf + " + n + "; p != buf;) sum2 += *--p;\n"
                "    edge_lo = buf[79];\n    edge_hi = buf[80];\n    last = buf[" + std::to_string(c.size - 1) + "];\n"
                "    buf[80] ^= 0x55;\n    GIE = 0;\n    FINISH();\n}\n";
        c_program p{c.chip, {{"main.c", text}}};
        p.cycles = 400000;
        std::string what = std::string(c.chip) + " " + n + (c.interrupt ? " with an interrupt" : "");
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << what << "\n" << r.output;
        ASSERT_TRUE(r.finished) << what << "\n" << r.log;
        long at = r.address("buf");
        EXPECT_LT(at, 0x70) << what;
        EXPECT_GE(at + (long)c.size - 1, 0x70) << what << ": the array runs into common memory";
        EXPECT_LE(at + (long)c.size - 1, 0x7F) << what;
        unsigned sum1 = 0, sum2 = 0;
        for (unsigned i = 0; i < c.size; i++) {
            unsigned v = (i * 7 + 3) & 0xFF, w = (v + i) & 0xFF;
            sum1 += v;
            sum2 += w;
            EXPECT_EQ(r.byte("buf", i), (int)(i == 80 ? w ^ 0x55 : w)) << what << " buf[" << i << "]";
        }
        EXPECT_EQ(r.value("sum1", 2), sum1 & 0xFFFF) << what;
        EXPECT_EQ(r.value("sum2", 2), sum2 & 0xFFFF) << what;
        EXPECT_EQ(r.byte("edge_lo"), (int)((79 * 7 + 3 + 79) & 0xFF)) << what;
        EXPECT_EQ(r.byte("edge_hi"), (int)((80 * 7 + 3 + 80) & 0xFF)) << what;
        EXPECT_EQ(r.byte("last"), (int)(((c.size - 1) * 8 + 3) & 0xFF)) << what;
        EXPECT_EQ(r.byte("before"), 5) << what;
        if (c.interrupt)
            EXPECT_GT(r.value("ticks", 2), 5u) << what;
    }
    // a pointer that may address bank 2 too is two bytes: its IRP half for
    // the array is clear, and FSR walks on across 6Fh/70h
    c_program wide{"16F628A", {{"main.c", R"(
unsigned char buf[90];
bank2 unsigned char z[40];
volatile unsigned char sel = 1;
unsigned char s1, s2;
unsigned char sum(unsigned char *p, unsigned char n) { unsigned char s = 0; while (n--) s += *p++; return s; }
void main(void)
{
    unsigned char i, *p;
    for (i = 0; i < 90; i++) buf[i] = i + 1;
    for (i = 0; i < 40; i++) z[i] = 2;
    if (sel) p = buf; else p = z;
    s1 = sum(p + 75, 15);
    if (sel) p = z; else p = buf;
    s2 = sum(p, 40);
    FINISH();
}
)"}}};
    wide.options = "--bankqual=require";
    c_run w = c_compile_and_run(wide);
    ASSERT_EQ(w.status, 0) << w.output;
    ASSERT_TRUE(w.finished) << w.log;
    EXPECT_EQ(w.address("buf"), 0x20);
    EXPECT_EQ(w.byte("s1"), (76 + 90) * 15 / 2 & 0xFF);
    EXPECT_EQ(w.byte("s2"), 80);
    // an initialised block as large: start-up's copy loop keeps two bytes of
    // common memory when no object lends it its own
    std::string init = "unsigned char tab[93] = {";
    for (unsigned i = 0; i < 93; i++)
        init += std::to_string((i * 5 + 1) & 0xFF) + (i < 92 ? "," : "};\n");
    init += "unsigned int sum;\nvoid main(void) { unsigned char i; for (i = 0; i < 93; i++) sum += tab[i]; FINISH(); }";
    c_run r = c_compile_and_run(c_program{"16F628A", {{"main.c", init}}});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned sum = 0;
    for (unsigned i = 0; i < 93; i++)
        sum += (i * 5 + 1) & 0xFF;
    EXPECT_EQ(r.value("sum", 2), sum & 0xFFFF);
    EXPECT_GE(r.address("tab") + 92, 0x70) << "the block runs into common memory";
    // bank 0 with common memory holds 96 bytes: less the interrupt's four
    // saved registers, or more than that, is still refused for the banks
    struct too_large {
        const char *chip, *text, *needs;   // the needs told: larger than any bank, or than what the banks have left
    };
    const too_large refused[] = {
        {"16F628A", "unsigned char buf[93];\nvoid interrupt isr(void) { T0IF = 0; }\n"
                    "void main(void) { buf[92] = 1; FINISH(); }", "(1888)"},
        {"16F628A", "unsigned char buf[97];\nvoid main(void) { buf[96] = 1; FINISH(); }", "(1887)"},
        {"16F628A", "unsigned char buf[96] = {1};\nvoid main(void) { buf[95] = 1; FINISH(); }", "(1888)"},
    };
    for (const too_large &c : refused) {
        c_run r = c_compile(c_program{c.chip, {{"main.c", c.text}}});
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_TRUE(r.output.find("(1250)") != std::string::npos || r.output.find("(1254)") != std::string::npos)
            << c.text << "\n" << r.output;
        EXPECT_NE(r.output.find(c.needs), std::string::npos) << c.text << "\n" << r.output;
        EXPECT_FALSE(std::filesystem::exists(r.dir + "/main.hex")) << c.text;
    }
}

// Designated initializers in any order, of globals, of a constant table
// indexed by an enumeration, of arrays of structures and of a local array
// filled at each entry: what they skip is zero.
TEST(InitialValues, DesignatedInitializersInAnyOrder)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(enum color { RED, GREEN, BLUE, NCOLOR };
struct s { int a; unsigned char b; long c; const char *name; };
struct q { struct s in; int t[3]; unsigned char u; };
unsigned char gx = 9;
struct s x = { .c = 100000, .a = -7 };
struct q y = { .t = { [2] = 9, [0] = 4 }, .in = { .b = 2, .name = "hi" }, .u = 77 };
int t[] = { [5] = 1, [1] = 3, 4 };
const unsigned char lut[NCOLOR] = { [BLUE] = 0x30, [RED] = 0x10 };
struct s arr[3] = { [2] = { .b = 5 }, [0] = { 1, 2, 3 } };
unsigned char *pp[2] = { [1] = &gx };
int r1, r2, r3, r4, r5, r6; long r7; unsigned char r8, r9;
int f(unsigned char k) {
    int loc[4] = { [3] = 40, [1] = 10 };
    struct s ls = { .b = 200, .a = 1 };
    loc[k & 3] += k;
    return loc[0] + loc[1] + loc[2] * 3 + loc[3] + ls.a + ls.b;
}
void main(void) {
    r1 = x.a + (int)x.b + (int)(x.c >> 8) + (x.name == 0);
    r2 = y.t[0] * 100 + y.t[1] * 10 + y.t[2] + y.in.b + y.u + y.in.name[1] + y.in.a;
    r3 = sizeof t / sizeof t[0];
    r4 = t[0] + t[1] * 2 + t[2] * 4 + t[5] * 8 + t[3] + t[4];
    r5 = lut[0] + lut[1] + lut[2];
    r6 = arr[2].b + arr[0].a + arr[0].b + (int)arr[0].c + arr[1].a + arr[2].a;
    r7 = f(2) + f(3) * 1000L;
    r8 = *pp[1]; r9 = pp[0] == 0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto f = [](unsigned k) {
        int loc[4] = {0, 10, 0, 40};
        loc[k & 3] += (int)k;
        return loc[0] + loc[1] + loc[2] * 3 + loc[3] + 1 + 200;
    };
    EXPECT_EQ((int16_t)r.value("r1", 2), -7 + (100000 >> 8) + 1);
    EXPECT_EQ(r.value("r2", 2), 4u * 100 + 9 + 2 + 77 + 'i');
    EXPECT_EQ(r.value("r3", 2), 6u);
    EXPECT_EQ(r.value("r4", 2), 3u * 2 + 4 * 4 + 1 * 8);
    EXPECT_EQ(r.value("r5", 2), 0x40u);
    EXPECT_EQ(r.value("r6", 2), 5u + 1 + 2 + 3);
    EXPECT_EQ(r.value("r7", 4), (uint32_t)(f(2) + f(3) * 1000L));
    EXPECT_EQ(r.value("r8", 1), 9u);
    EXPECT_EQ(r.value("r9", 1), 1u);
}

// Compound literals: outside functions static objects (their addresses
// constant), in a function objects of the frame initialised each time the
// expression is evaluated, of constant values and others, used as values,
// lvalues, with '&', as arguments and results. Automatic aggregates take
// values that are no constants, and designators may name a part of a part.
TEST(InitialValues, CompoundLiteralsAndListsOfAnyValues)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(struct pt { int x, y; };
struct in { int a, b; };
struct out { struct in i; int t[3]; unsigned char u; };
struct pt *gp = &(struct pt){3, 4};
unsigned char *ga = (unsigned char[]){5, 6, 7};
struct out o = { .i.b = 5, .t[2] = 7, .u = 1 };
int m[2][3] = { [1][2] = 6, [0][1] = 2 };
int r1, r2, r3, r4, r5, r6, r7, r8;
int sum(const int *p, unsigned char n) { int s = 0; while (n--) s += *p++; return s; }
struct pt mk(int v) { return (struct pt){v, v + 1}; }
int take(struct pt p) { return p.x * 10 + p.y; }
void literals(int k) {
    struct pt p;
    p = (struct pt){10, 20};
    r1 = p.x + p.y + gp->x + ga[2] + (struct pt){1, 2}.y * 100;
    struct pt *q = &(struct pt){.y = k};
    q->x += 2;
    r2 = q->y + ((unsigned char[]){1, 2, 3})[1] * 10 + q->x * 100;
    for (unsigned char i = 0; i < 3; i++) {
        struct pt *t = &(struct pt){k, i};
        t->x += 1;
        r3 += t->x * 10 + t->y;
    }
    r4 = sum((int[]){k, k * 2, 100}, 3);
}
void lists(int k) {
    struct out lo = { .i.a = k, .t[1] = k + 2 };
    int arr[4] = { 1, k, [3] = k * 3 };
    r5 = lo.i.a + lo.i.b + lo.t[1] * 10 + lo.t[0] + lo.u + arr[0] + arr[1] * 100 + arr[2] + arr[3];
    r6 = take((struct pt){k, 5}) + take(mk(3)) * 100;
    r7 = o.i.a + o.i.b * 10 + o.t[2] * 100 + o.u * 1000;
    r8 = m[1][2] + m[0][1] * 10 + m[0][0] + m[1][1];
}
void main(void) {
    literals(7);
    lists(7);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int k = 7, r3 = 0;
    for (int i = 0; i < 3; i++)
        r3 += (k + 1) * 10 + i;   // each pass starts from the literal's values again
    EXPECT_EQ(r.value("r1", 2), 10u + 20 + 3 + 7 + 200);
    EXPECT_EQ(r.value("r2", 2), (unsigned)(k + 20 + 200));
    EXPECT_EQ(r.value("r3", 2), (unsigned)r3);
    EXPECT_EQ(r.value("r4", 2), (unsigned)(k + k * 2 + 100));
    EXPECT_EQ(r.value("r5", 2), (unsigned)(k + (k + 2) * 10 + 1 + k * 100 + k * 3));
    EXPECT_EQ(r.value("r6", 2), (unsigned)(k * 10 + 5 + (3 * 10 + 4) * 100));
    EXPECT_EQ(r.value("r7", 2), 50u + 700 + 1000);
    EXPECT_EQ(r.value("r8", 2), 6u + 20);
}

// Forms of later C as firmware is written: variadic macros (", ##" without
// variable arguments drops its comma), static inline functions, restrict,
// attributes of no effect, __func__, sizes of types in enumerators, array
// dimensions and static assertions.
TEST(InitialValues, LaterCFormsRun)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(#define SUM(...) add3(__VA_ARGS__)
#define CALL(f, ...) f(__VA_ARGS__)
#define FIRST(x, ...) pick(x, ##__VA_ARGS__)
#define STR(...) #__VA_ARGS__
struct rec { long a; unsigned char b[3]; };
enum { RECSIZE = sizeof(struct rec), TRIPLE = sizeof(int[3]) };
_Static_assert(RECSIZE == 7, "a record is 7 bytes");
unsigned char buf[sizeof(struct rec) * 2];
static inline int add3(int a, int b, int c) { return a + b + c; }
int pick(int n, ...) { return n; }
static void copy(unsigned char *restrict d, const unsigned char *restrict s) __attribute__((unused));
static void copy(unsigned char *restrict d, const unsigned char *restrict s) { *d = *s; }
int r1, r2, r3, r4, r5; unsigned char r6;
void main(void) {
    _Static_assert(TRIPLE == 6, "three ints");
    unsigned char x = 5, y = 0;
    copy(&y, &x);
    r1 = SUM(1, (2, 20), y);
    r2 = CALL(add3, 4, 5, 6) + FIRST(7) * 100;
    r3 = FIRST(8, 9, 10) + sizeof(STR(a, b,  c)) * 10;
    r4 = RECSIZE * 100 + TRIPLE * 10 + sizeof buf;
    r5 = sizeof(__func__);
    r6 = __func__[0] == 'm' && __func__[3] == 'n';
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r1", 2), 1u + 20 + 5);
    EXPECT_EQ(r.value("r2", 2), 4u + 5 + 6 + 700);
    EXPECT_EQ(r.value("r3", 2), 8u + sizeof("a, b, c") * 10);
    EXPECT_EQ(r.value("r4", 2), 7u * 100 + 6 * 10 + 14);
    EXPECT_EQ(r.value("r5", 2), sizeof("main"));
    EXPECT_EQ(r.value("r6", 1), 1u);
}

// A bool holds 0 or 1 whatever is stored in it: by assignment, a member's
// or an element's, an argument, a result, a cast and an initial value.
// (A bool bit-field is refused: its field would keep the low bits.)
TEST(InitialValues, BoolHoldsZeroOrOne)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(#include <stdbool.h>
struct flags { bool ready; unsigned char n; bool f; };
bool g = 0x100;
bool table[3] = { 2, 0, -1 };
struct flags fs = { 4, 4, 0 };
unsigned char sample = 0x80;
bool nonzero(int v) { return v; }
unsigned char count(bool a, bool b) { return a + b; }
unsigned char r1, r2, r3, r4, r5, r6, r7;
void main(void) {
    bool b = sample & 0x80;
    bool p = &sample;
    r1 = b + (b == true) + p;
    fs.ready = 0x200; fs.f = 6;
    r2 = fs.ready + fs.f + (fs.n == 4);
    r3 = table[0] + table[1] + table[2];
    table[1] = sample;
    r4 = table[1] + g;
    r5 = nonzero(0x300) + count(0x40, 512);
    r6 = (bool)0x100 + (unsigned char)(bool)(sample >> 7);
    b = !b;
    r7 = b;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r1", 1), 3u);
    EXPECT_EQ(r.value("r2", 1), 3u);
    EXPECT_EQ(r.value("r3", 1), 2u);
    EXPECT_EQ(r.value("r4", 1), 2u);
    EXPECT_EQ(r.value("r5", 1), 3u);
    EXPECT_EQ(r.value("r6", 1), 2u);
    EXPECT_EQ(r.value("r7", 1), 0u);
}

// Initial values are copied at every start: changed before a restart, they
// are back after it; cleared objects read 0 again, on both sides of an
// object at a fixed address; persistent ones keep what they had.
TEST(InitialValues, CopiedAgainAtEveryStart)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
unsigned char a = 5;
int b[3] = {1, -2};
struct S { unsigned char x; unsigned f:3; unsigned g:4; long l; int arr[2]; } s = {7, 5, 9, 100000, {3, 4}};
char str[] = "hi";
unsigned char *p = &a;
struct S ss[2] = {{1}, {2, 1, 1, 5, {6, 7}}};
int m[2][2] = {1, 2, 3, 4};
unsigned char below[20];
unsigned char fixed @ 0x48;
unsigned char above[20];
persistent unsigned char restarts;
unsigned char r;
void main(void)
{
    if (restarts == 0) {
        restarts = 1;
        a = 0; b[1] = 0; s.l = 0; str[0] = 0; ss[1].g = 0; m[1][1] = 0; p = 0;
        below[0] = below[19] = above[0] = above[19] = 0x5A;
        asm("ljmp start");
    }
    restarts++;
    r = *p + str[1] + ss[1].arr[1] + m[1][0] + below[0] + above[19] + b[2];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("restarts"), 2);
    EXPECT_EQ(r.byte("a"), 5);
    expect_bytes(r, "b", {1, 0, 0xFE, 0xFF, 0, 0});
    expect_bytes(r, "s", {7, 5 | 9 << 3, 0xA0, 0x86, 0x01, 0, 3, 0, 4, 0});
    expect_bytes(r, "str", {'h', 'i', 0});
    expect_bytes(r, "ss", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1 | 1 << 3, 5, 0, 0, 0, 6, 0, 7, 0});
    expect_bytes(r, "m", {1, 0, 2, 0, 3, 0, 4, 0});
    EXPECT_EQ(r.byte("p"), (int)r.address("a") & 0xFF);
    for (const char *name : {"below", "above"}) {
        EXPECT_EQ(r.byte(name, 0), 0) << name;
        EXPECT_EQ(r.byte(name, 19), 0) << name;
    }
    EXPECT_EQ(r.byte("r"), 5 + 'i' + 7 + 3);
}

// On the 12-bit cores the start-up code's loops leave an address in FSR,
// whose bank bits select the bank of direct accesses too and whose missing
// high bits read 1: the copy of initial values ends where it should, the
// clearing after it reaches the banks it names, and the bytes the compiler
// keeps at the top of bank 0 on a chip without common RAM are cleared.
// Every byte is dirtied before a restart, since the simulator's RAM starts
// at zero. (When the functions' frames fill common memory, the copy loop
// keeps its ROM address there.)
TEST(InitialValues, CopiedAndClearedOnTwelveBitCores)
{
    NEEDS_SIMULATOR();
    struct chip_case {
        const char *chip;
        const char *init_bank;   // qualifier of the initialised array
        const char *zero_banks[3];
        unsigned zero_size;
    };
    const chip_case cases[] = {
        {"12F508", "", {"", "", ""}, 1},
        {"12F509", "bank1", {"", "", ""}, 1},
        {"16F505", "bank1", {"", "bank2", "bank3"}, 10},
        {"16F877A", "bank1", {"", "bank2", "bank3"}, 10},
    };
    for (const chip_case &c : cases) {
        std::ostringstream text;
        text << c.init_bank << " unsigned char tab[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};\n";
        for (int k = 0; k < 3; k++)
            text << c.zero_banks[k] << " unsigned char z" << k << "[" << c.zero_size << "];\n";
        text << R"(unsigned char sum;
persistent unsigned char restarts;
void main(void)
{
    unsigned char i;
    if (restarts == 0) {
        restarts = 1;
        for (i = 0; i < sizeof z0; i++)
            z0[i] = z1[i] = z2[i] = 0x5A;
        for (i = 0; i < 12; i++)
            tab[i] = 0;
        sum = 0x33;
        asm("ljmp start");
    }
    for (i = 0; i < 12; i++)
        sum += tab[i];
    for (i = 0; i < sizeof z0; i++)
        sum += z0[i] + z1[i] + z2[i];
    FINISH();
}
)";
        c_program p;
        p.chip = c.chip;
        p.options = "--bankqual=require";
        p.files.push_back({"main.c", text.str()});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << c.chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << c.chip << "\n" << r.log;
        EXPECT_EQ(r.byte("restarts"), 1) << c.chip;
        EXPECT_EQ(r.byte("sum"), 78) << c.chip;
        expect_bytes(r, "tab", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        for (const char *z : {"z0", "z1", "z2"})
            for (unsigned k = 0; k < c.zero_size; k++)
                EXPECT_EQ(r.byte(z, k), 0) << c.chip << " " << z << "[" << k << "]";
    }
}

// Initialised objects of more bytes than one bank holds lie in several
// banks, each whole in one: start-up copies every bank's block (a loop, or
// byte by byte for a few bytes) and clears the other objects, again at
// every start. One table is reached through an initialised pointer.
TEST(InitialValues, SpreadOverBanksWhenOneBankIsTooSmall)
{
    NEEDS_SIMULATOR();
    struct chip_case {
        const char *chip;
        std::vector<unsigned> tables;   // sizes of the initialised tables
        unsigned zero_size;             // of each of three cleared arrays
        unsigned bank_shift;            // an address's bank: address >> bank_shift
        size_t banks;                   // the fewest banks the tables can lie in
    };
    const chip_case cases[] = {
        {"16F877A", {70, 60, 50, 8}, 10, 7, 3},
        {"16F873A", {70, 50, 8}, 10, 7, 2},   // no common memory
        {"16F505", {12, 12, 11, 6}, 2, 5, 3},
    };
    for (const chip_case &c : cases) {
        auto value = [](size_t table, unsigned i) { return (int)((i * 7 + table * 31 + 1) & 0xFF); };
        std::ostringstream text;
        for (size_t t = 0; t < c.tables.size(); t++) {
            text << "unsigned char t" << t << "[" << c.tables[t] << "] = {";
            for (unsigned i = 0; i < c.tables[t]; i++)
                text << (i ? ", " : "") << value(t, i);
            text << "};\n";
        }
        text << "int w = -300;\nunsigned char *p = t1 + 5;\n";
        for (int k = 0; k < 3; k++)
            text << "unsigned char z" << k << "[" << c.zero_size << "];\n";
        text << "unsigned char sum;\npersistent unsigned char restarts;\n"
                "void main(void)\n{\n    unsigned char i;\n    if (restarts == 0) {\n        restarts = 1;\n"
                "        for (i = 0; i < sizeof z0; i++)\n            z0[i] = z1[i] = z2[i] = 0x5A;\n";
        for (size_t t = 0; t < c.tables.size(); t++)
            text << "        for (i = 0; i < sizeof t" << t << "; i++)\n            t" << t << "[i] = 0xEE;\n";
        text << "        w = 0; p = 0; sum = 0x33;\n        asm(\"ljmp start\");\n    }\n";
        for (size_t t = 0; t < c.tables.size(); t++)
            text << "    for (i = 0; i < sizeof t" << t << "; i++)\n        sum += t" << t << "[i];\n";
        text << "    for (i = 0; i < sizeof z0; i++)\n        sum += z0[i] + z1[i] + z2[i];\n"
                "    sum += *p;\n    FINISH();\n}\n";
        // the finish flag kept out of cleared memory, whose bytes the copy
        // loops may use before they are cleared (the simulator would stop
        // at a 1 written there)
        c_program p;
        p.chip = c.chip;
        p.prelude = false;
        std::string prelude = c_prelude(c.chip);
        prelude.insert(prelude.find("volatile unsigned char test_done"), "persistent ");
        p.files.push_back({"main.c", prelude + text.str()});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << c.chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << c.chip << "\n" << r.log;
        unsigned want = 0;
        std::map<long, int> banks;   // the tables' banks
        for (size_t t = 0; t < c.tables.size(); t++) {
            std::string name = "t" + std::to_string(t);
            std::vector<int> bytes;
            for (unsigned i = 0; i < c.tables[t]; i++) {
                bytes.push_back(value(t, i));
                want += value(t, i);
            }
            expect_bytes(r, name.c_str(), bytes);
            banks[r.address(name) >> c.bank_shift]++;
        }
        EXPECT_GE(banks.size(), c.banks) << c.chip << ": the tables lie in fewer banks than they fit";
        want += value(1, 5);
        EXPECT_EQ(r.byte("sum"), (int)(want & 0xFF)) << c.chip;
        EXPECT_EQ(r.value("w", 2), (unsigned long)(0x10000 - 300)) << c.chip;
        EXPECT_EQ(r.byte("p"), (int)((r.address("t1") + 5) & 0xFF)) << c.chip;
        for (const char *z : {"z0", "z1", "z2"})
            for (unsigned k = 0; k < c.zero_size; k++)
                EXPECT_EQ(r.byte(z, k), 0) << c.chip << " " << z << "[" << k << "]";
    }
}

// With --runtime=-clear start-up leaves RAM as power-up left it (every byte
// 0xA5 here): objects given 0 get it from the copy of initial values like
// the others, and the copy loop finds bytes of its own where common memory
// holds only objects (fifteen small globals) and the frames lie in a bank,
// or in bank 0 on a chip without common memory (16F873A). One program has
// a table of a dozen bytes, one tables spread over banks;
// without the option the same programs run alike. A bit cannot be given 0
// there: its only initial value comes from clearing.
TEST(InitialValues, KeptWithoutClearingRam)
{
    NEEDS_SIMULATOR();
    struct chip_case {
        const char *chip;
        std::vector<std::pair<unsigned, unsigned>> ram;
        std::vector<unsigned> tables;   // sizes of the initialised tables
    };
    const std::vector<std::pair<unsigned, unsigned>> ram877 = {{0x20, 0x7F}, {0xA0, 0xEF}, {0x110, 0x16F},
                                                               {0x190, 0x1EF}};
    const std::vector<std::pair<unsigned, unsigned>> ram505 = {{0x08, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F},
                                                               {0x70, 0x7F}};
    const std::vector<std::pair<unsigned, unsigned>> ram873 = {{0x20, 0x7F}, {0xA0, 0xFF}};
    const chip_case cases[] = {
        {"16F877A", ram877, {12}},
        {"16F877A", ram877, {70, 60, 50, 8}},
        {"16F505", ram505, {12}},
        {"16F505", ram505, {12, 8, 4}},
        {"16F873A", ram873, {70, 50, 8}},
    };
    auto value = [](size_t table, unsigned i) { return (int)((i * 7 + table * 31 + 1) & 0xFF); };
    for (const chip_case &c : cases)
        for (const char *options : {"--runtime=-clear", ""}) {
            SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.tables.size()) + " tables " + options);
            std::ostringstream text;
            for (size_t t = 0; t < c.tables.size(); t++) {
                text << "unsigned char t" << t << "[" << c.tables[t] << "] = {";
                for (unsigned i = 0; i < c.tables[t]; i++)
                    text << (i ? ", " : "") << value(t, i);
                text << "};\n";
            }
            text << R"(unsigned char g0, g1, g2, g3, g4, g5, g6, g7, g8, g9, g10, g11, g12, g13, g14;
int zw = 0;
unsigned char za[3] = {0};
struct { unsigned char a; int b; } zs = {0};
unsigned char sum, counted;
static unsigned char count(void) { static unsigned char n = 0; return ++n; }
unsigned char work(unsigned char k)
{
    unsigned char big[10], i, s = 0;
    for (i = 0; i < 10; i++) big[i] = i + k;
    for (i = 0; i < 10; i++) s += big[i];
    return s;
}
void main(void)
{
    unsigned char i;
    g0 = g1 = g2 = g3 = g4 = g5 = g6 = g7 = g8 = g9 = g10 = g11 = g12 = g13 = g14 = 1;
    sum = 0;
)";
            for (size_t t = 0; t < c.tables.size(); t++)
                text << "    for (i = 0; i < sizeof t" << t << "; i++)\n        sum += t" << t << "[i];\n";
            text << R"(    sum += work(g3) + g0 + g1 + g2 + g3 + g4 + g5 + g6 + g7 + g8 + g9 + g10 + g11 + g12 + g13 + g14;
    sum += zw + za[0] + za[1] + za[2] + zs.a + zs.b;
    count();
    counted = count();
    FINISH();
}
)";
            c_program p;
            p.chip = c.chip;
            p.options = options;
            p.fill_ranges = c.ram;
            p.files.push_back({"main.c", text.str()});
            c_run r = c_compile_and_run(p);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            unsigned want = 55 + 15;   // work(1) and the globals
            for (size_t t = 0; t < c.tables.size(); t++) {
                std::string name = "t" + std::to_string(t);
                std::vector<int> bytes;
                for (unsigned i = 0; i < c.tables[t]; i++) {
                    bytes.push_back(value(t, i));
                    want += value(t, i);
                }
                expect_bytes(r, name.c_str(), bytes);
            }
            EXPECT_EQ(r.byte("sum"), (int)(want & 0xFF));
            EXPECT_EQ(r.byte("counted"), 2);
            expect_bytes(r, "zw", {0, 0});
            expect_bytes(r, "za", {0, 0, 0});
            expect_bytes(r, "zs", {0, 0, 0});
        }
    c_program bit{"16F877A", {{"main.c", "bit flag = 0;\nvoid main(void) { flag = !flag; FINISH(); }"}}};
    bit.options = "--runtime=-clear";
    c_run r = c_compile(bit);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("(1832) the bit \"flag\" is given 0"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(r.dir + "/main.hex"));
}

// Start-up clears only the objects some way from reset may read before the
// program stores them. The RAM starts as 0xA5 everywhere; each program runs
// twice: stopped as main begins (the write of test_done that -DEARLY adds,
// which reads nothing), where the objects stored first still hold 0xA5 and
// the others 0, and to its end, where what it read is what C says. Read
// first: an increment, a loop's first pass, a store on one branch only, a
// callee's read, the other half of an array or a structure whose first half
// was stored, an object reached through a pointer, a read through a
// function pointer, and (16F877A) an object the interrupt code reads,
// though main stores it first. Stored first: by main, by a callee before
// main reads it, on both branches of a callee, before a later callee
// reads it.
TEST(StartUp, ClearsWhatSomeWayMayReadFirst)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char w1, r1, loopr, cond, callee_w, callee_r, part[2], viaptr, fp_r, late, both, k;
unsigned int w2;
struct pair { unsigned char a, b; } ps;
unsigned char got[10];
#ifdef _16F877A
unsigned char isr_r, ticks;
void interrupt on_timer(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks = isr_r;
    }
}
#endif
void set(void) { callee_w = 7; }
unsigned char get(void) { return callee_r; }
void both_ways(unsigned char c)
{
    if (c)
        both = 1;
    else
        both = 2;
}
unsigned char read_fp(void) { return fp_r; }
unsigned char (*fp)(void) = read_fp;
unsigned char use_late(void) { return late + 1; }
void main(void)
{
    unsigned char *p = &viaptr;
#ifdef EARLY
    test_done = 1;
#endif
#ifdef _16F877A
    isr_r = 3;
#endif
    w1 = 3;
    w2 = 0x1234;
    r1 += 1;
    for (k = 0; k < 3; k++)
        loopr = loopr * 2 + 1;
    if (w1 == 4)
        cond = 9;
    got[0] = cond;
    set();
    got[1] = callee_w;
    got[2] = get();
    part[0] = 5;
    got[3] = part[1];
    ps.a = 6;
    got[4] = ps.b;
    got[5] = *p;
    got[6] = fp();
    late = 4;
    got[7] = use_late();
    both_ways(w1);
    got[8] = both;
    got[9] = w1 + (unsigned char)w2;
    FINISH();
}
)";
    const std::vector<std::pair<unsigned, unsigned>> ram877 = {{0x20, 0x7F}, {0xA0, 0xEF}, {0x110, 0x16F},
                                                               {0x190, 0x1EF}};
    const std::vector<std::pair<unsigned, unsigned>> ram505 = {{0x08, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F},
                                                               {0x70, 0x7F}};
    for (const char *chip : {"16F877A", "16F505"}) {
        SCOPED_TRACE(chip);
        bool isr = chip == std::string("16F877A");
        for (const char *options : {"-DEARLY", ""}) {
            c_program p;
            p.chip = chip;
            p.options = options;
            p.fill_ranges = isr ? ram877 : ram505;
            p.files.push_back({"main.c", text});
            c_run r = c_compile_and_run(p);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            if (*options) {
                for (const char *stored : {"w1", "w2", "callee_w", "late", "both", "k"})
                    EXPECT_EQ(r.byte(stored), 0xA5) << stored << " was cleared";
                std::vector<std::string> read = {"r1", "loopr", "cond", "callee_r", "part", "ps", "viaptr", "fp_r"};
                if (isr)
                    read.push_back("isr_r");
                for (const std::string &name : read)
                    EXPECT_EQ(r.byte(name), 0) << name << " was not cleared";
                EXPECT_EQ(r.byte("part", 1), 0);
                EXPECT_EQ(r.byte("ps", 1), 0);
                continue;
            }
            EXPECT_EQ(r.byte("r1"), 1);
            EXPECT_EQ(r.byte("loopr"), 7);
            expect_bytes(r, "got", {0, 7, 0, 0, 0, 0, 0, 5, 1, 3 + 0x34});
        }
    }
}

// Stores into parts of an object and loops that store a run of an array's
// elements count as stores before reads when they cover every byte read on
// every way: run as the test above (RAM 0xA5 at power-up, stopped as main
// begins, then to the end), each object is named with whether start-up
// must clear it. Left alone: a structure stored member by member (on both
// branches, in other orders), arrays filled by counted loops (bytes, ints,
// a bound tested as a bit, in a callee, a run of a structure's member).
// Cleared: a member left unstored and read, members stored on one branch
// only, loops that start past the first element, end before the last,
// may not run (a bound read from memory), leave by a break, read the array
// before a pass stores it, store after the counter's step, an array the
// interrupt reads (16F877A), a pointer reaches, or a pointer's initial
// value names (a variable's, a constant table's; the mid-range chips).
TEST(StartUp, PartStoresAndFillLoopsCoverWhatTheyStore)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
struct rec { unsigned char a; unsigned int b; unsigned char c[1]; };
struct rec full, half, onepath, both;
unsigned char fill[3], tail[3], shortf[3], maybe[2], pre[2], brk[3], cal[2], after[2], viaptr[2], isr_arr[2];
unsigned int wfill[2];
struct { unsigned char tag; unsigned char body[2]; } msg;
unsigned char bitb[2];
unsigned char n, stop, acc, got[8];
unsigned char *p;
#ifdef _PIC14
unsigned char held[2], held2[2];
unsigned char *hp = held;
unsigned char *const table[2] = {held2, held2 + 1};
#endif
#ifdef _16F877A
unsigned char ticks;
void interrupt on_timer(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks = isr_arr[1];
    }
}
#endif
void fill_in(void)
{
    unsigned char j;
    for (j = 0; j < 2; j++)
        cal[j] = j + 10;
}
void main(void)
{
    unsigned char i;
#ifdef EARLY
    test_done = 1;
#endif
    p = &viaptr[0];
    n = stop = 0;
    full.c[0] = 3;
    full.a = 1;
    full.b = 0x1234;
    half.a = 1;
    half.b = 2;
    if (n == 1) {
        onepath.a = 1;
        onepath.b = 2;
        onepath.c[0] = 3;
    }
    onepath.a = 5;
    if (n == 0) {
        both.b = 7;
        both.a = 8;
        both.c[0] = 9;
    } else {
        both.c[0] = 1;
        both.a = 2;
        both.b = 3;
    }
    for (i = 0; i < 3; i++)
        fill[i] = i + 1;
    for (i = 0; i < 2; i++)
        wfill[i] = i * 300;
    for (i = 0; i != 2; i++)
        msg.body[i] = i + 20;
    msg.tag = 6;
    for (i = 0; i < 2; i++)
        bitb[i] = 0x40 + i;
    for (i = 1; i < 3; i++)
        tail[i] = i;
    for (i = 0; i < 2; i++)
        shortf[i] = 1;
    for (i = 0; i < n; i++)
        maybe[i] = 9;
    for (i = 0; i < 2; i++) {
        acc += pre[1];
        pre[i] = i;
    }
    for (i = 0; i < 3; i++) {
        if (i == stop + 2)
            break;
        brk[i] = 1;
    }
    fill_in();
    for (i = 0; i < 2;) {
        i++;
        after[i - 1] = i;
    }
    for (i = 0; i < 2; i++)
        isr_arr[i] = 2;
    got[7] = *p;
#ifdef _PIC14
    got[7] += *hp + *table[n];
    for (i = 0; i < 2; i++)
        held[i] = held2[i] = 7;
#endif
    for (i = 0; i < 2; i++)
        viaptr[i] = 7;
    got[0] = full.a + full.c[0] + (unsigned char)(full.b >> 8);
    got[1] = half.c[0] + onepath.c[0] + (unsigned char)onepath.b;
    got[2] = both.a + both.c[0] + (unsigned char)both.b;
    got[3] = fill[0] + fill[2] + (unsigned char)(wfill[1] >> 8) + msg.body[1] + msg.tag + bitb[1];
    got[4] = tail[0] + tail[2] + shortf[2] + maybe[0];
    got[5] = acc + brk[2] + brk[1];
    got[6] = cal[0] + cal[1] + after[0] + after[1];
    got[7] += viaptr[1];
    FINISH();
}
)";
    struct chip_case {
        const char *chip;
        std::vector<std::pair<unsigned, unsigned>> ram;
    };
    const std::vector<chip_case> chips = {
        {"16F877A", {{0x20, 0x7F}, {0xA0, 0xEF}, {0x110, 0x16F}, {0x190, 0x1EF}}},
        {"16F628A", {{0x20, 0x7F}, {0xA0, 0xEF}, {0x120, 0x14F}}},
        {"16F505", {{0x08, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x7F}}},
    };
    // each object and whether start-up must clear it
    const std::vector<std::pair<const char *, bool>> objects = {
        {"full", false},  {"both", false},  {"fill", false}, {"wfill", false}, {"msg", false},
        {"bitb", false},  {"cal", false},   {"half", true},  {"onepath", true}, {"tail", true},
        {"shortf", true}, {"maybe", true},  {"pre", true},   {"acc", true},    {"brk", true},
        {"viaptr", true},
    };
    for (const chip_case &c : chips) {
        SCOPED_TRACE(c.chip);
        bool isr = c.chip == std::string("16F877A");
        for (const char *options : {"-DEARLY", ""}) {
            c_program prog;
            prog.chip = c.chip;
            prog.options = options;
            prog.fill_ranges = c.ram;
            prog.files.push_back({"main.c", text});
            c_run r = c_compile_and_run(prog);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            if (*options) {
                for (const auto &[name, cleared] : objects)
                    EXPECT_EQ(r.byte(name), cleared ? 0 : 0xA5) << name << (cleared ? " was not cleared" : " was cleared");
                if (isr)
                    EXPECT_EQ(r.byte("isr_arr"), 0) << "isr_arr was not cleared";
                for (const char *name : {"held", "held2"})   // (the mid-range chips')
                    if (c.chip != std::string("16F505"))
                        EXPECT_EQ(r.byte(name), 0) << name << " was not cleared";
                continue;
            }
            // by hand: full 1+3+0x12; half and onepath read their unstored
            // bytes; both 8+9+7; fill 1+3, wfill 300>>8, body 21, tag 6,
            // bitb 0x41; tail 0+2, shortf and maybe 0; acc two reads of
            // pre[1] before its store, brk[2] never stored; cal 10+11,
            // after 1+2; the pointers' reads before the fills, viaptr 7
            expect_bytes(r, "got", {22, 0, 24, 1 + 3 + 1 + 21 + 6 + 0x41, 2, 1, 24, 7});
        }
    }
}

// A program whose array a loop fills before any read takes fewer words
// than the same program reading the array first, whose start-up code
// clears it.
TEST(StartUp, FillLoopSavesTheClear)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F505"}) {
        SCOPED_TRACE(chip);
        long words[2] = {0, 0};
        for (int first : {0, 1}) {
            c_program prog;
            prog.chip = chip;
            prog.files.push_back({"main.c", std::string(first ? "#define FIRST\n" : "") + R"(
unsigned char buf[8], sum;
void main(void)
{
    unsigned char i;
#ifdef FIRST
    sum = buf[2];
#endif
    for (i = 0; i < 8; i++)
        buf[i] = i * 3;
    sum += buf[7];
    FINISH();
}
)"});
            c_run r = c_compile_and_run(prog);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            EXPECT_EQ(r.byte("sum"), 21);
            std::smatch m;
            ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"(Program space\s+used\s+\w+h \(\s*(\d+)\))")));
            words[first] = std::stol(m[1]);
        }
        // the read first adds its own few words and the clearing of eight bytes
        EXPECT_GE(words[1] - words[0], 6) << words[0] << " " << words[1];
    }
}

// Objects and initialised blocks that fit no bank, and initialised bits,
// are refused with their messages and no output; so is an object at an
// address of its own given any value, 0 too (start-up leaves such an
// object alone).
TEST(InitialValues, WhatCannotBePlacedOrInitialisedIsRefused)
{
    struct bad_case {
        const char *text;
        const char *message;
    };
    const bad_case cases[] = {
        {"unsigned char big[120];\nvoid main(void) { big[1] = 1; FINISH(); }", "(1250)"},
        {"unsigned char big[100] = {1};\nvoid main(void) { big[1] = 1; FINISH(); }", "(1254)"},
        {"bit flag = 1;\nvoid main(void) { flag = 0; FINISH(); }", "(732)"},
        {"unsigned char fixed @ 0x30 = 0;\nvoid main(void) { fixed++; FINISH(); }", "(1490)"},
    };
    for (const bad_case &c : cases) {
        c_run r = run_main(c.text);
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.text << "\n" << r.output;
        EXPECT_FALSE(std::filesystem::exists(r.dir + "/main.hex")) << c.text;
    }
}

// A program its chip's RAM cannot hold is told with what it needs, its
// objects and the frames of the deepest calls, against what the chip has
// (16F505: 72 bytes; 16F628A: 224); one that would fit in number but not
// in the banks (an array larger than every bank) is told the size of the
// largest object a bank holds instead (16F628A: bank 0 with the common
// memory, 20h-7Fh, 96 bytes).
TEST(InitialValues, RefusalsForRoomTellTheProgramsNeeds)
{
    struct row {
        const char *chip, *text;
        unsigned long objects, frames, has;   // frames: the least; objects 0: the banks' message, has the largest
    };
    const row rows[] = {
        {"16F505", "unsigned char a[15], b[15], c[15], d[15], e[15];\n"
                   "void main(void) { a[1] = b[2] = c[3] = d[4] = e[5] = 1; FINISH(); }",
         76, 0, 72},
        {"16F628A", "unsigned char a[80], b[80], c[30];\n"
                    "unsigned long f(unsigned long x) { unsigned long y[8]; y[x & 7] = x; return y[1] + y[x & 3]; }\n"
                    "void main(void) { a[1] = b[2] = c[3] = f(3); FINISH(); }",
         191, 36, 224},
        {"16F628A", "unsigned char a[100];\nvoid main(void) { a[1] = 1; FINISH(); }", 0, 0, 96},
    };
    for (const row &c : rows) {
        c_program p{c.chip, {{"main.c", c.text}}};
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_FALSE(std::filesystem::exists(r.dir + "/main.hex")) << c.text;
        size_t at = r.output.find(c.objects ? "(1855)" : "(1887)");
        ASSERT_NE(at, std::string::npos) << c.text << "\n" << r.output;
        unsigned long needs = 0, objects = 0, frames = 0, has = 0, over = 0;
        if (!c.objects) {
            EXPECT_EQ(sscanf(r.output.c_str() + at, "(1887) \"a\" needs %lu bytes, more than any bank holds (%lu at most",
                             &objects, &has),
                      2)
                << r.output;
            EXPECT_EQ(has, c.has) << c.text;
            EXPECT_EQ(objects, 100u) << c.text;
            continue;
        }
        ASSERT_EQ(sscanf(r.output.c_str() + at,
                         "(1855) the program needs %lu bytes of RAM, %lu for its objects and %lu for the frames of "
                         "the calls that may be active at once, where the chip has %lu: it is %lu",
                         &needs, &objects, &frames, &has, &over),
                  5)
            << r.output;
        EXPECT_EQ(objects, c.objects) << c.text;
        EXPECT_GE(frames, c.frames) << c.text;
        EXPECT_EQ(has, c.has) << c.text;
        EXPECT_EQ(needs, objects + frames) << c.text;
        EXPECT_EQ(over, needs - has) << c.text;
    }
}

// Bytes of an integer of `size` bytes, least significant first.
std::vector<int> le(long v, int size)
{
    std::vector<int> out;
    for (int i = 0; i < size; i++)
        out.push_back((int)((unsigned long)v >> (8 * i)) & 0xFF);
    return out;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const std::vector<int> &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An initialised local array or structure is filled at every entry (by
// immediate stores, or by a loop from a table in program memory for longer
// ones), whatever the previous entry left in its bytes: f reads the local's
// bytes into a hash (h = 3h + byte, as here) and then overwrites them all;
// its two calls must hash alike. Frames in another bank than 0 on the
// mid-range chip (bank 0 filled by a global) and the 12-bit cores.
TEST(InitialValues, LocalAggregatesFilledAtEveryEntry)
{
    NEEDS_SIMULATOR();
    std::vector<int> long40;   // of more values than immediate stores would pay for
    for (int i = 0; i < 40; i++)
        long40.push_back((i * 37 + 11) & 0xFF);
    std::string list40;
    for (int b : long40)
        list40 += (list40.empty() ? "" : ", ") + std::to_string(b);
    struct local_case {
        std::string decl;   // of t
        std::vector<int> bytes;
    };
    const local_case cases[] = {
        {"unsigned char t[8] = {3, 1, 4, 1, 5, 9, 2, 6};", {3, 1, 4, 1, 5, 9, 2, 6}},
        {"int t[5] = {1, -2, 300};", join({le(1, 2), le(-2, 2), le(300, 2), le(0, 4)})},
        {"long t[3] = {100000, -1, 0x12345678};", join({le(100000, 4), le(-1, 4), le(0x12345678, 4)})},
        {"char t[] = \"abc\";", {'a', 'b', 'c', 0}},
        {"char t[9] = \"hi\";", {'h', 'i', 0, 0, 0, 0, 0, 0, 0}},
        {"struct B { unsigned char x; unsigned f:3; unsigned g:4; int y; } t = {7, 5, 9, -3};",
         join({{7, 5 | 9 << 3}, le(-3, 2)})},
        {"struct P { unsigned char a; int b[2]; } t[2] = {{1, {2, 3}}, {4}};",
         join({{1}, le(2, 2), le(3, 2), {4}, le(0, 4)})},
        {"unsigned char t[3][4] = {{1, 2}, {3}, {4, 5, 6, 7}};", {1, 2, 0, 0, 3, 0, 0, 0, 4, 5, 6, 7}},
        {"unsigned char t[12] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};", std::vector<int>(12, 7)},
        {"int t[6] = {0};", std::vector<int>(12, 0)},
        {"union U { long l; unsigned char c[4]; } t = {0x01020304};", {4, 3, 2, 1}},
        {"unsigned char t[40] = {" + list40 + "};", long40},
    };
    struct chip_case {
        const char *chip;
        const char *fill;   // a global before the function's frame
    };
    const chip_case chips[] = {{"16F877A", ""}, {"16F877A", "unsigned char fill0[80];"}, {"16F505", ""}, {"12F509", ""}};
    // four cases to a program, each in a function of its own
    for (const chip_case &c : chips)
        for (size_t first = 0; first < std::size(cases); first += 4) {
            std::string text = std::string(c.fill) + "\nunsigned int h[8];\n", calls;
            std::vector<const local_case *> in;
            for (size_t i = first; i < first + 4 && i < std::size(cases); i++) {
                const local_case &k = cases[i];
                if (k.bytes.size() > 16 && std::string(c.chip) != "16F877A")   // (the 12-bit cores' banks hold 16 bytes)
                    continue;
                std::string f = "f" + std::to_string(in.size()), slot = std::to_string(2 * in.size());
                text += "void " + f + "(unsigned char n)\n{\n    " + k.decl + R"(
    unsigned char *p = (unsigned char *)&t, i;
    unsigned int s = 0;
    for (i = 0; i < sizeof t; i++) {
        s = s * 3 + p[i];
        p[i] = 0xA5 ^ i;
    }
    h[)" + slot + " + n] = s;\n}\n";
                calls += "    " + f + "(0);\n    " + f + "(1);\n";
                in.push_back(&k);
            }
            text += "void main(void)\n{\n" + std::string(c.fill[0] ? "    fill0[79] = 1;\n" : "") + calls +
                    "    FINISH();\n}\n";
            c_program p;
            p.chip = c.chip;
            p.files.push_back({"main.c", text});
            c_run r = c_compile_and_run(p);
            ASSERT_EQ(r.status, 0) << c.chip << "\n" << text << "\n" << r.output;
            ASSERT_TRUE(r.finished) << c.chip << "\n" << text << "\n" << r.log;
            for (size_t i = 0; i < in.size(); i++) {
                unsigned want = 0;
                for (int b : in[i]->bytes)
                    want = (want * 3 + (unsigned)b) & 0xFFFF;
                for (unsigned call = 0; call < 2; call++) {
                    unsigned at = 4 * (unsigned)i + 2 * call;
                    EXPECT_EQ((unsigned)(r.byte("h", at) | r.byte("h", at + 1) << 8), want)
                        << c.chip << " " << c.fill << " " << in[i]->decl << " call " << call;
                }
            }
        }
}

// Initialised locals take the bytes of their frames alone: two tables of
// 24 bytes fit the 12F509's 25 bytes of bank 0 (with a copy of their
// initial values in RAM they needed 48). Null pointers in a local
// initialised from constants, one changed by the first call.
TEST(InitialValues, LocalTablesTakeNoSecondCopy)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.chip = "12F509";
    p.files.push_back({"main.c", R"(
unsigned char r;
unsigned char pick(unsigned char i)
{
    unsigned char t[14] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 11, 12, 13, 14, 15};
    t[i] += 100;
    return t[i] + t[13 - i];
}
unsigned char mix(unsigned char i)
{
    unsigned char u[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned char *q[2] = {0, 0};
    u[i] ^= 0xFF;
    if (i & 1)
        q[1] = &u[i];
    return u[i] + u[9 - i] + (q[0] == 0) + (q[1] == 0) * 2;
}
void main(void)
{
    r = pick(2) + mix(3);
    r += pick(2) + mix(2);
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto pick = [](unsigned i) {
        unsigned t[14] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 11, 12, 13, 14, 15};
        t[i] += 100;
        return t[i] + t[13 - i];
    };
    auto mix = [](unsigned i) {
        unsigned u[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        u[i] ^= 0xFF;
        return u[i] + u[9 - i] + 1 + ((i & 1) ? 0 : 2);
    };
    EXPECT_EQ(r.byte("r"), (int)((pick(2) + mix(3) + pick(2) + mix(2)) & 0xFF));
}

// Locals with pointers: null ones and an int filled from constants, a
// table of addresses (of RAM and of a string) from its copy in RAM, with
// pointers to both memories in the program; each call sees them afresh.
TEST(InitialValues, LocalAggregatesWithPointers)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
unsigned char h, buf[3];
struct S { int a; char *p; unsigned char b; };
void f(unsigned char k)
{
    char *p[2] = {0, 0};
    struct S s = {300, 0, 9};
    char *q[2] = {buf, "xy"};
    if (k) {
        p[0] = buf;
        s.p = buf;
    }
    h += (p[0] == 0) + (p[1] == 0) * 2 + (s.p == 0) * 4 + s.b + (unsigned char)s.a + q[1][1] + (q[0] == buf) * 16;
    p[1] = buf;
    s.b = 0;
    q[1] = 0;
}
void main(void)
{
    f(0);
    f(1);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    int first = 1 + 2 + 4 + 9 + (300 & 0xFF) + 'y' + 16, second = 2 + 9 + (300 & 0xFF) + 'y' + 16;
    EXPECT_EQ(r.byte("h"), (first + second) & 0xFF);
}

// Constant tables and strings in program memory, read by index and through
// pointers; a string that is the tail of another takes no room of its own.
TEST(ConstantData, TablesAndStringsByIndexAndPointer)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
const unsigned char tab[4] = {10, 20, 30, 40};
const int wt[3] = {1000, -2, 300};
struct K { unsigned char a; int b; };
const struct K ks[2] = {{1, 2}, {3, -4}};
const char *greet = "hey";
const char *msg;
unsigned char r1, r2, r3, r4, i;
int w1, w2;
unsigned char len(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
void main(void)
{
    i = 2;
    msg = "hello";
    r1 = tab[i] + msg[i] + "abc"[i];
    w1 = wt[i] - wt[i - 1];
    w2 = ks[1].b + ks[i - 1].a;
    r2 = len(msg) + len("lo") * 10 + len(greet) * 100;
    r3 = tab[1];
    r4 = msg[4];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), (30 + 'l' + 'c') & 0xFF);
    EXPECT_EQ(r.value("w1", 2), 302u);
    EXPECT_EQ(r.value("w2", 2), (unsigned long)(-1 & 0xFFFF));
    EXPECT_EQ(r.byte("r2"), (5 + 20 + 300) & 0xFF);
    EXPECT_EQ(r.byte("r3"), 20);
    EXPECT_EQ(r.byte("r4"), 'o');
    c_program asm_only;
    asm_only.options = "-S";
    asm_only.files.push_back({"main.c", "const char *a = \"hello\", *b = \"lo\";\n"
                                        "unsigned char r;\nvoid main(void) { r = a[1] + b[1]; FINISH(); }\n"});
    c_run s = c_compile(asm_only);
    ASSERT_EQ(s.status, 0) << s.output;
    std::string as = tool_read(s.dir + "/main.as");
    EXPECT_NE(as.find("equ\tSTR_"), std::string::npos) << "\"lo\" is the tail of \"hello\"\n" << as;
}

// A constant object without an initialiser is cleared RAM (warning 746),
// read as RAM, by name and by index.
TEST(ConstantData, WithoutAnInitialiserIsClearedRam)
{
    NEEDS_SIMULATOR();
    c_run r = run_main("const unsigned char z;\nconst unsigned char zt[3];\nunsigned char r, i = 2;\n"
                       "void main(void) { r = z + zt[i] + zt[1] + 5; FINISH(); }\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r"), 5);
}

// A one-byte pointer holds a RAM address or an offset in the page of
// constant data; when both kinds of address are taken, which one a pointer
// holds is unknown, and the program is refused.
// The debug file describes every function as a block holding its autos and
// parameters at their frame offsets; the debug converter reads it back.
TEST(DebugFile, FunctionBlocksWithTheirFrames)
{
    c_program p;
    p.files.push_back({"main.c", R"(
int total;
int add(int a, int b)
{
    int t = a + b;
    {
        unsigned char inner = 1;
        t += inner;
    }
    return t;
}
void main(void)
{
    total = add(1, 2);
    FINISH();
}
)"});
    p.calls_kept = true;   // add's own block: it stays a function
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string sdb = tool_read(r.dir + "/main.sdb");
    size_t at = sdb.find("[v _add `(i ");
    ASSERT_NE(at, std::string::npos) << sdb;
    size_t open = sdb.find("{\n", at), close = sdb.find("\n} ", at);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    std::string block = sdb.substr(open, close - open);
    for (const char *record : {"[v _add_t `i  1 a 2 ", "[v _add_inner `uc  1 a 1 ", "[v _add_a `i  1 p 2 0 ]",
                               "[v _add_b `i  1 p 2 2 ]"})
        EXPECT_NE(block.find(record), std::string::npos) << record << " in\n" << block;
    EXPECT_NE(sdb.find("[v _total `i  1 e 2 0 ]"), std::string::npos) << sdb;
    int status;
    std::string listing =
        tool_run(r.dir, std::string(ZEPH_BUILD_DIR) + "/bin/egret -v main.sym -ovormak out.sym", &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("    func: _add() "), std::string::npos) << listing;
    EXPECT_NE(listing.find("        auto: _add_inner `u1 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("        param: _add_b `i2 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("    extern: _total `i2 "), std::string::npos) << listing;
}

// Pointer arithmetic cuts the index to the pointer's width: that is the
// language's doing, so it warns of no shorter conversion (752).
TEST(DataPointers, IndexCutToThePointersWidthWithoutWarning)
{
    c_program p;
    p.files.push_back({"main.c", "char buf[9];\nchar *p = buf;\nunsigned n = 2;\nlong k = 1;\n"
                                 "void main(void) { p = p + n; p += k; p = p - n; FINISH(); }\n"});
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("(752)"), std::string::npos) << r.output;
}

// An array of one element is read and written as its element, constants
// and compound assignments included.
TEST(DataArrays, ArrayOfOneElement)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
char pool[6];
char *end = pool + 3;
unsigned char e[1] = {4}, f[1], g[1];
int w[1];
void main(void)
{
    e[0] += 1;
    f[0] = 5;
    g[0] = end - pool;
    w[0] = -300;
    w[0] -= 1;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("e"), 5);
    EXPECT_EQ(r.byte("f"), 5);
    EXPECT_EQ(r.byte("g"), 3);
    EXPECT_EQ(r.value("w", 2), (unsigned long)(-301 & 0xFFFF));
}

// One parameter that may hold the address of a constant string and of a
// RAM array: its tag says which, and each read goes to the right memory.
// A global pointer of both kinds has a tag too, a global byte.
TEST(ConstantData, PointersToBothKindsOfMemory)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
unsigned char buf[4];
unsigned char r;
unsigned char first(const char *s) { return *s; }
void main(void) { buf[0] = 5; r = first("a") + first(buf); FINISH(); }
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r"), 'a' + 5);
    // a global that may hold both kinds: a tag byte beside it
    r = run_main(R"(
unsigned char buf[4];
const char *g;
unsigned char r, s = 1;
void main(void) { buf[0] = 7; g = buf; if (r) g = "a"; r = *g; g = "b"; if (s) s = *g; FINISH(); }
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r"), 7);
    EXPECT_EQ(r.byte("s"), 'b');
}

// Pointers that each hold one kind: constant strings read through some,
// RAM written and read through others, in one program; a pointer handed
// from variable to variable and from call to call keeps its kind.
TEST(ConstantData, EachPointerReadsTheMemoryItsValuesLieIn)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
char buf[8], out[8];
unsigned char n1, n2, n3;
const char *message = "gamma";
void copy(char *to, const char *from) { while ((*to++ = *from++) != 0) ; }
unsigned char length(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
unsigned char count(char *p, char c) { unsigned char n = 0; for (; *p; p++) n += *p == c; return n; }
void fill(char *p, char c, unsigned char n) { while (n--) *p++ = c; *p = 0; }
void main(void)
{
    const char *s = message;
    copy(buf, "hello");
    n1 = length("constant!") + length(s);
    fill(out, 'x', 3);
    n2 = count(out, 'x');
    n3 = count(buf, 'l');
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    expect_bytes(r, "buf", {'h', 'e', 'l', 'l', 'o', 0});
    expect_bytes(r, "out", {'x', 'x', 'x', 0});
    EXPECT_EQ(r.byte("n1"), 14);
    EXPECT_EQ(r.byte("n2"), 3);
    EXPECT_EQ(r.byte("n3"), 2);
}

// The bytes of an Intel HEX file by address.
std::map<unsigned, unsigned> hex_bytes(const std::string &text)
{
    std::map<unsigned, unsigned> out;
    unsigned upper = 0;
    size_t at = 0;
    while ((at = text.find(':', at)) != std::string::npos) {
        auto byte = [&](size_t k) { return (unsigned)std::stoul(text.substr(at + 1 + 2 * k, 2), nullptr, 16); };
        unsigned n = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
        if (type == 4)
            upper = (byte(4) << 8 | byte(5)) << 16;
        for (unsigned i = 0; type == 0 && i < n; i++)
            out[upper + address + i] = byte(4 + i);
        at++;
    }
    return out;
}

// EEPROM data, the ID locations and the configuration word set from C by
// the chip header's macros land where a device programmer looks for them
// (words 2100h, 2000h and 2007h); the program reads the EEPROM, writes it
// and reads the new bytes back.
TEST(Eeprom, InitialDataWritesAndReadsBack)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.prelude = false;
    p.files.push_back({"main.c", R"(#include <zeph.h>
__CONFIG(_WDT_OFF & _PWRTE_ON);
__IDLOC(0x1234);
__EEPROM_DATA(1, 2, 3, 4, 5, 6, 7, 8);
__EEPROM_DATA(0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80);
volatile unsigned char test_done;
unsigned char r1, r2, r3, r4;
void main(void)
{
    r1 = EEPROM_READ(1);
    r2 = EEPROM_READ(9);
    EEPROM_WRITE(3, 0x99);
    EEPROM_WRITE(20, r1 + r2);
    r3 = EEPROM_READ(3);
    r4 = EEPROM_READ(20);
    test_done = 1;
    for (;;)
        continue;
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 2);
    EXPECT_EQ(r.byte("r2"), 0x20);
    EXPECT_EQ(r.byte("r3"), 0x99);
    EXPECT_EQ(r.byte("r4"), 0x22);
    std::map<unsigned, unsigned> hex = hex_bytes(tool_read(r.dir + "/main.hex"));
    const unsigned eeprom[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    for (unsigned i = 0; i < 16; i++) {
        EXPECT_EQ(hex[0x4200 + 2 * i], eeprom[i]) << "EEPROM byte " << i;
        EXPECT_EQ(hex[0x4200 + 2 * i + 1], 0u) << "EEPROM byte " << i;
    }
    for (unsigned i = 0; i < 4; i++)
        EXPECT_EQ(hex[0x4000 + 2 * i], i + 1) << "ID location " << i;
    EXPECT_EQ(hex[0x400E] | hex[0x400F] << 8, 0x3FFBu & 0x3FF7u);   // _WDT_OFF & _PWRTE_ON
    EXPECT_FALSE(hex[0] == 1 && hex[1] == 0) << "the EEPROM's first byte at the reset vector";
}

// EEPROM_READ is a comma expression (address, start, data register): two
// or three in one expression, or as arguments of one call, each read its
// own byte, whatever order the operands are taken in.
TEST(Eeprom, ReadsInOneExpressionEachReadTheirOwnByte)
{
    NEEDS_SIMULATOR();
    const unsigned ee[8] = {0x11, 0x2C, 0x47, 0x95, 0xA3, 0x06, 0x5E, 0xF0};
    c_program p;
    p.prelude = false;
    p.files.push_back({"main.c", R"(#include <zeph.h>
__CONFIG(_WDT_OFF);
__EEPROM_DATA(0x11, 0x2C, 0x47, 0x95, 0xA3, 0x06, 0x5E, 0xF0);
volatile unsigned char test_done;
unsigned char r1, r2, r3, r4, r5, r6;
unsigned char check(unsigned char a, unsigned char b) { return (unsigned char)(a - b); }
unsigned char three(unsigned char a, unsigned char b, unsigned char c) { return (unsigned char)((a << 1) - b + (c ^ 0x5A)); }
void main(void)
{
    EEPROM_WRITE(6, 0x3B);
    while (WR)
        continue;
    r1 = EEPROM_READ(1) - EEPROM_READ(2);
    r2 = check(EEPROM_READ(1), EEPROM_READ(2)) != EEPROM_READ(3);
    r3 = EEPROM_READ(4) - EEPROM_READ(0) + EEPROM_READ(6);
    r4 = check(EEPROM_READ(5), EEPROM_READ(7));
    r5 = three(EEPROM_READ(3), EEPROM_READ(6), EEPROM_READ(1));
    r6 = check(EEPROM_READ(2) - EEPROM_READ(0), EEPROM_READ(4));
    test_done = 1;
    for (;;)
        continue;
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned e[8];
    std::copy(ee, ee + 8, e);
    e[6] = 0x3B;
    EXPECT_EQ(r.byte("r1"), (int)((e[1] - e[2]) & 0xFF));
    EXPECT_EQ(r.byte("r2"), (int)(((e[1] - e[2]) & 0xFF) != e[3]));
    EXPECT_EQ(r.byte("r3"), (int)((e[4] - e[0] + e[6]) & 0xFF));
    EXPECT_EQ(r.byte("r4"), (int)((e[5] - e[7]) & 0xFF));
    EXPECT_EQ(r.byte("r5"), (int)(((e[3] << 1) - e[6] + (e[1] ^ 0x5A)) & 0xFF));
    EXPECT_EQ(r.byte("r6"), (int)((e[2] - e[0] - e[4]) & 0xFF));
}

// The same kind of comma over a variable: AT(k) sets the volatile index
// and reads the table there, so each operand's value is right only when
// it is read after its own store and before the other operand's. Every
// order of taking the operands gives the value worked out here; a value
// read after another operand's store (or after a call that moves the
// index) gives another.
TEST(CommaValues, EachOperandReadsRightAfterItsOwnEffects)
{
    NEEDS_SIMULATOR();
    unsigned t[8];
    for (unsigned k = 0; k < 8; k++)
        t[k] = (k * 37 + 5) & 0xFF;
    struct form {
        const char *expr;
        unsigned value;
    };
    const form forms[] = {
        {"AT(1) + AT(2)", t[1] + t[2]},
        {"AT(3) - AT(1)", t[3] - t[1]},
        {"AT(1) - AT(2) + AT(5)", t[1] - t[2] + t[5]},
        {"(AT(1) + AT(2)) ^ (AT(3) - AT(4))", (t[1] + t[2]) ^ (t[3] - t[4])},
        {"(AT(1) > AT(2) ? AT(3) : AT(4)) - AT(6)", (t[1] > t[2] ? t[3] : t[4]) - t[6]},
        {"(AT(4) < 100 ? 7 : 9) + AT(2)", (t[4] < 100 ? 7u : 9u) + t[2]},
        {"(AT(1) && AT(0) == 5) + AT(3)", (t[1] && t[0] == 5) + t[3]},
        {"tab[AT(1) & 7] - AT(2)", t[t[1] & 7] - t[2]},
        {"tab[(AT(3) ^ AT(2)) & 7]", t[(t[3] ^ t[2]) & 7]},
        {"back()", t[4] - t[2]},
        {"two(AT(1), AT(2))", (t[1] << 2) - t[2]},
        {"two(AT(6), 3) - AT(5)", (t[6] << 2) - 3 - t[5]},
        {"two(AT(2) - AT(7), AT(1))", ((t[2] - t[7]) << 2) - t[1]},
        {"AT(1) - moved()", t[1] - 1},
        {"moved() + AT(2) * 2", 1 + t[2] * 2},
        {"(i = 2, tab[i]) - (i = 5, tab[i])", t[2] - t[5]},
        {"(i = 1, tab[i]) + (v = 3, tab[v]) - (i = 6, tab[i])", t[1] + t[3] - t[6]},
        // an argument whose product becomes a helper's call: the value held
        // for that product is made before the call, not after it
        {"two(AT(1) * (AT(2) + 1), 3)", ((t[1] * (t[2] + 1)) << 2) - 3},
        {"two(~AT(1) * ((AT(2) != 7) + AT(3)), 3)", ((~t[1] * ((t[2] != 7) + t[3])) << 2) - 3},
        {"two(~(w[ix[1]] *= 2) * ((70000ul != tab[ix[1]]) + (u + 3)), 3)", ((~6u * (1 + 0x41FAu + 3)) << 2) - 3},
    };
    std::string text = R"(
volatile unsigned char v;
unsigned char i;
unsigned char tab[8] = {5, 42, 79, 116, 153, 190, 227, 8};
unsigned char dst[4] = {9, 9, 9, 9};
int w[2] = {-15630, 3};
unsigned short long u = 0x41FA;
const unsigned char ix[] = {0, 1};
#define AT(k) (v = (k), tab[v])
unsigned char two(unsigned char a, unsigned char b) { return (unsigned char)((a << 2) - b); }
unsigned char back(void) { return AT(4) - AT(2); }
unsigned char moved(void) { v = 0; return 1; }
)";
    const unsigned count = sizeof forms / sizeof forms[0];
    text += "unsigned char r[" + std::to_string(count) + "];\nvoid main(void)\n{\n";
    for (unsigned k = 0; k < count; k++)
        text += "    r[" + std::to_string(k) + "] = " + forms[k].expr + ";\n";
    // a store's target reached through an index of the same kind
    text += "    dst[AT(1) & 3] = AT(2);\n    dst[AT(2) & 3] += AT(6);\n    FINISH();\n}\n";
    unsigned dst[4] = {9, 9, 9, 9};
    dst[t[1] & 3] = t[2];
    dst[t[2] & 3] += t[6];
    for (unsigned k = 0; k < 8; k++)
        ASSERT_NE(text.find(std::to_string(t[k])), std::string::npos) << "the table's byte " << k;
    for (const char *chip : {"16F877A", "16F505"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", text});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << chip << "\n" << r.log;
        for (unsigned k = 0; k < count; k++)
            EXPECT_EQ(r.byte("r", k), (int)(forms[k].value & 0xFF)) << chip << ": " << forms[k].expr;
        for (unsigned k = 0; k < 4; k++)
            EXPECT_EQ(r.byte("dst", k), (int)(dst[k] & 0xFF)) << chip << ": dst[" << k << "]";
    }
}

// The data-size line of the assembly counts what the link places: the
// initialised block, the cleared objects and the frames, each psect in the
// class of the bank the code generator chose for it.
TEST(Placement, DataSizesAgreeWithTheMap)
{
    c_program p;
    p.options = "--bankqual=require -Mmain.map";
    p.files.push_back({"main.c", R"(
unsigned char table[12] = {1, 2, 3};
int counts[4] = {10, 20};
bank1 unsigned char b1[30];
bank2 unsigned char b2[40];
bank3 long b3[5];
near unsigned char flag;
unsigned char add(unsigned char a, unsigned char b) { unsigned char t[3]; t[0] = a; t[2] = b; return t[0] + t[2]; }
void main(void)
{
    b1[3] = add(table[2], b2[1]);
    b3[1] = counts[1] + flag;
    FINISH();
}
)"});
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    p.options += " -S";
    c_run s = c_compile(p);
    ASSERT_EQ(s.status, 0) << s.output;
    std::string as = tool_read(s.dir + "/main.as");
    unsigned long strings, cnst, data, bss, persist, stack;
    size_t at = as.find(";Data sizes:");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sscanf(as.c_str() + at, ";Data sizes: Strings %lu, constant %lu, data %lu, bss %lu, persistent %lu stack %lu",
                     &strings, &cnst, &data, &bss, &persist, &stack), 6);
    // the map's totals by class: "CLASS name", then "psect link load length space"
    std::istringstream map(tool_read(r.dir + "/main.map"));
    std::string line, cls;
    bool totals = false;
    unsigned long placed_data = 0, placed_bss = 0, placed_stack = 0;
    while (std::getline(map, line)) {
        std::istringstream w(line);
        std::vector<std::string> f;
        for (std::string x; w >> x;)
            f.push_back(x);
        if (!f.empty() && f[0] == "TOTAL")
            totals = true;
        if (!totals || f.empty())
            continue;
        if (f[0] == "SEGMENTS")
            break;
        if (f[0] == "CLASS") {
            cls = f.size() > 1 ? f[1] : "";
            continue;
        }
        if (f.size() != 5)
            continue;
        unsigned long length = std::stoul(f[3], nullptr, 16);
        const std::string &psect = f[0];
        auto in_bank_class = [&](const char *stem) {
            std::string bank = psect.substr(strlen(stem));
            EXPECT_EQ(cls, "BANK" + bank) << psect;
        };
        if (psect.rfind("rdata_", 0) == 0) {
            placed_data += length;
            in_bank_class("rdata_");
        } else if (psect.rfind("rbss_", 0) == 0) {
            placed_bss += length;
            in_bank_class("rbss_");
        } else if (psect == "common") {
            placed_bss += length;
        } else if (psect.rfind("fnauto", 0) == 0) {
            placed_stack += length;
        }
    }
    EXPECT_EQ(data, 12u + 8u);
    EXPECT_EQ(placed_data, data);
    EXPECT_EQ(placed_bss, bss);
    EXPECT_EQ(placed_stack, stack);
}

// Switches on bytes (every value from -128 to 127 through a compare chain,
// fall-through and default), and on 16- and 32-bit values at their
// boundaries. The host computes the same hash of every result.
TEST(Switch, EveryByteValueAndWideBoundaries)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
unsigned int hash;
unsigned char wide[10];
unsigned char pick(signed char x)
{
    unsigned char k = 0;
    switch (x) {
    case -128: return 1;
    case -100: k = 5;
    case -99: return k + 2;
    case -1: return 3;
    case 0: return 4;
    case 1: return 5;
    case 2: break;
    case 50: return 6;
    case 64: return 7;
    case 126: return 8;
    case 127: return 9;
    default: return 10;
    }
    return 11;
}
unsigned char wpick(int w)
{
    switch (w) { case -32768: return 1; case -1: return 2; case 255: return 3; case 256: return 4; case 32767: return 5; }
    return 0;
}
unsigned char lpick(long l)
{
    switch (l) { case -2147483647L - 1: return 1; case 65536: return 2; case -65536: return 3; case 16777216: return 4; default: return 9; }
}
void main(void)
{
    signed char x = -128;
    do {
        hash = hash * 31 + pick(x);
    } while (x++ != 127);
    wide[0] = wpick(-32768); wide[1] = wpick(-1); wide[2] = wpick(255); wide[3] = wpick(256); wide[4] = wpick(32767);
    wide[5] = lpick(-2147483647L - 1); wide[6] = lpick(65536); wide[7] = lpick(-65536); wide[8] = lpick(16777216);
    wide[9] = lpick(65535);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto pick = [](int x) -> unsigned {
        switch (x) {
        case -128: return 1;
        case -100: return 7;
        case -99: return 2;
        case -1: return 3;
        case 0: return 4;
        case 1: return 5;
        case 2: return 11;
        case 50: return 6;
        case 64: return 7;
        case 126: return 8;
        case 127: return 9;
        default: return 10;
        }
    };
    uint16_t hash = 0;
    for (int x = -128; x <= 127; x++)
        hash = (uint16_t)(hash * 31 + pick(x));
    EXPECT_EQ(r.value("hash", 2), hash);
    expect_bytes(r, "wide", {1, 2, 3, 4, 5, 1, 2, 3, 4, 9});
}

// A Timer0 interrupt every 256 cycles counts ticks while code in page 1
// does 16- and 32-bit arithmetic: over 10,000 interrupts every result stays
// right (the context of the code interrupted comes back whole). The
// products and the quotient are by variables, so that the helpers run (by a
// small constant they would be shifts and additions).
TEST(Interrupts, TimerTicksWhileArithmeticRuns)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.cycles = 8000000;
    p.files.push_back({"main.c", R"(
volatile unsigned int ticks;
volatile unsigned char seen;
unsigned long acc;
unsigned int w;
long m;
unsigned char three = 3, two = 2;
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks++;
        seen = (ticks & 3) * 5;
    }
}
void work(void) @ 0x900
{
    unsigned int i;
    for (i = 0; i < 700; i++) {
        acc += (unsigned long)i * three;
        w ^= i << 1;
        m = m * three / two - i;
    }
}
void main(void)
{
    OPTION_REG = 0x08;   /* Timer0 counts instruction cycles */
    T0IE = 1;
    GIE = 1;
    work();
    GIE = 0;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    uint32_t acc = 0;
    uint16_t w = 0;
    int32_t m = 0;
    for (int32_t i = 0; i < 700; i++) {
        acc += (uint32_t)i * 3;
        w ^= (uint16_t)(i << 1);
        m = (int32_t)((uint32_t)m * 3) / 2 - i;
    }
    EXPECT_EQ(r.value("acc", 4), acc);
    EXPECT_EQ(r.value("w", 2), w);
    EXPECT_EQ((uint32_t)r.value("m", 4), (uint32_t)m);
    EXPECT_GT(r.value("ticks", 2), 10000u);
    EXPECT_EQ(r.address("work"), 0x900) << "the arithmetic runs in page 1";
}

// A function called from main and from the interrupt function (and the
// function it calls in turn) gets a copy for the interrupt, with a frame
// of its own: Timer0 interrupts come every 256 cycles, so many arrive
// while main is inside the helper, which both sides then run at once. The
// results of both sides are worked out here; the global the helper counts
// its depth in is one object for both copies, so the interrupt sees main
// inside it. On two mid-range chips; the 12-bit cores have no interrupts.
TEST(Interrupts, AFunctionSharedWithMainGetsACopyForTheInterrupt)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
volatile unsigned int ticks, isr_acc;
volatile unsigned char depth, met;
unsigned int main_acc;
static unsigned int step(unsigned int crc, unsigned char b)
{
    unsigned char i;
    crc ^= b;
    for (i = 0; i < 8; i++)
        crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    return crc;
}
unsigned int crc3(unsigned int seed, unsigned char n)
{
    unsigned char buf[3], k;
    depth++;
    buf[0] = n; buf[1] = n + 1; buf[2] = n ^ 0x5A;
    for (k = 0; k < 3; k++)
        seed = step(seed, buf[k]);
    depth--;
    return seed;
}
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        if (depth && met < 255)
            met++;
        ticks++;
        isr_acc = crc3(isr_acc, (unsigned char)ticks);
    }
}
void main(void)
{
    unsigned int i;
    OPTION_REG = 0x02;   /* Timer0 on the instruction clock / 8 */
    T0IE = 1;
    GIE = 1;
    for (i = 0; i < 300; i++)
        main_acc = crc3(main_acc, (unsigned char)i);
    GIE = 0;
    FINISH();
}
)";
    auto step = [](unsigned crc, unsigned b) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        return crc & 0xFFFF;
    };
    auto crc3 = [&](unsigned seed, unsigned n) {
        for (unsigned b : {n & 0xFF, (n + 1) & 0xFF, (n ^ 0x5A) & 0xFF})
            seed = step(seed, b);
        return seed;
    };
    for (const char *chip : {"16F877A", "16F628A"}) {
        SCOPED_TRACE(chip);
        c_run r = c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}, .cycles = 20000000});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        unsigned main_acc = 0;
        for (unsigned i = 0; i < 300; i++)
            main_acc = crc3(main_acc, i);
        EXPECT_EQ(r.value("main_acc", 2), main_acc);
        unsigned ticks = (unsigned)r.value("ticks", 2), isr_acc = 0;
        EXPECT_GT(ticks, 50u) << "too few interrupts came";
        for (unsigned t = 1; t <= ticks; t++)
            isr_acc = crc3(isr_acc, t);
        EXPECT_EQ(r.value("isr_acc", 2), isr_acc);
        EXPECT_GT(r.byte("met"), 25) << "the interrupts seldom met main inside the helper";
        EXPECT_EQ(r.byte("depth"), 0);
        // both copies are in the link, each with its own frame
        for (const char *name : {"_crc3", "i1_crc3", "_step", "i1_step", "?_crc3", "?i1_crc3"})
            EXPECT_TRUE(r.symbols.count(name)) << name;
        EXPECT_NE(r.symbols["?_crc3"], r.symbols["?i1_crc3"]);
    }
}

// Copies of helpers of many shapes: a switch (a jump table or a compare
// chain, whose labels the copy has its own of), && and ||, a structure
// and an array of its own, the array's address passed to a copied callee
// that writes through it, long products and quotients (the library's
// helpers, shared), and a function only the interrupt calls that calls a
// copied one. Main's loop and the interrupt compute the same steps on
// their own values, which are worked out here.
TEST(Interrupts, CopiesOfHelpersOfManyShapes)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
volatile unsigned int ticks;
volatile unsigned long isr_acc;
unsigned long main_acc;
struct pair { unsigned char a, b; };
unsigned char sw(unsigned char x)
{
    switch (x & 7) {
    case 0: return 3;
    case 1: return x + 1;
    case 2: case 3: return x ^ 0x55;
    case 5: return (unsigned char)(x << 1);
    default: return 200;
    }
}
void fill(unsigned char *p, unsigned char n, unsigned char v)
{
    while (n--)
        *p++ = v++;
}
unsigned int sum_local(unsigned char n)
{
    unsigned char buf[4], k;
    unsigned int s = 0;
    fill(buf, 4, n);
    for (k = 0; k < 4; k++)
        s += buf[k] * (unsigned int)sw(buf[k]);
    return s;
}
unsigned long mix(unsigned long acc, unsigned char i)
{
    struct pair p;
    p.a = i;
    p.b = sw(i);
    if ((p.a > 10 && p.b != 200) || p.a == 3)
        acc += (unsigned long)p.b * 1000u / (p.a + 1);
    else
        acc ^= sum_local(p.a);
    return acc * 3 + p.a;
}
unsigned long via(unsigned char t) { return mix(isr_acc, t); }
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks++;
        isr_acc = via((unsigned char)ticks);
    }
}
void main(void)
{
    unsigned char i;
    OPTION_REG = 0x04;   /* Timer0 on the instruction clock / 32: the interrupt's call takes its time */
    T0IE = 1;
    GIE = 1;
    for (i = 0; i < 200; i++)
        main_acc = mix(main_acc, i);
    GIE = 0;
    FINISH();
}
)";
    auto sw = [](unsigned x) -> unsigned {
        switch (x & 7) {
        case 0: return 3;
        case 1: return (x + 1) & 0xFF;
        case 2: case 3: return x ^ 0x55;
        case 5: return (x << 1) & 0xFF;
        default: return 200;
        }
    };
    auto sum_local = [&](unsigned n) {
        unsigned s = 0;
        for (unsigned k = 0; k < 4; k++) {
            unsigned b = (n + k) & 0xFF;
            s = (s + b * sw(b)) & 0xFFFF;
        }
        return s;
    };
    auto mix = [&](uint32_t acc, unsigned i) {
        unsigned a = i & 0xFF, b = sw(a);
        if ((a > 10 && b != 200) || a == 3)
            acc += (uint32_t)b * 1000u / (a + 1);
        else
            acc ^= sum_local(a);
        return acc * 3 + a;
    };
    for (const char *chip : {"16F877A", "16F628A"}) {
        SCOPED_TRACE(chip);
        c_run r = c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}, .cycles = 30000000});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        uint32_t main_acc = 0, isr_acc = 0;
        for (unsigned i = 0; i < 200; i++)
            main_acc = mix(main_acc, i);
        EXPECT_EQ(r.value("main_acc", 4), main_acc);
        unsigned ticks = (unsigned)r.value("ticks", 2);
        EXPECT_GT(ticks, 30u) << "too few interrupts came";
        for (unsigned t = 1; t <= ticks; t++)
            isr_acc = mix(isr_acc, t);
        EXPECT_EQ(r.value("isr_acc", 4), isr_acc);
    }
}

// A helper whose array fills most of a bank: the two frames do not fit one
// bank, so the copy's array lies in another bank than the original's, and
// the code of each reaches its own through the index.
TEST(Interrupts, TheCopysFrameInAnotherBank)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
volatile unsigned int ticks, r_isr;
unsigned int r_main;
unsigned int work(unsigned char seed)
{
    unsigned char buf[70], k;
    unsigned int s = 0;
    for (k = 0; k < 70; k++)
        buf[k] = seed + k;
    for (k = 0; k < 70; k++)
        s += buf[k] ^ k;
    return s;
}
void interrupt isr(void)
{
    T0IF = 0;
    ticks++;
    r_isr += work((unsigned char)ticks);
}
void main(void)
{
    unsigned char i;
    OPTION_REG = 0x03;   /* Timer0 on the instruction clock / 16 */
    T0IE = 1;
    GIE = 1;
    for (i = 0; i < 100; i++)
        r_main += work(i);
    GIE = 0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    auto work = [](unsigned seed) {
        unsigned s = 0;
        for (unsigned k = 0; k < 70; k++)
            s += ((seed + k) & 0xFF) ^ k;
        return s & 0xFFFF;
    };
    unsigned r_main = 0, r_isr = 0, ticks = (unsigned)r.value("ticks", 2);
    for (unsigned i = 0; i < 100; i++)
        r_main = (r_main + work(i)) & 0xFFFF;
    for (unsigned t = 1; t <= ticks; t++)
        r_isr = (r_isr + work(t & 0xFF)) & 0xFFFF;
    EXPECT_EQ(r.value("r_main", 2), r_main);
    EXPECT_GT(ticks, 50u) << "too few interrupts came";
    EXPECT_EQ(r.value("r_isr", 2), r_isr);
}

// The copies share the function's static locals and the globals it names:
// the interrupt, asked for by setting T0IF, finds what main's call left,
// and main's next call what the interrupt's left. A function whose
// address is taken keeps it for main's calls through the pointer.
TEST(Interrupts, TheInterruptsCopySharesStaticLocals)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
unsigned char seen_main, seen_isr, after, through;
unsigned char swap_last(unsigned char v)
{
    static unsigned char last;
    unsigned char prev = last;
    last = v;
    return prev;
}
unsigned char (*fp)(unsigned char) = swap_last;
void interrupt isr(void)
{
    T0IF = 0;
    seen_isr = swap_last(9);
}
void main(void)
{
    seen_main = swap_last(5);
    T0IE = 1;
    GIE = 1;
    T0IF = 1;   /* the interrupt comes at once */
    GIE = 0;
    after = swap_last(1);
    through = fp(2);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("seen_main"), 0);
    EXPECT_EQ(r.byte("seen_isr"), 5);
    EXPECT_EQ(r.byte("after"), 9);
    EXPECT_EQ(r.byte("through"), 1);
}

// What a copy cannot be made of is refused, naming the function: a
// variable argument list (its arguments are reached through its own
// parameter block), in-line assembly that names its variables (the copy's
// have other names); in-line assembly that names none is copied.
TEST(Interrupts, FunctionsOfWhichNoCopyCanBeMadeAreRefused)
{
    struct refused_case {
        const char *text;
        const char *reason;
    } cases[] = {
        {R"(
#include <stdarg.h>
unsigned char count;
unsigned char shared(unsigned char n, ...)
{
    va_list ap;
    unsigned char s = 0;
    va_start(ap, n);
    while (n--)
        s += va_arg(ap, int);
    va_end(ap);
    return s;
}
void interrupt isr(void) { count = shared(2, count, 1); T0IF = 0; }
void main(void) { count = shared(1, 3); FINISH(); }
)",
         "variable argument list"},
        {R"(
unsigned char count;
unsigned char shared(unsigned char n)
{
    unsigned char k = n;
    asm("incf _shared_k,f");
    return k;
}
void interrupt isr(void) { count = shared(count); T0IF = 0; }
void main(void) { count = shared(3); FINISH(); }
)",
         "in-line assembly names its variables"},
    };
    for (const refused_case &c : cases) {
        c_run r = c_compile(c_program{.files = {{"main.c", c.text}}});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find("(1765) function \"shared\""), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("(472)"), std::string::npos) << r.output;
    }
}

// Marked by #pragma interrupt_level 1, a function may be called from main
// (with interrupts off around the call) and from the interrupt function:
// the program links and both calls compute right while interrupts come.
TEST(Interrupts, AFunctionMarkedForTheInterruptLevelIsShared)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.cycles = 4000000;
    p.files.push_back({"main.c", R"(
volatile unsigned int ticks;
unsigned int sum, last;
unsigned char three = 3;   /* a product by a variable: the helper's time */
#pragma interrupt_level 1
unsigned int mix(unsigned int a, unsigned char b) { return a * three + b; }
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks = mix(ticks, 1) & 0x0FFF;
    }
}
void main(void)
{
    unsigned char i;
    OPTION_REG = 0x02;   /* Timer0 on the instruction clock / 8: the interrupt's call takes its time */
    T0IE = 1;
    GIE = 1;
    for (i = 0; i < 200; i++) {
        GIE = 0;
        sum += mix(i, 2);
        GIE = 1;
    }
    GIE = 0;
    last = ticks;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned sum = 0;
    for (unsigned i = 0; i < 200; i++)
        sum += i * 3 + 2;
    EXPECT_EQ(r.value("sum", 2), sum & 0xFFFF);
    // the ticks follow x -> (3x + 1) mod 4096 from 0, once per interrupt
    unsigned t = 0, steps = 0;
    while (t != r.value("last", 2) && steps < 100000) {
        t = (t * 3 + 1) & 0x0FFF;
        steps++;
    }
    EXPECT_GT(steps, 10u) << "interrupts came while main ran";
    EXPECT_LT(steps, 100000u) << "the interrupt's values are those of its own calls";
}

// Such a function's frame lies above main's frames, in the interrupt's
// part of the compiled stack, as the link lays it out: with the frame of a
// function main calls grown byte by byte the program fills common memory to its last byte and
// then moves to banked RAM, and is never placed in less room than the
// link needs.
TEST(Interrupts, FramesAroundASharedFunctionFillCommonMemory)
{
    NEEDS_SIMULATOR();
    for (unsigned pad = 4; pad <= 13; pad++) {
        c_program p;
        p.files.push_back({"main.c", "#define PAD " + std::to_string(pad) + R"(
volatile unsigned char ticks;
unsigned char from_isr, got;
#pragma interrupt_level 1
unsigned char shared(unsigned char x) { return x * 3 + 1; }
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        ticks++;
        from_isr = shared(ticks);
    }
}
unsigned char deep(void)
{
    volatile unsigned char pad[PAD];
    unsigned char i;
    for (i = 0; i < PAD; i++)
        pad[i] = i;
    return pad[PAD - 1];
}
void main(void)
{
    OPTION_REG = 0;
    T0IE = 1;
    GIE = 1;
    while (ticks < 3)
        continue;
    GIE = 0;
    got = shared(deep());
    FINISH();
}
)"});
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << "PAD " << pad << "\n" << r.output;
        ASSERT_TRUE(r.finished) << "PAD " << pad << "\n" << r.log;
        EXPECT_EQ(r.value("got", 1), (pad - 1) * 3 + 1) << "PAD " << pad;
        EXPECT_EQ(r.value("from_isr", 1), r.value("ticks", 1) * 3 + 1) << "PAD " << pad;
    }
}

// Arrays reached through pointers in banks 2-3 (IRP set): each pointer's
// objects are a group in one half of the banks. A receive and a transmit
// buffer too large for banks 0-1 with pointers of their own; two arrays
// that one table of pointers, one function's result and a pointer written
// through its address share, beside two small arrays a helper sums (their
// own group, in banks 0-1). Sums worked out here.
TEST(PointerGroups, ArraysInBothHalvesOfTheBanks)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
unsigned char rx[90], tx[90];
unsigned char *rxp, *txp;
unsigned int s1, s2;
void main(void)
{
    unsigned char i;
    rxp = rx;
    for (i = 0; i < 90; i++) *rxp++ = i;
    txp = tx;
    for (i = 0; i < 90; i++) txp[i] = 2 * i;
    rxp = rx;
    for (i = 0; i < 90; i++) s1 += rxp[i];
    txp = tx + 10;
    for (i = 0; i < 80; i++) s2 += *txp++;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("s1", 2), 4005u);
    EXPECT_EQ(r.value("s2", 2), 7920u);
    EXPECT_GE(r.address("rx"), 0x100u) << "rx lies in banks 2-3";
    EXPECT_GE(r.address("tx"), 0x100u) << "tx lies in banks 2-3";

    r = c_run_text("16F877A", R"(
unsigned char a[85], b[85], c[40], d[30], e[10];
unsigned char *table[2];
unsigned char *pick(unsigned char k) { return k ? a : b; }
unsigned char *g;
unsigned int r1, r2, r3, r4;
unsigned int sum(const unsigned char *p, unsigned char n) { unsigned int t = 0; while (n--) t += *p++; return t; }
void main(void)
{
    unsigned char i, *p, **pp;
    for (i = 0; i < 85; i++) { a[i] = i; b[i] = 2 * i; }
    for (i = 0; i < 40; i++) c[i] = 3;
    for (i = 0; i < 30; i++) d[i] = 1;
    table[0] = a; table[1] = b;
    r1 = table[1][84] + table[0][10];
    p = pick(0);
    r2 = p[5] + pick(1)[6];
    pp = &g;
    e[9] = 3;
    *pp = e;
    r3 = g[9] + sum(c, 40);
    r4 = sum(d, 30) + a[84];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("r1", 2), 168u + 10u);
    EXPECT_EQ(r.value("r2", 2), 10u + 6u);
    EXPECT_EQ(r.value("r3", 2), 3u + 120u);
    EXPECT_EQ(r.value("r4", 2), 30u + 84u);
    EXPECT_GE(r.address("a"), 0x100u);
    EXPECT_GE(r.address("b"), 0x100u);
    EXPECT_LT(r.address("c"), 0x100u);
}

// One program of arrays, constant tables, pointers, structures, wide
// arithmetic and a switch on every mid-range chip the simulator runs.
class EveryMidrangeChip : public testing::TestWithParam<const char *> {};

TEST_P(EveryMidrangeChip, DataProgramRuns)
{
    NEEDS_SIMULATOR();
    std::string chip = GetParam();
    c_program p;
    p.chip = chip;
    p.files.push_back({"main.c", R"(
unsigned char arr[8];
int w[3] = {100, -200, 300};
const unsigned char tab[4] = {3, 5, 7, 9};
struct S { unsigned char a; long b; } s;
unsigned char *p;
unsigned char r1;
long r2;
unsigned char sum(unsigned char *q, unsigned char n) { unsigned char t = 0; while (n--) t += *q++; return t; }
void main(void)
{
    unsigned char i;
    for (i = 0; i < 8; i++) arr[i] = tab[i & 3] + i;
    p = arr;
    r1 = sum(p, 8);
    s.a = r1;
    s.b = (long)w[1] * w[2];
    switch (r1) { case 76: r1 = 1; break; default: r1 = 2; }
    r2 = s.b / 7;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 1);
    EXPECT_EQ((uint32_t)r.value("r2", 4), (uint32_t)(-60000 / 7));
    EXPECT_EQ(r.byte("s"), 76);
}

// 16F684, 16F688, 16F76, 16F77 and 16F946 are left out: the simulator stops
// on them before the program's end; 16F84A it does not know; its 16F886
// lacks the bank-2 bytes 0x110-0x11F that the chip's register map gives
// (where frames may lie), and its 16F716 does not reach 0x70-0x7F from
// bank 1 (0xF0-0xFF), which the chip database gives as common memory.
INSTANTIATE_TEST_SUITE_P(Chips, EveryMidrangeChip,
                         testing::Values("12F629", "12F675", "12F683", "16F627A", "16F628A", "16F648A", "16F676",
                                         "16F690", "16F73", "16F74", "16F818", "16F819", "16F87",
                                         "16F88", "16F873A", "16F874A", "16F876A", "16F877A", "16F882", "16F883",
                                         "16F884", "16F887", "16F913", "16F914", "16F916", "16F917"));

// Calls through function pointers: held in variables, constant tables and
// structures, with and without a byte argument, compared; the frames of
// every function a pointer may reach lie above the caller's, so the
// caller's locals survive the calls.
TEST(FunctionPointers, TablesStructuresAndComparisons)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
unsigned char a, b, c, d, e;
unsigned char twice(unsigned char x) { unsigned char t[2]; t[1] = x; return t[1] + x; }
unsigned char inc(unsigned char x) { unsigned char u = x; return u + 1; }
unsigned char seven(void) { return 7; }
unsigned char (*op)(unsigned char);
unsigned char (*const ops[2])(unsigned char) = {twice, inc};
unsigned char (*g)(void) = seven;
struct H { unsigned char k; unsigned char (*f)(unsigned char); } h;
unsigned char apply(unsigned char (*f)(unsigned char), unsigned char v)
{
    unsigned char keep = v * 3, got = f(v);
    return keep + got;
}
void main(void)
{
    unsigned char i;
    op = twice;
    a = op(5);
    op = inc;
    b = op(a) + ops[1](3);
    c = g();
    h.f = twice;
    for (i = 0; i < 2; i++)
        d += ops[i](10);
    d += h.f(1) + (op == inc) + (op != twice);
    e = apply(twice, 4) + apply(inc, 4);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("a"), 10);
    EXPECT_EQ(r.byte("b"), 15);
    EXPECT_EQ(r.byte("c"), 7);
    EXPECT_EQ(r.byte("d"), 35);
    EXPECT_EQ(r.byte("e"), 12 + 8 + 12 + 5);
}

// Arguments and values wider than a byte pass through the argument block
// of the call's shape (more in fptr_test.cpp).
TEST(FunctionPointers, WiderArgumentsAndValuesAreCarried)
{
    NEEDS_SIMULATOR();
    const struct {
        const char *text;
        unsigned long want;
    } cases[] = {
        {"int wide(int x) { return x; }\nint (*p)(int) = wide;\nint r;\nvoid main(void) { r = p(300); FINISH(); }",
         300},
        {"unsigned char two(unsigned char x, unsigned char y) { return x + y; }\n"
         "unsigned char (*p)(unsigned char, unsigned char) = two;\nunsigned char r;\n"
         "void main(void) { r = p(1, 2); FINISH(); }",
         3},
    };
    for (const auto &c : cases) {
        c_run r = run_main(c.text);
        ASSERT_EQ(r.status, 0) << c.text << "\n" << r.output;
        ASSERT_TRUE(r.finished) << c.text << "\n" << r.log;
        EXPECT_EQ(r.value("r", c.want > 255 ? 2 : 1), c.want) << c.text;
    }
}

// The simulator's cycle count at each write of `mark` (the first stop is
// the start-up code clearing it), the run bounded past the last of `writes`.
std::vector<unsigned long> marker_cycles(const c_run &r, unsigned writes, const std::string &chip = "16f877a")
{
    std::vector<unsigned long> cycles;
    long at = r.address("mark");
    if (at < 0)
        return cycles;
    std::ostringstream script;
    script << std::hex << "break w 0x" << at << "\n" << std::dec << "break c 2000000\n";
    for (unsigned i = 0; i <= writes; i++)
        script << "run\n";
    script << "quit\n";
    tool_write(r.dir + "/delay.stc", script.str());
    int status = 0;
    std::string log =
        tool_run(r.dir, "gpsim -i -S disable -p p" + chip + " -I '" + r.dir + "/delay.stc' main.hex </dev/null", &status);
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("0x", 0) == 0 && line.find(" p" + chip + " ") != std::string::npos)
            cycles.push_back(std::stoul(line.substr(2, line.find(' ') - 2), nullptr, 16));
    return cycles;
}

// _delay(n) takes exactly n cycles: the gaps between writes of a marker,
// less what the writes take; on the mid-range core and on the 12-bit one
// (loops of other lengths there: counts at each loop's boundaries).
TEST(Delay, ExactCycleCounts)
{
    NEEDS_SIMULATOR();
    const unsigned long counts[] = {0,    1,    2,    3,    4,    5,      7,      10,     100,    772,
                                    773,  774,  1000, 1027, 1028, 1031,   5000,   197636, 197637, 197641,
                                    262913, 262920, 300000};
    std::string body;
    unsigned marker = 1;
    for (unsigned long n : counts)
        body += "    mark = " + std::to_string(marker++) + ";\n    _delay(" + std::to_string(n) + ");\n";
    body += "    mark = " + std::to_string(marker) + ";\n";
    for (const char *chip : {"16F877A", "12F509", "16F505"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", "volatile unsigned char mark;\nvoid main(void)\n{\n" + body + "    FINISH();\n}\n"});
        c_run r = c_compile(p);
        ASSERT_EQ(r.status, 0) << r.output;
        std::string lower_chip = chip;
        for (char &c : lower_chip)
            c = (char)tolower((unsigned char)c);
        std::vector<unsigned long> cycles = marker_cycles(r, marker, lower_chip);
        // the gap around _delay(0) is what the writes themselves take
        ASSERT_GE(cycles.size(), (size_t)marker + 1) << chip;
        unsigned long writes = cycles[2] - cycles[1];
        for (size_t i = 0; i + 1 < (size_t)marker; i++)
            EXPECT_EQ(cycles[i + 2] - cycles[i + 1] - writes, counts[i]) << chip << " _delay(" << counts[i] << ")";
    }
}

// A delay right after a label, where every way in has selected the bank of
// the delay's counter (the frame lies in bank 0, and so do the objects
// both branches write): the delay counts the selection it makes, so no
// later pass may take that selection away, while the code after it may
// lose what the delay selected already. The same program with _delay(0),
// where the same bank comes out of the label, gives the gap without the
// delay.
TEST(Delay, ExactAfterALabel)
{
    NEEDS_SIMULATOR();
    auto gap = [](unsigned long n) {
        c_program p;
        // the marker outside common memory: gpsim stops on a write through
        // the address named only
        p.files.push_back({"main.c", R"(
volatile unsigned char mark @ 0x30;
volatile unsigned char side @ 0x31;
unsigned char pad[0x40];
unsigned char flag = 1;
void main(void)
{
    unsigned char local[20];
    mark = 1;
    mark = 2;
    if (flag)
        side = 5;
    else
        side = 6;
    _delay()" + std::to_string(n) + R"();
    mark = 3;
    local[flag] = 4;
    pad[0] = local[1];
    FINISH();
}
)"});
        c_run r = c_compile(p);
        EXPECT_EQ(r.status, 0) << r.output;
        // (an object at an address is not cleared at start-up: the stops are
        // the writes of 1, 2 and 3)
        std::vector<unsigned long> cycles = marker_cycles(r, 2);
        return cycles.size() >= 3 ? (long)(cycles[2] - cycles[1]) : -1L;
    };
    for (unsigned long n : {300000ul, 263000ul}) {
        long with = gap(n), without = gap(0);
        ASSERT_GE(with, 0);
        ASSERT_GE(without, 0);
        EXPECT_EQ(with - without, (long)n) << "_delay(" << n << ")";
    }
}

// The code after a delay keeps the bank the delay leaves selected: a write
// of a bank-0 marker after it costs what one with nothing between costs
// (no selection made again), and the delays stay exact.
TEST(Delay, CodeAfterItSelectsNoBankAgain)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F628A"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", "volatile unsigned char mark @ 0x30;\nunsigned char g;\n"
                                     "void main(void)\n{\n    mark = 1;\n    mark = 2;\n    _delay(100);\n"
                                     "    mark = 3;\n    _delay(40000);\n    mark = 4;\n    g++;\n    FINISH();\n}\n"});
        c_run r = c_compile(p);
        ASSERT_EQ(r.status, 0) << r.output;
        std::string lower_chip = chip;
        for (char &c : lower_chip)
            c = (char)tolower((unsigned char)c);
        std::vector<unsigned long> cycles = marker_cycles(r, 3, lower_chip);
        ASSERT_GE(cycles.size(), 4u) << chip;
        unsigned long writes = cycles[1] - cycles[0];   // nothing between the writes
        EXPECT_EQ(cycles[2] - cycles[1] - writes, 100u) << chip;
        EXPECT_EQ(cycles[3] - cycles[2] - writes, 40000u) << chip;
    }
}

// __delay_ms and __delay_us at a 4 MHz clock: a cycle a microsecond.
TEST(Delay, MillisecondsAndMicrosecondsFromTheClock)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.prelude = false;
    p.files.push_back({"main.c", "#define _XTAL_FREQ 4000000\n#include <zeph.h>\n__CONFIG(_WDT_OFF);\n"
                                 "volatile unsigned char mark;\n"
                                 "void main(void) { mark = 1; mark = 2; __delay_ms(2); mark = 3; __delay_us(50); "
                                 "mark = 4; for (;;) continue; }\n"});
    c_run r = c_compile(p);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<unsigned long> cycles = marker_cycles(r, 4);
    ASSERT_GE(cycles.size(), 5u);
    unsigned long writes = cycles[2] - cycles[1];
    EXPECT_EQ(cycles[3] - cycles[2] - writes, 2000u);
    EXPECT_EQ(cycles[4] - cycles[3] - writes, 50u);
}

// Two reads of a volatile register stay two: the free-running timer moves
// between them, so their difference is not 0.
TEST(Volatile, TwoReadsOfARegisterStayTwo)
{
    NEEDS_SIMULATOR();
    c_run r = run_main(R"(
unsigned char d, s;
void main(void)
{
    OPTION_REG = 0x08;   /* the timer counts instruction cycles */
    d = TMR0 - TMR0;
    s = TMR0 ^ TMR0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_NE(r.byte("d"), 0);
    EXPECT_NE(r.byte("s"), 0);
}

// Two files with static objects and functions of one name keep them apart;
// an extern array is reached from the file that does not define it.
TEST(Programs, TwoFilesWithStaticsOfOneName)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", R"(
static unsigned char count;
static unsigned char next(void) { return ++count; }
extern unsigned char table[4];
unsigned char other(void);
unsigned char r1, r2, r3;
void main(void)
{
    next(); next();
    r1 = other();
    r2 = count;
    r3 = table[3];
    FINISH();
}
)"});
    p.files.push_back({"second.c", R"(
static unsigned char count = 0;
static unsigned char next(void) { count += 10; return count; }
unsigned char table[4];
unsigned char other(void) { unsigned char i; for (i = 0; i < 4; i++) table[i] = i * 5; next(); return next(); }
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 20);
    EXPECT_EQ(r.byte("r2"), 2);
    EXPECT_EQ(r.byte("r3"), 15);
}

} // namespace
