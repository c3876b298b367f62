// Bit-fields wider than a byte, compiled by the installed chain and run in
// gpsim: a table of layouts, each with one wide field taken through every
// kind of access (stores of constants and variables, compound assignments,
// steps with their values used, reads in wide arithmetic, comparisons and
// calls, through a pointer and an index), the whole structure copied after
// each group so that a neighbour changed by a store shows; sizes and
// offsets; initialised globals and locals; refusals. The layout and every
// value are worked out here, on the host, from a model of the bytes.
#include "csim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

struct field_spec {
    const char *type;   // as declared
    int width;
    const char *name;   // "" for an unnamed field
};

// A structure laid out as the compiler does: `first` bytes before the
// fields (a byte `pre`), the fields from the next byte on, a byte `post`
// after them.
struct layout {
    std::vector<field_spec> fields;
    std::vector<int> pos;   // bit position of each field from the structure's start
    int post = 0;           // byte offset of post
    int size = 0;
};

layout lay_out(const std::vector<field_spec> &fields, int first = 1)
{
    layout l;
    l.fields = fields;
    int run = first, bits = 0;
    for (const field_spec &f : fields) {
        int w = f.width;
        if (bits && (w == 0 || (w <= 8 && bits + w > 8))) {
            run++;
            bits = 0;
        }
        l.pos.push_back(run * 8 + bits);
        bits += w;
        run += bits / 8;
        bits %= 8;
    }
    l.post = run + (bits ? 1 : 0);
    l.size = l.post + 1;
    return l;
}

uint64_t mask_of(int bits)
{
    return bits >= 64 ? ~0ull : (1ull << bits) - 1;
}

// The bits a field's value is computed in: a byte for a field of 8 bits or
// less, else its declared type.
int type_bits(const field_spec &f)
{
    if (f.width <= 8)
        return 8;
    std::string t = f.type;
    return t.find("short long") != std::string::npos ? 24 : t.find("long") != std::string::npos ? 32 : 16;
}

using image = std::vector<int>;

uint64_t get(const image &b, int pos, int w)
{
    uint64_t v = 0;
    for (int i = 0; i < w; i++)
        v |= (uint64_t)((b[(pos + i) / 8] >> ((pos + i) % 8)) & 1) << i;
    return v;
}

void set(image &b, int pos, int w, uint64_t v)
{
    for (int i = 0; i < w; i++) {
        int bit = 1 << ((pos + i) % 8);
        b[(pos + i) / 8] = ((v >> i) & 1) ? b[(pos + i) / 8] | bit : b[(pos + i) / 8] & ~bit;
    }
}

// One layout of the table and the wide field its accesses take.
struct layout_row {
    const char *label;
    std::vector<field_spec> fields;
    int target;   // index of the wide field
};

const std::vector<layout_row> &layouts()
{
    static const std::vector<layout_row> rows = {
        {"4+12", {{"unsigned", 4, "a"}, {"unsigned", 12, "b"}}, 1},
        {"12+4", {{"unsigned", 12, "a"}, {"unsigned", 4, "b"}}, 0},
        {"3+10+3", {{"unsigned", 3, "a"}, {"unsigned", 10, "b"}, {"unsigned", 3, "c"}}, 1},
        {"1+15", {{"unsigned", 1, "a"}, {"unsigned", 15, "b"}}, 1},
        {"20+4 long", {{"unsigned long", 20, "a"}, {"unsigned", 4, "b"}}, 0},
        {"7+10+7 three bytes", {{"unsigned", 7, "a"}, {"unsigned", 10, "b"}, {"unsigned", 7, "c"}}, 1},
        {"after width 0", {{"unsigned", 3, "a"}, {"unsigned", 0, ""}, {"unsigned", 12, "b"}, {"unsigned", 4, "c"}}, 2},
        {"5+19 short long", {{"unsigned short long", 5, "a"}, {"unsigned short long", 19, "b"}}, 1},
        {"3+29 long", {{"unsigned long", 3, "a"}, {"unsigned long", 29, "b"}}, 1},
        {"32 long", {{"unsigned", 2, "a"}, {"unsigned", 0, ""}, {"unsigned long", 32, "b"}}, 2},
    };
    return rows;
}

std::string struct_text(const layout_row &row)
{
    std::string s = "struct L { unsigned char pre; ";
    for (const field_spec &f : row.fields)
        s += std::string(f.type) + " " + f.name + " : " + std::to_string(f.width) + "; ";
    return s + "unsigned char post; };\n";
}

// A group of accesses of one layout's wide field, from the structure's
// first values on, and what it leaves, worked out on the host: copies of
// the structure (where the code says @K) and values (where it says @R).
struct group {
    std::string code;
    std::vector<image> copies;
    std::vector<uint64_t> values;
};

// The accesses of a layout, group by group. Every field and both bytes
// start with values of their own, which every copy checks.
std::vector<group> accesses(const layout_row &row)
{
    layout l = lay_out(row.fields);
    const field_spec &t = row.fields[(size_t)row.target];
    int tpos = l.pos[(size_t)row.target], w = t.width, tb = type_bits(t);
    uint64_t m = mask_of(w), tm = mask_of(tb);
    std::string F = t.name;
    image first(l.size, 0);
    std::string start = "s.pre = 0xA5; s.post = 0x5A; ";
    first[0] = 0xA5;
    first[(size_t)l.post] = 0x5A;
    for (size_t i = 0; i < row.fields.size(); i++) {
        const field_spec &f = row.fields[i];
        if (!f.width)
            continue;
        uint64_t v = (0x9E3779B97F4A7C15ull >> (7 * i)) & mask_of(f.width);
        set(first, l.pos[i], f.width, v);
        start += "s." + std::string(f.name) + " = " + std::to_string(v) + "ul; ";
    }
    start += "\n";
    auto field = [&](const image &b) { return get(b, tpos, w); };
    auto put = [&](image &b, uint64_t v) { set(b, tpos, w, v & tm); };
    const uint64_t v = 0x13579BDFull, v2 = 0x2468ACE1ull;
    std::vector<group> groups;

    // stores of a constant and of variables of other widths
    group g{start + "@K = s; s." + F + " = " + std::to_string(0xFEDCBA98ull & tm) + "ul; @K = s; s." + F +
                " = 0; @K = s; s." + F + " = vl; @K = s; s." + F + " = vc; @K = s;\n",
            {}, {}};
    image s = first;
    g.copies.push_back(s);
    for (uint64_t x : std::vector<uint64_t>{0xFEDCBA98ull, 0, v, v & 0xFF}) {
        put(s, x);
        g.copies.push_back(s);
    }
    groups.push_back(g);

    // compound assignments, the operation in the field's type
    s = first;
    g = {start + "s." + F + " = vl; s." + F + " += vi; s." + F + " -= 3; s." + F + " ^= 0x5A5Au; @K = s; s." + F +
             " |= 0x0F0Fu; s." + F + " &= 0x7FF3u; s." + F + " <<= 3; s." + F + " >>= 1; @K = s;\n",
         {}, {}};
    uint64_t x = v & m;
    x = ((((x + (v & 0xFFFF)) & m) - 3) & m) ^ 0x5A5A;
    put(s, x);
    g.copies.push_back(s);
    x = (field(s) | 0x0F0F) & 0x7FF3;
    x = ((x << 3) & m) >> 1;
    put(s, x);
    g.copies.push_back(s);
    groups.push_back(g);
    // a quotient and a remainder, by run-time helpers
    s = first;
    g = {start + "s." + F + " = vl; s." + F + " /= 7u; s." + F + " %= 1000u; @K = s;\n", {}, {}};
    put(s, (v & m) / 7 % 1000);
    g.copies.push_back(s);
    groups.push_back(g);

    // steps and stores with their values used
    s = first;
    g = {start + "@R = s." + F + "++; @R = ++s." + F + "; @R = s." + F + "--; @R = --s." + F + "; @K = s;\n", {}, {}};
    x = field(s);
    g.values = {x, (x + 2) & m, (x + 2) & m, x};
    g.copies.push_back(s);
    groups.push_back(g);
    g = {start + "s." + F + " = 0; @R = s." + F + "--; @K = s; @R = (s." + F + " = vl2); @K = s;\n", {}, {0}};
    put(s, m);
    g.copies.push_back(s);
    put(s, v2);
    g.values.push_back(v2 & m);
    g.copies.push_back(s);
    groups.push_back(g);

    // reads: wide arithmetic, comparisons, an argument
    s = first;
    x = field(s);
    g = {start + "@R = s." + F + " * 3 + 1; @R = s." + F + " > " + std::to_string(x) + "ul; @R = s." + F +
             " == " + std::to_string(x) + "ul; @R = twice(s." + F + "); @K = s;\n",
         {}, {(x * 3 + 1) & tm, 0, 1, (x * 2) & 0xFFFFFFFFull}};
    g.copies.push_back(s);
    groups.push_back(g);

    // through a pointer and an index
    image a0 = first, a1 = first;
    g = {start + "arr[0] = s; arr[1] = s; p = &arr[0]; p->" + F + " = vl; p->" + F + " += 5; i = 1; arr[i]." + F + " = vl2; arr[i]." + F +
             "++; @R = arr[i]." + F + "; @R = p->" + F + " + 1; @K = arr[0]; @K = arr[1];\n",
         {}, {}};
    put(a0, v);
    put(a0, field(a0) + 5);
    put(a1, v2);
    put(a1, field(a1) + 1);
    g.values = {field(a1), (field(a0) + 1) & tm};
    g.copies = {a0, a1};
    groups.push_back(g);
    return groups;
}

// A program of some of a layout's groups, their copies and values
// numbered in order (k0, k1, ... and r0, r1, ..., each a variable of its
// own, which the baseline core's small banks place).
std::string program_of(const layout_row &row, const std::vector<group> &groups)
{
    std::string body;
    size_t copies = 0, values = 0;
    for (const group &g : groups) {
        for (size_t at = 0; at < g.code.size(); at++) {
            if (g.code.compare(at, 2, "@K") == 0) {
                body += "k" + std::to_string(copies++);
                at++;
            } else if (g.code.compare(at, 2, "@R") == 0) {
                body += "r" + std::to_string(values++);
                at++;
            } else {
                body += g.code[at];
            }
        }
    }
    std::string names;
    for (size_t c = 0; c < copies; c++)
        names += "struct L k" + std::to_string(c) + ";\n";
    for (size_t v = 0; v < values; v++)
        names += "unsigned long r" + std::to_string(v) + ";\n";
    // only what the groups use, given its value in main
    std::string first;
    for (const char *name : {"vl", "vl2", "vi", "vc"})
        if (body.find(std::string(name) + ";") != std::string::npos ||
            body.find(std::string(name) + ")") != std::string::npos)
            names += std::string(name[1] == 'c' ? "unsigned char " : name[1] == 'i' ? "unsigned int " : "unsigned long ") +
                     name + ";\n";
    first = "vl = 0x13579BDFul; vl2 = 0x2468ACE1ul; ";
    if (names.find("vi;") != std::string::npos)
        first += "vi = 0x9BDFu; ";
    if (names.find("vc;") != std::string::npos)
        first += "vc = 0xDFu; ";
    if (names.find("vl;") == std::string::npos)
        names += "unsigned long vl;\n";
    if (names.find("vl2;") == std::string::npos)
        names += "unsigned long vl2;\n";
    bool calls = body.find("twice") != std::string::npos;
    bool cells = body.find("arr[i]") != std::string::npos;
    return struct_text(row) + "struct L s" + (cells ? ", arr[2], *p;\nunsigned char i;\n" : ";\n") + names +
           (calls ? "unsigned long twice(unsigned long q) { return q * 2; }\n" : "") + "void main(void)\n{\n" + first +
           body + "    FINISH();\n}\n";
}

void expect_image(const c_run &r, const std::string &name, unsigned offset, const image &want,
                  const std::string &what)
{
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(r.byte(name, offset + (unsigned)i), want[i]) << what << " byte " << i;
}

// Runs a program of the groups on the chip and checks what they leave.
void run_groups(const std::string &chip, const layout_row &row, const std::vector<group> &groups)
{
    c_program cp;
    cp.chip = chip;
    std::string text = program_of(row, groups);
    cp.files.push_back({"main.c", text});
    c_run r = c_compile_and_run(cp);
    ASSERT_EQ(r.status, 0) << r.output << text;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned copies = 0, values = 0;
    for (const group &g : groups) {
        for (const image &want : g.copies) {
            std::string name = "k" + std::to_string(copies++);
            expect_image(r, name, 0, want, name);
        }
        for (uint64_t want : g.values) {
            std::string name = "r" + std::to_string(values++);
            EXPECT_EQ(r.value(name, 4), want & 0xFFFFFFFFull) << name;
        }
    }
}

// Every layout with its wide field through each access: on the mid-range
// core all groups in one program; on the baseline core, whose RAM is
// small, a program per group, for the layouts of an int and of a long.
TEST(WideBitFields, EachAccessLeavesItsNeighbours)
{
    NEEDS_SIMULATOR();
    for (const layout_row &row : layouts()) {
        SCOPED_TRACE(row.label);
        run_groups("16F877A", row, accesses(row));
    }
}

TEST(WideBitFields, EachAccessOnTheBaselineCore)
{
    NEEDS_SIMULATOR();
    for (const layout_row &row : layouts()) {
        std::string label = row.label;
        if (label != "4+12" && label != "7+10+7 three bytes" && label != "20+4 long")
            continue;
        for (const group &g : accesses(row)) {
            SCOPED_TRACE(label + ": " + g.code);
            run_groups("16F505", row, {g});
        }
    }
}

// A structure of wide fields initialised as a global and as a local, its
// size and a member's offset, a copy through a pointer to the local, a
// union over it, and a wide field counted by an interrupt while main
// waits on it.
TEST(WideBitFields, InitialisedUnionsAndAnInterrupt)
{
    NEEDS_SIMULATOR();
    std::vector<field_spec> fields = {
        {"unsigned", 4, "a"}, {"unsigned", 12, "b"}, {"unsigned long", 20, "c"}, {"unsigned", 4, "d"}};
    layout l = lay_out(fields);
    c_program p;
    p.cycles = 200000;
    p.files.push_back({"main.c", R"(
struct L { unsigned char pre; unsigned a : 4; unsigned b : 12; unsigned long c : 20; unsigned d : 4; unsigned char post; };
struct L g = {0x11, 5, 0xABC, 0x12345, 9, 0x22};
union U { struct L l; unsigned char raw[7]; } u;
struct L out, out2;
unsigned long r1, r2;
unsigned char size, at, seen_flag;
unsigned int seen_ticks;
unsigned long seen_acc;
volatile struct { unsigned char pre; unsigned ticks : 12; unsigned flag : 4; unsigned long acc : 20; } st;
void interrupt isr(void)
{
    if (T0IF) {
        T0IF = 0;
        if (st.ticks < 5) {
            st.ticks++;
            st.acc += 0x12345;
            st.flag = st.ticks;
        }
    }
}
void main(void)
{
    struct L loc = {0x33, 6, 0x987, 0xFEDCB, 2, 0x44};
    struct L *q = &loc;
    size = sizeof(struct L);
    at = (unsigned char)(unsigned int)&((struct L *)0)->post;
    out = loc;
    q->c += 0x100;
    q->b = q->a;
    out2 = loc;
    u.l = g;
    u.l.b = g.b + 1;
    r1 = u.l.b;
    r2 = (unsigned long)g.c + loc.c;
    st.pre = 0x5A;
    OPTION_REG = 0x08;
    T0IE = 1;
    GIE = 1;
    while (st.ticks < 5)
        continue;
    GIE = 0;
    seen_ticks = st.ticks;
    seen_acc = st.acc;
    seen_flag = st.flag;
    FINISH();
}
)"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.byte("size"), l.size);
    EXPECT_EQ(r.byte("at"), l.post);
    auto image_of = [&](std::vector<uint64_t> values, int pre, int post) {
        image b(l.size, 0);
        b[0] = pre;
        b[(size_t)l.post] = post;
        for (size_t i = 0; i < fields.size(); i++)
            set(b, l.pos[i], fields[i].width, values[i]);
        return b;
    };
    image g = image_of({5, 0xABC, 0x12345, 9}, 0x11, 0x22);
    expect_image(r, "g", 0, g, "g");
    expect_image(r, "out", 0, image_of({6, 0x987, 0xFEDCB, 2}, 0x33, 0x44), "out");
    expect_image(r, "out2", 0, image_of({6, 6, (0xFEDCB + 0x100) & 0xFFFFF, 2}, 0x33, 0x44), "out2");
    expect_image(r, "u", 0, image_of({5, 0xABD, 0x12345, 9}, 0x11, 0x22), "u");
    EXPECT_EQ(r.value("r1", 4), 0xABDu);
    EXPECT_EQ(r.value("r2", 4), 0x12345u + ((0xFEDCBu + 0x100) & 0xFFFFF));
    EXPECT_EQ(r.value("seen_ticks", 2), 5u);
    EXPECT_EQ(r.value("seen_acc", 4), (5u * 0x12345) & 0xFFFFF);
    EXPECT_EQ(r.byte("seen_flag"), 5);
    EXPECT_EQ(r.byte("st"), 0x5A);
}

// Where a constant is wanted (an enumerator, _Static_assert, an array's
// dimension) the parser works out a structure's size and a member's offset
// past bit-fields itself; both must be the layout the code uses, the step
// between two elements of an array. Every layout of the table, fields of a
// byte or less packed and split, and a union of fields.
TEST(BitFieldSizes, ConstantsAreTheLayoutTheCodeUses)
{
    NEEDS_SIMULATOR();
    std::vector<layout_row> rows = layouts();
    rows.push_back({"4+4+1 in two bytes", {{"unsigned", 4, "a"}, {"unsigned", 4, "b"}, {"unsigned", 1, "c"}}, 0});
    rows.push_back({"5+4 split", {{"unsigned char", 5, "a"}, {"unsigned char", 4, "b"}}, 0});
    std::string text, main_body;
    for (size_t i = 0; i < rows.size(); i++) {
        std::string n = std::to_string(i), L = "struct L" + n, size = std::to_string(lay_out(rows[i].fields).size);
        std::string st = struct_text(rows[i]);
        text += st.replace(0, 8, L);
        text += "enum { S" + n + " = sizeof(" + L + "), A" + n + " = (unsigned)&((" + L + " *)0)->post };\n";
        text += "_Static_assert(sizeof(" + L + ") == " + size + ", \"L" + n + "\");\n";
        text += "unsigned char d" + n + "[sizeof(" + L + ")];\n" + L + " e" + n + "[2];\nunsigned char r" + n + "[4];\n";
        main_body += "    r" + n + "[0] = S" + n + "; r" + n + "[1] = A" + n + "; r" + n + "[2] = (unsigned char)((unsigned char *)&e" +
                     n + "[1] - (unsigned char *)&e" + n + "[0]); r" + n + "[3] = sizeof d" + n + ";\n";
    }
    text += "union U { unsigned long w : 20; unsigned char c : 3; unsigned int i; };\n"
            "_Static_assert(sizeof(union U) == 3, \"U\");\nunion U eu[2];\nunsigned char ru;\n";
    main_body += "    ru = (unsigned char)((unsigned char *)&eu[1] - (unsigned char *)&eu[0]);\n";
    c_program p;
    p.files.push_back({"main.c", text + "void main(void)\n{\n" + main_body + "    FINISH();\n}\n"});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output << p.files[0].second;
    ASSERT_TRUE(r.finished) << r.log;
    for (size_t i = 0; i < rows.size(); i++) {
        layout l = lay_out(rows[i].fields);
        std::string name = "r" + std::to_string(i);
        EXPECT_EQ(r.byte(name, 0), l.size) << rows[i].label;
        EXPECT_EQ(r.byte(name, 1), l.post) << rows[i].label;
        EXPECT_EQ(r.byte(name, 2), l.size) << rows[i].label;
        EXPECT_EQ(r.byte(name, 3), l.size) << rows[i].label;
    }
    EXPECT_EQ(r.byte("ru"), 3);
}

// The same for fields of _Bool and enumeration types, an unnamed field,
// structures of fields nested in others and in arrays, and offsets of
// members inside the nested ones: each constant beside what the code
// measures (the step between elements, the distance to the member).
TEST(BitFieldSizes, NestedStructuresAgreeWithTheCode)
{
    NEEDS_SIMULATOR();
    c_run r = c_run_text("16F877A", R"(
enum mode { M0, M1, M2 };
struct a { _Bool f : 1; enum mode g : 2; unsigned h : 5; unsigned char post; };
struct b { unsigned x : 3; struct a in; unsigned y : 6, : 2, z : 9; };
struct c { unsigned char k : 7; struct b arr[2]; unsigned long w : 17; };
union d { struct a a; unsigned char raw[3]; unsigned q : 12; };
enum { SA = sizeof(struct a), SB = sizeof(struct b), SC = sizeof(struct c), SD = sizeof(union d),
       OB = (unsigned)&((struct b *)0)->in.post, OC = (unsigned)&((struct c *)0)->arr[1].in };
_Static_assert(SA == 2 && SB == 6 && SC == 16 && SD == 3 && OB == 2 && OC == 8, "layout");
struct a ea[2]; struct b eb[2]; struct c ec[2]; union d ed[2];
unsigned char r[12];
void main(void)
{
    r[0] = SA; r[1] = (unsigned char)((char *)&ea[1] - (char *)&ea[0]);
    r[2] = SB; r[3] = (unsigned char)((char *)&eb[1] - (char *)&eb[0]);
    r[4] = SC; r[5] = (unsigned char)((char *)&ec[1] - (char *)&ec[0]);
    r[6] = SD; r[7] = (unsigned char)((char *)&ed[1] - (char *)&ed[0]);
    r[8] = OB; r[9] = (unsigned char)((char *)&eb[0].in.post - (char *)&eb[0]);
    r[10] = OC; r[11] = (unsigned char)((char *)&ec[0].arr[1].in - (char *)&ec[0]);
    FINISH();
}
)");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    const int want[6] = {2, 6, 16, 3, 2, 8};
    for (unsigned k = 0; k < 6; k++) {
        EXPECT_EQ(r.byte("r", 2 * k), want[k]) << k;
        EXPECT_EQ(r.byte("r", 2 * k + 1), want[k]) << k;
    }
}

// Wide fields of a constant table in program memory, read by an index and
// through a pointer a function is given, as a switch's value and in a
// condition, on both cores.
TEST(WideBitFields, ConstantTablesSwitchesAndConditions)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F505"}) {
        SCOPED_TRACE(chip);
        c_run r = c_run_text(chip, R"(
struct L { unsigned a : 4; unsigned b : 12; unsigned long c : 20; };
const struct L tab[3] = {{1, 0x123, 0x45678}, {2, 0xFED, 0xABCDE}, {3, 0x800, 0x1}};
unsigned char i, sw, cond;
unsigned int rb, rt;
unsigned long rc;
unsigned int get(const struct L *q) { return q->b; }
void main(void)
{
    i = 1;
    rb = tab[i].b;
    rc = tab[i].c;
    rt = get(&tab[2]);
    switch (tab[0].b) {
    case 0x123: sw = 1; break;
    default: sw = 2;
    }
    if (tab[2].b & 0x800)
        cond = 1;
    FINISH();
}
)");
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.value("rb", 2), 0xFEDu);
        EXPECT_EQ(r.value("rc", 4), 0xABCDEu);
        EXPECT_EQ(r.value("rt", 2), 0x800u);
        EXPECT_EQ(r.byte("sw"), 1);
        EXPECT_EQ(r.byte("cond"), 1);
    }
}

// Fields of a byte in constant objects: named directly or by a constant
// index their values are the initialiser's (worked out when compiled), by
// a variable index or through a pointer they are read from the table; in
// expressions, conditions and a switch, on both cores.
TEST(BitFieldsOfConstants, ReadByNameIndexAndPointer)
{
    NEEDS_SIMULATOR();
    struct F { unsigned a, b, c; };
    const F tab[3] = {{5, 9, 0}, {2, 15, 1}, {7, 0, 1}}, one = {3, 12, 1};
    for (const char *chip : {"16F877A", "16F505"}) {
        SCOPED_TRACE(chip);
        c_run r = c_run_text(chip, R"(
struct F { unsigned char k; unsigned a : 3, b : 4, c : 1; };
const struct F tab[3] = {{1, 5, 9, 0}, {2, 2, 15, 1}, {3, 7, 0, 1}};
const struct F one = {4, 3, 12, 1};
unsigned char i, r[8], sw;
unsigned char get_b(const struct F *q) { return q->b; }
void main(void)
{
    i = 2;
    r[0] = one.a;
    r[1] = one.b + tab[1].b;
    r[2] = tab[i].a;
    r[3] = get_b(&tab[0]) + get_b(&one);
    r[4] = tab[0].c ? 10 : 20;
    if (one.c && tab[i].c)
        r[5] = 1;
    r[6] = tab[1].a * 3 + one.a;
    switch (tab[2].a) {
    case 7: sw = 1; break;
    default: sw = 2;
    }
    r[7] = one.k;
    FINISH();
}
)");
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        const unsigned want[] = {one.a, one.b + tab[1].b, tab[2].a, tab[0].b + one.b, tab[0].c ? 10u : 20u,
                                 one.c && tab[2].c, tab[1].a * 3 + one.a, 4};
        for (unsigned k = 0; k < std::size(want); k++)
            EXPECT_EQ(r.byte("r", k), (int)want[k]) << "r[" << k << "]";
        EXPECT_EQ(r.byte("sw"), 1);
    }
}

// Stores and steps of a wide field whose values are loop conditions, an
// if's condition and arguments; the field wraps at its width.
TEST(WideBitFields, ValuesInConditionsAndArguments)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F505"}) {
        SCOPED_TRACE(chip);
        c_run r = c_run_text(chip, R"(
struct L { unsigned char pre; unsigned a : 4; unsigned b : 12; unsigned char post; } s;
unsigned char n, m, k;
unsigned int v, rf;
unsigned int f(unsigned int x) { return x + 1; }
void main(void)
{
    v = 7;
    s.pre = 1; s.post = 2; s.a = 9;
    s.b = 0;
    while (s.b++ < 10)
        n++;
    if ((s.b = v))
        m = 1;
    rf = f(s.b = 0xFFF);
    rf += f(++s.b);
    for (s.b = 4090; s.b != 2; s.b++)
        k++;
    FINISH();
}
)");
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.byte("n"), 10);
        EXPECT_EQ(r.byte("m"), 1);
        EXPECT_EQ(r.value("rf", 2), 0x1000u + 1);
        EXPECT_EQ(r.byte("k"), 8);   // 4090 to 4095, 0, 1
        expect_image(r, "s", 0, {1, 9 | (2 << 4), 0, 2}, "s");
    }
}

// Fields of every kind (of a few bits, of several bytes, _Bool) reached
// through places the patterns do not name directly: a variable index into
// a structure larger than 8 bytes, a pointer, an index counted up in the
// place (a[i++]), a call giving a pointer, fields past 8, 16 and 80 bytes,
// a volatile array. Each case runs a list of stores, compound assignments
// and steps, most with their values used; the whole array is checked, so a
// neighbour changed shows, and a counter that the index and the call step
// shows the place evaluated exactly once per access.
struct place_case {
    const char *label;
    int pre;            // bytes before the fields
    field_spec target;  // between an unsigned x : 3 and an unsigned z : 2
    const char *place;  // written before the field's name
    bool shared;        // the array volatile
    bool baseline;      // run on the 12-bit core too
};

const place_case place_cases[] = {
    {"2 bits past 8 bytes, an index", 8, {"unsigned", 2, "f"}, "a[i].", false, true},
    {"3 bits past 16 bytes, a pointer", 16, {"unsigned", 3, "f"}, "p->", false, false},
    {"5 bits past 80 bytes, an index", 80, {"unsigned", 5, "f"}, "a[i].", false, false},
    {"4 bits past 80 bytes, a pointer", 80, {"unsigned", 4, "f"}, "p->", false, false},
    {"3 bits, an index counted", 9, {"unsigned", 3, "f"}, "a[i++].", false, true},
    {"6 bits, a call", 9, {"unsigned", 6, "f"}, "at()->", false, true},
    {"4 bits volatile, an index counted", 4, {"unsigned", 4, "f"}, "a[i++].", true, true},
    {"10 bits, an index counted", 9, {"unsigned", 10, "f"}, "a[i++].", false, true},
    {"12 bits past 16 bytes, a call", 16, {"unsigned", 12, "f"}, "at()->", false, false},
    {"20 bits of a long, an index counted", 3, {"unsigned long", 20, "f"}, "a[i++].", false, false},
    {"12 bits volatile, a call", 2, {"unsigned", 12, "f"}, "at()->", true, true},
    {"14 bits past 80 bytes, an index", 80, {"unsigned", 14, "f"}, "a[i].", false, false},
    {"_Bool, an index counted", 9, {"_Bool", 1, "f"}, "a[i++].", false, true},
    {"_Bool volatile, a call", 2, {"_Bool", 1, "f"}, "at()->", true, true},
};

// One access: its text (F the field, R its result), the operation (0: a
// read), the operand (-1: the variable v; five() gives 5), whether it gives
// the value before.
struct place_op {
    const char *text;
    char op;
    long operand;
    bool post;
};

const place_op place_ops[] = {
    {"R = (F = v);", '=', -1, false}, {"R = (F += v);", '+', -1, false}, {"R = (F |= 1);", '|', 1, false},
    {"R = ++F;", '+', 1, false},      {"R = F++;", '+', 1, true},        {"R = F--;", '-', 1, true},
    {"R = --F;", '-', 1, false},      {"F ^= v;", '^', -1, false},       {"F -= 3;", '-', 3, false},
    {"R = F;", 0, 0, false},          {"F += five();", '+', 5, false},  {"R = (F = five());", '=', 5, false},
};

// The field's value after op, cut to its width (a _Bool takes the truth).
uint64_t place_apply(char op, uint64_t old, uint64_t x, const field_spec &f)
{
    uint64_t v = op == '=' ? x : op == '+' ? old + x : op == '-' ? old - x : op == '|' ? old | x : old ^ x;
    return std::string(f.type) == "_Bool" ? (v & 0xFFFFFFFFull) != 0 : v & mask_of(f.width);
}

// The case's accesses from `from` up to `to` in one program.
void run_place_case(const std::string &chip, const place_case &c, size_t from, size_t to)
{
    bool small = chip == "16F505";
    std::vector<field_spec> fields = {{"unsigned", 3, "x"}, c.target, {"unsigned", 2, "z"}};
    layout l = lay_out(fields, c.pre);
    int count = l.size * 3 <= (small ? 16 : 80) ? 3 : 1, at = count > 1 ? 1 : 0;
    bool wide = c.target.width > 16;
    uint64_t v = wide ? 0xABCDE : 0x2D5;
    std::string q = c.shared ? "volatile " : "", E = std::to_string(at);
    std::string text = "struct T { " + (c.pre ? "unsigned char pre[" + std::to_string(c.pre) + "]; " : std::string()) +
                       "unsigned x : 3; " + c.target.type + " f : " + std::to_string(c.target.width) +
                       "; unsigned z : 2; unsigned char post; };\n" + q + "struct T a[" + std::to_string(count) +
                       "], *p;\nunsigned char i, n, k;\n" + (wide ? "unsigned long" : "unsigned int") + " v;\n";
    image img((size_t)(l.size * count));
    for (size_t k = 0; k < img.size(); k++)
        img[k] = (int)((k * 29 + 7) & 0xFF);
    std::string body;
    std::vector<std::pair<std::string, uint64_t>> results;
    int base = at * l.size * 8 + l.pos[1];
    for (size_t k = from; k < to; k++) {
        const place_op &o = place_ops[k];
        std::string s = o.text, r = "r" + std::to_string(k);
        s.replace(s.find('F'), 1, c.place + std::string("f"));
        if (size_t at_r = s.find('R'); at_r != std::string::npos) {
            s.replace(at_r, 1, r);
            text += std::string(wide ? "unsigned long " : "unsigned int ") + r + ";\n";
        }
        body += "    i = " + E + ";\n    " + s + "\n    n += i - " + E + ";\n";
        uint64_t old = get(img, base, c.target.width), now = old;
        if (o.op)
            now = place_apply(o.op, old, o.operand < 0 ? v : (uint64_t)o.operand, c.target);
        set(img, base, c.target.width, now);
        if (s.find(r) != std::string::npos)
            results.push_back({r, o.post ? old : now});
    }
    bool counted = std::string(c.place) == "a[i++]." || std::string(c.place) == "at()->";
    text += q + "struct T *at(void) { n++; return &a[" + E + "]; }\nunsigned char five(void) { return 5; }\n" +
            "void main(void)\n{\n    " + q +
            "unsigned char *b = (" + q + "unsigned char *)a;\n    for (k = 0; k < sizeof a; k++)\n" +
            "        b[k] = (unsigned char)(k * 29 + 7);\n    v = " + std::to_string(v) + "ul;\n    p = &a[" + E +
            "];\n" + body + "    FINISH();\n}\n";
    c_run run = c_run_text(chip, text);
    ASSERT_EQ(run.status, 0) << run.output << text;
    ASSERT_TRUE(run.finished) << run.log;
    expect_image(run, "a", 0, img, "a");
    for (const auto &[name, want] : results)
        EXPECT_EQ(run.value(name, wide ? 4 : 2), want) << name;
    EXPECT_EQ(run.byte("n"), counted ? (int)(to - from) : 0) << "places evaluated";
}

TEST(BitFieldPlaces, EachKindThroughEachPlace)
{
    NEEDS_SIMULATOR();
    for (const place_case &c : place_cases)
        for (const char *chip : {"16F877A", "16F505"}) {
            if (std::string(chip) == "16F505" && !c.baseline)
                continue;
            SCOPED_TRACE(std::string(chip) + ": " + c.label);
            // (the baseline chip's 1K words: half the accesses a program)
            size_t all = std::size(place_ops), half = std::string(chip) == "16F505" ? all / 2 : all;
            for (size_t from = 0; from < all; from += half)
                run_place_case(chip, c, from, std::min(all, from + half));
        }
}

// A field stepped with its old value compared with a constant (f++ == c,
// f-- != c, in a condition and as a value): the old value is the one
// compared, and the step wraps at the field's width, not its type's. Fields
// of every width from 1 to 12 bits side by side, so that a neighbour
// changed shows, reached through a global, a local, a pointer, an index and
// a call; the old values and the constants at the field's edges and just
// past them. The bits of the results and a sum of the new values are
// worked out here.
struct step_case {
    char step;          // '+' or '-'
    char old, constant; // edges of the mask M: 'z' 0, 'o' 1, 'p' M-1, 'm' M, 'q' M+1, 'n' -1
    const char *cmp;
};

const step_case step_cases[] = {
    {'+', 'm', 'm', "=="}, {'+', 'm', 'z', "=="}, {'+', 'm', 'q', "!="}, {'+', 'p', 'm', "!="},
    {'-', 'z', 'z', "!="}, {'-', 'z', 'n', "=="}, {'-', 'z', 'm', "=="}, {'-', 'o', 'z', "=="},
    {'-', 'm', 'm', "!="},
};

long step_edge(char e, long m)
{
    return e == 'z' ? 0 : e == 'o' ? 1 : e == 'p' ? m - 1 : e == 'm' ? m : e == 'q' ? m + 1 : -1;
}

const std::vector<field_spec> &step_fields()
{
    static const std::vector<field_spec> fields = {
        {"unsigned", 1, "f1"},  {"unsigned", 2, "f2"}, {"unsigned", 5, "f5"}, {"unsigned", 3, "f3"},
        {"unsigned", 4, "f4"},  {"unsigned", 7, "f7"}, {"unsigned", 6, "f6"}, {"unsigned", 8, "f8"},
        {"unsigned", 9, "f9"},  {"unsigned", 12, "f12"},
    };
    return fields;
}

// The cases from `from` up to `to` (case k: field k / 9, row k % 9, place
// k % 5) in one program, of a structure of the first `count` fields.
void run_step_cases(const std::string &chip, size_t count, size_t from, size_t to)
{
    std::vector<field_spec> fields(step_fields().begin(), step_fields().begin() + (long)count);
    layout l = lay_out(fields, 0);   // (no byte after the fields: the structure ends at l.post)
    static const char *const places[] = {"g.", "l.", "p->", "a[i].", "at()->"};
    // g, a[0], a[1] and the local (copied to lc) start with bytes of their own
    std::vector<image> img(4, image((size_t)l.post));
    for (size_t o = 0; o < img.size(); o++)
        for (size_t k = 0; k < img[o].size(); k++)
            img[o][k] = (int)((k * 37 + o * 11 + 5) & 0xFF);
    std::string body;
    std::vector<int> hits((to - from + 7) / 8);
    unsigned sum = 0;
    for (size_t k = from; k < to; k++) {
        size_t n = k / std::size(step_cases), bit = k - from;
        const step_case &c = step_cases[k % std::size(step_cases)];
        const field_spec &f = fields[n];
        const char *place = places[k % std::size(places)];
        // the object the place names: g, l, a[0] (p), a[1] (a[i], at())
        image &b = img[k % 5 == 0 ? 0 : k % 5 == 1 ? 3 : k % 5 == 2 ? 1 : 2];
        long m = (long)mask_of(f.width), old = step_edge(c.old, m), cst = step_edge(c.constant, m);
        std::string F = std::string(place) + f.name, test = F + c.step + c.step + " " + c.cmp + " " + std::to_string(cst);
        std::string hit = "hit[" + std::to_string(bit / 8) + "]";
        body += "    " + F + " = " + std::to_string(old) + ";\n";
        if (k % 2)
            body += "    if (" + test + ")\n        " + hit + " |= " + std::to_string(1 << (bit % 8)) + ";\n";
        else
            body += "    " + hit + " |= (unsigned char)((" + test + ") << " + std::to_string(bit % 8) + ");\n";
        body += "    sum = (sum << 1) ^ " + F + ";\n";
        long now = (c.step == '+' ? old + 1 : old - 1) & m;
        set(b, l.pos[n], f.width, (uint64_t)now);
        if (c_comparison(c.cmp, old, cst))
            hits[bit / 8] |= 1 << (bit % 8);
        sum = ((sum << 1) ^ (unsigned)now) & 0xFFFF;
    }
    std::string fields_text;
    for (const field_spec &f : fields)
        fields_text += std::string(f.type) + " " + f.name + " : " + std::to_string(f.width) + "; ";
    std::string text = "struct S { " + fields_text + "};\nstruct S g, a[2], lc, *p;\nunsigned char i, hit[" +
                       std::to_string(hits.size()) + "];\nunsigned int sum;\n"
                       "struct S *at(void) { return &a[1]; }\n"
                       "void fill(unsigned char *q, unsigned char o)\n{\n    unsigned char k;\n"
                       "    for (k = 0; k < sizeof(struct S); k++)\n        q[k] = k * 37 + o * 11 + 5;\n}\n"
                       "void main(void)\n{\n    struct S l;\n    fill((unsigned char *)&g, 0);\n"
                       "    fill((unsigned char *)&a[0], 1);\n    fill((unsigned char *)&a[1], 2);\n"
                       "    fill((unsigned char *)&l, 3);\n    p = &a[0];\n    i = 1;\n" +
                       body + "    lc = l;\n    FINISH();\n}\n";
    c_run r = c_run_text(chip, text);
    ASSERT_EQ(r.status, 0) << r.output << text;
    ASSERT_TRUE(r.finished) << r.log;
    for (size_t h = 0; h < hits.size(); h++)
        EXPECT_EQ(r.byte("hit", (unsigned)h), hits[h]) << "hit[" << h << "]\n" << text;
    EXPECT_EQ(r.value("sum", 2), sum) << "the new values";
    expect_image(r, "g", 0, img[0], "g");
    expect_image(r, "a", 0, img[1], "a[0]");
    expect_image(r, "a", (unsigned)l.post, img[2], "a[1]");
    expect_image(r, "lc", 0, img[3], "l");
}

TEST(BitFieldSteps, OldValueComparedWithConstantsAtTheFieldsEdges)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F505"}) {
        SCOPED_TRACE(chip);
        // (the baseline chip's 1K words and 72 bytes: the fields of a byte
        // or less, half a field's cases a program)
        bool small = std::string(chip) == "16F505";
        size_t count = small ? 8 : step_fields().size(), all = count * std::size(step_cases);
        size_t part = small ? (std::size(step_cases) + 1) / 2 : all;
        for (size_t from = 0; from < all; from += part)
            run_step_cases(chip, count, from, std::min(all, from + part));
    }
}

// An element of an array of structures of wide fields chosen by an index
// that reads a wide field itself (of a global, through a pointer, of the
// same array, through a call counted once): reads, stores, compound
// assignments and steps with their values used, among them stores that
// change the field their index read. Each group starts from
// bfa[0] = {300, 0, 0x2001}, bfa[1] = {411, 0, 0x1FFE}, bf0.f2 = 12345 (odd,
// bit 13 set), so an index "& 1" of bf0's or bfa[1]'s field is 1 or 0.
TEST(WideBitFields, ElementsIndexedByWideFields)
{
    NEEDS_SIMULATOR();
    struct {
        const char *code;
        std::vector<std::pair<const char *, unsigned>> values;
        image bytes;   // bfa after it
    } groups[] = {
        // bfa[1] = {411 + 100, 5, 0x1FFE}: 0x1FF | 5 << 9 | 0x1FFE << 12 = 0x1FFEBFF
        {"u = bfa[bf0.f2 & 1].f0; v = bfa[pbf->f2 & 1].f0 + 1;\n"
         "bfa[bf0.f2 & 1].f1 = 5; bfa[pbf->f2 & 1].f0 += 100;\n",
         {{"u", 411}, {"v", 412}},
         {0x2C, 0x11, 0x00, 0x02, 0xFF, 0xEB, 0xFF, 0x01}},
        // bfa[0] = {300, 0, 0x2002}: 0x12C | 0x2002 << 12 = 0x200212C;
        // bfa[1] = {410, 0, 0x1FFE}: 0x19A | 0x1FFE << 12 = 0x1FFE19A
        {"w = bfa[bfa[1].f2 & 1].f2++; x = bfa[at()->f2 & 1].f0--;\n",
         {{"w", 0x2001}, {"x", 411}, {"n", 1}},
         {0x2C, 0x21, 0x00, 0x02, 0x9A, 0xE1, 0xFF, 0x01}},
        // bfa[1].f2 = bfa[0].f0: {411, 0, 300}: 0x19B | 0x12C << 12 = 0x12C19B
        {"bfa[bfa[0].f2 & 1].f2 = bfa[bfa[1].f2 & 1].f0; y = bfa[(bf0.f2 >> 13) & 1].f2;\n",
         {{"y", 300}},
         {0x2C, 0x11, 0x00, 0x02, 0x9B, 0xC1, 0x12, 0x00}},
        // stores whose values are used, into the element whose field chose
        // it: the value is the one stored, not the other element's field the
        // index now chooses; bfa[0] = {301, 5, 0x2001}: 0x12D | 5 << 9 |
        // 0x2001 << 12 = 0x2001B2D
        {"u = (bfa[bfa[0].f0 & 1].f0 += 1); v = (bfa[bfa[0].f1 & 1].f1 = 5);\n",
         {{"u", 301}, {"v", 5}},
         {0x2D, 0x1B, 0x00, 0x02, 0x9B, 0xE1, 0xFF, 0x01}},
    };
    for (const char *chip : {"16F877A", "16F505"})
        for (const auto &g : groups) {
            SCOPED_TRACE(std::string(chip) + ": " + g.code);
            c_run r = c_run_text(chip, std::string(R"(
struct BF { unsigned f0 : 9; unsigned f1 : 3; unsigned f2 : 14; } bf0, bfa[2], *pbf;
unsigned int u, v, w, x, y;
unsigned char n;
struct BF *at(void) { n++; return &bf0; }
void main(void)
{
    bfa[0].f0 = 300; bfa[1].f0 = 411;
    bfa[0].f2 = 0x2001; bfa[1].f2 = 0x1FFE;
    bf0.f2 = 12345;
    pbf = &bf0;
)") + g.code + "    FINISH();\n}\n");
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(r.finished) << r.log;
            for (const auto &[name, want] : g.values)
                EXPECT_EQ(r.value(name, name[0] == 'n' ? 1 : 2), want) << name;
            expect_image(r, "bfa", 0, g.bytes, "bfa");
        }
}

// A field that would lie in five bytes and one wider than its type are
// refused with their numbers.
TEST(WideBitFields, Refusals)
{
    NEEDS_SIMULATOR();
    struct {
        const char *text;
        const char *number;
    } rows[] = {
        {"struct { unsigned long a : 7; unsigned long b : 30; } v;\n", "(1815)"},
        {"struct { unsigned a : 17; } v;\n", "(1361)"},
    };
    for (const auto &row : rows) {
        c_program p;
        p.files.push_back({"main.c", std::string(row.text) + "void main(void) { FINISH(); }\n"});
        c_run r = c_compile(p);
        EXPECT_NE(r.status, 0) << row.text;
        EXPECT_NE(r.output.find(row.number), std::string::npos) << row.text << r.output;
    }
}

} // namespace
