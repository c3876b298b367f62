// A small directed graph for call graphs: nodes in a universe (a vector of
// the nodes created together), edges with kind bits and a caller value.
//
// A walk from a start node follows the edges whose kind holds every bit of
// the mask and gives each node it reaches the length of the longest path to
// it (the start is 1): a node is visited again whenever a longer path is
// found, and never through a node already on the current path, so cycles end
// the walk. After the walk the nodes the result reaches by edges of any kind
// are cut into strongly connected components (Tarjan's algorithm, once over
// them all): every node of a component of two or more, or with an edge to
// itself, lies on a cycle and is marked. Reachable sets are cached per node
// for the last mask.
#include "dag.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

// walk_flags bit of the walk: the node is in its result already.
constexpr uint32_t DAG_IN_RESULT = 0x4000;

vector_t *dag_new_universe()
{
    return vec_new_default();
}

dag_node *dag_new_node(vector_t *universe, void *data)
{
    auto *n = static_cast<dag_node *>(xmalloc(sizeof(dag_node)));
    n->data = data;
    n->edges = vec_new_default();
    n->universe = universe;
    vec_push(universe, n);
    return n;
}

int dag_add_edge(dag_node *from, dag_node *to, int32_t value, uint32_t kind)
{
    if (from->universe != to->universe)
        msg_print("attempt to mix DAG universes");
    for (uint32_t i = 0; i < vec_count(from->edges); i++) {
        auto *e = static_cast<const dag_edge *>(vec_get(from->edges, i));
        if (e->target == to && e->value == value && e->kind == kind)
            return 0;
    }
    auto *e = static_cast<dag_edge *>(xmalloc(sizeof(dag_edge)));
    e->target = to;
    e->value = value;
    e->kind = kind;
    vec_push(from->edges, e);
    to->incoming++;
    return 1;
}

// Edges dropped from any graph: every reachable set cached before is stale
// (a count, not a sweep over the universe per edge dropped).
static uint32_t reach_epoch = 1;

// What any node reaches may have changed.
static void forget_reach()
{
    reach_epoch++;
}

void dag_drop_edges(dag_node *from)
{
    for (uint32_t i = 0; i < vec_count(from->edges); i++) {
        auto *e = static_cast<dag_edge *>(vec_get(from->edges, i));
        e->target->incoming--;
        free(e);
    }
    vec_clear(from->edges);
    forget_reach();
}

void dag_drop_edge(dag_node *from, dag_node *to)
{
    for (uint32_t i = 0; i < vec_count(from->edges);) {
        auto *e = static_cast<dag_edge *>(vec_get(from->edges, i));
        if (e->target != to) {
            i++;
            continue;
        }
        to->incoming--;
        free(e);
        vec_remove_at(from->edges, i);
    }
    forget_reach();
}

static void dag_visit(vector_t *result, dag_node *node, uint32_t depth, uint32_t mask)
{
    if ((node->walk_flags & DAG_ON_PATH) || node->depth >= depth)
        return;
    if (!(node->walk_flags & DAG_IN_RESULT))
        vec_push(result, node);
    node->walk_flags |= DAG_ON_PATH | DAG_IN_RESULT;
    node->depth = depth;
    for (uint32_t i = 0; i < vec_count(node->edges); i++) {
        auto *e = static_cast<const dag_edge *>(vec_get(node->edges, i));
        if ((e->kind & mask) == mask)
            dag_visit(result, e->target, depth + 1, mask);
    }
    node->walk_flags &= ~DAG_ON_PATH;
}

// Marks the nodes on cycles among those the result reaches (by edges of
// any kind).
static void dag_mark_cycles(vector_t *result)
{
    vector_t *cycles = dag_nodes_on_cycles(result, 0);
    for (uint32_t i = 0; i < vec_count(cycles); i++)
        static_cast<dag_node *>(vec_get(cycles, i))->marks |= DAG_CYCLE;
    vec_free(cycles);
}

static void dag_clear_flags(vector_t *universe, bool depth_too)
{
    for (uint32_t i = 0; i < vec_count(universe); i++) {
        auto *n = static_cast<dag_node *>(vec_get(universe, i));
        n->walk_flags = 0;
        if (depth_too)
            n->depth = 0;
    }
}

static int depth_ascending(const void *a, const void *b)
{
    uint32_t da = (*static_cast<dag_node *const *>(a))->depth;
    uint32_t db = (*static_cast<dag_node *const *>(b))->depth;
    return da < db ? -1 : da > db ? 1 : 0;
}

static int depth_descending(const void *a, const void *b)
{
    return depth_ascending(b, a);
}

vector_t *dag_sorted_nodes(dag_node *start, int direction, uint32_t mask)
{
    dag_clear_flags(start->universe, true);
    vector_t *result = vec_new_default();
    dag_visit(result, start, 1, mask);
    vec_sort(result, direction == 1 ? depth_ascending : depth_descending);
    dag_mark_cycles(result);
    dag_clear_flags(start->universe, false);
    return result;
}

bool dag_reaches(dag_node *a, dag_node *b, uint32_t mask)
{
    if (!a->reach_cache || a->reach_mask != mask || a->reach_epoch != reach_epoch) {
        if (a->reach_cache)
            vec_free(a->reach_cache);
        a->reach_cache = dag_sorted_nodes(a, 1, mask);
        a->reach_mask = mask;
        a->reach_epoch = reach_epoch;
    }
    return vec_index_of(a->reach_cache, b) != UINT32_MAX;
}

vector_t *dag_nodes_on_cycles(vector_t *nodes, uint32_t mask)
{
    // Tarjan's components without recursion (a chain of calls may be as
    // long as the program's functions): each frame is a node and the
    // index of its next edge
    struct slot {
        uint32_t index, low;
        bool open;
    };
    std::unordered_map<dag_node *, slot> seen;
    std::vector<dag_node *> stack;
    std::vector<std::pair<dag_node *, uint32_t>> frames;
    vector_t *out = vec_new_default();
    auto follows = [&](const dag_edge *e) { return (e->kind & mask) == mask; };
    for (uint32_t u = 0; u < vec_count(nodes); u++) {
        auto *root = static_cast<dag_node *>(vec_get(nodes, u));
        if (seen.count(root))
            continue;
        frames.push_back({root, 0});
        uint32_t first = (uint32_t)seen.size();
        seen[root] = {first, first, true};
        stack.push_back(root);
        while (!frames.empty()) {
            dag_node *node = frames.back().first;
            uint32_t &next = frames.back().second;
            if (next < vec_count(node->edges)) {
                auto *e = static_cast<const dag_edge *>(vec_get(node->edges, next++));
                if (!follows(e))
                    continue;
                auto it = seen.find(e->target);
                if (it == seen.end()) {
                    uint32_t index = (uint32_t)seen.size();
                    seen[e->target] = {index, index, true};
                    stack.push_back(e->target);
                    frames.push_back({e->target, 0});
                } else if (it->second.open) {
                    slot &s = seen[node];
                    s.low = std::min(s.low, it->second.index);
                }
                continue;
            }
            frames.pop_back();
            slot s = seen[node];
            if (!frames.empty()) {
                slot &up = seen[frames.back().first];
                up.low = std::min(up.low, s.low);
            }
            if (s.low != s.index)
                continue;
            bool self = false;
            for (uint32_t i = 0; i < vec_count(node->edges); i++) {
                auto *e = static_cast<const dag_edge *>(vec_get(node->edges, i));
                self = self || (e->target == node && follows(e));
            }
            bool cycle = self || stack.back() != node;
            dag_node *t;
            do {
                t = stack.back();
                stack.pop_back();
                seen[t].open = false;
                if (cycle)
                    vec_push(out, t);
            } while (t != node);
        }
    }
    return out;
}
