// The call graph of the whole program: one directed graph with a node for
// each function and each function pointer and an edge for each direct
// call, which every job done function by function walks from _main and
// from the roots of the interrupt levels.
//
// Edges of kind 1 are calls; walks follow them only. A walk visits every
// function reachable from a root once, ordered by its depth below the root
// (the longest call path to it), so that callees come after their callers,
// or before them when a job needs the callees first. The call-graph
// directives FNCALL and FNROOT give the linker the same graph, from which it
// overlays the frames of functions that are never active together. Once
// the graph is made, every object a reached function names is counted as
// used and knows the function among its callers (mark_uses).
#include "dag.h"
#include "kestrel.h"
#include "calls.h"
#include "select.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// All nodes of the graph (one universe).
static vector_t *universe;
// Functions that have no body here, in order of their first call.
vector_t *called_without_body;
// The interrupt-level groups, in order of creation.
vector_t *intlevel_groups;
// Set once the call graph is complete: no function record is made after.
bool call_graph_completed;
// The phase of the whole-program pass that runs (1 to 6).
int cg_phase;
// The roots of the graph: _main when it has a body, and the interrupt
// function when there is one.
cg_symbol *main_function;
cg_symbol *interrupt_function;

cg_record *callgraph_node_of(cg_symbol *s, uint32_t kind)
{
    if (s->cgraph)
        return s->cgraph;
    if (!universe)
        universe = dag_new_universe();
    cg_record *r = (cg_record *)xmalloc(sizeof(cg_record));
    r->sym = s;
    r->kind = kind ? kind : CGK_POINTER;
    r->node = dag_new_node(universe, r);
    s->cgraph = r;
    return r;
}

// The functions the interrupt function reaches, kept for the questions
// of every function while the graph's calls stay as they were (each change
// of an edge forgets them).
static std::unordered_set<cg_symbol *> interrupt_reach;
static cg_symbol *interrupt_reach_root;
static bool interrupt_reach_known;

// Enters the function in the object's list of callers, once.
void record_caller(cg_symbol *object, cg_symbol *f)
{
    if (!object->callers)
        object->callers = vec_new(4);
    vec_push_unique(object->callers, f);
}

int callgraph_add_call(cg_symbol *caller, cg_symbol *callee, bool indirect)
{
    cg_record *from = callgraph_node_of(caller, sym_is_function(caller) ? CGK_FUNCTION : CGK_POINTER);
    cg_record *to = callgraph_node_of(callee, sym_is_function(callee) ? CGK_FUNCTION : CGK_POINTER);
    if (indirect)
        to->kind |= CGK_INDIRECT;
    if (sym_is_function(callee) && !callee->func) {
        if (!called_without_body)
            called_without_body = vec_new(8);
        vec_push_unique(called_without_body, callee);
    }
    callee->reach_count++;
    record_caller(callee, caller);
    interrupt_reach_known = false;
    return dag_add_edge(from->node, to->node, 1, CGE_CALL);
}

// The calls a function makes taken out of the graph, before its statements
// are made again.
void callgraph_forget_calls(cg_symbol *f)
{
    if (!f->cgraph)
        return;
    vector_t *callees = callgraph_callees(f);
    for (uint32_t i = 0; i < vec_count(callees); i++) {
        cg_symbol *g = (cg_symbol *)vec_get(callees, i);
        if (g->reach_count)
            g->reach_count--;
        if (g->callers)
            vec_remove_at(g->callers, vec_index_of(g->callers, f));
    }
    vec_free(callees);
    interrupt_reach_known = false;
    dag_drop_edges(f->cgraph->node);
}

// The functions whose address the program takes: a call through a pointer
// may reach any of them.
vector_t *pointed_functions()
{
    static vector_t *list;
    if (!list)
        list = vec_new(4);
    vec_clear(list);
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (f->func && (f->flags & SF_ADDR_TAKEN) && !(type_qualifiers(f->type) & Q_INTERRUPT))
            vec_push(list, f);
    }
    return list;
}

// Calls through pointers. A pointer may hold any function whose address is
// taken; a call through it reaches those of its shape: the size of the
// value and where each argument lies in the parameter block (a correct
// call and the function it reaches agree on them). The functions of one
// shape share an argument block, the parameter block of a node of its own
// in the call graph, a callee of every function that calls through a
// pointer of that shape and the caller of every function of it, so that
// the linker lays it out above the callers' frames and the functions'
// frames above it. The caller stores the arguments there (the first, when
// it is a byte, waits in FSR for W), and the function's stub in the
// dispatch table copies them into the function's own parameter block
// before it jumps there; a value wider than a byte the stub, which then
// calls the function, copies back into the block (a level more of the
// hardware stack).
struct fp_shape {
    std::string key;
    cg_symbol *block;    // the argument block's node: "?" + its name is the block
    uint32_t args;       // bytes of arguments in the block
    uint32_t value;      // bytes of the value
    bool in_w;           // the first argument is a byte that comes in W
    bool written;        // its frame was given to the linker (a call that is run)
    cg_symbol *isr_of;   // the interrupt's side's block: main's block of the shape, else null
};
static std::vector<fp_shape> fp_shapes;

// The functions whose address is taken that main stands in for (an edge
// from main without a call of main's own; see collect_calls).
static std::unordered_set<cg_symbol *> main_stand_ins;

// The shape of a value of `value` bytes and arguments of these types:
// offsets as the parameters of a function of those types are laid out.
static std::string shape_key(uint32_t value, const std::vector<type_desc *> &types, bool varargs, uint32_t *args,
                             bool *in_w)
{
    std::string key = "v" + std::to_string(value);
    uint32_t offset = 0;
    *in_w = false;
    for (size_t i = 0; i < types.size(); i++) {
        uint32_t size = type_size(types[i]);
        if (i == 0 && size == 1) {
            *in_w = true;
            key += ",w";
            continue;
        }
        uint32_t mask = type_align_mask(types[i]);
        offset = (offset + mask) & ~mask;
        key += "," + std::to_string(offset) + ":" + std::to_string(size);
        offset += size;
    }
    if (varargs)
        key += ",...";
    *args = offset;
    return key;
}

static cg_symbol *shape_block(const std::string &key, uint32_t value, uint32_t args, bool in_w, type_desc *type)
{
    for (fp_shape &s : fp_shapes)
        if (s.key == key)
            return s.block;
    cg_symbol *b = sym_new(str_printf("fpargs%u", (unsigned)fp_shapes.size() + 1).c_str());
    b->cls = 'F';
    b->storage = ST_STATIC;
    b->type = type;
    b->flags |= SF_INTERNAL | SF_NODEBUG | SF_UNPREFIXED;
    b->params_size = std::max(args, value > 1 ? value : 0u);
    if (chip.family == 1)   // the value of any size, the byte for W, the caller's return point
        b->params_size = std::max(args, value) + (in_w ? 1 : 0) + 1;
    fp_shapes.push_back({key, b, args, value, in_w, false, nullptr});
    return b;
}

static fp_shape *shape_of_block(cg_symbol *b)
{
    for (fp_shape &s : fp_shapes)
        if (s.block == b)
            return &s;
    return nullptr;
}

// A function defined without a prototype takes its arguments promoted, a
// char in an int's slot: its shape is that of the promoted types, which a
// call through a pointer without a prototype passes. What no call lays out
// so is refused (once each) when the program calls through pointers: a
// first parameter of one byte that is no integer (a call would pass it in
// W, the function wants it in its block), and a variadic function, which
// takes arguments past its parameters.
static std::vector<cg_symbol *> refused_targets;

static void refuse_unprototyped_targets()
{
    std::vector<cg_symbol *> &reported = refused_targets;
    vector_t *pointed = pointed_functions();
    for (uint32_t i = 0; i < vec_count(pointed); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(pointed, i);
        if (std::find(reported.begin(), reported.end(), f) != reported.end())
            continue;
        bool differs = false;
        uint32_t offset = 0;
        for (uint32_t k = 0; f->params && k < vec_count(f->params); k++) {
            cg_symbol *p = (cg_symbol *)vec_get(f->params, k);
            type_desc *slot = param_slot_type(p);
            uint32_t size = type_size(slot), mask = type_align_mask(slot);
            bool in_w = k == 0 && size == 1;
            if (in_w != ((p->flags & SF_INREG) != 0))
                differs = true;
            if (in_w)
                continue;
            offset = (offset + mask) & ~mask;
            if (p->frame_offset != (int16_t)offset)
                differs = true;
            offset += size;
        }
        bool varargs = (f->flags & SF_VARARGS) || (type_unqualify(f->type) && type_unqualify(f->type)->varargs);
        if (differs || varargs || offset != func_layout_params(f)) {
            reported.push_back(f);
            sym_set_position(f);
            msg_report(1490, varargs ? "calls through pointers to functions with a variable argument list"
                                     : "calls through pointers to functions defined without a prototype");
        }
    }
}

// The type of the slot of a call's argument: its own, but a truth value
// (a comparison, ! && ||, which the code types as a bit) is C's int, as
// the function's parameter that the front end left it unconverted for is.
type_desc *fpcall_arg_type(tree_node *call, uint32_t i)
{
    type_desc *t = ((tree_node *)vec_get(call->right->ext()->args, i))->type;
    type_desc *u = type_unqualify(t);
    return u && u->kind == TY_BASIC && u->arith == AR_BIT ? basic_type_named("i") : t;
}

cg_symbol *fpblock_for_call(tree_node *call)
{
    refuse_unprototyped_targets();
    std::vector<type_desc *> types;
    for (uint32_t i = 0; call->right && call->right->ext()->args && i < vec_count(call->right->ext()->args); i++)
        types.push_back(fpcall_arg_type(call, i));
    uint32_t args;
    bool in_w;
    std::string key = shape_key(node_size(call), types, false, &args, &in_w);
    return shape_block(key, node_size(call), args, in_w, call->type);
}

cg_symbol *fpblock_of_function(cg_symbol *f)
{
    type_desc *ft = type_unqualify(f->type);
    std::vector<type_desc *> types;
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++)
        types.push_back(param_slot_type((cg_symbol *)vec_get(f->params, i)));
    uint32_t args, value = ft && ft->kind == TY_FUNCTION ? type_size(ft->sub) : 0;
    bool in_w;
    std::string key = shape_key(value, types, ft && ft->varargs, &args, &in_w);
    return shape_block(key, value, args, in_w, ft && ft->kind == TY_FUNCTION ? ft->sub : nullptr);
}

// The interrupt's side's block of the shape of main's block b: its calls
// store there, and its own dispatcher goes on to the interrupt copies of
// the functions (isrcopy.cpp), so that a call of main's interrupted keeps
// its arguments.
cg_symbol *fpblock_isr_block(cg_symbol *b)
{
    fp_shape *s = shape_of_block(b);
    if (!s || s->isr_of)
        return b;
    std::string key = "i1" + s->key;
    for (fp_shape &t : fp_shapes)
        if (t.key == key)
            return t.block;
    cg_symbol *i = sym_new((std::string("i1") + b->name).c_str());
    i->cls = b->cls;
    i->storage = b->storage;
    i->type = b->type;
    i->flags = b->flags;
    i->params_size = b->params_size;
    fp_shape copy = *s;   // (s may move as the list grows)
    fp_shapes.push_back({key, i, copy.args, copy.value, copy.in_w, false, b});
    return i;
}

cg_symbol *fpblock_main_block(cg_symbol *b)
{
    fp_shape *s = shape_of_block(b);
    return s ? s->isr_of : nullptr;
}

bool fpblock_is(cg_symbol *s)
{
    return shape_of_block(s) != nullptr;
}

uint32_t fpblock_args(cg_symbol *b)
{
    fp_shape *s = shape_of_block(b);
    return s ? s->args : 0;
}

bool fpblock_calls_function(cg_symbol *b)
{
    fp_shape *s = shape_of_block(b);
    return s && s->value > 1;
}

uint32_t fpblock_value(cg_symbol *b)
{
    fp_shape *s = shape_of_block(b);
    return s ? s->value : 0;
}

// 12-bit core: W cannot wait in FSR (whose bank bits are fixed on chips of
// few banks), so the block holds the byte for W after the arguments and the
// value, and after it the number of the caller's return point.
int32_t fpblock_w_slot(cg_symbol *b)
{
    fp_shape *s = shape_of_block(b);
    return chip.family == 1 && s && s->in_w ? (int32_t)std::max(s->args, s->value) : -1;
}

uint32_t fpblock_return_slot(cg_symbol *b)
{
    fp_shape *s = shape_of_block(b);
    return s ? std::max(s->args, s->value) + (s->in_w ? 1 : 0) : 0;
}

// The functions a call through the block may reach: through the
// interrupt's side's block, their interrupt copies. `held` narrows them to
// what the call's pointer may hold (null: not known, every one of the shape).
static vector_t *block_targets_held(cg_symbol *b, const std::vector<cg_symbol *> *held)
{
    vector_t *out = vec_new(4);
    cg_symbol *main_block = fpblock_main_block(b);
    vector_t *pointed = pointed_functions();
    for (uint32_t i = 0; i < vec_count(pointed); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(pointed, i);
        if (held && std::find(held->begin(), held->end(), f) == held->end())
            continue;
        if (fpblock_of_function(f) == (main_block ? main_block : b))
            vec_push(out, main_block ? isr_copy_of(f) : f);
    }
    return out;
}

vector_t *fpblock_targets(cg_symbol *b)
{
    return block_targets_held(b, nullptr);
}

// The pointer variable each slot's call goes through: the slots of one
// call are its own symbols, so a slot names the call it belongs to.
static std::unordered_map<cg_symbol *, cg_symbol *> slot_pointers;

void fpblock_note_slot(cg_symbol *slot, tree_node *pointer)
{
    cg_symbol *s = pointer && pointer->op == OP_ID ? pointer->sym : nullptr;
    if (s && (sym_is_function(s) || type_is(pointer->type, TY_POINTER)))
        slot_pointers[slot] = s;
}

cg_symbol *fpblock_slot_pointer(cg_symbol *slot)
{
    auto it = slot_pointers.find(slot);
    return it == slot_pointers.end() ? nullptr : it->second;
}

cg_symbol *fpcall_pointer(tree_node *call)
{
    tree_node *d = call ? call->left : nullptr;
    tree_node *p = d && d->op == OP_DEREF ? d->left : d;
    if (!p || p->op != OP_ID || !p->sym)
        return nullptr;
    return (sym_is_function(p->sym) && p != d) || type_is(p->type, TY_POINTER) ? p->sym : nullptr;
}

// A slot of a block (an argument that is not passed in W): the parameter
// at its place in each function the call may reach; empty for any other
// symbol.
vector_t *fpblock_slot_params_held(cg_symbol *slot, const std::vector<cg_symbol *> *held)
{
    vector_t *out = vec_new(1);
    if (!slot->owner || slot->storage != ST_PARAM || !fpblock_is(slot->owner) || (slot->flags & SF_INREG))
        return out;
    vector_t *targets = block_targets_held(slot->owner, held);
    bool for_w = slot->frame_offset == fpblock_w_slot(slot->owner);
    for (uint32_t i = 0; i < vec_count(targets); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(targets, i);
        if (for_w) {   // the stub loads it into W for the function's first parameter
            if (f->params && vec_count(f->params))
                vec_push(out, vec_get(f->params, 0));
            continue;
        }
        for (uint32_t k = 0; f->params && k < vec_count(f->params); k++) {
            cg_symbol *p = (cg_symbol *)vec_get(f->params, k);
            if (!(p->flags & SF_INREG) && p->frame_offset == slot->frame_offset)
                vec_push(out, p);
        }
    }
    vec_free(targets);
    return out;
}

vector_t *fpblock_slot_params(cg_symbol *slot)
{
    std::vector<cg_symbol *> held;
    bool known = ptrset_functions_held(fpblock_slot_pointer(slot), &held);
    return fpblock_slot_params_held(slot, known ? &held : nullptr);
}

// The functions a call through a pointer hands its first argument to when
// it passes it in W, and its other arguments when no block stands for the
// call: those the pointer may hold, or when that is not known every
// function whose address is taken, whatever its shape (the dispatcher goes
// to the stub the pointer names). On the interrupt's side the stubs enter
// the interrupt copies.
std::vector<cg_symbol *> fpcall_reached_held(tree_node *call, const std::vector<cg_symbol *> *held)
{
    std::vector<cg_symbol *> out;
    cg_symbol *b = call->ext()->call_target;
    bool isr_side = b && fpblock_is(b) && fpblock_main_block(b);
    vector_t *pointed = pointed_functions();
    for (uint32_t i = 0; i < vec_count(pointed); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(pointed, i);
        if (held && std::find(held->begin(), held->end(), f) == held->end())
            continue;
        cg_symbol *g = isr_side ? isr_copy_of(f) : f;
        out.push_back(g);
        if (!held && g != f)   // (not known: the function itself as well, as ever)
            out.push_back(f);
    }
    return out;
}

std::vector<cg_symbol *> fpcall_reached(tree_node *call)
{
    std::vector<cg_symbol *> held;
    bool known = ptrset_functions_held(fpcall_pointer(call), &held);
    return fpcall_reached_held(call, known ? &held : nullptr);
}

// A call through a pointer in the function `caller`: an edge to the
// argument block and from the block to each function it may reach.
void fpblock_add_call(cg_symbol *caller, cg_symbol *b)
{
    cg_record *from = callgraph_node_of(caller, CGK_FUNCTION);
    cg_record *block = callgraph_node_of(b, CGK_FUNCTION);
    dag_add_edge(from->node, block->node, 1, CGE_CALL);
    vector_t *targets = fpblock_targets(b);
    for (uint32_t i = 0; i < vec_count(targets); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(targets, i);
        cg_record *to = callgraph_node_of(f, CGK_FUNCTION);
        to->kind |= CGK_INDIRECT;
        f->reach_count++;
        // an interrupt copy, whose address no pointer holds, is entered
        // from the dispatcher too: no caller's bank bits hold on entry,
        // and its frame goes into the block's bank
        if (fpblock_main_block(b))
            record_caller(f, b);
        dag_add_edge(block->node, to->node, 1, CGE_CALL);
    }
    vec_free(targets);
    interrupt_reach_known = false;
}

vector_t *fpblocks_called()
{
    vector_t *out = vec_new(4);
    for (fp_shape &s : fp_shapes)
        if (s.written)
            vec_push(out, s.block);
    return out;
}

// A call through a pointer was seen that no argument block stands for: it
// may reach any function whose address is taken.
static bool calls_of_no_shape;

bool callgraph_calls_of_no_shape()
{
    return calls_of_no_shape;
}

// A call node of a statement of the function ctx: an edge to its callee;
// a call through a pointer, an edge to every function a pointer may hold
// (their frames lie above the caller's, as for any callee).
static tree_node *collect_calls_visit(void *ctx, tree_node *n, int, int, int, long *)
{
    if (n->op == OP_DEREF && n->left && (far_read_object(n) || is_wide_deref(n) || indirect_reads_rom(n->left)))
        ((cg_symbol *)ctx)->func->reads_tables = true;
    if (n->op != OP_CALL || !n->left)
        return n;
    if (n->left->op == OP_ID && n->left->sym) {
        if (strcmp(n->left->sym->name, "__delay") != 0)   // a delay is code in place
            callgraph_add_call((cg_symbol *)ctx, n->left->sym, false);
        if (main_stand_ins.count(n->left->sym) && ctx == sym_find("_main"))
            main_stand_ins.erase(n->left->sym);   // main's own call: a real edge
        return n;
    }
    if (n->ext()->call_target && fpblock_is(n->ext()->call_target)) {
        fpblock_add_call((cg_symbol *)ctx, n->ext()->call_target);
        return n;
    }
    vector_t *targets = pointed_functions();
    for (uint32_t i = 0; i < vec_count(targets); i++)
        callgraph_add_call((cg_symbol *)ctx, (cg_symbol *)vec_get(targets, i), true);
    calls_of_no_shape = true;
    return n;
}

void collect_calls(cg_symbol *f)
{
    callgraph_node_of(f, CGK_FUNCTION);
    // a function whose address is taken is made even when no call through
    // a pointer is seen: main stands for the place that holds it
    if (f == sym_find("_main")) {
        vector_t *targets = pointed_functions();
        main_stand_ins.clear();
        for (uint32_t i = 0; i < vec_count(targets); i++) {
            callgraph_add_call(f, (cg_symbol *)vec_get(targets, i), true);
            main_stand_ins.insert((cg_symbol *)vec_get(targets, i));
        }
    }
    long result = 0;
    for (uint32_t i = 0; f->func && f->func->stmts && i < vec_count(f->func->stmts); i++)
        tree_walk(WALK_PREORDER, f, (tree_node *)vec_get(f->func->stmts, i), collect_calls_visit, 0, 0, 0, &result);
}

// A function whose address is taken that the interrupt's code reaches
// (through its calls through pointers) is made without main standing in
// for it: unless main's code reaches it too, it belongs to the interrupt's
// side alone, and its frame lies in the interrupt's part of the compiled
// stack.
void callgraph_release_stand_ins(cg_symbol *main_function, cg_symbol *interrupt_function)
{
    if (!main_function || !interrupt_function || !main_function->cgraph || !interrupt_function->cgraph)
        return;
    for (cg_symbol *f : main_stand_ins) {
        if (!f->cgraph || !dag_reaches(interrupt_function->cgraph->node, f->cgraph->node, CGE_CALL))
            continue;
        dag_drop_edge(main_function->cgraph->node, f->cgraph->node);
        interrupt_reach_known = false;
        if (f->reach_count)
            f->reach_count--;
        if (f->callers)
            vec_remove_at(f->callers, vec_index_of(f->callers, main_function));
    }
    main_stand_ins.clear();
}

// Calls the C code does not show: an assembly module's function calling a
// C function (the object scan's call pairs), and C functions named by
// assembly code (the scan's undefined symbols, names in in-line assembly).
// A function named from assembly with no caller the pairs give is taken as
// called from main, as a function whose address is taken is: it is made,
// and its frame lies above main's.
void collect_external_calls(cg_symbol *main_function)
{
    if (run.ext_calls) {
        vector_t *pairs = hash_values(run.ext_calls);
        for (uint32_t i = 0; i < vec_count(pairs); i++) {
            ext_call *e = (ext_call *)vec_get(pairs, i);
            cg_symbol *from = sym_find(e->caller), *to = e->callee ? sym_find(e->callee) : nullptr;
            if (from && to && sym_is_function(from) && sym_is_function(to))
                callgraph_add_call(from, to, false);
        }
        vec_free(pairs);
    }
    if (!main_function)
        return;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!f->func || f == main_function || (type_qualifiers(f->type) & Q_INTERRUPT))
            continue;
        bool named = (run.ext_refs && hash_lookup(run.ext_refs, f->name)) || asm_name_referenced(f->name);
        if (named && !(f->cgraph && main_function->cgraph &&
                       dag_reaches(main_function->cgraph->node, f->cgraph->node, CGE_CALL)))
            callgraph_add_call(main_function, f, false);
    }
}

// The functions reachable from a root by calls, the root first; by depth,
// ascending, or descending (callees first) when deepest_first is set.
vector_t *callgraph_reached(cg_symbol *root, bool deepest_first)
{
    if (!root || !root->cgraph)
        return vec_new(1);
    vector_t *nodes = dag_sorted_nodes(root->cgraph->node, deepest_first ? 0 : 1, CGE_CALL);
    vector_t *out = vec_new(vec_count(nodes) + 1);
    for (uint32_t i = 0; i < vec_count(nodes); i++)
        vec_push(out, ((cg_record *)((dag_node *)vec_get(nodes, i))->data)->sym);
    vec_free(nodes);
    return out;
}

bool callgraph_interrupt_reaches(cg_symbol *f)
{
    if (!interrupt_function)
        return false;
    if (!interrupt_reach_known || interrupt_reach_root != interrupt_function) {
        vector_t *run = callgraph_reached(interrupt_function, false);
        interrupt_reach.clear();
        for (uint32_t i = 0; i < vec_count(run); i++)
            interrupt_reach.insert((cg_symbol *)vec_get(run, i));
        vec_free(run);
        interrupt_reach_root = interrupt_function;
        interrupt_reach_known = true;
    }
    return interrupt_reach.count(f) != 0;
}

// Whether a function lies on a cycle of calls (the mark every walk sets).
bool callgraph_on_cycle(cg_symbol *f)
{
    return f->cgraph && (f->cgraph->node->marks & DAG_CYCLE);
}

// The direct callees of a function, in the order of their first call (a
// function of many calls, such as a main calling thousands, keeps each
// callee once by a set, not by a search of the list).
vector_t *callgraph_callees(cg_symbol *f)
{
    vector_t *out = vec_new(4);
    if (!f->cgraph)
        return out;
    vector_t *edges = f->cgraph->node->edges;
    std::unordered_set<cg_symbol *> taken;
    bool many = vec_count(edges) > 16;
    for (uint32_t i = 0; i < vec_count(edges); i++) {
        dag_edge *e = (dag_edge *)vec_get(edges, i);
        if (!(e->kind & CGE_CALL))
            continue;
        cg_symbol *g = ((cg_record *)e->target->data)->sym;
        if (!many)
            vec_push_unique(out, g);
        else if (taken.insert(g).second)
            vec_push(out, g);
    }
    return out;
}

// The functions the program runs: reachable from _main, then those
// reachable from the interrupt function.
vector_t *reached_functions(bool deepest_first, bool with_blocks)
{
    vector_t *out = vec_new(16);
    std::unordered_set<cg_symbol *> taken;
    for (cg_symbol *root : {main_function, interrupt_function}) {
        if (!root)
            continue;
        vector_t *all = callgraph_reached(root, deepest_first);
        for (uint32_t i = 0; i < vec_count(all); i++) {
            cg_symbol *f = (cg_symbol *)vec_get(all, i);
            if ((f->func || (with_blocks && fpblock_is(f))) && taken.insert(f).second)
                vec_push(out, f);
        }
        vec_free(all);
    }
    return out;
}

// The roots of the graph: _main when it has a body, and the function the
// interrupt qualifier marks.
void callgraph_find_roots()
{
    main_function = sym_find("_main");
    if (main_function && !main_function->func)
        main_function = nullptr;
    interrupt_function = nullptr;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (f->func && (type_qualifiers(f->type) & Q_INTERRUPT))
            interrupt_function = f;
    }
}

// Recursion among the reached functions (1089): their frames are static.
void callgraph_report_cycles(vector_t *reached)
{
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(reached, i);
        if (callgraph_on_cycle(f)) {
            sym_set_position(f);
            msg_report_once(1089, sym_asm_name(f));
        }
    }
}

// An object named in a statement of the function ctx: one use more.
static tree_node *mark_uses_visit(void *ctx, tree_node *n, int, int, int, long *)
{
    if (n->op == OP_ID && n->sym && !sym_is_function(n->sym)) {
        n->sym->use_count++;
        record_caller(n->sym, (cg_symbol *)ctx);
    }
    if (cg_symbol *table = far_read_object(n)) {   // named by the read's target alone
        table->use_count++;
        record_caller(table, (cg_symbol *)ctx);
    }
    return n;
}

void mark_uses(cg_symbol *f)
{
    long result = 0;
    for (uint32_t i = 0; i < vec_count(f->func->stmts); i++)
        tree_walk(WALK_PREORDER, f, (tree_node *)vec_get(f->func->stmts, i), mark_uses_visit, 0, 0, 0, &result);
}

// Every function marked reached or not: a reached one's objects counted
// as used and its escaping addresses marked; one never called is reported
// (520) unless the library's.
void mark_reached_functions(vector_t *reached)
{
    std::unordered_set<cg_symbol *> reached_set((cg_symbol **)reached->items,
                                                (cg_symbol **)reached->items + vec_count(reached));
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        f->reach_count = reached_set.count(f) ? 1 : 0;
        if (f->reach_count) {
            mark_uses(f);
            indirect_mark_escapes(f);
        } else if (!(f->flags & SF_LIBFUNC) && !func_inlined(f)) {
            sym_set_position(f);
            msg_report(520, sym_asm_name(f));
        }
    }
}

// The RAM objects outside the frames each function names (globals, and
// the static registers of the floating-point helpers' modules).
static std::map<cg_symbol *, std::vector<cg_symbol *>> ram_named_by_function()
{
    std::map<cg_symbol *, std::vector<cg_symbol *>> named;
    for (uint32_t i = 0; i < vec_count(global_objects); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(global_objects, i);
        if (sym_is_function(s) || (type_qualifiers(s->type) & Q_CONST) || !s->callers)
            continue;
        for (uint32_t k = 0; k < vec_count(s->callers); k++)
            named[(cg_symbol *)vec_get(s->callers, k)].push_back(s);
    }
    return named;
}

// Whether a static object belongs to the run-time library alone: named by
// its functions only, and of whole bytes.
static bool library_static(cg_symbol *s)
{
    type_desc *t = type_unqualify(s->type);
    if (s->storage != ST_STATIC || !type_size(s->type) || (t && t->kind == TY_BASIC && t->arith == AR_BIT))
        return false;
    for (uint32_t k = 0; k < vec_count(s->callers); k++)
        if (!(((cg_symbol *)vec_get(s->callers, k))->flags & SF_LIBFUNC))
            return false;
    return true;
}

// The run-time library's functions that both main and the interrupt
// function reach, each reaching only such functions itself, and the static
// registers of their modules and of the library functions the interrupt's
// side has copies of (isrcopy.cpp: a copy names the original's registers).
// The interrupt code keeps those frames and registers: it copies them aside
// on entry and back before it returns (emit/entry.cpp), so a call it makes in
// the middle of one of main's leaves main's call as it was. The user's own
// functions shared so are not among them, nor helpers that name the user's
// objects: the link refuses those (472).
isr_kept isr_shared_helpers()
{
    isr_kept kept;
    if (!interrupt_function || !main_function || chip.family != 2)
        return kept;
    std::map<cg_symbol *, std::vector<cg_symbol *>> named = ram_named_by_function();
    vector_t *from_main = callgraph_reached(main_function, false);
    vector_t *from_isr = callgraph_reached(interrupt_function, false);
    std::set<cg_symbol *> both;
    for (uint32_t i = 0; i < vec_count(from_isr); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(from_isr, i);
        if (vec_index_of(from_main, f) != UINT32_MAX)
            both.insert(f);
    }
    auto eligible = [&](cg_symbol *g) {
        bool ok = g->func && (g->flags & SF_LIBFUNC) && !(g->flags & SF_REENTRANT) && both.count(g);
        for (cg_symbol *s : named[g])
            ok &= library_static(s);
        return ok;
    };
    std::set<cg_symbol *> statics;
    for (uint32_t i = 0; i < vec_count(from_isr); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(from_isr, i);
        if (!both.count(f))
            continue;
        vector_t *below = callgraph_reached(f, false);
        bool helper = true;
        for (uint32_t k = 0; k < vec_count(below); k++)
            helper &= eligible((cg_symbol *)vec_get(below, k));
        vec_free(below);
        if (!helper)
            continue;
        kept.helpers.push_back(f);
        for (cg_symbol *s : named[f])
            if (statics.insert(s).second)
                kept.statics.push_back(s);
    }
    for (cg_symbol *f : isr_copied_library())
        for (cg_symbol *s : named[f])
            if (library_static(s) && statics.insert(s).second)
                kept.statics.push_back(s);
    vec_free(from_isr);
    vec_free(from_main);
    return kept;
}

// FNCALL lines of the functions reachable from a root: an edge from every
// written function to every written callee. 1 when anything was written.
// The interrupt function's calls of the helpers it shares with main are
// left out: their frames lie in main's call graph alone.
int emit_fn_calls(cg_symbol *root)
{
    vector_t *reached = callgraph_reached(root, false);
    std::vector<cg_symbol *> kept;
    if (root == interrupt_function)
        kept = isr_shared_helpers().helpers;
    auto is_kept = [&](cg_symbol *f) { return std::find(kept.begin(), kept.end(), f) != kept.end(); };
    int wrote = 0;
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(reached, i);
        if (is_kept(f))
            continue;
        if (fpblock_is(f)) {   // an argument block: its size, and the functions it reaches
            shape_of_block(f)->written = true;
            printf("\tglobal\t%s\n\tFNSIZE\t%s,0,%u\n", sym_asm_name(f), sym_asm_name(f), f->params_size);
            vector_t *callees = callgraph_callees(f);
            for (uint32_t k = 0; k < vec_count(callees); k++) {
                cg_symbol *g = (cg_symbol *)vec_get(callees, k);
                if (g->func && g->cgraph->generated)
                    printf("\tFNCALL\t%s,%s\n", sym_asm_name(f), sym_asm_name(g));
            }
            vec_free(callees);
            continue;
        }
        if (!f->func || !f->cgraph || !f->cgraph->generated)
            continue;
        wrote = 1;
        vector_t *callees = callgraph_callees(f);
        for (uint32_t k = 0; k < vec_count(callees); k++) {
            cg_symbol *g = (cg_symbol *)vec_get(callees, k);
            if ((g->func && !g->cgraph->generated) || is_kept(g))
                continue;
            printf("\tFNCALL\t%s,%s\n", sym_asm_name(f), sym_asm_name(g));
        }
        vec_free(callees);
    }
    vec_free(reached);
    return wrote;
}

// The call-graph directives of both roots, and the FNBREAK lines of the
// functions the two sides share by #pragma interrupt_level 1.
void emit_call_graph()
{
    if (emit_fn_calls(main_function))
        printf("\tFNROOT\t%s\n", sym_asm_name(main_function));
    if (interrupt_function && emit_fn_calls(interrupt_function)) {
        printf("\tFNCALL\tintlevel1,%s\n\tFNROOT\tintlevel1\n", sym_asm_name(interrupt_function));
        emit_level_breaks();
    }
}

void callgraph_reset()
{
    isr_copies_reset();
    universe = nullptr;
    interrupt_reach.clear();
    interrupt_reach_known = false;
    called_without_body = nullptr;
    intlevel_groups = nullptr;
    call_graph_completed = false;
    fp_shapes.clear();
    slot_pointers.clear();
    refused_targets.clear();
    calls_of_no_shape = false;
    cg_phase = 0;
    main_function = nullptr;
    interrupt_function = nullptr;
}
