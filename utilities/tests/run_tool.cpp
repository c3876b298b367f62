// Harness of the utilities' tests (see run_tool.h).

#include "run_tool.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

// Gives each test its own folder under the current working folder, named "Suite.Test", so tests
// never see each other's files.
std::string scratch_dir()
{
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "." + t->name();
    // Parameterized test names hold '/', which would nest folders, so "P/S.t/0" becomes "P_S.t_0".
    for (char &c : name)
        if (c == '/')
            c = '_';
    std::filesystem::path dir = std::filesystem::current_path() / name;
    // Clears whatever an earlier run left, so the folder starts empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string read_file(const std::string &path)
{
    // Binary mode keeps bytes exactly; a file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool file_exists(const std::string &path)
{
    return std::filesystem::exists(path);
}

bool has_message(const tool_result &r, int n)
{
    // The closing ") " keeps n = 38 from matching "(380) ".
    return r.err.find("(" + std::to_string(n) + ") ") != std::string::npos;
}

tool_result run_tool(const std::string &dir, const char *program, const std::vector<std::string> &args,
                     const std::string &input)
{
    // without the caller's message formats
    std::vector<std::string> argv = {"/usr/bin/env",    "-u",
                                     "VRK_ERR_FORMAT",  "-u",
                                     "VRK_WARN_FORMAT", "-u",
                                     "VRK_MSG_FORMAT",  "-u",
                                     "VRK_ERR_FILE",    std::string(ZEPH_BUILD_DIR) + "/bin/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    return tool_exec(dir, argv, input);
}
