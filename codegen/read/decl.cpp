// Declaration records of the intermediate code: "[v" (variables, functions,
// type names), "[s"/"[u" (structure and union layouts), "[c" (enumeration
// values) and "[n" (their names), with the naming rules that keep assembler
// names of all inputs and all blocks apart.
//
// "[v name type count storage [source] ]": the count says array or not and
// whether the record defines the symbol (0: declared only); the storage word
// holds the class letter, a parameter position or a function's register and
// varargs marks, an absolute address, and a prototype's parameter types. A
// second record of a name at the same level is checked against the first and
// merged into it.
#include "kestrel.h"
#include "select.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

static const int TOKEN_SIZE = 511;
void statement_to_function(tree_node *t);

// Tags of equal layout across inputs, by source name.
static hash_t *alias_table;

func_info *new_func(cg_symbol *s)
{
    func_info *f = (func_info *)xmalloc(sizeof(func_info));
    f->sym = s;
    f->trees = vec_new(16);
    f->level = scope_level;
    f->reads_tables = false;
    f->jump_return = false;
    f->temps_apart = false;
    s->func = f;
    return f;
}

// Reads a count expression and folds it to a constant; false when it is not one.
static bool read_count(long *value, bool *is_array)
{
    tree_node *t = tree_simplify(ic_read_expr());
    if (!t || t->op != OP_CONST) {
        tree_free(t);
        return false;
    }
    type_desc *ct = type_unqualify(t->type);
    bool dim_type = ct && ct->kind == TY_BASIC && (!strcmp(ct->name, "x") || !strcmp(ct->name, "ux"));
    *value = t->value;
    *is_array = dim_type || t->value > 1;
    tree_free(t);
    return true;
}

static type_desc *array_of(type_desc *t, long count)
{
    type_desc *a = type_derive(t, TY_ARRAY);
    type_unqualify(a)->count = (uint32_t)(count > 0 ? count : 0);
    return a;
}

// A parameter block holds bytes: a bit parameter arrives as a byte of 0
// or 1 (the caller passes the truth of its argument).
static type_desc *param_byte_type(type_desc *t)
{
    return type_is_bit(t) ? basic_type_named("uc") : t;
}

// Parameter symbols "%s$%u" of a prototype, owned by the symbol.
static void make_proto_params(cg_symbol *owner, type_desc *fn)
{
    owner->params = vec_new(4);
    for (uint32_t i = 0; fn->params && i < vec_count(fn->params); i++) {
        std::string name = str_printf("%s$%u", owner->name, i + 1);
        cg_symbol *p = sym_new(name.c_str());
        p->cls = 'F';
        p->storage = ST_PARAM;
        p->type = param_byte_type((type_desc *)vec_get(fn->params, i));
        p->owner = owner;
        p->flags |= SF_ARG | SF_PROTO_PARAM;
        vec_push(owner->params, p);
    }
}

// The type an argument has when no prototype is in sight: a char or short
// as an int; float stays float, which no prototype parameter may be then.
static type_desc *promoted(type_desc *t)
{
    type_desc *i = basic_type_named("i");
    if (type_is_integer(t) && type_size(t) < type_size(i))
        return i;
    return t;
}

type_desc *param_slot_type(cg_symbol *p)
{
    bool unprototyped = !(p->flags & SF_PROTO_PARAM) && p->owner && sym_is_function(p->owner);
    return unprototyped ? promoted(p->type) : p->type;
}

uint32_t func_layout_params(cg_symbol *f)
{
    // only W carries a parameter (the first, when it fits): the generated
    // code keeps no variable in the 12-bit cores' temporary registers
    uint32_t offset = 0;
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        // a definition without a prototype receives its arguments promoted:
        // a char or short parameter is the low end of an int's slot (the
        // caller writes an int), and never arrives in W
        bool unprototyped = !(p->flags & SF_PROTO_PARAM) && p->owner && sym_is_function(p->owner);
        uint32_t size = type_size(param_slot_type(p));
        if (i == 0 && !unprototyped && first_param_in_w(p, 0)) {
            p->flags |= SF_INREG;
            p->reg = REG_WREG;
            continue;
        }
        uint32_t mask = type_align_mask(p->type);
        offset = (offset + mask) & ~mask;
        p->frame_offset = (int16_t)offset;
        offset += size;
    }
    return offset;
}

// Step 3: the class letter of the storage word.
static bool storage_class(cg_symbol *s, const char **word)
{
    char c = (char)toupper((unsigned char)**word);
    (*word)++;
    switch (c) {
    case 'A':
        s->storage = ST_AUTO;
        break;
    case 'E':
        s->storage = ST_EXTERN;
        s->level = 0;
        return true;
    case 'P':
    case 'R':
        s->storage = ST_PARAM;
        s->flags |= SF_ARG | (c == 'R' ? SF_PROTO_PARAM : 0);
        s->count = (uint8_t)strtoul(*word, (char **)word, 10);
        break;
    case 'S':
        s->storage = ST_STATIC;
        return true;
    case 'T':
        s->cls = 'N';
        s->storage = ST_TYPEDEF;
        return true;
    default:
        cg_fatal(267);
    }
    s->owner = current_function;
    if (current_function)
        s->flags |= current_function->flags & SF_REENTRANT;
    return true;
}

// Steps 4 and 5: the rest of the storage word.
static void storage_rest(cg_symbol *s, const char *p)
{
    type_desc *t = type_unqualify(s->type);
    if (t->kind == TY_FUNCTION) {
        if (!(type_qualifiers(s->type) & Q_INTERRUPT) && intlevel_mask > 1)
            s->int_levels |= intlevel_mask & ~1u;
        sym_asm_name(s);
        if (type_qualifiers(s->type) & Q_INTERRUPT) {
            // an interrupt function runs at one level, 1 unless a pragma
            // names another (these chips have one interrupt: level 1)
            uint32_t levels = (intlevel_mask == 1 ? 2u : intlevel_mask) & ~1u;
            const char *name = sym_asm_name(s);
            if (levels & (levels - 1))
                msg_report(692, name);
            else if (levels > 1u << 4)
                msg_report(1179, name, 4);
        }
        if (*p == 'f') {
            s->flags |= SF_ARG;
            p++;
        }
        s->count = (uint8_t)strtoul(p, (char **)&p, 10);
        if (*p == 'v') {
            s->flags |= SF_VARARGS;
            t->varargs = true;
            p++;
        }
    } else if (t->kind == TY_POINTER && type_is(t->sub, TY_FUNCTION)) {
        sym_asm_name(s);
        make_proto_params(s, type_unqualify(t->sub));
    }
    if (type_qualifiers(s->type) & Q_VOLATILE)
        s->flags |= SF_EXTREF;
    if (*p == '@') {
        s->flags |= SF_ABSOLUTE | SF_EXTREF;
        p++;
        if (!isdigit((unsigned char)*p)) {
            s->address = 0;
            return;
        }
        s->address = strtoul(p, (char **)&p, 10);
    }
    if (t->kind != TY_FUNCTION || *p != '`')
        return;
    std::string rest = p;
    for (size_t at = 0; at < rest.size();) {
        size_t next = rest.find('`', at + 1);
        std::string piece = rest.substr(at, next == std::string::npos ? std::string::npos : next - at);
        vec_push(t->params, type_from_string(piece.c_str()));
        at = next == std::string::npos ? rest.size() : next;
    }
}

// The marks of a record that say how a function takes its arguments.
static const uint32_t argument_marks = SF_PROTO_PARAM | SF_VARARGS | SF_ARG;

// Whether a function's record carries a prototype: the parser marks one
// for register arguments or a variable list, and writes its parameter types.
static bool has_prototype(cg_symbol *s)
{
    type_desc *t = type_unqualify(s->type);
    return (s->flags & (SF_ARG | SF_VARARGS)) || (t->params && vec_count(t->params));
}

// Whether a prototype could stand beside a declaration of the same function
// without one: no variable list, and every parameter a type that arguments
// keep when they are promoted (what a caller without the prototype passes).
static bool prototype_takes_promoted(cg_symbol *proto)
{
    type_desc *t = type_unqualify(proto->type);
    if ((proto->flags & SF_VARARGS) || t->varargs)
        return false;
    for (uint32_t i = 0; t->params && i < vec_count(t->params); i++) {
        type_desc *p = (type_desc *)vec_get(t->params, i);
        if (promoted(p) != p || type_unqualify(p) == basic_type_named("f"))
            return false;
    }
    return true;
}

// Two records of one function agree as C has it: the same return type, and
// either the same prototype, or a prototype of promoted types beside a
// declaration or definition without one (an old-style definition's own
// parameters are compared once they are read).
static bool functions_agree(cg_symbol *old, cg_symbol *s)
{
    type_desc *a = type_unqualify(old->type), *b = type_unqualify(s->type);
    if (!type_equal(a->sub, b->sub))
        return false;
    bool pa = has_prototype(old), pb = has_prototype(s);
    if (pa && pb)
        return type_equal(a, b) && (old->flags & argument_marks) == (s->flags & argument_marks) &&
               old->count == s->count;
    if (!pa && !pb)
        return true;
    return prototype_takes_promoted(pa ? old : s);
}

// Two types a call passes and returns alike: the same bytes, read the same
// way but for the sign of an integer of one size (int beside unsigned
// int), or pointers to one type whose const or volatile differ, to
// integers of one size, or to void and an object (char * beside const
// unsigned char * or void *). Much older C declares the library's
// functions so itself (int strlen(char *) beside size_t strlen(const char *)).
static bool types_alike(type_desc *a, type_desc *b, bool pointed_at)
{
    if (pointed_at && (type_qualifiers(a) ^ type_qualifiers(b)) & ~(uint32_t)(Q_CONST | Q_VOLATILE))
        return false;
    a = type_unqualify(a);
    b = type_unqualify(b);
    if (type_equal(a, b))
        return true;
    if (a->kind == TY_POINTER && b->kind == TY_POINTER && !pointed_at)
        return types_alike(a->sub, b->sub, true);
    bool void_a = a->kind == TY_BASIC && a->arith == AR_VOID, void_b = b->kind == TY_BASIC && b->arith == AR_VOID;
    if (pointed_at && (void_a || void_b))
        return a->kind != TY_FUNCTION && b->kind != TY_FUNCTION;
    return a->kind == TY_BASIC && b->kind == TY_BASIC && type_is_integer(a) && type_is_integer(b) &&
           !type_is_bit(a) && !type_is_bit(b) && a->size == b->size;
}

// Two records of one function that C would not let agree, yet whose calls
// cannot go wrong: return types alike, and either a prototype of promoted
// types beside a declaration without one (char *memset(); beside void
// *memset(void *, int, size_t)), or prototypes whose parameters are alike
// one by one, with the same marks for register arguments and a variable
// list.
static bool functions_alike(cg_symbol *old, cg_symbol *s)
{
    type_desc *a = type_unqualify(old->type), *b = type_unqualify(s->type);
    if (!types_alike(a->sub, b->sub, false))
        return false;
    bool pa = has_prototype(old), pb = has_prototype(s);
    if (pa != pb)
        return prototype_takes_promoted(pa ? old : s);
    uint32_t na = a->params ? vec_count(a->params) : 0, nb = b->params ? vec_count(b->params) : 0;
    if (na != nb || a->varargs != b->varargs || old->count != s->count ||
        (old->flags & argument_marks) != (s->flags & argument_marks))
        return false;
    for (uint32_t i = 0; i < na; i++)
        if (!types_alike((type_desc *)vec_get(a->params, i), (type_desc *)vec_get(b->params, i), false))
            return false;
    return true;
}

// An old-style definition's parameters against the prototype its function
// was declared with: the same number, each promoted type the prototype's.
static bool old_style_agrees(cg_symbol *f)
{
    type_desc *t = type_unqualify(f->type);
    if (!f->params || vec_count(f->params) != (t->params ? vec_count(t->params) : 0))
        return false;
    for (uint32_t i = 0; i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        if (!type_equal(promoted(p->type), (type_desc *)vec_get(t->params, i)))
            return false;
    }
    return true;
}

void decl_check_old_style(cg_symbol *f)
{
    if (!f->old_style || !f->proto_file || old_style_agrees(f))
        return;
    int line = cur_line;   // named at the definition's line
    cur_line = f->def_line;
    msg_report(1098, f->src_name, f->proto_file, f->proto_line);
    cur_line = line;
}

// A prototype met by a function recorded without one: the function takes
// it (calls to a function only declared lay their arguments out by it).
// False when the function was defined old-style with parameters that
// disagree with it.
static bool adopt_prototype(cg_symbol *old, cg_symbol *s)
{
    old->type = s->type;
    old->flags = (old->flags & ~argument_marks) | (s->flags & argument_marks);
    old->count = s->count;
    old->proto_file = s->def_file ? s->def_file : "";
    old->proto_line = s->def_line;
    if (old->old_style && old->func && old->func->end_line)
        return old_style_agrees(old);
    if (!old->func && (old->flags & SF_UNDEF)) {
        make_proto_params(old, type_unqualify(old->type));
        func_layout_params(old);
    }
    return true;
}

// Step 8: enters a symbol, or merges it into the earlier one of its level.
static cg_symbol *enter_symbol(cg_symbol *s)
{
    cg_symbol *old = sym_find(s->key);
    if (!old || old->level != s->level) {
        sym_insert(s);
        return s;
    }
    bool same;
    if (sym_is_function(old) && sym_is_function(s)) {
        same = functions_agree(old, s);
        // declarations that differ only where the calls cannot tell are
        // warned of; a definition's types rule the function's calls
        bool alike = !same && functions_alike(old, s);
        if (alike)
            msg_report(1900, sym_source_name(s), old->def_file ? old->def_file : "", old->def_line);
        same = same || alike;
        if (same && has_prototype(s) && (!has_prototype(old) || (alike && (old->flags & SF_UNDEF)))) {
            same = adopt_prototype(old, s);
        } else if (same && has_prototype(old) && !has_prototype(s) && !old->proto_file) {
            old->proto_file = old->def_file ? old->def_file : "";
            old->proto_line = old->def_line;
        }
    } else {
        same = type_equal(type_unqualify(old->type), type_unqualify(s->type)) &&
               (old->flags & argument_marks) == (s->flags & argument_marks);
    }
    if (!same)
        msg_report(1098, s->src_name, old->def_file ? old->def_file : "", old->def_line);
    if (type_is(old->type, TY_ARRAY) && type_size(s->type) > type_size(old->type))
        old->type = s->type;
    return old;
}

// Step 9, names: keeps names of statics, externs and locals apart.
static void name_new_symbol(cg_symbol *s)
{
    cg_symbol *f = current_function;
    if (s->storage == ST_STATIC) {
        if (name_table_find(s->key) && name_table_find(s->key) != s)
            sym_rename(s, str_printf("%s_F%u", s->src_name, s->number).c_str());
        else if (s->key[0] == 'F' && s->level > 1 && f) {
            const char *sep = s->src_name[0] == '_' ? "" : "_";
            sym_rename(s, str_printf("%s%s%s", f->name, sep, s->src_name).c_str());
        }
        name_table_enter(s->key, s);
        if (!sym_is_function(s) && s->level > 1 && f) {
            if (!f->local_statics)
                f->local_statics = vec_new(4);
            vec_push(f->local_statics, s);
        }
        return;
    }
    if (s->storage == ST_EXTERN) {
        cg_symbol *held = name_table_find(s->key);
        if (held && held != s && held->storage == ST_STATIC)
            sym_rename(held, str_printf("%s_F%u", held->src_name, held->number).c_str());
        name_table_enter(s->key, s);
        return;
    }
    if ((s->storage == ST_PARAM || s->storage == ST_AUTO) && f && !(f->flags & SF_REENTRANT)) {
        std::string local = std::string(f->name) + s->name;
        if (name_table_find(local.c_str()))
            local = str_printf("%s_F%u%s", f->name, s->number, s->name);
        name_table_enter(local.c_str(), s);
        sym_rename(s, local.c_str());
    }
}

// A bit auto, or the bit of a bit parameter: a function's frame lies at
// fixed addresses and is never live twice, so its bits are static bits of
// its own (the interrupt's copy of the function gets bits of its own). A
// bit parameter's byte in the parameter block is a parameter of the
// function's, named as the parameter; the function's first statement
// gives the bit that byte's truth. False where the function may be live
// twice, or (a parameter) no body has begun.
static bool bit_local_made_static(cg_symbol *s)
{
    cg_symbol *f = current_function;
    bool param = s->storage == ST_PARAM;
    if (!type_is_bit(s->type) || !(param || s->storage == ST_AUTO) || !f || (f->flags & SF_REENTRANT) ||
        ic_in_rewrite || !f->func || (param && !f->params))
        return false;
    cg_symbol *byte = nullptr;
    if (param) {
        byte = sym_new(s->name);   // not entered: the body's name is the bit's
        byte->cls = s->cls;
        byte->storage = ST_PARAM;
        byte->flags = (s->flags & (SF_ARG | SF_PROTO_PARAM)) | SF_NODEBUG;   // the debugger shows the bit
        byte->count = s->count;
        byte->owner = f;
        // without a prototype the caller passes an int, whose truth counts
        byte->type = (s->flags & SF_PROTO_PARAM) ? param_byte_type(s->type) : basic_type_named("i");
        vec_push(f->params, byte);
        name_new_symbol(byte);
    }
    name_new_symbol(s);   // named as a local of the function
    s->storage = ST_STATIC;
    s->flags &= ~(SF_ARG | SF_PROTO_PARAM);
    for (vector_t **list : {&f->bit_autos, &f->local_statics}) {
        if (!*list)
            *list = vec_new(4);
        vec_push(*list, s);
    }
    vec_push(global_objects, s);
    if (byte) {
        tree_node *truth = node_make(OP_CONV, node_new_id(byte), node_new_type(type_unqualify(s->type)));
        tree_node *entry = node_make(OP_ASSIGN, node_new_id(s), truth);
        entry->type = s->type;
        statement_to_function(entry);
    }
    return true;
}

// Step 9: a symbol entered for the first time.
static void setup_new_symbol(cg_symbol *s, long count)
{
    if (bit_local_made_static(s))
        return;
    if (count == 0)
        s->flags |= SF_UNDEF;
    if (sym_is_function(s)) {
        s->autos = vec_new(4);
        if (count == 0) {
            make_proto_params(s, type_unqualify(s->type));
            func_layout_params(s);
        } else {
            s->params = vec_new(4);
        }
    }
    cg_symbol *f = current_function;
    if (s->storage == ST_PARAM && f && f->params)
        vec_push(f->params, s);
    if (s->storage == ST_AUTO && ic_in_rewrite)
        msg_print("Don't declare autos in REWRITEs!");   // refused: the frame is laid out by now
    else if (s->storage == ST_AUTO && f && f->autos)
        vec_push(f->autos, s);
    check_bit_storage(s);
    if (s->storage == ST_EXTERN || s->storage == ST_STATIC)
        vec_push(global_objects, s);
    name_new_symbol(s);
}

// Steps 10 and 11: a record for a known symbol, and the start of a body.
static void update_symbol(cg_symbol *s, cg_symbol *rec, long count, bool is_new)
{
    if (!is_new) {
        if ((rec->flags & SF_ABSOLUTE) && !(s->flags & SF_ABSOLUTE)) {
            s->address = rec->address;
            s->flags |= SF_ABSOLUTE | SF_EXTREF;
        }
        if (count >= 1) {
            s->flags &= ~SF_UNDEF;
            if (sym_is_function(s))
                s->params = vec_new(4);
        }
    }
    if (!sym_is_function(s) || count < 1) {
        s->level_line = rec->level_line;
        return;
    }
    // a second body of a function (from another module): named once with
    // the place of the first, its records read and dropped
    if (s->func) {
        msg_report(1866, sym_source_name(s), s->def_line, s->def_file ? s->def_file : "");
        decl_body_dropped = true;
        current_function = nullptr;
        return;
    }
    s->old_style = !has_prototype(rec);
    s->flags &= ~SF_UNDEF;
    if (reading_library || from_library_indicator)
        s->flags |= SF_LIBFUNC;
    current_function = s;
    s->def_file = cur_file;
    s->def_input = input_number;
    s->def_line = cur_line;
}

// Step 6: a type name.
static void finish_typedef(cg_symbol *s)
{
    ic_expect_close();
    if (name_table_find(s->key))
        sym_rename(s, str_printf("%s_F%u", s->name, s->number).c_str());
    else
        name_table_enter(s->key, s);
    cg_symbol *kept = enter_symbol(s);
    if (kept == s)
        sdb_write_typedef(s);
}

// Step 7: the end of the record, with a static's source name.
static bool finish_record(cg_symbol *s)
{
    char tok[TOKEN_SIZE + 1];
    if (!ic_read_token(tok)) {
        msg_report(714);
        return false;
    }
    if (tok[0] == ']')
        return true;
    if (s->storage != ST_STATIC)
        cg_fatal(722);
    s->src_name = xstrdup(tok);
    ic_expect_close();
    return true;
}

void decl_read_var()
{
    char tok[TOKEN_SIZE + 1];
    if (!ic_read_token(tok))
        return msg_report(714), void();
    cg_symbol *s = sym_new(tok);
    s->cls = 'F';
    if (!ic_read_token(tok))
        return msg_report(714), void();
    s->type = type_from_string(tok);
    long count = 0;
    bool is_array = false;
    if (!read_count(&count, &is_array))
        cg_fatal(721);
    if (is_array)
        s->type = array_of(s->type, count);
    if (!ic_read_token(tok))
        return msg_report(714), void();
    const char *word = tok;
    if (!storage_class(s, &word))
        return;
    if (s->cls == 'N')
        return finish_typedef(s);
    storage_rest(s, word);
    if (s->storage == ST_EXTERN && !sym_is_function(s) && run.ext_refs &&
        hash_lookup(run.ext_refs, s->key))
        s->flags |= SF_EXTREF;
    if (!finish_record(s))
        return;
    cg_symbol *kept = enter_symbol(s);
    if (kept == s) {
        setup_new_symbol(s, count);
        wide_pointers_narrow(s);
    }
    if (kept->level == 0)
        kept->printf_mask |= records_take_printf_mask(kept->key);
    update_symbol(kept, s, count, kept == s);
}

// "[s"/"[u": a structure or union layout.
void decl_read_struct(bool is_union)
{
    char tok[TOKEN_SIZE + 1];
    if (!ic_read_token(tok))
        return msg_report(714), void();
    cg_symbol *tag = tag_lookup(tok, 'D');
    sym_rename(tag, str_printf("S%u", tag->number).c_str());
    if (!tag->type || tag->type->kind != TY_STRUCT) {
        tag->type = type_new(TY_STRUCT);
        tag->type->tag = tag;
    }
    type_desc *t = tag->type;
    t->is_union = t->is_union || is_union;
    t->laid_out = false;
    tag->members = vec_new(8);
    bool closed = false;   // (input cut short ends the members without "]")
    while (ic_read_token(tok) && !(closed = tok[0] == ']')) {
        cg_symbol *m = sym_new(str_printf("%s$%u", tag->name, vec_count(tag->members)).c_str());
        m->cls = 'F';
        m->owner = tag;
        if (tok[0] == ':') {
            m->is_bitfield = true;
            m->bit_width = atoi(tok + 1);
            if (!ic_read_token(tok))
                break;
        }
        m->type = type_from_string(tok);
        long count = 0;
        bool is_array = false;
        if (read_count(&count, &is_array) && is_array)
            m->type = array_of(m->type, count);
        if (type_is(m->type, TY_POINTER) && type_is(typeSub(m->type), TY_FUNCTION))
            make_proto_params(m, type_unqualify(typeSub(m->type)));
        vec_push(tag->members, m);
    }
    if (!closed)
        msg_report(714);
    struct_layout(t);
}

// The width and signedness of a range of values (1 or 2 bytes).
static void value_width(long lo, long hi, uint32_t *size, int *arith)
{
    *arith = lo < 0 ? AR_SIGNED : AR_UNSIGNED;
    if (lo < 0)
        *size = lo >= -128 && hi <= 127 ? 1 : 2;
    else
        *size = hi <= 255 ? 1 : 2;
    if (lo < -32768 || hi > (lo < 0 ? 32767 : 65535))
        msg_report(700);
}

// "[c": an enumeration's values.
void decl_read_enum()
{
    char tok[TOKEN_SIZE + 1];
    if (!ic_read_token(tok))
        return msg_report(714), void();
    cg_symbol *tag = tag_lookup(tok, '>');
    // the type a pointer named before these values took, else a new one
    bool named_before = tag->type && tag->type->kind == TY_ENUM && !tag->type->consts;
    type_desc *t = named_before ? tag->type : type_new(TY_ENUM);
    t->tag = tag;
    t->consts = vec_new(8);
    tag->type = t;
    long lo = 32767, hi = -32768;
    for (;;) {
        tree_node *n = ic_read_expr();
        if (!n || n->op == OP_EMPTY) {
            tree_free(n);
            break;
        }
        if (n->op == OP_ASM) {
            statement_to_function(n);
            continue;
        }
        enum_const *c = (enum_const *)xmalloc(sizeof(enum_const));
        c->value = n->op == OP_CONST ? n->value : 0;
        vec_push(t->consts, c);
        lo = c->value < lo ? c->value : lo;
        hi = c->value > hi ? c->value : hi;
        tree_free(n);
    }
    if (lo > hi)
        lo = hi = 0;
    value_width(lo, hi, &t->size, &t->arith);
    static const char *const align_from[] = {"c", "s", "i", "d", "l"};
    t->align = basic_type_named("l")->align;
    for (const char *name : align_from)
        if (basic_type_named(name)->size == t->size) {
            t->align = basic_type_named(name)->align;
            break;
        }
    ic_expect_close();
}

// Structures of equal layout met in several inputs share the first one.
static void note_alias(cg_symbol *tag)
{
    if (!alias_table)
        alias_table = hash_new(100, hash_str_hash, hash_str_compare);
    cg_symbol *first = (cg_symbol *)hash_lookup(alias_table, tag->src_name);
    if (!first) {
        hash_insert(alias_table, xstrdup(tag->src_name), tag);
        return;
    }
    if (first == tag || !type_equal(first->type, tag->type))
        return;
    if (tag->alias)
        msg_print("alias redefined: %s!\n", tag->name);
    tag->alias = first;
}

// "[n": the names of a structure, union or enumeration.
void decl_read_names()
{
    char tok[TOKEN_SIZE + 1];
    if (!ic_read_token(tok))
        return msg_report(714), void();
    cg_symbol *tag = sym_lookup(tok);
    sdb_write_line();
    if (!ic_read_token(tok))
        return msg_report(714), void();
    tag->src_name = xstrdup(tok);
    type_desc *t = type_unqualify(tag->type);
    if (t && t->kind == TY_ENUM) {
        for (uint32_t i = 0; i < vec_count(t->consts) && ic_read_token(tok); i++)
            ((enum_const *)vec_get(t->consts, i))->name = xstrdup(tok);
        sdb_write_enum(tag);
    } else if (t && t->kind == TY_STRUCT) {
        if (tok[0] != '.')
            sym_rename(tag, str_printf("S%u%s", tag->number, tok).c_str());
        for (uint32_t i = 0; tag->members && i < vec_count(tag->members) && ic_read_token(tok); i++) {
            cg_symbol *m = (cg_symbol *)vec_get(tag->members, i);
            m->src_name = xstrdup(tok);
            sym_rename(m, str_printf("%s$%s", tag->name, tok).c_str());
        }
        note_alias(tag);
        sdb_write_struct(tag);
    }
    ic_expect_close();
}

void decl_reset()
{
    if (alias_table)
        hash_free(alias_table);
    alias_table = nullptr;
}
