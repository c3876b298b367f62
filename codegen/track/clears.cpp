// Which uninitialised objects the start-up code must clear.
//
// C starts every object of static duration at zero, and the start-up code
// clears the psects of the uninitialised objects before main runs. The
// whole program is known here: an object whose every byte the program is
// sure to store before any of its code can read one needs no clearing; it
// goes to the end of its psect, whose last bytes start-up leaves alone.
//
// An object may be left only when nothing but the program's own statements
// can read it: not volatile, persistent, constant, absolute or a bit, its
// address never taken, named by no assembly (in-line or a module's) and by
// no code the interrupt function reaches (an interrupt may come at any
// time), no part of the interrupt's saved registers, and no pointer's kind
// byte (read with the pointer, unnamed). A program with assembly modules,
// or with in-line assembly that may jump, call or reach memory by address,
// has every object cleared.
//
// The rest are followed through the functions main reaches, callees first
// (recursion is refused, so there is an order). For each function two
// sets: the objects it may read before storing them on some way from its
// entry (a call counts what its callee may read first, before the call's
// own store), and those it stores whole on every way to its return. Within
// a function the stores made sure of flow forwards over its basic blocks
// (the meet of every way in is their intersection); a read is any mention
// of the object other than its whole plain store, so a store into a part,
// a compound assignment or an increment reads it. A call through a pointer
// may read first what any function the pointer may hold may, and stores
// what all of them store; a call of a function without a body here (not a
// delay) may read anything. The objects main may read first are cleared;
// the others are not.
#include "kestrel.h"
#include "objtrack.h"

#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

// The objects start-up leaves alone.
static std::set<cg_symbol *> uncleared;

bool clears_skip(cg_symbol *s)
{
    return uncleared.count(s) != 0;
}

void clears_reset()
{
    uncleared.clear();
}

typedef std::vector<bool> object_set;

// What a function does to the objects followed: those it may read before
// storing them, those it stores whole on every way to its return.
struct clear_summary {
    object_set reads_first;
    object_set stores;
};

// The analysis of one program.
struct clear_run {
    ot_func of;                                          // the objects followed (its candidates), per function
    std::unordered_map<cg_symbol *, clear_summary> done;   // the functions summed up so far
};

// Whether an object may be left uncleared by what it is; what reads it is
// seen after.
static bool clear_may_skip(cg_symbol *s)
{
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_INREG | SF_UNDEF | SF_UNPREFIXED | SF_VA_SLOT | SF_INTERNAL;
    if (s->cls != 'F' || sym_is_function(s) || (s->flags & other_ways))
        return false;
    if (s->storage != ST_STATIC && s->storage != ST_EXTERN)
        return false;
    if ((s->init_list && vec_count(s->init_list)) || s->init_value)
        return false;
    if (type_qualifiers(s->type) & (Q_VOLATILE | Q_PERSISTENT | Q_CONST))
        return false;
    if (type_is_bit(s->type) || type_size(s->type) == 0 || indirect_is_kind_tag(s))
        return false;
    return !(run.ext_refs && hash_lookup(run.ext_refs, s->key));
}

// Marks in `named` every object followed that the tree mentions, but the
// node `skip`.
static void clear_note_names(clear_run &cr, tree_node *n, tree_node *skip, object_set *named)
{
    for (; n; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        if (n != skip && n->sym) {
            auto it = cr.of.index.find(n->sym);
            if (it != cr.of.index.end())
                (*named)[it->second] = true;
        }
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            clear_note_names(cr, (tree_node *)vec_get(n->ext()->args, i), skip, named);
        if (op_arity((int)n->op) == OA_BINARY)
            clear_note_names(cr, n->right, skip, named);
    }
}

static void set_union(object_set *into, const object_set &from)
{
    for (size_t i = 0; i < from.size(); i++)
        if (from[i])
            (*into)[i] = true;
}

// The calls of a tree, each with its callee (null for a call through a
// pointer).
static void clear_calls(tree_node *n, std::vector<tree_node *> *calls)
{
    for (; n; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        if (n->op == OP_CALL)
            calls->push_back(n);
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            clear_calls((tree_node *)vec_get(n->ext()->args, i), calls);
        if (op_arity((int)n->op) == OA_BINARY)
            clear_calls(n->right, calls);
    }
}

// What a call may read before storing it (*reads) and is sure to store
// (*stores, when given): its callee's, or through a pointer those of every
// function the pointer may hold (what all of them store). A callee of no
// body here (but a delay) may read anything.
static void clear_call_effect(clear_run &cr, tree_node *call, object_set *reads, object_set *stores)
{
    cg_symbol *g = call->left && call->left->op == OP_ID ? call->left->sym : nullptr;
    std::vector<cg_symbol *> callees;
    if (g && sym_is_function(g)) {
        if (strcmp(g->name, "__delay") == 0)
            return;
        callees.push_back(g);
    } else {
        callees = fpcall_reached(call);
    }
    size_t n = cr.of.cands.size();
    object_set sure(n, !callees.empty());
    for (cg_symbol *h : callees) {
        auto it = cr.done.find(h);
        if (it == cr.done.end()) {
            reads->assign(n, true);
            return;
        }
        set_union(reads, it->second.reads_first);
        for (size_t i = 0; i < n; i++)
            sure[i] = sure[i] && it->second.stores[i];
    }
    if (callees.empty())
        reads->assign(n, true);
    else if (stores)
        set_union(stores, sure);
}

// One statement applied to the stores made sure of (*sure); what it may
// read before they cover it is added to *first.
static void clear_statement(clear_run &cr, tree_node *s, object_set *sure, object_set *first)
{
    if (s->op == OP_ASM)   // (what a line names is cleared, and it reaches nothing else)
        return;
    size_t n = cr.of.cands.size();
    int assigned = ot_plain_target(cr.of, s);
    object_set reads(n, false), stores(n, false);
    clear_note_names(cr, s, assigned >= 0 ? s->left : nullptr, &reads);
    std::vector<tree_node *> calls;
    clear_calls(s, &calls);
    // (a statement of one call is sure to make it; of more, nothing is assumed stored)
    for (tree_node *c : calls)
        clear_call_effect(cr, c, &reads, calls.size() == 1 ? &stores : nullptr);
    for (size_t i = 0; i < n; i++)
        if (reads[i] && !(*sure)[i])
            (*first)[i] = true;
    if (assigned >= 0)
        stores[assigned] = true;
    set_union(sure, stores);
}

// The summary of one function whose callees are summed up.
static clear_summary clear_function(clear_run &cr, cg_symbol *f)
{
    size_t n = cr.of.cands.size();
    clear_summary sum{object_set(n, false), object_set(n, false)};
    cr.of.f = f;
    cr.of.stmts = f->func->stmts;
    if (!ot_build_blocks(cr.of)) {   // the flow not all seen: anything may be read first
        sum.reads_first.assign(n, true);
        return sum;
    }
    // the stores sure where each block starts and ends: all, until a way
    // in says otherwise; none where the function starts
    std::vector<object_set> in(cr.of.blocks.size(), object_set(n, true)), out = in;
    object_set scratch(n, false);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t b = 0; b < cr.of.blocks.size(); b++) {
            const ot_block &blk = cr.of.blocks[b];
            if (!blk.reached)
                continue;
            object_set w(n, b != 0);
            for (uint32_t p : blk.pred)
                if (cr.of.blocks[p].reached)
                    for (size_t i = 0; i < n; i++)
                        w[i] = w[i] && out[p][i];
            in[b] = w;
            for (uint32_t k = 0; k < blk.count; k++)
                clear_statement(cr, stmt_at(cr.of, blk.first + k), &w, &scratch);
            if (w != out[b]) {
                out[b] = w;
                changed = true;
            }
        }
    }
    // with the stores settled, what each block may read first; the stores
    // sure at the function's return meet those of every block that ends it
    object_set ret(n, true);
    for (uint32_t b = 0; b < cr.of.blocks.size(); b++) {
        const ot_block &blk = cr.of.blocks[b];
        if (!blk.reached)
            continue;
        object_set w = in[b];
        for (uint32_t k = 0; k < blk.count; k++)
            clear_statement(cr, stmt_at(cr.of, blk.first + k), &w, &sum.reads_first);
        if (blk.succ.empty())
            for (size_t i = 0; i < n; i++)
                ret[i] = ret[i] && w[i];
    }
    sum.stores = ret;
    return sum;
}

// Every object a function's statements name goes out of those followed
// (the interrupt function's side).
static void clear_drop_named(clear_run &cr, cg_symbol *f, object_set *dropped)
{
    for (uint32_t i = 0; f->func && i < vec_count(f->func->stmts); i++)
        clear_note_names(cr, (tree_node *)vec_get(f->func->stmts, i), nullptr, dropped);
}

// False when the assembly of the functions main reaches may jump, call or
// reach memory that cannot be told from its text; the objects it names are
// dropped.
static bool clear_assembly_followed(clear_run &cr, vector_t *reached, object_set *dropped)
{
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(reached, i);
        for (uint32_t k = 0; f->func && k < vec_count(f->func->stmts); k++) {
            tree_node *s = (tree_node *)vec_get(f->func->stmts, k);
            if (s->op != OP_ASM)
                continue;
            bool any = false;
            const char *text = s->ext()->asm_text;
            if (!text || !ot_asm_line(cr.of, text, dropped, &any) || any)
                return false;
        }
    }
    return true;
}

// Finds the objects start-up need not clear. Runs once every function's
// statements are final.
void clears_find_uncleared()
{
    uncleared.clear();
    bool modules = (run.ext_refs && hash_count(run.ext_refs)) || (run.ext_funcs && hash_count(run.ext_funcs)) ||
                   (run.ext_calls && hash_count(run.ext_calls));
    if (!main_function || run.ram_uncleared || modules)
        return;
    clear_run cr;
    for (uint32_t i = 0; i < vec_count(global_objects); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(global_objects, i);
        if (clear_may_skip(s)) {
            cr.of.index[s] = cr.of.cands.size();
            cr.of.cands.push_back(s);
        }
    }
    size_t n = cr.of.cands.size();
    if (!n)
        return;
    object_set dropped(n, false);
    if (interrupt_function) {
        vector_t *side = callgraph_reached(interrupt_function, false);
        for (uint32_t i = 0; i < vec_count(side); i++)
            clear_drop_named(cr, (cg_symbol *)vec_get(side, i), &dropped);
        vec_free(side);
        for (cg_symbol *s : isr_shared_helpers().statics)
            if (auto it = cr.of.index.find(s); it != cr.of.index.end())
                dropped[it->second] = true;
    }
    vector_t *order = callgraph_reached(main_function, false);   // callers before callees
    bool followed = clear_assembly_followed(cr, order, &dropped);
    for (uint32_t i = vec_count(order); followed && i-- > 0;) {
        cg_symbol *f = (cg_symbol *)vec_get(order, i);
        if (f->func)
            cr.done[f] = clear_function(cr, f);
    }
    vec_free(order);
    if (!followed)
        return;
    const object_set &first = cr.done[main_function].reads_first;
    for (size_t i = 0; i < n; i++)
        if (!first[i] && !dropped[i])
            uncleared.insert(cr.of.cands[i]);
}
