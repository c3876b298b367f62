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
#include "asmline.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

enum hoist_use { HU_NONE, HU_READ, HU_SET };

// What one instruction does to W (`z` false) or to Z (`z` true): reads it
// first, sets it without reading it, or neither. w_out: a return gives W's
// value to the caller.
hoist_use hoist_effect(const asm_line &l, bool z, bool w_out)
{
    static const char *const w_file_reads[] = {"addwf", "andwf", "iorwf", "subwf", "xorwf", "movwf"};
    static const char *const z_sets[] = {"addwf", "addlw", "subwf", "sublw", "andwf", "andlw", "iorwf", "iorlw",
                                         "xorwf", "xorlw", "movf",  "clrf",  "clrw",  "comf",  "incf",  "decf"};
    auto among = [&](auto &table) {
        return std::any_of(std::begin(table), std::end(table), [&](const char *o) { return l.op == o; });
    };
    if (l.what == IK_TABLE_JUMP)
        return HU_READ;
    if (l.what == IK_LEAVE)
        return l.op == "retlw" ? HU_SET : z ? HU_SET : (l.op == "return" && !w_out) ? HU_SET : HU_READ;
    if (l.what == IK_CALL) {
        // a C function reads no flag on entry; its arguments may be in W
        bool c_function = !l.reg.empty() && l.reg[0] == '_';
        return z && c_function ? HU_SET : HU_READ;
    }
    if (!z) {
        if (l.what == IK_LOAD_W || l.op == "clrw" || (l.to_w && !among(w_file_reads)))
            return HU_SET;
        if (l.writes_w || among(w_file_reads) || l.op == "option" || l.op == "tris")
            return HU_READ;   // the literal operations, and those of a register with W
        return HU_NONE;
    }
    if (asm_is_status(l.reg)) {
        bool other_bit = l.bitno == "0" || l.bitno == "1" || l.bitno == "5" || l.bitno == "6" || l.bitno == "7";
        return (l.op == "bcf" || l.op == "bsf" || l.op == "btfsc" || l.op == "btfss") && other_bit ? HU_NONE : HU_READ;
    }
    return among(z_sets) ? HU_SET : HU_NONE;
}

// Whether W (or Z) may be read on some way on from line `from` before it
// is set again: every way is followed through jumps and both ways of a
// skip; a line the reader does not know, or the text's end, may read it.
bool hoist_live(const std::vector<asm_line> &read, const std::vector<bool> &unknown,
                const std::map<std::string, size_t> &labels, size_t from, bool z, bool w_out)
{
    std::vector<bool> seen(read.size() + 1, false);
    std::vector<size_t> ways{from};
    auto next_insn = [&](size_t i) {
        for (i++; i < read.size() && read[i].kind != LK_INSN && !unknown[i]; i++) {
        }
        return i;
    };
    while (!ways.empty()) {
        size_t i = ways.back();
        ways.pop_back();
        for (; i < read.size() && !seen[i]; i++) {
            seen[i] = true;
            if (unknown[i])
                return true;
            const asm_line &l = read[i];
            if (l.kind != LK_INSN)
                continue;
            hoist_use u = hoist_effect(l, z, w_out);
            if (u == HU_READ)
                return true;
            if (u == HU_SET)
                break;
            if (l.what == IK_JUMP) {
                auto at = labels.find(l.label);
                if (at == labels.end())
                    return true;   // out of the function
                ways.push_back(at->second);
                break;
            }
            if (l.skips)
                ways.push_back(next_insn(next_insn(i)));
        }
        if (i == read.size())
            return true;
    }
    return false;
}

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
    std::vector<std::string> lines = text_lines(text);
    std::vector<asm_line> read(lines.size());
    std::vector<bool> unknown(lines.size());
    std::map<std::string, size_t> labels;
    auto read_all = [&] {
        labels.clear();
        for (size_t i = 0; i < lines.size(); i++) {
            read[i] = asm_line{};
            unknown[i] = !parse_line(lines[i], &read[i]);
            if (read[i].kind == LK_LABEL)
                labels[read[i].label] = i;
        }
    };
    read.resize(lines.size());
    unknown.resize(lines.size());
    read_all();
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
        if (!follows || hoist_live(read, unknown, labels, k + 1, false, w_out))
            continue;
        bool sets_z = load.op == "movf";
        if (sets_z && (hoist_effect(test, true, w_out) != HU_NONE || asm_is_status(load.reg) ||
                       hoist_live(read, unknown, labels, k + 1, true, w_out)))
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
        lines.erase(lines.begin() + (long)at[2]);
        lines.erase(lines.begin() + (long)at[1]);
        lines.insert(lines.begin() + (long)i, moved);
        read.assign(lines.size(), asm_line{});
        unknown.assign(lines.size(), false);
        read_all();
        any = true;
        after_skip = false;
        i++;   // (now the test's line)
        after_skip = read[i].skips;
    }
    return any ? lines_text(lines, text) : text;
}
