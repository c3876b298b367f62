// The record layer shared by the OMF-51 modules (omf51.cpp, eomf51.cpp)
// and the Holtek DBG module (holtek.cpp): checksummed records of a type
// byte, a little-endian 16-bit length (body plus checksum), the body and a
// checksum byte that makes the record's bytes sum to zero.
#pragma once

#include "egret.h"

#include <set>

namespace omf {

// A model symbol flag the OMF modules use: a procedure or label, not a
// variable; and the flag a writer sets on a symbol it has written.
const uint32_t SYMF_CODE = 4, SYMF_WRITTEN = 8;

// Record types of plain and extended OMF-51.
enum {
    REC_HEADER = 0x02, REC_END = 0x04, REC_CONTENT = 0x06, REC_FIXUP = 0x08, REC_SEGDEF = 0x0E,
    REC_SCOPE = 0x10, REC_DEBUG = 0x12, REC_PUBLIC = 0x16, REC_EXTERN = 0x18, REC_LIB_MODLOCS = 0x26,
    REC_LIB_MODNAME = 0x28, REC_LIB_DICT = 0x2A, REC_LIB_HEADER = 0x2C,
    REC_KEIL_TYPEDEF = 0x20, REC_KEIL_DEBUG = 0x22, REC_SOURCE = 0x24, REC_KEIL_INFO = 0x70,
};

// Scope Definition block types and Debug Items kinds.
enum { BLOCK_MODULE, BLOCK_DO, BLOCK_PROC, BLOCK_MODULE_END, BLOCK_DO_END, BLOCK_PROC_END };
enum { ITEM_LOCAL, ITEM_PUBLIC, ITEM_SEGMENT, ITEM_LINE };

struct record {
    long offset;                  // where the record starts in the file
    unsigned type;
    unsigned length;              // the length field: body plus checksum
    std::vector<uint8_t> body;    // without the checksum
};

enum read_status { READ_OK, READ_END, READ_BAD };

// Reads the next record. `report`: messages 1041 (short) and 1040
// (checksum), else quiet as in a probe. `prefix`: a 0xCB byte where a type
// is due is followed by three bytes that are passed over (Holtek DBG).
// With -v -v the record's bytes are listed.
read_status read_record(FILE *in, record &r, bool report, bool prefix);

// Reads the fields of a body without passing its end: once a read would
// pass it, `ok` turns false and every later read gives zeros.
struct cursor {
    const uint8_t *p, *end;
    bool ok = true;

    explicit cursor(const std::vector<uint8_t> &body) : p(body.data()), end(body.data() + body.size()) {}
    size_t left() const { return (size_t)(end - p); }
    bool take(size_t n)
    {
        if (!ok || left() < n)
            return ok = false;
        return true;
    }
    unsigned u8() { return take(1) ? *p++ : 0; }
    unsigned u16()
    {
        if (!take(2))
            return 0;
        unsigned v = read16_le(p);
        p += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!take(4))
            return 0;
        uint32_t v = read32_le(p);
        p += 4;
        return v;
    }
    // A length-prefixed name.
    std::string name()
    {
        unsigned n = u8();
        if (!take(n))
            return {};
        std::string s((const char *)p, n);
        p += n;
        return s;
    }
};

// Values that a field of the format cannot hold: counted while writing
// and reported once per output with the first of them, so a cut value is
// never written without a word.
struct cut_count {
    const char *what;             // "symbol values and addresses", ...
    unsigned bits;                // the field's width
    std::set<std::string> owners; // what the cut values belong to
    std::string first;
    unsigned long first_value = 0;

    cut_count(const char *what_cut, unsigned field_bits) : what(what_cut), bits(field_bits) {}
    // The value as the field holds it.
    unsigned fit(uint64_t v, const std::string &owner)
    {
        uint64_t mask = (1ull << bits) - 1;
        if (v > mask && owners.insert(owner).second && owners.size() == 1) {
            first = owner;
            first_value = (unsigned long)v;
        }
        return (unsigned)(v & mask);
    }
    void report(const char *output) const
    {
        if (!owners.empty())
            msg_report(1712, (unsigned)owners.size(), what, output, bits, first.c_str(), first_value);
    }
};

// The writer's open record and the record output itself.
struct writer {
    FILE *out = nullptr;
    unsigned type = 0;            // of the open record, 0 = none
    unsigned kind = 0;            // its item kind
    std::vector<uint8_t> body;
    // Records that must come before the open record whenever it is written
    // out (the extended writer's source names and type definitions).
    void (*prelude)(void *context) = nullptr;
    void *context = nullptr;
    // Symbol values, addresses and line numbers the 16-bit fields cut.
    cut_count addresses{"symbol values and addresses", 16};
    cut_count line_numbers{"line numbers", 16};

    // One whole record: type, length, body and checksum.
    void put(unsigned type, const std::vector<uint8_t> &body);
    // The prelude, then the open record when it holds anything.
    void flush();
    // Room for an item of `kind` in an open record of `type`: the open one
    // when it has that type and kind and its body has not passed 500
    // bytes, else a new one (the old one written out first) whose body
    // starts with the kind.
    std::vector<uint8_t> &item(unsigned type, unsigned kind);
    // Message 1712 for each kind of value that was cut.
    void report_cuts(const char *output) const;
};

// Appends a length-prefixed name: cut to `max` characters, upper-cased when
// asked.
void put_name(std::vector<uint8_t> &b, const std::string &name, size_t max, bool upper);
void put16(std::vector<uint8_t> &b, unsigned v);

// The segment type of a model segment, told by the first letter of its
// name (code C is 0, external data X 1, data D 2, indirect data I 3, bit
// B 4), and 5 for other letters or no segment.
unsigned segment_type(uint32_t segment);

// A model symbol's info byte: its segment type, and the variable bit
// unless the segment is CODE or the symbol is code.
unsigned symbol_info(const model_symbol *s);

// A file's block name: its name without the extension.
std::string block_name(const char *file_name);

// The shared reader and dump of both modules (extended: the 17-row table
// and the Keil records).
bool read_module(FILE *in, const char *name, bool extended);
bool dump_module(FILE *in, bool extended);
// Content records for [low, high) of the image, of at most 256 bytes each.
void write_content(writer &w, uint64_t low, uint64_t high, const char *output);

// A line as a Debug Items entry of kind 3 (segment id 0).
void put_line_item(writer &w, const model_file *f, const model_line *l);

// The plain module of both forms (extended: longer names, kept case, one
// leading '_' dropped from item names).
void write_plain(FILE *out, const char *output, bool extended);
// An extended item's name: one leading '_' dropped.
std::string debug_item_name(const char *name);
// An output's base name without directory and extension.
std::string output_block_name(const char *output);

// The name of a predefined type index, or null.
const char *predefined_type_name(unsigned index);

} // namespace omf
