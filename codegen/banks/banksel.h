// What the pass over one function's finished text (banksel.cpp) and the
// rounds over the whole program's held-back texts (rounds.cpp) share: the
// states of a tracked bit, and what each function leaves selected and is
// entered with, met over the program's calls.
#pragma once

#include "kestrel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One bit's state: not reached yet, unknown, a known value, or the value
// the function was entered with (what a callee that leaves the bit as it
// found it returns: the caller's own bit again); W's: not reached yet,
// unknown (empty), or the constant's text.
inline constexpr int8_t BIT_TOP = 2, BIT_UNKNOWN = -1, BIT_ENTRY = -2;
inline constexpr const char *W_TOP = "\x01";
// PCLATH as the function was entered with it (as BIT_ENTRY for a bit).
inline constexpr const char *PCLATH_ENTRY = "\x02";

// ===========================================================================
// names as small numbers
// ===========================================================================
// The rounds look every function's name up in these tables again and
// again, each round: each name is made a dense id once, and the tables
// are vectors by id. (Maps keyed by the texts cost more per function the
// larger the program, as they outgrew the caches.)
inline constexpr uint32_t NO_NAME = UINT32_MAX;
// The name's id, made where it has none.
uint32_t bank_name_id(std::string_view name);
// The name's id, NO_NAME where it has none: no table holds it.
uint32_t bank_name_find(std::string_view name);
// Every id forgotten (ids.cpp).
void bank_names_reset();

// A value for some of the ids.
template <typename V> struct id_table {
    std::vector<V> value;       // by id
    std::vector<uint8_t> has;   // whether the id has a value
};

template <typename V> const V *idt_find(const id_table<V> &t, uint32_t id)
{
    return id < t.has.size() && t.has[id] ? &t.value[id] : nullptr;
}

// The id's value, `first` where it had none.
template <typename V> V &idt_at(id_table<V> &t, uint32_t id, const V &first)
{
    if (id >= t.has.size()) {
        t.has.resize(id + 1);
        t.value.resize(id + 1);
    }
    if (!t.has[id]) {
        t.has[id] = 1;
        t.value[id] = first;
    }
    return t.value[id];
}

template <typename V> void idt_put(id_table<V> &t, uint32_t id, const V &v) { idt_at(t, id, v) = v; }

template <typename V> void idt_erase(id_table<V> &t, uint32_t id)
{
    if (id < t.has.size())
        t.has[id] = 0;
}

// (the vectors keep their room: the rounds fill them again)
template <typename V> void idt_clear(id_table<V> &t)
{
    std::fill(t.has.begin(), t.has.end(), 0);
}

// Whether the two hold the same ids with the same values.
template <typename V> bool idt_equal(const id_table<V> &a, const id_table<V> &b)
{
    for (size_t id = 0; id < std::max(a.has.size(), b.has.size()); id++) {
        const V *x = idt_find(a, (uint32_t)id), *y = idt_find(b, (uint32_t)id);
        if (!x != !y || (x && !(*x == *y)))
            return false;
    }
    return true;
}

// A set of ids: a flag by id.
inline bool ids_has(const std::vector<uint8_t> &set, uint32_t id) { return id < set.size() && set[id]; }

inline void ids_add(std::vector<uint8_t> &set, uint32_t id)
{
    if (id >= set.size())
        set.resize(id + 1);
    set[id] = 1;
}

// ===========================================================================
// what the functions leave and are entered with (banksel.cpp)
// ===========================================================================
// The bank bits each function of the program leaves selected on every
// return, as its finished text shows (BIT_UNKNOWN where they differ,
// BIT_ENTRY where every return leaves the bit it was entered with);
// known once the function has been through the pass.
extern id_table<std::array<int8_t, 3>> exit_bits;
// The bank bits every call of a function arrives with, for a function
// that only the calls this pass reads reach (see peep_defer_end): the
// function's text starts with them.
extern id_table<std::array<int8_t, 3>> entry_bits;
// The same for PCLATH (mid-range): what each function leaves in it on
// every return, what every call of it arrives with ("" unknown,
// PCLATH_ENTRY: as it came in), and met over the calls of the current
// round.
extern id_table<std::string> exit_pclath, entry_pclath, call_pclath;
// -Ob: the driver links the program with its start-up code, which jumps to
// main with bank 0 selected.
extern bool main_enters_bank0;
// The functions whose texts are held back, by the ids of their assembler
// names.
extern std::vector<cg_symbol *> functions_by_id;
// Met over the calls (and jumps) to each name read in the current round.
extern id_table<std::array<int8_t, 3>> call_bits;
// Names some line of a function's text mentions other than as the target
// of a call or jump this pass read (a table, an address, a text the pass
// could not read): a way into them that the pass does not see.
extern std::vector<uint8_t> named_otherwise;
// What one call (or jump) arrives with, by the id of its target.
struct call_met {
    uint32_t id;
    std::array<int8_t, 3> bits;
    std::string pclath;
};
// Where a pass's calls and other names are kept besides (its memo's,
// rounds.cpp), or null: each call as it is met into the round's tables,
// and the ids of the names mentioned otherwise.
struct call_log {
    std::vector<call_met> calls;
    std::vector<uint32_t> named;
};
extern call_log *calls_logged;
// The meets of a bit state and of a PCLATH value over the ways in (TOP:
// no way yet; a way that arrives with TOP adds nothing).
void meet_call_bits(std::array<int8_t, 3> &into, const std::array<int8_t, 3> &at);
void meet_call_pclath(std::string &into, const std::string &at);

// Calls fn with every name a line's code (its comment cut off) mentions
// (a view into the line).
template <typename Fn> void for_each_name(std::string_view raw, Fn fn)
{
    std::string_view code = raw.substr(0, raw.find(';'));
    for (size_t p = 0; p < code.size();) {
        if (!asm_name_char(code[p]) || (p && asm_name_char(code[p - 1]))) {
            p++;
            continue;
        }
        size_t e = p;
        while (e < code.size() && asm_name_char(code[e]))
            e++;
        fn(code.substr(p, e - p));
        p = e;
    }
}
