// Statement forms of the differential tester (see difftest_forms.cpp): the
// forms of later C, and families added after it (ifs of one way on a bit,
// bounds of counters, members stepped through a pointer, choices passed as
// arguments after effects).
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

// The timer's interrupt taken while the loop `wait` runs (prescaler
// `option`), then left off.
static void fm_timer_interrupt_around(fm_instance &q, const std::string &option, const std::string &wait)
{
    q.line("OPTION_REG = " + option + ";");
    q.line("T0IF = 0;");
    q.line("T0IE = 1;");
    q.line("GIE = 1;");
    q.line(wait);
    q.line("    continue;");
    q.line("GIE = 0;");
    q.line("T0IE = 0;");
}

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
// one-way ifs on a bit
// ---------------------------------------------------------------------------
// Ifs of one way on a bit of a byte (or on a comparison) whose one
// statement works a global or an auto with a constant or another auto:
// made a test skipping one instruction, the load of the constant or the
// auto moved before it. The values change in a loop, so each if goes both
// ways; the byte is read after the if (through W too, where the statement
// leaves it there), or a conditional value picks the constant.
void fm_bit_ifs(fm_instance &q)
{
    dt_rng &rng = q.rng;
    static const char *const ops[] = {"^=", "+=", "|=", "&=", "-=", "="};
    int count = q.small ? 2 : 3 + (int)rng.below(3);
    std::vector<std::string> acc(count);
    std::vector<long> av(count);
    long xv = rng.below(256), yv = rng.below(256), mx = 1 + 2 * (long)rng.below(64), cx = rng.below(256),
         dy = 1 + (long)rng.below(255);
    q.line("unsigned char x, y, t, k;");
    q.line("x = " + fm_num(xv) + ";");
    q.line("y = " + fm_num(yv) + ";");
    struct step {
        int kind, op, bit, to;
        long k;
        bool turned;
    };
    std::vector<step> steps;
    for (int n = 0; n < count; n++) {
        acc[n] = q.id("a" + std::to_string(n));
        av[n] = rng.below(256);
        q.decl("unsigned char " + acc[n] + ";");
        q.line(acc[n] + " = " + fm_num(av[n]) + ";");
        steps.push_back({(int)rng.below(4), (int)rng.below(6), (int)rng.below(8), n, (long)rng.below(256), rng.chance(40)});
    }
    long loops = 3 + (long)rng.below(q.small ? 4 : 10);
    q.line("for (k = 0; k < " + fm_num(loops) + "; k++) {");
    q.line("    x = x * " + fm_num(mx) + " + " + fm_num(cx) + ";");
    q.line("    y += " + fm_num(dy) + ";");
    for (const step &s : steps) {
        std::string test = "x & " + fm_num(1L << s.bit), a = acc[s.to], kt = fm_num(s.k);
        if (s.turned)
            test = "!(" + test + ")";
        if (s.kind == 0)   // a constant on one way
            q.line("    if (" + test + ") " + a + " " + ops[s.op] + " " + kt + ";");
        else if (s.kind == 1)   // an auto on one way
            q.line("    if (" + test + ") " + a + " " + ops[s.op] + " y;");
        else if (s.kind == 2)   // an auto set on one way, then read
            q.line("    t = y; if (" + test + ") t = " + kt + "; " + a + " += t;");
        else   // the smaller of two on the carry
            q.line("    t = y; if (x < y) t = x; " + a + " ^= t;");
    }
    q.line("}");
    auto apply = [](int op, long a, long v) {
        switch (op) {
        case 0: return a ^ v;
        case 1: return a + v;
        case 2: return a | v;
        case 3: return a & v;
        case 4: return a - v;
        default: return v;
        }
    };
    for (long k = 0; k < loops; k++) {
        xv = (xv * mx + cx) & 0xFF;
        yv = (yv + dy) & 0xFF;
        for (const step &s : steps) {
            bool on = ((xv >> s.bit) & 1) != s.turned;
            long &a = av[s.to];
            if (s.kind == 0 && on)
                a = apply(s.op, a, s.k);
            else if (s.kind == 1 && on)
                a = apply(s.op, a, yv);
            else if (s.kind == 2)
                a += on ? s.k : yv;
            else if (s.kind == 3)
                a ^= xv < yv ? xv : yv;
            a &= 0xFF;
        }
    }
    for (int n = 0; n < count; n++)
        q.expect(acc[n], 0, T_UC, av[n]);
}

// ---------------------------------------------------------------------------
// bounds of counters read in their loops
// ---------------------------------------------------------------------------
// Loops whose byte counter the body reads, from a start below a bound that
// is mostly a power of two (k < n, or k <= n - 1), stepped by small steps
// or by steps that carry it past twice the bound or wrap it, sometimes
// with a loop inside or a break; the counter is read after the loop too.
// Where the loop keeps the counter below twice the bound its test is one
// bit; elsewhere the test must stay a comparison.
void fm_bit_bounds(fm_instance &q)
{
    dt_rng &rng = q.rng;
    int loops = q.small ? 1 : 1 + (int)rng.below(3);
    std::string acc = q.id("acc"), after = q.id("after");
    q.decl("unsigned char " + acc + ", " + after + ";");
    long av = rng.below(256), last = 0;
    q.line("unsigned char k, j;");
    q.line(acc + " = " + fm_num(av) + ";");
    for (int n = 0; n < loops; n++) {
        long bound = rng.chance(80) ? 1L << rng.below(8) : 1 + (long)rng.below(200);
        long a = rng.below((unsigned)bound), step = 1 + (long)rng.below(rng.chance(70) ? 3 : 200);
        bool le = rng.chance(30) && bound > 1, inner = rng.chance(25), brk = rng.chance(20);
        long stop = rng.below(256), m = 1 + 2 * (long)rng.below(20);
        q.line("for (k = " + fm_num(a) + "; k " + (le ? "<= " + fm_num(bound - 1) : "< " + fm_num(bound)) + "; k += " +
               fm_num(step) + ") {");
        q.line("    " + acc + " = " + acc + " * " + fm_num(m) + " + k;");
        if (inner)
            q.line("    for (j = 0; j < 4; j++) " + acc + " ^= j + k;");
        if (brk)
            q.line("    if (" + acc + " == " + fm_num(stop) + ") break;");
        q.line("}");
        q.line(after + " += k;");
        long k = a;
        for (int pass = 0; pass < 300 && k < bound; pass++, k = (k + step) & 0xFF) {
            av = (av * m + k) & 0xFF;
            if (inner)
                for (long j = 0; j < 4; j++)
                    av ^= (j + k) & 0xFF;
            if (brk && av == stop)
                break;
        }
        last = (last + k) & 0xFF;
    }
    q.expect(acc, 0, T_UC, av);
    q.expect(after, 0, T_UC, last);
}

// ---------------------------------------------------------------------------
// members through one pointer
// ---------------------------------------------------------------------------
// A function given a pointer to a structure of unsigned members of one,
// two and four bytes changes several of them in a random order (stored,
// stepped, xor-ed with its argument, or-ed, incremented): FSR is set for
// each member from the pointer, or stepped from the member before. It is
// called on elements of an array, one of them twice.
void fm_member_steps(fm_instance &q)
{
    dt_rng &rng = q.rng;
    static const dt_type kinds[] = {T_UC, T_UINT, T_ULONG};
    int members = 3 + (int)rng.below(q.small ? 1 : 4), elements = q.small ? 1 : 2;
    std::vector<dt_type> type(members);
    std::vector<unsigned> at(members);
    unsigned size = 0;
    std::string st = "struct " + q.id("s"), f = q.id("f"), arr = q.id("a");
    q.decl(st + " {");
    for (int m = 0; m < members; m++) {
        type[m] = kinds[rng.below(q.small ? 2 : 3)];
        at[m] = size;
        size += dt_bytes(type[m]);
        q.decl("    " + fm_name(type[m]) + " m" + std::to_string(m) + ";");
    }
    q.decl("};");
    q.decl(st + " " + arr + "[" + std::to_string(elements) + "];");
    struct change {
        int member, kind;
        long k;
    };
    std::vector<change> changes;
    q.decl("void " + f + "(" + st + " *s, unsigned char v)");
    q.decl("{");
    for (int n = 2 + (int)rng.below(5); n > 0; n--) {
        change c{(int)rng.below((unsigned)members), (int)rng.below(5), (long)rng.below(256)};
        std::string m = "s->m" + std::to_string(c.member), k = fm_num(c.k);
        const std::string forms[] = {m + " = v + " + k, m + " += " + k, m + " ^= v", m + " |= " + k, m + "++"};
        q.decl("    " + forms[c.kind] + ";");
        changes.push_back(c);
    }
    q.decl("}");
    std::vector<std::vector<long>> value(elements, std::vector<long>(members));
    for (int e = 0; e < elements; e++)
        for (int m = 0; m < members; m++) {
            value[e][m] = fm_value(rng, type[m]);
            q.line(arr + "[" + std::to_string(e) + "].m" + std::to_string(m) + " = " + fm_literal(type[m], value[e][m]) + ";");
        }
    std::vector<int> calls;
    for (int e = 0; e < elements; e++)
        calls.push_back(e);
    calls.push_back((int)rng.below((unsigned)elements));
    for (int e : calls) {
        long v = rng.below(256);
        q.line(f + "(&" + arr + "[" + std::to_string(e) + "], " + fm_num(v) + ");");
        for (const change &c : changes) {
            long &x = value[e][c.member];
            long mask = dt_bytes(type[c.member]) == 4 ? 0xFFFFFFFFL : (1L << (8 * dt_bytes(type[c.member]))) - 1;
            x = c.kind == 0 ? v + c.k : c.kind == 1 ? x + c.k : c.kind == 2 ? x ^ v : c.kind == 3 ? x | c.k : x + 1;
            x &= mask;
        }
    }
    for (int e = 0; e < elements; e++)
        for (int m = 0; m < members; m++)
            q.expect(arr, e * size + at[m], type[m], value[e][m],
                     arr + "[" + std::to_string(e) + "].m" + std::to_string(m));
}

// ---------------------------------------------------------------------------
// choices passed as arguments after effects
// ---------------------------------------------------------------------------
// A choice (?: && ||) passed as an argument, whose test reads a variable
// set just before it: by an assignment of an operation in the test itself
// (x = y op z, which the code generator makes in x: x = y, then x op= z),
// or by the first part of a comma. The choice is made ahead of the call,
// the effects before it first. Where the instance has the chip's
// interrupt, the calls are made there once, while main waits. The first
// parameter is an int, so that a truth value there (&& ||, and & | ^ of
// truth values) is C's int; some instances call through a pointer, whose
// argument block the arguments' own types lay out.
void fm_choice_args(fm_instance &q)
{
    dt_rng &rng = q.rng;
    static const char *const ops[] = {"+", "-", "^", "|", "&", "+"};
    std::string h = q.id("h"), y = q.id("y"), z = q.id("z"), done = q.id("done");
    long m = 1 + 2 * (long)rng.below(8);
    dt_type ty = fm_type(rng, q.small), tz = rng.chance(40) ? ty : fm_type(rng, q.small);
    long yv = fm_value(rng, ty), zv = fm_value(rng, tz);
    q.decl(fm_name(ty) + " " + y + ";");
    q.decl(fm_name(tz) + " " + z + ";");
    q.decl("unsigned char " + h + "(int a, unsigned char b)");
    q.decl("{");
    q.decl("    return a * " + fm_num(m) + " + b;");
    q.decl("}");
    std::string callee = h;
    if (rng.chance(40)) {
        callee = q.id("ph");
        q.decl("unsigned char (*" + callee + ")(int, unsigned char) = " + h + ";");
    }
    std::vector<std::string> calls;
    int count = q.small ? 2 : 3 + (int)rng.below(3);
    for (int n = 0; n < count; n++) {
        std::string x = q.id("x" + std::to_string(n)), r = q.id("r" + std::to_string(n));
        dt_type tx = fm_type(rng, q.small), t;
        unsigned form = rng.below(5);
        // the operation: of y with itself (the form x = y + y), or with z
        bool self = rng.chance(35);
        std::string op = ops[rng.below(6)], second = self ? y : z;
        long v;
        if (form == 4 && fm_arith("*", ty, yv, T_INT, 2, t, v) && (!dt_signed(t) || yv >= 0)) {
            op = "<<";   // a shift by one (of a value it keeps defined)
            second = "1";
        } else if (!fm_arith(op, ty, yv, self ? ty : tz, self ? yv : zv, t, v)) {
            op = "^";   // (never outside its type)
            fm_arith(op, ty, yv, self ? ty : tz, self ? yv : zv, t, v);
        }
        long xv = dt_convert(tx, v), k1 = rng.below(256), k2 = rng.below(256), c = rng.below(256);
        std::string set = x + " = " + y + " " + op + " " + second;
        bool truth = xv != 0;
        std::string choice;
        if (form == 3) {   // a truth value of && or || after a comma
            bool both = rng.chance(50);
            truth = both ? truth && zv != 0 : truth || zv != 0;
            choice = "(" + set + ", " + x + (both ? " && " : " || ") + z + ")";
            k1 = 1, k2 = 0;
            if (rng.chance(50)) {   // and with a truth value of its own by & | ^
                static const char *const bits[] = {" & ", " | ", " ^ "};
                unsigned b = rng.below(3);
                long k = fm_value(rng, tz);
                bool other = zv != k;
                truth = b == 0 ? truth && other : b == 1 ? truth || other : truth != other;
                choice = "(" + choice + bits[b] + "(" + z + " != " + fm_literal(tz, k) + "))";
            }
        } else if (form == 2) {   // a comma, then the choice
            choice = "(" + set + ", " + x + " ? " + fm_num(k1) + " : " + fm_num(k2) + ")";
        } else {
            choice = "(" + set + ") ? " + fm_num(k1) + " : " + fm_num(k2);
        }
        long a = truth ? k1 : k2;
        bool first = rng.chance(50);
        q.decl(fm_name(tx) + " " + x + ";");
        q.decl("unsigned char " + r + ";");
        calls.push_back(r + " = " + callee + "(" + (first ? choice + ", " + fm_num(c) : fm_num(c) + ", " + choice) + ");");
        q.expect(r, 0, T_UC, (first ? a * m + c : c * m + a) & 0xFF);
        q.expect(x, 0, tx, xv);
    }
    q.line(y + " = " + fm_literal(ty, yv) + ";");
    q.line(z + " = " + fm_literal(tz, zv) + ";");
    if (!q.interrupt || rng.chance(40)) {
        for (const std::string &l : calls)
            q.line(l);
        return;
    }
    q.decl("volatile unsigned char " + done + ";");
    q.decl("void interrupt isr(void)");
    q.decl("{");
    q.decl("    T0IF = 0;");
    q.decl("    if (!" + done + ") {");
    for (const std::string &l : calls)
        q.decl("        " + l);
    q.decl("        " + done + " = 1;");
    q.decl("    }");
    q.decl("}");
    q.line("unsigned int w;");
    q.line(done + " = 0;");
    fm_timer_interrupt_around(q, "0x03", "for (w = 0; !" + done + " && w < 30000; w++)");
    q.expect(done, 0, T_UC, 1, done + " (the interrupt ran)");
}

// ---------------------------------------------------------------------------
// array walks
// ---------------------------------------------------------------------------
// A loop that walks an array by a byte index: up from a constant to a
// bound (<, !=, <=) or down to one, over one array or two (an element at
// an offset from the index), with a test inside, a break out of the loop
// and the index read after it or not. The arrays' initial values and what
// the walk leaves are worked out here as C gives them.
void fm_array_walks(fm_instance &q)
{
    dt_rng &rng = q.rng;
    const long len = 4 + rng.below(q.small ? 5 : 17);
    const std::string a = q.id("a"), b = q.id("b"), s = q.id("s"), r = q.id("r"), f = q.id("f");
    std::vector<long> av(len), bv(len);
    auto init = [&](std::vector<long> &v) {
        std::string text;
        for (long &x : v) {
            x = rng.below(256);
            text += (text.empty() ? "" : ", ") + fm_num(x);
        }
        return text;
    };
    q.decl("unsigned char " + a + "[" + fm_num(len) + "] = {" + init(av) + "};");
    q.decl("unsigned char " + b + "[" + fm_num(len) + "] = {" + init(bv) + "};");
    q.decl("unsigned char " + s + ", " + r + ";");
    // the index's range [lo, hi), the elements it reaches at offsets ca, cb
    long lo = rng.below((unsigned)len - 1), hi = lo + 1 + rng.below((unsigned)(len - lo));
    long ca = rng.chance(60) ? 0 : -lo + (long)rng.below((unsigned)(len - hi + lo + 1));
    long cb = rng.chance(50) ? ca : -lo + (long)rng.below((unsigned)(len - hi + lo + 1));
    long k = rng.below(256), sv = 0;
    auto at = [](const std::string &arr, long c) {
        return arr + "[i" + (c > 0 ? " + " + fm_num(c) : c < 0 ? " - " + fm_num(-c) : "") + "]";
    };
    const std::string ea = at(a, ca), eb = at(b, cb), kt = fm_num(k);
    int body = (int)rng.below(6);
    const std::string bodies[] = {ea + " = " + kt + ";",
                                  s + " += " + ea + ";",
                                  eb + " = " + ea + " + " + kt + ";",
                                  "if (" + ea + " > " + kt + ") " + s + "++; else " + ea + " = " + kt + ";",
                                  "if (" + ea + " == " + kt + ") break; " + s + " ^= " + ea + ";",
                                  ea + " += " + eb + ";"};
    // one pass of the body at index i on the host's arrays; false: break
    auto pass = [&](long i) {
        long &x = av[i + ca], &y = bv[i + cb];
        switch (body) {
        case 0: x = k; break;
        case 1: sv = (sv + x) & 0xFF; break;
        case 2: y = (x + k) & 0xFF; break;
        case 3: if (x > k) sv = (sv + 1) & 0xFF; else x = k; break;
        case 4: if (x == k) return false; sv ^= x; break;
        default: x = (x + y) & 0xFF; break;
        }
        return true;
    };
    q.decl("void " + f + "(void)");
    q.decl("{");
    q.decl("    unsigned char i;");
    // (s set first: a global nothing stores need not be cleared at start-up)
    sv = rng.below(256);
    q.decl("    " + s + " = " + fm_num(sv) + ";");
    long i = 0;
    int shape = (int)rng.below(5);
    if (shape < 3) {
        const std::string tests[] = {"i < " + fm_num(hi), "i != " + fm_num(hi), "i <= " + fm_num(hi - 1)};
        q.decl("    for (i = " + fm_num(lo) + "; " + tests[shape] + "; i++) {");
        for (i = lo; i < hi && pass(i); i++)
            continue;
    } else if (shape == 3) {   // down, the step first
        q.decl("    i = " + fm_num(hi) + ";");
        q.decl("    while (i != " + fm_num(lo) + ") {");
        q.decl("        i--;");
        for (i = hi; i != lo;) {
            i--;
            if (!pass(i))
                break;
        }
    } else {   // down, the step last, past lo to one less (255 for 0)
        q.decl("    for (i = " + fm_num(hi - 1) + "; i != " + fm_num((lo + 255) & 0xFF) + "; i--) {");
        for (i = hi - 1; i != ((lo + 255) & 0xFF); i = (i + 255) & 0xFF)
            if (!pass(i))
                break;
    }
    q.decl("        " + bodies[body]);
    q.decl("    }");
    bool after = rng.chance(50);
    if (after)
        q.decl("    " + r + " = i;");
    q.decl("}");
    q.line(f + "();");
    // (what the program never names is not there to read)
    for (long e = 0; e < len; e++) {
        q.expect(a, (unsigned)e, T_UC, av[e], a + "[" + fm_num(e) + "]");
        if (body == 2 || body == 5)
            q.expect(b, (unsigned)e, T_UC, bv[e], b + "[" + fm_num(e) + "]");
    }
    q.expect(s, 0, T_UC, sv);
    if (after)
        q.expect(r, 0, T_UC, i & 0xFF);
}

// ---------------------------------------------------------------------------
// calls in code never run
// ---------------------------------------------------------------------------
// Calls that lie in code no way reaches, among live statements: the other
// branch of a constant condition (written plainly, through sizeof or a
// comparison of literals), a loop whose body never runs, the statements
// past a goto, a break or a return. The functions called there alone (one
// calling another) change the globals the live code sets, as does a
// function called from live code too; had any dead call run, a value
// would differ.
void fm_dead_calls(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string v = q.id("v"), w = q.id("w"), live = q.id("live"), d0 = q.id("d0"), d1 = q.id("d1"),
                early = q.id("early");
    long m = 1 + rng.below(9), c = rng.below(256), x = 1 + rng.below(255), t = rng.below(200);
    q.decl("unsigned char " + v + ", " + w + ";");
    q.decl("unsigned char " + live + "(unsigned char a) { return a * " + fm_num(m) + " + " + fm_num(c) + "; }");
    q.decl("unsigned char " + d0 + "(unsigned char a) { " + w + " += a; return " + live + "(a ^ " + fm_num(x) + "); }");
    q.decl("void " + d1 + "(void) { " + v + " = " + d0 + "(" + v + "); }");
    q.decl("unsigned char " + early + "(unsigned char a)");
    q.decl("{");
    q.decl("    if (a > " + fm_num(t) + ")");
    q.decl("        return a - " + fm_num(t) + ";");
    q.decl("    return a + 1;");
    q.decl("    " + d1 + "();");
    q.decl("}");
    auto live_of = [&](long a) { return (a * m + c) & 0xFF; };
    long vv = rng.below(256), wv = rng.below(256);
    q.line(v + " = " + fm_num(vv) + ";");
    q.line(w + " = " + fm_num(wv) + ";");
    int count = q.small ? 2 : 3 + (int)rng.below(4);
    for (int n = 0; n < count; n++) {
        long k = rng.below(256);
        std::string dead;
        switch (rng.below(3)) {
        case 0: dead = d1 + "();"; break;
        case 1: dead = w + " = " + d0 + "(" + fm_num(k) + ");"; break;
        default: dead = v + " = " + live + "(" + w + ");"; break;
        }
        std::string label = q.id("past" + std::to_string(n));
        switch (rng.below(8)) {
        case 0: q.line("if (0) {"), q.line("    " + dead), q.line("}"); break;
        case 1:
            q.line("if (1)"), q.line("    " + v + " += " + fm_num(k) + ";"), q.line("else"), q.line("    " + dead);
            vv = (vv + k) & 0xFF;
            break;
        case 2: q.line("while (0)"), q.line("    " + dead); break;
        case 3: q.line("if (sizeof(long) == 2)"), q.line("    " + dead); break;
        case 4: q.line("if (" + fm_num(k + 1) + " < " + fm_num(k) + ")"), q.line("    " + dead); break;
        case 5: q.line("goto " + label + ";"), q.line(dead), q.line(label + ": ;"); break;
        case 6:
            q.line("do {"), q.line("    " + w + " ^= " + fm_num(k) + ";"), q.line("    break;"), q.line("    " + dead);
            q.line("} while (1);");
            wv ^= k;
            break;
        default:
            q.line(v + " = " + early + "(" + v + ");");
            vv = vv > t ? vv - t : (vv + 1) & 0xFF;
            break;
        }
        // a live call between the dead ones
        if (rng.chance(50)) {
            q.line(w + " = " + live + "(" + w + ");");
            wv = live_of(wv);
        }
    }
    q.expect(v, 0, T_UC, vv);
    q.expect(w, 0, T_UC, wv);
}

// ---------------------------------------------------------------------------
// operations by constants
// ---------------------------------------------------------------------------
// A constant of type kt of a shape a code generator may take apart: a power
// of two or one either side of it, 1, 0, small factors, the type's extremes;
// negated now and then.
static long fm_shaped_constant(dt_rng &rng, dt_type kt)
{
    long p = 1L << rng.below((unsigned)dt_bits(kt));
    long v = rng.pick(std::vector<long>{p, p, p - 1, p + 1, 0, 1, 3, 5, 7, 9, 10, 100, 1000, dt_max(kt), dt_min(kt)});
    if (rng.chance(35))
        v = -v;
    return dt_convert(kt, v);
}

// Products, quotients and remainders of a variable and such a constant,
// which the code generator makes as shifts, masks and additions instead
// of a helper's call where it can: the operand of every type, the constant
// of int, unsigned int, long, unsigned long or the operand's own type; each
// as a value, as a compound assignment and inside a larger expression, on
// the variable set just before or on a function's parameter (whose value
// the code generator cannot know).
void fm_const_ops(fm_instance &q)
{
    dt_rng &rng = q.rng;
    dt_type t = fm_type(rng, q.small);
    std::string tn = fm_name(t), a = q.id("a");
    long av = fm_value(rng, t);
    if (rng.chance(40) && dt_signed(t) && av > 0)
        av = dt_convert(t, -av);
    q.decl(tn + " " + a + ";");
    q.line(a + " = " + fm_literal(t, av) + ";");
    std::vector<dt_type> kinds = q.small ? std::vector<dt_type>{T_INT, T_UINT, t}
                                         : std::vector<dt_type>{T_INT, T_UINT, T_LONG, T_ULONG, t};
    unsigned ops = q.small ? 2 : 2 + rng.below(3);
    for (unsigned n = 0; n < ops; n++) {
        std::string op = rng.pick(std::vector<std::string>{"*", "/", "%"}), r = q.id("r" + std::to_string(n));
        std::string f = q.id("f" + std::to_string(n));
        dt_type kt = rng.pick(kinds), rt;
        long kv = fm_shaped_constant(rng, kt), v;
        if (!fm_arith(op, t, av, kt, kv, rt, v))
            continue;
        std::string k = "(" + fm_name(kt) + ")" + fm_literal(kt, kv);
        unsigned form = rng.below(3);
        bool param = rng.chance(50);
        if (form == 1) {   // a compound assignment: the value converted back to the operand's type
            q.decl(tn + " " + r + ";");
            if (param) {
                q.decl(tn + " " + f + "(" + tn + " x) { x " + op + "= " + k + "; return x; }");
                q.line(r + " = " + f + "(" + a + ");");
            } else {
                q.line(r + " = " + a + ";");
                q.line(r + " " + op + "= " + k + ";");
            }
            q.expect(r, 0, t, dt_convert(t, v));
            continue;
        }
        long x = v;
        std::string text = (param ? std::string("x") : a) + " " + op + " " + k;
        if (form == 2) {   // a part of a larger expression
            dt_type xt;
            if (!fm_arith("^", rt, v, T_INT, 0x5A, xt, x))
                continue;
            text = "(" + text + ") ^ 0x5A";
            rt = xt;
        }
        if (q.small && dt_bytes(rt) > 2)
            continue;
        q.decl(fm_name(rt) + " " + r + ";");
        if (param) {
            q.decl(fm_name(rt) + " " + f + "(" + tn + " x) { return " + text + "; }");
            q.line(r + " = " + f + "(" + a + ");");
        } else {
            q.line(r + " = " + text + ";");
        }
        q.expect(r, 0, rt, x);
    }
}

// ---------------------------------------------------------------------------
// functions called from one place
// ---------------------------------------------------------------------------
namespace {

// One function of the family: its value's type (none: void), its
// parameters' types, and its body as steps on r (a local of the value's
// type), the parameters and the instance's global g, which the host runs
// to find what each call gives.
struct once_step {
    int kind;         // 0 r op= x, 1 if (x > k) return, 2 a loop of r op= x, 3 x op= k (a parameter), 4 s ^= x
    std::string op;   // ^ | & + -
    int x;            // the operand: a parameter, or -1 the global g
    long k;           // a constant; a loop's count
};

struct once_fn {
    std::string name;
    bool is_void;
    dt_type rt;
    std::vector<dt_type> pt;
    long r0;
    std::vector<once_step> steps;
    int last_x;            // return r ^ x (or r when -1)
};

struct once_state {
    long g;                // the global g (unsigned int)
    long s;                // the global s (unsigned int) the functions change
};

// The operator of r op= x that C defines for every value of the types: +
// and - only where the sum cannot leave a signed type.
std::string once_op(dt_rng &rng, dt_type a, dt_type b)
{
    std::string op = rng.pick(std::vector<std::string>{"^", "|", "&", "+", "-"});
    if ((op == "+" || op == "-") && (dt_signed(a) || dt_signed(b)))
        op = "^";
    return op;
}

long once_apply(const std::string &op, dt_type rt, long r, dt_type xt, long x)
{
    dt_type t;
    long v;
    fm_arith(op, rt, r, xt, x, t, v);
    return dt_convert(rt, v);
}

// The value of a call (and its change of s), as C gives it.
long once_run(const once_fn &f, std::vector<long> args, once_state &st)
{
    dt_type rt = f.is_void ? T_UC : f.rt;
    auto type_of = [&](int x) { return x < 0 ? T_UINT : f.pt[x]; };
    auto value_of = [&](int x) { return x < 0 ? st.g : args[x]; };
    long r = dt_convert(rt, f.r0);
    for (const once_step &s : f.steps) {
        switch (s.kind) {
        case 0:
            r = once_apply(s.op, rt, r, type_of(s.x), value_of(s.x));
            break;
        case 1:
            if (fm_compare_mixed(">", type_of(s.x), value_of(s.x), type_of(s.x), dt_convert(type_of(s.x), s.k))) {
                st.s = dt_convert(T_UINT, st.s ^ dt_convert(T_UINT, r));
                return r;
            }
            break;
        case 2:
            for (long n = 0; n < s.k; n++)
                r = once_apply(s.op, rt, r, type_of(s.x), value_of(s.x));
            break;
        case 3:
            args[s.x] = once_apply(s.op, f.pt[s.x], args[s.x], T_UC, s.k);
            break;
        default:
            st.s = dt_convert(T_UINT, st.s ^ dt_convert(T_UINT, value_of(s.x)));
            break;
        }
    }
    if (f.last_x >= 0)
        r = once_apply("^", rt, r, type_of(f.last_x), value_of(f.last_x));
    st.s = dt_convert(T_UINT, st.s ^ dt_convert(T_UINT, r));
    return r;
}

once_fn once_make(fm_instance &q, const std::string &name, bool may_be_void)
{
    dt_rng &rng = q.rng;
    once_fn f;
    f.name = name;
    f.is_void = may_be_void && rng.chance(25);
    f.rt = fm_type(rng, q.small);
    unsigned np = rng.below(q.small ? 3 : 4);
    for (unsigned i = 0; i < np; i++)
        f.pt.push_back(fm_type(rng, q.small));
    f.r0 = fm_value(rng, f.rt);
    dt_type rt = f.is_void ? T_UC : f.rt;
    unsigned steps = 1 + rng.below(4);
    for (unsigned i = 0; i < steps; i++) {
        once_step s;
        s.kind = rng.below(5);
        s.x = np ? (int)rng.below(np + 1) - 1 : -1;
        if (s.kind == 3 && s.x < 0)
            s.kind = 0;
        dt_type xt = s.x < 0 ? T_UINT : f.pt[s.x];
        s.op = s.kind == 3 ? once_op(rng, xt, T_UC) : once_op(rng, rt, xt);
        s.k = s.kind == 2 ? 1 + rng.below(4) : s.kind == 3 ? rng.below(256) : fm_value(rng, xt);
        f.steps.push_back(s);
    }
    f.last_x = np ? (int)rng.below(np + 1) - 1 : -1;
    return f;
}

void once_define(fm_instance &q, const once_fn &f, const std::string &g, const std::string &s)
{
    dt_type rt = f.is_void ? T_UC : f.rt;
    std::string rn = fm_name(rt), params;
    auto x_name = [&](int x) { return x < 0 ? g : std::string("p") + std::to_string(x); };
    for (size_t i = 0; i < f.pt.size(); i++)
        params += (i ? ", " : "") + fm_name(f.pt[i]) + " p" + std::to_string(i);
    q.decl((f.is_void ? std::string("void") : fm_name(f.rt)) + " " + f.name + "(" + (params.empty() ? "void" : params) + ")");
    q.decl("{");
    q.decl("    " + rn + " r = " + fm_literal(rt, dt_convert(rt, f.r0)) + ";");
    std::string ret = f.is_void ? "return;" : "return r;";
    for (const once_step &st : f.steps) {
        std::string x = x_name(st.x);
        dt_type xt = st.x < 0 ? T_UINT : f.pt[st.x];
        switch (st.kind) {
        case 0:
            q.decl("    r " + st.op + "= " + x + ";");
            break;
        case 1:
            q.decl("    if (" + x + " > (" + fm_name(xt) + ")" + fm_literal(xt, dt_convert(xt, st.k)) + ") {");
            q.decl("        " + s + " ^= (unsigned int)r;");
            q.decl("        " + ret);
            q.decl("    }");
            break;
        case 2:
            q.decl("    { unsigned char k; for (k = 0; k < " + fm_num(st.k) + "; k++) r " + st.op + "= " + x + "; }");
            break;
        case 3:
            q.decl("    " + x + " " + st.op + "= (unsigned char)" + fm_num(st.k) + ";");
            break;
        default:
            q.decl("    " + s + " ^= (unsigned int)" + x + ";");
            break;
        }
    }
    if (f.last_x >= 0)
        q.decl("    r ^= " + x_name(f.last_x) + ";");
    q.decl("    " + s + " ^= (unsigned int)r;");
    if (!f.is_void)
        q.decl("    return r;");
    q.decl("}");
}

// The text of a call's arguments, and their values: constants, or the
// loop's counter where the call stands in a loop.
std::string once_args(fm_instance &q, const once_fn &f, std::vector<long> &vals, const std::string &counter,
                      long counter_value)
{
    std::string text;
    vals.clear();
    for (size_t i = 0; i < f.pt.size(); i++) {
        long v;
        std::string a;
        if (!counter.empty() && i == 0) {
            v = dt_convert(f.pt[i], counter_value);
            a = counter;
        } else {
            v = fm_value(q.rng, f.pt[i]);
            a = fm_literal(f.pt[i], v);
            v = dt_convert(f.pt[i], v);
        }
        vals.push_back(v);
        text += (i ? ", " : "") + a;
    }
    return f.name + "(" + text + ")";
}

} // namespace

// Functions the program calls from one place only, of varied shapes:
// parameters of 1-4 bytes (none too), changed in the body; a value or
// none; returns from inside the body, loops, changes of a global. Each is
// called once in the text: its value stored, dropped, used in an
// expression or a test, passed as another such function's argument, the
// call in a loop (run many times from its one place) and, where the
// instance takes the interrupt, from the interrupt function, whose value
// each time is checked against a table the host made.
void fm_once_calls(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string g = q.id("g"), s = q.id("s"), r = q.id("r"), i = q.id("i");
    unsigned count = q.small ? 2 : 3 + rng.below(3);
    q.decl("unsigned int " + g + ", " + s + ";");
    q.decl("unsigned char " + i + ";");
    once_state st{(long)rng.below(0x10000), (long)rng.below(0x10000)};
    q.line(g + " = " + fm_num(st.g) + ";");
    q.line(s + " = " + fm_num(st.s) + ";");
    std::vector<once_fn> fns;
    for (unsigned k = 0; k < count; k++) {
        fns.push_back(once_make(q, q.id("f") + std::to_string(k), true));
        once_define(q, fns.back(), g, s);
    }
    // the results, each of its own type
    for (unsigned k = 0; k < count; k++) {
        const once_fn &f = fns[k];
        std::string rk = r + std::to_string(k);
        dt_type rt = f.is_void ? T_UC : f.rt;
        q.decl(fm_name(rt) + " " + rk + ";");
        std::vector<long> args;
        unsigned how = f.is_void ? 1 : rng.below(6);
        if (how == 5 && (k + 1 >= count || fns[k + 1].pt.empty()))
            how = 0;
        switch (how) {
        case 0: {   // stored
            std::string call = once_args(q, f, args, "", 0);
            q.line(rk + " = " + call + ";");
            q.expect(rk, 0, rt, once_run(f, args, st));
            break;
        }
        case 1: {   // dropped
            std::string call = once_args(q, f, args, "", 0);
            q.line(call + ";");
            once_run(f, args, st);
            break;
        }
        case 2: {   // in an expression
            std::string call = once_args(q, f, args, "", 0);
            long c = fm_value(rng, rt);
            q.line(rk + " = " + call + " ^ (" + fm_name(rt) + ")" + fm_literal(rt, dt_convert(rt, c)) + ";");
            q.expect(rk, 0, rt, once_apply("^", rt, once_run(f, args, st), rt, dt_convert(rt, c)));
            break;
        }
        case 3: {   // in a test
            std::string call = once_args(q, f, args, "", 0);
            long c = fm_value(rng, rt);
            q.line("if (" + call + " > (" + fm_name(rt) + ")" + fm_literal(rt, dt_convert(rt, c)) + ")");
            q.line("    " + rk + " = 1;");
            q.line("else");
            q.line("    " + rk + " = 2;");
            long v = once_run(f, args, st);
            q.expect(rk, 0, rt, fm_compare_mixed(">", rt, v, rt, dt_convert(rt, c)) ? 1 : 2);
            break;
        }
        case 4: {   // in a loop, its counter the first argument
            unsigned n = 2 + rng.below(q.small ? 3 : 5);
            long acc = 0;
            q.line(rk + " = 0;");
            std::string call;
            for (unsigned j = 0; j < n; j++) {
                std::vector<long> a;
                dt_rng keep = rng;   // each round's constants the same
                call = once_args(q, f, a, f.pt.empty() ? "" : i, j);
                if (j + 1 < n)
                    rng = keep;
                acc = once_apply("^", rt, acc, rt, once_run(f, a, st));
            }
            q.line("for (" + i + " = 0; " + i + " < " + fm_num(n) + "; " + i + "++)");
            q.line("    " + rk + " ^= " + call + ";");
            q.expect(rk, 0, rt, acc);
            break;
        }
        default: {   // passed on as the next function's first argument
            const once_fn &h = fns[k + 1];
            std::string inner = once_args(q, f, args, "", 0);
            long v = once_run(f, args, st);
            std::vector<long> hargs;
            std::string outer = once_args(q, h, hargs, "", 0);
            hargs[0] = dt_convert(h.pt[0], v);
            std::string rest = outer.substr(outer.find('(') + 1);
            size_t comma = rest.find(", ");
            rest = comma == std::string::npos ? ")" : rest.substr(comma);
            std::string rh = r + std::to_string(k + 1);
            dt_type ht = h.is_void ? T_UC : h.rt;
            if (h.is_void) {
                q.line(h.name + "(" + inner + rest + ";");
                once_run(h, hargs, st);
            } else {
                q.line(rh + " = " + h.name + "(" + inner + rest + ";");
                q.expect(rh, 0, ht, once_run(h, hargs, st));
            }
            q.decl(fm_name(ht) + " " + rh + ";");
            k++;
            break;
        }
        }
    }
    q.expect(s, 0, T_UINT, st.s);
    q.expect(g, 0, T_UINT, st.g);
    if (!q.interrupt)
        return;
    // a function the interrupt function alone calls, of a byte parameter
    std::string ticks = q.id("ticks"), bad = q.id("bad"), iw = q.id("iw"), is = q.id("is");
    once_fn f = once_make(q, q.id("fi"), false);
    f.pt.assign(1, T_UC);
    for (once_step &x : f.steps)
        if (x.x > 0)
            x.x = 0;
    if (f.last_x > 0)
        f.last_x = 0;
    q.decl("volatile unsigned char " + ticks + ";");
    q.decl("unsigned char " + bad + ";");
    q.decl("unsigned int " + is + ";");
    // its global g is a constant of its own, s its own (the interrupt's)
    std::string ig = q.id("ig");
    q.decl("const unsigned int " + ig + " = " + fm_num(st.g) + ";");
    once_define(q, f, ig, is);
    std::string list;
    for (long k = 0; k < 8; k++) {
        once_state ist{st.g, 0};
        list += (k ? ", " : "") + fm_literal(f.rt, once_run(f, {k}, ist));
    }
    q.decl("const " + fm_name(f.rt) + " " + iw + "[8] = {" + list + "};");
    q.decl("void interrupt isr(void)");
    q.decl("{");
    q.decl("    T0IF = 0;");
    q.decl("    if (" + f.name + "(" + ticks + " & 7) != " + iw + "[" + ticks + " & 7])");
    q.decl("        " + bad + "++;");
    q.decl("    " + ticks + "++;");
    q.decl("}");
    q.line(bad + " = 0;");
    q.line(ticks + " = 0;");
    fm_timer_interrupt_around(q, "0x00", "while (" + ticks + " < 12)");
    q.expect(bad, 0, T_UC, 0);
}

// ---------------------------------------------------------------------------
// first stores
// ---------------------------------------------------------------------------
// Objects first stored in parts or by counted loops and read before or
// after those stores, on every way or on one (a volatile byte decides): a
// structure's members stored in any order, all of them or some, on both
// branches or one; an array filled by a loop from its first element or a
// later one, to its last or one before or a bound read from memory, with
// a read of an element before the pass that stores it or a break; at the
// end every byte is read. Start-up must clear what some way reads before
// storing whole; the values read are the zeros C gives, the rest what the
// stores leave.
void fm_first_stores(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string s = q.id("s"), a = q.id("a"), v = q.id("v"), acc = q.id("acc");
    dt_type bt = rng.chance(50) ? T_UC : T_UINT, et = q.small || rng.chance(60) ? T_UC : T_UINT;
    unsigned m = 1 + rng.below(q.small ? 1 : 3), len = 2 + rng.below(q.small ? 3 : 6), bb = dt_bytes(bt);
    long bmask = bt == T_UC ? 0xFF : 0xFFFF, emask = et == T_UC ? 0xFF : 0xFFFF;
    q.decl("struct " + s + "_t { unsigned char a; " + fm_name(bt) + " b; unsigned char c[" + std::to_string(m) + "]; } " +
           s + ";");
    q.decl(fm_name(et) + " " + a + "[" + std::to_string(len) + "];");
    q.decl("volatile unsigned char " + v + ";");
    q.decl("unsigned char " + acc + ";");
    long sa = 0, sb = 0, accv = 0, vv = (long)rng.below(2);
    std::vector<long> sc(m, 0), av(len, 0);
    bool used_s = false, used_a = false;
    q.line("unsigned char k;");
    q.line(v + " = " + fm_num(vv) + ";");
    // a structure member's store: its text, done to the values when `run`
    auto member_store = [&](unsigned which, bool run) {
        long x = (long)rng.below(256) | (bt == T_UC ? 0 : (long)rng.below(256) << 8);
        std::string text;
        if (which == 0) {
            text = s + ".a = " + fm_num(x & 0xFF) + ";";
            if (run) sa = x & 0xFF;
        } else if (which == 1) {
            text = s + ".b = " + fm_num(x & bmask) + ";";
            if (run) sb = x & bmask;
        } else {
            text = s + ".c[" + std::to_string(which - 2) + "] = " + fm_num(x & 0xFF) + ";";
            if (run) sc[which - 2] = x & 0xFF;
        }
        used_s = true;
        return text;
    };
    auto members = [&](bool all) {
        std::vector<unsigned> order;
        for (unsigned w = 0; w < 2 + m; w++)
            if (all || rng.chance(60))
                order.push_back(w);
        for (size_t i = order.size(); i > 1; i--)
            std::swap(order[i - 1], order[rng.below((unsigned)i)]);
        return order;
    };
    for (int steps = 3 + (int)rng.below(4); steps > 0; steps--) {
        switch (rng.below(6)) {
        case 0:   // every member, or some, on every way
            for (unsigned w : members(rng.chance(60)))
                q.line(member_store(w, true));
            break;
        case 1: {   // members on one branch, or on both
            bool other = rng.chance(50);
            q.line("if (" + v + ") {");
            for (unsigned w : members(rng.chance(70)))
                q.line("    " + member_store(w, vv != 0));
            if (other) {
                q.line("} else {");
                for (unsigned w : members(rng.chance(70)))
                    q.line("    " + member_store(w, vv == 0));
            }
            q.line("}");
            break;
        }
        case 2: {   // a member read
            unsigned w = rng.below(2 + m);
            std::string at = w == 0 ? ".a" : w == 1 ? ".b" : ".c[" + std::to_string(w - 2) + "]";
            q.line(acc + " += (unsigned char)" + s + at + ";");
            accv += w == 0 ? sa : w == 1 ? sb : sc[w - 2];
            used_s = true;
            break;
        }
        case 3:
        case 4: {   // a counted fill
            unsigned from = rng.chance(70) ? 0 : 1 + rng.below(len - 1);
            unsigned bound_kind = rng.below(4);   // 0-1 the length, 2 one short, 3 read from memory
            long to = bound_kind < 2 ? len : bound_kind == 2 ? len - 1 : vv + from + rng.below(len - from);
            if (to > (long)len)
                to = len;
            std::string bound = bound_kind == 3 ? "(unsigned char)(" + v + " + " + fm_num(to - vv) + ")" : fm_num(to);
            long mul = 1 + rng.below(40), add = rng.below(256);
            int peek = rng.chance(30) ? (int)rng.below(len) : -1;
            long stop = rng.chance(20) ? (long)(from + rng.below(len)) : -1;
            q.line("for (k = " + fm_num(from) + "; k " + (rng.chance(30) ? "!= " : "< ") + bound + "; k++) {");
            if (peek >= 0)
                q.line("    " + acc + " += (unsigned char)" + a + "[" + std::to_string(peek) + "];");
            if (stop >= 0)
                q.line("    if (k == " + fm_num(stop) + ") break;");
            q.line("    " + a + "[k] = k * " + fm_num(mul) + " + " + fm_num(add) + ";");
            q.line("}");
            for (long k = from; k < to; k++) {
                if (peek >= 0)
                    accv += av[peek];
                if (k == stop)
                    break;
                av[k] = (k * mul + add) & emask;
            }
            used_a = true;
            break;
        }
        default: {   // an element read
            unsigned e = rng.below(len);
            q.line(acc + " += (unsigned char)" + a + "[" + std::to_string(e) + "];");
            accv += av[e];
            used_a = true;
            break;
        }
        }
        accv &= 0xFF;
    }
    // every byte read at the end: a byte nothing reads may keep what
    // power-up left (no way of the program can tell)
    if (used_s) {
        q.line(acc + " += " + s + ".a + (unsigned char)" + s + ".b + (unsigned char)(" + s + ".b >> 8);");
        accv += sa + (sb & 0xFF) + (sb >> 8);
        for (unsigned i = 0; i < m; i++) {
            q.line(acc + " += " + s + ".c[" + std::to_string(i) + "];");
            accv += sc[i];
        }
    }
    for (unsigned i = 0; used_a && i < len; i++) {
        q.line(acc + " += (unsigned char)" + a + "[" + std::to_string(i) + "]" +
               (et == T_UC ? "" : " + (unsigned char)(" + a + "[" + std::to_string(i) + "] >> 8)") + ";");
        accv += (av[i] & 0xFF) + (av[i] >> 8);
    }
    q.line(acc + " += 1;");
    q.expect(acc, 0, T_UC, (accv + 1) & 0xFF);
    if (used_s) {
        q.expect(s, 0, T_UC, sa, s + ".a");
        q.expect(s, 1, bt, sb, s + ".b");
        for (unsigned i = 0; i < m; i++)
            q.expect(s, 1 + bb + i, T_UC, sc[i], s + ".c[" + std::to_string(i) + "]");
    }
    if (used_a)
        for (unsigned i = 0; i < len; i++)
            q.expect(a, i * dt_bytes(et), et, av[i], a + "[" + std::to_string(i) + "]");
}
