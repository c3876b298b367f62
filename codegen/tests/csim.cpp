// C programs built by the installed driver and run in gpsim (see csim.h).
#include "csim.h"
#include "tool_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

std::string c_function_text(const std::string &as, const std::string &name)
{
    size_t from = as.find("\n" + name + ":\n");
    size_t to = as.find("function " + name + " ends", from);
    return from == std::string::npos || to == std::string::npos ? "" : as.substr(from, to - from);
}

std::string c_lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s;
}

std::vector<std::pair<unsigned, unsigned>> c_chip_ram(const std::string &chip)
{
    std::istringstream ini(tool_read(std::string(ZEPH_BUILD_DIR) + "/dat/zeph.ini"));
    std::vector<std::pair<unsigned, unsigned>> ram;
    bool in_chip = false;
    for (std::string line; std::getline(ini, line);) {
        if (!line.empty() && line[0] == '[')
            in_chip = line == "[" + chip + "]";
        else if (in_chip && line.rfind("RAMBANK=", 0) == 0) {
            std::istringstream ranges(line.substr(8));
            for (std::string r; std::getline(ranges, r, ',');) {
                size_t dash = r.find('-');
                ram.push_back({(unsigned)std::stoul(r.substr(0, dash), nullptr, 16),
                               (unsigned)std::stoul(r.substr(dash + 1), nullptr, 16)});
            }
        }
    }
    return ram;
}

// The chip header, the configuration word with the watchdog off (chips with
// two words take both), and the finish flag the simulator stops on.
std::string c_prelude(const std::string &chip, const std::string &flag_object, const std::string &flag)
{
    std::string header = tool_read(std::string(ZEPH_BUILD_DIR) + "/include/pic" + c_lower(chip) + ".h");
    bool two_words = header.find("define __CONFIG(x1, x2)") != std::string::npos;
    return "#include <zeph.h>\n"
           "__CONFIG(_WDT_OFF" + std::string(two_words ? ", 0x3FFF" : "") + ");\n"
           "volatile unsigned char " + flag_object + ";\n"
           "#define FINISH() do { " + flag + " = 1; for (;;) continue; } while (0)\n"
           "#line 1 \"main.c\"\n";
}

int c_run::byte(const std::string &c_name, unsigned offset) const
{
    long a = address(c_name);
    if (a < 0)
        return -1;
    auto it = ram.find((unsigned)a + offset);
    return it == ram.end() ? -1 : (int)it->second;
}

unsigned long c_run::value(const std::string &c_name, unsigned bytes) const
{
    unsigned long v = 0;
    for (unsigned k = 0; k < bytes; k++)   // a byte that is missing reads as 0xFF
        v |= (unsigned long)(byte(c_name, k) & 0xFF) << (8 * k);
    return v;
}

long c_run::address(const std::string &c_name) const
{
    auto it = symbols.find("_" + c_name);
    return it == symbols.end() ? -1 : (long)it->second;
}

// The chips whose oscillator value a programmer keeps in the last word of
// program memory get one, as on a real part: the start-up code calls it,
// and the simulator's memory holds none.
std::string c_calibration(const std::string &chip, const std::string &options)
{
    for (const char *calibrated : {"12F629", "12F675", "16F630", "16F676"})
        if (chip == calibrated && options.find("oscval") == std::string::npos)
            return " --runtime=+oscval:80";
    return "";
}

c_run c_compile(const c_program &p)
{
    c_run r;
    r.dir = tool_tempdir("kestrel_sim");
    for (size_t i = 0; i < p.files.size(); i++)
        tool_write(r.dir + "/" + p.files[i].first,
                   (i == 0 && p.prelude ? c_prelude(p.chip) : std::string()) + p.files[i].second);
    std::string cmd = std::string(ZEPH_BUILD_DIR) + "/bin/zeph --chip=" + p.chip + " --output=-mcof " + p.options +
                      c_calibration(p.chip, p.options);
    for (auto &f : p.files)
        cmd += " " + f.first;
    // the driver's temporary files go to the program's own folder
    cmd = "TEMP='" + r.dir + "' " + std::string(p.calls_kept ? "KESTREL_INLINE_ONCE=0 " : "") + cmd;
    r.output = tool_run(r.dir, cmd, &r.status);
    if (r.status == 0) {
        std::string stem = p.files.empty() ? "main" : p.files[0].first.substr(0, p.files[0].first.rfind('.'));
        r.symbols = tool_symbols(r.dir + "/" + stem + ".sym");
    }
    return r;
}

c_run c_compile_and_run(const c_program &p)
{
    c_run r = c_compile(p);
    auto done = r.symbols.find("_test_done");
    if (r.status != 0 || done == r.symbols.end())
        return r;
    if (!c_can_simulate(p.chip))
        return r;
    std::string stem = p.files[0].first.substr(0, p.files[0].first.rfind('.'));
    auto main_at = r.symbols.find("_main");
    std::string before;
    for (auto [first, last] : p.fill_ranges)
        for (unsigned a = first; a <= last; a++)
            before += "reg(" + std::to_string(a) + ") = " + std::to_string(p.fill) + "\n";
    // gpsim's log of reads: the instruction, then a line "Read: 0xVV from
    // NAME(0xADDR)" for each register it reads (through INDF too)
    std::map<unsigned, std::pair<std::string, unsigned>> watched;
    std::string logs = p.logged.empty() ? "" : "log on " + r.dir + "/reads.log\n";
    for (const auto &[name, bytes] : p.logged) {
        auto at = r.symbols.find("_" + name);
        for (unsigned i = 0; at != r.symbols.end() && i < bytes; i++) {
            // common memory through each bank's address on the mid-range
            // chips (gpsim logs a read under the address it was made
            // through). On the 12-bit cores gpsim logs no read of bank 0's
            // first 16 bytes made through another bank's address (FSR's
            // bank bits set): a test reads those through bank 0.
            unsigned a = at->second + i;
            std::vector<unsigned> ways = {a};
            if ((a & 0x7F) >= 0x70 && a < 0x200)
                ways = {a & 0x7F, (a & 0x7F) + 0x80, (a & 0x7F) + 0x100, (a & 0x7F) + 0x180};
            for (unsigned way : ways) {
                watched[way] = {name, i};
                char line[32];
                snprintf(line, sizeof line, "log r 0x%x\n", way);
                logs += line;
            }
        }
    }
    r.ram = tool_gpsim(r.dir, c_lower(p.chip), stem + ".hex", done->second, &r.log, p.cycles,
                       main_at == r.symbols.end() ? -1 : (long)main_at->second, before, logs);
    r.finished = r.ram.count(done->second) && r.ram[done->second] == 1;
    std::istringstream reads(p.logged.empty() ? std::string() : tool_read(r.dir + "/reads.log"));
    for (std::string line; std::getline(reads, line);) {
        size_t open = line.rfind("(0x");
        if (line.find("Read: ") == std::string::npos || open == std::string::npos)
            continue;
        auto w = watched.find((unsigned)std::stoul(line.substr(open + 1), nullptr, 16));
        if (w != watched.end())
            r.reads.push_back(w->second);
    }
    return r;
}

c_run c_run_text(const std::string &chip, const std::string &text)
{
    return c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}});
}

c_run c_run_kept(const std::string &chip, const std::string &text)
{
    return c_compile_and_run(c_program{.chip = chip, .files = {{"main.c", text}}, .calls_kept = true});
}

std::string c_assembly(c_program p)
{
    p.options += " -S";
    c_run r = c_compile(p);
    std::string stem = p.files[0].first.substr(0, p.files[0].first.rfind('.'));
    return r.status == 0 ? tool_read(r.dir + "/" + stem + ".as") : std::string();
}

// Looked up on PATH rather than started: every simulating test asks first,
// each in a process of its own.
bool c_can_simulate()
{
    static const bool found = [] {
        const char *path = std::getenv("PATH");
        std::string dirs = path ? path : "";
        for (size_t from = 0; from <= dirs.size();) {
            size_t to = dirs.find(':', from);
            if (to == std::string::npos)
                to = dirs.size();
            std::string dir = to > from ? dirs.substr(from, to - from) : ".";
            if (access((dir + "/gpsim").c_str(), X_OK) == 0)
                return true;
            from = to + 1;
        }
        return false;
    }();
    return found;
}

bool c_can_simulate(const std::string &chip)
{
    return c_can_simulate() && !tool_gpsim_processor(chip).empty();
}
