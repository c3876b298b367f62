// Functions longer than a page cut into parts that each fit one.
//
// A function's code is a psect the linker keeps within one page, and its
// gotos carry no page bits (both families: the 12-bit cores' functions
// come here through funcgen.cpp alone). A function longer than a page goes out in
// parts instead, each a psect of its own that fits a page, cut where a
// statement or a label begins (never after a skip): a part that runs into the next
// ends in a long jump to it, a goto to a label of another part becomes a
// long jump (which sets the page bits of PCLATH on the way and changes
// neither W nor the flags), and one that follows a skip (a one-word place)
// a goto to a long jump at the end of its own part. Calls put the page
// back after them already. Lines the text puts into another psect (a
// 12-bit function other than main starts with its entry stub in jmp_tab,
// where a call reaches) stay where they are and count for no part; the
// psect line that comes back from them comes back into the part it is in.
// A function whose text this pass does not read whole (a computed jump, a
// table, an unknown instruction) is left as it was: its link still reports
// that it does not fit a page.
#include "kestrel.h"
#include "asmline.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A page's words: 512 on the 12-bit cores, 2048 on the mid-range ones.
unsigned page_words() { return chip.family == 1 ? 0x200 : 0x800; }

unsigned page_bits()
{
    unsigned long pages = program_pages();
    return pages <= 1 ? 0 : pages == 2 ? 1 : 2;
}

unsigned words_of(const asm_line &l)
{
    if (l.kind != LK_INSN)
        return 0;
    if (l.op == "fcall")
        return 1 + 2 * page_bits();
    if (l.op == "ljmp")
        return 1 + page_bits();
    if (l.op == "pagesel")
        return page_bits();
    return 1;
}

unsigned long_function_parts;   // numbers the parts' psects and labels

// Where a part may end: before a statement's line mark, or a label (when
// no line marks are written); never after a skip (checked by the caller).
bool cut_point(const asm_line &l)
{
    return (l.kind == LK_OTHER && l.op == "line") || l.kind == LK_LABEL;
}

// A psect line: true, with `away` set when it leaves the function's psect
// and cleared (`back` set) when it returns there.
bool psect_line(const std::string &raw, const std::string &psect_name, bool *away, bool *back)
{
    std::string t = asm_trim(raw.substr(0, raw.find(';')));
    if (t.compare(0, 5, "psect") != 0 || t.size() < 6 || (t[5] != ' ' && t[5] != '\t'))
        return false;
    std::string name = asm_trim(t.substr(6));
    name = name.substr(0, name.find(','));
    *back = *away && name == psect_name;
    *away = name != psect_name;
    return true;
}

} // namespace

std::string peep_split_long_function(const std::string &text, const std::string &psect_name)
{
    const unsigned page = page_words();
    std::vector<std::string> raw = text_lines(text);
    std::vector<asm_line> lines(raw.size());
    std::vector<bool> computed(raw.size());   // a jump through PCL into the table after it
    std::vector<char> back_in(raw.size());    // a psect line that returns to the function's psect
    unsigned total = 0;
    bool readable = true;
    bool away = false;   // in another psect's lines (a 12-bit function's entry stub)
    for (size_t i = 0; i < raw.size(); i++) {
        bool back = false;
        if (psect_line(raw[i], psect_name, &away, &back)) {
            back_in[i] = back;
            lines[i].op = "psect";   // places nothing here, and no part ends there
            continue;
        }
        if (away) {
            lines[i].op = "away";
            continue;
        }
        if (parse_line(raw[i], &lines[i])) {
            computed[i] = lines[i].what == IK_TABLE_JUMP;
        } else {
            asm_line l;
            std::string t = asm_trim(raw[i].substr(0, raw[i].find(';')));
            std::string op = t.substr(0, t.find_first_of(" \t"));
            if (chip.family == 1 && (op == "option" || op == "tris" || op == "sleep")) {
                l.kind = LK_INSN;
                l.op = op;
            } else {
                readable = false;
            }
            lines[i] = l;
        }
        total += words_of(lines[i]);
    }
    if (total <= page - page / 64 || !readable || psect_name.empty() || (chip.family != 1 && chip.family != 2))
        return text;
    for (size_t i = 0; i < raw.size(); i++)
        if (raw[i].find(TIMED_CODE_MARK) != std::string::npos)
            return text;
    // where a part may end: not at the table after a jump through PCL,
    // whose page the code before the jump has loaded into PCLATH already
    // (a goto there, as a switch's range test, would take the table's page)
    std::vector<bool> cuttable(lines.size());
    bool after_table_jump = false;
    for (size_t i = 0; i < lines.size(); i++) {
        cuttable[i] = cut_point(lines[i]) && !after_table_jump;
        if (lines[i].kind == LK_INSN)
            after_table_jump = computed[i];
    }
    // the words from each line to the next statement's line mark
    std::vector<unsigned> ahead(lines.size() + 1, 0);
    for (size_t i = lines.size(); i-- > 0;) {
        bool next_mark = i + 1 < lines.size() && cuttable[i + 1];
        ahead[i] = words_of(lines[i]) + (next_mark ? 0 : ahead[i + 1]);
    }
    // a goto that must keep one word: after a skip, or in a jump table
    std::vector<bool> one_word(lines.size());
    bool after_skip = false, table = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const asm_line &l = lines[i];
        if (l.kind != LK_INSN)
            continue;
        bool jump = l.what == IK_JUMP && l.op == "goto";
        table = computed[i] || (table && jump);
        one_word[i] = jump && (after_skip || (table && !computed[i]));
        after_skip = l.skips;
    }
    // the parts: cut before a statement's line mark when the statement
    // would not fit the part; a part's long jumps and landing places must
    // fit its page too, else the parts are cut shorter
    std::vector<size_t> part_of(lines.size());
    std::map<std::string, size_t> label_part;
    const unsigned pb = page_bits();
    bool fits = false;
    for (unsigned part_words = page - page / 32; !fits && part_words >= page / 2; part_words -= page / 32) {
        size_t part = 0;
        unsigned words = 0;
        bool ok = true;
        after_skip = false;
        for (size_t i = 0; i < lines.size() && ok; i++) {
            const asm_line &l = lines[i];
            bool mark = cuttable[i];
            if (mark && !after_skip && words && words + ahead[i] > part_words) {
                part++;
                words = 0;
            }
            part_of[i] = part;
            words += words_of(l);
            ok = words <= part_words;
            if (l.kind == LK_INSN)
                after_skip = l.skips;
        }
        if (!ok)
            return text;   // a statement too long for a part
        label_part.clear();
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].kind == LK_LABEL)
                label_part[lines[i].label] = part_of[i];
        // each part's words with its long jumps and landing places
        std::vector<unsigned> size(part + 1, 1 + pb + 1);
        std::set<std::pair<size_t, std::string>> landings;
        for (size_t i = 0; i < lines.size(); i++) {
            const asm_line &l = lines[i];
            size_t p = part_of[i];
            size[p] += words_of(l);
            if (l.kind != LK_INSN || l.what != IK_JUMP || !label_part.count(l.label) || label_part[l.label] == p)
                continue;
            if (!one_word[i])
                size[p] += pb;
            else if (landings.insert({p, l.label}).second)
                size[p] += 1 + pb;
        }
        fits = true;
        for (unsigned w : size)
            fits &= w <= page - 8;
    }
    if (!fits)
        return text;
    unsigned number = long_function_parts++;
    auto part_label = [&](size_t p) { return "lpart" + std::to_string(number) + "_" + std::to_string(p); };
    auto landing = [&](const std::string &label, size_t p) {
        return "lfar" + std::to_string(number) + "_" + std::to_string(p) + "_" + label;
    };
    std::string out;
    std::vector<std::string> far;   // the current part's landing places
    std::set<std::string> far_made;
    bool falls = true;   // the line before can run on into the next
    after_skip = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const asm_line &l = lines[i];
        size_t p = part_of[i];
        if (i && p != part_of[i - 1]) {
            if (falls)
                out += "\tljmp\t" + part_label(p) + "\n";
            for (const std::string &f : far)
                out += f;
            far.clear();
            far_made.clear();
            out += "\tpsect\t" + psect_name + "_" + std::to_string(number) + "_" + std::to_string(p) +
                   ",local,class=CODE,delta=2\n" + part_label(p) + ":\n";
        }
        std::string line = raw[i];
        if (back_in[i] && p)   // back from another psect: into this part's
            line = "\tpsect\t" + psect_name + "_" + std::to_string(number) + "_" + std::to_string(p);
        if (l.kind == LK_INSN && l.what == IK_JUMP && label_part.count(l.label) && label_part[l.label] != p) {
            if (one_word[i]) {
                std::string to = landing(l.label, p);
                if (far_made.insert(to).second)
                    far.push_back(to + ":\n\tljmp\t" + l.label + "\n");
                line = "\tgoto\t" + to;
            } else {
                line = "\tljmp\t" + l.label;
            }
        }
        out += line + "\n";
        if (l.kind == LK_INSN) {
            bool ends = l.what == IK_JUMP || (l.what == IK_LEAVE && l.op != "call") || computed[i];
            falls = after_skip || !ends;
            after_skip = l.skips;
        } else if (l.kind == LK_LABEL) {
            falls = true;
        }
    }
    if (!far.empty()) {
        if (falls)
            out += "\tgoto\t$+" + std::to_string(far.size() * (1 + page_bits()) + 1) + "\n";
        for (const std::string &f : far)
            out += f;
    }
    out += "\tpsect\t" + psect_name + "\n";
    return out;
}
