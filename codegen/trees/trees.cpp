// Expression-tree nodes: the operator table, node allocation with a free
// list, copying, freeing, walking, searching and comparing trees.
//
// Operators are numbered in the strcmp order of their intermediate-code
// spellings (0-76), followed by the node kinds the code generator makes
// itself (77-91); one X-macro list gives names, spellings and numbers. The
// attribute word of each operator gives its arity and the properties the
// simplifier and the matcher ask about. A walk's order is written as a
// number read three bits at a time from the low end, each group one step
// of the walk: 4 visits the node itself, 2 goes down the arguments and the
// right operand, 1 down the left operand (266: left, node, right side).
#include "kestrel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
#define KESTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTREL_ASAN 1
#endif
#endif
#if KESTREL_ASAN
#include <sanitizer/asan_interface.h>
#endif

const char *const op_spelling[OP_COUNT] = {
#define OP_TEXT(name, spelling) spelling,
    OPERATOR_LIST(OP_TEXT)
#undef OP_TEXT
};

// Attribute word per operator (see the OA_* bits). The operand rank, which
// shares the low bits with the arity in the written table, is kept apart in
// op_rank, so the arity bits here are exact.
const uint32_t op_attr[OP_COUNT] = {
    0xC,    0x624,  0x68,   0x14,   0x14,   0x4308, 0x4004, 0x4004, // 0-7
    0x408,  0x12C48, 0x4328, 0x4,   0xC008, 0x4004, 0x4004, 0x4004, // 8-15
    0x4004, 0x4004, 0x4004, 0x12848, 0x4,   0x12848, 0x8008, 0x4,   // 16-23
    0xC008, 0x10808, 0x8008, 0x208, 0x804,  0x8,    0x30,   0x10408, // 24-31
    0x4008, 0x8008, 0x4004, 0x4004, 0x4004, 0x108,  0xC,    0x28,   // 32-39
    0x10888, 0x28,  0x8008, 0x8008, 0x8808, 0x8808, 0x8808, 0x8808, // 40-47
    0x8008, 0x8888, 0x68,   0x8088, 0x8808, 0x8808, 0x28,   0x28,   // 48-55
    0x10488, 0x4308, 0xC004, 0x8030, 0x4008, 0xC,   0xC,    0xC,    // 56-63
    0xC,    0xC,    0xC,    0xC,    0xC,    0xC,    0xC,    0x12C48, // 64-71
    0xC,    0x12C48, 0x4328, 0xC,   0x804,  0x4,    0x0,    0x0,    // 72-79
    0x10,   0x10,   0x0,    0x4004, 0x4,    0xC004, 0xC004, 0x4000, // 80-87
    0x4108, 0x0,    0x8008, 0x8008,                                 // 88-91
};

// Operand rank: orders the operands of commutative operators.
const uint8_t op_rank[OP_COUNT] = {
    0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
    0, 0,
};

// Set by every node_new and node_free; the simplifier repeats while it is set.
bool tree_changed;
// Warnings about variables are given only while code is generated, when the
// marks they test are complete.
bool codegen_warnings;
// Function registry: by name and by number.
static hash_t *funcs_by_name;
static hash_t *funcs_by_number;
static uint32_t func_counter;
// Names referenced from in-line assembly.
static hash_t *asm_names;

// The spellings by a hash of their bytes (every record and operator token
// of the input is looked up here): 256 slots, open addressing, made on the
// first lookup. A spelling is at most five bytes long.
static uint8_t spelling_slots[256];   // operator number + 1, 0 empty
static bool spelling_slots_made;

static uint32_t spelling_hash(const char *text)
{
    uint32_t v = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        v = (v ^ *p) * 16777619u;
    return v ^ (v >> 8);
}

int op_lookup(const char *spelling)
{
    if (!spelling_slots_made) {
        spelling_slots_made = true;
        for (int op = 0; op < OP_SPELLED; op++) {
            uint32_t i = spelling_hash(op_spelling[op]) & 0xFF;
            while (spelling_slots[i])
                i = (i + 1) & 0xFF;
            spelling_slots[i] = (uint8_t)(op + 1);
        }
    }
    for (uint32_t i = spelling_hash(spelling) & 0xFF; spelling_slots[i]; i = (i + 1) & 0xFF)
        if (!strcmp(op_spelling[spelling_slots[i] - 1], spelling))
            return spelling_slots[i] - 1;
    return -1;
}

int op_arity(int op)
{
    return (int)(op_attr[op] & OA_ARITY);
}

// Nodes, their extra records and matcher records come from blocks of many
// (reading makes a node per token: an allocation each, with its header,
// made much of the reading's time and memory) and go back to free lists of
// their own, linked through their first word.
// Under the address sanitizer a slot on a free list is poisoned past its
// link, so that a read of a node given back is reported as a use after free.
template <typename T>
struct pool {
    union slot { slot *next; T item; };
    slot *free_list = nullptr;
    slot *block = nullptr;
    size_t used = 0, size = 0;
    uint32_t free_count = 0;

    static void poison(slot *s, bool on)
    {
#if KESTREL_ASAN
        char *rest = (char *)s + sizeof(slot *);
        if (on)
            ASAN_POISON_MEMORY_REGION(rest, sizeof(slot) - sizeof(slot *));
        else
            ASAN_UNPOISON_MEMORY_REGION(rest, sizeof(slot) - sizeof(slot *));
#else
        (void)s;
        (void)on;
#endif
    }
    T *take()
    {
        if (slot *s = free_list) {
            free_list = s->next;
            free_count--;
            poison(s, false);
            return &s->item;
        }
        if (used == size) {   // blocks double up to 64 KB worth of slots
            size = size ? std::min<size_t>(size * 2, 65536 / sizeof(slot)) : 64;
            block = (slot *)xmalloc_lines(size * sizeof(slot));   // (a node a line: a walk reads one each)
            blocks.push_back({block, size});
            used = 0;
        }
        return &block[used++].item;
    }
    std::vector<std::pair<slot *, size_t>> blocks;   // every block and its slots, in the order made

    // A block back to the heap, its slots unpoisoned first.
    static void release(slot *first, size_t count)
    {
        for (size_t k = 0; k < count; k++)
            poison(&first[k], false);
        free(first);
    }

    // Gives back to the heap every block (but the one slots are taken
    // from) whose slots are all on the free list.
    void trim()
    {
        if (blocks.size() < 2)
            return;
        size_t slots = 0;
        for (const auto &b : blocks)
            slots += b.second;
        if (free_count == slots - (size - used)) {
            // None is in use (the usual case: every statement released):
            // no walk of the free list, whose slots lie all over the heap,
            // and slots are taken again from the start of the last block.
            for (const auto &b : blocks)
                if (b.first != block)
                    release(b.first, b.second);
            for (size_t k = 0; k < used; k++)
                poison(&block[k], false);
            blocks.assign(1, {block, size});
            free_list = nullptr;
            free_count = 0;
            used = 0;
            return;
        }
        std::vector<std::pair<slot *, size_t>> sorted(blocks.begin(), blocks.end() - 1);
        std::sort(sorted.begin(), sorted.end());
        auto block_of = [&](slot *s) -> long {
            auto it = std::upper_bound(sorted.begin(), sorted.end(), std::make_pair(s, ~(size_t)0));
            if (it == sorted.begin())
                return -1;
            --it;
            return s < it->first + it->second ? it - sorted.begin() : -1;
        };
        std::vector<size_t> free_in(sorted.size(), 0);
        for (slot *s = free_list; s; s = s->next)
            if (long b = block_of(s); b >= 0)
                free_in[(size_t)b]++;
        std::vector<bool> gone(sorted.size());
        for (size_t b = 0; b < sorted.size(); b++)
            gone[b] = free_in[b] == sorted[b].second;
        slot **link = &free_list;
        while (slot *s = *link) {
            long b = block_of(s);
            if (b >= 0 && gone[(size_t)b]) {
                *link = s->next;
                free_count--;
            } else {
                link = &s->next;
            }
        }
        std::vector<std::pair<slot *, size_t>> kept;
        for (size_t b = 0; b < sorted.size(); b++) {
            if (gone[b])
                release(sorted[b].first, sorted[b].second);
        }
        for (auto &b : blocks)
            if (b.first == block || !gone[(size_t)block_of(b.first)])
                kept.push_back(b);
        blocks = kept;
    }
    void give(T *item)
    {
        slot *s = (slot *)item;
        s->next = free_list;
        free_list = s;
        free_count++;
        poison(s, true);
    }
};
static pool<tree_node> node_pool;
static pool<node_extra> extra_pool;
static pool<node_match> match_pool;

const node_extra tree_node::no_extra = {};

node_extra *tree_node::make_extra()
{
    extra = extra_pool.take();
    memset((void *)extra, 0, sizeof *extra);
    return extra;
}

// A matcher record keeps its sets' tables when it goes back to the pool:
// matching makes and drops such records for every node of every statement.
node_match *tree_node::make_match()
{
    bool fresh = match_pool.free_count == 0;
    node_match *m = match_pool.take();
    if (fresh) {
        memset((void *)m, 0, sizeof *m);
        for (int i = 0; i < NODE_SETS; i++)
            m->sets[i] = &m->set_store[i];
    } else {
        m->level_count = 0;
        memset(m->pattern, 0, sizeof m->pattern);
        memset(m->scratch_reg, 0, sizeof m->scratch_reg);
        memset(m->result_reg, 0, sizeof m->result_reg);
        memset(m->third_reg, 0, sizeof m->third_reg);
    }
    ext_w()->match = m;
    return m;
}

// Gives back a node's extra record and its matcher record.
static void extra_release(tree_node *n)
{
    node_extra *x = n->extra;
    if (!x)
        return;
    if (x->match) {
        for (objset *s : x->match->sets)
            objset_clear(s);
        match_pool.give(x->match);
    }
    extra_pool.give(x);
    n->extra = nullptr;
}

tree_node *node_new()
{
    tree_node *n = node_pool.take();
    memset((void *)n, 0, sizeof *n);
    n->file = cur_file;
    n->line = cur_line;
    n->flags = NF_LIVE;
    tree_changed = true;
    return n;
}

void node_free(tree_node *n)
{
    if (!n)
        return;
    if (node_extra *x = n->extra) {
        for (uint32_t i = 0; x->args && i < vec_count(x->args); i++)
            tree_free((tree_node *)vec_get(x->args, i));
        if (x->args)
            vec_free(x->args);
        free(x->asm_text);
        free(x->text);
        extra_release(n);
    }
    n->flags &= ~NF_LIVE;
    node_pool.give(n);
    tree_changed = true;
}

void tree_free(tree_node *n)
{
    if (!n)
        return;
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        tree_free(n->left);
    if (arity == OA_BINARY)
        tree_free(n->right);
    node_free(n);
}

// A statement's matcher records, once its code is made (or its rewrite
// chosen): the next match of any of its nodes starts afresh, so nothing
// is lost, and the records of the whole program are not all kept at once.
void tree_release_matches(tree_node *n)
{
    while (n) {
        if (node_extra *x = n->extra) {
            if (x->match) {
                for (objset *s : x->match->sets)
                    objset_clear(s);
                match_pool.give(x->match);
                x->match = nullptr;
                // (a record made for the match alone goes too)
                static const node_extra none = {};
                if (!memcmp((const void *)x, (const void *)&none, sizeof none)) {
                    extra_pool.give(x);
                    n->extra = nullptr;
                    x = nullptr;
                }
            }
            for (uint32_t i = 0; x && x->args && i < vec_count(x->args); i++)
                tree_release_matches((tree_node *)vec_get(x->args, i));
        }
        int arity = op_arity((int)n->op);
        if (arity == OA_BINARY)
            tree_release_matches(n->right);
        n = arity == OA_UNARY || arity == OA_BINARY ? n->left : nullptr;
    }
}

// Statement trees that may share subtrees (a copied node shares its
// arguments' trees): every node reached is given back once.
void trees_release(vector_t *roots)
{
    std::unordered_set<tree_node *> seen;
    std::vector<tree_node *> stack;
    for (uint32_t i = 0; roots && i < vec_count(roots); i++)
        stack.push_back((tree_node *)vec_get(roots, i));
    std::vector<tree_node *> nodes;
    while (!stack.empty()) {
        tree_node *n = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second)
            continue;
        nodes.push_back(n);
        int arity = op_arity((int)n->op);
        if (arity == OA_UNARY || arity == OA_BINARY)
            stack.push_back(n->left);
        if (arity == OA_BINARY)
            stack.push_back(n->right);
        for (uint32_t i = 0; n->extra && n->extra->args && i < vec_count(n->extra->args); i++)
            stack.push_back((tree_node *)vec_get(n->extra->args, i));
    }
    for (tree_node *n : nodes) {
        if (node_extra *x = n->extra) {
            if (x->args)
                vec_free(x->args);
            x->args = nullptr;
        }
        node_free(n);
    }
}

// The list a released function's statements are left as: empty, and under
// the address sanitizer poisoned, so that any pass that still reads the
// statements of a function whose code is written is reported.
vector_t *trees_released_list()
{
    alignas(vector_t) static char marker[sizeof(vector_t)];
#if KESTREL_ASAN
    ASAN_POISON_MEMORY_REGION(marker, sizeof marker);
#endif
    return (vector_t *)marker;
}

// The blocks of nodes, extra records and matcher records that hold none
// in use go back to the heap (once the functions' statements are released:
// the passes over the finished texts then work in a smaller heap).
void node_pool_trim()
{
    node_pool.trim();
    extra_pool.trim();
    match_pool.trim();
}

// The free matcher records give back their sets' tables; the node blocks
// stay for the next run.
void node_pool_release()
{
    for (auto *s = match_pool.free_list; s; s = s->next)
        for (objset &set : s->item.set_store) {
            objset_clear(&set);
            objset_iter_reset(&set);
        }
}

tree_node *node_copy(tree_node *n)
{
    tree_node *c = node_new();
    *c = *n;
    c->extra = nullptr;
    if (const node_extra *from = n->extra) {
        node_extra *x = c->ext_w();
        *x = *from;
        x->match = nullptr;
        if (from->match) {
            node_match *m = c->m();
            const node_match *fm = from->match;
            m->level_count = fm->level_count;
            memcpy(m->pattern, fm->pattern, sizeof m->pattern);
            memcpy(m->scratch_reg, fm->scratch_reg, sizeof m->scratch_reg);
            memcpy(m->result_reg, fm->result_reg, sizeof m->result_reg);
            memcpy(m->third_reg, fm->third_reg, sizeof m->third_reg);
            for (int i = 0; i < NODE_SETS; i++)
                objset_assign(m->sets[i], fm->sets[i]);
        }
        x->asm_text = from->asm_text ? xstrdup(from->asm_text) : nullptr;
        x->text = from->text ? xstrdup(from->text) : nullptr;
        if (from->args) {
            x->args = vec_new(vec_count(from->args));
            vec_append(x->args, from->args);
        }
    }
    c->flags |= NF_LIVE;
    return c;
}

tree_node *tree_copy(tree_node *n)
{
    if (!n)
        return nullptr;
    tree_node *c = node_copy(n);
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        c->left = tree_copy(n->left);
    if (arity == OA_BINARY)
        c->right = tree_copy(n->right);
    for (uint32_t i = 0; c->ext()->args && i < vec_count(c->ext()->args); i++)
        vec_set(c->ext()->args, tree_copy((tree_node *)vec_get(c->ext()->args, i)), i);
    return c;
}

tree_node *node_new_const(long v)
{
    tree_node *n = node_new();
    n->op = OP_CONST;
    n->value = (int32_t)v;
    n->type = basic_type_named("i");
    n->height = 1;
    return n;
}

tree_node *node_const_replace(tree_node *n)
{
    tree_node *c = node_new_const(0);
    c->type = type_unqualify(n->type);
    tree_free(n);
    return c;
}

tree_node *node_new_type(type_desc *t)
{
    bool changed = tree_changed;
    tree_node *n = node_new();
    tree_changed = changed;
    n->op = OP_TYPE;
    n->type = t;
    n->height = 1;
    return n;
}

tree_node *node_new_id(cg_symbol *s)
{
    tree_node *n = node_new();
    n->op = OP_ID;
    n->sym = s;
    n->type = s->type;
    n->set_ptrs(s->ptrs);
    n->ptr_depth = 1;
    n->height = 1;
    if (s->storage == ST_EXTERN)
        s->flags |= SF_USED;
    if ((s->storage == ST_EXTERN || s->storage == ST_STATIC) && (intlevel_mask & ~1u))
        s->flags |= SF_EXTREF;
    return n;
}

tree_node *node_new_const_typed(long v, type_desc *t)
{
    tree_node *c = node_new_const(v);
    tree_node *ty = node_new_type(t);
    return node_make(OP_CONV, c, ty);
}

tree_node *node_new_reg(cg_symbol *s, uint32_t r)
{
    tree_node *n = node_new();
    n->op = OP_REG;
    n->value = (int32_t)r;
    n->type = s ? s->type : nullptr;
    n->height = 1;
    return n;
}

void node_set_position(tree_node *n)
{
    if (n->file)
        pos_set_file(n->file);
    cur_line = n->line;
}

uint32_t node_size(tree_node *n)
{
    return n ? type_size(n->type) : 0;
}

uint32_t node_mask(tree_node *n)
{
    if (n->op == OP_BITFIELD && n->ext()->bitfield) {
        int w = n->ext()->bitfield->bit_width;
        return w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1;
    }
    type_desc *t = n->type ? type_unqualify(n->type) : nullptr;
    if (t && t->kind == TY_BASIC && t->arith == AR_BIT)
        return 1;   // a truth value or bit object: bit 0 alone
    uint32_t size = node_size(n);
    return size >= 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
}

void const_fit_node(tree_node *t, tree_node *c)
{
    type_desc *ty = type_unqualify(t->type);
    uint32_t size = type_size(ty);
    int arith = ty && ty->kind == TY_BASIC ? ty->arith : ty && ty->kind == TY_ENUM ? ty->arith : AR_UNSIGNED;
    if (arith == AR_BIT) {   // a value converted to a bit is its truth
        c->value = c->value != 0;
        return;
    }
    if (size == 0 || size >= 4)
        return;
    uint32_t bits = size * 8;
    int64_t v = c->value;
    int64_t fitted = v & ((1LL << bits) - 1);
    if (arith == AR_SIGNED && (fitted >> (bits - 1)))
        fitted -= 1LL << bits;
    bool fits = arith == AR_SIGNED ? (v >= -(1LL << (bits - 1)) && v < (1LL << (bits - 1)))
                                   : (v >= -(1LL << (bits - 1)) && v < (1LL << bits));
    if (!fits)
        msg_report(751);
    c->value = (int32_t)fitted;
}

int const_bit_number(uint32_t v, tree_node *n)
{
    v &= node_mask(n);
    if (!v || (v & (v - 1)))
        return 0;
    return __builtin_ctz(v) + 1;
}

// Goes down the arguments, then, for a node of two operands, its right one.
static tree_node *walk_right(int order, void *ctx, tree_node *n, walk_fn_t fn, int a, int b, int c,
                             long *result, bool *stop);

static tree_node *walk(int order, void *ctx, tree_node *n, walk_fn_t fn, int a, int b, int c,
                       long *result, bool *stop)
{
    if (!n || !order)
        return n;
    // A statement sequence runs first to last; its statements keep the order.
    int local = order;
    if (n->op == OP_SEQ) {
        if (order == 98) local = 161;
        else if (order == 266) local = 273;
        else if (order == 84) local = 140;
    }
    uint32_t attr = op_attr[n->op];
    int arity = (int)(attr & OA_ARITY);
    for (int rest = local; rest && !*stop; rest >>= 3) {
        switch (rest & 7) {
        case 4: {
            tree_node *r = fn(ctx, n, a, b, c, result);
            if (!r) {
                *stop = true;
                return n;
            }
            n = r;
            break;
        }
        case 2:
            n = walk_right(order, ctx, n, fn, a, b, c, result, stop);
            break;
        case 1:
            if (arity == OA_UNARY || arity == OA_BINARY)
                n->left = walk(order, ctx, n->left, fn, 0, b || (attr & OA_NOVALUE),
                               n->op != OP_SEQ, result, stop);
            break;
        }
        if (rest < 8)
            break;
    }
    return n;
}

static tree_node *walk_right(int order, void *ctx, tree_node *n, walk_fn_t fn, int a, int b, int,
                             long *result, bool *stop)
{
    uint32_t attr = op_attr[n->op];
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args) && !*stop; i++)
        vec_set(n->ext()->args, walk(order, ctx, (tree_node *)vec_get(n->ext()->args, i), fn, a, b, 1, result, stop), i);
    if ((attr & OA_ARITY) == OA_BINARY && !*stop) {
        int ra = a || (attr & (OA_SEQUENCE | OA_CONDITIONAL)) == (OA_SEQUENCE | OA_CONDITIONAL);
        n->right = walk(order, ctx, n->right, fn, ra, b, n->op != OP_SEQ, result, stop);
    }
    return n;
}

tree_node *tree_walk(int order, void *ctx, tree_node *n, walk_fn_t fn, int a, int b, int c, long *result)
{
    bool stop = false;
    long dummy = 0;
    return walk(order, ctx, n, fn, a, b, c, result ? result : &dummy, &stop);
}

tree_node *tree_find(tree_node *n, void *ctx, find_fn_t test)
{
    while (n) {
        if (test(ctx, n))
            return n;
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            if (tree_node *f = tree_find((tree_node *)vec_get(n->ext()->args, i), ctx, test))
                return f;
        int arity = op_arity((int)n->op);
        if (arity == OA_BINARY)
            if (tree_node *f = tree_find(n->right, ctx, test))
                return f;
        n = arity == OA_UNARY || arity == OA_BINARY ? n->left : nullptr;
    }
    return nullptr;
}

static bool reads_volatile(void *, tree_node *n)
{
    if (op_attr[n->op] & OA_SIDE_EFFECT)
        return true;
    return (n->op == OP_ID || n->op == OP_DEREF) && (type_qualifiers(n->type) & Q_VOLATILE);
}

bool tree_has_volatile(tree_node *n)
{
    return tree_find(n, nullptr, reads_volatile) != nullptr;
}

bool tree_reads_memory(tree_node *n)
{
    if (!n || n->op == OP_ADDR)
        return false;
    if (n->op == OP_DEREF || n->op == OP_MEMBER || n->op == OP_BITFIELD)
        return true;
    if (vector_t *args = n->extra ? n->extra->args : nullptr)
        for (uint32_t i = 0; i < vec_count(args); i++)
            if (tree_reads_memory((tree_node *)vec_get(args, i)))
                return true;
    int arity = op_arity((int)n->op);
    if (arity == OA_BINARY && tree_reads_memory(n->right))
        return true;
    return (arity == OA_UNARY || arity == OA_BINARY) && tree_reads_memory(n->left);
}

static bool same_absolute(cg_symbol *a, cg_symbol *b)
{
    return a && b && (a->flags & SF_ABSOLUTE) && (b->flags & SF_ABSOLUTE) && a->address == b->address &&
           a->flags == b->flags;
}

// Whether two readings of one variable give one value: the same size and,
// for arithmetic types, the same signedness.
static bool same_reading(type_desc *a, type_desc *b)
{
    a = type_unqualify(a);
    b = type_unqualify(b);
    if (a == b || !a || !b)
        return a == b;
    if (type_size(a) != type_size(b))
        return false;
    return a->kind != TY_BASIC || b->kind != TY_BASIC || type_arith_class(a) == type_arith_class(b);
}

bool tree_equal(tree_node *a, tree_node *b)
{
    if (a == b)
        return true;
    if (!a || !b || a->op != b->op)
        return false;
    switch (a->op) {
    case OP_BITFIELD:
        if (!a->ext()->bitfield || !b->ext()->bitfield || a->ext()->bitfield->bit_width != b->ext()->bitfield->bit_width ||
            a->ext()->bitfield->bit_offset != b->ext()->bitfield->bit_offset)
            return false;
        break;
    case OP_EMPTY:
    case OP_SWITCH:
        return true;
    case OP_TYPE:
        return type_equal(a->type, b->type);
    case OP_ID:   // a name read in another width or signedness is another value
        return (a->sym == b->sym || same_absolute(a->sym, b->sym)) && a->value == b->value &&
               same_reading(a->type, b->type);
    case OP_DEREF:   // and so is memory read through one address in another type
        if (!same_reading(a->type, b->type))
            return false;
        break;
    case OP_CONST:
        return a->value == b->value;
    case OP_FCONST:
        return a->ext()->fvalue == b->ext()->fvalue;
    }
    int arity = op_arity((int)a->op);
    if ((arity == OA_UNARY || arity == OA_BINARY) && !tree_equal(a->left, b->left))
        return false;
    return arity != OA_BINARY || tree_equal(a->right, b->right);
}

static bool is_id_of(void *ctx, tree_node *n)
{
    return n->op == OP_ID && n->sym == (cg_symbol *)ctx;
}

bool tree_references(tree_node *n, cg_symbol *s)
{
    return tree_find(n, s, is_id_of) != nullptr;
}

bool is_zero_const(tree_node *n)
{
    if (n && n->op == OP_CONV)
        n = n->left;
    // -0.0 is no zero here: its image has the sign bit set
    return n && ((n->op == OP_CONST && n->value == 0) ||
                 (n->op == OP_FCONST && n->ext()->fvalue == 0.0 && !std::signbit(n->ext()->fvalue)));
}

bool is_link_constant(tree_node *n)
{
    if (!n)
        return false;
    if (n->op == OP_CONST || n->op == OP_FCONST || n->op == OP_SIZEOF || n->op == OP_STRING)
        return true;
    if (n->op == OP_ADDR)
        return n->left && n->left->op == OP_ID && n->left->sym->storage > ST_REGISTER;
    if (n->op == OP_ADD || n->op == OP_SUB)
        return is_link_constant(n->left) && is_link_constant(n->right);
    return false;
}

uint32_t func_number_of(cg_symbol *s)
{
    if ((s->flags & SF_NODEBUG) && (s->flags & SF_POINTED_TO) && !s->address)
        return 0;
    if (!funcs_by_name) {
        funcs_by_name = hash_new(40, hash_str_hash, hash_str_compare);
        funcs_by_number = hash_new(40, hash_ptr_hash, hash_ptr_compare);
    }
    if (cg_symbol *known = (cg_symbol *)hash_lookup(funcs_by_name, s->name))
        return known->func_number;
    s->func_number = ++func_counter;
    hash_insert(funcs_by_name, s->name, s);
    hash_insert(funcs_by_number, (void *)(uintptr_t)s->func_number, s);
    return s->func_number;
}

cg_symbol *func_by_number(uint32_t n)
{
    return funcs_by_number ? (cg_symbol *)hash_lookup(funcs_by_number, (void *)(uintptr_t)n) : nullptr;
}

tree_node *tree_from_seq(vector_t *seq)
{
    if (!seq || !vec_has_next(seq)) {
        msg_report_unnumbered("F", "bad entry on node sequence");
        return nullptr;
    }
    tree_node *n = (tree_node *)vec_next(seq);
    if (!n || !(n->flags & NF_LIVE)) {
        msg_report_unnumbered("F", "bad entry on node sequence");
        return nullptr;
    }
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        n->left = tree_from_seq(seq);
    if (arity == OA_BINARY)
        n->right = tree_from_seq(seq);
    return n;
}

int operator_assign_form(int op)
{
    switch (op) {
    case OP_MOD: return OP_ASG_MOD;
    case OP_AND: return OP_ASG_AND;
    case OP_MUL: return OP_ASG_MUL;
    case OP_ADD: return OP_ASG_ADD;
    case OP_SUB: return OP_ASG_SUB;
    case OP_DIV: return OP_ASG_DIV;
    case OP_SHL: return OP_ASG_SHL;
    case OP_SHR: return OP_ASG_SHR;
    case OP_XOR: return OP_ASG_XOR;
    case OP_OR: return OP_ASG_OR;
    default: return OP_ASSIGN;
    }
}

// Notes each _name an assembly line mentions among the names assembly
// refers to, and asks the libraries for it.
static void note_asm_names(const char *text)
{
    if (!asm_names)
        asm_names = hash_new(64, hash_str_hash, hash_str_compare);
    for (const char *p = text; *p;) {
        bool starts = *p == '_' && (p == text || !(isalnum((unsigned char)p[-1]) || p[-1] == '?'));
        if (!starts) {
            p++;
            continue;
        }
        const char *e = p + 1;
        while (isalnum((unsigned char)*e) || *e == '_' || *e == '?')
            e++;
        std::string name(p, (size_t)(e - p));
        p = e;
        if (name == "_main" || hash_lookup(asm_names, name.c_str()))
            continue;
        hash_insert(asm_names, xstrdup(name.c_str()), (void *)1);
        lib_want(name.c_str());
        if (cg_symbol *s = sym_find(name.c_str()))
            s->flags |= SF_FROM_ASM;
    }
}

tree_node *asm_line_node(const char *line)
{
    tree_node *n = node_new();
    n->op = OP_ASM;
    n->ext_w()->asm_text = xstrdup(line);
    n->type = basic_type_named("v");
    n->height = 1;
    note_asm_names(line);
    return n;
}

bool asm_name_referenced(const char *name)
{
    return asm_names && hash_lookup(asm_names, name);
}

void asm_names_reset()
{
    if (asm_names)
        hash_free(asm_names);
    asm_names = nullptr;
    if (funcs_by_name) {
        hash_free(funcs_by_name);
        hash_free(funcs_by_number);
    }
    funcs_by_name = funcs_by_number = nullptr;
    func_counter = 0;
}

// A tree as indented prefix text, one node a line: the developer's view of
// what the simplifier and the matcher see (trace output only).
void tree_dump(FILE *f, tree_node *n, int indent)
{
    if (!n) {
        fprintf(f, "%*s-\n", indent, "");
        return;
    }
    fprintf(f, "%*s%s", indent, "", n->op < OP_COUNT ? op_spelling[n->op] : "?");
    if (n->op == OP_ID && n->sym)
        fprintf(f, n->value ? " %s+%d" : " %s", n->sym->name, (int)n->value);
    else if (n->op == OP_CONST || n->op == OP_REG)
        fprintf(f, " %ld", (long)n->value);
    else if (n->op == OP_FCONST)
        fprintf(f, " %g", n->ext()->fvalue);
    if (n->type)
        fprintf(f, " `%s", type_text(n->type));
    for (int i = 0; i < n->m()->level_count; i++)
        fprintf(f, " [p%d]", n->m()->pattern[i]);
    fprintf(f, "\n");
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        tree_dump(f, n->left, indent + 2);
    if (arity == OA_BINARY)
        tree_dump(f, n->right, indent + 2);
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        tree_dump(f, (tree_node *)vec_get(n->ext()->args, i), indent + 2);
}

// The cases of a switch's list, a chain of "," whose leaves are "$ value
// label" pairs and, last, the default label.
void switch_cases(tree_node *list, std::vector<tree_node *> *cases, tree_node **fallback)
{
    *fallback = nullptr;
    for (tree_node *l = list; l;) {
        tree_node *item = l->op == OP_COMMA ? l->left : l;
        if (item && item->op == OP_CJUMP && item->left && item->right)
            cases->push_back(item);
        else
            *fallback = item;
        l = l->op == OP_COMMA ? l->right : nullptr;
    }
}
