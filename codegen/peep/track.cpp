// Stores into a function's own auto block or plain globals that nothing
// reads afterwards, loads of W that nothing reads, loads and stores of
// values already there, and jumps that go nowhere, removed from the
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
// Forwards, it follows what is known where each line starts: the values W
// holds (bytes of the block, plain globals, constants) and the constant
// each byte or global holds, the states of every way into a label met. A
// load of a value W holds (when nothing reads the Z it sets), a movlw of
// the constant it holds, a store of W into a byte that holds its value
// already and a clrf of a byte that holds 0 are deleted; a load of a byte
// known to hold a constant becomes a movlw of it where the text then comes
// out shorter (its store goes unread). A call leaves W holding nothing
// known and forgets the globals (the caller's autos stay as they were, but
// for the end of its temporaries where its callees' frames may lie); a
// write through INDF, or to a name that may lie over another, forgets the
// globals; one to an absolute address forgets everything.
//
// Stores into plain globals (no volatile or absolute object, none the
// interrupt code names, none whose address is taken, none the text names
// other than as a file register) are followed backwards like the block's
// bytes: a call, a way out, an access through INDF or an absolute address
// may read any of them. W is followed the same way: a movlw, clrw or load
// of a byte of the block or a plain global whose W (and Z) nothing reads
// goes. Last, a goto of the label that follows and code after a jump or
// return that no way reaches go.
#include "kestrel.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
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
    bool file_op = false;       // a file or bit operation: `operand` is a file register
    bool w_read = false, w_set = false;   // W read (first), W given a new value
    bool call = false;          // a call: the callee may change any global
    bool indirect = false;      // reads or writes through INDF, or an absolute address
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
    std::vector<bool> followed;             // per byte of ??f, then of btemp
    size_t shared_from = 0;                 // the bytes of ??f from here on lie under its callees' frames too
    bool c_function = false;                // a C function: its callers read no Z it leaves
    size_t block_size = 0;                  // bytes of ??f: btemp's follow
    size_t regs_size = 0;                   // bytes of btemp followed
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
    else if (name == "btemp" && fr.regs_size)
        base = (long)fr.block_size;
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
    if (name == fr.block && sum >= (long)fr.block_size)
        return -1;
    return sum < (long)fr.followed.size() && fr.followed[sum] ? sum : -1;
}


// The names a text holds, each passed to `seen` until it answers true;
// true then.
template <typename F> bool tk_any_name(std::string_view text, F seen)
{
    size_t p = 0;
    while (p < text.size()) {
        size_t e = p;
        while (e < text.size() && asm_name_char(text[e]))
            e++;
        if (e > p && seen(std::string(text.substr(p, e - p))))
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

bool tk_is_indf(const std::string &r) { return r == "indf" || r == "INDF" || tk_number(r) == 0; }

// Reads one line; false when the pass does not know it.
bool tk_parse(std::string_view raw, const tk_frame &fr, tk_line *out)
{
    std::string_view text = raw.substr(0, raw.find(';'));
    size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    if (a == std::string_view::npos)
        return true;
    std::string_view t = text.substr(a, b - a + 1);
    if ((text[0] != '\t' && text[0] != ' ') || t.back() == ':') {
        if (t.back() != ':')
            return false;
        out->kind = TK_LABEL;
        out->label.assign(t.substr(0, t.size() - 1));
        for (char c : out->label)
            if (!asm_name_char(c))
                return false;
        return !out->label.empty();
    }
    // the mnemonic in lower case, and the operands without blanks (read
    // in place: every line of every function is read again in each round)
    static std::string op, compact, reg;   // (their buffers kept from line to line)
    op.clear();
    compact.clear();
    size_t k = 0;
    for (; k < t.size() && t[k] != ' ' && t[k] != '\t'; k++)
        op += (char)tolower((unsigned char)t[k]);
    for (; k < t.size(); k++)
        if (t[k] != ' ' && t[k] != '\t')
            compact += t[k];
    size_t comma = compact.find(',');
    reg.assign(compact, 0, comma);
    std::string_view dest = comma == std::string::npos ? std::string_view() : std::string_view(compact).substr(comma + 1);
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
            out->w_changed = out->w_set = true;
            out->w_read = op != "movlw" && op != "retlw";
            out->leaves = op == "retlw";
            out->z_read = out->leaves && !fr.c_function;
            return true;
        }
    static const char *const quiet_ops[] = {"nop", "clrwdt", "pagesel", "clrw", "sleep", "option", "tris"};
    for (const char *n : quiet_ops)
        if (op == n) {
            out->z_written = out->w_changed = out->w_set = op == "clrw";
            out->w_read = op == "option" || op == "tris";
            return op != "pagesel" || !tk_mentions_frame(compact, fr);
        }
    if (op == "return" || op == "retfie") {
        out->leaves = out->w_read = true;
        out->z_read = op == "retfie" || !fr.c_function;
        return true;
    }
    if (op == "call" || op == "fcall" || op == "lcall") {
        if (tk_mentions_frame(compact, fr))
            return false;
        // a C function neither reads Z on entry nor returns anything in it
        bool c_function = !reg.empty() && reg[0] == '_';
        out->z_written = c_function;
        out->w_changed = out->w_set = out->w_read = true;   // (arguments go in W)
        out->call = true;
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
    out->file_op = true;
    out->w_set = to_w;
    out->w_read = op == "addwf" || op == "andwf" || op == "iorwf" || op == "subwf" || op == "xorwf" || op == "movwf";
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
    out->indirect = at == -2 || tk_is_indf(reg);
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

// One set for every line, in one block (a vector of its own per line made
// the passes' allocations grow faster than the program).
struct tk_line_sets {
    size_t words = 0;
    std::vector<uint64_t> bits;
    tk_line_sets(size_t lines, const tk_set &each) : words(each.size())
    {
        bits.reserve(lines * words);
        for (size_t i = 0; i < lines; i++)
            bits.insert(bits.end(), each.begin(), each.end());
    }
    uint64_t *at(size_t i) { return bits.data() + i * words; }
    const uint64_t *at(size_t i) const { return bits.data() + i * words; }
};
bool tk_has(const uint64_t *s, size_t i) { return (s[i / 64] >> (i % 64)) & 1; }

// Where control may go after a line: on, or to its jump's label, and
// after a skip past the next instruction too.
struct tk_next {
    size_t to[2] = {0, 0};
    size_t count = 0;
    void push_back(size_t j) { to[count++] = j; }
    const size_t *begin() const { return to; }
    const size_t *end() const { return to + count; }
};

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
    // btemp's bytes are followed as the block's are: the function's own
    // registers, dead when it returns; a call reads none of them (a callee
    // writes its own, and the caller holds nothing it needs there across
    // the call), but what they held is forgotten (tk_known_step)
    fr.block_size = frame_auto_side(f);
    fr.shared_from = fr.block_size - frame_shared_tail(f);
    fr.regs_size = liverange_btemp_size();
    fr.followed.assign(fr.block_size + fr.regs_size, true);
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        bool home = (p->flags & SF_INREG) && p->reg == REG_WREG && !param_home_in_block(p);
        fr.names[sym_asm_name(p)] = home ? p->frame_offset : -1;
    }
    const uint32_t reached = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM | SF_ABSOLUTE;
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, i);
        if (auto_in_value_slot(a)) {   // (in the parameter block, not followed)
            fr.names[sym_asm_name(a)] = -1;
            continue;
        }
        fr.names[sym_asm_name(a)] = (a->flags & SF_IN_BTEMP) ? (long)fr.block_size + liverange_byte_of(a->reg)
                                                             : a->frame_offset;
        if (!(a->flags & reached) && !(type_qualifiers(a->type) & Q_VOLATILE) && !type_is_aggregate(a->type) &&
            !type_is(a->type, TY_ARRAY))
            continue;
        for (uint32_t k = 0; k < type_size(a->type); k++)
            if (a->frame_offset + k < fr.followed.size())
                fr.followed[a->frame_offset + k] = false;
    }
    return fr;
}

// What one line does to the values followed: values are numbered
// (followed bytes of the block, then the program's plain globals, then
// constants); a set of them is what W holds, and each byte or global may
// hold a known constant.
struct tk_w_effect {
    int load = -1;        // movf X,w
    int store = -1;       // movwf X
    int constant = -1;    // movlw k (clrw: the constant 0)
    int clear = -1;       // clrf X
    int change = -1;      // X written some other way
    bool w_changed = false;
    bool sets_z = false;           // a clrw: deleted only where nothing reads Z
    bool forget_globals = false;   // a call, or a write that may reach any global (through INDF, or by another name)
    bool forget_regs = false;      // a call: the callee may write btemp's bytes
    bool forget_all = false;       // a write to an absolute address
    bool call = false;             // the callee's frame may lie over the end of the block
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

// Whether the interrupt code may read or change the object: some function
// the interrupt function reaches names it. Every global operand of every
// text asks, and a global many functions name has as many callers: each
// answer is kept while the object's list of callers stays as it was.
struct tk_shared_answer {
    vector_t *callers;
    uint32_t count;
    bool shared;
};
std::unordered_map<cg_symbol *, tk_shared_answer> tk_shared_known;

bool tk_interrupt_shared(cg_symbol *s)
{
    if (!interrupt_function)
        return false;
    if (!s->callers)
        return true;
    auto known = tk_shared_known.find(s);
    if (known != tk_shared_known.end() && known->second.callers == s->callers &&
        known->second.count == vec_count(s->callers))
        return known->second.shared;
    bool shared = false;
    for (uint32_t i = 0; i < vec_count(s->callers) && !shared; i++) {
        cg_symbol *c = (cg_symbol *)vec_get(s->callers, i);
        shared = c == interrupt_function || (c->calling_levels & ~1u);
    }
    tk_shared_known[s] = {s->callers, vec_count(s->callers), shared};
    return shared;
}

// A global the code may follow: a plain object of the program (no
// volatile one, and no structure) lying apart, whose value only the
// main-line code changes. `scalar`: no array, and no address taken (a
// store into it may then be dead).
bool tk_plain_global(const std::string &name, bool scalar = false)
{
    cg_symbol *s = tk_object_apart(name);
    if (!s || (s->flags & SF_EXTREF) || tk_interrupt_shared(s))
        return false;
    if (scalar && (s->flags & (SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES)))
        return false;
    type_desc *t = s->type;
    for (int depth = 0; t && depth < 8; depth++) {
        if (type_qualifiers(t) & Q_VOLATILE)
            return false;
        type_desc *u = type_unqualify(t);
        if (!u || u->kind != TY_ARRAY)
            return u && (u->kind == TY_BASIC || u->kind == TY_POINTER || u->kind == TY_ENUM);
        if (scalar)
            return false;
        t = u->sub;
    }
    return false;
}

// A global operand's key (its name and the sum of its offsets), "" when
// it is no followed global.
std::string tk_global_key(const std::string &reg, bool scalar = false)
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
    return tk_plain_global(name, scalar) ? name + "+" + std::to_string(sum) : "";
}

// The numbering of the values: [0, frame) the block's followed bytes,
// [frame, globals_end) the globals, then the constants up to total; the
// constant 0 is always one of them.
struct tk_values {
    size_t frame = 0, globals_end = 0, total = 0;
    size_t shared_from = 0;   // the frame's bytes a call may change: from here to `regs_lo`
    size_t regs_lo = 0;       // btemp's bytes: [regs_lo, frame)
    int zero = -1;
    std::vector<std::string> constant_text;   // per constant (from globals_end), as a movlw writes it
};

// A movlw's constant as a key: a number's value in a byte, else its text.
std::string tk_constant_key(const std::string &operand)
{
    long v = tk_number(operand);
    return v >= 0 ? std::to_string(v & 0xFF) : operand;
}

std::vector<tk_w_effect> tk_w_effects(const std::vector<tk_line> &lines, tk_values *values)
{
    std::map<std::string, int> globals, constants;
    std::vector<std::string> gkey(lines.size()), ckey(lines.size());
    constants.emplace("0", 0);
    for (size_t i = 0; i < lines.size(); i++) {
        const tk_line &l = lines[i];
        if (l.kind != TK_INSN)
            continue;
        if (l.op == "movlw") {
            ckey[i] = tk_constant_key(l.operand);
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
    for (auto &c : constants) {
        c.second = next++;
        values->constant_text.push_back(c.first);
    }
    values->total = (size_t)next;
    values->zero = constants["0"];
    std::vector<tk_w_effect> fx(lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        const tk_line &l = lines[i];
        tk_w_effect &e = fx[i];
        if (l.kind != TK_INSN)
            continue;
        int at = l.reads >= 0 ? l.reads : l.writes >= 0 ? l.writes : gkey[i].empty() ? -1 : globals[gkey[i]];
        e.w_changed = l.w_changed;
        e.forget_all = l.changes_all;
        e.forget_globals = e.forget_regs = e.call = l.call;
        if (l.op == "movlw" || l.op == "clrw") {
            e.constant = l.op == "movlw" ? constants[ckey[i]] : values->zero;
            e.sets_z = l.op == "clrw";
            e.w_changed = false;
        } else if (l.op == "movf" && at >= 0 && l.loads >= 0) {
            e.load = at;
        } else if (l.op == "movf" && at >= 0 && l.w_changed) {
            e.load = at;   // a followed global loaded
            e.w_changed = false;
        } else if (l.op == "movwf" && at >= 0) {
            e.store = at;
        } else if (l.op == "clrf" && at >= 0) {
            e.clear = at;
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

// What is known where a line starts: the values W holds, and the constant
// (its value's number) each followed byte and global holds, or -1.
struct tk_known {
    tk_set w;
    std::vector<int> k;
    bool operator==(const tk_known &o) const { return w == o.w && k == o.k; }
};

// W given value v that it did not hold: it holds v, and every byte that
// holds v's constant (or the constant v is) with it.
void tk_w_becomes(tk_known *s, size_t v, const tk_values &values)
{
    std::fill(s->w.begin(), s->w.end(), 0);
    tk_add(s->w, v);
    int c = v >= values.globals_end ? (int)v : s->k[v];
    if (c < 0)
        return;
    tk_add(s->w, (size_t)c);
    for (size_t y = 0; y < s->k.size(); y++)
        if (s->k[y] == c)
            tk_add(s->w, y);
}

// One line's effect on what is known.
void tk_known_step(const tk_w_effect &e, const tk_values &values, tk_known *s)
{
    if (e.forget_all)
        std::fill(s->k.begin(), s->k.end(), -1);
    if (e.forget_all || e.w_changed)
        std::fill(s->w.begin(), s->w.end(), 0);
    if (e.forget_globals)   // the constants stay; the block's followed bytes no pointer or callee reaches
        for (size_t g = values.frame; g < values.globals_end; g++) {
            tk_del(s->w, g);
            s->k[g] = -1;
        }
    if (e.call)   // but those of the temporaries the callees' frames share
        for (size_t b = values.shared_from; b < values.regs_lo; b++) {
            tk_del(s->w, b);
            s->k[b] = -1;
        }
    if (e.forget_regs)
        for (size_t g = values.regs_lo; g < values.frame; g++) {
            tk_del(s->w, g);
            s->k[g] = -1;
        }
    for (int x : {e.change, e.clear})
        if (x >= 0) {
            tk_del(s->w, (size_t)x);
            s->k[x] = -1;
        }
    if (e.clear >= 0) {
        s->k[e.clear] = values.zero;
        if (tk_has(s->w, (size_t)values.zero))
            tk_add(s->w, (size_t)e.clear);
    }
    for (int v : {e.load, e.constant})
        if (v >= 0 && !tk_has(s->w, (size_t)v))
            tk_w_becomes(s, (size_t)v, values);
    if (e.store >= 0) {   // the byte holds W now, and W's constant when it holds one
        tk_add(s->w, (size_t)e.store);
        s->k[e.store] = -1;
        for (size_t c = values.globals_end; c < values.total; c++)
            if (tk_has(s->w, c))
                s->k[e.store] = (int)c;
    }
}

// What is known, followed forwards: where each line starts. A label that
// control may enter from outside the text (a function's entry, a point a
// jump-return call comes back to: one no jump of the text names) knows
// nothing.
// What is known at every line, in two blocks (W's sets, the constants).
struct tk_known_lines {
    size_t ws = 0, ks = 0;
    std::vector<uint64_t> w;
    std::vector<int> k;
    tk_known_lines(size_t lines, const tk_known &each) : ws(each.w.size()), ks(each.k.size())
    {
        w.reserve(lines * ws);
        k.reserve(lines * ks);
        for (size_t i = 0; i < lines; i++) {
            w.insert(w.end(), each.w.begin(), each.w.end());
            k.insert(k.end(), each.k.begin(), each.k.end());
        }
    }
    void get(size_t i, tk_known *s) const
    {
        s->w.assign(w.begin() + (ptrdiff_t)(i * ws), w.begin() + (ptrdiff_t)((i + 1) * ws));
        s->k.assign(k.begin() + (ptrdiff_t)(i * ks), k.begin() + (ptrdiff_t)((i + 1) * ks));
    }
    void put(size_t i, const tk_known &s)
    {
        std::copy(s.w.begin(), s.w.end(), w.begin() + (ptrdiff_t)(i * ws));
        std::copy(s.k.begin(), s.k.end(), k.begin() + (ptrdiff_t)(i * ks));
    }
    bool same(size_t i, const tk_known &s) const
    {
        return std::equal(s.w.begin(), s.w.end(), w.begin() + (ptrdiff_t)(i * ws)) &&
               std::equal(s.k.begin(), s.k.end(), k.begin() + (ptrdiff_t)(i * ks));
    }
    void meet_into(size_t i, tk_known *s) const   // what both ways in agree on
    {
        for (size_t x = 0; x < ws; x++)
            s->w[x] &= w[i * ws + x];
        for (size_t x = 0; x < ks; x++)
            if (s->k[x] != k[i * ks + x])
                s->k[x] = -1;
    }
};

tk_known_lines tk_w_holds(const std::vector<tk_line> &lines, const std::vector<tk_w_effect> &fx,
                                 const std::vector<tk_next> &next,
                                 const std::map<std::string, size_t> &labels, const tk_values &values)
{
    size_t n = lines.size();
    std::vector<bool> named(n, false), top(n + 1, true);
    for (const tk_line &l : lines)
        if (l.jump)
            named[labels.at(l.label)] = true;
    const tk_known nothing{tk_set((values.total + 63) / 64 + 1, 0), std::vector<int>(values.globals_end, -1)};
    tk_known_lines holds(n + 1, nothing);
    std::vector<size_t> work;
    tk_known m, s;   // (kept from step to step: their vectors are made once)
    auto enter = [&](size_t j, const tk_known &from) {
        m = from;
        if (!top[j])
            holds.meet_into(j, &m);
        if (top[j] || !holds.same(j, m)) {
            top[j] = false;
            holds.put(j, m);
            work.push_back(j);
        }
    };
    for (size_t i = 0; i < n; i++) {
        const std::string &name = lines[i].label;
        bool outside = lines[i].kind == TK_LABEL &&
                       (!named[i] || name[0] == '_' || name.compare(0, 6, "entry_") == 0);
        if (i == 0 || outside)
            enter(i, nothing);
    }
    while (!work.empty()) {
        size_t i = work.back();
        work.pop_back();
        if (i >= n)
            continue;
        holds.get(i, &s);
        tk_known_step(fx[i], values, &s);
        for (size_t j : next[i])
            enter(j, s);
    }
    for (size_t i = 0; i < n; i++)
        if (top[i])
            holds.put(i, nothing);   // never reached: nothing is removed there
    return holds;
}
} // namespace

namespace {

// One function's text as the passes read it.
// (Its lines are views into the text it was read from, which outlives it,
// not a string each: the passes read every function's text several times
// a round. A line the passes rewrite gets a string of its own in
// `edited`. Never copied.)
struct tk_text {
    std::vector<std::string_view> raw;
    std::deque<std::string> edited;
    std::vector<tk_line> lines;
    std::map<std::string, size_t> labels;
    std::vector<tk_next> next;   // where control goes after each line (n: past the end)
    tk_frame fr;
    bool ends_with_newline = false;
};

// Reads a function's text, which must outlive *t; false when the passes
// must leave it alone.
bool tk_read(const std::string &text, cg_symbol *f, tk_text *t)
{
    t->fr = tk_frame_of(f);
    t->ends_with_newline = !text.empty() && text.back() == '\n';
    std::string_view all = text;
    for (size_t at = 0; at < all.size();) {
        size_t nl = all.find('\n', at);
        if (nl == std::string_view::npos)
            nl = all.size();
        t->raw.push_back(all.substr(at, nl - at));
        at = nl + 1;
    }
    size_t n = t->raw.size();
    t->lines.assign(n, tk_line());
    for (size_t i = 0; i < n; i++) {
        if (t->raw[i].find(TIMED_CODE_MARK) != std::string_view::npos || !tk_parse(t->raw[i], t->fr, &t->lines[i]))
            return false;
        if (t->lines[i].kind == TK_LABEL)
            t->labels[t->lines[i].label] = i;
    }
    for (tk_line &l : t->lines) {
        if (!l.jump || t->labels.count(l.label))
            continue;
        // main's end restarts the program; another name is code this pass does not see
        if (l.label[0] != '_' && l.label != "start")
            return false;
        l.jump = false;
        l.leaves = true;
        l.jump_out = l.label != "start";
        l.z_read = l.w_read = true;
    }
    // a label named other than by a jump hides a way in
    for (size_t i = 0; i < n; i++) {
        bool named = t->lines[i].kind != TK_LABEL && !t->lines[i].jump &&
                     tk_any_name(t->raw[i].substr(0, t->raw[i].find(';')),
                                 [&](const std::string &w) { return t->labels.count(w) > 0; });
        if (named)
            return false;
    }
    // where control goes after each line: the lines it may run next (n: past
    // the text's end, where anything may be read); none after a way out
    t->next.assign(n, {});
    size_t following = n;   // the first instruction after the line
    for (size_t i = n; i-- > 0;) {
        const tk_line &l = t->lines[i];
        if (l.jump)
            t->next[i].push_back(t->labels.at(l.label));
        else if (l.jump_out)
            t->next[i].push_back(n);   // another function's code runs before this one's frame is done with
        else if (!l.leaves)
            t->next[i].push_back(i + 1);
        if (l.skips && following < n)
            t->next[i].push_back(following + 1);
        if (l.kind == TK_INSN)
            following = i;
    }
    return true;
}

// The text again, without the lines marked.
std::string tk_write(const tk_text &t, const std::vector<bool> &drop)
{
    std::string result;
    for (size_t i = 0; i < t.raw.size(); i++) {
        if (drop[i])
            continue;
        result += t.raw[i];
        if (i + 1 < t.raw.size() || t.ends_with_newline)
            result += '\n';
    }
    return result;
}

// The followed members a store may make dead: the block's followed bytes,
// Z, then the plain scalar globals the text names only as file registers
// (none when their stores are not followed).
struct tk_members {
    size_t z = 0, w = 0, count = 0;
    std::vector<int> global;   // per line: the member of the global it names, or -1
};

tk_members tk_members_of(const tk_text &t, bool globals)
{
    tk_members m;
    m.z = t.fr.followed.size();
    m.w = m.z + 1;
    m.count = m.w + 1;
    m.global.assign(t.lines.size(), -1);
    if (!globals)
        return m;
    std::map<std::string, int> index;
    std::set<std::string> otherwise;   // names met other than as a file register
    std::vector<std::string> key(t.lines.size());
    for (size_t i = 0; i < t.lines.size(); i++) {
        const tk_line &l = t.lines[i];
        if (l.kind != TK_INSN)
            continue;
        if (l.file_op && l.reads < 0 && l.writes < 0)
            key[i] = tk_global_key(l.operand, true);
        if (!key[i].empty())
            index.emplace(key[i], 0);
        else
            tk_any_name(t.raw[i].substr(0, t.raw[i].find(';')), [&](const std::string &w) {
                otherwise.insert(w);
                return false;
            });
    }
    for (auto &g : index)
        g.second = otherwise.count(g.first.substr(0, g.first.rfind('+'))) ? -1 : (int)m.count++;
    for (size_t i = 0; i < t.lines.size(); i++)
        if (!key[i].empty())
            m.global[i] = index[key[i]];
    return m;
}

// For each line, the members that may be read after it (backwards over
// the flow until nothing changes). A call, a way out, an access through
// INDF or an absolute address, or a name that may lie over one may read
// any global; so may a loop that never stores it.
tk_line_sets tk_live_after(const tk_text &t, const tk_members &m)
{
    size_t n = t.lines.size(), words = (m.count + 63) / 64;
    tk_set all(words, 0), none(words, 0), globals(words, 0);
    for (size_t k = 0; k < m.count; k++) {
        tk_add(all, k);
        if (k > m.w)
            tk_add(globals, k);
    }
    std::vector<bool> any_global(n, false);
    for (size_t i = 0; i < n; i++) {
        const tk_line &l = t.lines[i];
        std::string name = tk_operand_name(l.operand);
        any_global[i] = l.call || l.leaves || l.indirect ||
                        (l.file_op && m.global[i] < 0 && !name.empty() && name[0] == '_' &&
                         !t.fr.names.count(name) && !tk_object_apart(name));
    }
    // the block's bytes, Z and W start as read nowhere and the globals as
    // read everywhere: a store into a global goes only where every way on
    // stores it again, never where a way loops for ever without (the
    // program's values stay for whoever looks at them then)
    tk_line_sets live(n + 1, globals), after(n, none);
    std::copy(all.begin(), all.end(), live.at(n));
    tk_set out;   // (kept from line to line: its vector is made once)
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = n; i-- > 0;) {
            const tk_line &l = t.lines[i];
            out = none;
            for (size_t j : t.next[i])
                for (size_t w = 0; w < words; w++)
                    out[w] |= live.at(j)[w];
            std::copy(out.begin(), out.end(), after.at(i));
            int g = m.global[i];
            bool g_writes = g >= 0 && (l.op == "movwf" || l.op == "clrf");
            if (l.writes >= 0)
                tk_del(out, (size_t)l.writes);
            if (g_writes)
                tk_del(out, (size_t)g);
            if (l.z_written)
                tk_del(out, m.z);
            if (l.w_set)
                tk_del(out, m.w);
            if (l.w_read)
                tk_add(out, m.w);
            if (l.reads >= 0)
                tk_add(out, (size_t)l.reads);
            if (g >= 0 && !g_writes)
                tk_add(out, (size_t)g);
            if (l.z_read)
                tk_add(out, m.z);
            if (any_global[i])
                tk_union(out, globals);
            if (l.reads_all)
                out = all;
            if (!std::equal(out.begin(), out.end(), live.at(i))) {
                std::copy(out.begin(), out.end(), live.at(i));
                changed = true;
            }
        }
    }
    return after;
}

// The lines that load or store what is known to be there already: a load
// of a value W holds (whose Z nothing reads), a movlw of the constant it
// holds, a store of W into a byte that holds its value, a clrf of a byte
// that holds 0 (whose Z nothing reads). Each leaves what is known as it
// was, so all of them go together. `to_constant`: instead, the loads of a
// byte known to hold a constant that may become a movlw of it.
std::vector<bool> tk_held_lines(const tk_text &t, const tk_line_sets &after, size_t z, bool to_constant,
                                std::vector<std::string> *constant_of = nullptr)
{
    size_t n = t.lines.size();
    tk_values values;
    values.frame = t.fr.followed.size();
    values.shared_from = t.fr.shared_from;
    values.regs_lo = t.fr.block_size;
    std::vector<tk_w_effect> fx = tk_w_effects(t.lines, &values);
    tk_known_lines holds = tk_w_holds(t.lines, fx, t.next, t.labels, values);
    tk_known s;
    std::vector<bool> held(n, false);
    bool skipped = false;
    for (size_t i = 0; i < n; i++) {
        if (t.lines[i].kind != TK_INSN)
            continue;
        const tk_w_effect &e = fx[i];
        holds.get(i, &s);
        bool z_dead = !tk_has(after.at(i), z);
        if (skipped) {
        } else if (to_constant) {
            int c = e.load >= 0 ? s.k[e.load] : -1;
            held[i] = c >= 0 && !tk_has(s.w, (size_t)e.load) && z_dead;
            if (held[i])
                (*constant_of)[i] = values.constant_text[(size_t)c - values.globals_end];
        } else {
            held[i] = (e.load >= 0 && tk_has(s.w, (size_t)e.load) && z_dead) ||
                      (e.constant >= 0 && tk_has(s.w, (size_t)e.constant) && (!e.sets_z || z_dead)) ||
                      (e.store >= 0 && tk_has(s.w, (size_t)e.store)) ||
                      (e.clear >= 0 && s.k[e.clear] == values.zero && z_dead);
        }
        skipped = t.lines[i].skips;
    }
    return held;
}

bool tk_psect_line(std::string_view raw)
{
    std::string_view code = raw.substr(0, raw.find(';'));
    size_t a = code.find_first_not_of(" \t");
    std::string_view t = a == std::string_view::npos ? std::string_view() : code.substr(a);
    return t.compare(0, 5, "psect") == 0 || t.compare(0, 5, "PSECT") == 0;
}

// The next instruction after line i, passing lines that place nothing
// (none when a psect switch or, with `no_label`, a label comes first).
size_t tk_next_insn(const tk_text &t, size_t i, bool no_label)
{
    size_t j = i + 1;
    for (; j < t.lines.size() && t.lines[j].kind != TK_INSN; j++)
        if (tk_psect_line(t.raw[j]) || (no_label && t.lines[j].kind == TK_LABEL))
            return t.lines.size();
    return j;
}

// Whether the label `name` comes after line i before the next instruction.
bool tk_label_follows(const tk_text &t, size_t i, const std::string &name)
{
    for (size_t j = i + 1; j < t.lines.size() && t.lines[j].kind != TK_INSN && !tk_psect_line(t.raw[j]); j++)
        if (t.lines[j].kind == TK_LABEL && t.lines[j].label == name)
            return true;
    return false;
}

// Whether an instruction the pass reads is one word, so that a skip steps
// over exactly it (a macro such as fcall, ljmp or pagesel may be several).
static bool tk_one_word(const std::string &op)
{
    static const char *const several[] = {"fcall", "lcall", "ljmp", "pagesel"};
    return std::none_of(std::begin(several), std::end(several), [&](const char *m) { return op == m; });
}

// Jumps that go nowhere and code no way reaches: a goto of the label that
// follows, the instructions after a goto or return up to the next label,
// and a bit test skipping a goto over one instruction to the label after
// it (btfss x; goto l; insn; l: becomes btfsc x; insn: the test is turned
// round and the goto goes, a word and a cycle either way; not where the
// test is itself skipped). A line after a skip stays (the skip would then
// skip another).
std::vector<bool> tk_idle_jumps(tk_text &t)
{
    size_t n = t.lines.size();
    std::vector<bool> drop(n, false);
    bool skipped = false, unreached = false;
    for (size_t i = 0; i < n; i++) {
        const tk_line &l = t.lines[i];
        if (l.kind == TK_LABEL || tk_psect_line(t.raw[i]))
            unreached = false;   // a label, or a psect switch (code another way may reach)
        if (l.kind != TK_INSN)
            continue;
        if (unreached && !skipped) {
            drop[i] = true;
            continue;
        }
        if (l.jump && !skipped)
            drop[i] = tk_label_follows(t, i, l.label);
        size_t j1 = tk_next_insn(t, i, true), j2 = j1 < n ? tk_next_insn(t, j1, true) : n;
        bool bit_test = l.op == "btfsc" || l.op == "btfss";
        // (not a test another skips: that skip would then skip the turned
        // test, and the instruction run where the goto went past it)
        if (bit_test && !skipped && j2 < n && t.lines[j1].op == "goto" && tk_one_word(t.lines[j2].op) &&
            !t.lines[j2].skips && tk_label_follows(t, j2, t.lines[j1].label)) {
            size_t at = t.raw[i].find(l.op == "btfsc" ? "btfsc" : "btfss");
            if (at == std::string_view::npos)
                at = t.raw[i].find(l.op == "btfsc" ? "BTFSC" : "BTFSS");
            if (at != std::string_view::npos) {
                std::string &line = t.edited.emplace_back(t.raw[i]);
                t.raw[i] = line;
                char &last = line[at + 4];
                last = (char)(last == 'c' ? 's' : last == 's' ? 'c' : last == 'C' ? 'S' : 'C');
                drop[j1] = true;
                // on from the instruction the test now skips, as the text
                // now stands (the turned test is not read again here)
                skipped = true;
                unreached = false;
                i = j2 - 1;
                continue;
            }
        }
        unreached = !skipped && (l.jump || l.leaves) && !drop[i];
        skipped = l.skips;
    }
    return drop;
}

size_t tk_instructions(const tk_text &t, const std::vector<bool> &drop)
{
    size_t count = 0;
    for (size_t i = 0; i < t.lines.size(); i++)
        count += t.lines[i].kind == TK_INSN && !drop[i];
    return count;
}

// One round over the text: what it removes, none when nothing.
std::vector<bool> tk_round(tk_text &t)
{
    size_t n = t.lines.size();
    bool values = run.track_passes & TRACK_VALUES;
    tk_members m = tk_members_of(t, run.track_passes & TRACK_GLOBAL_STORES);
    tk_line_sets after = tk_live_after(t, m);
    // The removals are made in separate rounds: each is sound alone, not
    // together. A store of W into a byte that holds it already is what
    // makes an earlier store into that byte look dead; removing both loses
    // the value.
    std::vector<bool> drop = values ? tk_held_lines(t, after, m.z, false) : std::vector<bool>(n, false);
    if (tk_instructions(t, drop) == tk_instructions(t, std::vector<bool>(n, false))) {
        bool stores = run.track_passes & TRACK_DEAD_STORES, after_skip = false;
        for (size_t i = 0; i < n; i++) {
            const tk_line &l = t.lines[i];
            if (l.kind != TK_INSN)
                continue;
            int g = m.global[i];
            int into = l.writes >= 0 && stores ? l.writes : g >= 0 && (l.op == "movwf" || l.op == "clrf") ? g : -1;
            // a load of W that nothing reads (from a byte whose read does nothing else)
            bool w_load = values && (l.op == "movlw" || l.op == "clrw" ||
                                     (l.op == "movf" && l.w_set && (l.reads >= 0 || !tk_global_key(l.operand).empty())));
            drop[i] = !after_skip && ((into >= 0 && !tk_has(after.at(i), (size_t)into) &&
                                       !(l.is_clrf && tk_has(after.at(i), m.z))) ||
                                      (w_load && !tk_has(after.at(i), m.w) && (l.op == "movlw" || !tk_has(after.at(i), m.z))));
            after_skip = l.skips;
        }
    }
    if (tk_instructions(t, drop) == tk_instructions(t, std::vector<bool>(n, false)) &&
        (run.track_passes & TRACK_JUMPS))
        drop = tk_idle_jumps(t);
    return drop;
}

// Rounds over the text while they remove something.
std::string tk_rounds(const std::string &text, cg_symbol *f)
{
    std::string now = text;
    for (;;) {
        tk_text t;
        if (!tk_read(now, f, &t))
            return now;
        std::vector<bool> drop = tk_round(t);
        if (tk_instructions(t, drop) == tk_instructions(t, std::vector<bool>(drop.size(), false)))
            return now;
        now = tk_write(t, drop);
    }
}

// The text with the loads of bytes known to hold a constant made loads of
// the constant (the same word and cycle, but the byte's store may then go
// unread); the text as it was when there is none.
std::string tk_constant_loads(const std::string &text, cg_symbol *f)
{
    tk_text t;
    if (!tk_read(text, f, &t))
        return text;
    tk_members m = tk_members_of(t, false);
    std::vector<std::string> constant(t.lines.size());
    std::vector<bool> load = tk_held_lines(t, tk_live_after(t, m), m.z, true, &constant);
    bool any = false;
    for (size_t i = 0; i < t.lines.size(); i++)
        if (load[i]) {
            t.raw[i] = t.edited.emplace_back("\tmovlw\t" + constant[i]);
            any = true;
        }
    return any ? tk_write(t, std::vector<bool>(t.lines.size(), false)) : text;
}

size_t tk_count_instructions(const std::string &text, cg_symbol *f)
{
    tk_text t;
    if (!tk_read(text, f, &t))
        return (size_t)-1;
    return tk_instructions(t, std::vector<bool>(t.lines.size(), false));
}

} // namespace

std::string track_dead_stores(const std::string &text, cg_symbol *f)
{
    const int bits = TRACK_DEAD_STORES | TRACK_VALUES | TRACK_GLOBAL_STORES | TRACK_JUMPS;
    if (!f || !(run.track_passes & bits) || (f->flags & SF_REENTRANT))
        return text;
    std::string base = tk_rounds(text, f);
    if (!(run.track_passes & TRACK_VALUES))
        return base;
    // a load made a movlw is kept only where the text comes out shorter
    std::string variant = tk_constant_loads(base, f);
    if (variant == base)
        return base;
    variant = tk_rounds(variant, f);
    return tk_count_instructions(variant, f) < tk_count_instructions(base, f) ? variant : base;
}

void track_reset()
{
    tk_shared_known.clear();
}
