// Arithmetic rules of the simplifier: multiplies, divides and remainders by
// constants (powers of two become shifts and masks where that is exact),
// constants on the right of arithmetic (zero, all ones, masks), shifts by
// constant counts, and differences that cancel (a common pointer base, all
// ones less a value). Each rule returns the node that takes the old one's
// place and sets the change flag when it changed the tree.
#include "select.h"

#include <algorithm>

// A shift by a negative count, or (above one byte) by the width or more, is
// undefined: warned, and the value left unshifted.
static tree_node *undefined_shift(tree_node *n)
{
    long c = n->right->value;
    if (c < 0 || (node_size(n) > 1 && c >= 8L * (long)node_size(n))) {
        msg_report(753, c);
        tree_free(n->right);
        return simp_by_operand(n, n->left);
    }
    return n;
}

// ---------------------------------------------------------------------------
// products by small constants
// ---------------------------------------------------------------------------
// A wide product of a variable (or a variable widened) by a small constant
// is made of shifts and additions when that takes no more words than the
// call of the helper: the value copied into the target, then one place of
// shift per bit of the constant below its top one and an addition of the
// variable per bit set (Horner's rule over the constant's bits). The words
// counted here are those the wide escapes write, bank selections left out.

// The variable a product reads: an integer variable, or one widened; its
// bytes and whether its extension copies a sign bit. Null for any other
// operand (one read more than once must be a plain name).
static tree_node *product_variable(tree_node *x, uint32_t *bytes, bool *sign_fill)
{
    tree_node *v = x;
    if (x->op == OP_CONV && x->left && node_size(x->left) <= node_size(x))
        v = x->left;
    if (v->op != OP_ID || !v->sym || !simp_is_integer(v) || simp_class(v) == AR_BIT || node_size(v) < 1 ||
        tree_has_volatile(v))
        return nullptr;
    *bytes = node_size(v);
    *sign_fill = simp_class(v) == AR_SIGNED && *bytes < node_size(x);
    return v;
}

// Words of dst = v, v's `bytes` widened to `size`.
static long copy_words(uint32_t bytes, uint32_t size, bool sign_fill)
{
    return 2L * bytes + (long)(size - bytes) * (sign_fill ? 4 : 1);
}

// Words of dst += v: the first byte added, the next ones with the carry
// (movf, btfsc, incfsz, addwf on the 14-bit core; the 12-bit core has no
// addlw and adds the carry to dst apart), the extension's bytes (copies of
// the sign, or the carry alone).
static long add_words(uint32_t bytes, uint32_t size, bool sign_fill)
{
    long words = 2 + (chip.family == 1 ? 5L : 4L) * (bytes - 1);
    uint32_t rest = size - bytes;
    if (sign_fill)
        return words + 7L * rest;
    return words + (rest == 0 ? 0 : rest == 1 ? 2 : 2L * rest + 1);
}

// Words of a call: the chip's page bits around the call, one bcf or bsf
// each.
long simp_call_words()
{
    unsigned long page = chip.family == 1 ? 512 : 2048;
    long bits = 0;
    for (unsigned long pages = chip.rom_size ? (chip.rom_size + page - 1) / page : 4; pages > 1; pages = (pages + 1) / 2)
        bits++;
    return 1 + 2 * bits;
}

// Words of the helper's call for x * c: x stored, the constant stored,
// the call, the value copied out.
static long helper_words(uint32_t bytes, uint32_t size, bool sign_fill)
{
    return copy_words(bytes, size, sign_fill) + 2 + (long)(size - 1) + simp_call_words() + 2L * size;
}

// Words of x * c by shifts and additions: x copied, a shift per bit of c
// below its top one, an addition per bit set below it.
static long shift_words(uint32_t bytes, uint32_t size, bool sign_fill, long c)
{
    long shifts = 31 - __builtin_clz((unsigned)c), adds = __builtin_popcount((unsigned)c) - 1;
    return copy_words(bytes, size, sign_fill) + shifts * (1 + (long)size) + adds * add_words(bytes, size, sign_fill);
}

// Whether x * c (c > 1, not a power of two) in `size` bytes is made in no
// more words by shifts and additions than by the helper: its arguments
// stored, its call, its value copied out.
bool simp_product_by_shifts(tree_node *x, long c, uint32_t size)
{
    uint32_t bytes;
    bool sign_fill;
    if (size < 2 || size > 4 || c <= 1 || c > 255 || simp_is_pow2(c) || !product_variable(x, &bytes, &sign_fill) ||
        bytes > size)
        return false;
    return shift_words(bytes, size, sign_fill, c) <= helper_words(bytes, size, sign_fill);
}

// Words of x * c (c > 1) in `size` bytes (2 to 4) made as it would be:
// a shift for a power of two, shifts and additions where those take no
// more words than the helper, else the helper's call; the copy of its
// value into its place counted.
long simp_product_words(tree_node *x, long c, uint32_t size)
{
    uint32_t bytes;
    bool sign_fill;
    if (!product_variable(x, &bytes, &sign_fill) || bytes > size)
        return 0;
    if (c > 0 && c <= 0x7FFFFFFF && (simp_is_pow2(c) || simp_product_by_shifts(x, c, size)))
        return shift_words(bytes, size, sign_fill, c);
    return helper_words(bytes, size, sign_fill);
}

// x * c by Horner's rule: x, then for each bit below the top one a shift
// by one place (a run of them one shift) and x added where the bit is set.
static tree_node *product_by_shifts(tree_node *x, long c, type_desc *t)
{
    tree_node *v = tree_copy(x);
    type_desc *count_type = basic_type_by(1, AR_UNSIGNED);
    long places = 0;
    for (int bit = 30 - __builtin_clz((unsigned)c); bit >= 0; bit--) {
        places++;
        if (!((c >> bit) & 1))
            continue;
        v = simp_node(OP_SHL, v, simp_const(places, count_type), t);
        v = simp_node(OP_ADD, v, tree_copy(x), t);
        places = 0;
    }
    if (places)
        v = simp_node(OP_SHL, v, simp_const(places, count_type), t);
    return v;
}

// ---------------------------------------------------------------------------
// arithmetic
// ---------------------------------------------------------------------------
// *, =* by a power of two become shifts; a wide product of two byte operands
// is done in two bytes, unsigned only when both operands are unsigned; a
// wide product of a variable by a small constant, shifts and additions
// where they are shorter than the helper's call.
tree_node *simp_multiply(tree_node *n)
{
    tree_node *r = n->right;
    if (simp_is_const(r) && simp_is_integer(n)) {
        long c = simp_value(r);
        bool neg = n->op == OP_MUL && simp_class(n) == AR_SIGNED && c < 0 && simp_is_pow2(-c);
        if (simp_is_pow2(c) || neg) {
            r->value = simp_log2(neg ? -c : c);
            r->type = basic_type_by(1, AR_UNSIGNED);
            n->op = n->op == OP_MUL ? OP_SHL : OP_ASG_SHL;
            tree_changed = true;
            return neg ? simp_node(OP_NEG, n, nullptr, n->type) : n;
        }
    }
    tree_node *a = n->left;
    if (n->op == OP_MUL && node_size(n) > 2 && simp_is_integer(n) && a->op == OP_CONV && r->op == OP_CONV &&
        node_size(a->left) == 1 && node_size(r->left) == 1 && simp_is_integer(a->left) && simp_is_integer(r->left)) {
        bool uns = simp_is_unsigned(a->left) && simp_is_unsigned(r->left);
        type_desc *two = basic_type_by(2, uns ? AR_UNSIGNED : AR_SIGNED);
        if (type_equal(simp_type(a), two))
            return n;
        tree_node *x = a->left, *y = r->left;
        tree_free(a->right);
        node_free(a);
        tree_free(r->right);
        node_free(r);
        tree_node *narrow = simp_node(OP_MUL, simp_conv(x, two), simp_conv(y, two), two);
        type_desc *t = n->type;
        return simp_replace(n, simp_conv(narrow, t));
    }
    if (n->op == OP_MUL && simp_is_const(r) && simp_is_integer(n) && node_size(a) == node_size(n) &&
        simp_product_by_shifts(a, simp_value(r), node_size(n))) {
        tree_node *v = product_by_shifts(a, simp_value(r), n->type);
        tree_free(n->left);
        tree_free(n->right);
        n->left = n->right = nullptr;
        tree_changed = true;
        return simp_replace(n, v);
    }
    return n;
}

// The largest magnitude a value of the type can have.
static long magnitude_max(type_desc *t)
{
    long lo = simp_type_min(t), hi = simp_type_max(t);
    return -lo > hi ? -lo : hi;
}

// Whether -x is a negation the source wrote in x's own signed type, which
// the program may not make overflow: a name read in its own type, or a
// widened value. A narrowed value (an unsigned or wider one, the narrowing
// moved inside -U) may be the smallest value, and -x then wraps.
static bool negation_of_source_value(tree_node *x)
{
    if (x->op == OP_ID)
        return x->sym && type_size(type_unqualify(x->sym->type)) == node_size(x) &&
               type_arith_class(type_unqualify(x->sym->type)) == AR_SIGNED;
    return x->op == OP_CONV && x->left && node_size(x->left) < node_size(x);
}

// Whether x is an unsigned value widened into a larger type (an unsigned
// char promoted to int): never negative, so that dividing it by a power of
// two is a shift and taking it modulo one a mask, signed type or not.
static bool widened_unsigned(tree_node *x)
{
    return x->op == OP_CONV && x->left && simp_is_integer(x->left) && simp_is_unsigned(x->left) &&
           node_size(x->left) < node_size(x);
}

tree_node *simp_divide(tree_node *n)
{
    tree_node *r = n->right;
    if (!simp_is_const(r) || !simp_is_integer(n->left))
        return n;
    long c = simp_value(r);
    // (-x) / c is x / (-c) for a signed type whose range holds -c, when -x
    // cannot be the wrapped negation of the smallest value
    if (n->op == OP_DIV && n->left->op == OP_NEG && simp_class(n) == AR_SIGNED && simp_class(n->left) == AR_SIGNED &&
        negation_of_source_value(n->left->left) && -c <= simp_type_max(simp_type(r)) &&
        -c >= simp_type_min(simp_type(r))) {
        tree_node *neg = n->left;
        n->left = neg->left;
        node_free(neg);
        r->value = simp_fit(-c, r->type);
        tree_changed = true;
        c = -c;
    }
    long mag = c < 0 ? -c : c;
    // out of range: the quotient is 0 only when |c| exceeds every |dividend|
    // -- not for x =/ c of a signed x and an unsigned c at least as wide as
    // int and x, where C divides x's negative values as large unsigned ones
    // (a signed char -14 =/ 2048u is 65522 / 2048, 31)
    bool unsigned_division = n->op == OP_ASG_DIV && simp_class(n->left) == AR_SIGNED &&
                             simp_class(r) == AR_UNSIGNED && node_size(r) >= 2 && node_size(r) >= node_size(n->left);
    if (c != 0 && mag > magnitude_max(simp_type(n->left)) && !unsigned_division) {
        tree_free(r);
        if (n->op == OP_ASG_DIV) {
            n->right = simp_const(0, n->left->type);
            n->op = OP_ASSIGN;
            return n;
        }
        tree_node *zero = simp_const(0, n->type);
        return simp_replace(n, simp_keep_effects(n->left, zero));
    }
    if (c == 1 && n->op == OP_ASG_DIV) {   // x =/ 1 leaves x as it is: a read of it
        tree_free(r);
        return simp_replace(n, n->left);
    }
    if (c == 1 && n->op == OP_DIV) {
        tree_free(r);
        type_desc *t = n->type;
        tree_node *l = n->left;
        node_free(n);
        return simp_conv(l, t);
    }
    if (simp_is_pow2(c) && (simp_is_unsigned(n->left) || (n->op == OP_DIV && widened_unsigned(n->left)))) {
        r->value = simp_log2(c);
        r->type = basic_type_by(1, AR_UNSIGNED);   // a shift's count is a byte, whatever the divisor's type
        n->op = n->op == OP_DIV ? OP_SHR : OP_ASG_SHR;
        tree_changed = true;
    }
    return n;
}

// %, =% by a power of two become &, =& with c - 1: only for operands that
// cannot be negative, since a negative dividend keeps its sign in the
// remainder.
tree_node *simp_modulo(tree_node *n)
{
    tree_node *r = n->right;
    if (simp_is_const(r) && simp_is_pow2(simp_value(r)) && simp_is_integer(n->left) &&
        (simp_is_unsigned(n->left) || (n->op == OP_MOD && widened_unsigned(n->left)))) {
        r->value = simp_fit(simp_value(r) - 1, r->type);
        n->op = n->op == OP_MOD ? OP_AND : OP_ASG_AND;
        tree_changed = true;
    }
    return n;
}

// Constants on the right of arithmetic: zero, all ones, masks.
tree_node *simp_arithmetic_tail(tree_node *n)
{
    tree_node *r = n->right;
    if (!simp_is_const(r) || simp_class(n) == AR_FLOAT)
        return n;
    long c = simp_value(r);
    uint32_t op = n->op;
    if (c == 0 && (op == OP_MOD || op == OP_DIV || op == OP_ASG_MOD || op == OP_ASG_DIV)) {
        msg_report(755);
        return n;
    }
    if (c == 0 && (op == OP_AND || op == OP_MUL)) {
        tree_node *z = simp_const(0, n->type);
        tree_free(r);
        tree_node *res = simp_keep_effects(n->left, z);
        node_free(n);
        return res;
    }
    if (c == 0 && (op == OP_ASG_AND || op == OP_ASG_MUL)) {
        n->op = OP_ASSIGN;
        return n;
    }
    if (op == OP_AND || op == OP_ASG_AND) {
        uint32_t m = node_mask(n->left);
        if (((uint32_t)c & m) == m) {
            tree_free(r);
            return op == OP_AND ? simp_by_operand(n, n->left) : simp_replace(n, n->left);
        }
    }
    if (c == 0 && (op == OP_ADD || op == OP_SUB || op == OP_OR || op == OP_XOR)) {
        tree_free(r);
        type_desc *t = n->type;
        tree_node *l = n->left;
        node_free(n);
        return simp_conv(l, t);
    }
    if (c == 0 && (op == OP_ASG_ADD || op == OP_ASG_SUB || op == OP_ASG_OR || op == OP_ASG_XOR)) {
        tree_free(r);
        return simp_replace(n, n->left);
    }
    if ((op == OP_XOR) && ((uint32_t)c & node_mask(n)) == node_mask(n) && simp_is_integer(n)) {
        tree_free(r);
        n->op = OP_COMPL;
        n->right = nullptr;
        return n;
    }
    if (op == OP_SUB && simp_class(n) == AR_SIGNED) {
        r->value = simp_fit(-c, r->type);
        n->op = OP_ADD;
    }
    if (op == OP_ASG_SUB && simp_class(n) == AR_SIGNED) {
        r->value = simp_fit(-c, r->type);
        n->op = OP_ASG_ADD;
    }
    return n;
}

// (x + c) << n, (x ^ c) << n, (x | c) << n: (x << n) op (c << n), the
// constant part folded.
static tree_node *distribute_shift(tree_node *n)
{
    tree_node *a = n->left;
    if (n->op != OP_SHL || !simp_is_integer(n) || (a->op != OP_ADD && a->op != OP_XOR && a->op != OP_OR) ||
        !simp_is_const(a->right) || tree_has_volatile(a->left))
        return n;
    long count = n->right->value;
    if (count < 0 || count > 31)
        return n;
    tree_node *c = a->right;
    c->value = simp_fit((long)((uint32_t)c->value << count), n->type);
    c->type = n->type;
    a->right = c;
    n->left = a->left;
    a->left = n;
    a->type = n->type;
    tree_changed = true;
    return a;
}

// <<, >> by a count of at least the width: 0 (for >> only when unsigned).
tree_node *simp_shift(tree_node *n)
{
    if (!simp_is_const(n->right))
        return n;
    n = undefined_shift(n);
    if (n->op != OP_SHL && n->op != OP_SHR && n->op != OP_ASG_SHL && n->op != OP_ASG_SHR)
        return n;
    if (n->right->value == 0) {   // a shift by nothing: the value (of a compound form, its target)
        tree_free(n->right);
        return simp_by_operand(n, n->left);
    }
    if (n->op == OP_SHL && n->right->value < 8L * (long)node_size(n))
        return distribute_shift(n);
    // x >> k, k >= 8, of a variable x of its own width: its upper bytes
    // read in place, shifted by the rest of the count in their own width
    // and widened by x's signedness (the shifted-in bits are its sign or
    // zeros, as the narrower shift's are)
    tree_node *x = n->left;
    long k = n->right->value;
    if (n->op == OP_SHR && k >= 8 && k < 8L * (long)node_size(x) && x->op == OP_ID && x->sym &&
        simp_is_integer(x) && simp_is_integer(n) && node_size(x) == node_size(n) && simp_class(x) != AR_BIT &&
        x->sym->storage != ST_REGISTER && !(x->sym->flags & SF_INREG) && !tree_has_volatile(x)) {
        uint32_t bytes = (uint32_t)(k / 8);
        type_desc *t = n->type;
        x->value += (int32_t)bytes;
        x->type = basic_type_by(node_size(x) - bytes, simp_class(x));
        tree_node *upper = x;
        if (k % 8) {
            n->right->value = (int32_t)(k % 8);
            upper = simp_node(OP_SHR, x, n->right, x->type);
        } else {
            tree_free(n->right);
        }
        node_free(n);
        tree_changed = true;
        return simp_conv(upper, t);
    }
    bool left = n->op == OP_SHL || n->op == OP_ASG_SHL;
    if (n->right->value >= 8L * (long)node_size(n) && (left || simp_is_unsigned(n))) {
        if (n->op == OP_ASG_SHL || n->op == OP_ASG_SHR) {
            n->op = OP_ASSIGN;
            n->right->value = 0;
            n->right->type = n->left->type;
            return n;
        }
        tree_free(n->right);
        tree_node *res = simp_keep_effects(n->left, simp_const(0, n->type));
        node_free(n);
        return res;
    }
    return n;
}

// ---------------------------------------------------------------------------
// differences
// ---------------------------------------------------------------------------
// p + i - (p + j): the common base p cancels, leaving i - j (p - (p + j)
// leaves 0 - j). Only for a base without side effects, which the difference
// then no longer reads at all.
static tree_node *pointer_base(tree_node *side)
{
    return side->op == OP_ADD && simp_is_pointer(side->left) ? side->left : side;
}

static tree_node *without_base(tree_node *side, type_desc *t)
{
    if (side->op != OP_ADD || !simp_is_pointer(side->left)) {
        tree_free(side);
        return simp_const(0, t);
    }
    tree_node *offset = side->right;
    tree_free(side->left);
    node_free(side);
    return simp_conv(offset, t);
}

bool simp_common_base(tree_node *n)
{
    if (!simp_is_pointer(n->left) || !simp_is_pointer(n->right) || !simp_is_integer(n))
        return false;
    tree_node *a = pointer_base(n->left), *b = pointer_base(n->right);
    if ((a == n->left && b == n->right) || !tree_equal(a, b) || tree_has_volatile(a))
        return false;
    n->left = without_base(n->left, n->type);
    n->right = without_base(n->right, n->type);
    tree_changed = true;
    return true;
}

// c - x with c all ones in the node's width is ~x, x taken in that width.
tree_node *simp_all_ones_minus(tree_node *n)
{
    if (!simp_is_integer(n) || !simp_is_const(n->left) || !node_size(n) ||
        ((uint32_t)n->left->value & node_mask(n)) != node_mask(n) || !simp_is_integer(n->right))
        return n;
    tree_node *x = simp_conv(n->right, n->type);
    tree_free(n->left);
    tree_node *c = simp_node(OP_COMPL, x, nullptr, n->type);
    return simp_replace(n, c);
}
