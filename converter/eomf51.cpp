// The extended OMF-51 module (key "eomf51"): OMF-51 as 8051 C debuggers
// want it, with extra records for debug items that carry their types, for
// the type definitions themselves, for the source files' names and for the
// tool that made the file. Its probe also takes plain OMF-51 files, so
// every OMF-51 input is read here; reading and the dump are omf51.cpp's.
//
// Without symbolic debug files the writer writes the plain module with
// longer names. With them it walks the SDB scope tree: per module a module
// block, per function a procedure block holding a do block with the
// function's variables and its line numbers, each function's code written
// just before its lines, and the rest of the image after the last module.
// What no walk wrote (the local symbols and lines of a module without
// debug information, such as an assembly module, or lines outside every
// function) follows in a module block per file, so the SDB form never
// holds less than the plain one.
//
// Type indexes live in the Keil typedef record written just before the
// debug items that use them: each such record numbers its entries from
// 0x20 again, so a debug items record that would need an index past 255
// is closed and the types are encoded afresh for the next one.
#include "omf51.h"

#include <cstring>
#include <deque>
#include <set>

namespace {

using namespace omf;

const size_t TYPE_BUFFER = 0x8000;
const unsigned FIRST_INDEX = 0x20;

// Predefined type indexes.
const unsigned T_TYPELESS = 0, T_SCHAR = 2, T_UCHAR = 3, T_SINT = 4, T_UINT = 5, T_VOID = 11, T_FLOAT_BE = 12;

struct eomf_writer {
    writer w;
    const char *output = "";
    std::vector<uint8_t> types;       // pending type entries
    unsigned next = FIRST_INDEX;      // index of the next type entry
    hash_t *table = nullptr;          // type chain -> index among the pending entries
    std::deque<type_chain> keys;      // the chains the table holds
    bool written = false;             // content written so far: [low, high)
    uint64_t low = 0, high = 0;
    uint32_t source = 0;              // current source file, its name, the one announced
    std::string source_name;
    uint32_t announced = 0;
    std::set<const model_line *> lines_written;
    cut_count sizes{"structure sizes and member offsets", 8};
};

eomf_writer *ew;

void reset_types()
{
    ew->types.clear();
    ew->next = FIRST_INDEX;
    if (ew->table)
        type_table_free(ew->table);
    ew->table = type_table_new();
    ew->keys.clear();
}

// Before any record is written out: the source file's name when it
// changed, then the type entries the record's items use.
void prelude(void *)
{
    if (ew->source && ew->source != ew->announced) {
        std::vector<uint8_t> b = {0, 0, 0};
        put_name(b, ew->source_name, 255, true);
        ew->w.put(REC_SOURCE, b);
        ew->announced = ew->source;
    }
    if (!ew->types.empty()) {
        ew->w.put(REC_KEIL_TYPEDEF, ew->types);
        reset_types();
    }
}

void put_scope(unsigned block, const std::string &name)
{
    ew->w.flush();
    std::vector<uint8_t> b = {(uint8_t)block};
    put_name(b, name, 255, true);
    ew->w.put(REC_SCOPE, b);
}

// Content requests keep what was written one interval, so no byte is
// written twice and none is left out between two requests.
void request_content(uint64_t a, uint64_t b)
{
    if (a >= b)
        return;
    if (!ew->written) {
        ew->written = true;
        ew->low = a;
        ew->high = b;
        write_content(ew->w, a, b, ew->output);
        return;
    }
    if (a < ew->low) {
        write_content(ew->w, a, ew->low, ew->output);
        ew->low = a;
    }
    if (b > ew->high) {
        write_content(ew->w, ew->high, b, ew->output);
        ew->high = b;
    }
}

// ---------------------------------------------------------------------------
// type encoding
// ---------------------------------------------------------------------------

unsigned new_entry(const std::vector<uint8_t> &entry)
{
    if (ew->types.size() + entry.size() > TYPE_BUFFER)
        msg_report(622);
    ew->types.insert(ew->types.end(), entry.begin(), entry.end());
    return ew->next++;
}

void remember(type_chain &&key, unsigned index)
{
    ew->keys.push_back(std::move(key));
    type_table_insert(ew->table, &ew->keys.back(), index);
}

unsigned encode(const type_chain *chain, size_t i);

unsigned encode_before(const type_chain *chain, size_t i) { return i > 0 ? encode(chain, i - 1) : T_TYPELESS; }

unsigned encode_chain(const type_chain *chain)
{
    return chain && !chain->entries.empty() ? encode(chain, chain->entries.size() - 1) : T_TYPELESS;
}

// An enumeration takes the integer type of its values: signed when one of
// them is negative, char-sized when its base type is one byte.
unsigned enum_index(const sdb_entry *tag)
{
    bool is_signed = false;
    if (tag)
        for (const enum_member &m : tag->enum_members)
            is_signed |= m.value < 0;
    bool is_char = tag && tag->size == 1;
    return is_char ? (is_signed ? T_SCHAR : T_UCHAR) : (is_signed ? T_SINT : T_UINT);
}

unsigned basic_index(const type_entry &e)
{
    switch (e.value) {
    case 0: return T_VOID;
    case 1:
    case 2: {
        unsigned base = e.value == 1 ? T_SCHAR : T_UCHAR;
        return e.extra == 1 ? base : e.extra == 2 ? base + 2 : e.extra == 4 ? base + 4 : T_TYPELESS;
    }
    case 3: return T_FLOAT_BE;
    default: return T_TYPELESS;
    }
}

// The memory space a pointer's target qualifier names.
unsigned pointer_space(uint64_t flags)
{
    if (flags & 0x20)
        return 1;
    if (flags & 0x1004)
        return 2;
    if (flags & 0x80)
        return 3;
    if (flags & 0x08)
        return 4;
    if (flags & 0x400)
        return 5;
    return 0;
}

// A structure: its alias tag, its own entry (given its index before the
// members are encoded, so a member pointing back to it finds it), the
// members' types, then the member lists its entry names.
unsigned encode_struct(const sdb_entry *s, type_chain &&key)
{
    unsigned alias = 0;
    if (s->alias) {
        std::vector<uint8_t> tag = {0x24, 0};
        put_name(tag, s->alias, 255, false);
        alias = new_entry(tag);
    }
    std::string owner = s->alias ? s->alias : s->name ? s->name : "";
    size_t at = ew->types.size();
    unsigned index = new_entry({0x25, (uint8_t)ew->sizes.fit((uint64_t)s->size, owner), 0, 0, (uint8_t)alias});
    remember(std::move(key), index);
    std::vector<unsigned> member_types;
    for (const sdb_member &m : s->members) {
        if (m.bits[0])
            member_types.push_back(new_entry({0x26, 1, (uint8_t)m.bits[1], (uint8_t)m.bits[0]}));
        else
            member_types.push_back(encode_chain(m.type));
    }
    ew->types[at + 3] = (uint8_t)ew->next;
    std::vector<uint8_t> list;
    unsigned count = 0;
    auto close = [&]() {
        if (list.empty())
            return;
        list[1] = (uint8_t)count;
        new_entry(list);
        list.clear();
        count = 0;
    };
    for (size_t k = 0; k < s->members.size(); k++) {
        const sdb_member &m = s->members[k];
        uint8_t offset = (uint8_t)ew->sizes.fit((uint64_t)m.numbers[1], owner + "." + m.name);
        std::vector<uint8_t> member = {offset, 0, (uint8_t)member_types[k]};
        put_name(member, m.name, 200, false);
        if (!list.empty() && list.size() + member.size() > 255)
            close();
        if (list.empty())
            list = {0x20, 0, 0};
        list.insert(list.end(), member.begin(), member.end());
        count++;
    }
    if (s->members.empty())
        list = {0x20, 0, 0};
    close();
    return index;
}

unsigned encode(const type_chain *chain, size_t i)
{
    const type_entry &e = chain->entries[i];
    switch (e.kind) {
    case TK_BASIC: return basic_index(e);
    case TK_ENUM: return enum_index(e.tag);
    case TK_QUALIFIER: return encode_before(chain, i);
    case TK_FUNCTION:
    case TK_POINTER:
    case TK_ARRAY:
    case TK_STRUCT: break;
    default: return T_TYPELESS;
    }
    type_chain key;
    key.entries.assign(chain->entries.begin(), chain->entries.begin() + (long)i + 1);
    if (unsigned found = type_table_lookup(ew->table, &key))
        return found;
    unsigned index;
    switch (e.kind) {
    case TK_FUNCTION: index = new_entry({0x23, (uint8_t)encode_before(chain, i), 0}); break;
    case TK_ARRAY: {
        unsigned element = encode_before(chain, i);
        index = new_entry({0x22, 1, (uint8_t)e.value, (uint8_t)(e.value >> 8), (uint8_t)element});
        break;
    }
    case TK_POINTER: {
        unsigned space = 0;
        size_t target = i;   // the entry after the target
        if (i > 0 && chain->entries[i - 1].kind == TK_QUALIFIER) {
            space = pointer_space(chain->entries[i - 1].value);
            target = i - 1;
        }
        unsigned target_index = encode_before(chain, target);
        unsigned size = machine_current ? machine_type_size(chain, i) : 2;
        index = new_entry({0x28, (uint8_t)(space ? 2 : 1), (uint8_t)size, (uint8_t)space, 1, 0, 0, 0,
                           (uint8_t)target_index});
        break;
    }
    default:
        if (!e.tag)
            return T_TYPELESS;
        return encode_struct(e.tag, std::move(key));
    }
    remember(std::move(key), index);
    return index;
}

// ---------------------------------------------------------------------------
// debug items
// ---------------------------------------------------------------------------

void append_item(std::vector<uint8_t> &b, unsigned info, uint32_t value, unsigned type, const char *name)
{
    b.push_back(0);
    b.push_back((uint8_t)info);
    put16(b, ew->w.addresses.fit(value, name ? name : ""));
    b.push_back((uint8_t)type);
    put_name(b, debug_item_name(name), 255, false);
}

// A typed item into a Keil Debug Items record. When the open record cannot
// take it, or its type would need an index past 255, the entries just made
// are dropped, the open record goes out after the pending types, and the
// type is encoded afresh for a new record.
void typed_item(unsigned kind, unsigned info, uint32_t value, const type_chain *type, const char *name)
{
    size_t mark = ew->types.size();
    unsigned mark_next = ew->next;
    unsigned index = encode_chain(type);
    writer &w = ew->w;
    if (ew->next < 256 && w.type == REC_KEIL_DEBUG && w.kind == kind && w.body.size() <= 500) {
        append_item(w.body, info, value, index, name);
        return;
    }
    ew->types.resize(mark);
    ew->next = mark_next;
    w.flush();
    reset_types();
    index = encode_chain(type);
    if (ew->next > 256)
        msg_report(622);
    append_item(w.item(REC_KEIL_DEBUG, kind), info, value, index, name);
}

void mark_written(const char *name)
{
    if (name)
        if (model_symbol *s = (model_symbol *)hash_lookup(model.symbols_by_name, name))
            s->flags |= SYMF_WRITTEN;
}

// ---------------------------------------------------------------------------
// the scope tree
// ---------------------------------------------------------------------------

struct walk_state {
    std::vector<sdb_entry *> path;
    model_file *lines = nullptr;   // the file whose lines procedures use
};

void walk(sdb_entry *scope, walk_state &st);

void symbol_pass(sdb_entry *scope, walk_state &st)
{
    for (sdb_entry *e : scope->entries) {
        resolved_address at;
        switch (e->kind) {
        case SC_EXTERN:
            if (machine_resolve(e, st.path, &at)) {
                typed_item(ITEM_PUBLIC, segment_type(at.segment), at.value, e->type, e->name);
                mark_written(e->name);
            }
            break;
        case SC_STATIC:
        case SC_AUTO:
        case SC_PARAM:
        case SC_REG:
            // The resolved address: a debugger finds the variable there.
            if (machine_resolve(e, st.path, &at))
                typed_item(ITEM_LOCAL, segment_type(at.segment), at.value, e->type, e->name);
            break;
        case SC_FILENAME: st.lines = model_find_file(e->name); break;
        default: break;
        }
    }
    ew->w.flush();
}

// A function's lines: its code is written first, then the line items.
void function_lines(const sdb_entry *block, walk_state &st)
{
    model_file *f = st.lines;
    if (!f || !f->lines)
        return;
    std::vector<const model_line *> inside;
    uint32_t low = 0xFFFF, high = 0;
    for (uint32_t k = 0; k < f->line_count; k++) {
        const model_line *l = f->lines[k];
        if (l->line < block->start_line || l->line > block->end_line)
            continue;
        inside.push_back(l);
        low = std::min(low, l->address);
        high = std::max(high, l->address);
        if (k + 1 < f->line_count)
            high = std::max(high, f->lines[k + 1]->address);
    }
    uint64_t scale = model_bytes_per_word();
    if (low < high)
        request_content(low * scale, high * scale);
    for (const model_line *l : inside) {
        put_line_item(ew->w, f, l);
        ew->lines_written.insert(l);
    }
}

// Per model file, what no scope walk wrote: its local symbols and the
// lines no procedure took, in a module block of the file's name.
void write_leftovers()
{
    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        model_file *f = (model_file *)vec_get(model.files, i);
        std::vector<model_symbol *> locals;
        for (uint32_t k = 0; k < f->symbol_count && f->symbols; k++)
            if ((f->symbols[k]->flags & (SYMF_LOCAL | SYMF_WRITTEN)) == SYMF_LOCAL)
                locals.push_back(f->symbols[k]);
        std::vector<const model_line *> lines;
        for (uint32_t k = 0; k < f->line_count && f->lines; k++)
            if (!ew->lines_written.count(f->lines[k]))
                lines.push_back(f->lines[k]);
        if (locals.empty() && lines.empty())
            continue;
        std::string name = block_name(f->name);
        put_scope(BLOCK_MODULE, name);
        if (!lines.empty()) {
            ew->source = f->number;
            ew->source_name = f->name;
        }
        for (model_symbol *s : locals) {
            append_item(ew->w.item(REC_DEBUG, ITEM_LOCAL), symbol_info(s), s->value, 0, s->name);
            s->flags |= SYMF_WRITTEN;
        }
        for (const model_line *l : lines)
            put_line_item(ew->w, f, l);
        put_scope(BLOCK_MODULE_END, name);
    }
}

void nested(sdb_entry *e, walk_state &st)
{
    switch (e->kind) {
    case SC_MODULE: {
        std::string name = e->name ? e->name : "";
        put_scope(BLOCK_MODULE, name);
        walk(e, st);
        put_scope(BLOCK_MODULE_END, name);
        break;
    }
    case SC_BLOCK:
        put_scope(BLOCK_DO, "");
        walk(e, st);
        put_scope(BLOCK_DO_END, "");
        break;
    case SC_FUNC: {
        std::string name = e->function && e->function->name ? e->function->name : "";
        put_scope(BLOCK_PROC, name);
        put_scope(BLOCK_DO, "");
        walk(e, st);
        function_lines(e, st);
        put_scope(BLOCK_DO_END, "");
        put_scope(BLOCK_PROC_END, name);
        break;
    }
    case SC_FILENAME: st.lines = model_find_file(e->name); break;
    default: break;
    }
}

void walk(sdb_entry *scope, walk_state &st)
{
    st.path.push_back(scope);
    symbol_pass(scope, st);
    for (sdb_entry *e : scope->entries)
        nested(e, st);
    st.path.pop_back();
}

// A module item's name: its object file's name without directory and
// extension.
std::string module_name(const char *object)
{
    return output_block_name(object ? object : "");
}

void write_sdb(const char *output)
{
    std::string module = output_block_name(output);
    std::vector<uint8_t> b;
    put_name(b, module, 255, true);
    b.push_back(0xFF);
    b.push_back(0);
    ew->w.put(REC_HEADER, b);
    for (sdb_entry *item : sdb_global->entries) {
        if (item->kind != SC_MODULE)
            continue;
        std::string name = module_name(item->name);
        put_scope(BLOCK_MODULE, name);
        walk_state st;
        std::string source = name + ".c";
        if (model_file *f = model_find_file(source.c_str())) {
            ew->source = f->number;
            ew->source_name = source;
            st.lines = f;
        }
        walk(item, st);
        put_scope(BLOCK_MODULE_END, name);
    }
    write_leftovers();
    for (uint32_t i = 0; i < vec_count(model.symbols); i++) {
        const model_symbol *s = (const model_symbol *)vec_get(model.symbols, i);
        if (!(s->flags & (SYMF_LOCAL | SYMF_WRITTEN)))
            append_item(ew->w.item(REC_DEBUG, ITEM_PUBLIC), symbol_info(s), s->value, 0, s->name);
    }
    request_content(0, 0x100000000ull);
    ew->w.flush();
    b.clear();
    put_name(b, module, 255, true);
    b.insert(b.end(), {0, 0, 0x0F, 0});
    ew->w.put(REC_END, b);
    ew->w.report_cuts(output);
    ew->sizes.report(output);
}

void eomf51_write(FILE *out, const char *name)
{
    if (!sdb_global) {
        write_plain(out, name, true);
        return;
    }
    eomf_writer state;
    ew = &state;
    state.w.out = out;
    state.w.prelude = prelude;
    state.output = name;
    reset_types();
    // What another output marked as written is still to be written here.
    for (uint32_t i = 0; i < vec_count(model.symbols); i++)
        ((model_symbol *)vec_get(model.symbols, i))->flags &= ~(uint32_t)SYMF_WRITTEN;
    write_sdb(name);
    type_table_free(state.table);
    ew = nullptr;
}

// Keil info records may come first; the first other record must be a
// module header.
bool eomf51_probe(FILE *in)
{
    record r;
    while (read_record(in, r, false, false) == READ_OK)
        if (r.type != REC_KEIL_INFO)
            return r.type == REC_HEADER;
    return false;
}

bool eomf51_read(FILE *in, const char *name) { return read_module(in, name, true); }

bool eomf51_dump(FILE *in) { return dump_module(in, true); }

} // namespace

const format_desc eomf51_format = {eomf51_probe, eomf51_read, eomf51_write, eomf51_dump, "Extended OMF-51",
                                   "eomf51", "abs", true};
