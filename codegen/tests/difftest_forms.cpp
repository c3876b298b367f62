// Statement forms of the differential tester (see difftest.h): programs
// made of small instances, each drawn from one family of forms, with the
// values the instance must leave worked out here on the host.
//
// Each instance has globals of its own (named qN_...), sets them by
// assignments at the start of its own function qN and then runs a few
// statements of its family; main calls q0, q1, ... in turn. Instance N
// draws from a random stream of its own (the seed and N), so a program
// made without some of its instances (those the code generator refused)
// keeps every other instance as it was.
//
// The families take the forms where code generators go wrong on this
// target: a store into an object the right side reads through a pointer
// while a call or a run-time helper runs in between; bit-fields reached
// through an index and a pointer (stores, increments, compound
// assignments, a store whose value is used), whose bytes are checked
// whole, so a store that spills into a neighbouring field shows;
// rotates written as two shifts joined by | or +; bit variables toggled
// and negated; tests right after a constant store; pointers to arrays;
// structure assignments used as values; signed objects divided by
// unsigned powers of two (C converts the dividend to unsigned where the
// divisor's type is as wide); bytes counted to zero in a loop's test, signs
// of signed variables, structures copied through pointers to const and
// out of tables of constant structures. Beside them, the constructs of
// everyday programs: bit variables set from comparisons and counted, the
// static bit of a function, bit-fields of a structure variable, unions
// for byte access, arrays of structures walked by a pointer and passed to
// functions, frames larger than a bank, constant tables of 256 and 300
// ints and longs, arrays of two dimensions in RAM and program memory,
// switches of many dense or sparse cases with cases that fall through.
// Of later C: compound literals, _Bool objects and bit-fields updated in
// every way, and designated initialisers naming parts in any order and
// again.
//
// This unit holds the values' helpers, the table of families and the
// making of a program; the families lie in the units named in
// difftest_forms.h.
//
// Values follow C's rules for the target (int of 16 bits, short long of
// 24), by the conversions of difftest_tree.h. Operands are drawn so that
// no signed operation leaves its type: a draw that would is drawn again.
#include "difftest.h"
#include "difftest_forms.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

// ---------------------------------------------------------------------------
// values and their C text
// ---------------------------------------------------------------------------
// A value of a type, often at an edge.
long fm_value(dt_rng &rng, dt_type t)
{
    static const long edges[] = {0, 1, -1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFF, 0x800000};
    if (rng.chance(30))
        return dt_convert(t, edges[rng.below(sizeof edges / sizeof edges[0])]);
    if (rng.chance(40))
        return dt_convert(t, (long)(int8_t)rng.below(256));
    return dt_convert(t, (long)(rng.next() & 0xFFFFFFFFu));
}

// A literal that converts to v of type t: an int where it holds v, else
// an unsigned long's bits (cast to a signed type, which takes them modulo
// its width).
std::string fm_literal(dt_type t, long v)
{
    char buf[64];
    if (v >= -32767 && v <= 32767)
        snprintf(buf, sizeof buf, "%ld", v);
    else if (v >= 0)
        snprintf(buf, sizeof buf, "0x%lXUL", v);
    else
        snprintf(buf, sizeof buf, "(%s)0x%lXUL", dt_type_name(t), (unsigned long)v & ((1UL << dt_bits(t)) - 1));
    return buf;
}

// a op b on values of types ta and tb: the value in the type C gives,
// false when a signed result would leave that type or a division is by 0.
bool fm_arith(const std::string &op, dt_type ta, long a, dt_type tb, long b, dt_type &t, long &r)
{
    t = dt_common(ta, tb);
    __int128 x = dt_convert(t, a), y = dt_convert(t, b), e = 0;
    if (op == "+") e = x + y;
    else if (op == "-") e = x - y;
    else if (op == "*") e = x * y;
    else if (op == "&") e = x & y;
    else if (op == "|") e = x | y;
    else if (op == "^") e = x ^ y;
    else if (op == "/" || op == "%") {
        if (y == 0 || (dt_signed(t) && x == dt_min(t) && y == -1))
            return false;
        e = op == "/" ? x / y : x % y;
    }
    if (dt_signed(t) && (e < dt_min(t) || e > dt_max(t)))
        return false;
    r = dt_convert(t, (long)(unsigned long)(e & 0xFFFFFFFF));
    return true;
}

dt_type fm_type(dt_rng &rng, bool small)
{
    if (small)
        return rng.pick(std::vector<dt_type>{T_UC, T_SC, T_INT, T_UINT});
    return (dt_type)rng.below(T_KINDS);
}

std::string fm_name(dt_type t) { return dt_type_name(t); }

namespace {

// The families: name, whether the code generator refuses some of the
// forms today (only there a numbered refusal counts as a skip, not a
// failure, and the family is made only when asked for), the maker, and
// whether it came after the fixed seeds of CI were chosen (made only when
// asked for too, "all" or by name, so that those seeds keep their programs:
// a family more among the default ones changes every seed's draws).
struct fm_family {
    const char *name;
    bool refused_today;
    void (*make)(fm_instance &);
    bool later = false;
};

const fm_family families[] = {
    {"alias",           false, fm_alias},
    {"bitfield",        false, fm_bitfield_plain},
    {"bitfield-value",  false, fm_bitfield_value},
    {"rotate",          false, fm_rotate_count},
    {"rotate-const",    false, fm_rotate_const},
    {"bits",            false, fm_bits},
    {"const-test",      false, fm_const_test},
    {"array-ptr",       false, fm_array_pointer_var},
    {"array-ptr-const", false, fm_array_pointer_const},
    {"struct-assign",   false, fm_struct_assign_plain},
    {"struct-member",   false, fm_struct_assign_member},
    {"div-pow2",        false, fm_div_direct},
    {"div-pow2-index",  false, fm_div_indirect},
    {"far-table",       false, fm_far_table},
    {"arith-const",     false, fm_arith_const},
    {"counted",         false, fm_counted},
    {"rom-copy",        false, fm_rom_copy},
    {"bit-vars",        false, fm_bit_vars},
    {"bitfield-var",    false, fm_bitfield_var},
    {"union",           false, fm_union},
    {"struct-array",    false, fm_struct_array},
    {"big-frame",       false, fm_big_frame},
    {"rom-table",       false, fm_rom_table},
    {"multi-dim",       false, fm_multi_dim},
    {"switch-dense",    false, fm_switch_dense},
    {"switch-sparse",   false, fm_switch_sparse},
    {"local-init",      false, fm_local_init, true},
    {"compound-literal", false, fm_compound_literal, true},
    {"bool",            false, fm_bool, true},
    {"designated",      false, fm_designated, true},
    {"bitfield-wide",   false, fm_bitfield_wide, true},
    {"flow",            false, fm_flow, true},
    {"exprs",           false, fm_exprs, true},
    {"aggregates",      false, fm_aggregates, true},
    {"bitfield-place",  false, fm_bitfield_place, true},
    {"volatile-order",  false, fm_volatile_order, true},
    {"rom-edge",        false, fm_rom_edge, true},
    {"bit-calls",       false, fm_bit_calls, true},
    {"frame-pointers",  false, fm_frame_pointers, true},
    {"struct-odd",      false, fm_struct_odd, true},
    {"switch-wide",     false, fm_switch_wide, true},
    {"interrupt-shared", false, fm_interrupt_shared, true},
    {"copies",          false, fm_copies, true},
    {"products",        false, fm_products, true},
    {"pages",           false, fm_pages, true},
    {"counters",        false, fm_counters, true},
    {"field-steps",     false, fm_field_steps, true},
    {"field-index",     false, fm_field_index, true},
    {"bank-calls",      false, fm_bank_calls, true},
    {"const-places",    false, fm_const_places, true},
    {"string-page",     true,  fm_string_page, true},
    {"bit-ifs",         false, fm_bit_ifs, true},
    {"bit-bounds",      false, fm_bit_bounds, true},
    {"member-steps",    false, fm_member_steps, true},
    {"array-walks",     false, fm_array_walks, true},
    {"choice-args",     false, fm_choice_args, true},
    {"dead-calls",      false, fm_dead_calls, true},
    {"const-ops",       false, fm_const_ops, true},
    {"once-calls",      false, fm_once_calls, true},
    {"first-stores",    false, fm_first_stores, true},
};
const int family_count = (int)(sizeof families / sizeof families[0]);
static_assert(sizeof families / sizeof families[0] <= 64, "a family is a bit of a mask");

// The bytes of RAM an instance's checked objects take, and a few more for
// its pointers and indexes; what the program of a small chip may take.
unsigned fm_ram(const fm_instance &q)
{
    std::map<std::string, unsigned> end;
    for (const fm_result &r : q.results)
        end[r.object] = std::max(end[r.object], r.offset + dt_bytes(r.type));
    unsigned n = 5;
    for (auto &[object, bytes] : end)
        n += bytes;
    return n;
}

const unsigned small_ram = 13;

// A chip of one bank (the 12-bit chips of 512 words) holds about 22 bytes:
// there the estimate is the bytes of every object the instance declares
// (an object the results do not name whole, a pointer, an index), and the
// frame of its function or of the run-time helper it calls (a division or
// remainder takes most), which the instances' functions share, called one
// after another.
const unsigned one_bank_ram = 22;

unsigned fm_declared(const fm_instance &q)
{
    static const std::pair<const char *, unsigned> types[] = {
        {"unsigned short long ", 3}, {"short long ", 3}, {"unsigned long ", 4}, {"long ", 4},
        {"unsigned int ", 2},        {"int ", 2},        {"unsigned char ", 1}, {"signed char ", 1}};
    std::map<std::string, unsigned> named;   // whole objects the results name
    for (const fm_result &r : q.results)
        named[r.object] = std::max(named[r.object], r.offset + dt_bytes(r.type));
    unsigned n = 0;
    int depth = 0;
    for (std::string line : q.decls) {
        bool top = depth == 0;
        depth += (int)std::count(line.begin(), line.end(), '{') - (int)std::count(line.begin(), line.end(), '}');
        if (!top || line.empty() || line.back() != ';' || line.find('(') != std::string::npos ||
            line.compare(0, 6, "const ") == 0)
            continue;
        if (line.compare(0, 9, "volatile ") == 0)
            line.erase(0, 9);
        unsigned size = 0;
        size_t at = 0;
        if (size_t close = line.rfind('}'); close != std::string::npos) {
            at = close + 1;   // a structure: its objects' sizes from the results, its pointers a byte
        } else {
            for (const auto &[name, bytes] : types)
                if (line.compare(0, strlen(name), name) == 0) {
                    size = bytes;
                    at = strlen(name);
                    break;
                }
            if (!size)
                continue;
        }
        std::istringstream names(line.substr(at, line.size() - at - 1));
        for (std::string d; std::getline(names, d, ',');) {
            d.erase(0, d.find_first_not_of(' '));
            if (d.empty())
                continue;
            if (d[0] == '*') {
                n += 1;
                continue;
            }
            std::string name = d.substr(0, d.find('['));
            unsigned count = d.find('[') == std::string::npos ? 1 : (unsigned)atoi(d.c_str() + d.find('[') + 1);
            n += std::max(size * count, named.count(name) ? named[name] : 0);
        }
    }
    return n;
}

unsigned fm_frame(const fm_instance &q)
{
    unsigned frame = std::max(12u, q.frame_bytes);
    for (const std::string &l : q.body) {
        for (const char *op : {" / ", "/= ", " % ", "%= "})
            if (l.find(op) != std::string::npos)
                frame = std::max(frame, 20u);
        for (const char *op : {" * ", "*= "})
            if (l.find(op) != std::string::npos)
                frame = std::max(frame, 14u);
    }
    return frame;
}

} // namespace

dt_family_mask difftest_forms_default()
{
    dt_family_mask mask = 0;
    for (int f = 0; f < family_count; f++)
        if (!families[f].refused_today && !families[f].later)
            mask |= (dt_family_mask)1 << f;
    return mask;
}

bool difftest_forms_parse(const std::string &names, dt_family_mask &mask, std::string &error)
{
    mask = 0;
    std::istringstream in(names);
    for (std::string name; std::getline(in, name, ',');) {
        if (name == "all") {
            mask |= family_count == 64 ? ~(dt_family_mask)0 : ((dt_family_mask)1 << family_count) - 1;
            continue;
        }
        if (name == "default") {
            mask |= difftest_forms_default();
            continue;
        }
        int f = 0;
        while (f < family_count && name != families[f].name)
            f++;
        if (f == family_count) {
            error = "no family \"" + name + "\"; the families:";
            for (const fm_family &k : families)
                error += std::string(" ") + k.name;
            error += " (and all, default)";
            return false;
        }
        mask |= (dt_family_mask)1 << f;
    }
    return true;
}

std::string difftest_forms_family(int f)
{
    return f >= 0 && f < family_count ? families[f].name : "";
}

// Families a test marks as refused today, beside the table's.
static dt_family_mask refusal_marks;

void difftest_forms_mark_refused(dt_family_mask mask)
{
    refusal_marks = mask;
}

bool difftest_forms_may_refuse(int f)
{
    return f >= 0 && f < family_count && (families[f].refused_today || (refusal_marks >> f & 1));
}

dt_program difftest_forms_generate(uint64_t seed, dt_family_mask mask, bool small, const std::set<int> &dropped,
                                   unsigned rom_words, bool interrupts)
{
    // constant tables: longer than a page where the chip has room (on the
    // 12-bit cores a block of 256 words in the first half of each page but
    // the first, and a little room in that one), else of less than a page
    unsigned table_min = 256, table_max = 1200, table_room = 4000;
    bool lean = !small && rom_words;   // a mid-range chip of 2K words and three banks of RAM
    if (lean)
        table_max = 600, table_room = 700;
    else if (rom_words >= 1024)
        table_max = 256 + 64, table_room = 256 * (rom_words / 512 - 1) + 64;
    else if (rom_words)
        table_min = 24, table_max = 96, table_room = 120;
    dt_program out;
    out.seed = seed;
    std::vector<int> chosen;
    for (int f = 0; f < family_count; f++)
        if (mask >> f & 1)
            chosen.push_back(f);
    if (chosen.empty()) {
        out.error = "no family of forms chosen";
        return out;
    }
    dt_rng rng{seed ^ 0x5DEECE66Dull};
    // a 12-bit chip of one bank holds about two instances
    int count = small ? 1 + (int)rng.below(2) : 3 + (int)rng.below(4);
    if (lean)   // (2K words of program memory)
        count = std::min(count, 2);
    std::vector<std::string> lines, calls;
    unsigned ram = 0;   // the bytes of the instances' objects so far, dropped ones too
    unsigned tables = 0;   // and of their constant tables
    unsigned frames = 0;   // and of their large frames, which lie side by side when too large for a bank
    unsigned code = 0;     // and the words of code of those that fill pages, within 3/4 of the chip's
    unsigned declared = 0, frame = 0;   // on a chip of one bank: all their objects, the largest frame
    bool one_bank = small && rom_words && rom_words <= 512;
    for (int n = 0; n < count; n++) {
        // on a small chip an instance whose objects alone pass what the
        // chip holds for them is drawn again (family and all, from a stream
        // of its own), the first one too: no later instance can be left out
        // to make room for it
        int f = 0;
        fm_instance q;
        for (uint64_t attempt = 0;; attempt++) {
            f = chosen[rng.below((unsigned)chosen.size())];
            q = fm_instance{};
            q.small = small;
            q.interrupt = interrupts && n == 0;
            q.one_bank = one_bank;
            q.lean = lean;
            q.table_min = table_min;
            q.table_max = table_max;
            q.rom_words = rom_words;
            q.name = "q" + std::to_string(n);
            q.rng = dt_rng{seed * 0x100000001B3ull + (uint64_t)n * 0x9E3779B97F4A7C15ull +
                           attempt * 0xD1B54A32D192ED03ull};
            families[f].make(q);
            bool fits = one_bank ? fm_declared(q) + fm_frame(q) <= one_bank_ram : fm_ram(q) <= small_ram;
            if (!small || fits || attempt == 7)
                break;
        }
        ram += fm_ram(q);
        declared += fm_declared(q);
        frame = std::max(frame, fm_frame(q));
        tables += q.table_bytes;
        frames += q.frame_bytes;
        code += q.code_words;
        // (a chip of four banks: a third of its RAM may be taken away)
        bool over = one_bank ? declared + frame > one_bank_ram : small ? ram > small_ram : ram + frames > (lean ? 120u : 200u);
        if (dropped.count(n) || (n > 0 && over) || (n > 0 && tables > table_room) ||
            (n > 0 && frames > (small ? 30u : lean ? 110u : 200u)) || (n > 0 && code > (rom_words ? rom_words : 8192) * 3 / 4))
            continue;
        dt_form_span span{n, f, (int)lines.size() + 1, 0};
        lines.push_back("/* " + q.name + ": " + families[f].name + " */");
        lines.insert(lines.end(), q.decls.begin(), q.decls.end());
        lines.push_back("void " + q.name + "(void)");
        lines.push_back("{");
        for (const std::string &l : q.body)
            lines.push_back("    " + l);
        lines.push_back("}");
        lines.push_back("");
        span.last = (int)lines.size();
        out.spans.push_back(span);
        calls.push_back("    " + q.name + "();");
        for (const fm_result &r : q.results)
            for (unsigned b = 0; b < dt_bytes(r.type); b++)
                out.expect.push_back({r.object, (int)(((unsigned long)r.value >> (8 * b)) & 0xFF), span.first,
                                      r.offset + b, r.access, b});
    }
    // a quarter of the seeds (drawn apart) run the instances twice: main
    // returns after the first run, the start-up code starts the program
    // again and sets every object anew, and a key it leaves alone makes the
    // second run the last (not with an interrupt, which would run on while
    // the start-up code sets the objects; not on a chip of one bank, whose
    // few bytes the key would take)
    bool twice = dt_rng{seed ^ 0x7E57A27ull}.below(4) == 0 && !one_bank;
    for (const std::string &l : lines)
        twice = twice && l.find("void interrupt") == std::string::npos;
    if (twice)
        lines.push_back("persistent unsigned int fm_key;");
    lines.push_back("void main(void)");
    lines.push_back("{");
    lines.insert(lines.end(), calls.begin(), calls.end());
    if (twice) {
        lines.push_back("    if (fm_key != 0xA55A) {");
        lines.push_back("        fm_key = 0xA55A;");
        lines.push_back("        return;");
        lines.push_back("    }");
    }
    lines.push_back("    FINISH();");
    lines.push_back("}");
    std::ostringstream text;
    for (const std::string &l : lines)
        text << l << "\n";
    out.text = text.str();
    return out;
}
