// Addresses that escape, and the va_list pointers.
//
// A data pointer is one byte, the low byte of its target's address; the
// ninth address bit, the IRP bit of STATUS, says which half of the banks
// (0-1 or 2-3) an access through it reaches (halves.cpp). An address
// computed from one object (&x, &x + i, (T *)&x + i: arrays indexed by a
// variable, members through &s) reaches that object alone; an address
// taken as a value anywhere else (stored, passed, compared) lets its
// object "escape": a pointer variable, a parameter or a value read from
// memory may hold it. This unit finds the escaping objects, in RAM and in
// program memory, and the parameter blocks variadic arguments are read
// from through va_list pointers.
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

// Objects whose address escapes, in the order found: in RAM, and constant
// objects and strings in program memory.
std::vector<cg_symbol *> escaping, rom_escaping;
// The arguments of a variadic function are read through va_list pointers
// made from the address of its parameter block. When every such pointer
// value stays in pointer variables that hold nothing else and is only
// read through, stepped or passed on (the whole program is checked), those
// reads reach the parameter blocks and nothing else reaches them: the
// blocks then take no part in the choice between RAM and program memory
// that every other pointer read makes (so printf can read constant format
// strings), and the variables are the va_pointers.
std::unordered_set<cg_symbol *> va_pointers;
std::vector<cg_symbol *> va_blocks;
bool va_trusted;

static bool is_param_block(cg_symbol *s)
{
    return s && s->owner && s == s->owner->param_block;
}

// The node an address is derived from: through conversions, the pointer
// operand of + and -, the variable of p += n, p++ and the like, and the
// value stored by p = v.
tree_node *derived_base(tree_node *a)
{
    while (a) {
        switch (a->op) {
        case OP_ASSIGN:
            a = a->right;
            break;
        case OP_CONV:
        case OP_ASG_ADD:
        case OP_ASG_SUB:
        case OP_POSTINC:
        case OP_POSTDEC:
            a = a->left;
            break;
        case OP_ADD:
        case OP_SUB:
            if (a->left && type_is(a->left->type, TY_POINTER))
                a = a->left;
            else if (a->op == OP_ADD && a->right && type_is(a->right->type, TY_POINTER))
                a = a->right;
            else
                return nullptr;
            break;
        default:
            return a;
        }
    }
    return nullptr;
}

// The object an address is computed from: &x, through conversions and the
// pointer operand of + and -.
cg_symbol *address_base(tree_node *a)
{
    tree_node *b = derived_base(a);
    // (an update's operand is a variable: never the address of an object)
    return b && b->op == OP_ADDR && b->left && b->left->op == OP_ID ? b->left->sym : nullptr;
}

// Whether the value of e points into a parameter block as a va_list does.
bool va_value(tree_node *e)
{
    tree_node *b = derived_base(e);
    if (!b)
        return false;
    if (b->op == OP_ADDR && b->left && b->left->op == OP_ID)
        return is_param_block(b->left->sym);
    return b->op == OP_ID && va_pointers.count(b->sym);
}

static void escape(cg_symbol *s)
{
    if (s->flags & SF_ADDR_ESCAPES)
        return;
    s->flags |= SF_ADDR_ESCAPES;
    (is_rom_object(s) ? rom_escaping : escaping).push_back(s);
}

// The addresses below n: in base position (what a dereference adds its
// offset to) an address stays with its dereference; anywhere else its
// object escapes.
static void mark_escapes(tree_node *n, bool base)
{
    if (!n)
        return;
    if (n->op == OP_ADDR && n->left && n->left->op == OP_ID) {
        cg_symbol *s = n->left->sym;
        if (!base && va_trusted && is_param_block(s)) {
            if (!(s->flags & SF_ADDR_ESCAPES)) {
                s->flags |= SF_ADDR_ESCAPES;
                va_blocks.push_back(s);
            }
        } else if (!base && !sym_is_function(s)) {
            escape(s);
            note_escape_site(n);
        }
        return;
    }
    switch (n->op) {
    case OP_DEREF:
        mark_escapes(n->left, true);
        return;
    case OP_CONV:
        mark_escapes(n->left, base);
        return;
    case OP_ADD:
    case OP_SUB: {
        bool left_ptr = n->left && type_is(n->left->type, TY_POINTER);
        bool right_ptr = n->op == OP_ADD && !left_ptr && n->right && type_is(n->right->type, TY_POINTER);
        mark_escapes(n->left, base && left_ptr);
        mark_escapes(n->right, base && right_ptr);
        return;
    }
    default:
        break;
    }
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        mark_escapes(n->left, false);
    if (arity == OA_BINARY)
        mark_escapes(n->right, false);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        mark_escapes((tree_node *)vec_get(n->ext()->args, i), false);
}

// ---------------------------------------------------------------------------
// va_list pointers
// ---------------------------------------------------------------------------
// The parameter a call passes its W argument to (the only argument a
// lowered call still carries).
cg_symbol *w_parameter(tree_node *call)
{
    cg_symbol *f = call->ext()->call_target;
    if (!f || !f->params || !vec_count(f->params) || (call->left && call->left->op != OP_ID))
        return nullptr;
    return (cg_symbol *)vec_get(f->params, 0);
}

static bool va_collect(tree_node *n)
{
    bool added = false;
    if (n->op == OP_ASSIGN && n->left && n->left->op == OP_ID && n->right && va_value(n->right))
        added |= va_pointers.insert(n->left->sym).second;
    if (n->op == OP_CALL && n->right && n->right->ext()->args && vec_count(n->right->ext()->args))
        if (cg_symbol *p = w_parameter(n); p && va_value((tree_node *)vec_get(n->right->ext()->args, 0)))
            added |= va_pointers.insert(p).second;
    int arity = op_arity((int)n->op);
    if ((arity == OA_UNARY || arity == OA_BINARY) && n->left)
        added |= va_collect(n->left);
    if (arity == OA_BINARY && n->right)
        added |= va_collect(n->right);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        added |= va_collect((tree_node *)vec_get(n->ext()->args, i));
    return added;
}

// Whether the va_list values below n are used only as they may be: read
// through (allowed: n is an address), stepped, stored into va_pointers and
// passed in W to a va_pointer parameter; and va_pointers get nothing else.
static bool va_uses_ok(tree_node *n, bool allowed)
{
    if (!n)
        return true;
    switch (n->op) {
    case OP_ID:
        return allowed || !va_pointers.count(n->sym);
    case OP_ADDR:
        if (n->left && n->left->op == OP_ID && va_pointers.count(n->left->sym))
            return false;   // the address of a va_list: where it goes is not followed
        return allowed || !(n->left && n->left->op == OP_ID && is_param_block(n->left->sym));
    case OP_DEREF:
        return va_uses_ok(n->left, true);
    case OP_ASSIGN:
        if (n->left && n->left->op == OP_ID) {
            bool into = va_pointers.count(n->left->sym) != 0;
            if (into && !va_value(n->right))
                return false;
            return va_uses_ok(n->right, into);
        }
        return va_uses_ok(n->left, false) && va_uses_ok(n->right, false);
    case OP_CONV:
        return va_uses_ok(n->left, allowed);
    case OP_ADD:
    case OP_SUB:
        if (n->left && type_is(n->left->type, TY_POINTER))
            return va_uses_ok(n->left, allowed) && va_uses_ok(n->right, false);
        return va_uses_ok(n->left, false) && va_uses_ok(n->right, allowed && n->op == OP_ADD);
    case OP_ASG_ADD:
    case OP_ASG_SUB:
    case OP_POSTINC:
    case OP_POSTDEC:
        if (n->left && n->left->op == OP_ID && va_pointers.count(n->left->sym))
            return va_uses_ok(n->right, false);
        break;
    case OP_CALL: {
        cg_symbol *p = w_parameter(n);
        bool ok = va_uses_ok(n->left, false);
        for (uint32_t i = 0; n->right && n->right->ext()->args && i < vec_count(n->right->ext()->args); i++) {
            tree_node *arg = (tree_node *)vec_get(n->right->ext()->args, i);
            bool into = i == 0 && p && va_pointers.count(p);
            if (into && !va_value(arg))
                return false;
            ok = ok && va_uses_ok(arg, into);
        }
        return ok;
    }
    default:
        break;
    }
    int arity = op_arity((int)n->op);
    bool ok = true;
    if (arity == OA_UNARY || arity == OA_BINARY)
        ok = va_uses_ok(n->left, false);
    if (arity == OA_BINARY)
        ok = ok && va_uses_ok(n->right, false);
    for (uint32_t i = 0; ok && n->ext()->args && i < vec_count(n->ext()->args); i++)
        ok = va_uses_ok((tree_node *)vec_get(n->ext()->args, i), false);
    return ok;
}


void check_va_pointers(vector_t *functions)
{
    va_pointers.clear();
    // Without a va_start there is no parameter block, so no va_list value
    // and nothing for the sweeps below to find or refuse. (At many
    // functions each sweep over every statement was a large share of this
    // phase's memory traffic.)
    bool any_block = false;
    for (uint32_t i = 0; i < vec_count(functions) && !any_block; i++)
        any_block = ((cg_symbol *)vec_get(functions, i))->param_block != nullptr;
    if (!any_block) {
        va_trusted = true;
        return;
    }
    for (bool added = true; added;) {
        added = false;
        for (uint32_t i = 0; i < vec_count(functions); i++) {
            cg_symbol *f = (cg_symbol *)vec_get(functions, i);
            for (uint32_t k = 0; f->func && f->func->stmts && k < vec_count(f->func->stmts); k++)
                added |= va_collect((tree_node *)vec_get(f->func->stmts, k));
        }
    }
    va_trusted = true;
    for (uint32_t i = 0; va_trusted && i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        for (uint32_t k = 0; va_trusted && f->func && f->func->stmts && k < vec_count(f->func->stmts); k++)
            va_trusted = va_uses_ok((tree_node *)vec_get(f->func->stmts, k), false);
    }
    // a va_pointer that is a global or lives at an address is reached in
    // ways not followed here
    for (cg_symbol *p : va_pointers)
        if (!(p->storage == ST_AUTO || p->storage == ST_PARAM) || (p->flags & SF_ABSOLUTE))
            va_trusted = false;
}

// Whether a function reads a table of retlw words (a level of the stack on
// the 12-bit cores) is known for reads through pointer variables only once
// what they hold is followed and the escaping objects are marked: the
// statements are looked at again then.
static bool reads_table(void *, tree_node *n)
{
    return n->op == OP_DEREF && n->left && indirect_reads_rom(n->left);
}

void indirect_note_table_reads(vector_t *functions)
{
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        for (uint32_t k = 0; has_body(f) && !f->func->reads_tables && k < vec_count(f->func->stmts); k++)
            f->func->reads_tables = tree_find((tree_node *)vec_get(f->func->stmts, k), nullptr, reads_table);
    }
}

void indirect_mark_escapes(cg_symbol *f)
{
    for (uint32_t i = 0; i < vec_count(f->func->stmts); i++)
        mark_escapes((tree_node *)vec_get(f->func->stmts, i), false);
}

void indirect_note_escape(cg_symbol *s)
{
    escape(s);
}


bool indirect_any_escapes()
{
    if (wide_pointers)   // a two-byte pointer reaches every bank (a one-byte one's class: placed by itself)
        return false;
    return !escaping.empty() || !va_blocks.empty();
}

bool indirect_frame_escapes()
{
    if (wide_pointers)
        return std::any_of(narrow_objects.begin(), narrow_objects.end(), sym_in_frame);
    if (!va_blocks.empty())
        return true;
    for (cg_symbol *s : escaping)
        if (sym_in_frame(s))
            return true;
    return false;
}

void indirect_reset()
{
    wide_reads_made = false;
    va_pointers.clear();
    va_trusted = false;
    for (std::vector<cg_symbol *> *list : {&escaping, &rom_escaping, &va_blocks}) {
        for (cg_symbol *s : *list)
            s->flags &= ~SF_ADDR_ESCAPES;
        list->clear();
    }
    indirect_held_reset();
    indirect_tags_reset();
    indirect_halves_reset();
    indirect_narrow_reset();
    indirect_rom_reset();
}
