// Data: the program's global objects sorted into lists by kind, placed into
// the chip's banks, and written as data definitions.
//
// Placement decides the bank of every RAM object (the code selects banks by
// it); the linker gives the final addresses, placing each bank's psect in
// that bank. Each round drops the reservations of the round before and
// places everything again: the frame block first (common memory from its
// low end when it fits, else banked RAM), then bit objects a byte for eight,
// then the other objects (a bank their qualifiers ask for, else common
// memory from its high end, else banked RAM). Where that order finds no
// room, the rounds after lay the frames of several banks out in the fewest
// bytes, then take the initialised block before the other objects, then
// all objects before the frames, then the frames first again, then the
// objects first with autos leaving the frames that find no bank, and last
// the same with the largest objects first. A round in which no object
// moved makes its reservations permanent.
#include "kestrel.h"
#include "ranges.h"
#include "select.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

// Bytes of the auto/param block (the compiled stack).
uint32_t compiled_stack_size;
// The objects of the lists, in list order.
static std::vector<cg_symbol *> list_persist, list_bss, list_data, list_const;
// The initial values of the initialised and constant objects, a text per byte.
static std::map<cg_symbol *, std::vector<std::string>> images;
// The bank of the initialised-data block (all initialised objects, back to
// back: the start-up code copies their image in one run).
static int data_bank = BANK_NONE;
// The initialised objects lie in several banks, each bank's a block of its
// own (too many bytes for one bank).
static bool data_by_bank;
// Placement rounds run so far, and those of them that took autos out of
// their frames.
static int place_rounds, rounds_moving_autos;
// The orders of placement tried once the usual one found no room: the
// frames of several banks in the fewest bytes rather than each with its
// callers (kept in the orders after), the initialised objects (one block
// in one bank) before the uninitialised ones, every object before the
// frames (which the frames of several banks then fit around), and the
// frames first once more. Each is taken for the rounds after the one that
// found no room, which reports nothing. The last, where none of them
// finds room but the RAM would hold the program were it not for the
// banks, places the objects first again and lets autos leave the frames
// that then find no bank (a large auto whose frame takes the only bank
// that would hold it beside the objects); it reports what it could not
// place. Where autos that left still find no bank, the objects go largest
// first (a large auto that left, then the small objects in what is left)
// and autos of a byte or two may leave too. A program too large for the
// RAM is reported in the frames-first order: autos leaving their frames
// would only make it larger.
enum {
    ORDER_USUAL,
    ORDER_FRAMES_TIGHT,
    ORDER_DATA_FIRST,
    ORDER_OBJECTS_FIRST,
    ORDER_FRAMES_AGAIN,
    ORDER_AUTOS_LEAVE,
    ORDER_LARGEST_FIRST
};
static int place_order;
static bool frames_tight, data_first, objects_first, order_moved;
// Where the last order finds no room (or the program is too large for
// the RAM), the frames share the end of their temporaries with their
// callees' frames (frame_shared_tail) and the orders are tried again from
// the first: a program that fits without it keeps its layout. The rounds
// run before that.
static int rounds_before_sharing;

static bool fits_ram_in_number();

// Whether the frames may share their temporaries' ends from now on, where
// they did not and some frame has such bytes; another round is asked for.
static bool place_share_tails(bool *changed)
{
    if (frames_share_tails)
        return false;
    frames_share_tails = true;
    bool any = false;
    vector_t *all = frame_functions();
    for (uint32_t i = 0; i < vec_count(all); i++)
        any |= frame_shared_tail((cg_symbol *)vec_get(all, i)) > 0;
    vec_free(all);
    if (!any) {
        frames_share_tails = false;
        return false;
    }
    rounds_before_sharing = place_rounds;
    place_order = ORDER_USUAL;
    frames_tight = data_first = objects_first = false;
    order_moved = true;
    *changed = true;
    return true;
}

// Whether a round that found no room may try the next order instead of
// reporting; the next order is then taken and another round asked for.
static bool place_next_order(bool *changed)
{
    if (order_moved)   // (once a round)
        return true;
    if (place_order == ORDER_LARGEST_FIRST || (place_order == ORDER_FRAMES_AGAIN && !fits_ram_in_number()))
        return place_share_tails(changed);
    order_moved = true;
    place_order++;
    // (frames in one block are as tight as they get)
    if (place_order == ORDER_FRAMES_TIGHT && !frames_span_banks())
        place_order++;
    if (place_order == ORDER_DATA_FIRST && list_data.empty())
        place_order++;
    frames_tight = place_order >= ORDER_FRAMES_TIGHT;
    data_first = place_order == ORDER_DATA_FIRST;
    objects_first = place_order == ORDER_OBJECTS_FIRST || place_order >= ORDER_AUTOS_LEAVE;
    *changed = true;
    return true;
}
// Free bytes of RAM (common memory with it) when the round started, and
// whether the program's needs were told beside a refusal for room.
static uint32_t ram_at_round_start;
static bool ram_needs_told;
// The autos that left frames no bank had room for, objects of their own.
static std::set<cg_symbol *> autos_left;
// The copy loop of the initialised objects counts in two bytes of its
// own, in common memory, where no frame there lends it its first two: on
// a mid-range chip whose bank 0 with the common memory above it is full
// (on a 12-bit one whose common memory is, once the frames run into it),
// they are kept from the round after one found it so (wanted), else the
// link would find no room for them.
static bool loop_bytes_wanted, loop_bytes_kept;
// On the 12-bit cores the byte that keeps a pointer's bank, and the copy
// loop's bytes, are taken from the bottom of the common memory (below
// bank 0's bytes) once the frames found no room with them at its top.
static bool fsr_save_low;
// The bytes the interrupt code keeps the frames of the helpers it shares
// with main in, one of the uninitialised objects (null when none).
static cg_symbol *isr_save;

static bool is_bit(cg_symbol *s)
{
    type_desc *t = type_unqualify(s->type);
    return t && t->kind == TY_BASIC && t->arith == AR_BIT;
}

static uint32_t object_size(cg_symbol *s)
{
    return is_bit(s) ? 1 : type_size(s->type);
}

static range_space *data_space()
{
    return chip.spaces->next;
}

// ---------------------------------------------------------------------------
// classification
// ---------------------------------------------------------------------------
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
// The objects one pointer may reach form a group (indirect.cpp) that lies
// in one page; the group of values of unknown source takes the first page,
// the others go largest first into the first page with room.
static std::vector<std::vector<cg_symbol *>> rom_pages;   // the objects of each page, in list order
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
static const unsigned FAR_POINTER_HIGH = 0x40;

static bool far_names_numbered()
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
static std::vector<cg_symbol *> far_tables_read;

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
static unsigned long low_page_other_words(unsigned long far_blocks)
{
    unsigned long words = 1 + 1 + 2 + 2;   // the end mark, stringdir, calibration, the jump to main
    unsigned long cleared = 0;
    for (cg_symbol *s : list_bss)
        cleared += object_size(s);
    words += cleared ? std::min(cleared + 4, 24ul) : 0;
    words += list_data.empty() ? 0 : 16;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (f == main_function || !f->func || !f->reach_count)
            continue;
        words += f->func->jump_return ? 6 : 2;   // (return points: two words for each call)
    }
    return words + 3 * far_blocks + (wide_pointers ? 12 : 0);
}

// On the 12-bit chips of more than one page, constant data that would not
// fit the first half of page 0 beside the rest: the largest tables read by
// index only go to blocks of their own in the first halves of the other
// pages, as the tables longer than a page do, through a run that starts
// again naming them by name (the width of an index into a table is
// settled when the program is read; a name two tables share stays). What
// cannot move (on a chip of one page, or a table a pointer holds) stays
// for the link to place.
static void move_tables_apart(unsigned long small_bytes)
{
    if (chip.family != 1)
        return;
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
}

static void assign_rom_pages()
{
    far_tables_read.clear();
    rom_pages.clear();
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
    move_tables_apart(small_bytes);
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
    // the jump to main (more the link finds)
    if (chip.family == 1 && used.size() == 1 && used[0] + 3 > 256) {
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

bool far_tables_present()
{
    for (cg_symbol *s : list_const)
        if (is_far_rom_object(s))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// placement
// ---------------------------------------------------------------------------
// The bank an object's qualifiers ask for (BANK_COMMON for near), or
// BANK_NONE; the chip's bank-qualifier policy may ignore them.
static int bank_of_qualifiers(cg_symbol *s)
{
    int policy = chip.n[0];
    uint32_t q = type_qualifiers(s->type);
    if (policy == 1 || !q)
        return BANK_NONE;
    if (q & Q_NEAR)
        return BANK_COMMON;
    static const uint32_t banks[4] = {Q_BANK0, Q_BANK1, Q_BANK2, Q_BANK3};
    for (int b = 0; b < 4; b++)
        if (q & banks[b])
            return b < chip.banks ? b : BANK_NONE;
    return BANK_NONE;
}

// Room for size bytes in one class; the address, or RANGE_NONE.
static uint32_t alloc_in(const char *cls_name, uint32_t size, bool from_top, int action)
{
    range_class *c = target_class(cls_name);
    if (!c || !size)
        return RANGE_NONE;
    const range_block *b = range_alloc(data_space(), c, size, action, from_top ? 1 : 0);
    return b ? b->lo : RANGE_NONE;
}

// The bank of a banked RAM address, or BANK_COMMON in common memory.
// The bank a block of size bytes at address needs selected: none when all
// of it is common memory, else the bank of its banked bytes (on the 12-bit
// cores common memory starts a bank, so a block may run out of it).
static int bank_at(uint32_t address, uint32_t size)
{
    range_class *common = target_class("COMMON");
    uint32_t last = address + (size ? size - 1 : 0);
    if (common && range_contains(common, address) && range_contains(common, last))
        return BANK_COMMON;
    return bank_of_address(common && range_contains(common, address) ? last : address);
}

// Free bytes of banks [first, last).
static uint32_t free_in_banks(int first, int last)
{
    uint32_t n = 0;
    for (int bank = first; bank < last && bank < chip.banks; bank++)
        if (range_class *c = target_class(str_printf("BANK%d", bank).c_str()))
            n += range_free_size(c);
    return n;
}

// Free bytes of the banks (with common memory), each counted once.
static uint32_t free_ram()
{
    if (!target_class("BANK0"))
        return (target_class("RAM") ? range_free_size(target_class("RAM")) : 0) +
               (target_class("COMMON") ? range_free_size(target_class("COMMON")) : 0);
    return free_in_banks(0, chip.banks);
}

// Whether the copy loop of the initialised objects would find no bytes to
// borrow (a frame in common memory, or the cleared objects of common memory
// or of bank 0, which start-up clears after the copy; none where start-up
// clears nothing, as their bytes keep what RAM held) nor two free bytes of
// common memory, where the linker places the loop's bytes from its top
// (free bytes of bank 0 below it are no help). A mid-range chip without
// common memory keeps them in bank 0, where its linker places them.
// On the 12-bit cores start-up copies a block of up to ten bytes without
// a loop (a bank's block, where they lie in several banks), and a loop of
// a bank's block borrows no cleared bytes of bank 0; there the bytes are
// kept only where start-up clears nothing (a frame in common memory is
// then the only lender) or once the frames run from bank 0 into the common
// memory (the byte of a pointer's bank taken from its bottom): before, a
// round that filled the common memory is no reason to keep two bytes for
// good, as the objects placed there later lend the loop theirs.
static const char *loop_bytes_class()
{
    return target_class("COMMON") ? "COMMON" : chip.family == 2 && target_class("BANK0") ? "BANK0" : nullptr;
}

static bool copy_loop_without_bytes()
{
    bool twelve_bit = chip.family == 1 && (run.ram_uncleared || fsr_save_low);
    if ((chip.family != 2 && !twelve_bit) || !loop_bytes_class() || list_data.empty())
        return false;
    bool bank0_lends = chip.family == 2 || (!data_by_bank && data_bank == 0);
    if (chip.family == 1) {
        std::map<int, uint32_t> blocks;
        for (cg_symbol *s : list_data)
            blocks[data_by_bank ? s->bank : 0] += object_size(s);
        bool loop = false;
        for (auto &b : blocks)
            loop |= b.second > 10;
        if (!loop)
            return false;
    }
    uint32_t cleared_common = interrupt_function ? 4 : 0, cleared_bank0 = 0;
    if (run.ram_uncleared)
        cleared_common = 0;
    for (cg_symbol *s : list_bss) {
        if (run.ram_uncleared || is_bit(s) || (s->flags & SF_ABSOLUTE))
            continue;
        if (s->bank == BANK_COMMON)
            cleared_common += object_size(s);
        else if (s->bank == 0)
            cleared_bank0 += object_size(s);
    }
    return !(frame_bank == BANK_COMMON && compiled_stack_size >= 2 && !frames_span_banks()) && cleared_common < 2 &&
           (cleared_bank0 < 2 || !bank0_lends) &&
           alloc_in(loop_bytes_class(), 2, true, RANGE_ALLOC_PROBE) == RANGE_NONE;
}

// The bytes the objects need: bits eight to a byte in each list, the
// interrupt's saved registers and the byte that keeps a pointer's bank
// (not the autos that left their frames: the frames' needs count them).
static uint32_t objects_need()
{
    uint32_t n = (interrupt_function ? 4 : 0) + (fsr_save_available ? 1 : 0) + (loop_bytes_kept ? 2 : 0) +
                 liverange_btemp_size();
    for (const std::vector<cg_symbol *> *list : {&list_persist, &list_bss, &list_data}) {
        uint32_t bits = 0;
        for (cg_symbol *s : *list)
            if (!(s->flags & SF_ABSOLUTE) && !autos_left.count(s))
                is_bit(s) ? bits++ : n += object_size(s);
        n += (bits + 7) / 8;
    }
    return n;
}

// The bytes the frames of the deepest calls need, with the autos that
// left them.
static uint32_t frames_need()
{
    uint32_t n = compiled_stack_size;
    for (cg_symbol *s : autos_left)
        n += object_size(s);
    return n;
}

// Whether the chip's RAM holds the objects and the frames in number, the
// banks aside.
static bool fits_ram_in_number()
{
    return objects_need() + frames_need() <= ram_at_round_start;
}

// The largest run of bytes of a bank's class (bank 0 with the common
// memory beside it): the largest object the chip can hold; with the bytes
// of each bank's class as text ("96, 80, 96 and 96").
static uint32_t largest_object_room(std::string *banks)
{
    uint32_t most = 0;
    for (int b = 0; b < chip.banks; b++) {
        range_class *c = target_class(str_printf("BANK%d", b).c_str());
        uint32_t bytes = 0;
        for (range_node *n = c ? c->available : nullptr; n; n = n->next) {
            most = std::max(most, n->hi - n->lo + 1);
            bytes += n->hi - n->lo + 1;
        }
        *banks += (b == 0 ? "" : b + 1 == chip.banks ? " and " : ", ") + std::to_string(bytes);
    }
    return most;
}

// Beside the first refusal for room: what the objects and the frames of
// the deepest calls need against the RAM the chip has, the program too
// large for it, the object refused larger than any bank, or the program
// too large only for the banks no object or frame may span.
static void tell_ram_needs(cg_symbol *refused = nullptr, uint32_t size = 0)
{
    if (ram_needs_told)
        return;
    ram_needs_told = true;
    unsigned long objects = objects_need(), frames = frames_need(), has = ram_at_round_start;
    std::string banks;
    unsigned long room = largest_object_room(&banks);
    if (!fits_ram_in_number())
        msg_report(1855, objects + frames, objects, frames, has, objects + frames - has);
    else if (refused && size > room)
        msg_report(1887, sym_source_name(refused), (unsigned long)size, room);
    else
        msg_report(1888, objects, frames, has, banks.c_str());
}

static bool pointers_reach_half(cg_symbol *s)
{
    return chip.banks > 2 && chip.family == 2 &&
           (((s->flags & SF_ADDR_ESCAPES) && !wide_pointers) || indirect_narrow_object(s));
}

// Bytes of the largest run of general RAM a bank holds, common memory left out.
static uint32_t largest_bank_run()
{
    uint32_t most = 0;
    range_class *ram = target_class("RAM");
    for (range_node *n = ram ? ram->available : nullptr; n; n = n->next)
        most = std::max(most, n->hi - n->lo + 1);
    return most;
}

// An object's place: the bank its qualifiers name, else common memory,
// else any banked RAM. False when nothing has room.
static bool place_object(cg_symbol *s, uint32_t size, bool from_top)
{
    int wanted = bank_of_qualifiers(s);
    uint32_t a = RANGE_NONE;
    if (wanted >= 0) {
        if (chip.n[0] == 8)
            msg_report(1206, sym_asm_name(s));
        a = alloc_in(str_printf("BANK%d", wanted).c_str(), size, from_top, RANGE_ALLOC_RESERVE);
        if (a == RANGE_NONE && chip.n[0] == 4) {
            liverange_restart_without();   // (no room: made again without btemp)
            msg_report(1250, (long)size, size == 1 ? "" : "s", sym_asm_name(s));
        }
    }
    if (a == RANGE_NONE)
        a = alloc_in("COMMON", size, from_top, RANGE_ALLOC_RESERVE);
    // an object a pointer may address lies where the pointers that may
    // reach it reach: on the 14-bit cores (IRP picks one half) the half of
    // the other objects of its group, banks 0-1 first (and always for the
    // group of values not followed); the 12-bit cores' FSR reaches every
    // bank, and banks 0-1 are only their first choice; with two-byte
    // pointers, the objects one-byte values may address lie in one half
    if (a == RANGE_NONE && chip.banks > 2 &&
        (((s->flags & SF_ADDR_ESCAPES) && !wide_pointers) || indirect_narrow_object(s))) {
        int half = chip.family == 2 ? indirect_group_half(s) : -1;
        // a group not placed yet goes where the whole of it still fits
        bool high_first = half < 0 && chip.family == 2 && indirect_group_size(s) > free_in_banks(0, 2) &&
                          indirect_group_size(s) <= free_in_banks(2, 4);
        for (int pass = 0; pass < 2 && a == RANGE_NONE; pass++) {
            bool high = (pass == 0) == high_first;
            if ((high && (half == 0 || chip.family != 2)) || (!high && half == 1))
                continue;
            for (int bank = high ? 2 : 0; bank < (high ? 4 : 2) && bank < chip.banks && a == RANGE_NONE; bank++)
                a = alloc_in(str_printf("BANK%d", bank).c_str(), size, from_top, RANGE_ALLOC_RESERVE);
        }
        if (a == RANGE_NONE && pointers_reach_half(s))
            return false;
    }
    if (a == RANGE_NONE)
        a = alloc_in("RAM", size, from_top, RANGE_ALLOC_RESERVE);
    // 12-bit cores: bank 0 with the common memory below it
    if (a == RANGE_NONE && chip.family == 1)
        a = alloc_in("BANK0", size, from_top, RANGE_ALLOC_RESERVE);
    // larger than every bank's general RAM: bank 0's with the common memory
    // above it, from its bottom, so that common memory's psects keep its top
    // (an object that fits a bank waits for another order of placement)
    if (a == RANGE_NONE && chip.family == 2 && size > largest_bank_run())
        a = alloc_in("BANK0", size, false, RANGE_ALLOC_RESERVE);
    if (a == RANGE_NONE)
        return false;
    s->place_addr = a;
    s->bank = bank_at(a, size);
    if ((s->flags & SF_ADDR_ESCAPES) || indirect_narrow_object(s))
        indirect_group_placed(s, s->bank);
    return true;
}

static void note_place(cg_symbol *s, unsigned long old_addr, int old_bank, int8_t old_state, bool *changed)
{
    if (old_state == PLACE_NEVER || old_addr != s->place_addr || old_bank != s->bank)
        *changed = true;
}

// The bit objects of a list, eight to a byte taken from the high end of
// banked RAM, of the bank a qualifier names when it has room. Never common
// memory: start-up clears a bank's bits with its bytes (the linker puts a
// bank's bit psect right after its byte psect), and common memory's bits
// would lie apart from common memory's bytes.
static void place_bits(const std::vector<cg_symbol *> &list, bool *changed)
{
    struct bit_byte {
        uint32_t byte = RANGE_NONE;   // the byte being filled
        int used = 8;                 // its bits taken
    };
    std::map<int, bit_byte> filling;   // by the bank a qualifier names (BANK_NONE: none)
    for (cg_symbol *s : list) {
        if (!is_bit(s) || (s->flags & SF_ABSOLUTE))
            continue;
        int wanted = bank_of_qualifiers(s);
        bit_byte &at = filling[wanted == BANK_COMMON ? BANK_NONE : wanted];
        if (at.used == 8) {
            at.byte = wanted >= 0 ? alloc_in(str_printf("BANK%d", wanted).c_str(), 1, true, RANGE_ALLOC_RESERVE)
                                  : RANGE_NONE;
            if (at.byte == RANGE_NONE)
                at.byte = alloc_in("RAM", 1, true, RANGE_ALLOC_RESERVE);
            if (at.byte == RANGE_NONE)
                at.byte = alloc_in("BANK0", 1, true, RANGE_ALLOC_RESERVE);
            at.used = 0;
        }
        if (at.byte == RANGE_NONE && place_share_tails(changed))
            return;
        if (at.byte == RANGE_NONE) {
            liverange_restart_without();   // (no room: made again without btemp)
            msg_report(1271, 1L, "", sym_asm_name(s));
            tell_ram_needs();
            continue;
        }
        unsigned long old = s->place_addr;
        int old_bank = s->bank;
        int8_t old_state = s->place_state;
        s->place_addr = (unsigned long)at.byte * 8 + (unsigned long)at.used++;
        s->bank = bank_of_address(at.byte);
        s->place_state = PLACE_ROUND;
        note_place(s, old, old_bank, old_state, changed);
    }
}

// Objects pointers reach have fewer places (banks 0-1): they go first.
static std::vector<cg_symbol *> reached_first(const std::vector<cg_symbol *> &list)
{
    std::vector<cg_symbol *> order;
    for (bool reached : {true, false})
        for (cg_symbol *s : list)
            if (((s->flags & SF_ADDR_ESCAPES) != 0) == reached)
                order.push_back(s);
    return order;
}

static void place_list(const std::vector<cg_symbol *> &list, bool from_top, bool *changed)
{
    std::vector<cg_symbol *> order = reached_first(list);
    // the largest objects first: the small ones then fill what the banks
    // have left rather than split the room a large one needs
    if (place_order == ORDER_LARGEST_FIRST)
        std::stable_sort(order.begin(), order.end(), [](cg_symbol *x, cg_symbol *y) {
            auto key = [](cg_symbol *s) { return std::pair((s->flags & SF_ADDR_ESCAPES) != 0, object_size(s)); };
            return key(x) > key(y);
        });
    for (cg_symbol *s : order) {
        if (is_bit(s) || (s->flags & SF_ABSOLUTE))
            continue;
        unsigned long old = s->place_addr;
        int old_bank = s->bank;
        int8_t old_state = s->place_state;
        uint32_t size = object_size(s);
        if (!place_object(s, size, from_top)) {
            if (!pointers_reach_half(s) && place_next_order(changed))
                continue;
            if (!(s->flags & SF_NO_ROOM)) {
                s->flags |= SF_NO_ROOM;
                bool low = pointers_reach_half(s);
                if (low)   // two-byte pointers reach every bank
                    wide_pointers_restart();
                sym_set_position(s);
                liverange_restart_without();   // (no room: made again without btemp)
                msg_report(low ? 1492 : 1250, (long)size, size == 1 ? "" : "s", sym_source_name(s));
                if (!low)
                    tell_ram_needs(s, size);
            }
            continue;
        }
        s->place_state = PLACE_ROUND;
        note_place(s, old, old_bank, old_state, changed);
    }
}

// Common memory an absolute object splits keeps its longest free run only:
// each psect of common memory is one run, however many objects it holds,
// and the linker puts them all into one run whose bytes the placement
// counted, where the shorter runs would count bytes no psect can reach.
static void common_keep_longest_run()
{
    range_class *common = target_class("COMMON");
    if (!common)
        return;
    const range_block *largest = range_largest_free(common);
    if (largest->hi == 0xFFFFFFFFu)   // nothing free
        return;
    range_block keep = *largest;
    std::vector<range_block> drop;
    for (range_node *n = common->available; n; n = n->next) {
        if (n->lo < keep.lo)
            drop.push_back({n->lo, std::min(n->hi, keep.lo - 1)});
        if (n->hi > keep.hi)
            drop.push_back({std::max(n->lo, keep.hi + 1), n->hi});
    }
    for (const range_block &b : drop)
        range_space_add(data_space(), RANGE_USED, b.lo, b.hi, 0);
}

// Absolute objects: their memory is taken, so nothing else is placed there.
static void take_absolute(bool *changed)
{
    for (cg_symbol *s : list_persist) {
        if (!(s->flags & SF_ABSOLUTE))
            continue;
        uint32_t lo = is_bit(s) ? (uint32_t)(s->address >> 3) : (uint32_t)s->address;
        uint32_t size = is_bit(s) ? 1 : object_size(s);
        range_space_add(data_space(), RANGE_USED, lo, lo + size - 1, 0);
        s->bank = bank_of_symbol(s);
        s->place_state = PLACE_ABSOLUTE;
        *changed = true;
    }
    common_keep_longest_run();
}

// Where the interrupt code saves W on a chip without common memory: the
// top of the bytes at one offset of every bank (bank 0's address; with
// another bank selected the same offset of that bank); 0 where W lies in
// common memory.
uint32_t place_saved_w_address()
{
    return target_class("COMMON") ? 0 : range_class_top(target_class("EVERYBANK"));
}

// An absolute object at the offset of any bank where the interrupt code
// saves W would be overwritten by it: refused.
static void refuse_absolute_at_saved_w()
{
    uint32_t saved_w = place_saved_w_address();
    if (!interrupt_function || !saved_w)
        return;
    for (cg_symbol *s : list_persist) {
        if (!(s->flags & SF_ABSOLUTE))
            continue;
        uint32_t lo = is_bit(s) ? (uint32_t)(s->address >> 3) : (uint32_t)s->address;
        for (uint32_t a = lo; a < lo + (is_bit(s) ? 1 : object_size(s)); a++)
            if ((a & 0x7F) == (saved_w & 0x7F) && bank_of_address(a) < chip.banks) {
                sym_set_position(s);
                msg_report(1857, sym_source_name(s), (unsigned long)a, (unsigned long)(saved_w & 0x7F));
                break;
            }
    }
}

// The frame block: common memory when it fits, else banked RAM.
static void place_frame(bool *changed)
{
    int old = frame_bank;
    frame_bank = BANK_COMMON;
    if (!compiled_stack_size) {
        frames_in_one_block(changed);
        return;
    }
    // (a 12-bit chip of one bank has no frame psect in common memory: there
    // the common class is only the top of bank 0)
    bool common = chip.family != 1 || chip.banks > 1;
    uint32_t a = common ? alloc_in("COMMON", compiled_stack_size, false, RANGE_ALLOC_RESERVE) : RANGE_NONE;
    // autos a pointer may address: the frame where pointers reach
    const char *const low_half[] = {"BANK0", "BANK1"};
    if (indirect_frame_escapes() && chip.banks > 2)
        for (int pass = 0; pass < 2; pass++)
            for (const char *cls : low_half)
                if (a == RANGE_NONE)
                    a = alloc_in(cls, compiled_stack_size, pass == 1, RANGE_ALLOC_RESERVE);
    // the low banks are kept for the objects pointers reach when there are
    // any and they fit there (else their groups need banks 2-3 too); bank 2
    // first, one bank bit away from bank 0's objects
    bool keep_low = indirect_any_escapes() && !indirect_frame_escapes() &&
                    (chip.family != 2 || indirect_escaping_size() <= free_in_banks(0, 2));
    for (int bank = 2; keep_low && bank < chip.banks && a == RANGE_NONE; bank++)
        a = alloc_in(str_printf("BANK%d", bank).c_str(), compiled_stack_size, false, RANGE_ALLOC_RESERVE);
    if (a == RANGE_NONE)
        a = alloc_in("RAM", compiled_stack_size, keep_low, RANGE_ALLOC_RESERVE);
    if (a == RANGE_NONE)
        a = alloc_in("RAM", compiled_stack_size, !keep_low, RANGE_ALLOC_RESERVE);
    // 12-bit cores: bank 0 with the common memory below it
    if (a == RANGE_NONE && chip.family == 1)
        a = alloc_in("BANK0", compiled_stack_size, false, RANGE_ALLOC_RESERVE);
    // else each bank's frames a stack of their own (frames.cpp)
    if (a == RANGE_NONE && place_frames_by_bank(changed, frames_tight))
        return;
    // the objects placed first took the room: the frames first again,
    // before any auto leaves its frame for good (the last order lets them)
    if (a == RANGE_NONE && place_order == ORDER_OBJECTS_FIRST && place_next_order(changed))
        return;
    // a frame larger than every bank: its largest autos become objects of
    // their own, placed from this round on with the uninitialised ones
    std::vector<cg_symbol *> moved;
    if (a == RANGE_NONE && frames_move_large_autos(&moved, place_order >= ORDER_AUTOS_LEAVE)) {
        for (cg_symbol *s : moved) {
            s->data_list = DL_BSS;
            s->bank = BANK_NONE;
            s->place_state = PLACE_NEVER;
            list_bss.push_back(s);
            autos_left.insert(s);
        }
        rounds_moving_autos++;
        *changed = true;
        return;
    }
    // 12-bit cores: the byte that keeps a pointer's bank, at the top of
    // the common memory, cuts bank 0's one run of more than a bank in two;
    // the rounds after take it from the bottom
    if (a == RANGE_NONE && chip.family == 1 && fsr_save_available && !fsr_save_low) {
        fsr_save_low = true;
        *changed = true;
        return;
    }
    if (a == RANGE_NONE && place_share_tails(changed))
        return;
    if (a == RANGE_NONE) {
        liverange_restart_without();   // (no room: made again without btemp)
        msg_report_once(1253, (long)compiled_stack_size, compiled_stack_size == 1 ? "" : "s");
        tell_ram_needs();
        return;
    }
    frames_in_one_block(changed);
    frame_bank = bank_at(a, compiled_stack_size);
    if (frame_bank != old)
        *changed = true;
}

// Gives the initialised objects their places in the banks: consecutive
// addresses from a block's start, each with the block's bank.
static void set_data_places(const std::vector<cg_symbol *> &objects, const std::vector<uint32_t> &addresses,
                            const std::vector<int> &banks, bool *changed)
{
    for (size_t i = 0; i < objects.size(); i++) {
        cg_symbol *s = objects[i];
        unsigned long old = s->place_addr;
        int old_bank = s->bank;
        int8_t old_state = s->place_state;
        s->place_addr = addresses[i];
        s->bank = banks[i];   // the block's bank, even where it overlaps common memory
        s->place_state = PLACE_ROUND;
        note_place(s, old, old_bank, old_state, changed);
    }
}

// Initialised objects too many for one bank: each object whole in the
// first bank with room (banks 0-1 for one a pointer may reach where the
// pointers reach half of the banks), the
// objects of a bank one block there that start-up copies on its own. False
// when an object finds no bank.
static bool place_data_by_bank(bool *changed)
{
    int banks = std::min(chip.banks, 4);   // the psects rdata_0 to rdata_3
    std::vector<cg_symbol *> order = reached_first(list_data);
    std::vector<uint32_t> addresses;
    std::vector<int> in_bank;
    for (cg_symbol *s : order) {
        uint32_t a = RANGE_NONE;
        int bank = 0;
        int last = pointers_reach_half(s) ? std::min(banks, 2) : banks;
        for (; bank < last && a == RANGE_NONE; bank++)
            a = alloc_in(str_printf("BANK%d", bank).c_str(), object_size(s), true, RANGE_ALLOC_RESERVE);
        if (a == RANGE_NONE)
            return false;
        addresses.push_back(a);
        in_bank.push_back(bank - 1);
    }
    data_by_bank = true;
    data_bank = in_bank.front();
    set_data_places(order, addresses, in_bank, changed);
    return true;
}

// The initialised objects back to back in one bank (banks 0-1 when a
// pointer may reach one of them), else spread over the banks.
static void place_data_block(bool *changed)
{
    uint32_t total = 0;
    bool reached = false;
    for (cg_symbol *s : list_data) {
        total += object_size(s);
        reached |= (s->flags & SF_ADDR_ESCAPES) != 0;
    }
    data_by_bank = false;
    if (!total)
        return;
    uint32_t a = RANGE_NONE;
    int bank = BANK_NONE;
    for (int b = 0; b < chip.banks && a == RANGE_NONE; b++) {
        if (reached && b >= 2)
            break;
        a = alloc_in(str_printf("BANK%d", b).c_str(), total, true, RANGE_ALLOC_RESERVE);
        bank = b;
    }
    if (a == RANGE_NONE && chip.banks <= 1) {   // one bank: whatever RAM has room
        a = alloc_in("RAM", total, true, RANGE_ALLOC_RESERVE);
        bank = 0;
    }
    if (a == RANGE_NONE && chip.banks > 1 && place_data_by_bank(changed))
        return;
    if (a == RANGE_NONE && place_next_order(changed))
        return;
    if (a == RANGE_NONE) {
        liverange_restart_without();   // (no room: made again without btemp)
        msg_report(1254, (long)total, total == 1 ? "" : "s");
        tell_ram_needs();
        return;
    }
    data_bank = bank;
    std::vector<uint32_t> addresses;
    for (cg_symbol *s : list_data) {
        addresses.push_back(a);
        a += object_size(s);
    }
    set_data_places(list_data, addresses, std::vector<int>(list_data.size(), bank), changed);
}

cg_symbol *isr_save_object()
{
    return isr_save;
}

// The interrupt code's bytes for the shared helpers' frames and registers,
// as many as they have now (frames grow while the rounds size them).
static void size_isr_save()
{
    isr_kept kept = isr_shared_helpers();
    uint32_t n = 0;
    for (cg_symbol *f : kept.helpers)
        n += frame_total(f);
    for (cg_symbol *s : kept.statics)
        n += object_size(s);
    if (isr_save && !n) {
        list_bss.erase(std::find(list_bss.begin(), list_bss.end(), isr_save));
        isr_save = nullptr;
    }
    if (!n || (isr_save && object_size(isr_save) == n))
        return;
    if (!isr_save) {
        int saved = scope_level;
        scope_level = 0;
        isr_save = sym_new("isr$save");
        scope_level = saved;
        isr_save->cls = 'F';
        isr_save->storage = ST_STATIC;
        isr_save->flags |= SF_INTERNAL | SF_NODEBUG;
        isr_save->use_count = 1;
        isr_save->data_list = DL_BSS;
        isr_save->bank = BANK_NONE;
        isr_save->place_state = PLACE_NEVER;
        list_bss.push_back(isr_save);
    }
    type_desc *a = type_derive(basic_type_named("uc"), TY_ARRAY);
    a->count = n;
    isr_save->type = a;
}

int place_rounds_moving_autos()
{
    return rounds_moving_autos;
}

int place_rounds_before_sharing()
{
    return rounds_before_sharing;
}

vector_t *place_data()
{
    if (!target_class("RAM") && !target_class("COMMON"))
        cg_fatal(1246);
    range_space_discard(data_space());
    ram_at_round_start = free_ram();
    bool changed = false;
    if (place_rounds++ == 0) {
        take_absolute(&changed);
        refuse_absolute_at_saved_w();
    }
    // the btemp bytes that hold objects (liverange.cpp), chosen before any
    // placement from the room common memory had
    if (uint32_t n = liverange_btemp_size(); n && alloc_in("COMMON", n, false, RANGE_ALLOC_RESERVE) == RANGE_NONE) {
        liverange_restart_without();   // (no room: made again without btemp)
        msg_report(1817, (long)n);
    }
    // the interrupt context: saved_w, saved_status, saved_pclath, saved_fsr
    // in common memory; without it the three after W in bank 0 (W lies at
    // one offset of every bank, which no object takes)
    if (interrupt_function && target_class("COMMON") &&
        alloc_in("COMMON", 4, true, RANGE_ALLOC_RESERVE) == RANGE_NONE)
        msg_report(1250, 4L, "s", "saved_w");
    if (interrupt_function && !target_class("COMMON") &&
        alloc_in("BANK0", 3, true, RANGE_ALLOC_RESERVE) == RANGE_NONE)
        msg_report(1250, 3L, "s", "saved_status");
    // 12-bit cores with banks: the byte that keeps the bank bits of a
    // pointer in FSR while another bank is selected (banks.cpp), from the
    // round after a run of the code first needed it
    bool had_save = fsr_save_available;
    // (in the last order, and once the frames found no room for it, from
    // the bottom of the common memory, which starts bank 0 on these cores:
    // bank 0 keeps one run for a large object or the frames)
    bool save_low = place_order == ORDER_LARGEST_FIRST || fsr_save_low;
    fsr_save_available = fsr_save_wanted && alloc_in("COMMON", 1, !save_low, RANGE_ALLOC_RESERVE) != RANGE_NONE;
    changed |= fsr_save_available != had_save;
    bool had_loop_bytes = loop_bytes_kept;
    // (on the 12-bit cores with it from the bottom once the frames found
    // no room)
    loop_bytes_kept = loop_bytes_wanted && alloc_in(loop_bytes_class(), 2, !fsr_save_low, RANGE_ALLOC_RESERVE) != RANGE_NONE;
    changed |= loop_bytes_kept != had_loop_bytes;
    indirect_groups_new_round();
    order_moved = false;
    // (the order of this round: one that finds no room takes the next for
    // the rounds after, and the frames are placed once a round)
    bool frames_last = objects_first, data_early = data_first;
    if (!frames_last)
        place_frame(&changed);
    place_bits(list_persist, &changed);
    place_list(list_persist, false, &changed);
    size_isr_save();
    if (data_early)
        place_data_block(&changed);
    place_bits(list_bss, &changed);
    place_list(list_bss, true, &changed);
    if (!data_early)
        place_data_block(&changed);
    if (frames_last)
        place_frame(&changed);
    if (!loop_bytes_wanted && copy_loop_without_bytes()) {
        loop_bytes_wanted = true;
        changed = true;
    }
    if (changed)
        return vec_new(1);
    range_space_commit(data_space());
    return nullptr;
}

// ---------------------------------------------------------------------------
// output
// ---------------------------------------------------------------------------
// The psect of an uninitialised object: by its bank, bits apart, persistent
// objects in the sections start-up leaves alone.
static int psect_of(cg_symbol *s)
{
    bool persist = type_qualifiers(s->type) & Q_PERSISTENT;
    if (is_bit(s))
        return persist ? (s->bank == 0 ? PS_NVBIT : PS_NVBIT1 + s->bank - 1) : PS_RBIT0B + s->bank;
    if (persist)
        return s->bank < 0 ? PS_NVRRAM : s->bank == 0 ? PS_NVRAM : PS_NVRAM1 + s->bank - 1;
    if (s->bank < 0)
        return PS_COMMON;
    return s->bank == 0 ? PS_RBSS0 : PS_RBSS1 + s->bank - 1;
}

// An object at an address given in the source: reserved there, and its
// name set to the address.
static void emit_absolute(cg_symbol *s)
{
    const char *name = sym_asm_name(s);
    printf("\tglobal\t%s\n", name);
    unsigned long byte = is_bit(s) ? s->address >> 3 : s->address;
    printf("\n\tDABS\t1,%lu,%u\t;%s\n", byte, is_bit(s) ? 1u : object_size(s), name);
    if (is_bit(s))
        printf("\t%s\tset\t0x%lX\t;byte address: 0x%lX\n\n", name, s->address, byte);
    else
        printf("\t%s\tset\t0x%lX\n\n", name, s->address);
}

static void emit_uninitialised(cg_symbol *s)
{
    const char *name = sym_asm_name(s);
    if (s->storage != ST_STATIC)
        printf("\tglobal\t%s\n", name);
    pending_psect = psect_of(s);
    switch_psect(false);
    printf("%s:\n       ds      %u\n", name, object_size(s));
    sdb_write_var(s);
}

// The initialised objects in their bank's data psect, their image (a retlw
// per byte) in the psect the start-up code copies from, and the names it
// copies by.
// Initialised objects in several banks: each bank's in its data psect,
// whose bounds start-up copies between; each bank's image in the one image
// psect, from the label __Limage_<bank>.
static void emit_initialised_by_bank()
{
    for (int bank = 0; bank < 4; bank++) {
        bool any = false;
        for (cg_symbol *s : list_data) {
            if (s->bank != bank)
                continue;
            if (!any) {
                pending_psect = bank == 0 ? PS_RDATA0 : PS_RDATA1 + bank - 1;
                switch_psect(false);
                any = true;
            }
            const char *name = sym_asm_name(s);
            if (s->storage != ST_STATIC)
                printf("\tglobal\t%s\n", name);
            printf("%s:\n       ds      %u\n", name, object_size(s));
            sdb_write_var(s);
        }
    }
    pending_psect = chip.family == 1 ? PS_IDATA12 : PS_IDATA;
    switch_psect(false);
    // the images in the order of the objects in their banks' psects
    for (int bank = 0; bank < 4; bank++) {
        bool any = false;
        for (cg_symbol *s : list_data) {
            if (s->bank != bank)
                continue;
            if (!any)
                printf("\tglobal\t__Limage_%d\n__Limage_%d:\n", bank, bank);
            any = true;
            printf(";initializer for %s\n", sym_asm_name(s));
            for (const std::string &b : images[s])
                printf("\tretlw\t%s\n", b.c_str());
        }
    }
}

static void emit_initialised()
{
    if (list_data.empty())
        return;
    if (data_by_bank) {
        emit_initialised_by_bank();
        return;
    }
    int bank = data_bank < 0 ? 0 : data_bank;
    pending_psect = bank == 0 ? PS_RDATA0 : PS_RDATA1 + bank - 1;
    switch_psect(false);
    // the block's bounds are labels of its own, around it
    printf("\tglobal\t__Lramdata, __Hramdata\n__Lramdata:\n");
    for (cg_symbol *s : list_data) {
        const char *name = sym_asm_name(s);
        if (s->storage != ST_STATIC)
            printf("\tglobal\t%s\n", name);
        printf("%s:\n       ds      %u\n", name, object_size(s));
        sdb_write_var(s);
    }
    printf("__Hramdata:\n");
    // the 12-bit start-up code copies its image from idata12, which the link
    // places where calls reach (the first half of a page)
    pending_psect = chip.family == 1 ? PS_IDATA12 : PS_IDATA;
    switch_psect(false);
    for (cg_symbol *s : list_data) {
        printf(";initializer for %s\n", sym_asm_name(s));
        for (const std::string &b : images[s])
            printf("\tretlw\t%s\n", b.c_str());
    }
    printf("\tGLOBAL\t__databank\n__databank\tEQU\t%d\n", bank);
}

// Constant objects and strings: one page of program memory that starts
// with its dispatcher. A call of stringdir with the low byte of an address
// of the page in W (PCLATH holding the page) jumps there, and the retlw
// found returns its byte: the one-byte pointer to constant data is that
// low byte.
static void emit_retlw_bytes(cg_symbol *s, size_t from = 0, size_t to = SIZE_MAX)
{
    if (!(s->flags & SF_STRING)) {
        const char *name = sym_asm_name(s);
        if (s->storage != ST_STATIC && from == 0)
            printf("\tglobal\t%s\n", name);
        if (from == 0 && !(is_far_rom_object(s) && far_names_numbered()))   // (else named by number)
            printf("%s:\n", name);
        const std::vector<std::string> &image = images[s];
        for (size_t i = from; i < image.size() && i < to; i++)
            printf("\tretlw\t%s\n", image[i].c_str());
        return;
    }
    printf("%s:\n", sym_asm_name(s));
    for (uint32_t i = 0; strings_kept && i < vec_count(strings_kept); i++) {
        string_rec *r = (string_rec *)vec_get(strings_kept, i);
        if (r->label != s)
            continue;
        for (uint32_t k = 0; k < r->length; k++) {
            int c = r->bytes[k];
            if (c >= 0x20 && c < 0x7F && c != '\'' && c != ';')
                printf("\tretlw\t%d\t;'%c'\n", c, c);
            else
                printf("\tretlw\t%d\n", c);
        }
    }
}

// Constant tables longer than a page: each a psect of the class that spans
// program memory, read by its full address through stringtab (W the high
// byte, FSR the low byte), which loads PCLATH and jumps to the retlw.
// On the 12-bit cores each block of 256 words is a psect of its own in the
// class of the first halves of the pages; the dispatcher of a block, in
// jmp_tab, selects the block's page and jumps to the retlw at the low byte
// in W (fcall selected page 0 to reach it and selects the caller's page
// again after the retlw).
// The blocks of every table a two-byte pointer may name by number: the
// table and the block of each high byte from FAR_POINTER_HIGH up.
static std::vector<std::pair<cg_symbol *, unsigned>> numbered_blocks()
{
    std::vector<std::pair<cg_symbol *, unsigned>> out;
    for (cg_symbol *s : far_names_numbered() ? list_const : std::vector<cg_symbol *>())
        for (unsigned b = 0; is_far_rom_object(s) && b < far_block_count(s); b++)
            out.push_back({s, b});
    return out;
}

// ptrread for a high byte that numbers a block: FSR back at the low byte,
// which added to the block's own low address goes to W for the block's
// dispatcher (a chain of compares on the high byte, the last block falling
// through).
static void emit_numbered_reads(const std::vector<std::pair<cg_symbol *, unsigned>> &blocks)
{
    printf("ptrfar:\n\tmovf\tindf,w\n\tdecf\tfsr,f\n");
    for (size_t g = 0; g + 1 < blocks.size(); g++)
        printf("\txorlw\t%zu\n\tbtfsc\tstatus,2\n\tgoto\tptrfar%zu\n",
               (FAR_POINTER_HIGH + g) ^ (g ? FAR_POINTER_HIGH + g - 1 : 0), g);
    for (size_t g = blocks.size(); g-- > 0;) {
        printf("ptrfar%zu:\n\tmovlw\tlow(%s)\n\taddwf\tindf,w\n\tgoto\t%s\n", g,
               far_block_label(blocks[g].first, blocks[g].second).c_str(),
               far_block_dispatcher(blocks[g].first, blocks[g].second).c_str());
        far_block_read(blocks[g].first);
    }
}

static void emit_far_blocks()
{
    std::vector<std::pair<cg_symbol *, unsigned>> numbered = numbered_blocks();
    if (wide_reads_made) {
        // a read of program memory through a two-byte pointer (fcall
        // selected page 0): the page bits from the high byte at FSR, then
        // the jump to the retlw at the low byte in W
        pending_psect = PS_JMP_TAB;
        switch_psect(false);
        note_low_page_use();
        unsigned long pages = program_pages();
        printf("\tglobal\tptrread\nptrread:\n");
        if (!numbered.empty())
            printf("\tbtfsc\tindf,%u\n\tgoto\tptrfar\n", __builtin_ctz(FAR_POINTER_HIGH));
        for (unsigned bit = 1; bit <= 2 && pages > (1ul << (bit - 1)); bit++)
            printf("\tbtfsc\tindf,%u\n\tbsf\tstatus,%u\n", bit, bit + 4);
        printf("\tmovwf\tpcl\n");
        if (!numbered.empty())
            emit_numbered_reads(numbered);
    }
    for (size_t g = 0; g < numbered.size(); g++)
        if (!numbered[g].second)
            printf("%s\tequ\t%zu\n", sym_asm_name(numbered[g].first), (FAR_POINTER_HIGH + g) << 8);
    unsigned n = 0;
    for (cg_symbol *s : list_const) {
        if (!is_far_rom_object(s))
            continue;
        for (unsigned b = 0; b < far_block_count(s); b++) {
            printf("\tpsect\tromdata%u,local,class=ROMDATA,delta=2\n", n++);
            force_psect_switch();
            if (b || far_names_numbered())
                printf("%s:\n", far_block_label(s, b).c_str());
            emit_retlw_bytes(s, 256 * (size_t)b, 256 * (size_t)(b + 1));
        }
    }
    if (far_tables_read.empty())
        return;
    pending_psect = PS_JMP_TAB;
    switch_psect(false);
    note_low_page_use();
    for (cg_symbol *s : far_tables_read)
        for (unsigned b = 0; b < far_block_count(s); b++)
            printf("%s:\n\tpagesel\t%s\n\tmovwf\tpcl\n", far_block_dispatcher(s, b).c_str(),
                   far_block_label(s, b).c_str());
}

static void emit_far_constants()
{
    if (chip.family == 1) {
        emit_far_blocks();
        return;
    }
    unsigned n = 0;
    for (cg_symbol *s : list_const) {
        if (!is_far_rom_object(s))
            continue;
        // (in the one-page form with the code, low in memory: the class of
        // tables longer than a page is filled from the top)
        printf("\tpsect\tromdata%u,class=%s,delta=2\n", n++, page0_program() ? "CODE" : "ROMDATA");
        force_psect_switch();
        emit_retlw_bytes(s);
    }
    if (wide_reads_made) {
        // a read through a two-byte pointer: the high byte in W, the low
        // byte in FSR, PCLATH this routine's page. Bit 7 (the carry of
        // adding 128) clear: PCLATH takes the high byte and the jump goes
        // to the retlw, which returns; set: RAM, IRP from bit 0.
        printf("\tpsect\tptrread,class=CODE,delta=2\n");
        force_psect_switch();
        printf("\tglobal\tptrread\nptrread:\n\taddlw\t128\n\tbtfsc\tstatus,0\n\tgoto\tptrread_ram\n"
               "\taddlw\t128\n\tmovwf\tpclath\n\tmovf\tfsr,w\n\tmovwf\tpcl\n"
               "ptrread_ram:\n\tbcf\tstatus,7\n\tandlw\t1\n\tbtfss\tstatus,2\n\tbsf\tstatus,7\n"
               "\tmovf\tindf,w\n\treturn\n");
    }
    if (!far_reads_made)
        return;
    printf("\tpsect\tstringtab,class=CODE,delta=2\n");
    force_psect_switch();
    printf("\tglobal\tstringtab\nstringtab:\n\tmovwf\tpclath\n\tmovf\tfsr,w\n\tmovwf\tpcl\n");
}

static void emit_constants()
{
    emit_far_constants();
    if (rom_pages.empty())
        return;
    // on the 12-bit core a computed jump reaches the first half of a page:
    // the table lies with the call stubs at the start of page 0
    pending_psect = chip.family == 1 ? PS_JMP_TAB : PS_STRINGS;
    switch_psect(false);
    if (chip.family == 1)
        note_low_page_use();
    for (size_t page = 0; page < rom_pages.size(); page++) {
        // Each page (the first in strings, a later one in a psect of its
        // own) is kept by the linker, with the address after it, inside
        // one block of 256 words from any start: its reads set PCLATH
        // once, its pointers are the low bytes of addresses (none 0, the
        // dispatcher's word comes first), and one stepped to its end
        // compares above the rest.
        if (page) {
            printf("\tpsect\tstrings%zu,class=CODE,delta=2,size=256\n", page);
            force_psect_switch();
        }
        std::string dir = rom_table_name((int)page);
        printf("\tglobal\t%s\n%s:\n\tmovwf\tpcl\n", dir.c_str(), dir.c_str());
        for (cg_symbol *s : rom_pages[page])
            emit_retlw_bytes(s);
    }
    for (uint32_t i = 0; strings_merged && i < vec_count(strings_merged); i++) {
        string_rec *r = (string_rec *)vec_get(strings_merged, i);
        if (r->label->use_count)
            printf("%s\tequ\t%s+%u\n", sym_asm_name(r->label), sym_asm_name(r->host->label), r->offset);
    }
}

// Where the interrupt function keeps the registers it saves: common
// memory, reached in every bank. Without it W goes to one offset of every
// bank, a byte of each bank that holds its own (a mirrored bank reaches
// that of the bank it mirrors), and the others to bank 0, which the
// interrupt code selects before it saves them and again before it
// restores them.
static void emit_interrupt_context()
{
    if (!interrupt_function)
        return;
    uint32_t saved_w = place_saved_w_address();
    pending_psect = saved_w ? PS_RBSS0 : PS_COMMON;
    switch_psect(false);
    for (const char *name : {"saved_w", "saved_status", "saved_pclath", "saved_fsr"})
        if (!saved_w || strcmp(name, "saved_w"))
            printf("\tglobal\t%s\n%s:\n       ds      1\n", name, name);
    if (!saved_w)
        return;
    printf("\tglobal\tsaved_w\n\tsaved_w\tset\t0x%lX\n", (unsigned long)saved_w);
    for (int bank = 0; bank < chip.banks; bank++) {
        bool mirror = false;
        for (int lower = 0; lower < bank && lower < 16; lower++)
            mirror |= chip.mirror[lower] == bank;
        if (!mirror)
            printf("\tDABS\t1,%lu,1\t;saved_w\n", (unsigned long)((saved_w & 0x7F) + 0x80 * (uint32_t)bank));
    }
}

// The dispatch table of calls through pointers: a call of fptable with
// the low byte of a stub's address in W (PCLATH holding the page) jumps to
// the stub; the linker keeps the table inside one block of 256 words, from
// any start, so the dispatcher and every stub share that high byte. The
// stub hands its function the arguments of the call and jumps there. A
// function pointer is that low byte (never 0: the dispatcher comes first). The arguments wait in the
// argument block of the function's shape (callgraph.cpp), the first one in
// FSR when it is a byte (for W); the stub copies the block into the
// function's parameter block. A value wider than a byte the function
// leaves in its own parameter block: that stub calls the function and
// copies the value back into the argument block, where the caller takes it.
// (the 12-bit cores select banks by FSR's bits, the 14-bit core by STATUS')
// The words stub_select_frame_bank writes for a bank.
static unsigned stub_bank_words(int bank)
{
    return bank < 0 || chip.banks <= 1 ? 0 : chip.banks > 2 ? 2 : 1;
}

void stub_select_frame_bank(int bank)
{
    if (bank < 0 || chip.banks <= 1)
        return;
    const char *reg = chip.family == 1 ? "fsr" : "status";
    printf("\tb%cf\t%s,5\n", bank & 1 ? 's' : 'c', reg);
    if (chip.banks > 2)
        printf("\tb%cf\t%s,6\n", bank & 2 ? 's' : 'c', reg);
}

unsigned stub_copy(const std::string &from, const std::string &to, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; i++)
        printf("\tmovf\t%s+%u,w\n\tmovwf\t%s+%u\n", from.c_str(), i, to.c_str(), i);
    return 2 * bytes;
}

// A stub's copy from one frame into another: within one bank as the stubs
// of one frame block copy, else each byte through W with each bank
// selected in turn (the bank of `to` selected after it).
static unsigned copy_words(int from_bank, int to_bank, uint32_t bytes)
{
    return from_bank == to_bank ? 2 * bytes : bytes * (2 + stub_bank_words(from_bank) + stub_bank_words(to_bank));
}

unsigned copy_across_banks(const std::string &from, int from_bank, const std::string &to, int to_bank,
                           uint32_t bytes)
{
    if (from_bank == to_bank)
        return stub_copy(from, to, bytes);
    for (uint32_t i = 0; i < bytes; i++) {
        stub_select_frame_bank(from_bank);
        printf("\tmovf\t%s+%u,w\n", from.c_str(), i);
        stub_select_frame_bank(to_bank);
        printf("\tmovwf\t%s+%u\n", to.c_str(), i);
    }
    return copy_words(from_bank, to_bank, bytes);
}

// Whether the first parameter of a stub's target arrives in W.
static bool stub_first_in_w(cg_symbol *target)
{
    cg_symbol *first = target->params && vec_count(target->params) ? (cg_symbol *)vec_get(target->params, 0) : nullptr;
    return first && (first->flags & SF_INREG) && first->reg == REG_WREG;
}

// The words emit_stub writes, known before it writes them.
static unsigned stub_words(cg_symbol *f, cg_symbol *target, cg_symbol *block, bool called)
{
    int from_bank = frame_bank_of(block), to_bank = frame_bank_of(target);
    unsigned words = stub_first_in_w(target) ? 1 : 0;
    if (called && fpblock_args(block))
        words += stub_bank_words(from_bank) + copy_words(from_bank, to_bank, fpblock_args(block));
    if (!called || !fpblock_calls_function(block))
        return words + 3;
    uint32_t value = type_size(type_unqualify(f->type)->sub);
    return words + 3 + stub_bank_words(to_bank) + copy_words(to_bank, from_bank, value) + 1;
}

// A function's stub (its label `prefix` + the name of target): the
// arguments of a call through the block into the parameters of `target`
// (f, or its interrupt copy), then on to it; stub_words counts its words.
static void emit_stub(const char *prefix, cg_symbol *f, cg_symbol *target, cg_symbol *block, bool called)
{
    const char *name = sym_asm_name(target);
    int from_bank = frame_bank_of(block), to_bank = frame_bank_of(target);
    // no call goes through a pointer of its shape: only the address is used
    std::string from = std::string("?") + sym_asm_name(block), to = std::string("?") + name;
    printf("\tglobal\t%s%s\n%s%s:\n", prefix, name, prefix, name);
    if (called && fpblock_args(block)) {
        stub_select_frame_bank(from_bank);
        copy_across_banks(from, from_bank, to, to_bank, fpblock_args(block));
    }
    if (stub_first_in_w(target))
        printf("\tmovf\tfsr,w\n");
    if (called && fpblock_calls_function(block)) {
        uint32_t value = type_size(type_unqualify(f->type)->sub);
        printf("\t%s\t%s\n", call_mnemonic(), name);
        stub_select_frame_bank(to_bank);
        copy_across_banks(to, to_bank, from, from_bank, value);
        printf("\treturn\n");
    } else {
        printf("\t%s\t%s\n", jump_mnemonic(), name);
    }
}

// The interrupt's side's dispatcher (i1fptable), for its calls through
// pointers of a shape main's code calls too: entered as fptable is, with
// a pointer's value in W, the low byte of a stub of main's table, it
// compares that with each stub's in turn and goes on to a stub of its own
// for the function's interrupt copy, whose arguments wait in the
// interrupt's side's block. So a pointer means the same function on both
// sides whichever stored it. (The chain is one psect of code: its gotos
// stay in the page.)
static void emit_isr_function_table(const std::vector<cg_symbol *> &used, vector_t *blocks)
{
    std::vector<std::pair<cg_symbol *, cg_symbol *>> entries;   // function, block of the interrupt's side
    for (uint32_t i = 0; i < vec_count(blocks); i++) {
        cg_symbol *b = (cg_symbol *)vec_get(blocks, i);
        for (cg_symbol *f : used)
            if (fpblock_main_block(b) && fpblock_of_function(f) == fpblock_main_block(b))
                entries.push_back({f, b});
    }
    if (entries.empty())
        return;
    // a text psect of its own, which any page takes: the table's block
    // of 256 words holds only what a pointer's low byte reaches, and the
    // interrupt's code calls this chain with its page selected
    select_text_psect();
    switch_psect(true);
    printf("\tglobal\ti1fptable\ni1fptable:\n");
    for (auto &[f, b] : entries) {
        std::string value = std::string("low(fp") + sym_asm_name(f) + ")";
        printf("\txorlw\t%s\n\tbtfsc\tstatus,2\n\tgoto\ti1fp%s\n\txorlw\t%s\n", value.c_str(),
               sym_asm_name(isr_copy_of(f)), value.c_str());
    }
    printf("\treturn\n");   // no function of the shapes: as a call of nothing
    for (auto &[f, b] : entries)
        emit_stub("i1fp", f, isr_copy_of(f), b, true);
}

static void emit_function_table()
{
    vector_t *targets = pointed_functions();
    std::vector<cg_symbol *> used;
    for (uint32_t i = 0; i < vec_count(targets); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(targets, i);
        if (f->cgraph && f->cgraph->generated)
            used.push_back(f);
    }
    vector_t *blocks = fpblocks_called();
    if (used.empty() && !vec_count(blocks)) {
        vec_free(blocks);
        return;
    }
    // on the 12-bit cores in jmp_tab, where a computed jump lands
    pending_psect = chip.family == 1 ? PS_JMP_TAB : PS_FUNCTAB;
    switch_psect(false);
    printf("\tglobal\tfptable\nfptable:\n\tmovwf\tpcl\n");
    // the blocks' names, which the call graph's lines name, are labels here
    for (uint32_t i = 0; i < vec_count(blocks); i++) {
        cg_symbol *b = (cg_symbol *)vec_get(blocks, i);
        printf("\tglobal\t%s\n%s:\n", sym_asm_name(b), sym_asm_name(b));
        if (b->params_size)
            printf("\tglobal\t?%s\n", sym_asm_name(b));
    }
    if (chip.family == 1) {
        emit_function_stubs12(used, blocks);
        vec_free(blocks);
        return;
    }
    auto called = [&](cg_symbol *f) { return vec_index_of(blocks, fpblock_of_function(f)) != UINT32_MAX; };
    unsigned words = 1;
    for (cg_symbol *f : used)
        words += stub_words(f, f, fpblock_of_function(f), called(f));
    // Stubs too many for the table's page stay out of it: the table holds
    // a jump to each (a pointer is still the low byte of its entry there),
    // and the stubs go to a text psect of their own, which any page takes;
    // a stub calls or jumps with its page bits, as it does in the table.
    bool far = words > 256;
    if (far)
        words = 1 + 3 * (unsigned)used.size();
    if (words > 256) {
        sym_set_position(used.back());
        msg_report(1490, "more functions called through pointers than one page of the dispatch table holds");
    }
    for (cg_symbol *f : used) {
        if (!far) {
            emit_stub("fp", f, f, fpblock_of_function(f), called(f));
            continue;
        }
        const char *name = sym_asm_name(f);
        printf("\tglobal\tfp%s\nfp%s:\n\t%s\tfpf%s\n", name, name, jump_mnemonic(), name);
    }
    emit_isr_function_table(used, blocks);
    if (far) {
        select_text_psect();
        switch_psect(true);
        for (cg_symbol *f : used)
            emit_stub("fpf", f, f, fpblock_of_function(f), called(f));
    }
    vec_free(blocks);
}

void data_output()
{
    // a two-byte address of common memory takes the form of the half the
    // one-byte values reaching it lie in, known once all is placed: the
    // images made before placement are made again
    if (wide_pointers && chip.family == 2)
        for (const std::vector<cg_symbol *> *list : {&list_data, &list_const})
            for (cg_symbol *s : *list)
                data_image(s, &images[s], true);
    emit_interrupt_context();
    emit_function_table();
    for (cg_symbol *s : list_persist)
        if (s->flags & SF_ABSOLUTE)
            emit_absolute(s);
    for (cg_symbol *s : list_persist)
        if (!(s->flags & SF_ABSOLUTE))
            emit_uninitialised(s);
    for (cg_symbol *s : list_bss)
        emit_uninitialised(s);
    emit_initialised();
    emit_constants();
    emit_jump_table();
}

void place_reset()
{
    list_persist.clear();
    list_bss.clear();
    list_data.clear();
    list_const.clear();
    images.clear();
    data_bank = BANK_NONE;
    data_by_bank = false;
    isr_save = nullptr;
    ram_needs_told = false;
    autos_left.clear();
    loop_bytes_wanted = loop_bytes_kept = fsr_save_low = false;
    rom_pages.clear();
    compiled_stack_size = 0;
    place_rounds = rounds_moving_autos = rounds_before_sharing = 0;
    frames_share_tails = false;
    frames_tight = data_first = objects_first = false;
    place_order = ORDER_USUAL;
    frame_bank = BANK_COMMON;
    frames_reset();
}
