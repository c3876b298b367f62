// The DWARF dump: after the ELF dump has listed a file's headers, its
// DWARF 2 sections are decoded and listed. Every read goes through a
// cursor that knows where its section (or unit, or program) ends, so a
// zero or lying length, offset or count gives a numbered warning and the
// listing of that section stops; nothing is read past the file.
#include "egret.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

namespace {

struct section_row {
    const char *name, *description;
};

// The sections the dump knows, in the order of its table.
const section_row section_table[] = {
    {".debug_str", "string table"},          {".debug_abbrev", "abbreviation table"},
    {".debug_info", "debug contributions"},  {".debug_line", "line number information"},
    {".debug_frame", "call frame information"}, {".debug_pubnames", "name lookup table"},
    {".debug_pubtypes", "name lookup table"}, {".debug_aranges", "address range table"},
    {".debug_macinfo", "macro information"},  {".debug_loc", "location lists"},
    {".debug_ranges", "address ranges"},
};
// Indexes into both section_table and found, so the order of names here must match the table's
// rows; the assert below checks only that the counts agree, not the order.
enum { S_STR, S_ABBREV, S_INFO, S_LINE, S_FRAME, S_PUBNAMES, S_PUBTYPES, S_ARANGES, S_MACINFO, S_LOC, S_RANGES };
static_assert(std::size(section_table) == S_RANGES + 1, "one row per known section");

struct name_row {
    uint32_t value;
    const char *name;
};

// Searched linearly by name_of, so the order of rows does not matter; the lo_user and hi_user rows
// give the user-range bounds a name of their own, while values strictly between them fall through
// to the "(user-defined)" text.
const name_row tag_names[] = {
    {0x01, "array_type"}, {0x02, "class_type"}, {0x03, "entry_point"}, {0x04, "enumeration_type"},
    {0x05, "formal_parameter"}, {0x08, "imported_declaration"}, {0x0A, "label"}, {0x0B, "lexical_block"},
    {0x0D, "member"}, {0x0F, "pointer_type"}, {0x10, "reference_type"}, {0x11, "compile_unit"},
    {0x12, "string_type"}, {0x13, "structure_type"}, {0x15, "subroutine_type"}, {0x16, "typedef"},
    {0x17, "union_type"}, {0x18, "unspecified_parameters"}, {0x19, "variant"}, {0x1A, "common_block"},
    {0x1B, "common_inclusion"}, {0x1C, "inheritance"}, {0x1D, "inlined_subroutine"}, {0x1E, "module"},
    {0x1F, "ptr_to_member_type"}, {0x20, "set_type"}, {0x21, "subrange_type"}, {0x22, "with_stmt"},
    {0x23, "access_declaration"}, {0x24, "base_type"}, {0x25, "catch_block"}, {0x26, "const_type"},
    {0x27, "constant"}, {0x28, "enumerator"}, {0x29, "file_type"}, {0x2A, "friend"}, {0x2B, "namelist"},
    {0x2C, "namelist_item"}, {0x2D, "packed_type"}, {0x2E, "subprogram"}, {0x2F, "template_type_param"},
    {0x30, "template_value_param"}, {0x31, "thrown_type"}, {0x32, "try_block"}, {0x33, "variant_part"},
    {0x34, "variable"}, {0x35, "volatile_type"}, {0x4080, "lo_user"}, {0xFFFF, "hi_user"},
};
const name_row at_names[] = {
    {0x01, "sibling"}, {0x02, "location"}, {0x03, "name"}, {0x09, "ordering"}, {0x0B, "byte_size"},
    {0x0C, "bit_offset"}, {0x0D, "bit_size"}, {0x10, "stmt_list"}, {0x11, "low_pc"}, {0x12, "high_pc"},
    {0x13, "language"}, {0x15, "discr"}, {0x16, "discr_value"}, {0x17, "visibility"}, {0x18, "import"},
    {0x19, "string_length"}, {0x1A, "common_reference"}, {0x1B, "comp_dir"}, {0x1C, "const_value"},
    {0x1D, "containing_type"}, {0x1E, "default_value"}, {0x20, "inline"}, {0x21, "is_optional"},
    {0x22, "lower_bound"}, {0x25, "producer"}, {0x27, "prototyped"}, {0x2A, "return_addr"},
    {0x2C, "start_scope"}, {0x2E, "stride_size"}, {0x2F, "upper_bound"}, {0x31, "abstract_origin"},
    {0x32, "accessibility"}, {0x33, "address_class"}, {0x34, "artificial"}, {0x35, "base_types"},
    {0x36, "calling_convention"}, {0x37, "count"}, {0x38, "data_member_location"}, {0x39, "decl_column"},
    {0x3A, "decl_file"}, {0x3B, "decl_line"}, {0x3C, "declaration"}, {0x3D, "discr_list"},
    {0x3E, "encoding"}, {0x3F, "external"}, {0x40, "frame_base"}, {0x41, "friend"},
    {0x42, "identifier_case"}, {0x43, "macro_info"}, {0x44, "namelist_item"}, {0x45, "priority"},
    {0x46, "segment"}, {0x47, "specification"}, {0x48, "static_link"}, {0x49, "type"},
    {0x4A, "use_location"}, {0x4B, "variable_parameter"}, {0x4C, "virtuality"},
    {0x4D, "vtable_elem_location"}, {0x2000, "lo_user"}, {0x3FFF, "hi_user"},
};
const name_row form_names[] = {
    {0x01, "addr"}, {0x03, "block2"}, {0x04, "block4"}, {0x05, "data2"}, {0x06, "data4"}, {0x07, "data8"},
    {0x08, "string"}, {0x09, "block"}, {0x0A, "block1"}, {0x0B, "data1"}, {0x0C, "flag"}, {0x0D, "sdata"},
    {0x0E, "strp"}, {0x0F, "udata"}, {0x10, "ref_addr"}, {0x11, "ref1"}, {0x12, "ref2"}, {0x13, "ref4"},
    {0x14, "ref8"}, {0x15, "ref_udata"}, {0x16, "indirect"},
};
const name_row lns_names[] = {
    {1, "copy"}, {2, "advance_pc"}, {3, "advance_line"}, {4, "set_file"}, {5, "set_column"},
    {6, "negate_stmt"}, {7, "set_basic_block"}, {8, "const_add_pc"}, {9, "fixed_advance_pc"},
};
const name_row lne_names[] = {{1, "end_sequence"}, {2, "set_address"}, {3, "define_file"}};
const name_row cfa_names[] = {
    {0x00, "nop"}, {0x01, "set_loc"}, {0x02, "advance_loc1"}, {0x03, "advance_loc2"}, {0x04, "advance_loc4"},
    {0x05, "offset_extended"}, {0x06, "restore_extended"}, {0x07, "undefined"}, {0x08, "same_value"},
    {0x09, "register"}, {0x0A, "remember_state"}, {0x0B, "restore_state"}, {0x0C, "def_cfa"},
    {0x0D, "def_cfa_register"}, {0x0E, "def_cfa_offset"}, {0x1C, "lo_user"}, {0x3F, "hi_user"},
    {0x40, "advance_loc"}, {0x80, "offset"}, {0xC0, "restore"},
};
const name_row macinfo_names[] = {
    {1, "define"}, {2, "undef"}, {3, "start_file"}, {4, "end_file"}, {255, "vendor_ext"},
};
const name_row op_names[] = {
    {0x03, "addr"}, {0x06, "deref"}, {0x08, "const1u"}, {0x09, "const1s"}, {0x0A, "const2u"}, {0x0B, "const2s"},
    {0x0C, "const4u"}, {0x0D, "const4s"}, {0x0E, "const8u"}, {0x0F, "const8s"}, {0x10, "constu"}, {0x11, "consts"},
    {0x12, "dup"}, {0x13, "drop"}, {0x14, "over"}, {0x15, "pick"}, {0x16, "swap"}, {0x17, "rot"},
    {0x18, "xderef"}, {0x19, "abs"}, {0x1A, "and"}, {0x1B, "div"}, {0x1C, "minus"}, {0x1D, "mod"},
    {0x1E, "mul"}, {0x1F, "neg"}, {0x20, "not"}, {0x21, "or"}, {0x22, "plus"}, {0x23, "plus_uconst"},
    {0x24, "shl"}, {0x25, "shr"}, {0x26, "shra"}, {0x27, "xor"}, {0x28, "bra"}, {0x29, "eq"}, {0x2A, "ge"},
    {0x2B, "gt"}, {0x2C, "le"}, {0x2D, "lt"}, {0x2E, "ne"}, {0x2F, "skip"},
    {0x30, "lit0"}, {0x31, "lit1"}, {0x32, "lit2"}, {0x33, "lit3"}, {0x34, "lit4"}, {0x35, "lit5"},
    {0x36, "lit6"}, {0x37, "lit7"}, {0x38, "lit8"}, {0x39, "lit9"}, {0x3A, "lit10"}, {0x3B, "lit11"},
    {0x3C, "lit12"}, {0x3D, "lit13"}, {0x3E, "lit14"}, {0x3F, "lit15"}, {0x40, "lit16"}, {0x41, "lit17"},
    {0x42, "lit18"}, {0x43, "lit19"}, {0x44, "lit20"}, {0x45, "lit21"}, {0x46, "lit22"}, {0x47, "lit23"},
    {0x48, "lit24"}, {0x49, "lit25"}, {0x4A, "lit26"}, {0x4B, "lit27"}, {0x4C, "lit28"}, {0x4D, "lit29"},
    {0x4E, "lit30"}, {0x4F, "lit31"},
    {0x50, "reg0"}, {0x51, "reg1"}, {0x52, "reg2"}, {0x53, "reg3"}, {0x54, "reg4"}, {0x55, "reg5"},
    {0x56, "reg6"}, {0x57, "reg7"}, {0x58, "reg8"}, {0x59, "reg9"}, {0x5A, "reg10"}, {0x5B, "reg11"},
    {0x5C, "reg12"}, {0x5D, "reg13"}, {0x5E, "reg14"}, {0x5F, "reg15"}, {0x60, "reg16"}, {0x61, "reg17"},
    {0x62, "reg18"}, {0x63, "reg19"}, {0x64, "reg20"}, {0x65, "reg21"}, {0x66, "reg22"}, {0x67, "reg23"},
    {0x68, "reg24"}, {0x69, "reg25"}, {0x6A, "reg26"}, {0x6B, "reg27"}, {0x6C, "reg28"}, {0x6D, "reg29"},
    {0x6E, "reg30"}, {0x6F, "reg31"},
    {0x70, "breg0"}, {0x71, "breg1"}, {0x72, "breg2"}, {0x73, "breg3"}, {0x74, "breg4"}, {0x75, "breg5"},
    {0x76, "breg6"}, {0x77, "breg7"}, {0x78, "breg8"}, {0x79, "breg9"}, {0x7A, "breg10"}, {0x7B, "breg11"},
    {0x7C, "breg12"}, {0x7D, "breg13"}, {0x7E, "breg14"}, {0x7F, "breg15"}, {0x80, "breg16"}, {0x81, "breg17"},
    {0x82, "breg18"}, {0x83, "breg19"}, {0x84, "breg20"}, {0x85, "breg21"}, {0x86, "breg22"}, {0x87, "breg23"},
    {0x88, "breg24"}, {0x89, "breg25"}, {0x8A, "breg26"}, {0x8B, "breg27"}, {0x8C, "breg28"}, {0x8D, "breg29"},
    {0x8E, "breg30"}, {0x8F, "breg31"},
    {0x90, "regx"}, {0x91, "fbreg"}, {0x92, "bregx"}, {0x93, "piece"}, {0x94, "deref_size"},
    {0x95, "xderef_size"}, {0x96, "nop"}, {0xE0, "lo_user"}, {0xFF, "hi_user"},
};

// Binds one constant table to the prefix printed before its names and to the value range that
// name_of marks as user-defined.
struct family {
    const char *prefix;
    const name_row *rows;
    size_t count;
    // For example FORM below passes 1 and 0, so no value can satisfy low <= value <= high and
    // unknown forms are never called user-defined.
    uint32_t user_low, user_high;   // user range, none when low > high
};
const family TAG = {"TAG", tag_names, std::size(tag_names), 0x4080, 0xFFFF};
const family AT = {"AT", at_names, std::size(at_names), 0x2000, 0x3FFF};
const family FORM = {"FORM", form_names, std::size(form_names), 1, 0};
const family LNS = {"LNS", lns_names, std::size(lns_names), 1, 0};
const family LNE = {"LNE", lne_names, std::size(lne_names), 1, 0};
const family CFA = {"CFA", cfa_names, std::size(cfa_names), 0x1C, 0x3F};
const family MACINFO = {"MACINFO", macinfo_names, std::size(macinfo_names), 1, 0};
const family OP = {"OP", op_names, std::size(op_names), 0xE0, 0xFF};

// A constant's name, "DW_%s_%s" or bare with '_' shown as blanks.
std::string name_of(const family &f, uint64_t value, bool prefixed)
{
    // The first row with an equal value wins. For example name_of(TAG, 0x05, false) gives "formal
    // parameter" and name_of(TAG, 0x05, true) gives "DW_TAG_formal_parameter".
    for (size_t i = 0; i < f.count; i++)
        if (f.rows[i].value == value) {
            if (prefixed)
                return str_printf("DW_%s_%s", f.prefix, f.rows[i].name);
            std::string bare = f.rows[i].name;
            std::replace(bare.begin(), bare.end(), '_', ' ');
            return bare;
        }
    std::string text = str_printf("?? 0x%08lX", (unsigned long)value);
    if (f.user_low <= value && value <= f.user_high)
        text += " (user-defined)";
    return text;
}

// ---------------------------------------------------------------------------
// bounded reading
// ---------------------------------------------------------------------------

// A reader over [p, end): every read checks the end and marks the cursor
// bad instead of reading past it.
struct cursor {
    // start is the origin for offset() only; reads move p and never pass end. Callers may rebase
    // start to report offsets relative to some enclosing structure.
    const uint8_t *start, *p, *end;
    // Once set it stays set; only need() and string() set it, and every later read then returns
    // zero or an empty string.
    bool bad = false;

    cursor(const uint8_t *s, const uint8_t *e) : start(s), p(s), end(e) {}
    size_t offset() const { return (size_t)(p - start); }
    // Reporting zero when bad makes every "while (c.left())" loop in the dump stop after the first
    // failed read.
    size_t left() const { return bad ? 0 : (size_t)(end - p); }
    bool need(size_t n)
    {
        // On a short read p is moved to end as well, so the cursor's remaining bytes and its bad
        // flag agree.
        if (bad || (size_t)(end - p) < n) {
            bad = true;
            p = end;
            return false;
        }
        return true;
    }
    uint64_t u8() { return need(1) ? *p++ : 0; }
    uint64_t u16()
    {
        if (!need(2))
            return 0;
        uint16_t v = byteorder_read16(p);
        p += 2;
        return v;
    }
    uint64_t u32()
    {
        if (!need(4))
            return 0;
        uint32_t v = byteorder_read32(p);
        p += 4;
        return v;
    }
    uint64_t u64()
    {
        if (!need(8))
            return 0;
        uint64_t v = byteorder_read64(p);
        p += 8;
        return v;
    }
    // Widths other than 1, 2, 4 or 8 return zero without consuming bytes or marking the cursor
    // bad; callers check the width first where it comes from the file.
    uint64_t sized(unsigned n) { return n == 1 ? u8() : n == 2 ? u16() : n == 4 ? u32() : n == 8 ? u64() : 0; }
    // The library read gets end as its limit and moves q past the number; this method itself never
    // sets bad, so a truncated number leaves the flag as it was.
    uint64_t uleb()
    {
        if (bad)
            return 0;
        const uint8_t *q = p;
        uint64_t v = leb128_read_unsigned(&q, end);
        p = q;
        return v;
    }
    int64_t sleb()
    {
        if (bad)
            return 0;
        const uint8_t *q = p;
        int64_t v = leb128_read_signed(&q, end);
        p = q;
        return v;
    }
    std::string string()
    {
        if (bad)
            return "";
        // Searches only up to end; a string with no terminator inside the range marks the cursor
        // bad instead of running into whatever follows.
        const uint8_t *z = (const uint8_t *)memchr(p, 0, (size_t)(end - p));
        if (!z) {
            bad = true;
            p = end;
            return "";
        }
        // The returned text excludes the terminator while p moves past it, so consecutive calls
        // read consecutive strings.
        std::string s((const char *)p, (size_t)(z - p));
        p = z + 1;
        return s;
    }
    void skip(uint64_t n)
    {
        // A 64-bit count larger than the address space is clamped before need(), which then fails
        // on it, so a lying length marks the cursor bad instead of wrapping the pointer.
        if (need((size_t)std::min<uint64_t>(n, SIZE_MAX)))
            p += n;
    }
};

// One per row of section_table: present and the offset and size come from the ELF section list,
// bytes only from read_section once the range has been checked against the file.
struct found_section {
    bool present = false;
    uint64_t offset = 0, size = 0;
    const uint8_t *bytes = nullptr;   // null until read (or when unreadable)
};

// Module state shared by every dump below; dwarf_dump resets it at the start of each file.
found_section found[std::size(section_table)];
// Filled by attribute_value while .debug_info is listed; being a set, each line program is listed
// once and in ascending offset order, however many units name it.
std::set<uint64_t> line_offsets;   // DW_AT_stmt_list values met
// The address size of the last unit of ".debug_info" that had a valid one:
// the sections without one of their own (call frames, location lists) use it.
unsigned unit_address_size = 4;

// Returns false both when the section is absent (silently) and when its range lies outside the
// file (with warning 666); the dumpers rely on bytes being set only on true.
bool read_section(const std::vector<uint8_t> &file, int k)
{
    found_section &s = found[k];
    if (!s.present)
        return false;
    // Written as a subtraction so offset plus size cannot overflow: with a 100-byte file, offset
    // 90 and size 20 fail since 20 > 100 - 90.
    if (s.offset > file.size() || s.size > file.size() - s.offset) {
        msg_report(666, section_table[k].name, section_table[k].description);
        return false;
    }
    s.bytes = file.data() + s.offset;
    return true;
}

void heading(int k)
{
    const char *name = section_table[k].name;
    printf("\n\n%c%s (%s):\n", toupper((unsigned char)name[0]), name + 1, section_table[k].description);
}

// ---------------------------------------------------------------------------
// strings and abbreviations
// ---------------------------------------------------------------------------

void dump_strings()
{
    // Lists each NUL-terminated string with its offset in the section, which is the offset a strp
    // attribute refers to.
    heading(S_STR);
    cursor c(found[S_STR].bytes, found[S_STR].bytes + found[S_STR].size);
    while (c.left()) {
        size_t at = c.offset();
        std::string s = c.string();
        // Trailing bytes with no terminator end the listing without a warning.
        if (c.bad)
            break;
        printf("0x%08lX: \"%s\"\n", (unsigned long)at, s.c_str());
    }
}

// One abbreviation: the tag, the raw children byte (1 yes, 0 no, anything else shown as '?'), and
// the (attribute, form) pairs in the order their values appear in a DIE.
struct abbrev {
    uint64_t tag;
    uint8_t children;
    std::vector<std::pair<uint64_t, uint64_t>> attrs;
};

// The abbreviations of the set at `offset`, by code.
std::map<uint64_t, abbrev> read_abbrevs(uint64_t offset, bool list)
{
    // In list mode the whole section from offset is printed, one set after another; otherwise
    // reading stops at the zero code that ends the one set a unit uses.
    std::map<uint64_t, abbrev> out;
    const found_section &s = found[S_ABBREV];
    // An offset at or past the section end gives an empty map, so every DIE of that unit then
    // fails its code lookup.
    if (offset >= s.size)
        return out;
    cursor c(s.bytes + offset, s.bytes + s.size);
    while (c.left()) {
        // Shown relative to the section start, not to the set being read.
        size_t at = c.offset() + (size_t)offset;
        uint64_t code = c.uleb();
        if (code == 0) {
            if (!list)
                break;   // the end of this unit's set
            continue;
        }
        abbrev a;
        a.tag = c.uleb();
        // The children flag is a single byte, not a LEB128 number.
        a.children = (uint8_t)c.u8();
        for (;;) {
            uint64_t at_name = c.uleb(), form = c.uleb();
            // An attribute list ends at a (0, 0) pair; a failed read ends it as well, and the
            // check below then drops the half-read entry.
            if (c.bad || (at_name == 0 && form == 0))
                break;
            a.attrs.push_back({at_name, form});
        }
        if (c.bad)
            break;
        if (list) {
            printf("\n@ 0x%08lX\n%5.5lu(%c): %s\n", (unsigned long)at, (unsigned long)code,
                   a.children == 1 ? 'Y' : a.children == 0 ? 'N' : '?', name_of(TAG, a.tag, true).c_str());
            for (const auto &[n, f] : a.attrs)
                printf("          %-30s %s\n", name_of(AT, n, true).c_str(), name_of(FORM, f, true).c_str());
        }
        // emplace keeps the first entry when a code repeats, so a later duplicate in the same
        // range is ignored.
        out.emplace(code, a);
    }
    return out;
}

// ---------------------------------------------------------------------------
// debug information
// ---------------------------------------------------------------------------

std::string address_text(uint64_t v, unsigned size)
{
    // The hex width follows the unit's address size; sizes 8 and any other use the 64-bit form.
    switch (size) {
    case 1: return str_printf("0x%02X", (unsigned)v);
    case 2: return str_printf("0x%04X", (unsigned)v);
    case 4: return str_printf("0x%08lX", (unsigned long)v);
    default: return str_printf("0x%08llX", (unsigned long long)v);
    }
}

// The value of one attribute; false when the form is unknown (the rest of
// the DIE cannot be found then).
bool attribute_value(cursor &c, uint64_t form, unsigned address_size, uint64_t attribute, std::string &out,
                     int depth = 0)
{
    // The cases are DWARF 2 form codes (see form_names); each consumes exactly that form's bytes
    // so the next attribute starts in the right place.
    switch (form) {
    case 0x01:
    // addr and ref_addr are both read at the unit's address size.
    case 0x10: out += address_text(c.sized(address_size), address_size); break;
    case 0x0B:
    case 0x11: out += str_printf("0x%02X", (unsigned)c.u8()); break;
    // For block forms only the length is printed; the contents are skipped, and a length past the
    // end marks the cursor bad so the function returns false.
    case 0x03: {
        uint64_t n = c.u16();
        c.skip(n);
        out += str_printf("0x%04llX", (unsigned long long)n);
        break;
    }
    case 0x04: {
        uint64_t n = c.u32();
        c.skip(n);
        out += str_printf("0x%08llX", (unsigned long long)n);
        break;
    }
    case 0x05:
    case 0x12: out += str_printf("0x%04X", (unsigned)c.u16()); break;
    case 0x06:
    // data4 and ref4 share the 4-byte read; under the stmt_list attribute (0x10) the value is an
    // offset into .debug_line and is kept for dump_lines.
    case 0x13: {
        uint64_t v = c.u32();
        if (attribute == 0x10 && !c.bad)
            line_offsets.insert(v);
        out += str_printf("0x%08lX", (unsigned long)v);
        break;
    }
    case 0x07:
    case 0x14: out += str_printf("0x%08llX", (unsigned long long)c.u64()); break;
    case 0x08: out += "\"" + c.string() + "\""; break;
    case 0x09: {
        uint64_t n = c.uleb();
        c.skip(n);
        out += str_printf("0x%04llX", (unsigned long long)n);
        break;
    }
    case 0x0A: {
        uint64_t n = c.u8();
        c.skip(n);
        out += str_printf("0x%02llX", (unsigned long long)n);
        break;
    }
    case 0x0C: out += c.u8() ? "true" : "false"; break;
    case 0x0D: out += str_printf("%lld", (long long)c.sleb()); break;
    case 0x0E: {
        uint64_t at = c.u32();
        const found_section &s = found[S_STR];
        // Prints the string only when .debug_str was read, the offset is inside it and a
        // terminator follows before the section end; otherwise the offset is shown as invalid and
        // listing goes on.
        if (s.bytes && at < s.size && memchr(s.bytes + at, 0, s.size - at))
            out += str_printf("\"%s\"", (const char *)s.bytes + at);
        else
            out += str_printf("?? Invalid string table offset: 0x%08lX", (unsigned long)at);
        break;
    }
    case 0x0F: out += str_printf("%llu", (unsigned long long)c.uleb()); break;
    case 0x15: out += str_printf("0x%08llX", (unsigned long long)c.uleb()); break;
    // The real form is stored as a ULEB128 in the DIE itself; its name is printed before its
    // value.
    case 0x16: {
        uint64_t inner = c.uleb();
        out += name_of(FORM, inner, false) + ": ";
        // An indirect form naming indirect again gives false, so the rest of the DIE is not
        // listed.
        if (depth > 4 || inner == 0x16)
            return false;   // an indirect form naming itself
        return attribute_value(c, inner, address_size, attribute, out, depth + 1);
    }
    default: out += str_printf("?? Unknown form 0x%lX", (unsigned long)form); return false;
    }
    // A value that ran past the unit's end also returns false, because the next attribute's
    // position is then unknown.
    return !c.bad;
}

// Walks the unit's DIE tree in order: each DIE's code selects an abbreviation, whose forms say how
// many bytes each attribute takes, so one wrong size stops the unit.
void dump_unit_dies(cursor &c, const std::map<uint64_t, abbrev> &abbrevs, unsigned address_size, size_t unit_start)
{
    // Nesting depth, used for indentation: a DIE whose abbreviation has children opens a level and
    // a zero code closes one.
    int level = 0;
    bool garbage = false;
    while (c.left()) {
        size_t at = c.offset();
        uint64_t code = c.uleb();
        // A zero code at depth 0 ends the unit's tree; the bytes after it are checked once,
        // warning 662 is reported on the first nonzero byte, and listing of this unit stops.
        if (code == 0) {
            if (level == 0) {
                // Padding after the unit's DIEs must be zero.
                if (!garbage)
                    while (c.left())
                        if (c.u8()) {
                            msg_report(662);
                            garbage = true;
                            break;
                        }
                break;
            }
            // At depth above 0 the null entry ends a sibling list; it is shown only at verbosity 4
            // or more.
            if (settings.verbose >= 4)
                printf("%*s+<NULL ENTRY>\n", 2 * level, "");
            level--;
            continue;
        }
        // An unknown code means the DIE's size is unknown, so warning 658 is reported and the rest
        // of this unit is not listed; the next unit is still listed.
        auto a = abbrevs.find(code);
        if (a == abbrevs.end()) {
            msg_report(658);
            return;
        }
        // Two offsets are shown: from the unit header, because start was rebased by dump_info, and
        // from the section start. For a unit at 0x40 and a DIE 11 bytes in, this prints "@ 0xB
        // (0x4B)".
        printf("%*s+%s (%lu) @ 0x%lX (0x%lX)\n", 2 * level, "", name_of(TAG, a->second.tag, false).c_str(),
               (unsigned long)code, (unsigned long)at, (unsigned long)(unit_start + at));
        for (const auto &[name, form] : a->second.attrs) {
            std::string value;
            bool ok = attribute_value(c, form, address_size, name, value);
            printf("%*s %s[%s] = %s\n", 2 * level, "", name_of(AT, name, false).c_str(),
                   name_of(FORM, form, false).c_str(), value.c_str());
            // The attribute is printed before the check so the partial value shows where decoding
            // went wrong; warning 1657 carries the DIE's offset within the unit.
            if (!ok) {
                msg_report(1657, (unsigned long)at);
                return;
            }
        }
        // Any nonzero children byte opens a level, including values the listing shows as '?'.
        if (a->second.children)
            level++;
    }
}

// Walks the units one after another; each unit's declared length bounds its own cursor, so a
// damaged unit cannot move the start of the next one.
void dump_info()
{
    heading(S_INFO);
    const found_section &s = found[S_INFO];
    cursor c(s.bytes, s.bytes + s.size);
    for (int number = 1; c.left(); number++) {
        size_t start = c.offset();
        printf("\nCompilation Unit %d @ 0x%08lX\n", number, (unsigned long)start);
        // The 32-bit unit length counts the bytes after this field.
        uint64_t length = c.u32();
        // 7 is the rest of the header: a 2-byte version, a 4-byte abbreviation offset and a 1-byte
        // address size. A bad length stops the whole section, since the next unit's start is then
        // unknown.
        if (c.bad || length < 7 || length > c.left()) {
            msg_report(659, (unsigned long)length);
            return;
        }
        // The outer cursor moves past the unit before the unit is decoded, so the checks below can
        // skip to the next unit with continue.
        cursor unit(c.p, c.p + length);
        c.skip(length);
        uint64_t version = unit.u16(), abbrev_offset = unit.u32();
        unsigned address_size = (unsigned)unit.u8();
        printf("size=%lu ver=0x%04X abbrev offset=0x%08lX, addrsize=%u\n\n", (unsigned long)length,
               (unsigned)version, (unsigned long)abbrev_offset, address_size);
        // .debug_abbrev was read before this runs, so its size is valid here; an offset outside it
        // skips this unit.
        if (abbrev_offset >= found[S_ABBREV].size) {
            msg_report(660, (unsigned long)found[S_ABBREV].size);
            continue;
        }
        if (address_size != 1 && address_size != 2 && address_size != 4 && address_size != 8) {
            msg_report(661, address_size);
            continue;
        }
        // Kept for the frame, location-list and expression dumps, which carry no address size of
        // their own; the last valid unit's value wins.
        unit_address_size = address_size;
        // The DIE offsets count from the unit's header.
        cursor dies(unit.p, unit.end);
        dies.start = s.bytes + start;
        // The abbreviation set is read again for each unit, even when several units share one
        // offset.
        dump_unit_dies(dies, read_abbrevs(abbrev_offset, false), address_size, start);
    }
}

// ---------------------------------------------------------------------------
// line programs
// ---------------------------------------------------------------------------

struct line_row {
    // The statement number that emitted the row, shown in the matrix's first column.
    size_t opcode;
    uint64_t address, file;
    int64_t line;
    long column;
    bool is_stmt, basic_block;
};

// Zero prints as "0" rather than as the epoch.
std::string time_text(uint64_t t)
{
    time_t when = (time_t)t;
    // ctime's result ends in a newline, which the loop below strips.
    std::string text = t ? ctime(&when) : "0";
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

void print_matrix(const std::vector<line_row> &rows)
{
    printf("\nGenerated line number matrix:\n\nstmt    address   file        line        column      is_stmt      "
           "basic_block\n");
    for (const line_row &r : rows)
        printf("%5.5lu:  %016llX  %-10lu  %-10lld  %-10ld  %-5s        %-5s\n", (unsigned long)r.opcode,
               (unsigned long long)r.address, (unsigned long)r.file, (long long)r.line, r.column,
               r.is_stmt ? "true" : "false", r.basic_block ? "true" : "false");
}

// Runs one statement program on the line-number state machine.
void run_program(cursor &c, int64_t line_base, uint64_t line_range, uint64_t opcode_base,
                 const std::vector<uint64_t> &lengths, bool default_is_stmt, uint64_t min_length)
{
    line_row st = {0, 0, 1, 1, 0, default_is_stmt, false};
    std::vector<line_row> rows;
    long sequence = 0;
    bool open = false;
    // number counts statements across the whole program, not per sequence; a new sequence heading
    // is printed before the first opcode after an end_sequence.
    for (size_t number = 1; c.left(); number++) {
        if (!open) {
            printf("\n\nStatement program sequence %ld\n\n", ++sequence);
            open = true;
        }
        uint64_t op = c.u8();
        printf("%5.5lu:  ", (unsigned long)number);
        bool emit = false, ended = false;
        // Special opcode: the adjusted value splits into an address step and a line step. With
        // opcode_base 10, line_base -5, line_range 14, opcode 75 gives adjusted 65, address +65/14
        // = 4 (times min_length) and line -5 + 65%14 = +4.
        if (op >= opcode_base) {
            // A line_range of zero is guarded so the division cannot trap; both steps then use
            // zero for the quotient and remainder.
            uint64_t adjusted = op - opcode_base;
            uint64_t advance = line_range ? adjusted / line_range : 0;
            int64_t delta = line_base + (int64_t)(line_range ? adjusted % line_range : 0);
            st.address += advance * min_length;
            st.line += delta;
            printf("%-24s", str_printf("SPECIAL(line=%lld, addr=%lld)", (long long)delta,
                                        (long long)(advance * min_length)).c_str());
            emit = true;
        } else if (op == 0) {
            // Extended opcode: a ULEB128 length counting the sub-opcode and its operands. A zero
            // length is reported as 640 and the following byte is read as the next opcode.
            uint64_t length = c.uleb();
            if (length == 0) {
                printf("%-24s\n", "??");
                msg_report(640);
                continue;
            }
            // The sub-opcode is read from a cursor limited to the declared length, and the outer
            // cursor skips the full length below, so a mis-sized operand cannot shift later
            // statements.
            cursor ext(c.p, c.p + std::min<uint64_t>(length, c.left()));
            if (length > c.left()) {
                msg_report(642);
                c.skip(c.left());
                break;
            }
            c.skip(length);
            uint64_t sub = ext.u8();
            printf("%-24s", name_of(LNE, sub, true).c_str());
            if (sub == 1) {
                emit = ended = true;
            } else if (sub == 2) {
                // The operand width is the length minus the sub-opcode byte: length 5 gives a
                // 4-byte address. Other widths leave the address unchanged and report 641.
                uint64_t n = length - 1;
                if (n != 1 && n != 2 && n != 4 && n != 8)
                    msg_report(641, (long)n);
                else
                    st.address = ext.sized((unsigned)n);
                printf(": 0x%016llX", (unsigned long long)st.address);
            } else if (sub == 3) {
                std::string name = ext.string();
                uint64_t dir = ext.uleb(), time = ext.uleb(), size = ext.uleb();
                printf(": \"%s\" dir: %5lu, time: %s (0x%08lX), %lu %s\n", name.c_str(), (unsigned long)dir,
                       time_text(time).c_str(), (unsigned long)time, (unsigned long)size, size == 1 ? "byte" : "bytes");
            }
            // A define_file or set_address operand that runs past the declared length is reported
            // but does not stop the program.
            if (ext.bad)
                msg_report(643);
        } else {
            printf("%-24s", name_of(LNS, op, true).c_str());
            switch (op) {
            case 1: emit = true; break;
            case 2:
                st.address += c.uleb() * min_length;
                printf(": 0x%016llX", (unsigned long long)st.address);
                break;
            case 3: {
                int64_t d = c.sleb();
                st.line += d;
                printf(": %lld", (long long)d);
                break;
            }
            case 4:
                st.file = c.uleb();
                printf(": %llu", (unsigned long long)st.file);
                break;
            case 5: {
                uint64_t column = c.uleb();
                st.column = (long)column;
                printf(": %llu", (unsigned long long)column);
                break;
            }
            case 6: st.is_stmt = !st.is_stmt; break;
            case 7: st.basic_block = true; break;
            // const_add_pc adds the address step of special opcode 255. With opcode_base 10 and
            // line_range 14 that is (255 - 10) / 14 = 17 units of min_length.
            case 8:
                st.address += line_range ? (255 - opcode_base) / line_range * min_length : 0;
                break;
            case 9:
                // fixed_advance_pc's 2-byte operand is added as it stands, not scaled by
                // min_length.
                st.address += c.u16();
                printf(": 0x%016llX", (unsigned long long)st.address);
                break;
            // A standard opcode with no case here has its ULEB128 operands skipped, using the
            // count the header gave for it; lengths has opcode_base - 1 entries and index op - 1.
            default: {
                uint64_t n = op - 1 < lengths.size() ? lengths[op - 1] : 0;
                printf(": %llu args", (unsigned long long)n);
                for (uint64_t i = 0; i < n && c.left(); i++)
                    c.uleb();
                break;
            }
            }
        }
        printf("\n");
        // Copy, special opcodes and end_sequence append a row; basic_block is cleared after each
        // row.
        if (emit) {
            st.opcode = number;
            rows.push_back(st);
            st.basic_block = false;
        }
        // end_sequence prints the rows gathered since the last one and resets the registers.
        if (ended) {
            print_matrix(rows);
            rows.clear();
            st = {0, 0, 1, 1, 0, default_is_stmt, false};
            open = false;
        }
    }
}

// The caller has checked that offset lies inside .debug_line; the program's own length then bounds
// everything read here.
void dump_line_program(uint64_t offset)
{
    const found_section &s = found[S_LINE];
    cursor c(s.bytes + offset, s.bytes + s.size);
    // The unit length counts the bytes after this field; it must fit in the section and be at
    // least 14 bytes.
    uint64_t length = c.u32();
    if (length > c.left()) {
        msg_report(649, (unsigned long)length);
        return;
    }
    if (length < 14) {
        msg_report(644, (unsigned long)length);
        return;
    }
    cursor program(c.p, c.p + length);
    uint64_t version = program.u16(), header_length = program.u32();
    // header_length counts from here, just past its own field, to the first statement; the check
    // below compares it with what was actually read.
    const uint8_t *header_start = program.p;
    uint64_t min_length = program.u8();
    bool default_is_stmt = program.u8() != 0;
    // line_base is a signed byte, so 0xFB is read as -5.
    int64_t line_base = (int8_t)program.u8();
    uint64_t line_range = program.u8(), opcode_base = program.u8();
    printf("size=%lu ver=%u prolog=%lu\n", (unsigned long)length, (unsigned)version, (unsigned long)header_length);
    printf("min_len=%u def_stmt=%s line_base=%d line_range=%u opcode_base=%u\n", (unsigned)min_length,
           default_is_stmt ? "true" : "false", (int)line_base, (unsigned)line_range, (unsigned)opcode_base);
    // With an opcode base of zero no opcode could be a standard one, so the program is not run.
    if (opcode_base == 0) {
        msg_report(645);
        return;
    }
    std::vector<uint64_t> lengths;
    printf("opcode lengths:");
    // One operand count for each standard opcode 1 .. opcode_base - 1.
    for (uint64_t i = 1; i < opcode_base; i++) {
        lengths.push_back(program.u8());
        printf(" %u", (unsigned)lengths.back());
    }
    printf("\nIncludes:\n");
    long count = 0;
    // The include directories end at an empty string; each is numbered from 1.
    for (;;) {
        std::string dir = program.string();
        if (program.bad || dir.empty())
            break;
        printf("%5ld.  \"%s\"\n", ++count, dir.c_str());
    }
    if (!count)
        printf("        None\n");
    printf("Files:\n");
    count = 0;
    // Each file entry is a name followed by ULEB128 directory index, modification time and size;
    // an empty name ends the table.
    for (;;) {
        std::string name = program.string();
        if (program.bad || name.empty())
            break;
        uint64_t dir = program.uleb(), time = program.uleb(), size = program.uleb();
        printf("%5ld.  \"%s\"\n           dir: %5lu, time: %s (0x%08lX), %lu %s\n", ++count, name.c_str(),
               (unsigned long)dir, time_text(time).c_str(), (unsigned long)time, (unsigned long)size,
               size == 1 ? "byte" : "bytes");
    }
    if (!count)
        printf("        None\n");
    // Bytes read since the header_length field, compared with the value that field declared.
    uint64_t read = (uint64_t)(program.p - header_start);
    if (program.bad) {
        msg_report(646);
        return;
    }
    // On a mismatch warning 647 is given, and when the declared header still fits in the program
    // the statements start where it says. For example, a declared 30 against 28 read moves the
    // start 2 bytes on.
    if (read != header_length) {
        msg_report(647, (int)header_length, (int)read);
        // The statements start where the header says they do.
        if (header_length > (uint64_t)(program.end - header_start))
            return;
        program.p = header_start + header_length;
    }
    // A minimum instruction length of zero is passed as 1, so address advances are never all zero.
    run_program(program, line_base, line_range, opcode_base, lengths, default_is_stmt, min_length ? min_length : 1);
}

// Lists only the line programs some unit referred to through stmt_list, not every byte of
// .debug_line, in ascending offset order.
void dump_lines()
{
    heading(S_LINE);
    unsigned group = 0;
    for (uint64_t offset : line_offsets) {
        printf("\nGroup %u @ 0x%08lX\n\n", ++group, (unsigned long)offset);
        // An offset outside the section is reported as 648 and skipped; the other groups are still
        // listed.
        if (offset >= found[S_LINE].size) {
            msg_report(648, (unsigned long)offset);
            continue;
        }
        dump_line_program(offset);
    }
}

// ---------------------------------------------------------------------------
// name lookup and address range tables
// ---------------------------------------------------------------------------

void dump_pubnames()
{
    // .debug_pubtypes is not listed here; dwarf_dump reads it but has no listing of its own for
    // it.
    heading(S_PUBNAMES);
    const found_section &s = found[S_PUBNAMES];
    cursor c(s.bytes, s.bytes + s.size);
    for (int number = 1; c.left(); number++) {
        printf("\nSet %d @ 0x%08lX\n", number, (unsigned long)c.offset());
        uint64_t length = c.u32();
        // A set must hold at least 16 bytes after its length field and fit in what is left;
        // otherwise warning 663 stops the section.
        if (length < 20 - 4 || length > c.left()) {
            msg_report(663, (unsigned long)length);
            return;
        }
        cursor set(c.p, c.p + length);
        c.skip(length);
        uint64_t version = set.u16(), offset = set.u32(), size = set.u32();
        printf("size=%lu, ver=%u, offs=0x%08lX, debug size=%lu\n", (unsigned long)length, (unsigned)version,
               (unsigned long)offset, (unsigned long)size);
        // Entries are a 4-byte DIE offset and a name; a zero offset ends the set, and the outer
        // cursor has already moved past the set's declared length.
        while (set.left()) {
            uint64_t die = set.u32();
            if (die == 0 || set.bad)
                break;
            printf("  0x%08lX: \"%s\"\n", (unsigned long)die, set.string().c_str());
        }
    }
}

// Each set gives the address ranges of one unit, as (address, length) tuples shown as start..end.
void dump_aranges()
{
    heading(S_ARANGES);
    const found_section &s = found[S_ARANGES];
    cursor c(s.bytes, s.bytes + s.size);
    for (int number = 1; c.left(); number++) {
        size_t start = c.offset();
        printf("\nSet %d @ 0x%08lX\n", number, (unsigned long)start);
        uint64_t length = c.u32();
        // At least 6 bytes must follow the length field, and the set must fit in the section;
        // otherwise warning 664 stops the section.
        if (length < 10 - 4 || length > c.left()) {
            msg_report(664, (unsigned long)length);
            return;
        }
        cursor set(c.p, c.p + length);
        c.skip(length);
        uint64_t version = set.u16(), offset = set.u32();
        unsigned address_size = (unsigned)set.u8(), segment_size = (unsigned)set.u8();
        printf("size=%lu, ver=%u, offs=0x%08lX addrsize=%u, segsize=%u%s\n", (unsigned long)length,
               (unsigned)version, (unsigned long)offset, address_size, segment_size, segment_size ? "" : " (flat)");
        if (address_size != 1 && address_size != 2 && address_size != 4 && address_size != 8) {
            msg_report(661, address_size);
            continue;
        }
        // Bytes from the start of the set's length field to the first byte after the header.
        size_t header = set.offset() + 4;
        // Padding that aligns the first tuple to twice the address size, counted from the section
        // start. For a set at 0 with address size 4, the header ends at 12 and 12 % 8 = 4, so 4
        // bytes are skipped and the tuples start at 16.
        size_t pad = (2 * address_size - (start + header) % (2 * address_size)) % (2 * address_size);
        set.skip(pad);
        while (set.left()) {
            // Both members of a tuple have the set's address size; a (0, 0) pair ends the set.
            uint64_t address = set.sized(address_size), size = set.sized(address_size);
            if (set.bad || (address == 0 && size == 0))
                break;
            printf("  0x%08llX..0x%08llX\n", (unsigned long long)address, (unsigned long long)(address + size));
        }
    }
}

// ---------------------------------------------------------------------------
// call frames, macros and location lists
// ---------------------------------------------------------------------------

struct cie_info {
    // Defaults used when an FDE's CIE cannot be found: factors of 1 list the operands unscaled.
    uint64_t code_align = 1;
    int64_t data_align = 1;
};

// The instructions of one entry; `location` is null in a CIE. False when an
// unknown instruction ends them.
bool dump_cfa_instructions(cursor &c, const cie_info &cie, uint64_t *location)
{
    // Runs until the entry's cursor is used up; a truncated operand leaves the cursor bad with
    // true returned, and the caller checks for it.
    while (c.left()) {
        // The top two bits select advance_loc, offset or restore, whose register or delta sits in
        // the low six bits; when they are zero the whole byte is the opcode.
        unsigned op = (unsigned)c.u8(), low = op & 0x3F, primary = op & 0xC0;
        // Only opcodes up to 0x0E are decoded, so the user range 0x1C..0x3F is rejected here too,
        // because its operand shapes are unknown.
        if (!primary && low > 0x0E) {
            msg_report(650, (unsigned long)op);
            return false;
        }
        printf("        %s", name_of(CFA, primary ? primary : op, true).c_str());
        std::string operands;
        uint64_t delta = 0;
        bool advance = false;
        switch (primary ? primary : op) {
        case 0x40: delta = low, advance = true; break;
        // The offset is a factored ULEB128 multiplied by the CIE's data alignment, so an alignment
        // of -4 and an operand of 2 print -8.
        case 0x80: operands = str_printf("(r%u, %lld", low, (long long)((int64_t)c.uleb() * cie.data_align)); break;
        case 0xC0: operands = str_printf("(r%u", low); break;
        case 0x01: {
            // set_loc is read at the last unit's address size and, in an FDE, replaces the running
            // location.
            uint64_t to = c.sized(unit_address_size);
            operands = str_printf("(0x%08llX", (unsigned long long)to);
            if (location)
                *location = to;
            break;
        }
        case 0x02: delta = c.u8(), advance = true; break;
        case 0x03: delta = c.u16(), advance = true; break;
        case 0x04: delta = c.u32(), advance = true; break;
        case 0x05: {
            uint64_t reg = c.uleb();
            operands = str_printf("(r%llu, %lld", (unsigned long long)reg, (long long)((int64_t)c.uleb() * cie.data_align));
            break;
        }
        case 0x06: case 0x07: case 0x08: case 0x0D:
            operands = str_printf("(r%llu", (unsigned long long)c.uleb());
            break;
        case 0x09: {
            uint64_t reg = c.uleb();
            operands = str_printf("(r%llu, r%llu", (unsigned long long)reg, (unsigned long long)c.uleb());
            break;
        }
        case 0x0C: {
            uint64_t reg = c.uleb();
            operands = str_printf("(r%llu, %lld", (unsigned long long)reg, (long long)c.uleb());
            break;
        }
        case 0x0E: operands = str_printf("(%lld", (long long)c.uleb()); break;
        default: break;   // nop, remember_state, restore_state
        }
        // Every advance is scaled by the code alignment: with code_align 4, advance_loc with low
        // bits 3 moves the location by 12.
        if (advance) {
            delta *= cie.code_align;
            operands = str_printf("(%llu", (unsigned long long)delta);
        }
        if (!operands.empty())
            printf("%s)", operands.c_str());
        // Only FDEs track a location; in a CIE the scaled delta is printed alone.
        if (advance && location) {
            *location += delta;
            printf(", loc -> 0x%08llX", (unsigned long long)*location);
        }
        printf("\n");
    }
    return true;
}

// Two passes over the section: a prescan that records each CIE's alignment factors by offset, then
// the listing, where each FDE looks its CIE up by the pointer it carries.
void dump_frame()
{
    heading(S_FRAME);
    const found_section &s = found[S_FRAME];
    cursor c(s.bytes, s.bytes + s.size);
    // Keyed by the offset of the CIE's length field, which is the value an FDE's CIE pointer must
    // match.
    std::map<uint64_t, cie_info> cies;   // by offset, those read so far and before
    // The CIEs first, so an FDE may point at one after it.
    for (cursor scan = c; scan.left() >= 8;) {
        // The prescan stops quietly at a bad length; the listing pass below reports it as warning
        // 657.
        size_t at = scan.offset();
        uint64_t length = scan.u32();
        if (length > scan.left())
            break;
        cursor entry(scan.p, scan.p + length);
        scan.skip(length);
        // A CIE is recorded only when its augmentation string is empty, since the other fields'
        // layout depends on the augmentation.
        if (length > 6 && entry.u32() == 0xFFFFFFFF) {
            entry.u8();
            if (entry.string().empty() && !entry.bad) {
                cie_info cie;
                cie.code_align = entry.uleb();
                cie.data_align = entry.sleb();
                if (!entry.bad)
                    cies[at] = cie;
            }
        }
    }
    // The listing pass; each entry's length bounds its own cursor and the outer cursor moves past
    // it first, so the next entry's start does not depend on decoding this one.
    while (c.left()) {
        size_t at = c.offset();
        uint64_t length = c.u32();
        if (c.bad || length > c.left()) {
            msg_report(657, (unsigned long)length);
            return;
        }
        cursor entry(c.p, c.p + length);
        c.skip(length);
        uint64_t id = entry.u32();
        if (id == 0xFFFFFFFF) {
            printf("\nCommon Information Entry @ 0x%08lX\n", (unsigned long)at);
            // A CIE needs more than the 4-byte id plus a version byte and the terminator of its
            // augmentation string.
            if (length <= 6) {
                msg_report(651, (unsigned long)length);
                continue;
            }
            unsigned version = (unsigned)entry.u8();
            std::string augmentation = entry.string();
            printf("size=%lu ver=%u\nAugmentation: ", (unsigned long)length, version);
            // With a nonempty augmentation the rest of the CIE cannot be decoded, so it is shown
            // as unknown and skipped.
            if (!augmentation.empty()) {
                printf("\"%s\" (unknown)\n", augmentation.c_str());
                continue;
            }
            cie_info cie;
            cie.code_align = entry.uleb();
            cie.data_align = entry.sleb();
            // The return-address column is a single byte below version 3 and a ULEB128 from
            // version 3 on.
            unsigned column = (unsigned)(version >= 3 ? entry.uleb() : entry.u8());
            printf("None\ncode align=%llu, data align=%lld, return col=%d\n", (unsigned long long)cie.code_align,
                   (long long)cie.data_align, (int)column);
            // Warning 652 covers a truncated header or operand; when the instructions stop at an
            // unknown opcode, warning 650 has already been given and 652 is not added.
            if (entry.bad || (dump_cfa_instructions(entry, cie, nullptr) && entry.bad))
                msg_report(652);
            continue;
        }
        printf("\nFrame Description Entry @ 0x%08lX\n", (unsigned long)at);
        if (length <= 8) {
            msg_report(653, (unsigned long)length);
            continue;
        }
        // Initial location and range use the address size of the last valid unit in .debug_info,
        // or 4 when there was none.
        uint64_t location = entry.sized(unit_address_size), range = entry.sized(unit_address_size);
        printf("size=%lu CIE_pointer=0x%08lX location range=0x%08llX..0x%08llX\n", (unsigned long)length,
               (unsigned long)id, (unsigned long long)location, (unsigned long long)(location + range));
        cie_info cie;
        // A pointer outside the section gives 654 and one that names no recorded CIE gives 655; in
        // both cases the instructions are still listed with the default factors.
        if (id >= s.size) {
            msg_report(654, (unsigned long)id);
        } else if (!cies.count(id)) {
            msg_report(655, 0xFFFFFFFFul);
        } else {
            cie = cies[id];
        }
        // Warning 656 is given under the same rule as 652 above, for FDEs.
        if (entry.bad || (dump_cfa_instructions(entry, cie, &location) && entry.bad))
            msg_report(656);
    }
}

void dump_macinfo()
{
    heading(S_MACINFO);
    const found_section &s = found[S_MACINFO];
    cursor c(s.bytes, s.bytes + s.size);
    bool open = false;
    // Sets are separated by a zero type byte; the heading of the next set is printed when its
    // first byte is read, so a final zero opens no empty set.
    for (int number = 1; c.left();) {
        size_t at = c.offset();
        if (!open) {
            printf("\nSet %d @ 0x%08lX\n", number++, (unsigned long)at);
            open = true;
        }
        unsigned type = (unsigned)c.u8();
        // The zero byte closes the set; the set counter was already advanced when its heading was
        // printed.
        if (type == 0) {
            open = false;
            continue;
        }
        std::string operands;
        // define, undef and vendor_ext carry a ULEB128 number and a string; start_file carries
        // line and file numbers; end_file carries nothing.
        switch (type) {
        case 1: case 2: case 255: {
            int64_t n = (int64_t)c.uleb();
            std::string text = c.string();
            operands = str_printf("(%lld, \"%s\")", (long long)n, text.c_str());
            break;
        }
        case 3: {
            int64_t line = (int64_t)c.uleb(), file = (int64_t)c.uleb();
            operands = str_printf("(%lld, %lld)", (long long)line, (long long)file);
            break;
        }
        case 4: break;
        default:
            // Without its shape the rest cannot be told apart.
            msg_report(1730, type, (unsigned long)at);
            return;
        }
        // Warning 1731 names the section and the offset of the entry whose operands were
        // truncated.
        if (c.bad) {
            msg_report(1731, section_table[S_MACINFO].name, (unsigned long)at);
            return;
        }
        printf("  %s%s\n", name_of(MACINFO, type, true).c_str(), operands.c_str());
    }
}

// One location expression, an operation a line; false when an operand runs
// past its end.
bool dump_expression(cursor &e)
{
    while (e.left()) {
        unsigned op = (unsigned)e.u8();
        std::string operand;
        switch (op) {
        // addr uses the address size of the last valid unit in .debug_info.
        case 0x03: operand = str_printf("(0x%08llX)", (unsigned long long)e.sized(unit_address_size)); break;
        case 0x08: case 0x15: case 0x94: case 0x95: operand = str_printf("(%u)", (unsigned)e.u8()); break;
        case 0x09: operand = str_printf("(%d)", (int)(int8_t)e.u8()); break;
        case 0x0A: operand = str_printf("(%u)", (unsigned)e.u16()); break;
        // const2s, skip and bra take a signed 2-byte operand.
        case 0x0B: case 0x2F: case 0x28: operand = str_printf("(%d)", (int)(int16_t)e.u16()); break;
        case 0x0C: operand = str_printf("(%lu)", (unsigned long)e.u32()); break;
        case 0x0D: operand = str_printf("(%ld)", (long)(int32_t)e.u32()); break;
        case 0x0E: case 0x0F: operand = str_printf("(0x%08llX)", (unsigned long long)e.u64()); break;
        case 0x10: case 0x23: case 0x90: case 0x93: operand = str_printf("(%llu)", (unsigned long long)e.uleb()); break;
        case 0x11: case 0x91: operand = str_printf("(%lld)", (long long)e.sleb()); break;
        case 0x92: {
            uint64_t reg = e.uleb();
            operand = str_printf("(%llu, %lld)", (unsigned long long)reg, (long long)e.sleb());
            break;
        }
        // breg0..breg31 carry a signed LEB128 offset; lit and reg opcodes have none.
        default:
            if (op >= 0x70 && op <= 0x8F)
                operand = str_printf("(%lld)", (long long)e.sleb());
            break;
        }
        // An operation whose operand ran past the expression's end is not printed; the caller
        // reports it.
        if (e.bad)
            return false;
        printf("  %s%s\n", name_of(OP, op, true).c_str(), operand.c_str());
    }
    return true;
}

// Each set is a list of (begin, end, expression) entries ended by a (0, 0) pair; begin and end use
// the last unit's address size.
void dump_loc()
{
    heading(S_LOC);
    const found_section &s = found[S_LOC];
    cursor c(s.bytes, s.bytes + s.size);
    for (int number = 1; c.left(); number++) {
        printf("\nSet %d @ 0x%08lX\n", number, (unsigned long)c.offset());
        while (c.left()) {
            // A failed read here is caught after the inner loop and reported as 1731.
            uint64_t begin = c.sized(unit_address_size), end = c.sized(unit_address_size);
            if (c.bad || (begin == 0 && end == 0))
                break;
            uint64_t size = c.u16();
            printf("range=0x%08lX..0x%08lX size=%u\n", (unsigned long)begin, (unsigned long)end, (unsigned)size);
            // An expression length past the section's end gives warning 665 and stops the section,
            // since the next entry's start is then unknown.
            if (c.bad || size > c.left()) {
                msg_report(665);
                return;
            }
            // The expression gets a cursor bounded to its own length, and the outer cursor moves
            // past it first, so a bad expression does not move the next entry's start.
            cursor e(c.p, c.p + size);
            c.skip(size);
            if (!dump_expression(e))
                msg_report(665);
        }
        if (c.bad) {
            msg_report(1731, section_table[S_LOC].name, (unsigned long)c.offset());
            return;
        }
    }
}

} // namespace

// Lists the DWARF sections of one file in a fixed order: strings, abbreviations and units first,
// because units fill line_offsets and the address size that the line, frame and location dumps use
// afterwards.
void dwarf_dump(const std::vector<uint8_t> &file, const std::vector<elf_section_view> &sections)
{
    // Resets all module state so each call starts afresh, whatever a previous file left behind.
    for (found_section &f : found)
        f = found_section();
    line_offsets.clear();
    unit_address_size = 4;
    for (const elf_section_view &v : sections) {
        if (!v.named) {
            msg_report(1658);
            continue;
        }
        // Sections are matched by exact name; when a name repeats, the last section with it is
        // recorded.
        for (size_t k = 0; k < std::size(section_table); k++)
            if (v.name == section_table[k].name)
                found[k] = {true, v.offset, v.size, nullptr};
    }
    if (!found[S_INFO].present) {
        printf("\n\nNo DWARF found");
        return;
    }
    printf("\n\nDWARF:");
    // Without abbreviations no DIE can be decoded, so the dump stops after warning 667.
    if (!found[S_ABBREV].present) {
        msg_report(667);
        return;
    }
    auto missing = [](int k) { printf("\n\nNo %s (from %s)\n", section_table[k].name, section_table[k].description); };
    if (settings.verbose > 0) {
        if (read_section(file, S_STR))
            dump_strings();
        else
            missing(S_STR);
    } else {
        // The strings are read even when not listed, so strp attributes in the units can still be
        // shown as text.
        read_section(file, S_STR);
    }
    if (!read_section(file, S_ABBREV))
        return;
    heading(S_ABBREV);
    // The whole abbreviation section is listed from offset 0; the map returned is not kept, and
    // each unit reads its own set again in dump_info.
    read_abbrevs(0, true);
    if (read_section(file, S_INFO))
        dump_info();
    else
        missing(S_INFO);
    // line_offsets is filled only by dump_info, so this check must follow it.
    if (line_offsets.empty())
        printf("\nNo references to line number information\n");
    else if (read_section(file, S_LINE))
        dump_lines();
    else
        missing(S_LINE);
    for (int k = S_FRAME; k <= S_RANGES; k++) {
        if (!read_section(file, k)) {
            missing(k);
            continue;
        }
        // .debug_pubtypes and .debug_ranges are only checked to be readable here, with "No ..."
        // printed when they are absent.
        switch (k) {
        case S_FRAME: dump_frame(); break;
        case S_PUBNAMES: dump_pubnames(); break;
        case S_ARANGES: dump_aranges(); break;
        case S_MACINFO: dump_macinfo(); break;
        case S_LOC: dump_loc(); break;
        default: break;   // no listing of their own
        }
    }
}
