// The terminal front end through setup, driven by piped scripts: the
// transcript of an install (Next waits for the agreement, Back from the
// folder page, Finish with Cancel disabled), the end of input and Cancel
// (status 1, nothing left), a removal chosen on the installed copy's
// Welcome page, a --subinstall copy beside a waiting wizard, the
// administrator check, and SIGTERM while files are being copied. Every run
// keeps the store, HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and TEMP inside
// the test's folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common.h"
#include "installer_build.h"
#include "tool_run.h"

namespace fs = std::filesystem;

// The common library's fatal reports end here; the test process has
// nothing to clean up.
void tool_exit(int) {}

static const std::string &setup_head()
{
    static const std::string bytes = tool_read(SETUP_PROGRAM);
    return bytes;
}

static const std::string licence_text = "Terms of the test licence.\nSecond line.\n";
static const std::string readme_text = "Read me.\n";
static const std::string wren_bytes = std::string("\x7f" "ELF", 4) + std::string(3000, 'w');
static const std::string ini_text = "[zeph]\nchip=16F877A\n";

// bin/wren and dat/zeph.ini, the licence and a readme as resources.
static std::string tty_installer()
{
    std::string m = signature_line(setup_head()) + "\n[Resources]\nLICENCE=licence.txt\t" +
                    std::to_string(licence_text.size()) + "\nREADME=readme.txt\t" + std::to_string(readme_text.size()) +
                    "\n[Variables]\nManufacturer=Vormak Software\nProduct=ZEPH\nEdition=pro\nVersion=9.60\n"
                    "PatchLevel=PL5\nDescription=Zeph test\n"
                    "[Features]\nFeature=Zeph\nbin/\nwren\t" +
                    std::to_string(wren_bytes.size()) + "\ndat/\nzeph.ini\t" + std::to_string(ini_text.size()) +
                    "\n[Components]\nComponent=Zeph\nRequired=yes\nZeph\n[Run]\n";
    return build_installer(setup_head(),
                           record(m) + record(licence_text) + record(readme_text) + record(wren_bytes) + record(ini_text))
        .bytes;
}

static const char RELEASE[] = "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60\\PL5";

struct place {
    std::string dir = tool_tempdir("setup-tty-");
    std::string tmp = dir + "/tmp";
    std::string run_dir = dir + "/run";
    std::string store = dir + "/registry";
    std::string target = dir + "/p";

    place()
    {
        fs::create_directories(tmp);
        fs::create_directories(run_dir);
        write_program(dir + "/setup", tty_installer());
    }
    std::string env() const
    {
        return "VRK_REGISTRY='" + store + "' HOME='" + dir + "' XDG_DATA_HOME='" + dir + "/xdg' TEMP='" + tmp +
               "' XDG_RUNTIME_DIR='" + run_dir + "' ";
    }
    // Runs the program with the script as its standard input.
    std::string run(const std::string &program, const std::string &args, const std::string &script,
                    int *status) const
    {
        tool_write(dir + "/script", script);
        return tool_run(dir, env() + program + " " + args + " < script", status);
    }
    // Every name below tmp: empty once a run has ended.
    std::vector<std::string> temp_left() const { return folder_entries(tmp); }
    // A child with pipes for its standard input and output.
    pid_t spawn(const std::vector<std::string> &args, int *in, int *out) const;
};

pid_t place::spawn(const std::vector<std::string> &args, int *in, int *out) const
{
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("VRK_REGISTRY", store.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
        setenv("TEMP", tmp.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", run_dir.c_str(), 1);
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1], null})
            close(fd);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    *in = to_child[1];
    *out = from_child[0];
    return pid;
}

// Reads the child's output until it holds text (or the output ends).
static bool read_until(int fd, std::string &seen, const std::string &text)
{
    char buf[4096];
    while (seen.find(text) == std::string::npos) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        seen.append(buf, static_cast<size_t>(n));
    }
    return true;
}

static void send(int fd, const std::string &text)
{
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

static bool release_key_exists()
{
    reg_value_t v = reg_read_string(4, RELEASE, "InstDir");
    free(v.data);
    return v.status == 0;
}

// The wizard walked by a piped script: the transcript shows each page, the
// commands read, Next refused until the agreement is ticked, Back from the
// folder page, the log of the work, and Finish with Back and Cancel
// disabled; the folder typed is relative to where setup started.
TEST(SetupTerminal, InstallByScript)
{
    place p;
    setenv("VRK_REGISTRY", p.store.c_str(), 1);
    int st;
    std::string out = p.run("./setup", "", "next\nnext\ntick 1\nnext\nback\nnext\npath p\nnext\nnext\nnext\n", &st);
    EXPECT_EQ(st, 0) << out;
    expect_in_order(out, {
                             "=== Welcome ===\nThis program will install\nZeph test version 9.60PL5.\n"
                             "Press Next to continue.\nButtons: < Back (disabled) | Next > | Cancel\n",
                             "> next\n",
                             "=== Licence ===\n  | Terms of the test licence.\n  | Second line.\n"
                             "  1 [ ] I accept the terms of the licence agreement\n"
                             "Buttons: < Back | Next > (disabled) | Cancel\n",
                             "> next\nNext > is disabled on this page\n",
                             "> tick 1\n",
                             "  1 [x] I accept the terms of the licence agreement\n"
                             "Buttons: < Back | Next > | Cancel\n",
                             "=== Installdir ===\nPlease choose the folder to install into",
                             "  1 Folder: ",
                             "Space required: ",
                             "> back\n\n=== Licence ===\n",
                             "  1 [x] I accept",
                             "=== Installdir ===",
                             "> path p\n",
                             "  1 Folder: p\n",
                             "=== Configuration ===",
                             // the payload brings the English messages alone
                             "  1 < English >  (1 English)",
                             "=== Copyfiles ===\nInstalling files and updating the registry\n",
                             "Buttons: < Back (disabled) | Next > (disabled) | Cancel\n",
                             "  Installing Zeph",
                             "      Creating folder " + p.target + "/bin\n",
                             "          Copying file " + p.target + "/bin/wren\n",
                             "Copying resources",
                             "=== Complete ===\nCongratulations!\nZeph test version 9.60PL5 has been successfully "
                             "installed\nButtons: < Back (disabled) | Finish | Cancel (disabled)\n",
                             "> next\n",
                         });
    EXPECT_EQ(tool_read(p.target + "/bin/wren"), wren_bytes);
    EXPECT_EQ(tool_read(p.target + "/dat/zeph.ini"), ini_text);
    EXPECT_TRUE(release_key_exists());
    EXPECT_EQ(p.temp_left(), std::vector<std::string>{});
}

// Unknown commands and numbers that name nothing are answered, not acted on.
TEST(SetupTerminal, BadCommandsAreExplained)
{
    place p;
    int st;
    std::string out = p.run("./setup", "", "jump\ntick 9\ntick x\nchoose 1 2\nhelp\n", &st);
    EXPECT_EQ(st, 1);
    expect_in_order(out, {"> jump\nUnknown command: jump\nCommands: next, back, cancel, tick N, path FOLDER, choose N K, "
                          "help\n",
                          "> tick 9\nNo control 9 here\n", "> tick x\nNo control x here\n",
                          "> choose 1 2\nNo control 1 here\n", "> help\nCommands:", "(end of input)\n"});
}

// The end of the input is Cancel before the work (status 1), and so is
// Cancel answered Yes; Cancel answered No goes on. Nothing is left behind.
TEST(SetupTerminal, EndOfInputAndCancelChangeNothing)
{
    const struct {
        const char *script;
        const char *shows;
    } rows[] = {
        {"", "(end of input)"},
        {"next\ntick 1\nnext\n", "=== Installdir ==="},
        {"cancel\ny\n", "[Cancel setup]\n  Setup is not complete;\n  are you sure you want to quit?\nYes or No? [y/n] y\n"},
        {"cancel\nn\nnext\n", "Yes or No? [y/n] n\n> next\n\n=== Licence ==="},
        {"cancel\n", "Yes or No? [y/n] (end of input)\n> (end of input)"},
    };
    for (const auto &r : rows) {
        place p;
        int st;
        std::string out = p.run("./setup", "--dir=p", r.script, &st);
        EXPECT_EQ(st, 1) << r.script << out;
        EXPECT_NE(out.find(r.shows), std::string::npos) << r.script << out;
        EXPECT_FALSE(fs::exists(p.target)) << r.script;
        EXPECT_FALSE(fs::exists(p.store)) << r.script;
        EXPECT_EQ(p.temp_left(), std::vector<std::string>{}) << r.script;
    }
}

// The installed copy offers repair and removal; removal is asked about
// once more, and then leaves nothing of the installation.
TEST(SetupTerminal, RemoveFromTheInstalledCopy)
{
    place p;
    setenv("VRK_REGISTRY", p.store.c_str(), 1);
    int st;
    std::string out = p.run("./setup", "'--I agree to the terms of the licence' --dir=p", "", &st);
    ASSERT_EQ(st, 0) << out;
    out = p.run(p.target + "/resources/setup", "", "next\ntick 2\nnext\nn\nnext\ny\nnext\n", &st);
    EXPECT_EQ(st, 0) << out;
    expect_in_order(out, {"=== Welcome ===\nThis program will repair or remove\nZeph test version 9.60PL5.\n",
                          "  1 ( ) Repair the installation\n  2 ( ) Remove the installation\n"
                          "Buttons: < Back (disabled) | Next > (disabled) | Cancel\n",
                          "> next\nNext > is disabled on this page\n", "  2 (*) Remove the installation\n",
                          "[Remove installation]\n  Are you sure you want to completely remove\n  Zeph test V9.60?\n",
                          "Yes or No? [y/n] n\n", "[Remove installation]", "Yes or No? [y/n] y\n",
                          "=== Copyfiles ===\nUninstalling files and updating the registry\n",
                          "Deleting file " + p.target + "/bin/wren",
                          "=== Complete ===\nZeph test V9.60PL5 has been successfully uninstalled.\n"});
    EXPECT_FALSE(fs::exists(p.target));
    EXPECT_FALSE(release_key_exists());
}

// A copy started with --subinstall while a wizard waits for input ends at
// once with status 0 and shows nothing; once the wizard has gone, a
// --subinstall copy runs its own wizard.
TEST(SetupTerminal, SubinstallBesideAWaitingWizard)
{
    place p;
    int in, out;
    pid_t pid = p.spawn({"./setup"}, &in, &out);
    ASSERT_GT(pid, 0);
    std::string seen;
    ASSERT_TRUE(read_until(out, seen, "> ")) << seen;
    int st;
    std::string second = p.run("./setup", "--subinstall", "", &st);
    EXPECT_EQ(st, 0) << second;
    EXPECT_EQ(second, "");
    close(in);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    second = p.run("./setup", "--subinstall", "", &st);
    EXPECT_EQ(st, 1);
    EXPECT_NE(second.find("=== Welcome ==="), std::string::npos) << second;
}

// The transcript's reader gone before the wizard starts (a pipe closed at
// its far end): the output fails, the run does not end by SIGPIPE between
// two files. The script's install completes and leaves no temporary files.
TEST(SetupTerminal, OutputPipeClosed)
{
    place p;
    setenv("VRK_REGISTRY", p.store.c_str(), 1);
    int in, out;
    pid_t pid = p.spawn({"./setup"}, &in, &out);
    ASSERT_GT(pid, 0);
    close(out);
    send(in, "next\ntick 1\nnext\npath p\nnext\nnext\nnext\n");
    close(in);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(tool_read(p.target + "/bin/wren"), wren_bytes);
    EXPECT_TRUE(release_key_exists());
    EXPECT_EQ(p.temp_left(), std::vector<std::string>{});
}

// The administrator check writes and deletes a value in the store: a
// store that cannot be written stops the run before any page.
TEST(SetupTerminal, AdministratorCheck)
{
    place p;
    tool_write(p.dir + "/file", "");
    int st;
    std::string out = tool_run(p.dir,
                               "VRK_REGISTRY='" + p.dir + "/file/registry' HOME='" + p.dir + "' TEMP='" + p.tmp +
                                   "' ./setup '--I agree to the terms of the licence' --dir=p </dev/null",
                               &st);
    EXPECT_EQ(st, 1);
    EXPECT_NE(out.find("Fatal error: This program requires Administrator privileges"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(p.target));
    EXPECT_EQ(p.temp_left(), std::vector<std::string>{});
}

// SIGTERM while files are being copied. The readme resource, extracted at
// start-up, is replaced by a FIFO while the wizard waits on its first
// page, so the run blocks copying it, after every feature file is in
// place; the signal then undoes the files and puts the store back, and
// the run ends by the signal.
TEST(SetupTerminal, SigtermDuringTheCopyUndoesTheRun)
{
    place p;
    const std::string before = "4\tSOFTWARE\\Other\n";
    tool_write(p.store, before);
    int in, out;
    pid_t pid = p.spawn({"./setup"}, &in, &out);
    ASSERT_GT(pid, 0);
    std::string seen;
    ASSERT_TRUE(read_until(out, seen, "=== Welcome ==="));
    std::vector<std::string> private_folder = p.temp_left();
    ASSERT_EQ(private_folder.size(), 1u);
    std::string readme = p.tmp + "/" + private_folder[0] + "/readme.txt";
    ASSERT_EQ(unlink(readme.c_str()), 0);
    ASSERT_EQ(mkfifo(readme.c_str(), 0600), 0);
    send(in, "next\ntick 1\nnext\npath p\nnext\nnext\n");
    ASSERT_TRUE(read_until(out, seen, "Copying file readme.txt")) << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(p.target + "/bin/wren"));
    kill(pid, SIGTERM);
    char buf[4096];
    while (read(out, buf, sizeof buf) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(in);
    close(out);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fs::exists(p.target));
    EXPECT_EQ(tool_read(p.store), before);
    EXPECT_EQ(p.temp_left(), std::vector<std::string>{});
}
