// Instruction selection: the pattern tables and their lookup, the matcher
// with its predicates, the template expander with the output line buffer,
// and the tree simplifier that brings statements into the forms the
// patterns expect. Private to these units and their tests.
#pragma once

#include "kestrel.h"
#include "patnames.h"

#include <string>

// ===========================================================================
// pattern tables and lookup (match.cpp)
// ===========================================================================
extern const pattern_tables generated_patterns;   // made by patgen at build time
extern const pattern_tables *patterns;            // the tables in use
int pattern_lookup(uint32_t goal, uint32_t op);
const pattern_record *pattern_at(uint32_t r);
const char *pattern_result_text(uint32_t r, uint32_t k);

// ===========================================================================
// matcher and predicates (match.cpp, predicates.cpp)
// ===========================================================================
enum match_result { MATCH_OK = 0, MATCH_NONE = 1, MATCH_SHORT = 2, MATCH_ARRANGE = 4 };
extern bool match_trace;          // prints the patterns tried and matched
extern objset *match_shortage;    // registers a failed attempt was short of
extern bool match_unreachable;    // the pointer targets could not be reached
extern tree_node *match_statement; // the statement being matched (null between statements)
extern regset *func_available;    // registers the current function may use
extern regset *func_used;         // registers the current function wrote

int cg_match_tree(tree_node *tree, uint32_t goal, const regset *available);
int pattern_match(tree_node *node, uint32_t goal, const objset *available, const objset *busy,
                  const objset *preferred, const char *label);
bool predicates_hold(const pattern_record *rec, tree_node *node);
bool predicate_eval(uint32_t n, tree_node *node);
void pred_scan_products(vector_t *functions);   // before lowering: whether a product may take the 16-bit helper
void pred_scan_pow2_quotients(vector_t *functions);   // before lowering: which signed quotients by 2^k are made in line
bool pred_inline_quotient(tree_node *n);       // this one (x / 8, x % 4) is
void pred_quotient_by_call(tree_node *n);     // not this one after all: the helper's call
void pred_quotients_by_call_done();          // (for one statement's rewriting)
void pred_scan_quotients(vector_t *functions);  // before lowering: whether the quotients of longs share a helper
objset *operand_wish(const objset *preferred, uint32_t wish, tree_node *node);
uint32_t result_register(tree_node *node);
void result_sets(tree_node *node);
void cg_statement(tree_node *tree, int line);
void match_reset();

// ===========================================================================
// template expansion and the output line buffer (expand.cpp)
// ===========================================================================
extern bool dry_run;              // allocation rounds: nothing is written
extern FILE *out_stream;          // where finished lines go (standard output)
extern char *out_comment;         // printed as "\t;%s" after the next instruction
// Emitter escapes (template letter E) belong to function generation; until it
// installs its handler an E in a template is an internal error.
typedef int (*emit_escape_fn)(int n, tree_node *node, int offset, int level);
extern emit_escape_fn emit_escape;

void out_putc(int c);
void out_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void cg_emit_tree(tree_node *tree, int line);
void cg_expand_template(tree_node *node, const char *text, int level);
std::string operand_text(tree_node *node, int level, const char *text);
std::string rewrite_text(tree_node *node, const char *text);
uint32_t float_bits(double x, int size);
uint32_t signat_value(cg_symbol *sym);
const char *op_stem(uint32_t op);
void expand_reset();

// ===========================================================================
// tree simplifier (trees/: simplify.cpp, convert.cpp, arith.cpp, reorder.cpp, split.cpp)
// ===========================================================================
tree_node *tree_simplify(tree_node *tree);
tree_node *simp_update_upper_bytes(tree_node *statement);   // x op= a << 8k on x's upper bytes
tree_node *tree_rewrite_all(tree_node *tree);
int nodeRewrite(tree_node *tree, vector_t *out);
tree_node *rewrite_one(tree_node *tree);
// Reads a rewrite rule's replacement text; the reader provides it, tests may
// install their own.
typedef tree_node *(*rewrite_reader_fn)(tree_node *node, const std::string &text);
enum { NF_VOLATILE_ACCESS = 0x4000 };   // node flag: a volatile access, kept as written
extern rewrite_reader_fn rewrite_reader;
tree_node *rewrite_parse(tree_node *node, const std::string &text);   // the reader by default

// Tree helpers shared by the simplifier's units (simplify.cpp).
type_desc *simp_type(tree_node *n);              // the unqualified type
int simp_class(tree_node *n);                    // arithmetic class; pointers unsigned
bool simp_is_pointer(tree_node *n);
bool simp_is_integer(tree_node *n);              // signed or unsigned, not a pointer
bool simp_is_unsigned(tree_node *n);             // unsigned or bit
bool simp_is_const(tree_node *n);                // a CONST node
bool simp_is_pow2(long v);
int simp_log2(long v);
int simp_binary(tree_node *n);
int simp_unary(tree_node *n);
long simp_type_max(type_desc *t);
long simp_type_min(type_desc *t);
long simp_value(tree_node *c);                   // a constant as its type reads it
int32_t simp_fit(long v, type_desc *t);          // fitted to the type, silently
tree_node *simp_node(int op, tree_node *l, tree_node *r, type_desc *t);
tree_node *simp_const(long v, type_desc *t);
tree_node *simp_conv(tree_node *n, type_desc *t);
tree_node *simp_replace(tree_node *old, tree_node *with);
tree_node *simp_by_operand(tree_node *n, tree_node *x);   // n replaced by its operand x, read in n's type
bool simp_may_reach_memory(tree_node *n);   // reads through a pointer or calls: may read any variable
// Whether a value read after the effects of `other` may read something else
// than before them (it reads a volatile object, or what they may change).
bool simp_read_before(tree_node *value, tree_node *other);
extern bool simp_statement_temps;   // the simplifier may take temporaries of current_function
tree_node *simp_keep_effects(tree_node *operand, tree_node *result);
void simp_unwrap(tree_node **slot);              // a conversion in its slot gives way to its operand
void simp_note(unsigned n);                      // a message reported after the passes
bool simp_same_id(tree_node *a, tree_node *b);
bool simp_fold_int(tree_node *n, long a, long b, bool uns, long *out);
tree_node *simp_not(tree_node *x);               // !x, simplified
// A read n of a constant object at a byte offset: the constant its
// initialiser gives, or n itself (the read stays).
tree_node *simp_constant_value(tree_node *n, cg_symbol *s, long at);
// Conversions, member access, assignments and truth values (convert.cpp):
// the rules the per-operator rewriter calls.
tree_node *rewrite_conversion(tree_node *n);
tree_node *rewrite_member(tree_node *n);
tree_node *rewrite_assign(tree_node *n);
tree_node *rewrite_not(tree_node *n);
tree_node *rewrite_logic(tree_node *n);
tree_node *rewrite_question(tree_node *n);
bool widened_from(tree_node *x, type_desc *t);
tree_node *unwidened(tree_node *x, type_desc *t);
bool narrow_tested(tree_node *x);
bool keeps_address(tree_node *x);
tree_node *absolute_variable(tree_node *n);
tree_node *field_of_constant(tree_node *n);
tree_node *direct_access(tree_node *n);
tree_node *string_address(tree_node *n);
tree_node *address_of_part(tree_node *n);
// Arithmetic by constants, shifts, differences (arith.cpp).
tree_node *simp_multiply(tree_node *n);
// Where an operand lies against the first `size` bytes of the current
// function's parameter block, where its value is returned: 0 apart, 1
// exactly there, 2 across part of them.
int value_place_overlap(tree_node *t, uint32_t size);
// Whether no store through a pointer can write the variable.
bool unreachable_by_pointer(cg_symbol *s);
// Whether x * c in `size` bytes is made by shifts and additions.
bool simp_product_by_shifts(tree_node *x, long c, uint32_t size);
long simp_product_words(tree_node *x, long c, uint32_t size);   // x * c made in `size` bytes (2-4)
long simp_call_words();                                         // a call with its page bits
tree_node *simp_divide(tree_node *n);
tree_node *simp_modulo(tree_node *n);
tree_node *simp_arithmetic_tail(tree_node *n);
tree_node *simp_shift(tree_node *n);
bool simp_common_base(tree_node *n);           // p + i - (p + j): i - j, in place
tree_node *simp_all_ones_minus(tree_node *n);  // c - x, c all ones: ~x
// Comparisons and sums (reorder.cpp).
int simp_inverse_comparison(int op);
tree_node *simp_comparison(tree_node *n);
bool simp_in_sum(tree_node *n, tree_node *root);
tree_node *simp_reassociate(tree_node *n);
