// The program's global objects placed into the chip's banks, with the
// compiled stack (the frames' block), in rounds.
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
//
// The lists are classify.cpp's; the data definitions that follow the
// placement are output.cpp's.
#include "kestrel.h"
#include "ranges.h"
#include "select.h"
#include "data.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

// Bytes of the auto/param block (the compiled stack).
uint32_t compiled_stack_size;
// The bank of the initialised-data block (all initialised objects, back to
// back: the start-up code copies their image in one run).
int data_bank = BANK_NONE;
// The initialised objects lie in several banks, each bank's a block of its
// own (too many bytes for one bank).
bool data_by_bank;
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
    // else each bank's frames a stack of their own (frames/banked.cpp)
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
        isr_save = sym_new_global("isr$save");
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
    // the btemp bytes that hold objects (track/liverange.cpp), chosen before any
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
