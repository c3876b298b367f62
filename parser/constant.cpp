// constant: the two constant tests of expressions. expr_is_constant says
// whether a tree may stand where a constant is required (the code generator
// folds it there); expr_value computes the 32-bit value where the parser
// itself needs the number (dimensions, enumerators, placements), with
// wrap-around arithmetic that never traps on the host.
#include "plover.h"

static bool expr_const_flag(int op)
{
    if (op >= 69 && op <= 74)
        return true;
    if (op == O_SIZEOF || op == O_CONV || op == O_SIZEOFT)
        return true;
    if (op >= 81 && op <= 100)
        return true;
    return op == O_ICON || op == O_LEAF || op == O_STRING || op == O_TYPE || op == O_FCON ||
           op == 137 || op == 138;
}

// Whether the parser knows a type's size as the code generator lays the
// type out: integers from char to long and arrays and structures or unions
// of them and of bit-fields. A pointer's size is the code generator's
// choice, and floats and enumerations are left to it too.
static bool expr_size_settled(type_t *t)
{
    t = type_unfold(t);
    if (!t || (t->qual & ~3u))
        return false;
    if (t->kind == TY_ARRAY)
        return t->count && expr_size_settled(t->sub);
    if (t->kind != TY_BASE)
        return false;
    if (t->base == B_STRUCT || t->base == B_UNION) {
        if (!t->tag || !t->tag->defined_tag)
            return false;
        for (sym_t *m = t->tag->members; m; m = m->next_member)
            if (m->bit_width < 0 && !expr_size_settled(m->type))
                return false;
        return t->tag->members != nullptr;
    }
    return t->base >= B_CHAR && t->base <= B_LONG + 1;
}

static bool expr_address_constant(tree_t *e)
{
    if (e->op == O_IDENT)
        return e->sym->cls == K_EXTERN || e->sym->cls == K_STATIC;
    if (e->op == O_DOT)
        return expr_address_constant(e->left);
    if (e->op == O_DEREF)
        return expr_is_constant(e->left);
    return false;
}

bool expr_is_constant(tree_t *e)
{
    if (!e)
        return false;
    switch (e->op) {
    case O_SIZEOF:
    case O_SIZEOFT:
        return true;
    case O_IDENT: {
        type_t *t = type_unfold(e->sym->type);
        if (!t || t->kind != TY_BASE)
            return false;
        if (t->base == B_ENUM && e->sym->cls == C_ENUMCONST)
            return true;
        return false;
    }
    case O_ADDR:
        return expr_address_constant(e->left) || expr_is_constant(e->left);
    case O_DEREF:
        return e->left->op == O_ADDR && expr_is_constant(e->left->left);
    case O_CONV:
        return expr_is_constant(e->left);
    default:
        if (!expr_const_flag(e->op))
            return false;
        if (e->op == O_ICON || e->op == O_FCON || e->op == O_STRING || e->op == O_TYPE)
            return true;
        return expr_is_constant(e->left) && (!e->right || expr_is_constant(e->right));
    }
}

// A value cut to an integer type narrower than 32 bits, as a conversion
// to it cuts it ((unsigned char)300 is 44); other types keep it.
static int64_t fit_to_type(int64_t v, type_t *t)
{
    if (!t || !type_is_integer(t))
        return v;
    uint32_t size = type_size(t);
    if (size == 0 || size >= 4)
        return (int32_t)v;
    uint32_t bits = 8 * size, u = (uint32_t)v & ((1u << bits) - 1);
    bool is_unsigned = type_base_code(t) & 1;
    return !is_unsigned && (u >> (bits - 1)) ? (int64_t)u - ((int64_t)1 << bits) : (int64_t)u;
}

// The address an lvalue stands for when it is a constant: a member of the
// object at a constant address, as offsetof writes &((T *)0)->m. A member's
// offset follows from the sizes before it, known where each is settled
// here (no pointer or float before it; a union's members are at 0).
static bool expr_address_value(tree_t *e, int64_t *v)
{
    if (e->op == O_DEREF)
        return expr_value(e->left, v);
    if (e->op != O_DOT || !e->sym || (e->sym->flags & F_BITFIELD) || !expr_address_value(e->left, v))
        return false;
    type_t *t = type_unfold(e->left->type);
    if (!t || t->kind != TY_BASE || (t->base != B_STRUCT && t->base != B_UNION) || !t->tag)
        return false;
    if (t->base == B_UNION)
        return true;
    sym_t *m = t->tag->members;
    for (; m && m != e->sym; m = m->next_member)
        if (m->bit_width < 0 && !expr_size_settled(m->type))
            return false;
    if (!m)
        return false;
    uint32_t offset = 0;
    type_struct_layout(t, m, &offset);
    *v = (int32_t)(*v + offset);
    return true;
}

static tree_t *expr_no_conv(tree_t *e)
{
    while (e && e->op == O_CONV)
        e = e->left;
    return e;
}

// A size as a count of units of a type that is no array: sizeof of a type
// or an object, or such a size times a known dimension (how an array's size
// is written when its count is an expression).
static bool expr_units(tree_t *e, type_t **unit, int64_t *n)
{
    e = expr_no_conv(e);
    if (!e)
        return false;
    type_t *t = nullptr;
    int64_t k = 1;
    if ((e->op == O_SIZEOF || e->op == O_SIZEOFT) && e->left) {
        t = e->left->type;
    } else if (e->op == O_MUL && e->right && expr_units(e->left, &t, &k)) {
        int64_t d;
        if (!expr_value(e->right, &d) || d <= 0)
            return false;
        k *= d;
    } else {
        return false;
    }
    t = type_unfold(t);
    while (t && t->kind == TY_ARRAY) {
        if (!t->count)
            return false;
        k *= t->count;
        t = type_unfold(t->sub);
    }
    if (!t || k <= 0 || k > INT32_MAX)
        return false;
    *unit = t;
    *n = k;
    return true;
}

// sizeof a / sizeof a[0], the count of an array's elements, whatever size
// the code generator gives each (an array of pointers, of floats): both
// sizes are counts of one unit type.
static bool expr_element_count(tree_t *e, int64_t *v)
{
    type_t *a, *b;
    int64_t na, nb;
    if (!expr_units(e->left, &a, &na) || !expr_units(e->right, &b, &nb) || na % nb ||
        !type_compatible(a, b, false))
        return false;
    *v = na / nb;
    return true;
}

// The 32-bit value of a tree, computed with wrap-around.
bool expr_value(tree_t *e, int64_t *v)
{
    int64_t a, b;
    if (!e)
        return false;
    switch (e->op) {
    case O_ICON:
        *v = (int32_t)e->value;
        return true;
    case O_IDENT:
        if (e->sym->cls != C_ENUMCONST)
            return false;
        *v = (int32_t)e->sym->address;
        return true;
    case O_SIZEOF: {
        int code = type_base_code(e->left->type);
        type_t *t = type_unfold(e->left->type);
        if (t && t->kind == TY_BASE && !t->qual && code >= B_CHAR && code <= B_INDEX + 1) {
            *v = type_size(t);
            return true;
        }
        if (!expr_size_settled(e->left->type))
            return false;
        *v = type_size(e->left->type);
        return true;
    }
    case O_SIZEOFT:
        if (!expr_size_settled(e->left->type))
            return false;
        *v = type_size(e->left->type);
        return true;
    case O_ADDR:
        if (e->left->op == O_IDENT && (e->left->sym->flags & F_ABSOLUTE)) {
            *v = (int32_t)e->left->sym->address;
            return true;
        }
        return expr_address_value(e->left, v);
    case O_CONV:
        if (!expr_value(e->left, v))
            return false;
        if (type_is_integer(e->left->type))
            *v = fit_to_type(*v, e->type);
        return true;
    case O_NOT:
        if (!expr_value(e->left, &a))
            return false;
        *v = a == 0;
        return true;
    case O_QUEST:   // c ? x : y, the two arms under a colon
        if (!e->right || e->right->op != O_COLON || !expr_value(e->left, &a))
            return false;
        return expr_value(a ? e->right->left : e->right->right, v);
    case O_LAND:
    case O_LOR:
        if (!e->right || !expr_value(e->left, &a))
            return false;
        if ((e->op == O_LAND) == (a == 0)) {   // decided by the left operand
            *v = e->op == O_LOR;
            return true;
        }
        if (!expr_value(e->right, &b))
            return false;
        *v = b != 0;
        return true;
    case O_NEG:
    case O_UPLUS:
    case O_COMPL:
        if (!expr_value(e->left, &a))
            return false;
        *v = e->op == O_NEG ? (int32_t)(0u - (uint32_t)a) : e->op == O_COMPL ? ~a : a;
        return true;
    default:
        break;
    }
    if (e->op < O_MUL || e->op > O_OR || !e->right)
        return false;
    if (e->op == O_DIV && expr_element_count(e, v))
        return true;
    if (!expr_value(e->left, &a) || !expr_value(e->right, &b))
        return false;
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    // a comparison, quotient or shift is made in its (left) operand's type
    // (the usual conversions made the two one): unsigned where that type is
    bool cmp_unsigned = type_is_integer(e->left->type) && (type_base_code(e->left->type) & 1);
    int32_t sa = (int32_t)a, sb = (int32_t)b;
    switch (e->op) {
    case O_LT: *v = cmp_unsigned ? ua < ub : sa < sb; return true;
    case O_GT: *v = cmp_unsigned ? ua > ub : sa > sb; return true;
    case O_LE: *v = cmp_unsigned ? ua <= ub : sa <= sb; return true;
    case O_GE: *v = cmp_unsigned ? ua >= ub : sa >= sb; return true;
    case O_EQ: *v = ua == ub; return true;
    case O_NE: *v = ua != ub; return true;
    case O_MOD:
        if (b == 0 || (a == INT32_MIN && b == -1))
            return false;
        *v = cmp_unsigned ? (int32_t)(ua % ub) : sa % sb;
        return true;
    case O_MUL: *v = (int32_t)(ua * ub); return true;
    case O_ADD: *v = (int32_t)(ua + ub); return true;
    case O_SUB: *v = (int32_t)(ua - ub); return true;
    case O_AND: *v = (int32_t)(ua & ub); return true;
    case O_OR: *v = (int32_t)(ua | ub); return true;
    case O_XOR: *v = (int32_t)(ua ^ ub); return true;
    case O_SHL: *v = (int32_t)(ua << (ub & 31)); return true;
    case O_SHR: *v = cmp_unsigned ? (int32_t)(ua >> (ub & 31)) : (int32_t)a >> (ub & 31); return true;
    case O_DIV:
        if (b == 0 || (a == INT32_MIN && b == -1))
            return false;
        *v = cmp_unsigned ? (int32_t)(ua / ub) : (int32_t)a / (int32_t)b;
        return true;
    default:
        return false;
    }
}

// The operand type of the first sizeof in a tree whose size the code
// generator chooses (a pointer's size follows from what it may point to,
// a float's from the --float and --double options, an enumeration's from
// its values), or null when every size in it is known here.
static type_t *expr_pending_size(tree_t *e)
{
    if (!e)
        return nullptr;
    if (e->op == O_SIZEOF || e->op == O_SIZEOFT) {
        int64_t v;
        return expr_value(e, &v) ? nullptr : e->left->type;
    }
    if (e->op == O_IDENT || e->op == O_ICON || e->op == O_FCON || e->op == O_STRING || e->op == O_TYPE)
        return nullptr;
    // a member's offset (offsetof) sums the sizes of the members before it
    type_t *st = e->op == O_DOT && e->sym ? type_unfold(e->left->type) : nullptr;
    if (st && st->kind == TY_BASE && st->base == B_STRUCT && st->tag)
        for (sym_t *m = st->tag->members; m && m != e->sym; m = m->next_member)
            if (m->bit_width < 0 && !expr_size_settled(m->type))
                return m->type;
    type_t *t = expr_pending_size(e->left);
    return t ? t : expr_pending_size(e->right);
}

void expr_report_unknown(tree_t *e, unsigned number)
{
    if (type_t *t = expr_pending_size(e))
        msg_report(1840, type_english(t).c_str());
    else
        msg_report(number);
}

tree_t *expr_constant(int context, int64_t *v, bool *known)
{
    tree_t *e = expr_parse(context);
    *known = false;
    if (!e)
        return nullptr;
    if (!expr_is_constant(e)) {
        msg_report(188);
        return nullptr;
    }
    *known = expr_value(e, v);
    return e;
}

