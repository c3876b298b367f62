// Statement forms of the differential tester (see difftest_forms.cpp):
// volatile objects, constant tables at their edges, bits through calls,
// frames reached by pointers, odd-sized structures, wide switches, code
// across pages, counters, copies and products.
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
// volatile objects between side effects, long and short constant tables at
// their byte edges, bits through calls, frames of arrays reached by
// pointers, odd-sized structures by value, switches and loops across 0
// ---------------------------------------------------------------------------
// Volatile objects read between the effects of an expression's operands,
// only in the orders C fixes: the comma, && and ||, ?: and a call's
// argument before its body; and read for nothing, which leaves them as they
// are. Two volatile globals of one type, and (on the mid-range chips of four
// banks and of three) port B's direction register, written and read back;
// each statement's value kept in a global of its own.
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
        unsigned form = rng.below(port ? 14 : 12);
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
        case 13: {   // v and w read for nothing (a statement, a comma, a cast to void, a for header); x = v op w;
            std::string n = q.id("n" + fm_num(made));
            pre = rng.pick(std::vector<std::string>{v + ";", "(void)" + w + ";", "(" + v + ", " + w + ");",
                                                    "!" + v + ", (void)(" + w + " == " + lit(a) + ");",
                                                    "for (" + n + " = 0, " + v + "; " + n + " < 2; " + n + "++, " + w + ") ;"});
            if (pre.compare(0, 4, "for ") == 0)
                q.decl("unsigned char " + n + ";");
            ok = arith(op, t, nv, t, nw, xv);
            text = x + " = " + v + " " + op + " " + w + ";";
            break;
        }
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
// negation), set from a byte (nonzero is 1) and counted into a byte; a bit
// combined with a call's value masked by a 0 (the call made, the bit kept)
// and a volatile bit read as a statement of its own.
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
    // a call of a value of some integer type that counts its calls
    std::string tick = q.id("tick"), n = q.id("n"), vb = q.id("vb");
    dt_type tt = fm_type(rng, q.small);
    long nv = 0, vbv = rng.below(2);
    q.decl("unsigned char " + n + ";");
    q.decl("volatile bit " + vb + ";");
    q.decl(fm_name(tt) + " " + tick + "(void)");
    q.decl("{");
    q.decl("    return (" + n + "++, " + fm_literal(tt, fm_value(rng, tt)) + ");");
    q.decl("}");
    q.line(n + " = 0;");
    q.line(vb + " = " + fm_num(vbv) + ";");
    int ops = 4 + (int)rng.below(6);
    for (int o = 0; o < ops; o++) {
        bool on_b = rng.chance(50);
        std::string s = on_b ? b : c, other = on_b ? c : b;
        long &sv = on_b ? bv : cv, ov = on_b ? cv : bv;
        switch (rng.below(12)) {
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
        case 9: {   // an operand that folds to 0 once its call went first: the bit kept, the call made
            std::string zero = rng.chance(50) ? "0" : "!(" + x + " == " + x + ")";
            std::string op = rng.chance(50) ? " |= " : " ^= ", call = tick + "()";
            q.line(s + op + (rng.chance(50) ? zero + " & " + call : call + " & " + zero) + ";");
            nv = (nv + 1) & 0xFF;
            break;
        }
        case 10:   // a volatile bit read for nothing, then copied
            q.line(rng.pick(std::vector<std::string>{vb + ";", "!" + vb + ";", vb + " == 1;"}));
            q.line(s + " = " + vb + ";");
            sv = vbv;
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
    q.expect(n, 0, T_UC, nv);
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
