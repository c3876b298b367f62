// Vectors, hash tables, the sort and binary search, and bounded formatting.
#include "common.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// An empty tool_exit for this test program: a call to it returns at once and does nothing.
void tool_exit(int) {}

// Turns a small integer into a void* item, so the tests can store and compare numbers as vector or
// table elements without allocating anything.
static void *P(intptr_t i) { return reinterpret_cast<void *>(i); }

// Reads every slot from 0 to vec_count-1 through vec_get and turns it back into an integer, so a
// whole vector can be compared with one EXPECT_EQ; a null slot reads as 0.
static std::vector<intptr_t> items_of(const vector_t *v)
{
    std::vector<intptr_t> out;
    for (uint32_t i = 0; i < vec_count(v); i++)
        out.push_back(reinterpret_cast<intptr_t>(vec_get(v, i)));
    return out;
}

// Builds a vector with initial capacity 4 holding the given numbers in order; the caller frees it
// with vec_free.
static vector_t *vec_of(std::initializer_list<intptr_t> xs)
{
    vector_t *v = vec_new(4);
    for (intptr_t x : xs)
        vec_push(v, P(x));
    return v;
}

TEST(Vector, GrowsFromInitialCapacityThenDoubles)
{
    vector_t *v = vec_new(4);
    // vec_new(4) only records the capacity to use: no array exists until the first push, so
    // capacity reads 0 and items is null.
    EXPECT_EQ(v->capacity, 0u);
    EXPECT_EQ(v->items, nullptr);
    for (int i = 1; i <= 5; i++) {
        // vec_push returns the index the item landed at, i-1 for the i-th push; pushes 1 to 4 fit
        // the first array of 4 and the fifth doubles it to 8.
        EXPECT_EQ(vec_push(v, P(i)), static_cast<uint32_t>(i - 1));
        EXPECT_EQ(v->capacity, i <= 4 ? 4u : 8u);
    }
    // vec_pop removes and returns the last item, then vec_top reads the new last one without
    // removing it, leaving 4 items.
    EXPECT_EQ(vec_pop(v), P(5));
    EXPECT_EQ(vec_top(v), P(4));
    EXPECT_EQ(vec_count(v), 4u);
    vec_free(v);
}

TEST(Vector, SetFillsWithNullsAndGetIsBounded)
{
    vector_t *v = vec_new_default();
    // Setting index 5 in an empty vector fills indexes 0 to 4 with nulls, makes the count 6 and
    // returns the item that was set.
    EXPECT_EQ(vec_set(v, P(7), 5), P(7));
    EXPECT_EQ(items_of(v), (std::vector<intptr_t>{0, 0, 0, 0, 0, 7}));
    // Index 6 equals the count, so vec_get gives null instead of reading past the items.
    EXPECT_EQ(vec_get(v, 6), nullptr);
    // UINT32_MAX is the not-found answer of vec_index_of.
    EXPECT_EQ(vec_index_of(v, P(9)), UINT32_MAX);
    // An item already present is not pushed again: its existing index 5 comes back, while the
    // absent 9 is pushed at index 6.
    EXPECT_EQ(vec_push_unique(v, P(7)), 5u);
    EXPECT_EQ(vec_push_unique(v, P(9)), 6u);
    // Far beyond the array: the items kept, nulls up to the new one, the
    // array doubled as often as pushes would double it.
    EXPECT_EQ(vec_set(v, P(3), 1000), P(3));
    EXPECT_EQ(vec_count(v), 1001u);
    // 1280 is the first doubling of the earlier capacity that holds 1001 items, since half of it,
    // 640, does not.
    EXPECT_EQ(v->capacity, 1280u);
    EXPECT_EQ(vec_get(v, 6), P(9));
    // ASSERT_EQ stops at the first non-null slot, and the streamed index names it.
    for (uint32_t i = 7; i < 1000; i++)
        ASSERT_EQ(vec_get(v, i), nullptr) << i;
    vec_free(v);
}

TEST(Vector, InsertAndRemoveKeepTheMainCursorOnItsItem)
{
    vector_t *v = vec_of({1, 2, 3});
    vec_rewind(v);
    // The cursor holds the index that the next vec_next returns.
    vec_next(v); // cursor now at index 1 (item 2)
    // Inserting at index 1, at the cursor, shifts the cursor to 2, so the next vec_next still
    // yields item 2 rather than the new 9.
    vec_insert_at(v, P(9), 1);
    EXPECT_EQ(vec_next(v), P(2));
    EXPECT_EQ(vec_insert_at(v, P(8), 100), 4u); // beyond count appends
    EXPECT_EQ(items_of(v), (std::vector<intptr_t>{1, 9, 2, 3, 8}));
    // cursor is at index 3 (item 3); removing index 3 leaves it there.
    EXPECT_EQ(vec_remove_at(v, 3), 1);
    EXPECT_EQ(vec_next(v), P(8));
    // An index at or past the count removes nothing and returns 0.
    EXPECT_EQ(vec_remove_at(v, 9), 0);
    // vec_remove finds the item by value; once it is gone a second call returns 0.
    EXPECT_EQ(vec_remove(v, P(9)), 1);
    EXPECT_EQ(vec_remove(v, P(9)), 0);
    EXPECT_EQ(items_of(v), (std::vector<intptr_t>{1, 2, 8}));
    vec_free(v);
}

TEST(Vector, MoveTable)
{
    // Each row moves the item at from to index to, shifting the items between: {3,0} brings 4 to
    // the front, {0,3} sends 1 to the end, an equal pair changes nothing and to equal to the count
    // leaves the vector as it was.
    struct { uint32_t from, to; std::vector<intptr_t> want; } rows[] = {
        {3, 0, {4, 1, 2, 3}},
        {0, 3, {2, 3, 4, 1}},
        {1, 1, {1, 2, 3, 4}},
        {0, 4, {1, 2, 3, 4}}, // out of range: nothing
    };
    for (auto &r : rows) {
        vector_t *v = vec_of({1, 2, 3, 4});
        vec_move(v, r.from, r.to);
        // Streaming from and to names the failing row.
        EXPECT_EQ(items_of(v), r.want) << r.from << "->" << r.to;
        vec_free(v);
    }
}

TEST(Vector, TwoCursorsWalkIndependently)
{
    // The outer loop walks with the main cursor and the inner loop with the second one; restarting
    // the inner walk for each outer item leaves the outer position untouched, giving all nine
    // ordered pairs.
    vector_t *v = vec_of({1, 2, 3});
    std::string pairs;
    for (void *a = vec_first(v); a; a = vec_next(v))
        for (void *b = vec_first2(v); b; b = vec_next2(v))
            pairs += std::to_string(reinterpret_cast<intptr_t>(a)) + std::to_string(reinterpret_cast<intptr_t>(b)) + " ";
    EXPECT_EQ(pairs, "11 12 13 21 22 23 31 32 33 ");
    // After the outer walk has run past the last item, vec_current gives null.
    EXPECT_EQ(vec_current(v), nullptr);
    vector_t *d = vec_dup(v);
    EXPECT_EQ(items_of(d), items_of(v));
    // vec_dup copies the cursor as well as the items, so a copy resumes a walk where the original
    // stands.
    EXPECT_EQ(d->cursor, v->cursor);
    vector_t *u = vec_of({3, 5});
    // 3 is already in d, so only 5 joins it.
    EXPECT_EQ(vec_merge_unique(d, u), 2u);
    EXPECT_EQ(items_of(d), (std::vector<intptr_t>{1, 2, 3, 5}));
    // vec_append adds every item of u, duplicates included, and returns the number added: d grows
    // from 4 to 6.
    EXPECT_EQ(vec_append(d, u), 2u);
    EXPECT_EQ(vec_count(d), 6u);
    // Appended to itself, a vector doubles once.
    EXPECT_EQ(vec_append(u, u), 2u);
    EXPECT_EQ(items_of(u), (std::vector<intptr_t>{3, 5, 3, 5}));
    vec_free(u);
    vec_free(d);
    vec_free(v);
    // A null vector is accepted by both calls: vec_dup returns null and vec_free does nothing.
    EXPECT_EQ(vec_dup(nullptr), nullptr);
    vec_free(nullptr);
}

// The sort hands the comparator the address of each slot, and each slot holds a char*, so every
// argument is dereferenced once before strcmp.
static int cmp_strings(const void *a, const void *b)
{
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

TEST(Vector, SortUsesWholePointerSlots)
{
    // Pointers on this machine are 8 bytes: sorting by 4-byte elements
    // would tear them apart.
    const char *words[] = {"pear", "apple", "fig", "kiwi", "banana", "cherry", "date"};
    vector_t *v = vec_new_default();
    for (const char *w : words)
        vec_push(v, const_cast<char *>(w));
    vec_sort(v, cmp_strings);
    std::string joined;
    for (void *p = vec_first(v); p; p = vec_next(v))
        joined += std::string(static_cast<char *>(p)) + " ";
    EXPECT_EQ(joined, "apple banana cherry date fig kiwi pear ");
    vec_free(v);
}

// Counts comparator calls, so the sort test can check that arrays of 0 or 1 element are never
// compared.
static int calls;
static int cmp_int(const void *a, const void *b)
{
    calls++;
    int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    // Gives -1, 0 or 1 from comparisons instead of subtracting.
    return x < y ? -1 : x > y;
}

TEST(Sort, QuicksortAndBinarySearch)
{
    // A fixed seed makes every run sort the same inputs.
    srand(7);
    // Sizes 0 to 3 cover the smallest cases; 17 and 1000 make the sort partition.
    for (int n : {0, 1, 2, 3, 17, 1000}) {
        std::vector<int> xs(n);
        for (int &x : xs)
            x = rand() % 50;
        calls = 0;
        os_qsort(xs.data(), xs.size(), sizeof(int), cmp_int);
        if (n < 2) {
            EXPECT_EQ(calls, 0);
        }
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << n;
        // -1 and 50 lie outside every input and are never found; the other keys are checked
        // against a linear search, and with duplicates any matching element passes as long as its
        // value is the key.
        for (int key : {-1, 0, 25, 49, 50}) {
            int *hit = static_cast<int *>(os_bsearch(&key, xs.data(), xs.size(), sizeof(int), cmp_int));
            bool present = std::find(xs.begin(), xs.end(), key) != xs.end();
            EXPECT_EQ(hit != nullptr, present) << n << " " << key;
            if (hit) {
                EXPECT_EQ(*hit, key);
            }
        }
    }
}

// Each element is an int key plus 1020 bytes of padding, large enough that the test name says the
// sort allocates its pivot.
struct big { int key; char pad[1020]; };
static int cmp_big(const void *a, const void *b)
{
    return static_cast<const big *>(a)->key - static_cast<const big *>(b)->key;
}

TEST(Sort, LargeElementsUseAnAllocatedPivot)
{
    std::vector<big> xs(20);
    for (int i = 0; i < 20; i++) {
        // Since 7 and 20 share no factor, (i*7)%20 is a permutation: every key from 0 to 19 occurs
        // once, so after sorting key i sits at index i.
        xs[i].key = (i * 7) % 20;
        // The padding carries the key's byte value, so a half-moved element shows up as a
        // mismatch.
        memset(xs[i].pad, xs[i].key, sizeof xs[i].pad);
    }
    os_qsort(xs.data(), xs.size(), sizeof(big), cmp_big);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(xs[i].key, i);
        // The last padding byte checks that the tail of each element moved along with its key.
        EXPECT_EQ(xs[i].pad[1019], static_cast<char>(i));
    }
}

// Appends each key and a space to the string passed as the context; returning 0 lets the walk go
// on.
static int collect(void *ctx, void *key, void *)
{
    static_cast<std::string *>(ctx)->append(static_cast<char *>(key)).append(" ");
    return 0;
}

// Returns the value stored under "b", 2 here, and 0 for every other key; the walk stops at the
// first nonzero result and returns it.
static int stop_at_b(void *, void *key, void *value)
{
    return strcmp(static_cast<char *>(key), "b") == 0 ? static_cast<int>(reinterpret_cast<intptr_t>(value)) : 0;
}

TEST(Hash, ChainsKeepInsertionOrderAndEntriesAreRecycled)
{
    // One bucket: the walk order is the insertion order.
    hash_t *h = hash_new(1, hash_str_hash, hash_str_compare);
    // The table keeps pointers to these arrays, so they must outlive it; b2 is a separate array
    // with the same text as b.
    char a[] = "a", b[] = "b", c[] = "c", b2[] = "b";
    EXPECT_EQ(hash_insert(h, a, P(1)), 1);
    EXPECT_EQ(hash_insert(h, b, P(2)), 1);
    EXPECT_EQ(hash_insert(h, c, P(3)), 1);
    // A key equal by string comparison to one already present returns 0 and leaves the old value 2
    // in place.
    EXPECT_EQ(hash_insert(h, b2, P(9)), 0);
    EXPECT_EQ(hash_lookup(h, "b"), P(2));
    EXPECT_EQ(hash_count(h), 3u);
    std::string order;
    hash_walk(h, &order, collect);
    EXPECT_EQ(order, "a b c ");
    EXPECT_EQ(hash_walk(h, nullptr, stop_at_b), 2);

    // The free-list length is a count of released entries shared by all tables, so the test
    // compares it with its value before the removal rather than with a fixed number.
    uint32_t before = hash_free_list_length();
    EXPECT_EQ(hash_remove(h, "b"), P(2));
    EXPECT_EQ(hash_remove(h, "b"), nullptr);
    EXPECT_EQ(hash_free_list_length(), before + 1);
    // Reinserting b takes the released entry back and puts b at the end of the chain, which is why
    // the copy walks a c b.
    hash_insert(h, b, P(4)); // takes the released entry back
    EXPECT_EQ(hash_free_list_length(), before);

    hash_t *d = hash_dup(h);
    std::string dup_order;
    hash_walk(d, &dup_order, collect);
    EXPECT_EQ(dup_order, "a c b ");
    vector_t *vals = hash_values(d);
    EXPECT_EQ(items_of(vals), (std::vector<intptr_t>{1, 3, 4}));
    vec_free(vals);

    // A null hash and compare make the table key by pointer, as PointerKeysByDefault shows.
    hash_t *other = hash_new(7, nullptr, nullptr);
    hash_insert(other, P(5), P(5));
    // hash_assign gives other the entries and bucket count of h and returns the table to keep
    // using, so its result is stored back into other.
    other = hash_assign(other, h);
    EXPECT_EQ(other->bucket_count, 1u);
    EXPECT_EQ(hash_lookup(other, "c"), P(3));
    EXPECT_EQ(hash_assign(other, other), other); // assigned to itself it keeps its entries
    EXPECT_EQ(hash_count(other), 3u);
    EXPECT_EQ(hash_lookup(other, "c"), P(3));
    EXPECT_EQ(hash_assign(other, nullptr), nullptr);

    // A cleared table holds no entries yet stays usable until hash_free.
    hash_clear(h);
    EXPECT_EQ(hash_count(h), 0u);
    EXPECT_EQ(hash_lookup(h, "a"), nullptr);
    hash_free(h);
    hash_free(d);
    hash_free(nullptr);
}

// Walk order: the entries of each bucket in insertion order, bucket by
// bucket, as a table whose chains were never indexed would hold them.
static std::vector<std::string> expected_walk(const std::vector<std::string> &inserted, uint32_t buckets)
{
    std::vector<std::string> out;
    // Buckets in ascending order, and within each bucket the keys in the order given, with the
    // bucket taken as hash_string of the key modulo the bucket count.
    for (uint32_t b = 0; b < buckets; b++)
        for (const std::string &k : inserted)
            if (hash_string(k.c_str()) % buckets == b)
                out.push_back(k);
    return out;
}

// Copies each key into a std::string, so the result outlives the table.
static int collect_keys(void *ctx, void *key, void *)
{
    static_cast<std::vector<std::string> *>(ctx)->push_back(static_cast<char *>(key));
    return 0;
}

static std::vector<std::string> walk_keys(const hash_t *h)
{
    std::vector<std::string> out;
    hash_walk(h, &out, collect_keys);
    return out;
}

// A table of far more entries than buckets answers from the index beside
// its chains: numbered names (which the table's own hash often gives equal
// values) are all found, insertions still go to the end of their chain and
// removals keep the others' order, through copies, clearing and refilling.
TEST(Hash, CrowdedTablesKeepTheirWalkOrder)
{
    // With 6000 keys every bucket count gives long chains, and a single bucket puts every key in
    // one chain.
    for (uint32_t buckets : {1u, 13u, 128u}) {
        hash_t *h = hash_new(buckets, hash_str_hash, hash_str_compare);
        std::vector<std::string> names, inserted;
        // All names are built before the first insert: the table holds pointers into these
        // strings, and growing the vector afterwards could move short strings' characters.
        for (int i = 0; i < 6000; i++)
            names.push_back("_f" + std::to_string(i));
        for (size_t i = 0; i < names.size(); i++) {
            // Values start at 1 so that none is null, which is what lookup returns for an absent
            // key.
            ASSERT_EQ(hash_insert(h, const_cast<char *>(names[i].c_str()), P((intptr_t)i + 1)), 1);
            inserted.push_back(names[i]);
        }
        // A separate buffer with the text of a stored key: equality is by string compare, not by
        // pointer.
        std::string again = "_f17";
        EXPECT_EQ(hash_insert(h, again.data(), P(99)), 0) << "a key already there";
        EXPECT_EQ(hash_count(h), 6000u);
        for (size_t i = 0; i < names.size(); i++)
            ASSERT_EQ(hash_lookup(h, names[i].c_str()), P((intptr_t)i + 1)) << names[i];
        EXPECT_EQ(hash_lookup(h, "_f6000"), nullptr);
        EXPECT_EQ(walk_keys(h), expected_walk(inserted, buckets));

        // every third name out, the last inserted too; then new names in
        std::vector<std::string> kept;
        for (size_t i = 0; i < names.size(); i++) {
            // Removes indexes 0, 3, 6 and so on and also the last one, 5999; kept holds the
            // survivors in insertion order.
            if (i % 3 == 0 || i + 1 == names.size())
                EXPECT_EQ(hash_remove(h, names[i].c_str()), P((intptr_t)i + 1)) << names[i];
            else
                kept.push_back(names[i]);
        }
        // _f0 is already gone, so removing it again gives null.
        EXPECT_EQ(hash_remove(h, "_f0"), nullptr);
        std::vector<std::string> more;
        // These names are also built in full before any is inserted, for the same reason as names.
        for (int i = 0; i < 500; i++)
            more.push_back("_x" + std::to_string(i));
        for (std::string &m : more) {
            EXPECT_EQ(hash_insert(h, m.data(), P(7)), 1);
            kept.push_back(m);
        }
        EXPECT_EQ(hash_count(h), kept.size());
        // _f3 is index 3 and was removed; _f4 is index 4 and keeps the value 5.
        EXPECT_EQ(hash_lookup(h, "_f3"), nullptr);
        EXPECT_EQ(hash_lookup(h, "_f4"), P(5));
        EXPECT_EQ(hash_lookup(h, "_x499"), P(7));
        EXPECT_EQ(walk_keys(h), expected_walk(kept, buckets));

        hash_t *d = hash_dup(h);
        EXPECT_EQ(walk_keys(d), expected_walk(kept, buckets));
        EXPECT_EQ(hash_lookup(d, "_x10"), P(7));
        // The target starts with 3 buckets, yet its walk must match the source's bucket count,
        // since hash_assign takes that count over.
        hash_t *small = hash_assign(hash_new(3, nullptr, nullptr), d);
        EXPECT_EQ(walk_keys(small), expected_walk(kept, buckets));
        EXPECT_EQ(hash_lookup(small, "_f5"), P(6));

        hash_clear(h);
        EXPECT_EQ(hash_lookup(h, "_f4"), nullptr);
        for (size_t i = 0; i < 100; i++)
            hash_insert(h, const_cast<char *>(names[i].c_str()), P(1));
        // After clearing, 100 fresh inserts walk exactly as in a new table.
        EXPECT_EQ(walk_keys(h), expected_walk(std::vector<std::string>(names.begin(), names.begin() + 100), buckets));
        hash_free(h);
        hash_free(d);
        hash_free(small);
    }
}

// Keys that are numbers (the pointer hash) index as well.
TEST(Hash, CrowdedNumberTables)
{
    // A null hash makes pointer keys; the expected order below places key i in bucket i % 40.
    hash_t *h = hash_new(40, nullptr, nullptr);
    for (intptr_t i = 1; i <= 20000; i++)
        ASSERT_EQ(hash_insert(h, P(i), P(i * 2)), 1);
    for (intptr_t i = 1; i <= 20000; i++)
        ASSERT_EQ(hash_lookup(h, P(i)), P(i * 2));
    // Removes every even key, leaving the 10000 odd ones.
    for (intptr_t i = 2; i <= 20000; i += 2)
        EXPECT_EQ(hash_remove(h, P(i)), P(i * 2));
    EXPECT_EQ(hash_lookup(h, P(2)), nullptr);
    EXPECT_EQ(hash_lookup(h, P(19999)), P(39998));
    vector_t *keys = hash_keys(h);
    ASSERT_EQ(vec_count(keys), 10000u);
    // bucket by bucket (key % 40), each in insertion order
    std::vector<intptr_t> expected;
    // Buckets 0 to 39 in order, and within each the odd keys ascending, which is their insertion
    // order.
    for (intptr_t b = 0; b < 40; b++)
        for (intptr_t i = 1; i <= 20000; i += 2)
            if (i % 40 == b)
                expected.push_back(i);
    EXPECT_EQ(items_of(keys), expected);
    vec_free(keys);
    hash_free(h);
}

TEST(Hash, StringHash)
{
    EXPECT_EQ(hash_string(""), 0u);
    // Pins exact values so any change to hash_string, and with it to walk orders, shows up here.
    EXPECT_EQ(hash_string("abc"), 1366u);
    // Bytes from 0x80 count as negative values.
    EXPECT_EQ(hash_string("\xff"), static_cast<uint32_t>(-2));
}

TEST(Hash, PointerKeysByDefault)
{
    hash_t *h = hash_new(13, nullptr, nullptr);
    int x, y;
    hash_insert(h, &x, P(1));
    EXPECT_EQ(hash_lookup(h, &x), P(1));
    // y is never inserted; only its address is compared, which differs from x's.
    EXPECT_EQ(hash_lookup(h, &y), nullptr);
    hash_free(h);
}

TEST(Alloc, FormattingIsBoundedAt4095)
{
    std::string exact(4095, 'x');
    testing::internal::CaptureStderr();
    // 4095 characters fit the bound exactly: nothing is written to stderr and the whole text is
    // kept.
    char *s = xasprintf("%s", exact.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(strlen(s), 4095u);
    free(s);
    testing::internal::CaptureStderr();
    // One character more exceeds the bound: the message goes to stderr and the result is cut to
    // its first 4095 characters, so the '!' is lost.
    s = xasprintf("%s!", exact.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "buffer overflow in vsnprintf");
    EXPECT_EQ(std::string(s), exact);
    free(s);
    // The string from xstrcat goes straight to xstrcat_free and is not freed here; only the final
    // result is.
    char *cat = xstrcat_free(xstrcat("ab", "cd"), "ef");
    EXPECT_STREQ(cat, "abcdef");
    free(cat);
    unsigned char *z = static_cast<unsigned char *>(xmalloc(64));
    // Every byte of the xmalloc block is expected to read zero.
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(z[i], 0);
    free(z);
}

TEST(Vector, MisuseIsAnInternalErrorThatStopsTheRun)
{
    // Popping an empty vector must end the process with status 1; the stderr pattern is a regular
    // expression, so the parentheses are escaped.
    EXPECT_EXIT(
        {
            vector_t *v = vec_new_default();
            vec_pop(v);
        },
        testing::ExitedWithCode(1), "\\(4\\)");
}
