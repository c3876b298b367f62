// The symbol table: 101 hash chains whose symbols carry their scope
// level, the table of names over the whole program that keeps the
// assembler names of different inputs from meeting, and each symbol's name
// as the assembly writes it.
//
// A chain is kept deepest first: symbols of inner levels go to the head, so
// leaving a scope drops the symbols at the heads of the chains; file-level
// symbols of "[v" records go to the tail, behind anything of an inner level.
//
// The chains give the order in which the table is visited (the printf
// feature list follows it), so they stay as they are; lookups go through a
// name index beside them. For each key it holds the first symbol of that
// key in its chain, and the symbols of one key are linked in chain order
// (same_key), so a lookup meets only symbols of its own name however many
// names the program has. The index grows with the names.
#include "kestrel.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Buckets of the symbol table.
static const uint32_t SYM_CHAINS = 101;
// The symbol table's chains, and the last symbol of each.
static cg_symbol *chains[SYM_CHAINS];
static cg_symbol *tails[SYM_CHAINS];

// The name index: open addressing over every key met (a key whose symbols
// all left their scopes keeps its slot, with no symbol, for the next one).
struct name_slot {
    const char *key;     // a key of that name (the first symbol's; symbols are never freed)
    uint32_t hash;
    cg_symbol *first;    // the first symbol of the key in its chain, or null
};
static name_slot *index_slots;
static uint32_t index_mask;   // slot count less one (a power of two)
static uint32_t index_used;

static uint32_t name_hash(const char *name)
{
    uint32_t v = 2166136261u;   // FNV-1a: similar names spread
    for (const unsigned char *p = (const unsigned char *)name; *p; p++)
        v = (v ^ *p) * 16777619u;
    return v;
}

static void index_reset()
{
    free(index_slots);
    index_mask = 255;
    index_used = 0;
    index_slots = (name_slot *)xmalloc(sizeof(name_slot) * (index_mask + 1));
}

// The slot of the name: its own, or the empty one where it would go.
static name_slot *index_find(const char *name, uint32_t hash)
{
    uint32_t i = hash & index_mask;
    for (;; i = (i + 1) & index_mask) {
        name_slot *n = &index_slots[i];
        if (!n->key || (n->hash == hash && !strcmp(n->key, name)))
            return n;
    }
}

// Doubles the slots once they are half full.
static void index_grow()
{
    if ((index_used + 1) * 2 <= index_mask + 1)
        return;
    name_slot *old = index_slots;
    uint32_t old_count = index_mask + 1;
    index_mask = index_mask * 2 + 1;
    index_slots = (name_slot *)xmalloc(sizeof(name_slot) * (index_mask + 1));
    for (uint32_t i = 0; i < old_count; i++)
        if (old[i].key)
            *index_find(old[i].key, old[i].hash) = old[i];
    free(old);
}

// The index entry of a symbol's key, made when new.
static name_slot *index_entry(cg_symbol *s)
{
    uint32_t hash = name_hash(s->key);
    name_slot *n = index_find(s->key, hash);
    if (n->key)
        return n;
    index_grow();
    n = index_find(s->key, hash);
    *n = {s->key, hash, nullptr};
    index_used++;
    return n;
}

static cg_symbol *index_first(const char *name)
{
    name_slot *n = index_find(name, name_hash(name));
    return n->key ? n->first : nullptr;
}

// The symbol goes to the head of its chain.
static void link_at_head(cg_symbol *s, uint32_t h)
{
    s->chain = chains[h];
    chains[h] = s;
    if (!tails[h])
        tails[h] = s;
    name_slot *n = index_entry(s);
    s->same_key = n->first;
    n->first = s;
}

// The symbol goes to the tail of its chain.
static void link_at_tail(cg_symbol *s, uint32_t h)
{
    s->chain = nullptr;
    if (tails[h])
        tails[h]->chain = s;
    else
        chains[h] = s;
    tails[h] = s;
    name_slot *n = index_entry(s);
    s->same_key = nullptr;
    cg_symbol **p = &n->first;
    while (*p)
        p = &(*p)->same_key;
    *p = s;
}
// Current scope level.
int scope_level;
// Line at which each open scope level began.
static int level_lines[256];
// Counter shared by all symbols; numbers start at 1.
uint32_t symbol_counter;
// Names of every input, to keep assembler names apart (string keys).
static hash_t *name_table;
// Externs and statics in reading order: the input of data placement.
vector_t *global_objects;
// Functions whose bodies were read, in order.
vector_t *functions;
// The function whose records are being read.
cg_symbol *current_function;
// Set by the library wanted test when the name was not yet known.
bool from_library_indicator;
// A library module is being read.
bool reading_library;
// Number of the input being read (from 1).
int input_number;

uint32_t sym_hash(const char *name)
{
    uint32_t h = 0;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++)
        h = 2 * h + *p;
    return h % SYM_CHAINS;
}

void sym_init()
{
    memset(chains, 0, sizeof chains);
    memset(tails, 0, sizeof tails);
    index_reset();
    scope_level = 0;
    symbol_counter = 0;
    name_table = hash_new(128, hash_str_hash, hash_str_compare);
    global_objects = vec_new(64);
    functions = vec_new(32);
    current_function = nullptr;
    from_library_indicator = false;
    reading_library = false;
    input_number = 0;
}

cg_symbol *sym_new(const char *name)
{
    cg_symbol *s = (cg_symbol *)xmalloc_lines(sizeof(cg_symbol));
    s->name = xstrdup(name);
    s->key = s->name;
    s->src_name = s->name;
    s->number = ++symbol_counter;
    s->level = (uint8_t)scope_level;
    s->level_line = level_lines[scope_level & 0xFF];
    s->def_file = cur_file;
    s->def_line = cur_line;
    s->def_input = input_number;
    s->used_regs = objset_copy(regset_of(REG_ALLREG));
    return s;
}

// A symbol of the file's scope made while a function is read: the objects
// the code generator adds (save areas, work bytes, strings) belong to no block.
cg_symbol *sym_new_global(const char *name)
{
    int saved = scope_level;
    scope_level = 0;
    cg_symbol *s = sym_new(name);
    scope_level = saved;
    return s;
}

// Finds the first symbol of a name; a structure tag with an alias gives the alias.
cg_symbol *sym_find(const char *name)
{
    cg_symbol *s = index_first(name);
    if (!s)
        return nullptr;
    return s->cls == 'D' && s->alias ? s->alias : s;
}

cg_symbol *sym_lookup(const char *name)
{
    if (cg_symbol *s = sym_find(name))
        return s;
    cg_symbol *s = sym_new(name);
    link_at_head(s, sym_hash(name));
    return s;
}

void sym_insert(cg_symbol *s)
{
    uint32_t h = sym_hash(s->key);
    if (s->level == 0)
        link_at_tail(s, h);
    else
        link_at_head(s, h);
}

void scope_enter()
{
    scope_level++;
    if (scope_level > 255)
        scope_level = 255;
    level_lines[scope_level] = cur_line;
}

void scope_leave()
{
    if (scope_level > 0)
        scope_level--;
    for (uint32_t h = 0; h < SYM_CHAINS; h++) {
        while (chains[h] && chains[h]->level > scope_level) {
            // the head of a chain is the first symbol of its key too
            cg_symbol *s = chains[h];
            chains[h] = s->chain;
            name_slot *n = index_find(s->key, name_hash(s->key));
            KASSERT(n->first == s);
            n->first = s->same_key;
            s->same_key = nullptr;
        }
        if (!chains[h])
            tails[h] = nullptr;
    }
}

cg_symbol *tag_lookup(const char *name, char cls)
{
    cg_symbol *s = index_first(name);
    if (!s || s->level != scope_level) {
        s = sym_new(name);
        sym_insert(s);
    }
    s->cls = cls;
    return s;
}

cg_symbol *name_table_find(const char *name)
{
    return (cg_symbol *)hash_lookup(name_table, name);
}

void name_table_enter(const char *name, cg_symbol *s)
{
    if (!hash_lookup(name_table, name))
        hash_insert(name_table, xstrdup(name), s);
}

// Gives a symbol a new name, also as its assembler name.
void sym_rename(cg_symbol *s, const char *new_name)
{
    s->name = xstrdup(new_name);
    s->asm_name = s->name;
}

bool sym_is_function(cg_symbol *s)
{
    return s && s->cls == 'F' && type_is(s->type, TY_FUNCTION);
}

// The interrupt-level prefix of a function: empty unless the current mask
// asks for a level the function does not already cover.
static std::string level_prefix(cg_symbol *f)
{
    if (intlevel_mask <= 1 || (f && (f->flags & SF_UNPREFIXED)))
        return "";
    if (f && (type_qualifiers(f->type) & Q_INTERRUPT))
        return "";
    uint32_t levels = intlevel_mask & ~1u;
    if (f && sym_is_function(f) && (f->int_levels & levels) == levels)
        return "";
    return intlevel_suffix();
}

const char *sym_asm_name(cg_symbol *s)
{
    if (s->asm_name)
        return s->asm_name;
    cg_symbol *f = sym_is_function(s) ? s : s->owner;
    if (s->flags & SF_UNPREFIXED)
        f = s;
    s->asm_name = xstrdup((level_prefix(f) + s->name).c_str());
    return s->asm_name;
}

// Whether a function is the library's: loaded from a library, or defined
// in a source of the installation's library folder (the printf source the
// driver compiles with the program).
bool sym_is_library_code(cg_symbol *f)
{
    if (f->flags & SF_LIBFUNC)
        return true;
    if (!f->def_file)
        return false;
    char *lib = install_path(INST_LIB, os_path_basename(f->def_file));
    char *a = lib ? os_path_normalize(lib) : nullptr, *b = os_path_normalize(f->def_file);
    bool same = a && b && !strcmp(a, b);
    free(lib);
    free(a);
    free(b);
    return same;
}

// The parser gives every C name a leading '_'; the user knows it without.
const char *sym_source_name(cg_symbol *s)
{
    const char *name = s->src_name ? s->src_name : s->name;
    return name[0] == '_' ? name + 1 : name;
}

void sym_set_position(cg_symbol *s)
{
    if (s->def_file)
        pos_set_file(s->def_file);
    cur_line = s->def_line;
}

void sym_visit_all(void (*fn)(cg_symbol *, void *), void *ctx)
{
    for (uint32_t h = 0; h < SYM_CHAINS; h++)
        for (cg_symbol *s = chains[h]; s; s = s->chain) {
            if (s->level > scope_level)
                break;
            fn(s, ctx);
        }
}
