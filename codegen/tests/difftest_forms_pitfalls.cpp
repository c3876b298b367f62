// Statement forms of the differential tester (see difftest_forms.cpp): the
// forms where code generators go wrong on this target, from stores through
// pointers while a helper runs to structures copied out of constant tables.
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
static void fm_bitfield(fm_instance &q, bool value)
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
static void fm_rotate(fm_instance &q, bool constant)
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
static void fm_array_pointer(fm_instance &q, bool constant)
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
static void fm_struct_assign(fm_instance &q, bool member)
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
static void fm_div_pow2(fm_instance &q, bool indirect)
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
