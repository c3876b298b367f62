// A function's statements as read, simplified, seen as a flow: its loops,
// the ways into them, and what a counter does in one (loops.cpp); shared
// with the products made fewer (products.cpp).
#pragma once

#include "kestrel.h"

#include <map>
#include <vector>

// The statements studied: simplified copies of the statements as read (a
// null for one the simplifier dropped), and where each label stands.
struct flow_view {
    std::vector<tree_node *> stmts;
    std::map<long, uint32_t> labels;
    // noted with the labels: the statements that may jump to the label
    // standing at each place (ascending), and those that name a label that
    // is no number
    std::vector<std::vector<uint32_t>> comers;
    std::vector<uint32_t> unread;
};

// A loop: statements [head, last], head its label, last the last
// statement that may jump back to it.
struct loop_range {
    uint32_t head, last;
};

// A way into a loop from outside it: the jump or switch it leaves from, or
// the fall into the head from the statement before (`from`, falls).
struct loop_entry {
    uint32_t from;
    bool falls;
};

// What a variable does in a loop.
struct loop_counter {
    cg_symbol *s;
    std::vector<uint32_t> updates;   // its statements s += k, in order
    std::vector<int64_t> steps;      // and their k
    std::vector<loop_entry> entries;
    // per way in, where s was given a constant just before and that
    // constant (all of them, or empty)
    std::vector<uint32_t> start_at;
    std::vector<int64_t> starts;
    bool ranged = false;             // s never wraps in the loop, and holds values in [lo, hi]
    int64_t lo = 0, hi = 0;
};

long flow_label_of(tree_node *s);
bool flow_is_label(tree_node *s);
bool flow_ends(tree_node *s);   // control never goes on to the next statement
bool flow_writes(tree_node *stmt, cg_symbol *s);
// Labels the statement may jump to; false when one is not a number.
bool flow_targets(tree_node *s, std::vector<long> *labels);
void flow_note_labels(flow_view &v);
// The loops: one per label some later statement may jump back to.
std::vector<loop_range> flow_loops(const flow_view &v);
// s in the loop: false when a statement of the loop stores into it other
// than by a step of its own, or a way in does; its range where the loop's
// tests show it never wraps.
bool flow_counter(const flow_view &v, const loop_range &r, cg_symbol *s, loop_counter *out);
