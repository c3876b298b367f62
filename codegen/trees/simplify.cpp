// The tree simplifier: brings a statement tree into the forms the pattern
// tables expect.
//
// One normalising walk first (subtractions become additions of negations,
// shift counts become bytes, self-assignments reads), then up to nine passes
// while anything changes, each a walk of the constant folder and a walk of the
// per-operator rewriter, both bottom-up (walk order 266). The passes stop
// once a pass changed nothing: a rule raises the change flag whenever it
// rewrites, as making or freeing a node does. A rule that would change the value of some operand (an unsigned-only
// identity on a signed value, a constant that overflows its type) is guarded
// so that it applies only where it is exact. The rewriter's rules by
// operator lie in convert.cpp (conversions, members, assignments, truth
// values), arith.cpp (arithmetic by constants) and reorder.cpp
// (comparisons and sums).
#include "select.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The message noted during the passes, reported once after them.
static unsigned pending_note;

// ---------------------------------------------------------------------------
// helpers
// ---------------------------------------------------------------------------
type_desc *simp_type(tree_node *n)
{
    return n ? type_unqualify(n->type) : nullptr;
}

int simp_class(tree_node *n)
{
    type_desc *t = simp_type(n);
    if (!t)
        return AR_VOID;
    if (t->kind == TY_POINTER)
        return AR_UNSIGNED;
    return t->kind == TY_BASIC || t->kind == TY_ENUM ? t->arith : AR_VOID;
}

// Whether x + c or x - c is x itself: c an integer zero; for a float only
// x + -0.0 and x - +0.0, as x + +0.0 is +0 where x is -0.
static bool adds_nothing(tree_node *n)
{
    tree_node *c = n->right;
    if (simp_class(n) != AR_FLOAT)
        return is_zero_const(c);
    return c && c->op == OP_FCONST && c->ext()->fvalue == 0.0 &&
           std::signbit(c->ext()->fvalue) == (n->op == OP_ADD);
}

bool simp_is_pointer(tree_node *n)
{
    type_desc *t = simp_type(n);
    return t && t->kind == TY_POINTER;
}

bool simp_is_integer(tree_node *n)
{
    return !simp_is_pointer(n) && (simp_class(n) == AR_SIGNED || simp_class(n) == AR_UNSIGNED);
}

bool simp_is_unsigned(tree_node *n)
{
    return simp_class(n) == AR_UNSIGNED || simp_class(n) == AR_BIT;
}

bool simp_is_const(tree_node *n)
{
    return n && n->op == OP_CONST;
}

bool simp_is_pow2(long v)
{
    return v > 0 && !(v & (v - 1));
}

int simp_log2(long v)
{
    int k = 0;
    while (v > 1) {
        v >>= 1;
        k++;
    }
    return k;
}

int simp_binary(tree_node *n)
{
    return op_arity((int)n->op) == OA_BINARY;
}

int simp_unary(tree_node *n)
{
    return op_arity((int)n->op) == OA_UNARY;
}

// Largest and smallest values of an integer type.
long simp_type_max(type_desc *t)
{
    uint32_t size = type_size(t);
    if (size == 0)   // a bit
        return 1;
    if (size >= 4)
        return t && t->arith == AR_SIGNED ? LONG_MAX & 0x7FFFFFFFL : 0xFFFFFFFFL;
    long bits = 8L * size;
    return t && t->arith == AR_SIGNED ? (1L << (bits - 1)) - 1 : (1L << bits) - 1;
}

long simp_type_min(type_desc *t)
{
    uint32_t size = type_size(t);
    if (!t || t->arith != AR_SIGNED || size == 0)
        return 0;
    return size >= 4 ? -0x80000000L : -(1L << (8 * size - 1));
}

// The value of a constant as its type reads it (unsigned types are masked).
long simp_value(tree_node *c)
{
    if (simp_is_unsigned(c) && node_size(c) >= 1 && node_size(c) < 4)
        return (long)((uint32_t)c->value & node_mask(c));
    if (simp_is_unsigned(c))
        return (long)(uint32_t)c->value;
    return c->value;
}

tree_node *simp_node(int op, tree_node *l, tree_node *r, type_desc *t)
{
    tree_node *n = node_new();
    n->op = (uint32_t)op;
    n->left = l;
    n->right = r;
    n->type = t;
    n->height = (uint16_t)(1 + std::max(l ? l->height : 0, r ? r->height : 0));
    return n;
}

// A value fitted to a type's size and signedness, without a warning.
int32_t simp_fit(long v, type_desc *t)
{
    t = type_unqualify(t);
    uint32_t size = type_size(t);
    if (t && t->kind == TY_BASIC && t->arith == AR_BIT)
        return (int32_t)(v & 1);
    if (!size || size >= 4)
        return (int32_t)v;
    uint32_t m = (1u << (8 * size)) - 1, u = (uint32_t)v & m;
    if (t->arith == AR_SIGNED && (u >> (8 * size - 1)))
        u |= ~m;
    return (int32_t)u;
}

// A constant of a type, fitted to it without a warning.
tree_node *simp_const(long v, type_desc *t)
{
    tree_node *c = node_new_const(v);
    c->type = t;
    c->value = simp_fit(v, t);
    return c;
}

tree_node *simp_conv(tree_node *n, type_desc *t)
{
    if (simp_is_const(n)) {
        tree_node *c = simp_const(n->value, t);
        tree_free(n);
        return c;
    }
    if (type_equal(simp_type(n), type_unqualify(t)))
        return n;
    return simp_node(OP_CONV, n, node_new_type(t), t);
}

// Puts a node in another's place: the attached text moves, the old node goes.
tree_node *simp_replace(tree_node *old, tree_node *with)
{
    if (old->ext()->text && !with->ext()->text) {
        with->ext_w()->text = old->ext()->text;
        old->ext_w()->text = nullptr;
    }
    node_free(old);
    return with;
}

// An operation that leaves its operand unchanged gives way to it; the
// operand may be of another signedness than the node (same-size
// conversions are dropped under operators), so it is read in the node's type.
tree_node *simp_by_operand(tree_node *n, tree_node *x)
{
    type_desc *t = n->type;
    return simp_conv(simp_replace(n, x), t);
}

// A node's value kept for its side effects beside a constant result.
tree_node *simp_keep_effects(tree_node *operand, tree_node *result)
{
    if (!tree_has_volatile(operand)) {
        tree_free(operand);
        return result;
    }
    return simp_node(OP_SEQ, operand, result, result->type);
}

void simp_unwrap(tree_node **slot)
{
    tree_node *c = *slot;
    *slot = c->left;
    tree_free(c->right);
    node_free(c);
    tree_changed = true;
}

void simp_note(unsigned n)
{
    pending_note = n;
}

// ---------------------------------------------------------------------------
// normalising step
// ---------------------------------------------------------------------------
bool simp_same_id(tree_node *a, tree_node *b)
{
    // one name read in two widths is not one value
    // (nor are two parts of one object)
    return a && b && a->op == OP_ID && b->op == OP_ID && a->sym == b->sym && a->value == b->value &&
           node_size(a) == node_size(b);
}

static bool complete(tree_node *n);

static tree_node *normalise(void *, tree_node *n, int, int, int, long *)
{
    if (!complete(n))
        return n;
    if ((op_attr[n->op] & OA_SHIFT) && n->right && node_size(n->right) != 1) {
        type_desc *byte = basic_type_by(1, simp_is_unsigned(n->right) ? AR_UNSIGNED : AR_SIGNED);
        n->right = simp_conv(n->right, byte);
    }
    if (n->op == OP_SUB && !simp_is_pointer(n->left) && !simp_is_pointer(n->right) && n->right) {
        // a truth value is negated as the number it is in the sum: -1, not a bit
        if (simp_class(n->right) == AR_BIT && simp_is_integer(n))
            n->right = simp_conv(n->right, n->type);
        n->right = simp_node(OP_NEG, n->right, nullptr, n->right->type);
        n->op = OP_ADD;
        tree_changed = true;
    }
    if (n->op == OP_NEG && n->left && n->left->op == OP_NEG) {
        tree_node *x = n->left->left;
        node_free(n->left);
        return simp_replace(n, x);
    }
    if (n->op == OP_NEG && n->left && n->left->op == OP_FCONST) {
        n->left->ext_w()->fvalue = -n->left->ext()->fvalue;
        return simp_replace(n, n->left);
    }
    // x &= x, x |= x, x ^= x: one read less, unless x is volatile
    if ((n->op == OP_ASG_AND || n->op == OP_ASG_OR) && simp_same_id(n->left, n->right) &&
        !tree_has_volatile(n->left)) {
        tree_free(n->right);
        return simp_replace(n, n->left);
    }
    if (n->op == OP_ASG_XOR && simp_is_const(n->right) && n->right->value == 0) {
        tree_free(n->right);
        return simp_replace(n, n->left);
    }
    if (n->op == OP_ASG_XOR && simp_same_id(n->left, n->right) && !tree_has_volatile(n->left)) {
        tree_free(n->right);
        n->right = simp_const(0, n->left->type);
        n->op = OP_ASSIGN;
    }
    if ((n->op == OP_ASG_AND || n->op == OP_ASG_OR || n->op == OP_ASG_XOR) && n->left &&
        n->left->op == OP_BITFIELD && simp_is_const(n->right)) {
        uint32_t m = node_mask(n->left);
        if ((uint32_t)n->right->value & ~m) {
            n->right->value = (int32_t)((uint32_t)n->right->value & m);
            if (run.warning_level < 0)
                simp_note(767);
        }
    }
    return n;
}

// ---------------------------------------------------------------------------
// constant folder
// ---------------------------------------------------------------------------
static bool both_const(tree_node *n)
{
    auto c = [](tree_node *x) { return x && (x->op == OP_CONST || x->op == OP_FCONST); };
    if (n->op == OP_CONV)   // its right operand is the type; integer constants are retyped by the rewriter
        return n->left && n->left->op == OP_FCONST && n->type && simp_class(n) != AR_VOID;
    if (simp_binary(n))
        return c(n->left) && c(n->right);
    return simp_unary(n) && c(n->left);
}

static double fval(tree_node *c)
{
    return c->op == OP_FCONST ? c->ext()->fvalue : (double)simp_value(c);
}

// Arithmetic on two constants of a float left operand.
static bool fold_float(tree_node *n, tree_node *l)
{
    double a = fval(l), b = n->right ? fval(n->right) : 0, r;
    switch (n->op) {
    case OP_ADD: r = a + b; break;
    case OP_SUB: r = a - b; break;
    case OP_MUL: r = a * b; break;
    case OP_DIV:
        if (b == 0) {
            msg_report(743);
            return true;
        }
        r = a / b;
        break;
    case OP_NEG: r = -a; break;
    case OP_LT: case OP_LE: case OP_GT: case OP_GE: case OP_EQ: case OP_NE: {
        bool t = n->op == OP_LT ? a < b : n->op == OP_LE ? a <= b : n->op == OP_GT ? a > b
                 : n->op == OP_GE ? a >= b : n->op == OP_EQ ? a == b : a != b;
        l->op = OP_CONST;
        l->value = t;
        l->type = n->type;
        return true;
    }
    default: return false;
    }
    l->op = OP_FCONST;
    l->ext_w()->fvalue = r;
    return true;
}

// Integer arithmetic; returns false when the operator does not fold.
bool simp_fold_int(tree_node *n, long a, long b, bool uns, long *out)
{
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    switch (n->op) {
    case OP_NOT: *out = !a; break;
    case OP_NE: *out = a != b; break;
    case OP_EQ: *out = a == b; break;
    case OP_MOD: case OP_DIV:
        if (b == 0) {
            msg_report(743);
            *out = a;
            break;
        }
        if (!uns && (int32_t)b == -1)   // the one quotient that overflows: wraps as the target's does
            *out = n->op == OP_MOD ? 0 : (long)(int32_t)(0u - ua);
        else if (n->op == OP_MOD)
            *out = uns ? (long)(ua % ub) : (long)((int32_t)a % (int32_t)b);
        else
            *out = uns ? (long)(ua / ub) : (long)((int32_t)a / (int32_t)b);
        break;
    case OP_AND: *out = a & b; break;
    case OP_OR: *out = a | b; break;
    case OP_XOR: *out = a ^ b; break;
    case OP_ANDAND: *out = a && b; break;
    case OP_OROR: *out = a || b; break;
    case OP_MUL: *out = (int32_t)(ua * ub); break;
    case OP_ADD: *out = (int32_t)(ua + ub); break;
    case OP_SUB: *out = (int32_t)(ua - ub); break;
    case OP_LT: *out = uns ? ua < ub : a < b; break;
    case OP_LE: *out = uns ? ua <= ub : a <= b; break;
    case OP_GT: *out = uns ? ua > ub : a > b; break;
    case OP_GE: *out = uns ? ua >= ub : a >= b; break;
    case OP_SHL: *out = (int32_t)(ua << (ub & 31)); break;
    case OP_SHR: *out = uns ? (long)(ua >> (ub & 31)) : (long)((int32_t)a >> (ub & 31)); break;
    case OP_NEG: *out = (int32_t)(0u - ua); break;
    case OP_COMPL: *out = (int32_t)~ua; break;
    default: return false;
    }
    return true;
}

// A float constant as an integer: truncated toward zero; a value beyond 32
// bits (or not a number) is held at the nearest end rather than left to the
// host's undefined conversion.
static int32_t float_to_int(double v)
{
    if (v != v)
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 4294967295.0)
        return (int32_t)0xFFFFFFFFu;
    return (int32_t)(uint32_t)(int64_t)v;
}

static tree_node *fold_constants(tree_node *n)
{
    tree_node *l = n->left;
    if (n->op == OP_CONV) {
        type_desc *t = simp_type(n);
        if (t && t->kind == TY_BASIC && t->arith == AR_FLOAT) {
            double v = fval(l);
            l->op = OP_FCONST;
            l->ext_w()->fvalue = v;
        } else if (l->op == OP_FCONST) {
            l->op = OP_CONST;
            l->value = float_to_int(l->ext()->fvalue);
        }
        l->type = n->type;
        if (l->op == OP_CONST)
            const_fit_node(l, l);
        tree_free(n->right);
        return simp_replace(n, l);
    }
    if (simp_class(l) == AR_FLOAT || l->op == OP_FCONST) {
        if (!fold_float(n, l))
            return n;
    } else {
        long out;
        // a truth value is the int 0 or 1: beside a signed operand it
        // compares and divides signed ((a > b) >= -1 holds)
        bool uns = simp_class(l) == AR_BIT ? simp_binary(n) && n->right && simp_class(n->right) == AR_UNSIGNED
                                          : simp_is_unsigned(l);
        if (!simp_fold_int(n, simp_value(l), n->right ? simp_value(n->right) : 0, uns, &out))
            return n;
        l->value = (int32_t)out;
    }
    // a pointer beside a non-pointer gives the result its type (on either
    // side); a comparison stays a truth value
    type_desc *pointer = nullptr;
    if (simp_binary(n) && !(op_attr[n->op] & OA_TRUTH) && simp_is_pointer(l) != simp_is_pointer(n->right))
        pointer = simp_is_pointer(l) ? l->type : n->right->type;
    if (simp_binary(n))
        tree_free(n->right);
    if (pointer) {
        l->type = pointer;
    } else {
        l->type = n->type;
        if (l->op == OP_CONST)
            l->value = simp_fit(l->value, l->type);
    }
    return simp_replace(n, l);
}

// A value that a comparison with 0 cannot change at run time: a constant,
// the address of a name, one of those plus constants, or a store or sequence
// whose value is one.
static bool known_at_link(tree_node *x)
{
    while (x) {
        if (simp_is_const(x) || (x->op == OP_ADDR && x->left && x->left->op == OP_ID))
            return true;
        if (x->op == OP_ADD && simp_is_const(x->right))
            x = x->left;
        else if (x->op == OP_ASSIGN || x->op == OP_SEQ || x->op == OP_SEQCALL)
            x = x->right;
        else
            return false;
    }
    return false;
}

// What -b negates, with b a truth value in the type it was negated in (in a
// bit's own type the negation would be the bit itself).
static tree_node *unnegated(tree_node *neg)
{
    tree_node *b = neg->left;
    if (simp_class(b) == AR_BIT && simp_is_integer(neg))
        b = simp_conv(b, neg->type);
    node_free(neg);
    return b;
}

static tree_node *fold(void *, tree_node *n, int, int, int, long *)
{
    if (!complete(n))
        return n;
    if (n->op == OP_ADD && n->right && n->right->op == OP_NEG) {
        n->right = unnegated(n->right);
        n->op = OP_SUB;
    } else if (n->op == OP_ADD && n->left && n->left->op == OP_NEG && !simp_is_pointer(n->right)) {
        tree_node *neg = n->left;
        n->left = n->right;
        n->right = unnegated(neg);
        n->op = OP_SUB;
    }
    if ((n->op == OP_EQ || n->op == OP_NE) && run.warning_level < 0 && is_zero_const(n->right) &&
        known_at_link(n->left))
        simp_note(768);
    if (both_const(n))
        return fold_constants(n);
    return n;
}

// ---------------------------------------------------------------------------
// general rules of the per-operator rewriter
// ---------------------------------------------------------------------------
// Operand rank for the canonical order of commutative operators.
static int rank_of(tree_node *n)
{
    while (n->op == OP_CONV && n->left && simp_class(n->left) == simp_class(n) && node_size(n->left) >= node_size(n))
        n = n->left;
    if (n->op == OP_CONST || n->op == OP_FCONST)
        return 0;
    if (n->op == OP_ADDR && n->left && n->left->op == OP_ID)
        return 12;
    if (is_link_constant(n))
        return 1;
    return op_rank[n->op];
}

// Set while a statement of a function is prepared: only then does the
// simplifier take temporaries of the function (analyses simplify copies).
bool simp_statement_temps;

// What the effects in a tree may change: variables by name, or any object
// (a call, a store through a pointer or into a part of something).
struct seq_writes {
    bool anything = false;
    bool volatile_named = false;   // a volatile variable among the names
    std::vector<cg_symbol *> names;
};

// Whether an operator stores into its left operand.
static bool is_store(int op)
{
    return op == OP_ASSIGN || op == OP_CASSIGN || op == OP_POSTINC || op == OP_POSTDEC ||
           (op >= OP_ASG_MOD && op <= OP_ASG_DIV) || op == OP_ASG_SHL || op == OP_ASG_SHR || op == OP_ASG_XOR ||
           op == OP_ASG_OR;
}

static bool note_write(void *ctx, tree_node *n)
{
    auto *w = (seq_writes *)ctx;
    if (!(op_attr[n->op] & OA_SIDE_EFFECT) || n->op == OP_COMMA)
        return false;
    if (is_store((int)n->op) && n->left && n->left->op == OP_ID && n->left->sym) {
        w->names.push_back(n->left->sym);
        w->volatile_named |= (type_qualifiers(n->left->type) & Q_VOLATILE) != 0;
    } else
        w->anything = true;
    return false;
}

// Whether v reads an object that the writes w may change.
static bool reads_written(tree_node *v, const seq_writes &w)
{
    if (!v)
        return false;
    if (v->op == OP_ADDR && v->left && v->left->op == OP_ID)
        return false;   // an address, not a read
    if (v->op == OP_ID)
        return w.anything || std::find(w.names.begin(), w.names.end(), v->sym) != w.names.end();
    if (v->op == OP_DEREF || v->op == OP_REG || v->op == OP_CALL)
        return w.anything || !w.names.empty();
    for (uint32_t i = 0; v->ext()->args && i < vec_count(v->ext()->args); i++)
        if (reads_written((tree_node *)vec_get(v->ext()->args, i), w))
            return true;
    int arity = op_arity((int)v->op);
    return (arity == OA_BINARY && reads_written(v->right, w)) ||
           ((arity == OA_UNARY || arity == OA_BINARY) && reads_written(v->left, w));
}

static bool is_effect_node(void *, tree_node *n)
{
    return (op_attr[n->op] & OA_SIDE_EFFECT) != 0;
}

bool simp_read_before(tree_node *value, tree_node *other)
{
    type_desc *t = type_unqualify(value->type);
    if (!t || simp_is_const(value) || !type_size(t) || type_size(t) > 4 ||
        (t->kind != TY_BASIC && t->kind != TY_POINTER) || !tree_find(other, nullptr, is_effect_node))
        return false;
    // a volatile read (or an effect) may depend on any volatile store, call
    // or store through a pointer; not on a plain variable stored by name
    // unless it reads that variable
    seq_writes w;
    tree_find(other, &w, note_write);
    if (tree_has_volatile(value) && (w.anything || w.volatile_named))
        return true;
    return reads_written(value, w);
}

// A temporary set to value (the statement in *set), its ID in value's
// type; a widened value is held as it was read, and widened where it is used.
static tree_node *held_value(tree_node *value, tree_node **set)
{
    if (value->op == OP_CONV && value->left && (simp_is_integer(value) || simp_class(value) == AR_BIT) &&
        (simp_is_integer(value->left) || simp_class(value->left) == AR_BIT) &&
        node_size(value->left) <= node_size(value)) {
        value->left = held_value(value->left, set);
        return value;
    }
    type_desc *t = type_unqualify(value->type);
    if (t->kind == TY_BASIC && t->arith == AR_BIT)
        t = basic_type_named("uc");   // a truth value is kept as a byte
    cg_symbol *tmp = new_temporary_auto(t);
    *set = simp_node(OP_ASSIGN, node_new_id(tmp), simp_conv(value, t), t);
    return simp_conv(node_new_id(tmp), type_unqualify(value->type));
}

// op(a ; b, c) becomes a ; op(b, c), and likewise on the right. Never out
// of an arm of ?: (either side of its ":"), whose effects happen only when
// that arm is chosen.
//
// The effects hoisted come ahead of the whole operation, and the calls in
// it become statements before it later: a value that the other operand's
// effects may change (or that reads a volatile object, which they may
// affect) is read into a temporary right after the effects of its own
// sequence, so that each operand's effects and reads stay together and
// the operands are evaluated in some one order. `(EEADR = 1, RD = 1,
// EEDATA) + (EEADR = 2, RD = 1, EEDATA)` reads both bytes.
static bool hold_value(tree_node *value, tree_node *other)
{
    // (a sequence's own sequence comes out in its turn, its value then held)
    return simp_statement_temps && current_function && value->op != OP_SEQ && simp_read_before(value, other);
}

// The slot of the address a store's target is reached through (a member
// or a field of what a pointer points to), or null for a variable.
static tree_node **stored_address(tree_node *target)
{
    while (target && (target->op == OP_MEMBER || target->op == OP_BITFIELD))
        target = target->left;
    return target && target->op == OP_DEREF && target->left ? &target->left : nullptr;
}

static tree_node *hoist_sequence(tree_node *n)
{
    if ((simp_binary(n) || simp_unary(n)) && n->op != OP_SEQ && n->op != OP_COMMA && n->op != OP_COLON && n->left &&
        n->left->op == OP_SEQ) {
        tree_node *seq = n->left;
        tree_node *set = nullptr;
        // (an operation that orders its operands reads the value first
        // anyway; of a store's target, the address it is reached through
        // is held)
        tree_node **address = simp_binary(n) && is_store((int)n->op) ? stored_address(seq->right) : nullptr;
        if (address && hold_value(*address, n->right))
            *address = held_value(*address, &set);
        else if (simp_binary(n) && !(op_attr[n->op] & (OA_SEQUENCE | OA_SIDE_EFFECT)) &&
                 hold_value(seq->right, n->right))
            seq->right = held_value(seq->right, &set);
        n->left = seq->right;
        seq->right = set ? simp_node(OP_SEQ, set, n, n->type) : n;
        seq->type = n->type;
        return seq;
    }
    if (simp_binary(n) && !(op_attr[n->op] & OA_SEQUENCE) && n->op != OP_COLON && n->op != OP_COMMA &&
        n->right && n->right->op == OP_SEQ) {
        tree_node *seq = n->right;
        tree_node *set = nullptr;
        if (n->left && hold_value(seq->right, n->left))
            n->right = held_value(seq->right, &set);
        else
            n->right = seq->right;
        seq->right = set ? simp_node(OP_SEQ, set, n, n->type) : n;
        seq->type = n->type;
        return seq;
    }
    return n;
}

static tree_node *commute(tree_node *n)
{
    tree_node *l = n->left, *r = n->right;
    bool swap = node_size(l) == node_size(r) && !simp_is_pointer(l) && simp_is_pointer(r);
    if (swap || (!simp_is_pointer(l) || !simp_is_pointer(r) ? rank_of(l) < rank_of(r) && !simp_is_pointer(l) : false)) {
        n->left = r;
        n->right = l;
        tree_changed = true;
    }
    // (x op c1) op c2 with constants becomes x op (c1 op c2), folded
    l = n->left;
    if ((op_attr[n->op] & OA_ASSOC) && l->op == n->op && simp_is_const(l->right) && simp_is_const(n->right) &&
        simp_class(n) != AR_FLOAT) {
        long out;
        if (simp_fold_int(n, simp_value(l->right), simp_value(n->right), simp_is_unsigned(n), &out)) {
            n->right->value = simp_fit(out, n->type);
            n->left = l->left;
            tree_free(l->right);
            node_free(l);
            return n;
        }
    }
    // (x op a) op b becomes (x op b) op a when b ranks above a, so that
    // constants gather on the outside; both steps in one type
    l = n->left;
    if ((op_attr[n->op] & OA_ASSOC) && l->op == n->op && simp_class(n) != AR_FLOAT &&
        type_equal(simp_type(l), simp_type(n)) && !is_link_constant(n->right) && rank_of(n->right) > rank_of(l->right)) {
        std::swap(l->right, n->right);
        tree_changed = true;
    }
    return n;
}

// ---------------------------------------------------------------------------
// the per-operator rewriter
// ---------------------------------------------------------------------------
static tree_node *rewrite_by_operator(tree_node *n)
{
    switch (n->op) {
    case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
        return simp_comparison(n);
    case OP_SIZEOF: {
        uint32_t size = node_size(n->left);
        if (!size)
            msg_report(761);
        tree_node *c = simp_const((long)size, basic_type_named("ui"));
        c->flags |= NF_COMPILER;
        tree_free(n->left);
        return simp_replace(n, c);
    }
    case OP_MOD: case OP_ASG_MOD: return simp_arithmetic_tail(simp_modulo(n));
    case OP_MUL: case OP_ASG_MUL: return simp_multiply(simp_arithmetic_tail(n));
    case OP_DIV: case OP_ASG_DIV: return simp_arithmetic_tail(n) == n ? simp_divide(n) : n;
    case OP_ANDAND: case OP_OROR: return rewrite_logic(n);
    case OP_ADD:
        if (simp_in_sum(n, n) && (n = simp_reassociate(n))->op != OP_ADD)
            return n;
        if (simp_class(n) == AR_BIT) {
            n->op = OP_XOR;
            return n;
        }
        if (simp_same_id(n->left, n->right) && simp_is_integer(n) && !tree_has_volatile(n->left)) {
            tree_free(n->right);
            n->op = OP_MUL;
            n->right = simp_const(2, n->type);
        }
        return simp_arithmetic_tail(n);
    case OP_SUB:
        if (simp_class(n) == AR_BIT) {
            n->op = OP_XOR;
            return n;
        }
        if (simp_common_base(n))
            return n;
        if (tree_node *c = simp_all_ones_minus(n); c != n)
            return c;
        if (simp_in_sum(n, n) && (n = simp_reassociate(n))->op != OP_SUB)
            return n;
        if (n->right && n->right->op == OP_NEG) {
            n->right = unnegated(n->right);
            n->op = OP_ADD;
            return n;
        }
        return simp_arithmetic_tail(n);
    case OP_AND: case OP_OR: case OP_XOR: {
        // on truth values & is &&, | is ||, ^ is !=; && and || may skip their
        // right operand, so only one without side effects
        bool may_skip = !tree_has_volatile(n->right);
        if ((simp_class(n) == AR_BIT || (n->type && node_size(n) == 0 && n->type->kind == TY_BASIC)) &&
            (n->op == OP_XOR || may_skip)) {
            n->op = n->op == OP_AND ? OP_ANDAND : n->op == OP_OR ? OP_OROR : OP_NE;
            n->flags |= NF_COMPILER;
            return n;
        }
        // & | of truth values whose right operand has an effect, one of
        // them a comparison or logic (bit objects have patterns of their
        // own): both are evaluated, as the bytes 0 and 1, and the result tested
        auto made = [](tree_node *k) { return (op_attr[k->op] & OA_TRUTH) != 0; };
        if (simp_class(n) == AR_BIT && n->op != OP_XOR && !may_skip && (made(n->left) || made(n->right))) {
            type_desc *byte = basic_type_named("uc");
            n->left = simp_conv(n->left, byte);
            n->right = simp_conv(n->right, byte);
            n->type = byte;
            return simp_node(OP_NE, n, simp_const(0, byte), basic_type_named("b"));
        }
        if (n->op != OP_XOR && may_skip && n->left->op == OP_CONV && n->right->op == OP_CONV &&
            simp_class(n->left->left) == AR_BIT && simp_class(n->right->left) == AR_BIT) {
            tree_node *a = n->left, *b = n->right;
            n->left = a->left;
            n->right = b->left;
            tree_free(a->right);
            node_free(a);
            tree_free(b->right);
            node_free(b);
            n->op = n->op == OP_AND ? OP_ANDAND : OP_OROR;
            n->flags |= NF_COMPILER;
            type_desc *t = n->type;
            n->type = basic_type_named("b");
            return simp_node(OP_CONV, n, node_new_type(t), t);
        }
        if (n->op == OP_AND && n->left->op == OP_CONV && simp_class(n->left->left) == AR_BIT &&
            simp_is_const(n->right) && !(n->right->value & 1)) {
            tree_node *z = simp_const(0, n->type);   // a bit widened has no bit but bit 0
            tree_free(n->right);
            tree_node *res = simp_keep_effects(n->left, z);
            node_free(n);
            return res;
        }
        if (n->op == OP_OR && simp_is_const(n->right) && ((uint32_t)n->right->value & node_mask(n)) == node_mask(n)) {
            tree_node *c = n->right;
            c->type = n->type;
            return simp_replace(n, simp_keep_effects(n->left, c));
        }
        return simp_arithmetic_tail(n);
    }
    case OP_MARK1: case OP_MARK2: case OP_MARK3: case OP_MARK4:
        if (n->left->op == OP_EMPTY)
            return simp_replace(n, n->left);
        return n;
    case OP_ASG_ADD: case OP_ASG_SUB:
        if (n->left->op == OP_BITFIELD && n->left->ext()->bitfield && n->left->ext()->bitfield->bit_width == 1) {
            n->op = OP_ASG_XOR;   // a one-bit field: adding or subtracting 1 flips it
            return n;
        }
        return simp_arithmetic_tail(n);
    case OP_ASG_OR:
        if (simp_is_const(n->right) && ((uint32_t)n->right->value & node_mask(n->left)) == node_mask(n->left)) {
            n->op = OP_ASSIGN;
            return n;
        }
        return simp_arithmetic_tail(n);
    case OP_ASG_AND: case OP_ASG_XOR:
        return simp_arithmetic_tail(n);
    case OP_SHL: case OP_SHR: case OP_ASG_SHL: case OP_ASG_SHR: return simp_shift(n);
    case OP_CONV: return rewrite_conversion(n);
    case OP_MEMBER: return rewrite_member(n);
    case OP_BITFIELD: return field_of_constant(n);
    case OP_STRING: return string_address(n);
    case OP_ASSIGN: return rewrite_assign(n);
    case OP_NOT: return rewrite_not(n);
    case OP_QUEST: return rewrite_question(n);
    case OP_COMPL:
        if (simp_class(n) == AR_BIT)
            n->op = OP_NOT;
        return n;
    case OP_UPLUS: return simp_replace(n, n->left);
    case OP_DEREF:
        if (simp_is_const(n->left))
            return absolute_variable(n);
        if (n->left->op == OP_ADDR && node_size(n->left->left) == node_size(n) && !keeps_address(n->left->left) &&
            !(n->left->left->op == OP_ID && is_rom_object(n->left->left->sym))) {
            tree_node *x = n->left->left;
            // a structure returned, or an object read as the one element or
            // member of its size (e[0] of an array of one byte): read as the
            // type asked for
            if (x->op == OP_CALL || x->op == OP_ID)
                x->type = n->type;
            node_free(n->left);
            return simp_replace(n, x);
        }
        return direct_access(n);
    case OP_ADDR:
        if (n->left->op == OP_ID && n->left->value)
            return address_of_part(n);
        if (n->left->op == OP_DEREF) {
            tree_node *p = n->left->left;
            node_free(n->left);
            return simp_replace(n, p);
        }
        if (n->left->op == OP_ID && sym_is_function(n->left->sym))
            n->left->sym->flags |= SF_ADDR_TAKEN;
        return n;
    case OP_SEQ:
        if (n->left->op == OP_POSTINC || n->left->op == OP_POSTDEC)
            n->left->op = n->left->op == OP_POSTINC ? OP_ASG_ADD : OP_ASG_SUB;
        if (!tree_has_volatile(n->left)) {   // a first part that does nothing
            tree_free(n->left);
            return simp_replace(n, n->right);
        }
        return n;
    default: return n;
    }
}

// Both operands widened from types of one class: the operation is done in
// the wider source type and converted. Division and remainder only from
// unsigned sources: a signed byte quotient overflows (-128 / -1).
// x & k, x | k, x ^ k with x widened from a narrower integer and k a constant
// of 0 up to that type's largest value: the bits above the narrower width
// are the extension of the result there, so it is done there.
static tree_node *narrow_with_constant(tree_node *n)
{
    if (n->op != OP_AND && n->op != OP_OR && n->op != OP_XOR)
        return n;
    tree_node *a = n->left, *k = n->right;
    if (simp_is_const(a))
        std::swap(a, k);
    if (!simp_is_const(k) || a->op != OP_CONV || !a->left || !simp_is_integer(a) || !simp_is_integer(a->left) ||
        node_size(a->left) >= node_size(n))
        return n;
    type_desc *t = simp_type(a->left);
    // the bits above t's width: a signed x's sign, combined with the
    // constant's sign bit, is the result's sign; an unsigned x's zeros stay
    // zeros under a constant of t's range, and under & whatever the constant
    long lo = simp_class(a->left) == AR_SIGNED ? simp_type_min(t) : n->op == OP_AND ? LONG_MIN : 0;
    if (simp_value(k) < lo || simp_value(k) > simp_type_max(t))
        return n;
    type_desc *nt = n->type;
    tree_node *x = a->left;
    tree_free(a->right);
    node_free(a);
    n->left = x;
    n->right = simp_conv(k, t);
    n->type = t;
    return simp_node(OP_CONV, n, node_new_type(nt), nt);
}

static tree_node *narrow_operands(tree_node *n)
{
    tree_node *a = n->left, *b = n->right;
    if (simp_binary(n) && a && b && simp_is_integer(n) && (a->op == OP_CONV) != (b->op == OP_CONV))
        return narrow_with_constant(n);
    if (!simp_binary(n) || !a || !b || a->op != OP_CONV || b->op != OP_CONV || !simp_is_integer(n) ||
        (op_attr[n->op] & OA_SHIFT))
        return n;
    tree_node *x = a->left, *y = b->left;
    if (!simp_is_integer(x) || !simp_is_integer(y) || simp_class(x) != simp_class(y))
        return n;
    uint32_t wide = std::max(node_size(x), node_size(y));
    if (wide >= node_size(n))
        return n;
    if ((n->op == OP_DIV || n->op == OP_MOD) && simp_class(x) != AR_UNSIGNED)
        return n;
    type_desc *t = basic_type_by(wide, simp_class(x));
    type_desc *nt = n->type;
    tree_free(a->right);
    node_free(a);
    tree_free(b->right);
    node_free(b);
    n->left = simp_conv(x, t);
    n->right = simp_conv(y, t);
    n->type = t;
    return simp_node(OP_CONV, n, node_new_type(nt), nt);
}

// A conversion between integers of one size is dropped under an operator
// whose low bytes depend only on the low bytes of its operands.
static void drop_same_size_conversions(tree_node *n)
{
    for (tree_node **p : {&n->left, &n->right}) {
        tree_node *c = *p;
        if (!c || c->op != OP_CONV || !c->left || node_size(c) != node_size(c->left) ||
            !simp_is_integer(c) || !(simp_is_integer(c->left) || simp_is_pointer(c->left)))
            continue;
        *p = c->left;
        tree_free(c->right);
        node_free(c);
    }
}

// A compound store into a bit-field (one whose low bits depend only on low
// bits, not a shift) by a constant wider than the field: only the field's
// bits of the constant can matter.
static void mask_to_field(tree_node *n)
{
    const uint32_t kind = OA_SIDE_EFFECT | OA_LOWPART | OA_SHIFT | OA_BINARY;
    if ((op_attr[n->op] & kind) != (OA_SIDE_EFFECT | OA_LOWPART | OA_BINARY) || n->left->op != OP_BITFIELD ||
        !simp_is_const(n->right))
        return;
    uint32_t m = node_mask(n->left);
    if ((uint32_t)n->right->value & ~m) {
        n->right->value = (int32_t)((uint32_t)n->right->value & m);
        tree_changed = true;
    }
}

// Whether a node has the operands its operator needs; the rules look at them
// without asking again.
static bool complete(tree_node *n)
{
    if (simp_binary(n))
        return n->left && n->right;
    return !simp_unary(n) || n->left;
}

static tree_node *rewrite(void *, tree_node *n, int, int, int, long *)
{
    if (!complete(n))
        return n;
    if ((op_attr[n->op] & OA_NARROW) && simp_binary(n)) {
        tree_node *r = narrow_operands(n);
        if (r != n)
            return r;
    }
    if ((op_attr[n->op] & OA_LOWPART) && simp_binary(n) && !(op_attr[n->op] & OA_SIDE_EFFECT))
        drop_same_size_conversions(n);
    // x /= y, x %= y with y a value of x's type widened (or a constant x's
    // type holds): done in x's type, which gives the same quotient -- but
    // not for a signed x and an unsigned y's type, where the operation is
    // unsigned and x's negative values are large ones
    if ((n->op == OP_ASG_DIV || n->op == OP_ASG_MOD) && simp_is_integer(n->left) &&
        !type_equal(simp_type(n->right), simp_type(n->left)) && widened_from(n->right, simp_type(n->left)) &&
        !(simp_class(n->left) == AR_SIGNED && simp_class(n->right) != AR_SIGNED)) {
        n->right = unwidened(n->right, simp_type(n->left));
        tree_changed = true;
    }
    // a truth value as an operand of arithmetic wider than a byte: the int
    // 0 or 1 it is, as a byte widened to the operation's type
    static const int wide_ops[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_AND, OP_OR, OP_XOR,
                                   OP_SHL, OP_SHR, OP_NEG, OP_COMPL, OP_ASG_ADD, OP_ASG_SUB, OP_ASG_MUL,
                                   OP_ASG_DIV, OP_ASG_MOD, OP_ASG_AND, OP_ASG_OR, OP_ASG_XOR, OP_ASSIGN};
    if (simp_is_integer(n) && node_size(n) > 1 &&
        std::find(std::begin(wide_ops), std::end(wide_ops), (int)n->op) != std::end(wide_ops)) {
        bool assigns = (op_attr[n->op] & OA_SIDE_EFFECT) != 0;
        bool shift = (op_attr[n->op] & OA_SHIFT) != 0;
        type_desc *byte = basic_type_named("uc");
        for (tree_node **side : {&n->left, &n->right}) {
            if (!*side || simp_class(*side) != AR_BIT || (side == &n->left && assigns) ||
                (side == &n->right && (shift || !simp_binary(n))))
                continue;
            *side = simp_conv(simp_conv(*side, byte), n->type);
            tree_changed = true;
        }
    }
    // x *= y, x /= y, x %= y wider than a byte on a plain variable: x = x op y
    // in the wider of the two types, so that the helper of that width is called
    if ((n->op == OP_ASG_MUL || n->op == OP_ASG_DIV || n->op == OP_ASG_MOD) && simp_is_integer(n->left) &&
        simp_is_integer(n->right) && (node_size(n->left) > 1 || node_size(n->right) > 1) &&
        n->left->op == OP_ID && !tree_has_volatile(n->left)) {
        // C's usual conversions: the wider type; of one width, the unsigned
        type_desc *t = node_size(n->right) > node_size(n->left)   ? simp_type(n->right)
                       : node_size(n->left) > node_size(n->right) ? simp_type(n->left)
                       : simp_class(n->left) == AR_SIGNED         ? simp_type(n->right)
                                                                  : simp_type(n->left);
        int base = n->op == OP_ASG_MUL ? OP_MUL : n->op == OP_ASG_DIV ? OP_DIV : OP_MOD;
        tree_node *value = simp_node(base, simp_conv(tree_copy(n->left), t), simp_conv(n->right, t), t);
        n->right = simp_conv(value, n->left->type);
        n->op = OP_ASSIGN;
        tree_changed = true;
        return n;
    }
    // a shift count widened from a narrower integer counts the same
    if ((op_attr[n->op] & OA_SHIFT) && simp_binary(n) && n->right->op == OP_CONV && n->right->left &&
        simp_is_integer(n->right) && simp_is_integer(n->right->left) &&
        node_size(n->right->left) < node_size(n->right))
        simp_unwrap(&n->right);
    if ((n->op == OP_ADD || n->op == OP_SUB) && adds_nothing(n)) {
        tree_free(n->right);
        return simp_by_operand(n, n->left);
    }
    mask_to_field(n);
    tree_node *h = hoist_sequence(n);
    if (h != n)
        return h;
    if ((op_attr[n->op] & OA_COMMUTATIVE) && simp_binary(n) && n->left && n->right)
        n = commute(n);
    return rewrite_by_operator(n);
}

// ---------------------------------------------------------------------------
// passes
// ---------------------------------------------------------------------------
static tree_node *walk_all(tree_node *t, walk_fn_t fn)
{
    long result = 0;
    return tree_walk(266, nullptr, t, fn, 0, 0, 0, &result);
}

// x -= 1 or x += 1 of a byte in data memory compared != 0: the byte's own
// value after the count is the test.
static bool counted_byte_ne_zero(tree_node *c)
{
    tree_node *x = c->left;
    if (c->op != OP_NE || !x || !c->right || !simp_is_const(c->right) || simp_value(c->right) != 0)
        return false;
    if ((x->op != OP_ASG_SUB && x->op != OP_ASG_ADD) || !simp_is_integer(x) || node_size(x) != 1)
        return false;
    return x->left && x->left->op == OP_ID && !tree_has_volatile(x->left) && x->right && simp_is_const(x->right) &&
           simp_value(x->right) == 1;
}

// Rules at the root of a statement.
static tree_node *root_rules(tree_node *t)
{
    // a jump on an integer widened tests it as it was: zero exactly then
    while (t->op == OP_CJUMP && t->left && t->left->op == OP_CONV && t->left->left &&
           simp_is_integer(t->left) && (simp_is_integer(t->left->left) || simp_class(t->left->left) == AR_BIT) &&
           node_size(t->left->left) <= node_size(t->left))
        simp_unwrap(&t->left);
    if (t->op == OP_CJUMP && t->left && narrow_tested(t->left))
        t = tree_simplify(t);
    // --x != 0 (++x != 0) of a byte is the count's own test: one decfsz
    if (t->op == OP_CJUMP && t->left && counted_byte_ne_zero(t->left))
        simp_unwrap(&t->left);
    if (t->op == OP_CJUMP && simp_is_const(t->left)) {
        if (!(t->flags & NF_COMPILER) && !(t->left->flags & NF_COMPILER))
            msg_report(757);
        if (t->left->value == 0) {
            tree_node *c = t->left;
            tree_free(t->right);
            c->op = OP_EMPTY;
            c->type = basic_type_named("v");
            return simp_replace(t, c);
        }
        tree_free(t->left);
        t->left = t->right;
        t->right = nullptr;
        t->op = OP_JUMP;
        return t;
    }
    if (t->op == OP_ASSIGN && t->left && t->left->op == OP_BITFIELD && simp_is_const(t->right)) {
        uint32_t all = node_mask(t->left), v = (uint32_t)t->right->value & all;
        if (v == 0)
            t->op = OP_ASG_AND;   // clear the field
        else if (v == all)
            t->op = OP_ASG_OR;    // set every bit of it
    }
    return t;
}

tree_node *tree_simplify(tree_node *tree)
{
    if (!tree)
        return tree;
    pending_note = 0;
    tree = walk_all(tree, normalise);
    for (int pass = 0; pass < 9; pass++) {
        node_set_position(tree);
        tree_changed = false;
        tree = walk_all(tree, fold);
        tree = walk_all(tree, rewrite);
        if (!tree_changed)
            break;
    }
    if (pending_note)
        msg_report_once(pending_note);
    return root_rules(tree);
}
