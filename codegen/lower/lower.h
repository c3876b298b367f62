// Statements lowered before code is selected: what the units of lower/
// share. Each statement of a function, once simplified and split into
// simple statements, is lowered into the forms the patterns take.
#pragma once

#include "kestrel.h"

// ===========================================================================
// one statement lowered (optim.cpp)
// ===========================================================================
void lower_statement(tree_node *s, vector_t *out);
void push_statement(vector_t *out, tree_node *s);   // s pushed, a sequence as its statements
bool contains_call(tree_node *n);
tree_node *assign_node(cg_symbol *to, tree_node *value);   // to = value, converted and simplified
tree_node *typed_node(int op, tree_node *l, tree_node *r, type_desc *t);
tree_node *into_temporary(tree_node *v, vector_t *out);    // v stored into a temporary; its ID
// A value as a type of `size` bytes holds it: sign-extended from its size
// for a signed type, cut to it for an unsigned one.
int64_t held_value(long raw, uint32_t size, bool is_signed);

// ===========================================================================
// wide values made where they are stored (inplace.cpp)
// ===========================================================================
bool assign_in_place(tree_node *s, vector_t *out);   // x = a op b made in x
bool return_in_place(tree_node *s, vector_t *out);   // return a op b made in one temporary

// ===========================================================================
// switches (switch.cpp)
// ===========================================================================
extern unsigned low_page_switch_words;   // 12-bit cores: words of page 0 the switches' tables take
bool lower_switch(tree_node *s, vector_t *out);   // true when the statement went out
