// Two constants added into W one after the other are one constant: an
// address worked out from an object's low byte and an offset (addlw
// low(_in); addlw 02h, or movlw 02h; addlw low(_out)) becomes one addlw or
// movlw of low(_in+02h). The carry and digit carry the second addition
// leaves then differ, and a movlw sets no Z, so the pair goes only where
// the straight run of code after it sets those flags again before anything
// could read them (a call of a C function sets them all); and never after a skip (which would then skip the one
// instruction left instead of the first of two) or across a label. Only
// the mid-range cores have addlw.
#include "asmline.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

struct lit_line {
    bool code = false;    // an instruction
    bool label = false;
    std::string op;       // lower case
    std::string operand;  // as written, blanks removed
};

lit_line lit_read(const std::string &raw)
{
    lit_line l;
    std::string t = asm_trim(raw.substr(0, raw.find(';')));
    if (t.empty())
        return l;
    if ((raw[0] != '\t' && raw[0] != ' ') || t.back() == ':') {
        l.label = true;
        return l;
    }
    size_t k = 0;
    for (; k < t.size() && t[k] != ' ' && t[k] != '\t'; k++)
        l.op += (char)tolower((unsigned char)t[k]);
    for (; k < t.size(); k++)
        if (t[k] != ' ' && t[k] != '\t')
            l.operand += t[k];
    // lines that place nothing
    static const char *const quiet[] = {"line", "file", "global", "signat", "opt"};
    l.code = std::none_of(std::begin(quiet), std::end(quiet), [&](const char *q) { return l.op == q; });
    return l;
}

bool lit_skips(const lit_line &l)
{
    return l.op == "btfsc" || l.op == "btfss" || l.op == "incfsz" || l.op == "decfsz" || l.op.compare(0, 4, "skip") == 0;
}

// The flags an instruction sets without reading them first: 1 carry, 2
// digit carry, 4 zero; -1 where it may read one or leave the straight run.
int lit_sets(const lit_line &l)
{
    static const char *const all[] = {"addwf", "addlw", "subwf", "sublw"};
    static const char *const zero[] = {"andwf", "andlw", "iorwf", "iorlw", "xorwf", "xorlw", "movf",
                                       "clrf",  "clrw",  "comf",  "incf",  "decf"};
    static const char *const none[] = {"movwf", "movlw", "nop", "swapf", "clrwdt"};
    auto among = [&](auto &table) {
        return std::any_of(std::begin(table), std::end(table), [&](const char *o) { return l.op == o; });
    };
    bool literal = l.op.size() == 5 && l.op.compare(3, 2, "lw") == 0;   // movlw, addlw...: no register
    std::string reg = literal ? "" : l.operand.substr(0, l.operand.find(','));
    if (asm_is_status(reg)) {
        // a bit of STATUS other than the flags, set or cleared, leaves them
        std::string bit = l.operand.find(',') == std::string::npos ? "" : l.operand.substr(l.operand.find(',') + 1);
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
    std::vector<lit_line> read;
    for (const std::string &raw : lines)
        read.push_back(lit_read(raw));
    bool any = false;
    size_t before = lines.size();   // the last instruction before i, across no label
    for (size_t i = 0; i < lines.size(); i++) {
        const lit_line &a = read[i];
        if (a.label) {
            before = lines.size();
            continue;
        }
        if (!a.code)
            continue;
        size_t prev = before;
        before = i;
        if ((a.op != "movlw" && a.op != "addlw") || (prev < lines.size() && lit_skips(read[prev])))
            continue;
        size_t j = i + 1;
        while (j < lines.size() && !read[j].code && !read[j].label)
            j++;
        if (j == lines.size() || read[j].label || read[j].op != "addlw")
            continue;
        bool first_number = lit_number(a.operand), second_number = lit_number(read[j].operand);
        if (!first_number && !second_number)
            continue;   // two addresses: no sum the linker takes
        // the flags the pair leaves otherwise must be set again first
        int need = a.op == "movlw" ? 7 : 3;
        for (size_t k = j + 1; k < lines.size() && need; k++) {
            if (read[k].label)
                break;
            if (!read[k].code)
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
            sum = std::to_string((std::stoul(constant_text(a.operand)) + std::stoul(constant_text(read[j].operand))) & 0xFF);
        else
            sum = "low(" + lit_value(a.operand) + "+" + lit_value(read[j].operand) + ")";
        lines[i] = "\t" + a.op + "\t" + sum;
        lines.erase(lines.begin() + (long)j);
        read.erase(read.begin() + (long)j);
        read[i] = lit_read(lines[i]);
        any = true;
        before = lines.size();   // (the folded line may pair with the next)
        i--;
    }
    if (!any)
        return text;
    std::string out;
    for (size_t i = 0; i < lines.size(); i++)
        out += lines[i] + (i + 1 < lines.size() || (!text.empty() && text.back() == '\n') ? "\n" : "");
    return out;
}
