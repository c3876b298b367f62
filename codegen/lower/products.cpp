// Products of a variable by a constant made fewer, before a function's
// statements are split and lowered.
//
// The statements as read are studied in simplified copies (loops.cpp sees
// their flow); the plan made from them is applied while each statement is
// prepared (prepare.cpp): the statements the plan adds are prepared before
// or after the statement they stand by, and in each statement's simplified
// tree the products the plan names are read from a variable instead.
//
// A product here is a subtree whose value is c * X + d modulo its width, X
// a whole variable of the function read as it is or converted (an auto or
// a parameter whose address is never taken, neither volatile nor named by
// in-line assembly), c other than 0 and 1: x * 7, (int)i * 100 - 50,
// (x << 2) + x. Two rewrites use it:
//
// - in a loop whose statements store into the variable only by steps of
//   a constant (loops.cpp), the product lives in a variable t, set where
//   each way comes into the loop (to a constant where the variable was just
//   given one, else to the product) and stepped by c times the step after
//   each step. Where the loop's tests show that the variable never wraps,
//   t holds the product's exact value, in the fewest bytes that hold every
//   value it takes, and every product of the variable by c plus d in the
//   loop reads it, cut or widened to its own type. Else t holds the
//   product modulo the width of the products it serves, which is right
//   only where X does not widen the variable (a byte counter times 100 in
//   an int would be wrong once the counter wrapped).
// - a product common to a straight run of statements (no label between,
//   nothing storing into the variable) is made once into a variable t
//   before the first statement that reads it, and read from t after.
//
// Each is made only when the words it saves (the products' code: a call
// of the helper, or shifts and additions; the additions of d) exceed those
// it adds (t set, stepped and read), counted as the patterns write them.
#include "loops.h"
#include "lower.h"
#include "select.h"

#include <algorithm>
#include <map>
#include <vector>

// The number of the last variable made (their names: f$p<n>).
static uint32_t running_values_made;
// Whether a product of the program was made fewer (a group made).
static bool any_made;

// ---------------------------------------------------------------------------
// products
// ---------------------------------------------------------------------------

// The mask of a value of `size` bytes.
static uint32_t width_mask(uint32_t size)
{
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}

// Whether n reads a whole integer variable: its name, or one conversion
// of it into another integer type.
static bool is_variable_read(tree_node *n)
{
    tree_node *v = n->op == OP_CONV ? n->left : n;
    return v && v->op == OP_ID && v->sym && v->value == 0 && simp_is_integer(v) && simp_class(v) != AR_BIT &&
           node_size(v) == type_size(v->sym->type) && simp_is_integer(n);
}

static cg_symbol *variable_of(tree_node *x)
{
    return x->op == OP_CONV ? x->left->sym : x->sym;
}

// Whether n is c * X modulo its width, every node of it of one size: X set
// (or checked against the X met before), c given.
static bool linear_form(tree_node *n, uint32_t size, tree_node **x, uint32_t *c)
{
    if (!n || !simp_is_integer(n) || node_size(n) != size)
        return false;
    if (is_variable_read(n)) {
        if (*x && !tree_equal(*x, n))
            return false;
        *x = n;
        *c = 1;
        return true;
    }
    uint32_t a, b, mask = width_mask(size);
    switch (n->op) {
    case OP_MUL:
        if (simp_is_const(n->right) && linear_form(n->left, size, x, &a)) {
            *c = (a * (uint32_t)n->right->value) & mask;
            return true;
        }
        if (simp_is_const(n->left) && linear_form(n->right, size, x, &a)) {
            *c = (a * (uint32_t)n->left->value) & mask;
            return true;
        }
        return false;
    case OP_SHL:
        if (!simp_is_const(n->right) || n->right->value < 0 || n->right->value >= 8 * (int32_t)size ||
            !linear_form(n->left, size, x, &a))
            return false;
        *c = (a << n->right->value) & mask;
        return true;
    case OP_ADD:
    case OP_SUB:
        if (!linear_form(n->left, size, x, &a) || !linear_form(n->right, size, x, &b))
            return false;
        *c = (n->op == OP_ADD ? a + b : a - b) & mask;
        return true;
    case OP_NEG:
        if (!linear_form(n->left, size, x, &a))
            return false;
        *c = (0u - a) & mask;
        return true;
    default:
        return false;
    }
}

// A product found among the statements: c * X + d modulo its width.
struct product_use {
    uint32_t stmt;
    tree_node *x;
    uint32_t c, d;
    type_desc *type;   // the product's
};

// Whether n is c * X with c neither 0 nor 1.
static bool product_at(tree_node *n, tree_node **x, uint32_t *c)
{
    *x = nullptr;
    if (!n || is_variable_read(n) || (n->op != OP_MUL && n->op != OP_SHL && n->op != OP_ADD && n->op != OP_SUB))
        return false;
    uint32_t size = node_size(n);
    return size >= 1 && size <= 4 && linear_form(n, size, x, c) && *c > 1;
}

// Whether n is a product, or a product plus a constant: u filled but for
// its statement.
static bool product_use_at(tree_node *n, product_use *u)
{
    if (!n)
        return false;
    u->d = 0;
    u->type = type_unqualify(n->type);
    if (n->op == OP_ADD && simp_is_const(n->right) && node_size(n->right) == node_size(n) &&
        product_at(n->left, &u->x, &u->c)) {
        u->d = (uint32_t)n->right->value & width_mask(node_size(n));
        return true;
    }
    return product_at(n, &u->x, &u->c);
}

// ---------------------------------------------------------------------------
// the words counted
// ---------------------------------------------------------------------------

// Words of c * X where it is used: a byte's product made in W from the
// variable (shifts, rotations and a mask; the rewrites of patterns.desc of
// 3, 5, 6 and 7 by shifts and additions; other constants a call of the
// helper); a wider one by
// shifts and additions or a call (trees/arith.cpp), its value's copy
// into its place left out (t's copy takes as many).
static long product_words(tree_node *x, uint32_t c, uint32_t size)
{
    if (size == 1) {
        static const long small[] = {0, 0, 2, 3, 4, 5, 5, 7, 5};
        static const long shifts[] = {2, 4, 5, 2, 6, 7, 5};   // by 2, 4, ... 128
        if (c <= 8)
            return small[c];
        if (simp_is_pow2(c))
            return shifts[simp_log2(c) - 1];
        return 3 + simp_call_words();
    }
    return simp_product_words(x, (long)c, size) - 2L * size;
}

// Words of t = k, a constant: a clrf for each zero byte, a movlw and a
// movwf for each other.
static long constant_store_words(uint32_t k, uint32_t size)
{
    long words = 0;
    for (uint32_t b = 0; b < size; b++)
        words += ((k >> (8 * b)) & 0xFF) ? 2 : 1;
    return words;
}

// Words of t += k: incf or decf of a byte by one, movlw and addwf else;
// above a byte, each further byte its carry and its own addition. (An
// addition of d to a product costs as much.)
static long step_words(uint32_t k, uint32_t size)
{
    if (size == 1)
        return k == 1 || k == 0xFF ? 1 : 2;
    return 2 + 3L * (size - 1);
}

// Words one use of a product saves by reading t: the product and its
// addition, less t's load where the value is a byte made in W (a wider
// value is copied from t as it was from the product's place).
static long use_words(const product_use &u)
{
    uint32_t size = type_size(u.type);
    return product_words(u.x, u.c, size) + (u.d ? step_words(u.d, size) : 0) - (size == 1 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// groups: the products one variable t holds
// ---------------------------------------------------------------------------

struct product_group {
    // exactly: the value c * s + d itself, c and d read signed (the
    // value every use of s by c plus d takes, cut to its width); else
    // modulo: the value of uses equal to `like`
    bool exact;
    cg_symbol *s;
    int64_t c, d;
    product_use like;
    type_desc *type;          // t's
    cg_symbol *t;
    std::vector<bool> in;     // the statements whose products t serves
};

// The plan for the function being prepared.
struct product_plan {
    flow_view view;                                    // the statements as read, simplified
    std::vector<std::vector<tree_node *>> before;      // statements to prepare before each
    std::vector<std::vector<tree_node *>> after;       // and after each
    std::vector<product_group *> groups;
    std::vector<product_use> uses;                     // every product of the statements
    uint32_t current = UINT32_MAX;                     // the statement being prepared
};

static product_plan plan;

static int64_t read_signed(uint32_t v, type_desc *t)
{
    return held_value((long)v, type_size(t), true);
}

static bool same_use(const product_use &a, const product_use &b)
{
    return a.c == b.c && a.d == b.d && type_equal(a.type, b.type) && tree_equal(a.x, b.x);
}

// Whether the group's t serves the use.
static bool group_takes(const product_group *g, const product_use &u)
{
    if (u.stmt >= g->in.size() || !g->in[u.stmt])
        return false;
    if (!g->exact)
        return same_use(g->like, u);
    return variable_of(u.x) == g->s && read_signed(u.c, u.type) == g->c && read_signed(u.d, u.type) == g->d;
}

static bool taken(const product_use &u)
{
    for (product_group *g : plan.groups)
        if (group_takes(g, u))
            return true;
    return false;
}

static cg_symbol *new_running_value(type_desc *t)
{
    cg_symbol *f = current_function;
    cg_symbol *s = sym_new(str_printf("%s$p%u", f->name, ++running_values_made).c_str());
    s->cls = 'F';
    s->storage = ST_AUTO;
    s->type = t;
    s->owner = f;
    s->level = 2;
    s->flags |= SF_NODEBUG | SF_WRITTEN;
    if (!f->autos)
        f->autos = vec_new(4);
    vec_push(f->autos, s);
    return s;
}

static product_group *new_group(const product_use &u, type_desc *type, const loop_range &r)
{
    auto *g = new product_group;
    g->exact = false;
    g->s = variable_of(u.x);
    g->c = read_signed(u.c, u.type);
    g->d = read_signed(u.d, u.type);
    g->like = u;
    g->type = type;
    g->t = new_running_value(type);
    g->in.assign(plan.view.stmts.size(), false);
    for (uint32_t k = r.head; k <= r.last; k++)
        g->in[k] = true;
    plan.groups.push_back(g);
    any_made = true;
    return g;
}

static tree_node *store_of(cg_symbol *t, tree_node *value)
{
    return typed_node(OP_ASSIGN, node_new_id(t), value, t->type);
}

// The use's value as a tree of its own: X times c, plus d.
static tree_node *product_tree(const product_use &u)
{
    tree_node *p = typed_node(OP_MUL, tree_copy(u.x), simp_const((long)u.c, u.type), u.type);
    return u.d ? typed_node(OP_ADD, p, simp_const((long)u.d, u.type), u.type) : p;
}

// ---------------------------------------------------------------------------
// loops
// ---------------------------------------------------------------------------

// The fewest bytes, unsigned where no value is negative, that hold every
// value in [lo, hi]; null above four.
static type_desc *type_holding(int64_t lo, int64_t hi)
{
    for (uint32_t size = 1; size <= 4; size++) {
        int64_t top = (int64_t)1 << (8 * size);
        if (lo >= 0 && hi < top)
            return basic_type_by(size, AR_UNSIGNED);
        if (lo >= -top / 2 && hi < top / 2)
            return basic_type_by(size, AR_SIGNED);
    }
    return nullptr;
}

// Where t holds the exact value of the use's products: its type (null when
// it does not fit the use's width).
static type_desc *exact_type(const product_use &u, const loop_counter &lc)
{
    int64_t c = read_signed(u.c, u.type), d = read_signed(u.d, u.type);
    if (!lc.ranged || c > INT32_MAX || c < INT32_MIN || lc.lo < INT32_MIN || lc.hi > (int64_t)UINT32_MAX)
        return nullptr;
    int64_t a = c * lc.lo + d, b = c * lc.hi + d;
    type_desc *t = type_holding(std::min(a, b), std::max(a, b));
    return t && type_size(t) <= type_size(u.type) ? t : nullptr;
}

// The uses of a group in the loop's statements: those it would serve.
static std::vector<product_use> group_uses(const product_group &g, const loop_range &r)
{
    std::vector<product_use> out;
    for (const product_use &w : plan.uses)
        if (w.stmt >= r.head && w.stmt <= r.last && !taken(w) && group_takes(&g, w))
            out.push_back(w);
    return out;
}

// The words t costs in the loop: set on every way in, stepped after every
// step of the counter.
static long loop_words(const product_group &g, const loop_counter &lc, const product_use &u)
{
    uint32_t size = type_size(g.type);
    uint32_t mask = width_mask(size);
    long words = 0;
    if (!lc.starts.empty()) {
        std::vector<uint32_t> seen;
        for (size_t i = 0; i < lc.starts.size(); i++)
            if (std::find(seen.begin(), seen.end(), lc.start_at[i]) == seen.end()) {
                seen.push_back(lc.start_at[i]);
                words += constant_store_words((uint32_t)(g.c * lc.starts[i] + g.d) & mask, size);
            }
    } else {
        words = (long)lc.entries.size() * (use_words(u) + 3L * size);
    }
    for (int64_t k : lc.steps)
        words += step_words((uint32_t)(g.c * k) & mask, size);
    return words;
}

// The statements that set and step t.
static void plan_loop_group(const product_group &g, const loop_counter &lc, const product_use &u)
{
    uint32_t mask = width_mask(type_size(g.type));
    if (!lc.starts.empty()) {
        std::vector<uint32_t> seen;
        for (size_t i = 0; i < lc.starts.size(); i++)
            if (std::find(seen.begin(), seen.end(), lc.start_at[i]) == seen.end()) {
                seen.push_back(lc.start_at[i]);
                long v = (long)((uint32_t)(g.c * lc.starts[i] + g.d) & mask);
                plan.before[lc.start_at[i]].push_back(store_of(g.t, simp_const(v, g.type)));
            }
    } else {
        for (const loop_entry &e : lc.entries)
            (e.falls ? plan.after : plan.before)[e.from].push_back(store_of(g.t, product_tree(u)));
    }
    for (size_t i = 0; i < lc.updates.size(); i++) {
        long k = (long)((uint32_t)(g.c * lc.steps[i]) & mask);
        plan.after[lc.updates[i]].push_back(
            typed_node(OP_ASG_ADD, node_new_id(g.t), simp_const(k, g.type), g.type));
    }
}

// One product of a loop (with every other the same t may serve), kept in
// a running value when that saves words.
static void reduce_in_loop(const loop_range &r, const product_use &u)
{
    loop_counter lc;
    cg_symbol *s = variable_of(u.x);
    if (!flow_counter(plan.view, r, s, &lc))
        return;
    bool widens = node_size(u.x) > type_size(s->type);
    type_desc *exact = exact_type(u, lc);
    if (!exact && widens && !lc.ranged)
        return;
    product_group g;
    g.exact = exact != nullptr;
    g.s = s;
    g.c = read_signed(u.c, u.type);
    g.d = read_signed(u.d, u.type);
    g.like = u;
    g.type = exact ? exact : u.type;
    g.in.assign(plan.view.stmts.size(), false);
    for (uint32_t k = r.head; k <= r.last; k++)
        g.in[k] = true;
    long saved = 0;
    for (const product_use &w : group_uses(g, r))
        saved += use_words(w);
    if (saved <= loop_words(g, lc, u))
        return;
    product_group *made = new_group(u, g.type, r);
    made->exact = g.exact;
    plan_loop_group(*made, lc, u);
}

static void reduce_loops()
{
    for (const loop_range &r : flow_loops(plan.view))
        for (size_t i = 0; i < plan.uses.size(); i++) {
            product_use u = plan.uses[i];
            if (u.stmt >= r.head && u.stmt <= r.last && !taken(u))
                reduce_in_loop(r, u);
        }
}

// ---------------------------------------------------------------------------
// straight runs
// ---------------------------------------------------------------------------

// A product read again before its variable is stored into, with no label
// between, made once.
static void reduce_runs()
{
    for (size_t i = 0; i < plan.uses.size(); i++) {
        product_use u = plan.uses[i];
        cg_symbol *s = variable_of(u.x);
        if (taken(u) || flow_writes(plan.view.stmts[u.stmt], s))
            continue;
        long saved = 0;
        uint32_t count = 0, last = u.stmt;
        for (uint32_t k = u.stmt; k < plan.view.stmts.size(); k++) {
            tree_node *st = plan.view.stmts[k];
            if ((k > u.stmt && flow_is_label(st)) || flow_writes(st, s))
                break;
            for (const product_use &w : plan.uses)
                if (w.stmt == k && same_use(w, u)) {
                    count++;
                    saved += use_words(w);
                    last = k;
                }
            if (flow_ends(st))
                break;
        }
        uint32_t size = type_size(u.type);
        if (count < 2 || saved <= use_words(u) + (size == 1 ? 1 : 3L * size))
            continue;
        product_group *g = new_group(u, u.type, {u.stmt, last});
        plan.before[u.stmt].push_back(store_of(g->t, product_tree(u)));
    }
}

// ---------------------------------------------------------------------------
// the plan made and applied
// ---------------------------------------------------------------------------

static bool is_asm(void *, tree_node *n)
{
    return n->op == OP_ASM;
}

// Whether the products of s may be followed: an auto or parameter of f
// (not one arriving in W), an integer of 1-4 bytes, neither volatile nor
// const, named only whole.
static bool may_follow(cg_symbol *f, cg_symbol *s, const std::map<cg_symbol *, bool> &whole)
{
    auto it = whole.find(s);
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_INREG | SF_UNDEF | SF_VA_SLOT | SF_INTERNAL;
    if (it == whole.end() || !it->second || (s->flags & other_ways) || s->owner != f || sym_is_function(s))
        return false;
    if (s->storage != ST_AUTO && !(s->storage == ST_PARAM && !type_unqualify(f->type)->varargs))
        return false;
    type_desc *t = type_unqualify(s->type);
    return type_is_integer(s->type) && !(t->kind == TY_BASIC && t->arith == AR_BIT) &&
           !(type_qualifiers(s->type) & (Q_VOLATILE | Q_CONST)) && type_size(s->type) >= 1 &&
           type_size(s->type) <= 4;
}

// The products in n of variables that may be followed.
static void products_in(tree_node *n, uint32_t k, const std::map<cg_symbol *, bool> &whole)
{
    if (!n)
        return;
    product_use u;
    if (product_use_at(n, &u) && may_follow(current_function, variable_of(u.x), whole)) {
        u.stmt = k;
        plan.uses.push_back(u);
        return;
    }
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        products_in((tree_node *)vec_get(n->ext()->args, i), k, whole);
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        products_in(n->left, k, whole);
    if (arity == OA_BINARY)
        products_in(n->right, k, whole);
}

static void plan_clear()
{
    for (tree_node *t : plan.view.stmts)
        tree_free(t);
    for (auto &v : plan.before)
        for (tree_node *t : v)
            tree_free(t);
    for (auto &v : plan.after)
        for (tree_node *t : v)
            tree_free(t);
    for (product_group *g : plan.groups)
        delete g;
    plan = product_plan();
}

void products_study(cg_symbol *f)
{
    plan_clear();
    vector_t *trees = f->func ? f->func->trees : nullptr;
    uint32_t n = trees ? vec_count(trees) : 0;
    if (!n || (f->flags & SF_REENTRANT) || !(run.track_passes & TRACK_PRODUCTS))
        return;
    int level = msg_set_warning_level(9);   // copies: their warnings are the statements' own
    for (uint32_t k = 0; k < n; k++) {
        tree_node *t = tree_simplify(tree_simplify(tree_copy((tree_node *)vec_get(trees, k))));
        plan.view.stmts.push_back(t ? simp_update_upper_bytes(t) : nullptr);
    }
    msg_set_warning_level(level);
    plan.before.resize(n);
    plan.after.resize(n);
    std::map<cg_symbol *, bool> whole;
    for (tree_node *t : plan.view.stmts) {
        if (t && tree_find(t, nullptr, is_asm))
            return;
        ot_scan_names(t, nullptr, &whole);
    }
    flow_note_labels(plan.view);
    for (uint32_t k = 0; k < n; k++)
        products_in(plan.view.stmts[k], k, whole);
    if (plan.uses.empty())
        return;
    reduce_loops();
    reduce_runs();
}

void products_enter(uint32_t k)
{
    plan.current = k;
}

void products_added(uint32_t k, bool after, std::vector<tree_node *> *out)
{
    auto &list = after ? plan.after : plan.before;
    if (k >= list.size())
        return;
    for (tree_node *t : list[k])
        out->push_back(t);
    list[k].clear();
}

// The products of the current statement's tree that a group serves, read
// from its t.
static tree_node *put_products(tree_node *n)
{
    if (!n)
        return n;
    product_use u;
    if (product_use_at(n, &u)) {
        u.stmt = plan.current;
        for (product_group *g : plan.groups)
            if (group_takes(g, u)) {
                type_desc *t = n->type;
                tree_free(n);
                return simp_conv(node_new_id(g->t), t);
            }
    }
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        vec_set(n->ext()->args, put_products((tree_node *)vec_get(n->ext()->args, i)), i);
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        n->left = put_products(n->left);
    if (arity == OA_BINARY)
        n->right = put_products(n->right);
    return n;
}

tree_node *products_put(tree_node *t)
{
    if (plan.current == UINT32_MAX)
        return t;
    for (product_group *g : plan.groups)
        if (plan.current < g->in.size() && g->in[plan.current])
            return put_products(t);
    return t;
}

void products_done()
{
    plan_clear();
}

void products_reset()
{
    plan_clear();
    running_values_made = 0;
    any_made = false;
}

bool products_made()
{
    return any_made;
}
