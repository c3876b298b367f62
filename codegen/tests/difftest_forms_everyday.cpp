// Statement forms of the differential tester (see difftest_forms.cpp): the
// constructs of everyday programs.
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
static unsigned fm_mask_below(unsigned length)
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
static void fm_switch(fm_instance &q, bool dense)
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
