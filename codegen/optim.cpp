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
