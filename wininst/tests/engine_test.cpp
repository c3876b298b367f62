// Installing, repairing and removing, end to end: small installers built
// here behind setup, run headless with the registry store, HOME,
// XDG_DATA_HOME and TEMP inside the test's folder. Faults: a file size
// limit, a symbolic link where a folder goes, removal of paths outside the
// installation. (SIGTERM during the copy is tested through the terminal
// front end, tty_test.cpp.)
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common.h"
#include "installer_build.h"
#include "tool_run.h"

namespace fs = std::filesystem;

// The root of every key here.
static const int HKLM = 4;

// The common library's fatal reports end here; the test process has
// nothing to clean up.
void tool_exit(int) {}

static const std::string &setup_head()
{
    static const std::string bytes = tool_read(SETUP_PROGRAM);
    return bytes;
}

static const char RELEASE[] = "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60\\PL5";
static const char PRODUCT[] = "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60";
static const char UNINSTALL[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZEPH 9.60PL5";
static const char APP_PATH[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zeph";

static const std::string wren_bytes = std::string("\x7f" "ELF", 4) + std::string(3000, 'w');
static const std::string ini_text = "[zeph]\nchip=16F877A\n";

// The installer: bin/wren, dat/zeph.ini and a big dat/big.bin (size given;
// zeros compress to nearly nothing), one required component; with a
// sub-installer given, a second feature of the component that runs it.
static std::string zeph_installer(size_t big = 10, const std::string &sub_installer = "")
{
    std::string tool = sub_installer.empty() ? "" : "Feature=Tool\nInstaller=" + sub_installer + "\n";
    std::string m = signature_line(setup_head()) +
                    "\n[Variables]\nManufacturer=Vormak Software\nProduct=ZEPH\nEdition=pro\nVersion=9.60\n"
                    "PatchLevel=PL5\nDescription=Zeph test\nBuildNo=3884\nAppname=zeph\n"
                    "[Features]\nFeature=Zeph\nbin/\nwren\t" +
                    std::to_string(wren_bytes.size()) + "\ndat/\nzeph.ini\t" + std::to_string(ini_text.size()) +
                    "\nbig.bin\t" + std::to_string(big) + "\n" + tool +
                    "[Components]\nComponent=Zeph\nRequired=yes\nZeph\n" + (tool.empty() ? "" : "Tool\n") + "[Run]\n";
    return build_installer(setup_head(), record(m) + record(wren_bytes) + record(ini_text) +
                                             record(std::string(big, '\0')))
        .bytes;
}

// A test folder: the installer, the store, HOME and TEMP inside it.
struct place {
    std::string dir = tool_tempdir("setup-engine-");
    std::string tmp = dir + "/tmp";
    std::string store = dir + "/registry";
    std::string target = dir + "/p";

    explicit place(size_t big = 10, const std::string &sub_installer = "")
    {
        fs::create_directories(tmp);
        write_program(dir + "/setup", zeph_installer(big, sub_installer));
        setenv("VRK_REGISTRY", store.c_str(), 1);
    }
    std::string env() const
    {
        return "VRK_REGISTRY='" + store + "' HOME='" + dir + "' XDG_DATA_HOME='" + dir + "/xdg' TEMP='" + tmp +
               "' XDG_RUNTIME_DIR='" + dir + "' ";
    }
    // prefix: shell words before the program (ulimit, cd).
    std::string run(const std::string &program, const std::string &args, int *status,
                    const std::string &prefix = "") const
    {
        return tool_run(dir, prefix + env() + program + " " + args + " </dev/null", status);
    }
    std::string install(int *status, const std::string &prefix = "", const std::string &folder = "p") const
    {
        return run("./setup", "'--I agree to the terms of the licence' --dir=" + folder, status, prefix);
    }
};

static std::string reg_string(const char *key, const char *name)
{
    reg_value_t v = reg_read_string(HKLM, key, name);
    std::string s = v.status == 0 && v.data ? v.data : "<none>";
    free(v.data);
    return s;
}

static bool key_exists(const char *key, uint32_t *values = nullptr)
{
    vector_t *list = vec_new_default();
    bool found = reg_enum_values(list, HKLM, key) == 0;
    if (values)
        *values = vec_count(list);
    for (uint32_t i = 0; i < vec_count(list); i++) {
        reg_named_value_t *v = static_cast<reg_named_value_t *>(vec_get(list, i));
        free(v->name);
        free(v->data);
        free(v);
    }
    vec_free(list);
    return found;
}

// Every file and folder below dir, relative, sorted.
static std::vector<std::string> tree(const std::string &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.push_back(it->path().lexically_relative(dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SetupEngine, InstallRepairRemove)
{
    place p;
    // a value of another product stays through everything
    reg_write_string(HKLM, "SOFTWARE\\Other", "Keep", "me");
    // started from another folder: a relative --dir is taken from there;
    // programs (an ELF header or "#!") get 0755, other files 0644 and the
    // folders 0755, whatever the umask
    fs::create_directories(p.dir + "/elsewhere");
    int st;
    std::string out = p.run("../setup", "'--I agree to the terms of the licence' --dir=../p", &st,
                            "umask 077 && cd elsewhere && ");
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(out, ""); // headless: nothing shown
    EXPECT_EQ(tree(p.target), (std::vector<std::string>{"bin", "bin/wren", "dat", "dat/big.bin", "dat/zeph.ini",
                                                         "resources", "resources/manifest", "resources/setup"}));
    EXPECT_EQ(tool_read(p.target + "/bin/wren"), wren_bytes);
    EXPECT_EQ(tool_read(p.target + "/dat/zeph.ini"), ini_text);
    EXPECT_EQ(tool_read(p.target + "/resources/setup"), setup_head());
    for (auto [path, mode] : {std::pair{"", 0755}, {"/bin", 0755}, {"/bin/wren", 0755}, {"/dat/zeph.ini", 0644},
                              {"/resources/setup", 0755}, {"/resources/manifest", 0644}}) {
        struct stat sb {};
        stat((p.target + path).c_str(), &sb);
        EXPECT_EQ(sb.st_mode & 07777, static_cast<mode_t>(mode)) << path;
    }
    EXPECT_EQ(tree(p.tmp), std::vector<std::string>{});

    EXPECT_EQ(reg_string(RELEASE, "InstDir"), p.target);
    uint32_t build = 0;
    EXPECT_EQ(reg_read_dword(HKLM, RELEASE, "BuildNo", &build), 0);
    EXPECT_EQ(build, 3884u);
    EXPECT_EQ(reg_string(APP_PATH, "Path"), p.target + "/bin");
    EXPECT_EQ(reg_string(APP_PATH, ""), p.target + "/bin/zeph");
    EXPECT_EQ(reg_string(UNINSTALL, "UninstallString"), "\"" + p.target + "/resources/setup\" --remove");
    EXPECT_EQ(reg_string(UNINSTALL, "InstallLocation"), "\"" + p.target + "\"");
    EXPECT_EQ(reg_string(UNINSTALL, "DisplayName"), "Zeph test V9.60PL5");

    // the installed manifest: folder-relative, lists itself, folders deepest first
    std::string m = tool_read(p.target + "/resources/manifest");
    EXPECT_EQ(m.rfind(signature_line(setup_head()) + "\n[Variables]\n", 0), 0u) << m;
    EXPECT_NE(m.find("SETUP=%InstDir%/resources/setup\n"), std::string::npos) << m;
    EXPECT_NE(m.find("[Files]\n%InstDir%/bin/wren\n%InstDir%/dat/zeph.ini\n%InstDir%/dat/big.bin\n"
                     "%InstDir%/resources/setup\n%InstDir%/resources/manifest\n[Folders]\n"
                     "%InstDir%/bin\n%InstDir%/dat\n%InstDir%/resources\n%InstDir%\n[Shortcuts]\n[Run]\n"),
              std::string::npos)
        << m;
    EXPECT_EQ(m.find(p.target), std::string::npos) << m;

    // Repair checks the files: one missing is reported, status 1, the
    // store untouched; the installer run again puts it back.
    std::string copy = p.target + "/resources/setup";
    EXPECT_EQ(p.run(copy, "--setTrue-HeadlessInstall --setTrue-Repair", &st), "");
    EXPECT_EQ(st, 0);
    fs::remove(p.target + "/dat/zeph.ini");
    std::string store_before = tool_read(p.store);
    out = p.run(copy, "--setTrue-HeadlessInstall --setTrue-Repair", &st);
    EXPECT_EQ(st, 1) << out;
    EXPECT_NE(out.find("Missing file: " + p.target + "/dat/zeph.ini"), std::string::npos) << out;
    EXPECT_EQ(tool_read(p.store), store_before);
    out = p.install(&st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(tool_read(p.target + "/dat/zeph.ini"), ini_text);
    // the folders existed this time: they are listed all the same
    EXPECT_NE(tool_read(p.target + "/resources/manifest")
                  .find("[Folders]\n%InstDir%/bin\n%InstDir%/dat\n%InstDir%/resources\n%InstDir%\n[Shortcuts]"),
              std::string::npos);
    // Without a payload there is no install, whatever the switches say.
    out = p.run(copy, "'--I agree to the terms of the licence' --dir=" + p.dir + "/q", &st);
    EXPECT_EQ(st, 2) << out;
    EXPECT_FALSE(fs::exists(p.dir + "/q"));

    // Remove: a user's file in dat/ stays with its folders; the release,
    // product and uninstall keys go, other keys stay.
    tool_write(p.target + "/dat/mine.txt", "mine");
    reg_write_string(HKLM, "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60\\PL4", "InstDir", "/x");
    out = p.run(copy, "--remove-silently", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(tree(p.target), (std::vector<std::string>{"dat", "dat/mine.txt"}));
    EXPECT_FALSE(key_exists(RELEASE));
    EXPECT_FALSE(key_exists(UNINSTALL));
    uint32_t values = 1;
    EXPECT_TRUE(key_exists(PRODUCT, &values)); // another patch level is left under it
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(reg_string("SOFTWARE\\Other", "Keep"), "me");
    EXPECT_EQ(tree(p.tmp), std::vector<std::string>{});
}

// Removal deletes only below the installation folder, its resources folder
// or the shortcut folder, never through a symbolic link; what it cannot
// delete is reported and the status is 1.
TEST(SetupEngine, RemovalStaysInsideTheInstallation)
{
    place p;
    int st;
    std::string out = p.install(&st);
    ASSERT_EQ(st, 0) << out;
    std::string outside = p.dir + "/outside";
    fs::create_directories(outside);
    tool_write(outside + "/victim", "v");
    tool_write(outside + "/zeph.ini", "v");
    // the manifest names a file outside; dat/ becomes a link to outside/
    std::string mpath = p.target + "/resources/manifest";
    std::string m = tool_read(mpath);
    m.replace(m.find("[Files]\n"), 8, "[Files]\n" + outside + "/victim\n");
    tool_write(mpath, m);
    fs::remove_all(p.target + "/dat");
    fs::create_directory_symlink(outside, p.target + "/dat");
    out = p.run(p.target + "/resources/setup", "--remove-silently", &st);
    EXPECT_EQ(st, 1) << out;
    EXPECT_NE(out.find("Not deleted, it lies outside the installation: " + outside + "/victim"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Not deleted, it lies outside the installation: " + p.target + "/dat/zeph.ini"),
              std::string::npos)
        << out;
    EXPECT_EQ(tree(outside), (std::vector<std::string>{"victim", "zeph.ini"}));
    EXPECT_FALSE(fs::exists(p.target + "/bin/wren"));
    EXPECT_FALSE(key_exists(RELEASE));
}

// p/ and 20 folders of 240 characters each: each name fits, the path does not.
static std::string deep_path()
{
    std::string path = "p";
    for (int i = 0; i < 20; i++)
        path += "/" + std::string(240, 'd');
    return path;
}

// A failure anywhere leaves nothing of the run behind: the target as it
// was, the store byte for byte as it was, no temporary files.
TEST(SetupEngine, FailuresUndoTheRun)
{
    const struct {
        const char *what;
        size_t big;
        std::string prefix;      // shell words before the program
        bool link_bin;           // target/bin a link to a folder outside
        const char *message;
        std::string folder = "p"; // --dir
    } rows[] = {
        {"file size limit", 4u << 20, "ulimit -f 1024 && ", false, "Fatal error: Write error on "},
        {"bin links outside", 10, "", true, "exists but is not a folder!"},
        {"path over the limit", 10, "", false, "Fatal error: Path too long: ", deep_path()},
        {"name over the limit", 10, "", false, "Fatal error: Path too long: ", "p/" + std::string(250, 'd')},
    };
    for (const auto &r : rows) {
        place p(r.big);
        reg_write_string(HKLM, "SOFTWARE\\Other", "Keep", "me");
        std::string store_before = tool_read(p.store);
        std::string outside = p.dir + "/outside";
        fs::create_directories(outside);
        if (r.link_bin) {
            fs::create_directories(p.target);
            fs::create_directory_symlink(outside, p.target + "/bin");
        }
        int st;
        std::string out = p.install(&st, r.prefix, r.folder);
        EXPECT_EQ(st, 1) << r.what << ": " << out;
        EXPECT_NE(out.find(r.message), std::string::npos) << r.what << ": " << out;
        EXPECT_EQ(tree(p.target), r.link_bin ? std::vector<std::string>{"bin"} : std::vector<std::string>{})
            << r.what;
        EXPECT_EQ(tree(outside), std::vector<std::string>{}) << r.what;
        EXPECT_EQ(tool_read(p.store), store_before) << r.what;
        EXPECT_FALSE(key_exists(RELEASE)) << r.what;
        EXPECT_EQ(tree(p.tmp), std::vector<std::string>{}) << r.what;
    }
}

// A target on a full file system: the 4 MB tmpfs (in a mount namespace of
// its own) cannot hold the 5 MB file. The run ends with status 1 and
// leaves the target empty (seen from inside the namespace, where the
// tmpfs is) and the store as it was. Skipped where mounting is refused.
TEST(SetupEngine, FullFileSystem)
{
    place p(5u << 20);
    reg_write_string(HKLM, "SOFTWARE\\Other", "Keep", "me");
    std::string store_before = tool_read(p.store);
    fs::create_directories(p.target);
    tool_write(p.dir + "/full.sh", "mount -t tmpfs -o size=4m tmpfs p || exit 0\necho mounted\n" + p.env() +
                                       "./setup '--I agree to the terms of the licence' --dir=p </dev/null\n"
                                       "echo \"status $?\"\necho left:\nls -A p\n");
    int st;
    std::string out = tool_run(p.dir, "unshare -rm sh full.sh", &st);
    if (out.find("mounted\n") == std::string::npos)
        GTEST_SKIP() << "mounting a tmpfs is refused here: " << out;
    EXPECT_NE(out.find("Fatal error: Write error on " + p.target + "/dat/big.bin"), std::string::npos) << out;
    EXPECT_NE(out.find("status 1\nleft:\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 6), "left:\n") << out;
    EXPECT_EQ(tool_read(p.store), store_before);
    EXPECT_FALSE(key_exists(RELEASE));
    EXPECT_EQ(tree(p.tmp), std::vector<std::string>{});
}

// A run killed (SIGKILL) during the copy cannot undo anything: its files
// stay, with no registry values and no installed manifest. A second run
// completes over them, first deleting the temporary names the killed run
// left (one stands for the file it was writing when it died), and the
// removal after it leaves nothing. The sub-installer of the second feature
// kills its setup the first time only.
TEST(SetupEngine, KilledRunThenARunAgainCompletes)
{
    place p(10, "./kill.sh");
    write_program(p.dir + "/kill.sh", "#!/bin/sh\n[ -e killed ] && exit 0\ntouch killed\nkill -KILL $PPID\n");
    int st;
    std::string out = p.install(&st);
    EXPECT_EQ(st, 128 + SIGKILL) << out;
    EXPECT_EQ(tool_read(p.target + "/bin/wren"), wren_bytes);
    EXPECT_FALSE(fs::exists(p.target + "/resources/manifest"));
    EXPECT_FALSE(key_exists(RELEASE));
    tool_write(p.target + "/dat/zeph.ini.vkpart", "half");
    tool_write(p.target + "/dat/unwritten.vkpart", "half");
    out = p.install(&st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(tree(p.target + "/dat"), (std::vector<std::string>{"big.bin", "zeph.ini"}));
    EXPECT_EQ(reg_string(RELEASE, "InstDir"), p.target);
    out = p.run(p.target + "/resources/setup", "--remove-silently", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_FALSE(fs::exists(p.target));
    EXPECT_FALSE(key_exists(RELEASE));
}

// A fresh account has no ~/.config: the default store's folders are made
// for the run (the registry layer makes only the last), and taken away
// again by a run that writes nothing.
TEST(SetupEngine, StoreOfAFreshAccount)
{
    place p;
    std::string home = p.dir + "/fresh";
    fs::create_directories(home);
    std::string env = "env -u VRK_REGISTRY -u XDG_CONFIG_HOME HOME='" + home + "' XDG_DATA_HOME='" + p.dir +
                      "/xdg' TEMP='" + p.tmp + "' XDG_RUNTIME_DIR='" + p.dir + "' ./setup ";
    int st;
    std::string out = tool_run(p.dir, env + "</dev/null", &st);
    EXPECT_EQ(st, 1) << out;
    EXPECT_EQ(out.find("Administrator"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(home + "/.config")) << out;
    out = tool_run(p.dir, env + "'--I agree to the terms of the licence' --dir=p </dev/null", &st);
    EXPECT_EQ(st, 0) << out;
    setenv("VRK_REGISTRY", (home + "/.config/zeph/registry").c_str(), 1);
    EXPECT_EQ(reg_string(RELEASE, "InstDir"), p.target);
}

// Without the headless switches the wizard runs on the terminal: with no
// input it ends as Cancel does (status 1). Headless requests that cannot
// be done are refused (status 2). Neither changes anything.
TEST(SetupEngine, WithoutSwitchesNothingChanges)
{
    place p;
    const struct {
        const char *args;
        int status;
        const char *message;
    } rows[] = {
        {"", 1, "=== Welcome ==="},
        {"--dir=p", 1, "(end of input)"},
        {"--setTrue-HeadlessInstall --dir=p", 2, "needs the agreement"},
        {"'--I agree to the terms of the licence' --dir=p --remove", 2, "Removing is done by the setup in the"},
        {"--remove", 2, "Removing is done by the setup in the"},
    };
    for (const auto &r : rows) {
        int st;
        std::string out = p.run("./setup", r.args, &st);
        EXPECT_EQ(st, r.status) << r.args << ": " << out;
        EXPECT_NE(out.find(r.message), std::string::npos) << r.args << ": " << out;
        EXPECT_FALSE(fs::exists(p.target)) << r.args;
        EXPECT_FALSE(fs::exists(p.store)) << r.args;
        EXPECT_EQ(tree(p.tmp), std::vector<std::string>{}) << r.args;
    }
}

// The real installer, packed here from the build tree as the installer
// target packs build/dist/setup (the same packer, template and tree; the
// fastest compression, and never a stale copy): every program and data
// file installed as built, the tools run from the installation, and a
// copy of the driver elsewhere finds the installation through the store.
TEST(SetupEngine, RealInstallerEndToEnd)
{
    place p;
    std::string dist = p.dir + "/setup";
    int st;
    std::string out = tool_run(p.dir, std::string(SETUP_PACKER) + " --head=" + SETUP_PROGRAM + " --template=" +
                                          ZEPH_SOURCE_DIR + "/wininst/zeph.manifest --root=" + ZEPH_BUILD_DIR +
                                          " --out=" + dist + " --level=1",
                               &st);
    ASSERT_EQ(st, 0) << out;
    out = p.install(&st);
    ASSERT_EQ(st, 0) << out;
    out = p.run(p.target + "/bin/wren", "--ver", &st);
    EXPECT_NE(out.find("Version:\t9.60PL5"), std::string::npos) << out;
    for (const char *sub : {"bin", "dat"}) {
        out = tool_run(p.dir, std::string("diff -r ") + ZEPH_BUILD_DIR + "/" + sub + " " + p.target + "/" + sub, &st);
        EXPECT_EQ(st, 0) << out;
    }
    // setup itself, the installer's head, is resources/setup
    std::string head = tool_read(p.target + "/resources/setup");
    EXPECT_EQ(tool_read(dist).substr(0, head.size()), head);
    std::string m = tool_read(p.target + "/resources/manifest");
    EXPECT_NE(m.find("\n%InstDir%/bin/wren\n"), std::string::npos) << m;
    EXPECT_NE(m.find("\n%InstDir%/resources/manifest\n[Folders]\n"), std::string::npos) << m;
    EXPECT_EQ(m.find(p.target), std::string::npos) << m;
    fs::create_directories(p.dir + "/other");
    fs::copy_file(p.target + "/bin/zeph", p.dir + "/other/zeph");
    fs::copy_file(std::string(ZEPH_SOURCE_DIR) + "/examples/count-asm/main.as", p.dir + "/other/main.as");
    out = p.run("./zeph", "--chip=16F877A --output=-mcof main.as", &st, "cd other && ");
    EXPECT_EQ(st, 0) << out;
    EXPECT_TRUE(fs::exists(p.dir + "/other/main.hex")) << out;
}
