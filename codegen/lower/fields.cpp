// Bit-fields: the wide ones as each statement is read, and compound stores
// into the narrow ones before code is selected.
//
// A field of a byte or less is a BITFIELD node that the patterns take as it
// is. A wider one runs on from its bit through the following bytes, two to
// four of them; as each statement is read, every use of such a field
// becomes integer operations on those bytes, read and written as one
// unsigned integer of their size (the container C) at the field's byte
// offset, which the integer code compiles as any other:
//
//   read          (C >> o) & M, in the field's type
//   f = v         C = (C & ~(M << o)) | (((container)v << o) & (M << o))
//   f += v        C = (C & ~(M << o)) | ((C + ((container)v << o)) & (M << o))
//   f |= v        C = C | (((container)v << o) & (M << o)), and so ^ and &
//   f op= v       f = f op v, for the other operators
//   f++, f--      f += 1, f -= 1
//
// with o the field's bit offset and M the mask of its width; a shift by 0
// and a mask that keeps every bit left are left out. Where a store's value
// is used, it is the field read again after the store; of f++ and f-- it
// is that value less (more) the step, masked to the width, which is the
// old value. A store reads and writes the container, so a place with side
// effects (v[i++].f = 1, f()->w += 3) would be evaluated more than once:
// its address goes first into a pointer of the function's own, and the
// store goes through that; so does, where the store's value is used, a
// place whose address reads memory the store may change (x = (v[v[0].w &
// 1].w += 1): the field read again must be the one stored). The place's
// own wide fields (v[s.w & 1].f) are lowered first.
//
// Before code is selected, a compound store into a narrow field (f op= v,
// f++) becomes the plain store of its new value, f = f op v, which the
// field's patterns take (a constant where the operation sets or clears
// every bit).
#include "kestrel.h"
#include "lower.h"
#include "select.h"

namespace {

// The pointers made for places with side effects so far (their names).
uint32_t places_named;

// A BITFIELD node of a field whose bits lie in more than one byte (over
// its member: input cut short may leave the member out).
bool is_wide(tree_node *n)
{
    return n && n->op == OP_BITFIELD && n->ext()->bitfield && field_bytes(n->ext()->bitfield) > 1 && n->left;
}

// A store into a wide field (with its value: input cut short may leave the
// value out, which the reader has reported).
bool is_wide_store(tree_node *n)
{
    return is_store_op(n->op) && is_wide(n->left) && n->right;
}

bool is_wide_found(void *, tree_node *n)
{
    return is_wide(n);
}

bool has_side_effect(void *, tree_node *n)
{
    return (op_attr[n->op] & OA_SIDE_EFFECT) != 0;
}

uint32_t width_mask(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// The parts of a wide field's access: its member, its container's type and
// the masks of its value and of its bits in the container.
struct field_view {
    cg_symbol *m;
    type_desc *type;        // the field's own type
    type_desc *container;   // the unsigned integer of the bytes it lies in
    uint32_t mask;          // M
    uint32_t in_place;      // M << o
    uint32_t all;           // every bit of the container
};

field_view view_of(tree_node *bf)
{
    field_view f;
    f.m = bf->ext()->bitfield;
    f.type = bf->type;
    uint32_t bytes = field_bytes(f.m);
    // volatile when the field or its structure is: a store is then one
    // write of the whole container, never a clear and a set
    bool shared = (type_qualifiers(f.m->type) & Q_VOLATILE) || tree_has_volatile(bf->left->left);
    f.container = type_qualify(basic_type_by(bytes, AR_UNSIGNED), shared ? Q_VOLATILE : 0);
    f.mask = width_mask(f.m->bit_width);
    f.in_place = f.mask << f.m->bit_offset;
    f.all = width_mask(8 * (int)bytes);
    return f;
}

tree_node *constant(uint32_t v, type_desc *t)
{
    tree_node *c = node_new_const((long)v);
    c->type = type_unqualify(t);
    return c;
}

tree_node *shift_count(int bits)
{
    return constant((uint32_t)bits, basic_type_named("uc"));
}

// The member node under a wide BITFIELD, typed as the container: the place
// that is read and written.
tree_node *container_of(tree_node *bf, const field_view &f)
{
    tree_node *c = bf->left;
    node_free(bf);
    c->type = f.container;
    return c;
}

// The field's value from a copy of its container.
tree_node *field_value(tree_node *c, const field_view &f)
{
    if (f.m->bit_offset)
        c = node_make(OP_SHR, c, shift_count(f.m->bit_offset));
    if (f.mask != f.all >> f.m->bit_offset)
        c = node_make(OP_AND, c, constant(f.mask, f.container));
    return node_make(OP_CONV, c, node_new_type(f.type));
}

// v moved to the field's bits of the container: a constant cut to the
// width first; a value of a variable with bits above the field left (see
// field_bits).
tree_node *shifted(tree_node *v, const field_view &f)
{
    if (v->op == OP_CONST) {
        uint32_t bits = ((uint32_t)v->value & f.mask) << f.m->bit_offset;
        tree_free(v);
        return constant(bits, f.container);
    }
    tree_node *x = node_make(OP_CONV, v, node_new_type(type_unqualify(f.container)));
    if (f.m->bit_offset)
        x = node_make(OP_SHL, x, shift_count(f.m->bit_offset));
    return x;
}

// Whether the field runs up to the container's last bit.
bool reaches_top(const field_view &f)
{
    return f.in_place == (f.all & ~width_mask(f.m->bit_offset));
}

// Only the field's bits of a value shifted into place.
tree_node *field_bits(tree_node *x, const field_view &f)
{
    if (x->op == OP_CONST || reaches_top(f))
        return x;
    return node_make(OP_AND, x, constant(f.in_place, f.container));
}

// The container c with its field's bits those of x (x has no others).
tree_node *merged(tree_node *c, tree_node *x, const field_view &f)
{
    if (f.in_place == f.all)
        return (tree_free(c), x);
    if (x->op == OP_CONST && (uint32_t)x->value == f.in_place)
        return (tree_free(x), node_make(OP_OR, c, constant(f.in_place, f.container)));
    tree_node *kept = node_make(OP_AND, c, constant(~f.in_place & f.all, f.container));
    if (x->op == OP_CONST && x->value == 0)
        return (tree_free(x), kept);
    return node_make(OP_OR, kept, x);
}

// The operation a compound store does, by its operator.
int operation_of(int op)
{
    static const int ops[][2] = {
        {OP_ASG_ADD, OP_ADD}, {OP_ASG_SUB, OP_SUB}, {OP_ASG_AND, OP_AND}, {OP_ASG_OR, OP_OR},
        {OP_ASG_XOR, OP_XOR}, {OP_ASG_SHL, OP_SHL}, {OP_ASG_SHR, OP_SHR}, {OP_ASG_MUL, OP_MUL},
        {OP_ASG_DIV, OP_DIV}, {OP_ASG_MOD, OP_MOD}, {OP_POSTINC, OP_ADD}, {OP_POSTDEC, OP_SUB},
    };
    for (const auto &row : ops)
        if (row[0] == op)
            return row[1];
    return 0;
}

// The container's new value after f op= v (op 0: f = v); c is a copy of the
// container the result may keep. A sum or a difference is made in place:
// the bits below the field do not change and those carried past it are
// masked off; & | ^ change the field's bits alone; what is left is done on
// the field's value.
tree_node *new_container(int op, tree_node *c, tree_node *v, const field_view &f)
{
    switch (op) {
    case 0:
        return merged(c, field_bits(shifted(v, f), f), f);
    case OP_ADD: case OP_SUB: {
        tree_node *sum = node_make(op, tree_copy(c), shifted(v, f));
        if (reaches_top(f))
            return (tree_free(c), sum);
        return merged(c, node_make(OP_AND, sum, constant(f.in_place, f.container)), f);
    }
    case OP_OR: case OP_XOR:
        return node_make(op, c, field_bits(shifted(v, f), f));
    case OP_AND: {
        tree_node *x = field_bits(shifted(v, f), f);
        uint32_t others = ~f.in_place & f.all;
        if (x->op == OP_CONST)
            x->value = (int32_t)((uint32_t)x->value | others);
        else
            x = node_make(OP_OR, x, constant(others, f.container));
        return node_make(OP_AND, c, x);
    }
    default:
        return merged(c, field_bits(shifted(node_make(op, field_value(tree_copy(c), f), v), f), f), f);
    }
}

// A place with side effects (v[i++].b, f()->w) named once: its address
// goes into a pointer of the function's own, through which the container
// is then read and written. Gives the pointer's assignment, to go first;
// null where the place is not reached through an address.
tree_node *address_once(tree_node *place)
{
    tree_node *c = place;
    while (c->op == OP_MEMBER && c->left)
        c = c->left;
    if (c->op != OP_DEREF || !c->left || !type_is(c->left->type, TY_POINTER) || !current_function)
        return nullptr;
    cg_symbol *f = current_function;
    cg_symbol *p = sym_new(str_printf("%s$place%u", f->name, ++places_named).c_str());
    p->cls = 'F';
    p->storage = ST_AUTO;
    p->type = type_unqualify(c->left->type);
    p->owner = f;
    p->level = 2;
    p->flags |= SF_INTERNAL | SF_NODEBUG | SF_WRITTEN;
    if (!f->autos)
        f->autos = vec_new(4);
    vec_push(f->autos, p);
    tree_node *first = node_make(OP_ASSIGN, node_new_id(p), c->left);
    c->left = node_new_id(p);
    return first;
}

// Whether the address of a place (below its members and the indirection)
// is computed from memory a store into the place may change:
// a[a[0].w & 1].w = 1 changes the index it was chosen by.
bool address_reads_memory(tree_node *place)
{
    while (place && place->op == OP_MEMBER)
        place = place->left;
    return place && place->op == OP_DEREF && tree_reads_memory(place->left);
}

tree_node *lower(tree_node *n, bool used);

// A store into a wide field; used: its value is wanted too, which is the
// field read again after the store, so a place whose address the store may
// change is named once too.
tree_node *store(tree_node *n, bool used)
{
    int op = (int)n->op;
    tree_node *v = lower(n->right, true);
    tree_node *first = nullptr;
    if (used && !tree_find(n->left->left, nullptr, has_side_effect) && address_reads_memory(n->left->left))
        first = address_once(n->left->left);
    else if (tree_find(n->left->left, nullptr, has_side_effect) && !(first = address_once(n->left->left))) {
        msg_report(1816, sym_source_name(n->left->ext()->bitfield));
        type_desc *t = n->left->type;
        n->right = v;
        tree_free(n);
        return constant(0, t);
    }
    field_view f = view_of(n->left);
    tree_node *c = container_of(n->left, f);
    node_free(n);
    bool post = op == OP_POSTINC || op == OP_POSTDEC;
    tree_node *step = post && used ? tree_copy(v) : nullptr;
    tree_node *s = node_make(OP_ASSIGN, tree_copy(c), new_container(operation_of(op), tree_copy(c), v, f));
    if (first)
        s = node_make(OP_SEQ, first, s);
    if (!used) {
        tree_free(c);
        return s;
    }
    tree_node *after = field_value(c, f);
    if (step) {   // the value before: the one after, the step taken back
        after = node_make(op == OP_POSTINC ? OP_SUB : OP_ADD, after, step);
        after = node_make(OP_AND, after, constant(f.mask, f.type));
    }
    return node_make(OP_SEQ, s, after);
}

tree_node *lower(tree_node *n, bool used)
{
    if (!n)
        return n;
    if (is_wide(n) || is_wide_store(n)) {
        // the place may read wide fields of its own (a[s.w & 1].f)
        tree_node *bf = is_wide(n) ? n : n->left;
        bf->left = lower(bf->left, true);
    }
    if (is_wide(n)) {
        field_view f = view_of(n);
        return field_value(container_of(n, f), f);
    }
    if (is_wide_store(n))
        return store(n, used);
    if (vector_t *args = n->extra ? n->extra->args : nullptr)
        for (uint32_t i = 0; i < vec_count(args); i++)
            vec_set(args, lower((tree_node *)vec_get(args, i), true), i);
    int arity = op_arity((int)n->op);
    if (arity == OA_BINARY)   // (a, b) has b's value
        n->right = lower(n->right, n->op != OP_SEQ || used);
    if (arity == OA_UNARY || arity == OA_BINARY)
        n->left = lower(n->left, n->op != OP_SEQ);
    return n;
}

} // namespace

tree_node *field_lower_wide(tree_node *statement)
{
    if (!tree_find(statement, nullptr, is_wide_found))
        return statement;
    return lower(statement, false);
}

// A compound store into a bit-field: the field assigned its new value
// (clearing and setting every bit: a constant).
bool lower_bitfield(tree_node *s, vector_t *out)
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
