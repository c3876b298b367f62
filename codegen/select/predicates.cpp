// The predicates of the pattern records: tests of a node's size, class,
// constant value, bit position, conversion, volatility and registers.
//
// Predicates come in families; each family is one function that reads a row
// of parameters (the size, class or value it tests) from the table below,
// indexed by predicate number. A predicate that asks about a fact this
// program does not know (a setting or a placement it has not made) is false,
// so a pattern that relies on it is never chosen on a guess.
#include "select.h"

#include <algorithm>
#include <cstring>
#include <vector>

// What a predicate tests.
enum pred_family {
    PF_FALSE,       // a fact not known here: never holds
    PF_TRUE,        // always holds
    PF_SIZE,        // the node's size (and class, when cls is set)
    PF_LSIZE,       // the left operand's size (and class)
    PF_CONV,        // node of size a converted from a left operand of size b and class
    PF_VALUE,       // constant equal to a
    PF_VALUE_RANGE, // constant in [a, b]
    PF_BITS,        // constant bit pattern (kind in a)
    PF_BITOFF,      // bit-field offset a
    PF_QUAL,        // type qualifier / kind tests (kind in a)
    PF_REGS,        // the operand is held in a register group (mask in a)
    PF_DELAY,       // a call of __delay with a count below a (and at least b)
    PF_OVERLAP,     // operands without overlap (volatility in a)
    PF_IDENTITY,    // sameness tests (kind in a)
    PF_MULBY,       // a product of a plain variable (read more than once) and the constant a
    PF_BYTEPRODUCT, // a product both of whose operands lie in 0-255
    PF_LDIVSHARED,  // the program's quotients of longs go to the shared helper
    PF_POW2QUOT,    // a signed quotient or remainder by a power of two made in line
};

// Class requirements of the size families.
enum { C_ANY = 0, C_INT, C_SIGNED, C_UNSIGNED, C_FLOAT, C_BIT, C_NOTFLOAT, C_STRUCT, C_ANY_NONCONST };

// One predicate: family and parameters.
struct pred_row {
    uint8_t family;
    int8_t cls;
    long a;
    long b;
};

// Kinds of PF_BITS.
enum { B_MINUS_ONE, B_SECONDBYTE, B_THIRDBYTE, B_FOURTHBYTE, B_ONEBIT, B_ONEBITCOMP };
// Kinds of PF_QUAL.
enum { Q_VOLATILE_BYTE, Q_NONVOL, Q_LNONVOL_BYTE, Q_NONVOL_SIZE, Q_FTN, Q_NOT_VA_START, Q_EXTERN,
       Q_CODEPTR, Q_NOTCODE, Q_CONSTPTR, Q_BIG_OBJ, Q_CONST_BIG_OBJ, Q_ONEBITF, Q_QBIT, Q_ROMREAD,
       Q_CTRL, Q_OPTION, Q_FARREAD, Q_WIDEPTR, Q_LNARROWPTR };
// Kinds of PF_IDENTITY.
enum { I_SAMESAME, I_SAMEID, I_NOTWRITTEN, I_LEFTID, I_RETSLOT, I_SHIFTAPART };

// predicate              family          class       a           b
static const pred_row pred_table[] = {
    {PF_FALSE, 0, 0, 0},                                  // 0 none
    {PF_SIZE, C_INT, 1, 1},                               // 1 ISBYTE
    {PF_SIZE, C_ANY, 2, 2},                               // 2 WORD
    {PF_SIZE, C_INT, 3, 3},                               // 3 SHLONG
    {PF_SIZE, C_INT, 4, 4},                               // 4 LONG
    {PF_LSIZE, C_INT, 1, 1},                              // 5 LISBYTE
    {PF_FALSE, 0, 0, 0},                                  // 6 NOSTACK
    {PF_QUAL, 0, Q_QBIT, 0},                              // 7 ISQBIT
    {PF_QUAL, 0, Q_BIG_OBJ, 0},                           // 8 BIG_OBJ
    {PF_QUAL, 0, Q_CONST_BIG_OBJ, 0},                     // 9 CONST_BIG_OBJ
    {PF_FALSE, 0, 0, 0},                                  // 10 SMALL_CONST_DATA
    {PF_SIZE, C_ANY, 2, 0x7FFFFFFF},                      // 11 WORD_OR_MORE
    {PF_DELAY, 0, 0x7FFFFFFF, 0},                         // 12 DELAY
    {PF_DELAY, 0, 6, 0},                                  // 13 NOLOOP
    {PF_DELAY, 0, 1792, 0},                               // 14 ONELOOP
    {PF_DELAY, 0, 197376, 0},                             // 15 TWOLOOP
    {PF_DELAY, 0, 0x7FFFFFFF, 197377},                    // 16 OTHERLOOP
    {PF_FALSE, 0, 0, 0},                                  // 17 EEPROM_BYTE
    {PF_FALSE, 0, 0, 0},                                  // 18 EEPROM_WORD
    {PF_FALSE, 0, 0, 0},                                  // 19 EEPROM_TRIWORD
    {PF_FALSE, 0, 0, 0},                                  // 20 EEPROM_DWORD
    {PF_IDENTITY, 0, I_SAMESAME, 0},                      // 21 SAMESAME
    {PF_FALSE, 0, 0, 0},                                  // 22 NISBANKPTR
    {PF_FALSE, 0, 0, 0},                                  // 23 RETCOPY
    {PF_QUAL, 0, Q_VOLATILE_BYTE, 0},                     // 24 BYTE_VOLATILE
    {PF_QUAL, 0, Q_CODEPTR, 0},                           // 25 ISCODE
    {PF_SIZE, C_ANY, 3, 3},                               // 26 TRIWORD
    {PF_SIZE, C_ANY, 4, 4},                               // 27 DWORD
    {PF_QUAL, 0, Q_ONEBITF, 0},                           // 28 ONEBITF
    {PF_OVERLAP, 0, 1, 0},                                // 29 NOVERLAP_NONVOL
    {PF_IDENTITY, 0, I_SAMEID, 0},                        // 30 SAMEID
    {PF_SIZE, C_NOTFLOAT, 0, 0x7FFFFFFF},                 // 31 NOTFLOAT
    {PF_BITOFF, 0, 0, 0},                                 // 32 BITOFF_0
    {PF_BITOFF, 0, 1, 0},                                 // 33 BITOFF_1
    {PF_BITOFF, 0, 2, 0},                                 // 34 BITOFF_2
    {PF_BITOFF, 0, 3, 0},                                 // 35 BITOFF_3
    {PF_BITOFF, 0, 4, 0},                                 // 36 BITOFF_4
    {PF_BITOFF, 0, 5, 0},                                 // 37 BITOFF_5
    {PF_BITOFF, 0, 6, 0},                                 // 38 BITOFF_6
    {PF_BITOFF, 0, 7, 0},                                 // 39 BITOFF_7
    {PF_CONV, C_INT, 1, 2},                               // 40 WORD_TO_BYTE
    {PF_FALSE, 0, 0, 0},                                  // 41 BANK01PTR
    {PF_FALSE, 0, 0, 0},                                  // 42 BANK23PTR
    {PF_QUAL, 0, Q_CONSTPTR, 0},                          // 43 CONSTPTR
    {PF_SIZE, C_ANY, 0, 0x7FFFFFFF},                      // 44 NOTBYTE (size other than 1, below)
    {PF_SIZE, C_BIT, 0, 0x7FFFFFFF},                      // 45 ISLOGICAL
    {PF_SIZE, C_SIGNED, 1, 1},                            // 46 ISSIGNBYTE
    {PF_VALUE_RANGE, 0, 1, 255},                          // 47 SMALLCONST
    {PF_BITS, 0, B_SECONDBYTE, 0},                        // 48 SECONDBYTE
    {PF_BITS, 0, B_THIRDBYTE, 0},                         // 49 THIRDBYTE
    {PF_BITS, 0, B_FOURTHBYTE, 0},                        // 50 FOURTHBYTE
    {PF_VALUE, 0, 256, 0},                                // 51 BYTE256
    {PF_VALUE, 0, 65536, 0},                              // 52 BYTE65536
    {PF_VALUE, 0, 16777216, 0},                           // 53 BYTE16777216
    {PF_QUAL, 0, Q_FTN, 0},                               // 54 ISFTN
    {PF_SIZE, C_ANY, 2, 4},                               // 55 NOTBYTE_OR_STRUCT
    {PF_SIZE, C_FLOAT, 4, 4},                             // 56 ISDOUBLE
    {PF_SIZE, C_FLOAT, 3, 3},                             // 57 TRIFLOAT
    {PF_VALUE, 0, 8, 0},                                  // 58 EIGHT
    {PF_VALUE, 0, 9, 0},                                  // 59 NINE
    {PF_VALUE, 0, 16, 0},                                 // 60 SIXTEEN
    {PF_VALUE, 0, 17, 0},                                 // 61 SEVENTEEN
    {PF_VALUE, 0, 18, 0},                                 // 62 EIGHTEEN
    {PF_VALUE, 0, 32, 0},                                 // 63 THIRTYTWO
    {PF_VALUE, 0, 23, 0},                                 // 64 TWENTYTHREE
    {PF_VALUE, 0, 24, 0},                                 // 65 TWENTYFOUR
    {PF_VALUE_RANGE, 0, -0x7FFFFFFF, 15},                 // 66 NIBBLE
    {PF_VALUE, 0, 12, 0},                                 // 67 TWELVE
    {PF_VALUE, 0, 7, 0},                                  // 68 SEVEN
    {PF_LSIZE, C_SIGNED, 1, 1},                           // 69 LSIGNBYTE
    {PF_LSIZE, C_UNSIGNED, 1, 1},                         // 70 LUNSBYTE
    {PF_LSIZE, C_ANY, 2, 2},                              // 71 LWORD
    {PF_LSIZE, C_INT, 3, 3},                              // 72 LSHLONG
    {PF_LSIZE, C_INT, 4, 4},                              // 73 LLONG
    {PF_LSIZE, C_SIGNED, 2, 2},                           // 74 LSIGNWORD
    {PF_LSIZE, C_UNSIGNED, 2, 2},                         // 75 LUNSWORD
    {PF_LSIZE, C_UNSIGNED, 3, 3},                         // 76 LUNSSHLONG
    {PF_LSIZE, C_UNSIGNED, 4, 4},                         // 77 LUNSLONG
    {PF_LSIZE, C_ANY, 4, 4},                              // 78 LDWORD
    {PF_LSIZE, C_FLOAT, 4, 4},                            // 79 LDOUBLE
    {PF_LSIZE, C_FLOAT, 3, 3},                            // 80 LTRIFLOAT
    {PF_FALSE, 0, 0, 0},                                  // 81 ISBANKPTR
    {PF_BYTEPRODUCT, 0, 0, 0},                            // 82 BMULOP
    {PF_FALSE, 0, 0, 0},                                  // 83 LNOSTACK
    {PF_QUAL, 0, Q_NOT_VA_START, 0},                      // 84 NOT_VA_START
    {PF_SIZE, C_STRUCT, 1, 1},                            // 85 BYTESTRUCT
    {PF_QUAL, 0, Q_CTRL, 0},                              // 86 IS_CTRL
    {PF_QUAL, 0, Q_OPTION, 0},                            // 87 IS_OPTION
    {PF_SIZE, C_UNSIGNED, 4, 4},                          // 88 UNSLONG
    {PF_SIZE, C_SIGNED, 4, 4},                            // 89 SIGNLONG
    {PF_CONV, C_SIGNED, 4, 1},                            // 90 SIGNBYTE_TO_LONG
    {PF_CONV, C_SIGNED, 4, 3},                            // 91 SIGNSHLONG_TO_LONG
    {PF_CONV, C_SIGNED, 4, 2},                            // 92 SIGNWORD_TO_LONG
    {PF_CONV, C_UNSIGNED, 4, 2},                          // 93 UNSWORD_TO_LONG
    {PF_CONV, C_UNSIGNED, 4, 3},                          // 94 UNSSHLONG_TO_LONG
    {PF_CONV, C_FLOAT, 4, 3},                             // 95 TRI_TO_DOUBLE
    {PF_SIZE, C_UNSIGNED, 3, 3},                          // 96 UNSSHLONG
    {PF_SIZE, C_SIGNED, 3, 3},                            // 97 SIGNSHLONG
    {PF_CONV, C_SIGNED, 3, 1},                            // 98 SIGNBYTE_TO_SHLONG
    {PF_CONV, C_SIGNED, 3, 2},                            // 99 SIGNWORD_TO_SHLONG
    {PF_CONV, C_UNSIGNED, 3, 2},                          // 100 UNSWORD_TO_SHLONG
    {PF_CONV, C_ANY, 3, 2},                               // 101 WORD_TO_TRI
    {PF_QUAL, 0, Q_NOTCODE, 0},                           // 102 NOTCODE
    {PF_CONV, C_FLOAT, 3, 4},                             // 103 DOUBLE_TO_TRI
    {PF_CONV, C_INT, 2, 4},                               // 104 LONG_TO_WORD
    {PF_CONV, C_INT, 1, 4},                               // 105 LONG_TO_BYTE
    {PF_CONV, C_INT, 2, 3},                               // 106 SHLONG_TO_WORD
    {PF_CONV, C_INT, 1, 3},                               // 107 SHLONG_TO_BYTE
    {PF_FALSE, 0, 0, 0},                                  // 108 BSF_SHIFT
    {PF_FALSE, 0, 0, 0},                                  // 109 USE_SWAPF
    {PF_QUAL, 0, Q_NONVOL, 0},                            // 110 NON_VOLATILE
    {PF_VALUE, 0, 1, 0},                                  // 111 ISONE
    {PF_VALUE, 0, 128, 0},                                // 112 HEX80
    {PF_FALSE, 0, 0, 0},                                  // 113 DIRECT_PTR
    {PF_FALSE, 0, 0, 0},                                  // 114 DIRECT_ADDR
    {PF_FALSE, 0, 0, 0},                                  // 115 DIRECT_SFR_ADDR
    {PF_QUAL, 0, Q_LNONVOL_BYTE, 0},                      // 116 LISBYTE_NONVOL
    {PF_TRUE, 0, 0, 0},                                   // 117 ALWAYS
    {PF_QUAL, 0, Q_NONVOL_SIZE, 2},                       // 118 WORD_NONVOL
    {PF_QUAL, 0, Q_NONVOL_SIZE, 3},                       // 119 SHLONG_NONVOL
    {PF_QUAL, 0, Q_NONVOL_SIZE, 4},                       // 120 LONG_NONVOL
    {PF_CONV, C_SIGNED, 0, 0},                            // 121 SIGNCONV
    {PF_FALSE, 0, 0, 0},                                  // 122 SAME_UQREG
    {PF_OVERLAP, 0, 1, 4},                                // 123 LONG_NOVERVOL
    {PF_FALSE, 0, 0, 0},                                  // 124 LONG_SAME_BANK
    {PF_FALSE, 0, 0, 0},                                  // 125 SHLONG_SAME_BANK
    {PF_SIZE, C_UNSIGNED, 1, 1},                          // 126 ISUNSBYTE
    {PF_VALUE_RANGE, 0, -256, -1},                        // 127 SMALLNEG
    {PF_OVERLAP, 0, 0, 2},                                // 128 WORD_NOVERLAP
    {PF_SIZE, C_UNSIGNED, 2, 2},                          // 129 UNSWORD
    {PF_SIZE, C_SIGNED, 2, 2},                            // 130 SIGNWORD
    {PF_BITS, 0, B_MINUS_ONE, 0},                         // 131 MINUS_ONE
    {PF_BITS, 0, B_ONEBIT, 0},                            // 132 ONEBIT
    {PF_BITS, 0, B_ONEBITCOMP, 0},                        // 133 ONEBITCOMP
    {PF_BITS, 0, B_THIRDBYTE, 0},                         // 134 HEXB3
    {PF_BITS, 0, B_FOURTHBYTE, 0},                        // 135 HEXB4
    {PF_REGS, 0, 0x1, 0},                                 // 136 HASWREG
    {PF_REGS, 0, 0x6, 0},                                 // 137 HASMREG
    {PF_REGS, 0, 0x1E00, 0},                              // 138 HASBTEMP
    {PF_REGS, 0, 0x1E00, 2},                              // 139 HASWTEMP
    {PF_REGS, 0, 0xE00, 3},                               // 140 HASTTEMP
    {PF_REGS, 0, 0x1E00, 4},                              // 141 HASLTEMP
    {PF_FALSE, 0, 0, 0},                                  // 142 ISEEPROM
    {PF_QUAL, 0, Q_EXTERN, 0},                            // 143 EXTERNID
    {PF_FALSE, 0, 0, 0},                                  // 144 BANKED_ADDRESS
    {PF_SIZE, C_STRUCT, 2, 2},                            // 145 STRUCT2
    {PF_SIZE, C_STRUCT, 3, 3},                            // 146 STRUCT3
    {PF_SIZE, C_STRUCT, 4, 4},                            // 147 STRUCT4
    {PF_SIZE, C_STRUCT, 5, 5},                            // 148 STRUCT5
    {PF_SIZE, C_STRUCT, 6, 6},                            // 149 STRUCT6
    {PF_VALUE_RANGE, 0, 1, 2},                            // 150 ONE_OR_TWO
    {PF_VALUE_RANGE, 0, 1, 3},                            // 151 ONE_TO_THREE
    {PF_VALUE_RANGE, 0, 1, 7},                            // 152 ONE_TO_SEVEN
    {PF_VALUE, 0, 4, 0},                                  // 153 FOUR
    {PF_VALUE, 0, 2, 0},                                  // 154 ISTWO
    {PF_VALUE, 0, 3, 0},                                  // 155 ISTHREE
    {PF_VALUE, 0, 5, 0},                                  // 156 ISFIVE
    {PF_VALUE, 0, 6, 0},                                  // 157 ISSIX
    {PF_VALUE, 0, 10, 0},                                 // 158 ISTEN
    {PF_CONV, C_UNSIGNED, 0, 0},                          // 159 UNSCONV_NOT_PTR
    {PF_CONV, C_UNSIGNED, 0, 0},                          // 160 UNSCONV
    {PF_QUAL, 0, Q_CONSTPTR, 0},                          // 161 PTR_TO_CONST
    {PF_VALUE, 0, 0, 0},                                  // 162 ISZERO
    {PF_LSIZE, C_FLOAT, 0, 0x7FFFFFFF},                   // 163 LISFLOAT
    {PF_QUAL, 0, Q_ROMREAD, 0},                           // 164 ROMREAD
    {PF_IDENTITY, 0, I_NOTWRITTEN, 0},                    // 165 LNOTWRITTEN
    {PF_LSIZE, C_SIGNED, 3, 3},                           // 166 LSIGNSHLONG
    {PF_CONV, C_INT, 3, 4},                               // 167 LONG_TO_SHLONG
    {PF_MULBY, 0, 3, 0},                                  // 168 MULBY3
    {PF_MULBY, 0, 5, 0},                                  // 169 MULBY5
    {PF_MULBY, 0, 6, 0},                                  // 170 MULBY6
    {PF_IDENTITY, 0, I_LEFTID, 0},                        // 171 LEFTID
    {PF_LSIZE, C_BIT, 0, 0x7FFFFFFF},                     // 172 LISLOGICAL
    {PF_QUAL, 0, Q_FARREAD, 0},                           // 173 FARREAD
    {PF_IDENTITY, 0, I_RETSLOT, 0},                       // 174 RETSLOT_APART
    {PF_MULBY, 0, 7, 0},                                  // 175 MULBY7
    {PF_QUAL, 0, Q_WIDEPTR, 0},                           // 176 WIDEPTR
    {PF_LSIZE, C_SIGNED, 4, 4},                           // 177 LSIGNLONG
    {PF_QUAL, 0, Q_LNARROWPTR, 0},                        // 178 LNARROWPTR
    {PF_LDIVSHARED, 0, 0, 0},                             // 179 LDIVSHARED
    {PF_IDENTITY, 0, I_SHIFTAPART, 0},                    // 180 SHIFT_APART
    {PF_POW2QUOT, 0, 0, 0},                               // 181 POW2QUOT
};

static_assert(sizeof pred_table / sizeof pred_table[0] == PRED_END, "one row per predicate");

static int class_of(tree_node *n)
{
    type_desc *t = n ? type_unqualify(n->type) : nullptr;
    if (!t)
        return AR_VOID;
    // a structure of up to four bytes moves like an unsigned integer of its
    // size (in W, in the wide patterns), never takes part in arithmetic
    if (t->kind == TY_STRUCT && type_size(t) >= 1 && type_size(t) <= 4)
        return AR_UNSIGNED;
    if (t->kind == TY_STRUCT || t->kind == TY_ARRAY || t->kind == TY_FUNCTION)
        return AR_VOID;
    return type_arith_class(t);
}

static bool is_struct(tree_node *n)
{
    type_desc *t = n ? type_unqualify(n->type) : nullptr;
    return t && t->kind == TY_STRUCT;
}

static bool class_fits(tree_node *n, int cls)
{
    int c = class_of(n);
    switch (cls) {
    case C_INT: return c == AR_SIGNED || c == AR_UNSIGNED;
    case C_SIGNED: return c == AR_SIGNED;
    case C_UNSIGNED: return c == AR_UNSIGNED;
    case C_FLOAT: return c == AR_FLOAT;
    case C_BIT: return c == AR_BIT;
    case C_NOTFLOAT: return c != AR_FLOAT;
    case C_STRUCT: return is_struct(n);
    default: return true;
    }
}

static bool size_fits(tree_node *n, const pred_row &p, uint32_t number)
{
    if (!n)
        return false;
    uint32_t size = node_size(n);
    if (number == PRED_NOTBYTE)
        return size != 1;
    return size >= (uint32_t)p.a && size <= (uint32_t)p.b && class_fits(n, p.cls);
}

static bool conversion_fits(tree_node *n, const pred_row &p)
{
    if (n->op != OP_CONV || !n->left)
        return false;
    if (p.a == 0)   // SIGNCONV, UNSCONV: a widening from the class named
        return node_size(n->left) < node_size(n) && class_fits(n->left, p.cls);
    return node_size(n) == (uint32_t)p.a && node_size(n->left) == (uint32_t)p.b &&
           class_fits(n->left, p.cls);
}

static bool const_value(tree_node *n, long *v)
{
    if (n->op != OP_CONST)
        return false;
    *v = n->value;
    return true;
}

static bool bits_fit(tree_node *n, long kind)
{
    long v;
    if (!const_value(n, &v))
        return false;
    uint32_t m = node_mask(n), u = (uint32_t)v & m;
    switch (kind) {
    case B_MINUS_ONE: return u == m;
    case B_SECONDBYTE: return u && !(u & ~0xFF00u);
    case B_THIRDBYTE: return u && !(u & ~0xFF0000u);
    case B_FOURTHBYTE: return !(u & 0xFFFFFFu);
    case B_ONEBIT: return u && !(u & (u - 1));
    case B_ONEBITCOMP: { uint32_t c = ~u & m; return c && !(c & (c - 1)); }
    default: return false;
    }
}

static bool is_volatile(tree_node *n)
{
    return n && n->type && (type_qualifiers(n->type) & Q_VOLATILE);
}

static bool qual_fits(tree_node *n, long kind, long b)
{
    type_desc *t = type_unqualify(n->type);
    uint32_t q = n->type ? type_qualifiers(n->type) : 0;
    switch (kind) {
    case Q_VOLATILE_BYTE: return node_size(n) == 1 && is_volatile(n);
    case Q_NONVOL: return !tree_has_volatile(n);
    case Q_LNONVOL_BYTE: return n->left && node_size(n->left) == 1 && !tree_has_volatile(n->left);
    case Q_NONVOL_SIZE: return node_size(n) == (uint32_t)b && !tree_has_volatile(n);
    case Q_FTN: return t && t->kind == TY_FUNCTION;
    case Q_NOT_VA_START: return n->op == OP_ID && n->sym && strcmp(n->sym->name, "___va_start") != 0;
    case Q_EXTERN: return n->op == OP_ID && n->sym && n->sym->storage == ST_EXTERN;
    case Q_CODEPTR: return n->ext()->ptrs && (n->ext()->ptrs->flags & PS_ROM);
    case Q_NOTCODE: return !(n->ext()->ptrs && (n->ext()->ptrs->flags & PS_ROM));
    case Q_CONSTPTR: return t && t->kind == TY_POINTER && t->sub && (type_qualifiers(t->sub) & Q_CONST);
    case Q_BIG_OBJ: return node_size(n) > 4 && !(q & Q_CONST);
    case Q_CONST_BIG_OBJ: return node_size(n) > 4 && (q & Q_CONST);
    case Q_ONEBITF: return n->op == OP_BITFIELD && n->ext()->bitfield && n->ext()->bitfield->bit_width == 1;
    case Q_QBIT: return class_of(n) == AR_BIT;
    case Q_ROMREAD: return n->op == OP_DEREF && n->left && !far_read_object(n) && indirect_reads_rom(n->left);
    case Q_FARREAD: return n->op == OP_DEREF && n->left && far_read_object(n);
    case Q_WIDEPTR: return is_wide_deref(n);
    // a one-byte pointer of a two-byte run as the left operand: widened by
    // code of its own, never read as an unsigned byte
    case Q_LNARROWPTR: return n->op == OP_CONV && n->left && type_is_narrow_pointer(n->left->type);
    // a control register of the 12-bit cores: written by the option
    // instruction (the one at address 0) or by tris with its port's address
    // (of a store: its target)
    case Q_CTRL:
        if (n->op == OP_ASSIGN && n->left)
            return qual_fits(n->left, Q_CTRL, 0);
        return n->op == OP_ID && n->sym && (q & Q_CONTROL) && (n->sym->flags & SF_ABSOLUTE);
    case Q_OPTION:
        if (n->op == OP_ASSIGN && n->left)
            return qual_fits(n->left, Q_OPTION, 0);
        return qual_fits(n, Q_CTRL, 0) && n->sym->address == 0;
    default: return false;
    }
}

// Whether a REG node's register, or a register variable's, belongs to the
// mask's group (and, for the temporaries, has the size named).
static bool regs_fit(tree_node *n, const pred_row &p)
{
    uint32_t r = n->op == OP_REG ? (uint32_t)n->value
                 : n->op == OP_ID && n->sym && n->sym->storage == ST_REGISTER ? n->sym->reg : 0;
    if (!r || r >= REG_TEMP_BASE)
        return false;
    if (p.b && node_size(n) != (uint32_t)p.b)
        return false;
    return regset_has(regset_from_mask((uint32_t)p.a), r) ||
           objset_includes(regset_from_mask((uint32_t)p.a), regset_of(r));
}

static bool delay_fits(tree_node *n, const pred_row &p)
{
    if (n->op != OP_CALL || !n->ext()->call_target || strcmp(n->ext()->call_target->name, "__delay") != 0)
        return false;
    tree_node *args = n->right;
    if (!args || !args->ext()->args || vec_count(args->ext()->args) != 1)
        return p.a == 0x7FFFFFFF && p.b == 0;
    tree_node *c = (tree_node *)vec_get(args->ext()->args, 0);
    return c->op == OP_CONST && c->value < p.a && c->value >= p.b;
}

// The ID symbols of a subtree (at most 49; more count as an overlap).
static bool collect_ids(tree_node *n, std::vector<cg_symbol *> &out)
{
    if (!n)
        return true;
    if (n->op == OP_ID) {
        out.push_back(n->sym);
        return out.size() <= 49;
    }
    int arity = op_arity((int)n->op);
    if ((arity == OA_UNARY || arity == OA_BINARY) && !collect_ids(n->left, out))
        return false;
    return arity != OA_BINARY || collect_ids(n->right, out);
}

static bool operands_overlap(tree_node *n)
{
    if (n->flags & 0x200)
        return true;
    if ((n->flags & 0x400) || op_arity((int)n->op) != OA_BINARY)
        return false;
    std::vector<cg_symbol *> l, r;
    if (!collect_ids(n->left, l) || !collect_ids(n->right, r))
        return true;
    for (cg_symbol *a : l)
        for (cg_symbol *b : r)
            if (a == b)
                return true;
    return false;
}

// A variable that no store through a pointer can write: its address is
// never taken nor known outside the compiler.
bool unreachable_by_pointer(cg_symbol *s)
{
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_VA_SLOT;
    return s && !(s->flags & other_ways);
}

// Whether the statement stores into the variable: by its name, or through
// a pointer that may reach it.
static bool statement_writes(tree_node *n, cg_symbol *s)
{
    if (!n)
        return false;
    switch (n->op) {
    case OP_ASSIGN: case OP_ASG_ADD: case OP_ASG_SUB: case OP_ASG_MUL: case OP_ASG_DIV: case OP_ASG_MOD:
    case OP_ASG_AND: case OP_ASG_OR: case OP_ASG_XOR: case OP_ASG_SHL: case OP_ASG_SHR:
    case OP_POSTINC: case OP_POSTDEC: {
        tree_node *t = n->left;
        while (t && t->op == OP_CONV)
            t = t->left;
        if (t && t->op == OP_DEREF && unreachable_by_pointer(s))   // (its address still read below)
            break;
        if (!t || t->op != OP_ID || t->sym == s)
            return true;
        break;
    }
    default: break;
    }
    int arity = op_arity((int)n->op);
    if ((arity == OA_UNARY || arity == OA_BINARY) && statement_writes(n->left, s))
        return true;
    if (arity == OA_BINARY && statement_writes(n->right, s))
        return true;
    for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
        if (statement_writes((tree_node *)vec_get(n->ext()->args, i), s))
            return true;
    return false;
}

// Where an operand of a returned value lies against the value's place, the
// first `size` bytes of the current function's parameter block: apart from
// it, exactly on it, or across part of it.
enum { PLACE_APART, PLACE_ON, PLACE_ACROSS };

// Only a variable (or its conversion) or a constant is known to be apart:
// any other operand (a pre-decrement of a parameter, a read through a
// pointer) may read the block after the value's place is written.
int value_place_overlap(tree_node *t, uint32_t size)
{
    tree_node *v = t->op == OP_CONV && t->left ? t->left : t;
    if (v->op == OP_CONST)
        return PLACE_APART;
    if (v->op != OP_ID || !v->sym)
        return PLACE_ACROSS;
    cg_symbol *s = v->sym;
    bool in_block = ((s->storage == ST_PARAM && (!((s->flags & SF_INREG) && s->reg == REG_WREG) || param_home_in_block(s))) ||
                     auto_in_value_slot(s)) &&
                    s->owner == current_function;
    long first = (long)s->frame_offset + v->value;
    if (!in_block || first >= (long)size || first + (long)node_size(v) <= 0)
        return PLACE_APART;
    return v == t && first == 0 && node_size(v) == size ? PLACE_ON : PLACE_ACROSS;
}

// x = (T)x's low bytes: only the bytes past them are written, none that
// the widening reads.
static bool widened_where_it_lies(tree_node *n, tree_node *l)
{
    tree_node *x = match_statement->left;
    return match_statement->op == OP_ASSIGN && match_statement->right == n && x && x->op == OP_ID &&
           x->sym == l->sym && x->value == l->value && node_size(x) >= node_size(l);
}

static bool identity_fits(tree_node *n, long kind)
{
    if (kind == I_RETSLOT) {   // the operation returned, its operands apart from the value's place
        tree_node *v = n->left;
        if (!v || !current_function || op_arity((int)v->op) != OA_BINARY || !v->left || !v->right)
            return false;
        uint32_t size = node_size(v);
        if ((v->op == OP_SHL || v->op == OP_SHR) && v->right->op != OP_CONST)   // (a count in W needs a counter)
            return false;
        return value_place_overlap(v->right, size) == PLACE_APART &&
               value_place_overlap(v->left, size) != PLACE_ACROSS;
    }
    if (kind == I_SHIFTAPART) {   // x = y shifted by a count within a byte, y a variable apart from x
        tree_node *x = n->left, *v = n->right;
        if (n->op != OP_ASSIGN || !x || !v || (v->op != OP_SHL && v->op != OP_SHR) || !v->right ||
            v->right->op != OP_CONST || v->right->value < 1 || v->right->value > 7)
            return false;
        tree_node *y = v->left;
        return x->op == OP_ID && y && y->op == OP_ID && x->sym && y->sym && x->sym != y->sym &&
               !((x->sym->flags | y->sym->flags) & (SF_ABSOLUTE | SF_INREG)) && node_size(y) == node_size(x) &&
               node_size(v) == node_size(x);
    }
    tree_node *l = n->left;
    if (!l || op_arity((int)n->op) == OA_NOT_EXPR || op_arity((int)n->op) == 0)
        return false;
    if (kind == I_LEFTID)   // the left operand a variable
        return l->op == OP_ID;
    if (kind == I_NOTWRITTEN)   // a variable the statement being matched leaves as it is
        return l->op == OP_ID && match_statement &&
               (!statement_writes(match_statement, l->sym) || widened_where_it_lies(n, l));
    if (kind == I_SAMESAME)
        return node_size(n) == node_size(l) && class_of(n) == class_of(l);
    tree_node *r = n->right;
    return l->op == OP_ID && r && op_arity((int)r->op) >= OA_UNARY && r->left && r->left->op == OP_ID &&
           l->sym == r->left->sym;
}

// An operand whose value lies in 0-255 whatever it is: an unsigned byte
// widened (zeros fill the bytes above it), or a constant in that range
// (converted or not, as the statements are read).
static bool fits_unsigned_byte(tree_node *x)
{
    long v;
    if (x->op == OP_CONV && x->left && x->left->op == OP_CONST && simp_is_integer(x) &&
        simp_is_integer(x->left) && node_size(x) >= node_size(x->left))
        x = x->left;
    if (const_value(x, &v))
        return v >= 0 && v <= 255;
    return x->op == OP_CONV && x->left && node_size(x->left) == 1 && node_size(x) > 1 &&
           simp_is_integer(x->left) && simp_class(x->left) == AR_UNSIGNED;
}

// Whether a product of the program may call the 16-bit multiply helper:
// then the byte helper is not called at all, as two helpers would cost
// more words than the byte stores the second saves at each call.
static bool word_products_called;

// A 16-bit product that may take the 16-bit helper: not of two operands in
// 0-255, nor by a power of two (a shift).
static bool word_product(void *, tree_node *n)
{
    if ((n->op != OP_MUL && n->op != OP_ASG_MUL) || !n->left || !n->right || node_size(n) != 2 ||
        !simp_is_integer(n))
        return false;
    if (n->op == OP_MUL && fits_unsigned_byte(n->left) && fits_unsigned_byte(n->right))
        return false;
    tree_node *r = n->right->op == OP_CONV && n->right->left ? n->right->left : n->right;
    long v;
    return !(const_value(r, &v) && v > 0 && (v & (v - 1)) == 0);
}

void pred_scan_products(vector_t *functions)
{
    word_products_called = false;
    for (uint32_t i = 0; i < vec_count(functions) && !word_products_called; i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!f->func)
            continue;
        body_unpack(f->func);
        // the simplifier makes products of its own (h * 33 of (h << 5) + h):
        // a simplified copy of each statement is looked at, silently
        int level = msg_set_warning_level(9);
        for (uint32_t k = 0; f->func->trees && k < vec_count(f->func->trees) && !word_products_called; k++) {
            tree_node *t = tree_simplify(tree_copy((tree_node *)vec_get(f->func->trees, k)));
            word_products_called = tree_find(t, nullptr, word_product);
            tree_free(t);
        }
        msg_set_warning_level(level);
    }
}

// Every node of a simplified copy of each statement of the program's
// functions visited (the simplifier makes operations of its own, h * 33 of
// (h << 5) + h), its warnings silenced.
static void scan_simplified(vector_t *functions, void *ctx, bool (*visit)(void *, tree_node *))
{
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!f->func)
            continue;
        body_unpack(f->func);
        int level = msg_set_warning_level(9);
        for (uint32_t k = 0; f->func->trees && k < vec_count(f->func->trees); k++) {
            tree_node *t = tree_simplify(tree_copy((tree_node *)vec_get(f->func->trees, k)));
            tree_find(t, ctx, visit);
            tree_free(t);
        }
        msg_set_warning_level(level);
    }
}

// Quotients and remainders of signed integers by a power of two (x / 8,
// x % 4, remainders below 128) are made in line (emit/shifts.cpp, and
// emit/entry.cpp for a byte) instead of by a helper's call where that
// takes fewer words: each by itself, or all of a helper's together where
// the program then calls the helper nowhere else and its words go. The
// words counted leave out what both ways take alike (the dividend's copy,
// the value's store); a call is counted at its fewest (no page bits, its
// value read where it lies).
// Helpers by row: 0 the 16-bit ones, 1 the 32-bit ones (short longs too),
// 2 the byte ones; by column: 0 the quotient, 1 the remainder.
static const long pow2_helper_words[3][2] = {{70, 62}, {122, 114}, {64, 58}};
static bool pow2_inline_all[3][2];

struct pow2_quotient {
    int helper;   // row of pow2_helper_words
    int mod;      // column
    uint32_t size;
    uint32_t count;   // the divisor is 2^count
};

// Whether n is a signed quotient or remainder by a constant power of two
// that can be made in line, and which.
static bool pow2_quotient_of(tree_node *n, pow2_quotient *q)
{
    bool mod = n->op == OP_MOD || n->op == OP_ASG_MOD;
    if ((n->op != OP_DIV && n->op != OP_ASG_DIV && !mod) || !n->left || !n->right || !simp_is_integer(n) ||
        simp_class(n) != AR_SIGNED || node_size(n) < 1 || node_size(n) > 4 || !simp_is_integer(n->left) ||
        simp_class(n->left) != AR_SIGNED || node_size(n->left) != node_size(n) || !simp_is_integer(n->right))
        return false;
    // x /= c of an unsigned c as wide as x divides x as an unsigned value
    if (simp_class(n->right) != AR_SIGNED && node_size(n->right) >= node_size(n))
        return false;
    long v;
    if (!const_value(n->right, &v) || v < 2 || (v & (v - 1)) || v >= (1L << (8 * node_size(n) - 1)) ||
        (mod && v > 128))
        return false;
    q->size = node_size(n);
    q->helper = q->size == 1 ? 2 : q->size == 2 ? 0 : 1;
    q->mod = mod ? 1 : 0;
    q->count = (uint32_t)__builtin_ctzl((unsigned long)v);
    return true;
}

// Words of the in-line code past the dividend's copy. A quotient: a test
// of the sign and a jump, 2^count - 1 added (emit/wide.cpp's add_into),
// the shift (whole bytes moved, the sign filled; a place per rlf and rrf of
// each byte left). A remainder: the low byte masked, the fill chosen and
// stored in the upper bytes. A byte's: 2^count - 1 added where negative,
// a place per rlf and rrf; the mask, the fill or'ed in where negative.
static long pow2_inline_words(const pow2_quotient &q)
{
    uint32_t n = q.size;
    if (n == 1)
        return q.mod ? 7 : 3 + 2L * q.count;
    if (q.mod)
        return 9 + n;
    long words = 2;
    uint32_t bias = (uint32_t)((1ull << q.count) - 1);
    if (bias == 1) {
        words += 1 + 2L * (n - 1);
    } else {
        words += 2;
        for (uint32_t i = 1; i < n; i++) {
            uint32_t rest = n - i, b = (bias >> (8 * i)) & 0xFF;
            if ((bias >> (8 * i)) == 0 && rest >= 2) {
                words += 2 + rest + (rest - 1);
                break;
            }
            words += b == 0xFF ? 3 : b == 0 ? 2 : 4;
        }
    }
    uint32_t bytes = q.count / 8, places = q.count % 8;
    if (bytes)
        words += 2L * (n - bytes) + 3 + bytes;
    return words + (long)places * (1 + n - bytes);
}

// Words of the helper's call past the dividend's copy: the divisor's bytes
// stored (a movlw and movwf, a clrf per zero byte), the call (its page bits
// left out: a call within the page needs none).
static long pow2_call_words(const pow2_quotient &q)
{
    long words = 1;
    for (uint32_t i = 0; i < q.size; i++)
        words += ((1ull << q.count) >> (8 * i)) & 0xFF ? 2 : 1;
    return words;
}

struct pow2_census {
    long extra[3][2];      // words the in-line code takes past the calls, summed
    unsigned others[3][2]; // the helper's calls that stay
};

static bool pow2_census_node(void *ctx, tree_node *n)
{
    pow2_census *c = (pow2_census *)ctx;
    pow2_quotient q;
    if (pow2_quotient_of(n, &q)) {
        c->extra[q.helper][q.mod] += pow2_inline_words(q) - pow2_call_words(q);
        return false;
    }
    bool mod = n->op == OP_MOD || n->op == OP_ASG_MOD;
    if ((n->op != OP_DIV && n->op != OP_ASG_DIV && !mod) || !simp_is_integer(n) || node_size(n) < 1 ||
        node_size(n) > 4)
        return false;
    if (node_size(n) > 2) {   // a long's: any kind may keep the shared helper
        c->others[1][0]++;
        c->others[1][1]++;
    } else if (simp_class(n) == AR_SIGNED) {
        c->others[node_size(n) == 1 ? 2 : 0][mod ? 1 : 0]++;
    }
    return false;
}

void pred_scan_pow2_quotients(vector_t *functions)
{
    pow2_census census = {};
    scan_simplified(functions, &census, pow2_census_node);
    for (int h = 0; h < 3; h++)
        for (int m = 0; m < 2; m++)
            pow2_inline_all[h][m] = census.others[h][m] == 0 && census.extra[h][m] <= pow2_helper_words[h][m];
}

// Quotients the lowering could not make in line (in a choice, evaluated
// only when taken), while their statement is rewritten.
static std::vector<tree_node *> quotients_by_call;

void pred_quotient_by_call(tree_node *n)
{
    quotients_by_call.push_back(n);
}

void pred_quotients_by_call_done()
{
    quotients_by_call.clear();
}

bool pred_inline_quotient(tree_node *n)
{
    pow2_quotient q;
    return pow2_quotient_of(n, &q) &&
           (pow2_inline_all[q.helper][q.mod] || pow2_inline_words(q) <= pow2_call_words(q)) &&
           std::find(quotients_by_call.begin(), quotients_by_call.end(), n) == quotients_by_call.end();
}

// Whether the quotients and remainders of longs (the short longs' done as
// longs) go to one shared helper (runtime ldivmod.c) instead of the four
// separate ones: where the program uses several of the four kinds (signed
// or not, quotient or remainder) and the words of their helpers come to
// more than the shared one's and the byte each call stores to say which.
// The words, alike on the 16F877A and the 16F505: unsigned quotient 57,
// remainder 61, signed 124 and 116, the shared helper 114, a call's byte 2.
// Not in a program with an interrupt function: the helpers its side calls
// are copies of their own, which the shared one would only make larger.
static bool long_quotients_shared;

struct quotient_census {
    unsigned kinds;   // a bit for each kind: 1 signed, 2 remainder
    unsigned calls;
};

static bool long_quotient(void *ctx, tree_node *n)
{
    bool mod = n->op == OP_MOD || n->op == OP_ASG_MOD;
    if ((n->op != OP_DIV && n->op != OP_ASG_DIV && !mod) || !simp_is_integer(n) || node_size(n) < 3 ||
        node_size(n) > 4 || pred_inline_quotient(n))
        return false;
    quotient_census *c = (quotient_census *)ctx;
    c->kinds |= 1u << ((simp_class(n) == AR_SIGNED ? 1 : 0) | (mod ? 2 : 0));
    c->calls++;
    return false;
}

void pred_scan_quotients(vector_t *functions)
{
    static const unsigned words[4] = {57, 124, 61, 116};   // by kind
    quotient_census census = {0, 0};
    long_quotients_shared = false;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (f->func && (type_qualifiers(f->type) & Q_INTERRUPT))
            return;
    }
    scan_simplified(functions, &census, long_quotient);
    unsigned apart = 0, kinds = 0;
    for (unsigned k = 0; k < 4; k++)
        if (census.kinds & (1u << k)) {
            apart += words[k];
            kinds++;
        }
    long_quotients_shared = kinds >= 2 && apart > 114 + 2 * census.calls;
}

bool predicate_eval(uint32_t number, tree_node *n)
{
    if (number == 0 || number >= PRED_END || !n)
        return false;
    const pred_row &p = pred_table[number];
    long v;
    switch (p.family) {
    case PF_TRUE: return true;
    case PF_SIZE: return size_fits(n, p, number);
    case PF_LSIZE: return op_arity((int)n->op) >= OA_UNARY && op_arity((int)n->op) != OA_NOT_EXPR &&
                          size_fits(n->left, p, number);
    case PF_CONV: return conversion_fits(n, p);
    case PF_VALUE: return const_value(n, &v) && v == p.a;
    case PF_VALUE_RANGE: return const_value(n, &v) && v >= p.a && v <= p.b;
    case PF_BITS: return bits_fit(n, p.a);
    case PF_BITOFF: return n->op == OP_BITFIELD && n->ext()->bitfield && n->ext()->bitfield->bit_offset == p.a;
    case PF_QUAL: return qual_fits(n, p.a, p.b);
    case PF_REGS: return regs_fit(n, p);
    case PF_DELAY: return delay_fits(n, p);
    case PF_OVERLAP: return (!p.b || node_size(n) == (uint32_t)p.b) && !(p.a && tree_has_volatile(n)) &&
                            !operands_overlap(n);
    case PF_IDENTITY: return identity_fits(n, p.a);
    case PF_MULBY:
        return n->op == OP_MUL && n->left && n->left->op == OP_ID && !(type_qualifiers(n->left->type) & Q_VOLATILE) &&
               n->right && n->right->op == OP_CONST && n->right->value == p.a;
    case PF_BYTEPRODUCT:
        return n->op == OP_MUL && n->left && n->right && simp_is_integer(n) && !word_products_called &&
               fits_unsigned_byte(n->left) && fits_unsigned_byte(n->right);
    case PF_LDIVSHARED: return long_quotients_shared;
    case PF_POW2QUOT: return pred_inline_quotient(n);
    default: return false;
    }
}
