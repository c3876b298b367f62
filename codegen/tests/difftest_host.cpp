// The printer of a generated program and the host's run of it (see
// difftest_tree.h).
//
// The printer writes one statement per line and fully parenthesised
// expressions, so the text needs no rule of precedence to read as the tree.
// It writes the program twice: for the target, and for the host's C++
// compiler, where each integer type is a class (difftest_host_prelude) that
// computes in the target's width by its own reading of C's rules (literals
// typed from their digits and suffixes, promotions, the usual conversions)
// and stops on what C leaves undefined: an independent check of the tree's
// run below.
//
// The host's run walks the same tree with C's rules for the target (int of
// 16 bits): operands promoted and brought to a common type, results
// converted to the destination's type, && || ?: evaluated lazily, a switch
// entered at the arm of the selector's value as its type holds it. It checks
// on the way that nothing C leaves undefined happens (signed overflow,
// division by 0 or of the most negative value by -1, bad shifts), which
// would be a fault of the generator.
#include "difftest_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>

namespace {

// ---------------------------------------------------------------------------
// printing
// ---------------------------------------------------------------------------
struct dt_printer {
    const dt_tree &g;
    bool host;   // the host's C++ build
    std::vector<std::string> lines;

    std::string type_name(dt_type t, const std::string &spelling = "") const
    {
        return host ? dt_info(t).host : spelling.empty() ? dt_type_name(t) : spelling;
    }

    // `outer`: the expression stands alone (a statement, an argument, a
    // right side), so needs no parentheses of its own.
    std::string expr(const expr_ptr &e, bool outer)
    {
        std::string s;
        const std::string name = e->var >= 0 ? reach(e->var) : std::string();
        switch (e->kind) {
        case E_VAR:
            return name;
        case E_CONST:
            return host ? e->host : e->text;
        case E_CALL:
            s = (e->indirect ? "pf_" : "") + g.funcs[e->fn].name + "(";
            for (size_t i = 0; i < e->kids.size(); i++)
                s += (i ? ", " : "") + expr(e->kids[i], true);
            return s + ")";
        case E_CAST:
            s = "(" + type_name(e->type, e->text) + ")" + expr(e->kids[0], false);
            break;
        case E_UNARY:
            s = e->op + expr(e->kids[0], false);
            break;
        case E_BINARY:
            s = expr(e->kids[0], false) + " " + e->op + " " + expr(e->kids[1], false);
            if (host && (e->op == "&&" || e->op == "||"))   // the built-in operators, lazy; their int result
                return "DT_TRUTH(" + s + ")";
            break;
        case E_COND:
            if (host)
                return "DT_COND(" + expr(e->kids[0], true) + ", " + expr(e->kids[1], true) + ", " +
                       expr(e->kids[2], true) + ")";
            s = expr(e->kids[0], false) + " ? " + expr(e->kids[1], false) + " : " + expr(e->kids[2], false);
            break;
        case E_ASSIGN:
        case E_COMPOUND:
            s = name + " " + e->op + " " + expr(e->kids[0], e->kind == E_ASSIGN);
            break;
        case E_INCDEC:
            s = e->prefix ? e->op + name : name + e->op;
            break;
        }
        return outer ? s : "(" + s + ")";
    }

    // How the program names a variable: a global in an aggregate by the
    // way to it.
    std::string reach(int v) const
    {
        return g.vars[v].access.empty() ? g.vars[v].name : g.vars[v].access;
    }

    int emit(int indent, const std::string &text)
    {
        lines.push_back(std::string(indent * 4, ' ') + text);
        return (int)lines.size();
    }

    void block(std::vector<dt_stmt> &body, int indent)
    {
        for (dt_stmt &s : body)
            statement(s, indent);
    }

    void statement(dt_stmt &s, int indent)
    {
        if (s.kind == S_EXPR) {
            s.line = emit(indent, expr(s.e, true) + ";");
            return;
        }
        if (s.kind == S_RETURN) {
            s.line = emit(indent, "return " + expr(s.e, true) + ";");
            return;
        }
        if (s.kind == S_IF) {
            s.line = emit(indent, "if (" + expr(s.e, true) + ") {");
            block(s.body, indent + 1);
            if (!s.other.empty()) {
                emit(indent, "} else {");
                block(s.other, indent + 1);
            }
            emit(indent, "}");
            return;
        }
        if (s.kind == S_SWITCH) {
            // the host's build switches on the promoted value, its labels
            // converted to the promoted type
            std::string promoted = dt_info(dt_promote(s.sel)).host;
            if (!s.pragma.empty() && !host)
                emit(0, "#pragma switch " + s.pragma);
            s.line = emit(indent, "switch (" + (host ? "DT_V(" + selector(s) + ")" : selector(s)) + ") {");
            for (dt_stmt &arm : s.body) {
                for (const std::string &label : arm.label_text)
                    arm.line = emit(indent, "case " + (host ? "DT_LABEL(" + promoted + ", " + dt_host_text(label) + ")" : label) + ":");
                if (arm.is_default)
                    arm.line = emit(indent, "default:");
                block(arm.body, indent + 1);
                if (arm.brk)
                    emit(indent + 1, "break;");
            }
            emit(indent, "}");
            return;
        }
        std::string c = reach(s.counter);
        std::string zero = host ? "0_k" : "0";
        switch (s.form) {
        case L_DOWN:
            s.line = emit(indent, c + " = " + expr(s.e, true) + ";");
            emit(indent, "while (" + c + ") {");
            block(s.body, indent + 1);
            emit(indent + 1, c + "--;");
            break;
        case L_FOR:
            s.line = emit(indent, "for (" + c + " = " + zero + "; " + c + " < " + expr(s.e, false) + "; " + c + "++) {");
            block(s.body, indent + 1);
            break;
        case L_DO:
            s.line = emit(indent, c + " = " + zero + ";");
            emit(indent, "do {");
            block(s.body, indent + 1);
            emit(indent, "} while (++" + c + " < " + expr(s.e, false) + ");");
            return;
        case L_UP:
            s.line = emit(indent, c + " = " + zero + ";");
            emit(indent, "while (" + c + " < " + expr(s.e, false) + ") {");
            block(s.body, indent + 1);
            emit(indent + 1, "++" + c + ";");
            break;
        case L_POSTDEC:
            s.line = emit(indent, c + " = " + expr(s.e, true) + ";");
            emit(indent, "while (" + c + "--) {");
            block(s.body, indent + 1);
            break;
        case L_PREDEC:
            s.line = emit(indent, c + " = " + expr(s.e, true) + ";");
            emit(indent, "++" + c + ";");
            emit(indent, "do {");
            block(s.body, indent + 1);
            emit(indent, "} while (--" + c + ");");
            return;
        }
        emit(indent, "}");
    }

    // A selector: e in the selector's type, combined with a constant of
    // that type and converted back (a no-op on the target; what a
    // narrower host type needs).
    std::string selector(const dt_stmt &s)
    {
        if (s.plain)
            return expr(s.e, true);
        std::string cast = "(" + type_name(s.sel) + ")";
        std::string v = cast + "(" + expr(s.e, true) + ")";
        if (s.sel_op.empty())
            return v;
        char k[40];
        if (s.sel_k == -2147483647L - 1)
            snprintf(k, sizeof k, "(-2147483647 - 1)");
        else
            snprintf(k, sizeof k, s.sel_k > 2147483647L ? "0x%lX" : "%ld", s.sel_k);
        return cast + "(" + v + " " + s.sel_op + " " + cast + "(" + (host ? dt_host_text(k) : k) + "))";
    }

    std::string declaration(int v)
    {
        const dt_var &d = g.vars[v];
        if (d.role == R_BIT || d.bit)
            return (d.is_static ? "static " : "") + std::string(host ? "dt_bit " : "bit ") + d.name;
        if (d.role == R_TICKS && !host)
            return "volatile unsigned char " + d.name;
        return type_name(d.type, d.spelling) + " " + d.name;
    }

    // The interrupt function: Timer0's flag cleared, then while its count
    // is below the bound its body and the count. The host's build calls it
    // from main as a plain function.
    void interrupt(dt_tree &gen)
    {
        std::string ticks = g.vars[g.ticks].name, bound = std::to_string(g.bound) + (host ? "_k" : "");
        emit(0, "");
        emit(0, host ? "void isr()" : "void interrupt isr(void)");
        emit(0, "{");
        if (!host)
            emit(1, "T0IF = 0;");
        emit(1, "if (" + ticks + " < " + bound + ") {");
        block(gen.isr_body, 2);
        gen.ticks_line = emit(2, ticks + "++;");
        emit(1, "}");
        emit(0, "}");
    }

    // The aggregates that hold the globals, an array per type (the tables
    // of indexes hold each global's index at the mirror place of its own).
    void aggregates()
    {
        // the globals placed there (bits and the interrupt's count stay plain)
        std::vector<int> globals[T_KINDS];
        for (int v = 0; v < (int)g.vars.size(); v++)
            if (g.vars[v].owner == -1 && !g.vars[v].access.empty())
                globals[g.vars[v].type].push_back(v);
        if (g.storage == ST_MEMBER) {
            emit(0, "struct {");
            for (int v = 0; v < (int)g.vars.size(); v++)
                if (g.vars[v].owner == -1 && !g.vars[v].access.empty())
                    emit(1, declaration(v) + ";");
            emit(0, "} gv;");
            return;
        }
        for (int t = 0; t < T_KINDS; t++) {
            size_t n = globals[t].size();
            if (!n)
                continue;
            std::string array = g.vars[globals[t][0]].object;
            emit(0, type_name((dt_type)t) + " " + array + "[" + std::to_string(n) + "];");
            if (g.storage == ST_TABLE) {
                std::string table;
                for (size_t i = 0; i < n; i++)
                    table += (i ? ", " : "") + std::to_string(i);
                emit(0, std::string(host ? "const int x" : "const unsigned char x") + array + "[] = {" + table + "};");
            }
            for (int v : globals[t])
                if (g.storage == ST_POINTER)
                    emit(0, declaration(v).insert(type_name((dt_type)t, g.vars[v].spelling).size() + 1, "*p_") + " = &" +
                                array + "[" + std::to_string(g.vars[v].offset / dt_bytes((dt_type)t)) + "];");
        }
    }

    void program(dt_tree &gen)
    {
        if (g.storage != ST_PLAIN)
            aggregates();
        for (int v = 0; v < (int)g.vars.size(); v++)
            if (g.vars[v].owner == -1 && g.vars[v].access.empty())
                emit(0, declaration(v) + ";");
        for (dt_func &f : gen.funcs) {
            std::string params;
            for (int p : f.params)
                params += (params.empty() ? "" : ", ") + declaration(p);
            emit(0, "");
            emit(0, type_name(f.ret) + " " + f.name + "(" + (params.empty() ? "void" : params) + ")");
            emit(0, "{");
            for (int l : f.locals)
                emit(1, declaration(l) + ";");
            block(f.body, 1);
            emit(0, "}");
            if (f.pointed) {
                std::string types;
                for (int p : f.params)
                    types += (types.empty() ? "" : ", ") +
                             (g.vars[p].bit ? std::string(host ? "dt_bit" : "bit") : type_name(g.vars[p].type, g.vars[p].spelling));
                emit(0, type_name(f.ret) + " (*pf_" + f.name + ")(" + (types.empty() ? "void" : types) + ") = " +
                            f.name + ";");
            }
        }
        if (g.interrupt)
            interrupt(gen);
        emit(0, "");
        emit(0, host ? "int main()" : "void main(void)");
        emit(0, "{");
        if (g.interrupt && !host)
            emit(1, "unsigned int wait;");
        block(gen.init, 1);
        if (g.interrupt && !host) {
            emit(1, "OPTION_REG = " + std::to_string(g.option) + ";");
            emit(1, "T0IF = 0;");
            emit(1, "T0IE = 1;");
            emit(1, "GIE = 1;");
        }
        block(gen.main_body, 1);
        if (g.interrupt) {
            // a bounded wait: an interrupt that never comes shows as a
            // count short of the bound
            std::string ticks = g.vars[g.ticks].name, bound = std::to_string(g.bound);
            if (host)
                emit(1, "while (" + ticks + " < " + bound + "_k) isr();");
            else {
                emit(1, "for (wait = 0; " + ticks + " < " + bound + " && wait < 40000; wait++)");
                emit(2, "continue;");
                emit(1, "GIE = 0;");
            }
        }
        emit(1, "FINISH();");
        emit(0, "}");
    }
};

// ---------------------------------------------------------------------------
// the host's run
// ---------------------------------------------------------------------------
// Values are held as the type of their node holds them (an unsigned long as
// 0..4294967295). Each node and statement costs an estimate of the cycles
// its code takes, by the bytes of its type; multiplication, division and
// shifts by a count loop in the run-time library and cost more.
struct dt_machine {
    const dt_tree &g;
    std::vector<long> value;
    std::vector<int> written_at;
    int line = 0;
    unsigned long cost = 0;
    std::string fault;
    bool wrapped = false;

    // Something C leaves undefined: the generator broke its own rules.
    void check(bool ok, const char *what)
    {
        if (!ok && fault.empty())
            fault = std::string(what) + " at line " + std::to_string(line);
    }

    // An exact result in a type: a signed one must hold it, an unsigned
    // one takes it modulo its width.
    long result(dt_type t, __int128 r)
    {
        if (dt_signed(t))
            check(r >= dt_min(t) && r <= dt_max(t), "signed overflow");
        return dt_convert(t, (long)(unsigned long)r);
    }

    void store(int v, long x)
    {
        // a bit holds the truth of what is stored in it
        value[v] = g.vars[v].role == R_BIT || g.vars[v].bit ? x != 0 : dt_convert(g.vars[v].type, x);
        if (g.vars[v].owner == -1)
            written_at[v] = line;
    }

    // a op b, a of type ta and b of type tb: converted to the type the
    // operator works in, the result in the type it gives.
    long arith(const std::string &op, dt_type ta, long a, dt_type tb, long b)
    {
        bool shift = op == "<<" || op == ">>";
        bool compare = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
        dt_type t = shift ? dt_promote(ta) : dt_common(ta, tb);
        unsigned long bytes = dt_bytes(t);
        long x = dt_convert(t, a), y = shift ? b : dt_convert(t, b);
        if (compare) {
            cost += 3 * bytes;
            return op == "==" ? x == y : op == "!=" ? x != y : op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y;
        }
        if (op == "+") return result(t, (__int128)x + y);
        if (op == "-") return result(t, (__int128)x - y);
        if (op == "*") {
            cost += 40 * bytes * bytes;
            return result(t, (__int128)x * y);
        }
        if (op == "&") return dt_convert(t, x & y);
        if (op == "|") return dt_convert(t, x | y);
        if (op == "^") return dt_convert(t, x ^ y);
        if (shift) {
            check(y >= 0 && y < dt_bits(t), "a shift by a bad count");
            y = y < 0 || y >= dt_bits(t) ? 0 : y;
            cost += 6 * bytes * (unsigned long)y;
            if (op == ">>")
                return x >> y;
            if (dt_signed(t))
                check(x >= 0, "a negative value shifted left");
            return result(t, (__int128)x << y);
        }
        // / %
        check(y != 0, "division by zero");
        if (dt_signed(t))
            check(!(x == dt_min(t) && y == -1), "the most negative value divided by -1");
        cost += 150 * bytes * bytes;
        if (y == 0 || (dt_signed(t) && x == dt_min(t) && y == -1))
            return 0;
        return dt_convert(t, op == "/" ? x / y : x % y);
    }

    long call(int f, const std::vector<long> &args)
    {
        const dt_func &d = g.funcs[f];
        for (size_t i = 0; i < args.size(); i++)
            store(d.params[i], args[i]);
        int saved = line;
        long r = 0;
        cost += 20;
        exec(d.body, &r);
        line = saved;
        return dt_convert(d.ret, r);
    }

    long eval(const expr_ptr &e)
    {
        cost += 4 * dt_bytes(e->type);
        switch (e->kind) {
        case E_VAR:
            return value[e->var];
        case E_CONST:
            return e->value;
        case E_CAST:
            return dt_convert(e->type, eval(e->kids[0]));
        case E_UNARY: {
            long a = eval(e->kids[0]);
            if (e->op == "!" || (e->op == "~" && e->kids[0]->bit))   // the complement of a bit is its negation
                return !a;
            dt_type t = dt_promote(e->kids[0]->type);
            return e->op == "-" ? result(t, -(__int128)a) : dt_convert(t, ~a);
        }
        case E_BINARY: {
            long a = eval(e->kids[0]);
            if (e->op == "&&")
                return a && eval(e->kids[1]);
            if (e->op == "||")
                return a || eval(e->kids[1]);
            long b = eval(e->kids[1]);
            return arith(e->op, e->kids[0]->type, a, e->kids[1]->type, b);
        }
        case E_COND: {
            long c = eval(e->kids[0]);
            return dt_convert(e->type, c ? eval(e->kids[1]) : eval(e->kids[2]));
        }
        case E_ASSIGN:
            store(e->var, eval(e->kids[0]));
            return value[e->var];
        case E_COMPOUND: {
            long b = eval(e->kids[0]);
            std::string op = e->op.substr(0, e->op.size() - 1);
            if (g.vars[e->var].role == R_BIT || g.vars[e->var].bit)   // the operand converted to a bit first: its truth
                b = b != 0;
            store(e->var, arith(op, g.vars[e->var].type, value[e->var], e->kids[0]->type, b));
            return value[e->var];
        }
        case E_INCDEC: {
            // v + 1 in v's promoted type: of a signed int or wider past its
            // range (the generator does not follow the value: it makes the
            // program again)
            long old = value[e->var];
            dt_type t = dt_promote(g.vars[e->var].type);
            long r = old + (e->op == "++" ? 1 : -1);
            if (dt_signed(t) && (r < dt_min(t) || r > dt_max(t)) && fault.empty()) {
                wrapped = true;
                check(false, "an increment past its type's range");
            }
            store(e->var, r);
            return e->prefix ? value[e->var] : old;
        }
        case E_CALL: {
            std::vector<long> args;
            for (auto &k : e->kids)
                args.push_back(eval(k));
            return call(e->fn, args);
        }
        }
        return 0;
    }

    // The selector's value as its type holds it.
    long selector(const dt_stmt &s)
    {
        long x = dt_convert(s.sel, eval(s.e));
        if (s.sel_op.empty())
            return x;
        long k = dt_convert(s.sel, s.sel_k);
        long r = s.sel_op == "+" ? x + k : x ^ k;
        // int and the wider signed types must not overflow (the byte types
        // are promoted to int first)
        if (dt_bits(s.sel) >= 16 && dt_signed(s.sel))
            check(r == dt_convert(s.sel, r), "overflow in a switch's selector");
        return dt_convert(s.sel, r);
    }

    // The arm whose label holds the selector's value, else the default's,
    // then the arms after it until a break (or a return).
    bool exec_switch(const dt_stmt &s, long *result)
    {
        long v = selector(s);
        size_t entry = s.body.size();
        unsigned long bytes = dt_bytes(s.sel);
        for (size_t i = 0; i < s.body.size() && entry == s.body.size(); i++)
            for (long label : s.body[i].labels) {
                cost += 4 * bytes;
                if (label == v)
                    entry = i;
            }
        for (size_t i = 0; i < s.body.size() && entry == s.body.size(); i++)
            if (s.body[i].is_default)
                entry = i;
        for (size_t i = entry; i < s.body.size(); i++) {
            if (exec(s.body[i].body, result))
                return true;
            if (s.body[i].brk)
                break;
        }
        return false;
    }

    // Runs statements; true when one of them returned (the value in *result).
    bool exec(const std::vector<dt_stmt> &body, long *result)
    {
        for (const dt_stmt &s : body)
            if (exec(s, result))
                return true;
        return false;
    }

    bool exec(const dt_stmt &s, long *result)
    {
        line = s.line;
        cost += 4;
        if (s.kind == S_EXPR) {
            eval(s.e);
            return false;
        }
        if (s.kind == S_RETURN) {
            *result = eval(s.e);
            return true;
        }
        if (s.kind == S_IF)
            return eval(s.e) ? exec(s.body, result) : exec(s.other, result);
        if (s.kind == S_SWITCH)
            return exec_switch(s, result);
        int c = s.counter;
        bool from_start = s.form == L_DOWN || s.form == L_POSTDEC || s.form == L_PREDEC;
        store(c, from_start ? eval(s.e) : 0);
        if (s.form == L_PREDEC)
            store(c, value[c] + 1);
        for (int trips = 0;; trips++) {
            check(trips <= 8, "a loop that does not end");
            if (!fault.empty())
                return false;
            line = s.line;
            cost += 8;
            if (s.form == L_DOWN && value[c] == 0)
                break;
            if (s.form == L_POSTDEC) {   // the old value tested, the counter down before the body
                bool ends = value[c] == 0;
                store(c, value[c] - 1);
                if (ends)
                    break;
                if (exec(s.body, result))
                    return true;
                continue;
            }
            if (s.form == L_PREDEC) {
                if (exec(s.body, result))
                    return true;
                line = s.line;
                store(c, value[c] - 1);
                if (value[c] == 0)
                    break;
                continue;
            }
            if ((s.form == L_FOR || s.form == L_UP) && !(value[c] < eval(s.e)))
                break;
            if (exec(s.body, result))
                return true;
            line = s.line;
            store(c, value[c] + (s.form == L_DOWN ? -1 : 1));
            if (s.form == L_DO && !(value[c] < eval(s.e)))
                break;
        }
        return false;
    }
};

} // namespace

std::vector<std::string> dt_print(dt_tree &t, bool host)
{
    dt_printer pr{t, host, {}};
    pr.program(t);
    return pr.lines;
}

dt_outcome dt_run(const dt_tree &t)
{
    dt_machine m{t, std::vector<long>(t.vars.size(), 0), std::vector<int>(t.vars.size(), 0), 0, 0, "", false};
    long unused = 0;
    m.exec(t.init, &unused);
    m.exec(t.main_body, &unused);
    for (int k = 0; t.interrupt && k < t.bound; k++) {
        m.exec(t.isr_body, &unused);
        m.line = t.ticks_line;
        m.store(t.ticks, k + 1);
    }
    return {m.value, m.written_at, m.cost, m.fault, m.wrapped};
}

std::string dt_host_text(const std::string &text)
{
    static const std::regex literal("(^|[^A-Za-z0-9_])(0[xX][0-9A-Fa-f]+|[0-9]+)([uUlL]*)");
    static const char *const casts[][2] = {
        {"(unsigned short long)", "(dt_u24)"}, {"(short long)", "(dt_s24)"}, {"(unsigned long)", "(dt_u32)"},
        {"(long)", "(dt_s32)"}, {"(unsigned int)", "(dt_u16)"}, {"(int)", "(dt_s16)"},
        {"(unsigned char)", "(dt_u8)"}, {"(signed char)", "(dt_s8)"},
    };
    std::string out;
    auto at = text.cbegin();
    for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
        out.append(at, (*m)[0].first);
        std::string suffix = (*m)[3].str(), kind = "_k";
        bool u = suffix.find_first_of("uU") != std::string::npos, l = suffix.find_first_of("lL") != std::string::npos;
        kind += std::string(u ? "u" : "") + (l ? "l" : "");
        out += (*m)[1].str() + (*m)[2].str() + kind;
        at = (*m)[0].second;
    }
    out.append(at, text.cend());
    for (const auto &c : casts)
        for (size_t p; (p = out.find(c[0])) != std::string::npos;)
            out.replace(p, strlen(c[0]), c[1]);
    return out;
}

// Each target type a class of its width and signedness holding its value;
// the operators on two of them work in the type C's usual conversions give
// (by their own reading of the rules, apart from the tester's), check what
// C leaves undefined, and give the result in that type. Literals are typed
// from their digits and suffixes: 12_k, 0x8000_k, 5_ku, 7_kl, 9_kul.
const char *difftest_host_prelude()
{
    return R"(#include <cstdio>
#include <cstdlib>

inline void dt_undefined(const char *what)
{
    fprintf(stderr, "undefined: %s\n", what);
    abort();
}

constexpr long long dt_wrap(long long v, int bits, bool sgn)
{
    unsigned long long m = (1ull << bits) - 1, u = (unsigned long long)v & m;
    return sgn && (u >> (bits - 1)) ? (long long)u - (long long)(1ull << bits) : (long long)u;
}

template <int B, bool S> struct dt_int {
    static constexpr int bits = B;
    static constexpr bool is_signed = S;
    static constexpr long long min = S ? -(1ll << (B - 1)) : 0, max = S ? (1ll << (B - 1)) - 1 : (1ll << B) - 1;
    long long v = 0;
    constexpr dt_int() = default;
    template <int B2, bool S2> constexpr dt_int(dt_int<B2, S2> o) : v(dt_wrap(o.v, B, S)) {}
    static constexpr dt_int of(long long x)
    {
        dt_int r;
        r.v = dt_wrap(x, B, S);
        return r;
    }
    explicit constexpr operator bool() const { return v != 0; }
    template <class O> dt_int &operator+=(O o) { return *this = *this + o; }
    template <class O> dt_int &operator-=(O o) { return *this = *this - o; }
    template <class O> dt_int &operator*=(O o) { return *this = *this * o; }
    template <class O> dt_int &operator/=(O o) { return *this = *this / o; }
    template <class O> dt_int &operator%=(O o) { return *this = *this % o; }
    template <class O> dt_int &operator&=(O o) { return *this = *this & o; }
    template <class O> dt_int &operator|=(O o) { return *this = *this | o; }
    template <class O> dt_int &operator^=(O o) { return *this = *this ^ o; }
    template <class O> dt_int &operator<<=(O o) { return *this = *this << o; }
    template <class O> dt_int &operator>>=(O o) { return *this = *this >> o; }
    dt_int &operator++() { return *this = *this + dt_int<16, true>::of(1); }
    dt_int &operator--() { return *this = *this - dt_int<16, true>::of(1); }
    dt_int operator++(int) { dt_int old = *this; ++*this; return old; }
    dt_int operator--(int) { dt_int old = *this; --*this; return old; }
};

using dt_u8 = dt_int<8, false>;
using dt_s8 = dt_int<8, true>;
using dt_s16 = dt_int<16, true>;
using dt_u16 = dt_int<16, false>;
using dt_s24 = dt_int<24, true>;
using dt_u24 = dt_int<24, false>;
using dt_s32 = dt_int<32, true>;
using dt_u32 = dt_int<32, false>;

// the promotions: what is narrower than int becomes int
template <class T> struct dt_promoted { using type = T; };
template <bool S> struct dt_promoted<dt_int<8, S>> { using type = dt_s16; };

// the usual conversions: of two promoted types the wider, of two of one
// width the unsigned
template <class A, class B> struct dt_usual {
    using PA = typename dt_promoted<A>::type;
    using PB = typename dt_promoted<B>::type;
    static constexpr int bits = PA::bits > PB::bits ? PA::bits : PB::bits;
    static constexpr bool is_signed = PA::bits > PB::bits ? PA::is_signed
                                    : PB::bits > PA::bits ? PB::is_signed
                                                          : PA::is_signed && PB::is_signed;
    using type = dt_int<bits, is_signed>;
};

template <class T> constexpr T dt_exact(long long r)
{
    if (T::is_signed && (r < T::min || r > T::max))
        dt_undefined("signed overflow");
    return T::of(r);
}

#define DT_BINARY(OP, BODY)                                                             \
    template <int B1, bool S1, int B2, bool S2>                                         \
    constexpr auto operator OP(dt_int<B1, S1> a, dt_int<B2, S2> b)                      \
    {                                                                                   \
        using T = typename dt_usual<dt_int<B1, S1>, dt_int<B2, S2>>::type;             \
        long long x = T(a).v, y = T(b).v;                                               \
        unsigned long long ux = (unsigned long long)x, uy = (unsigned long long)y;      \
        (void)ux;                                                                       \
        (void)uy;                                                                       \
        BODY                                                                            \
    }

DT_BINARY(+, return dt_exact<T>(T::is_signed ? x + y : (long long)(ux + uy));)
DT_BINARY(-, return dt_exact<T>(T::is_signed ? x - y : (long long)(ux - uy));)
DT_BINARY(*, return dt_exact<T>(T::is_signed ? x * y : (long long)(ux * uy));)
DT_BINARY(&, return T::of(x & y);)
DT_BINARY(|, return T::of(x | y);)
DT_BINARY(^, return T::of(x ^ y);)
DT_BINARY(/, if (y == 0 || (T::is_signed && x == T::min && y == -1)) dt_undefined("division"); return T::of(x / y);)
DT_BINARY(%, if (y == 0 || (T::is_signed && x == T::min && y == -1)) dt_undefined("division"); return T::of(x % y);)
DT_BINARY(==, return dt_s16::of(x == y);)
DT_BINARY(!=, return dt_s16::of(x != y);)
DT_BINARY(<, return dt_s16::of(x < y);)
DT_BINARY(<=, return dt_s16::of(x <= y);)
DT_BINARY(>, return dt_s16::of(x > y);)
DT_BINARY(>=, return dt_s16::of(x >= y);)

// shifts: in the promoted type of the left operand
template <int B1, bool S1, int B2, bool S2> constexpr auto operator<<(dt_int<B1, S1> a, dt_int<B2, S2> n)
{
    using T = typename dt_promoted<dt_int<B1, S1>>::type;
    long long x = T(a).v, c = n.v;
    if (c < 0 || c >= T::bits)
        dt_undefined("shift count");
    if (T::is_signed && (x < 0 || (x << c) > T::max))
        dt_undefined("signed left shift");
    return T::of((long long)((unsigned long long)x << c));
}

template <int B1, bool S1, int B2, bool S2> constexpr auto operator>>(dt_int<B1, S1> a, dt_int<B2, S2> n)
{
    using T = typename dt_promoted<dt_int<B1, S1>>::type;
    long long x = T(a).v, c = n.v;
    if (c < 0 || c >= T::bits)
        dt_undefined("shift count");
    return T::of(x >> c);
}

template <int B, bool S> constexpr auto operator-(dt_int<B, S> a)
{
    using T = typename dt_promoted<dt_int<B, S>>::type;
    return dt_exact<T>(T::is_signed ? -T(a).v : (long long)(0ull - (unsigned long long)T(a).v));
}

template <int B, bool S> constexpr auto operator~(dt_int<B, S> a)
{
    using T = typename dt_promoted<dt_int<B, S>>::type;
    return T::of(~T(a).v);
}

template <int B, bool S> constexpr dt_s16 operator!(dt_int<B, S> a) { return dt_s16::of(a.v == 0); }

// literals: int, unsigned int, long, unsigned long, the first that holds
// the value among those the base and suffixes allow
template <char... C> constexpr unsigned long long dt_digits()
{
    const char s[] = {C..., 0};
    unsigned long long v = 0;
    int base = 10, i = 0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        base = 16, i = 2;
    else if (s[0] == '0')
        base = 8, i = 1;
    for (; s[i]; i++)
        v = v * base + (s[i] <= '9' ? s[i] - '0' : (s[i] | 32) - 'a' + 10);
    return v;
}

template <bool U, bool L, char... C> constexpr auto dt_literal()
{
    constexpr unsigned long long m = dt_digits<C...>();
    constexpr char first[] = {C...};
    constexpr bool decimal = first[0] != '0';
    if constexpr (!U && !L && m <= 0x7FFF)
        return dt_s16::of((long long)m);
    else if constexpr (!L && (U || !decimal) && m <= 0xFFFF)
        return dt_u16::of((long long)m);
    else if constexpr (!U && m <= 0x7FFFFFFF)
        return dt_s32::of((long long)m);
    else {
        static_assert(m <= 0xFFFFFFFF && (U || !decimal), "a literal without a type");
        return dt_u32::of((long long)m);
    }
}

template <char... C> constexpr auto operator""_k() { return dt_literal<false, false, C...>(); }
template <char... C> constexpr auto operator""_ku() { return dt_literal<true, false, C...>(); }
template <char... C> constexpr auto operator""_kl() { return dt_literal<false, true, C...>(); }
template <char... C> constexpr auto operator""_kul() { return dt_literal<true, true, C...>(); }

// ?: in the arms' common type, && || as int, a switch on the promoted value
#define DT_COND(c, a, b) ((c) ? (decltype((a) + (b)))(a) : (decltype((a) + (b)))(b))
#define DT_TRUTH(x) (dt_s16::of((x) ? 1 : 0))
#define DT_V(x) ((x).v)
#define DT_LABEL(T, x) (T(x).v)
#define FINISH() dt_dump()

// a bit: reads as an unsigned char of 0 or 1, holds the truth of what is
// stored in it
struct dt_bit : dt_u8 {
    dt_bit() = default;
    template <int B, bool S> dt_bit(dt_int<B, S> o) { v = o.v != 0; }   // a bit parameter: the argument's truth
    template <int B, bool S> dt_bit &operator=(dt_int<B, S> o)
    {
        v = o.v != 0;
        return *this;
    }
    template <class O> dt_bit &operator+=(O o) { return *this = *this + o; }
    template <class O> dt_bit &operator-=(O o) { return *this = *this - o; }
    template <class O> dt_bit &operator*=(O o) { return *this = *this * o; }
    template <class O> dt_bit &operator/=(O o) { return *this = *this / o; }
    template <class O> dt_bit &operator%=(O o) { return *this = *this % o; }
    // & | ^ take the operand converted to a bit first: its truth
    template <class O> dt_bit &operator&=(O o) { return *this = *this & DT_TRUTH(o.v); }
    template <class O> dt_bit &operator|=(O o) { return *this = *this | DT_TRUTH(o.v); }
    template <class O> dt_bit &operator^=(O o) { return *this = *this ^ DT_TRUTH(o.v); }
    template <class O> dt_bit &operator<<=(O o) { return *this = *this << o; }
    template <class O> dt_bit &operator>>=(O o) { return *this = *this >> o; }
    dt_bit &operator++() { return *this = *this + dt_s16::of(1); }
    dt_bit &operator--() { return *this = *this - dt_s16::of(1); }
    dt_u8 operator++(int) { dt_u8 old = *this; ++*this; return old; }
    dt_u8 operator--(int) { dt_u8 old = *this; --*this; return old; }
};

// the complement of a bit is its negation
inline dt_s16 operator~(dt_bit b) { return dt_s16::of(b.v == 0); }
static void dt_dump();
)";
}
