// The linker's one table of names: symbols, psects and classes.
//
// A global name is found through a hash map from its text and the kind of
// name it is (the flag bits 0xC000: a symbol, a class and a psect of the
// same spelling are three entries), which grows with the link. The global
// names are walked in table order: the slots that linear probing under
// sym_hash gives them in a table of 28,813 slots, the order the symbol
// file, the map and placement have always used. A name that finds all
// those slots taken follows them, in the order the names came; a link is
// never refused for its number of names. Modules of object version 3.0 and
// later keep their non-global symbols in their own list, and every module
// keeps its non-global psects; lookups try the current module first,
// through an index of each list.
#include "heron.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

std::vector<symbol *> psect_list;   // psects and classes in creation order
unsigned undefined_count;           // symbols still undefined
unsigned longest_name;              // longest symbol name seen
symbol *abs_psect;                  // the absolute psect
std::vector<line_entry> line_table; // line-number symbols for message positions
std::vector<reserve_area> reserve_list;       // RESERVE areas
std::vector<space_limit_rec> space_limits;    // SPACELIM values

static std::vector<std::string> p_names;   // names used in -P texts, sorted

// Slots of the table whose order the walks keep.
static const unsigned ORDER_SLOTS = 28813;

// Sum of each byte shifted left by its index modulo 16.
unsigned sym_hash(const char *name)
{
    uint32_t h = 0;
    for (unsigned i = 0; name[i]; i++)
        h += (uint32_t)(unsigned char)name[i] << (i % 16);
    return h % ORDER_SLOTS;
}

// A name and its name space, the key of the global map; the text is the
// symbol's own copy, which lives as long as the link.
struct name_key {
    std::string_view name;
    uint32_t space;
    bool operator==(const name_key &) const = default;
};

struct name_key_hash {
    size_t operator()(const name_key &k) const { return std::hash<std::string_view>{}(k.name) ^ (k.space >> 14); }
};

static std::unordered_map<name_key, symbol *, name_key_hash> globals;   // name and space -> entry
static std::vector<symbol *> order_slots;     // ORDER_SLOTS slots, then the names that found none
static std::vector<unsigned> free_after;      // free slot: itself; taken slot: a later slot to try
static std::vector<uint64_t> slot_bits;       // bit of each taken slot
static unsigned slots_taken;                  // taken slots among the first ORDER_SLOTS

// The first free slot at or after i, cyclically, with at least one free.
// A taken slot points at a slot no later than the next free one (all those
// between are taken); a free slot points at itself, so that halving a path
// never jumps over one.
static unsigned free_slot_from(unsigned i)
{
    while (free_after[i] != i) {
        free_after[i] = free_after[free_after[i]];
        i = free_after[i];
    }
    return i;
}

// The next place in table order for a new global entry.
static void order_add(symbol *s)
{
    if (slots_taken == ORDER_SLOTS) {
        order_slots.push_back(s);
        return;
    }
    unsigned slot = free_slot_from(sym_hash(s->name));
    order_slots[slot] = s;
    slot_bits[slot / 64] |= uint64_t{1} << (slot % 64);
    free_after[slot] = (slot + 1) % ORDER_SLOTS;
    slots_taken++;
}

std::vector<symbol *> sym_globals_in_order()
{
    std::vector<symbol *> out;
    out.reserve(globals.size());
    for (unsigned word = 0; word < slot_bits.size(); word++)
        for (uint64_t bits = slot_bits[word]; bits; bits &= bits - 1)
            out.push_back(order_slots[word * 64 + (unsigned)__builtin_ctzll(bits)]);
    out.insert(out.end(), order_slots.begin() + ORDER_SLOTS, order_slots.end());
    return out;
}

void sym_init()
{
    order_slots.assign(ORDER_SLOTS, nullptr);
    slot_bits.assign((ORDER_SLOTS + 63) / 64, 0);
    free_after.resize(ORDER_SLOTS);
    for (unsigned i = 0; i < ORDER_SLOTS; i++)
        free_after[i] = i;
}

static symbol *global_named(const char *name, uint32_t space)
{
    auto found = globals.find(name_key{name, space});
    return found == globals.end() ? nullptr : found->second;
}

static symbol *sym_new(const char *name, uint32_t flags)
{
    symbol *s = (symbol *)xmalloc(sizeof(symbol));
    s->name = xstrdup(name);
    s->flags = flags;
    s->file_index = (uint16_t)input_index;
    s->module_index = current_mod ? current_mod->module_index : 0;
    unsigned n = (unsigned)strlen(name);
    if (n > longest_name)
        longest_name = n;
    if (!is_plain_symbol(s)) {
        psect_rec *p = new psect_rec{};
        p->sym = s;
        p->scale = (flags & OBJ_BIT_PSECT) ? 8 : 1;
        p->low_bound = 1;
        p->order = (unsigned)psect_list.size();
        s->ps = p;
        psect_list.push_back(s);
    }
    return s;
}

symbol *psect_of(symbol *s)
{
    return (s && is_psect(s) && s->psect) ? s->psect : s;
}

static symbol *local_named(const local_names &names, const char *name)
{
    auto found = names.by_name.find(name);
    return found == names.by_name.end() ? nullptr : found->second;
}

static void local_add(local_names &names, symbol *s)
{
    names.list.push_back(s);
    names.by_name.emplace(s->name, s);
}

static bool wants_psect(uint32_t flags) { return (flags & OBJ_SPACE_MASK) == OBJ_PSECT; }
static bool wants_symbol(uint32_t flags) { return (flags & OBJ_SPACE_MASK) == 0; }

symbol *find_symbol(const char *name, uint32_t flags)
{
    if (current_mod && wants_psect(flags)) {
        if (symbol *s = local_named(current_mod->local_psects, name))
            return psect_of(s);
    }
    if (current_mod && wants_symbol(flags)) {
        if (symbol *s = local_named(current_mod->locals, name))
            return s;
    }
    return global_named(name, flags & OBJ_SPACE_MASK);
}

symbol *sym_enter(const char *name, uint32_t flags)
{
    bool global = flags & OBJ_GLOBAL;
    if (current_mod && wants_psect(flags)) {
        if (symbol *s = local_named(current_mod->local_psects, name))
            return psect_of(s);
        if (!global) {
            symbol *s = sym_new(name, flags & ~OBJ_KIND_MASK);
            local_add(current_mod->local_psects, s);
            return s;
        }
    }
    if (current_mod && wants_symbol(flags) && version_at_least(cur_version, 3, 0)) {
        if (symbol *s = local_named(current_mod->locals, name))
            return s;
        if (!global) {
            symbol *s = sym_new(name, flags);
            local_add(current_mod->locals, s);
            if (sym_kind(s) == SK_UNDEFINED)
                undefined_count++;
            return s;
        }
    }
    uint32_t space = flags & OBJ_SPACE_MASK;
    symbol *s = global_named(name, space);
    if (!s) {
        s = sym_new(name, space);
        if (s->ps && (flags & OBJ_BIT_PSECT))
            s->ps->scale = 8;   // a bit psect counts bits from its creation on
        if (is_plain_symbol(s)) {
            s->flags |= SK_UNDEFINED;
            undefined_count++;
        }
        globals.emplace(name_key{s->name, space}, s);
        order_add(s);
    }
    s->flags |= flags & ~OBJ_KIND_MASK & 0xFFFF;
    return psect_of(s);
}

// Rules shared by both passes; `in_pass1` lets a symbol not yet defined in
// pass 1 be defined again with its pass-1 value (its module offset).
static void define_symbol(bool in_pass1, const char *name, symbol *P, uint32_t v, uint32_t f)
{
    unsigned k = f & OBJ_KIND_MASK;
    symbol *S = sym_enter(name, f);
    S->flags |= f & ~OBJ_KIND_MASK;
    unsigned sk = sym_kind(S);
    if (k == SK_COMMON && sk == SK_COMMON) {
        if (v > S->value)
            S->value = v;
        if (S->psect != P)
            msg_report(481, name);
        return;
    }
    bool both_local = !(S->flags & OBJ_GLOBAL) && !(f & OBJ_GLOBAL);
    uint32_t value = v;
    if (k != SK_COMMON && k != SK_INDIRECT && P && P->ps && !(P->flags & OBJ_OVERLAID))
        value += P->ps->size;
    if (sk == SK_UNDEFINED || sk == SK_COMMON || (sk == k && both_local) ||
        (in_pass1 && !(S->marks & MARK_PASS1))) {
        if (sk == SK_UNDEFINED) {
            undefined_count--;
            if (!(f & OBJ_GLOBAL))
                S->flags &= ~OBJ_GLOBAL;
        }
        S->value = value;
        S->psect = P;
        S->file_index = (uint16_t)input_index;
        S->module_index = current_mod ? current_mod->module_index : 0;
        S->flags = (S->flags & ~OBJ_KIND_MASK) | k;
        if (in_pass1)
            S->marks |= MARK_PASS1;
        return;
    }
    // Pass 0 knows no module offsets yet; every real conflict shows in pass 1.
    if (in_pass1 && k != SK_COMMON && (S->flags & OBJ_GLOBAL) && (S->value != value || S->psect != P))
        msg_report(482, name, module_display_name(S));
}

void define_symbol_pass0(const char *name, symbol *psect, uint32_t value, uint32_t flags)
{
    define_symbol(false, name, psect, value, flags);
}

void define_symbol_pass1(const char *name, symbol *psect, uint32_t value, uint32_t flags)
{
    define_symbol(true, name, psect, value, flags);
}

void define_link_symbol(const char *name, symbol *psect, uint32_t value, uint32_t flags)
{
    symbol *s = find_symbol(name, flags);
    if (s && sym_kind(s) != SK_UNDEFINED)
        return;
    define_symbol_pass0(name, abs_psect, value, flags);
    find_symbol(name, flags)->psect = psect;
}

void resolve_indirect(symbol *S)
{
    if (sym_kind(S) != SK_INDIRECT)
        return;
    uint32_t value = S->value;
    symbol *t = S->psect;
    while (t && sym_kind(t) == SK_INDIRECT) {
        if (t == S) {
            msg_report(479, S->name);
            return;
        }
        value += t->value;
        t = t->psect;
    }
    if (!t)
        return;
    S->flags = t->flags;
    S->psect = t->psect;
    S->marks = t->marks;
    S->signature = t->signature;
    S->value = value + t->value;
}

// The psects with a pending size, in no order: a module touches few of
// the link's psects, and its end must not walk them all.
static std::vector<symbol *> pending_psects;

void psect_set_pending(symbol *P, uint32_t size)
{
    if (P->ps->pending == 0 && size != 0)
        pending_psects.push_back(P);
    P->ps->pending = size;
}

std::vector<symbol *> psects_pending()
{
    std::vector<symbol *> out;
    for (symbol *P : pending_psects)
        if (P->ps->pending)
            out.push_back(P);
    std::sort(out.begin(), out.end(), [](const symbol *a, const symbol *b) { return a->ps->order < b->ps->order; });
    out.erase(std::unique(out.begin(), out.end()), out.end());   // one set to 0 and again
    return out;
}

void end_module_sizes()
{
    for (symbol *s : psects_pending()) {
        psect_rec *p = s->ps;
        if (s->flags & OBJ_OVERLAID) {
            p->size = std::max(p->size, p->pending);
        } else {
            if (p->size + p->pending < p->size)
                msg_report(1391, s->name);
            p->size += p->pending;
        }
        p->pending = 0;
    }
    pending_psects.clear();
}

uint32_t space_limit(unsigned space)
{
    for (const space_limit_rec &l : space_limits)
        if (l.space == space)
            return l.limit;
    return 0;
}

bool is_trivial_local(const char *name)
{
    if (!name[0] || !strchr("klfLSuh", name[0]))
        return false;
    for (const char *p = name + 1; *p; p++)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Each -P text is cut at "+", "," and "="; pieces that start with a digit
// are addresses, the others are cut at their first character that cannot be
// part of a name.
void sym_collect_p_names()
{
    for (const std::string &text : opt.p_texts) {
        size_t i = 0;
        while (i <= text.size()) {
            size_t j = text.find_first_of("+,=", i);
            if (j == std::string::npos)
                j = text.size();
            std::string piece = text.substr(i, j - i);
            if (!piece.empty() && !(piece[0] >= '0' && piece[0] <= '9')) {
                size_t n = 0;
                while (n < piece.size() && (isalnum((unsigned char)piece[n]) || piece[n] == '_'))
                    n++;
                if (n > 0)
                    p_names.push_back(piece.substr(0, n));
            }
            i = j + 1;
        }
    }
    std::sort(p_names.begin(), p_names.end());
}

bool sym_is_p_name(const char *name)
{
    return std::binary_search(p_names.begin(), p_names.end(), std::string(name));
}
