// Calls on the 12-bit core, whose stack holds two return addresses and
// whose only return is retlw.
//
// A call reaches only the first half of a page, so a function called by
// `call` has a stub there (in the jmp_tab psect, which the link places at
// the start of page 0) that jumps to its code anywhere. Its one-byte value
// cannot come back in W (retlw sets W): it is left in the first byte of the
// function's parameter block, as wider values are.
//
// A function whose body would run with the stack full, or that would fill
// it with a call of its own, is entered by a jump instead: the caller
// leaves the number of its return point in the function's frame, and the
// function's end jumps through the table of return points (jmptab:
// addwf pcl,f and one long jump per point), so call chains of any depth
// run. Which functions return so is decided before frames are laid out,
// from the call graph: a walk from main in topological order counts the
// return addresses a function's body runs under.
//
// Everything a computed jump reaches (the table, the constants' dispatcher
// and retlw images, the dispatcher of calls through pointers and its stubs,
// the tables of switches) and every stub must lie below address 0x100; the
// last word of the psect checks it at link time (its own address as a
// byte).
#include "kestrel.h"
#include "calls.h"
#include "select.h"

#include <algorithm>
#include <string>
#include <vector>

// Labels of the return points, in table order.
static std::vector<std::string> return_points;
// Whether anything went into the jmp_tab psect (the check word follows).
static bool low_page_used;
// Tables of switches, written into the psect at the end.
static std::vector<std::string> low_page_tables;
// Stubs written into the psect (by the written run).
static unsigned stubs_written;
// Whether a function's end jumps through the table (written run): the
// table is then defined even with no return point, as when every call of
// the function lay in code found dead after the decision (the function
// is then never entered, but its end still names the table).
static bool jump_end_written;

// Whether the program has a table of return points.
static bool has_jump_table()
{
    return !return_points.empty() || jump_end_written;
}

void jump_returns_reset()
{
    return_points.clear();
    low_page_tables.clear();
    low_page_used = false;
    stubs_written = 0;
    jump_end_written = false;
}

// The words the functions put into jmp_tab, known once they are written:
// their stubs, the table of return points and the switches' tables.
static unsigned long text_words(const std::string &t)
{
    unsigned long words = 0;
    for (size_t at = 0; at < t.size();) {
        size_t nl = t.find('\n', at);
        size_t end = nl == std::string::npos ? t.size() : nl;
        words += asm_line_words(t.substr(at, end - at).c_str());
        at = end + 1;
    }
    return words;
}

unsigned long low_page_words_written()
{
    unsigned long jump = long_jump_words();
    unsigned long words = stubs_written * jump + (has_jump_table() ? 1 + return_points.size() * jump : 0);
    for (const std::string &t : low_page_tables)
        words += text_words(t);
    return words;
}

// The byte of a jump-returning function's frame that holds its return
// point: after its parameters (and its value, which starts the block).
uint32_t jump_return_slot(cg_symbol *f)
{
    return f->params_size;
}

// Words of one long jump: the page bits the chip needs, then the goto.
unsigned long_jump_words()
{
    unsigned long pages = program_pages();
    return pages <= 1 ? 1 : pages == 2 ? 2 : 3;
}

// Functions in an order where every caller comes before its callees.
static void topological_visit(cg_symbol *f, std::vector<cg_symbol *> &done, std::vector<cg_symbol *> &on_path)
{
    for (cg_symbol *g : done)
        if (g == f)
            return;
    for (cg_symbol *g : on_path)
        if (g == f)
            return;   // a cycle: refused elsewhere
    on_path.push_back(f);
    vector_t *callees = callgraph_callees(f);
    for (uint32_t i = 0; i < vec_count(callees); i++)
        topological_visit((cg_symbol *)vec_get(callees, i), done, on_path);
    vec_free(callees);
    on_path.pop_back();
    done.push_back(f);
}

// Whether a function's body uses a level of the stack itself: it calls,
// or it reads a table of retlw words.
static bool body_calls(cg_symbol *f)
{
    if (f->func && f->func->reads_tables)
        return true;
    vector_t *callees = callgraph_callees(f);
    bool any = vec_count(callees) > 0;
    vec_free(callees);
    return any;
}

void decide_jump_returns()
{
    if (chip.family == 2)
        decide_jump_returns14();
    if (chip.family != 1 || !main_function)
        return;
    std::vector<cg_symbol *> order, path;
    topological_visit(main_function, order, path);
    const int levels = 2;
    // levels[f]: return addresses on the stack while f's body runs
    std::vector<std::pair<cg_symbol *, int>> under;
    auto level_of = [&](cg_symbol *f) -> int & {
        for (auto &p : under)
            if (p.first == f)
                return p.second;
        under.push_back({f, 0});
        return under.back().second;
    };
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        cg_symbol *f = *it;
        int entry = level_of(f);   // the most any caller's body runs under
        if (f != main_function && f->func) {
            bool by_call = entry + 1 + (body_calls(f) ? 1 : 0) <= levels;
            f->func->jump_return = !by_call;
            if (by_call)
                entry++;
        }
        level_of(f) = entry;
        vector_t *callees = callgraph_callees(f);
        for (uint32_t i = 0; i < vec_count(callees); i++) {
            int &l = level_of((cg_symbol *)vec_get(callees, i));
            if (l < entry)
                l = entry;
        }
        vec_free(callees);
    }
}

// A new return point (kept from the written run only): its label, and its
// index into jmptab.
static std::string new_return_point(unsigned *index)
{
    std::string label = "jr" + std::to_string(return_points.size());
    *index = (unsigned)return_points.size() * long_jump_words();
    if (!dry_run)
        return_points.push_back(label);
    return label;
}

// The index of a new return point into the slot of a frame block; its
// label, which the caller places after its jump.
static std::string set_return_point(cg_symbol *block, uint32_t slot)
{
    unsigned index;
    std::string label = new_return_point(&index);
    out_printf("movlw\t%u\n\t", index & 0xFF);
    bank_select(frame_bank_of(block));
    out_printf("movwf\t?%s+%u\n\t", sym_asm_name(block), slot);
    return label;
}

static cg_symbol *called_function(tree_node *node)
{
    tree_node *call = node->op == OP_CALL ? node : node->right;
    while (call && call->op == OP_CONV)   // a value cut to the bytes stored
        call = call->left;
    if (!call || call->op != OP_CALL || !call->left || call->left->op != OP_ID)
        return nullptr;
    return call->left->sym;
}

// The call of the function a call pattern names: a plain call, or for a
// jump-returning function its return point set and a jump (its parameter
// in W stored in its home first, W then being free).
void call_function(tree_node *node)
{
    cg_symbol *f = called_function(node);
    if (!f) {
        msg_report(712);
        return;
    }
    const char *name = sym_asm_name(f);
    if (!f->func || !f->func->jump_return) {
        out_printf("%s\t%s\n\t", call_mnemonic(), name);
        return;
    }
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        if ((p->flags & SF_INREG) && p->reg == REG_WREG) {
            bank_select(frame_bank_of(f));
            out_printf("movwf\t%s%s+%d\n\t", param_home_in_block(p) ? "?" : "??", name, p->frame_offset);
        }
    }
    std::string label = set_return_point(f, jump_return_slot(f));
    out_printf("%s\t%s\n%s:\n\t", jump_mnemonic(), name, label.c_str());
}

// A one-byte value: into the value's place on the 12-bit core (nothing to
// do elsewhere: it is returned in W).
void return_byte_value()
{
    if (chip.family != 1)
        return;
    bank_select(frame_bank);
    out_printf("movwf\t?%s\n\t", sym_asm_name(current_function));
}

// The one-byte value of the function just called, into W (through a
// pointer: from the argument block). On the 14-bit core only a function
// that returned through the table left it in its frame. A function of no
// value leaves none: its block is not read (a volatile parameter there is
// read only where the program reads it).
void fetch_byte_value(tree_node *node)
{
    cg_symbol *f = called_function(node);
    tree_node *call = node->op == OP_CALL ? node : node->right;
    if (call && call->op == OP_CALL && !node_size(call))
        return;
    if (chip.family == 2 && f && f->func && f->func->jump_return) {
        bank_select(frame_bank_of(f));
        out_printf("movf\t?%s,w\n\t", sym_asm_name(f));
        return;
    }
    if (!f && call && call->op == OP_CALL && call->ext()->call_target && fpblock_is(call->ext()->call_target))
        f = call->ext()->call_target;
    if (chip.family != 1 || !f || (fpblock_is(f) && node_size(call) != 1))
        return;
    bank_select(frame_bank_of(f));
    out_printf("movf\t?%s,w\n\t", sym_asm_name(f));
}

// Where a function called by `call` starts: its stub in the low half of
// page 0, then its own label at the code.
void emit_function_label(cg_symbol *f)
{
    const char *name = sym_asm_name(f);
    bool stub = chip.family == 1 && f != main_function && !(f->func && f->func->jump_return);
    if (!stub) {
        printf("%s:\n", name);
        return;
    }
    int own = pending_psect;
    pending_psect = PS_JMP_TAB;
    switch_psect(false);
    printf("%s:\n\t%s\tentry_%s\n", name, jump_mnemonic(), name);
    low_page_used = true;
    stubs_written += dry_run ? 0 : 1;
    pending_psect = own;
    switch_psect(false);
    printf("entry_%s:\n", name);
}

// The end of a jump-returning function: its return point into W, and
// through the table; on the 14-bit core a one-byte value in W first into
// its frame, where the caller takes it.
void emit_jump_return(cg_symbol *f)
{
    out_putc('\t');
    type_desc *ft = type_unqualify(f->type);
    if (chip.family == 2 && ft && ft->kind == TY_FUNCTION && type_size(ft->sub) == 1) {
        bank_select(frame_bank);
        out_printf("movwf\t?%s\n\t", sym_asm_name(f));
    }
    bank_select(frame_bank);
    out_printf("movf\t?%s+%u,w\n\t%s\tjmptab\n", sym_asm_name(f), jump_return_slot(f), jump_mnemonic());
    jump_end_written |= !dry_run;
}


// A call through a pointer (its argument block stored before): the number
// of the return point into the block, the pointer into W and a jump to
// fptable; the stub jumps back through jmptab, with the value at the
// start of the block. No level of the stack is used, whatever the depth.
void call_through_pointer(tree_node *node, const std::string &pointer, int bank)
{
    cg_symbol *b = node->ext()->call_target;
    if (!b || !fpblock_is(b)) {
        msg_report(712);
        return;
    }
    std::string label = set_return_point(b, fpblock_return_slot(b));
    bank_select(bank);
    out_printf("movf\t%s,w\n\t%s\tfptable\n%s:\n\t", pointer.c_str(), jump_mnemonic(), label.c_str());
}

// The stubs of the dispatch table of the 12-bit core, in jmp_tab after
// fptable, which a jump enters with a stub's address in W (the page bits
// 0). A stub copies the arguments from the block into the function's parameter
// block, loads W, calls the function as any caller would (a call, or a
// jump with a return point of the stub's own when the function returns
// through jmptab), copies the value back into the block and jumps back
// through jmptab to the caller's return point. The stub runs at its
// caller's level of the stack, so the function runs one level above, as
// after a direct call.
void emit_function_stubs12(const std::vector<cg_symbol *> &used, vector_t *blocks)
{
    low_page_used = true;
    for (cg_symbol *f : used) {
        const char *name = sym_asm_name(f);
        cg_symbol *b = fpblock_of_function(f);
        printf("\tglobal\tfp%s\nfp%s:\n", name, name);
        if (vec_index_of(blocks, b) == UINT32_MAX) {   // only the address is used: never run
            printf("\tretlw\t0\n");
            continue;
        }
        std::string from = std::string("?") + sym_asm_name(b), to = std::string("?") + name;
        // the block and the function's frame may lie in different banks
        int from_bank = frame_bank_of(b), to_bank = frame_bank_of(f);
        bool across = from_bank != to_bank;
        stub_select_frame_bank(from_bank);
        copy_across_banks(from, from_bank, to, to_bank, fpblock_args(b));
        int32_t w = fpblock_w_slot(b);
        if (!(f->func && f->func->jump_return)) {
            if (w >= 0 && across)
                stub_select_frame_bank(from_bank);
            if (w >= 0)
                printf("\tmovf\t%s+%d,w\n", from.c_str(), w);
            printf("\t%s\t%s\n", call_mnemonic(), name);
            stub_select_frame_bank(to_bank);
        } else {
            if (w >= 0) {   // W's parameter straight into its home
                cg_symbol *p = (cg_symbol *)vec_get(f->params, 0);
                if (across)
                    stub_select_frame_bank(from_bank);
                printf("\tmovf\t%s+%d,w\n", from.c_str(), w);
                if (across)
                    stub_select_frame_bank(to_bank);
                printf("\tmovwf\t%s%s+%d\n", param_home_in_block(p) ? "?" : "??", name, p->frame_offset);
            } else if (across) {
                stub_select_frame_bank(to_bank);
            }
            unsigned index;
            std::string label = new_return_point(&index);
            printf("\tmovlw\t%u\n\tmovwf\t%s+%u\n\t%s\t%s\n%s:\n", index & 0xFF, to.c_str(),
                   jump_return_slot(f), jump_mnemonic(), name, label.c_str());
            stub_select_frame_bank(to_bank);
        }
        copy_across_banks(to, to_bank, from, from_bank, fpblock_value(b));
        if (across)
            stub_select_frame_bank(from_bank);
        printf("\tmovf\t%s+%u,w\n\t%s\tjmptab\n", from.c_str(), fpblock_return_slot(b), jump_mnemonic());
    }
}

// A switch's table for jmp_tab (from the written run only).
void add_low_page_table(const std::string &text)
{
    if (!dry_run)
        low_page_tables.push_back(text);
}

// The labels a switch's table in jmp_tab jumps to, by the table's label;
// false for a name that is no such table.
bool low_page_table_targets(const std::string &table, std::vector<std::string> *targets)
{
    for (const std::string &t : low_page_tables) {
        if (t.compare(0, table.size() + 2, table + ":\n") != 0)
            continue;
        targets->clear();
        std::string jump = std::string("\t") + jump_mnemonic() + "\t";
        for (size_t at = t.find(jump); at != std::string::npos; at = t.find(jump, at + 1)) {
            size_t from = at + jump.size(), end = t.find('\n', from);
            targets->push_back(t.substr(from, end - from));
        }
        return true;
    }
    return false;
}

// Whether a label is a return point, which jmptab reaches from outside
// the function it lies in.
bool is_return_point(const std::string &label)
{
    for (const std::string &l : return_points)
        if (l == label)
            return true;
    return false;
}

void note_low_page_use()
{
    low_page_used = true;
}

// The 14-bit core's table of return points, anywhere in program memory:
// the index in W kept in FSR (free at a return) while PCLATH takes the
// table's page, then added with its carry into PCLATH. The index is a
// byte: past it the program is refused.
static void emit_jump_table14()
{
    if (!has_jump_table())
        return;
    unsigned words = long_jump_words();
    if (return_points.size() > 1 && (return_points.size() - 1) * words > 255) {
        msg_report(1772, (unsigned long)return_points.size(), (unsigned long)(255 / words + 1));
        return;
    }
    printf("\tpsect\tjmptab,class=CODE,delta=2\n");
    force_psect_switch();
    printf("\tglobal\tjmptab\njmptab:\n\tmovwf\tfsr\n\tmovlw\thigh(jmptab_points)\n\tmovwf\tpclath\n"
           "\tmovf\tfsr,w\n\taddlw\tlow(jmptab_points)\n\tbtfsc\tstatus,0\n\tincf\tpclath,f\n"
           "\tmovwf\tpcl\njmptab_points:\n");
    for (const std::string &l : return_points)
        printf("\t%s\t%s\n", jump_mnemonic(), l.c_str());
}

// Where the functions' words with the rest of the first half of page 0
// pass it (by the estimate), the largest tables of switches go to psects
// of their own in the first halves of the pages (a long jump enters a
// table, so it selects the table's page, and its computed jump stays in
// that half), until the rest fits. A chip of one page, or a program in
// the one-page form, has no other half.
static std::vector<bool> switch_tables_apart()
{
    std::vector<bool> apart(low_page_tables.size(), false);
    if (chip.rom_size <= 0x200 || page0_program())
        return apart;
    unsigned long words = low_page_words_besides() + low_page_words_written();
    std::vector<size_t> order;
    for (size_t k = 0; k < low_page_tables.size(); k++)
        order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [](size_t a, size_t b) {
        return text_words(low_page_tables[a]) > text_words(low_page_tables[b]);
    });
    for (size_t k : order) {
        unsigned long table = text_words(low_page_tables[k]);
        if (words <= 256)
            break;
        if (table > 256)
            continue;
        apart[k] = true;
        words -= table;
    }
    return apart;
}

void emit_jump_table()
{
    if (chip.family == 2)
        emit_jump_table14();
    if (chip.family != 1)
        return;
    std::vector<bool> apart = switch_tables_apart();
    unsigned long kept = low_page_words_written();
    for (size_t k = 0; k < low_page_tables.size(); k++)
        kept -= apart[k] ? text_words(low_page_tables[k]) : 0;
    // what the functions alone put below 0x100 still passes it (the
    // start-up code lies there too): the link could only fail at the end
    // word
    if (kept > 255) {
        msg_set_location(nullptr, nullptr, nullptr, nullptr);   // the whole program's, at no line
        msg_report(2045, kept, (unsigned long)stubs_written,
                   (unsigned long)(has_jump_table() ? return_points.size() : 0), (unsigned long)low_page_tables.size());
        msg_set_location(cur_file, (const unsigned *)&cur_line, nullptr, nullptr);
        return;
    }
    for (size_t k = 0; k < low_page_tables.size(); k++) {
        if (!apart[k])
            continue;
        printf("\tpsect\tswtab12x%zu,local,class=ROMDATA,delta=2\n", k);
        force_psect_switch();
        fputs(low_page_tables[k].c_str(), stdout);
    }
    if (has_jump_table()) {
        pending_psect = PS_JMP_TAB;
        switch_psect(false);
        printf("\tglobal\tjmptab\njmptab:\n\taddwf\tpcl,f\n");
        for (const std::string &l : return_points)
            printf("\t%s\t%s\n", jump_mnemonic(), l.c_str());
        low_page_used = true;
    }
    for (size_t k = 0; k < low_page_tables.size(); k++) {
        if (apart[k])
            continue;
        pending_psect = PS_JMP_TAB;
        switch_psect(false);
        fputs(low_page_tables[k].c_str(), stdout);
        low_page_used = true;
    }
    if (low_page_used) {
        pending_psect = PS_JMP_TAB;
        switch_psect(false);
        // never run: the link fails here when the psect reaches past 0xFF
        printf("jmptab_limit:\n\tretlw\tjmptab_limit\t;the stubs and tables lie below 100h\n");
    }
}
