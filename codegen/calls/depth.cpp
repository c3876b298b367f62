// The levels of the hardware stack the program's calls take, checked once
// the code is made.
//
// A function called at the end of a path of n calls from main has n return
// addresses on the hardware stack while it runs; one more than the stack's
// levels overwrites the oldest, and that return goes wrong. The functions
// entered by jumps instead were chosen before the frames were laid out
// (calls12.cpp, calls14.cpp); this counts the levels again on the final
// call graph: warning 1258 names a function past the levels where the
// run-time option asks for it, and a mid-range program whose chains no
// longer fit is refused (1771), as is one where main's levels and the
// interrupt's together are past them.
#include "kestrel.h"
#include "calls.h"

#include <algorithm>
#include <map>
#include <string>

// The longest path of calls to each function from a root, callers first;
// through a pointer the call of the dispatcher counts, and the call a stub
// makes when it copies a wide value back, but not the argument block's node.
static std::map<cg_symbol *, uint32_t> call_depths_from(cg_symbol *root)
{
    vector_t *order = callgraph_reached(root, false);
    std::map<cg_symbol *, uint32_t> calls;
    for (uint32_t i = 0; i < vec_count(order); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(order, i);
        uint32_t here = calls[f];
        uint32_t step = !fpblock_is(f) ? 1 : fpblock_calls_function(f) ? 1 : 0;
        vector_t *callees = callgraph_callees(f);
        for (uint32_t k = 0; k < vec_count(callees); k++) {
            cg_symbol *g = (cg_symbol *)vec_get(callees, k);
            if (chip.family == 1)   // the dispatcher and jump-returning functions are entered by jumps
                step = fpblock_is(g) || (g->func && g->func->jump_return) ? 0 : 1;
            else if (!fpblock_is(f))   // a jump-returning function is entered by a jump
                step = g->func && g->func->jump_return ? 0 : 1;
            calls[g] = std::max(calls[g], here + step);
        }
        vec_free(callees);
    }
    vec_free(order);
    return calls;
}

// The most return addresses a body runs under; on the 14-bit core with
// the call of a table's routine a body makes (the 12-bit core's table
// reads are counted where its jumps are decided).
static uint32_t deepest(const std::map<cg_symbol *, uint32_t> &calls)
{
    uint32_t most = 0;
    for (auto &c : calls)
        if (c.first->func)
            most = std::max(most, c.second + (chip.family == 2 && c.first->func->reads_tables ? 1 : 0));
    return most;
}

// With the run-time option that asks for it, each function past the
// stack's levels is named. An interrupt may arrive at main's deepest call:
// its own return address and its calls' then stack on main's, which no
// per-root count shows, and the overflow would only show as a return gone
// wrong. On the 14-bit cores the functions entered by jumps were chosen so
// that every chain fits: a count past the levels here means a call came
// after that choice, and the program is refused rather than run wrong.
void compute_call_depths()
{
    if (!main_function)
        return;
    uint32_t levels = (uint32_t)chip.n[1] + 1;
    std::map<cg_symbol *, uint32_t> calls = call_depths_from(main_function);
    if (chip.family == 2 && deepest(calls) > levels) {
        sym_set_position(main_function);
        msg_report(1771, sym_source_name(main_function), (unsigned long)deepest(calls), "",
                   (unsigned long)levels, "a call made after the choice of jumps", "the choice is made once");
        return;
    }
    if (chip.n[3] & 1)
        for (auto &c : calls)
            if (c.first->func && c.second > levels) {
                sym_set_position(c.first);
                msg_report(1258, sym_asm_name(c.first));
            }
    if (!interrupt_function)
        return;
    uint32_t in_main = deepest(calls);
    uint32_t in_interrupt = 1 + deepest(call_depths_from(interrupt_function));
    if (in_main + in_interrupt > levels && chip.family == 2) {
        std::string with = " with the interrupt function's " + std::to_string(in_interrupt);
        sym_set_position(interrupt_function);
        msg_report(1771, sym_source_name(main_function), (unsigned long)(in_main + in_interrupt), with.c_str(),
                   (unsigned long)levels, "a call made after the choice of jumps", "the choice is made once");
    } else if (in_main + in_interrupt > levels) {
        sym_set_position(interrupt_function);
        msg_report(1766, sym_source_name(interrupt_function), (unsigned long)in_main, (unsigned long)in_interrupt,
                   (unsigned long)(in_main + in_interrupt), (unsigned long)levels);
    }
}
