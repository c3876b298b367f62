// What the units of calls/ alone share: the call graph's own records and
// walks, the calls of the 12-bit cores, the stubs of the dispatch table and
// the interrupt's copies. What other phases call is in kestrel.h.
#pragma once

#include "kestrel.h"

#include <string>
#include <vector>

// ===========================================================================
// calls/callgraph.cpp
// ===========================================================================
extern vector_t *called_without_body;   // functions called here, defined elsewhere
cg_record *callgraph_node_of(cg_symbol *s, uint32_t kind);
int callgraph_add_call(cg_symbol *caller, cg_symbol *callee, bool indirect);
void record_caller(cg_symbol *object, cg_symbol *f);
void callgraph_forget_calls(cg_symbol *f);
cg_symbol *fpblock_isr_block(cg_symbol *b);       // the interrupt's side's block of main's block's shape
uint32_t fpblock_args(cg_symbol *b);              // bytes of arguments in the block
uint32_t fpblock_value(cg_symbol *b);             // bytes of the value
uint32_t fpblock_return_slot(cg_symbol *b);       // 12-bit core: the caller's return point in the block
vector_t *fpblock_targets(cg_symbol *b);          // the functions a call through it may reach (a new list)
void fpblock_add_call(cg_symbol *caller, cg_symbol *b);
vector_t *fpblocks_called();                      // blocks of calls that are run, after emit_fn_calls (a new list)
bool callgraph_calls_of_no_shape();                // a call through a pointer no argument block stands for
void mark_uses(cg_symbol *f);   // each object a statement of f names used once more
bool callgraph_on_cycle(cg_symbol *f);
int emit_fn_calls(cg_symbol *root);

// ===========================================================================
// calls/calls12.cpp, calls/calls14.cpp
// ===========================================================================
void decide_jump_returns14();   // the same for the 14-bit cores (calls14.cpp)
uint32_t jump_return_slot(cg_symbol *f);
void emit_function_stubs12(const std::vector<cg_symbol *> &used, vector_t *blocks);

// ===========================================================================
// calls/fptable.cpp
// ===========================================================================
void stub_select_frame_bank(int bank = frame_bank);   // in a dispatch stub, which no tracked bank state follows
unsigned stub_copy(const std::string &from, const std::string &to, uint32_t bytes);   // words written
unsigned copy_across_banks(const std::string &from, int from_bank, const std::string &to, int to_bank,
                           uint32_t bytes);   // words written

// ===========================================================================
// calls/isrcopy.cpp
// ===========================================================================
// The functions main's code reaches, not entering those #pragma
// interrupt_level 1 hands to the interrupt's side (isrcopy.cpp).
std::vector<cg_symbol *> isr_reached_from_main();
std::vector<cg_symbol *> isr_copied_library();   // the library functions that got copies
cg_symbol *isr_copy_of(cg_symbol *f);            // f's interrupt copy, else f
void isr_copies_reset();
void emit_level_breaks();

// ===========================================================================
// calls/once.cpp
// ===========================================================================
// Once the call graph is complete: each function the program calls from
// one place only, where nothing keeps its code apart, compiled in line
// there (its statements moved into its caller, the graph made to agree).
void inline_once_called_functions();
bool func_inlined(cg_symbol *f);   // its code stands at its one call
int inline_runs_wanted();          // the runs with KESTREL_INLINE_ONCE=1, 2 worth making (0-2)
bool psect_renames_any();           // read/records.cpp: a #pragma psect names a function's psect
