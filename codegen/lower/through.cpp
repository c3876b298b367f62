// Reads and writes through pointers, and reads of constant data, lowered
// before code is selected.
//
// The patterns take an access through a pointer in two forms: x = *a (any
// size: the bytes come through INDF, or by the read of program memory the
// address calls for, into x) and *a = v with v a variable or a constant
// (*a op= v of a wide integer too, made in place on the mid-range cores).
// Each statement is brought to those: every other read through a pointer
// goes first into a temporary of its own, innermost first (a byte of RAM
// stays where it is read), a store whose value is used becomes statements
// of its own, and a compound store through a pointer reads, operates and
// writes back through an address computed once. A copy of four bytes or
// more is a loop: between two RAM pointers the pattern's, else a loop of
// byte reads here; a constant object copied whole into a variable is
// stored as immediates where that takes fewer words. A constant object
// named directly is read through its address (or is the initialiser's
// value), a read of a table longer than a page goes through its byte
// offset (E95), and two-byte pointers keep their address in a variable.
#include "lower.h"
#include "select.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

static bool is_deref_node(void *, tree_node *n)
{
    return n->op == OP_DEREF;
}

bool has_deref(tree_node *n)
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
bool indirect_work(tree_node *s)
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
tree_node *hoist_reads(tree_node *n, vector_t *out)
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
tree_node *hoist_statement_reads(tree_node *s, vector_t *out)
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
tree_node *read_rom_objects(tree_node *n)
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

bool is_rom_id(void *, tree_node *n)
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
// back. A volatile target is read and written once a byte, as a volatile
// variable's own op= is.
static bool lower_operate_through(tree_node *s, vector_t *out)
{
    tree_node *l = s->left;
    bool op_fits = s->op == OP_ASG_ADD || s->op == OP_ASG_SUB || s->op == OP_ASG_AND || s->op == OP_ASG_OR ||
                   s->op == OP_ASG_XOR;
    if (!op_fits || chip.family == 1 || wide_pointers || !l || l->op != OP_DEREF || is_wide_deref(l) ||
        node_size(l) < 2 || node_size(l) > 4 || !type_is_integer(l->type) || tree_has_volatile(l->left) ||
        may_read_rom(l->left))
        return false;
    return store_through(s, operand_read_in_place, out);
}

// *a op= v as t = *a; t op= v; *a = t, the address computed once (a
// bit-field through a pointer: its byte read, changed, written). Gives the
// temporary t; with old, a bit-field's value before the change is kept in a
// temporary of its own too, whose ID old is given.
cg_symbol *change_through(tree_node *s, vector_t *out, tree_node **old)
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
bool lower_indirect(tree_node *s, vector_t *out)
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
