// The program's global objects put on a list each by what they are
// (constant, initialised, cleared, persistent) with their initial images, unused
// objects dropped, and the constant data laid out: the page of constant
// data each object's table lies in, the tables longer than a page and
// their blocks on the 12-bit cores.
#include "kestrel.h"
#include "ranges.h"
#include "select.h"
#include "data.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

// The objects of the lists, in list order.
std::vector<cg_symbol *> list_persist, list_bss, list_data, list_const;
// The initial values of the initialised and constant objects, a text per byte.
std::map<cg_symbol *, std::vector<std::string>> images;

bool is_bit(cg_symbol *s)
{
    type_desc *t = type_unqualify(s->type);
    return t && t->kind == TY_BASIC && t->arith == AR_BIT;
}

uint32_t object_size(cg_symbol *s)
{
    return is_bit(s) ? 1 : type_size(s->type);
}

range_space *data_space()
{
    return chip.spaces->next;
}

static tree_node *count_init_use(void *changed, tree_node *n, int, int, int, long *)
{
    if (n->op == OP_STRING && n->left && n->left->op == OP_CONST)   // a string literal's label
        if (cg_symbol *s = sym_find(str_printf("STR_%ld", (long)n->left->value).c_str()); s && !s->use_count) {
            s->use_count = 1;
            *(bool *)changed = true;
        }
    if (n->op == OP_ID && n->sym && !sym_is_function(n->sym) && n->sym->use_count == 0) {
        n->sym->use_count = 1;
        *(bool *)changed = true;
    }
    return n;
}

// Objects named in the initial values of used objects are used too (an
// address held by an initialised pointer), until no more are found.
static void count_initialiser_uses()
{
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < vec_count(global_objects); i++) {
            cg_symbol *s = (cg_symbol *)vec_get(global_objects, i);
            if (!s->use_count || !s->init_list)
                continue;
            long result = 0;
            for (uint32_t k = 0; k < vec_count(s->init_list); k++)
                tree_walk(WALK_PREORDER, &changed, (tree_node *)vec_get(s->init_list, k), count_init_use, 0, 0, 0,
                          &result);
        }
    }
}

// Constant data pages: each holds up to 254 bytes after its dispatcher
// (255 for one table read by index only, or where pointers are two bytes).
// The objects one pointer may reach form a group (pointers/rom.cpp) that lies
// in one page; the group of values of unknown source takes the first page,
// the others go largest first into the first page with room.
std::vector<std::vector<cg_symbol *>> rom_pages;   // the objects of each page, in list order
// 12-bit cores: the page of constant data lies apart from jmp_tab, in a
// psect of its own that the link places in the first half of any page.
bool rom_page_apart;
// The bytes of that page (of the first, on the 12-bit cores the only one).
static unsigned long rom_page_bytes;
static bool string_written(string_rec *r);

static void refuse_rom(cg_symbol *at, const char *what)
{
    if (at && !(at->flags & SF_STRING))
        sym_set_position(at);
    msg_report(1490, what);
}

// The 12-bit cores read a table longer than a page in blocks of 256 words,
// each in the first half of a page: a full block takes the first half of
// one of the pages after the first (whose first half holds the start-up
// code and the stubs), the last block of a table may be shorter and lie in
// any first half with room (the link finds one or reports the class full).
unsigned far_block_count(cg_symbol *table)
{
    return (unsigned)((object_size(table) + 255) / 256);
}

// A two-byte pointer into such a table cannot hold the blocks' own
// addresses: the address after a block's last byte lies in the second half
// of its page, not at the next block. In a run of two-byte pointers the
// table's name is instead a number of its own, its high byte one of the
// run of high bytes from FAR_POINTER_HIGH up that name its blocks in turn
// (above every page of program memory, bit 7 clear: constant data), so that
// a pointer steps, compares and subtracts across the blocks as through one
// array; ptrread tells those high bytes apart and goes to the block's
// dispatcher, and the blocks take labels of their own.
const unsigned FAR_POINTER_HIGH = 0x40;

bool far_names_numbered()
{
    return chip.family == 1 && wide_pointers;
}

std::string far_block_label(cg_symbol *table, unsigned block)
{
    std::string name = sym_asm_name(table);
    return block || far_names_numbered() ? name + "@" + std::to_string(block) : name;
}

std::string far_block_dispatcher(cg_symbol *table, unsigned block)
{
    return std::string(sym_asm_name(table)) + "@d" + std::to_string(block);
}

// The tables whose reads were written, in the order of their first read.
std::vector<cg_symbol *> far_tables_read;

void far_block_read(cg_symbol *table)
{
    if (std::find(far_tables_read.begin(), far_tables_read.end(), table) == far_tables_read.end())
        far_tables_read.push_back(table);
}

static bool far_blocks_fit(cg_symbol *s, unsigned long *full_blocks)
{
    unsigned long pages = chip.rom_size / 0x200;
    *full_blocks += object_size(s) / 256;
    if (pages && *full_blocks <= pages - 1)
        return true;
    sym_set_position(s);
    msg_report(1764, sym_source_name(s), (unsigned long)object_size(s), *full_blocks, pages ? pages - 1 : 0);
    return false;
}

// What the first half of page 0 keeps for its other contents on the
// 12-bit cores, an estimate taken before any code is written: the start-up
// code (the calibration load, the jump to main, the clearing of the
// globals and the copy of initialised data), the stub of each function
// called, the jump table of return points, the dispatchers of the tables
// read by blocks, the two-byte pointers' reader and the end mark. The
// margins lean high: a table moved apart that would have fitted costs a
// few words; one kept that does not fit fails the link.
// (The part besides the functions': start-up code, dispatchers, end mark.)
static unsigned long low_page_startup_words(unsigned long far_blocks)
{
    unsigned long words = 1 + 2 + 2;   // the end mark, calibration, the jump to main
    unsigned long cleared = 0;
    for (cg_symbol *s : list_bss)
        cleared += clears_skip(s) ? 0 : object_size(s);
    words += cleared ? std::min(cleared + 4, 24ul) : 0;
    words += list_data.empty() ? 0 : 16;
    return words + 3 * far_blocks + (wide_pointers ? 12 : 0);
}

static unsigned long low_page_other_words(unsigned long far_blocks)
{
    unsigned long words = 1 + low_page_startup_words(far_blocks);   // stringdir
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (f == main_function || !f->func || !f->reach_count)
            continue;
        // a function entered by a jump: a long jump in the table of return
        // points for each call
        words += f->func->jump_return ? std::max(6ul, 1ul + long_jump_words() * call_sites(f)) : 2;
    }
    return words;
}

// What the first half of page 0 holds besides constant data in any program
// on the 12-bit cores, the least: a word of jmp_tab for each function
// called (its stub, or a return point of one entered by a jump), the word
// that checks jmp_tab's end, the jump to main, a word of start-up's
// clearing and one of its copy where it has those to do.
static unsigned long low_page_least_words()
{
    bool clears = false;
    for (cg_symbol *s : list_bss)
        clears |= !clears_skip(s) && !run.ram_uncleared;
    unsigned long words = 1 + (clears ? 1 : 0) + (list_data.empty() ? 0 : 1);
    unsigned long base = words;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (f != main_function && f->func && f->reach_count)
            words++;
    }
    return words > base ? words + 1 : words;
}

// On the 12-bit chips of more than one page, constant data that would not
// fit the first half of page 0 beside the rest: the largest tables read by
// index only go to blocks of their own in the first halves of the other
// pages, as the tables longer than a page do, through a run that starts
// again naming them by name (the width of an index into a table is
// settled when the program is read; a name two tables share stays). What
// cannot move (on a chip of one page, or a table a pointer holds) stays
// for the link to place. True when what stays still crowds the first half
// of page 0 by the estimate.
static bool move_tables_apart(unsigned long small_bytes)
{
    if (chip.family != 1)
        return false;
    unsigned long pages = chip.rom_size / 0x200;
    unsigned long far_bytes = 0, far_blocks = 0;
    std::vector<cg_symbol *> movable;
    std::map<std::string, int> named;
    for (cg_symbol *s : list_const)
        named[s->name ? s->name : ""]++;
    for (cg_symbol *s : list_const) {
        if (is_far_rom_object(s)) {
            far_bytes += object_size(s);
            far_blocks += far_block_count(s);
        } else if (!(s->flags & SF_ADDR_ESCAPES) && s->name && named[s->name] == 1) {
            movable.push_back(s);
        }
    }
    unsigned long others = low_page_other_words(far_blocks);
    if (pages < 2 || small_bytes + others <= 256)
        movable.clear();
    std::stable_sort(movable.begin(), movable.end(),
                     [](cg_symbol *a, cg_symbol *b) { return object_size(a) > object_size(b); });
    unsigned long far_room = pages > 1 && (pages - 1) * 256 > far_bytes ? (pages - 1) * 256 - far_bytes : 0;
    std::vector<cg_symbol *> moved;
    for (cg_symbol *s : movable) {
        if (small_bytes + others <= 256)
            break;
        if (object_size(s) > far_room)
            continue;
        far_room -= object_size(s);
        small_bytes -= object_size(s);
        others += 3;   // its dispatcher
        moved.push_back(s);
    }
    if (!moved.empty())
        far_tables_restart(moved);   // returns only when it cannot start again
    return small_bytes + others > 256;
}

static void assign_rom_pages()
{
    far_tables_read.clear();
    rom_pages.clear();
    rom_page_apart = false;
    indirect_group_rom(functions, global_objects);
    struct group {
        cg_symbol *root;
        unsigned long size;
        std::vector<cg_symbol *> members;
    };
    std::vector<group> groups;
    std::map<cg_symbol *, size_t> index;
    // (a two-byte pointer holds the full address: any object in any page)
    auto root_of = [](cg_symbol *s) { return wide_pointers ? s : indirect_rom_group(s); };
    auto add = [&](cg_symbol *s, unsigned long size) {
        cg_symbol *root = root_of(s);
        auto [it, fresh] = index.emplace(root, groups.size());
        if (fresh)
            groups.push_back({root, 0, {}});
        groups[it->second].size += size;
        groups[it->second].members.push_back(s);
    };
    unsigned long far_blocks = 0;
    for (cg_symbol *s : list_const) {
        if (!is_far_rom_object(s)) {
            add(s, object_size(s));
        } else if ((s->flags & SF_ADDR_ESCAPES) && !wide_pointers) {
            // a one-byte pointer cannot hold its address
            wide_pointers_restart();
            refuse_rom(s, "pointers to constant objects of more than 255 bytes");
            return;
        } else if (chip.family == 1 && !far_blocks_fit(s, &far_blocks)) {
            return;
        }
    }
    for (uint32_t i = 0; strings_kept && i < vec_count(strings_kept); i++) {
        string_rec *r = (string_rec *)vec_get(strings_kept, i);
        if (!r->host && string_written(r))
            add(r->label, r->length);
    }
    unsigned long small_bytes = 0;
    for (const group &g : groups)
        small_bytes += g.size;
    bool crowded = move_tables_apart(small_bytes);
    if (groups.empty())
        return;
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        bool any_a = indirect_rom_group_is_any(groups[a].root), any_b = indirect_rom_group_is_any(groups[b].root);
        if (any_a != any_b)
            return any_a;
        return groups[a].size > groups[b].size;
    });
    std::vector<unsigned long> used;
    std::vector<int> page_of(groups.size());
    for (size_t g : order) {
        const group &gr = groups[g];
        // the byte after what a one-byte pointer reaches needs an address
        // of its own in the page (the pointer one past a table's end): 254
        // bytes after the dispatcher; a table of 255 fills a page alone
        // where no pointer holds its address (read by index only) or the
        // pointers are two bytes
        bool one = gr.members.size() == 1;
        cg_symbol *first = gr.members.front();
        bool by_index = one && !(first->flags & (SF_STRING | SF_ADDR_ESCAPES));
        unsigned long limit = by_index || wide_pointers ? 255 : 254;
        if (gr.size > limit) {
            bool pointed = !one || gr.size == 255;
            if (pointed && chip.family == 2)   // two-byte pointers reach every page
                wide_pointers_restart();
            refuse_rom(first, !pointed ? "constant objects of more than 255 bytes"
                              : one ? "one-byte pointers to the end of a constant object of 255 bytes"
                                    : "more than 254 bytes of constant data and strings that one pointer may reach");
            return;
        }
        size_t page = 0;
        while (page < used.size() && used[page] + gr.size > 254)
            page++;
        if (page == used.size())
            used.push_back(0);
        used[page] += gr.size;
        page_of[g] = (int)page;
    }
    // the 12-bit cores keep constant data in the first half of page 0
    if (used.size() > 1 && chip.family == 1) {
        refuse_rom(list_const.empty() ? nullptr : list_const.front(),
                   "constant data and strings of more than 255 bytes on the 12-bit cores");
        return;
    }
    // nor beside the least the page keeps there: stringdir, the end mark and
    // the jump to main (more the link finds); a page apart holds its
    // dispatcher and its end word
    rom_page_apart = chip.family == 1 && crowded;
    rom_page_bytes = used.empty() ? 0 : used[0];
    // a chip of one page has no other first half: where the page with its
    // dispatcher and end word cannot fit beside the least of the rest, it
    // never links
    if (rom_page_apart && used.size() == 1 && chip.rom_size <= 0x200 &&
        used[0] + 2 + low_page_least_words() > 256) {
        cg_symbol *first = groups[order.front()].members.front();
        if (!(first->flags & SF_STRING))
            sym_set_position(first);
        msg_report(2010, used[0], low_page_least_words());
        return;
    }
    if (chip.family == 1 && used.size() == 1 && used[0] + (rom_page_apart ? 2 : 3) > 256) {
        refuse_rom(list_const.empty() ? nullptr : list_const.front(),
                   "constant data and strings in page 0 (read through pointers, or on a chip of one page) of more "
                   "than 253 bytes on the 12-bit cores,");
        return;
    }
    rom_pages.assign(used.size(), {});
    // each page's objects in list order: constant objects, then strings
    for (size_t g = 0; g < groups.size(); g++)
        indirect_set_rom_page(groups[g].root, page_of[g]);
    for (cg_symbol *s : list_const)
        if (!is_far_rom_object(s))
            rom_pages[page_of[index[root_of(s)]]].push_back(s);
    for (uint32_t i = 0; strings_kept && i < vec_count(strings_kept); i++) {
        string_rec *r = (string_rec *)vec_get(strings_kept, i);
        if (!r->host && string_written(r))
            rom_pages[page_of[index[root_of(r->label)]]].push_back(r->label);
    }
}

std::string rom_table_name(int page)
{
    return page ? "stringdir" + std::to_string(page) : "stringdir";
}

void data_classify()
{
    count_initialiser_uses();
    list_persist.clear();
    list_bss.clear();
    list_data.clear();
    list_const.clear();
    images.clear();
    for (uint32_t i = 0; i < vec_count(global_objects); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(global_objects, i);
        if (sym_is_function(s) || s->cls != 'F' || (s->flags & (SF_UNDEF | SF_INTERNAL | SF_STRING)))
            continue;
        uint32_t q = type_qualifiers(s->type);
        s->data_list = DL_NONE;
        // an object an assembly module or in-line assembly names is kept
        // though C never uses it
        bool from_assembly = (run.ext_refs && hash_lookup(run.ext_refs, s->key)) || (s->flags & SF_FROM_ASM);
        if (s->use_count == 0 && !from_assembly) {
            // absolute objects (the chip's registers) take no memory
            if (run.warning_level < 0 && !(s->flags & SF_ABSOLUTE)) {
                sym_set_position(s);
                msg_report(1090, s->src_name);
            }
            continue;
        }
        if (s->init_list && vec_count(s->init_list)) {
            sym_set_position(s);
            if ((q & Q_CONST) && !(s->flags & SF_ABSOLUTE)) {
                if (!data_image(s, &images[s]))
                    continue;
                s->data_list = DL_CONST;
                list_const.push_back(s);
                continue;
            }
            if (s->flags & SF_ABSOLUTE) {
                msg_report(1490, "initialised objects at absolute addresses");
                continue;
            }
            if (!data_image(s, &images[s]))
                continue;
            s->data_list = DL_DATA;
            list_data.push_back(s);
            s->bank = BANK_NONE;
            s->place_state = PLACE_NEVER;
            continue;
        }
        if ((q & Q_CONST) && !(s->flags & SF_ABSOLUTE)) {
            sym_set_position(s);
            msg_report(746, s->src_name);
        }
        if (!(s->flags & SF_ABSOLUTE) && type_size(s->type) == 0 && !is_bit(s)) {
            sym_set_position(s);
            msg_report(1248, s->src_name);
            continue;
        }
        if ((s->flags & SF_ABSOLUTE) || (q & Q_PERSISTENT)) {
            s->data_list = DL_PERSIST;
            list_persist.push_back(s);
        } else {
            s->data_list = DL_BSS;
            list_bss.push_back(s);
        }
        s->bank = BANK_NONE;
        s->place_state = PLACE_NEVER;
    }
    // the blocks in a fixed order: larger objects first, then by name
    auto larger_first = [](cg_symbol *a, cg_symbol *b) {
        if (object_size(a) != object_size(b))
            return object_size(a) > object_size(b);
        return strcmp(sym_asm_name(a), sym_asm_name(b)) < 0;
    };
    std::stable_sort(list_data.begin(), list_data.end(), larger_first);
    std::stable_sort(list_const.begin(), list_const.end(), larger_first);
    assign_rom_pages();
}

// A string is written when it is used, or when a used string lies in its
// tail (it is written as an equate into this one).
static bool string_written(string_rec *r)
{
    if (r->label->use_count)
        return true;
    for (uint32_t i = 0; strings_merged && i < vec_count(strings_merged); i++) {
        string_rec *m = (string_rec *)vec_get(strings_merged, i);
        if (m->host == r && m->label->use_count)
            return true;
    }
    return false;
}

void data_sizes(unsigned long *strings, unsigned long *cnst, unsigned long *data, unsigned long *bss,
                unsigned long *persist)
{
    *strings = *cnst = *data = *bss = *persist = 0;
    for (cg_symbol *s : list_data)
        *data += object_size(s);
    for (cg_symbol *s : list_const)
        *cnst += object_size(s);
    for (uint32_t i = 0; strings_kept && i < vec_count(strings_kept); i++) {
        string_rec *r = (string_rec *)vec_get(strings_kept, i);
        if (!r->host && string_written(r))
            *strings += r->length;
    }
    for (cg_symbol *s : list_bss)
        *bss += object_size(s);
    for (cg_symbol *s : list_persist)
        if (!(s->flags & SF_ABSOLUTE))
            *persist += object_size(s);
}

bool rom_page_is_apart()
{
    return rom_page_apart && !rom_pages.empty();
}

// Once the functions are written their words in jmp_tab are known (a
// switch's table among them, which the estimate before could not see):
// where those with the start-up code's estimate leave the page no room,
// it goes apart after all. Not in the one-page form, whose calls select no
// page and whose code, page too, lies in page 0.
void rom_page_check_room()
{
    if (chip.family != 1 || rom_page_apart || rom_pages.empty() || page0_program())
        return;
    rom_page_apart = low_page_words_besides() + low_page_words_written() > 256;
}

// What the first half of page 0 holds besides the functions' words, by
// the estimate: the start-up code, the page of constant data where it
// lies there, and a word more.
unsigned long low_page_words_besides()
{
    unsigned long far_blocks = 0;
    for (cg_symbol *s : list_const)
        far_blocks += is_far_rom_object(s) ? far_block_count(s) : 0;
    return 1 + (rom_page_apart || rom_pages.empty() ? 0 : rom_page_bytes) + low_page_startup_words(far_blocks);
}

bool far_tables_present()
{
    for (cg_symbol *s : list_const)
        if (is_far_rom_object(s))
            return true;
    return false;
}


// The line of data sizes at the head of the functions.
void emit_data_sizes()
{
    unsigned long strings, cnst, data, bss, persist;
    data_sizes(&strings, &cnst, &data, &bss, &persist);
    printf(";Data sizes: Strings %lu, constant %lu, data %lu, bss %lu, persistent %lu stack %lu\n", strings, cnst,
           data, bss, persist, (unsigned long)compiled_stack_size);
}
