// Helpers that tests of every folder share, the one runner of programs:
// running an installed program (or a shell command) and capturing what it
// prints, finding its numbered messages, writing and reading fixture files,
// a folder for one test's files, running a HEX file in gpsim and reading the
// symbol file a link wrote. Programs run through the host's process calls,
// never through the library under test.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

inline void tool_write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string tool_read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What a program run left.
struct tool_result {
    int status;      // exit status; 128 + the signal's number when a signal ended it
    std::string out; // standard output
    std::string err; // standard error
};

// A file of its own in /tmp for one stream of a run.
inline std::string tool_stream_file()
{
    char name[] = "/tmp/tool_stream_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("cannot make a file in /tmp");
    close(fd);
    return name;
}

// Runs argv[0] (a path) with the arguments argv in folder `dir`, `input` on
// its standard input, standard output and error captured apart (through
// files in /tmp, so that the folder holds only what the program writes).
inline tool_result tool_exec(const std::string &dir, const std::vector<std::string> &argv,
                             const std::string &input = "")
{
    std::string in_path = tool_stream_file(), out_path = tool_stream_file(), err_path = tool_stream_file();
    tool_write(in_path, input);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    int rc = 0;
    if (pid < 0 || waitpid(pid, &rc, 0) < 0)
        return {-1, "", "cannot run " + argv[0]};
    tool_result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    r.out = tool_read(out_path);
    r.err = tool_read(err_path);
    for (const std::string &path : {in_path, out_path, err_path})
        std::remove(path.c_str());
    return r;
}

// Runs a shell command text in `dir` with `input` on its standard input.
inline tool_result tool_shell(const std::string &dir, const std::string &cmd, const std::string &input = "")
{
    return tool_exec(dir, {"/bin/sh", "-c", cmd}, input);
}

// Runs a shell command in `dir`, both output streams captured together.
inline std::string tool_run(const std::string &dir, const std::string &cmd, int *status)
{
    tool_result r = tool_shell(dir, cmd + " 2>&1");
    *status = r.status;
    return r.out;
}

// The folders tool_tempdir made for the running test. Several threads of one
// test may make them at once.
struct tool_tempdirs {
    std::mutex lock;
    std::vector<std::string> paths;
};

inline tool_tempdirs &tool_tempdirs_made()
{
    static tool_tempdirs made;
    return made;
}

// A fresh directory for one test's files. The test main removes it when the
// test ends (see tool_tempdirs_end), so no test needs to.
inline std::string tool_tempdir(const char *prefix)
{
    std::string dir = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(dir.data()))
        throw std::runtime_error("cannot make the folder " + dir);
    tool_tempdirs &made = tool_tempdirs_made();
    std::lock_guard<std::mutex> hold(made.lock);
    made.paths.push_back(dir);
    return dir;
}

// At the end of a test: removes the folders it made, or, when `keep` (the
// test failed), leaves them to be looked into and returns their names.
inline std::vector<std::string> tool_tempdirs_end(bool keep)
{
    tool_tempdirs &made = tool_tempdirs_made();
    std::lock_guard<std::mutex> hold(made.lock);
    std::vector<std::string> kept;
    for (const std::string &dir : made.paths) {
        std::error_code ignored;
        if (!keep)
            std::filesystem::remove_all(dir, ignored);
        else if (std::filesystem::exists(dir, ignored))
            kept.push_back(dir);
    }
    made.paths.clear();
    return kept;
}

// A folder of its own for one test (tool_tempdir), with the names of the
// files in it.
struct tool_workdir {
    std::string path = tool_tempdir("zeph_work");
    std::string at(const std::string &name) const { return path + "/" + name; }
};

// ---------------------------------------------------------------------------
// the installed programs
// ---------------------------------------------------------------------------
inline std::string tool_program_path(const std::string &program)
{
    return std::string(ZEPH_BUILD_DIR) + "/bin/" + program;
}

// The message-format variables of the caller's environment go: a program
// run by a test gives its messages in their default formats.
inline const std::vector<std::string> &tool_default_formats()
{
    static const std::vector<std::string> env = {"/usr/bin/env",   "-u", "VRK_ERR_FORMAT", "-u",
                                                 "VRK_WARN_FORMAT", "-u", "VRK_MSG_FORMAT", "-u",
                                                 "VRK_ERR_FILE"};
    return env;
}

// Runs the installed `program` in `dir` with the arguments `args` and
// `input` on its standard input.
inline tool_result tool_program(const std::string &dir, const std::string &program,
                                const std::vector<std::string> &args, const std::string &input = "")
{
    std::vector<std::string> argv = tool_default_formats();
    argv.push_back(tool_program_path(program));
    argv.insert(argv.end(), args.begin(), args.end());
    return tool_exec(dir, argv, input);
}

// The same with the arguments as one shell text (quoting, patterns).
inline tool_result tool_program_shell(const std::string &dir, const std::string &program, const std::string &args,
                                      const std::string &input = "")
{
    std::string cmd = "exec";
    for (const std::string &word : tool_default_formats())
        cmd += " " + word;
    return tool_shell(dir, cmd + " '" + tool_program_path(program) + "' " + args, input);
}

// How many times the messages of a run name number n, as "(n)".
inline unsigned tool_count_reported(const tool_result &r, unsigned n)
{
    std::string key = "(" + std::to_string(n) + ")";
    unsigned count = 0;
    for (size_t at = r.err.find(key); at != std::string::npos; at = r.err.find(key, at + 1))
        count++;
    return count;
}

inline bool tool_reported(const tool_result &r, unsigned n) { return tool_count_reported(r, n) != 0; }

// The processors gpsim simulates, by its names ("pic16f877a"), asked once.
inline const std::set<std::string> &tool_gpsim_processors()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> found;
        std::string dir = tool_tempdir("zeph_gpsim");
        tool_write(dir + "/list.stc", "processor list\nquit\n");
        int st;
        std::istringstream out(tool_run(dir, "gpsim -i -S disable -I '" + dir + "/list.stc' </dev/null", &st));
        for (std::string word; out >> word;)
            if (word.rfind("pic", 0) == 0)
                found.insert(word);
        std::filesystem::remove_all(dir);
        return found;
    }();
    return names;
}

// The processor gpsim runs a chip's programs on, by its name without "pic"
// ("16f84" for "16F84A"): the chip's own, or a twin's where gpsim has none
// of its own and the twin has the chip's core, memory and configuration
// word. "" where gpsim simulates neither, and then why in *why.
//
// gpsim has no 10F206. Its twin is the 10F202 (512 words, RAM at 08h-1Fh,
// the same configuration word and calibration word at the top), which
// lacks only the comparator's register at 07h: a program that touches it
// stops there as at any missing register, and is not taken for a finished
// one. The 10F204 is no twin of it: it has half the program memory, its
// reset vector at FFh and no RAM at 08h-0Fh, where the 10F206's programs
// keep objects (their first write there stops the run).
inline std::string tool_gpsim_processor(const std::string &chip, std::string *why = nullptr)
{
    std::string name;
    for (char c : chip)
        name += (char)std::tolower((unsigned char)c);
    static const std::pair<const char *, const char *> twins[] = {{"16f84a", "16f84"}, {"10f206", "10f202"}};
    for (const auto &[of, twin] : twins)
        if (name == of)
            name = twin;
    // listed, but "SetProcessorByType FIXME" where one is made
    static const char *const unmade[] = {"16cr83", "16cr84"};
    for (const char *u : unmade)
        if (name == u) {
            if (why)
                *why = "gpsim lists the " + chip + " but cannot make one";
            return "";
        }
    if (tool_gpsim_processors().count("pic" + name))
        return name;
    if (why)
        *why = "gpsim does not simulate the " + chip;
    return "";
}

// gpsim's models of the 16F913-917 read the watchdog's enable from bit 2
// of the configuration word, where the parts keep it in bit 3 (and keep an
// oscillator bit in bit 2): a program that turns the watchdog off is reset
// by it after some 90000 cycles. For them, the script's line that gives the
// model the HEX file's word with bit 2 as bit 3 says; "" for other models.
inline std::string tool_gpsim_watchdog(const std::string &processor, const std::string &hex)
{
    static const char *const misread[] = {"16f913", "16f914", "16f916", "16f917"};
    bool found = false;
    for (const char *m : misread)
        found |= processor == m;
    // the word at 2007h: bytes at 400Eh, a record ":02400E00llhh.."
    size_t at = hex.find(":02400E00");
    if (!found || at == std::string::npos || hex.size() < at + 13)
        return "";
    unsigned word = (unsigned)std::stoul(hex.substr(at + 11, 2) + hex.substr(at + 9, 2), nullptr, 16);
    if (word & 8)
        return "";
    std::ostringstream line;
    line << "p" << processor << ".CONFIG = 0x" << std::hex << (word & ~4u) << "\n";
    return line.str();
}

// Runs `hex` in gpsim as chip `chip` (gpsim's processor for it, see
// tool_gpsim_processor; none: an empty dump, and why in the log) until
// the program writes 1 to register `done`, or `cycles` cycles pass; returns
// the register dump as address -> byte, and what gpsim printed in `log`.
// With `start` (a program address, main's), the writes are watched only
// from there: the start-up code may use `done`'s byte as scratch before it
// clears it. `before` holds commands run first (setting registers; no
// breakpoint, which would take the number main's break is cleared by),
// `from_start` commands run once the program reaches `start` (or first,
// without one): logs of register accesses, say.
inline std::map<unsigned, unsigned> tool_gpsim(const std::string &dir, const std::string &chip,
                                               const std::string &hex, unsigned done, std::string *log,
                                               unsigned long cycles = 100000, long start = -1,
                                               const std::string &before = "", const std::string &from_start = "")
{
    std::string processor = tool_gpsim_processor(chip, log);
    if (processor.empty())
        return {};
    std::ostringstream script;
    script << tool_gpsim_watchdog(processor, tool_read(dir + "/" + hex)) << before;
    if (start >= 0)   // (main's break, number 1, cleared: a restart runs on; a second bound)
        script << "break c " << cycles << "\nbreak e 0x" << std::hex << start << std::dec << "\nrun\nclear 1\nbreak c "
               << 2 * cycles << "\n";
    script << from_start;
    script << std::hex << "break w 0x" << done << ", (reg(0x" << done << ") == 1)\n";
    // the top 16 bytes of each bank are one memory on the mid-range chips:
    // a write through another bank's address stops the run too (gpsim
    // refuses the addresses a smaller chip lacks, and runs on)
    if ((done & 0x7F) >= 0x70 && done < 0x200)
        for (unsigned other = done & 0x7F; other < 0x200; other += 0x80)
            if (other != done)
                script << "break w 0x" << other << ", (reg(0x" << done << ") == 1)\n";
    // the 12-bit cores: the first 16 addresses of every bank of 32 are bank
    // 0's (a write through them stops the run too; on other chips the
    // condition still waits for the byte itself)
    if (done < 0x10)
        for (unsigned other = done + 0x20; other < 0x80; other += 0x20)
            script << "break w 0x" << other << ", (reg(0x" << done << ") == 1)\n";
    if (start < 0)
        script << std::dec << "break c " << cycles << "\n";
    script << "run\ndump\nquit\n";
    tool_write(dir + "/run.stc", script.str());
    int st;
    *log = tool_run(dir, "gpsim -i -S disable -p p" + processor + " -I '" + dir + "/run.stc' " + hex, &st);
    std::map<unsigned, unsigned> ram;
    std::istringstream in(*log);
    std::string line;
    while (std::getline(in, line)) {
        // rows of the dump: "0020:  12 00 ..."
        if (line.size() < 8 || line[4] != ':')
            continue;
        unsigned base = std::stoul(line.substr(0, 4), nullptr, 16);
        std::istringstream bytes(line.substr(5));
        std::string b;
        for (unsigned i = 0; i < 16 && (bytes >> b) && b.size() == 2; i++)
            if (b != "--")
                ram[base + i] = std::stoul(b, nullptr, 16);
    }
    return ram;
}

// The global symbols of a symbol file (the lines before its first section).
inline std::map<std::string, unsigned> tool_symbols(const std::string &path)
{
    std::map<std::string, unsigned> out;
    std::istringstream in(tool_read(path));
    std::string line, name, value;
    while (std::getline(in, line) && line[0] != '%') {
        std::istringstream w(line);
        if (w >> name >> value)
            out[name] = std::stoul(value, nullptr, 16);
    }
    return out;
}
