// Lines of the generator's own assembly text, read back by the passes over
// a function's finished text (banksel.cpp, pages.cpp): each line's kind,
// and for an instruction what it does to the bank bits, W and the flow.
#pragma once

#include "kestrel.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

enum line_kind { LK_OTHER, LK_LABEL, LK_INSN };
enum insn_kind {
    IK_PLAIN,      // no effect on the bank bits
    IK_SET_BIT,    // bcf/bsf of a tracked bit
    IK_STATUS,     // writes STATUS some other way: the bits are unknown after
    IK_CALL,       // returns here with the bits unknown
    IK_JUMP,       // goto/ljmp to a label of the function
    IK_LEAVE,      // return, or a jump out of the function
    IK_NEXT,       // goto $+1
    IK_LOAD_W,     // movlw: W holds the constant
    IK_TABLE_JUMP, // movwf pcl: into the table of gotos that follows (12-bit: a
                   // long jump to a switch's table in jmp_tab, into `targets`)
    IK_FSR         // 12-bit: FSR written other than by a bank bit (or INDF, which may be it)
};

// What an IK_FSR line leaves in FSR's bank bits.
enum fsr_write { FSR_UNKNOWN, FSR_ZERO, FSR_FROM_W };

struct asm_line {
    line_kind kind = LK_OTHER;
    std::string label;       // LK_LABEL: its name; IK_JUMP: the target
    insn_kind what = IK_PLAIN;
    int bit = 0, value = 0;  // IK_SET_BIT
    bool skips = false;      // a skip instruction: the next one may not run
    bool writes_w = false;   // W is some other value after it
    std::string constant;    // IK_LOAD_W: the constant, as a number where it is one
    std::string op;          // the mnemonic, lower case
    std::string reg;         // the file register operand, as written (spaces removed)
    bool to_w = false;       // a file operation whose result goes to W
    std::string bitno;       // a bit operation's bit, as written
    fsr_write fsr = FSR_UNKNOWN;        // IK_FSR
    std::vector<std::string> targets;   // a 12-bit table jump's labels
    bool removed = false;   // a line a pass took out of the text (the bank pass's drops, live_remove)
};


bool fsr_banks();   // the bank is selected by FSR's bits (12-bit cores)
bool asm_is_fsr(const std::string &reg);
bool is_indf(const std::string &reg);
std::string constant_text(const std::string &operand);   // a constant operand as a number where it is one
bool parse_line(std::string_view raw, asm_line *out);   // false: a line the passes cannot follow
std::vector<std::string> text_lines(const std::string &text);   // without their line ends
// The lines back as a text, ending as `original` did.
std::string lines_text(const std::vector<std::string> &lines, const std::string &original);

// How many lines of a text read as the instruction `op` (lower case) and
// pass `keep`: only lines that hold its letters in any case are read.
template <typename Fn> size_t count_insns(std::string_view text, std::string_view op, Fn keep);

// Calls fn with each line of a text, without its line end, in place.
template <typename Fn> void for_each_line(std::string_view text, Fn fn)
{
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos)
            nl = text.size();
        fn(text.substr(at, nl - at));
        at = nl + 1;
    }
}

template <typename Fn> size_t count_insns(std::string_view text, std::string_view op, Fn keep)
{
    size_t count = 0;
    for_each_line(text, [&](std::string_view line) {
        auto same = [](char a, char b) { return (a | 0x20) == b; };
        if (std::search(line.begin(), line.end(), op.begin(), op.end(), same) == line.end())
            return;
        asm_line l;
        if (parse_line(line, &l) && l.kind == LK_INSN && l.op == op && keep(l))
            count++;
    });
    return count;
}
