// The start-up code's ways of clearing the banks' uninitialised objects
// and the words they take; see clearways.h.
#include "clearways.h"

#include <algorithm>

uint32_t clear_fcall_words(const clear_chip &c)
{
    uint32_t pages = (c.rom_words + c.page_words - 1) / c.page_words, bits = 0;
    while ((1u << bits) < pages)
        bits++;
    return 1 + 2 * bits;
}

// The call cost of the clear routine, as the choice of clrf weighs it: 3
// words, and 2 more for each halving of the page count above one.
static uint32_t clear_call_cost(const clear_chip &c)
{
    uint32_t pages = (c.rom_words - 1) / c.page_words, halvings = 0;
    for (; pages >= 2; pages >>= 1)
        halvings++;
    return 3 + 2 * halvings;
}

// The routine and the loop: FSR loaded, the watchdog cleared (as the
// routine does), then clrf, incf, the end compared (on the 12-bit cores
// only the bank offset: FSR's unused high bits read as 1), the skip and
// the jump back.
uint32_t clear_routine_words(const clear_chip &c) { return c.baseline ? 9 : 8; }
uint32_t clear_loop_words(const clear_chip &c) { return c.baseline ? 10 : 9; }

// The words of an area's clrf's: one a byte, and the bank's selection (a
// bit to set for each bit of its number, and STATUS or FSR cleared after,
// counted with it); common memory needs none.
static uint32_t clrf_words(const clear_area &area)
{
    uint32_t bytes = area.size - area.bit_bytes;
    if (area.bank == 0 || area.bank == 4)
        return bytes;
    return bytes + (area.bank & 1) + (area.bank >> 1 & 1) + 1;
}

// A clrf for each byte where they are few (the words of the routine's call
// and three more, or all areas' together a few more), which stays; else a
// call of the routine, in whose place a loop (no slower), a call or clrf's
// (fewer cycles, for fewer bytes) may go, whichever make the fewest words,
// the routine counted once.
void clear_choose_ways(const clear_chip &c, clear_area *areas, int count)
{
    uint32_t cost = clear_call_cost(c), call = 3 + clear_fcall_words(c), loop = clear_loop_words(c);
    uint32_t all = 0;
    for (int i = 0; i < count; i++)
        all += areas[i].size + areas[i].left;
    uint32_t without = 0, with = clear_routine_words(c);
    for (int i = 0; i < count; i++) {
        uint32_t bytes = areas[i].size - areas[i].bit_bytes;
        areas[i].way = bytes + areas[i].left <= cost + 3 || all <= cost + 11 ? CLEAR_CLRF : CLEAR_LOOP;
        if (areas[i].way == CLEAR_LOOP) {
            without += std::min(clrf_words(areas[i]), loop);
            with += std::min({clrf_words(areas[i]), loop, call});
        }
    }
    bool routine = with < without;
    for (int i = 0; i < count; i++) {
        if (areas[i].way != CLEAR_LOOP)
            continue;
        uint32_t clrfs = clrf_words(areas[i]);
        if (routine && call < std::min(clrfs, loop))
            areas[i].way = CLEAR_CALL;
        else if (clrfs <= loop)
            areas[i].way = CLEAR_CLRF;
    }
}

// The bank bits the start-up code tracks as it writes (5, 6 and the
// indirect bit), from all clear, and the words of their changes.
struct clear_bits {
    bool b5 = false, b6 = false, indirect = false;

    uint32_t select(int bank)
    {
        if (bank < 0 || bank > 3)
            return 0;
        uint32_t words = (b5 != (bool)(bank & 1)) + (b6 != (bool)(bank & 2));
        b5 = bank & 1, b6 = bank & 2;
        return words;
    }
    uint32_t select_indirect(bool high)
    {
        uint32_t words = indirect != high;
        indirect = high;
        return words;
    }
};

uint32_t clear_areas_words(const clear_chip &c, const clear_area *areas, int count)
{
    uint32_t words = 0;
    bool routine = false;
    clear_bits s;
    for (int i = 0; i < count; i++) {
        const clear_area &a = areas[i];
        if (!a.size)
            continue;
        bool common = a.bank == 4;
        int bank = common && !c.has_common ? 0 : a.bank;
        words += a.bit_bytes;   // (a clrf for each byte of bit objects, whichever way)
        if (a.way == CLEAR_CLRF) {
            words += s.select(bank) + a.size - a.bit_bytes;
            continue;
        }
        if (a.bit_bytes)
            words += s.select(bank);
        words += s.select_indirect(common ? s.indirect && c.banks > 2 : a.bank >= 2);
        if (a.way == CLEAR_LOOP)
            words += clear_loop_words(c);
        else
            words += 3 + clear_fcall_words(c), routine = true;
        // a 12-bit core's FSR, which selects the bank, is left in the area
        // (taken as bank 0's for common memory)
        if (c.baseline)
            s.b5 = c.banks > 1 && (bank & 1 && !common), s.b6 = c.banks > 2 && (bank & 2 && !common);
    }
    // bank 0 again before main
    return words + (routine ? clear_routine_words(c) : 0) + (s.b5 || s.b6 || s.indirect);
}
