// What the units of emit/ alone share: a function's header and frame
// equates, its entry and exit, the wide escapes, psect lines and the SDB
// records of a function. What other phases call is in kestrel.h; the wide
// escapes' own helpers are in wide.h.
#pragma once

#include "kestrel.h"

#include <string>

// ===========================================================================
// funcgen.cpp
// ===========================================================================
void emit_function_header(cg_symbol *f);
void emit_frame_equates(cg_symbol *f);

// ===========================================================================
// entry.cpp, wide.cpp
// ===========================================================================
void emit_function_entry(cg_symbol *f);
void emit_function_exit(cg_symbol *f);
void emit_interrupt_entry(cg_symbol *f);
// escape n's code; -1 when n is
// not one of them
int wide_escape(int n, tree_node *node, int level);

// ===========================================================================
// asmout.cpp
// ===========================================================================
void select_function_psect(cg_symbol *f);
void emit_line_file(int line, const char *file, bool force);
void emit_fnauto_psect(int bank);
std::string current_psect_name();

// ===========================================================================
// sdb.cpp
// ===========================================================================
void sdb_open_function(cg_symbol *f);
void sdb_close_function(cg_symbol *f);
const char *sdb_type_text(type_desc *t, cg_symbol *owner = nullptr);   // owner: the first pointer level's class
