// The debug model: source files, symbols, line records, psect bounds,
// segments and data blocks. Each kind is numbered from 1 as it comes in, so
// that a record can name a file or a segment by number and 0 can stand for
// none. Symbols are found by name and by value, files by name, through hash
// indexes.
//
// Addresses are in the units of their source: segments and line records in
// the symbol file's address units (words of program memory on a PIC), data
// blocks in bytes of the HEX image. Where the two meet, a segment of a
// program class (-n) is scaled by the bytes per word of the processor.
#include "egret.h"

#include <cctype>
#include <cstring>
#include <map>

model_t model;
egret_settings settings;

// Indexes of the segments, for the questions asked of every symbol: the
// first segment of each name, and for each scale of addresses (and with or
// without the segments that stand for their classes) the ranges of each
// class's segments. The range indexes are made again once the segments
// change (model_segments_changed).
struct segment_index_key {
    uint32_t scale;
    bool groups;
    bool operator<(const segment_index_key &o) const { return scale != o.scale ? scale < o.scale : groups < o.groups; }
};
struct segment_indexes {
    std::unordered_map<std::string, uint32_t> by_name;
    uint64_t version = 0;    // of the segments' places and sizes
    uint64_t made_at = 0;    // the version the range indexes were made at
    std::map<segment_index_key, std::unordered_map<uint32_t, interval_index>> by_class;
};
static segment_indexes segment_index;

// Name hash: one leading '_' skipped when more follows, then from the last
// character back h = c + 4 * h over signed characters.
uint32_t model_name_hash(const char *name)
{
    if (name[0] == '_' && name[1])
        name++;
    uint32_t h = 0;
    for (size_t i = strlen(name); i-- > 0;)
        h = (uint32_t)(int32_t)(signed char)name[i] + 4 * h;
    return h;
}

static uint32_t file_hash_fn(const void *key)
{
    char *copy = xstrdup((const char *)key);
    text_to_lower(copy);
    uint32_t h = model_name_hash(copy);
    free(copy);
    return h;
}

static int file_compare_fn(const void *given, const void *stored)
{
    return strcasecmp((const char *)given, (const char *)stored);
}

void model_init()
{
    segment_index = segment_indexes{};
    model.files = vec_new(25);
    model.symbols = vec_new(100);
    model.bounds = vec_new(30);
    model.segments = vec_new(25);
    model.blocks = vec_new(100);
    model.lines = vec_new(100);
    model.symbols_by_name = hash_new(123, hash_str_hash, hash_str_compare);
    model.symbols_by_value = hash_new(123, hash_ptr_hash, hash_ptr_compare);
    model.files_by_name = hash_new(123, file_hash_fn, file_compare_fn);
    model.bounds_by_name = hash_new(123, hash_str_hash, hash_str_compare);
    model.entry = 0;
}

// With -e a file is known by its name without extension.
static std::string file_key(const char *name)
{
    std::string key = name;
    if (settings.strip_extensions) {
        size_t dot = key.rfind('.');
        if (dot != std::string::npos)
            key.erase(dot);
    }
    return key;
}

uint32_t model_add_file(const char *name)
{
    std::string key = file_key(name);
    if (model_file *f = (model_file *)hash_lookup(model.files_by_name, key.c_str()))
        return f->number;
    model_file *f = (model_file *)xmalloc(sizeof(model_file));
    f->name = xstrdup(key.c_str());
    f->number = vec_push(model.files, f) + 1;
    hash_insert(model.files_by_name, f->name, f);
    return f->number;
}

model_file *model_find_file(const char *name)
{
    return (model_file *)hash_lookup(model.files_by_name, file_key(name).c_str());
}

model_file *model_file_at(uint32_t number)
{
    return number ? (model_file *)vec_get(model.files, number - 1) : nullptr;
}

void model_add_symbol(const char *name, uint32_t value, uint32_t segment, uint32_t file, uint32_t flags)
{
    model_symbol *s = (model_symbol *)xmalloc(sizeof(model_symbol));
    s->name = xstrdup(name);
    s->value = value;
    s->segment = segment;
    s->file = file;
    s->flags = flags;
    hash_insert(model.symbols_by_name, s->name, s);
    // Names beginning with F are the code generator's function-local
    // statics; they would hide the variables a value names.
    if (name[0] != 'F')
        hash_insert(model.symbols_by_value, (void *)(uintptr_t)value, s);
    if (model_file *f = model_file_at(file))
        f->symbol_count++;
    vec_push(model.symbols, s);
}

void model_add_line(uint32_t line, uint32_t address, uint32_t segment, uint32_t file, uint32_t flags)
{
    model_line *l = (model_line *)xmalloc(sizeof(model_line));
    l->line = line;
    l->address = address;
    l->segment = segment;
    l->file = file;
    l->flags = flags;
    if (model_file *f = model_file_at(file))
        f->line_count++;
    vec_push(model.lines, l);
}

psect_bounds *model_add_psect_bounds(const char *name, uint32_t low, uint32_t high, uint32_t base, uint32_t ivalue)
{
    psect_bounds *b = (psect_bounds *)xmalloc(sizeof(psect_bounds));
    b->name = xstrdup(name);
    b->low = low;
    b->high = high;
    b->base = base;
    b->ivalue = ivalue;
    vec_push(model.bounds, b);
    hash_insert(model.bounds_by_name, b->name, b); // a later one of the name is not found
    return b;
}

psect_bounds *model_find_psect_bounds(const char *name)
{
    return (psect_bounds *)hash_lookup(model.bounds_by_name, name);
}


void model_segments_changed()
{
    segment_index.version++;
}

uint32_t model_add_segment(const char *name, uint32_t address, uint32_t size, uint32_t load, uint32_t group)
{
    model_segment *s = (model_segment *)xmalloc(sizeof(model_segment));
    s->name = xstrdup(name);
    s->address = address;
    s->size = size;
    s->load = load;
    s->group = group;
    uint32_t number = vec_push(model.segments, s) + 1;
    segment_index.by_name.emplace(name, number);
    model_segments_changed();
    return number;
}

uint32_t model_segment_number(const char *name)
{
    auto found = segment_index.by_name.find(name);
    return found == segment_index.by_name.end() ? 0 : found->second;
}

// The ranges of a class's segments at a scale, each numbered as the
// segment: [address, address + size) times the scale.
static const interval_index *class_ranges(uint32_t group, uint32_t scale, bool groups)
{
    if (segment_index.made_at != segment_index.version) {
        segment_index.by_class.clear();
        segment_index.made_at = segment_index.version;
    }
    auto &classes = segment_index.by_class[{scale, groups}];
    if (classes.empty()) {
        std::unordered_map<uint32_t, std::vector<interval_range>> ranges;
        for (uint32_t i = 0; i < vec_count(model.segments); i++) {
            const model_segment *s = (const model_segment *)vec_get(model.segments, i);
            if (groups || s->group != i + 1)
                ranges[s->group].push_back(
                    {(uint64_t)s->address * scale, ((uint64_t)s->address + s->size) * scale, i + 1});
        }
        classes[0];   // made, even for a model without segments
        for (auto &[g, list] : ranges)
            classes[g] = interval_index_make(list);
    }
    auto found = classes.find(group);
    return found == classes.end() ? nullptr : &found->second;
}

uint32_t model_segment_holding(uint64_t address, uint32_t group, uint32_t scale, bool groups)
{
    const interval_index *x = class_ranges(group, scale, groups);
    return x ? interval_first(*x, address) : 0;
}

model_segment *model_find_segment(const char *name)
{
    return model_segment_at_number(model_segment_number(name));
}

model_segment *model_segment_at_number(uint32_t number)
{
    return number ? (model_segment *)vec_get(model.segments, number - 1) : nullptr;
}

void model_add_data(uint32_t address, uint32_t length, const uint8_t *bytes, uint32_t segment)
{
    data_block *b = (data_block *)xmalloc(sizeof(data_block));
    b->address = address;
    b->length = length;
    b->bytes = (uint8_t *)xmalloc(length ? length : 1);
    if (length)
        memcpy(b->bytes, bytes, length);
    b->segment = segment;
    vec_push(model.blocks, b);
}

bool model_symbol_value(const char *name, uint32_t *value, uint32_t *segment)
{
    model_symbol *s = (model_symbol *)hash_lookup(model.symbols_by_name, name);
    if (!s)
        return false;
    *value = s->value;
    *segment = s->segment;
    return true;
}

model_symbol *model_symbol_by_value(uint32_t value)
{
    return (model_symbol *)hash_lookup(model.symbols_by_value, (void *)(uintptr_t)value);
}

// The first of each name among a file's symbols, made at the first look-up
// (the arrays are whole by then) and again should the array be another.
struct file_symbol_index {
    model_symbol **made_from;
    std::unordered_map<std::string_view, model_symbol *> by_name;
};
static std::unordered_map<const model_file *, file_symbol_index> file_symbol_indexes;

model_symbol *model_file_symbol(const char *file_name, const char *symbol_name)
{
    model_file *f = model_find_file(file_name);
    if (!f || !f->symbols)
        return nullptr;
    file_symbol_index &x = file_symbol_indexes[f];
    if (x.made_from != f->symbols) {
        x = {f->symbols, {}};
        for (uint32_t i = 0; i < f->symbol_count; i++)
            x.by_name.emplace(f->symbols[i]->name, f->symbols[i]);
    }
    auto found = x.by_name.find(symbol_name);
    return found == x.by_name.end() ? nullptr : found->second;
}

uint32_t model_segment_at(uint32_t value, uint32_t segment, uint32_t scale)
{
    uint32_t n = model_segment_holding((uint64_t)value * scale, segment, 1, true);
    return n ? n : segment;
}

model_segment *model_group_of(const model_segment *segment)
{
    return model_segment_at_number(segment->group);
}

uint32_t model_bytes_per_word()
{
    // The architecture token names the word width in bits: PIC12, PIC14, PIC16.
    for (const std::string &t : settings.processor_tokens) {
        if (t.size() < 4 || strncasecmp(t.c_str(), "PIC", 3) != 0)
            continue;
        bool digits = true;
        for (size_t i = 3; i < t.size(); i++)
            digits &= isdigit((unsigned char)t[i]) != 0;
        unsigned long bits = digits && t.size() < 8 ? strtoul(t.c_str() + 3, nullptr, 10) : 0;
        if (bits >= 8 && bits <= 32)
            return (uint32_t)((bits + 7) / 8);
    }
    return 1;
}

bool model_in_program_class(const model_segment *segment)
{
    const model_segment *group = model_group_of(segment);
    if (!group)
        return false;
    for (const std::string &c : settings.classes)
        if (c == group->name)
            return true;
    return false;
}

std::vector<const data_block *> model_blocks_by_address()
{
    std::vector<const data_block *> blocks;
    for (uint32_t i = 0; i < vec_count(model.blocks); i++) {
        const data_block *b = (const data_block *)vec_get(model.blocks, i);
        if (b->length)
            blocks.push_back(b);
    }
    egret_sort(blocks,
               [](const data_block *a, const data_block *b) { return egret_compare({a->address}, {b->address}); });
    return blocks;
}

int model_symbol_order(const model_symbol *a, const model_symbol *b)
{
    return egret_compare({a->file, a->segment, a->value}, {b->file, b->segment, b->value});
}

int model_line_order(const model_line *a, const model_line *b)
{
    return egret_compare({a->file, a->segment, a->address}, {b->file, b->segment, b->address});
}
