// Function bodies kept packed between reading and code generation, and the
// symbol table's name index: what comes back is what was read.
#include "kestrel_test.h"

#include <cstring>
#include <string>
#include <unordered_map>

using Bodies = kestrel_fixture;

namespace {

// The intermediate code of a program with calls, a conditional, members and
// bit-fields, pointers made from addresses and from constants, a floating
// constant, a switch in a block of its own, in-line assembly, a string and
// a source comment.
const char *const rich_program =
    "[s S1 `uc 1 :3 `uc 1 :4 `uc 1 ]\n[n S1 bits a b c ]\n\"1 rich.c\n[v _s `S1 1 e ]\n"
    "\"2 rich.c\n[v _arr `uc -> 4 `ux e ]\n\"3 rich.c\n[v _p `*uc 1 e ]\n\"4 rich.c\n[v _d `f 1 e ]\n"
    "\"5 rich.c\n[v _h `(i 1 ef2`i`i ]\n{\n[e :U _h ]\n[v _v `i 1 r1 ]\n[v _w `i 1 r2 ]\n[f ]\n"
    "[e ) + _v _w ]\n[e $UE 2 ]\n[e :UE 2 ]\n}\n"
    "\"7\n[v _main `(v 1 ef ]\n[p mainexit ]\n{\n[e :U _main ]\n[f ]\n\"8\n[v _x `i 1 a ]\n"
    "\"9\n[; ;rich.c: 9: x = h(2, 3) ? 1 : 2;\n"
    "[e = _x ? ( _h (2 , -> 2 `i -> 3 `i : -> 1 `i -> 2 `i ]\n"
    "\"10\n[e = _p &U _arr ]\n\"11\n[e = . _s 1 -> 3 `uc ]\n\"12\n[e = _d -> .1.5 `f ]\n"
    "\"13\n[e = *U + _p -> * -> 1 `x -> # *U _p `x `x -> 7 `uc ]\n"
    "\"14\n[e = *U -> 32 `*uc -> 5 `uc ]\n"
    "\"15\n[e $U 5 ]\n{\n[e :U 6 ]\n[e = _x -> 4 `i ]\n[e $U 4 ]\n[e :U 7 ]\n[e = _x -> 9 `i ]\n[e $U 4 ]\n"
    "[e :U 8 ]\n[e = _x -> 0 `i ]\n}\n[e $U 4 ]\n[e :U 5 ]\n"
    "[e [\\ _x , $ -> 1 `i 6\n , $ -> 7 `i 7\n 8 ]\n[e :U 4 ]\n"
    "\"16\n[; nop ;#\n\"17\n[e = _p -> :s 1C `*uc ]\n"
    "\"18\n[e =+ _x -> *U + &U _arr -> * -> -> & _x -> 3 `i `ui `ux -> # *U &U _arr `ux `ux `i ]\n"
    "\"19\n[e :UE 3 ]\n}\n[a 1C 104 105 0 ]\n";

bool owns_left(const tree_node *n)
{
    int arity = op_arity((int)n->op);
    return arity == OA_UNARY || arity == OA_BINARY;
}

bool owns_right(const tree_node *n) { return op_arity((int)n->op) == OA_BINARY; }

// A body's trees as text, every field of every node: nodes of the body by
// their number in prefix order, other pointers by what they point at (or,
// with `values`, by their value too).
struct body_text {
    bool values;
    std::unordered_map<const tree_node *, size_t> number;
    std::string out;

    explicit body_text(bool with_values) : values(with_values) {}

    void count(const tree_node *n)
    {
        if (!n || number.count(n))
            return;
        number.emplace(n, number.size());
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            count((const tree_node *)vec_get(n->ext()->args, i));
        if (owns_left(n))
            count(n->left);
        if (owns_right(n))
            count(n->right);
    }

    std::string pointer(const void *p)
    {
        if (!p)
            return "-";
        return values ? str_printf("%p", p) : std::string("*");
    }

    std::string node(const tree_node *n)
    {
        if (!n)
            return "-";
        auto it = number.find(n);
        return it != number.end() ? "#" + std::to_string(it->second) : "outside " + pointer(n);
    }

    std::string text(const char *t) { return t ? "\"" + std::string(t) + "\"" : "-"; }

    void write(const tree_node *n, std::vector<const tree_node *> &done)
    {
        if (!n) {
            out += "null\n";
            return;
        }
        out += node(n);
        for (const tree_node *d : done)
            if (d == n) {
                out += " again\n";
                return;
            }
        done.push_back(n);
        out += str_printf(" op %s height %u flags %x depth %d value %d line %d", op_spelling[n->op], n->height,
                          n->flags, n->ptr_depth, n->value, n->line);
        out += " file " + text(n->file) + " " + pointer(n->file);
        out += " type " + std::string(n->type ? type_text(n->type) : "-") + " " + pointer(n->type);
        out += " sym " + std::string(n->sym ? n->sym->name : "-") + " " + pointer(n->sym);
        if (!owns_left(n))
            out += " left " + node(n->left);
        if (!owns_right(n))
            out += " right " + node(n->right);
        if (const node_extra *x = n->extra) {
            uint64_t bits;
            memcpy(&bits, &x->fvalue, sizeof bits);
            out += " extra text " + text(x->text) + " asm " + text(x->asm_text);
            out += " target " + std::string(x->call_target ? x->call_target->name : "-");
            out += " bitfield " + std::string(x->bitfield ? x->bitfield->name : "-");
            out += " ptrs " + pointer(x->ptrs);
            for (uint32_t i = 0; x->ptrs && i < vec_count(x->ptrs->targets); i++)
                out += std::string(" ") + ((cg_symbol *)vec_get(x->ptrs->targets, i))->name;
            out += str_printf(" fvalue %llx token %u label %u spare %u", (unsigned long long)bits, x->call_token,
                              x->label, x->spare);
            out += " partner " + node(x->partner) + " match " + pointer(x->match);
            out += " args " + std::to_string(vec_count(x->args));
        }
        out += "\n";
        for (uint32_t i = 0; n->ext()->args && i < vec_count(n->ext()->args); i++)
            write((const tree_node *)vec_get(n->ext()->args, i), done);
        if (owns_left(n))
            write(n->left, done);
        if (owns_right(n))
            write(n->right, done);
    }

    static std::string of(func_info *f, bool values)
    {
        body_text b(values);
        for (uint32_t i = 0; i < vec_count(f->trees); i++)
            b.count((const tree_node *)vec_get(f->trees, i));
        std::vector<const tree_node *> done;
        b.out = std::to_string(vec_count(f->trees)) + " statements\n";
        for (uint32_t i = 0; i < vec_count(f->trees); i++)
            b.write((const tree_node *)vec_get(f->trees, i), done);
        return b.out;
    }
};

std::string program_text(bool values)
{
    std::string all;
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        all += std::string(f->name) + "\n" + body_text::of(f->func, values);
    }
    return all;
}

} // namespace

// Every field of every node comes back, and the body's texts are the
// packed body's while it is packed.
TEST_F(Bodies, PackedBodiesComeBackAsRead)
{
    read(rich_program);
    ASSERT_EQ(vec_count(functions), 2u);
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        func_info *f = ((cg_symbol *)vec_get(functions, i))->func;
        EXPECT_EQ(f->packed, nullptr);
        std::string before = body_text::of(f, true);
        uint32_t held = vec_count(f->trees);
        body_pack(f);
        EXPECT_EQ(f->trees, nullptr);
        ASSERT_NE(f->packed, nullptr);
        body_pack(f);   // packed already: nothing changes
        body_unpack(f);
        EXPECT_EQ(f->packed, nullptr);
        EXPECT_EQ(vec_count(f->trees), held);
        EXPECT_EQ(body_text::of(f, true), before) << f->sym->name;
        body_unpack(f);   // not packed: nothing changes
        EXPECT_EQ(vec_count(f->trees), held);
    }
    EXPECT_NE(program_text(false).find("text \";rich.c: 9:"), std::string::npos) << "the comment reached a node";
    EXPECT_NE(program_text(false).find("asm \"nop ;#\""), std::string::npos);
    EXPECT_NE(program_text(false).find("op [\\"), std::string::npos);
}

// Reading with bodies packed as they close gives the trees that reading
// without packing gives.
TEST_F(Bodies, ReadingPackedGivesTheSameTrees)
{
    read(rich_program);
    std::string plain = program_text(false);
    kestrel_reset();
    types_init();
    run.pack_bodies = true;
    read(rich_program);
    for (uint32_t i = 0; i < vec_count(functions); i++) {
        func_info *f = ((cg_symbol *)vec_get(functions, i))->func;
        EXPECT_EQ(f->trees, nullptr);
        EXPECT_NE(f->packed, nullptr);
        body_unpack(f);
    }
    EXPECT_EQ(program_text(false), plain);
}

// Many bodies packed one after the other, each with pointers of its own
// (symbols, types) beside those the bodies share, read as they were.
TEST_F(Bodies, ManyBodiesPackedOneAfterAnother)
{
    std::string text;
    for (int g = 0; g < 4000; g++)
        text += str_printf("[v _g%d `%s 1 e ]\n", g, g % 3 ? "i" : "uc");
    for (int f = 0; f < 300; f++) {
        text += str_printf("[v _f%d `(i 1 ef1`i ]\n{\n[e :U _f%d ]\n[v _a `i 1 r1 ]\n[f ]\n", f, f);
        for (int k = 0; k < 12; k++)
            text += str_printf("\"%d\n[e = _g%d + _g%d -> %d `i ]\n", k + 2, (f * 13 + k) % 4000, (f * 7 + k * 101) % 4000,
                               k);
        if (f > 0)
            text += str_printf("[e = _a ( _f%d _a ]\n", f - 1);
        text += "[e ) _a ]\n[e $UE 1 ]\n[e :UE 1 ]\n}\n";
    }
    read(text);
    std::string plain = program_text(false);
    ASSERT_EQ(vec_count(functions), 300u);
    kestrel_reset();
    types_init();
    run.pack_bodies = true;
    read(text);
    ASSERT_EQ(vec_count(functions), 300u);
    for (uint32_t i = 0; i < vec_count(functions); i++)
        body_unpack(((cg_symbol *)vec_get(functions, i))->func);
    EXPECT_EQ(program_text(false), plain);
}

// Shapes reading does not make but a packed body keeps: a node met twice
// (in two statements), a leaf whose left pointer names another node of the
// body, a partner outside the body, a matcher record and every field of
// the extra record.
TEST_F(Bodies, SharedNodesAndForeignPointersKeepTheirShape)
{
    read("[v _f `(v 1 e ]\n{\n[e :U _f ]\n}\n[v _g `i 1 e ]\n");
    ASSERT_EQ(vec_count(functions), 1u);
    func_info *f = ((cg_symbol *)vec_get(functions, 0))->func;
    tree_node *shared = leaf_const(-70000);
    tree_node *first = binary(OP_ADD, shared, leaf_const(2));
    tree_node *leaf = leaf_const(3);
    leaf->left = first;   // a leaf does not own its left pointer
    tree_node *outside = leaf_const(9);
    tree_node *second = binary(OP_SUB, leaf, shared);
    second->line = 4000;
    second->height = 77;
    second->flags |= NF_COMPILER;
    second->ptr_depth = -2;
    node_extra *x = second->ext_w();
    x->partner = outside;
    x->text = xstrdup("a comment");
    x->label = 1234567;
    x->spare = 3;
    x->call_token = 5u << 16;
    x->fvalue = -2.25;
    x->bitfield = sym_find("_g");
    node_match *m = second->m();
    m->level_count = 2;
    tree_node *call = node_new();
    call->op = OP_CALLARGS;
    call->ext_w()->args = vec_new(2);
    vec_push(call->ext()->args, leaf_const(11));
    vec_push(call->ext()->args, nullptr);
    vec_push(f->trees, first);
    vec_push(f->trees, second);
    vec_push(f->trees, call);
    std::string before = body_text::of(f, true);
    body_pack(f);
    body_unpack(f);
    EXPECT_EQ(body_text::of(f, true), before);
    // after the function's own label
    tree_node *first_again = (tree_node *)vec_get(f->trees, 1);
    tree_node *second_again = (tree_node *)vec_get(f->trees, 2);
    EXPECT_EQ(first_again->left, second_again->right) << "one node, met twice";
    EXPECT_EQ(second_again->left->left, first_again);
    EXPECT_EQ(second_again->ext()->partner, outside);
    EXPECT_EQ(second_again->ext()->match, m);
    EXPECT_EQ(second_again->ext()->fvalue, -2.25);
}

// Lookups go through the name index: with thousands of file-level names, a
// name declared again in a block is the one found there, the outer one
// after the block; the table is still visited chain by chain (ascending
// chain number, file-level names of one chain in reading order).
TEST_F(Bodies, NamesAmongThousandsAndTheirScopes)
{
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += str_printf("[v _g%d `i 1 e ]\n", i);
    text += "[v _f `(v 1 e ]\n{\n[e :U _f ]\n[f ]\n[v _g17 `uc 1 a ]\n{\n[v _g2999 `l 1 a ]\n"
            "[e = _g2999 _g17 ]\n}\n[e = _g17 _g5 ]\n}\n";
    read(text);
    for (int i = 0; i < 3000; i++) {
        std::string name = str_printf("_g%d", i);
        cg_symbol *s = sym_find(name.c_str());
        ASSERT_NE(s, nullptr) << name;
        EXPECT_STREQ(s->key, name.c_str());
        EXPECT_EQ(type_size(s->type), 2u) << name;
    }
    EXPECT_EQ(sym_find("_g3000"), nullptr);
    body_unpack(sym_find("_f")->func);
    vector_t *trees = sym_find("_f")->func->trees;
    ASSERT_EQ(vec_count(trees), 3u);
    tree_node *inner = (tree_node *)vec_get(trees, 1), *outer = (tree_node *)vec_get(trees, 2);
    EXPECT_EQ(type_size(inner->left->sym->type), 4u) << "the block's _g2999";
    EXPECT_EQ(type_size(inner->right->sym->type), 1u) << "the function's _g17";
    EXPECT_EQ(type_size(outer->left->sym->type), 1u) << "the function's _g17";
    EXPECT_EQ(outer->right->sym, sym_find("_g5"));

    struct visit { std::vector<cg_symbol *> order; } v;
    sym_visit_all([](cg_symbol *s, void *ctx) { ((visit *)ctx)->order.push_back(s); }, &v);
    std::vector<cg_symbol *> globals;
    for (size_t i = 0; i < v.order.size(); i++) {
        if (i > 0)
            EXPECT_LE(sym_hash(v.order[i - 1]->key), sym_hash(v.order[i]->key)) << v.order[i]->key;
        if (!strncmp(v.order[i]->key, "_g", 2))
            globals.push_back(v.order[i]);
    }
    ASSERT_EQ(globals.size(), 3000u);
    for (size_t i = 1; i < globals.size(); i++)
        if (sym_hash(globals[i - 1]->key) == sym_hash(globals[i]->key))
            EXPECT_LT(globals[i - 1]->number, globals[i]->number) << globals[i]->key;
}

// A written function's trees go back once each, shared subtrees too (a
// copied call shares its arguments' trees; two statements one leaf): a
// node given back twice would be handed out twice. A matcher record goes
// back with its statement's match, and the extra record made for it alone
// with it; a node's own extra fields stay.
TEST_F(Bodies, ReleasedTreesGiveEachNodeBackOnce)
{
    tree_node *shared = leaf_const(5);
    tree_node *call = node_new();
    call->op = OP_CALLARGS;
    call->ext_w()->args = vec_new(2);
    vec_push(call->ext()->args, binary(OP_ADD, leaf_const(1), leaf_const(2)));
    vec_push(call->ext()->args, leaf_const(3));
    tree_node *copy = node_copy(call);
    vector_t *stmts = vec_new(4);
    vec_push(stmts, call);
    vec_push(stmts, copy);
    vec_push(stmts, binary(OP_ASSIGN, leaf_const(7), shared));
    vec_push(stmts, binary(OP_SUB, shared, nullptr));
    trees_release(stmts);
    vec_free(stmts);
    std::unordered_map<tree_node *, int> taken;
    std::vector<tree_node *> made;
    for (int i = 0; i < 64; i++) {
        tree_node *n = node_new();
        EXPECT_EQ(taken[n]++, 0) << "a node handed out twice";
        made.push_back(n);
    }
    for (tree_node *n : made)
        node_free(n);

    tree_node *sum = binary(OP_ADD, leaf_const(1), leaf_const(2));
    sum->m()->level_count = 1;
    sum->left->m()->level_count = 1;
    sum->right->ext_w()->label = 9;
    sum->right->m()->level_count = 1;
    tree_release_matches(sum);
    EXPECT_EQ(sum->extra, nullptr) << "made for the match alone";
    EXPECT_EQ(sum->left->extra, nullptr);
    ASSERT_NE(sum->right->extra, nullptr) << "it holds a label";
    EXPECT_EQ(sum->right->extra->match, nullptr);
    EXPECT_EQ(sum->right->ext()->label, 9u);
    EXPECT_EQ(sum->m()->level_count, 0) << "a match afresh";
    tree_free(sum);
}

// The pools give their empty blocks back once the statements are released:
// with none in use, and with one node still in use, whose value must stay
// and which is never handed out again. Nodes taken after either still
// work (under the sanitizers, a slot left poisoned or a block freed under
// a node in use is reported).
TEST_F(Bodies, TrimmedPoolsKeepWhatIsInUseAndServeAgain)
{
    for (bool keep_one : {false, true}) {
        SCOPED_TRACE(keep_one ? "one node in use" : "none in use");
        std::vector<tree_node *> made;
        for (int i = 0; i < 5000; i++) {   // several blocks of each pool
            tree_node *n = leaf_const(i);
            n->ext_w()->label = (uint32_t)i;
            n->m()->level_count = 1;
            made.push_back(n);
        }
        tree_node *kept = keep_one ? made[2500] : nullptr;
        for (tree_node *n : made)
            if (n != kept)
                tree_free(n);
        node_pool_trim();
        std::unordered_map<tree_node *, int> taken;
        std::vector<tree_node *> again;
        for (int i = 0; i < 3000; i++) {
            tree_node *n = binary(OP_ADD, leaf_const(i), leaf_const(1));
            n->ext_w()->label = 7;
            EXPECT_NE(n, kept);
            EXPECT_EQ(taken[n]++, 0) << "a node handed out twice";
            again.push_back(n);
        }
        if (kept) {
            EXPECT_EQ(kept->ext()->label, 2500u);
            EXPECT_EQ(kept->m()->level_count, 1);
            tree_free(kept);
        }
        for (tree_node *n : again) {
            EXPECT_EQ(n->ext()->label, 7u);
            tree_free(n);
        }
    }
}
