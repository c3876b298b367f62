// Whether W, Z or C may still be read on some way on from a line of a
// function's text (live.cpp), for the passes that move or drop what sets
// them (hoist.cpp, fsrsteps.cpp).
#pragma once

#include "peep/asmline.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

enum live_what { LIVE_W, LIVE_Z, LIVE_C };
enum live_use { LU_NONE, LU_READ, LU_SET };

// A function's text as the reader sees it: each line read, whether the
// reader knew it, and where each label stands. A pass that changes a few
// lines changes them in place (live_set, live_remove) rather than reading
// the whole text again: in a long function a change per loop or per test
// would otherwise read the text once per change.
struct live_text {
    std::vector<std::string> lines;
    std::vector<asm_line> read;
    std::vector<bool> unknown;
    std::map<std::string, size_t> labels;
    // the lines a walk has met, by the number of the walk (not cleared per walk)
    mutable std::vector<uint32_t> met;
    mutable uint32_t walk = 0;
};

void live_read(live_text &t);   // (again) from t.lines
// Line i made `line` and read again; neither the old nor the new line may
// be a label.
void live_set(live_text &t, size_t i, std::string line);
// Line i taken out of the text: it reads as a line that does nothing, and
// live_out leaves it out.
void live_remove(live_text &t, size_t i);
// The lines but those taken out, as a text ending as `original` did.
std::string live_out(const live_text &t, const std::string &original);
// What one instruction does to W, Z or C: reads it first, sets it without
// reading it, or neither. w_out: a return gives W's value to the caller.
live_use live_effect(const asm_line &l, live_what what, bool w_out);
// Whether `what` may be read on some way on from line `from` before it is
// set again (through jumps and both ways of skips; a line the reader does
// not know, or the text's end, may read it).
bool live_after(const live_text &t, size_t from, live_what what, bool w_out);
// The same for any value: `use` tells what each instruction does to it (a
// return and a table's jump included).
bool live_after_use(const live_text &t, size_t from, const std::function<live_use(const asm_line &)> &use);
