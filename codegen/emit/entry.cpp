// The text inside a function that no pattern produces: the prologue, the
// return sequence, and the numbered emitter escapes that templates call for
// what a template cannot say (bank selection, shifts by a constant count).
//
// Escape text goes straight into the current line of the template being
// expanded, which already holds the line's leading tab: an escape that
// writes whole instructions ends each of them with a newline and a tab, so
// that the template's own instruction follows on a line of its own.
#include "kestrel.h"
#include "emit.h"
#include "select.h"

#include <cstdio>
#include <cstring>
#include <string>

// The home of the parameter that arrives in W: a byte of the auto block.
static void store_w_parameter(cg_symbol *f)
{
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        if (!(p->flags & SF_INREG) || p->reg != REG_WREG)
            continue;
        out_putc('\t');
        bank_select(frame_bank);
        out_printf("movwf\t%s%s+%d\n", param_home_in_block(p) ? "?" : "??", sym_asm_name(f), p->frame_offset);
        return;
    }
}

// The frames and registers of the helpers the interrupt code shares with
// main: copied into its own bytes on entry (`to_save`), and back before it
// returns.
static void keep_shared_frames(bool to_save)
{
    cg_symbol *save = isr_save_object();
    if (!save)
        return;
    struct kept_run {
        std::string name;   // the first byte's operand text, without offset
        uint32_t bytes;
        int bank;
    };
    std::vector<kept_run> runs;
    isr_kept kept = isr_shared_helpers();
    for (cg_symbol *f : kept.helpers) {
        runs.push_back({std::string("?") + sym_asm_name(f), frame_param_side(f), frame_bank_of(f)});
        runs.push_back({std::string("??") + sym_asm_name(f), frame_auto_side(f), frame_bank_of(f)});
    }
    for (cg_symbol *s : kept.statics)
        runs.push_back({sym_asm_name(s), type_size(s->type), bank_of_symbol(s)});
    uint32_t at = 0;
    for (const kept_run &run : runs)
        for (uint32_t k = 0; k < run.bytes && at < type_size(save->type); k++, at++) {
            std::string there = run.name + "+" + std::to_string(k);
            std::string here = std::string(sym_asm_name(save)) + "+" + std::to_string(at);
            out_putc('\t');
            bank_select(to_save ? run.bank : bank_of_symbol(save));
            out_printf("movf\t%s,w\n\t", (to_save ? there : here).c_str());
            bank_select(to_save ? bank_of_symbol(save) : run.bank);
            out_printf("movwf\t%s\n", (to_save ? here : there).c_str());
        }
}

void emit_function_entry(cg_symbol *f)
{
    if (!dry_run)
        out_printf("; Regs used in %s: %s\n", sym_asm_name(f), regset_text(f->used_regs));
    bank_forget();
    if (f == interrupt_function)
        keep_shared_frames(true);
    if (!f->func || !f->func->jump_return)   // else its caller stored it
        store_w_parameter(f);
}

// The interrupt vector's code: W, STATUS (from bank 0 on), PCLATH and FSR
// saved in common memory, then a long jump to the function's code in its
// own page (PCLATH held the page of the code interrupted). Without common
// memory the same words save W at one offset of every bank, in the bank
// the interrupted code selected, and the others in bank 0 once clearing
// STATUS selected it.
void emit_interrupt_entry(cg_symbol *f)
{
    int own = pending_psect;
    pending_psect = PS_INTENTRY;
    switch_psect(false);
    printf("\tglobal\tinterrupt_function\ninterrupt_function:\n"
           "\tmovwf\tsaved_w\n\tswapf\tstatus,w\n\tclrf\tstatus\n\tmovwf\tsaved_status\n"
           "\tmovf\tpclath,w\n\tmovwf\tsaved_pclath\n\tmovf\tfsr,w\n\tmovwf\tsaved_fsr\n"
           "\t%s\t%s\n",
           jump_mnemonic(), sym_asm_name(f));
    pending_psect = own;
    switch_psect(true);
}

void emit_function_exit(cg_symbol *f)
{
    if (f == interrupt_function) {
        keep_shared_frames(false);
        // the context back in the reverse order; swapf moves W's copy
        // without touching the restored flags (without common memory from
        // bank 0, and W's from the bank the restored STATUS selects, where
        // the entry saved it)
        out_printf("\t");
        if (place_saved_w_address())
            bank_select(0);
        out_printf("movf\tsaved_fsr,w\n\tmovwf\tfsr\n\tmovf\tsaved_pclath,w\n\tmovwf\tpclath\n"
                   "\tswapf\tsaved_status,w\n\tmovwf\tstatus\n\tswapf\tsaved_w,f\n\tswapf\tsaved_w,w\n"
                   "\tretfie\n");
        bank_forget();
        return;
    }
    if (f == main_function) {
        // main is entered from the start-up code (by a jump, or the code
        // runs into it), never by a call: its end starts the program
        // again, from bank 0 as after a reset (the bank pass deletes the
        // clear of the bank bits where they are clear there already)
        out_printf("\tclrf\tstatus\n%s\tglobal\tstart\n\t%s\tstart\n", chip.family == 1 ? "\tclrf\tfsr\n" : "",
                   jump_mnemonic());
        bank_forget();
        return;
    }
    if (f->func && f->func->jump_return) {   // entered by a jump: back through the table
        emit_jump_return(f);
        return;
    }
    if (chip.family == 1) {   // the 12-bit core returns by retlw only
        out_printf("\tretlw\t0\n");
        return;
    }
    out_printf("\treturn\n");
}

// ---------------------------------------------------------------------------
// escapes
// ---------------------------------------------------------------------------
static bool node_is_signed(tree_node *n)
{
    type_desc *t = n ? type_unqualify(n->type) : nullptr;
    return t && (t->kind == TY_BASIC || t->kind == TY_ENUM) && t->arith == AR_SIGNED;
}

// One instruction of an escape, written into the template's line.
static void insn(const char *mnemonic, const std::string &operands)
{
    out_printf("%s\t%s\n\t", mnemonic, operands.c_str());
}

// A byte shifted in place by a constant count below 8. The compound forms
// (x <<= k) shift their left operand, the value forms the scratch byte Y
// that holds the value. A rotation through the carry is a shift once the
// carry is cleared (or, for a signed right shift, holds the sign); four
// places are a nibble swap, and the bits a rotation or swap brings in from
// the other end are masked off afterwards. With the value wanted in W
// (`into_w`) the last rotation of a count up to three writes W instead,
// which saves reading the byte back.
static void shift_in_place(tree_node *node, const std::string &f, bool into_w);
static void shift_beyond_three(const std::string &f, int n, bool left, bool sign, const char *rot);

static void shift_by_constant(tree_node *node, int level, bool into_w = false)
{
    bool compound = node->op == OP_ASG_SHL || node->op == OP_ASG_SHR;
    std::string f = operand_text(node, level, compound ? "~L" : "~Y");
    bank_select(compound ? bank_of_operand_node(node->left, node->left->m()->level_count - 1) : frame_bank);
    shift_in_place(node, f, into_w);
}

static void shift_in_place(tree_node *node, const std::string &f, bool into_w)
{
    bool left = node->op == OP_SHL || node->op == OP_ASG_SHL;
    bool sign = !left && node_is_signed(node->left);
    int n = node->right && node->right->op == OP_CONST ? (int)(node->right->value & 7) : 0;
    const char *rot = left ? "rlf" : "rrf";
    if (n == 0 || n > 3) {
        shift_beyond_three(f, n, left, sign, rot);
        if (into_w)
            insn("movf", f + ",w");
        return;
    }
    unsigned keep = left ? (0xFFu << n) & 0xFFu : 0xFFu >> n;
    if (!sign && n >= 2 && (into_w || n == 3)) {
        // the carry left as it is: what it brings in is masked off once,
        // after the last rotation (in W, or by a mask in W the patterns of
        // the in-place shift let it clobber)
        for (int i = 0; i < n; i++)
            insn(rot, f + (into_w && i + 1 == n ? ",w" : ",f"));
        char mask[8];   // with its radix: the text reads the same under any default
        snprintf(mask, sizeof mask, "0%02Xh", keep);
        if (into_w) {
            insn("andlw", mask);
        } else {
            insn("movlw", mask);
            insn("andwf", f + ",f");
        }
        return;
    }
    for (int i = 0; i < n; i++) {
        if (sign)
            insn("rlf", f + ",w");
        else
            insn("bcf", "status,0");
        insn(rot, f + (into_w && i + 1 == n ? ",w" : ",f"));
    }
}

// Four places or more (none: nothing): a nibble swap, or the one bit that
// stays moved round through the carry.
static void shift_beyond_three(const std::string &f, int n, bool left, bool sign, const char *rot)
{
    if (n == 0)
        return;
    if (n == 7) {
        // the one bit that stays moves through the carry to the other end
        if (sign) {
            insn("movlw", "0");
            insn("btfsc", f + ",7");
            insn("movlw", "255");
            insn("movwf", f);
            return;
        }
        const char *back = left ? "rrf" : "rlf";
        insn(back, f + ",f");
        insn("clrf", f);
        insn(back, f + ",f");
        return;
    }
    insn("swapf", f + ",f");
    for (int i = 4; i < n; i++)
        insn(rot, f + ",f");
    unsigned keep = left ? (0xFFu << n) & 0xFFu : 0xFFu >> n;
    insn("movlw", std::to_string(keep));
    insn("andwf", f + ",f");
    if (sign) {
        insn("movlw", std::to_string(~keep & 0xFFu));
        insn("btfsc", f + "," + std::to_string(7 - n));
        insn("iorwf", f + ",f");
    }
}

// x /= 2^k, x %= 2^k of a signed byte in place (k below 7), as C takes
// them: a negative x takes 2^k - 1 more before the arithmetic shift (which
// rounds down), so the quotient is truncated toward zero; the remainder is
// the low bits, with every bit above them set where x is negative and they
// are not all zero. No addlw: the 12-bit cores take these too.
static void quotient_in_place(tree_node *node, int level)
{
    std::string f = operand_text(node, level, "~L");
    long c = node->right && node->right->op == OP_CONST ? node->right->value : 0;
    if (c < 2 || c > 64 || (c & (c - 1)) || !node_is_signed(node->left)) {
        msg_report(712);
        return;
    }
    int k = __builtin_ctzl((unsigned long)c);
    unsigned low = (1u << k) - 1;
    bank_select(bank_of_operand_node(node->left, node->left->m()->level_count - 1));
    if (node->op == OP_ASG_MOD) {
        std::string fill = "lw" + std::to_string(new_label_number());
        insn("movf", f + ",w");
        insn("andlw", std::to_string(low));
        insn("btfss", "status,2");
        insn("btfss", f + ",7");
        insn("goto", fill);
        insn("iorlw", std::to_string(~low & 0xFFu));
        out_printf("%s:\n\t", fill.c_str());
        insn("movwf", f);
        return;
    }
    insn("movlw", std::to_string(low));
    insn("btfsc", f + ",7");
    insn("addwf", f + ",f");
    if (k > 3) {
        shift_beyond_three(f, k, false, true, "rrf");
        return;
    }
    for (int i = 0; i < k; i++) {
        insn("rlf", f + ",w");
        insn("rrf", f + ",f");
    }
}

int cg_emit_escape(int n, tree_node *node, int offset, int level)
{
    if (((n >= 69 && n < 92) || (n >= 95 && n <= 99)) && wide_escape(n, node, level) == 0)
        return offset;
    switch (n) {
    case 16:   // shift of one byte by a constant
        shift_by_constant(node, level);
        break;
    case 17:   // the same, the value left in W
        shift_by_constant(node, level, true);
        break;
    case 18:   // the interrupt-level prefix of labels: main level only so far
        break;
    case 19:   // a signed byte's quotient or remainder by a power of two, in place
        quotient_in_place(node, level);
        break;
    case 40:   // the bank of the operand the template names next
        bank_select(bank_of_operand_node(node, level));
        break;
    case 41:   // the bank of the frame
        bank_select(frame_bank);
        break;
    case 60:   // a label inside the template, or a call: the bank bits are unknown
        bank_forget();
        break;
    case 61:
        out_putc('\n');
        break;
    case 92:   // the call of the function named
        call_function(node);
        break;
    case 93:   // a byte returned
        return_byte_value();
        break;
    case 94:   // the byte a call returned, into W
        fetch_byte_value(node);
        break;

    default:
        msg_report(679, n);
        break;
    }
    return offset;
}
