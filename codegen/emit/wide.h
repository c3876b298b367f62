// What the units of the wide patterns' escapes share (wide.cpp,
// shifts.cpp, access.cpp, delay.cpp): an operand of a wide pattern, and the
// helpers that write instructions on its bytes. They live in namespace
// wide_code, apart from other units' helpers of the same names.
#pragma once

#include "kestrel.h"

#include <functional>
#include <string>

namespace wide_code {

// One operand of a wide pattern: a constant, or bytes of data memory.
struct wide_operand {
    bool is_const = false;
    uint32_t value = 0;       // a constant's bits, extended by its type to 4 bytes
    std::string address;      // a constant known to the linker: an object's address (one byte, or two: wide)
    bool ram_address = false; // a two-byte address of RAM: bit 7 of its high byte set
    int half = 0;             // and the half bit its form adds (common memory: see indirect_address_half)
    std::string base;         // the first byte's address text
    int bank = BANK_NONE;
    uint32_t size = 0;
    bool is_signed = false;
    // a signed variable read in place as an unsigned value of a wider type:
    // its sign fills the bytes up to that type's size, zeros the rest
    uint32_t sign_bytes = 0;
};


// ===========================================================================
// operands and instructions (wide.cpp)
// ===========================================================================
int top_level_of(tree_node *n);   // the level a node's own value is at
wide_operand operand_of(tree_node *node, int level, char which);
std::string byte_at(const wide_operand &o, uint32_t i);   // the text of byte i
void insn(const char *mnemonic, const std::string &operands = "");
void select_bank(const wide_operand &o);
std::string number(uint32_t byte);
std::string new_label();
void place_label(const std::string &name);
uint32_t const_byte(const wide_operand &o, uint32_t i);
void load_w(const wide_operand &o, uint32_t i);
bool zero_byte(const wide_operand &o, uint32_t i);
void copy_into(const wide_operand &dst, const wide_operand &src);
void add_into(const wide_operand &dst, const wide_operand &src);
bool same_place(const wide_operand &a, const wide_operand &b);   // two memory operands from one byte
int compound_base(int op);   // the operator of a compound assignment

// ===========================================================================
// shifts and rotations (shifts.cpp)
// ===========================================================================
void shift_by_constant(const wide_operand &dst, uint32_t count, bool left, bool sign);
void shift_copy_by_constant(const wide_operand &dst, const wide_operand &src, uint32_t count, bool left, bool sign);
void shift_by_w(const wide_operand &dst, const wide_operand &counter, bool left, bool sign, bool stored);
void rotate_by_constant(const wide_operand &dst, uint32_t count, bool left);
void divide_by_power_of_two(const wide_operand &dst, uint32_t count);
void remainder_by_power_of_two(const wide_operand &dst, uint32_t count);

// ===========================================================================
// accesses through pointers and to constant data (access.cpp)
// ===========================================================================
void point_fsr(tree_node *address);
void read_through(tree_node *node, int level);
void write_through(tree_node *node, int level);
void operate_through(tree_node *node, int level);
void read_field(tree_node *node, int level);
void write_field(tree_node *node, int level);
void call_table(const char *table, const std::string &from, int bank);
void test_kind_tag(cg_symbol *tag, const std::string &ram);
void read_ram_way(tree_node *address, const std::string &offset, uint32_t bytes,
                  const std::function<void(uint32_t)> &put);
void read_rom(tree_node *node, int level);
void read_far(tree_node *node, int level);
void read_wide(tree_node *node, int level);
void write_wide(tree_node *node, int level);
void copy_between(tree_node *node, int level);
wide_operand value_block(cg_symbol *f, uint32_t size, bool is_signed);   // f's value in its parameter block

// ===========================================================================
// delays (delay.cpp)
// ===========================================================================
void delay(tree_node *node, int level);

} // namespace wide_code
