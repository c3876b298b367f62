// What the units of the tester's programs of statement forms share (see
// difftest.h): an instance of a family, its declarations, the statements of
// its function and the values it must leave. difftest_forms.cpp holds the
// table of families and most of them; difftest_fields.cpp the bit-fields
// stepped and compared, and arrays of them indexed by their own fields.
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

// The families of difftest_fields.cpp.
void fm_field_steps(fm_instance &q);
void fm_field_index(fm_instance &q);
// The family of difftest_banks.cpp.
void fm_bank_calls(fm_instance &q);

// The family of difftest_places.cpp.
void fm_const_places(fm_instance &q);
