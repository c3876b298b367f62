// Chained hash table with caller-given hash and compare functions.
//
// Entries are appended at the END of their bucket's chain, so walks list the
// entries of one bucket in insertion order: several programs print tables in
// walk order, so that order is part of their output. A cleared table's
// entries go back to a pool that every table of the program draws on, not
// to the heap: the programs make and clear many small tables, and would
// otherwise spend their time in the allocator.
//
// The bucket count never changes (the walk order depends on it), so a table
// that holds far more entries than buckets gets an index beside its chains:
// an open-addressed array of the entries, doubled as it fills, and the last
// entry of each chain. Lookups and insertions then look at the entries of
// their own key's slot run, never along a chain of unrelated keys. Strings
// are hashed again for the index with a hash that spreads similar names
// (the table's own hash counts characters at powers of two, under which
// names that differ in a few digits often meet); other keys use the table's
// hash, mixed.
#include "common.h"

#include <cstdlib>
#include <cstring>

// Head of the shared free list of released entries.
static hash_entry_t *free_entries;
// Length of that list.
static uint32_t free_count;

hash_entry_t *hash_entry_take()
{
    hash_entry_t *e = free_entries;
    if (!e)
        return static_cast<hash_entry_t *>(xmalloc(sizeof(hash_entry_t)));
    free_entries = e->next;
    free_count--;
    e->next = nullptr;
    e->key = e->value = nullptr;
    return e;
}

void hash_entry_release(hash_entry_t *e)
{
    e->key = e->value = nullptr;
    e->next = free_entries;
    free_entries = e;
    free_count++;
}

uint32_t hash_free_list_length() { return free_count; }

uint32_t hash_ptr_hash(const void *key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)); }
int hash_ptr_compare(const void *given, const void *stored) { return given == stored ? 0 : 1; }
uint32_t hash_str_hash(const void *key) { return hash_string(static_cast<const char *>(key)); }

int hash_str_compare(const void *given, const void *stored)
{
    return strcmp(static_cast<const char *>(given), static_cast<const char *>(stored));
}

// ---------------------------------------------------------------------------
// the index beside long chains
// ---------------------------------------------------------------------------
struct hash_index_t {
    uint32_t mask;          // slot count less one (a power of two)
    uint32_t shift;         // 32 less the slot count's bits
    hash_entry_t **slots;   // entries, open addressing with linear probing
    hash_entry_t **tails;   // the last entry of each chain
};

// Chains longer than this on average, in a table of at least the minimum
// of entries, get an index.
static const uint32_t INDEX_CHAIN = 2;
static const uint32_t INDEX_MIN_ENTRIES = 16;

static uint32_t index_key_hash(const hash_t *h, const void *key)
{
    if (h->hash == hash_str_hash && h->compare == hash_str_compare) {
        uint32_t v = 2166136261u;   // FNV-1a
        for (const unsigned char *p = static_cast<const unsigned char *>(key); *p; p++)
            v = (v ^ *p) * 16777619u;
        return v;
    }
    uint32_t v = h->hash(key);
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    return v ^ (v >> 16);
}

static uint32_t index_home(const hash_index_t *x, uint32_t v) { return (v * 2654435769u) >> x->shift; }

// The slot that holds the key's entry, or the empty slot where it would go.
static uint32_t index_slot(const hash_t *h, const void *key, uint32_t v)
{
    const hash_index_t *x = h->index;
    uint32_t i = index_home(x, v);
    while (x->slots[i] && h->compare(key, x->slots[i]->key) != 0)
        i = (i + 1) & x->mask;
    return i;
}

static void index_place(hash_t *h, hash_entry_t *e)
{
    hash_index_t *x = h->index;
    uint32_t i = index_home(x, index_key_hash(h, e->key));
    while (x->slots[i])
        i = (i + 1) & x->mask;
    x->slots[i] = e;
}

static void index_free(hash_t *h)
{
    if (!h->index)
        return;
    free(h->index->slots);
    free(h->index->tails);
    free(h->index);
    h->index = nullptr;
}

// Slots for twice the entries (and a little more), at least 64.
static void index_size_slots(hash_index_t *x, uint32_t entries)
{
    uint32_t bits = 6;
    while ((1u << bits) < entries * 2 + 2 && bits < 31)
        bits++;
    x->mask = (1u << bits) - 1;
    x->shift = 32 - bits;
    x->slots = static_cast<hash_entry_t **>(xmalloc(sizeof(hash_entry_t *) << bits));
}

static void index_build(hash_t *h)
{
    index_free(h);
    hash_index_t *x = static_cast<hash_index_t *>(xmalloc(sizeof(hash_index_t)));
    h->index = x;
    index_size_slots(x, h->entry_count);
    x->tails = static_cast<hash_entry_t **>(xmalloc(sizeof(hash_entry_t *) * h->bucket_count));
    for (uint32_t b = 0; b < h->bucket_count; b++)
        for (hash_entry_t *e = h->buckets[b]; e; e = e->next) {
            index_place(h, e);
            x->tails[b] = e;
        }
}

// Doubles the slots once they are half full.
static void index_grow(hash_t *h)
{
    hash_index_t *x = h->index;
    if (h->entry_count * 2 + 2 <= x->mask + 1)
        return;
    hash_entry_t **old = x->slots;
    uint32_t old_count = x->mask + 1;
    index_size_slots(x, h->entry_count);
    for (uint32_t i = 0; i < old_count; i++)
        if (old[i])
            index_place(h, old[i]);
    free(old);
}

static void index_when_crowded(hash_t *h)
{
    if (!h->index && h->entry_count >= INDEX_MIN_ENTRIES && h->entry_count > INDEX_CHAIN * h->bucket_count)
        index_build(h);
}

// Takes the entry out of slot i, moving later entries of the run back so
// that no probe stops early.
static void index_erase(hash_t *h, uint32_t i)
{
    hash_index_t *x = h->index;
    x->slots[i] = nullptr;
    for (uint32_t j = (i + 1) & x->mask; x->slots[j]; j = (j + 1) & x->mask) {
        uint32_t home = index_home(x, index_key_hash(h, x->slots[j]->key));
        // the entry at j may move to the hole at i when its home is not
        // within (i, j] going round
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            x->slots[i] = x->slots[j];
            x->slots[j] = nullptr;
            i = j;
        }
    }
}

hash_t *hash_new(uint32_t size, hash_fn_t hash, hash_compare_t compare)
{
    CM_ASSERT(size != 0, "hash", 69);
    hash_t *h = static_cast<hash_t *>(xmalloc(sizeof(hash_t)));
    h->bucket_count = size;
    h->hash = hash ? hash : hash_ptr_hash;
    h->compare = compare ? compare : hash_ptr_compare;
    h->buckets = static_cast<hash_entry_t **>(xmalloc(sizeof(hash_entry_t *) * size));
    return h;
}

static hash_entry_t **hash_bucket(const hash_t *h, const void *key)
{
    return &h->buckets[h->hash(key) % h->bucket_count];
}

int hash_insert(hash_t *h, void *key, void *value)
{
    if (hash_index_t *x = h->index) {
        uint32_t i = index_slot(h, key, index_key_hash(h, key));
        if (x->slots[i])
            return 0;
        hash_entry_t *e = hash_entry_take();
        e->key = key;
        e->value = value;
        uint32_t b = h->hash(key) % h->bucket_count;
        if (x->tails[b])
            x->tails[b]->next = e;
        else
            h->buckets[b] = e;
        x->tails[b] = e;
        x->slots[i] = e;
        h->entry_count++;
        index_grow(h);
        return 1;
    }
    hash_entry_t **link = hash_bucket(h, key);
    for (; *link; link = &(*link)->next)
        if (h->compare(key, (*link)->key) == 0)
            return 0;
    hash_entry_t *e = hash_entry_take();
    e->key = key;
    e->value = value;
    *link = e;
    h->entry_count++;
    index_when_crowded(h);
    return 1;
}

void *hash_lookup(const hash_t *h, const void *key)
{
    if (h->index) {
        hash_entry_t *e = h->index->slots[index_slot(h, key, index_key_hash(h, key))];
        return e ? e->value : nullptr;
    }
    for (hash_entry_t *e = *hash_bucket(h, key); e; e = e->next)
        if (h->compare(key, e->key) == 0)
            return e->value;
    return nullptr;
}

void *hash_remove(hash_t *h, const void *key)
{
    hash_index_t *x = h->index;
    uint32_t slot = 0;
    if (x) {
        slot = index_slot(h, key, index_key_hash(h, key));
        if (!x->slots[slot])
            return nullptr;
    }
    uint32_t b = h->hash(key) % h->bucket_count;
    hash_entry_t *before = nullptr;
    for (hash_entry_t **link = &h->buckets[b]; *link; before = *link, link = &(*link)->next) {
        hash_entry_t *e = *link;
        if (x ? e != x->slots[slot] : h->compare(key, e->key) != 0)
            continue;
        void *value = e->value;
        *link = e->next;
        if (x) {
            if (x->tails[b] == e)
                x->tails[b] = before;
            index_erase(h, slot);
        }
        hash_entry_release(e);
        h->entry_count--;
        return value;
    }
    return nullptr;
}

uint32_t hash_count(const hash_t *h) { return h->entry_count; }

int hash_walk(const hash_t *h, void *ctx, hash_walk_fn_t fn)
{
    for (uint32_t b = 0; b < h->bucket_count; b++)
        for (hash_entry_t *e = h->buckets[b]; e; e = e->next)
            if (int r = fn(ctx, e->key, e->value))
                return r;
    return 0;
}

static int hash_collect_value(void *ctx, void *, void *value)
{
    vec_push(static_cast<vector_t *>(ctx), value);
    return 0;
}

static int hash_collect_key(void *ctx, void *key, void *)
{
    vec_push(static_cast<vector_t *>(ctx), key);
    return 0;
}

vector_t *hash_values(const hash_t *h)
{
    vector_t *v = vec_new_default();
    hash_walk(h, v, hash_collect_value);
    return v;
}

vector_t *hash_keys(const hash_t *h)
{
    vector_t *v = vec_new_default();
    hash_walk(h, v, hash_collect_key);
    return v;
}

void hash_clear(hash_t *h)
{
    for (uint32_t b = 0; b < h->bucket_count; b++) {
        hash_entry_t *e = h->buckets[b];
        while (e) {
            hash_entry_t *next = e->next;
            hash_entry_release(e);
            e = next;
        }
        h->buckets[b] = nullptr;
    }
    h->entry_count = 0;
    index_free(h);
}

void hash_free(hash_t *h)
{
    if (!h)
        return;
    hash_clear(h);   // the index too
    free(h->buckets);
    free(h);
}

// Copies src's chains, in order, into dst's empty buckets of the same count.
static void hash_copy_chains(hash_t *dst, const hash_t *src)
{
    for (uint32_t b = 0; b < src->bucket_count; b++) {
        hash_entry_t **tail = &dst->buckets[b];
        for (hash_entry_t *e = src->buckets[b]; e; e = e->next) {
            hash_entry_t *c = hash_entry_take();
            c->key = e->key;
            c->value = e->value;
            *tail = c;
            tail = &c->next;
        }
    }
    dst->entry_count = src->entry_count;
    index_when_crowded(dst);
}

hash_t *hash_dup(const hash_t *h)
{
    hash_t *d = hash_new(h->bucket_count, h->hash, h->compare);
    hash_copy_chains(d, h);
    return d;
}

hash_t *hash_assign(hash_t *dst, const hash_t *src)
{
    if (!src) {
        hash_free(dst);
        return nullptr;
    }
    if (!dst)
        return hash_dup(src);
    if (dst == src)
        return dst; // clearing it first would leave nothing to copy
    hash_clear(dst);
    if (dst->bucket_count != src->bucket_count) {
        free(dst->buckets);
        dst->buckets = static_cast<hash_entry_t **>(xmalloc(sizeof(hash_entry_t *) * src->bucket_count));
        dst->bucket_count = src->bucket_count;
    }
    dst->hash = src->hash;
    dst->compare = src->compare;
    hash_copy_chains(dst, src);
    return dst;
}

uint32_t hash_string(const char *text)
{
    uint32_t h = 0;
    const signed char *p = reinterpret_cast<const signed char *>(text);
    do
        h = 2 * h + static_cast<uint32_t>(static_cast<int32_t>(*p));
    while (*p++);
    return h;
}
