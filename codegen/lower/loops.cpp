// A function's statements as read, simplified, seen as a flow: the loops
// among them and what a counter does in one.
//
// The statements still hold the labels and jumps the reader gave them, so
// a loop is a label and the statements up to the last one that may jump
// back to it; every other jump into those statements, and the fall into
// the label from the statement before, is a way in.
//
// A counter of a loop is a variable that each of the loop's statements
// either leaves alone or steps by a constant (s += k, s -= k, s++, s = s
// + k; nothing else in the statement). Where every way in comes straight
// from a store of a constant into it (no label between, nothing else
// storing into it), the loop's own tests may show that it never wraps:
// all the steps go one way, none lies inside an inner loop (so each runs
// at most once a pass), and every jump back to the head is taken on a
// test that bounds the counter (i < n, i <= n, i > n, i >= n; i != n where
// one step of one is all and every start lies before n), or follows a
// test whose failing bounds it. The counter then lies between the starts
// and the bound, pushed on by the steps of one pass, which must stay
// within its type.
#include "loops.h"
#include "lower.h"
#include "select.h"

#include <algorithm>
#include <unordered_map>

long flow_label_of(tree_node *s)
{
    if (!s)
        return -1;
    tree_node *l = s->op == OP_CJUMP ? s->right : s->left;
    return l && l->op == OP_CONST ? (long)l->value : -1;
}

bool flow_is_label(tree_node *s)
{
    return s && (s->op == OP_LABEL || s->op == OP_EXIT_LABEL);
}

bool flow_ends(tree_node *s)
{
    if (!s)
        return false;
    if (s->op == OP_JUMP || s->op == OP_JUMP_EXIT)
        return true;
    if (s->op != OP_SWITCH)
        return false;
    std::vector<tree_node *> cases;
    tree_node *fallback = nullptr;
    switch_cases(s->right, &cases, &fallback);
    return fallback != nullptr;
}

bool flow_targets(tree_node *s, std::vector<long> *labels)
{
    if (!s)
        return true;
    if (s->op == OP_JUMP || s->op == OP_CJUMP) {
        labels->push_back(flow_label_of(s));
        return labels->back() >= 0;
    }
    if (s->op != OP_SWITCH)
        return true;
    std::vector<tree_node *> cases;
    tree_node *fallback = nullptr;
    switch_cases(s->right, &cases, &fallback);
    for (tree_node *c : cases) {
        if (!c->right || c->right->op != OP_CONST)
            return false;
        labels->push_back((long)c->right->value);
    }
    if (fallback) {
        if (fallback->op != OP_CONST)
            return false;
        labels->push_back((long)fallback->value);
    }
    return true;
}

void flow_note_labels(flow_view &v)
{
    v.labels.clear();
    for (uint32_t k = 0; k < v.stmts.size(); k++)
        if (v.stmts[k] && v.stmts[k]->op == OP_LABEL && flow_label_of(v.stmts[k]) >= 0)
            v.labels[flow_label_of(v.stmts[k])] = k;
    v.comers.assign(v.stmts.size(), {});
    v.unread.clear();
    std::vector<long> labels;
    for (uint32_t k = 0; k < v.stmts.size(); k++) {
        labels.clear();
        if (!flow_targets(v.stmts[k], &labels)) {
            v.unread.push_back(k);
            continue;
        }
        for (long l : labels) {
            auto it = v.labels.find(l);
            std::vector<uint32_t> *at = it == v.labels.end() ? nullptr : &v.comers[it->second];
            if (at && (at->empty() || at->back() != k))
                at->push_back(k);
        }
    }
}

// Whether an operator stores into its left operand.
static bool is_store(int op)
{
    return op == OP_ASSIGN || op == OP_CASSIGN || op == OP_POSTINC || op == OP_POSTDEC ||
           (op >= OP_ASG_MOD && op <= OP_ASG_DIV) || op == OP_ASG_SHL || op == OP_ASG_SHR || op == OP_ASG_XOR ||
           op == OP_ASG_OR;
}

static bool stores_into(void *s, tree_node *n)
{
    return is_store((int)n->op) && n->left && n->left->sym == (cg_symbol *)s;
}

bool flow_writes(tree_node *stmt, cg_symbol *s)
{
    return stmt && tree_find(stmt, s, stores_into) != nullptr;
}

// The step of a statement that steps s by a constant and does nothing
// else, as s's type holds it, read signed; false for any other statement.
static bool step_of(tree_node *stmt, cg_symbol *s, int64_t *step)
{
    if (!stmt || op_arity((int)stmt->op) != OA_BINARY || !stmt->left || stmt->left->op != OP_ID ||
        stmt->left->sym != s || stmt->left->value != 0 || node_size(stmt->left) != type_size(s->type))
        return false;
    tree_node *k = nullptr;
    bool minus = stmt->op == OP_ASG_SUB || stmt->op == OP_POSTDEC;
    if (stmt->op == OP_ASG_ADD || stmt->op == OP_POSTINC || minus)
        k = stmt->right;
    else if (stmt->op == OP_ASSIGN && stmt->right && stmt->right->op == OP_ADD &&
             simp_same_id(stmt->right->left, stmt->left))
        k = stmt->right->right;
    if (!k || !simp_is_const(k))
        return false;
    *step = held_value(minus ? -(long)k->value : (long)k->value, type_size(s->type), true);
    return *step != 0;
}

// The constant s was given on the straight way into statement `at` (no
// label between, nothing between storing into s), and where.
static bool constant_before(const flow_view &v, uint32_t at, cg_symbol *s, int64_t *value, uint32_t *where)
{
    for (uint32_t k = at; k-- > 0;) {
        tree_node *st = v.stmts[k];
        if (!st)
            continue;
        if (flow_is_label(st) || flow_ends(st) || st->op == OP_ASM)
            return false;
        if (!flow_writes(st, s))
            continue;
        if (st->op != OP_ASSIGN || st->left->op != OP_ID || st->left->sym != s || st->left->value != 0 ||
            !simp_is_const(st->right))
            return false;
        type_desc *t = type_unqualify(s->type);
        *value = held_value((long)st->right->value, type_size(t), type_arith_class(t) == AR_SIGNED);
        *where = k;
        return true;
    }
    return false;
}

static bool goes_to(const flow_view &v, uint32_t k, long label)
{
    std::vector<long> labels;
    return flow_targets(v.stmts[k], &labels) && std::find(labels.begin(), labels.end(), label) != labels.end();
}

std::vector<loop_range> flow_loops(const flow_view &v)
{
    // one pass: each jump met extends the loops of the labels it may go
    // to that stand before it (a number may stand at more than one label)
    std::unordered_map<long, std::vector<uint32_t>> heads;
    std::vector<uint32_t> last(v.stmts.size(), 0);
    std::vector<long> labels;
    for (uint32_t j = 0; j < v.stmts.size(); j++) {
        labels.clear();
        if (flow_targets(v.stmts[j], &labels))
            for (long l : labels)
                if (auto it = heads.find(l); it != heads.end())
                    for (uint32_t h : it->second)
                        last[h] = std::max(last[h], j);
        tree_node *head = v.stmts[j];
        if (head && head->op == OP_LABEL && flow_label_of(head) >= 0)
            heads[flow_label_of(head)].push_back(j);
    }
    std::vector<loop_range> loops;
    for (uint32_t h = 0; h < v.stmts.size(); h++)
        if (last[h] > h)
            loops.push_back({h, last[h]});
    return loops;
}

static bool loop_entries(const flow_view &v, const loop_range &r, std::vector<loop_entry> *out)
{
    // (the flow is not all seen where a statement outside names a label
    // that is no number)
    if (!v.unread.empty() && (v.unread.front() < r.head || v.unread.back() > r.last))
        return false;
    if (r.head > 0 && !flow_ends(v.stmts[r.head - 1]))
        out->push_back({r.head - 1, true});
    std::vector<uint32_t> from;
    for (uint32_t p = r.head; p <= r.last; p++)
        for (uint32_t k : v.comers[p])
            if (k < r.head || k > r.last)
                from.push_back(k);
    std::sort(from.begin(), from.end());
    from.erase(std::unique(from.begin(), from.end()), from.end());
    for (uint32_t k : from)
        out->push_back({k, false});
    return true;
}

// The test's comparison of s (read as itself, or widened keeping its
// value) with a constant, as it stands where the test holds (`truth`) or
// fails: the operator and the constant.
static bool compared(tree_node *test, bool truth, cg_symbol *s, int *op, int64_t *n)
{
    if (!test || op_arity((int)test->op) != OA_BINARY || !test->left || !simp_is_const(test->right))
        return false;
    static const int inverse[][2] = {{OP_LT, OP_GE}, {OP_LE, OP_GT}, {OP_GT, OP_LE},
                                     {OP_GE, OP_LT}, {OP_NE, OP_EQ}, {OP_EQ, OP_NE}};
    *op = 0;
    for (const auto &row : inverse)
        if (row[0] == test->op)
            *op = truth ? row[0] : row[1];
    tree_node *y = test->left, *x = y->op == OP_CONV ? y->left : y;
    if (!*op || !x || x->op != OP_ID || x->sym != s || x->value != 0 || node_size(x) != type_size(s->type))
        return false;
    bool s_signed = type_arith_class(type_unqualify(s->type)) == AR_SIGNED;
    if (y != x) {
        bool y_signed = simp_class(y) == AR_SIGNED;
        if (!simp_is_integer(y) || node_size(y) < node_size(x) ||
            (node_size(y) == node_size(x) ? y_signed != s_signed : s_signed && !y_signed))
            return false;
    }
    *n = simp_value(test->right);
    return true;
}

// The test that holds (or fails) on a jump back at statement j.
static bool back_test(const flow_view &v, const loop_range &r, uint32_t j, tree_node **test, bool *truth)
{
    tree_node *st = v.stmts[j];
    *truth = true;
    if (st->op == OP_CJUMP) {
        *test = st->left;
        return true;
    }
    if (st->op == OP_JUMP && j > r.head + 1 && v.stmts[j - 1] && v.stmts[j - 1]->op == OP_CJUMP) {
        *test = v.stmts[j - 1]->left;
        *truth = false;
        return true;
    }
    return false;
}

// Whether an update lies inside an inner loop (a jump back, from j, to a
// label after the head).
static bool update_in_inner_loop(const flow_view &v, const loop_range &r, const loop_counter &c)
{
    for (uint32_t j = r.head + 1; j <= r.last; j++) {
        std::vector<long> labels;
        flow_targets(v.stmts[j], &labels);
        for (long l : labels) {
            auto it = v.labels.find(l);
            if (it == v.labels.end() || it->second <= r.head || it->second > j)
                continue;
            for (uint32_t u : c.updates)
                if (u >= it->second && u <= j)
                    return true;
        }
    }
    return false;
}

// The range of the counter in the loop, when its tests show it never wraps
// (see the unit's opening).
static bool counter_range(const flow_view &v, const loop_range &r, loop_counter *c)
{
    type_desc *ty = type_unqualify(c->s->type);
    int64_t lo = simp_type_min(ty), hi = simp_type_max(ty);
    if (c->starts.empty() || c->starts.size() != c->entries.size())
        return false;
    int64_t first = *std::min_element(c->starts.begin(), c->starts.end());
    int64_t last = *std::max_element(c->starts.begin(), c->starts.end());
    if (c->updates.empty()) {
        c->lo = first;
        c->hi = last;
        return true;
    }
    bool up = c->steps[0] > 0;
    int64_t total = 0;
    for (int64_t k : c->steps) {
        if ((k > 0) != up)
            return false;
        total += up ? k : -k;
    }
    if (update_in_inner_loop(v, r, *c))
        return false;
    int64_t bound = up ? last : first;
    long head = flow_label_of(v.stmts[r.head]);
    for (uint32_t j = r.head + 1; j <= r.last; j++) {
        if (!goes_to(v, j, head))
            continue;
        tree_node *test;
        bool truth;
        int op;
        int64_t n;
        if (!back_test(v, r, j, &test, &truth) || !compared(test, truth, c->s, &op, &n))
            return false;
        int64_t b;
        if (up && (op == OP_LT || op == OP_LE))
            b = op == OP_LT ? n - 1 : n;
        else if (!up && (op == OP_GT || op == OP_GE))
            b = op == OP_GT ? n + 1 : n;
        else if (op == OP_NE && total == 1 && c->updates.size() == 1 && n >= lo && n <= hi &&
                 (up ? last < n : first > n))
            b = up ? n - 1 : n + 1;
        else
            return false;
        bound = up ? std::max(bound, b) : std::min(bound, b);
    }
    if (up ? bound + total > hi : bound - total < lo)
        return false;
    c->lo = up ? first : bound - total;
    c->hi = up ? bound + total : last;
    return true;
}

bool flow_counter(const flow_view &v, const loop_range &r, cg_symbol *s, loop_counter *out)
{
    *out = loop_counter();
    out->s = s;
    for (uint32_t k = r.head; k <= r.last; k++) {
        if (!flow_writes(v.stmts[k], s))
            continue;
        int64_t step;
        if (!step_of(v.stmts[k], s, &step))
            return false;
        out->updates.push_back(k);
        out->steps.push_back(step);
    }
    if (!loop_entries(v, r, &out->entries))
        return false;
    for (const loop_entry &e : out->entries) {
        if (!e.falls && flow_writes(v.stmts[e.from], s))
            return false;
        int64_t value;
        uint32_t where;
        if (!constant_before(v, e.falls ? e.from + 1 : e.from, s, &value, &where)) {
            out->starts.clear();
            out->start_at.clear();
            break;
        }
        out->starts.push_back(value);
        out->start_at.push_back(where);
    }
    out->ranged = counter_range(v, r, out);
    return true;
}
