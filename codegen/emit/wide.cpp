// Integers of two to four bytes: the emitter escapes the wide patterns call.
//
// Every wide value lives in data memory (a variable, or a temporary of the
// frame) and is worked on a byte at a time through W, least significant
// byte first. Carries pass from byte to byte in the carry bit; the idiom
//
//     movf  src,w           ; or movlw k
//     btfsc status,0
//     addlw 1               ; W + carry (overflows to 0 with the carry set)
//     btfss status,0
//     addwf dst,f           ; skipped when W + carry was 256: dst stays
//
// adds a byte and the incoming carry and leaves the outgoing one, with no
// bank selection between a skip and the instruction it skips (the bank of
// dst is selected before the first test). Subtraction adds the complement
// with the carry set, which is the hardware's own no-borrow convention.
//
// Comparisons go from the most significant byte down and stop at the first
// that differs; signed order is unsigned order with each top byte's sign
// bit flipped.
//
// Shifts and rotations are shifts.cpp's, accesses through pointers and to
// constant data access.cpp's, delays delay.cpp's; the escape numbers of
// them all are dispatched here (wide_escape).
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

// Whether byte i (past the operand's own bytes) copies its sign bit.
static bool sign_byte(const wide_operand &o, uint32_t i)
{
    return o.is_signed && (!o.sign_bytes || i < o.sign_bytes);
}

bool is_signed_node(tree_node *n)
{
    type_desc *t = n ? type_unqualify(n->type) : nullptr;
    return t && (t->kind == TY_BASIC || t->kind == TY_ENUM) && t->arith == AR_SIGNED;
}

int top_level_of(tree_node *n)
{
    return n && n->m()->level_count ? n->m()->level_count - 1 : 0;
}

// The operand of the node (whose operator record is at the level) that the
// letter names: L or R, or X, the scratch temporary that holds the node's
// own value.
wide_operand operand_of(tree_node *node, int level, char which)
{
    wide_operand o;
    if (which == 'X') {
        o.base = operand_text(node, level, "~X");
        o.bank = frame_bank;
        o.size = node_size(node);
        o.is_signed = is_signed_node(node);
        return o;
    }
    tree_node *t = which == 'L' ? node->left : node->right;
    int lv = top_level_of(t);
    o.size = node_size(t);
    o.is_signed = is_signed_node(t);
    if (t->op == OP_CONST) {
        o.is_const = true;
        uint32_t v = (uint32_t)t->value;
        if (o.size && o.size < 4) {   // the constant as its type extends it
            uint32_t bits = 8 * o.size;
            v &= (1u << bits) - 1;
            if (o.is_signed && (v >> (bits - 1)) & 1)
                v |= ~0u << bits;
        }
        o.value = v;
        return o;
    }
    o.base = operand_text(node, level, which == 'L' ? "~L" : "~R");
    if (t->op == OP_ADDR) {   // low(x): a constant the linker fills in
        o.is_const = true;
        o.address = o.base;
        o.base.clear();
        cg_symbol *s = t->left && t->left->op == OP_ID ? t->left->sym : nullptr;
        o.ram_address = wide_pointers && s && !sym_is_function(s) && !is_rom_object(s);
        o.half = o.ram_address ? indirect_address_half(s) : 0;
        return o;
    }
    o.bank = bank_of_operand_node(t, lv);
    // a narrower variable read where it lies, widened with zeros: its own
    // bytes (load_w makes up the rest)
    const pattern_record *rec = t->op == OP_CONV ? pattern_at((uint32_t)t->m()->pattern[lv]) : nullptr;
    if (rec && rec->op == OP_CONV && (rec->flags & PK_MASK) == PK_nocode && t->left && node_size(t->left) < o.size) {
        if (is_signed_node(t->left) && !is_signed_node(t))
            o.sign_bytes = o.size;
        o.size = node_size(t->left);
        o.is_signed = is_signed_node(t->left);
        o.bank = bank_of_operand_node(t->left, top_level_of(t->left));
    }
    return o;
}

// The address text of byte i of a memory operand.
std::string byte_at(const wide_operand &o, uint32_t i)
{
    return i ? o.base + "+" + std::to_string(i) : o.base;
}

void insn(const char *mnemonic, const std::string &operands)
{
    if (operands.empty())
        out_printf("%s\n\t", mnemonic);
    else
        out_printf("%s\t%s\n\t", mnemonic, operands.c_str());
}

void select_bank(const wide_operand &o)
{
    if (!o.is_const)
        bank_select(o.bank);
}

std::string number(uint32_t byte)
{
    return std::to_string(byte & 0xFF);
}

// A label inside the escape's code: its own name, and the bank bits
// unknown after it (it is reached from more than one place).
std::string new_label()
{
    return "lw" + std::to_string(new_label_number());
}

void place_label(const std::string &name)
{
    out_printf("%s:\n\t", name.c_str());
    bank_forget();
}

// Byte i of an operand as a constant, when it is one (past its size: its
// extension).
uint32_t const_byte(const wide_operand &o, uint32_t i)
{
    if (i < 4)
        return (o.value >> (8 * i)) & 0xFF;
    return (o.value >> 31) ? 0xFF : 0;
}

// Byte i of an operand into W. Past the operand's size: its extension
// (zero, or copies of the sign bit). Only Z changes; the carry is kept.
void load_w(const wide_operand &o, uint32_t i)
{
    if (!o.address.empty() && wide_pointers && o.size == 2) {   // the full address
        std::string text = i == 0 ? "low(" + o.address + ")" : i == 1 ? "high(" + o.address + ")" : "0";
        insn("movlw", i == 1 && o.ram_address ? text + "+" + std::to_string(128 + o.half) : text);
        return;
    }
    if (!o.address.empty()) {
        insn("movlw", i ? std::string("0") : o.address);
        return;
    }
    if (o.is_const) {
        insn("movlw", number(const_byte(o, i)));
        return;
    }
    select_bank(o);
    if (i < o.size) {
        insn("movf", byte_at(o, i) + ",w");
        return;
    }
    insn("movlw", "0");
    if (sign_byte(o, i)) {
        insn("btfsc", byte_at(o, o.size - 1) + ",7");
        insn("movlw", "255");
    }
}

// Whether byte i of an operand is 0 whatever its value: a constant's, or
// past the bytes of a variable widened with zeros.
bool zero_byte(const wide_operand &o, uint32_t i)
{
    if (!o.address.empty())
        return false;
    if (o.is_const)
        return const_byte(o, i) == 0;
    return i >= o.size && !sign_byte(o, i);
}

// Whether two memory operands start at the same byte (a frame object's
// text names its offset, +0 too; the value's place names none).
bool same_place(const wide_operand &a, const wide_operand &b)
{
    auto bare = [](const std::string &t) {
        return t.size() > 2 && t.compare(t.size() - 2, 2, "+0") == 0 ? t.substr(0, t.size() - 2) : t;
    };
    return !a.is_const && !b.is_const && !a.base.empty() && bare(a.base) == bare(b.base);
}

// dst = src over dst's bytes, src extended or cut to them.
void copy_into(const wide_operand &dst, const wide_operand &src)
{
    // the same variable: only its extension past the bytes src has
    uint32_t first = same_place(src, dst) ? src.size : 0;
    for (uint32_t i = first; i < dst.size; i++) {
        if (zero_byte(src, i)) {
            select_bank(dst);
            insn("clrf", byte_at(dst, i));
            continue;
        }
        load_w(src, i);
        select_bank(dst);
        insn("movwf", byte_at(dst, i));
    }
}

// Whether byte i of src is a register that the bank selected for dst
// reaches too (src + 1 can then be read after a skip).
bool file_beside(const wide_operand &src, const wide_operand &dst, uint32_t i)
{
    return !src.is_const && i < src.size && (src.bank < 0 || dst.bank < 0 || src.bank == dst.bank);
}

// dst[i] += k + carry, the carry out left: W = k, or k + 1 with the carry
// (k = 255 with the carry adds 256: the byte stays and the carry with it).
void add_constant_with_carry(const wide_operand &dst, uint32_t i, uint32_t k, bool last)
{
    select_bank(dst);
    if (k == 0xFF) {
        insn("movlw", "255");
        insn("btfss", "status,0");
        insn("addwf", byte_at(dst, i) + ",f");
        return;
    }
    if (k == 0 && last) {   // no carry out wanted
        insn("btfsc", "status,0");
        insn("incf", byte_at(dst, i) + ",f");
        return;
    }
    insn("movlw", number(k));
    insn("btfsc", "status,0");
    insn("movlw", number(k + 1));
    insn("addwf", byte_at(dst, i) + ",f");
}

// dst[i] += W + carry without addlw (the 12-bit core): the carry added to
// dst first; when that wraps dst to 0 the sum is W and the carry stays
// set. For the last byte no carry out is wanted.
void add_w_with_carry(const wide_operand &dst, uint32_t i, bool last)
{
    select_bank(dst);
    std::string d = byte_at(dst, i);
    insn("btfsc", "status,0");
    if (last) {
        insn("incf", d + ",f");
        insn("addwf", d + ",f");
        return;
    }
    std::string add = new_label(), done = new_label();
    insn("incfsz", d + ",f");
    insn("goto", add);
    insn("movwf", d);
    insn("goto", done);
    out_printf("%s:\n\t", add.c_str());
    insn("addwf", d + ",f");
    out_printf("%s:\n\t", done.c_str());
}

// Whether src adds nothing but the carry to bytes first.. of dst: its
// bytes there are zeros.
bool carry_alone_from(const wide_operand &src, uint32_t first, uint32_t size)
{
    for (uint32_t i = first; i < size; i++)
        if (!zero_byte(src, i))
            return false;
    return true;
}

// The carry counted into bytes first.. of dst: nothing without it, else
// each byte counted up while the one below wrapped to 0 (Z). No bank
// selection between the jump and its label, so the bits are those the
// jump left.
void carry_through(const wide_operand &dst, uint32_t first)
{
    std::string done = new_label();
    select_bank(dst);
    insn("btfss", "status,0");
    insn("goto", done);
    for (uint32_t i = first; i < dst.size; i++) {
        if (i > first)
            insn("btfsc", "status,2");
        insn("incf", byte_at(dst, i) + ",f");
    }
    out_printf("%s:\n\t", done.c_str());
}

// dst += src, bytes from the first a constant does not leave as they are.
void add_into(const wide_operand &dst, const wide_operand &src)
{
    if (src.is_const && (src.value & (dst.size >= 4 ? ~0u : (1u << (8 * dst.size)) - 1)) == 1) {
        // one more: the next byte counts on while a byte wraps to 0
        select_bank(dst);
        for (uint32_t i = 0; i < dst.size; i++) {
            if (i)
                insn("btfsc", "status,2");
            insn("incf", byte_at(dst, i) + ",f");
        }
        return;
    }
    uint32_t first = 0;
    if (src.is_const)
        while (first < dst.size && const_byte(src, first) == 0)
            first++;
    for (uint32_t i = first; i < dst.size; i++) {
        bool last = i + 1 == dst.size;
        if (i == first) {
            load_w(src, i);
            select_bank(dst);
            insn("addwf", byte_at(dst, i) + ",f");
        } else if (carry_alone_from(src, i, dst.size) && dst.size - i >= 2) {
            carry_through(dst, i);
            return;
        } else if (src.is_const) {
            add_constant_with_carry(dst, i, src.address.empty() ? const_byte(src, i) : 0, last);
        } else if (zero_byte(src, i)) {   // the carry alone
            add_constant_with_carry(dst, i, 0, last);
        } else if (file_beside(src, dst, i)) {
            // W = src, or src + 1 with the carry; src + 1 wrapping to 0
            // skips the add, which leaves dst and the carry as they should be
            load_w(src, i);
            select_bank(dst);
            insn("btfsc", "status,0");
            insn("incfsz", byte_at(src, i) + ",w");
            insn("addwf", byte_at(dst, i) + ",f");
        } else if (chip.family != 1) {
            load_w(src, i);
            select_bank(dst);
            insn("btfsc", "status,0");
            insn("addlw", "1");
            insn("btfss", "status,0");
            insn("addwf", byte_at(dst, i) + ",f");
        } else {
            load_w(src, i);
            add_w_with_carry(dst, i, last);
        }
    }
}

// dst -= src: the complement added with the carry in (byte 0 by subwf,
// which leaves the carry set when nothing is borrowed).
void subtract_into(const wide_operand &dst, const wide_operand &src)
{
    if (src.is_const) {
        wide_operand neg = src;
        neg.value = 0u - src.value;
        neg.is_signed = false;
        add_into(dst, neg);
        return;
    }
    for (uint32_t i = 0; i < dst.size; i++) {
        if (i == 0) {
            load_w(src, 0);
            select_bank(dst);
            insn("subwf", byte_at(dst, 0) + ",f");
            continue;
        }
        if (zero_byte(src, i)) {   // 0 less the borrow: 255 plus the carry
            add_constant_with_carry(dst, i, 0xFF, i + 1 == dst.size);
            continue;
        }
        if (file_beside(src, dst, i)) {
            // W = src, or src + 1 with a borrow (carry clear); src + 1
            // wrapping to 0 skips the subtraction, the borrow kept
            load_w(src, i);
            select_bank(dst);
            insn("btfss", "status,0");
            insn("incfsz", byte_at(src, i) + ",w");
            insn("subwf", byte_at(dst, i) + ",f");
            continue;
        }
        if (i < src.size) {
            select_bank(src);
            insn("comf", byte_at(src, i) + ",w");
        } else {
            load_w(src, i);
            insn("xorlw", "255");
        }
        if (chip.family == 1) {
            add_w_with_carry(dst, i, i + 1 == dst.size);
            continue;
        }
        select_bank(dst);
        insn("btfsc", "status,0");
        insn("addlw", "1");
        insn("btfss", "status,0");
        insn("addwf", byte_at(dst, i) + ",f");
    }
}

// dst &= src, dst |= src, dst ^= src
void logic_into(const wide_operand &dst, const wide_operand &src, int op)
{
    const char *f = op == OP_AND ? "andwf" : op == OP_OR ? "iorwf" : "xorwf";
    for (uint32_t i = 0; i < dst.size; i++) {
        if (src.is_const) {
            uint32_t k = const_byte(src, i);
            if ((op == OP_AND && k == 0xFF) || (op != OP_AND && k == 0))
                continue;   // leaves the byte as it is
            select_bank(dst);
            if (op == OP_AND && k == 0) {
                insn("clrf", byte_at(dst, i));
                continue;
            }
            if (op == OP_XOR && k == 0xFF) {
                insn("comf", byte_at(dst, i) + ",f");
                continue;
            }
            uint32_t bit = op == OP_OR ? k : op == OP_AND ? ~k & 0xFF : 0;
            if (bit && !(bit & (bit - 1))) {   // one bit set or cleared
                insn(op == OP_OR ? "bsf" : "bcf", byte_at(dst, i) + "," + std::to_string(__builtin_ctz(bit)));
                continue;
            }
            insn("movlw", number(k));
            insn(f, byte_at(dst, i) + ",f");
            continue;
        }
        if (zero_byte(src, i)) {   // | 0 and ^ 0 leave the byte, & 0 clears it
            if (op == OP_AND) {
                select_bank(dst);
                insn("clrf", byte_at(dst, i));
            }
            continue;
        }
        load_w(src, i);
        select_bank(dst);
        insn(f, byte_at(dst, i) + ",f");
    }
}

// dst = src op k, k a constant: bytes that k clears or sets whole are
// written without reading src.
void logic_copy(const wide_operand &dst, const wide_operand &src, const wide_operand &k, int op)
{
    const char *lw = op == OP_AND ? "andlw" : op == OP_OR ? "iorlw" : "xorlw";
    for (uint32_t i = 0; i < dst.size; i++) {
        uint32_t b = const_byte(k, i);
        if (op == OP_AND && b == 0) {
            select_bank(dst);
            insn("clrf", byte_at(dst, i));
            continue;
        }
        if (op == OP_OR && b == 0xFF) {
            insn("movlw", "255");
        } else {
            load_w(src, i);
            if (!((op == OP_AND && b == 0xFF) || (op != OP_AND && b == 0)))
                insn(lw, number(b));
        }
        select_bank(dst);
        insn("movwf", byte_at(dst, i));
    }
}

void complement_in_place(const wide_operand &dst)
{
    select_bank(dst);
    for (uint32_t i = 0; i < dst.size; i++)
        insn("comf", byte_at(dst, i) + ",f");
}

// dst = -dst: the complement plus one, the one carried while a byte wraps.
void negate_in_place(const wide_operand &dst)
{
    complement_in_place(dst);
    for (uint32_t i = 0; i < dst.size; i++) {
        if (i)
            insn("btfsc", "status,2");
        insn("incf", byte_at(dst, i) + ",f");
    }
}

// The node's operation applied to dst in place, src its right operand (a
// shift count not constant: in W, or in the counter when `stored`).
void operate(tree_node *node, int level, int op, const wide_operand &dst, const wide_operand &src,
             bool stored = false)
{
    switch (op) {
    case OP_ADD: add_into(dst, src); break;
    case OP_SUB: subtract_into(dst, src); break;
    case OP_AND: case OP_OR: case OP_XOR: logic_into(dst, src, op); break;
    case OP_SHL: case OP_SHR: {
        bool left = op == OP_SHL, sign = !left && dst.is_signed;
        if (src.is_const) {
            shift_by_constant(dst, src.value & 0xFF, left, sign);
        } else {
            wide_operand counter;
            counter.base = operand_text(node, level, "~Y");
            counter.bank = frame_bank;
            counter.size = 1;
            shift_by_w(dst, counter, left, sign, stored);
        }
        break;
    }
    case OP_DIV: case OP_MOD:   // of a signed value by a power of two (the patterns take no other)
        if (!src.is_const || !dst.is_signed || dst.size < 2 || src.value < 2 || (src.value & (src.value - 1)) ||
            src.value >= (1u << (8 * dst.size - 1)) || (op == OP_MOD && src.value > 128)) {
            msg_report(712);
            break;
        }
        if (op == OP_DIV)
            divide_by_power_of_two(dst, (uint32_t)__builtin_ctz(src.value));
        else
            remainder_by_power_of_two(dst, (uint32_t)__builtin_ctz(src.value));
        break;
    case OP_ROTL: case OP_ROTR:
        if (!src.is_const) {
            msg_report(712);
            break;
        }
        rotate_by_constant(dst, (uint32_t)src.value & 0xFF, op == OP_ROTL);
        break;
    default: msg_report(712); break;
    }
}

int compound_base(int op)
{
    switch (op) {
    case OP_ASG_ADD: return OP_ADD;
    case OP_ASG_SUB: return OP_SUB;
    case OP_ASG_AND: return OP_AND;
    case OP_ASG_OR: return OP_OR;
    case OP_ASG_XOR: return OP_XOR;
    case OP_ASG_SHL: return OP_SHL;
    case OP_ASG_SHR: return OP_SHR;
    case OP_ASG_DIV: return OP_DIV;
    case OP_ASG_MOD: return OP_MOD;
    case OP_ROTL: return OP_ROTL;   // (a rotation is made in place only)
    case OP_ROTR: return OP_ROTR;
    default: return -1;
    }
}

// X = value of the node: L op R, -L, ~L, L's old value (L++ and L--).
void value_into_scratch(tree_node *node, int level)
{
    wide_operand x = operand_of(node, level, 'X');
    wide_operand l = operand_of(node, level, 'L');
    bool count_in_w = (node->op == OP_SHL || node->op == OP_SHR) && !operand_of(node, level, 'R').is_const;
    if (count_in_w) {   // the count goes to its counter before W carries the copy
        bank_select(frame_bank);
        insn("movwf", operand_text(node, level, "~Y"));
    }
    if ((node->op == OP_AND || node->op == OP_OR || node->op == OP_XOR) && !l.is_const) {
        wide_operand r = operand_of(node, level, 'R');
        if (r.is_const) {   // each byte of l with its byte of the constant, on its way to X
            logic_copy(x, l, r, (int)node->op);
            return;
        }
    }
    copy_into(x, l);
    switch (node->op) {
    case OP_NEG: negate_in_place(x); return;
    case OP_COMPL: complement_in_place(x); return;
    case OP_POSTINC: case OP_POSTDEC: {
        wide_operand r = operand_of(node, level, 'R');
        if (node->op == OP_POSTINC)
            add_into(l, r);
        else
            subtract_into(l, r);
        return;
    }
    default: break;
    }
    operate(node, level, (int)node->op, x, operand_of(node, level, 'R'), count_in_w);
}

// L = R, L op= R.
void into_left(tree_node *node, int level)
{
    wide_operand l = operand_of(node, level, 'L');
    wide_operand r = operand_of(node, level, 'R');
    if (node->op == OP_ASSIGN) {
        copy_into(l, r);
        return;
    }
    operate(node, level, compound_base((int)node->op), l, r);
}

// W (a byte of one side) into the node's scratch, byte i of o into W (its
// sign bit flipped when `flip`), then `mnemonic` scratch,w: the two bytes
// combined in memory.
void through_scratch(tree_node *node, int level, const wide_operand &o, uint32_t i, bool flip,
                     const char *mnemonic)
{
    wide_operand t = operand_of(node, level, 'X');
    select_bank(t);
    insn("movwf", t.base);
    load_w(o, i);
    if (flip)
        insn("xorlw", "128");
    select_bank(t);
    insn(mnemonic, t.base + ",w");
}

// Below the lowest byte: on to `done` when the bytes just compared differ
// (Z clear), the flags then deciding. True when the jump was written.
bool on_difference(const std::string &done, uint32_t i)
{
    if (!i)
        return false;
    insn("btfss", "status,2");
    insn("goto", done);
    return true;
}

// The flags of a comparison: Z for == and != (set when equal); for the
// order, the carry set when a >= b, with a = L, b = R for < and >=, and
// a = R, b = L for <= and > (so that > is "not R >= L").
void compare(tree_node *node, int level)
{
    wide_operand l = operand_of(node, level, 'L');
    wide_operand r = operand_of(node, level, 'R');
    // (an operand read where it lies may have fewer bytes than the
    // comparison's type: its extension makes up the rest)
    uint32_t size = std::max(node_size(node->left), node_size(node->right));
    std::string done = new_label();
    bool jumped = false;
    if (node->op == OP_EQ || node->op == OP_NE) {
        if (l.is_const)
            std::swap(l, r);
        if (r.is_const && r.value == 0 && !l.is_const) {
            load_w(l, 0);
            for (uint32_t i = 1; i < l.size; i++) {
                select_bank(l);
                insn("iorwf", byte_at(l, i) + ",w");
            }
            return;
        }
        for (uint32_t i = size; i-- > 0;) {
            load_w(l, i);
            if (r.is_const) {
                insn("xorlw", number(const_byte(r, i)));
            } else if (i < r.size) {
                select_bank(r);
                insn("xorwf", byte_at(r, i) + ",w");
            } else {   // an extension byte: into the scratch, then compared
                through_scratch(node, level, r, i, false, "xorwf");
            }
            jumped |= on_difference(done, i);
        }
        if (jumped)
            place_label(done);
        return;
    }
    bool swap = node->op == OP_LE || node->op == OP_GT;
    const wide_operand &a = swap ? r : l, &b = swap ? l : r;
    bool sign = is_signed_node(node->left);
    // x < 0, x >= 0 of a signed x: its sign bit alone (127 - top byte leaves
    // the carry set when bit 7 is clear)
    if (sign && !swap && r.is_const && r.value == 0 && !l.is_const && chip.family != 1) {
        load_w(l, size - 1);
        insn("sublw", "127");
        return;
    }
    for (uint32_t i = size; i-- > 0;) {
        if (sign && i == size - 1) {   // the top bytes with their sign bits flipped
            load_w(a, i);
            insn("xorlw", "128");
            through_scratch(node, level, b, i, true, "subwf");
        } else if (a.is_const && chip.family == 1) {   // no sublw: k - b through the scratch
            load_w(a, i);
            through_scratch(node, level, b, i, false, "subwf");
        } else if (a.is_const) {
            load_w(b, i);
            insn("sublw", number(const_byte(a, i)));
        } else if (i < a.size) {
            load_w(b, i);
            select_bank(a);
            insn("subwf", byte_at(a, i) + ",w");
        } else {   // an extension byte of a: into the scratch first
            load_w(a, i);
            through_scratch(node, level, b, i, false, "subwf");
        }
        jumped |= on_difference(done, i);
    }
    if (jumped)
        place_label(done);
}

// dst = W widened, W a byte of the type of `from`: stored, then the
// extension (zeros cleared, copies of the sign bit made from the stored
// byte).
// A one-byte RAM pointer in W widened into dst's two bytes: the low byte
// as it is, the high byte the two-byte form of a RAM address in the half
// its targets lie in (bit 7 set, the half in bit 0); null stays null (no
// object lies at a bank's first address, INDF's).
static void widen_narrow_pointer(const wide_operand &dst, tree_node *from)
{
    unsigned high = 0x80 | (unsigned)indirect_pointer_half(from);
    select_bank(dst);
    insn("movwf", dst.base);
    insn("movf", dst.base + ",f");
    insn("movlw", number(high));
    insn("btfsc", "status,2");
    insn("movlw", "0");
    insn("movwf", byte_at(dst, 1));
}

void widen_w(const wide_operand &dst, tree_node *from)
{
    if (type_is_narrow_pointer(from->type) && dst.size == 2) {
        widen_narrow_pointer(dst, from);
        return;
    }
    wide_operand w0 = dst;
    select_bank(dst);
    insn("movwf", dst.base);
    w0.size = 1;
    w0.is_signed = is_signed_node(from);
    w0.sign_bytes = 0;
    copy_into(dst, w0);   // the same place: its extension alone
}

// Conversions: a wide value to a byte in W, a byte in W widened into X,
// a wide value widened or cut into X.
void convert(tree_node *node, int level)
{
    tree_node *from = node->left;
    if (node_size(node) == 1) {
        load_w(operand_of(node, level, 'L'), 0);
        return;
    }
    wide_operand x = operand_of(node, level, 'X');
    if (node_size(from) == 1) {
        widen_w(x, from);
        return;
    }
    copy_into(x, operand_of(node, level, 'L'));
}

// L = W widened (the right operand a conversion of W): stored in L itself,
// its bytes as many as the conversion makes.
void widen_w_into_left(tree_node *node, int level)
{
    wide_operand l = operand_of(node, level, 'L');
    l.size = node_size(node->right);
    l.is_signed = is_signed_node(node->right);
    widen_w(l, node->right->left);
}

} // namespace wide_code

using namespace wide_code;

static int wide_escape_code(int n, tree_node *node, int level);

// A byte switch through a table of gotos, on the 14-bit cores: W = high
// value - v counts down from the highest case (v below the lowest wraps
// past the table's end, as v above the highest borrows), so one sublw is
// the unsigned range test (v - lowest) < count, and the table runs from
// the highest value to the lowest. PCLATH takes the table's page first,
// plus the carry when the index passes a 256-word boundary; the table lies
// in the function's own code page, so the gotos in it reach their labels.
// A value already tested against the range (the low byte of a wider one
// less its lowest case) skips the test. False (nothing written) when the
// cases do not fit a table.
// On the 12-bit cores the table lies in jmp_tab, in the first half of
// page 0 (a computed jump clears bit 8 of the address): a long jump per
// value from the lowest case up, entered by a long jump with the index
// (tested against the range already) times a long jump's words in W.
static bool jump_table12(const wide_operand &v, const std::vector<tree_node *> &cases, tree_node *fallback)
{
    unsigned jump = long_jump_words();
    uint32_t count = 0;
    for (tree_node *item : cases)
        count = std::max(count, (uint32_t)(item->left->value & 0xFF) + 1);
    if (v.is_const || count * jump > 256)
        return false;
    std::vector<std::string> targets(count, "l" + std::to_string(fallback->value));
    for (tree_node *item : cases)
        targets[item->left->value & 0xFF] = "l" + std::to_string(item->right->value);
    std::string table = new_label();
    load_w(v, 0);
    for (unsigned i = 1; i < jump; i++)
        insn("addwf", byte_at(v, 0) + ",w");
    insn(jump_mnemonic(), table);
    std::string text = table + ":\n\taddwf\tpcl,f\n";
    for (const std::string &t : targets)
        text += std::string("\t") + jump_mnemonic() + "\t" + t + "\n";
    add_low_page_table(text);
    return true;
}

static bool jump_table(const wide_operand &v, const std::vector<tree_node *> &cases, tree_node *fallback,
                       bool in_range)
{
    if (chip.family == 1 && in_range && !cases.empty() && fallback)
        return jump_table12(v, cases, fallback);
    if (chip.family != 2 || cases.empty() || !fallback)
        return false;
    auto value_of = [&](tree_node *item) -> int {
        int x = (int)(item->left->value & 0xFF);
        return v.is_signed && x >= 128 ? x - 256 : x;
    };
    int low = value_of(cases[0]), high = low;
    for (tree_node *item : cases) {
        low = std::min(low, value_of(item));
        high = std::max(high, value_of(item));
    }
    int count = high - low + 1;
    std::vector<std::string> targets((size_t)count, "l" + std::to_string(fallback->value));
    for (tree_node *item : cases)
        targets[(size_t)(high - value_of(item))] = "l" + std::to_string(item->right->value);
    std::string table = new_label();
    insn("movlw", "high(" + table + ")");
    insn("movwf", "pclath");
    load_w(v, 0);
    if (low & 0xFF)
        insn("addlw", number((uint32_t)-low));
    insn("sublw", number((uint32_t)(count - 1)));   // W = count - 1 - (v - low), no borrow when in range
    if (count < 256 && !in_range) {
        insn("btfss", "status,0");
        insn("goto", "l" + std::to_string(fallback->value));
    }
    insn("addlw", "low(" + table + ")");
    insn("btfsc", "status,0");
    insn("incf", "pclath,f");
    insn("movwf", "pcl");
    out_printf("%s:\n\t", table.c_str());
    for (const std::string &t : targets)
        insn("goto", t);
    return true;
}

int wide_escape(int n, tree_node *node, int level)
{
    int done = wide_escape_code(n, node, level);
    fsr_in_use = false;
    return done;
}

static int wide_escape_code(int n, tree_node *node, int level)
{
    switch (n) {
    case 70: into_left(node, level); break;
    case 71: value_into_scratch(node, level); break;
    case 72: compare(node, level); break;
    case 73: convert(node, level); break;
    case 74: {   // return
        wide_operand l = operand_of(node, level, 'L');
        wide_operand place = value_block(current_function, node_size(node->left), is_signed_node(node->left));
        copy_into(place, l);
        // a value in its place already still leaves the block's bank
        // selected, as its copy would: the callers' code after the call
        // counts on it
        select_bank(place);
        break;
    }
    case 89: widen_w_into_left(node, level); break;
    case 90: {   // an operation returned: made in the value's place
        tree_node *v = node->left;
        int lv = top_level_of(v);
        wide_operand place = value_block(current_function, node_size(v), is_signed_node(v));
        bool on = value_place_overlap(v->left, node_size(v)) == 1;
        wide_operand r = operand_of(v, lv, 'R');
        if ((v->op == OP_SHL || v->op == OP_SHR) && !on) {   // (a constant count: see RETSLOT_APART)
            bool left = v->op == OP_SHL;
            shift_copy_by_constant(place, operand_of(v, lv, 'L'), r.value & 0xFF, left, !left && place.is_signed);
            break;
        }
        if (!on)
            copy_into(place, operand_of(v, lv, 'L'));
        operate(v, lv, (int)v->op, place, r);
        break;
    }
    case 99: {   // x = y shifted by a constant: the first place on the way into x
        tree_node *v = node->right;
        int lv = top_level_of(v);
        bool left = v->op == OP_SHL;
        shift_copy_by_constant(operand_of(node, level, 'L'), operand_of(v, lv, 'L'), operand_of(v, lv, 'R').value & 0xFF,
                               left, !left && is_signed_node(v));
        break;
    }
    case 82: copy_between(node, level); break;
    case 84: read_rom(node, level); break;
    case 95: read_far(node, level); break;
    case 96: read_wide(node, level); break;
    case 97: write_wide(node, level); break;
    case 98: operate_through(node, level); break;
    case 91: delay(node, level); break;
    case 88: {   // a call through a pointer: the table jumps to the function
        tree_node *d = node->left;
        tree_node *var = d->left;
        if (chip.family == 1) {
            call_through_pointer(node, operand_text(node, level, "~L"), bank_of_operand_node(var, top_level_of(var)));
            break;
        }
        if (node->right && node->right->ext()->args && vec_count(node->right->ext()->args)) {
            insn("movwf", "fsr");   // the stub hands it back in W
            if (chip.family == 1)
                bank_forget();
        }
        cg_symbol *block = node->ext()->call_target;
        call_table(block && fpblock_main_block(block) ? "i1fptable" : "fptable", operand_text(node, level, "~L"),
                   bank_of_operand_node(var, top_level_of(var)));
        break;
    }
    case 87: {   // a byte switch: a jump table or the compare chain
        wide_operand v = operand_of(node, level, 'L');
        std::vector<tree_node *> cases;
        tree_node *fallback;
        switch_cases(node->right, &cases, &fallback);
        if ((node->ext()->spare & ~SWITCH_IN_RANGE) == SWITCH_DIRECT &&
            jump_table(v, cases, fallback, node->ext()->spare & SWITCH_IN_RANGE))
            break;
        load_w(v, 0);
        uint32_t before = 0;
        for (tree_node *item : cases) {
            uint32_t value = (uint32_t)item->left->value & 0xFF;
            insn("xorlw", number(value ^ before));
            insn("btfsc", "status,2");
            insn("goto", "l" + std::to_string(item->right->value));
            before = value;
        }
        if (fallback)
            insn("goto", "l" + std::to_string(fallback->value));
        break;
    }
    case 85:   // W = *W
        point_fsr(node->left);
        insn("movf", "indf,w");
        break;
    case 86: {   // W = the byte of program memory at the offset in W
        std::string offset = operand_text(node, level, "~Y");
        bank_select(frame_bank);
        insn("movwf", offset);
        cg_symbol *tag = indirect_kind_tag(node->left);
        std::string ram = tag ? new_label() : "", done = tag ? new_label() : "";
        if (tag)
            test_kind_tag(tag, ram);
        call_table(rom_table_name(indirect_rom_page(node->left)).c_str(), offset, frame_bank);
        if (tag) {
            insn("goto", done);
            place_label(ram);
            read_ram_way(node->left, offset, 1, [](uint32_t) {});
            place_label(done);
        }
        break;
    }
    case 83: {   // a called function's value straight into L (its low bytes when cut)
        tree_node *call = node->right;
        while (call->op == OP_CONV)
            call = call->left;
        cg_symbol *callee = call->ext()->call_target;
        wide_operand l = operand_of(node, level, 'L');
        if (!callee) {
            msg_report(712);
            break;
        }
        copy_into(l, value_block(callee, l.size, l.is_signed));
        break;
    }
    case 80: read_field(node, level); break;
    case 81: write_field(node, level); break;
    case 77: read_through(node, level); break;
    case 78: write_through(node, level); break;
    case 79: {   // a copy of an object of any size
        wide_operand l = operand_of(node, level, 'L');
        copy_into(l, operand_of(node, level, 'R'));
        break;
    }
    case 69: {   // a volatile object read for nothing: each byte into W, the lowest first
        wide_operand o;
        o.base = operand_text(node, level, "~L");
        o.bank = bank_of_operand_node(node, level - 1);
        // (a narrower object read where it lies, widened: its own bytes)
        tree_node *x = node;
        while (x->op == OP_CONV && x->left)
            x = x->left;
        // a temporary that holds what was read through a pointer: read already
        if (x->op == OP_ID && x->sym && (x->sym->flags & SF_INTERNAL))
            break;
        o.size = std::min(node_size(node), node_size(x));
        for (uint32_t i = 0; i < o.size; i++)
            load_w(o, i);
        break;
    }
    case 76: {   // Z set when the operand is zero
        wide_operand l = operand_of(node, level, 'L');
        load_w(l, 0);
        for (uint32_t i = 1; i < l.size; i++) {
            select_bank(l);
            insn("iorwf", byte_at(l, i) + ",w");
        }
        break;
    }
    case 75: {   // the value a call left in the callee's parameter block
        cg_symbol *callee = node->ext()->call_target;
        if (!callee) {
            msg_report(712);
            break;
        }
        wide_operand x = operand_of(node, level, 'X');
        copy_into(x, value_block(callee, x.size, x.is_signed));
        break;
    }
    default: return -1;
    }
    return 0;
}
