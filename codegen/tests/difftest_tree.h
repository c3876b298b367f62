// The tree of a generated program, shared by the generator (difftest.cpp)
// and by its printer and the host's run of it (difftest_host.cpp); the
// programs of statement forms (difftest_forms.cpp) take its random numbers
// and its conversions between the target's types.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// random numbers
// ---------------------------------------------------------------------------
// splitmix64: the same sequence from a seed on every host and library.
struct dt_rng {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return (unsigned)(next() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <class T> T pick(const std::vector<T> &v) { return v[below((unsigned)v.size())]; }
};

// ---------------------------------------------------------------------------
// the integer types of the target
// ---------------------------------------------------------------------------
// The byte types first, then each wider type signed and unsigned: int is 16
// bits, short long 24, long 32.
enum dt_type { T_UC, T_SC, T_INT, T_UINT, T_S24, T_U24, T_LONG, T_ULONG, T_KINDS };

struct dt_type_info {
    const char *name;   // in the program
    const char *host;   // the class of the host's build that models it
    int bits;
    bool is_signed;
};

inline const dt_type_info &dt_info(dt_type t)
{
    static const dt_type_info types[] = {
        {"unsigned char", "dt_u8", 8, false},         {"signed char", "dt_s8", 8, true},
        {"int", "dt_s16", 16, true},                  {"unsigned int", "dt_u16", 16, false},
        {"short long", "dt_s24", 24, true},           {"unsigned short long", "dt_u24", 24, false},
        {"long", "dt_s32", 32, true},                 {"unsigned long", "dt_u32", 32, false},
    };
    return types[t];
}

inline const char *dt_type_name(dt_type t) { return dt_info(t).name; }
inline int dt_bits(dt_type t) { return dt_info(t).bits; }
inline unsigned dt_bytes(dt_type t) { return (unsigned)dt_info(t).bits / 8; }
inline bool dt_signed(dt_type t) { return dt_info(t).is_signed; }
inline long dt_min(dt_type t) { return dt_signed(t) ? -(1L << (dt_bits(t) - 1)) : 0; }
inline long dt_max(dt_type t) { return dt_signed(t) ? (1L << (dt_bits(t) - 1)) - 1 : (1L << dt_bits(t)) - 1; }

// The type of a width and signedness.
inline dt_type dt_make(int bits, bool is_signed)
{
    if (bits == 8)
        return is_signed ? T_SC : T_UC;
    dt_type t = bits == 16 ? T_INT : bits == 24 ? T_S24 : T_LONG;
    return is_signed ? t : (dt_type)(t + 1);
}

// C's conversion of a value to a type (two's complement, modulo its width).
inline long dt_convert(dt_type t, long v)
{
    int bits = dt_bits(t);
    unsigned long mask = (1UL << bits) - 1, u = (unsigned long)v & mask;
    if (dt_signed(t) && (u >> (bits - 1)))
        return (long)u - (long)(1UL << bits);
    return (long)u;
}

// The promotions: the byte types become int.
inline dt_type dt_promote(dt_type t) { return dt_bits(t) < 16 ? T_INT : t; }

// The usual arithmetic conversions: the wider of the promoted types, the
// unsigned one of two of one width (a wider signed type holds every value of
// a narrower unsigned one).
inline dt_type dt_common(dt_type a, dt_type b)
{
    a = dt_promote(a);
    b = dt_promote(b);
    if (dt_bits(a) != dt_bits(b))
        return dt_bits(a) > dt_bits(b) ? a : b;
    return dt_signed(a) ? b : a;
}

// ---------------------------------------------------------------------------
// the program's tree
// ---------------------------------------------------------------------------
// How the code generator sees a value: one unsigned byte, one signed byte,
// or wider.
enum dt_class { C_NONE, C_U, C_S };

enum dt_kind { E_VAR, E_CONST, E_CAST, E_UNARY, E_BINARY, E_COND, E_ASSIGN, E_COMPOUND, E_INCDEC, E_CALL };

// Values in the type of the node (an unsigned long as 0..4294967295).
struct dt_range {
    long lo, hi;
};

struct dt_expr;
using expr_ptr = std::shared_ptr<dt_expr>;

struct dt_expr {
    dt_kind kind;
    std::string op;              // operator; "=" for E_ASSIGN, "+=" for E_COMPOUND, "++"/"--" for E_INCDEC
    dt_type type;                // the C type of the value
    dt_class cls = C_NONE;
    bool truth = false;          // a comparison or logical operator: 0 or 1
    dt_range range;              // the values it can take
    long value = 0;              // E_CONST
    std::string text;            // E_CONST: how the program writes it
    std::string host;            // E_CONST: how the host's build writes it
    int var = -1;                // E_VAR, E_ASSIGN, E_COMPOUND, E_INCDEC
    int fn = -1;                 // E_CALL
    bool indirect = false;       // E_CALL: through the function's pointer (pf_ and its name)
    bool prefix = false;         // E_INCDEC
    bool bit = false;            // of a bit's type: a bit read or assigned (~ of it is its negation)
    std::vector<expr_ptr> kids;  // operands, arguments, the assigned value
};

enum dt_stmt_kind { S_EXPR, S_IF, S_LOOP, S_RETURN, S_SWITCH, S_CASE };

// The loop shapes, each counting a byte counter up or down to a bound of at
// most 7: c = start & 7; while (c) {...; c--;}  /  for (c = 0; c < b; c++)
// /  c = 0; do {...} while (++c < b);  /  c = 0; while (c < b) {...; c++;}
// /  c = start & 7; while (c--) {...}  /  c = start & 7; ++c; do {...}
// while (--c);
enum dt_loop_form { L_DOWN, L_FOR, L_DO, L_UP, L_POSTDEC, L_PREDEC };

struct dt_stmt {
    dt_stmt_kind kind = S_EXPR;
    expr_ptr e;                          // the expression, condition, loop start or bound, returned value
    int counter = -1;                    // S_LOOP
    dt_loop_form form = L_DOWN;          // S_LOOP
    std::vector<dt_stmt> body, other;    // then / else; the loop's body; a switch's arms (S_CASE)
    int line = 0;                        // where it is printed
    // S_SWITCH: e converted to the selector's type (`plain`: e is of that
    // type and printed bare), then combined by sel_op ("+", "^" or none)
    // with the constant sel_k of that type; "#pragma switch <pragma>" before
    dt_type sel = T_INT;
    bool plain = false;
    std::string sel_op;
    long sel_k = 0;
    std::string pragma;
    // S_CASE: an arm's labels (values as the selector's type holds them,
    // and how each is written), whether it holds the default label, its
    // statements in body and whether a break ends them
    std::vector<long> labels;
    std::vector<std::string> label_text;
    bool is_default = false;
    bool brk = false;
};

// R_BIT: a global bit (0 or 1, what is stored in it taken as a truth
// value); R_COPY: the byte the bits are copied into at main's end; R_TICKS:
// the interrupt's count of its runs (volatile: main waits on it).
enum dt_role { R_INPUT, R_RESULT, R_COUNTER, R_SUM, R_PARAM, R_LOCAL, R_BIT, R_COPY, R_TICKS };

struct dt_var {
    std::string name;
    dt_type type;
    dt_role role;
    int owner;   // the function, -1 for a global
    // a global kept in an aggregate (see dt_storage): how the program
    // reaches it, and the object and byte offset that hold it
    std::string access;
    std::string object;
    unsigned offset = 0;
    std::string spelling;   // how the declaration names the type, when not by dt_type_name
    bool isr = false;       // a global only the interrupt function reads and writes
    bool is_static = false; // declared static (a bit)
    bool bit = false;       // a function's bit parameter or auto (0 or 1, stores take the truth)
};

// Where the globals live: plain variables; elements of arrays (one per
// type); members of one structure; array elements reached through
// initialised pointers; array elements indexed by constant tables.
enum dt_storage { ST_PLAIN, ST_ARRAY, ST_MEMBER, ST_POINTER, ST_TABLE, ST_KINDS };

struct dt_func {
    std::string name;
    dt_type ret;
    std::vector<int> params;
    std::vector<int> locals;   // the loop counter among them
    int counter = -1;
    std::vector<dt_stmt> body;
    std::set<int> reads;       // globals it or its callees read
    bool pointed = false;      // its address is in pf_ and its name, which calls go through
};

// A whole program: its variables (the globals first), its functions in the
// order they are defined (a function calls only those before it), and main.
struct dt_tree {
    std::vector<dt_var> vars;
    std::vector<dt_func> funcs;
    std::vector<dt_stmt> init;        // main's start-up assignments
    std::vector<dt_stmt> main_body;
    dt_storage storage = ST_PLAIN;
    // an interrupt function driven by Timer0: while its count (the global
    // `ticks`) is below `bound` it runs isr_body on its own globals, then
    // counts; main enables it after its start-up assignments and waits
    // for the count at its end. The host runs isr_body `bound` times after
    // main (it reads nothing main writes, so when it comes does not matter).
    bool interrupt = false;
    std::vector<dt_stmt> isr_body;
    int bound = 0;
    int ticks = -1;
    int ticks_line = 0;        // where the count goes up
    unsigned option = 0;       // OPTION_REG: Timer0's prescaler
};

// ---------------------------------------------------------------------------
// difftest_host.cpp
// ---------------------------------------------------------------------------
// The program's lines of C; gives each statement the number of its line.
// `host`: the same program for the host's C++ compiler, each integer type
// a class that computes in the target's widths (see difftest_host_prelude).
std::vector<std::string> dt_print(dt_tree &t, bool host = false);

// The classes that model the target's integer types in the host's build.
const char *difftest_host_prelude();

// How the host's build writes a piece of the program's text made of integer
// literals and casts (a case label).
std::string dt_host_text(const std::string &text);

// What the host's run of a program leaves.
struct dt_outcome {
    std::vector<long> value;        // per variable
    std::vector<int> written_at;    // per global: the line that last wrote it
    unsigned long cost = 0;         // the estimated cycles of the run
    std::string fault;              // something C leaves undefined, met on the way
    bool wrapped = false;           // the fault is an increment past its type's range
};

dt_outcome dt_run(const dt_tree &t);
