// Indirect access: reads and writes through pointers, by FSR and INDF.
//
// A data pointer is one byte, the low byte of its target's address; the
// ninth address bit, the IRP bit of STATUS, says which half of the banks
// (0-1 or 2-3) the access reaches. It comes from where the target lies:
//
// - an address computed from one object (&x, &x + i, (T *)&x + i: arrays
//   indexed by a variable, members through &s) reaches that object, so the
//   half is the object's own;
// - any other pointer value (a pointer variable, a parameter, a value read
//   from memory) may hold the address of every object whose address is
//   taken as a value somewhere in the program (stored, passed, compared:
//   the object "escapes"). Unqualified escaping objects are placed in banks
//   0-1 or common memory, and every access through such a pointer uses
//   their half. Escaping objects qualified into both halves leave that half
//   undecided: the program is refused (1491).
//
// A pointer to const data may also hold an address in program memory: the
// low byte of its place in the page of constant data and strings. A pointer
// variable that may hold both kinds carries a tag byte beside it that says
// which (indirect_tag_pointers).
//
// Before code is selected, each statement is lowered so that it reads or
// writes through at most one pointer, and in one of two forms the patterns
// know: x = *a (any size: the bytes through INDF into x) and *a = v with v
// a variable or a constant. Other reads go to temporaries first; a compound
// assignment through a pointer reads, operates and writes back.
#include "kestrel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Objects whose address escapes, in the order found: in RAM, and constant
// objects and strings in program memory.
static std::vector<cg_symbol *> escaping, rom_escaping;
static bool half_reported, rom_reported;

// The arguments of a variadic function are read through va_list pointers
// made from the address of its parameter block. When every such pointer
// value stays in pointer variables that hold nothing else and is only
// read through, stepped or passed on (the whole program is checked), those
// reads reach the parameter blocks and nothing else reaches them: the
// blocks then take no part in the choice between RAM and program memory
// that every other pointer read makes (so printf can read constant format
// strings), and the variables are the va_pointers.
static std::unordered_set<cg_symbol *> va_pointers;
static std::vector<cg_symbol *> va_blocks;
static bool va_trusted;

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
const unsigned PV_RAM = 1, PV_ROM = 2, PV_UNKNOWN = 4;
static std::unordered_map<cg_symbol *, unsigned> held;
static unsigned va_slot_kinds;   // what variadic arguments of pointer type hold
static bool values_followed;
static bool groups_ready;   // the value groups of this run are made (indirect_unify_groups)

// Pointer variables that may hold both kinds, with their tags (see
// indirect_tag_pointers).
static std::unordered_map<cg_symbol *, cg_symbol *> kind_tags;

// Constant objects with initial values and strings live in program
// memory; objects at a fixed address (the chip's registers among them), and
// constant objects without an initialiser (cleared RAM, warning 746), in RAM.
bool is_rom_object(cg_symbol *s)
{
    return (type_qualifiers(s->type) & Q_CONST) && !(s->flags & SF_ABSOLUTE) &&
           ((s->flags & SF_STRING) || (s->init_list && vec_count(s->init_list)));
}

// A constant table longer than a page lies in a psect of its own. On the
// mid-range cores it may lie anywhere in program memory: a read adds the
// byte offset to the table's address and calls stringtab with the high
// byte in W and the low byte in FSR; stringtab loads PCLATH and jumps to
// the retlw there. On the 12-bit cores it lies in blocks of 256 words, each
// in the first half of a page (place.cpp). The lowering leaves such a read
// as x = *off, off a temporary holding the offset and the read's one target
// the table.
bool far_reads_made;

// A shorter table read by index only lies apart too when the first half of
// page 0 cannot hold it beside the start-up code and the stubs on the
// 12-bit cores: placement finds so once the program is read, and the run
// starts again with the tables named in this variable.
static const char *const FAR_TABLES_VARIABLE = "KESTREL_FAR_TABLES";

static const std::set<std::string> &tables_named_far()
{
    static std::set<std::string> names;
    static bool read;
    if (!read) {
        read = true;
        setting_items(os_getenv(FAR_TABLES_VARIABLE), ',', names);
    }
    return names;
}

bool is_far_rom_object(cg_symbol *s)
{
    if (!s || (s->flags & SF_STRING) || !is_rom_object(s))
        return false;
    if (type_size(s->type) > 255)
        return true;
    const std::set<std::string> &named = tables_named_far();
    return !named.empty() && s->name && named.count(s->name);
}

bool far_tables_restart(const std::vector<cg_symbol *> &tables)
{
    std::set<std::string> names = tables_named_far();
    size_t before = names.size();
    for (cg_symbol *s : tables)
        if (s->name)
            names.insert(s->name);
    if (names.size() == before)   // (named already: starting again changes nothing)
        return false;
    std::string value;
    for (const std::string &n : names)
        value += (value.empty() ? "" : ",") + n;
    restart_with_setting(FAR_TABLES_VARIABLE, value.c_str());   // returns only when it failed
    return false;
}

type_desc *far_pointer_to(type_desc *t, cg_symbol *object)
{
    type_desc *p = type_derive(t, TY_POINTER);
    if (is_far_rom_object(object))
        p->size = 2;
    return p;
}

cg_symbol *far_read_object(tree_node *d)
{
    if (!d || d->op != OP_DEREF || !d->left || d->left->op != OP_ID || node_size(d->left) != 2)
        return nullptr;
    if (type_is(d->left->type, TY_POINTER))
        return nullptr;
    ptrset *p = d->ext()->ptrs;
    if (!p || !p->targets || vec_count(p->targets) != 1)
        return nullptr;
    cg_symbol *t = (cg_symbol *)vec_get(p->targets, 0);
    return is_far_rom_object(t) ? t : nullptr;
}

// The offset (an unsigned int) that an address computed from the table adds
// to the table's start: the sums and differences of its integer operands.
tree_node *far_offset(tree_node *a, cg_symbol *table)
{
    type_desc *ux = basic_type_by(2, AR_UNSIGNED);
    auto as_offset = [&](tree_node *e) {
        tree_node *c = node_make(OP_CONV, tree_copy(e), node_new_type(ux));
        c->flags |= NF_COMPILER;
        return c;
    };
    if (!a)
        return nullptr;
    switch (a->op) {
    case OP_ADDR:
        if (!a->left || a->left->op != OP_ID || a->left->sym != table)
            return nullptr;
        return node_new_const_typed(a->left->value, ux);
    case OP_CONV:
        return type_is(a->type, TY_POINTER) && a->left && type_is(a->left->type, TY_POINTER)
                   ? far_offset(a->left, table)
                   : nullptr;
    case OP_ADD:
    case OP_SUB: {
        bool left_ptr = a->left && type_is(a->left->type, TY_POINTER);
        bool right_ptr = a->op == OP_ADD && !left_ptr && a->right && type_is(a->right->type, TY_POINTER);
        if (!left_ptr && !right_ptr)
            return nullptr;
        tree_node *base = far_offset(left_ptr ? a->left : a->right, table);
        if (!base)
            return nullptr;
        tree_node *k = as_offset(left_ptr ? a->right : a->left);
        tree_node *sum = node_make(a->op == OP_ADD ? OP_ADD : OP_SUB, base, k);
        sum->type = ux;
        return sum;
    }
    default:
        return nullptr;
    }
}

static bool is_param_block(cg_symbol *s)
{
    return s && s->owner && s == s->owner->param_block;
}

// The node an address is derived from: through conversions, the pointer
// operand of + and -, the variable of p += n, p++ and the like, and the
// value stored by p = v.
static tree_node *derived_base(tree_node *a)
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
static bool va_value(tree_node *e)
{
    tree_node *b = derived_base(e);
    if (!b)
        return false;
    if (b->op == OP_ADDR && b->left && b->left->op == OP_ID)
        return is_param_block(b->left->sym);
    return b->op == OP_ID && va_pointers.count(b->sym);
}

static void note_escape_site(tree_node *address);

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
static cg_symbol *w_parameter(tree_node *call)
{
    cg_symbol *f = call->ext()->call_target;
    if (!f || !f->params || !vec_count(f->params) || (call->left && call->left->op != OP_ID))
        return nullptr;
    return (cg_symbol *)vec_get(f->params, 0);
}

static void check_va_pointers(vector_t *functions);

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

// ---------------------------------------------------------------------------
// what pointer variables hold
// ---------------------------------------------------------------------------
static bool followed_variable(cg_symbol *s)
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
static bool memory_trusted;
// What each function returns, when it returns a pointer.
static std::unordered_map<cg_symbol *, unsigned> returned;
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
static std::string memory_key(type_desc *pointer)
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
static void pointer_keys(type_desc *t, std::vector<std::string> &out, int depth)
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

static bool is_pointer_type(type_desc *t)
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
static bool read_from_memory(tree_node *b)
{
    if (!is_pointer_type(b->type))
        return false;
    if (b->op == OP_DEREF)
        return true;
    return b->op == OP_ID && b->sym && !followed_variable(b->sym) && !sym_is_function(b->sym) &&
           !(b->sym->flags & (SF_ABSOLUTE | SF_FROM_ASM | SF_UNDEF));
}

static unsigned value_kinds(tree_node *e);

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
static unsigned value_kinds(tree_node *e)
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

static bool has_body(cg_symbol *f)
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
static unsigned followed_kinds(tree_node *address, cg_symbol **variable)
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

// ---------------------------------------------------------------------------
// pointers that hold both kinds
// ---------------------------------------------------------------------------
// A pointer variable whose values are all followed and include addresses of
// both kinds keeps its one byte, the low byte of the address as every data
// pointer, and gets a tag: a byte (of its function's auto block, or for a
// global or static pointer a global byte) that is 1 while it holds an
// address of constant data and 0 while it holds a RAM address. A store into the variable
// stores the tag after it (a constant when the value's kind is known, else
// the tag of the variable the value comes from); a call stores the tag of
// the parameter it passes in W just before it, as the other arguments are
// stored; a read through the variable tests the tag and reads program
// memory through the table of retlw bytes or RAM through FSR (wide.cpp).
// What the tag cannot follow is refused: writes through such a pointer
// (constant data cannot be written), comparisons for equality with another
// pointer (the low bytes of two addresses of different kinds may be
// equal), copies of objects through it, stores of it into a variable that
// is not tagged (its kind is lost), and values of both kinds that come from
// no tagged variable (variadic arguments, globals).
static bool taggable(cg_symbol *v, const std::unordered_set<cg_symbol *> &untaggable)
{
    if (untaggable.count(v))
        return false;
    if (v->storage == ST_STATIC || v->storage == ST_EXTERN)   // a global or static: a global tag
        return !(type_qualifiers(v->type) & Q_PERSISTENT);
    return (v->storage == ST_AUTO || v->storage == ST_PARAM) && v->owner && v->owner->func &&
           !(v->owner->flags & SF_REENTRANT);
}

// Variables that get values by ways the tags do not follow: the first
// parameter of functions called through pointers, the parameters the stubs
// copy argument-block slots into, and variables whose address is taken
// (every node is looked at: the test finds nothing).
static bool collect_untaggable(void *ctx, tree_node *n)
{
    auto &out = *(std::unordered_set<cg_symbol *> *)ctx;
    if (n->op == OP_CALL && !(n->left && n->left->op == OP_ID))
        for (cg_symbol *f : fpcall_reached(n))
            if (f->params && vec_count(f->params))
                out.insert((cg_symbol *)vec_get(f->params, 0));
    if (n->op == OP_ASSIGN && n->left && n->left->op == OP_ID) {
        vector_t *params = fpblock_slot_params(n->left->sym);
        for (uint32_t i = 0; i < vec_count(params); i++)
            out.insert((cg_symbol *)vec_get(params, i));
        vec_free(params);
    }
    // a variable whose address is taken may be stored through a pointer,
    // where no tag store follows
    if (n->op == OP_ADDR && n->left && n->left->op == OP_ID && n->left->sym)
        out.insert(n->left->sym);
    return false;
}

static cg_symbol *tag_of_value(tree_node *v)
{
    tree_node *b = derived_base(v);
    if (!b || b->op != OP_ID || b->value)
        return nullptr;
    auto it = kind_tags.find(b->sym);
    return it == kind_tags.end() ? nullptr : it->second;
}

// Whether the object is the kind byte of a pointer: the reads through the
// pointer test it though no statement names it.
bool indirect_is_kind_tag(cg_symbol *s)
{
    for (auto &entry : kind_tags)
        if (entry.second == s)
            return true;
    return false;
}

cg_symbol *indirect_kind_tag(tree_node *address)
{
    if (!values_followed || address_base(address) || (va_trusted && va_value(address)))
        return nullptr;
    return tag_of_value(address);
}

static const char *source_name(cg_symbol *s)
{
    if (s && (s->flags & SF_STRING))
        return "(a string constant)";
    const char *name = s && s->src_name ? s->src_name : "";
    return *name == '_' ? name + 1 : *name ? name : "?";
}

static cg_symbol *checked_function;   // whose statements are looked at
static std::string pointer_name(tree_node *address, cg_symbol *variable);

static void refuse_at(tree_node *n, unsigned number, const char *what, cg_symbol *variable)
{
    if ((number == 1691 || number == 1541) && wide_pointers_restart())
        return;
    if (checked_function)
        sym_set_position(checked_function);
    if (n->line)
        cur_line = n->line;
    if (number == 1691)
        msg_report(number, source_name(variable), what);
    else
        msg_report(number, source_name(variable));
}

// The statement storing into `tag` the kind of the pointer value v (null
// when nothing is to be stored: v is the tagged variable's own value).
static tree_node *tag_store(cg_symbol *tag, tree_node *v, cg_symbol *into, tree_node *where)
{
    unsigned kinds = value_kinds(v);
    tree_node *value;
    if (kinds == (PV_ROM | PV_RAM)) {
        cg_symbol *from = tag_of_value(v);
        if (from == tag)
            return nullptr;
        if (!from) {
            if (wide_pointers_restart())   // two-byte pointers say it themselves
                return nullptr;
            if (into->flags & SF_INTERNAL) {   // a temporary: name where the value comes from
                if (checked_function)
                    sym_set_position(checked_function);
                if (where->line)
                    cur_line = where->line;
                msg_report(1541, pointer_name(v, nullptr).c_str());
            } else {
                refuse_at(where, 1541, nullptr, into);
            }
            return nullptr;
        }
        value = node_new_id(from);
    } else {
        value = node_new_const(kinds == PV_ROM ? 1 : 0);
        value->type = tag->type;
    }
    tree_node *s = node_make(OP_ASSIGN, node_new_id(tag), value);
    s->type = tag->type;
    s->file = where->file;
    s->line = where->line;
    return s;
}

static bool is_pointer_node(tree_node *n)
{
    return n && type_is(n->type, TY_POINTER);
}

// Whether a store through the address may reach constant data, as far as
// what the pointer holds is followed (a named variable or object).
static cg_symbol *writes_rom(tree_node *address)
{
    if (cg_symbol *base = address_base(address))
        return is_rom_object(base) ? base : nullptr;
    if (type_is_narrow_pointer(address->type))   // (its record names RAM objects alone)
        return nullptr;
    tree_node *b = derived_base(address);
    if (!b || b->op != OP_ID || !b->sym)
        return nullptr;
    unsigned kinds = value_kinds(address);
    return !(kinds & PV_UNKNOWN) && (kinds & PV_ROM) ? b->sym : nullptr;
}

// What a statement does with tagged pointers that the tags cannot follow,
// and stores through pointers that may hold constant data.
static void check_tagged_uses(tree_node *n, tree_node *top)
{
    if (!n)
        return;
    bool store = n->op == OP_ASSIGN || n->op == OP_POSTINC || n->op == OP_POSTDEC ||
                 (n->op >= OP_ASG_MOD && n->op <= OP_ASG_OR && n->op != OP_EQ);
    if (store && n->left) {
        tree_node *d = n->left->op == OP_BITFIELD ? n->left->left : n->left;
        if (cg_symbol *v = d && d->op == OP_DEREF && d->left ? writes_rom(d->left) : nullptr) {
            // a pointer that may hold RAM too writes RAM when it holds RAM:
            // a two-byte pointer says which it holds (a one-byte one in a
            // two-byte run holds RAM alone)
            bool only_rom = address_base(d->left) || value_kinds(d->left) == PV_ROM;
            if (only_rom || (!wide_pointers && !wide_pointers_restart()))
                refuse_at(top, 1690, nullptr, v);
        }
        if (n->op == OP_ASSIGN && n->left->op == OP_ID && kind_tags.count(n->left->sym) && n != top)
            refuse_at(top, 1691, "a store into it inside an expression", n->left->sym);
        if (n->op == OP_ASSIGN && n->left->op == OP_DEREF && n->right && n->right->op == OP_DEREF &&
            n->right->left && indirect_kind_tag(n->right->left))
            refuse_at(top, 1691, "a copy of an object through it", derived_base(n->right->left)->sym);
    }
    if (n->op == OP_ASSIGN && n->right && is_pointer_node(n->right) && tag_of_value(n->right) &&
        !(n->left && n->left->op == OP_ID && !n->left->value && kind_tags.count(n->left->sym)))
        refuse_at(top, 1691, "its value stored where its kind is not kept", derived_base(n->right)->sym);
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        check_tagged_uses(n->left, top);
    if (arity == OA_BINARY)
        check_tagged_uses(n->right, top);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        check_tagged_uses((tree_node *)vec_get(n->ext()->args, i), top);
}

// The kind a pointer value has as a byte expression: the tag of its
// variable, or a constant; null when it is not known.
static tree_node *kind_value(tree_node *v, type_desc *byte)
{
    if (cg_symbol *tag = tag_of_value(v))
        return node_new_id(tag);
    unsigned kinds = value_kinds(v);
    if (kinds & PV_UNKNOWN || kinds == (PV_ROM | PV_RAM))
        return nullptr;
    return node_new_const_typed(kinds == PV_ROM ? 1 : 0, byte);
}

// Whether a pointer value is an object's or a string's address.
static bool never_null(tree_node *v)
{
    tree_node *b = derived_base(v);
    return address_base(v) || (b && b->op == OP_STRING);
}

static bool is_null(tree_node *v)
{
    while (v && v->op == OP_CONV)
        v = v->left;
    return v && v->op == OP_CONST && v->value == 0;
}

// a == b with a tagged, or with a and b of different kinds (a string and
// a RAM array may have the same low byte): equal addresses of the same
// kind; (a == b) && (the kinds are equal), and != the other way round.
// Whether anything changed.
static bool compare_kinds_too(tree_node *n, tree_node *top)
{
    if (!n)
        return false;
    bool changed = false;
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        changed |= compare_kinds_too(n->left, top);
    if (arity == OA_BINARY)
        changed |= compare_kinds_too(n->right, top);
    if ((n->op != OP_EQ && n->op != OP_NE) || !is_pointer_node(n->left) || !is_pointer_node(n->right) ||
        is_null(n->left) || is_null(n->right))
        return changed;
    bool tagged = tag_of_value(n->left) || tag_of_value(n->right);
    if (!tagged) {
        unsigned a = value_kinds(n->left), b = value_kinds(n->right);
        bool one_kind_each = (a == PV_RAM || a == PV_ROM) && (b == PV_RAM || b == PV_ROM);
        if (!one_kind_each || a == b)
            return changed;
    }
    type_desc *byte = smallest_type_for(0, false);
    tree_node *ka = kind_value(n->left, byte), *kb = kind_value(n->right, byte);
    if (!ka || !kb) {
        refuse_at(top, 1691, "a comparison for equality with a pointer of a kind not known",
                  derived_base(tag_of_value(n->left) ? n->left : n->right)->sym);
        return changed;
    }
    ka->type = kb->type = byte;
    // Two null pointers are equal whatever kind each variable holds
    // otherwise: unless one side is an object's address, equal kinds or a
    // null side (read again: it must be a plain variable).
    auto plain_variable = [](tree_node *v) {
        while (v->op == OP_CONV)
            v = v->left;
        return v->op == OP_ID && !v->value && !(type_qualifiers(v->sym->type) & Q_VOLATILE);
    };
    tree_node *plain = plain_variable(n->left) ? n->left : plain_variable(n->right) ? n->right : nullptr;
    bool null_possible = !never_null(n->left) && !never_null(n->right);
    if (null_possible && !plain) {
        if (tagged)
            refuse_at(top, 1691, "a comparison for equality with a pointer that may be null and is not a variable",
                      derived_base(tag_of_value(n->left) ? n->left : n->right)->sym);
        return changed;
    }
    tree_node *same = node_make((int)n->op, n->left, n->right);
    same->type = n->type;
    tree_node *kinds = node_make((int)n->op, ka, kb);
    kinds->type = n->type;
    if (null_possible) {
        tree_node *null_left = node_make((int)n->op, tree_copy(plain), node_new_const_typed(0, plain->type));
        null_left->type = n->type;
        if (n->op == OP_EQ)
            kinds = node_make(OP_OROR, kinds, null_left);
        else
            kinds = node_make(OP_ANDAND, kinds, null_left);
        kinds->type = n->type;
    }
    n->op = n->op == OP_EQ ? OP_ANDAND : OP_OROR;
    n->left = same;
    n->right = kinds;
    return true;
}

static bool is_call_node(void *, tree_node *n)
{
    return n->op == OP_CALL;
}

void indirect_tag_pointers(vector_t *functions)
{
    kind_tags.clear();
    if (!values_followed)
        return;
    if (wide_pointers) {   // two-byte pointers carry their kind: only stores into constant data are refused
        for (uint32_t i = 0; i < vec_count(functions); i++) {
            cg_symbol *f = (cg_symbol *)vec_get(functions, i);
            checked_function = f;
            for (uint32_t k = 0; has_body(f) && k < vec_count(f->func->stmts); k++)
                check_tagged_uses((tree_node *)vec_get(f->func->stmts, k), (tree_node *)vec_get(f->func->stmts, k));
        }
        checked_function = nullptr;
        return;
    }
    std::unordered_set<cg_symbol *> untaggable;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        for (uint32_t k = 0; has_body(f) && k < vec_count(f->func->stmts); k++)
            tree_find((tree_node *)vec_get(f->func->stmts, k), &untaggable, collect_untaggable);
    }
    std::vector<cg_symbol *> mixed;
    for (auto &[v, kinds] : held)
        if (kinds == (PV_ROM | PV_RAM) && taggable(v, untaggable))
            mixed.push_back(v);
    std::sort(mixed.begin(), mixed.end(), [](cg_symbol *a, cg_symbol *b) { return a->number < b->number; });
    type_desc *byte = smallest_type_for(0, false);
    for (cg_symbol *v : mixed) {
        if (v->storage == ST_STATIC || v->storage == ST_EXTERN) {
            // a global byte beside the pointer, placed like other objects,
            // given at start-up the kind of the pointer's initial value
            cg_symbol *t = sym_new(str_printf("%s$rom", v->name).c_str());
            t->cls = 'F';
            t->storage = ST_STATIC;
            t->type = byte;
            t->flags |= SF_NODEBUG | SF_WRITTEN;
            t->use_count = 1;
            tree_node *init = v->init_list && vec_count(v->init_list) == 1 ? (tree_node *)vec_get(v->init_list, 0)
                                                                           : v->init_value;
            if (init) {
                tree_node *c = node_new_const(value_kinds(init) == PV_ROM ? 1 : 0);
                c->type = byte;
                t->init_list = vec_new(1);
                vec_push(t->init_list, c);
            }
            vec_push(global_objects, t);
            kind_tags[v] = t;
            continue;
        }
        cg_symbol *f = v->owner;
        cg_symbol *t = sym_new(str_printf("%s$rom", v->name).c_str());
        t->cls = 'F';
        t->storage = ST_AUTO;
        t->type = byte;
        t->owner = f;
        t->level = 2;
        t->flags |= SF_INTERNAL | SF_NODEBUG | SF_WRITTEN;
        if (!f->autos)
            f->autos = vec_new(4);
        vec_push(f->autos, t);
        kind_tags[v] = t;
    }
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!has_body(f))
            continue;
        checked_function = f;
        vector_t *stmts = f->func->stmts;
        vector_t *out = vec_new(vec_count(stmts) + 8);
        for (uint32_t k = 0; k < vec_count(stmts); k++) {
            tree_node *s = (tree_node *)vec_get(stmts, k);
            if (compare_kinds_too(s, s)) {
                check_tagged_uses(s, s);
                current_function = f;
                lower_statement_apart(s, out);
                current_function = nullptr;
                continue;
            }
            check_tagged_uses(s, s);
            if (tree_node *call = tree_find(s, nullptr, is_call_node); call && call->left && call->left->op == OP_ID) {
                cg_symbol *p = w_parameter(call);
                vector_t *args = call->right ? call->right->ext()->args : nullptr;
                tree_node *arg = args && vec_count(args) ? (tree_node *)vec_get(args, 0) : nullptr;
                if (p && arg && kind_tags.count(p))
                    if (tree_node *t = tag_store(kind_tags[p], arg, p, s))
                        vec_push(out, t);
            }
            vec_push(out, s);
            if (s->op == OP_ASSIGN && s->left && s->left->op == OP_ID && !s->left->value &&
                kind_tags.count(s->left->sym) && s->right)
                if (tree_node *t = tag_store(kind_tags[s->left->sym], s->right, s->left->sym, s))
                    vec_push(out, t);
        }
        f->func->stmts = out;
        vec_free(stmts);
    }
    checked_function = nullptr;
}

static void check_va_pointers(vector_t *functions)
{
    va_pointers.clear();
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

// What one-byte values may address in a run of two-byte pointers, and
// their classes (see "one-byte pointers in a run of two-byte ones").
static std::vector<cg_symbol *> narrow_objects;
static std::unordered_map<const void *, const void *> narrow_parent;

static const void *uf_find(std::unordered_map<const void *, const void *> &parent, const void *n)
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

static const void *narrow_class(const void *n)
{
    return uf_find(narrow_parent, n);
}

// The objects one-byte values may address, of one class or (null) all.
static std::vector<cg_symbol *> narrow_members(const void *root)
{
    std::vector<cg_symbol *> out;
    for (cg_symbol *x : narrow_objects)
        if (!root || narrow_class(x) == root)
            out.push_back(x);
    return out;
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
static int fixed_half(cg_symbol *s)
{
    if (s->flags & SF_ABSOLUTE)
        return half_of(s);
    uint32_t q = type_qualifiers(s->type);
    return q & (Q_BANK2 | Q_BANK3) ? 1 : q & (Q_BANK0 | Q_BANK1) ? 0 : -1;
}

// The key of a one-byte value's class: the variable or the object it is
// derived from; null for null and what has no such base.
static const void *narrow_key(tree_node *e)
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

// ---------------------------------------------------------------------------
// which objects one pointer may reach (mid-range halves)
// ---------------------------------------------------------------------------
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
namespace {

std::unordered_map<const void *, const void *> group_parent;
std::set<std::string> group_keys;                    // memory keys, interned
std::map<cg_symbol *, char> result_nodes;            // a node per function result
std::unordered_set<tree_node *> followed_sites;      // &x nodes whose value is followed
std::unordered_map<const void *, int> group_half;    // per root, in this placement round
char any_group_key, va_group_key;
const void *const ANY_GROUP = &any_group_key;
const void *const VA_GROUP = &va_group_key;

const void *group_find(const void *n)
{
    return uf_find(group_parent, n);
}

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
static void note_escape_site(tree_node *address)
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
static int one_half(const std::vector<cg_symbol *> &objects)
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

// ---------------------------------------------------------------------------
// one-byte pointers in a run of two-byte ones
// ---------------------------------------------------------------------------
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

// How a message names the pointer an address comes from.
static std::string pointer_name(tree_node *address, cg_symbol *variable)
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

// ---------------------------------------------------------------------------
// pages of constant data
// ---------------------------------------------------------------------------
// Constant objects and strings are read through a table of retlw words
// that fills one 256-word page after its dispatcher, and a pointer to
// constant data is the low byte of its place in that page. More constant
// data than one page holds lies in several pages, each with its own
// dispatcher; which page a read calls is decided here, when the code is
// generated, so every object one pointer may reach must lie in one page.
// The objects are grouped with the pointer variables their addresses flow
// into (union by flow: assignments, arguments, comparisons, variadic
// slots). Addresses that go where the flow is not followed (memory,
// initialisers of arrays and structures, integers, assembly) fall into the
// group of any value, which reads through pointers of unknown source use:
// that group lies in the first page.
namespace {

char any_key, va_key;
cg_symbol *const ROM_ANY = reinterpret_cast<cg_symbol *>(&any_key);
cg_symbol *const ROM_VA = reinterpret_cast<cg_symbol *>(&va_key);

std::unordered_map<cg_symbol *, cg_symbol *> rom_parent;
std::unordered_set<cg_symbol *> rom_flowed;   // ROM objects whose address went where it was followed
std::unordered_map<cg_symbol *, int> rom_root_page;

cg_symbol *rom_find(cg_symbol *s)
{
    auto it = rom_parent.find(s);
    if (it == rom_parent.end()) {
        rom_parent[s] = s;
        return s;
    }
    cg_symbol *r = s;
    while (rom_parent[r] != r)
        r = rom_parent[r];
    for (cg_symbol *x = s; x != r;) {   // halve the path for the next find
        cg_symbol *next = rom_parent[x];
        rom_parent[x] = r;
        x = next;
    }
    return r;
}

void rom_union(cg_symbol *a, cg_symbol *b)
{
    if (!a || !b)
        return;
    cg_symbol *ra = rom_find(a), *rb = rom_find(b);
    if (ra == rb)
        return;
    // the group of any value keeps its own key as root
    if (rb == rom_find(ROM_ANY))
        std::swap(ra, rb);
    rom_parent[rb] = ra;
}

cg_symbol *string_symbol(tree_node *n)
{
    if (!n->left || n->left->op != OP_CONST)
        return nullptr;
    return sym_find(str_printf("STR_%ld", (long)n->left->value).c_str());
}

// The temporaries the lowering made hold one value after another (the
// next statement takes them again). While the statements are walked, each
// stretch of one, from a store to the reads before the next store that
// follows a read, is a key of its own, so that values of unrelated
// statements do not meet in one group; a read through the temporary itself
// joins the temporary to the stretch's key, for the page that read calls.
// (Stores on both arms of a condition come before the read: one stretch.)
struct temp_stretch {
    cg_symbol *key = nullptr;
    bool read = false;
};
std::unordered_set<cg_symbol *> rom_temps;
std::unordered_map<cg_symbol *, temp_stretch> stretches;
std::vector<std::unique_ptr<char>> stretch_keys;

temp_stretch *stretch_of(tree_node *b)
{
    if (!b || b->op != OP_ID || b->value || !rom_temps.count(b->sym))
        return nullptr;
    auto it = stretches.find(b->sym);
    return it == stretches.end() ? nullptr : &it->second;
}

// What a pointer value may hold, as a key of the groups: a constant object,
// a followed variable, the variadic slots, none (null, RAM objects) or any.
cg_symbol *rom_source(tree_node *e)
{
    if (!values_followed)
        return ROM_ANY;
    tree_node *b = derived_base(e);
    if (!b)
        return ROM_ANY;
    switch (b->op) {
    case OP_ADDR:
        if (!b->left || b->left->op != OP_ID || sym_is_function(b->left->sym))
            return ROM_ANY;
        return is_rom_object(b->left->sym) ? b->left->sym : nullptr;
    case OP_STRING:
        if (cg_symbol *s = string_symbol(b))
            return s;
        return ROM_ANY;
    case OP_CONST:
        return b->value == 0 ? nullptr : ROM_ANY;
    case OP_ID:
        if (temp_stretch *t = stretch_of(b)) {
            t->read = true;
            return t->key;
        }
        return followed_variable(b->sym) && !b->value ? b->sym : ROM_ANY;
    case OP_DEREF:
        return va_trusted && va_value(b->left) ? ROM_VA : ROM_ANY;
    case OP_CALL: {   // a function's result: the group of what it returns
        cg_symbol *f = b->ext()->call_target ? b->ext()->call_target : b->left && b->left->op == OP_ID ? b->left->sym : nullptr;
        return f && has_body(f) && b->left && b->left->op == OP_ID ? f : ROM_ANY;
    }
    default:
        return ROM_ANY;
    }
}

cg_symbol *rom_function;   // the function whose statements are walked

void rom_walk(tree_node *n);

// A pointer value whose flow is followed: its object's address stays
// where it is, the rest of the expression (indexes) is walked.
void rom_walk_followed(tree_node *e)
{
    if (!e)
        return;
    tree_node *b = values_followed ? derived_base(e) : nullptr;
    if (b) {
        if (b->op == OP_ADDR && b->left && b->left->op == OP_ID && is_rom_object(b->left->sym))
            rom_flowed.insert(b->left->sym);
        if (b->op == OP_STRING)
            if (cg_symbol *s = string_symbol(b))
                rom_flowed.insert(s);
        // the operands beside the chain from e down to its base
        for (tree_node *a = e; a && a != b;) {
            bool left_ptr = a->left && type_is(a->left->type, TY_POINTER);
            if ((a->op == OP_ADD || a->op == OP_SUB) && left_ptr) {
                rom_walk(a->right);
                a = a->left;
            } else if (a->op == OP_ADD && a->right && type_is(a->right->type, TY_POINTER)) {
                rom_walk(a->left);
                a = a->right;
            } else if (a->op == OP_ASG_ADD || a->op == OP_ASG_SUB) {
                rom_walk(a->right);
                a = a->left;
            } else if (a->op == OP_ASSIGN) {   // the store, and the value below it
                rom_walk(a);
                return;
            } else {
                a = a->left;
            }
        }
        if (b->op != OP_ADDR && b->op != OP_STRING && b->op != OP_ID && b->op != OP_CONST)
            rom_walk(b);
        return;
    }
    rom_walk(e);
}

void rom_walk(tree_node *n)
{
    if (!n)
        return;
    if (n->op == OP_ADDR && n->left && n->left->op == OP_ID) {
        if (is_rom_object(n->left->sym))
            rom_union(n->left->sym, ROM_ANY);
        return;
    }
    if (n->op == OP_STRING) {
        rom_union(string_symbol(n), ROM_ANY);
        return;
    }
    if (n->op == OP_DEREF) {   // the address a read adds its offset to stays with the read
        tree_node *b = derived_base(n->left);
        if (temp_stretch *t = stretch_of(b)) {
            t->read = true;
            rom_union(b->sym, t->key);
        }
        rom_walk_followed(n->left);
        return;
    }
    if (n->op == OP_ASSIGN && n->left && n->left->op == OP_ID && !n->left->value && n->right &&
        rom_temps.count(n->left->sym)) {
        temp_stretch &t = stretches[n->left->sym];
        if (!t.key || t.read) {
            stretch_keys.push_back(std::make_unique<char>());
            t.key = reinterpret_cast<cg_symbol *>(stretch_keys.back().get());
            t.read = false;
        }
        rom_union(t.key, rom_source(n->right));
        rom_walk_followed(n->right);
        return;
    }
    if (n->op == OP_RETURN && n->left && rom_function && is_pointer_node(n->left)) {
        rom_union(rom_function, rom_source(n->left));
        rom_walk_followed(n->left);
        return;
    }
    if (n->op == OP_ASSIGN && n->left && n->left->op == OP_ID && !n->left->value && n->right &&
        type_is(n->right->type, TY_POINTER)) {
        cg_symbol *s = n->left->sym;
        if ((s->flags & SF_VA_SLOT) || followed_variable(s)) {
            cg_symbol *key = (s->flags & SF_VA_SLOT) ? ROM_VA : s;
            rom_union(key, rom_source(n->right));
            vector_t *params = fpblock_slot_params(s);
            for (uint32_t i = 0; i < vec_count(params); i++)
                rom_union((cg_symbol *)vec_get(params, i), key);
            vec_free(params);
            rom_walk_followed(n->right);
            return;
        }
    }
    // a pointer value stored where its flow is not followed (through a
    // pointer, into a member, into a variable whose values are not all
    // followed) may be read from there as any value: its group is any
    // value's (a followed parameter stored through **pp was read through
    // the page of another group)
    if (n->op == OP_ASSIGN && n->left && n->right && is_pointer_node(n->right)) {
        rom_union(rom_source(n->right), ROM_ANY);
        rom_walk(n->left);
        rom_walk_followed(n->right);
        return;
    }
    bool compare = n->op == OP_EQ || n->op == OP_NE || n->op == OP_LT || n->op == OP_LE || n->op == OP_GT ||
                   n->op == OP_GE || n->op == OP_SUB;
    if (compare && is_pointer_node(n->left) && is_pointer_node(n->right)) {
        // equal low bytes in two pages would compare equal: the same page
        rom_union(rom_source(n->left), rom_source(n->right));
        rom_walk_followed(n->left);
        rom_walk_followed(n->right);
        return;
    }
    if (n->op == OP_CALL) {
        vector_t *args = n->right ? n->right->ext()->args : nullptr;
        tree_node *arg = args && vec_count(args) ? (tree_node *)vec_get(args, 0) : nullptr;
        if (arg && is_pointer_node(arg)) {
            std::vector<cg_symbol *> receivers;
            if (n->left && n->left->op == OP_ID) {
                if (cg_symbol *p = w_parameter(n); p && followed_variable(p))
                    receivers.push_back(p);
            } else {
                for (cg_symbol *f : fpcall_reached(n)) {
                    if (f->params && vec_count(f->params) && followed_variable((cg_symbol *)vec_get(f->params, 0)))
                        receivers.push_back((cg_symbol *)vec_get(f->params, 0));
                    else
                        receivers.push_back(ROM_ANY);
                }
            }
            if (!receivers.empty()) {
                for (cg_symbol *p : receivers)
                    rom_union(p, rom_source(arg));
                rom_walk_followed(arg);
                rom_walk(n->left);
                for (uint32_t i = 1; i < vec_count(args); i++)
                    rom_walk((tree_node *)vec_get(args, i));
                return;
            }
        }
    }
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        rom_walk(n->left);
    if (arity == OA_BINARY)
        rom_walk(n->right);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        rom_walk((tree_node *)vec_get(n->ext()->args, i));
}

} // namespace

void indirect_group_rom(vector_t *functions, vector_t *globals)
{
    rom_parent.clear();
    rom_flowed.clear();
    rom_root_page.clear();
    rom_find(ROM_ANY);
    rom_temps.clear();
    stretches.clear();
    for (uint32_t i = 0; values_followed && i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        for (uint32_t k = 0; f->temps && k < vec_count(f->temps); k++) {
            cg_symbol *t = (cg_symbol *)vec_get(f->temps, k);
            if (type_is(t->type, TY_POINTER) && followed_variable(t))
                rom_temps.insert(t);
        }
    }
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        rom_function = f;
        for (uint32_t k = 0; has_body(f) && k < vec_count(f->func->stmts); k++)
            rom_walk((tree_node *)vec_get(f->func->stmts, k));
    }
    rom_function = nullptr;
    stretches.clear();   // from here on a temporary is its own key
    // the results of functions called through pointers are read as any value
    vector_t *targets = pointed_functions();
    for (uint32_t i = 0; i < vec_count(targets); i++)
        rom_union((cg_symbol *)vec_get(targets, i), ROM_ANY);
    for (uint32_t i = 0; globals && i < vec_count(globals); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(globals, i);
        bool one = s->init_list && vec_count(s->init_list) == 1;
        tree_node *single = one ? (tree_node *)vec_get(s->init_list, 0) : s->init_value;
        if (followed_variable(s) && single && !(s->init_list && vec_count(s->init_list) > 1)) {
            rom_union(s, rom_source(single));
            rom_walk_followed(single);
            continue;
        }
        for (uint32_t k = 0; s->init_list && k < vec_count(s->init_list); k++)
            rom_walk((tree_node *)vec_get(s->init_list, k));
        if (s->init_value)
            rom_walk(s->init_value);
    }
    // a variable whose values are not all followed may hold any address
    for (auto &[v, kinds] : held)
        if (kinds & PV_UNKNOWN)
            rom_union(v, ROM_ANY);
    // a pointer variable whose own address is taken is also read and
    // written through pointers to it (**pp, (*pp)++), which call the page
    // of any value: its values lie there too
    for (cg_symbol *s : escaping)
        if (followed_variable(s))
            rom_union(s, ROM_ANY);
    // addresses that escaped where this walk did not follow them, and
    // objects assembly names
    for (cg_symbol *s : rom_escaping)
        if (!rom_flowed.count(s) || !values_followed)
            rom_union(s, ROM_ANY);
    for (uint32_t i = 0; globals && i < vec_count(globals); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(globals, i);
        if (is_rom_object(s) && ((s->flags & SF_FROM_ASM) || (run.ext_refs && hash_lookup(run.ext_refs, s->key))))
            rom_union(s, ROM_ANY);
    }
    // a string merged into the tail of another lies where its host does
    for (uint32_t i = 0; strings_merged && i < vec_count(strings_merged); i++) {
        string_rec *r = (string_rec *)vec_get(strings_merged, i);
        rom_union(r->label, r->host->label);
    }
}

cg_symbol *indirect_rom_group(cg_symbol *object)
{
    return rom_find(object);
}

bool indirect_rom_group_is_any(cg_symbol *root)
{
    return root == rom_find(ROM_ANY);
}

void indirect_set_rom_page(cg_symbol *root, int page)
{
    rom_root_page[root] = page;
}

int indirect_rom_page(tree_node *address)
{
    cg_symbol *key = address_base(address);
    if (!key)
        key = rom_source(address);
    if (!key)
        return 0;
    auto it = rom_root_page.find(rom_find(key));
    return it == rom_root_page.end() ? 0 : it->second;
}

void indirect_reset()
{
    far_reads_made = false;
    wide_reads_made = false;
    kind_tags.clear();
    va_pointers.clear();
    va_trusted = false;
    held.clear();
    va_slot_kinds = 0;
    values_followed = false;
    for (std::vector<cg_symbol *> *list : {&escaping, &rom_escaping, &va_blocks}) {
        for (cg_symbol *s : *list)
            s->flags &= ~SF_ADDR_ESCAPES;
        list->clear();
    }
    half_reported = rom_reported = false;
    groups_ready = false;
    narrow_objects.clear();
    narrow_object_set.clear();
    narrow_parent.clear();
    rom_parent.clear();
    rom_flowed.clear();
    rom_root_page.clear();
}
