// What the units of data/ share: the lists of the program's global objects
// by kind, their images, and the layout of constant data.
#pragma once

#include "kestrel.h"
#include "ranges.h"

#include <map>
#include <string>
#include <vector>

// ===========================================================================
// the lists and the constant data (classify.cpp)
// ===========================================================================
extern std::vector<cg_symbol *> list_persist, list_bss, list_data, list_const;
extern std::map<cg_symbol *, std::vector<std::string>> images;   // initial values, a text per byte
extern std::vector<std::vector<cg_symbol *>> rom_pages;          // the objects of each page of constant data
extern bool rom_page_apart;                                       // 12-bit cores: that page apart from jmp_tab
extern std::vector<cg_symbol *> far_tables_read;                 // tables longer than a page read, in order
extern const unsigned FAR_POINTER_HIGH;   // the first high byte that names a far table's blocks
bool far_names_numbered();                // far tables named by numbers (12-bit cores, two-byte pointers)
bool is_bit(cg_symbol *s);
uint32_t object_size(cg_symbol *s);       // bytes (a bit object: one)
range_space *data_space();

// ===========================================================================
// placement (place.cpp)
// ===========================================================================
extern int data_bank;       // the bank of the initialised block (BANK_NONE: several, see data_by_bank)
extern bool data_by_bank;   // the initialised objects lie in several banks, a block each
