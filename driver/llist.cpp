// Doubly linked list of untyped pointers. The phase runner's argument lists
// need what a vector does badly: entries put in front, behind and between
// others, one list cut in two or two spliced together, and walks in either
// direction. The list owns its nodes only; the items belong to the caller.
#include "zeph.h"

static llist_node *node_new(void *data)
{
    // Only the item is set here; llist_insert_before and llist_insert_after fill in both links of
    // the new node themselves.
    auto *n = static_cast<llist_node *>(xmalloc(sizeof(llist_node)));
    n->data = data;
    return n;
}

llist *llist_new()
{
    return static_cast<llist *>(xmalloc(sizeof(llist)));
}

// Frees every node but none of the items, which stay the caller's; the list header stays usable
// and is left empty.
void llist_clear(llist *list)
{
    llist_node *n = list->head;
    while (n) {
        // The successor is read before the node is freed, since the freed node's link can no
        // longer be read.
        llist_node *next = n->next;
        free(n);
        n = next;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

void llist_free(llist *list)
{
    // A null list is accepted and ignored.
    if (!list)
        return;
    llist_clear(list);
    free(list);
}

llist *llist_copy(const llist *list)
{
    // The copy gets nodes of its own but points at the same items, in the same order.
    llist *c = llist_new();
    for (llist_node *n = list->head; n; n = n->next)
        llist_push_back(c, n->data);
    return c;
}

llist_node *llist_head(const llist *list) { return list->head; }
llist_node *llist_tail(const llist *list) { return list->tail; }
uint32_t llist_count(const llist *list) { return list->count; }
int llist_is_empty(const llist *list) { return list->count == 0; }
void *llist_node_data(const llist_node *node) { return node->data; }
void llist_node_set_data(llist_node *node, void *data) { node->data = data; }
llist_node *llist_node_prev(const llist_node *node) { return node->prev; }
llist_node *llist_node_next(const llist_node *node) { return node->next; }

llist_node *llist_push_front(llist *list, void *data)
{
    // An empty list has no node to insert before, so the first entry goes through llist_push_back,
    // which sets head and tail together.
    if (!list->head)
        return llist_push_back(list, data);
    return llist_insert_before(list, list->head, data);
}

llist_node *llist_push_back(llist *list, void *data)
{
    if (list->tail)
        return llist_insert_after(list, list->tail, data);
    llist_node *n = node_new(data);
    list->head = list->tail = n;
    list->count = 1;
    return n;
}

llist_node *llist_insert_before(llist *list, llist_node *node, void *data)
{
    // node must already be in list; when it was the head, the new node becomes the head.
    llist_node *n = node_new(data);
    n->next = node;
    n->prev = node->prev;
    if (node->prev)
        node->prev->next = n;
    else
        list->head = n;
    node->prev = n;
    list->count++;
    return n;
}

llist_node *llist_insert_after(llist *list, llist_node *node, void *data)
{
    llist_node *n = node_new(data);
    n->prev = node;
    n->next = node->next;
    if (node->next)
        node->next->prev = n;
    else
        list->tail = n;
    node->next = n;
    list->count++;
    return n;
}

void *llist_remove(llist *list, llist_node *node)
{
    // Relinks both neighbours, or moves head and tail when there are none; removing the only node
    // leaves both null. The node is freed and its item handed back to the caller.
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    list->count--;
    void *data = node->data;
    free(node);
    return data;
}

void llist_append_list(llist *list, llist *other)
{
    // Moves other's nodes onto the end of list and frees only other's header, so other must not be
    // used afterwards; an empty other just has its header freed.
    if (other->head) {
        if (list->tail) {
            list->tail->next = other->head;
            other->head->prev = list->tail;
        } else {
            list->head = other->head;
        }
        list->tail = other->tail;
        list->count += other->count;
    }
    free(other);
}

void llist_prepend_list(llist *list, llist *other)
{
    // Mirror of llist_append_list: other's nodes go in front and its header is freed.
    if (other->head) {
        if (list->head) {
            other->tail->next = list->head;
            list->head->prev = other->tail;
        } else {
            list->tail = other->tail;
        }
        list->head = other->head;
        list->count += other->count;
    }
    free(other);
}

// Counts the nodes from first to last inclusive.
static uint32_t span_count(const llist_node *first, const llist_node *last)
{
    uint32_t k = 0;
    for (const llist_node *n = first; n; n = n->next) {
        k++;
        if (n == last)
            break;
    }
    return k;
}

llist *llist_split_before(llist *list, llist_node *node)
{
    // Returns a new list of the nodes before node, leaving node as list's head; splitting before
    // the head returns an empty list. For A B C D split before C, the new list holds A B (count 2)
    // and list keeps C D (count 2).
    llist *front = llist_new();
    if (node == list->head)
        return front;
    front->head = list->head;
    front->tail = node->prev;
    // span_count walks the moved nodes, so a split costs time in proportion to the part cut off.
    front->count = span_count(front->head, front->tail);
    front->tail->next = nullptr;
    node->prev = nullptr;
    list->head = node;
    list->count -= front->count;
    return front;
}

llist *llist_split_after(llist *list, llist_node *node)
{
    llist *back = llist_new();
    // Splitting after the tail returns an empty list; otherwise the nodes after node move to the
    // new list.
    if (node == list->tail)
        return back;
    back->head = node->next;
    back->tail = list->tail;
    back->count = span_count(back->head, back->tail);
    back->head->prev = nullptr;
    node->next = nullptr;
    list->tail = node;
    list->count -= back->count;
    return back;
}

int llist_walk_forward(llist *, llist_node *from, void *ctx, llist_walk_fn fn)
{
    // Stops at the first nonzero result of fn and returns it; 0 means every item from `from` to
    // the end was visited.
    for (llist_node *n = from; n; n = n->next)
        if (int r = fn(ctx, n->data))
            return r;
    return 0;
}

int llist_walk_backward(llist *, llist_node *from, void *ctx, llist_walk_fn fn)
{
    for (llist_node *n = from; n; n = n->prev)
        if (int r = fn(ctx, n->data))
            return r;
    return 0;
}

int llist_for_each(llist *list, void *ctx, llist_walk_fn fn)
{
    return llist_walk_forward(list, list->head, ctx, fn);
}

int llist_for_each_reverse(llist *list, void *ctx, llist_walk_fn fn)
{
    return llist_walk_backward(list, list->tail, ctx, fn);
}

// Both lists sorted by cmp; the items of other go in front of the first item
// of list that they sort before, the rest at the end. other keeps its nodes.
void llist_merge_sorted(llist *list, const llist *other, llist_compare_fn cmp)
{
    llist_node *o = other->head;
    for (llist_node *n = list->head; n && o; n = n->next)
        while (o && cmp(o->data, n->data) < 0) {
            llist_insert_before(list, n, o->data);
            o = o->next;
        }
    for (; o; o = o->next)
        llist_push_back(list, o->data);
}

vector_t *llist_to_vector(const llist *list)
{
    vector_t *v = vec_new_default();
    // The vector holds the same item pointers, in head-to-tail order.
    for (llist_node *n = list->head; n; n = n->next)
        vec_push(v, n->data);
    return v;
}
