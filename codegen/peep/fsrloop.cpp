// A loop that walks one array by a byte index that nothing else reads:
// the index goes, and FSR, set once before the loop, is stepped in its
// place and tested against the array's address plus the index's last
// value,
//
//     clrf  i                    movlw low(_a)
//   l:                           movwf fsr
//     movf  i,w                l:
//     addlw low(_a)      ->      ... (the body, reading indf)
//     movwf fsr                  incf  fsr,f
//     ... (the body)             movlw low(_a+20)
//     incf  i,f                  xorwf fsr,w
//     movlw 20                   btfss status,2
//     subwf i,w                  goto  l
//     btfss status,0
//     goto  l
//
// Where it applies: the loop's first line sets FSR from the index plus an
// offset (a number, or an object's low byte and a number); the index is
// set to a constant just before the loop's label; the last lines step it
// by one (incf or decf) and test it (a bit, a bound by subwf, an equality
// by xorlw or movf, incfsz or decfsz into W) on the way to the jump back;
// nothing else in the loop names the index, writes FSR or calls, nor
// reads INDF between the step and the test (but a copy's move of FSR to a
// second array, `movlw low(_b)-low(_a); addwf fsr,f`, once on the straight
// run to the step, whose step then takes FSR back: `movlw
// low(_a+1)-low(_b); addwf fsr,f`); nothing
// enters the loop but its label from the constant's store and jumps from
// within; and on every way out of the loop the index is written before it
// is read (a return ends it), as FSR is on the way past the jump back,
// where W, Z and C are dead too. The index's values are worked out from
// the constant: the test passes on the first value that ends the loop, so
// FSR equal to the offset plus that value ends it on the same pass (FSR's
// byte wraps as the index's does). FSR held the index plus the offset
// from the load on in each pass, so the body finds what it found; IRP,
// which the body may set, is no part of FSR's byte. W, Z and C as the load
// left them must be dead after it. The index is an auto of the function's
// frame that no line names otherwise and whose address the text never
// takes. Mid-range only, as fsrsteps.cpp.
#include "peep/fsr.h"
#include "peep/live.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The next instruction after line i, or the text's size where a label or a
// line the reader does not know comes first.
size_t fl_next(const live_text &t, size_t i)
{
    for (i++; i < t.lines.size(); i++) {
        if (t.unknown[i] || t.read[i].kind == LK_LABEL)
            return t.lines.size();
        if (t.read[i].kind == LK_INSN)
            return i;
    }
    return i;
}

// The instruction before line i, or the text's size where a label or a
// line the reader does not know comes first.
size_t fl_prev(const live_text &t, size_t i)
{
    while (i-- > 0) {
        if (t.unknown[i] || t.read[i].kind == LK_LABEL)
            return t.lines.size();
        if (t.read[i].kind == LK_INSN)
            return i;
    }
    return t.lines.size();
}

bool fl_literal(const asm_line &l) { return l.op.size() == 5 && l.op.compare(3, 2, "lw") == 0; }

// Whether an instruction names a register (not a literal's operand).
bool fl_names(const asm_line &l, const std::string &reg) { return !fl_literal(l) && l.reg == reg; }

// The loop's test: the lines from `first` to the skip before the jump back,
// as a rule of whether the index's value goes on round the loop.
bool fl_test(const live_text &t, size_t first, size_t back, const std::string &index,
             std::function<bool(long)> *again)
{
    std::vector<size_t> at;
    for (size_t i = first; i < back; i = fl_next(t, i)) {
        at.push_back(i);
        if (at.size() > 3)
            return false;
    }
    if (at.empty())
        return false;
    const asm_line &skip = t.read[at.back()];
    bool jumps_on_clear = skip.op == "btfss";   // (the skip passes over the jump back when the bit is set)
    auto on_flag = [&](std::function<bool(long)> flag) {
        *again = [flag, jumps_on_clear](long v) { return flag(v) != jumps_on_clear; };
        return true;
    };
    long n = 0, b = 0;
    if (at.size() == 1 && fl_names(skip, index) && (skip.op == "btfss" || skip.op == "btfsc") &&
        fsr_number(skip.bitno, &b) && b < 8)
        return on_flag([b](long v) { return ((v >> b) & 1) != 0; });
    if (at.size() == 1 && skip.to_w && fl_names(skip, index) && (skip.op == "incfsz" || skip.op == "decfsz")) {
        long ends_at = skip.op == "incfsz" ? 255 : 1;   // (the value that steps to zero)
        *again = [ends_at](long v) { return v != ends_at; };
        return true;
    }
    if ((skip.op != "btfss" && skip.op != "btfsc") || !asm_is_status(skip.reg))
        return false;
    const asm_line &l0 = t.read[at[0]];
    if (at.size() == 3 && skip.bitno == "0" && l0.op == "movlw" && fsr_number(l0.reg, &n) &&
        t.read[at[1]].op == "subwf" && t.read[at[1]].to_w && fl_names(t.read[at[1]], index))
        return on_flag([n](long v) { return v >= n; });   // (the carry: no borrow)
    if (at.size() == 3 && skip.bitno == "2" && l0.op == "movf" && l0.to_w && fl_names(l0, index) &&
        t.read[at[1]].op == "xorlw" && fsr_number(t.read[at[1]].reg, &n))
        return on_flag([n](long v) { return v == n; });
    if (at.size() == 2 && skip.bitno == "2" && l0.op == "movf" && fl_names(l0, index))
        return on_flag([](long v) { return v == 0; });
    return false;
}

// The constant FSR holds at the offset plus value v: `low(name+n)` or n.
std::string fl_address(const std::string &term, long offset, long v)
{
    long n = (offset + v) % 256;
    if (term.empty())
        return std::to_string(n);
    return "low(" + term + (n ? "+" + std::to_string(n) : "") + ")";
}

// Whether an instruction's register may be the byte `reg`.
bool fl_may_name(const asm_line &l, const std::string &reg)
{
    if (fl_literal(l) || l.reg.empty() || fsr_frame(l.reg) != fsr_frame(reg))
        return false;
    long a = fsr_offset(l.reg), b = fsr_offset(reg);
    return a < 0 || b < 0 || a == b;
}

// The lines that name each label (by a whole name), other than its own;
// by the label's name as the text's labels hold it (valid until the text
// is read again).
using fl_uses = std::unordered_map<std::string_view, std::vector<size_t>>;

fl_uses fl_label_uses(const live_text &t)
{
    fl_uses uses;
    for (const auto &[label, at] : t.labels)
        uses[label];
    for (size_t i = 0; i < t.lines.size(); i++) {
        if (!t.unknown[i] && t.read[i].kind == LK_LABEL)
            continue;
        std::string_view code = std::string_view(t.lines[i]).substr(0, t.lines[i].find(';'));
        for (size_t at = 0; at < code.size();) {
            size_t end = at;
            while (end < code.size() && asm_name_char(code[end]))
                end++;
            if (auto u = end > at ? uses.find(code.substr(at, end - at)) : uses.end(); u != uses.end())
                u->second.push_back(i);
            at = end + 1;
        }
    }
    return uses;
}

// The constant of a move of FSR from one array's element to another's,
// `low(_b+m)-low(_a+k)`, where low(_a+k) is the offset FSR holds over the
// index: the second array's name and number.
bool fl_difference(const std::string &operand, std::string *name, long *v, const std::string &from, long from_offset)
{
    size_t minus = operand.find(")-low(");
    if (from.empty() || minus == std::string::npos || operand.find(")-low(", minus + 1) != std::string::npos)
        return false;
    std::string back_name;
    long back = 0;
    return fsr_addend(operand.substr(0, minus + 1), name, v) && !name->empty() &&
           fsr_addend(operand.substr(minus + 2), &back_name, &back) && back_name == from && back == from_offset;
}

// A load of FSR from a frame byte plus an offset at line `at` (`movf i,w;
// [addlw k;] movwf fsr`): its lines (`add` the text's size without addlw),
// the byte, and the offset as a name and a number.
struct fl_load {
    size_t at = 0, add = 0, set = 0;
    std::string index, name;
    long offset = 0;
};

bool fl_load_at(const live_text &t, size_t at, fl_load *load)
{
    const size_t n = t.lines.size();
    if (at >= n || t.read[at].op != "movf" || !t.read[at].to_w)
        return false;
    *load = fl_load{at, n, fl_next(t, at), t.read[at].reg, "", 0};
    if (load->set < n && t.read[load->set].op == "addlw") {
        load->add = load->set;
        if (!fsr_addend(t.read[load->add].reg, &load->name, &load->offset))
            return false;
        load->set = fl_next(t, load->add);
    }
    return load->set < n && t.read[load->set].op == "movwf" && asm_is_fsr(t.read[load->set].reg);
}

// One loop, ending with the jump back at line `back`, made a walk of FSR;
// false where it does not take that shape.
// `uses`: the lines that name each label, read once for the text as it
// stands (emptied when the walk changes it).
bool fl_walk(live_text &t, size_t back, const std::set<std::string> &frames_taken, bool w_out,
             std::optional<fl_uses> &label_uses)
{
    const size_t n = t.lines.size();
    auto head_at = t.labels.find(t.read[back].label);
    if (head_at == t.labels.end() || head_at->second >= back)
        return false;
    const size_t head = head_at->second;
    // the load: movf i,w [addlw k] movwf fsr
    fl_load top;
    if (!fl_load_at(t, fl_next(t, head), &top))
        return false;
    const std::string index = top.index, term = top.name;
    const long offset = top.offset;
    const size_t p0 = top.at, p2 = top.set;
    if (index.compare(0, 3, "??_") != 0 || fsr_offset(index) < 0 || frames_taken.count(fsr_frame(index)))
        return false;
    std::vector<fl_load> loads{top};
    // the constant stored into the index just before the label (nothing
    // between, and not under a skip)
    size_t init = fl_prev(t, head), init_k = n;
    long first = 0;
    if (init >= n)
        return false;
    if (t.read[init].op == "movwf" && t.read[init].reg == index) {
        init_k = fl_prev(t, init);
        if (init_k >= n || t.read[init_k].op != "movlw" || !fsr_number(t.read[init_k].reg, &first))
            return false;
    } else if (t.read[init].op != "clrf" || t.read[init].reg != index)
        return false;
    size_t start = init_k < n ? init_k : init, before = fl_prev(t, start);
    if (before < n && t.read[before].skips)
        return false;
    for (size_t i = start; i < head; i++)
        if (t.read[i].kind == LK_LABEL || t.unknown[i])
            return false;
    // the test: the last lines before the jump back; the step before it:
    // the last line of the loop that writes the index, incf or decf, not
    // under a skip; no way in from the step to the jump back
    std::function<bool(long)> again;
    size_t test = back;
    for (int lines = 1; lines <= 3 && test == back; lines++) {
        size_t at = back;
        for (int k = 0; k < lines && at < n; k++)
            at = fl_prev(t, at);
        if (at < n && at > p2 && fl_test(t, at, back, index, &again))
            test = at;
    }
    if (test == back)
        return false;
    size_t step = n;
    for (size_t i = p2 + 1; i < test; i++)
        if (t.read[i].kind == LK_INSN && (t.read[i].op == "incf" || t.read[i].op == "decf") &&
            !t.read[i].to_w && t.read[i].reg == index)
            step = i;
    size_t above = step < n ? fl_prev(t, step) : n;
    if (step >= n || (above < n && t.read[above].skips) || live_after(t, step + 1, LIVE_Z, w_out))
        return false;
    for (size_t i = step; i < back; i++)
        if (t.read[i].kind == LK_LABEL || t.unknown[i])
            return false;
    // the body: no other line names the index, writes FSR or calls; a jump
    // goes to a label of the function
    // (a load of FSR as the loop's first, not under a skip, loads what it
    // holds already)
    size_t move = n;
    std::string moved;
    long moved_offset = 0;
    for (size_t i = head + 1; i < test; i++) {
        const asm_line &l = t.read[i];
        if (t.unknown[i])
            return false;
        if (l.kind != LK_INSN || i == step)
            continue;
        if (i > step && !fl_literal(l) && (asm_is_fsr(l.reg) || is_indf(l.reg)))
            return false;   // (FSR is one further on there than it was)
        fl_load again_here;
        size_t above_load = fl_prev(t, i);
        if (move >= n && fl_load_at(t, i, &again_here) && again_here.index == index && again_here.name == term &&
            again_here.offset == offset && (i == p0 || above_load >= n || !t.read[above_load].skips)) {
            if (i != p0)
                loads.push_back(again_here);
            i = again_here.set;
            continue;
        }
        // FSR moved to a second array (`movlw low(_b)-low(_a); addwf fsr,f`)
        // once, on the straight run to the step, not under a skip
        size_t add = fl_next(t, i);
        if (move >= n && i < step && l.op == "movlw" && add < step && t.read[add].op == "addwf" &&
            asm_is_fsr(t.read[add].reg) && !t.read[add].to_w && (above_load >= n || !t.read[above_load].skips) &&
            fl_difference(l.reg, &moved, &moved_offset, term, offset)) {
            move = i;
            i = add;
            continue;
        }
        bool writes_fsr = asm_is_fsr(l.reg) && !fl_literal(l) && !l.to_w && l.op != "btfsc" && l.op != "btfss";
        if (l.what == IK_CALL || l.what == IK_TABLE_JUMP || writes_fsr ||
            fl_may_name(l, index) || (l.what == IK_JUMP && !t.labels.count(l.label)))
            return false;
    }
    // (and no way back into the loop from there: a jump from it leaves)
    for (size_t i = move; move < n && i < step; i++)
        if (t.read[i].kind == LK_LABEL || t.unknown[i] ||
            (t.read[i].kind == LK_INSN && t.read[i].what == IK_JUMP && t.labels.at(t.read[i].label) >= head &&
             t.labels.at(t.read[i].label) <= back))
            return false;
    if (move < n && live_after(t, step + 1, LIVE_C, w_out))
        return false;
    // every line that names a label of the loop is a jump within it
    if (!label_uses)
        label_uses = fl_label_uses(t);
    const fl_uses &uses = *label_uses;
    for (size_t i = head; i <= back; i++)
        if (auto u = t.read[i].kind == LK_LABEL ? uses.find(t.read[i].label) : uses.end(); u != uses.end())
            for (size_t j : u->second)
                if (j < head || j > back || t.read[j].kind != LK_INSN || t.read[j].what != IK_JUMP)
                    return false;
    // the index's values from the constant on: the first that ends the loop
    long step_by = t.read[step].op == "incf" ? 1 : 255, last = first, passes = 0;
    do {
        last = (last + step_by) % 256;
        if (++passes > 256)
            return false;   // (the test never ends it)
    } while (again(last));
    // W, Z and C dead after the load and on past the jump back, FSR there
    // too; the index on every way out of the loop
    auto dead = [&](size_t from) {
        return !live_after(t, from, LIVE_W, w_out) && !live_after(t, from, LIVE_Z, w_out) &&
               !live_after(t, from, LIVE_C, w_out);
    };
    auto index_use = [&](const asm_line &l) {
        if (l.what == IK_LEAVE || l.what == IK_TABLE_JUMP)
            return l.what == IK_LEAVE ? LU_SET : LU_READ;   // (an auto is dead at the return)
        if (!fl_may_name(l, index))
            return LU_NONE;
        return (l.op == "movwf" || l.op == "clrf") && l.reg == index ? LU_SET : LU_READ;
    };
    auto fsr_use = [&](const asm_line &l) {
        if (l.what == IK_LEAVE || l.what == IK_TABLE_JUMP)
            return l.what == IK_LEAVE ? LU_SET : LU_READ;
        if (l.what == IK_CALL)   // (a C function reads no FSR; the dispatcher of
                                 // calls through pointers and helpers may)
            return l.reg.size() > 1 && l.reg[0] == '_' && l.reg[1] != '_' ? LU_NONE : LU_READ;
        if (fl_literal(l) || (!asm_is_fsr(l.reg) && !is_indf(l.reg)))
            return LU_NONE;
        return (l.op == "movwf" || l.op == "clrf") && asm_is_fsr(l.reg) ? LU_SET : LU_READ;
    };
    if (!dead(back + 1) || live_after_use(t, back + 1, fsr_use) || live_after_use(t, back + 1, index_use))
        return false;
    for (const fl_load &load : loads)
        if (!dead(load.set + 1))
            return false;
    for (size_t i = head + 1; i < test; i++)
        if (t.read[i].kind == LK_INSN && t.read[i].what == IK_JUMP) {
            size_t to = t.labels.at(t.read[i].label);
            if ((to < head || to > back) && live_after_use(t, to, index_use))
                return false;
        }
    // only where it takes fewer words, or as many and fewer cycles (the
    // load's two or three a pass for one more in the test)
    size_t words_before = (init_k < n ? 2 : 1) + 1, words_after = 2 + (move < n ? 2 : 1) + 3;
    for (const fl_load &load : loads)
        words_before += load.add < n ? 3 : 2;
    for (size_t i = test; i < back; i = fl_next(t, i))
        words_before++;
    if (words_after > words_before || (words_after == words_before && move < n))
        return false;
    // the walk: FSR set for the first pass, stepped, tested; the loads go
    std::map<size_t, std::vector<std::string>> made;   // (the lines in a line's place)
    made[test] = {"\tmovlw\t" + fl_address(term, offset, last), "\txorwf\tfsr,w", "\tbtfss\tstatus,2"};
    for (size_t i = fl_next(t, test); i < back; i = fl_next(t, i))
        made[i] = {};
    made[step] = {std::string("\t") + t.read[step].op + "\tfsr,f"};
    if (move < n)   // (back from the second array, and the step)
        made[step] = {"\tmovlw\t" + fl_address(term, offset, step_by) + "-" + fl_address(moved, moved_offset, 0),
                      "\taddwf\tfsr,f"};
    for (const fl_load &load : loads)
        for (size_t i : {load.at, load.add, load.set})
            if (i < n)
                made[i] = {};
    made[init] = {"\tmovwf\tfsr"};
    const std::string set = "\tmovlw\t" + fl_address(term, offset, first);
    if (init_k < n)
        made[init_k] = {set};
    else
        made[init].insert(made[init].begin(), set);
    std::vector<std::string> lines;
    for (size_t i = 0; i < n; i++) {
        auto m = made.find(i);
        if (m == made.end())
            lines.push_back(t.lines[i]);
        else
            lines.insert(lines.end(), m->second.begin(), m->second.end());
    }
    t.lines = lines;
    live_read(t);
    label_uses.reset();
    return true;
}

} // namespace

std::string peep_fsr_loops(const std::string &text, bool w_out, const std::vector<std::string> &other_names)
{
    if (chip.family != 2)
        return text;
    live_text t;
    t.lines = text_lines(text);
    live_read(t);
    // a text that names an auto by another name (in-line assembly) is left
    // as it was; a frame whose address a literal or an unknown line takes
    // holds no index
    std::set<std::string> frames_taken;
    // (a name of name characters only is met as a whole word of a line:
    // looked up in a set, word by word, not searched for line by line)
    std::unordered_set<std::string_view> words;
    std::vector<std::string> others;
    for (const std::string &name : other_names)
        if (!name.empty() && std::all_of(name.begin(), name.end(), asm_name_char))
            words.insert(name);
        else
            others.push_back(name);
    for (size_t i = 0; i < t.lines.size(); i++) {
        const std::string code = t.lines[i].substr(0, t.lines[i].find(';'));
        for (size_t at = 0; at < code.size();) {
            size_t end = at;
            while (end < code.size() && asm_name_char(code[end]))
                end++;
            if (end > at && words.count(std::string_view(code).substr(at, end - at)))
                return text;
            at = end + 1;
        }
        for (const std::string &name : others)
            for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
                size_t end = at + name.size();
                if ((at == 0 || !asm_name_char(code[at - 1])) && (end == code.size() || !asm_name_char(code[end])))
                    return text;
            }
        if (t.unknown[i] || fl_literal(t.read[i]))
            for (size_t at = code.find("??"); at != std::string::npos; at = code.find("??", at + 2))
                frames_taken.insert(fsr_frame(code.substr(at)));
    }
    bool any = false;
    std::optional<fl_uses> label_uses;
    for (size_t i = 0; i < t.lines.size(); i++)
        if (t.read[i].kind == LK_INSN && t.read[i].what == IK_JUMP && t.labels.count(t.read[i].label) &&
            fl_walk(t, i, frames_taken, w_out, label_uses)) {
            any = true;
            i = 0;
        }
    return any ? lines_text(t.lines, text) : text;
}
