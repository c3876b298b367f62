// Autos that share bytes, and autos laid out in the value's place.
//
// A function's autos (its compiler temporaries among them) are laid out
// in its auto block by their lives over the statements: two whose values
// are never wanted at once may lie on the same bytes, and an auto that a
// statement returns whole may lie where the value goes back, at the start
// of the parameter block.
#include "kestrel.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <vector>

// ---------------------------------------------------------------------------
// autos and temporaries that share bytes
// ---------------------------------------------------------------------------
//
// Two autos of a function (its compiler temporaries among them) whose
// values are never wanted at the same time may lie on the same bytes: the
// autos of blocks that follow one another, the temporary of one statement
// and that of the next of another type. An auto whose value some way on
// from a statement reads before a whole assignment is live there; two
// autos live at one statement, or named by one, keep bytes apart. Only
// autos that nothing reads or writes but their own function's statements,
// each time by name, are laid out so: none whose address is taken or
// named under an address-of (a pointer may then read it anywhere), none
// volatile, named from assembly, in a register, a pointer's kind byte
// (read unnamed through the pointer), a bit or an array; the others keep
// bytes of their own below them. A function whose flow is not seen whole
// (in-line assembly, a label that is not a number) keeps them all apart.

namespace {

using fo_set = std::vector<uint64_t>;

struct fo_func {
    std::vector<cg_symbol *> autos;           // the autos that may share
    std::map<cg_symbol *, size_t> index;
    // per statement: the autos it names (ascending), and the one it
    // assigns whole without reading it first (-1: none); lists, not
    // tables, since a long function has many autos and names few in each
    std::vector<std::vector<uint32_t>> named;
    std::vector<int> killed;
    std::vector<std::vector<uint32_t>> next;  // per statement: where it may go on
    std::vector<std::pair<int, int>> copy;    // per statement: x = y of two of them, as (x, y); else (-1, -1)
    std::vector<fo_set> copies;               // per auto: those a copy joins it with and nothing keeps apart
};

void fo_add(fo_set &s, size_t i) { s[i / 64] |= 1ull << (i % 64); }
bool fo_has(const fo_set &s, size_t i) { return (s[i / 64] >> (i % 64)) & 1; }

// Every object a statement names, and those named under an address-of.
void fo_scan(tree_node *n, bool address, std::set<cg_symbol *> *named, std::set<cg_symbol *> *addressed)
{
    for (; n; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        address |= n->op == OP_ADDR;
        for (cg_symbol *s : {n->sym, n->ext()->bitfield})
            if (s) {
                named->insert(s);
                if (address)
                    addressed->insert(s);
            }
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            fo_scan((tree_node *)vec_get(n->ext()->args, i), address, named, addressed);
        if (op_arity((int)n->op) == OA_BINARY)
            fo_scan(n->right, address, named, addressed);
    }
}

// Whether an object of a frame is read or written other than by name in
// its function's statements.
bool fo_reached_otherwise(cg_symbol *a)
{
    const uint32_t other_ways = SF_ADDR_TAKEN | SF_POINTED_TO | SF_ADDR_ESCAPES | SF_EXTREF | SF_FROM_ASM |
                                SF_ABSOLUTE | SF_UNDEF | SF_VA_SLOT | SF_LIBSYM;
    type_desc *t = type_unqualify(a->type);
    return (a->flags & other_ways) || !t || !type_size(a->type) || type_is(a->type, TY_ARRAY) ||
           (t->kind == TY_BASIC && t->arith == AR_BIT) || (type_qualifiers(a->type) & Q_VOLATILE) ||
           indirect_is_kind_tag(a);
}

bool fo_may_share(cg_symbol *f, cg_symbol *a)
{
    return a->storage == ST_AUTO && a->owner == f && !(a->flags & SF_INREG) && !fo_reached_otherwise(a);
}

// The statements each one may go on to; false where the flow is not seen.
bool fo_flow(vector_t *stmts, fo_func *ff)
{
    uint32_t n = vec_count(stmts);
    std::map<long, uint32_t> at;
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        if (s->op == OP_ASM)
            return false;
        if ((s->op == OP_LABEL || s->op == OP_EXIT_LABEL) && s->left && s->left->op == OP_CONST)
            at[s->left->value] = i;
    }
    ff->next.assign(n, {});
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        std::vector<tree_node *> labels;
        bool falls = s->op != OP_JUMP && s->op != OP_JUMP_EXIT;
        if (s->op == OP_JUMP || s->op == OP_JUMP_EXIT)
            labels.push_back(s->left);
        else if (s->op == OP_CJUMP)
            labels.push_back(s->right);
        else if (s->op == OP_SWITCH) {
            tree_node *fallback;
            switch_cases(s->right, &labels, &fallback);
            for (tree_node *&c : labels)
                c = c->right;
            if (fallback) {   // (without one, no case matching goes on below)
                labels.push_back(fallback);
                falls = false;
            }
        }
        for (tree_node *l : labels) {
            if (!l || l->op != OP_CONST)
                return false;
            auto it = at.find(l->value);
            if (it != at.end())
                ff->next[i].push_back(it->second);
            else if (s->op != OP_JUMP_EXIT)   // (the way out: nothing is read after it)
                return false;
        }
        if (falls && i + 1 < n)
            ff->next[i].push_back(i + 1);
    }
    return true;
}

// Whether n names the whole of a followed object, and which.
static int fo_whole(const fo_func &ff, tree_node *n)
{
    auto it = n && n->op == OP_ID && n->value == 0 ? ff.index.find(n->sym) : ff.index.end();
    if (it == ff.index.end() || node_size(n) != type_size(n->sym->type))
        return -1;
    return (int)it->second;
}

// What each statement names of the autos that may share, the one it
// assigns whole without reading it first, and the copies of one whole into
// another of the same size.
void fo_uses(vector_t *stmts, fo_func *ff)
{
    uint32_t n = vec_count(stmts);
    ff->named.assign(n, {});
    ff->killed.assign(n, -1);
    ff->copy.assign(n, {-1, -1});
    for (uint32_t i = 0; i < n; i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        std::set<cg_symbol *> named, addressed;
        fo_scan(s, false, &named, &addressed);
        for (cg_symbol *a : named)
            if (auto it = ff->index.find(a); it != ff->index.end())
                ff->named[i].push_back((uint32_t)it->second);
        std::sort(ff->named[i].begin(), ff->named[i].end());
        tree_node *l = s->op == OP_ASSIGN ? s->left : nullptr;
        if (!l || l->op != OP_ID || l->value != 0 || !ff->index.count(l->sym) ||
            node_size(l) != type_size(l->sym->type))
            continue;
        std::set<cg_symbol *> read, read_addressed;
        fo_scan(s->right, false, &read, &read_addressed);
        if (!read.count(l->sym))
            ff->killed[i] = (int)ff->index[l->sym];
        // (x = y << k and x = y >> k by a constant are made in place when
        // the two lie on the same bytes, and read each byte of y before
        // writing x's when they lie apart: copies too, for their bytes)
        tree_node *from = s->right;
        if ((from->op == OP_SHL || from->op == OP_SHR) && from->right && from->right->op == OP_CONST &&
            node_size(from) == node_size(l))
            from = from->left;
        int x = fo_whole(*ff, l), y = fo_whole(*ff, from);
        if (x >= 0 && y >= 0 && x != y && node_size(from) == node_size(l))
            ff->copy[i] = {x, y};
    }
}

// For each auto that may share, the others it may not share bytes with:
// those live where it is, or named by a statement that names it. A copy
// x = y whose y is not live after it keeps the two apart by nothing of its
// own: they may lie on the same bytes (the copy then does nothing), and
// `ff.copies` joins them; they then lie there or apart, since a copy
// between bytes that overlap otherwise may write a byte before it reads it.
std::vector<fo_set> fo_conflicts(fo_func &ff)
{
    size_t n = ff.named.size(), words = (ff.autos.size() + 63) / 64;
    // what is live into each statement (what is live out of one is what
    // is live into those it goes on to: made again where it is wanted)
    std::vector<fo_set> live_in(n, fo_set(words, 0));
    fo_set out(words, 0), in(words, 0);   // (made once, filled per statement)
    auto live_out = [&](size_t i) {
        std::fill(out.begin(), out.end(), 0);
        for (uint32_t j : ff.next[i])
            for (size_t w = 0; w < words; w++)
                out[w] |= live_in[j][w];
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = n; i-- > 0;) {
            live_out(i);
            in = out;
            for (uint32_t k : ff.named[i])
                fo_add(in, k);
            if (ff.killed[i] >= 0)
                in[(size_t)ff.killed[i] / 64] &= ~(1ull << ((size_t)ff.killed[i] % 64));
            if (in != live_in[i]) {
                live_in[i] = in;
                changed = true;
            }
        }
    }
    std::vector<fo_set> conflicts(ff.autos.size(), fo_set(words, 0));
    ff.copies.assign(ff.autos.size(), fo_set(words, 0));
    fo_set at(words, 0);
    for (size_t i = 0; i < n; i++) {
        live_out(i);
        for (size_t w = 0; w < words; w++)
            at[w] = live_in[i][w] | out[w];
        for (uint32_t k : ff.named[i])
            fo_add(at, k);
        auto [x, y] = ff.copy[i];
        bool joins = x >= 0 && !fo_has(out, (size_t)y);
        // (each auto in `at`, by its bit)
        for (size_t v = 0; v < words; v++)
            for (uint64_t bits = at[v]; bits; bits &= bits - 1) {
                size_t k = v * 64 + (size_t)std::countr_zero(bits), other = SIZE_MAX;
                if (joins && (k == (size_t)x || k == (size_t)y))   // (the copy's own pair aside)
                    other = k == (size_t)x ? (size_t)y : (size_t)x;
                for (size_t w = 0; w < words; w++)
                    conflicts[k][w] |= w == other / 64 ? at[w] & ~(1ull << (other % 64)) : at[w];
            }
        if (joins) {
            fo_add(ff.copies[(size_t)x], (size_t)y);
            fo_add(ff.copies[(size_t)y], (size_t)x);
        }
    }
    return conflicts;
}

// ---------------------------------------------------------------------------
// autos in the value's place
// ---------------------------------------------------------------------------
//
// A function's value of two bytes or more goes back at the start of its
// parameter block. An auto that a statement returns whole (`return a;`,
// the local a loop worked out, the temporary `return x + y` is made in)
// may lie there itself, so the return copies nothing, where no parameter
// that lies there is live while it is: the lives of those parameters are
// followed with the autos'. Callers, assembly ones too, and the stubs of
// calls through pointers find the value where they always did; the block
// is the function's own while it runs (its callees' frames lie above it).

// The bytes of f's value place autos may take: none for a byte value (in
// W), a function with a variable argument list (va_arg reads the block
// through a pointer), one whose frame a pointer reaches, a reentrant one.
uint32_t fo_value_bytes(cg_symbol *f)
{
    type_desc *ft = type_unqualify(f->type);
    uint32_t bytes = ft && ft->kind == TY_FUNCTION ? type_size(ft->sub) : 0;
    if (bytes < 2 || bytes > f->params_size || (f->flags & (SF_VARARGS | SF_REENTRANT)) || frame_escapes(f))
        return 0;
    return bytes;
}

// The parameters that lie in the first `bytes` of the block, followed
// with the autos (appended to them); false when one of them may be read
// or written otherwise than by name.
bool fo_add_value_params(cg_symbol *f, uint32_t bytes, fo_func *ff)
{
    for (uint32_t i = 0; f->params && i < vec_count(f->params); i++) {
        cg_symbol *p = (cg_symbol *)vec_get(f->params, i);
        if ((p->flags & SF_INREG) && p->reg == REG_WREG && !param_home_in_block(p))
            continue;
        long first = p->frame_offset, end = first + (long)type_size(param_slot_type(p));
        if (first >= (long)bytes || end <= 0)
            continue;
        if (fo_reached_otherwise(p))
            return false;
        ff->index[p] = ff->autos.size();
        ff->autos.push_back(p);
    }
    return true;
}

// Whether auto k may lie in the value's place (the first `bytes` of the
// block): clear of the parameters there (from `own` on in ff), but one of
// the same place its copy joins it with, and of the autos there already.
bool fo_value_place_clear(const fo_func &ff, const std::vector<fo_set> &conflicts, size_t own, uint32_t bytes,
                          size_t k)
{
    for (size_t j = 0; j < ff.autos.size(); j++) {
        cg_symbol *o = ff.autos[j];
        if (j == k || (j < own && !o->in_value_slot))
            continue;
        bool same_place = o->frame_offset == 0 && type_size(param_slot_type(o)) == bytes;
        if (fo_has(conflicts[k], j) || (j >= own && fo_has(ff.copies[k], j) && !same_place))
            return false;
    }
    return true;
}

// The autos a statement returns whole go to the value's place, then those
// a copy joins with what lies there, while they are clear of it.
void fo_place_values(vector_t *stmts, const fo_func &ff, const std::vector<fo_set> &conflicts, size_t own,
                     uint32_t bytes)
{
    auto take = [&](size_t k) {
        cg_symbol *a = ff.autos[k];
        if (a->in_value_slot || type_size(a->type) != bytes || !fo_value_place_clear(ff, conflicts, own, bytes, k))
            return false;
        a->in_value_slot = true;
        a->frame_offset = 0;
        return true;
    };
    for (uint32_t i = 0; i < vec_count(stmts); i++) {
        tree_node *s = (tree_node *)vec_get(stmts, i);
        int k = s->op == OP_RETURN ? fo_whole(ff, s->left) : -1;
        if (k >= 0 && (size_t)k < own)
            take((size_t)k);
    }
    for (bool more = true; more;) {
        more = false;
        for (size_t k = 0; k < own; k++)
            for (size_t j = 0; j < ff.autos.size() && !ff.autos[k]->in_value_slot; j++) {
                cg_symbol *o = ff.autos[j];
                bool there = j < own ? o->in_value_slot : o->frame_offset == 0;
                if (there && fo_has(ff.copies[k], j))
                    more |= take(k);
            }
    }
}

// Whether auto k may lie at `at` beside the autos laid already (`place`:
// where each came in the order they were laid, SIZE_MAX for one not laid
// yet): apart from each it may not share bytes with, and from each a copy
// joins it with but on its very bytes. `past`: the end of the first laid
// of those in the way. (Only the autos k may not share with are looked
// at, not every one laid.)
bool fo_fits(const fo_func &ff, const std::vector<fo_set> &conflicts, const std::vector<size_t> &place, size_t k,
             uint32_t at, uint32_t *past)
{
    uint32_t size = type_size(ff.autos[k]->type);
    size_t first = SIZE_MAX;
    for (size_t w = 0; w < conflicts[k].size(); w++)
        for (uint64_t bits = conflicts[k][w] | ff.copies[k][w]; bits; bits &= bits - 1) {
            size_t j = w * 64 + (size_t)std::countr_zero(bits);
            if (place[j] >= first)
                continue;
            uint32_t lo = (uint32_t)ff.autos[j]->frame_offset, hi = lo + type_size(ff.autos[j]->type);
            bool clash = fo_has(conflicts[k], j) || (fo_has(ff.copies[k], j) && lo != at);
            if (clash && at < hi && lo < at + size) {
                first = place[j];
                *past = hi;
            }
        }
    return first == SIZE_MAX;
}

}   // namespace

uint32_t frames_lay_out_autos(cg_symbol *f, uint32_t offset)
{
    fo_func ff;
    vector_t *stmts = f->func && f->func->stmts ? f->func->stmts : nullptr;
    bool seen = stmts && !(f->flags & SF_REENTRANT) && fo_flow(stmts, &ff);
    std::set<cg_symbol *> addressed;
    for (uint32_t i = 0; seen && i < vec_count(stmts); i++) {
        std::set<cg_symbol *> named;
        fo_scan((tree_node *)vec_get(stmts, i), false, &named, &addressed);
    }
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++)
        ((cg_symbol *)vec_get(f->autos, i))->in_value_slot = false;
    // the others first, in the order they were declared
    for (uint32_t i = 0; f->autos && i < vec_count(f->autos); i++) {
        cg_symbol *a = (cg_symbol *)vec_get(f->autos, i);
        uint32_t size = type_size(a->type);
        if (!size || (a->flags & SF_IN_BTEMP))   // (held in a register wherever it is used)
            continue;
        if (seen && fo_may_share(f, a) && !addressed.count(a)) {
            ff.index[a] = ff.autos.size();
            ff.autos.push_back(a);
            continue;
        }
        a->frame_offset = (int16_t)offset;
        offset += size;
    }
    if (ff.autos.empty())
        return offset;
    size_t own = ff.autos.size();
    uint32_t value_bytes = fo_value_bytes(f);
    bool values = value_bytes && fo_add_value_params(f, value_bytes, &ff);
    fo_uses(stmts, &ff);
    std::vector<fo_set> conflicts = fo_conflicts(ff);
    if (values)
        fo_place_values(stmts, ff, conflicts, own, value_bytes);
    // the largest first, each at the lowest offset clear of those it may
    // not share with that lie already
    std::vector<size_t> order;
    for (size_t k = 0; k < own; k++)
        if (!ff.autos[k]->in_value_slot)
            order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return type_size(ff.autos[x]->type) > type_size(ff.autos[y]->type);
    });
    uint32_t base = offset, end = offset;
    std::vector<size_t> place(ff.autos.size(), SIZE_MAX);
    size_t laid = 0;
    for (size_t k : order) {
        // on the bytes of one a copy joins it with (the first laid), where
        // they are free; else the lowest offset that fits
        uint32_t size = type_size(ff.autos[k]->type), at = base, past = 0;
        bool found = false;
        std::vector<size_t> joined;
        for (size_t w = 0; w < ff.copies[k].size(); w++)
            for (uint64_t bits = ff.copies[k][w]; bits; bits &= bits - 1)
                if (size_t j = w * 64 + (size_t)std::countr_zero(bits); place[j] != SIZE_MAX)
                    joined.push_back(j);
        std::sort(joined.begin(), joined.end(), [&](size_t x, size_t y) { return place[x] < place[y]; });
        for (size_t j : joined)
            if (!found && type_size(ff.autos[j]->type) == size &&
                fo_fits(ff, conflicts, place, k, (uint32_t)ff.autos[j]->frame_offset, &past)) {
                at = (uint32_t)ff.autos[j]->frame_offset;
                found = true;
            }
        while (!found && !fo_fits(ff, conflicts, place, k, at, &past))
            at = past;
        ff.autos[k]->frame_offset = (int16_t)at;
        end = std::max(end, at + size);
        place[k] = laid++;
    }
    return end;
}
