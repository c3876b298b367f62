// Calls through pointers: the dispatch table and the stubs of the
// functions whose address is taken.
//
// The dispatch table of calls through pointers: a call of fptable with
// the low byte of a stub's address in W (PCLATH holding the page) jumps to
// the stub; the linker keeps the table inside one block of 256 words, from
// any start, so the dispatcher and every stub share that high byte. The
// stub hands its function the arguments of the call and jumps there. A
// function pointer is that low byte (never 0: the dispatcher comes first). The arguments wait in the
// argument block of the function's shape (callgraph.cpp), the first one in
// FSR when it is a byte (for W); the stub copies the block into the
// function's parameter block. A value wider than a byte the function
// leaves in its own parameter block: that stub calls the function and
// copies the value back into the argument block, where the caller takes it.
#include "kestrel.h"
#include "calls.h"
#include "select.h"

#include <algorithm>
#include <string>
#include <vector>

// (the 12-bit cores select banks by FSR's bits, the 14-bit core by STATUS')
// The words stub_select_frame_bank writes for a bank.
static unsigned stub_bank_words(int bank)
{
    return bank < 0 || chip.banks <= 1 ? 0 : chip.banks > 2 ? 2 : 1;
}

void stub_select_frame_bank(int bank)
{
    if (bank < 0 || chip.banks <= 1)
        return;
    const char *reg = chip.family == 1 ? "fsr" : "status";
    printf("\tb%cf\t%s,5\n", bank & 1 ? 's' : 'c', reg);
    if (chip.banks > 2)
        printf("\tb%cf\t%s,6\n", bank & 2 ? 's' : 'c', reg);
}

unsigned stub_copy(const std::string &from, const std::string &to, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; i++)
        printf("\tmovf\t%s+%u,w\n\tmovwf\t%s+%u\n", from.c_str(), i, to.c_str(), i);
    return 2 * bytes;
}

// A stub's copy from one frame into another: within one bank as the stubs
// of one frame block copy, else each byte through W with each bank
// selected in turn (the bank of `to` selected after it).
static unsigned copy_words(int from_bank, int to_bank, uint32_t bytes)
{
    return from_bank == to_bank ? 2 * bytes : bytes * (2 + stub_bank_words(from_bank) + stub_bank_words(to_bank));
}

unsigned copy_across_banks(const std::string &from, int from_bank, const std::string &to, int to_bank,
                           uint32_t bytes)
{
    if (from_bank == to_bank)
        return stub_copy(from, to, bytes);
    for (uint32_t i = 0; i < bytes; i++) {
        stub_select_frame_bank(from_bank);
        printf("\tmovf\t%s+%u,w\n", from.c_str(), i);
        stub_select_frame_bank(to_bank);
        printf("\tmovwf\t%s+%u\n", to.c_str(), i);
    }
    return copy_words(from_bank, to_bank, bytes);
}

// Whether the first parameter of a stub's target arrives in W.
static bool stub_first_in_w(cg_symbol *target)
{
    cg_symbol *first = target->params && vec_count(target->params) ? (cg_symbol *)vec_get(target->params, 0) : nullptr;
    return first && (first->flags & SF_INREG) && first->reg == REG_WREG;
}

// The words emit_stub writes, known before it writes them.
static unsigned stub_words(cg_symbol *f, cg_symbol *target, cg_symbol *block, bool called)
{
    int from_bank = frame_bank_of(block), to_bank = frame_bank_of(target);
    unsigned words = stub_first_in_w(target) ? 1 : 0;
    if (called && fpblock_args(block))
        words += stub_bank_words(from_bank) + copy_words(from_bank, to_bank, fpblock_args(block));
    if (!called || !fpblock_calls_function(block))
        return words + 3;
    uint32_t value = type_size(type_unqualify(f->type)->sub);
    return words + 3 + stub_bank_words(to_bank) + copy_words(to_bank, from_bank, value) + 1;
}

// A function's stub (its label `prefix` + the name of target): the
// arguments of a call through the block into the parameters of `target`
// (f, or its interrupt copy), then on to it; stub_words counts its words.
static void emit_stub(const char *prefix, cg_symbol *f, cg_symbol *target, cg_symbol *block, bool called)
{
    const char *name = sym_asm_name(target);
    int from_bank = frame_bank_of(block), to_bank = frame_bank_of(target);
    // no call goes through a pointer of its shape: only the address is used
    std::string from = std::string("?") + sym_asm_name(block), to = std::string("?") + name;
    printf("\tglobal\t%s%s\n%s%s:\n", prefix, name, prefix, name);
    if (called && fpblock_args(block)) {
        stub_select_frame_bank(from_bank);
        copy_across_banks(from, from_bank, to, to_bank, fpblock_args(block));
    }
    if (stub_first_in_w(target))
        printf("\tmovf\tfsr,w\n");
    if (called && fpblock_calls_function(block)) {
        uint32_t value = type_size(type_unqualify(f->type)->sub);
        printf("\t%s\t%s\n", call_mnemonic(), name);
        stub_select_frame_bank(to_bank);
        copy_across_banks(to, to_bank, from, from_bank, value);
        printf("\treturn\n");
    } else {
        printf("\t%s\t%s\n", jump_mnemonic(), name);
    }
}

// The interrupt's side's dispatcher (i1fptable), for its calls through
// pointers of a shape main's code calls too: entered as fptable is, with
// a pointer's value in W, the low byte of a stub of main's table, it
// compares that with each stub's in turn and goes on to a stub of its own
// for the function's interrupt copy, whose arguments wait in the
// interrupt's side's block. So a pointer means the same function on both
// sides whichever stored it. (The chain is one psect of code: its gotos
// stay in the page.)
static void emit_isr_function_table(const std::vector<cg_symbol *> &used, vector_t *blocks)
{
    std::vector<std::pair<cg_symbol *, cg_symbol *>> entries;   // function, block of the interrupt's side
    for (uint32_t i = 0; i < vec_count(blocks); i++) {
        cg_symbol *b = (cg_symbol *)vec_get(blocks, i);
        for (cg_symbol *f : used)
            if (fpblock_main_block(b) && fpblock_of_function(f) == fpblock_main_block(b))
                entries.push_back({f, b});
    }
    if (entries.empty())
        return;
    // a text psect of its own, which any page takes: the table's block
    // of 256 words holds only what a pointer's low byte reaches, and the
    // interrupt's code calls this chain with its page selected
    select_text_psect();
    switch_psect(true);
    printf("\tglobal\ti1fptable\ni1fptable:\n");
    for (auto &[f, b] : entries) {
        std::string value = std::string("low(fp") + sym_asm_name(f) + ")";
        printf("\txorlw\t%s\n\tbtfsc\tstatus,2\n\tgoto\ti1fp%s\n\txorlw\t%s\n", value.c_str(),
               sym_asm_name(isr_copy_of(f)), value.c_str());
    }
    printf("\treturn\n");   // no function of the shapes: as a call of nothing
    for (auto &[f, b] : entries)
        emit_stub("i1fp", f, isr_copy_of(f), b, true);
}

void emit_function_table()
{
    vector_t *targets = pointed_functions();
    std::vector<cg_symbol *> used;
    for (uint32_t i = 0; i < vec_count(targets); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(targets, i);
        if (f->cgraph && f->cgraph->generated)
            used.push_back(f);
    }
    vector_t *blocks = fpblocks_called();
    if (used.empty() && !vec_count(blocks)) {
        vec_free(blocks);
        return;
    }
    // on the 12-bit cores in jmp_tab, where a computed jump lands
    pending_psect = chip.family == 1 ? PS_JMP_TAB : PS_FUNCTAB;
    switch_psect(false);
    printf("\tglobal\tfptable\nfptable:\n\tmovwf\tpcl\n");
    // the blocks' names, which the call graph's lines name, are labels here
    for (uint32_t i = 0; i < vec_count(blocks); i++) {
        cg_symbol *b = (cg_symbol *)vec_get(blocks, i);
        printf("\tglobal\t%s\n%s:\n", sym_asm_name(b), sym_asm_name(b));
        if (b->params_size)
            printf("\tglobal\t?%s\n", sym_asm_name(b));
    }
    if (chip.family == 1) {
        emit_function_stubs12(used, blocks);
        vec_free(blocks);
        return;
    }
    auto called = [&](cg_symbol *f) { return vec_index_of(blocks, fpblock_of_function(f)) != UINT32_MAX; };
    unsigned words = 1;
    for (cg_symbol *f : used)
        words += stub_words(f, f, fpblock_of_function(f), called(f));
    // Stubs too many for the table's page stay out of it: the table holds
    // a jump to each (a pointer is still the low byte of its entry there),
    // and the stubs go to a text psect of their own, which any page takes;
    // a stub calls or jumps with its page bits, as it does in the table.
    bool far = words > 256;
    if (far)
        words = 1 + 3 * (unsigned)used.size();
    if (words > 256) {
        sym_set_position(used.back());
        msg_report(1490, "more functions called through pointers than one page of the dispatch table holds");
    }
    for (cg_symbol *f : used) {
        if (!far) {
            emit_stub("fp", f, f, fpblock_of_function(f), called(f));
            continue;
        }
        const char *name = sym_asm_name(f);
        printf("\tglobal\tfp%s\nfp%s:\n\t%s\tfpf%s\n", name, name, jump_mnemonic(), name);
    }
    emit_isr_function_table(used, blocks);
    if (far) {
        select_text_psect();
        switch_psect(true);
        for (cg_symbol *f : used)
            emit_stub("fpf", f, f, fpblock_of_function(f), called(f));
    }
    vec_free(blocks);
}
