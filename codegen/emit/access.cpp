// Accesses through pointers and to constant data, as the wide patterns'
// escapes write them: reads and writes through FSR and INDF (a compound
// operation in place a byte at a time), bit-fields, reads of the retlw
// tables of constant data (through a kind tag where the pointer holds
// both kinds), of tables longer than a page, reads and writes through
// two-byte pointers (ptrread), and copies between objects.
#include "kestrel.h"
#include "emit.h"
#include "select.h"
#include "wide.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace wide_code {

// The return value into the current function's parameter block, or a
// called function's value out of its block into X.
// The address in W into FSR, and IRP for the half of the banks it reaches.
void point_fsr(tree_node *address)
{
    insn("movwf", "fsr");
    if (chip.family == 1)   // FSR's bits 5 and 6 are the bank selection there
        fsr_pointed(indirect_target_bank(address), indirect_value_bank(address));
    indirect_select_half(address);
}

// L = *W, byte by byte through INDF.
void read_through(tree_node *node, int level)
{
    wide_operand l = operand_of(node, level, 'L');
    point_fsr(node->right->left);
    for (uint32_t i = 0; i < l.size; i++) {
        if (i)
            insn("incf", "fsr,f");
        indf_ready();
        insn("movf", "indf,w");
        if (i + 1 == l.size)
            fsr_in_use = false;   // the last byte is read
        select_bank(l);
        insn("movwf", byte_at(l, i));
    }
}

// *W = R, byte by byte through INDF (R a variable or a constant).
void write_through(tree_node *node, int level)
{
    wide_operand r = operand_of(node, level, 'R');
    r.size = node_size(node->left);   // a constant: as many bytes as the target has
    point_fsr(node->left->left);
    for (uint32_t i = 0; i < r.size; i++) {
        if (i)
            insn("incf", "fsr,f");
        if (r.is_const && r.address.empty() && const_byte(r, i) == 0) {
            indf_ready();
            insn("clrf", "indf");
            continue;
        }
        load_w(r, i);
        indf_ready();
        insn("movwf", "indf");
    }
}

// Byte i of *FSR op= byte i of src (op a sum, difference or logical
// combination; src a variable, one widened, or a constant; `last` the
// target's top byte). Sums carry from byte to byte by the 14-bit core's
// addlw idiom; a difference adds the complement with the carry.
static void operate_indf_byte(int op, const wide_operand &src, uint32_t i, bool last)
{
    if (op == OP_AND || op == OP_OR || op == OP_XOR) {
        if (zero_byte(src, i)) {   // | 0 and ^ 0 leave the byte, & 0 clears it
            if (op == OP_AND)
                insn("clrf", "indf");
            return;
        }
        if (src.is_const && op == OP_AND && const_byte(src, i) == 0xFF)
            return;
        load_w(src, i);
        insn(op == OP_AND ? "andwf" : op == OP_OR ? "iorwf" : "xorwf", "indf,f");
        return;
    }
    if (i == 0) {
        load_w(src, 0);
        insn(op == OP_SUB ? "subwf" : "addwf", "indf,f");
        return;
    }
    if (src.is_const) {   // (a difference by a constant is a sum by its negation)
        uint32_t k = const_byte(src, i);
        if (k == 0xFF) {   // W = 255 and the carry add 256: the byte stays, the carry with it
            insn("movlw", "255");
            insn("btfss", "status,0");
            insn("addwf", "indf,f");
        } else if (k == 0 && last) {
            insn("btfsc", "status,0");
            insn("incf", "indf,f");
        } else {
            insn("movlw", number(k));
            insn("btfsc", "status,0");
            insn("movlw", number(k + 1));
            insn("addwf", "indf,f");
        }
        return;
    }
    if (op == OP_SUB && i < src.size) {
        select_bank(src);
        insn("comf", byte_at(src, i) + ",w");
    } else {
        load_w(src, i);
        if (op == OP_SUB)
            insn("xorlw", "255");
    }
    // W + carry; W + 1 wrapping to 0 skips the add, which leaves the byte
    // and the carry as they should be
    insn("btfsc", "status,0");
    insn("addlw", "1");
    insn("btfss", "status,0");
    insn("addwf", "indf,f");
}

// *W op= R in place, a byte at a time through INDF (incf of FSR keeps the
// carry): no copy of the target out and back.
void operate_through(tree_node *node, int level)
{
    wide_operand r = operand_of(node, level, 'R');
    int op = compound_base((int)node->op);
    if (op == OP_SUB && r.is_const) {
        r.value = 0u - r.value;
        r.is_signed = false;
        op = OP_ADD;
    }
    uint32_t size = node_size(node->left);
    point_fsr(node->left->left);
    for (uint32_t i = 0; i < size; i++) {
        if (i)
            insn("incf", "fsr,f");
        operate_indf_byte(op, r, i, i + 1 == size);
    }
    fsr_in_use = false;
}

// A bit-field's byte, its offset, width and mask.
struct field_place {
    wide_operand byte;
    int offset;
    int width;
    uint32_t mask;   // the field's bits in place
};

field_place field_of(tree_node *field_node, tree_node *node, int level, char which)
{
    field_place f;
    f.byte = operand_of(node, level, which);
    f.byte.size = 1;
    f.offset = field_node->ext()->bitfield ? field_node->ext()->bitfield->bit_offset : 0;
    f.width = field_node->ext()->bitfield ? field_node->ext()->bitfield->bit_width : 8;
    f.mask = (((1u << f.width) - 1) << f.offset) & 0xFF;
    return f;
}

std::string bit_of(const field_place &f)
{
    return f.byte.base + "," + std::to_string(f.offset);
}

// W = the field, shifted down (through the scratch byte Y when it moves).
void read_field(tree_node *node, int level)
{
    field_place f = field_of(node, node, level, 'L');
    select_bank(f.byte);
    if (f.width == 1) {
        insn("movlw", "0");
        insn("btfsc", bit_of(f));
        insn("movlw", "1");
        return;
    }
    uint32_t low = (1u << f.width) - 1;
    int shift = f.offset;
    if (shift == 0) {
        insn("movf", f.byte.base + ",w");
    } else {
        insn(shift >= 4 ? "swapf" : "movf", f.byte.base + ",w");
        shift = shift >= 4 ? shift - 4 : shift;
        if (shift) {
            std::string y = operand_text(node, level, "~Y");
            bank_select(frame_bank);
            insn("movwf", y);
            for (int i = 0; i < shift; i++)   // the carry shifted in lies above the field
                insn("rrf", y + ",f");
            insn("movf", y + ",w");
        }
    }
    if (f.offset + f.width < 8 || f.offset)
        insn("andlw", number(low));
}

// The field = a constant, or W (through the scratch byte X): its byte's
// other bits kept.
void write_field(tree_node *node, int level)
{
    field_place f = field_of(node->left, node->left, top_level_of(node->left), 'L');
    tree_node *v = node->right;
    uint32_t low = (1u << f.width) - 1;
    if (v->op == OP_CONST) {
        uint32_t bits = (((uint32_t)v->value & low) << f.offset) & 0xFF;
        select_bank(f.byte);
        if (f.width == 1) {
            insn(bits ? "bsf" : "bcf", bit_of(f));
        } else if (f.mask == 0xFF) {
            insn("movlw", number(bits));
            insn("movwf", f.byte.base);
        } else {
            insn("movf", f.byte.base + ",w");
            insn("andlw", number(~f.mask));
            if (bits)
                insn("iorlw", number(bits));
            insn("movwf", f.byte.base);
        }
        return;
    }
    if (f.width == 1) {   // any value but 0 sets it; bit 0 of the value in C's conversion
        insn("andlw", "1");
        select_bank(f.byte);
        insn("bcf", bit_of(f));
        insn("btfss", "status,2");
        insn("bsf", bit_of(f));
        return;
    }
    // x ^= (x ^ v << offset) & mask: the bits shifted in below the field
    // fall outside the mask
    std::string x = operand_text(node, level, "~X");
    int shift = f.offset;
    if (shift) {
        bank_select(frame_bank);
        insn("movwf", x);
        if (shift >= 4) {
            insn("swapf", x + ",f");
            shift -= 4;
        }
        for (int i = 0; i < shift; i++)
            insn("rlf", x + ",f");
        insn("movf", x + ",w");
    }
    select_bank(f.byte);
    insn("xorwf", f.byte.base + ",w");
    insn("andlw", number(f.mask));
    insn("xorwf", f.byte.base + ",f");
}

// A call of a one-page dispatch table (stringdir, fptable) with the byte
// at `from` (a register of `bank`) in W: PCLATH takes the table's page
// first (the read of the byte leaves it alone), and the code's own page
// bits are set back after the call.
void call_table(const char *table, const std::string &from, int bank)
{
    if (chip.family == 1) {   // the table in page 0, which fcall selects
        bank_select(bank);
        insn("movf", from + ",w");
        insn(call_mnemonic(), table);
        return;
    }
    insn("movlw", std::string("high(") + table + ")");
    insn("movwf", "pclath");
    bank_select(bank);
    insn("movf", from + ",w");
    insn("call", table);
    if (page_set_back())
        insn("pagesel", "$");
}

// A read through a pointer that may hold either kind of address (its
// offset saved in the frame): the pointer's tag chooses the way, program
// memory first; false leads to the RAM way at `ram`.
void test_kind_tag(cg_symbol *tag, const std::string &ram)
{
    bank_select(bank_of_symbol(tag));
    insn("btfss", std::string(sym_asm_name(tag)) + ",0");
    insn("goto", ram);
}

// The RAM way of such a read: the saved offset into FSR, then `bytes` bytes
// through INDF, each handed to `put`.
void read_ram_way(tree_node *address, const std::string &offset, uint32_t bytes,
                  const std::function<void(uint32_t)> &put)
{
    bank_select(frame_bank);
    insn("movf", offset + ",w");
    point_fsr(address);
    for (uint32_t i = 0; i < bytes; i++) {
        if (i)
            insn("incf", "fsr,f");
        indf_ready();
        insn("movf", "indf,w");
        if (i + 1 == bytes)
            fsr_in_use = false;
        put(i);
    }
}

// L = bytes of program memory from the offset in W: each fetched by a call
// of the table's dispatcher, which jumps to the retlw at that offset of
// its page.
void read_rom(tree_node *node, int level)
{
    wide_operand l = operand_of(node, level, 'L');
    std::string offset = operand_text(node, level, "~X");
    bank_select(frame_bank);
    insn("movwf", offset);
    cg_symbol *tag = indirect_kind_tag(node->right->left);
    std::string table = rom_table_name(indirect_rom_page(node->right->left));
    std::string ram = tag ? new_label() : "", done = tag ? new_label() : "";
    if (tag)
        test_kind_tag(tag, ram);
    for (uint32_t i = 0; i < l.size; i++) {
        if (i) {
            bank_select(frame_bank);
            insn("incf", offset + ",f");
        }
        call_table(table.c_str(), offset, frame_bank);
        select_bank(l);
        insn("movwf", byte_at(l, i));
    }
    if (!tag)
        return;
    insn("goto", done);
    place_label(ram);
    read_ram_way(node->right->left, offset, l.size, [&](uint32_t i) {
        select_bank(l);
        insn("movwf", byte_at(l, i));
    });
    place_label(done);
}

// L = bytes of a constant table longer than a page from the offset in R (a
// temporary of the lowering's, free to change): the table's address is
// added to it, and each byte fetched by stringtab with the address's high
// byte in W and its low byte in FSR. stringtab leaves the bank bits alone.
// Instructions in a row, each its mnemonic and operands.
static void insn_rows(std::initializer_list<std::pair<const char *, std::string>> rows)
{
    for (const auto &r : rows)
        insn(r.first, r.second);
}

// On the 12-bit cores the table lies in blocks of 256 words, one to a
// page's first half: the offset's high byte is the block, its low byte the
// place in it. Each byte is read through the block's dispatcher (jmp_tab in
// page 0, which selects the block's page and jumps), a chain of compares on
// the high byte choosing the block: block 0 by the Z flag its load sets, the
// middle ones by xorlw, the last one falling through.
static void read_far_blocks(tree_node *node, int level)
{
    wide_operand l = operand_of(node, level, 'L');
    std::string at = operand_text(node, level, "~R");
    cg_symbol *table = far_read_object(node->right);
    unsigned blocks = far_block_count(table);
    far_block_read(table);
    auto fetch = [&](unsigned b) {
        insn_rows({{"movlw", "low(" + far_block_label(table, b) + ")"},
                   {"addwf", at + ",w"},
                   {"fcall", far_block_dispatcher(table, b)}});
    };
    for (uint32_t i = 0; i < l.size; i++) {
        bank_select(frame_bank);
        if (i)
            insn_rows({{"incf", at + ",f"}, {"btfsc", "status,2"}, {"incf", at + "+1,f"}});
        if (blocks == 1) {
            fetch(0);
        } else {
            std::vector<std::string> arms(blocks - 1);
            std::string done = new_label();
            insn("movf", at + "+1,w");
            for (unsigned b = 0; b + 1 < blocks; b++) {
                arms[b] = new_label();
                if (b)
                    insn("xorlw", number(b ^ (b > 1 ? b - 1 : 0)));
                insn_rows({{"btfsc", "status,2"}, {"goto", arms[b]}});
            }
            fetch(blocks - 1);
            for (unsigned b = 0; b + 1 < blocks; b++) {
                insn("goto", done);
                place_label(arms[b]);
                bank_select(frame_bank);
                fetch(b);
            }
            place_label(done);
        }
        select_bank(l);
        insn("movwf", byte_at(l, i));
    }
}

void read_far(tree_node *node, int level)
{
    if (chip.family == 1) {
        read_far_blocks(node, level);
        return;
    }
    wide_operand l = operand_of(node, level, 'L');
    std::string at = operand_text(node, level, "~R");
    std::string table = sym_asm_name(far_read_object(node->right));
    far_reads_made = true;
    bank_select(frame_bank);
    insn_rows({{"movlw", "low(" + table + ")"}, {"addwf", at + ",f"}, {"movlw", "high(" + table + ")"},
               {"btfsc", "status,0"}, {"addlw", "1"}, {"addwf", at + "+1,f"}});
    for (uint32_t i = 0; i < l.size; i++) {
        bank_select(frame_bank);
        if (i)
            insn_rows({{"incf", at + ",f"}, {"btfsc", "status,2"}, {"incf", at + "+1,f"}});
        // (PCLATH lies in every bank)
        insn_rows({{"movlw", "high(stringtab)"}, {"movwf", "pclath"}, {"movf", at + ",w"}, {"movwf", "fsr"},
                   {"movf", at + "+1,w"}, {"call", "stringtab"}});
        if (page_set_back())
            insn("pagesel", "$");
        select_bank(l);
        insn("movwf", byte_at(l, i));
    }
}

// Through a two-byte pointer. Its high byte's bit 7 set: a RAM address,
// the low byte into FSR and bit 0 into IRP; clear: the full address of a
// retlw in program memory. A read calls ptrread with the high byte in W
// and the low byte in FSR, which jumps to the retlw or reads INDF; a write
// reaches RAM alone (constant data cannot be written).
static wide_operand wide_address(tree_node *node, int level, tree_node *deref, const char *which)
{
    wide_operand a;
    a.base = operand_text(node, level, which);
    a.bank = bank_of_operand_node(deref->left, top_level_of(deref->left));
    a.size = 2;
    return a;
}

// L = *R, R a two-byte pointer (a temporary of the lowering's when L has
// more than a byte: it is stepped).
// On the 12-bit cores FSR holds the whole RAM address (the bank in bits 5
// and 6): RAM is read in line. Program memory is read by ptrread in page 0,
// with the low byte in W and FSR at the pointer's high byte, whose bits 1
// and 2 are the page of the retlw (a computed jump reaches the first half of
// a page, where every table lies); it uses one level of the stack, as any
// table read.
static void read_wide12(const wide_operand &l, const wide_operand &a)
{
    for (uint32_t i = 0; i < l.size; i++) {
        select_bank(a);
        if (i)
            insn_rows({{"incf", a.base + ",f"}, {"btfsc", "status,2"}, {"incf", a.base + "+1,f"}});
        std::string rom = new_label(), done = new_label();
        insn_rows({{"btfss", a.base + "+1,7"}, {"goto", rom}, {"movf", a.base + ",w"}, {"movwf", "fsr"},
                   {"movf", "indf,w"}, {"goto", done}});
        place_label(rom);
        // (FSR at the high byte selects the pointer's own bank)
        insn_rows({{"movlw", a.base + "+1"}, {"movwf", "fsr"}, {"movf", a.base + ",w"}, {call_mnemonic(), "ptrread"}});
        place_label(done);
        fsr_in_use = false;
        select_bank(l);
        insn("movwf", byte_at(l, i));
    }
}

void read_wide(tree_node *node, int level)
{
    wide_operand l = operand_of(node, level, 'L');
    wide_operand a = wide_address(node, level, node->right, "~R");
    wide_reads_made = true;
    if (chip.family == 1) {
        read_wide12(l, a);
        return;
    }
    for (uint32_t i = 0; i < l.size; i++) {
        select_bank(a);
        if (i)
            insn_rows({{"incf", a.base + ",f"}, {"btfsc", "status,2"}, {"incf", a.base + "+1,f"}});
        insn_rows({{"movlw", "high(ptrread)"}, {"movwf", "pclath"}});
        select_bank(a);
        insn_rows({{"movf", a.base + ",w"}, {"movwf", "fsr"}, {"movf", a.base + "+1,w"}, {"call", "ptrread"}});
        if (page_set_back())
            insn("pagesel", "$");
        irp_forget();
        select_bank(l);
        insn("movwf", byte_at(l, i));
    }
}

// *L = R, L a two-byte pointer to RAM (R a variable or a constant).
void write_wide(tree_node *node, int level)
{
    wide_operand r = operand_of(node, level, 'R');
    wide_operand a = wide_address(node, level, node->left, "~L");
    r.size = node_size(node->left);
    select_bank(a);
    if (chip.family == 1) {   // the low byte is the whole address; loads of R select their banks
        insn_rows({{"movf", a.base + ",w"}, {"movwf", "fsr"}});
        fsr_pointed(BANK_NONE, -1);
        for (uint32_t i = 0; i < r.size; i++) {
            if (i)
                insn("incf", "fsr,f");
            bool zero = r.is_const && r.address.empty() && const_byte(r, i) == 0;
            if (!zero)
                load_w(r, i);
            indf_ready();
            insn(zero ? "clrf" : "movwf", "indf");
        }
        fsr_in_use = false;
        return;
    }
    insn_rows({{"movf", a.base + ",w"}, {"movwf", "fsr"}, {"bcf", "status,7"}, {"btfsc", a.base + "+1,0"},
               {"bsf", "status,7"}});
    irp_forget();
    for (uint32_t i = 0; i < r.size; i++) {
        if (i)
            insn("incf", "fsr,f");
        if (r.is_const && r.address.empty() && const_byte(r, i) == 0) {
            insn("clrf", "indf");
            continue;
        }
        load_w(r, i);
        insn("movwf", "indf");
    }
}

// *L = *R for objects of any size: the pointers (temporaries the lowering
// made, free to move) step through both, a byte at a time through Y.
void copy_between(tree_node *node, int level)
{
    wide_operand dst = operand_of(node, level, 'L'), src = operand_of(node, level, 'R');
    std::string count = operand_text(node, level, "~X"), value = operand_text(node, level, "~Y");
    uint32_t size = node_size(node->left);
    bank_select(frame_bank);
    insn("movlw", number(size));
    insn("movwf", count);
    std::string loop = new_label();
    place_label(loop);
    select_bank(src);
    insn("movf", src.base + ",w");
    point_fsr(node->right->left);
    insn("movf", "indf,w");
    fsr_in_use = false;
    bank_select(frame_bank);
    insn("movwf", value);
    select_bank(dst);
    insn("movf", dst.base + ",w");
    point_fsr(node->left->left);
    bank_select(frame_bank);
    insn("movf", value + ",w");
    indf_ready();
    insn("movwf", "indf");
    fsr_in_use = false;
    select_bank(src);
    insn("incf", src.base + ",f");
    select_bank(dst);
    insn("incf", dst.base + ",f");
    bank_select(frame_bank);
    insn("decfsz", count + ",f");
    insn("goto", loop);
}

wide_operand value_block(cg_symbol *f, uint32_t size, bool is_signed)
{
    wide_operand o;
    o.base = std::string("?") + sym_asm_name(f);
    o.bank = frame_bank_of(f);
    o.size = size;
    o.is_signed = is_signed;
    return o;
}

} // namespace wide_code

bool wide_reads_made;

bool is_wide_deref(tree_node *d)
{
    return wide_pointers && d && d->op == OP_DEREF && d->left && node_size(d->left) == 2 &&
           type_is(d->left->type, TY_POINTER) && !type_is(d->type, TY_FUNCTION);
}
