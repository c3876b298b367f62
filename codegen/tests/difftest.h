// The differential tester of the code generator: random C programs on
// integers of 8, 16, 24 and 32 bits, each with the values the host computes
// it must leave in RAM.
//
// A 64-bit seed makes one program, the same on every host: globals of the
// integer types (unsigned and signed char, int, short long and long, each
// signed and unsigned) set by assignments at the start of main, then
// statements (assignments of expression trees, compound assignments,
// increments, if/else, loops with bounded trip counts, switch statements on
// selectors of every integer type, calls of generated functions of 0-3
// parameters of any of the types, returning any of them). A share of the
// seeds make byte programs: every variable, parameter and result one byte,
// int only where C promotes to it. The host runs the program's own tree with
// C's rules for the target (int of 16 bits; operands promoted and brought to
// their common type, short long ranking between int and long and the
// unsigned type winning between two of one width; results converted to the
// destination's type modulo its width) and records each byte every global
// must hold at the end, and which line last wrote it.
//
// Every program keeps clear of what C leaves undefined: divisors are OR-ed
// with 1 and a dividend that could be its type's most negative value is
// narrowed when the divisor could be -1; shift counts are masked below the
// promoted width, and a signed value shifted left is never negative and never
// leaves its type; signed + - * and negation whose range could leave their
// type have an operand narrowed, or are done in the unsigned type of the
// same width and converted back; no object is written twice or written and
// read in one expression. Each node carries the range of values it can take,
// which is what those decisions are made on. The one thing decided on the
// host's run instead is ++ and -- of a signed int, short long or long
// variable (whose value the generator does not follow): a program whose
// increment would leave its type is made again.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Programs keep main short: its temporaries are not shared between
// statements (48 statements r = (u1 * u2) + (u3 * u4); stop with (1253),
// 100 bytes of auto/param block).

// A byte of a global the program leaves in RAM and the value the host
// computed for it.
struct dt_expect {
    std::string name;   // the C name of the object that holds it
    int value;          // 0-255
    int line;           // the line of main.c that last wrote it
    unsigned offset;    // its byte in that object
    std::string access; // how the program names the global
    unsigned byte;      // the byte of the global (0: the least significant)
};

// The lines of one instance of a family of statement forms in a program of
// forms (its declarations and its function).
struct dt_form_span {
    int instance;   // qN
    int family;     // the row of the table of families
    int first, last;
};

struct dt_program {
    uint64_t seed = 0;
    std::string text;                  // main.c, to follow the harness's prelude
    std::string host_text;             // the same program for the host's C++ build (after difftest_host_prelude())
    std::vector<dt_expect> expect;     // every byte of every global of the program
    unsigned long cost = 0;            // the host's estimate of the cycles the run takes
    bool bytes_only = false;           // a byte program
    std::string error;                 // non-empty: the generator broke its own rules (a fault of the tester)
    std::vector<dt_form_span> spans;   // a program of forms: where each instance lies
};

// The program of a seed, with its expected values; a small one (fewer
// globals, functions and levels, narrower types) for chips of a few dozen
// bytes of RAM. A share of the seeds hold global bits, and (`interrupts`:
// on a chip with an interrupt) an interrupt function on globals of its own
// driven by Timer0, calling functions main calls too (`extras` false: no
// seed does, each makes the program it made before they came). With
// `deep_share` (a percentage, drawn apart) a share of the seeds that are
// not small make a chain of 9-11 functions, each calling the one before,
// deeper than the hardware stack; 0, as the fixed seeds run: none does.
// `pointers`: some functions' addresses in pointers that a share of the
// calls of main, the interrupt and functions go through (drawn after all
// else: false keeps every seed's program; only interrupt programs have
// them).
// `bit_locals`: a share of the seeds (drawn apart: false keeps every
// seed's program) give functions a bit parameter and a bit auto, set,
// toggled, tested and counted as main's global bits are.
// `zero_start`: half the globals but bits (drawn apart, as above) get no
// first value at main's start: they start at zero as C starts them, by
// the start-up code's clearing, and may be read before they are stored.
// `loop_products`: every other loop also stores its counter times a
// constant plus one (false keeps every seed's program).
dt_program difftest_generate(uint64_t seed, bool small = false, bool interrupts = false, bool extras = true,
                             unsigned deep_share = 0, bool pointers = false, bool bit_locals = false,
                             bool zero_start = false, bool loop_products = false, bool nested_calls = false);
// Line n (from 1) of a program's text, for reports.
std::string difftest_line(const dt_program &p, int line);
// The classes that model the target's integer types in the host's build of
// a program's host_text.
const char *difftest_host_prelude();

// ---------------------------------------------------------------------------
// programs of statement forms (difftest_forms.cpp)
// ---------------------------------------------------------------------------
// A set of families of forms: a bit per row of their table.
using dt_family_mask = uint64_t;

// A program of instances of the families of forms in `mask` (a bit per row
// of the table of families), leaving out the instances numbered in
// `dropped`; every other instance is the same with or without them. The
// constant tables fit a chip of `rom_words` of program memory (0: as much
// as a large mid-range chip has; given for a mid-range chip, its tables,
// frames and objects fit three banks of RAM). `interrupts`: the chip has
// an interrupt, which the first instance of a family may take. A quarter
// of the programs without one run their instances twice: main returns
// once, and the start-up code starts the program again.
dt_program difftest_forms_generate(uint64_t seed, dt_family_mask mask, bool small = false, const std::set<int> &dropped = {},
                                   unsigned rom_words = 0, bool interrupts = false);
// The families the code generator compiles today: those made unless asked
// for more.
dt_family_mask difftest_forms_default();
// A mask from names separated by commas ("all", "default", or a family's
// name); false, with the valid names in `error`, on a name of no family.
bool difftest_forms_parse(const std::string &names, dt_family_mask &mask, std::string &error);
// A family's name (empty past the table), and whether some of its forms
// are refused today: only there is a numbered refusal a skip.
std::string difftest_forms_family(int family);
bool difftest_forms_may_refuse(int family);
// Marks the families of the mask as refused today too (0: only the table's),
// so that the rule for refusals is tested while no family is refused.
void difftest_forms_mark_refused(dt_family_mask mask);
