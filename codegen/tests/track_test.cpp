// The pass that deletes stores into a function's auto block that nothing
// reads, on small function texts: which stores go, and the forms where it
// must keep them or leave the text alone. (Programs compiled with it run in
// every gpsim test of the code generator; these cases pin the flow rules.)
#include "kestrel_test.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace {

// The lines of a text that read `line` exactly (without its line end).
int lines_reading(const std::string &text, const std::string &line)
{
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l);)
        n += l == line;
    return n;
}

int line_count(const std::string &text)
{
    return (int)std::count(text.begin(), text.end(), '\n');
}

struct dead_store_case {
    const char *name;
    std::string text;
    int stores_left;   // stores into ??_f+1 (movwf, clrf) after the pass
};

using DeadStores = kestrel_fixture;

// _f with four bytes of temporaries (every byte followed) and, when asked,
// an auto whose address is taken at offset 0.
struct function_fixture {
    cg_symbol f{}, taken{};
    vector_t *autos = nullptr;
    explicit function_fixture(bool with_taken_auto)
    {
        f.asm_name = (char *)"_f";
        f.temp_largest = 4;
        if (with_taken_auto) {
            taken.asm_name = (char *)"_f$p";
            taken.type = type_from_string("i");
            taken.flags = SF_ADDR_TAKEN;
            taken.frame_offset = 0;
            f.autos_size = 2;
            autos = vec_new_default();
            vec_push(autos, &taken);
            f.autos = autos;
        }
    }
    ~function_fixture() { vec_free(autos); }
};

TEST_F(DeadStores, RemovedOnlyWhereNoWayReadsTheByte)
{
    const std::string st = "\tmovwf\t??_f+1\n", cl = "\tclrf\t??_f+1\n";
    auto stores = [&](const std::string &t) { return lines_reading(t, "\tmovwf\t??_f+1") + lines_reading(t, "\tclrf\t??_f+1"); };
    const dead_store_case cases[] = {
        {"overwritten before any read", "_f:\n" + st + "\tmovlw\t3\n" + st + "\tmovf\t??_f+1,w\n\treturn\n", 1},
        {"never read before the return", "_f:\n" + st + "\tmovwf\t_g\n\treturn\n", 0},
        {"read by the next statement", "_f:\n" + st + "\tmovf\t??_f+1,w\n\treturn\n", 1},
        {"read in place (incf)", "_f:\n" + st + "\tincf\t??_f+1,f\n\tmovf\t??_f+1,w\n\treturn\n", 1},
        {"a bit tested", "_f:\n" + st + "\tbtfsc\t??_f+1,3\n\tincf\t_g,f\n\treturn\n", 1},
        {"another byte's store does not hide it",
         "_f:\n" + st + "\tmovwf\t??_f+0\n\tmovf\t??_f+1,w\n\taddwf\t??_f+0,w\n\treturn\n", 1},
        {"spelled another way", "_f:\n" + st + "\tmovf\t??_f+0+1,w\n\treturn\n", 1},
        // one way past the label reads the first store: kept; the second
        // reaches only the return
        {"read after a jump", "_f:\n" + st + "\tbtfss\tstatus,2\n\tgoto\tl2\n" + st + "\treturn\nl2:\n"
                                  "\tmovf\t??_f+1,w\n\treturn\n",
         1},
        // the loop comes back to a read
        {"read at a loop's head", "_f:\nl4:\n\tmovf\t??_f+1,w\n\taddwf\t_g,f\n" + st +
                                      "\tdecfsz\t_n,f\n\tgoto\tl4\n\treturn\n",
         1},
        // the skip may jump over the second store
        {"the skipped store", "_f:\n" + st + "\tbtfsc\t_g,0\n" + st + "\tmovf\t??_f+1,w\n\treturn\n", 2},
        // a store right after a skip is never deleted
        {"after a skip", "_f:\n\tbtfsc\t_g,0\n" + st + "\treturn\n", 1},
        // a callee cannot read the caller's autos
        {"across a call", "_f:\n" + st + "\tfcall\t_h\n" + st + "\tmovf\t??_f+1,w\n\treturn\n", 1},
        // an absolute address may be the byte
        {"absolute operand", "_f:\n" + st + "\tmovf\t0x21,w\n\treturn\n", 1},
        // the Z a clrf sets is read
        {"clrf whose Z is tested", "_f:\n" + cl + "\tbtfsc\tstatus,2\n\tincf\t_g,f\n\treturn\n", 1},
        {"clrf whose Z is not read", "_f:\n" + cl + "\tmovf\t_g,w\n\tbtfsc\tstatus,2\n\tincf\t_g,f\n\treturn\n", 0},
        // a jump out to other code that is a function: that code may run on
        {"jump to another function", "_f:\n" + st + "\tljmp\t_h\n", 1},
        // texts it does not read whole stay as they are
        {"address taken", "_f:\n" + st + "\tmovlw\t??_f+1\n\tmovwf\tfsr\n\treturn\n", 1},
        {"computed jump", "_f:\n" + st + "\taddwf\tpcl,f\n\treturn\n", 1},
        {"label named by data", "_f:\n" + st + "\tmovlw\tlow(l2)\nl2:\n\treturn\n", 1},
        {"unknown instruction", "_f:\n" + st + "\tdw\t0x3FFF\n\treturn\n", 1},
        {"timed code", "_f:\n" + st + "\t;" TIMED_CODE_MARK "\n\treturn\n", 1},
    };
    function_fixture fx(false);
    run.track_passes = TRACK_DEAD_STORES;   // (the loads these stores feed stay)
    for (const dead_store_case &c : cases) {
        std::string out = track_dead_stores(c.text, &fx.f);
        EXPECT_EQ(stores(out), c.stores_left) << c.name << "\n" << out;
        EXPECT_EQ(line_count(out), line_count(c.text) - (stores(c.text) - c.stores_left)) << c.name << ": nothing else changes";
    }
    run.track_passes = -1;
}

// An auto whose address is taken may be read through any pointer: its
// bytes are never followed, the temporaries beside it still are; the
// tracking limit without its bit keeps every store.
TEST_F(DeadStores, AddressTakenAutoAndTrackingLimit)
{
    function_fixture fx(true);
    std::string text = "_f:\n\tmovwf\t??_f+0\n\tmovwf\t??_f+1\n\tmovwf\t??_f+2\n\tmovwf\t_f$p\n\treturn\n";
    std::string out = track_dead_stores(text, &fx.f);
    EXPECT_EQ(lines_reading(out, "\tmovwf\t??_f+0"), 1) << out;
    EXPECT_EQ(lines_reading(out, "\tmovwf\t??_f+1"), 1) << out;
    EXPECT_EQ(lines_reading(out, "\tmovwf\t_f$p"), 1) << out;
    EXPECT_EQ(lines_reading(out, "\tmovwf\t??_f+2"), 0) << out;
    run.track_passes = 1;
    EXPECT_EQ(track_dead_stores(text, &fx.f), text);
    run.track_passes = -1;
}

// A load of W from a byte W holds already goes when nothing reads the Z
// it sets (on both cores: the mid-range texts pass the bank-selection pass
// only after this one); the store that only it read goes with it.
TEST_F(DeadStores, LoadsOfWhatWHolds)
{
    const std::string st = "\tmovwf\t??_f+1\n", ld = "\tmovf\t??_f+1,w\n";
    const struct {
        const char *name;
        std::string text;
        int loads_left;
    } cases[] = {
        {"straight on", "_f:\n" + st + ld + "\tmovwf\t_g\n" + ld + "\tmovwf\t_h\n\treturn\n", 0},
        {"Z tested after it", "_f:\n" + st + ld + "\tbtfsc\tstatus,2\n\tincf\t_g,f\n\tmovwf\t_h\n\treturn\n", 1},
        {"a call between", "_f:\n" + st + "\tfcall\t_h\n" + ld + "\tmovwf\t_g\n\treturn\n", 1},
        {"W changed between", "_f:\n" + st + "\taddlw\t1\n" + ld + "\tmovwf\t_g\n\treturn\n", 1},
        {"the byte changed in place", "_f:\n" + st + "\tincf\t??_f+1,f\n" + ld + "\tmovwf\t_g\n\treturn\n", 1},
        {"an absolute byte written", "_f:\n" + st + "\tclrf\t0x1C\n" + ld + "\tmovwf\t_g\n\treturn\n", 1},
        // every way into the label holds it
        {"both ways hold it", "_f:\n" + st + "\tbtfsc\t_g,0\n\tgoto\tl2\n\tmovwf\t_h\nl2:\n" + ld +
                                  "\tmovwf\t_g\n\treturn\n",
         0},
        {"one way holds another value", "_f:\n" + st + "\tbtfsc\t_g,0\n\tgoto\tl2\n\tmovlw\t4\n\tmovwf\t_h\nl2:\n" + ld +
                                            "\tmovwf\t_g\n\treturn\n",
         1},
        // a label no jump names is entered from elsewhere (a jump-return
        // call comes back there)
        {"a point a call comes back to", "_f:\n" + st + "\tljmp\t_h\nl7:\n" + ld + "\tmovwf\t_g\n\treturn\n", 1},
        {"after a skip", "_f:\n" + st + "\tbtfsc\t_g,0\n" + ld + "\tmovwf\t_g\n\treturn\n", 1},
    };
    function_fixture fx(false);
    int family = chip.family;
    for (int core : {1, 2}) {
        chip.family = core;
        for (const auto &c : cases) {
            std::string out = track_dead_stores(c.text, &fx.f);
            int loads = lines_reading(out, "\tmovf\t??_f+1,w");
            EXPECT_EQ(loads, c.loads_left) << core << ": " << c.name << "\n" << out;
            if (loads == 0)
                EXPECT_EQ(lines_reading(out, "\tmovwf\t??_f+1"), 0) << c.name << ": the store nothing reads now\n" << out;
        }
    }
    chip.family = family;
}

// There too a movlw of the constant W holds (in any spelling) goes, as
// no flag tells of it; one after W changed, or after a skip, stays.
TEST_F(DeadStores, ConstantsWHoldsOnTheTwelveBitCores)
{
    const struct {
        const char *name;
        std::string text;
        int loads_left;   // of the constant 5
    } cases[] = {
        {"stored twice", "_f:\n\tmovlw\t5\n\tmovwf\t_h\n\tmovlw\t05h\n\tmovwf\t_k\n\treturn\n", 1},
        {"W changed", "_f:\n\tmovlw\t5\n\tmovwf\t_h\n\tmovf\t_k,w\n\tmovlw\t5\n\tmovwf\t_k\n\treturn\n", 2},
        {"a call between", "_f:\n\tmovlw\t5\n\tfcall\t_g\n\tmovlw\t5\n\tmovwf\t_k\n\treturn\n", 2},
        {"after a skip", "_f:\n\tmovlw\t5\n\tbtfsc\t_h,0\n\tmovlw\t5\n\tmovwf\t_k\n\treturn\n", 2},
        {"every way in holds it", "_f:\n\tmovlw\t5\n\tbtfsc\t_h,0\n\tgoto\tl3\n\tmovwf\t_k\nl3:\n\tmovlw\t5\n"
                                  "\tmovwf\t_h\n\treturn\n",
         1},
    };
    function_fixture fx(false);
    int family = chip.family;
    chip.family = 1;
    for (const auto &c : cases) {
        std::string out = track_dead_stores(c.text, &fx.f);
        EXPECT_EQ(lines_reading(out, "\tmovlw\t5") + lines_reading(out, "\tmovlw\t05h"), c.loads_left)
            << c.name << "\n" << out;
    }
    chip.family = family;
}

// A store of W into a byte that holds it already makes the store before
// it look dead: one of the two must stay (a program lost a pointer's value
// when both went in one round).
TEST_F(DeadStores, ASecondStoreOfTheSameValueLeavesOneOfThem)
{
    const std::string text = "_f:\n\tmovlw\t5\n\tmovwf\t??_f+1\n\tmovwf\t??_f+1\n\tmovlw\t7\n"
                             "\taddwf\t??_f+1,w\n\tmovwf\t_g\n\treturn\n";
    function_fixture fx(false);
    int family = chip.family;
    for (int core : {1, 2}) {
        chip.family = core;
        std::string out = track_dead_stores(text, &fx.f);
        EXPECT_EQ(lines_reading(out, "\tmovwf\t??_f+1"), 1) << "family " << core << "\n" << out;
    }
    chip.family = family;
}

} // namespace

namespace {

// Jumps that go nowhere: a goto of the label that follows, code after a
// goto that no way reaches, a bit test skipping a goto over one
// instruction (turned round); a goto after a skip, or past a psect switch,
// stays.
TEST_F(DeadStores, JumpsThatGoNowhere)
{
    const struct {
        const char *name;
        std::string text, want;
    } cases[] = {
        {"to the next label", "_f:\n\tmovwf\t_h\n\tgoto\tl2\nl2:\n\treturn\n", "_f:\n\tmovwf\t_h\nl2:\n\treturn\n"},
        {"unreached, then to the next label", "_f:\n\tgoto\tl2\n\tmovwf\t_h\nl2:\n\treturn\n", "_f:\nl2:\n\treturn\n"},
        {"after a skip", "_f:\n\tbtfsc\t_h,0\n\tgoto\tl2\nl2:\n\treturn\n", "_f:\n\tbtfsc\t_h,0\n\tgoto\tl2\nl2:\n\treturn\n"},
        {"test turned round", "_f:\n\tbtfss\t_h,0\n\tgoto\tl3\n\tgoto\tl2\nl3:\n\tmovwf\t_k\nl2:\n\treturn\n",
         "_f:\n\tbtfsc\t_h,0\n\tgoto\tl2\nl3:\n\tmovwf\t_k\nl2:\n\treturn\n"},
        {"a label between the gotos", "_f:\n\tbtfss\t_h,0\n\tgoto\tl3\nl4:\n\tgoto\tl2\nl3:\n\tmovwf\t_k\nl2:\n\treturn\n",
         "_f:\n\tbtfss\t_h,0\n\tgoto\tl3\nl4:\n\tgoto\tl2\nl3:\n\tmovwf\t_k\nl2:\n\treturn\n"},
        {"over one instruction", "_f:\n\tbtfss\t_h,0\n\tgoto\tl3\n\tbsf\t_k,1\nl3:\n\treturn\n",
         "_f:\n\tbtfsc\t_h,0\n\tbsf\t_k,1\nl3:\n\treturn\n"},
        {"over a return", "_f:\n\tbtfsc\t_h,7\n\tgoto\tl3\n\treturn\nl3:\n\tclrf\t_k\n\treturn\n",
         "_f:\n\tbtfss\t_h,7\n\treturn\nl3:\n\tclrf\t_k\n\treturn\n"},
        // a macro of several words, or a skip, is not one place to step over
        {"over a call macro", "_f:\n\tbtfss\t_h,0\n\tgoto\tl3\n\tfcall\t_g\nl3:\n\treturn\n",
         "_f:\n\tbtfss\t_h,0\n\tgoto\tl3\n\tfcall\t_g\nl3:\n\treturn\n"},
        {"over a skip", "_f:\n\tbtfss\t_h,0\n\tgoto\tl3\n\tbtfsc\t_k,0\nl3:\n\tincf\t_k,f\n\treturn\n",
         "_f:\n\tbtfss\t_h,0\n\tgoto\tl3\n\tbtfsc\t_k,0\nl3:\n\tincf\t_k,f\n\treturn\n"},
        {"a psect switch between", "_f:\n\tgoto\tl2\n\tpsect\ttext9\nl2:\n\treturn\n",
         "_f:\n\tgoto\tl2\n\tpsect\ttext9\nl2:\n\treturn\n"},
    };
    function_fixture fx(false);
    int family = chip.family;
    for (int core : {1, 2}) {
        chip.family = core;
        for (const auto &c : cases)
            EXPECT_EQ(track_dead_stores(c.text, &fx.f), c.want) << core << ": " << c.name;
    }
    chip.family = family;
}

} // namespace

namespace {

// A function _t of hand-made statements over an auto x and a global g only
// it names: x = 5; if (x == 5) goto L1; g = 1; L1: g = 2; x = 7.
struct tracked_function {
    cg_symbol f{}, x{}, g{};
    explicit tracked_function()
    {
        f.name = f.key = (char *)"_t";
        f.cls = 'F';
        f.type = type_from_string("`(v");
        new_func(&f);
        type_desc *uc = type_from_string("uc");
        for (cg_symbol *s : {&x, &g}) {
            s->cls = 'F';
            s->type = uc;
        }
        x.name = x.key = (char *)"_t_x";
        x.storage = ST_AUTO;
        x.owner = &f;
        g.name = g.key = (char *)"_g";
        g.storage = ST_EXTERN;
        g.callers = vec_new(1);
        vec_push(g.callers, &f);
        auto id = [&](cg_symbol *s) {
            tree_node *n = node_new_id(s);
            n->type = uc;
            return n;
        };
        auto num = [&](long v, type_desc *t) {
            tree_node *n = node_new_const(v);
            n->type = t;
            return n;
        };
        auto assign = [&](cg_symbol *s, long v) {
            tree_node *n = node_make(OP_ASSIGN, id(s), num(v, uc));
            n->type = uc;
            return n;
        };
        type_desc *i = type_from_string("i");
        tree_node *test = node_make(OP_EQ, id(&x), num(5, uc));
        test->type = type_from_string("b");
        tree_node *jump = node_make(OP_CJUMP, test, num(1, i));
        tree_node *label = node_make(OP_LABEL, num(1, i), nullptr);
        f.func->stmts = vec_new(8);
        for (tree_node *s : {assign(&x, 5), jump, assign(&g, 1), label, assign(&g, 2), assign(&x, 7)})
            vec_push(f.func->stmts, s);
    }
    // The statements by operator and, for stores, by target and value.
    std::string text()
    {
        std::string t;
        for (uint32_t k = 0; k < vec_count(f.func->stmts); k++) {
            tree_node *s = (tree_node *)vec_get(f.func->stmts, k);
            t += op_spelling[s->op];
            if (s->op == OP_ASSIGN)
                t += std::string(" ") + s->left->sym->name + " " + std::to_string(s->right->value);
            t += "; ";
        }
        return t;
    }
};

using ObjectTracking = kestrel_fixture;

// The known constant decides the test (the store it skips goes, and then
// x's first store, which nothing reads any more); x's last store is never
// read; g's stores are read once _t returns. Each bit of the limit keeps
// its own part.
TEST_F(ObjectTracking, ConstantsAndDeadStoresByTrackingLimit)
{
    const struct {
        int limit;
        const char *want;
    } cases[] = {
        {-1, "$U; :U; = _g 2; "},
        {TRACK_CONSTANTS, "= _t_x 5; $U; :U; = _g 2; = _t_x 7; "},
        {TRACK_OBJECT_STORES, "= _t_x 5; $; = _g 1; :U; = _g 2; "},
        {TRACK_DEAD_STORES | TRACK_VALUES, "= _t_x 5; $; = _g 1; :U; = _g 2; = _t_x 7; "},
    };
    for (const auto &c : cases) {
        tracked_function t;
        run.track_passes = c.limit;
        objtrack_function(&t.f);
        EXPECT_EQ(t.text(), c.want) << "limit " << c.limit;
    }
    run.track_passes = -1;
}

// The tracking limit with bit 0x02 clear pins each statement's evaluation
// order along the way to its first call: a node evaluated right first may
// never turn left first, one evaluated left first keeps its order; nodes
// off that way, and every node with the bit set, stay free.
TEST_F(ObjectTracking, TrackingLimitPinsTheWayToTheFirstCall)
{
    tracked_function t;
    auto node = [](int op, tree_node *l, tree_node *r) {
        tree_node *n = node_new();
        n->op = (uint8_t)op;
        n->left = l;
        n->right = r;
        n->type = type_from_string("uc");
        return n;
    };
    // g = (x - call) + x, the subtraction left first; and g = x + x
    tree_node *call = node(OP_CALL, node_new_id(&t.g), nullptr);
    tree_node *sub = node(OP_SUB, call, node_new_id(&t.x));
    sub->flags |= NF_LEFT_FIRST;
    tree_node *add = node(OP_ADD, node_new_id(&t.x), sub);
    tree_node *with_call = node(OP_ASSIGN, node_new_id(&t.g), add);
    tree_node *plain_add = node(OP_ADD, node_new_id(&t.x), node_new_id(&t.x));
    tree_node *without = node(OP_ASSIGN, node_new_id(&t.g), plain_add);
    const uint32_t pins = NF_ORDER_FIXED | NF_NEVER_LEFT;
    for (int limit : {-1, ~TRACK_LIMIT_FIRST_CALL}) {
        for (tree_node *n : {with_call, add, sub, without, plain_add})
            n->flags &= (uint16_t)~pins;
        vec_free(t.f.func->stmts);
        t.f.func->stmts = vec_new(2);
        vec_push(t.f.func->stmts, with_call);
        vec_push(t.f.func->stmts, without);
        run.tracking_limit = limit;
        run.track_passes = 0;   // (the statements as they are)
        objtrack_function(&t.f);
        bool pinned = limit != -1;
        EXPECT_EQ(with_call->flags & pins, pinned ? NF_NEVER_LEFT : 0u) << limit;
        EXPECT_EQ(add->flags & pins, pinned ? NF_NEVER_LEFT : 0u) << limit;
        EXPECT_EQ(sub->flags & pins, pinned ? NF_ORDER_FIXED : 0u) << limit;
        EXPECT_EQ(without->flags & pins, 0u) << limit;
        EXPECT_EQ(plain_add->flags & pins, 0u) << limit;
    }
    run.tracking_limit = -1;
    run.track_passes = -1;
}

} // namespace
