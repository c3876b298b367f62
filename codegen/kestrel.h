// kestrel: the code generator's private header.
//
// kestrel takes in a whole program at once (the .plover files it is given,
// and from the intermediate-code libraries the modules that define what the
// program still lacks) and builds one model of it: symbols in nested scopes, type descriptors, expression trees per
// function, string constants and initialisers, and the chip facts handed over
// in -P records. The phases that follow (main.cpp lists them) work on this
// model; this header holds its records and the entry points of every unit,
// a banner per unit, in the order of the folders: the model and its
// readers, then lower/, calls/, pointers/, track/, frames/, data/, emit/,
// banks/ and peep/. What the units of one folder alone share is in that
// folder's header (lower.h, pointers.h, data.h, wide.h, asmline.h), and
// instruction selection's in select.h.
#pragma once

#include "common.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct range_space;
struct range_class;

struct objset;
struct type_desc;
struct cg_symbol;
struct tree_node;
struct func_info;
struct cg_record;
struct ptrset;
typedef objset regset;

// ===========================================================================
// sets of small numbers (a bit mask) and larger values (a hash table) (model/objset.cpp)
// ===========================================================================
struct objset {
    hash_t *table;    // elements >= 32, key and value alike; null until needed
    vector_t *iter;   // sorted hash elements while an iteration reaches them
    uint32_t pos;     // next mask bit an iteration looks at (32: mask done)
    uint32_t mask;    // bit n set when n < 32 is an element
};

objset *objset_new();
void objset_free(objset *s);
objset *objset_copy(const objset *s);
void objset_assign(objset *a, const objset *b);
uint32_t objset_add(objset *s, uint32_t n);
int objset_remove(objset *s, uint32_t n);
int objset_contains(const objset *s, uint32_t n);
void objset_union_with(objset *a, const objset *b);
objset *objset_union(const objset *a, const objset *b);
void objset_intersect_with(objset *a, const objset *b);
objset *objset_intersection(const objset *a, const objset *b);
void objset_subtract_with(objset *a, const objset *b);
objset *objset_difference(const objset *a, const objset *b);
void objset_toggle_with(objset *a, const objset *b);
int objset_intersects(const objset *a, const objset *b);
int objset_includes(const objset *a, const objset *b);
int objset_not_within(const objset *a, const objset *b);
int objset_equal(const objset *a, const objset *b);
bool objset_is_empty(const objset *s);
uint32_t objset_count(const objset *s);
void objset_clear(objset *s);
vector_t *objset_to_vector(const objset *s);
void objset_iter_reset(objset *s);
uint32_t objset_iter_first(objset *s);
uint32_t objset_iter_next(objset *s);
uint32_t objset_iter_current(objset *s);
int objset_iter_more(objset *s);
int objset_cmp_elem(const void *a, const void *b);
uint32_t objset_free_list_length();

// ===========================================================================
// mode word and run settings (options.cpp)
// ===========================================================================
enum mode_bit {
    MODE_GLOBOPT = 0x1,
    MODE_AUTOSTATIC = 0x2,
    MODE_IEEE_DBL = 0x4,
    MODE_IEEE_FLT = 0x8,
    MODE_FORCEBANK = 0x10,
    MODE_PIC12 = 0x20,
    MODE_PIC14 = 0x40,
    MODE_PIC17 = 0x80,
    MODE_PICMIDHI = 0x100,
    MODE_PICLOMID = 0x200,
    MODE_PIC42A = 0x400,
};
enum { MODE_BIT_COUNT = 11 };
extern const char *const mode_names[MODE_BIT_COUNT];

struct ext_ref { char *name; unsigned count; };
struct ext_func { char *name; long first; long second; };
struct ext_call { char *caller; char *callee; };

struct run_settings {
    uint32_t mode_word;      // MODE_* bits
    bool printf_pass;        // -F: only the printf feature list is made
    bool trace_comments;     // -S or a source comment in the input
    bool debug_lines;        // -D: line and file directives per statement
    FILE *sdb;               // the SDB file, or null
    bool many_inputs;        // -A
    const char *const_format; // "0%lXh", or "%ld" after -RD
    int tracking_limit;      // -Ov<n>, a bit mask (TRACK_LIMIT_*); -1 = every bit
    int track_passes;        // the tracking passes that run (TRACK_*), -1 = all; KESTREL_TRACK_PASSES
    int warning_level;       // -W<n>
    int format_mode;         // -E
    hash_t *ext_refs;        // -B entries (ext_ref)
    hash_t *ext_funcs;       // -N entries (ext_func)
    hash_t *ext_calls;       // -Q entries (ext_call)
    const char *chipinfo;    // -C or CHIPINFO; recorded only
    bool pack_bodies;        // function bodies are kept packed between reading and code generation
    bool ram_uncleared;      // -K: start-up clears no RAM (--runtime=-clear)
};
extern run_settings run;

// Resets every unit's program-wide state (used between test runs).
void kestrel_reset();

// ===========================================================================
// target description (model/target.cpp)
// ===========================================================================
struct chip_facts {
    char *name;              // chip name, null before the ZEPHP record
    int family;              // 1 12-bit core, 2 14-bit core, 3 movlb/movlr core
    unsigned long rom_size;  // program-memory size
    int banks;               // RAM bank count
    int n[4];                // further numbers, in the order the driver writes them
    int frame_bank;          // bank given for frames (third number 0xFF00 + n), else -1
    int mirror[16];          // the bank each bank mirrors, or -1
    int mirror_count;        // entries of the MIRROR record
    int bank_records;        // BANK<n> records seen
    unsigned common_size;    // highest COMMON address less the lowest
    range_space *spaces;     // "code" then "data"
    uint32_t config_words;   // configuration words (CONFIG record), 0 not given
};
extern chip_facts chip;

void target_init();
// The cores and programs this generator cannot make code for refused
// (1490, 1272); true when the program was.
bool refuse_what_is_not_built();
void parse_processor_record(const char *text);
void config_note_asm(const char *line);
void config_end_asm_run();
range_class *target_class(const char *name);
cg_symbol *space_symbol(type_desc *type, type_desc *ptr_type, int bank);
bool is_space_symbol(cg_symbol *s);   // a pseudo-object standing for a whole memory space
void mark_helper_routines();
const char *byte_selector_prefix(int k, int n);
uint32_t new_label_number();
int intlevel_of_mask();
const char *intlevel_suffix();
void check_bit_storage(cg_symbol *s);
bool is_simple_constant(tree_node *t);
tree_node *node_passthrough(tree_node *t);
tree_node *mirror_comparison(tree_node *t);
bool is_symbol_operand(tree_node *t);
int arith_node_test(tree_node *t);
[[noreturn]] void assert_fail(const char *expr, const char *file, int line);
// Reports message n and ends the run. The message file gives each number its
// kind, and a missing or edited file may call a fatal condition an error or
// a warning, or silence it: the run stops here whatever the file says.
[[noreturn]] void cg_fatal(unsigned n, ...);
#define KASSERT(e) ((e) ? (void)0 : assert_fail(#e, __FILE__, __LINE__))

// ===========================================================================
// registers and temporaries (model/regs.cpp)
// ===========================================================================
enum {
    REG_WREG = 1, REG_FSR = 2, REG_FSR1 = 3, REG_BTEMP0 = 10, REG_STATUS = 16,
    REG_WTEMP0 = 17, REG_ALLREG = 27, REG_CLASS_FIRST = 29, REG_CLASS_BYTE = 29,
    REG_CLASS_WORD = 30, REG_CLASS_TRIPLE = 31, REG_CLASS_LONG = 32,
    REG_CLASS_FSR = 33, REG_TEMP_BASE = 34, REG_INTERNAL_BASE = 0x10000,
};
const char *register_name(uint32_t n);
const regset *regset_from_mask(uint32_t mask);
const regset *regset_of(uint32_t n);
bool regset_has(const regset *s, uint32_t n);
void regset_add_reg(regset *s, uint32_t n);
uint32_t reg_class_member(const regset *avail, uint32_t n);
uint32_t reg_class_member_avoiding(const regset *avail, uint32_t n, const regset *avoid);
bool reg_class_has(uint32_t n, uint32_t r);
uint32_t first_param_in_w(cg_symbol *param, int index);
// The register or class member that can hold the object among those
// available, 0 when none (12-bit cores with common memory only).
uint32_t reg_for_var(cg_symbol *s, const regset *avail);
uint32_t register_cost(uint32_t n);
uint32_t temp_alloc(tree_node *node, uint32_t size);
void temp_area_reset();
uint32_t temp_area_size();
regset *regset_parse_list(const char *text);
const char *regclass_text(uint32_t n);
const char *regset_text(const regset *s);
extern regset *tracked_regs;   // registers the value tracking holds (tie-break)

// ===========================================================================
// types (model/types.cpp)
// ===========================================================================
enum type_kind { TY_POINTER = 1, TY_FUNCTION, TY_ARRAY, TY_QUALIFIED, TY_BASIC, TY_STRUCT, TY_ENUM };
enum arith_class { AR_VOID = 0, AR_SIGNED = 1, AR_UNSIGNED = 2, AR_FLOAT = 3, AR_BIT = 4 };
enum qual_bit {
    Q_VOLATILE = 0x2, Q_FAR = 0x4, Q_NEAR = 0x8, Q_INTERRUPT = 0x10, Q_PERSISTENT = 0x20,
    Q_CONTROL = 0x80, Q_BANK0 = 0x100, Q_BANK1 = 0x200, Q_BANK2 = 0x400, Q_BANK3 = 0x800,
    Q_FASTCALL = 0x1000, Q_CONST = 0x40000,
};
enum { PTR_TO_FUNCTION = 0x1, PTR_SIZE_SET = 0x2 };

struct enum_const { char *name; long value; };

struct type_desc {
    int kind;              // type_kind
    type_desc *sub;        // pointee, return, element or underlying type
    vector_t *params;      // function: parameter types
    bool varargs;          // function: takes "..."
    uint32_t count;        // array: element count, 0 unknown
    uint32_t quals;        // qualified: qualifier bits
    const char *name;      // basic: name in the basic type table
    uint32_t size;         // pointer, basic, enumeration, laid-out structure
    uint32_t align;        // alignment mask
    int arith;             // basic, enumeration: arith_class
    uint32_t ptr_flags;    // pointer: PTR_*
    cg_symbol *tag;        // structure, union, enumeration: tag symbol
    bool is_union;         // structure: a union
    bool laid_out;         // structure: members placed
    int mark;              // stops recursion in comparisons
    vector_t *consts;      // enumeration: enum_const records
};

struct basic_type { const char *name; uint32_t size; int arith; };
extern basic_type basic_types[18];
struct qualifier_row { const char *word; char letter; uint32_t bit; };
extern const qualifier_row qualifier_table[13];
uint32_t qual_by_letter(char letter);
extern int pointer_analysis_done;   // set after the pointer targets are propagated
extern int struct_packing;          // "p" pragma; always 0

type_desc *type_new(int kind);
type_desc *type_derive(type_desc *base, int kind);
type_desc *type_qualify(type_desc *t, uint32_t bits);
type_desc *type_unqualify(type_desc *t);
uint32_t type_qualifiers(type_desc *t);
type_desc *typeSub(type_desc *t);
type_desc *type_innermost(type_desc *t);
int type_arith_class(type_desc *t);
uint32_t type_size(type_desc *t);
// The bytes a bit-field's bits lie in: 1 for a field within a byte, 2-4
// for a wider one.
uint32_t field_bytes(cg_symbol *m);
uint32_t type_align_mask(type_desc *t);
type_desc *type_copy(type_desc *t);
bool type_equal(type_desc *a, type_desc *b);
type_desc *type_from_string(const char *text);
type_desc *basic_type_named(const char *name);
type_desc *basic_type_by(uint32_t size, int arith);
uint32_t basic_align_for_size(uint32_t size);
type_desc *smallest_type_for(long value, bool is_signed);
void struct_layout(type_desc *t);
bool type_is(type_desc *t, int kind);   // the unqualified kind
bool type_is_integer(type_desc *t);
bool type_is_bit(type_desc *t);   // (qualified or not)
bool type_is_aggregate(type_desc *t);
type_desc *common_value_type(type_desc *a, type_desc *b);
const char *type_text(type_desc *t);
void types_init();

// ===========================================================================
// symbols (model/sym.cpp, read/decl.cpp)
// ===========================================================================
enum storage_kind { ST_TYPEDEF = 0, ST_PARAM, ST_AUTO, ST_REGISTER, ST_EXTERN, ST_STATIC };
enum sym_flag {
    SF_UNDEF = 0x1,          // declared only
    SF_ABSOLUTE = 0x2,
    SF_DEFINED = 0x4,        // emitted / initialised here
    SF_STRING = 0x8,
    SF_LIBSYM = 0x10,
    SF_LIBFUNC = 0x20,
    SF_UNPREFIXED = 0x40,
    SF_NODEBUG = 0x80,
    SF_DESCRIBED = 0x100,    // written to the SDB file
    SF_REENTRANT = 0x200,
    SF_INLINE = 0x400,
    SF_EXTREF = 0x800,       // referenced from outside (volatile, absolute, -B, interrupts)
    SF_USED = 0x1000,
    SF_ASSIGNED = 0x2000,
    SF_INREG = 0x4000,
    SF_BUILTIN = 0x8000,
    SF_ARG = 0x10000,        // parameter (register arguments for functions)
    SF_PROTO_PARAM = 0x20000,
    SF_VARARGS = 0x40000,
    SF_FROM_ASM = 0x80000,
    SF_POINTED_TO = 0x100000,
    SF_WARNED = 0x200000,    // 1257 given
    SF_WRITTEN = 0x400000,
    SF_ADDR_TAKEN = 0x800000,
    SF_RESULT_USED = 0x1000000,
    SF_NEVER_READ = 0x2000000,
    SF_NO_NUMBER = 0x4000000, // callee without a function number
    SF_INTERNAL = 0x8000000,
    SF_ADDR_ESCAPES = 0x10000000, // its address is a value a pointer may hold
    SF_VA_SLOT = 0x20000000,      // a variadic call's argument in the callee's parameter block
    SF_NO_ROOM = 0x40000000,      // 1250 or 1492 given: placement runs in rounds, the report once
    SF_IN_BTEMP = 0x80000000u,    // an auto held in btemp bytes (its reg) wherever it is used: no frame bytes
};

struct cg_symbol {
    // (the fields the whole-program walks read of every symbol they meet
    // come first: with the symbol on a line of its own, one line holds them)
    type_desc *type;
    cg_symbol *owner;      // function of a parameter, auto or temporary
    func_info *func;       // function record, once its body started
    ptrset *ptrs;          // pointer target record
    char *asm_name;        // name in the assembly, null until made
    cg_record *cgraph;     // call-graph record of a function or function pointer
    uint32_t flags;        // SF_*
    int storage;           // storage_kind
    char cls;              // 'F' object/function, 'N' type name, 'D' struct tag, '>' enum tag
    char *name;            // the name as first seen, renamed for uniqueness
    char *key;             // lookup name (never changes)
    char *call_name;       // assembler name for calls ("c" pragma)
    char *src_name;        // name in the C source
    cg_symbol *chain;      // next in hash chain
    cg_symbol *same_key;   // next symbol of the same key in that chain (the name index's list)
    uint8_t level;         // scope level
    int level_line;        // line at which that scope began
    const char *def_file;  // definition place
    int def_input;
    int def_line;
    const char *proto_file; // where the prototype of a function defined without one was read
    int proto_line;
    bool old_style;        // a function defined without a prototype
    uint32_t number;       // symbol number
    int16_t frame_offset;
    bool in_value_slot;    // auto: laid out at the start of its function's parameter block, where the value goes back
    uint32_t reg;          // register holding it
    uint8_t count;         // parameter position / call marker count
    unsigned long address; // absolute address
    long value2;           // bit or bank
    regset *used_regs;
    vector_t *params;      // function: parameter symbols
    vector_t *autos;       // function: auto symbols
    vector_t *temps;
    vector_t *members;     // tag: member symbols
    vector_t *local_statics;
    vector_t *bit_autos;   // function: its bit autos and the bits of its bit parameters (static bits of its own)
    cg_symbol *param_block;
    cg_symbol *auto_block;
    cg_symbol *alias;      // tag: structure of equal layout
    uint32_t call_autos;   // "a" pragma sizes
    uint32_t call_params;
    uint32_t printf_mask;  // "f" pragma
    uint32_t int_levels;   // interrupt-level bits
    uint32_t offset;       // member: byte offset
    int bit_width;         // member: bit-field width (0 none)
    int bit_offset;        // member: bit offset in its byte
    bool is_bitfield;
    tree_node *init_value; // scalar initial value
    vector_t *init_list;   // initialiser expressions (aggregates)
    uint32_t func_number;  // function registry number
    uint32_t bank_known;   // saved tracked bank state
    uint32_t bank_values;
    // the call graph and the frames (whole-program pass)
    vector_t *callers;     // the functions that call it or name it, each listed once
    uint32_t reach_count;  // times reached from the roots; 0: never called
    uint32_t use_count;    // references the use walk counted
    uint32_t autos_size;   // bytes of the auto block ??name (autos, then temporaries)
    uint32_t params_size;  // bytes of the parameter block ?name
    uint32_t temp_largest; // largest temporary area any statement needed
    uint32_t temp_at_calls; // largest a statement needed while a callee's frame holds values (frame_shared_tail)
    uint32_t calling_levels; // interrupt levels (bit 0: main) from whose roots it is reached
    // data placement
    int data_list;         // DL_*: the object list data classification put it in
    int bank;              // 0-3 a RAM bank, BANK_COMMON, BANK_NONE not placed
    unsigned long place_addr; // address this round's placement chose (a bit: its bit address)
    int8_t place_state;    // PLACE_*
};

struct packed_body;
struct func_info {
    cg_symbol *sym;
    vector_t *trees;       // statements in order, as read (null while packed)
    packed_body *packed;   // the same statements packed, once the body is read (run.pack_bodies)
    packed_body *kept;     // the statements as read, kept while a copy of the function may be made
    int end_line;
    bool main_exit;
    int level;             // scope level of the function
    vector_t *stmts;       // simple statements: simplified, split, calls lowered
    tree_node *entry_stmt; // the function's own label, written before its prologue
    bool reads_tables;     // calls a retlw table's dispatcher (a level of the stack)
    bool jump_return;      // entered by a jump, returns through the table of return points
    bool w_home_in_block;  // the W parameter's home is the byte value's place, ?f+0 (12-bit cores)
    bool temps_apart;      // a pointer's temporary is its statement's own (set before the statements are prepared)
    bool released;         // its code is written: stmts is trees_released_list(), its trees given back
    bool has_assembly;     // once released: its statements held in-line assembly
};
// Whether a function's statements hold in-line assembly (asked after they
// are released too).
bool func_has_assembly(const func_info *fi);

extern int scope_level;
extern uint32_t symbol_counter;
extern vector_t *global_objects;   // externs and statics, in reading order
extern vector_t *functions;        // functions with bodies, in reading order
extern cg_symbol *current_function;
extern bool from_library_indicator; // set by the library wanted test
extern bool reading_library;         // a library module is being read
extern int input_number;

uint32_t sym_hash(const char *name);
cg_symbol *sym_new(const char *name);
cg_symbol *sym_new_global(const char *name);
cg_symbol *sym_lookup(const char *name);
cg_symbol *sym_find(const char *name);
void sym_insert(cg_symbol *s);
void scope_enter();
void scope_leave();
cg_symbol *tag_lookup(const char *name, char cls);
const char *sym_asm_name(cg_symbol *s);
void sym_set_position(cg_symbol *s);
bool sym_is_library_code(cg_symbol *f);
const char *sym_source_name(cg_symbol *s);   // as the C source spells it
cg_symbol *name_table_find(const char *name);
void name_table_enter(const char *name, cg_symbol *s);
void sym_rename(cg_symbol *s, const char *fmt_name);
void sym_visit_all(void (*fn)(cg_symbol *, void *), void *ctx);
void sym_init();
bool sym_is_function(cg_symbol *s);

void decl_read_var();
void decl_read_struct(bool is_union);
void decl_read_enum();
void decl_read_names();
uint32_t func_layout_params(cg_symbol *f);
// The type of a parameter's slot: a char or short of a function defined
// without a prototype arrives promoted, in an int's slot.
type_desc *param_slot_type(cg_symbol *p);
func_info *new_func(cg_symbol *s);

// ===========================================================================
// packed bodies (read/bodies.cpp)
// ===========================================================================
// A body read whole is packed (its nodes go back to the pool) and made
// again when a pass needs its trees; each does nothing when
// the body is in that form already.
void body_pack(func_info *f);
void body_unpack(func_info *f);
// A packed copy of a function's statements as read (the body stays as it
// was), and a body made from such a copy with each pointer `swap` names
// (symbols, pointer targets) exchanged for its partner; the texts of the
// nodes made are their own.
packed_body *body_keep(func_info *f);
void body_from_kept(func_info *f, const packed_body *kept, const std::unordered_map<const void *, void *> &swap);

// ===========================================================================
// pointer target records (pointers/ptrsets.cpp, pointers/ptrfill.cpp)
// ===========================================================================
struct ptrset {
    cg_symbol *sym;
    uint32_t largest;      // largest target size
    uint32_t flags;        // PS_*
    vector_t *targets;     // cg_symbol targets
};
enum { PS_ROM = 0x1, PS_HAS_TARGETS = 0x2 };
ptrset *ptrset_of(cg_symbol *s);
void ptrset_link(ptrset *dst, int dst_depth, ptrset *src, int src_depth);
bool ptrset_propagate();
void ptrset_reached(ptrset *p, int depth, vector_t *out);   // the records depth - 1 levels of targets on
bool ptrset_add_target(ptrset *p, cg_symbol *target);
bool ptr_conversion_check(type_desc *to, type_desc *from);
void ptrsets_reset();   // drops the recorded assignments
// The records of the whole program, filled from its statements and
// initialisers and propagated (once the statements are lowered); kept by
// symbol apart from the records the nodes carry.
void ptrset_fill(vector_t *functions, vector_t *globals);
ptrset *ptrset_filled(cg_symbol *s);   // null when the symbol has none
// The functions a function pointer variable may hold, as filled; false when
// that is not known (a value not followed, nothing at all, assembly).
bool ptrset_functions_held(cg_symbol *pointer, std::vector<cg_symbol *> *out);

// ===========================================================================
// expression trees (trees/trees.cpp, trees/nodemake.cpp)
// ===========================================================================
#define OPERATOR_LIST(X) \
    X(NONE, "") X(NOT, "!") X(NE, "!=") X(SIZEOF, "#") X(SIZEOF_T, "#T") X(CJUMP, "$") \
    X(JUMP, "$U") X(JUMP_EXIT, "$UE") X(MOD, "%") X(AND, "&") X(ANDAND, "&&") X(ADDR, "&U") \
    X(CALL, "(") X(FIXED_ARGS, "(.") X(MARK1, "(1") X(MARK2, "(2") X(MARK3, "(3") X(MARK4, "(4") \
    X(RETURN, ")") X(MUL, "*") X(DEREF, "*U") X(ADD, "+") X(POSTINC, "++") X(UPLUS, "+U") \
    X(COMMA, ",") X(SUB, "-") X(POSTDEC, "--") X(CONV, "->") X(NEG, "-U") X(MEMBER, ".") \
    X(EMPTY, "..") X(DIV, "/") X(COLON, ":") X(CASSIGN, ":=") X(LABEL, ":U") X(EXIT_LABEL, ":UE") \
    X(STRING, ":s") X(SEQ, ";") X(SEQ2, ";;") X(LT, "<") X(SHL, "<<") X(LE, "<=") X(ASSIGN, "=") \
    X(ASG_MOD, "=%") X(ASG_AND, "=&") X(ASG_MUL, "=*") X(ASG_ADD, "=+") X(ASG_SUB, "=-") \
    X(ASG_DIV, "=/") X(ASG_SHL, "=<<") X(EQ, "==") X(ASG_SHR, "=>>") X(ASG_XOR, "=^") \
    X(ASG_OR, "=|") X(GT, ">") X(GE, ">=") X(SHR, ">>") X(QUEST, "?") X(AT, "@") X(ASM, "[;") \
    X(SWITCH, "[\\") X(REC_A, "[a") X(REC_C, "[c") X(REC_E, "[e") X(REC_F, "[f") X(REC_I, "[i") \
    X(REC_N, "[n") X(REC_P, "[p") X(REC_S, "[s") X(REC_U, "[u") X(REC_V, "[v") X(XOR, "^") \
    X(LBRACE, "{") X(OR, "|") X(OROR, "||") X(RBRACE, "}") X(COMPL, "~") \
    X(RECIP, "RECIP") X(TYPE, "TYPE") X(ID, "ID") X(CONST, "CONST") X(FCONST, "FCONST") \
    X(REG, "REG") X(INAREG, "INAREG") X(BITFIELD, "BITFIELD") X(CALLARGS, "CALLARGS") \
    X(CALLZAP, "CALLZAP") X(CALLRESULT, "CALLRESULT") X(SEQCALL, ";(") X(LITERAL, "Literal") \
    X(ROTL, "ROTL") X(ROTR, "ROTR")

enum op_code {
#define OP_ENUM(name, spelling) OP_##name,
    OPERATOR_LIST(OP_ENUM)
#undef OP_ENUM
    OP_COUNT
};
static_assert(OP_COUNT == 92, "the operators are numbered 0 to 91");
static_assert(OP_RECIP == 77 && OP_CONST == 80 && OP_BITFIELD == 84 && OP_SEQCALL == 88,
              "numbers used by name");
enum { OP_SPELLED = 77 };   // operators 0..76 have intermediate-code spellings
extern const char *const op_spelling[OP_COUNT];
extern const uint32_t op_attr[OP_COUNT];
enum {
    OA_ARITY = 0x0C, OA_UNARY = 0x4, OA_BINARY = 0x8, OA_NOT_EXPR = 0x0C,
    OA_CONST = 0x10, OA_TRUTH = 0x20, OA_COMMUTATIVE = 0x40, OA_SHIFT = 0x80,
    OA_SEQUENCE = 0x100, OA_CONDITIONAL = 0x200, OA_NARROW = 0x400, OA_LOWPART = 0x800,
    OA_ASSOC = 0x2000, OA_NOVALUE = 0x4000, OA_SIDE_EFFECT = 0x8000, OA_FOLDS = 0x10000,
};
extern const uint8_t op_rank[OP_COUNT];
int op_lookup(const char *spelling);
int op_arity(int op);

enum node_flag {
    NF_LEFT_FIRST = 0x1, NF_RIGHT_FIRST = 0x2, NF_COMPILER = 0x40, NF_ORDER_FIXED = 0x80,
    NF_NEVER_LEFT = 0x100, NF_ARG_PLACED = 0x1000, NF_LIVE = 0x2000,
    NF_MEMBER_VIEW = 0x4000,   // a conversion that views a structure's address as its member's
};
enum { NODE_LEVELS = 9, NODE_SETS = 6 };

// What the instruction matcher records on a node: the patterns chosen, level
// by level, their registers and the register sets of the subtree. Made the
// first time a pass asks (tree_node::m()); nodes that are only read never
// carry it. Given back once the statement's code is made or its rewrites
// chosen (tree_release_matches): no record outlives its statement's match.
struct node_match {
    uint8_t level_count;
    int16_t pattern[NODE_LEVELS];
    uint32_t scratch_reg[NODE_LEVELS];
    uint32_t result_reg[NODE_LEVELS];
    uint32_t third_reg[NODE_LEVELS];
    objset *sets[NODE_SETS];   // written, used, result, work, named, needed
    objset set_store[NODE_SETS];
};

// The fields few nodes use: calls, argument lists, pointers, floating
// constants, bit-fields, in-line assembly, comments, labels and the
// matcher's record.
struct node_extra {
    char *text;                // attached comment or source text (owned)
    char *asm_text;            // text of a [; node (owned)
    vector_t *args;
    cg_symbol *call_target;
    ptrset *ptrs;
    cg_symbol *bitfield;       // member of a BITFIELD node
    tree_node *partner;
    double fvalue;
    uint32_t call_token;
    uint32_t label;            // wider than 16 bits: labels of many inputs
    uint32_t spare;
    node_match *match;
};

// An expression node. Reading makes one per token of the whole program, so
// the node holds only what most nodes use; the rest is in node_extra, read
// through ext() (a shared empty record when the node has none) and written
// through ext_w() (made on the first write).
struct tree_node {
    uint8_t op;
    uint16_t height;
    uint16_t flags;            // NF_*
    int16_t ptr_depth;
    int32_t value;
    int line;
    type_desc *type;
    tree_node *left;
    tree_node *right;
    cg_symbol *sym;
    const char *file;
    node_extra *extra;

    const node_extra *ext() const { return extra ? extra : &no_extra; }
    node_extra *ext_w() { return extra ? extra : make_extra(); }
    node_match *m() { return ext_w()->match ? extra->match : make_match(); }
    // Pointer targets: a node without any gets no record for a null.
    void set_ptrs(ptrset *p)
    {
        if (p || extra)
            ext_w()->ptrs = p;
    }

    static const node_extra no_extra;
    node_extra *make_extra();
    node_match *make_match();
};
enum { SET_WRITTEN = 0, SET_USED, SET_RESULT, SET_WORK, SET_NAMED, SET_NEEDED };

extern bool tree_changed;      // set by node_new / node_free
extern bool codegen_warnings;  // warning 1264 is given (while the user's code is read)
extern const char *cur_file;   // current source position
extern int cur_line;
extern char *pending_comment;  // comment text for the next node read

tree_node *node_new();
void node_free(tree_node *n);
void tree_free(tree_node *n);
void tree_release_matches(tree_node *n);   // its matcher records given back
void trees_release(vector_t *roots);   // every node under the roots, each once (shared subtrees too)
vector_t *trees_released_list();       // an empty list no pass may read (poisoned under the sanitizer)
void node_pool_release();
void node_pool_trim();                 // the pools' blocks that hold nothing in use go back to the heap
tree_node *node_copy(tree_node *n);
tree_node *tree_copy(tree_node *n);
tree_node *node_new_const(long v);
tree_node *node_const_replace(tree_node *n);
tree_node *node_new_type(type_desc *t);
tree_node *node_new_id(cg_symbol *s);
tree_node *node_new_const_typed(long v, type_desc *t);
tree_node *node_new_reg(cg_symbol *s, uint32_t r);
void node_set_position(tree_node *n);
uint32_t node_size(tree_node *n);
uint32_t node_mask(tree_node *n);
void const_fit_node(tree_node *t, tree_node *c);
int const_bit_number(uint32_t v, tree_node *n);

typedef tree_node *(*walk_fn_t)(void *ctx, tree_node *n, int a, int b, int c, long *result);
// Walk orders: 3-bit groups, lowest first; 4 visits the node, 2 walks the
// arguments and the right operand, 1 the left operand.
enum { WALK_PREORDER = 4 | 2 << 3 | 1 << 6 };
tree_node *tree_walk(int order, void *ctx, tree_node *n, walk_fn_t fn, int a, int b, int c,
                     long *result);
typedef bool (*find_fn_t)(void *ctx, tree_node *n);
tree_node *tree_find(tree_node *n, void *ctx, find_fn_t test);
bool tree_has_volatile(tree_node *n);
// Whether evaluating n reads memory other than plain variables: an object
// through a pointer, a member, a bit-field (the operand of &U reads none);
// a store into a place whose address reads so may change that address.
bool tree_reads_memory(tree_node *n);
void tree_dump(FILE *f, tree_node *n, int indent);
bool tree_equal(tree_node *a, tree_node *b);
bool tree_references(tree_node *n, cg_symbol *s);
bool is_zero_const(tree_node *n);
bool is_link_constant(tree_node *n);
uint32_t func_number_of(cg_symbol *s);
cg_symbol *func_by_number(uint32_t n);
tree_node *node_make(int op, tree_node *left, tree_node *right);
ptrset *joint_targets(ptrset *a, ptrset *b);   // the targets of either of two pointers
tree_node *tree_from_seq(vector_t *seq);
int operator_assign_form(int op);
tree_node *asm_line_node(const char *line);
void asm_names_reset();
bool asm_name_referenced(const char *name);   // a _name met in in-line assembly
type_desc *pointer_index_type(tree_node *n, int cls);
void switch_cases(tree_node *list, std::vector<tree_node *> *cases, tree_node **fallback);

// ===========================================================================
// the intermediate-code reader (read/reader.cpp, records.cpp, expr.cpp, library.cpp)
// ===========================================================================
struct ic_context {
    FILE *stream;          // open file, or null
    const char *text;      // memory text when there is no stream
    long remaining;        // bytes still to read; -1 no limit
    bool scrambled;        // library module
    uint8_t counter;       // descrambling counter
    bool own_lines;        // no line record yet: messages name this file and its line
};

struct string_rec {
    cg_symbol *label;      // STR_<n>
    uint32_t length;
    uint8_t *bytes;
    long number;
    string_rec *host;      // set when merged
    uint32_t offset;       // offset in the host
};
extern vector_t *strings_kept;
extern vector_t *strings_merged;
extern int switch_kind;        // pending "w" pragma
// The kinds of `#pragma switch`, as recorded on a SWITCH node (spare); the
// lowering leaves SWITCH_SIMPLE (a compare chain) or SWITCH_DIRECT (a jump
// table) there, SWITCH_IN_RANGE added when the value was tested already.
enum { SWITCH_AUTO, SWITCH_SIMPLE, SWITCH_SEARCH, SWITCH_DIRECT, SWITCH_IN_RANGE = 0x100 };
extern uint8_t return_offset;  // "r" pragma
extern uint32_t intlevel_mask; // "l" pragmas
extern bool main_exit_flag;    // "m" pragma mainexit
extern regset *var_regs;       // "v" pragma: registers for variables
extern uint32_t largest_label; // largest label number read so far
// The printf features an "f" pragma listed before the name was declared
// (0 when none); taken once, when its record enters the symbol.
uint32_t records_take_printf_mask(const char *name);
// At the end of an old-style definition's body: its parameters against a
// prototype read for the function before (1098 where they disagree).
void decl_check_old_style(cg_symbol *f);

void ic_read_inputs(int argc, char **argv);
FILE *ic_open(const char *path);   // an input file for reading; null (EISDIR) for a directory
void ic_read_one(ic_context *ctx);
void ic_read_rewrite_records(const char *text);   // declarations a rewrite rule carries
extern bool ic_in_rewrite;                        // those are being read
bool ic_read_token(char *buf);
tree_node *ic_read_expr();
void ic_expect_close();
void ic_skip_line_record(char *buf, size_t size);
void lib_want(const char *name);
bool lib_is_wanted(const char *name);
void pos_set_file(const char *name);
const char *psect_map_name(const char *name);
void strings_merge_tails();
void strings_end_input();   // end of one input: no string record may still wait for its tail
void reader_reset();
uint32_t label_base_value();

typedef bool (*lib_wanted_fn)(const char *name);
void ic_load_libraries(vector_t *paths, lib_wanted_fn wanted, void (*read_one)(ic_context *));
bool lib_wanted_test(const char *name);
// The body being read repeats a function defined before: its records are
// dropped (the function was named).
extern bool decl_body_dropped;

// ===========================================================================
// bank selection while the code is made, and the tracked bank state (banks/banks.cpp)
// ===========================================================================
enum { BANK_COMMON = -1, BANK_NONE = -3 };
extern int frame_bank;            // bank of the auto/param block (while a function is generated: of its frame)
struct bstate {
    uint32_t known;    // bits whose value is known
    uint32_t values;   // their values
    uint32_t used;     // bits read or written since the last save
    uint32_t changed;  // bits written since the last save
    bool touched;      // any operation since the last save
};
extern bstate bank_state;
void bstate_set(uint32_t bits, uint32_t values);
void bstate_forget(uint32_t bits);
bool bstate_known(uint32_t bits);
uint32_t bstate_value(uint32_t bits);
void bstate_save_in_sym(cg_symbol *s, uint32_t mask, uint32_t values);
bstate bstate_meet(const bstate &a, const bstate &b);
bstate bstate_apply(const bstate &a, const bstate &b);
int bank_of_address(unsigned long address);
int bank_of_symbol(cg_symbol *s);
bool sym_in_frame(cg_symbol *s);
int bank_of_operand_node(tree_node *t, int level);
int bank_of_operand_text(const std::string &text);
void bank_select(int bank);
void irp_select(int half);
void irp_forget();
void irp_watch_begin();          // from here on, note whether any access sets IRP
bool irp_changed_in_program();   // one did (or code the tracking does not follow changed it)
void irp_keep_clear(bool clear); // IRP is clear wherever the code runs: its clears are not written
int bank_select_cost(int bank);
void bank_forget();
void emit_apbank_macro(int bank);
extern bool fsr_in_use;   // 12-bit core: a bank selection now would move the pointer in FSR
extern int fsr_target_bank;   // the bank of the object FSR points into, BANK_NONE when not known
void fsr_pointed(int target, int value);
void indf_ready();
extern bool fsr_save_available;   // placement kept a common byte for it
extern bool fsr_save_wanted;      // some run needed that byte
void emit_fsr_save();     // the byte that keeps a pointer's bank bits, when used
void fsr_save_reset();

// ===========================================================================
// statements prepared and lowered (lower/prepare.cpp, lower.cpp, through.cpp, fields.cpp)
// ===========================================================================
void trace_from_environment();   // KESTREL_TRACE read
void optim_prepare_functions(vector_t *list);   // parameters laid out, statements lowered, calls collected
bool products_made();   // whether any function's products by constants were made fewer (lower/products.cpp)
void optim_prepare_again(cg_symbol *f, tree_node *t, vector_t *out);   // a changed statement lowered anew
cg_symbol *new_temporary_auto(type_desc *t);
void lower_statement_apart(tree_node *s, vector_t *out);   // with temporaries of its own
bool is_store_op(uint32_t op);   // an assignment, compound assignment or ++/--
// A statement as read with its bit-fields wider than a byte made integer
// operations on the bytes they lie in.
tree_node *field_lower_wide(tree_node *statement);

// ===========================================================================
// the call graph and the argument blocks of calls through pointers (calls/callgraph.cpp)
// ===========================================================================
enum cg_kind { CGK_POINTER = 0x2, CGK_FUNCTION = 0x4, CGK_INDIRECT = 0x80 };
enum cg_edge { CGE_CALL = 1, CGE_APART = 2 };
struct cg_record {
    cg_symbol *sym;
    struct dag_node *node;  // node of the call graph; its data is this record
    uint32_t kind;          // CGK_*
    uint32_t base;          // offset of the function's frame in the compiled stack
    bool generated;         // its code has been generated
};
extern bool call_graph_completed;
extern int cg_phase;              // 1 to 6 while the pass runs
extern cg_symbol *main_function;  // _main, when it has a body
extern cg_symbol *interrupt_function; // the interrupt function, when there is one
void collect_calls(cg_symbol *f);
void callgraph_release_stand_ins(cg_symbol *main_function, cg_symbol *interrupt_function);
void collect_external_calls(cg_symbol *main_function);
vector_t *pointed_functions();   // functions whose address is taken (a list the next call reuses)
// calls through pointers: the argument block of each shape of call
cg_symbol *fpblock_for_call(tree_node *call);     // the block a call through a pointer stores into
type_desc *fpcall_arg_type(tree_node *call, uint32_t i);   // the type of the slot of its argument i
cg_symbol *fpblock_of_function(cg_symbol *f);     // the block the function's stub copies from
bool fpblock_is(cg_symbol *s);
cg_symbol *fpblock_main_block(cg_symbol *b);      // for the interrupt's side's block, main's; else null
bool fpblock_calls_function(cg_symbol *b);        // the stubs call (a value wider than a byte comes back)
int32_t fpblock_w_slot(cg_symbol *b);             // 12-bit core: the byte for W in the block, or -1
vector_t *fpblock_slot_params(cg_symbol *slot);   // for a slot of a block, the parameters it is copied to (a new list)
// What a call through a pointer reaches, narrowed to the functions its
// pointer may hold (`held`; null when that is not known).
void fpblock_note_slot(cg_symbol *slot, tree_node *pointer);   // the slot belongs to a call through `pointer`
cg_symbol *fpblock_slot_pointer(cg_symbol *slot);  // the pointer variable of the slot's call, or null
cg_symbol *fpcall_pointer(tree_node *call);       // the pointer variable a call goes through, or null
vector_t *fpblock_slot_params_held(cg_symbol *slot, const std::vector<cg_symbol *> *held);
std::vector<cg_symbol *> fpcall_reached_held(tree_node *call, const std::vector<cg_symbol *> *held);
std::vector<cg_symbol *> fpcall_reached(tree_node *call);   // the functions its W argument goes to
vector_t *callgraph_reached(cg_symbol *root, bool deepest_first);
// Whether the interrupt function reaches f by calls (itself included): the
// walk made once while the graph's calls stay as they were.
bool callgraph_interrupt_reaches(cg_symbol *f);
// The functions the program runs: those main reaches, then those the
// interrupt function reaches (with_blocks: the argument blocks of calls
// through pointers too); a new list.
vector_t *reached_functions(bool deepest_first, bool with_blocks = false);
// The passes of phase 1 over the graph: its roots found, recursion
// reported (1089), every function marked reached or reported never called
// (520), and in phase 6 the call-graph directives written.
void callgraph_find_roots();
void callgraph_report_cycles(vector_t *reached);
void mark_reached_functions(vector_t *reached);
void emit_call_graph();
vector_t *callgraph_callees(cg_symbol *f);
void callgraph_reset();
// The run-time library's functions main and the interrupt function share,
// and the static registers of their modules, which the interrupt code keeps
// (isr_shared_helpers), and the bytes it keeps them in (isr_save_object,
// data/place.cpp; null when there are none).
struct isr_kept {
    std::vector<cg_symbol *> helpers;   // their frames
    std::vector<cg_symbol *> statics;   // their modules' registers
};
isr_kept isr_shared_helpers();

// ===========================================================================
// calls on the 12-bit cores, and deeper than the stack (calls/calls12.cpp, calls/calls14.cpp)
// ===========================================================================
// Which functions return through the jump table (before frames
// are laid out: such a function keeps its return point in its frame), and
// the table of return points with the entry stubs' page check.
void decide_jump_returns();
void emit_jump_table();
void jump_returns_reset();
unsigned long low_page_words_written();   // 12-bit: the words the functions put into jmp_tab
void call_function(tree_node *node);
void return_byte_value();
void fetch_byte_value(tree_node *node);
void emit_function_label(cg_symbol *f);
void emit_jump_return(cg_symbol *f);
void note_low_page_use();
void add_low_page_table(const std::string &text);
bool low_page_table_targets(const std::string &table, std::vector<std::string> *targets);
bool is_return_point(const std::string &label);
unsigned long_jump_words();
unsigned call_sites(cg_symbol *g);   // the calls of g its callers' statements make (at least one)
void call_through_pointer(tree_node *node, const std::string &pointer, int bank);

// ===========================================================================
// the levels of the hardware stack (calls/depth.cpp)
// ===========================================================================
// The levels of the hardware stack the calls take, checked on the final
// call graph.
void compute_call_depths();

// ===========================================================================
// the dispatch table of calls through pointers (calls/fptable.cpp)
// ===========================================================================
void emit_function_table();

// ===========================================================================
// the interrupt's copies of shared functions (calls/isrcopy.cpp)
// ===========================================================================
// Copies, for the interrupt's side, of the functions both sides call (once
// the call graph is made).
void isr_copy_shared();
// While the interrupt's side is lowered again: the copy a call of f goes
// to (f itself when it has none).
cg_symbol *isr_call_target(cg_symbol *f);
// What the interrupt's side still shares with main's, refused (1570 for a
// call through a pointer, 1761 for a frame; true when one was), and the
// FNBREAK lines of the functions #pragma interrupt_level 1 marks.
void refuse_interrupt_pointer_calls();
bool refuse_shared_frames();

// ===========================================================================
// page selection, and the program that lies in page 0 (calls/page0.cpp)
// ===========================================================================
void pages_reset();
void pages_allow_page0();              // -Op: the driver checks the link
bool page0_program();                  // made in the one-page form
unsigned long page_size_words();       // 512 on the 12-bit cores, 2048 on the mid-range ones
unsigned long program_pages();         // the chip's pages; 1 in the one-page form
const char *call_mnemonic();           // fcall, or call in the one-page form
const char *jump_mnemonic();           // ljmp, or goto in the one-page form
bool page_set_back();                  // pagesel $ after a table's dispatcher is needed
void pages_dry_run_begin();
void pages_count_dry_line(const std::string &line);
// Whether the program is made in the one-page form, once the frames are
// laid out: the words besides the functions' code counted too.
void pages_decide_program(vector_t *functions);
void pages_verify(const std::string &text);   // the functions' finished text
unsigned long asm_line_words(const char *line);   // as the chip's assembler makes it
void pages_emit_mark();

// ===========================================================================
// two-byte pointers, and starting the run again (pointers/ptrsets.cpp)
// ===========================================================================
// Two-byte data pointers: the low byte of the address, and a high byte
// whose bit 7 says RAM (bit 0 then the IRP half) or, clear, program memory
// (the full address of a retlw). A run starts with one-byte pointers; what
// they cannot reach asks for a run with two-byte pointers instead
// (wide_pointers_restart), so programs one byte serves keep their code.
extern bool wide_pointers;
void wide_pointers_init(int argc, char **argv);   // the run's own arguments, for a restart
bool wide_pointers_restart();   // false when this run already has them all (the caller refuses)
// A run that reads standard input or writes standard output cannot start
// again (the input is consumed, the output partly written): it refuses.
extern bool wide_pointers_replayable;
// Pointer variables kept one byte in a run of two-byte pointers: named by
// the run that started it, checked again by this run (narrow.cpp); a
// failed check starts the run once more with every pointer two bytes.
type_desc *type_narrow_pointer(type_desc *t);   // the same pointer, one byte
type_desc *type_wide_pointer(type_desc *t);     // a one-byte pointer's two-byte type
type_desc *type_narrow_result(type_desc *t);    // a function type returning that pointer in one byte
bool type_is_narrow_pointer(type_desc *t);      // a one-byte data pointer in a two-byte run
void wide_pointers_narrow(cg_symbol *s);        // one byte for s when the first run named it
bool wide_pointers_narrowing();                 // this run keeps some pointers one byte
void wide_pointers_narrow_check(vector_t *functions);   // once the value groups are made
void wide_pointers_finish();   // a run that kept pointers one byte and failed starts once more
std::vector<cg_symbol *> indirect_narrow_pointers();   // the variables one byte serves
bool indirect_narrow_check(vector_t *functions, const std::vector<cg_symbol *> &narrowed);
void indirect_narrow_retype(tree_node *n);      // values flowing with one-byte pointers made one byte
bool indirect_narrow_object(cg_symbol *s);      // whether a one-byte value of a two-byte run may address it
void indirect_narrow_placed();                  // once placed: those objects in one half, else start again
uint32_t ptrset_space_mask(ptrset *p);        // the spaces of its targets: 1, 2, 4, 8 RAM, 16 ROM
char ptrset_pointer_class(ptrset *p, uint32_t size);   // the debug file's class character, or 0
// Starts this program again with one more setting in the environment; the
// lines printed so far are not printed again (ptrsets.cpp). Returns only
// when it cannot.
void restart_with_setting(const char *name, const char *value);
// The items of a setting's text between the separators, added to `out`
// (a set or a vector of strings), none for a null text.
template <class C> void setting_items(const char *text, char sep, C &out)
{
    for (const char *p = text ? text : ""; *p;) {
        const char *end = strchr(p, sep);
        out.insert(out.end(), std::string(p, end ? (size_t)(end - p) : strlen(p)));
        p = end ? end + 1 : p + strlen(p);
    }
}

// ===========================================================================
// addresses that escape (pointers/escapes.cpp)
// ===========================================================================
cg_symbol *address_base(tree_node *address);
void indirect_mark_escapes(cg_symbol *f);
void indirect_note_escape(cg_symbol *s);   // an initialiser holds its address
bool indirect_any_escapes();
bool indirect_frame_escapes();
void indirect_note_table_reads(vector_t *functions);   // once the escapes are marked
void indirect_reset();

// ===========================================================================
// what pointer variables hold, and their tags (pointers/held.cpp, tags.cpp)
// ===========================================================================
void indirect_follow_pointers(vector_t *functions, vector_t *globals);   // before the escapes are marked
bool indirect_reads_rom(tree_node *address);
unsigned indirect_held_kinds(cg_symbol *v);   // 1 RAM, 2 constant data, 4 not followed
void indirect_tag_pointers(vector_t *functions);   // tags of pointers that hold both kinds, once followed
cg_symbol *indirect_kind_tag(tree_node *address); // the tag a read through the address tests, or null
bool indirect_is_kind_tag(cg_symbol *s);          // the kind byte of a pointer (read unnamed)

// ===========================================================================
// the half of the banks and the bank a pointer reaches (pointers/halves.cpp)
// ===========================================================================
void indirect_select_half(tree_node *address);
int indirect_pointer_half(tree_node *address);   // the half of the banks (0 or 1) its targets lie in
// The half bit of the two-byte form of s's address (bit 0 of its high byte):
// a byte of common memory has one form in each half, and an object there
// that one-byte values may address takes their class's, the form they
// get when widened, so that the two meet equal (every bank reaches common
// memory at the same offsets, as its direct accesses, which select no
// bank, rely on too); 0 for any other object (its address says its half).
int indirect_address_half(cg_symbol *s);
int indirect_target_bank(tree_node *address);
int indirect_value_bank(tree_node *address);
// groups of objects one pointer may reach (mid-range: each lies in one half)
void indirect_unify_groups(vector_t *functions, vector_t *globals);
int indirect_group_half(cg_symbol *object);        // -1 while its group has no half yet
uint32_t indirect_group_size(cg_symbol *object);   // bytes of its group's objects
uint32_t indirect_escaping_size();                 // bytes of all such objects
void indirect_group_placed(cg_symbol *object, int bank);
void indirect_groups_new_round();

// ===========================================================================
// pointers into constant data (pointers/rom.cpp)
// ===========================================================================
// pages of constant data: groups of the objects one pointer may reach
void indirect_group_rom(vector_t *functions, vector_t *globals);   // once the data is classified
cg_symbol *indirect_rom_group(cg_symbol *object);
bool indirect_rom_group_is_any(cg_symbol *root);   // the group of values of unknown source
void indirect_set_rom_page(cg_symbol *root, int page);
int indirect_rom_page(tree_node *address);   // the page a read through the address calls
bool is_rom_object(cg_symbol *s);
// constant tables longer than a page, read by their full address
bool is_far_rom_object(cg_symbol *s);
bool far_tables_restart(const std::vector<cg_symbol *> &tables);
cg_symbol *far_read_object(tree_node *deref);   // the table a lowered read reaches, or null
tree_node *far_offset(tree_node *address, cg_symbol *table);   // the byte offset into it, or null
type_desc *far_pointer_to(type_desc *t, cg_symbol *object);   // a pointer to t, as wide as the object's address
extern bool far_reads_made;   // a read called stringtab

// ===========================================================================
// objects followed over the statements, reads with no value (track/objtrack.cpp, unset.cpp)
// ===========================================================================
// Bits of the tracking limit (-Ov). With TRACK_LIMIT_FIRST_CALL clear each
// statement's evaluation order is pinned along the way to its first call
// (or comma) before code is selected. The other two steer the registers of
// the 12-bit cores (liverange.cpp): BLOCK_REGISTERS set, an object holds
// its register only between its references in a block (clear: through the
// block); SPLIT_BY_REGISTERS set, a block is split where the btemp bytes
// statements' calls write change (clear: also where a call that writes
// none follows plain statements).
enum {
    TRACK_LIMIT_FIRST_CALL = 0x02,
    TRACK_LIMIT_BLOCK_REGISTERS = 0x04,
    TRACK_LIMIT_SPLIT_BY_REGISTERS = 0x08,
};
// Bits of run.track_passes, for tests and for finding which pass made a
// fault: what the object tracking over a function's statements (0x02,
// 0x08) and the passes over its finished text (the others) change.
enum {
    TRACK_CONSTANTS = 0x02,       // known constants put into the statements (objtrack.cpp)
    TRACK_DEAD_STORES = 0x04,     // stores into its autos that nothing reads
    TRACK_OBJECT_STORES = 0x08,   // stores into tracked objects that nothing reads, dropped from the statements
    TRACK_VALUES = 0x10,          // loads and stores of values W or the byte holds already
    TRACK_GLOBAL_STORES = 0x20,   // stores into plain globals stored again before any read
    TRACK_JUMPS = 0x40,           // jumps to the next line, code after a jump that no way reaches
    TRACK_REGISTERS = 0x80,       // objects held in the btemp bytes of common memory (liverange.cpp)
    TRACK_REGISTER_STRETCHES = 0x100,   // blocks split where calls write btemp, objects held between their
                                        // references (clear: a block the unit that holds a register)
    TRACK_PRODUCTS = 0x200,       // products of a variable by a constant kept in running values or made
                                  // once (lower/products.cpp)
};
// Object tracking over a function's statements: known
// constants put in, stores nothing reads and code no way reaches dropped.
void objtrack_function(cg_symbol *f);
void objtrack_program(vector_t *reached);   // every reached function's
// Before its calls are collected: the statements no way reaches dropped.
void objtrack_drop_unreached(cg_symbol *f);
// Every object a tree names, with whether each is named only whole (a read
// or store of all of it: no address, part or bit-field of it).
void ot_scan_names(tree_node *n, tree_node *parent, std::map<cg_symbol *, bool> *seen);
// The warnings of reads that may find no value (1257, 1230, 748) over the
// reached functions' statements.
void warn_whole_program(vector_t *reached);

// ===========================================================================
// registers held on the 12-bit cores (track/liverange.cpp)
// ===========================================================================
// Register candidates held in the btemp bytes of common memory on the
// 12-bit cores: every function the root reaches, callees
// first, its objects' leaves renamed and their loads and stores made.
void liverange_program(cg_symbol *root);
uint32_t liverange_btemp_size();          // btemp bytes the program uses (0: no btemp)
uint32_t liverange_writes(cg_symbol *f);  // btemp bytes (bit k: btemp+k) f and its callees may write
uint32_t liverange_common_bytes();        // bytes of common memory no absolute object takes
uint32_t liverange_byte_of(uint32_t reg);  // the offset in btemp of a register's first byte
void liverange_reset();
// The uninitialised objects the start-up code need not clear (clears.cpp):
// those the program is sure to store whole before any code can read them,
// found once every function's statements are final.
void clears_find_uncleared();
bool clears_skip(cg_symbol *s);           // left alone by start-up, at the end of its psect
void clears_reset();
// A program that used btemp made again without it, and again with a block
// the unit that holds a register; one whose products were made fewer made
// again without that; the text of fewest words kept (once the first run's
// files are closed); the further runs' messages are not shown.
void liverange_keep_smaller(int argc, char **argv, int first);
void liverange_second_run_quiet();
// Placement found no room for something while btemp held objects, or
// while running values held products: the program is made again from the
// start without the first of those (as it was made before they held
// any); returns only when it cannot start again.
void liverange_restart_without();

// ===========================================================================
// loop counters that only count passes, counted down (track/countdown.cpp)
// ===========================================================================
void loops_count_down(cg_symbol *f);   // byte counters that only count passes: down to zero

// ===========================================================================
// the compiled stack (frames/stack.cpp)
// ===========================================================================
// Whether p is a parameter that arrives in W and is kept in the parameter
// block (?f) rather than at the start of the auto block (??f).
bool param_home_in_block(const cg_symbol *p);
uint32_t frame_total(cg_symbol *f);
uint32_t frame_auto_side(cg_symbol *f);
uint32_t frame_param_side(cg_symbol *f);
// Whether s is an auto laid out in its function's value place (?f+0 on),
// not in the auto block (frames/banked.cpp).
bool auto_in_value_slot(const cg_symbol *s);
// Whether an auto or parameter lies in its function's auto block (??f:
// autos, and a parameter that arrives in W) rather than in the parameter
// block (?f: the others, and an auto in the value's place).
bool frame_object_in_autos(const cg_symbol *s);
// Whether one of f's autos lies there: the debug file places it from the
// auto block's symbol (just past the parameter block), which f then has.
bool frame_has_value_slot_auto(cg_symbol *f);
// Bytes at the end of f's temporary area its callees' frames may share
// (none until placement lets frames share them), and f's frame without them.
extern bool frames_share_tails;
uint32_t frame_shared_tail(cg_symbol *f);
uint32_t frame_below_callees(cg_symbol *f);
// Phase 3: frames sized, the compiled stack laid out and data placed, in
// rounds until no object moves.
void phase_allocation();
vector_t *frame_functions();      // reached functions and argument blocks, callers first (a new list)

// ===========================================================================
// frames that span banks (frames/banked.cpp)
// ===========================================================================
bool frames_span_banks();
int frame_bank_of(cg_symbol *f);   // bank of a function's (or argument block's) frame
// false when they do not fit either; `tight`: the layout of the fewest bytes
bool place_frames_by_bank(bool *changed, bool tight);
void frames_in_one_block(bool *changed);
// The largest autos of frames larger than every bank taken out of them (their
// storage made static), in `moved`; false when none was. `small_too`: an
// auto of a byte or two may leave as well.
bool frames_move_large_autos(std::vector<cg_symbol *> *moved, bool small_too = false);
// The function's autos from `offset` of its auto block on, those whose
// values are never wanted at once sharing bytes; the block's end.
uint32_t frames_lay_out_autos(cg_symbol *f, uint32_t offset);
// Whether an object of f's frame (or the frame itself) has its address held
// by a pointer.
bool frame_escapes(cg_symbol *f);
void emit_banked_frames();
void frames_reset();

// ===========================================================================
// the global objects classified, placed, their values and definitions (data/*.cpp)
// ===========================================================================
enum data_list { DL_NONE = 0, DL_CONST, DL_DATA, DL_PERSIST, DL_BSS };
enum place_state { PLACE_NEVER = 0, PLACE_ROUND = 1, PLACE_ABSOLUTE = 2, PLACE_FROZEN = (int8_t)129 };
extern uint32_t compiled_stack_size;   // bytes of the auto/param block
void data_classify();
void data_sizes(unsigned long *strings, unsigned long *cnst, unsigned long *data, unsigned long *bss,
                unsigned long *persist);
void emit_data_sizes();   // the line of data sizes
bool far_tables_present();   // a constant table longer than a page (blocks of its own on the 12-bit cores)
bool rom_page_is_apart();     // 12-bit cores: the page of constant data lies apart from jmp_tab
void rom_page_check_room();   // 12-bit cores: the functions written, that page moves apart where they crowd it
unsigned long low_page_words_besides();   // 12-bit cores: the first half of page 0 but the functions' words
std::string rom_table_name(int page);   // the dispatcher of a page of constant data
// 12-bit cores: a constant table longer than a page in blocks of 256 words,
// each with its dispatcher in jmp_tab
unsigned far_block_count(cg_symbol *table);
std::string far_block_label(cg_symbol *table, unsigned block);
std::string far_block_dispatcher(cg_symbol *table, unsigned block);
void far_block_read(cg_symbol *table);   // a read of the table was written
vector_t *place_data();
// The placement rounds that took autos out of frames: each takes at least
// one, so they end by themselves.
int place_rounds_moving_autos();
int place_rounds_before_sharing();
cg_symbol *isr_save_object();
// Where the interrupt code saves W on a chip without common memory (bank
// 0's address of a byte at one offset of every bank), 0 where common
// memory holds it.
uint32_t place_saved_w_address();
void place_reset();
// The bytes of an object's initial value: numbers, or texts the linker
// fills in (addresses). False when the initialiser is in error (reported).
bool data_image(cg_symbol *s, std::vector<std::string> *bytes, bool silent = false);
// The value the initialiser gives the scalar of `size` bytes at `at` of a
// static object, simplified (a copy the caller owns), or null where none is
// given there or the initialiser is bad.
tree_node *data_scalar_at(cg_symbol *s, uint32_t at, uint32_t size);
void data_output();

// ===========================================================================
// the head of the assembly file (emit/head.cpp)
// ===========================================================================
void emit_title_line();
void emit_asm_header();

// ===========================================================================
// one function generated (emit/funcgen.cpp)
// ===========================================================================
void gen_function(cg_symbol *f, bool write);
void gen_reached_functions();   // phase 4: every reached function, without output
void emit_functions();          // phase 6: every reached function written
void layout_autos(cg_symbol *f);
void func_release_statements(cg_symbol *f);   // its code written: its trees given back

// ===========================================================================
// entry, exit and the emitter escapes (emit/entry.cpp, emit/wide.cpp, emit/access.cpp)
// ===========================================================================
int cg_emit_escape(int n, tree_node *node, int offset, int level);
// two-byte pointers: a read or write through one, by its full address
bool is_wide_deref(tree_node *deref);
extern bool wide_reads_made;   // a read called ptrread
std::string node_operand_text(tree_node *t, int level);   // the text a node's own value is read from

// ===========================================================================
// psects, source marks and the end of the file (emit/asmout.cpp)
// ===========================================================================
enum psect_kind {
    PS_NONE = 0, PS_RBSS0 = 1, PS_TEXT = 2, PS_FUNC_TEXT = 3, PS_RDATA0 = 4, PS_IDATA = 5, PS_COMMON = 6,
    PS_STRINGS = 7, PS_NVRAM = 10, PS_RBIT0 = 11, PS_MAINTEXT = 12, PS_INTENTRY = 13, PS_FUNCTAB = 16, PS_NVBIT = 18,
    PS_NVRRAM = 22, PS_NVBIT_C = 23, PS_RBSS1 = 24, PS_RDATA1 = 27, PS_RBIT0B = 30, PS_RBIT_C = 34,
    PS_JMP_TAB = 35, PS_EEDATA = 37, PS_IDATA12 = 39, PS_NVRAM1 = 40, PS_NVBIT1 = 43, PS_COUNT = 46,
};
extern int pending_psect;
void switch_psect(bool force);
void select_text_psect();
void psects_reset();
void emit_epilogue();
void force_psect_switch();   // a psect line was written directly: the next switch writes its own

// ===========================================================================
// the SDB file and the printf feature list (emit/sdb.cpp)
// ===========================================================================
void sdb_write_header();
void sdb_write_line();
void sdb_write_var(cg_symbol *s);
void sdb_write_typedef(cg_symbol *s);
void sdb_write_struct(cg_symbol *tag);
void sdb_write_enum(cg_symbol *tag);
void printf_feature_list();
void sdb_reset();

// ===========================================================================
// bank selections that do nothing removed, over the whole program (banks/banksel.cpp, rounds.cpp)
// ===========================================================================
// The finished text of one function with the bank selections and loads of
// W that do nothing deleted; `function_name`: the function's, whose exit
// bank bits its callers' texts may then rely on.
std::string peep_bank_selects(const std::string &function_text, const char *function_name = nullptr);
void peep_reset();
void peep_main_enters_bank0();   // -Ob: the driver's start-up code jumps to main with bank 0 selected
// The functions' texts of the mid-range cores held back while they are
// generated, then passed through peep_bank_selects callees first (so that
// a call's bank bits are known after it), in rounds that give a function
// the bank bits all its calls arrive with, and written in their order.
bool peep_defer_begin();
bool peep_deferring();
void peep_defer_mark(bool begin, const char *function_name);
void peep_defer_end();

// ===========================================================================
// the passes over a function's finished text (peep/asmline.cpp, track.cpp, finish.cpp, pages.cpp, carry.cpp)
// ===========================================================================
// Reading lines of the generator's assembly text (peep/asmline.cpp): the text
// without surrounding blanks, the names STATUS, PCL and PCLATH go by, the
// characters of a name.
std::string asm_trim(const std::string &s);
std::string_view asm_trim_view(std::string_view s);
bool asm_is_status(const std::string &reg);
bool asm_is_pcl(const std::string &reg);
bool asm_is_pclath(const std::string &reg);   // mid-range: PCLATH (never on the 12-bit cores)
bool asm_name_char(char c);
// A comment line in a function's code whose cycles are counted exactly.
#define TIMED_CODE_MARK "timed code: its cycles are counted"
#define TIMED_CODE_END "end of the timed code"
// The finished text of one function (track.cpp): stores into bytes of the
// function's auto block or into plain globals that nothing reads afterwards,
// loads and stores of values W or the byte holds already, and jumps that go
// nowhere, deleted.
std::string track_dead_stores(const std::string &function_text, cg_symbol *f);
// A function whose text is held back for the passes over finished texts.
void track_remember(cg_symbol *f);
// What the passes over finished texts keep between calls, forgotten.
void track_reset();
// A mid-range function's finished text through the dead-store and the
// bank-selection passes (the latter's deletions of loads of W may leave
// more stores unread); `function_name` as for peep_bank_selects; the
// function is the one remembered under that name when f is null.
std::string track_function_text(const std::string &function_text, const char *function_name, cg_symbol *f = nullptr);
// A function's text longer than a page, cut into parts each in a page
// (psect_name: the psect the text is in); as it was when it fits one.
std::string peep_split_long_function(const std::string &function_text, const std::string &psect_name);
// A choice on the bit a shift moves into C made on the carry (carry.cpp);
// w_out: a return gives W's value to the caller.
std::string fold_carry_branches(const std::string &text, bool w_out);
// Two constants added into W one after the other made one (literals.cpp).
std::string peep_fold_literals(const std::string &text);
// A load of W a bit test skips with a goto moved up before the test
// turned round, where nothing reads W after (hoist.cpp).
std::string peep_hoist_loads(const std::string &text, bool w_out);
// FSR set again from the frame byte it was set from, plus another offset,
// made steps of FSR or the difference added to it (fsrsteps.cpp).
std::string peep_fsr_steps(const std::string &text, bool w_out);
// A loop's index that only addresses an array made FSR itself, stepped
// and tested (fsrloop.cpp); other_names: the names of the function's
// autos and parameters, which only in-line assembly writes.
std::string peep_fsr_loops(const std::string &text, bool w_out, const std::vector<std::string> &other_names);
