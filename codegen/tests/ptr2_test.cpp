// Pointers that may hold addresses of constant data and of RAM, compiled by
// the installed chain and run in gpsim: such a pointer variable keeps one
// byte and a tag byte that says which kind it holds; reads through it test
// the tag. Values are worked out here, on the host. What the tag cannot
// follow is refused with a numbered message.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

class BothKinds : public testing::TestWithParam<const char *> {};

// Parameters passed literals and RAM buffers (in W and in the parameter
// block), a variable chosen by a condition, stepping (++, --, +=, indexes),
// handing the pointer on from parameter to parameter and to a local,
// relational comparisons and tests against null.
TEST_P(BothKinds, ReadsFollowTheKindEachValueHas)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text(GetParam(), R"(
char buf[6];
unsigned char r1, r2, r3, r4, r5, r6, len1, len2, nul;
unsigned char first(const char *s) { return *s; }
unsigned char length(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
unsigned char nth(unsigned char i, const char *s) { return s[i]; }
unsigned char last(const char *s) { const char *e = s; while (*e) e++; if (e > s) --e; return *e; }
unsigned char via(const char *s) { return length(s) + last(s); }
unsigned char span(const char *s) { const char *e = s + 3; unsigned char n = 0; while (s < e) { n += *s; s++; } return n; }
void main(void)
{
    unsigned char flag;
    const char *p;
    buf[0] = 'R'; buf[1] = 'a'; buf[2] = 'm'; buf[3] = 0;
    r1 = first("abc") + first(buf);
    len1 = length("constant");
    len2 = length(buf);
    for (flag = 0; flag < 2; flag++) {
        p = flag ? "text" : buf;
        r2 += p[1];
        p += 2;
        r3 += *p;
        p--;
        r3 += *p;
    }
    r4 = nth(2, "xyz") + nth(1, buf);
    r5 = via("hello") + via(buf);
    r6 = span("ABCD") + span(buf);
    p = 0;
    nul = p == 0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 'a' + 'R');
    EXPECT_EQ(r.byte("len1"), 8);
    EXPECT_EQ(r.byte("len2"), 3);
    EXPECT_EQ(r.byte("r2"), 'a' + 'e');
    EXPECT_EQ(r.byte("r3"), ('m' + 'a' + 'x' + 'e') & 0xFF);
    EXPECT_EQ(r.byte("r4"), 'z' + 'a');
    EXPECT_EQ(r.byte("r5"), (5 + 'o' + 3 + 'm') & 0xFF);
    EXPECT_EQ(r.byte("r6"), ('A' + 'B' + 'C' + 'R' + 'a' + 'm') & 0xFF);
    EXPECT_EQ(r.byte("nul"), 1);
}

// A choice between two strings in one statement and between two RAM
// buffers in another each go through a compiler temporary: each
// statement's is its own, so the parameter given the strings addresses
// constant data alone and the one given the buffers RAM alone, one byte
// each with no tag (a temporary both statements used would hold both
// kinds and hand them to both parameters). Run on both cores.
TEST_P(BothKinds, TemporariesOfStatementsKeepTheirOwnTargets)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text(GetParam(), R"(
char buf[4], other[3];
unsigned char r1, r2, r3, psize;
unsigned char length(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
unsigned char second(const char *s) { return s[1]; }
void main(void)
{
    unsigned char flag;
    buf[0] = 'R'; buf[1] = 'a'; buf[2] = 'm'; buf[3] = 0;
    other[0] = 'o'; other[1] = 'k'; other[2] = 0;
    for (flag = 0; flag < 2; flag++) {
        r1 += length(flag ? "constant" : "str");
        r2 += second(flag ? (const char *)buf : other);
    }
    r3 = length(flag & 1 ? "ab" : "wxyz") + second(flag & 2 ? (const char *)other : buf);
    psize = sizeof(const char *);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 3 + 8);
    EXPECT_EQ(r.byte("r2"), 'k' + 'a');
    EXPECT_EQ(r.byte("r3"), 4 + 'k');
    EXPECT_EQ(r.byte("psize"), 1);
    std::string sdb = tool_read(r.dir + "/main.sdb");
    for (const char *want : {"[v _length_s `*.cDCuc ", "[v _second_s `*."})
        EXPECT_NE(sdb.find(want), std::string::npos) << want << "\n" << sdb;
}

// Values of more than a byte read through such pointers (a table of ints
// in program memory and an array in RAM, by index and by stepping), and
// the run-time library's string functions given both kinds of string.
TEST(BothKindsMidRange, WideValuesAndTheLibrarysStringFunctions)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
#include <string.h>
const int tab[4] = {1000, -2, 300, 4};
int ram[3];
int w1, w2, w3;
unsigned char l1, l2, c1, c2, c3;
char buf[6], out[6];
int get(const int *q, unsigned char i) { return q[i]; }
int sum(unsigned char n, const int *q) { int t = 0; while (n--) t += *q++; return t; }
void main(void)
{
    ram[0] = 7; ram[1] = -300; ram[2] = 12;
    w1 = get(tab, 2) + get(ram, 1) + get(tab, 0);
    w2 = sum(4, tab);
    w3 = sum(3, ram);
    strcpy(buf, "abc");
    strcpy(out, buf);
    out[1] = 'x';
    l1 = strlen("constant");
    l2 = strlen(out);
    c1 = strcmp(buf, "abc") == 0;
    c2 = strcmp("abd", out) < 0;
    c3 = strcmp(out, buf) > 0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.value("w1", 2), (unsigned long)(1000 & 0xFFFF));
    EXPECT_EQ(r.value("w2", 2), 1302ul);
    EXPECT_EQ(r.value("w3", 2), (unsigned long)(-281 & 0xFFFF));
    EXPECT_EQ(r.byte("buf", 0), 'a');
    EXPECT_EQ(r.byte("buf", 3), 0);
    EXPECT_EQ(r.byte("out", 1), 'x');
    EXPECT_EQ(r.byte("l1"), 8);
    EXPECT_EQ(r.byte("l2"), 3);
    EXPECT_EQ(r.byte("c1"), 1);
    EXPECT_EQ(r.byte("c2"), 1);   // "abd" < "axc"
    EXPECT_EQ(r.byte("c3"), 1);   // "axc" > "abc"
}

// Equality of two such pointers needs equal kinds as well as equal low
// bytes: the end of a constant table and a RAM array placed at the same
// low byte (checked here first) are not equal, also as addresses and
// through pointers that each hold one kind; two null pointers of different
// kinds are equal (one returned by a call too), and a pointer of both kinds
// set to null equals a null of either kind.
TEST(BothKindsMidRange, EqualityComparesTheKindsToo)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
const unsigned char pad[48] = {1};
const char lit[] = "ab";
unsigned char buf[4] @ 0x31;
unsigned char r1, r2, lo1, lo2, r3, k1, k2, k3, k4, k5, sel;
const unsigned char *cp;
unsigned char *rp;
const unsigned char *both;
const unsigned char *pick(void) { return sel ? pad : 0; }
unsigned char same(const unsigned char *s, const unsigned char *t) { return s == t; }
unsigned char differ(const unsigned char *s, const unsigned char *t) { if (s != t) return 1; return 0; }
unsigned char last(const char *s) { const char *e = s; while (*e) e++; if (e != s) --e; return *e; }
void main(void)
{
    const unsigned char *end = pad + sizeof pad;
    buf[0] = 'x';
    buf[1] = 0;
    lo1 = (unsigned char)end;
    lo2 = (unsigned char)buf;
    r1 = same(buf, buf) + 2 * same(end, end) + 4 * same(end, buf) + 8 * same(buf, end);
    r2 = differ(buf, buf) + 2 * differ(end, end) + 4 * differ(end, buf) + 8 * differ(buf, end);
    r3 = last(lit) + last((const char *)buf);
    k1 = (end == buf) + 2 * (end != buf) + 4 * (pad + sizeof pad == buf) + 8 * (buf != pad + sizeof pad);
    cp = end;
    rp = buf;
    k2 = (cp == rp) + 2 * (cp != rp) + 4 * (rp == cp);
    cp = 0;
    rp = 0;
    k3 = (cp == rp) + 2 * (cp != rp) + 4 * (pick() == rp) + 8 * (rp != pick());
    both = sel ? pad : buf;
    both = 0;
    k4 = (both == cp) + 2 * (both == rp) + 4 * (both != rp);
    sel = 1;
    k5 = (pick() == rp) + 2 * (pick() != rp);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    ASSERT_EQ(r.byte("lo1"), 0x31);   // the layout this test relies on
    ASSERT_EQ(r.byte("lo2"), 0x31);
    EXPECT_EQ(r.byte("r1"), 3);
    EXPECT_EQ(r.byte("r2"), 12);
    EXPECT_EQ(r.byte("r3"), ('b' + 'x') & 0xFF);
    EXPECT_EQ(r.byte("k1"), 2 + 8);
    EXPECT_EQ(r.byte("k2"), 2);
    EXPECT_EQ(r.byte("k3"), 1 + 4);
    EXPECT_EQ(r.byte("k4"), 1 + 2);
    EXPECT_EQ(r.byte("k5"), 2);
}

// A store through a pointer that can hold only constant data is refused;
// one that may hold RAM too writes RAM when it holds RAM (a run with
// two-byte pointers, below).
TEST(BothKindsRefused, StoresIntoConstantData)
{
    c_program p;
    p.files.push_back({"main.c", "void put(char *p) { *p = 'x'; }\nvoid main(void) { put((char *)\"hello\"); }"});
    c_run r = c_compile(p);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("(1690) pointer p may hold the address of constant data"), std::string::npos)
        << r.output;
}

// Pointers kept in memory are followed by their type: the labels of a
// constant table of structures, a table of strings, a local structure and
// arrays with initialisers, pointers returned by functions, a table of RAM
// pointers written and read back, and a pointer variable written through
// its address. Each read goes to the memory its values lie in, while the
// program takes addresses of both kinds.
TEST_P(BothKinds, PointersKeptInMemory)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text(GetParam(), R"(
struct item { const char *label; unsigned char v; };
const struct item items[] = {{"one", 1}, {"three", 3}, {"seven", 7}};
const char *const words[] = {"ab", "cde"};
char buf[4], other[3];
char *slots[2];
unsigned char r1, r2, r3, r4, r5, r6;
const char *pick(unsigned char i) { return i ? "yes" : "no"; }
char *slot(unsigned char i) { return slots[i]; }
unsigned char len(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
void main(void)
{
    unsigned char i;
    const char *p;
    const char **pp;
    struct item it = {"four", 4};
    static const char *sarr[2] = {"s", "tt"};
    for (i = 0; i < 3; i++)
        r1 += len(items[i].label) + items[i].v;
    r2 = len(words[1]) + words[0][1];
    r3 = len(pick(1)) + *pick(0);
    slots[0] = buf; slots[1] = other;
    *slot(1) = 'Z';
    buf[0] = 'Q'; buf[1] = 0;
    r4 = other[0] + len(slot(0));
    p = "abc";
    pp = &p;
    r5 = **pp;
    *pp = "xyz";
    r5 += *p;
    r6 = len(it.label) + it.v + len(sarr[1]);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 3 + 1 + 5 + 3 + 5 + 7);
    EXPECT_EQ(r.byte("r2"), 3 + 'b');
    EXPECT_EQ(r.byte("r3"), 3 + 'n');
    EXPECT_EQ(r.byte("r4"), 'Z' + 1);
    EXPECT_EQ(r.byte("r5"), ('a' + 'x') & 0xFF);
    EXPECT_EQ(r.byte("r6"), 4 + 4 + 2);
}

// A global or static pointer that may hold both kinds gets a global tag
// byte (set at start-up from its initial value); and a comparison that
// tests the tags too, after a call's value was taken in the same
// statement, keeps that value (it was overwritten by the comparison's
// temporary).
TEST_P(BothKinds, GlobalPointersAndComparisonsAfterCalls)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text(GetParam(), R"(
char buf[6];
const char *msg = "init";
static const char *last;
unsigned char r1, r2, r3, r4, r5;
unsigned char len(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
void set(unsigned char k) { msg = k == 0 ? "zero" : k == 1 ? buf : "other"; last = msg; }
void main(void)
{
    const char *p;
    buf[0] = 'b'; buf[1] = 'u'; buf[2] = 0;
    r1 = len(msg) + *msg;
    set(1);
    r2 = len(msg) + msg[1];
    set(0);
    r3 = len(last) + *last;
    set(2);
    r4 = len(msg) + (msg == last);
    p = r1 ? buf : "xy";
    r5 = len(p) + (p != msg);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 4 + 'i');
    EXPECT_EQ(r.byte("r2"), 2 + 'u');
    EXPECT_EQ(r.byte("r3"), 4 + 'z');
    EXPECT_EQ(r.byte("r4"), 5 + 1);
    EXPECT_EQ(r.byte("r5"), 2 + 1);
}

// The library's string functions on the small 12-bit chips too.
TEST_P(BothKinds, LibraryStringFunctions)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text(GetParam(), R"(
#include <string.h>
char buf[4];
unsigned char l1, l2, c1, c2;
void main(void)
{
    buf[0] = 'a'; buf[1] = 'b'; buf[2] = 0;
    l1 = strlen("four");
    l2 = strlen(buf);
    c1 = strcmp(buf, "ab") == 0;
    c2 = strcmp("aa", buf) < 0;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("l1"), 4);
    EXPECT_EQ(r.byte("l2"), 2);
    EXPECT_EQ(r.byte("c1"), 1);
    EXPECT_EQ(r.byte("c2"), 1);
}

// A read of constant data through a pointer variable that holds nothing
// else calls the table's dispatcher: on the 12-bit cores (two levels of
// stack) that is a level the function's own calls must leave free, so
// length, two calls deep, returns through the table of return points.
TEST_P(BothKinds, TableReadsThroughPointersTakeAStackLevel)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text(GetParam(), R"(
unsigned char r5;
unsigned char length(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
unsigned char via(const char *s) { return length(s) + 1; }
void main(void) { r5 = via("hello"); FINISH(); }
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r5"), 6);
}

// Pointers kept in memory, of each kind apart, while a RAM array holds
// pointers of the same type as a constant table of strings: a read from
// the table (through a parameter, a local, a structure member) gets only
// the table's strings, a read from the array only what was stored there.
TEST_P(BothKinds, PointersReadFromConstantDataOrFromRam)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text(GetParam(), R"(
struct rec { const char *name; unsigned char v; };
const char *const names[3] = {"one", "three", "eleven"};
const struct rec recs[2] = {{"ab", 1}, {"cde", 2}};
char buf[4];
const char *ram_ptrs[2];
unsigned char r1, r2, r3, r4;
unsigned char len(const char *const *pp, unsigned char i) { const char *s = pp[i]; unsigned char n = 0; while (*s++) n++; return n; }
void main(void)
{
    const char *const *q = names;
    ram_ptrs[0] = buf;
    buf[0] = 'x';
    r1 = len(names, 2) + len(q, 0);
    r2 = *recs[1].name;
    r3 = (*(q + 1))[4];
    r4 = *ram_ptrs[0];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), 6 + 3);
    EXPECT_EQ(r.byte("r2"), 'c');
    EXPECT_EQ(r.byte("r3"), 'e');
    EXPECT_EQ(r.byte("r4"), 'x');
}

INSTANTIATE_TEST_SUITE_P(Chips, BothKinds, testing::Values("16F877A", "16F505", "12F509"));

// ---------------------------------------------------------------------------
// two-byte pointers (mid-range): what a one-byte pointer cannot follow makes
// the run use two-byte pointers, the high byte saying RAM or program memory
// ---------------------------------------------------------------------------
struct expected_byte {
    const char *name;
    int value;
};

struct wide_case {
    const char *what;
    std::string text;
    std::vector<expected_byte> bytes;
};

// The words of program memory a build reports.
unsigned long program_words(const c_run &r)
{
    size_t at = r.output.find("Program space");
    unsigned long used = 0;
    if (at != std::string::npos)
        sscanf(r.output.c_str() + at, "Program space used %lxh", &used);
    return used;
}

// Each program runs in gpsim; its values are worked out here.
void run_wide_cases(const std::vector<wide_case> &cases, const char *chip = "16F877A")
{
    for (const wide_case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on " + chip);
        c_run r = c_run_text(chip, c.text);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        for (const expected_byte &b : c.bytes)
            EXPECT_EQ(r.byte(b.name), b.value & 0xFF) << b.name;
    }
}

// Pointers that hold constant data and RAM kept where no one-byte tag went
// with them: an array of pointers, a structure member, a function's result,
// a conversion routine writing into a buffer or returning a literal, a
// list node's member, a pointer stored through its own address, pointers
// copied by memcpy, printf's %s given both, and a store through a pointer
// that holds RAM while others of its kind hold constant data.
TEST(TwoBytePointers, ConstantDataAndRamKeptAnywhere)
{
    NEEDS_SIMULATOR();
    std::vector<wide_case> cases = {
        {"array of pointers, structure member, results",
         R"(char buf[6];
const char *tab[2];
struct S { const char *name; unsigned char n; } st;
unsigned char r1, r2, r3, r4;
const char *pick(unsigned char k) { if (k) return "lit"; return buf; }
unsigned char length(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
void main(void)
{
    buf[0] = 'R'; buf[1] = 'a'; buf[2] = 'm'; buf[3] = 0;
    tab[0] = "const"; tab[1] = buf;
    r1 = tab[0][1] + tab[1][1];
    st.name = "xy"; r2 = st.name[1]; st.name = buf; r2 += st.name[2];
    r3 = pick(1)[2] + pick(0)[0];
    r4 = length(tab[0]) + length(tab[1]);
    FINISH();
})",
         {{"r1", 'o' + 'a'}, {"r2", 'y' + 'm'}, {"r3", 't' + 'R'}, {"r4", 5 + 3}}},
        {"a number into a buffer, or a literal",
         R"(char buf[8];
char *utoa(char *s, unsigned int v) { char *p = s + 7; *p = 0; do { *--p = '0' + v % 10; v /= 10; } while (v); return p; }
const char *name(unsigned char k) { return k ? "one" : "zero"; }
const char *either(unsigned char k, unsigned int v) { if (k) return utoa(buf, v); return name(v); }
unsigned char len(const char *s) { unsigned char n = 0; while (s[n]) n++; return n; }
unsigned char r1, r2, r3, r4;
void main(void)
{
    const char *t = either(1, 1234);
    r1 = len(t); r2 = t[0] + t[3];
    t = either(0, 1); r3 = len(t) + t[1];
    t = either(0, 0); r4 = len(t);
    FINISH();
})",
         {{"r1", 4}, {"r2", '1' + '4'}, {"r3", 3 + 'n'}, {"r4", 4}}},
        {"list nodes, a pointer stored through its address, memcpy",
         R"(#include <string.h>
struct node { struct node *next; const char *name; } n1, n2;
char buf[4];
const char *labels[2]; char *rams[2];
unsigned char r1, r2, r3, sel = 1;
unsigned char rd(const char *s) { return *s; }
void main(void)
{
    const char *p, **pp;
    buf[0] = 'b';
    n1.next = &n2; n1.name = "rom"; n2.name = buf; r1 = *n1.next->name + *n1.name;
    p = "abc"; pp = &p; if (sel) *pp = buf; r2 = rd(p) + rd("z");
    rams[0] = buf; labels[1] = "ab"; memcpy(labels, rams, sizeof labels); r3 = *labels[0] + (labels[1] == 0);
    FINISH();
})",
         {{"r1", 'b' + 'r'}, {"r2", 'b' + 'z'}, {"r3", 'b' + 1}}},
        {"printf's %s, stores through a pointer of both kinds",
         R"(#include <stdio.h>
char name[6], out[24];
const char *tab[2];
unsigned char r1, r2, r3, r4, r5, r6;
unsigned char f(const char *s) { return *s; }
void main(void)
{
    const char *p = name;
    name[0] = 'b'; name[1] = 'u'; name[2] = 'f'; name[3] = 0;
    sprintf(out, "%s-%s:%d", "lit", name, 42);
    r1 = out[0]; r2 = out[4]; r3 = out[8]; r4 = out[10];
    tab[0] = "k"; tab[1] = name;
    r5 = f("a") + f(name);
    if (!r5) p = "x";
    *(char *)p = 7; *(char *)tab[1] += 1;
    r6 = name[0];
    FINISH();
})",
         {{"r1", 'l'}, {"r2", 'b'}, {"r3", '4'}, {"r4", 0}, {"r5", 'a' + 'b'}, {"r6", 8}}},
        {"integers made pointers name RAM",
         R"(unsigned char ram[4] @ 0x120;
char buf[2];
const char *tab[2];
unsigned char *at = (unsigned char *)0x121;
unsigned char r0, r1, r2, k = 3;
void main(void)
{
    unsigned char *p = (unsigned char *)0x120;
    tab[0] = "s"; tab[1] = buf; buf[0] = 1;
    ram[1] = 77; ram[3] = 9;
    r0 = p[1] + *tab[1];
    r1 = *(unsigned char *)0x123 + *at;
    p[2] = 5;
    r2 = ram[2] + p[k] + *tab[0];
    FINISH();
})",
         {{"r0", 78}, {"r1", 9 + 77}, {"r2", 5 + 9 + 's'}}},
        // more temporaries holding both than the one-byte run may report:
        // it starts the two-byte run instead of stopping at too many errors
        {"a dozen results of both kinds handed on",
         R"(char b0[4] = "ram";
unsigned char r0, r1;
const char *pick(unsigned char k) { return k ? "rom!" : b0; }
unsigned char len(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
void main(void)
{
    r0 = len(pick(0)) + len(pick(1)) + len(pick(0)) + len(pick(1))
       + len(pick(0)) + len(pick(1)) + len(pick(0)) + len(pick(1))
       + len(pick(0)) + len(pick(1)) + len(pick(0)) + len(pick(1));
    r1 = *pick(0) + *pick(1);
    FINISH();
})",
         {{"r0", 6 * (3 + 4)}, {"r1", 'r' + 'r'}}},
    };
    run_wide_cases(cases);
}

// One pointer over arrays in every bank (IRP from the pointer's high
// byte), and structures copied through pointers between arrays in banks
// 1-3 (the frame in bank 0).
TEST(TwoBytePointers, ObjectsInEveryBank)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
unsigned char a0[70], a1[70], a2[70], a3[70];
unsigned char sum(unsigned char *p, unsigned char n) { unsigned char s = 0; while (n--) s += *p++; return s; }
void fill(unsigned char *p, unsigned char n, unsigned char v) { while (n--) *p++ = v++; }
unsigned char r0, r1, r2, r3, r4;
void main(void)
{
    fill(a0, 70, 3); fill(a1, 70, 1); fill(a2, 70, 50); fill(a3, 70, 100);
    r0 = sum(a0, 70); r1 = sum(a1, 70); r2 = sum(a2, 70); r3 = sum(a3, 70);
    r4 = a2[69] + a3[0] + a1[5];
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    std::set<long> banks;
    for (const char *a : {"a0", "a1", "a2", "a3"})
        banks.insert(r.address(a) >> 7);
    EXPECT_EQ(banks.size(), 4u);   // the layout this test relies on
    auto sum = [](unsigned from) { unsigned s = 0; for (unsigned i = 0; i < 70; i++) s += from + i; return (int)(s & 0xFF); };
    EXPECT_EQ(r.byte("r0"), sum(3));
    EXPECT_EQ(r.byte("r1"), sum(1));
    EXPECT_EQ(r.byte("r2"), sum(50));
    EXPECT_EQ(r.byte("r3"), sum(100));
    EXPECT_EQ(r.byte("r4"), (119 + 100 + 6) & 0xFF);

    c_run c = c_run_text("16F877A", R"(
struct P { unsigned char a; int b; long c; };
struct P s0[6], s1[6], s2[6], s3[6];
void copy(struct P *d, const struct P *s) { *d = *s; }
unsigned char i;
long r1, r2, r3;
int r4;
void main(void)
{
    for (i = 0; i < 6; i++) { s0[i].a = i + 1; s0[i].b = 1000 * i - 7; s0[i].c = 100000L * i + 5; }
    for (i = 0; i < 6; i++) { copy(&s1[i], &s0[i]); copy(&s2[5 - i], &s1[i]); }
    for (i = 0; i < 6; i++) s3[i] = s2[i];
    r1 = s3[0].c; r2 = s3[5].c + s3[1].b; r3 = s1[1].c; r4 = s2[0].b + s3[0].a;
    FINISH();
}
)");
    ASSERT_EQ(c.status, 0) << c.output;
    ASSERT_TRUE(c.finished) << c.log;
    banks.clear();
    for (const char *a : {"s0", "s1", "s2", "s3"})
        banks.insert(c.address(a) >> 7);
    EXPECT_GE(banks.size(), 3u);   // the layout this test relies on
    auto b = [](int i) { return 1000 * i - 7; };
    auto l = [](int i) { return 100000L * i + 5; };
    EXPECT_EQ(c.value("r1", 4), (unsigned long)l(5));
    EXPECT_EQ(c.value("r2", 4), (unsigned long)(l(0) + b(4)));
    EXPECT_EQ(c.value("r3", 4), (unsigned long)l(1));
    EXPECT_EQ(c.value("r4", 2), (unsigned long)((b(5) + 6) & 0xFFFF));
}

// A pointer to a constant table of 300 bytes (a psect of its own anywhere
// in program memory) read at both ends and in the middle, stepped, and
// passed to a function that indexes it.
TEST(TwoBytePointers, ConstantTableBeyondAPage)
{
    NEEDS_SIMULATOR();
    std::vector<unsigned> v;
    std::string list;
    for (unsigned i = 0; i < 300; i++) {
        v.push_back((i * 7 + 3) & 0xFF);
        list += (i ? "," : "") + std::to_string(v.back());
    }
    c_run r = c_run_text("16F877A", "const unsigned char big[300] = {" + list + "};\n" + R"(
const unsigned char *q;
unsigned char r1, r2, r3, r4, r5;
unsigned char at(const unsigned char *p, unsigned int k) { return p[k]; }
void main(void)
{
    unsigned int k = 299;
    q = big;
    r1 = *q; r2 = q[150]; r3 = at(big, k); r4 = at(q, 149) + at(q + 1, 1);
    q += 298; r5 = *q;
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("r1"), (int)v[0]);
    EXPECT_EQ(r.byte("r2"), (int)v[150]);
    EXPECT_EQ(r.byte("r3"), (int)v[299]);
    EXPECT_EQ(r.byte("r4"), (int)((v[149] + v[2]) & 0xFF));
    EXPECT_EQ(r.byte("r5"), (int)v[298]);
}

// The 12-bit cores: RAM read in line (FSR takes the whole address), program
// memory through ptrread in page 0, which selects the retlw's page from the
// high byte; writes through FSR with the bank bits of other operands
// selected between. Read from functions deep enough that the table read
// needs the jump returns, and with an int of both kinds.
TEST(TwoBytePointers, BaselineCores)
{
    NEEDS_SIMULATOR();
    std::vector<wide_case> cases = {
        {"array of pointers, structure member, results",
         R"(char buf[4];
const char *tab[2];
struct S { const char *name; unsigned char n; } st;
unsigned char r1, r2, r3, r4;
const char *pick(unsigned char k) { if (k) return "lit"; return buf; }
unsigned char length(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
unsigned char deep(const char *s) { return length(s) + 1; }
void main(void)
{
    buf[0] = 'R'; buf[1] = 'a'; buf[2] = 'm'; buf[3] = 0;
    tab[0] = "const"; tab[1] = buf;
    r1 = tab[0][1] + tab[1][1];
    st.name = "xy"; r2 = st.name[1]; st.name = buf; r2 += st.name[2];
    r3 = pick(1)[2] + pick(0)[0];
    r4 = deep(tab[0]) + deep(tab[1]);
    FINISH();
})",
         {{"r1", 'o' + 'a'}, {"r2", 'y' + 'm'}, {"r3", 't' + 'R'}, {"r4", 6 + 4}}},
        {"a number into a buffer, or a literal",
         R"(char buf[5];
char *utoa(char *s, unsigned char v) { char *p = s + 4; *p = 0; do { *--p = '0' + v % 10; v /= 10; } while (v); return p; }
const char *either(unsigned char k, unsigned char v) { if (k) return utoa(buf, v); return v ? "one" : "zero"; }
unsigned char len(const char *s) { unsigned char n = 0; while (s[n]) n++; return n; }
unsigned char r1, r2, r3, r4;
void main(void)
{
    const char *t = either(1, 207);
    r1 = len(t); r2 = t[0] + t[2];
    t = either(0, 1); r3 = len(t) + t[1];
    t = either(0, 0); r4 = len(t);
    FINISH();
})",
         {{"r1", 3}, {"r2", '2' + '7'}, {"r3", 3 + 'n'}, {"r4", 4}}},
        {"ints of both kinds, stores through a pointer of both kinds",
         R"(const int ct[2] = {1000, -3};
int ram[2];
const int *ip[2];
unsigned char b[3];
const char *cp[2];
int w1, w2;
unsigned char r1, r2;
void main(void)
{
    ram[0] = -200; ram[1] = 7;
    ip[0] = ct; ip[1] = ram;
    w1 = ip[0][0] + ip[1][0];
    w2 = *(ip[0] + 1) + ip[1][1];
    cp[0] = "q"; cp[1] = (const char *)b;
    *(char *)cp[1] = 40; ((char *)cp[1])[2] = 2;
    r1 = b[0] + b[2] + *cp[0];
    *(int *)ip[1] = 300;
    r2 = ram[0] == 300;
    FINISH();
})",
         {{"w1", 800}, {"w2", 4}, {"r1", 40 + 2 + 'q'}, {"r2", 1}}},
    };
    run_wide_cases(cases, "16F505");
    // (the division's frames of the conversion routine take more than the
    // 12F509's 41 bytes)
    run_wide_cases({cases[0], cases[2]}, "12F509");
    // w1 and w2 are ints: their high bytes too
    c_run r = c_run_text("16F505", cases[2].text);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.value("w1", 2), 800ul);
    EXPECT_EQ(r.value("w2", 2), 4ul);
}

// A pointer into a constant table longer than a page on the 12-bit cores,
// whose blocks of 256 words lie in pages of their own: it reads the first
// and last bytes and the middle, the bytes on both sides of each block's
// edge, steps and indexes across the edges, compares and subtracts there,
// and is passed to a function; values as computed here. A 300-byte table
// on the two-page chips; on a chip of four pages (which the simulator does
// not have: compiled only) 512 bytes, and 520 with a second table of 260
// beside it (its blocks numbered after the first's).
TEST(TwoBytePointers, BaselinePointersIntoTablesBeyondAPage)
{
    NEEDS_SIMULATOR();
    struct table_case {
        const char *chip;
        unsigned size;
        unsigned second;   // bytes of a second table, 0 for none
        bool runs;         // else compiled only
    } cases[] = {{"16F505", 300, 0, true}, {"12F509", 300, 0, true}, {"16F57", 512, 0, false},
                 {"16F57", 520, 260, false}};
    auto image = [](unsigned size, unsigned mul) {
        std::vector<unsigned> v;
        for (unsigned i = 0; i < size; i++)
            v.push_back((i * mul + i / 256 * 11 + 3) & 0xFF);
        return v;
    };
    auto list_of = [](const std::vector<unsigned> &v) {
        std::string list;
        for (unsigned x : v)
            list += (list.empty() ? "" : ",") + std::to_string(x);
        return list;
    };
    // (two programs: the two-page chips' first halves hold little code beside the table)
    const char *const parts[] = {R"(
    q = big; r1 = *q;
    q = big + N / 2; r2 = *q;
    q = big + k; r3 = *q;
    r4 = at(big, 255); r5 = at(big, 256);
    q = big + 254; r6 = 0;
    for (i = 0; i < 4; i++) r6 += *q++;
    d = q - big;
)",
                                 R"(
    q = big + 258;
    e = big + 256;
    r7 = (q > e) + 2 * (q - 2 == e) + 4 * (e < big + 255);
    q = &big[k - 256]; r8 = q[1] + q[-1];
    q = big + k; r9 = *--q;
#if SECOND
    q = other + SECOND - 1; r10 = *q + at(other, 256) + (q != big + SECOND - 1);
#endif
)"};
    for (const table_case &c : cases)
        for (unsigned part = 0; part < 2; part++) {
            SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.size) + " part " + std::to_string(part));
            std::vector<unsigned> v = image(c.size, 7), w = image(c.second ? c.second : 1, 13);
            std::string text = "const unsigned char big[" + std::to_string(c.size) + "] = {" + list_of(v) + "};\n";
            if (c.second)
                text += "const unsigned char other[" + std::to_string(c.second) + "] = {" + list_of(w) + "};\n";
            text += "#define N " + std::to_string(c.size) + "\n#define SECOND " + std::to_string(c.second) + "\n" +
                    R"(
const unsigned char *q;
unsigned char r1, r2, r3, r4, r5, r6, r7, r8, r9, r10;
unsigned int k, d;
unsigned char at(const unsigned char *p, unsigned int i) { return p[i]; }
void main(void)
{
    unsigned char i;
    const unsigned char *e;
    k = N - 1;
)" + parts[part] + "    FINISH();\n}\n";
            if (!c.runs) {
                c_program p;
                p.chip = c.chip;
                p.files.push_back({"main.c", text});
                c_run r = c_compile(p);
                EXPECT_EQ(r.status, 0) << r.output;
                continue;
            }
            c_run r = c_run_text(c.chip, text);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            unsigned n = c.size;
            if (part == 0) {
                EXPECT_EQ(r.byte("r1"), (int)v[0]);
                EXPECT_EQ(r.byte("r2"), (int)v[n / 2]);
                EXPECT_EQ(r.byte("r3"), (int)v[n - 1]);
                EXPECT_EQ(r.byte("r4"), (int)v[255]);
                EXPECT_EQ(r.byte("r5"), (int)v[256]);
                EXPECT_EQ(r.byte("r6"), (int)((v[254] + v[255] + v[256] + v[257]) & 0xFF));
                EXPECT_EQ(r.value("d", 2), 258ul);
            } else {
                EXPECT_EQ(r.byte("r7"), 1 + 2);
                EXPECT_EQ(r.byte("r8"), (int)((v[n - 256] + v[n - 258]) & 0xFF));
                EXPECT_EQ(r.byte("r9"), (int)v[n - 2]);
            }
        }
}

// A run that needs two-byte pointers keeps one byte for the pointer
// variables whose targets one byte reaches: here the parameters handed
// arrays in every bank take two bytes, and main's pointers over one array
// (stepped, indexed, compared, subtracted, written and read through) keep
// one. The program comes out shorter than with every pointer two bytes
// (the run started in two-byte mode, as the first run starts it), and
// both compute the same values.
TEST(TwoBytePointers, PointersWhoseTargetsAllowKeepOneByte)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
unsigned char a0[40], a1[40], a2[40], a3[40];
unsigned char b[20];
struct pt { unsigned char x; int y; } pts[3];
unsigned char sum(unsigned char *p, unsigned char n) { unsigned char s = 0; while (n--) s += *p++; return s; }
void fill(unsigned char *p, unsigned char n, unsigned char v) { while (n--) *p++ = v++; }
unsigned char r0, r1, r2, r3, r4, r5, r6, r7;
int r8;
void main(void)
{
    unsigned char *q, *e, i;
    struct pt *s;
    int k = 2;
    fill(a0, 40, 3); fill(a1, 40, 1); fill(a2, 40, 50); fill(a3, 40, 100);
    r0 = sum(a0, 40) + sum(a3, 40);
    q = b; e = &b[20];
    for (i = 0; q < e; i++) *q++ = i * 3;
    q = &b[4];
    r1 = *q + q[k];
    q += 10; r2 = *q;
    e = &b[14];
    r3 = (q != 0) + (q == e) + (q > e);
    e = q - 3; r4 = *e--; r5 = *e;
    r6 = q - e; r7 = e - q;
    for (s = pts; s < &pts[3]; s++) { s->x = k; s->y = k * 1000; k++; }
    s = &pts[1];
    r8 = s->y + s[1].x;
    FINISH();
}
)";
    auto check = [](const c_run &r) {
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        unsigned s0 = 0, s3 = 0;
        for (unsigned i = 0; i < 40; i++) {
            s0 += 3 + i;
            s3 += 100 + i;
        }
        EXPECT_EQ(r.byte("r0"), (int)((s0 + s3) & 0xFF));
        EXPECT_EQ(r.byte("r1"), 4 * 3 + 6 * 3);
        EXPECT_EQ(r.byte("r2"), 14 * 3);
        EXPECT_EQ(r.byte("r3"), 2);
        EXPECT_EQ(r.byte("r4"), 11 * 3);
        EXPECT_EQ(r.byte("r5"), 10 * 3);
        EXPECT_EQ(r.byte("r6"), 4);
        EXPECT_EQ(r.byte("r7"), 0xFC);
        EXPECT_EQ(r.value("r8", 2), 3000u + 4);
    };
    c_run narrow = c_run_text("16F877A", text);
    check(narrow);
    setenv("KESTREL_WIDE_POINTERS", "1", 1);
    c_run wide = c_run_text("16F877A", text);
    unsetenv("KESTREL_WIDE_POINTERS");
    check(wide);
    EXPECT_GT(program_words(narrow), 0u);
    EXPECT_LT(program_words(narrow), program_words(wide)) << narrow.output << wide.output;
}

// More forms of pointers kept one byte in a two-byte run (the array of
// pointers to a string and a buffer makes the run two-byte): values of
// more than a byte read and written through them, objects fixed in banks
// 2-3 (IRP set for them), global and static pointers, two groups copied
// between, and a group whose objects lie in both halves, which makes the
// run start once more with every pointer two bytes.
TEST(TwoBytePointers, OneBytePointersBesideTwoByteOnes)
{
    NEEDS_SIMULATOR();
    const std::string both = "char buf[4];\nconst char *tab[2];\nunsigned char k;\n";
    const std::string make_wide = "buf[0] = 'b'; tab[0] = \"c\"; tab[1] = buf; k = *tab[k & 1] + *tab[1];\n";
    std::vector<wide_case> cases = {
        {"ints and longs through one-byte pointers",
         both + R"(int w[6]; long l[3];
int r1; long r2;
void main(void)
{
    int *p; long *q; unsigned char i;
    )" + make_wide + R"(
    p = w; for (i = 0; i < 6; i++) *p++ = 1000 * i - 3;
    p = &w[5]; r1 = *p + p[-2] + *(p - 5);
    q = l; q[0] = 70000; q[1] = -5; q[2] = q[0] + q[1];
    q += 2; r2 = *q;
    FINISH();
})",
         {{"r1", 4997 + 2997 - 3}, {"k", 'c' + 'b'}, {"r2", 69995}}},
        {"objects fixed in banks 2-3",
         both + R"(unsigned char hi[8] @ 0x110; unsigned char lo[8];
unsigned char r1, r2;
void main(void)
{
    unsigned char *p, *q, i;
    )" + make_wide + R"(
    p = hi; for (i = 0; i < 8; i++) *p++ = i + 40;
    q = lo; for (i = 0; i < 8; i++) *q++ = i;
    p = &hi[3]; q = &lo[5];
    r1 = *p + p[4] + *q; r2 = hi[7] + lo[2];
    FINISH();
})",
         {{"r1", 43 + 47 + 5}, {"r2", 47 + 2}}},
        {"global and static pointers, two groups copied between",
         both + R"(unsigned char src[6], dst[6];
unsigned char *from;
unsigned char r1, r2;
void step(void) { static unsigned char *to; if (!to) to = dst; *to++ = *from++; }
void main(void)
{
    unsigned char i;
    )" + make_wide + R"(
    for (i = 0; i < 6; i++) src[i] = 10 * i + 1;
    from = src;
    for (i = 0; i < 6; i++) step();
    r1 = dst[0] + dst[5]; r2 = from - src;
    FINISH();
})",
         {{"r1", 1 + 51}, {"r2", 6}}},
        {"one group in both halves",
         both + R"(unsigned char x1 @ 0x30; unsigned char x2 @ 0x130;
unsigned char r1;
void main(void)
{
    unsigned char *p;
    )" + make_wide + R"(
    x1 = 5; x2 = 9;
    p = &x1; r1 = *p;
    if (k) p = &x2;
    r1 += *p;
    FINISH();
})",
         {{"r1", 5 + 9}}},
    };
    run_wide_cases(cases);
}

// One-byte pointer variables whose values meet two-byte ones (the array
// of pointers to a string and a buffer makes the run two-byte): a local
// copy of a buffer parameter, an itoa-style routine that returns its
// one-byte pointer, a search returning a pointer into a RAM array or null,
// comparisons and differences with two-byte values. Each program runs as
// the compiler makes it and with every pointer two bytes: the same values,
// and fewer words the first way.
TEST(TwoBytePointers, OneBytePointersMeetTwoByteValues)
{
    NEEDS_SIMULATOR();
    const std::string both = "char b1[8], b2[8], arr[10];\nconst char *tab[2];\nunsigned char k;\n";
    const std::string make_wide = "b1[0] = 'x'; tab[0] = \"lit\"; tab[1] = b1; k = *tab[k & 1] + *tab[1];\n";
    std::vector<wide_case> cases = {
        {"buffer parameters, a converted number, a search",
         both + R"(unsigned char r1, r2, r3, r4, r5, r6, r7, r8;
unsigned char count(char *buf) { char *p = buf; unsigned char n = 0; while (*p) { n++; p++; } return n; }
char *itoa(char *buf, unsigned int v)
{
    char *p = buf + 6;
    *p = 0;
    do { *--p = '0' + v % 10; v /= 10; } while (v);
    return p;
}
char *find(char c) { char *p = arr; while (*p && *p != c) p++; return *p ? p : 0; }
void main(void)
{
    char *q, *s;
    unsigned char i;
    )" + make_wide + R"(
    for (i = 0; i < 9; i++) arr[i] = 'a' + i;
    arr[9] = 0;
    b2[0] = 'h'; b2[1] = 'i'; b2[2] = 0;
    r1 = count(b2) + count(arr) * 16;
    q = itoa(b1, 4071);
    r2 = *q; r3 = q[3]; r4 = q - b1;
    s = find('e');
    r5 = s ? s - arr : 99;
    r6 = find('z') == 0;
    q = b2;
    r7 = (q == s) + 2 * (s == find('e'));
    s = itoa(b2, 5); r8 = *s + (s == &b2[5]);
    FINISH();
})",
         {{"k", 'l' + 'x'}, {"r1", 2 + 9 * 16}, {"r2", '4'}, {"r3", '1'}, {"r4", 2}, {"r5", 4}, {"r6", 1},
          {"r7", 2}, {"r8", '5' + 1}}},
        {"one-byte values stored into two-byte places and back",
         both + R"(char hi[6] @ 0x120;
struct holder { char *p; unsigned char n; } h;
char *slots[2];
unsigned char r1, r2, r3, r4, r5;
void main(void)
{
    char *p, *q, *t;
    )" + make_wide + R"(
    hi[2] = 17; hi[4] = 29;
    p = &hi[2];
    h.p = p; slots[1] = p + 2;
    r1 = *h.p + *slots[1];
    q = slots[1];
    r2 = q - p; r3 = (q > p) + 2 * (h.p == p);
    t = h.p;
    r4 = t[2];
    q = 0; h.p = q; r5 = (h.p == 0) + 2 * (q == h.p);
    FINISH();
})",
         {{"r1", 17 + 29}, {"r2", 2}, {"r3", 3}, {"r4", 29}, {"r5", 3}}},
    };
    run_wide_cases(cases);
    for (const wide_case &c : cases) {
        SCOPED_TRACE(c.what);
        c_run made = c_run_text("16F877A", c.text);
        setenv("KESTREL_WIDE_POINTERS", "1", 1);
        c_run wide = c_run_text("16F877A", c.text);
        unsetenv("KESTREL_WIDE_POINTERS");
        EXPECT_GT(program_words(made), 0u);
        EXPECT_LT(program_words(made), program_words(wide)) << made.output << wide.output;
    }
}

// Parameters and function results whose records name RAM objects of one
// half alone keep one byte in a two-byte run (the array of pointers to a
// string and a buffer makes the run two-byte): the first parameter comes in
// W, the others are stored one byte into the block, a result comes back in
// W and is read through, passed on and compared as it is. A function called
// through a pointer keeps two bytes for both (its argument block has the
// two-byte shape), and so does a parameter also handed a string. Values as
// computed here; the debug file names the one-byte ones by their class;
// fewer words than with every pointer two bytes.
TEST(TwoBytePointers, ParametersAndResultsKeepOneByte)
{
    NEEDS_SIMULATOR();
    const std::string text = R"(
char b1[8], b2[8], arr[10];
char hi[6] @ 0x120;
const char *tab[2];
unsigned char k;
unsigned char r1, r2, r3, r4, r5, r6, r7, r8, r9;
unsigned char count(char *buf) { unsigned char n = 0; while (*buf) { n++; buf++; } return n; }
void fill(char *p, unsigned char n, char v) { while (n--) *p++ = v++; }
char *find(char *p, char c) { while (*p && *p != c) p++; return *p ? p : 0; }
char *skip(char *p) { return p + 2; }
unsigned char sum2(unsigned char a, char *p, char *q) { return a + *p + *q; }
char *high(unsigned char i) { return &hi[i]; }
unsigned char at2(char *p) { return p[2]; }
unsigned char (*via)(char *) = at2;
unsigned char first(const char *s) { return *s; }
void main(void)
{
    char *s;
    unsigned char i;
    b1[0] = 'x'; tab[0] = "lit"; tab[1] = b1; k = *tab[k & 1] + *tab[1];
    fill(arr, 9, 'a'); arr[9] = 0;
    fill(b2, 3, 'h'); b2[3] = 0;
    for (i = 0; i < 6; i++) *high(i) = 10 * i;
    r1 = count(arr) + 16 * count(b2);
    s = find(arr, 'e');
    r2 = s ? s - arr : 99;
    r3 = (find(b2, 'z') == 0) + 2 * (find(arr, 'a') == arr);
    r4 = *skip(arr) + *skip(skip(arr));
    r5 = sum2(1, arr, &b2[1]);
    r6 = count(skip(find(arr, 'c')));
    r7 = *high(5) + high(3)[1] + (high(2) - high(0));
    r8 = via(arr) + at2(b2);
    r9 = first("q") + first(b1);
    FINISH();
}
)";
    c_run made = c_run_text("16F877A", text);
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(made.finished) << made.log;
    const expected_byte want[] = {{"k", 'l' + 'x'}, {"r1", 9 + 16 * 3}, {"r2", 4}, {"r3", 3},
                                  {"r4", 'c' + 'e'}, {"r5", 1 + 'a' + 'i'}, {"r6", 5}, {"r7", 50 + 40 + 2},
                                  {"r8", 'c' + 'j'}, {"r9", 'q' + 'x'}};
    for (const expected_byte &b : want)
        EXPECT_EQ(made.byte(b.name), b.value & 0xFF) << b.name;
    // the class characters of a pointer (or of a function's result): a
    // RAM class of one byte is '.' and one of 0 2 x y C
    std::string sdb = tool_read(made.dir + "/main.sdb");
    auto one_byte = [&](const std::string &name) {
        size_t at = sdb.find("[v " + name + " `");
        std::string cls = at == std::string::npos ? "??" : sdb.substr(sdb.find('*', at) + 1, 2);
        return cls[0] == '.' && strchr("02xyC", cls[1]);
    };
    for (const char *n : {"_count_buf", "_fill_p", "_find_p", "_sum2_p", "_sum2_q", "_find", "_skip", "_high"})
        EXPECT_TRUE(one_byte(n)) << n << "\n" << sdb;
    for (const char *n : {"_at2_p", "_first_s"})   // called through a pointer; given a string too
        EXPECT_FALSE(one_byte(n)) << n << "\n" << sdb;
    EXPECT_NE(sdb.find("[v _high `(*.2"), std::string::npos) << sdb;   // banks 2-3
    setenv("KESTREL_WIDE_POINTERS", "1", 1);
    c_run wide = c_run_text("16F877A", text);
    unsetenv("KESTREL_WIDE_POINTERS");
    ASSERT_TRUE(wide.finished) << wide.log;
    for (const expected_byte &b : want)
        EXPECT_EQ(wide.byte(b.name), b.value & 0xFF) << b.name;
    EXPECT_GT(program_words(made), 0u);
    EXPECT_LT(program_words(made), program_words(wide)) << made.output << wide.output;
}

// Pointer variables keep one byte by their own target records, though a
// pointer of their kind elsewhere holds constant data (any_tab makes the
// run two-byte, and reads of char * from memory may give a literal): p and
// q read from ram_tab, which only ever holds buffers, and t copies p. The
// objects each one-byte pointer reaches lie in one half, the half an object
// fixed in banks 2-3 gives them where there is one (IRP and the widened
// high byte say that half). Each program computes the host's values, names
// the pointers' one-byte classes in its debug file and is shorter than
// with every pointer two bytes.
TEST(TwoBytePointers, RecordsKeepOneByteWhereAGroupHoldsConstantData)
{
    NEEDS_SIMULATOR();
    const std::string both = "char b1[6], b2[6];\nchar *ram_tab[2];\nchar *any_tab[2];\nunsigned char k;\n";
    const std::string make_wide = "ram_tab[0] = b1; ram_tab[1] = b2; any_tab[0] = \"lit\"; any_tab[1] = b1;\n"
                                  "for (i = 0; i < 6; i++) { b1[i] = i + 1; b2[i] = 10 * i; }\n"
                                  "k = *any_tab[0] + *any_tab[1];\n";
    struct record_case {
        wide_case run;
        std::vector<std::string> narrow;   // pointers of one byte: a RAM class in the debug file
        std::vector<std::string> wide;     // and of two
    };
    std::vector<record_case> cases = {
        {{"pointers read from an array that holds buffers alone",
          both + R"(unsigned char r1, r2, r3, r4, r5;
char *keep;
unsigned char get(char *x) { return *x; }   /* a parameter: one byte too */
void main(void)
{
    char *p, *q, *t;
    unsigned char i;
    )" + make_wide + R"(
    p = ram_tab[1];
    q = ram_tab[0] + 2;
    r1 = *p + p[3];
    p += 4; r2 = *p + *q;
    r3 = (p > ram_tab[1]) + 2 * (q == &b1[2]);
    r4 = p - ram_tab[1];
    t = p; keep = t; *t = 7;
    r5 = get(keep) + (t == keep) + b2[4];
    FINISH();
})",
          {{"k", 'l' + 1}, {"r1", 30}, {"r2", 43}, {"r3", 3}, {"r4", 4}, {"r5", 7 + 1 + 7}}},
         {"_main_p", "_main_q", "_main_t", "_keep", "_get_x"},
         {}},
        {{"one pointer in banks 2-3, one in banks 0-1",
          both + R"(unsigned char hi[8] @ 0x110; unsigned char lo[8];
unsigned char r1, r2, r3;
unsigned char get(unsigned char *x) { return x[1]; }   /* a parameter: one byte too */
void main(void)
{
    unsigned char *p, *q, *w;
    unsigned char i;
    )" + make_wide + R"(
    p = hi; for (i = 0; i < 8; i++) *p++ = i + 40;
    q = lo; for (i = 0; i < 8; i++) *q++ = i;
    p = &hi[3]; q = &lo[5];
    r1 = *p + p[4] + *q;
    w = ram_tab[k & 1] ? p : 0;
    r2 = get(w) + (w == &hi[3]);   /* widened: the high byte says banks 2-3 */
    r3 = hi[7] + lo[2];
    FINISH();
})",
          {{"r1", 43 + 47 + 5}, {"r2", 44 + 1}, {"r3", 47 + 2}}},
         {"_main_p 2", "_main_w 2", "_main_q", "_get_x 2"},
         {}},
    };
    for (const record_case &c : cases) {
        SCOPED_TRACE(c.run.what);
        run_wide_cases({c.run});
        c_run made = c_run_text("16F877A", c.run.text);
        std::string sdb = tool_read(made.dir + "/main.sdb");
        // "name" or "name class": the class character the one-byte pointer must have
        auto class_of = [&](const std::string &name) {
            size_t at = sdb.find("[v " + name + " `*");
            return at == std::string::npos ? std::string("?") : sdb.substr(at + name.size() + 6, 2);
        };
        for (const std::string &n : c.narrow) {
            std::string name = n.substr(0, n.find(' ')), cls = class_of(name);
            EXPECT_TRUE(cls[0] == '.' && strchr("02xyC", cls[1])) << name << "\n" << sdb;
            if (n.find(' ') != std::string::npos) {
                EXPECT_EQ(cls[1], n.back()) << name;
            }
        }
        for (const std::string &n : c.wide)
            EXPECT_NE(class_of(n)[0], '.') << n << "\n" << sdb;
        setenv("KESTREL_WIDE_POINTERS", "1", 1);
        c_run wide = c_run_text("16F877A", c.run.text);
        unsetenv("KESTREL_WIDE_POINTERS");
        EXPECT_GT(program_words(made), 0u);
        EXPECT_LT(program_words(made), program_words(wide)) << made.output << wide.output;
    }
}

// A byte of common memory has two two-byte forms, one in each half of the
// banks (0x70 and 0x170 on these chips). An object there that one-byte
// values of the banks 2-3 class reach (hi, fixed there, sets the class;
// big makes the parameters two bytes) is compared, subtracted and looped
// over by two-byte values and widened one-byte ones: each value meets the
// other in the same form. Placed there by its qualifier and by its
// address; values as computed here.
TEST(TwoBytePointers, CommonMemoryReachedByOneAndTwoByteValues)
{
    NEEDS_SIMULATOR();
    const std::string body = R"(
char b1[6];
const char *tab[2];
unsigned char hi[8] @ 0x110;
unsigned char big[60];
unsigned char *ptab[2] = {cm + 2, big};
unsigned char k, i, r1, r2, r3, r4, r5, r6, r7, r8;
unsigned char sum(const unsigned char *s, unsigned char n)
{
    const unsigned char *e = s + n;
    unsigned char t = 0;
    while (s < e)
        t += *s++;
    return t;
}
unsigned char rel(const unsigned char *a, const unsigned char *b)
{
    return (a < b) + 2 * (a == b) + 4 * (a > b) + 8 * (unsigned char)(b - a);
}
void main(void)
{
    unsigned char *p;
    b1[0] = 'x'; tab[0] = "lit"; tab[1] = b1; k = *tab[k & 1] + *tab[1];
    for (i = 0; i < 6; i++) cm[i] = i + 1;
    for (i = 0; i < 8; i++) hi[i] = 40 + i;
    big[3] = 9;
    p = cm + 2;
    if (k == 1) p = hi;
    r1 = sum(cm, 4);
    r2 = sum(hi, 3) + sum(big + 2, 2) + sum(p, 2);
    r3 = rel(p, cm + 2);
    r4 = rel(p, cm + 4);
    r5 = rel(cm + 5, p);
    r6 = (p == ptab[0]) + 2 * (p > ptab[0]) + 4 * (p < ptab[0]) + 8 * (p - ptab[0] == 0);
    r7 = *p + p[3] + *ptab[0];
    r8 = rel(big + 1, big + 4);
    FINISH();
}
)";
    auto rel = [](int a, int b) { return (a < b) + 2 * (a == b) + 4 * (a > b) + 8 * (unsigned char)(b - a); };
    const std::vector<expected_byte> want = {
        {"k", 'l' + 'x'}, {"r1", 1 + 2 + 3 + 4}, {"r2", 40 + 41 + 42 + 9 + 3 + 4},
        {"r3", rel(2, 2)}, {"r4", rel(2, 4)}, {"r5", rel(5, 2)},
        {"r6", 1 + 8}, {"r7", 3 + 6 + 3}, {"r8", rel(1, 4)}};
    run_wide_cases({{"an object placed by its qualifier", "near unsigned char cm[6];\n" + body, want},
                    {"an object at a fixed address", "unsigned char cm[6] @ 0x70;\n" + body, want}});
}

// The debug file's type text names a pointer's class: constant data alone
// in one byte (c) or two (d).
TEST(TwoBytePointers, DebugFileNamesThePointerClass)
{
    const std::string text = "const char *cp; unsigned char buf[3], r; const char *tab[2]; char rb[4];\n"
                             "void main(void) { cp = \"abc\"; r = *cp + buf[r]; tab[0] = \"x\"; tab[1] = SECOND;\n"
                             "r += *tab[r & 1]; }\n";
    for (const auto &[second, cls] : {std::pair{"\"y\"", ".c"}, std::pair{"rb", ".d"}}) {
        c_program p;
        std::string t = text;
        t.replace(t.find("SECOND"), 6, second);
        p.files.push_back({"main.c", t});
        c_run r = c_compile(p);
        ASSERT_EQ(r.status, 0) << r.output;
        std::string sdb = tool_read(r.dir + "/main.sdb");
        EXPECT_NE(sdb.find(std::string("[v _cp `*") + cls + "DCuc "), std::string::npos) << sdb;
    }
}

// The class comes from the targets the whole program hands each pointer:
// RAM in banks 0-1 ('0'), in common memory ('C'), in both ('x'), all in one
// byte; constant data alone ('c' in one byte, 'd' in two); both kinds in
// two bytes ('m'); a tagged pointer of one byte that holds both kinds, and
// a two-byte pointer to RAM alone, have no class. The targets are followed
// through stores through a pointer to a pointer, arguments, results and a
// list walked by p = p->next (its last node, in a bank, only that way).
TEST(TwoBytePointers, DebugFileClassesFromTheTargets)
{
    const std::string common =
        "unsigned char buf[20], r, k; unsigned char *rp; unsigned char **rpp;\n"
        "const char *cp; const char *pick(void) { return \"abc\"; }\n"
        "unsigned char get(unsigned char *q) { return q[1]; }\n"
        "struct node { struct node *next; unsigned char v; };\n"
        "struct node n1 @ 0x70, n2 @ 0x72, n3 @ 0x30; struct node *np;\n";
    const std::string walk = "rpp = &rp; *rpp = &buf[1]; *rp = 3; cp = pick(); r = *rp + *cp + get(buf);\n"
                             "n1.next = &n2; n2.next = &n3; np = &n1; while (np->next) np = np->next;\n";
    struct {
        const char *decl, *stmts;
        std::vector<std::string> want;
    } cases[] = {
        // one-byte pointers: a tag says which kind the mixed one holds
        {"const char *bp;",
         "bp = k ? \"xy\" : (const char *)buf; r += *bp;",
         {"[v _rp `*.0uc ", "[v _get_q `*.0uc ", "[v _rpp `*.C*uc ", "[v _cp `*.cDCuc ", "[v _pick `(*.cDCuc ",
          "[v _np `*.xS", "[v _bp `*DCuc "}},
        // an array holding both kinds: every data pointer two bytes
        {"const char *tab[2];",
         "tab[0] = \"x\"; tab[1] = (const char *)buf; r += *tab[k & 1];",
         {"[v _rp `*uc ", "[v _cp `*.dDCuc ", "[v _pick `(*.dDCuc ", "[v _tab `[2]*.mDCuc "}},
    };
    for (const auto &c : cases) {
        std::string text = common + c.decl + "\nvoid main(void) {\n" + walk + c.stmts + "\n}\n";
        c_program p;
        p.files.push_back({"main.c", text});
        c_run r = c_compile(p);
        ASSERT_EQ(r.status, 0) << r.output;
        std::string sdb = tool_read(r.dir + "/main.sdb");
        for (const std::string &w : c.want)
            EXPECT_NE(sdb.find(w), std::string::npos) << w << "\n" << text << sdb;
    }
}

} // namespace
