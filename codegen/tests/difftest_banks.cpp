// Calls between accesses of objects in different banks, in the tester's
// programs of statement forms (see difftest.h, difftest_forms.h).
//
// `bank-calls`: three globals, in three banks (all in the one bank of a
// chip of one bank), read and written around calls of small functions:
// ones that touch no object of a bank (every return leaves the bank the
// call came in with), one calling such a function, one that writes a
// global of some bank on every way through it and one that does only on
// some, one that calls a function of the first kind and one of the third,
// and calls through a pointer to any of the functions that return a value;
// in a loop in some instances. Some of the arrays have initial values,
// which the start-up code copies in through FSR (on the 12-bit cores the
// bank of direct accesses too) before main starts. The values are followed
// here, statement by statement.
#include "difftest_forms.h"

#include <string>
#include <vector>

void fm_bank_calls(fm_instance &q)
{
    dt_rng &rng = q.rng;
    rng.state = rng.next() * 0x9E3779B97F4A7C15ull;
    auto num = [](long v) { return std::to_string(v); };
    // each global an element of an array too large for common memory and
    // for a bank beside another such array, so that the three lie in three
    // banks (two on a chip whose third bank is small, where the third is a
    // byte; all bytes on a chip of one bank)
    unsigned size = q.one_bank ? 0 : q.small ? 12 : 45;
    std::string array[3] = {q.id("g0"), q.id("g1"), q.id("g2")}, g[3];
    unsigned at[3] = {0, 0, 0};
    std::string keep = q.id("keep"), keep2 = q.id("keep2"), put = q.id("put"), some = q.id("some"),
                mix = q.id("mix"), fp = q.id("fp"), i = q.id("i");
    // (an initialised array's first three elements; -1: not initialised)
    long first[3][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    for (int b = 0; b < 3; b++) {
        bool whole = !size || (q.lean && b == 2);
        at[b] = whole ? 0 : rng.below(size);
        g[b] = whole ? array[b] : array[b] + "[" + num(at[b]) + "]";
        std::string init;
        if (!whole && rng.chance(35)) {
            for (long &v : first[b])
                v = rng.below(256);
            init = " = {" + num(first[b][0]) + ", " + num(first[b][1]) + ", " + num(first[b][2]) + "}";
        }
        q.decl("unsigned char " + array[b] + (whole ? "" : "[" + num(size) + "]") + init + ";");
    }
    q.decl("unsigned char " + i + ";");
    long k1 = 1 + rng.below(200), k2 = rng.below(256), mask = 1L << rng.below(8);
    int put_to = (int)rng.below(3), some_to = (int)rng.below(3);
    auto define = [&](const std::string &head, const std::vector<std::string> &body) {
        q.decl(head);
        q.decl("{");
        for (const std::string &line : body)
            q.decl("    " + line);
        q.decl("}");
    };
    define("unsigned char " + keep + "(unsigned char v)", {"return v + " + num(k1) + ";"});
    define("unsigned char " + keep2 + "(unsigned char v)", {"return " + keep + "(v) ^ " + num(k2) + ";"});
    define("void " + put + "(unsigned char v)", {g[put_to] + " += v;"});
    define("void " + some + "(unsigned char v)", {"if (v & " + num(mask) + ")", "    " + g[some_to] + " ^= v;"});
    define("unsigned char " + mix + "(unsigned char v)", {put + "(v);", "return " + keep + "(v);"});
    q.decl("unsigned char (*" + fp + ")(unsigned char);");

    long gv[3];
    for (int b = 0; b < 3; b++) {
        gv[b] = rng.below(256);
        q.line(g[b] + " = " + num(gv[b]) + ";");
    }
    auto f_keep = [&](long v) { return (v + k1) & 0xFF; };
    auto f_keep2 = [&](long v) { return f_keep(v) ^ k2; };
    auto f_put = [&](long v) { gv[put_to] = (gv[put_to] + v) & 0xFF; };
    auto f_mix = [&](long v) {
        f_put(v);
        return f_keep(v);
    };
    // the statements, each a step on the values (run once per pass)
    struct step {
        std::string text;
        int kind, x, y, z, target;
    };
    std::vector<step> steps;
    int n = 4 + (int)rng.below(7);
    for (int s = 0; s < n; s++) {
        step st{"", (int)rng.below(8), (int)rng.below(3), (int)rng.below(3), (int)rng.below(3), (int)rng.below(3)};
        const std::string &x = g[st.x], &y = g[st.y], &z = g[st.z];
        switch (st.kind) {
        case 0: st.text = x + " = " + keep + "(" + y + ");"; break;
        case 1: st.text = x + " += " + keep2 + "(" + y + ");"; break;
        case 2: st.text = put + "(" + y + ");"; break;
        case 3: st.text = some + "(" + y + ");"; break;
        case 4: st.text = x + " = " + mix + "(" + y + ");"; break;
        case 5: {
            std::string to = st.target == 0 ? keep : st.target == 1 ? keep2 : mix;
            st.text = fp + " = " + to + ";\n" + x + " = " + fp + "(" + y + ");";
            break;
        }
        case 6: st.text = x + " ^= " + y + ";"; break;
        default: st.text = x + " = " + keep + "(" + y + ") + " + keep2 + "(" + z + ");"; break;
        }
        steps.push_back(st);
    }
    auto run = [&](const step &st) {
        long &x = gv[st.x];
        long y = gv[st.y], z = gv[st.z];
        switch (st.kind) {
        case 0: x = f_keep(y); break;
        case 1: x = (x + f_keep2(y)) & 0xFF; break;
        case 2: f_put(y); break;
        case 3:
            if (y & mask)
                gv[some_to] ^= y;
            break;
        case 4: {
            long r = f_mix(y);   // (the call's store first, then the assignment's)
            gv[st.x] = r;
            break;
        }
        case 5: {
            long r = st.target == 0 ? f_keep(y) : st.target == 1 ? f_keep2(y) : f_mix(y);
            gv[st.x] = r;
            break;
        }
        case 6: x ^= y; break;
        default: x = (f_keep(y) + f_keep2(z)) & 0xFF; break;
        }
    };
    long passes = rng.chance(50) ? 2 + rng.below(4) : 1;
    std::string indent = passes > 1 ? "    " : "";
    if (passes > 1)
        q.line("for (" + i + " = 0; " + i + " < " + num(passes) + "; " + i + "++) {");
    for (const step &st : steps)
        for (size_t at = 0, nl; at <= st.text.size(); at = nl + 1) {
            nl = st.text.find('\n', at);
            if (nl == std::string::npos)
                nl = st.text.size();
            q.line(indent + st.text.substr(at, nl - at));
        }
    if (passes > 1)
        q.line("}");
    for (long p = 0; p < passes; p++)
        for (const step &st : steps)
            run(st);
    for (int b = 0; b < 3; b++) {
        q.expect(array[b], at[b], T_UC, gv[b], g[b]);
        // (the last element too, which nothing writes: the room the
        // instance takes is counted whole)
        if (g[b] != array[b] && at[b] != size - 1)
            q.expect(array[b], size - 1, T_UC, 0, array[b] + "[" + num(size - 1) + "]");
        // and an initial value nothing writes
        if (unsigned e = at[b] == 0 ? 1 : 0; first[b][e] >= 0)
            q.expect(array[b], e, T_UC, first[b][e], array[b] + "[" + num(e) + "]");
    }
}
