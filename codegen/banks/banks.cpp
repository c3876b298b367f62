// Bank selection: the bank of an operand and the instructions that select it.
//
// Data memory is divided into banks that a few bits select before a banked
// register is touched: RP0 and RP1 (STATUS bits 5 and 6) on the 14-bit core.
// The tracked bank state (bstate) says which of those bits are known and
// their values; a selection writes an instruction only for a bit that is
// unknown or has the other value. Dry runs write nothing but track the bits
// exactly as the written run does. The state lives here with its
// operations (bstate_*): set, forget, ask, and meet two states.
#include "kestrel.h"
#include "ranges.h"
#include "select.h"

// Tracked bits of the 14-bit core.
enum { BIT_RP0 = 0x100, BIT_RP1 = 0x200, BIT_IRP = 0x800, BITS_ALL = 0xBFF };

// The bank of the auto/param block (BANK_COMMON when it lies in common memory).
int frame_bank = BANK_COMMON;

// Which of the bank bits are known here, and what they hold.
bstate bank_state;

void bstate_set(uint32_t bits, uint32_t values)
{
    bank_state.known |= bits;
    bank_state.values = (bank_state.values & ~bits) | (values & bits);
    bank_state.used |= bits;
    bank_state.changed |= bits;
    bank_state.touched = true;
}

void bstate_forget(uint32_t bits)
{
    bank_state.known &= ~bits;
    bank_state.used |= bits;
    bank_state.changed |= bits;
    bank_state.touched = true;
}

bool bstate_known(uint32_t bits)
{
    bank_state.used |= bits;
    return (bank_state.known & bits) == bits;
}

uint32_t bstate_value(uint32_t bits)
{
    bank_state.used |= bits;
    return bank_state.values & bank_state.known & bits;
}

void bstate_save_in_sym(cg_symbol *s, uint32_t mask, uint32_t values)
{
    s->bank_known = mask;
    s->bank_values = values & mask;
}

bstate bstate_meet(const bstate &a, const bstate &b)
{
    bstate r = a;
    r.known = a.known & b.known & ~(a.values ^ b.values);
    r.values = a.values & r.known;
    return r;
}

bstate bstate_apply(const bstate &a, const bstate &b)
{
    bstate r = a;
    r.known = a.known | b.known;
    r.values = (a.values & ~b.known) | (b.values & b.known);
    return r;
}

int bank_of_address(unsigned long address)
{
    switch (chip.family) {
    case 1: return (int)(address >> 5);
    case 2: return (int)(address >> 7);
    case 3: return (int)(address >> 8);
    default: return -4;
    }
}

// Whether an address lies in the RAM every bank reaches.
static bool in_common(unsigned long address)
{
    range_class *c = target_class("COMMON");
    if (c && range_contains(c, (uint32_t)address))
        return true;
    // the core registers every bank maps at the same address; on the 12-bit
    // cores the first 16 addresses of every bank are those of bank 0
    if (chip.family == 1)
        return (address & 0x1F) < 0x10;
    return chip.family == 2 && address >= 2 && address <= 4;
}

static bool is_bit_object(cg_symbol *s)
{
    type_desc *t = type_unqualify(s->type);
    return t && t->kind == TY_BASIC && t->arith == AR_BIT;
}

// Whether s lies in the frames: a parameter, an auto, or a function's
// parameter or auto block as a whole (va_start takes the address of one).
bool sym_in_frame(cg_symbol *s)
{
    return s->storage == ST_AUTO || s->storage == ST_PARAM ||
           (s->owner && (s == s->owner->param_block || s == s->owner->auto_block));
}

int bank_of_symbol(cg_symbol *s)
{
    if (sym_in_frame(s))
        return frame_bank_of(s->owner);
    if (s->flags & SF_ABSOLUTE) {
        unsigned long a = is_bit_object(s) ? s->address >> 3 : s->address;
        return in_common(a) ? BANK_COMMON : bank_of_address(a);
    }
    return s->bank;
}

// The bank an operand printed from a node at one of its levels lies in: a
// temporary in the frame, a named object where it was placed, a constant
// nowhere.
int bank_of_operand_node(tree_node *t, int level)
{
    if (!t)
        return BANK_NONE;
    if (level >= 0 && level < t->m()->level_count && t->m()->result_reg[level] >= REG_TEMP_BASE &&
        t->m()->result_reg[level] < REG_INTERNAL_BASE)
        return frame_bank;
    if (t->op == OP_ID && t->sym && !sym_is_function(t->sym))
        return bank_of_symbol(t->sym);
    // the value of an assignment to a variable (or of a compound one): the variable's bank (its
    // operand text may name a static local the name table does not hold)
    bool store = t->op == OP_ASSIGN || (t->op >= OP_ASG_MOD && t->op <= OP_ASG_OR && t->op != OP_EQ);
    if (store && t->left && t->left->op == OP_ID && t->left->sym && !sym_is_function(t->left->sym))
        return bank_of_symbol(t->left->sym);
    // any other node whose value is read where it lies (the value of an
    // assignment lies in its left operand, for one): the bank of what its
    // operand text names
    if (level >= 0 && level < t->m()->level_count)
        return bank_of_operand_text(node_operand_text(t, level));
    return BANK_NONE;
}

// The bank of the object an operand text names ("_x", "_x+2", "??_f+3",
// "?_f+1"): a function's parameter or auto block lies in its frame's bank.
// BANK_NONE for a text that names no object (a constant, a register).
int bank_of_operand_text(const std::string &text)
{
    size_t i = text.find_first_not_of("( \t");
    if (i == std::string::npos)
        return BANK_NONE;
    size_t end = text.find_first_of("+-)^, \t", i);
    std::string name = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    bool block = false;
    if (name.rfind("??", 0) == 0) {
        name.erase(0, 2);
        block = true;
    } else if (name.rfind("?", 0) == 0) {
        name.erase(0, 1);
        block = true;
    }
    cg_symbol *s = name.empty() ? nullptr : sym_find(name.c_str());
    if (!s)
        return BANK_NONE;
    if (block)
        return frame_bank_of(s);
    return sym_is_function(s) ? BANK_NONE : bank_of_symbol(s);
}

// One bank bit: an instruction when its tracked value is unknown or other.
static void select_bit(uint32_t bit, int reg_bit, bool value, int bank, const char *name)
{
    if (bstate_known(bit) && (bstate_value(bit) != 0) == value)
        return;
    if (!dry_run)
        out_printf("b%cf\tstatus, %d\t;%s=%d, select bank%d\n\t", value ? 's' : 'c', reg_bit, name, value ? 1 : 0,
                   bank);
    bstate_set(bit, value ? bit : 0);
}

// 12-bit core: FSR holds a pointer that code still uses. Selecting a bank
// (bits 5 and 6 of FSR) moves the pointer to the same place of that bank,
// so before the next access through it the bank of its target is selected
// again (indf_ready). A pointer whose target's bank is not known has its
// bank bits copied first into a byte every bank reaches (FSR_SAVE, in
// common memory), from which they come back before the access; the copy
// touches neither W nor the flags.
bool fsr_in_use;
int fsr_target_bank = BANK_NONE;
bool fsr_save_available;   // placement reserved FSR_SAVE
bool fsr_save_wanted;      // some run of the code needed it: placement reserves it from then on
static bool fsr_saved;     // FSR's bank bits are another bank's; the pointer's are in FSR_SAVE
static const char *const FSR_SAVE = "__fsrbank";
// IRP in the whole program: some access set it (or code the tracking does
// not follow changed it) since irp_watch_begin; and, once a generation of
// every function found none, clear wherever the code runs (the start-up
// code leaves STATUS clear, the interrupt code clears it and gives the
// interrupted code its own back): a clear is then not written.
static bool irp_changed;
static bool irp_always_clear;

static void fsr_bank_bits(bool restore)
{
    if (dry_run)
        return;
    for (int b = 5; b <= (chip.banks > 2 ? 6 : 5); b++) {
        if (restore)
            out_printf("bcf\tfsr, %d\n\tbtfsc\t%s, %d\n\tbsf\tfsr, %d\t;the pointer's bank again\n\t", b, FSR_SAVE, b,
                       b);
        else
            out_printf("bcf\t%s, %d\n\tbtfsc\tfsr, %d\n\tbsf\t%s, %d\t;keep the pointer's bank\n\t", FSR_SAVE, b, b,
                       FSR_SAVE, b);
    }
}

// The byte the pointer's bank bits are kept in, when placement kept it.
void emit_fsr_save()
{
    if (fsr_save_available)
        printf("\tpsect\tfsrbank,class=COMMON,space=1\n\tglobal\t%s\n%s:\n\tds\t1\n", FSR_SAVE, FSR_SAVE);
}

void fsr_save_reset()
{
    fsr_saved = fsr_save_wanted = fsr_save_available = false;
    irp_changed = irp_always_clear = false;
}

static void select_fsr_bit(uint32_t bit, int reg_bit, bool value, int bank)
{
    if (bstate_known(bit) && (bstate_value(bit) != 0) == value)
        return;
    if (fsr_in_use && fsr_target_bank == BANK_NONE && !fsr_saved) {
        fsr_save_wanted = true;
        if (!fsr_save_available && !dry_run) {
            fsr_in_use = false;
            liverange_restart_without();   // (the byte may be btemp's: made again without btemp)
            msg_report(1490, "accesses through pointers mixed with objects of other banks on the 12-bit cores "
                             "without a byte of common memory to spare");
        } else {   // (a dry run goes on as the run that has the byte)
            fsr_bank_bits(false);
            fsr_saved = true;
        }
    }
    if (!dry_run)
        out_printf("b%cf\tfsr, %d\t;select bank%d\n\t", value ? 's' : 'c', reg_bit, bank);
    bstate_set(bit, value ? bit : 0);
}

void bank_select(int bank)
{
    if (bank < 0 || chip.banks <= 1)
        return;
    if (chip.family == 1) {
        // the 12-bit cores select the bank by FSR's bits 5 and 6 (any write
        // of FSR, an indirect access, selects anew: the state is forgotten)
        select_fsr_bit(BIT_RP0, 5, bank & 1, bank);
        if (chip.banks > 2)
            select_fsr_bit(BIT_RP1, 6, bank & 2, bank);
        return;
    }
    if (chip.family != 2) {
        msg_report(1490, "bank selection on this chip family");
        return;
    }
    select_bit(BIT_RP0, 5, bank & 1, bank, "RP0");
    if (chip.banks > 2)
        select_bit(BIT_RP1, 6, bank & 2, bank, "RP1");
}

// The instructions bank_select(bank) would write now.
int bank_select_cost(int bank)
{
    if (bank < 0 || chip.banks <= 1)
        return 0;
    int cost = 0;
    for (uint32_t bit : {(uint32_t)BIT_RP0, (uint32_t)BIT_RP1}) {
        if (bit == BIT_RP1 && chip.banks <= 2)
            continue;
        bool value = bit == BIT_RP0 ? (bank & 1) : (bank & 2);
        if (!bstate_known(bit) || (bstate_value(bit) != 0) != value)
            cost++;
    }
    return cost;
}

void irp_watch_begin()
{
    irp_changed = false;
}

// An object of the program's at STATUS (any bank's view of it) or at its
// IRP bit, named by the C code: it may set IRP behind the tracking.
static void note_status_object(cg_symbol *s, void *)
{
    if (!(s->flags & SF_ABSOLUTE) || !s->use_count || sym_is_function(s))
        return;
    if (is_bit_object(s)) {
        irp_changed |= (s->address >> 3 & 0x7F) == 3 && (s->address & 7) == 7;
        return;
    }
    unsigned long size = type_size(s->type);
    for (unsigned long at = s->address; at < s->address + size && at < s->address + 0x200; at++)
        irp_changed |= (at & 0x7F) == 3;
}

bool irp_changed_in_program()
{
    if (!irp_changed)
        sym_visit_all(note_status_object, nullptr);
    return irp_changed;
}

void irp_keep_clear(bool clear)
{
    irp_always_clear = clear;
}

// The half of the banks an indirect access reaches (IRP).
void irp_select(int half)
{
    irp_changed |= half != 0;
    if (!half && irp_always_clear) {
        bstate_set(BIT_IRP, 0);
        return;
    }
    if (bstate_known(BIT_IRP) && (bstate_value(BIT_IRP) != 0) == (half != 0))
        return;
    if (!dry_run)
        out_printf("b%cf\tstatus, 7\t;IRP=%d, banks %d-%d through FSR\n\t", half ? 's' : 'c', half ? 1 : 0,
                   half ? 2 : 0, half ? 3 : 1);
    bstate_set(BIT_IRP, half ? BIT_IRP : 0);
}

// IRP changed by code the tracking does not follow (a two-byte pointer's half).
void irp_forget()
{
    irp_changed = true;
    bstate_forget(BIT_IRP);
}

void bank_forget()
{
    bstate_forget(BITS_ALL);
}

// 12-bit core: FSR was just loaded with an address whose targets lie in
// bank `target` (or common memory, which every bank reaches) and whose bank
// bits select bank `value` (a pointer to common memory holds a bank-0
// address): the bank bits are known when `value` is one bank.
void fsr_pointed(int target, int value)
{
    bank_forget();
    fsr_in_use = true;
    fsr_saved = false;
    fsr_target_bank = target;
    if (chip.banks <= 1 || value < 0)
        return;
    bstate_set(BIT_RP0, value & 1 ? BIT_RP0 : 0);
    if (chip.banks > 2)
        bstate_set(BIT_RP1, value & 2 ? BIT_RP1 : 0);
}

// Before an access through FSR: its bank bits those of the target again.
void indf_ready()
{
    if (chip.family != 1 || !fsr_in_use)
        return;
    if (fsr_target_bank >= 0) {
        bank_select(fsr_target_bank);
    } else if (fsr_saved) {
        fsr_bank_bits(true);
        fsr_saved = false;
        bstate_forget(BIT_RP0 | BIT_RP1);
    }
}

void emit_apbank_macro(int bank)
{
    static const char *const bits[4] = {"bcf\tstatus,5\n\tbcf\tstatus,6", "bsf\tstatus,5\n\tbcf\tstatus,6",
                                        "bcf\tstatus,5\n\tbsf\tstatus,6", "bsf\tstatus,5\n\tbsf\tstatus,6"};
    if (chip.family == 2 && bank >= 0 && bank <= 3)
        printf("apbank macro\n\t%s\n\tendm\n", bits[bank]);
    else
        printf("apbank macro\n\t; no bank selection necessary for common memory\n\tendm\n");
}
