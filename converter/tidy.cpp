// The steps between reading and writing: each line record gets the last
// address of its code, each file its arrays of symbols and lines, each
// data block the segment that holds it, contiguous blocks of one segment
// are merged, and a segment grows to hold its data. With -v the model is
// listed on the way.
//
// Data blocks carry byte addresses (from the HEX image), segments the
// symbol file's address units: in program memory, words. A segment of a
// program class (-n) is therefore scaled by the bytes per word wherever it
// meets a data block, so a PIC program's code lands in its code segment and
// never in a RAM segment of the same numbers.
#include "egret.h"

#include <cstring>
#include <vector>

// Width of the segment-name column of the listing.
static int name_width;

static const char *segment_name(uint32_t n)
{
    model_segment *s = model_segment_at_number(n);
    return s ? s->name : "";
}

// Bytes per address unit of a segment where it meets the HEX image.
static uint32_t segment_scale(const model_segment *s)
{
    return model_in_program_class(s) ? model_bytes_per_word() : 1;
}

// ---------------------------------------------------------------------------
// line ends
// ---------------------------------------------------------------------------

static int compare_by_address(const void *a, const void *b)
{
    const model_line *x = *(model_line *const *)a;
    const model_line *y = *(model_line *const *)b;
    if (x->address != y->address)
        return x->address < y->address ? -1 : 1;
    return x->line < y->line ? -1 : x->line > y->line;
}

// A line's code ends where the next line's begins; lines 256 or more apart
// are taken to end at their own address.
static void tidy_line_ends()
{
    if (vec_count(model.lines) == 0)
        return;
    vector_t *sorted = vec_dup(model.lines);
    vec_sort(sorted, compare_by_address);
    uint32_t n = vec_count(sorted);
    for (uint32_t i = 0; i + 1 < n; i++) {
        model_line *l = (model_line *)vec_get(sorted, i);
        uint32_t d = ((model_line *)vec_get(sorted, i + 1))->address - l->address;
        if (d >= 256)
            msg_report(1289);
        l->end = d == 0 || d >= 256 ? l->address : l->address + d - 1;
    }
    model_line *last = (model_line *)vec_get(sorted, n - 1);
    last->end = last->address;
    vec_free(sorted);
}

// ---------------------------------------------------------------------------
// per-file arrays
// ---------------------------------------------------------------------------

static int compare_file_lines(const void *a, const void *b)
{
    const model_line *x = *(model_line *const *)a;
    const model_line *y = *(model_line *const *)b;
    if (x->line != y->line)
        return x->line < y->line ? -1 : 1;
    if (x->address != y->address)
        return x->address < y->address ? -1 : 1;
    return x->end < y->end ? -1 : x->end > y->end;
}

// Each file's symbols and lines, in list order, in one pass over each
// list: how many of each a file has was counted as they were added, and a
// file that finds fewer than that ends the run (606, 607).
static std::vector<uint32_t> symbols_found, lines_found;

static void tidy_distribute()
{
    uint32_t files = vec_count(model.files);
    symbols_found.assign(files + 1, 0);
    lines_found.assign(files + 1, 0);
    for (uint32_t i = 1; i <= files; i++) {
        model_file *f = model_file_at(i);
        f->symbols = (model_symbol **)xmalloc((f->symbol_count + 1) * sizeof(model_symbol *));
        f->lines = (model_line **)xmalloc((f->line_count + 1) * sizeof(model_line *));
    }
    for (uint32_t i = 0; i < vec_count(model.symbols); i++) {
        model_symbol *s = (model_symbol *)vec_get(model.symbols, i);
        model_file *f = s->file <= files ? model_file_at(s->file) : nullptr;
        if (f && symbols_found[s->file] < f->symbol_count)
            f->symbols[symbols_found[s->file]++] = s;
    }
    for (uint32_t i = 0; i < vec_count(model.lines); i++) {
        model_line *l = (model_line *)vec_get(model.lines, i);
        model_file *f = l->file <= files ? model_file_at(l->file) : nullptr;
        if (f && lines_found[l->file] < f->line_count)
            f->lines[lines_found[l->file]++] = l;
    }
}

static void tidy_file_symbols(model_file *f)
{
    for (uint32_t k = 0; k < symbols_found[f->number] && settings.verbose >= 2; k++) {
        const model_symbol *s = f->symbols[k];
        msg_print("\t%-*s %-8lX %s", name_width, segment_name(s->segment), (unsigned long)s->value, s->name);
    }
    if (symbols_found[f->number] < f->symbol_count)
        msg_report(606);
}

static void tidy_file_lines(model_file *f)
{
    if (lines_found[f->number] < f->line_count)
        msg_report(607);
    os_qsort(f->lines, f->line_count, sizeof(model_line *), compare_file_lines);
    if (settings.verbose >= 2)
        for (uint32_t i = 0; i < f->line_count; i++) {
            model_line *l = f->lines[i];
            msg_print("\t%5.5lu: %lX-%lX %s", (unsigned long)l->line, (unsigned long)l->address,
                      (unsigned long)l->end, segment_name(l->segment));
        }
}

static void tidy_files()
{
    tidy_distribute();
    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        model_file *f = (model_file *)vec_get(model.files, i);
        if (settings.verbose) {
            msg_print("\nFile: %s", f->name);
            msg_print("Symbols: %u", f->symbol_count);
        }
        tidy_file_symbols(f);
        if (settings.verbose)
            msg_print("Lines: %u", f->line_count);
        tidy_file_lines(f);
    }
}

// ---------------------------------------------------------------------------
// data blocks and segments
// ---------------------------------------------------------------------------

static bool segment_holds(const model_segment *s, const data_block *b)
{
    uint64_t scale = segment_scale(s);
    return (uint64_t)s->load * scale <= b->address &&
           (uint64_t)b->address + b->length <= ((uint64_t)s->load + s->size) * scale;
}

// The load ranges of the program-memory segments (1) and of the others
// (0), in bytes, for the blocks' questions.
static interval_index load_ranges[2];

static void index_load_ranges()
{
    std::vector<interval_range> ranges[2];
    for (uint32_t k = 0; k < vec_count(model.segments); k++) {
        const model_segment *s = (const model_segment *)vec_get(model.segments, k);
        uint64_t scale = segment_scale(s);
        ranges[model_in_program_class(s)].push_back({s->load * scale, ((uint64_t)s->load + s->size) * scale, k + 1});
    }
    for (int program = 0; program < 2; program++)
        load_ranges[program] = interval_index_make(ranges[program]);
}

// The first segment that holds the block whole: program memory first, so
// that code never lands in a RAM segment of the same numbers. Only the
// segments from the first that holds the block's start on can hold all of
// it (the first nearly always does); an empty block at a segment's end is
// held though its start is not, so for one every segment is asked.
static uint32_t containing_segment(const data_block *b)
{
    uint32_t count = vec_count(model.segments);
    for (int program = 1; program >= 0; program--) {
        uint32_t from = b->length ? interval_first(load_ranges[program], b->address) : 1;
        for (uint32_t k = from ? from - 1 : count; k < count; k++) {
            model_segment *s = (model_segment *)vec_get(model.segments, k);
            if (model_in_program_class(s) == (program == 1) && segment_holds(s, b))
                return k + 1;
        }
    }
    return 0;
}

static int compare_blocks(const void *a, const void *b)
{
    const data_block *x = *(data_block *const *)a;
    const data_block *y = *(data_block *const *)b;
    if (x->segment != y->segment)
        return x->segment < y->segment ? -1 : 1;
    return x->address < y->address ? -1 : x->address > y->address;
}

// Blocks in a row of one segment, each starting where the one before ends,
// become one: the run is measured first and its bytes copied once, so a
// HEX file of many short records costs no more than its length.
static void merge_blocks()
{
    vector_t *merged = vec_new(vec_count(model.blocks) + 1);
    uint32_t count = vec_count(model.blocks);
    for (uint32_t i = 0; i < count;) {
        data_block *first = (data_block *)vec_get(model.blocks, i);
        uint64_t length = first->length;
        uint32_t end = i + 1;
        for (; end < count; end++) {
            const data_block *b = (const data_block *)vec_get(model.blocks, end);
            if (b->segment != first->segment || b->address != (uint64_t)first->address + length ||
                length + b->length > 0xFFFFFFFFu)
                break;
            length += b->length;
        }
        if (end > i + 1) {
            uint8_t *joined = (uint8_t *)xmalloc(length);
            uint64_t at = 0;
            for (uint32_t k = i; k < end; k++) {
                data_block *b = (data_block *)vec_get(model.blocks, k);
                if (b->length)
                    memcpy(joined + at, b->bytes, b->length);
                at += b->length;
                free(b->bytes);
                if (k > i)
                    free(b);
            }
            first->bytes = joined;
            first->length = (uint32_t)length;
        }
        vec_push(merged, first);
        i = end;
    }
    vec_free(model.blocks);
    model.blocks = merged;
}

// A segment reaches down to its first block and up to the end of it. The
// blocks are in segment order: each segment's first is found in one pass.
static void stretch_segments()
{
    std::vector<uint32_t> first_block(vec_count(model.segments) + 1, UINT32_MAX);
    for (uint32_t i = vec_count(model.blocks); i-- > 0;) {
        const data_block *b = (const data_block *)vec_get(model.blocks, i);
        if (b->segment < first_block.size())
            first_block[b->segment] = i;
    }
    for (uint32_t k = 0; k < vec_count(model.segments); k++) {
        model_segment *s = (model_segment *)vec_get(model.segments, k);
        uint32_t scale = segment_scale(s);
        uint64_t end = (uint64_t)s->load + s->size;
        if (first_block[k + 1] != UINT32_MAX) {
            const data_block *b = (const data_block *)vec_get(model.blocks, first_block[k + 1]);
            uint32_t start = b->address / scale;
            if (start < s->load && b->length) {
                uint32_t diff = s->load - start;
                s->address -= diff;
                s->load = start;
            }
            end = std::max<uint64_t>(end, ((uint64_t)b->address + b->length + scale - 1) / scale);
        }
        if (end - s->load > s->size)
            s->size = (uint32_t)std::min<uint64_t>(end - s->load, 0xFFFFFFFFu);
    }
    model_segments_changed();
}

static void tidy_blocks()
{
    if (vec_count(model.blocks) == 0)
        return;
    index_load_ranges();
    for (uint32_t i = 0; i < vec_count(model.blocks); i++) {
        data_block *b = (data_block *)vec_get(model.blocks, i);
        if (!b->segment)
            b->segment = containing_segment(b);
    }
    vec_sort(model.blocks, compare_blocks);
    merge_blocks();
    if (settings.verbose) {
        uint64_t total = 0;
        for (uint32_t i = 0; i < vec_count(model.blocks); i++)
            total += ((data_block *)vec_get(model.blocks, i))->length;
        msg_print("\nData blocks: %u, total size %llX\n", vec_count(model.blocks), (unsigned long long)total);
    }
    if (settings.verbose >= 2)
        for (uint32_t i = 0; i < vec_count(model.blocks); i++) {
            data_block *b = (data_block *)vec_get(model.blocks, i);
            std::string where = b->segment && model_segment_at_number(b->segment)
                                    ? str_printf(" %s", segment_name(b->segment))
                                    : str_printf(" seg %d", (int)b->segment - 1);
            msg_print("\t%lX-%lX%s", (unsigned long)b->address, (unsigned long)(b->address + b->length - 1),
                      where.c_str());
        }
    stretch_segments();
}

static void list_segments()
{
    msg_print("\nSegments: %u", vec_count(model.segments));
    for (uint32_t k = 0; k < vec_count(model.segments); k++) {
        model_segment *s = (model_segment *)vec_get(model.segments, k);
        std::string line = str_printf("\t%-*s %lX", name_width, s->name, (unsigned long)s->address);
        if (s->size)
            line += str_printf("-%lX", (unsigned long)(s->address + s->size - 1));
        if (s->load != s->address)
            line += str_printf(" Load@%lX", (unsigned long)s->load);
        msg_print("%s", line.c_str());
    }
    msg_print("%s", "");
}

void tidy_model()
{
    name_width = 0;
    if (settings.verbose) {
        msg_print("\nFiles: %d, syms: %d, lines: %d\n", vec_count(model.files), vec_count(model.symbols),
                  vec_count(model.lines));
        for (uint32_t k = 0; k < vec_count(model.segments); k++)
            name_width = std::max(name_width, (int)strlen(((model_segment *)vec_get(model.segments, k))->name));
    }
    tidy_line_ends();
    tidy_files();
    tidy_blocks();
    if (settings.verbose)
        list_segments();
}
