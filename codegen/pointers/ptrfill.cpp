// Filling the pointer target records from the whole program.
//
// Every object (a variable, a parameter, a temporary, a function's result)
// has one record: the objects whose addresses a pointer stored anywhere in
// it may hold. A pointer variable's record is its own value's targets; an
// array of pointers and a structure have one record for all their
// elements and members, so a store into one element, through a pointer or
// by name, reaches every read of the object.
//
// A value is described by where its targets come from: a record and a
// number of levels (1: the record's own targets; 2: the targets of the
// records of those targets, what a read through the pointer gives; and so
// on). &x is a record of its own naming x. A store into a place links the
// records the place reaches with the value's; propagation then hands the
// targets along until nothing changes.
//
// Values whose source is not followed (an integer made a pointer, a call
// into assembly, a call through a pointer to a function without a body)
// point at stand-ins for all of a memory space: all of RAM, and for a
// pointer to const all of program memory as well. Memory reached
// through them holds values of the same kind.
//
// A call through a pointer hands its arguments to the parameters of the
// functions the pointer may hold, and its value comes from their results;
// which functions those are is itself a result of the propagation (a
// pointer to a function may be stored in a structure, passed, returned),
// so the calls are linked as their pointers' targets grow, and the
// propagation runs again until nothing is added. A pointer whose targets
// are not followed, or that holds nothing at all, reaches every function
// whose address is taken, and so do all of them in a program with
// assembly.
//
// The records are made and propagated apart from the ones the nodes carry
// (reading and lowering give nodes records of their own): the code
// generated stays as it was, and the results are kept by symbol for the
// debug file.
#include "kestrel.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

namespace {

struct source {
    ptrset *rec;
    int depth;
};
using sources = std::vector<source>;

// A call through a pointer, or a store into a slot of an argument block:
// linked to the functions its pointer may hold as they are found.
struct pointer_call {
    tree_node *call = nullptr;     // the call (null for a slot)
    cg_symbol *slot = nullptr;     // the slot stored into
    sources pointer;               // the pointer's value
    sources value;                 // the slot's value
    ptrset *result = nullptr;      // the call's value
    std::vector<cg_symbol *> linked;   // functions linked so far
    bool any = false;              // linked to every function: its pointer is not known
};

struct fill_state {
    std::unordered_map<cg_symbol *, ptrset *> before;     // the records the symbols carried
    std::unordered_map<cg_symbol *, ptrset *> address;    // &x: a record naming x
    std::unordered_map<tree_node *, size_t> call_index;   // a call's place in `calls`
    std::deque<pointer_call> calls;                       // calls through pointers and slot stores
    cg_symbol *function = nullptr;                        // whose statements are read
    bool assembly = false;                                // in-line assembly met
    bool assembly_called = false;                         // a call into assembly met
};

fill_state *state;

ptrset *new_record(cg_symbol *owner)
{
    ptrset *p = (ptrset *)xmalloc(sizeof(ptrset));
    p->sym = owner;
    p->targets = vec_new(4);
    return p;
}

// The record of an object, made for this pass (with the targets its old
// record named).
ptrset *record_of(cg_symbol *s)
{
    auto it = state->before.find(s);
    if (it != state->before.end())
        return s->ptrs;
    ptrset *old = s->ptrs;
    state->before.emplace(s, old);
    s->ptrs = new_record(s);
    for (uint32_t i = 0; old && old->targets && i < vec_count(old->targets); i++) {
        cg_symbol *t = (cg_symbol *)vec_get(old->targets, i);
        ptrset_add_target(s->ptrs, t);
        record_of(t);
    }
    return s->ptrs;
}

ptrset *address_of(cg_symbol *s)
{
    auto it = state->address.find(s);
    if (it != state->address.end())
        return it->second;
    record_of(s);
    ptrset *p = new_record(nullptr);
    ptrset_add_target(p, s);
    state->address.emplace(s, p);
    return p;
}

cg_symbol *rom_space() { return space_symbol(type_qualify(basic_type_named("uc"), Q_CONST), nullptr, -1); }
cg_symbol *ram_space() { return space_symbol(basic_type_named("uc"), nullptr, -1); }

// A pointer value not followed: anywhere in RAM, and in program memory
// too when it points to const.
void add_unknown(sources &out, type_desc *pointer)
{
    type_desc *to = pointer && type_is(pointer, TY_POINTER) ? type_unqualify(pointer)->sub : nullptr;
    out.push_back({address_of(ram_space()), 1});
    if (!to || (type_qualifiers(to) & Q_CONST))
        out.push_back({address_of(rom_space()), 1});
}

bool has_body(cg_symbol *f)
{
    return f && f->func && f->func->stmts;
}

cg_symbol *direct_callee(tree_node *call)
{
    if (!call->left || call->left->op != OP_ID)
        return nullptr;
    cg_symbol *f = call->ext()->call_target ? call->ext()->call_target : call->left->sym;
    return f && sym_is_function(f) ? f : nullptr;   // (a pointer variable called through: any)
}

void value_of(tree_node *e, sources &out);

// The entry of a call through a pointer (made at its first sight).
pointer_call &pointer_call_of(tree_node *call)
{
    auto [it, made] = state->call_index.emplace(call, state->calls.size());
    if (made) {
        pointer_call c;
        c.call = call;
        c.result = new_record(nullptr);
        tree_node *d = call->left;
        value_of(d && d->op == OP_DEREF ? d->left : d, c.pointer);
        state->calls.push_back(c);
    }
    return state->calls[it->second];
}

// The value of the pointer variable a slot's call goes through (anywhere
// when the call noted none).
sources pointer_sources(cg_symbol *pointer)
{
    if (!pointer)
        return {{address_of(ram_space()), 1}};
    if (sym_is_function(pointer))
        return {{address_of(pointer), 1}};
    return {{record_of(pointer), 1}};
}

// The objects the place x lies in, as a pointer to it.
void address_value(tree_node *x, sources &out)
{
    if (!x)
        return;
    switch (x->op) {
    case OP_ID:
        if (x->sym)
            out.push_back({address_of(x->sym), 1});
        return;
    case OP_DEREF: value_of(x->left, out); return;
    case OP_MEMBER:
    case OP_CONV: address_value(x->left, out); return;
    default: value_of(x, out); return;
    }
}

// What lies where the values of `at` point: one level further.
void further(const sources &at, sources &out)
{
    for (const source &s : at)
        out.push_back({s.rec, s.depth + 1});
}

void read_through(tree_node *pointer, sources &out)
{
    sources at;
    value_of(pointer, at);
    further(at, out);
}

// The records a store into the place x reaches: what its address points to.
void place_of(tree_node *x, sources &out)
{
    sources at;
    address_value(x, at);
    further(at, out);
}

void value_of(tree_node *e, sources &out)
{
    if (!e)
        return;
    switch (e->op) {
    case OP_ID:
        if (!e->sym)
            return;
        if (sym_is_function(e->sym) || type_is(e->type, TY_ARRAY) || type_is(e->type, TY_FUNCTION))
            out.push_back({address_of(e->sym), 1});
        else
            out.push_back({record_of(e->sym), 1});
        return;
    case OP_ADDR: address_value(e->left, out); return;
    case OP_DEREF: read_through(e->left, out); return;
    case OP_CONST:
        if (e->value != 0 && type_is(e->type, TY_POINTER))
            add_unknown(out, e->type);
        return;
    case OP_STRING: {
        cg_symbol *s = e->left && e->left->op == OP_CONST
                           ? sym_find(str_printf("STR_%ld", (long)e->left->value).c_str())
                           : nullptr;
        out.push_back({address_of(s && (s->flags & SF_STRING) ? s : rom_space()), 1});
        return;
    }
    case OP_CALL: {
        cg_symbol *f = direct_callee(e);
        if (f) {
            if (has_body(f))
                out.push_back({record_of(f), 1});
            else if (type_is(e->type, TY_POINTER))
                add_unknown(out, e->type);
            return;
        }
        out.push_back({pointer_call_of(e).result, 1});
        return;
    }
    case OP_CONV:
        value_of(e->left, out);
        // an integer made a pointer points anywhere
        if (type_is(e->type, TY_POINTER) && e->left && !type_is(e->left->type, TY_POINTER) &&
            !type_is(e->left->type, TY_ARRAY) && !type_is(e->left->type, TY_FUNCTION) &&
            !(e->left->op == OP_CONST && e->left->value == 0))
            add_unknown(out, e->type);
        return;
    case OP_ASSIGN:
    case OP_CASSIGN:
    case OP_SEQ:
    case OP_COMMA: value_of(e->right, out); return;
    case OP_MEMBER: value_of(e->left, out); return;
    default:
        if (op_attr[e->op] & OA_TRUTH)
            return;
        if (int arity = op_arity((int)e->op); arity == OA_UNARY || arity == OA_BINARY) {
            value_of(e->left, out);
            if (arity == OA_BINARY)
                value_of(e->right, out);
        }
        return;
    }
}

void link_all(const sources &to, const sources &from)
{
    for (const source &d : to)
        for (const source &s : from)
            ptrset_link(d.rec, d.depth, s.rec, s.depth);
}

void link_value(cg_symbol *dst, tree_node *value)
{
    sources from;
    value_of(value, from);
    link_all({{record_of(dst), 1}}, from);
}

void pass_to(cg_symbol *f, vector_t *args)
{
    for (uint32_t i = 0; f->params && i < vec_count(f->params) && i < vec_count(args); i++)
        link_value((cg_symbol *)vec_get(f->params, i), (tree_node *)vec_get(args, i));
}

// A call's arguments reach the parameters of the function it names; a
// call through a pointer is linked as its pointer's targets are found.
void pass_arguments(tree_node *call)
{
    if (cg_symbol *f = direct_callee(call)) {
        if (!has_body(f) && strcmp(f->name, "__delay") != 0)
            state->assembly_called = true;
        if (call->right && call->right->ext()->args)
            pass_to(f, call->right->ext()->args);
        return;
    }
    pointer_call_of(call);
}

// What the pointer of a call may hold: its functions, or false when it is
// not known (a value not followed); nothing yet is no function and true.
bool functions_held_by(const sources &pointer, std::vector<cg_symbol *> *out)
{
    vector_t *records = vec_new(4);
    for (const source &s : pointer)
        ptrset_reached(s.rec, s.depth, records);
    bool known = true;
    for (uint32_t i = 0; known && i < vec_count(records); i++) {
        ptrset *p = (ptrset *)vec_get(records, i);
        for (uint32_t k = 0; known && p->targets && k < vec_count(p->targets); k++) {
            cg_symbol *t = (cg_symbol *)vec_get(p->targets, k);
            if (is_space_symbol(t))
                known = false;
            else if (sym_is_function(t) && std::find(out->begin(), out->end(), t) == out->end())
                out->push_back(t);   // (data objects are other members of its record)
        }
    }
    vec_free(records);
    return known;
}

// Links a call or slot to the functions its pointer holds now (to every
// function whose address is taken when `any`); whether it linked any new.
bool link_pointer_call(pointer_call &c, bool any)
{
    std::vector<cg_symbol *> held;
    if (!any && !functions_held_by(c.pointer, &held))
        any = true;
    if (any && c.any)
        return false;
    c.any |= any;
    const std::vector<cg_symbol *> *narrowed = any ? nullptr : &held;
    std::vector<cg_symbol *> reached;
    if (c.slot) {
        vector_t *params = fpblock_slot_params_held(c.slot, narrowed);
        for (uint32_t i = 0; i < vec_count(params); i++)
            reached.push_back((cg_symbol *)vec_get(params, i));
        vec_free(params);
    } else {
        reached = fpcall_reached_held(c.call, narrowed);
    }
    bool added = false;
    for (cg_symbol *f : reached) {
        if (std::find(c.linked.begin(), c.linked.end(), f) != c.linked.end())
            continue;
        c.linked.push_back(f);
        added = true;
        if (c.slot) {   // (f: a parameter the slot is copied to)
            link_all({{record_of(f), 1}}, c.value);
            continue;
        }
        if (c.call->right && c.call->right->ext()->args)
            pass_to(f, c.call->right->ext()->args);
        sources value;
        if (has_body(f))
            value.push_back({record_of(f), 1});
        else if (type_is(c.call->type, TY_POINTER))
            add_unknown(value, c.call->type);
        link_all({{c.result, 1}}, value);
    }
    if (any && !c.slot && type_is(c.call->type, TY_POINTER)) {
        sources unknown;
        add_unknown(unknown, c.call->type);
        link_all({{c.result, 1}}, unknown);
    }
    return added;
}

// Propagates until the calls through pointers link nothing new. A call
// whose pointer still holds nothing then reaches every function whose
// address is taken, and the propagation goes on.
void link_pointer_calls()
{
    bool any = state->assembly || state->assembly_called;
    for (;;) {
        bool added = true;
        while (added) {
            ptrset_propagate();
            added = false;
            for (size_t i = 0; i < state->calls.size(); i++)   // (linking may add calls)
                added |= link_pointer_call(state->calls[i], any);
        }
        bool forced = false;
        for (size_t i = 0; i < state->calls.size(); i++) {
            pointer_call &c = state->calls[i];
            std::vector<cg_symbol *> held;
            if (!c.any && functions_held_by(c.pointer, &held) && held.empty())
                forced |= link_pointer_call(c, true);
        }
        if (!forced)
            return;
    }
}

void read_statement(tree_node *n)
{
    if (!n)
        return;
    switch (n->op) {
    case OP_ASM: state->assembly = true; break;
    case OP_ASSIGN:
    case OP_CASSIGN: {
        sources to, from;
        place_of(n->left, to);
        value_of(n->right, from);
        link_all(to, from);
        // an argument block's slot: the stubs copy it into the parameter
        // of every function the call may reach
        if (n->left && n->left->op == OP_ID && n->left->sym && n->left->sym->owner && fpblock_is(n->left->sym->owner)) {
            pointer_call c;
            c.slot = n->left->sym;
            c.pointer = pointer_sources(fpblock_slot_pointer(c.slot));
            c.value = from;
            state->calls.push_back(c);
        }
        break;
    }
    case OP_RETURN:
        if (n->left && state->function)
            link_value(state->function, n->left);
        break;
    case OP_CALL: pass_arguments(n); break;
    default: break;
    }
    int arity = op_arity((int)n->op);
    if ((arity == OA_UNARY || arity == OA_BINARY) && n->left)
        read_statement(n->left);
    if (arity == OA_BINARY && n->right)
        read_statement(n->right);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        read_statement((tree_node *)vec_get(n->ext()->args, i));
}

void read_initialiser(cg_symbol *s)
{
    if (s->init_value)
        link_value(s, s->init_value);
    for (uint32_t i = 0; s->init_list && i < vec_count(s->init_list); i++)
        if (tree_node *e = (tree_node *)vec_get(s->init_list, i))
            link_value(s, e);
}

std::unordered_map<cg_symbol *, ptrset *> filled;   // the results, by symbol
bool functions_followed;                            // no assembly: what function pointers hold is known

} // namespace

void ptrset_fill(vector_t *functions, vector_t *globals)
{
    fill_state st;
    state = &st;
    filled.clear();
    ptrsets_reset();   // the links the nodes made belong to the nodes' records
    // memory reached through a pointer not followed holds pointers not followed
    for (cg_symbol *space : {ram_space(), rom_space()})
        for (cg_symbol *t : {ram_space(), rom_space()})
            ptrset_add_target(record_of(space), t);
    for (uint32_t i = 0; globals && i < vec_count(globals); i++)
        read_initialiser((cg_symbol *)vec_get(globals, i));
    for (uint32_t i = 0; functions && i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        st.function = f;
        for (uint32_t k = 0; has_body(f) && k < vec_count(f->func->stmts); k++)
            read_statement((tree_node *)vec_get(f->func->stmts, k));
    }
    link_pointer_calls();
    functions_followed = !st.assembly && !st.assembly_called;
    for (auto &[s, old] : st.before) {
        // in-line assembly may store any address into any variable by name
        if (st.assembly)
            ptrset_add_target(s->ptrs, ram_space());
        filled[s] = s->ptrs;
        s->ptrs = old;
    }
    ptrsets_reset();
    state = nullptr;
}

ptrset *ptrset_filled(cg_symbol *s)
{
    auto it = filled.find(s);
    return it == filled.end() ? nullptr : it->second;
}

bool ptrset_functions_held(cg_symbol *pointer, std::vector<cg_symbol *> *out)
{
    if (!pointer || !functions_followed)
        return false;
    if (sym_is_function(pointer)) {
        out->push_back(pointer);
        return true;
    }
    ptrset *p = ptrset_filled(pointer);
    return p && functions_held_by({{p, 1}}, out) && !out->empty();
}

void ptrfill_reset()
{
    filled.clear();
    functions_followed = false;
}
