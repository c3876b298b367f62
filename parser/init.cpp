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
};

static bool init_defer;                     // values that are no constants wait as "?!n" lines
static std::vector<tree_t *> init_deferred; // the values of the "?!n" lines, by n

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
        for (sym_t *m = u->tag ? u->tag->members : nullptr; m; m = m->next_member) {
            init_zero(m->type, out, false);
            if (u->base == B_UNION)
                break;
        }
        out.text += in_array ? "..\n" : "..\n..\n";
    } else {
        init_line(out, expr_to_type(tree_icon(0, type_base(B_INT)), t));
    }
}

// After an error in a list: the rest of it skipped; false.
static bool init_skip()
{
    lex_skip_statement();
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

// A second value for an element or member that is itself an array or a
// structure would replace only the parts it names, keeping the rest of the
// first: refused (false).
static bool init_again()
{
    msg_report(1787);
    return init_skip();
}

// The element `[k]` designates (DS_*).
static int init_array_designator(type_t *t, uint32_t *n)
{
    lex_next();   // [
    int64_t v = 0;
    bool known = false;
    tree_t *e = expr_constant(EC_STMT, &v, &known);
    if (lex_next() != O_RBRACK) {
        msg_report(310);
        return init_skip();
    }
    if (!e || !known || v < 0 || (t->count && v >= (int64_t)t->count)) {
        msg_report(e && known ? 240 : 188);
        return init_skip();
    }
    *n = (uint32_t)v;
    return init_designator_end();
}

// The member `.name` designates (DS_*). Of a union only the first member
// may be named.
static int init_member_designator(type_t *t, sym_t **member)
{
    lex_next();   // .
    if (lex_next() != O_IDENT) {
        msg_report(241);
        return init_skip();
    }
    std::string name = tok.text;
    sym_t *m = t->tag->members;
    while (m && m->name != name)
        m = m->next_member;
    if (!m) {
        msg_report(255, t->tag->name.c_str());
        return init_skip();
    }
    if (t->base == B_UNION && m != t->tag->members) {
        msg_report(1786, name.c_str());
        return init_skip();
    }
    *member = m;
    return init_designator_end();
}

// The values of a list's elements or members, each made apart by its
// place, written in order; a place no value named is zero.
template <class Pieces, class TypeAt>
static void init_write_places(init_out_t &out, Pieces &pieces, size_t end, TypeAt type_at, bool in_array)
{
    for (size_t i = 0; i < end; i++) {
        auto piece = pieces.find(i);
        if (piece == pieces.end()) {
            init_zero(type_at(i), out, in_array);
            continue;
        }
        out.text += piece->second.text;
        out.trees.insert(out.trees.end(), piece->second.trees.begin(), piece->second.trees.end());
    }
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
    out.text += ":U ..\n";
    if (!braced && !inside) {
        for (uint32_t n = 0; n < t->count && (n == 0 || init_elided_more()); n++)
            init_element(et, out, true, true);
        out.text += "..\n";
        return;
    }
    // each element's values apart, by its index: a designator may name
    // them in any order, a later value of one replacing an earlier one
    std::map<size_t, init_out_t> elements;
    uint32_t n = 0, end = 0;
    if (!inside && lex_peek() == T_RBRACE) // "{ }" initialises nothing
        msg_report(241);
    while (inside || lex_peek() != T_RBRACE) {
        int ds = DS_VALUE;
        if (lex_peek() == O_LBRACK && (ds = init_array_designator(t, &n)) == DS_ERROR)
            return;
        if (t->count && n == t->count) {
            msg_report(240);
            lex_skip_statement();
            break;
        }
        if (elements.count(n) && type_is_aggregate(et) && !init_again())
            return;
        init_out_t &e = elements[n] = init_out_t();
        init_element(et, e, true, true, ds == DS_INSIDE);
        end = std::max(end, ++n);
        if (inside)
            break;
        if (lex_next() != O_ARG) {
            lex_unget();
            break;
        }
    }
    init_write_places(out, elements, end, [&](size_t) { return et; }, true);
    out.text += "..\n";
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
    if (inside && !init_inside_starts(O_DOT))
        return;
    out.text += in_array ? ":U ..\n" : ":U ..\n:U ..\n";
    if (!braced && !inside) {
        for (sym_t *m = tag->members; m && (m == tag->members || init_elided_more()); m = m->next_member) {
            init_element(m->type, out, false, true);
            if (t->base == B_UNION)
                break;
        }
        out.text += in_array ? "..\n" : "..\n..\n";
        return;
    }
    if (!inside)
        lex_next();
    if (!inside && lex_peek() == T_RBRACE)
        msg_report(241);
    // each member's values apart, by its place: a designator may name them
    // in any order
    std::vector<sym_t *> order;
    for (sym_t *m = tag->members; m; m = m->next_member)
        order.push_back(m);
    std::map<size_t, init_out_t> values;
    size_t end = 0;
    for (size_t i = 0; inside || lex_peek() != T_RBRACE; i++) {
        int ds = DS_VALUE;
        if (lex_peek() == O_DOT) {
            sym_t *named = nullptr;
            if ((ds = init_member_designator(t, &named)) == DS_ERROR)
                return;
            i = (size_t)(std::find(order.begin(), order.end(), named) - order.begin());
        } else if (i == order.size()) {
            break;   // a value too many: the '}' expected is reported
        }
        if (values.count(i) && type_is_aggregate(order[i]->type) && !init_again())
            return;
        init_out_t &v = values[i] = init_out_t();
        init_element(order[i]->type, v, false, true, ds == DS_INSIDE);
        end = std::max(end, i + 1);
        if (inside)
            break;
        if (t->base == B_UNION || lex_next() != O_ARG) {
            if (t->base != B_UNION)
                lex_unget();
            break;
        }
    }
    init_write_places(out, values, end, [&](size_t i) { return order[i]->type; }, false);
    out.text += in_array ? "..\n" : "..\n..\n";
    if (!inside)
        init_close(true);
}

// nested: t is an element or member inside an enclosing list, where its
// own braces may be left out; inside: a designator goes on into it.
static void init_element(type_t *t, init_out_t &out, bool in_array, bool nested, bool inside)
{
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

// A static-duration initialiser.
void init_static(sym_t *s)
{
    init_out_t out;
    init_element(s->type, out, false, false);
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
        for (int k = 0; k < pairs; k++)
            if (!init_walk_take(w, ":U .."))
                return;
        for (sym_t *m = u->tag->members; m && !init_walk_closed(w); m = m->next_member) {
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
static std::vector<tree_t *> init_auto_list(sym_t *s)
{
    type_t *u = type_unfold(s->type);
    sym_t *copy = sym_new_anonymous();
    copy->cls = K_STATIC;
    type_t *ct = type_copy(s->type);
    ct->qual |= opt.i_set;
    copy->type = ct;
    copy->flags |= F_TYPED;
    copy->decl_line = (int)lex_line;
    copy->decl_file = lex_file;
    init_out_t out;
    bool saved = init_defer;
    init_defer = true;
    init_element(ct, out, false, false);
    init_defer = saved;
    if (u->kind == TY_ARRAY && !u->count) {
        type_t *st = type_copy(s->type);
        st->count = ct->count;
        s->type = st;
    }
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

void init_auto(sym_t *s)
{
    bool aggregate = type_is_aggregate(s->type);
    int c = lex_peek();
    if (!aggregate || (c != T_LBRACE && c != O_STRING)) {
        ic_var(s, nullptr);
        int saved = msg_set_warning_level(99);
        tree_t *e = expr_parse(EC_INIT);
        msg_set_warning_level(saved);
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
