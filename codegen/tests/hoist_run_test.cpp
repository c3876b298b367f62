// A load of W that a bit test skipped with a goto, moved up before the
// test: programs whose ifs take a constant or a frame byte on one way,
// compiled by the installed chain and run in gpsim on both cores, their
// values checked against the host's, and the code checked for the moves.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const char *const HOIST_PROGRAM = R"(
unsigned char sum, xt[6], mins[6], prods[6], adds[6], kept_w[6];
const unsigned char in_a[6] = {1, 0x80, 0x7F, 0xFF, 0x56, 0x81};
const unsigned char in_b[6] = {0xFE, 9, 0x80, 0x14, 0xC3, 0x81};

/* a constant xor'd in on one way (movlw k; xorwf) */
void flips(void)
{
    unsigned char i, x;
    for (i = 0; i < 200; i++) {
        x = (unsigned char)(i * 7) ^ (i >> 2);
        sum += x;
        if (x & 1)
            sum ^= 0x5A;
    }
}

/* a constant stored on one way (movlw k; movwf) */
unsigned char xtime(unsigned char v)
{
    unsigned char r = 0;
    if (v & 0x80)
        r = 0x1B;
    return (unsigned char)(v << 1) ^ r;
}

/* the smaller of two: a frame byte's load on a test of the carry */
unsigned char smaller(unsigned char a, unsigned char b)
{
    unsigned char m = b;
    if (a < b)
        m = a;
    return m;
}

/* a frame byte added on one way */
unsigned char add_if(unsigned char a, unsigned char b)
{
    unsigned char t = a;
    if (b & 4)
        t += b;
    return t;
}

/* W given the constant is read after the if only through t */
unsigned char w_after(unsigned char a, unsigned char b)
{
    unsigned char t = 0;
    if (a & 2)
        t = 9;
    return t + b;
}

void main(void)
{
    unsigned char i;
    flips();
    for (i = 0; i < 6; i++) {
        xt[i] = xtime(in_a[i]);
        mins[i] = smaller(in_a[i], in_b[i]);
        prods[i] = in_a[i] * in_b[i];
        adds[i] = add_if(in_a[i], in_b[i]);
        kept_w[i] = w_after(in_a[i], in_b[i]);
    }
    FINISH();
}
)";

// The program compiled and run on the chip up to FINISH().
void run_to_finish(const char *chip, const char *program, c_run *r)
{
    *r = c_run_kept(chip, program);
    ASSERT_EQ(r->status, 0) << r->output;
    ASSERT_TRUE(r->finished) << r->log;
}

class HoistChips : public testing::TestWithParam<const char *> {};

TEST_P(HoistChips, LoadsMovedBeforeTheTestKeepTheValues)
{
    NEEDS_SIMULATOR();
    const char *chip = GetParam();
    c_run r;
    ASSERT_NO_FATAL_FAILURE(run_to_finish(chip, HOIST_PROGRAM, &r));
    // the host's values
    const uint8_t a[6] = {1, 0x80, 0x7F, 0xFF, 0x56, 0x81}, b[6] = {0xFE, 9, 0x80, 0x14, 0xC3, 0x81};
    uint8_t sum = 0;
    for (unsigned i = 0; i < 200; i++) {
        uint8_t x = (uint8_t)((uint8_t)(i * 7) ^ (i >> 2));
        sum = (uint8_t)(sum + x);
        if (x & 1)
            sum ^= 0x5A;
    }
    EXPECT_EQ(r.value("sum", 1), sum) << chip;
    for (unsigned i = 0; i < 6; i++) {
        uint8_t xt = (uint8_t)((uint8_t)(a[i] << 1) ^ (a[i] & 0x80 ? 0x1B : 0));
        uint8_t add = (uint8_t)(b[i] & 4 ? a[i] + b[i] : a[i]);
        uint8_t kept = (uint8_t)((a[i] & 2 ? 9 : 0) + b[i]);
        EXPECT_EQ(r.byte("xt", i), xt) << chip << " " << i;
        EXPECT_EQ(r.byte("mins", i), a[i] < b[i] ? a[i] : b[i]) << chip << " " << i;
        EXPECT_EQ(r.byte("prods", i), (uint8_t)(a[i] * b[i])) << chip << " " << i;
        EXPECT_EQ(r.byte("adds", i), add) << chip << " " << i;
        EXPECT_EQ(r.byte("kept_w", i), kept) << chip << " " << i;
    }
    // the constant is loaded before the test and no goto jumps over it
    c_program p;
    p.calls_kept = true;
    p.chip = chip;
    p.files.push_back({"main.c", HOIST_PROGRAM});
    std::string as = c_assembly(p);
    const struct {
        const char *function, *moved;
    } moves[] = {{"_flips", "movlw\t05Ah\n\tbtfsc\t"}, {"_xtime", "movlw\t01Bh\n\tbtfsc\t"}};
    for (const auto &m : moves) {
        std::string text = c_function_text(as, m.function);
        EXPECT_NE(text.find(m.moved), std::string::npos) << chip << " " << m.function << "\n" << text;
    }
}

// Members of structures reached through one pointer, FSR set again for
// each member from the pointer (made steps of FSR on the mid-range cores).
const char *const STEPS_PROGRAM = R"(
struct rec { unsigned char id; int value; unsigned long total; unsigned char flags; };
struct rec recs[3];
unsigned char sums[3];

void update(struct rec *s, int v)
{
    s->value = v;
    s->total += v;
    s->flags |= 1;
}

void bump(struct rec *s)
{
    s->id++;
    s->flags ^= 0x80;
    s->value -= 3;
}

unsigned char sum_of(struct rec *s)
{
    return s->id + s->flags + (unsigned char)s->value;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 3; i++) {
        recs[i].id = i;
        update(&recs[i], i * 100 - 50);
        update(&recs[i], i * 7);
        bump(&recs[i]);
        sums[i] = sum_of(&recs[i]);
    }
    FINISH();
}
)";

TEST_P(HoistChips, MembersThroughOnePointer)
{
    NEEDS_SIMULATOR();
    const char *chip = GetParam();
    c_run r;
    ASSERT_NO_FATAL_FAILURE(run_to_finish(chip, STEPS_PROGRAM, &r));
    for (unsigned i = 0; i < 3; i++) {
        // the host's values: id, value, total, flags at 0, 1, 3, 7
        uint8_t id = (uint8_t)(i + 1), flags = 0x81;
        int16_t value = (int16_t)(i * 7 - 3);
        uint32_t total = (uint32_t)(int32_t)(int16_t)(i * 100 - 50) + (uint32_t)(i * 7);
        uint8_t sum = (uint8_t)(id + flags + (uint8_t)value);
        unsigned at = i * 8;
        EXPECT_EQ(r.byte("recs", at), id) << chip << " " << i;
        EXPECT_EQ(r.byte("recs", at + 1) | r.byte("recs", at + 2) << 8, (uint16_t)value) << chip << " " << i;
        uint32_t got = 0;
        for (unsigned b = 0; b < 4; b++)
            got |= (uint32_t)r.byte("recs", at + 3 + b) << (8 * b);
        EXPECT_EQ(got, total) << chip << " " << i;
        EXPECT_EQ(r.byte("recs", at + 7), flags) << chip << " " << i;
        EXPECT_EQ(r.byte("sums", i), sum) << chip << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, HoistChips, testing::Values("16F877A", "16F628A", "16F505"));

} // namespace

namespace {

// Loops over arrays indexed by one byte: FSR set from the index plus each
// array's address, again for a second array or another element of the
// same one (made an addition to FSR, or steps, on the mid-range cores).
// The arrays may lie in other banks (and other halves, with IRP) by the
// qualifiers the options honour.
const char *const ARRAYS_PROGRAM = R"(
unsigned char a[N];
bank1 unsigned char b[N];
bank2 unsigned char c[N];
bank3 unsigned char d[N + 4];
unsigned char found, after, total, sum_up, sum_down, odd;

/* the index only addresses one array: FSR walks it on the mid-range cores */
void walks(void)
{
    unsigned char i;
    for (i = 2; i < N - 1; i++)
        sum_up += d[i + 3];
    for (i = N - 1; i != 0xFF; i--)
        sum_down ^= c[i] + 1;
    for (i = 1; i != N; i++) {
        if (b[i] & 1)
            odd++;
        else if (b[i] > 0xC0)
            break;
    }
}

void fill(void)
{
    unsigned char i;
    for (i = 0; i < N; i++)
        a[i] = (unsigned char)(i * 37 + 5);
}

/* two arrays: b from a, c from b in the other half of the banks */
void copies(void)
{
    unsigned char i;
    for (i = 0; i < N; i++)
        b[i] = a[i];
    for (i = 0; i < N; i++)
        c[i] = b[i] ^ 0x5A;
}

/* one element read and written, then its neighbours */
void neighbours(void)
{
    unsigned char i;
    for (i = 0; i < N - 1; i++) {
        a[i] += c[i];
        d[i + 4] = a[i + 1] - a[i];
        d[i] ^= b[N - 1 - i];
    }
}

/* a walk down that breaks out, the index read after the loop */
void search(unsigned char want)
{
    unsigned char i = N;
    while (i--) {
        if (c[i] == want)
            break;
        total += c[i];
    }
    found = i;
    for (i = 0; i < N + 4 && d[i] != 0x3C; i++)
        continue;
    after = i;
}

void main(void)
{
    fill();
    copies();
    neighbours();
    search(c[3]);
    walks();
    FINISH();
}
)";

TEST_P(HoistChips, ArrayWalks)
{
    NEEDS_SIMULATOR();
    const char *chip = GetParam();
    c_program p;
    p.chip = chip;
    p.calls_kept = true;   // (the walks are the test's functions: their texts are looked at)
    p.options = "--bankqual=request";
    // arrays of 16 bytes, 8 on the 16F505 (whose banks hold 16)
    const unsigned n = std::string(chip) == "16F505" ? 8 : 16;
    p.files = {{"main.c", "#define N " + std::to_string(n) + "\n" + ARRAYS_PROGRAM}};
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.finished) << r.log;
    // the host's values
    uint8_t a[16], b[16], c[16], d[20] = {0};
    for (unsigned i = 0; i < n; i++)
        a[i] = (uint8_t)(i * 37 + 5);
    for (unsigned i = 0; i < n; i++)
        b[i] = a[i];
    for (unsigned i = 0; i < n; i++)
        c[i] = b[i] ^ 0x5A;
    for (unsigned i = 0; i < n - 1; i++) {
        a[i] = (uint8_t)(a[i] + c[i]);
        d[i + 4] = (uint8_t)(a[i + 1] - a[i]);
        d[i] ^= b[n - 1 - i];
    }
    uint8_t want = c[3], total = 0, found = 0xFF, after = 0;
    for (unsigned i = n; i-- > 0;) {
        if (c[i] == want) {
            found = (uint8_t)i;
            break;
        }
        total = (uint8_t)(total + c[i]);
    }
    while (after < n + 4 && d[after] != 0x3C)
        after++;
    uint8_t sum_up = 0, sum_down = 0, odd = 0;
    for (unsigned i = 2; i < n - 1; i++)
        sum_up = (uint8_t)(sum_up + d[i + 3]);
    for (unsigned i = n; i-- > 0;)
        sum_down ^= (uint8_t)(c[i] + 1);
    for (unsigned i = 1; i != n; i++) {
        if (b[i] & 1)
            odd++;
        else if (b[i] > 0xC0)
            break;
    }
    EXPECT_EQ(r.byte("sum_up"), sum_up) << chip;
    EXPECT_EQ(r.byte("sum_down"), sum_down) << chip;
    EXPECT_EQ(r.byte("odd"), odd) << chip;
    for (unsigned i = 0; i < n; i++) {
        EXPECT_EQ(r.byte("a", i), a[i]) << chip << " a " << i;
        EXPECT_EQ(r.byte("b", i), b[i]) << chip << " b " << i;
        EXPECT_EQ(r.byte("c", i), c[i]) << chip << " c " << i;
    }
    for (unsigned i = 0; i < n + 4; i++)
        EXPECT_EQ(r.byte("d", i), d[i]) << chip << " d " << i;
    EXPECT_EQ(r.byte("found"), found) << chip;
    EXPECT_EQ(r.byte("after"), after) << chip;
    EXPECT_EQ(r.byte("total"), total) << chip;
    if (std::string(chip) == "16F877A") {
        // the arrays lie in four banks, and FSR goes from one to the next
        EXPECT_EQ(r.address("d") >> 7, 3) << r.output;
        std::string as = c_assembly(p);
        EXPECT_NE(c_function_text(as, "_copies").find("addwf\tfsr,f"), std::string::npos) << as;
        // each walk's index gone: FSR tested against the array's end
        std::string walks = c_function_text(as, "_walks");
        size_t tests = 0;
        for (size_t at = walks.find("xorwf\tfsr,w"); at != std::string::npos; at = walks.find("xorwf\tfsr,w", at + 1))
            tests++;
        EXPECT_EQ(tests, 3u) << walks;
    }
}

} // namespace
