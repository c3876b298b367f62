// Symbols, types, layout and name decoration as the declaration records make them.
#include "kestrel_test.h"

#include <cstring>

using Symbols = kestrel_fixture;

// Each row gives a type string with the kind, byte size and qualifier bits it should parse to. The
// rows expect a data pointer to take one byte. A function type reports 2, the size of `i.
TEST_F(Symbols, TypeStrings)
{
    read("[s S3 `i 1 ]\n[c E2 0 1 .. ]\n[v _s3 `S3 1 e ]\n[v _e2 `E2 1 e ]\n");
    struct row { const char *text; int kind; uint32_t size; uint32_t quals; } rows[] = {
        {"`i", TY_BASIC, 2, 0},
        {"`uc", TY_BASIC, 1, 0},
        {"`*Cc", TY_POINTER, 1, 0},
        {"`(i", TY_FUNCTION, 2, 0},
        {"`PV*i", TY_QUALIFIED, 1, 0x102},
        {"`Cul", TY_QUALIFIED, 4, Q_CONST},
    };
    // A null result is asserted before any use, so a type string that fails to parse stops only
    // its own row. Streaming r.text names that row in the failure.
    for (const row &r : rows) {
        type_desc *t = type_from_string(r.text);
        ASSERT_NE(t, nullptr) << r.text;
        EXPECT_EQ(t->kind, r.kind) << r.text;
        EXPECT_EQ(type_size(t), r.size) << r.text;
        EXPECT_EQ(type_qualifiers(t), r.quals) << r.text;
    }
    // Both variables are read through type_unqualify, so any qualifier wrapper on their types is
    // stripped before the kind is compared.
    EXPECT_EQ(type_unqualify(sym("_s3")->type)->kind, TY_STRUCT);
    EXPECT_EQ(type_size(sym("_s3")->type), 2u);
    EXPECT_EQ(type_unqualify(sym("_e2")->type)->kind, TY_ENUM);
    EXPECT_EQ(type_size(sym("_e2")->type), 1u);
    // The pointer itself is unqualified (row three expects 0), so the C in `*Cc must land on the
    // pointed-to char.
    type_desc *p = type_from_string("`*Cc");
    EXPECT_EQ(type_qualifiers(p->sub), (uint32_t)Q_CONST);
    // With V ahead of the star, the qualifier wraps the pointer, and unqualifying it leaves a
    // TY_POINTER.
    EXPECT_EQ(type_unqualify(type_from_string("`PV*i"))->kind, TY_POINTER);
}

TEST_F(Symbols, UnknownTypeStringsAreFatal)
{
    // Each text is one that type_from_string should reject with fatal_exit.
    for (const char *text : {"`o", "`uo", "`Q*i", "`#", "`_nosuch"}) {
        // Clearing the collected lines first means count(1097) sees only the current text's
        // messages.
        lines.clear();
        EXPECT_THROW(type_from_string(text), fatal_exit) << text;
        EXPECT_EQ(count(1097), 1) << text;
    }
}

TEST_F(Symbols, StructureAndBitfieldLayout)
{
    // S1 packs three 3-bit fields: bits 0–2, bits 3–5, then the third would end at bit 9, so it
    // starts byte 1 at bit 0, giving 2 bytes. S2 is 2+1+1 = 4 bytes with no padding. S4 is three
    // chars plus a two-byte int, making 5.
    read("[s S1 :3 `uc 1 :3 `uc 1 :3 `uc 1 ]\n"
         "[s S2 `i 1 `c 1 `*c 1 ]\n"
         "[u S3 `l 1 `c 1 ]\n"
         "[s S4 `c -> 3 `ux `i 1 ]\n"
         "[s S5 :17 `ui 1 ]\n"
         "[v _s1 `S1 1 e ]\n[v _s2 `S2 1 e ]\n[v _s3 `S3 1 e ]\n[v _s4 `S4 1 e ]\n");
    type_desc *s1 = type_unqualify(sym("_s1")->type);
    EXPECT_EQ(type_size(s1), 2u);
    // Members are kept in declaration order, so index 2 is the third bitfield.
    cg_symbol *third = (cg_symbol *)vec_get(s1->tag->members, 2);
    EXPECT_EQ(third->offset, 1u);
    EXPECT_EQ(third->bit_offset, 0);
    cg_symbol *second = (cg_symbol *)vec_get(s1->tag->members, 1);
    EXPECT_EQ(second->bit_offset, 3);
    type_desc *s2 = type_unqualify(sym("_s2")->type);
    EXPECT_EQ(type_size(s2), 4u);   // a data pointer is one byte
    EXPECT_EQ(((cg_symbol *)vec_get(s2->tag->members, 2))->offset, 3u);
    EXPECT_EQ(type_size(sym("_s3")->type), 4u);
    EXPECT_EQ(type_size(sym("_s4")->type), 5u);
    // Message 741 is expected exactly once for the whole input.
    EXPECT_EQ(count(741), 1);
}

// A field wider than a byte goes on from the running bit through the
// following bytes (a width of 0 still closes the byte); one that would lie
// in five bytes is refused, as in a union.
TEST_F(Symbols, WideBitfieldLayout)
{
    struct {
        const char *record;
        uint32_t size;
        std::vector<std::pair<uint32_t, int>> places;   // byte and bit of each member
        // This is the message number expected when the record is refused, and 0 when it is
        // accepted.
        unsigned refused;
    } rows[] = {
        {"[s S1 :4 `uc 1 :12 `ui 1 ]", 2, {{0, 0}, {0, 4}}, 0},
        {"[s S1 :12 `ui 1 :4 `uc 1 ]", 2, {{0, 0}, {1, 4}}, 0},
        {"[s S1 :3 `uc 1 :10 `ui 1 :3 `uc 1 ]", 2, {{0, 0}, {0, 3}, {1, 5}}, 0},
        {"[s S1 :7 `uc 1 :10 `ui 1 :7 `uc 1 ]", 3, {{0, 0}, {0, 7}, {2, 1}}, 0},
        {"[s S1 :20 `ul 1 :4 `uc 1 `uc 1 ]", 4, {{0, 0}, {2, 4}, {3, 0}}, 0},
        {"[s S1 :3 `uc 1 :0 `uc 1 :12 `ui 1 :4 `uc 1 ]", 3, {{0, 0}, {1, 0}, {1, 0}, {2, 4}}, 0},
        {"[s S1 :3 `uc 1 :29 `ul 1 `uc 1 ]", 5, {{0, 0}, {0, 3}, {4, 0}}, 0},
        {"[u S1 :20 `ul 1 `uc 1 ]", 3, {{0, 0}, {0, 0}}, 0},
        {"[s S1 :7 `uc 1 :30 `ul 1 ]", 0, {}, 1815},
        {"[u S1 :40 `ul 1 ]", 0, {}, 741},
    };
    for (const auto &row : rows) {
        // SetUp runs again before each row, because every record reuses the tag S1 and each row's
        // message count must be its own.
        SetUp();
        read(std::string(row.record) + "\n[v _v `S1 1 e ]\n");
        type_desc *t = type_unqualify(sym("_v")->type);
        // Refused rows check only the message count, never the layout.
        if (row.refused) {
            EXPECT_EQ(count(row.refused), 1) << row.record;
            continue;
        }
        EXPECT_EQ(type_size(t), row.size) << row.record;
        // Worked row four: the :7 field takes byte 0 bits 0–6. The :10 field runs from byte 0 bit
        // 7 to byte 2 bit 0, 17 bits so far. The last :7 starts at byte 2 bit 1, and the total of
        // 24 bits makes 3 bytes.
        for (size_t i = 0; i < row.places.size(); i++) {
            cg_symbol *m = (cg_symbol *)vec_get(t->tag->members, (uint32_t)i);
            EXPECT_EQ(m->offset, row.places[i].first) << row.record << " member " << i;
            EXPECT_EQ(m->bit_offset, row.places[i].second) << row.record << " member " << i;
        }
    }
}

TEST_F(Symbols, ForwardStructureReferenceIsFilledLater)
{
    // _p names S12 before S12's record is read. Once that record arrives, the pointed-to type must
    // have the two `i members, 4 bytes.
    read("[v _p `*S12 1 e ]\n[s S12 `i 1 `i 1 ]\n");
    EXPECT_EQ(type_size(typeSub(sym("_p")->type)), 4u);
}

TEST_F(Symbols, VariableRecords)
{
    // _b has _a's shape but with `i after the count, and is expected to come out basic rather than
    // an array. _v's address is relative to _w, while _port's is the plain number 6.
    read("[v _a `c -> 1 `ux e ]\n[v _b `c -> 1 `i e ]\n[v _v `uc 1 e@_w+2 ]\n[v _port `Vuc 1 e@6 ]\n"
         "[v _x `i 1 s extra ]\n[v _add `(i 1 e2`i`i ]\n[v _pf `(i 0 ev`*Cc ]\n");
    EXPECT_TRUE(type_is(sym("_a")->type, TY_ARRAY));
    EXPECT_EQ(type_size(sym("_a")->type), 1u);
    EXPECT_TRUE(type_is(sym("_b")->type, TY_BASIC));
    EXPECT_TRUE(sym("_v")->flags & SF_ABSOLUTE);
    EXPECT_EQ(sym("_v")->address, 0u);
    EXPECT_EQ(sym("_port")->address, 6u);
    EXPECT_TRUE(sym("_port")->flags & SF_EXTREF);
    // _x has class s and is found by key in global_objects rather than through sym. Its src_name
    // is the word after the class.
    cg_symbol *x = nullptr;
    for (uint32_t i = 0; i < vec_count(global_objects); i++)
        if (!strcmp(((cg_symbol *)vec_get(global_objects, i))->key, "_x"))
            x = (cg_symbol *)vec_get(global_objects, i);
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->src_name, "extra");
    type_desc *add = type_unqualify(sym("_add")->type);
    // The two `i types after e2 become the function type's parameters, and the 2 itself is kept as
    // the symbol's count.
    EXPECT_EQ(vec_count(add->params), 2u);
    EXPECT_EQ(sym("_add")->count, 2);
    // A count of 0 leaves _pf undefined, and the v after e marks it variadic with one fixed
    // parameter.
    EXPECT_TRUE(sym("_pf")->flags & SF_VARARGS);
    EXPECT_TRUE(sym("_pf")->flags & SF_UNDEF);
    EXPECT_EQ(vec_count(sym("_pf")->params), 1u);
    // Each bad record (class a with a word after it, class q, and a name as the count) must stop
    // reading and raise its own message once.
    EXPECT_EQ(read_fatal("[v _y `i 1 a extra ]\n"), 1);
    EXPECT_EQ(count(722), 1);
    EXPECT_EQ(read_fatal("[v _y `i 1 q ]\n"), 1);
    EXPECT_EQ(count(267), 1);
    EXPECT_EQ(read_fatal("[v _y `i _n e ]\n"), 1);
    EXPECT_EQ(count(721), 1);
    // a count written as an expression is folded to its constant
    read("[v _arr `c * 2 + 1 2 e ]\n");
    // Read in prefix order, * 2 + 1 2 is 2 × (1 + 2) = 6 one-byte elements.
    EXPECT_EQ(type_size(sym("_arr")->type), 6u);
}

TEST_F(Symbols, DeclarationsMergeAcrossInputs)
{
    // Two declarations with count 0 leave _x undefined. The later count of 1 defines it without
    // message 1098.
    read("[v _x `i 0 e ]\n");
    read("[v _x `i 0 e ]\n");
    EXPECT_TRUE(sym("_x")->flags & SF_UNDEF);
    read("[v _x `i 1 e ]\n");
    EXPECT_FALSE(sym("_x")->flags & SF_UNDEF);
    EXPECT_EQ(count(1098), 0);
    // Only the change from `i to `l, read under a new file line, raises 1098.
    read("\"7 other.c\n[v _x `l 1 e ]\n");
    ASSERT_EQ(count(1098), 1);
    EXPECT_NE(lines.back().find("(:0)"), std::string::npos) << lines.back();
}

// A function defined in two inputs: the second is named once, with the
// place of the first, and its body (autos, statements, a block) is dropped
// without leaving its autos in the first one's frame.
TEST_F(Symbols, FunctionRedefined)
{
    read("\"4 one.c\n[v _f `(v 1 e ]\n{\n[e :U _f ]\n[v _a `uc 1 a ]\n[e = _a -> 1 `uc ]\n}\n");
    read("\"9 two.c\n[v _f `(v 1 e ]\n{\n[e :U _f ]\n[v _b `ui 1 a ]\n[v _c `uc 1 a ]\n"
         "[e = _b -> 2 `ui ]\n{\n[e = _c -> 3 `uc ]\n}\n[e :UE 1 ]\n}\n"
         "[v _g `(v 1 e ]\n{\n[e :U _g ]\n[v _d `uc 1 a ]\n}\n");
    EXPECT_EQ(count(1866), 1);
    // Neither 237 nor 714 may come from the dropped body's autos or statements.
    EXPECT_EQ(count(237) + count(714), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("first at line 4 of \"one.c\""), std::string::npos) << lines.back();
    // _f keeps only _a from one.c. _b and _c, read in two.c's body, are not added.
    EXPECT_EQ(vec_count(sym("_f")->autos), 1u);
    // the function after the dropped body is read as usual
    ASSERT_NE(sym("_g"), nullptr);
    EXPECT_EQ(vec_count(sym("_g")->autos), 1u);
}

TEST_F(Symbols, NameDecoration)
{
    read("[v _count `i 1 s ]\n[v _main `(v 1 e ]\n{\n[e :U _main ]\n[v _i `i 1 r1 ]\n[f ]\n"
         "[v F3 `c 1 s count ]\n[v F4 `c 1 s ]\n[v _n `i 1 A ]\n{\n[v _n `c 1 a ]\n}\n}\n");
    // A second file-level static _count is kept as a new object, which gets a numbered suffix.
    read("[v _count `i 1 s ]\n");
    cg_symbol *main = sym("_main");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(vec_count(main->params), 1u);
    cg_symbol *i = (cg_symbol *)vec_get(main->params, 0);
    EXPECT_STREQ(i->name, "_main_i");
    EXPECT_TRUE(i->flags & SF_PROTO_PARAM);
    EXPECT_EQ(i->count, 1);
    ASSERT_EQ(vec_count(main->local_statics), 2u);
    EXPECT_STREQ(((cg_symbol *)vec_get(main->local_statics, 0))->name, "_main_count");
    EXPECT_STREQ(((cg_symbol *)vec_get(main->local_statics, 1))->name, "_main_F4");
    ASSERT_EQ(vec_count(main->autos), 2u);
    cg_symbol *n1 = (cg_symbol *)vec_get(main->autos, 0), *n2 = (cg_symbol *)vec_get(main->autos, 1);
    EXPECT_STREQ(n1->name, "_main_n");
    // The nested block's local carries its number between the function name and its own name.
    EXPECT_EQ(std::string(n2->name), "_main_F" + std::to_string(n2->number) + "_n");
    cg_symbol *second = (cg_symbol *)vec_get(global_objects, vec_count(global_objects) - 1);
    EXPECT_EQ(std::string(second->name), "_count_F" + std::to_string(second->number));
}

TEST_F(Symbols, TypeEquality)
{
    // The same self-referring structure is read twice, and nothing here may fail on the repeat.
    read("[s S1 `i 1 `*S1 1 ]\n[n S1 node v next ]\n");
    read("[s S1 `i 1 `*S1 1 ]\n[n S1 node v next ]\n");
    type_desc *i = basic_type_named("i");
    type_desc *fa = type_from_string("`(i"), *fb = type_from_string("`(i");
    vec_push(fa->params, i);
    // Function types compare their parameter lists: one `i against none is unequal, and one
    // against one is equal.
    EXPECT_FALSE(type_equal(fa, fb));
    vec_push(fb->params, i);
    EXPECT_TRUE(type_equal(fa, fb));
    // Types differing only in V versus C are unequal, while two separately parsed `*i types are
    // equal.
    EXPECT_FALSE(type_equal(type_from_string("`Vi"), type_from_string("`Ci")));
    EXPECT_TRUE(type_equal(type_from_string("`*i"), type_from_string("`*i")));
}

TEST_F(Symbols, ParameterLayoutPutsAFirstByteParameterInW)
{
    // Family 2 is set before the function record is read, ahead of laying out its parameters.
    chip.family = 2;
    read("[v _f `(v 0 e`uc`i`l ]\n");
    cg_symbol *f = sym("_f");
    ASSERT_EQ(vec_count(f->params), 3u);
    cg_symbol *p0 = (cg_symbol *)vec_get(f->params, 0), *p2 = (cg_symbol *)vec_get(f->params, 2);
    EXPECT_TRUE(p0->flags & SF_INREG);
    EXPECT_EQ(p0->reg, (uint32_t)REG_WREG);
    // The uc travels in W and takes no frame bytes, so the `i sits at 0–1 and the `l at 2–5. That
    // is why 6 bytes are laid out in all.
    EXPECT_EQ(p2->frame_offset, 2);
    EXPECT_EQ(func_layout_params(f), 6u);
}

TEST_F(Symbols, PointerTargetsPropagateThroughAssignments)
{
    read("[v _a `i 1 e ]\n[v _b `i 1 e ]\n[v _p `*i 1 e ]\n[v _q `*i 1 e ]\n[v _r `*i 1 e ]\n");
    for (const char *name : {"_p", "_q", "_r"})
        ptrset_of(sym(name));
    // After p = &a and q = &b, p holds {a}. q gets {b} plus p's {a}, and r = q then gets both, 2
    // targets.
    read("[v _f `(v 1 e ]\n{\n[e :U _f ]\n[e = _r _q ]\n[e = _q _p ]\n[e = _p &U _a ]\n"
         "[e = _q &U _b ]\n}\n");
    // True means some set grew. Once the sets are stable, a second call reports no change.
    EXPECT_TRUE(ptrset_propagate());
    EXPECT_EQ(vec_count(ptrset_of(sym("_r"))->targets), 2u);
    EXPECT_EQ(vec_count(ptrset_of(sym("_p"))->targets), 1u);
    EXPECT_FALSE(ptrset_propagate());
}

TEST_F(Symbols, CommonValueTypeOfTwoIntegers)
{
    struct row { const char *a, *b, *want; } rows[] = {
        {"uc", "c", "i"},    // equal sizes, one signed: doubled and signed
        {"uc", "ui", "ui"},  // the larger one's class
        {"c", "ui", "l"},    // smaller signed, larger not: doubled and signed
        {"l", "ul", "l"},    // doubled past 4 bytes: kept at 4
        {"b", "b", "uc"},    // bits count as unsigned; size 0 becomes 1
        {"i", "c", "i"},
    };
    for (const row &r : rows) {
        // Each pair is looked up by basic type name, and the result is compared by name.
        type_desc *t = common_value_type(basic_type_named(r.a), basic_type_named(r.b));
        ASSERT_NE(t, nullptr) << r.a << " " << r.b;
        EXPECT_STREQ(t->name, r.want) << r.a << " " << r.b;
    }
}

TEST_F(Symbols, PointerConversions)
{
    // S4 has the same members as S1, and S2 differs only in its first member's signedness.
    read("[s S1 `i 1 `*c 1 ]\n[s S2 `ui 1 `*c 1 ]\n[s S3 `i 1 `c 1 ]\n[s S4 `i 1 `*c 1 ]\n"
         "[v _d `*S4 1 e ]\n[v _a `*S1 1 e ]\n[v _b `*S2 1 e ]\n[v _c `*S3 1 e ]\n[v _pi `*i 1 e ]\n[v _pu `*ui 1 e ]\n"
         "[v _pl `*l 1 e ]\n[v _ppi `**i 1 e ]\n[v _pf `*(i 1 e ]\n[v _pg `*(c 1 e ]\n");
    // The lambda fetches a symbol's type with sym_find, which yields the type as declared.
    auto t = [](const char *n) { return sym_find(n)->type; };
    struct row { const char *to, *from; bool ok; } rows[] = {
        {"_pi", "_pi", true}, {"_pi", "_pu", false}, {"_pi", "_pl", false}, {"_ppi", "_pi", false},
        {"_pf", "_pg", true}, {"_a", "_b", false}, {"_a", "_c", false}, {"_a", "_d", true},
        // a structure's address taken as its first member's, as the front
        // end reads p->first: that member only, and not the way back
        {"_pi", "_a", true}, {"_pu", "_b", true}, {"_pu", "_a", false}, {"_pl", "_c", false},
        {"_a", "_pi", false},
    };
    for (const row &r : rows)
        EXPECT_EQ(ptr_conversion_check(t(r.to), t(r.from)), r.ok) << r.to << " " << r.from;
    EXPECT_EQ(count(1264), 0);   // reported only while code is generated
    // With codegen_warnings set, the failing check now reports 1264.
    codegen_warnings = true;
    EXPECT_FALSE(ptr_conversion_check(t("_pi"), t("_pl")));
    EXPECT_EQ(count(1264), 1);
    // an object's address passed as void * (memcpy's arguments) and taken
    // back is C's own conversion: no warning either way
    read("[v _pv `*v 1 e ]\n[v _pcv `*Cv 1 e ]\n");
    ptr_conversion_check(t("_pv"), t("_pl"));
    ptr_conversion_check(t("_pcv"), t("_a"));
    ptr_conversion_check(t("_pi"), t("_pv"));
    EXPECT_EQ(count(1264), 1);
    ptr_conversion_check(t("_pv"), t("_pf"));   // a function's address is no object's
    EXPECT_EQ(count(1264), 2);
}
