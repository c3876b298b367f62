// The link map: one block per module during pass 2, then the totals per
// class, the segments, the unused address ranges and the symbol table.
//
// The map goes to standard output (reopened on the -M file). Addresses and
// lengths are shown in address units: bytes divided by the delta of the
// psect, segment or class. A bit psect shows its link address and length in
// bits and its load address in bytes. The TOTAL block's columns are read
// back by the driver's memory summary, so its layout is kept exactly.
#include "heron.h"

#include <algorithm>
#include <cstring>

// Every list of the map is put in order by the common library's sort, whose
// order is the one designed; an entry's place in the list it was gathered in
// decides between equal keys, so each order is total.
template <typename T> struct map_item {
    // The pointer to the entry that gets listed.
    const T *item; // what is listed
    // The entry's index in the list it was gathered from. The comparators fall back on it when
    // keys are equal.
    size_t at;     // its place where it was gathered
};

// Pairs each pointer with its index so that a comparator can break ties by original position.
template <typename T> static std::vector<map_item<T>> map_items(const std::vector<const T *> &list)
{
    std::vector<map_item<T>> items;
    for (size_t i = 0; i < list.size(); i++)
        items.push_back({list[i], i});
    return items;
}

// Compares by original position only. Each order comparator calls this last so that equal keys
// keep their gathered order.
template <typename T> static int map_item_place(const map_item<T> &a, const map_item<T> &b)
{
    return a.at < b.at ? -1 : a.at > b.at;
}

// Wraps the pointers as map_item, sorts them with the given comparator, then writes the pointers
// back into the list in the new order. The comparator therefore receives map_item<T> pointers, not
// T pointers.
template <typename T> static void map_sort(std::vector<const T *> &list, os_compare_t order)
{
    std::vector<map_item<T>> items = map_items(list);
    // A list of zero or one entries is already in order, so it is not passed to the sort.
    if (items.size() > 1)
        os_qsort(items.data(), items.size(), sizeof items[0], order);
    for (size_t i = 0; i < items.size(); i++)
        list[i] = items[i].item;
}

// Two numbers as a comparison result.
static int map_compare(uint32_t a, uint32_t b) { return a < b ? -1 : a > b; }

// Converts a byte count to address units by dividing by the psect's delta. For example, with a
// delta of 2, 0x100 bytes become 0x80 units.
static uint32_t units(const psect_rec *p, uint32_t bytes) { return bytes / psect_delta(p); }

// The heading of the psect listing, written at the end of pass 1.
void map_psect_heading()
{
    // The 16 leading blanks stand for the module-name column that each module block begins with.
    if (opt.map)
        map_printf("%16sName          Link     Load   Length Selector Space Scale\n", "");
}

// One module's block at its END record: each psect it puts bytes into.
void map_module_block(const std::string &name)
{
    if (!opt.map)
        return;
    // A name longer than 15 characters gets a line of its own, and its psect rows start on the
    // next line at column 16. Shorter names share the first row.
    if (name.size() > 15)
        map_printf("%s\n%16s", name.c_str(), "");
    else
        map_printf("%-16.15s", name.c_str());
    bool first = true;
    for (symbol *P : psects_pending()) {
        psect_rec *p = P->ps;
        // Skips non-psects and the absolute psect, which has no placement to show.
        if (!is_psect(P) || (P->flags & OBJ_ABSOLUTE && P == abs_psect))
            continue;
        symbol *R = psect_of(P);
        // An overlaid psect starts every module at offset 0. Otherwise this module's bytes begin
        // where the earlier modules' bytes ended.
        uint32_t offset = (P->flags & OBJ_OVERLAID) ? 0 : p->size;
        // The load offset is the link offset divided by the scale, rounded up. For a bit psect of
        // scale 8, a link offset of 13 bits gives (13+7)/8 = 2 bytes.
        uint32_t link = offset, load = (offset + p->scale - 1) / p->scale;
        // Relocatable output keeps bare offsets. Otherwise the psect base is added to the link
        // offset, and the root's load address is added to the load offset. A piece merged into a
        // root (P != R) also adds its own offset within that root.
        if (!opt.relocatable) {
            link += psect_base(P);
            load += R->ps->load + (P != R ? p->link : 0);
        }
        // The first row continues the name's line. Later rows are indented 16 blanks to sit under
        // it. The length column is the bytes still pending for this module.
        map_printf("%s%-9.9s %8lX %8lX %8lX", first ? "" : "                ", R->name,
                   (unsigned long)units(p, link), (unsigned long)units(p, load), (unsigned long)units(p, p->pending));
        map_printf("%8lX  %4X", (unsigned long)p->selector, p->space);
        // The scale column appears only when the scale is not 1, so most rows end at the space
        // column.
        if (p->scale != 1)
            map_printf(" %4X", p->scale);
        map_printf("\n");
        first = false;
    }
    // A module that lists no psect still ends its line.
    if (first)
        map_printf("\n");
}

// A psect's length: what the modules put into it, and after that what the
// link laid out there itself (common symbols, the functions' auto and
// parameter blocks), which the second pass does not count again.
static uint32_t psect_length(const psect_rec *p)
{
    return p->size + p->common;
}

static void map_psect_line(const symbol *P)
{
    const psect_rec *p = P->ps;
    // Relocatable output has no link address yet, so blanks fill that column.
    map_printf("%16s%-9.9s ", "", P->name);
    if (opt.relocatable)
        map_printf("%8s", "");
    else
        map_printf("%8lX", (unsigned long)units(p, p->link));
    map_printf(" %8lX %8lX %5d\n", (unsigned long)units(p, p->load), (unsigned long)units(p, psect_length(p)), p->space);
}

// Psects with bytes; at debug level every psect.
static bool listed_psect(const symbol *P)
{
    // Pieces merged into another psect (P->psect set) are left out, because their bytes show under
    // the psect they joined.
    return is_psect(P) && !P->psect && (psect_length(P->ps) != 0 || opt.debug) && P != abs_psect;
}

static void map_commons()
{
    // The COMMON block is written only when at least one psect holds common symbols.
    bool any = false;
    for (symbol *P : psect_list)
        any = any || (is_psect(P) && P->ps->has_common);
    if (!any)
        return;
    map_printf("\n%-16.15s", "COMMON");
    bool first = true;
    for (symbol *P : psect_list) {
        psect_rec *p = P->ps;
        if (!is_psect(P) || !p->has_common)
            continue;
        uint32_t size = p->common;
        // For a psect aligned at its low end, the shown length is rounded up to the boundary. A
        // common size of 5 with a boundary of 4 shows as 8.
        if (p->boundary && !(P->flags & OBJ_BOUNDARY_HIGH) && size % p->boundary)
            size += p->boundary - size % p->boundary;
        map_printf("%s%-9.9s %8lX %8lX %8lX%8lX  %4X\n", first ? "" : "                ", P->name,
                   (unsigned long)units(p, p->link), (unsigned long)units(p, p->load),
                   (unsigned long)units(p, size), (unsigned long)p->selector, p->space);
        first = false;
    }
}

// A four-character class "ABS<digit>" shows the RESERVE areas of that space.
static bool is_abs_class(const symbol *C)
{
    // Only the length and the "ABS" prefix are tested. The fourth character is taken as the space
    // number by map_reserved.
    return !reserve_list.empty() && strlen(C->name) == 4 && strncmp(C->name, "ABS", 3) == 0;
}

static int reserve_order(const void *a, const void *b)
{
    auto x = static_cast<const map_item<reserve_area> *>(a), y = static_cast<const map_item<reserve_area> *>(b);
    int c = map_compare(x->item->start, y->item->start);
    return c ? c : map_item_place(*x, *y);
}

static void map_reserved(const symbol *C)
{
    // "ABS2" gives space 2.
    unsigned space = (unsigned)(C->name[3] - '0');
    std::vector<const reserve_area *> areas;
    for (const reserve_area &a : reserve_list)
        if (a.space == space)
            areas.push_back(&a);
    map_sort(areas, reserve_order);
    for (size_t i = 0; i < areas.size(); i++) {
        reserve_area r = *areas[i];
        // Merges runs of areas, in start order, that either follow on from the run or share its
        // start. When the start is shared, the longer length wins. Areas 0x10/0x10 and 0x10/0x20
        // give 0x10/0x20. A following area at 0x30 of length 8 then extends this to 0x10/0x28.
        while (i + 1 < areas.size() && (areas[i + 1]->start == r.start + r.length || areas[i + 1]->start == r.start)) {
            i++;
            if (areas[i]->start == r.start)
                r.length = std::max(r.length, areas[i]->length);
            else
                r.length += areas[i]->length;
        }
        std::string name = str_printf("abs_s%u", space);
        // Reserved areas show the start as both link and load address, undivided by any delta.
        map_printf("%16s%-9.9s %8lX %8lX %8lX %5u\n", "", name.c_str(), (unsigned long)r.start,
                   (unsigned long)r.start, (unsigned long)r.length, space);
    }
}

static void map_totals()
{
    map_printf("\nTOTAL           Name          Link     Load   Length  Space\n");
    // Classes appear in psect_list order, and each is followed by its own listed psects.
    for (symbol *C : psect_list) {
        if (!is_class(C))
            continue;
        map_printf("        CLASS   %-15.15s", C->name);
        const psect_rec *c = C->ps;
        // Only at debug level, and only when the class has bounds. The high bound is printed minus
        // 1 so that the range is inclusive.
        if (opt.debug && c->low_bound < c->high_bound)
            map_printf(" Bounds: %lX-%lX", (unsigned long)units(c, c->low_bound),
                       (unsigned long)(units(c, c->high_bound) - 1));
        map_printf("\n");
        if (is_abs_class(C))
            map_reserved(C);
        for (symbol *P : psect_list)
            if (listed_psect(P) && P->ps->class_sym == C)
                map_psect_line(P);
        map_printf("\n");
    }
    // The NON-CLASSED heading is printed once, and only if some listed psect has no class.
    bool heading = false;
    for (symbol *P : psect_list) {
        if (!listed_psect(P) || P->ps->class_sym)
            continue;
        if (!heading)
            map_printf("        NON-CLASSED\n");
        heading = true;
        map_psect_line(P);
    }
}

static int segment_order(const void *a, const void *b)
{
    auto x = static_cast<const map_item<segment_rec> *>(a), y = static_cast<const map_item<segment_rec> *>(b);
    int c = map_compare(x->item->load, y->item->load);
    return c ? c : map_item_place(*x, *y);
}

static void map_segments()
{
    map_printf("\n\nSEGMENTS        Name           Load    Length   Top     Selector    Space Class%s\n\n",
               deltas_given ? " Delta" : "");
    std::vector<const segment_rec *> list;
    // Segments of length 0 are not listed.
    for (const segment_rec &s : segments)
        if (s.length)
            list.push_back(&s);
    map_sort(list, segment_order);
    for (const segment_rec *s : list) {
        // A delta of 0 counts as 1. Top is the first address past the segment. Load 0x100 with
        // length 0x40 and delta 2 shows as 80, 20, A0.
        uint32_t d = s->delta ? s->delta : 1;
        map_printf("%16s%-15.15s %6.6lX  %6.6lX  %6.6lX  %8lX     %3d  %-8.8s", "", s->name.c_str(),
                   (unsigned long)(s->load / d), (unsigned long)(s->length / d),
                   (unsigned long)((s->load + s->length) / d), (unsigned long)s->selector, s->space,
                   s->class_name.c_str());
        if (deltas_given)
            map_printf("%5u", d);
        map_printf("\n");
    }
}

// Counts hex digits, at least one. 0 gives 1, 0xFF gives 2 and 0x100 gives 3.
static unsigned hex_digits(uint32_t v)
{
    unsigned n = 1;
    while (v >>= 4)
        n++;
    return n;
}

// The value of a symbol in address units of its psect.
static uint32_t symbol_units(const symbol *s)
{
    // A symbol without a psect record keeps its raw value.
    return s->psect && s->psect->ps ? s->value / psect_delta(s->psect->ps) : s->value;
}

static bool map_listed_symbol(const symbol *s)
{
    // Excludes every name that begins with "fast_interrupt", not just that exact name.
    return is_plain_symbol(s) && strncmp(s->name, "fast_interrupt", 14) != 0;
}

static unsigned map_digit_width()
{
    // The value column is as wide as the hex digits of the largest plain symbol value in units. A
    // largest value of 0x1FFF gives 4.
    uint32_t largest = 0;
    for (symbol *s : sym_globals_in_order())
        if (is_plain_symbol(s) && strcmp(s->name, "fast_interrupt") != 0)
            largest = std::max(largest, symbol_units(s));
    return hex_digits(largest);
}

// By class name, then address.
static int unused_order(const void *a, const void *b)
{
    auto x = static_cast<const map_item<class_range> *>(a), y = static_cast<const map_item<class_range> *>(b);
    int c = strcmp(x->item->cls->name, y->item->cls->name);
    if (!c)
        c = map_compare(x->item->load, y->item->load);
    return c ? c : map_item_place(*x, *y);
}

static void map_unused_ranges(unsigned width)
{
    std::vector<const class_range *> list;
    // ABS classes are left out here because their reserved areas show in the TOTAL block.
    for (const class_range *r : master_list)
        if (r->length && !is_abs_class(r->cls))
            list.push_back(r);
    if (list.empty())
        return;
    map_sort(list, unused_order);
    map_printf("\nUNUSED ADDRESS RANGES\n\n");
    const symbol *last_class = nullptr;
    uint32_t last_first = 0, last_end = 0;   // the line before
    for (size_t i = 0; i < list.size(); i++) {
        const class_range *r = list[i];
        uint32_t first = r->load, end = r->load + r->length;
        // Joins ranges of the same class that follow on from one another, unless the current range
        // has an overrun. 0x20 of length 0x10 followed by 0x30 of length 8 prints as 20-37.
        while (i + 1 < list.size() && list[i + 1]->cls == r->cls && !list[i]->overrun && list[i + 1]->load == end) {
            i++;
            end = list[i]->load + list[i]->length;
        }
        // A line with the same first and last address as the line printed just before it is not
        // printed again.
        if (last_class && first == last_first && end == last_end)
            continue;   // the same range again
        last_first = first;
        last_end = end;
        // The class name appears only on the class's first line. Later lines are indented 24
        // blanks under it.
        if (r->cls != last_class)
            map_printf("        %-16.16s ", r->cls->name);
        else
            map_printf("%24s ", "");
        last_class = r->cls;
        // The precision pads each address with leading zeros to the shared width. The end is shown
        // inclusive.
        map_printf("%*.*lX-%*.*lX", (int)width, (int)width, (unsigned long)first, (int)width, (int)width,
                   (unsigned long)(end - 1));
        // An overrun follows the range after a '+'.
        if (list[i]->overrun)
            map_printf("+%*.*lX", (int)width, (int)width, (unsigned long)list[i]->overrun);
        if (deltas_given && r->cls->ps->delta)
            map_printf(" %*s%u", list[i]->overrun ? 0 : (int)width, "", r->cls->ps->delta);
        map_printf("\n");
    }
}

// Receives symbol pointers directly, not map_item entries. With any -N sort mode set, symbols are
// ordered by value in units first and by name only between equal values.
static int symbol_order(const void *a, const void *b)
{
    const symbol *x = *(const symbol *const *)a;
    const symbol *y = *(const symbol *const *)b;
    if (opt.map_sort) {
        uint32_t vx = symbol_units(x), vy = symbol_units(y);
        if (vx != vy)
            return vx < vy ? -1 : 1;
    }
    return strcmp(x->name, y->name);
}

// Reset and recomputed by map_symbols before any entry is written, from the names of the global
// table's non-plain entries.
static unsigned psect_width;   // longest psect or class name

static void map_entry(const symbol *s, unsigned width)
{
    map_printf("%-*s", (int)longest_name, s->name);
    // An undefined symbol with no psect, or in the absolute psect, gets blanks as wide as " psect
    // value". That is width + psect_width + 2.
    if (sym_kind(s) == SK_UNDEFINED && (!s->psect || s->psect == abs_psect)) {
        map_printf("%*s", (int)(width + psect_width + 2), "");
        return;
    }
    const char *psect = s->psect ? s->psect->name : "";
    // The wide map shows the low 16 bits of the selector as four digits, a colon, then the raw
    // byte value. The caller passes width + 5, so that width - 5 leaves the value its normal digit
    // count.
    if (opt.wide_map)
        map_printf(" %-*s %4.4lX:%*.*lX", (int)psect_width, psect,
                   (unsigned long)(s->psect && s->psect->ps ? s->psect->ps->selector & 0xFFFF : 0),
                   (int)(width - 5), (int)(width - 5), (unsigned long)s->value);
    else
        map_printf(" %-*s %*.*lX", (int)psect_width, psect, (int)width, (int)width,
                   (unsigned long)symbol_units(s));
}

// One group of symbols, one per line, indented by 8 blanks.
static void map_group(std::vector<symbol *> group, unsigned width)
{
    // The group is a copy, so sorting it leaves the caller's list untouched.
    if (!group.empty())
        os_qsort(group.data(), group.size(), sizeof group[0], symbol_order);
    for (symbol *s : group) {
        map_printf("%8s", "");
        map_entry(s, width);
        map_printf("\n");
    }
}

// Keeps the symbols for which keep returns true, in their order in all. ctx is passed through to
// keep unchanged.
static std::vector<symbol *> symbols_where(const std::vector<symbol *> &all, bool (*keep)(const symbol *, const void *),
                                           const void *ctx)
{
    std::vector<symbol *> out;
    for (symbol *s : all)
        if (keep(s, ctx))
            out.push_back(s);
    return out;
}

static bool in_class(const symbol *s, const void *cls)
{
    return s->psect && s->psect->ps && s->psect->ps->class_sym == cls;
}

static bool in_psect(const symbol *s, const void *psect) { return s->psect == psect; }

static bool in_space(const symbol *s, const void *space)
{
    // ctx points at an unsigned space number.
    return s->psect && s->psect->ps && s->psect->ps->space == *(const unsigned *)space;
}

static void map_symbols(unsigned width)
{
    std::vector<symbol *> list;
    // Reset on every call, so that the column depends only on this table.
    psect_width = 0;
    for (symbol *s : sym_globals_in_order()) {
        if (!is_plain_symbol(s))
            psect_width = std::max(psect_width, (unsigned)strlen(s->name));
        else if (map_listed_symbol(s))
            list.push_back(s);
    }
    map_printf("\n");
    // Centres the 12-character heading. A map width of 80 gives 34 blanks.
    if (opt.map_width > 12)
        map_printf("%*s", (int)((opt.map_width - 12) / 2), "");
    map_printf("Symbol Table\n\n");
    // Mode 3 groups symbols by class, then by each psect that has no class and is not merged into
    // another.
    if (opt.map_sort == 3) {
        for (symbol *C : psect_list)
            if (is_class(C)) {
                map_printf("\nCLASS   %-15.15s\n", C->name);
                map_group(symbols_where(list, in_class, C), width);
            }
        for (symbol *P : psect_list)
            if (is_psect(P) && !P->ps->class_sym && !P->psect) {
                map_printf("\nPSECT   %-9.9s\n", P->name);
                map_group(symbols_where(list, in_psect, P), width);
            }
        return;
    }
    if (opt.map_sort == 2) {
        // Mode 2 lists spaces from 0 upward and stops at the first space that has no symbols.
        for (unsigned space = 0;; space++) {
            std::vector<symbol *> group = symbols_where(list, in_space, &space);
            if (group.empty())
                break;
            map_printf("\nSPACE   %u\n", space);
            map_group(group, width);
        }
        return;
    }
    if (!list.empty())
        os_qsort(list.data(), list.size(), sizeof list[0], symbol_order);
    // The width of one entry, plus 3. With a longest name of 10, a psect column of 8 and a width
    // of 4, entry is 25, and a map width of 80 fits 79/25 = 3 entries per line.
    unsigned entry = longest_name + psect_width + width + 3;
    // At least one entry per line, even when an entry is wider than the map.
    unsigned per_line = std::max(1u, (opt.map_width - 1) / std::max(1u, entry));
    unsigned column = 0;
    for (symbol *s : list) {
        map_entry(s, width);
        if (++column == per_line) {
            map_printf("\n");
            column = 0;
        } else {
            map_printf("  ");
        }
    }
    // Ends a last line that is only partly filled.
    if (column)
        map_printf("\n");
}

// The end of the map, after the last module of pass 2.
void write_map()
{
    if (!opt.map)
        return;
    map_commons();
    map_totals();
    map_segments();
    // Computed once so that the unused ranges and the symbol table share one digit width.
    unsigned width = map_digit_width();
    map_printf("\n");
    map_unused_ranges(width);
    map_symbols(opt.wide_map ? width + 5 : width);
}
