// The functions' texts of the mid-range cores held back while they are
// generated, then passed through the bank-selection pass (banksel.cpp)
// callees first, so that after a call the bits the callee leaves on every
// return are known, in rounds over the whole program until nothing
// changes, so that a function only the program's own calls reach starts
// with the bits (and the PCLATH) every one of those calls arrives with
// (main with bank 0 too, where the start-up code jumps there with it);
// then each text longer than a page cut into parts (peep/pages.cpp), the
// one-page form checked on the words that are left, and the texts written
// in their order.
#include "kestrel.h"
#include "select.h"
#include "peep/asmline.h"
#include "banksel.h"

#include <array>
#include <cctype>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What a function's pass last read and made, where it gave the text back
// as it was: the bits (and PCLATH) it was entered with, what every
// function or table its text names left the round it ran, and what it
// produced: what it leaves, the bits its calls arrive with, the names it
// saw otherwise. A later round whose pass would read all the same, on the
// same text, makes all the same. (A pass that changed the text is never
// met again with what it read: the text it reads next is the new one, so
// no copy of a text is kept to compare.)
struct pass_memo {
    bool valid = false;
    bool has_entry = false, has_entry_pclath = false;
    std::array<int8_t, 3> entry{};
    std::string entry_pclath_in;
    struct named_exit {
        std::string name;
        bool has_bits, has_pclath;
        std::array<int8_t, 3> bits;
        std::string pclath;
    };
    std::vector<named_exit> exits_read;
    bool has_exit, has_exit_pclath;
    std::array<int8_t, 3> exit;
    std::string exit_pclath_out;
    std::vector<std::pair<std::string, std::array<int8_t, 3>>> calls;
    std::vector<std::pair<std::string, std::string>> calls_pclath;
    std::vector<std::string> named;
};

// One piece of the held-back text: a function's, or what lies between.
struct defer_piece {
    std::string text, name;   // name: a function's text
    int state = 0;            // 0 not passed yet, 1 waiting for its callees, 2 passed
    bool passed_before = false;   // its symbol no longer awaits the pass
    pass_memo memo;           // valid: made from the text as it is now
    // the functions its text calls, while the text is the one they were
    // read from (each round walks the calls again)
    bool callees_read = false;
    std::vector<std::string> callees;
};
static void pass_callees_first(std::vector<defer_piece> &pieces,
                               const std::unordered_map<std::string, size_t> &by_name);

static bool deferring;
static FILE *deferred_stream;   // the code stream before
static const char DEFER_BEGIN = '\x02', DEFER_END = '\x03';

bool peep_defer_begin()
{
    if (deferring || !os_capture_stdout_begin())
        return false;
    deferring = true;
    deferred_stream = out_stream;
    out_stream = stdout;
    return true;
}

bool peep_deferring() { return deferring; }

void peep_defer_mark(bool begin, const char *function_name)
{
    if (begin) {
        printf("%c%s\n", DEFER_BEGIN, function_name);
        if (current_function)
            functions_by_name[function_name] = current_function;
    }
    else
        printf("%c\n", DEFER_END);
}

// The functions a text calls by name.
static const std::vector<std::string> &called_names(defer_piece &p)
{
    if (p.callees_read)
        return p.callees;
    p.callees.clear();
    for_each_line(p.text, [&](std::string_view line) {
        asm_line l;
        if (!parse_line(line, &l) || l.kind != LK_INSN)
            return;
        if (l.what == IK_CALL)
            p.callees.push_back(l.reg);
        else if (l.what == IK_JUMP && l.label[0] == '_')
            p.callees.push_back(l.label);   // a function that returns through jmptab
    });
    p.callees_read = true;
    return p.callees;
}

// The names the text outside the functions mentions in its code (the
// stubs of calls through pointers, the tables): ways into a function that
// no call the pass reads shows. Directives that only declare a name or
// record the call graph are passed over.
static std::unordered_set<std::string> names_outside_functions(const std::vector<defer_piece> &pieces)
{
    static const char *const declaring[] = {"global", "fncall", "fnsize", "fnroot", "fnbreak",
                                            "fnconf", "signat", "line",   "file",   "psect"};
    std::unordered_set<std::string> names;
    for (const defer_piece &p : pieces) {
        if (!p.name.empty())
            continue;
        for_each_line(p.text, [&](std::string_view line) {
            std::string_view t = asm_trim_view(line.substr(0, line.find(';')));
            std::string first(t.substr(0, t.find_first_of(" \t")));
            for (char &c : first)
                c = (char)tolower((unsigned char)c);
            bool skip = false;
            for (const char *d : declaring)
                skip = skip || first == d;
            if (!skip)
                for_each_name(t, [&](const std::string &name) { names.insert(name); });
        });
    }
    return names;
}

// The bank bits a function's stub returns with, from those the function
// leaves: a stub that calls its function (every stub of the 12-bit cores;
// on the 14-bit core those of values wider than a byte) selects the
// function's frame bank after the return and copies the value into the
// argument block, the block's bank selected last where the two differ.
static std::array<int8_t, 3> stub_exit_bits(cg_symbol *f, std::array<int8_t, 3> leaves)
{
    cg_symbol *block = fpblock_of_function(f);
    if (chip.banks <= 1 || (chip.family != 1 && !fpblock_calls_function(block)))
        return leaves;
    int own = frame_bank_of(f), of_block = frame_bank_of(block);
    int last = own != of_block && of_block >= 0 ? of_block : own;
    if (last < 0)
        return leaves;
    leaves[0] = (int8_t)(last & 1);
    if (chip.banks > 2)
        leaves[1] = (int8_t)((last >> 1) & 1);
    return leaves;
}

// The bits a call through a pointer returns with: the dispatcher (fptable)
// goes on to the stub of one of the functions whose address is taken,
// which jumps to the function, or calls it and returns itself after
// copying its value. Met over every such function; unknown when one's
// bits are not known.
static std::array<int8_t, 3> pointer_call_exit_bits()
{
    const std::array<int8_t, 3> unknown = {BIT_UNKNOWN, BIT_UNKNOWN, BIT_UNKNOWN};
    std::array<int8_t, 3> all = {BIT_TOP, BIT_TOP, BIT_TOP};
    vector_t *targets = pointed_functions();
    for (uint32_t i = 0; i < vec_count(targets); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(targets, i);
        if (!f->cgraph || !f->cgraph->generated)
            continue;   // no stub: no pointer reaches it
        auto it = exit_bits.find(sym_asm_name(f));
        if (it == exit_bits.end())
            return unknown;
        std::array<int8_t, 3> leaves = stub_exit_bits(f, it->second);
        for (int b = 0; b < 3; b++) {
            if (leaves[b] == BIT_ENTRY)   // (a stub's copies before the jump may select banks)
                leaves[b] = BIT_UNKNOWN;
            all[b] = all[b] == BIT_TOP || all[b] == leaves[b] ? leaves[b] : BIT_UNKNOWN;
        }
    }
    for (int8_t &b : all)
        if (b == BIT_TOP)
            b = BIT_UNKNOWN;
    return all;
}

// Whether the calls of the program's C functions are the only ways into a
// function (for main, besides the start-up code's jump): not the interrupt
// function, not one whose address is taken or that assembly names or
// calls, not one at an absolute address; main only where `main_too`.
static bool only_called_here(const std::string &name, bool main_too = false)
{
    auto found = functions_by_name.find(name);
    cg_symbol *f = found == functions_by_name.end() ? nullptr : found->second;
    if (!f || !sym_is_function(f) || !f->func || (f == main_function && !main_too) || f == interrupt_function)
        return false;
    if (f->flags & (SF_ABSOLUTE | SF_EXTREF | SF_FROM_ASM | SF_ADDR_TAKEN | SF_ADDR_ESCAPES | SF_POINTED_TO))
        return false;
    for (uint32_t i = 0; f->callers && i < vec_count(f->callers); i++) {
        cg_symbol *c = (cg_symbol *)vec_get(f->callers, i);
        if (!c || !sym_is_function(c) || !c->func)
            return false;
    }
    return true;
}

// The bits main starts with: where the driver links the program with its
// start-up code, which jumps to main with bank 0 selected and IRP clear
// (on the 12-bit cores FSR's bank bits clear), and no way into main but
// that jump and the program's own calls, those bits met with the ones the
// calls arrive with; else nothing. Not on a 12-bit chip of more than four
// banks, whose third bank bit the pass does not follow. (A text without
// btemp may then win by the selection at main's start alone and put more
// objects into common memory: liverange.cpp counts the start-up code's
// clearing of them with each text.)
static bool main_entry_bits(const std::string &name, const std::unordered_set<std::string> &named_outside,
                            std::array<int8_t, 3> *bits)
{
    if (!main_enters_bank0 || (fsr_banks() && chip.banks > 4) || !main_function ||
        name != sym_asm_name(main_function) || named_outside.count(name) || named_otherwise.count(name) ||
        !only_called_here(name, true))
        return false;
    *bits = {0, 0, 0};
    if (auto it = call_bits.find(name); it != call_bits.end())
        for (int b = 0; b < 3; b++)
            if (it->second[b] != BIT_TOP && it->second[b] != (*bits)[b])
                (*bits)[b] = BIT_UNKNOWN;
    return true;
}

// Rounds over the whole program until the bits stop changing: each
// round passes the functions callees first (a cycle of calls is cut
// where it closes: that call has the bits the round before found),
// then gives a function that only the calls read reach the bits those
// calls arrive with, for the next round. Every round starts from what
// the one before proved of the same program (its deletions change no
// bit), so each round's bits hold, and stopping early only leaves
// selections in.
static void pass_rounds(std::vector<defer_piece> &pieces, const std::unordered_map<std::string, size_t> &by_name,
                        const std::unordered_set<std::string> &named_outside)
{
    using piece = defer_piece;
    for (int round = 0;; round++) {
        call_bits.clear();
        call_pclath.clear();
        named_otherwise.clear();
        // (the round works on the copy, made in one go so that its entries
        // lie together; the tables as they were stay for the comparison)
        auto exits_before = std::move(exit_bits);
        exit_bits = exits_before;
        auto pclath_exits_before = exit_pclath;
        for (piece &p : pieces)
            p.state = 0;
        pass_callees_first(pieces, by_name);
        exit_bits["fptable"] = pointer_call_exit_bits();
        std::unordered_map<std::string, std::array<int8_t, 3>> entries;
        std::unordered_map<std::string, std::string> pclath_entries;
        for (const piece &p : pieces) {
            if (std::array<int8_t, 3> bits; !p.name.empty() && main_entry_bits(p.name, named_outside, &bits)) {
                entries[p.name] = bits;
                continue;
            }
            auto it = call_bits.find(p.name);
            if (p.name.empty() || it == call_bits.end() || named_outside.count(p.name) ||
                named_otherwise.count(p.name) || !only_called_here(p.name))
                continue;
            if (auto c = call_pclath.find(p.name); c != call_pclath.end() && !c->second.empty() && c->second != W_TOP)
                pclath_entries[p.name] = c->second;
            std::array<int8_t, 3> bits = it->second;
            bool any = false;
            for (int8_t &b : bits) {
                if (b == BIT_TOP)
                    b = BIT_UNKNOWN;
                any = any || b != BIT_UNKNOWN;
            }
            if (any)
                entries[p.name] = bits;
        }
        if ((entries == entry_bits && exit_bits == exits_before && pclath_entries == entry_pclath &&
             exit_pclath == pclath_exits_before) ||
            round == 8)
            break;
        entry_bits = std::move(entries);
        entry_pclath = std::move(pclath_entries);
    }
}

// The words of the functions' texts, as the assembler makes them.
static unsigned long pieces_words(const std::vector<defer_piece> &pieces)
{
    unsigned long words = 0;
    for (const defer_piece &p : pieces)
        for (const std::string &line : text_lines(p.text))
            words += asm_line_words(line.c_str());
    return words;
}

// Mid-range, a program in the one-page form (where any page PCLATH is set
// to is page 0, main's own): PCLATH set at main's start to the table page
// the program's reads set most often, so that a call of a function whose
// reads then find it set arrives with it, and reads in loops of main no
// longer set it on every pass; kept where the program comes out no larger
// (main is entered by a jump from the start-up code: W holds nothing
// there).
static void seed_main_pclath(std::vector<defer_piece> &pieces,
                             const std::unordered_map<std::string, size_t> &by_name,
                             const std::unordered_set<std::string> &named_outside)
{
    auto m = main_function ? by_name.find(sym_asm_name(main_function)) : by_name.end();
    if (fsr_banks() || !page0_program() || m == by_name.end())
        return;
    std::map<std::string, unsigned> pages;
    std::string best;
    for (const defer_piece &p : pieces) {
        std::string load;
        for_each_line(p.text, [&](std::string_view line) {
            asm_line l;
            if (!parse_line(line, &l) || l.kind != LK_INSN)
                return;
            if (l.op == "movwf" && asm_is_pclath(l.reg) && !load.empty() && ++pages[load] > pages[best])
                best = load;
            load = l.what == IK_LOAD_W ? l.constant : "";
        });
    }
    std::string &text = pieces[m->second].text;
    std::string label = std::string(sym_asm_name(main_function)) + ":\n";
    size_t at = text.find(label);
    if (best.empty() || (at && (at == std::string::npos || text[at - 1] != '\n')))
        return;
    // (the passes' memos go to the copy: the texts as they are need none)
    std::vector<defer_piece> seeded(pieces.size());
    for (size_t i = 0; i < pieces.size(); i++) {
        seeded[i].text = pieces[i].text;
        seeded[i].name = pieces[i].name;
        seeded[i].passed_before = pieces[i].passed_before;
        if (i != m->second)
            seeded[i].memo = std::move(pieces[i].memo);
        seeded[i].callees_read = pieces[i].callees_read && i != m->second;
        seeded[i].callees = pieces[i].callees;
    }
    seeded[m->second].text.insert(at + label.size(), "\tmovlw\t" + best + "\n\tmovwf\tpclath\n");
    pass_rounds(seeded, by_name, named_outside);
    if (pieces_words(seeded) <= pieces_words(pieces))
        pieces = seeded;
}

void peep_defer_end()
{
    if (!deferring)
        return;
    using piece = defer_piece;
    std::vector<piece> pieces(1);
    struct split_state {
        std::vector<piece> *pieces;
    } split = {&pieces};
    // (the held text is split where it lies: at many functions a copy of
    // it was a large share of the pass's memory traffic)
    os_capture_stdout_end_read(
        [](void *context, std::string_view all) {
            split_state &st = *(split_state *)context;
            size_t run = 0;   // where the lines of the piece being read start
            for (size_t at = 0; at < all.size();) {
                size_t nl = all.find('\n', at);
                size_t end = nl == std::string_view::npos ? all.size() : nl + 1;
                if (all[at] == DEFER_BEGIN || all[at] == DEFER_END) {
                    st.pieces->back().text.append(all.substr(run, at - run));
                    st.pieces->push_back({});
                    run = end;
                }
                if (all[at] == DEFER_BEGIN)
                    st.pieces->back().name = std::string(all.substr(at + 1, end - at - 2));
                at = end;
            }
            st.pieces->back().text.append(all.substr(run));
        },
        &split);
    out_stream = deferred_stream;
    deferring = false;
    // (made in one go once the text is split, so that its entries lie
    // together rather than among the pieces' texts: every name of every
    // line is looked up in it; the functions' table, made while they were
    // generated, is copied together for the same reason)
    std::unordered_map<std::string, size_t> by_name;
    by_name.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); i++)
        if (!pieces[i].name.empty())
            by_name[pieces[i].name] = i;
    functions_by_name = decltype(functions_by_name)(functions_by_name.begin(), functions_by_name.end());
    std::unordered_set<std::string> named_outside = names_outside_functions(pieces);
    pass_rounds(pieces, by_name, named_outside);
    seed_main_pclath(pieces, by_name, named_outside);
    for (piece &p : pieces)
        p.memo = pass_memo();
    // a function's psect is the last one the text before it names
    for (size_t i = 1; i < pieces.size(); i++) {
        if (pieces[i].name.empty())
            continue;
        const std::string &before = pieces[i - 1].text;
        size_t at = before.rfind("\tpsect\t");
        if (at == std::string::npos)
            continue;
        size_t e = before.find_first_of(",\n", at + 7);
        pieces[i].text = peep_split_long_function(pieces[i].text, before.substr(at + 7, e - at - 7));
    }
    if (page0_program()) {   // (a program of a page: a small text)
        std::string text;
        for (const piece &p : pieces)
            text += p.text;
        pages_verify(text);   // a one-page program whose code passed the page starts again
    }
    for (const piece &p : pieces)
        fputs(p.text.c_str(), stdout);
}

template <typename V> static void memo_read(const std::unordered_map<std::string, V> &map, const std::string &name,
                                            bool *has, V *value)
{
    auto it = map.find(name);
    *has = it != map.end();
    *value = *has ? it->second : V{};
}

template <typename V> static void memo_write(std::unordered_map<std::string, V> &map, const std::string &name,
                                             bool has, const V &value)
{
    if (has)
        map[name] = value;
    else
        map.erase(name);
}

// Whether the memo's pass read what a pass of the piece would read now.
static bool memo_holds(const defer_piece &p)
{
    const pass_memo &m = p.memo;
    if (!m.valid)
        return false;
    bool has;
    std::array<int8_t, 3> bits;
    std::string pclath;
    memo_read(entry_bits, p.name, &has, &bits);
    if (has != m.has_entry || bits != m.entry)
        return false;
    memo_read(entry_pclath, p.name, &has, &pclath);
    if (has != m.has_entry_pclath || pclath != m.entry_pclath_in)
        return false;
    for (const pass_memo::named_exit &e : m.exits_read) {
        memo_read(exit_bits, e.name, &has, &bits);
        if (has != e.has_bits || bits != e.bits)
            return false;
        memo_read(exit_pclath, e.name, &has, &pclath);
        if (has != e.has_pclath || pclath != e.pclath)
            return false;
    }
    return true;
}

// Meets the bits (and PCLATH) a pass's calls arrive with into the round's,
// as its calls one by one would have.
static void memo_meet_calls(const pass_memo &m)
{
    for (const auto &[name, bits] : m.calls) {
        auto [it, made] = call_bits.try_emplace(name, std::array<int8_t, 3>{BIT_TOP, BIT_TOP, BIT_TOP});
        for (int b = 0; b < 3; b++)
            if (bits[b] != BIT_TOP)
                it->second[b] = it->second[b] == BIT_TOP || it->second[b] == bits[b] ? bits[b] : BIT_UNKNOWN;
    }
    for (const auto &[name, pclath] : m.calls_pclath) {
        auto [it, made] = call_pclath.try_emplace(name, W_TOP);
        if (pclath == W_TOP)
            continue;
        it->second = it->second == W_TOP || it->second == pclath ? pclath : std::string();
    }
    named_otherwise.insert(m.named.begin(), m.named.end());
}

// A function's text through track_function_text, or, where the round
// before passed the same text with the same bits around it, what that
// pass made. (The first pass of a function may still read its symbol:
// it is never kept.)
static void pass_piece(defer_piece &p, const std::unordered_map<std::string, size_t> &by_name)
{
    if (memo_holds(p)) {
        memo_write(exit_bits, p.name, p.memo.has_exit, p.memo.exit);
        memo_write(exit_pclath, p.name, p.memo.has_exit_pclath, p.memo.exit_pclath_out);
        memo_meet_calls(p.memo);
        return;
    }
    if (!p.passed_before) {
        p.passed_before = true;
        p.text = track_function_text(p.text, p.name.c_str());
        p.callees_read = false;
        return;
    }
    pass_memo &m = p.memo;
    memo_read(entry_bits, p.name, &m.has_entry, &m.entry);
    memo_read(entry_pclath, p.name, &m.has_entry_pclath, &m.entry_pclath_in);
    // (only the functions' names and the pointer calls' dispatcher have exits)
    std::unordered_set<std::string> names = {"fptable", p.name};
    for_each_line(p.text, [&](std::string_view line) {
        for_each_name(line, [&](const std::string &name) {
            if (by_name.count(name))
                names.insert(name);
        });
    });
    m.exits_read.clear();
    for (const std::string &name : names) {
        pass_memo::named_exit e;
        e.name = name;
        memo_read(exit_bits, name, &e.has_bits, &e.bits);
        memo_read(exit_pclath, name, &e.has_pclath, &e.pclath);
        m.exits_read.push_back(e);
    }
    auto calls = std::move(call_bits);
    auto calls_pclath = std::move(call_pclath);
    auto named = std::move(named_otherwise);
    call_bits.clear();
    call_pclath.clear();
    named_otherwise.clear();
    std::string out = track_function_text(p.text, p.name.c_str());
    m.valid = out == p.text;
    if (!m.valid) {
        p.text = std::move(out);
        p.callees_read = false;
    }
    m.calls.assign(call_bits.begin(), call_bits.end());
    m.calls_pclath.assign(call_pclath.begin(), call_pclath.end());
    m.named.assign(named_otherwise.begin(), named_otherwise.end());
    call_bits = std::move(calls);
    call_pclath = std::move(calls_pclath);
    named_otherwise = std::move(named);
    memo_read(exit_bits, p.name, &m.has_exit, &m.exit);
    memo_read(exit_pclath, p.name, &m.has_exit_pclath, &m.exit_pclath_out);
    memo_meet_calls(m);
}

// Every function's text through peep_bank_selects, callees first.
static void pass_callees_first(std::vector<defer_piece> &pieces,
                               const std::unordered_map<std::string, size_t> &by_name)
{
    for (size_t first = 0; first < pieces.size(); first++) {
        if (pieces[first].name.empty() || pieces[first].state)
            continue;
        // (each piece with the callees of its list not yet walked, the
        // list walked from its end)
        std::vector<std::pair<size_t, size_t>> stack;
        pieces[first].state = 1;
        stack.push_back({first, called_names(pieces[first]).size()});
        while (!stack.empty()) {
            auto &[i, left] = stack.back();
            if (left) {
                auto it = by_name.find(pieces[i].callees[--left]);
                if (it != by_name.end() && pieces[it->second].state == 0) {
                    pieces[it->second].state = 1;
                    size_t j = it->second;
                    stack.push_back({j, called_names(pieces[j]).size()});
                }
                continue;
            }
            pass_piece(pieces[i], by_name);
            pieces[i].state = 2;
            stack.pop_back();
        }
    }
}
