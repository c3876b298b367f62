// Pointers that may hold addresses of constant data and of RAM, compiled by
// the installed chain and run in gpsim: such a pointer variable keeps one
// byte and a tag byte that says which kind it holds; reads through it test
// the tag. Values are worked out here, on the host. What the tag cannot
// follow is refused with a numbered message.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <string>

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

// What the tags cannot follow is refused, naming the pointer: writes
// through a pointer that may hold constant data (of both kinds, or of
// constant data only), values kept where no tag goes with them (a
// structure member, the variadic arguments of printf), and
// pointer values of both kinds with no tag (a call's result).
TEST(BothKindsRefused, WhatTheTagCannotFollow)
{
    struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"char buf[4]; unsigned char r; unsigned char f(const char *s) { return *s; }\n"
         "void main(void) { const char *p = buf; r = f(\"a\") + f(buf); if (r) p = \"x\"; *(char *)p = 1; }",
         "(1690) pointer p may hold the address of constant data"},
        {"void put(char *p) { *p = 'x'; }\nvoid main(void) { put((char *)\"hello\"); }",
         "(1690) pointer p may hold the address of constant data"},
        {"struct S { const char *m; } g; char buf[4]; unsigned char r;\n"
         "void f(const char *s) { g.m = s; }\nvoid main(void) { f(\"a\"); f(buf); r = *g.m; }",
         "(1691) pointer s, which may hold addresses of constant data and of RAM, is used in a way"},
        {"#include <stdio.h>\nvoid putch(char c) { PORTB = c; }\nchar buf[4];\n"
         "void main(void) { printf(\"%s %s\", \"lit\", buf); }",
         "(1541) pointer"},
        {"char buf[4]; unsigned char r;\n"
         "const char *pick(unsigned char f) { const char *p = buf; if (f) p = \"x\"; return p; }\n"
         "void main(void) { r = *pick(PORTB); }",
         "(1541) pointer returned by pick may hold"},
    };
    for (auto &c : cases) {
        c_program p;
        p.files.push_back({"main.c", c.text});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.text << "\n" << r.output;
    }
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

// What could put a pointer of one kind where memory is read as another
// (a union, a copy through bytes or through void *) leaves the pointers in
// memory unfollowed; a location that does hold both kinds is refused.
TEST(BothKindsRefused, PointersInMemoryThatCannotBeFollowed)
{
    struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"struct node { struct node *next; const char *name; } n1, n2; char buf[4]; unsigned char r;\n"
         "void main(void) { n1.next = &n2; n1.name = \"rom\"; n2.name = buf; r = *n1.next->name; }",
         "(1541) pointer read from memory may hold"},
        {"union u { const char *p; unsigned char b; } x; char buf[4]; const char *q; unsigned char r;\n"
         "void main(void) { q = \"abc\"; x.b = (unsigned char)buf; r = *x.p + *q; }",
         "(1493) pointers hold the addresses of constant data"},
        {"struct s { const char *p; } g; char buf[4]; const char *q; unsigned char r;\n"
         "void main(void) { unsigned char *raw = (unsigned char *)&g; q = \"abc\"; g.p = \"zz\";\n"
         "raw[0] = (unsigned char)buf; r = *g.p + *q; }",
         "(1493) pointers hold the addresses of constant data"},
        // p's address taken: a store through pp would not set a tag beside p
        {"char buf[4]; unsigned char r, sel = 1; unsigned char rd(const char *s) { return *s; }\n"
         "void main(void) { const char *p; const char **pp; p = \"abc\"; pp = &p; if (sel) *pp = buf;\n"
         "r = rd(p) + rd(\"z\"); }",
         "(1541) pointer"},
        {"#include <string.h>\nchar buf[4]; const char *labels[2]; char *rams[2]; unsigned char r;\n"
         "void main(void) { rams[0] = buf; labels[1] = \"ab\"; memcpy(labels, rams, sizeof labels); r = *labels[0]; }",
         "(1493) pointers hold the addresses of constant data"},
    };
    for (auto &c : cases) {
        c_program p;
        p.files.push_back({"main.c", c.text});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.text << "\n" << r.output;
    }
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

} // namespace
