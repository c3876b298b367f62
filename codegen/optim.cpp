// The whole-program pass: from the statement lists of every function to the
// written assembly, in six phases.
//
//   1  statements simplified, split and their calls lowered; the call graph;
//      recursion and never-called functions reported
//   2  object uses counted; unused objects dropped
//   3  frames sized by generating every function without output; the
//      compiled stack laid out; data placed into banks, in rounds until no
//      object moves (a function whose objects moved is generated again)
//   4  every reached function generated for good (still without output)
//   5  (bank state carried across functions: not done; every function
//      starts with the bank bits unknown)
//   6  the functions written, with their frames, the data-size line and the
//      call-graph directives
//
// Frames. A function's frame is its parameter block ?f followed by its auto
// block ??f (autos first, then the temporaries its statements need). The
// compiled stack puts every function's frame above the frames of all its
// callers, so a call never overwrites a frame still in use (but the end of
// the caller's temporaries where the frames would not fit otherwise, see
// frame_shared_tail); functions on separate call paths share memory. The
// linker lays out the same graph from the FNCALL and FNSIZE lines and gives
// the block symbols their addresses.
//
// Calls. Before code is selected, every call that is not the whole value of
// its statement is moved into a statement of its own that stores its result
// in a temporary auto, innermost first; then the arguments of each call
// other than the one passed in W become stores into the callee's parameter
// block just before it. So no code runs between the stores into a callee's
// parameters and the call, and no other call can overwrite them (the frames
// of two callees of one function may share memory). A temporary that only
// one statement soon after reads, with no call or argument store between,
// goes again: that statement reads the value in the callee's block (on the
// 12-bit cores a byte's too, also by the next call's W argument).
#include "kestrel.h"
#include "ranges.h"
#include "select.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>

int cg_phase;
cg_symbol *main_function;
cg_symbol *interrupt_function;
// The next temporary auto of the function's pool a statement may take.
static uint32_t hoist_counter;
// The function whose pointer temporaries are each a statement's own, as
// last asked (see new_temporary_auto).
// Trace output of the statements and the matcher (a developer's aid).
static bool trace_trees;

uint32_t frame_auto_side(cg_symbol *f)
{
    return f->autos_size + f->temp_largest;
}

uint32_t frame_param_side(cg_symbol *f)
{
    return f->params_size + (f->func && f->func->jump_return ? 1 : 0);
}

bool param_home_in_block(const cg_symbol *p)
{
    return p && (p->flags & SF_INREG) && p->reg == REG_WREG && p->storage == ST_PARAM && p->owner &&
           p->owner->func && p->owner->func->w_home_in_block;
}

uint32_t frame_total(cg_symbol *f)
{
    return frame_auto_side(f) + frame_param_side(f);
}

// The temporaries of a statement that neither calls nor names a callee's
// block are dead while any callee runs: the bytes of f's temporary area
// past those of the statements at its calls (temp_at_calls) may lie under
// its callees' frames, which then start below the end of f's. So that the
// frames' end still covers f's, no more than the bytes below the temporary
// area of its largest callee's frame. Not for a reentrant function, one
// with in-line assembly, nor a helper whose frame the interrupt code keeps
// whole. Placement lets frames share these bytes only where the program
// would else not fit: the frames' layout then changes.
bool frames_share_tails;

uint32_t frame_shared_tail(cg_symbol *f)
{
    if (!frames_share_tails || !f->func || !f->func->stmts || (f->flags & SF_REENTRANT) ||
        f->temp_largest <= f->temp_at_calls)
        return 0;
    for (uint32_t i = 0; i < vec_count(f->func->stmts); i++)
        if (((tree_node *)vec_get(f->func->stmts, i))->op == OP_ASM)
            return 0;
    std::vector<cg_symbol *> kept = isr_shared_helpers().helpers;
    if (std::find(kept.begin(), kept.end(), f) != kept.end())
        return 0;
    uint32_t covered = 0;
    vector_t *callees = callgraph_callees(f);
    for (uint32_t k = 0; k < vec_count(callees); k++) {
        cg_symbol *g = (cg_symbol *)vec_get(callees, k);
        covered = std::max(covered, frame_total(g) - g->temp_largest + g->temp_at_calls);
    }
    vec_free(callees);
    return std::min(f->temp_largest - f->temp_at_calls, covered);
}

uint32_t frame_below_callees(cg_symbol *f)
{
    return frame_total(f) - frame_shared_tail(f);
}

// ---------------------------------------------------------------------------
// statements
// ---------------------------------------------------------------------------
static bool is_call(tree_node *n)
{
    return n && n->op == OP_CALL;
}

// The call that is the whole value of a statement (f(); x = f(); return
// f()): it may stay where it is.
static tree_node *top_call(tree_node *s)
{
    if (is_call(s))
        return s;
    if ((s->op == OP_ASSIGN || s->op == OP_RETURN) && op_arity((int)s->op) >= OA_UNARY) {
        tree_node *v = s->op == OP_ASSIGN ? s->right : s->left;
        if (is_call(v) && (s->op == OP_RETURN || (s->left && s->left->op == OP_ID)))
            return v;
    }
    return nullptr;
}

static bool is_call_node(void *, tree_node *n)
{
    return n->op == OP_CALL;
}

static bool contains_call(tree_node *n)
{
    return tree_find(n, nullptr, is_call_node) != nullptr;
}

// && || ?: : a choice the statement's jumps must make
static bool is_choice_node(void *, tree_node *n)
{
    return n->op == OP_ANDAND || n->op == OP_OROR || (n->op == OP_QUEST && n->right && n->right->op == OP_COLON);
}

static tree_node *count_call_visit(void *count, tree_node *n, int, int, int, long *)
{
    if (n->op == OP_CALL)
        ++*(uint32_t *)count;
    return n;
}

static uint32_t calls_in(tree_node *n)
{
    uint32_t count = 0;
    long result = 0;
    tree_walk(WALK_PREORDER, &count, n, count_call_visit, 0, 0, 0, &result);
    return count;
}

static bool points_to_const(type_desc *pointer)
{
    return (type_qualifiers(type_unqualify(pointer)->sub) & Q_CONST) != 0;
}


static bool is_asm_node(void *, tree_node *n)
{
    return n->op == OP_ASM;
}

// Whether the temporaries of a function's statements lie on bytes the
// liveness of its autos shares out (frames_lay_out_autos): not where the
// flow is not seen whole (in-line assembly) or the frame is a stack's.
static bool temps_shared_by_liveness(cg_symbol *f)
{
    if (f->flags & SF_REENTRANT)
        return false;
    for (uint32_t k = 0; f->func && f->func->trees && k < vec_count(f->func->trees); k++)
        if (tree_find((tree_node *)vec_get(f->func->trees, k), nullptr, is_asm_node))
            return false;
    return true;
}

// An auto of the current function holding a value of type t for the rest
// of one statement as read: the statements of the next one take the same
// autos again (the function's pool of them, in order, by size). A
// pointer's temporary is the statement's own, where liveness
// shares the bytes of temporaries anyway: what a pointer may address is
// followed per object, and one reused by every statement would hold what
// all of them stored (a constant string here, a RAM buffer there), which
// can make it, and every pointer it meets, two bytes.
cg_symbol *new_temporary_auto(type_desc *t)
{
    cg_symbol *f = current_function;
    if (!f->temps)
        f->temps = vec_new(4);
    // (a new one, the pool's place of the next one to take left as it is:
    // no other type takes a pointer's temporary)
    bool apart = f->func && f->func->temps_apart && type_is(t, TY_POINTER);
    for (; !apart && hoist_counter < vec_count(f->temps); hoist_counter++) {
        cg_symbol *s = (cg_symbol *)vec_get(f->temps, hoist_counter);
        // (a pointer's temporary is a pointer's only: its ID reads as one;
        // and a pointer to const data, which may hold addresses in program
        // memory, shares none with a pointer to writable data, so that
        // what the two hold is followed apart)
        if (type_size(s->type) == type_size(t) &&
            type_arith_class(type_unqualify(s->type)) == type_arith_class(type_unqualify(t)) &&
            type_is(s->type, TY_POINTER) == type_is(t, TY_POINTER) &&
            type_is(s->type, TY_STRUCT) == type_is(t, TY_STRUCT) &&
            (!type_is(t, TY_POINTER) || points_to_const(s->type) == points_to_const(t))) {
            hoist_counter++;
            return s;
        }
    }
    cg_symbol *s = sym_new(str_printf("%s$%u", f->name, vec_count(f->temps) + 1).c_str());
    s->cls = 'F';
    s->storage = ST_AUTO;
    s->type = type_unqualify(t);
    s->owner = f;
    s->level = 2;
    s->flags |= SF_INTERNAL | SF_NODEBUG | SF_WRITTEN;
    if (!f->autos)
        f->autos = vec_new(4);
    vec_push(f->autos, s);
    vec_push(f->temps, s);
    if (!apart)
        hoist_counter = vec_count(f->temps);
    return s;
}

// A statement made here, pushed: a sequence the simplifier made of it (x =
// y << 1 becomes x = y; x <<= 1) goes as its statements.
static void push_statement(vector_t *out, tree_node *s)
{
    if (s->op == OP_SEQ) {
        push_statement(out, s->left);
        push_statement(out, s->right);
        node_free(s);
        return;
    }
    vec_push(out, s);
}

static tree_node *assign_node(cg_symbol *to, tree_node *value)
{
    tree_node *dest = node_new_id(to);
    if (!type_equal(type_unqualify(value->type), type_unqualify(to->type)))
        value = node_make(OP_CONV, value, node_new_type(type_unqualify(to->type)));
    tree_node *s = node_make(OP_ASSIGN, dest, value);
    s->type = to->type;
    return tree_simplify(s);
}

static void lower_statement(tree_node *s, vector_t *out);

// The effects of a sequence's first part, split into simple statements and
// lowered onto out ahead of what uses the sequence's value.
static void lower_effects(tree_node *effects, vector_t *out)
{
    vector_t *split = vec_new(2);
    nodeRewrite(effects, split);
    for (uint32_t k = 0; k < vec_count(split); k++)
        lower_statement((tree_node *)vec_get(split, k), out);
    vec_free(split);
}
static bool assign_in_place(tree_node *s, vector_t *out);
static bool return_in_place(tree_node *s, vector_t *out);
static tree_node *typed_node(int op, tree_node *l, tree_node *r, type_desc *t);
static bool is_stepped_post_update(void *root, tree_node *n);
static tree_node *lower_post_updates(tree_node *n, tree_node *root, vector_t *out);
static bool has_deref(tree_node *n);
static bool indirect_work(tree_node *s);
static tree_node *hoist_reads(tree_node *n, vector_t *out);
static cg_symbol *change_through(tree_node *s, vector_t *out, tree_node **old);

// An argument of a variadic call past the fixed parameters: a slot of its
// own type in the callee's parameter block, after the fixed parameters and
// the arguments before it (where va_arg walks them); the block grows to
// hold the longest list any call passes.
static cg_symbol *variadic_slot(cg_symbol *f, uint32_t *extra_offset, tree_node *arg)
{
    uint32_t fixed = func_layout_params(f);
    type_desc *t = type_unqualify(arg->type);
    cg_symbol *p = sym_new(str_printf("%s$v%u", f->name, fixed + *extra_offset).c_str());
    p->cls = 'F';
    p->storage = ST_PARAM;
    p->type = t;
    p->owner = f;
    p->frame_offset = (int16_t)(fixed + *extra_offset);
    p->flags |= SF_INTERNAL | SF_NODEBUG | SF_WRITTEN | SF_VA_SLOT;
    *extra_offset += type_size(t);
    if (fixed + *extra_offset > f->params_size)
        f->params_size = fixed + *extra_offset;
    return p;
}

// The arguments of a call that stays: each one not passed in W becomes a
// store into the callee's parameter block, written before the call.
static void store_arguments(tree_node *call, vector_t *out, vector_t *params = nullptr)
{
    cg_symbol *f = call->ext()->call_target;
    tree_node *list = call->right;
    if (!f || !list || !list->ext()->args)
        return;
    if (!strcmp(f->name, "__delay")) {   // a delay of a constant count: code in place, no call
        tree_node *n = vec_count(list->ext()->args) == 1 ? (tree_node *)vec_get(list->ext()->args, 0) : nullptr;
        if (!n || n->op != OP_CONST || n->value < 0) {
            node_set_position(call);
            msg_report_once(1885);
            return;
        }
        call->value = n->value;   // the count moves to the call, which takes no arguments
        tree_free(n);
        vec_clear(list->ext()->args);
        return;
    }
    // no definition and no prototype: nothing tells where the arguments go
    // (the call is kept without them, so that no other message follows);
    // the EEPROM's macros of <zeph.h> are missing where the chip has none
    if (!params && sym_is_function(f) && !fpblock_is(f) && !f->func && !(f->flags & SF_VARARGS) &&
        vec_count(list->ext()->args) > vec_count(f->params)) {
        const char *name = sym_source_name(f);
        node_set_position(call);
        if (!strcmp(name, "EEPROM_READ") || !strcmp(name, "EEPROM_WRITE"))
            msg_report_once(1882, name);
        else
            msg_report_once(1881, name, name);
        for (uint32_t i = 0; i < vec_count(list->ext()->args); i++)
            tree_free((tree_node *)vec_get(list->ext()->args, i));
        vec_clear(list->ext()->args);
        return;
    }
    // before any argument is stored (a statement made here may call a
    // helper whose parameters share memory with the callee's): the effects
    // of (a, b) are statements of their own, and an argument that is a
    // choice (&& || ?:) is made in jumps, into a temporary
    //
    // Every argument's own effects come before every argument is stored:
    // the value of one whose effects went first is read into a temporary
    // right after them, where the effects of another argument may change
    // it (`f((EEADR = 1, RD = 1, EEDATA), (EEADR = 2, RD = 1, EEDATA))`
    // passes both bytes)
    vector_t *args = list->ext()->args;
    for (uint32_t i = 0; i < vec_count(args); i++) {
        tree_node *arg = (tree_node *)vec_get(args, i);
        bool effects_first = arg->op == OP_SEQ;
        while (arg->op == OP_SEQ) {
            tree_node *first = arg->left, *rest = arg->right;
            node_free(arg);
            lower_effects(first, out);
            arg = rest;
        }
        vec_set(args, arg, i);
        bool changed_later = false;
        for (uint32_t k = 0; effects_first && k < vec_count(args) && !changed_later; k++)
            changed_later = k != i && simp_read_before(arg, (tree_node *)vec_get(args, k));
        if (!changed_later && !tree_find(arg, nullptr, is_choice_node))
            continue;
        cg_symbol *tmp = new_temporary_auto(type_unqualify(arg->type));
        lower_statement(assign_node(tmp, arg), out);
        vec_set(args, node_new_id(tmp), i);
    }
    vector_t *kept = vec_new(1);
    if (!params)
        params = f->params;
    uint32_t fixed = params ? vec_count(params) : 0, extra_offset = 0;
    for (uint32_t i = 0; i < vec_count(list->ext()->args); i++) {
        tree_node *arg = (tree_node *)vec_get(list->ext()->args, i);
        cg_symbol *p = i < fixed ? (cg_symbol *)vec_get(params, i) : nullptr;
        if (!p && (f->flags & SF_VARARGS))
            p = variadic_slot(f, &extra_offset, arg);
        if (!p || ((p->flags & SF_INREG) && p->reg == REG_WREG)) {
            vec_push(kept, arg);
            continue;
        }
        tree_node *store = assign_node(p, arg);
        // read through a pointer first: no call comes between; a wide
        // value is made in the parameter itself, not in a temporary
        // copied there (the argument calls nothing any more)
        if (has_deref(store))
            lower_statement(store, out);
        else if (!assign_in_place(store, out))
            push_statement(out, store);
    }
    vec_free(list->ext()->args);
    list->ext_w()->args = kept;
}

// A call through a pointer: the pointer in a variable of its own (the
// dispatcher reads it last, after the argument in W); a first argument of
// one byte passed in W (on the 12-bit core in a slot of the block too,
// from where the stub loads W), the others stored into the argument block
// of the call's shape (callgraph.cpp), in slots of the arguments' own
// types, from where the stub of the function reached copies them; a value
// wider than a byte (on the 12-bit core any value) comes back at the start
// of the block.
static tree_node *into_temporary(tree_node *v, vector_t *out);

static void lower_pointer_call(tree_node *call, vector_t *out)
{
    tree_node *d = call->left;
    if (!d || d->op != OP_DEREF || !d->left)
        return;
    if (d->left->op != OP_ID || tree_has_volatile(d->left))
        d->left = into_temporary(d->left, out);
    cg_symbol *block = isr_call_target(fpblock_for_call(call));   // the interrupt's side's own, if split
    call->ext_w()->call_target = block;
    vector_t *args = call->right ? call->right->ext()->args : nullptr;
    vector_t *slots = vec_new(4);
    uint32_t offset = 0;
    for (uint32_t i = 0; args && i < vec_count(args); i++) {
        type_desc *t = type_unqualify(fpcall_arg_type(call, i));
        cg_symbol *p = sym_new(str_printf("%s$%u", block->name, i + 1).c_str());
        p->cls = 'F';
        p->storage = ST_PARAM;
        p->type = t;
        p->owner = block;
        p->flags |= SF_INTERNAL | SF_NODEBUG | SF_WRITTEN;
        fpblock_note_slot(p, d->left);   // what it reaches: what the pointer may hold
        if (i == 0 && type_size(t) == 1 && chip.family == 1) {   // W's byte waits in the block
            p->frame_offset = (int16_t)fpblock_w_slot(block);
        } else if (i == 0 && type_size(t) == 1) {   // as func_layout_params lays out a function's
            p->flags |= SF_INREG;
            p->reg = REG_WREG;
        } else {
            uint32_t mask = type_align_mask(t);
            offset = (offset + mask) & ~mask;
            p->frame_offset = (int16_t)offset;
            offset += type_size(t);
        }
        vec_push(slots, p);
    }
    store_arguments(call, out, slots);
    vec_free(slots);
}

// The statement whose calls are being hoisted.
static tree_node *hoist_root;

// x = f() inside an expression, x a plain variable of the call's own type
// that the statement names nowhere else: the assignment becomes the
// call's statement and x takes its place, with no temporary between the
// call and x (the order of x's store among the statement's other
// operands is free, as no other operand reads x).
static tree_node *call_stored_to_plain_variable(tree_node *n, tree_node *keep)
{
    if (n->op != OP_ASSIGN || !n->right || !n->left || n->left->op != OP_ID || !n->left->sym ||
        n->left->value != 0 || !hoist_root)
        return nullptr;
    // the call, or its integer value cut to the variable's 2 or 3 bytes
    // (its low bytes: the first of the callee's block)
    tree_node *call = n->right;
    if (call->op == OP_CONV && call->left && call->left->op == OP_CALL && type_size(call->type) >= 2 &&
        type_size(call->type) < type_size(call->left->type) && type_is_integer(call->type) &&
        type_is_integer(call->left->type))
        call = call->left;
    if (call->op != OP_CALL || call == keep)
        return nullptr;
    cg_symbol *x = n->left->sym;
    type_desc *t = type_unqualify(n->right->type);
    if (!t || !type_size(t) || type_size(t) > 4 || tree_has_volatile(n->left) ||
        !type_equal(t, type_unqualify(x->type)) || !type_equal(t, type_unqualify(n->type)) ||
        (x->storage != ST_AUTO && x->storage != ST_PARAM && x->storage != ST_STATIC && x->storage != ST_EXTERN))
        return nullptr;
    int arith = type_arith_class(t);
    if (t->kind != TY_POINTER && arith != AR_SIGNED && arith != AR_UNSIGNED)
        return nullptr;
    struct count { cg_symbol *x; int n; } c = {x, 0};   // named once in the statement: here
    tree_find(hoist_root, &c, [](void *ctx, tree_node *t) {
        auto *k = (count *)ctx;
        k->n += t->op == OP_ID && t->sym == k->x;
        return false;
    });
    return c.n == 1 ? call : nullptr;
}

static tree_node *hoist_calls(tree_node *n, tree_node *keep, vector_t *out);

// A call hoisted out of its expression: the calls in its arguments first,
// then the stores of its arguments.
static void prepare_hoisted_call(tree_node *n, vector_t *out)
{
    // with their calls in temporaries, the arguments may simplify further
    // (& | of truth values becomes && ||, a product becomes a helper call);
    // so again once their reads and stores through pointers are statements
    // of their own
    for (int round = 0; round < 2; round++) {
        for (uint32_t i = 0; n->right && n->right->ext()->args && i < vec_count(n->right->ext()->args); i++) {
            tree_node *arg = tree_rewrite_all((tree_node *)vec_get(n->right->ext()->args, i));
            vec_set(n->right->ext()->args, hoist_calls(arg, nullptr, out), i);
        }
        if (round || !n->right || !indirect_work(n->right))
            break;
        n->right = hoist_reads(n->right, out);
    }
    store_arguments(n, out);
    lower_pointer_call(n, out);
}

static bool is_node(void *ctx, tree_node *t) { return ctx && t == ctx; }

// Moves every call below n that is not `keep` into a statement of its own,
// innermost first; the call's place takes the temporary holding its result.
static tree_node *hoist_calls(tree_node *n, tree_node *keep, vector_t *out)
{
    if (!n)
        return n;
    if (tree_node *call = call_stored_to_plain_variable(n, keep)) {
        call->left = hoist_calls(call->left, keep, out);
        call->right = hoist_calls(call->right, keep, out);
        prepare_hoisted_call(call, out);
        type_desc *t = n->type;
        cg_symbol *x = n->left->sym;
        push_statement(out, n);
        tree_node *id = node_new_id(x);
        id->type = t;
        return id;
    }
    // (a ; b) with a call in b: a's effects (a value held for a later
    // operand, a store) are statements before that call, which is hoisted
    // ahead of whatever stays in the expression
    if (n->op == OP_SEQ && n->left && n->right && contains_call(n->right) && !tree_find(n->left, keep, is_node)) {
        tree_node *first = n->left, *rest = n->right;
        node_free(n);
        lower_effects(first, out);
        return hoist_calls(rest, keep, out);
    }
    int arity = op_arity((int)n->op);
    // the operands of a conditional node are split into jumps already;
    // anything else is evaluated whole, so its order is free
    if (arity == OA_UNARY || arity == OA_BINARY)
        n->left = hoist_calls(n->left, keep, out);
    if (arity == OA_BINARY)
        n->right = hoist_calls(n->right, keep, out);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        vec_set(n->ext()->args, hoist_calls((tree_node *)vec_get(n->ext()->args, i), keep, out), i);
    if (n->op != OP_CALL || n == keep)
        return n;
    type_desc *t = type_unqualify(n->type);
    if (!t || type_size(t) == 0 || (t->kind == TY_BASIC && !strcmp(t->name, "v"))) {
        lower_statement(n, out);   // a void call in an expression: only its effect
        return node_new_const(0);
    }
    cg_symbol *tmp = new_temporary_auto(t);
    prepare_hoisted_call(n, out);
    push_statement(out, assign_node(tmp, n));
    return node_new_id(tmp);
}

// One simple statement: its calls lowered, then the statement itself. A
// statement whose calls went to temporaries may simplify further, and a
// rewrite rule may then call a helper of the run-time library (a product
// of two call results becomes a product of two bytes), which is hoisted in
// its turn. The stores of the arguments of the call that stays come last,
// right before the statement: no other call runs after them.
// A statement that holds a choice again is split again, and each part
// lowered: with its calls in temporaries, & | of truth values become && ||
// (a call no longer forbids skipping an operand), and a choice passed as an
// argument is made into a temporary of its own.
static bool split_again(tree_node *s, vector_t *out)
{
    if (!tree_find(s, nullptr, is_choice_node))
        return false;
    vector_t *split = vec_new(4);
    nodeRewrite(s, split);
    for (uint32_t i = 0; i < vec_count(split); i++)
        lower_statement((tree_node *)vec_get(split, i), out);
    vec_free(split);
    return true;
}

// Whether a read through a pointer may reach the variable: its address is
// taken somewhere, or it lies where a pointer made from an integer may point
// (anything but a frame's auto, parameter or temporary).
static bool may_be_reached_through_pointers(cg_symbol *x)
{
    bool in_frame = x->storage == ST_AUTO || x->storage == ST_PARAM || x->storage == ST_REGISTER;
    return (x->flags & SF_ADDR_TAKEN) || !in_frame;
}

// Whether a value is worked out in a temporary of its own: an operation,
// not a variable or a constant, nor a variable read widened.
static bool made_in_a_temporary(tree_node *v)
{
    if (v->op == OP_CONV && v->left && node_size(v->left) <= node_size(v))
        v = v->left;
    return v->op != OP_ID && v->op != OP_CONST;
}

// An integer variable x of its own, read or written a part at a time: not
// volatile, not at an address of its own (which another name may share).
static bool plain_part_variable(tree_node *x)
{
    return x->op == OP_ID && x->sym && simp_is_integer(x) && !tree_has_volatile(x) &&
           !(x->sym->flags & (SF_ABSOLUTE | SF_INREG)) && x->sym->storage != ST_REGISTER;
}

// x = y << k, k a byte or more: x's upper bytes take y's low bytes shifted
// by what is left of k in their own width, its low bytes are cleared; y is
// copied to where it lands, not copied to x and moved there.
static bool shift_into_upper_bytes(tree_node *s, vector_t *out)
{
    tree_node *x = s->left, *v = s->right, *y = v->left;
    uint32_t size = node_size(x);
    if (v->op != OP_SHL || !simp_is_const(v->right) || v->right->value < 8 || v->right->value >= 8L * (long)size ||
        !plain_part_variable(x) || !plain_part_variable(y) || x->sym == y->sym || node_size(y) != size)
        return false;
    uint32_t bytes = (uint32_t)(v->right->value / 8);
    long places = v->right->value % 8;
    type_desc *upper = basic_type_by(size - bytes, AR_UNSIGNED);
    type_desc *lower = basic_type_by(bytes, AR_UNSIGNED);
    tree_node *high = tree_copy(x), *low = x;
    high->value += (int32_t)bytes;
    high->type = upper;
    low->type = lower;
    y->type = upper;
    tree_node *value = y;
    if (places)
        value = typed_node(OP_SHL, y, node_new_const_typed(places, basic_type_by(1, AR_UNSIGNED)), upper);
    tree_free(v->right);
    node_free(v);
    node_free(s);
    lower_statement(typed_node(OP_ASSIGN, high, value, upper), out);
    lower_statement(typed_node(OP_ASSIGN, low, node_new_const_typed(0, lower), lower), out);
    return true;
}

// x = (T)(a op b), the operation of fewer bytes than x (x = y >> 9 reads y
// from its second byte, shifted in three): the operation made in x's low
// bytes, then x's upper bytes filled from them (the sign, or zeros), not
// made in a temporary and copied. The operands are read before or while
// x's low bytes are written: apart from x, or (a) x's own bytes from the
// same place or above, of the operation's size.
static bool widened_in_place(tree_node *s, vector_t *out)
{
    static const int ops[] = {OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR};
    tree_node *x = s->left, *v = s->right, *inner = v->op == OP_CONV ? v->left : nullptr;
    if (!inner || std::find(std::begin(ops), std::end(ops), (int)inner->op) == std::end(ops) || !inner->left ||
        !inner->right || !simp_is_integer(v) || !simp_is_integer(inner) || node_size(inner) < 2 ||
        node_size(inner) >= node_size(v) || node_size(x) != node_size(v) || !plain_part_variable(x) ||
        contains_call(v))
        return false;
    tree_node *a = inner->left, *b = inner->right;
    if (made_in_a_temporary(a) || made_in_a_temporary(b))   // (plain operands only: no temporary of their own)
        return false;
    bool a_apart = !tree_references(a, x->sym) && !(simp_may_reach_memory(a) && may_be_reached_through_pointers(x->sym));
    bool a_above = a->op == OP_ID && a->sym == x->sym && a->value >= x->value && node_size(a) == node_size(inner);
    if ((!a_apart && !a_above) || tree_references(b, x->sym) ||
        (simp_may_reach_memory(b) && may_be_reached_through_pointers(x->sym)))
        return false;
    type_desc *t = type_unqualify(inner->type);
    tree_node *low = tree_copy(x);
    low->type = t;
    tree_node *widen = node_make(OP_CONV, tree_copy(low), node_new_type(type_unqualify(x->type)));
    widen->type = x->type;
    tree_node *fill = node_make(OP_ASSIGN, x, widen);
    fill->type = x->type;
    tree_free(v->right);
    node_free(v);
    node_free(s);
    lower_statement(typed_node(OP_ASSIGN, low, inner, t), out);
    lower_statement(fill, out);
    return true;
}

// x = a op b of integers wider than a byte, x a plain variable: x = a, then
// x op= b (or x = b, x op= a where b reads x and op commutes). The value is
// made in x itself, not in a temporary copied to x afterwards.
static bool assign_in_place(tree_node *s, vector_t *out)
{
    static const int ops[] = {OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR};
    static const int compound[] = {OP_ASG_ADD, OP_ASG_SUB, OP_ASG_AND, OP_ASG_OR, OP_ASG_XOR, OP_ASG_SHL, OP_ASG_SHR};
    if (s->op != OP_ASSIGN || !s->left || s->left->op != OP_ID || !s->right || tree_has_volatile(s->left))
        return false;
    tree_node *x = s->left, *v = s->right;
    if ((v->op == OP_NEG || v->op == OP_COMPL) && v->left && node_size(x) >= 2 && simp_is_integer(x) &&
        type_equal(type_unqualify(v->type), type_unqualify(x->type)) && !contains_call(v)) {
        // x = ~a: x = a, x ^= all ones; x = -a: the same, then x += 1
        bool negate = v->op == OP_NEG;
        tree_node *ones = node_new_const(-1);
        ones->type = x->type;
        tree_node *first = node_make(OP_ASSIGN, tree_copy(x), v->left);
        first->type = x->type;
        tree_node *flip = node_make(OP_ASG_XOR, negate ? tree_copy(x) : x, ones);
        flip->type = x->type;
        node_free(v);
        node_free(s);
        lower_statement(first, out);
        lower_statement(flip, out);
        if (negate) {
            tree_node *one = node_new_const(1);
            one->type = x->type;
            tree_node *inc = node_make(OP_ASG_ADD, x, one);
            inc->type = x->type;
            lower_statement(inc, out);
        }
        return true;
    }
    if (widened_in_place(s, out))
        return true;
    // a conversion between integers of one size changes no bit the
    // operation under it makes
    tree_node *inner = v->op == OP_CONV ? v->left : nullptr;
    if (inner && std::find(std::begin(ops), std::end(ops), (int)inner->op) != std::end(ops) &&
        simp_is_integer(v) && simp_is_integer(inner) && node_size(inner) == node_size(v) && !contains_call(v) &&
        simp_is_integer(x) && node_size(x) == node_size(v) && (inner->op != OP_SHR || simp_class(inner) == simp_class(x))) {
        tree_free(v->right);
        node_free(v);
        s->right = v = inner;
    }
    int k = 0;
    while (k < 7 && v->op != (uint32_t)ops[k])
        k++;
    // of another signedness only where the bits made are the same (not a
    // right shift, whose fill is the operation's own)
    if (k == 7 || node_size(x) < 2 || !simp_is_integer(x) || !v->left || !v->right || !simp_is_integer(v) ||
        node_size(v) != node_size(x) || (v->op == OP_SHR && simp_class(v) != simp_class(x)))
        return false;
    if (shift_into_upper_bytes(s, out))
        return true;
    tree_node *a = v->left, *b = v->right;
    bool commutes = v->op == OP_ADD || v->op == OP_AND || v->op == OP_OR || v->op == OP_XOR;
    // a value that must be worked out goes into x first, the plain operand
    // is then worked into it (x = y + (p + q): x = p + q, then x += y),
    // instead of a temporary for it
    if (commutes && made_in_a_temporary(b) && !made_in_a_temporary(a))
        std::swap(a, b);
    if (contains_call(v)) {
        // a call's value goes straight into x, when the other operand
        // calls nothing and does not read x (a call there could change x);
        // a read through a pointer that may reach x is ruled out below
        // (x = *p | f() with p at x)
        if (commutes && contains_call(b) && !contains_call(a))
            std::swap(a, b);
        if (contains_call(b) || tree_references(b, x->sym) || tree_has_volatile(b))
            return false;
    } else if (tree_references(b, x->sym)) {
        if (!commutes || tree_references(a, x->sym) || !type_equal(type_unqualify(b->type), type_unqualify(x->type)))
            return false;
        std::swap(a, b);
    }
    // b is read after x is written: memory reached through a pointer may
    // be x itself (x = *p + g * g with p at x)
    if (simp_may_reach_memory(b) && may_be_reached_through_pointers(x->sym))
        return false;
    if (!type_equal(type_unqualify(a->type), type_unqualify(x->type)))
        a = node_make(OP_CONV, a, node_new_type(type_unqualify(x->type)));
    tree_node *first = node_make(OP_ASSIGN, tree_copy(x), a);
    first->type = x->type;
    tree_node *second = node_make((int)compound[k], x, b);
    second->type = x->type;
    node_free(v);
    node_free(s);
    lower_statement(first, out);
    lower_statement(second, out);
    return true;
}

// return a op b of integers wider than a byte, an operand of it such an
// operation of its own: the value is made in one temporary (as x = a op b
// makes it in x) and that is returned, instead of a temporary per
// operation copied from one to the next. The value slot itself is no place
// to make it in: it shares bytes with the parameters the operands may
// read. (An operand read through a pointer is in a temporary already, and
// the value slot then takes the operation in place.)
static bool return_in_place(tree_node *s, vector_t *out)
{
    static const int ops[] = {OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR};
    auto is_op = [&](tree_node *n) {
        if (n && n->op == OP_CONV && n->left && node_size(n->left) <= node_size(n))
            n = n->left;
        return n && std::find(std::begin(ops), std::end(ops), (int)n->op) != std::end(ops);
    };
    tree_node *v = s->op == OP_RETURN ? s->left : nullptr;
    if (!v || !current_function || !is_op(v) || v->op == OP_CONV || !v->left || !v->right || !simp_is_integer(v) ||
        node_size(v) < 2 || tree_has_volatile(v) || (!is_op(v->left) && !is_op(v->right)))
        return false;
    type_desc *ft = type_unqualify(current_function->type);
    type_desc *rt = ft && ft->kind == TY_FUNCTION ? type_unqualify(ft->sub) : nullptr;
    if (!rt || !type_equal(rt, type_unqualify(v->type)))
        return false;
    cg_symbol *tmp = new_temporary_auto(rt);
    lower_statement(typed_node(OP_ASSIGN, node_new_id(tmp), v, rt), out);
    s->left = node_new_id(tmp);
    s->left->type = rt;
    push_statement(out, s);
    return true;
}

// ---------------------------------------------------------------------------
// reads and writes through pointers
// ---------------------------------------------------------------------------
static bool is_deref_node(void *, tree_node *n)
{
    return n->op == OP_DEREF;
}

static bool has_deref(tree_node *n)
{
    return tree_find(n, nullptr, is_deref_node) != nullptr;
}

static bool may_read_rom(tree_node *address);

// A read through a pointer that goes to a temporary of its own first: one
// of more than a byte, or one that may reach program memory. A byte of RAM
// is read into W where it is used.
static bool is_hoistable(void *, tree_node *n)
{
    if (n->op != OP_DEREF || type_is(n->type, TY_FUNCTION))   // a call's target through a pointer
        return false;
    if (is_wide_deref(n))   // read by ptrread into a temporary
        return true;
    type_desc *t = type_unqualify(n->type);
    bool byte = node_size(n) == 1 && t && (t->kind == TY_BASIC || t->kind == TY_POINTER || t->kind == TY_ENUM) &&
                t->arith != AR_BIT && t->arith != AR_FLOAT;
    return !byte || may_read_rom(n->left);
}

static bool is_store_through(void *, tree_node *n);

// A bit-field of a byte reached through a pointer: the byte goes to a
// temporary first, where the field's patterns reach it.
static bool is_field_through(void *, tree_node *n)
{
    return n->op == OP_BITFIELD && n->left && n->left->op == OP_DEREF;
}

// Whether the statement has reads or stores through pointers to lower.
static bool indirect_work(tree_node *s)
{
    return tree_find(s, nullptr, is_hoistable) || tree_find(s, nullptr, is_store_through) ||
           tree_find(s, nullptr, is_field_through);
}


static bool is_store_through(void *, tree_node *n)
{
    if (!is_store_op(n->op) || !n->left)
        return false;
    return n->left->op == OP_DEREF || (n->left->op == OP_BITFIELD && n->left->left && n->left->left->op == OP_DEREF);
}

bool is_store_op(uint32_t op)
{
    switch (op) {
    case OP_ASSIGN: case OP_POSTINC: case OP_POSTDEC: case OP_ASG_MOD: case OP_ASG_AND: case OP_ASG_MUL:
    case OP_ASG_ADD: case OP_ASG_SUB: case OP_ASG_DIV: case OP_ASG_SHL: case OP_ASG_SHR: case OP_ASG_XOR:
    case OP_ASG_OR:
        return true;
    default:
        return false;
    }
}

// A value a store through a pointer takes as it is: a variable, a constant
// or an address.
static bool is_plain_value(tree_node *v)
{
    return v->op == OP_ID || v->op == OP_CONST || (v->op == OP_ADDR && v->left && v->left->op == OP_ID);
}

// An address through which constant data in program memory may be read
// (a constant object's, or a pointer to const): such reads take their own
// pattern, not the copy loop between two RAM pointers.
static bool may_read_rom(tree_node *address)
{
    if (cg_symbol *base = address_base(address))
        return is_rom_object(base);
    type_desc *t = type_unqualify(address->type);
    return !t || t->kind != TY_POINTER || (type_qualifiers(t->sub) & Q_CONST);
}

// Whether an object copy reads RAM alone through the address, by its type:
// what a pointer to const holds is not followed yet where copies are
// lowered, so such a copy takes the byte loop, whose reads are judged later.
static bool copy_reads_ram(tree_node *address)
{
    return !may_read_rom(address);
}

static tree_node *typed_node(int op, tree_node *l, tree_node *r, type_desc *t)
{
    tree_node *n = node_make(op, l, r);
    n->type = t;
    return n;
}

// A value as a type of `size` bytes holds it: sign-extended from its size
// for a signed type, cut to it for an unsigned one.
static int64_t held_value(long raw, uint32_t size, bool is_signed)
{
    uint64_t bits = (uint64_t)(uint32_t)raw;
    if (size < 4)
        bits &= (1ull << (8 * size)) - 1;
    if (is_signed && size && (bits >> (8 * size - 1)) & 1)
        return (int64_t)(bits | ~((1ull << (8 * size)) - 1));
    return (int64_t)bits;
}

// Replaces every read of the variable (the assignment's destination: an
// object, or one part of one at an offset) in a test by the constant; false
// when the test reads anything that is not plain (a call, an access
// through a pointer) or another part or width of the same object.
static bool put_constant(tree_node *n, tree_node *var, tree_node *value, bool *seen)
{
    if (!n)
        return true;
    if (n->op == OP_CALL || n->op == OP_DEREF || n->op == OP_CALLARGS || n->op == OP_ASM)
        return false;
    if (n->op == OP_ID && n->sym == var->sym) {
        if (!simp_same_id(n, var))
            return false;
        // the value as this read sees it: the stored value cut to the
        // variable, then taken in the read's own type (an object read in
        // place as another type of its size: (int)u, (signed char)x); a
        // bit holds bit 0 alone
        type_desc *t = n->type;
        type_desc *vt = type_unqualify(var->type), *rt = type_unqualify(t);
        int64_t v = vt->kind == TY_BASIC && vt->arith == AR_BIT
                        ? value->value & 1
                        : held_value(value->value, node_size(var), false);
        if (!(rt->kind == TY_BASIC && rt->arith == AR_BIT))
            v = held_value((long)v, node_size(n), type_arith_class(rt) == AR_SIGNED);
        n->op = OP_CONST;
        n->sym = nullptr;
        n->value = (int32_t)v;
        n->type = t;
        *seen = true;
        return true;
    }
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        if (!put_constant(n->left, var, value, seen))
            return false;
    if (arity == OA_BINARY)
        return put_constant(n->right, var, value, seen);
    return true;
}

// The test right after a variable is given a constant (the first test of a
// counted loop: for (i = 0; i < n; i++)) decided here when the constant
// decides it, so neither the test nor the jump around the loop's body is
// made. A jump that follows a jump made unconditional is never reached.
static void fold_tests_after_constants(vector_t *stmts)
{
    for (uint32_t i = 0; i + 1 < vec_count(stmts); i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i), *t = (tree_node *)vec_get(stmts, i + 1);
        if (s->op != OP_ASSIGN || !s->left || s->left->op != OP_ID || !s->left->sym || !s->right ||
            s->right->op != OP_CONST || tree_has_volatile(s->left) || !type_is_integer(s->left->type))
            continue;
        if (t->op != OP_CJUMP || !t->left || !t->right)
            continue;
        tree_node *test = tree_copy(t->left);
        bool seen = false;
        if (!put_constant(test, s->left, s->right, &seen) || !seen) {
            tree_free(test);
            continue;
        }
        int level = msg_set_warning_level(9);   // the user wrote no such test
        test = tree_simplify(test);
        msg_set_warning_level(level);
        bool decided = simp_is_const(test), taken = decided && test->value != 0;
        tree_free(test);
        if (!decided)
            continue;
        if (!taken) {
            vec_remove_at(stmts, i + 1);
            tree_free(t);
            continue;
        }
        tree_free(t->left);
        t->left = t->right;
        t->right = nullptr;
        t->op = OP_JUMP;
        while (i + 2 < vec_count(stmts) && ((tree_node *)vec_get(stmts, i + 2))->op == OP_JUMP) {
            tree_node *dead = (tree_node *)vec_get(stmts, i + 2);
            vec_remove_at(stmts, i + 2);
            tree_free(dead);
        }
    }
}

// A temporary of the current function holding the value v, stored by a
// statement of its own (lowered in its turn); its ID takes v's place.
static tree_node *into_temporary(tree_node *v, vector_t *out)
{
    type_desc *vt = v->type;   // (lowering the store may free v's node)
    type_desc *t = type_unqualify(vt);
    cg_symbol *tmp = new_temporary_auto(t);
    if (v->ext()->ptrs && v->ext()->ptrs->targets)
        for (uint32_t i = 0; i < vec_count(v->ext()->ptrs->targets); i++)
            ptrset_add_target(ptrset_of(tmp), (cg_symbol *)vec_get(v->ext()->ptrs->targets, i));
    tree_node *store = typed_node(OP_ASSIGN, node_new_id(tmp), v, t);
    lower_statement(store, out);
    tree_node *id = node_new_id(tmp);
    id->type = vt;
    return id;
}

static tree_node *hoist_reads(tree_node *n, vector_t *out);

// A store through a pointer whose value an expression uses (x = (*p)++,
// x = *p = v): the store in statements of its own, through a temporary
// that then stands for its value.
static tree_node *hoist_store(tree_node *n, vector_t *out)
{
    tree_node *l = n->left;
    tree_node *a = hoist_reads(l->left, out);
    if (a->op != OP_ID)
        a = into_temporary(a, out);
    type_desc *t = type_unqualify(l->type);
    cg_symbol *tmp = new_temporary_auto(t);
    auto through = [&](tree_node *address) {
        tree_node *d = typed_node(OP_DEREF, address, nullptr, l->type);
        d->set_ptrs(l->ext()->ptrs);
        return d;
    };
    tree_node *v = hoist_reads(n->right, out);
    if (n->op == OP_ASSIGN) {
        lower_statement(typed_node(OP_ASSIGN, node_new_id(tmp), v, t), out);
    } else {
        lower_statement(typed_node(OP_ASSIGN, node_new_id(tmp), through(tree_copy(a)), t), out);
        if (n->op == OP_POSTINC || n->op == OP_POSTDEC) {
            // the old value is the result: the new one is stored from its own sum
            int op = n->op == OP_POSTINC ? OP_ADD : OP_SUB;
            tree_node *sum = typed_node(op, node_new_id(tmp), v, t);
            lower_statement(typed_node(OP_ASSIGN, through(a), sum, t), out);
            node_free(l);
            node_free(n);
            return node_new_id(tmp);
        }
        lower_statement(typed_node((int)n->op, node_new_id(tmp), v, t), out);
    }
    lower_statement(typed_node(OP_ASSIGN, through(a), node_new_id(tmp), t), out);
    node_free(l);
    node_free(n);
    return node_new_id(tmp);
}

// A store into a bit-field through a pointer whose value an expression uses
// where the field is not read again after it (its place has effects or is
// volatile: x = ++a[i++].f): the store a statement of its own through a
// temporary byte, whose field then holds the value stored; of a post-step
// the value before is kept first.
static tree_node *hoist_field_store(tree_node *n, vector_t *out)
{
    bool post = n->op == OP_POSTINC || n->op == OP_POSTDEC;
    if (post)
        n->op = n->op == OP_POSTINC ? OP_ASG_ADD : OP_ASG_SUB;
    tree_node *value = tree_copy(n->left);
    tree_node *old = nullptr;
    cg_symbol *tmp = change_through(n, out, post ? &old : nullptr);
    if (post) {
        tree_free(value);
        return old;
    }
    tree_free(value->left);
    value->left = node_new_id(tmp);
    return value;
}

// Every read through a pointer below n (not the target of a store) goes to
// a temporary, innermost first.
static tree_node *hoist_reads(tree_node *n, vector_t *out)
{
    if (!n)
        return n;
    int arity = op_arity((int)n->op);
    if (is_store_op(n->op) && n->left && n->left->op == OP_DEREF)
        return hoist_store(n, out);
    if (is_store_op(n->op) && n->left && n->left->op == OP_BITFIELD && n->left->left &&
        n->left->left->op == OP_DEREF)
        return hoist_field_store(n, out);
    if (arity == OA_UNARY || arity == OA_BINARY)
        n->left = hoist_reads(n->left, out);
    if (arity == OA_BINARY)
        n->right = hoist_reads(n->right, out);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        vec_set(n->ext()->args, hoist_reads((tree_node *)vec_get(n->ext()->args, i), out), i);
    if (is_field_through(nullptr, n)) {   // the field's byte read into a temporary
        n->left = into_temporary(n->left, out);
        return n;
    }
    if (!is_hoistable(nullptr, n))
        return n;
    return into_temporary(n, out);
}

// The reads through pointers of a statement hoisted; a store into a
// bit-field through a pointer that is the statement itself (its value not
// used: a[i].f = g()) is left to the patterns, its value alone hoisted.
static tree_node *hoist_statement_reads(tree_node *s, vector_t *out)
{
    if (is_store_op(s->op) && s->left && s->left->op == OP_BITFIELD && s->left->left &&
        s->left->left->op == OP_DEREF) {
        s->right = hoist_reads(s->right, out);
        return s;
    }
    return hoist_reads(s, out);
}

// A constant object named directly lives in program memory: its value when
// the initialiser gives it, else a read through its address (the page of
// constant data has no RAM address to name).
static tree_node *read_rom_objects(tree_node *n)
{
    if (!n)
        return n;
    if (n->op == OP_ADDR)
        return n;
    if (n->op == OP_ID && n->sym && !sym_is_function(n->sym) && is_rom_object(n->sym)) {
        tree_node *addr = node_make(OP_ADDR, node_new_id(n->sym), nullptr);
        if (n->value)   // a part of the object: its address and offset
            addr = typed_node(OP_ADD, addr, node_new_const(n->value), far_pointer_to(n->type, n->sym));
        // made by hand: building it collapses *&x back into x
        tree_node *load = node_new();
        load->op = OP_DEREF;
        load->left = addr;
        load->type = n->type;
        load->set_ptrs(addr->ext()->ptrs);
        load->ptr_depth = addr->ptr_depth + 1;
        load->file = n->file;
        load->line = n->line;
        tree_node *v = simp_constant_value(load, n->sym, n->value);
        node_free(n);
        return v;
    }
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        n->left = read_rom_objects(n->left);
    if (arity == OA_BINARY)
        n->right = read_rom_objects(n->right);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        vec_set(n->ext()->args, read_rom_objects((tree_node *)vec_get(n->ext()->args, i)), i);
    return n;
}

static bool is_rom_id(void *, tree_node *n)
{
    return n->op == OP_ID && n->sym && !sym_is_function(n->sym) && is_rom_object(n->sym);
}

// x = *a with a computed from a constant table longer than a page: the
// offset into the table goes to a temporary of its own, and the read
// becomes x = *offset, its one target the table (E95 adds the table's
// address). An address the offset cannot be followed through is refused.
static bool lower_far_read(tree_node *s, vector_t *out)
{
    tree_node *d = s->right;
    cg_symbol *table = address_base(d->left);
    if (!table || !is_far_rom_object(table))
        return false;
    tree_node *off = far_offset(d->left, table);
    if (!off && wide_pointers)
        return false;   // read through the two-byte address as any other
    if (!off) {
        wide_pointers_restart();
        node_set_position(s);
        msg_report(1490, "reads of constant objects of more than 255 bytes through such an address");
        vec_push(out, s);
        return true;
    }
    off = tree_simplify(hoist_reads(off, out));
    tree_node *id = into_temporary(off, out);
    tree_free(d->left);
    d->left = id;
    ptrset *only = (ptrset *)xmalloc(sizeof(ptrset));
    only->targets = vec_new(1);
    ptrset_add_target(only, table);
    d->set_ptrs(only);
    vec_push(out, s);
    return true;
}

// Through two-byte pointers: x = *a and *a = v (v a variable or a
// constant), the address a variable, or a temporary when the read has more
// than a byte (it steps the address); *a = *b goes through a temporary of
// the object's type. Other forms are left to the general lowering.
static bool lower_wide_indirect(tree_node *s, vector_t *out)
{
    tree_node *l = s->left;
    auto address = [&](tree_node *a, bool stepped) {
        a = hoist_reads(a, out);
        if (a->op != OP_ID || a->value || stepped)
            a = into_temporary(a, out);
        return a;
    };
    if (s->op == OP_ASSIGN && l && l->op == OP_ID && s->right && is_wide_deref(s->right)) {
        s->right->left = address(s->right->left, node_size(s->right) > 1);
        vec_push(out, s);
        return true;
    }
    if (s->op == OP_ASSIGN && l && is_wide_deref(l)) {
        s->right = hoist_reads(s->right, out);
        if (s->right->op != OP_ID && s->right->op != OP_CONST)
            s->right = into_temporary(s->right, out);
        l->left = address(l->left, false);
        vec_push(out, s);
        return true;
    }
    return false;
}

// An address a copy loop adds its count to: kept as it is when it is a
// variable (a pointer's kind tag goes with the variable), else computed once
// into a temporary.
static tree_node *copy_address(tree_node *a, vector_t *out)
{
    a = hoist_reads(a, out);
    return a->op == OP_ID && !a->value ? a : into_temporary(a, out);
}

// *a = *b of four bytes or more where b may reach constant data in program
// memory: a loop of byte reads through b, each the read b's other reads
// take (the table's dispatcher, both ways of a kind tag, ptrread), stored
// through a at the same offset.
static void lower_rom_copy(tree_node *s, vector_t *out)
{
    tree_node *to = s->left, *from = s->right;
    uint32_t size = node_size(to);
    type_desc *uc = basic_type_named("uc");
    if (size > 255) {
        node_set_position(s);
        msg_report(1692);
        tree_free(s);
        return;
    }
    tree_node *src = copy_address(from->left, out), *dst = copy_address(to->left, out);
    cg_symbol *count = new_temporary_auto(uc);
    auto at = [&](tree_node *base, tree_node *d) {   // the byte at the count's offset
        tree_node *offset = node_new_id(count);
        if (node_size(base) > 1) {
            type_desc *wide = basic_type_named("ui");
            offset = typed_node(OP_CONV, offset, node_new_type(wide), wide);
        }
        tree_node *byte = typed_node(OP_DEREF, typed_node(OP_ADD, tree_copy(base), offset, base->type), nullptr, uc);
        byte->set_ptrs(d->ext()->ptrs);
        byte->ptr_depth = d->ptr_depth;
        return byte;
    };
    lower_statement(typed_node(OP_ASSIGN, node_new_id(count), node_new_const_typed(0, uc), uc), out);
    uint32_t loop = new_label_number();
    tree_node *label = node_make(OP_LABEL, node_new_const((long)loop), nullptr);
    label->type = basic_type_named("v");
    vec_push(out, label);
    lower_statement(typed_node(OP_ASSIGN, at(dst, to), at(src, from), uc), out);
    tree_node *step = typed_node(OP_ADD, node_new_id(count), node_new_const_typed(1, uc), uc);
    lower_statement(typed_node(OP_ASSIGN, node_new_id(count), step, uc), out);
    tree_node *more = typed_node(OP_NE, node_new_id(count), node_new_const_typed((long)size, uc), basic_type_named("b"));
    tree_node *jump = node_make(OP_CJUMP, more, node_new_const((long)loop));
    jump->type = basic_type_named("v");
    lower_statement(jump, out);
    tree_free(src);
    tree_free(dst);
    node_free(from);
    node_free(to);
    node_free(s);
}

// x = c, c a whole constant object whose bytes are all numbers (the copy
// an initialised local array or structure is filled from): the bytes are
// stored as immediates, zeros first and each other value loaded once for
// all the bytes that take it, unless the copy loop with c's table takes
// fewer words.
static bool lower_constant_fill(tree_node *s, vector_t *out)
{
    tree_node *to = s->left, *from = s->right;
    if (s->op != OP_ASSIGN || !to || to->op != OP_ID || !to->sym || !from || from->op != OP_DEREF || !from->left ||
        from->left->op != OP_ADDR || !from->left->left || from->left->left->op != OP_ID)
        return false;
    tree_node *table = from->left->left;
    cg_symbol *c = table->sym;
    uint32_t size = node_size(to);
    if (!c || table->value || (c->flags & SF_STRING) || !is_rom_object(c) || type_size(c->type) != size ||
        (type_qualifiers(to->sym->type) & Q_VOLATILE) || (type_qualifiers(c->type) & Q_VOLATILE))
        return false;
    std::vector<std::string> image;
    if (!data_image(c, &image, true) || image.size() != size)
        return false;
    std::map<uint32_t, std::vector<uint32_t>> at;   // each value's offsets
    for (uint32_t k = 0; k < size; k++) {
        if (image[k].empty() || !isdigit((unsigned char)image[k][0]))
            return false;
        at[(uint32_t)std::stoul(image[k])].push_back(k);
    }
    // movlw once per value other than zero, movwf (clrf for a zero) per
    // byte; the loop (measured on both families): its count and pointers,
    // the table's dispatch, a retlw per byte
    uint32_t stores = size + (uint32_t)at.size() - (at.count(0) ? 1 : 0);
    uint32_t loop = 26 + size;
    if (size >= 4 && loop < stores && !wide_pointers) {   // (the loop steps one-byte addresses)
        ptrset *only = (ptrset *)xmalloc(sizeof(ptrset));
        only->targets = vec_new(1);
        ptrset_add_target(only, to->sym);
        tree_node *dst = typed_node(OP_DEREF, typed_node(OP_ADDR, to, nullptr, type_derive(to->type, TY_POINTER)),
                                    nullptr, to->type);
        dst->set_ptrs(only);
        s->left = dst;
        lower_rom_copy(s, out);
        return true;
    }
    type_desc *uc = basic_type_named("uc");
    for (auto &[value, offsets] : at)
        for (uint32_t k : offsets) {
            tree_node *byte = node_new_id(to->sym);
            byte->value = to->value + (long)k;
            byte->type = uc;
            lower_statement(typed_node(OP_ASSIGN, byte, node_new_const_typed((long)value, uc), uc), out);
        }
    tree_free(s);
    return true;
}

// *a = v or *a op= v kept whole: v first (into a temporary unless the
// pattern reads it where it lies), then a. True: the statement went out.
static bool store_through(tree_node *s, bool (*read_in_place)(tree_node *), vector_t *out)
{
    s->right = hoist_reads(s->right, out);
    if (!read_in_place(s->right))
        s->right = into_temporary(s->right, out);
    s->left->left = hoist_reads(s->left->left, out);
    vec_push(out, s);
    return true;
}

// A right operand the in-place form reads where it lies: an integer
// constant, or an integer variable (perhaps widened) that the store cannot
// write and that is no volatile object.
static bool operand_read_in_place(tree_node *v)
{
    if (v->op == OP_CONST)
        return type_is_integer(v->type);
    tree_node *x = v->op == OP_CONV && v->left && node_size(v->left) <= node_size(v) ? v->left : v;
    return x->op == OP_ID && unreachable_by_pointer(x->sym) && type_is_integer(x->type) &&
           type_is_integer(v->type) && !tree_has_volatile(v);
}

// *a op= v for a wide integer through a one-byte pointer, op a sum,
// difference or logical combination (14-bit cores): made in place, a byte
// at a time through INDF, v read where it lies (a temporary when it is no
// plain operand), where the general lowering would copy the target out and
// back.
static bool lower_operate_through(tree_node *s, vector_t *out)
{
    tree_node *l = s->left;
    bool op_fits = s->op == OP_ASG_ADD || s->op == OP_ASG_SUB || s->op == OP_ASG_AND || s->op == OP_ASG_OR ||
                   s->op == OP_ASG_XOR;
    if (!op_fits || chip.family == 1 || wide_pointers || !l || l->op != OP_DEREF || is_wide_deref(l) ||
        node_size(l) < 2 || node_size(l) > 4 || !type_is_integer(l->type) || tree_has_volatile(l) ||
        may_read_rom(l->left))
        return false;
    return store_through(s, operand_read_in_place, out);
}

// *a op= v as t = *a; t op= v; *a = t, the address computed once (a
// bit-field through a pointer: its byte read, changed, written). Gives the
// temporary t; with old, a bit-field's value before the change is kept in a
// temporary of its own too, whose ID old is given.
static cg_symbol *change_through(tree_node *s, vector_t *out, tree_node **old)
{
    tree_node *l = s->left;
    bool field = l->op == OP_BITFIELD;
    tree_node *d = field ? l->left : l;
    tree_node *a = hoist_reads(d->left, out);
    if (a->op != OP_ID)
        a = into_temporary(a, out);
    type_desc *t = type_unqualify(d->type);
    cg_symbol *tmp = new_temporary_auto(t);
    tree_node *load = typed_node(OP_DEREF, tree_copy(a), nullptr, d->type);
    load->set_ptrs(d->ext()->ptrs);
    // (lowering the load's statement may free its node)
    type_desc *load_type = load->type;
    ptrset *load_ptrs = load->ext()->ptrs;
    node_free(d);
    if (field)
        l->left = node_new_id(tmp);
    else
        s->left = node_new_id(tmp);
    lower_statement(typed_node(OP_ASSIGN, node_new_id(tmp), load, t), out);
    if (old && field)
        *old = into_temporary(tree_copy(l), out);
    lower_statement(s, out);
    tree_node *back = typed_node(OP_DEREF, a, nullptr, load_type);
    back->set_ptrs(load_ptrs);
    lower_statement(typed_node(OP_ASSIGN, back, node_new_id(tmp), t), out);
    return tmp;
}

// The statement's reads and writes through pointers in the forms the
// patterns take. True when the statement went out in pieces.
static bool lower_indirect(tree_node *s, vector_t *out)
{
    if (!indirect_work(s))
        return false;
    if (s->op == OP_POSTINC || s->op == OP_POSTDEC)   // a statement: only the effect counts
        s->op = s->op == OP_POSTINC ? OP_ASG_ADD : OP_ASG_SUB;
    if (lower_constant_fill(s, out))
        return true;
    if (wide_pointers && lower_wide_indirect(s, out))
        return true;
    tree_node *l = s->left;
    if (s->op == OP_ASSIGN && l && l->op == OP_ID && s->right && s->right->op == OP_DEREF) {
        // x = *a: kept, once a reads through no other pointer
        if (lower_far_read(s, out))
            return true;
        if (!indirect_work(s->right->left))
            return false;
        s->right->left = hoist_reads(s->right->left, out);
        vec_push(out, s);
        return true;
    }
    if (s->op == OP_ASSIGN && l && l->op == OP_DEREF && s->right->op == OP_DEREF && node_size(l) >= 4 &&
        copy_reads_ram(s->right->left)) {
        // *a = *b of four bytes or more: a loop moves copies of both pointers
        tree_node *b = s->right;
        tree_node *from = into_temporary(hoist_reads(b->left, out), out);
        tree_node *to = into_temporary(hoist_reads(l->left, out), out);
        b->left = from;
        l->left = to;
        vec_push(out, s);
        return true;
    }
    if (s->op == OP_ASSIGN && l && l->op == OP_DEREF && s->right->op == OP_DEREF && node_size(l) >= 4) {
        lower_rom_copy(s, out);
        return true;
    }
    if (s->op == OP_ASSIGN && l && l->op == OP_DEREF) {
        return store_through(s, is_plain_value, out);   // *a = v
    }
    if (lower_operate_through(s, out))
        return true;
    bool field = l && l->op == OP_BITFIELD && l->left && l->left->op == OP_DEREF;
    if (is_store_op(s->op) && l && (l->op == OP_DEREF || field)) {
        change_through(s, out, nullptr);
        return true;
    }
    s = hoist_statement_reads(s, out);
    if (indirect_work(s))   // a form no pattern takes: the matcher says so
        vec_push(out, s);
    else
        lower_statement(s, out);
    return true;
}

// A compound store into a bit-field: the field assigned its new value
// (clearing and setting every bit: a constant).
static bool lower_bitfield(tree_node *s, vector_t *out)
{
    tree_node *b = s->left;
    if (s->op == OP_ASSIGN || !is_store_op(s->op) || !b || b->op != OP_BITFIELD || !b->left || b->left->op != OP_ID)
        return false;
    if (s->op == OP_POSTINC || s->op == OP_POSTDEC)
        s->op = s->op == OP_POSTINC ? OP_ASG_ADD : OP_ASG_SUB;
    uint32_t all = node_mask(b);
    tree_node *v = s->right;
    if ((s->op == OP_ASG_AND || s->op == OP_ASG_OR) && v->op == OP_CONST &&
        ((uint32_t)v->value & all) == (s->op == OP_ASG_AND ? 0 : all)) {
        v->value = s->op == OP_ASG_AND ? 0 : (int32_t)all;
    } else {
        static const int ops[][2] = {{OP_ASG_ADD, OP_ADD}, {OP_ASG_SUB, OP_SUB}, {OP_ASG_AND, OP_AND},
                                     {OP_ASG_OR, OP_OR}, {OP_ASG_XOR, OP_XOR}, {OP_ASG_SHL, OP_SHL},
                                     {OP_ASG_SHR, OP_SHR}, {OP_ASG_MUL, OP_MUL}, {OP_ASG_DIV, OP_DIV},
                                     {OP_ASG_MOD, OP_MOD}};
        int op = 0;
        for (auto &row : ops)
            if ((int)s->op == row[0])
                op = row[1];
        if (!op)
            return false;
        s->right = typed_node(op, tree_copy(b), v, b->type);
    }
    s->op = OP_ASSIGN;
    // not simplified again: that would make the store compound once more
    s->right = tree_rewrite_all(s->right);
    if (contains_call(s->right))   // a product became a helper's call
        s->right = hoist_calls(s->right, nullptr, out);
    vec_push(out, s);
    return true;
}

// Words of the two ways a switch of n cases whose values span `range`
// dispatches, the value's load left out of both. A byte switch's chain is
// an xorlw, a skip and a goto per case and the goto to the default; its
// table is the range test and the computed jump (ten words, one more to
// subtract a lowest value other than 0) and a goto per value. A wider
// value's chain compares every byte per case; its table first takes the
// lowest value off in an unsigned temporary, tests it against the range
// from the top byte down, and switches on the low byte.
// (Measured on the 14-bit cores: a compare takes 8 words a case for an
// int and 16 for a long; the table's fixed part is 24 words more than the
// chain's for an int, 42 for a long.)
static unsigned switch_chain_words(uint32_t size, size_t n)
{
    return (size == 1 ? 3 : 4 * size) * (unsigned)n + 1;
}

static unsigned switch_table_words(uint32_t size, int64_t low, uint64_t range)
{
    if (size > 1)
        return (unsigned)range + 9 * size + 7;
    return (unsigned)range + 10 + ((low & 0xFF) ? 1 : 0) - (range == 256 ? 2 : 0);
}

// On the 12-bit cores a computed jump reaches only the first half of a
// page, so the table is a long jump per value in jmp_tab (page 0), entered
// by a long jump with the index times the words of a long jump in W; the
// index (the value less the lowest case, in an unsigned temporary unless
// the value is one already) is tested against the range as a wider
// value's is. Under "auto" such a table is made for an unsigned byte
// counted from 0 (no temporary) when it takes no more words than the
// chain, and the first half of page 0, which the stubs and the constants'
// tables share, gives those tables at most a fixed budget of words; under
// "#pragma switch direct" whenever it fits.
static unsigned low_page_switch_words;

static bool switch_table12(uint32_t size, int64_t low, bool is_signed, uint64_t range, size_t n, int kind,
                           bool fallback)
{
    const unsigned budget = 64;
    unsigned jump = long_jump_words();
    if (!fallback || !n || size < 1 || size > 4 || range * jump > 256 || kind == SWITCH_SIMPLE ||
        kind == SWITCH_SEARCH)
        return false;
    unsigned low_page = 1 + (unsigned)range * jump;
    bool index_temp = size > 1 || low || is_signed;
    unsigned code = (index_temp ? 3 * size : 0) + (range < (1ull << (8 * size)) ? 4 * size : 0) + 1 + (jump - 1) +
                    jump;
    unsigned chain = size == 1 ? 3 * (unsigned)n + 2 : 4 * size * (unsigned)n + 1;
    // the index's temporary would make the frame larger, which the small
    // banks of these chips cannot afford unasked
    if (kind == SWITCH_AUTO &&
        (index_temp || code + low_page > chain || low_page_switch_words + low_page > budget))
        return false;
    if (kind == SWITCH_AUTO)
        low_page_switch_words += low_page;
    return true;
}

// A switch: its value in a variable (a temporary unless it is one), then a
// compare chain or a jump table. A byte value is one SWITCH statement whose
// pattern writes either (its spare says which); a wider value is a
// compare-and-jump per case and the jump to the default, or, for a table,
// the value less the lowest case in an unsigned temporary, one unsigned
// test against the number of values (out of range: the default), and a
// byte switch through the table on its low byte. Tables are made for at
// most 256 values from the lowest case to the highest; with "#pragma
// switch direct" whenever they can be, under "auto" when they take no more
// words than the chain. On the 12-bit cores (no addlw, computed jumps only
// into the first half of a page) a byte's table is reached as a wider
// value's is, through an index tested against the range (switch_table12).
// One width a switch's value passes through: its size and signedness.
struct switch_width {
    uint32_t size;
    bool is_signed;
};

// Whether the case value x, held in the outer width, is the image of some
// selector value through the widenings from the selector inward (outermost
// first): each step back is a cut to the narrower width, and the value is
// reachable only if widening that cut gives x again. A signed byte widened
// to an unsigned long reaches 0xFFFFFF80, not 0x0000FF80.
static bool switch_case_reachable(int64_t x, switch_width outer, const std::vector<switch_width> &inward)
{
    for (const switch_width &w : inward) {
        if (w.size > outer.size)
            return true;   // not a narrowing: nothing is known to be out of reach
        int64_t y = held_value((long)x, w.size, w.is_signed);
        if (held_value((long)y, outer.size, outer.is_signed) != x)
            return false;
        x = y;
        outer = w;
    }
    return true;
}

static bool drop_unreachable_cases(tree_node *s, std::vector<tree_node *> *cases,
                                   const std::vector<switch_width> &inward)
{
    std::vector<tree_node *> items;   // the list's items in order, the fallback among them
    for (tree_node *l = s->right; l;) {
        items.push_back(l->op == OP_COMMA ? l->left : l);
        l = l->op == OP_COMMA ? l->right : nullptr;
    }
    bool dropped = false;
    std::vector<tree_node *> kept;
    for (tree_node *item : items) {
        bool is_case = std::find(cases->begin(), cases->end(), item) != cases->end();
        if (is_case && item->left->op == OP_CONST) {
            tree_node *c = item->left;
            uint32_t case_size = node_size(c);
            switch_width outer = {case_size ? case_size : 4,
                                  type_arith_class(type_unqualify(c->type)) == AR_SIGNED};
            if (!switch_case_reachable(held_value(c->value, outer.size, outer.is_signed), outer, inward)) {
                dropped = true;
                continue;
            }
        }
        kept.push_back(item);
    }
    if (!dropped)
        return false;
    tree_node *list = nullptr;
    for (size_t i = kept.size(); i-- > 0;)
        list = list ? node_make(OP_COMMA, kept[i], list) : kept[i];
    s->right = list;
    return true;
}

static bool lower_switch(tree_node *s, vector_t *out)
{
    if (s->op != OP_SWITCH || !s->left)
        return false;
    tree_node *v = s->left;
    std::vector<tree_node *> cases;
    tree_node *fallback;
    switch_cases(s->right, &cases, &fallback);
    // a case value the link fills in (an address) cannot be dispatched on
    for (tree_node *c : cases)
        if (c->left->op != OP_CONST) {
            node_set_position(s);
            msg_report(697);
            return true;
        }
    // a value widened only by the promotion (switch (b & 3), switch (c) of
    // a char) is switched on in its own width: a case its type cannot hold
    // is dropped below
    std::vector<switch_width> inward;   // the widths the value is taken back through
    while (v->op == OP_CONV && v->left && simp_is_integer(v) && simp_is_integer(v->left) &&
           node_size(v->left) >= 1 && node_size(v->left) < node_size(v)) {
        tree_node *inner = v->left;
        inward.push_back({node_size(v), type_arith_class(type_unqualify(v->type)) == AR_SIGNED});
        tree_free(v->right);
        node_free(v);
        v = s->left = inner;
    }
    uint32_t size = node_size(v);
    bool is_signed = type_arith_class(type_unqualify(v->type)) == AR_SIGNED;
    // A selector narrower than the switch's type (a truth value or a char
    // the simplifier took out of its cast) never equals a case value no
    // selector value widens to: such a case is dropped, not cut to a value
    // it would then match.
    inward.push_back({size, is_signed});
    if (drop_unreachable_cases(s, &cases, inward)) {
        cases.clear();
        switch_cases(s->right, &cases, &fallback);
    }
    // two cases of one value (as the switch's type holds it): refused
    for (size_t i = 0; i < cases.size(); i++)
        for (size_t k = 0; k < i; k++)
            if (held_value(cases[i]->left->value, size, is_signed) ==
                held_value(cases[k]->left->value, size, is_signed)) {
                node_set_position(s);
                msg_report(695, (long)held_value(cases[i]->left->value, size, is_signed));
                return true;
            }
    if (cases.empty()) {
        node_set_position(s);
        msg_report(699);
    }
    if (v->op != OP_ID || tree_has_volatile(v))
        v = into_temporary(v, out);
    s->left = v;
    int64_t low = 0, high = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        int64_t x = held_value(cases[i]->left->value, size, is_signed);
        if (i == 0 || x < low)
            low = x;
        if (i == 0 || x > high)
            high = x;
    }
    uint64_t range = (uint64_t)(high - low) + 1;
    int kind = (int)s->ext()->spare;
    bool smaller = switch_table_words(size, low, range) <= switch_chain_words(size, cases.size());
    bool table = chip.family == 2 && fallback && !cases.empty() && range <= 256 && size >= 1 && size <= 4 &&
                 (kind == SWITCH_DIRECT || (kind == SWITCH_AUTO && smaller));
    if (chip.family == 1)
        table = switch_table12(size, low, is_signed, range, cases.size(), kind, fallback != nullptr);
    s->ext_w()->spare = table ? SWITCH_DIRECT : SWITCH_SIMPLE;
    if (size == 1 && (chip.family != 1 || !table)) {
        vec_push(out, s);
        return true;
    }
    if (table) {
        static const char *const unsigned_names[] = {"", "uc", "ui", "um", "ul"};
        type_desc *ut = basic_type_named(unsigned_names[size]);
        type_desc *uc = basic_type_named("uc");
        // an unsigned byte counted from 0 is its own index
        bool own = chip.family == 1 && size == 1 && !low && !is_signed;
        cg_symbol *index = own ? nullptr : new_temporary_auto(ut);
        if (index) {
            tree_node *value = typed_node(OP_CONV, tree_copy(v), node_new_type(ut), ut);
            if (low)
                value = typed_node(OP_SUB, value, node_new_const_typed((long)(uint32_t)low, ut), ut);
            lower_statement(assign_node(index, value), out);
        }
        if (size > 1 || range < 256) {
            tree_node *test = typed_node(OP_GE, index ? node_new_id(index) : tree_copy(v),
                                         node_new_const_typed((long)(uint32_t)range, ut), basic_type_named("b"));
            tree_node *jump = node_make(OP_CJUMP, test, tree_copy(fallback));
            jump->type = basic_type_named("v");
            lower_statement(jump, out);
        }
        for (tree_node *c : cases) {
            c->left->value = (int32_t)(held_value(c->left->value, size, is_signed) - low);
            c->left->type = uc;
        }
        tree_node *b = index ? node_new_id(index) : v;   // its low byte
        b->type = uc;
        s->left = b;
        s->ext_w()->spare = SWITCH_DIRECT | SWITCH_IN_RANGE;
        vec_push(out, s);
        return true;
    }
    for (tree_node *c : cases) {
        tree_node *value = node_new_const(c->left->value);
        value->type = v->type;
        tree_node *test = typed_node(OP_EQ, tree_copy(v), value, basic_type_named("b"));
        tree_node *jump = node_make(OP_CJUMP, test, tree_copy(c->right));
        jump->type = basic_type_named("v");
        lower_statement(jump, out);
    }
    if (fallback) {
        tree_node *jump = node_make(OP_JUMP, tree_copy(fallback), nullptr);
        jump->type = basic_type_named("i");
        vec_push(out, jump);
    }
    return true;
}

// A two-byte address constant is loaded a byte at a time where it is
// stored or added to; compared, or added to another value, it goes to a
// temporary first.
static bool is_wide_address(tree_node *n)
{
    return wide_pointers && n && n->op == OP_ADDR && n->left && n->left->op == OP_ID && node_size(n) == 2 &&
           !sym_is_function(n->left->sym);
}

static tree_node *hoist_wide_addresses(tree_node *n, vector_t *out)
{
    if (!n)
        return n;
    // an integer made a data pointer names RAM (a register, an absolute
    // object): bit 7 of its high byte set; null stays 0
    if (n->op == OP_CONST && type_is(n->type, TY_POINTER) && node_size(n) == 2 && n->value > 0 && n->value < 0x8000)
        n->value |= 0x8000;
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        n->left = hoist_wide_addresses(n->left, out);
    if (arity == OA_BINARY)
        n->right = hoist_wide_addresses(n->right, out);
    if (n->op == OP_CONV && is_wide_address(n->left) && type_is(n->type, TY_POINTER) && node_size(n) == 2) {
        tree_node *a = n->left;   // one address as another pointer type: the same bytes
        a->type = n->type;
        node_free(n);
        return a;
    }
    switch (n->op) {
    case OP_RETURN:
        if (is_wide_address(n->left))
            n->left = into_temporary(n->left, out);
        break;
    case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
        if (is_wide_address(n->left))
            n->left = into_temporary(n->left, out);
        [[fallthrough]];
    case OP_ADD: case OP_SUB: case OP_ASG_ADD: case OP_ASG_SUB:
        if (is_wide_address(n->right))
            n->right = into_temporary(n->right, out);
        break;
    default:
        break;
    }
    return n;
}

static void lower_statement(tree_node *s, vector_t *out)
{
    if (lower_switch(s, out))
        return;
    if (wide_pointers)
        s = hoist_wide_addresses(s, out);
    // a truth value returned from a function of another type (return a <
    // b from an int function): made in a temporary of the function's type
    // as an assignment makes it
    if (s->op == OP_RETURN && s->left && simp_class(s->left) == AR_BIT && current_function) {
        type_desc *ft = type_unqualify(current_function->type);
        type_desc *rt = ft && ft->kind == TY_FUNCTION ? type_unqualify(ft->sub) : nullptr;
        if (rt && type_size(rt) && type_arith_class(rt) != AR_BIT) {
            cg_symbol *tmp = new_temporary_auto(rt);
            lower_statement(typed_node(OP_ASSIGN, node_new_id(tmp), s->left, rt), out);
            s->left = node_new_id(tmp);
            s->type = rt;
            push_statement(out, s);
            return;
        }
    }
    // the statements a choice was split into were not rewritten yet: a
    // product stored in an arm is a helper's call from here on
    s = tree_rewrite_all(s);
    if (tree_find(s, nullptr, is_rom_id))   // values found there may fold further
        s = tree_rewrite_all(read_rom_objects(s));
    if (s->op == OP_SEQ) {   // a rewrite made two statements of one
        tree_node *first = s->left, *rest = s->right;
        node_free(s);
        lower_statement(first, out);
        lower_statement(rest, out);
        return;
    }
    if (tree_find(s, s, is_stepped_post_update)) {
        if (split_again(s, out))   // an arm's update happens only when chosen
            return;
        s = lower_post_updates(s, s, out);
    }
    if (flt_needs_lowering(s)) {
        // a float operation in an operand that is evaluated only when
        // chosen stays there: the choice is split into jumps first
        if (split_again(s, out))
            return;
        s = flt_lower(s, out);
    }
    if (!contains_call(s)) {
        if (return_in_place(s, out))
            return;
        if (!split_again(s, out) && !lower_indirect(s, out) && !lower_bitfield(s, out) && !assign_in_place(s, out))
            vec_push(out, s);
        return;
    }
    if (assign_in_place(s, out))
        return;
    for (int round = 0;; round++) {
        KASSERT(round < 100);
        tree_node *keep = top_call(s);
        tree_node *outer_root = hoist_root;
        hoist_root = s;
        s = hoist_calls(s, keep, out);
        hoist_root = outer_root;
        // the arguments of the call that stays read through pointers
        // first: an operation on what they read may become a helper's call
        if (tree_node *stays = top_call(s); stays && stays->right && has_deref(stays->right))
            stays->right = hoist_reads(stays->right, out);
        s = tree_rewrite_all(s);
        keep = top_call(s);
        if (calls_in(s) <= (keep ? 1u : 0u))
            break;
    }
    if (split_again(s, out))
        return;
    if (tree_node *keep = top_call(s)) {
        store_arguments(keep, out);
        lower_pointer_call(keep, out);
        if (has_deref(s)) {   // the call's W argument, or the store of its result, through a pointer
            if (s->op == OP_ASSIGN && s->left && s->left->op == OP_DEREF) {
                // *a = f(): the result in a temporary, then the store
                tree_node *call = s->right;
                s->right = into_temporary(call, out);
                lower_statement(s, out);
                return;
            }
            s = hoist_statement_reads(s, out);
        }
    } else if (lower_indirect(s, out) || lower_bitfield(s, out) || assign_in_place(s, out)) {
        return;
    }
    push_statement(out, s);
}

tree_node *lower_into_temporary(tree_node *v, vector_t *out)
{
    return into_temporary(v, out);
}

void lower_statement_into(tree_node *s, vector_t *out)
{
    lower_statement(s, out);
}

// A statement lowered again after its function's statements were: its
// temporaries are new ones, since any of the others may hold a value that
// the statements around it still read (a call's value taken before it).
void lower_statement_apart(tree_node *s, vector_t *out)
{
    hoist_counter = current_function && current_function->temps ? vec_count(current_function->temps) : 0;
    lower_statement(s, out);
}

// p++ and p-- of a byte variable by a step other than one (a pointer to
// objects wider than a byte), its old value used in the statement: the old
// value kept in a temporary, the update a statement of its own before it.
//
// A store into a bit-field whose value is used (x = s.f++, x = (p->f = v))
// goes the same way: the old value of a post-update kept, or the field read
// again after the store, which has cut the value to the field. Not where
// reading the field again would repeat an effect or reread a volatile.
static bool is_effect(void *, tree_node *n)
{
    return n->op == OP_CALL || n->op == OP_CALLARGS || n->op == OP_ASM || is_store_op(n->op);
}

static bool is_field_store_value(tree_node *n)
{
    return is_store_op(n->op) && n->left && n->left->op == OP_BITFIELD && n->left->left &&
           !tree_has_volatile(n->left) && !tree_find(n->left, nullptr, is_effect);
}

static bool is_stepped_post_update(void *root, tree_node *n)
{
    if (n != root && is_field_store_value(n))
        return true;
    return n != root && (n->op == OP_POSTINC || n->op == OP_POSTDEC) && node_size(n) == 1 && n->left &&
           n->left->op == OP_ID && !tree_has_volatile(n->left) && n->right && n->right->op == OP_CONST &&
           n->right->value != 1;
}

static tree_node *lower_post_updates(tree_node *n, tree_node *root, vector_t *out)
{
    if (!n)
        return n;
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        n->left = lower_post_updates(n->left, root, out);
    if (arity == OA_BINARY)
        n->right = lower_post_updates(n->right, root, out);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        vec_set(n->ext()->args, lower_post_updates((tree_node *)vec_get(n->ext()->args, i), root, out), i);
    if (!is_stepped_post_update(root, n))
        return n;
    if (n->op != OP_POSTINC && n->op != OP_POSTDEC) {   // a field's store: the field read again after it
        tree_node *again = tree_copy(n->left);
        lower_statement(n, out);
        return again;
    }
    tree_node *old = into_temporary(tree_copy(n->left), out);
    tree_node *update = typed_node(n->op == OP_POSTINC ? OP_ASG_ADD : OP_ASG_SUB, n->left, n->right, n->type);
    node_free(n);
    lower_statement(update, out);
    return old;
}

// ---------------------------------------------------------------------------
// call values read where they come back
// ---------------------------------------------------------------------------
// A hoisted call's value of 2-4 bytes (on the 12-bit cores a byte too:
// retlw leaves no value in W) comes back at the start of the callee's
// parameter block and went on into a temporary; when the next
// statement is the temporary's one reader, that statement reads the block
// instead and the copy goes. The callee's frame lies above the caller's,
// so no variable of the caller shares a byte with it; two callees of one
// function may share memory, so the reader must call nothing and store
// into no other function's parameters (an argument of the next call).
static std::map<std::pair<cg_symbol *, type_desc *>, cg_symbol *> value_slots;

static cg_symbol *value_slot(cg_symbol *callee, type_desc *t)
{
    cg_symbol *&s = value_slots[{callee, t}];
    if (!s) {
        s = sym_new(str_printf("%s$r", callee->name).c_str());
        s->cls = 'F';
        s->storage = ST_PARAM;
        s->type = t;
        s->owner = callee;
        s->frame_offset = 0;
        s->flags |= SF_INTERNAL | SF_NODEBUG | SF_WRITTEN;
    }
    return s;
}

// How a statement names the temporary: as reads only, or otherwise.
struct temp_uses {
    cg_symbol *tmp;
    int reads = 0;
    bool other = false;     // written, its address taken, or named by some other node
    bool unsafe = false;    // a call, assembly, or a store into a parameter of another function
};

static bool temp_use_visit(void *ctx, tree_node *n)
{
    temp_uses *u = (temp_uses *)ctx;
    if (n->op == OP_CALL || n->op == OP_CALLARGS || n->op == OP_ASM)
        u->unsafe = true;
    if (is_store_op(n->op) && n->left) {
        tree_node *d = n->left;
        if (d->op == OP_ID && d->sym == u->tmp)
            u->other = true;
        if (d->op == OP_ID && d->sym &&
            ((d->sym->storage == ST_PARAM && d->sym->owner != current_function) || (d->sym->flags & SF_VA_SLOT)))
            u->unsafe = true;
    }
    if (n->sym == u->tmp) {
        if (n->op == OP_ID)
            u->reads++;
        else
            u->other = true;
    }
    return false;
}

static temp_uses temp_uses_in(tree_node *s, cg_symbol *tmp)
{
    temp_uses u;
    u.tmp = tmp;
    tree_find(s, &u, temp_use_visit);
    return u;
}

static bool rename_visit(void *ctx, tree_node *n)
{
    auto *swap = (std::pair<cg_symbol *, cg_symbol *> *)ctx;
    if (n->op == OP_ID && n->sym == swap->first)
        n->sym = swap->second;
    return false;
}

// A call statement (`g(...)` or `x = g(...)`) that reads the temporary in
// its W argument alone, its other arguments stored before it: W is made,
// reading the value, before anything is written into g's frame (which may
// share memory with the first callee's), on the 12-bit cores by the
// caller too (g's home and its return point, once W is complete).
static bool read_in_w_argument(tree_node *s, cg_symbol *tmp, const temp_uses &all)
{
    tree_node *call = s->op == OP_CALL ? s : nullptr;
    if (s->op == OP_ASSIGN && s->left && s->left->op == OP_ID && s->left->sym != tmp && s->right &&
        s->right->op == OP_CALL)
        call = s->right;
    cg_symbol *g = call ? call->ext()->call_target : nullptr;
    cg_symbol *first = g && g->params && vec_count(g->params) ? (cg_symbol *)vec_get(g->params, 0) : nullptr;
    if (!first || !(first->flags & SF_INREG) || first->reg != REG_WREG || !call->right || call->right->op != OP_CALLARGS ||
        !call->right->ext()->args || vec_count(call->right->ext()->args) != 1)
        return false;
    temp_uses a = temp_uses_in((tree_node *)vec_get(call->right->ext()->args, 0), tmp);
    return a.reads == all.reads && !a.other && !a.unsafe && !all.other;
}

// A statement that only computes and stores on the way from a call to
// the reader of its value: no label, jump or return, and (checked with
// the temporary's uses) no call and no store into another function's
// parameters.
static bool plain_step(tree_node *s)
{
    static const uint32_t control[] = {OP_LABEL, OP_EXIT_LABEL, OP_JUMP, OP_JUMP_EXIT, OP_CJUMP, OP_SWITCH, OP_RETURN, OP_ASM};
    for (uint32_t op : control)
        if (s->op == op)
            return false;
    return true;
}

// The statements out[first..] of one statement as read: each call whose
// temporary only one later statement reads, with plain work between, is
// left a call, and that statement reads the callee's block. A temporary the statement made last
// and no longer needs leaves the function's pool.
static void read_call_values_in_place(cg_symbol *f, vector_t *out, uint32_t first, uint32_t temps_before)
{
    uint32_t n = vec_count(out);
    for (uint32_t i = first; i + 1 < n; i++) {
        tree_node *s = (tree_node *)vec_get(out, i);
        if (s->op != OP_ASSIGN || !s->left || s->left->op != OP_ID || s->left->value != 0 || !s->right ||
            s->right->op != OP_CALL)
            continue;
        cg_symbol *tmp = s->left->sym, *callee = s->right->ext()->call_target;
        if (!tmp || !f->temps || vec_index_of(f->temps, tmp) == UINT32_MAX || !callee || !callee->func)
            continue;
        type_desc *t = type_unqualify(tmp->type);
        int arith = t ? type_arith_class(t) : -1;
        if (!t || t->kind == TY_POINTER || !type_is_integer(t) || (arith != AR_SIGNED && arith != AR_UNSIGNED) ||
            type_size(t) < (chip.family == 1 ? 1u : 2u) || type_size(t) > 4 ||
            !type_equal(t, type_unqualify(s->right->type)))
            continue;
        // the reader: the first statement after that names the temporary,
        // the ones before it plain work on the way there
        uint32_t r = i + 1;
        temp_uses u = temp_uses_in((tree_node *)vec_get(out, r), tmp);
        for (; r + 1 < n && !u.reads && !u.other && !u.unsafe && plain_step((tree_node *)vec_get(out, r));
             u = temp_uses_in((tree_node *)vec_get(out, ++r), tmp))
            ;
        tree_node *reader = (tree_node *)vec_get(out, r);
        if (!u.reads || u.other || (u.unsafe && !(type_size(t) == 1 && read_in_w_argument(reader, tmp, u))))
            continue;
        bool elsewhere = false;
        for (uint32_t k = first; k < n && !elsewhere; k++)
            if (k != i && k != r) {
                temp_uses o = temp_uses_in((tree_node *)vec_get(out, k), tmp);
                elsewhere = o.reads || o.other;
            }
        if (elsewhere)
            continue;
        std::pair<cg_symbol *, cg_symbol *> swap = {tmp, value_slot(callee, t)};
        tree_find(reader, &swap, rename_visit);
        tree_node *call = s->right;
        s->right = nullptr;
        tree_free(s);
        vec_set(out, call, i);
        uint32_t at = vec_index_of(f->temps, tmp);
        if (at >= temps_before && at + 1 == vec_count(f->temps)) {
            vec_remove_at(f->temps, at);
            vec_remove_at(f->autos, vec_index_of(f->autos, tmp));
            if (hoist_counter > vec_count(f->temps))
                hoist_counter = vec_count(f->temps);
        }
    }
}

// A statement tree of the function as read, split into simple statements.
static void prepare_statement_now(cg_symbol *f, tree_node *t, vector_t *out);

static void prepare_statement(cg_symbol *f, tree_node *t, vector_t *out)
{
    simp_statement_temps = true;
    prepare_statement_now(f, t, out);
    simp_statement_temps = false;
}

static void prepare_statement_now(cg_symbol *f, tree_node *t, vector_t *out)
{
    hoist_counter = 0;   // the temporaries of the statement before are free again
    t = tree_simplify(t);
    t = tree_simplify(t);
    t = simp_update_upper_bytes(t);   // a statement's value is not used
    if (!t)
        return;
    if (wide_pointers_narrowing())
        indirect_narrow_retype(t);
    if (t->op == OP_LABEL && t->left && t->left->op == OP_ID && t->left->sym == f && !f->func->entry_stmt) {
        f->func->entry_stmt = t;
        return;
    }
    vector_t *split = vec_new(4);
    uint32_t before = vec_count(out), temps_before = f->temps ? vec_count(f->temps) : 0;
    bool dropped = nodeRewrite(t, split) != 0;
    for (uint32_t i = 0; i < vec_count(split); i++)
        lower_statement((tree_node *)vec_get(split, i), out);
    vec_free(split);
    if (wide_pointers) {   // statements made by the lowering too (arguments stored, say)
        vector_t *made = vec_new(8);
        while (vec_count(out) > before) {
            vec_insert_at(made, vec_get(out, vec_count(out) - 1), 0);
            vec_remove_at(out, vec_count(out) - 1);
        }
        for (uint32_t i = 0; i < vec_count(made); i++)
            vec_push(out, hoist_wide_addresses((tree_node *)vec_get(made, i), out));
        vec_free(made);
    }
    flt_erase(out, before);
    read_call_values_in_place(f, out, before, temps_before);
    if (dropped)
        msg_report_once(vec_count(out) > before ? 760 : 759);
}

void optim_prepare_again(cg_symbol *f, tree_node *t, vector_t *out)
{
    prepare_statement(f, t, out);
}

// Step A of the first phase: parameters laid out, statements prepared.
void optim_prepare_functions(vector_t *list)
{
    for (uint32_t i = 0; i < vec_count(list); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(list, i);
        f->params_size = func_layout_params(f);
        // a value of 2 to 4 bytes is returned at the start of the parameter
        // block; on the 12-bit core a byte too (its retlw overwrites W)
        type_desc *ft = type_unqualify(f->type);
        uint32_t ret = ft && ft->kind == TY_FUNCTION ? type_size(ft->sub) : 0;
        if ((ret > 1 || (ret == 1 && chip.family == 1)) && ret > f->params_size)
            f->params_size = ret;
        // on the 12-bit core a byte value of a function whose one parameter
        // arrives in W lies where that parameter is kept: the value is made
        // in W and stored last, when the parameter is read no more
        cg_symbol *first = f->params && vec_count(f->params) == 1 ? (cg_symbol *)vec_get(f->params, 0) : nullptr;
        f->func->w_home_in_block = chip.family == 1 && ret == 1 && f->params_size == 1 && first &&
                                   (first->flags & SF_INREG) && first->reg == REG_WREG &&
                                   !(f->flags & (SF_ADDR_TAKEN | SF_REENTRANT));
        if (f->func->w_home_in_block)
            first->frame_offset = 0;
    }
    for (uint32_t i = 0; i < vec_count(list); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(list, i);
        current_function = f;
        // a function both main and the interrupt function call gets a copy,
        // made from its statements as read (the interrupt function's own
        // are lowered again, calling the copies)
        if (interrupt_function && main_function && !f->func->kept)
            f->func->kept = body_keep(f->func);
        body_unpack(f->func);
        // decided on the statements as read: preparing them frees and
        // rebuilds their nodes
        f->func->temps_apart = temps_shared_by_liveness(f);
        f->func->stmts = vec_new(vec_count(f->func->trees) + 8);
        // the run-time library's functions (and the printf source compiled
        // with the program) are not the user's to mend: their warnings are
        // not shown (errors still are)
        bool library = sym_is_library_code(f);
        int level = library ? msg_set_warning_level(9) : 0;
        for (uint32_t k = 0; k < vec_count(f->func->trees); k++)
            prepare_statement(f, (tree_node *)vec_get(f->func->trees, k), f->func->stmts);
        fold_tests_after_constants(f->func->stmts);
        if (library)
            msg_set_warning_level(level);
        collect_calls(f);
        if (trace_trees) {
            fprintf(stderr, "=== %s\n", f->name);
            for (uint32_t k = 0; k < vec_count(f->func->stmts); k++)
                tree_dump(stderr, (tree_node *)vec_get(f->func->stmts, k), 0);
        }
    }
    current_function = nullptr;
}

// ---------------------------------------------------------------------------
// uses
// ---------------------------------------------------------------------------
// An object named in a statement of the function ctx: one use more.
static tree_node *mark_uses_visit(void *ctx, tree_node *n, int, int, int, long *)
{
    if (n->op == OP_ID && n->sym && !sym_is_function(n->sym)) {
        n->sym->use_count++;
        record_caller(n->sym, (cg_symbol *)ctx);
    }
    if (cg_symbol *table = far_read_object(n)) {   // named by the read's target alone
        table->use_count++;
        record_caller(table, (cg_symbol *)ctx);
    }
    return n;
}

static void mark_uses(cg_symbol *f)
{
    long result = 0;
    for (uint32_t i = 0; i < vec_count(f->func->stmts); i++)
        tree_walk(WALK_PREORDER, f, (tree_node *)vec_get(f->func->stmts, i), mark_uses_visit, 0, 0, 0, &result);
}

// ---------------------------------------------------------------------------
// phases
// ---------------------------------------------------------------------------
// The functions the program runs: reachable from _main.
// The functions the program runs: reachable from _main, then those
// reachable from the interrupt function.
static vector_t *reached_functions(bool deepest_first, bool with_blocks = false)
{
    vector_t *out = vec_new(16);
    for (cg_symbol *root : {main_function, interrupt_function}) {
        if (!root)
            continue;
        vector_t *all = callgraph_reached(root, deepest_first);
        for (uint32_t i = 0; i < vec_count(all); i++) {
            cg_symbol *f = (cg_symbol *)vec_get(all, i);
            if ((f->func || (with_blocks && fpblock_is(f))) && vec_index_of(out, f) == UINT32_MAX)
                vec_push(out, f);
        }
        vec_free(all);
    }
    return out;
}

// A call through a pointer stores its arguments into the block of its
// shape, and the functions it reaches have one frame each: where main's
// code reaches that block or any function below it too, a call from the
// interrupt's code would overwrite what an interrupted call of main had
// stored. The interrupt's side has blocks of its own, and copies of the
// functions (isrcopy.cpp); what is left shared is what no copy could be
// made of. A function #pragma interrupt_level 1 marks the program promises
// the two sides never run at once (one frame, and what it calls too).
static bool reaches_main_side(cg_symbol *f, const std::unordered_set<cg_symbol *> &main_side,
                              std::unordered_set<cg_symbol *> &seen)
{
    if (!seen.insert(f).second || (f->int_levels & 2))
        return false;
    if (main_side.count(f))
        return true;
    vector_t *callees = callgraph_callees(f);
    bool shared = false;
    for (uint32_t i = 0; i < vec_count(callees) && !shared; i++)
        shared = reaches_main_side((cg_symbol *)vec_get(callees, i), main_side, seen);
    vec_free(callees);
    return shared;
}

static void refuse_interrupt_pointer_calls()
{
    std::unordered_set<cg_symbol *> main_side;
    vector_t *main_run = callgraph_reached(main_function, false);
    for (uint32_t i = 0; i < vec_count(main_run); i++)
        main_side.insert((cg_symbol *)vec_get(main_run, i));
    vec_free(main_run);
    auto shared_below = [&](cg_symbol *block) {
        std::unordered_set<cg_symbol *> seen;
        return reaches_main_side(block, main_side, seen);
    };
    vector_t *run = callgraph_reached(interrupt_function, false);
    for (uint32_t i = 0; i < vec_count(run); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(run, i);
        vector_t *callees = f->func ? callgraph_callees(f) : vec_new(1);
        for (uint32_t k = 0; k < vec_count(callees); k++) {
            cg_symbol *b = (cg_symbol *)vec_get(callees, k);
            if (fpblock_is(b) && shared_below(b)) {
                sym_set_position(f);
                msg_report(1570, sym_asm_name(f));
                break;
            }
        }
        vec_free(callees);
    }
    vec_free(run);
}

// The warnings of the user's code that need the whole program: an
// automatic variable read that nothing ever gives a value (1257, once per
// variable), and an indirection through a pointer variable nothing gives a
// value (1230). The library's functions, and the printf source the driver
// compiles with the program, are not warned of.
// A pointer variable nothing in the program gives a value: a local never
// stored to, or a global neither stored to nor initialised; neither's
// address taken, nor reachable from outside the C code.
static bool never_given_value(cg_symbol *s)
{
    if (s->flags & (SF_INTERNAL | SF_WRITTEN | SF_ADDR_TAKEN | SF_ABSOLUTE | SF_EXTREF | SF_FROM_ASM))
        return false;
    if (s->storage == ST_AUTO)
        return true;
    return (s->storage == ST_STATIC || s->storage == ST_EXTERN) && !s->init_list && !(s->flags & SF_DEFINED) &&
           !(type_qualifiers(s->type) & Q_VOLATILE);
}

static void warn_unset_reads(tree_node *n, bool written_here)
{
    if (!n)
        return;
    if (n->op == OP_ID && !written_here && n->sym && n->sym->storage == ST_AUTO &&
        !(n->sym->flags & (SF_WRITTEN | SF_ADDR_TAKEN | SF_WARNED | SF_INTERNAL))) {
        n->sym->flags |= SF_WARNED;
        msg_report(1257, sym_source_name(n->sym));
    }
    if (n->op == OP_DEREF && n->left && n->left->op == OP_ID && n->left->sym && never_given_value(n->left->sym))
        msg_report_once(1230, sym_source_name(n->left->sym));
    // the target of a plain store and an address taken are not reads
    warn_unset_reads(n->left, n->op == OP_ASSIGN || n->op == OP_ADDR);
    warn_unset_reads(n->right, false);
}

// Warning 748: a local read where some way from the function's start
// reaches the read without passing an assignment of it. Followed are the
// plain locals the program gives a value somewhere (one never given any
// has 1257) and reaches by name only; a value given inside an operand that
// runs conditionally (&&, ||, ?:) counts for no way. In-line assembly may
// give any local its value. A function whose flow this does not see (a
// switch kept whole) is not looked at.
struct unset_walk {
    std::map<cg_symbol *, size_t> index;   // the followed locals
    std::vector<bool> reads, sets;
};

static void unset_note(tree_node *n, unset_walk *w, bool conditional, bool target)
{
    if (!n)
        return;
    if (n->op == OP_ID) {
        auto it = n->sym ? w->index.find(n->sym) : w->index.end();
        if (it != w->index.end() && !target)
            w->reads[it->second] = true;
        return;
    }
    if (n->op == OP_ADDR)
        return;
    int arity = op_arity((int)n->op);
    if (arity != OA_UNARY && arity != OA_BINARY)
        return;
    bool store = is_store_op(n->op) && n->left && n->left->op == OP_ID;
    if (store) {
        unset_note(n->right, w, conditional, false);
        unset_note(n->left, w, conditional, n->op == OP_ASSIGN);
        auto it = n->left->sym ? w->index.find(n->left->sym) : w->index.end();
        if (it != w->index.end() && !conditional)
            w->sets[it->second] = true;
        return;
    }
    bool runs_maybe = n->op == OP_ANDAND || n->op == OP_OROR || n->op == OP_QUEST;
    unset_note(n->left, w, conditional, false);
    if (arity == OA_BINARY)
        unset_note(n->right, w, conditional || runs_maybe, false);
}

static void warn_maybe_unset(cg_symbol *f)
{
    vector_t *stmts = f->func->stmts;
    unset_walk w;
    std::vector<cg_symbol *> locals;
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_INTERNAL | SF_WARNED;
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, i);
        if ((a->flags & other_ways) || !(a->flags & SF_WRITTEN) || type_is_aggregate(a->type) ||
            type_is(a->type, TY_ARRAY) || (type_qualifiers(a->type) & Q_VOLATILE))
            continue;
        w.index[a] = locals.size();
        locals.push_back(a);
    }
    uint32_t n = vec_count(stmts);
    if (locals.empty() || !n)
        return;
    std::map<long, uint32_t> labels;
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        if (s->op == OP_SWITCH)
            return;
        if ((s->op == OP_LABEL || s->op == OP_EXIT_LABEL) && s->left && s->left->op == OP_CONST)
            labels[s->left->value] = i;
    }
    // per statement: the locals read, and those given a value on every way through it
    size_t k = locals.size();
    std::vector<std::vector<bool>> reads(n), sets(n);
    std::vector<std::vector<uint32_t>> next(n);
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        w.reads.assign(k, false);
        w.sets.assign(k, s->op == OP_ASM);
        tree_node *label = s->op == OP_CJUMP ? s->right : s->op == OP_JUMP || s->op == OP_JUMP_EXIT ? s->left : nullptr;
        if (s->op != OP_ASM && s->op != OP_LABEL && s->op != OP_EXIT_LABEL && s->op != OP_JUMP && s->op != OP_JUMP_EXIT)
            unset_note(s->op == OP_CJUMP ? s->left : s, &w, false, false);
        reads[i] = w.reads;
        sets[i] = w.sets;
        if (label) {
            auto it = label->op == OP_CONST ? labels.find(label->value) : labels.end();
            if (it == labels.end())
                return;
            next[i].push_back(it->second);
        }
        if (s->op != OP_JUMP && s->op != OP_JUMP_EXIT && i + 1 < n)
            next[i].push_back(i + 1);
    }
    // the locals that may be without a value where each statement starts
    std::vector<std::vector<bool>> unset(n, std::vector<bool>(k, false));
    std::vector<bool> reached(n, false);
    unset[0].assign(k, true);
    reached[0] = true;
    std::vector<uint32_t> work = {0};
    while (!work.empty()) {
        uint32_t i = work.back();
        work.pop_back();
        for (uint32_t j : next[i]) {
            bool changed = !reached[j];
            reached[j] = true;
            for (size_t v = 0; v < k; v++)
                if (unset[i][v] && !sets[i][v] && !unset[j][v])
                    unset[j][v] = changed = true;
            if (changed)
                work.push_back(j);
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        for (size_t v = 0; v < k && reached[i]; v++) {
            if (!reads[i][v] || !unset[i][v] || sets[i][v] || (locals[v]->flags & SF_WARNED))
                continue;
            locals[v]->flags |= SF_WARNED;
            if (s->file)
                pos_set_file(s->file);
            cur_line = s->line;
            msg_report_once(748, sym_asm_name(locals[v]));
        }
    }
}

static void warn_whole_program(vector_t *reached)
{
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(reached, i);
        if (!f->func || !f->func->stmts || sym_is_library_code(f))
            continue;
        for (uint32_t k = 0; k < vec_count(f->func->stmts); k++) {
            tree_node *st = (tree_node *)vec_get(f->func->stmts, k);
            if (st->file)
                pos_set_file(st->file);
            cur_line = st->line;
            warn_unset_reads(st, false);
        }
        warn_maybe_unset(f);
    }
}

// Phase 1: statements, the call graph, recursion, functions never called.
static bool phase_call_graph()
{
    cg_phase = 1;
    main_function = sym_find("_main");
    if (main_function && !main_function->func)
        main_function = nullptr;
    interrupt_function = nullptr;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (f->func && (type_qualifiers(f->type) & Q_INTERRUPT))
            interrupt_function = f;
    }
    pred_scan_products(functions);
    optim_prepare_functions(functions);
    collect_external_calls(main_function);
    if (!main_function)
        return false;
    callgraph_release_stand_ins(main_function, interrupt_function);
    isr_copy_shared();
    vector_t *reached = reached_functions(false);
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(reached, i);
        if (callgraph_on_cycle(f)) {
            sym_set_position(f);
            msg_report_once(1089, sym_asm_name(f));
        }
    }
    refuse_interrupt_pointer_calls();
    call_graph_completed = true;
    ptrset_fill(functions, global_objects);   // first: the functions each pointer may call
    indirect_follow_pointers(functions, global_objects);
    indirect_tag_pointers(functions);
    indirect_unify_groups(functions, global_objects);
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        f->reach_count = vec_index_of(reached, f) != UINT32_MAX ? 1 : 0;
        if (f->reach_count) {
            mark_uses(f);
            indirect_mark_escapes(f);
        } else if (!(f->flags & SF_LIBFUNC)) {
            sym_set_position(f);
            msg_report(520, sym_asm_name(f));
        }
    }
    wide_pointers_narrow_check(functions);   // once the escapes joined their groups
    indirect_note_table_reads(functions);
    warn_whole_program(reached);
    // once the warnings saw the statements as written, and every object's
    // callers and escapes are known
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        objtrack_function((cg_symbol *)vec_get(reached, i));
        loops_count_down((cg_symbol *)vec_get(reached, i));   // once the first tests are decided
    }
    // once every function's statements are final: callees choose first
    liverange_program(main_function);
    vec_free(reached);
    return true;
}

// Phase 3: frames, the compiled stack and the placement rounds.
static void layout_compiled_stack();

static void dry_run_all(vector_t *list)
{
    pages_dry_run_begin();
    for (uint32_t i = 0; i < vec_count(list); i++)
        gen_function((cg_symbol *)vec_get(list, i), false);
}

static void phase_allocation()
{
    cg_phase = 3;
    vector_t *deepest = reached_functions(true);
    for (uint32_t i = 0; i < vec_count(deepest); i++)
        layout_autos((cg_symbol *)vec_get(deepest, i));
    dry_run_all(deepest);
    layout_compiled_stack();
    for (int round = 1;; round++) {
        if (round - place_rounds_moving_autos() - place_rounds_before_sharing() == 10) {
            // the objects' places and the code that selects their banks
            // keep moving each other: a numbered error, not a program
            // whose banks may be wrong
            msg_print("Looping around MACH_ALLOC\n");
            msg_report(1788, round - 1);
            tool_exit(1);
        }
        vector_t *moved = place_data();
        if (!moved)
            break;
        vec_free(moved);
        // the code selects banks by where objects lie: generate it again
        dry_run_all(deepest);
        layout_compiled_stack();
    }
    vec_free(deepest);
}

vector_t *frame_functions()
{
    return reached_functions(false, true);
}

// Step D: every function's frame above the frames of all its callers.
static void layout_compiled_stack()
{
    vector_t *order = reached_functions(false, true);   // argument blocks are frames too
    for (uint32_t i = 0; i < vec_count(order); i++)
        ((cg_symbol *)vec_get(order, i))->cgraph->base = 0;
    // A function #pragma interrupt_level 1 lets main and the interrupt share
    // has its frame in the interrupt's graph only, above main's frames (so
    // the linker lays it out): main's calls of it come before the
    // interrupt's in the order, and the interrupt raises it too late for
    // the first pass, so the passes go on until no such frame moves. The
    // interrupt's base is the top of the frames before it but those,
    // taken once, in the first pass.
    vector_t *from_interrupt = interrupt_function ? callgraph_reached(interrupt_function, false) : vec_new(1);
    uint32_t main_top = 0;
    for (bool moved = true, first = true; moved; first = false) {
        moved = false;
        compiled_stack_size = 0;
        bool main_done = false;
        for (uint32_t i = 0; i < vec_count(order); i++) {
            cg_symbol *f = (cg_symbol *)vec_get(order, i);
            // the interrupt code runs while any of main's frames is live: its
            // frames lie above all of them (the linker lays them out so too)
            if (f == interrupt_function)
                f->cgraph->base = std::max(f->cgraph->base, main_top);
            // (its callees from below the temporaries they may share)
            uint32_t end = f->cgraph->base + frame_below_callees(f);
            uint32_t top = f->cgraph->base + frame_total(f);
            compiled_stack_size = std::max(compiled_stack_size, top);
            bool level_shared = (f->int_levels & 2) && vec_index_of(from_interrupt, f) != UINT32_MAX;
            if (first && !level_shared && f != interrupt_function && !main_done)
                main_top = std::max(main_top, top);
            main_done |= f == interrupt_function;
            vector_t *callees = callgraph_callees(f);
            for (uint32_t k = 0; k < vec_count(callees); k++) {
                cg_symbol *g = (cg_symbol *)vec_get(callees, k);
                if (g->cgraph->base < end) {
                    moved |= vec_index_of(order, g) < i && (g->int_levels & 2) &&
                             vec_index_of(from_interrupt, g) != UINT32_MAX;
                    g->cgraph->base = end;
                }
            }
            vec_free(callees);
        }
    }
    vec_free(from_interrupt);
    vec_free(order);
}

// Step E: a function called at the end of a path of n calls from main has
// n return addresses on the hardware stack while it runs; one of them more
// than the stack's levels overwrites the oldest, and that return goes wrong.
// The longest path of calls to each function from a root, callers first;
// through a pointer the call of the dispatcher counts, and the call a stub
// makes when it copies a wide value back, but not the argument block's node.
static std::map<cg_symbol *, uint32_t> call_depths_from(cg_symbol *root)
{
    vector_t *order = callgraph_reached(root, false);
    std::map<cg_symbol *, uint32_t> calls;
    for (uint32_t i = 0; i < vec_count(order); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(order, i);
        uint32_t here = calls[f];
        uint32_t step = !fpblock_is(f) ? 1 : fpblock_calls_function(f) ? 1 : 0;
        vector_t *callees = callgraph_callees(f);
        for (uint32_t k = 0; k < vec_count(callees); k++) {
            cg_symbol *g = (cg_symbol *)vec_get(callees, k);
            if (chip.family == 1)   // the dispatcher and jump-returning functions are entered by jumps
                step = fpblock_is(g) || (g->func && g->func->jump_return) ? 0 : 1;
            else if (!fpblock_is(f))   // a jump-returning function is entered by a jump
                step = g->func && g->func->jump_return ? 0 : 1;
            calls[g] = std::max(calls[g], here + step);
        }
        vec_free(callees);
    }
    vec_free(order);
    return calls;
}

// The most return addresses a body runs under; on the 14-bit core with
// the call of a table's routine a body makes (the 12-bit core's table
// reads are counted where its jumps are decided).
static uint32_t deepest(const std::map<cg_symbol *, uint32_t> &calls)
{
    uint32_t most = 0;
    for (auto &c : calls)
        if (c.first->func)
            most = std::max(most, c.second + (chip.family == 2 && c.first->func->reads_tables ? 1 : 0));
    return most;
}

// With the run-time option that asks for it, each function past the
// stack's levels is named. An interrupt may arrive at main's deepest call:
// its own return address and its calls' then stack on main's, which no
// per-root count shows, and the overflow would only show as a return gone
// wrong. On the 14-bit cores the functions entered by jumps were chosen so
// that every chain fits: a count past the levels here means a call came
// after that choice, and the program is refused rather than run wrong.
static void compute_call_depths()
{
    if (!main_function)
        return;
    uint32_t levels = (uint32_t)chip.n[1] + 1;
    std::map<cg_symbol *, uint32_t> calls = call_depths_from(main_function);
    if (chip.family == 2 && deepest(calls) > levels) {
        sym_set_position(main_function);
        msg_report(1771, sym_source_name(main_function), (unsigned long)deepest(calls), "",
                   (unsigned long)levels, "a call made after the choice of jumps", "the choice is made once");
        return;
    }
    if (chip.n[3] & 1)
        for (auto &c : calls)
            if (c.first->func && c.second > levels) {
                sym_set_position(c.first);
                msg_report(1258, sym_asm_name(c.first));
            }
    if (!interrupt_function)
        return;
    uint32_t in_main = deepest(calls);
    uint32_t in_interrupt = 1 + deepest(call_depths_from(interrupt_function));
    if (in_main + in_interrupt > levels && chip.family == 2) {
        std::string with = " with the interrupt function's " + std::to_string(in_interrupt);
        sym_set_position(interrupt_function);
        msg_report(1771, sym_source_name(main_function), (unsigned long)(in_main + in_interrupt), with.c_str(),
                   (unsigned long)levels, "a call made after the choice of jumps", "the choice is made once");
    } else if (in_main + in_interrupt > levels) {
        sym_set_position(interrupt_function);
        msg_report(1766, sym_source_name(interrupt_function), (unsigned long)in_main, (unsigned long)in_interrupt,
                   (unsigned long)(in_main + in_interrupt), (unsigned long)levels);
    }
}

// A function called from main and from the interrupt function shares one
// frame between them: allowed where #pragma interrupt_level 1 marks it (the
// program promises that the two calls never overlap, interrupts being off
// around main's), which the linker learns from FNBREAK; it then lays the
// frame out in the interrupt's graph only. Unmarked, the link refuses the
// program (472).
static void emit_level_breaks()
{
    vector_t *from_main = main_function ? callgraph_reached(main_function, false) : vec_new(1);
    vector_t *from_interrupt = callgraph_reached(interrupt_function, false);
    for (uint32_t i = 0; i < vec_count(from_interrupt); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(from_interrupt, i);
        if (f == interrupt_function || !(f->int_levels & 2) || vec_index_of(from_main, f) == UINT32_MAX)
            continue;
        if (!f->func || !f->cgraph || !f->cgraph->generated)
            continue;
        printf("\tglobal\tintlevel1\n\tFNBREAK\t%s,intlevel1\n", sym_asm_name(f));
    }
    vec_free(from_main);
    vec_free(from_interrupt);
}

// A function with a frame that both main's code and the interrupt's call
// would have the one frame overwritten by an interrupted call. The
// interrupt's side calls copies of the program's functions (isrcopy.cpp);
// what it still shares is reached through library or assembly code, which
// calls no copy. The link refuses it too, but naming only the graphs'
// roots; here the fault is shown at the function, with both callers' roots
// as the source names them and the way out. 1 when one was refused.
static bool refuse_shared_frames()
{
    if (!interrupt_function || !main_function)
        return false;
    vector_t *from_interrupt = callgraph_reached(interrupt_function, false);
    std::vector<cg_symbol *> from_main = isr_reached_from_main();
    // the library's helpers whose frames the interrupt code saves are shared
    isr_kept saved = isr_shared_helpers();
    bool refused = false;
    for (uint32_t i = 0; i < vec_count(from_interrupt); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(from_interrupt, i);
        if (f == interrupt_function || fpblock_is(f) || !f->func || !f->cgraph || !f->cgraph->generated)
            continue;
        if (std::find(saved.helpers.begin(), saved.helpers.end(), f) != saved.helpers.end())
            continue;
        if (std::find(from_main.begin(), from_main.end(), f) == from_main.end())
            continue;
        if (frames_span_banks() || frame_total(f) == 0)
            continue;
        sym_set_position(f);
        msg_report(1761, sym_source_name(f), sym_source_name(interrupt_function));
        refused = true;
    }
    vec_free(from_interrupt);
    return refused;
}

// Whether the program is made in the one-page form (pages.cpp): the words
// besides the functions' code are those of the constant tables and strings,
// the images of initialised data, the 12-bit cores' entry stubs (a jump for
// each function), the stubs of the dispatch table (a few words for each
// function whose address is taken) and the dispatchers. On the 12-bit
// cores a table longer than a page has blocks in the pages after page 0:
// such a program keeps the paged form.
static void decide_page0(vector_t *functions)
{
    unsigned long strings, cnst, data, bss, persist;
    data_sizes(&strings, &cnst, &data, &bss, &persist);
    unsigned long stubs = 8ul * vec_count(pointed_functions());
    if (chip.family == 1)
        stubs += vec_count(functions);
    if (chip.family != 1 || !far_tables_present())
        pages_decide(functions, strings + cnst + data + stubs + 16);
}

// Whether every instruction that runs is the program's own generated code:
// no in-line assembly, no function called that is not generated here (an
// assembly module's, which may leave any bit of STATUS set, and may call
// back with it set), no assembly module told of by the driver.
static bool only_own_code(vector_t *functions)
{
    if (hash_count(run.ext_funcs) || hash_count(run.ext_calls) || hash_count(run.ext_refs))
        return false;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!f->func || (f->flags & (SF_FROM_ASM | SF_EXTREF)))
            return false;
        for (uint32_t k = 0; f->func->stmts && k < vec_count(f->func->stmts); k++)
            if (((tree_node *)vec_get(f->func->stmts, k))->op == OP_ASM)
                return false;
        vector_t *callees = callgraph_callees(f);
        bool outside = false;
        for (uint32_t k = 0; k < vec_count(callees); k++)
            outside |= !((cg_symbol *)vec_get(callees, k))->func;
        vec_free(callees);
        if (outside)
            return false;
    }
    return true;
}

// Phase 6: the functions written.
static int phase_output()
{
    if (refuse_shared_frames())
        return msg_exit_status();
    compute_call_depths();
    cg_phase = 6;
    unsigned long strings, cnst, data, bss, persist;
    data_sizes(&strings, &cnst, &data, &bss, &persist);
    printf(";Data sizes: Strings %lu, constant %lu, data %lu, bss %lu, persistent %lu stack %lu\n", strings, cnst,
           data, bss, persist, (unsigned long)compiled_stack_size);
    if (msg_exit_status())
        return msg_exit_status();
    vector_t *order = reached_functions(false);
    for (uint32_t i = 0; i < vec_count(order); i++)
        emit_frame_equates((cg_symbol *)vec_get(order, i));
    // the functions' texts wait for the pass over them, which takes
    // callees first
    bool deferred = (chip.family == 1 || chip.family == 2) && peep_defer_begin();
    for (uint32_t i = 0; i < vec_count(order); i++)
        emit_function_header((cg_symbol *)vec_get(order, i));
    if (deferred)
        peep_defer_end();
    vec_free(order);
    if (emit_fn_calls(main_function))
        printf("\tFNROOT\t%s\n", sym_asm_name(main_function));
    if (interrupt_function && emit_fn_calls(interrupt_function)) {
        printf("\tFNCALL\tintlevel1,%s\n\tFNROOT\tintlevel1\n", sym_asm_name(interrupt_function));
        emit_level_breaks();
    }
    return 0;
}

// What this code generator cannot yet do correctly is refused, never
// compiled into code that would run wrong.
static bool refuse_what_is_not_built()
{
    // the enhanced 12-bit cores select banks by a register of their own
    static const char *const enhanced_12bit[] = {"16F527", "16F570"};
    bool enhanced = false;
    for (const char *name : enhanced_12bit)
        enhanced |= chip.family == 1 && chip.name && !strcmp(chip.name, name);
    if ((chip.family != 2 && chip.family != 1) || enhanced) {
        // the program is refused as a whole: shown at main when there is one
        if (cg_symbol *m = sym_find("_main"); m && m->func)
            sym_set_position(m);
        msg_report(1490, enhanced ? "programs for the enhanced 12-bit cores" : "programs for this core");
        return true;
    }
    // one interrupt function, W saved before any bank can be selected: in
    // common memory, or without it in a byte at one offset of every bank;
    // a chip with neither has no place for it
    bool refused = false;
    int interrupts = 0;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!(type_qualifiers(f->type) & Q_INTERRUPT))
            continue;
        // the 12-bit cores have no interrupts, the others one vector
        sym_set_position(f);
        if (chip.family == 1 || ++interrupts > 1) {
            msg_report(chip.family == 1 ? 1884 : 1886, sym_source_name(f));
            refused = true;
        } else if (!target_class("COMMON") && !target_class("EVERYBANK")) {
            cg_fatal(1272);
        }
    }
    return refused;
}

int optim_whole_program()
{
    trace_trees = getenv("KESTREL_TRACE") != nullptr;
    match_trace = trace_trees && strchr(getenv("KESTREL_TRACE"), 'm');
    emit_escape = cg_emit_escape;
    if (!run.printf_pass && refuse_what_is_not_built())
        return msg_exit_status();
    if (!phase_call_graph() || run.printf_pass)
        return 0;
    decide_jump_returns();
    cg_phase = 2;
    data_classify();
    if (msg_exit_status())
        return msg_exit_status();
    phase_allocation();
    if (msg_exit_status())
        return msg_exit_status();
    cg_phase = 4;
    indirect_narrow_placed();
    vector_t *order = reached_functions(false);
    decide_page0(order);   // before the code that is written: its calls and jumps
    irp_watch_begin();
    for (uint32_t i = 0; i < vec_count(order); i++)
        gen_function((cg_symbol *)vec_get(order, i), false);
    irp_keep_clear(!irp_changed_in_program() && only_own_code(order));   // the run that writes the code
    vec_free(order);
    return phase_output();
}

void optim_reset()
{
    value_slots.clear();
    cg_phase = 0;
    main_function = nullptr;
    interrupt_function = nullptr;
    hoist_counter = 0;
    low_page_switch_words = 0;
    trace_trees = false;
    callgraph_reset();
    jump_returns_reset();
}
