// Pointers into constant data: which objects lie in program memory, the
// constant tables longer than a page, and the page of constant data each
// pointer's reads call.
//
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
// in the first half of a page (data/classify.cpp). The lowering leaves such a read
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


void indirect_rom_reset()
{
    far_reads_made = false;
    rom_parent.clear();
    rom_flowed.clear();
    rom_root_page.clear();
}
