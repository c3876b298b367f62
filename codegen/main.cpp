// kestrel: the code generator. Start-up and the order of the phases.
//
// The run reads the whole program (every intermediate-code input and the
// library modules it needs) into one model before anything is generated;
// an error anywhere in the input stops the run before code generation.
// The whole-program pass then runs in phases (cg_phase says which):
//
//   1  statements simplified, split and lowered; the call graph and what
//      pointers may reach; objects followed over the statements
//   2  the data classified into lists, unused objects dropped
//   3  frames sized, the compiled stack laid out and data placed into
//      banks, in rounds until no object moves
//   4  every reached function generated for good, still without output
//   6  the functions written, callees first through the passes over their
//      finished text, then the call-graph directives
//
// A phase that reports an error ends the run at its end.
#include "kestrel.h"
#include "select.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

int options_parse(int argc, char **argv);
void open_files(int argc, char **argv, int first);
void close_sdb();
void printf_mark_results();
void inline_once_called_functions();   // calls/once.cpp

void tool_exit(int status)
{
    exit(status);
}

static void on_interrupt(int)
{
    _Exit(151);
}

// The whole-program pass, from the statements as read to the functions
// written; 0 when the data and the end of the file may follow.
static int optim_whole_program()
{
    trace_from_environment();                // KESTREL_TRACE, before any statement is lowered
    emit_escape = cg_emit_escape;            // a template's E<n> goes to function generation
    if (refuse_what_is_not_built())          // a core or an interrupt this generator cannot make
        return msg_exit_status();
    cg_phase = 1;
    callgraph_find_roots();                  // main and the interrupt function, which every walk starts from
    pred_scan_products(functions);           // before lowering: whether a product may take the 16-bit helper
    pred_scan_pow2_quotients(functions);     // before the quotients' census: those made in line call no helper
    pred_scan_quotients(functions);          // before lowering: whether the quotients of longs share a helper
    optim_prepare_functions(functions);      // statements simplified, split and lowered; each one's calls collected
    collect_external_calls(main_function);   // the calls the command line names, once the program's are known
    if (!main_function)
        return 0;                            // nothing runs: no code
    callgraph_release_stand_ins(main_function, interrupt_function);   // once every call is known
    isr_copy_shared();                       // the interrupt's copies, once the graph is made
    inline_once_called_functions();          // once every call is known, the copies' among them
    vector_t *reached = reached_functions(false);   // with the copies in the graph
    callgraph_report_cycles(reached);        // recursion: frames lie at fixed addresses
    refuse_interrupt_pointer_calls();        // what the copies left shared
    call_graph_completed = true;             // no function record is made after this point
    ptrset_fill(functions, global_objects);  // first: the functions each pointer may call
    indirect_follow_pointers(functions, global_objects);   // what pointer variables hold, before the escapes
    indirect_tag_pointers(functions);        // tags of the pointers holding both kinds, once followed
    indirect_unify_groups(functions, global_objects);      // the objects one pointer reaches share a half
    mark_reached_functions(reached);         // uses counted and escapes marked; functions never called (520)
    wide_pointers_narrow_check(functions);   // once the escapes joined their groups
    indirect_note_table_reads(functions);    // once the escapes are marked
    warn_whole_program(reached);             // on the statements as written, every object's callers known
    objtrack_program(reached);               // once the warnings saw the statements
    liverange_program(main_function);        // once every function's statements are final: callees choose first
    clears_find_uncleared();                 // before data is classified, which puts what start-up leaves alone apart
    vec_free(reached);
    decide_jump_returns();                   // before frames: a function entered by a jump keeps its return point there
    cg_phase = 2;
    data_classify();                         // the objects sorted into their lists, the unused dropped
    if (msg_exit_status())
        return msg_exit_status();
    phase_allocation();                      // phase 3: frames, the compiled stack and the banks, in rounds
    if (msg_exit_status())
        return msg_exit_status();
    cg_phase = 4;
    indirect_narrow_placed();                // the one-byte pointers' objects placed: their halves are known
    gen_reached_functions();                 // the one-page form chosen, then every function for good
    if (refuse_shared_frames())              // what both sides reach through library or assembly code
        return msg_exit_status();
    compute_call_depths();                   // the stack's levels on the final graph
    cg_phase = 6;
    emit_data_sizes();                       // the head of the functions' part of the file
    if (msg_exit_status())
        return msg_exit_status();
    emit_functions();                        // frame equates, then each function's code
    emit_call_graph();                       // FNCALL and FNROOT, once every call is written
    return 0;
}

int main(int argc, char **argv)
{
    msg_set_tool_name("kestrel");
    msg_init();
    msg_set_error_limit(10);                 // the default until --emax= says otherwise
    wide_pointers_init(argc, argv);          // before the arguments are read: a restart reads them again
    argv = getargs_command(&argc, argv, "KESTREL", GETARGS_LINE_INPUT_OR_FILE);
    liverange_second_run_quiet();            // a further run of a program (without btemp, or a block the unit)
    kestrel_reset();                         // the external tables, symbol table, memory spaces
    run.pack_bodies = true;                  // bodies wait packed for the whole-program pass
    int first = options_parse(argc, argv);   // left to right, as given
    msg_set_location(cur_file, (const unsigned *)&cur_line, nullptr, nullptr);
    open_files(argc, argv, first);           // the output, then the SDB file
    if (!run.printf_pass) {
        emit_title_line();
        emit_asm_header();                   // completes the mode word from the chip family
        sdb_write_header();
    } else if (run.sdb) {
        fclose(run.sdb);                     // the feature pass writes no debug records
        run.sdb = nullptr;
    }
    types_init();                            // the basic types, before any type string
    mark_helper_routines();                  // after the modes: IEEE sizes of float and double
    if (signal(SIGINT, on_interrupt) == SIG_IGN)
        signal(SIGINT, SIG_IGN);
    if (run.many_inputs)
        ic_read_inputs(argc - first, argv + first);
    else
        ic_read_inputs(0, nullptr);
    // The whole program is read: no new symbols after this point.
    if (msg_exit_status() == 0) {
        if (run.printf_pass) {
            printf_mark_results();
            printf_feature_list();
        } else if (optim_whole_program() == 0 && msg_exit_status() == 0) {
            data_output();                   // the objects, in the banks placement chose
            emit_epilogue();                 // frame psect, bank macro, end
        }
    }
    wide_pointers_finish();
    close_sdb();
    if (fclose(stdout) != 0)
        msg_report(739);
    if (msg_exit_status() == 0)
        liverange_keep_smaller(argc, argv, first);   // once the files are closed
    return msg_exit_status();
}
