// The Holtek modules: the DBG debug file (key "htk") of Holtek's
// development tools, written whole and listed, and the TSK task file (key
// "tsk"), whose program image is read.
//
// DBG records are framed as OMF-51's (omf51.h), with an optional prefix:
// where a record type is due, a byte 0xCB and three more bytes are passed
// over. The file: a debug header, the prefix bytes, the file names, symbol
// info per file and section, line number info per file, C scope info per
// block of the symbolic debug files' scope tree, and a file end record.
// Files, lines, symbols and blocks are numbered from 1 in writing order;
// numbers written "compact" take one byte below 128, else two (the high
// byte, with bit 7 set, first).
//
// A TSK file: "HL", a 6-byte version, the data start (u32, 32) and length
// (u32), the microcontroller's name (16 bytes), then the image from
// address 0.
#include "omf51.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using omf::cursor;
using omf::put16;
using omf::read_record;
using omf::record;

// Record type bytes of the DBG file. record_name gives each one a label, and htk_read refuses any
// type not listed here.
enum {
    REC_HEADER = 0x4A, REC_FILES = 0x70, REC_SYMBOLS = 0x78, REC_LINES = 0x74, REC_SCOPE = 0xC2, REC_FILE_END = 0xCA,
};

// The whole size of one record. free_bytes takes four bytes off it for framing, so a record body
// stays within 1020 bytes.
const size_t BUFFER = 1024;
// The default keep for request. An open record is continued only while at least this many bytes
// stay free, however small the room asked for. Line records pass 4 instead.
const size_t CONTINUE_FREE = 257;
// A longer text is reported by put_text, and this limit is passed on to omf::put_name.
const size_t MAX_NAME = 255;
const uint32_t SYMF_WRITTEN = omf::SYMF_WRITTEN;

const char *record_name(unsigned type)
{
    switch (type) {
    case REC_HEADER: return "Debug header";
    case REC_FILES: return "File names";
    case REC_SYMBOLS: return "Symbol info";
    case REC_LINES: return "Line number info";
    case REC_SCOPE: return "C scope info";
    case REC_FILE_END: return "File end";
    default: return nullptr;
    }
}

// Values are clamped to 0x7FFF, the largest two-byte compact value. For example, 100 becomes the
// single byte 0x64, and 300 (0x12C) becomes 0x81 then 0x2C.
void put_compact(std::vector<uint8_t> &b, unsigned v)
{
    v = std::min(v, 0x7FFFu);
    if (v >= 128)
        b.push_back((uint8_t)(0x80 | (v >> 8)));
    b.push_back((uint8_t)v);
}

// Reverses put_compact. For example, 0x81 0x2C gives (0x01 << 8) | 0x2C = 300, and a first byte
// below 0x80 stands alone.
unsigned get_compact(cursor &c)
{
    unsigned v = c.u8();
    return (v & 0x80) ? (v & 0x7F) << 8 | c.u8() : v;
}

// ---------------------------------------------------------------------------
// the writer
// ---------------------------------------------------------------------------

struct dbg_writer {
    omf::writer w;
    const char *output = "";
    // Both start at -1, which no header has, so the first symbol_entry call always flushes and
    // records its file and section.
    int symbol_file = -1, symbol_section = -1;   // of the last Symbol info header
    int line_file = -1;                          // of the last Line number info header
    model_file *current = nullptr;
    unsigned files = 0, lines = 0, symbols = 0, blocks = 0;
    // Running numbers of the SDB variables written as Symbol info. c_scope looks them up to list
    // each block's variables, and a variable that is absent here is left out of the scope info.
    std::map<const sdb_entry *, unsigned> symbol_numbers;
    // Block numbers handed out by c_scope. A scope keeps its number in every Scope record its list
    // spans; 0 means no number has been given yet.
    std::map<const sdb_entry *, unsigned> block_numbers;

    size_t free_bytes() const { return BUFFER - 4 - w.body.size(); }

    // Continues the open record of `type` while `room` bytes (and never
    // fewer than `keep`) are free; else begins a new one: true.
    bool request(unsigned type, size_t room, size_t keep = CONTINUE_FREE)
    {
        // With type and room matching, the caller appends to the open record. For Line number info
        // (keep 4), a body of 1016 bytes leaves 4 free and is continued, while one of 1020 leaves
        // 0 and starts a new record.
        if (w.type == type && free_bytes() >= std::max(room, keep))
            return false;
        // The open record, whatever its type, is written before the new one begins, so records
        // come out in request order. Callers write a record header only when request returns true.
        w.flush();
        w.type = type;
        w.body.clear();
        return true;
    }
};

// Set by htk_write for the length of one write and cleared at its end. The helper functions below
// reach the writer state through it.
dbg_writer *dw;

// Files whose names contain ".sym" or ".obj", in any case, are not named by htk_write's pass over
// the model files.
bool listed_name(const char *name)
{
    return !find_text_nocase(name, ".sym") && !find_text_nocase(name, ".obj");
}

void put_text(std::vector<uint8_t> &b, const std::string &text)
{
    if (text.size() > MAX_NAME)
        msg_report(1711, text.c_str(), (unsigned)MAX_NAME, dw->output);
    omf::put_name(b, text, MAX_NAME, false);
}

void write_file_name(model_file *f)
{
    // The room asked for is the capped name length plus one byte.
    size_t n = std::min(strlen(f->name), MAX_NAME) + 1;
    dw->request(REC_FILES, n);
    put_text(dw->w.body, f->name);
    // Files are numbered from 1 in writing order. A nonzero writer_number also marks a file as
    // already named, so sdb_file_names skips it.
    f->writer_number = ++dw->files;
}

void symbol_entry(unsigned file, unsigned section, const std::string &name, uint32_t value, unsigned type)
{
    // A change of file or section ends the open record. The next request then starts a fresh
    // Symbol info record whose header carries the new pair, so every record's symbols share one
    // file and section.
    if ((int)file != dw->symbol_file || (int)section != dw->symbol_section) {
        dw->w.flush();
        dw->symbol_file = (int)file;
        dw->symbol_section = (int)section;
    }
    // The capped name and four bytes more are asked for; the entry adds a 16-bit value and a type
    // byte after the name.
    size_t n = std::min(name.size(), MAX_NAME) + 4;
    if (dw->request(REC_SYMBOLS, n)) {
        // The compact file number and the section byte are written only at the head of a new
        // record.
        put_compact(dw->w.body, file);
        dw->w.body.push_back((uint8_t)section);
    }
    put_text(dw->w.body, name);
    // The value goes through w.addresses.fit together with the symbol's name. htk_write ends by
    // calling report_cuts with the output name.
    put16(dw->w.body, dw->w.addresses.fit(value, name));
    dw->w.body.push_back((uint8_t)type);
}

// The model file of an SDB file name, added when missing.
model_file *file_of(const char *name)
{
    // A null or empty name has no file.
    if (!name || !*name)
        return nullptr;
    model_add_file(name);
    return model_find_file(name);
}

bool is_scope_kind(int kind) { return kind == SC_MODULE || kind == SC_BLOCK || kind == SC_FUNC; }

// Walks the scope tree depth first. Each SDB file name that has no number yet gets a File names
// entry, after the model's own files.
void sdb_file_names(const sdb_entry *scope)
{
    for (const sdb_entry *e : scope->entries) {
        if (e->kind == SC_FILENAME) {
            model_file *f = file_of(e->name);
            if (f && !f->writer_number)
                write_file_name(f);
        } else if (is_scope_kind(e->kind)) {
            sdb_file_names(e);
        }
    }
}

bool is_variable(int kind)
{
    return kind == SC_EXTERN || kind == SC_STATIC || kind == SC_AUTO || kind == SC_PARAM || kind == SC_REG;
}

// Returns the symbol type byte. dump_symbols reads 1 as far label, 2 as bit, 4 as byte, 5 as word
// and 6 as dword; 28 and 29 are returned for floating types of three and four bytes.
unsigned symbol_type(const type_chain *t)
{
    if (!t || t->entries.empty())
        return 4;
    if (sdb_is_bit(t))
        return 2;
    if (sdb_is_function(t))
        return 1;
    size_t i = t->entries.size() - 1;
    // Steps back from the outermost entry past arrays and qualifiers. A chain [basic, array] stops
    // at index 0, so an array is typed by its element size.
    while (i > 0 && (t->entries[i].kind == TK_ARRAY || t->entries[i].kind == TK_QUALIFIER))
        i--;
    // Without a machine description every size counts as 1, so the type is byte.
    uint32_t size = machine_current ? machine_type_size(t, i) : 1;
    // A basic entry whose value is 3 counts as floating here.
    bool floating = t->entries[i].kind == TK_BASIC && t->entries[i].value == 3;
    switch (size) {
    case 1: return 4;
    case 2: return 5;
    case 3: return floating ? 28 : 5;
    case 4: return floating ? 29 : 6;
    default: return 4;
    }
}

// "F", digits, "_" and a letter: the code generator's prefix of a
// function's static variable.
std::string without_static_prefix(const std::string &name)
{
    // "F12_count" becomes "count". "F12_9x" is kept because a digit follows the underscore, and
    // "Fred" is kept because 'r' is no underscore.
    if (name.empty() || name[0] != 'F')
        return name;
    size_t i = 1;
    while (i < name.size() && isdigit((unsigned char)name[i]))
        i++;
    if (i + 1 < name.size() && name[i] == '_' && isalpha((unsigned char)name[i + 1]))
        return name.substr(i + 1);
    return name;
}

// path holds the enclosing scopes, from the module down, so machine_resolve can find a frame
// variable's function. The push and pop keep path balanced across the recursion.
void sdb_symbols(sdb_entry *scope, std::vector<sdb_entry *> &path)
{
    // dw->current follows the scope's source file and its file name entries. It decides the file
    // number given to each symbol.
    if (scope->source_file && *scope->source_file)
        dw->current = model_find_file(scope->source_file);
    path.push_back(scope);
    const model_segment *ram = model_find_segment("RAM");
    for (sdb_entry *e : scope->entries) {
        if (e->kind == SC_FILENAME) {
            dw->current = model_find_file(e->name);
        } else if (is_scope_kind(e->kind)) {
            sdb_symbols(e, path);
        } else if (is_variable(e->kind) && e->name) {
            bool function = e->type && sdb_is_function(e->type);
            std::string name = e->name;
            // A leading underscore is dropped from variable names but kept on function names. For
            // example, "_count" is written as "count".
            if (!function && name[0] == '_')
                name.erase(0, 1);
            resolved_address at;
            if (machine_resolve(e, path, &at)) {
                name = without_static_prefix(name);
                // Section 0 (shown as DATA by the dump) holds non-function variables whose address
                // lies in the RAM segment's group. Everything else goes in section 1 (CODE).
                unsigned section = !function && ram && at.segment == ram->group ? 0 : 1;
                // Symbols seen before any known file get file number 0.
                symbol_entry(dw->current ? dw->current->writer_number : 0, section, name, at.value,
                             symbol_type(e->type));
                // Only resolved variables are numbered, so c_scope leaves unresolved ones out of
                // the scope info.
                dw->symbol_numbers[e] = ++dw->symbols;
            }
            // The model symbol of the same SDB name is marked written, whether or not it resolved,
            // so the model pass does not list it again.
            if (model_symbol *s = (model_symbol *)hash_lookup(model.symbols_by_name, e->name))
                s->flags |= SYMF_WRITTEN;
        }
    }
    path.pop_back();
}

// Where line `number` of the current file falls in the count of all lines:
// that line's running number, or the nearest line before it that has one,
// or failing that the file's last; 1 for a file with no lines.
unsigned running_line(unsigned number)
{
    model_file *f = dw->current;
    if (!f || !f->lines || f->line_count == 0)
        return 1;
    model_line **end = f->lines + f->line_count;
    model_line **at = std::lower_bound(f->lines, end, number,
                                       [](const model_line *l, unsigned n) { return l->line < n; });
    unsigned found = (at == end ? end[-1] : *at)->writer_number;
    return found ? found : 1;
}

struct scope_state {
    unsigned number = 0;
};

// Writes a 16-bit block number and parent number, then the compact first and last running line
// numbers.
void scope_header(const sdb_entry *scope, unsigned number, unsigned parent, bool block_record)
{
    std::vector<uint8_t> &b = dw->w.body;
    put16(b, number);
    put16(b, parent);
    unsigned first = 1, last = 1;
    // Block 1's block record keeps the range 1-1.
    if (!(block_record && number == 1)) {
        first = running_line(scope->start_line);
        last = running_line(scope->end_line);
        // The last line is moved back by one when above 1. For example, an end line that maps to 9
        // is written as 8.
        if (last > 1)
            last--;
    }
    put_compact(b, first);
    put_compact(b, last);
}

// Lists a scope's numbered variables in Scope records headed by its block number, then recurses
// into its child blocks and functions with that number as their parent. Numbers are given at the
// first record written, so each parent is numbered before its children.
void c_scope(const sdb_entry *scope, unsigned parent)
{
    if (scope->source_file && *scope->source_file)
        if (model_file *f = model_find_file(scope->source_file))
            dw->current = f;
    // A reference into block_numbers, so a number given here is kept for later records of the same
    // scope.
    unsigned &number = dw->block_numbers[scope];
    bool needs_block = false;
    for (const sdb_entry *e : scope->entries) {
        if (is_variable(e->kind)) {
            bool function = e->type && sdb_is_function(e->type);
            bool global = e->kind == SC_EXTERN || e->kind == SC_STATIC;
            auto found = dw->symbol_numbers.find(e);
            // Global functions, and variables with no symbol number, are not listed.
            if ((global && function) || found == dw->symbol_numbers.end())
                continue;
            // Each entry needs 4 bytes. When a list spills into a new record, the header is
            // repeated with the same block number.
            if (dw->request(REC_SCOPE, 4)) {
                if (!number)
                    number = ++dw->blocks;
                scope_header(scope, number, parent, false);
            }
            put_compact(dw->w.body, found->second);
            // The symbol number is written twice; dump_scope shows each copy as a symbol name.
            put_compact(dw->w.body, found->second);
        } else if (e->kind == SC_BLOCK || e->kind == SC_FUNC) {
            needs_block = true;
        } else if (e->kind == SC_FILENAME && number >= 2) {
            model_file *f = model_find_file(e->name);
            if (f && f != dw->current) {
                dw->w.flush();
                dw->current = f;
            }
        }
    }
    // A block record is written when the scope has child blocks or functions, or has written no
    // variable, so every scope has a number before its children name it as parent. Its header is
    // written only when request starts a new record.
    if (needs_block || !number) {
        if (dw->request(REC_SCOPE, 4)) {
            if (!number)
                number = ++dw->blocks;
            scope_header(scope, number, parent, true);
        }
    }
    // Ends this scope's records so its children begin their own.
    dw->w.flush();
    unsigned own = number;
    for (const sdb_entry *e : scope->entries)
        if (e->kind == SC_BLOCK || e->kind == SC_FUNC)
            c_scope(e, own);
}

void htk_write(FILE *out, const char *name)
{
    dbg_writer state;
    dw = &state;
    state.output = name;
    state.w.out = out;
    // Numbers and written marks are cleared first, so every write numbers files and lines from 1
    // again.
    for (uint32_t i = 0; i < vec_count(model.files); i++)
        ((model_file *)vec_get(model.files, i))->writer_number = 0;
    for (uint32_t i = 0; i < vec_count(model.symbols); i++)
        ((model_symbol *)vec_get(model.symbols, i))->flags &= ~SYMF_WRITTEN;

    state.w.put(REC_HEADER, {1, 0});
    // The prefix bytes go straight to the output, outside any record.
    fwrite("\xCB\x55\x55\x00", 1, 4, out);

    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        model_file *f = (model_file *)vec_get(model.files, i);
        // A model file is named only if it has symbols or lines and its name passes listed_name.
        if ((f->symbol_count || f->line_count) && listed_name(f->name))
            write_file_name(f);
    }
    if (sdb_global)
        for (const sdb_entry *m : sdb_global->entries)
            if (m->kind == SC_MODULE)
                sdb_file_names(m);
    state.w.flush();

    std::vector<sdb_entry *> path;
    if (sdb_global)
        for (sdb_entry *m : sdb_global->entries)
            if (m->kind == SC_MODULE) {
                // The current file is cleared for each module, so one module's file does not carry
                // into the next.
                state.current = nullptr;
                sdb_symbols(m, path);
            }
    state.w.flush();

    // The model's own symbols: file by file, then those of no file.
    auto model_symbol_entry = [&](const model_symbol *s) {
        // Local symbols, and those already written from the SDB info, are skipped. The others are
        // written in section 1 with type 1.
        if (s->flags & (SYMF_LOCAL | SYMF_WRITTEN))
            return;
        const model_file *f = model_file_at(s->file);
        symbol_entry(f ? f->writer_number : 0, 1, s->name, s->value, 1);
    };
    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        const model_file *f = (const model_file *)vec_get(model.files, i);
        for (uint32_t k = 0; k < f->symbol_count && f->symbols; k++)
            model_symbol_entry(f->symbols[k]);
    }
    // Symbols with no file follow, with file number 0.
    for (uint32_t i = 0; i < vec_count(model.symbols); i++) {
        const model_symbol *s = (const model_symbol *)vec_get(model.symbols, i);
        if (!model_file_at(s->file))
            model_symbol_entry(s);
    }
    state.w.flush();

    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        model_file *f = (model_file *)vec_get(model.files, i);
        if (!f->line_count || !f->lines)
            continue;
        // Each file's lines begin a new record whose header names that file.
        if ((int)f->writer_number != state.line_file) {
            state.w.flush();
            state.line_file = (int)f->writer_number;
        }
        for (uint32_t k = 0; k < f->line_count; k++) {
            // Each entry takes 4 bytes, so with keep 4 a record fills until fewer than 4 bytes are
            // free.
            if (state.request(REC_LINES, 4, 4)) {
                put_compact(state.w.body, f->writer_number);
                // The section byte is 1, which the dump shows as CODE.
                state.w.body.push_back(1);
            }
            std::string owner = str_printf("line %u of %s", f->lines[k]->line, f->name);
            put16(state.w.body, state.w.line_numbers.fit(f->lines[k]->line, owner));
            put16(state.w.body, state.w.addresses.fit(f->lines[k]->address, owner));
            // Running line numbers count across all files. running_line reads them for the scope
            // headers, so line records must be written before the C scope info.
            f->lines[k]->writer_number = ++state.lines;
        }
    }
    state.w.flush();

    if (sdb_global)
        for (const sdb_entry *m : sdb_global->entries)
            if (m->kind == SC_MODULE) {
                state.current = nullptr;
                // Every module's root scope is given parent 1.
                c_scope(m, 1);
            }
    state.w.flush();
    state.w.put(REC_FILE_END, {});
    state.w.report_cuts(name);
    dw = nullptr;
}

// ---------------------------------------------------------------------------
// reading and the dump
// ---------------------------------------------------------------------------

bool htk_probe(FILE *in)
{
    record r;
    // Reads only the first record and accepts the file if that record is a debug header.
    return read_record(in, r, false, true) == omf::READ_OK && r.type == REC_HEADER;
}

// The records are checked (the last must be the file end record, or the
// file was cut short); none of them enters the model.
bool htk_read(FILE *in, const char *name)
{
    record r;
    bool ended = false;
    for (;;) {
        omf::read_status status = read_record(in, r, true, true);
        if (status == omf::READ_BAD)
            return false;
        if (status == omf::READ_END)
            break;
        // An unknown record type fails with message 1042.
        if (!record_name(r.type)) {
            msg_report(1042, "DBG", r.type);
            return false;
        }
        // Holds for the last record read only, so records after a file end record still fail the
        // check below.
        ended = r.type == REC_FILE_END;
    }
    if (!ended) {
        msg_report(1713, name, "file end record");
        return false;
    }
    msg_report(1701, "Holtek DBG", name);
    return true;
}

struct dump_state {
    std::vector<std::string> files, symbols;
    std::vector<std::pair<std::string, unsigned>> lines;   // file name, line number

    // Looks up a 1-based number and returns an empty string when it is out of range, for example 0
    // or one past the end.
    static std::string kept(const std::vector<std::string> &list, unsigned n)
    {
        return n >= 1 && n <= list.size() ? list[n - 1] : std::string();
    }
};

bool dump_files(cursor &c, dump_state &st)
{
    // Reads names until the record body is used up.
    while (c.left()) {
        std::string name = c.name();
        if (!c.ok)
            return false;
        printf("\nFile: '%s'", name.c_str());
        st.files.push_back(name);
    }
    printf("\n");
    return true;
}

bool dump_symbols(cursor &c, dump_state &st)
{
    static const char *const types[7] = {"near label", "far label", "bit", "nibble", "byte", "word", "dword"};
    unsigned file = get_compact(c), section = c.u8();
    if (!c.ok)
        return false;
    // Section 0 is shown as DATA and any other value as CODE.
    printf("File index = %u, Section = %s\n", file, section ? "CODE" : "DATA");
    while (c.left()) {
        std::string name = c.name();
        unsigned value = c.u16(), type = c.u8();
        if (!c.ok)
            return false;
        printf("\t\t%16.16s = %4.4X, type = %s\n", name.c_str(), value, type <= 6 ? types[type] : "illegal");
        st.symbols.push_back(name);
    }
    return true;
}

bool dump_lines(cursor &c, dump_state &st)
{
    unsigned file = get_compact(c), section = c.u8();
    if (!c.ok)
        return false;
    std::string name = dump_state::kept(st.files, file);
    if (name.empty())
        printf("File = %u, ", file);
    else
        printf("File = %s, ", name.c_str());
    printf("Section = %s\n", section ? "CODE" : "DATA");
    while (c.left()) {
        unsigned line = c.u16(), address = c.u16();
        if (!c.ok)
            return false;
        // Lines are kept in order so the running numbers in scope records can be shown as a file
        // and a line.
        st.lines.push_back({name, line});
        printf("\tLine %4u = %u = %4.4X\n", (unsigned)st.lines.size(), line, address);
    }
    return true;
}

bool dump_scope(cursor &c, dump_state &st)
{
    unsigned block = c.u16(), parent = c.u16();
    unsigned first = get_compact(c), last = get_compact(c);
    if (!c.ok)
        return false;
    printf("Block ID = %u, Parent ID = %u, Line range = ", block, parent);
    // The first line is shown as file:line when known, and the last as a line number alone;
    // numbers out of range are printed as they are.
    if (first >= 1 && first <= st.lines.size())
        printf("%s:%u-", st.lines[first - 1].first.c_str(), st.lines[first - 1].second);
    else
        printf("%u-", first);
    printf("%u\n", last >= 1 && last <= st.lines.size() ? st.lines[last - 1].second : last);
    while (c.left()) {
        unsigned a = get_compact(c), b = get_compact(c);
        if (!c.ok)
            return false;
        std::string na = dump_state::kept(st.symbols, a), nb = dump_state::kept(st.symbols, b);
        printf("\t%16.16s (%u) %16.16s(%u)\n", na.empty() ? "BADSYM" : na.c_str(), a,
               nb.empty() ? "BADSYM" : nb.c_str(), b);
    }
    return true;
}

bool htk_dump(FILE *in)
{
    printf("Holtek DBG file dump:\n\n");
    dump_state st;
    record r;
    omf::read_status status;
    bool ended = false;
    // status is kept after the loop to tell a clean end from a bad record.
    while ((status = read_record(in, r, true, true)) == omf::READ_OK) {
        ended = r.type == REC_FILE_END;
        const char *name = record_name(r.type);
        std::string shown = name ? name : str_printf("Unknown(0x%X)", r.type);
        printf("@%4.4lX %16.16s, len %3u: ", (unsigned long)r.offset, shown.c_str(), (unsigned)r.body.size());
        cursor c(r.body);
        bool ok = true;
        switch (r.type) {
        case REC_HEADER: {
            unsigned n = c.u8();
            printf("Header: ");
            // The first body byte counts the header characters. Zero bytes are skipped and
            // unprintable ones are shown as '.'.
            for (unsigned i = 0; i < n && c.left(); i++)
                if (unsigned ch = c.u8())
                    printf("%c", isprint(ch) ? (int)ch : '.');
            printf("\n");
            break;
        }
        case REC_FILES:
            // A bad File names record prints its own message and leaves ok true.
            if (!dump_files(c, st))
                printf("Error in record length\n");
            break;
        case REC_SYMBOLS: ok = dump_symbols(c, st); break;
        case REC_LINES: ok = dump_lines(c, st); break;
        case REC_SCOPE: ok = dump_scope(c, st); break;
        default: printf("\n"); break;
        }
        if (!ok)
            printf("Record length error\n");
    }
    // A missing file end record is reported only after a clean end, and the dump still succeeds.
    if (status == omf::READ_END && !ended)
        msg_report(1713, input_name.c_str(), "file end record");
    return true;
}

// ---------------------------------------------------------------------------
// TSK
// ---------------------------------------------------------------------------

const uint32_t TSK_HEADER = 32;

bool tsk_probe(FILE *in)
{
    uint8_t h[16];
    // Checks the "HL" mark and the low two bytes of the little-endian data start, which must be
    // 0x20 and 0, meaning 32.
    return fread(h, 1, 16, in) == 16 && h[0] == 'H' && h[1] == 'L' && h[8] == 0x20 && h[9] == 0;
}

bool tsk_read(FILE *in, const char *name)
{
    uint8_t h[TSK_HEADER];
    if (fread(h, 1, 16, in) != 16) {
        msg_report(1707, name);
        return false;
    }
    uint32_t start = read32_le(h + 8), length = read32_le(h + 12);
    // The data start must lie between 16 and 32, which keeps the read of the remaining header
    // bytes inside h. For example, a start of 32 reads 16 more bytes.
    if (start > TSK_HEADER || start < 16 || fread(h + 16, 1, start - 16, in) != start - 16) {
        msg_report(1707, name);
        return false;
    }
    uint8_t piece[256];
    // The image is read in pieces of up to 256 bytes and added at its running offset from address
    // 0. A length of 600, for example, is read as 256, 256 and 88 bytes.
    for (uint32_t done = 0; done < length;) {
        uint32_t n = std::min<uint32_t>(256, length - done);
        if (fread(piece, 1, n, in) != n) {
            msg_report(1708, name, (unsigned long)done, (unsigned long)length);
            return false;
        }
        model_add_data(done, n, piece, 0);
        done += n;
    }
    return true;
}

bool tsk_dump(FILE *in)
{
    printf("Holtek TSK file dump:\n\n");
    uint8_t h[TSK_HEADER];
    // The dump reads the full 32-byte header, whatever the data start field says.
    if (fread(h, 1, TSK_HEADER, in) != TSK_HEADER)
        return false;
    // The version is taken from bytes 2 to 7, the data start and length from offsets 8 and 12, and
    // the name from 16 onwards, at most 16 characters.
    printf("version = %.6s; data start = 0x%lX; length = 0x%lX\n", (const char *)h + 2,
           (unsigned long)read32_le(h + 8), (unsigned long)read32_le(h + 12));
    printf("MCU = %.16s\n", (const char *)h + 16);
    return true;
}

} // namespace

const format_desc htk_format = {htk_probe, htk_read, htk_write, htk_dump, "Holtek DBG", "htk", "dbg", true};
// No writer: a TSK output is refused before anything is read.
const format_desc tsk_format = {tsk_probe, tsk_read, nullptr, tsk_dump, "Holtek TSK", "tsk", "tsk", true};
