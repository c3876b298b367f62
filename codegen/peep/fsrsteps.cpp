// FSR set again from the byte it was set from, made steps of it: a
// structure's members reached through one pointer (`s->value = v; s->total
// += v`) load FSR from the pointer plus each member's offset, and a loop
// over two arrays (`b[i] = a[i]`) loads it from the index plus each
// array's address,
//
//     movf  p,w          (FSR holds p + 1, stepped to p + 2 since)
//     addlw 3      ->    incf fsr,f
//     movwf fsr
//
//     movf  i,w          (FSR holds i + low(_a))
//     addlw low(_b) ->   movlw low(_b)-low(_a)
//     movwf fsr          addwf fsr,f
//
// where FSR holds the byte plus an offset (a number, or an object's low
// byte and a number), set from it on the straight run before (`movf p,w;
// addlw k; movwf fsr`, `movwf p; addlw k; movwf fsr`, stepped since by
// incf or decf of FSR or by an addition of a constant), and nothing
// between writes p, FSR or follows a skip or a label. FSR takes the new
// offset the way of fewest words: no line where it holds it already, one
// or two incf or decf, else the difference added. The IRP bit, which the
// lines between may set, is no part of FSR's byte and stays as the load
// left it. The load leaves W and C as the new lines do not (Z they leave
// alike: both find the same byte), so W, Z and C must be dead after it. The
// byte is one of the compiler's own frames whose address the function
// never takes (no write through FSR can then change it). Mid-range only:
// the 12-bit cores' FSR reads back its unused bits as ones, and there its
// bits select the bank of direct accesses.
#include "peep/fsr.h"
#include "peep/live.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// What FSR or W holds: a frame byte plus an offset (modulo 256), the
// offset an object's low byte (`low(_a)`, `low(_in+02h)`) plus a number, or
// a number alone (term empty).
struct fs_value {
    bool known = false;
    std::string base;
    long offset = 0;
    std::string term;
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

// Whether two operands may name one byte.
bool fs_may_alias(const std::string &a, const std::string &b)
{
    if (fsr_frame(a) != fsr_frame(b))
        return false;
    long x = fsr_offset(a), y = fsr_offset(b);
    return x < 0 || y < 0 || x == y;
}

// An addend of addlw as a term and a number: a number (no term), or an
// object's low byte and a number, the term written `low(name)`.
bool fs_term(const std::string &operand, std::string *term, long *v)
{
    if (!fsr_addend(operand, term, v))
        return false;
    if (!term->empty())
        *term = "low(" + *term + ")";
    return true;
}

// The text of the constant that takes FSR from one offset to another:
// the difference of two low bytes (`low(_b+5)-low(_a)`, from -255 to 255,
// which the linker's byte takes), or of two numbers modulo 256.
std::string fs_difference(const fs_value &from, const std::string &term, long k)
{
    if (term == from.term)
        return std::to_string(((k - from.offset) % 256 + 256) % 256);
    auto low = [](const std::string &t, long n) {
        if (t.empty())
            return std::to_string(n);
        return t.substr(0, t.size() - 1) + (n ? "+" + std::to_string(n) : "") + ")";
    };
    return low(term, k) + "-" + low(from.term, from.offset);
}

// Whether an instruction writes its file register.
bool fs_writes_reg(const asm_line &l)
{
    if (l.op == "movwf" || l.op == "clrf" || l.op == "bcf" || l.op == "bsf")
        return true;
    return !l.reg.empty() && !l.to_w && l.op != "btfsc" && l.op != "btfss" && l.what != IK_LOAD_W &&
           !(l.op.size() == 5 && l.op.compare(3, 2, "lw") == 0) && l.what != IK_CALL && l.what != IK_JUMP;
}

// The names the text's lines other than labels name: a label none of them
// names is no way in (the code generator leaves the label of an if's way
// that nothing jumps to).
std::set<std::string> fs_named(const live_text &t)
{
    std::set<std::string> named;
    for (size_t i = 0; i < t.lines.size(); i++) {
        if (!t.unknown[i] && t.read[i].kind == LK_LABEL)
            continue;
        const std::string &raw = t.lines[i];
        std::string code = raw.substr(0, raw.find(';'));
        for (size_t at = 0; at < code.size();) {
            size_t end = at;
            while (end < code.size() && asm_name_char(code[end]))
                end++;
            if (end > at)
                named.insert(code.substr(at, end - at));
            at = end + 1;
        }
    }
    return named;
}

// Whether line i is a way in: a label some line names, or a line the
// reader does not know.
bool fs_entered(const live_text &t, const std::set<std::string> &named, size_t i)
{
    return t.unknown[i] || (t.read[i].kind == LK_LABEL && named.count(t.read[i].label));
}

// The next instruction after line i across lines that place nothing; the
// text's size when a way in comes first.
size_t fs_next(const live_text &t, const std::set<std::string> &named, size_t i)
{
    for (i++; i < t.lines.size(); i++) {
        if (fs_entered(t, named, i))
            return t.lines.size();
        if (t.read[i].kind == LK_INSN)
            return i;
    }
    return i;
}

} // namespace

// The frame named by a file register operand (`??_f+1` names `??_f`).
std::string fsr_frame(const std::string &reg)
{
    size_t end = 0;
    while (end < reg.size() && asm_name_char(reg[end]))
        end++;
    return reg.substr(0, end);
}

// The byte offset a file register operand adds to its frame (`??_f+2+1`
// adds 3); -1 when it is not a sum of numbers.
long fsr_offset(const std::string &reg)
{
    std::string frame = fsr_frame(reg);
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

bool fsr_number(const std::string &operand, long *v)
{
    std::string t = constant_text(operand);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *v = std::stol(t);
    return true;
}

bool fsr_addend(const std::string &operand, std::string *name_out, long *v)
{
    if (fsr_number(operand, v)) {
        name_out->clear();
        return true;
    }
    if (operand.size() < 6 || operand.compare(0, 4, "low(") != 0 || operand.back() != ')')
        return false;
    std::string inner = operand.substr(4, operand.size() - 5), name;
    long sum = 0;
    for (size_t at = 0; at <= inner.size();) {
        size_t end = std::min(inner.find('+', at), inner.size());
        std::string part = inner.substr(at, end - at);
        long n = 0;
        if (fsr_number(part, &n))
            sum += n;
        else if (!name.empty() || part.empty() || (part[0] >= '0' && part[0] <= '9') ||
                 std::find_if(part.begin(), part.end(), [](char c) { return !asm_name_char(c); }) != part.end())
            return false;
        else
            name = part;
        at = end + 1;
    }
    if (name.empty())
        return false;
    *name_out = name;
    *v = sum % 256;
    return true;
}

std::string peep_fsr_steps(const std::string &text, bool w_out)
{
    // (nothing to step without FSR loaded twice: most texts are left
    // unread)
    if (chip.family != 2 || count_insns(text, "movwf", [](const asm_line &l) { return asm_is_fsr(l.reg); }) < 2)
        return text;
    live_text t;
    t.lines = text_lines(text);
    live_read(t);
    std::set<std::string> taken = fs_taken(t), named = fs_named(t);
    fs_value fsr, w;
    bool any = false, after_skip = false;
    for (size_t i = 0; i < t.lines.size(); i++) {
        const asm_line &l = t.read[i];
        if (fs_entered(t, named, i)) {
            fsr = w = fs_value();
            after_skip = t.unknown[i];
            continue;
        }
        if (l.kind != LK_INSN)
            continue;
        bool skipped = after_skip;
        after_skip = l.skips;
        if (skipped && l.what == IK_JUMP)
            continue;   // (the way on is the one on which it did not jump)
        if (skipped || l.what == IK_CALL || l.what == IK_JUMP || l.what == IK_LEAVE || l.what == IK_TABLE_JUMP) {
            fsr = w = fs_value();
            continue;
        }
        // FSR loaded again from the byte it holds plus an offset
        if (fsr.known && l.op == "movf" && l.to_w && l.reg == fsr.base && fsr.base[0] == '?' &&
            !taken.count(fsr_frame(fsr.base))) {
            size_t j = fs_next(t, named, i), last = j;
            long k = 0;
            std::string term;
            bool added = j < t.lines.size() && t.read[j].op == "addlw" && fs_term(t.read[j].reg, &term, &k);
            if (added)
                last = fs_next(t, named, j);
            size_t words = added ? 3 : 2;
            // the lines in the load's place: steps where they are fewer,
            // else the difference added where it is a well-formed
            // expression (not from an object's low byte to a number)
            long d = ((k - fsr.offset) % 256 + 256) % 256;
            std::vector<std::string> made;
            if (term == fsr.term && (d < 2 || d > 254 || (d == 2 && words == 3)))
                made.assign(d <= 2 ? (size_t)d : (size_t)(256 - d), d <= 2 ? "\tincf\tfsr,f" : "\tdecf\tfsr,f");
            else if (term == fsr.term || !term.empty())
                made = {"\tmovlw\t" + fs_difference(fsr, term, k), "\taddwf\tfsr,f"};
            else
                made.assign(words, "");   // (kept)
            if (last < t.lines.size() && t.read[last].op == "movwf" && asm_is_fsr(t.read[last].reg) &&
                made.size() < words && !live_after(t, last + 1, LIVE_W, w_out) &&
                !live_after(t, last + 1, LIVE_Z, w_out) && !live_after(t, last + 1, LIVE_C, w_out)) {
                // the made lines in the places of the load's first lines, the rest gone
                std::vector<size_t> at{i};
                if (added)
                    at.push_back(j);
                at.push_back(last);
                for (size_t n = made.size(); n < at.size(); n++)
                    live_remove(t, at[n]);
                for (size_t n = 0; n < made.size(); n++)
                    live_set(t, at[n], made[n]);
                any = true;
                fsr.term = term;
                fsr.offset = k;
                w = fs_value();
                i = made.empty() ? i - 1 : at[made.size() - 1];   // (the loop steps on past the made lines)
                continue;
            }
        }
        // what the line leaves in W and FSR
        fs_value w_before = w;
        long k = 0;
        std::string term;
        if (l.op == "movf" && l.to_w)
            w = {true, l.reg, 0};
        else if (l.op == "movwf" && !asm_is_fsr(l.reg) && !is_indf(l.reg) && !l.reg.empty() && l.reg[0] == '?')
            w = {true, l.reg, 0};
        else if (l.op == "addlw" && w.known && fs_term(l.reg, &term, &k) && (term.empty() || w.term.empty())) {
            w.offset = (w.offset + k) % 256;
            if (!term.empty())
                w.term = term;
        } else if (live_effect(l, LIVE_W, w_out) == LU_SET || l.writes_w)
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
    return any ? live_out(t, text) : text;
}
