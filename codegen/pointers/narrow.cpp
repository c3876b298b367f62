// One-byte pointers in a run of two-byte ones.
//
// A run that starts again with two-byte pointers keeps one byte for the
// pointer variables that do not need two: variables (no parameter, no
// initialiser, no address taken, no part of the variadic arguments' flow)
// whose target record names RAM objects alone, none fixed in another half
// than the others. The record of a variable holds every object whose
// address any value stored into it may be, followed through memory object
// by object, so one pointer that also holds constant data does not make
// the others two bytes. The objects one-byte values may address (the
// record targets of these variables, and objects whose address is made one
// byte where it meets them) form classes: a variable with its targets, and
// one-byte values that meet (stored, compared, subtracted, chosen
// between). Each class lies in one half: placement keeps it there as it
// keeps a group of escaping objects in a run of one-byte pointers, banks
// 0-1 first, the half of an object fixed at an address or by qualifiers
// where there is one. IRP for a read through a one-byte value, and the
// high byte a one-byte value widened gets (null kept null), is its class's
// half; two one-byte values that meet compare and subtract by their low
// bytes. A two-byte value stored into a one-byte variable is cut to its
// low byte: the variable's record names its targets too. The first run
// names these variables for the second; the second checks the same on its
// own records and on each statement it made, and starts once more with
// two bytes for every pointer when anything fails (or when a class does
// not end up in one half).
#include "kestrel.h"
#include "pointers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What one-byte values may address, and their classes.
std::vector<cg_symbol *> narrow_objects;
std::unordered_map<const void *, const void *> narrow_parent;

const void *uf_find(std::unordered_map<const void *, const void *> &parent, const void *n)
{
    const void *r = n;
    for (auto p = parent.find(r); p != parent.end() && p->second != r; p = parent.find(r))
        r = p->second;
    for (const void *x = n; x != r;) {
        const void *next = parent[x];
        parent[x] = r;
        x = next;
    }
    return r;
}

const void *narrow_class(const void *n)
{
    return uf_find(narrow_parent, n);
}

// The objects one-byte values may address, of one class or (null) all.
std::vector<cg_symbol *> narrow_members(const void *root)
{
    std::vector<cg_symbol *> out;
    for (cg_symbol *x : narrow_objects)
        if (!root || narrow_class(x) == root)
            out.push_back(x);
    return out;
}


static std::unordered_set<cg_symbol *> narrow_object_set;   // narrow_objects, for look-ups
static std::unordered_set<cg_symbol *> narrow_allowed;     // during the check: the variables allowed
static std::unordered_set<tree_node *> narrow_cuts;        // during the check: cuts into them

static void add_narrow_object(cg_symbol *s)
{
    if (narrow_object_set.insert(s).second)
        narrow_objects.push_back(s);
}

// An object a one-byte value may address: a RAM object of this program.
static bool narrow_target_ok(cg_symbol *t)
{
    return t && !sym_is_function(t) && !is_space_symbol(t) && !is_rom_object(t) &&
           !(t->flags & (SF_STRING | SF_UNDEF | SF_FROM_ASM));
}

// Whether the record of v names RAM objects alone (or nothing: v holds
// null), none fixed in another half than the others.
static bool record_ram_only(cg_symbol *v)
{
    ptrset *p = ptrset_filled(v);
    int half = -1;
    for (uint32_t i = 0; p && p->targets && i < vec_count(p->targets); i++) {
        cg_symbol *t = (cg_symbol *)vec_get(p->targets, i);
        if (!narrow_target_ok(t) || (fixed_half(t) >= 0 && half >= 0 && fixed_half(t) != half))
            return false;
        half = std::max(half, fixed_half(t));
    }
    return true;
}

// Two one-byte values that meet (one stored into the other, compared,
// subtracted, chosen between) lie in one class: one half.
static void narrow_union(const void *x, const void *y)
{
    if (!x || !y)
        return;
    const void *rx = narrow_class(x), *ry = narrow_class(y);
    narrow_parent.emplace(rx, rx);
    narrow_parent[ry] = rx;
}

static void narrow_join(tree_node *a, tree_node *b)
{
    narrow_union(narrow_key(a), narrow_key(b));
}

// A function every call of which names it: a call through a pointer
// reaches it through an argument block of the two-byte shape, and the
// interrupt function is called by nobody.
static bool named_calls_only(cg_symbol *f)
{
    return f && sym_is_function(f) && has_body(f) && !(f->flags & SF_ADDR_TAKEN) &&
           !(type_qualifiers(f->type) & Q_INTERRUPT);
}

// The bytes of the objects a record names. A function's parameters and
// results often reach arrays all over RAM (a routine every buffer is
// handed to): kept one byte, they would pin all of them into one half,
// and when those do not fit there every pointer of the program goes two
// bytes. They keep one byte only while what they reach is small.
static const uint32_t NARROW_SHARED_BYTES = 64;

static bool record_small(cg_symbol *v)
{
    ptrset *p = ptrset_filled(v);
    uint32_t bytes = 0;
    for (uint32_t i = 0; p && p->targets && i < vec_count(p->targets); i++)
        bytes += type_size(((cg_symbol *)vec_get(p->targets, i))->type);
    return bytes <= NARROW_SHARED_BYTES;
}

// A parameter keeps one byte where every call of its function names the
// function (the call stores the argument cut to one byte, or passes it in
// W) and a prototype lays it out.
static bool narrow_holder(cg_symbol *v)
{
    type_desc *t = type_unqualify(v->type);
    bool place_ok = v->storage != ST_PARAM ||
                    ((v->flags & SF_PROTO_PARAM) && named_calls_only(v->owner) && record_small(v));
    return followed_variable(v) && place_ok && !(v->flags & (SF_VA_SLOT | SF_ADDR_ESCAPES)) &&
           !va_pointers.count(v) && !(t->ptr_flags & PTR_TO_FUNCTION) && !v->init_value &&
           !(v->init_list && vec_count(v->init_list)) && (record_ram_only(v) || indirect_held_kinds(v) == PV_RAM);
}

// The pointer a function returns, when its result keeps one byte: every
// value it may return one byte reaches (its record), and every call names
// it.
static type_desc *narrow_result_pointer(cg_symbol *f)
{
    type_desc *ft = type_unqualify(f ? f->type : nullptr);
    type_desc *r = ft && ft->kind == TY_FUNCTION ? type_unqualify(ft->sub) : nullptr;
    if (!r || r->kind != TY_POINTER || (r->ptr_flags & PTR_TO_FUNCTION) || !named_calls_only(f))
        return nullptr;
    return ft->sub;
}

static bool narrow_result(cg_symbol *f)
{
    return narrow_result_pointer(f) && record_ram_only(f) && record_small(f);
}

std::vector<cg_symbol *> indirect_narrow_pointers()
{
    std::vector<cg_symbol *> out;
    if (!groups_ready || !values_followed || chip.family != 2)
        return out;
    const void *va_root = group_find(VA_GROUP);
    std::unordered_set<const void *> places = {ANY_GROUP, VA_GROUP};   // keys that are no symbols
    for (const std::string &k : group_keys)
        places.insert(&k);
    for (auto &r : result_nodes)
        places.insert(&r.second);
    std::vector<const void *> keys;
    for (auto &entry : group_parent)
        keys.push_back(entry.first);
    for (const void *key : keys)
        if (!places.count(key) && group_find(key) != va_root && narrow_holder((cg_symbol *)key))
            out.push_back((cg_symbol *)key);
    for (auto &r : result_nodes)   // functions whose results one byte serves
        if (group_find(&r.second) != va_root && narrow_result(r.first))
            out.push_back(r.first);
    std::sort(out.begin(), out.end(), [](cg_symbol *a, cg_symbol *b) { return a->number < b->number; });
    return out;
}

void indirect_narrow_placed()
{
    for (cg_symbol *x : wide_pointers && chip.banks > 2 ? narrow_objects : std::vector<cg_symbol *>())
        one_half(narrow_members(narrow_class(x)));
}

bool indirect_narrow_object(cg_symbol *s)
{
    return wide_pointers && chip.family == 2 && narrow_object_set.count(s);
}

static bool is_narrow(tree_node *n)
{
    return n && type_is_narrow_pointer(n->type);
}

// The function a call names (none for a call through a pointer).
static cg_symbol *named_callee(tree_node *call)
{
    return call->left && call->left->op == OP_ID ? call->ext()->call_target : nullptr;
}

static bool narrow_param(cg_symbol *f, uint32_t i)
{
    return f && f->params && i < vec_count(f->params) &&
           type_is_narrow_pointer(((cg_symbol *)vec_get(f->params, i))->type);
}

static bool returns_narrow(cg_symbol *f)
{
    type_desc *ft = type_unqualify(f ? f->type : nullptr);
    return ft && ft->kind == TY_FUNCTION && type_is_narrow_pointer(ft->sub);
}

static cg_symbol *narrow_checked;   // during the check: the function whose statements are read

// A call passes a one-byte value exactly where its function's parameter is
// one byte (the argument in W is still on the call, the others are stores
// into the parameters), and its value is one byte where the function's
// result is.
static bool narrow_call_ok(tree_node *call)
{
    cg_symbol *f = named_callee(call);
    if (is_narrow(call) != returns_narrow(f))
        return false;
    vector_t *args = call->right ? call->right->ext()->args : nullptr;
    for (uint32_t i = 0; args && i < vec_count(args); i++)
        if (is_narrow((tree_node *)vec_get(args, i)) != narrow_param(f, i))
            return false;
    return true;
}

// A two-byte value cut to one byte: an address of RAM, or null.
static bool narrowing_ok(tree_node *e)
{
    return type_is(e->type, TY_POINTER) && node_size(e) == 2 && !(value_kinds(e) & ~PV_RAM);
}

static bool narrow_node_ok(tree_node *n)
{
    int arity = op_arity((int)n->op);
    bool l = (arity == OA_UNARY || arity == OA_BINARY) && is_narrow(n->left);
    bool r = arity == OA_BINARY && is_narrow(n->right);
    bool self = is_narrow(n);
    if (n->op == OP_CALL)
        return narrow_call_ok(n);
    if (n->op == OP_RETURN)   // one byte exactly where the function's result is
        return !n->left || l == returns_narrow(narrow_checked);
    for (uint32_t i = 0; n->op != OP_CALLARGS && n->ext()->args && i < vec_count(n->ext()->args); i++)
        if (is_narrow((tree_node *)vec_get(n->ext()->args, i)))
            return false;
    if (!l && !r)   // a one-byte value made here: a variable, an object's address, null, a cut
        return !self || n->op == OP_ADDR || n->op == OP_ID || n->op == OP_CONST || n->op == OP_TYPE ||
               (n->op == OP_CONV && (narrow_cuts.count(n) || narrowing_ok(n->left)));
    switch (n->op) {
    case OP_DEREF:   // (every one-byte value is a followed RAM address)
        return true;
    case OP_ASSIGN:
        return l && r && n->left->op == OP_ID;
    case OP_ASG_ADD: case OP_ASG_SUB: case OP_POSTINC: case OP_POSTDEC:
        return l && !r && self && n->left->op == OP_ID;
    case OP_ADD:
        return self && !(l && r);
    case OP_SUB:
        return l && r ? !self : l && self;
    case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
        return l && r;
    case OP_CONV:   // (widened: the high byte is its group's half)
        if (type_is(n->type, TY_POINTER) && node_size(n) == 2)
            return true;
        return self || (!type_is(n->type, TY_POINTER) && node_size(n) <= 1);
    case OP_QUEST:
        return self && r;
    case OP_COLON:
        return self && l && r;
    case OP_NOT: case OP_ANDAND: case OP_OROR: case OP_CJUMP:
        return !self;
    default:
        return false;
    }
}

// A one-byte pointer made an integer for a difference of `size` bytes:
// the low bytes of two addresses of one half differ as the addresses do,
// once widened without a sign (or when the difference is one byte).
static tree_node *difference_operand(tree_node *n, uint32_t size)
{
    for (; n && n->op == OP_CONV && type_is_integer(n->type); n = n->left) {
        if (size > 1 && node_size(n) < 2)
            return nullptr;
        if (is_narrow(n->left))
            return n->left;
    }
    return nullptr;
}

// A two-byte pointer cut to one byte where the holder's record names the
// value's targets (a one-byte variable or parameter, a function's result).
static void note_cut(tree_node *v)
{
    if (v && v->op == OP_CONV && is_narrow(v) && v->left && type_is(v->left->type, TY_POINTER))
        narrow_cuts.insert(v);
}

static bool narrow_tree_ok(tree_node *n)
{
    if (!n)
        return true;
    tree_node *a = n->op == OP_SUB ? difference_operand(n->left, node_size(n)) : nullptr;
    tree_node *b = a ? difference_operand(n->right, node_size(n)) : nullptr;
    if (a && b) {
        narrow_join(a, b);
        return narrow_tree_ok(a) && narrow_tree_ok(b);
    }
    // a two-byte value stored into a one-byte variable: the variable's
    // record names the value's targets too
    if (n->op == OP_ASSIGN && n->left && n->left->op == OP_ID && narrow_allowed.count(n->left->sym))
        note_cut(n->right);
    // so does a function's record the values it returns, and a parameter's
    // the argument a call passes in W
    if (n->op == OP_RETURN && narrow_allowed.count(narrow_checked)) {
        note_cut(n->left);
        if (is_narrow(n->left))
            narrow_union(narrow_key(n->left), narrow_checked);
    }
    if (n->op == OP_CALL && named_callee(n) && n->right && n->right->ext()->args &&
        vec_count(n->right->ext()->args) && narrow_param(named_callee(n), 0)) {
        tree_node *a = (tree_node *)vec_get(n->right->ext()->args, 0);
        cg_symbol *p = (cg_symbol *)vec_get(named_callee(n)->params, 0);
        if (narrow_allowed.count(p))
            note_cut(a);
        narrow_union(narrow_key(a), p);
    }
    if (!narrow_node_ok(n))
        return false;
    if (n->op == OP_ADDR && is_narrow(n) && n->left && n->left->op == OP_ID) {
        if (!narrow_target_ok(n->left->sym))
            return false;
        add_narrow_object(n->left->sym);
        narrow_union(n->left->sym, n->left->sym);
    }
    int arity = op_arity((int)n->op);
    static const int meeting[] = {OP_ASSIGN, OP_SUB, OP_COLON, OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE};
    if (std::find(std::begin(meeting), std::end(meeting), (int)n->op) != std::end(meeting) && is_narrow(n->left) &&
        is_narrow(n->right))
        narrow_join(n->left, n->right);
    if ((arity == OA_UNARY || arity == OA_BINARY) && !narrow_tree_ok(n->left))
        return false;
    if (arity == OA_BINARY && !narrow_tree_ok(n->right))
        return false;
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        if (!narrow_tree_ok((tree_node *)vec_get(n->ext()->args, i)))
            return false;
    return true;
}

static tree_node *converted(tree_node *e, type_desc *t)
{
    tree_node *c = node_make(OP_CONV, e, node_new_type(t));
    c->type = t;
    return c;
}

// The offset added to a one-byte pointer, made a byte: the sum wraps
// within the byte as the address's low byte does.
static void byte_offset(tree_node **k)
{
    tree_node *e = *k;
    if (!e || type_is(e->type, TY_POINTER) || node_size(e) <= 1)
        return;
    type_desc *byte = basic_type_named("uc");
    if (e->op == OP_CONST) {
        e->value &= 0xFF;
        e->type = byte;
        return;
    }
    *k = converted(e, byte);
}

// A pointer value made a one-byte value of the same target: the address
// of a RAM object, null, steps and conversions of them, choices between
// them. False (nothing changed below the failing part) for other values.
static bool narrow_value(tree_node *e, type_desc *like)
{
    if (!e || is_narrow(e))
        return e != nullptr;
    bool ok = false;
    switch (e->op) {
    case OP_ADDR:
        ok = e->left && e->left->op == OP_ID && !sym_is_function(e->left->sym) && !is_rom_object(e->left->sym) &&
             type_is(e->type, TY_POINTER);
        break;
    case OP_CONST:
        if (e->value == 0) {
            e->type = like;
            return true;
        }
        break;
    case OP_ADD: case OP_SUB:
        ok = type_is(e->type, TY_POINTER) && e->left && type_is(e->left->type, TY_POINTER) &&
             !(e->right && type_is(e->right->type, TY_POINTER)) && narrow_value(e->left, like);
        if (ok)
            byte_offset(&e->right);
        break;
    case OP_CONV:
        ok = type_is(e->type, TY_POINTER) && e->left && type_is(e->left->type, TY_POINTER) &&
             narrow_value(e->left, like);
        break;
    case OP_QUEST:
        ok = type_is(e->type, TY_POINTER) && e->right && e->right->op == OP_COLON &&
             narrow_value(e->right, like);
        break;
    case OP_COLON:
        ok = narrow_value(e->left, like) && narrow_value(e->right, like);
        break;
    default:
        break;
    }
    if (ok)
        e->type = type_narrow_pointer(e->type);
    return ok;
}

// A one-byte value where a two-byte pointer is wanted: widened.
static void widen_operand(tree_node **k, type_desc *wide)
{
    if (is_narrow(*k) && type_is(wide, TY_POINTER) && !type_is_narrow_pointer(wide))
        *k = converted(*k, wide);
}

// A value given to a one-byte pointer (like): made one byte where it is
// an address of RAM and the like, else cut to its low byte (the check
// allows the cut for RAM addresses of the pointer's group alone).
static void narrow_operand(tree_node **k, type_desc *like)
{
    if (!narrow_value(*k, like) && type_is((*k)->type, TY_POINTER))
        *k = converted(*k, like);
}

// Where a one-byte and a two-byte pointer meet as operands of one node:
// the two-byte one made one byte when it is an address of RAM and the
// like, else the one-byte one widened.
static void meet_operands(tree_node *n, bool l)
{
    tree_node **narrow = l ? &n->left : &n->right, **other = l ? &n->right : &n->left;
    if (!narrow_value(*other, (*narrow)->type))
        widen_operand(narrow, (*other)->type);
}

// A difference of a one-byte and a two-byte pointer made integers: the
// one-byte one widened where it is made an integer (two addresses of one
// half differ in their low bytes alone only when both are one byte).
static void widen_difference(tree_node *n)
{
    tree_node *a = difference_operand(n->left, node_size(n)), *b = difference_operand(n->right, node_size(n));
    if ((a != nullptr) == (b != nullptr))
        return;
    for (tree_node *c = a ? n->left : n->right; c && c->op == OP_CONV; c = c->left)
        if (c->left && is_narrow(c->left)) {
            widen_operand(&c->left, type_wide_pointer(c->left->type));
            return;
        }
}

void indirect_narrow_retype(tree_node *n)
{
    if (!n)
        return;
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        indirect_narrow_retype(n->left);
    if (arity == OA_BINARY)
        indirect_narrow_retype(n->right);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        indirect_narrow_retype((tree_node *)vec_get(n->ext()->args, i));
    bool l = (arity == OA_UNARY || arity == OA_BINARY) && is_narrow(n->left);
    bool r = arity == OA_BINARY && is_narrow(n->right);
    bool pointer = type_is(n->type, TY_POINTER);
    switch (n->op) {
    case OP_ADD: case OP_SUB:
        if (pointer && l != r && !type_is((l ? n->right : n->left)->type, TY_POINTER)) {
            n->type = type_narrow_pointer(n->type);
            byte_offset(l ? &n->right : &n->left);
        }
        else if (n->op == OP_SUB && l != r)
            meet_operands(n, l);
        else if (n->op == OP_SUB && !pointer)
            widen_difference(n);
        break;
    case OP_CONV:
        if (l && pointer)
            n->type = type_narrow_pointer(n->type);
        break;
    case OP_ASSIGN:
        if (l && !r) {
            narrow_operand(&n->right, n->left->type);
            n->type = n->left->type;
        } else if (r && !l) {
            widen_operand(&n->right, n->left->type);
        }
        break;
    case OP_RETURN:
        if (n->left && returns_narrow(current_function)) {
            narrow_operand(&n->left, type_unqualify(current_function->type)->sub);
            n->type = n->left->type;
        } else if (n->left && is_narrow(n->left)) {
            widen_operand(&n->left, type_wide_pointer(n->left->type));
            n->type = n->left->type;
        }
        break;
    case OP_CALL:
        for (uint32_t i = 0; n->right && n->right->ext()->args && i < vec_count(n->right->ext()->args); i++) {
            tree_node *a = (tree_node *)vec_get(n->right->ext()->args, i);
            if (narrow_param(named_callee(n), i))
                narrow_operand(&a, ((cg_symbol *)vec_get(named_callee(n)->params, i))->type);
            else
                widen_operand(&a, type_wide_pointer(a->type));
            vec_set(n->right->ext()->args, a, i);
        }
        if (returns_narrow(named_callee(n)))
            n->type = type_unqualify(named_callee(n)->type)->sub;
        break;
    case OP_ASG_ADD: case OP_ASG_SUB: case OP_POSTINC: case OP_POSTDEC:
        if (l) {
            n->type = n->left->type;
            byte_offset(&n->right);
        }
        break;
    case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
        if (l != r)
            meet_operands(n, l);
        break;
    case OP_COLON:
        if (l != r)
            meet_operands(n, l);
        if (is_narrow(n->left) && is_narrow(n->right))
            n->type = type_narrow_pointer(n->type);
        break;
    case OP_QUEST:
        if (r && pointer)
            n->type = type_narrow_pointer(n->type);
        break;
    default:
        break;
    }
}

bool indirect_narrow_check(vector_t *functions, const std::vector<cg_symbol *> &narrowed)
{
    std::vector<cg_symbol *> allowed = indirect_narrow_pointers();
    narrow_objects.clear();
    narrow_object_set.clear();
    narrow_parent.clear();
    narrow_allowed.clear();
    narrow_cuts.clear();
    for (cg_symbol *v : narrowed) {
        if (std::find(allowed.begin(), allowed.end(), v) == allowed.end())
            return false;
        narrow_allowed.insert(v);
        narrow_union(v, v);
        ptrset *p = ptrset_filled(v);
        for (uint32_t i = 0; p && p->targets && i < vec_count(p->targets); i++)
            if (cg_symbol *t = (cg_symbol *)vec_get(p->targets, i); narrow_target_ok(t)) {
                add_narrow_object(t);
                narrow_union(v, t);
            }
    }
    std::unordered_set<tree_node *> sites = followed_sites;   // (asking for groups notes sites)
    bool ok = true;
    for (uint32_t i = 0; ok && i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        narrow_checked = f;
        for (uint32_t k = 0; ok && has_body(f) && k < vec_count(f->func->stmts); k++)
            ok = narrow_tree_ok((tree_node *)vec_get(f->func->stmts, k));
    }
    narrow_checked = nullptr;
    followed_sites = sites;
    narrow_allowed.clear();
    narrow_cuts.clear();
    return ok;
}


void indirect_narrow_reset()
{
    narrow_objects.clear();
    narrow_object_set.clear();
    narrow_parent.clear();
}
