// Functions called from one place compiled in line at their call.
//
// A call costs the call and the return, the stores of its arguments into
// the callee's parameter block and the copy of its value out of that block
// or W. A function that the whole program calls from one place only pays
// that for nothing: its statements can stand at the call instead. Once the
// call graph is complete (the interrupt's copies made, every call known),
// such a function's lowered statements move into its caller, in place of
// the call, at the call's source line:
//
//   - its parameters, autos and temporaries become autos of the caller,
//     so the argument stores the lowering wrote before the call are plain
//     stores, and the argument passed in W one more (`p = arg`); the
//     frame's liveness then lets them share bytes with the caller's;
//   - each `return v` stores v where the caller wanted the value (the
//     variable `x = f()` assigns, or the auto that stands for the call in
//     the caller's statement) and jumps to the end of the body, the
//     function's exit label made a plain label of the caller.
//
// The function then has no code and no frame; the calls it made are the
// caller's. Its code is listed at the line of its call in the debug file
// (stepped over as a call is), and its locals among the caller's autos
// under their own assembler names (`_f_x`). A function whose
// address is taken, that assembly names, that calls through a pointer, holds
// in-line assembly, has static locals or bit objects, takes or returns
// anything but an integer or a data pointer of 1-4 bytes, is recursive, is
// reentrant or has a variable argument list keeps its own code, and so do
// the run-time library's functions, the interrupt's copies and the
// functions copied for it. Programs of two-byte data pointers keep every
// call: their pointer parameters are narrowed by records of their own.
//
// A caller takes bodies in line only while it holds at most half a page's
// words in statements: a longer one is no text the program would keep (a
// run that makes a caller longer than a page is not kept,
// liverange_keep_smaller), and the passes over a function's statements
// and text grow faster than its length.
//
// The caller's frame now holds what lay above it, which may take more
// bytes where the caller's other callees lie above it too, and a byte
// function returning constants from several places returns each by one
// retlw: the first run of a program only notes that a function could be
// compiled in line, and the text is made again with KESTREL_INLINE_ONCE
// set (every such function; and, where some return constants, the others
// alone) and kept when a run makes it in fewer words
// (liverange_keep_smaller).
#include "dag.h"
#include "calls/calls.h"
#include "lower/lower.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The functions compiled in line, which no one calls any more (no report
// of a function never called for them).
static std::unordered_set<cg_symbol *> inlined;

// What the run without them found (the runs with them it asks for,
// liverange_keep_smaller): a function that could be compiled in line; one
// returning constants among others that could be too.
static bool would_make;
static bool would_keep_constants;

// What each statement of a caller holds, in the order of its statements:
// the functions it calls by name, the functions whose block slots it names,
// and whether it is in-line assembly. Read once per caller and kept in step
// as bodies go in (a body moves in without assembly, and its parameters
// become autos, which only makes an entry say more than the statement
// holds), so that the call of a function and the slots of its block are
// found by walking only the statements that may hold them, not every tree
// of a caller that grows with each body.
struct stmt_marks {
    std::vector<cg_symbol *> calls, slots_of;
    bool assembly = false;
};
static std::unordered_map<cg_symbol *, std::vector<stmt_marks>> caller_marks;

static stmt_marks marks_of(tree_node *s)
{
    stmt_marks m;
    tree_find(s, &m, [](void *c, tree_node *n) {
        auto *m = (stmt_marks *)c;
        if (n->op == OP_CALL && n->left && n->left->op == OP_ID && n->left->sym)
            m->calls.push_back(n->left->sym);
        if (n->op == OP_ID && n->sym && n->sym->storage == ST_PARAM && n->sym->owner)
            m->slots_of.push_back(n->sym->owner);
        m->assembly = m->assembly || n->op == OP_ASM;
        return false;
    });
    return m;
}

static std::vector<stmt_marks> &marks_of_caller(cg_symbol *f)
{
    auto [it, made] = caller_marks.try_emplace(f);
    if (made)
        for (uint32_t i = 0; i < vec_count(f->func->stmts); i++)
            it->second.push_back(marks_of((tree_node *)vec_get(f->func->stmts, i)));
    return it->second;
}

static bool marked(const std::vector<cg_symbol *> &list, cg_symbol *g)
{
    return std::find(list.begin(), list.end(), g) != list.end();
}

// Where each function is called from: the count of its calls in every
// function's statements, and the function that holds the last one met.
struct site_counts {
    std::unordered_map<cg_symbol *, uint32_t> count;
    std::unordered_map<cg_symbol *, cg_symbol *> caller;
    std::unordered_map<cg_symbol *, std::vector<cg_symbol *>> callees;   // caller turned round
    std::unordered_set<cg_symbol *> named;   // named other than by a call (its address)
};

struct site_scan {
    site_counts *sites;
    cg_symbol *f;
};

static bool site_visit(void *ctx, tree_node *n)
{
    auto *s = (site_scan *)ctx;
    if (n->op == OP_CALL && n->left && n->left->op == OP_ID && n->left->sym) {
        s->sites->count[n->left->sym]++;
        s->sites->caller[n->left->sym] = s->f;
    } else if (n->op == OP_ID && n->sym && sym_is_function(n->sym)) {
        s->sites->named.insert(n->sym);
    }
    return false;
}

// A call node's own callee name is not a use of its address: the scan
// visits the call, then its operands, so the ID below a call is skipped.
static void scan_statement(site_scan *s, tree_node *n)
{
    if (!n)
        return;
    site_visit(s, n);
    int arity = op_arity((int)n->op);
    if (n->op == OP_CALL && n->left && n->left->op == OP_ID) {
        // the callee's name is the call's, not an address taken
    } else if (arity == OA_UNARY || arity == OA_BINARY) {
        scan_statement(s, n->left);
    }
    if (arity == OA_BINARY)
        scan_statement(s, n->right);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        scan_statement(s, (tree_node *)vec_get(n->ext()->args, i));
}

static void scan_function(site_counts *sites, cg_symbol *f)
{
    site_scan s = {sites, f};
    for (uint32_t i = 0; f->func && f->func->stmts && i < vec_count(f->func->stmts); i++)
        scan_statement(&s, (tree_node *)vec_get(f->func->stmts, i));
}

static bool plain_value_type(type_desc *t)
{
    t = type_unqualify(t);
    if (!t || !type_size(t) || type_size(t) > 4)
        return false;
    if (t->kind == TY_POINTER)
        return true;
    int arith = type_arith_class(t);
    return type_is_integer(t) && (arith == AR_SIGNED || arith == AR_UNSIGNED);
}

static bool is_void_type(type_desc *t)
{
    t = type_unqualify(t);
    return !t || type_size(t) == 0 || (t->kind == TY_BASIC && !strcmp(t->name, "v"));
}

// What keeps a function's statements where they are: in-line assembly,
// a call through a pointer (its argument block's node in the graph), a
// switch (its table is the function's).
static bool callee_stays(void *, tree_node *n)
{
    return n->op == OP_ASM || (n->op == OP_CALL && (!n->left || n->left->op != OP_ID)) ||
           n->op == OP_SWITCH;
}

// In-line assembly in the caller: all its autos keep bytes of their own.
static bool caller_holds_assembly(cg_symbol *f)
{
    const std::vector<stmt_marks> &marks = marks_of_caller(f);
    return std::any_of(marks.begin(), marks.end(), [](const stmt_marks &m) { return m.assembly; });
}

static bool statements_hold(cg_symbol *f, find_fn_t test)
{
    for (uint32_t i = 0; i < vec_count(f->func->stmts); i++)
        if (tree_find((tree_node *)vec_get(f->func->stmts, i), nullptr, test))
            return true;
    return false;
}

// A byte function of the mid-range cores that returns constants from
// several places: each such return is one retlw, where in line it is a
// load, a store and a jump. Whether that outweighs the call is the
// program's to show: it is made both ways.
static bool returns_constants(cg_symbol *g)
{
    type_desc *rt = type_unqualify(type_unqualify(g->type)->sub);
    if (chip.family != 2 || is_void_type(rt) || type_size(rt) != 1)
        return false;
    uint32_t constants = 0;
    for (uint32_t i = 0; i < vec_count(g->func->stmts); i++) {
        tree_node *t = (tree_node *)vec_get(g->func->stmts, i);
        constants += t->op == OP_RETURN && t->left && t->left->op == OP_CONST;
    }
    return constants >= 2;
}

// Whether g, called once from f, may be compiled in line there: what the
// unit's head lists.
static uint32_t find_call(cg_symbol *f, cg_symbol *g, tree_node **call);

// Whether an auto of the function shares the caller's bytes by liveness
// once it is the caller's: one whose frame bytes only its statements name,
// each time by name (an array, a volatile object or one a pointer may
// reach keeps bytes of its own, and would take them in the caller's frame
// on top of the frames its siblings shared with it).
static bool shares_by_liveness(cg_symbol *a)
{
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_UNDEF | SF_LIBSYM;
    type_desc *t = type_unqualify(a->type);
    return !(a->flags & other_ways) && t && type_size(t) && !type_is(t, TY_ARRAY) && !type_is(t, TY_STRUCT) &&
           !(t->kind == TY_BASIC && t->arith == AR_BIT) && !(type_qualifiers(a->type) & Q_VOLATILE) &&
           !indirect_is_kind_tag(a);
}

// An address taken in the function's statements (of anything: the
// function's own objects are the ones that matter, and the statements
// after lowering name few others so).
static bool takes_an_address(void *, tree_node *n)
{
    return n->op == OP_ADDR && n->left && n->left->op == OP_ID && n->left->sym &&
           (n->left->sym->storage == ST_AUTO || n->left->sym->storage == ST_PARAM);
}

static bool may_inline(cg_symbol *g, cg_symbol *f, const std::unordered_set<cg_symbol *> &copied,
                       const std::unordered_set<dag_node *> &on_cycles)
{
    if (!g->func || !g->func->stmts || !f->func || !f->func->stmts || g == f || g == main_function ||
        g == interrupt_function || copied.count(g) || copied.count(f) || g->func->released || f->func->released)
        return false;
    if (g->flags & (SF_ADDR_TAKEN | SF_REENTRANT | SF_VARARGS | SF_LIBFUNC | SF_INREG | SF_ABSOLUTE))
        return false;
    if ((f->flags & SF_REENTRANT) || sym_is_library_code(g) || g->old_style || g->int_levels ||
        g->call_autos || g->call_params)
        return false;
    if ((run.ext_refs && hash_lookup(run.ext_refs, g->name)) || asm_name_referenced(g->name))
        return false;
    if ((g->local_statics && vec_count(g->local_statics)) || (g->bit_autos && vec_count(g->bit_autos)))
        return false;
    if (!g->callers || vec_count(g->callers) != 1 || vec_get(g->callers, 0) != f)
        return false;
    // (a call of g by itself would be a second call: g, called from f
    // alone, reaches f where it lies on a cycle of calls)
    if (!g->cgraph || !f->cgraph || on_cycles.count(g->cgraph->node))
        return false;
    type_desc *ft = type_unqualify(g->type);
    if (!ft || ft->kind != TY_FUNCTION || (!is_void_type(ft->sub) && !plain_value_type(ft->sub)))
        return false;
    for (vector_t *list : {g->params, g->autos})
        for (uint32_t i = 0; list && i < vec_count(list); i++) {
            cg_symbol *p = (cg_symbol *)vec_get(list, i);
            if ((p->flags & (SF_VA_SLOT | SF_IN_BTEMP)) || (list == g->params && !plain_value_type(p->type)) ||
                !shares_by_liveness(p))
                return false;
        }
    if (statements_hold(g, takes_an_address))
        return false;
    if (statements_hold(g, callee_stays) || caller_holds_assembly(f))
        return false;
    // the arguments the call still holds: the one passed in W, if any
    tree_node *call = nullptr;
    if (find_call(f, g, &call) == UINT32_MAX)
        return false;
    vector_t *args = call->right ? call->right->ext()->args : nullptr;
    uint32_t kept = args ? vec_count(args) : 0;
    cg_symbol *first = g->params && vec_count(g->params) ? (cg_symbol *)vec_get(g->params, 0) : nullptr;
    return kept == 0 || (kept == 1 && first && (first->flags & SF_INREG) && first->reg == REG_WREG);
}

// The statement of f that holds the call of g, and the call node.
static uint32_t find_call(cg_symbol *f, cg_symbol *g, tree_node **call)
{
    struct ctx_t { cg_symbol *g; } ctx = {g};
    const std::vector<stmt_marks> &marks = marks_of_caller(f);
    for (uint32_t i = 0; i < vec_count(f->func->stmts); i++) {
        if (!marked(marks[i].calls, g))
            continue;
        tree_node *c = tree_find((tree_node *)vec_get(f->func->stmts, i), &ctx, [](void *c, tree_node *n) {
            return n->op == OP_CALL && n->left && n->left->op == OP_ID && n->left->sym == ((ctx_t *)c)->g;
        });
        if (c) {
            *call = c;
            return i;
        }
    }
    return UINT32_MAX;
}

// The node `from` below n replaced by `to`; whether it was found.
static bool replace_node(tree_node *n, tree_node *from, tree_node *to)
{
    if (!n)
        return false;
    int arity = op_arity((int)n->op);
    if ((arity == OA_UNARY || arity == OA_BINARY) && n->left == from) {
        n->left = to;
        return true;
    }
    if (arity == OA_BINARY && n->right == from) {
        n->right = to;
        return true;
    }
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        if (vec_get(n->ext()->args, i) == from) {
            vec_set(n->ext()->args, to, i);
            return true;
        }
    if ((arity == OA_UNARY || arity == OA_BINARY) && replace_node(n->left, from, to))
        return true;
    if (arity == OA_BINARY && replace_node(n->right, from, to))
        return true;
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        if (replace_node((tree_node *)vec_get(n->ext()->args, i), from, to))
            return true;
    return false;
}

// A symbol of g (a parameter, an auto, the slot its value comes back in)
// made an auto of f.
static void make_auto_of(cg_symbol *s, cg_symbol *f)
{
    s->owner = f;
    s->storage = ST_AUTO;
    s->flags &= ~(SF_INREG | SF_ARG);
    s->flags |= SF_WRITTEN;
    s->reg = 0;
    s->frame_offset = 0;
    s->in_value_slot = false;
    s->level = 2;
    if (!f->autos)
        f->autos = vec_new(4);
    vec_push_unique(f->autos, s);
}

struct slot_scan {
    cg_symbol *g;
    std::unordered_set<cg_symbol *> *found;
};

// The slots of g's block that f's statements read (its value read in
// place) or store (its parameters).
static void find_block_slots(cg_symbol *f, cg_symbol *g, std::unordered_set<cg_symbol *> *found)
{
    slot_scan s = {g, found};
    const std::vector<stmt_marks> &marks = marks_of_caller(f);
    for (uint32_t i = 0; i < vec_count(f->func->stmts); i++)
        if (marked(marks[i].slots_of, g))
            tree_find((tree_node *)vec_get(f->func->stmts, i), &s, [](void *c, tree_node *n) {
                auto *k = (slot_scan *)c;
                if (n->op == OP_ID && n->sym && n->sym->owner == k->g && n->sym->storage == ST_PARAM)
                    k->found->insert(n->sym);
                return false;
            });
}

// A new auto of f of type t, apart from every temporary its statements use.
static cg_symbol *fresh_auto(cg_symbol *f, type_desc *t)
{
    current_function = f;
    hoist_counter = f->temps ? vec_count(f->temps) : 0;
    return new_temporary_auto(t);
}

// Where each `return v` of g stores v: the variable the call's statement
// assigns the value to whole, or the slot of g's block that f reads it in,
// or a new auto that stands for the call in its statement. *keep: whether
// the call's statement stays (with the auto in the call's place).
static cg_symbol *value_home(cg_symbol *f, cg_symbol *g, tree_node *s, tree_node *call,
                             const std::unordered_set<cg_symbol *> &slots, bool *keep)
{
    type_desc *rt = type_unqualify(type_unqualify(g->type)->sub);
    *keep = false;
    if (is_void_type(rt))
        return nullptr;
    if (s->op == OP_ASSIGN && s->right == call && s->left && s->left->op == OP_ID && s->left->sym &&
        s->left->value == 0 && !tree_has_volatile(s->left) && type_equal(type_unqualify(s->left->type), rt) &&
        type_equal(type_unqualify(s->left->sym->type), rt) && plain_value_type(s->left->sym->type))
        return s->left->sym;
    if (s == call) {
        for (cg_symbol *slot : slots)
            if (vec_index_of(g->params, slot) == UINT32_MAX && type_equal(type_unqualify(slot->type), rt))
                return slot;
        return fresh_auto(f, rt);
    }
    *keep = true;
    return fresh_auto(f, rt);
}

// The nodes `make` makes take the source place of n (their line in the
// debug file), not the place the reading stopped at.
template <class F> static void at_position_of(tree_node *n, F make)
{
    const char *file = cur_file;
    int line = cur_line;
    cur_file = n->file;
    cur_line = n->line;
    make();
    cur_file = file;
    cur_line = line;
}

// g's statements as f's: a return stores its value home and jumps to the
// end, the exit label a plain label. They take the call's source place: the
// debug file lists the code at the line of the call, as a call is stepped
// over (and a format whose lines count from the function's first, COFF's,
// has no line before the caller's).
static void move_body(cg_symbol *f, cg_symbol *g, cg_symbol *home, tree_node *call, vector_t *out)
{
    type_desc *rt = type_unqualify(type_unqualify(g->type)->sub);
    for (uint32_t i = 0; i < vec_count(g->func->stmts); i++) {
        tree_node *t = (tree_node *)vec_get(g->func->stmts, i);
        if (t->op == OP_RETURN) {
            tree_node *v = t->left;
            t->left = nullptr;
            if (v && home) {
                current_function = f;
                at_position_of(call, [&] { lower_statement_apart(typed_node(OP_ASSIGN, node_new_id(home), v, rt), out); });
            }
            tree_free(t);
            if (v && !home)
                tree_free(v);
            continue;
        }
        if (t->op == OP_JUMP_EXIT)
            t->op = OP_JUMP;
        else if (t->op == OP_EXIT_LABEL)
            t->op = OP_LABEL;
        tree_find(t, call, [](void *c, tree_node *n) {
            n->file = ((tree_node *)c)->file;
            n->line = ((tree_node *)c)->line;
            return false;
        });
        vec_push(out, t);
    }
    vec_clear(g->func->stmts);
}

// The call graph as the statements now stand: f calls what g called.
static void graph_move_calls(cg_symbol *f, cg_symbol *g)
{
    vector_t *callees = callgraph_callees(g);
    dag_drop_edge(f->cgraph->node, g->cgraph->node);
    if (g->callers)
        vec_clear(g->callers);
    g->reach_count = 0;
    callgraph_forget_calls(g);
    for (uint32_t i = 0; i < vec_count(callees); i++)
        callgraph_add_call(f, (cg_symbol *)vec_get(callees, i), false);
    vec_free(callees);
    f->func->reads_tables |= g->func->reads_tables;
}

// g's one call in f replaced by g's statements.
static void inline_call(cg_symbol *f, cg_symbol *g, site_counts *sites)
{
    std::vector<stmt_marks> &marks = marks_of_caller(f);   // (as the statements stand before the body goes in)
    tree_node *call = nullptr;
    uint32_t at = find_call(f, g, &call);
    std::unordered_set<cg_symbol *> slots;
    find_block_slots(f, g, &slots);
    bool keep = false;
    cg_symbol *home = value_home(f, g, (tree_node *)vec_get(f->func->stmts, at), call, slots, &keep);
    for (vector_t *list : {g->params, g->autos})
        for (uint32_t i = 0; list && i < vec_count(list); i++)
            make_auto_of((cg_symbol *)vec_get(list, i), f);
    for (cg_symbol *slot : slots)
        make_auto_of(slot, f);
    vector_t *body = vec_new(vec_count(g->func->stmts) + 4);
    current_function = f;
    // the arguments the call still holds: the one passed in W
    vector_t *args = call->right ? call->right->ext()->args : nullptr;
    for (uint32_t i = 0; args && i < vec_count(args); i++)
        at_position_of(call, [&] {
            lower_statement_apart(assign_node((cg_symbol *)vec_get(g->params, i), (tree_node *)vec_get(args, i)), body);
        });
    if (args)
        vec_clear(args);
    move_body(f, g, home, call, body);
    tree_node *s = (tree_node *)vec_get(f->func->stmts, at);
    vec_remove_at(f->func->stmts, at);
    if (keep) {
        tree_node *id = node_new_id(home);
        id->type = call->type;
        replace_node(s, call, id);
        vec_push(body, s);
    }
    tree_free(keep ? call : s);
    std::vector<stmt_marks> added;
    for (uint32_t i = 0; i < vec_count(body); i++) {
        vec_insert_at(f->func->stmts, vec_get(body, i), at + i);
        added.push_back(marks_of((tree_node *)vec_get(body, i)));
    }
    marks.erase(marks.begin() + at);
    marks.insert(marks.begin() + at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    vec_free(body);
    caller_marks.erase(g);
    g->params = vec_new(1);
    g->autos = vec_new(1);
    g->temps = nullptr;
    g->func->w_home_in_block = false;
    graph_move_calls(f, g);
    auto moved = sites->callees.find(g);
    if (moved != sites->callees.end()) {
        std::vector<cg_symbol *> &to = sites->callees[f];
        for (cg_symbol *callee : moved->second)
            sites->caller[callee] = f;
        to.insert(to.end(), moved->second.begin(), moved->second.end());
        sites->callees.erase(g);
    }
    inlined.insert(g);
    current_function = nullptr;
}

// The statements a caller may hold with the functions in line: half a
// page's words (most statements take one word or more).
static uint32_t once_statements_most()
{
    return chip.family == 1 ? 0x200 / 2 : 0x800 / 2;
}

void inline_once_called_functions()
{
    inlined.clear();
    caller_marks.clear();
    would_make = would_keep_constants = false;
    // (a program that renames psects names functions' psects by their
    // numbers, text1 the first function's: every function keeps its own)
    if (!main_function || wide_pointers || psect_renames_any())
        return;
    // KESTREL_INLINE_ONCE: 1 every function that may be, 2 those that do
    // not return constants, 0 none (for the tests' comparisons); unset:
    // none, only noted
    const char *variant = os_getenv("KESTREL_INLINE_ONCE");
    int made = variant ? atoi(variant) : 0;
    if (variant && !made)
        return;
    bool some_constants = false, some_others = false;
    site_counts sites;
    for (uint32_t i = 0; i < vec_count(functions); i++)
        scan_function(&sites, (cg_symbol *)vec_get(functions, i));
    for (auto &[callee, from] : sites.caller)
        sites.callees[from].push_back(callee);
    // the functions on cycles of calls, once: taking a function in line
    // makes no new cycle
    std::unordered_set<dag_node *> on_cycles;
    for (uint32_t i = 0; i < vec_count(functions); i++)
        if (cg_symbol *f = (cg_symbol *)vec_get(functions, i); f->cgraph) {
            vector_t *cycles = dag_nodes_on_cycles(f->cgraph->node->universe, CGE_CALL);
            for (uint32_t k = 0; k < vec_count(cycles); k++)
                on_cycles.insert((dag_node *)vec_get(cycles, k));
            vec_free(cycles);
            break;   // (one graph holds every function)
        }
    // the interrupt's copies and the functions they were copied from keep
    // their code: the copies' bookkeeping names them
    std::unordered_set<cg_symbol *> copied;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (isr_copy_of(f) != f) {
            copied.insert(f);
            copied.insert(isr_copy_of(f));
        }
    }
    // from the roots: a function no root reaches keeps its report (520)
    std::unordered_set<cg_symbol *> reached;
    vector_t *all = reached_functions(false, false);
    for (uint32_t i = 0; i < vec_count(all); i++)
        reached.insert((cg_symbol *)vec_get(all, i));
    vec_free(all);
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *g = (cg_symbol *)vec_get(functions, i);
        auto c = sites.count.find(g);
        if (c == sites.count.end() || c->second != 1 || sites.named.count(g) || !reached.count(g))
            continue;
        cg_symbol *f = sites.caller[g];
        if (!may_inline(g, f, copied, on_cycles))
            continue;
        // (a caller grows only so far, as the unit's head says)
        if (vec_count(f->func->stmts) + vec_count(g->func->stmts) > once_statements_most())
            continue;
        bool constants = returns_constants(g);
        if (!made) {
            (constants ? some_constants : some_others) = true;
            continue;
        }
        if (constants && made == 2)
            continue;
        inline_call(f, g, &sites);
    }
    caller_marks.clear();
    would_make = some_constants || some_others;
    would_keep_constants = some_constants && some_others;
}

int inline_runs_wanted()
{
    return would_keep_constants ? 2 : would_make ? 1 : 0;
}

bool func_inlined(cg_symbol *f)
{
    return inlined.count(f) != 0;
}
