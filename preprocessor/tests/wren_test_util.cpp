// Helpers of the wren tests (see wren_test.h), over the common runner
// (tool_run.h): they use only the host's C library and shell, never the
// program's own code.
#include "wren_test.h"
#include "tool_run.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

std::string wren_program()
{
    return std::string(ZEPH_BUILD_DIR) + "/bin/wren";
}

scratch_dir::scratch_dir() : path(tool_tempdir("wren_test_")) {}

// Folders a test made read-only go too.
scratch_dir::~scratch_dir()
{
    tool_shell("/", "chmod -R u+w '" + path + "' 2>/dev/null");
}

void scratch_dir::write(const std::string &name, const std::string &text) const
{
    std::string full = at(name);
    // Makes each parent directory of name below path, one prefix per '/' found after path's own
    // separator: "a/b/c.h" gives path/a, then path/a/b; mkdir failing on one that exists is
    // ignored.
    for (size_t i = path.size() + 1; (i = full.find('/', i)) != std::string::npos; i++)
        mkdir(full.substr(0, i).c_str(), 0777);
    tool_write(full, text);
}

std::string scratch_dir::read(const std::string &name) const
{
    return tool_read(at(name));
}

wren_result wren_run(const scratch_dir &dir, const std::string &args, const std::string &env)
{
    // args goes to the shell unquoted, so it splits into words, while the program path is
    // single-quoted.
    tool_result r = tool_shell(dir.path, env + " '" + wren_program() + "' " + args);
    return {r.status, r.out, r.err};
}

wren_result wren_text(const std::string &source, const std::string &args)
{
    scratch_dir d;
    d.write("t.c", source);
    return wren_run(d, args + " t.c");
}

std::vector<int> wren_numbers(const std::string &err)
{
    std::vector<int> out;
    std::istringstream in(err);
    std::string line;
    // Only lines made wholly of digits count, as the %n formats print them: "12" gives 12, while
    // "12: text" and empty lines are skipped.
    while (std::getline(in, line))
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            out.push_back(atoi(line.c_str()));
    return out;
}

wren_outcome wren_outcome_of(const std::string &source, const std::string &args)
{
    scratch_dir d;
    d.write("t.c", source);
    // Each %n format prints just a message's number on its own line of standard error, which
    // wren_numbers then collects.
    wren_result r = wren_run(d, "-E1 -W-9 " + args + " t.c",
                             "VRK_ERR_FORMAT=%n VRK_WARN_FORMAT=%n VRK_MSG_FORMAT=%n");
    return {r.status, wren_tokens(r.out), wren_numbers(r.err)};
}

std::vector<int> wren_text_numbers(const std::string &source, const std::string &args)
{
    return wren_outcome_of(source, args).numbers;
}

std::string wren_tokens(const std::string &text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        std::string sq;
        bool blank = false;
        for (char c : line) {
            if (c == ' ' || c == '\t' || c == '\r') {
                // blank is set only once text exists, so leading white space vanishes; a pending
                // blank is written only before a later character, so trailing white space vanishes
                // too ("  a \t b " gives "a b").
                blank = !sq.empty();
                continue;
            }
            if (blank)
                sq += ' ';
            blank = false;
            sq += c;
        }
        if (sq.empty() || (sq[0] == '#' && sq.size() > 2 && sq[1] == ' ' && isdigit((unsigned char)sq[2])))
            continue;
        out += sq + "\n";
    }
    return out;
}
