// Calls lowered before code is selected.
//
// Every call that is not the whole value of its statement moves into a
// statement of its own that stores its result in a temporary auto,
// innermost first (hoist_calls); then the arguments of each call, but the
// one passed in W, become stores into the callee's parameter block right
// before the call (store_arguments), so no code runs between those stores
// and the call and no other call can overwrite them: the frames of two
// callees of one function may share memory. A call through a pointer
// stores into the argument block of its shape instead (lower_pointer_call).
// A temporary that one statement soon after alone reads, with no call or
// argument store between, goes again: that statement reads the value in
// the callee's block (read_call_values_in_place).
#include "lower.h"
#include "select.h"

#include <cstring>
#include <map>
#include <utility>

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
void store_arguments(tree_node *call, vector_t *out, vector_t *params)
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
// of the call's shape (calls/callgraph.cpp), in slots of the arguments' own
// types, from where the stub of the function reached copies them; a value
// wider than a byte (on the 12-bit core any value) comes back at the start
// of the block.
void lower_pointer_call(tree_node *call, vector_t *out)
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
tree_node *hoist_root;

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
tree_node *hoist_calls(tree_node *n, tree_node *keep, vector_t *out)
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

// The store of the temporary, whole, into the callee's own parameter that
// starts its block (`g(g(x), y)`): the value came back in those very
// bytes, so the store does nothing. The next call's other arguments lie
// apart and are stored after it, so nothing overwrites the value first.
static bool stores_value_where_it_is(tree_node *s, cg_symbol *tmp, cg_symbol *callee)
{
    if (s->op != OP_ASSIGN || !s->left || s->left->op != OP_ID || s->left->value != 0 || !s->right ||
        tree_has_volatile(s->left))
        return false;
    cg_symbol *p = s->left->sym;
    uint32_t bytes = type_size(tmp->type);
    if (!p || p->storage != ST_PARAM || p->owner != callee || p->frame_offset != 0 ||
        (p->flags & (SF_INREG | SF_VA_SLOT)) || type_size(param_slot_type(p)) != bytes)
        return false;
    tree_node *v = s->right;   // casts between integers of the value's size keep its bytes
    while (v->op == OP_CONV && v->left && type_is_integer(v->type) && type_size(v->type) == bytes &&
           type_is_integer(v->left->type))
        v = v->left;
    return v->op == OP_ID && v->sym == tmp && v->value == 0;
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
void read_call_values_in_place(cg_symbol *f, vector_t *out, uint32_t first, uint32_t temps_before)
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
        bool in_place = stores_value_where_it_is(reader, tmp, callee);
        if (!u.reads || u.other ||
            (u.unsafe && !in_place && !(type_size(t) == 1 && read_in_w_argument(reader, tmp, u))))
            continue;
        bool elsewhere = false;
        for (uint32_t k = first; k < n && !elsewhere; k++)
            if (k != i && k != r) {
                temp_uses o = temp_uses_in((tree_node *)vec_get(out, k), tmp);
                elsewhere = o.reads || o.other;
            }
        if (elsewhere)
            continue;
        if (in_place) {
            tree_free(reader);
            vec_remove_at(out, r);
            n--;
        } else {
            std::pair<cg_symbol *, cg_symbol *> swap = {tmp, value_slot(callee, t)};
            tree_find(reader, &swap, rename_visit);
        }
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

void lower_calls_reset()
{
    value_slots.clear();
}
