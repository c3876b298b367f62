// The start-up code's ways of clearing the banks' uninitialised objects,
// weighed (clearways.cpp): one choice for the driver, which writes that
// code, and for the code generator, which counts its words when it weighs
// two texts of a program that place objects differently.
#pragma once

#include <cstdint>

// The ways of clearing an area's bytes: a clrf for each, a loop in place,
// or a call of the clear routine (written once).
enum clear_way { CLEAR_CLRF, CLEAR_LOOP, CLEAR_CALL };

// One area to clear: a bank (4: the common area), its bytes to clear and
// the bytes of its bit objects among them (cleared by clrf whichever way
// the others go), and the bytes after them that start-up leaves alone, as
// the program stores them before it reads them.
struct clear_area {
    int bank;
    uint32_t size;
    uint32_t bit_bytes;
    uint32_t left;
    clear_way way;
};

// The chip as the clearing sees it: a 12-bit core or not, the words of its
// program memory and of one of its code pages, its RAM banks and whether it
// has common memory (else the objects of the common area lie in bank 0).
struct clear_chip {
    bool baseline;
    uint32_t rom_words;
    uint32_t page_words;
    int banks;
    bool has_common;
};

// The words of an fcall: the call, and before and after it a bcf or bsf of
// each page bit the chip's pages need.
uint32_t clear_fcall_words(const clear_chip &c);
// Words of the clear routine, and of a loop in place.
uint32_t clear_routine_words(const clear_chip &c);
uint32_t clear_loop_words(const clear_chip &c);
// Each area's way: no larger and no slower than clearing the objects left
// alone with the rest would have been.
void clear_choose_ways(const clear_chip &c, clear_area *areas, int count);
// The words the areas' clearing takes once their ways are chosen, as the
// start-up code writes it: the bank selections only where a bit changes
// (from bank 0, and back to it at the end), the routine counted once where
// a call uses it. (The addresses are the link's: an area taken to end in
// its own bank.)
uint32_t clear_areas_words(const clear_chip &c, const clear_area *areas, int count);
