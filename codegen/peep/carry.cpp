// Choices on the bit that a shift left moves into the carry.
//
// if (x & 0x80) x = (x << 1) ^ k; else x <<= 1; (a CRC's step) comes out of
// the patterns as a test of x's top bit and a jump, the shift and the xor
// in the first arm, the same shift in the second:
//     btfss x,7 / goto else / bcf status,0 / rlf x,f / movlw k / xorwf x,f /
//     goto end / else: bcf status,0 / rlf x,f / end:
// The shift moves that very bit into the carry: it is made once, before the
// choice, and the carry then chooses each instruction of the first arm's
// rest (btfsc status,0 before it), which all leave the carry alone. A load
// of W goes unguarded where nothing reads W after the end (a movlw changes
// no flag). 9 words become 5, with no jump. A shift of several bytes (the
// top one tested) goes the same way, and so does a first arm that shifts
// the top byte into W, works W with constants (xorlw, iorlw, andlw) and
// stores it back: the shift in place, then each constant loaded and worked
// into the byte under the carry (where nothing reads W after the end).
#include "kestrel.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One line of the text: its code without the comment, split. (The line
// itself is read in place: the text it came from outlives it.)
struct text_line {
    std::string_view raw;
    bool label = false, insn = false;
    std::string op, operands;   // operands without blanks
};

text_line read_line(std::string_view raw)
{
    text_line l;
    l.raw = raw;
    std::string_view code = raw.substr(0, raw.find(';'));
    size_t a = code.find_first_not_of(" \t");
    if (a == std::string_view::npos)
        return l;
    size_t b = code.find_last_not_of(" \t");
    std::string_view t = code.substr(a, b - a + 1);
    if (a == 0 || t.back() == ':') {   // a label (or a line this pass takes for none of its own)
        l.label = t.back() == ':';
        l.op = l.label ? t.substr(0, t.size() - 1) : "?";
        return l;
    }
    size_t sp = t.find_first_of(" \t");
    l.op = t.substr(0, sp);
    for (char &c : l.op)
        c = (char)tolower((unsigned char)c);
    for (size_t k = sp == std::string::npos ? t.size() : sp; k < t.size(); k++)
        if (t[k] != ' ' && t[k] != '\t')
            l.operands += t[k];
    static const char *const directives[] = {"line", "file", "global", "signat"};
    l.insn = true;
    for (const char *d : directives)
        l.insn = l.insn && l.op != d;
    return l;
}

bool is_status(const std::string &r) { return r == "status" || r == "STATUS" || r == "3"; }

// bcf status,0 (or the clrc macro)
bool clears_carry(const text_line &l)
{
    if (l.op == "clrc")
        return true;
    size_t c = l.operands.find(',');
    return l.op == "bcf" && c != std::string::npos && is_status(l.operands.substr(0, c)) &&
           l.operands.substr(c + 1) == "0";
}

// rlf r,f: the register, else "".
std::string shifted(const text_line &l)
{
    size_t c = l.operands.find(',');
    if (l.op != "rlf" || c == std::string::npos || (l.operands.substr(c + 1) != "f" && l.operands.substr(c + 1) != "1"))
        return "";
    return l.operands.substr(0, c);
}

// An instruction that leaves the carry alone, changes no flow and is one
// word: made under a skip, it is made or not.
bool keeps_carry(const text_line &l)
{
    static const char *const ops[] = {"movlw", "xorwf", "iorwf", "andwf", "movwf", "movf",  "clrf",
                                      "incf",  "decf",  "comf",  "swapf", "xorlw", "iorlw", "andlw"};
    for (const char *o : ops)
        if (l.op == o)
            return true;
    if (l.op == "bcf" || l.op == "bsf") {
        size_t c = l.operands.find(',');
        return c != std::string::npos && !(is_status(l.operands.substr(0, c)) && l.operands.substr(c + 1) == "0");
    }
    return false;
}

// Whether some way on from line i reads W before loading it afresh: the
// ways followed through jumps to the text's labels and both sides of a
// skip. A return gives W to the caller where `w_out` says the function's
// value leaves in W; a call, a computed jump, a jump out of the text or a
// line this does not know: read, as far as this knows.
bool w_read_after(const std::vector<text_line> &lines, size_t i, bool w_out)
{
    static const char *const reads[] = {"addwf", "andwf", "iorwf", "subwf", "xorwf", "movwf", "addlw",
                                        "andlw", "iorlw",  "sublw", "xorlw", "option", "tris", "call", "fcall"};
    static const char *const file_ops[] = {"bcf",  "bsf",  "clrf",  "incf",   "decf",   "comf",  "rlf",
                                           "rrf",  "swapf", "movf", "decfsz", "incfsz", "btfsc", "btfss"};
    std::vector<bool> seen(lines.size() + 1);
    std::vector<size_t> todo = {i + 1};
    while (!todo.empty()) {
        size_t k = todo.back();
        todo.pop_back();
        for (; k < lines.size() && !seen[k]; k++) {
            seen[k] = true;
            const text_line &l = lines[k];
            if (l.op == "?")
                return true;
            if (!l.insn)
                continue;
            for (const char *r : reads)
                if (l.op == r)
                    return true;
            if (l.op == "movlw" || l.op == "clrw" || l.op == "retlw")
                break;
            if (l.op == "return")
                return w_out;
            if (l.op == "goto") {
                size_t at = lines.size();
                for (size_t m = 0; m < lines.size() && at == lines.size(); m++)
                    if (lines[m].label && lines[m].op == l.operands)
                        at = m;
                if (at == lines.size())
                    return true;   // out of the text
                todo.push_back(at);
                break;
            }
            bool file_op = false;
            for (const char *r : file_ops)
                file_op = file_op || l.op == r;
            if (!file_op)
                return true;
            size_t c = l.operands.find(',');
            std::string dest = c == std::string::npos ? "" : l.operands.substr(c + 1);
            bool bit_op = l.op[0] == 'b';
            if (!bit_op && (dest == "w" || dest == "W" || dest == "0"))
                break;   // loaded afresh (movf x,w and the like)
            if (l.op == "decfsz" || l.op == "incfsz" || l.op == "btfsc" || l.op == "btfss")
                todo.push_back(k + 2);   // skipped: the line after the next
        }
    }
    return false;
}

// The next line from `k` on that is an instruction or a label; lines.size()
// when a line that places code elsewhere (a psect) or timed code comes
// first.
size_t next_code(const std::vector<text_line> &lines, size_t k)
{
    for (; k < lines.size(); k++) {
        if (lines[k].label || lines[k].op == "?" || lines[k].insn)
            return k;
        if (lines[k].raw.find("psect") != std::string::npos || lines[k].raw.find(TIMED_CODE_MARK) != std::string::npos)
            return lines.size();
    }
    return k;
}

// How often the text names a label (its definition too), as a whole name
// anywhere in the code of a line.
unsigned times_named(const std::vector<text_line> &lines, const std::string &label)
{
    auto name_char = [](char c) { return isalnum((unsigned char)c) || c == '_' || c == '?' || c == '@' || c == '$'; };
    unsigned n = 0;
    for (const text_line &l : lines) {
        std::string_view code = l.raw.substr(0, l.raw.find(';'));
        for (size_t at = code.find(label); at != std::string::npos; at = code.find(label, at + 1))
            n += (at == 0 || !name_char(code[at - 1])) &&
                 (at + label.size() == code.size() || !name_char(code[at + label.size()]));
    }
    return n;
}

// The second arm from line e (its label) on: the lines of `shift` again,
// with the last shifted in place where `top` names the byte; the line of
// the end's label after them, or lines.size().
size_t second_arm(const std::vector<text_line> &lines, size_t e, const std::vector<size_t> &shift,
                  const std::string &top, const std::string &end)
{
    size_t m = e;
    for (size_t s : shift) {
        m = next_code(lines, m + 1);
        if (m >= lines.size() || !lines[m].insn || lines[m].op != lines[s].op || lines[m].operands != lines[s].operands)
            return lines.size();
    }
    if (!top.empty()) {
        m = next_code(lines, m + 1);
        if (m >= lines.size() || shifted(lines[m]) != top)
            return lines.size();
    }
    size_t last = next_code(lines, m + 1);
    return last < lines.size() && lines[last].label && lines[last].op == end ? last : lines.size();
}

// The first arm's rest after the shift, made on the carry: each of its
// instructions under a skip on the carry (a load of W bare where nothing
// reads W after the end), where the way that leaves them out takes no more
// cycles than the test and the jump it had (three: two for a skip taken);
// else one skip and a jump to the end over all of them. `when_set`: the
// first arm runs with the carry set.
void choose_on_carry(const std::vector<std::string> &rest, bool w_live, bool when_set, const std::string &end,
                     std::vector<std::string> *out)
{
    unsigned passed = 0;   // cycles of the way without them, under skips
    for (const std::string &r : rest)
        passed += !w_live && read_line(r).op == "movlw" ? 1 : 2;
    if (passed > 3) {
        out->push_back(when_set ? "\tbtfss\tstatus,0" : "\tbtfsc\tstatus,0");
        out->push_back("\tgoto\t" + end);
        out->insert(out->end(), rest.begin(), rest.end());
        return;
    }
    for (const std::string &r : rest) {
        if (w_live || read_line(r).op != "movlw")
            out->push_back(when_set ? "\tbtfsc\tstatus,0" : "\tbtfss\tstatus,0");
        out->push_back(r);
    }
}

// The first arm that shifts the top byte into W (rlf x,w at line k), works
// W with constants and stores it back into x, then jumps to the end.
bool fold_through_w(const std::vector<text_line> &lines, size_t i, size_t j, const std::vector<size_t> &shift,
                    size_t k, bool w_out, std::vector<std::string> *out, size_t *taken)
{
    const text_line &test = lines[i];
    std::string tested = test.operands.substr(0, test.operands.find(','));
    if (k >= lines.size() || lines[k].op != "rlf" || lines[k].operands != tested + ",w")
        return false;
    std::vector<std::pair<std::string, std::string>> ops;   // file op, constant
    size_t m = next_code(lines, k + 1);
    for (; m < lines.size() && (lines[m].op == "xorlw" || lines[m].op == "iorlw" || lines[m].op == "andlw");
         m = next_code(lines, m + 1))
        ops.push_back({lines[m].op.substr(0, 3) + "wf", lines[m].operands});
    if (ops.empty() || m >= lines.size() || lines[m].op != "movwf" || lines[m].operands != tested)
        return false;
    size_t jump = next_code(lines, m + 1);
    if (jump >= lines.size() || lines[jump].op != "goto")
        return false;
    std::string other = lines[j].operands, end = lines[jump].operands;
    size_t e = next_code(lines, jump + 1);
    if (e >= lines.size() || !lines[e].label || lines[e].op != other || times_named(lines, other) != 2)
        return false;
    size_t last = second_arm(lines, e, shift, tested, end);
    if (last >= lines.size() || w_read_after(lines, last, w_out))
        return false;
    for (size_t s : shift)
        out->push_back(std::string(lines[s].raw));
    out->push_back("\trlf\t" + tested + ",f");
    std::vector<std::string> rest;
    for (const auto &[op, constant] : ops) {
        rest.push_back("\tmovlw\t" + constant);
        rest.push_back("\t" + op + "\t" + tested + ",f");
    }
    choose_on_carry(rest, false, test.op == "btfss", end, out);
    *taken = last - i;
    return true;
}

// The choice that starts at line i, made on the carry: its new lines (the
// lines it takes up counted in `taken`), or nothing.
bool fold_at(const std::vector<text_line> &lines, size_t i, bool w_out, std::vector<std::string> *out, size_t *taken)
{
    const text_line &test = lines[i];
    size_t c = test.operands.find(',');
    if ((test.op != "btfss" && test.op != "btfsc") || c == std::string::npos || test.operands.substr(c + 1) != "7")
        return false;
    std::string tested = test.operands.substr(0, c);
    size_t j = next_code(lines, i + 1);
    if (j >= lines.size() || lines[j].op != "goto")
        return false;
    std::string other = lines[j].operands;
    // the shift: the carry cleared, then each byte from the lowest, the
    // tested one last
    size_t k = next_code(lines, j + 1);
    std::vector<size_t> shift;
    if (k >= lines.size() || !clears_carry(lines[k]))
        return false;
    shift.push_back(k);
    for (k = next_code(lines, k + 1); k < lines.size() && !shifted(lines[k]).empty(); k = next_code(lines, k + 1))
        shift.push_back(k);
    // the top byte shifted in place last, or (not shifted in place at all)
    // into W
    size_t top = 0;
    for (size_t s = 1; s < shift.size(); s++)
        if (shifted(lines[shift[s]]) == tested)
            top = top ? SIZE_MAX : s;
    if (top == 0)
        return fold_through_w(lines, i, j, shift, k, w_out, out, taken);
    if (top != shift.size() - 1)
        return false;
    // the rest of the first arm, up to its jump to the end
    std::vector<size_t> rest;
    for (; k < lines.size() && lines[k].op != "goto"; k = next_code(lines, k + 1)) {
        if (!lines[k].insn || !keeps_carry(lines[k]))
            return false;
        rest.push_back(k);
    }
    if (k >= lines.size() || rest.empty())
        return false;
    std::string end = lines[k].operands;
    // the second arm: its label, the same shift, the end's label
    size_t e = next_code(lines, k + 1);
    if (e >= lines.size() || !lines[e].label || lines[e].op != other || times_named(lines, other) != 2)
        return false;
    size_t last = second_arm(lines, e, shift, "", end);
    if (last >= lines.size())
        return false;
    // the new lines: the first arm's shift (and the lines between that
    // place nothing), made before the choice, then its rest on the carry
    for (size_t s = j + 1; s < rest.front(); s++)
        out->push_back(std::string(lines[s].raw));
    std::vector<std::string> made;
    for (size_t s : rest)
        made.push_back(std::string(lines[s].raw));
    choose_on_carry(made, w_read_after(lines, last, w_out), test.op == "btfss", end, out);
    *taken = last - i;
    return true;
}

} // namespace

std::string fold_carry_branches(const std::string &text, bool w_out)
{
    std::vector<text_line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        lines.push_back(read_line(std::string_view(text).substr(at, nl - at)));
        at = nl + 1;
    }
    std::string out;
    bool any = false, after_skip = false;
    for (size_t i = 0; i < lines.size(); i++) {
        std::vector<std::string> made;
        size_t taken = 0;
        if (lines[i].insn && !after_skip && fold_at(lines, i, w_out, &made, &taken)) {
            for (const std::string &m : made)
                out += m + "\n";
            i += taken - 1;
            any = true;
            after_skip = false;
            continue;
        }
        if (lines[i].insn)
            after_skip = lines[i].op == "btfss" || lines[i].op == "btfsc" || lines[i].op == "decfsz" ||
                         lines[i].op == "incfsz" || lines[i].op.compare(0, 4, "skip") == 0;
        else if (lines[i].label)
            after_skip = false;
        out += lines[i].raw;
        if (i + 1 < lines.size() || (!text.empty() && text.back() == '\n'))
            out += '\n';
    }
    return any ? out : text;
}
