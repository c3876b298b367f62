// Functions that main's code and the interrupt's code both call: the
// interrupt's side gets copies of its own.
//
// Every function has one frame at fixed addresses (the compiled stack). An
// interrupt that arrives while main's code is inside a function would
// overwrite that frame if the interrupt's code called the function too. So
// a function both sides reach, and below it every function it calls that
// both reach, is made twice: the original for main's calls, and a copy
// named i1<name> with parameters, autos and temporaries of its own, whose
// frame the frame layout puts in the interrupt's part of the compiled
// stack. The calls of the interrupt function's call tree go to the copies.
// Static locals and globals stay one object that both copies name, as C
// requires; the static bits that stand for bit autos and bit parameters
// are the frame's, and the copy gets bits of its own.
//
// A copy is made from the function's statements as read and goes through
// the same lowering as any function, so whatever the lowering derives from
// a callee (the parameters its arguments are stored into, where its value
// comes back) follows the copy; the statements of the interrupt function,
// and of the functions only its side calls, are lowered again for the same
// reason, their calls now naming the copies.
//
// The run-time library's functions are copied too, the helpers the
// lowering itself calls (products, quotients, floating point) among them:
// while the interrupt's side is lowered again its calls of them are made to
// the copies. The static registers of their modules stay one object each,
// which the interrupt code keeps (callgraph.cpp).
//
// Not copied: a function #pragma interrupt_level 1 marks (the program
// promises that the two sides never call it at the same time: one frame),
// and what a copy cannot be made of, which is refused by number; a library
// function no copy can be made of stays shared, the interrupt code keeping
// its frame where it can (else the frames shared are refused).
//
// What stays shared is refused where an interrupt would overwrite what an
// interrupted call of main's side had stored: a call through a pointer on
// the interrupt's side whose argument block main's code reaches too
// (1570), a frame both sides reach through library or assembly code
// (1761). A function #pragma interrupt_level 1 marks is named to the
// linker (FNBREAK), which then lays its frame out in the interrupt's graph.
#include "kestrel.h"
#include "calls.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The originals of the library functions copied, and while the interrupt's
// side is lowered again, the copy of each function copied.
std::vector<cg_symbol *> library_copied;
const std::unordered_map<cg_symbol *, cg_symbol *> *lowering_redirect = nullptr;
// Every function copied: its copy (the interrupt's dispatcher goes on to
// the copies of the functions whose address is taken).
std::unordered_map<cg_symbol *, cg_symbol *> made_copies;

bool listed(const std::vector<cg_symbol *> &list, cg_symbol *f)
{
    return std::find(list.begin(), list.end(), f) != list.end();
}

const char *copy_refusal(cg_symbol *f);

// The functions the interrupt function reaches through functions that may
// have copies (a marked one, or a library function no copy can be made
// of, ends the path), and the argument blocks of its calls through
// pointers, through which it reaches the functions of their shapes.
void reach_copyable(cg_symbol *f, std::vector<cg_symbol *> &out, std::vector<cg_symbol *> &blocks)
{
    vector_t *callees = callgraph_callees(f);
    for (uint32_t i = 0; i < vec_count(callees); i++) {
        cg_symbol *g = (cg_symbol *)vec_get(callees, i);
        if (fpblock_is(g) && !listed(blocks, g)) {
            blocks.push_back(g);
            reach_copyable(g, out, blocks);
        }
        if (!g->func || (g->flags & SF_REENTRANT) || (g->int_levels & 2) || g == interrupt_function ||
            g == main_function || listed(out, g) || ((g->flags & SF_LIBFUNC) && copy_refusal(g)))
            continue;
        out.push_back(g);
        reach_copyable(g, out, blocks);
    }
    vec_free(callees);
}

void reach_cut(cg_symbol *f, const std::vector<cg_symbol *> &cut, std::vector<cg_symbol *> &out)
{
    if (listed(out, f) || listed(cut, f))
        return;
    out.push_back(f);
    vector_t *callees = callgraph_callees(f);
    for (uint32_t k = 0; k < vec_count(callees); k++)
        reach_cut((cg_symbol *)vec_get(callees, k), cut, out);
    vec_free(callees);
}

// Why a copy of the function cannot be made, or null.
const char *copy_refusal(cg_symbol *f)
{
    type_desc *ft = type_unqualify(f->type);
    if ((f->flags & SF_VARARGS) || (ft && ft->varargs) || f->param_block)
        return "it takes a variable argument list";
    if (!f->func->kept)
        return "its statements are not at hand";
    // in-line assembly names the original's variables (their names begin
    // with the function's)
    for (uint32_t i = 0; f->func->stmts && i < vec_count(f->func->stmts); i++) {
        tree_node *s = (tree_node *)vec_get(f->func->stmts, i);
        const char *text = s->op == OP_ASM ? s->ext()->asm_text : nullptr;
        if (text && strstr(text, f->name))
            return "its in-line assembly names its variables";
    }
    return nullptr;
}

cg_symbol *copy_symbol(cg_symbol *s, const char *name)
{
    cg_symbol *c = (cg_symbol *)xmalloc_lines(sizeof(cg_symbol));
    *c = *s;
    c->name = xstrdup(name);
    c->key = c->name;
    c->asm_name = nullptr;
    c->chain = c->same_key = nullptr;
    c->number = ++symbol_counter;
    c->used_regs = s->used_regs ? objset_copy(s->used_regs) : nullptr;
    c->callers = nullptr;
    c->cgraph = nullptr;
    c->reach_count = c->use_count = 0;
    c->flags &= ~SF_DESCRIBED;
    return c;
}

struct copier {
    std::vector<cg_symbol *> shared;                        // the functions copied
    std::unordered_map<cg_symbol *, cg_symbol *> copy_of;   // function -> its copy
    std::unordered_map<const void *, void *> swap;          // variables and their own pointer records
    std::unordered_map<ptrset *, ptrset *> ptr_copies;      // pointer records of the copies' nodes

    bool names_copied(ptrset *p)
    {
        for (uint32_t i = 0; p && p->targets && i < vec_count(p->targets); i++)
            if (swap.count(vec_get(p->targets, i)))
                return true;
        return false;
    }

    // A pointer record of the copies: the originals' variables it holds the
    // addresses of exchanged for the copies'.
    ptrset *for_copy(ptrset *p)
    {
        if (!names_copied(p))
            return p;
        if (auto it = ptr_copies.find(p); it != ptr_copies.end())
            return it->second;
        ptrset *c = (ptrset *)xmalloc(sizeof(ptrset));
        *c = *p;
        c->targets = vec_new(vec_count(p->targets) + 1);
        for (uint32_t i = 0; i < vec_count(p->targets); i++) {
            void *t = vec_get(p->targets, i);
            auto it = swap.find(t);
            vec_push_unique(c->targets, it != swap.end() ? it->second : t);
        }
        ptr_copies[p] = c;
        return c;
    }

    // A record of the originals' side that holds one of their variables
    // holds its copy too (a pointer the copies' code stores there).
    void widen(ptrset *p)
    {
        if (!names_copied(p) || listed_copy(p))
            return;
        uint32_t n = vec_count(p->targets);
        for (uint32_t i = 0; i < n; i++)
            if (auto it = swap.find(vec_get(p->targets, i)); it != swap.end())
                vec_push_unique(p->targets, it->second);
    }
    bool listed_copy(ptrset *p)
    {
        for (auto &kv : ptr_copies)
            if (kv.second == p)
                return true;
        return false;
    }

    cg_symbol *make_copy(cg_symbol *f);
    void fix_body(cg_symbol *f, bool own_labels);
};

cg_symbol *copier::make_copy(cg_symbol *f)
{
    cg_symbol *g = copy_symbol(f, (std::string("i1") + f->name).c_str());
    g->flags &= ~(SF_ADDR_TAKEN | SF_EXTREF | SF_POINTED_TO);
    g->call_name = nullptr;
    g->temps = nullptr;
    g->local_statics = nullptr;   // one object, described with the original
    g->ptrs = nullptr;
    g->param_block = g->auto_block = nullptr;
    g->func_number = 0;
    g->bank_known = g->bank_values = 0;
    g->autos_size = g->params_size = g->temp_largest = g->temp_at_calls = 0;
    g->calling_levels = 0;
    g->func = (func_info *)xmalloc(sizeof(func_info));
    g->func->sym = g;
    g->func->level = f->func->level;
    g->func->end_line = f->func->end_line;
    g->func->main_exit = f->func->main_exit;
    g->func->temps_apart = false;
    // the variables the statements as read name: parameters, declared
    // autos and the static bits that stand for bit autos (the temporaries
    // come from the copy's own lowering)
    for (vector_t **list : {&g->params, &g->autos, &g->bit_autos}) {
        vector_t *from = *list;
        *list = from ? vec_new(vec_count(from) + 1) : nullptr;
        for (uint32_t i = 0; from && i < vec_count(from); i++) {
            cg_symbol *v = (cg_symbol *)vec_get(from, i);
            if (f->temps && vec_index_of(f->temps, v) != UINT32_MAX)
                continue;
            cg_symbol *c = copy_symbol(v, (std::string("i1") + v->name).c_str());
            c->owner = g;
            vec_push(*list, c);
            swap[v] = c;
            if (list == &g->bit_autos)
                vec_push(global_objects, c);
        }
    }
    copy_of[f] = g;
    return g;
}

struct body_walk {
    copier *cp;
    cg_symbol *self;        // the function the body is made for
    cg_symbol *original;    // the function it is a copy of, or null
    std::unordered_map<int32_t, int32_t> labels;   // the copy's labels, renumbered
    std::unordered_set<tree_node *> relabelled;    // (a node met twice is renumbered once)
};

tree_node *note_label(void *ctx, tree_node *n, int, int, int, long *)
{
    body_walk *w = (body_walk *)ctx;
    if ((n->op == OP_LABEL || n->op == OP_EXIT_LABEL) && n->left && n->left->op == OP_CONST &&
        !w->labels.count(n->left->value))
        w->labels[n->left->value] = (int32_t)new_label_number();
    return n;
}

void relabel(body_walk *w, tree_node *c)
{
    if (c && c->op == OP_CONST && w->relabelled.insert(c).second)
        if (auto it = w->labels.find(c->value); it != w->labels.end())
            c->value = it->second;
}

tree_node *fix_node(void *ctx, tree_node *n, int, int, int, long *)
{
    body_walk *w = (body_walk *)ctx;
    copier *cp = w->cp;
    if (n->op == OP_CALL && n->left && n->left->op == OP_ID)
        if (auto it = cp->copy_of.find(n->left->sym); it != cp->copy_of.end()) {
            n->left->sym = it->second;
            if (n->extra && n->extra->call_target == it->first)
                n->extra->call_target = it->second;
        }
    if (w->original && n->op == OP_LABEL && n->left && n->left->op == OP_ID && n->left->sym == w->original)
        n->left->sym = w->self;
    if (w->original && n->extra && n->extra->ptrs)
        n->extra->ptrs = cp->for_copy(n->extra->ptrs);
    if (w->original && !w->labels.empty()) {
        if (n->op == OP_JUMP || n->op == OP_JUMP_EXIT || n->op == OP_LABEL || n->op == OP_EXIT_LABEL)
            relabel(w, n->left);
        else if (n->op == OP_CJUMP)
            relabel(w, n->right);
        else if (n->op == OP_SWITCH) {   // the case list ends in the default's label
            tree_node *l = n->right;
            while (l && l->op == OP_COMMA)
                l = l->right;
            if (l && l->op != OP_CJUMP)
                relabel(w, l);
        }
    }
    return n;
}

// The body of f (a copy, or the interrupt function) made from the
// statements as read: calls to the copies, and for a copy its own
// variables, pointer records and labels.
void copier::fix_body(cg_symbol *f, bool is_copy)
{
    cg_symbol *original = nullptr;
    if (is_copy)
        for (auto &kv : copy_of)
            if (kv.second == f)
                original = kv.first;
    const packed_body *kept = (original ? original : f)->func->kept;
    static const std::unordered_map<const void *, void *> none;
    body_from_kept(f->func, kept, is_copy ? swap : none);
    f->func->stmts = nullptr;
    f->func->entry_stmt = nullptr;
    f->func->reads_tables = false;
    body_walk w{this, f, original, {}, {}};
    long result = 0;
    for (walk_fn_t pass : {note_label, fix_node})
        for (uint32_t i = 0; i < vec_count(f->func->trees); i++)
            tree_walk(WALK_PREORDER, &w, (tree_node *)vec_get(f->func->trees, i), pass, 0, 0, 0, &result);
}

} // namespace

std::vector<cg_symbol *> isr_reached_from_main()
{
    std::vector<cg_symbol *> cut, out;
    if (!main_function)
        return out;
    vector_t *from_interrupt = callgraph_reached(interrupt_function, false);
    for (uint32_t i = 0; i < vec_count(from_interrupt); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(from_interrupt, i);
        if (f != interrupt_function && (f->int_levels & 2))
            cut.push_back(f);
    }
    vec_free(from_interrupt);
    reach_cut(main_function, cut, out);
    return out;
}

cg_symbol *isr_call_target(cg_symbol *f)
{
    if (!lowering_redirect || !f)
        return f;
    auto it = lowering_redirect->find(f);
    return it == lowering_redirect->end() ? f : it->second;
}

std::vector<cg_symbol *> isr_copied_library()
{
    return library_copied;
}

cg_symbol *isr_copy_of(cg_symbol *f)
{
    auto it = made_copies.find(f);
    return it == made_copies.end() ? f : it->second;
}

void isr_copies_reset()
{
    library_copied.clear();
    made_copies.clear();
    lowering_redirect = nullptr;
}

namespace {

// The argument blocks of the interrupt's calls through pointers that get
// a block of the interrupt's side: those main's code reaches, or reaches a
// function below. The functions of their shapes all get copies (the
// interrupt's dispatcher lists no original), and the originals stay
// main's: what they call main's code reaches too, which may bring further
// blocks in. A block below which main reaches nothing stays the
// interrupt's alone, as do its functions.
std::vector<cg_symbol *> isr_blocks_to_split(const std::vector<cg_symbol *> &blocks, std::vector<cg_symbol *> &from_main,
                                             std::vector<cg_symbol *> &targets)
{
    std::vector<cg_symbol *> split;
    for (bool grew = true; grew;) {
        grew = false;
        for (cg_symbol *b : blocks) {
            if (listed(split, b))
                continue;
            bool shared = listed(from_main, b);
            vector_t *below = callgraph_reached(b, false);
            for (uint32_t i = 0; i < vec_count(below) && !shared; i++)
                shared = listed(from_main, (cg_symbol *)vec_get(below, i));
            vec_free(below);
            if (!shared)
                continue;
            split.push_back(b);
            grew = true;
            vector_t *of_shape = fpblock_targets(b);
            for (uint32_t i = 0; i < vec_count(of_shape); i++) {
                cg_symbol *t = (cg_symbol *)vec_get(of_shape, i);
                if (!(t->int_levels & 2) && t != main_function && !listed(targets, t))
                    targets.push_back(t);
                std::vector<cg_symbol *> cut;
                reach_cut(t, cut, from_main);
            }
            vec_free(of_shape);
        }
    }
    return split;
}

} // namespace

void isr_copy_shared()
{
    library_copied.clear();
    if (!interrupt_function || !main_function || chip.family != 2)
        return;
    std::vector<cg_symbol *> from_isr, blocks, targets, from_main = isr_reached_from_main();
    reach_copyable(interrupt_function, from_isr, blocks);
    std::vector<cg_symbol *> main_reached = from_main;
    std::vector<cg_symbol *> split = isr_blocks_to_split(blocks, from_main, targets);
    copier cp;
    for (cg_symbol *f : from_isr)
        if (listed(from_main, f) || listed(targets, f))
            cp.shared.push_back(f);
    for (cg_symbol *t : targets)   // (a library function no copy can be made of)
        if (!listed(cp.shared, t))
            cp.shared.push_back(t);
    if (cp.shared.empty())
        return;
    bool refused = false;
    for (cg_symbol *f : cp.shared)
        if (const char *why = copy_refusal(f)) {
            sym_set_position(f);
            msg_report(1765, sym_source_name(f), sym_source_name(interrupt_function), why);
            refused = true;
        }
    if (refused || !interrupt_function->func->kept)
        return;
    vector_t *made = vec_new(cp.shared.size() + 1);
    for (cg_symbol *f : cp.shared) {
        vec_push(made, cp.make_copy(f));
        if (f->flags & SF_LIBFUNC)
            library_copied.push_back(f);
    }
    made_copies = cp.copy_of;
    // the interrupt's calls through the blocks split store into blocks of
    // its own side; a function of their shapes that main's code did not
    // reach is still made there (the value of a pointer to it is the
    // address of its stub in main's table)
    for (cg_symbol *b : split)
        cp.copy_of[b] = fpblock_isr_block(b);
    for (cg_symbol *t : targets)
        if (!listed(main_reached, t))
            callgraph_add_call(main_function, t, true);
    // the variables' own pointer records: the copies' hold the copies'
    // variables; any other that holds an original's holds its copy too
    std::vector<std::pair<cg_symbol *, cg_symbol *>> vars;
    for (auto &kv : cp.swap)
        vars.push_back({(cg_symbol *)kv.first, (cg_symbol *)kv.second});
    for (auto &[v, c] : vars)
        if (v->ptrs) {
            ptrset *p = cp.for_copy(v->ptrs);
            if (p == v->ptrs) {
                p = (ptrset *)xmalloc(sizeof(ptrset));
                *p = *v->ptrs;
                p->targets = vec_new(4);
                for (uint32_t i = 0; v->ptrs->targets && i < vec_count(v->ptrs->targets); i++)
                    vec_push(p->targets, vec_get(v->ptrs->targets, i));
            }
            p->sym = c;
            c->ptrs = p;
            cp.swap[v->ptrs] = p;
            cp.ptr_copies[v->ptrs] = p;
        }
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        if (listed(cp.shared, f))   // the originals keep their records: main's side only
            continue;
        for (vector_t *list : {f->params, f->autos})
            for (uint32_t k = 0; list && k < vec_count(list); k++)
                cp.widen(((cg_symbol *)vec_get(list, k))->ptrs);
    }
    for (uint32_t i = 0; i < vec_count(global_objects); i++)
        cp.widen(((cg_symbol *)vec_get(global_objects, i))->ptrs);
    for (uint32_t i = 0; i < vec_count(made); i++) {
        cg_symbol *g = (cg_symbol *)vec_get(made, i);
        cp.fix_body(g, true);
        vec_push(functions, g);
    }
    // the interrupt function and the functions only its side calls: their
    // calls go to the copies
    from_isr.push_back(interrupt_function);
    for (cg_symbol *f : from_isr)
        if (!listed(cp.shared, f) && f->func->kept) {
            callgraph_forget_calls(f);
            cp.fix_body(f, false);
            vec_push(made, f);
        }
    // lowered as every function was (their warnings were given for the
    // originals), the helpers the lowering calls being the copies too
    int level = msg_set_warning_level(9);
    lowering_redirect = &cp.copy_of;
    optim_prepare_functions(made);
    lowering_redirect = nullptr;
    msg_set_warning_level(level);
    vec_free(made);
}

// A call through a pointer stores its arguments into the block of its
// shape, and the functions it reaches have one frame each: where main's
// code reaches that block or any function below it too, a call from the
// interrupt's code would overwrite what an interrupted call of main had
// stored. The interrupt's side has blocks of its own, and copies of the
// functions; what is left shared is what no copy could be
// made of. A function #pragma interrupt_level 1 marks the program promises
// the two sides never run at once (one frame, and what it calls too).
static bool reaches_main_side(cg_symbol *f, const std::unordered_set<cg_symbol *> &main_side,
                              std::unordered_set<cg_symbol *> &seen)
{
    if (!seen.insert(f).second || (f->int_levels & 2))
        return false;
    if (main_side.count(f))
        return true;
    vector_t *callees = callgraph_callees(f);
    bool shared = false;
    for (uint32_t i = 0; i < vec_count(callees) && !shared; i++)
        shared = reaches_main_side((cg_symbol *)vec_get(callees, i), main_side, seen);
    vec_free(callees);
    return shared;
}

void refuse_interrupt_pointer_calls()
{
    std::unordered_set<cg_symbol *> main_side;
    vector_t *main_run = callgraph_reached(main_function, false);
    for (uint32_t i = 0; i < vec_count(main_run); i++)
        main_side.insert((cg_symbol *)vec_get(main_run, i));
    vec_free(main_run);
    auto shared_below = [&](cg_symbol *block) {
        std::unordered_set<cg_symbol *> seen;
        return reaches_main_side(block, main_side, seen);
    };
    vector_t *run = callgraph_reached(interrupt_function, false);
    for (uint32_t i = 0; i < vec_count(run); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(run, i);
        vector_t *callees = f->func ? callgraph_callees(f) : vec_new(1);
        for (uint32_t k = 0; k < vec_count(callees); k++) {
            cg_symbol *b = (cg_symbol *)vec_get(callees, k);
            if (fpblock_is(b) && shared_below(b)) {
                sym_set_position(f);
                msg_report(1570, sym_asm_name(f));
                break;
            }
        }
        vec_free(callees);
    }
    vec_free(run);
}

// A function with a frame that both main's code and the interrupt's call
// would have the one frame overwritten by an interrupted call. The
// interrupt's side calls copies of the program's functions;
// what it still shares is reached through library or assembly code, which
// calls no copy. The link refuses it too, but naming only the graphs'
// roots; here the fault is shown at the function, with both callers' roots
// as the source names them and the way out. 1 when one was refused.
bool refuse_shared_frames()
{
    if (!interrupt_function || !main_function)
        return false;
    vector_t *from_interrupt = callgraph_reached(interrupt_function, false);
    std::vector<cg_symbol *> from_main = isr_reached_from_main();
    // the library's helpers whose frames the interrupt code saves are shared
    isr_kept saved = isr_shared_helpers();
    bool refused = false;
    for (uint32_t i = 0; i < vec_count(from_interrupt); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(from_interrupt, i);
        if (f == interrupt_function || fpblock_is(f) || !f->func || !f->cgraph || !f->cgraph->generated)
            continue;
        if (std::find(saved.helpers.begin(), saved.helpers.end(), f) != saved.helpers.end())
            continue;
        if (std::find(from_main.begin(), from_main.end(), f) == from_main.end())
            continue;
        if (frames_span_banks() || frame_total(f) == 0)
            continue;
        sym_set_position(f);
        msg_report(1761, sym_source_name(f), sym_source_name(interrupt_function));
        refused = true;
    }
    vec_free(from_interrupt);
    return refused;
}

// A function called from main and from the interrupt function shares one
// frame between them: allowed where #pragma interrupt_level 1 marks it (the
// program promises that the two calls never overlap, interrupts being off
// around main's), which the linker learns from FNBREAK; it then lays the
// frame out in the interrupt's graph only. Unmarked, the link refuses the
// program (472).
void emit_level_breaks()
{
    vector_t *from_main = main_function ? callgraph_reached(main_function, false) : vec_new(1);
    vector_t *from_interrupt = callgraph_reached(interrupt_function, false);
    for (uint32_t i = 0; i < vec_count(from_interrupt); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(from_interrupt, i);
        if (f == interrupt_function || !(f->int_levels & 2) || vec_index_of(from_main, f) == UINT32_MAX)
            continue;
        if (!f->func || !f->cgraph || !f->cgraph->generated)
            continue;
        printf("\tglobal\tintlevel1\n\tFNBREAK\t%s,intlevel1\n", sym_asm_name(f));
    }
    vec_free(from_main);
    vec_free(from_interrupt);
}
