// Function bodies between reading and code generation, kept packed.
//
// The whole program is read before any code is made, and an expression node
// costs far more than the text it was read from (a node of 64 bytes for a
// token of three or four). So once a body has been read whole (its last
// brace), its statement trees are written into a byte string and their
// nodes go back to the pool for the next body; the whole-program pass makes
// the trees again, one function at a time, just before it works on them.
// Only the nodes change places in memory: every field of every node comes
// back as it was.
//
// The string: per statement, its tree in prefix order. A node is its
// operator byte, a mask of the fields that differ from their usual value,
// those fields and then its operands (left, right, the argument list).
// Pointers (types, symbols, files, pointer targets, texts the node owns)
// are numbers in the body's table of pointers. A node met a second time is
// a reference to its number. Left and right pointers that the operator does
// not own (a leaf's), and partners, are noted after the last statement:
// they name a node of the body by its number, or keep the pointer as it was.
#include "kestrel.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct packed_body {
    uint8_t *bytes;
    uint32_t size;
    void **refs;            // the pointers the bytes refer to by number
    uint32_t ref_count;
    uint32_t statements;
    uint32_t nodes;         // nodes written, repeats not counted
};

namespace {

enum : uint8_t { TAG_NULL = 254, TAG_REPEAT = 255 };

// The node's fields that differ from their usual value.
enum : uint32_t {
    M_LEFT = 0x1,      // an operand the operator owns, written after the fields
    M_RIGHT = 0x2,
    M_TYPE = 0x4,
    M_SYM = 0x8,
    M_VALUE = 0x10,
    M_LINE = 0x20,     // other than the line of the node written before
    M_HEIGHT = 0x40,   // other than one more than the taller operand's
    M_FLAGS = 0x80,    // other than NF_LIVE alone
    M_DEPTH = 0x100,
    M_FILE = 0x200,    // other than the file of the node written before
    M_EXTRA = 0x400,
};

// The fields of an extra record that are set.
enum : uint32_t {
    X_TEXT = 0x1, X_ASM = 0x2, X_ARGS = 0x4, X_TARGET = 0x8, X_PTRS = 0x10, X_BITFIELD = 0x20,
    X_FVALUE = 0x40, X_TOKEN = 0x80, X_LABEL = 0x100, X_SPARE = 0x200, X_MATCH = 0x400,
};

// Pointer fields noted after the last statement.
enum : uint8_t { FIX_LEFT, FIX_RIGHT, FIX_PARTNER };

bool owns_left(const tree_node *n)
{
    int arity = op_arity((int)n->op);
    return arity == OA_UNARY || arity == OA_BINARY;
}

bool owns_right(const tree_node *n) { return op_arity((int)n->op) == OA_BINARY; }

uint32_t zigzag(int32_t v) { return ((uint32_t)v << 1) ^ (uint32_t)(v >> 31); }
int32_t unzigzag(uint32_t v) { return (int32_t)(v >> 1) ^ -(int32_t)(v & 1); }

struct fixup {
    uint32_t node;
    uint8_t field;
    const void *target;
};

// The numbers of the pointers met in one body: open addressing, the slots
// of the pointers met emptied again for the next body.
struct ref_table {
    struct slot { const void *key; uint32_t number; };
    std::vector<slot> slots = std::vector<slot>(256);
    uint32_t used = 0;

    static uint32_t home(const void *p, size_t mask)
    {
        uint64_t v = (uint64_t)(uintptr_t)p * 0x9E3779B97F4A7C15ull;
        return (uint32_t)((v >> 32) & mask);
    }
    slot &find(const void *p)
    {
        size_t mask = slots.size() - 1;
        uint32_t i = home(p, mask);
        while (slots[i].key && slots[i].key != p)
            i = (i + 1) & mask;
        return slots[i];
    }
    // The number of p, or `next` (given to it) when p is new.
    uint32_t number(const void *p, uint32_t next, bool *is_new)
    {
        slot &s = find(p);
        *is_new = !s.key;
        if (s.key)
            return s.number;
        s = {p, next};
        if (++used * 2 > slots.size()) {
            std::vector<slot> old(slots.size() * 2);
            old.swap(slots);
            for (const slot &o : old)
                if (o.key)
                    find(o.key) = o;
        }
        return next;
    }
    // Empties the slots of the keys (every key is there: a key is found
    // past the slots emptied before it).
    void clear(const std::vector<void *> &keys)
    {
        size_t mask = slots.size() - 1;
        for (void *k : keys) {
            if (!k)
                continue;
            uint32_t i = home(k, mask);
            while (slots[i].key != k)
                i = (i + 1) & mask;
            slots[i] = {nullptr, 0};
        }
        used = 0;
    }
};

// The writer's state for one body; kept between bodies for its storage.
struct packer {
    std::vector<uint8_t> out;
    std::vector<void *> refs;
    ref_table ref_number;   // a null pointer is never numbered here: it is refs[0] when met
    bool null_ref = false;
    uint32_t null_number = 0;
    std::vector<tree_node *> visited;   // the body's nodes by number
    std::vector<tree_node *> owned;     // those that were live: freed once packed
    std::vector<fixup> fixups;
    int line = 0;
    const char *file = nullptr;

    void clear()
    {
        out.clear();
        ref_number.clear(refs);
        refs.clear();
        null_ref = false;
        visited.clear();
        owned.clear();
        fixups.clear();
        line = 0;
        file = nullptr;
    }

    void put(uint32_t v)
    {
        while (v >= 0x80) {
            out.push_back((uint8_t)(v | 0x80));
            v >>= 7;
        }
        out.push_back((uint8_t)v);
    }

    void put_ref(const void *p)
    {
        if (!p) {   // (a file pointer may be null)
            if (!null_ref) {
                null_ref = true;
                null_number = (uint32_t)refs.size();
                refs.push_back(nullptr);
            }
            put(null_number);
            return;
        }
        bool is_new;
        uint32_t k = ref_number.number(p, (uint32_t)refs.size(), &is_new);
        if (is_new)
            refs.push_back(const_cast<void *>(p));
        put(k);
    }

    uint32_t number_of(const tree_node *n)
    {
        for (uint32_t i = (uint32_t)visited.size(); i-- > 0;)
            if (visited[i] == n)
                return i;
        return UINT32_MAX;
    }

    void tree(tree_node *n);
};

// A node of a body is marked as written by taking away NF_LIVE (it is
// freed afterwards, which takes the mark away in any case): a node met again
// without it is a repeat.
void packer::tree(tree_node *n)
{
    if (!n) {
        out.push_back(TAG_NULL);
        return;
    }
    if (!(n->flags & NF_LIVE)) {
        uint32_t k = number_of(n);
        if (k != UINT32_MAX) {
            out.push_back(TAG_REPEAT);
            put(k);
            return;
        }
    }
    uint32_t number = (uint32_t)visited.size();
    visited.push_back(n);
    uint16_t flags = n->flags;
    if (flags & NF_LIVE)   // (a node freed already, which a tree should never hold, stays as it is)
        owned.push_back(n);
    n->flags &= (uint16_t)~NF_LIVE;

    bool walk_left = owns_left(n) && n->left, walk_right = owns_right(n) && n->right;
    uint16_t hl = walk_left ? n->left->height : 0, hr = walk_right ? n->right->height : 0;
    uint16_t usual_height = (uint16_t)(1 + (hl > hr ? hl : hr));
    uint32_t mask = 0;
    if (walk_left)
        mask |= M_LEFT;
    if (walk_right)
        mask |= M_RIGHT;
    if (n->type)
        mask |= M_TYPE;
    if (n->sym)
        mask |= M_SYM;
    if (n->value)
        mask |= M_VALUE;
    if (n->line != line)
        mask |= M_LINE;
    if (n->height != usual_height)
        mask |= M_HEIGHT;
    if (flags != NF_LIVE)
        mask |= M_FLAGS;
    if (n->ptr_depth)
        mask |= M_DEPTH;
    if (n->file != file)
        mask |= M_FILE;
    if (n->extra)
        mask |= M_EXTRA;
    if (n->left && !walk_left)
        fixups.push_back({number, FIX_LEFT, n->left});
    if (n->right && !walk_right)
        fixups.push_back({number, FIX_RIGHT, n->right});

    out.push_back(n->op);
    put(mask);
    if (mask & M_TYPE)
        put_ref(n->type);
    if (mask & M_SYM)
        put_ref(n->sym);
    if (mask & M_VALUE)
        put(zigzag(n->value));
    if (mask & M_LINE)
        put(zigzag(n->line - line));
    line = n->line;
    if (mask & M_HEIGHT)
        put(n->height);
    if (mask & M_FLAGS)
        put(flags);
    if (mask & M_DEPTH)
        put(zigzag(n->ptr_depth));
    if (mask & M_FILE)
        put_ref(n->file);
    file = n->file;
    if (node_extra *x = n->extra) {
        uint32_t xm = 0;
        if (x->text)
            xm |= X_TEXT;
        if (x->asm_text)
            xm |= X_ASM;
        if (x->args)
            xm |= X_ARGS;
        if (x->call_target)
            xm |= X_TARGET;
        if (x->ptrs)
            xm |= X_PTRS;
        if (x->bitfield)
            xm |= X_BITFIELD;
        uint64_t fbits;
        memcpy(&fbits, &x->fvalue, sizeof fbits);
        if (fbits)
            xm |= X_FVALUE;
        if (x->call_token)
            xm |= X_TOKEN;
        if (x->label)
            xm |= X_LABEL;
        if (x->spare)
            xm |= X_SPARE;
        if (x->match)
            xm |= X_MATCH;
        if (x->partner)
            fixups.push_back({number, FIX_PARTNER, x->partner});
        put(xm);
        // the texts and the matcher record now belong to the packed body
        if (xm & X_TEXT)
            put_ref(x->text);
        if (xm & X_ASM)
            put_ref(x->asm_text);
        if (xm & X_TARGET)
            put_ref(x->call_target);
        if (xm & X_PTRS)
            put_ref(x->ptrs);
        if (xm & X_BITFIELD)
            put_ref(x->bitfield);
        if (xm & X_FVALUE)
            for (int i = 0; i < 8; i++)
                out.push_back((uint8_t)(fbits >> (8 * i)));
        if (xm & X_TOKEN)
            put(x->call_token);
        if (xm & X_LABEL)
            put(x->label);
        if (xm & X_SPARE)
            put(x->spare);
        if (xm & X_MATCH)
            put_ref(x->match);
        x->text = x->asm_text = nullptr;
        x->match = nullptr;
        if (xm & X_ARGS) {
            vector_t *args = x->args;
            x->args = nullptr;
            put(vec_count(args));
            for (uint32_t i = 0; i < vec_count(args); i++)
                tree((tree_node *)vec_get(args, i));
            vec_free(args);
        }
    }
    if (walk_left)
        tree(n->left);
    if (walk_right)
        tree(n->right);
}

packer writer;

// The reader of one packed body.
struct unpacker {
    const packed_body *body;
    const uint8_t *p;
    std::vector<tree_node *> nodes;
    int line = 0;
    const char *file = nullptr;

    uint32_t get()
    {
        uint32_t v = 0;
        for (int shift = 0;; shift += 7) {
            uint8_t b = *p++;
            v |= (uint32_t)(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
    }

    void *ref() { return body->refs[get()]; }

    tree_node *tree();
};

tree_node *unpacker::tree()
{
    uint8_t op = *p++;
    if (op == TAG_NULL)
        return nullptr;
    if (op == TAG_REPEAT)
        return nodes[get()];
    tree_node *n = node_new();
    nodes.push_back(n);
    n->op = op;
    uint32_t mask = get();
    n->type = mask & M_TYPE ? (type_desc *)ref() : nullptr;
    n->sym = mask & M_SYM ? (cg_symbol *)ref() : nullptr;
    n->value = mask & M_VALUE ? unzigzag(get()) : 0;
    if (mask & M_LINE)
        line += unzigzag(get());
    n->line = line;
    bool explicit_height = mask & M_HEIGHT;
    uint16_t height = explicit_height ? (uint16_t)get() : 0;
    n->flags = mask & M_FLAGS ? (uint16_t)get() : (uint16_t)NF_LIVE;
    n->ptr_depth = mask & M_DEPTH ? (int16_t)unzigzag(get()) : 0;
    if (mask & M_FILE)
        file = (const char *)ref();
    n->file = file;
    n->extra = nullptr;
    if (mask & M_EXTRA) {
        node_extra *x = n->ext_w();
        uint32_t xm = get();
        if (xm & X_TEXT)
            x->text = (char *)ref();
        if (xm & X_ASM)
            x->asm_text = (char *)ref();
        if (xm & X_TARGET)
            x->call_target = (cg_symbol *)ref();
        if (xm & X_PTRS)
            x->ptrs = (ptrset *)ref();
        if (xm & X_BITFIELD)
            x->bitfield = (cg_symbol *)ref();
        if (xm & X_FVALUE) {
            uint64_t fbits = 0;
            for (int i = 0; i < 8; i++)
                fbits |= (uint64_t)*p++ << (8 * i);
            memcpy(&x->fvalue, &fbits, sizeof fbits);
        }
        if (xm & X_TOKEN)
            x->call_token = get();
        if (xm & X_LABEL)
            x->label = get();
        if (xm & X_SPARE)
            x->spare = get();
        if (xm & X_MATCH)
            x->match = (node_match *)ref();
        if (xm & X_ARGS) {
            uint32_t count = get();
            x->args = vec_new(count ? count : 1);
            for (uint32_t i = 0; i < count; i++)
                vec_push(x->args, tree());
        }
    }
    n->left = mask & M_LEFT ? tree() : nullptr;
    n->right = mask & M_RIGHT ? tree() : nullptr;
    if (!explicit_height) {
        uint16_t hl = n->left ? n->left->height : 0, hr = n->right ? n->right->height : 0;
        height = (uint16_t)(1 + (hl > hr ? hl : hr));
    }
    n->height = height;
    return n;
}

} // namespace

void body_pack(func_info *f)
{
    if (!f || f->packed || !f->trees)
        return;
    packer &w = writer;
    w.clear();
    uint32_t count = vec_count(f->trees);
    for (uint32_t i = 0; i < count; i++)
        w.tree((tree_node *)vec_get(f->trees, i));
    // the pointers that are no operands: a node of the body by its number,
    // else the pointer itself
    std::unordered_map<const tree_node *, uint32_t> numbers;
    if (!w.fixups.empty())
        for (uint32_t i = 0; i < w.visited.size(); i++)
            numbers.emplace(w.visited[i], i);
    w.put((uint32_t)w.fixups.size());
    for (const fixup &x : w.fixups) {
        w.put(x.node);
        w.out.push_back(x.field);
        auto it = numbers.find((const tree_node *)x.target);
        if (it != numbers.end()) {
            w.out.push_back(1);
            w.put(it->second);
        } else {
            w.out.push_back(0);
            w.put_ref(x.target);
        }
    }
    packed_body *b = (packed_body *)xmalloc(sizeof(packed_body));
    b->size = (uint32_t)w.out.size();
    b->bytes = (uint8_t *)xmalloc(b->size);
    memcpy(b->bytes, w.out.data(), b->size);
    b->ref_count = (uint32_t)w.refs.size();
    b->refs = (void **)xmalloc(sizeof(void *) * (b->ref_count ? b->ref_count : 1));
    if (b->ref_count)   // (a body cut short may name no symbol)
        memcpy(b->refs, w.refs.data(), sizeof(void *) * b->ref_count);
    b->statements = count;
    b->nodes = (uint32_t)w.visited.size();
    // the nodes go back to the pool; what they owned is the packed body's
    for (tree_node *n : w.owned)
        node_free(n);
    vec_free(f->trees);
    f->trees = nullptr;
    f->packed = b;
    w.clear();
}

void body_unpack(func_info *f)
{
    if (!f || !f->packed)
        return;
    packed_body *b = f->packed;
    unpacker r;
    r.body = b;
    r.p = b->bytes;
    r.nodes.reserve(b->nodes);
    vector_t *trees = vec_new(b->statements ? b->statements : 1);
    for (uint32_t i = 0; i < b->statements; i++) {
        vec_push(trees, r.tree());
    }
    for (uint32_t k = r.get(); k > 0; k--) {
        tree_node *n = r.nodes[r.get()];
        uint8_t field = *r.p++;
        bool inside = *r.p++;
        uint32_t v = r.get();
        void *target = inside ? r.nodes[v] : b->refs[v];
        if (field == FIX_LEFT)
            n->left = (tree_node *)target;
        else if (field == FIX_RIGHT)
            n->right = (tree_node *)target;
        else
            n->ext_w()->partner = (tree_node *)target;
    }
    free(b->bytes);
    free(b->refs);
    free(b);
    f->packed = nullptr;
    f->trees = trees;
}

namespace {

packed_body *packed_dup(const packed_body *b)
{
    packed_body *c = (packed_body *)xmalloc(sizeof(packed_body));
    *c = *b;
    c->bytes = (uint8_t *)xmalloc(b->size ? b->size : 1);
    memcpy(c->bytes, b->bytes, b->size);
    c->refs = (void **)xmalloc(sizeof(void *) * (b->ref_count ? b->ref_count : 1));
    memcpy(c->refs, b->refs, sizeof(void *) * b->ref_count);
    return c;
}

// The texts the nodes of a tree own, copied: a body made from a packed copy
// shares them with the body the copy came from, which frees them.
void own_texts(tree_node *n, std::unordered_set<tree_node *> &seen)
{
    if (!n || !seen.insert(n).second)
        return;
    if (n->extra) {
        if (n->extra->text)
            n->extra->text = xstrdup(n->extra->text);
        if (n->extra->asm_text)
            n->extra->asm_text = xstrdup(n->extra->asm_text);
        for (uint32_t i = 0; n->extra->args && i < vec_count(n->extra->args); i++)
            own_texts((tree_node *)vec_get(n->extra->args, i), seen);
    }
    if (owns_left(n))
        own_texts(n->left, seen);
    if (owns_right(n))
        own_texts(n->right, seen);
}

void own_body_texts(func_info *f)
{
    std::unordered_set<tree_node *> seen;
    for (uint32_t i = 0; f->trees && i < vec_count(f->trees); i++)
        own_texts((tree_node *)vec_get(f->trees, i), seen);
}

} // namespace

packed_body *body_keep(func_info *f)
{
    bool was_packed = f->packed != nullptr;
    if (!was_packed)
        body_pack(f);
    if (!f->packed)
        return nullptr;
    func_info copy{};
    copy.packed = packed_dup(f->packed);
    if (!was_packed)
        body_unpack(f);
    // made once and packed again, so that the kept copy owns its texts
    body_unpack(&copy);
    own_body_texts(&copy);
    body_pack(&copy);
    return copy.packed;
}

void body_from_kept(func_info *f, const packed_body *kept, const std::unordered_map<const void *, void *> &swap)
{
    packed_body *b = packed_dup(kept);
    for (uint32_t i = 0; i < b->ref_count; i++)
        if (auto it = swap.find(b->refs[i]); it != swap.end())
            b->refs[i] = it->second;
    f->trees = nullptr;
    f->packed = b;
    body_unpack(f);
    own_body_texts(f);
}
