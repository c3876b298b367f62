// Range-spec text and the named blocks of a class.
//
// A range spec is how a class's ranges cross a command line (the grammar is
// in rangespec.h): "<prefix><name>=" followed by comma-separated items
// "0<lo>h-0<hi>h", where a run of equal contiguous pieces is written once
// with "x<count>", a class with a split size writes "lo-(lo+split-1)-hi",
// and a load address follows a '/'. The reader here is the only one: the
// range lists read the list form, the linker's -A the placement form.
//
// Named blocks (range_entry) are the psects of a class as the link map shows
// them, with a description inherited from an earlier block of the same stem
// ("text3" takes the description of "text0").
#include "ranges.h"

#include <cctype>
#include <cstring>
#include <string>

#define SPEC_ASSERT(e) CM_ASSERT(e, "lists", __LINE__)

// Most pieces one repeated item may add: no chip has more than a few dozen
// banks or pages of one kind.
static const uint32_t SPEC_MAX_PIECES = 4096;

// ---------------------------------------------------------------------------
// writing
// ---------------------------------------------------------------------------

// Counts the nodes from n on that continue n as equal contiguous pieces.
static int run_length(const range_node *n)
{
    int count = 1;
    uint32_t size = n->hi - n->lo;
    for (const range_node *m = n->next; m; n = m, m = m->next) {
        if (n->hi == 0xFFFFFFFFu || m->lo != n->hi + 1 || m->hi - m->lo != size)
            break;
        count++;
    }
    return count;
}

char *range_format(const range_class *cls, const char *prefix, const char *name)
{
    range_node *free_list = cls ? range_list_minus(cls->available, cls->used) : nullptr;
    if (!free_list)
        return xstrdup("");
    bool has_load = cls->load != RANGE_NO_LOAD;
    bool load_written = false;
    std::string text = str_printf("%s%s=", prefix ? prefix : "", name ? name : "");
    for (const range_node *n = free_list; n;) {
        if (n != free_list)
            text += ",";
        text += str_printf("0%lXh-", (unsigned long)n->lo);
        if (cls->split != 0) {
            text += str_printf("0%lXh-0%lXh", (unsigned long)(n->lo + cls->split - 1),
                               (unsigned long)n->hi);
            n = n->next;
            continue;
        }
        int count = run_length(n);
        if (count == 1)
            text += str_printf("0%lXh", (unsigned long)n->hi);
        else if (has_load) {
            text += str_printf("0%lXh/0%lXhx%d", (unsigned long)n->hi, (unsigned long)cls->load, count);
            load_written = true;
        } else
            text += str_printf("0%lXhx%d", (unsigned long)n->hi, count);
        while (count-- > 0)
            n = n->next;
    }
    if (has_load && !load_written)
        text += str_printf("/0%lXh", (unsigned long)cls->load);
    range_list_free(free_list);
    return xstrdup(text.c_str());
}

void range_emit_bounds(FILE *out, const range_node *list, const char *name)
{
    for (int i = 0; list; list = list->next, i++) {
        fprintf(out, "\tGLOBAL\t__L%s%d\n", name, i);
        fprintf(out, "__L%s%d\tEQU\t%lu\n", name, i, (unsigned long)list->lo);
        fprintf(out, "\tGLOBAL\t__H%s%d\n", name, i);
        fprintf(out, "__H%s%d\tEQU\t%lu\n", name, i, (unsigned long)list->hi + 1);
    }
}

// ---------------------------------------------------------------------------
// reading
// ---------------------------------------------------------------------------

static int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return tolower((unsigned char)c) - 'a' + 10;
}

// A "0x" prefix selects base 16; otherwise the character after the run of
// hexadecimal digits decides: h hex, o or q octal (both consumed), else
// decimal, where a last digit d is a decimal suffix.
int range_parse_number(const char **cursor, uint32_t *out)
{
    const char *p = *cursor;
    int base = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!isxdigit((unsigned char)*p))
        return 1;
    const char *digits = p;
    while (isxdigit((unsigned char)*p))
        p++;
    const char *end = p;
    char suffix = (char)tolower((unsigned char)*p);
    if (suffix == 'h') {
        base = 16;
        p++;
    } else if (suffix == 'o' || suffix == 'q') {
        base = 8;
        p++;
    } else if (base == 0) {
        if (end[-1] == 'd' || end[-1] == 'D')
            end--;
        base = 10;
    }
    if (end == digits)
        return 1;
    uint64_t value = 0;
    for (const char *d = digits; d < end; d++) {
        int v = digit_value(*d);
        if (v >= base)
            return 1;
        value = value * base + v;
        if (value > 0xFFFFFFFFu)
            return 1;
    }
    *out = (uint32_t)value;
    *cursor = p;
    return 0;
}

// The ends of an item: low, '-', high, then in the placement form an overrun
// after a further '-' and a load address after '/'. A range of the placement
// form is a start and a length, so neither the range nor its overrun may
// span all 2^32 addresses.
static bool item_read_ends(const char **cursor, const char *subject, range_item_form form, range_item *r)
{
    const char *p = *cursor;
    bool placement = form == RANGE_ITEM_PLACEMENT;
    if (range_parse_number(&p, &r->low) != 0) {
        msg_report(443, subject);
        return false;
    }
    if (*p++ != '-') {
        msg_report(444);
        return false;
    }
    // A high end below the low end would break the lists' order.
    if (range_parse_number(&p, &r->high) != 0 || r->high < r->low ||
        (placement && r->high - r->low == UINT32_MAX)) {
        msg_report(445, subject);
        return false;
    }
    r->overrun = r->high;
    r->load = r->low;
    r->load_given = false;
    if (placement && *p == '-') {
        p++;
        if (range_parse_number(&p, &r->overrun) != 0 || r->overrun < r->high ||
            r->overrun - r->low == UINT32_MAX) {
            msg_report(446, subject);
            return false;
        }
    }
    if (placement && *p == '/') {
        p++;
        if (range_parse_number(&p, &r->load) != 0 ||
            (uint64_t)r->load + (r->high - r->low) > UINT32_MAX) {
            msg_report(447, subject);
            return false;
        }
        r->load_given = true;
    }
    *cursor = p;
    return true;
}

// The repeat count after '*', 'x' or 'X' (1 without one). Each piece is a
// record that later walks pass over again and again: a count far beyond any
// memory's pages would take hours. The last piece must end within 32 bits.
static bool item_read_count(const char **cursor, const char *subject, range_item_form form, range_item *r)
{
    const char *p = *cursor;
    r->count = 1;
    if (*p == '*' || *p == 'x' || *p == 'X') {
        p++;
        if (range_parse_number(&p, &r->count) != 0 || r->count > SPEC_MAX_PIECES ||
            (r->count == 0 && form == RANGE_ITEM_LIST)) {
            msg_report(448, subject);
            return false;
        }
    }
    uint64_t stride = (uint64_t)r->overrun - r->low + 1;
    uint64_t last_move = stride * (r->count ? r->count - 1 : 0);
    uint64_t top = (r->load_given ? r->load + (uint64_t)(r->high - r->low) : r->overrun) + last_move;
    if (top > 0xFFFFFFFFu) {
        msg_report(448, subject);
        return false;
    }
    *cursor = p;
    return true;
}

// The reports are fatal and end the run; should one be silenced, the spec
// adds nothing from the bad item on.
bool range_spec_read(const char *text, const char *subject, range_item_form form, void *context,
                     range_item_fn add)
{
    const char *p = strchr(text, '=');
    if (!p) {
        msg_report(441, text);
        return false;
    }
    for (;;) {
        p++; // past '=' or ','
        if (*p == '\0' || *p == ',') {
            msg_report(442);
            return false;
        }
        range_item item;
        if (!item_read_ends(&p, subject, form, &item) || !item_read_count(&p, subject, form, &item))
            return false;
        add(context, item);
        if (*p == '\0')
            return true;
        if (*p != ',') {
            msg_report(449, p);
            return false;
        }
    }
}

// Each item's pieces join the available list: a piece per repeat, so that
// the pieces stay apart where they touch.
static void spec_add_item(void *context, const range_item &item)
{
    auto *cls = static_cast<range_class *>(context);
    uint64_t piece = (uint64_t)item.high - item.low + 1;
    uint64_t last = item.low + piece * item.count - 1;
    range_class_add(cls, RANGE_AVAILABLE, item.low, (uint32_t)last, piece > 0xFFFFFFFFu ? 0 : (uint32_t)piece);
}

void range_parse_spec(range_class *cls, const char *text)
{
    range_spec_read(text, text, RANGE_ITEM_LIST, cls, spec_add_item);
}

// ---------------------------------------------------------------------------
// named blocks
// ---------------------------------------------------------------------------

const char *range_base_name_lookup(const range_entry *first_entry, const char *name)
{
    size_t stem = strlen(name);
    while (stem > 0 && isdigit((unsigned char)name[stem - 1]))
        stem--;
    if (stem > 0 && stem < strlen(name) && name[stem - 1] == '_')
        stem = strlen(name);
    for (const range_entry *e = first_entry; e; e = e->next)
        if (strncmp(e->name, name, stem) == 0)
            return e->alias;
    return nullptr;
}

static range_entry *entry_new(const range_entry *lookup_from, const char *name, const char *alias)
{
    auto *e = static_cast<range_entry *>(xmalloc(sizeof(range_entry)));
    e->name = xstrdup(name);
    if (!alias) {
        const char *inherited = range_base_name_lookup(lookup_from, name);
        e->alias = inherited ? xstrdup(inherited) : nullptr;
    }
    return e;
}

// 1. The first entry of a class is made as given. 2. A new name is appended,
// inheriting the description of its stem when none is given. 3. A name met
// again with a size, whose entry already has one, gets a further entry right
// after it; otherwise the entry is updated. 4. The entry takes the alias when
// given, the kind while its own is 0, and the position and size when a size
// is given.
void range_entry_define(range_class *cls, const char *name, uint8_t kind, const char *alias,
                        uint32_t first, uint32_t second, uint32_t size)
{
    range_entry *chosen = nullptr;
    if (!cls->entries) {
        chosen = cls->entries = entry_new(nullptr, name, alias);
    } else {
        range_entry *last = nullptr;
        for (range_entry *e = cls->entries; e && !chosen; e = e->next) {
            if (strcmp(e->name, name) == 0)
                chosen = e;
            last = e;
        }
        if (!chosen)
            chosen = last->next = entry_new(cls->entries, name, alias);
        else if (size != 0 && chosen->size != 0) {
            range_entry *further = entry_new(cls->entries, name, alias);
            further->next = chosen->next;
            chosen->next = further;
            chosen = further;
        }
    }
    if (alias) {
        char *copy = xstrdup(alias);
        free(chosen->alias);
        chosen->alias = copy;
    }
    if (chosen->kind == 0)
        chosen->kind = kind;
    if (size != 0) {
        chosen->size = size;
        chosen->first = first;
        chosen->second = second;
    }
}

uint8_t range_entry_kind(const range_class *cls, const char *name)
{
    for (const range_entry *e = cls ? cls->entries : nullptr; e; e = e->next)
        if (strcmp(e->name, name) == 0)
            return e->kind;
    return 0;
}

// Sizes are summed per unit kind; a non-zero total below the kind's width
// counts as one unit, any other adds total / width.
uint32_t range_total_units(const range_class *cls)
{
    uint32_t totals[RANGE_UNIT_COUNT] = {};
    for (const range_entry *e = cls ? cls->entries : nullptr; e; e = e->next)
        if (e->kind < RANGE_UNIT_COUNT)
            totals[e->kind] += e->size;
    uint32_t units = 0;
    for (int k = 0; k < RANGE_UNIT_COUNT; k++) {
        if (totals[k] != 0 && totals[k] < range_units[k].width)
            units += 1;
        else
            units += totals[k] / range_units[k].width;
    }
    return units;
}

static uint32_t entry_key(const range_entry *e, int key)
{
    return key == RANGE_KEY_FIRST ? e->first : key == RANGE_KEY_SECOND ? e->second : e->size;
}

// The key of the sort in progress (os_qsort takes no context).
static int sort_key;

static int entry_compare(const void *a, const void *b)
{
    uint32_t ka = entry_key(*static_cast<range_entry *const *>(a), sort_key);
    uint32_t kb = entry_key(*static_cast<range_entry *const *>(b), sort_key);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

void range_entry_sort(range_class *cls, int key)
{
    SPEC_ASSERT(cls != nullptr);
    if (key < RANGE_KEY_FIRST || key > RANGE_KEY_SIZE)
        return;
    size_t n = 0;
    for (range_entry *e = cls->entries; e; e = e->next)
        n++;
    if (n < 2)
        return;
    auto **items = static_cast<range_entry **>(xmalloc(n * sizeof(range_entry *)));
    size_t i = 0;
    for (range_entry *e = cls->entries; e; e = e->next)
        items[i++] = e;
    sort_key = key;
    os_qsort(items, n, sizeof(range_entry *), entry_compare);
    for (i = 0; i + 1 < n; i++)
        items[i]->next = items[i + 1];
    items[n - 1]->next = nullptr;
    cls->entries = items[0];
    free(items);
}
