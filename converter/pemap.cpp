// The P&E map module (key "pe"): a binary file, known by the words "P&E
// Microcomputer Map File" at its start, in which a debugger finds the
// symbols and the source lines of a program together, sorted by address.
//
// Layout: the 27-byte magic (the text and 0x1A), the entry count (u16,
// high byte first), the file count (u8), the zero-terminated file names
// (the first is file 1), then per entry its address (u32, low byte
// first), file number (u8, 0 none), line number (u16, high byte first, 0
// none) and zero-terminated symbol name (empty: none).
//
// The counts are one and two bytes wide: a model the map cannot hold is
// refused before a byte is written, never cut. A map that ends early, or
// an entry that names a file the map does not list, is reported.
#include "egret.h"

#include <cstring>

namespace {

const char MAGIC[] = "P&E Microcomputer Map File\x1A";
constexpr size_t MAGIC_LEN = sizeof MAGIC - 1;  // the file has no terminating zero
const char *const FORMAT = "P&E";

bool pe_probe(FILE *in)
{
    char head[MAGIC_LEN];
    return fread(head, 1, MAGIC_LEN, in) == MAGIC_LEN && memcmp(head, MAGIC, MAGIC_LEN) == 0;
}

// A zero-terminated text; false at the end of the input before its zero.
bool read_text(FILE *in, std::string &text)
{
    text.clear();
    for (int c; (c = fgetc(in)) != EOF;) {
        if (c == 0)
            return true;
        text += (char)c;
    }
    return false;
}

struct pe_entry {
    uint32_t address;
    unsigned file, line;
    std::string name;
};

// Reads the header and the file names, calls `listed` with the names,
// then `entry` for each entry. False, after message 1706, when the map
// ends early.
template <typename L, typename F>
bool read_map(FILE *in, const char *name, L listed, F entry)
{
    uint8_t head[30];
    if (fread(head, 1, 30, in) != 30) {
        msg_report(1706, name, "header");
        return false;
    }
    unsigned count = read16_be(head + 27);
    std::vector<std::string> files(head[29]);
    for (std::string &f : files)
        if (!read_text(in, f)) {
            msg_report(1706, name, "file names");
            return false;
        }
    listed(count, files);
    for (unsigned i = 0; i < count; i++) {
        uint8_t fields[7];
        pe_entry e;
        long offset = ftell(in);
        if (fread(fields, 1, 7, in) != 7 || !read_text(in, e.name)) {
            msg_report(1706, name, "entries");
            return false;
        }
        e.address = read32_le(fields);
        e.file = fields[4];
        e.line = read16_be(fields + 5);
        entry(e, offset);
    }
    return true;
}

bool pe_read(FILE *in, const char *name)
{
    std::vector<uint32_t> numbers;   // map file k -> model file
    auto listed = [&](unsigned, const std::vector<std::string> &files) {
        for (const std::string &f : files)
            numbers.push_back(model_add_file(f.c_str()));
    };
    return read_map(in, name, listed, [&](const pe_entry &e, long offset) {
        uint32_t file = 0;
        if (e.file > numbers.size())
            msg_report(1702, "Entry", (unsigned long)offset, name, "file number", e.file);
        else if (e.file)
            file = numbers[e.file - 1];
        if (!e.name.empty())
            model_add_symbol(e.name.c_str(), e.address, 0, file, 0);
        if (e.line)
            model_add_line(e.line, e.address, 0, file, 2);
    });
}

bool pe_dump(FILE *in)
{
    printf("P&E map file dump:\n\n");
    auto listed = [](unsigned count, const std::vector<std::string> &files) {
        printf("%u entries, %u files\n", count, (unsigned)files.size());
        for (size_t i = 0; i < files.size(); i++)
            printf("File %u: '%s'\n", (unsigned)i + 1, files[i].c_str());
    };
    return read_map(in, input_name.c_str(), listed, [](const pe_entry &e, long offset) {
        printf("@%4.4lX 0x%8.8lX file %u line %u %s\n", (unsigned long)offset, (unsigned long)e.address, e.file,
               e.line, e.name.c_str());
    });
}

// ---------------------------------------------------------------------------
// writing
// ---------------------------------------------------------------------------

// -1, 0 or 1 as the symbol comes before, with or after the line.
int compare(const model_symbol *s, const model_line *l)
{
    return egret_compare({s->file, s->segment, s->value}, {l->file, l->segment, l->address});
}

std::string upper(const char *text)
{
    std::string s = text;
    for (char &c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

void pe_write(FILE *out, const char *name)
{
    std::vector<const model_symbol *> symbols;
    std::vector<const model_line *> lines;
    for (uint32_t i = 0; i < vec_count(model.symbols); i++)
        symbols.push_back((const model_symbol *)vec_get(model.symbols, i));
    for (uint32_t i = 0; i < vec_count(model.lines); i++)
        lines.push_back((const model_line *)vec_get(model.lines, i));
    egret_sort(symbols, [](const model_symbol *a, const model_symbol *b) { return model_symbol_order(a, b); });
    egret_sort(lines, [](const model_line *a, const model_line *b) { return model_line_order(a, b); });

    std::vector<std::pair<const model_symbol *, const model_line *>> entries;
    size_t s = 0, l = 0;
    while (s < symbols.size() || l < lines.size()) {
        int c = s == symbols.size() ? 1 : l == lines.size() ? -1 : compare(symbols[s], lines[l]);
        entries.push_back({c <= 0 ? symbols[s] : nullptr, c >= 0 ? lines[l] : nullptr});
        s += c <= 0;
        l += c >= 0;
    }

    std::vector<model_file *> files;
    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        model_file *f = (model_file *)vec_get(model.files, i);
        f->writer_number = 0;
        if (f->symbol_count || f->line_count) {
            files.push_back(f);
            f->writer_number = (uint32_t)files.size();
        }
    }
    if (entries.size() > 0xFFFF)
        msg_report(1705, 0xFFFFu, "entries", name, (unsigned)entries.size());
    if (files.size() > 0xFF)
        msg_report(1705, 0xFFu, "files with symbols or lines", name, (unsigned)files.size());

    fwrite(MAGIC, 1, MAGIC_LEN, out);
    uint8_t counts[3];
    write16_be(counts, (uint16_t)entries.size());
    counts[2] = (uint8_t)files.size();
    fwrite(counts, 1, 3, out);
    for (const model_file *f : files) {
        std::string n = upper(f->name);
        fwrite(n.c_str(), 1, n.size() + 1, out);
    }
    for (const auto &e : entries) {
        uint8_t fields[7];
        if (e.second) {
            const model_file *f = model_file_at(e.second->file);
            write32_le(fields, e.second->address);
            fields[4] = (uint8_t)(f ? f->writer_number : 0);
            write16_be(fields + 5, (uint16_t)e.second->line);
        } else {
            write32_le(fields, e.first->value);
            fields[4] = 0;
            write16_be(fields + 5, 0);
        }
        fwrite(fields, 1, 7, out);
        std::string n = e.first ? upper(e.first->name) : std::string();
        fwrite(n.c_str(), 1, n.size() + 1, out);
    }
}

} // namespace

const format_desc pe_format = {pe_probe, pe_read, pe_write, pe_dump, "P&E", "pe", "pe", true};
