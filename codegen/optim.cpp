// The whole-program pass: from the statement lists of every function to the
// written assembly, in six phases.
//
//   1  statements simplified, split and their calls lowered; the call graph;
//      recursion and never-called functions reported
//   2  object uses counted; unused objects dropped
//   3  frames sized by generating every function without output; the
//      compiled stack laid out; data placed into banks, in rounds until no
//      object moves (a function whose objects moved is generated again)
//   4  every reached function generated for good (still without output)
//   5  (bank state carried across functions: not done; every function
//      starts with the bank bits unknown)
//   6  the functions written, with their frames, the data-size line and the
//      call-graph directives
//
// Calls. Before code is selected, every call that is not the whole value of
// its statement is moved into a statement of its own that stores its result
// in a temporary auto, innermost first; then the arguments of each call
// other than the one passed in W become stores into the callee's parameter
// block just before it. So no code runs between the stores into a callee's
// parameters and the call, and no other call can overwrite them (the frames
// of two callees of one function may share memory). A temporary that only
// one statement soon after reads, with no call or argument store between,
// goes again: that statement reads the value in the callee's block (on the
// 12-bit cores a byte's too, also by the next call's W argument).
#include "kestrel.h"
#include "ranges.h"
#include "select.h"
#include "lower/lower.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>

// The warnings of the user's code that need the whole program: an
// automatic variable read that nothing ever gives a value (1257, once per
// variable), and an indirection through a pointer variable nothing gives a
// value (1230). The library's functions, and the printf source the driver
// compiles with the program, are not warned of.
// A pointer variable nothing in the program gives a value: a local never
// stored to, or a global neither stored to nor initialised; neither's
// address taken, nor reachable from outside the C code.
static bool never_given_value(cg_symbol *s)
{
    if (s->flags & (SF_INTERNAL | SF_WRITTEN | SF_ADDR_TAKEN | SF_ABSOLUTE | SF_EXTREF | SF_FROM_ASM))
        return false;
    if (s->storage == ST_AUTO)
        return true;
    return (s->storage == ST_STATIC || s->storage == ST_EXTERN) && !s->init_list && !(s->flags & SF_DEFINED) &&
           !(type_qualifiers(s->type) & Q_VOLATILE);
}

static void warn_unset_reads(tree_node *n, bool written_here)
{
    if (!n)
        return;
    if (n->op == OP_ID && !written_here && n->sym && n->sym->storage == ST_AUTO &&
        !(n->sym->flags & (SF_WRITTEN | SF_ADDR_TAKEN | SF_WARNED | SF_INTERNAL))) {
        n->sym->flags |= SF_WARNED;
        msg_report(1257, sym_source_name(n->sym));
    }
    if (n->op == OP_DEREF && n->left && n->left->op == OP_ID && n->left->sym && never_given_value(n->left->sym))
        msg_report_once(1230, sym_source_name(n->left->sym));
    // the target of a plain store and an address taken are not reads
    warn_unset_reads(n->left, n->op == OP_ASSIGN || n->op == OP_ADDR);
    warn_unset_reads(n->right, false);
}

// Warning 748: a local read where some way from the function's start
// reaches the read without passing an assignment of it. Followed are the
// plain locals the program gives a value somewhere (one never given any
// has 1257) and reaches by name only; a value given inside an operand that
// runs conditionally (&&, ||, ?:) counts for no way. In-line assembly may
// give any local its value. A function whose flow this does not see (a
// switch kept whole) is not looked at.
struct unset_walk {
    std::map<cg_symbol *, size_t> index;   // the followed locals
    std::vector<bool> reads, sets;
};

static void unset_note(tree_node *n, unset_walk *w, bool conditional, bool target)
{
    if (!n)
        return;
    if (n->op == OP_ID) {
        auto it = n->sym ? w->index.find(n->sym) : w->index.end();
        if (it != w->index.end() && !target)
            w->reads[it->second] = true;
        return;
    }
    if (n->op == OP_ADDR)
        return;
    int arity = op_arity((int)n->op);
    if (arity != OA_UNARY && arity != OA_BINARY)
        return;
    bool store = is_store_op(n->op) && n->left && n->left->op == OP_ID;
    if (store) {
        unset_note(n->right, w, conditional, false);
        unset_note(n->left, w, conditional, n->op == OP_ASSIGN);
        auto it = n->left->sym ? w->index.find(n->left->sym) : w->index.end();
        if (it != w->index.end() && !conditional)
            w->sets[it->second] = true;
        return;
    }
    bool runs_maybe = n->op == OP_ANDAND || n->op == OP_OROR || n->op == OP_QUEST;
    unset_note(n->left, w, conditional, false);
    if (arity == OA_BINARY)
        unset_note(n->right, w, conditional || runs_maybe, false);
}

static void warn_maybe_unset(cg_symbol *f)
{
    vector_t *stmts = f->func->stmts;
    unset_walk w;
    std::vector<cg_symbol *> locals;
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_INTERNAL | SF_WARNED;
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, i);
        if ((a->flags & other_ways) || !(a->flags & SF_WRITTEN) || type_is_aggregate(a->type) ||
            type_is(a->type, TY_ARRAY) || (type_qualifiers(a->type) & Q_VOLATILE))
            continue;
        w.index[a] = locals.size();
        locals.push_back(a);
    }
    uint32_t n = vec_count(stmts);
    if (locals.empty() || !n)
        return;
    std::map<long, uint32_t> labels;
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        if (s->op == OP_SWITCH)
            return;
        if ((s->op == OP_LABEL || s->op == OP_EXIT_LABEL) && s->left && s->left->op == OP_CONST)
            labels[s->left->value] = i;
    }
    // per statement: the locals read, and those given a value on every way through it
    size_t k = locals.size();
    std::vector<std::vector<bool>> reads(n), sets(n);
    std::vector<std::vector<uint32_t>> next(n);
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        w.reads.assign(k, false);
        w.sets.assign(k, s->op == OP_ASM);
        tree_node *label = s->op == OP_CJUMP ? s->right : s->op == OP_JUMP || s->op == OP_JUMP_EXIT ? s->left : nullptr;
        if (s->op != OP_ASM && s->op != OP_LABEL && s->op != OP_EXIT_LABEL && s->op != OP_JUMP && s->op != OP_JUMP_EXIT)
            unset_note(s->op == OP_CJUMP ? s->left : s, &w, false, false);
        reads[i] = w.reads;
        sets[i] = w.sets;
        if (label) {
            auto it = label->op == OP_CONST ? labels.find(label->value) : labels.end();
            if (it == labels.end())
                return;
            next[i].push_back(it->second);
        }
        if (s->op != OP_JUMP && s->op != OP_JUMP_EXIT && i + 1 < n)
            next[i].push_back(i + 1);
    }
    // the locals that may be without a value where each statement starts
    std::vector<std::vector<bool>> unset(n, std::vector<bool>(k, false));
    std::vector<bool> reached(n, false);
    unset[0].assign(k, true);
    reached[0] = true;
    std::vector<uint32_t> work = {0};
    while (!work.empty()) {
        uint32_t i = work.back();
        work.pop_back();
        for (uint32_t j : next[i]) {
            bool changed = !reached[j];
            reached[j] = true;
            for (size_t v = 0; v < k; v++)
                if (unset[i][v] && !sets[i][v] && !unset[j][v])
                    unset[j][v] = changed = true;
            if (changed)
                work.push_back(j);
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        for (size_t v = 0; v < k && reached[i]; v++) {
            if (!reads[i][v] || !unset[i][v] || sets[i][v] || (locals[v]->flags & SF_WARNED))
                continue;
            locals[v]->flags |= SF_WARNED;
            if (s->file)
                pos_set_file(s->file);
            cur_line = s->line;
            msg_report_once(748, sym_asm_name(locals[v]));
        }
    }
}

static void warn_whole_program(vector_t *reached)
{
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(reached, i);
        if (!f->func || !f->func->stmts || sym_is_library_code(f))
            continue;
        for (uint32_t k = 0; k < vec_count(f->func->stmts); k++) {
            tree_node *st = (tree_node *)vec_get(f->func->stmts, k);
            if (st->file)
                pos_set_file(st->file);
            cur_line = st->line;
            warn_unset_reads(st, false);
        }
        warn_maybe_unset(f);
    }
}

// Phase 1: statements, the call graph, recursion, functions never called.
static bool phase_call_graph()
{
    cg_phase = 1;
    main_function = sym_find("_main");
    if (main_function && !main_function->func)
        main_function = nullptr;
    interrupt_function = nullptr;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (f->func && (type_qualifiers(f->type) & Q_INTERRUPT))
            interrupt_function = f;
    }
    pred_scan_products(functions);
    optim_prepare_functions(functions);
    collect_external_calls(main_function);
    if (!main_function)
        return false;
    callgraph_release_stand_ins(main_function, interrupt_function);
    isr_copy_shared();
    vector_t *reached = reached_functions(false);
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(reached, i);
        if (callgraph_on_cycle(f)) {
            sym_set_position(f);
            msg_report_once(1089, sym_asm_name(f));
        }
    }
    refuse_interrupt_pointer_calls();
    call_graph_completed = true;
    ptrset_fill(functions, global_objects);   // first: the functions each pointer may call
    indirect_follow_pointers(functions, global_objects);
    indirect_tag_pointers(functions);
    indirect_unify_groups(functions, global_objects);
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        f->reach_count = vec_index_of(reached, f) != UINT32_MAX ? 1 : 0;
        if (f->reach_count) {
            mark_uses(f);
            indirect_mark_escapes(f);
        } else if (!(f->flags & SF_LIBFUNC)) {
            sym_set_position(f);
            msg_report(520, sym_asm_name(f));
        }
    }
    wide_pointers_narrow_check(functions);   // once the escapes joined their groups
    indirect_note_table_reads(functions);
    warn_whole_program(reached);
    // once the warnings saw the statements as written, and every object's
    // callers and escapes are known
    for (uint32_t i = 0; i < vec_count(reached); i++)
        objtrack_function((cg_symbol *)vec_get(reached, i));
    // once every function's statements are final: callees choose first
    liverange_program(main_function);
    vec_free(reached);
    return true;
}

// Phase 6: the functions written.
static int phase_output()
{
    if (refuse_shared_frames())
        return msg_exit_status();
    compute_call_depths();
    cg_phase = 6;
    unsigned long strings, cnst, data, bss, persist;
    data_sizes(&strings, &cnst, &data, &bss, &persist);
    printf(";Data sizes: Strings %lu, constant %lu, data %lu, bss %lu, persistent %lu stack %lu\n", strings, cnst,
           data, bss, persist, (unsigned long)compiled_stack_size);
    if (msg_exit_status())
        return msg_exit_status();
    vector_t *order = reached_functions(false);
    for (uint32_t i = 0; i < vec_count(order); i++)
        emit_frame_equates((cg_symbol *)vec_get(order, i));
    // the functions' texts wait for the pass over them, which takes
    // callees first
    bool deferred = (chip.family == 1 || chip.family == 2) && peep_defer_begin();
    for (uint32_t i = 0; i < vec_count(order); i++)
        emit_function_header((cg_symbol *)vec_get(order, i));
    if (deferred)
        peep_defer_end();
    vec_free(order);
    if (emit_fn_calls(main_function))
        printf("\tFNROOT\t%s\n", sym_asm_name(main_function));
    if (interrupt_function && emit_fn_calls(interrupt_function)) {
        printf("\tFNCALL\tintlevel1,%s\n\tFNROOT\tintlevel1\n", sym_asm_name(interrupt_function));
        emit_level_breaks();
    }
    return 0;
}

// What this code generator cannot yet do correctly is refused, never
// compiled into code that would run wrong.
static bool refuse_what_is_not_built()
{
    // the enhanced 12-bit cores select banks by a register of their own
    static const char *const enhanced_12bit[] = {"16F527", "16F570"};
    bool enhanced = false;
    for (const char *name : enhanced_12bit)
        enhanced |= chip.family == 1 && chip.name && !strcmp(chip.name, name);
    if ((chip.family != 2 && chip.family != 1) || enhanced) {
        // the program is refused as a whole: shown at main when there is one
        if (cg_symbol *m = sym_find("_main"); m && m->func)
            sym_set_position(m);
        msg_report(1490, enhanced ? "programs for the enhanced 12-bit cores" : "programs for this core");
        return true;
    }
    // one interrupt function, W saved before any bank can be selected: in
    // common memory, or without it in a byte at one offset of every bank;
    // a chip with neither has no place for it
    bool refused = false;
    int interrupts = 0;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!(type_qualifiers(f->type) & Q_INTERRUPT))
            continue;
        // the 12-bit cores have no interrupts, the others one vector
        sym_set_position(f);
        if (chip.family == 1 || ++interrupts > 1) {
            msg_report(chip.family == 1 ? 1884 : 1886, sym_source_name(f));
            refused = true;
        } else if (!target_class("COMMON") && !target_class("EVERYBANK")) {
            cg_fatal(1272);
        }
    }
    return refused;
}

int optim_whole_program()
{
    trace_trees = getenv("KESTREL_TRACE") != nullptr;
    match_trace = trace_trees && strchr(getenv("KESTREL_TRACE"), 'm');
    emit_escape = cg_emit_escape;
    if (!run.printf_pass && refuse_what_is_not_built())
        return msg_exit_status();
    if (!phase_call_graph() || run.printf_pass)
        return 0;
    decide_jump_returns();
    cg_phase = 2;
    data_classify();
    if (msg_exit_status())
        return msg_exit_status();
    phase_allocation();
    if (msg_exit_status())
        return msg_exit_status();
    cg_phase = 4;
    indirect_narrow_placed();
    vector_t *order = reached_functions(false);
    for (uint32_t i = 0; i < vec_count(order); i++)
        gen_function((cg_symbol *)vec_get(order, i), false);
    vec_free(order);
    return phase_output();
}

void optim_reset()
{
    lower_calls_reset();
    cg_phase = 0;
    main_function = nullptr;
    interrupt_function = nullptr;
    hoist_counter = 0;
    low_page_switch_words = 0;
    trace_trees = false;
    callgraph_reset();
    jump_returns_reset();
}
