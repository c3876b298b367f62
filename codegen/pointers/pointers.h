// What the units of pointers/ share: where the addresses of objects go,
// what pointer variables hold, and the groups of objects one pointer may
// reach. The entry points the other phases call are in kestrel.h.
#pragma once

#include "kestrel.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What a pointer value may hold: addresses of RAM, addresses of constant
// data in program memory, values whose source is not followed.
const unsigned PV_RAM = 1, PV_ROM = 2, PV_UNKNOWN = 4;

// ===========================================================================
// addresses that escape, va_list pointers (escapes.cpp)
// ===========================================================================
extern std::vector<cg_symbol *> escaping, rom_escaping;   // in RAM, and in program memory
extern std::unordered_set<cg_symbol *> va_pointers;        // the variables va_list pointers live in
extern std::vector<cg_symbol *> va_blocks;                 // the parameter blocks they read
extern bool va_trusted;                                    // va_list reads reach those blocks alone
tree_node *derived_base(tree_node *a);   // the pointer or object an address is computed from
bool va_value(tree_node *e);             // a va_list pointer's value
cg_symbol *w_parameter(tree_node *call); // the parameter a call passes in W
void check_va_pointers(vector_t *functions);

// ===========================================================================
// what pointer variables hold (held.cpp)
// ===========================================================================
extern std::unordered_map<cg_symbol *, unsigned> held;   // PV_* per pointer variable
extern bool values_followed;                                // the program's pointer values are followed
extern bool memory_trusted;                                 // pointers kept in memory are followed by type
extern std::unordered_map<cg_symbol *, unsigned> returned;  // what each function returns
bool followed_variable(cg_symbol *s);
bool has_body(cg_symbol *f);
bool is_pointer_type(type_desc *t);
std::string memory_key(type_desc *pointer);   // the key of a location in memory, by the pointer's shape
void pointer_keys(type_desc *t, std::vector<std::string> &out, int depth);
bool read_from_memory(tree_node *b);
unsigned value_kinds(tree_node *e);
unsigned followed_kinds(tree_node *address, cg_symbol **variable);
std::string pointer_name(tree_node *address, cg_symbol *variable);   // for messages
void indirect_held_reset();

// ===========================================================================
// pointers that hold both kinds (tags.cpp)
// ===========================================================================
extern std::unordered_map<cg_symbol *, cg_symbol *> kind_tags;   // each such pointer's tag
bool is_pointer_node(tree_node *n);
void indirect_tags_reset();

// ===========================================================================
// groups of objects one pointer reaches, and their halves (halves.cpp)
// ===========================================================================
extern bool groups_ready;
extern std::unordered_map<const void *, const void *> group_parent;
extern std::set<std::string> group_keys;
extern std::map<cg_symbol *, char> result_nodes;
extern std::unordered_set<tree_node *> followed_sites;
extern const void *const ANY_GROUP;   // the group of values not followed
extern const void *const VA_GROUP;    // the group of the va_list pointers' blocks
const void *group_find(const void *n);
int fixed_half(cg_symbol *s);         // the half an address or qualifiers fix, -1 if none
const void *narrow_key(tree_node *e); // the class key of a one-byte value
void note_escape_site(tree_node *address);
int one_half(const std::vector<cg_symbol *> &objects);
void indirect_halves_reset();

// ===========================================================================
// one-byte pointers in a run of two-byte ones (narrow.cpp)
// ===========================================================================
extern std::vector<cg_symbol *> narrow_objects;
extern std::unordered_map<const void *, const void *> narrow_parent;
const void *uf_find(std::unordered_map<const void *, const void *> &parent, const void *n);
const void *narrow_class(const void *n);
std::vector<cg_symbol *> narrow_members(const void *root);   // of one class, or (null) all
void indirect_narrow_reset();

// ===========================================================================
// pointers into constant data (rom.cpp)
// ===========================================================================
void indirect_rom_reset();
