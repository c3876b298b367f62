// Placement at the end of pass 1: every psect gets its link and load address.
//
// Order: common symbols are laid out in their psects; module-local psects of
// one name are merged where their class has no ranges; the master list of
// free class ranges is built; -P items are placed as written; psects left
// over whose class has ranges are placed by first fit, largest chains first
// (where that leaves some without room, again with the aligned psects
// first, and then with the holes those leave filled by choice); what still
// has no place is laid one after another from 0. Then the symbol
// values become addresses, the link symbols (__L, __H, __B, __S) are
// defined, undefined symbols are reported, and the global symbols, segments
// and symbol-file sections are written.
#include "heron.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

static uint32_t defcat_pos;   // running position of default catenation, bytes

static uint32_t round_up(uint32_t v, uint32_t to)
{
    if (!to || v % to == 0)
        return v;
    return addr_add(v, to - v % to, "round");
}

// Calls fn for every plain symbol: the global table in slot order, then each
// module's own symbols in input order.
template <typename F> static void each_symbol(F fn)
{
    for (symbol *s : sym_globals_in_order())
        if (is_plain_symbol(s))
            fn(s);
    for (input_file &in : inputs) {
        std::vector<module_rec *> mods = in.modules;
        if (in.module)
            mods.push_back(in.module);
        for (module_rec *m : mods)
            if (m)
                for (symbol *s : m->locals.list)
                    fn(s);
    }
}

// Step 1: each common symbol gets an offset after its psect's contents.
static void layout_commons()
{
    each_symbol([](symbol *S) {
        if (sym_kind(S) != SK_COMMON || !S->psect || !S->psect->ps)
            return;
        symbol *P = S->psect;
        psect_rec *p = P->ps;
        bool align = p->boundary && !(P->flags & OBJ_BOUNDARY_HIGH);
        if (!p->has_common && align)
            p->size = round_up(p->size, p->boundary);
        p->has_common = true;
        uint32_t size = S->value;
        uint32_t to = align ? (size < p->boundary ? size : p->boundary) : 0;
        uint32_t offset = round_up(p->common, to);
        S->value = addr_add(offset, p->size, S->name);
        S->flags = (S->flags & ~OBJ_KIND_MASK) | SK_ORDINARY | OBJ_GLOBAL;
        p->common = addr_add(offset, size, S->name);
        psect_set_pending(P, p->common);
    });
    end_module_sizes();
}

// Step 2: module-local psects of one name and shape continue one another.
// The first psect of each run is its root; a later one joins the first root
// of its name and class that it fits.
static void merge_local_psects()
{
    std::unordered_map<std::string_view, std::vector<symbol *>> roots;   // by name
    for (symbol *P : psect_list) {
        psect_rec *p = P->ps;
        if (!p->delta && is_psect(P))
            p->delta = 1;
        uint32_t limit = space_limit(p->space);
        if (limit && (!p->limit || limit < p->limit))
            p->limit = limit;
        if (!is_psect(P) || (P->flags & OBJ_GLOBAL) || P->psect)
            continue;
        if (p->class_sym && p->class_sym->ps->ranges)
            continue;
        symbol *root = nullptr;
        std::vector<symbol *> &named = roots[P->name];
        for (symbol *R : named) {
            psect_rec *r = R->ps;
            if (r->class_sym == p->class_sym && r->max_size == p->max_size && r->boundary == p->boundary &&
                (!r->max_size || (uint64_t)r->size + p->size <= r->max_size)) {
                root = R;
                break;
            }
        }
        if (!root) {
            named.push_back(P);
            continue;
        }
        P->psect = root;
        p->merged_local = true;
        p->link = root->ps->size;
        root->ps->size = addr_add(root->ps->size, p->size, P->name);
    }
}

static bool is_merged(const symbol *P) { return is_psect(P) && P->psect; }

// Step 6: psects left over whose class has ranges, largest chains first.
static uint32_t chain_total(psect_rec *p)
{
    uint32_t total = p->size;
    for (psect_rec *m : p->chain) {
        m->in_chain = true;
        total = addr_add(total, chain_total(m), m->sym->name);
    }
    p->chain_total = total;
    return total;
}

static int alloc_order(const void *a, const void *b)
{
    const psect_rec *p = *(psect_rec *const *)a;
    const psect_rec *q = *(psect_rec *const *)b;
    if ((p->state == PS_PLACED) != (q->state == PS_PLACED))
        return p->state == PS_PLACED ? -1 : 1;
    if (p->in_chain != q->in_chain)
        return p->in_chain ? 1 : -1;
    if (p->chain.empty() != q->chain.empty())
        return p->chain.empty() ? 1 : -1;
    if (p->chain_total != q->chain_total)
        return p->chain_total > q->chain_total ? -1 : 1;
    if (p->chain.size() != q->chain.size())
        return p->chain.size() > q->chain.size() ? -1 : 1;
    return 0;
}

// Psects of a class that found no room. When together they are larger than
// all the class has left, the class is too small for the program, and one
// report of what it needs against what it holds says so (a program too
// large for the chip is one fault, not one per function). When they would
// fit in the room left but no piece of it is large enough, each is
// reported with the largest piece.
struct unplaced_psect {
    psect_rec *p;
    uint32_t largest;   // longest free range of its class when it was tried
                        // (of an aligned psect: from a start it may take)
};

// A free range too short for every psect first fit places in its class, as
// it was before first fit (load address and units): the room in it can hold
// none of them whatever their order, and no report counts it as room.
struct dead_range {
    const symbol *cls;
    uint32_t load, length;
};
static std::vector<dead_range> dead_ranges;

static void find_dead_ranges(const std::vector<psect_rec *> &list)
{
    dead_ranges.clear();
    std::vector<std::pair<const symbol *, uint32_t>> shortest;   // class, its shortest psect (units)
    for (const psect_rec *p : list) {
        uint32_t u = psect_delta(p), units = (psect_bytes(p) + u - 1) / u;
        if (!units)
            continue;
        auto at = std::find_if(shortest.begin(), shortest.end(),
                               [&](const auto &s) { return s.first == p->class_sym; });
        if (at == shortest.end())
            shortest.push_back({p->class_sym, units});
        else
            at->second = std::min(at->second, units);
    }
    for (const class_range *r : master_list)
        for (const auto &s : shortest)
            if (r->cls == s.first && (uint64_t)r->length + r->overrun < s.second)
                dead_ranges.push_back({r->cls, r->load, r->length});
}

// The free units of a class that lie in ranges too short for all its psects.
static uint32_t dead_units(const symbol *C)
{
    uint64_t units = 0;
    for (const class_range *r : master_list)
        if (r->cls == C)
            for (const dead_range &d : dead_ranges)
                if (d.cls == C && r->load >= d.load && (uint64_t)r->load + r->length <= (uint64_t)d.load + d.length) {
                    units += r->length;
                    break;
                }
    return (uint32_t)std::min<uint64_t>(units, UINT32_MAX);
}

// The longest free run of a class that starts on a multiple of the
// boundary (units).
static uint32_t largest_aligned_range(const symbol *C, uint32_t boundary)
{
    uint32_t largest = 0;
    for (const class_range *r : master_list) {
        if (r->cls != C)
            continue;
        uint64_t start = ((uint64_t)r->link + boundary - 1) / boundary * boundary, end = (uint64_t)r->link + r->length;
        if (start < end)
            largest = std::max(largest, (uint32_t)(end - start));
    }
    return largest;
}

// The longest free run of a class inside one block of `block` units.
static uint32_t largest_in_block(const symbol *C, uint32_t block)
{
    uint64_t largest = 0;
    for (const class_range *r : master_list) {
        if (r->cls != C)
            continue;
        for (uint64_t at = r->link, end = (uint64_t)r->link + r->length; at < end;) {
            uint64_t next = std::min(end, (at / block + 1) * block);
            largest = std::max(largest, next - at);
            at = next;
        }
    }
    return (uint32_t)largest;
}

static uint32_t class_units(const symbol *C, bool free_only)
{
    uint64_t units = 0;
    if (free_only) {
        for (const class_range *r : master_list)
            if (r->cls == C)
                units += r->length;
    } else if (C->ps->ranges) {
        for (const class_range *r : *C->ps->ranges)
            units += r->length;
    }
    return (uint32_t)std::min<uint64_t>(units, UINT32_MAX);
}

static void report_unplaced(const std::vector<unplaced_psect> &failed)
{
    std::vector<symbol *> classes;
    for (const unplaced_psect &f : failed)
        if (std::find(classes.begin(), classes.end(), f.p->class_sym) == classes.end())
            classes.push_back(f.p->class_sym);
    for (symbol *C : classes) {
        uint64_t wanted = 0;
        uint32_t u = 1;
        for (const unplaced_psect &f : failed)
            if (f.p->class_sym == C) {
                u = psect_delta(f.p);
                wanted += (psect_bytes(f.p) + u - 1) / u;
            }
        // ranges that can hold none of the class's psects are no room: a
        // program that fits only by counting them is too large by what
        // they hold too. One too large even with them needs what is taken
        // and what is left over, no more: the room its psects were too long
        // for (what code leaves of a class it shares) is not taken.
        uint32_t unused = C ? class_units(C, true) : 0, room = C ? unused - dead_units(C) : 0;
        if (C && wanted > room) {
            uint32_t holds = class_units(C, false);
            unsigned long needed = (unsigned long)(holds - (wanted > unused ? unused : room) + wanted);
            const char *unit = u > 1 ? "words" : "bytes";
            msg_report(1760, needed, unit, C->name, (unsigned long)holds, needed - holds, unit);
            continue;
        }
        for (const unplaced_psect &f : failed) {
            psect_rec *p = f.p;
            if (p->class_sym != C)
                continue;
            uint32_t pu = psect_delta(p);
            if (psect_block(p) && psect_block(p) * pu >= psect_bytes(p)) {
                const char *unit = pu > 1 ? "words" : "bytes";
                msg_report(1833, (unsigned)((psect_bytes(p) + pu - 1) / pu), unit, p->sym->name, C ? C->name : "",
                           (unsigned)psect_block(p), (unsigned long)f.largest,
                           (unsigned long)(C ? class_units(C, true) : 0), unit);
                continue;
            }
            if (p->boundary > 1) {
                const char *unit = pu > 1 ? "words" : "bytes";
                msg_report(1831, (unsigned)((psect_bytes(p) + pu - 1) / pu), unit, p->sym->name, C ? C->name : "",
                           (unsigned)p->boundary, (unsigned long)f.largest,
                           (unsigned long)(C ? class_units(C, true) : 0), unit);
                continue;
            }
            if (C) {   // the class has room enough in all: the ranges are too short
                const char *unit = pu > 1 ? "words" : "bytes";
                msg_report(1828, (unsigned)((p->chain_total + pu - 1) / pu), unit, p->sym->name, C->name,
                           (unsigned long)f.largest, (unsigned long)class_units(C, true), unit);
                continue;
            }
            msg_report(1347, (unsigned)((psect_bytes(p) + pu - 1) / pu), (unsigned)((p->chain_total + pu - 1) / pu),
                       p->sym->name, "", (unsigned long)f.largest);
        }
    }
}

// The retry's order: within the same groups, the psects with the strictest
// alignment first, so that the holes their alignment leaves are filled by
// the others rather than the others taking the aligned places.
static int aligned_first_order(const void *a, const void *b)
{
    const psect_rec *p = *(psect_rec *const *)a;
    const psect_rec *q = *(psect_rec *const *)b;
    if ((p->state == PS_PLACED) != (q->state == PS_PLACED) || p->in_chain != q->in_chain)
        return alloc_order(a, b);
    if (psect_alignment(p) != psect_alignment(q))
        return psect_alignment(p) > psect_alignment(q) ? -1 : 1;
    if (!blocks_aligned && (psect_block(p) != 0) != (psect_block(q) != 0))   // then those kept inside a block
        return psect_block(p) ? -1 : 1;
    return alloc_order(a, b);
}

// What first fit changes, to undo an attempt.
struct fit_snapshot {
    std::vector<class_range *> free;
    std::vector<segment_rec> segments;
    std::vector<space_entry> spaces;
    struct psect_state_rec {
        psect_rec *p;
        uint32_t link, load, selector, low_bound, high_bound;
        uint8_t state;
        uint16_t marks;
    };
    std::vector<psect_state_rec> psects;
};

static fit_snapshot fit_save()
{
    fit_snapshot s{range_list_copy(master_list), segments, space_table, {}};
    for (symbol *P : psect_list)
        if (is_psect(P) || is_class(P))
            s.psects.push_back({P->ps, P->ps->link, P->ps->load, P->ps->selector, P->ps->low_bound,
                                P->ps->high_bound, P->ps->state, P->marks});
    return s;
}

static void fit_restore(const fit_snapshot &s)
{
    range_list_free(master_list);
    master_list = range_list_copy(s.free);
    segments = s.segments;
    space_table = s.spaces;
    for (const auto &r : s.psects) {
        r.p->link = r.link;
        r.p->load = r.load;
        r.p->selector = r.selector;
        r.p->low_bound = r.low_bound;
        r.p->high_bound = r.high_bound;
        r.p->state = r.state;
        r.p->sym->marks = r.marks;
    }
}

// One first-fit pass over the list in its order; the psects that found no room.
static std::vector<unplaced_psect> first_fit_pass(const std::vector<psect_rec *> &list)
{
    std::vector<unplaced_psect> failed;
    for (psect_rec *p : list) {
        if (p->state != PS_UNPLACED && (p->chain.empty() || p->state == PS_RECORDED))
            continue;
        // one whose placement as written failed is reported already
        if (p->sym->marks & MARK_FAILED)
            continue;
        if (fit_psect(master_list, p, 0, UINT32_MAX, false)) {
            record_segments(p);
            continue;
        }
        uint32_t align = psect_alignment(p);
        uint32_t largest = !p->class_sym ? largest_free_range()
                           : align > 1   ? largest_aligned_range(p->class_sym, align)
                           : psect_block(p) ? largest_in_block(p->class_sym, psect_block(p))
                                            : largest_free_range();
        failed.push_back({p, largest});
        p->sym->marks |= MARK_FAILED;
    }
    return failed;
}

// The indices of the sizes whose sum comes closest to `room` without
// passing it (each size used once).
static std::vector<size_t> closest_subset(const std::vector<uint32_t> &sizes, uint32_t room)
{
    std::vector<int> last(room + 1, -1);   // the size that first reached each sum
    std::vector<bool> reached(room + 1, false);
    reached[0] = true;
    for (size_t i = 0; i < sizes.size(); i++)
        for (uint32_t s = room; sizes[i] && s >= sizes[i]; s--)
            if (reached[s - sizes[i]] && !reached[s]) {
                reached[s] = true;
                last[s] = (int)i;
            }
    uint32_t best = room;
    while (best && !reached[best])
        best--;
    std::vector<size_t> chosen;
    for (uint32_t s = best; s; s -= sizes[(size_t)last[s]])
        chosen.push_back((size_t)last[s]);
    return chosen;
}

// A psect placed inside the free range of `length` units from `load`.
static void fit_inside(psect_rec *p, uint32_t load, uint32_t length)
{
    uint32_t u = psect_delta(p);
    uint64_t low = (uint64_t)load * u, high = ((uint64_t)load + length) * u - 1;
    if (high <= UINT32_MAX && fit_psect(master_list, p, (uint32_t)low, (uint32_t)high, false))
        record_segments(p);
}

// The ways that place by choice: the aligned psects and the chains by first
// fit, then each class's other psects as `choose` places them, and what is
// left by first fit, largest first.
static std::vector<unplaced_psect> choice_pass(const std::vector<psect_rec *> &list,
                                               void (*choose)(const symbol *C, const std::vector<psect_rec *> &plain))
{
    std::vector<psect_rec *> first, plain;
    for (psect_rec *p : list)
        (p->boundary > 1 || psect_block(p) || !p->chain.empty() || p->in_chain || p->state != PS_UNPLACED ? first : plain).push_back(p);
    std::vector<unplaced_psect> failed = first_fit_pass(first);
    std::vector<const symbol *> classes;
    for (const psect_rec *p : plain)
        if (p->class_sym && std::find(classes.begin(), classes.end(), p->class_sym) == classes.end())
            classes.push_back(p->class_sym);
    for (const symbol *C : classes)
        choose(C, plain);
    std::vector<unplaced_psect> rest = first_fit_pass(plain);
    failed.insert(failed.end(), rest.begin(), rest.end());
    return failed;
}

// The third way: the aligned psects and the chains first, then every free
// range of a class but its longest, shortest first, filled with the psects
// left whose sizes come closest to its length; what is left by first fit,
// largest first. A chip full to the word, whose holes below a table on a
// 256-word boundary only the right few functions fill, links this way.
static const uint32_t FILL_ROOM_MAX = 0x10000;   // longer ranges are not filled by choice

static void fill_holes(const symbol *C, const std::vector<psect_rec *> &plain)
{
    std::vector<std::pair<uint32_t, uint32_t>> holes;   // length, load (units)
    for (const class_range *r : master_list)
        if (r->cls == C)
            holes.push_back({r->length, r->load});
    std::sort(holes.begin(), holes.end());
    if (!holes.empty())
        holes.pop_back();   // the longest takes what is left
    for (auto [length, load] : holes) {
        if (length > FILL_ROOM_MAX)
            continue;
        std::vector<psect_rec *> fits;
        std::vector<uint32_t> sizes;
        for (psect_rec *p : plain) {
            uint32_t u = psect_delta(p), units = (psect_bytes(p) + u - 1) / u;
            if (p->class_sym == C && p->state == PS_UNPLACED && units && units <= length) {
                fits.push_back(p);
                sizes.push_back(units);
            }
        }
        for (size_t i : closest_subset(sizes, length))
            fit_inside(fits[i], load, length);
    }
}

// The fourth way, for few psects: the aligned psects and the chains as the
// third way places them, then for each class every assignment of its other
// psects (largest first) to its free ranges is searched until one fits
// each range; each psect then takes its place in its range, largest first.
// Psects that the ranges hold only one way (58h alone, 48h+30h and 40h+30h
// in ranges of 80h, 70h and 60h) link this way.
static const size_t PACK_PSECTS_MAX = 24;            // more are not searched
static const unsigned long PACK_STEPS_MAX = 200000;   // nor searched longer

static bool pack_ranges(const std::vector<uint32_t> &sizes, size_t at, std::vector<uint32_t> &room,
                        std::vector<size_t> &range_of, unsigned long *steps)
{
    if (at == sizes.size())
        return true;
    for (size_t r = 0; r < room.size(); r++) {
        if (room[r] < sizes[at] || ++*steps > PACK_STEPS_MAX)
            continue;
        // ranges with the same room left are one choice
        if (std::find(room.begin(), room.begin() + (long)r, room[r]) != room.begin() + (long)r)
            continue;
        room[r] -= sizes[at];
        range_of[at] = r;
        bool done = pack_ranges(sizes, at + 1, room, range_of, steps);
        room[r] += sizes[at];
        if (done)
            return true;
    }
    return false;
}

static void pack_class(const symbol *C, const std::vector<psect_rec *> &plain)
{
    std::vector<psect_rec *> mine;   // largest first, as the list is sorted
    std::vector<uint32_t> sizes, room, loads;
    for (psect_rec *p : plain) {
        uint32_t u = psect_delta(p), units = (psect_bytes(p) + u - 1) / u;
        if (p->class_sym == C && units) {
            mine.push_back(p);
            sizes.push_back(units);
        }
    }
    for (const class_range *r : master_list)
        if (r->cls == C) {
            room.push_back(r->length);
            loads.push_back(r->load);
        }
    std::vector<size_t> range_of(sizes.size());
    unsigned long steps = 0;
    if (mine.size() > PACK_PSECTS_MAX || !pack_ranges(sizes, 0, room, range_of, &steps))
        return;
    for (size_t i = 0; i < mine.size(); i++)
        fit_inside(mine[i], loads[range_of[i]], room[range_of[i]]);
}

// One round of first fit: largest chains first. When some psect finds no
// room that way, the placement is undone and tried once more with the
// aligned psects first (a table that must start on a 256-word boundary,
// placed after the code, finds every boundary taken while the holes below
// them stay empty), then with the holes those leave filled by choice, and
// then, for few psects, by a search of their ranges. A round that places
// nothing keeps its first way's placement and failures.
static bool first_fit_round(const std::vector<psect_rec *> &list, const fit_snapshot &before,
                            std::vector<unplaced_psect> *failed)
{
    *failed = first_fit_pass(list);
    if (failed->empty())
        return true;
    fit_snapshot first = fit_save();
    std::vector<psect_rec *> retry = list;
    os_qsort(retry.data(), retry.size(), sizeof retry[0], aligned_first_order);
    bool aligned = std::any_of(list.begin(), list.end(), [](const psect_rec *p) { return psect_alignment(p) > 1; });
    bool placed = false;
    if (aligned) {
        fit_restore(before);
        placed = first_fit_pass(retry).empty();
    }
    if (!placed) {
        fit_restore(before);
        placed = choice_pass(retry, fill_holes).empty();
    }
    if (!placed) {
        fit_restore(before);
        placed = choice_pass(retry, pack_class).empty();
    }
    if (placed)
        failed->clear();
    else
        fit_restore(first);
    range_list_free(first.free);
    return placed;
}

// The first round starts the psects kept inside a block on a block, so a
// program that links that way keeps the addresses it always had; only when
// it places nothing may they start anywhere inside a block, in a second
// round whose reports stand when that fails too. A program that links the
// first way keeps its addresses, and one that links no way keeps the first
// way's reports (of its last round), which it returns.
static std::vector<unplaced_psect> allocate_by_first_fit()
{
    std::vector<psect_rec *> list;
    for (symbol *P : psect_list) {
        psect_rec *p = P->ps;
        if (!is_psect(P) || (P->flags & OBJ_ABSOLUTE) || is_merged(P))
            continue;
        bool ranged = p->class_sym && p->class_sym->ps->ranges;
        if ((!p->chain.empty() && p->state != PS_RECORDED) || (p->state == PS_UNPLACED && ranged))
            list.push_back(p);
    }
    for (psect_rec *p : list)
        chain_total(p);
    if (list.empty())
        return {};
    os_qsort(list.data(), list.size(), sizeof list[0], alloc_order);
    find_dead_ranges(list);
    fit_snapshot before = fit_save();
    bool blocks = std::any_of(list.begin(), list.end(), [](const psect_rec *p) { return psect_block(p) != 0; });
    std::vector<unplaced_psect> failed;
    blocks_aligned = blocks;
    bool placed = first_fit_round(list, before, &failed);
    blocks_aligned = false;
    if (!placed && blocks) {
        fit_restore(before);
        first_fit_round(list, before, &failed);
    }
    range_list_free(before.free);
    return failed;
}

// Steps 5 and 6. The -P options place the psects kept inside a block on a
// block, as programs that link that way always had them, and first fit
// places the rest. When some psect finds no room, all is undone and placed
// again with those psects left to first fit, which packs them with the
// rest from any start inside a block (a string table placed on the first
// free block splits the memory that two long functions need whole); the
// reports are those of the last attempt.
static void place_all_psects()
{
    if (opt.relocatable) {
        report_unplaced(allocate_by_first_fit());
        return;
    }
    fit_snapshot start = fit_save();
    unsigned errors = msg_error_count();
    blocks_placed_by_class = false;
    blocks_aligned = true;
    place_by_p_options();       // as the -P options say, in order
    blocks_aligned = false;
    std::vector<unplaced_psect> failed = allocate_by_first_fit();   // psects left over whose class has ranges
    if (!failed.empty() && blocks_placed_by_class && msg_error_count() == errors) {
        fit_restore(start);
        blocks_to_first_fit = true;
        place_by_p_options();
        blocks_to_first_fit = false;
        failed = allocate_by_first_fit();
    }
    range_list_free(start.free);
    report_unplaced(failed);
}

void default_catenate(psect_rec *p)
{
    symbol *P = p->sym;
    if (p->state != PS_UNPLACED)
        msg_report(436, P->name);
    if (P->flags & OBJ_ABSOLUTE)
        return;
    if (p->size && !(P->marks & MARK_FAILED))
        msg_report(526, P->name, module_display_name(P));
    uint32_t d = psect_delta(p);
    defcat_pos = round_up(defcat_pos, addr_mul(p->boundary, d, P->name));
    p->link = addr_mul(defcat_pos, p->scale, P->name);
    p->load = defcat_pos;
    defcat_pos = addr_add(defcat_pos, psect_bytes(p), P->name);
    p->state = PS_PLACED;
    claim_psect_memory(p);
}

// Step 9: what is still unplaced.
static void place_leftovers()
{
    for (symbol *P : psect_list) {
        psect_rec *p = P->ps;
        if (is_class(P)) {
            if (p->ranges)
                continue;
            for (symbol *Q : psect_list)
                if (is_psect(Q) && Q->ps->class_sym == P && Q->ps->state == PS_UNPLACED && !is_merged(Q) &&
                    !(Q->flags & OBJ_ABSOLUTE))
                    default_catenate(Q->ps);
            continue;
        }
        if (p->state != PS_UNPLACED || is_merged(P))
            continue;
        if ((P->flags & OBJ_ABSOLUTE) && (P->flags & SF_BOUNDS)) {
            p->link = p->load = p->low_bound;
            p->size = p->high_bound - p->low_bound;
            p->state = PS_PLACED;
        } else if (!(P->flags & OBJ_ABSOLUTE) && !(p->class_sym && p->class_sym->ps->ranges)) {
            default_catenate(p);
        }
    }
}

// Step 8: sizes and address limits.
static void check_limits()
{
    for (symbol *P : psect_list) {
        psect_rec *p = P->ps;
        if (!is_psect(P) || is_merged(P))
            continue;
        uint32_t d = psect_delta(p);
        uint32_t units = (psect_bytes(p) + d - 1) / d;
        if (p->max_size && p->max_size < units) {
            msg_report(497, P->name, (unsigned long)units, (unsigned long)p->max_size);
            output_suppressed = true;
        }
        uint64_t end = (uint64_t)p->link / p->scale / d + units;
        if (p->limit && p->limit < end)
            msg_report(498, P->name, (unsigned long)end, (unsigned long)p->limit);
    }
}

// Step 7: symbol values become addresses.
static void symbols_to_addresses()
{
    std::vector<symbol *> table = sym_globals_in_order();
    for (symbol *S : table) {
        if (!is_plain_symbol(S) || !S->psect || !S->psect->ps || !is_psect(S->psect))
            continue;
        symbol *P = S->psect;
        if (P->flags & OBJ_ABSOLUTE)
            continue;
        S->value = addr_add(S->value, psect_base(P), S->name);
        S->psect = psect_of(P);
    }
    for (symbol *S : table)
        if (sym_kind(S) == SK_INDIRECT)
            resolve_indirect(S);
}

// Address order, then line, then the order the entries were read: the
// entry a message names is the same on every host.
static int line_order(const void *pa, const void *pb)
{
    const line_entry &a = *static_cast<const line_entry *>(pa), &b = *static_cast<const line_entry *>(pb);
    if (a.address != b.address)
        return a.address < b.address ? -1 : 1;
    if (a.line != b.line)
        return a.line < b.line ? -1 : 1;
    return a.order < b.order ? -1 : a.order > b.order;
}

// Line-number symbols: their offsets become addresses, in address order.
void line_table_place()
{
    for (line_entry &e : line_table)
        if (!(e.psect->flags & OBJ_ABSOLUTE))
            e.address = addr_add(e.address, psect_base(e.psect), e.file);
    os_qsort(line_table.data(), line_table.size(), sizeof line_table[0], line_order);
}

// The last line at or below the address, when the next one lies above it.
const line_entry *line_at(uint32_t address)
{
    auto after = std::upper_bound(line_table.begin(), line_table.end(), address,
                                  [](uint32_t a, const line_entry &e) { return a < e.address; });
    if (after == line_table.begin())
        return nullptr;
    return &*(after - 1);
}

// The module pieces of each global psect placed module by module, in
// creation order.
typedef std::unordered_map<const symbol *, std::vector<symbol *>> piece_lists;

static piece_lists psect_pieces()
{
    piece_lists pieces;
    for (symbol *Q : psect_list)
        if (is_psect(Q) && Q->ps->localised_from && !(Q->marks & MARK_FAILED))
            pieces[Q->ps->localised_from].push_back(Q);
    return pieces;
}

static void define_psect_link_symbols(symbol *P, const piece_lists &pieces)
{
    psect_rec *p = P->ps;
    std::string name = P->name;
    if (is_psect(P)) {
        // placed module by module: the bounds are those of its pieces,
        // each in its own units
        symbol *L = P, *H = P;
        uint32_t low = p->link, high = addr_add(p->link, p->size, P->name);
        static const std::vector<symbol *> none;
        auto own = pieces.find(P);
        for (symbol *Q : own == pieces.end() ? none : own->second) {
            uint32_t base = psect_base(Q), end = addr_add(base, Q->ps->size, Q->name);
            if (L == P || base < low)
                L = Q, low = base;
            if (H == P || end > high)
                H = Q, high = end;
        }
        define_link_symbol(("__L" + name).c_str(), L, low, OBJ_GLOBAL);
        define_link_symbol(("__H" + name).c_str(), H, high, OBJ_GLOBAL);
        if (p->load != p->link || (P->marks & MARK_LOAD_GIVEN))
            define_link_symbol(("__B" + name).c_str(), P, p->load - p->link, OBJ_GLOBAL);
        return;
    }
    // A class: only the bounds the program refers to.
    const char *prefix[] = {"__L", "__H"};
    for (int i = 0; i < 2; i++) {
        std::string s = prefix[i] + name;
        symbol *S = find_symbol(s.c_str(), OBJ_GLOBAL);
        bool placed = p->low_bound <= p->high_bound;
        if (S && sym_kind(S) == SK_UNDEFINED)
            define_link_symbol(s.c_str(), abs_psect, placed ? (i ? p->high_bound : p->low_bound) : 0, OBJ_GLOBAL);
    }
}

// Steps 10 and 11: relocatable size records, or the link symbols.
static void psect_outputs()
{
    piece_lists pieces = opt.relocatable ? piece_lists{} : psect_pieces();
    for (symbol *P : psect_list) {
        psect_rec *p = P->ps;
        if (opt.relocatable) {
            if (is_psect(P)) {
                obj_builder b;
                build_start(b);
                build_u32(b, p->size);
                build_name(b, P->name);
                write_record(REC_TEXT, b.length, b.body);
            }
        } else if (!opt.symbols_only && (P->flags & OBJ_GLOBAL) && P != abs_psect && !is_merged(P)) {
            define_psect_link_symbols(P, pieces);
        }
    }
    for (symbol *P : psect_list)
        P->ps->size = 0;
    if (opt.relocatable)
        return;
    for (const space_entry &s : space_table)
        define_link_symbol(str_printf("__S%d", s.space).c_str(), abs_psect, s.end, OBJ_GLOBAL);
}

// Step 12: every undefined symbol, then each is bound to the absolute psect.
static void report_undefined()
{
    std::vector<symbol *> globals, locals;
    each_symbol([&](symbol *S) {
        if (sym_kind(S) == SK_UNDEFINED && !S->psect)
            (S->flags & OBJ_GLOBAL ? globals : locals).push_back(S);
    });
    size_t n = globals.size() + locals.size();
    if (n == 0)
        return;
    if (opt.undefined_warn)
        msg_report(n == 1 ? 594 : 595);
    else
        msg_report(n == 1 ? 499 : 500);
    for (symbol *S : globals)
        msg_print_part(0, "%s(%s) ", S->name, module_display_name(S));
    for (symbol *S : locals)
        msg_print_part(0, "%s (%s) ", S->name, module_display_name(S));
    msg_print_part(1, "%s", "");
    for (symbol *S : globals)
        S->psect = abs_psect;
}

// Step 13: SEGMENT records (-G) and the symbol-file sections.
static void write_segments()
{
    if (opt.selector_given && !opt.binary) {
        obj_builder b;
        build_start(b);
        for (const segment_rec &s : segments) {
            obj_segment_entry e{s.length, s.load, (uint16_t)s.selector, s.link, s.name.c_str()};
            if (!build_fits(b, 17 + (unsigned)s.name.size())) {
                write_record(REC_SEGMENT, b.length, b.body);
                build_start(b);
            }
            build_segment_entry(b, e);
        }
        if (b.length)
            write_record(REC_SEGMENT, b.length, b.body);
    }
    if (!sym_file || !opt.sym_full)
        return;
    if (avmap_loaded) {
        for (const segment_rec &s : segments) {
            uint32_t d = s.delta ? s.delta : 1;
            if (s.length)
                fprintf(sym_file, "SG %s %s:%lX %lX\n", s.name.c_str(), avmap_lookup(s.name.c_str()),
                        (unsigned long)(s.link / d), (unsigned long)((s.link + s.length) / d - 1));
        }
        return;
    }
    if (opt.sym_classes) {
        fprintf(sym_file, "%%segments\n");
        for (const segment_rec &s : segments) {
            if (!s.length)
                continue;
            uint32_t d = s.delta ? s.delta : 1;
            fprintf(sym_file, "%s %lX %lX %s %lX\n", s.name.c_str(), (unsigned long)(s.link / d),
                    (unsigned long)((s.link + s.length) / d - 1), s.class_name.c_str(), (unsigned long)(s.load / d));
        }
    }
    fprintf(sym_file, "%%locals\n");
}

// Step 14: segments of one space that share memory.
static void check_overlaps()
{
    for (size_t i = 0; i < segments.size(); i++)
        for (size_t j = i + 1; j < segments.size(); j++) {
            const segment_rec &a = segments[i], &b = segments[j];
            if (!a.length || !b.length || a.space != b.space)
                continue;
            if ((uint64_t)a.load < (uint64_t)b.load + b.length && (uint64_t)b.load < (uint64_t)a.load + a.length)
                msg_report(596, a.name.c_str(), (unsigned long)a.load, (unsigned long)(a.load + a.length - 1),
                           b.name.c_str(), (unsigned long)b.load, (unsigned long)(b.load + b.length - 1));
        }
}

void allocate_psects()
{
    print_call_graph();             // function blocks leave their psect's size pending
    if (!opt.avmap_name.empty())
        read_avmap(machine_name, opt.avmap_name);
    layout_commons();
    merge_local_psects();
    build_master_list();
    for (symbol *P : psect_list)
        if (is_psect(P) && (P->flags & SF_BOUNDS))
            range_subtract(master_list, P->ps->low_bound, P->ps->high_bound, P->ps->space);
    place_all_psects();
    place_leftovers();              // the rest one after another from 0
    check_limits();
    symbols_to_addresses();         // every psect has its address from here on
    line_table_place();
    psect_outputs();
    if (!opt.relocatable)
        report_undefined();
    write_global_symbols();
    flush_output_record();
    write_call_graph_records();      // -R: after the symbols the graph names
    write_segments();
    check_overlaps();
    map_psect_heading();
}
