// The pass that moves a load of W a bit test skips up before the test:
// where it moves, and where a later read of W or Z, a skip, a label or a
// special register keeps it. (Programs compiled with it run in gpsim in
// hoist_run_test.cpp; these cases pin the forms.)
#include "kestrel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(HoistedLoads, MovedWhereNothingReadsWAfter)
{
    // the test skipping a goto over a load and one instruction
    auto skipped = [](const std::string &test, const std::string &load, const std::string &then) {
        // The form a bit test leaves: the test, a goto to l5 over the load and one xorwf, then the
        // label and the tail. With btfss _x,0, the load and xorwf run only when bit 0 is set.
        return "_f:\n\t" + test + "\n\tgoto\tl5\n\t" + load + "\n\txorwf\t_y,f\nl5:\n" + then;
    };
    auto moved = [](const std::string &test, const std::string &load, const std::string &then) {
        // The moved form: the load sits before the test and the test's sense is turned (btfss
        // becomes btfsc, btfsc becomes btfss), so only the xorwf is skipped, and the goto is gone.
        // W now holds the loaded value on both ways, which the pass may allow only where nothing
        // after l5 reads the old W.
        return "_f:\n\t" + load + "\n\t" + test + "\n\txorwf\t_y,f\nl5:\n" + then;
    };
    // The tail writes W before any read, so the W left by either way is dead and the load can
    // move.
    const std::string w_set = "\tmovlw\t3\n\tmovwf\t_z\n\treturn\n";
    // The tail stores W at once. On the way that skipped the load, W would then be the loaded
    // value instead of the old one, so these cases are kept.
    const std::string w_read = "\tmovwf\t_z\n\treturn\n";
    // A labelled block, reached only by a jump, that stores W. A read of W there counts against
    // the move, as in "W read where a jump goes".
    const std::string w_jumped = "l6:\n\tmovwf\t_q\n\treturn\n";
    // Each case gives the input, the text wanted back (either the moved form or the input itself)
    // and w_out, passed as the pass's second argument. Only "W returned" sets w_out, so a bare
    // return reads W there, while "a void function's return" moves. movf sets Z and movlw does
    // not. So a frame byte's load is kept before a read of Z, or on a test of Z whose bit it would
    // change. A constant still moves on a test of Z, and a later movf _z,w sets Z again before any
    // read.
    const struct {
        const char *name;
        std::string text, want;
        bool w_out;
    } cases[] = {
        {"constant", skipped("btfss\t_x,0", "movlw\t05Ah", w_set), moved("btfsc\t_x,0", "movlw\t05Ah", w_set), false},
        {"turned the other way", skipped("btfsc\t_x,3", "movlw\t1", w_set), moved("btfss\t_x,3", "movlw\t1", w_set),
         false},
        {"a frame byte, Z set after", skipped("btfss\t??_f+0,0", "movf\t?_f+1,w", "\tmovf\t_z,w\n" + w_read),
         moved("btfsc\t??_f+0,0", "movf\t?_f+1,w", "\tmovf\t_z,w\n" + w_read), false},
        {"a constant on a test of Z", skipped("btfss\tstatus,2", "movlw\t7", w_set),
         moved("btfsc\tstatus,2", "movlw\t7", w_set), false},
        {"W set on both ways of a loop", skipped("btfss\t_x,0", "movlw\t1", "\tdecfsz\t_n,f\n\tgoto\t_f\n" + w_set),
         moved("btfsc\t_x,0", "movlw\t1", "\tdecfsz\t_n,f\n\tgoto\t_f\n" + w_set), false},
        {"a void function's return", skipped("btfss\t_x,0", "movlw\t1", "\treturn\n"),
         moved("btfsc\t_x,0", "movlw\t1", "\treturn\n"), false},
        // kept as they are
        {"W read after", skipped("btfss\t_x,0", "movlw\t1", w_read), skipped("btfss\t_x,0", "movlw\t1", w_read), false},
        {"W returned", skipped("btfss\t_x,0", "movlw\t1", "\treturn\n"), skipped("btfss\t_x,0", "movlw\t1", "\treturn\n"),
         true},
        {"W read where a jump goes", skipped("btfss\t_x,0", "movlw\t1", "\tdecfsz\t_n,f\n\tgoto\tl6\n" + w_set + w_jumped),
         skipped("btfss\t_x,0", "movlw\t1", "\tdecfsz\t_n,f\n\tgoto\tl6\n" + w_set + w_jumped), false},
        {"W read on the skipped way", skipped("btfss\t_x,0", "movlw\t1", "\tbtfsc\t_n,0\n\tmovwf\t_z\n" + w_set),
         skipped("btfss\t_x,0", "movlw\t1", "\tbtfsc\t_n,0\n\tmovwf\t_z\n" + w_set), false},
        {"W read by a call", skipped("btfss\t_x,0", "movlw\t1", "\tcall\t_g\n" + w_set),
         skipped("btfss\t_x,0", "movlw\t1", "\tcall\t_g\n" + w_set), false},
        {"Z read after a frame byte's load", skipped("btfss\t_x,0", "movf\t??_f+1,w", "\tbtfsc\tstatus,2\n" + w_set),
         skipped("btfss\t_x,0", "movf\t??_f+1,w", "\tbtfsc\tstatus,2\n" + w_set), false},
        {"a frame byte's load on a test of Z", skipped("btfss\tstatus,2", "movf\t??_f+1,w", w_set),
         skipped("btfss\tstatus,2", "movf\t??_f+1,w", w_set), false},
        {"a register's load", skipped("btfss\t_x,0", "movf\t_RCREG,w", w_set),
         skipped("btfss\t_x,0", "movf\t_RCREG,w", w_set), false},
        {"the text ends", skipped("btfss\t_x,0", "movlw\t1", ""), skipped("btfss\t_x,0", "movlw\t1", ""), false},
        {"after a skip", "_f:\n\tbtfsc\t_n,1\n" + skipped("btfss\t_x,0", "movlw\t1", w_set).substr(4),
         "_f:\n\tbtfsc\t_n,1\n" + skipped("btfss\t_x,0", "movlw\t1", w_set).substr(4), false},
        {"a label between", "_f:\n\tbtfss\t_x,0\n\tgoto\tl5\nl4:\n\tmovlw\t1\n\txorwf\t_y,f\nl5:\n" + w_set,
         "_f:\n\tbtfss\t_x,0\n\tgoto\tl5\nl4:\n\tmovlw\t1\n\txorwf\t_y,f\nl5:\n" + w_set, false},
        {"two instructions kept", "_f:\n\tbtfss\t_x,0\n\tgoto\tl5\n\tmovlw\t1\n\txorwf\t_y,f\n\tincf\t_y,f\nl5:\n" + w_set,
         "_f:\n\tbtfss\t_x,0\n\tgoto\tl5\n\tmovlw\t1\n\txorwf\t_y,f\n\tincf\t_y,f\nl5:\n" + w_set, false},
        {"a skip kept", "_f:\n\tbtfss\t_x,0\n\tgoto\tl5\n\tmovlw\t1\n\tdecfsz\t_y,f\nl5:\n" + w_set,
         "_f:\n\tbtfss\t_x,0\n\tgoto\tl5\n\tmovlw\t1\n\tdecfsz\t_y,f\nl5:\n" + w_set, false},
    };
    // The case name is printed with any mismatch, so a failing form can be found in the table.
    for (const auto &c : cases)
        EXPECT_EQ(peep_hoist_loads(c.text, c.w_out), c.want) << c.name;
}

} // namespace

namespace {

// The pass replaces a reload of FSR from a frame pointer with steps from where FSR already is. The
// global chip.family selects the core and is set per case: 2 expects the change, 1 expects the
// text back.
TEST(FsrSteps, LoadsOfFsrFromItsPointerMadeSteps)
{
    // FSR set from ??_f+0 plus 1, stepped once; then set again at `offset`
    auto text = [](const std::string &between, const std::string &offset, const std::string &after) {
        return "_f:\n\tmovwf\t??_f+0\n\taddlw\t01h\n\tmovwf\tfsr\n\tmovf\t?_f+0,w\n\tmovwf\tindf\n\tincf\tfsr,f\n" +
               between + "\tmovf\t??_f+0,w\n\taddlw\t" + offset + "\n\tmovwf\tfsr\n" + after;
    };
    // The wanted form drops the reload and steps from pointer+2. Offset 03h is one incf, 02h needs
    // nothing, 04h is two incf, 01h is one decf, and 05h (3 on) becomes movlw 3; addwf fsr,f.
    auto stepped = [](const std::string &between, const std::string &steps, const std::string &after) {
        return "_f:\n\tmovwf\t??_f+0\n\taddlw\t01h\n\tmovwf\tfsr\n\tmovf\t?_f+0,w\n\tmovwf\tindf\n\tincf\tfsr,f\n" +
               between + steps + after;
    };
    // The tail loads W before reading it, and addwf sets Z and C again. So the W, C and Z the
    // reload's addlw produced are dead, and the reload can go.
    const std::string sets = "\tmovf\t?_f+1,w\n\taddwf\tindf,f\n\treturn\n";
    const std::string one = "\tincf\tfsr,f\n";
    // Kept cases keep the reload because a later instruction reads its W (movwf), its C (rlf) or
    // its Z (btfsc status,2). The pointer or FSR may also be written, or a call, a named label, a
    // skip or a taken frame address may come between. A label no goto names and a skipped goto do
    // not stop the steps.
    const struct {
        const char *name;
        std::string text, want;
        int family;
    } cases[] = {
        {"one step", text("", "03h", sets), stepped("", one, sets), 2},
        {"where it is", text("", "02h", sets), stepped("", "", sets), 2},
        {"two steps", text("", "04h", sets), stepped("", one + one, sets), 2},
        {"a line between", text("\tline\t7\n", "03h", sets), stepped("\tline\t7\n", one, sets), 2},
        {"three steps: added", text("", "05h", sets), stepped("", "\tmovlw\t3\n\taddwf\tfsr,f\n", sets), 2},
        {"a step back", text("", "01h", sets), stepped("", "\tdecf\tfsr,f\n", sets), 2},
        // kept as they are
        {"W read after", text("", "03h", "\tmovwf\t_g\n" + sets), text("", "03h", "\tmovwf\t_g\n" + sets), 2},
        {"C read after", text("", "03h", "\trlf\tindf,f\n" + sets), text("", "03h", "\trlf\tindf,f\n" + sets), 2},
        {"Z read after", text("", "03h", "\tbtfsc\tstatus,2\n" + sets), text("", "03h", "\tbtfsc\tstatus,2\n" + sets), 2},
        // a C function's carry is no part of its value
        {"a return after", text("", "03h", "\tmovf\t?_f+1,w\n\treturn\n"),
         stepped("", one, "\tmovf\t?_f+1,w\n\treturn\n"), 2},
        {"the pointer written", text("\tclrf\t??_f+0\n", "03h", sets), text("\tclrf\t??_f+0\n", "03h", sets), 2},
        {"FSR written", text("\tclrf\tfsr\n", "03h", sets), text("\tclrf\tfsr\n", "03h", sets), 2},
        {"a call between", text("\tcall\t_g\n", "03h", sets), text("\tcall\t_g\n", "03h", sets), 2},
        {"a label between", text("l3:\n", "03h", "\tgoto\tl3\n"), text("l3:\n", "03h", "\tgoto\tl3\n"), 2},
        {"a label nothing names", text("l3:\n", "03h", sets), stepped("l3:\n", one, sets), 2},
        {"a jump skipped between", text("\tbtfsc\t_g,0\n\tgoto\tl3\n", "03h", sets),
         stepped("\tbtfsc\t_g,0\n\tgoto\tl3\n", one, sets), 2},
        {"a skip between", text("\tbtfsc\t_g,0\n", "03h", sets), text("\tbtfsc\t_g,0\n", "03h", sets), 2},
        {"the frame's address taken", text("\tmovlw\tlow(??_f+0)\n\tmovwf\t_g\n", "03h", sets),
         text("\tmovlw\tlow(??_f+0)\n\tmovwf\t_g\n", "03h", sets), 2},
        {"the 12-bit cores", text("", "03h", sets), text("", "03h", sets), 1},
    };
    // chip.family is global state the pass reads. It is saved here, set per case, and restored
    // after, so later tests see the value they started with.
    int family = chip.family;
    for (const auto &c : cases) {
        chip.family = c.family;
        EXPECT_EQ(peep_fsr_steps(c.text, false), c.want) << c.name;
    }
    chip.family = family;
    // a global pointer (which the interrupt may change) is read again
    chip.family = 2;
    // FSR is loaded twice from the global _p, with a write through indf between. The expected text
    // is the input, so only frame pointers are turned into steps.
    const std::string global = "_f:\n\tmovf\t_p,w\n\tmovwf\tfsr\n\tclrf\tindf\n\tmovf\t_p,w\n\tmovwf\tfsr\n" + sets;
    EXPECT_EQ(peep_fsr_steps(global, false), global);
    chip.family = family;
}

// FSR is set from an index plus `first`, then again from the same index plus `second`. Since FSR
// already holds index+first, the reload becomes an addition of second minus first.
TEST(FsrSteps, LoadsOfFsrFromAnIndexMadeAdditions)
{
    // FSR set from the index ??_f+0 plus `first`, then again plus `second`
    auto text = [](const std::string &first, const std::string &second) {
        return "_f:\n\tmovf\t??_f+0,w\n\taddlw\t" + first + "\n\tmovwf\tfsr\n\tmovf\tindf,w\n\tmovwf\t??_f+1\n" +
               "\tmovf\t??_f+0,w\n\taddlw\t" + second + "\n\tmovwf\tfsr\n\tmovf\t??_f+1,w\n\tmovwf\tindf\n\treturn\n";
    };
    auto made = [](const std::string &first, const std::string &lines) {
        return "_f:\n\tmovf\t??_f+0,w\n\taddlw\t" + first + "\n\tmovwf\tfsr\n\tmovf\tindf,w\n\tmovwf\t??_f+1\n" +
               lines + "\tmovf\t??_f+1,w\n\tmovwf\tindf\n\treturn\n";
    };
    // For two symbols the difference stays symbolic and hex offsets are written in decimal, so
    // low(_b+07h) minus low(_a+02h) gives movlw low(_b+7)-low(_a+2), and 0F9h gives 249. For the
    // same symbol it is a number: 0 adds nothing, 1 is incf, -1 is decf, and 5 is movlw 5; addwf
    // fsr,f. Only `second` operands of the low(symbol[+n]) form are changed; a bare number, an
    // expression or high() is kept.
    const struct {
        const char *name;
        std::string text, want;
    } cases[] = {
        {"another array", text("low(_a)", "low(_b)"), made("low(_a)", "\tmovlw\tlow(_b)-low(_a)\n\taddwf\tfsr,f\n")},
        {"another array's element", text("low(_a+02h)", "low(_b+07h)"),
         made("low(_a+02h)", "\tmovlw\tlow(_b+7)-low(_a+2)\n\taddwf\tfsr,f\n")},
        {"an element before", text("low(_a+07h)", "low(_b+02h)"),
         made("low(_a+07h)", "\tmovlw\tlow(_b+2)-low(_a+7)\n\taddwf\tfsr,f\n")},
        {"the same element", text("low(_a)", "low(_a)"), made("low(_a)", "")},
        {"the next one", text("low(_a)", "low(_a+01h)"), made("low(_a)", "\tincf\tfsr,f\n")},
        {"the one before", text("low(_a+01h)", "low(_a)"), made("low(_a+01h)", "\tdecf\tfsr,f\n")},
        {"five on", text("low(_a+01h)", "low(_a+06h)"), made("low(_a+01h)", "\tmovlw\t5\n\taddwf\tfsr,f\n")},
        {"an element below the array", text("low(_a)", "low(_b+0F9h)"),
         made("low(_a)", "\tmovlw\tlow(_b+249)-low(_a)\n\taddwf\tfsr,f\n")},
        {"from a number", text("03h", "low(_b)"), made("03h", "\tmovlw\tlow(_b)-3\n\taddwf\tfsr,f\n")},
        // kept as they are: no well-formed difference
        {"to a number", text("low(_a)", "03h"), text("low(_a)", "03h")},
        {"an expression", text("low(_a)", "low(_b)-1"), text("low(_a)", "low(_b)-1")},
        {"a high byte", text("low(_a)", "high(_b)"), text("low(_a)", "high(_b)")},
    };
    // All these cases need the mid-range family, so it is set once for the loop and restored
    // after.
    int family = chip.family;
    chip.family = 2;
    for (const auto &c : cases)
        EXPECT_EQ(peep_fsr_steps(c.text, false), c.want) << c.name;
    chip.family = family;
}

} // namespace

namespace {

// A loop whose index is used only to address _a is rewritten so that FSR itself runs from the
// first element's address to the end address. It is compared with xorwf fsr,w, and the index drops
// out.
TEST(FsrLoops, IndexThatOnlyAddressesAnArrayMadeFsr)
{
    // a loop over _a by the index ??_f+0: its store, the loop, what follows
    struct shape {
        // The default loop clears i and sets FSR to i+low(_a+02h). The body adds the element to _s
        // and i is incremented. The test subtracts 5 from i, and btfss status,0 lets the goto run
        // while C is clear, that is while i < 5.
        std::string init = "\tclrf\t??_f+0\n", load = "\tmovf\t??_f+0,w\n\taddlw\tlow(_a+02h)\n\tmovwf\tfsr\n",
                    body = "\tmovf\tindf,w\n\taddwf\t_s,f\n", step = "\tincf\t??_f+0,f\n",
                    test = "\tmovlw\t05h\n\tsubwf\t??_f+0,w\n\tbtfss\tstatus,0\n", after = "\tclrf\t_t\n\treturn\n";
        // Assembles a shape with l1 before the FSR load and goto l1 after the test, so the load
        // runs on every pass.
        std::string text() const { return "_f:\n" + init + "l1:\n" + load + body + step + test + "\tgoto\tl1\n" + after; }
    };
    // The wanted form: FSR is set once before l1, and after the body and step, FSR is xored with
    // the end address. The loop goes back while Z is clear.
    auto walk = [](const std::string &set, const std::string &body, const std::string &step, const std::string &end,
                   const std::string &after) {
        return "_f:\n\tmovlw\t" + set + "\n\tmovwf\tfsr\nl1:\n" + body + step + "\tmovlw\t" + end +
               "\n\txorwf\tfsr,w\n\tbtfss\tstatus,2\n\tgoto\tl1\n" + after;
    };
    // The pieces the wanted forms share: the default body and tail, and the steps for a loop going
    // up or down.
    const std::string body = "\tmovf\tindf,w\n\taddwf\t_s,f\n", after = "\tclrf\t_t\n\treturn\n",
                      up = "\tincf\tfsr,f\n", down = "\tdecf\tfsr,f\n";
    // The body copies the element to _b: it reads indf, adds low(_b+1)-low(_a+02h) to move FSR
    // into _b, and stores there. FSR therefore ends the body in _b, and the wanted step adds
    // low(_a+3)-low(_b+1), going back to _a and on one element.
    static const std::string copy = "\tmovf\tindf,w\n\tmovwf\t??_f+1\n\tmovlw\tlow(_b+1)-low(_a+02h)\n"
                                    "\taddwf\tfsr,f\n\tmovf\t??_f+1,w\n\tmovwf\tindf\n";
    // Builds a default shape, lets the lambda change some pieces, and returns the text. Kept cases
    // use it for both the input and the expected output.
    auto with = [](std::function<void(shape &)> change) {
        shape s;
        change(s);
        return s.text();
    };
    // Ends are derived from the test, for example: i < 5 from 0 ends at _a+2+5 = _a+7. Starting at
    // 3 begins at _a+5. Looping while bit 4 is clear ends at i = 16, so _a+18. Looping until i ==
    // 6 ends at _a+8.
    const struct {
        const char *name;
        std::string text, want;
        int family;
    } cases[] = {
        // i from 0 while i < 5: FSR from _a+2 to _a+7
        {"a bound", shape().text(), walk("low(_a+2)", body, up, "low(_a+7)", after), 2},
        {"from a constant", with([](shape &s) { s.init = "\tmovlw\t03h\n\tmovwf\t??_f+0\n"; }),
         walk("low(_a+5)", body, up, "low(_a+7)", after), 2},
        // while bit 4 clear, from 0: ends at 16
        {"a bit", with([](shape &s) { s.test = "\tbtfss\t??_f+0,4\n"; }), walk("low(_a+2)", body, up, "low(_a+18)", after), 2},
        // from 9 down while i - 1 is not... incfsz: ends at 255
        {"down past 0", with([](shape &s) {
             // The down case starts at 9. incfsz i,w skips the goto once i+1 wraps to 0, so the
             // body runs for i from 9 down to 0, and FSR goes from _a+11 down to an end of _a+2-1
             // = _a+1.
             s.init = "\tmovlw\t09h\n\tmovwf\t??_f+0\n";
             s.step = "\tdecf\t??_f+0,f\n";
             s.test = "\tincfsz\t??_f+0,w\n";
         }),
         walk("low(_a+11)", body, down, "low(_a+1)", after), 2},
        {"an equality", with([](shape &s) { s.test = "\tmovf\t??_f+0,w\n\txorlw\t06h\n\tbtfss\tstatus,2\n"; }),
         walk("low(_a+2)", body, up, "low(_a+8)", after), 2},
        {"the address loaded again", with([&](shape &s) { s.body = body + s.load + "\tclrf\tindf\n"; }),
         walk("low(_a+2)", body + "\tclrf\tindf\n", up, "low(_a+7)", after), 2},
        // a copy to _b: FSR back from there with the step
        {"a second array", with([](shape &s) { s.body = copy; }),
         walk("low(_a+2)", copy, "\tmovlw\tlow(_a+3)-low(_b+1)\n\taddwf\tfsr,f\n", "low(_a+7)", after), 2},
        // kept as they are
        {"a second array and a bit: a word more", with([](shape &s) { s.body = copy; s.test = "\tbtfss\t??_f+0,4\n"; }),
         with([](shape &s) { s.body = copy; s.test = "\tbtfss\t??_f+0,4\n"; }), 2},
        {"back to the top from the second array", with([](shape &s) { s.body = copy + "\tbtfsc\t_s,0\n\tgoto\tl1\n"; }),
         with([](shape &s) { s.body = copy + "\tbtfsc\t_s,0\n\tgoto\tl1\n"; }), 2},
        {"the index read after", with([](shape &s) { s.after = "\tmovf\t??_f+0,w\n\tmovwf\t_t\n\treturn\n"; }),
         with([](shape &s) { s.after = "\tmovf\t??_f+0,w\n\tmovwf\t_t\n\treturn\n"; }), 2},
        {"W read after", with([](shape &s) { s.after = "\tmovwf\t_t\n\treturn\n"; }),
         with([](shape &s) { s.after = "\tmovwf\t_t\n\treturn\n"; }), 2},
        {"FSR read after", with([](shape &s) { s.after = "\tclrf\tindf\n\treturn\n"; }),
         with([](shape &s) { s.after = "\tclrf\tindf\n\treturn\n"; }), 2},
        {"the index read in the body", with([&](shape &s) { s.body = body + "\tmovf\t??_f+0,w\n\tmovwf\t_t\n"; }),
         with([&](shape &s) { s.body = body + "\tmovf\t??_f+0,w\n\tmovwf\t_t\n"; }), 2},
        {"another element loaded", with([&](shape &s) { s.body = body + "\tmovf\t??_f+0,w\n\taddlw\tlow(_b)\n\tmovwf\tfsr\n"; }),
         with([&](shape &s) { s.body = body + "\tmovf\t??_f+0,w\n\taddlw\tlow(_b)\n\tmovwf\tfsr\n"; }), 2},
        {"FSR written in the body", with([&](shape &s) { s.body = body + "\tincf\tfsr,f\n"; }),
         with([&](shape &s) { s.body = body + "\tincf\tfsr,f\n"; }), 2},
        {"a call in the body", with([&](shape &s) { s.body = body + "\tfcall\t_g\n"; }),
         with([&](shape &s) { s.body = body + "\tfcall\t_g\n"; }), 2},
        {"a way in from outside", with([](shape &s) { s.after = "\tgoto\tl1\n"; }),
         with([](shape &s) { s.after = "\tgoto\tl1\n"; }), 2},
        {"a way in to the test", with([](shape &s) { s.test = "l2:\n" + s.test; s.after = "\tgoto\tl2\n"; }),
         with([](shape &s) { s.test = "l2:\n" + s.test; s.after = "\tgoto\tl2\n"; }), 2},
        {"INDF read after the step", with([](shape &s) { s.step += "\tmovf\tindf,w\n\tmovwf\t_t\n"; }),
         with([](shape &s) { s.step += "\tmovf\tindf,w\n\tmovwf\t_t\n"; }), 2},
        {"the step under a skip", with([](shape &s) { s.step = "\tbtfsc\t_s,0\n" + s.step; }),
         with([](shape &s) { s.step = "\tbtfsc\t_s,0\n" + s.step; }), 2},
        {"an index not set to a constant", with([](shape &s) { s.init = "\tmovf\t_s,w\n\tmovwf\t??_f+0\n"; }),
         with([](shape &s) { s.init = "\tmovf\t_s,w\n\tmovwf\t??_f+0\n"; }), 2},
        {"the frame's address taken", with([](shape &s) { s.after = "\tmovlw\tlow(??_f+0)\n\treturn\n"; }),
         with([](shape &s) { s.after = "\tmovlw\tlow(??_f+0)\n\treturn\n"; }), 2},
        {"the 12-bit cores", shape().text(), shape().text(), 1},
    };
    // Each case sets chip.family. The third argument lists _f_i as a further name of the index,
    // which the last check relies on.
    int family = chip.family;
    for (const auto &c : cases) {
        chip.family = c.family;
        EXPECT_EQ(peep_fsr_loops(c.text, false, {"_f_i"}), c.want) << c.name;
    }
    // the index named by another name (in-line assembly)
    chip.family = 2;
    // The body reads _f_i, a name the third argument lists. The text is expected back unchanged,
    // so a read under that name counts as a read of the index.
    const std::string named = with([&](shape &s) { s.body = body + "\tmovf\t_f_i,w\n"; });
    EXPECT_EQ(peep_fsr_loops(named, false, {"_f_i"}), named);
    // Restores the family saved before the cases, since the last check changed it to 2.
    chip.family = family;
}

} // namespace
