// The target description: chip facts from the driver's -P records, the
// memory spaces and classes of the data space, and small target helpers
// (space pseudo-objects, library helper routines, byte selectors, internal
// labels, interrupt-level suffixes), and the cores and programs this
// generator refuses before it makes anything (refuse_what_is_not_built).
//
// Records: "ZEPHP<chip>,<family>,<rom>,<banks>,<n1>,<n2>,<n3>,<n4>" sets the
// chip facts; "MIRROR=..." the bank mirror table; "RAM=", "COMMON=",
// "BANK<d>=" and "EVERYBANK=" (on a mid-range chip without common memory,
// bank 0's bytes whose offsets hold RAM in every bank, which no object
// takes) carry range specs that the memory-range lists read into the
// classes of the data space; "CONFIG=<lo>-<hi>" the configuration words.
#include "kestrel.h"
#include "ranges.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

chip_facts chip;
// Next internal label number, kept above every label of the input.
static uint32_t label_counter;
// The configuration words the in-line assembly has set so far: a run of
// assembly records that opens psect config and the words its dw lines
// give, and where the first of them was set.
static bool config_open;
static uint32_t config_set;
static int config_first_line;
static const char *config_first_file;
static bool config_reported;
// Pseudo-objects standing for whole memory spaces.
static cg_symbol *rom_object;
static cg_symbol *ram_banks_object;
static cg_symbol *ram_object;

void cg_fatal(unsigned n, ...)
{
    va_list ap;
    va_start(ap, n);
    msg_vreport(n, ap);
    va_end(ap);
    tool_exit(1);
    exit(1);
}

void assert_fail(const char *expr, const char *file, int line)
{
    msg_print("Assertion failed - %s (%s, line %d)\n", expr, file, line);
    cg_fatal(1058);
}

static void assert_hook(const char *expr, const char *unit, int line)
{
    assert_fail(expr, unit, line);
}

void target_init()
{
    free(chip.name);
    if (chip.spaces)
        range_space_list_free(chip.spaces);
    chip = chip_facts{};
    for (int &m : chip.mirror)
        m = -1;
    chip.frame_bank = -1;
    range_space_new(&chip.spaces, "code", "Program space", 2);
    range_space_new(&chip.spaces, "data", "Data space", 2);
    label_counter = 30000;
    config_open = config_reported = false;
    config_set = 0;
    config_first_line = 0;
    config_first_file = nullptr;
    rom_object = ram_banks_object = ram_object = nullptr;
    os_set_assert_hook(assert_hook);
}

static range_space *data_space() { return chip.spaces->next; }

range_class *target_class(const char *name)
{
    for (range_class *c = data_space()->classes; c; c = c->next)
        if (!strcmp(c->name, name))
            return c;
    return nullptr;
}

// "ZEPHP<chip>,<family>,<rom>,<banks>,<n1>,<n2>,<n3>,<n4>".
static void chip_record(const char *text)
{
    std::string fields[8];
    int count = 0;
    for (const char *p = text + 5; count < 8; count++) {
        const char *comma = strchr(p, ',');
        fields[count] = comma ? std::string(p, (size_t)(comma - p)) : std::string(p);
        if (!comma) {
            count++;
            break;
        }
        p = comma + 1;
    }
    if (count < 8)
        cg_fatal(609);
    free(chip.name);
    chip.name = xstrdup(fields[0].c_str());
    chip.family = atoi(fields[1].c_str());
    chip.rom_size = strtoul(fields[2].c_str(), nullptr, 10);
    chip.banks = atoi(fields[3].c_str());
    for (int i = 0; i < 4; i++)
        chip.n[i] = atoi(fields[4 + i].c_str());
    chip.frame_bank = (chip.n[2] & 0xFF00) == 0xFF00 ? chip.n[2] & 0xFF : -1;
}

// "MIRROR=v,v,...": the bank each bank mirrors (128 + bank), else -1.
static void mirror_record(const char *text)
{
    chip.mirror_count = 0;
    for (const char *p = text; *p && chip.mirror_count < 16;) {
        int v = atoi(p);
        chip.mirror[chip.mirror_count++] = v >= 128 ? v - 128 : -1;
        const char *comma = strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
}

static void class_record(const char *class_name, const char *text)
{
    range_class *c = range_class_get(data_space(), class_name, 2, RANGE_NO_LOAD, 0);
    range_parse_spec(c, text);
    if (!strcmp(class_name, "COMMON") && c->available) {
        uint32_t lo = c->available->lo, hi = c->available->hi;
        for (range_node *n = c->available; n; n = n->next)
            hi = n->hi;
        chip.common_size = hi - lo;
    }
}

// "CONFIG=<lo>-<hi>": hexadecimal word addresses, each with its h.
static void config_record(const char *text)
{
    char *end;
    unsigned long lo = strtoul(text, &end, 16);
    if (*end == 'h' || *end == 'H')
        end++;
    if (*end != '-')
        return;
    unsigned long hi = strtoul(end + 1, &end, 16);
    if (hi >= lo && hi - lo < 64)
        chip.config_words = (uint32_t)(hi - lo + 1);
}

// ---------------------------------------------------------------------------
// Configuration words set by in-line assembly
// ---------------------------------------------------------------------------
// __CONFIG is assembly: "psect config" and a dw of the words. The linker
// would only find psect config too large for its class, naming no line; the
// words are counted here instead, and the line that sets more than the chip
// has is named together with the line that set them first.

// The first word of an assembly line (after a label), its letters folded.
static std::string asm_word(const char **p)
{
    std::string w;
    while (**p == ' ' || **p == '\t')
        ++*p;
    while (**p && **p != ' ' && **p != '\t' && **p != ',' && **p != ';') {
        w += (char)tolower((unsigned char)**p);
        ++*p;
    }
    if (!w.empty() && w.back() == ':')
        return asm_word(p);
    return w;
}

// Words of a dw operand list: its commas outside parentheses and quotes.
static uint32_t dw_words(const char *p)
{
    uint32_t words = 1;
    int depth = 0;
    char quote = 0;
    for (; *p && (quote || *p != ';'); p++) {
        if (quote) {
            quote = *p == quote ? 0 : quote;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == '(') {
            depth++;
        } else if (*p == ')') {
            depth--;
        } else if (*p == ',' && depth == 0) {
            words++;
        }
    }
    return words;
}

void config_note_asm(const char *line)
{
    if (run.printf_pass)
        return;
    const char *p = line;
    std::string word = asm_word(&p);
    if (word == "psect") {
        config_open = asm_word(&p) == "config";
        return;
    }
    if (word != "dw" || !config_open)
        return;
    if (!config_set) {
        config_first_line = cur_line;
        config_first_file = cur_file;
    }
    config_set += dw_words(p);
    if (chip.config_words && config_set > chip.config_words && !config_reported) {
        config_reported = true;
        msg_report(1763, config_first_line, config_first_file ? config_first_file : "", chip.config_words,
                   chip.config_words == 1 ? "" : "s");
    }
}

// Any other record ends the run: what follows is no longer in psect config.
void config_end_asm_run() { config_open = false; }

void parse_processor_record(const char *text)
{
    if (!*text)
        return;
    if (!strncmp(text, "ZEPH", 4))
        chip_record(text);
    else if (!strncmp(text, "MIRROR=", 7))
        mirror_record(text + 7);
    else if (!strncmp(text, "RAM=", 4))
        class_record("RAM", text);
    else if (!strncmp(text, "COMMON=", 7))
        class_record("COMMON", text);
    else if (!strncmp(text, "EVERYBANK=", 10))
        class_record("EVERYBANK", text);
    else if (!strncmp(text, "CONFIG=", 7))
        config_record(text + 7);
    else if (!strncmp(text, "BANK", 4) && text[4] >= '0' && text[4] <= '9' && text[5] == '=') {
        class_record(std::string(text, 5).c_str(), text);
        chip.bank_records++;
    }
}

// Bytes of one RAM bank by chip family.
static uint32_t bank_bytes()
{
    return chip.family == 1 ? 32 : chip.family == 3 ? 256 : 128;
}

static cg_symbol *make_space_object(const char *name, unsigned long count)
{
    cg_symbol *s = sym_new_global(name);
    s->cls = 'F';
    s->storage = ST_STATIC;
    s->flags |= SF_INTERNAL | SF_NODEBUG;
    type_desc *a = type_derive(basic_type_named("uc"), TY_ARRAY);
    a->count = (uint32_t)count;
    s->type = a;
    return s;
}

cg_symbol *space_symbol(type_desc *type, type_desc *ptr_type, int bank)
{
    bool one_byte_ptr = ptr_type && type_size(ptr_type) == 1;
    if (type_qualifiers(type) & Q_CONST) {
        if (!rom_object) {
            rom_object = make_space_object("ROM", chip.rom_size);
            rom_object->type = type_qualify(rom_object->type, Q_CONST);
            ptrset_of(rom_object)->flags |= PS_ROM;
        }
        return rom_object;
    }
    if (bank >= 0 && !one_byte_ptr) {
        if (!ram_banks_object) {
            ram_banks_object = make_space_object("RAM", (unsigned long)chip.banks * bank_bytes());
            ram_banks_object->value2 = bank;
        }
        return ram_banks_object;
    }
    if (!ram_object)
        ram_object = make_space_object("RAM", bank_bytes());
    return ram_object;
}

bool is_space_symbol(cg_symbol *s)
{
    return s && (s == rom_object || s == ram_object || s == ram_banks_object);
}

// The library's helper routines, asked for so their modules are loaded.
static const char *const helper_routines[49] = {
    "___lmul", "___wmul", "___bwmul", "___bmul", "___lbmod", "___lbdiv", "___abmod", "___abdiv", "___lwmod",
    "___lwdiv", "___awmod", "___awdiv", "___fladd", "___fldiv", "___flmul", "___flsub", "___fltol",
    "___flneg", "___lbtofl", "___abtofl", "___awtofl", "___lwtofl", "___altofl", "___lltofl",
    "___lttofl", "___attofl", "___ftadd", "___ftdiv", "___ftmul", "___ftsub", "___fttol", "___ftneg",
    "___lbtoft", "___abtoft", "___awtoft", "___lwtoft", "___altoft", "___lltoft", "___lttoft",
    "___attoft", "___aldiv", "___almod", "___llmod", "___lldiv", "___ftge", "___flge", "_eecpymem",
    "_memcpyee", "___ldivmod",
};

void mark_helper_routines()
{
    if (run.mode_word & MODE_IEEE_DBL)
        basic_type_named("d")->size = 4;
    if (run.mode_word & MODE_IEEE_FLT)
        basic_type_named("f")->size = 4;
    for (const char *name : helper_routines)
        lib_want(name);
}

const char *byte_selector_prefix(int k, int n)
{
    switch (n) {
    case 0: return "";
    case 1: return "(";
    case 2: return k == 1 ? "high(" : "low(";
    case 3:
    case 4:
        switch (k) {
        case 0: return "low(";
        case 1: return "high(";
        case 2: return "low highword(";
        case 3: return "high highword(";
        default: return "";
        }
    default: return "";
    }
}

uint32_t new_label_number()
{
    if (label_counter < largest_label)
        label_counter = largest_label;
    return ++label_counter;
}

int intlevel_of_mask()
{
    return intlevel_mask ? __builtin_ctz(intlevel_mask) : 0;
}

const char *intlevel_suffix()
{
    static std::string text;
    if (intlevel_mask <= 1)
        return "";
    return (text = str_printf("i%d", intlevel_of_mask())).c_str();
}

void check_bit_storage(cg_symbol *s)
{
    type_desc *t = type_unqualify(s->type);
    if (s->storage == ST_AUTO && t && t->kind == TY_BASIC && t->arith == AR_BIT)
        msg_report(698);
    // a parameter block holds bytes: a bit there has no bit address
    if (s->storage == ST_PARAM && t && t->kind == TY_BASIC && t->arith == AR_BIT)
        msg_report(1797, sym_source_name(s));
}

bool is_simple_constant(tree_node *t)
{
    if (t && t->op == OP_CONV)
        t = t->left;
    if (!t)
        return false;
    switch (t->op) {
    case OP_CONST: case OP_FCONST: case OP_ADDR:
        return true;
    case OP_ID:
        return t->value > 0;
    case OP_ADD:
        return t->left && t->right && (t->left->op == OP_CONST || t->left->op == OP_ADDR) &&
               (t->right->op == OP_CONST || t->right->op == OP_ADDR);
    default:
        return false;
    }
}

tree_node *node_passthrough(tree_node *t) { return t; }

tree_node *mirror_comparison(tree_node *t)
{
    if (t->op != OP_LE && t->op != OP_GT)
        return t;
    t->op = t->op == OP_LE ? OP_GE : OP_LT;
    tree_node *l = t->left;
    t->left = t->right;
    t->right = l;
    return t;
}

bool is_symbol_operand(tree_node *t)
{
    return t && t->left && t->left->op == OP_ID;
}

// Follows a chain of conversions to the first other node.
static tree_node *skip_conversions(tree_node *t)
{
    while (t && t->op == OP_CONV)
        t = t->left;
    return t;
}

static bool is_float(tree_node *t)
{
    type_desc *ty = type_unqualify(t ? t->type : nullptr);
    return ty && ty->kind == TY_BASIC && ty->arith == AR_FLOAT;
}

int arith_node_test(tree_node *t)
{
    uint32_t size = node_size(t);
    switch (t->op) {
    case OP_ADD:
    case OP_SUB:
        return size == 4 && !is_float(t);
    case OP_SHL:
    case OP_SHR:
        if (size == 1)
            return t->right && t->right->op == OP_CONST && t->right->value == 1;
        break;
    case OP_MOD:
    case OP_MUL:
    case OP_DIV:
        return 0;
    }
    if (size == 1 || is_float(t))
        return 0;
    tree_node *first = skip_conversions(t->left);
    if (!first || is_float(first))
        return 0;
    switch (first->op) {
    case OP_CALL: case OP_MOD: case OP_MUL: case OP_DIV: case OP_ID:
        return 0;
    default:
        return 1;
    }
}

// What this code generator cannot yet do correctly is refused, never
// compiled into code that would run wrong.
bool refuse_what_is_not_built()
{
    // the enhanced 12-bit cores select banks by a register of their own
    static const char *const enhanced_12bit[] = {"16F527", "16F570"};
    bool enhanced = false;
    for (const char *name : enhanced_12bit)
        enhanced |= chip.family == 1 && chip.name && !strcmp(chip.name, name);
    if ((chip.family != 2 && chip.family != 1) || enhanced) {
        // the program is refused as a whole: shown at main when there is one
        if (cg_symbol *m = sym_find("_main"); m && m->func)
            sym_set_position(m);
        msg_report(1490, enhanced ? "programs for the enhanced 12-bit cores" : "programs for this core");
        return true;
    }
    // one interrupt function, W saved before any bank can be selected: in
    // common memory, or without it in a byte at one offset of every bank;
    // a chip with neither has no place for it
    bool refused = false;
    int interrupts = 0;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (!(type_qualifiers(f->type) & Q_INTERRUPT))
            continue;
        // the 12-bit cores have no interrupts, the others one vector
        sym_set_position(f);
        if (chip.family == 1 || ++interrupts > 1) {
            msg_report(chip.family == 1 ? 1884 : 1886, sym_source_name(f));
            refused = true;
        } else if (!target_class("COMMON") && !target_class("EVERYBANK")) {
            cg_fatal(1272);
        }
    }
    return refused;
}
