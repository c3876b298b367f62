// The generic COFF module (key "coff"): classic COFF of the 16-bit-type
// kind for a table of target machines, written from the model, read back
// into it and dumped.
//
// Layout: file header (20 bytes, magic always big-endian, every later field
// in the machine's byte order), section headers (40 each), raw data, line
// numbers (6 or 8 bytes each by machine), symbol table (18 bytes an entry,
// auxiliary entries included) and string table (u32 size counting itself,
// then the names).
//
// Sections: one placement-only section per segment outside the program
// classes (-n), named "%s.%d" when the name came before; one "_text%d"
// section per data block, its address in program words (bytes divided by
// the machine's address scale). Names stay in place, cut to 8 characters.
//
// Symbols: when SDB files were read, the scope tree first: per module its
// ".file" entries, variables with their type words (16 bits: base type,
// then 2-bit derivations) and auxiliary entries (tag index, sizes, array
// dimensions), the tags of their structures, unions and enumerations with
// members and ".eos", and per function ".bf", its parameters, autos and
// blocks (".bb"/".eb"), ".ef". Then the symbols the tree did not write: per
// file a ".file" entry whose auxiliary entry holds the file name, then the
// file's symbols (class 2 global, 3 local; section -1 when absolute).
//
// Line numbers per code section: an entry {symbol index, 0} names the
// function the following lines belong to (a function of the tree with the
// lines of its source between its first and last line; for the other lines
// the code symbol of the file at or below their address, else the file's
// own entry), so a reader finds a line's file as the ".file" entry at or
// before the symbol that entry names.
//
// The model read back from a file carries no types: the reader takes
// symbols, files and lines and passes over the scope entries.
#include "egret.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

const uint32_t FILE_HEADER = 20, SECTION_HEADER = 40, SYMBOL_ENTRY = 18, AOUT_HEADER = 28;
const uint32_t SECT_TEXT = 0x20, SECT_BSS = 0x80;
enum {
    CLASS_AUTO = 1, CLASS_EXT = 2, CLASS_STAT = 3, CLASS_REG = 4, CLASS_EXTDEF = 5, CLASS_LABEL = 6, CLASS_MOS = 8,
    CLASS_ARG = 9, CLASS_STRTAG = 10, CLASS_MOU = 11, CLASS_UNTAG = 12, CLASS_ENTAG = 15, CLASS_MOE = 16,
    CLASS_FIELD = 18, CLASS_BLOCK = 100, CLASS_FCN = 101, CLASS_EOS = 102, CLASS_FILE = 103,
};

// Base types of the type word (bits 0-3) and its derivations (2 bits each
// from bit 4, the outermost lowest).
enum {
    T_NULL, T_VOID, T_CHAR, T_SHORT, T_INT, T_LONG, T_FLOAT, T_DOUBLE, T_STRUCT, T_UNION, T_ENUM, T_MOE, T_UCHAR,
    T_USHORT, T_UINT, T_ULONG,
};
enum { DT_PTR = 1, DT_FCN = 2, DT_ARY = 3 };

// Bytes of each base type, by the machine's table A, B or C.
const uint32_t type_sizes[3][16] = {
    {0, 0, 1, 2, 4, 4, 4, 8, 0, 0, 0, 0, 1, 2, 4, 4},
    {0, 0, 1, 2, 2, 4, 4, 4, 0, 0, 0, 0, 1, 2, 2, 4},
    {0, 0, 1, 2, 2, 4, 3, 4, 0, 0, 0, 0, 1, 2, 2, 4},
};

struct coff_machine {
    const char *name;
    uint16_t magic;
    uint16_t flags;            // base of f_flags
    bool big_endian;
    char type_sizes;           // 'A', 'B' or 'C'
    uint32_t pointer_size;
    uint32_t line_entry;       // 6 or 8 bytes
    uint32_t address_scale;    // bytes per program address unit
    uint32_t data_scale;
};

// Row 0 stands for no machine chosen yet.
const coff_machine machines[12] = {
    {"", 0, 0, false, 0, 0, 0, 0, 0},
    {"Motorola 68K", 0x150, 0x200, true, 'A', 4, 6, 1, 1},
    {"Tower", 0x198, 0x200, true, 'A', 4, 6, 1, 1},
    {"Hitachi H8/300", 0x8300, 0x200, true, 'B', 2, 8, 1, 1},
    {"Hitachi H8/300H", 0x8301, 0x200, true, 'A', 4, 8, 1, 1},
    {"Hitachi SH", 0x500, 0x200, true, 'A', 4, 8, 1, 1},
    {"PIC30", 0x3612, 0x100, false, 'A', 4, 8, 2, 1},
    {"PIC24", 0x3612, 0x100, false, 'A', 4, 8, 2, 1},
    {"PIC12", 0x3412, 0x100, false, 'C', 4, 8, 2, 1},
    {"PIC14", 0x3412, 0x100, false, 'C', 4, 8, 2, 1},
    {"PIC16", 0x3412, 0x100, false, 'C', 4, 8, 2, 1},
    {"PIC18", 0x3412, 0x100, false, 'C', 4, 8, 2, 1},
};

// The machine a probe chose, kept for the rest of the run (0 = none).
unsigned chosen = 0;

unsigned machine_by_magic(uint16_t magic)
{
    for (unsigned r = 1; r < std::size(machines); r++)
        if (machines[r].magic == magic)
            return r;
    return 0;
}

// The first row whose name contains `name`, case-blind; 0 when none.
unsigned machine_by_name(const std::string &name)
{
    for (unsigned r = 1; r < std::size(machines); r++)
        if (find_text_nocase(machines[r].name, name.c_str()))
            return r;
    return 0;
}

using bytes = std::vector<uint8_t>;

struct byte_order {
    bool big;
    uint16_t r16(const uint8_t *p) const { return big ? read16_be(p) : read16_le(p); }
    uint32_t r32(const uint8_t *p) const { return big ? read32_be(p) : read32_le(p); }
    void w16(uint8_t *p, uint16_t v) const { big ? write16_be(p, v) : write16_le(p, v); }
    void w32(uint8_t *p, uint32_t v) const { big ? write32_be(p, v) : write32_le(p, v); }
    void put16(bytes &b, uint16_t v) const
    {
        uint8_t t[2];
        w16(t, v);
        b.insert(b.end(), t, t + 2);
    }
    void put32(bytes &b, uint32_t v) const
    {
        uint8_t t[4];
        w32(t, v);
        b.insert(b.end(), t, t + 4);
    }
};

// ===========================================================================
// writer
// ===========================================================================

const uint32_t NONE = 0xFFFFFFFF;
using aux_entry = std::array<uint8_t, SYMBOL_ENTRY>;

struct out_section {
    std::string name;
    uint32_t paddr = 0, size = 0, scnptr = 0, lnnoptr = 0, flags = 0;
    uint16_t nlnno = 0;
    const data_block *block = nullptr;
};

// A function block met in the scope tree, with the lines listed under it.
struct function_met {
    sdb_entry *block;
    resolved_address where;
    uint32_t symbol;                        // its symbol's entry, NONE when none was written
    std::vector<const model_line *> lines;
};

struct coff_writer {
    const coff_machine *m;
    byte_order order;
    bytes symbols;                              // 18-byte entries
    bytes strings;                              // after the size word
    std::unordered_map<std::string, uint32_t> string_at;
    std::vector<out_section> sections;
    uint32_t first_code_section = 0;            // section number of _text0
    std::vector<const data_block *> blocks;
    interval_index block_ranges;                // the blocks' byte ranges, numbered from 1
    std::vector<uint32_t> programs_to;          // by segment number: program segments up to it

    // The scope tree's entries.
    std::unordered_map<const sdb_entry *, uint32_t> tags;        // struct or enum record -> tag entry
    std::vector<std::pair<uint32_t, const sdb_entry *>> waiting; // auxiliary entries naming a tag not yet written
    std::unordered_map<const sdb_entry *, uint32_t> symbol_of;   // extern or static item -> its entry
    std::unordered_set<const model_symbol *> written;           // model symbols the tree wrote
    std::vector<function_met> functions;
    uint32_t previous_bf = NONE;
    uint32_t open_file = 0;                     // model file of the last ".file" entry, 0 = none
    unsigned unnamed = 0;                       // ".u%d" counter
    // Per model file: its latest ".file" entry and the code symbols written
    // after it, {address, entry}, that its lines can be counted under.
    std::vector<uint32_t> file_entry;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> code_symbols;

    bool pic30() const { return m->magic == 0x3612; }
    uint32_t count() const { return (uint32_t)(symbols.size() / SYMBOL_ENTRY); }
    uint32_t base_size(unsigned base) const { return type_sizes[m->type_sizes - 'A'][base & 15]; }

    uint32_t string_offset(const std::string &text)
    {
        auto found = string_at.find(text);
        if (found != string_at.end())
            return found->second;
        uint32_t at = 4 + (uint32_t)strings.size();
        strings.insert(strings.end(), text.begin(), text.end());
        strings.push_back(0);
        string_at[text] = at;
        return at;
    }

    // The 8-byte name form: in place up to 8 characters, else a zero u32
    // and the string offset.
    void put_name(uint8_t *field, const std::string &name)
    {
        if (name.size() <= 8) {
            memcpy(field, name.data(), name.size());
        } else {
            order.w32(field, 0);
            order.w32(field + 4, string_offset(name));
        }
    }

    uint32_t add_entry(const std::string &name, uint32_t value, int16_t section, uint16_t type, uint8_t sclass,
                       const aux_entry *aux)
    {
        uint8_t e[SYMBOL_ENTRY] = {};
        put_name(e, name.empty() ? str_printf(".u%u", unnamed++) : name);
        order.w32(e + 8, value);
        order.w16(e + 12, (uint16_t)section);
        order.w16(e + 14, type);
        e[16] = sclass;
        e[17] = aux ? 1 : 0;
        uint32_t index = count();
        symbols.insert(symbols.end(), e, e + SYMBOL_ENTRY);
        if (aux)
            symbols.insert(symbols.end(), aux->begin(), aux->end());
        return index;
    }

    // Fields of the auxiliary entry of entry `index`.
    void set_aux32(uint32_t index, uint32_t at, uint32_t v) { order.w32(&symbols[(index + 1) * SYMBOL_ENTRY + at], v); }
    void set_endndx(uint32_t index, uint32_t v) { set_aux32(index, 12, v); }
    aux_entry line_aux(uint32_t line) const
    {
        aux_entry a = {};
        order.w16(a.data() + 4, (uint16_t)std::min<uint32_t>(line, 0xFFFF));
        return a;
    }
};

bool is_program_segment(uint32_t number)
{
    model_segment *s = model_segment_at_number(number);
    return s && model_in_program_class(s);
}

// Section number of a model address: the code section of the block that
// holds a program address, the segment section of a data address, -1
// (absolute) when no section holds it.
int16_t section_of(const coff_writer &w, uint32_t value, uint32_t segment)
{
    if (is_program_segment(segment)) {
        uint32_t j = interval_first(w.block_ranges, (uint64_t)value * w.m->address_scale);
        return j ? (int16_t)(w.first_code_section + j - 1) : (int16_t)-1;
    }
    uint32_t n = model_segment_at(value, segment, w.m->data_scale);
    if (n == 0 || n > vec_count(model.segments) || is_program_segment(n))
        return -1;
    return (int16_t)(n - w.programs_to[n]);
}

void build_sections(coff_writer &w)
{
    std::map<std::string, unsigned> seen;
    w.programs_to.assign(vec_count(model.segments) + 1, 0);
    for (uint32_t k = 0; k < vec_count(model.segments); k++) {
        const model_segment *s = (const model_segment *)vec_get(model.segments, k);
        unsigned earlier = seen[s->name]++;
        w.programs_to[k + 1] = w.programs_to[k] + is_program_segment(k + 1);
        if (is_program_segment(k + 1))
            continue;
        out_section c;
        c.name = (earlier ? str_printf("%s.%u", s->name, earlier) : std::string(s->name)).substr(0, 8);
        c.paddr = s->address / w.m->data_scale;
        c.size = s->size;
        c.flags = SECT_BSS;
        w.sections.push_back(c);
    }
    w.first_code_section = (uint32_t)w.sections.size() + 1;
    std::vector<interval_range> ranges;
    for (uint32_t j = 0; j < vec_count(model.blocks); j++) {
        const data_block *b = (const data_block *)vec_get(model.blocks, j);
        w.blocks.push_back(b);
        ranges.push_back({b->address, (uint64_t)b->address + b->length, j + 1});
        out_section c;
        c.name = str_printf("_text%u", j).substr(0, 8);
        c.paddr = b->address / w.m->address_scale;
        c.size = b->length;
        c.flags = SECT_TEXT;
        c.block = b;
        w.sections.push_back(c);
    }
    w.block_ranges = interval_index_make(ranges);
}

// --- types -----------------------------------------------------------------

unsigned outer_derivation(uint16_t type) { return (type >> 4) & 3; }
// A derivation added becomes the outermost; the type word keeps six.
uint16_t add_derivation(uint16_t type, unsigned d) { return (uint16_t)((type & 15) | (type & 0xFFF0) << 2 | d << 4); }

unsigned basic_type(const coff_writer &w, const type_entry &e)
{
    switch (e.value) {
    case 0: return T_VOID;
    case 1: return e.extra == 1 ? T_CHAR : e.extra == 2 ? T_SHORT : e.extra == 4 ? T_LONG : T_NULL;
    case 2: return e.extra == 1 ? T_UCHAR : e.extra == 2 ? T_USHORT : e.extra == 4 ? T_ULONG : T_NULL;
    case 3: return e.extra == w.base_size(T_FLOAT) ? T_FLOAT : T_DOUBLE;
    default: return T_NULL;   // bit
    }
}

// The structure, union or enumeration record of a tag entry.
const sdb_entry *tag_record(const type_entry &e)
{
    if (!e.tag)
        return nullptr;
    if (e.kind == TK_STRUCT && e.tag->kind == SC_STRUCT)
        return e.tag;
    if (e.kind == TK_ENUM && e.tag->kind == SC_ENUM)
        return e.tag;
    return nullptr;
}

unsigned tag_base(const sdb_entry *s) { return s->kind == SC_ENUM ? T_ENUM : s->is_union ? T_UNION : T_STRUCT; }

// The type word of a chain, from the base type outwards, and the auxiliary
// entry it needs (tag index and size; array dimensions and total size).
// `tag` is the record whose tag index the auxiliary entry is to hold.
uint16_t type_of(const coff_writer &w, const type_chain *chain, aux_entry &aux, bool &has_aux, const sdb_entry *&tag)
{
    aux = {};
    has_aux = false;
    tag = nullptr;
    if (!chain)
        return T_NULL;
    uint16_t type = T_NULL;
    for (const type_entry &e : chain->entries) {
        switch (e.kind) {
        case TK_BASIC: type = (uint16_t)basic_type(w, e); break;
        case TK_STRUCT:
        case TK_ENUM: {
            const sdb_entry *s = tag_record(e);
            type = (uint16_t)(s ? tag_base(s) : e.kind == TK_ENUM ? (unsigned)T_ENUM : (unsigned)T_STRUCT);
            aux = {};
            has_aux = true;
            w.order.w16(aux.data() + 6, s ? (uint16_t)std::clamp<long>(s->size, 0, 0xFFFF) : 0);
            tag = s;
            break;
        }
        case TK_FUNCTION: type = add_derivation(type, DT_FCN); break;
        case TK_POINTER: type = add_derivation(type, DT_PTR); break;
        case TK_ARRAY: {
            // Bytes of one element: an inner array's or a tag's from the
            // auxiliary entry, a pointer's, a base type's.
            unsigned inner = outer_derivation(type), base = type & 15;
            uint32_t element;
            if (inner == DT_ARY || (!inner && base >= T_STRUCT && base <= T_ENUM && has_aux))
                element = w.order.r16(aux.data() + 6);
            else if (inner == DT_PTR)
                element = w.m->pointer_size;
            else
                element = inner ? 0 : w.base_size(base);
            type = add_derivation(type, DT_ARY);
            has_aux = true;
            memmove(aux.data() + 10, aux.data() + 8, 6);
            w.order.w16(aux.data() + 8, (uint16_t)std::min<uint64_t>(e.value, 0xFFFF));
            w.order.w16(aux.data() + 6, (uint16_t)std::min<uint64_t>(e.value * element, 0xFFFF));
            break;
        }
        default: break;   // qualifiers
        }
    }
    return type;
}

// Writes an entry of a chain's type; a tag written later is filled in then.
uint32_t add_typed_entry(coff_writer &w, const std::string &name, uint32_t value, int16_t section, uint8_t sclass,
                         const type_chain *chain)
{
    aux_entry aux;
    bool has_aux;
    const sdb_entry *tag;
    uint16_t type = type_of(w, chain, aux, has_aux, tag);
    uint32_t index = w.add_entry(name, value, section, type, sclass, has_aux ? &aux : nullptr);
    if (tag)
        w.waiting.push_back({index, tag});
    return index;
}

// The tag record a chain leads to through functions, pointers and arrays.
const sdb_entry *first_tag(const type_chain *chain)
{
    for (size_t i = chain ? chain->entries.size() : 0; i-- > 0;) {
        const type_entry &e = chain->entries[i];
        if (e.kind == TK_STRUCT || e.kind == TK_ENUM)
            return tag_record(e);
        if (e.kind != TK_FUNCTION && e.kind != TK_POINTER && e.kind != TK_ARRAY && e.kind != TK_QUALIFIER)
            return nullptr;
    }
    return nullptr;
}

// Tag entries, members and ".eos" of the record a chain leads to and of
// those its members lead to, each once, ahead of the entry that uses them.
// A work list rather than recursion, so nesting depth costs no stack.
void emit_tags(coff_writer &w, const type_chain *chain)
{
    std::vector<const sdb_entry *> work;
    if (const sdb_entry *s = first_tag(chain))
        work.push_back(s);
    while (!work.empty()) {
        const sdb_entry *s = work.back();
        work.pop_back();
        if (w.tags.count(s))
            continue;
        bool is_enum = s->kind == SC_ENUM;
        uint16_t size = (uint16_t)std::clamp<long>(s->size, 0, 0xFFFF);
        aux_entry aux = {};
        w.order.w16(aux.data() + 6, size);
        uint8_t sclass = is_enum ? CLASS_ENTAG : s->is_union ? CLASS_UNTAG : CLASS_STRTAG;
        uint32_t tag = w.add_entry(s->alias ? s->alias : "", 0, -2, 0, sclass, &aux);
        w.tags[s] = tag;
        std::vector<const sdb_entry *> inner;
        for (const enum_member &m : s->enum_members)
            w.add_entry(m.name, (uint32_t)m.value, -2, T_MOE, CLASS_MOE, nullptr);
        for (const sdb_member &m : s->members) {
            if (m.bits[0]) {
                aux_entry field = {};
                w.order.w16(field.data() + 6, (uint16_t)m.bits[0]);
                w.add_entry(m.name, (uint32_t)(m.bits[1] + 8 * m.numbers[1]), -2, T_UCHAR, CLASS_FIELD, &field);
            } else {
                add_typed_entry(w, m.name, (uint32_t)m.numbers[1], -2, s->is_union ? CLASS_MOU : CLASS_MOS, m.type);
            }
            if (const sdb_entry *t = first_tag(m.type))
                inner.push_back(t);
        }
        aux_entry eos = {};
        w.order.w32(eos.data(), tag);
        w.order.w16(eos.data() + 6, size);
        w.set_endndx(tag, w.add_entry(".eos", 0, -1, 0, CLASS_EOS, &eos) + 1);
        work.insert(work.end(), inner.rbegin(), inner.rend());
    }
}

// --- the scope tree --------------------------------------------------------

void mark_written(coff_writer &w, const char *name)
{
    if (!name)
        return;
    model_file *f = model_file_at(w.open_file);
    model_symbol *s = f ? model_file_symbol(f->name, name) : nullptr;
    if (!s)
        s = (model_symbol *)hash_lookup(model.symbols_by_name, name);
    if (s)
        w.written.insert(s);
}

void open_file(coff_writer &w, const char *name)
{
    char *shown = path_substitute(name);
    // The PIC30 and PIC24 debuggers take DOS paths.
    if (w.pic30())
        for (char *p = shown; *p; p++)
            if (*p == '/')
                *p = '\\';
    aux_entry aux = {};
    w.put_name(aux.data(), shown);
    free(shown);
    uint32_t index = w.add_entry(".file", 0, -2, 0, CLASS_FILE, &aux);
    model_file *f = model_find_file(name);
    w.open_file = f ? f->number : 0;
    if (f)
        w.file_entry[f->number] = index;
}

// "extern", "static", "auto", "param" and "reg" items.
void emit_variable(coff_writer &w, sdb_entry *item, std::vector<sdb_entry *> &path)
{
    resolved_address at;
    if (!machine_resolve(item, path, &at))
        return;
    emit_tags(w, item->type);
    bool global = item->kind == SC_EXTERN || item->kind == SC_STATIC;
    if (!global) {
        uint8_t sclass = item->kind == SC_AUTO ? CLASS_AUTO : item->kind == SC_PARAM ? CLASS_ARG : CLASS_REG;
        add_typed_entry(w, item->name ? item->name : "", at.value, -1, sclass, item->type);
        return;
    }
    uint8_t sclass = item->kind == SC_STATIC ? CLASS_STAT : item->size ? CLASS_EXT : CLASS_EXTDEF;
    int16_t section = section_of(w, at.value, at.segment);
    uint32_t index = add_typed_entry(w, item->name ? item->name : "", at.value, section, sclass, item->type);
    w.symbol_of[item] = index;
    mark_written(w, item->name);
    if (item->kind == SC_STATIC)
        mark_written(w, item->alias);
    if (w.open_file && is_program_segment(at.segment))
        w.code_symbols[w.open_file].push_back({at.value, index});
}

uint32_t emit_scope(coff_writer &w, sdb_entry *scope, std::vector<sdb_entry *> &path);

// ".bb", the block's items, ".eb"; the ".bb" entry's index.
uint32_t emit_block(coff_writer &w, sdb_entry *block, std::vector<sdb_entry *> &path)
{
    aux_entry open = w.line_aux(block->start_line), close = w.line_aux(block->end_line);
    uint32_t bb = w.add_entry(".bb", 0, -2, 0, CLASS_BLOCK, &open);
    path.push_back(block);
    uint32_t last = emit_scope(w, block, path);
    path.pop_back();
    uint32_t eb = w.add_entry(".eb", 0, -2, 0, CLASS_BLOCK, &close);
    w.set_endndx(bb, eb);
    if (last != NONE)
        w.set_endndx(last, eb);
    return bb;
}

// Where ".ef" lies: the line record that reaches the function's last line
// in its source file (the one before it when it passes that line), else
// one unit past the function's start.
uint32_t function_end(const coff_writer &w, const sdb_entry *block, uint32_t start)
{
    uint32_t value = 0;
    model_file *f = block->source_file ? model_find_file(block->source_file) : nullptr;
    // the file's lines are in line order: the first that reaches the line,
    // when one before it does not
    const model_line *const *at =
        f && f->lines ? std::lower_bound(f->lines, f->lines + f->line_count, block->end_line,
                                         [](const model_line *l, uint32_t n) { return l->line < n; })
                      : nullptr;
    if (at && at != f->lines && at != f->lines + f->line_count) {
        const model_line *l = *at;
        value = l->line == block->end_line                   ? l->address
                : l->address >= w.m->address_scale ? l->address - w.m->address_scale
                                                    : 0;
    }
    return value == 0 || value < start ? start + w.m->address_scale : value;
}

void emit_function(coff_writer &w, sdb_entry *block, std::vector<sdb_entry *> &path)
{
    function_met met = {block, {0, 0}, NONE, {}};
    sdb_entry *fn = block->function;
    bool located = fn && machine_resolve(fn, path, &met.where);
    if (located) {
        auto found = w.symbol_of.find(fn);
        if (found != w.symbol_of.end())
            met.symbol = found->second;
    }
    uint32_t start = located ? met.where.value : 0;
    aux_entry first = w.line_aux(block->start_line);
    uint32_t bf = w.add_entry(".bf", start, -2, 0, CLASS_FCN, &first);
    if (w.previous_bf != NONE)
        w.set_endndx(w.previous_bf, bf);
    w.previous_bf = bf;
    // The frame pointer register of the 16-bit cores, w14.
    if (w.pic30())
        w.add_entry("___FP", 15, -1, T_INT, CLASS_REG, nullptr);
    path.push_back(block);
    uint32_t last = emit_scope(w, block, path);
    path.pop_back();
    aux_entry end = w.line_aux(block->end_line);
    uint32_t ef = w.add_entry(".ef", function_end(w, block, start), -2, 0, CLASS_FCN, &end);
    if (last != NONE)
        w.set_endndx(last, ef);
    w.functions.push_back(std::move(met));
}

// The items of one scope in order; the index of its last ".bb" entry.
uint32_t emit_scope(coff_writer &w, sdb_entry *scope, std::vector<sdb_entry *> &path)
{
    uint32_t last = NONE;
    for (sdb_entry *e : scope->entries) {
        switch (e->kind) {
        case SC_EXTERN:
        case SC_STATIC:
        case SC_AUTO:
        case SC_PARAM:
        case SC_REG: emit_variable(w, e, path); break;
        case SC_BLOCK: {
            uint32_t bb = emit_block(w, e, path);
            if (last != NONE)
                w.set_endndx(last, bb);
            last = bb;
            break;
        }
        case SC_FUNC: emit_function(w, e, path); break;
        case SC_FILENAME: open_file(w, e->name); break;
        default: break;
        }
    }
    return last;
}

void emit_tree(coff_writer &w)
{
    std::vector<sdb_entry *> path;
    for (sdb_entry *module : sdb_global->entries)
        if (module->kind == SC_MODULE) {
            path.assign(1, module);
            emit_scope(w, module, path);
        }
}

// --- line numbers ------------------------------------------------------------

bool in_psect(const char *name, uint32_t address)
{
    const psect_bounds *b = model_find_psect_bounds(name);
    return b && b->low <= address && address <= b->high;
}

// Each function's lines: those of its source file between its first and
// last line in program memory. On PIC30 and PIC24 lines of the
// initialised-data and constant psects are left out, and of the records of
// one line only the lowest address is kept. Every line looked at is
// claimed, so it is not listed a second time without its function.
void collect_function_lines(coff_writer &w, std::unordered_set<const model_line *> &claimed)
{
    static const char *const data_psects[] = {"idata", "nearidata", "yidata", "nearyidata", "ctext"};
    for (function_met &fn : w.functions) {
        uint32_t first = fn.block->start_line, last = fn.block->end_line ? fn.block->end_line : first;
        model_file *f = fn.block->source_file ? model_find_file(fn.block->source_file) : nullptr;
        if (!first || fn.symbol == NONE || !f || !f->lines || strcmp(f->name, fn.block->source_file) != 0)
            continue;
        // the file's lines are in line order: those of the function lie together
        const model_line *const *from = std::lower_bound(
            f->lines, f->lines + f->line_count, first, [](const model_line *l, uint32_t n) { return l->line < n; });
        for (const model_line *const *at = from; at != f->lines + f->line_count && (*at)->line <= last; at++) {
            const model_line *l = *at;
            if (!is_program_segment(l->segment))
                continue;
            claimed.insert(l);
            if (w.pic30() && std::any_of(std::begin(data_psects), std::end(data_psects),
                                         [&](const char *p) { return in_psect(p, l->address); }))
                continue;
            fn.lines.push_back(l);
        }
        if (!w.pic30())
            continue;
        // of records of one line and address, the first gathered is kept
        egret_sort(fn.lines, [](const model_line *a, const model_line *b) {
            return egret_compare({a->line, a->address}, {b->line, b->address});
        });
        fn.lines.erase(std::unique(fn.lines.begin(), fn.lines.end(),
                                   [](const model_line *a, const model_line *b) { return a->line == b->line; }),
                       fn.lines.end());
        egret_sort(fn.lines, [](const model_line *a, const model_line *b) {
            return egret_compare({a->address, a->line}, {b->address, b->line});
        });
    }
}

void put_line(const coff_writer &w, bytes &body, uint32_t first, uint32_t line)
{
    w.order.put32(body, first);
    w.m->line_entry == 6 ? w.order.put16(body, (uint16_t)std::min<uint32_t>(line, 0xFFFF)) : w.order.put32(body, line);
}

// Entries of code section s: per function met whose lines lie in it {its
// symbol, 0} and its lines; then the lines no function claimed, per file,
// each under the code symbol at or below it (else the file's own entry).
// The number of line records listed.
// The lines of each code section, in the order they are listed: those of
// the functions met, function by function, then the others file by file;
// each line's section is asked once.
struct section_line_lists {
    std::vector<std::vector<std::pair<const function_met *, const model_line *>>> of_functions;
    std::vector<std::vector<std::pair<const model_file *, const model_line *>>> of_files;
};

section_line_lists lines_by_section(const coff_writer &w, const std::unordered_set<const model_line *> &claimed)
{
    section_line_lists lists;
    lists.of_functions.resize(w.sections.size() + 1);
    lists.of_files.resize(w.sections.size() + 1);
    auto code_section = [&](const model_line *l) -> uint32_t {
        int16_t s = section_of(w, l->address, l->segment);
        return s >= (int16_t)w.first_code_section && (size_t)s <= w.sections.size() ? (uint32_t)s : 0;
    };
    for (const function_met &fn : w.functions)
        for (const model_line *l : fn.lines)
            if (uint32_t s = code_section(l))
                lists.of_functions[s].push_back({&fn, l});
    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        const model_file *f = (const model_file *)vec_get(model.files, i);
        for (uint32_t j = 0; f->lines && j < f->line_count; j++) {
            const model_line *l = f->lines[j];
            if (claimed.count(l) || !is_program_segment(l->segment))
                continue;
            if (uint32_t s = code_section(l))
                lists.of_files[s].push_back({f, l});
        }
    }
    return lists;
}

uint32_t section_lines(coff_writer &w, uint32_t s, bytes &body, const section_line_lists &lists)
{
    out_section &c = w.sections[s - 1];
    uint32_t placed = 0;
    const function_met *opened = nullptr;
    for (const auto &[fn, l] : lists.of_functions[s]) {
        if (c.nlnno >= 0xFFFE)
            break;
        if (fn != opened) {
            put_line(w, body, fn->symbol, 0);
            c.nlnno++;
            opened = fn;
        }
        put_line(w, body, l->address, l->line);
        c.nlnno++;
        placed++;
    }
    const model_file *file = nullptr;
    uint32_t current = NONE;
    for (const auto &[f, l] : lists.of_files[s]) {
        if (c.nlnno >= 0xFFFE)
            break;
        if (f != file) {
            file = f;
            current = NONE;
        }
        const auto &fns = w.code_symbols[f->number];
        auto past = std::upper_bound(fns.begin(), fns.end(), std::make_pair(l->address, NONE));
        uint32_t function = past == fns.begin() ? w.file_entry[f->number] : std::prev(past)->second;
        if (function != current) {
            put_line(w, body, function, 0);
            c.nlnno++;
            current = function;
        }
        put_line(w, body, l->address, l->line);
        c.nlnno++;
        placed++;
    }
    return placed;
}

// --- the file --------------------------------------------------------------

// Model symbols the scope tree did not write, as the symbol file holds
// them: class 3 when local, else 2; the ".file" entry before them gives
// their file.
void write_symbols(coff_writer &w, model_symbol *const *list, uint32_t n, uint32_t file)
{
    for (uint32_t k = 0; k < n; k++) {
        const model_symbol *s = list[k];
        if (w.written.count(s))
            continue;
        int16_t section = (s->flags & SYMF_ABSOLUTE) ? -1 : section_of(w, s->value, s->segment);
        uint8_t sclass = (s->flags & SYMF_LOCAL) ? CLASS_STAT : CLASS_EXT;
        uint32_t index = w.add_entry(s->name, s->value, section, 0, sclass, nullptr);
        if (file && is_program_segment(s->segment) && !(s->flags & SYMF_ABSOLUTE))
            w.code_symbols[file].push_back({s->value, index});
    }
}

void coff_write(FILE *out, const char *name)
{
    if (settings.classes.empty())
        msg_report(1661);
    unsigned row = chosen;
    if (!row) {
        std::string machine = settings.processor_tokens.empty() ? settings.processor : settings.processor_tokens[0];
        if (machine.empty())
            msg_report(1662);
        row = machine_by_name(machine);
        if (!row)
            msg_report(1663, machine.c_str());
    }
    coff_writer w;
    w.m = &machines[row];
    w.order.big = w.m->big_endian;
    settings.big_endian = w.m->big_endian;
    build_sections(w);
    w.file_entry.assign(vec_count(model.files) + 1, NONE);
    w.code_symbols.resize(vec_count(model.files) + 1);

    // The scope tree, when an SDB file was read: its files, variables,
    // functions with their blocks and frames, and the tags of their types.
    // Symbols of no file must come ahead of every ".file" entry, so a
    // first pass learns which symbols the tree writes.
    bool tree = sdb_global && machine_init("");
    std::vector<model_symbol *> loose;
    if (tree) {
        coff_writer trial = w;
        emit_tree(trial);
        w.written = std::move(trial.written);
    }
    for (uint32_t i = 0; i < vec_count(model.symbols); i++) {
        model_symbol *s = (model_symbol *)vec_get(model.symbols, i);
        if (!model_file_at(s->file))
            loose.push_back(s);
    }
    write_symbols(w, loose.data(), (uint32_t)loose.size(), 0);
    if (tree)
        emit_tree(w);
    std::unordered_set<const model_line *> claimed;
    collect_function_lines(w, claimed);

    // Then per file the symbols the tree did not write, after a ".file"
    // entry of their own; a file with lines but no entry yet gets one, so
    // its lines can name it.
    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        const model_file *f = (const model_file *)vec_get(model.files, i);
        bool symbols = false, lines = w.file_entry[f->number] == NONE && f->line_count;
        for (uint32_t k = 0; f->symbols && k < f->symbol_count && !symbols; k++)
            symbols = !w.written.count(f->symbols[k]);
        if (!symbols && !lines)
            continue;
        if (w.open_file != f->number || w.file_entry[f->number] == NONE)
            open_file(w, f->name);
        if (f->symbols)
            write_symbols(w, f->symbols, f->symbol_count, f->number);
    }
    // a lookup (a line's function is the last symbol at or below it): the
    // pairs are distinct, so the standard sort gives the one order
    for (auto &list : w.code_symbols)
        std::sort(list.begin(), list.end());
    for (const auto &[aux_of, tag] : w.waiting) {
        auto found = w.tags.find(tag);
        if (found != w.tags.end())
            w.set_aux32(aux_of, 0, found->second);
    }

    // Raw data, then line numbers per code section.
    uint32_t nscns = (uint32_t)w.sections.size();
    uint32_t start = FILE_HEADER + SECTION_HEADER * vec_count(model.segments) + SECTION_HEADER * nscns;
    bytes body;
    auto offset = [&]() -> uint32_t {
        uint64_t at = (uint64_t)start + body.size();
        if (at > 0xFFFFFFF0u)
            msg_report(1664, name);
        return (uint32_t)at;
    };
    for (out_section &c : w.sections)
        if (c.block) {
            c.scnptr = offset();
            body.insert(body.end(), c.block->bytes, c.block->bytes + c.block->length);
        }
    uint32_t placed = 0, lines = 0;
    section_line_lists lists = lines_by_section(w, claimed);
    for (uint32_t s = w.first_code_section; s <= nscns; s++) {
        w.sections[s - 1].lnnoptr = offset();
        placed += section_lines(w, s, body, lists);
    }
    for (uint32_t i = 0; i < vec_count(model.files); i++)
        lines += ((const model_file *)vec_get(model.files, i))->line_count;
    // Lines left out on purpose (PIC30 data psects, repeated lines) are
    // not reported.
    uint32_t kept = 0;
    for (const function_met &fn : w.functions)
        kept += (uint32_t)fn.lines.size();
    lines -= std::min<uint32_t>(lines, (uint32_t)claimed.size() - std::min<uint32_t>((uint32_t)claimed.size(), kept));
    if (placed < lines)
        msg_report(1665, lines - placed, name);

    uint32_t symptr = offset();
    body.insert(body.end(), w.symbols.begin(), w.symbols.end());
    w.order.put32(body, 4 + (uint32_t)w.strings.size());
    body.insert(body.end(), w.strings.begin(), w.strings.end());

    bytes head;
    head.push_back((uint8_t)(w.m->magic >> 8));
    head.push_back((uint8_t)w.m->magic);
    w.order.put16(head, (uint16_t)nscns);
    w.order.put32(head, (uint32_t)time(nullptr));
    w.order.put32(head, symptr);
    w.order.put32(head, w.count());
    w.order.put16(head, 0);
    w.order.put16(head, (uint16_t)(w.m->flags | 3));
    for (const out_section &c : w.sections) {
        uint8_t field[8] = {};
        memcpy(field, c.name.data(), c.name.size());
        head.insert(head.end(), field, field + 8);
        for (uint32_t v : {c.paddr, c.paddr, c.size, c.scnptr, 0u, c.lnnoptr})
            w.order.put32(head, v);
        w.order.put16(head, 0);
        w.order.put16(head, c.nlnno);
        w.order.put32(head, c.flags);
    }
    head.resize(start, 0);
    if (fwrite(head.data(), 1, head.size(), out) != head.size() || fwrite(body.data(), 1, body.size(), out) != body.size())
        msg_report(413, name);
}

// ===========================================================================
// reading and dumping
// ===========================================================================

struct coff_image {
    bytes data;
    const char *name;
    const coff_machine *m = nullptr;
    byte_order order{false};
    uint16_t magic = 0, nscns = 0, opthdr = 0, flags = 0;
    uint32_t timdat = 0, symptr = 0, nsyms = 0;
    const uint8_t *strings = nullptr;
    uint32_t string_size = 0;

    const uint8_t *at(uint64_t offset, uint64_t length) const
    {
        return offset <= data.size() && length <= data.size() - offset ? data.data() + offset : nullptr;
    }
    const uint8_t *symbol(uint32_t i) const { return at(symptr + (uint64_t)SYMBOL_ENTRY * i, SYMBOL_ENTRY); }
    const uint8_t *section(uint32_t k) const
    {
        return at(FILE_HEADER + opthdr + (uint64_t)SECTION_HEADER * k, SECTION_HEADER);
    }
    // Line-number entry n of those at `offset`: its line and its address
    // (or symbol index); false when it lies past the file.
    bool line_entry(uint32_t offset, uint32_t n, uint32_t *line, uint32_t *first) const
    {
        uint32_t size = m->line_entry;
        const uint8_t *l = at(offset + (uint64_t)size * n, size);
        if (!l)
            return false;
        *line = size == 6 ? order.r16(l + 4) : order.r32(l + 4);
        *first = order.r32(l);
        return true;
    }
};

bool short_read(const coff_image &img, const char *what)
{
    msg_report(1614, what, img.name);
    return false;
}

// The whole file, its header, section headers, symbol table and string
// table checked to lie inside it.
bool read_image(FILE *in, coff_image &img)
{
    img.data = read_all(in);
    const uint8_t *h = img.at(0, FILE_HEADER);
    if (!h)
        return short_read(img, "COFF header");
    img.magic = read16_be(h);
    unsigned row = chosen && machines[chosen].magic == img.magic ? chosen : machine_by_magic(img.magic);
    if (!row) {
        msg_report(1666, img.magic, img.name);
        return false;
    }
    img.m = &machines[row];
    img.order.big = img.m->big_endian;
    img.nscns = img.order.r16(h + 2);
    img.timdat = img.order.r32(h + 4);
    img.symptr = img.order.r32(h + 8);
    img.nsyms = img.order.r32(h + 12);
    img.opthdr = img.order.r16(h + 16);
    img.flags = img.order.r16(h + 18);
    if (!img.at(FILE_HEADER + img.opthdr, (uint64_t)SECTION_HEADER * img.nscns))
        return short_read(img, "COFF section header");
    if (!img.at(img.symptr, (uint64_t)SYMBOL_ENTRY * img.nsyms))
        return short_read(img, "COFF symbol table");
    uint64_t table = img.symptr + (uint64_t)SYMBOL_ENTRY * img.nsyms;
    const uint8_t *t = img.at(table, 4);
    if (!t)
        return short_read(img, "COFF string table");
    img.string_size = img.order.r32(t);
    if (img.string_size < 4) {
        msg_report(1615, img.name);
        return false;
    }
    if (!img.at(table, img.string_size))
        return short_read(img, "COFF string table");
    img.strings = t;
    return true;
}

const char *table_string(const coff_image &img, uint32_t offset)
{
    if (offset < 4 || offset >= img.string_size)
        return nullptr;
    const char *s = (const char *)img.strings + offset;
    return memchr(s, 0, img.string_size - offset) ? s : nullptr;
}

// A name field: in place up to `room` characters, or a zero u32 and the
// string offset.
bool read_name(const coff_image &img, const uint8_t *field, size_t room, std::string &name)
{
    if (img.order.r32(field) == 0) {
        const char *s = table_string(img, img.order.r32(field + 4));
        if (!s)
            return short_read(img, "COFF string table");
        name = s;
    } else {
        name.assign((const char *)field, strnlen((const char *)field, room));
    }
    return true;
}

std::string section_name(const uint8_t *h) { return std::string((const char *)h, strnlen((const char *)h, 8)); }

// The auxiliary entry of symbol i (its first one), or null when the
// symbol has none; false (reported) when it runs past the table.
bool aux_of(const coff_image &img, uint32_t i, const uint8_t **aux)
{
    const uint8_t *e = img.symbol(i);
    uint8_t numaux = e[17];
    *aux = nullptr;
    if (!numaux)
        return true;
    if ((uint64_t)i + numaux >= img.nsyms) {
        msg_report(1621);
        return false;
    }
    *aux = img.symbol(i + 1);
    return true;
}

bool coff_probe(FILE *in)
{
    uint8_t h[FILE_HEADER];
    if (fread(h, 1, sizeof h, in) != sizeof h)
        return false;
    unsigned row = machine_by_magic(read16_be(h));
    if (!row)
        return false;
    byte_order order{machines[row].big_endian};
    if (order.r16(h + 2) > 1000 || (int32_t)order.r32(h + 8) < 0 || (int32_t)order.r32(h + 12) < 0)
        return false;
    settings.big_endian = order.big;
    chosen = row;
    return true;
}

bool coff_read(FILE *in, const char *name)
{
    coff_image img;
    img.name = name;
    if (!read_image(in, img))
        return false;
    // Sections: each a segment; file section numbers map to them.
    std::vector<uint32_t> segment_of(img.nscns + 1, 0);
    for (uint32_t k = 0; k < img.nscns; k++) {
        const uint8_t *h = img.section(k);
        uint32_t paddr = img.order.r32(h + 8), size = img.order.r32(h + 16), scnptr = img.order.r32(h + 20);
        uint32_t flags = img.order.r32(h + 36);
        bool code = flags & SECT_TEXT, data = !(flags & SECT_BSS) && size;
        uint32_t scale = code ? img.m->address_scale : img.m->data_scale;
        uint32_t number = vec_count(model.segments) + 1;
        segment_of[k + 1] =
            model_add_segment(section_name(h).c_str(), paddr, (uint32_t)(((uint64_t)size + scale - 1) / scale), paddr, number);
        if (!data)
            continue;
        const uint8_t *raw = img.at(scnptr, size);
        uint64_t address = (uint64_t)paddr * scale;
        if (!raw || address + size > 0x100000000ull)
            return short_read(img, "COFF data");
        for (uint32_t done = 0; done < size;) {
            uint32_t n = std::min<uint32_t>(16384, size - done);
            model_add_data((uint32_t)address + done, n, raw + done, segment_of[k + 1]);
            done += n;
        }
    }

    // Symbols: a file's name is in its auxiliary entry; auxiliary entries
    // are passed over, never read as symbols.
    std::vector<std::pair<uint32_t, uint32_t>> files;   // .file entry index -> model file, ascending
    uint32_t file = 0;
    for (uint32_t i = 0; i < img.nsyms; i++) {
        const uint8_t *e = img.symbol(i), *aux;
        if (!aux_of(img, i, &aux))
            return false;
        uint8_t sclass = e[16];
        std::string symbol;
        switch (sclass) {
        case CLASS_EXT:
        case CLASS_STAT:
        case CLASS_EXTDEF:
        case CLASS_LABEL: {
            if (!read_name(img, e, 8, symbol))
                return false;
            int16_t scnum = (int16_t)img.order.r16(e + 12);
            uint32_t segment = 0;
            if (scnum > 0 && (uint32_t)scnum <= img.nscns)
                segment = segment_of[scnum];
            else if (scnum > 0)
                msg_report(1622, (int)scnum, symbol.c_str(), name);
            uint32_t flags = (scnum == -1 ? SYMF_ABSOLUTE : 0) | (sclass == CLASS_STAT ? SYMF_LOCAL : 0);
            model_add_symbol(symbol.c_str(), img.order.r32(e + 8), segment, file, flags);
            break;
        }
        case CLASS_FILE:
            if (!aux) {
                msg_report(1667, i, name);
                return false;
            }
            if (!read_name(img, aux, 14, symbol))
                return false;
            file = model_add_file(symbol.c_str());
            files.push_back({i, file});
            break;
        // Frame variables (1, 4, 9), members, tags and scope entries, which
        // the model has no place for.
        case 0: case 1: case 4: case 8: case 9: case 10: case 11: case 12: case 13: case 15: case 16: case 17:
        case 18: case 19: case 100: case 101: case 102: break;
        default: msg_report(1618, (int)sclass, name); break;
        }
        i += e[17];
    }

    // Line numbers: an entry of line 0 names a function; the lines after it
    // belong to the file whose ".file" entry comes at or before it.
    for (uint32_t k = 0; k < img.nscns; k++) {
        const uint8_t *h = img.section(k);
        uint32_t lnnoptr = img.order.r32(h + 28);
        uint16_t nlnno = img.order.r16(h + 34);
        uint32_t current = 0, line, first;
        for (uint32_t n = 0; n < nlnno; n++) {
            if (!img.line_entry(lnnoptr, n, &line, &first))
                return short_read(img, "COFF line number");
            if (line) {
                model_add_line(line, first, segment_of[k + 1], current, 0);
                continue;
            }
            if (first >= img.nsyms)
                msg_report(1668, first, name);
            auto past = std::upper_bound(files.begin(), files.end(), std::make_pair(first, 0xFFFFFFFFu));
            current = first >= img.nsyms || past == files.begin() ? 0 : std::prev(past)->second;
        }
    }
    return true;
}

// --- dump --------------------------------------------------------------------

const char *const base_names[16] = {"null", "void", "char",   "short", "int",   "long",  "float",  "double",
                                    "struct", "union", "enum", "moe",  "uchar", "ushort", "uint", "ulong"};

// Those of the Microchip COFF file but its own 107-109.
const char *class_description(unsigned c) { return c >= 107 && c <= 109 ? nullptr : coff_class_description(c); }

// The type word in words, array dimensions and the tag index from the
// auxiliary entry when there is one.
std::string type_text(const coff_image &img, uint16_t type, const uint8_t *aux)
{
    std::string out;
    unsigned dimension = 0, base = type & 15;
    for (uint32_t d = type >> 4; d; d >>= 2)
        switch (d & 3) {
        case DT_PTR: out += "pointer to "; break;
        case DT_FCN: out += "function returning "; break;
        case DT_ARY:
            out += aux && dimension < 4 ? str_printf("array [%u] of ", img.order.r16(aux + 8 + 2 * dimension++))
                                        : std::string("array [] of ");
            break;
        default: break;
        }
    out += base_names[base];
    if (aux && base >= T_STRUCT && base <= T_ENUM)
        out += str_printf(" [%lu]", (unsigned long)img.order.r32(aux));
    return out;
}

// The size column of a symbol line and the element count: the machine's
// size of the type, a tag's or an array's from the auxiliary entry.
void type_size(const coff_image &img, uint16_t type, const uint8_t *aux, unsigned long *size, unsigned long *count)
{
    unsigned base = type & 15, outer = outer_derivation(type);
    uint32_t element = type_sizes[img.m->type_sizes - 'A'][base];
    if (aux && base >= T_STRUCT && base <= T_ENUM)
        element = img.order.r16(aux + 6);
    *size = outer == DT_PTR ? img.m->pointer_size : outer == DT_FCN ? 0 : element;
    *count = 1;
    if (outer == DT_ARY && aux) {
        *size = img.order.r16(aux + 6);
        // The element is what is left after the outermost dimension.
        uint32_t n = img.order.r16(aux + 8);
        *count = n ? n : *size;
    }
}

bool coff_dump(FILE *in)
{
    coff_image img;
    img.name = "input";
    if (!read_image(in, img))
        return false;
    time_t when = img.timdat;
    printf("COFF header:\n\tMagic:\t\t0x%X", img.order.r16(img.data.data()));
    if (img.m != &machines[0])
        printf(" (%s)", img.m->name);
    printf("\n\tSections:\t%u\n\tDated:\t\t%s\tSymptr:\t\t0x%lX\n\tNsyms:\t\t%ld\n\tOpthdr:\t\t%u\n\tFlags:\t\t0x%X",
           img.nscns, ctime(&when), (unsigned long)img.symptr, (long)img.nsyms, img.opthdr, img.flags);
    for (unsigned b = 0; b < 13; b++)
        if (img.flags >> b & 1)
            printf(" %s", coff_file_flag_names[b]);
    printf("\n\n");
    if ((img.magic == 0x3412 || img.magic == 0x3612) && img.opthdr) {
        const uint8_t *o = img.at(FILE_HEADER, AOUT_HEADER);
        if (img.opthdr != AOUT_HEADER) {
            msg_report(1619, "AOUT", AOUT_HEADER);
        } else if (!o) {
            short_read(img, "AOUT optional header");
        } else {
            printf("AOUT optional header:\n\tMagic:\t\t0x%X", img.order.r16(o));
            printf("\n\tVersion:\t0x%X\n\tText size:\t0x%lX\n\tInit. data:\t0x%lX\n\tUninit. data:\t0x%lX\n"
                   "\tEntry point:\t0x%lX\n\tText base:\t0x%lX\n\tData base:\t0x%lX\n",
                   img.order.r16(o + 2), (unsigned long)img.order.r32(o + 4), (unsigned long)img.order.r32(o + 8),
                   (unsigned long)img.order.r32(o + 12), (unsigned long)img.order.r32(o + 16),
                   (unsigned long)img.order.r32(o + 20), (unsigned long)img.order.r32(o + 24));
        }
    }
    std::vector<std::string> names;
    for (uint32_t k = 0; k < img.nscns; k++) {
        const uint8_t *h = img.section(k);
        names.push_back(section_name(h));
        uint32_t flags = img.order.r32(h + 36);
        printf("Section %u: %s: @%lX size 0x%lX lines %u flags 0x%lX", k + 1, names.back().c_str(),
               (unsigned long)img.order.r32(h + 8), (unsigned long)img.order.r32(h + 16), img.order.r16(h + 34),
               (unsigned long)flags);
        for (int b = 7; b >= 0; b--)
            if (flags >> b & 1)
                printf(" %s", coff_section_flag_names[b]);
        printf("\n");
    }
    printf("\nString table: %ld bytes\n", (long)img.string_size);
    if (settings.verbose == 0)
        return true;
    printf("Symbol table:\n");
    std::unordered_map<uint32_t, std::string> symbol_names;
    for (uint32_t i = 0; i < img.nsyms; i++) {
        const uint8_t *e = img.symbol(i), *aux;
        if (!aux_of(img, i, &aux))
            return false;
        std::string symbol;
        if (!read_name(img, e, 8, symbol))
            return false;
        unsigned sclass = e[16], numaux = e[17];
        int16_t scnum = (int16_t)img.order.r16(e + 12);
        uint16_t type = img.order.r16(e + 14);
        uint32_t value = img.order.r32(e + 8);
        const char *description = class_description(sclass);
        std::string shown = description ? description : str_printf("??Unknown (%u)", sclass);
        unsigned long size = 0, items = 1;
        if (sclass != CLASS_FILE && sclass != CLASS_BLOCK && sclass != CLASS_FCN)
            type_size(img, type, aux, &size, &items);
        if (aux && (sclass == CLASS_STRTAG || sclass == CLASS_UNTAG || sclass == CLASS_ENTAG || sclass == CLASS_EOS ||
                    sclass == CLASS_FIELD))
            size = img.order.r16(aux + 6);
        printf("%5u: (%ld)\t%24.24s %u %lu[%lu]\t", i, (long)scnum, shown.c_str(), numaux, size, items);
        std::string where = scnum >= 1 && scnum <= (int)img.nscns ? names[scnum - 1] : "(abs)";
        switch (sclass) {
        case CLASS_FILE: {
            std::string file;
            if (aux && !read_name(img, aux, 14, file))
                return false;
            printf("%s %s", file.c_str(), symbol.c_str());
            break;
        }
        case CLASS_BLOCK:
        case CLASS_FCN:
            printf("%s = %lX: %s", symbol.c_str(), (unsigned long)value, where.c_str());
            if (aux)
                printf(": line %u, index %lu", img.order.r16(aux + 4), (unsigned long)img.order.r32(aux + 12));
            break;
        case CLASS_STRTAG:
        case CLASS_UNTAG:
        case CLASS_ENTAG:
        case CLASS_EOS:
            printf("%s", symbol.c_str());
            if (aux)
                printf(": tag %lu, size %u, index %lu", (unsigned long)img.order.r32(aux), img.order.r16(aux + 6),
                       (unsigned long)img.order.r32(aux + 12));
            break;
        case CLASS_FIELD:
            printf("%s = %lX", symbol.c_str(), (unsigned long)value);
            if (aux)
                printf(": size %u", img.order.r16(aux + 6));
            break;
        case CLASS_AUTO: case CLASS_REG: case CLASS_MOS: case CLASS_ARG: case CLASS_MOU: case 13: case CLASS_MOE:
        case 17: case 19:
            printf("%s = %lX: %s", symbol.c_str(), (unsigned long)value, type_text(img, type, aux).c_str());
            break;
        default:
            printf("%s = %lX: %s %s", symbol.c_str(), (unsigned long)value, where.c_str(),
                   type_text(img, type, aux).c_str());
            break;
        }
        printf("\n");
        symbol_names[i] = symbol;
        i += numaux;
    }
    for (uint32_t k = 0; k < img.nscns; k++) {
        const uint8_t *h = img.section(k);
        uint16_t n = img.order.r16(h + 34);
        if (!n)
            continue;
        uint32_t lnnoptr = img.order.r32(h + 28), line, first;
        printf("Section %u line numbers: %u, file offset 0x%lX\n", k, n, (unsigned long)lnnoptr);
        for (uint32_t j = 0; j < n; j++) {
            if (!img.line_entry(lnnoptr, j, &line, &first))
                return short_read(img, "COFF line number");
            if (line) {
                printf("%5.5lu:\t%lX\n", (unsigned long)line, (unsigned long)first);
            } else {
                auto found = symbol_names.find(first);
                printf("Symbol: %s (%lu)\n", found == symbol_names.end() ? "??" : found->second.c_str(),
                       (unsigned long)first);
            }
        }
    }
    return true;
}

} // namespace

// probe, read, write, dump, name, key, extension, binary
const format_desc coff_format = {coff_probe, coff_read, coff_write, coff_dump, "COFF", "coff", "cof", true};
