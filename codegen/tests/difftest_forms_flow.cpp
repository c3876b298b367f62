// Statement forms of the differential tester (see difftest_forms.cpp):
// control flow, side effects inside expressions, structures by value and
// pointer arithmetic.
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
    // The stream is stirred before any draw, so the choice of parts below already comes from this
    // instance's own stream.
    fm_stir(q);
    dt_rng &rng = q.rng;
    // parts holds one bit per part (bits 0 to 8), and the while loop draws again until at least
    // one bit is set, so an instance never emits an empty body.
    unsigned parts = 0;
    while (!parts)
        for (unsigned k = 0; k < 9; k++)
            if (rng.chance(q.small ? 20 : 40))
                parts |= 1u << k;
    // Only the lowest chosen bit is kept, so parts 0b10100 becomes 0b100.
    if (q.small)   // one part: a chip of a few dozen bytes
        for (unsigned k = 0; k < 9; k++)
            if (parts >> k & 1) {
                parts = 1u << k;
                break;
            }
    if (parts & 1) {   // goto backward and forward
        dt_type t = fm_type(rng, q.small);
        std::string g = q.id("g"), k = q.id("k");
        // kv in 1..6 is the number of passes through the backward goto, a in 1..100 is added on
        // each pass, l in -50..300 decides the forward skip, and x in 1..127 is the value the
        // skipped statement would xor in.
        long kv = 1 + rng.below(6), gv = fm_small(rng, t), a = 1 + rng.below(100), l = (long)rng.below(351) - 50,
             x = 1 + rng.below(127);
        q.decl(fm_name(t) + " " + g + ";");
        q.decl("unsigned char " + k + ";");
        // k is an unsigned char that counts down, so g += a runs exactly kv times before --k
        // reaches 0; with kv = 3 there are three passes and k ends at 0.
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
        // The model repeats the kv additions and wraps each one to t, as each += in the generated
        // code is stored back into g.
        for (long n = 0; n < kv; n++)
            gv = dt_convert(t, gv + a);
        // The skip test compares g with l as an int constant in their common type; only when g is
        // not greater does the xor run, done in the promoted type and then converted back.
        if (!fm_compare_mixed(">", t, gv, T_INT, l))
            gv = dt_convert(t, dt_convert(dt_promote(t), gv) ^ x);
        // The unconditional g += 1 after the skip label is passed on as gv + 1.
        q.expect(g, 0, t, gv + 1);
        q.expect(k, 0, T_UC, 0);
    }
    if (parts & 2) {   // continue in do/while and in while
        dt_type t = fm_type(rng, q.small);
        std::string i = q.id("i"), s = q.id("s");
        // m in {1, 2, 3} is the mask whose zero result makes continue skip the sum, f in 1..20 is
        // the multiplier, and n in 2..8 is the bound.
        long sv = fm_small(rng, t), m = rng.pick(std::vector<long>{1, 2, 3}), f = 1 + rng.below(20),
             n = 2 + rng.below(7);
        bool plain = rng.chance(40);
        q.decl("unsigned char " + i + ";");
        q.decl(fm_name(t) + " " + s + ";");
        q.line(i + " = 0;");
        q.line(s + " = " + fm_literal(t, sv) + ";");
        // plain picks a while loop that tests before the body, otherwise a do/while that tests
        // after it.
        q.line(plain ? "while (" + i + " < " + fm_num(n) + ") {" : "do {");
        q.line("    " + i + "++;");
        q.line("    if ((" + i + " & " + fm_num(m) + ") == 0)");
        q.line("        continue;");
        q.line("    " + s + " += " + i + " * " + fm_num(f) + ";");
        q.line(plain ? "}" : "} while (" + i + " < " + fm_num(n) + ");");
        // One do/while model serves both forms: i starts at 0 and n is at least 2, so the first
        // test of the while form always passes and both forms run the same passes.
        long iv = 0;
        do {
            iv++;
            // This mirrors the generated continue: with n = 4 and m = 1, i = 1 adds f, i = 2 is
            // skipped, i = 3 adds 3f and i = 4 is skipped, so s gains 4f.
            if ((iv & m) == 0)
                continue;
            sv = dt_convert(t, sv + iv * f);
        } while (iv < n);
        q.expect(s, 0, t, sv);
        // i ends equal to n, because the loop exits only once i is no longer below n.
        q.expect(i, 0, T_UC, iv);
    }
    if (parts & 4) {   // nested loops left early
        dt_type t = fm_type(rng, q.small);
        std::string i = q.id("ni"), j = q.id("nj"), f = q.id("f"), stop = q.id("stop");
        // a and b in 2..5 bound the two loops, d in 0..3 bounds how far j may run past i, and s in
        // 0..a*b+2 is the flat index i*b+j that leaves both loops; a value of s that is never
        // reached lets both loops finish.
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
        // This break leaves only the inner loop, once j > i + d.
        q.line("        if (" + j + " > " + i + " + " + fm_num(d) + ")");
        q.line("            break;");
        q.line("        if (" + i + " * " + fm_num(b) + " + " + j + " == " + fm_num(s) + ")");
        // Both ways out of the two loops skip the f ^= i that follows the inner loop.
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
        // When out is set, the break below runs before iv++, so iv stays at the index where the
        // loops were left, as the goto or the flag leaves i in C; after a normal finish iv is a
        // and jv keeps its last inner value.
        for (iv = 0; iv < a && !out; iv++) {
            for (jv = 0; jv < b; jv++) {
                if (jv > iv + d)
                    break;
                // With a = 2, b = 3, d = 0 and s = 4: at i = 0, j = 0 adds and j = 1 breaks, then
                // f ^= 0; at i = 1, j = 0 adds and j = 1 gives 1*3+1 = 4, which leaves with i = 1
                // and j = 1.
                if (iv * b + jv == s) {
                    out = true;
                    break;
                }
                // The generated f += (i ^ j) + 1 is wrapped to t.
                fv = dt_convert(t, fv + ((iv ^ jv) + 1));
            }
            if (out)
                break;
            // The xor with i is done in the promoted type and converted back, as the generated
            // compound assignment does.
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
        // A small instance makes two calls and any other makes three.
        int calls = q.small ? 2 : 3;
        q.decl(fm_name(t) + " " + r + "[" + fm_num(calls) + "];");
        // The function's static acc starts at the drawn literal, and its static n starts at zero
        // as a static object, so each call adds v to acc, counts the call and returns their sum.
        q.decl(fm_name(t) + " " + st + "(" + fm_name(t) + " v)");
        q.decl("{");
        q.decl("    static " + fm_name(t) + " acc = " + fm_literal(t, acc) + ";");
        q.decl("    static unsigned char n;");
        q.decl("    acc += v;");
        q.decl("    n++;");
        q.decl("    return acc + n;");
        q.decl("}");
        // Each call's result goes into its own element of r, so the value from every call can be
        // checked.
        for (int c = 0; c < calls; c++) {
            long v = fm_small(rng, t);
            q.line(r + "[" + fm_num(c) + "] = " + st + "(" + fm_literal(t, v) + ");");
            acc = dt_convert(t, acc + v);
            // After call c the function has been called c + 1 times, so the result is acc + c + 1;
            // with acc = 5 and arguments 3 and 4, r[0] is 8 + 1 and r[1] is 12 + 2.
            q.expect(r, c * dt_bytes(t), t, acc + c + 1, r + "[" + fm_num(c) + "]");
        }
    }
    if (parts & 32) {   // a goto into a loop's body
        dt_type t = fm_type(rng, q.small);
        std::string i = q.id("gi"), s = q.id("gs");
        // iv in 0..2 is i's start, n in 2..8 is the loop bound, f in 1..30 multiplies i into s,
        // and x in 1..8 is the value of i whose pass skips the xor.
        long iv = rng.below(3), sv = fm_small(rng, t), n = 2 + rng.below(7), f = 1 + rng.below(30),
             x = 1 + rng.below(8);
        q.decl("unsigned char " + i + ";");
        q.decl(fm_name(t) + " " + s + ";");
        q.line(i + " = " + fm_num(iv) + ";");
        q.line(s + " = " + fm_literal(t, sv) + ";");
        // The goto enters the body past the loop test and past the first s += i * f, so the body
        // runs once even when i starts at or past n.
        q.line("goto " + q.id("in") + ";");
        q.line("while (" + i + " < " + fm_num(n) + ") {");
        q.line("    " + s + " += " + i + " * " + fm_num(f) + ";");
        q.line(q.id("in") + ":");
        q.line("    " + i + "++;");
        q.line("    if (" + i + " == " + fm_num(x) + ")");
        q.line("        continue;");
        q.line("    " + s + " ^= " + i + ";");
        q.line("}");
        // The first pass of the model skips the test and the sum, matching the entry at the label.
        // With iv = 0, n = 2 and x = 1: iv becomes 1 and continues, 1 < 2 adds 1*f, iv becomes 2
        // and s ^= 2, and then 2 < 2 ends the loop.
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
        // A small instance uses unsigned char elements and five of them; any other draws the type
        // and 6..12 elements.
        dt_type t = q.small ? T_UC : fm_type(rng, false);
        int len = q.small ? 5 : 6 + (int)rng.below(7);
        // count in 1..len is how many elements are copied; fill marks the elements of dst that the
        // copy must leave alone.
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
        // dst is filled first, so each element past count can be checked to still hold fill.
        q.line("for (" + to + " = " + dst + "; " + to + " < " + dst + " + " + fm_num(len) + ";)");
        q.line("    *" + to + "++ = " + fm_literal(t, fill) + ";");
        q.line(c + " = " + fm_num(count) + ";");
        q.line(to + " = " + dst + ";");
        q.line(from + " = " + src + ";");
        // n = (c + 3) / 4 is the number of passes of the loop. The switch on c % 4 jumps into the
        // first pass so that it copies the remainder; with c = 6, n is 2, the switch enters at
        // case 2 and copies 2 elements, and the loop's second pass copies 4 more.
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
        // The loop runs until --n reaches 0, and count is at least 1, so n is never 0 before the
        // loop starts.
        q.expect(n, 0, T_UC, 0);
    }
    if (parts & 128) {   // counters of every width stepped across byte boundaries, continue before a test with a side effect
        // A small instance uses int or unsigned int; any other uses one of the six types that
        // follow on from T_INT.
        dt_type t = q.small ? rng.pick(std::vector<dt_type>{T_INT, T_UINT}) : (dt_type)(T_INT + rng.below(6));
        static const long edges[] = {0, 0x100, 0x8000, 0x10000, 0x800000, 0x1000000, 0x7FFFFFFF};
        long edge;
        // An edge is drawn again while edge + 8 would go past the type's maximum plus one; 0 is
        // always accepted, so the loop ends.
        do
            edge = edges[rng.below(sizeof edges / sizeof edges[0])];
        while (edge + 8 > dt_max(t) + 1 && edge != 0);
        if (dt_signed(t) && rng.chance(50))
            edge = -edge;
        // Both clamps keep every value from edge - 8 to edge + 8 inside t; for a signed type of 16
        // bits, an edge of -0x8000 becomes -32760.
        if (edge - 8 < dt_min(t))
            edge = dt_min(t) + 8;
        if (edge + 8 > dt_max(t))
            edge = dt_max(t) - 8;
        // from lies 1 to 4 below edge and to lies 1 to 4 above it, so the counter always steps
        // across the edge, upward or downward by down.
        long from = edge - 1 - (long)rng.below(4), to = edge + 1 + (long)rng.below(4);
        bool down = rng.chance(50);
        std::string l = q.id("cl"), s = q.id("cs"), n = q.id("cn");
        q.decl(fm_name(t) + " " + l + ";");
        q.decl("unsigned char " + s + ", " + n + ";");
        q.line(s + " = 0;");
        q.line(n + " = 0;");
        q.line(l + " = " + fm_literal(t, down ? to : from) + ";");
        q.line("do {");
        // A continue in a do/while goes on to the loop's test, so n++ and the step in the test
        // still run on the skipped passes.
        q.line("    if (((unsigned char)" + l + " & 3) == 1)");
        q.line("        continue;");
        // s mixes in the counter's second byte, which changes as the counter crosses the edge.
        q.line("    " + s + " = " + s + " * 3 + (unsigned char)(" + l + " >> 8);");
        // The comma operator counts the pass in n, then steps l and compares it with the stop
        // value.
        q.line("} while (" + n + "++, " + (down ? "--" : "++") + l + " != " + fm_literal(t, down ? from : to) + ");");
        long lv = down ? to : from, sv = 0, nv = 0;
        do {
            if ((lv & 3) == 1)
                continue;
            // The model takes the second byte from the value converted to t. With from = 0xFE and
            // to = 0x101 going up: 0xFE gives s = 0, 0xFF is skipped, 0x100 gives s = 1, and the
            // loop stops at 0x101 with n = 3.
            sv = (sv * 3 + ((dt_convert(t, lv) >> 8) & 0xFF)) & 0xFF;
        } while (nv++, (lv += down ? -1 : 1) != (down ? from : to));
        // The counter ends on the stop value itself, because the test compares the stepped value.
        q.expect(l, 0, t, lv);
        q.expect(s, 0, T_UC, sv);
        q.expect(n, 0, T_UC, nv);
    }
    if (parts & 256) {   // break and continue inside switches inside a loop, a switch nested in an arm
        std::string i = q.id("wi"), x = q.id("wx"), s = q.id("ws");
        // n in 4..8 is the number of loop passes; xv in 0..255 is the byte whose bits decide the
        // conditional breaks.
        long n = 4 + rng.below(5), xv = rng.below(256);
        q.decl("unsigned char " + i + ", " + x + ";");
        q.decl("unsigned int " + s + ";");
        // an arm's statements: add k, continue, break, break when bit k of x
        // is set, a nested switch on i ^ k2 whose first case adds and
        // continues the loop, second adds and leaves the nested switch
        enum { ADD, CONT, BRK, CONDBRK, INNER };
        // kind is one of the enum's values; k is the amount added or xored; k2 is the bit tested
        // by CONDBRK or the value the nested switch xors with i; c1 and c2 are the nested switch's
        // two case labels.
        struct stmt {
            int kind;
            long k, k2, c1, c2;
        };
        // label is the case value of the arm, deflt marks the arm that also carries the default
        // label, and body holds the arm's statements in order.
        struct arm {
            long label;
            bool deflt;
            std::vector<stmt> body;
        };
        // There are 2 to 5 arms; 70% of the time one of them also takes the default label, and
        // otherwise deflt is -1.
        int arms = 2 + (int)rng.below(4), deflt = rng.chance(70) ? (int)rng.below(arms) : -1;
        std::vector<arm> list;
        std::set<long> used;
        for (int a = 0; a < arms; a++) {
            long label;
            // Labels come from 0..n+1, and a label is drawn again until it is new to the set, so
            // the case labels never repeat; labels n and n+1 are never matched by i.
            do
                label = rng.below((unsigned)n + 2);
            while (!used.insert(label).second);
            arm r{label, a == deflt, {}};
            int stmts = 1 + (int)rng.below(3);
            for (int k = 0; k < stmts; k++) {
                // kind is drawn from 0..4, k from 1..90, and k2, c1 and c2 from 0..7.
                stmt st{(int)rng.below(5), 1 + (long)rng.below(90), (long)rng.below(8), (long)rng.below(8),
                        (long)rng.below(8)};
                // Two equal case labels in the nested switch would not compile, so c2 is moved to
                // the value next to c1.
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
        // Arms are emitted in list order with no break between them, so control falls from one arm
        // into the next.
        for (const arm &a : list) {
            q.line("    case " + fm_num(a.label) + ":");
            if (a.deflt)
                q.line("    default:");
            for (const stmt &st : a.body)
                switch (st.kind) {
                case ADD: q.line("        " + s + " += " + fm_num(st.k) + ";"); break;
                case CONT: q.line("        continue;"); break;
                case BRK: q.line("        break;"); break;
                // Here break leaves the switch and not the loop, so the rest of the pass goes on
                // to s += 101.
                case CONDBRK: q.line("        if (" + x + " & " + fm_num(1L << st.k2) + ")"); q.line("            break;"); break;
                default:
                    // Inside the nested switch, continue goes on to the next pass of the for loop,
                    // while break leaves only the nested switch, so the outer arm's later
                    // statements still run.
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
        // Each pass that is not ended by continue adds 101.
        q.line("    " + s + " += 101;");
        q.line("}");
        long sv = 0;
        for (long iv = 0; iv < n; iv++) {
            // The model finds the arm whose label is i. Failing that, it goes to the default arm,
            // or to arms, which runs no arm at all.
            int at = -1;
            for (int a = 0; a < arms && at < 0; a++)
                if (list[a].label == iv)
                    at = a;
            if (at < 0)
                at = deflt >= 0 ? deflt : arms;
            bool cont = false, out = false;
            // Falling through, the model runs every arm from at onward until a continue or a break
            // ends the pass.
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
                    // The model wraps s at 16 bits after each statement.
                    sv &= 0xFFFF;
                    if (cont || out)
                        break;
                }
            // A continue skips the += 101, just as it does in the generated loop.
            if (!cont)
                sv = (sv + 101) & 0xFFFF;
        }
        q.expect(s, 0, T_UINT, sv);
    }
    if (parts & 16) {   // a switch in a loop on negative values
        dt_type st = rng.pick(q.small ? std::vector<dt_type>{T_SC, T_INT} : std::vector<dt_type>{T_SC, T_INT, T_LONG});
        // m is the selector's step per pass (1, 300 or 70000) and k is its offset: 0..5 for signed
        // char and int, and 0..399999 for long, so many selector values are negative.
        long m = st == T_SC ? 1 : st == T_INT ? 300 : 70000, k = st == T_LONG ? (long)rng.below(400000) : (long)rng.below(6);
        long n = 3 + rng.below(q.small ? 3 : 6);
        std::string i = q.id("si"), y = q.id("y");
        // signed char selects (signed char)(i - k), which lies in -5..7 here; long uses L
        // constants so that the product is formed in long.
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
        // There are 3 to 5 arms, and one of them always carries default.
        int arms = 3 + (int)rng.below(3), deflt = (int)rng.below(arms);
        std::set<long> used;
        std::vector<arm> list(arms);
        for (int a = 0; a < arms; a++) {
            list[a].deflt = a == deflt;
            // The default arm gets 0 or 1 labels and each other arm 1 or 2. A label already used
            // is dropped, so an arm can end up with none.
            int labels = a == deflt ? (int)rng.below(2) : 1 + (int)rng.below(2);
            for (int l = 0; l < labels; l++) {
                // 80% of labels are values the selector takes, iv * m - k for some iv below n; the
                // rest are negative values off to the side.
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
            // An arm with no labels and no default could not be reached; it is left out here and
            // skipped by the model as well.
            if (a.labels.empty() && !a.deflt)
                continue;
            for (long v : a.labels)
                q.line("    case " + fm_num(v) + (st == T_LONG ? "L" : "") + ":");
            if (a.deflt)
                q.line("    default:");
            // action 0 adds, 1 xors and 2 multiplies y by operand.
            q.line("        " + y + (a.action == 0 ? " += " : a.action == 1 ? " ^= " : " = " + y + " * ") +
                   fm_num(a.operand) + ";");
            if (a.brk)
                q.line("        break;");
        }
        q.line("    }");
        q.line("}");
        long yv = 0;
        for (long iv = 0; iv < n; iv++) {
            // The model finds the arm by searching every arm's labels for the selector value v =
            // iv * m - k.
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
                // y is an unsigned char, so each result is kept to its low 8 bits.
                yv = (list[a].action == 0 ? yv + o : list[a].action == 1 ? yv ^ o : yv * o) & 0xFF;
                // An arm without break falls into the next emitted arm.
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
    // Stirring first means the part choice below draws from this instance's own stream.
    fm_stir(q);
    dt_rng &rng = q.rng;
    unsigned parts = 0;
    // Ten parts (bits 0 to 9) are drawn again until at least one is set; a small instance then
    // keeps only the lowest.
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
        // cv in 0..2 and dv in 0..1 steer the nested conditionals; the constants k1 to k5 lie in
        // 0..49.
        long av = fm_small(rng, t), bv = fm_small(rng, t), cv = rng.below(3), dv = rng.below(2);
        long k1 = rng.below(50), k2 = rng.below(50), k3 = rng.below(50), k4 = rng.below(50), k5 = rng.below(50);
        q.decl(fm_name(t) + " " + a + ", " + b + ", " + r + "[3];");
        q.decl("unsigned char " + c + ", " + d + ";");
        q.line(a + " = " + fm_literal(t, av) + ";");
        q.line(b + " = " + fm_literal(t, bv) + ";");
        q.line(c + " = " + fm_num(cv) + ";");
        q.line(d + " = " + fm_num(dv) + ";");
        // The comma expression runs a += k1, then b = a - k2, and gives b + k3 as its value.
        q.line(r + "[0] = (" + a + " += " + fm_num(k1) + ", " + b + " = " + a + " - " + fm_num(k2) + ", " + b + " + " +
               fm_num(k3) + ");");
        av = dt_convert(t, av + k1);
        bv = dt_convert(t, av - k2);
        // r0 is passed without conversion to t here.
        long r0 = bv + k3;
        // Only the arm that is chosen runs its side effect.
        q.line(r + "[1] = " + c + " ? (" + a + "++, " + a + ") : " + d + " ? " + b + "-- : (" + a + " = " + b + " + " +
               fm_num(k4) + ");");
        long r1;
        // If c is nonzero, a++ runs and then a is read; otherwise d picks b--, whose value is b
        // before the decrement; otherwise the assignment, whose value is the new a.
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
        // The conditional groups to the right, as c ? (d ? a : b) : k5, and it reads a and b after
        // the changes above.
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
        // The store goes through the address chosen by c; the line after this one binds the
        // model's choice of variable in the same way.
        q.line("*(" + c + " ? &" + a + " : &" + b + ") = " + fm_literal(t, v1) + ";");
        (cv ? av : bv) = v1;
        q.line("*(" + c + " & 2 ? &" + a + " : &" + b + ") += " + fm_num(v2) + ";");
        // Each reference is bound to the model variable that the matching C conditional picks.
        // With cv = 2: a gets v1, c & 2 makes a += v2, c & 1 is 0 so a -= v3, c > 1 points p at a,
        // and a is incremented.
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
        // nt is the type of the shift count; unsigned char is listed twice, so it is drawn more
        // often.
        dt_type t = fm_type(rng, q.small), nt = rng.pick(std::vector<dt_type>{T_UC, T_UC, T_INT, T_LONG});
        if (q.small)
            nt = T_UC;
        // C shifts a value in its promoted type, so every expected result here is worked out in p.
        dt_type p = dt_promote(t);
        std::string x = q.id("sx"), n = q.id("sn"), r = q.id("sr");
        long xv = fm_value(rng, t);
        // a left shift only where C defines it: unsigned types, and unsigned
        // char whose promoted value stays inside int
        bool left = !dt_signed(t);
        // The count is at most 7 for unsigned char, and otherwise one less than the width of p,
        // the largest count C allows.
        long nmax = t == T_UC ? 7 : dt_bits(p) - 1;
        // 20% of counts are the maximum, about 16% are 0, and the rest are spread over 0..nmax.
        long nv = rng.chance(20) ? nmax : rng.chance(20) ? 0 : (long)rng.below((unsigned)nmax + 1);
        long n2 = rng.below((unsigned)nmax + 1);
        q.decl(fm_name(t) + " " + x + ", " + r + "[3];");
        q.decl(fm_name(nt) + " " + n + ";");
        q.line(x + " = " + fm_literal(t, xv) + ";");
        q.line(n + " = " + fm_num(nv) + ";");
        q.line(r + "[0] = " + x + " >> " + n + ";");
        // The right shift is applied to the value converted to p.
        q.expect(r, 0, t, dt_convert(p, xv) >> nv, r + "[0]");
        if (left) {
            q.line(r + "[1] = " + x + " << " + n + ";");
            // The left shift is done on unsigned long and then converted to p, so bits shifted
            // past p's width are dropped.
            q.expect(r, dt_bytes(t), t, dt_convert(p, (long)((unsigned long)dt_convert(p, xv) << nv)), r + "[1]");
        } else {
            q.line(r + "[1] = " + x + " >> (" + n + " ^ 1);");
            // Flipping the low bit moves a count to its pair: 6 becomes 7 and 7 becomes 6.
            long c = nv ^ 1;
            if (c > nmax)
                c = nmax - 1;   // not met: nmax is odd
            q.expect(r, dt_bytes(t), t, dt_convert(p, xv) >> c, r + "[1]");
        }
        q.line(n + " = " + fm_num(n2) + ";");
        if (left) {
            q.line(x + " <<= " + n + ";");
            xv = dt_convert(t, (long)((unsigned long)dt_convert(p, xv) << n2));
            // The 1 is converted to t before it is promoted and shifted.
            q.line(r + "[2] = (" + fm_name(t) + ")1 << " + n + ";");
            q.expect(r, 2 * dt_bytes(t), t, dt_convert(p, 1L << n2), r + "[2]");
        } else {
            q.line(x + " >>= " + n + ";");
            xv = dt_convert(t, dt_convert(p, xv) >> n2);
            // The negation happens in the promoted type before the second shift, so this also
            // shifts negative values of signed types.
            q.line(r + "[2] = -(" + x + " >> 1) >> " + n + ";");
            q.expect(r, 2 * dt_bytes(t), t, dt_convert(p, -(dt_convert(p, xv) >> 1)) >> n2, r + "[2]");
        }
        q.expect(x, 0, t, xv);
    }
    if (parts & 8) {   // signed division and remainder
        // Up to 100 draws are made; any draw for which fm_arith rejects one of the four operations
        // is discarded, and if every draw fails the part emits nothing.
        for (int attempt = 0; attempt < 100; attempt++) {
            dt_type ta = rng.pick(q.small ? std::vector<dt_type>{T_SC, T_INT} : std::vector<dt_type>{T_SC, T_INT, T_S24, T_LONG});
            dt_type tb = rng.chance(70) ? ta : fm_type(rng, q.small);
            // k is drawn from -9..9, with 0 replaced by -3, so the divisor by a constant is never
            // zero.
            long xv = fm_value(rng, ta), yv = fm_value(rng, tb), k = (long)rng.below(19) - 9;
            // 60% of the positive dividends are negated, so most draws divide a negative value.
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
            // x %= k stores the remainder back into x's type ta; r2 is that remainder.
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
        // If both types have the same signedness, b's type flips to the other signedness at the
        // same width, so every comparison mixes signed and unsigned operands.
        if (dt_signed(ta) == dt_signed(tb))
            tb = dt_make(dt_bits(tb), !dt_signed(tb));
        // k lies in -3..3; with ku it is made non-negative and written with a u suffix, so the
        // constant's type is unsigned int.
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
        // Bit 0 is a < b, bit 1 a >= b, bit 2 b > a, bit 3 a < k, bit 4 b <= k and bit 5 a == b,
        // each taken in the operands' common type. When that type is unsigned, a = -1 converts to
        // its maximum, so a < b gives 0 and a >= b gives 1.
        long rv = fm_compare_mixed("<", ta, av, tb, bv) | fm_compare_mixed(">=", ta, av, tb, bv) << 1 |
                  fm_compare_mixed(">", tb, bv, ta, av) << 2 | fm_compare_mixed("<", ta, av, tk, k) << 3 |
                  fm_compare_mixed("<=", tb, bv, tk, k) << 4 | fm_compare_mixed("==", ta, av, tb, bv) << 5;
        q.expect(r, 0, T_UC, rv);
    }
    if (parts & 32) {   // bytes that wrap
        std::string c = q.id("wc"), d = q.id("wd"), s = q.id("ws"), r = q.id("wr");
        // Each byte is in 200..255 half the time, so c + d often goes past 255.
        long cv = rng.chance(50) ? 200 + rng.below(56) : rng.below(256), dv = rng.chance(50) ? 200 + rng.below(56) : rng.below(256);
        // s is 127 40% of the time, so that s++ wraps, and -128 about 18% of the time.
        long sv = rng.chance(40) ? 127 : rng.chance(30) ? -128 : (long)(int8_t)rng.below(256);
        q.decl("unsigned char " + c + ", " + d + ", " + r + "[6];");
        q.decl("signed char " + s + ";");
        q.line(c + " = " + fm_num(cv) + ";");
        q.line(d + " = " + fm_num(dv) + ";");
        q.line(s + " = " + fm_num(sv) + ";");
        // c + d is formed in int, so it can exceed 255.
        q.line(r + "[0] = " + c + " + " + d + " > 255;");
        // The sum converted back to a byte is below c exactly when the sum carried: with c = 200
        // and d = 100, 300 > 255 gives 1, and 44 < 200 gives 1.
        q.line(r + "[1] = (unsigned char)(" + c + " + " + d + ") < " + c + ";");
        q.line(c + " += " + d + ";");
        q.line(s + "++;");
        q.line(r + "[2] = " + s + " < 0;");
        // ~d is taken on d promoted to int, so it is never 0 for any byte value, which is why the
        // model sets r[3] to 0.
        q.line(r + "[3] = ~" + d + " == 0;");
        q.line(r + "[4] = (unsigned char)~" + d + ";");
        // The product uses c after c += d.
        q.line(r + "[5] = (unsigned int)" + c + " * " + d + " >> 8;");
        q.line(s + " = " + s + " * 3;");
        long r0 = cv + dv > 255, r1 = ((cv + dv) & 0xFF) < cv;
        cv = (cv + dv) & 0xFF;
        sv = dt_convert(T_SC, sv + 1);
        // r4 is 255 - dv, the complement cut back to a byte.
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
        // h adds v to n and returns n's low bit, so whether it is called shows up in n.
        q.decl("unsigned char " + h + "(unsigned char v)");
        q.decl("{");
        q.decl("    " + n + " += v;");
        q.decl("    return " + n + " & 1;");
        q.decl("}");
        q.line(a + " = " + fm_literal(t, av) + ";");
        q.line(b + " = " + fm_literal(u, bv) + ";");
        q.line(n + " = " + fm_num(nv) + ";");
        // ka and kb lie in -3..3; kh in 1..3 is what the first call adds to n.
        long ka = (long)rng.below(7) - 3, kb = (long)rng.below(7) - 3, kh = 1 + rng.below(3);
        dt_type pt = dt_promote(t), pu = dt_promote(u);
        // r[0] = a++ > ka && b-- < kb;
        q.line(r + "[0] = " + a + "++ > " + fm_num(ka) + " && " + b + "-- < " + fm_num(kb) + ";");
        // a++ compares a's old value, and the increment happens whichever way the test goes.
        long r0 = fm_compare_mixed(">", pt, av, T_INT, ka);
        av = dt_convert(t, av + 1);
        // b-- is evaluated only when the left operand is true.
        if (r0) {
            r0 = fm_compare_mixed("<", pu, bv, T_INT, kb);
            bv = dt_convert(u, bv - 1);
        }
        // r[1] = h(kh) || ++a == ka;
        q.line(r + "[1] = " + h + "(" + fm_num(kh) + ") || ++" + a + " == " + fm_num(ka) + ";");
        // h(kh) always runs. ++a runs only when h returns 0, and is then compared after the
        // increment.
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
        // b++ & 1 tests b's old value. An even b makes the condition true without calling h; an
        // odd b calls h(1), and h's result decides.
        bool odd = dt_convert(pu, bv) & 1;
        bv = dt_convert(u, bv + 1);
        bool taken = !odd;
        if (!taken) {
            nv = (nv + 1) & 0xFF;
            taken = nv & 1;
        }
        // r[2] reads n after any call of h made by the condition.
        long r2 = taken ? nv : 200;
        // r[3] = (a-- != 0) + !(h(2) && b);
        q.line(r + "[3] = (" + a + "-- != 0) + !(" + h + "(2) && " + b + ");");
        // a-- compares a's old value with 0.
        long r3 = av != 0;
        av = dt_convert(t, av - 1);
        // h(2) always runs as the left operand of &&; b is tested only when h returns 1, so the
        // sum lies in 0..2.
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
        // The assignments group from the right: z takes the literal, y takes z's value converted
        // to u, and x takes y's value converted to t.
        q.line(x + " = " + y + " = " + z + " = " + fm_literal(w, v) + ";");
        long zc = dt_convert(w, v), yc = dt_convert(u, zc), xc = dt_convert(t, yc);
        q.line(z + " = " + fm_literal(w, zv) + ";");
        zc = dt_convert(w, zv);
        q.line(p + " = &" + z + ";");
        q.line(r + "[0] = (*" + p + ")++ + 1;");
        // The postfix value is z before the increment, and the + 1 is done in the common type of w
        // and int.
        long r0 = dt_convert(dt_common(w, T_INT), zc + 1);
        zc = dt_convert(w, zc + 1);
        q.line(r + "[1] = --*" + p + " - " + x + ";");
        zc = dt_convert(w, zc - 1);
        dt_type ct;
        long r1;
        if (!fm_arith("-", w, zc, t, xc, ct, r1)) {   // a signed difference out of its type: a sum of bytes instead
            // Both operands are cast to unsigned char, so the sum is formed from two bytes and
            // cannot overflow.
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
            // The constants lie on both sides of the edges of bytes and of 16-bit, 24-bit and
            // 32-bit values.
            long k = edges[rng.below(sizeof edges / sizeof edges[0])];
            // the constant's type as C gives it: int, unsigned int by a suffix, long, unsigned long
            dt_type kt = T_INT;
            std::string kx = fm_num(k);
            // The rule takes int to cover -32768..0x7FFF: values from 0x8000 to 0xFFFF need a u
            // suffix, and smaller non-negative values take one 30% of the time.
            if (k >= 0 && k <= 0xFFFF && (k > 0x7FFF || rng.chance(30)))
                kt = T_UINT, kx += "u";
            else if (k < -32768 || k > 0x7FFF)
                kt = k <= 0x7FFFFFFF ? T_LONG : T_ULONG, kx += kt == T_LONG ? "L" : "UL";
            // The most negative values are written as an expression, because the literal of their
            // magnitude does not fit the signed type before it is negated.
            if (k == -2147483648L)
                kx = "(-2147483647L - 1)";
            else if (k == -32768)
                kx = "(-32767 - 1)";
            // x is k - 1, k or k + 1 converted to t, so the tests fall on both sides of the edge.
            // For unsigned char and k = 0x100, x is 255, 0 or 1.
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
        // i starts at 0 or 1 and m at 0..3. ix() increments m first, so the first element it picks
        // is element (mv + 1) % 6.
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
            // apply does the compound operation in the promoted type and converts the result back
            // to t, as the generated compound assignment does.
            auto apply = [&](long &x) {
                long v = dt_convert(dt_promote(t), x);
                x = dt_convert(t, op == "+=" ? v + k : op == "-=" ? v - k : op == "^=" ? v ^ k : v | k);
            };
            // i++ is used only while i is below n - 1 and --i only while i is above 0, so i stays
            // inside the array; a form whose condition fails falls to the last branch.
            if (form == 0 && iv < n - 1) {
                q.line(a + "[" + i + "++] " + op + " " + fm_num(k) + ";");
                apply(av[iv++]);
            } else if (form == 1 && iv > 0) {
                q.line(a + "[--" + i + "] " + op + " " + fm_num(k) + ";");
                apply(av[--iv]);
            } else if (form == 2) {
                q.line(a + "[" + ix + "()] " + op + " " + fm_num(k) + ";");
                // m is an unsigned char, so the model wraps it before taking the index modulo n,
                // as ++m does.
                mv = (mv + 1) & 0xFF;
                apply(av[mv % n]);
            } else if (form == 3 && iv < n - 1) {
                // a[i++]++ increments the element at the old i, then moves i on.
                q.line(a + "[" + i + "++]++;");
                av[iv] = dt_convert(t, av[iv] + 1);
                iv++;
            } else {
                // The value of the assignment is the element's new value, which is what r
                // receives.
                q.line(r + " = " + a + "[" + ix + "()] " + op + " " + fm_num(k) + ";");
                mv = (mv + 1) & 0xFF;
                apply(av[mv % n]);
                stored = true;
                rv = av[mv % n];
            }
        }
        // r is checked only when some step stored into it.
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
    // This stream is stirred before its first draw as well.
    fm_stir(q);
    dt_rng &rng = q.rng;
    unsigned parts = 0;
    // Each of the three parts is chosen half the time, and the loop draws again until at least one
    // is chosen.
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
        // The expected offsets place b directly after a and c directly after b, with no padding
        // between members.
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
        // The model takes the low byte of b before the conversion to u, which is the same byte
        // that the cast to unsigned char gives.
        q.decl("    s.c[1] = (unsigned char)b ^ " + fm_num(k2) + ";");
        q.decl("    return s;");
        q.decl("}");
        q.decl(sn + " " + tw + "(" + sn + " s, unsigned char k)");
        q.decl("{");
        // tw changes only its own copy of s; the caller's structure keeps its value, so x is
        // unchanged by y = tw(x, kx).
        q.decl("    s.a ^= k;");
        q.decl("    s.c[1] += k;");
        q.decl("    return s;");
        q.decl("}");
        struct val {
            long a, b, c0, c1;
        };
        // make and twist reproduce mk and tw; twist takes its val by value, as tw takes its
        // structure.
        auto make = [&](long a, long b) {
            return val{dt_convert(t, a), dt_convert(u, b), k1, (b & 0xFF) ^ k2};
        };
        auto twist = [&](val s, long k) {
            s.a = dt_convert(t, dt_convert(dt_promote(t), s.a) ^ k);
            // c[1] is an unsigned char, so the sum wraps at 256.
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
            // Assigning the structure copies every member; changing z.c[0] afterwards leaves y as
            // it was.
            q.line(z + " = " + y + ";");
            q.line(z + ".c[0] ^= " + fm_num(kz) + ";");
            val zv = yv;
            zv.c0 ^= kz;
            put(z, zv);
        }
        // Only member a of the returned structure is kept.
        q.line(r + " = " + tw + "(" + mk + "(" + fm_literal(t, a2) + ", " + fm_literal(u, b2) + "), " + fm_num(ky) +
               ").a;");
        q.expect(r, 0, t, twist(make(a2, b2), ky).a);
        // c[1] of tw(y, 1) is y.c[1] + 1, wrapped to a byte.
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
            // Both b members are promoted before the xor, and the result is converted to u when it
            // is stored in e.
            q.expect(e, 0, u, dt_convert(pu, make(a3, b3).b) ^ dt_convert(pu, make(a4, b4).b));
            // x is passed by value and also receives the result; the calls are modelled inner
            // first.
            q.line(x + " = " + tw + "(" + tw + "(" + x + ", " + fm_num(k3) + "), " + fm_num(k4) + ");");
            xv = twist(twist(xv, k3), k4);
            q.line(i + " = " + fm_num(iv) + ";");
            // i picks which element of w gets the twisted y, and 1 - i gets x.
            q.line(w + "[" + i + "] = " + tw + "(" + y + ", " + fm_num(k4) + ");");
            q.line(w + "[1 - " + i + "] = " + x + ";");
            // The += reads w[1 - i].c[1] before storing, so w0's c0 gains w1's c1.
            q.line(w + "[" + i + "].c[0] += " + w + "[1 - " + i + "].c[1];");
            val w0 = twist(yv, k4), w1 = xv;
            w0.c0 = (w0.c0 + w1.c1) & 0xFF;
            put(w, iv ? w1 : w0, 0, w + "[0]");
            // The second element starts at at_c + 2, the size of the structure with no padding.
            put(w, iv ? w0 : w1, at_c + 2, w + "[1]");
        }
        // x is checked last so that its c[0] store and, in the larger form, its double twist are
        // both included.
        put(x, xv);
        put(y, yv);
    }
    if (parts & 2) {   // pointers over arrays of ints and longs
        dt_type t = rng.pick(q.small ? std::vector<dt_type>{T_INT, T_UINT}
                                     : std::vector<dt_type>{T_INT, T_UINT, T_S24, T_U24, T_LONG, T_ULONG});
        int n = q.small ? 3 : 3 + (int)rng.below(4);
        std::string a = q.id("pa"), p = q.id("pp"), e = q.id("pe"), d = q.id("pd"), s = q.id("ps"), i = q.id("pi"),
                    j = q.id("pj");
        // Small instances sum in unsigned int and the others in unsigned long; each element is
        // converted to that type before it is added.
        dt_type stt = q.small ? T_UINT : T_ULONG;
        q.decl(fm_name(t) + " " + a + "[" + fm_num(n) + "], *" + p + ", *" + e + ";");
        q.decl("int " + d + "[2];");
        q.decl(fm_name(stt) + " " + s + ";");
        q.decl("unsigned char " + i + ", " + j + ";");
        std::vector<long> av(n);
        q.line(p + " = " + a + ";");
        for (int k = 0; k < n; k++) {
            av[k] = fm_small(rng, t);
            // After the loop, p points one past the last element.
            q.line("*" + p + "++ = " + fm_literal(t, av[k]) + ";");
        }
        q.line(e + " = " + p + ";");
        // e - a counts elements, so d[0] is n.
        q.line(d + "[0] = " + e + " - " + a + ";");
        long iv = rng.below((unsigned)n), jv = rng.below((unsigned)n);
        q.line(i + " = " + fm_num(iv) + ";");
        q.line(j + " = " + fm_num(jv) + ";");
        // The difference of two element addresses is i - j, which is negative when i < j.
        q.line(d + "[1] = &" + a + "[" + i + "] - &" + a + "[" + j + "];");
        q.line(s + " = 0;");
        // s first sums the elements walking up, then xors them back in walking down until p
        // returns to a.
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
        // at in 1..n-1 keeps both p[-1] and *p inside the array.
        long at = 1 + rng.below((unsigned)n - 1);
        // e - d[0] is a, so p points at element at.
        q.line(p + " = " + e + " - " + d + "[0] + " + fm_num(at) + ";");
        q.line(p + "[-1] += " + fm_num(k1) + ";");
        av[at - 1] = dt_convert(t, av[at - 1] + k1);
        // The postfix decrement changes a[at], then moves p to element at - 1.
        q.line("*" + p + "-- -= " + fm_num(k2) + ";");
        av[at] = dt_convert(t, av[at] - k2);
        // a[at - 1] becomes a[at] + 1, overwriting the earlier += k1. With n = 4 and at = 2, a[1]
        // ends up as a[2] + 1.
        q.line("*" + p + " = *(" + p + " + 1) + 1;");
        av[at - 1] = dt_convert(t, av[at] + 1);
        // d[1] is checked at byte offset 2, a layout that treats int as two bytes.
        q.expect(d, 0, T_INT, n, d + "[0]");
        q.expect(d, 2, T_INT, iv - jv, d + "[1]");
        q.expect(s, 0, stt, sv);
        for (int k = 0; k < n; k++)
            q.expect(a, k * dt_bytes(t), t, av[k], a + "[" + fm_num(k) + "]");
    }
    if (parts & 4) {   // two dimensions indexed by expressions
        dt_type t = fm_type(rng, q.small);
        // Rows and columns number 2..4, or 2 of each in a small instance.
        int R = q.small ? 2 : 2 + (int)rng.below(3), C = q.small ? 2 : 2 + (int)rng.below(3);
        std::string m = q.id("m"), i = q.id("mi"), j = q.id("mj"), r = q.id("mr");
        std::vector<std::vector<long>> mv(R, std::vector<long>(C));
        long k = 1 + rng.below(9), b = fm_small(rng, t);
        q.decl(fm_name(t) + " " + m + "[" + fm_num(R) + "][" + fm_num(C) + "], " + r + ";");
        q.decl("unsigned char " + i + ", " + j + ";");
        q.line("for (" + i + " = 0; " + i + " < " + fm_num(R) + "; " + i + "++)");
        q.line("    for (" + j + " = 0; " + j + " < " + fm_num(C) + "; " + j + "++)");
        // Each element is its row-major index times k plus b; b is cast to t and then promoted in
        // the sum.
        q.line("        " + m + "[" + i + "][" + j + "] = (" + i + " * " + fm_num(C) + " + " + j + ") * " + fm_num(k) +
               " + (" + fm_name(t) + ")" + fm_literal(t, b) + ";");
        for (int x = 0; x < R; x++)
            for (int y = 0; y < C; y++)
                mv[x][y] = dt_convert(t, (x * C + y) * k + dt_convert(dt_promote(t), b));
        // iv in 0..R-2 keeps i + 1 inside the rows.
        long iv = rng.below((unsigned)R - 1), jv = rng.below((unsigned)C);
        // With C = 3 and jv = 2, 2 ^ 1 is 3, which is outside the row, so jv becomes 0.
        if ((jv ^ 1) >= C)   // j ^ 1 stays inside the row
            jv = 0;
        long v = fm_small(rng, t);
        q.line(i + " = " + fm_num(iv) + ";");
        q.line(j + " = " + fm_num(jv) + ";");
        q.line(m + "[" + i + " + 1][" + j + " ^ 1] = " + fm_literal(t, v) + ";");
        mv[iv + 1][jv ^ 1] = dt_convert(t, v);
        // The read comes after the store above, so r can pick up v when the two refer to the same
        // element.
        q.line(r + " = " + m + "[" + fm_num(R - 1) + " - " + i + "][(" + j + " * 2 + 1) % " + fm_num(C) + "];");
        long rv = mv[R - 1 - iv][(jv * 2 + 1) % C];
        // The indexes are reduced by the opposite dimension, so j % R and i % C stay in range
        // whatever R and C are.
        q.line(m + "[" + i + "][" + j + "] ^= " + m + "[" + j + " % " + fm_num(R) + "][" + i + " % " + fm_num(C) + "];");
        // The xor is done on both promoted values and converted back to t.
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
    // pre is the number of unsigned char bytes before the bit-fields, which can push the fields
    // past 8 and 16 bytes.
    int pre = rng.pick(q.small ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 3, 9, 17});
    unsigned kind = rng.below(3);   // a few bits, several bytes, _Bool
    // kind 0 gives widths 1..8; kind 1 gives 9..12 in a small instance and 9..24 otherwise; a
    // _Bool field takes width 1.
    int w = kind == 0 ? 1 + (int)rng.below(8) : kind == 1 ? 9 + (int)rng.below(q.small ? 4 : 16) : 1;
    std::string declared = kind == 2 ? "_Bool" : w > 16 ? "unsigned long" : "unsigned";
    std::vector<int> width = {3, w, 2}, pos;
    int run = pre, bits = 0;
    // The layout rule models how the fields are packed. A field of at most 8 bits that would cross
    // a byte boundary moves to the next byte, while wider fields go on from the current bit. With
    // pre = 0 and w = 6, x is at bit 0, f moves to bit 8, and z goes at bit 14.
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
    // post is the byte after the last field bit, and size is post + 1. With w = 12, x is at bit 0,
    // f at bit 3, and z moves to bit 16, which gives post = 3 and size = 4.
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
    // e is the element that every place reaches, whether by index, by pointer or through at().
    long e = rng.below(count);
    q.decl("struct " + s + " *" + at + "(void) { " + n + "++; return &" + a + "[" + fm_num(e) + "]; }");
    // v holds 32 random bits converted to vt, used as a variable operand.
    long vv = dt_convert(vt, (long)(rng.next() & 0xFFFFFFFF));
    q.line(v + " = " + fm_literal(vt, vv) + ";");
    q.line(p + " = &" + a + "[" + fm_num(e) + "];");
    std::vector<std::vector<long>> field(count, std::vector<long>(3, 0));
    std::vector<long> post_byte(count, 0);
    auto mask_of = [&](int k) { return (long)((1UL << width[k]) - 1); };
    for (int el = 0; el < count; el++) {
        for (int k = 0; k < 3; k++) {
            // The initial values are masked to each field's width, so the model starts with
            // exactly what the fields hold.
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
        // The places are a[i], p, a[i++] and at(). Only the last two have a side effect of their
        // own, which n counts.
        std::string place = how == 0 ? a + "[" + i + "]." : how == 1 ? p + "->" : how == 2 ? a + "[" + i + "++]." : at + "()->";
        std::string F = place + "f";
        // i is reset to e before each use, since a[i++] moves it on.
        if (how != 1)
            q.line(i + " = " + fm_num(e) + ";");
        long &fv = field[e][1];
        // In each form, F stands for the field and O for the operand; op is the operation, and
        // post marks the forms whose value is the field's old value.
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
        // A step always uses 1; otherwise the operand is the variable v half the time, or a
        // constant in 0..39.
        long operand = step ? 1 : var ? vv : (long)rng.below(40);
        text.replace(text.find('F'), 1, F);
        if (size_t oat = text.find('O'); oat != std::string::npos)
            text.replace(oat, 1, var ? v : fm_num(operand));
        long old = fv, now = fv;
        if (form.op) {
            // The operation is done on 32 bits and the result is masked to the field's width: with
            // w = 3, old 6 and += 5, 11 & 7 gives 3. A _Bool field stores any nonzero result as 1,
            // so F-- from 0 gives 0xFFFFFFFF and stores 1.
            unsigned long x = (unsigned long)operand & 0xFFFFFFFFul, f0 = (unsigned long)old;
            unsigned long y = form.op == '=' ? x : form.op == '+' ? f0 + x : form.op == '-' ? f0 - x
                            : form.op == '|' ? (f0 | x) : (f0 ^ x);
            y &= 0xFFFFFFFFul;
            now = kind == 2 ? (y != 0) : (long)(y & (unsigned long)mask_of(1));
        }
        fv = now;
        // A plain read always gets a slot here; a form with an operation gets one 70% of the time.
        if (results < slots && (form.op == 0 || rng.chance(70))) {
            std::string target = r + "[" + fm_num(results) + "]";
            q.line(target + " = " + text + ";");
            // A postfix form gives the old value, and any other form gives the value stored in the
            // field.
            q.expect(r, dt_bytes(vt) * results, vt, form.post ? old : now, target);
            results++;
        } else if (form.op) {
            q.line(text + ";");
        }
        // i++ moved i from e to e + 1, so n gains 1. If the place were evaluated twice, n would
        // gain 2 and its check would fail.
        if (how == 2)
            q.line(n + " += " + i + " - " + fm_num(e) + ";");
        if (how >= 2)
            counted++;
    }
    if (counted)   // (else nothing names n and it is not kept)
        q.expect(n, 0, T_UC, counted, n + " (places evaluated)");
    // Each byte is rebuilt from the model's field bits and the post byte; bit 1 of z at position
    // 14 is bit 15, which is bit 7 of byte 1.
    for (int el = 0; el < count; el++)
        for (unsigned b = 0; b < size; b++) {
            long byte = b == post ? post_byte[el] : 0;
            for (int k = 0; k < 3; k++)
                for (int bit = 0; bit < width[k]; bit++)
                    if ((pos[k] + bit) / 8 == (int)b && ((field[el][k] >> bit) & 1))
                        byte |= 1L << ((pos[k] + bit) % 8);
            // Elements are checked as runs of size bytes laid end to end.
            q.expect(a, el * size + b, T_UC, byte, a + "[" + fm_num(el) + "] byte " + fm_num(b));
        }
}
