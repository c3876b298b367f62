// Integer values of two to four bytes made where they are stored, instead
// of in a temporary copied there afterwards.
//
// x = a op b becomes x = a, then x op= b (b first where it reads x and op
// commutes); x = -a and x = ~a the copy and its flip; x = y << 8k moves y's
// bytes up into x and clears x's low ones; an operation of fewer bytes than
// x is made in x's low bytes, which then fill the upper ones. Each rule
// checks that no operand read after x's first write may be x itself
// (through a pointer that may reach it). return a op b is made in one
// temporary rather than one per operation. Each gives true when the
// statement went out, in the pieces it was lowered into.
#include "lower.h"
#include "select.h"

#include <algorithm>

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

// x += a + b (and -, either side) of integers wider than a byte, x a plain
// variable: x += a, then x += b, each operand worked into x instead of the
// sum made in a temporary first. Exact where the sum is made in at least
// x's width (its bits above x's are dropped anyway) and neither operand
// reads x, even through a pointer, nor calls or reads a volatile object,
// which would then be read at another time. Not a constant beside a
// narrower signed value widened: its sign extended in a step of its own
// and the constant's step cost more than the sum made first (x -= e + 1,
// e a signed char).
static bool widened(tree_node *v)
{
    return v->op == OP_CONV && v->left && node_size(v->left) < node_size(v) && simp_class(v->left) == AR_SIGNED;
}

static bool sum_into_compound(tree_node *s, vector_t *out)
{
    if ((s->op != OP_ASG_ADD && s->op != OP_ASG_SUB) || !s->left || !s->right || !plain_part_variable(s->left) ||
        node_size(s->left) < 2)
        return false;
    tree_node *x = s->left, *v = s->right;
    if (v->op == OP_CONV && v->left && simp_is_integer(v) && node_size(v->left) >= node_size(v))
        v = v->left;
    if ((v->op != OP_ADD && v->op != OP_SUB) || !v->left || !v->right || !simp_is_integer(v) ||
        node_size(v) < node_size(x) || contains_call(v) || tree_has_volatile(v))
        return false;
    for (tree_node *operand : {v->left, v->right})
        if (!simp_is_integer(operand) || tree_references(operand, x->sym) ||
            (simp_may_reach_memory(operand) && may_be_reached_through_pointers(x->sym)))
            return false;
    if ((simp_is_const(v->left) && widened(v->right)) || (simp_is_const(v->right) && widened(v->left)))
        return false;
    type_desc *t = type_unqualify(x->type);
    int first = (int)s->op;
    int second = (v->op == OP_SUB) == (s->op == OP_ASG_ADD) ? OP_ASG_SUB : OP_ASG_ADD;
    tree_node *a = simp_conv(v->left, t), *b = simp_conv(v->right, t);
    if (v != s->right) {
        tree_free(s->right->right);
        node_free(s->right);
    }
    node_free(v);
    node_free(s);
    lower_statement(typed_node(first, tree_copy(x), a, t), out);
    lower_statement(typed_node(second, x, b, t), out);
    return true;
}

// x = a op b of integers wider than a byte, x a plain variable: x = a, then
// x op= b (or x = b, x op= a where b reads x and op commutes). The value is
// made in x itself, not in a temporary copied to x afterwards.
bool assign_in_place(tree_node *s, vector_t *out)
{
    static const int ops[] = {OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR};
    static const int compound[] = {OP_ASG_ADD, OP_ASG_SUB, OP_ASG_AND, OP_ASG_OR, OP_ASG_XOR, OP_ASG_SHL, OP_ASG_SHR};
    if (sum_into_compound(s, out))
        return true;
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
    // x = y << k, x = y >> k of a count within a byte, y another variable:
    // left whole, for the pattern that takes the first place on the copy's
    // way into x
    if ((v->op == OP_SHL || v->op == OP_SHR) && simp_is_const(v->right) && v->right->value >= 1 &&
        v->right->value <= 7 && plain_part_variable(x) && plain_part_variable(v->left) && v->left->sym != x->sym &&
        node_size(v->left) == node_size(x) && !contains_call(v))
        return false;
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
bool return_in_place(tree_node *s, vector_t *out)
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

// t = a op b; a = b; b = t, op commuting (the pair stepped on in a loop, as
// the Fibonacci numbers are): t = b; b op= a; a = t. The sum is then made
// in b itself, not in t copied to b. t takes another value (b's), so t is
// read nowhere else: an auto of the function that only these statements
// name. a, b and t are whole variables of one integer type of two bytes
// or more, of the function's frame, that no pointer reaches; the three
// statements follow one another with no label between.
static cg_symbol *exchange_variable(tree_node *n, type_desc *type)
{
    if (!n || n->op != OP_ID || !n->sym || n->value != 0 || tree_has_volatile(n) ||
        may_be_reached_through_pointers(n->sym) || (n->sym->flags & (SF_INREG | SF_ABSOLUTE)) ||
        !type_equal(type_unqualify(n->type), type) || node_size(n) != type_size(n->sym->type))
        return nullptr;
    return n->sym;
}

void exchange_through_temporary(cg_symbol *f, vector_t *trees)
{
    static const int ops[] = {OP_ADD, OP_AND, OP_OR, OP_XOR};
    static const int compound[] = {OP_ASG_ADD, OP_ASG_AND, OP_ASG_OR, OP_ASG_XOR};
    for (uint32_t i = 0; trees && i + 2 < vec_count(trees); i++) {
        tree_node *s1 = (tree_node *)vec_get(trees, i), *s2 = (tree_node *)vec_get(trees, i + 1),
                  *s3 = (tree_node *)vec_get(trees, i + 2);
        if (s1->op != OP_ASSIGN || s2->op != OP_ASSIGN || s3->op != OP_ASSIGN || !s1->left || !s1->right)
            continue;
        type_desc *type = type_unqualify(s1->left->type);
        tree_node *v = s1->right;
        int k = 0;
        while (k < 4 && v->op != (uint32_t)ops[k])
            k++;
        if (k == 4 || !type || !type_is_integer(type) || type_size(type) < 2 || !v->left || !v->right ||
            !type_equal(type_unqualify(v->type), type))
            continue;
        cg_symbol *t = exchange_variable(s1->left, type), *a = exchange_variable(v->left, type),
                  *b = exchange_variable(v->right, type);
        if (!t || !a || !b || t == a || t == b || a == b || t->storage != ST_AUTO || t->owner != f)
            continue;
        if (exchange_variable(s2->left, type) == b && exchange_variable(s2->right, type) == a)
            std::swap(a, b);   // (t = b op a: the same)
        if (exchange_variable(s2->left, type) != a || exchange_variable(s2->right, type) != b ||
            exchange_variable(s3->left, type) != b || exchange_variable(s3->right, type) != t)
            continue;
        bool elsewhere = false;
        for (uint32_t j = 0; j < vec_count(trees) && !elsewhere; j++)
            elsewhere = j != i && j != i + 2 && tree_references((tree_node *)vec_get(trees, j), t);
        if (elsewhere)
            continue;
        // s1: t = b; s2: b op= a; s3: a = t (the nodes reused, each in its
        // new place)
        tree_node *na = v->left->sym == a ? v->left : v->right, *nb = na == v->left ? v->right : v->left;
        tree_node *a2 = s2->left, *b2 = s2->right;
        s1->right = nb;
        s2->op = (uint32_t)compound[k];
        s2->left = b2;
        s2->right = na;
        tree_free(s3->left);
        s3->left = a2;
        node_free(v);
        i += 2;
    }
}

// ---------------------------------------------------------------------------
// signed quotients by powers of two made in line
// ---------------------------------------------------------------------------
// A signed quotient or remainder by a power of two that the rewrites left
// (pred_inline_quotient: made in line, not by the helper's call) is made
// by the pattern of x /= c on a variable: x = a / c as x = a; x /= c, any
// other as t = a; t /= c with t, a temporary, in its place. The dividend
// is then read before the rest of the statement, which C leaves free (the
// operands of one expression are evaluated in no fixed order). One that a
// choice evaluates only when taken (the test of a conditional jump keeps
// && and ||) is no such statement of its own: it calls the helper.

// Where the statement's first quotient made in line outside a choice lies:
// an operand's link, or a call's argument; those inside a choice are
// marked for the helper's call.
struct quotient_place {
    tree_node **link = nullptr;
    vector_t *args = nullptr;
    uint32_t index = 0;

    tree_node *get() const { return link ? *link : (tree_node *)vec_get(args, index); }
    void put(tree_node *n) const
    {
        if (link)
            *link = n;
        else
            vec_set(args, n, index);
    }
};

static bool inline_quotient_at(tree_node *n, bool chosen, bool *marked, quotient_place *place)
{
    if (!n)
        return false;
    chosen = chosen || is_choice_node(nullptr, n);
    int arity = op_arity((int)n->op);
    auto in = [&](tree_node **link) {
        tree_node *k = *link;
        if (k && (k->op == OP_DIV || k->op == OP_MOD) && pred_inline_quotient(k)) {
            if (!chosen) {
                place->link = link;
                return true;
            }
            pred_quotient_by_call(k);
            *marked = true;
        }
        return inline_quotient_at(k, chosen, marked, place);
    };
    if ((arity == OA_UNARY || arity == OA_BINARY) && in(&n->left))
        return true;
    if (arity == OA_BINARY && in(&n->right))
        return true;
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++) {
        tree_node *k = (tree_node *)vec_get(n->ext()->args, i);
        if (k && (k->op == OP_DIV || k->op == OP_MOD) && pred_inline_quotient(k)) {
            if (!chosen) {
                place->link = nullptr;
                place->args = n->ext()->args;
                place->index = i;
                return true;
            }
            pred_quotient_by_call(k);
            *marked = true;
        }
        if (inline_quotient_at(k, chosen, marked, place))
            return true;
    }
    return false;
}

bool lower_quotients(tree_node **statement, vector_t *out)
{
    tree_node *&s = *statement;
    if (!s || s->op == OP_ASM || (s->op == OP_DIV || s->op == OP_MOD))
        return false;
    bool marked = false;
    quotient_place at;
    bool found = inline_quotient_at(s, false, &marked, &at);
    if (marked) {   // those in a choice become the helper's calls
        s = tree_rewrite_all(s);
        pred_quotients_by_call_done();
        marked = false;
        at = quotient_place();
        found = inline_quotient_at(s, false, &marked, &at);
    }
    for (; found; at = quotient_place(), found = inline_quotient_at(s, false, &marked, &at)) {
        tree_node *q = at.get(), *x = s->left;
        int op = q->op == OP_DIV ? OP_ASG_DIV : OP_ASG_MOD;
        if (at.link == &s->right && s->op == OP_ASSIGN && plain_part_variable(x) &&
            type_equal(type_unqualify(x->type), type_unqualify(q->type))) {
            lower_statement(typed_node(OP_ASSIGN, tree_copy(x), q->left, x->type), out);
            vec_push(out, typed_node(op, x, q->right, x->type));
            node_free(q);
            node_free(s);
            s = nullptr;
            return true;
        }
        tree_node *t = into_temporary(q->left, out);
        t->type = q->type;
        vec_push(out, typed_node(op, tree_copy(t), q->right, q->type));
        node_free(q);
        at.put(t);
    }
    return false;
}
