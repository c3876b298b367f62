// Products of a variable by a constant made fewer, compiled by the
// installed chain and run in gpsim: loop counters whose products live in
// running values (exact where the loop's tests bound the counter, modulo
// the product's width where they do not, none where a byte counter would
// wrap inside a wider product), elements of an array of structures an
// index reaches several times a pass, a product read again in a straight
// run. The host works out every value by the same loops; the program with
// the products made fewer is smaller than the one without.
#include "csim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

void tool_exit(int) {}

namespace {

const char *const program = R"(
int data[12];
struct sensor { unsigned char id; int value; unsigned char flags[4]; } sensors[8];
unsigned int sum, r[3], stepped[6];
unsigned char wsum, bytes[10];
long lsum;
int signed_sum;
void fill(unsigned char lo, unsigned int x, int ilo)
{
    unsigned char i, j, m;
    int k;
    signed char s;
    for (i = 0; i < 12; i++)
        data[i] = i * 13 + 1;
    for (i = 0; i < 8; i++) {
        sensors[i].id = i + 40;
        sensors[i].value = sensors[i].id * 3;
        sensors[i].flags[3] = i ^ 0x5A;
    }
    sum = 0;
    for (i = 10; i != 0; i--)
        sum += (unsigned int)i * 300u;
    j = 250;
    m = 20;
    wsum = 0;
    do {
        wsum += j * 7;
        j += 3;
    } while (--m);
    j = 200;
    m = 5;
    do {
        stepped[m] = j * 100;
        j += 30;
    } while (--m);
    for (k = ilo; k < 5; k++)
        lsum += (long)k * 100000L;
    signed_sum = 0;
    for (s = -50; s < 60; s += 11)
        signed_sum += s * 9 - 3;
    for (i = lo; i < 10; i += 3)
        bytes[i] = i * 5 + 2;
    r[0] = x * 13 + 1;
    r[1] = x * 13;
    r[2] = (x * 13) >> 1;
}
void main(void)
{
    lsum = 7;
    fill(1, 5041, -3);
    FINISH();
}
)";

// The words of the program space the link used, from the driver's summary.
long program_words(const std::string &output)
{
    size_t at = output.find("Program space");
    size_t open = at == std::string::npos ? at : output.find('(', at);
    return open == std::string::npos ? -1 : strtol(output.c_str() + open + 1, nullptr, 10);
}

TEST(Products, LoopCountersAndStraightRunsKeepTheirValues)
{
    NEEDS_SIMULATOR();
    for (const char *chip : {"16F877A", "16F628A"}) {
        c_program p;
        p.chip = chip;
        p.files.push_back({"main.c", program});
        c_run run = c_compile_and_run(p);
        ASSERT_EQ(run.status, 0) << chip << run.output;
        ASSERT_TRUE(run.finished) << chip << run.log;
        for (unsigned i = 0; i < 12; i++) {
            unsigned v = (unsigned)run.byte("data", 2 * i) | (unsigned)run.byte("data", 2 * i + 1) << 8;
            EXPECT_EQ(v, i * 13 + 1) << chip << " data[" << i << "]";
        }
        for (unsigned i = 0; i < 8; i++) {
            unsigned at = 7 * i;
            EXPECT_EQ(run.byte("sensors", at), (int)(i + 40)) << chip << " sensors[" << i << "].id";
            unsigned v = (unsigned)run.byte("sensors", at + 1) | (unsigned)run.byte("sensors", at + 2) << 8;
            EXPECT_EQ(v, (i + 40) * 3) << chip << " sensors[" << i << "].value";
            EXPECT_EQ(run.byte("sensors", at + 6), (int)(i ^ 0x5A)) << chip << " sensors[" << i << "].flags[3]";
        }
        unsigned sum = 0;
        for (unsigned i = 10; i != 0; i--)
            sum += i * 300;
        EXPECT_EQ(run.value("sum", 2), sum & 0xFFFF) << chip;
        uint8_t w = 0, j = 250;
        for (int m = 20; m; m--, j = (uint8_t)(j + 3))
            w = (uint8_t)(w + j * 7);
        EXPECT_EQ(run.byte("wsum"), w) << chip;
        j = 200;
        for (unsigned m = 5; m; m--, j = (uint8_t)(j + 30))   // j passes 255: 200, 230, 4, 34, 64
            EXPECT_EQ((unsigned)run.byte("stepped", 2 * m) | (unsigned)run.byte("stepped", 2 * m + 1) << 8,
                      (unsigned)(j * 100) & 0xFFFF)
                << chip << " stepped[" << m << "]";
        long l = 7;
        for (long k = -3; k < 5; k++)
            l += k * 100000L;
        EXPECT_EQ((int32_t)run.value("lsum", 4), l) << chip;
        int s16 = 0;
        for (int s = -50; s < 60; s += 11)
            s16 += s * 9 - 3;
        EXPECT_EQ((int16_t)run.value("signed_sum", 2), s16) << chip;
        for (unsigned i = 0; i < 10; i++)
            EXPECT_EQ(run.byte("bytes", i), i >= 1 && (i - 1) % 3 == 0 ? (int)(i * 5 + 2) : 0) << chip << " " << i;
        unsigned x = 5041 * 13 & 0xFFFF;
        EXPECT_EQ(run.value("r", 2), (x + 1) & 0xFFFF) << chip;
        EXPECT_EQ((unsigned)run.byte("r", 2) | (unsigned)run.byte("r", 3) << 8, x) << chip;
        EXPECT_EQ((unsigned)run.byte("r", 4) | (unsigned)run.byte("r", 5) << 8, x >> 1) << chip;
    }
}

// The products made fewer take fewer words than the program made without
// that pass.
TEST(Products, FewerWordsThanWithoutThem)
{
    NEEDS_SIMULATOR();
    c_program p;
    p.files.push_back({"main.c", program});
    c_run with = c_compile(p);
    setenv("KESTREL_TRACK_PASSES", "0x1FF", 1);   // every pass but the products'
    c_run without = c_compile(p);
    unsetenv("KESTREL_TRACK_PASSES");
    ASSERT_EQ(with.status, 0) << with.output;
    ASSERT_EQ(without.status, 0) << without.output;
    EXPECT_LT(program_words(with.output) + 40, program_words(without.output))
        << program_words(with.output) << " against " << program_words(without.output);
}

} // namespace
