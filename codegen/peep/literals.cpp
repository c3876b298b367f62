// Two constants added into W one after the other are one constant: an
// address worked out from an object's low byte and an offset (addlw
// low(_in); addlw 02h, or movlw 02h; addlw low(_out)) becomes one addlw or
// movlw of low(_in+02h). The carry and digit carry the second addition
// leaves then differ, and a movlw sets no Z, so the pair goes only where
// the straight run of code after it sets those flags again before anything
// could read them (a call of a C function sets them all); and never after
// a skip (which would then skip the one instruction left instead of the
// first of two) or across a label. Only the mid-range cores have addlw.
// Lines are read by the passes' shared reader (asmline.cpp).
#include "asmline.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// The flags an instruction sets without reading them first: 1 carry, 2
// digit carry, 4 zero; -1 where it may read one or leave the straight run.
int lit_sets(const asm_line &l)
{
    static const char *const all[] = {"addwf", "addlw", "subwf", "sublw"};
    static const char *const zero[] = {"andwf", "andlw", "iorwf", "iorlw", "xorwf", "xorlw", "movf",
                                       "clrf",  "clrw",  "comf",  "incf",  "decf"};
    static const char *const none[] = {"movwf", "movlw", "nop", "swapf", "clrwdt"};
    auto among = [&](auto &table) {
        return std::any_of(std::begin(table), std::end(table), [&](const char *o) { return l.op == o; });
    };
    bool literal = l.op.size() == 5 && l.op.compare(3, 2, "lw") == 0;   // movlw, addlw...: no register
    const std::string reg = literal ? "" : l.reg, &bit = l.bitno;
    if (asm_is_status(reg)) {
        // a bit of STATUS other than the flags, set or cleared, leaves them
        if ((l.op == "bcf" || l.op == "bsf") && (bit == "5" || bit == "6" || bit == "7"))
            return 0;
        if ((l.op == "bcf" || l.op == "bsf") && bit == "0")
            return 1;
        return -1;
    }
    if (among(all))
        return 7;
    // a C function reads no flag on entry, and what it leaves is its own
    if (l.op == "call" && !reg.empty() && reg[0] == '_')
        return 7;
    if (among(zero))
        return 4;
    if (among(none) || l.op == "bcf" || l.op == "bsf")
        return 0;
    return -1;   // a shift through the carry, a skip, a jump, a call, a return, anything else
}

// An operand without its low(): the value whose low byte W takes.
std::string lit_value(const std::string &operand)
{
    if (operand.size() > 5 && operand.compare(0, 4, "low(") == 0 && operand.back() == ')')
        return operand.substr(4, operand.size() - 5);
    return operand;
}

bool lit_number(const std::string &operand)
{
    std::string v = constant_text(operand);
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return isdigit((unsigned char)c); });
}

} // namespace

std::string peep_fold_literals(const std::string &text)
{
    if (chip.family != 2)
        return text;
    std::vector<std::string> lines = text_lines(text);
    // each line read: a line the reader does not know (a macro, perhaps a
    // skip) stands as a label that may follow a skip: nothing pairs or is
    // followed across it, nor right after it
    std::vector<asm_line> read(lines.size());
    std::vector<bool> unknown(lines.size());
    auto read_line = [&](size_t i) {
        read[i] = asm_line{};
        unknown[i] = !parse_line(lines[i], &read[i]);
        if (unknown[i])
            read[i].kind = LK_LABEL;
    };
    for (size_t i = 0; i < lines.size(); i++)
        read_line(i);
    bool any = false;
    bool after_skip = false;   // the last instruction before i, across no label, skips
    for (size_t i = 0; i < lines.size(); i++) {
        const asm_line &a = read[i];
        if (a.kind == LK_LABEL) {
            after_skip = unknown[i];
            continue;
        }
        if (a.kind != LK_INSN)
            continue;
        bool skipped = after_skip;
        after_skip = a.skips;
        if ((a.op != "movlw" && a.op != "addlw") || skipped)
            continue;
        size_t j = i + 1;
        while (j < lines.size() && read[j].kind == LK_OTHER)
            j++;
        if (j == lines.size() || read[j].kind != LK_INSN || read[j].op != "addlw")
            continue;
        bool first_number = lit_number(a.reg), second_number = lit_number(read[j].reg);
        if (!first_number && !second_number)
            continue;   // two addresses: no sum the linker takes
        // the flags the pair leaves otherwise must be set again first
        int need = a.op == "movlw" ? 7 : 3;
        for (size_t k = j + 1; k < lines.size() && need && read[k].kind != LK_LABEL; k++) {
            if (read[k].kind != LK_INSN)
                continue;
            int sets = lit_sets(read[k]);
            if (sets < 0)
                break;
            need &= ~sets;
        }
        if (need)
            continue;
        std::string sum;
        if (first_number && second_number)
            sum = std::to_string((std::stoul(constant_text(a.reg)) + std::stoul(constant_text(read[j].reg))) & 0xFF);
        else
            sum = "low(" + lit_value(a.reg) + "+" + lit_value(read[j].reg) + ")";
        lines[i] = "\t" + a.op + "\t" + sum;
        lines.erase(lines.begin() + (long)j);
        read.erase(read.begin() + (long)j);
        unknown.erase(unknown.begin() + (long)j);
        read_line(i);
        any = true;
        after_skip = skipped;   // (the folded line may pair with the next)
        i--;
    }
    return any ? lines_text(lines, text) : text;
}
