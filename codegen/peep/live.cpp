// Whether W, Z or C may still be read on some way on from a line of a
// function's text: every way is followed through the function's jumps and
// both ways of a skip until each sets the value again; a line the reader
// does not know, a jump out of the function or the text's end may read it.
// A call reads W (its argument may be there), and the flags unless it
// calls a C function (which reads no flag on entry); a return reads W
// when the function's value leaves in W, and no flag (a C function's
// value leaves in W or in its parameter block, never in STATUS, and its
// callers take the flags after a call as undefined).
#include "peep/live.h"

#include <algorithm>

void live_read(live_text &t)
{
    t.read.assign(t.lines.size(), asm_line{});
    t.unknown.assign(t.lines.size(), false);
    t.labels.clear();
    for (size_t i = 0; i < t.lines.size(); i++) {
        t.unknown[i] = !parse_line(t.lines[i], &t.read[i]);
        if (t.read[i].kind == LK_LABEL)
            t.labels[t.read[i].label] = i;
    }
}

void live_set(live_text &t, size_t i, std::string line)
{
    t.lines[i] = std::move(line);
    t.read[i] = asm_line{};
    t.unknown[i] = !parse_line(t.lines[i], &t.read[i]);
}

void live_remove(live_text &t, size_t i)
{
    t.read[i] = asm_line{};
    t.read[i].removed = true;
    t.unknown[i] = false;
}

std::string live_out(const live_text &t, const std::string &original)
{
    std::vector<std::string> kept;
    kept.reserve(t.lines.size());
    for (size_t i = 0; i < t.lines.size(); i++)
        if (!t.read[i].removed)
            kept.push_back(t.lines[i]);
    return lines_text(kept, original);
}

live_use live_effect(const asm_line &l, live_what what, bool w_out)
{
    static const char *const w_file_reads[] = {"addwf", "andwf", "iorwf", "subwf", "xorwf", "movwf"};
    static const char *const z_sets[] = {"addwf", "addlw", "subwf", "sublw", "andwf", "andlw", "iorwf", "iorlw",
                                         "xorwf", "xorlw", "movf",  "clrf",  "clrw",  "comf",  "incf",  "decf"};
    static const char *const c_sets[] = {"addwf", "addlw", "subwf", "sublw"};
    auto among = [&](auto &table) {
        return std::any_of(std::begin(table), std::end(table), [&](const char *o) { return l.op == o; });
    };
    if (l.what == IK_TABLE_JUMP)
        return LU_READ;
    if (l.what == IK_LEAVE) {
        if (what == LIVE_W)
            return l.op == "retlw" || (l.op == "return" && !w_out) ? LU_SET : LU_READ;
        return LU_SET;
    }
    if (l.what == IK_CALL) {
        bool c_function = !l.reg.empty() && l.reg[0] == '_';
        return what == LIVE_W || !c_function ? LU_READ : LU_SET;
    }
    if (what == LIVE_W) {
        if (l.what == IK_LOAD_W || l.op == "clrw" || (l.to_w && !among(w_file_reads)))
            return LU_SET;
        if (l.writes_w || among(w_file_reads) || l.op == "option" || l.op == "tris")
            return LU_READ;   // the literal operations, and those of a register with W
        return LU_NONE;
    }
    const char *own = what == LIVE_Z ? "2" : "0";
    if (asm_is_status(l.reg)) {
        bool bit_op = l.op == "bcf" || l.op == "bsf" || l.op == "btfsc" || l.op == "btfss";
        bool numbered = l.bitno.size() == 1 && l.bitno[0] >= '0' && l.bitno[0] <= '7';
        if (bit_op && numbered && l.bitno != own)
            return LU_NONE;
        return bit_op && numbered && !l.skips ? LU_SET : LU_READ;
    }
    if (what == LIVE_C && (l.op == "rlf" || l.op == "rrf"))
        return LU_READ;
    return (what == LIVE_Z ? among(z_sets) : among(c_sets)) ? LU_SET : LU_NONE;
}

bool live_after(const live_text &t, size_t from, live_what what, bool w_out)
{
    return live_after_use(t, from, [&](const asm_line &l) { return live_effect(l, what, w_out); });
}

bool live_after_use(const live_text &t, size_t from, const std::function<live_use(const asm_line &)> &use)
{
    // (each walk's own mark: no table of the text's size cleared per question)
    if (t.met.size() != t.read.size() || ++t.walk == 0) {
        t.met.assign(t.read.size(), 0);
        t.walk = 1;
    }
    auto seen = [&](size_t i) { return t.met[i] == t.walk; };
    std::vector<size_t> ways{from};
    auto next_insn = [&](size_t i) {
        for (i++; i < t.read.size() && t.read[i].kind != LK_INSN && !t.unknown[i]; i++) {
        }
        return i;
    };
    while (!ways.empty()) {
        size_t i = ways.back();
        ways.pop_back();
        for (; i < t.read.size() && !seen(i); i++) {
            t.met[i] = t.walk;
            if (t.unknown[i])
                return true;
            const asm_line &l = t.read[i];
            if (l.kind != LK_INSN)
                continue;
            live_use u = use(l);
            if (u == LU_READ)
                return true;
            if (u == LU_SET)
                break;
            if (l.what == IK_JUMP) {
                auto at = t.labels.find(l.label);
                if (at == t.labels.end())
                    return true;   // out of the function
                ways.push_back(at->second);
                break;
            }
            if (l.skips)
                ways.push_back(next_insn(next_insn(i)));
        }
        if (i == t.read.size())
            return true;
    }
    return false;
}
