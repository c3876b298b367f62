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
#include "calls/calls.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

// What a function's pass last read and made, where it gave the text back
// as it was: the bits (and PCLATH) it was entered with, what every
// function or table its text names left the round it ran, and what it
// produced: what it leaves, the bits its calls arrive with, the names it
// saw otherwise. A later round whose pass would read all the same, on the
// same text, makes all the same. (A pass that changed the text is never
// met again with what it read: the text it reads next is the new one, so
// no copy of a text is kept to compare.) Names are held by their ids.
struct pass_memo {
    bool valid = false;
    bool has_entry = false, has_entry_pclath = false;
    std::array<int8_t, 3> entry{};
    std::string entry_pclath_in;
    struct named_exit {
        uint32_t id;
        bool has_bits, has_pclath;
        std::array<int8_t, 3> bits;
        std::string pclath;
    };
    std::vector<named_exit> exits_read;
    bool has_exit, has_exit_pclath;
    std::array<int8_t, 3> exit;
    std::string exit_pclath_out;
    std::vector<call_met> calls;   // met by id
    std::vector<uint32_t> named;
};

// One piece of the held-back text: a function's, or what lies between.
struct defer_piece {
    std::string text, name;   // name: a function's text
    uint32_t id = NO_NAME;    // the name's
    int state = 0;            // 0 not passed yet, 1 waiting for its callees, 2 passed
    bool passed_before = false;   // its symbol no longer awaits the pass
    pass_memo memo;           // valid: made from the text as it is now
    // the pieces of the functions its text calls, while the text is the
    // one they were read from (each round walks the calls again)
    bool callees_read = false;
    std::vector<size_t> callees;
    int8_t own_exit = -1;   // whether its pass may read its own exit (-1: not yet asked)
};
// By name id: the piece of the function of that name (NO_PIECE: none).
using piece_table = std::vector<size_t>;
static const size_t NO_PIECE = SIZE_MAX;
static void pass_callees_first(std::vector<defer_piece> &pieces, const piece_table &piece_of);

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
        if (current_function) {
            uint32_t id = bank_name_id(function_name);
            if (id >= functions_by_id.size())
                functions_by_id.resize(id + 1);
            functions_by_id[id] = current_function;
        }
    }
    else
        printf("%c\n", DEFER_END);
}

// The pieces of the functions a text calls by name.
static const std::vector<size_t> &called_pieces(defer_piece &p, const piece_table &piece_of)
{
    if (p.callees_read)
        return p.callees;
    p.callees.clear();
    auto add = [&](const std::string &name) {
        uint32_t id = bank_name_find(name);
        if (id < piece_of.size() && piece_of[id] != NO_PIECE)
            p.callees.push_back(piece_of[id]);
    };
    for_each_line(p.text, [&](std::string_view line) {
        asm_line l;
        if (!parse_line(line, &l) || l.kind != LK_INSN)
            return;
        if (l.what == IK_CALL)
            add(l.reg);
        else if (l.what == IK_JUMP && l.label[0] == '_')
            add(l.label);   // a function that returns through jmptab
    });
    p.callees_read = true;
    return p.callees;
}

// The names the text outside the functions mentions in its code (the
// stubs of calls through pointers, the tables): ways into a function that
// no call the pass reads shows. Directives that only declare a name or
// record the call graph are passed over. By id, for the names that have
// one (the functions' have theirs by now).
static std::vector<uint8_t> names_outside_functions(const std::vector<defer_piece> &pieces)
{
    static const char *const declaring[] = {"global", "fncall", "fnsize", "fnroot", "fnbreak",
                                            "fnconf", "signat", "line",   "file",   "psect"};
    std::vector<uint8_t> names;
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
                for_each_name(t, [&](std::string_view name) {
                    if (uint32_t id = bank_name_find(name); id != NO_NAME)
                        ids_add(names, id);
                });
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
        const std::array<int8_t, 3> *left = idt_find(exit_bits, bank_name_find(sym_asm_name(f)));
        if (!left)
            return unknown;
        std::array<int8_t, 3> leaves = stub_exit_bits(f, *left);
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
static bool only_called_here(uint32_t id, bool main_too = false)
{
    cg_symbol *f = id < functions_by_id.size() ? functions_by_id[id] : nullptr;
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
// clearing of them with each text.) `id`: a function's name's, `main_id`
// main's (NO_NAME: no main).
static bool main_entry_bits(uint32_t id, uint32_t main_id, const std::vector<uint8_t> &named_outside,
                            std::array<int8_t, 3> *bits)
{
    if (!main_enters_bank0 || (fsr_banks() && chip.banks > 4) || main_id == NO_NAME || id != main_id ||
        ids_has(named_outside, id) || ids_has(named_otherwise, id) || !only_called_here(id, true))
        return false;
    *bits = {0, 0, 0};
    if (const std::array<int8_t, 3> *met = idt_find(call_bits, id))
        for (int b = 0; b < 3; b++)
            if ((*met)[b] != BIT_TOP && (*met)[b] != (*bits)[b])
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
static void pass_rounds(std::vector<defer_piece> &pieces, const piece_table &piece_of,
                        const std::vector<uint8_t> &named_outside)
{
    using piece = defer_piece;
    uint32_t main_id = main_function ? bank_name_find(sym_asm_name(main_function)) : NO_NAME;
    for (int round = 0;; round++) {
        idt_clear(call_bits);
        idt_clear(call_pclath);
        std::fill(named_otherwise.begin(), named_otherwise.end(), 0);
        // (the tables as they were stay for the comparison: vectors by id,
        // each copied in one block)
        id_table<std::array<int8_t, 3>> exits_before = exit_bits;
        id_table<std::string> pclath_exits_before = exit_pclath;
        for (piece &p : pieces)
            p.state = 0;
        pass_callees_first(pieces, piece_of);
        idt_put(exit_bits, bank_name_id("fptable"), pointer_call_exit_bits());
        id_table<std::array<int8_t, 3>> entries;
        id_table<std::string> pclath_entries;
        for (const piece &p : pieces) {
            if (p.name.empty())
                continue;
            if (std::array<int8_t, 3> bits; main_entry_bits(p.id, main_id, named_outside, &bits)) {
                idt_put(entries, p.id, bits);
                continue;
            }
            const std::array<int8_t, 3> *met = idt_find(call_bits, p.id);
            if (!met || ids_has(named_outside, p.id) || ids_has(named_otherwise, p.id) || !only_called_here(p.id))
                continue;
            if (const std::string *c = idt_find(call_pclath, p.id); c && !c->empty() && *c != W_TOP)
                idt_put(pclath_entries, p.id, *c);
            std::array<int8_t, 3> bits = *met;
            bool any = false;
            for (int8_t &b : bits) {
                if (b == BIT_TOP)
                    b = BIT_UNKNOWN;
                any = any || b != BIT_UNKNOWN;
            }
            if (any)
                idt_put(entries, p.id, bits);
        }
        if ((idt_equal(entries, entry_bits) && idt_equal(exit_bits, exits_before) &&
             idt_equal(pclath_entries, entry_pclath) && idt_equal(exit_pclath, pclath_exits_before)) ||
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
static void seed_main_pclath(std::vector<defer_piece> &pieces, const piece_table &piece_of,
                             const std::vector<uint8_t> &named_outside)
{
    uint32_t main_id = main_function ? bank_name_find(sym_asm_name(main_function)) : NO_NAME;
    size_t m = main_id < piece_of.size() ? piece_of[main_id] : NO_PIECE;
    if (fsr_banks() || !page0_program() || m == NO_PIECE)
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
    std::string &text = pieces[m].text;
    std::string label = std::string(sym_asm_name(main_function)) + ":\n";
    size_t at = text.find(label);
    if (best.empty() || (at && (at == std::string::npos || text[at - 1] != '\n')))
        return;
    // (the passes' memos go to the copy: the texts as they are need none)
    std::vector<defer_piece> seeded(pieces.size());
    for (size_t i = 0; i < pieces.size(); i++) {
        seeded[i].text = pieces[i].text;
        seeded[i].name = pieces[i].name;
        seeded[i].id = pieces[i].id;
        seeded[i].passed_before = pieces[i].passed_before;
        if (i != m)
            seeded[i].memo = std::move(pieces[i].memo);
        seeded[i].callees_read = pieces[i].callees_read && i != m;
        seeded[i].callees = pieces[i].callees;
    }
    seeded[m].text.insert(at + label.size(), "\tmovlw\t" + best + "\n\tmovwf\tpclath\n");
    pass_rounds(seeded, piece_of, named_outside);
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
    // every function's name has its id before any name is looked up (a
    // name without one is none the rounds ask for)
    piece_table piece_of;
    for (size_t i = 0; i < pieces.size(); i++) {
        if (pieces[i].name.empty())
            continue;
        pieces[i].id = bank_name_id(pieces[i].name);
        if (pieces[i].id >= piece_of.size())
            piece_of.resize(pieces[i].id + 1, NO_PIECE);
        piece_of[pieces[i].id] = i;
    }
    std::vector<uint8_t> named_outside = names_outside_functions(pieces);
    pass_rounds(pieces, piece_of, named_outside);
    seed_main_pclath(pieces, piece_of, named_outside);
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

template <typename V> static void memo_read(const id_table<V> &table, uint32_t id, bool *has, V *value)
{
    const V *v = idt_find(table, id);
    *has = v != nullptr;
    *value = v ? *v : V{};
}

template <typename V> static void memo_write(id_table<V> &table, uint32_t id, bool has, const V &value)
{
    if (has)
        idt_put(table, id, value);
    else
        idt_erase(table, id);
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
    memo_read(entry_bits, p.id, &has, &bits);
    if (has != m.has_entry || bits != m.entry)
        return false;
    memo_read(entry_pclath, p.id, &has, &pclath);
    if (has != m.has_entry_pclath || pclath != m.entry_pclath_in)
        return false;
    for (const pass_memo::named_exit &e : m.exits_read) {
        memo_read(exit_bits, e.id, &has, &bits);
        if (has != e.has_bits || bits != e.bits)
            return false;
        memo_read(exit_pclath, e.id, &has, &pclath);
        if (has != e.has_pclath || pclath != e.pclath)
            return false;
    }
    return true;
}

// Meets the bits (and PCLATH) a pass's calls arrive with into the round's,
// as its calls one by one would have.
static void memo_meet_calls(const pass_memo &m)
{
    for (const call_met &c : m.calls) {
        meet_call_bits(idt_at(call_bits, c.id, {BIT_TOP, BIT_TOP, BIT_TOP}), c.bits);
        meet_call_pclath(idt_at(call_pclath, c.id, std::string(W_TOP)), c.pclath);
    }
    for (uint32_t id : m.named)
        ids_add(named_otherwise, id);
}

// What a pass's calls arrive with, met by target (in the order of the
// ids), and the names it saw otherwise, each once: the memo's share of
// the log the pass kept.
static void memo_keep_calls(call_log &log, pass_memo *m)
{
    std::sort(log.calls.begin(), log.calls.end(), [](const call_met &a, const call_met &b) { return a.id < b.id; });
    m->calls.clear();
    for (const call_met &c : log.calls) {
        if (m->calls.empty() || m->calls.back().id != c.id)
            m->calls.push_back({c.id, {BIT_TOP, BIT_TOP, BIT_TOP}, W_TOP});
        meet_call_bits(m->calls.back().bits, c.bits);
        meet_call_pclath(m->calls.back().pclath, c.pclath);
    }
    std::sort(log.named.begin(), log.named.end());
    log.named.erase(std::unique(log.named.begin(), log.named.end()), log.named.end());
    m->named = std::move(log.named);
}

// Whether a function's pass may read its own exit: its own is what the
// pass makes, and is read only where the text calls the function itself.
// A text of generated code names its own label, but calls itself only
// where the function calls itself in C (recursion has a warning, and is
// compiled); in-line assembly may call anything. (Were it taken as read,
// every function whose exit a round changed would be passed again in the
// next, for nothing.)
static bool reads_own_exit(defer_piece &p)
{
    if (p.own_exit < 0) {
        cg_symbol *f = p.id < functions_by_id.size() ? functions_by_id[p.id] : nullptr;
        bool calls_itself = !f || !f->func || func_has_assembly(f->func);
        if (!calls_itself) {
            vector_t *callees = callgraph_callees(f);
            calls_itself = vec_index_of(callees, f) != UINT32_MAX;
            vec_free(callees);
        }
        p.own_exit = calls_itself;
    }
    return p.own_exit;
}

// A function's text through track_function_text, or, where the round
// before passed the same text with the same bits around it, what that
// pass made. (The first pass of a function may still read its symbol:
// it is never kept.)
static void pass_piece(defer_piece &p, const piece_table &piece_of)
{
    if (memo_holds(p)) {
        memo_write(exit_bits, p.id, p.memo.has_exit, p.memo.exit);
        memo_write(exit_pclath, p.id, p.memo.has_exit_pclath, p.memo.exit_pclath_out);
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
    memo_read(entry_bits, p.id, &m.has_entry, &m.entry);
    memo_read(entry_pclath, p.id, &m.has_entry_pclath, &m.entry_pclath_in);
    // (only the functions' names and the pointer calls' dispatcher have exits)
    bool own_exit = reads_own_exit(p);
    std::vector<uint32_t> ids = {bank_name_id("fptable")};
    if (own_exit)
        ids.push_back(p.id);
    for_each_line(p.text, [&](std::string_view line) {
        for_each_name(line, [&](std::string_view name) {
            uint32_t id = bank_name_find(name);
            if (id < piece_of.size() && piece_of[id] != NO_PIECE && (own_exit || id != p.id))
                ids.push_back(id);
        });
    });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    m.exits_read.clear();
    for (uint32_t id : ids) {
        pass_memo::named_exit e;
        e.id = id;
        memo_read(exit_bits, id, &e.has_bits, &e.bits);
        memo_read(exit_pclath, id, &e.has_pclath, &e.pclath);
        m.exits_read.push_back(e);
    }
    // (the pass meets its calls into the round's tables itself; the log
    // keeps them for the memo too)
    call_log log;
    calls_logged = &log;
    std::string out = track_function_text(p.text, p.name.c_str());
    calls_logged = nullptr;
    m.valid = out == p.text;
    if (!m.valid) {
        p.text = std::move(out);
        p.callees_read = false;
    }
    memo_keep_calls(log, &m);
    memo_read(exit_bits, p.id, &m.has_exit, &m.exit);
    memo_read(exit_pclath, p.id, &m.has_exit_pclath, &m.exit_pclath_out);
}

// Every function's text through peep_bank_selects, callees first.
static void pass_callees_first(std::vector<defer_piece> &pieces, const piece_table &piece_of)
{
    for (size_t first = 0; first < pieces.size(); first++) {
        if (pieces[first].name.empty() || pieces[first].state)
            continue;
        // (each piece with the callees of its list not yet walked, the
        // list walked from its end)
        std::vector<std::pair<size_t, size_t>> stack;
        pieces[first].state = 1;
        stack.push_back({first, called_pieces(pieces[first], piece_of).size()});
        while (!stack.empty()) {
            auto &[i, left] = stack.back();
            if (left) {
                size_t j = pieces[i].callees[--left];
                if (pieces[j].state == 0) {
                    pieces[j].state = 1;
                    stack.push_back({j, called_pieces(pieces[j], piece_of).size()});
                }
                continue;
            }
            pass_piece(pieces[i], piece_of);
            pieces[i].state = 2;
            stack.pop_back();
        }
    }
}
