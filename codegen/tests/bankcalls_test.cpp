// The bank bits across calls and at main's start, run in gpsim on a chip
// of each core: a function whose every return leaves the bank bits it was
// entered with leaves the caller's selection standing; one that selects
// another bank, or does on some ways only, does not; a call through a
// pointer knows nothing; main, entered only from the start-up code, starts
// in bank 0 where nothing else reaches it; PCLATH is followed
// through calls the same way. Values are worked out here.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

struct bank_chip {
    const char *chip;
    unsigned b0, b1, b2, b3;   // an address of each bank (b0 not common memory)
};
const bank_chip chips[] = {{"16F877A", 0x20, 0xA0, 0x120, 0x1A0}, {"16F505", 0x10, 0x30, 0x50, 0x70}};

std::string hex(unsigned v)
{
    char text[16];
    snprintf(text, sizeof text, "0x%X", v);
    return text;
}

int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// add3 and add4 (which calls add3) touch no object of a bank; set2 leaves
// bank 2; maybe2 selects it on one way only (called in bank 2 and in bank
// 1); via2 calls set2, then add3;
// the pointer reaches add5 (no bank) and via2; sel1 selects another bank
// in in-line assembly. On the mid-range chip an
// interrupt selects bank 3 between any two instructions of main.
std::string across_calls_text(const bank_chip &c, bool interrupt)
{
    std::string t = "unsigned char b1 @ " + hex(c.b1) + ";\nunsigned char b1x @ " + hex(c.b1 + 1) +
                    ";\nunsigned char b2 @ " + hex(c.b2) + ";\nunsigned char b3 @ " + hex(c.b3) +
                    ";\nunsigned char b3x @ " + hex(c.b3 + 1) + ";\nunsigned char b3i @ " + hex(c.b3 + 2) + ";\n";
    t += R"(
volatile unsigned char ticks;
static unsigned char add3(unsigned char v) { return v + 3; }
static unsigned char add4(unsigned char v) { return add3(v) + 1; }
static unsigned char add5(unsigned char v) { return v + 5; }
static void set2(unsigned char v) { b2 = v; }
static void maybe2(unsigned char v) { if (v & 1) b2 += v; }
static unsigned char via2(unsigned char v) { set2(v); return add3(v); }
unsigned char (*fp)(unsigned char);
)";
    // sel1's in-line assembly sets bank bit 5 (STATUS' or FSR's): after it
    // b2 is reached from bank 3 unless the caller selects bank 2 again
    t += std::string("static void sel1(void) { asm(\"bsf\\t") + (c.b1 < 0x80 ? "4" : "3") + ",5\"); }\n";
    if (interrupt)
        t += "void interrupt isr(void) { if (T0IF) { T0IF = 0; ticks++; b3i++; } }\n";
    t += "void main(void)\n{\n    unsigned char i;\n";
    if (interrupt)
        t += "    OPTION_REG = 0x00;\n    T0IE = 1;\n    GIE = 1;\n";
    t += R"(    for (i = 0; i < 6; i++) {
        b1 = add3(b1);
        b1x += add4(i);
        b3 += i;
        b3x = add3(b3);
        set2(i);
        b2 += add3(i);
        maybe2(i);
        b1 += 1;
        maybe2(i + 1);
        b1x += 2;
        b3x += via2(i);
        fp = (i & 1) ? add5 : via2;
        b3 += 1;
        b1x += fp(i);
        b2 += 1;
        sel1();
        b2 += 1;
    }
)";
    if (interrupt)
        t += "    GIE = 0;\n";
    t += "    FINISH();\n}\n";
    return t;
}

TEST(BankBitsThroughCalls, CalleesThatKeepTheBankKeepTheCallersSelection)
{
    NEEDS_SIMULATOR();
    for (const bank_chip &c : chips) {
        bool interrupt = std::string(c.chip) == "16F877A";
        c_program p;
        p.chip = c.chip;
        p.files = {{"main.c", across_calls_text(c, interrupt)}};
        p.calls_kept = true;   // the callees are the test's: they stay calls
        c_run r = c_compile_and_run(p);
        ASSERT_EQ(r.status, 0) << c.chip << "\n" << r.output;
        ASSERT_TRUE(r.finished) << c.chip << "\n" << r.log;
        unsigned b1 = 0, b1x = 0, b2 = 0, b3 = 0, b3x = 0;
        for (unsigned i = 0; i < 6; i++) {
            b1 = (b1 + 3) & 0xFF;
            b1x = (b1x + i + 4) & 0xFF;
            b3 = (b3 + i) & 0xFF;
            b3x = (b3 + 3) & 0xFF;
            b2 = i;
            b2 = (b2 + i + 3) & 0xFF;
            if (i & 1)
                b2 = (b2 + i) & 0xFF;
            b1 = (b1 + 1) & 0xFF;
            if ((i + 1) & 1)
                b2 = (b2 + i + 1) & 0xFF;
            b1x = (b1x + 2) & 0xFF;
            b2 = i;
            b3x = (b3x + i + 3) & 0xFF;
            b3 = (b3 + 1) & 0xFF;
            if (i & 1) {
                b1x = (b1x + i + 5) & 0xFF;
            } else {
                b2 = i;
                b1x = (b1x + i + 3) & 0xFF;
            }
            b2 = (b2 + 2) & 0xFF;
        }
        const struct {
            const char *name;
            unsigned want;
        } values[] = {{"b1", b1}, {"b1x", b1x}, {"b2", b2}, {"b3", b3}, {"b3x", b3x}};
        for (const auto &v : values)
            EXPECT_EQ(r.byte(v.name), (int)v.want) << v.name << " " << c.chip;
        if (interrupt) {
            EXPECT_GT(r.byte("ticks"), 0) << "interrupts came while main ran";
            EXPECT_EQ(r.byte("b3i"), r.byte("ticks"));
        }
    }

    // what main's text selects after each call (mid-range)
    c_program listed;
    listed.options = "-S";
    listed.files = {{"main.c", across_calls_text(chips[0], true)}};
    listed.calls_kept = true;
    c_run s = c_compile(listed);
    ASSERT_EQ(s.status, 0) << s.output;
    std::string as = tool_read(s.dir + "/main.as");
    std::string main_text = c_function_text(as, "_main");
    auto selections_between = [&](const std::string &call, const std::string &access) {
        size_t at = main_text.find(call), to = main_text.find(access, at);
        EXPECT_NE(to, std::string::npos) << call << " " << access << "\n" << main_text;
        return to == std::string::npos ? -1 : count_of(main_text.substr(at, to - at), "select bank");
    };
    // add3 leaves the bank it was called in: b1 (bank 1) is stored at once
    EXPECT_EQ(selections_between("_add3", "movwf\t160"), 0) << main_text;
    // add4, through its call of add3, too
    EXPECT_EQ(selections_between("_add4", "addwf\t161,f"), 0) << main_text;
    // maybe2 may leave bank 2 or the caller's: b1 selects bank 1 again
    EXPECT_EQ(selections_between("_maybe2", "incf\t160,f"), 2) << main_text;
    // a call through the pointer: b1x selects bank 1 again
    EXPECT_EQ(selections_between("call\tfptable", "addwf\t161,f"), 2) << main_text;
    std::string add4 = c_function_text(as, "_add4");
    EXPECT_EQ(count_of(add4, "select bank"), 0) << add4;
}

// Main starts in bank 0 when only the start-up code enters it: the
// start-up code copies initial values into banks 0, 1 and 2 (through FSR,
// with IRP set for bank 2; on the 12-bit chips FSR's bank bits, which
// select the bank of direct accesses too) and clears the bank bits again
// before its jump. Where main's address is taken, a function that selects
// bank 1 calls it, or in-line assembly at its start selects another bank,
// main selects bank 0 itself. The 12-bit chips of two banks and of one
// (no selections at all there) run the same programs.
TEST(BankBitsThroughCalls, MainStartsInBankZeroFromTheStartUpCode)
{
    NEEDS_SIMULATOR();
    struct variant {
        const char *name;
        const char *before;   // declarations after the objects
        const char *start;    // main's first statements
        const char *after;    // its last, before FINISH()
        int z0;               // z0 at the end
        bool selects;         // main selects bank 0 before z0 is changed
    } variants[] = {
        {"plain", "", "", "", 5, false},
        {"address taken", "void main(void);\nvoid (*again)(void) = main;\n", "", "", 5, true},
        {"assembly", "", "    asm(\"bsf\\tBANK_BITS,5\");\n", "", 5, true},
        // main runs twice: again calls it with bank 1 selected
        {"called", "unsigned char b1x @ BANK1_AT;\nunsigned char n;\nvoid main(void);\n"
                   "void again(void) { b1x++; n++; main(); }\n",
         "", "    if (n == 0)\n        again();\n", 10, true},
    };
    struct entry_chip {
        const char *chip;
        unsigned b0, b1;               // an address of bank 0 (not common memory) and of bank 1 (0: none)
        std::vector<unsigned> tables;  // tables of initial values of more bytes than one bank fewer hold
    } entry_chips[] = {
        {"16F877A", 0x20, 0xA0, {70, 76, 76}}, {"16F505", 0x10, 0x30, {12, 12, 12}},
        {"12F509", 0x10, 0x30, {12, 12}},      {"12F508", 0x10, 0, {4, 4}},
        {"10F200", 0x10, 0, {3, 3}},
    };
    for (const entry_chip &c : entry_chips) {
        bool midrange = std::string(c.chip) == "16F877A";
        size_t banks_used = c.b1 ? c.tables.size() : 1;
        const std::vector<unsigned> &tables = c.tables;
        auto value = [](size_t table, unsigned i) { return (unsigned)((i * 7 + table * 31 + 1) & 0xFF); };
        std::string decls = "unsigned char z0 @ " + hex(c.b0) + ";\nunsigned char z1 @ " + hex(c.b0 + 1) + ";\n";
        std::string sum = "0";
        unsigned want = 0;
        for (size_t t = 0; t < tables.size(); t++) {
            std::string name = "t" + std::to_string(t);
            decls += "unsigned char " + name + "[" + std::to_string(tables[t]) + "] = {";
            for (unsigned i = 0; i < tables[t]; i++)
                decls += (i ? ", " : "") + std::to_string(value(t, i));
            decls += "};\n";
            sum += " + " + name + "[0] + " + name + "[" + std::to_string(tables[t] - 1) + "]";
            want += value(t, 0) + value(t, tables[t] - 1);
        }
        for (const variant &v : variants) {
            std::string start = v.start, before = v.before;
            if (size_t at = start.find("BANK_BITS"); at != std::string::npos)
                start.replace(at, 9, midrange ? "3" : "4");   // (STATUS' bank bits, or FSR's)
            if (size_t at = before.find(" @ BANK1_AT"); at != std::string::npos)
                before.replace(at, 11, c.b1 ? " @ " + hex(c.b1) : "");
            std::string text = decls + before + "void main(void)\n{\n" + start + "    z0 += 5;\n    z1 = " + sum +
                               ";\n" + v.after + "    FINISH();\n}\n";
            c_program p;
            p.chip = c.chip;
            p.options = "--asmlist";
            p.files = {{"main.c", text}};
            c_run r = c_compile_and_run(p);
            ASSERT_EQ(r.status, 0) << c.chip << " " << v.name << "\n" << r.output;
            ASSERT_TRUE(r.finished) << c.chip << " " << v.name << "\n" << r.log;
            EXPECT_EQ(r.byte("z0"), v.z0) << c.chip << " " << v.name;
            EXPECT_EQ(r.byte("z1"), (int)(want & 0xFF)) << c.chip << " " << v.name;
            std::set<long> banks;
            for (size_t t = 0; t < tables.size(); t++)
                banks.insert(r.address("t" + std::to_string(t)) >> (midrange ? 7 : 5));
            EXPECT_EQ(banks.size(), banks_used) << c.chip << ": the tables lie in fewer banks";
            if (banks_used == 1)
                continue;
            // the start-up code clears the bits it set before the jump
            std::string startup = tool_read(r.dir + "/startup.lst");
            size_t end = startup.find("psect\tend_init");
            ASSERT_NE(end, std::string::npos) << startup;
            EXPECT_NE(startup.find(midrange ? "clrf\tSTATUS" : "clrf\tFSR", end), std::string::npos)
                << c.chip << "\n" << startup;
            std::string list = tool_read(r.dir + "/main.lst");
            size_t at = list.find("_main:"), store = list.find("addwf", at);
            ASSERT_NE(store, std::string::npos) << list;
            EXPECT_EQ(count_of(list.substr(at, store - at), "select bank") > 0, v.selects)
                << c.chip << " " << v.name << "\n" << list.substr(at, store - at);
        }
    }
}

// PCLATH the same way (mid-range, one-page form): a table read after a
// call of a function that touches no table finds the table's page set
// still; after a call of one that reads another table, far away, it sets
// the page again.
TEST(BankBitsThroughCalls, PclathKeptThroughCalleesThatLeaveIt)
{
    NEEDS_SIMULATOR();
    auto near = [](unsigned k) { return (k * 7 + 1) & 0xFF; };
    auto far = [](unsigned k) { return (k * 13 + 5) & 0xFF; };
    std::string ta, tb;
    for (unsigned k = 0; k < 40; k++)
        ta += (k ? ", " : "") + std::to_string(near(k));
    for (unsigned k = 0; k < 300; k++)
        tb += (k ? ", " : "") + std::to_string(far(k));
    c_program p;
    p.options = "--asmlist";
    p.files = {{"main.c", "const unsigned char ta[40] = {" + ta + "};\nconst unsigned char tb[300] = {" + tb + R"(};
unsigned char r1, r2, r3;
static unsigned char add3(unsigned char v) { return v + 3; }
static unsigned char fromb(unsigned char i) { return tb[i + 260]; }
void main(void)
{
    unsigned char i;
    for (i = 0; i < 36; i += 3) {
        r1 += ta[i];
        r2 += add3(i);
        r1 += ta[i + 1];
        r3 += fromb(i);
        r1 += ta[i + 2];
    }
    FINISH();
}
)"}};
    p.calls_kept = true;   // add3 and fromb stay calls
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    unsigned r1 = 0, r2 = 0, r3 = 0;
    for (unsigned i = 0; i < 36; i += 3) {
        r1 += near(i) + near(i + 1) + near(i + 2);
        r2 += i + 3;
        r3 += far(i + 260);
    }
    EXPECT_EQ(r.byte("r1"), (int)(r1 & 0xFF));
    EXPECT_EQ(r.byte("r2"), (int)(r2 & 0xFF));
    EXPECT_EQ(r.byte("r3"), (int)(r3 & 0xFF));
    std::string list = tool_read(r.dir + "/main.lst");
    auto pclath_stores_after = [&](const std::string &call) {
        size_t at = list.find(call), read = list.find("call\tstringdir", at);
        EXPECT_NE(read, std::string::npos) << call << "\n" << list;
        return read == std::string::npos ? -1 : count_of(list.substr(at, read - at), "movwf\tpclath");
    };
    EXPECT_EQ(pclath_stores_after("call\t_add3"), 0);
    EXPECT_EQ(pclath_stores_after("call\t_fromb"), 1);
}

}   // namespace
