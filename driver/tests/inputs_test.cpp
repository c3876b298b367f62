// Every reader of the chain as a user runs it, given an input that cannot
// be read the way it reads: a device that never ends (/dev/zero, named
// through a link of the file's own name) to a program that takes the whole
// of an input (1911), and a FIFO fed once, or such a device, to a program
// that reads an input more than once (1910). Each ends at once with its
// numbered message and a failing status: none reads for ever, none grows
// without bound, none dies of a signal.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

void tool_exit(int) {}

namespace {

struct row {
    const char *program;
    const char *input;        // the name the refused input gets
    const char *feed;         // "zero": a link to /dev/zero; "fifo": a FIFO, fed the good text below once
    const char *args;         // {in} stands for the input
    unsigned message;
};

const char *const good_c = "int x;\n";

TEST(Readers, InputsThatCannotBeReadAreRefused)
{
    const std::string b = ZEPH_BUILD_DIR;
    const row rows[] = {
        {"linnet", "in.c", "zero", "{in} out.lst", 1911},
        {"wren", "in.c", "zero", "{in} out.pre", 1911},
        {"wren", "main.c", "zero-include", "main.c out.pre", 1911},
        {"plover", "in.pre", "zero", "-u {in} out.p1 out.str", 1911},
        {"osprey", "in.as", "zero", "--chip=16F877A -oout.obj {in}", 1911},
        {"siskin", "in.hex", "zero", "{in} -Oout.hex -logfile=out.hxl", 1911},
        {"tanager", "in.crf", "zero", "-oout.lst -hout {in}", 1911},
        {"heron", "in.obj", "zero", "-oout.obj {in}", 1910},
        {"heron", "in.obj", "fifo", "-oout.obj {in}", 1910},
        {"egret", "in.hex", "fifo", "-m -P16F877A,PIC14 {in} main.sym -ocod out", 1910},
        {"zeph", "in.c", "fifo", "--chip=16F877A {in}", 1910},
        {"zeph", "in.c", "zero", "--chip=16F877A {in}", 1910},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.program) + " " + r.feed);
        std::string dir = tool_tempdir("readers-");
        tool_write(dir + "/main.sym", "%segments\n%locals\n");
        std::string feed = r.feed;
        if (feed == "zero")
            std::filesystem::create_symlink("/dev/zero", dir + "/" + r.input);
        else if (feed == "zero-include")
            tool_write(dir + "/main.c", "#include \"/dev/zero\"\nint x;\n");
        std::string args = r.args;
        if (size_t at = args.find("{in}"); at != std::string::npos)
            args.replace(at, 4, r.input);
        std::string cmd = "timeout 60 " + b + "/bin/" + r.program + " " + args;
        if (feed == "fifo")
            cmd = "(mkfifo " + std::string(r.input) + " && { printf '" + good_c + "' > " + r.input + " & } && " + cmd +
                  "; s=$?; timeout 5 cat " + r.input + " >/dev/null; exit $s)";
        int status;
        std::string out = tool_run(dir, cmd, &status);
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find("(" + std::to_string(r.message) + ")"), std::string::npos) << out;
    }
}

} // namespace
