// The names the bank rounds' tables are kept by (banksel.h), as dense
// ids: each name is given its id once, and the tables are vectors by id.
#include "kestrel.h"
#include "banksel.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The names by id, and the table from a name to its id: open addressing
// over slots of 64 bits (the high half of the name's hash beside the id),
// at most half full, and the names' texts one after another, so that a
// look-up reads a few lines of three small blocks. (A map of nodes spread
// over the heap missed the caches once or twice a look-up, dearer the
// larger the program.)
static std::string name_chars;            // the names, one after another
static std::vector<uint32_t> name_ends;   // by id: where its name ends in name_chars
static std::vector<uint64_t> name_slots;  // the hash's high half << 32 | id + 1; 0: empty
// Before the table, two bits of each name's hash (16 bits a name: a name
// without an id passes one time in about 70), in a block small enough to
// stay in the caches: most of the names a text mentions (registers,
// constants) have no id, and are turned away without a look at the slots.
static std::vector<uint64_t> name_filter;

static std::string_view name_text(uint32_t id)
{
    uint32_t start = id ? name_ends[id - 1] : 0;
    return std::string_view(name_chars).substr(start, name_ends[id] - start);
}

static uint64_t name_hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

static bool filter_has(uint64_t hash)
{
    size_t mask = name_filter.size() * 64 - 1;
    size_t a = hash & mask, b = (hash >> 32) & mask;
    return (name_filter[a / 64] >> (a % 64) & 1) && (name_filter[b / 64] >> (b % 64) & 1);
}

// The slot that holds the name, or the empty one where it goes.
static size_t name_slot(std::string_view name, uint64_t hash)
{
    size_t mask = name_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint64_t slot = name_slots[i];
        if (!slot || (slot >> 32 == (hash >> 32 & 0xFFFFFFFF) && name_text((uint32_t)slot - 1) == name))
            return i;
    }
}

static void name_enter(uint32_t id, uint64_t hash)
{
    name_slots[name_slot(name_text(id), hash)] = (uint64_t)(hash >> 32 & 0xFFFFFFFF) << 32 | (id + 1);
    size_t mask = name_filter.size() * 64 - 1;
    size_t a = hash & mask, b = (hash >> 32) & mask;
    name_filter[a / 64] |= uint64_t(1) << (a % 64);
    name_filter[b / 64] |= uint64_t(1) << (b % 64);
}

uint32_t bank_name_id(std::string_view name)
{
    if (uint32_t id = bank_name_find(name); id != NO_NAME)
        return id;
    uint32_t id = (uint32_t)name_ends.size();
    name_chars.append(name);
    name_ends.push_back((uint32_t)name_chars.size());
    if (name_slots.size() < name_ends.size() * 2) {   // (twice the room, every name entered again)
        name_slots.assign(std::max<size_t>(64, name_slots.size() * 2), 0);
        name_filter.assign(name_slots.size() / 8, 0);
        for (uint32_t k = 0; k <= id; k++)
            name_enter(k, name_hash(name_text(k)));
    } else {
        name_enter(id, name_hash(name));
    }
    return id;
}

uint32_t bank_name_find(std::string_view name)
{
    if (name_slots.empty())
        return NO_NAME;
    uint64_t hash = name_hash(name);
    if (!filter_has(hash))
        return NO_NAME;
    uint64_t slot = name_slots[name_slot(name, hash)];
    return slot ? (uint32_t)slot - 1 : NO_NAME;
}

void bank_names_reset()
{
    name_chars.clear();
    name_ends.clear();
    name_slots.clear();
    name_filter.clear();
}
