// FSR set again from the pointer it was set from, made steps of it: a
// structure's members reached through one pointer (`s->value = v; s->total
// += v`) load FSR from the pointer plus each member's offset,
//
//     movf  p,w          (FSR holds p + 1, stepped to p + 2 since)
//     addlw 3      ->    incf fsr,f
//     movwf fsr
//
// where FSR holds the pointer plus an offset at most two below the new one
// (or the same), set from it on the straight run before (`movf p,w; addlw
// k; movwf fsr`, `movwf p; addlw k; movwf fsr`, stepped by incf or decf of
// FSR), and nothing between writes p, FSR or follows a skip or a label.
// The load leaves W, Z and C as the steps do not, so all three must be
// dead after it. The pointer is a byte of the compiler's own frames whose
// address the function never takes (no write through FSR can then change
// it). Mid-range only: the 12-bit cores' FSR reads back its unused bits as
// ones.
#include "peep/live.h"

#include <set>
#include <string>
#include <vector>

namespace {

// What FSR or W holds: a frame byte plus an offset (modulo 256).
struct fs_value {
    bool known = false;
    std::string base;
    long offset = 0;
};

// The frames whose address the text takes: named in a literal's operand
// or in a line the reader does not know.
std::set<std::string> fs_taken(const live_text &t)
{
    std::set<std::string> taken;
    for (size_t i = 0; i < t.lines.size(); i++) {
        const asm_line &l = t.read[i];
        bool literal = l.kind == LK_INSN && l.op.size() == 5 && l.op.compare(3, 2, "lw") == 0;
        if (!literal && !t.unknown[i])
            continue;
        const std::string &raw = t.lines[i];
        std::string code = raw.substr(0, raw.find(';'));
        for (size_t at = 0; at < code.size(); at++) {
            if (code[at] != '?' || (at > 0 && asm_name_char(code[at - 1])))
                continue;
            size_t end = at;
            while (end < code.size() && asm_name_char(code[end]))
                end++;
            taken.insert(code.substr(at, end - at));
        }
    }
    return taken;
}

// The frame named by a file register operand (`??_f+1` names `??_f`).
std::string fs_frame(const std::string &reg)
{
    size_t end = 0;
    while (end < reg.size() && asm_name_char(reg[end]))
        end++;
    return reg.substr(0, end);
}

// The byte offset a file register operand adds to its frame (`??_f+2+1`
// adds 3); -1 when it is not a sum of numbers.
long fs_offset(const std::string &reg)
{
    std::string frame = fs_frame(reg);
    long sum = 0;
    for (size_t at = frame.size(); at < reg.size();) {
        if (reg[at] != '+')
            return -1;
        size_t end = reg.find('+', at + 1);
        std::string part = reg.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        std::string v = constant_text(part);
        if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        sum += std::stol(v);
        at = end == std::string::npos ? reg.size() : end;
    }
    return sum;
}

// Whether two operands may name one byte.
bool fs_may_alias(const std::string &a, const std::string &b)
{
    if (fs_frame(a) != fs_frame(b))
        return false;
    long x = fs_offset(a), y = fs_offset(b);
    return x < 0 || y < 0 || x == y;
}

bool fs_number(const std::string &operand, long *v)
{
    std::string t = constant_text(operand);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *v = std::stol(t);
    return true;
}

// Whether an instruction writes its file register.
bool fs_writes_reg(const asm_line &l)
{
    if (l.op == "movwf" || l.op == "clrf" || l.op == "bcf" || l.op == "bsf")
        return true;
    return !l.reg.empty() && !l.to_w && l.op != "btfsc" && l.op != "btfss" && l.what != IK_LOAD_W &&
           !(l.op.size() == 5 && l.op.compare(3, 2, "lw") == 0) && l.what != IK_CALL && l.what != IK_JUMP;
}

// The next instruction after line i across lines that place nothing; the
// text's size when a label or a line the reader does not know comes first.
size_t fs_next(const live_text &t, size_t i)
{
    for (i++; i < t.lines.size(); i++) {
        if (t.unknown[i] || t.read[i].kind == LK_LABEL)
            return t.lines.size();
        if (t.read[i].kind == LK_INSN)
            return i;
    }
    return i;
}

} // namespace

std::string peep_fsr_steps(const std::string &text, bool w_out)
{
    if (chip.family != 2)
        return text;
    live_text t;
    t.lines = text_lines(text);
    live_read(t);
    std::set<std::string> taken = fs_taken(t);
    fs_value fsr, w;
    bool any = false, after_skip = false;
    for (size_t i = 0; i < t.lines.size(); i++) {
        const asm_line &l = t.read[i];
        if (t.unknown[i] || l.kind == LK_LABEL) {
            fsr = w = fs_value();
            after_skip = t.unknown[i];
            continue;
        }
        if (l.kind != LK_INSN)
            continue;
        bool skipped = after_skip;
        after_skip = l.skips;
        if (skipped || l.what == IK_CALL || l.what == IK_JUMP || l.what == IK_LEAVE || l.what == IK_TABLE_JUMP) {
            fsr = w = fs_value();
            continue;
        }
        // FSR loaded again from the byte it holds plus an offset
        if (fsr.known && l.op == "movf" && l.to_w && l.reg == fsr.base && fsr.base[0] == '?' &&
            !taken.count(fs_frame(fsr.base))) {
            size_t j = fs_next(t, i), last = j;
            long k = 0;
            bool added = j < t.lines.size() && t.read[j].op == "addlw" && fs_number(t.read[j].reg, &k);
            if (added)
                last = fs_next(t, j);
            long steps = ((k - fsr.offset) % 256 + 256) % 256;
            long words = added ? 3 : 2;
            if (last < t.lines.size() && t.read[last].op == "movwf" && asm_is_fsr(t.read[last].reg) &&
                steps < words && !live_after(t, last + 1, LIVE_W, w_out) && !live_after(t, last + 1, LIVE_Z, w_out) &&
                !live_after(t, last + 1, LIVE_C, w_out)) {
                // the steps in the places of the load's first lines, the rest gone
                std::vector<std::string> &lines = t.lines;
                const std::string step = "\tincf\tfsr,f";
                lines.erase(lines.begin() + (long)last);
                if (added && steps == 2)
                    lines[j] = step;
                else if (added)
                    lines.erase(lines.begin() + (long)j);
                if (steps)
                    lines[i] = step;
                else
                    lines.erase(lines.begin() + (long)i);
                live_read(t);
                any = true;
                fsr.offset = k;
                w = fs_value();
                i = steps == 2 ? j : steps == 1 ? i : i - 1;   // (the loop steps on past the made lines)
                continue;
            }
        }
        // what the line leaves in W and FSR
        fs_value w_before = w;
        long k = 0;
        if (l.op == "movf" && l.to_w)
            w = {true, l.reg, 0};
        else if (l.op == "movwf" && !asm_is_fsr(l.reg) && !is_indf(l.reg) && !l.reg.empty() && l.reg[0] == '?')
            w = {true, l.reg, 0};
        else if (l.op == "addlw" && w.known && fs_number(l.reg, &k))
            w.offset = (w.offset + k) % 256;
        else if (live_effect(l, LIVE_W, w_out) == LU_SET || l.writes_w)
            w = fs_value();
        if (asm_is_fsr(l.reg) && fs_writes_reg(l)) {
            if (l.op == "movwf")
                fsr = w_before;
            else if ((l.op == "incf" || l.op == "decf") && fsr.known)
                fsr.offset = (fsr.offset + (l.op == "incf" ? 1 : 255)) % 256;
            else
                fsr = fs_value();
        }
        if (fs_writes_reg(l) && !asm_is_fsr(l.reg)) {
            if (fsr.known && fs_may_alias(l.reg, fsr.base))
                fsr = fs_value();
            if (w.known && l.op != "movwf" && fs_may_alias(l.reg, w.base))
                w = fs_value();
        }
    }
    return any ? lines_text(t.lines, text) : text;
}
