// Bit-fields in the tester's programs of statement forms (see difftest.h,
// difftest_forms.h): two families of later forms, made only when named.
//
// `field-steps`: fields of every width, of a byte or less and wider (of
// unsigned int, unsigned short long and unsigned long), stepped by ++ and
// -- before and after, the value before (or after) compared with a
// constant at the field's edges (0, 1, its largest value and the ones
// beside it, one past it, -1, the value itself and its neighbours), in an
// if's condition, with ! and as a value; through a constant index, a
// variable index and a pointer.
//
// `field-index`: an array of structures of fields indexed by one of their
// own fields or another structure's (of a global, through a pointer, of an
// element chosen by a constant or by another field), masked or shifted to
// an index: reads, stores, compound assignments and steps with their
// values used.
//
// The structures are laid out here as the compiler lays them out: a field
// of a byte or less that does not fit the bits left of its byte starts the
// next byte; a wider one runs on from the bit where it starts, over at most
// four bytes. A field of a byte or less is read as an unsigned char (and
// promoted to int), a wider one as its declared type. Every byte of every
// structure is checked, so a step or a store that spills into a neighbour
// shows.
#include "difftest_forms.h"

#include <string>
#include <vector>

namespace {

std::string num(long v) { return std::to_string(v); }

// One field: its width, its declared type (its name and the type it
// names), the type its value is read in and its first bit from the
// structure's start.
struct ff_field {
    int width;
    const char *declared;
    dt_type declared_type;
    dt_type type;
    int pos;
};

struct ff_struct {
    std::vector<ff_field> fields;
    unsigned size = 0;   // bytes
};

long mask_of(const ff_field &f) { return (long)((1UL << f.width) - 1); }

// `count` fields of widths drawn from 1 to 32 (to 16 on a small chip),
// about half of a byte or less, laid out as the compiler does.
ff_struct draw_struct(dt_rng &rng, int count, bool small)
{
    static const struct { const char *declared; dt_type type; int bits; } kinds[] = {
        {"unsigned", T_UINT, 16}, {"unsigned short long", T_U24, 24}, {"unsigned long", T_ULONG, 32}};
    ff_struct s;
    int byte = 0, bit = 0;   // where the next field may start
    for (int k = 0; k < count; k++) {
        const auto &kind = kinds[small ? 0 : rng.below(3)];
        bool wide = rng.chance(50);
        int w = wide ? 9 + (int)rng.below((unsigned)kind.bits - 8) : 1 + (int)rng.below(8);
        if (wide && bit + w > 32)   // (a field lies in four bytes at most)
            w = 32 - bit;
        if (bit && w <= 8 && bit + w > 8) {
            byte++;
            bit = 0;
        }
        s.fields.push_back({w, kind.declared, kind.type, w > 8 ? kind.type : T_UC, byte * 8 + bit});
        bit += w;
        byte += bit / 8;
        bit %= 8;
    }
    s.size = (unsigned)(byte + (bit ? 1 : 0));
    return s;
}

std::string struct_text(const ff_struct &s, const std::string &tag)
{
    std::string text = "struct " + tag + " {";
    for (size_t k = 0; k < s.fields.size(); k++)
        text += std::string(" ") + s.fields[k].declared + " f" + num((long)k) + ":" + num(s.fields[k].width) + ";";
    return text + " }";
}

// The values of one structure's fields.
using ff_values = std::vector<long>;

ff_values draw_values(dt_rng &rng, const ff_struct &s)
{
    ff_values v;
    for (const ff_field &f : s.fields)
        v.push_back((long)(rng.next() & 0xFFFFFFFF) & mask_of(f));
    return v;
}

// Stores of every field of a structure (its place written before ".fK").
void store_all(fm_instance &q, const std::string &place, const ff_values &v)
{
    for (size_t k = 0; k < v.size(); k++)
        q.line(place + ".f" + num((long)k) + " = " + num(v[k]) + (v[k] > 32767 ? "ul;" : ";"));
}

// Every byte of the structures of an array (or one object) expected.
void expect_bytes(fm_instance &q, const std::string &object, const ff_struct &s, const std::vector<ff_values> &all,
                  bool array)
{
    for (size_t e = 0; e < all.size(); e++)
        for (unsigned b = 0; b < s.size; b++) {
            long byte = 0;
            for (size_t k = 0; k < s.fields.size(); k++)
                for (int bit = 0; bit < s.fields[k].width; bit++)
                    if ((s.fields[k].pos + bit) / 8 == (int)b && ((all[e][k] >> bit) & 1))
                        byte |= 1L << ((s.fields[k].pos + bit) % 8);
            q.expect(object, (unsigned)e * s.size + b, T_UC, byte,
                     object + (array ? "[" + num((long)e) + "]" : std::string()) + " byte " + num(b));
        }
}

// a OP b of values of two types, in their common type.
bool compare(const std::string &op, dt_type ta, long a, dt_type tb, long b)
{
    dt_type t = dt_common(ta, tb);
    long x = dt_convert(t, a), y = dt_convert(t, b);
    if (op == "==") return x == y;
    if (op == "!=") return x != y;
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    return x >= y;
}

// A constant at or near an edge of the field, and its type as C reads the
// literal: one past the field where a long holds it, -1 only beside a
// field declared unsigned int (one of a long type is read in that type).
long edge_constant(dt_rng &rng, const ff_field &f, long old, dt_type &type)
{
    long m = mask_of(f);
    std::vector<long> edges = {0, 1, m, m - 1, old, old, (old + 1) & m, (old - 1) & m};
    if (m < 0xFFFFFFFFL)
        edges.push_back(m + 1);
    if (f.declared_type == T_UINT)
        edges.push_back(-1);
    long c = rng.pick(edges);
    type = c < 0 || c <= 32767 ? T_INT : T_ULONG;
    return c;
}

std::string literal(long c, dt_type type)
{
    return num(c) + (type == T_ULONG ? "ul" : "");
}

// The places of the array's elements: a constant index, the variable
// index i, the pointer p.
std::string place_of(unsigned how, const std::string &a, long element, const std::string &i, const std::string &p)
{
    return how == 0 ? a + "[" + num(element) + "]." : how == 1 ? a + "[" + i + "]." : p + "->";
}

} // namespace

void fm_field_steps(fm_instance &q)
{
    dt_rng &rng = q.rng;
    ff_struct s = draw_struct(rng, 2 + (int)rng.below(q.small ? 2 : 3), q.small);
    int count = q.small ? 1 : 2, slots = q.small ? 1 : 3;
    std::string a = q.id("a"), p = q.id("p"), i = q.id("i"), hit = q.id("hit"), r = q.id("r");
    q.decl(struct_text(s, q.id("s")) + " " + a + "[" + num(count) + "], *" + p + ";");
    q.decl("unsigned char " + i + ", " + hit + ", " + r + "[" + num(slots) + "];");
    long iv = rng.below((unsigned)count), pv = rng.below((unsigned)count);
    q.line(i + " = " + num(iv) + ";");
    q.line(p + " = &" + a + "[" + num(pv) + "];");
    q.line(hit + " = 0;");
    std::vector<ff_values> all;
    for (int e = 0; e < count; e++) {
        all.push_back(draw_values(rng, s));
        store_all(q, a + "[" + num(e) + "]", all.back());
    }
    long hits = 0;
    int bits = 0, results = 0, ops = 3 + (int)rng.below(q.small ? 3 : 6);
    for (int o = 0; o < ops; o++) {
        size_t k = rng.below((unsigned)s.fields.size());
        const ff_field &f = s.fields[k];
        unsigned how = rng.below(3);
        long e = how == 0 ? (long)rng.below((unsigned)count) : how == 1 ? iv : pv;
        std::string F = place_of(how, a, e, i, p) + "f" + num((long)k);
        long m = mask_of(f), &fv = all[(size_t)e][k];
        if (rng.chance(70)) {   // from an edge
            fv = rng.pick(std::vector<long>{0, 1, m - 1, m, (long)(rng.next() & 0xFFFFFFFF) & m});
            q.line(F + " = " + num(fv) + (fv > 32767 ? "ul;" : ";"));
        }
        bool up = rng.chance(50), post = rng.chance(80);
        long old = fv, now = (up ? old + 1 : old - 1) & m, seen = post ? old : now;
        std::string step = post ? F + (up ? "++" : "--") : (up ? "++" : "--") + F;
        dt_type ct = T_INT;
        long c = edge_constant(rng, f, old, ct);
        std::string op = rng.chance(70) ? rng.pick(std::vector<std::string>{"==", "!="})
                                         : rng.pick(std::vector<std::string>{"<", "<=", ">", ">="});
        bool holds = compare(op, f.type, seen, ct, c);
        std::string test = step + " " + op + " " + literal(c, ct);
        if (rng.chance(15)) {   // the step's value as a truth value
            test = "!" + step;
            holds = seen == 0;
        }
        fv = now;
        if (results < slots && rng.chance(40)) {
            std::string target = r + "[" + num(results) + "]";
            q.line(target + " = " + test + ";");
            q.expect(r, (unsigned)results, T_UC, holds ? 1 : 0, target + " = " + test);
            results++;
        } else if (bits < 8) {
            q.line("if (" + test + ")");
            q.line("    " + hit + " |= " + num(1L << bits) + ";");
            hits |= holds ? 1L << bits : 0;
            bits++;
        } else {
            q.line(step + ";");
        }
    }
    q.expect(hit, 0, T_UC, hits, hit + " (the tests taken, a bit each)");
    expect_bytes(q, a, s, all, true);
}

void fm_field_index(fm_instance &q)
{
    dt_rng &rng = q.rng;
    ff_struct s = draw_struct(rng, 2 + (int)rng.below(q.small ? 2 : 3), q.small);
    int count = 2, slots = q.small ? 1 : 3;
    std::string t = q.id("t"), g = q.id("g"), p = q.id("p"), r = q.id("r");
    dt_type rt = q.small ? T_UINT : T_ULONG;
    q.decl(struct_text(s, q.id("s")) + " " + t + "[" + num(count) + "], " + g + ", *" + p + ";");
    q.decl(std::string(dt_type_name(rt)) + " " + r + "[" + num(slots) + "];");
    std::vector<ff_values> elements;
    for (int e = 0; e < count; e++) {
        elements.push_back(draw_values(rng, s));
        store_all(q, t + "[" + num(e) + "]", elements.back());
    }
    std::vector<ff_values> global = {draw_values(rng, s)};
    store_all(q, g, global[0]);
    bool at_g = rng.chance(50);
    long pe = rng.below((unsigned)count);
    q.line(p + " = &" + (at_g ? g : t + "[" + num(pe) + "]") + ";");
    ff_values &pointed = at_g ? global[0] : elements[(size_t)pe];
    int results = 0, ops = 3 + (int)rng.below(q.small ? 2 : 5);
    for (int o = 0; o < ops; o++) {
        // the index: a field of g, of *p, of an element by a constant or
        // by a field of g, masked to 0 or 1 (or shifted first)
        size_t ki = rng.below((unsigned)s.fields.size());
        const ff_field &fi = s.fields[ki];
        unsigned from = rng.below(4);
        long ce = rng.below((unsigned)count), ge = global[0][ki] & 1;
        std::string src = from == 0   ? g + "."
                          : from == 1 ? p + "->"
                          : from == 2 ? t + "[" + num(ce) + "]."
                                      : t + "[" + g + ".f" + num((long)ki) + " & 1].";
        long value = from == 0 ? global[0][ki] : from == 1 ? pointed[ki] : elements[(size_t)(from == 2 ? ce : ge)][ki];
        int shift = rng.chance(30) ? (int)rng.below((unsigned)fi.width) : 0;
        std::string index = shift ? "(" + src + "f" + num((long)ki) + " >> " + num(shift) + ") & 1"
                                  : src + "f" + num((long)ki) + " & 1";
        long e = (value >> shift) & 1;
        // the access of a field of the element chosen
        size_t k = rng.below((unsigned)s.fields.size());
        const ff_field &f = s.fields[k];
        long m = mask_of(f), &fv = elements[(size_t)e][k], old = fv;
        std::string F = t + "[" + index + "].f" + num((long)k);
        unsigned what = rng.below(6);
        long c = rng.chance(50) ? (long)rng.below(20) : m;
        dt_type ct = c > 32767 ? T_ULONG : T_INT;
        bool used = results < slots && (what == 0 || rng.chance(60));
        std::string text;
        long got = 0;
        switch (what) {
        case 0: text = F; got = old; break;
        case 1: text = F + " + " + literal(c, ct); got = dt_convert(dt_common(f.type, ct), old + c); break;
        case 2: text = "(" + F + " = " + literal(c, ct) + ")"; fv = c & m; got = fv; break;
        case 3: text = "(" + F + " += " + literal(c, ct) + ")"; fv = (old + c) & m; got = fv; break;
        case 4: text = "(" + F + " ^= " + literal(c, ct) + ")"; fv = (old ^ c) & m; got = fv; break;
        default: {
            bool up = rng.chance(50), post = rng.chance(60);
            fv = (up ? old + 1 : old - 1) & m;
            got = post ? old : fv;
            text = post ? F + (up ? "++" : "--") : (up ? "++" : "--") + F;
        }
        }
        if (used) {
            std::string target = r + "[" + num(results) + "]";
            q.line(target + " = " + text + ";");
            q.expect(r, dt_bytes(rt) * (unsigned)results, rt, got, target + " = " + text);
            results++;
        } else if (what >= 2) {
            q.line(text + ";");
        }
    }
    expect_bytes(q, t, s, elements, true);
    expect_bytes(q, g, s, global, false);
}
