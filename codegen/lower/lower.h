// Statements lowered before code is selected: what the units of lower/
// share. Each statement of a function, once simplified and split into
// simple statements, is lowered into the forms the patterns take.
#pragma once

#include "kestrel.h"

#include <vector>

// ===========================================================================
// a function's statements prepared (prepare.cpp)
// ===========================================================================
extern uint32_t hoist_counter;   // the next temporary of the function's pool a statement may take

// ===========================================================================
// products by constants made fewer (products.cpp)
// ===========================================================================
// The function's statements as read studied (before any is prepared): the
// products of its loops' counters kept in running values, products common
// to a straight run made once. While statement k is prepared (entered),
// its simplified tree reads those products from their variables; the
// statements the plan adds go before and after it.
void products_study(cg_symbol *f);
void products_enter(uint32_t k);   // UINT32_MAX: no statement of the plan
void products_added(uint32_t k, bool after, std::vector<tree_node *> *out);
tree_node *products_put(tree_node *t);
void products_done();
void products_reset();

// ===========================================================================
// one statement lowered (lower.cpp)
// ===========================================================================
void lower_statement(tree_node *s, vector_t *out);
tree_node *lower_into_temporary(tree_node *v, vector_t *out);   // v's value in a temporary, its ID returned
void lower_statement_into(tree_node *s, vector_t *out);          // s lowered onto out
void push_statement(vector_t *out, tree_node *s);   // s pushed, a sequence as its statements
bool contains_call(tree_node *n);
bool is_choice_node(void *, tree_node *n);   // && || ?: : a choice the statement's jumps must make
void lower_effects(tree_node *effects, vector_t *out);   // a sequence's first part, lowered
tree_node *assign_node(cg_symbol *to, tree_node *value);   // to = value, converted and simplified
tree_node *typed_node(int op, tree_node *l, tree_node *r, type_desc *t);
tree_node *into_temporary(tree_node *v, vector_t *out);    // v stored into a temporary; its ID
// A value as a type of `size` bytes holds it: sign-extended from its size
// for a signed type, cut to it for an unsigned one.
int64_t held_value(long raw, uint32_t size, bool is_signed);
// On a run of two-byte pointers: address constants loaded where they are
// stored, in a temporary where they are compared.
tree_node *hoist_wide_addresses(tree_node *n, vector_t *out);

// ===========================================================================
// calls (calls.cpp)
// ===========================================================================
extern tree_node *hoist_root;   // the statement whose calls are being hoisted
tree_node *hoist_calls(tree_node *n, tree_node *keep, vector_t *out);   // every call but keep a statement
void store_arguments(tree_node *call, vector_t *out, vector_t *params = nullptr);   // params: f's by default
void lower_pointer_call(tree_node *call, vector_t *out);
// The statements out[first..] of one statement as read: a call's value
// read by its one reader in the callee's block.
void read_call_values_in_place(cg_symbol *f, vector_t *out, uint32_t first, uint32_t temps_before);
void lower_calls_reset();

// ===========================================================================
// wide values made where they are stored (inplace.cpp)
// ===========================================================================
bool assign_in_place(tree_node *s, vector_t *out);   // x = a op b made in x
bool return_in_place(tree_node *s, vector_t *out);   // return a op b made in one temporary
bool lower_quotients(tree_node **s, vector_t *out);  // signed quotients by 2^k made in line (true: s went out)
// t = a op b; a = b; b = t as t = b; b op= a; a = t, in the statements as read
void exchange_through_temporary(cg_symbol *f, vector_t *trees);

// ===========================================================================
// reads and writes through pointers (through.cpp)
// ===========================================================================
bool has_deref(tree_node *n);
bool indirect_work(tree_node *s);   // reads or stores through pointers to lower
bool is_rom_id(void *, tree_node *n);   // a constant object named directly
tree_node *read_rom_objects(tree_node *n);   // such names read through their address
tree_node *hoist_reads(tree_node *n, vector_t *out);   // reads through pointers below n into temporaries
tree_node *hoist_statement_reads(tree_node *s, vector_t *out);
// *a op= v as t = *a; t op= v; *a = t; gives t, and with old a bit-field's
// value before the change in a temporary of its own
cg_symbol *change_through(tree_node *s, vector_t *out, tree_node **old);
bool lower_indirect(tree_node *s, vector_t *out);   // true when the statement went out in pieces

// ===========================================================================
// bit-fields (fields.cpp)
// ===========================================================================
bool lower_bitfield(tree_node *s, vector_t *out);   // a compound store into a field made plain

// ===========================================================================
// switches (switch.cpp)
// ===========================================================================
extern unsigned low_page_switch_words;   // 12-bit cores: words of page 0 the switches' tables take
bool lower_switch(tree_node *s, vector_t *out);   // true when the statement went out

// ===========================================================================
// floating point (float.cpp)
// ===========================================================================
bool flt_needs_lowering(tree_node *s);
tree_node *flt_lower(tree_node *s, vector_t *out);
void flt_erase(vector_t *stmts, uint32_t from);
