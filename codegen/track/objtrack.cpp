// Object tracking over one function's simple statements, before any code
// is selected for them.
//
// The statements are cut into basic blocks (a label starts one, a jump
// ends one) joined by their successors and predecessors. The register
// candidates are the function's small integer objects that nothing but its
// own statements can read or write: its autos and parameters, and the
// plain globals and statics it alone names, none volatile, at an absolute
// address, named from assembly, reached through a pointer or by the
// interrupt code, and every reference a whole read or write of the object
// by name. Two analyses run over the blocks:
//
// - known constants, forwards: the value a candidate holds where each block
//   starts is the meet of what every way in gives it (a block no way
//   reaches gives nothing; the function's first block knows nothing);
// - liveness, backwards: a candidate is live where some way on reads it
//   before a plain assignment; its globals and parameters are live where
//   every block ends (a later call, or the value returned in the parameter
//   block, may read them; so may whoever looks at memory while a loop that
//   never ends runs), its autos only where a way on reads them.
//
// With them each block is rewritten: a read of a candidate where it holds
// a known constant becomes that constant (only in stores, tests and
// returns of plain arithmetic, then simplified and lowered again as the
// reader's statements were), and a compound assignment of a known
// candidate the plain store of the folded value; a conditional jump whose
// test is then decided becomes a jump or goes; a store into a candidate
// that is not live afterwards goes when its value has no side effect.
// Blocks no way reaches go too (the function's end label stays). The whole
// repeats while anything changed, as each change may decide more. Which
// value W holds from one statement to the next is left to the pass over
// the finished text (peep/track.cpp), which sees the instructions.
//
// A switch kept whole ends its block; its ways go to its case labels and
// its default (on to the next statement without one), and one on a
// candidate holding a known constant becomes a jump to its case. In-line
// assembly may read and write memory: nothing is known or dead across a
// line of it, the candidates it names are no candidates (none are, where
// what it reaches cannot be told from its text), and a function whose
// assembly may change the flow is left alone. The bits TRACK_CONSTANTS and
// TRACK_OBJECT_STORES of run.track_passes switch the two rewrites off; the
// passes over the finished text then still run.
#include "kestrel.h"
#include "objtrack.h"
#include "select.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <map>
#include <unordered_map>
#include <vector>

tree_node *stmt_at(ot_func &of, uint32_t i)
{
    return (tree_node *)vec_get(of.stmts, i);
}

// The label a jump or a label statement names, or -1 when it names none
// this analysis knows.
long ot_label_of(tree_node *s)
{
    tree_node *l = s->op == OP_CJUMP ? s->right : s->left;
    return l && l->op == OP_CONST ? (long)l->value : -1;
}

bool ot_is_label(tree_node *s)
{
    return s->op == OP_LABEL || s->op == OP_EXIT_LABEL;
}

bool ot_is_jump(tree_node *s)
{
    return s->op == OP_JUMP || s->op == OP_JUMP_EXIT || s->op == OP_CJUMP;
}

// A statement after which a new block starts: a jump or a switch kept
// whole (its ways go to its case labels and its default).
bool ot_ends_block(tree_node *s)
{
    return ot_is_jump(s) || s->op == OP_SWITCH;
}

// The labels a block's last statement may go to, and whether it may also
// go on to the next statement; false when a label is not a number.
bool ot_targets(tree_node *s, std::vector<long> *labels, bool *falls)
{
    *falls = s->op != OP_JUMP && s->op != OP_JUMP_EXIT;
    if (ot_is_jump(s)) {
        labels->push_back(ot_label_of(s));
        return labels->back() >= 0;
    }
    if (s->op != OP_SWITCH)
        return true;
    std::vector<tree_node *> cases;
    tree_node *fallback;
    switch_cases(s->right, &cases, &fallback);
    for (tree_node *c : cases) {
        if (c->right->op != OP_CONST)
            return false;
        labels->push_back((long)c->right->value);
    }
    if (fallback) {   // (without one, no case matching goes on below)
        if (fallback->op != OP_CONST)
            return false;
        labels->push_back((long)fallback->value);
        *falls = false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// candidates
// ---------------------------------------------------------------------------
bool ot_in_interrupt_graph(cg_symbol *f)
{
    return callgraph_interrupt_reaches(f);
}

// Whether the object may be a candidate of the function by what it is;
// its references are checked after.
bool ot_may_track(cg_symbol *f, cg_symbol *s, bool interrupt_side)
{
    // (the compiler's own temporaries too: the code of a statement may
    // fill one without naming it)
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_INREG | SF_UNDEF | SF_UNPREFIXED | SF_VA_SLOT | SF_LIBSYM |
                                SF_INTERNAL;
    if (!s || (s->flags & other_ways) || s->cls != 'F' || sym_is_function(s))
        return false;
    if (indirect_is_kind_tag(s))   // read by the reads through its pointer, which do not name it
        return false;
    type_desc *t = type_unqualify(s->type);
    if (!type_is_integer(s->type) || t->kind == TY_BASIC && t->arith == AR_BIT)
        return false;
    if (type_qualifiers(s->type) & (Q_VOLATILE | Q_CONST))
        return false;
    uint32_t size = type_size(s->type);
    if (size < 1 || size > 4)
        return false;
    if (s->storage == ST_AUTO)
        return s->owner == f;
    if (s->storage == ST_PARAM)   // (a variable argument list reads the parameter block through a pointer)
        return s->owner == f && !type_unqualify(f->type)->varargs;
    if (s->storage != ST_STATIC && s->storage != ST_EXTERN)
        return false;
    // a global only this function names, which the interrupt code cannot
    // reach between two of its statements
    if (interrupt_side || !s->callers || vec_count(s->callers) != 1 ||
        vec_get(s->callers, 0) != f)
        return false;
    return true;
}

// Every object the statements name, each reference checked: a candidate is
// named by a whole read or store of it and nothing else (no address, no
// part, no bit-field, no other kind of node naming it).
void ot_scan_names(tree_node *n, tree_node *parent, std::map<cg_symbol *, bool> *seen)
{
    for (; n; parent = n, n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        if (n->sym) {
            bool whole = n->op == OP_ID && n->value == 0 && node_size(n) == type_size(n->sym->type) &&
                         !(parent && (parent->op == OP_ADDR || parent->op == OP_BITFIELD || parent->op == OP_MEMBER));
            auto it = seen->find(n->sym);
            if (it == seen->end())
                (*seen)[n->sym] = whole;
            else
                it->second = it->second && whole;
        }
        if (n->ext()->bitfield)
            (*seen)[n->ext()->bitfield] = false;
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            ot_scan_names((tree_node *)vec_get(n->ext()->args, i), n, seen);
        if (op_arity((int)n->op) == OA_BINARY)
            ot_scan_names(n->right, n, seen);
    }
}

void ot_find_candidates(ot_func &of)
{
    std::map<cg_symbol *, bool> seen;
    for (uint32_t i = 0; i < vec_count(of.stmts); i++)
        ot_scan_names(stmt_at(of, i), nullptr, &seen);
    bool interrupt_side = of.f == interrupt_function || ot_in_interrupt_graph(of.f);
    of.cands.clear();
    of.index.clear();
    of.live_at_end.clear();
    // (in the symbols' order of making, not their addresses': the registers
    // the candidates get follow this order, and the code must not depend on
    // where the heap put a symbol)
    std::vector<cg_symbol *> named;
    for (auto &[s, whole] : seen)
        if (whole && ot_may_track(of.f, s, interrupt_side))
            named.push_back(s);
    std::sort(named.begin(), named.end(), [](cg_symbol *a, cg_symbol *b) { return a->number < b->number; });
    for (cg_symbol *s : named) {
        of.index[s] = of.cands.size();
        of.cands.push_back(s);
        of.live_at_end.push_back(s->storage != ST_AUTO);
    }
}

// ---------------------------------------------------------------------------
// in-line assembly
// ---------------------------------------------------------------------------
// What one line of in-line assembly may do. False when it may change the
// flow (a jump, call, return, skip, label, a write of pcl) or is no
// instruction this pass knows: the function is then left alone. Otherwise
// every candidate it names is marked in `named`, and `any` is set when it
// may reach memory that cannot be told from its text (a number, an
// expression, an indirect access, a name that is no C object).
bool ot_asm_line(ot_func &of, const char *text, std::vector<bool> *named, bool *any)
{
    static const char *const file_ops[] = {"movwf", "clrf", "movf", "addwf", "subwf", "andwf", "iorwf", "xorwf",
                                           "comf", "incf", "decf", "rlf", "rrf", "swapf", "bcf", "bsf"};
    static const char *const literal_ops[] = {"movlw", "addlw", "sublw", "andlw", "iorlw", "xorlw", "tris"};
    static const char *const bare_ops[] = {"nop", "clrwdt", "sleep", "clrw", "option"};
    static const char *const core_registers[] = {"status", "fsr", "pclath", "intcon", "w", "f"};
    std::string line(text);
    line = line.substr(0, line.find(';'));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.find_first_of("\n\r") != std::string::npos)   // (one instruction a line)
        return false;
    std::vector<std::string> words;   // mnemonic, then the operands split at commas
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos)
        return true;
    if (line.find(':') != std::string::npos)   // (a label; one without a colon is no mnemonic below)
        return false;
    size_t e = line.find_first_of(" \t", p);
    std::string op = line.substr(p, e == std::string::npos ? std::string::npos : e - p);
    for (char &c : op)
        c = (char)tolower((unsigned char)c);
    std::string rest = e == std::string::npos ? "" : line.substr(e);
    std::string operand = rest.substr(0, rest.find(','));
    auto is_one_of = [&](const char *const *list, size_t n) {
        for (size_t i = 0; i < n; i++)
            if (op == list[i])
                return true;
        return false;
    };
    bool file = is_one_of(file_ops, std::size(file_ops));
    if (!file && !is_one_of(literal_ops, std::size(literal_ops)))
        return is_one_of(bare_ops, std::size(bare_ops)) && rest.find_first_not_of(" \t") == std::string::npos;
    // the names in the text: a candidate's (its own or the assembler's)
    // leaves the candidates, another C object's or a core register's is
    // told; the file operand must be one such name alone
    bool names_all = true;
    int name_count = 0;
    for (size_t i = 0; i < rest.size();) {
        unsigned char c = (unsigned char)rest[i];
        if (!(isalpha(c) || c == '_' || c == '?' || c == '$')) {
            i++;
            continue;
        }
        size_t j = i;
        while (j < rest.size() && (isalnum((unsigned char)rest[j]) || strchr("_?$@.", rest[j])))
            j++;
        std::string name = rest.substr(i, j - i), lower = name;
        for (char &ch : lower)
            ch = (char)tolower((unsigned char)ch);
        if (i < operand.size())
            name_count++;
        i = j;
        if (lower == "pcl")
            return false;
        bool told = false;
        for (size_t k = 0; k < of.cands.size(); k++)
            if (name == of.cands[k]->name || name == sym_asm_name(of.cands[k]))
                (*named)[k] = told = true;
        for (const char *r : core_registers)
            told = told || lower == r;
        if (!told && !sym_find(name.c_str()))
            names_all = false;
    }
    if (file) {
        size_t a = operand.find_first_not_of(" \t"), b = operand.find_last_not_of(" \t");
        std::string o = a == std::string::npos ? "" : operand.substr(a, b - a + 1);
        bool one_name = name_count == 1 && o.find_first_of("+-*/()<>&|^~ \t") == std::string::npos &&
                        !isdigit((unsigned char)o[0]);
        if (!one_name || !names_all)
            *any = true;
        std::string lower = o;
        for (char &ch : lower)
            ch = (char)tolower((unsigned char)ch);
        if (lower == "indf")
            *any = true;
    } else if (!names_all) {
        *any = true;
    }
    return true;
}

// Whether the function's assembly is all of lines this pass follows; the
// candidates it may name leave the candidates (every one when what it
// reaches cannot be told).
bool ot_assembly_followed(ot_func &of)
{
    std::vector<bool> named(of.cands.size(), false);
    bool any = false;
    for (uint32_t i = 0; i < vec_count(of.stmts); i++) {
        tree_node *s = stmt_at(of, i);
        if (s->op != OP_ASM)
            continue;
        const char *text = s->ext()->asm_text;
        if (!text || !ot_asm_line(of, text, &named, &any))
            return false;
    }
    if (!any && std::find(named.begin(), named.end(), true) == named.end())
        return true;
    std::vector<cg_symbol *> kept;
    for (size_t k = 0; k < of.cands.size(); k++)
        if (!any && !named[k])
            kept.push_back(of.cands[k]);
    of.cands.clear();
    of.index.clear();
    of.live_at_end.clear();
    for (cg_symbol *c : kept) {
        of.index[c] = of.cands.size();
        of.cands.push_back(c);
        of.live_at_end.push_back(c->storage != ST_AUTO);
    }
    return true;
}

// ---------------------------------------------------------------------------
// references of one statement
// ---------------------------------------------------------------------------
void ot_note_reference(ot_func &of, tree_node *n, tree_node *skip, ot_refs *r)
{
    for (; n; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        if (n->op == OP_ID && n != skip && n->sym) {
            auto it = of.index.find(n->sym);
            if (it != of.index.end())
                r->reads.push_back((uint32_t)it->second);
        }
        if ((op_attr[n->op] & OA_SIDE_EFFECT) && n->left && n->left->op == OP_ID && n->left != skip) {
            auto it = of.index.find(n->left->sym);
            if (it != of.index.end()) {
                r->writes.push_back((uint32_t)it->second);
                r->reads.push_back((uint32_t)it->second);
            }
        }
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            ot_note_reference(of, (tree_node *)vec_get(n->ext()->args, i), skip, r);
        if (op_arity((int)n->op) == OA_BINARY)
            ot_note_reference(of, n->right, skip, r);
    }
}

// The candidate a statement's top plain assignment stores into, or -1.
int ot_plain_target(ot_func &of, tree_node *s)
{
    tree_node *x = s->left;
    if (s->op != OP_ASSIGN || !x || x->op != OP_ID || !x->sym || x->value != 0 ||
        node_size(x) != type_size(x->sym->type))
        return -1;
    auto it = of.index.find(s->left->sym);
    return it == of.index.end() ? -1 : (int)it->second;
}

static void ot_sort_unique(std::vector<uint32_t> *v)
{
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
}

ot_refs ot_statement_refs(ot_func &of, tree_node *s)
{
    ot_refs r;
    r.assigned = ot_plain_target(of, s);
    if (s->op == OP_ASM) {   // it may read and write memory: nothing known across it
        r.every = true;
        return r;
    }
    if (s->op == OP_SWITCH) {   // the value switched on is read; the case list names no object
        ot_note_reference(of, s->left, nullptr, &r);
        ot_sort_unique(&r.reads);
        return r;
    }
    ot_note_reference(of, s, r.assigned >= 0 ? s->left : nullptr, &r);
    if (r.assigned < 0 && s->op == OP_ASSIGN && s->left && s->left->op == OP_ID) {
        // a store into part of a candidate changes it and keeps the rest
        auto it = of.index.find(s->left->sym);
        if (it != of.index.end()) {
            r.writes.push_back((uint32_t)it->second);
            r.reads.push_back((uint32_t)it->second);
        }
    }
    ot_sort_unique(&r.reads);
    ot_sort_unique(&r.writes);
    return r;
}

bool ot_writes(const ot_refs &r, size_t c)
{
    return r.every || std::binary_search(r.writes.begin(), r.writes.end(), (uint32_t)c);
}

// ---------------------------------------------------------------------------
// the state along one walk
// ---------------------------------------------------------------------------
void ot_state_start(ot_state *st, size_t candidates)
{
    if (st->stamp.size() != candidates) {
        st->value.assign(candidates, {OT_BOTTOM, 0});
        st->stamp.assign(candidates, 0);
    }
    st->epoch++;
    st->cleared = false;
    st->touched.clear();
}

void ot_state_clear(ot_state *st)
{
    st->epoch++;
    st->cleared = true;
    st->touched.clear();
}

const ot_value *ot_state_get(const ot_state &st, size_t c)
{
    return st.stamp[c] == st.epoch ? &st.value[c] : nullptr;
}

void ot_state_set(ot_state *st, size_t c, ot_value v)
{
    if (st->stamp[c] != st->epoch)
        st->touched.push_back((uint32_t)c);
    st->stamp[c] = st->epoch;
    st->value[c] = v;
}

// What a candidate holds along a walk of the known constants (one set
// since the walk began, or unknown).
static ot_value ot_known(const ot_state &st, size_t c)
{
    const ot_value *v = ot_state_get(st, c);
    return v ? *v : ot_value{OT_BOTTOM, 0};
}

// The bytes a constant leaves in the candidate it is stored into.
int32_t ot_held(long value, uint32_t size)
{
    uint64_t bits = (uint64_t)(uint32_t)value;
    if (size < 4)
        bits &= (1ull << (8 * size)) - 1;
    return (int32_t)(uint32_t)bits;
}

// The statement's effect on the known constants.
void ot_apply(ot_func &of, tree_node *s, const ot_refs &r, ot_state *st)
{
    if (r.every)
        ot_state_clear(st);
    for (uint32_t c : r.writes)
        ot_state_set(st, c, {OT_BOTTOM, 0});
    if (r.assigned < 0)
        return;
    tree_node *v = s->right;
    if (v && v->op == OP_CONST && !v->sym && type_is_integer(v->type) && !ot_writes(r, r.assigned))
        ot_state_set(st, r.assigned, {OT_CONST, ot_held(v->value, type_size(of.cands[r.assigned]->type))});
    else
        ot_state_set(st, r.assigned, {OT_BOTTOM, 0});
}

// ---------------------------------------------------------------------------
// blocks
// ---------------------------------------------------------------------------
// False when the flow is not all seen (a jump to a label not found).
bool ot_build_blocks(ot_func &of)
{
    of.blocks.clear();
    uint32_t n = vec_count(of.stmts);
    std::map<long, uint32_t> label_block;
    std::vector<uint32_t> block_of(n);
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = stmt_at(of, i);
        bool starts = of.blocks.empty() || ot_is_label(s) || ot_ends_block(stmt_at(of, i - 1)) ||
                      (i < of.split_before.size() && of.split_before[i]);
        if (starts)
            of.blocks.push_back({i, 0, {}, {}, false});
        of.blocks.back().count++;
        block_of[i] = (uint32_t)of.blocks.size() - 1;
        if (ot_is_label(s)) {
            long l = ot_label_of(s);
            if (l < 0)
                return false;
            label_block[l] = block_of[i];
        }
    }
    for (uint32_t b = 0; b < of.blocks.size(); b++) {
        ot_block &blk = of.blocks[b];
        tree_node *last = stmt_at(of, blk.first + blk.count - 1);
        std::vector<long> labels;
        bool falls;
        if (!ot_targets(last, &labels, &falls))
            return false;
        for (long l : labels) {
            auto it = label_block.find(l);
            if (it == label_block.end())
                return false;
            blk.succ.push_back(it->second);
        }
        if (falls && b + 1 < of.blocks.size())
            blk.succ.push_back(b + 1);
        std::sort(blk.succ.begin(), blk.succ.end());   // (cases sharing a label: one way)
        blk.succ.erase(std::unique(blk.succ.begin(), blk.succ.end()), blk.succ.end());
    }
    for (uint32_t b = 0; b < of.blocks.size(); b++)
        for (uint32_t s : of.blocks[b].succ)
            of.blocks[s].pred.push_back(b);
    std::vector<uint32_t> work;
    if (!of.blocks.empty()) {
        of.blocks[0].reached = true;
        work.push_back(0);
    }
    while (!work.empty()) {
        uint32_t b = work.back();
        work.pop_back();
        for (uint32_t s : of.blocks[b].succ)
            if (!of.blocks[s].reached) {
                of.blocks[s].reached = true;
                work.push_back(s);
            }
    }
    return true;
}

// ---------------------------------------------------------------------------
// the analyses
// ---------------------------------------------------------------------------
// Each analysis keeps, per block, only what the block itself does (the
// candidates its statements set) and the facts that flow between blocks
// (the constants known, the autos live), never a table of every block by
// every candidate: one long function has thousands of each. Both
// analyses treat each candidate apart (a statement sets a constant, makes
// a candidate unknown, reads or assigns it, whatever the others hold), so
// the fixed point the blocks settle on does not depend on the order they
// are visited in.

// What a walk over a block leaves: the candidates it set (ascending) with
// their values, the rest as they came in unless `cleared`.
struct ot_effect {
    bool cleared = false;
    std::vector<std::pair<uint32_t, ot_value>> sets;
};

static ot_effect ot_effect_of(const ot_state &st)
{
    ot_effect e;
    e.cleared = st.cleared;
    for (uint32_t c : st.touched)
        e.sets.push_back({c, st.value[c]});
    std::sort(e.sets.begin(), e.sets.end(),
              [](const auto &x, const auto &y) { return x.first < y.first; });
    return e;
}

// The constants both ways in agree on (a way not yet seen is not passed).
static ot_consts ot_meet(const ot_consts &a, const ot_consts &b)
{
    ot_consts m;
    size_t j = 0;
    for (const auto &x : a) {
        while (j < b.size() && b[j].first < x.first)
            j++;
        if (j < b.size() && b[j] == x)
            m.push_back(x);
    }
    return m;
}

// The constants known after a block, from those known at its start.
static ot_consts ot_consts_after(const ot_effect &e, const ot_consts &in)
{
    ot_consts out;
    size_t j = 0;
    auto put = [&](uint32_t c, ot_value v) {
        if (v.state == OT_CONST)
            out.push_back({c, v.value});
    };
    for (const auto &x : in) {
        if (e.cleared)
            break;
        for (; j < e.sets.size() && e.sets[j].first < x.first; j++)
            put(e.sets[j].first, e.sets[j].second);
        if (j < e.sets.size() && e.sets[j].first == x.first)
            continue;   // (set in the block: put in its turn)
        out.push_back(x);
    }
    for (; j < e.sets.size(); j++)
        put(e.sets[j].first, e.sets[j].second);
    return out;
}

// The constants known where each block starts (nothing for a block no way
// reaches).
std::vector<ot_consts> ot_constants(ot_func &of)
{
    size_t n = of.blocks.size();
    std::vector<ot_effect> effect(n);
    ot_state st;
    for (uint32_t b = 0; b < n; b++) {
        ot_block &blk = of.blocks[b];
        if (!blk.reached)
            continue;
        ot_state_start(&st, of.cands.size());
        for (uint32_t i = 0; i < blk.count; i++) {
            tree_node *s = stmt_at(of, blk.first + i);
            ot_apply(of, s, ot_statement_refs(of, s), &st);
        }
        effect[b] = ot_effect_of(st);
    }
    // a block is met once a way into it has been (the first block knows
    // nothing where it starts); it is met again when what a way brings in
    // changes
    std::vector<ot_consts> in(n), out(n);
    std::vector<bool> seen(n, false), again(n, false);
    if (n > 0)
        again[0] = true;
    for (bool more = n > 0; more;) {
        more = false;
        for (uint32_t b = 0; b < n; b++) {
            if (!again[b])
                continue;
            again[b] = false;
            ot_consts met;
            bool first = true;
            for (uint32_t p : of.blocks[b].pred)
                if (b != 0 && seen[p]) {
                    met = first ? out[p] : ot_meet(met, out[p]);
                    first = false;
                }
            ot_consts after = ot_consts_after(effect[b], met);
            in[b] = std::move(met);
            if (seen[b] && after == out[b])
                continue;
            seen[b] = true;
            out[b] = std::move(after);
            for (uint32_t s : of.blocks[b].succ)
                again[s] = more = true;
        }
    }
    return in;
}

// The statement's effect on liveness, backwards.
void ot_live_step(const ot_refs &r, std::vector<bool> *live)
{
    if (r.assigned >= 0 && !ot_writes(r, r.assigned))
        (*live)[r.assigned] = false;
    if (r.every)
        live->assign(live->size(), true);
    for (uint32_t c : r.reads)
        (*live)[c] = true;
}

// The same along a walk: a candidate set false is dead, true live; after
// a line of assembly (cleared) every other one is live.
static void ot_live_apply(const ot_refs &r, ot_state *st)
{
    if (r.assigned >= 0 && !ot_writes(r, r.assigned))
        ot_state_set(st, r.assigned, {OT_BOTTOM, 0});
    if (r.every)
        ot_state_clear(st);
    for (uint32_t c : r.reads)
        ot_state_set(st, c, {OT_BOTTOM, 1});
}

// Whether a candidate is live along a backward walk begun where the block
// ends, with the autos live there set.
static bool ot_is_live(ot_func &of, const ot_state &st, size_t c)
{
    const ot_value *v = ot_state_get(st, c);
    return v ? v->value != 0 : st.cleared || of.live_at_end[c];
}

// A global or parameter may be read once the function returns, or by
// whoever looks at memory while a loop that never ends runs: it is live
// where every block ends (its store goes only where the same block stores
// it again first), so the sets between blocks hold the autos alone.
std::vector<std::vector<uint32_t>> ot_live_in(ot_func &of)
{
    size_t n = of.blocks.size();
    std::vector<uint32_t> autos;
    for (uint32_t c = 0; c < of.cands.size(); c++)
        if (!of.live_at_end[c])
            autos.push_back(c);
    std::vector<ot_effect> effect(n);
    ot_state st;
    for (uint32_t b = 0; b < n; b++) {
        ot_block &blk = of.blocks[b];
        ot_state_start(&st, of.cands.size());
        for (uint32_t i = blk.count; i-- > 0;)
            ot_live_apply(ot_statement_refs(of, stmt_at(of, blk.first + i)), &st);
        effect[b] = ot_effect_of(st);
    }
    std::vector<std::vector<uint32_t>> in(n);
    std::vector<bool> again(n, true);
    for (bool more = n > 0; more;) {
        more = false;
        for (uint32_t b = (uint32_t)n; b-- > 0;) {
            if (!again[b])
                continue;
            again[b] = false;
            const ot_effect &e = effect[b];
            std::vector<uint32_t> live = e.cleared ? autos : ot_live_out(of, in, b), now;
            size_t j = 0;
            for (uint32_t c : live) {
                for (; j < e.sets.size() && e.sets[j].first < c; j++)
                    if (e.sets[j].second.value && !of.live_at_end[e.sets[j].first])
                        now.push_back(e.sets[j].first);
                if (j < e.sets.size() && e.sets[j].first == c)
                    continue;
                now.push_back(c);
            }
            for (; j < e.sets.size(); j++)
                if (e.sets[j].second.value && !of.live_at_end[e.sets[j].first])
                    now.push_back(e.sets[j].first);
            if (now == in[b])
                continue;
            in[b] = std::move(now);
            for (uint32_t p : of.blocks[b].pred)
                again[p] = more = true;
        }
    }
    return in;
}

std::vector<uint32_t> ot_live_out(ot_func &of, const std::vector<std::vector<uint32_t>> &in, uint32_t b)
{
    std::vector<uint32_t> live;
    for (uint32_t s : of.blocks[b].succ)
        live.insert(live.end(), in[s].begin(), in[s].end());
    if (of.blocks[b].succ.size() > 1)
        ot_sort_unique(&live);
    return live;
}

std::vector<std::vector<bool>> ot_liveness(ot_func &of)
{
    std::vector<std::vector<uint32_t>> in = ot_live_in(of);
    std::vector<std::vector<bool>> out(of.blocks.size());
    for (uint32_t b = 0; b < of.blocks.size(); b++) {
        out[b] = of.live_at_end;
        for (uint32_t c : ot_live_out(of, in, b))
            out[b][c] = true;
    }
    return out;
}

// ---------------------------------------------------------------------------
// the rewrites
// ---------------------------------------------------------------------------
// The operators a statement may hold for constants to be put into it: plain
// arithmetic that the simplifier folds and the lowering handles anew.
bool ot_plain_expression(tree_node *n)
{
    if (!n)
        return true;
    switch (n->op) {
    case OP_TYPE:   // (a conversion's target)
        return true;
    case OP_ID: case OP_CONST:
        return type_is_integer(n->type) && !(n->op == OP_CONST && n->sym) && !n->ext()->args;
    case OP_CONV: case OP_NEG: case OP_COMPL: case OP_NOT:
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR:
    case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
        break;
    default:
        return false;
    }
    if (!type_is_integer(n->type) || n->ext()->args || (type_qualifiers(n->type) & Q_VOLATILE))
        return false;
    return ot_plain_expression(n->left) && (op_arity((int)n->op) != OA_BINARY || ot_plain_expression(n->right));
}

// The part of a statement constants may go into: a store's value (into a
// plain object), a conditional jump's test or the value returned.
tree_node **ot_value_part(tree_node *s)
{
    bool store = is_store_op(s->op) && s->op != OP_POSTINC && s->op != OP_POSTDEC;
    if (store && s->left && s->left->op == OP_ID && type_is_integer(s->left->type) &&
        !(type_qualifiers(s->left->type) & Q_VOLATILE) && ot_plain_expression(s->right))
        return &s->right;
    if ((s->op == OP_CJUMP || s->op == OP_RETURN) && s->left && ot_plain_expression(s->left))
        return &s->left;
    return nullptr;
}

// A read of a candidate made the constant it holds: its bytes as the
// read's own type takes them (which may be another of the object's size).
void ot_make_constant(tree_node *n, int32_t bytes)
{
    uint32_t size = node_size(n);
    uint64_t bits = (uint32_t)bytes;
    if (size < 4 && type_arith_class(type_unqualify(n->type)) == AR_SIGNED && (bits >> (8 * size - 1)) & 1)
        bits |= ~((1ull << (8 * size)) - 1);
    n->op = OP_CONST;
    n->sym = nullptr;
    n->value = (int32_t)(uint32_t)bits;
    n->type = type_unqualify(n->type);   // (a constant lies in no bank)
}

// Reads of the known candidates in the tree made constants; true when any was.
bool ot_substitute_constant(ot_func &of, tree_node *n, const ot_state &st, const ot_refs &r)
{
    if (!n)
        return false;
    if (n->op == OP_ID) {
        auto it = of.index.find(n->sym);
        if (it == of.index.end() || ot_known(st, it->second).state != OT_CONST || ot_writes(r, it->second))
            return false;
        ot_make_constant(n, ot_known(st, it->second).value);
        return true;
    }
    bool any = ot_substitute_constant(of, n->left, st, r);
    if (op_arity((int)n->op) == OA_BINARY)
        any = ot_substitute_constant(of, n->right, st, r) || any;
    return any;
}

// A compound assignment of a constant-holding candidate, of a value in its
// own type, becomes a plain assignment of the constant combined with that
// value (these operators give the low bytes from the low bytes alone).
bool ot_plain_update(ot_func &of, tree_node *s, const ot_state &st)
{
    static const struct { int compound, plain; } ops[] = {
        {OP_ASG_ADD, OP_ADD}, {OP_ASG_SUB, OP_SUB}, {OP_ASG_MUL, OP_MUL},
        {OP_ASG_AND, OP_AND}, {OP_ASG_OR, OP_OR},   {OP_ASG_XOR, OP_XOR},
    };
    int c = s->left && s->left->op == OP_ID && of.index.count(s->left->sym) ? (int)of.index[s->left->sym] : -1;
    if (c < 0 || ot_known(st, c).state != OT_CONST || !s->right || node_size(s->right) != node_size(s->left) ||
        type_arith_class(type_unqualify(s->right->type)) != type_arith_class(type_unqualify(s->left->type)))
        return false;
    for (const auto &o : ops)
        if (o.compound == s->op) {
            tree_node *v = node_copy(s->left);
            ot_make_constant(v, ot_known(st, c).value);
            tree_node *sum = node_make(o.plain, v, s->right);
            sum->type = s->left->type;
            sum->flags |= NF_COMPILER;
            s->right = sum;
            s->op = OP_ASSIGN;
            return true;
        }
    return false;
}

// Statement i with the known constants put in: its replacements (nothing,
// a jump, or the statement simplified and lowered again) in `out`; false
// when it stays as it is.
bool ot_fold_statement(ot_func &of, uint32_t i, const ot_state &st, vector_t *out)
{
    tree_node *s = stmt_at(of, i);
    tree_node **part = ot_value_part(s);
    if (!part)
        return false;
    ot_refs r = ot_statement_refs(of, s);
    tree_node *copy = tree_copy(s);
    bool updated = ot_plain_update(of, copy, st);
    tree_node **copy_part = ot_value_part(copy);
    bool put = copy_part && ot_substitute_constant(of, *copy_part, st, r);
    if (!updated && !put) {
        tree_free(copy);
        return false;
    }
    int level = msg_set_warning_level(9);   // the user wrote none of what this folds
    if (copy->op == OP_CJUMP) {
        copy->left = tree_simplify(tree_simplify(copy->left));
        if (simp_is_const(copy->left)) {
            if (copy->left->value != 0) {   // always taken: a plain jump
                tree_free(copy->left);
                copy->left = copy->right;
                copy->right = nullptr;
                copy->op = OP_JUMP;
                vec_push(out, copy);
            } else {
                tree_free(copy);
            }
            msg_set_warning_level(level);
            return true;
        }
    }
    optim_prepare_again(of.f, copy, out);
    msg_set_warning_level(level);
    return true;
}

// A switch on a candidate that holds a known constant: a jump to the case
// that value takes (the default, or on when none has it) in `out`; false
// when the switch stays.
bool ot_decide_switch(ot_func &of, tree_node *s, const ot_state &st, vector_t *out)
{
    if (s->op != OP_SWITCH || !s->left || s->left->op != OP_ID)
        return false;
    auto it = of.index.find(s->left->sym);
    if (it == of.index.end() || ot_known(st, it->second).state != OT_CONST)
        return false;
    uint32_t size = node_size(s->left);
    if (size != type_size(of.cands[it->second]->type))
        return false;
    std::vector<tree_node *> cases;
    tree_node *fallback;
    switch_cases(s->right, &cases, &fallback);
    tree_node *target = fallback;
    for (tree_node *c : cases) {
        if (c->left->op != OP_CONST)
            return false;
        if (ot_held(c->left->value, size) == ot_known(st, it->second).value) {
            target = c->right;
            break;
        }
    }
    if (target) {
        tree_node *jump = node_make(OP_JUMP, tree_copy(target), nullptr);
        jump->type = basic_type_named("i");
        vec_push(out, jump);
    }
    return true;
}

// Puts the known constants into the function's statements; true when any
// statement changed.
bool ot_put_constants(ot_func &of)
{
    std::vector<ot_consts> in = ot_constants(of);
    vector_t *stmts = vec_new(vec_count(of.stmts) + 8);
    bool changed = false;
    ot_state st;
    for (uint32_t b = 0; b < of.blocks.size(); b++) {
        ot_block &blk = of.blocks[b];
        ot_state_start(&st, of.cands.size());
        for (const auto &[c, value] : in[b])
            ot_state_set(&st, c, {OT_CONST, value});
        for (uint32_t i = blk.first; i < blk.first + blk.count; i++) {
            tree_node *s = stmt_at(of, i);
            ot_refs r = ot_statement_refs(of, s);
            bool folded = blk.reached && (ot_decide_switch(of, s, st, stmts) || ot_fold_statement(of, i, st, stmts));
            ot_apply(of, s, r, &st);   // (what s stored is what its replacement stores)
            if (folded) {
                tree_free(s);
                changed = true;
            } else {
                vec_push(stmts, s);
            }
        }
    }
    vec_free(of.stmts);
    of.stmts = stmts;
    return changed;
}

// Removes stores into candidates nothing reads afterwards, and the blocks
// no way reaches; true when anything went.
bool ot_drop_dead(ot_func &of, bool stores)
{
    std::vector<std::vector<uint32_t>> live_in = ot_live_in(of);
    std::vector<bool> keep(vec_count(of.stmts), true);
    bool changed = false;
    ot_state live;
    for (uint32_t b = 0; b < of.blocks.size(); b++) {
        ot_block &blk = of.blocks[b];
        ot_state_start(&live, of.cands.size());
        for (uint32_t c : ot_live_out(of, live_in, b))
            ot_state_set(&live, c, {OT_BOTTOM, 1});
        for (uint32_t i = blk.first + blk.count; i-- > blk.first;) {
            tree_node *s = stmt_at(of, i);
            if (!blk.reached) {
                keep[i] = s->op == OP_EXIT_LABEL;
                changed = changed || !keep[i];
                continue;
            }
            ot_refs r = ot_statement_refs(of, s);
            tree_node *value = op_arity((int)s->op) == OA_BINARY ? s->right : nullptr;
            bool store = is_store_op(s->op) && s->left && s->left->op == OP_ID;
            auto it = store ? of.index.find(s->left->sym) : of.index.end();
            if (stores && it != of.index.end() && !ot_is_live(of, live, it->second) && !tree_has_volatile(value) &&
                !(value && value->ext()->args)) {
                keep[i] = false;
                changed = true;
                continue;
            }
            ot_live_apply(r, &live);
        }
    }
    if (!changed)
        return false;
    vector_t *stmts = vec_new(vec_count(of.stmts) + 8);
    for (uint32_t i = 0; i < vec_count(of.stmts); i++)
        if (keep[i])
            vec_push(stmts, stmt_at(of, i));
        else
            tree_free(stmt_at(of, i));
    vec_free(of.stmts);
    of.stmts = stmts;
    return true;
}

// The first call or comma of the tree in evaluation order; the order of
// every node on the way to it is pinned (left first kept, or never made
// left first), so that what comes before the call stays before it.
tree_node *ot_pin_first_call(tree_node *n)
{
    if (!n)
        return nullptr;
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY)
        return ot_pin_first_call(n->left);
    if (arity != OA_BINARY)
        return nullptr;
    if (n->op == OP_CALL || n->op == OP_COMMA)
        return n;
    bool left = (n->flags & NF_LEFT_FIRST) || n->op == OP_CONV;
    tree_node *found = ot_pin_first_call(left ? n->left : n->right);
    if (found && !left)
        n->flags |= NF_NEVER_LEFT;
    else if (found && n->op != OP_CONV)
        n->flags |= NF_ORDER_FIXED;
    return found;
}

void ot_track(cg_symbol *f)
{
    bool constants = run.track_passes & TRACK_CONSTANTS, stores = run.track_passes & TRACK_OBJECT_STORES;
    if (!f->func || !f->func->stmts || !(constants || stores) || (f->flags & SF_REENTRANT))
        return;
    ot_func of{f, f->func->stmts, {}, {}, {}, {}, {}};
    cg_symbol *before = current_function;
    current_function = f;
    for (int round = 0; round < 16; round++) {
        ot_find_candidates(of);
        if (!ot_assembly_followed(of) || !ot_build_blocks(of) || of.blocks.empty())
            break;
        bool changed = constants && !of.cands.empty() && ot_put_constants(of);
        // the statements lowered again may name a candidate a part at a
        // time (x = (long)(y << 12) made in x's low bytes): it is one no
        // longer, or a store into one byte would count as a store of all
        if (changed)
            ot_find_candidates(of);
        if (changed && !ot_build_blocks(of))
            break;
        changed = ot_drop_dead(of, stores && !of.cands.empty()) || changed;
        if (!changed)
            break;
    }
    f->func->stmts = of.stmts;
    current_function = before;
    const char *trace = getenv("KESTREL_TRACE");   // 'o': the statements as tracking left them
    if (trace && strchr(trace, 'o')) {
        fprintf(stderr, "=== %s tracked\n", f->name);
        for (uint32_t k = 0; k < vec_count(of.stmts); k++)
            tree_dump(stderr, stmt_at(of, k), 0);
    }
}

// The statements no way from the entry reaches dropped before the
// function's calls are collected (the blocks the rounds above would drop
// later): a function called from them alone is then reached by no call,
// and neither it nor what only it calls is made.
void objtrack_drop_unreached(cg_symbol *f)
{
    bool passes = run.track_passes & (TRACK_CONSTANTS | TRACK_OBJECT_STORES);
    if (!f->func || !f->func->stmts || !passes || (f->flags & SF_REENTRANT))
        return;
    ot_func of{f, f->func->stmts, {}, {}, {}, {}, {}};
    if (ot_assembly_followed(of) && ot_build_blocks(of) && !of.blocks.empty())
        ot_drop_dead(of, false);
    f->func->stmts = of.stmts;
}

// The rounds of analysis and rewriting over one function's statements,
// then the evaluation orders the tracking limit pins.
void objtrack_function(cg_symbol *f)
{
    ot_track(f);
    if (!(run.tracking_limit & TRACK_LIMIT_FIRST_CALL) && f->func && f->func->stmts)
        for (uint32_t i = 0; i < vec_count(f->func->stmts); i++)
            ot_pin_first_call((tree_node *)vec_get(f->func->stmts, i));
}

void objtrack_program(vector_t *reached)
{
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        objtrack_function((cg_symbol *)vec_get(reached, i));
        loops_count_down((cg_symbol *)vec_get(reached, i));   // once the first tests are decided
    }
}
