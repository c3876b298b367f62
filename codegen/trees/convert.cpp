// Conversions, member access, assignments and truth values: rules of the
// simplifier's per-operator rewriter (simplify.cpp), each called with one
// node and returning the node that takes its place.
//
// A narrowing conversion is pushed down into the operations whose low bytes
// depend on the operands' low bytes alone, and a value widened only to be
// cut again is read in its own width. Member access and reads of constant
// objects by address become direct reads at a byte offset; an assignment
// of a shift or rotation of its own target becomes the compound form. Tests
// are brought to one byte where the value allows it, ! and the truth
// operators are pushed into their operands, and a choice between two truth
// values or two addresses becomes the simpler form.
#include "select.h"

#include <algorithm>
#include <cstring>

// A narrowing conversion moves inside <<, + - & | ^ (the low bytes of their
// result depend only on the low bytes of the operands); never inside >>,
// whose low bytes come from the high bytes of its operand.
// Whether a value can be read in a width of size bytes where it lies: a
// variable in memory or a load, no wider than it is (its low bytes come
// first), or a register of exactly that size. Not a volatile one, whose
// access would change width.
static bool readable_in_place(tree_node *x, uint32_t size)
{
    if (!size || size > node_size(x) || tree_has_volatile(x))
        return false;
    if (x->op == OP_ID)
        return x->sym && x->sym->storage != ST_REGISTER && !(x->sym->flags & SF_INREG);
    return x->op == OP_DEREF || (x->op == OP_REG && size == node_size(x));
}

// Whether a conversion of a ?: may go into its arms: integer or truth-valued
// arms (the conversion of the chosen value is the value of the chosen
// conversion; each arm keeps its own reads, a volatile one whole under its
// conversion).
static bool arms_read_narrow(tree_node *q)
{
    tree_node *arms = q->right;
    if (!arms || arms->op != OP_COLON)
        return false;
    auto integer = [](tree_node *a) {
        return a && (simp_is_const(a) || simp_is_integer(a) || simp_class(a) == AR_BIT);
    };
    return integer(arms->left) && integer(arms->right);
}

// Whether x reads a volatile object wider than size bytes: narrowed, the
// operation would read it in another width. Side effects are kept by every
// narrowing (each operand is still evaluated once).
static bool wide_volatile(void *size, tree_node *n)
{
    return (n->op == OP_ID || n->op == OP_DEREF) && (type_qualifiers(n->type) & Q_VOLATILE) &&
           node_size(n) > *(uint32_t *)size;
}

static bool reads_volatile_wider(tree_node *x, uint32_t size)
{
    return tree_find(x, &size, wide_volatile) != nullptr;
}

// Whether a shift count is below `bits` whatever it holds: a constant
// below it, or a value masked by one (widened or not).
static bool count_below(tree_node *c, long bits)
{
    while (c->op == OP_CONV && c->left && simp_is_integer(c->left))
        c = c->left;
    if (simp_is_const(c))
        return simp_value(c) >= 0 && simp_value(c) < bits;
    return c->op == OP_AND && simp_binary(c) && simp_is_const(c->right) && simp_value(c->right) >= 0 &&
           simp_value(c->right) < bits;
}

// Whether x is the value of a t, widened: a conversion from an integer of
// t's size and class, or a constant that t holds.
bool widened_from(tree_node *x, type_desc *t)
{
    if (simp_is_const(x))
        return simp_value(x) >= simp_type_min(t) && simp_value(x) <= simp_type_max(t);
    if (x->op != OP_CONV || !x->left || !simp_is_integer(x->left) || !simp_is_integer(x))
        return false;
    type_desc *y = simp_type(x->left);
    return node_size(x->left) == type_size(t) && type_arith_class(y) == type_arith_class(type_unqualify(t)) &&
           node_size(x) > type_size(t);
}

// The value of a t that x holds widened.
tree_node *unwidened(tree_node *x, type_desc *t)
{
    if (simp_is_const(x))
        return simp_conv(x, t);
    tree_node *y = x->left;
    tree_free(x->right);
    node_free(x);
    return simp_conv(y, t);
}

// (t)(a / b), (t)(a % b), (t)(a >> k) done in s, the type a (and b) are
// values of widened, when s is as wide as t: the quotient, the remainder and
// the shifted value of two s values, cut back to t's width, are what the
// operation in s gives (a quotient that leaves s, -128 / -1, wraps to the
// same byte either way).
static tree_node *narrow_into(tree_node *n)
{
    tree_node *x = n->left;
    type_desc *t = n->type;
    if (!simp_is_integer(n) || !simp_binary(x) || node_size(n) >= node_size(x))
        return nullptr;
    bool shift = x->op == OP_SHR;
    if (!(x->op == OP_DIV || x->op == OP_MOD || shift))
        return nullptr;
    type_desc *st;
    if (shift && simp_is_const(x->left)) {
        // a constant shifted: in the type of t's width that holds it, signed
        // for a negative one, whose shift fills with the sign as the int's does
        long v = simp_value(x->left);
        st = basic_type_by(node_size(n), v < 0 ? AR_SIGNED : AR_UNSIGNED);
    } else {
        tree_node *w = x->left->op == OP_CONV || shift ? x->left : x->right;
        if (w->op != OP_CONV || !w->left || !simp_is_integer(w->left) || node_size(w->left) != node_size(n))
            return nullptr;
        st = simp_type(w->left);
    }
    if (!widened_from(x->left, st) || (!shift && !widened_from(x->right, st)))
        return nullptr;
    // a constant count of st's width or more shifts every bit of the wide
    // value out (leaving zeros or copies of the sign), but is no shift at
    // all in st: (unsigned int)((long)u >> 30) is 0
    if (shift && simp_is_const(x->right) && (x->right->value < 0 || x->right->value >= 8L * (long)type_size(st)))
        return nullptr;
    // a signed s widened into an unsigned operation is a different value
    // there (its negative values are large ones): the unsigned quotient,
    // remainder or shift is not the signed one
    if (simp_class(x) == AR_UNSIGNED && type_arith_class(type_unqualify(st)) == AR_SIGNED)
        return nullptr;
    x->left = unwidened(x->left, st);
    if (!shift)
        x->right = unwidened(x->right, st);
    x->type = st;
    tree_free(n->right);
    return simp_conv(simp_replace(n, x), t);
}

// A narrowing conversion is retyped in place without a warning of its own:
// the intermediate code does not tell a cast from the conversions of an
// assignment, so the parser, which does, warns of the narrowings that may
// lose a value (752).
tree_node *rewrite_conversion(tree_node *n)
{
    tree_node *x = n->left;
    type_desc *t = n->type;
    // (a one-byte pointer and a two-byte one of one target type differ)
    if (type_equal(simp_type(x), type_unqualify(t)) && node_size(x) == node_size(n)) {
        tree_free(n->right);
        return simp_replace(n, x);
    }
    // an integer as a bit is its truth: x != 0
    if (simp_class(n) == AR_BIT && (simp_is_integer(x) || simp_is_pointer(x))) {
        tree_free(n->right);
        node_free(n);
        return simp_node(OP_NE, x, simp_const(0, simp_type(x)), basic_type_named("b"));
    }
    // (t)(u)y with u at least as wide as t: the bits of t come from y alone
    // (y cut, or widened by its own signedness, to t's width; a bit is 0 or 1)
    bool through = x->op == OP_CONV && x->left && simp_is_integer(n) && simp_is_integer(x) &&
                   (simp_is_integer(x->left) || simp_class(x->left) == AR_BIT) &&
                   node_size(x) >= node_size(n);
    // (t)(u)y with u wider than an unsigned y: both steps extend with zeros
    bool zeros = x->op == OP_CONV && x->left && simp_is_integer(n) && simp_is_integer(x) &&
                 (simp_is_unsigned(x->left) && !simp_is_pointer(x->left)) && node_size(x->left) > 0 &&
                 node_size(x->left) < node_size(x) && simp_is_unsigned(x);
    if (through || zeros) {
        simp_unwrap(&n->left);
        return n;
    }
    if (tree_node *r = narrow_into(n))
        return r;
    // a truth value widened past a byte goes through an unsigned byte, where
    // the rules that narrow operations find a byte widened
    if (simp_class(x) == AR_BIT && simp_is_integer(n) && node_size(n) > 1) {
        n->left = simp_conv(x, basic_type_named("uc"));
        tree_changed = true;
        return n;
    }
    if (simp_is_const(x) && simp_class(n) == AR_FLOAT) {
        x->op = OP_FCONST;
        x->ext_w()->fvalue = (double)simp_value(x);
        x->type = t;
        tree_free(n->right);
        return simp_replace(n, x);
    }
    if (simp_is_const(x) && (simp_is_integer(n) || simp_is_pointer(n))) {
        x->value = simp_fit(x->value, t);
        x->type = t;
        tree_free(n->right);
        return simp_replace(n, x);
    }
    if (simp_is_integer(n) && (simp_is_integer(x) || simp_is_pointer(x)) && readable_in_place(x, node_size(n))) {
        x->type = t;
        tree_free(n->right);
        return simp_replace(n, x);
    }
    if (x->op == OP_QUEST && simp_is_integer(n) && simp_is_integer(x) && node_size(n) <= node_size(x) &&
        arms_read_narrow(x)) {
        tree_node *arms = x->right;
        arms->left = simp_conv(arms->left, t);
        arms->right = simp_conv(arms->right, t);
        arms->type = x->type = t;
        tree_free(n->right);
        return simp_replace(n, x);
    }
    bool narrows = simp_is_integer(n) && simp_is_integer(x) && node_size(n) < node_size(x);
    if (!narrows || reads_volatile_wider(x, node_size(n)))
        return n;
    // A constant count of at least the narrower width leaves no bit of the
    // low bytes: moved inside, it would be a shift past the width, which is
    // dropped as undefined.
    if (x->op == OP_SHL && simp_is_const(x->right) && x->right->value >= 8L * (long)node_size(n) &&
        x->right->value < 8L * (long)node_size(x)) {
        tree_node *r = simp_keep_effects(x->left, simp_const(0, t));
        tree_free(x->right);
        node_free(x);
        tree_free(n->right);
        node_free(n);
        return r;
    }
    // A count that may reach the narrower width stays outside: a count
    // known later (29, say, of an unsigned char set just before) would be a
    // shift past the narrower width, dropped as undefined where the wide
    // shift leaves 0 in the low bytes. A byte's shift by 8 or more is 0.
    if (x->op == OP_SHL && node_size(n) > 1 && !count_below(x->right, 8L * (long)node_size(n)))
        return n;
    if (x->op == OP_SHL || x->op == OP_COMPL || x->op == OP_NEG) {   // low bytes from low bytes
        x->left = simp_conv(x->left, t);
        x->type = t;
        tree_free(n->right);
        return simp_replace(n, x);
    }
    if ((op_attr[x->op] & OA_LOWPART) && simp_binary(x) && !(op_attr[x->op] & OA_SIDE_EFFECT)) {
        x->left = simp_conv(x->left, t);
        x->right = simp_conv(x->right, t);
        x->type = t;
        tree_free(n->right);
        return simp_replace(n, x);
    }
    return n;
}

// s.m becomes *(&s + offset of m).
tree_node *rewrite_member(tree_node *n)
{
    if (!n->sym || !n->left)
        return n;
    tree_node *s = n->left;
    type_desc *mt = n->type;
    // built by node_make, so that the address carries the aggregate as its
    // target and the load its pointer targets
    tree_node *addr = node_make(OP_ADDR, s, nullptr);
    tree_node *member = node_make(OP_CONV, addr, node_new_type(type_derive(mt, TY_POINTER)));
    member->flags |= NF_MEMBER_VIEW;   // not a cast: what pointer analysis may trust
    tree_node *sum = node_make(OP_ADD, member, simp_const(n->value, basic_type_named("i")));
    tree_free(n->right);
    tree_node *load = node_make(OP_DEREF, sum, nullptr);
    load->type = mt;
    return simp_replace(n, load);
}

// Whether a tree reads memory another name may reach, or calls a function.
static bool may_alias(void *, tree_node *n)
{
    return n->op == OP_DEREF || n->op == OP_CALL || n->op == OP_CALLARGS;
}

bool simp_may_reach_memory(tree_node *n)
{
    return tree_find(n, nullptr, may_alias) != nullptr;
}

// The operations done better in place: four-byte integer + and -, one-byte
// shifts by 1.
static bool better_in_place(tree_node *op)
{
    if (!simp_is_integer(op))
        return false;
    if ((op->op == OP_ADD || op->op == OP_SUB) && node_size(op) == 4)
        return true;
    return (op->op == OP_SHL || op->op == OP_SHR) && node_size(op) == 1 && simp_is_const(op->right) &&
           op->right->value == 1;
}

// The count by which r shifts x right: x >> m, or x's upper bytes read in
// place and widened (what x >> 8q of a variable has become); -1 when r is
// neither.
static long right_shift_of(tree_node *r, tree_node *x)
{
    if (r->op == OP_SHR && simp_same_id(x, r->left) && simp_is_const(r->right))
        return r->right->value;
    tree_node *part = r->left;
    if (r->op != OP_CONV || !part || part->op != OP_ID || part->sym != x->sym || !simp_is_unsigned(part) ||
        node_size(r) != node_size(x) || part->value <= x->value ||
        (uint32_t)(part->value - x->value) + node_size(part) != node_size(x))
        return -1;
    return 8L * (part->value - x->value);
}

// x = (x << k) op (x >> m), op + ^ |, k + m the width: a rotation of x by
// the smaller count.
static tree_node *rotation(tree_node *n)
{
    tree_node *x = n->left, *v = n->right;
    if (!simp_binary(v) || (v->op != OP_ADD && v->op != OP_XOR && v->op != OP_OR) || !simp_is_unsigned(x) ||
        tree_has_volatile(x) || x->op != OP_ID)
        return n;
    tree_node *l = v->left, *r = v->right;
    if (l->op != OP_SHL)
        std::swap(l, r);
    long m = right_shift_of(r, x);
    if (l->op != OP_SHL || m < 0 || !simp_same_id(x, l->left) || !simp_is_const(l->right) ||
        l->right->value + m != 8L * (long)node_size(x))
        return n;
    if (r->op != OP_SHR) {   // the count the rotation right takes, as a node
        tree_node *count = simp_const(m, l->right->type);
        tree_free(r->left);
        tree_free(r->right);
        r->op = OP_SHR;
        r->left = tree_copy(x);
        r->right = count;
    }
    bool left = l->right->value <= r->right->value;
    tree_node *kept = left ? l : r, *other = left ? r : l;
    tree_node *count = kept->right;
    tree_free(kept->left);   // its copy of x
    node_free(kept);
    tree_free(other);        // the other shift, its copy of x and its count
    node_free(v);
    n->op = left ? OP_ROTL : OP_ROTR;
    n->right = count;
    return n;
}

// x = (t)(u)y with t and u integers of one size: the inner step changes no
// bit the outer one keeps, so x = (t)y. Not through a float, nor a bit, whose
// conversions are no plain copies of bytes.
static void collapse_double_conversion(tree_node *n)
{
    tree_node *outer = n->right, *inner = outer->left;
    if (outer->op != OP_CONV || !inner || inner->op != OP_CONV || !inner->left)
        return;
    auto plain = [](tree_node *t) { return (simp_is_integer(t) || simp_is_pointer(t)) && node_size(t) > 0; };
    if (!plain(outer) || !plain(inner) || !plain(inner->left) || node_size(outer) != node_size(inner))
        return;
    outer->left = inner->left;
    tree_free(inner->right);
    node_free(inner);
    tree_changed = true;
}

tree_node *rewrite_assign(tree_node *n)
{
    tree_node *x = n->left, *v = n->right;
    if (x->op == OP_BITFIELD && simp_is_const(v) && ((uint32_t)v->value & ~node_mask(x))) {
        v->value = (int32_t)((uint32_t)v->value & node_mask(x));
        if (run.warning_level < 1)
            simp_note(762);
    }
    collapse_double_conversion(n);
    if (x->op == OP_ID && n->op == OP_ASSIGN) {
        tree_node *r = rotation(n);
        if (r->op != OP_ASSIGN)
            return r;
    }
    if (simp_same_id(x, v) && !tree_has_volatile(x)) {
        tree_free(v);
        return simp_replace(n, x);
    }
    if (v->op == OP_COMPL && simp_same_id(x, v->left)) {
        tree_free(v->left);
        node_free(v);
        n->right = simp_const(-1, x->type);
        n->op = OP_ASG_XOR;
        return n;
    }
    if (x->op != OP_ID || !simp_binary(v) || !(op_attr[v->op] & OA_FOLDS))
        return n;
    if (simp_same_id(x, v->left) || ((op_attr[v->op] & OA_COMMUTATIVE) && simp_same_id(x, v->right))) {
        tree_node *other = simp_same_id(x, v->left) ? v->right : v->left;
        // x = x * y wider than a byte stays as it is: x *= y would be made
        // x = x * y again for its helper, the two rules undoing each other
        // until the passes run out
        if ((v->op == OP_MUL || v->op == OP_DIV || v->op == OP_MOD) && simp_is_integer(x) &&
            simp_is_integer(other) && (node_size(x) > 1 || node_size(other) > 1) && !tree_has_volatile(x))
            return n;
        tree_free(simp_same_id(x, v->left) ? v->left : v->right);
        n->op = (uint32_t)operator_assign_form((int)v->op);
        n->right = other;
        node_free(v);
        return n;
    }
    // x = y op z becomes x = y; x op= z: z is read after x changed, so it may
    // not reach x through a pointer or a call any more than by name; and a
    // volatile x (a port) may not be seen holding y, nor be read back
    tree_node *y = v->left, *z = v->right;
    if (!is_link_constant(y) && !tree_references(z, x->sym) && !simp_may_reach_memory(z) &&
        !tree_has_volatile(x) && better_in_place(v)) {
        tree_node *first = simp_node(OP_ASSIGN, tree_copy(x), y, x->type);
        tree_node *second = simp_node((int)operator_assign_form((int)v->op), x, z, x->type);
        node_free(v);
        tree_node *seq = simp_node(OP_SEQ, first, second, x->type);
        return simp_replace(n, seq);
    }
    return n;
}

tree_node *simp_not(tree_node *x);

// x tested for zero, x = a | b or a & b of bytes widened: zero exactly
// when the operation on the bytes is (the bits above are copies of bit 7 or
// zero, and a byte with bit 7 set is not zero). Done on the bytes; true if
// x changed.
static bool plain_variable(tree_node *x);

// x op= a << 8k (op + - ^ |) as a whole statement, x a variable: x's low k
// bytes keep their value (they meet zeros, which carry nothing), its upper
// bytes take a, cut to their width (c ^= b << 8 is c's high byte ^= b).
// Only where the update's own value is not used: its type becomes the
// upper part's.
tree_node *simp_update_upper_bytes(tree_node *n)
{
    if (!n || !(n->op == OP_ASG_ADD || n->op == OP_ASG_SUB || n->op == OP_ASG_XOR || n->op == OP_ASG_OR))
        return n;
    tree_node *x = n->left, *sh = n->right;
    if (!plain_variable(x) || !sh || sh->op != OP_SHL || !simp_is_integer(sh) || !simp_is_const(sh->right) ||
        !sh->left || !simp_is_integer(sh->left) || tree_has_volatile(sh->left))
        return n;
    long k = simp_value(sh->right);
    uint32_t size = node_size(x);
    if (k <= 0 || k % 8 || k >= 8L * (long)size || node_size(sh) < size)
        return n;
    uint32_t bytes = (uint32_t)(k / 8);
    type_desc *t = basic_type_by(size - bytes, AR_UNSIGNED);
    x->value += (int32_t)bytes;
    x->type = t;
    n->right = simp_conv(sh->left, t);
    tree_free(sh->right);
    node_free(sh);
    n->type = t;
    tree_changed = true;
    return tree_simplify(n);
}

// A variable whose bytes may be read one by one where they lie.
static bool plain_variable(tree_node *x)
{
    return x && x->op == OP_ID && x->sym && simp_is_integer(x) && simp_class(x) != AR_BIT &&
           x->sym->storage != ST_REGISTER && !(x->sym->flags & SF_INREG) && !tree_has_volatile(x);
}

// x & k tested for zero, with k's bits all in one byte of x: that byte of
// x, read in place, and k's byte (a bit of the top byte, c & 0x8000, is
// then one bit test).
static bool test_one_byte(tree_node *x)
{
    if (x->op != OP_AND || !simp_is_integer(x) || node_size(x) <= 1 || !simp_is_const(x->right) ||
        !plain_variable(x->left) || node_size(x->left) != node_size(x))
        return false;
    uint32_t k = (uint32_t)simp_value(x->right) & node_mask(x);
    int byte = -1;
    for (uint32_t j = 0; j < node_size(x); j++)
        if ((k >> (8 * j)) & 0xFF) {
            if (byte >= 0)
                return false;
            byte = (int)j;
        }
    if (byte < 0)
        return false;
    type_desc *u8 = basic_type_named("uc");
    x->left->value += byte;
    x->left->type = u8;
    x->right->value = (int32_t)((k >> (8 * byte)) & 0xFF);
    x->right->type = u8;
    x->type = u8;
    tree_changed = true;
    return true;
}

bool narrow_tested(tree_node *x)
{
    if (test_one_byte(x))
        return true;
    if ((x->op != OP_OR && x->op != OP_AND) || !simp_is_integer(x) || node_size(x) <= 1)
        return false;
    auto byte_widened = [](tree_node *k) {
        return k->op == OP_CONV && k->left && !tree_has_volatile(k->left) &&
               ((simp_is_integer(k->left) && node_size(k->left) == 1) || simp_class(k->left) == AR_BIT);
    };
    if (!byte_widened(x->left) || !byte_widened(x->right))
        return false;
    type_desc *byte = basic_type_named("uc");
    for (tree_node **side : {&x->left, &x->right}) {
        tree_node *inner = (*side)->left;
        tree_free((*side)->right);
        node_free(*side);
        *side = simp_conv(inner, byte);
    }
    x->type = byte;
    tree_changed = true;
    return true;
}

tree_node *rewrite_not(tree_node *n)
{
    tree_node *x = n->left;
    int inv = simp_inverse_comparison((int)x->op);
    if (inv >= 0 && simp_class(x->left) != AR_FLOAT) {
        x->op = (uint32_t)inv;
        return simp_replace(n, x);
    }
    // !!y is y where y is a truth value itself, else y != 0 (!!5 is 1)
    if (x->op == OP_NOT && x->left) {
        tree_node *y = x->left;
        node_free(x);
        if (simp_class(y) != AR_BIT && (simp_is_integer(y) || simp_is_pointer(y)))
            y = simp_node(OP_NE, y, simp_const(0, simp_type(y)), n->type);
        return simp_replace(n, y);
    }
    // an integer widened is zero exactly when it was zero before
    if (x->op == OP_CONV && x->left && simp_is_integer(x) && simp_is_integer(x->left) &&
        node_size(x->left) <= node_size(x)) {
        simp_unwrap(&n->left);
        return n;
    }
    if (narrow_tested(x))
        return n;
    if (x->op == OP_ANDAND || x->op == OP_OROR) {
        x->op = x->op == OP_ANDAND ? OP_OROR : OP_ANDAND;
        x->left = simp_not(x->left);
        x->right = simp_not(x->right);
        return simp_replace(n, x);
    }
    return n;
}

tree_node *simp_not(tree_node *x)
{
    return rewrite_not(simp_node(OP_NOT, x, nullptr, basic_type_named("b")));
}

tree_node *rewrite_logic(tree_node *n)
{
    tree_node *c = simp_is_const(n->left) ? n->left : simp_is_const(n->right) ? n->right : nullptr;
    if (!c)
        return n;
    if (!(n->flags & NF_COMPILER) && !(c->flags & NF_COMPILER))
        msg_report(750);
    tree_node *other = c == n->left ? n->right : n->left;
    bool truth = c->value != 0;
    bool decides = (n->op == OP_ANDAND) != truth;   // 0 && x, 1 || x
    if (!decides) {
        // 1 && x and 0 || x are the truth of x: x itself only when x is a
        // truth value already; 1 && 5 is 1
        tree_free(c);
        if (simp_class(other) != AR_BIT && (simp_is_integer(other) || simp_is_pointer(other)))
            other = simp_node(OP_NE, other, simp_const(0, simp_type(other)), n->type);
        return simp_replace(n, other);
    }
    c->value = truth;
    c->type = n->type;
    if (c == n->left) {   // the other operand never runs
        tree_free(other);
        return simp_replace(n, c);
    }
    return simp_replace(n, simp_keep_effects(other, c));
}

// c ? 1 : 0 is c, c ? 0 : 1 is !c, in the node's type.
static tree_node *truth_arms(tree_node *n)
{
    tree_node *c = n->left, *arms = n->right;
    if (!simp_is_const(arms->left) || !simp_is_const(arms->right) || !simp_is_integer(n))
        return n;
    long a = arms->left->value, b = arms->right->value;
    if (!((a == 1 && b == 0) || (a == 0 && b == 1)))
        return n;
    tree_free(arms);
    // an integer or pointer condition holds when it is not zero
    if (a == 1 && simp_class(c) != AR_BIT && (simp_is_integer(c) || simp_is_pointer(c)))
        c = simp_node(OP_NE, c, simp_const(0, simp_type(c)), basic_type_named("b"));
    tree_node *v = a == 1 ? c : simp_not(c);
    v->type = basic_type_named("b");
    type_desc *t = n->type;
    node_free(n);
    return simp_node(OP_CONV, v, node_new_type(t), t);
}

// c ? *U p : *U q, loads of one type through pointers of one size and
// qualifiers: *U (c ? p : q), one load of the chosen pointer.
static tree_node *choose_pointer(tree_node *n)
{
    tree_node *arms = n->right, *a = arms->left, *b = arms->right;
    if (a->op != OP_DEREF || b->op != OP_DEREF || !type_equal(simp_type(a), simp_type(b)) ||
        type_qualifiers(a->type) != type_qualifiers(b->type) || node_size(a->left) != node_size(b->left) ||
        type_qualifiers(a->left->type) != type_qualifiers(b->left->type))
        return n;
    type_desc *value = a->type;
    arms->left = a->left;
    arms->right = b->left;
    arms->type = n->type = a->left->type;
    n->set_ptrs(joint_targets(a->left->ext()->ptrs, b->left->ext()->ptrs));   // the load may reach either
    arms->set_ptrs(n->ext()->ptrs);
    n->ptr_depth = a->left->ptr_depth;
    node_free(a);
    node_free(b);
    tree_node *load = simp_node(OP_DEREF, n, nullptr, value);
    load->set_ptrs(n->ext()->ptrs);
    load->ptr_depth = n->ptr_depth + 1;
    return load;
}

tree_node *rewrite_question(tree_node *n)
{
    tree_node *c = n->left, *arms = n->right;
    if (!arms || arms->op != OP_COLON)
        return n;
    if (!simp_is_const(c)) {
        tree_node *load = choose_pointer(n);
        return load != n ? load : truth_arms(n);
    }
    if (run.warning_level < 0 && !(n->flags & NF_COMPILER))
        simp_note(763);
    tree_node *keep = c->value ? arms->left : arms->right;
    tree_free(c->value ? arms->right : arms->left);
    node_free(arms);
    tree_free(c);
    return simp_replace(n, keep);
}

// *U(&U x) stays for an x whose value is only reached through its address:
// a store, a ?:, a call that clobbers, or a sequence ending in a structure
// call.
bool keeps_address(tree_node *x)
{
    if (x->op == OP_ASSIGN || x->op == OP_QUEST || x->op == OP_CALLZAP)
        return true;
    if (x->op != OP_SEQ && x->op != OP_SEQCALL)
        return false;
    while (x && (x->op == OP_SEQ || x->op == OP_SEQCALL))
        x = x->right;
    return x && (x->op == OP_CALLZAP || (x->op == OP_CALL && type_is(x->type, TY_STRUCT)));
}

// *U of a constant address reads a variable at that address: an absolute
// variable of the pointed-to type (volatile stays with the type).
tree_node *absolute_variable(tree_node *n)
{
    cg_symbol *s = sym_new("Absolute variable");
    s->cls = 'F';
    s->storage = ST_EXTERN;
    s->type = n->type;
    s->address = (unsigned long)(uint32_t)n->left->value;
    s->flags |= SF_ABSOLUTE | SF_EXTREF;
    tree_node *id = node_new_id(s);
    id->type = n->type;
    tree_free(n->left);
    return simp_replace(n, id);
}

// Bytes of a string literal at a constant offset, read as an integer: the
// characters it holds there (its own, whether it keeps its storage or lies
// in the tail of another). Only as constant bytes: an access made through a
// pointer cast to plain char may be a store, which is refused later with
// its own message.
static tree_node *string_value(tree_node *n, cg_symbol *s, long at)
{
    uint32_t size = node_size(n);
    if (!simp_is_integer(n) || size > 4 || at < 0 || !(type_qualifiers(n->type) & Q_CONST))
        return n;
    for (vector_t *list : {strings_kept, strings_merged})
        for (uint32_t i = 0; list && i < vec_count(list); i++) {
            const string_rec *r = (const string_rec *)vec_get(list, i);
            if (r->label != s || (uint64_t)at + size > r->length)
                continue;
            uint32_t v = 0;
            for (uint32_t k = 0; k < size; k++)
                v |= (uint32_t)r->bytes[at + k] << (8 * k);
            tree_free(n->left);
            return simp_replace(n, simp_const((long)(int32_t)v, type_unqualify(n->type)));
        }
    return n;
}

// Bytes of a constant object at a constant offset: the value its
// initialiser gives them, when that is a number (an integer read); else the
// read stays, from program memory.
tree_node *simp_constant_value(tree_node *n, cg_symbol *s, long at)
{
    uint32_t size = node_size(n);
    if (s->flags & SF_STRING)
        return string_value(n, s, at);
    if (!s->init_list || (s->flags & SF_ABSOLUTE) || (type_qualifiers(s->type) & Q_VOLATILE) ||
        !simp_is_integer(n) || size > 4)
        return n;
    std::vector<std::string> image;
    if (!data_image(s, &image, true) || (size_t)at + size > image.size())
        return n;
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; i++) {
        const std::string &b = image[at + i];
        if (b.empty() || !isdigit((unsigned char)b[0]))
            return n;
        v |= (uint32_t)std::stoul(b) << (8 * i);
    }
    tree_node *c = simp_const((long)(int32_t)v, type_unqualify(n->type));
    tree_free(n->left);
    return simp_replace(n, c);
}

// A field of a byte whose value is known (a constant object's, read from
// its initialiser): the field's bits of it, which no pattern reads from a
// constant. Fields hold no sign here.
tree_node *field_of_constant(tree_node *n)
{
    cg_symbol *m = n->ext()->bitfield;
    if (!m || !simp_is_const(n->left) || m->bit_width >= 32)
        return n;
    uint32_t bits = ((uint32_t)n->left->value >> m->bit_offset) & ((1u << m->bit_width) - 1);
    tree_free(n->left);
    return simp_replace(n, simp_const((long)bits, type_unqualify(n->type)));
}

// A pointer of a constant table read at a constant place: the address its
// initialiser gives it there (names[1] of a table of strings is the
// second string's address), when that is a data object's address, plus a
// constant. Else the read stays.
static tree_node *constant_pointer_value(tree_node *n, cg_symbol *s, long at)
{
    if (!type_is(n->type, TY_POINTER) || (s->flags & SF_ABSOLUTE) || (type_qualifiers(s->type) & Q_VOLATILE))
        return n;
    tree_node *v = data_scalar_at(s, (uint32_t)at, node_size(n));
    tree_node *a = v;
    while (a && a->op == OP_CONV && a->left && type_is(a->left->type, TY_POINTER))
        a = a->left;
    if (a && a->op == OP_ADD && a->right && simp_is_const(a->right))
        a = a->left;
    while (a && a->op == OP_CONV && a->left && type_is(a->left->type, TY_POINTER))
        a = a->left;
    if (!a || a->op != OP_ADDR || !a->left || a->left->op != OP_ID || sym_is_function(a->left->sym) ||
        !type_is(v->type, TY_POINTER)) {
        tree_free(v);
        return n;
    }
    tree_free(n->left);
    return simp_replace(n, simp_conv(v, type_unqualify(n->type)));
}

// *(&x + k), *(T *)&x: bytes of x at a constant offset, read or written
// directly as the type of the access. The ID node carries the byte offset
// in its value. Constant objects live in program memory and stay indirect.
tree_node *direct_access(tree_node *n)
{
    tree_node *a = n->left;
    long k = 0;
    // a member of an element, a member of a member: each step adds its
    // offset, each view of the address as another pointer keeps it
    for (;;) {
        if (a->op == OP_ADD && a->right && simp_is_const(a->right) && simp_is_pointer(a->left))
            k += a->right->value;
        else if (!(a->op == OP_CONV && a->left && type_is(a->left->type, TY_POINTER)))
            break;
        a = a->left;
    }
    if (a->op != OP_ADDR || !a->left || a->left->op != OP_ID)
        return n;
    tree_node *id = a->left;
    cg_symbol *s = id->sym;
    uint32_t size = node_size(n);
    long at = (long)id->value + k;
    if (sym_is_function(s) || !size || at < 0 || at + (long)size > (long)type_size(s->type))
        return n;
    if ((type_qualifiers(s->type) & Q_CONST) && type_is(n->type, TY_POINTER))
        return constant_pointer_value(n, s, at);
    if (type_qualifiers(s->type) & Q_CONST)
        return simp_constant_value(n, s, at);
    tree_node *x = node_new_id(s);
    x->value = (int32_t)at;
    x->type = n->type;
    x->set_ptrs(n->ext()->ptrs);
    x->ptr_depth = n->ptr_depth;
    tree_free(n->left);
    return simp_replace(n, x);
}

// A string literal is the address of its first character, in program
// memory with the constant data.
tree_node *string_address(tree_node *n)
{
    if (!n->left || n->left->op != OP_CONST)
        return n;
    cg_symbol *s = sym_find(str_printf("STR_%ld", (long)n->left->value).c_str());
    if (!s || !(s->flags & SF_STRING))
        return n;
    tree_node *addr = node_make(OP_ADDR, node_new_id(s), nullptr);
    tree_free(n->left);
    return simp_replace(n, addr);
}

// &x where x is part of an object: the object's address and the offset.
tree_node *address_of_part(tree_node *n)
{
    tree_node *id = n->left;
    long k = id->value;
    id->value = 0;
    type_desc *t = n->type;
    n->type = type_derive(id->sym->type, TY_POINTER);
    if (type_is(id->sym->type, TY_ARRAY))
        n->type = type_derive(typeSub(type_unqualify(id->sym->type)), TY_POINTER);
    if (is_far_rom_object(id->sym)) {
        n->type->size = 2;
        if (type_is(t, TY_POINTER) && type_size(t) != 2)
            t = far_pointer_to(typeSub(type_unqualify(t)), id->sym);
    }
    id->type = id->sym->type;
    tree_node *sum = node_make(OP_ADD, node_make(OP_CONV, n, node_new_type(t)), simp_const(k, basic_type_named("i")));
    sum->type = t;
    return sum;
}
