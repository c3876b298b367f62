// The pass that deletes bank selections of bits already holding the value,
// on small function texts: what it may delete, and the forms where it must
// leave the text alone. (Programs compiled with it run in every gpsim test
// of the code generator; these cases pin the flow rules.)
#include "kestrel.h"
#include "banks/banksel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char *const SEL0 = "\tbcf\tstatus, 5\t;RP0=0, select bank0\n";
const char *const SEL1 = "\tbsf\tstatus, 5\t;RP0=1, select bank1\n";

int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

struct banksel_case {
    const char *name;
    std::string text;
    int selects_left;   // of SEL0 after the pass
};

TEST(BankSelects, DeletedOnlyWhereEveryWayInHasTheBank)
{
    const std::string s0 = SEL0, s1 = SEL1;
    const banksel_case cases[] = {
        // both ways into l2 (the jump and the line above it) have bank 0
        {"same bank on every way in", "_f:\n" + s0 + "\tmovf\tx,w\n\tbtfss\tstatus,2\n\tgoto\tl2\n\tincf\tx,f\nl2:\n" + s0 +
                                          "\tmovwf\ty\n\treturn\n",
         1},
        // the jump arrives with bank 1 selected
        {"another bank on one way in", "_f:\n" + s0 + "\tbtfss\tstatus,2\n\tgoto\tl2\n" + s1 + "\tincf\tx,f\nl2:\n" + s0 +
                                           "\tmovwf\ty\n\treturn\n",
         2},
        // a loop whose body selects bank 1 comes back to its head with it
        {"loop back with another bank", "_f:\n" + s0 + "l4:\n" + s0 + "\tdecf\tx,f\n" + s1 +
                                            "\tincf\tz,f\n\tbtfss\tstatus,2\n\tgoto\tl4\n\treturn\n",
         2},
        // a selection right after a skip is never deleted
        {"after a skip", "_f:\n" + s0 + "\tbtfsc\tstatus,0\n" + s0 + "\treturn\n", 2},
        // after a call the bits are unknown
        {"after a call", "_f:\n" + s0 + "\tfcall\t_g\n" + s0 + "\treturn\n", 2},
        // STATUS written whole
        {"status written", "_f:\n" + s0 + "\tclrf\tstatus\n" + s0 + "\treturn\n", 2},
        // straight-line repeat: deleted
        {"straight line", "_f:\n" + s0 + "\tmovwf\tx\n" + s0 + "\tmovwf\ty\n\treturn\n", 1},
        // a computed jump hides the ways in: the text stays
        {"computed jump", "_f:\n" + s0 + "\taddwf\tpcl,f\n\tgoto\tl2\nl2:\n" + s0 + "\treturn\n", 2},
        // a jump table: every goto of it leaves with the bits of the jump
        {"jump table", "_f:\n" + s0 + "\tmovlw\thigh(l9)\n\tmovwf\tpclath\n\tmovf\tx,w\n\taddlw\tlow(l9)\n"
                       "\tbtfsc\tstatus,0\n\tincf\tpclath,f\n\tmovwf\tpcl\nl9:\n\tgoto\tl2\n\tgoto\tl3\nl2:\n" + s0 +
                       "\tincf\tx,f\n\treturn\nl3:\n" + s0 + "\tdecf\tx,f\n\treturn\n",
         1},
        // a case reached from the table and from code that selects bank 1
        {"jump table and another way in", "_f:\n" + s0 + "\tbtfsc\tstatus,2\n\tgoto\tl4\n\tmovf\tx,w\n\tmovwf\tpcl\nl9:\n"
                                          "\tgoto\tl2\n\tgoto\tl3\nl4:\n" + s1 + "l2:\n" + s0 + "\treturn\nl3:\n" + s0 + "\treturn\n",
         2},
        // a computed jump without its table after it: the text stays
        {"jump without a table", "_f:\n" + s0 + "\tmovwf\tpcl\n" + s0 + "\treturn\n", 2},
        // a label named other than by a jump: the text stays
        {"label named by data", "_f:\n" + s0 + "\tmovlw\tlow(l2)\nl2:\n" + s0 + "\treturn\n", 2},
        // a jump to a label outside the function that is no function
        {"jump outside", "_f:\n" + s0 + "\tgoto\tl99\nl2:\n" + s0 + "\treturn\n", 2},
        // a delay counts its selections
        {"timed code", "_f:\n" + s0 + "\t;" TIMED_CODE_MARK "\n" + s0 + "\treturn\n", 2},
        // an instruction the pass does not know
        {"unknown instruction", "_f:\n" + s0 + "\tdw\t0x3FFF\n" + s0 + "\treturn\n", 2},
    };
    for (const banksel_case &c : cases) {
        std::string out = peep_bank_selects(c.text);
        EXPECT_EQ(count_of(out, SEL0), c.selects_left) << c.name << "\n" << out;
        // nothing else changes
        EXPECT_EQ(count_of(out, "\n"), count_of(c.text, "\n") - (count_of(c.text, SEL0) - c.selects_left)) << c.name;
    }
}

// W holds a constant until something else is put in it: a second load of
// the same value (in any spelling) goes, one after W changed stays.
TEST(BankSelects, LoadsOfTheConstantWHolds)
{
    const struct {
        const char *name;
        std::string text;
        int loads_left;   // of movlw
    } cases[] = {
        {"same constant", "_f:\n\tmovlw\t01h\n\tmovwf\tx\n\tmovlw\t1\n\tmovwf\ty\n\treturn\n", 1},
        {"W read from memory between", "_f:\n\tmovlw\t1\n\tmovwf\tx\n\tmovf\tz,w\n\tmovlw\t1\n\treturn\n", 2},
        {"W changed by arithmetic", "_f:\n\tmovlw\t1\n\taddwf\tx,w\n\tmovlw\t1\n\treturn\n", 2},
        {"a register changed, not W", "_f:\n\tmovlw\t1\n\taddwf\tx,f\n\tincf\tx\n\tmovlw\t1\n\treturn\n", 1},
        {"after a call", "_f:\n\tmovlw\t1\n\tfcall\t_g\n\tmovlw\t1\n\treturn\n", 2},
        {"ways in disagree", "_f:\n\tmovlw\t1\n\tbtfsc\tstatus,0\n\tgoto\tl2\n\tmovlw\t2\nl2:\n\tmovlw\t1\n\treturn\n", 3},
        {"ways in agree", "_f:\n\tmovlw\t1\n\tbtfsc\tstatus,0\n\tgoto\tl2\n\tmovwf\tx\nl2:\n\tmovlw\t1\n\treturn\n", 1},
        {"after a skip", "_f:\n\tmovlw\t1\n\tbtfsc\tstatus,0\n\tmovlw\t1\n\treturn\n", 2},
        {"names compared as written", "_f:\n\tmovlw\tlow(_a)\n\tmovwf\tx\n\tmovlw\tlow(_a)\n\tmovlw\tlow(_b)\n\treturn\n", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count_of(peep_bank_selects(c.text), "movlw"), c.loads_left) << c.name;
}

// W followed into registers: a store of W into a register that holds its
// value goes, and a load of W from one that holds it goes too when Z
// already says whether W is zero (movf sets Z). Texts naming one byte are
// one register; frame blocks of two functions may overlap.
TEST(BankSelects, StoresAndLoadsOfWhatWHolds)
{
    const struct {
        const char *name;
        std::string text;
        const char *counted;
        int left;
    } cases[] = {
        {"a copy made twice", "_f:\n\tmovf\t_x,w\n\tmovwf\t_y\n\tmovf\t_x,w\n\tmovwf\t_y\n\treturn\n", "_y", 1},
        {"the load made twice", "_f:\n\tmovf\t_x,w\n\tmovwf\t_y\n\tmovf\t_x,w\n\treturn\n", "_x,w", 1},
        {"loaded back from where it went", "_f:\n\tmovf\t_x,w\n\tmovwf\t_y\n\tmovf\t_y,w\n\treturn\n", "_y,w", 0},
        {"offsets summed", "_f:\n\tmovf\t??_f+1+1,w\n\tmovwf\t_y\n\tmovf\t??_f+2,w\n\treturn\n", "??_f", 1},
        {"Z not from W", "_f:\n\tmovlw\t5\n\tmovwf\t_x\n\tmovf\t_x,w\n\treturn\n", "_x,w", 1},
        {"the register changed", "_f:\n\tmovf\t_x,w\n\tincf\t_x,f\n\tmovf\t_x,w\n\treturn\n", "_x,w", 2},
        {"written through FSR", "_f:\n\tmovf\t_x,w\n\tclrf\tindf\n\tmovf\t_x,w\n\treturn\n", "_x,w", 2},
        {"written as an expression", "_f:\n\tmovf\t_x,w\n\tclrf\t(_x+0)\n\tmovf\t_x,w\n\treturn\n", "_x,w", 2},
        {"another function's block", "_f:\n\tmovf\t??_f+0,w\n\tbsf\t?_g+0,3\n\tmovf\t??_f+0,w\n\treturn\n", "??_f+0,w", 2},
        {"another byte of the block", "_f:\n\tmovf\t??_f+0,w\n\tbsf\t??_f+1,3\n\tmovf\t??_f+0,w\n\treturn\n", "??_f+0,w", 1},
        {"Z set by a clear between", "_f:\n\tmovf\t_x,w\n\tclrf\t_y\n\tmovf\t_x,w\n\treturn\n", "_x,w", 2},
        {"carry cleared between", "_f:\n\tmovf\t_x,w\n\tbcf\tstatus,0\n\tmovf\t_x,w\n\treturn\n", "_x,w", 1},
        {"Z cleared by hand", "_f:\n\tmovf\t_x,w\n\tbcf\tstatus,2\n\tmovf\t_x,w\n\treturn\n", "_x,w", 2},
        {"after a skip", "_f:\n\tmovf\t_x,w\n\tbtfsc\tstatus,0\n\tmovf\t_x,w\n\treturn\n", "_x,w", 2},
        {"after a call", "_f:\n\tmovf\t_x,w\n\tfcall\t_g\n\tmovf\t_x,w\n\treturn\n", "_x,w", 2},
        {"special registers", "_f:\n\tmovf\tportb,w\n\tmovwf\t_y\n\tmovf\tportb,w\n\treturn\n", "portb,w", 2},
        {"a test of W that Z has made", "_f:\n\tmovf\tportb,w\n\tmovwf\t_y\n\tiorlw\t0\n\treturn\n", "iorlw", 0},
        {"a test of W that Z has not made", "_f:\n\trlf\t_x,w\n\tiorlw\t0\n\treturn\n", "iorlw", 1},
        {"a test of W after a skip", "_f:\n\tmovf\t_x,w\n\tbtfsc\tstatus,0\n\tiorlw\t0\n\treturn\n", "iorlw", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count_of(peep_bank_selects(c.text), c.counted), c.left) << c.name;
}

// A load of W from a register that holds it goes also where Z, which the
// load would set, is written again before anything reads it: followed over
// jumps, skips and calls.
TEST(BankSelects, LoadsWhoseZeroFlagNothingReads)
{
    const std::string head = "_f:\n\tmovlw\t5\n\tmovwf\t_x\n\tmovf\t_x,w\n";
    const struct {
        const char *name;
        std::string rest;
        int left;
    } cases[] = {
        {"Z written next", "\taddlw\t1\n\tbtfsc\tstatus,2\n\tclrf\t_y\n\treturn\n", 0},
        {"Z tested next", "\tbtfsc\tstatus,2\n\tclrf\t_y\n\tmovlw\t1\n\treturn\n", 1},
        {"Z tested where a jump goes", "\tgoto\tl2\n\tclrw\nl2:\n\tbtfss\tstatus,2\n\tclrf\t_y\n\tmovlw\t1\n\treturn\n", 1},
        {"Z tested past a skip", "\tbtfsc\tstatus,0\n\tgoto\tl3\n\tiorlw\t0\nl3:\n\tbtfss\tstatus,2\n\tclrf\t_y\n\tmovlw\t1\n\treturn\n", 1},
        {"Z written on every way", "\tbtfsc\tstatus,0\n\tgoto\tl3\n\tiorlw\t0\nl3:\n\tandlw\t3\n\tbtfss\tstatus,2\n\tclrf\t_y\n\tmovlw\t1\n\treturn\n", 0},
        {"Z tested in a loop", "l4:\n\tmovwf\t_y\n\tbtfss\tstatus,2\n\tgoto\tl4\n\tmovlw\t1\n\treturn\n", 1},
        {"a C function called", "\tfcall\t_g\n\tmovlw\t1\n\treturn\n", 0},
        {"other code called", "\tcall\tstringdir\n\tmovlw\t1\n\treturn\n", 1},
        {"the function left", "\treturn\n", 1},
        {"STATUS read whole", "\tswapf\tstatus,w\n\tmovwf\t_y\n\tmovlw\t1\n\treturn\n", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count_of(peep_bank_selects(head + c.rest), "_x,w"), c.left) << c.name;
}

// A read of a constant table sets PCLATH to the dispatcher's page: set
// again where every way in holds that page already it goes, with its load
// of W when W is loaded afresh before anything reads it; after anything
// that may change PCLATH (a call of a function not yet passed, a carry
// added into it, a store of another value) it stays.
TEST(BankSelects, TablePagesSetAgain)
{
    const std::string set = "\tmovlw\thigh(stringdir)\n\tmovwf\tpclath\n";
    const std::string read = set + "\tmovf\t_i,w\n\taddlw\tlow(_t)\n\tcall\tstringdir\n\tmovwf\t_y\n";
    const struct {
        const char *name;
        std::string text;
        int stores, loads;   // of PCLATH and of its page into W, left
    } cases[] = {
        {"read after read", "_f:\n" + read + read + "\treturn\n", 1, 1},
        {"after a call of a function", "_f:\n" + read + "\tcall\t_g\n" + read + "\treturn\n", 2, 2},
        {"after a carry into it", "_f:\n" + read + "\tincf\tpclath,f\n" + read + "\treturn\n", 2, 2},
        {"after another page", "_f:\n" + read + "\tmovlw\thigh(l9)\n\tmovwf\tpclath\n" + read + "\treturn\n", 3, 3},
        {"W read after it", "_f:\n" + read + set + "\tmovwf\t_z\n\treturn\n", 1, 2},
        {"on both ways in", "_f:\n" + read + "\tbtfsc\tstatus,2\n\tgoto\tl2\n" + read + "l2:\n" + read + "\treturn\n", 1, 1},
        {"in a loop entered without it", "_f:\nl4:\n" + read + "\tdecfsz\t_n,f\n\tgoto\tl4\n\treturn\n", 1, 1},
        {"after a skip", "_f:\n" + read + "\tbtfsc\tstatus,0\n" + set + "\treturn\n", 2, 2},
    };
    for (const auto &c : cases) {
        std::string out = peep_bank_selects(c.text);
        EXPECT_EQ(count_of(out, "movwf\tpclath"), c.stores) << c.name << "\n" << out;
        EXPECT_EQ(count_of(out, "movlw\thigh("), c.loads) << c.name << "\n" << out;
    }
}

// A loop whose head selects a bank every jump back to it arrives with,
// entered by falling into it without that bank: the selection moves to
// the way in (the loop no longer makes it on every pass), a jump to the
// label just before it going too. Where a jump from before reaches the
// label, the body leaves another bank, a skip decides the way in or
// something else comes first after the label, it stays in the loop.
TEST(BankSelects, LoopHeadSelectionsMoveToTheWayIn)
{
    const std::string s0 = SEL0, s1 = SEL1;
    const std::string loop = "l4:\n" + s0 + "\tdecf\tx,f\n\tbtfss\tstatus,2\n\tgoto\tl4\n\treturn\n";
    const struct {
        const char *name;
        std::string text;
        bool moved;   // no selection left between the label and the loop's jump back
    } cases[] = {
        {"fallen into", "_f:\n" + s1 + "\tmovwf\ty\n" + loop, true},
        {"jumped to from just above", "_f:\n" + s1 + "\tmovwf\ty\n\tgoto\tl4\n" + loop, true},
        {"jumped to from before", "_f:\n" + s1 + "\tbtfsc\tstatus,0\n\tgoto\tl4\n\tmovwf\ty\n" + loop, false},
        {"the body leaves another bank", "_f:\n" + s1 + "l4:\n" + s0 + "\tdecf\tx,f\n" + s1 +
                                             "\tbtfss\tstatus,2\n\tgoto\tl4\n\treturn\n", false},
        {"a skip before", "_f:\n" + s1 + "\tbtfsc\tstatus,0\n\tmovwf\ty\n" + loop, false},
        {"a store first", "_f:\n" + s1 + "l4:\n\tmovwf\ty\n" + s0 + "\tdecf\tx,f\n\tbtfss\tstatus,2\n\tgoto\tl4\n\treturn\n",
         false},
    };
    for (const auto &c : cases) {
        std::string out = peep_bank_selects(c.text);
        size_t head = out.find("l4:\n"), back = out.find("goto\tl4", head);
        ASSERT_NE(head, std::string::npos) << c.name << "\n" << out;
        bool left = out.substr(head, back - head).find("status, 5") != std::string::npos;
        EXPECT_EQ(!left, c.moved) << c.name << "\n" << out;
        if (c.moved) {   // the selection once, on the way in; the loop's own jump alone
            EXPECT_EQ(count_of(out, SEL0), 1) << c.name << "\n" << out;
            EXPECT_EQ(count_of(out, "goto\tl4"), 1) << c.name << "\n" << out;
        }
    }
}

// The ids the whole-program tables are kept by: dense in the order the
// names came, the same id however often a name is asked for, kept while the
// table grows (3,000 names: it doubles many times), and none for a name
// never given one, however like one it is.
TEST(BankNameIds, EachNameKeepsItsOwnIdAsTheTableGrows)
{
    bank_names_reset();
    const int count = 3000;
    for (int i = 0; i < count; i++)
        ASSERT_EQ(bank_name_id("_f" + std::to_string(i)), (uint32_t)i);
    ASSERT_EQ(bank_name_id("fptable"), (uint32_t)count);
    for (int i = 0; i < count; i++) {
        std::string name = "_f" + std::to_string(i);
        ASSERT_EQ(bank_name_find(name), (uint32_t)i) << name;
        ASSERT_EQ(bank_name_id(name), (uint32_t)i) << name;
    }
    EXPECT_EQ(bank_name_find("fptable"), (uint32_t)count);
    for (const char *none : {"_f", "_f3000", "_f01", "f1", "_f1 ", "", "fptabl", "fptables", "_F1"})
        EXPECT_EQ(bank_name_find(none), NO_NAME) << '"' << none << '"';
    // (a name that is a part of the names' run in the one block they lie in)
    EXPECT_EQ(bank_name_find("_f1_f2"), NO_NAME);
    bank_names_reset();
    EXPECT_EQ(bank_name_find("_f1"), NO_NAME);
    EXPECT_EQ(bank_name_id("_f1"), 0u);
    bank_names_reset();
}

// Two tables by id are equal where they hold the same ids with the same
// values, however far each one's vectors reach.
TEST(BankNameIds, TablesEqualByWhatTheyHold)
{
    id_table<std::string> a, b;
    EXPECT_TRUE(idt_equal(a, b));
    idt_put(a, 9, std::string("x"));   // reaches id 9, then holds nothing again
    idt_erase(a, 9);
    EXPECT_TRUE(idt_equal(a, b));
    EXPECT_TRUE(idt_equal(b, a));
    idt_put(b, 2, std::string());   // an empty value is one all the same
    EXPECT_FALSE(idt_equal(a, b));
    idt_put(a, 2, std::string());
    EXPECT_TRUE(idt_equal(a, b));
    idt_put(a, 2, std::string("y"));
    EXPECT_FALSE(idt_equal(a, b));
    EXPECT_EQ(idt_at(a, 2, std::string("z")), "y");   // a value already there is kept
    EXPECT_EQ(idt_at(a, 4, std::string("z")), "z");
    idt_clear(a);
    EXPECT_EQ(idt_find(a, 2), nullptr);
    EXPECT_EQ(idt_find(a, 100), nullptr);
}

} // namespace
