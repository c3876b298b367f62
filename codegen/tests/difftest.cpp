// Random integer programs and the host's run of them (see difftest.h).
//
// The generator builds a tree per function and one for main, then prints it
// (giving each statement its line) and runs it on the host. Expressions are
// made under one of three demands:
//   any   a value of any of the integer types (in a byte program: of a byte
//         type or int);
//   byte  the code generator must see the value as one byte of a given
//         signedness: a byte-typed variable, call, cast or side effect, a
//         constant of the type's range, & | ^ of such;
//   truth the value is tested against zero: a byte, a comparison, ! && ||,
//         in a wide program any value.
// A byte program gives / % >> and comparisons "byte" operands of one
// signedness, as the code generator's byte paths want; a wide one mixes
// operands of every type, so that each operator meets C's conversions
// between signed and unsigned and between the widths.
//
// Each node carries its C type and the range of values it can take (in that
// type), and undefined behaviour is kept out on those ranges: a signed
// + - * whose range could leave its type has an operand narrowed by a cast,
// or is done in the unsigned type of its width and converted back; v op= e
// on a signed variable of int or wider is done in the unsigned type (the
// variable's value is not followed); a dividend that could be its type's
// most negative value is narrowed when the divisor (always e | 1) could be
// -1; a shift count is e & m with m below the promoted width, and a left
// operand of a signed type is never negative and shifted by at most what
// keeps it in the type.
//
// Evaluation order: within one full expression no variable is written
// twice, or written and read elsewhere; a call counts as reading every
// global its function reads. Functions write only their own parameters and
// locals, and the global fsum (of an unsigned type), and that only by += or
// -= of an expression without calls: additions modulo its width commute, so
// the order of calls in an expression leaves the same sum. Where asked for,
// an argument of a call is now and then a call of the same function
// (f(f(a, b), c)), whose value comes back where the outer call's first
// argument goes.
#include "difftest.h"
#include "difftest_tree.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Sizes of a program.
const int input_count = 8;       // per byte type in a byte program; of any type in a wide one
const int result_count = 10;
const int max_depth = 4;         // of an expression tree
const int max_nest = 2;          // of if and loop statements
const unsigned long cost_bound = 400000;   // estimated cycles (within a third of gpsim's); the run allows 3,000,000

// The estimate of a wide program's temporaries and frames (frame_estimate)
// that keeps most programs within the auto/param block of a chip of several
// banks, and of a small one.
const unsigned frame_bound = 64;
const unsigned small_frame = 16;

// Of the seeds, the share that make byte programs; that hold bits; that
// hold an interrupt function (on chips that have one).
const unsigned byte_share = 30;
const unsigned bit_share = 35;
const unsigned interrupt_share = 30;
// Of the seeds asked for bit parameters and autos, the share that have them.
const unsigned bit_local_share = 60;

// A name of the program: a letter and a number.
std::string numbered(const char *prefix, int i)
{
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

dt_range type_range(dt_type t)
{
    return {dt_min(t), dt_max(t)};
}

bool inside(dt_range r, dt_range bound)
{
    return r.lo >= bound.lo && r.hi <= bound.hi;
}

const dt_range byte_values = {-128, 255};

dt_class class_of(dt_type t)
{
    return t == T_UC ? C_U : t == T_SC ? C_S : C_NONE;
}

// The range of values of r converted to t.
dt_range convert_range(dt_range r, dt_type t)
{
    if (inside(r, type_range(t)))
        return r;
    long span = 1L << dt_bits(t);
    if (!dt_signed(t) && r.hi < 0 && r.lo + span >= 0)
        return {r.lo + span, r.hi + span};
    return type_range(t);
}

// A constant, or a cast of one (the parser folds both).
bool is_const(const expr_ptr &e)
{
    return e->kind == E_CONST || (e->kind == E_CAST && is_const(e->kids[0]));
}

// Whether a value is one byte of the class to the code generator: a node of
// that class, or an int constant in the class's range.
bool fits(const expr_ptr &e, dt_class c)
{
    if (e->kind == E_CONST && e->type == T_INT)
        return inside(e->range, type_range(c == C_U ? T_UC : T_SC));
    return e->cls == c;
}

// The width in bits that holds a range as two's complement.
int signed_bits(dt_range r)
{
    int k = 1;
    while (r.lo < -(1L << (k - 1)) || r.hi > (1L << (k - 1)) - 1)
        k++;
    return k;
}

bool is_comparison(const std::string &op)
{
    return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

bool is_shift(const std::string &op)
{
    return op == "<<" || op == ">>";
}

// The type of a binary operator's result.
dt_type binary_type(const std::string &op, dt_type a, dt_type b)
{
    if (is_comparison(op) || op == "&&" || op == "||")
        return T_INT;
    if (is_shift(op))
        return dt_promote(a);
    return dt_common(a, b);
}

// The exact values op can give on operands of ranges a and b (already in
// the type the operator works in): what decides whether a signed result
// could leave its type.
struct exact_range {
    __int128 lo, hi;
};

exact_range exact(const std::string &op, dt_range a, dt_range b)
{
    if (op == "+")
        return {(__int128)a.lo + b.lo, (__int128)a.hi + b.hi};
    if (op == "-")
        return {(__int128)a.lo - b.hi, (__int128)a.hi - b.lo};
    if (op == "*") {
        __int128 p[] = {(__int128)a.lo * b.lo, (__int128)a.lo * b.hi, (__int128)a.hi * b.lo, (__int128)a.hi * b.hi};
        return {*std::min_element(p, p + 4), *std::max_element(p, p + 4)};
    }
    if (op == "<<")   // never of a negative value (see gen_shift)
        return {(__int128)a.lo, (__int128)a.hi << (b.hi < 0 ? 0 : b.hi)};
    return {0, 0};
}

bool exact_inside(exact_range r, dt_type t)
{
    return r.lo >= dt_min(t) && r.hi <= dt_max(t);
}

// Whether op on a and b could leave its signed result type.
bool overflows(const std::string &op, const expr_ptr &a, const expr_ptr &b)
{
    dt_type t = binary_type(op, a->type, b->type);
    if (!dt_signed(t) || (op != "+" && op != "-" && op != "*" && op != "<<"))
        return false;
    dt_range ra = convert_range(a->range, t), rb = is_shift(op) ? b->range : convert_range(b->range, t);
    return !exact_inside(exact(op, ra, rb), t);
}

dt_range binary_range(const std::string &op, const expr_ptr &a, const expr_ptr &b)
{
    dt_type t = binary_type(op, a->type, b->type);
    if (is_comparison(op) || op == "&&" || op == "||")
        return {0, 1};
    dt_range ra = convert_range(a->range, t), rb = is_shift(op) ? b->range : convert_range(b->range, t);
    if (op == "+" || op == "-" || op == "*" || op == "<<") {
        exact_range r = exact(op, ra, rb);
        return exact_inside(r, t) ? dt_range{(long)r.lo, (long)r.hi} : type_range(t);
    }
    if (op == "&" || op == "|" || op == "^") {
        int k = std::max(signed_bits(ra), signed_bits(rb));
        if (op == "&" && (ra.lo >= 0 || rb.lo >= 0))
            return {0, ra.lo >= 0 && rb.lo >= 0 ? std::min(ra.hi, rb.hi) : ra.lo >= 0 ? ra.hi : rb.hi};
        if (ra.lo >= 0 && rb.lo >= 0)
            return convert_range({0, (1L << (k - 1)) - 1}, t);
        return convert_range({-(1L << (k - 1)), (1L << (k - 1)) - 1}, t);
    }
    if (op == ">>")
        return {std::min(ra.lo, 0L), std::max(ra.hi, 0L)};
    // / %: no larger than the dividend
    if (!dt_signed(t))
        return {0, ra.hi};
    long m = std::max(-ra.lo, ra.hi);
    return {-m, m};
}

// ---------------------------------------------------------------------------
// nodes
// ---------------------------------------------------------------------------
expr_ptr make(dt_kind k, const std::string &op, dt_type t, dt_range r, std::vector<expr_ptr> kids = {})
{
    auto e = std::make_shared<dt_expr>();
    e->kind = k;
    e->op = op;
    e->type = t;
    e->cls = class_of(t);
    e->range = r;
    e->kids = std::move(kids);
    return e;
}

// The type C gives an integer literal of magnitude m, written in decimal or
// not, with or without the suffixes u and l (int of 16 bits); T_KINDS when
// it has none this tester uses (a decimal past long).
dt_type literal_type(unsigned long m, bool decimal, bool u, bool l)
{
    if (!u && !l && m <= 0x7FFF)
        return T_INT;
    if (!l && (u || !decimal) && m <= 0xFFFF)
        return T_UINT;
    if (!u && m <= 0x7FFFFFFF)
        return T_LONG;
    if ((u || !decimal) && m <= 0xFFFFFFFF)
        return T_ULONG;
    return T_KINDS;
}

// The literal m (negated when neg) in base 10, 16 or 8, with the suffixes
// given (their letters as `suffix` spells them); its type by C's rules.
expr_ptr make_literal(unsigned long m, int base, bool neg, bool u, bool l, const std::string &suffix)
{
    dt_type t = literal_type(m, base == 10, u, l);
    char buf[40];
    snprintf(buf, sizeof buf, base == 16 ? "0x%lX" : base == 8 ? "0%lo" : "%lu", m);
    if (base == 8 && m == 0)
        snprintf(buf, sizeof buf, "0");
    std::string digits = buf;
    std::string host = digits + (u && l ? "_kul" : u ? "_ku" : l ? "_kl" : "_k");
    std::string text = digits + suffix;
    long v = dt_convert(t, neg ? -(long)m : (long)m);
    expr_ptr e = make(E_CONST, "", t, {v, v});
    e->value = v;
    e->text = neg ? "(-" + text + ")" : text;
    e->host = neg ? "(-" + host + ")" : host;
    return e;
}

// An int literal of the value v (in int's range but its most negative).
expr_ptr make_int(long v, bool hex = false)
{
    return make_literal((unsigned long)std::labs(v), hex && v >= 0 ? 16 : 10, v < 0, false, false, "");
}

expr_ptr make_cast(dt_type t, expr_ptr inner, const std::string &spelling = "")
{
    dt_range r = convert_range(inner->range, t);
    dt_class c = t == T_INT ? inner->cls : class_of(t);
    expr_ptr e = make(E_CAST, "", t, r, {inner});
    e->cls = c;
    e->text = spelling;
    return e;
}

expr_ptr make_unary(const std::string &op, expr_ptr a)
{
    // a bit takes no minus: it is negated as the byte it reads as
    if (op == "-" && a->bit)
        a = make_cast(T_UC, a);
    dt_type t = op == "!" ? T_INT : dt_promote(a->type);
    dt_range ra = convert_range(a->range, t), r;
    if (op == "!" || (op == "~" && a->bit))   // the complement of a bit is its negation
        r = {0, 1};
    else if (op == "~")
        r = dt_signed(t) ? dt_range{-ra.hi - 1, -ra.lo - 1} : dt_range{dt_max(t) - ra.hi, dt_max(t) - ra.lo};
    else if (dt_signed(t))
        r = {-ra.hi, -ra.lo};
    else
        r = ra.hi == 0 ? dt_range{0, 0} : ra.lo > 0 ? dt_range{dt_max(t) + 1 - ra.hi, dt_max(t) + 1 - ra.lo} : type_range(t);
    expr_ptr e = make(E_UNARY, op, t, r, {a});
    e->cls = C_NONE;
    e->truth = op == "!";
    return e;
}

expr_ptr make_binary(const std::string &op, expr_ptr a, expr_ptr b)
{
    expr_ptr e = make(E_BINARY, op, binary_type(op, a->type, b->type), binary_range(op, a, b), {a, b});
    e->cls = C_NONE;
    e->truth = is_comparison(op) || op == "&&" || op == "||";
    bool bitwise = op == "&" || op == "|" || op == "^";
    if (bitwise && !(is_const(a) && is_const(b)))
        e->cls = fits(a, C_U) && fits(b, C_U) ? C_U : fits(a, C_S) && fits(b, C_S) ? C_S : C_NONE;
    return e;
}

// The unsigned type of t's width.
dt_type unsigned_of(dt_type t)
{
    return dt_make(dt_bits(t), false);
}

// ---------------------------------------------------------------------------
// the generator
// ---------------------------------------------------------------------------
struct dt_gen {
    dt_rng rng;
    dt_tree tree;                     // the program made
    std::vector<dt_var> &vars = tree.vars;
    std::vector<dt_func> &funcs = tree.funcs;
    int sum_var = -1;                 // fsum
    std::vector<int> main_counters;   // i0, i1: one per loop level

    // the function being made (-1: main)
    int fn = -1;
    int nest = 0;                     // if and loop statements around
    int loops = 0;                    // loops around
    int down_loops = 0;               // loops counting down made so far
    int product_loops = 0;            // loops made so far (every other stores a product of its counter)
    std::set<int> live_counters;      // counters of the loops around: readable, never written
    std::set<int> unset;              // locals not yet given a value: neither read nor written

    // the full expression being made
    std::set<int> reads, writes;
    int dest = -1;                    // the statement's own target: may be read, not written inside
    bool pure = false;                // no side effects (loop bounds, evaluated again and again)
    bool no_calls = false;            // no calls (fsum's update)
    // sizes of the program: smaller for chips of a few dozen bytes of RAM
    int input_count = ::input_count;
    int result_count = ::result_count;
    int max_depth = ::max_depth;
    int max_nest = ::max_nest;
    bool small = false;
    bool wide = true;                 // variables of every type (else a byte program)
    // the constructs of a share of the seeds, drawn apart (see
    // difftest_generate): global bits, an interrupt function
    bool bits = false;
    bool interrupt = false;
    // bit parameters and bit autos in the functions
    bool bit_locals = false;
    // every other loop stores a product of its counter by a constant
    bool loop_products = false;
    bool nested_calls = false;        // calls of a function among its own call's arguments
    // globals of first value 0 left to the start-up code's clearing, chosen
    // by a stream of their own (null: every one assigned at main's start)
    dt_rng *zero_start = nullptr;
    // a chain of functions each calling the one before (and no other calls),
    // deeper than the hardware stack, main calling the last
    bool deep = false;
    std::vector<int> bit_vars;
    int copy_var = -1;                // the byte main copies the bits into
    bool in_isr = false;              // the interrupt's body is being made
    std::vector<int> isr_counters;
    std::set<int> shared;             // functions the interrupt may call too

    // a global bit, or a function's bit parameter or auto
    bool is_bit(int v) const { return vars[v].role == R_BIT || vars[v].bit; }

    int add_var(const std::string &name, dt_type t, dt_role role, int owner)
    {
        vars.push_back({name, t, role, owner});
        vars.back().spelling = spelling(t);
        return (int)vars.size() - 1;
    }
    dt_type byte_type() { return rng.chance(50) ? T_UC : T_SC; }
    template <class T> T pick(const std::vector<T> &v) { return v[rng.below((unsigned)v.size())]; }

    // The type of a variable, parameter or function result: in a wide
    // program all of them, 32 and 24 bits rarer in a small one.
    dt_type var_type()
    {
        if (!wide)
            return byte_type();
        unsigned r = rng.below(100), s = rng.below(2);
        if (r < (small ? 40u : 30u))
            return s ? T_SC : T_UC;
        if (r < (small ? 75u : 60u))
            return s ? T_INT : T_UINT;
        if (r < (small ? 88u : 75u))
            return s ? T_S24 : T_U24;
        return s ? T_LONG : T_ULONG;
    }

    // Any type, for casts and constants.
    dt_type any_type()
    {
        if (!wide)
            return pick(std::vector<dt_type>{T_UC, T_SC, T_INT});
        return (dt_type)rng.below(T_KINDS);
    }

    // Other ways to name a type in a declaration or cast (empty: its own
    // name).
    std::string spelling(dt_type t)
    {
        if (!rng.chance(25))
            return "";
        switch (t) {
        case T_INT: return pick(std::vector<std::string>{"short", "signed int", "short int", "signed"});
        case T_UINT: return pick(std::vector<std::string>{"unsigned short", "unsigned", "unsigned short int"});
        case T_LONG: return pick(std::vector<std::string>{"long int", "signed long"});
        case T_ULONG: return "unsigned long int";
        case T_S24: return "signed short long";
        default: return "";
        }
    }

    // A full expression begins: nothing read or written in it yet.
    void begin_expression()
    {
        reads.clear();
        writes.clear();
        dest = -1;
        pure = false;
        no_calls = false;
    }

    // What the expression may read: globals (main's loop counters only in
    // their loops, fsum never) and the function's own variables.
    std::vector<int> readable(dt_class want)
    {
        std::vector<int> out;
        for (int v = 0; v < (int)vars.size(); v++) {
            const dt_var &d = vars[v];
            if (d.owner != -1 && d.owner != fn)
                continue;
            // each side reads its own globals; a function the interrupt
            // shares with main none at all
            if (d.owner == -1 && (d.isr != in_isr || shared.count(fn) || d.role == R_COPY || d.role == R_TICKS))
                continue;
            if (d.role == R_SUM || writes.count(v) || unset.count(v))
                continue;
            if (d.role == R_COUNTER && !live_counters.count(v))
                continue;
            if (want != C_NONE && class_of(d.type) != want)
                continue;
            out.push_back(v);
        }
        return out;
    }

    // What a statement or side effect may write: main writes the inputs and
    // results, a function its parameters and non-counter locals.
    std::vector<int> writable(dt_class want, bool inner)
    {
        std::vector<int> out;
        for (int v = 0; v < (int)vars.size(); v++) {
            const dt_var &d = vars[v];
            bool mine = fn == -1 ? d.owner == -1 && (d.role == R_INPUT || d.role == R_RESULT || d.role == R_BIT) &&
                                       d.isr == in_isr
                                 : d.owner == fn && (d.role == R_PARAM || d.role == R_LOCAL);
            if (!mine || unset.count(v) || (want != C_NONE && class_of(d.type) != want))
                continue;
            if (inner && (reads.count(v) || writes.count(v) || v == dest))
                continue;
            if (inner && is_bit(v))   // the value of a bit's assignment is refused (712) inside expressions
                continue;
            out.push_back(v);
        }
        return out;
    }

    // main writes results four times as often as inputs
    int pick_target(const std::vector<int> &c)
    {
        std::vector<int> results;
        for (int v : c)
            if (vars[v].role == R_RESULT)
                results.push_back(v);
        if (!results.empty() && rng.chance(80))
            return pick(results);
        return pick(c);
    }

    expr_ptr read_var(int v)
    {
        reads.insert(v);
        expr_ptr e = make(E_VAR, "", vars[v].type, is_bit(v) ? dt_range{0, 1} : type_range(vars[v].type));
        e->bit = is_bit(v);
        e->var = v;
        return e;
    }

    // A constant of a byte's range: in the class's range (C_NONE: either),
    // an int literal in decimal or hexadecimal, or cast to its type.
    expr_ptr byte_const(dt_class want)
    {
        dt_type t = want == C_U ? T_UC : want == C_S ? T_SC : byte_type();
        long v = dt_convert(t, (long)rng.below(256));
        if (rng.chance(30))
            v = pick(std::vector<long>{0, 1, 2, 7, 127, -1, -128, 128, 255});
        v = dt_convert(t, v);
        unsigned form = rng.below(10);
        if (form < 3)
            return make_cast(t, make_int(v));
        return make_int(v, form < 5);
    }

    // A literal of any width: a value of a random width (or one at the
    // edge of a type), in any base, negated or not, with or without the
    // suffixes; sometimes cast to any type (the only way to write a short
    // long). Its type is what C makes of the text.
    expr_ptr wide_const()
    {
        static const unsigned long edges[] = {0,      1,        2,        0x7F,       0x80,       0xFF,
                                              0x100,  0x7FFF,   0x8000,   0xFFFF,     0x10000,    0x7FFFFF,
                                              0x800000, 0xFFFFFF, 0x1000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        unsigned long m;
        if (rng.chance(35))
            m = edges[rng.below(sizeof edges / sizeof edges[0])];
        else {
            int bits = pick(std::vector<int>{8, 16, 24, 32});
            m = (unsigned long)(rng.next() & ((1UL << bits) - 1));
        }
        unsigned r = rng.below(100);
        int base = r < 55 ? 10 : r < 95 ? 16 : 8;
        bool u = false, l = false;
        r = rng.below(100);
        if (r < 20)
            u = true;
        else if (r < 40)
            l = true;
        else if (r < 55)
            u = l = true;
        if (base == 10 && !u && m > 0x7FFFFFFF)   // a decimal past long has no type here
            u = true;
        std::string suffix;
        if (u && l)
            suffix = pick(std::vector<std::string>{"ul", "UL", "lu", "LU", "uL", "Lu"});
        else if (u)
            suffix = rng.chance(50) ? "u" : "U";
        else if (l)
            suffix = rng.chance(50) ? "l" : "L";
        expr_ptr e = make_literal(m, base, rng.chance(25), u, l, suffix);
        if (rng.chance(25)) {
            dt_type t = rng.chance(50) ? pick(std::vector<dt_type>{T_S24, T_U24}) : any_type();
            e = make_cast(t, e, spelling(t));
        }
        return e;
    }

    expr_ptr gen_const(dt_class want)
    {
        if (want != C_NONE || !wide || rng.chance(30))
            return byte_const(want);
        return wide_const();
    }

    expr_ptr gen_leaf(dt_class want)
    {
        std::vector<int> c = readable(want);
        if (!c.empty() && rng.chance(75))
            return read_var(pick(c));
        return gen_const(want);
    }

    // A call of a function made before (in main: any), its arguments made
    // as full conversions to the parameters' types.
    expr_ptr gen_call(int depth, dt_class want)
    {
        if (no_calls || deep)   // a deep chain's calls are its own: the run stays short
            return nullptr;
        std::vector<int> c;
        int limit = fn == -1 ? (int)funcs.size() : fn;
        bool only_shared = in_isr || shared.count(fn);
        for (int f = 0; f < limit; f++) {
            if (only_shared && !shared.count(f))
                continue;
            bool clash = false;
            for (int g : funcs[f].reads)
                clash |= writes.count(g) > 0;
            if (!clash && (want == C_NONE || class_of(funcs[f].ret) == want))
                c.push_back(f);
        }
        if (c.empty())
            return nullptr;
        int f = pick(c);
        expr_ptr e = call_of(f, depth);
        // where asked for, now and then an argument is another call of f
        // itself: its value comes back where the first argument goes, or
        // goes to another
        for (size_t i = 0; nested_calls && i < e->kids.size() && depth + 2 < max_depth; i++)
            if (rng.chance(30))
                e->kids[i] = call_of(f, depth + 1);
        return e;
    }

    expr_ptr call_of(int f, int depth)
    {
        reads.insert(funcs[f].reads.begin(), funcs[f].reads.end());
        expr_ptr e = make(E_CALL, "", funcs[f].ret, type_range(funcs[f].ret));
        e->fn = f;
        for (size_t i = 0; i < funcs[f].params.size(); i++)
            e->kids.push_back(gen_low(depth + 1));
        return e;
    }

    expr_ptr make_incdec(int v)
    {
        expr_ptr e = make(E_INCDEC, rng.chance(50) ? "++" : "--", vars[v].type, type_range(vars[v].type));
        e->var = v;
        e->prefix = rng.chance(50);
        return e;
    }

    // A side effect on a variable: (v = e), (v op= e), v++, --v ...
    expr_ptr gen_effect(int depth, dt_class want)
    {
        if (pure)
            return nullptr;
        std::vector<int> c = writable(want, true);
        if (c.empty())
            return nullptr;
        int v = pick_target(c);
        writes.insert(v);
        unsigned r = rng.below(10);
        bool bit = is_bit(v);   // no ++ or -- of a bit
        if (r < 4 || (bit && r >= 7)) {
            expr_ptr rhs = gen_low(depth + 1);
            expr_ptr e = make(E_ASSIGN, "=", vars[v].type, bit ? dt_range{0, 1} : type_range(vars[v].type), {rhs});
            e->var = v;
            e->bit = bit;
            return e;
        }
        if (r < 7)
            return gen_compound(v, depth);
        return make_incdec(v);
    }

    // A shift count: e & m, m one less than a power of two below the
    // promoted width (byte programs: 7).
    expr_ptr gen_count(int depth, int mask = 7)
    {
        return make_binary("&", gen_low(depth + 1), make_int(mask));
    }

    // The widest count mask a shift of a value of type t may take.
    int count_mask(dt_type t)
    {
        int bits = dt_bits(dt_promote(t));
        if (!wide)
            return 7;
        std::vector<int> masks = {7};
        masks.push_back(bits - 1);   // 15, 23, 31
        if (bits == 32)
            masks.push_back(15);
        return pick(masks);
    }

    // A divisor that is never 0: a value with its low bit set.
    expr_ptr gen_divisor(int depth, dt_class c)
    {
        expr_ptr d = c == C_NONE ? gen_low(depth + 1) : gen_byte(depth + 1, c);
        return make_binary("|", d, make_int(1));
    }

    // A narrower type than e's (a byte type when e is int or narrower).
    dt_type narrower(const expr_ptr &e)
    {
        int bits = dt_bits(e->type);
        if (!wide || bits <= 16)
            return byte_type();
        int narrow = 8 * (1 + (int)rng.below((unsigned)bits / 8 - 1));
        return dt_make(narrow, rng.chance(50));
    }

    // The dividend of a / b narrowed while it could be the most negative
    // value of the signed type the division is done in and b could be -1.
    expr_ptr fit_dividend(expr_ptr a, const expr_ptr &b)
    {
        for (;;) {
            dt_type t = dt_common(a->type, b->type);
            if (!dt_signed(t))
                return a;
            dt_range ra = convert_range(a->range, t), rb = convert_range(b->range, t);
            if (ra.lo > dt_min(t) || rb.lo > -1 || rb.hi < -1)
                return a;
            a = make_cast(narrower(a), a);
        }
    }

    // v op= e, e made so that v's promoted value op e stays defined.
    expr_ptr gen_compound(int v, int depth)
    {
        dt_type t = vars[v].type;
        std::vector<std::string> ops = {"+=", "-=", "&=", "|=", "^="};
        if (is_bit(v)) {   // a bit takes only these, of an operand without side effects (else 712)
            bool was = pure;
            pure = true;
            expr_ptr rhs = gen_low(depth + 1);
            pure = was;
            expr_ptr e = make(E_COMPOUND, pick(std::vector<std::string>{"&=", "|=", "^="}), t, {0, 1}, {rhs});
            e->var = v;
            e->bit = true;
            return e;
        }
        if (!dt_signed(t))   // a negative value shifted left is undefined
            ops.push_back("<<=");
        ops.push_back(">>=");
        ops.insert(ops.end(), {"*=", "/=", "%="});
        std::string op = pick(ops);
        expr_ptr rhs;
        if (op == "/=" || op == "%=") {
            dt_class c = class_of(t);
            if (c == C_NONE || (wide && rng.chance(40)))
                c = C_NONE;
            else if (rng.chance(50))
                c = c == C_U ? C_S : C_U;
            rhs = gen_divisor(depth, c);
            // v could be its type's most negative value: a divisor of -1
            // is kept out by taking the divisor's low byte (odd, so not 0)
            dt_type w = dt_common(t, rhs->type);
            if (dt_signed(w) && dt_bits(w) == dt_bits(t) && inside({-1, -1}, convert_range(rhs->range, w)))
                rhs = make_cast(T_UC, rhs);
        } else if (op == "<<=") {
            // an unsigned char is promoted to int: 255 << 7 still fits
            rhs = gen_count(depth, t == T_UC ? 7 : count_mask(t));
        } else if (op == ">>=") {
            rhs = gen_count(depth, count_mask(t));
        } else {
            rhs = fit_operand(op, t, gen_low(depth + 1));
        }
        expr_ptr e = make(E_COMPOUND, op, t, type_range(t), {rhs});
        e->var = v;
        return e;
    }

    // The right side of v op= e narrowed while v's promoted value op e
    // could leave a signed type; for a variable of int or wider (whose
    // whole range it could take) done in the unsigned type instead.
    expr_ptr fit_operand(const std::string &op, dt_type t, expr_ptr rhs)
    {
        std::string bare = op.substr(0, 1);
        expr_ptr var = make(E_VAR, "", t, type_range(t));
        while (overflows(bare, var, rhs)) {
            dt_type w = binary_type(bare, t, rhs->type);
            if (dt_bits(t) >= 16 && dt_bits(w) >= dt_bits(t))
                return make_cast(unsigned_of(w), rhs);
            if (!inside(rhs->range, byte_values) || dt_bits(rhs->type) > 16)
                rhs = make_cast(narrower(rhs), rhs);
            else
                rhs = make_cast(rng.chance(50) && bare != "*" ? T_UC : T_SC, rhs);
        }
        return rhs;
    }

    // + - *: operands narrowed while the result could leave its signed
    // type, or (wide programs) the operation done in the unsigned type of
    // its width and converted back.
    expr_ptr gen_arith(std::string op, int depth)
    {
        expr_ptr a = gen_low(depth + 1), b = gen_low(depth + 1);
        while (overflows(op, a, b)) {
            dt_type t = binary_type(op, a->type, b->type);
            if (wide && rng.chance(35)) {
                a = make_cast(unsigned_of(t), a);
                return make_cast(t, make_binary(op, a, b));
            }
            auto mag = [&](const expr_ptr &x) {
                dt_range r = convert_range(x->range, t);
                return std::max(-r.lo, r.hi);
            };
            expr_ptr &big = mag(a) >= mag(b) ? a : b;
            expr_ptr &other = &big == &a ? b : a;
            if (!inside(big->range, byte_values))
                big = make_cast(narrower(big), big);
            else if (!inside(other->range, byte_values))
                other = make_cast(narrower(other), other);
            else
                (big->range.hi > 127 ? big : other) = make_cast(T_SC, big->range.hi > 127 ? big : other);
        }
        return make_binary(op, a, b);
    }

    // Operands of / % >> and comparisons: in a byte program a byte of the
    // class; in a wide one often any value.
    expr_ptr gen_operand(int depth, dt_class c)
    {
        if (wide && rng.chance(60))
            return gen_low(depth + 1);
        return gen_byte(depth + 1, c);
    }

    expr_ptr gen_comparison(int depth)
    {
        static const char *ops[] = {"==", "!=", "<", "<=", ">", ">="};
        dt_class c = rng.chance(50) ? C_U : C_S;
        std::string op = ops[rng.below(6)];
        expr_ptr a = gen_operand(depth, c);
        expr_ptr b = gen_operand(depth, c);
        return make_binary(op, a, b);
    }

    // x << (e & m): x never negative, m small enough that the result stays
    // in a signed type.
    expr_ptr gen_shift_left(int depth)
    {
        if (!wide) {
            expr_ptr a = rng.chance(50) ? gen_byte(depth + 1, C_U) : make_cast(T_UC, gen_low(depth + 1));
            return make_binary("<<", a, gen_count(depth));
        }
        expr_ptr a = gen_low(depth + 1);
        dt_type t = dt_promote(a->type);
        if (dt_signed(t) && a->range.lo < 0)
            a = rng.chance(50) ? make_cast(T_UC, a) : make_cast(unsigned_of(t), a);
        t = dt_promote(a->type);
        int mask = count_mask(t);
        if (dt_signed(t)) {
            mask = 0;
            for (int m : {1, 3, 7, 15, 31})
                if (m < dt_bits(t) && ((__int128)a->range.hi << m) <= dt_max(t))
                    mask = m;
            if (mask == 0) {
                a = make_cast(unsigned_of(t), a);
                mask = count_mask(t);
            }
        }
        return make_binary("<<", a, gen_count(depth, mask));
    }

    // An expression of any type (in a byte program: mostly the low byte of
    // it counts).
    expr_ptr gen_low(int depth)
    {
        if (depth >= max_depth)
            return gen_leaf(C_NONE);
        expr_ptr e;
        unsigned r = rng.below(100);
        if (r < 10)
            e = gen_leaf(C_NONE);
        else if (r < 14)
            e = gen_const(C_NONE);
        else if (r < 22)
            e = gen_call(depth, C_NONE);
        else if (r < 40)
            e = gen_arith(pick(std::vector<std::string>{"+", "-", "*"}), depth);
        else if (r < 49) {
            // one random draw a statement: the order C++ evaluates
            // arguments in differs between builds
            std::string op = pick(std::vector<std::string>{"&", "|", "^"});
            expr_ptr a = gen_low(depth + 1);
            e = make_binary(op, a, gen_low(depth + 1));
        }
        else if (r < 54) {
            expr_ptr a = gen_low(depth + 1);
            dt_type t = dt_promote(a->type);
            bool edge = dt_signed(t) && convert_range(a->range, t).lo == dt_min(t);
            if (edge && rng.chance(50)) {
                a = make_cast(wide ? narrower(a) : byte_type(), a);
                edge = false;
            }
            e = make_unary(edge ? "~" : pick(std::vector<std::string>{"-", "~"}), a);
        } else if (r < 57)
            e = make_unary("!", gen_truth(depth + 1));
        else if (r < 61)
            e = gen_shift_left(depth);
        else if (r < 65) {
            expr_ptr a = gen_operand(depth, rng.chance(50) ? C_U : C_S);
            e = make_binary(">>", a, gen_count(depth, count_mask(a->type)));
        } else if (r < 71) {
            dt_class c = rng.chance(50) ? C_U : C_S;
            expr_ptr a = gen_operand(depth, c);
            expr_ptr d = gen_divisor(depth, wide && rng.chance(60) ? C_NONE : c);
            std::string op = rng.chance(50) ? "/" : "%";
            e = make_binary(op, fit_dividend(a, d), d);
        } else if (r < 79)
            e = gen_comparison(depth);
        else if (r < 83)
            e = gen_logic(depth);
        else if (r < 87)
            e = gen_conditional(depth);
        else if (r < 93)
            e = gen_effect(depth, C_NONE);
        else if (r >= 93) {
            dt_type t = any_type();
            expr_ptr a = gen_low(depth + 1);
            e = make_cast(t, a, spelling(t));
        }
        return e ? e : gen_leaf(C_NONE);
    }

    // c ? a : b, of the arms' common type.
    expr_ptr gen_conditional(int depth)
    {
        expr_ptr c = gen_truth(depth + 1);
        expr_ptr a = gen_low(depth + 1);
        expr_ptr b = gen_low(depth + 1);
        dt_type t = dt_common(a->type, b->type);
        dt_range ra = convert_range(a->range, t), rb = convert_range(b->range, t);
        dt_range r = {std::min(ra.lo, rb.lo), std::max(ra.hi, rb.hi)};
        expr_ptr e = make(E_COND, "?:", t, r, {c, a, b});
        e->cls = C_NONE;
        return e;
    }

    // An expression the code generator sees as one byte of class c.
    expr_ptr gen_byte(int depth, dt_class c)
    {
        if (depth >= max_depth)
            return gen_leaf(c);
        dt_type t = c == C_U ? T_UC : T_SC;
        expr_ptr e;
        unsigned r = rng.below(100);
        if (r < 35)
            e = gen_leaf(c);
        else if (r < 45)
            e = gen_const(c);
        else if (r < 57)
            e = gen_call(depth, c);
        else if (r < 72)
            e = make_cast(t, gen_low(depth + 1));
        else if (r < 84) {
            expr_ptr a = gen_byte(depth + 1, c);
            expr_ptr b = is_const(a) ? gen_leaf(c) : gen_byte(depth + 1, c);
            e = make_binary(pick(std::vector<std::string>{"&", "|", "^"}), a, b);
            if (e->cls != c)   // two constants: the parser folds them to an int
                e = make_cast(t, e);
        } else if (r < 90) {
            expr_ptr a = gen_byte(depth + 1, c);
            e = is_const(a) ? a : make_cast(T_INT, a);
        } else
            e = gen_effect(depth, c);
        return e ? e : gen_leaf(c);
    }

    // A value tested against zero.
    expr_ptr gen_truth(int depth)
    {
        if (depth >= max_depth)
            return gen_leaf(wide ? C_NONE : rng.chance(50) ? C_U : C_S);
        unsigned r = rng.below(100);
        if (wide && r < 15)
            return gen_low(depth);
        if (r < 45)
            return gen_byte(depth, rng.chance(50) ? C_U : C_S);
        if (r < 80)
            return gen_comparison(depth);
        if (r < 90)
            return make_unary("!", gen_truth(depth + 1));
        return gen_logic(depth);
    }

    expr_ptr gen_logic(int depth)
    {
        std::string op = rng.chance(50) ? "&&" : "||";
        expr_ptr a = gen_truth(depth + 1);
        expr_ptr b = gen_truth(depth + 1);
        return make_binary(op, a, b);
    }

    // ---- statements
    dt_stmt expression_statement(expr_ptr e)
    {
        dt_stmt s;
        s.kind = S_EXPR;
        s.e = e;
        return s;
    }

    // v = e; v op= e; v++; f(...);  in main or a function
    dt_stmt gen_simple()
    {
        begin_expression();
        unsigned r = rng.below(100);
        std::vector<int> targets = writable(C_NONE, false);
        if (r < 8) {
            if (expr_ptr call = gen_call(0, C_NONE))
                return expression_statement(call);
        }
        if (fn != -1 && r < 16 && !shared.count(fn)) {   // fsum += e: a side effect of calls
            no_calls = true;
            dest = sum_var;
            std::string op = rng.chance(50) ? "+=" : "-=";
            dt_type t = vars[sum_var].type;
            expr_ptr e = make(E_COMPOUND, op, t, type_range(t), {fit_operand(op, t, gen_low(1))});
            e->var = sum_var;
            return expression_statement(e);
        }
        int v = pick_target(targets);
        dest = v;
        if (r < 28 && !is_bit(v))
            return expression_statement(make_incdec(v));
        if (r < 50)
            return expression_statement(gen_compound(v, 0));
        expr_ptr rhs = gen_low(0);
        expr_ptr e = make(E_ASSIGN, "=", vars[v].type, type_range(vars[v].type), {rhs});
        e->var = v;
        return expression_statement(e);
    }

    std::vector<dt_stmt> gen_block(int count)
    {
        std::vector<dt_stmt> out;
        for (int i = 0; i < count; i++)
            out.push_back(gen_statement());
        return out;
    }

    dt_stmt gen_if()
    {
        dt_stmt s;
        s.kind = S_IF;
        begin_expression();
        s.e = gen_truth(0);
        nest++;
        s.body = gen_block(1 + (int)rng.below(3));
        if (fn != -1 && rng.chance(25))   // an early return
            s.body.push_back(gen_return());
        if (rng.chance(50))
            s.other = gen_block(1 + (int)rng.below(2));
        nest--;
        return s;
    }

    dt_stmt gen_return()
    {
        begin_expression();
        dt_stmt ret;
        ret.kind = S_RETURN;
        ret.e = gen_low(0);
        return ret;
    }

    // The targets a loop's product of its counter may take: what the loop
    // may write but bits.
    std::vector<int> product_targets()
    {
        std::vector<int> out = writable(C_NONE, false);
        out.erase(std::remove_if(out.begin(), out.end(), [&](int v) { return is_bit(v); }), out.end());
        return out;
    }

    dt_stmt gen_loop()
    {
        dt_stmt s;
        s.kind = S_LOOP;
        s.form = (dt_loop_form)rng.below(4);
        if (s.form == L_DOWN) {
            // every second and third loop that counts down counts in its
            // test instead (c--, --c): taken in turn, not drawn, so that
            // the random stream, and with it the rest of every seed's
            // program, stays as it was
            int turn = down_loops++ % 3;
            s.form = turn == 1 ? L_POSTDEC : turn == 2 ? L_PREDEC : L_DOWN;
        }
        s.counter = fn == -1 ? main_counters[loops] : funcs[fn].counter;
        begin_expression();
        if (s.form == L_DOWN || s.form == L_POSTDEC || s.form == L_PREDEC) {
            s.e = make_binary("&", gen_low(1), make_int(7));
        } else {
            // the bound is evaluated again on every trip: no side effects
            pure = true;
            long n = 1 + rng.below(7);
            if (rng.chance(40))
                s.e = make_int(n);
            else
                s.e = make_binary("&", wide && rng.chance(40) ? gen_low(1) : gen_byte(1, C_U), make_int(7));
        }
        nest++;
        loops++;
        live_counters.insert(s.counter);
        s.body = gen_block(1 + (int)rng.below(3));
        // every other loop stores its counter times a constant plus one
        // too: taken in turn, not drawn, as above
        if (loop_products && product_loops++ % 2 == 0)
            if (std::vector<int> to = product_targets(); !to.empty()) {
                int v = to[(size_t)product_loops % to.size()];
                static const long factors[] = {3, 5, 7, 9, 10, 13, 24, 100};
                long c = factors[product_loops % 8], d = (long)(product_loops % 5) * 7 - 14;
                begin_expression();
                dest = v;
                expr_ptr rhs = make_binary("+", make_binary("*", read_var(s.counter), make_int(c)), make_int(d));
                expr_ptr e = make(E_ASSIGN, "=", vars[v].type, type_range(vars[v].type), {rhs});
                e->var = v;
                s.body.push_back(expression_statement(e));
            }
        live_counters.erase(s.counter);
        loops--;
        nest--;
        return s;
    }

    // How a case label writes the value y of the selector's type: in
    // decimal or hexadecimal, or as a value that converts to it (a cast,
    // and for unsigned long a negative int).
    std::string label_text(dt_type w, long y)
    {
        long span = 1L << dt_bits(w);
        const char *name = dt_type_name(w);
        char buf[80];
        unsigned r = rng.below(10);
        if (!dt_signed(w) && y >= span / 2 && r < 4) {
            long other = y - span;
            if (w == T_ULONG && r < 2 && other > -2147483647L)
                snprintf(buf, sizeof buf, "%ld", other);
            else
                snprintf(buf, sizeof buf, "(%s)(%ld)", name, other);
        } else if (dt_signed(w) && y < 0 && r < 2 && w != T_INT) {
            snprintf(buf, sizeof buf, "(%s)(0x%lX)", name, y + span);
        } else if (y == -2147483647L - 1) {
            snprintf(buf, sizeof buf, "(-2147483647 - 1)");
        } else if (y >= 0 && (r < 7 || y > 2147483647L)) {
            snprintf(buf, sizeof buf, "0x%lX", y);
        } else {
            snprintf(buf, sizeof buf, "%ld", y);
        }
        return buf;
    }

    // A random value of a selector's type.
    long any_value(dt_type w)
    {
        return dt_convert(w, (long)(rng.next() & 0xFFFFFFFFu));
    }

    // switch (selector) { case ...: ... }: the selector of any of the
    // integer types, a variable or an expression (in the wider types
    // shifted by a constant); labels dense (a run of the values the
    // selector takes) or sparse (with values far outside them), in arms of
    // one or two labels, with or without a default, each arm ending in a
    // break or falling into the next; under no pragma or one of two kinds.
    dt_stmt gen_switch()
    {
        dt_stmt s;
        s.kind = S_SWITCH;
        begin_expression();
        unsigned which = rng.below(100);
        s.sel = which < 25 ? T_UC : which < 45 ? T_SC : which < 60 ? T_INT : (dt_type)(T_UINT + rng.below(5));
        bool counter = false;
        if (dt_bits(s.sel) == 8) {
            dt_class c = s.sel == T_UC ? C_U : C_S;
            std::vector<int> vars = readable(c), counters;
            for (int v : vars)
                if (vars_role(v) == R_COUNTER)
                    counters.push_back(v);
            unsigned r = rng.below(10);
            if (!counters.empty() && r < 4) {
                s.e = read_var(pick(counters));
                counter = true;
            } else if (!vars.empty() && r < 6) {
                s.e = read_var(pick(vars));
            } else if (r < 8) {
                s.e = gen_byte(1, c);
            } else {
                s.e = gen_low(1);
            }
            // a bit is no selector: one is cast to a byte
            s.plain = s.e->type == (c == C_U ? T_UC : T_SC) && s.e->kind != E_CONST && !s.e->bit;
        } else {
            std::vector<int> same;
            for (int v : readable(C_NONE))
                if (vars[v].type == s.sel)
                    same.push_back(v);
            unsigned r = rng.below(10);
            if (!same.empty() && rng.chance(30))
                s.e = read_var(pick(same));
            else if (r < 3)
                s.e = gen_low(1);
            else if (r < 7) {
                long m = pick(std::vector<long>{3, 7, 15});
                s.e = make_binary("&", gen_low(1), make_int(m));
            } else
                s.e = gen_byte(1, rng.chance(50) ? C_U : C_S);
            // a bare byte-typed selector keeps its byte type (the code
            // generator refuses labels outside it, 696): only a selector of
            // the switch's own type is bare
            s.plain = s.e->type == s.sel && rng.chance(50);
            if (!s.plain && rng.chance(s.sel == T_INT ? 25 : 50)) {
                s.sel_op = rng.chance(60) ? "+" : "^";
                dt_range er = convert_range(s.e->range, s.sel);
                if (s.sel_op == "^" || !dt_signed(s.sel))
                    s.sel_k = any_value(s.sel);
                else {   // a signed sum stays in its type
                    long lo = std::max(dt_min(s.sel) - er.lo, dt_min(s.sel));
                    long hi = std::min(dt_max(s.sel) - er.hi, dt_max(s.sel));
                    s.sel_k = lo > hi ? 0 : lo + (long)(rng.next() % (unsigned long)(hi - lo + 1));
                }
            }
        }
        // values of the core that labels are taken near
        dt_range window = counter ? dt_range{0, 8} : s.e->range;
        if (window.hi - window.lo > 40) {
            window.lo += (long)(rng.next() % (unsigned long)(window.hi - window.lo - 40));
            window.hi = window.lo + 40;
        }
        // the selector's value for a value of the core
        auto value_of = [&](long x) {
            long v = dt_convert(s.sel, x);
            if (s.sel_op.empty())
                return v;
            long k = dt_convert(s.sel, s.sel_k);
            return dt_convert(s.sel, s.sel_op == "+" ? v + k : v ^ k);
        };
        int n = 1 + (int)rng.below(small ? 4 : 8);
        std::vector<long> labels;
        std::set<long> taken;
        auto add_label = [&](long y) {
            if (taken.insert(y).second)
                labels.push_back(y);
        };
        if (rng.chance(50)) {   // dense: a run of the core's values
            long x = window.lo + (long)rng.below((unsigned)(window.hi - window.lo + 1));
            for (int i = 0; i < n; i++)
                add_label(value_of(x + i - (rng.chance(20) ? 1 : 0)));
        } else {
            for (int i = 0; i < n; i++)
                add_label(rng.chance(25) ? any_value(s.sel)
                                         : value_of(window.lo + (long)rng.below((unsigned)(window.hi - window.lo + 1))));
        }
        if (rng.chance(30))
            for (size_t i = labels.size(); i > 1; i--)
                std::swap(labels[i - 1], labels[rng.below((unsigned)i)]);
        long low = *std::min_element(labels.begin(), labels.end());
        long high = *std::max_element(labels.begin(), labels.end());
        unsigned kind = rng.below(100);
        // a table of more than 64 values would crowd the page
        if (kind < 25 && (high - low < 64 || high - low > 256))
            s.pragma = "direct";
        else if (kind < 40)
            s.pragma = "simple";
        // the arms, and where the default goes
        std::vector<dt_stmt> arms;
        for (size_t i = 0; i < labels.size();) {
            dt_stmt arm;
            arm.kind = S_CASE;
            size_t take = rng.chance(30) && i + 1 < labels.size() ? 2 : 1;
            for (size_t k = 0; k < take; k++, i++) {
                arm.labels.push_back(labels[i]);
                arm.label_text.push_back(label_text(s.sel, labels[i]));
            }
            arms.push_back(arm);
        }
        if (rng.chance(60)) {
            size_t at = rng.below((unsigned)arms.size() + 1);
            if (at < arms.size() && rng.chance(40))
                arms[at].is_default = true;
            else {
                dt_stmt arm;
                arm.kind = S_CASE;
                arm.is_default = true;
                arms.insert(arms.begin() + (long)at, arm);
            }
        }
        nest++;
        for (size_t i = 0; i < arms.size(); i++) {
            dt_stmt &arm = arms[i];
            int count = rng.chance(60) ? 1 : rng.chance(50) ? 0 : 2;
            arm.body = gen_block(count);
            if (fn != -1 && rng.chance(15))
                arm.body.push_back(gen_return());
            else
                arm.brk = rng.chance(i + 1 == arms.size() ? 50 : 75);
        }
        if (arms.back().body.empty())   // a label needs a statement after it
            arms.back().brk = true;
        nest--;
        s.body = arms;
        return s;
    }

    dt_role vars_role(int v) { return vars[v].role; }

    // A statement on a bit (main's global bits, or a function's own bit
    // parameters and autos): toggled (b = !b, b ^= 1, b = b ? 0 : 1, b =
    // ~b: the complement of a bit is its negation), set to another bit or
    // its negation, to a truth value or a constant, &= or |= one; a bit
    // tested by an if, or counted into a byte. The bits are targets and
    // operands of the other statements too, in all a bit takes (no ++ --,
    // no arithmetic assignment, no minus, no switch on one).
    dt_stmt gen_bit_statement(const std::vector<int> &bits)
    {
        begin_expression();
        int b = pick(bits);
        auto assign = [&](expr_ptr rhs) {
            expr_ptr e = make(E_ASSIGN, "=", T_UC, {0, 1}, {rhs});
            e->var = b;
            return expression_statement(e);
        };
        dest = b;
        switch (rng.below(10)) {
        case 0: return assign(make_unary("!", read_var(b)));
        case 1: {
            expr_ptr e = make(E_COMPOUND, "^=", T_UC, {0, 1}, {make_int(1)});
            e->var = b;
            return expression_statement(e);
        }
        case 2: return assign(make_unary("~", read_var(b)));
        case 3: {
            expr_ptr c = read_var(b), yes = make_int(0), no = make_int(1);
            expr_ptr e = make(E_COND, "?:", T_INT, {0, 1}, {c, yes, no});
            return assign(e);
        }
        case 4: {
            int o = pick(bits);
            return assign(rng.chance(50) ? read_var(o) : make_unary("!", read_var(o)));
        }
        case 5: return assign(rng.chance(60) ? gen_comparison(1) : gen_logic(1));
        case 6: return assign(make_int(rng.below(2)));
        case 7: {   // b &= t, b |= t
            std::string op = rng.chance(50) ? "&=" : "|=";
            pure = true;
            expr_ptr e = make(E_COMPOUND, op, T_UC, {0, 1}, {gen_truth(1)});
            e->var = b;
            return expression_statement(e);
        }
        case 8:
            if (nest < max_nest) {
                dt_stmt s = gen_if();
                begin_expression();
                s.e = rng.chance(60) ? read_var(b) : make_unary("!", read_var(b));
                return s;
            }
            [[fallthrough]];
        default: {   // counted: n += b
            std::vector<int> c = writable(C_NONE, false);
            c.erase(std::remove_if(c.begin(), c.end(), [&](int v) { return is_bit(v); }), c.end());
            int n = pick_target(c);
            dest = n;
            expr_ptr e = make(E_COMPOUND, "+=", vars[n].type, type_range(vars[n].type), {read_var(b)});
            e->var = n;
            return expression_statement(e);
        }
        }
    }

    dt_stmt gen_statement()
    {
        if (!bit_vars.empty() && fn == -1 && !in_isr && rng.chance(15))
            return gen_bit_statement(bit_vars);
        if (bit_locals && fn != -1) {
            std::vector<int> own;
            for (int v = 0; v < (int)vars.size(); v++)
                if (vars[v].owner == fn && vars[v].bit && !unset.count(v))
                    own.push_back(v);
            if (!own.empty() && rng.chance(15))
                return gen_bit_statement(own);
        }
        unsigned r = rng.below(100);
        int loop_levels = fn == -1 ? (int)main_counters.size() : 1;
        if (nest < max_nest && r < 12)
            return gen_if();
        if (nest < max_nest && loops < loop_levels && r < 22)
            return gen_loop();
        if (nest < max_nest && r >= 22 && r < 30)
            return gen_switch();
        return gen_simple();
    }

    // ---- the program
    // A byte program: inputs of both byte types; a wide one: inputs of
    // any type. Results of any type the program has.
    void gen_globals()
    {
        if (wide) {
            for (int i = 0; i < input_count; i++)
                add_var(numbered("v", i), var_type(), R_INPUT, -1);
        } else {
            for (int i = 0; i < input_count; i++)
                add_var(numbered("u", i), T_UC, R_INPUT, -1);
            for (int i = 0; i < input_count; i++)
                add_var(numbered("s", i), T_SC, R_INPUT, -1);
        }
        for (int i = 0; i < result_count; i++)
            add_var(numbered("r", i), var_type(), R_RESULT, -1);
        for (int i = 0; i < max_nest; i++)
            main_counters.push_back(add_var(numbered("i", i), T_UC, R_COUNTER, -1));
        dt_type sum = wide ? pick(std::vector<dt_type>{T_UC, T_UINT, T_U24, T_ULONG}) : T_UC;
        sum_var = add_var("fsum", sum, R_SUM, -1);
    }

    // The globals of the share's constructs: bits (some static) and the
    // byte main copies them into; the interrupt's inputs, results, loop
    // counters and count.
    void gen_extra_globals()
    {
        if (bits) {
            int n = 2 + (int)rng.below(4);
            for (int i = 0; i < n; i++) {
                bit_vars.push_back(add_var(numbered("b", i), T_UC, R_BIT, -1));
                vars.back().is_static = rng.chance(30);
            }
            copy_var = add_var("rbits", T_UC, R_COPY, -1);
        }
        if (!interrupt)
            return;
        int first = (int)vars.size();
        for (int i = 0; i < (small ? 2 : 4); i++)
            add_var(numbered("w", i), var_type(), R_INPUT, -1);
        for (int i = 0; i < (small ? 2 : 4); i++)
            add_var(numbered("y", i), var_type(), R_RESULT, -1);
        for (int i = 0; i < max_nest; i++)
            isr_counters.push_back(add_var(numbered("j", i), T_UC, R_COUNTER, -1));
        tree.ticks = add_var("ticks", T_UC, R_TICKS, -1);
        for (int v = first; v < (int)vars.size(); v++)
            vars[v].isr = true;
        tree.interrupt = true;
        tree.bound = 1 + (int)rng.below(5);
        tree.option = rng.below(5);
    }

    // main's last statement copies the bits into a byte, bit k to bit k
    void copy_bits()
    {
        begin_expression();
        expr_ptr all;
        for (size_t k = 0; k < bit_vars.size(); k++) {
            expr_ptr b = read_var(bit_vars[k]);
            if (k)
                b = make_binary("<<", b, make_int((long)k));
            all = all ? make_binary("|", all, b) : b;
        }
        expr_ptr e = make(E_ASSIGN, "=", T_UC, type_range(T_UC), {all});
        e->var = copy_var;
        tree.main_body.push_back(expression_statement(e));
    }

    // Main's call of the last function of a deep chain, its value kept.
    void call_chain_from_main()
    {
        begin_expression();
        int v = pick_target(writable(C_NONE, false));
        dest = v;
        expr_ptr e = make(E_ASSIGN, "=", vars[v].type, type_range(vars[v].type), {call_of((int)funcs.size() - 1, 0)});
        e->var = v;
        tree.main_body.push_back(expression_statement(e));
    }

    // The interrupt's body: its own statements on its own globals, with
    // calls of the shared functions; main calls one of them as well.
    void gen_interrupt()
    {
        std::vector<int> both(shared.begin(), shared.end());
        if (!both.empty()) {
            begin_expression();
            int f = pick(both);
            std::vector<int> targets = writable(C_NONE, false);
            int v = pick_target(targets);
            dest = v;
            expr_ptr e = make(E_ASSIGN, "=", vars[v].type, type_range(vars[v].type), {call_of(f, 0)});
            e->var = v;
            tree.main_body.push_back(expression_statement(e));
        }
        in_isr = true;
        std::swap(main_counters, isr_counters);
        tree.isr_body = gen_block(1 + (int)rng.below(small ? 2 : 4));
        if (!both.empty()) {
            begin_expression();
            int f = pick(both);
            int v = pick_target(writable(C_NONE, false));
            dest = v;
            expr_ptr e = make(E_ASSIGN, "=", vars[v].type, type_range(vars[v].type), {call_of(f, 0)});
            e->var = v;
            tree.isr_body.insert(tree.isr_body.begin() + rng.below((unsigned)tree.isr_body.size() + 1),
                                 expression_statement(e));
        }
        std::swap(main_counters, isr_counters);
        in_isr = false;
    }

    // Globals an expression reads, with those of the functions it calls.
    void collect_reads(const expr_ptr &e, std::set<int> &out)
    {
        if (!e)
            return;
        if ((e->kind == E_VAR || e->kind == E_COMPOUND) && vars[e->var].owner == -1 && e->var != sum_var)
            out.insert(e->var);
        if (e->kind == E_CALL)
            out.insert(funcs[e->fn].reads.begin(), funcs[e->fn].reads.end());
        for (auto &k : e->kids)
            collect_reads(k, out);
    }

    void collect_reads(const std::vector<dt_stmt> &body, std::set<int> &out)
    {
        for (const dt_stmt &s : body) {
            collect_reads(s.e, out);
            collect_reads(s.body, out);
            collect_reads(s.other, out);
        }
    }

    void gen_function(int f)
    {
        dt_func &d = funcs[f];
        fn = f;
        d.name = "f" + std::to_string(f);
        d.ret = var_type();
        // a deep chain's frames are all live at once: small ones
        int np = (int)rng.below(deep ? 2 : 4);
        for (int i = 0; i < np; i++)
            d.params.push_back(add_var(numbered("p", i), var_type(), R_PARAM, f));
        int nl = deep ? 1 : 1 + (int)rng.below(2);
        for (int i = 0; i < nl; i++)
            d.locals.push_back(add_var(numbered("a", i), var_type(), R_LOCAL, f));
        // a bit parameter, last, and a bit auto, set as the others are
        if (bit_locals && rng.chance(60)) {
            d.params.push_back(add_var(numbered("p", np), T_UC, R_PARAM, f));
            vars.back().bit = true;
        }
        if (bit_locals && rng.chance(60)) {
            d.locals.push_back(add_var(numbered("a", nl++), T_UC, R_LOCAL, f));
            vars.back().bit = true;
        }
        d.counter = add_var("k", T_UC, R_COUNTER, f);
        d.locals.push_back(d.counter);
        // every local is set before anything reads it
        unset.insert(d.locals.begin(), d.locals.begin() + nl);
        for (int i = 0; i < nl; i++) {
            begin_expression();
            int v = d.locals[i];
            dest = v;
            // in a deep chain the first local takes the value of the call
            // of the function before
            expr_ptr first = deep && f > 0 && i == 0 ? call_of(f - 1, 1) : gen_low(1);
            expr_ptr e = make(E_ASSIGN, "=", vars[v].type, is_bit(v) ? dt_range{0, 1} : type_range(vars[v].type), {first});
            e->var = v;
            e->bit = is_bit(v);
            unset.erase(v);
            d.body.push_back(expression_statement(e));
        }
        std::vector<dt_stmt> more = gen_block(1 + (int)rng.below(deep ? 2 : 4));
        d.body.insert(d.body.end(), more.begin(), more.end());
        d.body.push_back(gen_return());
        collect_reads(d.body, d.reads);
        fn = -1;
    }

    // A global's first value: a byte program's as before, a wide one's of
    // any width of its type.
    expr_ptr initial_value(const dt_var &d)
    {
        if (d.role == R_BIT)
            return make_int(rng.below(2));
        if (d.role != R_INPUT && d.role != R_RESULT)
            return make_int(0);
        if (!wide || dt_bits(d.type) == 8)
            return make_int(dt_convert(d.type, rng.below(256)));
        long v = dt_convert(d.type, (long)(rng.next() & 0xFFFFFFFFu));
        if (rng.chance(40)) {   // a small value, of a byte or two
            unsigned long mask = rng.chance(50) ? 0xFF : 0xFFFF;
            v = dt_convert(d.type, (long)(int16_t)(rng.next() & mask));
        }
        if (v >= -32767 && v <= 32767 && rng.chance(60))
            return make_int(v, rng.chance(30));
        if (dt_bits(d.type) == 24 || v == -2147483647L - 1)
            return make_cast(d.type, make_literal((unsigned long)v & 0xFFFFFFFFu, 16, false, false, false, ""));
        bool u = !dt_signed(d.type);
        return make_literal((unsigned long)std::labs(v), rng.chance(50) ? 16 : 10, v < 0, u, true, u ? "UL" : "L");
    }

    void gen_program()
    {
        gen_globals();
        gen_extra_globals();
        funcs.resize(small ? 1 : deep ? 9 + rng.below(3) : 2 + rng.below(3));
        for (int f = 0; f < (int)funcs.size(); f++) {
            // one at least; of a chain only its first (the copies would
            // double its frames)
            if (interrupt && (f == 0 || (!deep && rng.chance(50))))
                shared.insert(f);
            gen_function(f);
        }
        for (int v = 0; v < (int)vars.size(); v++) {
            if (vars[v].owner != -1)
                continue;
            expr_ptr first = initial_value(vars[v]);
            if (zero_start && !is_bit(v) && zero_start->chance(50))
                continue;
            expr_ptr e = make(E_ASSIGN, "=", vars[v].type, type_range(vars[v].type), {first});
            e->var = v;
            tree.init.push_back(expression_statement(e));
        }
        // globals reached through indexes and pointers take more code a
        // statement: fewer statements keep main within a page
        dt_storage how = (dt_storage)rng.below(ST_KINDS);
        int many = how == ST_PLAIN || how == ST_MEMBER ? 10 : 5;
        if (wide)
            many -= many / 5;
        if (interrupt)   // the interrupt's frames and saved registers take room of their own
            many = many / 2 + 1;
        tree.main_body = gen_block(many + (int)rng.below(many - 1));
        if (deep)
            call_chain_from_main();
        if (interrupt)
            gen_interrupt();
        if (bits)
            copy_bits();
        place_globals(how);
    }

    // The globals moved into aggregates: the host's run is the same, the
    // code reaches them through members, indexes and pointers. An array
    // per type, named after it.
    void place_globals(dt_storage how)
    {
        tree.storage = how;
        if (how == ST_PLAIN)
            return;
        unsigned count[T_KINDS] = {}, at = 0;
        // bits, and the count main waits on, stay plain
        auto placed = [](const dt_var &v) { return v.owner == -1 && v.role != R_BIT && v.role != R_TICKS; };
        for (dt_var &v : vars)
            if (placed(v))
                count[v.type]++;
        for (dt_var &v : vars) {
            if (!placed(v))
                continue;
            std::string array = std::string("g") + (dt_info(v.type).host + 3);
            unsigned k = --count[v.type];   // the last first
            v.offset = k * dt_bytes(v.type);
            std::string element = array + "[" + std::to_string(k) + "]";
            v.object = array;
            switch (how) {
            case ST_ARRAY: v.access = element; break;
            case ST_MEMBER:
                v.object = "gv";
                v.offset = at;
                at += dt_bytes(v.type);
                v.access = "gv." + v.name;
                break;
            case ST_POINTER: v.access = "(*p_" + v.name + ")"; break;
            case ST_TABLE:   // the table holds the index at its mirror place
                v.access = array + "[x" + array + "[" + std::to_string(k) + "]]";
                break;
            default: break;
            }
        }
    }
};

// The nodes of statements' expressions and case labels: roughly how much
// code they make, a node of a wide type as much as its bytes.
unsigned weight(const expr_ptr &e, bool wide)
{
    if (!e)
        return 0;
    unsigned n = wide ? dt_bytes(e->type) : 1;
    if (wide && e->kind == E_BINARY && (e->op == "*" || e->op == "/" || e->op == "%"))
        n += dt_bytes(e->type);
    for (const expr_ptr &k : e->kids)
        n += weight(k, wide);
    return n;
}

unsigned weight(const std::vector<dt_stmt> &body, bool wide)
{
    unsigned n = 0;
    for (const dt_stmt &s : body)
        n += 2 + weight(s.e, wide) + weight(s.body, wide) + weight(s.other, wide) +
             (wide ? dt_bytes(s.sel) + 2 : 3) * (unsigned)s.labels.size();
    return n;
}

// The bytes of temporaries an expression holds at once while it is
// evaluated: an operand that is not a variable or constant is kept while
// the other is worked out. The code generator gives each statement of a
// function its own (they are not shared between statements), and all of
// them together with the frames of the functions called must fit the
// auto/param block (1253).
bool is_leaf(const expr_ptr &e)
{
    return e->kind == E_VAR || is_const(e);
}

unsigned temporaries(const expr_ptr &e)
{
    if (!e)
        return 0;
    unsigned need = 0, held = 0;
    for (const expr_ptr &k : e->kids) {
        need = std::max(need, held + temporaries(k));
        if (!is_leaf(k))
            held += dt_bytes(dt_promote(k->type));
    }
    return need;
}

unsigned temporaries(const std::vector<dt_stmt> &body)
{
    unsigned n = 0;
    for (const dt_stmt &s : body)
        n += temporaries(s.e) + temporaries(s.body) + temporaries(s.other) + (s.kind == S_SWITCH ? dt_bytes(s.sel) : 0);
    return n;
}

// The largest frame of a run-time library routine an expression calls:
// multiplication and division of 16 bits and more (the signed division
// takes the most).
unsigned library_frame(const expr_ptr &e)
{
    if (!e)
        return 0;
    unsigned n = 0;
    std::string op = e->kind == E_COMPOUND ? e->op.substr(0, e->op.size() - 1) : e->op;
    if ((e->kind == E_BINARY || e->kind == E_COMPOUND) && (op == "*" || op == "/" || op == "%")) {
        dt_type t = e->kind == E_BINARY ? binary_type(op, e->kids[0]->type, e->kids[1]->type)
                                        : dt_common(e->type, e->kids[0]->type);
        bool wide = dt_bits(t) > 16;
        n = op == "*" ? (wide ? 16 : 8) : dt_signed(t) ? (wide ? 25 : 14) : (wide ? 17 : 9);
    }
    for (const expr_ptr &k : e->kids)
        n = std::max(n, library_frame(k));
    return n;
}

// The functions an expression or statements call, and the largest library
// frame among them.
void called(const expr_ptr &e, std::set<int> &out, unsigned &library)
{
    library = std::max(library, library_frame(e));
    if (!e)
        return;
    if (e->kind == E_CALL)
        out.insert(e->fn);
    for (const expr_ptr &k : e->kids)
        called(k, out, library);
}

void called(const std::vector<dt_stmt> &body, std::set<int> &out, unsigned &library)
{
    for (const dt_stmt &s : body) {
        called(s.e, out, library);
        called(s.body, out, library);
        called(s.other, out, library);
    }
}

// The temporaries of a body (the code generator takes about half as much
// again as temporaries() counts) and the largest frame of what it calls.
unsigned frame(const std::vector<dt_stmt> &body, const std::vector<unsigned> &frames)
{
    std::set<int> calls;
    unsigned deepest = 0;
    called(body, calls, deepest);
    for (int f : calls)
        deepest = std::max(deepest, frames[f]);
    return temporaries(body) * 3 / 2 + deepest;
}

// The auto/param block main needs: its frame and those of everything it
// calls. A function's own frame holds its parameters and locals too.
unsigned frame_estimate(const dt_tree &t)
{
    std::vector<unsigned> frames;
    for (const dt_func &f : t.funcs) {
        unsigned own = dt_bytes(f.ret);
        for (int v : f.params)
            own += dt_bytes(t.vars[v].type);
        for (int v : f.locals)
            own += dt_bytes(t.vars[v].type);
        frames.push_back(own + frame(f.body, frames));
    }
    return frame(t.main_body, frames) + (t.interrupt ? frame(t.isr_body, frames) : 0);
}

// The return addresses a body's calls stack at their deepest: a function of
// the program one more than its own body's, a run-time library routine
// (multiplication, division, shifts) taken as two. A call through a
// pointer may reach every function of its shape: `through` holds, per
// function, the deepest of those (with the call a stub makes to copy back
// a wider value than a byte).
int call_depth(const expr_ptr &e, const std::vector<int> &depths, const std::vector<int> &through)
{
    if (!e)
        return 0;
    int d = 0;
    std::string op = e->kind == E_COMPOUND ? e->op.substr(0, e->op.size() - 1) : e->op;
    if ((e->kind == E_BINARY || e->kind == E_COMPOUND) &&
        (op == "*" || op == "/" || op == "%" || op == "<<" || op == ">>"))
        d = 2;
    if (e->kind == E_CALL)
        d = e->indirect ? through[e->fn] : depths[e->fn];
    for (const expr_ptr &k : e->kids)
        d = std::max(d, call_depth(k, depths, through));
    return d;
}

int call_depth(const std::vector<dt_stmt> &body, const std::vector<int> &depths, const std::vector<int> &through)
{
    int d = 0;
    for (const dt_stmt &s : body)
        d = std::max({d, call_depth(s.e, depths, through), call_depth(s.body, depths, through),
                      call_depth(s.other, depths, through)});
    return d;
}

// The shape of a function's calls through a pointer: its value's bytes and
// its parameters' (the code generator's argument block of the shape).
std::vector<unsigned> pointer_shape(const dt_tree &t, const dt_func &f)
{
    std::vector<unsigned> shape{dt_bytes(f.ret)};
    for (int p : f.params)
        shape.push_back(dt_bytes(t.vars[p].type));
    return shape;
}

// Whether main's deepest calls and the interrupt's (its entry and its
// calls), which may come there, pass the eight levels of the stack.
bool too_deep(const dt_tree &t)
{
    if (!t.interrupt)
        return false;
    size_t n = t.funcs.size();
    std::vector<int> depths(n, 0), through(n, 0);
    // (a function calls only those before it, through a pointer those of a
    // shape, which later rounds take in)
    for (int round = 0; round < 3; round++) {
        for (size_t f = 0; f < n; f++)
            depths[f] = 1 + call_depth(t.funcs[f].body, depths, through);
        for (size_t f = 0; f < n; f++) {
            through[f] = depths[f];
            for (size_t g = 0; g < n; g++)
                if (t.funcs[g].pointed && pointer_shape(t, t.funcs[g]) == pointer_shape(t, t.funcs[f]))
                    through[f] = std::max(through[f], depths[g]);
            through[f] += dt_bytes(t.funcs[f].ret) > 1 ? 1 : 0;
        }
    }
    return call_depth(t.main_body, depths, through) + 1 + call_depth(t.isr_body, depths, through) > 8;
}

// Calls through pointers, drawn on a stream of their own once the program
// is made (its text and values stay those of the seed, only calls change
// their form): some functions get a pointer, and a share of the calls of
// them go through it, in main, the interrupt and any function no function
// whose address is taken reaches (all of one shape share an argument
// block: a call through it below one of them would be a cycle).
struct pointer_marker {
    dt_rng rng;
    std::vector<expr_ptr> calls;   // the calls of pointed functions that may go through pointers

    void collect(const expr_ptr &e, const std::vector<dt_func> &funcs)
    {
        if (!e)
            return;
        if (e->kind == E_CALL && funcs[e->fn].pointed)
            calls.push_back(e);
        for (const expr_ptr &k : e->kids)
            collect(k, funcs);
    }
    void collect(const std::vector<dt_stmt> &body, const std::vector<dt_func> &funcs)
    {
        for (const dt_stmt &s : body) {
            collect(s.e, funcs);
            collect(s.body, funcs);
            collect(s.other, funcs);
        }
    }
};

// Each call drawn goes through its pointer unless the dispatcher's call
// (and a stub's), taken as a level more, would pass the stack.
void mark_pointer_calls(dt_tree &t, uint64_t seed)
{
    pointer_marker m{dt_rng{seed ^ 0xC0FFEE15F00DFACEull}, {}};
    size_t n = t.funcs.size();
    for (dt_func &f : t.funcs)
        f.pointed = m.rng.chance(70);
    // what each function reaches (it calls only those before it)
    std::vector<std::set<int>> reach(n);
    for (size_t f = 0; f < n; f++) {
        unsigned library = 0;
        std::set<int> direct;
        called(t.funcs[f].body, direct, library);
        for (int g : direct) {
            reach[f].insert(g);
            reach[f].insert(reach[g].begin(), reach[g].end());
        }
    }
    std::vector<bool> allowed(n, true);
    for (size_t f = 0; f < n; f++)
        if (t.funcs[f].pointed) {
            allowed[f] = false;
            for (int g : reach[f])
                allowed[g] = false;
        }
    for (size_t f = 0; f < n; f++)
        if (allowed[f])
            m.collect(t.funcs[f].body, t.funcs);
    m.collect(t.main_body, t.funcs);
    m.collect(t.isr_body, t.funcs);
    for (const expr_ptr &e : m.calls) {
        e->indirect = m.rng.chance(75);
        if (e->indirect && too_deep(t))
            e->indirect = false;
    }
}

} // namespace

dt_program difftest_generate(uint64_t seed, bool small, bool interrupts, bool extras, unsigned deep_share,
                              bool pointers, bool bit_locals, bool zero_start, bool loop_products, bool nested_calls)
{
    dt_program out;
    out.seed = seed;
    // a program that would run too long, or not fit a page, or whose run
    // would do what C leaves undefined (an increment past its type, which
    // the generator does not follow, or a rare signed overflow of constant
    // operands its ranges missed), is made again from the same sequence,
    // so a seed still names one program
    dt_rng rng{seed};
    bool wide = rng.below(100) >= byte_share;
    // the share of the seeds that hold bits and (where the chip has them)
    // an interrupt, drawn from a stream of their own: every other seed
    // makes the program it made before they came
    dt_rng extra{seed ^ 0x5DEECE66Dull};
    bool bits = extras && extra.chance(bit_share);
    bool interrupt = extras && interrupts && extra.chance(interrupt_share);
    // deep chains only where asked for, from a stream of their own
    dt_rng deeper{seed ^ 0x2545F4914F6CDD1Dull};
    bool deep = !small && deep_share && deeper.chance(deep_share);
    // bit parameters and autos only where asked for, on a stream of their own
    dt_rng bitter{seed ^ 0x9E3779B97F4A7C15ull};
    bool own_bits = bit_locals && bitter.chance(bit_local_share);
    for (int attempt = 0;; attempt++) {
        dt_gen g;
        dt_rng zeros{seed ^ 0xC2B2AE3D27D4EB4Full};
        g.zero_start = zero_start ? &zeros : nullptr;
        g.rng = rng;
        g.wide = wide;
        g.bits = bits;
        g.interrupt = interrupt;
        g.deep = deep;
        g.bit_locals = own_bits;
        g.loop_products = loop_products;
        g.nested_calls = nested_calls;
        if (deep) {
            g.max_depth = 2;
            g.max_nest = 1;
        }
        if (small) {
            g.small = true;
            g.input_count = wide ? 3 : 2;
            g.result_count = 2;
            g.max_depth = 2;
            g.max_nest = 1;
        }
        g.gen_program();
        rng = g.rng;
        if (pointers && interrupt)
            mark_pointer_calls(g.tree, seed);
        std::vector<std::string> lines = dt_print(g.tree);
        dt_outcome run = dt_run(g.tree);
        // main within a page: statements nested in switches can swell it
        bool direct = g.tree.storage == ST_PLAIN || g.tree.storage == ST_MEMBER;
        bool too_big = weight(g.tree.main_body, wide) > (direct ? 850u : 500u);
        if ((run.wrapped || !run.fault.empty()) && attempt < 100)
            continue;
        // the temporaries of a wide program's main and what it calls
        // within the auto/param block (a byte program's mostly live in W)
        // (a deep chain's frames spread over the banks)
        unsigned bound = small ? small_frame : deep ? 2 * frame_bound : frame_bound;
        too_big |= wide && frame_estimate(g.tree) > bound / (interrupt ? 2 : 1);
        too_big |= weight(g.tree.isr_body, wide) > 300u || (!deep && too_deep(g.tree));
        if ((run.cost > cost_bound || too_big) && run.fault.empty() && attempt < 30)
            continue;
        std::ostringstream text, host;
        for (const std::string &l : lines)
            text << l << "\n";
        for (const std::string &l : dt_print(g.tree, true))
            host << l << "\n";
        out.text = text.str();
        out.host_text = host.str();
        out.cost = run.cost;
        out.error = run.fault;
        out.bytes_only = !wide;
        for (int v = 0; v < (int)g.vars.size(); v++)
            if (g.vars[v].owner == -1 && g.vars[v].role != R_BIT) {
                const dt_var &d = g.vars[v];
                unsigned long bits = (unsigned long)run.value[v];
                for (unsigned b = 0; b < dt_bytes(d.type); b++)
                    out.expect.push_back({d.object.empty() ? d.name : d.object, (int)((bits >> (8 * b)) & 0xFF),
                                          run.written_at[v], d.offset + b, d.access.empty() ? d.name : d.access, b});
            }
        return out;
    }
}

std::string difftest_line(const dt_program &p, int line)
{
    std::istringstream in(p.text);
    std::string s;
    for (int i = 0; i < line && std::getline(in, s); i++)
        continue;
    return s;
}
