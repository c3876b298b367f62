// The pass that makes a choice on a top bit, between a shift with more and
// the same shift alone, on the carry the shift moves that bit into: the
// texts it takes and those it leaves as they were. (CRC programs compiled
// with it run in the gpsim tests; these cases pin the forms.)
#include "kestrel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

const std::string shift1 = "\tbcf\tstatus,0\n\trlf\t_c,f\n";
const std::string shift2 = "\tbcf\tstatus,0\n\trlf\t_c,f\n\trlf\t_c+1,f\n";

// btfss x,7; goto else; <shift>; <rest>; goto end; else: <shift>; end:
std::string choice(const std::string &test, const std::string &shift, const std::string &rest,
                   const std::string &else_shift, const std::string &after)
{
    return "_f:\n\t" + test + "\n\tgoto\tl6\n" + shift + rest + "\tgoto\tl7\nl6:\n" + else_shift + "l7:\n" + after;
}

TEST(CarryChoices, MadeOnTheCarryOrLeftAlone)
{
    const std::string xor7 = "\tmovlw\t7\n\txorwf\t_c,f\n";
    const std::string done = "\tdecfsz\t_n,f\n\tgoto\t_f\n\tmovlw\t1\n\treturn\n";
    const struct {
        const char *name;
        std::string text;
        bool w_out;
        const char *has;      // a part of the text made, "" where it stays
        int jumps;            // gotos left
    } cases[] = {
        {"a byte in place", choice("btfss\t_c,7", shift1, xor7, shift1, done), true, "movlw\t7\n\tbtfsc\tstatus,0\n\txorwf", 1},
        {"the arms the other way", choice("btfsc\t_c,7", shift1, xor7, shift1, done), true,
         "movlw\t7\n\tbtfss\tstatus,0\n\txorwf", 1},
        {"the top byte through W", choice("btfss\t_c,7", "\tbcf\tstatus,0\n\trlf\t_c,w\n", "\txorlw\t7\n\tmovwf\t_c\n", shift1, done),
         true, "rlf\t_c,f\n\tmovlw\t7\n\tbtfsc\tstatus,0\n\txorwf\t_c,f", 1},
        // W's value after the end is read: through W only while W stays
        {"through W, W read after", choice("btfss\t_c,7", "\tbcf\tstatus,0\n\trlf\t_c,w\n", "\txorlw\t7\n\tmovwf\t_c\n", shift1,
                                           "\tmovwf\t_d\n\treturn\n"),
         true, "", 2},
        // W read after: its load under the skip too, which costs more
        // cycles than the jump where the bit is clear
        {"W read after, in place", choice("btfss\t_c,7", shift1, xor7, shift1, "\tmovwf\t_d\n\treturn\n"), true,
         "rlf\t_c,f\n\tbtfss\tstatus,0\n\tgoto\tl7\n\tmovlw\t7", 1},
        // the value leaves in W at the return only where w_out says so
        {"W out at the return", choice("btfss\t_c,7", "\tbcf\tstatus,0\n\trlf\t_c,w\n", "\txorlw\t7\n\tmovwf\t_c\n", shift1,
                                       "\treturn\n"),
         true, "", 2},
        {"no W out at the return", choice("btfss\t_c,7", "\tbcf\tstatus,0\n\trlf\t_c,w\n", "\txorlw\t7\n\tmovwf\t_c\n", shift1,
                                          "\treturn\n"),
         false, "btfsc\tstatus,0\n\txorwf\t_c,f", 0},
        // two bytes: a skip and a jump over the rest (no more cycles where
        // the bit is clear)
        {"two bytes", choice("btfss\t_c+1,7", shift2, "\tmovlw\t33\n\txorwf\t_c,f\n\tmovlw\t16\n\txorwf\t_c+1,f\n", shift2, done),
         true, "rlf\t_c+1,f\n\tbtfss\tstatus,0\n\tgoto\tl7", 2},
        {"the tested byte not the top", choice("btfss\t_c,7", shift2, xor7, shift2, done), true, "", 3},
        {"the arms shift apart", choice("btfss\t_c,7", shift1, xor7, "\tbcf\tstatus,0\n\trlf\t_d,f\n", done), true, "", 3},
        {"the rest moves the carry", choice("btfss\t_c,7", shift1, "\tmovlw\t7\n\taddwf\t_c,f\n", shift1, done), true, "", 3},
        {"another bit tested", choice("btfss\t_c,6", shift1, xor7, shift1, done), true, "", 3},
        {"the second arm's label named", choice("btfss\t_c,7", shift1, xor7, shift1, done) + "\tmovlw\tlow(l6)\n", true,
         "", 3},
        {"after a skip", "_g:\n\tbtfsc\t_x,0\n" + choice("btfss\t_c,7", shift1, xor7, shift1, done).substr(4), true, "", 3},
    };
    for (const auto &c : cases) {
        std::string out = fold_carry_branches(c.text, c.w_out);
        if (*c.has)
            EXPECT_NE(out.find(c.has), std::string::npos) << c.name << "\n" << out;
        else
            EXPECT_EQ(out, c.text) << c.name;
        EXPECT_EQ(count_of(out, "goto"), c.jumps) << c.name << "\n" << out;
    }
}

} // namespace
