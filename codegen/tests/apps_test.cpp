// Firmware programs as an outside user writes them (tests/apps/*.c), each
// compiled for the chips its `//chips` line names and run in gpsim (RAM
// holding 0xA5 at power-up, as a part may leave it: a clear start-up
// needs and drops shows); the
// globals its `//check` line names must hold the bytes of its `//= name`
// lines, which the host's compiler worked out from the same text
// (tests/apps/expect.py). A `//options` line gives the driver further options
// (a clock frequency for the delays, say). The lines themselves are worked
// out again by the host for every program it can run (not `//host none`),
// so that a program changed without them fails here, not in gpsim alone.
#include "csim.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

void tool_exit(int) {}

namespace {

struct app_case {
    std::string file;
    std::string chip;
};

struct expected {
    std::string name;
    std::vector<unsigned> bytes;   // in memory order
};

std::string apps_dir()
{
    return std::string(ZEPH_SOURCE_DIR) + "/codegen/tests/apps";
}

// The words after `prefix` on the line that starts with it.
std::vector<std::string> words_after(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) {
            std::istringstream w(line.substr(prefix.size()));
            for (std::string s; w >> s;)
                out.push_back(s);
            break;
        }
    return out;
}

std::vector<expected> expectations(const std::string &text)
{
    std::vector<expected> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("//= ", 0) != 0)
            continue;
        std::istringstream w(line.substr(4));
        expected e;
        w >> e.name;
        for (std::string b; w >> b;)
            e.bytes.push_back(std::stoul(b, nullptr, 16));
        out.push_back(e);
    }
    return out;
}

std::vector<app_case> app_cases()
{
    std::vector<std::string> files;
    for (auto &entry : std::filesystem::directory_iterator(apps_dir()))
        if (entry.path().extension() == ".c")
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<app_case> out;
    for (auto &f : files)
        for (auto &chip : words_after(tool_read(apps_dir() + "/" + f), "//chips "))
            out.push_back({f, chip});
    return out;
}

void PrintTo(const app_case &c, std::ostream *os)
{
    *os << c.file << " on " << c.chip;
}

class FirmwareApps : public testing::TestWithParam<app_case> {};

TEST_P(FirmwareApps, ComputesWhatTheHostComputes)
{
    NEEDS_SIMULATOR();
    const app_case &c = GetParam();
    std::string text = tool_read(apps_dir() + "/" + c.file);
    std::vector<std::string> checked = words_after(text, "//check ");
    std::vector<expected> want = expectations(text);
    ASSERT_EQ(want.size(), checked.size()) << c.file << ": run expect.py after changing the program";
    c_program p;
    p.chip = c.chip;
    p.cycles = 20000000;
    p.fill_ranges = c_chip_ram(c.chip);   // (power-up's RAM: what start-up leaves uncleared must not matter)
    for (const std::string &o : words_after(text, "//options "))
        p.options += " " + o;
    p.files.push_back({"main.c", text});
    c_run r = c_compile_and_run(p);
    ASSERT_EQ(r.status, 0) << c.file << " on " << c.chip << "\n" << r.output;
    ASSERT_TRUE(r.finished) << c.file << " on " << c.chip << "\n" << r.log;
    for (const expected &e : want) {
        ASSERT_GE(r.address(e.name), 0) << e.name;
        std::ostringstream got, host;
        for (size_t k = 0; k < e.bytes.size(); k++) {
            got << ' ' << std::hex << r.byte(e.name, (unsigned)k);
            host << ' ' << std::hex << e.bytes[k];
        }
        EXPECT_EQ(got.str(), host.str()) << c.file << " on " << c.chip << ": " << e.name;
    }
}

// A test's name: the program's file name without ".c", then `suffix`,
// letters and digits kept.
std::string program_name(const std::string &file, const std::string &suffix)
{
    std::string n = file.substr(0, file.rfind('.')) + suffix;
    for (char &ch : n)
        if (!isalnum((unsigned char)ch))
            ch = '_';
    return n;
}

std::string case_name(const testing::TestParamInfo<app_case> &info)
{
    return program_name(info.param.file, "_" + info.param.chip);
}

}   // namespace

INSTANTIATE_TEST_SUITE_P(Programs, FirmwareApps, testing::ValuesIn(app_cases()), case_name);

namespace {

// The programs the host runs: all but those marked `//host none`, whose
// lines are worked out by hand (as each says).
std::vector<std::string> host_programs()
{
    std::vector<std::string> out;
    for (const app_case &c : app_cases())
        if ((out.empty() || out.back() != c.file) &&
            tool_read(apps_dir() + "/" + c.file).find("\n//host none\n") == std::string::npos)
            out.push_back(c.file);
    return out;
}

class FirmwareAppsOnTheHost : public testing::TestWithParam<std::string> {};

TEST_P(FirmwareAppsOnTheHost, ExpectedLinesAreTheHostsResults)
{
    std::string file = apps_dir() + "/" + GetParam();
    std::string lines;
    std::istringstream text(tool_read(file));
    for (std::string line; std::getline(text, line);)
        if (line.rfind("//= ", 0) == 0)
            lines += line + "\n";
    int st;
    std::string host = tool_run(apps_dir(), "python3 expect.py --print '" + file + "'", &st);
    ASSERT_EQ(st, 0) << host;
    EXPECT_EQ(lines, host) << GetParam() << ": the host computes other values (expect.py)";
}

std::string file_case_name(const testing::TestParamInfo<std::string> &info)
{
    return program_name(info.param, "");
}

}   // namespace

INSTANTIATE_TEST_SUITE_P(Programs, FirmwareAppsOnTheHost, testing::ValuesIn(host_programs()), file_case_name);
