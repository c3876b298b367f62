// Calls deeper than the mid-range cores' stack of eight return addresses.
//
// A call past the eighth level overwrites the oldest return address, and a
// return then goes to a stale one. As on the 12-bit cores (calls12.cpp), a
// function may instead be entered by a jump: its caller stores the number
// of its return point in the function's frame and the function's end jumps
// through the table of return points, so its body runs at its caller's
// level and takes no level of its own.
//
// The decision is made before frames are laid out, from the call graph:
//  1. need(f): the fewest levels f's body takes above its own, were every
//     function below it that can be entered by a jump entered so (callees
//     first). A table read is a call of a routine (one level); a function
//     called through a pointer is reached by a call of the dispatcher.
//  2. A walk from a root, callers first, with a budget of levels: a
//     function is called while its call and its need fit, else entered by
//     a jump. Calls stay near the root and the jumps fall on the deep
//     functions, usually leaves called from few places.
//  3. An interrupt may arrive at main's deepest call, so main's levels and
//     the interrupt's (its entry, then its own calls) share the eight: each
//     split between them is walked and the one adding the fewest words
//     kept. A program whose chains fit takes no jump at all.
// A function that cannot be entered by a jump (main, the interrupt
// function, one of an assembly module, one called through a pointer, one
// with a variable argument list, one whose in-line assembly returns) keeps
// its call; where such calls alone pass the stack's levels the program is
// refused.
#include "kestrel.h"
#include "calls.h"
#include "select.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Levels the hardware stack of the mid-range cores holds.
constexpr int stack_levels = 8;

// The walk of one root: its functions callers first, and the needs.
struct depth_graph {
    cg_symbol *root;
    int root_level;                      // return addresses while the root runs
    std::vector<cg_symbol *> order;      // callers before callees
    std::map<cg_symbol *, int> need;     // step 1
};

// What one walk decided.
struct depth_plan {
    std::vector<cg_symbol *> jumps;   // functions entered by a jump
    unsigned cost = 0;                // words the jumps add, roughly
    cg_symbol *over = nullptr;        // a function running past the budget
};

}   // namespace

// Whether a function's in-line assembly returns by itself: a return
// through the stack would take an address its caller never left there.
static bool assembly_returns(cg_symbol *f)
{
    static const char *const returns[] = {"return", "retlw", "retfie"};
    for (uint32_t i = 0; f->func->stmts && i < vec_count(f->func->stmts); i++) {
        tree_node *s = (tree_node *)vec_get(f->func->stmts, i);
        if (s->op != OP_ASM || !s->ext()->asm_text)
            continue;
        std::string text = s->ext()->asm_text;
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)tolower(c); });
        for (const char *r : returns)
            if (text.find(r) != std::string::npos)
                return true;
    }
    return false;
}

// The functions a call through a pointer may enter (their stubs call or
// jump to them, and a stub leaves no return point): those the argument
// blocks of the roots' calls through pointers reach, or every function
// whose address is taken after a call through a pointer of no known shape.
// A function whose address is only stored or compared is not among them.
static std::set<cg_symbol *> pointer_entered;

static void find_pointer_entered()
{
    pointer_entered.clear();
    vector_t *pointed = pointed_functions();
    for (uint32_t i = 0; callgraph_calls_of_no_shape() && i < vec_count(pointed); i++)
        pointer_entered.insert((cg_symbol *)vec_get(pointed, i));
    for (cg_symbol *root : {main_function, interrupt_function}) {
        vector_t *reached = root ? callgraph_reached(root, false) : vec_new(1);
        for (uint32_t i = 0; i < vec_count(reached); i++) {
            cg_symbol *b = (cg_symbol *)vec_get(reached, i);
            if (!fpblock_is(b))
                continue;
            // (the block's edges, and the functions of its shape now)
            for (vector_t *list : {callgraph_callees(b), fpblock_targets(b)}) {
                for (uint32_t k = 0; k < vec_count(list); k++)
                    pointer_entered.insert((cg_symbol *)vec_get(list, k));
                vec_free(list);
            }
        }
        vec_free(reached);
    }
}

// Why a function cannot be entered by a jump; null when it can.
static const char *jump_refused_why(cg_symbol *g)
{
    if (fpblock_is(g))
        return "calls through pointers go by a call of the dispatcher";
    if (!g->func)
        return "its code comes from an assembly module";
    if (g == main_function || g == interrupt_function)
        return "it is a root of the call graph";
    if (pointer_entered.count(g))
        return "it is called through a pointer";
    type_desc *t = type_unqualify(g->type);
    if ((g->flags & SF_VARARGS) || (t && t->varargs))
        return "it takes a variable argument list";
    if (assembly_returns(g))
        return "its in-line assembly returns by itself";
    return nullptr;
}

static bool can_jump(cg_symbol *g)
{
    return jump_refused_why(g) == nullptr;
}

// Levels the body takes beside its calls: a table read calls its routine.
static int body_extra(cg_symbol *f)
{
    return f->func && f->func->reads_tables ? 1 : 0;
}

// Levels between a caller's body and its callee's when the callee is
// called: one for a call; from a pointer's dispatcher, one where its stub
// calls the function (to copy a value back), none where it jumps to it.
static int call_step(cg_symbol *caller, cg_symbol *, bool jumps)
{
    if (fpblock_is(caller))
        return fpblock_calls_function(caller) ? 1 : 0;
    return jumps ? 0 : 1;
}

static int need_of(const depth_graph &g, cg_symbol *f)
{
    auto it = g.need.find(f);
    return it == g.need.end() ? 0 : it->second;
}

static depth_graph depth_graph_of(cg_symbol *root, int root_level)
{
    depth_graph g{root, root_level, {}, {}};
    vector_t *order = callgraph_reached(root, false);
    for (uint32_t i = 0; i < vec_count(order); i++)
        g.order.push_back((cg_symbol *)vec_get(order, i));
    vec_free(order);
    for (auto it = g.order.rbegin(); it != g.order.rend(); ++it) {
        cg_symbol *f = *it;
        int need = body_extra(f);
        vector_t *callees = callgraph_callees(f);
        for (uint32_t k = 0; k < vec_count(callees); k++) {
            cg_symbol *c = (cg_symbol *)vec_get(callees, k);
            need = std::max(need, call_step(f, c, can_jump(c)) + g.need[c]);
        }
        vec_free(callees);
        g.need[f] = need;
    }
    return g;
}

// Counts the calls of the function ctx names.
static tree_node *count_call_visit(void *ctx, tree_node *n, int, int, int, long *count)
{
    if (n->op == OP_CALL && n->left && n->left->op == OP_ID && n->left->sym == (cg_symbol *)ctx)
        ++*count;
    return n;
}

// The calls of g its callers' statements make: each would be a return point.
unsigned call_sites(cg_symbol *g)
{
    long count = 0;
    for (uint32_t i = 0; g->callers && i < vec_count(g->callers); i++) {
        cg_symbol *c = (cg_symbol *)vec_get(g->callers, i);
        for (uint32_t k = 0; c->func && c->func->stmts && k < vec_count(c->func->stmts); k++)
            tree_walk(WALK_PREORDER, g, (tree_node *)vec_get(c->func->stmts, k), count_call_visit, 0, 0, 0, &count);
    }
    return count > 0 ? (unsigned)count : 1;
}

// Rough words a jump adds: the table's long jump and the return point's
// store at each call, and the longer end of the function.
static unsigned jump_cost(cg_symbol *g)
{
    return 8 + call_sites(g) * (3 + long_jump_words());
}

// Step 2: one root's walk under a budget of levels.
static depth_plan depth_walk(const depth_graph &g, int budget)
{
    depth_plan plan;
    std::map<cg_symbol *, int> level;   // return addresses while the body runs
    std::map<cg_symbol *, int> below;   // the most its callers' bodies run under (a jump's level)
    std::map<cg_symbol *, int> called;  // the same plus the call's own step
    level[g.root] = g.root_level;
    for (cg_symbol *f : g.order) {
        if (f != g.root && can_jump(f)) {
            int base = below[f];
            bool by_call = base + 1 + need_of(g, f) <= budget;
            if (!by_call) {
                plan.jumps.push_back(f);
                plan.cost += jump_cost(f);
            }
            level[f] = base + (by_call ? 1 : 0);
        } else if (f != g.root) {
            level[f] = called[f];
        }
        if (level[f] + body_extra(f) > budget && !plan.over)
            plan.over = f;
        vector_t *callees = callgraph_callees(f);
        for (uint32_t k = 0; k < vec_count(callees); k++) {
            cg_symbol *c = (cg_symbol *)vec_get(callees, k);
            below[c] = std::max(below[c], level[f]);
            called[c] = std::max(called[c], level[f] + call_step(f, c, false));
        }
        vec_free(callees);
    }
    return plan;
}

// The function on the root's deepest chain that keeps its call: the one
// the refusal names.
static cg_symbol *blocking_function(const depth_graph &g)
{
    cg_symbol *f = g.root;
    for (;;) {
        cg_symbol *next = nullptr;
        vector_t *callees = callgraph_callees(f);
        for (uint32_t k = 0; k < vec_count(callees) && !next; k++) {
            cg_symbol *c = (cg_symbol *)vec_get(callees, k);
            if (call_step(f, c, can_jump(c)) + need_of(g, c) == need_of(g, f) && need_of(g, f) > 0)
                next = c;
        }
        vec_free(callees);
        if (!next || !can_jump(next))
            return next ? next : f;
        f = next;
    }
}

static void refuse_depth(const depth_graph &g, int needs, const std::string &with)
{
    cg_symbol *blocker = blocking_function(g);
    sym_set_position(blocker);
    const char *why = jump_refused_why(blocker);
    std::string name = fpblock_is(blocker) ? std::string("a call through a pointer")
                                           : std::string(sym_source_name(blocker)) + "()";
    msg_report(1771, sym_source_name(g.root), (unsigned long)needs, with.c_str(), (unsigned long)stack_levels,
               name.c_str(), why ? why : "it reads a table");
}

static void apply_plan(const depth_plan &plan)
{
    for (cg_symbol *f : plan.jumps) {
        f->func->jump_return = true;
        // its one-byte value waits in its frame: the return through the
        // table overwrites W
        type_desc *ft = type_unqualify(f->type);
        uint32_t ret = ft && ft->kind == TY_FUNCTION ? type_size(ft->sub) : 0;
        if (ret == 1 && f->params_size < 1)
            f->params_size = 1;
    }
}

// Step 3, and the walks that carry it out.
void decide_jump_returns14()
{
    if (chip.family != 2 || !main_function)
        return;
    find_pointer_entered();
    depth_graph in_main = depth_graph_of(main_function, 0);
    for (cg_symbol *f : in_main.order)
        if (f->func)
            f->func->jump_return = false;
    if (!interrupt_function) {
        if (in_main.need[main_function] > stack_levels) {
            refuse_depth(in_main, in_main.need[main_function], "");
            return;
        }
        apply_plan(depth_walk(in_main, stack_levels));
        return;
    }
    depth_graph in_isr = depth_graph_of(interrupt_function, 1);
    for (cg_symbol *f : in_isr.order)
        if (f->func)
            f->func->jump_return = false;
    int main_least = in_main.need[main_function], isr_least = 1 + in_isr.need[interrupt_function];
    if (main_least + isr_least > stack_levels) {
        bool isr_side = isr_least >= main_least;
        const depth_graph &blamed = isr_side ? in_isr : in_main;
        std::string with = " with the interrupt function's " + std::to_string(isr_least) + " and main's " +
                           std::to_string(main_least);
        refuse_depth(blamed, main_least + isr_least, with);
        return;
    }
    // each split of the levels between main and the interrupt, the
    // cheapest kept (the first of equal ones: main's side the larger)
    bool found = false;
    depth_plan best_main, best_isr;
    for (int isr_budget = isr_least; isr_budget <= stack_levels - main_least; isr_budget++) {
        depth_plan m = depth_walk(in_main, stack_levels - isr_budget);
        depth_plan i = depth_walk(in_isr, isr_budget);
        if (m.over || i.over)
            continue;
        if (!found || m.cost + i.cost < best_main.cost + best_isr.cost) {
            best_main = m;
            best_isr = i;
            found = true;
        }
    }
    if (!found) {
        refuse_depth(in_main, main_least + isr_least, "");
        return;
    }
    apply_plan(best_main);
    apply_plan(best_isr);
}
