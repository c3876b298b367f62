// Register candidates held in registers on the 12-bit cores with common
// memory: the four bytes btemp+0..3 lie there, so an object held in one
// needs no bank selected to reach it, and an auto held in one throughout
// needs no bytes of its frame.
//
// Each function is taken after every function it calls (the register
// choice of a callee is known when its caller chooses): a call writes the
// bytes its callee and everything below it may write, a call through a
// pointer those of every function the caller may reach. Object tracking's
// blocks (objtrack.cpp) are split where the bytes statements' calls write
// change (a call that writes some stands apart from the statements around
// it); over those blocks and object tracking's liveness:
//
// - for each candidate in turn, live ranges start: a block that names the
//   object or where it is live starts a range, which grows through the
//   ways on which the object stays live, into blocks whose writes leave a
//   register that can hold it; one range per connected live region;
// - a range is refined whenever the registers of its blocks change: its
//   registers are those free in every member, and a block where none is
//   free for the object leaves it; a global is never held in a block from
//   which the function cannot return (a loop that never ends runs with it
//   in memory);
// - a range left with no register for the object is split: the first
//   member that names it and where a register r is free starts a new
//   range, which the members next to it where r is free join until none
//   moves; the rest is split again while it finds none;
// - its weight is the object's references in its blocks, its priority the
//   weight times the object's size when at most 3 bytes (else 0); ranges
//   that share a block and would leave each other no register lose each
//   other's weight; the one of highest priority is decided first;
// - loads and stores: a block where the object is live on entry loads it
//   where a way in comes from outside the range (or it is the function's
//   first block); a block where it is live at exit and the register may be
//   newer than memory (it assigns, or a way in comes from a member that
//   left it newer: one that did not store) stores it where a way on leads
//   outside the range or to a block that loads; a block that gains no more than its loads and
//   stores cost leaves the range, and the placement starts again;
// - the cost is the object's size for each load and store plus the weight
//   times the register's cost; a range whose priority reaches its cost takes
//   the register, which then belongs to its blocks.
//
// A block's registers are followed statement by statement: an object holds
// its register in a block from the start when the register brings its
// value in, else from its first reference, and to the end when a member
// successor takes it on in the register, else to its last reference; a
// range's needs are the bytes written or held at the statements of its
// stretch (before placement, from the start when live on entry, to the end
// when live at exit), so two objects may share a byte in one block. Within
// the stretches the object's leaves then name the register (the btemp
// symbol at the byte's offset), a load is a store into the register just
// before the first reference, a store a store of it just after the last
// (before the block's final jump when that is the last). An auto referenced
// only inside its ranges with no load or store leaves its frame.
#include "kestrel.h"
#include "objtrack.h"
#include "ranges.h"
#include "clearways.h"

int inline_runs_wanted();   // calls/once.cpp: the runs with functions compiled in line worth making

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>
#include <vector>

namespace {

enum {
    LR_ALL_BYTES = 0xF,
    LR_CALL = 0x10,   // a statement's written set: it calls (W and the others a call writes)
};

// What one block does with one candidate.
struct lr_ref {
    uint16_t refs = 0;         // leaves naming it
    bool assigns = false;      // written in the block
    bool live_in = false;      // live where the block starts
    bool live_out = false;     // live where it ends
    bool load = false;         // loaded into the register where the block's stretch starts
    bool store = false;        // stored back where the block's stretch ends
    bool newer_in = false;     // the register may be newer than memory at the start
    bool jump_writes = false;  // the block's final jump writes it (no store may go before it)
    int first = -1, last = -1; // statements (within the block) of the first and last reference
};

// The statements of a block (within it) where a candidate holds its register.
struct lr_span {
    int start, end;
};

// A live range of one candidate: blocks where it may be held in one register.
struct live_range {
    size_t cand;                 // candidate number
    cg_symbol *sym;
    std::vector<bool> blocks;    // member blocks
    uint32_t count = 0;          // members
    uint32_t avail = 0;          // btemp bytes (bit k: btemp+k) free in every member
    uint32_t weight = 0;         // references in the members
    uint32_t priority = 0;       // weight times the small size
    uint32_t adjusted = 0;       // priority less the weight of ranges it would starve
    uint32_t cost = 0;
    uint32_t reg = 0;            // the register taken, 0 none
    bool changed = true;
    bool decided = false;
};

// One function while its registers are chosen.
struct lr_func {
    ot_func of;
    std::vector<size_t> cands;                  // candidates that a register may hold
    std::vector<std::vector<lr_ref>> refs;      // [block][candidate]
    std::vector<uint32_t> block_regs;           // btemp bytes each block writes or holds
    std::vector<std::vector<uint32_t>> writes;  // [block][statement]: btemp bytes (and LR_CALL) it writes
    std::vector<std::vector<uint32_t>> held;    // [block][statement]: btemp bytes held there
    std::vector<std::vector<int>> owner;        // [block][candidate]: its range, or -1
    std::vector<live_range> ranges;
    uint32_t free_regs = 0;                     // allocatable btemp bytes
    std::vector<bool> returns;                  // [block]: some way leads on to the function's end
};

// The btemp bytes each function and what it calls may write.
std::map<cg_symbol *, uint32_t> lr_writes;
// The symbol the register leaves name, made at the first register taken.
cg_symbol *btemp_sym;
// The btemp bytes some function uses.
uint32_t btemp_mask;
// The btemp bytes the chip's common memory gives.
uint32_t lr_allocatable;
// Bytes of common memory no absolute object takes (counted once a program).
uint32_t lr_common;

// The btemp bytes of a register or class member.
uint32_t lr_reg_mask(uint32_t r)
{
    switch (r) {
    case 10: return 0x1;
    case 11: return 0x2;
    case 12: return 0x4;
    case 13: return 0x8;
    case 17: return 0x3;
    case 18: return 0xC;
    case 19: return 0x7;
    case 20: return 0xF;
    default: return 0;
    }
}

uint32_t lr_reg_for(cg_symbol *s, uint32_t avail)
{
    return avail ? reg_for_var(s, regset_from_mask(avail << 9)) : 0;
}

uint32_t lr_small_size(cg_symbol *s)
{
    uint32_t n = type_size(s->type);
    return n <= 3 ? n : 0;
}

// ---------------------------------------------------------------------------
// what calls write
// ---------------------------------------------------------------------------
uint32_t lr_written_by(cg_symbol *g);

// Every function the caller may reach by any of its calls.
uint32_t lr_written_below(cg_symbol *f)
{
    uint32_t m = 0;
    vector_t *callees = callgraph_callees(f);
    for (uint32_t i = 0; i < vec_count(callees); i++)
        m |= lr_written_by((cg_symbol *)vec_get(callees, i));
    vec_free(callees);
    return m;
}

// What a call of g may write: its own choice, once made; a function of
// assembly may write any byte.
uint32_t lr_written_by(cg_symbol *g)
{
    if (auto it = lr_writes.find(g); it != lr_writes.end())
        return it->second;
    if (!g->func && !fpblock_is(g))
        return LR_ALL_BYTES;
    lr_writes[g] = LR_ALL_BYTES;   // (no cycles reach here: recursion is refused)
    uint32_t m = lr_written_below(g);
    lr_writes[g] = m;
    return m;
}

// The btemp bytes the calls of a statement may write.
uint32_t lr_calls_write(cg_symbol *f, tree_node *n)
{
    uint32_t m = 0;
    for (; n; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        if (n->op == OP_CALL) {
            cg_symbol *g = n->left && n->left->op == OP_ID ? n->left->sym : nullptr;
            if (g && sym_is_function(g))
                m |= strcmp(g->name, "__delay") == 0 ? 0 : lr_written_by(g) | LR_CALL;
            else
                m |= lr_written_below(f) | LR_CALL;
        }
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            m |= lr_calls_write(f, (tree_node *)vec_get(n->ext()->args, i));
        if (op_arity((int)n->op) == OA_BINARY)
            m |= lr_calls_write(f, n->right);
    }
    return m;
}

uint32_t lr_count_leaves(tree_node *n, cg_symbol *s)
{
    uint32_t k = 0;
    for (; n; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        k += n->op == OP_ID && n->sym == s;
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            k += lr_count_leaves((tree_node *)vec_get(n->ext()->args, i), s);
        if (op_arity((int)n->op) == OA_BINARY)
            k += lr_count_leaves(n->right, s);
    }
    return k;
}

// ---------------------------------------------------------------------------
// the blocks' facts
// ---------------------------------------------------------------------------
// A block a range of candidate c may hold: reached, and with a way on (the
// function's end block, after its exit label, is left to the stores before
// it); for a global one from which the function may return, so that a loop
// that never ends runs with its value in memory, where whoever looks at
// memory then finds it.
bool lr_block_usable(lr_func &lf, uint32_t b, size_t c)
{
    return lf.of.blocks[b].reached && !lf.of.blocks[b].succ.empty() &&
           (lf.of.cands[c]->storage == ST_AUTO || lf.returns[b]);
}

// The blocks from which some way leads to the function's end.
void lr_find_returns(lr_func &lf)
{
    std::vector<ot_block> &blocks = lf.of.blocks;
    lf.returns.assign(blocks.size(), false);
    std::vector<uint32_t> work;
    for (uint32_t b = 0; b < blocks.size(); b++)
        if (blocks[b].reached && blocks[b].succ.empty()) {
            lf.returns[b] = true;
            work.push_back(b);
        }
    while (!work.empty()) {
        uint32_t b = work.back();
        work.pop_back();
        for (uint32_t p : blocks[b].pred)
            if (!lf.returns[p]) {
                lf.returns[p] = true;
                work.push_back(p);
            }
    }
}

// Blocks split where the registers statements write change: a statement
// whose calls write other btemp bytes than the statements before it in its
// block starts a block of its own, and so does the statement after it, so
// that an object may hold a byte a call writes on the stretches before and
// after the call. Tracking limit bit TRACK_LIMIT_SPLIT_BY_REGISTERS set: a
// split where the two sets differ in an allocatable byte; clear: where they
// differ at all and one of them lies within the allocatable bytes (a call
// that writes none of them then starts a block too).
bool lr_split_blocks(lr_func &lf)
{
    ot_func &of = lf.of;
    if (!(run.track_passes & TRACK_REGISTER_STRETCHES))
        return true;
    uint32_t allreg = lf.free_regs;
    bool by_allreg = run.tracking_limit & TRACK_LIMIT_SPLIT_BY_REGISTERS, any = false;
    of.split_before.assign(vec_count(of.stmts), false);
    for (const ot_block &blk : of.blocks) {
        uint32_t running = 0;
        for (uint32_t i = 0, start = 0; i < blk.count; i++) {
            tree_node *s = stmt_at(of, blk.first + i);
            uint32_t w = lr_calls_write(of.f, s);
            // (only once the block holds more than a single label)
            bool holds = i > start + 1 || (i == start + 1 && stmt_at(of, blk.first + start)->op != OP_LABEL);
            bool split = by_allreg ? ((w ^ running) & allreg) != 0
                                   : w != running && (!(w & ~allreg) || !(running & ~allreg));
            if (holds && split) {
                of.split_before[blk.first + i] = any = true;
                running = 0;
                start = i;
            }
            running |= w;
        }
    }
    return !any || ot_build_blocks(of);
}

// The block's register set: the bytes its statements write and those held
// at each (recomputed as ranges take registers); true when it changed.
bool block_registers(lr_func &lf, uint32_t b)
{
    uint32_t m = 0;
    for (size_t i = 0; i < lf.writes[b].size(); i++)
        m |= (lf.writes[b][i] & LR_ALL_BYTES) | lf.held[b][i];
    bool changed = m != lf.block_regs[b];
    lf.block_regs[b] = m;
    return changed;
}

void lr_block_facts(lr_func &lf)
{
    ot_func &of = lf.of;
    size_t k = of.cands.size();
    std::vector<std::vector<bool>> live_out = ot_liveness(of);
    lf.refs.assign(of.blocks.size(), std::vector<lr_ref>(k));
    lf.block_regs.assign(of.blocks.size(), 0);
    lf.writes.assign(of.blocks.size(), {});
    lf.held.assign(of.blocks.size(), {});
    lf.owner.assign(of.blocks.size(), std::vector<int>(k, -1));
    for (uint32_t b = 0; b < of.blocks.size(); b++) {
        ot_block &blk = of.blocks[b];
        lf.writes[b].assign(blk.count, 0);
        lf.held[b].assign(blk.count, 0);
        std::vector<bool> live = live_out[b];
        for (uint32_t i = blk.count; i-- > 0;) {
            tree_node *s = stmt_at(of, blk.first + i);
            ot_refs r = ot_statement_refs(of, s);
            bool final_jump = i == blk.count - 1 && (ot_is_jump(s) || s->op == OP_SWITCH);
            for (size_t c = 0; c < k; c++)
                if (ot_writes(r, c) || r.assigned == (int)c)
                    lf.refs[b][c].assigns = true, lf.refs[b][c].jump_writes |= final_jump;
            ot_live_step(r, &live);
            lf.writes[b][i] = lr_calls_write(of.f, s);
            for (size_t c : lf.cands)
                if (uint32_t n = lr_count_leaves(s, of.cands[c])) {
                    lr_ref &x = lf.refs[b][c];
                    x.refs += (uint16_t)n;
                    x.first = (int)i;
                    if (x.last < 0)
                        x.last = (int)i;
                }
        }
        block_registers(lf, b);
        for (size_t c = 0; c < k; c++) {
            lf.refs[b][c].live_in = live[c];
            lf.refs[b][c].live_out = live_out[b][c];
        }
    }
}

// Where a candidate may hold its register in a block, before its loads and
// stores are placed: from the block's start when it is live there, else
// from its first reference; to the block's end when it is live there, else
// to its last reference.
lr_span lr_span_before(lr_func &lf, uint32_t b, size_t c)
{
    const lr_ref &x = lf.refs[b][c];
    int end = (int)lf.of.blocks[b].count - 1;
    if (!x.refs)
        return {0, end};
    return {x.live_in ? 0 : x.first, x.live_out ? end : x.last};
}

// Whether holding is followed statement by statement, or a block is the
// unit that holds a register.
bool lr_by_statement()
{
    return (run.tracking_limit & TRACK_LIMIT_BLOCK_REGISTERS) && (run.track_passes & TRACK_REGISTER_STRETCHES);
}

// The btemp bytes a candidate finds written or held in a block: at the
// statements of its stretch when holding is followed statement by
// statement, else anywhere in the block.
uint32_t lr_regs_in(lr_func &lf, uint32_t b, size_t c)
{
    if (!lr_by_statement())
        return lf.block_regs[b];
    lr_span sp = lr_span_before(lf, b, c);
    uint32_t m = 0;
    for (int i = sp.start; i <= sp.end; i++)
        m |= (lf.writes[b][(size_t)i] & LR_ALL_BYTES) | lf.held[b][(size_t)i];
    return m;
}

// ---------------------------------------------------------------------------
// live ranges
// ---------------------------------------------------------------------------
void live_range_add(lr_func &lf, live_range &r, uint32_t b)
{
    r.blocks[b] = true;
    r.count++;
    r.changed = true;
    lf.owner[b][r.cand] = (int)(&r - lf.ranges.data());
}

void live_range_remove(lr_func &lf, live_range &r, uint32_t b)
{
    r.blocks[b] = false;
    r.count--;
    r.changed = true;
    lf.owner[b][r.cand] = -1;
    lf.refs[b][r.cand].load = lf.refs[b][r.cand].store = false;
}

// The registers a range may take: those no member block writes or holds
// (none that holds the object may be left: the range is then split when it
// is weighed); a block where no register is left for the object at all
// leaves the range.
void refine_live_range(lr_func &lf, live_range &r)
{
    uint32_t avail = lf.free_regs;
    for (uint32_t b = 0; b < r.blocks.size(); b++) {
        if (!r.blocks[b])
            continue;
        uint32_t own = lf.free_regs & ~lr_regs_in(lf, b, r.cand);
        if (lr_reg_for(r.sym, own))
            avail &= own;
        else
            live_range_remove(lf, r, b);
    }
    if (avail != r.avail) {
        r.avail = avail;
        r.changed = true;
    }
}

// A block joins a growing range: it is not in one of the candidate's, it
// has a way on, and a register still holds the object with its writes.
bool lr_may_join(lr_func &lf, live_range &r, uint32_t b)
{
    return lf.owner[b][r.cand] < 0 && lr_block_usable(lf, b, r.cand) &&
           lr_reg_for(r.sym, r.avail & ~lr_regs_in(lf, b, r.cand));
}

void new_live_range(lr_func &lf, size_t c, uint32_t seed)
{
    live_range r;
    r.cand = c;
    r.sym = lf.of.cands[c];
    r.blocks.assign(lf.of.blocks.size(), false);
    r.avail = lf.free_regs & ~lr_regs_in(lf, seed, c);
    lf.ranges.push_back(r);
    live_range &nr = lf.ranges.back();
    live_range_add(lf, nr, seed);
    for (bool grew = true; grew;) {
        grew = false;
        for (uint32_t m = 0; m < nr.blocks.size(); m++) {
            if (!nr.blocks[m])
                continue;
            auto join = [&](uint32_t b) {
                nr.avail &= ~lr_regs_in(lf, b, c);
                live_range_add(lf, nr, b);
                grew = true;
            };
            if (lf.refs[m][c].live_in)
                for (uint32_t p : lf.of.blocks[m].pred)
                    if (lf.refs[p][c].live_out && lr_may_join(lf, nr, p))
                        join(p);
            if (lf.refs[m][c].live_out)
                for (uint32_t s : lf.of.blocks[m].succ)
                    if (lf.refs[s][c].live_in && lr_may_join(lf, nr, s))
                        join(s);
        }
    }
}

// One range per connected live region of each candidate; the ranges
// refined.
void lr_seed(lr_func &lf)
{
    size_t first = lf.ranges.size();
    for (size_t c : lf.cands) {
        cg_symbol *s = lf.of.cands[c];
        for (uint32_t b = 0; b < lf.of.blocks.size(); b++) {
            const lr_ref &x = lf.refs[b][c];
            if (lf.owner[b][c] >= 0 || !lr_block_usable(lf, b, c) || (!x.refs && !x.live_in && !x.live_out) ||
                !lr_reg_for(s, lf.free_regs & ~lr_regs_in(lf, b, c)))
                continue;
            new_live_range(lf, c, b);
        }
    }
    for (size_t i = first; i < lf.ranges.size(); i++)
        refine_live_range(lf, lf.ranges[i]);
}

bool lr_share_block(const live_range &a, const live_range &b)
{
    for (size_t i = 0; i < a.blocks.size(); i++)
        if (a.blocks[i] && b.blocks[i])
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// loads and stores
// ---------------------------------------------------------------------------
bool lr_in(const live_range &r, uint32_t b) { return r.blocks[b]; }

// Loads, stores and the benefit of each member; false when a block left
// the range (the placement then starts again).
bool lr_place_once(lr_func &lf, live_range &r)
{
    size_t c = r.cand;
    std::vector<ot_block> &blocks = lf.of.blocks;
    auto ref = [&](uint32_t b) -> lr_ref & { return lf.refs[b][c]; };
    for (uint32_t b = 0; b < blocks.size(); b++) {
        if (!lr_in(r, b))
            continue;
        bool from_outside = b == 0;
        for (uint32_t p : blocks[b].pred)
            from_outside = from_outside || (blocks[p].reached && !lr_in(r, p));
        ref(b).load = ref(b).live_in && from_outside;
        ref(b).newer_in = false;
    }
    // a store where the value leaves the register for memory: live at exit,
    // and a successor where it is live reads memory (outside the range, or
    // loading)
    std::vector<bool> needed(blocks.size(), false);
    for (uint32_t b = 0; b < blocks.size(); b++)
        if (lr_in(r, b))
            for (uint32_t s : blocks[b].succ)
                needed[b] = needed[b] || (ref(s).live_in && (!lr_in(r, s) || ref(s).load));
    // The register is newer than memory where a block starts when some
    // member way in comes from a block that leaves it so: one that assigns
    // or starts newer and does not store at its end (a block that stores
    // leaves memory as new as the register). The stores hang on it, so the
    // two grow together from none.
    auto newer_out = [&](uint32_t p) {
        return (ref(p).assigns || ref(p).newer_in) && !(ref(p).live_out && needed[p]);
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t b = 0; b < blocks.size(); b++) {
            if (!lr_in(r, b) || ref(b).load || ref(b).newer_in)
                continue;
            for (uint32_t p : blocks[b].pred)
                if (lr_in(r, p) && newer_out(p)) {
                    ref(b).newer_in = changed = true;
                    break;
                }
        }
    }
    for (uint32_t b = 0; b < blocks.size(); b++)
        if (lr_in(r, b))
            ref(b).store = ref(b).live_out && (ref(b).assigns || ref(b).newer_in) && needed[b];
    std::vector<uint32_t> leave;
    for (uint32_t b = 0; b < blocks.size(); b++) {
        if (!lr_in(r, b))
            continue;
        int benefit = ref(b).refs - ref(b).load - ref(b).store;
        for (uint32_t s : blocks[b].succ)
            benefit += lr_in(r, s) && ref(s).live_in && !ref(s).load;
        for (uint32_t p : blocks[b].pred)
            benefit += lr_in(r, p) && !ref(p).store && (ref(p).assigns || ref(p).newer_in);
        // (a store goes before the block's final jump: never of a value the jump writes)
        if (benefit <= 0 || (ref(b).store && ref(b).jump_writes))
            leave.push_back(b);
    }
    for (uint32_t b : leave)
        live_range_remove(lf, r, b);
    return leave.empty();
}

// ---------------------------------------------------------------------------
// register choice
// ---------------------------------------------------------------------------
// A range that finds no register in all its blocks is split: the first
// member that names the object and where some register r can hold it
// starts a new range, and the members around it where r is free follow it
// until none moves; both refined. False when no member can start one.
bool lr_split(lr_func &lf, size_t old)
{
    live_range &r = lf.ranges[old];
    size_t c = r.cand;
    if (r.count < 2)
        return false;
    uint32_t first = 0, reg = 0;
    for (; first < r.blocks.size(); first++)
        if (r.blocks[first] && lf.refs[first][c].refs &&
            (reg = lr_reg_for(r.sym, lf.free_regs & ~lr_regs_in(lf, first, c))) != 0)
            break;
    if (!reg)
        return false;
    live_range n;
    n.cand = c;
    n.sym = r.sym;
    n.blocks.assign(r.blocks.size(), false);
    live_range_remove(lf, r, first);
    lf.ranges.push_back(n);
    live_range &o = lf.ranges[old], &nr = lf.ranges.back();
    live_range_add(lf, nr, first);
    std::vector<ot_block> &blocks = lf.of.blocks;
    for (bool moved = true; moved;) {
        moved = false;
        for (uint32_t b = 0; b < o.blocks.size(); b++) {
            if (!o.blocks[b] || (lr_regs_in(lf, b, c) & lr_reg_mask(reg)))
                continue;
            bool next_to = false;
            for (uint32_t p : blocks[b].pred)
                next_to = next_to || nr.blocks[p];
            for (uint32_t s : blocks[b].succ)
                next_to = next_to || nr.blocks[s];
            if (next_to) {
                live_range_remove(lf, o, b);
                live_range_add(lf, nr, b);
                moved = true;
            }
        }
    }
    refine_live_range(lf, o);
    refine_live_range(lf, nr);
    o.changed = nr.changed = true;
    return true;
}

void lr_weigh(lr_func &lf, live_range &r)
{
    r.weight = 0;
    for (uint32_t b = 0; b < r.blocks.size(); b++)
        if (r.blocks[b])
            r.weight += lf.refs[b][r.cand].refs;
    r.priority = lr_reg_for(r.sym, r.avail) ? r.weight * lr_small_size(r.sym) : 0;
    if (!r.priority)
        r.weight = 0;
    r.changed = false;
}

// Ranges that share a block and would starve each other of registers lose
// each other's weight.
void lr_adjust(std::vector<live_range *> &undecided)
{
    for (live_range *r : undecided)
        r->adjusted = r->priority;
    for (size_t i = 0; i < undecided.size(); i++)
        for (size_t j = i + 1; j < undecided.size(); j++) {
            live_range &a = *undecided[i], &b = *undecided[j];
            if (!lr_share_block(a, b))
                continue;
            uint32_t ra = lr_reg_for(a.sym, a.avail), rb = lr_reg_for(b.sym, b.avail);
            if (!rb)
                b.adjusted = 0;
            if (!ra)
                a.adjusted = 0;
            if (!ra || !rb)
                continue;
            if (!lr_reg_for(b.sym, b.avail & ~lr_reg_mask(ra)))
                a.adjusted = a.adjusted > b.weight ? a.adjusted - b.weight : 0;
            if (!lr_reg_for(a.sym, a.avail & ~lr_reg_mask(rb)))
                b.adjusted = b.adjusted > a.weight ? b.adjusted - a.weight : 0;
        }
}

void lr_sort(std::vector<live_range *> &v)
{
    std::stable_sort(v.begin(), v.end(), [](const live_range *a, const live_range *b) {
        return a->adjusted != b->adjusted ? a->adjusted > b->adjusted : a->weight > b->weight;
    });
}

// Where a range that took its register holds it in a member block, its
// loads and stores placed: from the block's start when the register brings
// the value in (live on entry, no load), else from the first reference
// (loaded just before it when live on entry); to the block's end when a
// member successor takes the value in the register, else to the last
// reference (stored just after it when marked).
lr_span lr_span_held(lr_func &lf, const live_range &r, uint32_t b)
{
    const lr_ref &x = lf.refs[b][r.cand];
    lr_span sp = lr_span_before(lf, b, r.cand);
    if (!x.refs)
        return sp;
    if (x.load)
        sp.start = x.first;
    bool passes_on = false;
    for (uint32_t s : lf.of.blocks[b].succ)
        passes_on = passes_on || (r.blocks[s] && lf.refs[s][r.cand].live_in && !lf.refs[s][r.cand].load);
    if (!passes_on)
        sp.end = x.last;
    return sp;
}

// The range takes its register, which its blocks then hold: over the
// stretches where it is held when holding is followed statement by
// statement (the block's register set recomputed), else through them.
void lr_take(lr_func &lf, live_range &r, uint32_t reg)
{
    r.reg = reg;
    bool by_statement = lr_by_statement();
    for (uint32_t b = 0; b < r.blocks.size(); b++) {
        if (!r.blocks[b])
            continue;
        lr_span sp = by_statement ? lr_span_held(lf, r, b) : lr_span{0, (int)lf.held[b].size() - 1};
        for (int i = sp.start; i <= sp.end; i++)
            lf.held[b][(size_t)i] |= lr_reg_mask(reg);
        block_registers(lf, b);
    }
    for (live_range &o : lf.ranges)
        if (!o.decided && &o != &r && lr_share_block(o, r))
            refine_live_range(lf, o);
}

void lr_choose(lr_func &lf)
{
    for (;;) {
        // the changed ranges weighed, those that find no register split,
        // while a split happened
        for (bool split = true; split;) {
            split = false;
            for (size_t i = 0; i < lf.ranges.size(); i++)
                if (!lf.ranges[i].decided && lf.ranges[i].changed) {
                    lr_weigh(lf, lf.ranges[i]);
                    if (!lr_reg_for(lf.ranges[i].sym, lf.ranges[i].avail) && lr_split(lf, i))
                        split = true;
                }
        }
        std::vector<live_range *> undecided;
        for (live_range &r : lf.ranges)
            if (!r.decided)
                undecided.push_back(&r);
        if (undecided.empty())
            return;
        lr_adjust(undecided);
        lr_sort(undecided);
        live_range &r = *undecided[0];
        if (r.weight == 0 || r.count == 0) {
            for (live_range *u : undecided)
                u->decided = true;
            return;
        }
        if (!lr_place_once(lf, r)) {
            refine_live_range(lf, r);
            r.changed = true;
            continue;
        }
        uint32_t size = type_size(r.sym->type);
        r.cost = 0;
        for (uint32_t b = 0; b < r.blocks.size(); b++)
            if (r.blocks[b])
                r.cost += size * (lf.refs[b][r.cand].load + lf.refs[b][r.cand].store);
        uint32_t reg = lr_reg_for(r.sym, r.avail);
        r.cost += r.weight * register_cost(reg);
        r.decided = true;
        if (reg && r.priority >= r.cost)
            lr_take(lf, r, reg);
    }
}

// ---------------------------------------------------------------------------
// the statements rewritten
// ---------------------------------------------------------------------------
cg_symbol *lr_btemp()
{
    if (btemp_sym)
        return btemp_sym;
    btemp_sym = sym_new_global("btemp");
    btemp_sym->cls = 'F';
    btemp_sym->storage = ST_STATIC;
    btemp_sym->flags |= SF_INTERNAL | SF_NODEBUG | SF_UNPREFIXED;
    btemp_sym->asm_name = xstrdup("btemp");
    btemp_sym->bank = BANK_COMMON;
    btemp_sym->place_state = PLACE_NEVER;
    type_desc *a = type_derive(basic_type_named("uc"), TY_ARRAY);
    a->count = 4;
    btemp_sym->type = a;
    return btemp_sym;
}

// A leaf naming the register's bytes in the object's type.
tree_node *lr_reg_leaf(cg_symbol *s, uint32_t reg)
{
    tree_node *n = node_new_id(lr_btemp());
    n->value = (int32_t)liverange_byte_of(reg);
    n->type = s->type;
    return n;
}

void lr_rename(tree_node *n, cg_symbol *s, uint32_t reg)
{
    for (; n; n = op_arity((int)n->op) == OA_UNARY || op_arity((int)n->op) == OA_BINARY ? n->left : nullptr) {
        if (n->op == OP_ID && n->sym == s) {
            tree_node *leaf = lr_reg_leaf(s, reg);
            n->sym = leaf->sym;
            n->value = leaf->value;
            n->set_ptrs(nullptr);
        }
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            lr_rename((tree_node *)vec_get(n->ext()->args, i), s, reg);
        if (op_arity((int)n->op) == OA_BINARY)
            lr_rename(n->right, s, reg);
    }
}

// `to = from` as a statement of the function, lowered as its others were.
void lr_move(cg_symbol *f, tree_node *to, tree_node *from, tree_node *near, vector_t *out)
{
    tree_node *s = node_make(OP_ASSIGN, to, from);
    s->type = to->type;
    s->flags |= NF_COMPILER;
    s->line = near->line;
    s->file = near->file;
    optim_prepare_again(f, s, out);
}

bool lr_is_label(tree_node *s)
{
    return s->op == OP_LABEL || s->op == OP_EXIT_LABEL;
}

// Each block's statements with the objects it holds renamed to their
// registers over the stretches where they are held, a load just before a
// stretch that starts at a reference of an object live on entry, a store
// just after one that ends at a reference (or before the block's final
// jump) where marked.
void lr_rewrite(lr_func &lf)
{
    ot_func &of = lf.of;
    vector_t *stmts = vec_new(vec_count(of.stmts) + 16);
    struct held_here {
        const live_range *r;
        lr_span sp;
        bool load, store;
    };
    for (uint32_t b = 0; b < of.blocks.size(); b++) {
        ot_block &blk = of.blocks[b];
        int count = (int)blk.count, labels = 0;
        while (labels < count && lr_is_label(stmt_at(of, blk.first + (uint32_t)labels)))
            labels++;
        std::vector<held_here> held;
        for (const live_range &r : lf.ranges)
            if (r.reg && r.blocks[b]) {
                const lr_ref &x = lf.refs[b][r.cand];
                lr_span sp = lr_by_statement() ? lr_span_held(lf, r, b) : lr_span{0, count - 1};
                sp.start = std::max(sp.start, std::min(labels, count - 1));
                held.push_back({&r, sp, x.load, x.store});
            }
        tree_node *last = stmt_at(of, blk.first + blk.count - 1);
        bool leaves_by_jump = ot_is_jump(last) || last->op == OP_SWITCH;
        for (int i = 0; i < count; i++) {
            tree_node *s = stmt_at(of, blk.first + (uint32_t)i);
            bool label = i < labels, final_jump = i == count - 1 && leaves_by_jump;
            for (const held_here &h : held)
                if (h.load && h.sp.start == i && !label)
                    lr_move(of.f, lr_reg_leaf(h.r->sym, h.r->reg), node_new_id(h.r->sym), s, stmts);
            if (final_jump)
                for (const held_here &h : held)
                    if (h.store && h.sp.end == i)
                        lr_move(of.f, node_new_id(h.r->sym), lr_reg_leaf(h.r->sym, h.r->reg), s, stmts);
            for (const held_here &h : held)
                if (h.sp.start <= i && i <= h.sp.end)
                    lr_rename(s, h.r->sym, h.r->reg);
            vec_push(stmts, s);
            if (!final_jump)
                for (const held_here &h : held)
                    if (h.store && h.sp.end == i)
                        lr_move(of.f, node_new_id(h.r->sym), lr_reg_leaf(h.r->sym, h.r->reg), s, stmts);
        }
        // (a block of labels only: its loads after them)
        if (labels == count)
            for (const held_here &h : held)
                if (h.load)
                    lr_move(of.f, lr_reg_leaf(h.r->sym, h.r->reg), node_new_id(h.r->sym), last, stmts);
    }
    vec_free(of.stmts);
    of.stmts = stmts;
    lf.of.f->func->stmts = stmts;
}

// An auto referenced only where a register holds it, never loaded or
// stored: it needs no frame bytes.
void lr_mark_held(lr_func &lf)
{
    for (size_t c : lf.cands) {
        cg_symbol *s = lf.of.cands[c];
        if (s->storage != ST_AUTO)
            continue;
        bool held = false, whole = true;
        for (uint32_t b = 0; b < lf.of.blocks.size(); b++) {
            int o = lf.owner[b][c];
            const live_range *r = o >= 0 ? &lf.ranges[o] : nullptr;
            if (r && r->reg) {
                held = true;
                s->reg = r->reg;
                whole = whole && !lf.refs[b][c].load && !lf.refs[b][c].store;
            } else if (lf.refs[b][c].refs) {
                whole = false;
            }
        }
        if (held && whole)
            s->flags |= SF_IN_BTEMP;
    }
}

void lr_function(cg_symbol *f)
{
    uint32_t below = lr_written_below(f);
    lr_writes[f] = below;
    func_info *fi = f->func;
    if (!fi || !fi->stmts || (f->flags & SF_REENTRANT))
        return;
    for (uint32_t i = 0; i < vec_count(fi->stmts); i++)
        if (((tree_node *)vec_get(fi->stmts, i))->op == OP_ASM) {   // it may name any byte
            lr_writes[f] = LR_ALL_BYTES;
            return;
        }
    lr_func lf{{f, fi->stmts, {}, {}, {}, {}, {}}, {}, {}, {}, {}, {}, {}, {}, lr_allocatable, {}};
    cg_symbol *before = current_function;
    current_function = f;
    ot_find_candidates(lf.of);
    if (!lf.of.cands.empty() && ot_build_blocks(lf.of) && !lf.of.blocks.empty() && lr_split_blocks(lf)) {
        for (size_t c = 0; c < lf.of.cands.size(); c++) {
            cg_symbol *s = lf.of.cands[c];
            if (s->storage != ST_PARAM && !(s->flags & SF_EXTREF) && lr_reg_for(s, lf.free_regs))
                lf.cands.push_back(c);
        }
        lr_block_facts(lf);
        lr_find_returns(lf);
        if (!lf.cands.empty()) {
            lr_seed(lf);
            lr_choose(lf);
        }
        uint32_t own = 0;
        for (const live_range &r : lf.ranges)
            own |= lr_reg_mask(r.reg);
        if (own) {
            lr_mark_held(lf);
            lr_rewrite(lf);
            lr_writes[f] = below | own;
            btemp_mask |= own;
        }
    }
    current_function = before;
}

void lr_walk(cg_symbol *f, std::set<cg_symbol *> &seen)
{
    if (!f || !seen.insert(f).second)
        return;
    vector_t *callees = callgraph_callees(f);
    for (uint32_t i = 0; i < vec_count(callees); i++)
        lr_walk((cg_symbol *)vec_get(callees, i), seen);
    vec_free(callees);
    if (f->func)
        lr_function(f);
    else
        lr_written_by(f);
}

// The bytes of common memory no object at an absolute address takes, at most 4.
uint32_t lr_common_bytes()
{
    range_class *c = target_class("COMMON");
    if (!c)
        return 0;
    uint32_t n = range_free_size(c);
    for (uint32_t i = 0; i < vec_count(global_objects); i++) {
        cg_symbol *s = (cg_symbol *)vec_get(global_objects, i);
        if ((s->flags & SF_ABSOLUTE) && !sym_is_function(s) && range_contains(c, (uint32_t)s->address)) {
            uint32_t size = type_size(s->type);
            n = n > size ? n - size : 0;
        }
    }
    return n;
}

}   // namespace

uint32_t liverange_common_bytes()
{
    return lr_common;
}

void liverange_program(cg_symbol *root)
{
    if (chip.family != 1 || !(run.track_passes & TRACK_REGISTERS) || !root || run.printf_pass)
        return;
    lr_common = lr_common_bytes();
    uint32_t n = std::min<uint32_t>(lr_common, 4);
    lr_allocatable = (1u << n) - 1;
    if (!lr_allocatable)
        return;
    std::set<cg_symbol *> seen;
    lr_walk(root, seen);
}

uint32_t liverange_byte_of(uint32_t reg)
{
    uint32_t mask = lr_reg_mask(reg), k = 0;
    while (mask && !(mask & (1u << k)))
        k++;
    return k;
}

uint32_t liverange_btemp_size()
{
    uint32_t n = 0;
    while (btemp_mask >> n)
        n++;
    return n;
}

uint32_t liverange_writes(cg_symbol *f)
{
    auto it = lr_writes.find(f);
    return it == lr_writes.end() ? (uint32_t)LR_ALL_BYTES : it->second;
}

void liverange_reset()
{
    lr_writes.clear();
    btemp_sym = nullptr;
    btemp_mask = 0;
    lr_allocatable = 0;
    lr_common = 0;
}

// ---------------------------------------------------------------------------
// the smallest of the programs
// ---------------------------------------------------------------------------
// Holding objects in btemp takes bytes of common memory from the objects
// and frames placement would put there, and placement may then answer with
// banks that cost more selections than the registers save; an object held
// over a stretch of a block moves the bank selections of the statements
// around it too. A running value that holds products takes a byte or more
// of its function's frame, with the same risk. So a program that uses
// btemp is made a second time without it and a third time with a block the
// unit that holds a register, and one whose products were made fewer once
// more without that (runs of this program with those passes off, writing
// to files of their own, their messages unseen), and the text of fewest
// instruction words is kept: with the registers weighed, counted with the
// words the start-up code takes to clear the text's objects, which btemp's
// bytes in common memory may move into banks that clear by a loop.
namespace {

const char *const SECOND_RUN_VARIABLE = "KESTREL_WITHOUT_REGISTERS";

// The bytes of the banks' uninitialised objects (the areas start-up
// clears) a text defines: its ds lines in the psects rbss_0..3 and common,
// its bit objects' in rbit_0..3 and rbit_c, and the counts of the bytes
// it names that start-up leaves alone (__noclear_<bank>, _c).
struct lr_cleared {
    uint32_t bytes[5] = {}, bits[5] = {}, left[5] = {};
};

// The area (bank 0-3, 4 common) of a psect or __noclear_ suffix, -1 none.
int lr_area_of(const char *name, const char *stem)
{
    size_t n = strlen(stem);
    if (strncmp(name, stem, n) != 0)
        return -1;
    if (!strcmp(name + n, "c"))
        return 4;
    return name[n] >= '0' && name[n] <= '3' && !name[n + 1] ? name[n] - '0' : -1;
}

void lr_note_cleared(const char *line, const char *op, std::string *psect, lr_cleared *c)
{
    char word[32];
    unsigned long n;
    if (!strcmp(op, "psect") && sscanf(line, " %*s %31[a-z_0-9]", word) == 1) {
        *psect = word;
    } else if (!strcmp(op, "ds") && sscanf(line, " %*s %lu", &n) == 1) {
        int bss = *psect == "common" ? 4 : lr_area_of(psect->c_str(), "rbss_");
        int bit = lr_area_of(psect->c_str(), "rbit_");
        if (bss >= 0)
            c->bytes[bss] += (uint32_t)n;
        else if (bit >= 0)
            c->bits[bit] += (uint32_t)n;
    } else if (sscanf(line, " %31[a-z_0-9] %*[Ee]%*[Qq]%*[Uu] %lu", word, &n) == 2) {
        if (int area = lr_area_of(word, "__noclear_"); area >= 0)
            c->left[area] = (uint32_t)n;
    }
}

// The words the start-up code takes to clear those areas, its ways chosen
// as the driver chooses them (none where it clears nothing: -K).
unsigned long lr_clearing_words(const lr_cleared &c)
{
    if (run.ram_uncleared)
        return 0;
    clear_chip chip_seen = {chip.family == 1, (uint32_t)chip.rom_size, chip.family == 1 ? 0x200u : 0x800u,
                            chip.banks, chip.common_size > 0};
    clear_area areas[5];
    for (int b = 0; b < 5; b++) {
        uint32_t bits = (c.bits[b] + 7) / 8, left = std::min(c.left[b], c.bytes[b]);
        areas[b] = {b, c.bytes[b] - left + bits, bits, left, CLEAR_CLRF};
    }
    clear_choose_ways(chip_seen, areas, 5);
    return clear_areas_words(chip_seen, areas, 5);
}

// The words of an assembly text's instructions: a long call or jump
// counted with its page selection; with `blocks`, each block of the banks'
// objects the start-up code clears or fills counted as the few words it
// takes there (a byte more in a frame may push an array into a bank of its
// own); else the words of the start-up code's clearing of the text's
// objects (a text that places them otherwise may clear them by more).
unsigned long lr_text_words(const char *path, bool with_blocks)
{
    const unsigned long block_words = 6;
    std::set<std::string> blocks;
    FILE *f = fopen(path, "r");
    if (!f)
        return ~0ul;
    unsigned long words = 0;
    std::string psect;
    lr_cleared cleared;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        words += asm_line_words(line);
        char op[16], block[16];
        if (sscanf(line, " %15[a-zA-Z_0-9]", op) != 1)
            continue;
        for (char *p = op; *p; p++)
            *p = (char)tolower((unsigned char)*p);
        if (!with_blocks) {
            lr_note_cleared(line, op, &psect, &cleared);
            continue;
        }
        if ((line[0] == '\t' || line[0] == ' ') && !strcmp(op, "psect") &&
            sscanf(line, " %*s %15[a-z_0-9]", block) == 1 &&
            (!strncmp(block, "rbss_", 5) || !strncmp(block, "rdata_", 6)) && blocks.insert(block).second)
            words += block_words;
    }
    fclose(f);
    return with_blocks ? words : words + lr_clearing_words(cleared);
}

// The words of the text's longest psect: a function that passes a page
// and that the pass over pages could not cut (one whose text it does not
// read whole) does not link.
unsigned long lr_longest_psect(const char *path)
{
    FILE *f = fopen(path, "r");
    if (!f)
        return ~0ul;
    std::map<std::string, unsigned long> words;
    unsigned long *current = &words[""];   // (looked up at each psect line, not each line)
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        char op[16], name[64];
        if (sscanf(line, " %15s %63[^, \t\n]", op, name) == 2 && !strcasecmp(op, "psect")) {
            current = &words[name];
            continue;
        }
        *current += asm_line_words(line);
    }
    fclose(f);
    unsigned long most = 0;
    for (auto &[name, n] : words)
        most = std::max(most, n);
    return most;
}

bool lr_copy_file(const char *from, const char *to)
{
    FILE *in = fopen(from, "rb");
    FILE *out = in ? fopen(to, "wb") : nullptr;
    bool ok = in && out;
    char buf[8192];
    for (size_t n; ok && (n = fread(buf, 1, sizeof buf, in)) > 0;)
        ok = fwrite(buf, 1, n, out) == n;
    if (in)
        fclose(in);
    if (out && fclose(out) != 0)
        ok = false;
    return ok;
}

}   // namespace

void liverange_second_run_quiet()
{
    if (os_getenv(SECOND_RUN_VARIABLE))
        msg_set_output_hook([](const char *) {});
}

void liverange_restart_without()
{
    int dropped = liverange_btemp_size() ? TRACK_REGISTERS : products_made() ? TRACK_PRODUCTS : 0;
    if (!dropped)
        return;
    char passes[32];
    snprintf(passes, sizeof passes, "%d", run.track_passes & ~dropped);
    restart_with_setting("KESTREL_TRACK_PASSES", passes);
}

void liverange_keep_smaller(int argc, char **argv, int first)
{
    // (KESTREL_KEEP_REGISTERS: always the text with them, for the tests)
    std::vector<int> drops;
    if (liverange_btemp_size() && !os_getenv("KESTREL_KEEP_REGISTERS"))
        drops = {TRACK_REGISTERS, TRACK_REGISTER_STRETCHES};
    if (products_made())
        drops.push_back(TRACK_PRODUCTS);
    int inline_runs = inline_runs_wanted();
    if ((drops.empty() && !inline_runs) || os_getenv(SECOND_RUN_VARIABLE) || run.printf_pass)
        return;
    // the arguments again, the output and the SDB file named afresh
    std::vector<std::string> args(argv, argv + argc);
    char *out_name = os_temp_name(), *sdb_name = out_name ? os_temp_name() : nullptr;
    if (!sdb_name)
        return;   // (no temporary file: the text made with btemp stays; 141 said why)
    std::string output, sdb, temp_out = out_name, temp_sdb = sdb_name;
    free(out_name);
    free(sdb_name);
    bool output_given = false;
    for (int i = 1; i < first; i++) {
        std::string &a = args[(size_t)i];
        if ((a[1] == 'A' || a[1] == 'a') && run.many_inputs) {
            if (a.size() > 2) {
                output = a.substr(2), a = a.substr(0, 2) + temp_out, output_given = true;
            } else if (i + 1 < first) {
                output = args[(size_t)i + 1], args[(size_t)i + 1] = temp_out, output_given = true;
            }
        } else if (a[1] == 'D' && a.size() > 2) {
            sdb = a.substr(2), a = "-D" + temp_sdb;
        } else if ((a[1] == 'E' || a[1] == 'e') && a.size() > 2 && !(isdigit((unsigned char)a[2]) && a.size() == 3)) {
            a = "-E";   // (the messages of the further runs go nowhere)
        }
    }
    if (!run.many_inputs && first + 1 < argc) {
        output = args[(size_t)first + 1], args[(size_t)first + 1] = temp_out, output_given = true;
    }
    if (!output_given)
        return;   // (standard output: the text is gone already)
    std::vector<char *> child;
    for (std::string &a : args)
        child.push_back(a.data());
    child.push_back(nullptr);
    os_setenv(SECOND_RUN_VARIABLE, "1");
    // A run with the passes given and the functions called from one place
    // compiled in line as `inlined` says (-1 as the first run left it);
    // its text kept where it takes fewer words.
    bool broken = false;   // a text could not be copied (739): no more runs
    auto keep_run = [&](int passes, int inlined, bool blocks) {
        if (broken)
            return false;
        char text[32];
        snprintf(text, sizeof text, "%d", passes);
        os_setenv("KESTREL_TRACK_PASSES", text);
        if (inlined >= 0) {
            snprintf(text, sizeof text, "%d", inlined);
            os_setenv("KESTREL_INLINE_ONCE", text);
        }
        int status = os_spawn(os_program_path(), child.data());
        if (status != 0 || lr_text_words(temp_out.c_str(), blocks) >= lr_text_words(output.c_str(), blocks))
            return false;
        // (a caller made longer than a page by the functions in line)
        unsigned long page = chip.family == 1 ? 0x200 : 0x800, longest = lr_longest_psect(temp_out.c_str());
        if (inlined > 0 && longest > page && longest > lr_longest_psect(output.c_str()))
            return false;
        if (!lr_copy_file(temp_out.c_str(), output.c_str()) ||
            (!sdb.empty() && !lr_copy_file(temp_sdb.c_str(), sdb.c_str()))) {
            msg_report(739);
            broken = true;
            return false;
        }
        return true;
    };
    // without the registers (with them, a block the unit that holds one);
    // then with the passes of the text kept and the functions called from
    // one place compiled in line (1: all of them, 2: those returning no
    // constants); where one of those is kept, without the registers again
    int kept_passes = run.track_passes, kept_inline = 0;
    for (int dropped : drops)
        if (keep_run(run.track_passes & ~dropped, -1, dropped == TRACK_PRODUCTS))
            kept_passes = run.track_passes & ~dropped;
    for (int k = 1; k <= inline_runs; k++)
        if (keep_run(kept_passes, k, false))
            kept_inline = k;
    for (int dropped : drops)
        if (kept_inline && (run.track_passes & ~dropped) != kept_passes)
            keep_run(run.track_passes & ~dropped, kept_inline, dropped == TRACK_PRODUCTS);
}
