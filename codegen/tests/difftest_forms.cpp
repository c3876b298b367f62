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

namespace {

std::string fm_name(dt_type t) { return dt_type_name(t); }

// ---------------------------------------------------------------------------
// the families
// ---------------------------------------------------------------------------
// x = *p op e, *p = x op e, x = e op *p: p points at x (a variable, an
// array element, or an auto of the function whose value is copied out), e
// a call of a helper or a product, quotient or remainder the run-time
// library computes.
void fm_alias(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small), u = fm_type(rng, q.small);
    std::string tn = fm_name(t), un = fm_name(u);
    bool local = rng.chance(30), element = !local && rng.chance(40);
    std::string x = local ? "x" : element ? q.id("xa[1]") : q.id("x");
    q.decl(tn + " " + (local ? q.id("out") : element ? q.id("xa[3]") : q.id("x")) + ";");
    q.decl(un + " " + q.id("y") + ", " + q.id("z") + ";");
    std::string h = q.id("h");
    long k = 1 + rng.below(9);
    std::string hop = rng.pick(std::vector<std::string>{"+", "^", "-"});
    q.decl(un + " " + h + "(" + un + " a)");
    q.decl("{");
    q.decl("    return a " + hop + " " + std::to_string(k) + ";");
    q.decl("}");
    for (int attempt = 0; attempt < 200; attempt++) {
        long xv = fm_value(rng, t), yv = fm_value(rng, u), zv = fm_value(rng, u);
        if (attempt > 50)   // values of a byte keep signed types inside their range
            xv = dt_convert(t, rng.below(100)), yv = dt_convert(u, rng.below(100)), zv = dt_convert(u, 1 + rng.below(9));
        unsigned form = rng.below(5);
        std::string e, op = rng.pick(std::vector<std::string>{"+", "-", "*", "&", "|", "^", "+", "-"});
        dt_type te;
        long ev;
        bool ok = true;
        if (form == 0) {   // a call
            dt_type th;
            long hv;
            ok = fm_arith(hop, u, yv, T_INT, k, th, hv);
            te = u;
            ev = dt_convert(u, hv);
            e = h + "(" + q.id("y") + ")";
        } else {
            std::string eop = form == 1 || form == 4 ? "*" : form == 2 ? "/" : "%";
            ok = fm_arith(eop, u, yv, u, zv, te, ev);
            e = q.id("y") + " " + eop + " " + q.id("z");
            if (form == 4) {   // a call inside the helper's operand
                dt_type th;
                long hv;
                ok &= fm_arith(hop, u, yv, T_INT, k, th, hv);
                ok &= fm_arith("*", u, dt_convert(u, hv), u, zv, te, ev);
                e = h + "(" + q.id("y") + ") * " + q.id("z");
            }
        }
        dt_type tr;
        long r;
        unsigned shape = rng.below(3);
        ok = ok && (shape == 2 ? fm_arith(op, te, ev, t, xv, tr, r) : fm_arith(op, t, xv, te, ev, tr, r));
        if (!ok)
            continue;
        if (local)
            q.line(tn + " x;");
        q.line(tn + " *p;");
        q.line(x + " = " + fm_literal(t, xv) + ";");
        q.line(q.id("y") + " = " + fm_literal(u, yv) + ";");
        q.line(q.id("z") + " = " + fm_literal(u, zv) + ";");
        q.line("p = &" + x + ";");
        if (form != 0)
            e = "(" + e + ")";
        if (shape == 0)
            q.line(x + " = *p " + op + " " + e + ";");
        else if (shape == 1)
            q.line("*p = " + x + " " + op + " " + e + ";");
        else
            q.line(x + " = " + e + " " + op + " *p;");
        if (local)
            q.line(q.id("out") + " = x;");
        std::string object = local ? q.id("out") : element ? q.id("xa") : q.id("x");
        q.expect(object, element ? dt_bytes(t) : 0, t, r, local ? q.id("out") : x);
        if (element) {   // its neighbours untouched
            q.expect(object, 0, t, 0, q.id("xa[0]"));
            q.expect(object, 2 * dt_bytes(t), t, 0, q.id("xa[2]"));
        }
        q.expect(q.id("y"), 0, u, yv);
        return;
    }
    q.line("/* no operands found */");
}

// A structure of bit-fields: the byte and bit of each field, packed from
// bit 0 of each byte, a field that does not fit the bits left starting a
// new byte.
struct fm_fields {
    std::vector<int> width, byte, bit;
    unsigned size = 0;
};

fm_fields fm_layout(const std::vector<int> &width)
{
    fm_fields f;
    f.width = width;
    int used = 8;
    for (int w : width) {
        if (used + w > 8) {
            f.size++;
            used = 0;
        }
        f.byte.push_back((int)f.size - 1);
        f.bit.push_back(used);
        used += w;
    }
    return f;
}

// A form whose value is used (how 0-2): a store's value plus 1 (the
// field's, cut to its width, in its type), ++ before, -- after; gives the
// value and fv follows the field.
long fm_field_value(fm_instance &q, unsigned how, const std::string &target, const std::string &at, long &fv,
                    long mask, dt_type ft, long operand, const std::string &otext)
{
    dt_type rt;
    long got = fv;
    if (how == 0) {
        fv = dt_convert(ft, operand) & mask;
        fm_arith("+", ft, fv, T_INT, 1, rt, got);
        q.line(target + " = (" + at + " = " + otext + ") + 1;");
    } else if (how == 1) {
        fv = (fv + 1) & mask;
        got = fv;
        q.line(target + " = ++" + at + ";");
    } else {
        fv = (fv - 1) & mask;
        q.line(target + " = " + at + "--;");
    }
    return got;
}

// One statement that changes a bit-field without using its value: a store
// of the operand, a step, a compound assignment with it, or a shift by
// fewer than `shifts` places; fv, the field's value of type ft, follows.
void fm_field_change(fm_instance &q, const std::string &at, long &fv, long mask, dt_type ft, dt_type ot,
                     long operand, const std::string &otext, unsigned shifts)
{
    dt_rng &rng = q.rng;
    dt_type rt;
    long result = 0;
    switch (rng.below(7)) {
    case 0:
        fv = dt_convert(ft, operand) & mask;
        q.line(at + " = " + otext + ";");
        break;
    case 1:
        fv = (fv + 1) & mask;
        q.line(rng.chance(50) ? at + "++;" : "++" + at + ";");
        break;
    case 2:
        fv = (fv - 1) & mask;
        q.line(rng.chance(50) ? at + "--;" : "--" + at + ";");
        break;
    case 3:
    case 4: {
        std::string op = rng.pick(std::vector<std::string>{"+", "-", "^", "|", "&", "*"});
        fm_arith(op, ft, fv, ot, operand, rt, result);
        fv = result & mask;
        q.line(at + " " + op + "= " + otext + ";");
        break;
    }
    case 5: {
        long c = rng.below(shifts);
        fm_arith("*", ft, fv, T_ULONG, 1L << c, rt, result);
        fv = result & mask;
        q.line(at + " <<= " + std::to_string(c) + ";");
        break;
    }
    default: {
        long c = rng.below(shifts);
        fv = fv >> c;
        q.line(at + " >>= " + std::to_string(c) + ";");
        break;
    }
    }
}

// Bit-fields of an array of structures reached by a constant index, a
// variable index and a pointer: stores, ++ and --, compound assignments;
// under `value`, forms whose value is used (a store, an increment, a read).
// Every byte of the array is checked: what no field holds stays 0.
void fm_bitfield(fm_instance &q, bool value)
{
    dt_rng &rng = q.rng;
    std::vector<int> width;
    int nfields = 2 + (int)rng.below(q.small ? 2 : 3);
    for (int i = 0; i < nfields; i++)
        width.push_back(rng.pick(std::vector<int>{1, 1, 2, 3, 4, 5, 7, 8}));
    fm_fields f = fm_layout(width);
    int count = q.small ? 2 : 3;
    std::string s = q.id("s"), a = q.id("a"), p = q.id("p"), i = q.id("i"), v = q.id("v"), r = q.id("r");
    std::string decl = "struct " + s + " {";
    for (int k = 0; k < nfields; k++)
        decl += " unsigned f" + std::to_string(k) + ":" + std::to_string(width[k]) + ";";
    q.decl(decl + " } " + a + "[" + std::to_string(count) + "], *" + p + ";");
    q.decl("unsigned char " + i + ";");
    q.decl("unsigned int " + v + ";");
    if (value)
        q.decl("unsigned int " + r + "[4];");
    std::vector<std::vector<long>> field(count, std::vector<long>(nfields, 0));
    long iv = rng.below(count), pv = rng.below(count), vv = rng.below(300);
    q.line(i + " = " + std::to_string(iv) + ";");
    q.line(p + " = &" + a + "[" + std::to_string(pv) + "];");
    q.line(v + " = " + std::to_string(vv) + ";");
    for (int e = 0; e < count; e++)
        for (int k = 0; k < nfields; k++)
            if (rng.chance(70)) {
                field[e][k] = rng.below(1u << width[k]);
                q.line(a + "[" + std::to_string(e) + "].f" + std::to_string(k) + " = " + std::to_string(field[e][k]) + ";");
            }
    int results = 0;
    int ops = 3 + (int)rng.below(4);
    for (int n = 0; n < ops; n++) {
        int k = (int)rng.below(nfields);
        unsigned how = rng.below(3);
        int e = how == 0 ? (int)rng.below(count) : how == 1 ? (int)iv : (int)pv;
        std::string at = (how == 0 ? a + "[" + std::to_string(e) + "]." : how == 1 ? a + "[" + i + "]." : p + "->") +
                         "f" + std::to_string(k);
        long &fv = field[e][k];
        long mask = (1L << width[k]) - 1;
        bool var = rng.chance(40);
        long operand = var ? vv : rng.below(20);
        std::string otext = var ? v : std::to_string(operand);
        // the operand's type: unsigned int for the variable, int for a
        // constant; the field is promoted to int
        dt_type ot = var ? T_UINT : T_INT, rt;
        long result;
        if (value && results < 4 && rng.chance(60)) {
            std::string target = r + "[" + std::to_string(results) + "]";
            long got = 0;
            switch (unsigned how = rng.below(5)) {
            case 0: case 1: case 2:
                got = fm_field_value(q, how, target, at, fv, mask, T_INT, operand, otext);
                break;
            case 3:
                got = fv;
                q.line(target + " = " + at + ";");
                break;
            default:
                fm_arith("+", T_INT, fv, ot, operand, rt, result);
                fv = result & mask;
                got = fv;
                q.line(target + " = (" + at + " += " + otext + ");");
                break;
            }
            q.expect(r, 2 * results, T_UINT, got, target);
            results++;
            continue;
        }
        fm_field_change(q, at, fv, mask, T_INT, ot, operand, otext, 4);
    }
    for (int e = 0; e < count; e++)
        for (unsigned b = 0; b < f.size; b++) {
            long byte = 0;
            for (int k = 0; k < nfields; k++)
                if (f.byte[k] == (int)b)
                    byte |= field[e][k] << f.bit[k];
            q.expect(a, e * f.size + b, T_UC, byte, a + "[" + std::to_string(e) + "] byte " + std::to_string(b));
        }
}

void fm_bitfield_plain(fm_instance &q) { fm_bitfield(q, false); }
void fm_bitfield_value(fm_instance &q) { fm_bitfield(q, true); }

// A rotate of an unsigned variable of 8, 16 or 32 bits: (x >> n) | (x <<
// (W - n)), the other way round, or with + for |; into the variable itself
// or another; the count in a variable or (`constant`) a constant.
void fm_rotate(fm_instance &q, bool constant)
{
    dt_rng &rng = q.rng;
    int w = rng.pick(q.small ? std::vector<int>{8, 16} : std::vector<int>{8, 16, 32});
    dt_type t = dt_make(w, false);
    std::string tn = fm_name(t), x = q.id("x"), y = q.id("y"), n = q.id("n");
    q.decl(tn + " " + x + ", " + y + ";");
    q.decl("unsigned char " + n + ";");
    unsigned long mask = w == 32 ? 0xFFFFFFFFUL : (1UL << w) - 1;
    unsigned long xv = (unsigned long)fm_value(rng, t) & mask, yv = 0;
    bool y_set = false;   // an object never written is dropped
    q.line(x + " = " + fm_literal(t, (long)xv) + ";");
    int rotates = 1 + (int)rng.below(3);
    for (int k = 0; k < rotates; k++) {
        long c = 1 + rng.below(w - 1);
        std::string count = constant ? std::to_string(c) : n, rest = constant ? std::to_string(w - c) : "(" + std::to_string(w) + " - " + n + ")";
        if (!constant)
            q.line(n + " = " + std::to_string(c) + ";");
        bool right = rng.chance(50), into_x = rng.chance(50);
        std::string join = rng.chance(50) ? " | " : " + ";
        std::string src = rng.chance(70) || !y_set ? x : y;
        unsigned long sv = src == x ? xv : yv;
        std::string text = right ? "(" + src + " >> " + count + ")" + join + "(" + src + " << " + rest + ")"
                                 : "(" + src + " << " + count + ")" + join + "(" + src + " >> " + rest + ")";
        unsigned long rv = right ? ((sv >> c) | (sv << (w - c))) & mask : ((sv << c) | (sv >> (w - c))) & mask;
        q.line((into_x ? x : y) + " = " + text + ";");
        (into_x ? xv : yv) = rv;
        y_set |= !into_x;
    }
    q.expect(x, 0, t, (long)xv);
    if (y_set)
        q.expect(y, 0, t, (long)yv);
}

void fm_rotate_count(fm_instance &q) { fm_rotate(q, false); }
void fm_rotate_const(fm_instance &q) { fm_rotate(q, true); }

// Bit variables toggled and negated: b = !b, b ^= 1, b = b ? 0 : 1, x = !b,
// one bit from another; each bit read back by a test.
void fm_bits(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string b = q.id("b"), c = q.id("c"), x = q.id("x"), r = q.id("r");
    q.decl("bit " + b + ", " + c + ";");
    q.decl("unsigned char " + x + ", " + r + ";");
    long bv = rng.below(2), cv = rng.below(2), xv = 0;
    q.line(b + " = " + std::to_string(bv) + ";");
    q.line(c + " = " + std::to_string(cv) + ";");
    q.line(x + " = 7;");
    xv = 7;
    int ops = 2 + (int)rng.below(5);
    for (int k = 0; k < ops; k++) {
        bool on_b = rng.chance(60);
        std::string v = on_b ? b : c, o = on_b ? c : b;
        long &vv = on_b ? bv : cv, ov = on_b ? cv : bv;
        switch (rng.below(6)) {
        case 0: q.line(v + " = !" + v + ";"); vv = !vv; break;
        case 1: q.line(v + " ^= 1;"); vv ^= 1; break;
        case 2: q.line(v + " = " + v + " ? 0 : 1;"); vv = !vv; break;
        case 3: q.line(x + " = !" + v + ";"); xv = !vv; break;
        case 4: q.line(v + " = !" + o + ";"); vv = !ov; break;
        default: q.line(x + " = " + x + " + !" + v + ";"); xv = (xv + !vv) & 0xFF; break;
        }
    }
    q.line(r + " = 0;");
    q.line("if (" + b + ")");
    q.line("    " + r + " |= 1;");
    q.line("if (" + c + ")");
    q.line("    " + r + " |= 2;");
    q.expect(r, 0, T_UC, bv | (cv << 1), r + " (bit 0 " + b + ", bit 1 " + c + ")");
    q.expect(x, 0, T_UC, xv);
}

// A constant stored, then tested at once: a bit, a cast to a signed type of
// the same width, a comparison with 0 of either sign.
void fm_const_test(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string r = q.id("r");
    int tests = 2 + (int)rng.below(3);
    q.decl("unsigned char " + r + "[" + std::to_string(tests) + "];");
    for (int k = 0; k < tests; k++) {
        std::string v = q.id("v" + std::to_string(k)), target = r + "[" + std::to_string(k) + "]";
        long yes = 1 + rng.below(100), no = 101 + rng.below(100), taken;
        unsigned kind = rng.below(q.small ? 3 : 4);
        if (kind == 0) {
            long bv = rng.below(2);
            bool neg = rng.chance(50);
            q.decl("bit " + v + ";");
            q.line(v + " = " + std::to_string(bv) + ";");
            q.line("if (" + std::string(neg ? "!" : "") + v + ")");
            taken = neg ? !bv : bv;
        } else {
            dt_type ut = kind == 1 ? T_UC : kind == 2 ? T_UINT : rng.chance(50) ? T_ULONG : T_U24;
            dt_type st = dt_make(dt_bits(ut), true);
            int w = dt_bits(ut);
            long edges[] = {0, 1, (1L << (w - 1)) - 1, 1L << (w - 1), (1L << w) - 1, (1L << (w - 1)) + 1};
            long uv = rng.chance(70) ? edges[rng.below(6)] : (long)(rng.next() & ((1UL << w) - 1));
            std::string op = rng.pick(std::vector<std::string>{"<", ">=", ">", "<=", "==", "!="});
            q.decl(fm_name(ut) + " " + v + ";");
            q.line(v + " = " + fm_literal(ut, uv) + ";");
            q.line("if ((" + fm_name(st) + ")" + v + " " + op + " 0)");
            long sv = dt_convert(st, uv);
            taken = op == "<" ? sv < 0 : op == ">=" ? sv >= 0 : op == ">" ? sv > 0 : op == "<=" ? sv <= 0 : op == "==" ? sv == 0 : sv != 0;
            q.expect(v, 0, ut, uv);
        }
        q.line("    " + target + " = " + std::to_string(yes) + ";");
        q.line("else");
        q.line("    " + target + " = " + std::to_string(no) + ";");
        q.expect(r, k, T_UC, taken ? yes : no, target);
    }
}

// A pointer to the rows of a two-dimensional array: T (*rp)[N] set to the
// array or to a later row, then stepped; elements written and read at a
// variable index (rp[i][j], (*rp)[j]) and (`constant`) at constant ones
// ((*rp)[1], rp[0][k], **rp).
void fm_array_pointer(fm_instance &q, bool constant)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small);
    // on a small chip within the 16 bytes of a bank
    int rows = 2 + (int)rng.below(q.small ? 1 : 2), cols = 2 + (int)rng.below(q.small ? 1 : 4);
    std::string tn = fm_name(t), g = q.id("g"), rp = q.id("rp"), j = q.id("j"), r = q.id("r");
    q.decl(tn + " " + g + "[" + std::to_string(rows) + "][" + std::to_string(cols) + "];");
    q.decl("unsigned char " + j + ";");
    q.decl(tn + " " + r + "[3];");
    std::vector<long> cell(rows * cols);
    for (int k = 0; k < rows * cols; k++) {
        cell[k] = fm_value(rng, t);
        q.line(g + "[" + std::to_string(k / cols) + "][" + std::to_string(k % cols) + "] = " + fm_literal(t, cell[k]) + ";");
    }
    int base = (int)rng.below(rows - 1);
    long jv = rng.below(cols);
    std::string start = base ? "&" + g + "[" + std::to_string(base) + "]" : g;
    std::string pointer = tn + " (*" + rp + ")[" + std::to_string(cols) + "]";
    if (rng.chance(50))
        q.decl(pointer + " = " + start + ";");
    else {
        q.decl(pointer + ";");
        q.line(rp + " = " + start + ";");
    }
    q.line(j + " = " + std::to_string(jv) + ";");
    int reads = 0;
    int ops = 2 + (int)rng.below(4);
    for (int n = 0; n < ops; n++) {
        unsigned kind = rng.below(constant ? 6 : 4);
        if (kind == 0 && base + 1 < rows) {
            q.line(rp + "++;");
            base++;
            continue;
        }
        int row = base + (int)rng.below(rows - base);
        std::string rtext = std::to_string(row - base);
        if (kind <= 1) {   // a write at the variable index
            long v = fm_value(rng, t);
            cell[row * cols + jv] = v;
            q.line((row == base && rng.chance(50) ? "(*" + rp + ")" : rp + "[" + rtext + "]") + "[" + j + "] = " +
                   fm_literal(t, v) + ";");
            continue;
        }
        if (reads == 3)
            continue;
        std::string target = r + "[" + std::to_string(reads) + "]";
        long got;
        if (kind <= 3) {   // a read at the variable index
            got = cell[row * cols + jv];
            q.line(target + " = " + rp + "[" + rtext + "][" + j + "];");
        } else if (kind == 4) {
            got = cell[base * cols];
            q.line(target + " = **" + rp + ";");
        } else {
            int col = (int)rng.below(cols);
            got = cell[row * cols + col];
            q.line(target + " = " + (row == base && rng.chance(50) ? "(*" + rp + ")" : rp + "[" + rtext + "]") + "[" +
                   std::to_string(col) + "];");
        }
        q.expect(r, reads * dt_bytes(t), t, got, target);
        reads++;
    }
    for (int k = 0; k < rows * cols; k++)
        q.expect(g, k * dt_bytes(t), t, cell[k], g + "[" + std::to_string(k / cols) + "][" + std::to_string(k % cols) + "]");
}

void fm_array_pointer_var(fm_instance &q) { fm_array_pointer(q, false); }
void fm_array_pointer_const(fm_instance &q) { fm_array_pointer(q, true); }

// Structure assignments whose value is used: l = t[a] = t[b], at constant
// and variable indexes; under `member`, a member of the assignment's
// value, (l = t[i]).k.
void fm_struct_assign(fm_instance &q, bool member)
{
    dt_rng &rng = q.rng;
    dt_type t = q.small ? rng.pick(std::vector<dt_type>{T_UC, T_SC}) : fm_type(rng, false);
    int count = q.small ? 2 : 3, bytes = 3 + (int)dt_bytes(t);
    std::string s = q.id("s"), a = q.id("t"), l = q.id("l"), i = q.id("i"), r = q.id("r");
    q.decl("struct " + s + " { unsigned char m[3]; " + fm_name(t) + " k; } " + a + "[" + std::to_string(count) + "], " + l + ";");
    q.decl("unsigned char " + i + ";");
    if (member)
        q.decl(fm_name(t) + " " + r + ";");
    // each element's bytes: m[0..2], then k
    std::vector<std::vector<long>> el(count + 1, std::vector<long>(4, 0));
    for (int e = 0; e < count; e++) {
        for (int m = 0; m < 3; m++) {
            el[e][m] = rng.below(256);
            q.line(a + "[" + std::to_string(e) + "].m[" + std::to_string(m) + "] = " + std::to_string(el[e][m]) + ";");
        }
        el[e][3] = fm_value(rng, t);
        q.line(a + "[" + std::to_string(e) + "].k = " + fm_literal(t, el[e][3]) + ";");
    }
    long iv = rng.below(count);
    q.line(i + " = " + std::to_string(iv) + ";");
    auto index = [&](int e, bool var) { return var ? i : std::to_string(e); };
    bool l_set = false;   // an object never written is dropped
    int ops = 1 + (int)rng.below(3);
    for (int n = 0; n < ops; n++) {
        bool var_to = rng.chance(50), var_from = !var_to && rng.chance(50);
        int to = var_to ? (int)iv : (int)rng.below(count);
        int from = var_from ? (int)iv : (int)rng.below(count);
        std::string dst = a + "[" + index(to, var_to) + "]", src = a + "[" + index(from, var_from) + "]";
        if (member && n == ops - 1) {
            q.line(r + " = (" + l + " = " + src + ").k;");
            el[count] = el[from];
            l_set = true;
            q.expect(r, 0, t, el[from][3]);
            continue;
        }
        el[to] = el[from];
        if (rng.chance(70)) {
            q.line(l + " = " + dst + " = " + src + ";");
            el[count] = el[from];
            l_set = true;
        } else
            q.line(dst + " = " + src + ";");
    }
    for (int e = 0; e <= count - !l_set; e++) {
        std::string object = e < count ? a : l;
        unsigned at = e < count ? (unsigned)(e * bytes) : 0;
        std::string name = e < count ? a + "[" + std::to_string(e) + "]" : l;
        for (int m = 0; m < 3; m++)
            q.expect(object, at + m, T_UC, el[e][m], name + ".m[" + std::to_string(m) + "]");
        q.expect(object, at + 3, t, el[e][3], name + ".k");
    }
}

void fm_struct_assign_plain(fm_instance &q) { fm_struct_assign(q, false); }
void fm_struct_assign_member(fm_instance &q) { fm_struct_assign(q, true); }

// A signed object divided (or its remainder taken) by an unsigned power of
// two: a /= 16u converts a to unsigned where int is the common type (a
// signed char, an int), divides signed where a wider signed type holds the
// divisor (a long); through a constant index, or (`indirect`) a variable
// index and a pointer.
void fm_div_pow2(fm_instance &q, bool indirect)
{
    dt_rng &rng = q.rng;
    dt_type t = rng.pick(q.small ? std::vector<dt_type>{T_SC, T_INT} : std::vector<dt_type>{T_SC, T_INT, T_S24, T_LONG});
    std::string tn = fm_name(t), a = q.id("a"), i = q.id("i"), p = q.id("p");
    int count = q.small ? 2 : 3;
    q.decl(tn + " " + a + "[" + std::to_string(count) + "];");
    q.decl("unsigned char " + i + ";");
    q.decl(tn + " *" + p + ";");
    std::vector<long> v(count);
    for (int e = 0; e < count; e++) {
        v[e] = fm_value(rng, t);
        if (rng.chance(60) && v[e] > 0)
            v[e] = dt_convert(t, -v[e]);
        q.line(a + "[" + std::to_string(e) + "] = " + fm_literal(t, v[e]) + ";");
    }
    long iv = rng.below(count), pv = rng.below(count);
    q.line(i + " = " + std::to_string(iv) + ";");
    q.line(p + " = &" + a + "[" + std::to_string(pv) + "];");
    int ops = 1 + (int)rng.below(3);
    for (int n = 0; n < ops; n++) {
        int shift = 1 + (int)rng.below(q.small ? 7 : 15);
        unsigned kind = rng.below(4);   // 16u, 16, 16UL, (unsigned char)16
        if (q.small && kind == 2)       // the helper of 32 bits takes 22 bytes of frame
            kind = 0;
        dt_type dt = kind == 0 ? T_UINT : kind == 1 ? T_INT : kind == 2 ? T_ULONG : T_UC;
        if (dt != T_ULONG && shift > 15)
            shift = 15;
        if ((dt == T_INT || dt == T_UC) && shift > 14)
            shift = dt == T_UC ? 7 : 14;
        if (dt == T_UC && shift > 7)
            shift = 7;
        long d = 1L << shift;
        std::string dtext = std::to_string(d) + (kind == 0 ? "u" : kind == 2 ? "UL" : "");
        if (kind == 3)
            dtext = "(unsigned char)" + dtext;
        std::string op = rng.chance(70) ? "/" : "%";
        unsigned how = indirect ? 1 + rng.below(2) : 0;
        int e = how == 0 ? (int)rng.below(count) : how == 1 ? (int)iv : (int)pv;
        std::string at = how == 0 ? a + "[" + std::to_string(e) + "]" : how == 1 ? a + "[" + i + "]" : "*" + p;
        dt_type rt;
        long r;
        if (!fm_arith(op, t, v[e], dt, d, rt, r))
            continue;
        v[e] = dt_convert(t, r);
        q.line(at + " " + op + "= " + dtext + ";");
    }
    for (int e = 0; e < count; e++)
        q.expect(a, e * dt_bytes(t), t, v[e], a + "[" + std::to_string(e) + "]");
}

void fm_div_direct(fm_instance &q) { fm_div_pow2(q, false); }
void fm_div_indirect(fm_instance &q) { fm_div_pow2(q, true); }

// A constant table longer than a page (as long as the chip has room for;
// one of a page or less where it has none), read at constant indexes (both
// ends, the middle, either side of a 256-byte boundary), at a variable
// index into its own type or a wider one, at the parameter of a helper
// (whose value the code generator cannot know), two reads in one
// expression, and a sum over a run of elements that crosses a boundary.
void fm_far_table(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small);
    unsigned size = dt_bytes(t);
    unsigned bytes = q.table_min + rng.below(q.table_max - q.table_min + 1);
    if (q.table_min >= 256 && rng.chance(40))   // a table of just one block, or one element past it
        bytes = rng.pick(std::vector<unsigned>{256, 256 + size, 512, 512 + size});
    bytes = std::min(std::max(bytes, q.table_min), q.table_max);
    unsigned n = std::max(2u, bytes / size);
    q.table_bytes = n * size;
    std::vector<long> v(n);
    std::string list;
    for (unsigned e = 0; e < n; e++) {
        v[e] = fm_value(rng, t);
        list += (e ? "," : "") + fm_literal(t, v[e]);
    }
    std::string tn = fm_name(t), a = q.id("t"), i = q.id("i"), j = q.id("j"), k = q.id("k"), s = q.id("s");
    std::string ix = n > 255 || (!q.small && rng.chance(30)) ? "unsigned int" : "unsigned char";
    dt_type st = q.small ? T_UINT : T_ULONG, wt = q.small ? T_INT : T_LONG;
    q.decl("const " + tn + " " + a + "[" + std::to_string(n) + "] = {" + list + "};");
    q.decl(std::string(rng.chance(50) ? "volatile " : "") + ix + " " + i + ";");
    q.decl(ix + " " + j + ", " + k + ";");
    q.decl(fm_name(st) + " " + s + ";");
    q.decl(tn + " " + q.id("get") + "(" + ix + " x)");
    q.decl("{");
    q.decl("    return " + a + "[x];");
    q.decl("}");
    // an element next to a 256-byte boundary (or anywhere in a short table)
    auto near_boundary = [&]() -> unsigned {
        unsigned blocks = q.table_bytes / 256;
        if (!blocks)
            return rng.below(n);
        unsigned at = 256 * (1 + rng.below(blocks)) / size;
        if (rng.chance(50) && at > 0)
            at--;
        return std::min(at, n - 1);
    };
    unsigned r = 0;
    auto result = [&](dt_type rt, long value, const std::string &expr) {
        std::string name = q.id("r" + std::to_string(r++));
        q.decl(fm_name(rt) + " " + name + ";");
        q.line(name + " = " + expr + ";");
        q.expect(name, 0, rt, value);
    };
    // by constant index
    unsigned c = rng.chance(50) ? n - 1 : near_boundary();
    if (!q.small)
        result(t, v[0], a + "[0]");
    result(t, v[c], a + "[" + std::to_string(c) + "]");
    // by variable index, into the element's type or a wider one
    unsigned iv = near_boundary(), jv = rng.below(n);
    q.line(i + " = " + std::to_string(iv) + ";");
    q.line(j + " = " + std::to_string(jv) + ";");
    bool wide = rng.chance(40);
    result(wide ? wt : t, v[iv], (wide ? "(" + fm_name(wt) + ")" : std::string()) + a + "[" + i + "]");
    if (!q.small || n <= 255)   // (the bytes of a wide index and another result are too many for a chip of one bank)
        result(t, v[jv], q.id("get") + "(" + j + ")");
    if (!q.small) {   // two reads in one expression
        std::string op = rng.pick(std::vector<std::string>{"+", "^", "-", "&"});
        dt_type rt;
        long value;
        if (!fm_arith(op, t, v[iv], t, v[jv], rt, value))
            op = "^", fm_arith(op, t, v[iv], t, v[jv], rt, value);
        result(t, value, a + "[" + i + "] " + op + " " + a + "[" + j + "]");
    }
    // a sum over a run that crosses a boundary
    unsigned len = 1 + rng.below(q.small ? 6 : 12), from = near_boundary();
    from = from >= len / 2 ? from - len / 2 : 0;
    unsigned to = std::min(n, from + len);
    long sum = 0;
    for (unsigned e = from; e < to; e++) {
        dt_type rt;
        long value;
        fm_arith("+", st, sum, t, v[e], rt, value);
        sum = dt_convert(st, value);
    }
    q.line(s + " = 0;");
    q.line("for (" + k + " = " + std::to_string(from) + "; " + k + " < " + std::to_string(to) + "; " + k + "++)");
    q.line("    " + s + " += " + a + "[" + k + "];");
    q.expect(s, 0, st, sum);
}

// Wide values made where they are stored: a variable (or a byte of it,
// widened) times a small constant, shifted right by a constant count (whole
// bytes and places), and a sum, difference or logical combination returned
// from a function whose parameters it reads (either one first), with an
// argument computed on its way to the callee.
void fm_arith_const(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small), u = fm_type(rng, q.small);
    std::string a = q.id("a"), r = q.id("r"), f = q.id("f"), tn = fm_name(t), un = fm_name(u);
    q.decl(tn + " " + a + ";");
    q.decl(un + " " + r + "[3];");
    long av = fm_value(rng, t);
    q.line(a + " = " + fm_literal(t, av) + ";");
    dt_type pt = dt_common(t, T_INT);   // a promoted
    // a * k, drawn again while a signed product would leave its type
    long product = 0;
    dt_type rt = pt;
    int k = 2;
    for (int tries = 0; tries < 8; tries++) {
        k = 2 + (int)rng.below(11);
        if (fm_arith("*", t, av, T_INT, k, rt, product))
            break;
        k = 1;
        product = dt_convert(pt, av);
    }
    q.line(r + "[0] = " + a + " * " + std::to_string(k) + ";");
    q.expect(r, 0, u, dt_convert(u, product), r + "[0]");
    int count = 1 + (int)rng.below((unsigned)dt_bits(pt) - 1);
    q.line(r + "[1] = " + a + " >> " + std::to_string(count) + ";");
    q.expect(r, dt_bytes(u), u, dt_convert(u, dt_convert(pt, av) >> count), r + "[1]");
    std::string op = rng.pick(std::vector<std::string>{"+", "-", "&", "|", "^"});
    bool swapped = rng.chance(50);
    long bv = fm_value(rng, u), x = bv, y = 0, v = 0;
    dt_type st;
    if (!fm_arith("+", t, av, T_INT, 1, st, y))
        return;
    y = dt_convert(u, y);
    if (!fm_arith(op, u, swapped ? y : x, u, swapped ? x : y, st, v))
        return;
    q.decl(un + " " + f + "(" + un + " x, " + un + " y) { return " + (swapped ? "y " + op + " x" : "x " + op + " y") +
           "; }");
    q.line(r + "[2] = " + f + "(" + fm_literal(u, bv) + ", " + a + " + 1);");
    q.expect(r, 2 * dt_bytes(u), u, dt_convert(u, v), r + "[2]");
}

// Bytes counted to zero in a loop's test (--c != 0 and ++c != 0, from
// any start: 0 makes 256 rounds), signs of signed variables tested in jumps
// and used as values, and (on chips with room) a structure of four bytes
// or more copied through a pointer to const that is given RAM addresses.
void fm_counted(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string c = q.id("c"), n = q.id("n"), v = q.id("v"), w = q.id("w"), r = q.id("r");
    q.decl("unsigned char " + c + ", " + n + ", " + r + ";");
    long start = rng.chance(20) ? 0 : rng.chance(20) ? 1 : (long)rng.below(256);
    bool down = rng.chance(50);
    long step = 1 + (long)rng.below(9), rounds = down ? (start ? start : 256) : 256 - start;
    q.line(c + " = " + std::to_string(start) + ";");
    q.line(n + " = 0;");
    q.line("do {");
    q.line("    " + n + " += " + std::to_string(step) + ";");
    q.line("} while (" + std::string(down ? "--" : "++") + c + " != 0);");
    q.expect(c, 0, T_UC, 0);
    q.expect(n, 0, T_UC, rounds * step);
    dt_type tv = rng.pick(q.small ? std::vector<dt_type>{T_SC, T_INT} : std::vector<dt_type>{T_INT, T_S24, T_LONG});
    dt_type tw = rng.pick(q.small ? std::vector<dt_type>{T_SC, T_INT} : std::vector<dt_type>{T_SC, T_INT, T_S24, T_LONG});
    long vv = fm_value(rng, tv), wv = fm_value(rng, tw);
    q.decl(fm_name(tv) + " " + v + ";");
    q.decl(fm_name(tw) + " " + w + ";");
    q.line(v + " = " + fm_literal(tv, vv) + ";");
    q.line(w + " = " + fm_literal(tw, wv) + ";");
    q.line(r + " = 0;");
    q.line("if (" + v + " < 0)");
    q.line("    " + r + " |= 1;");
    q.line("if (" + w + " >= 0)");
    q.line("    " + r + " |= 2;");
    q.line(r + " |= (" + v + " < 0) << 2;");
    q.line("if ((" + v + " < 0) != (" + w + " < 0))");
    q.line("    " + r + " |= 8;");
    q.line(r + " += " + w + " >= 0;");
    long rv = (vv < 0) | (wv >= 0) << 1 | (vv < 0) << 2 | ((vv < 0) != (wv < 0)) << 3;
    q.expect(r, 0, T_UC, rv + (wv >= 0));
    if (q.small)
        return;
    int bytes = 4 + (int)rng.below(6);
    std::string st = q.id("s"), x = q.id("x"), y = q.id("y"), cp = q.id("cp");
    q.decl("struct " + st + " { unsigned char m[" + std::to_string(bytes) + "]; } " + x + ", " + y + ";");
    q.decl("void " + cp + "(struct " + st + " *d, const struct " + st + " *s) { *d = *s; }");
    for (int k = 0; k < bytes; k++) {
        long b = (long)rng.below(256);
        q.line(x + ".m[" + std::to_string(k) + "] = " + std::to_string(b) + ";");
        q.expect(y, (unsigned)k, T_UC, b, y + ".m[" + std::to_string(k) + "]");
    }
    q.line(cp + "(&" + y + ", &" + x + ");");
}

// A table of constant structures of four bytes or more copied out by a
// constant index, by a variable one and through a pointer parameter.
void fm_rom_copy(fm_instance &q)
{
    dt_rng &rng = q.rng;
    int bytes = 4 + (int)rng.below(q.small ? 2 : 6), rows = 2 + (int)rng.below(3);
    std::string st = q.id("s"), t = q.id("t"), i = q.id("i"), cp = q.id("cp");
    std::string x = q.id("x"), y = q.id("y"), z = q.id("z");
    std::vector<std::vector<long>> v(rows);
    std::string init;
    for (int r = 0; r < rows; r++) {
        init += r ? ", {{" : "{{";
        for (int k = 0; k < bytes; k++) {
            v[r].push_back((long)rng.below(256));
            init += (k ? ", " : "") + std::to_string(v[r][k]);
        }
        init += "}}";
    }
    q.decl("struct " + st + " { unsigned char m[" + std::to_string(bytes) + "]; } " + x + ", " + y + ", " + z + ";");
    q.decl("const struct " + st + " " + t + "[" + std::to_string(rows) + "] = {" + init + "};");
    q.decl("unsigned char " + i + ";");
    q.decl("void " + cp + "(struct " + st + " *d, const struct " + st + " *s) { *d = *s; }");
    int a = (int)rng.below(rows), b = (int)rng.below(rows), c = (int)rng.below(rows);
    q.line(i + " = " + std::to_string(b) + ";");
    q.line(x + " = " + t + "[" + std::to_string(a) + "];");
    q.line(y + " = " + t + "[" + i + "];");
    q.line(cp + "(&" + z + ", &" + t + "[" + std::to_string(c) + "]);");
    for (int k = 0; k < bytes; k++) {
        std::string m = ".m[" + std::to_string(k) + "]";
        q.expect(x, (unsigned)k, T_UC, v[a][k], x + m);
        q.expect(y, (unsigned)k, T_UC, v[b][k], y + m);
        q.expect(z, (unsigned)k, T_UC, v[c][k], z + m);
    }
}

// An initialised local array of random values (some zeros and repeats,
// sometimes fewer values than elements, the rest zero) in a function called
// twice: each call hashes the elements into a global of its own, then
// overwrites them, so the second call shows whether they were filled again.
void fm_local_init(fm_instance &q)
{
    dt_rng &rng = q.rng;
    bool wide = rng.chance(40);
    int n = 2 + (int)rng.below(q.small ? 3 : 30), given = rng.chance(30) ? 1 + (int)rng.below(n) : n;
    std::string f = q.id("f"), h = q.id("h");
    std::vector<long> v(n, 0);
    std::string init;
    for (int k = 0; k < given; k++) {
        if (rng.chance(20))
            v[k] = 0;
        else if (k && rng.chance(20))
            v[k] = v[k - 1];
        else
            v[k] = wide ? (long)rng.below(65535) - 32767 : (long)rng.below(256);
        init += (k ? ", " : "") + std::to_string(v[k]);
    }
    unsigned hash = 0;
    for (long x : v)
        hash = (hash * 3 + (unsigned)x) & 0xFFFF;
    q.decl("unsigned int " + h + "[2];");
    q.decl("void " + f + "(unsigned char n)");
    q.decl("{");
    q.decl(std::string("    ") + (wide ? "int" : "unsigned char") + " t[" + std::to_string(n) + "] = {" + init + "};");
    q.decl("    unsigned char i;");
    q.decl("    unsigned int s = 0;");
    q.decl("    for (i = 0; i < " + std::to_string(n) + "; i++) {");
    q.decl("        s = s * 3 + t[i];");
    q.decl("        t[i] = i ^ 0x5A;");
    q.decl("    }");
    q.decl("    " + h + "[n] = s;");
    q.decl("}");
    q.line(f + "(0);");
    q.line(f + "(1);");
    q.expect(h, 0, T_UINT, hash, h + "[0]");
    q.expect(h, 2, T_UINT, hash, h + "[1]");
}

// ---------------------------------------------------------------------------
// constructs of everyday programs: bit variables and signed bit-fields,
// unions, arrays of structures, large frames, long constant tables, arrays
// of two dimensions, switches of many cases
// ---------------------------------------------------------------------------
std::string fm_num(long v) { return std::to_string(v); }

// x OP y as C gives it (1 or 0) on two values of one type.
long fm_compare(const std::string &op, long x, long y)
{
    return op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : op == ">=" ? x >= y : op == "==" ? x == y : x != y;
}

// Bit variables beside the toggles of `bits`: global bits set from
// comparisons of variables, combined with && and ||, tested and counted in
// a loop, copied into bytes and added to them, and the static bit of a
// helper that keeps its value from call to call.
void fm_bit_vars(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small);
    std::string tn = fm_name(t), b = q.id("b"), c = q.id("c"), x = q.id("x"), y = q.id("y"), n = q.id("n"),
                r = q.id("r"), k = q.id("k"), tog = q.id("tog");
    int slots = q.small ? 2 : 4;
    q.decl("bit " + b + ", " + c + ";");
    q.decl(tn + " " + x + ", " + y + ";");
    q.decl("unsigned char " + n + ", " + k + ", " + r + "[" + fm_num(slots) + "];");
    bool xor_form = rng.chance(50);
    q.decl("unsigned char " + tog + "(void)");
    q.decl("{");
    q.decl("    static bit s;");
    q.decl(xor_form ? "    s ^= 1;" : "    s = !s;");
    q.decl("    return s;");
    q.decl("}");
    long xv = fm_value(rng, t), yv = rng.chance(30) ? xv : fm_value(rng, t);
    long bv = rng.below(2), cv = rng.below(2), nv = rng.below(10), toggles = 0;
    std::vector<long> rv(slots, 0);
    int used = 0;
    q.line(x + " = " + fm_literal(t, xv) + ";");
    q.line(y + " = " + fm_literal(t, yv) + ";");
    q.line(b + " = " + fm_num(bv) + ";");
    q.line(c + " = " + fm_num(cv) + ";");
    q.line(n + " = " + fm_num(nv) + ";");
    for (int s = 0; s < slots; s++)
        q.line(r + "[" + fm_num(s) + "] = 0;");
    int ops = 3 + (int)rng.below(6);
    for (int o = 0; o < ops; o++) {
        bool on_b = rng.chance(60);
        std::string v = on_b ? b : c, w = on_b ? c : b;
        long &vv = on_b ? bv : cv, wv = on_b ? cv : bv;
        switch (rng.below(8)) {
        case 0: {
            std::string op = rng.pick(std::vector<std::string>{"<", "<=", ">", ">=", "==", "!="});
            bool swap = rng.chance(50);
            q.line(v + " = " + (swap ? y + " " + op + " " + x : x + " " + op + " " + y) + ";");
            vv = swap ? fm_compare(op, yv, xv) : fm_compare(op, xv, yv);
            break;
        }
        case 1:
            if (rng.chance(50)) {
                q.line(v + " = " + v + " && " + w + ";");
                vv = vv && wv;
            } else {
                q.line(v + " = " + v + " || !" + w + ";");
                vv = vv || !wv;
            }
            break;
        case 2:
            if (used < slots) {
                bool sum = rng.chance(50);
                q.line(r + "[" + fm_num(used) + "] = " + (sum ? b + " + " + c + " + 1" : v) + ";");
                rv[used++] = sum ? bv + cv + 1 : vv;
            }
            break;
        case 3: {
            long rounds = 1 + rng.below(9);
            q.line("for (" + k + " = 0; " + k + " < " + fm_num(rounds) + "; " + k + "++) {");
            q.line("    " + v + " = !" + v + ";");
            q.line("    if (" + v + ")");
            q.line("        " + n + "++;");
            q.line("}");
            for (long e = 0; e < rounds; e++) {
                vv = !vv;
                nv = (nv + vv) & 0xFF;
            }
            break;
        }
        case 4:
            q.line("if (" + b + " == " + c + ")");
            q.line("    " + n + " += 3;");
            q.line("else");
            q.line("    " + n + "--;");
            nv = (nv + (bv == cv ? 3 : -1)) & 0xFF;
            break;
        case 5:
            if (used < slots) {
                q.line(r + "[" + fm_num(used) + "] = " + tog + "();");
                rv[used++] = ++toggles & 1;
            } else {
                q.line(v + " = " + tog + "();");
                vv = ++toggles & 1;
            }
            break;
        case 6:
            q.line(n + " += " + v + ";");
            nv = (nv + vv) & 0xFF;
            break;
        default:
            q.line(v + " = !(" + b + " ^ " + c + ");");
            vv = !(bv ^ cv);
            break;
        }
    }
    q.line("if (" + b + ")");
    q.line("    " + n + " |= 0x40;");
    q.line("if (!" + c + ")");
    q.line("    " + n + " |= 0x80;");
    nv |= (bv ? 0x40 : 0) | (cv ? 0 : 0x80);
    q.expect(n, 0, T_UC, nv, n + " (bit 6: " + b + ", bit 7: !" + c + ")");
    for (int s = 0; s < slots; s++)
        q.expect(r, s, T_UC, rv[s], r + "[" + fm_num(s) + "]");
    q.expect(x, 0, t, xv);
}

// Bit-fields of a structure variable and through a pointer: stores,
// compound assignments, ++ and -- (wrapping at the field's width), reads
// into wider signed types and tests of their sign. The fields are declared
// unsigned or plain int, which the dialect makes unsigned too (it warns of
// that, 369): no read may extend a field's top bit.
void fm_bitfield_var(fm_instance &q)
{
    dt_rng &rng = q.rng;
    int nfields = 2 + (int)rng.below(q.small ? 2 : 3);
    std::vector<int> width;
    std::vector<bool> plain;
    for (int k = 0; k < nfields; k++) {
        width.push_back(rng.pick(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        plain.push_back(rng.chance(50));
    }
    fm_fields f = fm_layout(width);
    std::string s = q.id("s"), v = q.id("v"), p = q.id("p"), r = q.id("r");
    std::string decl = "struct " + s + " {";
    for (int k = 0; k < nfields; k++)
        decl += std::string(plain[k] ? " int" : " unsigned int") + " f" + fm_num(k) + ":" + fm_num(width[k]) + ";";
    q.decl(decl + " } " + v + ", *" + p + ";");
    dt_type rt = q.small ? T_INT : rng.pick(std::vector<dt_type>{T_INT, T_LONG, T_S24});
    int slots = q.small ? 2 : 4;
    q.decl(fm_name(rt) + " " + r + "[" + fm_num(slots) + "];");
    q.line(p + " = &" + v + ";");
    std::vector<long> field(nfields, 0);
    auto store = [&](int k, long value) { field[k] = value & ((1L << width[k]) - 1); };
    for (int k = 0; k < nfields; k++) {
        field[k] = rng.below(1u << width[k]);
        q.line(v + ".f" + fm_num(k) + " = " + fm_num(field[k]) + ";");
    }
    int used = 0;
    int ops = 3 + (int)rng.below(5);
    for (int o = 0; o < ops; o++) {
        int k = (int)rng.below(nfields);
        std::string at = (rng.chance(50) ? v + "." : p + "->") + "f" + fm_num(k);
        long fv = field[k];
        switch (rng.below(6)) {
        case 0:
        case 1: {
            std::string op = rng.pick(std::vector<std::string>{"+", "-", "^", "|", "&"});
            long m = rng.below(1u << width[k]);
            long e = op == "+" ? fv + m : op == "-" ? fv - m : op == "^" ? fv ^ m : op == "|" ? (fv | m) : (fv & m);
            q.line(at + " " + op + "= " + fm_num(m) + ";");
            store(k, e);
            break;
        }
        case 2: {
            bool up = rng.chance(50);
            long e = fv + (up ? 1 : -1);
            q.line(at + (up ? "++;" : "--;"));
            store(k, e);
            break;
        }
        case 3:
            if (used < slots) {
                q.line(r + "[" + fm_num(used) + "] = " + at + ";");
                q.expect(r, used * dt_bytes(rt), rt, fv, r + "[" + fm_num(used) + "]");
                used++;
            }
            break;
        case 4:
            if (used < slots) {
                long c = 1 + rng.below(5);
                q.line(r + "[" + fm_num(used) + "] = " + at + " * " + fm_num(c) + " - 1;");
                q.expect(r, used * dt_bytes(rt), rt, fv * c - 1, r + "[" + fm_num(used) + "]");
                used++;
            }
            break;
        default:
            if (used < slots) {
                q.line(r + "[" + fm_num(used) + "] = " + at + " < 0 ? 5 : 6;");
                q.expect(r, used * dt_bytes(rt), rt, fv < 0 ? 5 : 6, r + "[" + fm_num(used) + "]");
                used++;
            }
            break;
        }
    }
    for (int u = used; u < slots; u++) {   // the slots left: each field read at the end
        int k = u % nfields;
        q.line(r + "[" + fm_num(u) + "] = " + v + ".f" + fm_num(k) + ";");
        q.expect(r, u * dt_bytes(rt), rt, field[k], r + "[" + fm_num(u) + "]");
    }
    for (unsigned b = 0; b < f.size; b++) {
        long byte = 0;
        for (int k = 0; k < nfields; k++)
            if (f.byte[k] == (int)b)
                byte |= field[k] << f.bit[k];
        q.expect(v, b, T_UC, byte, v + " byte " + fm_num(b));
    }
}

// Unions for byte access: bytes written and the whole read, the whole
// written and its bytes and halves read, a signed byte member read as int;
// a union variable, an array of unions at a constant and a variable index
// and through a pointer; a union assigned whole.
void fm_union(fm_instance &q)
{
    dt_rng &rng = q.rng;
    bool wide = !q.small;
    unsigned size = wide ? 4 : 2;
    int count = q.small ? 2 : 3;
    std::string un = q.id("u"), u = q.id("x"), a = q.id("a"), i = q.id("i"), j = q.id("j"), p = q.id("p");
    if (wide)
        q.decl("union " + un + " { unsigned long l; unsigned int w[2]; unsigned char b[4]; signed char c; int s; } " + u +
               ", " + a + "[" + fm_num(count) + "], *" + p + ";");
    else
        q.decl("union " + un + " { unsigned int w; unsigned char b[2]; signed char c; } " + u + ", " + a + "[" +
               fm_num(count) + "], *" + p + ";");
    q.decl("unsigned char " + i + ", " + j + ";");
    // the bytes of x (object count) and of a[0..count-1]
    std::vector<std::vector<long>> bytes(count + 1, std::vector<long>(size, 0));
    long iv = rng.below(count), jv = rng.below(size), pv = rng.below(count);
    q.line(i + " = " + fm_num(iv) + ";");
    q.line(j + " = " + fm_num(jv) + ";");
    q.line(p + " = &" + a + "[" + fm_num(pv) + "];");
    for (int o = 0; o <= count; o++) {   // every union set whole first
        long v = fm_value(rng, wide ? T_ULONG : T_UINT);
        q.line((o == count ? u : a + "[" + fm_num(o) + "]") + (wide ? ".l = " : ".w = ") +
               fm_literal(wide ? T_ULONG : T_UINT, v) + ";");
        for (unsigned k = 0; k < size; k++)
            bytes[o][k] = ((unsigned long)v >> (8 * k)) & 0xFF;
    }
    auto whole = [&](int o, unsigned at, unsigned n) {
        unsigned long v = 0;
        for (unsigned k = 0; k < n; k++)
            v |= (unsigned long)bytes[o][at + k] << (8 * k);
        return (long)v;
    };
    auto put = [&](int o, unsigned at, unsigned n, long v) {
        for (unsigned k = 0; k < n; k++)
            bytes[o][at + k] = ((unsigned long)v >> (8 * k)) & 0xFF;
    };
    // a union reached one of four ways: its object and C text
    auto pick = [&](int &o) -> std::string {
        switch (rng.below(4)) {
        case 0: o = count; return u;
        case 1: o = (int)rng.below(count); return a + "[" + fm_num(o) + "]";
        case 2: o = (int)iv; return a + "[" + i + "]";
        default: o = (int)pv; return p + "->";
        }
    };
    auto member = [](const std::string &x, const std::string &m) {
        return x.back() == '>' ? x + m : x + "." + m;
    };
    int results = 0;
    int ops = 3 + (int)rng.below(6);
    for (int n = 0; n < ops; n++) {
        int o;
        std::string x = pick(o);
        unsigned kind = rng.below(wide ? 8 : 6);
        bool var = rng.chance(40);
        unsigned bi = var ? (unsigned)jv : rng.below(size);
        std::string bt = member(x, "b[" + (var ? j : fm_num(bi)) + "]");
        std::string whole_m = wide ? member(x, "l") : member(x, "w");
        dt_type whole_t = wide ? T_ULONG : T_UINT;
        std::string res = q.id("r" + fm_num(results));
        switch (kind) {
        case 0:
        case 1: {   // a byte written
            long v = rng.below(256);
            q.line(bt + " = " + fm_num(v) + ";");
            bytes[o][bi] = v;
            break;
        }
        case 2: {   // the whole written
            long v = fm_value(rng, whole_t);
            q.line(whole_m + " = " + fm_literal(whole_t, v) + ";");
            put(o, 0, size, v);
            break;
        }
        case 3:   // the whole read
            q.decl(fm_name(whole_t) + " " + res + ";");
            q.line(res + " = " + whole_m + ";");
            q.expect(res, 0, whole_t, whole(o, 0, size));
            results++;
            break;
        case 4:   // a byte read, or the signed byte member widened
            if (rng.chance(50)) {
                q.decl("unsigned char " + res + ";");
                q.line(res + " = " + bt + ";");
                q.expect(res, 0, T_UC, bytes[o][bi]);
            } else {
                q.decl("int " + res + ";");
                q.line(res + " = " + member(x, "c") + " - 1;");
                q.expect(res, 0, T_INT, dt_convert(T_SC, bytes[o][0]) - 1);
            }
            results++;
            break;
        case 5: {   // one union assigned from another
            int o2;
            std::string x2 = pick(o2);
            if (x.back() == '>')
                x = "*" + p;
            if (x2.back() == '>')
                x2 = "*" + p;
            q.line(x + " = " + x2 + ";");
            bytes[o] = bytes[o2];
            break;
        }
        case 6: {   // a half written or read
            unsigned h = rng.below(2);
            if (rng.chance(50)) {
                long v = fm_value(rng, T_UINT);
                q.line(member(x, "w[" + fm_num(h) + "]") + " = " + fm_literal(T_UINT, v) + ";");
                put(o, 2 * h, 2, v);
            } else {
                q.decl("unsigned int " + res + ";");
                q.line(res + " = " + member(x, "w[" + fm_num(h) + "]") + ";");
                q.expect(res, 0, T_UINT, whole(o, 2 * h, 2));
                results++;
            }
            break;
        }
        default: {   // the whole grown by a byte of itself, and the int member
            long l = whole(o, 0, 4), bv = bytes[o][bi];
            q.line(whole_m + " += " + bt + ";");
            put(o, 0, 4, l + bv);
            if (rng.chance(50)) {
                q.decl("int " + res + ";");
                q.line(res + " = " + member(x, "s") + ";");
                q.expect(res, 0, T_INT, dt_convert(T_INT, whole(o, 0, 2)));
                results++;
            }
            break;
        }
        }
    }
    for (int o = 0; o <= count; o++)
        for (unsigned k = 0; k < size; k++) {
            std::string name = o == count ? u : a + "[" + fm_num(o) + "]";
            q.expect(o == count ? u : a, o == count ? k : o * size + k, T_UC, bytes[o][k], name + ".b[" + fm_num(k) + "]");
        }
}

// An array of structures with members of several types: members written
// and combined at a constant and a variable index and through a pointer
// stepped over the array, structures passed by pointer to a function that
// changes them, one element assigned from another, a sum over the array
// through a pointer.
void fm_struct_array(fm_instance &q)
{
    dt_rng &rng = q.rng;
    int members = q.small ? 2 + (int)rng.below(2) : 3 + (int)rng.below(3);
    std::vector<dt_type> mt;
    std::vector<unsigned> at;
    unsigned size = 0;
    for (int m = 0; m < members; m++) {
        mt.push_back(q.small ? rng.pick(std::vector<dt_type>{T_UC, T_SC, T_UC, T_INT}) : fm_type(rng, false));
        at.push_back(size);
        size += dt_bytes(mt.back());
    }
    int count = q.small ? 2 : 3 + (int)rng.below(3);
    std::string st = q.id("s"), t = q.id("t"), i = q.id("i"), p = q.id("p"), f = q.id("f"), sum = q.id("sum");
    std::string decl = "struct " + st + " {";
    for (int m = 0; m < members; m++)
        decl += " " + fm_name(mt[m]) + " m" + fm_num(m) + ";";
    q.decl(decl + " } " + t + "[" + fm_num(count) + "], *" + p + ";");
    q.decl("unsigned char " + i + ";");
    dt_type sumt = q.small ? T_UINT : T_ULONG;
    q.decl(fm_name(sumt) + " " + sum + ";");
    // the helper: two members changed by bitwise operations with its argument
    int fa = (int)rng.below(members), fb = (int)rng.below(members), fc = (int)rng.below(members);
    dt_type kt = mt[fa];
    std::string fop = rng.pick(std::vector<std::string>{"^", "|", "&"});
    q.decl("void " + f + "(struct " + st + " *x, " + fm_name(kt) + " k)");
    q.decl("{");
    q.decl("    x->m" + fm_num(fa) + " " + fop + "= k;");
    q.decl("    x->m" + fm_num(fb) + " = x->m" + fm_num(fc) + " ^ k;");
    q.decl("}");
    std::vector<std::vector<long>> v(count, std::vector<long>(members));
    for (int e = 0; e < count; e++)
        for (int m = 0; m < members; m++) {
            v[e][m] = fm_value(rng, mt[m]);
            q.line(t + "[" + fm_num(e) + "].m" + fm_num(m) + " = " + fm_literal(mt[m], v[e][m]) + ";");
        }
    long iv = rng.below(count), pv = rng.below(count);
    q.line(i + " = " + fm_num(iv) + ";");
    q.line(p + " = &" + t + "[" + fm_num(pv) + "];");
    int results = 0;
    int ops = 3 + (int)rng.below(6);
    for (int n = 0; n < ops; n++) {
        unsigned how = rng.below(3);
        int e = how == 0 ? (int)rng.below(count) : how == 1 ? (int)iv : (int)pv;
        std::string el = how == 0 ? t + "[" + fm_num(e) + "]" : how == 1 ? t + "[" + i + "]" : "(*" + p + ")";
        std::string ref = how == 2 ? p + "->" : el + ".";
        int m = (int)rng.below(members), m2 = (int)rng.below(members);
        switch (rng.below(7)) {
        case 0: {   // a member written
            long x = fm_value(rng, mt[m]);
            q.line(ref + "m" + fm_num(m) + " = " + fm_literal(mt[m], x) + ";");
            v[e][m] = x;
            break;
        }
        case 1: {   // a member combined with another
            std::string op = rng.pick(std::vector<std::string>{"^", "|", "&", "+", "-"});
            dt_type rt;
            long r;
            if (!fm_arith(op, mt[m], v[e][m], mt[m2], v[e][m2], rt, r))
                break;
            q.line(ref + "m" + fm_num(m) + " " + op + "= " + ref + "m" + fm_num(m2) + ";");
            v[e][m] = dt_convert(mt[m], r);
            break;
        }
        case 2: {   // the pointer stepped
            if (pv + 1 < count && (pv == 0 || rng.chance(50))) {
                q.line(p + "++;");
                pv++;
            } else if (pv > 0) {
                q.line(p + "--;");
                pv--;
            }
            break;
        }
        case 3: {   // the helper on an element
            long k = fm_value(rng, kt);
            std::string arg = how == 2 ? p : "&" + el;
            if (how == 2 && rng.chance(50) && pv + 1 < count) {
                arg = p + " + 1";
                e = (int)pv + 1;
            }
            q.line(f + "(" + arg + ", " + fm_literal(kt, k) + ");");
            dt_type rt;
            long x = 0;
            fm_arith(fop, mt[fa], v[e][fa], kt, k, rt, x);
            v[e][fa] = dt_convert(mt[fa], x);
            fm_arith("^", mt[fc], v[e][fc], kt, k, rt, x);
            v[e][fb] = dt_convert(mt[fb], x);
            break;
        }
        case 4: {   // one element assigned from another
            int from = (int)rng.below(count);
            q.line(el + " = " + t + "[" + fm_num(from) + "];");
            v[e] = v[from];
            break;
        }
        default: {   // a member read, of this element or the next through the pointer
            if (results == (q.small ? 1 : 4))
                break;
            std::string res = q.id("r" + fm_num(results++));
            std::string src = ref + "m" + fm_num(m);
            if (how == 2 && pv + 1 < count && rng.chance(50)) {
                src = "(" + p + " + 1)->m" + fm_num(m);
                e = (int)pv + 1;
            }
            q.decl(fm_name(mt[m]) + " " + res + ";");
            q.line(res + " = " + src + ";");
            q.expect(res, 0, mt[m], v[e][m]);
            break;
        }
        }
    }
    int sm = (int)rng.below(members);
    q.line(sum + " = 0;");
    q.line("for (" + p + " = " + t + "; " + p + " != " + t + " + " + fm_num(count) + "; " + p + "++)");
    q.line("    " + sum + " += " + p + "->m" + fm_num(sm) + ";");
    long total = 0;
    for (int e = 0; e < count; e++)
        total = dt_convert(sumt, total + v[e][sm]);
    q.expect(sum, 0, sumt, total);
    for (int e = 0; e < count; e++)
        for (int m = 0; m < members; m++)
            q.expect(t, e * size + at[m], mt[m], v[e][m], t + "[" + fm_num(e) + "].m" + fm_num(m));
}

// The largest mask 2^n - 1 below a length: an index it keeps in range.
unsigned fm_mask_below(unsigned length)
{
    unsigned m = 1;
    while (2 * m + 1 < length)
        m = 2 * m + 1;
    return m;
}

// A function whose arrays of autos take more than a bank (on the chips of
// one bank, a few bytes): each filled from its index and the parameter,
// then from the array before it, and folded into a sum; called twice.
void fm_big_frame(fm_instance &q)
{
    dt_rng &rng = q.rng;
    // arrays of 20-60 bytes, 100-180 in all (on the chips of two or four
    // banks of 16 bytes, 4-6 bytes, 17-20 in all: the chip of 41 bytes has
    // room for little more)
    unsigned want = q.one_bank ? 6 + rng.below(5) : q.small ? 17 + rng.below(2) : q.lean ? 85 + rng.below(11) : 100 + rng.below(61);
    unsigned most = q.one_bank ? 6 : q.small ? 6 : q.lean ? 40 : 60, least = q.one_bank ? 2 : q.small ? 4 : 20;
    std::vector<dt_type> types;
    std::vector<unsigned> len;
    unsigned total = 0;
    while (total < want) {
        dt_type t = q.small ? rng.pick(std::vector<dt_type>{T_UC, T_SC, T_INT, T_UINT}) : fm_type(rng, false);
        unsigned bytes = std::min(least + rng.below(most - least + 1), std::max(least, want + 2 - total));
        unsigned n = std::max(2u, bytes / dt_bytes(t));
        types.push_back(t);
        len.push_back(n);
        total += n * dt_bytes(t);
    }
    q.frame_bytes = total + 4;
    dt_type st = q.small ? T_UINT : T_ULONG;
    std::string f = q.id("f"), r = q.id("r");
    q.decl(fm_name(st) + " " + r + "[2];");
    q.decl(fm_name(st) + " " + f + "(unsigned char k)");
    q.decl("{");
    for (size_t a = 0; a < types.size(); a++)
        q.decl("    " + fm_name(types[a]) + " a" + fm_num((long)a) + "[" + fm_num(len[a]) + "];");
    q.decl("    unsigned char i;");
    q.decl("    " + fm_name(st) + " s;");
    std::vector<long> mul;
    for (size_t a = 0; a < types.size(); a++) {
        // (on a chip of 41 bytes of RAM no product or remainder: their
        // helpers' frames would take the room of the arrays)
        mul.push_back(q.small ? 1L << rng.below(6) : 1 + rng.below(50));
        std::string A = "a" + fm_num((long)a);
        std::string e = q.small ? "(i << " + fm_num(__builtin_ctzl(mul[a])) + ") + k" : "i * " + fm_num(mul[a]) + " + k";
        if (a > 0)
            e = "a" + fm_num((long)a - 1) + "[i " + (q.small ? "& " + fm_num(fm_mask_below(len[a - 1])) : "% " + fm_num(len[a - 1])) +
                "] ^ (" + e + ")";
        q.decl("    for (i = 0; i < " + fm_num(len[a]) + "; i++)");
        q.decl("        " + A + "[i] = " + e + ";");
    }
    q.decl("    s = 0;");
    for (size_t a = 0; a < types.size(); a++) {
        q.decl("    for (i = 0; i < " + fm_num(len[a]) + "; i++)");
        q.decl("        s = (s << 1) ^ a" + fm_num((long)a) + "[" + (a % 2 ? "i" : fm_num(len[a] - 1) + " - i") + "];");
    }
    q.decl("    return s;");
    q.decl("}");
    auto run = [&](long k) {
        std::vector<std::vector<long>> v(types.size());
        for (size_t a = 0; a < types.size(); a++)
            for (unsigned i = 0; i < len[a]; i++) {
                long e = (long)i * mul[a] + k;
                if (a > 0) {
                    dt_type rt;
                    long x = 0;
                    unsigned at = q.small ? i & fm_mask_below(len[a - 1]) : i % len[a - 1];
                    fm_arith("^", types[a - 1], v[a - 1][at], T_INT, e, rt, x);
                    e = x;
                }
                v[a].push_back(dt_convert(types[a], e));
            }
        long s = 0;
        for (size_t a = 0; a < types.size(); a++)
            for (unsigned i = 0; i < len[a]; i++)
                s = dt_convert(st, dt_convert(st, s << 1) ^ dt_convert(st, v[a][a % 2 ? i : len[a] - 1 - i]));
        return s;
    };
    for (int c = 0; c < 2; c++) {
        long k = rng.below(256);
        q.line(r + "[" + fm_num(c) + "] = " + f + "(" + fm_num(k) + ");");
        q.expect(r, c * dt_bytes(st), st, run(k), r + "[" + fm_num(c) + "]");
    }
}

// A constant table of 256 or 300 ints or longs (on the chips of two
// pages, of bytes; on those of one, of a few dozen bytes) read at constant
// indexes at its ends and either side of element 255, at a variable index,
// through a pointer set into it, stepped and indexed, and summed whole
// through a pointer and (256 elements) by a byte index that wraps to 0. The
// 12-bit cores take no pointer into a table longer than a block of 256
// words (1490): there the table is read by index only.
void fm_rom_table(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t;
    unsigned n;
    if (q.table_max < 256) {
        t = rng.pick(std::vector<dt_type>{T_UC, T_SC});
        n = q.table_min + rng.below(q.table_max - q.table_min + 1);
    } else {
        t = q.small ? rng.pick(std::vector<dt_type>{T_UC, T_SC}) : rng.pick(std::vector<dt_type>{T_INT, T_UINT, T_LONG, T_ULONG, T_S24});
        while (256 * dt_bytes(t) > q.table_max)
            t = (dt_type)(t - 2);   // the next narrower type of its sign
        n = rng.chance(50) ? 256 : 300;
        if (n * dt_bytes(t) > q.table_max)
            n = 256;
    }
    q.table_bytes = n * dt_bytes(t);
    std::vector<long> v(n);
    std::string list;
    for (unsigned e = 0; e < n; e++) {
        v[e] = fm_value(rng, t);
        list += (e ? "," : "") + fm_literal(t, v[e]);
    }
    std::string a = q.id("t"), i = q.id("i"), p = q.id("p"), k = q.id("k"), s = q.id("s");
    std::string ix = n > 255 ? "unsigned int" : "unsigned char";
    dt_type st = q.small ? T_UINT : T_ULONG;
    q.decl("const " + fm_name(t) + " " + a + "[" + fm_num(n) + "] = {" + list + "};");
    q.decl(ix + " " + i + ";");
    q.decl("unsigned char " + k + ";");
    if (!q.small)
        q.decl("const " + fm_name(t) + " *" + p + ";");
    q.decl(fm_name(st) + " " + s + ";");
    unsigned r = 0;
    auto result = [&](long value, const std::string &expr) {
        std::string name = q.id("r" + fm_num(r++));
        q.decl(fm_name(t) + " " + name + ";");
        q.line(name + " = " + expr + ";");
        q.expect(name, 0, t, value);
    };
    unsigned c = n > 256 ? rng.pick(std::vector<unsigned>{255, 256, n - 1}) : rng.chance(50) ? n - 1 : 0;
    result(v[c], a + "[" + fm_num(c) + "]");
    unsigned iv = rng.chance(50) && n > 256 ? 255 + rng.below(3) : rng.below(n);
    q.line(i + " = " + fm_num(iv) + ";");
    result(v[iv], a + "[" + i + "]");
    if (!q.small) {
        unsigned pv = rng.below(n - 2), d = rng.below(n - pv - 1);
        q.line(p + " = &" + a + "[" + i + "];");
        if (rng.chance(50)) {
            q.line(p + " = " + a + " + " + fm_num(pv) + ";");
            iv = pv;
        }
        result(v[iv], "*" + p);
        d = std::min(d, n - 1 - iv);
        q.line(k + " = " + fm_num(d % 256) + ";");
        d %= 256;
        result(v[iv + d], p + "[" + k + "]");
        if (iv + 1 < n)
            result(v[iv + 1], "*++" + p);
    }
    long sum = 0;
    q.line(s + " = 0;");
    if (n == 256 && (q.small || rng.chance(50))) {
        q.line(k + " = 0;");
        q.line("do");
        q.line("    " + s + " += " + a + "[" + k + "];");
        q.line("while (++" + k + " != 0);");
    } else if (q.small) {   // (no pointer into a table of more than a block there)
        q.line("for (" + i + " = 0; " + i + " < " + fm_num(n) + "; " + i + "++)");
        q.line("    " + s + " += " + a + "[" + i + "];");
    } else {
        q.line("for (" + p + " = " + a + "; " + p + " != " + a + " + " + fm_num(n) + "; " + p + "++)");
        q.line("    " + s + " += *" + p + ";");
    }
    for (unsigned e = 0; e < n; e++)
        sum = dt_convert(st, sum + v[e]);
    q.expect(s, 0, st, sum);
}

// Arrays of two dimensions in RAM and in program memory: the RAM one filled
// from rows of the constant one (straight or transposed) in nested loops,
// elements of both read at variable indexes and through a pointer to a
// row, the constant one summed whole.
void fm_multi_dim(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small), u = fm_type(rng, q.small);
    int R = 2 + (int)rng.below(q.small ? 1 : 3), C = 2 + (int)rng.below(q.small ? 1 : 4);
    if (q.small && dt_bytes(t) > 1)
        C = 2;
    int TR = std::max(R, C) + (int)rng.below(4), TC = std::max(R, C) + (int)rng.below(5);
    std::string g = q.id("g"), c = q.id("c"), i = q.id("i"), j = q.id("j"), row = q.id("row"), s = q.id("s");
    std::vector<std::vector<long>> tv(TR, std::vector<long>(TC)), gv(R, std::vector<long>(C, 0));
    std::string list;
    for (int a = 0; a < TR; a++) {
        list += a ? ", {" : "{";
        for (int b = 0; b < TC; b++) {
            tv[a][b] = fm_value(rng, u);
            list += (b ? "," : "") + fm_literal(u, tv[a][b]);
        }
        list += "}";
    }
    q.decl(fm_name(t) + " " + g + "[" + fm_num(R) + "][" + fm_num(C) + "];");
    q.decl("const " + fm_name(u) + " " + c + "[" + fm_num(TR) + "][" + fm_num(TC) + "] = {" + list + "};");
    q.table_bytes = (unsigned)(TR * TC) * dt_bytes(u);
    q.decl("unsigned char " + i + ", " + j + ";");
    q.decl("const " + fm_name(u) + " *" + row + ";");
    dt_type st = q.small ? T_UINT : T_ULONG;
    q.decl(fm_name(st) + " " + s + ";");
    int d = (int)rng.below(TR - R + 1);
    bool transposed = rng.chance(40);
    q.line("for (" + i + " = 0; " + i + " < " + fm_num(R) + "; " + i + "++)");
    q.line("    for (" + j + " = 0; " + j + " < " + fm_num(C) + "; " + j + "++)");
    if (transposed)
        q.line("        " + g + "[" + i + "][" + j + "] = " + c + "[" + j + "][" + i + "] ^ " + i + ";");
    else
        q.line("        " + g + "[" + i + "][" + j + "] = " + c + "[" + i + " + " + fm_num(d) + "][" + j + "] ^ " + i + ";");
    for (int a = 0; a < R; a++)
        for (int b = 0; b < C; b++) {
            dt_type rt;
            long x = 0;
            fm_arith("^", u, transposed ? tv[b][a] : tv[a + d][b], T_UC, a, rt, x);
            gv[a][b] = dt_convert(t, x);
        }
    unsigned r = 0;
    auto result = [&](dt_type rt, long value, const std::string &expr) {
        std::string name = q.id("r" + fm_num(r++));
        q.decl(fm_name(rt) + " " + name + ";");
        q.line(name + " = " + expr + ";");
        q.expect(name, 0, rt, value);
    };
    int reads = q.small ? 1 : 3;
    for (int n = 0; n < reads; n++) {
        long iv = rng.below(TR), jv = rng.below(TC);
        q.line(i + " = " + fm_num(iv) + ";");
        q.line(j + " = " + fm_num(jv) + ";");
        switch (rng.below(4)) {
        case 0:
            result(u, tv[iv][jv], c + "[" + i + "][" + j + "]");
            break;
        case 1:
            q.line(row + " = " + c + "[" + i + "];");
            result(u, tv[iv][jv], row + "[" + j + "]");
            break;
        case 2: {   // a RAM element written from a constant one, then read
            int a = (int)(iv % R), b = (int)(jv % C);
            q.line(g + "[" + i + " % " + fm_num(R) + "][" + j + " % " + fm_num(C) + "] = " + c + "[" + fm_num(TR - 1) + "][" + j + "];");
            gv[a][b] = dt_convert(t, tv[TR - 1][jv]);
            result(t, gv[a][b], g + "[" + fm_num(a) + "][" + fm_num(b) + "]");
            break;
        }
        default:
            result(t, gv[iv % R][jv % C], g + "[" + i + " % " + fm_num(R) + "][" + j + " % " + fm_num(C) + "]");
            break;
        }
    }
    q.line(s + " = 0;");
    q.line("for (" + i + " = 0; " + i + " < " + fm_num(TR) + "; " + i + "++)");
    q.line("    for (" + j + " = 0; " + j + " < " + fm_num(TC) + "; " + j + "++)");
    q.line("        " + s + " += " + c + "[" + i + "][" + j + "];");
    long sum = 0;
    for (int a = 0; a < TR; a++)
        for (int b = 0; b < TC; b++)
            sum = dt_convert(st, sum + tv[a][b]);
    q.expect(s, 0, st, sum);
    for (int a = 0; a < R; a++)
        for (int b = 0; b < C; b++)
            q.expect(g, (a * C + b) * dt_bytes(t), t, gv[a][b], g + "[" + fm_num(a) + "][" + fm_num(b) + "]");
}

// A switch of many cases on a variable of one of the integer types, in a
// function returning a value per case (a dense run of case values with a
// few holes, or values spread over the type), and one whose cases change a
// global and fall through to the next; called with values that hit cases,
// their neighbours and the type's ends.
void fm_switch(fm_instance &q, bool dense)
{
    dt_rng &rng = q.rng;
    dt_type xt = q.small ? rng.pick(std::vector<dt_type>{T_UC, T_SC, T_INT, T_UINT}) : fm_type(rng, false);
    dt_type rt = fm_type(rng, q.small);
    int cases = q.small ? 6 + (int)rng.below(10) : 8 + (int)rng.below(q.lean ? 13 : 33);
    std::vector<long> values;
    if (dense) {
        long span = cases + cases / 8;
        long base = dt_convert(xt, fm_value(rng, xt));
        if (base + span - 1 > dt_max(xt))
            base = dt_max(xt) - span + 1;
        for (long v = base; v < base + span && (long)values.size() < cases; v++)
            if (!rng.chance(10))
                values.push_back(v);
    } else {
        std::set<long> seen;
        for (int tries = 0; (int)seen.size() < cases && tries < 1000; tries++)
            seen.insert(fm_value(rng, xt));
        values.assign(seen.begin(), seen.end());
        std::vector<long> mixed;   // in no order
        while (!values.empty()) {
            size_t at = rng.below((unsigned)values.size());
            mixed.push_back(values[at]);
            values.erase(values.begin() + (long)at);
        }
        values = mixed;
    }
    std::string f = q.id("f"), h = q.id("h"), x = q.id("x"), y = q.id("y"), r = q.id("r");
    std::vector<long> ret;
    q.decl(fm_name(xt) + " " + x + ";");
    q.decl(fm_name(rt) + " " + f + "(" + fm_name(xt) + " v)");
    q.decl("{");
    q.decl("    switch (v) {");
    for (long v : values) {
        ret.push_back(fm_value(rng, rt));
        q.decl("    case " + fm_literal(xt, v) + ":");
        q.decl("        return " + fm_literal(rt, ret.back()) + ";");
    }
    long deflt = fm_value(rng, rt);
    q.decl("    default:");
    q.decl("        return " + fm_literal(rt, deflt) + ";");
    q.decl("    }");
    q.decl("}");
    // the second switch: a few of the values, each case adding to y and
    // some falling through
    int fall = std::min((int)values.size(), q.small ? 4 : 8);
    std::vector<long> add(fall);
    std::vector<bool> brk(fall);
    q.decl("unsigned char " + y + ";");
    q.decl("void " + h + "(" + fm_name(xt) + " v)");
    q.decl("{");
    q.decl("    switch (v) {");
    for (int c = 0; c < fall; c++) {
        add[c] = 1 + rng.below(60);
        brk[c] = c == fall - 1 || rng.chance(50);
        q.decl("    case " + fm_literal(xt, values[c]) + ":");
        q.decl("        " + y + " += " + fm_num(add[c]) + ";");
        if (brk[c])
            q.decl("        break;");
    }
    q.decl("    default:");
    q.decl("        " + y + " ^= 0x80;");
    q.decl("    }");
    q.decl("}");
    int calls = q.small ? 3 : 6;
    q.decl(fm_name(rt) + " " + r + "[" + fm_num(calls) + "];");
    long yv = 0;
    q.line(y + " = 0;");
    for (int n = 0; n < calls; n++) {
        long v;
        unsigned kind = rng.below(5);
        if (kind <= 1)
            v = values[rng.below((unsigned)values.size())];
        else if (kind == 2)
            v = dt_convert(xt, values[rng.below((unsigned)values.size())] + (rng.chance(50) ? 1 : -1));
        else if (kind == 3)
            v = rng.chance(50) ? dt_min(xt) : dt_max(xt);
        else
            v = fm_value(rng, xt);
        long got = deflt;
        for (size_t c = 0; c < values.size(); c++)
            if (values[c] == v)
                got = ret[c];
        q.line(x + " = " + fm_literal(xt, v) + ";");
        q.line(r + "[" + fm_num(n) + "] = " + f + "(" + x + ");");
        q.expect(r, n * dt_bytes(rt), rt, got, r + "[" + fm_num(n) + "]");
        q.line(h + "(" + x + ");");
        int c = 0;
        while (c < fall && values[c] != v)
            c++;
        if (c == fall)
            yv ^= 0x80;
        else
            for (; c < fall; c++) {
                yv = (yv + add[c]) & 0xFF;
                if (brk[c])
                    break;
            }
    }
    q.expect(y, 0, T_UC, yv);
}

void fm_switch_dense(fm_instance &q) { fm_switch(q, true); }
void fm_switch_sparse(fm_instance &q) { fm_switch(q, false); }

// ---------------------------------------------------------------------------
// later C: compound literals, _Bool, designated initialisers
// ---------------------------------------------------------------------------
// Compound literals in a function: scalars, structures read whole or by a
// member, arrays indexed by a parameter, the address of one through which
// it is changed (a new object each time the loop's body runs), and the
// static objects literals outside functions make, reached through pointers.
void fm_compound_literal(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small);
    std::string tn = fm_name(t), st = "struct " + q.id("s"), f = q.id("f"), r = q.id("r"), gp = q.id("gp"),
                ga = q.id("ga");
    int slots = q.small ? 2 : 4;
    long g1 = fm_value(rng, t), g2 = rng.below(256), xv = fm_value(rng, t), iv = rng.below(3);
    std::vector<long> gav = {(long)rng.below(256), (long)rng.below(256), (long)rng.below(256)};
    q.decl(st + " { " + tn + " a; unsigned char b; };");
    // (constant: a third of the programs keep 16 bytes of bank 0, where the
    // initial values of RAM lie)
    q.decl("const " + st + " *const " + gp + " = &(const " + st + "){" + fm_literal(t, g1) + ", " + fm_num(g2) + "};");
    q.decl("const unsigned char *const " + ga + " = (const unsigned char[]){" + fm_num(gav[0]) + ", " +
           fm_num(gav[1]) + ", " + fm_num(gav[2]) + "};");
    q.decl(tn + " " + r + "[" + fm_num(slots) + "];");
    q.decl("void " + f + "(" + tn + " x, unsigned char i)");
    q.decl("{");
    for (int k = 0; k < slots; k++) {
        std::string at = "    " + r + "[" + fm_num(k) + "] = ";
        long lit = rng.below(0x8000), bv = rng.below(256);
        long v = 0;
        // the frame holds each literal: a structure's size at most, or an array's
        q.frame_bytes += 3 * dt_bytes(t);
        switch (rng.below(7)) {
        case 0:
            q.decl(at + "(" + tn + "){x} ^ " + fm_num(lit) + ";");
            v = xv ^ lit;
            break;
        case 1:
            if (rng.chance(50)) {
                q.decl(at + "(" + st + "){.b = " + fm_num(bv) + ", .a = x}.a;");
                v = xv;
            } else {
                q.decl(at + "(" + st + "){x, i}.b + " + fm_num(bv) + ";");
                v = iv + bv;
            }
            break;
        case 2:
            q.decl("    { " + st + " *p = &(" + st + "){x, " + fm_num(bv) + "}; p->a ^= " + fm_num(lit) + "; " +
                   r + "[" + fm_num(k) + "] = p->a; }");
            v = xv ^ lit;
            break;
        case 3: {
            long a0 = fm_value(rng, t), a2 = fm_value(rng, t);
            q.decl(at + "((" + tn + "[]){" + fm_literal(t, a0) + ", x, " + fm_literal(t, a2) + "})[i];");
            v = iv == 0 ? a0 : iv == 1 ? xv : a2;
            break;
        }
        case 4:
            if (rng.chance(50)) {
                q.decl(at + gp + "->a ^ " + gp + "->b;");
                v = g1 ^ g2;
            } else {
                q.decl(at + ga + "[i];");
                v = gav[iv];
            }
            break;
        case 5:
            q.decl("    { " + st + " s; s = (" + st + "){x, i}; " + r + "[" + fm_num(k) + "] = s.a ^ s.b; }");
            v = xv ^ iv;
            break;
        default:
            q.decl("    { unsigned char j, n = 0; for (j = 0; j < 3; j++) { " + st + " *p = &(" + st +
                   "){x, j}; p->b += " + fm_num(bv) + "; n += p->b; } " + r + "[" + fm_num(k) + "] = n; }");
            v = ((bv % 256) * 3 + 3) & 0xFF;
            break;
        }
        q.expect(r, k * dt_bytes(t), t, v, r + "[" + fm_num(k) + "]");
    }
    q.decl("}");
    q.line(f + "(" + fm_literal(t, xv) + ", " + fm_num(iv) + ");");
}

// _Bool objects: stores of values of any integer type (256 in an int is
// true), of comparisons and logical operators, their use as conditions
// and in arithmetic, increments, decrements and compound assignments
// (each leaves 0 or 1; b++ and b-- give the value b had), through an
// index with side effects too, and a _Bool bit-field beside a plain one.
void fm_bool(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small);
    std::string tn = fm_name(t), b = q.id("b"), x = q.id("x"), y = q.id("y"), r = q.id("r"), n = q.id("n"),
                bf = q.id("bf");
    int count = q.small ? 2 : 4, slots = q.small ? 2 : 4;
    q.decl("_Bool " + b + "[" + fm_num(count) + "];");
    q.decl(tn + " " + x + ", " + y + ";");
    q.decl("unsigned char " + n + ", " + r + "[" + fm_num(slots) + "];");
    q.decl("struct { unsigned char g : 3; _Bool f : 1; } " + bf + ";");
    long xv = fm_value(rng, t), yv = rng.chance(20) ? xv : fm_value(rng, t);
    q.line(x + " = " + fm_literal(t, xv) + ";");
    q.line(y + " = " + fm_literal(t, yv) + ";");
    std::vector<long> bv(count), rv(slots, 0);
    for (int k = 0; k < count; k++) {
        bv[k] = rng.below(2);
        q.line(b + "[" + fm_num(k) + "] = " + fm_num(bv[k]) + ";");
    }
    for (int s = 0; s < slots; s++)
        q.line(r + "[" + fm_num(s) + "] = 0;");
    long nv = 0, fv = 0, gv = rng.below(8);
    q.line(n + " = 0;");
    q.line(bf + ".g = " + fm_num(gv) + ";");
    q.line(bf + ".f = 0;");
    int ops = 4 + (int)rng.below(6);
    for (int o = 0; o < ops; o++) {
        int k = (int)rng.below(count), s = (int)rng.below(slots), j = (int)rng.below(count);
        std::string bk = b + "[" + fm_num(k) + "]", rs = r + "[" + fm_num(s) + "]";
        long lit = rng.below(5);
        switch (rng.below(9)) {
        case 0:
            q.line(bk + " = " + (rng.chance(50) ? x : y) + ";");
            bv[k] = (q.body.back().find(x) != std::string::npos ? xv : yv) != 0;
            break;
        case 1: {
            std::string op = rng.pick(std::vector<std::string>{"&&", "||", "<", ">=", "==", "!="});
            q.line(bk + " = " + x + " " + op + " " + y + ";");
            bv[k] = op == "&&" ? (xv && yv) : op == "||" ? (xv || yv) : fm_compare(op, xv, yv);
            break;
        }
        case 2:
            q.line("if (" + bk + ") " + rs + " += " + fm_num(lit + 1) + "; else " + rs + " ^= 0x10;");
            rv[s] = (bv[k] ? rv[s] + lit + 1 : rv[s] ^ 0x10) & 0xFF;
            break;
        case 3:
            q.line(rs + " = " + bk + " + " + b + "[" + fm_num(j) + "] * 2 + !" + bk + " * 4;");
            rv[s] = bv[k] + bv[j] * 2 + !bv[k] * 4;
            break;
        case 4: {
            static const char *const ops[] = {"+=", "-=", "*=", "&=", "|=", "^=", "<<="};
            std::string op = ops[rng.below(7)];
            q.line(bk + " " + op + " " + fm_num(lit) + ";");
            long c = bv[k];
            long v = op == "+=" ? c + lit : op == "-=" ? c - lit : op == "*=" ? c * lit : op == "&=" ? (c & lit)
                   : op == "|=" ? (c | lit) : op == "^=" ? (c ^ lit) : c << lit;
            bv[k] = v != 0;
            break;
        }
        case 5: {
            int form = (int)rng.below(4);
            static const char *const pre[] = {"", "", "++", "--"}, *const post[] = {"++", "--", "", ""};
            q.line(rs + " = " + pre[form] + bk + post[form] + ";");
            long old = bv[k];
            bv[k] = form == 0 || form == 2 ? 1 : !old;
            rv[s] = form < 2 ? old : bv[k];
            break;
        }
        case 6: {
            if (nv >= count) {
                q.line(n + " = 0;");
                nv = 0;
            }
            std::string op = rng.pick(std::vector<std::string>{"+=", "^=", "&="});
            q.line(b + "[" + n + "++] " + op + " " + fm_num(lit) + ";");
            long c = bv[nv];
            bv[nv] = (op == "+=" ? c + lit : op == "^=" ? (c ^ lit) : (c & lit)) != 0;
            nv++;
            break;
        }
        case 7:
            q.line(bf + ".f = " + (rng.chance(50) ? x : bk) + ";");
            fv = (q.body.back().find(x) != std::string::npos ? xv : bv[k]) != 0;
            if (rng.chance(50)) {
                q.line(bf + ".f" + (rng.chance(50) ? "++" : "--") + ";");
                fv = q.body.back().find("++") != std::string::npos ? 1 : !fv;
            }
            break;
        default:
            q.line("while (" + bk + ") { " + bk + " = 0; " + rs + "++; }");
            rv[s] = (rv[s] + bv[k]) & 0xFF;
            bv[k] = 0;
            break;
        }
    }
    for (int k = 0; k < count; k++)
        q.expect(b, k, T_UC, bv[k], b + "[" + fm_num(k) + "]");
    for (int s = 0; s < slots; s++)
        q.expect(r, s, T_UC, rv[s], r + "[" + fm_num(s) + "]");
    q.expect(n, 0, T_UC, nv);
    q.expect(bf, 0, T_UC, gv | fv << 3, bf);
}

// Designated initialisers of a structure of a nested structure, an array
// and a union, in any order, named again (the later value wins; a list of
// its own replaces a part whole, a designator into a part changes only what
// it names), values after a designated one going on in its part, a union's
// member past the first; a global, an array of two, and an automatic object
// copied out (one of its values a parameter).
void fm_designated(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small);
    unsigned tb = dt_bytes(t), nb = 2, wb = q.small || t != T_ULONG ? 2 : 4;
    std::string tn = fm_name(t), sn = "struct " + q.id("n"), ss = "struct " + q.id("s"), un = "union " + q.id("u"),
                g = q.id("g"), a = q.id("a"), l = q.id("l"), f = q.id("f");
    q.decl(sn + " { " + tn + " x; unsigned char y; };");
    q.decl(un + " { unsigned char c; " + (wb == 2 ? "unsigned int" : "unsigned long") + " w; };");
    q.decl(ss + " { unsigned char a; unsigned char b[" + fm_num(nb) + "]; " + sn + " n; " + un + " u; };");
    // the leaves: name, offset, type; the parts (n, b, u) by their range
    struct leaf { std::string path; unsigned at; dt_type type; };
    unsigned n_at = 1 + nb, u_at = n_at + tb + 1, size = u_at + wb;
    std::vector<leaf> leaves = {{".a", 0, T_UC}};
    for (unsigned k = 0; k < nb; k++)
        leaves.push_back({".b[" + fm_num(k) + "]", 1 + k, T_UC});
    leaves.push_back({".n.x", n_at, t});
    leaves.push_back({".n.y", n_at + tb, T_UC});
    auto put = [](std::vector<long> &bytes, unsigned at, unsigned n, long v) {
        for (unsigned k = 0; k < n; k++)
            bytes[at + k] = ((unsigned long)v >> (8 * k)) & 0xFF;
    };
    // one structure's list, and its bytes; `param`: one value may be x
    auto make = [&](std::vector<long> &bytes, bool param, long xv) {
        bytes.assign(size, 0);
        std::string list;
        int entries = 2 + (int)rng.below(q.small ? 3 : 5);
        bool used_x = false;
        auto value = [&](dt_type vt, long &v) {
            if (param && !used_x && vt == t && rng.chance(40)) {
                used_x = true;
                v = dt_convert(t, xv);
                return std::string("x");
            }
            v = fm_value(rng, vt);
            return fm_literal(vt, v);
        };
        for (int e = 0; e < entries; e++) {
            long v = 0, w = 0;
            std::string text;
            switch (rng.below(6)) {
            case 0: {   // a leaf
                const leaf &lf = leaves[rng.below((unsigned)leaves.size())];
                text = lf.path + " = " + value(lf.type, v);
                put(bytes, lf.at, dt_bytes(lf.type), v);
                break;
            }
            case 1: {   // a value after a designated one goes on in its part
                if (rng.chance(50)) {
                    text = ".n.x = " + value(t, v);
                    text += ", " + value(T_UC, w);
                    put(bytes, n_at, tb, v);
                    put(bytes, n_at + tb, 1, w);
                } else {
                    unsigned k = rng.below(nb - 1);
                    text = ".b[" + fm_num(k) + "] = " + value(T_UC, v);
                    text += ", " + value(T_UC, w);
                    put(bytes, 1 + k, 1, v);
                    put(bytes, 2 + k, 1, w);
                }
                break;
            }
            case 2: {   // n given whole: the rest of it zero
                put(bytes, n_at, tb + 1, 0);
                if (rng.chance(50)) {
                    text = ".n = {.y = " + value(T_UC, w) + "}";
                    put(bytes, n_at + tb, 1, w);
                } else {
                    text = ".n = {" + value(t, v) + "}";
                    put(bytes, n_at, tb, v);
                }
                break;
            }
            case 3: {   // b given whole, out of order
                put(bytes, 1, nb, 0);
                unsigned k = rng.below(nb);
                text = ".b = {[" + fm_num(k) + "] = " + value(T_UC, v);
                text += ", [0] = " + value(T_UC, w) + "}";
                put(bytes, 1 + k, 1, v);
                put(bytes, 1, 1, w);
                break;
            }
            default: {   // the union: a member, its other bytes zero
                put(bytes, u_at, wb, 0);
                bool wide = rng.chance(60);
                dt_type ut = wide ? (wb == 2 ? T_UINT : T_ULONG) : T_UC;
                std::string m = wide ? "w" : "c";
                text = rng.chance(50) ? ".u." + m + " = " + value(ut, v) : ".u = {." + m + " = " + value(ut, v) + "}";
                put(bytes, u_at, dt_bytes(ut), v);
                break;
            }
            }
            list += (e ? ", " : "") + text;
        }
        return "{" + list + "}";
    };
    // (a chip of a few dozen bytes: the automatic object only); the
    // global and the array mostly constant ones (a third of the programs
    // keep 16 bytes of bank 0, where the initial values of RAM lie), copied
    // into RAM, of the array one of its elements
    std::vector<long> gb, ab0, ab1, lb;
    std::string gr = q.id("gr"), ar = q.id("ar");
    long copied = rng.below(2);
    if (!q.small) {
        q.decl(std::string(rng.chance(30) ? "" : "const ") + ss + " " + g + " = " + make(gb, false, 0) + ";");
        std::string l0 = make(ab0, false, 0);
        std::string l1 = make(ab1, false, 0);
        q.decl("const " + ss + " " + a + "[2] = {[1] = " + l1 + ", [0] = " + l0 + "};");
        q.decl(ss + " " + gr + ", " + ar + ";");
        q.line(gr + " = " + g + ";");
        q.line(ar + " = " + a + "[" + fm_num(copied) + "];");
    }
    long xv = fm_value(rng, t);
    q.decl(ss + " " + l + ";");
    q.decl("void " + f + "(" + tn + " x)");
    q.decl("{");
    q.frame_bytes = 2 * size + tb;   // v, its copy's and x
    q.decl("    " + ss + " v = " + make(lb, true, xv) + ";");
    q.decl("    " + l + " = v;");
    q.decl("}");
    q.line(f + "(" + fm_literal(t, xv) + ");");
    for (unsigned k = 0; k < size; k++) {
        q.expect(l, k, T_UC, lb[k], l + " byte " + fm_num(k));
        if (!q.small) {
            q.expect(gr, k, T_UC, gb[k], gr + " byte " + fm_num(k));
            q.expect(ar, k, T_UC, (copied ? ab1 : ab0)[k], ar + " byte " + fm_num(k));
        }
    }
}

// Bit-fields wider than a byte beside narrow ones, of int, short long and
// long, in an array of structures reached by a constant index, a variable
// index and a pointer: stores, ++ and --, compound assignments, and forms
// whose value is used (a store, a step, a compound assignment, a read in
// wider arithmetic). A field of 8 bits or less lies in its byte (a new one
// when it does not fit the bits left); a wider one goes on from the
// running bit, within four bytes. A field's value has its declared type
// when it is wider than a byte, else it is an unsigned char. A structure
// takes 8 bytes at most (past that, a narrow field's step whose value is
// used through a variable index is refused, 712), 4 on a small chip, whose
// fields, operand and values are of int. Every byte of the array is
// checked.
void fm_bitfield_wide(fm_instance &q)
{
    dt_rng &rng = q.rng;
    int nfields = 2 + (int)rng.below(q.small ? 2 : 3);
    std::vector<int> width, pos;
    std::vector<dt_type> type;   // of the field's value
    std::vector<std::string> declared;
    int run = 0, bits = 0;
    bool wide = false;
    for (int k = 0; k < nfields; k++) {
        static const struct { const char *name; dt_type t; int bits; } kinds[] = {
            {"unsigned", T_UINT, 16}, {"unsigned short long", T_U24, 24}, {"unsigned long", T_ULONG, 32}};
        const auto &kind = kinds[rng.below(q.small ? 1 : 3)];
        int w = rng.chance(60) || (k == nfields - 1 && !wide) ? 9 + (int)rng.below((unsigned)kind.bits - 8)
                                                                : 1 + (int)rng.below(8);
        if (w > 8 && bits + w > 32)
            w = 32 - bits;
        if (bits && w <= 8 && bits + w > 8) {
            run++;
            bits = 0;
        }
        if (k && run * 8 + bits + w > (q.small ? 32 : 64)) {
            nfields = k;
            break;
        }
        wide = wide || w > 8;
        width.push_back(w);
        pos.push_back(run * 8 + bits);
        type.push_back(w > 8 ? kind.t : T_UC);
        declared.push_back(kind.name);
        bits += w;
        run += bits / 8;
        bits %= 8;
    }
    unsigned size = (unsigned)(run + (bits ? 1 : 0));
    int count = 2;
    std::string s = q.id("s"), a = q.id("a"), p = q.id("p"), i = q.id("i"), v = q.id("v"), r = q.id("r");
    std::string decl = "struct " + s + " {";
    for (int k = 0; k < nfields; k++)
        decl += " " + declared[k] + " f" + fm_num(k) + ":" + fm_num(width[k]) + ";";
    q.decl(decl + " } " + a + "[" + fm_num(count) + "], *" + p + ";");
    q.decl("unsigned char " + i + ";");
    int slots = q.small ? 2 : 3;
    dt_type vt = q.small ? T_UINT : T_ULONG;
    q.decl(fm_name(vt) + " " + v + ";");
    q.decl(fm_name(vt) + " " + r + "[" + fm_num(slots) + "];");
    std::vector<std::vector<long>> field(count, std::vector<long>(nfields, 0));
    long iv = rng.below(count), pv = rng.below(count), vv = dt_convert(vt, (long)(rng.next() & 0xFFFFFFFF));
    q.line(i + " = " + fm_num(iv) + ";");
    q.line(p + " = &" + a + "[" + fm_num(pv) + "];");
    q.line(v + " = " + fm_literal(vt, vv) + ";");
    auto mask_of = [&](int k) { return (long)((1UL << width[k]) - 1); };
    for (int e = 0; e < count; e++)
        for (int k = 0; k < nfields; k++)
            if (rng.chance(80)) {
                field[e][k] = (long)(rng.next() & 0xFFFFFFFF) & mask_of(k);
                q.line(a + "[" + fm_num(e) + "].f" + fm_num(k) + " = " + fm_literal(T_ULONG, field[e][k]) + ";");
            }
    int results = 0;
    int ops = 3 + (int)rng.below(5);
    for (int n = 0; n < ops; n++) {
        int k = (int)rng.below(nfields);
        unsigned how = rng.below(3);
        int e = how == 0 ? (int)rng.below(count) : how == 1 ? (int)iv : (int)pv;
        std::string at = (how == 0 ? a + "[" + fm_num(e) + "]." : how == 1 ? a + "[" + i + "]." : p + "->") +
                         "f" + fm_num(k);
        long &fv = field[e][k];
        long mask = mask_of(k);
        dt_type ft = type[k], rt;
        bool var = rng.chance(40);
        long operand = var ? vv : rng.below(20);
        std::string otext = var ? v : fm_num(operand);
        dt_type ot = var ? vt : T_INT;
        long result = 0;
        if (results < slots && rng.chance(40)) {
            std::string target = r + "[" + fm_num(results) + "]";
            long got = 0;
            switch (unsigned how = rng.below(5)) {
            case 0: case 1: case 2:
                got = fm_field_value(q, how, target, at, fv, mask, ft, operand, otext);
                break;
            case 3:
                fm_arith("+", ft, fv, ot, operand, rt, result);
                fv = result & mask;
                got = fv;
                q.line(target + " = (" + at + " += " + otext + ");");
                break;
            default:
                fm_arith("*", ft, fv, T_INT, 3, rt, result);
                fm_arith("+", rt, result, ot, operand, rt, got);
                q.line(target + " = " + at + " * 3 + " + otext + ";");
                break;
            }
            q.expect(r, dt_bytes(vt) * results, vt, dt_convert(vt, got), target);
            results++;
            continue;
        }
        fm_field_change(q, at, fv, mask, ft, ot, operand, otext, 5);
    }
    for (int e = 0; e < count; e++)
        for (unsigned b = 0; b < size; b++) {
            long byte = 0;
            for (int k = 0; k < nfields; k++)
                for (int bit = 0; bit < width[k]; bit++)
                    if ((pos[k] + bit) / 8 == (int)b && ((field[e][k] >> bit) & 1))
                        byte |= 1L << ((pos[k] + bit) % 8);
            q.expect(a, e * size + b, T_UC, byte, a + "[" + fm_num(e) + "] byte " + fm_num(b));
        }
}

// ---------------------------------------------------------------------------
// control flow, side effects inside expressions, structures by value,
// pointer arithmetic
// ---------------------------------------------------------------------------
// A value of a type that a few sums of small numbers keep inside a signed
// type of 16 bits or more (the byte types wrap by conversion, which is
// defined).
long fm_small(dt_rng &rng, dt_type t)
{
    if (!dt_signed(t) || dt_bits(t) == 8)
        return fm_value(rng, t);
    return (long)rng.below(201) - 100;
}

// The families below draw from a stream of the instance's own that is no
// shifted copy of another instance's (the streams of the instances start a
// fixed step apart).
void fm_stir(fm_instance &q)
{
    q.rng.state = q.rng.next() * 0xD6E8FEB86659FD93ull;
}

// a OP b (a comparison) on values of two types, brought to their common type.
long fm_compare_mixed(const std::string &op, dt_type ta, long a, dt_type tb, long b)
{
    dt_type t = dt_common(ta, tb);
    return fm_compare(op, dt_convert(t, a), dt_convert(t, b));
}

// Control flow: a backward goto that counts and a forward one that skips;
// do/while and while loops whose continue skips the rest of the body;
// nested loops left early by break and by a goto or a flag out of both; a
// function whose static autos keep their values from call to call; a
// switch in a loop on a signed selector of negative values, its default
// among the cases and arms falling through; a goto into a loop's body; a
// switch whose cases lie inside a loop of its first arm; counters of every
// width stepped across the edges of their bytes by a do/while whose test
// has a side effect; break and continue inside switches, nested too, in a
// loop.
void fm_flow(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    unsigned parts = 0;
    while (!parts)
        for (unsigned k = 0; k < 9; k++)
            if (rng.chance(q.small ? 20 : 40))
                parts |= 1u << k;
    if (q.small)   // one part: a chip of a few dozen bytes
        for (unsigned k = 0; k < 9; k++)
            if (parts >> k & 1) {
                parts = 1u << k;
                break;
            }
    if (parts & 1) {   // goto backward and forward
        dt_type t = fm_type(rng, q.small);
        std::string g = q.id("g"), k = q.id("k");
        long kv = 1 + rng.below(6), gv = fm_small(rng, t), a = 1 + rng.below(100), l = (long)rng.below(351) - 50,
             x = 1 + rng.below(127);
        q.decl(fm_name(t) + " " + g + ";");
        q.decl("unsigned char " + k + ";");
        q.line(k + " = " + fm_num(kv) + ";");
        q.line(g + " = " + fm_literal(t, gv) + ";");
        q.line(q.id("back") + ":");
        q.line(g + " += " + fm_num(a) + ";");
        q.line("if (--" + k + " != 0)");
        q.line("    goto " + q.id("back") + ";");
        q.line("if (" + g + " > " + fm_num(l) + ")");
        q.line("    goto " + q.id("skip") + ";");
        q.line(g + " ^= " + fm_num(x) + ";");
        q.line(q.id("skip") + ":");
        q.line(g + " += 1;");
        for (long n = 0; n < kv; n++)
            gv = dt_convert(t, gv + a);
        if (!fm_compare_mixed(">", t, gv, T_INT, l))
            gv = dt_convert(t, dt_convert(dt_promote(t), gv) ^ x);
        q.expect(g, 0, t, gv + 1);
        q.expect(k, 0, T_UC, 0);
    }
    if (parts & 2) {   // continue in do/while and in while
        dt_type t = fm_type(rng, q.small);
        std::string i = q.id("i"), s = q.id("s");
        long sv = fm_small(rng, t), m = rng.pick(std::vector<long>{1, 2, 3}), f = 1 + rng.below(20),
             n = 2 + rng.below(7);
        bool plain = rng.chance(40);
        q.decl("unsigned char " + i + ";");
        q.decl(fm_name(t) + " " + s + ";");
        q.line(i + " = 0;");
        q.line(s + " = " + fm_literal(t, sv) + ";");
        q.line(plain ? "while (" + i + " < " + fm_num(n) + ") {" : "do {");
        q.line("    " + i + "++;");
        q.line("    if ((" + i + " & " + fm_num(m) + ") == 0)");
        q.line("        continue;");
        q.line("    " + s + " += " + i + " * " + fm_num(f) + ";");
        q.line(plain ? "}" : "} while (" + i + " < " + fm_num(n) + ");");
        long iv = 0;
        do {
            iv++;
            if ((iv & m) == 0)
                continue;
            sv = dt_convert(t, sv + iv * f);
        } while (iv < n);
        q.expect(s, 0, t, sv);
        q.expect(i, 0, T_UC, iv);
    }
    if (parts & 4) {   // nested loops left early
        dt_type t = fm_type(rng, q.small);
        std::string i = q.id("ni"), j = q.id("nj"), f = q.id("f"), stop = q.id("stop");
        long a = 2 + rng.below(4), b = 2 + rng.below(4), d = rng.below(4), s = rng.below((unsigned)(a * b + 3)),
             fv = fm_small(rng, t);
        bool by_goto = rng.chance(50);
        q.decl("unsigned char " + i + ", " + j + (by_goto ? "" : ", " + stop) + ";");
        q.decl(fm_name(t) + " " + f + ";");
        q.line(f + " = " + fm_literal(t, fv) + ";");
        if (!by_goto)
            q.line(stop + " = 0;");
        q.line("for (" + i + " = 0; " + i + " < " + fm_num(a) + "; " + i + "++) {");
        q.line("    for (" + j + " = 0; " + j + " < " + fm_num(b) + "; " + j + "++) {");
        q.line("        if (" + j + " > " + i + " + " + fm_num(d) + ")");
        q.line("            break;");
        q.line("        if (" + i + " * " + fm_num(b) + " + " + j + " == " + fm_num(s) + ")");
        q.line(by_goto ? "            goto " + q.id("out") + ";" : "        { " + stop + " = 1; break; }");
        q.line("        " + f + " += (" + i + " ^ " + j + ") + 1;");
        q.line("    }");
        if (!by_goto) {
            q.line("    if (" + stop + ")");
            q.line("        break;");
        }
        q.line("    " + f + " ^= " + i + ";");
        q.line("}");
        if (by_goto)
            q.line(q.id("out") + ":");
        q.line(f + " += 2;");
        long iv = 0, jv = 0;
        bool out = false;
        for (iv = 0; iv < a && !out; iv++) {
            for (jv = 0; jv < b; jv++) {
                if (jv > iv + d)
                    break;
                if (iv * b + jv == s) {
                    out = true;
                    break;
                }
                fv = dt_convert(t, fv + ((iv ^ jv) + 1));
            }
            if (out)
                break;
            fv = dt_convert(t, dt_convert(dt_promote(t), fv) ^ iv);
        }
        q.expect(f, 0, t, fv + 2);
        q.expect(i, 0, T_UC, iv);
        q.expect(j, 0, T_UC, jv);
    }
    if (parts & 8) {   // static autos
        dt_type t = fm_type(rng, q.small);
        std::string st = q.id("st"), r = q.id("sr");
        long acc = fm_small(rng, t);
        int calls = q.small ? 2 : 3;
        q.decl(fm_name(t) + " " + r + "[" + fm_num(calls) + "];");
        q.decl(fm_name(t) + " " + st + "(" + fm_name(t) + " v)");
        q.decl("{");
        q.decl("    static " + fm_name(t) + " acc = " + fm_literal(t, acc) + ";");
        q.decl("    static unsigned char n;");
        q.decl("    acc += v;");
        q.decl("    n++;");
        q.decl("    return acc + n;");
        q.decl("}");
        for (int c = 0; c < calls; c++) {
            long v = fm_small(rng, t);
            q.line(r + "[" + fm_num(c) + "] = " + st + "(" + fm_literal(t, v) + ");");
            acc = dt_convert(t, acc + v);
            q.expect(r, c * dt_bytes(t), t, acc + c + 1, r + "[" + fm_num(c) + "]");
        }
    }
    if (parts & 32) {   // a goto into a loop's body
        dt_type t = fm_type(rng, q.small);
        std::string i = q.id("gi"), s = q.id("gs");
        long iv = rng.below(3), sv = fm_small(rng, t), n = 2 + rng.below(7), f = 1 + rng.below(30),
             x = 1 + rng.below(8);
        q.decl("unsigned char " + i + ";");
        q.decl(fm_name(t) + " " + s + ";");
        q.line(i + " = " + fm_num(iv) + ";");
        q.line(s + " = " + fm_literal(t, sv) + ";");
        q.line("goto " + q.id("in") + ";");
        q.line("while (" + i + " < " + fm_num(n) + ") {");
        q.line("    " + s + " += " + i + " * " + fm_num(f) + ";");
        q.line(q.id("in") + ":");
        q.line("    " + i + "++;");
        q.line("    if (" + i + " == " + fm_num(x) + ")");
        q.line("        continue;");
        q.line("    " + s + " ^= " + i + ";");
        q.line("}");
        for (bool first = true;; first = false) {
            if (!first) {
                if (!(iv < n))
                    break;
                sv = dt_convert(t, sv + iv * f);
            }
            iv++;
            if (iv == x)
                continue;
            sv = dt_convert(t, dt_convert(dt_promote(t), sv) ^ iv);
        }
        q.expect(i, 0, T_UC, iv);
        q.expect(s, 0, t, sv);
    }
    if (parts & 64) {   // cases inside a loop of the switch's arm (a copy unrolled by four)
        dt_type t = q.small ? T_UC : fm_type(rng, false);
        int len = q.small ? 5 : 6 + (int)rng.below(7);
        long count = 1 + rng.below((unsigned)len), fill = fm_value(rng, t);
        std::string src = q.id("src"), dst = q.id("dst"), to = q.id("to"), from = q.id("from"), n = q.id("dn"),
                    c = q.id("dc");
        q.decl(fm_name(t) + " " + src + "[" + fm_num(len) + "], " + dst + "[" + fm_num(len) + "], *" + to + ", *" +
               from + ";");
        q.decl("unsigned char " + n + ", " + c + ";");
        std::vector<long> sv(len);
        for (int k = 0; k < len; k++) {
            sv[k] = fm_value(rng, t);
            q.line(src + "[" + fm_num(k) + "] = " + fm_literal(t, sv[k]) + ";");
        }
        q.line("for (" + to + " = " + dst + "; " + to + " < " + dst + " + " + fm_num(len) + ";)");
        q.line("    *" + to + "++ = " + fm_literal(t, fill) + ";");
        q.line(c + " = " + fm_num(count) + ";");
        q.line(to + " = " + dst + ";");
        q.line(from + " = " + src + ";");
        q.line(n + " = (" + c + " + 3) / 4;");
        q.line("switch (" + c + " % 4) {");
        q.line("case 0: do { *" + to + "++ = *" + from + "++;");
        q.line("case 3:      *" + to + "++ = *" + from + "++;");
        q.line("case 2:      *" + to + "++ = *" + from + "++;");
        q.line("case 1:      *" + to + "++ = *" + from + "++;");
        q.line("        } while (--" + n + " > 0);");
        q.line("}");
        for (int k = 0; k < len; k++) {   // (the source too: its bytes count in the room the instance takes)
            q.expect(dst, (unsigned)k * dt_bytes(t), t, k < count ? sv[k] : fill, dst + "[" + fm_num(k) + "]");
            q.expect(src, (unsigned)k * dt_bytes(t), t, sv[k], src + "[" + fm_num(k) + "]");
        }
        q.expect(n, 0, T_UC, 0);
    }
    if (parts & 128) {   // counters of every width stepped across byte boundaries, continue before a test with a side effect
        dt_type t = q.small ? rng.pick(std::vector<dt_type>{T_INT, T_UINT}) : (dt_type)(T_INT + rng.below(6));
        static const long edges[] = {0, 0x100, 0x8000, 0x10000, 0x800000, 0x1000000, 0x7FFFFFFF};
        long edge;
        do
            edge = edges[rng.below(sizeof edges / sizeof edges[0])];
        while (edge + 8 > dt_max(t) + 1 && edge != 0);
        if (dt_signed(t) && rng.chance(50))
            edge = -edge;
        if (edge - 8 < dt_min(t))
            edge = dt_min(t) + 8;
        if (edge + 8 > dt_max(t))
            edge = dt_max(t) - 8;
        long from = edge - 1 - (long)rng.below(4), to = edge + 1 + (long)rng.below(4);
        bool down = rng.chance(50);
        std::string l = q.id("cl"), s = q.id("cs"), n = q.id("cn");
        q.decl(fm_name(t) + " " + l + ";");
        q.decl("unsigned char " + s + ", " + n + ";");
        q.line(s + " = 0;");
        q.line(n + " = 0;");
        q.line(l + " = " + fm_literal(t, down ? to : from) + ";");
        q.line("do {");
        q.line("    if (((unsigned char)" + l + " & 3) == 1)");
        q.line("        continue;");
        q.line("    " + s + " = " + s + " * 3 + (unsigned char)(" + l + " >> 8);");
        q.line("} while (" + n + "++, " + (down ? "--" : "++") + l + " != " + fm_literal(t, down ? from : to) + ");");
        long lv = down ? to : from, sv = 0, nv = 0;
        do {
            if ((lv & 3) == 1)
                continue;
            sv = (sv * 3 + ((dt_convert(t, lv) >> 8) & 0xFF)) & 0xFF;
        } while (nv++, (lv += down ? -1 : 1) != (down ? from : to));
        q.expect(l, 0, t, lv);
        q.expect(s, 0, T_UC, sv);
        q.expect(n, 0, T_UC, nv);
    }
    if (parts & 256) {   // break and continue inside switches inside a loop, a switch nested in an arm
        std::string i = q.id("wi"), x = q.id("wx"), s = q.id("ws");
        long n = 4 + rng.below(5), xv = rng.below(256);
        q.decl("unsigned char " + i + ", " + x + ";");
        q.decl("unsigned int " + s + ";");
        // an arm's statements: add k, continue, break, break when bit k of x
        // is set, a nested switch on i ^ k2 whose first case adds and
        // continues the loop, second adds and leaves the nested switch
        enum { ADD, CONT, BRK, CONDBRK, INNER };
        struct stmt {
            int kind;
            long k, k2, c1, c2;
        };
        struct arm {
            long label;
            bool deflt;
            std::vector<stmt> body;
        };
        int arms = 2 + (int)rng.below(4), deflt = rng.chance(70) ? (int)rng.below(arms) : -1;
        std::vector<arm> list;
        std::set<long> used;
        for (int a = 0; a < arms; a++) {
            long label;
            do
                label = rng.below((unsigned)n + 2);
            while (!used.insert(label).second);
            arm r{label, a == deflt, {}};
            int stmts = 1 + (int)rng.below(3);
            for (int k = 0; k < stmts; k++) {
                stmt st{(int)rng.below(5), 1 + (long)rng.below(90), (long)rng.below(8), (long)rng.below(8),
                        (long)rng.below(8)};
                if (st.kind == INNER && st.c1 == st.c2)
                    st.c2 = st.c1 ^ 1;
                r.body.push_back(st);
                if (st.kind == CONT || st.kind == BRK)
                    break;   // (nothing after them is reached)
            }
            list.push_back(r);
        }
        q.line(x + " = " + fm_num(xv) + ";");
        q.line(s + " = 0;");
        q.line("for (" + i + " = 0; " + i + " < " + fm_num(n) + "; " + i + "++) {");
        q.line("    switch (" + i + ") {");
        for (const arm &a : list) {
            q.line("    case " + fm_num(a.label) + ":");
            if (a.deflt)
                q.line("    default:");
            for (const stmt &st : a.body)
                switch (st.kind) {
                case ADD: q.line("        " + s + " += " + fm_num(st.k) + ";"); break;
                case CONT: q.line("        continue;"); break;
                case BRK: q.line("        break;"); break;
                case CONDBRK: q.line("        if (" + x + " & " + fm_num(1L << st.k2) + ")"); q.line("            break;"); break;
                default:
                    q.line("        switch (" + i + " ^ " + fm_num(st.k2) + ") {");
                    q.line("        case " + fm_num(st.c1) + ":");
                    q.line("            " + s + " += " + fm_num(st.k) + ";");
                    q.line("            continue;");
                    q.line("        case " + fm_num(st.c2) + ":");
                    q.line("            " + s + " ^= " + fm_num(st.k) + ";");
                    q.line("            break;");
                    q.line("        default:");
                    q.line("            " + s + " += 1;");
                    q.line("        }");
                }
        }
        q.line("    }");
        q.line("    " + s + " += 101;");
        q.line("}");
        long sv = 0;
        for (long iv = 0; iv < n; iv++) {
            int at = -1;
            for (int a = 0; a < arms && at < 0; a++)
                if (list[a].label == iv)
                    at = a;
            if (at < 0)
                at = deflt >= 0 ? deflt : arms;
            bool cont = false, out = false;
            for (int a = at; a < arms && !cont && !out; a++)
                for (const stmt &st : list[a].body) {
                    if (st.kind == ADD)
                        sv += st.k;
                    else if (st.kind == CONT)
                        cont = true;
                    else if (st.kind == BRK)
                        out = true;
                    else if (st.kind == CONDBRK)
                        out = xv >> st.k2 & 1;
                    else if ((iv ^ st.k2) == st.c1) {
                        sv += st.k;
                        cont = true;
                    } else if ((iv ^ st.k2) == st.c2)
                        sv ^= st.k;
                    else
                        sv += 1;
                    sv &= 0xFFFF;
                    if (cont || out)
                        break;
                }
            if (!cont)
                sv = (sv + 101) & 0xFFFF;
        }
        q.expect(s, 0, T_UINT, sv);
    }
    if (parts & 16) {   // a switch in a loop on negative values
        dt_type st = rng.pick(q.small ? std::vector<dt_type>{T_SC, T_INT} : std::vector<dt_type>{T_SC, T_INT, T_LONG});
        long m = st == T_SC ? 1 : st == T_INT ? 300 : 70000, k = st == T_LONG ? (long)rng.below(400000) : (long)rng.below(6);
        long n = 3 + rng.below(q.small ? 3 : 6);
        std::string i = q.id("si"), y = q.id("y");
        std::string sel = st == T_SC ? "(signed char)(" + i + " - " + fm_num(k) + ")"
                          : st == T_INT ? i + " * 300 - " + fm_num(k)
                                        : i + " * 70000L - " + fm_num(k) + "L";
        q.decl("unsigned char " + i + ", " + y + ";");
        struct arm {
            std::vector<long> labels;
            bool deflt = false;
            int action;
            long operand;
            bool brk;
        };
        int arms = 3 + (int)rng.below(3), deflt = (int)rng.below(arms);
        std::set<long> used;
        std::vector<arm> list(arms);
        for (int a = 0; a < arms; a++) {
            list[a].deflt = a == deflt;
            int labels = a == deflt ? (int)rng.below(2) : 1 + (int)rng.below(2);
            for (int l = 0; l < labels; l++) {
                long v = rng.chance(80)        ? (long)rng.below((unsigned)n) * m - k
                         : st == T_SC ? -20 - (long)rng.below(100)
                                      : -1000 - (long)rng.below(1000);   // a label never met
                if (used.insert(v).second)
                    list[a].labels.push_back(v);
            }
            list[a].action = (int)rng.below(3);
            list[a].operand = 1 + rng.below(60);
            list[a].brk = rng.chance(55);
        }
        q.line(y + " = 0;");
        q.line("for (" + i + " = 0; " + i + " < " + fm_num(n) + "; " + i + "++) {");
        q.line("    switch (" + sel + ") {");
        for (const arm &a : list) {
            if (a.labels.empty() && !a.deflt)
                continue;
            for (long v : a.labels)
                q.line("    case " + fm_num(v) + (st == T_LONG ? "L" : "") + ":");
            if (a.deflt)
                q.line("    default:");
            q.line("        " + y + (a.action == 0 ? " += " : a.action == 1 ? " ^= " : " = " + y + " * ") +
                   fm_num(a.operand) + ";");
            if (a.brk)
                q.line("        break;");
        }
        q.line("    }");
        q.line("}");
        long yv = 0;
        for (long iv = 0; iv < n; iv++) {
            long v = iv * m - k;
            int at = -1;
            for (int a = 0; a < arms && at < 0; a++)
                if (std::count(list[a].labels.begin(), list[a].labels.end(), v))
                    at = a;
            if (at < 0)
                at = list[deflt].deflt ? deflt : arms;
            for (int a = at; a < arms; a++) {
                if (list[a].labels.empty() && !list[a].deflt)
                    continue;
                long o = list[a].operand;
                yv = (list[a].action == 0 ? yv + o : list[a].action == 1 ? yv ^ o : yv * o) & 0xFF;
                if (list[a].brk)
                    break;
            }
        }
        q.expect(y, 0, T_UC, yv);
    }
}

// Expressions with side effects and C's conversions: comma operators and
// nested conditionals whose arms change objects; a conditional choosing
// the object a store goes to; shifts by variable counts of every width;
// signed division and remainder of negative operands; comparisons of
// signed and unsigned operands; byte arithmetic that wraps; compound
// assignments into array elements whose index has a side effect; && and
// || whose right operands change objects; chains of assignments across
// types and the values of increments through a pointer; comparisons with
// constants at the edges of bytes and types.
void fm_exprs(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    unsigned parts = 0;
    while (!parts)
        for (unsigned k = 0; k < 10; k++)
            if (rng.chance(q.small ? 20 : 35))
                parts |= 1u << k;
    if (q.small)
        for (unsigned k = 0; k < 10; k++)
            if (parts >> k & 1) {
                parts = 1u << k;
                break;
            }
    if (parts & 1) {   // comma and nested conditionals
        dt_type t = fm_type(rng, q.small);
        std::string a = q.id("a"), b = q.id("b"), c = q.id("c"), d = q.id("d"), r = q.id("r");
        long av = fm_small(rng, t), bv = fm_small(rng, t), cv = rng.below(3), dv = rng.below(2);
        long k1 = rng.below(50), k2 = rng.below(50), k3 = rng.below(50), k4 = rng.below(50), k5 = rng.below(50);
        q.decl(fm_name(t) + " " + a + ", " + b + ", " + r + "[3];");
        q.decl("unsigned char " + c + ", " + d + ";");
        q.line(a + " = " + fm_literal(t, av) + ";");
        q.line(b + " = " + fm_literal(t, bv) + ";");
        q.line(c + " = " + fm_num(cv) + ";");
        q.line(d + " = " + fm_num(dv) + ";");
        q.line(r + "[0] = (" + a + " += " + fm_num(k1) + ", " + b + " = " + a + " - " + fm_num(k2) + ", " + b + " + " +
               fm_num(k3) + ");");
        av = dt_convert(t, av + k1);
        bv = dt_convert(t, av - k2);
        long r0 = bv + k3;
        q.line(r + "[1] = " + c + " ? (" + a + "++, " + a + ") : " + d + " ? " + b + "-- : (" + a + " = " + b + " + " +
               fm_num(k4) + ");");
        long r1;
        if (cv) {
            av = dt_convert(t, av + 1);
            r1 = av;
        } else if (dv) {
            r1 = bv;
            bv = dt_convert(t, bv - 1);
        } else {
            av = dt_convert(t, bv + k4);
            r1 = av;
        }
        q.line(r + "[2] = " + c + " ? " + d + " ? " + a + " : " + b + " : " + fm_num(k5) + ";");
        long r2 = cv ? (dv ? av : bv) : k5;
        q.expect(r, 0, t, r0, r + "[0]");
        q.expect(r, dt_bytes(t), t, r1, r + "[1]");
        q.expect(r, 2 * dt_bytes(t), t, r2, r + "[2]");
        q.expect(a, 0, t, av);
        q.expect(b, 0, t, bv);
    }
    if (parts & 2) {   // a conditional choosing the object stored to
        dt_type t = fm_type(rng, q.small);
        std::string a = q.id("pa"), b = q.id("pb"), c = q.id("pc"), p = q.id("pp");
        long av = fm_small(rng, t), bv = fm_small(rng, t), cv = rng.below(4);
        q.decl(fm_name(t) + " " + a + ", " + b + ", *" + p + ";");
        q.decl("unsigned char " + c + ";");
        q.line(c + " = " + fm_num(cv) + ";");
        q.line(a + " = " + fm_literal(t, av) + ";");
        q.line(b + " = " + fm_literal(t, bv) + ";");
        long v1 = fm_small(rng, t), v2 = rng.below(90), v3 = rng.below(90);
        q.line("*(" + c + " ? &" + a + " : &" + b + ") = " + fm_literal(t, v1) + ";");
        (cv ? av : bv) = v1;
        q.line("*(" + c + " & 2 ? &" + a + " : &" + b + ") += " + fm_num(v2) + ";");
        long &x2 = cv & 2 ? av : bv;
        x2 = dt_convert(t, x2 + v2);
        q.line("*(" + c + " & 1 ? &" + b + " : &" + a + ") -= " + fm_num(v3) + ";");
        long &x3 = cv & 1 ? bv : av;
        x3 = dt_convert(t, x3 - v3);
        q.line(p + " = " + c + " > 1 ? &" + a + " : &" + b + ";");
        q.line("(*" + p + ")++;");
        long &x4 = cv > 1 ? av : bv;
        x4 = dt_convert(t, x4 + 1);
        q.expect(a, 0, t, av);
        q.expect(b, 0, t, bv);
    }
    if (parts & 4) {   // shifts by variable counts
        dt_type t = fm_type(rng, q.small), nt = rng.pick(std::vector<dt_type>{T_UC, T_UC, T_INT, T_LONG});
        if (q.small)
            nt = T_UC;
        dt_type p = dt_promote(t);
        std::string x = q.id("sx"), n = q.id("sn"), r = q.id("sr");
        long xv = fm_value(rng, t);
        // a left shift only where C defines it: unsigned types, and unsigned
        // char whose promoted value stays inside int
        bool left = !dt_signed(t);
        long nmax = t == T_UC ? 7 : dt_bits(p) - 1;
        long nv = rng.chance(20) ? nmax : rng.chance(20) ? 0 : (long)rng.below((unsigned)nmax + 1);
        long n2 = rng.below((unsigned)nmax + 1);
        q.decl(fm_name(t) + " " + x + ", " + r + "[3];");
        q.decl(fm_name(nt) + " " + n + ";");
        q.line(x + " = " + fm_literal(t, xv) + ";");
        q.line(n + " = " + fm_num(nv) + ";");
        q.line(r + "[0] = " + x + " >> " + n + ";");
        q.expect(r, 0, t, dt_convert(p, xv) >> nv, r + "[0]");
        if (left) {
            q.line(r + "[1] = " + x + " << " + n + ";");
            q.expect(r, dt_bytes(t), t, dt_convert(p, (long)((unsigned long)dt_convert(p, xv) << nv)), r + "[1]");
        } else {
            q.line(r + "[1] = " + x + " >> (" + n + " ^ 1);");
            long c = nv ^ 1;
            if (c > nmax)
                c = nmax - 1;   // not met: nmax is odd
            q.expect(r, dt_bytes(t), t, dt_convert(p, xv) >> c, r + "[1]");
        }
        q.line(n + " = " + fm_num(n2) + ";");
        if (left) {
            q.line(x + " <<= " + n + ";");
            xv = dt_convert(t, (long)((unsigned long)dt_convert(p, xv) << n2));
            q.line(r + "[2] = (" + fm_name(t) + ")1 << " + n + ";");
            q.expect(r, 2 * dt_bytes(t), t, dt_convert(p, 1L << n2), r + "[2]");
        } else {
            q.line(x + " >>= " + n + ";");
            xv = dt_convert(t, dt_convert(p, xv) >> n2);
            q.line(r + "[2] = -(" + x + " >> 1) >> " + n + ";");
            q.expect(r, 2 * dt_bytes(t), t, dt_convert(p, -(dt_convert(p, xv) >> 1)) >> n2, r + "[2]");
        }
        q.expect(x, 0, t, xv);
    }
    if (parts & 8) {   // signed division and remainder
        for (int attempt = 0; attempt < 100; attempt++) {
            dt_type ta = rng.pick(q.small ? std::vector<dt_type>{T_SC, T_INT} : std::vector<dt_type>{T_SC, T_INT, T_S24, T_LONG});
            dt_type tb = rng.chance(70) ? ta : fm_type(rng, q.small);
            long xv = fm_value(rng, ta), yv = fm_value(rng, tb), k = (long)rng.below(19) - 9;
            if (rng.chance(60) && xv > 0)
                xv = -xv;
            if (k == 0)
                k = -3;
            dt_type t1, t2, t3, t4;
            long q1, r1, q2, r2;
            if (!fm_arith("/", ta, xv, tb, yv, t1, q1) || !fm_arith("%", ta, xv, tb, yv, t2, r1) ||
                !fm_arith("/", ta, xv, T_INT, k, t3, q2) || !fm_arith("%", ta, xv, T_INT, k, t4, r2))
                continue;
            std::string x = q.id("dx"), y = q.id("dy"), r = q.id("dq");
            q.decl(fm_name(ta) + " " + x + ";");
            q.decl(fm_name(tb) + " " + y + ";");
            q.decl(fm_name(t1) + " " + r + "[2];");
            q.decl(fm_name(t3) + " " + q.id("dk") + "[2];");
            q.line(x + " = " + fm_literal(ta, xv) + ";");
            q.line(y + " = " + fm_literal(tb, yv) + ";");
            q.line(r + "[0] = " + x + " / " + y + ";");
            q.line(r + "[1] = " + x + " % " + y + ";");
            q.line(q.id("dk") + "[0] = " + x + " / " + fm_num(k) + ";");
            q.line(q.id("dk") + "[1] = " + x + " % " + fm_num(k) + ";");
            q.line(x + " %= " + fm_num(k) + ";");
            q.expect(r, 0, t1, q1, r + "[0]");
            q.expect(r, dt_bytes(t1), t1, r1, r + "[1]");
            q.expect(q.id("dk"), 0, t3, q2, q.id("dk") + "[0]");
            q.expect(q.id("dk"), dt_bytes(t3), t3, r2, q.id("dk") + "[1]");
            q.expect(x, 0, ta, r2);
            break;
        }
    }
    if (parts & 16) {   // signed against unsigned
        dt_type ta = fm_type(rng, q.small), tb = fm_type(rng, q.small);
        if (dt_signed(ta) == dt_signed(tb))
            tb = dt_make(dt_bits(tb), !dt_signed(tb));
        long av = fm_value(rng, ta), bv = fm_value(rng, tb), k = (long)rng.below(7) - 3;
        bool ku = rng.chance(40);
        if (ku)
            k = std::abs(k);
        std::string a = q.id("ca"), b = q.id("cb"), r = q.id("cr"), kt = fm_num(k) + (ku ? "u" : "");
        q.decl(fm_name(ta) + " " + a + ";");
        q.decl(fm_name(tb) + " " + b + ";");
        q.decl("unsigned char " + r + ";");
        q.line(a + " = " + fm_literal(ta, av) + ";");
        q.line(b + " = " + fm_literal(tb, bv) + ";");
        q.line(r + " = 0;");
        q.line("if (" + a + " < " + b + ")");
        q.line("    " + r + " |= 1;");
        q.line("if (" + a + " >= " + b + ")");
        q.line("    " + r + " |= 2;");
        q.line(r + " |= (" + b + " > " + a + ") << 2;");
        q.line("if (" + a + " < " + kt + ")");
        q.line("    " + r + " |= 8;");
        q.line("if (" + b + " <= " + kt + ")");
        q.line("    " + r + " |= 16;");
        q.line(r + " |= (" + a + " == " + b + ") << 5;");
        dt_type tk = ku ? T_UINT : T_INT;
        long rv = fm_compare_mixed("<", ta, av, tb, bv) | fm_compare_mixed(">=", ta, av, tb, bv) << 1 |
                  fm_compare_mixed(">", tb, bv, ta, av) << 2 | fm_compare_mixed("<", ta, av, tk, k) << 3 |
                  fm_compare_mixed("<=", tb, bv, tk, k) << 4 | fm_compare_mixed("==", ta, av, tb, bv) << 5;
        q.expect(r, 0, T_UC, rv);
    }
    if (parts & 32) {   // bytes that wrap
        std::string c = q.id("wc"), d = q.id("wd"), s = q.id("ws"), r = q.id("wr");
        long cv = rng.chance(50) ? 200 + rng.below(56) : rng.below(256), dv = rng.chance(50) ? 200 + rng.below(56) : rng.below(256);
        long sv = rng.chance(40) ? 127 : rng.chance(30) ? -128 : (long)(int8_t)rng.below(256);
        q.decl("unsigned char " + c + ", " + d + ", " + r + "[6];");
        q.decl("signed char " + s + ";");
        q.line(c + " = " + fm_num(cv) + ";");
        q.line(d + " = " + fm_num(dv) + ";");
        q.line(s + " = " + fm_num(sv) + ";");
        q.line(r + "[0] = " + c + " + " + d + " > 255;");
        q.line(r + "[1] = (unsigned char)(" + c + " + " + d + ") < " + c + ";");
        q.line(c + " += " + d + ";");
        q.line(s + "++;");
        q.line(r + "[2] = " + s + " < 0;");
        q.line(r + "[3] = ~" + d + " == 0;");
        q.line(r + "[4] = (unsigned char)~" + d + ";");
        q.line(r + "[5] = (unsigned int)" + c + " * " + d + " >> 8;");
        q.line(s + " = " + s + " * 3;");
        long r0 = cv + dv > 255, r1 = ((cv + dv) & 0xFF) < cv;
        cv = (cv + dv) & 0xFF;
        sv = dt_convert(T_SC, sv + 1);
        long r2 = sv < 0, r3 = 0, r4 = ~dv & 0xFF, r5 = (cv * dv) >> 8;
        sv = dt_convert(T_SC, sv * 3);
        long rs[] = {r0, r1, r2, r3, r4, r5};
        for (unsigned k = 0; k < 6; k++)
            q.expect(r, k, T_UC, rs[k], r + "[" + fm_num(k) + "]");
        q.expect(c, 0, T_UC, cv);
        q.expect(s, 0, T_SC, sv);
    }
    if (parts & 128) {   // && and || whose right operands have side effects
        dt_type t = fm_type(rng, q.small), u = fm_type(rng, q.small);
        std::string a = q.id("la"), b = q.id("lb"), n = q.id("ln"), r = q.id("lr"), h = q.id("lh");
        long av = fm_small(rng, t), bv = fm_small(rng, u), nv = rng.below(4);
        q.decl(fm_name(t) + " " + a + ";");
        q.decl(fm_name(u) + " " + b + ";");
        q.decl("unsigned char " + n + ", " + r + "[4];");
        q.decl("unsigned char " + h + "(unsigned char v)");
        q.decl("{");
        q.decl("    " + n + " += v;");
        q.decl("    return " + n + " & 1;");
        q.decl("}");
        q.line(a + " = " + fm_literal(t, av) + ";");
        q.line(b + " = " + fm_literal(u, bv) + ";");
        q.line(n + " = " + fm_num(nv) + ";");
        long ka = (long)rng.below(7) - 3, kb = (long)rng.below(7) - 3, kh = 1 + rng.below(3);
        dt_type pt = dt_promote(t), pu = dt_promote(u);
        // r[0] = a++ > ka && b-- < kb;
        q.line(r + "[0] = " + a + "++ > " + fm_num(ka) + " && " + b + "-- < " + fm_num(kb) + ";");
        long r0 = fm_compare_mixed(">", pt, av, T_INT, ka);
        av = dt_convert(t, av + 1);
        if (r0) {
            r0 = fm_compare_mixed("<", pu, bv, T_INT, kb);
            bv = dt_convert(u, bv - 1);
        }
        // r[1] = h(kh) || ++a == ka;
        q.line(r + "[1] = " + h + "(" + fm_num(kh) + ") || ++" + a + " == " + fm_num(ka) + ";");
        nv = (nv + kh) & 0xFF;
        long r1 = nv & 1;
        if (!r1) {
            av = dt_convert(t, av + 1);
            r1 = fm_compare_mixed("==", pt, av, T_INT, ka);
        }
        // if (!(b++ & 1) || h(1)) r[2] = n; else r[2] = 200;
        q.line("if (!(" + b + "++ & 1) || " + h + "(1))");
        q.line("    " + r + "[2] = " + n + ";");
        q.line("else");
        q.line("    " + r + "[2] = 200;");
        bool odd = dt_convert(pu, bv) & 1;
        bv = dt_convert(u, bv + 1);
        bool taken = !odd;
        if (!taken) {
            nv = (nv + 1) & 0xFF;
            taken = nv & 1;
        }
        long r2 = taken ? nv : 200;
        // r[3] = (a-- != 0) + !(h(2) && b);
        q.line(r + "[3] = (" + a + "-- != 0) + !(" + h + "(2) && " + b + ");");
        long r3 = av != 0;
        av = dt_convert(t, av - 1);
        nv = (nv + 2) & 0xFF;
        r3 += !((nv & 1) && bv != 0);
        long rs[] = {r0, r1, r2, r3};
        for (unsigned k = 0; k < 4; k++)
            q.expect(r, k, T_UC, rs[k], r + "[" + fm_num(k) + "]");
        q.expect(a, 0, t, av);
        q.expect(b, 0, u, bv);
        q.expect(n, 0, T_UC, nv);
    }
    if (parts & 256) {   // chains of assignments across types, values of increments used
        dt_type t = fm_type(rng, q.small), u = fm_type(rng, q.small), w = fm_type(rng, q.small);
        std::string x = q.id("hx"), y = q.id("hy"), z = q.id("hz"), p = q.id("hp"), r = q.id("hr");
        long v = fm_value(rng, w), zv = fm_small(rng, w);
        q.decl(fm_name(t) + " " + x + ";");
        q.decl(fm_name(u) + " " + y + ", " + r + "[2];");
        q.decl(fm_name(w) + " " + z + ", *" + p + ";");
        q.line(x + " = " + y + " = " + z + " = " + fm_literal(w, v) + ";");
        long zc = dt_convert(w, v), yc = dt_convert(u, zc), xc = dt_convert(t, yc);
        q.line(z + " = " + fm_literal(w, zv) + ";");
        zc = dt_convert(w, zv);
        q.line(p + " = &" + z + ";");
        q.line(r + "[0] = (*" + p + ")++ + 1;");
        long r0 = dt_convert(dt_common(w, T_INT), zc + 1);
        zc = dt_convert(w, zc + 1);
        q.line(r + "[1] = --*" + p + " - " + x + ";");
        zc = dt_convert(w, zc - 1);
        dt_type ct;
        long r1;
        if (!fm_arith("-", w, zc, t, xc, ct, r1)) {   // a signed difference out of its type: a sum of bytes instead
            q.body.back() = r + "[1] = (unsigned char)--*" + p + " + (unsigned char)" + x + ";";
            r1 = (zc & 0xFF) + (xc & 0xFF);
        }
        q.expect(x, 0, t, xc);
        q.expect(y, 0, u, yc);
        q.expect(z, 0, w, zc);
        q.expect(r, 0, u, r0, r + "[0]");
        q.expect(r, dt_bytes(u), u, r1, r + "[1]");
    }
    if (parts & 512) {   // comparisons with constants at the edges of bytes and types
        dt_type t = fm_type(rng, q.small);
        static const long edges[] = {0,      1,       -1,      0x7F,       0x80,       -128,       -129,
                                     0xFF,   0x100,   0x7FFF,  0x8000,     -32768,     0xFFFF,     0x10000,
                                     0x7FFFFF, 0x800000, 0xFFFFFF, 0x1000000, 0x7FFFFFFF, -2147483648L, 0xFFFFFFFF};
        std::string x = q.id("ex"), r = q.id("er");
        int tests = q.small ? 2 : 3 + (int)rng.below(3);
        q.decl(fm_name(t) + " " + x + ";");
        q.decl("unsigned char " + r + "[" + fm_num(tests) + "];");
        for (int n = 0; n < tests; n++) {
            long k = edges[rng.below(sizeof edges / sizeof edges[0])];
            // the constant's type as C gives it: int, unsigned int by a suffix, long, unsigned long
            dt_type kt = T_INT;
            std::string kx = fm_num(k);
            if (k >= 0 && k <= 0xFFFF && (k > 0x7FFF || rng.chance(30)))
                kt = T_UINT, kx += "u";
            else if (k < -32768 || k > 0x7FFF)
                kt = k <= 0x7FFFFFFF ? T_LONG : T_ULONG, kx += kt == T_LONG ? "L" : "UL";
            if (k == -2147483648L)
                kx = "(-2147483647L - 1)";
            else if (k == -32768)
                kx = "(-32767 - 1)";
            long xv = dt_convert(t, k + (long)rng.below(3) - 1);
            std::string op = rng.pick(std::vector<std::string>{"<", "<=", ">", ">=", "==", "!="});
            q.line(x + " = " + fm_literal(t, xv) + ";");
            q.line(r + "[" + fm_num(n) + "] = " + x + " " + op + " " + kx + ";");
            q.expect(r, (unsigned)n, T_UC, fm_compare_mixed(op, t, xv, kt, k), r + "[" + fm_num(n) + "]");
        }
    }
    if (parts & 64) {   // indexes with side effects
        dt_type t = fm_type(rng, q.small);
        const int n = 6;
        std::string a = q.id("xa"), i = q.id("xi"), m = q.id("xm"), ix = q.id("ix"), r = q.id("xr");
        std::vector<long> av(n);
        long iv = rng.below(2), mv = rng.below(4);
        q.decl(fm_name(t) + " " + a + "[" + fm_num(n) + "], " + r + ";");
        q.decl("unsigned char " + i + ", " + m + ";");
        q.decl("unsigned char " + ix + "(void)");
        q.decl("{");
        q.decl("    return ++" + m + " % " + fm_num(n) + ";");
        q.decl("}");
        for (int e = 0; e < n; e++) {
            av[e] = fm_small(rng, t);
            q.line(a + "[" + fm_num(e) + "] = " + fm_literal(t, av[e]) + ";");
        }
        q.line(i + " = " + fm_num(iv) + ";");
        q.line(m + " = " + fm_num(mv) + ";");
        int ops = 3 + (int)rng.below(4);
        bool stored = false;
        long rv = 0;
        for (int o = 0; o < ops; o++) {
            long k = 1 + rng.below(40);
            unsigned form = rng.below(5);
            std::string op = rng.pick(std::vector<std::string>{"+=", "-=", "^=", "|="});
            auto apply = [&](long &x) {
                long v = dt_convert(dt_promote(t), x);
                x = dt_convert(t, op == "+=" ? v + k : op == "-=" ? v - k : op == "^=" ? v ^ k : v | k);
            };
            if (form == 0 && iv < n - 1) {
                q.line(a + "[" + i + "++] " + op + " " + fm_num(k) + ";");
                apply(av[iv++]);
            } else if (form == 1 && iv > 0) {
                q.line(a + "[--" + i + "] " + op + " " + fm_num(k) + ";");
                apply(av[--iv]);
            } else if (form == 2) {
                q.line(a + "[" + ix + "()] " + op + " " + fm_num(k) + ";");
                mv = (mv + 1) & 0xFF;
                apply(av[mv % n]);
            } else if (form == 3 && iv < n - 1) {
                q.line(a + "[" + i + "++]++;");
                av[iv] = dt_convert(t, av[iv] + 1);
                iv++;
            } else {
                q.line(r + " = " + a + "[" + ix + "()] " + op + " " + fm_num(k) + ";");
                mv = (mv + 1) & 0xFF;
                apply(av[mv % n]);
                stored = true;
                rv = av[mv % n];
            }
        }
        if (stored)
            q.expect(r, 0, t, rv);
        for (int e = 0; e < n; e++)
            q.expect(a, e * dt_bytes(t), t, av[e], a + "[" + fm_num(e) + "]");
        q.expect(i, 0, T_UC, iv);
        q.expect(m, 0, T_UC, mv);
    }
}

// Structures by value and pointers stepped over arrays: functions that
// build a structure and return it, take one by value and change their copy,
// a member of a returned structure, structure assignment; arrays of ints
// and longs filled by *p++ =, summed by a pointer walked up and down,
// pointers subtracted and indexed below themselves; an array of two
// dimensions indexed by expressions of variables.
void fm_aggregates(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    unsigned parts = 0;
    while (!parts)
        for (unsigned k = 0; k < 3; k++)
            if (rng.chance(50))
                parts |= 1u << k;
    if (q.one_bank)   // (a chip of one bank has no room for structures copied by value)
        parts = parts & ~1u ? parts & ~1u : 2;
    if (q.small)
        for (unsigned k = 0; k < 3; k++)
            if (parts >> k & 1) {
                parts = 1u << k;
                break;
            }
    if (parts & 1) {   // structures by value
        dt_type t = fm_type(rng, q.small), u = fm_type(rng, q.small);
        std::string sn = "struct " + q.id("s"), mk = q.id("mk"), tw = q.id("tw"), x = q.id("x"), y = q.id("y"),
                    z = q.id("z"), r = q.id("r");
        unsigned at_b = dt_bytes(t), at_c = at_b + dt_bytes(u);
        long k1 = rng.below(256), k2 = rng.below(256);
        q.decl(sn + " { " + fm_name(t) + " a; " + fm_name(u) + " b; unsigned char c[2]; };");
        q.decl(sn + " " + x + ", " + y + (q.small ? "" : ", " + z) + ";");
        q.decl(fm_name(t) + " " + r + ";");
        q.decl(sn + " " + mk + "(" + fm_name(t) + " a, " + fm_name(u) + " b)");
        q.decl("{");
        q.decl("    " + sn + " s;");
        q.decl("    s.a = a;");
        q.decl("    s.b = b;");
        q.decl("    s.c[0] = " + fm_num(k1) + ";");
        q.decl("    s.c[1] = (unsigned char)b ^ " + fm_num(k2) + ";");
        q.decl("    return s;");
        q.decl("}");
        q.decl(sn + " " + tw + "(" + sn + " s, unsigned char k)");
        q.decl("{");
        q.decl("    s.a ^= k;");
        q.decl("    s.c[1] += k;");
        q.decl("    return s;");
        q.decl("}");
        struct val {
            long a, b, c0, c1;
        };
        auto make = [&](long a, long b) {
            return val{dt_convert(t, a), dt_convert(u, b), k1, (b & 0xFF) ^ k2};
        };
        auto twist = [&](val s, long k) {
            s.a = dt_convert(t, dt_convert(dt_promote(t), s.a) ^ k);
            s.c1 = (s.c1 + k) & 0xFF;
            return s;
        };
        // a structure's members: the object, the structure's offset in it and its name
        auto put = [&](const std::string &o, const val &v, unsigned base = 0, std::string name = "") {
            if (name.empty())
                name = o;
            q.expect(o, base, t, v.a, name + ".a");
            q.expect(o, base + at_b, u, v.b, name + ".b");
            q.expect(o, base + at_c, T_UC, v.c0, name + ".c[0]");
            q.expect(o, base + at_c + 1, T_UC, v.c1, name + ".c[1]");
        };
        long a1 = fm_value(rng, t), b1 = fm_value(rng, u), a2 = fm_value(rng, t), b2 = fm_value(rng, u);
        long kx = rng.below(256), ky = rng.below(256), kz = 1 + rng.below(200);
        q.line(x + " = " + mk + "(" + fm_literal(t, a1) + ", " + fm_literal(u, b1) + ");");
        val xv = make(a1, b1);
        q.line(y + " = " + tw + "(" + x + ", " + fm_num(kx) + ");");
        val yv = twist(xv, kx);
        if (!q.small) {
            q.line(z + " = " + y + ";");
            q.line(z + ".c[0] ^= " + fm_num(kz) + ";");
            val zv = yv;
            zv.c0 ^= kz;
            put(z, zv);
        }
        q.line(r + " = " + tw + "(" + mk + "(" + fm_literal(t, a2) + ", " + fm_literal(u, b2) + "), " + fm_num(ky) +
               ").a;");
        q.expect(r, 0, t, twist(make(a2, b2), ky).a);
        q.line(x + ".c[0] = " + tw + "(" + y + ", 1).c[1];");
        xv.c0 = twist(yv, 1).c1;
        if (!q.small) {   // two returned structures in one expression; a structure passed to the call assigned to it
            std::string w = q.id("w"), e = q.id("e"), i = q.id("wi");
            long a3 = fm_value(rng, t), b3 = fm_value(rng, u), a4 = fm_value(rng, t), b4 = fm_value(rng, u);
            long k3 = rng.below(256), k4 = rng.below(256), iv = rng.below(2);
            q.decl(fm_name(u) + " " + e + ";");
            q.decl(sn + " " + w + "[2];");
            q.decl("unsigned char " + i + ";");
            q.line(e + " = " + mk + "(" + fm_literal(t, a3) + ", " + fm_literal(u, b3) + ").b ^ " + mk + "(" +
                   fm_literal(t, a4) + ", " + fm_literal(u, b4) + ").b;");
            dt_type pu = dt_promote(u);
            q.expect(e, 0, u, dt_convert(pu, make(a3, b3).b) ^ dt_convert(pu, make(a4, b4).b));
            q.line(x + " = " + tw + "(" + tw + "(" + x + ", " + fm_num(k3) + "), " + fm_num(k4) + ");");
            xv = twist(twist(xv, k3), k4);
            q.line(i + " = " + fm_num(iv) + ";");
            q.line(w + "[" + i + "] = " + tw + "(" + y + ", " + fm_num(k4) + ");");
            q.line(w + "[1 - " + i + "] = " + x + ";");
            q.line(w + "[" + i + "].c[0] += " + w + "[1 - " + i + "].c[1];");
            val w0 = twist(yv, k4), w1 = xv;
            w0.c0 = (w0.c0 + w1.c1) & 0xFF;
            put(w, iv ? w1 : w0, 0, w + "[0]");
            put(w, iv ? w0 : w1, at_c + 2, w + "[1]");
        }
        put(x, xv);
        put(y, yv);
    }
    if (parts & 2) {   // pointers over arrays of ints and longs
        dt_type t = rng.pick(q.small ? std::vector<dt_type>{T_INT, T_UINT}
                                     : std::vector<dt_type>{T_INT, T_UINT, T_S24, T_U24, T_LONG, T_ULONG});
        int n = q.small ? 3 : 3 + (int)rng.below(4);
        std::string a = q.id("pa"), p = q.id("pp"), e = q.id("pe"), d = q.id("pd"), s = q.id("ps"), i = q.id("pi"),
                    j = q.id("pj");
        dt_type stt = q.small ? T_UINT : T_ULONG;
        q.decl(fm_name(t) + " " + a + "[" + fm_num(n) + "], *" + p + ", *" + e + ";");
        q.decl("int " + d + "[2];");
        q.decl(fm_name(stt) + " " + s + ";");
        q.decl("unsigned char " + i + ", " + j + ";");
        std::vector<long> av(n);
        q.line(p + " = " + a + ";");
        for (int k = 0; k < n; k++) {
            av[k] = fm_small(rng, t);
            q.line("*" + p + "++ = " + fm_literal(t, av[k]) + ";");
        }
        q.line(e + " = " + p + ";");
        q.line(d + "[0] = " + e + " - " + a + ";");
        long iv = rng.below((unsigned)n), jv = rng.below((unsigned)n);
        q.line(i + " = " + fm_num(iv) + ";");
        q.line(j + " = " + fm_num(jv) + ";");
        q.line(d + "[1] = &" + a + "[" + i + "] - &" + a + "[" + j + "];");
        q.line(s + " = 0;");
        q.line("for (" + p + " = " + a + "; " + p + " < " + e + "; " + p + "++)");
        q.line("    " + s + " += *" + p + ";");
        q.line("while (" + p + " != " + a + ")");
        q.line("    " + s + " ^= *--" + p + ";");
        long sv = 0;
        for (int k = 0; k < n; k++)
            sv = dt_convert(stt, sv + dt_convert(stt, av[k]));
        for (int k = n - 1; k >= 0; k--)
            sv = dt_convert(stt, sv ^ dt_convert(stt, av[k]));
        // a pointer indexed below itself and moved by a variable
        long k1 = 1 + rng.below(50), k2 = 1 + rng.below(50);
        long at = 1 + rng.below((unsigned)n - 1);
        q.line(p + " = " + e + " - " + d + "[0] + " + fm_num(at) + ";");
        q.line(p + "[-1] += " + fm_num(k1) + ";");
        av[at - 1] = dt_convert(t, av[at - 1] + k1);
        q.line("*" + p + "-- -= " + fm_num(k2) + ";");
        av[at] = dt_convert(t, av[at] - k2);
        q.line("*" + p + " = *(" + p + " + 1) + 1;");
        av[at - 1] = dt_convert(t, av[at] + 1);
        q.expect(d, 0, T_INT, n, d + "[0]");
        q.expect(d, 2, T_INT, iv - jv, d + "[1]");
        q.expect(s, 0, stt, sv);
        for (int k = 0; k < n; k++)
            q.expect(a, k * dt_bytes(t), t, av[k], a + "[" + fm_num(k) + "]");
    }
    if (parts & 4) {   // two dimensions indexed by expressions
        dt_type t = fm_type(rng, q.small);
        int R = q.small ? 2 : 2 + (int)rng.below(3), C = q.small ? 2 : 2 + (int)rng.below(3);
        std::string m = q.id("m"), i = q.id("mi"), j = q.id("mj"), r = q.id("mr");
        std::vector<std::vector<long>> mv(R, std::vector<long>(C));
        long k = 1 + rng.below(9), b = fm_small(rng, t);
        q.decl(fm_name(t) + " " + m + "[" + fm_num(R) + "][" + fm_num(C) + "], " + r + ";");
        q.decl("unsigned char " + i + ", " + j + ";");
        q.line("for (" + i + " = 0; " + i + " < " + fm_num(R) + "; " + i + "++)");
        q.line("    for (" + j + " = 0; " + j + " < " + fm_num(C) + "; " + j + "++)");
        q.line("        " + m + "[" + i + "][" + j + "] = (" + i + " * " + fm_num(C) + " + " + j + ") * " + fm_num(k) +
               " + (" + fm_name(t) + ")" + fm_literal(t, b) + ";");
        for (int x = 0; x < R; x++)
            for (int y = 0; y < C; y++)
                mv[x][y] = dt_convert(t, (x * C + y) * k + dt_convert(dt_promote(t), b));
        long iv = rng.below((unsigned)R - 1), jv = rng.below((unsigned)C);
        if ((jv ^ 1) >= C)   // j ^ 1 stays inside the row
            jv = 0;
        long v = fm_small(rng, t);
        q.line(i + " = " + fm_num(iv) + ";");
        q.line(j + " = " + fm_num(jv) + ";");
        q.line(m + "[" + i + " + 1][" + j + " ^ 1] = " + fm_literal(t, v) + ";");
        mv[iv + 1][jv ^ 1] = dt_convert(t, v);
        q.line(r + " = " + m + "[" + fm_num(R - 1) + " - " + i + "][(" + j + " * 2 + 1) % " + fm_num(C) + "];");
        long rv = mv[R - 1 - iv][(jv * 2 + 1) % C];
        q.line(m + "[" + i + "][" + j + "] ^= " + m + "[" + j + " % " + fm_num(R) + "][" + i + " % " + fm_num(C) + "];");
        mv[iv][jv] = dt_convert(t, dt_convert(dt_promote(t), mv[iv][jv]) ^ dt_convert(dt_promote(t), mv[jv % R][iv % C]));
        q.expect(r, 0, t, rv);
        for (int x = 0; x < R; x++)
            for (int y = 0; y < C; y++)
                q.expect(m, (unsigned)(x * C + y) * dt_bytes(t), t, mv[x][y], m + "[" + fm_num(x) + "][" + fm_num(y) + "]");
    }
}

// A bit-field of a few bits, of several bytes or a _Bool, between two
// narrow ones, in a structure whose fields may lie past 8 and 16 bytes,
// reached through a variable index, a pointer, an index counted up in the
// place (a[i++]) and a call that gives a pointer and counts its calls:
// stores, compound assignments and steps, most with their values used.
// The count shows each place evaluated once; every byte of the array is
// checked.
void fm_bitfield_place(fm_instance &q)
{
    dt_rng &rng = q.rng;
    int pre = rng.pick(q.small ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 3, 9, 17});
    unsigned kind = rng.below(3);   // a few bits, several bytes, _Bool
    int w = kind == 0 ? 1 + (int)rng.below(8) : kind == 1 ? 9 + (int)rng.below(q.small ? 4 : 16) : 1;
    std::string declared = kind == 2 ? "_Bool" : w > 16 ? "unsigned long" : "unsigned";
    std::vector<int> width = {3, w, 2}, pos;
    int run = pre, bits = 0;
    for (int fw : width) {
        if (bits && fw <= 8 && bits + fw > 8) {
            run++;
            bits = 0;
        }
        pos.push_back(run * 8 + bits);
        bits += fw;
        run += bits / 8;
        bits %= 8;
    }
    unsigned post = (unsigned)(run + (bits ? 1 : 0)), size = post + 1;
    int count = q.small ? 1 : 2;
    std::string s = q.id("s"), a = q.id("a"), p = q.id("p"), i = q.id("i"), n = q.id("n"), v = q.id("v"),
                r = q.id("r"), at = q.id("at");
    q.decl("struct " + s + " {" + (pre ? " unsigned char pre[" + fm_num(pre) + "];" : std::string()) +
           " unsigned x:3; " + declared + " f:" + fm_num(w) + "; unsigned z:2; unsigned char post; } " + a + "[" +
           fm_num(count) + "], *" + p + ";");
    q.decl("unsigned char " + i + ", " + n + ";");
    dt_type vt = w > 16 ? T_ULONG : T_UINT;
    int slots = q.small ? 1 : 3;
    q.decl(fm_name(vt) + " " + v + ", " + r + "[" + fm_num(slots) + "];");
    long e = rng.below(count);
    q.decl("struct " + s + " *" + at + "(void) { " + n + "++; return &" + a + "[" + fm_num(e) + "]; }");
    long vv = dt_convert(vt, (long)(rng.next() & 0xFFFFFFFF));
    q.line(v + " = " + fm_literal(vt, vv) + ";");
    q.line(p + " = &" + a + "[" + fm_num(e) + "];");
    std::vector<std::vector<long>> field(count, std::vector<long>(3, 0));
    std::vector<long> post_byte(count, 0);
    auto mask_of = [&](int k) { return (long)((1UL << width[k]) - 1); };
    for (int el = 0; el < count; el++) {
        for (int k = 0; k < 3; k++) {
            field[el][k] = (long)(rng.next() & 0xFFFFFFFF) & mask_of(k);
            q.line(a + "[" + fm_num(el) + "]." + (k == 0 ? "x" : k == 1 ? "f" : "z") + " = " +
                   fm_literal(T_ULONG, field[el][k]) + ";");
        }
        post_byte[el] = rng.below(256);
        q.line(a + "[" + fm_num(el) + "].post = " + fm_num(post_byte[el]) + ";");
    }
    long counted = 0;
    int results = 0;
    int ops = 3 + (int)rng.below(4);
    for (int o = 0; o < ops; o++) {
        unsigned how = rng.below(4);
        std::string place = how == 0 ? a + "[" + i + "]." : how == 1 ? p + "->" : how == 2 ? a + "[" + i + "++]." : at + "()->";
        std::string F = place + "f";
        if (how != 1)
            q.line(i + " = " + fm_num(e) + ";");
        long &fv = field[e][1];
        static const struct { const char *text; char op; bool post; } forms[] = {
            {"(F = O)", '=', false}, {"(F += O)", '+', false}, {"(F |= O)", '|', false}, {"(F ^= O)", '^', false},
            {"++F", '+', false},     {"F++", '+', true},      {"F--", '-', true},      {"--F", '-', false},
            {"F", 0, false},
        };
        const auto *pick = &forms[rng.below(sizeof forms / sizeof forms[0])];
        if (!pick->op && results == slots)   // a read needs a slot: a store instead
            pick = &forms[0];
        const auto &form = *pick;
        std::string text = form.text;
        bool step = text.find("++") != std::string::npos || text.find("--") != std::string::npos;
        bool var = rng.chance(50);
        long operand = step ? 1 : var ? vv : (long)rng.below(40);
        text.replace(text.find('F'), 1, F);
        if (size_t oat = text.find('O'); oat != std::string::npos)
            text.replace(oat, 1, var ? v : fm_num(operand));
        long old = fv, now = fv;
        if (form.op) {
            unsigned long x = (unsigned long)operand & 0xFFFFFFFFul, f0 = (unsigned long)old;
            unsigned long y = form.op == '=' ? x : form.op == '+' ? f0 + x : form.op == '-' ? f0 - x
                            : form.op == '|' ? (f0 | x) : (f0 ^ x);
            y &= 0xFFFFFFFFul;
            now = kind == 2 ? (y != 0) : (long)(y & (unsigned long)mask_of(1));
        }
        fv = now;
        if (results < slots && (form.op == 0 || rng.chance(70))) {
            std::string target = r + "[" + fm_num(results) + "]";
            q.line(target + " = " + text + ";");
            q.expect(r, dt_bytes(vt) * results, vt, form.post ? old : now, target);
            results++;
        } else if (form.op) {
            q.line(text + ";");
        }
        if (how == 2)
            q.line(n + " += " + i + " - " + fm_num(e) + ";");
        if (how >= 2)
            counted++;
    }
    if (counted)   // (else nothing names n and it is not kept)
        q.expect(n, 0, T_UC, counted, n + " (places evaluated)");
    for (int el = 0; el < count; el++)
        for (unsigned b = 0; b < size; b++) {
            long byte = b == post ? post_byte[el] : 0;
            for (int k = 0; k < 3; k++)
                for (int bit = 0; bit < width[k]; bit++)
                    if ((pos[k] + bit) / 8 == (int)b && ((field[el][k] >> bit) & 1))
                        byte |= 1L << ((pos[k] + bit) % 8);
            q.expect(a, el * size + b, T_UC, byte, a + "[" + fm_num(el) + "] byte " + fm_num(b));
        }
}

// ---------------------------------------------------------------------------
// volatile objects between side effects, long and short constant tables at
// their byte edges, bits through calls, frames of arrays reached by
// pointers, odd-sized structures by value, switches and loops across 0
// ---------------------------------------------------------------------------
// Volatile objects read between the effects of an expression's operands,
// only in the orders C fixes: the comma, && and ||, ?: and a call's
// argument before its body. Two volatile globals of one type, and (on the
// mid-range chips of four banks and of three) port B's direction register,
// written and read back; each statement's value kept in a global of its own.
void fm_volatile_order(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    dt_type t = q.small ? rng.pick(std::vector<dt_type>{T_UC, T_SC}) : rng.pick(std::vector<dt_type>{T_UC, T_SC, T_INT, T_UINT, T_ULONG});
    std::string tn = fm_name(t), v = q.id("v"), w = q.id("w"), h = q.id("h");
    bool port = !q.small;
    long vv = fm_small(rng, t), wv = fm_small(rng, t), hk = 1 + rng.below(9);
    std::string hop = rng.pick(std::vector<std::string>{"+", "^", "-"});
    q.decl("volatile " + tn + " " + v + ", " + w + ";");
    q.decl(tn + " " + h + "(" + tn + " a)");
    q.decl("{");
    q.decl("    return a " + hop + " " + fm_num(hk) + ";");
    q.decl("}");
    q.line(v + " = " + fm_literal(t, vv) + ";");
    q.line(w + " = " + fm_literal(t, wv) + ";");
    long pv = 0xFF;   // port B's direction register after reset
    auto k = [&]() { return fm_small(rng, t); };
    auto lit = [&](long x) { return fm_literal(t, x); };
    // a op b stored into type t; false where a signed result would leave its type
    auto arith = [&](const std::string &op, dt_type ta, long a, dt_type tb, long b, long &r) {
        dt_type rt;
        if (!fm_arith(op, ta, a, tb, b, rt, r))
            return false;
        r = dt_convert(t, r);
        return true;
    };
    int statements = 3 + (int)rng.below(4), made = 0;
    for (int attempt = 0; made < statements && attempt < 60; attempt++) {
        std::string x = q.id("x" + fm_num(made)), text, pre;
        long nv = vv, nw = wv, np = pv, xv = 0, a = k(), b = k(), l = rng.below(100);
        std::string op = rng.pick(std::vector<std::string>{"+", "-", "^", "|", "&"});
        bool ok = true;
        unsigned form = rng.below(port ? 13 : 11);
        if (!port && form >= 7)   // (7 and 8 are the port's)
            form += 2;
        switch (form) {
        case 0:   // x = (v = a, v op w);
            nv = a;
            ok = arith(op, t, nv, t, nw, xv);
            text = x + " = (" + v + " = " + lit(a) + ", " + v + " " + op + " " + w + ");";
            break;
        case 1:   // x = (v = a, w = v ^ b, v op w);
            nv = a;
            ok = arith("^", t, nv, t, b, nw) && arith(op, t, nv, t, nw, xv);
            text = x + " = (" + v + " = " + lit(a) + ", " + w + " = " + v + " ^ " + lit(b) + ", " + v + " " + op + " " + w + ");";
            break;
        case 2: {   // x = v && (w = a, w > l) ? v op w : w;
            bool c = false;
            if (nv != 0)
                nw = a, c = fm_compare_mixed(">", t, nw, T_INT, l);
            ok = !c || arith(op, t, nv, t, nw, xv);
            if (!c)
                xv = nw;
            text = x + " = " + v + " && (" + w + " = " + lit(a) + ", " + w + " > " + fm_num(l) + ") ? " + v + " " + op + " " +
                   w + " : " + w + ";";
            break;
        }
        case 3: {   // x = v < l || (w = a, 0) ? w : v op a;
            bool c = fm_compare_mixed("<", t, nv, T_INT, l);
            if (!c)
                nw = a;
            ok = c || arith(op, t, nv, t, a, xv);
            if (c)
                xv = nw;
            text = x + " = " + v + " < " + fm_num(l) + " || (" + w + " = " + lit(a) + ", 0) ? " + w + " : " + v + " " + op +
                   " " + lit(a) + ";";
            break;
        }
        case 4:   // x = v > l ? (v = a, v op w) : (w = b, w op v);
            if (fm_compare_mixed(">", t, nv, T_INT, l)) {
                nv = a;
                ok = arith(op, t, nv, t, nw, xv);
            } else {
                nw = b;
                ok = arith(op, t, nw, t, nv, xv);
            }
            text = x + " = " + v + " > " + fm_num(l) + " ? (" + v + " = " + lit(a) + ", " + v + " " + op + " " + w + ") : (" + w +
                   " = " + lit(b) + ", " + w + " " + op + " " + v + ");";
            break;
        case 5: {   // x = h((v = a, v op w)) op w;
            long arg = 0, hv = 0;
            nv = a;
            ok = arith(op, t, nv, t, nw, arg) && arith(hop, t, arg, T_INT, hk, hv) && arith(op, t, hv, t, nw, xv);
            text = x + " = " + h + "((" + v + " = " + lit(a) + ", " + v + " " + op + " " + w + ")) " + op + " " + w + ";";
            break;
        }
        case 6:   // x = (w = v op a, v = w ^ b, v);  then a statement of two stores joined by a comma
            ok = arith(op, t, nv, t, a, nw) && arith("^", t, nw, t, b, nv);
            xv = nv;
            text = x + " = (" + w + " = " + v + " " + op + " " + lit(a) + ", " + v + " = " + w + " ^ " + lit(b) + ", " + v + ");";
            break;
        case 9:   // x = v++ op (w = a, w);  x = v-- op (w = a, w);
        case 10: {
            std::string step = form == 9 ? "++" : "--";
            long old = nv;
            nw = a;
            ok = arith(form == 9 ? "+" : "-", t, old, T_INT, 1, nv) && arith(op, t, old, t, nw, xv);
            text = x + " = " + v + step + " " + op + " (" + w + " = " + lit(a) + ", " + w + ");";
            break;
        }
        case 11:   // x = (v op= (w = a, w ^ b));
            nw = a;
            ok = arith("^", t, nw, t, b, xv) && arith(op, t, nv, t, xv, nv);
            xv = nv;
            text = x + " = (" + v + " " + op + "= (" + w + " = " + lit(a) + ", " + w + " ^ " + lit(b) + "));";
            break;
        case 12:   // x = v > l ? v-- : ++w;
            if (fm_compare_mixed(">", t, nv, T_INT, l)) {
                xv = nv;
                ok = arith("-", t, nv, T_INT, 1, nv);
            } else {
                ok = arith("+", t, nw, T_INT, 1, nw);
                xv = nw;
            }
            text = x + " = " + v + " > " + fm_num(l) + " ? " + v + "-- : ++" + w + ";";
            break;
        case 7:   // x = (TRISB = a, TRISB) op v;
            np = dt_convert(T_UC, a);
            ok = arith(op, T_UC, np, t, nv, xv);
            text = x + " = (TRISB = " + fm_num(np) + ", TRISB) " + op + " " + v + ";";
            break;
        case 8:   // TRISB = v; x = TRISB op w;
            np = dt_convert(T_UC, nv);
            ok = arith(op, T_UC, np, t, nw, xv);
            pre = "TRISB = " + v + ";";
            text = x + " = TRISB " + op + " " + w + ";";
            break;
        }
        if (!ok)
            continue;
        vv = nv, wv = nw, pv = np;
        q.decl(tn + " " + x + ";");
        if (!pre.empty())
            q.line(pre);
        q.line(text);
        q.expect(x, 0, t, xv);
        made++;
    }
    if (port)
        q.line("TRISB = 0xFF;");
    q.expect(v, 0, t, vv);
    q.expect(w, 0, t, wv);
}

// A constant table of 255, 256 or 257 chars or ints (on the chips of
// little program memory, chars only): summed by an unsigned char index
// (wrapping to 0 past 255 where that ends it), by an int index and by a
// walking pointer (on the chips of a few dozen bytes of RAM, by the byte
// only), read at an index of a byte plus a constant that passes 255 and at
// a signed char cast to unsigned, and searched for a value by index and by
// pointer (there, by a byte index).
void fm_rom_edge(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    unsigned n = rng.pick(std::vector<unsigned>{255, 256, 257});
    dt_type t = rng.pick(std::vector<dt_type>{T_UC, T_SC, T_INT, T_UINT});
    if (n * dt_bytes(t) > q.table_max)
        t = (dt_type)(t & 1);
    if (n > q.table_max)
        n = q.table_max;
    q.table_bytes = n * dt_bytes(t);
    std::vector<long> v(n);
    std::string list;
    for (unsigned e = 0; e < n; e++) {
        v[e] = fm_value(rng, t);
        list += (e ? "," : "") + fm_literal(t, v[e]);
    }
    std::string a = q.id("t"), c = q.id("c"), i = q.id("i"), sc = q.id("sc"), p = q.id("p");
    dt_type st = q.small ? T_UINT : T_ULONG;
    bool pointer = !q.small;   // (the 12-bit cores take no pointer into a table of more than a block)
    q.decl("const " + fm_name(t) + " " + a + "[" + fm_num(n) + "] = {" + list + "};");
    q.decl("unsigned char " + c + ";");
    q.decl("unsigned int " + i + ";");
    q.decl("signed char " + sc + ";");
    if (pointer)
        q.decl("const " + fm_name(t) + " *" + p + ";");
    long whole = 0;
    for (unsigned e = 0; e < n; e++)
        whole = dt_convert(st, whole + v[e]);
    auto sum = [&](const std::string &name) {
        q.decl(fm_name(st) + " " + name + ";");
        q.line(name + " = 0;");
        q.expect(name, 0, st, whole);
    };
    std::string s0 = q.id("s0"), s1 = q.id("s1"), s2 = q.id("s2");
    sum(s0);
    if (n == 255) {
        q.line("for (" + c + " = 0; " + c + " < 255; " + c + "++)");
        q.line("    " + s0 + " += " + a + "[" + c + "];");
    } else {
        q.line(c + " = 0;");
        q.line("do");
        q.line("    " + s0 + " += " + a + "[" + c + "];");
        q.line("while (++" + c + " != 0);");
        if (n > 256)
            q.line(s0 + " += " + a + "[256];");
    }
    bool down = rng.chance(50);
    if (!q.small) {   // (the chips of a few dozen bytes keep room for the rest)
        sum(s1);
        if (!down) {
            q.line("for (" + i + " = 0; " + i + " < " + fm_num(n) + "; " + i + "++)");
            q.line("    " + s1 + " += " + a + "[" + i + "];");
        } else {
            q.line(i + " = " + fm_num(n) + ";");
            q.line("while (" + i + "-- != 0)");
            q.line("    " + s1 + " += " + a + "[" + i + "];");
        }
    }
    if (pointer) {
        sum(s2);
        if (rng.chance(50)) {
            q.line("for (" + p + " = " + a + "; " + p + " < " + a + " + " + fm_num(n) + "; " + p + "++)");
            q.line("    " + s2 + " += *" + p + ";");
        } else {
            q.line(p + " = " + a + " + " + fm_num(n) + ";");
            q.line("do");
            q.line("    " + s2 + " += *--" + p + ";");
            q.line("while (" + p + " != " + a + ");");
        }
    }
    unsigned r = 0;
    auto result = [&](dt_type rt, long value, const std::vector<std::string> &setup, const std::string &expr) {
        std::string name = q.id("r" + fm_num(r++));
        q.decl(fm_name(rt) + " " + name + ";");
        for (const std::string &l : setup)
            q.line(l);
        q.line(name + " = " + expr + ";");
        q.expect(name, 0, rt, value);
    };
    // a byte past 255 by C's promotion of the index
    unsigned hi = n - 1 - rng.below(2), base = std::min(hi, 250 + rng.below(6)), add = hi - base;
    result(t, v[hi], {c + " = " + fm_num(base) + ";"}, a + "[" + c + " + " + fm_num(add) + "]");
    unsigned idx = std::min(255u, n - 1) - rng.below(3);
    long sv = idx >= 128 ? (long)idx - 256 : (long)idx;
    result(t, v[idx], {sc + " = " + fm_num(sv) + ";"}, a + "[(unsigned char)" + sc + "]");
    // a value that is there, its first place found by index and by pointer
    unsigned at = n - 1 - std::min(n - 1, rng.below(4) * (rng.chance(50) ? 1 : 60));
    unsigned first = 0;
    while (v[first] != v[at])
        first++;
    std::string key = fm_literal(t, v[at]);
    result(T_UINT, first,
           {"for (" + i + " = 0; " + i + " < " + fm_num(n) + " && " + a + "[" + i + "] != " + key + "; " + i + "++)",
            "    continue;"},
           i);
    if (pointer)
        result(T_INT, first, {p + " = " + a + ";", "while (*" + p + " != " + key + ")", "    " + p + "++;"}, p + " - " + a);
    else if (first < 256)
        result(T_UC, first, {c + " = 0;", "while (" + a + "[" + c + "] != " + key + ")", "    " + c + "++;"}, c);
}

// Bits through calls: bit parameters, bits returned (of a negation, a
// comparison, another bit's call), passed on, and a bit set from a call in
// a test; toggled by !, ^= 1 and ~ (the complement of a bit is its
// negation), set from a byte (nonzero is 1) and counted into a byte.
void fm_bit_calls(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    std::string b = q.id("b"), c = q.id("c"), x = q.id("x"), r = q.id("r"), inv = q.id("inv"), gt = q.id("gt"),
                add = q.id("add"), same = q.id("same");
    long kg = rng.below(200), ka = 1 + rng.below(7);
    q.decl("bit " + b + ", " + c + ";");
    q.decl("unsigned char " + x + ", " + r + ";");
    q.decl("bit " + inv + "(bit a)");
    q.decl("{");
    q.decl(std::string("    return ") + (rng.chance(50) ? "!a;" : "a ? 0 : 1;"));
    q.decl("}");
    q.decl("bit " + gt + "(unsigned char v)");
    q.decl("{");
    q.decl("    return v > " + fm_num(kg) + ";");
    q.decl("}");
    q.decl("unsigned char " + add + "(bit a, unsigned char v, bit d)");
    q.decl("{");
    q.decl("    return v + a + " + fm_num(ka) + " * d;");
    q.decl("}");
    q.decl("bit " + same + "(bit a, bit d)");
    q.decl("{");
    q.decl("    return " + inv + "(a) == " + inv + "(d);");
    q.decl("}");
    long bv = rng.below(2), cv = rng.below(2), xv = rng.below(256), rv = 0;
    q.line(b + " = " + fm_num(bv) + ";");
    q.line(c + " = " + fm_num(cv) + ";");
    q.line(x + " = " + fm_num(xv) + ";");
    q.line(r + " = 0;");
    int ops = 4 + (int)rng.below(6);
    for (int o = 0; o < ops; o++) {
        bool on_b = rng.chance(50);
        std::string s = on_b ? b : c, other = on_b ? c : b;
        long &sv = on_b ? bv : cv, ov = on_b ? cv : bv;
        switch (rng.below(10)) {
        case 0: q.line(s + " = " + inv + "(" + s + ");"); sv = !sv; break;
        case 1: q.line(s + " = " + gt + "(" + x + ");"); sv = xv > kg; break;
        case 2:
            q.line(x + " = " + add + "(" + s + ", " + x + ", " + other + ");");
            xv = (xv + sv + ka * ov) & 0xFF;
            break;
        case 3: q.line(s + " = ~" + s + ";"); sv = !sv; break;
        case 4: q.line(s + " ^= 1;"); sv = !sv; break;
        case 5: q.line(s + " = " + inv + "(" + inv + "(" + other + "));"); sv = ov; break;
        case 6: q.line(s + " = " + same + "(" + s + ", " + other + ");"); sv = sv == ov; break;
        case 7: {
            long m = 1L << rng.below(8);
            q.line(s + " = " + x + " & " + fm_num(m) + ";");
            sv = (xv & m) != 0;
            break;
        }
        case 8:
            q.line("if (" + gt + "(" + x + ") && " + inv + "(" + s + "))");
            q.line("    " + r + " += 16;");
            if (xv > kg && !sv)
                rv = (rv + 16) & 0xFF;
            break;
        default: q.line(r + " += " + s + " + " + inv + "(" + other + ");"); rv = (rv + sv + !ov) & 0xFF; break;
        }
    }
    q.line("if (" + b + ")");
    q.line("    " + r + " |= 1;");
    q.line("if (" + inv + "(" + c + "))");
    q.line("    " + r + " |= 2;");
    rv |= bv | (!cv << 1);
    q.expect(r, 0, T_UC, rv);
    q.expect(x, 0, T_UC, xv);
}

// A function of two arrays of autos of about 40 bytes each (on the chips
// of a few dozen bytes, a few each), more than a bank together on a
// mid-range chip, filled and summed by functions handed pointers into
// them, one of them passing its pointer on.
void fm_frame_pointers(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    unsigned na = q.small ? 4 + rng.below(3) : 36 + rng.below(9), nb = q.small ? 2 + rng.below(2) : 18 + rng.below(5);
    q.frame_bytes = na + 2 * nb + 6;
    std::string fill = q.id("fill"), fillw = q.id("fillw"), sum = q.id("sum"), both = q.id("both"), f = q.id("f"),
                r = q.id("r");
    long ka = 1 + rng.below(5), kb = 1 + rng.below(300);
    unsigned oa = rng.below(na / 2), ob = rng.below(nb / 2);
    q.decl("unsigned int " + r + "[2];");
    q.decl("void " + fill + "(unsigned char *p, unsigned char n, unsigned char k)");
    q.decl("{");
    q.decl("    while (n--)");
    q.decl("        *p++ = k += " + fm_num(ka) + ";");
    q.decl("}");
    q.decl("void " + fillw + "(int *p, unsigned char n, int k)");
    q.decl("{");
    q.decl("    unsigned char i;");
    q.decl("    for (i = 0; i < n; i++)");
    q.decl("        p[i] = k - i * " + fm_num(kb) + ";");
    q.decl("}");
    q.decl("unsigned int " + sum + "(const unsigned char *p, const int *w, unsigned char n, unsigned char m)");
    q.decl("{");
    q.decl("    unsigned int s = 0;");
    q.decl("    while (n--)");
    q.decl("        s = (s << 1) + *p++;");
    q.decl("    while (m--)");
    q.decl("        s ^= w[m];");
    q.decl("    return s;");
    q.decl("}");
    q.decl("void " + both + "(unsigned char *p, int *w, unsigned char k)");
    q.decl("{");
    q.decl("    " + fill + "(p, " + fm_num(na - oa) + ", k);");
    q.decl("    " + fillw + "(w, " + fm_num(nb - ob) + ", p[1] * 7);");
    q.decl("}");
    q.decl("unsigned int " + f + "(unsigned char k)");
    q.decl("{");
    q.decl("    unsigned char a[" + fm_num(na) + "];");
    q.decl("    int b[" + fm_num(nb) + "];");
    q.decl("    " + fill + "(a, " + fm_num(oa) + ", k ^ 0x55);");
    q.decl("    " + fillw + "(b, " + fm_num(ob) + ", k);");
    q.decl("    " + both + "(a + " + fm_num(oa) + ", &b[" + fm_num(ob) + "], k);");
    q.decl("    a[" + fm_num(na - 1) + "] ^= (unsigned char)b[" + fm_num(nb - 1) + "];");
    q.decl("    return " + sum + "(a, b, " + fm_num(na) + ", " + fm_num(nb) + ");");
    q.decl("}");
    auto run = [&](long k) {
        std::vector<long> a(na), b(nb);
        auto do_fill = [&](unsigned at, unsigned n, long kk) {
            for (unsigned e = 0; e < n; e++)
                a[at + e] = kk = (kk + ka) & 0xFF;
        };
        auto do_fillw = [&](unsigned at, unsigned n, long kk) {
            for (unsigned e = 0; e < n; e++)
                b[at + e] = dt_convert(T_INT, kk - (long)e * kb);
        };
        do_fill(0, oa, (k ^ 0x55) & 0xFF);
        do_fillw(0, ob, k);
        do_fill(oa, na - oa, k);
        do_fillw(ob, nb - ob, a[oa + 1] * 7);
        a[na - 1] ^= b[nb - 1] & 0xFF;
        long s = 0;
        for (unsigned e = 0; e < na; e++)
            s = ((s << 1) + a[e]) & 0xFFFF;
        for (unsigned e = nb; e-- > 0;)
            s = (s ^ b[e]) & 0xFFFF;
        return s;
    };
    for (int c = 0; c < 2; c++) {
        long k = rng.below(256);
        q.line(r + "[" + fm_num(c) + "] = " + f + "(" + fm_num(k) + ");");
        q.expect(r, 2 * c, T_UINT, run(k), r + "[" + fm_num(c) + "]");
    }
}

// Structures of 3, 5 and 7 bytes by value: passed to a function that
// changes its copy and returns it, assigned, returned into an element at a
// variable index and from there into another; the caller's copy stays.
// Beside them (but on the chips of a few dozen bytes) an array of
// structures of bit-fields treated the same way.
void fm_struct_odd(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    struct shape {
        const char *members;
        std::vector<std::pair<unsigned, dt_type>> at;   // each member's offset and type
    };
    static const shape shapes[] = {
        {"unsigned char a; int b;", {{0, T_UC}, {1, T_INT}}},
        {"int a; signed char b;", {{0, T_INT}, {2, T_SC}}},
        {"long a; unsigned char b;", {{0, T_LONG}, {4, T_UC}}},
        {"unsigned char a; unsigned short long b; signed char c;", {{0, T_UC}, {1, T_U24}, {4, T_SC}}},
        {"short long a; unsigned int b; unsigned char c[2];", {{0, T_S24}, {3, T_UINT}, {5, T_UC}, {6, T_UC}}},
        {"unsigned char a; long b; int c;", {{0, T_UC}, {1, T_LONG}, {5, T_INT}}},
    };
    const shape &sh = shapes[rng.below(q.small ? 2 : 6)];
    unsigned size = sh.at.back().first + dt_bytes(sh.at.back().second);
    auto member = [&](size_t m) {
        static const char *const names[] = {"a", "b", "c", "c[1]"};
        std::string n = names[m];
        if (m == 2 && sh.at.size() == 4)
            n = "c[0]";
        return n;
    };
    std::string sn = "struct " + q.id("s"), g = q.id("g"), h = q.id("h"), e = q.id("e"), tw = q.id("tw"), i = q.id("i");
    unsigned count = 3;
    q.decl(sn + " { " + sh.members + " };");
    q.decl(sn + " " + g + ", " + h + ", " + e + "[" + fm_num(count) + "];");
    q.decl("unsigned char " + i + ";");
    long k = 1 + rng.below(200);
    q.decl(sn + " " + tw + "(" + sn + " s, unsigned char k)");
    q.decl("{");
    q.decl("    s.a += k;");
    q.decl("    s." + member(sh.at.size() - 1) + " ^= k;");
    q.decl("    return s;");
    q.decl("}");
    using val = std::vector<long>;
    auto twist = [&](val s, long kk) {
        s[0] = dt_convert(sh.at[0].second, s[0] + kk);
        s.back() = dt_convert(sh.at.back().second, s.back() ^ kk);
        return s;
    };
    val gv, hv;
    std::vector<val> ev(count);
    for (size_t m = 0; m < sh.at.size(); m++) {
        gv.push_back(fm_small(rng, sh.at[m].second));
        q.line(g + "." + member(m) + " = " + fm_literal(sh.at[m].second, gv[m]) + ";");
    }
    unsigned ia = rng.below(count), ib = (ia + 1 + rng.below(count - 1)) % count, ic = rng.below(count);
    q.line(h + " = " + tw + "(" + g + ", " + fm_num(k) + ");");
    hv = twist(gv, k);
    q.line(i + " = " + fm_num(ia) + ";");
    q.line(e + "[" + i + "] = " + tw + "(" + h + ", " + i + ");");
    ev[ia] = twist(hv, ia);
    q.line(e + "[" + fm_num(ib) + "] = " + e + "[" + i + "];");
    ev[ib] = ev[ia];
    q.line(i + " = " + fm_num(ib) + ";");
    q.line(e + "[" + fm_num(ic) + "] = " + tw + "(" + e + "[" + i + "], " + fm_num(k / 2) + ");");
    ev[ic] = twist(ev[ib], k / 2);
    for (unsigned el = 0; el < count; el++)
        if (ev[el].empty()) {
            q.line(e + "[" + fm_num(el) + "] = " + g + ";");
            ev[el] = gv;
        }
    auto check = [&](const std::string &object, unsigned base, const val &s, const std::string &access) {
        for (size_t m = 0; m < sh.at.size(); m++)
            q.expect(object, base + sh.at[m].first, sh.at[m].second, s[m], access + "." + member(m));
    };
    check(g, 0, gv, g);
    check(h, 0, hv, h);
    for (unsigned el = 0; el < count; el++)
        check(e, el * size, ev[el], e + "[" + fm_num(el) + "]");
    if (q.small)
        return;
    // an array of structures of bit-fields, elements at variable indexes
    // passed by value and given back, fields read out by member
    std::string bn = "struct " + q.id("b"), fa = q.id("fa"), k2 = q.id("k"), m2 = q.id("m"), bump = q.id("bump"),
                r = q.id("r");
    static const int width[4] = {3, 5, 8, 2};
    q.decl(bn + " { unsigned char a:3; unsigned char b:5; unsigned char c; unsigned char d:2; };");
    q.decl(bn + " " + fa + "[4];");
    q.decl("unsigned char " + k2 + ", " + m2 + ", " + r + "[16];");
    q.decl(bn + " " + bump + "(" + bn + " s, unsigned char k)");
    q.decl("{");
    q.decl("    s.a += k;");
    q.decl("    s.b ^= k;");
    q.decl("    s.d = s.a;");
    q.decl("    return s;");
    q.decl("}");
    auto fit = [](long v, int f) { return v & ((1L << width[f]) - 1); };
    std::vector<std::array<long, 4>> fv(4);
    long add[4];
    for (int f = 0; f < 4; f++)
        add[f] = rng.below(256);
    q.line("for (" + k2 + " = 0; " + k2 + " < 4; " + k2 + "++) {");
    for (int f = 0; f < 4; f++)
        q.line("    " + fa + "[" + k2 + "]." + std::string(1, (char)('a' + f)) + " = " + k2 + " * " + fm_num(f + 3) + " + " +
               fm_num(add[f]) + ";");
    q.line("}");
    for (long el = 0; el < 4; el++)
        for (int f = 0; f < 4; f++)
            fv[el][f] = fit(el * (f + 3) + add[f], f);
    unsigned from = rng.below(4), to = rng.below(4);
    long kk = rng.below(256);
    q.line(k2 + " = " + fm_num(from) + ";");
    q.line(m2 + " = " + fm_num(to) + ";");
    q.line(fa + "[" + m2 + "] = " + bump + "(" + fa + "[" + k2 + "], " + fm_num(kk) + ");");
    std::array<long, 4> b = fv[from];
    b[0] = fit(b[0] + kk, 0);
    b[1] = fit(b[1] ^ kk, 1);
    b[3] = fit(b[0], 3);
    fv[to] = b;
    q.line(fa + "[" + k2 + "].b += " + fa + "[" + m2 + "].a;");
    fv[from][1] = fit(fv[from][1] + fv[to][0], 1);
    for (long el = 0; el < 4; el++)
        for (int f = 0; f < 4; f++) {
            std::string field = fa + "[" + fm_num(el) + "]." + std::string(1, (char)('a' + f));
            q.line(r + "[" + fm_num(el * 4 + f) + "] = " + field + ";");
            q.expect(r, (unsigned)(el * 4 + f), T_UC, fv[el][f], field);
        }
}

// Switches on a long with cases whose low bytes or words other values
// share, and on a signed char with negative cases; loops of an unsigned
// char counting down through 0 (to its wrap) and of a signed char counting
// down past 0 to a negative bound.
void fm_switch_wide(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    std::string fl = q.id("fl"), fs = q.id("fs"), r = q.id("r"), n = q.id("n"), u = q.id("u"), sc = q.id("sc"),
                sum = q.id("sum");
    // the long's cases, and values beside them: the same low word or byte
    std::vector<long> cases;
    static const long edges[] = {-70000, -1, 0, 1, 65536, 0x7FFFFFFF, -2147483647L - 1, 0x12345, -300, 255, 256};
    while (cases.size() < 5) {
        long c = rng.chance(60) ? edges[rng.below(sizeof edges / sizeof edges[0])] : dt_convert(T_LONG, (long)rng.next());
        if (std::find(cases.begin(), cases.end(), c) == cases.end())
            cases.push_back(c);
    }
    auto long_lit = [](long v) {
        char buf[40];
        if (v == -2147483647L - 1)
            return std::string("(-2147483647L - 1)");
        snprintf(buf, sizeof buf, "%ldL", v);
        return std::string(buf);
    };
    q.decl("unsigned char " + fl + "(long v)");
    q.decl("{");
    q.decl("    switch (v) {");
    for (size_t c = 0; c < cases.size(); c++) {
        q.decl("    case " + long_lit(cases[c]) + ":");
        q.decl("        return " + fm_num((long)c + 1) + ";");
    }
    q.decl("    }");
    q.decl("    return 0;");
    q.decl("}");
    std::vector<long> sc_cases;
    while (sc_cases.size() < 4) {
        long c = rng.chance(50) ? rng.pick(std::vector<long>{-128, -1, -2, 0, 1, 127, -127}) : (long)rng.below(256) - 128;
        if (std::find(sc_cases.begin(), sc_cases.end(), c) == sc_cases.end())
            sc_cases.push_back(c);
    }
    q.decl("unsigned char " + fs + "(signed char v)");
    q.decl("{");
    q.decl("    unsigned char k = 0;");
    q.decl("    switch (v) {");
    for (size_t c = 0; c < sc_cases.size(); c++) {
        q.decl("    case " + fm_num(sc_cases[c]) + ":");
        q.decl("        k += " + fm_num(1L << c) + ";");
        if (rng.chance(60))
            q.decl("        break;");
    }
    q.decl("    default:");
    q.decl("        k += 64;");
    q.decl("    }");
    q.decl("    return k;");
    q.decl("}");
    // which breaks the text holds: read back from the declarations
    std::vector<bool> breaks;
    for (size_t l = 0; l < q.decls.size(); l++)
        if (q.decls[l].find("        k += ") == 0 && q.decls[l] != "        k += 64;")
            breaks.push_back(l + 1 < q.decls.size() && q.decls[l + 1] == "        break;");
    auto run_fs = [&](long v) {
        long k = 0;
        size_t c = 0;
        while (c < sc_cases.size() && sc_cases[c] != v)
            c++;
        for (; c < sc_cases.size(); c++) {
            k += 1L << c;
            if (breaks[c])
                return k;
        }
        return k + 64;
    };
    unsigned calls = q.small ? 2 : 6;
    q.decl("unsigned char " + r + "[" + fm_num(2 * calls) + "];");
    for (unsigned c = 0; c < calls; c++) {
        long base = rng.pick(cases), v;
        switch (rng.below(4)) {
        case 0: v = base; break;
        case 1: v = dt_convert(T_LONG, base ^ (1L << (16 + rng.below(16)))); break;   // the same low word
        case 2: v = dt_convert(T_LONG, base ^ (1L << (8 + rng.below(8)))); break;     // the same low byte
        default: v = dt_convert(T_LONG, (long)rng.next()); break;
        }
        long want = 0;
        for (size_t k = 0; k < cases.size(); k++)
            if (cases[k] == v)
                want = (long)k + 1;
        q.line(r + "[" + fm_num(2 * c) + "] = " + fl + "(" + long_lit(v) + ");");
        q.expect(r, 2 * c, T_UC, want, r + "[" + fm_num(2 * c) + "]");
        long s = rng.chance(60) ? rng.pick(sc_cases) : (long)rng.below(256) - 128;
        q.line(r + "[" + fm_num(2 * c + 1) + "] = " + fs + "(" + fm_num(s) + ");");
        q.expect(r, 2 * c + 1, T_UC, run_fs(s), r + "[" + fm_num(2 * c + 1) + "]");
    }
    // loops across 0
    long start = rng.below(6), nv = 0, sv = 0;
    q.decl("unsigned char " + n + ", " + u + ";");
    q.decl("signed char " + sc + ";");
    dt_type sum_type = q.small ? T_UC : T_UINT;
    q.decl(fm_name(sum_type) + " " + sum + ";");
    q.line(n + " = 0;");
    q.line(sum + " = 0;");
    if (rng.chance(50)) {
        q.line(u + " = " + fm_num(start) + ";");
        q.line("do");
        q.line("    " + n + " += " + u + " + 1;");
        q.line("while (" + u + "-- != 0);");
        for (long x = start; x >= 0; x--)
            nv += x + 1;
    } else {
        q.line("for (" + u + " = " + fm_num(start) + "; " + u + " < 200; " + u + "--)");
        q.line("    " + n + " += " + u + " + 1;");
        for (long x = start; x >= 0; x--)
            nv += x + 1;
    }
    long top = rng.below(8), bottom = -(long)rng.below(120), step = 1 + rng.below(3);
    q.line("for (" + sc + " = " + fm_num(top) + "; " + sc + " >= " + fm_num(bottom) + "; " + sc + " -= " + fm_num(step) + ")");
    q.line("    " + sum + " = " + sum + " * 3 + " + sc + ";");
    long x = top;
    for (; x >= bottom; x -= step)
        sv = dt_convert(sum_type, sv * 3 + x);
    q.expect(n, 0, T_UC, nv & 0xFF);
    q.expect(u, 0, T_UC, 255);
    q.expect(sc, 0, T_SC, x);
    q.expect(sum, 0, sum_type, sv);
}


// A function called from main and from the interrupt function (Timer0's,
// every 4096 cycles) while main calls it in a loop: each side checks every
// value against a table of the host's and counts those that differ. Its
// product, quotient and remainder are made by the run-time library's
// helpers, which both sides call too. Where the chip has no interrupt (or
// the instance is not the first), main's loop alone.
void fm_interrupt_shared(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    std::string h = q.id("h"), ticks = q.id("ticks"), bad_isr = q.id("bad_isr"), bad_main = q.id("bad_main"),
                iw = q.id("iw"), mw = q.id("mw"), i = q.id("i"), j = q.id("j"), ran = q.id("ran");
    long k1 = 2 + rng.below(119), sh = rng.below(8), ka = 1 + 2 * rng.below(20), kb = rng.below(256);
    auto run = [&](long a, long b) {
        long r = (a * k1 + b) & 0xFFFF;
        r ^= (b << sh) & 0xFFFF;
        return (r % (b | 1) + r / 3) & 0xFFFF;
    };
    q.decl("volatile unsigned char " + ticks + ";");
    q.decl("unsigned char " + bad_isr + ", " + bad_main + ", " + j + ", " + ran + ";");
    q.decl("unsigned int " + i + ";");
    q.decl("unsigned int " + h + "(unsigned char a, unsigned char b)");
    q.decl("{");
    q.decl("    unsigned int r = a * " + fm_num(k1) + " + b;");
    q.decl("    r ^= (unsigned int)b << " + fm_num(sh) + ";");
    q.decl("    return r % (b | 1) + r / 3;");
    q.decl("}");
    std::string list;
    for (long k = 0; k < 16; k++)
        list += (k ? ", " : "") + fm_num(run((k * ka + 1) & 0xFF, k ^ kb));
    q.decl("const unsigned int " + mw + "[16] = {" + list + "};");
    if (q.interrupt) {
        list.clear();
        for (long k = 0; k < 8; k++)
            list += (k ? ", " : "") + fm_num(run((k * 29) & 0xFF, k ^ 0x5A));
        q.decl("const unsigned int " + iw + "[8] = {" + list + "};");
        q.decl("void interrupt isr(void)");
        q.decl("{");
        q.decl("    unsigned char k;");
        q.decl("    T0IF = 0;");
        q.decl("    k = " + ticks + " & 7;");
        q.decl("    if (" + h + "(k * 29, k ^ 0x5A) != " + iw + "[k])");
        q.decl("        " + bad_isr + "++;");
        q.decl("    " + ticks + "++;");
        q.decl("}");
    }
    q.line(ticks + " = 0;");
    q.line(bad_isr + " = 0;");
    q.line(bad_main + " = 0;");
    if (q.interrupt) {
        q.line("OPTION_REG = 0x03;");
        q.line("T0IF = 0;");
        q.line("T0IE = 1;");
        q.line("GIE = 1;");
    }
    long rounds = q.small ? 60 : 150 + rng.below(100);
    q.line("for (" + i + " = 0; " + i + " < " + fm_num(rounds) + "; " + i + "++) {");
    q.line("    " + j + " = " + i + " & 15;");
    q.line("    if (" + h + "(" + j + " * " + fm_num(ka) + " + 1, " + j + " ^ " + fm_num(kb) + ") != " + mw + "[" + j + "])");
    q.line("        " + bad_main + "++;");
    q.line("}");
    if (q.interrupt) {
        q.line("GIE = 0;");
        q.line("T0IE = 0;");
    }
    q.line(ran + " = " + ticks + " > 2;");
    q.expect(bad_isr, 0, T_UC, 0);
    q.expect(bad_main, 0, T_UC, 0);
    q.expect(ran, 0, T_UC, q.interrupt ? 1 : 0, ran + " (the interrupt ran)");
}

// Code that fills pages: helpers of the instance, each a run of byte
// statements on its array (additions, a table's reads, rotates, tests)
// with a call of the helper before it in the middle, so that calls,
// returns and the table's reads cross pages both ways; the instance's
// function calls the top helper twice and one of two through a table of
// pointers. The helpers take about a page and a half of a large chip
// between the instances of a program (and near the end of page 0 in a
// share of the seeds), a page of a 12-bit chip of two pages, less on a
// chip of one page.
void fm_pages(fm_instance &q)
{
    dt_rng &rng = q.rng;
    unsigned rom = q.rom_words ? q.rom_words : 8192, words;
    if (rom >= 8192)
        words = rng.chance(30) ? 380 + rng.below(120) : 400 + rng.below(700);
    else if (rom >= 4096)
        words = 250 + rng.below(500);
    else if (rom == 1024)
        words = q.small ? 300 + rng.below(260) : 100 + rng.below(150);
    else
        words = rom / 16 + rng.below(rom / 10);
    unsigned helpers = 2 + rng.below(3), cells = q.small ? 4 : 6;
    unsigned per = std::max(4u, words / 5 / helpers);
    q.code_words = words;
    std::string g = q.id("g"), t = q.id("t"), fp = q.id("fp");
    std::vector<long> tab(16);
    std::string list;
    for (unsigned k = 0; k < 16; k++) {
        tab[k] = (long)rng.below(256);
        list += (k ? ", " : "") + fm_num(tab[k]);
    }
    q.decl("unsigned char " + g + "[" + fm_num(cells) + "];");
    q.decl("const unsigned char " + t + "[16] = {" + list + "};");
    struct stmt {
        unsigned kind, a, b, c;
    };
    std::vector<std::vector<stmt>> body(helpers);
    for (auto &b : body)
        for (unsigned i = 0; i < per; i++)
            b.push_back({rng.below(5), rng.below(cells), rng.below(cells), 1 + rng.below(250)});
    auto at = [&](unsigned k) { return g + "[" + fm_num(k) + "]"; };
    for (unsigned h = 0; h < helpers; h++) {
        q.decl("void " + q.id("h" + std::to_string(h)) + "(void)");
        q.decl("{");
        for (unsigned i = 0; i < per; i++) {
            if (i == per / 2 && h)
                q.decl("    " + q.id("h" + std::to_string(h - 1)) + "();");
            const stmt &s = body[h][i];
            std::string a = at(s.a), b = at(s.b);
            switch (s.kind) {
            case 0: q.decl("    " + a + " += " + fm_num(s.c) + ";"); break;
            case 1: q.decl("    " + a + " ^= " + b + ";"); break;
            case 2: q.decl("    " + a + " = " + t + "[(" + b + " + " + fm_num(s.c) + ") & 15];"); break;
            case 3:
                q.decl("    if (" + a + " & " + fm_num(1l << (s.c & 7)) + ") " + b + "++; else " + b + " -= " + fm_num(s.c) +
                       ";");
                break;
            default: q.decl("    " + a + " = (" + a + " << 1) | (" + a + " >> 7);"); break;
            }
        }
        q.decl("}");
    }
    q.decl("void (*const " + fp + "[2])(void) = {" + q.id("h0") + ", " + q.id("h1") + "};");
    std::vector<long> v(cells);
    for (unsigned k = 0; k < cells; k++) {
        v[k] = (long)rng.below(256);
        q.line(at(k) + " = " + fm_num(v[k]) + ";");
    }
    std::function<void(unsigned)> call = [&](unsigned h) {
        for (unsigned i = 0; i < per; i++) {
            if (i == per / 2 && h)
                call(h - 1);
            const stmt &s = body[h][i];
            long &a = v[s.a], &b = v[s.b];
            switch (s.kind) {
            case 0: a = (a + (long)s.c) & 0xFF; break;
            case 1: a ^= b; break;
            case 2: a = tab[(b + (long)s.c) & 15]; break;
            case 3:
                if (a & (1l << (s.c & 7)))
                    b = (b + 1) & 0xFF;
                else
                    b = (b - (long)s.c) & 0xFF;
                break;
            default: a = ((a << 1) | (a >> 7)) & 0xFF; break;
            }
        }
    };
    std::string top = q.id("h" + std::to_string(helpers - 1));
    q.line(top + "();");
    q.line(top + "();");
    q.line(fp + "[" + at(0) + " & 1]();");
    call(helpers - 1);
    call(helpers - 1);
    call((unsigned)(v[0] & 1));
    for (unsigned k = 0; k < cells; k++)
        q.expect(g, k, T_UC, v[k], at(k));
}

// Loops that count their passes in a byte (from a to b, by < or !=) with
// the counter read nowhere else, or read in the body, or after the loop,
// with continue or break; and steps of CRCs of 8 and 16 bits (the top bit
// tested, then the shift with the polynomial xor-ed or added, or the shift
// alone, the arms either way round).
void fm_counters(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string acc = q.id("acc"), after = q.id("after"), crc = q.id("crc"), w = q.id("w");
    q.decl("unsigned char " + acc + ", " + after + ";");
    long av = (long)rng.below(256), last = -1;
    std::vector<std::string> locals, code;   // the counters are the function's autos
    code.push_back(acc + " = " + fm_num(av) + ";");
    int loops = q.one_bank ? 1 : q.small ? 2 : 2 + (int)rng.below(3);   // (a chip of one bank: a few bytes)
    for (int n = 0; n < loops; n++) {
        std::string k = "k" + std::to_string(n);
        locals.push_back("unsigned char " + k + ";");
        long a = (long)rng.below(40), b = a + 1 + (long)rng.below(rng.chance(20) ? 254 - (unsigned)a : 30);
        long m = 1 + 2 * (long)rng.below(8), c = (long)rng.below(256);
        int use = (int)rng.below(5);   // 0-1 nowhere else, 2 in the body, 3 after, 4 continue/break
        long stop = (long)rng.below(256);
        bool brk = rng.chance(50);
        code.push_back("for (" + k + " = " + fm_num(a) + "; " + k + (rng.chance(30) ? " != " : " < ") + fm_num(b) + "; " + k +
                       "++) {");
        if (use == 4)
            code.push_back("    if (" + acc + " == " + fm_num(stop) + ") " + (brk ? "break;" : "continue;"));
        code.push_back("    " + acc + " = " + acc + " * " + fm_num(m) + " + " + (use == 2 ? k : fm_num(c)) + ";");
        code.push_back("}");
        long kk = a;
        for (; kk < b; kk++) {
            if (use == 4 && av == stop) {
                if (brk)
                    break;
                continue;
            }
            av = (av * m + (use == 2 ? kk : c)) & 0xFF;
        }
        if (use == 3) {
            code.push_back(after + " = " + k + ";");
            last = kk & 0xFF;
        }
    }
    q.expect(acc, 0, T_UC, av);
    if (last >= 0)   // (else no loop stores it: an object nothing uses is dropped)
        q.expect(after, 0, T_UC, last);
    // a CRC step
    bool wide = !q.small && rng.chance(50), add = rng.chance(25), turned = rng.chance(50);
    long top = wide ? 0x8000 : 0x80, mask = wide ? 0xFFFF : 0xFF, poly = 1 + (long)rng.below((unsigned)mask);
    std::string t = wide ? "unsigned int" : "unsigned char";
    long cv = (long)rng.below((unsigned)mask + 1), wv = (long)rng.below(256);
    q.decl(t + " " + crc + ";");
    q.decl("unsigned char " + w + ";");
    locals.push_back("unsigned char r;");
    code.push_back(crc + " = " + fm_num(cv) + ";");
    code.push_back(w + " = " + fm_num(wv) + ";");
    code.push_back("for (r = 0; r < 8; r++) {");
    std::string shifted = crc + " = (" + crc + " << 1) " + (add ? "+ " : "^ ") + fm_num(poly) + ";";
    std::string plain = crc + " <<= 1;";
    code.push_back("    " + w + " += " + crc + " & 1;");
    code.push_back(std::string("    if (") + (turned ? "!(" : "(") + crc + " & " + fm_num(top) + "))");
    code.push_back("        " + (turned ? plain : shifted));
    code.push_back("    else");
    code.push_back("        " + (turned ? shifted : plain));
    code.push_back("}");
    for (int r = 0; r < 8; r++) {
        wv = (wv + (cv & 1)) & 0xFF;
        cv = (cv & top ? (add ? (cv << 1) + poly : (cv << 1) ^ poly) : cv << 1) & mask;
    }
    q.expect(crc, 0, wide ? T_UINT : T_UC, cv);
    q.expect(w, 0, T_UC, wv);
    for (const std::string &l : locals)
        q.line(l);
    for (const std::string &l : code)
        q.line(l);
}

// Values passed, stepped and given back without copies: a pair stepped
// through a temporary (t = a op b; a = b; b = t, op commuting, in either
// order, the pair parameters or locals), a value returned shifted by a
// constant (a parameter, a global, a local made from two parameters), and
// a parameter updated in place bit by bit and returned (a CRC step).
void fm_copies(fm_instance &q)
{
    dt_rng &rng = q.rng;
    auto wide = [&](bool is_signed) {
        std::vector<dt_type> all = q.small ? std::vector<dt_type>{T_INT, T_UINT}
                                           : std::vector<dt_type>{T_INT, T_UINT, T_S24, T_U24, T_LONG, T_ULONG};
        std::vector<dt_type> some;
        for (dt_type t : all)
            if (is_signed || !dt_signed(t))
                some.push_back(t);
        return rng.pick(some);
    };
    unsigned forms = 1 + rng.below(3), results = 0;
    for (unsigned f = 0; f < forms; f++) {
        std::string r = q.id("r" + std::to_string(results++)), fn = q.id("f" + std::to_string(f));
        unsigned form = rng.below(3);
        if (form == 0) {   // the pair stepped through a temporary
            std::string op = rng.pick(std::vector<std::string>{"+", "+", "^", "|", "&"});
            dt_type t = wide(op != "+");   // (a signed sum could leave its type)
            std::string tn = fm_name(t);
            long a = fm_value(rng, t), b = fm_value(rng, t);
            unsigned n = rng.below(12);
            bool swapped = rng.chance(50), locals = rng.chance(40), give_b = rng.chance(30);
            std::string sum = swapped ? "b " + op + " a" : "a " + op + " b";
            q.decl(tn + " " + r + ";");
            if (locals) {
                q.decl(tn + " " + fn + "(" + tn + " x, " + tn + " y, unsigned char n)");
                q.decl("{");
                q.decl("    " + tn + " a = x, b = y, t;");
            } else {
                q.decl(tn + " " + fn + "(" + tn + " a, " + tn + " b, unsigned char n)");
                q.decl("{");
                q.decl("    " + tn + " t;");
            }
            q.decl("    while (n--) {");
            q.decl("        t = " + sum + ";");
            q.decl("        a = b;");
            q.decl("        b = t;");
            q.decl("    }");
            q.decl("    return " + std::string(give_b ? "b" : "a") + ";");
            q.decl("}");
            q.line(r + " = " + fn + "(" + fm_literal(t, a) + ", " + fm_literal(t, b) + ", " + std::to_string(n) + ");");
            for (unsigned k = 0; k < n; k++) {
                long v = op == "+" ? a + b : op == "^" ? a ^ b : op == "|" ? (a | b) : (a & b);
                a = b;
                b = dt_convert(t, v);
            }
            q.expect(r, 0, t, give_b ? b : a);
        } else if (form == 1) {   // returned shifted by a constant
            bool right = rng.chance(60);
            dt_type t = wide(right);
            std::string tn = fm_name(t), g = q.id("g" + std::to_string(f));
            int k = 1 + (int)rng.below((unsigned)dt_bits(t) - 1);
            std::string by = std::string(right ? " >> " : " << ") + std::to_string(k);
            long v = fm_value(rng, t), w = fm_value(rng, t);
            unsigned from = rng.below(3);
            q.decl(tn + " " + r + ";");
            long x = v;
            if (from == 0) {
                q.decl(tn + " " + fn + "(" + tn + " p) { return p" + by + "; }");
                q.line(r + " = " + fn + "(" + fm_literal(t, v) + ");");
            } else if (from == 1) {
                q.decl(tn + " " + g + ";");
                q.decl(tn + " " + fn + "(void) { return " + g + by + "; }");
                q.line(g + " = " + fm_literal(t, v) + ";");
                q.line(r + " = " + fn + "();");
                q.expect(g, 0, t, v);
            } else {
                q.decl(tn + " " + fn + "(" + tn + " p, " + tn + " s) { " + tn + " x = p ^ s; return x" + by + "; }");
                q.line(r + " = " + fn + "(" + fm_literal(t, v) + ", " + fm_literal(t, w) + ");");
                x = dt_convert(t, v ^ w);
            }
            unsigned long mask = dt_bits(t) == 32 ? 0xFFFFFFFFUL : (1UL << dt_bits(t)) - 1;
            long shifted = right ? x >> k : (long)(((unsigned long)x << k) & mask);
            q.expect(r, 0, t, dt_convert(t, shifted));
        } else {   // a parameter stepped bit by bit in place and returned
            dt_type t = wide(false);
            std::string tn = fm_name(t);
            int bits = dt_bits(t);
            unsigned long mask = bits == 32 ? 0xFFFFFFFFUL : (1UL << bits) - 1, top = 1UL << (bits - 1);
            unsigned long poly = ((unsigned long)fm_value(rng, t) | 1) & mask, c = (unsigned long)fm_value(rng, t) & mask;
            unsigned steps = 1 + rng.below(4);
            q.decl(tn + " " + r + ";");
            q.decl(tn + " " + fn + "(" + tn + " c, unsigned char b)");
            q.decl("{");
            q.decl("    unsigned char k;");
            q.decl("    c ^= (" + tn + ")b << " + std::to_string(bits - 8) + ";");
            q.decl("    for (k = 0; k < 8; k++) {");
            q.decl("        if (c & " + fm_literal(t, (long)top) + ")");
            q.decl("            c = (c << 1) ^ " + fm_literal(t, (long)poly) + ";");
            q.decl("        else");
            q.decl("            c <<= 1;");
            q.decl("    }");
            q.decl("    return c;");
            q.decl("}");
            q.line(r + " = " + fm_literal(t, (long)c) + ";");
            for (unsigned i = 0; i < steps; i++) {
                unsigned long b = rng.below(256);
                q.line(r + " = " + fn + "(" + r + ", " + std::to_string(b) + ");");
                c ^= b << (bits - 8);
                for (int k = 0; k < 8; k++)
                    c = (c & top) ? ((c << 1) ^ poly) & mask : (c << 1) & mask;
            }
            q.expect(r, 0, t, dt_convert(t, (long)c));
        }
    }
}

// Products of loop counters by constants: an int array written with
// i * c + d and an array of structures whose element [i] a pass reads and
// writes three times, the counter started by a constant or a parameter,
// a byte or an int; a count down whose products are added up; a byte
// counter stepped past its top while its products are added into a byte;
// a parameter's product read again in a straight run.
void fm_products(fm_instance &q)
{
    fm_stir(q);
    dt_rng &rng = q.rng;
    std::string d = q.id("d"), t = q.id("t"), st = q.id("st"), f = q.id("f"), g = q.id("g"), w = q.id("w"),
                r = q.id("r");
    unsigned n = q.small ? 3 + rng.below(3) : 6 + rng.below(9);
    unsigned pad = q.small ? 1 : 1 + rng.below(5), size = 3 + pad;
    n = std::min(n, 80 / size);   // the array of structures within a bank
    long c = rng.pick(std::vector<long>{3, 5, 6, 7, 9, 10, 12, 13, 17, 24, 100, 129});
    long dd = (long)rng.below(61) - 30, k = (long)rng.below(200), c2 = 2 + (long)rng.below(12);
    long c3 = rng.pick(std::vector<long>{3, 7, 11, 40, 300}), c4 = rng.pick(std::vector<long>{3, 5, 7, 13, 37});
    long c5 = rng.pick(std::vector<long>{3, 5, 7, 10, 13, 100});
    unsigned lo = rng.below(3), step = 1 + rng.below(3), j0 = rng.below(256), s4 = 1 + rng.below(90);
    unsigned rounds = 2 + rng.below(q.small ? 6 : 20), x = rng.below(q.small ? 256 : 400);
    bool by_param = rng.chance(40), int_counter = rng.chance(30);
    const char *ct = int_counter ? "int" : "unsigned char";
    q.decl("int " + d + "[" + fm_num(n) + "];");
    q.decl("struct " + st + " { unsigned char a; int b; unsigned char m[" + fm_num(pad) + "]; } " + t + "[" +
           fm_num(n) + "];");
    q.decl("unsigned int " + g + ", " + r + "[3];");
    q.decl("unsigned char " + w + ";");
    q.decl("void " + f + "(unsigned char lo, unsigned int x)");
    q.decl("{");
    q.decl(std::string("    ") + ct + " i;");
    q.decl("    unsigned char j, m;");
    q.decl("    for (i = " + (by_param ? std::string("lo") : fm_num(lo)) + "; i < " + fm_num(n) + "; i += " +
           fm_num(step) + ") {");
    q.decl("        " + d + "[i] = i * " + fm_num(c) + " + " + fm_num(dd) + ";");
    q.decl("        " + t + "[i].a = i + " + fm_num(k) + ";");
    q.decl("        " + t + "[i].b = " + t + "[i].a * " + fm_num(c2) + ";");
    q.decl("        " + t + "[i].m[" + fm_num(pad - 1) + "] = i ^ 0x5A;");
    q.decl("    }");
    q.decl("    " + g + " = 0;");
    q.decl("    for (i = " + fm_num(n) + "; i != 0; i--)");
    q.decl("        " + g + " += (unsigned int)i * " + fm_num(c3) + "u;");
    q.decl("    j = " + fm_num(j0) + ";");
    q.decl("    m = " + fm_num(rounds) + ";");
    q.decl("    " + w + " = 0;");
    q.decl("    do {");
    q.decl("        " + w + " += j * " + fm_num(c4) + ";");
    q.decl("        j += " + fm_num(s4) + ";");
    q.decl("    } while (--m);");
    q.decl("    " + r + "[0] = x * " + fm_num(c5) + "u + 1;");
    q.decl("    " + r + "[1] = x * " + fm_num(c5) + "u;");
    q.decl("    " + r + "[2] = (x * " + fm_num(c5) + "u) >> 1;");
    q.decl("}");
    q.line(f + "(" + fm_num(lo) + ", " + fm_num(x) + ");");
    for (unsigned i = lo; i < n; i += step) {
        std::string at = "[" + fm_num(i) + "]";
        q.expect(d, 2 * i, T_INT, (long)i * c + dd, d + at);
        long a = (long)(i + k) & 0xFF;
        q.expect(t, i * size, T_UC, a, t + at + ".a");
        q.expect(t, i * size + 1, T_INT, a * c2, t + at + ".b");
        q.expect(t, i * size + 2 + pad, T_UC, (long)(i ^ 0x5A), t + at + ".m");
    }
    long sum = 0;
    for (unsigned i = n; i != 0; i--)
        sum += (long)i * c3;
    q.expect(g, 0, T_UINT, sum & 0xFFFF);
    long acc = 0;
    for (unsigned j = j0, m = rounds; m; m--, j = (j + s4) & 0xFF)
        acc += (long)j * c4;
    q.expect(w, 0, T_UC, acc & 0xFF);
    long p = ((long)x * c5) & 0xFFFF;
    q.expect(r, 0, T_UINT, (p + 1) & 0xFFFF, r + "[0]");
    q.expect(r, 2, T_UINT, p, r + "[1]");
    q.expect(r, 4, T_UINT, p >> 1, r + "[2]");
}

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
    lines.push_back("void main(void)");
    lines.push_back("{");
    lines.insert(lines.end(), calls.begin(), calls.end());
    lines.push_back("    FINISH();");
    lines.push_back("}");
    std::ostringstream text;
    for (const std::string &l : lines)
        text << l << "\n";
    out.text = text.str();
    return out;
}
