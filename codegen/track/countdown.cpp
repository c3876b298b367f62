// Loop counters counted down to zero.
//
// for (k = a; k < b; k++) with a byte k that nothing else reads (not the
// body, not the code after the loop) only counts passes: once the first
// test is known true, its simple statements are k = a, the loop's label,
// the body, then k += 1 and a jump back while k < b (or k != b). Counted
// down instead, from the number of passes n = b - a to zero, the step and
// the test are one statement, `if ((k -= 1) != 0) goto back`, which the
// patterns make decfsz and goto. For every way through the code k then
// holds b minus what it held before (n - 0 = b - a at the start, one less
// where it was one more), so the loop runs as often, and k is never read
// elsewhere: only the number of passes was ever seen.
//
// A counter that is read, and so stays, may still be tested more cheaply:
// where the loop's flow shows it never wraps and stays below 2n (n a power
// of two), `k < n` on the jump back is `(k & n) == 0`, one bit test in
// place of a subtraction and a test of the carry (lower/loops.cpp gives
// the range).
#include "kestrel.h"
#include "lower/loops.h"
#include "select.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// The statements that name the counter, and what the loop needs of them.
struct counter_use {
    uint32_t init = UINT32_MAX;    // k = a
    uint32_t step = UINT32_MAX;    // k += 1
    uint32_t test = UINT32_MAX;    // if (k < b) goto back, right after the step
    unsigned names = 0;            // every statement that names k
};

bool is_counter(tree_node *n, const cg_symbol *k) { return n && n->op == OP_ID && n->sym == k; }

bool const_value(tree_node *n, long *v)
{
    if (!n || n->op != OP_CONST)
        return false;
    *v = n->value;
    return true;
}

// A byte auto of the function, nothing but its name ever taken.
bool candidate(cg_symbol *f, cg_symbol *k)
{
    type_desc *t = type_unqualify(k->type);
    return k->storage == ST_AUTO && k->owner == f && t && t->kind == TY_BASIC && t->arith == AR_UNSIGNED &&
           type_size(t) == 1 && !(type_qualifiers(k->type) & Q_VOLATILE) &&
           !(k->flags & (SF_ADDR_TAKEN | SF_ADDR_ESCAPES | SF_POINTED_TO | SF_ABSOLUTE | SF_FROM_ASM));
}

// The function's statements seen once for every counter: the statements
// that name each byte auto that may count (ascending), and where each
// label stands (its first place).
struct counter_index {
    std::unordered_map<cg_symbol *, std::vector<uint32_t>> named;
    std::unordered_map<long, uint32_t> labels;
};

struct index_walk {
    counter_index *index;
    cg_symbol *f;
    uint32_t at;
};

bool note_name(void *ctx, tree_node *n)
{
    index_walk *w = (index_walk *)ctx;
    if (n->op != OP_ID || !n->sym || !candidate(w->f, n->sym))
        return false;
    std::vector<uint32_t> &at = w->index->named[n->sym];
    if (at.empty() || at.back() != w->at)
        at.push_back(w->at);
    return false;   // (on through the whole tree)
}

counter_index index_counters(cg_symbol *f, vector_t *stmts)
{
    counter_index x;
    index_walk w{&x, f, 0};
    for (w.at = 0; w.at < vec_count(stmts); w.at++) {
        tree_node *s = (tree_node *)vec_get(stmts, w.at);
        tree_find(s, &w, note_name);
        if (s->op == OP_LABEL && s->left && s->left->op == OP_CONST)
            x.labels.emplace((long)s->left->value, w.at);
    }
    return x;
}

// Counts one counter down where its statements take the loop's shape: the
// statements as indexed, less those already taken out (`gone`, ascending),
// which name no other counter.
void count_down(vector_t *stmts, const counter_index &x, cg_symbol *k, std::vector<uint32_t> *gone)
{
    auto named = x.named.find(k);
    if (named == x.named.end())
        return;
    // (no statement taken out lies between two that name k, or between a
    // label and the statements of k's loop, so the order tested below is
    // the same in the places as indexed)
    auto now = [&](uint32_t i) {
        return i - (uint32_t)(std::lower_bound(gone->begin(), gone->end(), i) - gone->begin());
    };
    counter_use u;
    long a = 0, b = 0, one = 0;
    for (uint32_t i : named->second) {
        tree_node *s = (tree_node *)vec_get(stmts, now(i));
        u.names++;
        if (s->op == OP_ASSIGN && is_counter(s->left, k) && const_value(s->right, &a))
            u.init = i;
        else if (s->op == OP_ASG_ADD && is_counter(s->left, k) && const_value(s->right, &one) && one == 1)
            u.step = i;
        else if (s->op == OP_CJUMP && s->left && (s->left->op == OP_LT || s->left->op == OP_NE) &&
                 is_counter(s->left->left, k) && const_value(s->left->right, &b) && s->right &&
                 s->right->op == OP_CONST)
            u.test = i;
    }
    if (u.names != 3 || u.init == UINT32_MAX || u.step == UINT32_MAX || u.test != u.step + 1)
        return;
    tree_node *init = (tree_node *)vec_get(stmts, now(u.init)), *step = (tree_node *)vec_get(stmts, now(u.step)),
              *test = (tree_node *)vec_get(stmts, now(u.test));
    auto label = x.labels.find((long)test->right->value);
    uint32_t back = label == x.labels.end() ? UINT32_MAX : label->second;
    // the loop: its label after the count is set, before the step; its
    // passes: from a to b, at least one (the first test known true)
    if (back == UINT32_MAX || back < u.init || back > u.step || a < 0 || b > 255 || a >= b)
        return;
    init->right->value = (b - a) & 0xFF;
    step->op = OP_ASG_SUB;
    tree_free(test->left);
    test->left = step;
    vec_remove_at(stmts, now(u.step));
    gone->insert(std::lower_bound(gone->begin(), gone->end(), u.step), u.step);
}

bool is_asm(void *, tree_node *n) { return n->op == OP_ASM; }

// The counter read by a test `k < n` or `k <= n - 1` of the loop's jump
// back (k perhaps widened keeping its value; any counter where k is null),
// and n; null for any other.
tree_node *bounded_by(tree_node *test, cg_symbol *k, long *n)
{
    if (!test || (test->op != OP_LT && test->op != OP_LE) || !simp_is_const(test->right) || !test->left)
        return nullptr;
    tree_node *x = test->left->op == OP_CONV ? test->left->left : test->left;
    if (!x || x->op != OP_ID || (k && x->sym != k) || !x->sym || x->value != 0 || node_size(x) != 1 ||
        (x != test->left && !type_is_integer(test->left->type)))
        return nullptr;
    *n = simp_value(test->right) + (test->op == OP_LE ? 1 : 0);
    return x;
}

// The loops (ascending) on whose jumps back each counter's bound is tested,
// so that a counter is studied in those loops alone.
std::unordered_map<cg_symbol *, std::vector<uint32_t>> bound_tests(const flow_view &v,
                                                                   const std::vector<loop_range> &loops)
{
    std::unordered_map<cg_symbol *, std::vector<uint32_t>> tested;
    for (uint32_t l = 0; l < loops.size(); l++) {
        long head = flow_label_of(v.stmts[loops[l].head]);
        for (uint32_t j = loops[l].head + 1; j <= loops[l].last; j++) {
            tree_node *st = v.stmts[j];
            long n = 0;
            tree_node *x = st && st->op == OP_CJUMP && flow_label_of(st) == head ? bounded_by(st->left, nullptr, &n) : nullptr;
            if (!x)
                continue;
            std::vector<uint32_t> &in = tested[x->sym];
            if (in.empty() || in.back() != l)
                in.push_back(l);
        }
    }
    return tested;
}

// The tests of k's bound on the jumps back of the loops it counts in made
// bit tests, where its range keeps it below twice the bound.
void bit_bounds(const flow_view &v, const std::vector<loop_range> &loops, const std::vector<uint32_t> &tested,
                cg_symbol *k)
{
    for (uint32_t l : tested) {
        const loop_range &r = loops[l];
        loop_counter c;
        if (!flow_counter(v, r, k, &c) || !c.ranged || c.lo < 0)
            continue;
        long head = flow_label_of(v.stmts[r.head]);
        for (uint32_t j = r.head + 1; j <= r.last; j++) {
            tree_node *st = v.stmts[j];
            long n = 0;
            tree_node *x = st && st->op == OP_CJUMP && flow_label_of(st) == head ? bounded_by(st->left, k, &n) : nullptr;
            // (below 2n, k < n is bit n clear)
            if (!x || n < 1 || n > 128 || (n & (n - 1)) != 0 || c.hi > 2 * n - 1)
                continue;
            tree_node *bit = node_make(OP_AND, tree_copy(x), node_new_const_typed(n, x->type));
            tree_node *clear = node_make(OP_EQ, bit, node_new_const_typed(0, x->type));
            tree_free(st->left);
            st->left = clear;
        }
    }
}

} // namespace

void loops_count_down(cg_symbol *f)
{
    if (!f->func || !f->func->stmts)
        return;
    counter_index x = index_counters(f, f->func->stmts);
    std::vector<uint32_t> gone;
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *k = (cg_symbol *)vec_get(f->autos, i);
        if (candidate(f, k))
            count_down(f->func->stmts, x, k, &gone);
    }
    // the counters that stay: their bound tests
    flow_view v;
    for (uint32_t i = 0; i < vec_count(f->func->stmts); i++) {
        tree_node *s = (tree_node *)vec_get(f->func->stmts, i);
        if (tree_find(s, nullptr, is_asm))
            return;   // (assembly may store into any of them)
        v.stmts.push_back(s);
    }
    flow_note_labels(v);
    std::vector<loop_range> loops = flow_loops(v);
    std::unordered_map<cg_symbol *, std::vector<uint32_t>> tested = bound_tests(v, loops);
    for (uint32_t i = 0; !loops.empty() && f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *k = (cg_symbol *)vec_get(f->autos, i);
        auto in = tested.find(k);
        if (in != tested.end() && candidate(f, k))
            bit_bounds(v, loops, in->second, k);
    }
}
