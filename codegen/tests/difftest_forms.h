// What the units of the tester's programs of statement forms share (see
// difftest.h): an instance of a family, its declarations, the statements of
// its function and the values it must leave. difftest_forms.cpp holds the
// values' helpers and the table of families; the families lie in
// difftest_forms_pitfalls.cpp, _everyday, _later, _flow and _code (by the
// kind of form), difftest_fields.cpp (bit-fields stepped and compared, and
// arrays of them indexed by their own fields), difftest_banks.cpp and
// difftest_places.cpp.
#pragma once

#include "difftest_tree.h"

#include <string>
#include <vector>

// A value the instance leaves in a global: its C name, the byte offset of
// the value in it, its type and value.
struct fm_result {
    std::string object;
    unsigned offset;
    dt_type type;
    long value;
    std::string access;   // how a report names it
};

// One instance: its declarations and the statements of its function.
struct fm_instance {
    std::vector<std::string> decls;
    std::vector<std::string> body;
    std::vector<fm_result> results;
    bool small = false;   // a chip of a few dozen bytes of RAM
    bool one_bank = false;   // a chip of one bank of RAM
    bool lean = false;       // a mid-range chip of three banks, the third of 48 bytes
    bool interrupt = false;  // the chip's interrupt is the instance's to take (the first instance only)
    unsigned frame_bytes = 0;   // of a function of the instance's own, where it has a large one
    unsigned table_min = 256, table_max = 1200;   // bytes of a constant table the chip has room for
    unsigned table_bytes = 0;                     // of the instance's constant table
    unsigned rom_words = 0;   // the chip's program memory (0: a large mid-range chip's)
    unsigned code_words = 0;  // about the words of code an instance that fills pages makes
    std::string name;     // qN
    dt_rng rng;

    std::string id(const std::string &s) const { return name + "_" + s; }
    void decl(const std::string &s) { decls.push_back(s); }
    void line(const std::string &s) { body.push_back(s); }
    void expect(const std::string &object, unsigned offset, dt_type t, long v, const std::string &access = "")
    {
        results.push_back({object, offset, t, dt_convert(t, v), access.empty() ? object : access});
    }
};

// Values and their C text (difftest_forms.cpp): a value of a type, often
// at an edge; a literal that converts to v in type t; a op b in the type C
// gives (false where a signed result would leave it or a division is by
// 0); a type, of at most two bytes on a small chip.
long fm_value(dt_rng &rng, dt_type t);
std::string fm_literal(dt_type t, long v);
bool fm_arith(const std::string &op, dt_type ta, long a, dt_type tb, long b, dt_type &t, long &r);
dt_type fm_type(dt_rng &rng, bool small);

// What the families' units share besides (their own files): a type's C
// name; the layout of a structure of bit-fields and the forms that change
// one (difftest_forms_pitfalls.cpp); a number's text and a comparison as C
// gives it (difftest_forms_everyday.cpp); a value small sums keep inside
// its type, a comparison of two types and a fresh stream for an instance
// (difftest_forms_flow.cpp).
std::string fm_name(dt_type t);
// A structure of bit-fields: the byte and bit of each field, packed from
// bit 0 of each byte, a field that does not fit the bits left starting a
// new byte.
struct fm_fields {
    std::vector<int> width, byte, bit;
    unsigned size = 0;
};
fm_fields fm_layout(const std::vector<int> &width);
long fm_field_value(fm_instance &q, unsigned how, const std::string &target, const std::string &at, long &fv, long mask, dt_type ft, long operand, const std::string &otext);
void fm_field_change(fm_instance &q, const std::string &at, long &fv, long mask, dt_type ft, dt_type ot, long operand, const std::string &otext, unsigned shifts);
std::string fm_num(long v);
long fm_compare(const std::string &op, long x, long y);
long fm_small(dt_rng &rng, dt_type t);
long fm_compare_mixed(const std::string &op, dt_type ta, long a, dt_type tb, long b);

// The families of difftest_forms_pitfalls.cpp.
void fm_alias(fm_instance &q);
void fm_bitfield_plain(fm_instance &q);
void fm_bitfield_value(fm_instance &q);
void fm_rotate_count(fm_instance &q);
void fm_rotate_const(fm_instance &q);
void fm_bits(fm_instance &q);
void fm_const_test(fm_instance &q);
void fm_array_pointer_var(fm_instance &q);
void fm_array_pointer_const(fm_instance &q);
void fm_struct_assign_plain(fm_instance &q);
void fm_struct_assign_member(fm_instance &q);
void fm_div_direct(fm_instance &q);
void fm_div_indirect(fm_instance &q);
void fm_far_table(fm_instance &q);
void fm_arith_const(fm_instance &q);
void fm_counted(fm_instance &q);
void fm_rom_copy(fm_instance &q);
void fm_local_init(fm_instance &q);

// The families of difftest_forms_everyday.cpp.
void fm_bit_vars(fm_instance &q);
void fm_bitfield_var(fm_instance &q);
void fm_union(fm_instance &q);
void fm_struct_array(fm_instance &q);
void fm_big_frame(fm_instance &q);
void fm_rom_table(fm_instance &q);
void fm_multi_dim(fm_instance &q);
void fm_switch_dense(fm_instance &q);
void fm_switch_sparse(fm_instance &q);

// The families of difftest_forms_later.cpp.
void fm_compound_literal(fm_instance &q);
void fm_bool(fm_instance &q);
void fm_designated(fm_instance &q);
void fm_bitfield_wide(fm_instance &q);
void fm_bit_ifs(fm_instance &q);
void fm_bit_bounds(fm_instance &q);
void fm_member_steps(fm_instance &q);
void fm_array_walks(fm_instance &q);
void fm_choice_args(fm_instance &q);
void fm_dead_calls(fm_instance &q);
void fm_const_ops(fm_instance &q);
void fm_once_calls(fm_instance &q);
void fm_first_stores(fm_instance &q);

// The families of difftest_forms_flow.cpp.
void fm_stir(fm_instance &q);
void fm_flow(fm_instance &q);
void fm_exprs(fm_instance &q);
void fm_aggregates(fm_instance &q);
void fm_bitfield_place(fm_instance &q);

// The families of difftest_forms_code.cpp.
void fm_volatile_order(fm_instance &q);
void fm_rom_edge(fm_instance &q);
void fm_bit_calls(fm_instance &q);
void fm_frame_pointers(fm_instance &q);
void fm_struct_odd(fm_instance &q);
void fm_switch_wide(fm_instance &q);
void fm_interrupt_shared(fm_instance &q);
void fm_pages(fm_instance &q);
void fm_counters(fm_instance &q);
void fm_copies(fm_instance &q);
void fm_products(fm_instance &q);

// The families of difftest_fields.cpp.
void fm_field_steps(fm_instance &q);
void fm_field_index(fm_instance &q);
// The family of difftest_banks.cpp.
void fm_bank_calls(fm_instance &q);

// The families of difftest_places.cpp.
void fm_const_places(fm_instance &q);
void fm_string_page(fm_instance &q);
