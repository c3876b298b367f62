// A small directed graph for the call graphs of the driver and the code
// generator: nodes in a universe, edges with kind bits and a caller value,
// longest-path depths, cycle marks and cached reachability (dag.cpp).
#pragma once

#include <cstdint>

#include "common.h"

constexpr uint32_t DAG_CYCLE = 0x8000;   // marks bit: node lies on a cycle
constexpr uint32_t DAG_ON_PATH = 0x8000; // walk_flags bit: node on the current path

struct dag_node {
    void *data;            // caller's pointer
    vector_t *edges;       // dag_edge records
    uint32_t depth;        // longest distance from the last walk's start (start 1, unreached 0)
    uint32_t marks;        // DAG_CYCLE; the other bits are the caller's
    uint32_t incoming;     // edges added towards this node
    vector_t *universe;    // universe the node was created in
    uint32_t walk_flags;   // DAG_ON_PATH during a walk
    vector_t *reach_cache; // nodes reachable from here, or null
    uint32_t reach_mask;   // edge-kind mask reach_cache was built for
    uint32_t reach_epoch;  // the graphs' edit count reach_cache was built at
};

struct dag_edge {
    dag_node *target;
    uint32_t kind;  // a walk under mask M follows the edge when kind has every bit of M
    int32_t value;  // caller's value
};

vector_t *dag_new_universe();
dag_node *dag_new_node(vector_t *universe, void *data);
// 1 when added, 0 when an equal edge (target, value, kind) already exists.
int dag_add_edge(dag_node *from, dag_node *to, int32_t value, uint32_t kind);
// Removes every edge leaving the node.
void dag_drop_edges(dag_node *from);
// Drops the edges from `from` to `to`.
void dag_drop_edge(dag_node *from, dag_node *to);
// Nodes reachable from start under the mask (start included), by depth:
// ascending for direction 1, else descending. The caller owns the vector.
vector_t *dag_sorted_nodes(dag_node *start, int direction, uint32_t mask);
bool dag_reaches(dag_node *a, dag_node *b, uint32_t mask);
// The nodes that lie on a cycle of edges under the mask (a component of
// two or more, or an edge to itself) among those reached from `nodes` (a
// universe: all of its cycles). The caller owns the vector.
vector_t *dag_nodes_on_cycles(vector_t *universe, uint32_t mask);
