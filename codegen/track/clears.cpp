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
// address taken only to index it (never held by a pointer, nor named in an
// initialiser), named by no assembly (in-line or a module's) and by no code
// the interrupt function reaches (an interrupt may come at any time), no
// part of the interrupt's saved registers, and no pointer's kind byte (read
// with the pointer, unnamed). A program with assembly modules, or with
// in-line assembly that may jump, call or reach memory by address, has
// every object cleared.
//
// The rest are followed byte by byte through the functions main reaches,
// callees first (recursion is refused, so there is an order). For each
// function two sets: the bytes it may read before storing them on some way
// from its entry (a call counts what its callee may read first, before the
// call's own store), and those it stores on every way to its return.
// Within a function the stores made sure of flow forwards over its basic
// blocks (the meet of every way in is their intersection). A store by name
// stores its bytes, a whole object's or a member's or element's; a name
// read reads its bytes, and a store into a bit, a compound assignment or
// an increment reads them too. An address taken to index the object reads
// all of it, but where it is the address a plain store stores through: that
// store reads none of it and stores none for sure, unless a counted loop
// makes it on every pass (fills.cpp), whose run counts as stored once the
// loop ends. A call through a pointer may read first what any function
// the pointer may hold may, and stores what all of them store; a call of a
// function without a body here (not a delay) may read anything. An object
// is taken whole: a read of any of its bytes where not every byte of it is
// sure to be stored reads all of it first. One stored in parts or by index
// is read whole where main stops (its return, an endless loop that does
// nothing): a byte no way reads but some way leaves unstored still shows
// to whoever looks at RAM. An object main may read first is cleared; the
// others are not.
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

// A set of the followed objects' bytes: each object's run of them from
// its first (clear_run::first).
typedef std::vector<bool> object_set;

// What a function does to the objects followed: the bytes it may read
// before storing them, those it stores on every way to its return.
struct clear_summary {
    object_set reads_first;
    object_set stores;
};

// The analysis of one program.
struct clear_run {
    ot_func of;                                          // the objects followed (its candidates), per function
    std::vector<uint32_t> first;                         // each candidate's first byte in the sets
    size_t bytes = 0;                                    // the bytes of all of them
    std::unordered_map<cg_symbol *, clear_summary> done;   // the functions summed up so far
    std::vector<std::vector<ot_fill>> fills;            // of the function followed, per block
    std::vector<bool> in_parts;                          // per candidate: stored in parts or indexed somewhere
};

// Whether an object may be left uncleared by what it is; what reads it is
// seen after. An address taken only to index the object (never held by a
// pointer) leaves every access by it in the statements.
static bool clear_may_skip(cg_symbol *s)
{
    const uint32_t other_ways = SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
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

// Marks bytes [from, to) of candidate c, all of them where the run is not
// within the object.
static void clear_mark(const clear_run &cr, object_set *set, size_t c, uint32_t from, uint32_t to)
{
    uint32_t size = type_size(cr.of.cands[c]->type);
    if (from >= to || to > size) {
        from = 0;
        to = size;
    }
    for (uint32_t b = from; b < to; b++)
        (*set)[cr.first[c] + b] = true;
}

// Whether the set holds any byte of candidate c.
static bool clear_any(const clear_run &cr, const object_set &set, size_t c)
{
    for (uint32_t b = 0; b < type_size(cr.of.cands[c]->type); b++)
        if (set[cr.first[c] + b])
            return true;
    return false;
}

// Whether the set holds every byte of candidate c.
static bool clear_all(const clear_run &cr, const object_set &set, size_t c)
{
    for (uint32_t b = 0; b < type_size(cr.of.cands[c]->type); b++)
        if (!set[cr.first[c] + b])
            return false;
    return true;
}

// The candidate a node names, or -1.
static int clear_cand(const clear_run &cr, tree_node *n)
{
    if (!n || !n->sym)
        return -1;
    auto it = cr.of.index.find(n->sym);
    return it == cr.of.index.end() ? -1 : (int)it->second;
}

// Marks in `named` the bytes of the objects followed that the tree may
// read, but under the node `skip`: a name its own bytes, an address taken
// (to index the object) or any other mention all of them.
static void clear_note_names(clear_run &cr, tree_node *n, tree_node *skip, object_set *named)
{
    for (; n && n != skip; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        int c = clear_cand(cr, n);
        if (c < 0 && n->op == OP_ADDR)
            c = clear_cand(cr, n->left);
        if (c >= 0) {
            if (n->op != OP_ID)
                cr.in_parts[(size_t)c] = true;
            if (n->op == OP_ID && !type_is_bit(n->type))
                clear_mark(cr, named, (size_t)c, (uint32_t)n->value, (uint32_t)n->value + node_size(n));
            else
                clear_mark(cr, named, (size_t)c, 0, 0);
            if (n->op == OP_ADDR)
                return;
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
    size_t n = cr.bytes;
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

// What a statement's top assignment stores: bytes of an object followed by
// its name (a part or the whole: *c, *from, *to), or some element of one
// through an address made from its own (none sure, but nothing of it
// read). The node its reads leave out, or null. A store of a bit reads the
// rest of its byte.
static tree_node *clear_target(clear_run &cr, tree_node *s, int *c, uint32_t *from, uint32_t *to)
{
    *c = -1;
    tree_node *x = s->left;
    if (s->op != OP_ASSIGN || !x || type_is_bit(x->type))
        return nullptr;
    if (x->op == OP_ID) {
        *c = clear_cand(cr, x);
        if (*c < 0 || node_size(x) == 0 || x->value + node_size(x) > type_size(x->sym->type)) {
            *c = -1;
            return nullptr;
        }
        *from = (uint32_t)x->value;
        *to = *from + node_size(x);
        if (*from != 0 || *to != type_size(x->sym->type))
            cr.in_parts[(size_t)*c] = true;
        return x;
    }
    tree_node *base = x->op == OP_DEREF ? fills_store_base(x->left) : nullptr;
    int indexed = clear_cand(cr, base ? base->left : nullptr);
    if (indexed >= 0)
        cr.in_parts[(size_t)indexed] = true;
    return indexed >= 0 ? base : nullptr;
}

// One statement applied to the stores made sure of (*sure); what it may
// read before they cover it is added to *first.
static void clear_statement(clear_run &cr, tree_node *s, object_set *sure, object_set *first)
{
    if (s->op == OP_ASM)   // (what a line names is cleared, and it reaches nothing else)
        return;
    size_t n = cr.bytes;
    int assigned;
    uint32_t from = 0, to = 0;
    tree_node *skip = clear_target(cr, s, &assigned, &from, &to);
    object_set reads(n, false), stores(n, false);
    clear_note_names(cr, s, skip, &reads);
    std::vector<tree_node *> calls;
    clear_calls(s, &calls);
    // (a statement of one call is sure to make it; of more, nothing is assumed stored)
    for (tree_node *c : calls)
        clear_call_effect(cr, c, &reads, calls.size() == 1 ? &stores : nullptr);
    for (size_t c = 0; c < cr.of.cands.size(); c++)
        if (clear_any(cr, reads, c) && !clear_all(cr, *sure, c))
            clear_mark(cr, first, c, 0, 0);
    if (assigned >= 0)
        clear_mark(cr, &stores, (size_t)assigned, from, to);
    set_union(sure, stores);
}

// The statements of one block applied to *w: once its last (a loop's test)
// falls out, the runs its fills store are stored.
static void clear_block(clear_run &cr, uint32_t b, object_set *w, object_set *first)
{
    const ot_block &blk = cr.of.blocks[b];
    for (uint32_t k = 0; k < blk.count; k++)
        clear_statement(cr, stmt_at(cr.of, blk.first + k), w, first);
    for (const ot_fill &f : cr.fills[b])
        if (auto it = cr.of.index.find(f.object); it != cr.of.index.end())
            clear_mark(cr, w, it->second, f.from, f.to);
}

// The blocks where the function stops: its returns, and the blocks of
// labels and jumps alone that lead only to such blocks (an endless loop
// that does nothing).
static std::vector<bool> clear_stops(clear_run &cr)
{
    size_t count = cr.of.blocks.size();
    std::vector<bool> stops(count, false);
    for (uint32_t b = 0; b < count; b++) {
        const ot_block &blk = cr.of.blocks[b];
        stops[b] = blk.reached;
        for (uint32_t k = 0; k < blk.count && !blk.succ.empty(); k++) {
            tree_node *s = stmt_at(cr.of, blk.first + k);
            if (!ot_is_label(s) && s->op != OP_JUMP)
                stops[b] = false;
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t b = 0; b < count; b++)
            for (uint32_t t : cr.of.blocks[b].succ)
                if (stops[b] && !stops[t]) {
                    stops[b] = false;
                    changed = true;
                }
    }
    return stops;
}

// The summary of one function whose callees are summed up.
static clear_summary clear_function(clear_run &cr, cg_symbol *f)
{
    size_t n = cr.bytes;
    clear_summary sum{object_set(n, false), object_set(n, false)};
    cr.of.f = f;
    cr.of.stmts = f->func->stmts;
    if (!ot_build_blocks(cr.of)) {   // the flow not all seen: anything may be read first
        sum.reads_first.assign(n, true);
        return sum;
    }
    cr.fills.assign(cr.of.blocks.size(), {});
    for (const ot_fill &fill : fills_find(cr.of))
        cr.fills[fill.block].push_back(fill);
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
            clear_block(cr, b, &w, &scratch);
            if (w != out[b]) {
                out[b] = w;
                changed = true;
            }
        }
    }
    // with the stores settled, what each block may read first; the stores
    // sure at the function's return meet those of every block that ends it
    // (where main stops, an object stored in parts or by index counts as
    // read whole: bytes some way leaves unstored there would show what
    // power-up left to whoever looks at RAM)
    std::vector<bool> stops = f == main_function ? clear_stops(cr) : std::vector<bool>();
    object_set ret(n, true);
    for (uint32_t b = 0; b < cr.of.blocks.size(); b++) {
        const ot_block &blk = cr.of.blocks[b];
        if (!blk.reached)
            continue;
        object_set w = in[b];
        clear_block(cr, b, &w, &sum.reads_first);
        if (blk.succ.empty())
            for (size_t i = 0; i < n; i++)
                ret[i] = ret[i] && w[i];
        for (size_t c = 0; !stops.empty() && stops[b] && c < cr.of.cands.size(); c++)
            if (cr.in_parts[c] && !clear_all(cr, w, c))
                clear_mark(cr, &sum.reads_first, c, 0, 0);
    }
    sum.stores = ret;
    return sum;
}

// Every object a function's statements name goes out of those followed
// (the interrupt function's side).
static void clear_drop_named(clear_run &cr, cg_symbol *f, std::vector<bool> *dropped)
{
    object_set named(cr.bytes, false);
    for (uint32_t i = 0; f->func && i < vec_count(f->func->stmts); i++)
        clear_note_names(cr, (tree_node *)vec_get(f->func->stmts, i), nullptr, &named);
    for (size_t c = 0; c < cr.of.cands.size(); c++)
        if (clear_any(cr, named, c))
            (*dropped)[c] = true;
}

// False when the assembly of the functions main reaches may jump, call or
// reach memory that cannot be told from its text; the objects it names are
// dropped.
static bool clear_assembly_followed(clear_run &cr, vector_t *reached, std::vector<bool> *dropped)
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

// Marks in `named` every object a tree names (an initialiser's addresses).
static void clear_note_any(tree_node *n, std::set<cg_symbol *> *named)
{
    for (; n; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        if (n->sym)
            named->insert(n->sym);
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            clear_note_any((tree_node *)vec_get(n->ext()->args, i), named);
        if (op_arity((int)n->op) == OA_BINARY)
            clear_note_any(n->right, named);
    }
}

// The objects named in any object's initialiser: an address there is held
// from the start, though no statement takes it.
static std::set<cg_symbol *> clear_initialiser_names()
{
    std::set<cg_symbol *> named;
    for (uint32_t i = 0; i < vec_count(global_objects); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(global_objects, i);
        clear_note_any(s->init_value, &named);
        for (uint32_t k = 0; s->init_list && k < vec_count(s->init_list); k++)
            clear_note_any((tree_node *)vec_get(s->init_list, k), &named);
    }
    return named;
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
    std::set<cg_symbol *> in_initialisers = clear_initialiser_names();
    for (uint32_t i = 0; i < vec_count(global_objects); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(global_objects, i);
        if (clear_may_skip(s) && !in_initialisers.count(s)) {
            cr.of.index[s] = cr.of.cands.size();
            cr.of.cands.push_back(s);
            cr.first.push_back((uint32_t)cr.bytes);
            cr.bytes += type_size(s->type);
        }
    }
    size_t n = cr.of.cands.size();
    if (!n)
        return;
    cr.in_parts.assign(n, false);
    std::vector<bool> dropped(n, false);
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
        if (!clear_any(cr, first, i) && !dropped[i])
            uncleared.insert(cr.of.cands[i]);
}
