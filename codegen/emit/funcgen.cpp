// Function generation: one function's statements to its code, its header
// comment and the addresses of its autos and parameters.
//
// A function is generated several times: without output while frames and
// data placement are settled (dry runs), then once written. Every run makes
// the same choices, so the temporaries a dry run counted are the ones the
// written run uses. The tracked bank bits are unknown at the function's
// entry, at every label and after every call; between those points each
// selection writes only the bits that change (what the bits hold across
// labels and calls the pass over the finished text works out later,
// banks/banksel.cpp). Phases 4 and 6 run here over every reached function
// (gen_reached_functions, emit_functions). A statement's matcher records go
// back once its code is made; a function's trees once its code is written.
#include "kestrel.h"
#include "emit.h"
#include "select.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Whether a statement is a jump to a label among those that follow it at
// once.
static bool jumps_to_next(vector_t *stmts, uint32_t i)
{
    tree_node *s = (tree_node *)vec_get(stmts, i);
    if (s->op != OP_JUMP && s->op != OP_JUMP_EXIT)
        return false;
    if (!s->left || s->left->op != OP_CONST)
        return false;
    for (uint32_t j = i + 1; j < vec_count(stmts); j++) {
        tree_node *next = (tree_node *)vec_get(stmts, j);
        if (next->op != OP_LABEL && next->op != OP_EXIT_LABEL)
            return false;
        if (next->left && next->left->op == OP_CONST && next->left->value == s->left->value)
            return true;
    }
    return false;
}

// Calls fn with each label a statement jumps to: a jump's, a conditional
// jump's, a switch's cases' and default's.
template <typename F> static void for_each_target(tree_node *s, F fn)
{
    auto label = [&](tree_node *l) {
        if (l && l->op == OP_CONST)
            fn(s, l);
    };
    if (s->op == OP_JUMP || s->op == OP_JUMP_EXIT)
        label(s->left);
    else if (s->op == OP_CJUMP)
        label(s->right);
    else if (s->op == OP_SWITCH) {
        std::vector<tree_node *> cases;
        tree_node *fallback;
        switch_cases(s->right, &cases, &fallback);
        for (tree_node *c : cases)
            label(c->right);
        label(fallback);
    }
}

// Jumps threaded: a jump, conditional jump or switch case whose label is
// followed at once by a plain jump goes to that jump's label; `named` gets
// the labels the statements then jump to. A label left unnamed is not
// written, so the code after a jump up to the next label is seen as never
// reached (the finished-text pass drops it); with in-line assembly (which
// may name any label) every label is kept. Every run of the function
// threads its statements the same way.
static void thread_jumps(vector_t *stmts, std::set<long> *named)
{
    std::map<long, uint32_t> at;
    bool assembly = false;
    uint32_t n = vec_count(stmts);
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        assembly |= s->op == OP_ASM;
        if ((s->op == OP_LABEL || s->op == OP_EXIT_LABEL) && s->left && s->left->op == OP_CONST)
            at[s->left->value] = i;
    }
    auto final_label = [&](long label) {
        for (int hops = 0; hops < 16; hops++) {   // (a loop of jumps stays one)
            auto it = at.find(label);
            if (it == at.end())
                break;
            uint32_t j = it->second + 1;
            while (j < n && ((tree_node *)vec_get(stmts, j))->op == OP_LABEL)
                j++;
            tree_node *next = j < n ? (tree_node *)vec_get(stmts, j) : nullptr;
            if (!next || next->op != OP_JUMP || !next->left || next->left->op != OP_CONST ||
                next->left->value == label)
                break;
            label = next->left->value;
        }
        return label;
    };
    named->clear();
    for (uint32_t i = 0; i < n; i++)
        for_each_target((tree_node *)vec_get(stmts, i), [&](tree_node *s, tree_node *l) {
            if (s->op != OP_JUMP_EXIT)
                l->value = final_label(l->value);
            named->insert(l->value);
        });
    if (assembly)
        for (auto &kv : at)
            named->insert(kv.first);
}

// Whether a function's end may be left out where nothing reaches it: main's
// (which would start the program again) and a plain return's, when no jump
// names the exit label (the statement `exit`, or none at all). The
// interrupt function's and a return through the table of return points
// stay.
static bool exit_dropped(cg_symbol *f, tree_node *exit, const std::set<long> &named)
{
    if (f == interrupt_function || (f->func && f->func->jump_return))
        return false;
    return !exit || !exit->left || exit->left->op != OP_CONST || !named.count(exit->left->value);
}

// Offsets in the auto block: the parameter that arrives in W first (its
// home), then the autos (frames/banked.cpp).
void layout_autos(cg_symbol *f)
{
    uint32_t offset = 0;
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        if ((p->flags & SF_INREG) && p->reg == REG_WREG && !param_home_in_block(p)) {
            p->frame_offset = (int16_t)offset;
            offset += type_size(p->type);
        }
    }
    f->autos_size = frames_lay_out_autos(f, offset);
}

// Whether a node calls, is in-line assembly or names another function's
// object (an argument stored into its parameter block, its value read from
// there).
static bool touches_callee_frame(void *f, tree_node *n)
{
    if (n->op == OP_CALL || n->op == OP_CALLARGS || n->op == OP_ASM)
        return true;
    return n->sym && n->sym->owner && n->sym->owner != (cg_symbol *)f;
}

// The statements that run while a callee's frame holds values the function
// wants: those that call or name the callee's block, and the plain work
// after a call whose value a later statement reads in place, up to that
// reader (or a label or jump, past which no value is read in place). Their
// temporaries keep bytes no callee's frame shares.
static std::vector<bool> statements_at_calls(cg_symbol *f, vector_t *stmts)
{
    std::vector<bool> at(vec_count(stmts), false);
    bool value_waits = false;
    for (uint32_t i = 0; i < vec_count(stmts); i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        bool touches = tree_find(s, f, touches_callee_frame) != nullptr;
        bool control = s->op == OP_LABEL || s->op == OP_EXIT_LABEL || s->op == OP_JUMP || s->op == OP_JUMP_EXIT ||
                       s->op == OP_CJUMP || s->op == OP_SWITCH || s->op == OP_RETURN;
        at[i] = touches || value_waits;
        if (s->op == OP_CALL)   // (a call whose value is stored takes it in its own statement)
            value_waits = true;
        else if (touches || control)
            value_waits = false;
    }
    return at;
}

void gen_function(cg_symbol *f, bool write)
{
    func_info *fi = f->func;
    current_function = f;
    // its own autos, parameters and temporaries are in its frame's bank
    int block_bank = frame_bank;
    frame_bank = frame_bank_of(f);
    dry_run = !write;
    objset_assign(func_available, regset_of(REG_ALLREG));
    objset_clear(func_used);
    bank_forget();
    temp_area_reset();
    f->temp_largest = f->temp_at_calls = 0;
    std::vector<bool> at_calls = statements_at_calls(f, fi->stmts);
    if (write && f == interrupt_function)
        emit_interrupt_entry(f);
    if (write)
        switch_psect(false);
    std::string text_psect = write ? current_psect_name() : "";
    // the finished text goes through the bank-selection pass (which follows
    // FSR's bank bits on the 12-bit cores)
    FILE *code_stream = out_stream;
    bool deferred = write && (chip.family == 1 || chip.family == 2) && peep_deferring();
    // (on the 12-bit cores for a function longer than a page)
    bool captured = write && (chip.family == 2 || chip.family == 1) && !deferred && os_capture_stdout_begin();
    if (captured)
        out_stream = stdout;
    if (deferred) {
        track_remember(f);
        peep_defer_mark(true, sym_asm_name(f));
    }
    if (write)
        emit_function_label(f);
    emit_function_entry(f);
    std::set<long> named;
    thread_jumps(fi->stmts, &named);
    bool after_jump = false;   // the last statement written is a jump
    for (uint32_t i = 0; i < vec_count(fi->stmts); i++) {
        tree_node *s = (tree_node *)vec_get(fi->stmts, i);
        if (jumps_to_next(fi->stmts, i))
            continue;
        if (s->op == OP_LABEL && s->left && s->left->op == OP_CONST && !named.count(s->left->value))
            continue;
        // the end that no jump names and the code cannot run into (main's
        // endless loop) is never reached: its label and exit go
        if (s->op == OP_EXIT_LABEL && after_jump && exit_dropped(f, s, named))
            continue;
        // a jump right after a jump is never reached (a break after a
        // case's own jump)
        bool jump = s->op == OP_JUMP || s->op == OP_JUMP_EXIT;
        if (jump && after_jump)
            continue;
        after_jump = jump;
        if (s->op == OP_LABEL || s->op == OP_EXIT_LABEL)
            bank_forget();
        if (write && run.debug_lines)
            emit_line_file(s->line, s->file, false);
        temp_area_reset();
        cg_statement(s, s->line);
        tree_release_matches(s);
        if (s->op == OP_ASM)
            bank_forget();   // in-line assembly may select any bank
        if (temp_area_size() > f->temp_largest)
            f->temp_largest = temp_area_size();
        if (at_calls[i] && temp_area_size() > f->temp_at_calls)
            f->temp_at_calls = temp_area_size();
    }
    if (!after_jump || !exit_dropped(f, nullptr, named))
        emit_function_exit(f);
    if (deferred)
        peep_defer_mark(false, nullptr);
    if (captured) {
        std::string text = os_capture_stdout_end();   // before stdout is named again
        out_stream = code_stream;
        text = track_function_text(text, nullptr, f);
        fputs(peep_split_long_function(text, text_psect).c_str(), stdout);
    }
    objset_assign(f->used_regs, func_used);
    f->cgraph->generated = true;
    dry_run = false;
    current_function = nullptr;
    frame_bank = block_bank;
}

// ---------------------------------------------------------------------------
// the header comment
// ---------------------------------------------------------------------------
static void list_names(const char *heading, vector_t *syms, bool skip_self, cg_symbol *self)
{
    printf(";%s\n", heading);
    bool any = false;
    for (uint32_t i = 0; syms && i < vec_count(syms); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(syms, i);
        if (skip_self && s == self)
            continue;
        printf(";\t\t%s\n", sym_asm_name(s));
        any = true;
    }
    if (!any)
        printf(";\t\tNothing\n");
}

static void header_comment(cg_symbol *f)
{
    printf("\n; *************** function %s ***************\n", sym_asm_name(f));
    printf("; Defined at:\n;\t\tline %d in file \"%s\"\n", f->def_line, f->def_file ? f->def_file : "");
    printf("; Parameters:\n");
    bool any = false;
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        const char *name = p->src_name && p->src_name[0] ? p->src_name + 1 : "";
        if ((p->flags & SF_INREG) && p->reg == REG_WREG)
            printf(";\t\t%-12.12s\treg:  %3.2s\ttype: %s\n", name, "W", type_text(p->type));
        else
            printf(";\t\t%-12.12s\toffs: %3d\ttype: %s\n", name, p->frame_offset, type_text(p->type));
        any = true;
    }
    if (!any)
        printf(";\t\tNone\n");
    printf("; Auto variables:\n");
    any = false;
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, i);
        const char *name = a->src_name && a->src_name[0] ? a->src_name + 1 : "";
        printf(";\t\t%-12.12s\t       \ttype: %s\n", name, type_text(a->type));
        any = true;
    }
    if (!any)
        printf(";\t\tNone\n");
    type_desc *ft = type_unqualify(f->type);
    printf("; Return value:\n;\t\ttype: %s\n;\t\tsize: %ld\n", type_text(ft->sub), (long)type_size(ft->sub));
    printf("; Registers used:\n;\t\t%s\n", objset_is_empty(f->used_regs) ? "None" : regset_text(f->used_regs));
    printf("; Data sizes:\n;\t\tAutos:  %3u\n;\t\tParams: %3u\n;\t\tTemp:   %3u\n;\t\tTotal:  %3u\n",
           f->autos_size, f->params_size, f->temp_largest, frame_total(f));
    vector_t *callees = callgraph_callees(f);
    list_names(" This function calls:", callees, false, f);
    vec_free(callees);
    printf("; This function is called by:\n");
    bool called = false;
    for (uint32_t i = 0; f->callers && i < vec_count(f->callers); i++) {
        cg_symbol *c = (cg_symbol *)vec_get(f->callers, i);
        if (c != f && sym_is_function(c)) {
            printf(";\t\t%s\n", sym_asm_name(c));
            called = true;
        }
    }
    if (f == main_function)
        printf(";\t\tStartup code after reset\n");
    else if (!called)
        printf(";\t\tNothing\n");
    printf("; This function uses a non-reentrant model\n; \n");
}

void emit_function_header(cg_symbol *f)
{
    const char *name = sym_asm_name(f);
    header_comment(f);
    printf("\tglobal\t%s\n", name);
    if (f->autos_size + f->temp_largest || frame_has_value_slot_auto(f))
        printf("\tglobal\t??%s\n", name);
    if (f->params_size)
        printf("\tglobal\t?%s\n", name);
    select_function_psect(f);
    if (f->flags & SF_ABSOLUTE)
        printf("\tglobal %s_absaddr\n\t%s_absaddr equ 0x%lX\n", name, name, f->address);
    if (run.debug_lines)
        emit_line_file(f->def_line, f->def_file, true);
    sdb_open_function(f);
    gen_function(f, true);
    sdb_close_function(f);
    printf("; =============== function %s ends ===============\n\n", name);
    printf("GLOBAL __end_of%s\n\t__end_of%s:\n", name, name);
    // frames in several banks are laid out here (frames/banked.cpp), their block
    // symbols defined: the linker lists their sizes, and lays out nothing
    printf("\tFNSIZE\t%s,%u,%u\n", name, frame_auto_side(f) - frame_shared_tail(f), frame_param_side(f));
    printf("\tsignat\t%s,%u\n", name, signat_value(f));
    func_release_statements(f);
}

bool func_has_assembly(const func_info *fi)
{
    if (fi->released)
        return fi->has_assembly;
    for (uint32_t i = 0; fi->stmts && i < vec_count(fi->stmts); i++)
        if (((tree_node *)vec_get(fi->stmts, i))->op == OP_ASM)
            return true;
    return false;
}

// Once a function's code is written nothing reads its statements again:
// the passes over the finished text (and the bank-selection rounds, which
// make texts again from texts) read only its text, its symbol, its frame
// and the call graph. Its trees and their matcher records go back, so the
// memory of the whole program does not grow with every function kept to
// the end. The statements are left an empty list, not none, so that the
// question whether a function has a body keeps its answer (a list that
// the sanitizer tree reports any read of); whether they held in-line
// assembly is kept apart.
void func_release_statements(cg_symbol *f)
{
    func_info *fi = f->func;
    if (!fi || fi->released || !fi->stmts)
        return;
    fi->has_assembly = func_has_assembly(fi);
    fi->released = true;
    vec_push(fi->stmts, fi->entry_stmt);
    trees_release(fi->stmts);
    vec_free(fi->stmts);
    fi->stmts = trees_released_list();
    fi->entry_stmt = nullptr;
}

// The names of the autos and parameters at their places in the frame.
void emit_frame_equates(cg_symbol *f)
{
    const char *fn = sym_asm_name(f);
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        bool home = (p->flags & SF_INREG) && p->reg == REG_WREG && !param_home_in_block(p);
        printf("%s\tequ\t%s%s+%d\n\tglobal\t%s\n", sym_asm_name(p), home ? "??" : "?", fn, p->frame_offset,
               sym_asm_name(p));
    }
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, i);
        if (type_size(a->type) && (a->flags & SF_IN_BTEMP))
            printf("%s\tequ\tbtemp+%u\n\tglobal\t%s\n", sym_asm_name(a), liverange_byte_of(a->reg), sym_asm_name(a));
        else if (type_size(a->type))
            printf("%s\tequ\t%s%s+%d\n\tglobal\t%s\n", sym_asm_name(a), auto_in_value_slot(a) ? "?" : "??", fn,
                   a->frame_offset, sym_asm_name(a));
    }
}

// Phase 4: every reached function generated for good, still without
// output: the choices the written run makes again.
// Whether every instruction that runs is the program's own generated code:
// no in-line assembly, no function called that is not generated here (an
// assembly module's, which may leave any bit of STATUS set, and may call
// back with it set), no assembly module told of by the driver.
static bool only_own_code(vector_t *functions)
{
    if (hash_count(run.ext_funcs) || hash_count(run.ext_calls) || hash_count(run.ext_refs))
        return false;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!f->func || (f->flags & (SF_FROM_ASM | SF_EXTREF)))
            return false;
        for (uint32_t k = 0; f->func->stmts && k < vec_count(f->func->stmts); k++)
            if (((tree_node *)vec_get(f->func->stmts, k))->op == OP_ASM)
                return false;
        vector_t *callees = callgraph_callees(f);
        bool outside = false;
        for (uint32_t k = 0; k < vec_count(callees); k++)
            outside |= !((cg_symbol *)vec_get(callees, k))->func;
        vec_free(callees);
        if (outside)
            return false;
    }
    return true;
}

void gen_reached_functions()
{
    vector_t *order = reached_functions(false);
    pages_decide_program(order);   // before the code that is written: its calls and jumps
    irp_watch_begin();
    for (uint32_t i = 0; i < vec_count(order); i++)
        gen_function((cg_symbol *)vec_get(order, i), false);
    irp_keep_clear(!irp_changed_in_program() && only_own_code(order));   // the run that writes the code
    vec_free(order);
}

// Phase 6: every reached function's frame equates, then its code. The
// texts wait for the pass over them, which takes callees first.
void emit_functions()
{
    vector_t *order = reached_functions(false);
    for (uint32_t i = 0; i < vec_count(order); i++)
        emit_frame_equates((cg_symbol *)vec_get(order, i));
    bool deferred = (chip.family == 1 || chip.family == 2) && peep_defer_begin();
    for (uint32_t i = 0; i < vec_count(order); i++)
        emit_function_header((cg_symbol *)vec_get(order, i));
    node_pool_trim();   // the statements are released
    if (deferred)
        peep_defer_end();
    vec_free(order);
}
