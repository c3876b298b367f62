// Frames that span banks.
//
// A bank of a 12-bit core has 16 bytes of its own (bank 0 eight more below
// them), a mid-range core's 80 or 96, so the compiled stack of a program
// of a few nested calls with some locals each does not always fit into
// one. Then every frame (a function's parameter block, autos and
// temporaries) still lies within one bank, but
// different functions' frames may lie in different banks: each bank's
// frames form a compiled stack of their own, every frame above the frames
// of all the functions that may be active below it and lie in the same
// bank. Functions are taken callers first; each goes into the bank of its
// argument block (a function called through a pointer, so that its stub
// copies within one bank), else that of its first caller, else the lowest
// bank with room above the frames of its callers there.
//
// The code generator lays these frames out itself: each bank's frames are
// one psect fnauto<n> of that bank, and the block symbols ?f and ??f are
// equates into it. The linker still gets the call graph (FNCALL, FNROOT)
// and the blocks' sizes (FNSIZE) for its map; it lays out no block whose
// symbol is defined already, so nothing more.
#include "kestrel.h"
#include "ranges.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

struct frame_place {
    int bank;
    uint32_t base;   // offset in its bank's psect
    uint32_t rank;   // callers first: the order of the written equates
};

// Every reached function's (and argument block's) frame while the frames
// span banks; empty while they lie in the one block of frame_bank.
std::map<cg_symbol *, frame_place> places;
// Bytes of each bank's psect of frames.
std::vector<uint32_t> bank_sizes;

}   // namespace

bool frames_span_banks()
{
    return !places.empty();
}

int frame_bank_of(cg_symbol *f)
{
    auto it = f ? places.find(f) : places.end();
    return it == places.end() ? frame_bank : it->second.bank;
}

void frames_in_one_block(bool *changed)
{
    if (places.empty())
        return;
    places.clear();
    bank_sizes.clear();
    *changed = true;
}

// A block of `size` bytes in the bank's class: reserved, or only probed.
static bool take_in_bank(int bank, uint32_t size, int action)
{
    range_class *c = target_class(str_printf("BANK%d", bank).c_str());
    return size == 0 || (c && range_alloc(chip.spaces->next, c, size, action, 0));
}

// The most bytes one block of the bank can still take.
static uint32_t room_in_bank(int bank)
{
    uint32_t n = 0;
    while (n < 256 && take_in_bank(bank, n + 1, RANGE_ALLOC_PROBE))
        n++;
    return n;
}

// Whether an object of f's frame (or the frame itself, as va_start takes
// it) has its address held by a pointer.
bool frame_escapes(cg_symbol *f)
{
    for (vector_t *list : {f->params, f->autos})
        for (uint32_t i = 0; list && i < vec_count(list); i++)
            if (((cg_symbol *)vec_get(list, i))->flags & SF_ADDR_ESCAPES)
                return true;
    for (cg_symbol *block : {f->param_block, f->auto_block})
        if (block && (block->flags & SF_ADDR_ESCAPES))
            return true;
    return false;
}

// How a function's bank is chosen among those with room above the frames
// of its callers there: the first of its wanted banks (that of its argument
// block, of its first caller, then the banks in the order of the chip's
// kind), else (where that finds no layout, or leaves too little room for
// the objects) the bank its frame makes grow least or the one it fills
// most, so that a large frame later still finds a bank with room for it.
enum frame_policy { FP_FIRST_WANTED, FP_LEAST_GROWTH, FP_TIGHTEST, FP_COUNT };

// A layout of the frames over the banks: each frame's place, each bank's
// psect of frames; `ok` false when some frame found no bank.
struct frame_layout {
    std::map<cg_symbol *, frame_place> places;
    std::vector<uint32_t> sizes;
    bool ok = false;
};

static uint32_t frames_layout_total(const frame_layout &l)
{
    uint32_t n = 0;
    for (uint32_t size : l.sizes)
        n += size;
    return n;
}

// The bank of f's frame, whose frame starts at under[b] in bank b, by the
// policy; -1 when no bank has room.
static int frames_choose_bank(cg_symbol *f, const frame_layout &l, const std::vector<uint32_t> &under,
                              const std::vector<uint32_t> &room, bool keep_low, int policy)
{
    int banks = (int)room.size();
    uint32_t size = frame_total(f);
    // its wanted banks first: its argument block's, its first caller's
    std::vector<int> wanted;
    if (f->func && (f->flags & SF_ADDR_TAKEN)) {
        auto b = l.places.find(fpblock_of_function(f));
        if (b != l.places.end())
            wanted.push_back(b->second.bank);
    }
    for (uint32_t k = 0; f->callers && k < vec_count(f->callers); k++) {
        auto c = l.places.find((cg_symbol *)vec_get(f->callers, k));
        if (c != l.places.end()) {
            wanted.push_back(c->second.bank);
            break;
        }
    }
    size_t callers_wanted = wanted.size();
    // mid-range: frames take the high banks first while banks 0-1 are
    // kept (bank 2, one bank bit away from bank 0, then 3), and a frame
    // holding an object whose address a pointer holds takes banks 0-1
    // only (the half of its objects' groups)
    bool low_only = chip.family == 2 && frame_escapes(f);
    static const int high_first[] = {2, 3, 1, 0};
    for (int b = 0; b < banks; b++)
        wanted.push_back(chip.family == 2 && banks == 4 && keep_low ? high_first[b]
                         : chip.family == 2 && keep_low         ? banks - 1 - b
                                                                : b);
    int bank = -1;
    uint32_t best[3] = {};
    for (size_t i = 0; i < wanted.size(); i++) {
        int b = wanted[i];
        if (under[b] + size > room[b] || (low_only && b > 1))
            continue;
        if (policy == FP_FIRST_WANTED)
            return b;
        uint32_t top = std::max(under[b] + size, l.sizes[b]);
        uint32_t growth = top - l.sizes[b], left = room[b] - top, caller = i < callers_wanted ? 0 : 1;
        uint32_t key[3] = {growth, caller, left};
        if (policy == FP_TIGHTEST)
            key[0] = left, key[2] = growth;
        if (bank < 0 || std::lexicographical_compare(key, key + 3, best, best + 3))
            bank = b, std::copy(key, key + 3, best);
    }
    return bank;
}

// The frames of the functions of `order` (callers first) laid out over the
// banks by the policy: each above the frames of its callers (and theirs)
// in its bank, the interrupt function above every frame of main's side.
static frame_layout frames_lay_out(const std::vector<cg_symbol *> &order, const std::vector<uint32_t> &room,
                                   bool keep_low, int policy)
{
    int banks = (int)room.size();
    frame_layout l;
    l.sizes.assign(banks, 0);
    // per function: the end of the frames of its callers (and theirs) in each bank
    std::map<cg_symbol *, std::vector<uint32_t>> below;
    for (uint32_t i = 0; i < order.size(); i++) {
        cg_symbol *f = order[i];
        std::vector<uint32_t> &under = below[f];
        under.resize(banks, 0);
        if (f == interrupt_function)
            for (int b = 0; b < banks; b++)
                under[b] = std::max(under[b], l.sizes[b]);
        int bank = frames_choose_bank(f, l, under, room, keep_low, policy);
        if (bank < 0)
            return l;
        l.places[f] = {bank, under[bank], i};
        // (its callees in its bank from below the temporaries they may share)
        l.sizes[bank] = std::max(l.sizes[bank], under[bank] + frame_total(f));
        std::vector<uint32_t> above = under;
        above[bank] += frame_below_callees(f);
        vector_t *callees = callgraph_callees(f);
        bool callers_first = true;
        for (uint32_t k = 0; k < vec_count(callees); k++) {
            cg_symbol *g = (cg_symbol *)vec_get(callees, k);
            callers_first &= !l.places.count(g);   // else no layout is sound
            std::vector<uint32_t> &theirs = below[g];
            theirs.resize(banks, 0);
            for (int b = 0; b < banks; b++)
                theirs[b] = std::max(theirs[b], above[b]);
        }
        vec_free(callees);
        if (!callers_first)
            return l;
    }
    l.ok = true;
    return l;
}

bool place_frames_by_bank(bool *changed, bool tight)
{
    // the bank bits of FSR (5 and 6) on the 12-bit cores, RP0 and RP1 on
    // the mid-range ones, select four banks at most
    int banks = std::min(chip.banks, 4);
    if ((chip.family != 1 && chip.family != 2) || banks < 2) {
        frames_in_one_block(changed);
        return false;
    }
    // An interrupt function's frames (and its callees') lie above all of
    // main's in every bank: they are laid out last, the interrupt function
    // above the top of every bank. Its side calls copies of the functions
    // both reach (isrcopy.cpp); one that has none (a library function no
    // copy can be made of) keeps the frames in one block.
    std::set<cg_symbol *> isr_tree;
    if (interrupt_function) {
        vector_t *run = callgraph_reached(interrupt_function, false);
        for (uint32_t i = 0; i < vec_count(run); i++)
            isr_tree.insert((cg_symbol *)vec_get(run, i));
        vec_free(run);
        vector_t *main_run = main_function ? callgraph_reached(main_function, false) : vec_new(1);
        bool shared = false;
        for (uint32_t i = 0; i < vec_count(main_run); i++)
            shared |= isr_tree.count((cg_symbol *)vec_get(main_run, i)) != 0;
        vec_free(main_run);
        if (shared) {
            frames_in_one_block(changed);
            return false;
        }
    }
    std::vector<uint32_t> room(banks);
    for (int b = 0; b < banks; b++)
        room[b] = room_in_bank(b);
    // mid-range: banks 0-1 are kept for the objects pointers reach, when
    // they fit there (else their groups need banks 2-3 too)
    bool keep_low = chip.family == 2 && indirect_any_escapes() && banks > 2 &&
                    indirect_escaping_size() <= room[0] + room[1];
    vector_t *all = frame_functions();
    std::vector<cg_symbol *> order, isr_part;
    for (uint32_t i = 0; i < vec_count(all); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(all, i);
        (isr_tree.count(f) ? isr_part : order).push_back(f);
    }
    vec_free(all);
    order.insert(order.end(), isr_part.begin(), isr_part.end());
    // the first wanted banks while they fit (frames stay with their
    // callers: fewer bank selections); else, and when asked to leave the
    // objects more room, the layout of the fewest bytes
    frame_layout chosen = frames_lay_out(order, room, keep_low, FP_FIRST_WANTED);
    for (int policy = FP_FIRST_WANTED + 1; policy < FP_COUNT && (tight || !chosen.ok); policy++) {
        frame_layout l = frames_lay_out(order, room, keep_low, policy);
        if (l.ok && (!chosen.ok || frames_layout_total(l) < frames_layout_total(chosen)))
            chosen = std::move(l);
    }
    if (!chosen.ok) {
        frames_in_one_block(changed);
        return false;
    }
    for (int b = 0; b < banks; b++)
        take_in_bank(b, chosen.sizes[b], RANGE_ALLOC_RESERVE);
    bool moved = chosen.places.size() != places.size();
    for (auto &p : chosen.places) {
        auto old = places.find(p.first);
        moved |= old == places.end() || old->second.bank != p.second.bank;
    }
    if (moved)
        *changed = true;
    places = std::move(chosen.places);
    bank_sizes = std::move(chosen.sizes);
    return true;
}

// A frame larger than the room of every bank: the function's largest autos
// (those of the source, not of bits) leave it, largest first, until the
// rest fits the bank of most room, each to be placed as an object of its
// own, whole in one bank (data/place.cpp). An object no other frame shares
// memory with keeps the overlay of the others sound: the compiled stack
// gives every function's frame a place of its own while it may be active.
// A reentrant function, whose frames are not laid out so, keeps its autos,
// and so does a helper whose frame the interrupt code keeps whole. Where
// every frame fits that bank alone and the frames still find no places
// (a bank's stack holds the frames of the callers above too, and other
// objects take room), the largest auto of any frame leaves, one a round.
// False when no frame could be made smaller.
static bool frames_auto_may_move(cg_symbol *f, const std::vector<cg_symbol *> &kept)
{
    return f->func && f->autos && !(f->flags & SF_REENTRANT) &&
           std::find(kept.begin(), kept.end(), f) == kept.end();
}

// A frame's autos that may leave it, largest first.
static std::vector<cg_symbol *> frames_movable_autos(cg_symbol *f)
{
    std::vector<cg_symbol *> autos;
    for (uint32_t k = 0; k < vec_count(f->autos); k++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, k);
        type_desc *t = type_unqualify(a->type);
        bool bit = t && t->kind == TY_BASIC && t->arith == AR_BIT;
        if (!(a->flags & (SF_INTERNAL | SF_IN_BTEMP)) && !bit && type_size(a->type))
            autos.push_back(a);
    }
    std::stable_sort(autos.begin(), autos.end(),
                     [](cg_symbol *x, cg_symbol *y) { return type_size(x->type) > type_size(y->type); });
    return autos;
}

static void frames_move_auto(cg_symbol *f, cg_symbol *a, std::vector<cg_symbol *> *moved)
{
    vec_remove(f->autos, a);
    a->storage = ST_STATIC;
    moved->push_back(a);
    layout_autos(f);
}

// The bytes f's frame shrinks by when the auto leaves it: none where
// another auto shares its bytes and needs as many.
static uint32_t frames_gain(cg_symbol *f, cg_symbol *a)
{
    uint32_t before = frame_total(f), at = vec_index_of(f->autos, a);
    vec_remove_at(f->autos, at);
    layout_autos(f);
    uint32_t after = frame_total(f);
    vec_insert_at(f->autos, a, at);
    layout_autos(f);
    return before > after ? before - after : 0;
}

// The movable auto of f whose leaving shrinks its frame most, the largest
// of those that gain as much; null when it has none.
static cg_symbol *frames_best_to_move(cg_symbol *f, uint32_t *gain)
{
    cg_symbol *best = nullptr;
    *gain = 0;
    for (cg_symbol *a : frames_movable_autos(f)) {
        uint32_t g = frames_gain(f, a);
        if (!best || g > *gain)
            best = a, *gain = g;
    }
    return best;
}

bool frames_move_large_autos(std::vector<cg_symbol *> *moved, bool small_too)
{
    int banks = std::min(chip.banks, 4);
    uint32_t room = 0;
    for (int b = 0; b < banks; b++)
        room = std::max(room, room_in_bank(b));
    std::vector<cg_symbol *> kept = isr_shared_helpers().helpers;
    vector_t *all = frame_functions();
    cg_symbol *best = nullptr, *owner = nullptr, *largest = nullptr, *largest_owner = nullptr;
    uint32_t best_gain = 0;
    for (uint32_t i = 0; i < vec_count(all); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(all, i);
        if (!frames_auto_may_move(f, kept))
            continue;
        // (autos sharing bytes leave one at a time, the one that gains most)
        uint32_t gain;
        while (frame_total(f) > room) {
            cg_symbol *a = frames_best_to_move(f, &gain);
            if (!a)
                break;
            frames_move_auto(f, a, moved);
        }
        if (cg_symbol *a = frames_best_to_move(f, &gain); a && (!best || gain > best_gain))
            best = a, owner = f, best_gain = gain;
        std::vector<cg_symbol *> autos = frames_movable_autos(f);
        if (!autos.empty() && (!largest || type_size(autos[0]->type) > type_size(largest->type)))
            largest = autos[0], largest_owner = f;
    }
    vec_free(all);
    // (an auto of a byte or two leaving gains too little to be worth a
    // round, unless nothing else lets the frames find banks; one whose
    // bytes others share, none)
    uint32_t least = small_too ? 0 : 2;
    if (moved->empty() && best && best_gain > least)
        frames_move_auto(owner, best, moved);
    else if (moved->empty() && largest && type_size(largest->type) > least)
        frames_move_auto(largest_owner, largest, moved);
    return !moved->empty();
}

// Each bank's psect of frames, and the block symbols of its functions in it.
void emit_banked_frames()
{
    for (int b = 0; b < (int)bank_sizes.size(); b++) {
        if (!bank_sizes[b])
            continue;
        printf("\tPSECT\tfnauto%d,class=BANK%d,space=1\n__frames%d:\n\tds\t%u\n", b, b, b, bank_sizes[b]);
        std::vector<std::pair<uint32_t, cg_symbol *>> ranked;
        for (auto &p : places)
            if (p.second.bank == b)
                ranked.push_back({p.second.rank, p.first});
        std::sort(ranked.begin(), ranked.end());
        for (auto &r : ranked) {
            cg_symbol *f = r.second;
            const char *name = sym_asm_name(f);
            uint32_t base = places[f].base, params = frame_param_side(f);
            if (params)
                printf("\tglobal\t?%s\n?%s\tequ\t__frames%d+%u\n", name, name, b, base);
            if (frame_auto_side(f) || frame_has_value_slot_auto(f))
                printf("\tglobal\t??%s\n??%s\tequ\t__frames%d+%u\n", name, name, b, base + params);
        }
    }
    // the linker's overlay has nothing left to lay out: every block's symbol is defined
    printf("\tFNCONF\tfnauto0,??,?\n");
}

void frames_reset()
{
    places.clear();
    bank_sizes.clear();
}
