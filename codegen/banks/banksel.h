// What the pass over one function's finished text (banksel.cpp) and the
// rounds over the whole program's held-back texts (rounds.cpp) share: the
// states of a tracked bit, and what each function leaves selected and is
// entered with, met over the program's calls.
#pragma once

#include "kestrel.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// One bit's state: not reached yet, unknown, a known value, or the value
// the function was entered with (what a callee that leaves the bit as it
// found it returns: the caller's own bit again); W's: not reached yet,
// unknown (empty), or the constant's text.
inline constexpr int8_t BIT_TOP = 2, BIT_UNKNOWN = -1, BIT_ENTRY = -2;
inline constexpr const char *W_TOP = "\x01";
// PCLATH as the function was entered with it (as BIT_ENTRY for a bit).
inline constexpr const char *PCLATH_ENTRY = "\x02";

// ===========================================================================
// what the functions leave and are entered with (banksel.cpp)
// ===========================================================================
// The bank bits each function of the program leaves selected on every
// return, as its finished text shows (BIT_UNKNOWN where they differ,
// BIT_ENTRY where every return leaves the bit it was entered with);
// known once the function has been through the pass.
extern std::unordered_map<std::string, std::array<int8_t, 3>> exit_bits;
// The bank bits every call of a function arrives with, for a function
// that only the calls this pass reads reach (see peep_defer_end): the
// function's text starts with them.
extern std::unordered_map<std::string, std::array<int8_t, 3>> entry_bits;
// The same for PCLATH (mid-range): what each function leaves in it on
// every return, what every call of it arrives with ("" unknown,
// PCLATH_ENTRY: as it came in), and met over the calls of the current
// round.
extern std::unordered_map<std::string, std::string> exit_pclath, entry_pclath, call_pclath;
// -Ob: the driver links the program with its start-up code, which jumps to
// main with bank 0 selected.
extern bool main_enters_bank0;
// The functions whose texts are held back, by their assembler names.
extern std::unordered_map<std::string, cg_symbol *> functions_by_name;
// Met over the calls (and jumps) to each name read in the current round.
extern std::unordered_map<std::string, std::array<int8_t, 3>> call_bits;
// Names some line of a function's text mentions other than as the target
// of a call or jump this pass read (a table, an address, a text the pass
// could not read): a way into them that the pass does not see.
extern std::unordered_set<std::string> named_otherwise;

// Calls fn with every name a line's code (its comment cut off) mentions.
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
        fn(std::string(code.substr(p, e - p)));
        p = e;
    }
}
