// One simple statement lowered into the forms the patterns take.
//
// lower_statement takes a statement that splitting left simple (no &&, ||
// or ?: but in a conditional jump's test) and pushes the statements it
// becomes: a switch its chain or table (switch.cpp); a choice that a call
// or a float operation made again is split again; calls hoisted and their
// arguments stored (calls.cpp); accesses through pointers and of constant
// data brought to the two forms the patterns know (through.cpp); compound
// stores into bit-fields made plain (fields.cpp); wide values made where
// they are stored (inplace.cpp). Float operations become calls of the
// library's helpers first (float.cpp). Each step may make statements that
// are lowered in their turn. A post-increment of a byte by a step other
// than one, or a store into a field whose value is used, keeps its old or
// new value in a temporary; on a run of two-byte pointers, address
// constants are loaded where they are stored and go to a temporary where
// they are compared.
#include "lower.h"
#include "select.h"

#include <cstdint>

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

bool contains_call(tree_node *n)
{
    return tree_find(n, nullptr, is_call_node) != nullptr;
}

// && || ?: : a choice the statement's jumps must make
bool is_choice_node(void *, tree_node *n)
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

// A statement made here, pushed: a sequence the simplifier made of it (x =
// y << 1 becomes x = y; x <<= 1) goes as its statements.
void push_statement(vector_t *out, tree_node *s)
{
    if (s->op == OP_SEQ) {
        push_statement(out, s->left);
        push_statement(out, s->right);
        node_free(s);
        return;
    }
    vec_push(out, s);
}

tree_node *assign_node(cg_symbol *to, tree_node *value)
{
    tree_node *dest = node_new_id(to);
    if (!type_equal(type_unqualify(value->type), type_unqualify(to->type)))
        value = node_make(OP_CONV, value, node_new_type(type_unqualify(to->type)));
    tree_node *s = node_make(OP_ASSIGN, dest, value);
    s->type = to->type;
    return tree_simplify(s);
}

// The effects of a sequence's first part, split into simple statements and
// lowered onto out ahead of what uses the sequence's value.
void lower_effects(tree_node *effects, vector_t *out)
{
    vector_t *split = vec_new(2);
    nodeRewrite(effects, split);
    for (uint32_t k = 0; k < vec_count(split); k++)
        lower_statement((tree_node *)vec_get(split, k), out);
    vec_free(split);
}

static bool is_stepped_post_update(void *root, tree_node *n);

static tree_node *lower_post_updates(tree_node *n, tree_node *root, vector_t *out);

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

tree_node *typed_node(int op, tree_node *l, tree_node *r, type_desc *t)
{
    tree_node *n = node_make(op, l, r);
    n->type = t;
    return n;
}

// A value as a type of `size` bytes holds it: sign-extended from its size
// for a signed type, cut to it for an unsigned one.
int64_t held_value(long raw, uint32_t size, bool is_signed)
{
    uint64_t bits = (uint64_t)(uint32_t)raw;
    if (size < 4)
        bits &= (1ull << (8 * size)) - 1;
    if (is_signed && size && (bits >> (8 * size - 1)) & 1)
        return (int64_t)(bits | ~((1ull << (8 * size)) - 1));
    return (int64_t)bits;
}

// A temporary of the current function holding the value v, stored by a
// statement of its own (lowered in its turn); its ID takes v's place.
tree_node *into_temporary(tree_node *v, vector_t *out)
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

// A two-byte address constant is loaded a byte at a time where it is
// stored or added to; compared, or added to another value, it goes to a
// temporary first.
static bool is_wide_address(tree_node *n)
{
    return wide_pointers && n && n->op == OP_ADDR && n->left && n->left->op == OP_ID && node_size(n) == 2 &&
           !sym_is_function(n->left->sym);
}

tree_node *hoist_wide_addresses(tree_node *n, vector_t *out)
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

void lower_statement(tree_node *s, vector_t *out)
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
    if (lower_quotients(&s, out))
        return;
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

// A store into a bit-field whose value is the field read again after it:
// not where the place's address reads memory the store may change
// (a[a[0].f & 1].f = 1), which is changed through its address taken once.
static bool is_field_store_value(tree_node *n)
{
    return is_store_op(n->op) && n->left && n->left->op == OP_BITFIELD && n->left->left &&
           !tree_has_volatile(n->left) && !tree_find(n->left, nullptr, is_effect) &&
           !(n->left->left->op == OP_DEREF && tree_reads_memory(n->left->left->left));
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
