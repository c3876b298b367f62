// Switches lowered before code is selected.
//
// A switch: its value in a variable (a temporary unless it is one), then a
// compare chain or a jump table. A byte value is one SWITCH statement whose
// pattern writes either (its spare says which); a wider value is a
// compare-and-jump per case and the jump to the default, or, for a table,
// the value less the lowest case in an unsigned temporary, one unsigned
// test against the number of values (out of range: the default), and a
// byte switch through the table on its low byte. Tables are made for at
// most 256 values from the lowest case to the highest; with "#pragma
// switch direct" whenever they can be, under "auto" when they take no more
// words than the chain. On the 12-bit cores (no addlw, computed jumps only
// into the first half of a page) a byte's table is reached as a wider
// value's is, through an index tested against the range (switch_table12).
//
// A case its selector cannot take (a value no narrower selector widens to)
// is dropped, two cases of one value are refused (695), and a case value
// the link fills in cannot be dispatched on (697).
#include "lower.h"
#include "select.h"

#include <algorithm>
#include <vector>

// Words of the two ways a switch of n cases whose values span `range`
// dispatches, the value's load left out of both. A byte switch's chain is
// an xorlw, a skip and a goto per case and the goto to the default; its
// table is the range test and the computed jump (ten words, one more to
// subtract a lowest value other than 0) and a goto per value. A wider
// value's chain compares every byte per case; its table first takes the
// lowest value off in an unsigned temporary, tests it against the range
// from the top byte down, and switches on the low byte.
// (Measured on the 14-bit cores: a compare takes 8 words a case for an
// int and 16 for a long; the table's fixed part is 24 words more than the
// chain's for an int, 42 for a long.)
static unsigned switch_chain_words(uint32_t size, size_t n)
{
    return (size == 1 ? 3 : 4 * size) * (unsigned)n + 1;
}

static unsigned switch_table_words(uint32_t size, int64_t low, uint64_t range)
{
    if (size > 1)
        return (unsigned)range + 9 * size + 7;
    return (unsigned)range + 10 + ((low & 0xFF) ? 1 : 0) - (range == 256 ? 2 : 0);
}

// On the 12-bit cores a computed jump reaches only the first half of a
// page, so the table is a long jump per value in jmp_tab (page 0), entered
// by a long jump with the index times the words of a long jump in W; the
// index (the value less the lowest case, in an unsigned temporary unless
// the value is one already) is tested against the range as a wider
// value's is. Under "auto" such a table is made for an unsigned byte
// counted from 0 (no temporary) when it takes no more words than the
// chain, and the first half of page 0, which the stubs and the constants'
// tables share, gives those tables at most a fixed budget of words; under
// "#pragma switch direct" whenever it fits.
unsigned low_page_switch_words;

static bool switch_table12(uint32_t size, int64_t low, bool is_signed, uint64_t range, size_t n, int kind,
                           bool fallback)
{
    const unsigned budget = 64;
    unsigned jump = long_jump_words();
    if (!fallback || !n || size < 1 || size > 4 || range * jump > 256 || kind == SWITCH_SIMPLE ||
        kind == SWITCH_SEARCH)
        return false;
    unsigned low_page = 1 + (unsigned)range * jump;
    bool index_temp = size > 1 || low || is_signed;
    unsigned code = (index_temp ? 3 * size : 0) + (range < (1ull << (8 * size)) ? 4 * size : 0) + 1 + (jump - 1) +
                    jump;
    unsigned chain = size == 1 ? 3 * (unsigned)n + 2 : 4 * size * (unsigned)n + 1;
    // the index's temporary would make the frame larger, which the small
    // banks of these chips cannot afford unasked
    if (kind == SWITCH_AUTO &&
        (index_temp || code + low_page > chain || low_page_switch_words + low_page > budget))
        return false;
    if (kind == SWITCH_AUTO)
        low_page_switch_words += low_page;
    return true;
}

// One width a switch's value passes through: its size and signedness.
struct switch_width {
    uint32_t size;
    bool is_signed;
};

// Whether the case value x, held in the outer width, is the image of some
// selector value through the widenings from the selector inward (outermost
// first): each step back is a cut to the narrower width, and the value is
// reachable only if widening that cut gives x again. A signed byte widened
// to an unsigned long reaches 0xFFFFFF80, not 0x0000FF80.
static bool switch_case_reachable(int64_t x, switch_width outer, const std::vector<switch_width> &inward)
{
    for (const switch_width &w : inward) {
        if (w.size > outer.size)
            return true;   // not a narrowing: nothing is known to be out of reach
        int64_t y = held_value((long)x, w.size, w.is_signed);
        if (held_value((long)y, outer.size, outer.is_signed) != x)
            return false;
        x = y;
        outer = w;
    }
    return true;
}

static bool drop_unreachable_cases(tree_node *s, std::vector<tree_node *> *cases,
                                   const std::vector<switch_width> &inward)
{
    std::vector<tree_node *> items;   // the list's items in order, the fallback among them
    for (tree_node *l = s->right; l;) {
        items.push_back(l->op == OP_COMMA ? l->left : l);
        l = l->op == OP_COMMA ? l->right : nullptr;
    }
    bool dropped = false;
    std::vector<tree_node *> kept;
    for (tree_node *item : items) {
        bool is_case = std::find(cases->begin(), cases->end(), item) != cases->end();
        if (is_case && item->left->op == OP_CONST) {
            tree_node *c = item->left;
            uint32_t case_size = node_size(c);
            switch_width outer = {case_size ? case_size : 4,
                                  type_arith_class(type_unqualify(c->type)) == AR_SIGNED};
            if (!switch_case_reachable(held_value(c->value, outer.size, outer.is_signed), outer, inward)) {
                dropped = true;
                continue;
            }
        }
        kept.push_back(item);
    }
    if (!dropped)
        return false;
    tree_node *list = nullptr;
    for (size_t i = kept.size(); i-- > 0;)
        list = list ? node_make(OP_COMMA, kept[i], list) : kept[i];
    s->right = list;
    return true;
}

bool lower_switch(tree_node *s, vector_t *out)
{
    if (s->op != OP_SWITCH || !s->left)
        return false;
    tree_node *v = s->left;
    std::vector<tree_node *> cases;
    tree_node *fallback;
    switch_cases(s->right, &cases, &fallback);
    // a case value the link fills in (an address) cannot be dispatched on
    for (tree_node *c : cases)
        if (c->left->op != OP_CONST) {
            node_set_position(s);
            msg_report(697);
            return true;
        }
    // a value widened only by the promotion (switch (b & 3), switch (c) of
    // a char) is switched on in its own width: a case its type cannot hold
    // is dropped below
    std::vector<switch_width> inward;   // the widths the value is taken back through
    while (v->op == OP_CONV && v->left && simp_is_integer(v) && simp_is_integer(v->left) &&
           node_size(v->left) >= 1 && node_size(v->left) < node_size(v)) {
        tree_node *inner = v->left;
        inward.push_back({node_size(v), type_arith_class(type_unqualify(v->type)) == AR_SIGNED});
        tree_free(v->right);
        node_free(v);
        v = s->left = inner;
    }
    uint32_t size = node_size(v);
    bool is_signed = type_arith_class(type_unqualify(v->type)) == AR_SIGNED;
    // A selector narrower than the switch's type (a truth value or a char
    // the simplifier took out of its cast) never equals a case value no
    // selector value widens to: such a case is dropped, not cut to a value
    // it would then match.
    inward.push_back({size, is_signed});
    if (drop_unreachable_cases(s, &cases, inward)) {
        cases.clear();
        switch_cases(s->right, &cases, &fallback);
    }
    // two cases of one value (as the switch's type holds it): refused
    for (size_t i = 0; i < cases.size(); i++)
        for (size_t k = 0; k < i; k++)
            if (held_value(cases[i]->left->value, size, is_signed) ==
                held_value(cases[k]->left->value, size, is_signed)) {
                node_set_position(s);
                msg_report(695, (long)held_value(cases[i]->left->value, size, is_signed));
                return true;
            }
    if (cases.empty()) {
        node_set_position(s);
        msg_report(699);
    }
    if (v->op != OP_ID || tree_has_volatile(v))
        v = into_temporary(v, out);
    s->left = v;
    int64_t low = 0, high = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        int64_t x = held_value(cases[i]->left->value, size, is_signed);
        if (i == 0 || x < low)
            low = x;
        if (i == 0 || x > high)
            high = x;
    }
    uint64_t range = (uint64_t)(high - low) + 1;
    int kind = (int)s->ext()->spare;
    bool smaller = switch_table_words(size, low, range) <= switch_chain_words(size, cases.size());
    bool table = chip.family == 2 && fallback && !cases.empty() && range <= 256 && size >= 1 && size <= 4 &&
                 (kind == SWITCH_DIRECT || (kind == SWITCH_AUTO && smaller));
    if (chip.family == 1)
        table = switch_table12(size, low, is_signed, range, cases.size(), kind, fallback != nullptr);
    s->ext_w()->spare = table ? SWITCH_DIRECT : SWITCH_SIMPLE;
    if (size == 1 && (chip.family != 1 || !table)) {
        vec_push(out, s);
        return true;
    }
    if (table) {
        static const char *const unsigned_names[] = {"", "uc", "ui", "um", "ul"};
        type_desc *ut = basic_type_named(unsigned_names[size]);
        type_desc *uc = basic_type_named("uc");
        // an unsigned byte counted from 0 is its own index
        bool own = chip.family == 1 && size == 1 && !low && !is_signed;
        cg_symbol *index = own ? nullptr : new_temporary_auto(ut);
        if (index) {
            tree_node *value = typed_node(OP_CONV, tree_copy(v), node_new_type(ut), ut);
            if (low)
                value = typed_node(OP_SUB, value, node_new_const_typed((long)(uint32_t)low, ut), ut);
            lower_statement(assign_node(index, value), out);
        }
        if (size > 1 || range < 256) {
            tree_node *test = typed_node(OP_GE, index ? node_new_id(index) : tree_copy(v),
                                         node_new_const_typed((long)(uint32_t)range, ut), basic_type_named("b"));
            tree_node *jump = node_make(OP_CJUMP, test, tree_copy(fallback));
            jump->type = basic_type_named("v");
            lower_statement(jump, out);
        }
        for (tree_node *c : cases) {
            c->left->value = (int32_t)(held_value(c->left->value, size, is_signed) - low);
            c->left->type = uc;
        }
        tree_node *b = index ? node_new_id(index) : v;   // its low byte
        b->type = uc;
        s->left = b;
        s->ext_w()->spare = SWITCH_DIRECT | SWITCH_IN_RANGE;
        vec_push(out, s);
        return true;
    }
    for (tree_node *c : cases) {
        tree_node *value = node_new_const(c->left->value);
        value->type = v->type;
        tree_node *test = typed_node(OP_EQ, tree_copy(v), value, basic_type_named("b"));
        tree_node *jump = node_make(OP_CJUMP, test, tree_copy(c->right));
        jump->type = basic_type_named("v");
        lower_statement(jump, out);
    }
    if (fallback) {
        tree_node *jump = node_make(OP_JUMP, tree_copy(fallback), nullptr);
        jump->type = basic_type_named("i");
        vec_push(out, jump);
    }
    return true;
}
