// Object tracking's view of one function (objtrack.cpp), shared with the
// choice of registers for its objects (liverange.cpp): the basic blocks,
// the register candidates and what each statement does to them.
#pragma once

#include "kestrel.h"

#include <utility>
#include <unordered_map>
#include <vector>

// A basic block: statements [first, first + count) of the function.
struct ot_block {
    uint32_t first;               // first statement
    uint32_t count;               // statements in it
    std::vector<uint32_t> succ;   // successor blocks
    std::vector<uint32_t> pred;   // predecessor blocks
    bool reached;                 // some way from the first block gets here
};

// What a candidate holds where a block starts: not yet seen, a constant,
// or not known.
enum ot_lattice : uint8_t { OT_TOP, OT_CONST, OT_BOTTOM };
struct ot_value {
    ot_lattice state;
    int32_t value;   // the bytes of the object (OT_CONST)
};
// The constants known at a point: (candidate, bytes) by candidate, every
// candidate not among them unknown. A long function has thousands of
// candidates and a point knows a few, so no point holds a table of all.
typedef std::vector<std::pair<uint32_t, int32_t>> ot_consts;

// A value per candidate along one walk over a block's statements: those
// set since the walk began (or since a line of assembly cleared them all,
// `cleared`), in `touched`; the others read as the walk's own default.
// Starting a walk costs nothing, however many candidates there are.
struct ot_state {
    std::vector<ot_value> value;
    std::vector<uint32_t> stamp;   // value[c] holds where stamp[c] == epoch
    uint32_t epoch = 0;
    bool cleared = false;
    std::vector<uint32_t> touched;
};
void ot_state_start(ot_state *st, size_t candidates);
void ot_state_clear(ot_state *st);   // every candidate back to the default, marked cleared
const ot_value *ot_state_get(const ot_state &st, size_t c);
void ot_state_set(ot_state *st, size_t c, ot_value v);

// One statement's references to the candidates (numbers ascending).
struct ot_refs {
    std::vector<uint32_t> reads;    // read (a store that is not a plain assignment reads too)
    std::vector<uint32_t> writes;   // written, other than by the statement's own plain assignment
    bool every = false;             // in-line assembly: reads and writes every candidate
    int assigned = -1;              // the candidate the statement's top plain `=` stores into
};
bool ot_writes(const ot_refs &r, size_t c);

// One function under analysis.
struct ot_func {
    cg_symbol *f;
    vector_t *stmts;
    std::vector<cg_symbol *> cands;                    // the register candidates
    std::unordered_map<cg_symbol *, size_t> index;     // candidate -> its number
    std::vector<bool> live_at_end;                     // live when the function returns
    std::vector<ot_block> blocks;
    // statements that start a block of their own besides labels and those
    // after a jump (the choice of registers splits where calls write them);
    // empty: none
    std::vector<bool> split_before;
};

tree_node *stmt_at(ot_func &of, uint32_t i);
bool ot_is_jump(tree_node *s);
bool ot_is_label(tree_node *s);
// The label a jump or label statement names, -1 when it names none known.
long ot_label_of(tree_node *s);
// The candidates: objects only the function's own statements read or write.
void ot_find_candidates(ot_func &of);
// False when the function's in-line assembly may change the flow; the
// candidates it may name leave the candidates.
bool ot_assembly_followed(ot_func &of);
// The blocks and their ways; false when the flow is not all seen.
bool ot_build_blocks(ot_func &of);
// The candidate a statement's top plain assignment stores into whole, or -1.
int ot_plain_target(ot_func &of, tree_node *s);
// What one line of in-line assembly may do: false when it may change the
// flow or is no instruction known; the candidates it names are marked, and
// *any set where it may reach memory its text does not name.
bool ot_asm_line(ot_func &of, const char *text, std::vector<bool> *named, bool *any);
// What one statement reads, writes and assigns of the candidates.
ot_refs ot_statement_refs(ot_func &of, tree_node *s);
// The statement's effect on liveness, backwards.
void ot_live_step(const ot_refs &r, std::vector<bool> *live);
// The autos (candidates not live where the function returns) live where
// each block starts, ascending.
std::vector<std::vector<uint32_t>> ot_live_in(ot_func &of);
// The autos live where block b ends, from ot_live_in's sets.
std::vector<uint32_t> ot_live_out(ot_func &of, const std::vector<std::vector<uint32_t>> &in, uint32_t b);
// The candidates live where each block ends, as a table.
std::vector<std::vector<bool>> ot_liveness(ot_func &of);

// A loop of one block that stores a run of an object's bytes on every pass
// (fills.cpp): once it falls out of its test, bytes [from, to) of the
// object are stored.
struct ot_fill {
    uint32_t block;    // the loop's block, whose last statement jumps back to its first
    uint32_t store;    // the statement that stores by the counter
    cg_symbol *object;
    uint32_t from, to;
};
// The fills among the function's blocks (built).
std::vector<ot_fill> fills_find(ot_func &of);
// The &U node of the object a derived address starts from, or null.
tree_node *fills_store_base(tree_node *addr);
