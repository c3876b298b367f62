// A function's finished text through the passes over it, in their order.
//
// First a choice on the bit a shift moves into the carry is made on the
// carry (carry.cpp). On the mid-range cores a goto of a label whose first
// instruction is a return becomes the return, and the two lines that load PCLATH for a
// table read go up before the lines that work its index out in W; then the
// stores nothing reads go (track.cpp), then the bank selections and loads
// of W that do nothing (banksel.cpp), and the dead-store pass runs once
// more where those deletions left a store unread, the bank pass again
// after it when it deleted anything.
#include "kestrel.h"
#include "peep/asmline.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

// The functions whose texts are held back, by assembler name (looked up at
// every pass over a text: hashed, not a tree of every function's name).
static std::unordered_map<std::string, cg_symbol *> held_functions;

void track_remember(cg_symbol *f)
{
    held_functions[sym_asm_name(f)] = f;
}

// The lines after a goto or a return (not one a skip may step over) up to
// the next label some line names, deleted: code no way reaches. Only the
// generator's own labels (l and digits) and instructions go; a text that
// writes PCL (a computed jump) or jumps by an offset ($+n) is left as it
// was.
static std::vector<std::string> drop_unreached(const std::vector<std::string> &lines)
{
    auto code = [&](size_t i) { return asm_trim(lines[i].substr(0, lines[i].find(';'))); };
    auto is_label = [&](size_t i) {
        std::string c = code(i);
        return !lines[i].empty() && lines[i][0] != '\t' && lines[i][0] != ' ' && c.size() > 1 && c.back() == ':';
    };
    auto word = [](const std::string &c, size_t *at) {
        while (*at < c.size() && !(isalnum((unsigned char)c[*at]) || c[*at] == '_' || c[*at] == '?' || c[*at] == '$'))
            ++*at;
        size_t from = *at;
        while (*at < c.size() && (isalnum((unsigned char)c[*at]) || c[*at] == '_' || c[*at] == '?' || c[*at] == '$'))
            ++*at;
        return c.substr(from, *at - from);
    };
    std::map<std::string, int> named;
    for (size_t i = 0; i < lines.size(); i++) {
        if (is_label(i))
            continue;
        std::string c = code(i);
        if (c.find("$+") != std::string::npos || c.find("$-") != std::string::npos)
            return lines;   // a jump by an offset: no line goes from between
        if (c.find("#asm") != std::string::npos || c.find("#endasm") != std::string::npos)
            return lines;
        size_t at = 0;
        std::string op = word(c, &at);
        for (std::string w; !(w = word(c, &at)).empty();) {
            if (w == "pcl" || w == "PCL")
                if (op != "movf" && op != "btfsc" && op != "btfss")
                    return lines;   // a computed jump
            named[w]++;
        }
    }
    auto own_label = [](const std::string &name) {
        return name.size() > 1 && name[0] == 'l' &&
               std::all_of(name.begin() + 1, name.end(), [](char ch) { return isdigit((unsigned char)ch); });
    };
    static const char *const skips[] = {"btfsc", "btfss", "incfsz", "decfsz"};
    std::vector<std::string> out;
    bool dead = false;
    std::string last;   // the last instruction kept
    for (size_t i = 0; i < lines.size(); i++) {
        std::string c = code(i);
        size_t at = 0;
        std::string op = word(c, &at);
        if (is_label(i)) {
            std::string name = c.substr(0, c.size() - 1);
            if (!own_label(name) || named.count(name))
                dead = false;
        } else if (dead && !c.empty() && op != "line" &&
                   (lines[i][0] != '\t' || !std::all_of(op.begin(), op.end(), [](char ch) { return islower((unsigned char)ch); }))) {
            dead = false;   // a directive: kept, and what follows
        }
        if (dead)
            continue;
        out.push_back(lines[i]);
        if (c.empty() || is_label(i) || op == "line")
            continue;
        bool skipped = std::find(std::begin(skips), std::end(skips), last) != std::end(skips) || last.compare(0, 4, "skip") == 0;
        if ((op == "goto" || op == "return" || op == "retlw" || op == "retfie") && !skipped)
            dead = true;
        last = op;
    }
    return out;
}

// A constant's load into W just before a return (no label between, the
// load after no skip) and the return become retlw; a test whose both ways
// return the same constant (xorlw or none, a skip on Z, retlw k, retlw k)
// becomes the one retlw.
static std::vector<std::string> merge_returns(const std::vector<std::string> &lines)
{
    auto code = [&](size_t i) { return asm_trim(lines[i].substr(0, lines[i].find(';'))); };
    // the instructions (lines of code other than labels and line
    // directives) in order, stopping the run at each label
    std::vector<size_t> at;
    std::vector<bool> labelled;   // a label lies just before it
    bool label = false;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string c = code(i);
        if (c.empty() || c.compare(0, 5, "line\t") == 0 || c.compare(0, 5, "line ") == 0)
            continue;
        if (lines[i][0] != '\t' && lines[i][0] != ' ') {
            label = true;
            continue;
        }
        at.push_back(i);
        labelled.push_back(label);
        label = false;
    }
    auto op_of = [&](size_t k) {
        std::string c = code(at[k]);
        return c.substr(0, c.find_first_of(" \t"));
    };
    auto arg_of = [&](size_t k) {
        std::string c = code(at[k]);
        size_t sp = c.find_first_of(" \t");
        return sp == std::string::npos ? std::string() : asm_trim(c.substr(sp + 1));
    };
    auto is_skip = [&](size_t k) {
        std::string o = op_of(k);
        return o == "btfsc" || o == "btfss" || o == "incfsz" || o == "decfsz" || o.compare(0, 4, "skip") == 0;
    };
    std::vector<bool> gone(lines.size(), false);
    std::vector<std::string> now(lines);
    for (size_t k = 0; k + 1 < at.size(); k++) {
        std::string o = op_of(k);
        if ((o == "movlw" || o == "clrw") && op_of(k + 1) == "return" && !labelled[k + 1] && !(k > 0 && is_skip(k - 1))) {
            now[at[k]] = "\tretlw\t" + (o == "clrw" ? std::string("0") : arg_of(k));
            gone[at[k + 1]] = true;
            k++;
        }
    }
    // the instructions again, as they now stand
    auto now_code = [&](size_t i) { return asm_trim(now[i].substr(0, now[i].find(';'))); };
    for (size_t k = 0; k + 2 < at.size(); k++) {
        if (gone[at[k]] || gone[at[k + 1]] || gone[at[k + 2]] || labelled[k + 1] || labelled[k + 2])
            continue;
        std::string skip = now_code(at[k]), a = now_code(at[k + 1]), b = now_code(at[k + 2]);
        if ((skip != "btfsc\tstatus,2" && skip != "btfss\tstatus,2") || a != b || a.compare(0, 6, "retlw\t") != 0)
            continue;
        if (k > 0 && is_skip(k - 1))
            continue;
        gone[at[k]] = gone[at[k + 1]] = true;
        if (k > 0 && !labelled[k] && op_of(k - 1) == "xorlw" && !(k > 1 && is_skip(k - 2)))
            gone[at[k - 1]] = true;
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < now.size(); i++)
        if (!gone[i])
            out.push_back(now[i]);
    return out;
}

// On the 14-bit cores a goto of a label whose first instruction is a
// return becomes the return (the same word, two cycles fewer): the jumps
// of a function's statements to its exit. One whose first instructions
// are a constant's load into W and the return (movlw k or clrw, then
// return; or retlw k) becomes retlw k: a switch's compare chain then
// returns from its cases itself, and the cases' own code, which no way
// reaches any more, goes (track.cpp). (Z, which clrw sets, is nothing a
// caller reads after a call.)
static std::string jumps_to_returns(const std::string &text)
{
    if (chip.family != 2 || text.find("goto") == std::string::npos)
        return text;   // (no jump to turn into a return)
    std::vector<std::string> lines = text_lines(text);
    // (a view of the line: used before the line is changed)
    auto code = [&](size_t i) {
        std::string_view l = lines[i];
        return asm_trim_view(l.substr(0, l.find(';')));
    };
    std::map<std::string, size_t> label_at;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string_view c = code(i);
        if (!lines[i].empty() && lines[i][0] != '\t' && lines[i][0] != ' ' && c.size() > 1 && c.back() == ':')
            label_at[std::string(c.substr(0, c.size() - 1))] = i;
    }
    // the first two instructions after line i
    auto after = [&](size_t i, std::string *first, std::string *second) {
        *first = *second = "";
        for (size_t j = i + 1; j < lines.size() && second->empty(); j++) {
            std::string_view c = code(j);
            if (c.empty() || c.back() == ':' || c.compare(0, 5, "line\t") == 0 || c.compare(0, 5, "line ") == 0)
                continue;
            (first->empty() ? *first : *second) = c;
        }
    };
    auto operand = [](const std::string &c, const char *op) {
        size_t n = strlen(op);
        return c.size() > n && c.compare(0, n, op) == 0 && (c[n] == '\t' || c[n] == ' ') ? asm_trim(c.substr(n + 1))
                                                                                            : std::string();
    };
    bool any = false;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string_view c = code(i);
        if (c.compare(0, 5, "goto\t") != 0 && c.compare(0, 5, "goto ") != 0)
            continue;
        auto it = label_at.find(std::string(asm_trim_view(c.substr(5))));
        if (it == label_at.end())
            continue;
        std::string first, second, k;
        after(it->second, &first, &second);
        if (first == "return")
            lines[i] = "\treturn";
        else if (!(k = operand(first, "retlw")).empty())
            lines[i] = "\tretlw\t" + k;
        else if (second == "return" && (!(k = operand(first, "movlw")).empty() || first == "clrw"))
            lines[i] = "\tretlw\t" + (k.empty() ? std::string("0") : k);
        else
            continue;
        any = true;
    }
    if (!any)
        return text;
    return lines_text(merge_returns(drop_unreached(lines)), text);
}

// A read of a table through its dispatcher sets PCLATH between the store
// of the index and its reload (movwf t; movlw high(d); movwf pclath;
// movf t,w; call d). The two lines of PCLATH go up before the lines that
// work the index out in W, when those only load W afresh from a register
// or a constant, work W with constants and registers, store it, change a
// register in place, or set bits of STATUS: then W still holds t at the
// reload (which the bank-selection
// pass drops) and the store into t may go unread (which the dead-store
// pass drops). They go to no place after a skip or before a label.
static std::string hoist_table_pages(const std::string &text)
{
    if (chip.family != 2 || text.find("high(") == std::string::npos)
        return text;   // (no table's page set)
    std::vector<std::string> lines = text_lines(text);
    auto code = [&](size_t i) { return asm_trim(lines[i].substr(0, lines[i].find(';'))); };
    auto split = [&](size_t i, std::string *op, std::string *reg, std::string *dest) {
        std::string c = code(i);
        size_t sp = c.find_first_of(" \t");
        *op = c.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : asm_trim(c.substr(sp));
        size_t comma = rest.find(',');
        *reg = asm_trim(rest.substr(0, comma));
        *dest = comma == std::string::npos ? "" : asm_trim(rest.substr(comma + 1));
    };
    auto no_code = [&](size_t i) {
        std::string c = code(i);
        return c.empty() || c.compare(0, 5, "line\t") == 0 || c.compare(0, 5, "line ") == 0;
    };
    auto is_label = [&](size_t i) { std::string c = code(i); return !c.empty() && c.back() == ':'; };
    // the next line with code after i, or lines.size()
    auto next = [&](size_t i) {
        for (i++; i < lines.size() && no_code(i); i++)
            ;
        return i;
    };
    static const char *const fresh_file[] = {"movf", "swapf", "rlf", "rrf", "comf", "incf", "decf"};
    static const char *const with_w_file[] = {"addwf", "andwf", "iorwf", "xorwf", "subwf"};
    static const char *const with_w_literal[] = {"andlw", "addlw", "iorlw", "xorlw", "sublw"};
    auto among = [](const std::string &op, auto &table) {
        return std::find(std::begin(table), std::end(table), op) != std::end(table);
    };
    auto pclath_or_pcl = [](const std::string &reg) {
        std::string r = reg;
        std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return (char)tolower(c); });
        return r == "pclath" || r == "10" || r == "0ah" || r == "0x0a" || asm_is_pcl(reg);
    };
    bool any = false;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string op[5], reg[5], dest[5];
        size_t at[5];
        at[0] = i;
        if (no_code(i))
            continue;
        split(i, &op[0], &reg[0], &dest[0]);
        if (op[0] != "movwf" || reg[0].compare(0, 2, "??") != 0)
            continue;
        bool shape = true;
        for (int k = 1; k < 5 && shape; k++) {
            at[k] = next(at[k - 1]);
            shape = at[k] < lines.size() && !is_label(at[k]);
            if (shape)
                split(at[k], &op[k], &reg[k], &dest[k]);
        }
        if (!shape || op[1] != "movlw" || op[2] != "movwf" || !pclath_or_pcl(reg[2]) || asm_is_pcl(reg[2]) ||
            op[3] != "movf" || reg[3] != reg[0] || (dest[3] != "w" && dest[3] != "W") || op[4] != "call" ||
            reg[1] != "high(" + reg[4] + ")")
            continue;
        // back over the lines that work the index out, to the one that
        // loads W afresh
        size_t start = lines.size();
        for (size_t j = i; j-- > 0;) {
            if (no_code(j))
                continue;
            if (is_label(j))
                break;
            std::string o, r, d;
            split(j, &o, &r, &d);
            bool to_w = d == "w" || d == "W";
            if ((o == "bcf" || o == "bsf") && asm_is_status(r))
                continue;
            if (among(o, with_w_literal) || (among(o, with_w_file) && to_w && !pclath_or_pcl(r)))
                continue;
            // a register changed in place (a pointer stepped past the
            // index it gave), or W stored: neither reads PCLATH or W's
            // value before the fresh load
            bool in_place = (among(o, fresh_file) && (d == "f" || d == "F")) || o == "movwf";
            if (in_place && !pclath_or_pcl(r) && !asm_is_status(r))
                continue;
            if (o == "movlw" || o == "clrw" || (among(o, fresh_file) && to_w && !pclath_or_pcl(r)))
                start = j;
            break;
        }
        if (start == lines.size())
            continue;
        // the line before the start must not skip it
        bool after_skip = false;
        for (size_t j = start; j-- > 0;) {
            if (no_code(j))
                continue;
            if (!is_label(j)) {
                std::string o, r, d;
                split(j, &o, &r, &d);
                after_skip = o == "btfss" || o == "btfsc" || o == "incfsz" || o == "decfsz" || o.compare(0, 4, "skip") == 0;
            }
            break;
        }
        if (after_skip)
            continue;
        std::string load = lines[at[1]], store = lines[at[2]];
        lines.erase(lines.begin() + (long)at[2]);
        lines.erase(lines.begin() + (long)at[1]);
        lines.insert(lines.begin() + (long)start, store);
        lines.insert(lines.begin() + (long)start, load);
        any = true;
        i = at[4];
    }
    if (!any)
        return text;
    return lines_text(lines, text);
}

// A byte loaded into W only to be stored into a temporary and worked on
// there (movf a,w; movwf t; rrf t,f, as a shift by a constant into W or
// the copy of a value stepped is written): the operation reads a itself
// (rrf a,w; movwf t), a word less. t and the carry end as they did; W
// holds the result instead of a, and a rotation or swap leaves Z as it was
// before instead of as the load set it (an increment, decrement or
// complement sets it from the result either way). So the lines after, in
// a straight run (no label, skip, jump or call), must load W afresh before
// anything reads it, and where Z differs set Z afresh before anything
// reads it. The load must follow no skip, nor a store of a that W still
// holds (the load goes anyway then).
static std::string operate_on_the_way(const std::string &text)
{
    std::vector<std::string_view> lines;   // (in place; the lines it makes in `made`)
    for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
    std::map<size_t, std::string> made;
    std::vector<size_t> at;         // the lines that are labels or instructions, and those not followed
    std::vector<asm_line> parsed;
    for (size_t i = 0; i < lines.size(); i++) {
        asm_line l;
        bool known = parse_line(lines[i], &l);
        if (known && l.kind == LK_OTHER)
            continue;
        at.push_back(i);
        parsed.push_back(known ? l : asm_line{});
    }
    static const char *const in_place[] = {"rrf", "rlf", "swapf", "incf", "decf", "comf"};
    static const char *const z_from_result[] = {"andlw", "iorlw", "xorlw", "addlw", "sublw", "movf",
                                                "andwf", "iorwf", "xorwf", "addwf", "subwf", "incf",
                                                "decf",  "comf",  "clrf",  "clrw"};
    static const char *const reads_w[] = {"movwf", "addwf", "andwf", "iorwf", "xorwf", "subwf", "andlw",
                                          "iorlw", "xorlw", "addlw", "sublw", "tris",  "option"};
    auto among = [](const std::string &op, auto &table) {
        return std::find(std::begin(table), std::end(table), op) != std::end(table);
    };
    auto insn = [&](size_t k, const char *op) { return k < parsed.size() && parsed[k].kind == LK_INSN && parsed[k].op == op; };
    auto plain_register = [](const std::string &r) {
        return !r.empty() && !asm_is_status(r) && !asm_is_pcl(r) && !asm_is_pclath(r) && !is_indf(r);
    };
    // whether the straight run from k on loads W afresh before reading it
    // and (with `z`) sets Z afresh before reading it; an instruction not
    // known here ends the run unsettled
    static const char *const known[] = {"movlw", "clrw",  "andlw", "iorlw", "xorlw", "addlw", "sublw",
                                        "movf",  "movwf", "clrf",  "addwf", "andwf", "iorwf", "xorwf",
                                        "subwf", "incf",  "decf",  "comf",  "rrf",   "rlf",   "swapf",
                                        "bcf",   "bsf"};
    auto settled_after = [&](size_t k, bool z) {
        bool w = true;
        for (; k < parsed.size() && (w || z); k++) {
            const asm_line &l = parsed[k];
            bool literal = l.what == IK_LOAD_W || (l.op.size() > 2 && l.op.compare(l.op.size() - 2, 2, "lw") == 0);
            bool other_bit = (l.op == "bcf" || l.op == "bsf") && l.bitno != "2" && l.bitno != "z" && l.bitno != "Z";
            if (l.kind != LK_INSN || !among(l.op, known) || (!literal && asm_is_status(l.reg) && !other_bit))
                return false;
            if (w && among(l.op, reads_w))
                return false;
            if (z && among(l.op, z_from_result))
                z = false;
            if (w && (l.writes_w || l.what == IK_LOAD_W))
                w = false;
        }
        return !w && !z;
    };
    std::vector<bool> drop(lines.size(), false);
    bool any = false;
    for (size_t k = 0; k + 2 < parsed.size(); k++) {
        const std::string &a = parsed[k].reg, &t = parsed[k + 1].reg, &op = parsed[k + 2].op;
        if (!insn(k, "movf") || !parsed[k].to_w || !plain_register(a) || !insn(k + 1, "movwf") || !plain_register(t) ||
            parsed[k + 2].kind != LK_INSN || !among(op, in_place) || parsed[k + 2].reg != t || parsed[k + 2].to_w ||
            (k > 0 && parsed[k - 1].kind != LK_LABEL && parsed[k - 1].skips))
            continue;
        // W holds a already after a store of it that nothing since changed
        // (W or a): the bank-selection pass drops the load, and then the
        // store where a is a temporary; no word to win
        bool w_holds_a = false;
        for (size_t j = k; j-- > 0 && !w_holds_a;) {
            const asm_line &l = parsed[j];
            w_holds_a = l.kind == LK_INSN && l.op == "movwf" && l.reg == a;
            bool changes_a = l.reg == a && !l.to_w && l.op != "btfsc" && l.op != "btfss";
            if (l.kind != LK_INSN || l.skips || l.what == IK_CALL || l.what == IK_LOAD_W || l.writes_w || changes_a)
                break;
        }
        if (w_holds_a)
            continue;
        bool z_differs = op == "rrf" || op == "rlf" || op == "swapf";
        if (!settled_after(k + 3, z_differs))
            continue;
        made[at[k]] = "\t" + op + "\t" + a + ",w";
        drop[at[k + 2]] = true;
        any = true;
        k += 2;
    }
    if (!any)
        return text;
    std::vector<std::string> kept;
    for (size_t i = 0; i < lines.size(); i++)
        if (!drop[i])
            kept.push_back(made.count(i) ? made[i] : std::string(lines[i]));
    return lines_text(kept, text);
}

std::string track_function_text(const std::string &text_in, const char *function_name, cg_symbol *f)
{
    if (!f && function_name)
        if (auto it = held_functions.find(function_name); it != held_functions.end()) {
            f = it->second;
            held_functions.erase(it);
        }
    // (a mid-range function's byte value leaves it in W)
    type_desc *ft = f ? type_unqualify(f->type) : nullptr;
    bool w_out = !ft || ft->kind != TY_FUNCTION || (chip.family != 1 && type_size(ft->sub) == 1);
    std::string text =
        peep_fold_literals(operate_on_the_way(hoist_table_pages(jumps_to_returns(fold_carry_branches(text_in, w_out)))));
    std::string t = peep_bank_selects(track_dead_stores(text, f), function_name);
    std::string again = track_dead_stores(t, f);
    std::string stepped =
        peep_fsr_steps(peep_hoist_loads(again == t ? t : peep_bank_selects(again, function_name), w_out), w_out);
    if (!f)
        return stepped;
    // (the names in-line assembly may give the frame's bytes)
    std::vector<std::string> names;
    for (vector_t *v : {f->params, f->autos})
        for (uint32_t i = 0; v && i < vec_count(v); i++)
            names.push_back(sym_asm_name((cg_symbol *)vec_get(v, i)));
    return peep_fsr_loops(stepped, w_out, names);
}
