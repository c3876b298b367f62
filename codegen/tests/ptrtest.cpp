// The differential tester of pointers and data: the generator and the
// host's run (see ptrtest.h).
#include "ptrtest.h"
#include "tool_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

// The 64-bit Mersenne twister's numbers are fixed by the language for a
// seed (unlike the library's distributions), so a seed makes one program on
// every host and library.
struct pt_rng {
    // The only state: seeding it fixes every later draw, so a generator's whole output follows
    // from its seed and from the order in which its methods are called.
    std::mt19937_64 engine;
    // Reduces one raw draw modulo n. An n of 0 gives 0 without dividing. Example: below(4) gives
    // 0, 1, 2 or 3.
    unsigned below(unsigned n) { return n ? (unsigned)(engine() % n) : 0; }
    // Both ends are included: range(2, 7) draws below(6), which is 0..5, and adds 2, giving 2..7.
    // Each call with hi ≥ lo consumes exactly one engine draw.
    int range(int lo, int hi) { return lo + (int)below((unsigned)(hi - lo + 1)); }
    // When percent is 35, this is true for 35 of the 100 values below(100) can give. A percent of
    // 0 is never true and 100 is always true.
    bool chance(unsigned percent) { return below(100) < percent; }
};

// The element types of objects and the types pointers point to: char,
// unsigned char, int, struct rec, and const char * (the element of a
// table of strings, which a pointer to a pointer points into).
enum Ty { TC, TU, TI, TR, TS };
// Kinds of memory a pointer may hold.
const unsigned K_ROM = 1, K_RAM = 2, K_BOTH = 3;

// One value a pointer may hold: an object and an offset in elements, or
// null, or not yet set.
const int NUL = -1, UNSET = -2;
// One abstract pointer value. obj indexes Gen::objs or is NUL or UNSET, and off counts elements of
// the object's type, so one past the end is off == len. Ordering by obj, then off, lets std::set
// keep each pair once, with NUL and UNSET sorting before every object.
struct PV {
    int obj, off;
    bool operator<(const PV &o) const { return obj != o.obj ? obj < o.obj : off < o.off; }
};
using PSet = std::set<PV>;

// An object that pointers may reach: an array, a string literal, or a global pointer whose address
// is taken. Its index in Gen::objs is the obj of every PV that points into it.
struct Obj {
    std::string name;   // the C name (a literal's text for a string literal)
    Ty ty;
    // For strings and byte tables the final zero is counted: new_literal gives "ab" a len of 3.
    // The RAM writes spare the last element of byte arrays, so it stays zero.
    int len = 0;        // elements
    // Declared const and never written. Bank placement skips it, and the bytes compared after the
    // run leave it out.
    bool rom = false;
    // A string literal: object_decl never declares it, since it is written where it is used. No
    // element of it is written or compared.
    bool literal = false;
    bool is_var = false;       // a global pointer variable whose address is taken
    std::vector<int> val;      // constant data: the values; RAM: the initialiser (empty: none)
    std::vector<PSet> ptr;     // TS elements and TR name members: what each starts with
    std::vector<std::string> init_text;   // TS and TR: the initialiser of each element
    // Set when the object's address reaches a pointer expression or a constant initialiser.
    // generate then keeps such objects in banks 0-1 in some seeds.
    bool escapes = false;
    bool no_bank = false;   // named or read in a conditional expression, named in a difference
    // A value of 0 prints no qualifier. A value of 1 to banks-1 prints bankN before the
    // declaration (object_decl).
    int bank = 0;
};

// A pointer variable.
struct PVar {
    std::string name;
    // The type pointed to; TS means a pointer to a string pointer.
    Ty ty;
    bool write;          // points to non-const data (RAM only)
    unsigned kinds;      // what it may be given (K_BOTH: it carries a tag)
    int scope;           // 0 global, 1 local of main, 2 static of main
    int obj = -1;        // its address is taken: the object that stands for it
    // Locals of main start as {UNSET}, so any read before an assignment fails defined(). Globals
    // and statics start as {NUL}, since C zeroes them.
    PSet init;           // the set it starts with
    std::string init_text;
};

// The abstract state statements are checked against: a set of possible values per pointer, the
// pointers held in memory, the exact loop counters, and the static pointers of F_KEEP functions.
// It is copied before each trial, so a rejected statement leaves the caller's state as it was.
struct State {
    // Indexed like Gen::vars. The entry of an address-taken variable stays unused, since var_set
    // reads its object's cell instead.
    std::vector<PSet> var;
    // mem[o][e] is what element e of object o may hold. Objects without pointer elements have an
    // empty vector, kept so that the outer index still matches objs.
    std::vector<std::vector<PSet>> mem;
    // counter[c] is the value of i<c> during the current iteration. Loops are unrolled in the
    // abstract, so this value is exact and indexes made from it are checked per iteration.
    std::vector<int> counter;
    std::vector<PSet> keep;   // the static pointers of functions
};

// Union in place, used wherever the code cannot tell which of several values a pointer holds.
void join_into(PSet &a, const PSet &b) { a.insert(b.begin(), b.end()); }

// Merges the two branches of an if: each pointer, cell and keep slot may hold what either branch
// left. Both states must come from one copy so their vectors line up. Counters are taken from a;
// they equal b's because no loop is made inside a branch.
State join(const State &a, const State &b)
{
    State s = a;
    for (size_t i = 0; i < s.var.size(); i++)
        join_into(s.var[i], b.var[i]);
    for (size_t i = 0; i < s.mem.size(); i++)
        for (size_t j = 0; j < s.mem[i].size(); j++)
            join_into(s.mem[i][j], b.mem[i][j]);
    for (size_t i = 0; i < s.keep.size(); i++)
        join_into(s.keep[i], b.keep[i]);
    return s;
}

// An expression giving a pointer.
struct PExpr {
    std::string text;
    Ty ty;
    bool write = false;
    unsigned kinds = 0;        // what the code generator sees it may hold
    bool atom = true;          // needs no parentheses as an operand
    std::set<int> vars;        // pointer variables it names
    // Returns the values the expression may give in a state, and clears ok if evaluating it could
    // be undefined, such as stepping a null or unset pointer. It may read memory and last_result,
    // so it is run against the state at the point of use, not the state it was made in.
    std::function<PSet(State &, bool &)> eval;
};

// An expression giving an integer: its validity and range.
struct VExpr {
    std::string text;
    bool atom = true;
    std::set<int> vars;
    // Returns false when the value could be undefined, such as an out-of-range read or a
    // comparison across objects. lo and hi receive its range. Indexes from gen_index report exact
    // ranges; most other values report 0..255 and comparisons 0..1, since only indexes are checked
    // against bounds.
    std::function<bool(State &, int &, int &)> eval;
};

// A statement as lines of C plus its abstract effect. apply updates the state and returns false if
// any run through the statement could be undefined. gen_stmt runs apply on a copy and keeps the
// statement only on success; loops and ifs run their bodies' apply again.
struct Stmt {
    std::vector<std::string> lines;
    std::function<bool(State &)> apply;
};

// A parameter of a function made from a form.
struct Param {
    // A pointer parameter when set. Otherwise the parameter is an unsigned char argument: an index
    // made by gen_index or, with flag, any value from gen_value.
    bool ptr = false;
    Ty ty = TU;
    bool write = false;
    // Read-only pointer parameters accept these kinds. Writable ones are forced to K_RAM by
    // make_func's P.
    unsigned kinds = K_BOTH;
    bool flag = false;   // an integer that is only a condition (any value)
};

// What a call's pointer arguments may hold and its integer arguments'
// ranges, checked and applied by the form; the result's set is returned.
using Ranges = std::vector<std::pair<int, int>>;
using CallCheck = std::function<bool(State &, const std::vector<PSet> &, const Ranges &, PSet &)>;

// A function made from one of the F_ forms: its C lines, the parameters gen_call fills in order,
// and the check that applies a call to the abstract state.
struct Func {
    std::string name;
    // The F_ number it was made from. The call statement uses it to write the void forms as bare
    // calls.
    int form;
    std::vector<std::string> lines;
    std::vector<Param> params;
    bool returns_ptr = false;
    Ty ret_ty = TU;
    // The kinds its returned pointer may hold. A call's result goes only where these kinds are
    // allowed, unless provoking.
    unsigned ret_kinds = 0;
    bool ret_int = false;     // returns unsigned int (of an int table)
    bool pure = true;         // may stand inside an expression
    std::set<int> writes_vars;   // global pointer variables it stores into
    // Receives the pointer arguments' sets and the integer arguments' ranges, each list in
    // parameter order. Returns false if the call could be undefined, may store into the state, and
    // fills the returned set for functions that return pointers.
    CallCheck call;
};

// The C spelling of an element type; the "?" covers values outside the enum.
std::string type_name(Ty t)
{
    switch (t) {
    case TC: return "char";
    case TU: return "unsigned char";
    case TI: return "int";
    case TR: return "struct rec";
    case TS: return "const char *";
    }
    return "?";
}

// The declaration of a pointer to t called name.
std::string pointer_decl(Ty t, bool write, const std::string &name)
{
    // A pointer to a pointer keeps the inner const char. The read-only form is const char *const
    // *; the writable form is const char **, through which a table's elements can be reassigned.
    if (t == TS)
        return write ? "const char **" + name : "const char *const *" + name;
    // Example: (TU, false, "p3") gives "const unsigned char *p3", and (TI, true, "q") gives "int
    // *q".
    return (write ? "" : "const ") + type_name(t) + " *" + name;
}

// Replaces each occurrence of from, left to right. The search resumes after the inserted text, so
// a to that contains from is not replaced again. Example: replacing "N(" with "f1(" in "N(N("
// gives "f1(f1(".
std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// A block of its own after the rest of the program (mid-range only), made
// from a generator of its own so that the rest of each seed's program is
// unchanged: an array of pointers given constant strings, literals and RAM
// buffers, a function returning either kind, a conversion routine writing
// digits into a buffer and returning it, a store through an element that
// holds RAM, and a pointer into a constant table longer than a page, read
// at both ends, in the middle and through a function. The values are the
// host's, as for the rest.
struct WideBlock {
    // Seeded by generate from the program's seed XOR a constant, apart from Gen's generator, so
    // drawing here never moves Gen's draws.
    pt_rng rng;
    // decls are printed before main, stmts run in main after its body, and results names each
    // unsigned char global whose value is compared.
    std::vector<std::string> decls, stmts, results;

    // Upper-case letters only: 'A' plus below(26) gives A..Z.
    std::string letters(int n)
    {
        std::string t;
        for (int i = 0; i < n; i++)
            t += (char)('A' + rng.below(26));
        return t;
    }
    // small: for the 12-bit cores, whose RAM is a few dozen bytes (a buffer
    // of five, one letter written for the number, whose division's frames
    // would not fit; no table longer than a page)
    void make(bool small)
    {
        // c0 and c1 hold 2 to 7 letters and the literal 1 to 5. C terminates each, so wq_sum stops
        // inside it.
        std::string c0 = letters(rng.range(2, 7)), c1 = letters(rng.range(2, 7)), lit = letters(rng.range(1, 5));
        decls.push_back("const char wq_c0[] = \"" + c0 + "\";");
        decls.push_back("const char wq_c1[] = \"" + c1 + "\";");
        // In the large form both buffers have 8 bytes. wq_digits then writes at most three digits
        // at wq_b1[1..3] and the zero at wq_b1[4]. In the small form, wq_b0 holds up to 4 letters
        // plus its zero, and wq_b1 one letter plus its zero.
        decls.push_back(small ? "char wq_b0[5], wq_b1[2];" : "char wq_b0[8], wq_b1[8];");
        decls.push_back("const char *wq_tab[4];");
        // wq_pick returns constant data for k of 0 or 1 and RAM for 2 or 3. The results below call
        // it with below(4), so one function is seen returning both kinds.
        decls.push_back("const char *wq_pick(unsigned char k)\n{\n    if (k == 0)\n        return wq_c0;\n"
                        "    if (k == 1)\n        return \"" + lit + "\";\n    if (k == 2)\n        return wq_b0;\n"
                        "    return wq_b1;\n}");
        // Sums the bytes up to the zero. Every argument it receives here ends in a zero within its
        // array.
        decls.push_back("unsigned char wq_sum(const char *s)\n{\n    unsigned char n = 0;\n    while (*s)\n"
                        "        n += *s++;\n    return n;\n}");
        // The small form writes one letter chosen by v's low four bits, then a zero: v of 20 gives
        // "e". The other form writes the digits backwards from s + 4 and returns the first: v of
        // 137 puts '7', '3', '1' at s[3], s[2], s[1], the zero at s[4], and returns s + 1.
        if (small)
            decls.push_back("char *wq_digits(char *s, unsigned char v)\n{\n    s[1] = 0;\n    *s = 'a' + (v & 15);\n"
                            "    return s;\n}");
        else
            decls.push_back("char *wq_digits(char *s, unsigned char v)\n{\n    char *p = s + 4;\n    *p = 0;\n"
                            "    do {\n        *--p = '0' + v % 10;\n        v /= 10;\n    } while (v);\n    return p;\n}");
        // the buffers' text, zero-terminated within their bytes
        std::string b0 = letters(rng.range(1, small ? 4 : 6));
        // At most 4 letters (small) or 6 fill wq_b0 from index 0, so the zero written next lands
        // at index 4 or 6 at most, inside its 5 or 8 bytes.
        for (size_t i = 0; i < b0.size(); i++)
            stmts.push_back("wq_b0[" + std::to_string(i) + "] = '" + std::string(1, b0[i]) + "';");
        stmts.push_back("wq_b0[" + std::to_string(b0.size()) + "] = 0;");
        // the table: a constant string, the buffer, a literal and the digits
        std::vector<std::string> entries = {"wq_c1", "wq_b0", "\"" + letters(rng.range(1, 4)) + "\"",
                                            "wq_digits(wq_b1, " + std::to_string(rng.range(0, 255)) + ")"};
        // A Fisher-Yates shuffle of the four entries: position i, from 3 down to 1, swaps with one
        // of positions 0..i.
        std::vector<int> order = {0, 1, 2, 3};
        for (int i = 3; i > 0; i--)
            std::swap(order[i], order[rng.below(i + 1)]);
        // The slot where wq_b0 lands. That entry points at the start of writable RAM, so the store
        // through the cast pointer below is valid.
        int ram_at = 0;
        for (int i = 0; i < 4; i++) {
            // The table is filled, and wq_digits run, before any result statement. So wq_b1 holds
            // its digits before wq_pick(3) or a table read reaches it. The large form leaves
            // wq_b1[0] zero, since the digits start at index 1 or later.
            stmts.push_back("wq_tab[" + std::to_string(i) + "] = " + entries[order[i]] + ";");
            if (order[i] == 1)
                ram_at = i;
        }
        // Reads two whole strings and one first byte from random slots. Each slot holds a
        // terminated string, whatever order the shuffle gave.
        result("wq_sum(wq_tab[" + std::to_string(rng.below(4)) + "]) + wq_sum(wq_tab[" + std::to_string(rng.below(4)) +
               "]) + *wq_tab[" + std::to_string(rng.below(4)) + "]");
        result("wq_sum(wq_pick(" + std::to_string(rng.below(4)) + ")) + *wq_pick(" + std::to_string(rng.below(4)) + ")");
        // Adds 1 to 9 to wq_b0's first byte through the table entry. The next result reads that
        // byte both by name and through the table, so both reads must show the change.
        stmts.push_back("*(char *)wq_tab[" + std::to_string(ram_at) + "] += " + std::to_string(rng.range(1, 9)) + ";");
        result("wq_b0[0] + wq_tab[" + std::to_string(ram_at) + "][0]");
        // Small programs, and 30 in 100 others, end here without the long table.
        if (small || !rng.chance(70))
            return;
        // 256 to 420 elements, so the table always crosses a 256-byte boundary.
        int n = rng.range(256, 420);
        std::string list;
        for (int i = 0; i < n; i++)
            list += (i ? "," : "") + std::to_string(rng.range(1, 255));
        decls.push_back("const unsigned char wq_t[" + std::to_string(n) + "] = {" + list + "};");
        decls.push_back("const unsigned char *wq_p;");
        decls.push_back("unsigned char wq_at(const unsigned char *p, unsigned int k)\n{\n    return p[k];\n}");
        // off is any element, and k keeps off + k within the table. Example: n of 300 and off of
        // 250 allow k of 0 to 49, so wq_p[k], and *wq_p after the step, read inside the table.
        int off = rng.range(0, n - 1), k = rng.range(0, n - 1 - off);
        stmts.push_back("wq_p = wq_t + " + std::to_string(off) + ";");
        result("*wq_p + wq_p[" + std::to_string(k) + "]");
        // Reads the last element by index through a function, the element under wq_p, and the
        // middle element by name.
        result("wq_at(wq_t, " + std::to_string(n - 1) + ") + wq_at(wq_p, 0) + wq_t[" + std::to_string(n / 2) + "]");
        stmts.push_back("wq_p += " + std::to_string(k) + ";");
        result("*wq_p");
    }
    void result(const std::string &value)
    {
        std::string r = "wq_r" + std::to_string(results.size());
        results.push_back(r);
        stmts.push_back(r + " = " + value + ";");
    }
};

// Calls through function pointers (its own random numbers, made only when
// asked for: the fixed seeds keep their programs). Readers of strings of
// two shapes (the string first, passed in W while pointers are one byte,
// or second, in the argument block) and writers into RAM buffers are held
// by holders of every kind: a variable, one read through a pointer to it,
// a structure member, an array, a constant table, a parameter handed down
// one or two levels, a function's result. Each holder holds one or two
// functions and is given constant strings, RAM buffers or both, so some
// functions see one kind of data alone (their pointers keep one byte of
// that kind) and others both. The values are the host's, as for the rest.
struct CallBlock {
    // Seeded by generate from the seed XOR its own constant, so making this block never changes
    // Gen's draws or the other blocks'.
    pt_rng rng;
    std::vector<std::string> decls, stmts, results;

    // a function of a shape: its name, and whether it writes
    struct Target {
        std::string name;
        int shape;   // 0 reader (s), 1 reader (k, s), 2 writer (d, v)
    };
    std::vector<Target> targets;
    // Counts the holders made, naming each fc_h<n>. A holder dropped for lack of targets takes no
    // number.
    int holders = 0;

    std::string letters(int n)
    {
        std::string t;
        for (int i = 0; i < n; i++)
            t += (char)('a' + rng.below(26));
        return t;
    }
    std::string number(int lo, int hi) { return std::to_string(rng.range(lo, hi)); }
    // The typedef names declared by make, indexed by shape 0..2.
    static const char *type_of(int shape)
    {
        static const char *const types[] = {"fc_rd", "fc_rk", "fc_wr"};
        return types[shape];
    }
    // a function of the shape from a few forms
    void make_target(int shape)
    {
        // Numbered by how many targets exist, so the names run fc_f0, fc_f1, and so on.
        std::string name = "fc_f" + std::to_string(targets.size());
        std::string body;
        // Each shape-0 reader sums, counts, hashes, or reads the first byte, and stops at the
        // string's zero, so any terminated argument is valid.
        if (shape == 0) {
            static const char *const forms[] = {
                "    unsigned char n = 0;\n    while (*s)\n        n += *s++;\n    return n;",
                "    unsigned char n = 0;\n    while (s[n])\n        n++;\n    return n + K;",
                "    unsigned char n = K;\n    while (*s)\n        n = (n ^ *s++) + 1;\n    return n;",
                "    return *s + K;",
            };
            body = forms[rng.below(4)];
            decls.push_back("unsigned char " + name + "(const char *s)\n{\n" + body + "\n}");
        } else if (shape == 1) {
            // The first shape-1 form skips at most k bytes (0 to 3) but stops at the zero; the
            // second reads only s[0]. Neither leaves a terminated string.
            static const char *const forms[] = {
                "    while (k && *s) {\n        s++;\n        k--;\n    }\n    return *s + K;",
                "    return s[0] + k * K;",
            };
            body = forms[rng.below(2)];
            decls.push_back("unsigned char " + name + "(unsigned char k, const char *s)\n{\n" + body + "\n}");
        } else {
            // Writers store only d[0]. Every buffer starts with at least one letter (make), so its
            // zero stays where it was.
            body = rng.chance(50) ? "    d[0] = (v & 15) + 'A' + K;" : "    *d = 'a' + (v + K) % 26;";
            decls.push_back("void " + name + "(char *d, unsigned char v)\n{\n" + body + "\n}");
        }
        // Each K in the declaration just made is replaced by its own digit 1..9, one draw per K,
        // so a body with two Ks may get two different constants. No other capital K appears in
        // these declarations.
        std::string &d = decls.back();
        for (size_t at; (at = d.find('K')) != std::string::npos;)
            d.replace(at, 1, number(1, 9));
        targets.push_back({name, shape});
    }
    std::string result(const std::string &value)
    {
        // Unlike WideBlock's result, this returns the statement text and leaves placing it to the
        // caller.
        std::string r = "fc_r" + std::to_string(results.size());
        results.push_back(r);
        return r + " = " + value + ";";
    }
    // an argument of the kind (1 constant data, 2 RAM) for a reader
    std::string string_of(unsigned kind, bool small)
    {
        // Constant data is one of the two constant strings or, when k is 2, a new literal of 1 to
        // 3 letters (small) or 1 to 5. RAM is one of the two buffers.
        if (kind == 1) {
            unsigned k = rng.below(3);
            return k == 2 ? "\"" + letters(rng.range(1, small ? 3 : 5)) + "\"" : "fc_c" + std::to_string(k);
        }
        return "fc_b" + std::to_string(rng.below(2));
    }
    // the arguments of a call through a holder of the shape, given kind
    std::string arguments(int shape, unsigned kind, bool small)
    {
        // Writers always get a RAM buffer and a value of 0..200. The k given to shape 1 is 0..3,
        // which its first form may skip without passing the zero.
        if (shape == 0)
            return string_of(kind, small);
        if (shape == 1)
            return number(0, 3) + ", " + string_of(kind, small);
        return "fc_b" + std::to_string(rng.below(2)) + ", " + number(0, 200);
    }
    // one holder: its functions, what it is given, its kind of place
    void make_holder(bool small)
    {
        // Small programs use only shape 0, the only shape make creates there.
        int shape = small ? 0 : (int)rng.below(3);
        std::vector<std::string> held;
        // The first target of the shape is always held, and each later one with 35 in 100. If
        // there is none of that shape, the holder is dropped.
        for (const Target &t : targets)
            if (t.shape == shape && (held.empty() || rng.chance(35)))
                held.push_back(t.name);
        if (held.empty())
            return;
        std::string h = "fc_h" + std::to_string(holders++), type = type_of(shape);
        // Writers take RAM only. Readers take both kinds 40 in 100; otherwise constant data or
        // RAM, half each.
        unsigned kinds = shape == 2 ? 2 : rng.chance(40) ? 3 : rng.chance(50) ? 1 : 2;
        std::vector<std::string> calls;   // how the holder is called, with `(ARGS)` to fill
        // Small programs use only the first three kinds of place.
        switch (rng.below(small ? 3 : 7)) {
        case 0:   // a variable, set before each call
            decls.push_back(type + std::string(" ") + h + ";");
            for (const std::string &f : held)
                calls.push_back(h + " = " + f + ";\n" + h + "(ARGS)");
            break;
        case 1: {   // a member of a structure
            decls.push_back("struct { unsigned char tag; " + type + " f; } " + h + ";");
            for (const std::string &f : held)
                calls.push_back(h + ".f = " + f + ";\n" + h + ".f(ARGS)");
            break;
        }
        case 2: {   // an array
            // Both elements are set in main before any call, since these lines precede the call
            // statements. With one function held, both elements get it.
            for (size_t i = 0; i < 2; i++)
                stmts.push_back(h + "[" + std::to_string(i) + "] = " + held[i % held.size()] + ";");
            decls.push_back(type + std::string(" ") + h + "[2];");
            calls.push_back(h + "[" + std::to_string(rng.below(2)) + "](ARGS)");
            calls.push_back(h + "[" + std::to_string(rng.below(2)) + "](ARGS)");
            break;
        }
        case 3: {   // a constant table
            // A constant table of the first and last functions held; with only one held, both
            // elements are the same.
            decls.push_back("const " + type + std::string(" ") + h + "[2] = {" + held[0] + ", " + held.back() + "};");
            calls.push_back(h + "[0](ARGS)");
            calls.push_back(h + "[1](ARGS)");
            break;
        }
        case 4: {   // a variable read through a pointer to it
            decls.push_back(type + std::string(" ") + h + ", *" + h + "p = &" + h + ";");
            for (const std::string &f : held)
                calls.push_back(h + " = " + f + ";\n(*" + h + "p)(ARGS)");
            break;
        }
        case 5: {   // a parameter, one level down or two
            // h adds 1 to a reader's result and hx calls h, so the function pointer is passed down
            // one level or two.
            std::string ret = shape == 2 ? "void " : "unsigned char ";
            std::string params = shape == 0 ? "const char *s" : shape == 1 ? "unsigned char k, const char *s"
                                                                            : "char *d, unsigned char v";
            std::string args = shape == 0 ? "s" : shape == 1 ? "k, s" : "d, v";
            std::string back = shape == 2 ? "" : "return ";
            decls.push_back(ret + h + "(" + type + " f, " + params + ")\n{\n    " + back + "f(" + args + ")" +
                            (shape == 2 ? "" : " + 1") + ";\n}");
            decls.push_back(ret + h + "x(" + type + " f, " + params + ")\n{\n    " + back + h + "(f, " + args + ");\n}");
            for (const std::string &f : held)
                calls.push_back(h + (rng.chance(50) ? "x(" : "(") + f + ", ARGS)");
            break;
        }
        default: {   // a function's result
            // Returns the first function held for a nonzero k and the last for zero, so h(1) and
            // h(0) call each of them.
            decls.push_back(std::string(type) + " " + h + "(unsigned char k)\n{\n    return k ? " + held[0] +
                            " : " + held.back() + ";\n}");
            calls.push_back(h + "(1)(ARGS)");
            calls.push_back(h + "(0)(ARGS)");
            break;
        }
        }
        // each call given one kind: both kinds over the calls of a holder of both
        for (size_t i = 0; i < calls.size(); i++) {
            // A holder of both kinds alternates: even calls get RAM and odd calls constant data,
            // so a holder with two calls sees each kind once.
            unsigned kind = kinds == 3 ? (i % 2 ? 1 : 2) : kinds;
            std::string c = calls[i];
            // Each call form contains ARGS exactly once.
            c.replace(c.find("ARGS"), 4, arguments(shape, kind, small));
            // Text before the last newline, the holder's assignment, becomes a statement of its
            // own. The call after it is recorded as a result or, for a writer, which returns
            // nothing, stands alone.
            size_t cut = c.rfind('\n');
            std::string before = cut == std::string::npos ? "" : c.substr(0, cut);
            std::string call = cut == std::string::npos ? c : c.substr(cut + 1);
            if (!before.empty())
                stmts.push_back(before);
            stmts.push_back(shape == 2 ? call + ";" : result(call));
        }
    }
    void make(bool small)
    {
        // Buffers of 3 or 7 bytes. Each gets 1 to len-1 letters from index 0, so at least its last
        // byte keeps the zero of a global's start.
        int len = small ? 3 : 7;
        decls.push_back("typedef unsigned char (*fc_rd)(const char *);");
        decls.push_back("typedef unsigned char (*fc_rk)(unsigned char, const char *);");
        decls.push_back("typedef void (*fc_wr)(char *, unsigned char);");
        for (int i = 0; i < 2; i++)
            decls.push_back("const char fc_c" + std::to_string(i) + "[] = \"" +
                            letters(rng.range(1, small ? 3 : 6)) + "\";");
        decls.push_back("char fc_b0[" + std::to_string(len) + "], fc_b1[" + std::to_string(len) + "];");
        for (int b = 0; b < 2; b++) {
            std::string text = letters(rng.range(1, len - 1));
            for (size_t i = 0; i < text.size(); i++)
                stmts.push_back("fc_b" + std::to_string(b) + "[" + std::to_string(i) + "] = '" + text[i] + "';");
        }
        // At least one reader is made, so every shape-0 holder finds a target. Shapes 1 and 2 may
        // have none.
        int readers = small ? rng.range(1, 2) : rng.range(2, 4);
        for (int i = 0; i < readers; i++)
            make_target(0);
        for (int i = small ? 0 : rng.range(0, 2); i > 0; i--)
            make_target(1);
        for (int i = small ? 0 : rng.range(0, 2); i > 0; i--)
            make_target(2);
        for (int i = small ? rng.range(1, 2) : rng.range(3, 6); i > 0; i--)
            make_holder(small);
        // what the writers left
        for (int b = 0; b < 2 && !small; b++)
            stmts.push_back(result("fc_b" + std::to_string(b) + "[0]"));
    }
};

// A constant table longer than a page, read through a pointer that steps,
// indexes, compares and subtracts across its 256-byte blocks (the 12-bit
// cores' blocks lie in pages of their own). Made only when asked for, with
// its own random numbers: the programs of the fixed seeds stay as they were.
struct FarBlock {
    pt_rng rng;
    std::vector<std::string> results;
    std::string decls;
    std::vector<std::string> stmts;

    void make()
    {
        // n of 257 to 290 passes one 256-byte block; mul varies the values.
        unsigned n = (unsigned)rng.range(257, 290), mul = (unsigned)rng.range(3, 250);
        std::string list;
        // Element i is (i*mul + (i/256)*17 + 1) & 0xFF, so blocks past the first get different
        // values. Example: mul of 3 gives element 2 the value 7.
        for (unsigned i = 0; i < n; i++)
            list += (i ? "," : "") + std::to_string((i * mul + i / 256 * 17 + 1) & 0xFF);
        decls = "const unsigned char ft[" + std::to_string(n) + "] = {" + list + "};\nconst unsigned char *fp;\n";
        // start is 200..255; step keeps start + step at most n - 1; back keeps fp[-(back + step)]
        // at ft[start - back] or later. Example: n of 270, start 250, step 10 and back 100 read
        // ft[260] and ft[150].
        int start = rng.range(200, 255), step = rng.range(1, (int)n - 1 - start), back = rng.range(0, start);
        auto result = [&](const std::string &value) {
            std::string r = "fr_" + std::to_string(results.size());
            results.push_back(r);
            stmts.push_back(r + " = " + value + ";");
        };
        stmts.push_back("fp = ft + " + std::to_string(start) + ";");
        result("*fp");
        stmts.push_back("fp += " + std::to_string(step) + ";");
        result("*fp + fp[-" + std::to_string(back + step) + "]");
        // The first term is 1 when the step crossed index 255. The difference equals start + step
        // by construction, so the second term gives 2 when the target computes it correctly.
        result("(fp > ft + 255) + 2 * (fp - ft == " + std::to_string(start + step) + ")");
        if (rng.chance(50)) {
            // Steps back one element at a time until fp is ft + start, crossing the block boundary
            // when start + step passed 255. The two reads that follow give ft[start] and ft[start
            // + 1].
            stmts.push_back("while (fp > ft + " + std::to_string(start) + ") fp--;");
            result("*fp++");
            result("*fp");
        }
        // The result declarations are appended last, once their number is known.
        for (const std::string &r : results)
            decls += "unsigned char " + r + ";\n";
    }
};

// Builds one program. Objects, pointer variables and functions are made first. Statements are then
// drawn, each checked against the abstract State it leaves. Finally the blocks are added, the text
// written, and the bytes to compare listed.
struct Gen {
    // Seeded with the seed itself. The blocks draw from their own generators, so having them never
    // changes this one's draws.
    pt_rng rng;
    FarBlock far;
    bool far_tables = false;   // a FarBlock in some programs
    CallBlock calls;
    bool pointer_calls = false;   // a CallBlock in some programs
    // Kept to seed the three blocks, each XORed with its own constant.
    uint64_t seed = 0;
    // Shrinks every count and length in the program.
    bool small = false;
    // Equal to small as set by ptrtest_generate; it lets escaping objects take any bank.
    bool baseline = false;
    // The number of data banks; below 2, no object gets a bank.
    unsigned banks = 4;
    bool provoke = false;   // kinds are mixed where no tag can follow them
    // the block of pointers of both kinds (its own random numbers, so that
    // the rest of a seed's program is the same with it or without); a
    // 12-bit program that has it is made smaller, since every pointer then
    // takes two bytes of its few dozen
    WideBlock wide;
    bool tight = false;
    // const char ** (a RAM table of strings, a pointer's address) given to
    // a const char *const *: refused (1493) while such a conversion leaves
    // pointers in memory unfollowed, so made in a few seeds only
    bool qualify_pp = false;
    int plain_names = 0;    // inside operands whose objects keep no bank qualifier
    unsigned mem_kinds = K_ROM;   // what pointers kept in memory hold
    // Indexed by PV::obj. Literals are appended as they are made, so the vector grows during
    // statement generation.
    std::vector<Obj> objs;
    std::vector<PVar> vars;
    std::vector<Func> funcs;
    std::vector<std::string> results;    // unsigned char
    std::vector<std::string> wresults;   // unsigned int
    // The number of loop counters i0, i1 declared in main: 1 in small programs, else 2. It also
    // limits how deep loops nest.
    int counters = 0;
    int nest_counter = 0;     // counters in use by enclosing loops
    // Once all 62 endings are in it, endings may repeat.
    std::string last_chars;   // the characters that end strings so far
    int literals = 0;
    // Set when the replay from the start rejects a statement, and handed out as the program's
    // error.
    std::string fault;
    // The initial State, grown as objects, variables and F_KEEP functions are added, so its
    // vectors always match them.
    State start;

    // A uniformly chosen element; callers ensure v is not empty.
    template <class T> const T &pick(const std::vector<T> &v) { return v[rng.below((unsigned)v.size())]; }

    // ------------------------------------------------------------------
    // sets
    // ------------------------------------------------------------------
    bool defined(const PSet &s) const
    {
        // Not empty, with no UNSET member. A null value counts as defined, since holding null is
        // valid; only its use is checked.
        return !s.empty() && !s.count(PV{UNSET, 0}) &&
               std::none_of(s.begin(), s.end(), [](const PV &v) { return v.obj == UNSET; });
    }
    // every value points into an object with elements lo..hi from it inside
    bool can_deref(const PSet &s, int lo, int hi) const
    {
        // Each value must be a real object with elements off+lo through off+hi inside it. Example:
        // off 2 of a 5-element object passes for 0..2 (reaching element 4) and fails for 0..3.
        // Null, unset and empty sets fail.
        if (s.empty())
            return false;
        for (const PV &v : s)
            if (v.obj < 0 || v.off + lo < 0 || v.off + hi >= objs[v.obj].len)
                return false;
        return true;
    }
    // p + k for k in lo..hi, within the object or just past it
    PSet shifted(const PSet &s, int lo, int hi, bool &ok) const
    {
        // Each value moves by every k in lo..hi. A result may reach one past the end (off + k ==
        // len) but not beyond it or below 0. A null or unset value, or an empty set, clears ok.
        // Example: off 3 of len 4 shifted by 1 gives off 4; shifted by 2, it clears ok.
        PSet out;
        if (s.empty())
            ok = false;
        for (const PV &v : s) {
            if (v.obj < 0) {
                ok = false;
                continue;
            }
            for (int k = lo; k <= hi; k++) {
                if (v.off + k < 0 || v.off + k > objs[v.obj].len)
                    ok = false;
                else
                    out.insert(PV{v.obj, v.off + k});
            }
        }
        return out;
    }
    // how many elements from the pointer every value has before its object's end
    int room(const PSet &s) const
    {
        // The least len - off over the values: off 1 of 5 and off 0 of 3 give 3. Any null or unset
        // value, or an empty set, gives 0; the 1000 only starts the minimum.
        int r = 1000;
        if (s.empty())
            return 0;
        for (const PV &v : s) {
            if (v.obj < 0)
                return 0;
            r = std::min(r, objs[v.obj].len - v.off);
        }
        return r;
    }
    // how far back every value may step
    int back_room(const PSet &s) const
    {
        // The least offset, since a value at off 2 can step back 2 without leaving its object.
        // Null or unset gives 0.
        int r = 1000;
        for (const PV &v : s) {
            if (v.obj < 0)
                return 0;
            r = std::min(r, v.off);
        }
        return s.empty() ? 0 : r;
    }
    unsigned kinds(const PSet &s) const
    {
        unsigned k = 0;
        for (const PV &v : s)
            if (v.obj >= 0)
                k |= objs[v.obj].rom ? K_ROM : K_RAM;
        return k;
    }
    // the one object all values point into, or -1
    int single_object(const PSet &s) const
    {
        // Relational comparison and subtraction are defined only within one object. Examples:
        // {(2,0),(2,3)} gives 2; {(2,0),(4,0)} gives -1; an empty set gives -1.
        int o = -1;
        for (const PV &v : s) {
            if (v.obj < 0 || (o >= 0 && v.obj != o))
                return -1;
            o = v.obj;
        }
        return o;
    }
    // no value past its object's end (equality of such a pointer with
    // another object's is left open by C)
    bool comparable(const PSet &s) const
    {
        // Null passes; unset fails through defined().
        if (!defined(s))
            return false;
        for (const PV &v : s)
            if (v.obj >= 0 && v.off >= objs[v.obj].len)
                return false;
        return true;
    }
    // the length of the string at a byte pointer: exact in constant data,
    // at most to the last byte in RAM
    int max_strlen(const PV &v) const
    {
        // For constant data, val is scanned from off to the first zero, which every constant byte
        // array has at its end. RAM contents change, so its length is bounded by the bytes before
        // the last, which stays zero. Example: off 2 of 8 RAM bytes gives 5.
        const Obj &o = objs[v.obj];
        if (o.rom) {
            int n = 0;
            while (o.val[v.off + n])
                n++;
            return n;
        }
        return o.len - 1 - v.off;
    }
    // where a walk along the string stops: on its zero byte
    PSet walked(const PSet &s) const
    {
        // In constant data the walk stops exactly at the zero. In RAM it may stop at any element
        // from the value to the last, so all of them are kept. Callers first check that every
        // value points at bytes.
        PSet out;
        for (const PV &v : s) {
            const Obj &o = objs[v.obj];
            if (o.rom)
                out.insert(PV{v.obj, v.off + max_strlen(v)});
            else
                for (int k = v.off; k < o.len; k++)
                    out.insert(PV{v.obj, k});
        }
        return out;
    }
    // every place a search may stop: each byte up to the zero
    PSet searched(const PSet &s) const
    {
        // A search for a character may stop at any offset from the value to its zero (in RAM, to
        // the bound max_strlen gives), so each offset is kept.
        PSet out;
        for (const PV &v : s)
            for (int k = 0; k <= max_strlen(v); k++)
                out.insert(PV{v.obj, v.off + k});
        return out;
    }
    bool byte_obj(const PSet &s) const
    {
        for (const PV &v : s)
            if (v.obj < 0 || (objs[v.obj].ty != TC && objs[v.obj].ty != TU))
                return false;
        return true;
    }
    bool all_ram(const PSet &s) const
    {
        for (const PV &v : s)
            if (v.obj < 0 || objs[v.obj].rom)
                return false;
        return true;
    }
    // the pointers kept at elements lo..hi from each value (TS elements, TR names)
    PSet loaded(State &st, const PSet &s, int lo, int hi) const
    {
        // The union of mem at each value's offsets lo..hi. No bounds are checked here, so callers
        // first make sure those elements exist.
        PSet out;
        for (const PV &v : s)
            for (int k = lo; k <= hi; k++)
                join_into(out, st.mem[v.obj][v.off + k]);
        return out;
    }
    // the pointers kept at elements lo..hi from each value are set and
    // point at a byte or more (a read of **p, p[i][0], p[i].name[0])
    bool reads_through(State &st, const PSet &at, int lo, int hi, int k = 0) const
    {
        // Example: at holding {(tab, 0)} with lo = hi = 1 needs element 1 of tab. Every pointer
        // that element may hold must then be set and have element k.
        if (!defined(at) || !can_deref(at, lo, hi))
            return false;
        PSet p = loaded(st, at, lo, hi);
        return defined(p) && can_deref(p, k, k);
    }
    // a store of a pointer into memory at elements lo..hi from each value
    void store(State &st, const PSet &at, int lo, int hi, const PSet &value) const
    {
        // A single target cell is overwritten (a strong update). With several possible cells, any
        // one may be the one written, so value is joined into each. Example: at {(5,0),(6,0)}
        // leaves both cells holding their old sets plus value.
        bool strong = at.size() == 1 && lo == hi;
        for (const PV &v : at)
            for (int k = lo; k <= hi; k++) {
                PSet &cell = st.mem[v.obj][v.off + k];
                if (strong)
                    cell = value;
                else
                    join_into(cell, value);
            }
    }
    PSet &var_set(State &st, int v) const
    {
        // An address-taken variable's set lives in its object's only cell. An assignment by name
        // and a store through its address therefore change the same set.
        return vars[v].obj >= 0 ? st.mem[vars[v].obj][0] : st.var[v];
    }
    // the kinds a store into pointer memory may hold without a refusal
    bool mem_allows(unsigned k) const { return provoke || (k & ~mem_kinds) == 0; }

    // ------------------------------------------------------------------
    // data
    // ------------------------------------------------------------------
    static constexpr const char *ends = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const size_t string_ends = 62;
    // Draws min_len to max_len characters: random lower-case letters, then an ending not used yet.
    // No two strings made here share a last character, so none equals or ends another. Once all 62
    // endings are taken, the loop accepts any.
    std::string unique_string(int min_len, int max_len)
    {
        int n = rng.range(min_len, max_len);
        std::string s;
        for (int i = 0; i + 1 < n; i++)
            s += (char)('a' + rng.below(26));
        char end;
        do
            end = ends[rng.below(string_ends)];
        while (last_chars.find(end) != std::string::npos && last_chars.size() < string_ends);
        last_chars += end;
        return s + end;
    }
    // a new string literal: its object
    int new_literal(int min_len = 1, int max_len = 5)
    {
        // The literal's bytes and its zero go into val, and len is one more than its character
        // count. start.mem gets an empty entry so it stays indexed like objs.
        Obj o;
        std::string s = unique_string(min_len, max_len);
        o.name = "\"" + s + "\"";
        o.ty = TC;
        o.rom = true;
        o.literal = true;
        o.len = (int)s.size() + 1;
        for (char c : s)
            o.val.push_back((unsigned char)c);
        o.val.push_back(0);
        objs.push_back(o);
        start.mem.push_back({});
        return (int)objs.size() - 1;
    }
    // start.mem gets o.ptr: the initial pointers of a table or structure array, empty for other
    // objects.
    int add_obj(Obj o)
    {
        objs.push_back(o);
        start.mem.push_back(o.ptr);
        return (int)objs.size() - 1;
    }
    // a pointer that a constant initialiser of memory holds: a literal, or
    // with RAM kept in memory, the address of a RAM string
    std::pair<std::string, PSet> init_pointer()
    {
        // Candidates are RAM char buffers other than address-taken pointer variables.
        std::vector<int> ram;
        for (int i = 0; i < (int)objs.size(); i++)
            if (!objs[i].rom && objs[i].ty == TC && !objs[i].is_var)
                ram.push_back(i);
        // RAM is always wanted when memory keeps only RAM, and 40 in 100 times when it keeps both
        // kinds.
        bool want_ram = (mem_kinds & K_RAM) && (!(mem_kinds & K_ROM) || rng.chance(40));
        if (want_ram && !ram.empty()) {
            int o = pick(ram);
            objs[o].escapes = true;
            // Half the time the buffer's start; otherwise any element (below(2) of 1 gives 0).
            int k = rng.below(2) ? 0 : rng.range(0, objs[o].len - 1);
            return {k ? "&" + objs[o].name + "[" + std::to_string(k) + "]" : objs[o].name, PSet{PV{o, k}}};
        }
        // When RAM is wanted but no RAM buffer exists, null keeps within the kinds allowed.
        if (want_ram)
            return {"0", PSet{PV{NUL, 0}}};
        // For constant data, a new literal each time, so each initialiser names its own string.
        int l = new_literal();
        return {objs[l].name, PSet{PV{l, 0}}};
    }
    void make_objects()
    {
        int n_const = small ? rng.range(1, tight ? 1 : 2) : rng.range(2, 4);
        int n_ram = small ? rng.range(1, tight ? 1 : 2) : rng.range(2, 4);
        int max_len = small ? 6 : 12;
        int count = 0;
        auto name = [&](const char *prefix) { return prefix + std::to_string(count++); };
        // RAM byte buffers (strings are copied into them)
        for (int i = 0; i < n_ram; i++) {
            Obj o;
            o.ty = rng.chance(50) ? TC : TU;
            o.name = name(o.ty == TC ? "rs" : "rb");
            o.len = rng.range(small ? 3 : 4, max_len);
            if (rng.chance(55)) {   // an initialiser, the last byte left zero
                // n is 1..len-1, so the last byte stays zero. A char buffer gets a unique string
                // of 1 to n characters; an unsigned buffer gets n nonzero bytes.
                int n = rng.range(1, o.len - 1);
                if (o.ty == TC) {
                    std::string s = unique_string(1, n);
                    for (char c : s)
                        o.val.push_back((unsigned char)c);
                } else
                    for (int k = 0; k < n; k++)
                        o.val.push_back(rng.range(1, 255));
            }
            add_obj(o);
        }
        // constant strings and byte tables, each ending in zero
        for (int i = 0; i < n_const; i++) {
            Obj o;
            o.rom = true;
            o.ty = rng.chance(50) ? TC : TU;
            o.name = name(o.ty == TC ? "cs" : "cb");
            if (o.ty == TC) {
                // A string of 2 to max_len-1 characters plus its zero, so the array is at most
                // max_len long.
                std::string s = unique_string(2, max_len - 1);
                for (char c : s)
                    o.val.push_back((unsigned char)c);
            } else {
                int n = rng.range(2, max_len - 1);
                for (int k = 0; k < n; k++)
                    o.val.push_back(rng.range(1, 255));
            }
            o.val.push_back(0);
            o.len = (int)o.val.size();
            add_obj(o);
        }
        // a long constant table, and RAM that only indexing reaches,
        // which move the other objects to further pages and banks
        if (rng.chance(small ? 12 : 30)) {
            Obj o;
            o.rom = true;
            o.ty = TU;
            o.name = name("cb");
            // 40-120 or 100-250 nonzero bytes, then a zero.
            int n = small ? rng.range(40, 120) : rng.range(100, 250);
            for (int k = 0; k < n; k++)
                o.val.push_back(rng.range(1, 255));
            o.val.push_back(0);
            o.len = (int)o.val.size();
            add_obj(o);
        }
        if (!small && rng.chance(35))
            for (int k = rng.range(1, 2); k > 0; k--) {
                Obj o;
                o.ty = TU;
                o.name = name("rf");
                // 20 to 60 bytes with no initialiser. Writes to it spare its last byte, as for any
                // RAM byte array.
                o.len = rng.range(20, 60);
                add_obj(o);
            }
        // ints
        if (!small || rng.chance(40)) {
            for (int rom = 0; rom < 2; rom++) {
                if (rng.chance(25))
                    continue;
                Obj o;
                o.ty = TI;
                o.rom = rom;
                o.name = name(rom ? "ci" : "ri");
                o.len = rng.range(2, small ? 3 : 6);
                // A constant array always needs values. A RAM array gets them 30 in 100 times;
                // otherwise it starts zeroed.
                if (rom || rng.chance(30))
                    for (int k = 0; k < o.len; k++)
                        o.val.push_back(rng.range(-32768, 32767));
                add_obj(o);
            }
        }
        // tables of strings, constant and in RAM
        if (rng.chance(small ? 40 : 75)) {
            Obj o;
            o.ty = TS;
            // A constant table is more likely when memory keeps constant data (70 in 100) than
            // when it keeps only RAM (30 in 100).
            o.rom = (mem_kinds & K_ROM) ? rng.chance(70) : rng.chance(30);
            o.name = name(o.rom ? "cn" : "rp");
            o.len = rng.range(2, small ? 2 : 4);
            // A constant table must be initialised; a RAM one is initialised 40 in 100 times.
            // Otherwise each element starts null, as C gives it.
            bool init = o.rom || rng.chance(40);
            for (int k = 0; k < o.len; k++) {
                if (init) {
                    auto p = init_pointer();
                    o.init_text.push_back(p.first);
                    o.ptr.push_back(p.second);
                } else
                    o.ptr.push_back(PSet{PV{NUL, 0}});
            }
            add_obj(o);
        }
        // structures with a pointer member
        if (rng.chance(small ? 35 : 70)) {
            for (int rom = 0; rom < 2; rom++) {
                if (rng.chance(small ? 60 : 35))
                    continue;
                Obj o;
                o.ty = TR;
                o.rom = rom;
                o.name = name(rom ? "cr" : "rr");
                o.len = rng.range(1, small ? 2 : 3);
                bool init = rom || rng.chance(35);
                for (int k = 0; k < o.len; k++) {
                    if (init) {
                        auto p = init_pointer();
                        // v is a byte and w a 16-bit int, matching struct rec's members on the
                        // target.
                        int v = rng.range(0, 255), w = rng.range(-32768, 32767);
                        o.init_text.push_back("{" + p.first + ", " + std::to_string(v) + ", " + std::to_string(w) + "}");
                        o.ptr.push_back(p.second);
                        o.val.push_back(v);
                        o.val.push_back(w);
                    } else
                        o.ptr.push_back(PSet{PV{NUL, 0}});
                }
                add_obj(o);
            }
        }
    }

    void make_vars()
    {
        // Adds a variable and its starting set to start.var in step.
        auto add = [&](PVar v) {
            vars.push_back(v);
            start.var.push_back(v.init);
        };
        int n_global = small ? rng.range(1, tight ? 1 : 2) : rng.range(2, 4);
        int n_local = small ? rng.range(2, tight ? 2 : 3) : rng.range(3, 6);
        // Byte types are listed twice for weight. Each int, structure or string table object adds
        // its type once, so a type is picked only if an object of it exists.
        std::vector<Ty> types = {TC, TC, TU, TU};
        for (const Obj &o : objs) {
            if (o.ty == TI)
                types.push_back(TI);
            if (o.ty == TR)
                types.push_back(TR);
            if (o.ty == TS)
                types.push_back(TS);
        }
        for (int i = 0; i < n_global + n_local; i++) {
            PVar v;
            // The first n_global variables are global. The rest are locals of main, 15 in 100 of
            // them static.
            v.scope = i < n_global ? 0 : rng.chance(15) ? 2 : 1;
            v.ty = pick(types);
            bool has_ram = false;
            for (const Obj &o : objs)
                has_ram |= o.ty == v.ty && !o.rom;
            // Writable only when a RAM object of the type exists, so a writable pointer always has
            // something it may hold.
            v.write = has_ram && rng.chance(v.ty == TC || v.ty == TU ? 35 : 30);
            v.name = std::string(v.scope == 0 ? "gp" : v.scope == 2 ? "sp" : "p") + std::to_string(i);
            unsigned r = rng.below(100);
            // Writable pointers hold RAM. Others hold both kinds 50 in 100 times, else constant
            // data or RAM only, 25 each. A read-only TS pointer takes both kinds and a writable
            // one RAM.
            v.kinds = v.write ? K_RAM : r < 50 ? K_BOTH : r < 75 ? K_ROM : K_RAM;
            if (v.ty == TS)
                v.kinds = v.write ? K_RAM : K_BOTH;
            v.init = v.scope == 1 ? PSet{PV{UNSET, 0}} : PSet{PV{NUL, 0}};
            // a global const char * whose address is passed: followed as memory
            if (v.scope == 0 && v.ty == TC && !v.write && rng.chance(30)) {
                // It becomes a one-element TS object with the variable's name. Its kinds follow
                // mem_kinds, as for any pointer kept in memory.
                Obj o;
                o.ty = TS;
                o.is_var = true;
                o.name = v.name;
                o.len = 1;
                o.ptr.push_back(PSet{PV{NUL, 0}});
                v.obj = add_obj(o);
                v.kinds = provoke ? K_BOTH : mem_kinds;
            }
            add(v);
        }
        // Result globals r0..: 3 in small programs, 4 to 7 otherwise.
        int n_results = small ? 3 : rng.range(4, 7);
        for (int i = 0; i < n_results; i++)
            results.push_back(std::string("r").append(std::to_string(i)));
        int n_wide = small ? rng.range(0, 1) : rng.range(1, 2);
        for (int i = 0; i < n_wide; i++)
            wresults.push_back(std::string("w").append(std::to_string(i)));
        // Each nesting level gets its own counter.
        counters = small ? 1 : 2;
        start.counter.assign(counters, 0);
    }

    // ------------------------------------------------------------------
    // expressions
    // ------------------------------------------------------------------
    std::string paren(const std::string &t, bool atom) { return atom ? t : "(" + t + ")"; }

    // Objects of type t that are not literals. write excludes constant data, and include_vars also
    // admits address-taken variables.
    std::vector<int> objs_of(Ty t, bool write, bool include_vars = false)
    {
        std::vector<int> out;
        for (int i = 0; i < (int)objs.size(); i++)
            if (objs[i].ty == t && !objs[i].literal && (!write || !objs[i].rom) && (include_vars || !objs[i].is_var))
                out.push_back(i);
        return out;
    }
    // With write, only variables that point to writable data.
    std::vector<int> vars_of(Ty t, bool write)
    {
        std::vector<int> out;
        for (int i = 0; i < (int)vars.size(); i++)
            if (vars[i].ty == t && (!write || vars[i].write))
                out.push_back(i);
        return out;
    }
    unsigned obj_kind(int o) const { return objs[o].rom ? K_ROM : K_RAM; }

    // An index: a constant, a loop counter, a masked value.
    VExpr gen_index(State &st, int max)
    {
        VExpr e;
        if (max < 0)
            max = 0;
        unsigned r = rng.below(100);
        if (r < 30 && nest_counter > 0) {
            int c = rng.below(nest_counter);
            // Checked against the counter's value at this point; the loop's apply rechecks each
            // iteration's access with the value eval reports.
            if (st.counter[c] <= max) {
                e.text = "i" + std::to_string(c);
                e.eval = [c](State &s, int &lo, int &hi) {
                    lo = hi = s.counter[c];
                    return true;
                };
                return e;
            }
        }
        if (r < 45 && max >= 1) {
            // Masks with 3 only when max is 3 or more. Example: max 2 gives (r & 1), range 0..1.
            int m = max >= 3 ? (rng.chance(50) ? 3 : 1) : 1;
            std::string res = pick(results);
            e.text = "(" + res + " & " + std::to_string(m) + ")";
            e.eval = [m](State &, int &lo, int &hi) {
                lo = 0;
                hi = m;
                return true;
            };
            return e;
        }
        int k = rng.range(0, max);
        e.text = std::to_string(k);
        e.eval = [k](State &, int &lo, int &hi) {
            lo = hi = k;
            return true;
        };
        return e;
    }

    // Reports the whole byte range 0..255, whatever v is.
    VExpr constant(int v)
    {
        VExpr e;
        e.text = std::to_string(v);
        e.eval = [](State &, int &lo, int &hi) {
            lo = 0;
            hi = 255;
            return true;
        };
        return e;
    }

    // A pointer of type t: writable ones hold RAM only. `allowed` are the
    // kinds the place it goes to may hold without a refusal.
    PExpr gen_pexpr(State &st, Ty t, bool write, unsigned allowed, int depth)
    {
        // Up to 30 draws. A draw whose branch does not apply, or whose kinds exceed allowed, moves
        // on. r picks a literal (below 12), an object (12-33, or below 12 when a literal does not
        // apply), a variable (34-61), a conditional (62-71), a call (72-81), a pointer in memory
        // (82-95) or null (96-99).
        for (int attempt = 0; attempt < 30; attempt++) {
            PExpr e;
            e.ty = t;
            e.write = write;
            unsigned r = rng.below(100);
            if (r < 12 && t == TC && !write) {   // a string literal
                if (last_chars.size() >= string_ends)
                    continue;   // no ending left that no other string has
                int l = new_literal();
                // Marked as escaping; its one value is offset 0.
                objs[l].escapes = true;
                e.text = objs[l].name;
                e.kinds = K_ROM;
                e.eval = [l](State &, bool &) { return PSet{PV{l, 0}}; };
            } else if (r < 34) {   // an object, at an offset
                // Read-only TS pointers also take address-taken variables, written as &name.
                std::vector<int> c = objs_of(t, write, t == TS);
                // Without qualify_pp, a read-only const char *const * takes only constant tables,
                // since a RAM table is a const char ** (see qualify_pp).
                if (t == TS && !write && !qualify_pp)
                    c.erase(std::remove_if(c.begin(), c.end(), [this](int o) { return !objs[o].rom; }), c.end());
                if (c.empty())
                    continue;
                int o = pick(c);
                objs[o].escapes = true;
                // An object named inside a conditional operand or a difference keeps no bank
                // qualifier.
                objs[o].no_bank |= plain_names > 0;
                e.kinds = obj_kind(o);
                int k = 0;
                if (objs[o].is_var)
                    e.text = "&" + objs[o].name;
                else if (rng.chance(50))
                    e.text = objs[o].name;
                else {
                    // k is an existing element, so name + k and &name[k] stay inside the object.
                    k = rng.range(0, objs[o].len - 1);
                    if (rng.chance(50))
                        e.text = "&" + objs[o].name + "[" + std::to_string(k) + "]";
                    else {
                        e.text = objs[o].name + " + " + std::to_string(k);
                        e.atom = false;
                    }
                }
                e.eval = [o, k](State &, bool &) { return PSet{PV{o, k}}; };
            } else if (r < 62) {   // a variable, stepped
                std::vector<int> c = vars_of(t, write);
                if (t == TS && !write && !qualify_pp)
                    c.erase(std::remove_if(c.begin(), c.end(), [this](int v) { return vars[v].write; }), c.end());
                if (c.empty())
                    continue;
                int v = pick(c);
                e.vars.insert(v);
                e.kinds = vars[v].kinds;
                // The set at generation time only sizes the step. eval reads the set current when
                // the statement runs, and a step that would leave the object then clears ok.
                PSet now = var_set(st, v);
                int k = 0;
                unsigned f = rng.below(100);
                if (f < 55 || !defined(now))
                    e.text = vars[v].name;
                else if (f < 85) {
                    // room_ahead is how far every value can move and still point at an element.
                    // Steps beyond 4 are drawn 30 in 100 times when more than 8 elements remain.
                    int room_ahead = room(now) - 1;
                    if (room_ahead < 1)
                        k = 0;
                    else
                        k = rng.range(1, room_ahead > 8 && rng.chance(30) ? room_ahead : std::min(room_ahead, 4));
                    if (rng.chance(30)) {
                        e.text = "&" + vars[v].name + "[" + std::to_string(k) + "]";
                    } else {
                        e.text = vars[v].name + " + " + std::to_string(k);
                        e.atom = false;
                    }
                } else {
                    int back = back_room(now);
                    // At most 3 back, and never further than the least offset.
                    k = -rng.range(0, std::min(back, 3));
                    e.text = vars[v].name + " - " + std::to_string(-k);
                    e.atom = false;
                }
                // A bare name returns the set as it is, so null passes. A stepped name goes
                // through shifted.
                bool plain = e.text == vars[v].name;
                e.eval = [this, v, k, plain](State &s, bool &ok) {
                    PSet cur = var_set(s, v);
                    if (!defined(cur)) {
                        ok = false;
                        return PSet{};
                    }
                    if (plain)
                        return cur;
                    return shifted(cur, k, k, ok);   // (null + 0 too is left undefined)
                };
            } else if (r < 72 && depth > 0) {   // a conditional expression
                // The condition is a byte value with reads and is not tracked, so the result may
                // come from either operand: the union of both.
                VExpr c = gen_value(st, 1, true);
                // Objects named in either operand get no bank (see no_bank).
                plain_names++;
                PExpr a = gen_pexpr(st, t, write, allowed, depth - 1);
                PExpr b = gen_pexpr(st, t, write, allowed, depth - 1);
                plain_names--;
                // Two bare 0s would give the whole expression the type int rather than a pointer.
                if (a.text.empty() || b.text.empty() || (a.text == "0" && b.text == "0"))
                    continue;
                e.text = "(" + paren(c.text, c.atom) + " ? " + a.text + " : " + b.text + ")";
                e.kinds = a.kinds | b.kinds;
                e.vars = a.vars;
                e.vars.insert(b.vars.begin(), b.vars.end());
                e.vars.insert(c.vars.begin(), c.vars.end());
                auto ce = c.eval;
                auto ae = a.eval, be = b.eval;
                // ok gathers failures from the condition and both arms. The set is returned even
                // when ok is cleared, and callers test ok.
                e.eval = [ce, ae, be](State &s, bool &ok) {
                    int lo, hi;
                    ok &= ce(s, lo, hi);
                    PSet x = ae(s, ok), y = be(s, ok);
                    join_into(x, y);
                    return x;
                };
            } else if (r < 82 && !write) {   // a call
                // Only pure functions returning a pointer of type t. Impure ones change the state
                // and are kept out of expressions.
                std::vector<int> c;
                for (int i = 0; i < (int)funcs.size(); i++)
                    if (funcs[i].returns_ptr && funcs[i].ret_ty == t && funcs[i].pure)
                        c.push_back(i);
                if (c.empty() || depth <= 0)
                    continue;
                int f = pick(c);
                VExpr call = gen_call(st, f, depth - 1);
                if (call.text.empty())
                    continue;
                e.text = call.text;
                // The kinds seen come from the function's declared return kinds, not from the
                // values of its arguments.
                e.kinds = funcs[f].ret_kinds;
                e.vars = call.vars;
                auto ce = call.eval;
                // gen_call's eval stores the returned set in last_result. It is read straight
                // after, before another call's eval can overwrite it.
                e.eval = [this, ce](State &s, bool &ok) {
                    int lo, hi;
                    ok &= ce(s, lo, hi);
                    return last_result;
                };
            } else if (r < 96 && t == TC && !write) {   // a pointer kept in memory
                std::vector<int> tabs = objs_of(TS, false), recs = objs_of(TR, false);
                std::vector<int> pps = vars_of(TS, false), rps = vars_of(TR, false);
                unsigned w = rng.below(4);
                // A pointer loaded from memory may hold whatever memory keeps.
                e.kinds = provoke ? K_BOTH : mem_kinds;
                // w of 0 or 1 reads a table or structure array by index. w of 2 or 3 reads through
                // a pointer variable to one.
                if ((w == 0 && !tabs.empty()) || (w == 1 && !recs.empty())) {   // tab[i], recs[i].name
                    int o = pick(w == 0 ? tabs : recs);
                    objs[o].no_bank |= plain_names > 0;   // (a bank's qualifier stays on the element's type)
                    VExpr i = gen_index(st, objs[o].len - 1);
                    e.text = objs[o].name + "[" + i.text + "]" + (w == 1 ? ".name" : "");
                    auto ie = i.eval;
                    // The index range must lie inside the object. The set is every pointer that
                    // its elements lo..hi may hold.
                    e.eval = [this, o, ie](State &s, bool &ok) {
                        int lo, hi;
                        ok &= ie(s, lo, hi);
                        PSet at{PV{o, 0}};
                        ok &= can_deref(at, lo, hi);
                        return ok ? loaded(s, at, lo, hi) : PSet{};
                    };
                } else if (w >= 2 && !(pps.empty() && rps.empty())) {
                    // Uses structures when there are no table pointers, or when both exist and w
                    // is 3.
                    bool rec = pps.empty() || (!rps.empty() && w == 3);
                    int v = pick(rec ? rps : pps);
                    PSet now = var_set(st, v);
                    // An element past the first 40 in 100 times when there is room. eval rechecks
                    // it in the state current then.
                    int k = room(now) > 1 && rng.chance(40) ? rng.range(1, room(now) - 1) : 0;
                    e.vars.insert(v);
                    if (rec)
                        e.text = k ? vars[v].name + "[" + std::to_string(k) + "].name" : vars[v].name + "->name";
                    else
                        e.text = k ? vars[v].name + "[" + std::to_string(k) + "]" : "*" + vars[v].name;
                    // The forms without an index (*pp, p->name) are not taken as atoms, so they
                    // get parentheses as operands.
                    e.atom = k != 0;
                    e.eval = [this, v, k](State &s, bool &ok) {
                        PSet at = var_set(s, v);
                        ok &= defined(at) && can_deref(at, k, k);
                        return ok ? loaded(s, at, k, k) : PSet{};
                    };
                } else
                    continue;
            } else if (r >= 96) {
                e.text = "0";
                e.kinds = 0;
                e.eval = [](State &, bool &) { return PSet{PV{NUL, 0}}; };
            } else
                continue;
            // Unless provoking, an expression whose kinds exceed allowed is dropped. A place that
            // may hold only constant data refuses an expression that might hold RAM.
            if (!provoke && (e.kinds & ~allowed))
                continue;
            return e;
        }
        // An empty text tells callers that no expression was found.
        return PExpr{};
    }

    // Written by each gen_call eval that succeeds and read at once by its caller. It is a member
    // so the eval closures can reach it.
    PSet last_result;   // the set the last call evaluated returned

    // A call of function f as an expression (its value in last_result for
    // functions returning pointers).
    VExpr gen_call(State &st, int f, int depth)
    {
        const Func &fn = funcs[f];
        VExpr e;
        std::vector<PExpr> pargs;
        std::vector<VExpr> iargs;
        std::vector<std::string> texts;
        // The least room among the pointer arguments' values now. Index arguments are kept below
        // it.
        int min_room = 1000;
        for (const Param &p : fn.params) {
            if (!p.ptr)
                continue;
            // Each pointer argument has depth at most 1 and the kinds of its parameter.
            PExpr a = gen_pexpr(st, p.ty, p.write, p.kinds, std::min(depth, 1));
            if (a.text.empty())
                return VExpr{};
            bool ok = true;
            // Evaluated against the current state only to size the indexes. A failing argument
            // does not stop generation; the call's eval rejects it later.
            PSet s = a.eval(st, ok);
            if (ok)
                min_room = std::min(min_room, room(s));
            pargs.push_back(a);
        }
        // Arguments are written in parameter order, taking the pointer expressions from pargs in
        // turn.
        size_t pi = 0;
        for (const Param &p : fn.params) {
            if (p.ptr) {
                texts.push_back(pargs[pi].text);
                e.vars.insert(pargs[pi].vars.begin(), pargs[pi].vars.end());
                pi++;
            } else {
                VExpr a;
                // A flag takes any byte value. An index is at most min(min_room - 1, 5): pointer
                // arguments with room 4 and 7 allow 0..3, and no room gives -1, which gen_index
                // raises to 0.
                if (p.flag)
                    a = gen_value(st, 1, false);
                else if (fn.form == 19 && rng.chance(70))   // a character searched for
                    a = constant('a' + (int)rng.below(26));
                else
                    a = gen_index(st, std::min(min_room - 1, 5));
                texts.push_back(a.text);
                e.vars.insert(a.vars.begin(), a.vars.end());
                iargs.push_back(a);
            }
        }
        e.text = fn.name + "(";
        for (size_t i = 0; i < texts.size(); i++)
            e.text += (i ? ", " : "") + texts[i];
        e.text += ")";
        // The closures hold copies of these, so the expression outlives this call.
        std::vector<std::function<PSet(State &, bool &)>> pe;
        std::vector<std::function<bool(State &, int &, int &)>> ie;
        std::vector<bool> flags;
        for (auto &a : pargs)
            pe.push_back(a.eval);
        for (auto &a : iargs)
            ie.push_back(a.eval);
        for (const Param &p : fn.params)
            if (!p.ptr)
                flags.push_back(p.flag);
        // Evaluates every argument in the given state and widens flags to 0..255, since their
        // value is not followed. Rejects any unset pointer, then lets the form check and apply the
        // call. A pointer result lands in last_result.
        e.eval = [this, f, pe, ie, flags](State &s, int &lo, int &hi) {
            bool ok = true;
            std::vector<PSet> ps;
            std::vector<std::pair<int, int>> is;
            for (auto &x : pe)
                ps.push_back(x(s, ok));
            for (size_t i = 0; i < ie.size(); i++) {
                int a = 0, b = 255;
                ok &= ie[i](s, a, b);
                is.push_back(flags[i] ? std::make_pair(0, 255) : std::make_pair(a, b));
            }
            if (!ok)
                return false;
            for (auto &x : ps)
                if (!defined(x))
                    return false;
            PSet result;
            if (!funcs[f].call(s, ps, is, result))
                return false;
            last_result = result;
            lo = 0;
            hi = 255;
            return true;
        };
        return e;
    }

    // Pointer variables to one of the types.
    std::vector<int> vars_typed(std::initializer_list<Ty> types) const
    {
        std::vector<int> out;
        for (int i = 0; i < (int)vars.size(); i++)
            if (std::find(types.begin(), types.end(), vars[i].ty) != types.end())
                out.push_back(i);
        return out;
    }
    // One of them that points at an element or more now (rm of them), or -1.
    int var_with_room(State &st, std::initializer_list<Ty> types, int &rm)
    {
        std::vector<int> c = vars_typed(types);
        if (c.empty())
            return -1;
        int v = pick(c);
        rm = room(var_set(st, v));
        return rm >= 1 ? v : -1;
    }

    // A byte value. `reads` lets it read through pointers and call.
    VExpr gen_value(State &st, int depth, bool reads)
    {
        // Up to 30 draws; a branch that does not apply moves on, and a random constant is the
        // fallback.
        for (int attempt = 0; attempt < 30; attempt++) {
            VExpr e;
            e.atom = true;
            unsigned r = rng.below(100);
            // Without reads, only constants (0-9) and results (10-21) are drawn. With reads, a
            // draw below 22 is kept 30 in 100 times and otherwise redrawn over 22..99, so reads,
            // comparisons and calls dominate.
            if (!reads)
                r = rng.below(22);
            else if (r < 22)
                r = rng.chance(30) ? r : 22 + rng.below(78);
            if (r < 10) {
                int v = rng.range(0, 255);
                e = constant(v);
                // The value may be written as a character constant; the range 0..255 covers either
                // spelling.
                if (rng.chance(30))
                    e.text = "'" + std::string(1, (char)('a' + rng.below(26))) + "'";
                return e;
            }
            if (r < 22) {
                // A result read back, always defined since globals start at zero.
                e.text = pick(results);
                e.eval = [](State &, int &lo, int &hi) {
                    lo = 0;
                    hi = 255;
                    return true;
                };
                return e;
            }
            if (r < 45) {   // through a pointer variable to bytes or ints
                // Bytes or ints through a variable with room; an int read is cast to a byte.
                int rm, v = var_with_room(st, {TC, TU, TI}, rm);
                if (v < 0)
                    continue;
                e.vars.insert(v);
                unsigned f = rng.below(3);
                // Sized by the room now; eval rechecks the index against the state the statement
                // meets.
                VExpr i = gen_index(st, rm - 1);
                if (f == 0)
                    e.text = "*" + vars[v].name;
                else if (f == 1)
                    e.text = vars[v].name + "[" + i.text + "]";
                else
                    e.text = "*(" + vars[v].name + " + " + i.text + ")";
                if (vars[v].ty == TI)
                    e.text = "(unsigned char)" + e.text;
                auto ie = i.eval;
                bool indexed = f != 0;
                // A plain *p checks element 0; an indexed read checks the index's whole range.
                e.eval = [this, v, ie, indexed](State &s, int &lo, int &hi) {
                    int a = 0, b = 0;
                    if (indexed && !ie(s, a, b))
                        return false;
                    lo = 0;
                    hi = 255;
                    return can_deref(var_set(s, v), a, b);
                };
                return e;
            }
            if (r < 55) {   // through a pointer to structures or to pointers
                int rm, v = var_with_room(st, {TR, TS}, rm);
                if (v < 0)
                    continue;
                e.vars.insert(v);
                // k is up to 2 elements on, and j is the first or second byte of the string
                // pointed to. The v member of a structure needs no further read.
                int k = rng.range(0, std::min(rm - 1, 2));
                int j = rng.range(0, 1);
                const std::string &n = vars[v].name;
                bool member_v = vars[v].ty == TR && rng.chance(50);
                if (vars[v].ty == TR)
                    e.text = member_v ? (k ? n + "[" + std::to_string(k) + "].v" : n + "->v")
                                      : (k ? n + "[" + std::to_string(k) + "].name[" + std::to_string(j) + "]"
                                           : (j ? n + "->name[1]" : "*" + n + "->name"));
                else
                    e.text = k ? n + "[" + std::to_string(k) + "][" + std::to_string(j) + "]"
                               : (j ? "(*" + n + ")[1]" : "**" + n);
                e.eval = [this, v, k, j, member_v](State &s, int &lo, int &hi) {
                    lo = 0;
                    hi = 255;
                    PSet at = var_set(s, v);
                    if (member_v)
                        return defined(at) && can_deref(at, k, k);
                    // Element k's pointers must be set and have byte j. A pointer at its object's
                    // last element fails for j of 1.
                    return reads_through(s, at, k, k, j);
                };
                return e;
            }
            if (r < 65) {   // an object indexed directly
                std::vector<int> c;
                // Any declared object. There is always a RAM buffer, so c is never empty.
                for (int i = 0; i < (int)objs.size(); i++)
                    if (!objs[i].literal && !objs[i].is_var)
                        c.push_back(i);
                int o = pick(c);
                VExpr i = gen_index(st, objs[o].len - 1);
                const std::string &n = objs[o].name;
                Ty t = objs[o].ty;
                int j = rng.range(0, 1);
                bool member_v = t == TR && rng.chance(50);
                if (t == TC || t == TU)
                    e.text = n + "[" + i.text + "]";
                else if (t == TI)
                    e.text = "(unsigned char)" + n + "[" + i.text + "]";
                else if (t == TR)
                    e.text = member_v ? n + "[" + i.text + "].v" : n + "[" + i.text + "].name[" + std::to_string(j) + "]";
                else
                    e.text = n + "[" + i.text + "][" + std::to_string(j) + "]";
                auto ie = i.eval;
                // Structure names and table elements are pointers and need reads_through. Bytes,
                // ints and v members need only the element itself.
                bool ptrs = t == TR ? !member_v : t == TS;
                e.eval = [this, o, ie, ptrs, j](State &s, int &lo, int &hi) {
                    int a, b;
                    if (!ie(s, a, b))
                        return false;
                    lo = 0;
                    hi = 255;
                    PSet at{PV{o, 0}};
                    return ptrs ? reads_through(s, at, a, b, j) : can_deref(at, a, b);
                };
                return e;
            }
            if (r < 77) {   // a comparison of pointers
                // Byte pointers plus each variable's type, so types that variables have recur.
                std::vector<Ty> ts = {TC, TU};
                for (const PVar &v : vars)
                    ts.push_back(v.ty);
                Ty t = pick(ts);
                unsigned f = rng.below(100);
                // (pointers to pointers are compared for equality only: the
                // host compiler's checks of order fail on some of them)
                bool order = f >= 60 && t != TS;
                static const char *const eq[] = {" == ", " != "};
                static const char *const rel[] = {" < ", " > ", " <= ", " >= ", " - "};
                // An order (40 in 100) picks <, >, <=, >= or a difference; otherwise == or !=.
                std::string op = order ? rel[rng.below(5)] : eq[rng.below(2)];
                // Objects named in a difference get no bank (plain_names).
                int plain = op == " - ";
                plain_names += plain;
                // (no conditional operand in an order: the host compiler's
                // checks of order fail to build some)
                int call_depth = !order && rng.chance(30) ? 1 : 0;
                // Both operands are read-only pointers of t. A call depth of 1, drawn only for
                // equality, allows a conditional or call operand.
                PExpr a = gen_pexpr(st, t, false, K_BOTH, call_depth);
                PExpr b;
                // One in four compares against a bare null constant.
                if (f < 25) {
                    b.text = "0";
                    b.eval = [](State &, bool &) { return PSet{PV{NUL, 0}}; };
                } else
                    b = gen_pexpr(st, t, false, K_BOTH, call_depth);
                plain_names -= plain;
                if (a.text.empty() || b.text.empty() || (a.text == "0" && b.text == "0"))
                    continue;
                e.text = "(" + paren(a.text, a.atom) + op + paren(b.text, b.atom) + ")";
                // The difference is cast to a byte, keeping its low 8 bits.
                if (op == " - ")
                    e.text = "(unsigned char)" + e.text;
                e.vars = a.vars;
                e.vars.insert(b.vars.begin(), b.vars.end());
                auto ae = a.eval, be = b.eval;
                // Equality needs both sides defined and neither one past an end. Order and
                // difference need both sides inside one and the same object, so any null fails.
                e.eval = [this, ae, be, order](State &s, int &lo, int &hi) {
                    bool ok = true;
                    PSet x = ae(s, ok), y = be(s, ok);
                    lo = 0;
                    hi = 1;
                    if (!ok || !defined(x) || !defined(y))
                        return false;
                    if (!order)
                        return comparable(x) && comparable(y);
                    int o = single_object(x);
                    return o >= 0 && single_object(y) == o;
                };
                return e;
            }
            if (r < 88) {   // a call
                std::vector<int> c;
                // Pure functions returning a byte or an unsigned int.
                for (int i = 0; i < (int)funcs.size(); i++)
                    if (!funcs[i].returns_ptr && funcs[i].pure)
                        c.push_back(i);
                if (c.empty() || depth <= 0)
                    continue;
                int f = pick(c);
                e = gen_call(st, f, depth - 1);
                if (e.text.empty())
                    continue;
                // ret_int results are cast to a byte here.
                if (funcs[f].ret_int)
                    e.text = "(unsigned char)" + e.text;
                return e;
            }
            if (depth > 0) {   // an operator
                // Two operands one level shallower. Only their validity is tracked, not their
                // ranges.
                VExpr a = gen_value(st, depth - 1, reads), b = gen_value(st, depth - 1, reads);
                static const char *const ops[] = {" + ", " - ", " ^ ", " & ", " | "};
                e.text = "(" + a.text + ops[rng.below(5)] + b.text + ")";
                e.vars = a.vars;
                e.vars.insert(b.vars.begin(), b.vars.end());
                auto ae = a.eval, be = b.eval;
                e.eval = [ae, be](State &s, int &lo, int &hi) {
                    int x, y;
                    lo = 0;
                    hi = 255;
                    return ae(s, x, y) && be(s, x, y);
                };
                return e;
            }
        }
        // The fallback after 30 failed draws.
        return constant(rng.range(0, 255));
    }

    // ------------------------------------------------------------------
    // functions
    // ------------------------------------------------------------------
    // The forms, by number (see make_func).
    enum {
        // F_FORMS is one past the last form; make_funcs draws 1 to F_FORMS - 1.
        F_SUM = 1, F_LEN, F_NTH, F_COPY, F_NCOPY, F_FILL, F_CHOOSE, F_ADV, F_EQ, F_LESS, F_ISUM, F_IAT, F_ISET,
        F_REC, F_RECI, F_RECSET, F_RECNAME, F_FIND, F_PPREAD, F_PPSTORE, F_PPWALK, F_TAB, F_GSET, F_KEEP,
        F_WRAP, F_LAST, F_SPAN, F_LOCALBUF, F_FORMS
    };

    // A function made so far that walks along the string its one parameter
    // points to, or -1.
    int string_walker()
    {
        // F_SUM, F_LEN and F_LAST read their one parameter up to the zero. F_WRAP and F_LOCALBUF
        // build on one of them.
        std::vector<int> inner;
        for (int i = 0; i < (int)funcs.size(); i++)
            if (funcs[i].form == F_SUM || funcs[i].form == F_LEN || funcs[i].form == F_LAST)
                inner.push_back(i);
        return inner.empty() ? -1 : pick(inner);
    }

    // Builds function f<index> from a form: its C text with N and T to fill in, its parameters,
    // and a CallCheck. Returns false, adding nothing, when the form has nothing to work on, such
    // as F_ISUM with no int objects.
    bool make_func(int form, int index)
    {
        Func fn;
        fn.name = "f" + std::to_string(index);
        fn.form = form;
        // The byte type of most forms; T in their text becomes its name.
        Ty t = rng.chance(50) ? TC : TU;
        std::string T = type_name(t);
        unsigned rk = rng.below(100);
        unsigned pk = rk < 50 ? K_BOTH : rk < 75 ? K_ROM : K_RAM;   // a read-only parameter's kinds
        // a function returning a pointer returns one kind (both only when provoking)
        unsigned retk = provoke && rng.chance(50) ? K_BOTH : rng.chance(60) ? K_ROM : K_RAM;
        // Writable parameters always take RAM; read-only ones take the kinds given.
        auto P = [](Ty ty, bool write, unsigned kinds) {
            Param p;
            p.ptr = true;
            p.ty = ty;
            p.write = write;
            p.kinds = write ? K_RAM : kinds;
            return p;
        };
        // idx is an index argument and flag an argument of any value.
        Param idx;
        Param flag;
        flag.flag = true;
        std::string text;
        // v picks a body; forms with two bodies split at v < 2.
        unsigned v = rng.below(4);
        // A byte pointer with at least one element at every value.
        auto byte_ok = [this](const PSet &s) { return byte_obj(s) && can_deref(s, 0, 0); };
        // a walk along the string the first argument points to
        CallCheck reads_string = [byte_ok](State &, const std::vector<PSet> &p, const Ranges &, PSet &) {
            // The walk stays inside the object, since constant byte arrays end in zero and RAM
            // byte arrays keep their last byte zero.
            return byte_ok(p[0]);
        };
        // *p = s through the first argument, a RAM location of a pointer
        CallCheck stores_pointer = [this](State &s, const std::vector<PSet> &p, const Ranges &, PSet &) {
            // Every place must be RAM with an element. The stored set then replaces or joins that
            // cell (store).
            if (!all_ram(p[0]) || !can_deref(p[0], 0, 0))
                return false;
            store(s, p[0], 0, 0, p[1]);
            return true;
        };
        switch (form) {
        case F_SUM: {
            static const char *const bodies[] = {
                "unsigned char N(const T *s)\n{\n    unsigned char n = 0;\n    while (*s) {\n        n += *s;\n        s++;\n    }\n    return n;\n}",
                "unsigned char N(const T *s)\n{\n    unsigned char n = 0;\n    while (*s)\n        n += *s++;\n    return n;\n}",
                "unsigned char N(const T *s)\n{\n    unsigned char n = 0;\n    for (; *s; ++s)\n        n ^= *s;\n    return n;\n}",
                "unsigned char N(const T *s)\n{\n    unsigned char n = 0, i = 0;\n    while (s[i]) {\n        n += *(s + i);\n        i++;\n    }\n    return n;\n}",
            };
            text = bodies[v];
            fn.params = {P(t, false, pk)};
            fn.call = reads_string;
            break;
        }
        case F_LEN:
            text = v < 2 ? "unsigned char N(const T *s)\n{\n    const T *e = s;\n    while (*e)\n        e++;\n    return e - s;\n}"
                         : "unsigned char N(const T *s)\n{\n    unsigned char n = 0;\n    while (*s++)\n        n++;\n    return n;\n}";
            fn.params = {P(t, false, pk)};
            fn.call = reads_string;
            break;
        case F_NTH: {
            static const char *const bodies[] = {
                "unsigned char N(const T *s, unsigned char k)\n{\n    return s[k];\n}",
                "unsigned char N(unsigned char k, const T *s)\n{\n    return *(s + k);\n}",
                "unsigned char N(const T *s, unsigned char k)\n{\n    s += k;\n    return *s;\n}",
                "unsigned char N(unsigned char k, const T *s)\n{\n    const T *q = s + k;\n    return q[0];\n}",
            };
            text = bodies[v];
            // An odd v puts the index first. Whichever order, the check sees the pointer as p[0]
            // and the index as i[0].
            fn.params = v & 1 ? std::vector<Param>{idx, P(t, false, pk)} : std::vector<Param>{P(t, false, pk), idx};
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                // The string is not walked: element k itself must lie inside, over the index's
                // whole range.
                return byte_obj(p[0]) && can_deref(p[0], i[0].first, i[0].second);
            };
            break;
        }
        case F_COPY:
            text = v < 2 ? "void N(T *d, const T *s)\n{\n    while (*s) {\n        *d = *s;\n        d++;\n        s++;\n    }\n    *d = 0;\n}"
                         : "void N(T *d, const T *s)\n{\n    while ((*d++ = *s++) != 0)\n        continue;\n}";
            fn.params = {P(t, true, K_RAM), P(t, false, pk)};
            fn.pure = false;
            // Both are byte pointers and the destination is RAM. For every pair, the objects
            // differ and the string plus its zero must fit, with the zero at the last element at
            // the latest. Example: off 2 in an 8-byte buffer takes 5 characters (zero at 7) but
            // not 6.
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &, PSet &) {
                if (!byte_obj(p[0]) || !all_ram(p[0]) || !byte_obj(p[1]) || !can_deref(p[1], 0, 0) ||
                    !can_deref(p[0], 0, 0))
                    return false;
                for (const PV &d : p[0])
                    for (const PV &s : p[1])
                        if (d.obj == s.obj || d.off + max_strlen(s) > objs[d.obj].len - 1)
                            return false;
                return true;
            };
            break;
        case F_NCOPY:
            text = "void N(T *d, const T *s, unsigned char n)\n{\n    while (n--)\n        *d++ = *s++;\n}";
            fn.params = {P(t, true, K_RAM), P(t, false, pk), idx};
            fn.pure = false;
            // n is the index's largest value. The source needs n readable elements and the
            // destination n + 1, so copying n bytes never reaches its last element. Example: off 0
            // of 6 bytes allows n up to 5.
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                int n = i[0].second;
                return byte_obj(p[0]) && all_ram(p[0]) && byte_obj(p[1]) && (n == 0 || can_deref(p[1], 0, n - 1)) &&
                       can_deref(p[0], 0, n);
            };
            break;
        case F_FILL:
            text = "void N(T *d, unsigned char n, T c)\n{\n    while (n) {\n        *d++ = c;\n        n--;\n    }\n}";
            fn.params = {P(t, true, K_RAM), idx, flag};
            fn.pure = false;
            // As for a copy of n bytes: the destination needs n + 1 elements, so its last element
            // is never filled.
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                int n = i[0].second;
                return byte_obj(p[0]) && all_ram(p[0]) && can_deref(p[0], 0, n);
            };
            break;
        case F_CHOOSE: {
            static const char *const bodies[] = {
                "const T *N(unsigned char c, const T *a, const T *b)\n{\n    return c ? a : b;\n}",
                "const T *N(unsigned char c, const T *a, const T *b)\n{\n    if (c)\n        return a;\n    return b;\n}",
                "const T *N(unsigned char c, const T *a, const T *b)\n{\n    const T *p = b;\n    if (c)\n        p = a;\n    return p;\n}",
                "const T *N(unsigned char c, const T *a, const T *b)\n{\n    const T *p;\n    if (c & 1)\n        p = a;\n    else\n        p = b;\n    return p;\n}",
            };
            text = bodies[v];
            // Both pointer arguments get retk so the result has one kind. The flag is not
            // followed, so the result is the union of both arguments.
            fn.params = {flag, P(t, false, retk), P(t, false, retk)};
            fn.returns_ptr = true;
            fn.ret_ty = t;
            fn.ret_kinds = retk;
            fn.call = [](State &, const std::vector<PSet> &p, const Ranges &, PSet &res) {
                res = p[0];
                join_into(res, p[1]);
                return true;
            };
            break;
        }
        case F_ADV: {
            static const char *const bodies[] = {
                "const T *N(const T *s, unsigned char k)\n{\n    return s + k;\n}",
                "const T *N(const T *s, unsigned char k)\n{\n    return &s[k];\n}",
                "const T *N(const T *s, unsigned char k)\n{\n    s += k;\n    return s;\n}",
                "const T *N(const T *s, unsigned char k)\n{\n    while (k--)\n        s++;\n    return s;\n}",
            };
            text = bodies[v];
            fn.params = {P(t, false, retk), idx};
            fn.returns_ptr = true;
            fn.ret_ty = t;
            fn.ret_kinds = retk;
            // The whole index range must be dereferenceable, so the result is never past the end;
            // shifted then gives each place it may reach.
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &i, PSet &res) {
                if (!can_deref(p[0], i[0].first, i[0].second))
                    return false;
                bool ok = true;
                res = shifted(p[0], i[0].first, i[0].second, ok);
                return ok;
            };
            break;
        }
        case F_FIND:
            text = "const T *N(const T *s, T c)\n{\n    while (*s && *s != c)\n        s++;\n    return s;\n}";
            fn.params = {P(t, false, retk), flag};
            fn.returns_ptr = true;
            fn.ret_ty = t;
            fn.ret_kinds = retk;
            fn.call = [this, byte_ok](State &, const std::vector<PSet> &p, const Ranges &,
                                      PSet &res) {
                // Any place up to the zero may be returned (searched).
                if (!byte_ok(p[0]))
                    return false;
                res = searched(p[0]);
                return true;
            };
            break;
        case F_LAST:
            // For an empty string, e never moves and the zero itself is returned.
            text = "unsigned char N(const T *s)\n{\n    const T *e = s;\n    while (*e)\n        e++;\n    if (e > s)\n        e--;\n    return *e;\n}";
            fn.params = {P(t, false, pk)};
            fn.call = reads_string;
            break;
        case F_SPAN:
            text = "unsigned char N(const T *s, unsigned char n)\n{\n    const T *e = s + n;\n    unsigned char t = 0;\n    while (s < e)\n        t += *s++;\n    return t;\n}";
            fn.params = {P(t, false, pk), idx};
            // Reads s through s + n - 1 for the largest n. An n of 0 checks no element, only that
            // the value is a real object.
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                return byte_obj(p[0]) && can_deref(p[0], 0, i[0].second - 1);
            };
            break;
        case F_EQ:
            text = v < 2 ? "unsigned char N(const T *a, const T *b)\n{\n    return a == b;\n}"
                         : "unsigned char N(const T *a, const T *b)\n{\n    if (a != b)\n        return 0;\n    return 1;\n}";
            fn.params = {P(t, false, pk), P(t, false, pk)};
            // Equality needs each argument defined and not one past an end.
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &, PSet &) {
                return comparable(p[0]) && comparable(p[1]);
            };
            break;
        case F_LESS:
            text = v == 0 ? "unsigned char N(const T *a, const T *b)\n{\n    return a < b;\n}"
                   : v == 1 ? "unsigned char N(const T *a, const T *b)\n{\n    return b - a;\n}"
                   : v == 2 ? "unsigned char N(const T *a, const T *b)\n{\n    if (a >= b)\n        return 1;\n    return 2;\n}"
                            : "unsigned char N(const T *a, const T *b)\n{\n    unsigned char n = 0;\n    while (a < b) {\n        a++;\n        n++;\n    }\n    return n;\n}";
            fn.params = {P(t, false, pk), P(t, false, pk)};
            // Order and difference are defined only within one object, so both arguments must
            // point into the same single object.
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &, PSet &) {
                int o = single_object(p[0]);
                return o >= 0 && single_object(p[1]) == o;
            };
            break;
        case F_ISUM:
            if (objs_of(TI, false).empty())
                return false;
            text = "unsigned int N(const int *q, unsigned char n)\n{\n    unsigned int t = 0;\n    while (n--)\n        t += *q++;\n    return t;\n}";
            fn.params = {P(TI, false, pk), idx};
            fn.ret_int = true;
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                // An n of 0 reads nothing. Otherwise the n ints from every value must exist.
                return i[0].second == 0 ? !p[0].empty() && p[0].begin()->obj >= 0 : can_deref(p[0], 0, i[0].second - 1);
            };
            break;
        case F_IAT:
            if (objs_of(TI, false).empty())
                return false;
            text = v < 2 ? "int N(const int *q, unsigned char i)\n{\n    return q[i];\n}"
                         : "int N(const int *q, unsigned char i)\n{\n    q += i;\n    return *q;\n}";
            fn.params = {P(TI, false, pk), idx};
            fn.ret_int = true;
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                return can_deref(p[0], i[0].first, i[0].second);
            };
            break;
        case F_ISET:
            if (objs_of(TI, true).empty())
                return false;
            text = v < 2 ? "void N(int *q, unsigned char i, int v)\n{\n    q[i] = v;\n}"
                         : "void N(int *q, unsigned char i, int v)\n{\n    q[i] += v;\n}";
            fn.params = {P(TI, true, K_RAM), idx, flag};
            fn.pure = false;
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                // Writes one int of RAM at the index, over its whole range.
                return all_ram(p[0]) && can_deref(p[0], i[0].first, i[0].second);
            };
            break;
        case F_REC:
            if (objs_of(TR, false).empty())
                return false;
            // Reads v or w and the first byte of name, so name must point at a byte.
            text = v < 2 ? "unsigned char N(const struct rec *r)\n{\n    return r->v + *r->name;\n}"
                         : "unsigned char N(const struct rec *r)\n{\n    const char *s = r->name;\n    return s[0] ^ (unsigned char)r->w;\n}";
            fn.params = {P(TR, false, pk)};
            fn.call = [this](State &s, const std::vector<PSet> &p, const Ranges &, PSet &) {
                return reads_through(s, p[0], 0, 0);
            };
            break;
        case F_RECI:
            if (objs_of(TR, false).empty())
                return false;
            text = "unsigned char N(const struct rec *r, unsigned char i)\n{\n    return r[i].v + r[i].name[0];\n}";
            fn.params = {P(TR, false, pk), idx};
            fn.call = [this](State &s, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                // Each element in the index range needs a readable name.
                return reads_through(s, p[0], i[0].first, i[0].second);
            };
            break;
        case F_RECSET:
            if (objs_of(TR, true).empty())
                return false;
            text = v < 2 ? "void N(struct rec *r, const char *s, unsigned char v)\n{\n    r->name = s;\n    r->v = v;\n}"
                         : "void N(struct rec *r, const char *s, unsigned char v)\n{\n    r->v = v;\n    r->w = -v;\n    r->name = s;\n}";
            // The string parameter takes what memory keeps, since it is stored into a structure.
            fn.params = {P(TR, true, K_RAM), P(TC, false, provoke ? K_BOTH : mem_kinds), flag};
            fn.pure = false;
            fn.call = stores_pointer;
            break;
        case F_RECNAME:
            if (objs_of(TR, false).empty())
                return false;
            text = "const char *N(const struct rec *r)\n{\n    return r->name;\n}";
            fn.params = {P(TR, false, pk)};
            fn.returns_ptr = true;
            fn.ret_ty = TC;
            // The result is whatever memory may keep.
            fn.ret_kinds = provoke ? K_BOTH : mem_kinds;
            fn.call = [this](State &s, const std::vector<PSet> &p, const Ranges &, PSet &res) {
                if (!can_deref(p[0], 0, 0))
                    return false;
                // The name members of element 0 at every value; an uninitialised RAM structure
                // gives null, which counts as defined.
                res = loaded(s, p[0], 0, 0);
                return defined(res);
            };
            break;
        case F_PPREAD:
            if (vars_of(TS, false).empty() && objs_of(TS, false).empty())
                return false;
            text = v == 0 ? "unsigned char N(const char *const *pp, unsigned char i)\n{\n    return *pp[i];\n}"
                   : v == 1 ? "unsigned char N(const char *const *pp, unsigned char i)\n{\n    return pp[i][0];\n}"
                            : "unsigned char N(const char *const *pp, unsigned char i)\n{\n    pp += i;\n    return **pp;\n}";
            // The table pointer accepts tables of both kinds.
            fn.params = {P(TS, false, K_BOTH), idx};
            fn.call = [this](State &s, const std::vector<PSet> &p, const Ranges &i, PSet &) {
                return reads_through(s, p[0], i[0].first, i[0].second);
            };
            break;
        case F_PPSTORE:
            // Needs a writable table or an address-taken variable to point at.
            if (objs_of(TS, true, true).empty())
                return false;
            text = "void N(const char **pp, const char *s)\n{\n    *pp = s;\n}";
            fn.params = {P(TS, true, K_RAM), P(TC, false, provoke ? K_BOTH : mem_kinds)};
            fn.pure = false;
            fn.call = stores_pointer;
            break;
        case F_PPWALK:
            if (objs_of(TS, true, true).empty())
                return false;
            text = "unsigned char N(const char **pp)\n{\n    unsigned char n = 0;\n    while (**pp) {\n        n += **pp;\n        (*pp)++;\n    }\n    return n;\n}";
            fn.params = {P(TS, true, K_RAM)};
            fn.pure = false;
            // Loads the pointer kept at p[0] and checks that it points at bytes. Then stores back
            // each place the walk may stop (walked), as the C steps *pp to the zero.
            fn.call = [this](State &s, const std::vector<PSet> &p, const Ranges &, PSet &) {
                if (!all_ram(p[0]) || !can_deref(p[0], 0, 0))
                    return false;
                PSet n = loaded(s, p[0], 0, 0);
                if (!defined(n) || !can_deref(n, 0, 0) || !byte_obj(n))
                    return false;
                store(s, p[0], 0, 0, walked(n));
                return true;
            };
            break;
        case F_TAB: {
            std::vector<int> tabs = objs_of(TS, false);
            if (tabs.empty())
                return false;
            int o = pick(tabs);
            // m masks the index into the table: length 4 uses 3, length 2 or 3 uses 1, so element
            // i & m always exists. The result may be any element 0..m.
            int m = objs[o].len >= 4 ? 3 : objs[o].len >= 2 ? 1 : 0;
            text = "const char *N(unsigned char i)\n{\n    return " + objs[o].name + "[i & " + std::to_string(m) + "];\n}";
            fn.params = {flag};
            fn.returns_ptr = true;
            fn.ret_ty = TC;
            fn.ret_kinds = provoke ? K_BOTH : mem_kinds;
            fn.call = [this, o, m](State &s, const std::vector<PSet> &, const Ranges &, PSet &res) {
                res = loaded(s, PSet{PV{o, 0}}, 0, m);
                return defined(res);
            };
            break;
        }
        case F_GSET: {
            std::vector<int> gs;
            // Only global read-only pointers. TS is refused below because const T in the text
            // would not spell its type.
            for (int i = 0; i < (int)vars.size(); i++)
                if (vars[i].scope == 0 && !vars[i].write)
                    gs.push_back(i);
            if (gs.empty())
                return false;
            int g = pick(gs);
            t = vars[g].ty;
            if (t == TS)
                return false;
            text = "void N(const T *s)\n{\n    " + vars[g].name + " = s;\n}";
            T = type_name(t);
            fn.params = {P(t, false, vars[g].kinds)};
            fn.pure = false;
            // A call that names g in its arguments is refused as a statement (see writes_vars).
            fn.writes_vars.insert(g);
            fn.call = [this, g](State &s, const std::vector<PSet> &p, const Ranges &, PSet &) {
                // The global takes exactly the argument's set.
                var_set(s, g) = p[0];
                return true;
            };
            break;
        }
        case F_KEEP: {
            // Each F_KEEP function gets its own keep slot, starting null as a static does.
            int slot = (int)start.keep.size();
            start.keep.push_back(PSet{PV{NUL, 0}});
            text = "unsigned char N(const T *s)\n{\n    static const T *keep;\n    unsigned char r = 0;\n    if (keep)\n        r = *keep;\n    keep = s;\n    return r;\n}";
            fn.params = {P(t, false, pk)};
            fn.pure = false;
            // The previous call's pointer is read before being replaced, so each kept value must
            // still have an element; null is skipped because the C tests it. The new pointer must
            // also have an element for the next call.
            fn.call = [this, slot](State &s, const std::vector<PSet> &p, const Ranges &, PSet &) {
                for (const PV &v : s.keep[slot])
                    if (v.obj >= 0 && !can_deref(PSet{v}, 0, 0))
                        return false;
                if (!can_deref(p[0], 0, 0))
                    return false;
                s.keep[slot] = p[0];
                return true;
            };
            break;
        }
        case F_LOCALBUF: {
            // a buffer in the function's frame, filled from the argument
            // and handed to another function, which then holds RAM too
            int g = string_walker();
            // The walker must accept both kinds, since it now also receives the RAM buffer in this
            // frame.
            if (g < 0 || funcs[g].params[0].kinds != K_BOTH)
                return false;
            t = funcs[g].params[0].ty;
            T = type_name(t);
            // 3 to 4 bytes (small) or 3 to 8. At most size - 1 are copied before the zero, so the
            // walker reads a terminated string.
            int size = rng.range(3, small ? 4 : 8);
            text = "unsigned char N(const T *s)\n{\n    T tmp[" + std::to_string(size) +
                   "];\n    T *d = tmp;\n    unsigned char n = 0;\n    while (*s && n < " + std::to_string(size - 1) +
                   ") {\n        *d++ = *s++;\n        n++;\n    }\n    *d = 0;\n    return " + funcs[g].name +
                   "(tmp) + n;\n}";
            // Spells the type of the local declarations; the other T forms are filled below.
            text = replace_all(text, "    T ", "    " + T + " ");
            fn.params = {P(t, false, pk)};
            fn.call = reads_string;
            break;
        }
        case F_WRAP: {
            int g = string_walker();
            if (g < 0)
                return false;
            t = funcs[g].params[0].ty;
            T = type_name(t);
            // Calls the walker on s and on s + 1, so the argument needs two elements (checked
            // below).
            text = v < 2 ? "unsigned char N(const T *s)\n{\n    return " + funcs[g].name + "(s) + " + funcs[g].name + "(s + 1);\n}"
                         : "unsigned char N(const T *s)\n{\n    const T *q = s;\n    q++;\n    return " + funcs[g].name + "(q) - " + funcs[g].name + "(s);\n}";
            // Same kinds as the walker's parameter, so the walker is never given more.
            fn.params = {P(t, false, funcs[g].params[0].kinds)};
            fn.call = [this](State &, const std::vector<PSet> &p, const Ranges &, PSet &) {
                return byte_obj(p[0]) && can_deref(p[0], 0, 1);
            };
            break;
        }
        default:
            return false;
        }
        // The name and type are filled in last. The patterns cover where T stands in the forms:
        // after const, in (T *, and in , T c.
        text = replace_all(text, "N(", fn.name + "(");
        text = replace_all(text, "const T ", "const " + T + " ");
        text = replace_all(text, "(T *", "(" + T + " *");
        text = replace_all(text, ", T c", ", " + T + " c");
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            fn.lines.push_back(l);
        funcs.push_back(fn);
        return true;
    }

    void make_funcs()
    {
        // Up to 60 draws for 2-3 functions (small) or 4-8. A form that cannot be made adds
        // nothing, and each function made takes the next number.
        int n = small ? rng.range(2, 3) : rng.range(4, 8);
        for (int i = 0; (int)funcs.size() < n && i < 60; i++)
            make_func(rng.range(1, F_FORMS - 1), (int)funcs.size());
    }

    // ------------------------------------------------------------------
    // statements
    // ------------------------------------------------------------------
    std::string result_op()
    {
        // " += " appears twice, so 2 of 5 draws add.
        static const char *const ops[] = {" = ", " += ", " ^= ", " -= ", " += "};
        return ops[rng.below(5)];
    }

    Stmt simple(const std::string &line, std::function<bool(State &)> apply)
    {
        Stmt s;
        s.lines.push_back(line);
        s.apply = apply;
        return s;
    }

    // One statement; its effect applied to st when it is taken.
    Stmt gen_stmt(State &st, int nest, bool in_if)
    {
        // Up to 40 candidates, each applied to a copy; only a success is committed to st. An empty
        // Stmt means none was found.
        for (int attempt = 0; attempt < 40; attempt++) {
            Stmt c = candidate(st, nest, in_if);
            if (!c.apply)
                continue;
            State t = st;
            if (c.apply(t)) {
                st = t;
                return c;
            }
        }
        return Stmt{};
    }

    Stmt candidate(State &st, int nest, bool in_if)
    {
        // r picks the kind: assignments below 16, steps 16-23, a chain or assign-and-read (24-29,
        // 10 in 100), copy loops to 32, results to 43, stepping reads to 49, writes through
        // pointers to 59, direct RAM writes to 65, stores of pointers to 71, calls to 81, walks to
        // 86, loops to 92, and if/else otherwise. A branch that does not apply falls through.
        unsigned r = rng.below(100);
        if (r < 16) {   // a pointer variable assigned
            int v = rng.below((unsigned)vars.size());
            // Depth 1 in small programs, 2 otherwise, with the kinds the variable may hold.
            PExpr e = gen_pexpr(st, vars[v].ty, vars[v].write, vars[v].kinds, small ? 1 : 2);
            if (e.text.empty())
                return Stmt{};
            auto ee = e.eval;
            return simple(vars[v].name + " = " + e.text + ";", [this, v, ee](State &s) {
                bool ok = true;
                PSet x = ee(s, ok);
                if (!ok || !defined(x))
                    return false;
                // An assignment replaces the variable's set exactly.
                var_set(s, v) = x;
                return true;
            });
        }
        if (r < 24) {   // a pointer variable stepped
            int v = rng.below((unsigned)vars.size());
            PSet now = var_set(st, v);
            if (!defined(now))
                return Stmt{};
            // ahead = room - 1 keeps the pointer on an element after a forward step, never one
            // past the end. back is the least offset.
            int ahead = room(now) - 1, back = back_room(now);
            int k;
            std::string text;
            // f of 0 to 3 picks the ++ and -- forms. f of 4 adds up to 4 (up to ahead, 30 in 100,
            // when more than 8 remain). Otherwise it subtracts up to 3 when it can step back.
            unsigned f = rng.below(6);
            const std::string &n = vars[v].name;
            if (f == 0 && ahead >= 1)
                k = 1, text = n + "++;";
            else if (f == 1 && ahead >= 1)
                k = 1, text = "++" + n + ";";
            else if (f == 2 && back >= 1)
                k = -1, text = n + "--;";
            else if (f == 3 && back >= 1)
                k = -1, text = "--" + n + ";";
            else if (f == 4 && ahead >= 1)
                k = rng.range(1, ahead > 8 && rng.chance(30) ? ahead : std::min(ahead, 4)),
                text = n + " += " + std::to_string(k) + ";";
            else if (back >= 1)
                k = -rng.range(1, std::min(back, 3)), text = n + " -= " + std::to_string(-k) + ";";
            else
                return Stmt{};
            return simple(text, [this, v, k](State &s) {
                bool ok = true;
                PSet &x = var_set(s, v);
                if (!defined(x))
                    return false;
                PSet y = shifted(x, k, k, ok);
                x = y;
                return ok;
            });
        }
        if (r < 30 && rng.chance(10)) {   // two pointers given one value, or one given a value it is read through
            int a = rng.below((unsigned)vars.size());
            std::vector<int> c;
            // b must match a's type, be writable if a is, hold no kind that a cannot, and for TS
            // share a's const unless qualify_pp allows the conversion.
            for (int v = 0; v < (int)vars.size(); v++)
                if (v != a && vars[v].ty == vars[a].ty && (vars[v].write || !vars[a].write) &&
                    (provoke || (vars[v].kinds & ~vars[a].kinds) == 0) &&
                    (vars[a].ty != TS || qualify_pp || vars[v].write == vars[a].write))
                    c.push_back(v);
            Ty t = vars[a].ty;
            if (!c.empty() && rng.chance(70)) {
                int b = pick(c);
                PExpr e = gen_pexpr(st, t, vars[b].write, vars[b].kinds, 1);
                // The value may not name a or b, since the same expression assigns them.
                if (e.text.empty() || e.vars.count(a) || e.vars.count(b))
                    return Stmt{};
                auto ee = e.eval;
                return simple(vars[a].name + " = " + vars[b].name + " = " + e.text + ";", [this, a, b, ee](State &s) {
                    bool ok = true;
                    PSet x = ee(s, ok);
                    if (!ok || !defined(x))
                        return false;
                    var_set(s, a) = x;
                    var_set(s, b) = x;
                    return true;
                });
            }
            // Otherwise the assigned value is read at once, which only byte pointers do here.
            if (t != TC && t != TU)
                return Stmt{};
            PExpr e = gen_pexpr(st, t, vars[a].write, vars[a].kinds, 1);
            if (e.text.empty() || e.vars.count(a))
                return Stmt{};
            bool ok = true;
            State probe = st;
            // A probe on a copy sizes the index k (0..3 within room); the apply checks it again in
            // the state current then.
            PSet x = e.eval(probe, ok);
            int k = ok && room(x) > 1 ? rng.range(0, std::min(room(x) - 1, 3)) : 0;
            auto ee = e.eval;
            std::string read = k ? "(" + vars[a].name + " = " + e.text + ")[" + std::to_string(k) + "]"
                                 : "*(" + vars[a].name + " = " + e.text + ")";
            return simple(pick(results) + result_op() + read + ";", [this, a, k, ee](State &s) {
                bool ok2 = true;
                PSet y = ee(s, ok2);
                if (!ok2 || !defined(y) || !can_deref(y, k, k))
                    return false;
                var_set(s, a) = y;
                return true;
            });
        }
        if (r < 33) {   // a string copied by a loop of main
            std::vector<int> ws, qs;
            // w must be a writable byte pointer and q any byte pointer, and the two must differ.
            for (int v = 0; v < (int)vars.size(); v++) {
                if (vars[v].write && (vars[v].ty == TC || vars[v].ty == TU))
                    ws.push_back(v);
                if (vars[v].ty == TC || vars[v].ty == TU)
                    qs.push_back(v);
            }
            if (ws.empty() || qs.empty())
                return Stmt{};
            int w = pick(ws), q = pick(qs);
            if (w == q)
                return Stmt{};
            const std::string &wn = vars[w].name, &qn = vars[q].name;
            Stmt s;
            if (rng.chance(50))
                s.lines = {"while (*" + qn + ")", "    *" + wn + "++ = *" + qn + "++;", "*" + wn + " = 0;"};
            else
                s.lines = {"while ((*" + wn + " = *" + qn + ") != 0) {", "    " + wn + "++;", "    " + qn + "++;", "}"};
            // Checks as F_COPY does. Afterwards the destination points at the copied zero: exactly
            // there for a constant source, anywhere from its start to that bound for a RAM source.
            // The source points at its own zero (walked).
            s.apply = [this, w, q](State &st2) {
                PSet &d = var_set(st2, w), &src = var_set(st2, q);
                if (!defined(d) || !defined(src) || !all_ram(d) || !byte_obj(d) || !byte_obj(src) ||
                    !can_deref(d, 0, 0) || !can_deref(src, 0, 0))
                    return false;
                PSet nd;
                for (const PV &a : d)
                    for (const PV &b : src) {
                        int n = max_strlen(b);
                        if (a.obj == b.obj || a.off + n > objs[a.obj].len - 1)
                            return false;
                        for (int k = objs[b.obj].rom ? n : 0; k <= n; k++)
                            nd.insert(PV{a.obj, a.off + k});
                    }
                d = nd;
                src = walked(src);
                return true;
            };
            return s;
        }
        if (r < 44) {   // a result given a value
            // 15 in 100 writes an unsigned int result; half of those read an int through a
            // pointer.
            bool wide = !wresults.empty() && rng.chance(15);
            if (wide && rng.chance(50)) {   // an int read through a pointer
                std::vector<int> c = vars_of(TI, false);
                if (c.empty())
                    return Stmt{};
                int v = pick(c);
                PSet now = var_set(st, v);
                if (room(now) < 1)
                    return Stmt{};
                // k is within the room now; the apply checks element k again.
                int k = rng.range(0, room(now) - 1);
                std::string read = k ? vars[v].name + "[" + std::to_string(k) + "]" : "*" + vars[v].name;
                return simple(pick(wresults) + result_op() + read + ";", [this, v, k](State &s) {
                    PSet &x = var_set(s, v);
                    return defined(x) && can_deref(x, k, k);
                });
            }
            VExpr e = gen_value(st, small ? 1 : 2, true);
            std::string dest = wide ? pick(wresults) : pick(results);
            auto ee = e.eval;
            return simple(dest + result_op() + e.text + ";", [ee](State &s) {
                int lo, hi;
                return ee(s, lo, hi);
            });
        }
        if (r < 50) {   // a read that steps the pointer
            std::vector<int> c = vars_typed({TC, TU});
            if (c.empty())
                return Stmt{};
            int v = pick(c);
            // *--p (25 in 100) reads the element before. *p++ reads the current element and leaves
            // p on the next, which may be one past the end.
            bool pre = rng.chance(25);
            const std::string &n = vars[v].name;
            std::string text = pick(results) + result_op() + (pre ? "*--" + n : "*" + n + "++") + ";";
            return simple(text, [this, v, pre](State &s) {
                PSet &x = var_set(s, v);
                if (!defined(x))
                    return false;
                bool ok = true;
                PSet y = shifted(x, pre ? -1 : 1, pre ? -1 : 1, ok);
                if (!ok || !can_deref(pre ? y : x, 0, 0))
                    return false;
                x = y;
                return true;
            });
        }
        if (r < 60) {   // a write through a pointer
            std::vector<int> c;
            for (int i = 0; i < (int)vars.size(); i++)
                if (vars[i].write && vars[i].ty != TS && vars[i].ty != TR)
                    c.push_back(i);
            if (c.empty())
                return Stmt{};
            int v = pick(c);
            bool bytes = vars[v].ty != TI;
            PSet now = var_set(st, v);
            int rm = room(now) - (bytes ? 1 : 0);   // byte arrays keep their last zero
            if (rm < 1)
                return Stmt{};
            VExpr val = gen_value(st, 1, true);
            // A value that names v is refused, since the same statement writes through v and may
            // step it.
            if (val.vars.count(v))
                return Stmt{};
            VExpr i = gen_index(st, rm - 1);
            const std::string &n = vars[v].name;
            unsigned f = rng.below(5);
            std::string lhs = f == 0 ? "*" + n : f == 1 ? n + "[" + i.text + "]" : f == 2 ? "*(" + n + " + " + i.text + ")"
                                                                                     : "*" + n + "++";
            std::string op = rng.chance(75) ? " = " : rng.chance(50) ? " += " : " ^= ";
            auto ve = val.eval, ie = i.eval;
            // f of 0 writes *p, 1 and 2 write at an index, and 3 and 4 write *p++.
            bool indexed = f == 1 || f == 2, step = f >= 3;
            return simple(lhs + op + val.text + ";", [this, v, ve, ie, indexed, step, bytes](State &s) {
                int lo, hi, a = 0, b = 0;
                if (!ve(s, lo, hi))
                    return false;
                if (indexed && !ie(s, a, b))
                    return false;
                PSet &x = var_set(s, v);
                // Bytes need an element after the last one written, so the array's final zero is
                // never overwritten. Example: p at off 5 of 8 writes at indexes 0..1 (elements 5
                // and 6) and leaves 7.
                if (!defined(x) || !all_ram(x) || !can_deref(x, a, b + (bytes ? 1 : 0)))
                    return false;
                if (step) {
                    bool ok = true;
                    x = shifted(x, 1, 1, ok);
                    return ok;
                }
                return true;
            });
        }
        if (r < 66) {   // a RAM object written directly
            // RAM objects other than tables and address-taken variables.
            std::vector<int> c;
            for (int i = 0; i < (int)objs.size(); i++)
                if (!objs[i].rom && !objs[i].is_var && objs[i].ty != TS)
                    c.push_back(i);
            if (c.empty())
                return Stmt{};
            int o = pick(c);
            Ty t = objs[o].ty;
            // Byte arrays spare their last element. Structures write only v or w and leave the
            // name pointers alone.
            int last = objs[o].len - 1 - (t == TC || t == TU ? 1 : 0);
            if (last < 0)
                return Stmt{};
            VExpr i = gen_index(st, last);
            VExpr val = gen_value(st, 1, true);
            std::string lhs = objs[o].name + "[" + i.text + "]" + (t == TR ? (rng.chance(50) ? ".v" : ".w") : "");
            auto ie = i.eval, ve = val.eval;
            return simple(lhs + (rng.chance(80) ? " = " : " += ") + val.text + ";", [this, o, ie, ve, last](State &s) {
                int a, b, lo, hi;
                if (!ie(s, a, b) || !ve(s, lo, hi))
                    return false;
                // Only the index's upper end is checked, since every index from gen_index starts
                // at 0 or more.
                return b <= last;
            });
        }
        if (r < 72) {   // a pointer stored in memory
            std::vector<std::pair<std::string, std::function<bool(State &, PSet &, int &, int &)>>> places;
            // The places are RAM tables and structure arrays by index, plus writable pointers to a
            // table or structure at their first element.
            for (int o = 0; o < (int)objs.size(); o++) {
                if (objs[o].rom || objs[o].is_var || (objs[o].ty != TS && objs[o].ty != TR))
                    continue;
                VExpr i = gen_index(st, objs[o].len - 1);
                auto ie = i.eval;
                places.push_back({objs[o].name + "[" + i.text + "]" + (objs[o].ty == TR ? ".name" : ""),
                                  [o, ie](State &s, PSet &at, int &a, int &b) {
                                      at = PSet{PV{o, 0}};
                                      return ie(s, a, b);
                                  }});
            }
            for (int v = 0; v < (int)vars.size(); v++) {
                if (!vars[v].write || (vars[v].ty != TS && vars[v].ty != TR))
                    continue;
                std::string text = vars[v].ty == TS ? "*" + vars[v].name : vars[v].name + "->name";
                places.push_back({text, [this, v](State &s, PSet &at, int &a, int &b) {
                                      at = var_set(s, v);
                                      a = b = 0;
                                      return defined(at);
                                  }});
            }
            if (places.empty())
                return Stmt{};
            auto place = pick(places);
            // Memory holds only mem_kinds, unless provoking.
            PExpr e = gen_pexpr(st, TC, false, provoke ? K_BOTH : mem_kinds, 1);
            if (e.text.empty())
                return Stmt{};
            auto pe = e.eval;
            auto where = place.second;
            return simple(place.first + " = " + e.text + ";", [this, pe, where](State &s) {
                bool ok = true;
                PSet x = pe(s, ok);
                PSet at;
                int a, b;
                // The place must be RAM with its element range inside. The store is strong only
                // for a single cell.
                if (!ok || !defined(x) || !where(s, at, a, b) || !all_ram(at) || !can_deref(at, a, b))
                    return false;
                store(s, at, a, b, x);
                return true;
            });
        }
        if (r < 82) {   // a call as a statement
            if (funcs.empty())
                return Stmt{};
            int f = rng.below((unsigned)funcs.size());
            VExpr call = gen_call(st, f, 1);
            if (call.text.empty())
                return Stmt{};
            // A call whose arguments name a global the function assigns is refused.
            for (int g : funcs[f].writes_vars)
                if (call.vars.count(g))
                    return Stmt{};
            auto ce = call.eval;
            std::string text;
            int into = -1;
            // A pointer result goes to a read-only variable of its type whose kinds cover the
            // function's, unless provoking. Void forms are bare statements. Unsigned int results
            // go to a wide result when one exists, and other values to a byte result.
            if (funcs[f].returns_ptr) {
                std::vector<int> c = vars_of(funcs[f].ret_ty, false);
                c.erase(std::remove_if(c.begin(), c.end(), [this](int v) { return vars[v].write; }), c.end());
                if (c.empty())
                    return Stmt{};
                into = pick(c);
                if (!provoke && (funcs[f].ret_kinds & ~vars[into].kinds))
                    return Stmt{};
                text = vars[into].name + " = " + call.text + ";";
            } else if (funcs[f].form == F_COPY || funcs[f].form == F_NCOPY || funcs[f].form == F_FILL ||
                       funcs[f].form == F_ISET || funcs[f].form == F_RECSET || funcs[f].form == F_PPSTORE ||
                       funcs[f].form == F_GSET)
                text = call.text + ";";
            else if (funcs[f].ret_int && !wresults.empty())
                text = pick(wresults) + result_op() + call.text + ";";
            else
                text = pick(results) + result_op() + call.text + ";";
            return simple(text, [this, ce, into](State &s) {
                int lo, hi;
                if (!ce(s, lo, hi))
                    return false;
                if (into >= 0) {
                    // The set from the call just evaluated must be defined before it is assigned.
                    if (!defined(last_result))
                        return false;
                    var_set(s, into) = last_result;
                }
                return true;
            });
        }
        if (r < 87) {   // a walk along a string
            std::vector<int> c = vars_typed({TC, TU});
            if (c.empty())
                return Stmt{};
            int v = pick(c);
            const std::string &n = vars[v].name;
            std::string res = pick(results);
            Stmt s;
            // Three loop shapes that add, xor or subtract each byte up to the zero. All of them
            // leave the pointer on the zero.
            unsigned f = rng.below(3);
            if (f == 0)
                s.lines = {"while (*" + n + ") {", "    " + res + " += *" + n + ";", "    " + n + "++;", "}"};
            else if (f == 1)
                s.lines = {"while (*" + n + " != 0)", "    " + res + " ^= *" + n + "++;"};
            else
                s.lines = {"for (; *" + n + "; " + n + "++)", "    " + res + " -= " + n + "[0];"};
            s.apply = [this, v](State &st2) {
                PSet &x = var_set(st2, v);
                if (!defined(x) || !byte_obj(x) || !can_deref(x, 0, 0))
                    return false;
                x = walked(x);
                return true;
            };
            return s;
        }
        // Loops nest at most once in small programs and twice otherwise, and are never made inside
        // an if.
        if (r < 93 && nest < (small ? 1 : 2) && !in_if) {   // a loop
            // The counter c is the next one free, so nested loops use i0 and then i1.
            int c = nest_counter;
            if (c >= counters)
                return Stmt{};
            int n = rng.range(2, small ? 3 : 4);
            // The body is made on a copy with the counter at 0, so each body statement is checked
            // only for the first iteration; the apply below checks every iteration.
            State t = st;
            t.counter[c] = 0;
            nest_counter++;
            std::vector<Stmt> body;
            int k = rng.range(1, small ? 2 : 3);
            for (int i = 0; i < k; i++) {
                Stmt b = gen_stmt(t, nest + 1, false);
                if (b.apply)
                    body.push_back(b);
            }
            nest_counter--;
            if (body.empty())
                return Stmt{};
            Stmt s;
            std::string i = "i" + std::to_string(c);
            s.lines.push_back("for (" + i + " = 0; " + i + " < " + std::to_string(n) + "; " + i + "++) {");
            for (const Stmt &b : body)
                for (const std::string &l : b.lines)
                    s.lines.push_back("    " + l);
            s.lines.push_back("}");
            // Runs the body for counter values 0..n-1 and leaves the counter at n, as the C loop
            // does; any failing iteration rejects the loop. Example: a body p++ with p at off 0 of
            // 3 elements passes 3 iterations, ending one past the end, and fails a fourth.
            s.apply = [body, c, n](State &st2) {
                for (int v = 0; v < n; v++) {
                    st2.counter[c] = v;
                    for (const Stmt &b : body)
                        if (!b.apply(st2))
                            return false;
                }
                st2.counter[c] = n;
                return true;
            };
            return s;
        }
        if (!in_if) {   // if/else on the data
            VExpr c;
            // 40 in 100 times the condition is a plain value masked to one bit (1, 2 or 4);
            // otherwise it is a value of depth 1.
            if (rng.chance(40)) {
                c = gen_value(st, 0, true);
                c.text = "(" + c.text + " & " + std::to_string(1 << rng.below(3)) + ")";
                c.atom = false;
            } else
                c = gen_value(st, 1, true);
            // Each branch is made on its own copy. With no else, the state passes through
            // unchanged.
            State t = st, u = st;
            std::vector<Stmt> a, b;
            int k = rng.range(1, 2);
            for (int i = 0; i < k; i++) {
                Stmt x = gen_stmt(t, nest + 1, true);
                if (x.apply)
                    a.push_back(x);
            }
            if (rng.chance(60)) {
                Stmt x = gen_stmt(u, nest + 1, true);
                if (x.apply)
                    b.push_back(x);
            }
            if (a.empty())
                return Stmt{};
            std::string cond = "(" + c.text + ")";
            Stmt s;
            s.lines.push_back("if " + cond + " {");
            for (const Stmt &x : a)
                for (const std::string &l : x.lines)
                    s.lines.push_back("    " + l);
            if (!b.empty()) {
                s.lines.push_back("} else {");
                for (const Stmt &x : b)
                    for (const std::string &l : x.lines)
                        s.lines.push_back("    " + l);
            }
            s.lines.push_back("}");
            auto ce = c.eval;
            // The condition is not tracked, so both branches are applied to copies and joined. A
            // branch that could fail on either path rejects the if.
            s.apply = [a, b, ce](State &st2) {
                int lo, hi;
                if (!ce(st2, lo, hi))
                    return false;
                State t2 = st2, u2 = st2;
                for (const Stmt &x : a)
                    if (!x.apply(t2))
                        return false;
                for (const Stmt &x : b)
                    if (!x.apply(u2))
                        return false;
                st2 = join(t2, u2);
                return true;
            };
            return s;
        }
        return Stmt{};
    }

    // ------------------------------------------------------------------
    // the program
    // ------------------------------------------------------------------
    static std::string braced(const std::vector<std::string> &items)
    {
        // Example: {"1", "2"} gives "{1, 2}".
        std::string out = "{";
        for (size_t k = 0; k < items.size(); k++)
            out += (k ? ", " : "") + items[k];
        return out + "}";
    }
    static std::vector<std::string> numbers(const std::vector<int> &v)
    {
        std::vector<std::string> out;
        for (int x : v)
            out.push_back(std::to_string(x));
        return out;
    }

    // The C declaration of one object, with its bank qualifier and initialiser.
    std::string object_decl(const Obj &o)
    {
        std::string bank = o.bank ? "bank" + std::to_string(o.bank) + " " : "";
        std::string n = o.name;
        switch (o.ty) {
        case TC:
        case TU: {
            std::string t = (o.rom ? "const " : "") + type_name(o.ty);
            // With no values, the array is declared with its length and starts zeroed.
            if (o.val.empty())
                return bank + t + " " + n + "[" + std::to_string(o.len) + "];";
            std::string init;
            if (o.ty == TC) {
                init = "\"";
                // The string is written without its zeros. A RAM char buffer keeps its explicit
                // length, so the bytes past the text stay zero.
                for (int c : o.val)
                    if (c)
                        init += (char)c;
                init += "\"";
                // A constant string is left unsized half the time, taking len from the literal and
                // its zero. Constant objects never carry a bank.
                if (o.rom && rng.chance(50))
                    return t + " " + n + "[] = " + init + ";";
            } else
                init = braced(numbers(o.val));
            return bank + t + " " + n + "[" + std::to_string(o.len) + "] = " + init + ";";
        }
        case TI: {
            std::string t = o.rom ? "const int " : "int ";
            if (o.val.empty())
                return bank + t + n + "[" + std::to_string(o.len) + "];";
            return bank + t + n + "[" + std::to_string(o.len) + "] = " + braced(numbers(o.val)) + ";";
        }
        case TR: {
            std::string t = o.rom ? "const struct rec " : "struct rec ";
            if (o.init_text.empty())
                return bank + t + n + "[" + std::to_string(o.len) + "];";
            return bank + t + n + "[" + std::to_string(o.len) + "] = " + braced(o.init_text) + ";";
        }
        case TS: {
            // An address-taken pointer variable is declared as a plain global pointer.
            if (o.is_var)
                return "const char *" + n + ";";
            std::string t = o.rom ? "const char *const " : "const char *";
            if (o.init_text.empty())
                return bank + t + n + "[" + std::to_string(o.len) + "];";
            return bank + t + n + "[" + std::to_string(o.len) + "] = " + braced(o.init_text) + ";";
        }
        }
        return "";
    }

    void generate(pt_program &out)
    {
        // WideBlock is seeded and drawn first, from its own generator, so Gen's draws are the same
        // with it or without it.
        wide.rng.engine.seed(seed ^ 0x9E3779B97F4A7C15ull);
        if (wide.rng.chance(small ? 40 : 60))
            wide.make(small);
        // A small program with the wide block is tight: fewer objects, variables and statements.
        tight = small && !wide.results.empty();
        // provoke, qualify_pp and mem_kinds are Gen's first draws. Provoking lets memory keep both
        // kinds.
        provoke = rng.chance(15);
        qualify_pp = rng.chance(10);
        mem_kinds = provoke ? K_BOTH : rng.chance(75) ? K_ROM : K_RAM;
        // Objects come first, since variables pick their types from them and functions need both.
        make_objects();
        make_vars();
        make_funcs();
        State st = start;
        std::vector<Stmt> body;
        // The target number of statements: 5-8 when tight, 8-13 small, 18-34 otherwise. line_bound
        // caps the printed lines.
        int n = tight ? rng.range(5, 8) : small ? rng.range(8, 13) : rng.range(18, 34);
        int lines = 0, line_bound = tight ? 14 : small ? 22 : 70;
        // main's own pointers are given values first
        for (int v = 0; v < (int)vars.size(); v++) {
            if (vars[v].scope != 1)
                continue;
            // Up to 10 tries for a non-null value. A local left without one stays unset, and every
            // later use of it is rejected by defined().
            for (int attempt = 0; attempt < 10; attempt++) {
                PExpr e = gen_pexpr(st, vars[v].ty, vars[v].write, vars[v].kinds, 1);
                if (e.text.empty() || e.text == "0")
                    continue;
                bool ok = true;
                State t = st;
                PSet x = e.eval(t, ok);
                if (!ok || !defined(x))
                    continue;
                var_set(t, v) = x;
                st = t;
                auto ee = e.eval;
                body.push_back(simple(vars[v].name + " = " + e.text + ";", [this, v, ee](State &s) {
                    bool ok2 = true;
                    PSet y = ee(s, ok2);
                    var_set(s, v) = y;
                    return ok2 && defined(y);
                }));
                lines++;
                break;
            }
        }
        // At most 2n tries; stops at n statements or once the lines reach the bound.
        for (int i = 0; i < n * 2 && (int)body.size() < n && lines < line_bound; i++) {
            Stmt s = gen_stmt(st, 0, false);
            if (!s.apply)
                continue;
            lines += (int)s.lines.size();
            body.push_back(s);
        }
        // the whole run once more, from the start, as a check of the generator
        State check = start;
        // A failure sets fault, which becomes the program's error; the text is produced all the
        // same.
        for (const Stmt &s : body)
            if (!s.apply(check))
                fault = "a statement is not valid on the run from the start";

        // banks: on the mid-range cores the objects one pointer may reach
        // lie in one half of the banks, so in some seeds the objects whose
        // addresses escape stay in banks 0-1, in others they go anywhere
        // (refused, 1491, when one pointer's objects are put in both halves)
        bool escaping_anywhere = rng.chance(50);
        for (Obj &o : objs) {
            // Constant data, literals, address-taken variables, objects named plainly, and targets
            // with a single bank get no bank; the rest get one 35 in 100 times.
            if (o.rom || o.literal || o.is_var || o.no_bank || banks < 2 || !rng.chance(35))
                continue;
            // top is 1 for an escaping object kept low, so it goes to bank 1. Otherwise the bank
            // is 1 to banks-1: with 4 banks, 1, 2 or 3.
            unsigned top = baseline || !o.escapes || provoke || escaping_anywhere ? banks - 1 : 1;
            o.bank = (int)rng.range(1, (int)std::max(1u, top));
            if (o.bank >= (int)banks)
                o.bank = 0;
        }

        std::ostringstream t;
        bool recs = std::any_of(objs.begin(), objs.end(), [](const Obj &o) { return o.ty == TR; });
        // struct rec is declared only when a structure array exists, which is also the only case
        // in which a TR pointer exists.
        if (recs)
            t << "struct rec {\n    const char *name;\n    unsigned char v;\n    int w;\n};\n";
        // The order is objects, global pointers, results, functions, then the blocks, so each name
        // is declared before the code that uses it.
        for (const Obj &o : objs)
            if (!o.literal)
                t << object_decl(o) << "\n";
        for (const PVar &v : vars)
            if (v.scope == 0 && v.obj < 0)
                t << pointer_decl(v.ty, v.write, v.name) << ";\n";
        for (const std::string &r : results)
            t << "unsigned char " << r << ";\n";
        for (const std::string &r : wresults)
            t << "unsigned int " << r << ";\n";
        for (const Func &f : funcs) {
            t << "\n";
            for (const std::string &l : f.lines)
                t << l << "\n";
        }
        for (const std::string &r : wide.results)
            t << "unsigned char " << r << ";\n";
        for (const std::string &d : wide.decls)
            t << "\n" << d << "\n";
        // Seeded whether or not far tables are asked for, so the draw that decides is always the
        // same.
        far.rng.engine.seed(seed ^ 0xC2B2AE3D27D4EB4Full);
        if (far_tables && far.rng.chance(50))
            far.make();
        t << far.decls;
        calls.rng.engine.seed(seed ^ 0x94D049BB133111EBull);
        // Only when asked for and not tight: 60 in 100 small programs, 80 in 100 others.
        if (pointer_calls && !tight && calls.rng.chance(small ? 60 : 80))   // (RAM for it in small programs)
            calls.make(small);
        for (const std::string &r : calls.results)
            t << "unsigned char " << r << ";\n";
        for (const std::string &d : calls.decls)
            t << "\n" << d << "\n";
        // main stores the pointer size here, in a global the compiler must keep.
        t << "volatile unsigned char pt_psize;\n";
        t << "\nvoid main(void)\n{\n";
        for (const PVar &v : vars)
            if (v.scope != 0)
                t << "    " << (v.scope == 2 ? "static " : "") << pointer_decl(v.ty, v.write, v.name) << ";\n";
        // One counter is declared per nesting level, whether or not a loop uses it.
        for (int c = 0; c < counters; c++)
            t << "    unsigned char i" << c << " = 0;\n";
        t << "    pt_psize = sizeof(const char *);\n";
        for (const Stmt &s : body)
            for (const std::string &l : s.lines)
                t << "    " << l << "\n";
        for (const std::string &l : wide.stmts)
            t << "    " << l << "\n";
        for (const std::string &l : far.stmts)
            t << "    " << l << "\n";
        for (const std::string &l : calls.stmts)
            t << "    " << l << "\n";
        // FINISH() ends main; the host's build defines it to nothing.
        t << "    FINISH();\n}\n";
        out.text = t.str();
        out.error = fault;

        // the bytes to compare: results and the RAM arrays of data
        for (const std::string &r : results)
            out.expect.push_back({r, 0, r, 0});
        for (const std::string &r : wide.results)
            out.expect.push_back({r, 0, r, 0});
        for (const std::string &r : far.results)
            out.expect.push_back({r, 0, r, 0});
        for (const std::string &r : calls.results)
            out.expect.push_back({r, 0, r, 0});
        // Unsigned int results are compared byte by byte, low byte first.
        for (const std::string &r : wresults)
            for (unsigned b = 0; b < 2; b++)
                out.expect.push_back({r, b, r, b});
        for (const Obj &o : objs) {
            // Constant data, literals, pointer variables and string tables are not compared.
            if (o.rom || o.literal || o.is_var || o.ty == TS)
                continue;
            for (int k = 0; k < o.len; k++) {
                std::string e = o.name + "[" + std::to_string(k) + "]";
                if (o.ty == TC || o.ty == TU)
                    out.expect.push_back({o.name, (unsigned)k, e, 0});
                else if (o.ty == TI)
                    for (unsigned b = 0; b < 2; b++)
                        out.expect.push_back({o.name, 2u * k + b, e, b});
                else {   // struct rec: name (a pointer), v, w
                    // Offsets assume a one-byte pointer: name at 4k, v at 4k+1, w at 4k+2 and
                    // 4k+3. The member number (1 for v, 2 for w) and the element index let
                    // ptrtest_offset recompute them for wider pointers.
                    out.expect.push_back({o.name, 4u * k + 1, e + ".v", 0, -1, 1, (unsigned)k});
                    for (unsigned b = 0; b < 2; b++)
                        out.expect.push_back({o.name, 4u * k + 2 + b, e + ".w", b, -1, 2, (unsigned)k});
                }
            }
        }
    }
};

} // namespace

// Makes one program from a seed; the same seed and options give the same text and expectations.
// small also sets baseline, so small programs let escaping objects take any bank.
pt_program ptrtest_generate(uint64_t seed, bool small, unsigned banks, bool far_tables, bool pointer_calls)
{
    pt_program out;
    out.seed = seed;
    out.small = small;
    Gen g;
    g.rng.engine.seed(seed);
    g.seed = seed;
    g.small = small;
    g.baseline = small;
    g.banks = banks;
    g.far_tables = far_tables;
    g.pointer_calls = pointer_calls;
    g.generate(out);
    return out;
}

// The byte offset of an expected byte when a pointer takes pointer bytes. Non-structure bytes, and
// one-byte pointers, keep the stored offset. Otherwise an element is pointer + 3 bytes: name, v,
// then w's two bytes. Example: pointer 2, element 1, w's high byte gives 1*5 + 2 + 1 + 1 = 9.
unsigned ptrtest_offset(const pt_expect &e, unsigned pointer)
{
    if (e.rec_member < 0 || pointer <= 1)
        return e.offset;
    return e.rec_index * (pointer + 3) + pointer + (e.rec_member == 2 ? 1 + e.byte : 0);
}

// Line number line of the program text, counting from 1, which matches the #line set in the host's
// build.
std::string ptrtest_line(const pt_program &p, int line)
{
    std::istringstream in(p.text);
    std::string s;
    for (int i = 0; i < line && std::getline(in, s); i++)
        continue;
    return s;
}

std::string ptrtest_host_run(pt_program &p)
{
    std::string dir = tool_tempdir("kestrel_ptrtest_host");
    std::string dump;
    // The host prints each expected byte: the value is taken as 16 bits, shifted by 8 per byte,
    // and masked. Example: an int of 0x1234 prints 52 for byte 0 and 18 for byte 1.
    for (const pt_expect &e : p.expect)
        dump += "    printf(\"%d\\n\", (int)((((unsigned long)(unsigned short)(" + e.access + ")) >> " +
                std::to_string(8 * e.byte) + ") & 255));\n";
    // int is 16 bits, char unsigned, as on the target; the banks are one
    tool_write(dir + "/host.c", "#include <stdio.h>\n#define int short\n#define bank1\n#define bank2\n#define bank3\n"
                                "#define main pt_main\n#define FINISH() ((void)0)\n#line 1 \"main.c\"\n" +
                                    p.text + "#undef main\n#undef int\nint main(void)\n{\n    pt_main();\n" + dump +
                                    "    return 0;\n}\n");
    // The host file renames main so that its own main can run it and then print. #line makes
    // diagnostics count lines of p.text, and int is restored before the host's main.
    int status = 0;
    // Pointer conversions and qualifier losses are errors. The sanitizers stop at the first
    // undefined act, including comparisons and differences of pointers into different objects.
    std::string out = tool_run(dir,
                               "cc -std=gnu99 -funsigned-char -O0 -fno-common -Werror=int-conversion "
                               "-Werror=incompatible-pointer-types -Werror=discarded-qualifiers -Werror=return-type "
                               "-fsanitize=address,undefined,pointer-compare,pointer-subtract "
                               "-fno-sanitize-recover=all -o host host.c",
                               &status);
    // A failed build is told apart from a missing compiler by running cc --version; only for a
    // missing compiler is the directory removed.
    if (status != 0) {
        if (tool_shell(dir, "cc --version").status != 0) {
            std::filesystem::remove_all(dir);
            return "no compiler";
        }
        return "the host's build failed (kept in " + dir + "):\n" + out.substr(0, 3000);
    }
    // detect_invalid_pointer_pairs=2 makes the pointer comparison and subtraction checks report;
    // leaks are not checked.
    out = tool_run(dir, "ASAN_OPTIONS=detect_invalid_pointer_pairs=2:detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ./host",
                   &status);
    std::istringstream in(out);
    size_t i = 0;
    // Reads one printed number per expectation, in order, into its value.
    for (int v; i < p.expect.size() && in >> v; i++)
        p.expect[i].value = v;
    // A nonzero status, such as a sanitizer stop, or too few numbers means the run failed; the
    // directory is kept for inspection.
    if (status != 0 || i != p.expect.size())
        return "the host's run failed (kept in " + dir + "):\n" + out.substr(0, 3000);
    // On success the directory is removed and an empty string returned.
    std::filesystem::remove_all(dir);
    return "";
}
