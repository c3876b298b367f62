// The host's C preprocessor as an independent reference: for portable C89
// input the token stream of wren (white space, markers and empty lines set
// aside) equals that of "gcc -E -P -undef -nostdinc -std=c89 -trigraphs".
// The corpus is in fixtures/gcc, and a table of small sources here covers
// the rules of macro replacement one by one; both avoid what wren
// deliberately does its own way (#if arithmetic beyond standard C, #asm,
// identifiers longer than 31 characters, __DATE__ and __TIME__).
#include "wren_test.h"

#include <cstring>
#include <dirent.h>

namespace {

// C tokens of a preprocessed text: identifiers, numbers, literals and
// punctuators (longest match), white space dropped.
std::vector<std::string> c_tokens(const std::string &text)
{
    // Multi-character punctuators are tried in table order, and the first match wins. Each
    // three-character one comes before its two-character prefix, so "<<=" stays one token instead
    // of "<<" then "=". "##" is listed so that a pasting operator left in the output compares as
    // one token.
    static const char *const puncts[] = {
        "...", "<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
        "*=", "/=", "%=", "+=", "-=", "&=", "^=", "|=", "##",
    };
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (isspace((unsigned char)c)) {
            i++;
            continue;
        }
        // j starts one past i, so a character that no branch extends, such as '+', ';' or a stray
        // byte, becomes a token of its own.
        size_t j = i + 1;
        // Identifiers also accept '$', so a name containing it stays one token on both sides.
        if (isalpha((unsigned char)c) || c == '_' || c == '$') {
            while (j < text.size() && (isalnum((unsigned char)text[j]) || text[j] == '_' || text[j] == '$'))
                j++;
        } else if (isdigit((unsigned char)c) || (c == '.' && j < text.size() && isdigit((unsigned char)text[j]))) {
            // A preprocessing number runs over letters, digits, '.', '_' and a sign directly after
            // e or E. For example, "1.5e+3" is one token, while "1F+2" splits into "1F", "+" and
            // "2" because the '+' follows 'F'.
            while (j < text.size() && (isalnum((unsigned char)text[j]) || text[j] == '.' || text[j] == '_' ||
                                       ((text[j] == '+' || text[j] == '-') && strchr("eE", text[j - 1]))))
                j++;
        } else if (c == '"' || c == '\'') {
            // The scan skips the character after a backslash, so an escaped quote does not end the
            // literal. It stops at a newline, which cuts off an unterminated literal at its line.
            while (j < text.size() && text[j] != c && text[j] != '\n')
                j += text[j] == '\\' ? 2 : 1;
            // Adding one takes in the closing quote. The clamp keeps j within the text when the
            // literal is cut off or ends in a backslash: for "'ab" at the very end, j is size, and
            // min(size + 1, size) gives size.
            j = std::min(j + 1, text.size());
        } else {
            for (const char *p : puncts)
                if (text.compare(i, strlen(p), p) == 0) {
                    j = i + strlen(p);
                    break;
                }
        }
        // The token is the exact source text from i up to j, so literals are compared with their
        // escapes and spelling unchanged.
        out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// Standard output of a shell command; status receives its exit status.
std::string command_output(const std::string &cmd, int &status)
{
    std::string out;
    // The status stays -1 when popen fails, so a caller that checks it sees failure instead of an
    // empty success.
    status = -1;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    // Reads in 4096-byte chunks until fread returns 0, at end of output or on an error.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose gives the wait status of the shell, which is 0 only for a normal exit with status 0.
    status = pclose(p);
    return out;
}

// -P drops line markers, -undef predefines no macros, -nostdinc searches no system directories,
// and -trigraphs turns on trigraph replacement. The host therefore sees only what the fixture
// itself defines and includes.
const char *const host_pp = "gcc -E -P -undef -nostdinc -std=c89 -trigraphs";

bool host_has_gcc()
{
    // system returns 0 only when the shell ran and gcc exited with 0; the command's output is
    // discarded.
    return system("gcc --version >/dev/null 2>&1") == 0;
}

TEST(WrenGcc, TokenStreamsAgreeOnPortableC)
{
    // A host without gcc skips the test instead of failing it, since there is no reference to
    // compare against.
    if (!host_has_gcc())
        GTEST_SKIP() << "no host C compiler";
    std::string dir = std::string(WREN_FIXTURES) + "/gcc";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // Only names ending in ".c" are taken, and a file named just ".c" is not. readdir gives no
        // particular order, so the cases run in directory order.
        if (n.size() > 2 && n.compare(n.size() - 2, 2, ".c") == 0)
            names.push_back(n);
    }
    closedir(d);
    // Requiring at least five sources stops an empty or misplaced fixture directory from passing
    // with nothing compared.
    ASSERT_GE(names.size(), 5u);
    for (const std::string &name : names) {
        int ours_status, host_status;
        // Both preprocessors run inside the fixture directory, so the relative "-Iinc" and the
        // file name resolve to the same files for each.
        std::string in_dir = "cd '" + dir + "' && ";
        // wren's standard error is merged into its output, so any message it prints ends up in the
        // compared tokens and makes them differ. gcc's standard error is thrown away.
        std::string ours = command_output(in_dir + "'" + wren_program() + "' -Iinc '" + name + "' 2>&1", ours_status);
        std::string host = command_output(
            in_dir + host_pp + " -Iinc '" + name + "' 2>/dev/null", host_status);
        EXPECT_EQ(ours_status, 0) << name;
        // A host failure stops the test, because its output would be no reference. A failure from
        // wren is only recorded, so its token comparison is still reported.
        ASSERT_EQ(host_status, 0) << name;
        std::vector<std::string> want = c_tokens(host);
        // A non-empty reference stops two empty outputs from agreeing trivially.
        ASSERT_FALSE(want.empty()) << name;
        EXPECT_EQ(c_tokens(wren_tokens(ours)), want) << name;
    }
}

// Macro replacement: an argument is fully expanded by itself before it
// replaces a parameter that is not an operand of # or ##, then rescanned with
// the rest of the replacement; names met while their macro is being replaced
// never expand again; ## joins operands as written, an empty one leaving the
// other. Each source runs through both preprocessors without a message.
struct host_case {
    // The label printed with each failed check.
    const char *what;
    // The source is appended after cat_macros and str_macros, so every case can use CAT, CAT_, STR
    // and STR_.
    const char *source;
};

// CAT passes its arguments through one more level, so they are fully expanded before CAT_ pastes
// them. CAT_ pastes its operands exactly as written.
const char *const cat_macros = "#define CAT_(a, b) a ## b\n#define CAT(a, b) CAT_(a, b)\n";
// STR expands its argument before STR_ stringizes it, so STR(ONE) gives "1" while STR_(ONE) gives
// "ONE".
const char *const str_macros = "#define STR_(x) #x\n#define STR(x) STR_(x)\n";

// No expected output is written here: gcc's output for the same file is the expectation, and each
// row checks only that the two token streams match.
const host_case host_cases[] = {
    {"an argument's calls are expanded before it is pasted one level down",
     "CAT(reg, CAT(_, 0)) CAT(CAT(a, b), CAT(c, d))\n"},
    {"two-level stringizers show the expanded argument",
     "#define F(x) x+1\n#define G(x) F(x)\n#define ONE 1\n"
     "STR(F(2)) STR(G(2)) STR(CAT(a, b)) STR(CAT(ONE, 2)) STR(G(G(2))) STR(ONE) STR_(ONE)\n"},
    {"the standard's hash_hash example",
     "#define hash_hash # ## #\n#define mkstr(a) # a\n#define in_between(a) mkstr(a)\n"
     "#define join(c, d) in_between(c hash_hash d)\nchar p[] = join(x, y);\n"},
    {"the standard's xstr and str example",
     "#define str(s) # s\n#define xstr(s) str(s)\n#define INCFILE(n) vers ## n\n"
     "xstr(INCFILE(2).h) str(INCFILE(2).h)\n"},
    {"the standard's f, g, h and m example",
     "#define x 3\n#define f(a) f(x * (a))\n#undef x\n#define x 2\n#define g f\n#define z z[0]\n"
     "#define h g(~\n#define m(a) a(w)\n#define w 0,1\n#define t(a) a\n#define p() int\n"
     "#define q(x) x\n#define r(x,y) x ## y\n"
     "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);\ng(x+(3,4)-w) | h 5) & m\n(f)^m(m);\n"
     "p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };\n"},
    {"empty operands of ## (placemarkers)",
     "#define t(x,y,z) x ## y ## z\nint j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,),\n"
     "t(10,,), t(,11,), t(,,12), t(,,) };\n"},
    {"a name met inside its own replacement stays painted",
     "#define foo(x) bar x\nfoo(foo) (2)\n#define m !(m)+n\n#define n(n) n(m)\nm(m)\n"
     "#define i(x) x\n#define j i(j)\nj\n#define AA BB\n#define BB AA\n#define ID(x) x\nID(AA) ID(ID(AA))\n"
     "#define f(x) x\nID(f(f)(1)) f(f)(1)\n"},
    {"a call formed only by the rescan of an expanded argument",
     "#define EMPTY\n#define A() 123\n#define DEFER(id) id EMPTY\n#define EXPAND(x) x\n"
     "DEFER(A)() EXPAND(DEFER(A)())\n#define APPLY(f, x) f(x)\n#define SQ(x) ((x) * (x))\nAPPLY(SQ, APPLY(SQ, 2))\n"},
    {"tokens that meet across expansions stay apart",
     "#define ID(x) x\n#define F(x) [x]\n#define G(x) F(x)\nG(ID(a)b) G(ID(1)2) G(a ID(/)*b) G(ID(-)-1)\n"},
    {"the operands of ## are not expanded",
     "#define B 2\n#define P(x) x ## B\n#define Q(x) B ## x\nP(a) Q(a) P() Q()\n"},
    {"## makes one preprocessing number of a number and what follows it, though no constant",
     "#define F 5\n#define T(a, b, c) a ## b ## c\n"
     "CAT_(3, 1F) CAT_(1F, 2) T(0x, 1F, u) T(1, F, F) STR(CAT_(3, 1F)) CAT(1.5e, 3) CAT(.5, e3) CAT(1, e)\n"
     "CAT(0x1E, F) CAT(12, 34) CAT(x, 1F) CAT(1, _a) STR(T(1, e, 9)) T(1., 2, x) CAT(1E, +) 7\n"},
    {"## makes one preprocessing number of a number and what follows it, though no constant",
     "#define F 5\n#define f 6\n#define T(a, b, c) a ## b ## c\n"
     "CAT_(3, 1F) CAT(3, 1F) CAT(1F, 2) T(0x, 1F, u) T(1, F, F) STR(CAT(3, 1F)) CAT(1.5e, 3) CAT(.5, e3)\n"
     "CAT(1, e) CAT(0x1E, F) CAT(12, 34) CAT(x, 1F) CAT(1, _a) STR(T(1, e, 9)) T(1., 2, x) CAT(1E, +) 7\n"
     "31F 1.5f 2e+F\n"},
    {"## joins punctuators, and # is an ordinary token in an object-like macro",
     "#define OP(a, b) a ## b\nOP(+, =) OP(<<, =) OP(-, >) OP(!, =) OP(<, <)\n#define OBJ # x\nOBJ\n"},
    {"stringized arguments keep the spacing of their source",
     "#define ID(x) x\n#define E x\nSTR(E+E) STR(-E) STR(ID(a)b) STR( ID( a ) ID(b) ) STR(ID(-)-)\n"},
    {"a macro given as an argument is called by the body",
     "#define CALL(f, x) f(x)\n#define TWICE(x) (2 * (x))\n#define ARG 5\nCALL(TWICE, ARG) CALL(CALL, (TWICE, 1))\n"},
    {"variable arguments: __VA_ARGS__ keeps their commas, stringized and expanded",
     "#define V 9\n#define F(x, ...) g(x; __VA_ARGS__)\n#define S(...) #__VA_ARGS__\n#define A(...) [__VA_ARGS__]\n"
     "F(1, 2, (3, 4), V) F(1) S(a,  b , c) A() A(V, V) F(A(1, 2), A(3))\n"},
    {"named variable arguments, __COUNTER__, splices inside literals",
     "#define LOG(f, args...) log(f, ## args)\n#define U(p) CAT(p, __COUNTER__)\n"
     "LOG(1) LOG(1, 2, 3) int U(v), U(v); \"ab\\\ncd\" '\\\n\\\\'\n"},
    {"directives on the lines of a call's arguments are obeyed; what they skip is no argument",
     "#define F(x, y) [x|y]\n#define LOG(...) log(__VA_ARGS__)\nF(1,\n#if 0\n  ), (broken,\n#elif 1\n"
     "  #ifdef NOPE\n    bad\n  #else\n    good\n  #endif\n#endif\n)\nLOG(\"fmt\"\n#ifdef DEBUG\n    , dbg\n"
     "#else\n    , rel\n#endif\n#define INSIDE 5\n    , INSIDE)\nint line = __LINE__; INSIDE\n"},
    {"__VA_OPT__(content) is its content only where the call gives variable arguments",
     "#define F(a, ...) f(a __VA_OPT__(,) __VA_ARGS__)\n#define G(...) [__VA_OPT__(x __VA_ARGS__ y)]\n"
     "#define H(x, ...) __VA_OPT__(\"s(\" #x \")\") x\n#define E(...) __VA_OPT__(e)\n"
     "F(1) F(1,) F(1, 2, 3) G() G(a) G((b, c)) H(1) H(1, 2) [E()] [E(1)]\n"},
    {"\", ## __VA_ARGS__\" drops its comma only where the call gives no variable arguments",
     "#define L(f, ...) log(f, ## __VA_ARGS__)\n#define E(...) e(0, ##__VA_ARGS__)\nL(1) L(1, 2, 3) E() E(a, b)\n"},
};

TEST(WrenGcc, MacroReplacementAgreesWithTheHost)
{
    if (!host_has_gcc())
        GTEST_SKIP() << "no host C compiler";
    for (const host_case &c : host_cases) {
        // A fresh scratch directory for each case, so every run preprocesses exactly one t.c.
        scratch_dir d;
        d.write("t.c", std::string(cat_macros) + str_macros + c.source);
        wren_result ours = wren_run(d, "t.c");
        int host_status;
        // gcc reads the same t.c in the same directory, with no include path added.
        std::string host = command_output("cd '" + d.path + "' && " + host_pp + " t.c 2>/dev/null", host_status);
        ASSERT_EQ(host_status, 0) << c.what;
        EXPECT_EQ(ours.status, 0) << c.what;
        // The error output must be completely empty: any message, warnings included, fails the
        // case even when the tokens match.
        EXPECT_EQ(ours.err, "") << c.what;
        // The host output is added to the failure message so the expected text is visible next to
        // the mismatch.
        EXPECT_EQ(c_tokens(wren_tokens(ours.out)), c_tokens(host)) << c.what << "\n" << host;
    }
}

} // namespace
