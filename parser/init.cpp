// init: initialisers. Objects of static duration are initialised in text
// form ([i records, one element per line, ":U .." and ".." around
// aggregates); an automatic object is initialised by an assignment
// statement, from an anonymous static copy when it is an aggregate (a const
// one, in program memory, when no initial value holds an address). A
// value of an automatic object's list that is no constant stands in the
// element text as a line "?!n" until the text is complete: the walk of the
// text along the object's type then finds the element or member it goes
// to, the copy gets a zero there and the object an assignment of it.
//
// A compound literal is an unnamed object initialised by its list: a
// static one outside functions, else one of the function's frame,
// initialised each time the expression is evaluated (its value is the
// sequence "initialisation ; object").
#include "plover.h"

#include <algorithm>
#include <map>

// ---------------------------------------------------------------------------
// initialisers
// ---------------------------------------------------------------------------
struct init_out_t {
    std::string text;               // the element lines
    std::vector<tree_t *> trees;    // their trees, for the records they need
    // an array or structure given by a list: the values of its elements or
    // members by place (empty: none given), so that a designator into it
    // later changes only what it names; of a union, the member given
    bool listed = false;
    std::vector<init_out_t> places;
    size_t member = 0;
};

static bool init_defer;                     // values that are no constants wait as "?!n" lines
static std::vector<tree_t *> init_deferred; // the values of the "?!n" lines, by n
// A designator naming a member of an unnamed structure or union member
// (.lo of a register's union of a byte and its nibbles) names the unnamed
// ones that hold it in turn: the members after the first wait here, each
// taken by the designator of the list it is a member of.
static std::vector<sym_t *> init_unnamed_path;

// Whether a line of element text is a value that waits for its place.
static bool init_is_waiting(const std::string &line)
{
    return line.compare(0, 2, "?!") == 0;
}

// How a designator ends: in error (the list skipped), with its '=' taken,
// or with another designator that names a part of what it names.
enum { DS_ERROR, DS_VALUE, DS_INSIDE };

static void init_element(type_t *t, init_out_t &out, bool in_array, bool nested, bool inside = false);

static void init_line(init_out_t &out, tree_t *e)
{
    out.trees.push_back(e);
    out.text += ic_expr(e) + "\n";
}

// Whether a tree names an object of automatic storage other than inside
// sizeof: its address changes from call to call, so it is no constant.
static bool init_names_auto(const tree_t *e)
{
    if (!e || e->op == O_SIZEOF || e->op == O_SIZEOFT)
        return false;
    if (e->op == O_IDENT && e->sym)
        return e->sym->cls == K_AUTO || e->sym->cls == K_REGISTER || e->sym->cls == C_PARAM;
    return init_names_auto(e->left) || init_names_auto(e->right);
}

static void init_scalar(type_t *t, init_out_t &out)
{
    tree_t *e = expr_parse(EC_INIT);
    if (!e)
        return;
    // a function or array name stands for its address, a constant when the
    // object lives at a fixed place
    e = expr_decay(e);
    bool constant = (expr_is_constant(e) || e->op == O_ADDR) && !init_names_auto(e);
    if (!constant && init_defer) {
        out.text += "?!" + std::to_string(init_deferred.size()) + "\n";
        init_deferred.push_back(e);
        return;
    }
    if (!constant)
        msg_report(238);
    init_line(out, expr_to_type(e, t));
}

// A char array from a string literal: one line per character.
static void init_string(type_t *t, init_out_t &out)
{
    std::string bytes = tok.text;
    uint32_t count = t->count;
    if (count && bytes.size() > count)
        msg_report(240);
    size_t n = count && bytes.size() > count ? count : bytes.size();
    for (size_t i = 0; i < n; i++)
        out.text += "-> " + std::to_string((int)(signed char)bytes[i]) + " `c\n";
    if (!count || bytes.size() < count)
        out.text += "-> 0 `c\n";
    else if (bytes.size() == count)
        msg_report(340);
    if (!t->count && !t->dim)
        t->count = (uint32_t)bytes.size() + 1;
}

// An array of wchar_t from a wide string literal: one line per character.
static void init_wide_string(type_t *t, init_out_t &out)
{
    std::vector<uint32_t> chars = tok.wchars;
    const char *code = type_base_code(t->sub) == B_INT ? " `i\n" : " `ui\n";
    uint32_t count = t->count;
    if (count && chars.size() > count)
        msg_report(240);
    size_t n = count && chars.size() > count ? count : chars.size();
    for (size_t i = 0; i < n; i++)
        out.text += "-> " + std::to_string(type_base_code(t->sub) == B_INT ? (int)(int16_t)chars[i] : (int)chars[i]) + code;
    if (!count || chars.size() < count)
        out.text += "-> 0" + std::string(code);
    else if (chars.size() == count)
        msg_report(340);
    if (!count && !t->dim)
        t->count = (uint32_t)chars.size() + 1;
}

static bool init_close(bool braced)
{
    if (!braced)
        return true;
    if (lex_next() == O_ARG && lex_peek() == T_RBRACE)
        lex_next();
    if (tok.code != T_RBRACE) {
        msg_report(316);
        lex_unget();
        lex_skip_statement();
        return false;
    }
    return true;
}

// Brace elision: an aggregate inside a list that does not open its own
// braces takes as many of the enclosing list's values as it holds. True when
// another value follows for it (its comma is then taken); a comma before the
// list's '}' stays for the enclosing list.
static bool init_elided_more()
{
    if (lex_peek() != O_ARG)
        return false;
    token_t cur = tok;
    lex_next();
    if (lex_peek() != T_RBRACE)
        return true;
    lex_unget();
    tok = cur;
    return false;
}

// Zeros for an element or member a designator skipped, laid out as
// init_element lays out a value of its type.
static void init_zero(type_t *t, init_out_t &out, bool in_array)
{
    type_t *u = type_unfold(t);
    if (u->kind == TY_ARRAY) {
        out.text += ":U ..\n";
        for (uint32_t i = 0; i < u->count; i++)
            init_zero(u->sub, out, true);
        out.text += "..\n";
    } else if (u->kind == TY_BASE && (u->base == B_STRUCT || u->base == B_UNION)) {
        out.text += in_array ? ":U ..\n" : ":U ..\n:U ..\n";
        for (sym_t *m = u->tag ? u->tag->members : nullptr; m && !(m->flags & F_FLEXIBLE); m = m->next_member) {
            init_zero(m->type, out, false);
            if (u->base == B_UNION)
                break;
        }
        out.text += in_array ? "..\n" : "..\n..\n";
    } else {
        init_line(out, expr_to_type(tree_icon(0, type_base(B_INT)), t));
    }
}

// The braces open before the initialiser being read, and whether an error
// ended it: every list it is inside then returns without reading on.
static long init_outer_braces;
static bool init_failed;

// After an error in a list: the rest of the initialiser skipped, up to and
// with the brace that closes its outermost list (a ';' ends it too, for a
// list never closed), so that what follows it is read as it stands; false.
static bool init_skip()
{
    init_failed = true;
    while (lex_brace_depth() > init_outer_braces) {
        int c = lex_next();
        if (c == T_EOF || c == T_SEMI) {
            lex_unget();
            break;
        }
    }
    return false;
}

// A designator followed by another ([1].x, .a.b, .t[2]) names a part of
// the element or member it names; else its '=' is taken.
static int init_designator_end()
{
    int c = lex_peek();
    if (c == O_DOT || c == O_LBRACK)
        return DS_INSIDE;
    if (lex_next() != O_ASSIGN) {
        msg_report(241);
        return init_skip();
    }
    return DS_VALUE;
}

// A designator into an element or member given before by values that
// are no list of its own (a string, values without braces) would change a
// part of what is kept as text only: refused (false).
static bool init_again()
{
    msg_report(1787);
    return init_skip();
}

// Whether a member is a flexible array: it takes no value (true, the rest
// of the list skipped).
static bool init_flexible(sym_t *m)
{
    if (!(m->flags & F_FLEXIBLE))
        return false;
    msg_report(1813, m->name.c_str());
    return !init_skip();
}

// Whether the value after a designated one goes on into the same aggregate
// ("[0][1] = 7, 8" gives [1][0], ".a.b = 1, 2" gives .a.c): another value
// follows that starts no designator; its comma is then taken.
static bool init_goes_on()
{
    if (lex_peek() != O_ARG)
        return false;
    token_t cur = tok;
    lex_next();
    int c = lex_peek();
    if (c != T_RBRACE && c != O_DOT && c != O_LBRACK)
        return true;
    lex_unget();
    tok = cur;
    return false;
}

// An index of a designator, in [0, t's count) (false: reported).
static bool init_index(type_t *t, tree_t *e, int64_t v, bool known)
{
    if (e && known && v >= 0 && (!t->count || v < (int64_t)t->count))
        return true;
    if (e && !known)
        expr_report_unknown(e, 188);
    else
        msg_report(e ? 240 : 188);
    return false;
}

// The element `[k]` designates, or the range `[k ... last]` (DS_*).
static int init_array_designator(type_t *t, uint32_t *n, uint32_t *last)
{
    lex_next();   // [
    int64_t v = 0, end = 0;
    bool known = false, end_known = false;
    unsigned errors = msg_error_count();   // an index that is no constant is named once
    tree_t *e = expr_constant(EC_STMT, &v, &known), *e_end = e;
    if (!e && msg_error_count() != errors)
        return init_skip();
    if (lex_peek() == T_ELLIPSIS) {
        lex_next();
        e_end = expr_constant(EC_STMT, &end, &end_known);
        if (!e_end && msg_error_count() != errors)
            return init_skip();
    } else {
        end = v;
        end_known = known;
    }
    if (lex_next() != O_RBRACK) {
        msg_report(310);
        return init_skip();
    }
    if (!init_index(t, e, v, known) || (e_end != e && !init_index(t, e_end, end, end_known)))
        return init_skip();
    if (end < v) {
        msg_report(1854, (long)v, (long)end, "is empty");
        return init_skip();
    }
    *n = (uint32_t)v;
    *last = (uint32_t)end;
    return init_designator_end();
}

// The value just given to element n of a range [n ... last] given to the
// rest of it too (false: refused, the rest of the list skipped). It must be
// whole and known when compiled: a designator into each element or a value
// computed when the program runs would have to be made once per element.
static bool init_fill_range(init_out_t &list, uint32_t n, uint32_t last, int ds)
{
    if (last == n)
        return true;
    init_out_t &first = list.places[n];
    bool waits = first.text.compare(0, 2, "?!") == 0 || first.text.find("\n?!") != std::string::npos;
    if (ds == DS_INSIDE || waits) {
        msg_report(1854, (long)n, (long)last,
                   ds == DS_INSIDE ? "takes a designator into each element: give the elements whole values"
                                   : "takes a value computed when the program runs: assign the elements in a loop");
        return !init_skip();
    }
    if (list.places.size() <= last)
        list.places.resize(last + 1);
    for (uint32_t k = n + 1; k <= last; k++)
        list.places[k] = list.places[n];
    return true;
}

// The member `.name` designates (DS_*). Of a union only the first member
// may be named.
// The members from tag down to the one named `name` inside its unnamed
// members (empty when there is none).
static std::vector<sym_t *> init_member_path(sym_t *tag, const std::string &name)
{
    sym_t *m = sym_member(tag, name);
    std::vector<sym_t *> path;
    while (m && tag) {
        sym_t *k = tag->members;
        while (k && k != m && !(k->name.empty() && type_is_aggregate(k->type) && type_unfold(k->type)->tag &&
                                sym_member(type_unfold(k->type)->tag, name) == m))
            k = k->next_member;
        if (!k)
            return {};
        path.push_back(k);
        tag = k == m ? nullptr : type_unfold(k->type)->tag;
    }
    return path;
}

static int init_member_designator(type_t *t, sym_t **member)
{
    if (!init_unnamed_path.empty()) {
        *member = init_unnamed_path.front();
        init_unnamed_path.erase(init_unnamed_path.begin());
        return init_unnamed_path.empty() ? init_designator_end() : DS_INSIDE;
    }
    lex_next();   // .
    if (lex_next() != O_IDENT) {
        msg_report(241);
        return init_skip();
    }
    std::vector<sym_t *> path = init_member_path(t->tag, tok.text);
    if (path.empty()) {
        msg_report(255, t->tag->name.c_str());
        return init_skip();
    }
    *member = path[0];
    init_unnamed_path.assign(path.begin() + 1, path.end());
    return init_unnamed_path.empty() ? init_designator_end() : DS_INSIDE;
}

// The text of a list's values, each made apart by its place, in order; a
// place no value named is zero. A structure outside an array opens two
// braces (pair); a union names its member in its opening line when it is
// not the first. elements: the places are an array's elements.
template <class TypeAt>
static void init_write_places(init_out_t &list, TypeAt type_at, bool pair, bool elements)
{
    list.text = pair ? ":U ..\n" : "";
    list.text += list.member ? ":U " + std::to_string(list.member) + "\n" : ":U ..\n";
    list.trees.clear();
    for (size_t i = 0; i < list.places.size(); i++) {
        init_out_t &piece = list.places[i];
        if (piece.text.empty()) {
            init_zero(type_at(i), list, elements);
            continue;
        }
        list.text += piece.text;
        list.trees.insert(list.trees.end(), piece.trees.begin(), piece.trees.end());
    }
    list.text += pair ? "..\n..\n" : "..\n";
}

// The list of an aggregate's values that out is to hold: out's own when a
// designator goes on into values it holds as a list, a new one when it
// holds none (false, the rest skipped, when it holds them as text only).
static bool init_list_start(init_out_t &out, init_out_t &list, bool inside)
{
    if (inside && out.listed) {
        list = std::move(out);
        return true;
    }
    if (inside && !out.text.empty())
        return init_again();
    list.listed = true;
    return true;
}

// The finished list into out: in its place when out held nothing else
// (it stays a list a later designator can go into), else its text after
// out's.
static void init_list_end(init_out_t &out, init_out_t &list)
{
    if (out.text.empty() || out.listed) {
        out = std::move(list);
        return;
    }
    out.text += list.text;
    out.trees.insert(out.trees.end(), list.trees.begin(), list.trees.end());
}

// Whether values without braces would go on into an aggregate element or
// member given values before ("[1] = {1, 2}, [0][1] = 4, 5"): C has them
// change only the parts they give, which is refused (true, the rest
// skipped).
static bool init_elided_again(const init_out_t &list, size_t i, type_t *t, int ds)
{
    if (ds != DS_VALUE || !type_is_aggregate(t) || i >= list.places.size() || list.places[i].text.empty() ||
        lex_peek() == T_LBRACE || lex_peek() == O_STRING)
        return false;
    msg_report(1814);
    return !init_skip();
}

// The place of a list for the value at index i: a new one, or with a
// designator going into it, the one it holds.
static init_out_t &init_place(init_out_t &list, size_t i, bool into)
{
    if (list.places.size() <= i)
        list.places.resize(i + 1);
    if (!into)
        list.places[i] = init_out_t();
    return list.places[i];
}

// Whether the designator that continues one before it (inside) starts
// with the token it must: '[' in an array, '.' in a structure or union.
static bool init_inside_starts(int code)
{
    if (lex_peek() == code)
        return true;
    msg_report(241);
    return init_skip();
}

// inside: a designator of the enclosing list goes on into this array
// ("[1][2] = v", ".t[2] = v"): the array takes that one value, no braces.
static void init_array(type_t *t, init_out_t &out, bool nested, bool inside)
{
    type_t *et = t->sub;
    int eb = type_base_code(et);
    bool braced = !inside && lex_next() == T_LBRACE;
    if (!braced && !inside)
        lex_unget();
    bool scalar_element = !type_is_ptr(et) && !type_is_array(et);
    if ((eb == B_INT || eb == B_INT + 1) && scalar_element && lex_peek() == O_STRING) {
        lex_next();
        if (tok.wide) {   // wchar_t, the 16-bit int, from a wide string
            out.text += ":U ..\n";
            init_wide_string(t, out);
            out.text += "..\n";
            init_close(braced);
            return;
        }
        lex_unget();
    }
    if ((eb == B_CHAR || eb == B_CHAR + 1) && scalar_element && lex_peek() == O_STRING) {
        lex_next();
        if (tok.wide)
            msg_report(1533);
        out.text += ":U ..\n";
        init_string(t, out);
        out.text += "..\n";
        init_close(braced);
        return;
    }
    if (!braced && !inside && !(nested && t->count)) {
        msg_report(241);
        lex_skip_statement();
        return;
    }
    if (inside && !init_inside_starts(O_LBRACK))
        return;
    if (!braced && !inside) {
        out.text += ":U ..\n";
        for (uint32_t n = 0; n < t->count && !init_failed && (n == 0 || init_elided_more()); n++)
            init_element(et, out, true, true);
        out.text += "..\n";
        return;
    }
    // each element's values apart, by its index: a designator may name
    // them in any order, a later value of one replacing an earlier one, a
    // designator into one changing only what it names
    init_out_t list;
    if (!init_list_start(out, list, inside))
        return;
    uint32_t n = 0;
    if (!inside && lex_peek() == T_RBRACE && !t->count && !t->dim)   // "{ }" gives an array no size
        msg_report(241);
    while (inside || lex_peek() != T_RBRACE) {
        int ds = DS_VALUE;
        uint32_t last = n;
        if (lex_peek() == O_LBRACK && (ds = init_array_designator(t, &n, &last)) == DS_ERROR)
            return;
        if (t->count && n == t->count) {
            msg_report(240);
            lex_skip_statement();
            break;
        }
        if (init_elided_again(list, n, et, ds))
            return;
        init_element(et, init_place(list, n, ds == DS_INSIDE), true, true, ds == DS_INSIDE);
        if (init_failed || !init_fill_range(list, n, last, ds))
            return;
        n = std::max(n, last) + 1;
        if (inside ? (t->count && n == t->count) || !init_goes_on() : lex_next() != O_ARG) {
            if (!inside)
                lex_unget();
            break;
        }
    }
    init_write_places(list, [&](size_t) { return et; }, false, true);
    uint32_t end = (uint32_t)list.places.size();
    init_list_end(out, list);
    if (inside)
        return;
    if (!t->count && !t->dim)
        t->count = end;
    init_close(true);
}

// inside: as for init_array (".a.b = v", "[1].x = v").
static void init_struct(type_t *t, init_out_t &out, bool in_array, bool nested, bool inside)
{
    sym_t *tag = t->tag;
    if (!tag || !tag->defined_tag) {
        msg_report(198, tag ? tag->name.c_str() : "");
        lex_skip_statement();
        return;
    }
    bool braced = lex_next() == T_LBRACE;
    lex_unget();
    if (!braced && !nested) {
        msg_report(241);
        lex_skip_statement();
        return;
    }
    if (inside && init_unnamed_path.empty() && !init_inside_starts(O_DOT))
        return;
    if (!braced && !inside) {
        out.text += in_array ? ":U ..\n" : ":U ..\n:U ..\n";
        for (sym_t *m = tag->members; m && !init_failed && (m == tag->members || init_elided_more());
             m = m->next_member) {
            if (init_flexible(m))
                return;
            init_element(m->type, out, false, true);
            if (t->base == B_UNION)
                break;
        }
        out.text += in_array ? "..\n" : "..\n..\n";
        return;
    }
    init_out_t list;
    if (!init_list_start(out, list, inside))
        return;
    if (!inside)
        lex_next();
    // each member's values apart, by its place: a designator may name them
    // in any order, a later value of one replacing an earlier one, a
    // designator into one changing only what it names. A union holds one
    // member's value, the one named last.
    bool is_union = t->base == B_UNION;
    std::vector<sym_t *> order;
    for (sym_t *m = tag->members; m; m = m->next_member)
        order.push_back(m);
    for (size_t i = is_union ? list.member : 0; inside || lex_peek() != T_RBRACE; i++) {
        int ds = DS_VALUE;
        if (lex_peek() == O_DOT || !init_unnamed_path.empty()) {
            sym_t *named = nullptr;
            if ((ds = init_member_designator(t, &named)) == DS_ERROR)
                return;
            i = (size_t)(std::find(order.begin(), order.end(), named) - order.begin());
        } else if (i == order.size() || (is_union && !list.places.empty())) {
            break;   // a value too many: the '}' expected is reported
        }
        if (init_flexible(order[i]) || (!is_union && init_elided_again(list, i, order[i]->type, ds)))
            return;
        bool into = ds == DS_INSIDE && (!is_union || i == list.member);
        if (is_union) {
            list.member = i;
            init_element(order[i]->type, init_place(list, 0, into), false, true, ds == DS_INSIDE);
        } else {
            init_element(order[i]->type, init_place(list, i, into), false, true, ds == DS_INSIDE);
        }
        if (init_failed)
            return;
        bool full = is_union || i + 1 == order.size() || (order[i + 1]->flags & F_FLEXIBLE);
        if (inside ? full || !init_goes_on() : lex_peek() != O_ARG)
            break;
        if (!inside) {   // a union's next value must name its member
            lex_next();
            if (is_union && lex_peek() != O_DOT && lex_peek() != T_RBRACE) {
                lex_unget();
                break;
            }
        }
    }
    init_write_places(list, [&](size_t i) { return order[is_union ? list.member : i]->type; }, !in_array, false);
    init_list_end(out, list);
    if (!inside)
        init_close(true);
}

// nested: t is an element or member inside an enclosing list, where its
// own braces may be left out; inside: a designator goes on into it.
static void init_element(type_t *t, init_out_t &out, bool in_array, bool nested, bool inside)
{
    if (!nested)   // what a list left in error waits for no other list
        init_unnamed_path.clear();
    type_t *u = type_unfold(t);
    if (u->kind == TY_ARRAY) {
        init_array(u, out, nested, inside);
    } else if (u->kind == TY_BASE && (u->base == B_STRUCT || u->base == B_UNION)) {
        init_struct(u, out, in_array, nested, inside);
    } else if (inside) {
        msg_report(241);   // a designator into a scalar
        init_skip();
    } else {
        bool braced = lex_next() == T_LBRACE;
        if (!braced)
            lex_unget();
        if (braced && lex_peek() == T_RBRACE)   // "{ }": zero, as for every part a list leaves out
            init_line(out, expr_to_type(tree_icon(0, type_base(B_INT)), t));
        else
            init_scalar(t, out);
        init_close(braced);
    }
}

// Whether a constant initial value holds an address (of an object, a
// function or a string): its bytes are known at link time only.
static bool init_holds_address(const tree_t *e)
{
    if (!e || e->op == O_SIZEOF || e->op == O_SIZEOFT)
        return false;
    if (e->op == O_ADDR || e->op == O_STRING)
        return true;
    if (e->op == O_IDENT)
        return !(e->sym && e->sym->cls == C_ENUMCONST);
    return init_holds_address(e->left) || init_holds_address(e->right);
}

// The [i record of a parsed initialiser, after the records it needs.
static void init_write(sym_t *s, init_out_t &out)
{
    if (!(s->flags & F_WRITTEN))
        ic_var(s, nullptr);
    for (tree_t *e : out.trees)
        ic_tree_deps(e, out_body);
    for (tree_t *e : out.trees)
        ic_expr(e); // marks the strings used
    ic_marker(out_body);
    fprintf(out_body, "[i %s\n%s]\n", ic_name(s).c_str(), out.text.c_str());
}

// An initialiser as a whole (a compound literal's inside another's has its
// own): an error in it skips it to its end.
static void init_whole(type_t *t, init_out_t &out)
{
    long outer = init_outer_braces;
    bool failed = init_failed;
    init_outer_braces = lex_brace_depth();
    init_failed = false;
    init_element(t, out, false, false);
    init_outer_braces = outer;
    init_failed = failed;
}

// A static-duration initialiser.
void init_static(sym_t *s)
{
    init_out_t out;
    init_whole(s->type, out);
    init_write(s, out);
}

// The walk of an automatic object's element text along its type: each
// "?!n" line becomes a zero of its element's type and its value an
// assignment to the element or member it stands for.
struct init_walk_t {
    std::vector<std::string> lines; // the element text, line by line
    size_t at = 0;                  // the line being matched
    std::vector<tree_t *> stores;   // the assignments of the values that wait
    bool lost = false;              // the text did not follow the type
};

// Takes the line "text" (an aggregate's opening or closing); false, and
// the walk lost, when another line stands there.
static bool init_walk_take(init_walk_t &w, const char *text)
{
    if (w.at < w.lines.size() && w.lines[w.at] == text) {
        w.at++;
        return true;
    }
    w.lost = true;
    return false;
}

// Whether an aggregate's lines end at the walk's line: its elements after
// the last one written are zeros that take no line.
static bool init_walk_closed(const init_walk_t &w)
{
    return w.lost || w.at >= w.lines.size() || w.lines[w.at] == "..";
}

// place: the element or member whose lines start at the walk's line, laid
// out as init_element lays out a value of type t.
static void init_walk(init_walk_t &w, tree_t *place, type_t *t, bool in_array)
{
    type_t *u = type_unfold(t);
    if (u->kind == TY_ARRAY) {
        if (!init_walk_take(w, ":U .."))
            return;
        for (uint32_t i = 0; !init_walk_closed(w); i++)
            init_walk(w, expr_element(place, i), u->sub, true);
        init_walk_take(w, "..");
    } else if (u->kind == TY_BASE && (u->base == B_STRUCT || u->base == B_UNION)) {
        int pairs = in_array ? 1 : 2;
        // a union names the member it holds in its inner opening line
        size_t member = 0;
        for (int k = 0; k < pairs; k++) {
            const std::string &line = w.at < w.lines.size() ? w.lines[w.at] : std::string();
            if (k == pairs - 1 && u->base == B_UNION && line.compare(0, 3, ":U ") == 0 && line != ":U ..") {
                member = std::stoul(line.substr(3));
                w.at++;
            } else if (!init_walk_take(w, ":U ..")) {
                return;
            }
        }
        sym_t *m = u->tag->members;
        for (size_t k = 0; m && k < member; k++)
            m = m->next_member;
        for (; m && !init_walk_closed(w); m = m->next_member) {
            init_walk(w, expr_member_of(place, u->tag, m), m->type, false);
            if (u->base == B_UNION)
                break;
        }
        for (int k = 0; k < pairs; k++)
            init_walk_take(w, "..");
    } else if (w.at >= w.lines.size()) {
        w.lost = true;
    } else if (init_is_waiting(w.lines[w.at])) {
        tree_t *value = init_deferred[std::stoul(w.lines[w.at].substr(2))];
        int saved = msg_set_warning_level(99);
        w.stores.push_back(expr_assign(place, value));
        msg_set_warning_level(saved);
        w.lines[w.at++] = ic_expr(expr_to_type(tree_icon(0, type_base(B_INT)), t));
    } else {
        w.at++;
    }
}

// The assignments of the values of out's "?!n" lines to the object, their
// lines made zeros.
static std::vector<tree_t *> init_place_deferred(sym_t *s, init_out_t &out)
{
    if (out.text.compare(0, 2, "?!") != 0 && out.text.find("\n?!") == std::string::npos)
        return {};
    init_walk_t w;
    for (size_t at = 0, end; at < out.text.size(); at = end + 1) {
        end = out.text.find('\n', at);
        w.lines.push_back(out.text.substr(at, end - at));
    }
    init_walk(w, tree_sym(s), s->type, false);
    bool unplaced = false;
    out.text.clear();
    for (const std::string &line : w.lines) {
        unplaced |= init_is_waiting(line);
        out.text += line + "\n";
    }
    // a line the walk did not reach keeps its mark: refused, never a zero
    if (w.lost || unplaced)
        msg_report(1800);
    return w.stores;
}

// An automatic aggregate's list: its static copy written, and the
// assignments that fill the object, the copy first, then the values that
// are no constants.
// The static object an automatic aggregate's list is written to.
static sym_t *init_copy_object(type_t *ct)
{
    sym_t *copy = sym_new_anonymous();
    copy->cls = K_STATIC;
    copy->type = ct;
    copy->flags |= F_TYPED;
    copy->decl_line = (int)lex_line;
    copy->decl_file = lex_file;
    return copy;
}

// A list read as an automatic object's is (its values that are no
// constants wait as "?!n" lines) against ct, a copy of the object's type;
// an array of unknown count takes the count the list gives it.
static void init_read_waiting(sym_t *s, type_t *ct, init_out_t &out)
{
    type_t *u = type_unfold(s->type);
    bool saved = init_defer;
    init_defer = true;
    init_whole(ct, out);
    init_defer = saved;
    if (u->kind == TY_ARRAY && !u->count) {
        type_t *st = type_copy(s->type);
        st->count = ct->count;
        s->type = st;
    }
}

static bool init_has_waiting(const init_out_t &out)
{
    return out.text.compare(0, 2, "?!") == 0 || out.text.find("\n?!") != std::string::npos;
}

static std::vector<tree_t *> init_auto_finish(sym_t *s, sym_t *copy, init_out_t &out);

static std::vector<tree_t *> init_auto_list(sym_t *s)
{
    type_t *ct = type_copy(s->type);
    ct->qual |= opt.i_set;
    sym_t *copy = init_copy_object(ct);
    init_out_t out;
    init_read_waiting(s, ct, out);
    return init_auto_finish(s, copy, out);
}

// The copy written and the assignments that fill the object from it, then
// the values that are no constants.
static std::vector<tree_t *> init_auto_finish(sym_t *s, sym_t *copy, init_out_t &out)
{
    type_t *u = type_unfold(s->type);
    type_t *ct = copy->type;
    std::vector<tree_t *> stores = init_place_deferred(s, out);
    // A copy of constant bytes is a constant object: the frame is filled
    // from program memory, and the values take no RAM of their own.
    if (std::none_of(out.trees.begin(), out.trees.end(), init_holds_address))
        ct->qual |= qual_lookup("const");
    init_write(copy, out);
    tree_t *e = tree_new(u->kind == TY_ARRAY && opt.init_copy_assign ? O_COPY : O_ASSIGN);
    e->left = tree_sym(s);
    e->right = tree_sym(copy);
    e->type = s->type;
    stores.insert(stores.begin(), e);
    return stores;
}

// A const automatic object that -R makes static: static when its values
// are constants; when one is not (const int d = v * 2), an automatic object
// after all, its values computed each time its declaration is reached.
void init_const_auto(sym_t *s)
{
    bool aggregate = type_is_aggregate(s->type);
    int c = lex_peek();
    if (aggregate && c != T_LBRACE && c != O_STRING) {   // a copy of another object
        s->cls = K_AUTO;
        s->flags &= ~F_NUMBERED;
        init_auto(s);
        return;
    }
    type_t *ct = type_copy(s->type);
    init_out_t out;
    init_read_waiting(s, ct, out);
    if (!init_has_waiting(out)) {
        init_write(s, out);
        return;
    }
    s->cls = K_AUTO;
    s->flags &= ~F_NUMBERED;
    if (!aggregate) {
        ic_var(s, nullptr);
        tree_t *e = init_deferred[std::stoul(out.text.substr(2))];
        if ((e = expr_assign(tree_sym(s), e)))
            ic_stmt(e);
        return;
    }
    ct->qual |= opt.i_set;
    std::vector<tree_t *> stores = init_auto_finish(s, init_copy_object(ct), out);
    ic_var(s, nullptr);
    for (tree_t *e : stores)
        if (e)
            ic_stmt(e);
}

void init_auto(sym_t *s)
{
    bool aggregate = type_is_aggregate(s->type);
    int c = lex_peek();
    if (!aggregate || (c != T_LBRACE && c != O_STRING)) {
        ic_var(s, nullptr);
        // a scalar's value may stand in braces; "{ }" is zero
        bool braced = c == T_LBRACE && lex_next() == T_LBRACE;
        int saved = msg_set_warning_level(99);
        tree_t *e = braced && lex_peek() == T_RBRACE ? tree_icon(0, type_base(B_INT)) : expr_parse(EC_INIT);
        msg_set_warning_level(saved);
        if (!init_close(braced))
            return;
        if (e && (e = expr_assign(tree_sym(s), e)))
            ic_stmt(e);
        return;
    }
    std::vector<tree_t *> stores = init_auto_list(s);
    ic_var(s, nullptr);
    for (tree_t *e : stores)
        if (e)
            ic_stmt(e);
}

// "(type){list}" with the '{' next: outside functions a static object of
// the list's values, in a function an object of the frame and the tree
// "initialisation ; object" (the sequence names the object in its symbol,
// so that what is made of the object is made inside it).
tree_t *init_compound_literal(type_t *t)
{
    type_t *u = type_unfold(t);
    unsigned errors = msg_error_count();
    if (!u || u->kind == TY_FUNC || type_is_void(t) || (u->kind == TY_ARRAY && u->dim && !u->count))
        msg_report(1801);
    else
        type_check_complete(t);
    if (msg_error_count() != errors) {   // the list skipped, the expression read on
        for (int depth = 0; lex_next() != T_EOF;) {
            depth += tok.code == T_LBRACE ? 1 : tok.code == T_RBRACE ? -1 : 0;
            if (depth == 0)
                break;
        }
        return nullptr;
    }
    sym_t *obj = sym_new_anonymous();
    obj->type = type_copy(t);   // its own: an array of unknown size takes its count from the list
    obj->flags |= F_TYPED;
    obj->decl_line = (int)lex_line;
    obj->decl_file = lex_file;
    if (sym_level == 0 || !decl_function) {
        obj->cls = K_STATIC;
        init_static(obj);
        return tree_sym(obj);
    }
    obj->cls = K_AUTO;
    std::vector<tree_t *> stores = init_auto_list(obj);
    ic_var(obj, nullptr);
    tree_t *init = nullptr;
    for (tree_t *e : stores) {
        if (!e)
            return nullptr;
        init = init ? expr_sequence(init, e) : e;
    }
    tree_t *seq = expr_sequence(init, tree_sym(obj));
    seq->sym = obj;
    return seq;
}
