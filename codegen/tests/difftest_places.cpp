// Places known when the program is compiled, in the tester's programs of
// statement forms (see difftest.h, difftest_forms.h): the family
// `const-places`, a later one made only when named.
//
// An array of structures of members of every type, in a bank named by a
// qualifier where the chip has several, volatile or not, whose members are
// stored, stepped by compound assignments, read at constant indices and
// (volatile ones) read for nothing; tables of constant
// integers and structures read at constant indices; a constant table of
// pointers to constant strings read, and one of pointers to RAM written
// and stepped through; compound assignments of sums and differences,
// x += a + b and the like, of every width, where an operand may be x
// itself, a constant, or x read through a pointer.
//
// Structures are laid out as the compiler lays them out: members one after
// another, with no padding. Every byte of every member is checked.
//
// The family `string-page` (also made only when named): strings of up to a
// page that one pointer walks, enough on the 12-bit cores to crowd the first
// half of page 0 beside the stubs, each character folded into a hash.
#include "difftest_forms.h"

#include <string>
#include <vector>

namespace {

std::string num(long v) { return std::to_string(v); }

struct cp_member {
    dt_type type;
    unsigned offset;
};

// The qualifier that places an object in a bank of the chip, or none.
std::string bank_of(fm_instance &q)
{
    if (q.small || q.one_bank)
        return "";
    std::vector<std::string> banks = {"", "bank1 "};
    if (!q.lean)
        banks.insert(banks.end(), {"bank2 ", "bank3 "});
    return q.rng.pick(banks);
}

// x op= v on the host: false where C's operation would overflow a signed
// type.
bool compound(const std::string &op, dt_type tx, long &x, dt_type tv, long v)
{
    dt_type t;
    long r;
    if (!fm_arith(op, tx, x, tv, v, t, r))
        return false;
    x = dt_convert(tx, r);
    return true;
}

// Members of an array of structures at constant indices: stores, compound
// steps, a member made from two others; of a volatile array, a member read
// for nothing.
void struct_members(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string s = q.id("s"), tag = q.id("st");
    unsigned count = 2 + rng.below(q.small ? 1 : 3), members = 2 + rng.below(q.small ? 1 : 3);
    std::vector<cp_member> m;
    unsigned size = 0;
    std::string body;
    for (unsigned k = 0; k < members; k++) {
        dt_type t = fm_type(rng, q.small);
        m.push_back({t, size});
        size += dt_bytes(t);
        body += std::string(dt_type_name(t)) + " m" + num(k) + "; ";
    }
    bool is_volatile = rng.chance(30);   // its members volatile too: each read and store made as written
    q.decl(bank_of(q) + (is_volatile ? "volatile " : "") + "struct " + tag + " { " + body + "} " + s + "[" + num(count) +
           "];");
    std::vector<std::vector<long>> v(count, std::vector<long>(members));
    for (unsigned e = 0; e < count; e++)
        for (unsigned k = 0; k < members; k++) {
            v[e][k] = fm_value(rng, m[k].type);
            q.line(s + "[" + num(e) + "].m" + num(k) + " = " + fm_literal(m[k].type, v[e][k]) + ";");
        }
    static const char *const ops[] = {"+", "-", "^", "|", "&"};
    for (unsigned step = 0, steps = 2 + rng.below(4); step < steps; step++) {
        unsigned e = rng.below(count), k = rng.below(members);
        std::string at = s + "[" + num(e) + "].m" + num(k);
        if (rng.chance(50)) {
            std::string op = ops[rng.below(5)];
            dt_type tc = fm_type(rng, q.small);
            long c = fm_value(rng, tc);
            if (compound(op, m[k].type, v[e][k], tc, c))
                q.line(at + " " + op + "= (" + dt_type_name(tc) + ")" + fm_literal(tc, c) + ";");
        } else if (is_volatile && rng.chance(30)) {   // a member read for nothing: it stays
            q.line(rng.chance(50) ? at + ";" : "(void)" + at + ";");
        } else {
            unsigned e1 = rng.below(count), k1 = rng.below(members), e2 = rng.below(count), k2 = rng.below(members);
            dt_type t;
            long r;
            std::string op = rng.chance(50) ? "+" : "-";
            if (fm_arith(op, m[k1].type, v[e1][k1], m[k2].type, v[e2][k2], t, r)) {
                q.line(at + " = " + s + "[" + num(e1) + "].m" + num(k1) + " " + op + " " + s + "[" + num(e2) +
                       "].m" + num(k2) + ";");
                v[e][k] = dt_convert(m[k].type, r);
            }
        }
    }
    for (unsigned e = 0; e < count; e++)
        for (unsigned k = 0; k < members; k++)
            q.expect(s, e * size + m[k].offset, m[k].type, v[e][k], s + "[" + num(e) + "].m" + num(k));
}

// Tables of constant integers and structures read at constant indices.
void constant_tables(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string c = q.id("c"), cs = q.id("cs"), r = q.id("r");
    dt_type tc = fm_type(rng, q.small), ta = fm_type(rng, q.small), tb = fm_type(rng, q.small);
    dt_type tr = fm_type(rng, q.small);
    unsigned n = 2 + rng.below(5);
    std::vector<long> cv, av, bv;
    std::string list, slist;
    for (unsigned i = 0; i < n; i++) {
        cv.push_back(fm_value(rng, tc));
        av.push_back(fm_value(rng, ta));
        bv.push_back(fm_value(rng, tb));
        list += (i ? ", " : "") + fm_literal(tc, cv[i]);
        slist += std::string(i ? ", " : "") + "{" + fm_literal(ta, av[i]) + ", " + fm_literal(tb, bv[i]) + "}";
    }
    q.decl("const " + std::string(dt_type_name(tc)) + " " + c + "[] = {" + list + "};");
    q.decl("const struct { " + std::string(dt_type_name(ta)) + " a; " + dt_type_name(tb) + " b; } " + cs + "[] = {" +
           slist + "};");
    q.decl(std::string(dt_type_name(tr)) + " " + r + "[3];");
    unsigned i = rng.below(n), j = rng.below(n), k = rng.below(n);
    dt_type t;
    long v;
    // a read of each, and a sum of a table's element and a structure's member
    q.line(r + "[0] = " + c + "[" + num(i) + "];");
    q.expect(r, 0, tr, cv[i], r + "[0]");
    q.line(r + "[1] = " + cs + "[" + num(j) + "].b;");
    q.expect(r, dt_bytes(tr), tr, bv[j], r + "[1]");
    if (fm_arith("+", tc, cv[k], ta, av[j], t, v)) {
        q.line(r + "[2] = " + c + "[" + num(k) + "] + " + cs + "[" + num(j) + "].a;");
        q.expect(r, 2 * dt_bytes(tr), tr, v, r + "[2]");
    }
}

// A table of pointers to constant strings read at constant indices, and
// one of pointers to RAM written and stepped through.
void pointer_tables(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string names = q.id("names"), ptrs = q.id("ptrs"), w = q.id("w"), rb = q.id("rb"), len = q.id("len");
    unsigned n = 2 + rng.below(3);
    std::vector<std::string> texts;
    std::string list;
    for (unsigned i = 0; i < n; i++) {
        std::string text;
        for (unsigned l = 1 + rng.below(6); l; l--)
            text += (char)('a' + rng.below(26));
        texts.push_back(text);
        list += std::string(i ? ", " : "") + "\"" + text + "\"";
    }
    q.decl("const char *const " + names + "[] = {" + list + "};");
    q.decl("unsigned char " + rb + "[2];");
    q.decl("unsigned char " + len + "(const char *p) { unsigned char k = 0; while (*p++) k++; return k; }");
    unsigned i = rng.below(n), j = rng.below(n);
    unsigned at = rng.below((unsigned)texts[j].size());
    q.line(rb + "[0] = " + len + "(" + names + "[" + num(i) + "]);");
    q.expect(rb, 0, T_UC, (long)texts[i].size(), rb + "[0]");
    q.line(rb + "[1] = " + names + "[" + num(j) + "][" + num(at) + "];");
    q.expect(rb, 1, T_UC, texts[j][at], rb + "[1]");
    // pointers to the elements of an array in RAM
    dt_type t = fm_type(rng, q.small);
    unsigned cells = 2 + rng.below(3);
    q.decl(bank_of(q) + dt_type_name(t) + " " + w + "[" + num(cells) + "];");
    std::vector<unsigned> to;
    std::string plist;
    for (unsigned p = 0, pn = 2 + rng.below(2); p < pn; p++) {
        to.push_back(rng.below(cells));
        plist += std::string(p ? ", " : "") + "&" + w + "[" + num(to.back()) + "]";
    }
    q.decl(std::string(dt_type_name(t)) + " *const " + ptrs + "[] = {" + plist + "};");
    std::vector<long> wv(cells);
    for (unsigned e = 0; e < cells; e++) {
        wv[e] = fm_value(rng, t);
        q.line(w + "[" + num(e) + "] = " + fm_literal(t, wv[e]) + ";");
    }
    for (unsigned step = 0, steps = 1 + rng.below(3); step < steps; step++) {
        unsigned p = rng.below((unsigned)to.size());
        long v = fm_value(rng, t);
        if (rng.chance(50)) {
            q.line("*" + ptrs + "[" + num(p) + "] = " + fm_literal(t, v) + ";");
            wv[to[p]] = v;
        } else if (compound("+", t, wv[to[p]], t, v)) {
            q.line("*" + ptrs + "[" + num(p) + "] += " + fm_literal(t, v) + ";");
        }
    }
    for (unsigned e = 0; e < cells; e++)
        q.expect(w, e * dt_bytes(t), t, wv[e], w + "[" + num(e) + "]");
}

// x op= a op b: operands of their own types, x itself, a constant, or x
// through a pointer.
void sums_into(fm_instance &q)
{
    dt_rng &rng = q.rng;
    std::string x = q.id("x"), a = q.id("a"), b = q.id("b"), p = q.id("p");
    dt_type tx = fm_type(rng, q.small), ta = fm_type(rng, q.small), tb = fm_type(rng, q.small);
    q.decl(bank_of(q) + dt_type_name(tx) + " " + x + ";");
    q.decl(bank_of(q) + dt_type_name(ta) + " " + a + ";");
    q.decl(std::string(dt_type_name(tb)) + " " + b + ";");
    q.decl(std::string(dt_type_name(tx)) + " *" + p + ";");
    long xv = fm_value(rng, tx), av = fm_value(rng, ta), bv = fm_value(rng, tb);
    q.line(x + " = " + fm_literal(tx, xv) + ";");
    q.line(a + " = " + fm_literal(ta, av) + ";");
    q.line(b + " = " + fm_literal(tb, bv) + ";");
    q.line(p + " = &" + x + ";");
    for (unsigned step = 0, steps = 2 + rng.below(4); step < steps; step++) {
        // each operand: a, b, x, *p or a constant
        std::string text[2];
        dt_type type[2];
        long value[2];
        for (int k = 0; k < 2; k++) {
            unsigned kind = rng.below(5);
            if (kind == 0) {
                text[k] = a, type[k] = ta, value[k] = av;
            } else if (kind == 1) {
                text[k] = b, type[k] = tb, value[k] = bv;
            } else if (kind == 2) {
                text[k] = x, type[k] = tx, value[k] = xv;
            } else if (kind == 3) {
                text[k] = "*" + p, type[k] = tx, value[k] = xv;
            } else {
                type[k] = fm_type(rng, q.small);
                value[k] = fm_value(rng, type[k]);
                text[k] = "(" + std::string(dt_type_name(type[k])) + ")" + fm_literal(type[k], value[k]);
            }
        }
        std::string inner = rng.chance(60) ? "+" : "-", outer = rng.chance(60) ? "+" : "-";
        dt_type t;
        long v, nx = xv;
        if (!fm_arith(inner, type[0], value[0], type[1], value[1], t, v) || !compound(outer, tx, nx, t, v))
            continue;
        q.line(x + " " + outer + "= " + text[0] + " " + inner + " " + text[1] + ";");
        xv = nx;
    }
    q.expect(x, 0, tx, xv);
    q.expect(a, 0, ta, av);
}

} // namespace

// All four parts; one of them on a small chip.
void fm_const_places(fm_instance &q)
{
    void (*const parts[])(fm_instance &) = {struct_members, constant_tables, pointer_tables, sums_into};
    if (q.small) {
        parts[q.rng.below(4)](q);
        return;
    }
    for (auto part : parts)
        part(q);
}

// Messages, all of them handed to one function that walks them through its
// pointer, so that they are one group in one page: 150 to 254 bytes with
// their terminators on the chips of 1K words or more, fewer on the smaller
// ones. The walk folds each character into h = h * 9 + c and counts them.
void fm_string_page(fm_instance &q)
{
    dt_rng &rng = q.rng;
    unsigned total = q.rom_words && q.rom_words < 1024 ? 30 + rng.below(60) : 150 + rng.below(105);
    std::string put = q.id("put"), h = q.id("h"), n = q.id("n");
    q.decl("unsigned int " + h + ", " + n + ";");
    q.decl("void " + put + "(const char *s)");
    q.decl("{");
    q.decl("    while (*s) {");
    q.decl("        " + h + " = " + h + " * 9 + (unsigned char)*s++;");
    q.decl("        " + n + "++;");
    q.decl("    }");
    q.decl("}");
    unsigned long hash = 0, count = 0;
    for (unsigned left = total; left;) {
        unsigned len = 2 + rng.below(40);   // with its terminator
        if (len >= left || left - len < 2)
            len = left;
        std::string text;
        for (unsigned k = 0; k + 1 < len; k++) {
            char c = (char)(' ' + 1 + rng.below(94));
            text += c == '"' || c == '\\' || c == '?' ? 'x' : c;
        }
        for (char c : text) {
            hash = (hash * 9 + (unsigned char)c) & 0xFFFF;
            count++;
        }
        q.line(put + "(\"" + text + "\");");
        left -= len;
    }
    q.table_bytes = total;
    q.expect(h, 0, T_UINT, (long)hash);
    q.expect(n, 0, T_UINT, (long)count);
}
