// expr: expressions. A recursive-descent reader whose levels follow the
// precedences of the operator table (|| 13, && 14, | 15, ^ 16, & 17,
// equality 18, relations 20, shifts 22, additive 24, multiplicative 26,
// unary 28, postfix 30) builds typed trees through one node builder that
// applies each operator's checks and conversions: operands are decayed
// (arrays and functions to their address), brought to a common type,
// pointer arithmetic is scaled by a sizeof node (the code generator knows
// the sizes), and integer constants are folded into their conversions.
//
// The constant tests (what may stand where a constant is required, and the
// value the parser itself needs) are in constant.cpp.
#include "plover.h"

#include <algorithm>
#include <cstring>
#include <map>

static int expr_depth;              // nesting of the reader (295 beyond 100)
static int expr_context;            // the context of the outermost expression
static int expr_quest_open;         // '?' waiting for its ':' (case values)
static bool expr_addr_below;        // a unary '&' waits for the operand being read
std::vector<sym_t *> expr_printf_users; // functions of the printf family called

static tree_t *expr_comma();
static tree_t *expr_assignment();
static tree_t *expr_conditional();
static tree_t *expr_unary();
static void expr_check_sized(type_t *t, tree_t *e);

// ---------------------------------------------------------------------------
// nodes
// ---------------------------------------------------------------------------
// Nodes come from blocks handed out in order. At the top of the file's
// declaration loop, once enough nodes have been handed out, the trees that
// symbols still reach (array dimensions in their types) are copied out of
// the blocks and every block is taken back: the trees of the functions
// already written, held by nothing, cost no memory for the rest of the run.
enum { TREE_BLOCK = 4096, TREE_COLLECT_MIN = 16 * TREE_BLOCK };
static std::vector<tree_t *> tree_blocks; // blocks of TREE_BLOCK nodes
static size_t tree_handed;                // nodes handed out of the blocks
static size_t tree_collect_at = TREE_COLLECT_MIN;

static tree_t *tree_alloc()
{
    size_t b = tree_handed / TREE_BLOCK;
    if (b == tree_blocks.size())
        tree_blocks.push_back(new tree_t[TREE_BLOCK]);
    tree_t *e = &tree_blocks[b][tree_handed % TREE_BLOCK];
    tree_handed++;
    *e = tree_t{};
    return e;
}

tree_t *tree_new(int op)
{
    tree_t *e = tree_alloc();
    e->op = op;
    e->type = type_plain(B_VOID);
    return e;
}

// A tree that outlives the blocks: every node still in a block is copied
// out (kept nodes stay where they are).
tree_t *tree_keep(tree_t *e)
{
    if (!e || e->kept)
        return e;
    tree_t *c = new tree_t(*e);
    c->kept = true;
    c->left = tree_keep(e->left);
    c->right = tree_keep(e->right);
    return c;
}

void tree_collect()
{
    if (tree_handed < tree_collect_at || sym_recycle_hold)
        return;
    sym_keep_trees();
    tree_handed = 0;
    // The next collection once at least 65,536 nodes (and half of what the
    // blocks hold) have been handed out again: its cost, a walk over the
    // symbol table, stays in proportion to the parsing done.
    tree_collect_at = std::max<size_t>(TREE_COLLECT_MIN, tree_blocks.size() * TREE_BLOCK / 2);
}

tree_t *tree_icon(int64_t v, type_t *t)
{
    tree_t *e = tree_new(O_ICON);
    e->value = v;
    e->type = t;
    return e;
}

tree_t *tree_sym(sym_t *s)
{
    tree_t *e = tree_new(O_IDENT);
    e->sym = s;
    e->type = s->type ? s->type : type_plain(B_INT);
    return e;
}

tree_t *tree_copy(tree_t *e)
{
    if (!e)
        return nullptr;
    tree_t *c = tree_alloc();
    *c = *e;
    c->kept = false;
    c->left = tree_copy(e->left);
    c->right = tree_copy(e->right);
    return c;
}

static tree_t *tree_type_leaf(type_t *t)
{
    tree_t *e = tree_new(O_TYPE);
    e->type = t;
    return e;
}

// The depth of a node over its operands; beyond the bound the run stops.
static void tree_set_depth(tree_t *e)
{
    int below = e->left ? e->left->depth : 0;
    if (e->right && e->right->depth > below)
        below = e->right->depth;
    e->depth = below + 1;
    if (e->depth > TREE_MAX_DEPTH)
        msg_report(295);
}

static tree_t *tree_unary(int op, tree_t *l, type_t *t)
{
    tree_t *e = tree_new(op);
    e->left = l;
    e->type = t;
    tree_set_depth(e);
    return e;
}

static tree_t *tree_binary(int op, tree_t *l, tree_t *r, type_t *t)
{
    tree_t *e = tree_new(op);
    e->left = l;
    e->right = r;
    e->type = t;
    tree_set_depth(e);
    return e;
}

// ---------------------------------------------------------------------------
// conversions
// ---------------------------------------------------------------------------
// Value of v in an integer type of the given base code (wrap to its size).
int64_t expr_truncate(int64_t v, type_t *t)
{
    if (type_base_code(t) == B_BIT)   // its truth, as a value converted when the program runs
        return v != 0;
    uint32_t size = type_size(t);
    if (size == 0 || size >= 8)
        return v;
    int bits = 8 * (int)size;
    uint64_t mask = bits >= 64 ? ~0ull : (1ull << bits) - 1;
    uint64_t u = (uint64_t)v & mask;
    int b = type_base_code(t);
    bool is_signed = type_is_integer(t) && !(b & 1) && b != B_ENUM;
    if (is_signed && bits < 64 && (u >> (bits - 1)) & 1)
        return (int64_t)(u | ~mask);
    return (int64_t)u;
}

static bool expr_same_type(type_t *a, type_t *b)
{
    type_t *x = type_unfold(a), *y = type_unfold(b);
    if (x == y)
        return true;
    if (!x || !y || x->kind != y->kind || x->qual != y->qual)
        return false;
    if (x->kind == TY_BASE)
        return x->base == y->base && x->tag == y->tag;
    if (x->kind == TY_PTR)
        return expr_same_type(x->sub, y->sub);
    return type_compatible(x, y, false);
}

tree_t *expr_convert(tree_t *e, type_t *t)
{
    if (!e)
        return e;
    // a _Bool holds 1 for any value other than 0
    if (type_is_bool(t) && !type_is_bool(e->type)) {
        e = expr_decay(e);
        if (e->op == O_ICON)
            e = tree_icon(e->value != 0, type_plain(B_INT));
        else if (type_is_scalar(e->type))
            e = expr_make(O_NE, e, tree_icon(0, type_plain(B_INT)));
        if (!e)
            return e;
    }
    // A value has no qualifiers of its own: convert to the unqualified type.
    if (t->qual) {
        t = type_copy(t);
        t->qual = 0;
    }
    type_t *et = type_unfold(e->type);
    if (et && et->qual) {
        type_t *plain = type_copy(et);
        plain->qual = 0;
        if (expr_same_type(plain, t))
            return e;
    }
    if (expr_same_type(e->type, t))
        return e;
    if (e->op == O_ICON && e->type && !type_is_void(e->type) &&
        (type_is_integer(t) || type_is_ptr(t))) {
        tree_t *c = tree_icon(type_is_integer(t) ? expr_truncate(e->value, t) : e->value, t);
        return c;
    }
    return tree_binary(O_CONV, e, tree_type_leaf(t), t);
}

tree_t *expr_cast(tree_t *e, type_t *t)
{
    return expr_convert(e, t);
}

// A compound literal in a function is "initialisation ; object", the
// sequence naming the object: what is made of the object (its address, a
// member, an assignment to it) is made inside the sequence, which so stays
// the object's place.
static bool expr_is_literal(const tree_t *e)
{
    return e && e->op == O_SEQ && e->sym;
}

static tree_t *expr_inside(tree_t *literal, tree_t *made)
{
    if (!made)
        return nullptr;
    tree_t *seq = expr_sequence(literal->left, made);
    seq->sym = literal->sym;
    return seq;
}

tree_t *expr_sequence(tree_t *first, tree_t *then)
{
    return tree_binary(O_SEQ, first, then, then->type);
}

// Arrays and functions used as values become their address.
// A function of the printf family called with the features of `mask`:
// listed for the code generator, which has the library's printf built
// with them.
static void expr_printf_use(sym_t *s, uint32_t mask)
{
    s->printf_mask |= mask;
    for (sym_t *u : expr_printf_users)
        if (u == s)
            return;
    expr_printf_users.push_back(s);
}

tree_t *expr_decay(tree_t *e)
{
    if (!e)
        return e;
    type_t *t = type_unfold(e->type);
    if (expr_is_literal(e) && t && (t->kind == TY_ARRAY || t->kind == TY_FUNC))
        return expr_inside(e, expr_decay(e->right));
    if (t && t->kind == TY_ARRAY) {
        type_t *p = type_ptr(t->sub);
        if (e->op == O_DEREF) {
            // &U *U x is x itself, now pointing at the first element
            tree_t *x = tree_alloc();
            *x = *e->left;
            x->kept = false;
            x->type = p;
            return x;
        }
        return tree_unary(O_ADDR, e, p);
    }
    if (t && t->kind == TY_FUNC) {
        // calls through the pointer are seen by no check: the library's
        // function is built with every feature (the code generator says
        // what it cannot call that way)
        if (e->op == O_IDENT && (e->sym->flags & F_PRINTF))
            expr_printf_use(e->sym, expr_printf_va_list_mask());
        return tree_unary(O_ADDR, e, type_ptr(e->type));
    }
    return e;
}

int expr_promote_code(int b)
{
    if (b == B_BIT || b == B_ENUM || b == B_CHAR || b == B_SHORT)
        return B_INT;
    if (b == B_CHAR + 1 || b == B_SHORT + 1)
        return type_size(type_plain(b)) == type_size(type_plain(B_INT)) ? B_INT + 1 : B_INT;
    return b;
}

static bool expr_signed_int(type_t *t)
{
    int b = type_base_code(t);
    return type_is_integer(t) && (b == B_ENUM || !(b & 1)) && b != B_BIT;
}

// Brings an integer operand to an arithmetic target type, with the
// implicit signed-to-unsigned messages.
static tree_t *expr_arith_to(tree_t *e, int code, bool sign_row, tree_t *other)
{
    int b = type_base_code(e->type);
    if (b == code)
        return e;
    if (expr_signed_int(e->type) && (code & 1) && code < B_FLOAT) {
        if (!expr_is_constant(e)) {
            if (sign_row && other && expr_is_constant(other))
                msg_report(355);
            else
                msg_report(373);
        }
        if (type_size(e->type) < type_size(type_plain(code)))
            e = expr_convert(e, type_plain(code & ~1));
    }
    return expr_convert(e, type_plain(code));
}

static int expr_common_code(int a, int b)
{
    if (a == B_DOUBLE || b == B_DOUBLE)
        return B_DOUBLE;
    if (a == B_FLOAT || b == B_FLOAT)
        return B_FLOAT;
    a = expr_promote_code(a);
    b = expr_promote_code(b);
    return a > b ? a : b;
}

// ---------------------------------------------------------------------------
// pointer arithmetic
// ---------------------------------------------------------------------------
// The index type of arithmetic on a pointer: x, or the integer of the size
// a qualifier of the pointed-to level names.
static int expr_index_code(type_t *ptr, bool is_unsigned)
{
    type_t *p = type_unfold(ptr);
    uint32_t q = p && p->sub ? type_quals(p->sub) : 0;
    for (const qual_row_t &r : qual_table) {
        if (!r.letter || !(q & r.bit) || !r.number)
            continue;
        int code = r.number == 1 ? B_CHAR : r.number == 2 ? B_INT : r.number == 4 ? B_LONG
                 : r.number == 3 ? B_SHORTLONG : 0;
        if (!code)
            msg_report(293);
        return code | (is_unsigned ? 1 : 0);
    }
    return B_INDEX | (is_unsigned ? 1 : 0);
}

// The size of an array type as a tree of the given code: the size of its
// innermost element times each dimension. The code generator sizes what an
// array's address points at by its first scalar element, and a type leaf of
// an array type names only that element, so the dimensions are multiplied here.
static tree_t *expr_array_size(type_t *t, int code)
{
    type_t *tu = type_unfold(t);
    type_t *eu = type_unfold(tu->sub);
    tree_t *elem = eu && eu->kind == TY_ARRAY
                       ? expr_array_size(eu, code)
                       : tree_unary(O_SIZEOFT, tree_type_leaf(tu->sub), type_plain(code));
    tree_t *dim = tu->dim ? tu->dim : tree_icon(tu->count, type_plain(B_INDEX + 1));
    return tree_binary(O_MUL, elem, expr_convert(tree_copy(dim), type_plain(code)), type_plain(code));
}

// sizeof(*p) as a tree of the given code.
// The size of what p points at, in a tree; what has no size yet (a
// structure or enumeration before its body) is reported.
static tree_t *expr_pointee_size(tree_t *p, int code)
{
    type_t *pt = type_unfold(p->type);
    type_t *target = pt->sub;
    type_check_complete(target);
    if (type_is_array(target))
        return expr_array_size(target, code);
    return tree_unary(O_SIZEOF, tree_unary(O_DEREF, tree_copy(p), target), type_plain(code));
}

static tree_t *expr_scale(tree_t *p, tree_t *i)
{
    bool u = type_base_code(i->type) & 1;
    int code = expr_index_code(p->type, u);
    tree_t *n = expr_convert(i, type_plain(code));
    tree_t *prod = tree_binary(O_MUL, n, expr_pointee_size(p, code), type_plain(code));
    return tree_binary(O_CONV, prod, tree_type_leaf(type_plain(code)), type_plain(code));
}

// ---------------------------------------------------------------------------
// the node builder
// ---------------------------------------------------------------------------
static bool expr_lvalue(tree_t *e)
{
    if (!e)
        return false;
    if (e->op == O_IDENT)
        return e->sym->cls != C_ENUMCONST && !type_is_func(e->type) && !type_is_array(e->type);
    if (expr_is_literal(e))
        return expr_lvalue(e->right);
    return e->op == O_DEREF || (e->op == O_DOT && expr_lvalue(e->left)) ||
           (e->op == O_DOT && e->left->op == O_DEREF);
}

static void expr_check_modify(tree_t *l)
{
    if (!expr_lvalue(l) || type_is_void(l->type)) { // *p of a void pointer holds nothing
        msg_report(202);
        return;
    }
    if (type_is_ptr(l->type))
        return;
    uint32_t q = type_quals(l->type);
    for (const qual_row_t &r : qual_table)
        if (r.letter && (r.flags & 4) && (q & r.bit))
            msg_report(364, r.name.c_str());
}

static tree_t *expr_condition(tree_t *e)
{
    e = expr_decay(e);
    if (e && !type_is_scalar(e->type)) {
        msg_report(199);
        type_explain(e->type, nullptr);
    }
    return e;
}

// A null pointer constant: an integer constant expression of value 0, or
// one converted to void * (NULL as the headers define it). It converts to
// every pointer type, a function's address included.
static bool expr_null_pointer(tree_t *e)
{
    int64_t v;
    if (type_is_integer(e->type))
        return expr_value(e, &v) && v == 0;
    if (!type_is_void_ptr(e->type) || type_quals(type_unfold(e->type)->sub))
        return false;
    if (e->op == O_ICON) // (void *)0 folded
        return e->value == 0;
    return e->op == O_CONV && type_is_integer(e->left->type) && expr_value(e->left, &v) && v == 0;
}

// Bits of a constant: the fewest in which it is written without loss, as a
// signed or an unsigned number (-1 is all ones in any width, 200 fits a byte).
static int expr_value_bits(int64_t v)
{
    int b = 1;
    while (b < 64 && !(v >= -((int64_t)1 << (b - 1)) && v <= ((int64_t)1 << b) - 1))
        b++;
    return b;
}

// Bits of a type's storage, 1 for a bit (which has no size to ask for).
static int expr_type_bits(type_t *t)
{
    type_t *u = type_unfold(t);
    while (u && (u->kind == TY_ARRAY || u->kind == TY_FUNC))
        u = type_unfold(u->sub);
    if (u && u->kind != TY_PTR && u->base == B_BIT)
        return 1;
    return 8 * (int)type_size(t);
}

// Bits of an integer value that carry its information: cut to that many it
// loses nothing. Arithmetic keeps the widest operand's (a sum of two bytes
// stored in a byte wraps as the byte sum would, which is the program's
// intent), a mask or a shift right by a constant narrows it, a truth value
// is one bit; anything else counts its type's width.
static int expr_bits(tree_t *e)
{
    int64_t v;
    if (!e || !e->type)
        return 64;
    if (expr_value(e, &v))
        return expr_value_bits(v);
    int own = expr_type_bits(e->type);
    switch (e->op) {
    case O_CONV:
        return std::min(own, expr_bits(e->left));
    case O_AND:
        if (expr_value(e->right, &v) && v >= 0)
            return std::min(expr_bits(e->left), expr_value_bits(v));
        if (expr_value(e->left, &v) && v >= 0)
            return std::min(expr_bits(e->right), expr_value_bits(v));
        return std::min(own, std::max(expr_bits(e->left), expr_bits(e->right)));
    case O_OR: case O_XOR: case O_ADD: case O_SUB: case O_MUL:
        return std::min(own, std::max(expr_bits(e->left), expr_bits(e->right)));
    case O_NEG: case O_COMPL: case O_UPLUS: case O_SHL: case O_DIV: case O_MOD:
        return std::min(own, expr_bits(e->left));
    case O_SHR:
        if (expr_value(e->right, &v) && v > 0)
            return std::max(1, expr_bits(e->left) - (int)std::min<int64_t>(v, 64));
        return std::min(own, expr_bits(e->left));
    case O_LT: case O_GT: case O_LE: case O_GE: case O_EQ: case O_NE: case O_NOT: case O_LAND: case O_LOR:
        return 1;
    case O_SIZEOF: case O_SIZEOFT:   // the operand's size, when the value was not folded
        if (e->left && e->left->type && expr_type_bits(e->left->type) > 1)
            return std::min(own, expr_value_bits(expr_type_bits(e->left->type) / 8));
        return own;
    case O_QUEST:
        if (e->right && e->right->op == O_COLON)
            return std::min(own, std::max(expr_bits(e->right->left), expr_bits(e->right->right)));
        return own;
    case O_SEQ:
        return std::min(own, expr_bits(e->right));
    default:
        return own;
    }
}

// Warning 752 for a conversion the language makes on its own (assignment,
// initialiser, argument, return) from a wider integer to a narrower one,
// when the value may not fit; a cast says the program means it and is not
// converted here.
static void expr_check_narrowing(tree_t *r, type_t *target)
{
    // a bit is the truth of a value, not its low bits
    if (!type_is_integer(target) || !type_is_integer(r->type) || type_base_code(target) == B_BIT)
        return;
    int to = expr_type_bits(target);
    if (!to || to >= expr_type_bits(r->type))
        return;
    if (expr_bits(r) > to)
        msg_report(752);
}

// &a given where a pointer to a's elements is wanted (char *p = &buf): the
// & is redundant, a alone is that pointer, and the address is the same.
// Such an &a is given the type of a's decay, so it converts as a would.
static tree_t *expr_array_address_as_element(tree_t *r, type_t *target)
{
    type_t *rt = type_unfold(r->type);
    if (!r->array_address || !rt || rt->kind != TY_PTR || !type_is_array(rt->sub) ||
        type_is_void_ptr(target))
        return nullptr;
    type_t *elem = type_ptr(type_unfold(rt->sub)->sub);
    if (type_ptr_assignable(target, r->type) || !type_ptr_assignable(target, elem))
        return nullptr;
    tree_t *decayed = tree_alloc();
    *decayed = *r;
    decayed->kept = false;
    decayed->array_address = false;
    decayed->type = elem;
    return decayed;
}

tree_t *expr_to_type(tree_t *r, type_t *target)
{
    r = expr_decay(r);
    // any scalar, pointers too, is a truth value for a _Bool: nothing is lost
    if (type_is_bool(target) && type_is_scalar(r->type))
        return expr_convert(r, target);
    if (type_is_ptr(target) && (type_is_ptr(r->type) || type_is_integer(r->type))) {
        if (tree_t *decayed = expr_array_address_as_element(r, target)) {
            msg_report(362);
            r = decayed;
        } else if (!expr_null_pointer(r) && !(type_is_ptr(r->type) && type_ptr_assignable(target, r->type))) {
            msg_report(359);
            type_explain(target, r->type);
        }
    } else if (type_is_ptr(target)) { // a floating value, a struct or a void expression
        msg_report(type_is_void(r->type) ? 206 : 209);
        type_explain(target, r->type);
        return r;
    } else if (type_is_arith(target) && !type_is_arith(r->type)) {
        if (type_is_void(r->type))
            msg_report(206);
        else
            msg_report(209);
        type_explain(target, r->type);
        return r;
    } else if (type_is_aggregate(target) && !type_compatible(target, r->type, true)) {
        msg_report(209);
        type_explain(target, r->type);
        return r;
    }
    expr_check_narrowing(r, target);
    return expr_convert(r, target);
}

static tree_t *expr_arith(int op, tree_t *l, tree_t *r, bool sign_row)
{
    int code = expr_common_code(type_base_code(l->type), type_base_code(r->type));
    tree_t *lc = expr_arith_to(l, code, sign_row, r);
    tree_t *rc = expr_arith_to(r, code, sign_row, l);
    return tree_binary(op, lc, rc, type_plain(code));
}

// The pointer operands of a comparison. Equality takes two pointers one of
// which converts to the other, or a pointer and a null pointer constant; an
// order takes two pointers to objects of one type (an address and NULL, a
// void * and another pointer, or two functions are not ordered).
static void expr_pointer_compare(int op, tree_t **l, tree_t **r)
{
    bool lp = type_is_ptr((*l)->type), rp = type_is_ptr((*r)->type);
    bool equality = op == O_EQ || op == O_NE;
    bool ln = expr_null_pointer(*l), rn = expr_null_pointer(*r);
    if (lp && rp && (!equality || (!ln && !rn))) {
        // p == &buf compares p with buf
        for (tree_t **side : {l, r})
            if (tree_t *decayed = expr_array_address_as_element(*side, (side == l ? *r : *l)->type)) {
                msg_report(362);
                *side = decayed;
            }
        bool ordered = equality || (type_is_void_ptr((*l)->type) == type_is_void_ptr((*r)->type) &&
                                    !type_is_func(type_unfold((*l)->type)->sub));
        if (!ordered || (!type_ptr_assignable((*l)->type, (*r)->type) &&
                         !type_ptr_assignable((*r)->type, (*l)->type))) {
            msg_report(366, op_spelling[op - O_START]);
            type_explain((*l)->type, (*r)->type);
        }
        return;
    }
    bool null_against_pointer = rp ? ln || (lp && rn) : rn;
    if (!equality || !null_against_pointer) {
        msg_report(209);
        type_explain((*l)->type, (*r)->type);
    } else if (lp && rn) {
        *r = expr_convert(*r, (*l)->type);
    } else {
        *l = expr_convert(*l, (*r)->type);
    }
}

static tree_t *expr_binary_op(int op, tree_t *l, tree_t *r)
{
    l = expr_decay(l);
    r = expr_decay(r);
    bool lp = type_is_ptr(l->type), rp = type_is_ptr(r->type);
    if (type_is_void(l->type) || type_is_void(r->type)) {
        msg_report(206);
        return nullptr;
    }
    switch (op) {
    case O_ADD:
        if (rp && !lp)
            std::swap(l, r), std::swap(lp, rp);
        if (lp && type_is_integer(r->type))
            return tree_binary(O_ADD, l, expr_scale(l, r), l->type);
        break;
    case O_SUB:
        if (lp && type_is_integer(r->type))
            return tree_binary(O_SUB, l, expr_scale(l, r), l->type);
        if (lp && rp) {
            if (!type_ptr_similar(l->type, r->type)) {
                msg_report(208, "-");
                type_explain(l->type, r->type);
            }
            type_t *x = type_plain(B_INDEX);
            tree_t *d = tree_binary(O_SUB, expr_convert(l, x), expr_convert(r, x), x);
            return tree_binary(O_DIV, d, expr_pointee_size(l, B_INDEX), x);
        }
        break;
    case O_LT: case O_GT: case O_LE: case O_GE: case O_EQ: case O_NE: {
        type_t *it = type_plain(B_INT);
        if (lp || rp) {
            expr_pointer_compare(op, &l, &r);
            return tree_binary(op, l, r, it);
        }
        tree_t *n = expr_arith(op, l, r, op <= O_GE);
        n->type = it;
        return n;
    }
    case O_LAND: case O_LOR:
        return tree_binary(op, expr_condition(l), expr_condition(r), type_plain(B_INT));
    case O_SHL: case O_SHR: {
        if (!type_is_integer(l->type) || !type_is_integer(r->type)) {
            msg_report(205);
            return nullptr;
        }
        int code = expr_promote_code(type_base_code(l->type));
        tree_t *lc = expr_arith_to(l, code, false, nullptr);
        return tree_binary(op, lc, expr_convert(r, type_plain(B_INT)), type_plain(code));
    }
    default:
        break;
    }
    if (lp || rp) {
        msg_report(207, op_spelling[op - O_START]);
        return nullptr;
    }
    bool integral = op == O_MOD || op == O_AND || op == O_OR || op == O_XOR;
    if (integral && (!type_is_integer(l->type) || !type_is_integer(r->type))) {
        msg_report(205);
        return nullptr;
    }
    if (!type_is_arith(l->type) || !type_is_arith(r->type)) {
        msg_report(207, op_spelling[op - O_START]);
        return nullptr;
    }
    return expr_arith(op, l, r, op == O_DIV || op == O_MOD);
}

// Whether an integer constant's value lies in an integer type's range.
static bool expr_constant_fits(tree_t *e, type_t *t)
{
    if (!e || e->op != O_ICON || !type_is_integer(t))
        return false;
    uint32_t bits = 8 * type_size(t);
    if (bits == 0 || bits >= 64)
        return bits != 0;
    bool is_unsigned = type_base_code(t) & 1;
    int64_t lo = is_unsigned ? 0 : -((int64_t)1 << (bits - 1));
    int64_t hi = is_unsigned ? ((int64_t)1 << bits) - 1 : ((int64_t)1 << (bits - 1)) - 1;
    return e->value >= lo && e->value <= hi;
}

// Whether an expression can be evaluated twice with the effect of once:
// no call, assignment, increment or decrement in it.
static bool expr_repeatable(const tree_t *e)
{
    if (!e || e->op == O_SIZEOF || e->op == O_SIZEOFT)
        return true;
    if (e->op == O_CALL || e->op == O_INC || e->op == O_DEC || (e->op >= O_ASSIGN && e->op <= O_ASOR))
        return false;
    return expr_repeatable(e->left) && expr_repeatable(e->right);
}

// The conditional "c ? a : b" of two values of type t.
static tree_t *expr_choose(tree_t *c, tree_t *a, tree_t *b, type_t *t)
{
    return tree_binary(O_QUEST, expr_condition(c), tree_binary(O_COLON, a, b, t), t);
}

// b++ and b-- of _Bool objects, each with the assignment it is when its
// value is not used (b = 1, b = !b).
static std::map<const tree_t *, tree_t *> expr_bool_unused;

tree_t *expr_discard(tree_t *e)
{
    auto plain = expr_bool_unused.find(e);
    return plain == expr_bool_unused.end() ? e : plain->second;
}

// b op c of a _Bool's value b and a constant, in int: false when it is not
// worked out here (a division by 0, a shift past the width).
static bool expr_bool_fold(int op, int64_t b, int64_t c, int64_t *v)
{
    switch (op) {
    case O_ASADD: *v = b + c; return true;
    case O_ASSUB: *v = b - c; return true;
    case O_ASMUL: *v = b * c; return true;
    case O_ASAND: *v = b & c; return true;
    case O_ASOR: *v = b | c; return true;
    case O_ASXOR: *v = b ^ c; return true;
    case O_ASDIV: case O_ASMOD:
        if (c == 0)
            return false;
        *v = op == O_ASDIV ? b / c : b % c;
        return true;
    case O_ASSHL: case O_ASSHR:
        if (c < 0 || c > 15)
            return false;
        *v = op == O_ASSHL ? b << c : b >> c;
        return true;
    default:
        return false;
    }
}

// "b op= r", "++b", "b++" of a _Bool b: it takes the truth of the result
// (b += 2 is 1, --b and b-- make 1 of 0 and 0 of 1); b++ and b-- give the
// value b had. With a constant r the result is 0, 1, b or !b, chosen here.
// A place with side effects is named once, through a pointer of the frame
// (of a bit-field, which has no address, to its structure).
static tree_t *expr_bool_update(int op, tree_t *l, tree_t *r)
{
    tree_t *set = nullptr;
    if (!expr_repeatable(l)) {
        bool field = l->op == O_DOT && l->sym && (l->sym->flags & F_BITFIELD);
        tree_t *named = field ? l->left : l;
        if (field && !expr_lvalue(named))   // (refused as no lvalue)
            return nullptr;
        if (!decl_function) {
            msg_report(1812);
            return nullptr;
        }
        sym_t *p = sym_new_anonymous();
        p->cls = K_AUTO;
        p->type = type_ptr(named->type);
        p->flags |= F_TYPED;
        p->decl_line = (int)lex_line;
        p->decl_file = lex_file;
        ic_var(p, nullptr);
        set = expr_assign(tree_sym(p), expr_make(O_ADDR, named, nullptr));
        tree_t *d = expr_make(O_DEREF, tree_sym(p), nullptr);
        if (!set || !d)
            return nullptr;
        if (field)
            l->left = d;
        else
            l = d;
    }
    tree_t *e;
    type_t *t = l->type;
    auto assign = [&](int v) { return expr_assign(tree_copy(l), tree_icon(v, type_plain(B_INT))); };
    int64_t v0 = 0, v1 = 0;
    if (op == O_INC || op == O_DEC) {
        tree_t *plain = op == O_INC ? assign(1) : expr_assign(tree_copy(l), expr_make(O_NOT, tree_copy(l), nullptr));
        if (op == O_INC)   // b++: b ? 1 : (b = 1, 0)
            e = expr_choose(tree_copy(l), tree_icon(1, t), expr_sequence(assign(1), tree_icon(0, t)), t);
        else   // b--: b ? (b = 0, 1) : (b = 1, 0)
            e = expr_choose(tree_copy(l), expr_sequence(assign(0), tree_icon(1, t)),
                            expr_sequence(assign(1), tree_icon(0, t)), t);
        if (set) {
            e = expr_sequence(set, e);
            plain = expr_sequence(tree_copy(set), plain);
        }
        expr_bool_unused[e] = plain;
        return e;
    } else if (r && r->op == O_ICON && expr_bool_fold(op, 0, r->value, &v0) && expr_bool_fold(op, 1, r->value, &v1)) {
        v0 = v0 != 0;
        v1 = v1 != 0;
        tree_t *value = v0 == v1 ? tree_icon(v0, type_plain(B_INT))
                      : v1 ? tree_copy(l) : expr_make(O_NOT, tree_copy(l), nullptr);
        e = expr_assign(l, value);
    } else {
        static const int plain[][2] = {{O_ASADD, O_ADD}, {O_ASSUB, O_SUB}, {O_ASMUL, O_MUL}, {O_ASDIV, O_DIV},
                                       {O_ASMOD, O_MOD}, {O_ASSHR, O_SHR}, {O_ASSHL, O_SHL}, {O_ASAND, O_AND},
                                       {O_ASXOR, O_XOR}, {O_ASOR, O_OR}};
        int bop = 0;
        for (const auto &row : plain)
            if (row[0] == op)
                bop = row[1];
        tree_t *value = expr_make(bop, tree_copy(l), r);
        e = value ? expr_assign(l, value) : nullptr;
    }
    return set && e ? expr_sequence(set, e) : e;
}

static tree_t *expr_assign_op(int op, tree_t *l, tree_t *r)
{
    if (expr_is_literal(l))
        return expr_inside(l, expr_assign_op(op, l->right, r));
    if (expr_is_literal(r) && type_is_aggregate(r->type))
        return expr_inside(r, expr_assign_op(op, l, r->right));
    expr_check_modify(l);
    if (op != O_ASSIGN && type_is_bool(l->type))
        return expr_bool_update(op, l, r);
    if (op == O_ASSIGN)
        return tree_binary(O_ASSIGN, l, expr_to_type(r, l->type), l->type);
    r = expr_decay(r);
    if (type_is_ptr(l->type) && (op == O_ASADD || op == O_ASSUB || op == O_INC || op == O_DEC)) {
        if (!type_is_integer(r->type)) {
            msg_report(209);
            return nullptr;
        }
        return tree_binary(op, l, expr_scale(l, r), l->type);
    }
    bool integral = op == O_ASMOD || op == O_ASAND || op == O_ASOR || op == O_ASXOR ||
                    op == O_ASSHL || op == O_ASSHR;
    if (!type_is_arith(l->type) || !type_is_arith(r->type) ||
        (integral && (!type_is_integer(l->type) || !type_is_integer(r->type)))) {
        if (integral)
            msg_report(205);
        else
            msg_report(207, op_spelling[op - O_START]);
        return nullptr;
    }
    if (op == O_ASSHL || op == O_ASSHR)
        return tree_binary(op, l, expr_convert(r, type_plain(B_INT)), l->type);
    // x op= y stores x op y into x: the bits of y above x's width are lost
    // where the operation carries them into the result (a mask, a quotient
    // or a remainder is never wider than x)
    if (op == O_ASADD || op == O_ASSUB || op == O_ASMUL || op == O_ASOR || op == O_ASXOR)
        expr_check_narrowing(r, l->type);
    // x op= y is x = x op y done in the operands' common type. y converted to
    // x's type gives the same result for + - * & | ^ of integers (the bits
    // kept depend only on the bits kept of the operands), but a quotient or
    // remainder only when x's type holds y's value in the same signedness,
    // and nothing with a floating operand of another type: y then keeps the
    // common type (u /= s, i /= 2.5, s %= 255).
    int lc = type_base_code(l->type), rc = type_base_code(r->type);
    bool floating = lc == B_FLOAT || lc == B_DOUBLE || rc == B_FLOAT || rc == B_DOUBLE;
    bool division = op == O_ASDIV || op == O_ASMOD;
    // a signed x and an unsigned common type: the division is unsigned, on
    // x's value made unsigned, whatever y's value is
    bool unsigned_over_signed = !floating && !(lc & 1) && (expr_common_code(lc, rc) & 1);
    // b &= y, b |= y and b ^= y of a bit take y as a bit (its truth), as the
    // compound assignment converts its right operand to the left one's
    // type; made as b = b op (bit)y, which the code generator compiles
    // whatever y is (a bit is a named object: read twice, it has no side
    // effects)
    if (lc == B_BIT && rc != B_BIT && (op == O_ASAND || op == O_ASOR || op == O_ASXOR)) {
        tree_t *bit = expr_to_type(r, l->type);
        int plain = op == O_ASAND ? O_AND : op == O_ASOR ? O_OR : O_XOR;
        tree_t *value = bit ? expr_make(plain, tree_copy(l), bit) : nullptr;
        return value ? tree_binary(O_ASSIGN, l, expr_to_type(value, l->type), l->type) : nullptr;
    }
    if ((floating && lc != rc) ||
        (division && lc != rc && (!expr_constant_fits(r, l->type) || unsigned_over_signed)))
        return tree_binary(op, l, expr_convert(r, type_plain(expr_common_code(lc, rc))), l->type);
    return tree_binary(op, l, expr_convert(r, l->type), l->type);
}

// The unary and assignment rows that take their operand as it stands but
// are not marked for bits: a bit there is an error, not an int.
static bool expr_bit_illegal(int op)
{
    switch (op) {
    case O_ADDR: case O_NEG: case O_UPLUS: case O_ASADD: case O_INC: case O_ASSUB: case O_DEC:
    case O_ASMUL: case O_ASDIV: case O_ASMOD: case O_ASSHR: case O_ASSHL:
        return true;
    default:
        return false;
    }
}

tree_t *expr_make(int op, tree_t *l, tree_t *r)
{
    if (!l || (!r && op != O_NOT && op != O_NEG && op != O_UPLUS && op != O_COMPL &&
                op != O_DEREF && op != O_ADDR && op != O_SIZEOF))
        return nullptr;
    if (opt.bit_type && type_base_code(l->type) == B_BIT && !type_is_ptr(l->type)) {
        if (op == O_COMPL)
            op = O_NOT; // the complement of one bit is its negation
        if (expr_bit_illegal(op)) {
            msg_report(203);
            return nullptr;
        }
    }
    switch (op) {
    case O_ASSIGN: case O_ASADD: case O_ASSUB: case O_ASMUL: case O_ASDIV: case O_ASMOD:
    case O_ASSHR: case O_ASSHL: case O_ASAND: case O_ASXOR: case O_ASOR: case O_INC: case O_DEC:
        return expr_assign_op(op, l, r);
    case O_NOT:
        return tree_unary(O_NOT, expr_condition(l), type_plain(B_INT));
    case O_NEG: case O_UPLUS: case O_COMPL: {
        l = expr_decay(l);
        if (!type_is_arith(l->type) || (op == O_COMPL && !type_is_integer(l->type))) {
            if (op == O_COMPL)
                msg_report(205);
            else
                msg_report(207, op_spelling[op - O_START]);
            return nullptr;
        }
        int code = expr_promote_code(type_base_code(l->type));
        l = expr_arith_to(l, code, false, nullptr);
        if (l->op == O_ICON && op != O_UPLUS) {
            int64_t v = op == O_NEG ? (int64_t)(0 - (uint64_t)l->value) : ~l->value;
            return tree_icon(expr_truncate(v, l->type), l->type);
        }
        return tree_unary(op, l, l->type);
    }
    case O_DEREF: {
        l = expr_decay(l);
        type_t *t = type_unfold(l->type);
        if (!t || t->kind != TY_PTR) {
            msg_report(981);
            type_explain(l->type, nullptr);
            return nullptr;
        }
        if (type_base_code(t->sub) == B_ENUM)   // an enumeration's value needs its body (260)
            type_check_complete(t->sub);
        // *&x is x; but an array decayed to &a gives its first element, of
        // the element type, not the array again (*a, *s.m, *arr2)
        if (l->op == O_ADDR && !type_is_func(t->sub) && !type_is_array(l->left->type))
            return l->left;
        return tree_unary(O_DEREF, l, t->sub);
    }
    case O_ADDR: {
        if (expr_is_literal(l))
            return expr_inside(l, expr_make(O_ADDR, l->right, nullptr));
        if (l->op == O_IDENT && (l->sym->flags & F_REGISTER))
            msg_report(200);
        // &a is the address of the whole array, a pointer to it: &a + 1
        // steps over the array and *&a is the array again. The address
        // itself is the first element's, so the trees are those of a's
        // decay; only the type differs.
        if (type_is_array(l->type)) {
            tree_t *a = expr_decay(l);
            a->type = type_ptr(l->type);
            a->array_address = true;
            return a;
        }
        if (type_is_func(l->type)) {
            msg_report(363);
            return expr_decay(l);
        }
        if (l->op == O_DEREF)
            return l->left;
        if (!expr_lvalue(l) || (l->op == O_DOT && l->sym && (l->sym->flags & F_BITFIELD))) {
            msg_report(201);
            return nullptr;
        }
        return tree_unary(O_ADDR, l, type_ptr(l->type));
    }
    default:
        return expr_binary_op(op, l, r);
    }
}

tree_t *expr_assign(tree_t *target, tree_t *value)
{
    return expr_make(O_ASSIGN, target, value);
}

tree_t *expr_bool(tree_t *e)
{
    return expr_condition(e);
}

// ---------------------------------------------------------------------------
// the reader
// ---------------------------------------------------------------------------
static void expr_enter()
{
    if (++expr_depth > 100)
        msg_report(295);
}

static bool expr_is_delay_macro(const std::string &name)
{
    return name == "__delay_ms" || name == "__delay_us";
}

static tree_t *expr_string();

// "( type-name )" after sizeof or _Alignof: true with the type read (194
// when its ")" is missing) when a type starts inside the parenthesis; false
// with the tokens put back where an expression follows instead.
static bool expr_paren_type(type_t **out)
{
    if (lex_next() != O_LPAREN) {
        lex_unget();
        return false;
    }
    token_t paren = tok;
    lex_next();
    bool is_type = type_is_decl_start();
    lex_unget();
    if (!is_type) {
        tok = paren;
        lex_unget();
        return false;
    }
    *out = type_name();
    if (lex_next() != O_RPAREN) {
        msg_report(194);
        lex_unget();
    }
    return true;
}

// _Alignof(type): every object here lies at any byte address (no type asks
// for more), so the alignment of a complete type is 1. The operand is
// checked as sizeof checks it; an expression is taken too, as compilers do.
static tree_t *expr_alignof()
{
    type_t *st = type_plain(type_size_code());
    type_t *t = nullptr;
    expr_paren_type(&t);
    if (!t) {
        tree_t *e = expr_unary();
        t = e ? e->type : nullptr;
    }
    if (t)
        expr_check_sized(t, nullptr);
    return tree_icon(1, st);
}

// _Generic(e, type: value, ..., default: value): the value whose type is
// the type e's value has (no qualifiers, an array as a pointer to its first
// element), else the default; e and the values not chosen are read but never
// evaluated. Plain char is unsigned char here, so two associations that
// differ only there cannot be told apart: refused rather than guessed.
static tree_t *expr_generic()
{
    if (!lex_expect(O_LPAREN, "("))
        return nullptr;
    tree_t *ctl = expr_parse(EC_INIT);
    type_t *ct = ctl ? expr_decay(ctl)->type : nullptr;
    tree_t *chosen = nullptr, *fallback = nullptr;
    int matches = 0;
    while (lex_next() == O_ARG) {
        bool is_default = lex_next() == K_DEFAULT;
        type_t *t = nullptr;
        if (!is_default) {
            lex_unget();
            t = type_name();
        }
        if (lex_next() != O_COLON) {
            msg_report(320);
            lex_unget();
        }
        tree_t *v = expr_parse(EC_INIT);
        if (is_default) {
            fallback = v;
        } else if (ct && t && type_compatible(ct, t, false) && !(type_quals(t) & 3)) {
            matches++;
            chosen = v;
        }
    }
    if (tok.code != O_RPAREN) {
        msg_report(194);
        lex_unget();
    }
    if (matches > 1)
        msg_report(1843);
    else if (!chosen && !fallback && ct)
        msg_report(1844, type_english(ct).c_str());
    tree_t *e = chosen ? chosen : fallback;
    return e ? e : tree_icon(0, type_plain(B_INT));
}

static tree_t *expr_identifier()
{
    sym_t *s = tok.sym;
    if ((!s || s->cls == C_NONE) && tok.text == "_Generic")
        return expr_generic();
    if ((!s || s->cls == C_NONE) && (tok.text == "_Alignof" || tok.text == "__alignof__"))
        return expr_alignof();
    // __func__, not declared otherwise, is the function's name: a string
    // of constant characters, as the array C makes of it is (__FUNCTION__
    // and __PRETTY_FUNCTION__ as other compilers' users write it)
    if ((!s || s->cls == C_NONE) && decl_function &&
        (tok.text == "__func__" || tok.text == "__FUNCTION__" || tok.text == "__PRETTY_FUNCTION__")) {
        tok.text = decl_function->name;
        tok.wide = false;
        return expr_string();
    }
    if (!s || s->cls == C_NONE) {
        if (lex_peek() == O_LPAREN) {
            // the delay macros of <zeph.h> exist only where the clock is
            // known: without it their use is a call of an unknown function
            type_t *f = type_new(TY_FUNC);
            f->sub = type_base(B_INT);
            if (expr_is_delay_macro(tok.text)) {
                msg_report(1762, tok.text.c_str());
                // the macro's own shape, so that nothing more is said of it
                f->sub = type_base(B_VOID);
                f->proto = new proto_t;
                f->proto->entries.push_back(type_base(B_LONG + 1));
            } else {
                msg_report(361);
            }
            int saved = sym_level;
            sym_level = 0;
            s = sym_declare(sym_new(tok.text, 0), K_EXTERN, f, nullptr);
            sym_level = saved;
        } else {
            msg_report(192, tok.text.c_str());
            s = sym_declare(sym_new(tok.text, sym_level), K_EXTERN, type_base(B_INT), nullptr);
            s->flags |= F_DEFINED;
        }
    } else if (s->cls == K_TYPEDEF || s->cls == C_STRUCT || s->cls == C_UNION ||
               s->cls == C_ENUM || s->cls == C_MEMBER || s->cls == C_LABEL) {
        msg_report(193, s->name.c_str());
    }
    s->flags |= F_USED;
    return tree_sym(s);
}

// A wide string literal: an unnamed static array of wchar_t (the 16-bit
// unsigned int) holding its characters and a zero, with the qualifiers of
// string literals, defined where it stands; named as an array, it decays
// where its value is used and sizeof measures it.
static tree_t *expr_wide_string()
{
    type_t *w = type_base(B_INT + 1);
    w->qual = lex_string_qual;
    type_t *a = type_new(TY_ARRAY);
    a->sub = w;
    a->count = (uint32_t)tok.wchars.size() + 1;
    sym_t *s = sym_new_anonymous();
    s->cls = K_STATIC;
    s->type = a;
    s->flags |= F_TYPED | F_DEFINED | F_INITIALISED;
    s->decl_line = (int)lex_line;
    s->decl_file = lex_file;
    ic_var(s, nullptr);
    ic_marker(out_body);
    std::string lines;
    for (uint32_t c : tok.wchars)
        lines += "-> " + std::to_string(c) + " `ui\n";
    fprintf(out_body, "[i %s\n:U ..\n%s-> 0 `ui\n..\n]\n", ic_name(s).c_str(), lines.c_str());
    return tree_sym(s);
}

static tree_t *expr_string()
{
    if (tok.wide)
        return expr_wide_string();
    std::string bytes = tok.text;
    tree_t *e = tree_new(O_STRING);
    e->value = ic_string_store(bytes, lex_string_qual);
    e->length = (int)bytes.size() + 1;
    e->squal = lex_string_qual;
    e->text = bytes;
    type_t *c = type_base(opt.unsigned_char ? B_CHAR + 1 : B_CHAR);
    c->qual = lex_string_qual;
    e->type = type_ptr(c);
    return e;
}

// What sizeof cannot measure: a function, void, a struct or union without
// its body, a bit-field (e, when given, is the operand expression).
static void expr_check_sized(type_t *t, tree_t *e)
{
    if (type_is_func(t))
        msg_report(1530);
    else if (type_is_void(t))
        msg_report(206);
    else if (e && e->op == O_DOT && e->sym && (e->sym->flags & F_BITFIELD))
        msg_report(1531);
    else
        type_check_complete(t);
}

static tree_t *expr_sizeof()
{
    type_t *st = type_plain(type_size_code());
    type_t *t = nullptr;
    if (expr_paren_type(&t)) {
        if (type_base_code(t) == B_BIT)
            msg_report(211);
        expr_check_sized(t, nullptr);
        type_t *tu = type_unfold(t);
        if (tu && tu->kind == TY_ARRAY && (tu->dim || tu->count)) // int[3][4]
            return expr_array_size(tu, type_base_code(st));
        return tree_unary(O_SIZEOFT, tree_type_leaf(t), st);
    }
    tree_t *e = expr_unary();
    if (!e)
        return nullptr;
    if (type_base_code(e->type) == B_BIT)
        msg_report(211);
    expr_check_sized(e->type, e);
    // a string literal is an array of its characters and the zero after them
    if (e->op == O_STRING) {
        int64_t n = e->length;
        return tree_icon(n, st);
    }
    // a comma's value is its right operand's, decayed: measured by that type
    // (the operands are not evaluated)
    if (e->op == O_SEQ) {
        type_t *t = e->type;
        return tree_unary(O_SIZEOFT, tree_type_leaf(t), st);
    }
    if (e->op == O_IDENT && type_is_array(e->type) && !(e->sym->flags & F_WRITTEN)) {
        type_t *t = e->type;
        tree_t *dim = t->dim;
        int64_t v;
        if (!dim && !t->count) {
            msg_report(353, e->sym->name.c_str());
            return tree_icon(0, st);
        }
        if (dim && expr_value(dim, &v) && v == 0) {
            msg_report(353, e->sym->name.c_str());
            return tree_icon(0, st);
        }
        return expr_array_size(t, type_base_code(st));
    }
    // an array reached through its address (*a, a[i], p->m[i]) is measured
    // by its type, not by what the address points at
    if (e->op == O_DEREF && type_is_array(e->type))
        return expr_array_size(e->type, type_base_code(st));
    return tree_unary(O_SIZEOF, e, st);
}

// __builtin_unique_id("name", n) and __builtin_enum_label("name", n): the
// global label name<n> defined where the call stands; the value is n.
bool expr_global_label(int64_t *n)
{
    if (lex_next() != O_LPAREN) {
        msg_report(317);
        lex_unget();
        return false;
    }
    if (lex_next() != O_STRING) {
        msg_report(318);
        lex_unget();
        return false;
    }
    std::string name = tok.text;
    if (lex_next() != O_ARG) {
        msg_report(372);
        lex_unget();
        return false;
    }
    if (lex_next() != O_ICON) {
        msg_report(265);
        lex_unget();
        return false;
    }
    *n = tok.value;
    if (lex_next() != O_RPAREN) {
        msg_report(194);
        lex_unget();
    }
    ic_marker(out_body);
    fprintf(out_body, "[; GLOBAL %s%ld ;#\n[; %s%ld: ;#\n", name.c_str(), (long)*n, name.c_str(),
            (long)*n);
    return true;
}

static tree_t *expr_primary()
{
    int c = lex_next();
    switch (c) {
    case O_UNIQUE: {
        int64_t n;
        return expr_global_label(&n) ? tree_icon(n, type_plain(B_INT)) : nullptr;
    }
    case O_IDENT:
        return expr_identifier();
    case O_ICON:
        return tree_icon(tok.value, type_plain(tok.ctype));
    case O_FCON: {
        tree_t *e = tree_new(O_FCON);
        e->text = tok.text;
        e->type = type_plain(tok.ctype);
        return e;
    }
    case O_STRING:
        return expr_string();
    case O_LPAREN: {
        // A parenthesis holds one place of the reader's bound, as one entry
        // of an operator stack would: the unary level that led here already
        // counted it, so the expression inside starts level with it.
        expr_depth--;
        tree_t *e = expr_comma();
        expr_depth++;
        if (lex_next() != O_RPAREN) {
            msg_report(194);
            lex_unget();
        }
        return e;
    }
    default:
        msg_report(195);
        lex_unget();
        return nullptr;
    }
}

// Wraps the fixed arguments of a varargs call in "(.", chains the
// arguments to the left with "," and puts the marker row in front.
static tree_t *expr_call_args(std::vector<tree_t *> &args, proto_t *p)
{
    if (args.empty())
        return tree_new(O_EOL);
    size_t fixed = p && p->varargs() ? p->entries.size() - 1 : args.size();
    tree_t *chain = nullptr;
    for (size_t i = 0; i < args.size(); i++) {
        if (!chain) {
            chain = args[i];
        } else {
            chain = tree_binary(O_ARG, chain, args[i], type_plain(B_VOID));
        }
        if (i + 1 == fixed && fixed < args.size() && p && p->varargs())
            chain = tree_unary(O_VARG, chain, type_plain(B_VOID));
    }
    return chain;
}

// A pointer argument of a printf-style function in its "..." part points at
// data with the qualifiers named by #pragma printf_check.
static tree_t *expr_format_pointer(tree_t *a, uint32_t qual)
{
    type_t *p = type_unfold(a->type);
    type_t *to = type_copy(type_unfold(p->sub));
    to->qual |= qual;
    return expr_convert(a, type_ptr(to));
}

static tree_t *expr_call(tree_t *fn)
{
    type_t *ft = type_unfold(fn->type);
    if (ft && ft->kind == TY_PTR && type_is_func(ft->sub)) {
        fn = tree_unary(O_DEREF, fn, ft->sub);
        ft = type_unfold(ft->sub);
    }
    if (!ft || ft->kind != TY_FUNC) {
        msg_report(183);
        type_explain(fn->type, nullptr);
        ft = nullptr;
    } else if (qual_role.interrupt && (ft->qual & qual_role.interrupt)) {
        msg_report(184);
    }
    if (fn->op == O_IDENT && decl_function)
        fi_line("%s %d\n", fn->sym->name.c_str(), (int)lex_line);
    proto_t *p = ft ? ft->proto : nullptr;
    std::vector<tree_t *> args;
    if (lex_next() != O_RPAREN) {
        lex_unget();
        for (;;) {
            tree_t *a = expr_parse(EC_INIT);
            if (a) {
                a = expr_decay(a);
                size_t k = args.size();
                if (p && p->is_void()) {
                    if (k == 0)
                        msg_report(185);
                } else if (p && k < p->entries.size() && p->entries[k]->base != B_VARARGS) {
                    a = expr_to_type(a, p->entries[k]);
                } else {
                    if (p && !p->varargs() && k == p->entries.size())
                        msg_report(186);
                    int b = type_base_code(a->type);
                    if (b == B_BIT && !type_is_ptr(a->type))   // a bit promotes to int, as a _Bool does
                        a = expr_convert(a, type_plain(B_INT));
                    else if (type_is_integer(a->type) && (b == B_ENUM || type_size(a->type) < type_size(type_plain(B_INT))))
                        a = expr_convert(a, type_plain(expr_promote_code(b)));
                    else if (b == B_FLOAT)
                        a = expr_convert(a, type_plain(B_DOUBLE));
                    else if (type_is_ptr(a->type) && fn->op == O_IDENT && fn->sym->format_qual)
                        a = expr_format_pointer(a, fn->sym->format_qual);
                }
                args.push_back(a);
            }
            if (lex_next() != O_ARG)
                break;
        }
        if (tok.code != O_RPAREN) {
            msg_report(194);
            lex_unget();
        }
    }
    if (p && !p->is_void()) {
        size_t fixed = p->varargs() ? p->entries.size() - 1 : p->entries.size();
        if (args.size() < fixed)
            msg_report(187);
    }
    tree_t *list = expr_call_args(args, p);
    int markers = 0;
    if (p && !p->is_void())
        markers = (int)p->entries.size() - (p->varargs() ? 2 : 0);
    if (markers > 0)
        list = tree_unary(O_MARK1 + (markers > 4 ? 3 : markers - 1), list, type_plain(B_VOID));
    if (p && p->varargs() && !(fn->op == O_IDENT && (fn->sym->flags & F_PRINTF)))
        printf_va_count(args);
    if (fn->op == O_IDENT && (fn->sym->flags & F_PRINTF) && p) {
        if (p->varargs()) {
            size_t fixed = p->entries.size() - 1;
            tree_t *format = fixed >= 1 && args.size() >= fixed ? args[fixed - 1] : nullptr;
            std::vector<tree_t *> rest;
            for (size_t k = fixed; k < args.size(); k++)
                rest.push_back(args[k]);
            expr_printf_use(fn->sym, expr_printf_check(format, rest));
        } else {
            expr_printf_use(fn->sym, expr_printf_va_list_mask());
            printf_va_count(args);
        }
    }
    if (ft && type_base_code(ft->sub) == B_BIT)   // the value comes back as a byte of 0 or 1
        return expr_to_type(tree_binary(O_CALL, fn, list, type_plain(B_CHAR | 1)), ft->sub);
    return tree_binary(O_CALL, fn, list, ft ? ft->sub : type_plain(B_INT));
}

// One member access: the aggregate and the member's number in its tag.
tree_t *expr_member_of(tree_t *e, sym_t *tag, sym_t *m)
{
    int index = 0;
    for (sym_t *k = tag->members; k && k != m; k = k->next_member)
        index++;
    tree_t *n = tree_new(O_MEMBER);
    n->value = index;
    n->sym = m;
    tree_t *d = tree_binary(O_DOT, e, n, m->type);
    d->sym = m;
    // a _Bool member stays one: what is stored in it is compared with 0
    type_t *mt = type_copy(type_is_bool(m->type) ? m->type : type_unfold(m->type));
    mt->qual |= type_quals(e->type) & 3;
    d->type = mt;
    return d;
}

// The access to member m of tag, through the unnamed struct or union
// members that hold it.
static tree_t *expr_member_path(tree_t *e, sym_t *tag, sym_t *m)
{
    for (sym_t *k = tag->members; k; k = k->next_member) {
        if (k == m)
            return expr_member_of(e, tag, m);
        type_t *kt = type_unfold(k->type);
        if (k->name.empty() && kt && kt->kind == TY_BASE &&
            (kt->base == B_STRUCT || kt->base == B_UNION) && sym_member(kt->tag, m->name) == m)
            return expr_member_path(expr_member_of(e, tag, k), kt->tag, m);
    }
    return nullptr;
}

static tree_t *expr_member(tree_t *e, bool arrow)
{
    if (lex_next() != O_IDENT) {
        msg_report(197);
        lex_unget();
        return nullptr;
    }
    std::string name = tok.text;
    if (!e)
        return nullptr;
    if (arrow) {
        e = expr_make(O_DEREF, e, nullptr);
        if (!e)
            return nullptr;
    }
    int b = type_base_code(e->type);
    if (b != B_STRUCT && b != B_UNION) {
        msg_report(196);
        type_explain(e->type, nullptr);
        return nullptr;
    }
    sym_t *tag = type_unfold(e->type)->tag;
    sym_t *m = sym_member(tag, name);
    if (!m) {
        msg_report(255, name.c_str());
        return nullptr;
    }
    if (expr_is_literal(e))
        return expr_inside(e, expr_member_path(e->right, tag, m));
    return expr_member_path(e, tag, m);
}

static tree_t *expr_subscript(tree_t *a)
{
    tree_t *i = expr_comma();
    if (lex_next() != O_RBRACK) {
        msg_report(310);
        lex_unget();
    }
    if (!a || !i)
        return nullptr;
    if (!type_is_ptr(a->type) && !type_is_array(a->type))
        std::swap(a, i);
    if (!type_is_ptr(a->type) && !type_is_array(a->type)) {
        msg_report(981);
        type_explain(a->type, nullptr);
        return nullptr;
    }
    if (!type_is_integer(i->type)) {
        msg_report(190);
        type_explain(i->type, nullptr);
        return nullptr;
    }
    type_t *at = type_unfold(a->type);
    int64_t v;
    if (at && at->kind == TY_ARRAY && at->count && expr_value(i, &v) &&
        (v < 0 || v > (int64_t)at->count || (v == (int64_t)at->count && !expr_addr_below)))
        msg_report(360);
    if (at && at->kind == TY_ARRAY && expr_signed_int(i->type)) {
        int b = type_base_code(i->type);
        if (b == B_BIT)
            i = expr_convert(i, type_plain(B_INDEX));
        else if (b < 9 && b != B_ENUM)
            i = expr_convert(i, type_plain(b | 1));
        i = expr_convert(i, type_plain(B_INDEX + 1));
    }
    tree_t *p = expr_decay(a);
    tree_t *sum = tree_binary(O_ADD, p, expr_scale(p, i), p->type);
    return tree_unary(O_DEREF, sum, type_unfold(p->type)->sub);
}

// Element i of an array object a, as a[i] reads.
tree_t *expr_element(tree_t *a, uint32_t i)
{
    tree_t *p = expr_decay(a);
    tree_t *sum = expr_make(O_ADD, p, tree_icon(i, type_plain(B_INT)));
    return expr_make(O_DEREF, sum, nullptr);
}

// The postfix operators after a primary expression e.
static tree_t *expr_postfix_ops(tree_t *e)
{
    for (;;) {
        int c = lex_next();
        if (c == O_LBRACK) {
            e = expr_subscript(e);
        } else if (c == O_LPAREN) {
            if (e)
                e = expr_call(e);
            else
                lex_skip_statement();
        } else if (c == O_DOT || c == O_ARROWSRC) {
            e = expr_member(e, c == O_ARROWSRC);
        } else if (c == O_PREINC || c == O_PREDEC) {
            if (e)
                e = expr_make(c == O_PREINC ? O_INC : O_DEC, e, tree_icon(1, type_plain(B_INT)));
        } else {
            lex_unget();
            return e;
        }
    }
}

static tree_t *expr_postfix()
{
    return expr_postfix_ops(expr_primary());
}

static tree_t *expr_cast_or_paren()
{
    token_t paren = tok;
    lex_next();
    bool is_type = type_is_decl_start();
    lex_unget();
    if (!is_type) {
        tok = paren;
        lex_unget();
        return expr_postfix();
    }
    type_t *t = type_name();
    if (lex_next() != O_RPAREN) {
        msg_report(194);
        lex_unget();
    }
    // "(type){list}": a compound literal, a postfix expression
    if (lex_peek() == T_LBRACE)
        return expr_postfix_ops(init_compound_literal(t));
    tree_t *e = expr_unary();
    if (!e)
        return nullptr;
    if (!type_is_scalar(t) && !type_is_void(t)) {
        msg_report(191);
        return nullptr;
    }
    e = expr_decay(e);
    return expr_cast(e, t);
}

static tree_t *expr_unary()
{
    expr_enter();
    tree_t *e = nullptr;
    int c = lex_next();
    switch (c) {
    case O_MUL: e = expr_make(O_DEREF, expr_unary(), nullptr); break;
    case O_AND: {
        bool saved = expr_addr_below;
        expr_addr_below = true;
        tree_t *l = expr_unary();
        expr_addr_below = saved;
        e = expr_make(O_ADDR, l, nullptr);
        break;
    }
    case O_SUB: e = expr_make(O_NEG, expr_unary(), nullptr); break;
    case O_ADD: e = expr_make(O_UPLUS, expr_unary(), nullptr); break;
    case O_NOT: e = expr_make(O_NOT, expr_unary(), nullptr); break;
    case O_COMPL: e = expr_make(O_COMPL, expr_unary(), nullptr); break;
    case O_PREINC:
    case O_PREDEC: {
        tree_t *l = expr_unary();
        e = expr_make(c == O_PREINC ? O_ASADD : O_ASSUB, l, tree_icon(1, type_plain(B_INT)));
        break;
    }
    case O_SIZEOF: e = expr_sizeof(); break;
    case O_LPAREN: e = expr_cast_or_paren(); break;
    default:
        lex_unget();
        e = expr_postfix();
        break;
    }
    expr_depth--;
    return e;
}

struct binop_t {
    int code;
    int prec;
};

static int expr_binary_prec(int c)
{
    switch (c) {
    case O_MUL: case O_DIV: case O_MOD: return 26;
    case O_ADD: case O_SUB: return 24;
    case O_SHL: case O_SHR: return 22;
    case O_LT: case O_GT: case O_LE: case O_GE: return 20;
    case O_EQ: case O_NE: return 18;
    case O_AND: return 17;
    case O_XOR: return expr_context == EC_BITNUM ? 0 : 16;
    case O_OR: return 15;
    case O_LAND: return 14;
    case O_LOR: return 13;
    default: return 0;
    }
}

static tree_t *expr_binary(int min_prec)
{
    tree_t *l = expr_unary();
    for (;;) {
        int c = lex_next();
        int p = expr_binary_prec(c);
        if (!p || p < min_prec) {
            lex_unget();
            return l;
        }
        expr_enter();
        tree_t *r = expr_binary(p + 1);
        expr_depth--;
        l = l && r ? expr_make(c, l, r) : nullptr;
    }
}

// A pointer to what p points at, with the qualifiers q on that level.
static type_t *expr_pointer_with(type_t *p, uint32_t q)
{
    type_t *pt = type_unfold(p);
    type_t *sub = type_copy(type_unfold(pt->sub));
    sub->qual = q;
    type_t *r = type_copy(pt);
    r->qual = 0;
    r->sub = sub;
    return r;
}

// The qualifiers of what c ? a : b points at, those of a's and b's
// targets: all of both, but a bank only where the two agree (the value
// may lie in either bank).
static uint32_t expr_arms_quals(uint32_t qa, uint32_t qb)
{
    uint32_t q = qa | qb;
    return (qa & qual_banks()) == (qb & qual_banks()) ? q : q & ~qual_banks();
}

// The type of c ? a : b when an arm is a pointer. A null pointer constant
// takes the other arm's type; a void * and a pointer to an object give a
// void *; two pointers to versions of one type give a pointer to it. In the
// last two the result carries the qualifiers of both arms (c ? p : cp is a
// const char * when one arm is). Anything else is a mismatch: 208 for two
// pointers, 209 for a pointer and another type.
static type_t *expr_arms_pointer(tree_t *a, tree_t *b)
{
    if (!type_is_ptr(a->type) || !type_is_ptr(b->type)) {
        tree_t *p = type_is_ptr(a->type) ? a : b, *o = p == a ? b : a;
        if (!expr_null_pointer(o)) {
            msg_report(209);
            type_explain(a->type, b->type);
        }
        return p->type;
    }
    if (expr_null_pointer(a) || expr_null_pointer(b))
        return expr_null_pointer(a) ? b->type : a->type;
    uint32_t qa = type_quals(type_unfold(a->type)->sub), qb = type_quals(type_unfold(b->type)->sub);
    bool va = type_is_void_ptr(a->type), vb = type_is_void_ptr(b->type);
    bool functions = type_is_func(type_unfold(a->type)->sub) || type_is_func(type_unfold(b->type)->sub);
    if ((va || vb) && !functions)
        return expr_pointer_with(va ? a->type : b->type, expr_arms_quals(qa, qb));
    if (va || vb || !type_ptr_similar(a->type, b->type)) {
        msg_report(208, ":");
        type_explain(a->type, b->type);
        return a->type;
    }
    return expr_pointer_with(a->type, expr_arms_quals(qa, qb));
}

static tree_t *expr_conditional()
{
    tree_t *c = expr_binary(13);
    if (lex_next() != O_QUEST) {
        lex_unget();
        return c;
    }
    expr_quest_open++;
    tree_t *a = expr_comma();
    expr_quest_open--;
    if (lex_next() != O_COLON) {
        msg_report(195);
        lex_unget();
        return nullptr;
    }
    tree_t *b = expr_conditional();
    if (!c || !a || !b)
        return nullptr;
    c = expr_condition(c);
    a = expr_decay(a);
    b = expr_decay(b);
    type_t *t;
    if (type_is_arith(a->type) && type_is_arith(b->type)) {
        int code = expr_common_code(type_base_code(a->type), type_base_code(b->type));
        a = expr_arith_to(a, code, false, nullptr);
        b = expr_arith_to(b, code, false, nullptr);
        t = type_plain(code);
    } else if (type_is_ptr(a->type) || type_is_ptr(b->type)) {
        t = expr_arms_pointer(a, b);
        a = expr_convert(a, t);
        b = expr_convert(b, t);
    } else {
        if ((type_is_aggregate(a->type) || type_is_aggregate(b->type)) &&
            !type_compatible(a->type, b->type, true)) {
            msg_report(209);
            type_explain(a->type, b->type);
        }
        t = a->type;
    }
    return tree_binary(O_QUEST, c, tree_binary(O_COLON, a, b, t), t);
}

static bool expr_is_assign_op(int c)
{
    return c == O_ASSIGN || (c >= O_ASADD && c <= O_ASOR && c != O_INC && c != O_DEC);
}

static tree_t *expr_assignment()
{
    expr_enter();
    tree_t *l = expr_conditional();
    int c = lex_next();
    if (expr_is_assign_op(c) && !(c == O_ASSIGN && expr_context == EC_PLACE)) {
        tree_t *r = expr_assignment();
        l = l && r ? expr_make(c, l, r) : nullptr;
    } else {
        lex_unget();
    }
    expr_depth--;
    return l;
}

static tree_t *expr_comma()
{
    tree_t *l = expr_assignment();
    while (lex_next() == O_ARG) {
        if (expr_context > 2 && expr_depth == 0 && expr_quest_open == 0) {
            break;
        }
        // the value is the right operand's, an array or function decayed
        tree_t *r = expr_decay(expr_assignment());
        l = l && r ? tree_binary(O_SEQ, l, r, r->type) : nullptr;
    }
    lex_unget();
    return l;
}

tree_t *expr_parse(int context)
{
    int saved_context = expr_context, saved_depth = expr_depth, saved_quest = expr_quest_open;
    expr_context = context;
    expr_depth = 0;
    expr_quest_open = 0;
    unsigned errors = msg_error_count();
    tree_t *e = context > 2 ? expr_assignment() : expr_comma();
    expr_context = saved_context;
    expr_depth = saved_depth;
    expr_quest_open = saved_quest;
    if (msg_error_count() != errors)
        return nullptr;
    return e;
}


