// The warnings of reads of locals and pointers that may have no value yet,
// which need the whole program's statements as lowered.
//
// An automatic variable read that nothing ever gives a value has 1257, once
// per variable; an indirection through a pointer variable nothing gives a
// value, 1230. A local some way from its function's start reads before any
// assignment has 748: the locals given a value somewhere are followed
// forwards over the statements, jumps and labels (warn_maybe_unset). The
// library's functions, and the printf source the driver compiles with the
// program, are not warned of.
#include "kestrel.h"

#include <algorithm>
#include <map>
#include <vector>

// A pointer variable nothing in the program gives a value: a local never
// stored to, or a global neither stored to nor initialised; neither's
// address taken, nor reachable from outside the C code.
static bool never_given_value(cg_symbol *s)
{
    if (s->flags & (SF_INTERNAL | SF_WRITTEN | SF_ADDR_TAKEN | SF_ABSOLUTE | SF_EXTREF | SF_FROM_ASM))
        return false;
    if (s->storage == ST_AUTO)
        return true;
    return (s->storage == ST_STATIC || s->storage == ST_EXTERN) && !s->init_list && !(s->flags & SF_DEFINED) &&
           !(type_qualifiers(s->type) & Q_VOLATILE);
}

static void warn_unset_reads(tree_node *n, bool written_here)
{
    if (!n)
        return;
    if (n->op == OP_ID && !written_here && n->sym && n->sym->storage == ST_AUTO &&
        !(n->sym->flags & (SF_WRITTEN | SF_ADDR_TAKEN | SF_WARNED | SF_INTERNAL))) {
        n->sym->flags |= SF_WARNED;
        msg_report(1257, sym_source_name(n->sym));
    }
    if (n->op == OP_DEREF && n->left && n->left->op == OP_ID && n->left->sym && never_given_value(n->left->sym))
        msg_report_once(1230, sym_source_name(n->left->sym));
    // the target of a plain store and an address taken are not reads
    warn_unset_reads(n->left, n->op == OP_ASSIGN || n->op == OP_ADDR);
    warn_unset_reads(n->right, false);
}

// Warning 748: a local read where some way from the function's start
// reaches the read without passing an assignment of it. Followed are the
// plain locals the program gives a value somewhere (one never given any
// has 1257) and reaches by name only; a value given inside an operand that
// runs conditionally (&&, ||, ?:) counts for no way. In-line assembly may
// give any local its value. A function whose flow this does not see (a
// switch kept whole) is not looked at.
//
// Each read is followed backwards, over the statements that do not give
// the local a value, to the function's start: a local's walk marks what it
// has met, so that all its reads together cost no more than one walk over
// the statements between its reads and its assignments (not one walk of
// the whole function per local).
struct unset_walk {
    std::map<cg_symbol *, size_t> index;   // the followed locals
    std::vector<size_t> reads, sets;       // of one statement (perhaps twice)
};

static void unset_note(tree_node *n, unset_walk *w, bool conditional, bool target)
{
    if (!n)
        return;
    if (n->op == OP_ID) {
        auto it = n->sym ? w->index.find(n->sym) : w->index.end();
        if (it != w->index.end() && !target)
            w->reads.push_back(it->second);
        return;
    }
    if (n->op == OP_ADDR)
        return;
    int arity = op_arity((int)n->op);
    if (arity != OA_UNARY && arity != OA_BINARY)
        return;
    bool store = is_store_op(n->op) && n->left && n->left->op == OP_ID;
    if (store) {
        unset_note(n->right, w, conditional, false);
        unset_note(n->left, w, conditional, n->op == OP_ASSIGN);
        auto it = n->left->sym ? w->index.find(n->left->sym) : w->index.end();
        if (it != w->index.end() && !conditional)
            w->sets.push_back(it->second);
        return;
    }
    bool runs_maybe = n->op == OP_ANDAND || n->op == OP_OROR || n->op == OP_QUEST;
    unset_note(n->left, w, conditional, false);
    if (arity == OA_BINARY)
        unset_note(n->right, w, conditional || runs_maybe, false);
}

static void warn_maybe_unset(cg_symbol *f)
{
    vector_t *stmts = f->func->stmts;
    unset_walk w;
    std::vector<cg_symbol *> locals;
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_INTERNAL | SF_WARNED;
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, i);
        if ((a->flags & other_ways) || !(a->flags & SF_WRITTEN) || type_is_aggregate(a->type) ||
            type_is(a->type, TY_ARRAY) || (type_qualifiers(a->type) & Q_VOLATILE))
            continue;
        w.index[a] = locals.size();
        locals.push_back(a);
    }
    uint32_t n = vec_count(stmts);
    if (locals.empty() || !n)
        return;
    std::map<long, uint32_t> labels;
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        if (s->op == OP_SWITCH)
            return;
        if ((s->op == OP_LABEL || s->op == OP_EXIT_LABEL) && s->left && s->left->op == OP_CONST)
            labels[s->left->value] = i;
    }
    // per statement: the locals read, and those given a value on every way
    // through it (in-line assembly: all of them); the statements each local
    // is read in and not given a value, in order
    size_t k = locals.size();
    std::vector<std::vector<size_t>> sets(n);
    std::vector<bool> sets_all(n, false);
    std::vector<std::vector<uint32_t>> read_at(k), before(n);
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        w.reads.clear();
        w.sets.clear();
        sets_all[i] = s->op == OP_ASM;
        tree_node *label = s->op == OP_CJUMP ? s->right : s->op == OP_JUMP || s->op == OP_JUMP_EXIT ? s->left : nullptr;
        if (s->op != OP_ASM && s->op != OP_LABEL && s->op != OP_EXIT_LABEL && s->op != OP_JUMP && s->op != OP_JUMP_EXIT)
            unset_note(s->op == OP_CJUMP ? s->left : s, &w, false, false);
        std::sort(w.sets.begin(), w.sets.end());
        w.sets.erase(std::unique(w.sets.begin(), w.sets.end()), w.sets.end());
        sets[i] = w.sets;
        std::sort(w.reads.begin(), w.reads.end());
        w.reads.erase(std::unique(w.reads.begin(), w.reads.end()), w.reads.end());
        for (size_t v : w.reads)
            if (!sets_all[i] && !std::binary_search(sets[i].begin(), sets[i].end(), v))
                read_at[v].push_back(i);
        if (label) {
            auto it = label->op == OP_CONST ? labels.find(label->value) : labels.end();
            if (it == labels.end())
                return;
            before[it->second].push_back(i);
        }
        if (s->op != OP_JUMP && s->op != OP_JUMP_EXIT && i + 1 < n)
            before[i + 1].push_back(i);
    }
    auto gives = [&](uint32_t i, size_t v) {
        return sets_all[i] || std::binary_search(sets[i].begin(), sets[i].end(), v);
    };
    // a local may be without a value at statement i where some way from the
    // start reaches i through statements none of which gives it one: the
    // first such read of each local is warned of, in the statements' order
    std::vector<std::pair<uint32_t, size_t>> warned;
    std::vector<size_t> met(n, SIZE_MAX);   // the local whose walk met each statement last
    std::vector<uint32_t> work;
    for (size_t v = 0; v < k; v++) {
        bool unset = false;
        for (uint32_t r : read_at[v]) {
            unset = r == 0;
            if (met[r] != v) {
                met[r] = v;
                work.assign(1, r);
            }
            while (!unset && !work.empty()) {
                uint32_t i = work.back();
                work.pop_back();
                for (uint32_t p : before[i]) {
                    if (met[p] == v || gives(p, v))
                        continue;
                    met[p] = v;
                    unset = unset || p == 0;
                    work.push_back(p);
                }
            }
            work.clear();
            if (unset) {
                warned.emplace_back(r, v);
                break;
            }
        }
    }
    std::sort(warned.begin(), warned.end());
    for (auto [i, v] : warned) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        locals[v]->flags |= SF_WARNED;
        if (s->file)
            pos_set_file(s->file);
        cur_line = s->line;
        msg_report_once(748, sym_asm_name(locals[v]));
    }
}

void warn_whole_program(vector_t *reached)
{
    for (uint32_t i = 0; i < vec_count(reached); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(reached, i);
        if (!f->func || !f->func->stmts || sym_is_library_code(f))
            continue;
        for (uint32_t k = 0; k < vec_count(f->func->stmts); k++) {
            tree_node *st = (tree_node *)vec_get(f->func->stmts, k);
            if (st->file)
                pos_set_file(st->file);
            cur_line = st->line;
            warn_unset_reads(st, false);
        }
        warn_maybe_unset(f);
    }
}
