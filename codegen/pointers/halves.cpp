// Which objects one pointer may reach: the half of the banks they lie in
// (mid-range cores), and the bank of a pointer's targets.
//
// IRP picks the half of the banks (0-1 or 2-3) an access through FSR
// reaches, so every object one pointer may reach must lie in one half.
// Pointer values are unified with where they flow: an object whose
// address is stored in a variable, a kind of location in memory, a
// function's result or a call's argument joins that place's group, and
// places that take each other's values join too (one group, whatever the
// direction). An address that goes where values are not followed (an
// integer, a comparison, in-line assembly) joins the group of any value.
// Each group lies in one half: the group of any value in banks 0-1, the
// others where placement puts their first object, banks 0-1 first.
//
// An access through a pointer sets IRP to the half of what it may reach;
// the bank of its targets, where they share one, spares a selection.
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

// The program's objects qualified into both halves were reported (1491).
static bool half_reported;
// The value groups of this run are made (indirect_unify_groups).
bool groups_ready;

// The half of the banks an object lies in: 0 or 1; -1 for common memory
// (reached from both) and for an object not placed yet.
static int half_of(cg_symbol *s)
{
    if (s->flags & SF_ABSOLUTE) {
        int bank = bank_of_symbol(s);
        return bank == BANK_COMMON ? -1 : (int)((s->address >> 8) & 1);
    }
    int bank = bank_of_symbol(s);
    return bank < 0 ? -1 : bank >> 1;
}

// The half an object's address or qualifiers fix before placement, -1 if none.
int fixed_half(cg_symbol *s)
{
    if (s->flags & SF_ABSOLUTE)
        return half_of(s);
    uint32_t q = type_qualifiers(s->type);
    return q & (Q_BANK2 | Q_BANK3) ? 1 : q & (Q_BANK0 | Q_BANK1) ? 0 : -1;
}

// The key of a one-byte value's class: the variable or the object it is
// derived from; null for null and what has no such base.
const void *narrow_key(tree_node *e)
{
    tree_node *b = derived_base(e);
    if (b && b->op == OP_QUEST && b->right && b->right->op == OP_COLON)
        return narrow_key(b->right->left);
    if (b && b->op == OP_CALL && b->left && b->left->op == OP_ID)   // a one-byte result: its function's class
        return b->ext()->call_target;
    if (b && b->op == OP_ADDR)
        b = b->left;
    return b && b->op == OP_ID ? b->sym : nullptr;
}

std::unordered_map<const void *, const void *> group_parent;
std::set<std::string> group_keys;                    // memory keys, interned
std::map<cg_symbol *, char> result_nodes;            // a node per function result
std::unordered_set<tree_node *> followed_sites;      // &x nodes whose value is followed

namespace {

std::unordered_map<const void *, int> group_half;    // per root, in this placement round
char any_group_key, va_group_key;

} // namespace

const void *const ANY_GROUP = &any_group_key;
const void *const VA_GROUP = &va_group_key;

const void *group_find(const void *n)
{
    return uf_find(group_parent, n);
}

namespace {

void group_union(const void *a, const void *b)
{
    if (!a || !b)
        return;
    const void *ra = group_find(a), *rb = group_find(b);
    if (ra == rb)
        return;
    if (rb == ANY_GROUP)   // the group of any value keeps its own key as root
        std::swap(ra, rb);
    group_parent[rb] = ra;
    group_parent.emplace(ra, ra);
}

const void *memory_node(type_desc *pointer)
{
    return &*group_keys.insert(memory_key(pointer)).first;
}

const void *result_node(cg_symbol *f)
{
    return &result_nodes[f];
}

}   // namespace


// The group a pointer value's objects lie in; null for a value that holds
// no RAM address (null, a string, constant data).
static const void *value_group(tree_node *e)
{
    if (!values_followed)
        return ANY_GROUP;
    tree_node *b = derived_base(e);
    if (!b)
        return ANY_GROUP;
    switch (b->op) {
    case OP_ADDR:
        if (!b->left || b->left->op != OP_ID || sym_is_function(b->left->sym))
            return ANY_GROUP;
        followed_sites.insert(b);
        return is_rom_object(b->left->sym) ? nullptr : b->left->sym;
    case OP_STRING:
        return nullptr;
    case OP_CONST:
        return b->value == 0 ? nullptr : ANY_GROUP;
    case OP_ID:
        if (followed_variable(b->sym) && !b->value)
            return b->sym;
        return read_from_memory(b) && memory_trusted ? memory_node(b->type) : ANY_GROUP;
    case OP_DEREF:
        if (va_trusted && va_value(b->left))
            return VA_GROUP;
        return read_from_memory(b) && memory_trusted ? memory_node(b->type) : ANY_GROUP;
    case OP_CALL: {
        cg_symbol *f = b->ext()->call_target ? b->ext()->call_target : b->left && b->left->op == OP_ID ? b->left->sym : nullptr;
        return f && f->func && f->func->stmts && b->left && b->left->op == OP_ID ? result_node(f) : ANY_GROUP;
    }
    case OP_QUEST:
        if (b->right && b->right->op == OP_COLON) {
            const void *a = value_group(b->right->left), *c = value_group(b->right->right);
            group_union(a, c);
            return a ? a : c;
        }
        return ANY_GROUP;
    default:
        return ANY_GROUP;
    }
}

// The group a value stored into `dst` (a variable, or memory of a pointer
// type) joins.
static const void *store_group(tree_node *dst)
{
    if (dst->op == OP_ID && dst->sym && (dst->sym->flags & SF_VA_SLOT))
        return VA_GROUP;
    if (dst->op == OP_ID && followed_variable(dst->sym) && !dst->value)
        return dst->sym;
    return memory_trusted ? memory_node(dst->type) : ANY_GROUP;
}

static void unify_values(tree_node *n, cg_symbol *f)
{
    if (n->op == OP_ASSIGN && n->left && n->right && is_pointer_type(n->left->type)) {
        const void *to = store_group(n->left);
        group_union(to, value_group(n->right));
        if (n->left->op == OP_ID) {
            vector_t *params = fpblock_slot_params(n->left->sym);
            for (uint32_t i = 0; i < vec_count(params); i++)
                group_union(to, (cg_symbol *)vec_get(params, i));
            vec_free(params);
        }
    }
    if (n->op == OP_RETURN && n->left && f && is_pointer_type(n->left->type))
        group_union(result_node(f), value_group(n->left));
    if (n->op == OP_ADDR && n->left && n->left->op == OP_ID && followed_variable(n->left->sym))
        group_union(n->left->sym, memory_trusted ? memory_node(n->left->sym->type) : ANY_GROUP);
    if (n->op == OP_CALL) {
        vector_t *args = n->right ? n->right->ext()->args : nullptr;
        tree_node *arg = args && vec_count(args) ? (tree_node *)vec_get(args, 0) : nullptr;
        if (arg && is_pointer_type(arg->type)) {
            if (n->left && n->left->op == OP_ID) {
                if (cg_symbol *p = w_parameter(n))
                    group_union(p, value_group(arg));
            } else {
                for (cg_symbol *g : fpcall_reached(n))
                    if (g->params && vec_count(g->params))
                        group_union((cg_symbol *)vec_get(g->params, 0), value_group(arg));
            }
        }
    }
    int arity = op_arity((int)n->op);
    if ((arity == OA_UNARY || arity == OA_BINARY) && n->left)
        unify_values(n->left, f);
    if (arity == OA_BINARY && n->right)
        unify_values(n->right, f);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        unify_values((tree_node *)vec_get(n->ext()->args, i), f);
}

void indirect_unify_groups(vector_t *functions, vector_t *globals)
{
    group_parent.clear();
    group_keys.clear();
    result_nodes.clear();
    followed_sites.clear();
    group_half.clear();
    groups_ready = true;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        for (uint32_t k = 0; has_body(f) && k < vec_count(f->func->stmts); k++)
            unify_values((tree_node *)vec_get(f->func->stmts, k), f);
    }
    // initialisers: a pointer variable's, and every pointer an aggregate holds
    for (uint32_t i = 0; globals && i < vec_count(globals); i++) {
        cg_symbol *g = (cg_symbol *)vec_get(globals, i);
        std::vector<tree_node *> inits;
        for (uint32_t k = 0; g->init_list && k < vec_count(g->init_list); k++)
            inits.push_back((tree_node *)vec_get(g->init_list, k));
        if (g->init_value)
            inits.push_back(g->init_value);
        if (followed_variable(g)) {
            for (tree_node *e : inits)
                group_union(g, value_group(e));
            continue;
        }
        std::vector<std::string> keys;
        pointer_keys(g->type, keys, 0);
        for (const std::string &k : keys)
            for (tree_node *e : inits)
                if (e && (is_pointer_type(e->type) || e->op == OP_STRING || e->op == OP_ADDR))
                    group_union(memory_trusted ? &*group_keys.insert(k).first : ANY_GROUP, value_group(e));
    }
}

// An address that escapes where its value is not followed.
void note_escape_site(tree_node *address)
{
    if (!followed_sites.count(address))
        group_union(ANY_GROUP, address->left->sym);
}

static bool in_any_group(cg_symbol *s)
{
    return chip.family != 2 || group_find(s) == group_find(ANY_GROUP) || !values_followed;
}

static int half_of(cg_symbol *s);

// The half of the banks the objects of s's group lie in so far (in this
// placement round), -1 when none is placed yet: the group of any value
// takes banks 0-1, an object fixed at an address its own half.
int indirect_group_half(cg_symbol *s)
{
    if (wide_pointers) {   // the objects one-byte values may address: by class
        auto it = group_half.find(narrow_class(s));
        return it == group_half.end() ? -1 : it->second;
    }
    if (in_any_group(s))
        return 0;
    auto it = group_half.find(group_find(s));
    return it == group_half.end() ? -1 : it->second;
}

// The bytes of every object whose address a pointer may hold (frames and
// objects at fixed addresses aside).
uint32_t indirect_escaping_size()
{
    uint32_t n = 0;
    for (cg_symbol *x : escaping)
        if (!sym_in_frame(x) && !(x->flags & SF_ABSOLUTE))
            n += type_size(x->type);
    return n;
}

// The bytes of the objects of s's group (frames aside).
uint32_t indirect_group_size(cg_symbol *s)
{
    if (wide_pointers) {
        uint32_t n = 0;
        for (cg_symbol *x : narrow_members(narrow_class(s)))
            if (!sym_in_frame(x) && !(x->flags & SF_ABSOLUTE))
                n += type_size(x->type);
        return n;
    }
    const void *root = group_find(s);
    uint32_t n = 0;
    for (cg_symbol *x : escaping)
        if (!sym_in_frame(x) && !(x->flags & SF_ABSOLUTE) && group_find(x) == root)
            n += type_size(x->type);
    return n;
}

void indirect_group_placed(cg_symbol *s, int bank)
{
    if (wide_pointers) {
        if (bank >= 0 && indirect_narrow_object(s))
            group_half.emplace(narrow_class(s), bank >> 1);
        return;
    }
    if (bank < 0 || chip.family != 2 || in_any_group(s))
        return;
    group_half.emplace(group_find(s), bank >> 1);
}

void indirect_groups_new_round()
{
    group_half.clear();
    if (wide_pointers) {
        for (cg_symbol *s : narrow_objects)
            if (fixed_half(s) >= 0)
                group_half.emplace(narrow_class(s), fixed_half(s));
            else if (sym_in_frame(s))
                group_half.emplace(narrow_class(s), 0);
        return;
    }
    for (cg_symbol *s : escaping) {
        if (in_any_group(s))
            continue;
        if ((s->flags & SF_ABSOLUTE) && half_of(s) >= 0)   // objects at fixed addresses
            group_half.emplace(group_find(s), half_of(s));
        else if (sym_in_frame(s))   // frames holding such objects lie in banks 0-1
            group_half.emplace(group_find(s), 0);
    }
}

// The half of the banks the objects lie in (-1: none in banked RAM); two
// halves are refused (1491).
int one_half(const std::vector<cg_symbol *> &objects)
{
    int half = -1;
    for (cg_symbol *s : objects) {
        int h = half_of(s);
        if (h < 0)
            continue;
        if (half >= 0 && h != half) {
            if (cg_phase >= 4 && !half_reported && !wide_pointers_restart()) {
                half_reported = true;
                msg_report(1491, sym_asm_name(s));
            }
            return half;
        }
        half = h;
    }
    return half;
}

// The half every pointer that is not computed from one object reaches.
static int escaping_half()
{
    std::vector<cg_symbol *> all;
    for (cg_symbol *s : escaping)
        if (in_any_group(s))
            all.push_back(s);
    all.insert(all.end(), va_blocks.begin(), va_blocks.end());
    return one_half(all);
}

// The half the objects of one group lie in.
static int group_members_half(const void *root)
{
    std::vector<cg_symbol *> members;
    for (cg_symbol *s : escaping)
        if (group_find(s) == root)
            members.push_back(s);
    return one_half(members);
}

// The half the objects of a one-byte value's class lie in (-1: none in
// banked RAM), by the value's class key.
static int narrow_value_half(const void *key)
{
    return one_half(narrow_members(key && narrow_parent.count(key) ? narrow_class(key) : nullptr));
}

int indirect_address_half(cg_symbol *s)
{
    if (!indirect_narrow_object(s) || chip.banks <= 2 || bank_of_symbol(s) != BANK_COMMON)
        return 0;
    return std::max(narrow_value_half(s), 0);
}

int indirect_pointer_half(tree_node *address)
{
    if (chip.banks <= 2 || chip.family == 1)   // all of RAM lies below 0x100
        return 0;
    cg_symbol *base = address_base(address);
    int half;
    if (base) {
        half = half_of(base) >= 0 ? half_of(base) : indirect_address_half(base);
    } else if (va_trusted && va_value(address)) {
        half = escaping_half();
    } else if (wide_pointers && node_size(address) <= 1) {   // a one-byte value in a two-byte run: its class's
        half = narrow_value_half(narrow_key(address));
    } else {
        const void *g = value_group(address);
        const void *root = g ? group_find(g) : nullptr;
        half = !root || root == group_find(ANY_GROUP) ? escaping_half() : group_members_half(root);
    }
    return half < 0 ? 0 : half;
}

void indirect_select_half(tree_node *address)
{
    if (chip.banks <= 2 || chip.family == 1)   // IRP stays clear
        return;
    irp_select(indirect_pointer_half(address));
}


// The objects an address may reach.
static std::vector<cg_symbol *> address_targets(tree_node *address)
{
    std::vector<cg_symbol *> one;
    if (cg_symbol *base = address_base(address))
        one.push_back(base);
    else if (va_trusted && va_value(address))
        one = va_blocks;
    return one.empty() ? escaping : one;
}

// The bank the address bits of every value of an address select (the
// 12-bit cores' FSR selects the bank of direct accesses too): an object in
// common memory has a bank-0 address. BANK_NONE when they differ.
int indirect_value_bank(tree_node *address)
{
    std::vector<cg_symbol *> targets = address_targets(address);
    int bank = BANK_NONE;
    for (cg_symbol *s : targets) {
        int b = (s->flags & SF_ABSOLUTE) ? bank_of_address(s->address) : bank_of_symbol(s);
        if (b == BANK_COMMON)
            b = 0;
        if (b < 0 || (bank != BANK_NONE && b != bank))
            return BANK_NONE;
        bank = b;
    }
    return bank;
}

// The bank of every object an address may reach: BANK_COMMON when all lie
// in common memory, BANK_NONE when they lie in more than one bank.
int indirect_target_bank(tree_node *address)
{
    std::vector<cg_symbol *> targets = address_targets(address);
    int bank = BANK_COMMON;
    for (cg_symbol *s : targets) {
        int b = bank_of_symbol(s);
        if (b == BANK_COMMON)
            continue;
        if (b < 0 || (bank != BANK_COMMON && b != bank))
            return BANK_NONE;
        bank = b;
    }
    return targets.empty() ? BANK_NONE : bank;
}


void indirect_halves_reset()
{
    half_reported = false;
    groups_ready = false;
}
