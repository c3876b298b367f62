// The generated start-up code, run: a C program built by the installed chain
// dirties its RAM and restarts through the start-up code, which must copy
// the initialised objects again, clear the uninitialised ones in every bank,
// common memory and bit objects, and leave the persistent ones untouched.
// gpsim runs the HEX file; the values come from its RAM dump at the symbol
// file's addresses, so nothing of our own output is compared with itself.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

struct StartUpCase {
    const char *chip;        // the driver's chip name
    const char *data;        // initialised objects: definitions
    const char *dirty_data;  // statements that overwrite them
    const char *check_data;  // name=value... of the initialised bytes
    const char *cleared;     // uninitialised objects: definitions
    const char *dirty_clear; // statements that make them non-zero
    const char *check_clear; // names of the bytes that must read 0
};

// Mid-range: six bytes of data (fetch-and-store pairs) or sixteen (the copy
// loop); bank 0 by clrf, a large bank 1 object by a loop in place, banks 2
// and 3, common memory and bits; common memory through the clear routine
// on a chip of two banks, whose IRP bit must stay clear (16F684). Baseline:
// the copy loop, bank 0 by clrf and bank 1 by a loop (12F509), and bits. (The programs jump back
// to start-up in assembly: every object is cleared.)
const StartUpCase cases[] = {
    {"16F877A", "unsigned int w = 0x1234;\nunsigned char d[4] = {0x11, 0x22, 0x33, 0x44};\n",
     "w = 0; d[0] = d[1] = d[2] = d[3] = 0;", "w=0x34 w+1=0x12 d=0x11 d+1=0x22 d+2=0x33 d+3=0x44",
     "unsigned char z0[3];\nbank1 unsigned char z1[40];\nbank2 unsigned char z2;\nbank3 unsigned char z3[2];\n"
     "near unsigned char zc;\nbit zb;\n",
     "z0[0] = z0[2] = 0x5A; z1[0] = z1[39] = 0x5A; z2 = 0x5A; z3[1] = 0x5A; zc = 0x5A; zb = 1;",
     "z0 z0+2 z1 z1+39 z2 z3+1 zc"},
    {"16F877A",
     "unsigned char t[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n",
     "t[0] = t[7] = t[15] = 0;", "t=1 t+7=8 t+15=16", "unsigned char z0;\nbank1 unsigned char z1;\n",
     "z0 = z1 = 0x5A;", "z0 z1"},
    {"16F684", "unsigned char t[2] = {0x17, 0x28};\n", "t[0] = t[1] = 0;", "t=0x17 t+1=0x28",
     "unsigned char z0[10];\nbank1 unsigned char z1[9];\nnear unsigned char zc[12];\n",
     "z0[9] = 0x5A; z1[8] = 0x5A; zc[0] = zc[11] = 0x5A;", "z0+9 z1+8 zc zc+11"},
    {"12F509", "unsigned char t[5] = {0x21, 0x32, 0x43, 0x54, 0x65};\n", "t[0] = t[4] = 0;", "t=0x21 t+4=0x65",
     "unsigned char z0[2];\nbank1 unsigned char z1[14];\nbit zb;\n", "z0[1] = 0x5A; z1[0] = z1[13] = 0x5A; zb = 1;",
     "z0+1 z1 z1+13"},
};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s;
}

// The program: on its first run it marks the persistent byte, dirties
// every object and jumps back to the start-up code with STATUS cleared as a
// reset leaves it (bank 0 selected); on the second it finishes.
std::string program(const StartUpCase &c)
{
    return std::string("#include <zeph.h>\n__CONFIG(_WDT_OFF);\nvolatile unsigned char test_done;\n"
                       "persistent unsigned char kept;\n") +
           c.data + c.cleared +
           "void main(void)\n{\n    if (kept != 0xA5) {\n        kept = 0xA5;\n        " + c.dirty_data +
           "\n        " + c.dirty_clear + "\n        asm(\"clrf 3\");\n        asm(\"ljmp start\");\n    }\n"
           "    test_done = 1;\n    for (;;)\n        continue;\n}\n";
}

// The address of "name" or "name+offset" among the link's symbols (C names
// take a leading underscore); -1 when missing.
long address_of(const std::map<std::string, unsigned> &syms, const std::string &item)
{
    size_t plus = item.find('+');
    auto it = syms.find("_" + item.substr(0, plus));
    if (it == syms.end())
        return -1;
    return (long)it->second + (plus == std::string::npos ? 0 : std::stol(item.substr(plus + 1)));
}

class StartUpRun : public testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpRun, CopiesDataClearsRamAndKeepsPersistentObjects)
{
    const StartUpCase &c = GetParam();
    std::string dir = tool_tempdir("zeph_startup_run");
    tool_write(dir + "/main.c", program(c));
    int st;
    std::string out = tool_run(dir, "TEMP='" + dir + "' " ZEPH_BUILD_DIR "/bin/zeph --chip=" + std::string(c.chip) +
                                        " --output=-mcof main.c", &st);
    ASSERT_EQ(st, 0) << out;
    std::map<std::string, unsigned> syms = tool_symbols(dir + "/main.sym");
    ASSERT_TRUE(syms.count("_test_done") && syms.count("_kept")) << out;
    std::string log;
    std::map<unsigned, unsigned> ram = tool_gpsim(dir, lower(c.chip), "main.hex", syms["_test_done"], &log);
    ASSERT_EQ(ram[syms["_test_done"]], 1u) << "the program did not finish:\n" << log;
    // persistent: untouched by the second start-up
    EXPECT_EQ(ram[syms["_kept"]], 0xA5u);
    // initialised: copied again over what the first run wrote
    std::istringstream data(c.check_data);
    for (std::string item; data >> item;) {
        size_t eq = item.find('=');
        long at = address_of(syms, item.substr(0, eq));
        ASSERT_GE(at, 0) << item;
        EXPECT_EQ(ram[(unsigned)at], std::stoul(item.substr(eq + 1), nullptr, 0)) << item;
    }
    // uninitialised: zero again
    std::istringstream cleared(c.check_clear);
    for (std::string item; cleared >> item;) {
        long at = address_of(syms, item);
        ASSERT_GE(at, 0) << item;
        EXPECT_EQ(ram[(unsigned)at], 0u) << item;
    }
    // a bit object's symbol is a bit address
    if (syms.count("_zb")) {
        unsigned bit = syms["_zb"];
        EXPECT_EQ((ram[bit / 8] >> (bit % 8)) & 1, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, StartUpRun, testing::ValuesIn(cases));

} // namespace
