// Bank selections that select what is selected already, and loads of W
// with the constant it holds already, removed from a function's finished
// text. On the mid-range cores the bank bits are RP0 and RP1 of STATUS
// (and IRP); on the 12-bit cores bits 5 and 6 of FSR, which any other
// write of FSR changes too (a pointer loaded for INDF: known after a load
// of a known number, else unknown), as may a write through INDF.
//
// The generator forgets the bank bits (RP0, RP1 and IRP of STATUS) at every
// label, so the first access after a label selects its bank again even when
// every way into the label arrives with that bank selected. This pass sees
// the whole function: it follows the three bits along the code, meets the
// states of every jump to a label and of the line falling into it, and
// deletes a bcf or bsf of one of the bits that already holds the value it
// sets. W is followed the same way: a movlw of the constant W holds on every
// way in is deleted too (movlw touches no flag), and on the mid-range cores
// PCLATH: a store of W into PCLATH where it holds that constant already (a
// table's page set again) goes, with the load of W before it when nothing
// reads W after. Across calls: a call
// returns with the bits its function leaves on every return, or with the
// bits it had where the function leaves those it was entered with (a call
// of a constant table's dispatcher with the bits it had; a call through a
// pointer with the bits all the functions it may reach agree on), and a
// function that only calls the pass reads reach starts with the bits all
// those calls arrive with (rounds over the whole program, see
// peep_defer_end). It is conservative: a function whose flow it cannot see
// whole (a computed jump other than a switch's table, a jump to a label
// outside it other than a function's, a label named other than by a jump,
// a psect switch, an instruction it does not know) or whose cycles are
// counted (a delay) is left as it was, and its calls arrive with bits
// unknown; an instruction that follows a skip is never deleted (the skip
// would then skip the next one instead).
#include "kestrel.h"
#include "select.h"
#include "peep/asmline.h"
#include "banksel.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct bits_state {
    int8_t bit[3] = {BIT_TOP, BIT_TOP, BIT_TOP};   // RP0, RP1, IRP
    std::string w = W_TOP;
    std::string pclath = W_TOP;   // mid-range: the constant PCLATH holds, as W's
    // the registers (normalised operand texts) that hold W's value, and
    // whether the Z flag says whether W is zero; TOP: not reached yet
    bool regs_top = true;
    std::set<std::string> regs;
    int8_t zw = BIT_TOP;
    bool operator==(const bits_state &o) const
    {
        return bit[0] == o.bit[0] && bit[1] == o.bit[1] && bit[2] == o.bit[2] && w == o.w && pclath == o.pclath &&
               regs_top == o.regs_top && regs == o.regs && zw == o.zw;
    }
};

bits_state all_unknown()
{
    bits_state s;
    for (int8_t &b : s.bit)
        b = BIT_UNKNOWN;
    s.w.clear();
    s.pclath.clear();
    s.regs_top = false;
    s.zw = 0;
    return s;
}

bits_state meet(const bits_state &a, const bits_state &b)
{
    bits_state r;
    for (int i = 0; i < 3; i++)
        r.bit[i] = a.bit[i] == BIT_TOP ? b.bit[i] : b.bit[i] == BIT_TOP || a.bit[i] == b.bit[i] ? a.bit[i]
                                                                                              : BIT_UNKNOWN;
    r.w = a.w == W_TOP ? b.w : b.w == W_TOP || a.w == b.w ? a.w : std::string();
    r.pclath = a.pclath == W_TOP ? b.pclath : b.pclath == W_TOP || a.pclath == b.pclath ? a.pclath : std::string();
    if (a.regs_top || b.regs_top) {
        r.regs_top = a.regs_top && b.regs_top;
        r.regs = a.regs_top ? b.regs : a.regs;
    } else {
        r.regs_top = false;
        for (const std::string &x : a.regs)
            if (b.regs.count(x))
                r.regs.insert(x);
    }
    r.zw = a.zw == BIT_TOP ? b.zw : b.zw == BIT_TOP || a.zw == b.zw ? a.zw : 0;
    return r;
}


// ---------------------------------------------------------------------------
// registers that hold W's value
// ---------------------------------------------------------------------------
// A register is followed by its operand text made one (a name and the sum
// of its offsets: ??_f+1+1 and ??_f+2 are one byte). Only the program's
// own memory is followed: names of objects (an underscore) and of frame
// blocks (a question mark), btemp's bytes, never a volatile or absolute object's (an
// interrupt or the hardware may change it, or two names share it) nor a
// special register. Frame blocks of different functions may overlap (the
// compiled stack): a write to one forgets every other function's.

std::unordered_set<std::string> untracked_names;   // volatile and absolute objects
static std::unordered_set<std::string> untracked_keys;   // the bytes of volatile autos and parameters

// The key of a followed register, "" for one not followed.
std::string reg_key(const std::string &reg)
{
    // (btemp: the bytes of common memory objects are held in, liverange.cpp)
    bool btemp = reg.compare(0, 5, "btemp") == 0 && (reg.size() == 5 || reg[5] == '+');
    if (reg.empty() || (reg[0] != '_' && reg[0] != '?' && !btemp))
        return "";
    size_t i = 0;
    while (i < reg.size() && reg[i] != '+' && asm_name_char(reg[i]))
        i++;
    std::string name = reg.substr(0, i);
    if (untracked_names.count(name))
        return "";
    unsigned long sum = 0;
    while (i < reg.size()) {
        if (reg[i] != '+')
            return "";
        size_t e = ++i;
        while (e < reg.size() && isalnum((unsigned char)reg[e]))
            e++;
        std::string k = constant_text(reg.substr(i, e - i));
        if (k.empty() || !isdigit((unsigned char)k[0]) || k != constant_text(k))
            return "";
        std::string t = reg.substr(i, e - i);   // the offset's own value, not cut to a byte
        int base = 10;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
            base = 16, t = t.substr(2);
        else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H'))
            base = 16, t.pop_back();
        char *end = nullptr;
        unsigned long v = strtoul(t.c_str(), &end, base);
        if (!end || *end)
            return "";
        sum += v;
        i = e;
    }
    std::string key = name + "+" + std::to_string(sum);
    return untracked_keys.count(key) ? "" : key;
}

std::string key_base(const std::string &key)
{
    return key.substr(0, key.rfind('+'));
}

// A register written: what held W's value there and wherever it may lie
// does no more. An operand this pass cannot name may lie anywhere.
void forget_written(const std::string &reg, bits_state *s)
{
    if (s->regs_top)
        return;
    std::string key = reg_key(reg);
    if (key.empty()) {
        bool named = !reg.empty() && (isalpha((unsigned char)reg[0]) || reg[0] == '_' || reg[0] == '?');
        for (char c : reg)
            named = named && asm_name_char(c);
        if (is_indf(reg) || !named)
            s->regs.clear();
        return;
    }
    std::string base = key_base(key);
    for (auto it = s->regs.begin(); it != s->regs.end();) {
        std::string b = key_base(*it);
        bool alias = *it == key || (base[0] == '?' && b[0] == '?' && b != base);
        it = alias ? s->regs.erase(it) : std::next(it);
    }
}

// Operations whose result sets Z.
bool sets_z(const std::string &op)
{
    static const char *const ops[] = {"addwf", "andwf", "comf",  "decf",  "incf",  "iorwf", "movf",
                                      "subwf", "xorwf", "addlw", "sublw", "andlw", "iorlw", "xorlw"};
    for (const char *o : ops)
        if (op == o)
            return true;
    return false;
}

// `keep_z`: a load of W from a register that holds it, whose Z is read by
// nothing: the load is deleted, so Z keeps what it said before.
void track_w(const asm_line &l, bits_state *s, bool keep_z)
{
    if (l.kind != LK_INSN || s->regs_top)
        return;
    const std::string &op = l.op;
    if (l.what == IK_CALL) {
        s->regs.clear();
        s->zw = 0;
        return;
    }
    if (op == "movlw") {
        s->regs.clear();
        s->zw = 0;
        return;
    }
    if (op == "clrw") {
        s->regs.clear();
        s->zw = 1;
        return;
    }
    if (op == "addlw" || op == "sublw" || op == "andlw" || op == "iorlw" || op == "xorlw") {
        s->regs.clear();
        s->zw = 1;
        return;
    }
    if (op == "movwf") {
        if (asm_is_status(l.reg))
            s->zw = 0;
        forget_written(l.reg, s);   // aliases now hold W too, but the key's
        std::string key = reg_key(l.reg);
        if (!key.empty())
            s->regs.insert(key);
        return;
    }
    if (op == "clrf") {
        forget_written(l.reg, s);
        s->zw = 0;
        return;
    }
    if (op == "bcf" || op == "bsf") {
        if (asm_is_status(l.reg)) {
            if (l.bitno == "2" || l.bitno == "Z" || l.bitno == "z")   // Z set by hand
                s->zw = 0;
            return;
        }
        forget_written(l.reg, s);
        return;
    }
    if (op == "btfsc" || op == "btfss" || op == "nop" || op == "clrwdt" || op == "pagesel" || op.empty())
        return;
    if (l.what == IK_JUMP || l.what == IK_LEAVE || l.what == IK_NEXT)
        return;
    // the file operations
    if (op == "movf" && l.to_w) {
        std::string key = reg_key(l.reg);
        bool held = !key.empty() && s->regs.count(key);
        if (!held) {   // else W keeps its value, and its registers
            s->regs.clear();
            if (!key.empty())
                s->regs.insert(key);
        }
        if (!(held && keep_z))
            s->zw = 1;
        return;
    }
    if (op == "movf") {   // movf R,f: Z from R
        s->zw = s->regs.count(reg_key(l.reg)) && !reg_key(l.reg).empty() ? 1 : 0;
        return;
    }
    if (l.to_w) {
        s->regs.clear();
        s->zw = sets_z(op) ? 1 : 0;
        return;
    }
    forget_written(l.reg, s);
    if (asm_is_status(l.reg) || sets_z(op))
        s->zw = 0;
}

// The routines the generator writes itself that return with the bank bits
// as they were: the dispatchers of the constant tables, a computed jump to
// a retlw.
bool keeps_bank_bits(const std::string &routine)
{
    if (routine == "stringtab")
        return true;
    // a 12-bit far table's block dispatcher (table@dN): pagesel, a jump
    // to a retlw
    size_t d = routine.rfind("@d");
    if (fsr_banks() && d != std::string::npos && d + 2 < routine.size() &&
        routine.find_first_not_of("0123456789", d + 2) == std::string::npos)
        return true;
    if (routine.compare(0, 9, "stringdir") != 0)
        return false;
    for (size_t i = 9; i < routine.size(); i++)
        if (!isdigit((unsigned char)routine[i]))
            return false;
    return true;
}

// What PCLATH holds after the line, from the state before it: a store of a
// known W, a clear, a call of a constant table's dispatcher (which jumps
// with it) or of a function that leaves a known value; else unknown where
// the line may change it. (A write through INDF is taken to reach neither
// PCLATH nor STATUS: the program's pointers reach its objects.)
std::string pclath_after(const asm_line &l, const bits_state &s)
{
    if (fsr_banks() || l.kind != LK_INSN)
        return s.pclath;
    if (l.what == IK_CALL) {
        if (l.op == "call" && l.reg.compare(0, 9, "stringdir") == 0 && keeps_bank_bits(l.reg))
            return s.pclath;
        const std::string *left = l.op == "call" ? idt_find(exit_pclath, bank_name_find(l.reg)) : nullptr;
        if (left && *left == PCLATH_ENTRY)
            return s.pclath;
        return left ? *left : std::string();
    }
    if (l.op == "pagesel")
        return "";
    if (!asm_is_pclath(l.reg) || l.op == "btfsc" || l.op == "btfss" || l.to_w)
        return s.pclath;
    if (l.op == "movwf")
        return s.w == W_TOP ? std::string() : s.w;
    return l.op == "clrf" ? "0" : "";
}

void step(const asm_line &l, bits_state *s, bool keep_z)
{
    std::string pclath = pclath_after(l, *s);
    track_w(l, s, keep_z);
    if (l.what == IK_SET_BIT)
        s->bit[l.bit] = (int8_t)l.value;
    else if (l.what == IK_STATUS || l.what == IK_CALL) {
        std::array<int8_t, 3> bits_before = {s->bit[0], s->bit[1], s->bit[2]};
        std::string w = s->w;
        *s = all_unknown();
        if (l.what == IK_STATUS && !l.writes_w)
            s->w = w;
        if (l.what == IK_CALL && keeps_bank_bits(l.reg))
            for (int b = 0; b < 3; b++)
                s->bit[b] = bits_before[b];
        else if (l.what == IK_CALL)   // a call returns with the bits its function leaves
            if (const std::array<int8_t, 3> *leaves = idt_find(exit_bits, bank_name_find(l.reg)))
                for (int b = 0; b < 3; b++)
                    s->bit[b] = (*leaves)[b] == BIT_ENTRY ? bits_before[b] : (*leaves)[b];
    } else if (l.what == IK_FSR) {
        int v = l.fsr == FSR_ZERO ? 0 : -1;
        bool number = l.fsr == FSR_FROM_W && !s->w.empty() && s->w != W_TOP;
        for (char c : s->w)
            number = number && isdigit((unsigned char)c);
        if (number)
            v = atoi(s->w.c_str());
        for (int b = 0; b < 2; b++)
            s->bit[b] = v < 0 ? BIT_UNKNOWN : (int8_t)((v >> (5 + b)) & 1);
    } else if (l.what == IK_LOAD_W)
        s->w = l.constant;
    if (l.writes_w)
        s->w.clear();
    s->pclath = pclath;
}

// (A name that has no id is one no round asks for: the held-back
// functions' names all have theirs before the rounds start.)
void note_names(std::string_view raw)
{
    for_each_name(raw, [](std::string_view name) {
        uint32_t id = bank_name_find(name);
        if (id == NO_NAME)
            return;
        ids_add(named_otherwise, id);
        if (calls_logged)
            calls_logged->named.push_back(id);
    });
}

// The bits a call or jump to `target` arrives with, met into what the
// other calls to it arrive with; PCLATH's only for a plain call or goto
// (fcall and ljmp set its page bits on the way).
void note_call(const std::string &target, const bits_state &s, bool plain)
{
    uint32_t id = bank_name_find(target);
    if (id == NO_NAME)
        return;
    call_met c = {id, {}, !plain || s.pclath == PCLATH_ENTRY ? std::string() : s.pclath};
    for (int b = 0; b < 3; b++)
        c.bits[b] = s.bit[b] == BIT_ENTRY ? BIT_UNKNOWN : s.bit[b];   // (the caller's entry: no value here)
    meet_call_bits(idt_at(call_bits, id, {BIT_TOP, BIT_TOP, BIT_TOP}), c.bits);
    meet_call_pclath(idt_at(call_pclath, id, std::string(W_TOP)), c.pclath);
    if (calls_logged)
        calls_logged->calls.push_back(std::move(c));
}

bool is_z_bit(const std::string &bitno) { return bitno == "2" || bitno == "Z" || bitno == "z"; }

// A call of a C function (a name with an underscore): Z carries nothing
// into it (no function reads Z before it sets it) and nothing out of it
// (a caller tests a value it gets back, never Z), so for Z the call is a
// write. Any other call may read it.
bool calls_c_function(const asm_line &l) { return l.what == IK_CALL && !l.reg.empty() && l.reg[0] == '_'; }

// Whether the instruction may read Z: a test of it, any other read of
// STATUS, a call of code other than a C function's or a constant table's
// dispatcher (which jumps on W and returns with retlw) and a way out of the
// function (the code there is not seen).
bool reads_z(const asm_line &l)
{
    if (l.what == IK_CALL)
        return !calls_c_function(l) && !keeps_bank_bits(l.reg);
    if (l.what == IK_LEAVE)
        return true;
    static const char *const file_ops[] = {"addwf", "andwf", "comf",   "decf",   "incf",  "iorwf", "movf",  "rlf",
                                           "rrf",   "subwf", "swapf",  "xorwf",  "decfsz", "incfsz", "btfsc", "btfss"};
    bool file_op = false;
    for (const char *o : file_ops)
        file_op = file_op || l.op == o;
    if (!file_op || !asm_is_status(l.reg))   // (a literal's operand is no register)
        return false;
    if (l.op == "btfsc" || l.op == "btfss")
        return is_z_bit(l.bitno);
    return true;
}

bool writes_z(const asm_line &l)
{
    if (l.op == "bcf" || l.op == "bsf")
        return asm_is_status(l.reg) && is_z_bit(l.bitno);
    return sets_z(l.op) || l.op == "clrf" || l.op == "clrw" || (l.op == "movwf" && asm_is_status(l.reg)) ||
           calls_c_function(l);
}

// For every instruction, whether Z may be read after it before it is
// written again: followed backwards from the reads, over jumps and skips,
// until nothing changes.
std::vector<bool> z_live_after(const std::vector<asm_line> &lines,
                               const std::map<std::string, size_t, std::less<>> &label_at)
{
    size_t n = lines.size();
    std::vector<bool> in(n + 1, false), after(n, false);
    in[n] = true;   // falling off the text: unknown code
    std::vector<size_t> next_insn(n + 1, n);
    for (size_t i = n; i-- > 0;)
        next_insn[i] = lines[i].kind == LK_INSN ? i : next_insn[i + 1];
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = n; i-- > 0;) {
            const asm_line &l = lines[i];
            bool live;
            if (l.kind != LK_INSN) {
                live = in[i + 1];
            } else {
                bool out;
                if (l.what == IK_LEAVE || l.what == IK_TABLE_JUMP)
                    out = true;
                else if (l.what == IK_JUMP)
                    out = in[label_at.at(l.label)];
                else {
                    out = in[i + 1];
                    size_t skipped = next_insn[i + 1];
                    if (l.skips && skipped < n)
                        out = out || in[skipped + 1];
                }
                after[i] = out;
                live = reads_z(l) || (!writes_z(l) && out);
            }
            if (live != in[i]) {
                in[i] = live;
                changed = true;
            }
        }
    }
    return after;
}

// Whether W is read after line i before it is loaded afresh: followed
// along the lines that run on, up to a label, a jump, a call or a skip
// (read, as far as this knows). A load of the constant `held` is a read:
// the pass deletes it where W holds that constant already.
bool w_read_after(const std::vector<asm_line> &lines, size_t i, const std::string &held)
{
    static const char *const reads[] = {"addwf", "andwf", "iorwf", "subwf", "xorwf", "movwf", "addlw",
                                        "andlw", "iorlw", "sublw", "xorlw", "option", "tris"};
    for (size_t k = i + 1; k < lines.size(); k++) {
        const asm_line &l = lines[k];
        if (l.kind == LK_LABEL)
            return true;
        if (l.kind != LK_INSN || l.removed)
            continue;
        for (const char *r : reads)
            if (l.op == r)
                return true;
        if (l.what != IK_PLAIN && l.what != IK_SET_BIT && l.what != IK_LOAD_W)
            return true;
        if (l.skips || (l.what == IK_LOAD_W && l.constant == held))
            return true;
        if (l.what == IK_LOAD_W || l.op == "clrw" || l.to_w)
            return false;
    }
    return true;
}

// A psect line (a 12-bit entry stub's): the line after it is no place the
// line before it runs on into.
bool psect_switch(const asm_line &l) { return l.kind == LK_OTHER && l.op == "psect"; }

// The line of the label a jump at line i goes to when that label follows
// it with no instruction between (the jump does what falling through does),
// else SIZE_MAX.
size_t jump_to_next_label(const std::vector<asm_line> &lines, size_t i)
{
    if (lines[i].kind != LK_INSN || lines[i].what != IK_JUMP || lines[i].removed)
        return SIZE_MAX;
    for (size_t k = i + 1; k < lines.size() && lines[k].kind != LK_INSN && !psect_switch(lines[k]); k++)
        if (lines[k].kind == LK_LABEL && lines[k].label == lines[i].label)
            return k;
    return SIZE_MAX;
}

// A clear of the bank bits at main's end, right before its jump back to
// the start-up code (STATUS on the mid-range cores, FSR on the 12-bit
// ones, which have four banks at most here), where the bits it clears are
// known clear already: the start-up code needs nothing else of it (it
// writes FSR before it reads it and reads no flag; on the 12-bit cores
// the clear of STATUS before it, which sets the page bits, stays).
static bool clears_clear_bank_bits(const std::vector<asm_line> &lines, size_t i, const bits_state &s)
{
    const asm_line &l = lines[i];
    bool clears = l.op == "clrf" && (fsr_banks() ? l.what == IK_FSR && l.fsr == FSR_ZERO && chip.banks <= 4
                                                 : l.what == IK_STATUS);
    for (int b = 0; clears && b < (fsr_banks() ? 2 : 3); b++)
        clears = s.bit[b] == 0;
    size_t k = i + 1;
    while (clears && k < lines.size() && lines[k].kind == LK_OTHER && !psect_switch(lines[k]))
        k++;
    return clears && k < lines.size() && lines[k].kind == LK_INSN && lines[k].what == IK_LEAVE &&
           lines[k].label == "start";
}

// Bank selections at the head of a loop that the way falling into it
// lacks, where every jump back to the loop's label arrives with the bits
// they select: moved before the label, on the way in, so that the loop no
// longer selects them on every pass (the label is then known to have them,
// and the pass run again deletes what selects them again). Only where no
// jump from before reaches the label, the way in is no skip's and the
// selections come before anything else after the label (a jump to the
// label just before it, which the pass deletes, falls in as the line above
// does). The lines of the text without them and with them moved, or empty
// when none moves.
std::string hoist_loop_selects(const std::vector<asm_line> &lines, const std::vector<std::string_view> &raw,
                               const std::vector<bits_state> &before, const std::vector<bool> &timed)
{
    std::vector<size_t> moved_to(lines.size(), SIZE_MAX);   // the label a selection goes before
    bool any = false;
    // by label: the lines that jump to it or may (a table), in order, read
    // once instead of the whole text again at every label
    std::unordered_map<std::string_view, std::vector<size_t>> ways_to;
    for (size_t k = 0; k < lines.size(); k++) {
        const asm_line &j = lines[k];
        if (j.kind == LK_INSN && (j.what == IK_JUMP || j.what == IK_TABLE_JUMP))
            ways_to[j.label].push_back(k);
        for (const std::string &t : j.targets)
            if (std::vector<size_t> &at = ways_to[t]; at.empty() || at.back() != k)
                at.push_back(k);
    }
    static const std::vector<size_t> none;
    size_t prev = lines.size();   // the instruction before, none after a label
    bool prev_skips = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const asm_line &l = lines[i];
        if (l.kind == LK_INSN) {
            prev_skips = prev < lines.size() && lines[prev].skips;
            prev = i;
            continue;
        }
        if (psect_switch(l))
            prev = lines.size();
        if (l.kind != LK_LABEL)
            continue;
        size_t falls = prev;
        prev = lines.size();
        if (falls == lines.size() || prev_skips || timed[falls])
            continue;
        const asm_line &f = lines[falls];
        bool to_next = jump_to_next_label(lines, falls) == i;
        if (((f.what == IK_JUMP || f.what == IK_LEAVE || f.what == IK_TABLE_JUMP) && !to_next) || f.skips)
            continue;
        auto found = ways_to.find(l.label);
        const std::vector<size_t> &ways = found == ways_to.end() ? none : found->second;
        size_t w = 0;
        bool from_before = false;
        for (; w < ways.size() && ways[w] < i; w++)
            from_before |= ways[w] != falls && lines[ways[w]].kind == LK_INSN && lines[ways[w]].label == l.label &&
                           (lines[ways[w]].what == IK_JUMP || lines[ways[w]].what == IK_TABLE_JUMP);
        bits_state back;   // met over the jumps back (a table's jump to it: nothing known)
        bool any_back = false;
        for (; w < ways.size(); w++) {   // (line i, a label, is none of them)
            const asm_line &j = lines[ways[w]];
            if (j.kind == LK_INSN && j.what == IK_JUMP && j.label == l.label)
                back = meet(back, before[ways[w]]), any_back = true;
            for (const std::string &t : j.targets)
                if (t == l.label)
                    back = all_unknown();
        }
        if (from_before || !any_back)
            continue;
        bits_state in = before[falls];
        if (!to_next)
            step(f, &in, false);
        for (size_t k = i + 1; k < lines.size() && lines[k].kind != LK_LABEL; k++) {
            const asm_line &s = lines[k];
            if (s.kind == LK_OTHER)
                continue;
            if (s.what != IK_SET_BIT || s.removed || timed[k])
                break;
            if (back.bit[s.bit] == s.value && in.bit[s.bit] != s.value) {
                moved_to[k] = i;
                any = true;
            }
        }
    }
    if (!any)
        return "";
    std::map<size_t, std::string> ahead;   // by label: the lines moved before it
    for (size_t k = 0; k < lines.size(); k++)
        if (moved_to[k] != SIZE_MAX)
            ahead[moved_to[k]].append(raw[k]).append("\n");
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (auto it = ahead.find(i); it != ahead.end())
            out += it->second;
        size_t target = jump_to_next_label(lines, i);   // (it would jump over the lines moved)
        if (moved_to[i] == SIZE_MAX && !(target != SIZE_MAX && ahead.count(target)))
            out.append(raw[i]).append("\n");
    }
    return out;
}

// A table's page set again where PCLATH holds it already goes, and the
// load of W for it when nothing reads W before it is loaded again.
void drop_pclath_stores(std::vector<asm_line> &lines, const std::vector<bits_state> &before,
                        const std::vector<bool> &timed)
{
    bool after_skip = false;
    size_t last = lines.size();   // the instruction before
    for (size_t i = 0; i < lines.size(); i++) {
        asm_line &l = lines[i];
        if (l.kind == LK_LABEL)
            last = lines.size();
        if (l.kind != LK_INSN)
            continue;
        const bits_state &s = before[i];
        bool again = l.op == "movwf" && asm_is_pclath(l.reg) && s.pclath != W_TOP && !s.pclath.empty() &&
                     s.pclath == s.w;
        if (again && !after_skip && !timed[i]) {
            l.removed = true;
            bool load_before = last < lines.size() && lines[last].what == IK_LOAD_W && !timed[last];
            bool skipped = false;
            for (size_t k = last; load_before && k-- > 0;)
                if (lines[k].kind != LK_OTHER) {
                    skipped = lines[k].kind == LK_INSN && lines[k].skips;
                    break;
                }
            if (load_before && !skipped && !w_read_after(lines, i, lines[last].constant))
                lines[last].removed = true;
        }
        after_skip = l.skips;
        last = i;
    }
}

} // namespace

id_table<std::array<int8_t, 3>> exit_bits, entry_bits, call_bits;
id_table<std::string> exit_pclath, entry_pclath, call_pclath;
std::vector<cg_symbol *> functions_by_id;
std::vector<uint8_t> named_otherwise;
call_log *calls_logged;
bool main_enters_bank0;

void meet_call_bits(std::array<int8_t, 3> &into, const std::array<int8_t, 3> &at)
{
    for (int b = 0; b < 3; b++)
        if (at[b] != BIT_TOP)
            into[b] = into[b] == BIT_TOP || into[b] == at[b] ? at[b] : BIT_UNKNOWN;
}

void meet_call_pclath(std::string &into, const std::string &at)
{
    if (at != W_TOP)
        into = into == W_TOP || into == at ? at : std::string();
}

void peep_main_enters_bank0() { main_enters_bank0 = true; }

// Whether objects of type t may change or be read behind the code's back.
static bool type_volatile(type_desc *t, int depth)
{
    for (; t && depth < 32; t = t->sub, depth++) {
        if (type_qualifiers(t) & Q_VOLATILE)
            return true;
        type_desc *u = type_unqualify(t);
        if (u && u->kind == TY_STRUCT && u->tag && u->tag->members)
            for (uint32_t i = 0; i < vec_count(u->tag->members); i++)
                if (type_volatile(((cg_symbol *)vec_get(u->tag->members, i))->type, depth + 1))
                    return true;
        if (!u || u->kind == TY_POINTER || u->kind == TY_FUNCTION)
            return false;
    }
    return false;
}

static void note_untracked(cg_symbol *s, void *)
{
    // a function's autos and parameters lie deeper than the walk of the
    // names goes: its own lists name them, and a volatile one's bytes are
    // not followed where its function's blocks hold them (the block's
    // other bytes still are)
    for (vector_t *list : {s->autos, s->params})
        for (uint32_t i = 0; sym_is_function(s) && list && i < vec_count(list); i++) {
            cg_symbol *a = (cg_symbol *)vec_get(list, i);
            if (a->owner != s || !type_volatile(a->type, 0))
                continue;
            untracked_names.insert(sym_asm_name(a));
            std::string block = (frame_object_in_autos(a) ? "??" : "?") + std::string(sym_asm_name(s)) + "+";
            for (uint32_t k = 0; k < type_size(a->type); k++)
                untracked_keys.insert(block + std::to_string(a->frame_offset + k));
        }
    if (!(s->flags & (SF_ABSOLUTE | SF_FROM_ASM | SF_UNDEF)) && !type_volatile(s->type, 0))
        return;
    untracked_names.insert(sym_asm_name(s));
}

static bool untracked_known;

// Whether a function's statements hold in-line assembly (or the function
// is not one the pass knows).
static bool written_with_assembly(const char *function_name)
{
    uint32_t id = bank_name_find(function_name);
    cg_symbol *f = id < functions_by_id.size() ? functions_by_id[id] : nullptr;
    // (its statements may be given back by now: the answer was kept)
    return !f || !f->func || func_has_assembly(f->func);
}

void peep_reset()
{
    untracked_names.clear();
    untracked_keys.clear();
    untracked_known = false;
    exit_bits = {};
    functions_by_id.clear();
    entry_bits = {};
    call_bits = {};
    exit_pclath = {};
    entry_pclath = {};
    call_pclath = {};
    named_otherwise.clear();
    calls_logged = nullptr;
    bank_names_reset();
    main_enters_bank0 = false;
}

std::string peep_bank_selects(const std::string &text, const char *function_name)
{
    if (!untracked_known) {
        sym_visit_all(note_untracked, nullptr);
        untracked_known = true;
    }
    std::vector<std::string_view> raw;   // (in place: the text outlives the pass)
    for_each_line(text, [&](std::string_view line) { raw.push_back(line); });
    // a text the pass does not read: the calls in it arrive with bits it
    // does not know
    auto left_alone = [&]() {
        for (std::string_view line : raw)
            note_names(line);
        return text;
    };
    std::vector<asm_line> lines(raw.size());
    std::map<std::string, size_t, std::less<>> labels;   // defined in the function: their lines
    // a delay counts the cycles of its lines, the selections it makes among
    // them: they all stay, read for the bits they leave
    std::vector<bool> timed(raw.size());
    bool in_timed = false;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i].find(TIMED_CODE_MARK) != std::string::npos)
            in_timed = true;
        else if (raw[i].find(TIMED_CODE_END) != std::string::npos)
            in_timed = false;
        timed[i] = in_timed;
    }
    if (in_timed)
        return left_alone();
    for (size_t i = 0; i < raw.size(); i++) {
        if (!parse_line(raw[i], &lines[i]))
            return left_alone();
        if (lines[i].kind == LK_LABEL)
            labels[lines[i].label] = i;
    }
    // the jump tables: a movwf pcl, its table's label at once, then the
    // gotos; the jump goes to one of them (a computed jump of another form
    // leaves the text alone)
    std::set<std::string, std::less<>> table_labels;
    std::vector<bool> in_table(lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].kind != LK_INSN || lines[i].what != IK_TABLE_JUMP)
            continue;
        size_t at = i + 1;
        while (at < lines.size() && lines[at].kind == LK_OTHER)
            at++;
        if (at == lines.size() || lines[at].kind != LK_LABEL)
            return left_alone();
        size_t gotos = 0;
        for (size_t k = at + 1; k < lines.size() && (lines[k].kind == LK_OTHER || lines[k].op == "goto"); k++)
            if (lines[k].kind == LK_INSN) {
                if (lines[k].what != IK_JUMP)
                    return left_alone();
                in_table[k] = true;
                gotos++;
            }
        if (!gotos)
            return left_alone();
        lines[i].label = lines[at].label;
        table_labels.insert(lines[at].label);
    }
    // 12-bit: the only psect lines are those of the entry stub, before the
    // code: into jmp_tab, the function's label, the jump to its code, back
    if (fsr_banks()) {
        std::vector<size_t> psects, insns;
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].kind == LK_OTHER && lines[i].op == "psect")
                psects.push_back(i);
            else if (lines[i].kind == LK_INSN && insns.size() < 2)
                insns.push_back(i);
        }
        if (!psects.empty()) {
            bool stub = psects.size() == 2 && raw[psects[0]].find("jmp_tab") != std::string::npos &&
                        !insns.empty() && insns[0] > psects[0] && insns[0] < psects[1] &&
                        (insns.size() < 2 || insns[1] > psects[1]) && lines[insns[0]].what == IK_JUMP;
            if (!stub)
                return left_alone();
        }
    }
    // every jump reaches a label of the function, or leaves it for a function
    // (a name with an underscore) or the start-up code, or for jmptab (a
    // return through the table of return points); on the 12-bit cores also
    // for fptable (a call through a pointer, back at a return point) and for
    // a switch's table in jmp_tab (into the labels it names)
    for (asm_line &l : lines) {
        if (l.kind != LK_INSN || l.what != IK_JUMP || labels.count(l.label))
            continue;
        if (fsr_banks() && low_page_table_targets(l.label, &l.targets)) {
            for (const std::string &t : l.targets)
                if (!labels.count(t))
                    return left_alone();
            l.what = IK_TABLE_JUMP;
            continue;
        }
        // the table of return points keeps the bank bits on both cores
        bool away = l.label == "jmptab" || (fsr_banks() && l.label == "fptable");
        if (l.label[0] != '_' && l.label != "start" && !away)
            return left_alone();
        l.what = IK_LEAVE;
    }
    // a return point is where a jump out comes back (through jmptab), with
    // the bits the function jumped to leaves (where it leaves those it was
    // entered with, those of the jump: `jumped_from`); after a jump to
    // fptable (a call through a pointer on the 12-bit core, whose stubs
    // select banks), or any other way, with nothing known
    std::map<size_t, bits_state> comes_back;
    std::map<size_t, size_t> jumped_from;
    for (size_t i = 0, last = lines.size(); i < lines.size(); i++) {
        if (lines[i].kind == LK_INSN)
            last = i;
        if (lines[i].kind != LK_LABEL || lines[i].label.compare(0, 2, "jr") != 0 || !is_return_point(lines[i].label))
            continue;
        bits_state back = all_unknown();
        if (last < lines.size() && lines[last].what == IK_LEAVE && lines[last].op == "ljmp")
            if (auto *leaves = idt_find(exit_bits, bank_name_find(lines[last].label)); leaves && lines[last].label[0] == '_') {
                for (int b = 0; b < 3; b++)
                    back.bit[b] = (*leaves)[b];
                jumped_from[i] = last;
            }
        comes_back[i] = back;
    }
    // a label must be named by jumps only: any other mention of it (a table,
    // an address taken) hides a way in; a jump table's label is named by
    // the loads of its address too
    for (size_t i = 0; i < raw.size(); i++) {
        if (lines[i].kind == LK_LABEL || (lines[i].kind == LK_INSN && lines[i].what == IK_JUMP))
            continue;
        bool address = lines[i].op == "movlw" || lines[i].op == "addlw";
        bool named = false;
        for_each_name(raw[i], [&](std::string_view name) {
            named = named || (labels.count(name) && !(address && table_labels.count(name)));
        });
        if (named)
            return left_alone();
    }

    std::vector<bool> z_after = z_live_after(lines, labels);
    // a load of W from a register that holds it goes when Z tells whether W
    // is zero already, or when nothing reads Z before it is written again
    auto load_goes = [&](size_t i, const bits_state &s, bool after_skip) {
        const asm_line &l = lines[i];
        std::string key = l.op == "movf" && l.to_w ? reg_key(l.reg) : "";
        return !key.empty() && !after_skip && !s.regs_top && s.regs.count(key) && (s.zw == 1 || !z_after[i]);
    };

    // the states at the labels, met from every way in, until nothing changes
    std::map<std::string, bits_state> jumped;   // met over the jumps to each label
    std::vector<bits_state> before(lines.size());
    bits_state next;   // (kept from line to line: its set's nodes are reused)
    uint32_t self = function_name ? bank_name_find(function_name) : NO_NAME;
    for (bool changed = true; changed;) {
        changed = false;
        bits_state s = all_unknown();   // the function's entry: the bits it is entered with
        bits_state table_state;         // at the jump table's label
        for (int8_t &b : s.bit)
            b = BIT_ENTRY;
        s.pclath = PCLATH_ENTRY;
        if (const std::array<int8_t, 3> *in = idt_find(entry_bits, self))
            for (int b = 0; b < 3; b++)
                if ((*in)[b] != BIT_UNKNOWN)
                    s.bit[b] = (*in)[b];
        if (const std::string *in = idt_find(entry_pclath, self))
            s.pclath = *in;
        bool after_skip = false;
        for (size_t i = 0; i < lines.size(); i++) {
            asm_line &l = lines[i];
            if (l.kind == LK_LABEL) {
                s = meet(s, jumped[l.label]);
                if (auto it = comes_back.find(i); it != comes_back.end()) {
                    bits_state back = it->second;
                    for (int b = 0; b < 3; b++)
                        if (back.bit[b] == BIT_ENTRY)
                            back.bit[b] = before[jumped_from.at(i)].bit[b];
                    s = meet(s, back);
                }
                if (table_labels.count(l.label))
                    table_state = s;
                continue;
            }
            if (l.kind != LK_INSN)
                continue;
            if (in_table[i])
                s = table_state;   // each goto of the table is where the jump may land
            before[i] = s;
            next = s;
            step(l, &next, load_goes(i, s, after_skip));
            if (l.what == IK_JUMP || (l.what == IK_TABLE_JUMP && l.targets.empty())) {
                bits_state m = meet(jumped[l.label], s);
                if (!(m == jumped[l.label])) {
                    jumped[l.label] = m;
                    changed = true;
                }
            }
            // a 12-bit switch table: its addwf pcl,f changes Z, not W
            if (!l.targets.empty()) {
                bits_state into_table = s;
                into_table.zw = into_table.zw == BIT_TOP ? BIT_TOP : 0;
                for (const std::string &t : l.targets) {
                    bits_state m = meet(jumped[t], into_table);
                    if (!(m == jumped[t])) {
                        jumped[t] = m;
                        changed = true;
                    }
                }
            }
            bool ends = l.what == IK_JUMP || l.what == IK_LEAVE || l.what == IK_TABLE_JUMP;
            if (after_skip) {
                if (!ends)
                    s = meet(s, next);   // run or skipped
            } else if (ends) {
                s = bits_state();   // nothing falls through a jump
            } else {
                std::swap(s, next);
            }
            after_skip = l.skips;
        }
    }

    // the bits the calls and the jumps out arrive with; any other mention
    // of a name (an address taken, a table) is a way in not seen here
    for (size_t i = 0; i < lines.size(); i++) {
        const asm_line &l = lines[i];
        if (l.kind != LK_INSN || l.what == IK_JUMP || l.what == IK_TABLE_JUMP)
            continue;
        bool jump_out = l.what == IK_LEAVE && (l.op == "goto" || l.op == "ljmp");
        std::string target = l.what == IK_CALL ? l.reg : jump_out ? l.label : "";
        bool plain = !target.empty();
        for (char c : target)
            plain = plain && asm_name_char(c);
        if (plain)
            note_call(target, before[i], l.op == "call" || l.op == "goto");
        else
            note_names(raw[i]);
    }

    // the bits every return leaves, for the callers (a jump out to other
    // code, or no return at all: nothing known)
    if (function_name) {
        std::array<int8_t, 3> leaves = {BIT_TOP, BIT_TOP, BIT_TOP};
        bool known = true;
        for (size_t i = 0; i < lines.size(); i++) {
            const asm_line &l = lines[i];
            if (l.kind != LK_INSN || l.what != IK_LEAVE)
                continue;
            if (l.op != "return" && l.op != "retlw" && l.label != "jmptab")
                known = false;
            for (int b = 0; b < 3; b++) {
                int8_t at = before[i].bit[b];
                if (at != BIT_TOP)   // (a return no way reaches counts for nothing)
                    leaves[b] = leaves[b] == BIT_TOP || leaves[b] == at ? at : BIT_UNKNOWN;
            }
        }
        // a bit (or PCLATH) left as it came in is taken as such only where
        // the pass sees every write of it: not in-line assembly's, not on a
        // chip of more than four banks (a third bank bit it does not follow)
        bool unseen = written_with_assembly(function_name) || chip.banks > 4;
        for (int8_t &b : leaves)
            if (!known || b == BIT_TOP || (b == BIT_ENTRY && unseen))
                b = BIT_UNKNOWN;
        idt_put(exit_bits, bank_name_id(function_name), leaves);
        std::string pclath = W_TOP;
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].kind == LK_INSN && lines[i].what == IK_LEAVE && before[i].pclath != W_TOP)
                pclath = pclath == W_TOP || pclath == before[i].pclath ? before[i].pclath : std::string();
        if (!known || pclath == W_TOP || (pclath == PCLATH_ENTRY && unseen))
            pclath.clear();
        idt_put(exit_pclath, bank_name_id(function_name), pclath);
    }

    // (once: the text with its loops' selections moved is passed again)
    static bool hoisting;
    if (!hoisting) {
        std::string moved = hoist_loop_selects(lines, raw, before, timed);
        if (!moved.empty()) {
            hoisting = true;
            moved = peep_bank_selects(moved, function_name);
            hoisting = false;
            return moved;
        }
    }
    drop_pclath_stores(lines, before, timed);
    bool after_skip = false;
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        asm_line &l = lines[i];
        if (l.kind == LK_INSN && timed[i]) {
            after_skip = l.skips;
        } else if (l.kind == LK_INSN) {
            const bits_state &s = before[i];
            if (l.what == IK_SET_BIT && !after_skip && s.bit[l.bit] == l.value)
                l.removed = true;
            if (l.what == IK_LOAD_W && !after_skip && s.w != W_TOP && !s.w.empty() && s.w == l.constant)
                l.removed = true;

            // a store of W into a register that holds it
            std::string key = l.op == "movwf" ? reg_key(l.reg) : "";
            if (!key.empty() && !after_skip && !s.regs_top && s.regs.count(key))
                l.removed = true;
            if (load_goes(i, s, after_skip))
                l.removed = true;
            // a jump to the label that follows it (a loop's way into its
            // test right below)
            if (!after_skip && !in_table[i] && jump_to_next_label(lines, i) != SIZE_MAX)
                l.removed = true;
            if (!after_skip && clears_clear_bank_bits(lines, i, s))
                l.removed = true;
            // a test of W for zero where Z says already whether W is zero
            // (iorlw 0 and xorlw 0 change nothing else)
            if ((l.op == "iorlw" || l.op == "xorlw") && constant_text(l.reg) == "0" && !after_skip && !s.regs_top &&
                s.zw == 1)
                l.removed = true;
            after_skip = l.skips;
        }
        if (!l.removed) {
            out += raw[i];
            if (i + 1 < raw.size() || (!text.empty() && text.back() == '\n'))
                out += '\n';
        }
    }
    return out;
}
