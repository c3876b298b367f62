// Stores into a function's own auto block that nothing reads afterwards,
// and (12-bit cores) loads of values W holds already, removed from the
// function's finished text.
//
// Statements are selected one at a time, so a value often goes into a
// temporary or an auto and is taken back out of W by the next statement
// (the bank-selection pass drops that reload): the store stays although no
// instruction reads the byte before it is written again or the function
// returns. This pass follows, backwards over the function's flow (jumps,
// labels and both ways out of a skip), which bytes of the auto block may
// still be read, and deletes a movwf (or a clrf whose Z nothing reads)
// into a byte that may not.
//
// It is conservative: a function whose flow it cannot see whole (a computed
// jump, a label named other than by a jump, a jump out to code that is not
// a function, an instruction or directive it does not know) or whose cycles
// are counted (a delay) is left as it was; so is one that names its own
// block or one of its autos anywhere but as a file register operand (an
// address taken: a pointer may then read any byte). Autos the program may
// reach other than by name (address taken, volatile, named from assembly,
// aggregates) are never followed; an absolute address as an operand may be
// any byte, so it reads them all. A call cannot read the caller's autos,
// and the autos are dead when the function returns (its value goes back in
// W or in its parameter block). An instruction that follows a skip is never
// deleted (the skip would then skip the next one instead).
//
// On the 12-bit cores no other pass looks at the finished text, so this one
// also follows, forwards, which values W holds (bytes of the block, plain
// globals, constants): a load of a value W holds (when nothing reads the Z
// it sets), a movlw of the constant it holds and a store of W into a byte
// that holds it already are deleted. A call, or W given another value,
// leaves it holding nothing known; a write through INDF, or to a name that
// may lie over another, forgets the globals.
#include "kestrel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum tk_kind { TK_NONE, TK_LABEL, TK_INSN };

struct tk_line {
    tk_kind kind = TK_NONE;
    std::string label;          // a label's name, or a jump's target
    bool jump = false;          // goto/ljmp to a label of the function
    bool leaves = false;        // return, or a jump to another function
    bool jump_out = false;      // a jump to another function: its code may run on with the block
    bool skips = false;         // btfsc/btfss/decfsz/incfsz
    int reads = -1, writes = -1;   // the followed byte read or written whole
    bool reads_all = false;     // may read any followed byte
    bool z_read = false, z_written = false;
    bool is_clrf = false;
    // for what W holds: a load of W from a followed byte; W given some
    // other value; a followed byte changed in place; any byte perhaps changed
    int loads = -1, changes = -1;
    bool w_changed = false, changes_all = false;
    std::string op, operand;    // the mnemonic; a file register operand, or movlw's constant
    bool writes_reg = false;    // a file operation that writes its register
};

// A number as an assembler writes it (12, 0Ch, 0xC); -1 when it is none.
long tk_number(std::string t)
{
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        base = 16, t = t.substr(2);
    else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H'))
        base = 16, t.pop_back();
    if (t.empty() || t.size() > 8)
        return -1;
    long v = 0;
    for (char c : t) {
        int d = isdigit((unsigned char)c) ? c - '0' : isxdigit((unsigned char)c) ? tolower(c) - 'a' + 10 : 99;
        if (d >= base)
            return -1;
        v = v * base + d;
    }
    return v;
}

// What the function's text may name: its own block and the names of its
// autos and parameters (equates into the block, or into the parameter block).
struct tk_frame {
    std::string block;                      // ??f
    std::map<std::string, long> names;      // equate name -> its offset in ??f, or -1 (elsewhere)
    std::vector<bool> followed;             // per byte of ??f
    bool c_function = false;                // a C function: its callers read no Z it leaves
};

// A file register operand: the followed byte it names (>= 0); -1 for a
// register that is none of the block's followed bytes; -2 for an absolute
// address (any byte); -3 for a form this pass does not read.
long tk_operand(const std::string &reg, const tk_frame &fr)
{
    size_t i = 0;
    while (i < reg.size() && reg[i] != '+' && asm_name_char(reg[i]))
        i++;
    std::string name = reg.substr(0, i);
    long base;
    if (name.empty())
        return -3;
    if (isdigit((unsigned char)name[0])) {
        if (i != reg.size())
            return -3;
        long v = tk_number(name);
        if (v < 0)
            return -3;
        // the core registers below the general-purpose memory of every bank
        long in_bank = v & 0x7F;
        bool core = chip.family == 1 ? (v & 0x1F) < 7 : in_bank < 12 && in_bank != 7 && in_bank != 8 && in_bank != 9;
        return core ? -1 : -2;
    }
    if (name == fr.block)
        base = 0;
    else if (auto it = fr.names.find(name); it != fr.names.end())
        base = it->second;
    else
        return i == reg.size() || reg[i] == '+' ? -1 : -3;
    long sum = base;
    while (i < reg.size()) {
        if (reg[i] != '+')
            return -3;
        size_t e = ++i;
        while (e < reg.size() && isalnum((unsigned char)reg[e]))
            e++;
        long v = tk_number(reg.substr(i, e - i));
        if (v < 0)
            return -3;
        sum += v;
        i = e;
    }
    if (base < 0)
        return -1;   // the parameter block: the caller's values, never followed
    return sum < (long)fr.followed.size() && fr.followed[sum] ? sum : -1;
}


// The names a text holds, each passed to `seen` until it answers true;
// true then.
template <typename F> bool tk_any_name(const std::string &text, F seen)
{
    size_t p = 0;
    while (p < text.size()) {
        size_t e = p;
        while (e < text.size() && asm_name_char(text[e]))
            e++;
        if (e > p && seen(text.substr(p, e - p)))
            return true;
        p = e + (e == p);
    }
    return false;
}

// Whether a text (an operand that is not a file register) names the block
// or one of the function's own names.
bool tk_mentions_frame(const std::string &text, const tk_frame &fr)
{
    return tk_any_name(text, [&](const std::string &w) { return w == fr.block || fr.names.count(w) > 0; });
}

// Reads one line; false when the pass does not know it.
bool tk_parse(const std::string &raw, const tk_frame &fr, tk_line *out)
{
    std::string text = raw.substr(0, raw.find(';'));
    std::string t = asm_trim(text);
    if (t.empty())
        return true;
    if ((text[0] != '\t' && text[0] != ' ') || t.back() == ':') {
        if (t.back() != ':')
            return false;
        out->kind = TK_LABEL;
        out->label = t.substr(0, t.size() - 1);
        for (char c : out->label)
            if (!asm_name_char(c))
                return false;
        return !out->label.empty();
    }
    // the mnemonic in lower case, and the operands without blanks
    std::string op, compact;
    size_t k = 0;
    for (; k < t.size() && t[k] != ' ' && t[k] != '\t'; k++)
        op += (char)tolower((unsigned char)t[k]);
    for (; k < t.size(); k++)
        if (t[k] != ' ' && t[k] != '\t')
            compact += t[k];
    size_t comma = compact.find(',');
    std::string reg = compact.substr(0, comma);
    std::string dest = comma == std::string::npos ? "" : compact.substr(comma + 1);
    // a psect line moves the code that follows elsewhere (a 12-bit entry
    // stub): control still passes only by the jumps and labels followed,
    // and the line between the two places adds a way, never hides one
    if (op == "line" || op == "file" || op == "global" || op == "signat" || op == "psect")
        return true;
    out->kind = TK_INSN;
    out->op = op;
    out->operand = op == "movlw" ? compact : reg;
    static const char *const literal_ops[] = {"movlw", "addlw", "sublw", "andlw", "iorlw", "xorlw", "retlw"};
    for (const char *n : literal_ops)
        if (op == n) {
            if (tk_mentions_frame(compact, fr))
                return false;   // an address in the block taken
            out->z_written = op != "movlw" && op != "retlw";
            out->w_changed = true;
            out->leaves = op == "retlw";
            out->z_read = out->leaves && !fr.c_function;
            return true;
        }
    static const char *const quiet_ops[] = {"nop", "clrwdt", "pagesel", "clrw", "sleep", "option", "tris"};
    for (const char *n : quiet_ops)
        if (op == n) {
            out->z_written = out->w_changed = op == "clrw";
            return op != "pagesel" || !tk_mentions_frame(compact, fr);
        }
    if (op == "return" || op == "retfie") {
        out->leaves = true;
        out->z_read = op == "retfie" || !fr.c_function;
        return true;
    }
    if (op == "call" || op == "fcall" || op == "lcall") {
        if (tk_mentions_frame(compact, fr))
            return false;
        // a C function neither reads Z on entry nor returns anything in it
        bool c_function = !reg.empty() && reg[0] == '_';
        out->z_written = c_function;
        out->w_changed = true;
        out->z_read = !c_function;
        return true;
    }
    if (op == "goto" || op == "ljmp") {
        // $+1 runs on; a target other than one label's name is not followed
        bool one_name = !compact.empty() && compact.find('$') == std::string::npos &&
                        std::all_of(compact.begin(), compact.end(), asm_name_char);
        out->jump = compact != "$+1";
        out->label = compact;
        return !out->jump || one_name;
    }
    static const char *const bit_ops[] = {"bcf", "bsf", "btfsc", "btfss"};
    static const char *const file_ops[] = {"addwf", "andwf", "comf", "decf",  "incf",   "iorwf",  "movf", "rlf",
                                           "rrf",   "subwf", "swapf", "xorwf", "decfsz", "incfsz", "clrf", "movwf"};
    bool bit = false, file = false;
    for (const char *n : bit_ops)
        bit = bit || op == n;
    for (const char *n : file_ops)
        file = file || op == n;
    if (!bit && !file)
        return false;
    bool to_w = !bit && (dest == "w" || dest == "W" || dest == "0");
    bool writes_reg = op == "bcf" || op == "bsf" || op == "clrf" || op == "movwf" || (file && !to_w && op != "movf");
    if (writes_reg && asm_is_pcl(reg))
        return false;   // a computed jump
    out->skips = op == "btfsc" || op == "btfss" || op == "decfsz" || op == "incfsz";
    out->writes_reg = writes_reg;
    if (asm_is_status(reg)) {
        bool z_bit = dest == "2" || dest == "Z" || dest == "z";
        if (bit) {
            out->z_read = op[1] == 't' && z_bit;
            out->z_written = op[1] != 't' && z_bit;
        } else {
            out->z_read = op != "clrf" && op != "movwf";
            out->z_written = writes_reg;
        }
    }
    static const char *const z_ops[] = {"addwf", "andwf", "comf", "decf", "incf", "iorwf", "movf", "subwf", "xorwf", "clrf"};
    for (const char *n : z_ops)
        out->z_written = out->z_written || op == n;
    long at = tk_operand(reg, fr);
    if (at == -3)
        return false;
    out->is_clrf = op == "clrf";
    out->w_changed = to_w;
    if (at == -2) {
        out->reads_all = op != "clrf" && op != "movwf";
        out->changes_all = writes_reg;
    } else if (at >= 0 && (op == "clrf" || op == "movwf")) {
        out->writes = (int)at;
        out->changes = op == "clrf" ? (int)at : -1;
    } else if (at >= 0) {
        out->reads = (int)at;
        out->loads = op == "movf" && to_w ? (int)at : -1;
        out->w_changed = to_w && out->loads < 0;
        out->changes = writes_reg ? (int)at : -1;
    }
    return true;
}

// The set of followed bytes (and Z, the last member) that may be read
// later, one bit per member.
using tk_set = std::vector<uint64_t>;

void tk_add(tk_set &s, size_t i) { s[i / 64] |= 1ull << (i % 64); }
void tk_del(tk_set &s, size_t i) { s[i / 64] &= ~(1ull << (i % 64)); }
bool tk_has(const tk_set &s, size_t i) { return (s[i / 64] >> (i % 64)) & 1; }
void tk_union(tk_set &into, const tk_set &s)
{
    for (size_t k = 0; k < into.size(); k++)
        into[k] |= s[k];
}

tk_frame tk_frame_of(cg_symbol *f)
{
    tk_frame fr;
    fr.block = std::string("??") + sym_asm_name(f);
    fr.c_function = sym_asm_name(f)[0] == '_';
    fr.followed.assign(frame_auto_side(f), true);
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        bool home = (p->flags & SF_INREG) && p->reg == REG_WREG;
        fr.names[sym_asm_name(p)] = home ? p->frame_offset : -1;
    }
    const uint32_t reached = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM | SF_ABSOLUTE;
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, i);
        fr.names[sym_asm_name(a)] = a->frame_offset;
        if (!(a->flags & reached) && !(type_qualifiers(a->type) & Q_VOLATILE) && !type_is_aggregate(a->type) &&
            !type_is(a->type, TY_ARRAY))
            continue;
        for (uint32_t k = 0; k < type_size(a->type); k++)
            if (a->frame_offset + k < fr.followed.size())
                fr.followed[a->frame_offset + k] = false;
    }
    return fr;
}

// What one line does to W's value, for following what W holds: values
// are numbered (followed bytes of the block, then the program's plain
// globals, then constants), and a set of them is what W holds.
struct tk_w_effect {
    int load = -1;        // movf X,w
    int store = -1;       // movwf X
    int constant = -1;    // movlw k
    int change = -1;      // X written some other way
    bool w_changed = false;
    bool forget_globals = false;   // a write that may reach any global (through INDF, or by another name)
    bool forget_all = false;       // a write to an absolute address
};

// The program's object of that assembler name, when it lies apart from
// every other (not at an absolute address, not named from assembly, and
// defined here); null otherwise.
cg_symbol *tk_object_apart(const std::string &name)
{
    cg_symbol *s = name.empty() || name[0] != '_' ? nullptr : sym_find(name.c_str());
    if (!s || (s->storage != ST_STATIC && s->storage != ST_EXTERN) || strcmp(sym_asm_name(s), name.c_str()) != 0 ||
        (s->flags & (SF_ABSOLUTE | SF_FROM_ASM | SF_UNDEF)))
        return nullptr;
    return s;
}

// The name in an operand, without its offsets.
std::string tk_operand_name(const std::string &reg)
{
    size_t i = 0;
    while (i < reg.size() && reg[i] != '+' && asm_name_char(reg[i]))
        i++;
    return reg.substr(0, i);
}

// A global the 12-bit code may follow: a plain object of the program (no
// volatile one, and no structure) lying apart, whose value only the code
// changes (those cores have no interrupts).
bool tk_plain_global(const std::string &name)
{
    cg_symbol *s = tk_object_apart(name);
    if (!s || (s->flags & SF_EXTREF))
        return false;
    type_desc *t = s->type;
    for (int depth = 0; t && depth < 8; depth++) {
        if (type_qualifiers(t) & Q_VOLATILE)
            return false;
        type_desc *u = type_unqualify(t);
        if (!u || u->kind != TY_ARRAY)
            return u && (u->kind == TY_BASIC || u->kind == TY_POINTER || u->kind == TY_ENUM);
        t = u->sub;
    }
    return false;
}

// A global operand's key (its name and the sum of its offsets), "" when
// it is no followed global.
std::string tk_global_key(const std::string &reg)
{
    std::string name = tk_operand_name(reg);
    size_t i = name.size();
    long sum = 0;
    for (size_t at = i; at < reg.size();) {
        size_t e = at + 1;
        while (e < reg.size() && isalnum((unsigned char)reg[e]))
            e++;
        long v = reg[at] == '+' ? tk_number(reg.substr(at + 1, e - at - 1)) : -1;
        if (v < 0)
            return "";
        sum += v;
        at = e;
    }
    return tk_plain_global(name) ? name + "+" + std::to_string(sum) : "";
}

bool tk_is_indf(const std::string &r) { return r == "indf" || r == "INDF" || tk_number(r) == 0; }

// The numbering of the values: [0, frame) the block's followed bytes,
// [frame, globals_end) the globals, then the constants up to total.
struct tk_values {
    size_t frame = 0, globals_end = 0, total = 0;
};

std::vector<tk_w_effect> tk_w_effects(const std::vector<tk_line> &lines, tk_values *values)
{
    std::map<std::string, int> globals, constants;
    std::vector<std::string> gkey(lines.size()), ckey(lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        const tk_line &l = lines[i];
        if (l.kind != TK_INSN)
            continue;
        if (l.op == "movlw") {
            long v = tk_number(l.operand);
            ckey[i] = v >= 0 ? std::to_string(v & 0xFF) : l.operand;
            constants.emplace(ckey[i], 0);
        } else if (l.reads < 0 && l.writes < 0 && !l.operand.empty()) {
            gkey[i] = tk_global_key(l.operand);
            if (!gkey[i].empty())
                globals.emplace(gkey[i], 0);
        }
    }
    int next = (int)values->frame;
    for (auto &g : globals)
        g.second = next++;
    values->globals_end = (size_t)next;
    for (auto &c : constants)
        c.second = next++;
    values->total = (size_t)next;
    std::vector<tk_w_effect> fx(lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        const tk_line &l = lines[i];
        tk_w_effect &e = fx[i];
        if (l.kind != TK_INSN)
            continue;
        int at = l.reads >= 0 ? l.reads : l.writes >= 0 ? l.writes : gkey[i].empty() ? -1 : globals[gkey[i]];
        e.w_changed = l.w_changed;
        e.forget_all = l.changes_all;
        if (l.op == "movlw") {
            e.constant = constants[ckey[i]];
            e.w_changed = false;
        } else if (l.op == "movf" && at >= 0 && l.loads >= 0) {
            e.load = at;
        } else if (l.op == "movf" && at >= 0 && l.w_changed) {
            e.load = at;   // a followed global loaded
            e.w_changed = false;
        } else if (l.op == "movwf" && at >= 0) {
            e.store = at;
        } else if (l.writes_reg && at >= 0) {
            e.change = at;
        } else if (l.writes_reg && !l.operand.empty()) {
            // a write through INDF, or to a name that may lie over a followed global
            e.forget_globals = tk_is_indf(l.operand) ||
                               (l.operand[0] == '_' && !tk_object_apart(tk_operand_name(l.operand)));
        }
    }
    return fx;
}

// What W holds, followed forwards: the values W is known to hold where each
// line starts. A label that control may enter from outside the text (a
// function's entry, a point a jump-return call comes back to: one no jump
// of the text names) holds nothing known.
std::vector<tk_set> tk_w_holds(const std::vector<tk_line> &lines, const std::vector<tk_w_effect> &fx,
                               const std::vector<std::vector<size_t>> &next,
                               const std::map<std::string, size_t> &labels, const tk_values &values, size_t words)
{
    size_t n = lines.size();
    std::vector<bool> named(n, false), top(n + 1, true);
    for (const tk_line &l : lines)
        if (l.jump)
            named[labels.at(l.label)] = true;
    std::vector<tk_set> holds(n + 1, tk_set(words, 0));
    auto enter = [&](size_t j, const tk_set &s, std::vector<size_t> *work) {
        tk_set m = s;
        if (!top[j])
            for (size_t k = 0; k < words; k++)
                m[k] &= holds[j][k];
        if (top[j] || m != holds[j]) {
            top[j] = false;
            holds[j] = m;
            work->push_back(j);
        }
    };
    std::vector<size_t> work;
    const tk_set nothing(words, 0);
    for (size_t i = 0; i < n; i++) {
        const std::string &name = lines[i].label;
        bool outside = lines[i].kind == TK_LABEL &&
                       (!named[i] || name[0] == '_' || name.compare(0, 6, "entry_") == 0);
        if (i == 0 || outside)
            enter(i, nothing, &work);
    }
    while (!work.empty()) {
        size_t i = work.back();
        work.pop_back();
        if (i >= n)
            continue;
        const tk_w_effect &e = fx[i];
        tk_set s = holds[i];
        if (e.forget_all || e.w_changed)
            s = nothing;
        if (e.forget_globals)   // the constants stay; the block's followed bytes no pointer reaches
            for (size_t k = values.frame; k < values.globals_end; k++)
                tk_del(s, k);
        if (e.change >= 0)
            tk_del(s, (size_t)e.change);
        if (e.load >= 0 && !tk_has(s, (size_t)e.load)) {
            s = nothing;
            tk_add(s, (size_t)e.load);
        }
        if (e.constant >= 0 && !tk_has(s, (size_t)e.constant)) {
            s = nothing;
            tk_add(s, (size_t)e.constant);
        }
        if (e.store >= 0)
            tk_add(s, (size_t)e.store);   // the byte holds W now
        for (size_t j : next[i])
            enter(j, s, &work);
    }
    for (size_t i = 0; i < n; i++)
        if (top[i])
            holds[i] = nothing;   // never reached: nothing is removed there
    return holds;
}

} // namespace

std::string track_dead_stores(const std::string &text, cg_symbol *f)
{
    if (!f || !(run.tracking_limit & TRACK_DEAD_STORES) || (f->flags & SF_REENTRANT))
        return text;
    tk_frame fr = tk_frame_of(f);
    bool any = chip.family == 1;   // (there, W is followed too)
    for (bool b : fr.followed)
        any = any || b;
    if (!any)
        return text;
    std::vector<std::string> raw;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        raw.push_back(line);
    size_t n = raw.size();
    std::vector<tk_line> lines(n);
    std::map<std::string, size_t> labels;
    for (size_t i = 0; i < n; i++) {
        if (raw[i].find(TIMED_CODE_MARK) != std::string::npos || !tk_parse(raw[i], fr, &lines[i]))
            return text;
        if (lines[i].kind == TK_LABEL)
            labels[lines[i].label] = i;
    }
    for (tk_line &l : lines) {
        if (!l.jump || labels.count(l.label))
            continue;
        // main's end restarts the program; another name is code this pass does not see
        if (l.label[0] != '_' && l.label != "start")
            return text;
        l.jump = false;
        l.leaves = true;
        l.jump_out = l.label != "start";
        l.z_read = true;
    }
    // a label named other than by a jump hides a way in
    for (size_t i = 0; i < n; i++) {
        bool named = lines[i].kind != TK_LABEL && !lines[i].jump &&
                     tk_any_name(raw[i].substr(0, raw[i].find(';')),
                                 [&](const std::string &w) { return labels.count(w) > 0; });
        if (named)
            return text;
    }

    size_t members = fr.followed.size() + 1, z = members - 1;
    size_t words = (members + 63) / 64;
    tk_set all(words, 0), none(words, 0);
    for (size_t k = 0; k < members; k++)
        tk_add(all, k);
    // where control goes after each line: the lines it may run next (n: past
    // the text's end, where anything may be read); none after a way out
    std::vector<std::vector<size_t>> next(n);
    size_t following = n;   // the first instruction after the line
    for (size_t i = n; i-- > 0;) {
        const tk_line &l = lines[i];
        if (l.jump)
            next[i] = {labels.at(l.label)};
        else if (l.jump_out)
            next[i] = {n};   // another function's code runs before this one's frame is done with
        else if (!l.leaves)
            next[i] = {i + 1};
        if (l.skips && following < n)
            next[i].push_back(following + 1);
        if (l.kind == TK_INSN)
            following = i;
    }
    // live[i]: the members that may be read from line i on
    std::vector<tk_set> live(n + 1, none), after(n, none);
    live[n] = all;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = n; i-- > 0;) {
            const tk_line &l = lines[i];
            tk_set out = none;
            for (size_t j : next[i])
                tk_union(out, live[j]);
            after[i] = out;
            if (l.writes >= 0)
                tk_del(out, (size_t)l.writes);
            if (l.z_written)
                tk_del(out, z);
            if (l.reads >= 0)
                tk_add(out, (size_t)l.reads);
            if (l.z_read)
                tk_add(out, z);
            if (l.reads_all)
                out = all;
            if (out != live[i]) {
                live[i] = out;
                changed = true;
            }
        }
    }

    // the 12-bit cores' texts pass no other pass that drops a load of W
    // with the value it holds already (one whose Z nothing reads); the
    // stores those loads read may then go too
    // (a movlw of the constant W holds, and a store of W into a global or
    // byte that holds its value already, go as well: neither touches a flag)
    std::vector<tk_set> holds;
    std::vector<tk_w_effect> fx;
    if (chip.family == 1) {
        tk_values values;
        values.frame = fr.followed.size();
        fx = tk_w_effects(lines, &values);
        holds = tk_w_holds(lines, fx, next, labels, values, (values.total + 63) / 64 + 1);
    }
    // The two kinds of removal are made in separate rounds: each is sound
    // alone, not together. A store of W into a byte that holds it already
    // is what makes an earlier store into that byte look dead; removing both
    // loses the value.
    std::vector<bool> held(n, false);
    bool reload_gone = false;
    if (!holds.empty()) {
        bool skipped = false;
        for (size_t i = 0; i < n; i++) {
            if (lines[i].kind != TK_INSN)
                continue;
            if (!skipped) {
                const tk_w_effect &e = fx[i];
                held[i] = (e.load >= 0 && tk_has(holds[i], (size_t)e.load) && !tk_has(after[i], z)) ||
                          (e.constant >= 0 && tk_has(holds[i], (size_t)e.constant)) ||
                          (e.store >= 0 && tk_has(holds[i], (size_t)e.store));
                reload_gone = reload_gone || held[i];
            }
            skipped = lines[i].skips;
        }
    }
    std::string result;
    bool after_skip = false, removed_any = false;
    for (size_t i = 0; i < n; i++) {
        const tk_line &l = lines[i];
        bool dead = false;
        if (l.kind == TK_INSN) {
            if (reload_gone)
                dead = held[i];
            else
                dead = l.writes >= 0 && !after_skip && !tk_has(after[i], (size_t)l.writes) &&
                       !(l.is_clrf && tk_has(after[i], z));
            after_skip = l.skips;
        }
        if (dead) {
            removed_any = true;
            continue;
        }
        result += raw[i];
        if (i + 1 < n || (!text.empty() && text.back() == '\n'))
            result += '\n';
    }
    if (reload_gone)
        return track_dead_stores(result, f);
    return removed_any ? result : text;
}

// The functions whose texts are held back, by assembler name.
static std::map<std::string, cg_symbol *> held_functions;

void track_remember(cg_symbol *f)
{
    held_functions[sym_asm_name(f)] = f;
}

std::string track_function_text(const std::string &text, const char *function_name, cg_symbol *f)
{
    if (!f && function_name)
        if (auto it = held_functions.find(function_name); it != held_functions.end()) {
            f = it->second;
            held_functions.erase(it);
        }
    std::string t = peep_bank_selects(track_dead_stores(text, f), function_name);
    std::string again = track_dead_stores(t, f);
    return again == t ? t : peep_bank_selects(again, function_name);
}
