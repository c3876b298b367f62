// The compiled stack: the size of every function's frame, the frames laid
// out along the call graph, and the rounds that settle them together with
// the placement of data into banks.
//
// A function's frame is its parameter block ?f followed by its auto
// block ??f (autos first, then the temporaries its statements need). The
// compiled stack puts every function's frame above the frames of all its
// callers, so a call never overwrites a frame still in use (but the end of
// the caller's temporaries where the frames would not fit otherwise, see
// frame_shared_tail); functions on separate call paths share memory. The
// linker lays out the same graph from the FNCALL and FNSIZE lines and gives
// the block symbols their addresses.
//
// Frames are sized by generating every function without output (the
// temporaries its statements take); the placement of data then decides
// banks, which changes the code that selects them, so sizing, layout and
// placement repeat until no object moves (phase_allocation). Frames that
// must be spread over several banks are banked.cpp's.
#include "kestrel.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

uint32_t frame_auto_side(cg_symbol *f)
{
    return f->autos_size + f->temp_largest;
}

uint32_t frame_param_side(cg_symbol *f)
{
    return f->params_size + (f->func && f->func->jump_return ? 1 : 0);
}

bool param_home_in_block(const cg_symbol *p)
{
    return p && (p->flags & SF_INREG) && p->reg == REG_WREG && p->storage == ST_PARAM && p->owner &&
           p->owner->func && p->owner->func->w_home_in_block;
}

bool auto_in_value_slot(const cg_symbol *s)
{
    return s && s->storage == ST_AUTO && s->in_value_slot;
}

bool frame_object_in_autos(const cg_symbol *s)
{
    return (s->storage == ST_AUTO && !auto_in_value_slot(s)) ||
           ((s->flags & SF_INREG) && s->reg == REG_WREG && !param_home_in_block(s));
}

bool frame_has_value_slot_auto(cg_symbol *f)
{
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++)
        if (auto_in_value_slot((cg_symbol *)vec_get(f->autos, i)))
            return true;
    return false;
}

uint32_t frame_total(cg_symbol *f)
{
    return frame_auto_side(f) + frame_param_side(f);
}

// The temporaries of a statement that neither calls nor names a callee's
// block are dead while any callee runs: the bytes of f's temporary area
// past those of the statements at its calls (temp_at_calls) may lie under
// its callees' frames, which then start below the end of f's. So that the
// frames' end still covers f's, no more than the bytes below the temporary
// area of its largest callee's frame. Not for a reentrant function, one
// with in-line assembly, nor a helper whose frame the interrupt code keeps
// whole. Placement lets frames share these bytes only where the program
// would else not fit: the frames' layout then changes.
bool frames_share_tails;

uint32_t frame_shared_tail(cg_symbol *f)
{
    if (!frames_share_tails || !f->func || !f->func->stmts || (f->flags & SF_REENTRANT) ||
        f->temp_largest <= f->temp_at_calls)
        return 0;
    if (func_has_assembly(f->func))
        return 0;
    std::vector<cg_symbol *> kept = isr_shared_helpers().helpers;
    if (std::find(kept.begin(), kept.end(), f) != kept.end())
        return 0;
    uint32_t covered = 0;
    vector_t *callees = callgraph_callees(f);
    for (uint32_t k = 0; k < vec_count(callees); k++) {
        cg_symbol *g = (cg_symbol *)vec_get(callees, k);
        covered = std::max(covered, frame_total(g) - g->temp_largest + g->temp_at_calls);
    }
    vec_free(callees);
    return std::min(f->temp_largest - f->temp_at_calls, covered);
}

uint32_t frame_below_callees(cg_symbol *f)
{
    return frame_total(f) - frame_shared_tail(f);
}

vector_t *frame_functions()
{
    return reached_functions(false, true);
}

// Step D: every function's frame above the frames of all its callers.
static void layout_compiled_stack()
{
    vector_t *order = reached_functions(false, true);   // argument blocks are frames too
    for (uint32_t i = 0; i < vec_count(order); i++)
        ((cg_symbol *)vec_get(order, i))->cgraph->base = 0;
    // A function #pragma interrupt_level 1 lets main and the interrupt share
    // has its frame in the interrupt's graph only, above main's frames (so
    // the linker lays it out): main's calls of it come before the
    // interrupt's in the order, and the interrupt raises it too late for
    // the first pass, so the passes go on until no such frame moves. The
    // interrupt's base is the top of the frames before it but those,
    // taken once, in the first pass.
    vector_t *from_interrupt = interrupt_function ? callgraph_reached(interrupt_function, false) : vec_new(1);
    std::unordered_set<cg_symbol *> interrupt_side((cg_symbol **)from_interrupt->items,
                                                   (cg_symbol **)from_interrupt->items + vec_count(from_interrupt));
    std::unordered_map<cg_symbol *, uint32_t> place;   // of each function in the order
    for (uint32_t i = 0; i < vec_count(order); i++)
        place.emplace((cg_symbol *)vec_get(order, i), i);
    uint32_t main_top = 0;
    for (bool moved = true, first = true; moved; first = false) {
        moved = false;
        compiled_stack_size = 0;
        bool main_done = false;
        for (uint32_t i = 0; i < vec_count(order); i++) {
            cg_symbol *f = (cg_symbol *)vec_get(order, i);
            // the interrupt code runs while any of main's frames is live: its
            // frames lie above all of them (the linker lays them out so too)
            if (f == interrupt_function)
                f->cgraph->base = std::max(f->cgraph->base, main_top);
            // (its callees from below the temporaries they may share)
            uint32_t end = f->cgraph->base + frame_below_callees(f);
            uint32_t top = f->cgraph->base + frame_total(f);
            compiled_stack_size = std::max(compiled_stack_size, top);
            bool level_shared = (f->int_levels & 2) && interrupt_side.count(f);
            if (first && !level_shared && f != interrupt_function && !main_done)
                main_top = std::max(main_top, top);
            main_done |= f == interrupt_function;
            vector_t *callees = callgraph_callees(f);
            for (uint32_t k = 0; k < vec_count(callees); k++) {
                cg_symbol *g = (cg_symbol *)vec_get(callees, k);
                if (g->cgraph->base < end) {
                    auto at = place.find(g);
                    moved |= at != place.end() && at->second < i && (g->int_levels & 2) && interrupt_side.count(g);
                    g->cgraph->base = end;
                }
            }
            vec_free(callees);
        }
    }
    vec_free(from_interrupt);
    vec_free(order);
}

static void dry_run_all(vector_t *list)
{
    pages_dry_run_begin();
    for (uint32_t i = 0; i < vec_count(list); i++)
        gen_function((cg_symbol *)vec_get(list, i), false);
}

// Phase 3: frames, the compiled stack and the placement rounds.
void phase_allocation()
{
    cg_phase = 3;
    vector_t *deepest = reached_functions(true);
    for (uint32_t i = 0; i < vec_count(deepest); i++)
        layout_autos((cg_symbol *)vec_get(deepest, i));
    dry_run_all(deepest);
    layout_compiled_stack();
    for (int round = 1;; round++) {
        if (round - place_rounds_moving_autos() - place_rounds_before_sharing() == 10) {
            // the objects' places and the code that selects their banks
            // keep moving each other: a numbered error, not a program
            // whose banks may be wrong
            msg_print("Looping around MACH_ALLOC\n");
            msg_report(1788, round - 1);
            tool_exit(1);
        }
        vector_t *moved = place_data();
        if (!moved)
            break;
        vec_free(moved);
        // the code selects banks by where objects lie: generate it again
        dry_run_all(deepest);
        layout_compiled_stack();
    }
    vec_free(deepest);
}
