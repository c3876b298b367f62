// A load of W that a bit test skips with a goto, moved up before the test:
//
//     btfss x,b          movlw k
//     goto  l            btfsc x,b
//     movlw k      ->    xorwf y,f
//     xorwf y,f
//   l:
//
// The load now runs on both ways, so W must be dead at l (every way on
// from l gives W a new value before reading it); a `movf f,w` sets Z too,
// so Z must be dead there as well and the test may not read Z. A word and a
// cycle go on the way through, none is added on the other. Only loads of a
// constant or of a byte of the compiler's own frames (never a special
// register, whose read may do something) move, and never after a skip or
// over a label. Lines are read by the passes' shared reader (asmline.cpp).
#include "peep/live.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A load that may move: a constant, or a byte of a frame (`?_f`, `??_f`).
bool hoist_movable(const asm_line &l)
{
    if (l.what == IK_LOAD_W)
        return true;
    return l.op == "movf" && l.to_w && !l.reg.empty() && l.reg[0] == '?';
}

} // namespace

std::string peep_hoist_loads(const std::string &text, bool w_out)
{
    live_text lt;
    lt.lines = text_lines(text);
    live_read(lt);
    std::vector<std::string> &lines = lt.lines;
    const std::vector<asm_line> &read = lt.read;
    const std::vector<bool> &unknown = lt.unknown;
    bool any = false;
    // the instructions after line i, up to four, across no label or unknown line
    auto run_of = [&](size_t i, size_t *at, size_t count) {
        size_t got = 0;
        for (size_t j = i; j < lines.size() && got < count; j++) {
            if (unknown[j] || read[j].kind == LK_LABEL)
                return false;
            if (read[j].kind == LK_INSN)
                at[got++] = j;
        }
        return got == count;
    };
    static const char *const several_words[] = {"fcall", "lcall", "ljmp", "pagesel"};
    bool after_skip = false;
    for (size_t i = 0; i < lines.size(); i++) {
        if (unknown[i] || read[i].kind == LK_LABEL)
            after_skip = unknown[i];
        if (read[i].kind != LK_INSN || unknown[i])
            continue;
        bool skipped = after_skip;
        after_skip = read[i].skips;
        const asm_line &test = read[i];
        size_t at[4];
        if (skipped || (test.op != "btfss" && test.op != "btfsc") || !run_of(i, at, 3))
            continue;
        const asm_line &jump = read[at[1]], &load = read[at[2]];
        if (jump.op != "goto" || jump.what != IK_JUMP || !hoist_movable(load))
            continue;
        // the instruction the test keeps: one word, no skip, and the label
        // right after it
        size_t k = at[2] + 1;
        for (; k < lines.size() && !unknown[k] && read[k].kind == LK_OTHER; k++) {
        }
        if (k == lines.size() || unknown[k] || read[k].kind != LK_INSN)
            continue;
        const asm_line &kept = read[k];
        // (a jump or return kept is left to the passes that make returns
        // of jumps and retlw of a constant's return, which would then not)
        if (kept.skips || kept.what == IK_JUMP || kept.what == IK_LEAVE || kept.what == IK_NEXT ||
            std::any_of(std::begin(several_words), std::end(several_words),
                                      [&](const char *o) { return kept.op == o; }))
            continue;
        size_t l = k + 1;
        bool follows = false;
        for (; l < lines.size() && !unknown[l] && read[l].kind != LK_INSN; l++)
            follows = follows || (read[l].kind == LK_LABEL && read[l].label == jump.label);
        if (!follows || live_after(lt, k + 1, LIVE_W, w_out))
            continue;
        bool sets_z = load.op == "movf";
        if (sets_z && (live_effect(test, LIVE_Z, w_out) != LU_NONE || asm_is_status(load.reg) ||
                       live_after(lt, k + 1, LIVE_Z, w_out)))
            continue;
        // load, the test turned round, the kept instruction
        std::string moved = lines[at[2]];
        std::string &t = lines[i];
        size_t pos = t.find(test.op == "btfss" ? "btfss" : "btfsc");
        if (pos == std::string::npos)
            pos = t.find(test.op == "btfss" ? "BTFSS" : "BTFSC");
        if (pos == std::string::npos)
            continue;
        char &last = t[pos + 4];
        last = (char)(last == 'c' ? 's' : last == 's' ? 'c' : last == 'C' ? 'S' : 'C');
        live_set(lt, i, std::string(t));
        // the load in the goto's place, turned round to the test's: the
        // lines between test and goto (neither labels nor instructions)
        // keep their order after the test
        live_set(lt, at[1], moved);
        live_remove(lt, at[2]);
        std::rotate(lines.begin() + (long)i, lines.begin() + (long)at[1], lines.begin() + (long)at[1] + 1);
        std::rotate(lt.read.begin() + (long)i, lt.read.begin() + (long)at[1], lt.read.begin() + (long)at[1] + 1);
        std::rotate(lt.unknown.begin() + (long)i, lt.unknown.begin() + (long)at[1], lt.unknown.begin() + (long)at[1] + 1);
        any = true;
        after_skip = false;
        i++;   // (now the test's line)
        after_skip = read[i].skips;
    }
    return any ? live_out(lt, text) : text;
}
