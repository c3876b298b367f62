// Pointer target records: which objects a pointer may address.
//
// Every pointer symbol has one record with its targets. An assignment of one
// pointer to another is recorded once per pair (with the pointer depths of
// both sides); propagation then repeats over the recorded assignments, latest
// first, handing the targets reached from each source to the records reached
// from its destination, until a pass adds nothing.
#include "kestrel.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

// One recorded assignment between pointer records.
struct ptr_assign {
    ptrset *dst;
    int dst_depth;
    ptrset *src;
    int src_depth;
};
// Recorded assignments, in the order of recording.
static vector_t *assignments;
// Pairs recorded already (100 buckets), keyed by the pair.
static hash_t *pairs;

ptrset *ptrset_of(cg_symbol *s)
{
    if (!s->ptrs) {
        s->ptrs = (ptrset *)xmalloc(sizeof(ptrset));
        s->ptrs->sym = s;
        s->ptrs->targets = vec_new(4);
    }
    return s->ptrs;
}

bool ptrset_add_target(ptrset *p, cg_symbol *target)
{
    if (!p->targets)
        p->targets = vec_new(4);
    if (vec_index_of(p->targets, target) != UINT32_MAX)
        return false;
    vec_push(p->targets, target);
    return true;
}

static uint32_t pair_hash(const void *key)
{
    const ptr_assign *a = (const ptr_assign *)key;
    return (uint32_t)(((uintptr_t)a->dst >> 4) * 31 + ((uintptr_t)a->src >> 4));
}

static int pair_compare(const void *given, const void *stored)
{
    const ptr_assign *a = (const ptr_assign *)given, *b = (const ptr_assign *)stored;
    return !(a->dst == b->dst && a->src == b->src && a->dst_depth == b->dst_depth &&
             a->src_depth == b->src_depth);
}

void ptrset_link(ptrset *dst, int dst_depth, ptrset *src, int src_depth)
{
    // (p = p adds nothing; p = *p, a list followed, does)
    if (!dst || !src || (dst == src && dst_depth == src_depth))
        return;
    if (!pairs) {
        pairs = hash_new(100, pair_hash, pair_compare);
        assignments = vec_new(32);
    }
    ptr_assign key = {dst, dst_depth, src, src_depth};
    if (hash_lookup(pairs, &key))
        return;
    ptr_assign *a = (ptr_assign *)xmalloc(sizeof(ptr_assign));
    *a = key;
    hash_insert(pairs, a, a);
    vec_push(assignments, a);
}

// The records reached from a record through depth - 1 levels of targets.
void ptrset_reached(ptrset *p, int depth, vector_t *out)
{
    if (!p)
        return;
    if (depth <= 1) {
        vec_push_unique(out, p);
        return;
    }
    for (uint32_t i = 0; p->targets && i < vec_count(p->targets); i++)
        ptrset_reached(((cg_symbol *)vec_get(p->targets, i))->ptrs, depth - 1, out);
}

bool ptrset_propagate()
{
    bool any = false;
    for (bool added = true; added && assignments;) {
        added = false;
        for (uint32_t k = vec_count(assignments); k-- > 0;) {
            ptr_assign *a = (ptr_assign *)vec_get(assignments, k);
            vector_t *to = vec_new(4), *from = vec_new(4);
            ptrset_reached(a->dst, a->dst_depth, to);
            ptrset_reached(a->src, a->src_depth, from);
            for (uint32_t i = 0; i < vec_count(from); i++) {
                ptrset *s = (ptrset *)vec_get(from, i);
                for (uint32_t j = 0; j < vec_count(to); j++) {
                    ptrset *d = (ptrset *)vec_get(to, j);
                    for (uint32_t t = 0; s->targets && t < vec_count(s->targets); t++)
                        added |= ptrset_add_target(d, (cg_symbol *)vec_get(s->targets, t));
                }
            }
            vec_free(to);
            vec_free(from);
        }
        any |= added;
    }
    return any;
}

void ptrset_finish(vector_t *records)
{
    for (uint32_t i = 0; records && i < vec_count(records); i++) {
        ptrset *p = (ptrset *)vec_get(records, i);
        p->largest = 0;
        for (uint32_t t = 0; p->targets && t < vec_count(p->targets); t++) {
            cg_symbol *s = (cg_symbol *)vec_get(p->targets, t);
            s->flags |= SF_POINTED_TO;
            uint32_t size = type_size(s->type);
            if (size > p->largest)
                p->largest = size;
        }
        if (p->targets && vec_count(p->targets))
            p->flags |= PS_HAS_TARGETS;
    }
    pointer_analysis_done = 1;
}

// The spaces a pointer's targets lie in (bits: 1 banks 0-1, 2 banks 2-3, 4
// a bank above or not placed, 8 common memory, 16 constant data in program
// memory, 0x100000 anywhere in RAM: a value not followed); autos and
// parameters by the bank of their function's frame. 0 for a pointer to
// functions.
uint32_t ptrset_space_mask(ptrset *p)
{
    const uint32_t anywhere = 0x100000;
    uint32_t mask = 0;
    for (uint32_t i = 0; p && p->targets && i < vec_count(p->targets) && mask != 63; i++) {
        cg_symbol *t = (cg_symbol *)vec_get(p->targets, i);
        if (sym_is_function(t))
            return 0;
        int bank = t->storage == ST_AUTO || t->storage == ST_PARAM ? frame_bank_of(t->owner) : t->bank;
        if (is_space_symbol(t))
            mask |= type_qualifiers(t->type) & Q_CONST ? 16 : anywhere;
        else if (is_rom_object(t) || (t->flags & SF_STRING))
            mask |= 16;
        else if (t->flags & SF_UNDEF)
            mask |= 27;
        else
            mask |= bank == BANK_COMMON ? 8 : bank == 0 || bank == 1 ? 1 : bank == 2 || bank == 3 ? 2 : 4;
    }
    return mask;
}

// The class character of a pointer of `size` bytes (the debug file's type
// text), 0 when no class has its size and spaces.
char ptrset_pointer_class(ptrset *p, uint32_t size)
{
    static const struct {
        char cls;
        uint32_t size;
        uint32_t mask;
    } classes[] = {
        {'d', 2, 16}, {'c', 1, 16}, {'m', 2, 23}, {'0', 1, 1},
        {'x', 1, 9},  {'2', 1, 2},  {'y', 1, 10}, {'C', 1, 8},
    };
    uint32_t mask = ptrset_space_mask(p);
    // a two-byte pointer to constant data and RAM is mixed wherever its RAM
    // targets lie
    if (size == 2 && (mask & 16) && (mask & ~16u))
        mask = 23;
    for (const auto &c : classes)
        if (c.mask == mask && c.size == size)
            return c.cls;
    return 0;
}

void ptrsets_reset()
{
    assignments = nullptr;
    pairs = nullptr;
}

// Strips one pointer level (through qualifiers); null when t is no pointer.
static type_desc *pointee(type_desc *t)
{
    t = type_unqualify(t);
    return t && t->kind == TY_POINTER ? t->sub : nullptr;
}

static bool targets_compatible(type_desc *a, type_desc *b);

// Structures whose members match in order; matching pointer members are
// linked, so the pointer analysis follows the conversion.
static bool members_compatible(type_desc *a, type_desc *b)
{
    vector_t *ma = a->tag ? a->tag->members : nullptr, *mb = b->tag ? b->tag->members : nullptr;
    uint32_t na = ma ? vec_count(ma) : 0, nb = mb ? vec_count(mb) : 0;
    if (a == b)
        return true;
    if (na != nb || a->mark || b->mark)
        return na == nb;
    a->mark = b->mark = 1;
    bool ok = true;
    for (uint32_t i = 0; ok && i < na; i++) {
        cg_symbol *x = (cg_symbol *)vec_get(ma, i), *y = (cg_symbol *)vec_get(mb, i);
        ok = targets_compatible(x->type, y->type);
        if (ok && type_is(x->type, TY_POINTER))
            ptrset_link(ptrset_of(x), 1, ptrset_of(y), 1);
    }
    a->mark = b->mark = 0;
    return ok;
}

// Whether an object of type t starts a structure (is its first member, or
// any member of a union, or starts one of those): the structure's address
// is then the member's, which the front end reads through a conversion.
static bool starts_with(type_desc *s, type_desc *t)
{
    vector_t *members = s->tag ? s->tag->members : nullptr;
    uint32_t n = members ? vec_count(members) : 0;
    for (uint32_t i = 0; i < n && (i == 0 || s->is_union); i++) {
        type_desc *m = type_unqualify(((cg_symbol *)vec_get(members, i))->type);
        while (type_is(m, TY_ARRAY))
            m = type_unqualify(m->sub);
        if (m && (type_equal(m, t) || (m->kind == TY_STRUCT && m != s && starts_with(m, t))))
            return true;
    }
    return false;
}

static bool targets_compatible(type_desc *a, type_desc *b)
{
    while (pointee(a) && pointee(b)) {
        a = pointee(a);
        b = pointee(b);
    }
    a = type_unqualify(a);
    b = type_unqualify(b);
    if (!a || !b)
        return a == b;
    if (a == b || type_equal(a, b))
        return true;
    if (a->kind == TY_FUNCTION && b->kind == TY_FUNCTION)
        return true;
    if (a->kind == TY_STRUCT && b->kind == TY_STRUCT)
        return members_compatible(a, b);
    if (b->kind == TY_STRUCT && (a->kind == TY_BASIC || a->kind == TY_ENUM) && starts_with(b, a))
        return true;
    if (a->kind == TY_STRUCT || b->kind == TY_STRUCT || a->kind == TY_POINTER || b->kind == TY_POINTER)
        return false;
    bool sized = a->kind != TY_ARRAY && b->kind != TY_ARRAY;
    return sized && type_size(a) == type_size(b) && type_arith_class(a) == type_arith_class(b);
}

// Whether t points at void: C's pointer to any object (memcpy's arguments).
static bool points_at_void(type_desc *t)
{
    type_desc *p = type_unqualify(pointee(t));
    return p && p->kind == TY_BASIC && p->arith == AR_VOID;
}

bool ptr_conversion_check(type_desc *to, type_desc *from)
{
    bool ok = targets_compatible(to, from);
    // an object's address passed as void * and taken back is no loss
    bool through_void = (points_at_void(to) && !type_is(pointee(from), TY_FUNCTION)) ||
                        (points_at_void(from) && !type_is(pointee(to), TY_FUNCTION));
    if (!ok && !through_void && codegen_warnings && !(current_function && sym_is_library_code(current_function)))
        msg_report(1264);
    return ok;
}

// ---------------------------------------------------------------------------
// two-byte data pointers
// ---------------------------------------------------------------------------
// Whether this run's data pointers are two bytes. One byte is the default:
// a pointer then reaches one half of the banks, or one page of constant
// data, and cannot tell RAM from program memory once it is kept where its
// values are not followed. A run that meets such a pointer starts again as
// a new process with two-byte pointers (the environment variable below
// tells it), before any of its output counts: programs one byte serves keep
// their code and sizes. In that run the pointer variables one byte still
// serves keep one byte (see indirect_narrow_pointers).
bool wide_pointers;
static char **own_argv;   // the arguments this process was started with
static const char *const WIDE_VARIABLE = "KESTREL_WIDE_POINTERS";
// The messages a run printed before it started again: the new run prints
// each of them once only (the environment variable below hands them on,
// separated by unit separators).
static const char *const SEEN_VARIABLE = "KESTREL_WIDE_SEEN";
static std::string printed;                       // this run's lines so far
static std::vector<std::string> seen_before;      // the earlier run's, not yet met again
static std::string seen_text;                     // the earlier runs' lines, as handed on
// The pointer variables the one-byte run found one byte serves (their
// names, separated by commas), handed to the two-byte run it starts; the
// variable is set empty when that run starts once more with every pointer
// two bytes.
static const char *const NARROW_VARIABLE = "KESTREL_NARROW_POINTERS";
static std::set<std::string> narrow_names;
static std::vector<cg_symbol *> narrowed;         // this run's one-byte pointer variables
// A run that keeps some pointers one byte holds its messages back until it
// ends: when it starts once more without them, the next run shows its own.
static std::string held_lines;
// A one-byte run that finds it needs two bytes while it still reads the
// program's pointers (a tag that cannot follow a value) starts the next run
// only once it knows which variables one byte still serves, at the end of
// that reading; its messages meanwhile are held back as above.
static bool restart_pending, pointers_read;

static void print_message_once(const char *line)
{
    for (auto it = seen_before.begin(); it != seen_before.end(); ++it)
        if (*it == line) {
            seen_before.erase(it);
            return;
        }
    if (restart_pending) {   // the next run shows its own
        held_lines += line;
        return;
    }
    printed += line;
    printed += '\x1f';
    if (wide_pointers_narrowing()) {   // shown when the run ends, not when it starts again
        held_lines += line;
        return;
    }
    fputs(line, stderr);
    fflush(stderr);
}

static void show_held_lines()
{
    fputs(held_lines.c_str(), stderr);
    fflush(stderr);
    held_lines.clear();
}

void wide_pointers_init(int argc, char **argv)
{
    pointers_read = restart_pending = false;
    own_argv = (char **)xmalloc(sizeof(char *) * (size_t)(argc + 1));
    for (int i = 0; i < argc; i++)
        own_argv[i] = argv[i];
    own_argv[argc] = nullptr;
    const char *v = os_getenv(WIDE_VARIABLE);
    wide_pointers = v && *v == '1';
    if (wide_pointers)
        setting_items(os_getenv(NARROW_VARIABLE), ',', narrow_names);
    if (const char *seen = os_getenv(SEEN_VARIABLE); seen && *seen) {
        seen_text = seen;
        setting_items(seen, '\x1f', seen_before);
    }
    msg_set_output_hook(print_message_once);
    atexit(show_held_lines);   // (a new process image runs no exit handlers)
}

bool wide_pointers_replayable = true;

void restart_with_setting(const char *name, const char *value)
{
    if (!own_argv || !wide_pointers_replayable)
        return;
    os_setenv(name, value);
    os_setenv(SEEN_VARIABLE, (seen_text + printed).c_str());
    fflush(stderr);
    os_exec_self(own_argv);   // returns only when it failed
}

// A one-byte run starts a two-byte run and names the variables one byte
// serves; a two-byte run that kept some of them one byte starts once more
// without them.
bool wide_pointers_restart()
{
    if ((wide_pointers && narrow_names.empty()) || !own_argv || !wide_pointers_replayable)
        return false;
    if (!wide_pointers && cg_phase == 1 && !pointers_read) {   // once the pointers are read
        restart_pending = true;
        return true;
    }
    std::string names;
    if (!wide_pointers)
        for (cg_symbol *v : indirect_narrow_pointers())
            names += (names.empty() ? "" : ",") + std::string(v->name);
    if (names.size() > 16384)   // more might not fit the environment: every pointer two bytes then
        names.clear();
    os_setenv(WIDE_VARIABLE, "1");
    os_setenv(NARROW_VARIABLE, names.c_str());
    os_setenv(SEEN_VARIABLE, (seen_text + (wide_pointers ? "" : printed)).c_str());
    fflush(stderr);
    os_exec_self(own_argv);   // returns only when it failed
    return false;
}

void wide_pointers_narrow(cg_symbol *s)
{
    if (!wide_pointers || narrow_names.empty() || !s->name || !narrow_names.count(s->name))
        return;
    // a variable or parameter, or a function whose result is one byte
    type_desc *t = sym_is_function(s) ? type_narrow_result(s->type)
                   : type_is(s->type, TY_POINTER) ? type_narrow_pointer(s->type) : s->type;
    if (t == s->type)
        return;
    s->type = t;
    narrowed.push_back(s);
}

bool wide_pointers_narrowing()
{
    return wide_pointers && !narrow_names.empty();
}

void wide_pointers_narrow_check(vector_t *functions)
{
    pointers_read = true;
    if (restart_pending && !wide_pointers_restart()) {   // (returns only when it failed)
        restart_pending = false;
        show_held_lines();
        msg_report(1490, "pointers that need two bytes, in a compilation that cannot start again,");
    }
    if (!wide_pointers_narrowing() || indirect_narrow_check(functions, narrowed))
        return;
    if (!wide_pointers_restart())
        msg_report(1490, "one-byte pointers beside two-byte ones in these uses");
}

void wide_pointers_finish()
{
    if (wide_pointers_narrowing() && msg_exit_status())
        wide_pointers_restart();
}
