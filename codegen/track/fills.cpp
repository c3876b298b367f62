// Loops that store a run of an object's elements on every pass, and the
// stores by index into an object that read nothing of it.
//
// The loop found is the form a counted `for` takes once lowered: a block
// of its own from its label to the test that jumps back to it, entered
// from one other block that sets the counter to a constant, the counter
// stepped by one in the block and nowhere else, the test `k < n` or
// `k != n` against a constant above the first value (or `(k & n) == 0`
// for n a power of two, which is `k < n` for k from 0 up). A store by the
// counter into an object (`a[k] = v`, `s.m[k] = v`: its address the
// object's plus the counter times the element's size plus a constant)
// made before the step then covers elements first..n-1 once the loop
// falls out of its test: the loop runs at least once (its test comes
// after the body), every pass stores the counter's element, and it ends
// only where the counter reached n.
#include "kestrel.h"
#include "objtrack.h"

#include <climits>

// The &U node of the object a derived address starts from (the object's
// address plus offsets and indices), or null.
tree_node *fills_store_base(tree_node *addr)
{
    while (addr && addr->op == OP_ADD) {
        bool left_ptr = addr->left && type_is(addr->left->type, TY_POINTER);
        addr = left_ptr ? addr->left : addr->right;
    }
    return addr && addr->op == OP_ADDR && addr->left && addr->left->op == OP_ID && addr->left->sym ? addr : nullptr;
}

// Whether the tree may change the counter k: an assignment, a step or an
// address of it.
static bool fills_changes(tree_node *n, cg_symbol *k)
{
    if (!n)
        return false;
    bool named = n->left && n->left->op == OP_ID && n->left->sym == k;
    if (named && (n->op == OP_ADDR || (op_attr[n->op] & OA_SIDE_EFFECT) || n->op == OP_POSTINC || n->op == OP_POSTDEC))
        return true;
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        if (fills_changes((tree_node *)vec_get(n->ext()->args, i), k))
            return true;
    int arity = op_arity((int)n->op);
    return ((arity == OA_UNARY || arity == OA_BINARY) && fills_changes(n->left, k)) ||
           (arity == OA_BINARY && fills_changes(n->right, k));
}

// The counter a loop's test compares and the bound: `k < n`, `k != n`, or
// `(k & n) == 0` for n a power of two (true for every k from 0 below n,
// false at n): k an auto of the function, its address never taken, seen
// through a widening conversion.
static bool fills_test(tree_node *t, cg_symbol **k, long *bound)
{
    if (!t || !t->right || t->right->op != OP_CONST || t->right->sym)
        return false;
    tree_node *x = t->left;
    *bound = (long)t->right->value;
    if (t->op == OP_EQ && *bound == 0 && x && x->op == OP_AND && x->right && x->right->op == OP_CONST &&
        !x->right->sym) {
        *bound = (long)x->right->value;
        if (*bound <= 0 || (*bound & (*bound - 1)))
            return false;
        x = x->left;
    } else if (t->op != OP_LT && t->op != OP_NE) {
        return false;
    }
    if (x && x->op == OP_CONV && x->left && node_size(x) >= node_size(x->left))
        x = x->left;
    if (!x || x->op != OP_ID || !x->sym || x->value != 0 || x->sym->storage != ST_AUTO ||
        (x->sym->flags & (SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES)) || !type_is_integer(x->type) ||
        type_is_bit(x->type) || node_size(x) != type_size(x->sym->type) || node_size(x) > 2)
        return false;
    *k = x->sym;
    return *bound > 0 && *bound <= (node_size(x) == 1 ? 127 : 32767);
}

// Whether s is `k += 1` or `k = k + 1`.
static bool fills_step(tree_node *s, cg_symbol *k)
{
    if (!s->left || s->left->op != OP_ID || s->left->sym != k || s->left->value != 0)
        return false;
    tree_node *v = s->right;
    if (s->op == OP_ASG_ADD)
        return v && v->op == OP_CONST && !v->sym && v->value == 1;
    return s->op == OP_ASSIGN && v && v->op == OP_ADD && v->left && v->left->op == OP_ID && v->left->sym == k &&
           v->left->value == 0 && v->right && v->right->op == OP_CONST && !v->right->sym && v->right->value == 1;
}

// The counter's stride in one term of a store's address: k (1), k << c,
// k * c, seen through a widening conversion; 0 when the term is not one.
static long fills_stride(tree_node *t, cg_symbol *k)
{
    if (t && t->op == OP_CONV && t->left && node_size(t) >= node_size(t->left))
        t = t->left;
    if (!t)
        return 0;
    if (t->op == OP_ID && t->sym == k && t->value == 0)
        return 1;
    if ((t->op == OP_SHL || t->op == OP_MUL) && t->right && t->right->op == OP_CONST && !t->right->sym) {
        long c = (long)t->right->value, s = fills_stride(t->left, k);
        if (s != 1 || c < 0 || c > (t->op == OP_SHL ? 6 : 64))
            return 0;
        return t->op == OP_SHL ? 1L << c : c;
    }
    return 0;
}

// Sums the terms of a store's address: the object's &U, the counter times
// its stride, constants. False for any other term.
static bool fills_terms(tree_node *a, cg_symbol *k, tree_node **base, long *stride, long *offset)
{
    if (a && a->op == OP_ADD)
        return fills_terms(a->left, k, base, stride, offset) && fills_terms(a->right, k, base, stride, offset);
    if (a && a->op == OP_CONST && !a->sym) {
        *offset += (long)a->value;
        return true;
    }
    if (a && a->op == OP_ADDR && a->left && a->left->op == OP_ID && a->left->sym && !*base) {
        *base = a;
        *offset += (long)a->left->value;
        return true;
    }
    long s = fills_stride(a, k);
    if (!s || *stride)
        return false;
    *stride = s;
    return true;
}

// The counter's constant where the loop is entered: the last store of it
// on the way into the loop's block, through blocks of one way in.
static bool fills_entry_value(ot_func &of, uint32_t b, cg_symbol *k, long *value)
{
    for (int hops = 0; hops < 4; hops++) {
        const ot_block &blk = of.blocks[b];
        for (uint32_t i = blk.count; i-- > 0;) {
            tree_node *s = stmt_at(of, blk.first + i);
            if (s->op == OP_ASSIGN && s->left && s->left->op == OP_ID && s->left->sym == k && s->left->value == 0) {
                if (!s->right || s->right->op != OP_CONST || s->right->sym || fills_changes(s->right, k))
                    return false;
                *value = (long)s->right->value;
                return true;
            }
            if (s->op == OP_ASM || fills_changes(s, k))
                return false;
        }
        uint32_t ways = 0, from = 0;
        for (uint32_t p : blk.pred)
            if (of.blocks[p].reached) {
                ways++;
                from = p;
            }
        if (ways != 1 || from == b)
            return false;
        b = from;
    }
    return false;
}

// The fill of one block, if it is such a loop.
static bool fills_of_block(ot_func &of, uint32_t b, ot_fill *out)
{
    const ot_block &blk = of.blocks[b];
    if (!blk.reached || blk.count < 3)
        return false;
    tree_node *head = stmt_at(of, blk.first), *test = stmt_at(of, blk.first + blk.count - 1);
    if (!ot_is_label(head) || test->op != OP_CJUMP || ot_label_of(test) != ot_label_of(head) || ot_label_of(head) < 0)
        return false;
    uint32_t entry = UINT32_MAX, ways = 0;
    for (uint32_t p : blk.pred)
        if (of.blocks[p].reached && p != b) {
            entry = p;
            ways++;
        }
    cg_symbol *k;
    long bound, first;
    if (ways != 1 || !fills_test(test->left, &k, &bound) || fills_changes(test->left, k) ||
        !fills_entry_value(of, entry, k, &first) || first < 0 || first >= bound)
        return false;
    // the body: one step of k, and a store by k before it
    int step = -1, store = -1;
    tree_node *base = nullptr;
    long stride = 0, offset = 0;
    for (uint32_t i = 1; i + 1 < blk.count; i++) {
        tree_node *s = stmt_at(of, blk.first + i);
        if (s->op == OP_ASM)
            return false;
        if (fills_step(s, k)) {
            if (step >= 0 || fills_changes(s->right, k))
                return false;
            step = (int)i;
            continue;
        }
        if (fills_changes(s, k))
            return false;
        if (store >= 0 || step >= 0 || s->op != OP_ASSIGN || !s->left || s->left->op != OP_DEREF)
            continue;
        tree_node *b0 = nullptr;
        long st = 0, off = 0;
        if (!fills_terms(s->left->left, k, &b0, &st, &off) || !b0 || st != (long)node_size(s->left) || type_is_bit(s->left->type))
            continue;
        store = (int)i;
        base = b0;
        stride = st;
        offset = off;
    }
    if (step < 0 || store < 0)
        return false;
    long from = offset + first * stride, to = offset + bound * stride;
    if (from < 0 || to > (long)type_size(base->left->sym->type))
        return false;
    *out = {b, blk.first + (uint32_t)store, base->left->sym, (uint32_t)from, (uint32_t)to};
    return true;
}

std::vector<ot_fill> fills_find(ot_func &of)
{
    std::vector<ot_fill> found;
    ot_fill f;
    for (uint32_t b = 0; b < of.blocks.size(); b++)
        if (fills_of_block(of, b, &f))
            found.push_back(f);
    return found;
}
