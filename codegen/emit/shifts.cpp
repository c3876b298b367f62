// Wide integers shifted and rotated: by a constant count, a byte at a time
// where the count reaches past a byte and a place at a time through the
// carry for the rest (a swap of nibbles where that is shorter), or by a
// count in a register, a place per pass of a loop.
// A signed quotient or remainder by a power of two is a shift made fit for
// truncation toward zero, or the low bits with the sign's fill above them.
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

// One place left or right, through the carry. `settled` bytes at the end
// the bits come from hold what the shift leaves there (zeros, or copies of
// the sign bit) and are left alone.
void shift_once(const wide_operand &dst, bool left, bool sign, uint32_t settled = 0)
{
    select_bank(dst);
    uint32_t top = dst.size - 1;
    if (left) {
        insn("bcf", "status,0");
        for (uint32_t i = settled; i <= top; i++)
            insn("rlf", byte_at(dst, i) + ",f");
        return;
    }
    if (sign)
        insn("rlf", byte_at(dst, top) + ",w");
    else
        insn("bcf", "status,0");
    for (uint32_t i = top + 1 - settled; i-- > 0;)
        insn("rrf", byte_at(dst, i) + ",f");
}

// dst shifted by a constant count: whole bytes moved, then single places.
// A count of the width or more leaves no bit (or only copies of the sign).
void shift_by_constant(const wide_operand &dst, uint32_t count, bool left, bool sign)
{
    uint32_t size = dst.size;
    if (count >= 8 * size)
        count = 8 * size - (sign ? 1 : 0);
    uint32_t bytes = count / 8, places = count % 8;
    if (bytes) {
        select_bank(dst);
        if (left) {
            for (uint32_t i = size; i-- > bytes;) {
                insn("movf", byte_at(dst, i - bytes) + ",w");
                insn("movwf", byte_at(dst, i));
            }
            for (uint32_t i = 0; i < bytes; i++)
                insn("clrf", byte_at(dst, i));
        } else {
            for (uint32_t i = 0; i + bytes < size; i++) {
                insn("movf", byte_at(dst, i + bytes) + ",w");
                insn("movwf", byte_at(dst, i));
            }
            if (sign) {
                insn("movlw", "0");
                insn("btfsc", byte_at(dst, size - 1 - bytes) + ",7");
                insn("movlw", "255");
            }
            for (uint32_t i = size - bytes; i < size; i++) {
                if (sign)
                    insn("movwf", byte_at(dst, i));
                else
                    insn("clrf", byte_at(dst, i));
            }
        }
    }
    // the bytes the move filled stay as they are: zeros shifted into
    // zeros, copies of the sign into copies of it
    for (uint32_t i = 0; i < places; i++)
        shift_once(dst, left, sign, bytes);
}

// dst, a signed value, divided by 2^count as C divides, the quotient
// truncated toward zero: a negative value takes 2^count - 1 more first, so
// that the arithmetic shift, which rounds down, gives the same quotient.
// No bank but dst's is selected between the test and its label.
void divide_by_power_of_two(const wide_operand &dst, uint32_t count)
{
    std::string done = new_label();
    wide_operand bias;
    bias.is_const = true;
    bias.size = dst.size;
    bias.value = (1u << count) - 1;
    select_bank(dst);
    insn("btfss", byte_at(dst, dst.size - 1) + ",7");
    insn("goto", done);
    add_into(dst, bias);
    out_printf("%s:\n\t", done.c_str());
    shift_by_constant(dst, count, false, true);
}

// dst, a signed value, = dst % 2^count (count below 8) as C takes it: the
// low bits, and where they are not all zero and dst is negative, every bit
// above them set (the remainder keeps the dividend's sign). W carries the
// upper bytes' fill, 0 or 255.
void remainder_by_power_of_two(const wide_operand &dst, uint32_t count)
{
    uint32_t mask = (1u << count) - 1;
    std::string fill = new_label();
    select_bank(dst);
    insn("movf", byte_at(dst, 0) + ",w");
    insn("andlw", number(mask));
    insn("movwf", byte_at(dst, 0));
    insn("movlw", "0");
    insn("btfss", "status,2");
    insn("btfss", byte_at(dst, dst.size - 1) + ",7");
    insn("goto", fill);
    insn("movlw", number(~mask));
    insn("iorwf", byte_at(dst, 0) + ",f");
    insn("movlw", "255");
    out_printf("%s:\n\t", fill.c_str());
    for (uint32_t i = 1; i < dst.size; i++)
        insn("movwf", byte_at(dst, i));
}

// dst = src shifted by a constant count, src a variable of dst's size
// lying apart from it or on its very bytes: the first place is taken on the
// way (rlf or rrf of each byte of src into W, then into dst, the carry
// running through), the others in place; a count of a byte or more moves
// bytes, so src is copied first (and on dst's bytes nothing is copied).
void shift_copy_by_constant(const wide_operand &dst, const wide_operand &src, uint32_t count, bool left, bool sign)
{
    uint32_t top = dst.size - 1;
    if (count == 0 || count >= 8 || src.is_const || !src.address.empty() || src.size != dst.size ||
        src.sign_bytes || same_place(src, dst)) {
        copy_into(dst, src);
        shift_by_constant(dst, count, left, sign);
        return;
    }
    select_bank(src);
    if (sign)
        insn("rlf", byte_at(src, top) + ",w");
    else
        insn("bcf", "status,0");
    for (uint32_t k = 0; k <= top; k++) {
        uint32_t i = left ? k : top - k;
        select_bank(src);   // (bank bits only: the carry runs on)
        insn(left ? "rlf" : "rrf", byte_at(src, i) + ",w");
        select_bank(dst);
        insn("movwf", byte_at(dst, i));
    }
    shift_by_constant(dst, count - 1, left, sign);
}

// dst rotated by one place: the bit that goes round is read into the carry
// first (rlf of the top byte into W, rrf of the lowest), then every byte
// rotated through it.
static void rotate_once(const wide_operand &dst, bool left)
{
    select_bank(dst);
    uint32_t top = dst.size - 1;
    if (left) {
        insn("rlf", byte_at(dst, top) + ",w");
        for (uint32_t i = 0; i <= top; i++)
            insn("rlf", byte_at(dst, i) + ",f");
        return;
    }
    insn("rrf", byte_at(dst, 0) + ",w");
    for (uint32_t i = top + 1; i-- > 0;)
        insn("rrf", byte_at(dst, i) + ",f");
}

// Bytes a and b of dst exchanged through W (a ^= b ^= a ^= b).
static void swap_bytes(const wide_operand &dst, uint32_t a, uint32_t b)
{
    insn("movf", byte_at(dst, a) + ",w");
    insn("xorwf", byte_at(dst, b) + ",w");
    insn("xorwf", byte_at(dst, b) + ",f");
    insn("xorwf", byte_at(dst, a) + ",f");
}

// dst rotated by whole bytes, `bytes` places towards the top when `left`:
// a rotation by one byte is a run of exchanges of neighbours, two halves of
// four bytes are exchanged pairwise.
static void rotate_bytes(const wide_operand &dst, uint32_t bytes, bool left)
{
    uint32_t n = dst.size;
    bytes %= n;
    if (!bytes)
        return;
    select_bank(dst);
    if (2 * bytes == n && n == 4) {
        swap_bytes(dst, 0, 2);
        swap_bytes(dst, 1, 3);
        return;
    }
    if (2 * bytes > n) {
        bytes = n - bytes;
        left = !left;
    }
    for (uint32_t k = 0; k < bytes; k++)
        for (uint32_t j = 0; j + 1 < n; j++) {
            if (left)
                swap_bytes(dst, n - 1 - j, n - 2 - j);
            else
                swap_bytes(dst, j, j + 1);
        }
}

// The words a rotation by whole bytes and then single places takes.
static uint32_t rotation_cost(uint32_t n, uint32_t bytes, uint32_t places)
{
    bytes %= n;
    uint32_t swaps = (2 * bytes == n && n == 4) ? 2 : std::min(bytes, n - bytes) * (n - 1);
    return 4 * swaps + places * (n + 1);
}

// dst rotated by a constant count (towards the top when `left`): of the
// ways round (whole bytes, then places one way or the other; a byte's
// nibbles swapped by swapf) the shortest.
void rotate_by_constant(const wide_operand &dst, uint32_t count, bool left)
{
    uint32_t n = dst.size, width = 8 * n;
    count %= width;
    if (!count)
        return;
    if (n == 1) {
        // k places one way: k rotations, or the nibbles swapped and the
        // difference to four rotated
        uint32_t k = count;
        if (k > 4) {
            k = 8 - k;
            left = !left;
        }
        if (k == 4 || k == 3) {
            select_bank(dst);
            insn("swapf", byte_at(dst, 0) + ",f");
            if (k == 3)
                rotate_once(dst, !left);
            return;
        }
        for (uint32_t i = 0; i < k; i++)
            rotate_once(dst, left);
        return;
    }
    // c places towards the top: c / 8 bytes and c % 8 places that way, or
    // one byte more and 8 - c % 8 places back; or the same round the other
    // way (width - c)
    struct way {
        uint32_t bytes;
        bool bytes_left;
        uint32_t places;
        bool places_left;
    };
    uint32_t back = width - count;
    way ways[] = {{count / 8, left, count % 8, left},
                  {count / 8 + 1, left, 8 - count % 8, !left},
                  {back / 8, !left, back % 8, !left},
                  {back / 8 + 1, !left, 8 - back % 8, left}};
    if (count % 8 == 0) {   // whole bytes: nothing to come back by
        ways[1] = ways[0];
        ways[3] = ways[2];
    }
    const way *best = &ways[0];
    for (const way &w : ways)
        if (rotation_cost(n, w.bytes, w.places) < rotation_cost(n, best->bytes, best->places))
            best = &w;
    rotate_bytes(dst, best->bytes, best->bytes_left);
    for (uint32_t i = 0; i < best->places; i++)
        rotate_once(dst, best->places_left);
}

// dst shifted by the count in W (or already in the counter): a loop over
// a counter in the frame.
void shift_by_w(const wide_operand &dst, const wide_operand &counter, bool left, bool sign, bool stored)
{
    std::string again = new_label(), test = new_label();
    select_bank(counter);
    if (!stored)
        insn("movwf", counter.base);
    insn("incf", counter.base + ",f");
    insn("goto", test);
    place_label(again);
    shift_once(dst, left, sign);
    place_label(test);
    select_bank(counter);
    insn("decfsz", counter.base + ",f");
    insn("goto", again);
}

} // namespace wide_code
