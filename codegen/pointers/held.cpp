// What the pointer variables of the program may hold, followed from every
// value stored into them: addresses of RAM objects, of constant data in
// program memory, or values whose source is not followed (made from an
// integer, returned through a function pointer; pointers read from memory
// and returned by functions are followed as below). A read through a
// variable that holds only one kind reads that kind, whatever other
// pointers hold; this is what lets one function read constant strings
// while another writes RAM buffers through pointers. Nothing is followed
// in a program with in-line assembly or calls into assembly modules, which
// may store into variables by name.
//
// A read through a pointer reads RAM through FSR and INDF, or constant data
// in program memory through the retlw table of its page; which, for an
// address, says indirect_reads_rom (a variable that may hold both kinds
// has a tag beside it, tags.cpp).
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

// What each pointer variable may hold (PV_*).
std::unordered_map<cg_symbol *, unsigned> held;
static unsigned va_slot_kinds;   // what variadic arguments of pointer type hold
bool values_followed;
// A read that may reach both kinds through a pointer no tag follows was
// reported.
static bool rom_reported;

bool followed_variable(cg_symbol *s)
{
    return s && type_is(s->type, TY_POINTER) && !(s->flags & (SF_ABSOLUTE | SF_FROM_ASM | SF_UNDEF)) &&
           !(type_qualifiers(s->type) & Q_VOLATILE) &&
           (s->storage == ST_AUTO || s->storage == ST_PARAM || s->storage == ST_STATIC || s->storage == ST_EXTERN);
}

// ---------------------------------------------------------------------------
// pointers kept in memory
// ---------------------------------------------------------------------------
// Pointers stored in memory (elements of arrays, members of structures,
// objects reached through pointers, variables whose address is taken) are
// followed by the type of the pointer stored: a pointer read from memory
// may hold whatever any store of a pointer of its type put there, or any
// initialiser of an object that holds such pointers. Types are compared
// by their shape: const kept, other qualifiers, signedness and structure
// names left out (a structure declared in two files is one type), so a
// store and a read of one location always meet under one key. What could store a pointer into
// memory under another type ends this for the whole program: a cast
// between pointers where either side points to something holding pointers
// (other than a structure's address viewed as its member's, and va_arg's
// read), an integer made into such a pointer, a union holding pointers.
// Then a pointer read from memory may hold anything, as before.
static std::unordered_map<std::string, unsigned> memory_held;
// The same for the pointers kept in constant objects alone (their
// initialisers: nothing stores into program memory), and in RAM alone
// (the stores, and the initialisers of objects in RAM).
static std::unordered_map<std::string, unsigned> rom_memory_held, ram_memory_held;
bool memory_trusted;
// What each function returns, when it returns a pointer.
std::unordered_map<cg_symbol *, unsigned> returned;
static cg_symbol *following;   // the function whose statements are followed

static void shape_into(std::string &out, type_desc *t, int depth)
{
    if (type_qualifiers(t) & Q_CONST)
        out += 'c';
    t = type_unqualify(t);
    if (!t || depth > 32) {
        out += '?';
        return;
    }
    switch (t->kind) {
    case TY_POINTER:
        out += 'P';
        shape_into(out, t->sub, depth + 1);
        return;
    case TY_ARRAY:
        out += 'A';
        shape_into(out, t->sub, depth + 1);
        return;
    case TY_FUNCTION:
        out += 'F';
        return;
    case TY_STRUCT:
        out += 'S';
        return;
    default:
        out += str_printf("B%u%s", (unsigned)type_size(t), t->arith == AR_FLOAT ? "f" : "");
        return;
    }
}

// The key of a location holding a pointer (its own qualifiers left out).
std::string memory_key(type_desc *pointer)
{
    std::string key;
    shape_into(key, type_unqualify(pointer), 0);
    return key;
}

// Whether objects of type t hold pointers; in_union: only those that lie
// in a union (where another member may write them as something else).
static bool holds_pointer(type_desc *t, bool in_union, bool within_union, int depth)
{
    t = type_unqualify(t);
    if (!t || depth > 32)
        return true;
    switch (t->kind) {
    case TY_POINTER:
        return !in_union || within_union;
    case TY_ARRAY:
        return holds_pointer(t->sub, in_union, within_union, depth + 1);
    case TY_STRUCT: {
        cg_symbol *tag = t->tag;
        for (uint32_t i = 0; tag && tag->members && i < vec_count(tag->members); i++) {
            cg_symbol *m = (cg_symbol *)vec_get(tag->members, i);
            if (holds_pointer(m->type, in_union, within_union || t->is_union, depth + 1))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// The keys of the pointers objects of type t hold.
void pointer_keys(type_desc *t, std::vector<std::string> &out, int depth)
{
    t = type_unqualify(t);
    if (!t || depth > 32)
        return;
    if (t->kind == TY_POINTER) {
        out.push_back(memory_key(t));
    } else if (t->kind == TY_ARRAY) {
        pointer_keys(t->sub, out, depth + 1);
    } else if (t->kind == TY_STRUCT && t->tag) {
        for (uint32_t i = 0; t->tag->members && i < vec_count(t->tag->members); i++)
            pointer_keys(((cg_symbol *)vec_get(t->tag->members, i))->type, out, depth + 1);
    }
}

bool is_pointer_type(type_desc *t)
{
    return type_is(t, TY_POINTER);
}

static bool store_in_memory(type_desc *pointer, unsigned kinds)
{
    std::string key = memory_key(pointer);
    ram_memory_held[key] |= kinds;
    unsigned &h = memory_held[key];
    unsigned before = h;
    h |= kinds;
    return h != before;
}

static unsigned memory_kinds(type_desc *pointer)
{
    if (!memory_trusted)
        return PV_UNKNOWN;
    auto it = memory_held.find(memory_key(pointer));
    return it == memory_held.end() ? 0 : it->second;
}

// What a statement does that memory's pointers cannot be followed through.
static bool breaks_memory_trust(void *, tree_node *n)
{
    if (n->type && holds_pointer(n->type, true, false, 0))
        return true;   // a union holding pointers
    if (n->op != OP_CONV || !n->left || !is_pointer_type(n->type) || (n->flags & NF_MEMBER_VIEW))
        return false;
    type_desc *to = type_unqualify(n->type)->sub;
    if (!is_pointer_type(n->left->type))
        return holds_pointer(to, false, false, 0);   // an integer made into such a pointer
    if (va_trusted && va_value(n->left))
        return false;   // va_arg reads what was passed, followed by itself
    type_desc *from = type_unqualify(n->left->type)->sub;
    if (!holds_pointer(to, false, false, 0) && !holds_pointer(from, false, false, 0))
        return false;
    type_desc *uto = type_unqualify(to), *ufrom = type_unqualify(from);
    if (uto && ufrom && uto->kind == TY_STRUCT && ufrom->kind == TY_STRUCT)
        return !(uto->tag && ufrom->tag && strcmp(uto->tag->name, ufrom->tag->name) == 0);
    std::string a, b;
    shape_into(a, to, 0);
    shape_into(b, from, 0);
    return a != b;
}

// Whether node n (of pointer type) is a pointer read from memory.
bool read_from_memory(tree_node *b)
{
    if (!is_pointer_type(b->type))
        return false;
    if (b->op == OP_DEREF)
        return true;
    return b->op == OP_ID && b->sym && !followed_variable(b->sym) && !sym_is_function(b->sym) &&
           !(b->sym->flags & (SF_ABSOLUTE | SF_FROM_ASM | SF_UNDEF));
}

// The kinds the pointers kept in a constant object may hold: its
// initialisers' (nothing writes program memory), whatever other memory
// holds.
static unsigned rom_object_kinds(cg_symbol *o)
{
    unsigned kinds = 0;
    for (uint32_t i = 0; o->init_list && i < vec_count(o->init_list); i++) {
        tree_node *e = (tree_node *)vec_get(o->init_list, i);
        if (e && (is_pointer_type(e->type) || e->op == OP_STRING || e->op == OP_ADDR))
            kinds |= value_kinds(e);
    }
    return kinds;
}

// The constant object a pointer read from memory is read from, or null.
static cg_symbol *rom_read_object(tree_node *b)
{
    cg_symbol *o = b->op == OP_DEREF ? address_base(b->left) : b->op == OP_ID ? b->sym : nullptr;
    return o && !sym_is_function(o) && is_rom_object(o) ? o : nullptr;
}

// The kinds of the value of a call through a pointer: what the functions
// its pointer may hold return.
static unsigned pointer_call_kinds(tree_node *call)
{
    std::vector<cg_symbol *> held;
    if (!ptrset_functions_held(fpcall_pointer(call), &held))
        return PV_UNKNOWN;
    unsigned kinds = 0;
    for (cg_symbol *f : fpcall_reached_held(call, &held)) {
        if (!f->func || !f->func->stmts)
            return PV_UNKNOWN;
        auto it = returned.find(f);
        kinds |= it == returned.end() ? 0 : it->second;
    }
    return kinds;
}

// The kinds of object the pointer value e may point into.
unsigned value_kinds(tree_node *e)
{
    tree_node *b = derived_base(e);
    if (!b)
        return PV_UNKNOWN;
    bool va_read = b->op == OP_DEREF && va_trusted && va_value(b->left);   // followed by itself below
    if (read_from_memory(b) && !va_read) {
        if (cg_symbol *o = rom_read_object(b))
            return rom_object_kinds(o);
        // read through a pointer that holds only addresses of constant data
        // (or nothing yet: the kinds only grow while they are followed)
        if (b->op == OP_DEREF && !(value_kinds(b->left) & ~PV_ROM)) {
            auto it = rom_memory_held.find(memory_key(b->type));
            return it == rom_memory_held.end() ? 0 : it->second;
        }
        // read from a RAM object, or through a pointer that holds only
        // addresses in RAM: what was stored there
        cg_symbol *o = b->op == OP_DEREF ? address_base(b->left) : b->op == OP_ID ? b->sym : nullptr;
        bool ram = o ? !sym_is_function(o) : b->op == OP_DEREF && !(value_kinds(b->left) & ~PV_RAM);
        if (ram && memory_trusted) {
            auto it = ram_memory_held.find(memory_key(b->type));
            return it == ram_memory_held.end() ? 0 : it->second;
        }
    }
    switch (b->op) {
    case OP_ADDR:
        if (!b->left || b->left->op != OP_ID || sym_is_function(b->left->sym))
            return PV_UNKNOWN;
        return is_rom_object(b->left->sym) ? PV_ROM : PV_RAM;
    case OP_STRING:
        return PV_ROM;
    case OP_CONST:
        return b->value == 0 ? 0 : PV_UNKNOWN;   // a null pointer points nowhere
    case OP_ID: {
        if (!followed_variable(b->sym) || b->value)
            return read_from_memory(b) ? memory_kinds(b->type) : PV_UNKNOWN;
        auto it = held.find(b->sym);
        return it == held.end() ? 0 : it->second;
    }
    case OP_DEREF:   // a pointer passed as a variadic argument, read by va_arg
        if (va_trusted && va_value(b->left))
            return va_slot_kinds;
        return read_from_memory(b) ? memory_kinds(b->type) : PV_UNKNOWN;
    case OP_CALL: {
        if (b->left && b->left->op != OP_ID)
            return pointer_call_kinds(b);
        cg_symbol *f = b->ext()->call_target ? b->ext()->call_target : b->left && b->left->op == OP_ID ? b->left->sym : nullptr;
        if (!f || !f->func || !f->func->stmts || !b->left || b->left->op != OP_ID)
            return PV_UNKNOWN;
        auto it = returned.find(f);
        return it == returned.end() ? 0 : it->second;
    }
    default:
        return PV_UNKNOWN;
    }
}

static bool hold(cg_symbol *s, unsigned kinds)
{
    unsigned &h = held[s];
    unsigned before = h;
    h |= kinds;
    return h != before;
}

bool has_body(cg_symbol *f)
{
    return f->func && f->func->stmts;
}

// One pass over a statement; whether anything was added.
static bool follow_values(tree_node *n)
{
    bool added = false;
    if (n->op == OP_ASM)
        values_followed = false;
    bool stored = false;
    if (n->op == OP_ASSIGN && n->left && n->left->op == OP_ID && n->right) {
        cg_symbol *s = n->left->sym;
        if ((s->flags & SF_VA_SLOT) && type_is(n->right->type, TY_POINTER)) {
            unsigned before = va_slot_kinds;
            va_slot_kinds |= value_kinds(n->right);
            added |= va_slot_kinds != before;
            stored = true;
        } else if (followed_variable(s)) {
            unsigned kinds = n->left->value ? PV_UNKNOWN : value_kinds(n->right);
            added |= hold(s, kinds);
            // an argument block's slot: the stubs copy it into the parameter
            // of every function the call may reach
            vector_t *params = fpblock_slot_params(s);
            for (uint32_t i = 0; i < vec_count(params); i++)
                added |= hold((cg_symbol *)vec_get(params, i), kinds);
            vec_free(params);
            stored = true;
        }
    }
    // a pointer stored anywhere else: into memory
    if (n->op == OP_ASSIGN && !stored && n->left && n->right && is_pointer_type(n->left->type))
        added |= store_in_memory(n->left->type, value_kinds(n->right));
    if (n->op == OP_RETURN && n->left && following && is_pointer_type(n->left->type)) {
        unsigned &r = returned[following];
        unsigned before = r;
        r |= value_kinds(n->left);
        added |= r != before;
    }
    // A variable whose address is taken is memory too: reads through the
    // address see what it holds, and it holds what stores through any
    // pointer of its type put there.
    if (n->op == OP_ADDR && n->left && n->left->op == OP_ID && followed_variable(n->left->sym)) {
        cg_symbol *v = n->left->sym;
        if (memory_trusted) {
            added |= hold(v, memory_kinds(v->type));
            added |= store_in_memory(v->type, held[v]);
        } else {
            added |= hold(v, PV_UNKNOWN);
        }
    }
    if (n->op == OP_CALL) {
        vector_t *args = n->right ? n->right->ext()->args : nullptr;
        tree_node *arg = args && vec_count(args) ? (tree_node *)vec_get(args, 0) : nullptr;
        if (n->left && n->left->op == OP_ID) {
            cg_symbol *f = n->ext()->call_target ? n->ext()->call_target : n->left->sym;
            if (f && !has_body(f) && strcmp(f->name, "__delay") != 0)
                values_followed = false;   // an assembly routine
            if (cg_symbol *p = w_parameter(n); arg && p && followed_variable(p))
                added |= hold(p, value_kinds(arg));
        } else if (arg) {
            for (cg_symbol *f : fpcall_reached(n))
                if (f->params && vec_count(f->params) && followed_variable((cg_symbol *)vec_get(f->params, 0)))
                    added |= hold((cg_symbol *)vec_get(f->params, 0), value_kinds(arg));
        }
    }
    int arity = op_arity((int)n->op);
    if ((arity == OA_UNARY || arity == OA_BINARY) && n->left)
        added |= follow_values(n->left);
    if (arity == OA_BINARY && n->right)
        added |= follow_values(n->right);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        added |= follow_values((tree_node *)vec_get(n->ext()->args, i));
    return added;
}

// The pointers an initialiser of an aggregate gives: every address in it
// may be any of its pointers' values.
static void follow_aggregate_initialiser(cg_symbol *s)
{
    std::vector<std::string> keys;
    pointer_keys(s->type, keys, 0);
    if (keys.empty())
        return;
    unsigned kinds = 0;
    for (uint32_t i = 0; s->init_list && i < vec_count(s->init_list); i++) {
        tree_node *e = (tree_node *)vec_get(s->init_list, i);
        if (e && (is_pointer_type(e->type) || e->op == OP_STRING || e->op == OP_ADDR))
            kinds |= value_kinds(e);
    }
    if (s->init_value && (is_pointer_type(s->init_value->type) || s->init_value->op == OP_STRING))
        kinds |= value_kinds(s->init_value);
    for (const std::string &k : keys) {
        memory_held[k] |= kinds;
        (is_rom_object(s) ? rom_memory_held : ram_memory_held)[k] |= kinds;
    }
}

// Global pointers start as their initialisers say: an address or null.
static void follow_initialisers(vector_t *globals)
{
    for (uint32_t i = 0; globals && i < vec_count(globals); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(globals, i);
        if (!followed_variable(s)) {
            follow_aggregate_initialiser(s);
            continue;
        }
        if (s->init_list && vec_count(s->init_list) == 1)
            hold(s, value_kinds((tree_node *)vec_get(s->init_list, 0)));
        else if (s->init_value)
            hold(s, value_kinds(s->init_value));
        else if (s->init_list && vec_count(s->init_list))
            hold(s, PV_UNKNOWN);
    }
}

static void follow_pointer_values(vector_t *functions, vector_t *globals)
{
    held.clear();
    memory_held.clear();
    rom_memory_held.clear();
    ram_memory_held.clear();
    returned.clear();
    va_slot_kinds = 0;
    values_followed = true;
    memory_trusted = true;
    for (uint32_t i = 0; memory_trusted && i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        for (uint32_t k = 0; memory_trusted && has_body(f) && k < vec_count(f->func->stmts); k++)
            if (tree_find((tree_node *)vec_get(f->func->stmts, k), nullptr, breaks_memory_trust))
                memory_trusted = false;
    }
    for (uint32_t i = 0; memory_trusted && globals && i < vec_count(globals); i++)
        if (holds_pointer(((cg_symbol *)vec_get(globals, i))->type, true, false, 0))
            memory_trusted = false;
    follow_initialisers(globals);
    for (bool added = true; added && values_followed;) {
        added = false;
        for (uint32_t i = 0; i < vec_count(functions); i++) {
            cg_symbol *f = (cg_symbol *)vec_get(functions, i);
            following = f;
            for (uint32_t k = 0; has_body(f) && k < vec_count(f->func->stmts); k++)
                added |= follow_values((tree_node *)vec_get(f->func->stmts, k));
        }
        following = nullptr;
    }
}

// The pointer variable an address is read through, when what it holds is
// followed: its kinds (PV_*), else PV_UNKNOWN.
unsigned followed_kinds(tree_node *address, cg_symbol **variable)
{
    if (!values_followed)
        return PV_UNKNOWN;
    tree_node *b = derived_base(address);
    *variable = b && b->op == OP_ID ? b->sym : nullptr;
    return value_kinds(address);
}

// What a pointer variable may hold, as followed: 1 RAM, 2 constant data,
// 4 values not followed (0 when it is not followed at all).
unsigned indirect_held_kinds(cg_symbol *v)
{
    if (!values_followed)
        return PV_UNKNOWN;
    auto it = held.find(v);
    return it == held.end() ? 0 : it->second;
}

void indirect_follow_pointers(vector_t *functions, vector_t *globals)
{
    check_va_pointers(functions);
    follow_pointer_values(functions, globals);
}


// How a message names the pointer an address comes from.
std::string pointer_name(tree_node *address, cg_symbol *variable)
{
    const char *name = variable && variable->src_name ? variable->src_name : "";
    if (*name)
        return *name == '_' ? name + 1 : name;
    tree_node *b = derived_base(address);
    if (b && b->op == OP_CALL && b->left && b->left->op == OP_ID && b->left->sym) {
        const char *f = b->left->sym->src_name ? b->left->sym->src_name : b->left->sym->name;
        return str_printf("returned by %s", *f == '_' ? f + 1 : f);
    }
    if (b && (b->op == OP_DEREF || b->op == OP_ID))
        return "read from memory";
    return "?";
}

// Whether a read through the address goes to program memory: an address
// computed from a constant object does; a pointer value reaches whatever
// kind of object has its address taken, and when both kinds do, which one
// a pointer holds is not known: the program is refused (1493).
bool indirect_reads_rom(tree_node *address)
{
    if (wide_pointers)   // a two-byte pointer says itself which it holds
        return false;
    if (cg_symbol *base = address_base(address))
        return is_rom_object(base);
    if (va_trusted && va_value(address))
        return false;
    cg_symbol *variable = nullptr;
    unsigned kinds = followed_kinds(address, &variable);
    if (!(kinds & PV_UNKNOWN)) {
        if (kinds == (PV_ROM | PV_RAM) && variable && kind_tags.count(variable))
            return true;   // the read tests the tag: constant data is its first way
        if (kinds == (PV_ROM | PV_RAM) && cg_phase >= 4 && !rom_reported && !wide_pointers_restart()) {
            rom_reported = true;
            if (address->file)
                cur_file = address->file;
            if (address->line)
                cur_line = address->line;
            msg_report(1541, pointer_name(address, variable).c_str());
        }
        return kinds == PV_ROM;
    }
    if (rom_escaping.empty())
        return false;
    if (escaping.empty())
        return true;
    if (cg_phase >= 4 && !rom_reported && !wide_pointers_restart()) {
        rom_reported = true;
        if (address->file)
            cur_file = address->file;
        if (address->line)
            cur_line = address->line;
        msg_report(1493, sym_asm_name(rom_escaping.front()), sym_asm_name(escaping.front()));
    }
    return false;
}


void indirect_held_reset()
{
    held.clear();
    va_slot_kinds = 0;
    values_followed = false;
    rom_reported = false;
}
