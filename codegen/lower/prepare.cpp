// A function's statements prepared for code selection, and the temporaries
// they take.
//
// Once the whole program is read, each function's parameters are laid out
// (a value of 2 to 4 bytes, on the 12-bit cores of one too, comes back at
// the start of the parameter block, which is made that long) and each of
// its statements as read is simplified, split into simple statements
// (trees/split.cpp) and each of those lowered (lower.cpp); floats left are then
// typed as integers of their size (float.cpp) and call values read where
// they come back (calls.cpp). A test right after a store of a constant
// that the constant decides is decided here. The temporaries a statement
// needs are autos of the function taken from its pool in order; the next
// statement takes the same ones again.
#include "lower.h"
#include "select.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The next temporary auto of the function's pool a statement may take.
uint32_t hoist_counter;

// Trace output of the statements and the matcher (a developer's aid).
static bool trace_trees;

static bool points_to_const(type_desc *pointer)
{
    return (type_qualifiers(type_unqualify(pointer)->sub) & Q_CONST) != 0;
}


static bool is_asm_node(void *, tree_node *n)
{
    return n->op == OP_ASM;
}

// Whether the temporaries of a function's statements lie on bytes the
// liveness of its autos shares out (frames_lay_out_autos): not where the
// flow is not seen whole (in-line assembly) or the frame is a stack's.
static bool temps_shared_by_liveness(cg_symbol *f)
{
    if (f->flags & SF_REENTRANT)
        return false;
    for (uint32_t k = 0; f->func && f->func->trees && k < vec_count(f->func->trees); k++)
        if (tree_find((tree_node *)vec_get(f->func->trees, k), nullptr, is_asm_node))
            return false;
    return true;
}

// An auto of the current function holding a value of type t for the rest
// of one statement as read: the statements of the next one take the same
// autos again (the function's pool of them, in order, by size). A
// pointer's temporary is the statement's own, where liveness
// shares the bytes of temporaries anyway: what a pointer may address is
// followed per object, and one reused by every statement would hold what
// all of them stored (a constant string here, a RAM buffer there), which
// can make it, and every pointer it meets, two bytes.
cg_symbol *new_temporary_auto(type_desc *t)
{
    cg_symbol *f = current_function;
    if (!f->temps)
        f->temps = vec_new(4);
    // (a new one, the pool's place of the next one to take left as it is:
    // no other type takes a pointer's temporary)
    bool apart = f->func && f->func->temps_apart && type_is(t, TY_POINTER);
    for (; !apart && hoist_counter < vec_count(f->temps); hoist_counter++) {
        cg_symbol *s = (cg_symbol *)vec_get(f->temps, hoist_counter);
        // (a pointer's temporary is a pointer's only: its ID reads as one;
        // and a pointer to const data, which may hold addresses in program
        // memory, shares none with a pointer to writable data, so that
        // what the two hold is followed apart)
        if (type_size(s->type) == type_size(t) &&
            type_arith_class(type_unqualify(s->type)) == type_arith_class(type_unqualify(t)) &&
            type_is(s->type, TY_POINTER) == type_is(t, TY_POINTER) &&
            type_is(s->type, TY_STRUCT) == type_is(t, TY_STRUCT) &&
            (!type_is(t, TY_POINTER) || points_to_const(s->type) == points_to_const(t))) {
            hoist_counter++;
            return s;
        }
    }
    cg_symbol *s = sym_new(str_printf("%s$%u", f->name, vec_count(f->temps) + 1).c_str());
    s->cls = 'F';
    s->storage = ST_AUTO;
    s->type = type_unqualify(t);
    s->owner = f;
    s->level = 2;
    s->flags |= SF_INTERNAL | SF_NODEBUG | SF_WRITTEN;
    if (!f->autos)
        f->autos = vec_new(4);
    vec_push(f->autos, s);
    vec_push(f->temps, s);
    if (!apart)
        hoist_counter = vec_count(f->temps);
    return s;
}

// Replaces every read of the variable (the assignment's destination: an
// object, or one part of one at an offset) in a test by the constant; false
// when the test reads anything that is not plain (a call, an access
// through a pointer) or another part or width of the same object.
static bool put_constant(tree_node *n, tree_node *var, tree_node *value, bool *seen)
{
    if (!n)
        return true;
    if (n->op == OP_CALL || n->op == OP_DEREF || n->op == OP_CALLARGS || n->op == OP_ASM)
        return false;
    if (n->op == OP_ID && n->sym == var->sym) {
        if (!simp_same_id(n, var))
            return false;
        // the value as this read sees it: the stored value cut to the
        // variable, then taken in the read's own type (an object read in
        // place as another type of its size: (int)u, (signed char)x); a
        // bit holds bit 0 alone
        type_desc *t = n->type;
        type_desc *vt = type_unqualify(var->type), *rt = type_unqualify(t);
        int64_t v = vt->kind == TY_BASIC && vt->arith == AR_BIT
                        ? value->value & 1
                        : held_value(value->value, node_size(var), false);
        if (!(rt->kind == TY_BASIC && rt->arith == AR_BIT))
            v = held_value((long)v, node_size(n), type_arith_class(rt) == AR_SIGNED);
        n->op = OP_CONST;
        n->sym = nullptr;
        n->value = (int32_t)v;
        n->type = t;
        *seen = true;
        return true;
    }
    int arity = op_arity((int)n->op);
    if (arity == OA_UNARY || arity == OA_BINARY)
        if (!put_constant(n->left, var, value, seen))
            return false;
    if (arity == OA_BINARY)
        return put_constant(n->right, var, value, seen);
    return true;
}

// The test right after a variable is given a constant (the first test of a
// counted loop: for (i = 0; i < n; i++)) decided here when the constant
// decides it, so neither the test nor the jump around the loop's body is
// made. A jump that follows a jump made unconditional is never reached.
static void fold_tests_after_constants(vector_t *stmts)
{
    for (uint32_t i = 0; i + 1 < vec_count(stmts); i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i), *t = (tree_node *)vec_get(stmts, i + 1);
        if (s->op != OP_ASSIGN || !s->left || s->left->op != OP_ID || !s->left->sym || !s->right ||
            s->right->op != OP_CONST || tree_has_volatile(s->left) || !type_is_integer(s->left->type))
            continue;
        if (t->op != OP_CJUMP || !t->left || !t->right)
            continue;
        tree_node *test = tree_copy(t->left);
        bool seen = false;
        if (!put_constant(test, s->left, s->right, &seen) || !seen) {
            tree_free(test);
            continue;
        }
        int level = msg_set_warning_level(9);   // the user wrote no such test
        test = tree_simplify(test);
        msg_set_warning_level(level);
        bool decided = simp_is_const(test), taken = decided && test->value != 0;
        tree_free(test);
        if (!decided)
            continue;
        if (!taken) {
            vec_remove_at(stmts, i + 1);
            tree_free(t);
            continue;
        }
        tree_free(t->left);
        t->left = t->right;
        t->right = nullptr;
        t->op = OP_JUMP;
        while (i + 2 < vec_count(stmts) && ((tree_node *)vec_get(stmts, i + 2))->op == OP_JUMP) {
            tree_node *dead = (tree_node *)vec_get(stmts, i + 2);
            vec_remove_at(stmts, i + 2);
            tree_free(dead);
        }
    }
}

// A statement lowered again after its function's statements were: its
// temporaries are new ones, since any of the others may hold a value that
// the statements around it still read (a call's value taken before it).
void lower_statement_apart(tree_node *s, vector_t *out)
{
    hoist_counter = current_function && current_function->temps ? vec_count(current_function->temps) : 0;
    lower_statement(s, out);
}

// A statement tree of the function as read, split into simple statements.
static void prepare_statement_now(cg_symbol *f, tree_node *t, vector_t *out);

static void prepare_statement(cg_symbol *f, tree_node *t, vector_t *out)
{
    simp_statement_temps = true;
    prepare_statement_now(f, t, out);
    simp_statement_temps = false;
}

static void prepare_statement_now(cg_symbol *f, tree_node *t, vector_t *out)
{
    hoist_counter = 0;   // the temporaries of the statement before are free again
    t = tree_simplify(t);
    t = tree_simplify(t);
    t = simp_update_upper_bytes(t);   // a statement's value is not used
    if (!t)
        return;
    t = products_put(t);
    if (wide_pointers_narrowing())
        indirect_narrow_retype(t);
    if (t->op == OP_LABEL && t->left && t->left->op == OP_ID && t->left->sym == f && !f->func->entry_stmt) {
        f->func->entry_stmt = t;
        return;
    }
    vector_t *split = vec_new(4);
    uint32_t before = vec_count(out), temps_before = f->temps ? vec_count(f->temps) : 0;
    bool dropped = nodeRewrite(t, split) != 0;
    for (uint32_t i = 0; i < vec_count(split); i++)
        lower_statement((tree_node *)vec_get(split, i), out);
    vec_free(split);
    if (wide_pointers) {   // statements made by the lowering too (arguments stored, say)
        vector_t *made = vec_new(8);
        while (vec_count(out) > before) {
            vec_insert_at(made, vec_get(out, vec_count(out) - 1), 0);
            vec_remove_at(out, vec_count(out) - 1);
        }
        for (uint32_t i = 0; i < vec_count(made); i++)
            vec_push(out, hoist_wide_addresses((tree_node *)vec_get(made, i), out));
        vec_free(made);
    }
    flt_erase(out, before);
    read_call_values_in_place(f, out, before, temps_before);
    if (dropped)
        msg_report_once(vec_count(out) > before ? 760 : 759);
}

void optim_prepare_again(cg_symbol *f, tree_node *t, vector_t *out)
{
    prepare_statement(f, t, out);
}

// Step A of the first phase: parameters laid out, statements prepared.
void optim_prepare_functions(vector_t *list)
{
    for (uint32_t i = 0; i < vec_count(list); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(list, i);
        f->params_size = func_layout_params(f);
        // a value of 2 to 4 bytes is returned at the start of the parameter
        // block; on the 12-bit core a byte too (its retlw overwrites W)
        type_desc *ft = type_unqualify(f->type);
        uint32_t ret = ft && ft->kind == TY_FUNCTION ? type_size(ft->sub) : 0;
        if ((ret > 1 || (ret == 1 && chip.family == 1)) && ret > f->params_size)
            f->params_size = ret;
        // on the 12-bit core a byte value of a function whose one parameter
        // arrives in W lies where that parameter is kept: the value is made
        // in W and stored last, when the parameter is read no more
        cg_symbol *first = f->params && vec_count(f->params) == 1 ? (cg_symbol *)vec_get(f->params, 0) : nullptr;
        f->func->w_home_in_block = chip.family == 1 && ret == 1 && f->params_size == 1 && first &&
                                   (first->flags & SF_INREG) && first->reg == REG_WREG &&
                                   !(f->flags & (SF_ADDR_TAKEN | SF_REENTRANT));
        if (f->func->w_home_in_block)
            first->frame_offset = 0;
    }
    for (uint32_t i = 0; i < vec_count(list); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(list, i);
        current_function = f;
        // a function both main and the interrupt function call gets a copy,
        // made from its statements as read (the interrupt function's own
        // are lowered again, calling the copies)
        if (interrupt_function && main_function && !f->func->kept)
            f->func->kept = body_keep(f->func);
        body_unpack(f->func);
        exchange_through_temporary(f, f->func->trees);
        // decided on the statements as read: preparing them frees and
        // rebuilds their nodes
        f->func->temps_apart = temps_shared_by_liveness(f);
        f->func->stmts = vec_new(vec_count(f->func->trees) + 8);
        // the run-time library's functions (and the printf source compiled
        // with the program) are not the user's to mend: their warnings are
        // not shown (errors still are)
        bool library = sym_is_library_code(f);
        int level = library ? msg_set_warning_level(9) : 0;
        products_study(f);
        for (uint32_t k = 0; k < vec_count(f->func->trees); k++) {
            std::vector<tree_node *> added;
            products_added(k, false, &added);
            for (tree_node *t : added)
                prepare_statement(f, t, f->func->stmts);
            products_enter(k);
            prepare_statement(f, (tree_node *)vec_get(f->func->trees, k), f->func->stmts);
            products_enter(UINT32_MAX);
            added.clear();
            products_added(k, true, &added);
            for (tree_node *t : added)
                prepare_statement(f, t, f->func->stmts);
        }
        products_done();
        fold_tests_after_constants(f->func->stmts);
        if (library)
            msg_set_warning_level(level);
        objtrack_drop_unreached(f);   // a call no way reaches makes no function reached
        collect_calls(f);
        if (trace_trees) {
            fprintf(stderr, "=== %s\n", f->name);
            for (uint32_t k = 0; k < vec_count(f->func->stmts); k++)
                tree_dump(stderr, (tree_node *)vec_get(f->func->stmts, k), 0);
        }
        // the rewrites' matcher records: generation matches every statement again
        for (uint32_t k = 0; k < vec_count(f->func->stmts); k++)
            tree_release_matches((tree_node *)vec_get(f->func->stmts, k));
        tree_release_matches(f->func->entry_stmt);
    }
    current_function = nullptr;
}

// KESTREL_TRACE=1 prints every function's statements as the matcher sees
// them; KESTREL_TRACE=m the patterns tried and matched as well.
void trace_from_environment()
{
    trace_trees = getenv("KESTREL_TRACE") != nullptr;
    match_trace = trace_trees && strchr(getenv("KESTREL_TRACE"), 'm');
}

void lower_reset()
{
    lower_calls_reset();
    products_reset();
    hoist_counter = 0;
    low_page_switch_words = 0;
    trace_trees = false;
}
