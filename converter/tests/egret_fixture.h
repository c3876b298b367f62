// Running egret in a folder of its own: input files written from texts,
// the exit status and everything it printed captured, outputs read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

// The tag a numbered message carries in the default formats.
inline std::string msg_tag(unsigned n) { return "(" + std::to_string(n) + ")"; }

// A damaged input: what was done to it, its bytes, the message it must give.
struct damage_case {
    const char *what;
    std::string bytes;
    unsigned message;
};

struct egret_result {
    int status;
    std::string out;   // standard output and standard error together
};

// While it lives, the functions a program calls from one place stay
// functions (KESTREL_INLINE_ONCE=0): for the tests of each function's own
// records.
struct calls_kept {
    calls_kept() { setenv("KESTREL_INLINE_ONCE", "0", 1); }
    ~calls_kept() { unsetenv("KESTREL_INLINE_ONCE"); }
};

class EgretTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override { dir = tool_tempdir("egret"); }

    void write(const std::string &name, const std::string &text) const { tool_write(dir + "/" + name, text); }
    std::string read(const std::string &name) const { return tool_read(dir + "/" + name); }
    bool exists(const std::string &name) const { return std::filesystem::exists(dir + "/" + name); }

    egret_result shell(const std::string &cmd) const
    {
        egret_result r;
        r.out = tool_run(dir, cmd, &r.status);
        return r;
    }

    egret_result egret(const std::string &args) const
    {
        return shell(std::string(ZEPH_BUILD_DIR) + "/bin/egret " + args);
    }

    // The small model of the golden-layout tests: one class, one segment
    // of 8 words (16 bytes of 0xAB), a global symbol _a at 4, and line 3 of
    // m.c at word 2 (m.obj, the module, has no symbols).
    void write_tiny() const
    {
        write("x.sym", "_a 4 0 CODE\n%segments\ncode 0 7 CODE 0\n%locals\nm.obj\nm.c\n3 2 0 CODE\n");
        ASSERT_EQ(shell("srec_cat -generate 0 0x10 -constant 0xAB -o x.hex -Intel").status, 0);
    }

    // Runs egret with `args` on `bytes` written as the file "bad" (no
    // out.hex left from before): message `number` is reported, never a
    // signal; `what` names the case in a failure.
    egret_result expect_message(const std::string &bytes, const std::string &args, unsigned number,
                                const std::string &what) const
    {
        write("bad", bytes);
        std::filesystem::remove(dir + "/out.hex");
        egret_result r = egret(args);
        EXPECT_NE(r.out.find(msg_tag(number)), std::string::npos) << what << "\n" << r.out;
        EXPECT_LT(r.status, 128) << what;
        return r;
    }

    // Each case refused by egret run with `args` on it: its message, a
    // failing status and no out.hex.
    void expect_refused(const std::vector<damage_case> &cases, const std::string &args) const
    {
        for (const damage_case &c : cases) {
            egret_result r = expect_message(c.bytes, args, c.message, c.what);
            EXPECT_NE(r.status, 0) << c.what;
            EXPECT_FALSE(exists("out.hex")) << c.what;
        }
    }

    // Cuts and flipped bytes of a good file, sampled (the egret fuzz targets
    // try damage at random), each written as "bad" and run through egret
    // with `read_args` and `dump_args`: never a signal, and a cut that loses
    // more than `slack` bytes at the end is never read as a whole file.
    void expect_damage_survived(const std::string &good, const std::string &read_args,
                                const std::string &dump_args, size_t slack = 0) const
    {
        const size_t step = good.size() / 20 + 1;
        for (size_t n = 0; n < good.size(); n += step) {
            write("bad", good.substr(0, n));
            egret_result r = egret(read_args);
            EXPECT_LT(r.status, 128) << "cut at " << n << "\n" << r.out;
            if (n + slack < good.size()) {
                EXPECT_NE(r.status, 0) << "cut at " << n << " read as whole\n" << r.out;
            }
            EXPECT_LT(egret(dump_args).status, 128) << "cut at " << n;
        }
        for (size_t i = step / 2; i < good.size(); i += step) {
            std::string flipped = good;
            flipped[i] = (char)(flipped[i] ^ 0x5A);
            write("bad", flipped);
            EXPECT_LT(egret(read_args).status, 128) << "byte " << i << " flipped";
            EXPECT_LT(egret(dump_args).status, 128) << "byte " << i << " flipped";
        }
    }
};


// Line records "line address ..." below a source file's name in a symbol file.
inline std::set<std::pair<unsigned, unsigned long>> sym_lines(const std::string &text, const std::string &file)
{
    std::set<std::pair<unsigned, unsigned long>> lines;
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        if (second.empty())
            current = first;
        else if (current == file && isdigit((unsigned char)first[0]))
            lines.insert({(unsigned)std::stoul(first), std::stoul(second, nullptr, 16)});
    }
    return lines;
}
