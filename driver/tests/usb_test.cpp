// The USB descriptor compiler: a description with two devices (one bare,
// one with a configuration, interfaces, endpoints, strings and a DFU
// function) compiled, its C built by the host's gcc against the installed
// vkusb.h with a small program that prints every descriptor the tables
// reach, against the descriptors worked out by hand from their layouts;
// every mistake of a description reported by number on its line; values
// checked against the fields that hold them.
#include "support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

const std::string golden_dir = std::string(ZEPH_SOURCE_DIR) + "/driver/tests/golden/";

class UsbCompiler : public ::testing::Test {
protected:
    void SetUp() override { messages_for_test(); }
    void TearDown() override
    {
        remove("usb_test.usb");
        remove("usb_test.c");
    }
    // Compiles `text`; the C output, or "(failed)".
    static std::string compile(const std::string &text)
    {
        tool_write("usb_test.usb", text);
        return compile_usb("usb_test.usb", "usb_test.c") ? tool_read("usb_test.c") : "(failed)";
    }
};

// Prints each descriptor a table reaches, as decimal bytes.
const char *const table_printer = R"(#include <stdio.h>
#include <vkusb.h>
extern USB_CONST USB_descriptor_table plain_table, demo_table;
static void bytes(const char *what, const unsigned char *p, unsigned n)
{
    printf("%s", what);
    for (unsigned i = 0; i < n; i++)
        printf(" %u", p[i]);
    printf("\n");
}
static void show(const char *name, const USB_descriptor_table *t)
{
    printf("%s: %u configurations, %u strings\n", name, t->conf_cnt, t->string_cnt);
    bytes("device", t->device, 18);
    for (unsigned i = 0; i < t->conf_cnt; i++)
        bytes("configuration", t->configurations[i], t->conf_sizes[i]);
    for (unsigned i = 0; i < t->string_cnt; i++)
        if (t->strings[i])
            bytes("string", t->strings[i], t->strings[i][0]);
        else
            printf("string none\n");
}
int main(void)
{
    show("plain", &plain_table);
    show("demo", &demo_table);
    return 0;
}
)";

// A string descriptor of ASCII text: its length, type 3, each character
// a little-endian UTF-16 unit.
std::string string_descriptor(const std::string &text)
{
    std::string out = "string " + std::to_string(2 + 2 * text.size()) + " 3";
    for (char c : text)
        out += " " + std::to_string((unsigned char)c) + " 0";
    return out + "\n";
}

TEST_F(UsbCompiler, DescriptionCompilesToTheDescriptors)
{
    ASSERT_TRUE(compile_usb((golden_dir + "demo.usb").c_str(), "usb_test.c"));
    EXPECT_TRUE(captured_lines.empty()) << captured_lines[0];
    tool_write("usb_print.c", table_printer);
    int status = std::system("gcc -Wall -Werror -Wno-unused-variable -idirafter " ZEPH_BUILD_DIR
                             "/include -x c usb_test.c -x c usb_print.c -o usb_print 2> usb_gcc.txt");
    ASSERT_EQ(0, status) << tool_read("usb_gcc.txt");
    std::system("./usb_print > usb_print.txt");
    std::string printed = tool_read("usb_print.txt");
    for (const char *f : {"usb_print.c", "usb_print", "usb_print.txt", "usb_gcc.txt"})
        remove(f);

    // "plain": what it does not give is 0; it has no serial of its own, so
    // string 1 is left for the program's (a null entry), and its
    // configuration (1) has no interface: attribute bit 7 (always set) and
    // bus powered, no wakeup.
    std::string want = "plain: 1 configurations, 2 strings\n"
                       "device 18 1 0 0 0 0 0 8 0 0 0 0 0 0 0 0 1 1\n"
                       "configuration 9 2 9 0 0 1 0 128 0\n"
                       "string 4 3 9 4\n"      // language 0409h, English (US)
                       "string none\n";
    // "demo": USB 2.00; vendor 04D8h, product 000Bh, release 0100h; the
    // strings numbered as first named (Acme 1 for both manufacturer and
    // product, Main 2, Data 3, DFU 4), the serial after them (5).
    // Configuration: 9 + two interfaces of 9, two endpoints of 7 and a DFU
    // function of 9 = 50 bytes; value 1, name 2; attributes 80h + self
    // powered 40h + wakeup 20h = E0h; 100 mA in units of 2 mA = 50.
    // Interface 0: two endpoints, class FFh/1/2, name 3; endpoint 1 in
    // (81h) bulk (2), 64 bytes, interval 0; endpoint 2 out (02h) interrupt
    // (3), 8 bytes, interval 10. Interface 1: no endpoint, class FEh/1/2,
    // name 4; its DFU function: length 9, type 21h, attributes will-detach
    // 8 + download 1 = 9, detach timeout 1000 = 03E8h, transfer size 64,
    // version 1.1 as (1 << 8) + 1.
    want += "demo: 1 configurations, 6 strings\n"
            "device 18 1 0 2 0 0 0 64 216 4 11 0 0 1 1 1 5 1\n"
            "configuration 9 2 50 0 2 1 2 224 50"
            " 9 4 0 0 2 255 1 2 3"
            " 7 5 129 2 64 0 0"
            " 7 5 2 3 8 0 10"
            " 9 4 1 0 0 254 1 2 4"
            " 9 33 9 232 3 64 0 1 1\n"
            "string 4 3 9 4\n" +
            string_descriptor("Acme") + string_descriptor("Main") + string_descriptor("Data") +
            string_descriptor("DFU") + string_descriptor("FILE0001");
    EXPECT_EQ(printed, want);
}

// Each mistake is reported with its number on its own line; the output is
// still written.
TEST_F(UsbCompiler, MistakesAreReportedOnTheirLines)
{
    struct Case {
        const char *line;  // put into an endpoint block of a small device
        unsigned message;
        const char *reason; // part of the message text
    } cases[] = {
        {"BOGUS=1", 1235, "unknown keyword BOGUS"},
        {"PACKETSIZE=2048", 1236, "must be <= 1024"},
        {"INTERVAL=300", 1236, "must be <= 255"},
        {"DIR=up", 1236, "expected \"in\" or \"out\""},
        {"TYPE=fast", 1236, "TYPE"},
        {"ENDENDPOINT\nCLASS=", 1236, "CLASS"},
        {"ENDENDPOINT\nENDPOINT=0", 1237, "endpoint 0 is pre-defined"},
        {"ENDENDPOINT\nENDINTERFACE\nPOWER=battery,100", 1236, "expected \"bus\" or \"self\""},
        {"ENDENDPOINT\nENDINTERFACE\nPOWER=bus", 1236, "expected current draw in mA > 0"},
        {"ENDENDPOINT\nENDINTERFACE\nPOWER=bus,600", 1236, "must be <= 510"},
        {"ENDENDPOINT\nENDINTERFACE\nWAKEUP=maybe", 1236, "expected \"yes\" or \"no\""},
        {"ENDENDPOINT\nDFU_FUNCTION\nTRANSFER=100", 1236, "TRANSFER"},
        {"ENDENDPOINT\nDFU_FUNCTION\nVERSION=x", 1236, "expected version number"},
    };
    for (const Case &c : cases) {
        messages_for_test();
        std::string text = "DEVICE d\nPACKETSIZE=64\nCONFIG\nINTERFACE\nENDPOINT=1\n" + std::string(c.line) + "\n";
        unsigned line = 6;
        for (const char *p = c.line; *p; p++)
            line += *p == '\n';
        std::string out = compile(text);
        EXPECT_NE("(failed)", out) << c.line;
        ASSERT_EQ(1u, captured_lines.size()) << c.line;
        EXPECT_TRUE(reported(c.message)) << c.line << ": " << captured_lines[0];
        EXPECT_NE(std::string::npos, captured_lines[0].find(c.reason)) << captured_lines[0];
        EXPECT_NE(std::string::npos, captured_lines[0].find("usb_test.usb: " + std::to_string(line) + ":"))
            << c.line << ": " << captured_lines[0];
    }
}

// Values are encoded as their fields need them.
TEST_F(UsbCompiler, ValuesFitTheirFields)
{
    // Half the current, rounded up; an out-of-range packet size keeps its
    // value (2048 = 0x0800).
    std::string out = compile("DEVICE d\nCONFIG\nPOWER=bus,99\nINTERFACE\nENDPOINT 3\nPACKETSIZE=2048\n");
    EXPECT_NE(std::string::npos, out.find("\t\t0x32,\t\t// power=100mA\n")) << out;
    EXPECT_NE(std::string::npos, out.find("\t\t\t\t0x00, 0x08,\t// Max packet size 2048\n")) << out;
    // Too much current is reported and capped at one byte.
    out = compile("DEVICE d\nCONFIG\nPOWER=self,600\n");
    EXPECT_TRUE(reported(1236));
    EXPECT_NE(std::string::npos, out.find("\t\t0xFF,\t\t// power=510mA\n")) << out;
    // Characters become UTF-16 code units: e-acute is 233, the euro sign
    // 0x20AC (172, 32); a byte that is no UTF-8 stands for itself.
    out = compile("DEVICE d\nPRODUCT=\xC3\xA9\xE2\x82\xAC\xFF\n");
    EXPECT_NE(std::string::npos, out.find("\t8, 3, 233, 0, 172, 32, 255, 0, \n")) << out;
    // A string longer than a descriptor can hold is reported and cut to 126
    // characters (length byte 254).
    messages_for_test();
    out = compile("DEVICE d\nPRODUCT=" + std::string(130, 'x') + "\n");
    EXPECT_TRUE(reported(1236));
    EXPECT_NE(std::string::npos, out.find("\t254, 3, 120, 0,")) << out;
    EXPECT_NE(std::string::npos, out.find("// sizeof table above should be 276\n")) << out;
}

// Keyword forms, comments and blank lines; a description that ends inside
// a block gives what was read.
TEST_F(UsbCompiler, LineFormsAndUnfinishedBlocks)
{
    std::string out = compile("  ; comment\n\n# another\nDEVICE d\nVID=0x4D8\nPID 0x4D9\r\nRELEASE = 0x4DA\n"
                              "MANUFACTURER = Widget\nCONFIG\nINTERFACE\n");
    EXPECT_TRUE(captured_lines.empty()) << captured_lines[0];
    EXPECT_NE(std::string::npos, out.find("// Vendor ID: 0x4D8/1240\n")) << out;
    EXPECT_NE(std::string::npos, out.find("// Product ID: 0x4D9/1241\n")) << out;
    EXPECT_NE(std::string::npos, out.find("// Product release: 0x4DA/1242\n")) << out;
    EXPECT_NE(std::string::npos, out.find("\t1,\t\t\t// manufacturer: \" Widget\"\n")) << out;
    EXPECT_NE(std::string::npos, out.find("\t\t// Interface 0\n")) << out;
    EXPECT_NE(std::string::npos, out.find("d_conf_sizes,\t1, 3,\n};\n")) << out;
}

TEST_F(UsbCompiler, FilesThatCannotBeOpenedOrWritten)
{
    EXPECT_FALSE(compile_usb("no_such.usb", "usb_test.c"));
    EXPECT_TRUE(reported(140));
    std::ofstream("usb_test.usb") << "DEVICE d\n";
    messages_for_test();
    EXPECT_FALSE(compile_usb("usb_test.usb", "/no/such/dir/out.c"));
    EXPECT_TRUE(reported(140));
    // The output never replaces the input.
    messages_for_test();
    EXPECT_FALSE(compile_usb("usb_test.usb", "usb_test.usb"));
    EXPECT_EQ("DEVICE d\n", tool_read("usb_test.usb"));
    // Nor is an output that cannot be written whole taken for a compiled one.
    messages_for_test();
    EXPECT_FALSE(compile_usb("usb_test.usb", "/dev/full"));
    EXPECT_TRUE(reported(1486));
}

} // namespace
