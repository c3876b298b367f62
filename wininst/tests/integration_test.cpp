// Shortcuts, integrations, sub-installers and drivers through setup itself,
// headless: small installers built here, the registry store, HOME,
// XDG_DATA_HOME and TEMP inside the test's folder, loopback servers only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common.h"
#include "installer_build.h"
#include "local_servers.h"
#include "tool_run.h"

namespace fs = std::filesystem;

void tool_exit(int) {}

static const int HKLM = 4;
static const char PRODUCT[] = "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60";

static const std::string &setup_head()
{
    static const std::string bytes = tool_read(SETUP_PROGRAM);
    return bytes;
}

// A payload file: its manifest line and its bytes.
struct payload_file {
    std::string line;   // "folder/" lines and "name\tsize" lines
    std::string bytes;  // for a file line
};

static payload_file folder(const std::string &name) { return {name + "/", ""}; }
static payload_file file(const std::string &name, const std::string &bytes)
{
    return {name + "\t" + std::to_string(bytes.size()), bytes};
}

static const std::string zeph_script = "#!/bin/sh\necho zeph-driver\n";

// The installer: the variables given after the release's own, one required
// component of the features given (each "Feature=" line starts one), and
// the sections after [Components].
static std::string installer(const std::string &variables, const std::vector<payload_file> &features,
                             const std::string &tail = "", const std::vector<payload_file> &resources = {})
{
    std::string m = signature_line(setup_head()) + "\n[Resources]\n";
    std::string records;
    for (const payload_file &r : resources) {
        m += r.line + "\n";
        records += record(r.bytes);
    }
    m += "[Variables]\nManufacturer=Vormak Software\nProduct=ZEPH\nEdition=pro\nVersion=9.60\nPatchLevel=PL5\n"
         "Description=Zeph test\n" +
         variables + "[Features]\n";
    std::string names;
    for (const payload_file &f : features) {
        m += f.line + "\n";
        if (f.line.rfind("Feature=", 0) == 0)
            names += f.line.substr(8) + "\n";
        if (f.line.find('\t') != std::string::npos && f.line.rfind("Installer=", 0) != 0)
            records += record(f.bytes);
    }
    m += "[Components]\nComponent=All\nRequired=yes\n" + names + tail + "[Run]\n";
    return build_installer(setup_head(), record(m) + records).bytes;
}

// A test folder: the installer, the store, HOME, XDG_DATA_HOME and TEMP.
struct place {
    std::string dir = tool_tempdir("setup-integration-");
    std::string tmp = dir + "/tmp";
    std::string home = dir + "/h";
    std::string store = dir + "/registry";
    std::string target = dir + "/p";
    std::string shortcuts = dir + "/xdg/applications/Vormak Software";

    explicit place(const std::string &installer_bytes)
    {
        fs::create_directories(tmp);
        fs::create_directories(home);
        write_program(dir + "/setup", installer_bytes);
        setenv("VRK_REGISTRY", store.c_str(), 1);
    }
    std::string run(const std::string &program, const std::string &args, int *status,
                    const std::string &env = "") const
    {
        return tool_run(dir, "VRK_REGISTRY='" + store + "' HOME='" + home + "' XDG_DATA_HOME='" + dir + "/xdg' TEMP='" +
                                 tmp + "' " + env + " " + program + " " + args + " </dev/null",
                        status);
    }
    std::string install(int *status, const std::string &args = "", const std::string &env = "") const
    {
        return run("./setup", "'--I agree to the terms of the licence' --dir=p " + args, status, env);
    }
    std::string remove(int *status) const { return run(target + "/resources/setup", "--remove-silently", status); }
};

static std::string reg_string(const std::string &key, const char *name)
{
    reg_value_t v = reg_read_string(HKLM, key.c_str(), name);
    std::string s = v.status == 0 && v.data ? v.data : "<none>";
    free(v.data);
    return s;
}

static int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// Shortcuts validate and go with the removal; the PATH line is added once,
// found by a login shell and taken out again; the language is stored.
TEST(SetupIntegration, ShortcutsPathAndLanguage)
{
    place p(installer("ShortcutFolderName=Zeph 9.60\n",
                      {{"Feature=Zeph", ""}, folder("bin"), file("zeph", zeph_script), folder("dat"),
                       file("de_msgs.txt", "100\tE\tSchade\n"), folder("doc"), file("manual.txt", "read me")},
                      "[Shortcuts]\nZeph=bin/zeph>--ver\nManual=doc/manual.txt\n"
                      "Remove Zeph=resources/setup>--remove-silently,ICONUN\n",
                      {{"ICONUN=un.png\t4", "\x89PNG"}}));
    tool_write(p.home + "/.profile", "umask 022\n");
    int st;
    std::string out = p.install(&st, "--setTrue-AddToPath --setVariable-Language=7");
    ASSERT_EQ(st, 0) << out;
    std::string folder = p.shortcuts + "/Zeph 9.60";
    EXPECT_EQ(folder_entries(folder),
              (std::vector<std::string>{"Manual.desktop", "Remove Zeph.desktop", "Zeph.desktop"}));
    for (const std::string &name : folder_entries(folder)) {
        std::string said = tool_run(folder, "desktop-file-validate '" + name + "'", &st);
        EXPECT_EQ(st, 0) << name << ": " << said;
        EXPECT_EQ(said, "") << name;
    }
    std::string remove = tool_read(folder + "/Remove Zeph.desktop");
    EXPECT_NE(remove.find("\nIcon=" + p.target + "/resources/un.png\n"), std::string::npos) << remove;
    EXPECT_NE(remove.find("\nExec=\"" + p.target + "/resources/setup\" \"--remove-silently\"\n"), std::string::npos)
        << remove;
    EXPECT_NE(tool_read(folder + "/Manual.desktop").find("\nURL=file://" + p.target + "/doc/manual.txt\n"),
              std::string::npos);
    // a login shell of that HOME finds the driver
    out = tool_run(p.dir, "env -i HOME='" + p.home + "' bash -lc 'command -v zeph && zeph'", &st);
    EXPECT_EQ(out, p.target + "/bin/zeph\nzeph-driver\n");
    uint32_t lang = 0;
    EXPECT_EQ(reg_read_dword(HKLM, PRODUCT, "language", &lang), 0);
    EXPECT_EQ(lang, 7u);
    // the installed manifest lists the entries
    std::string m = tool_read(p.target + "/resources/manifest");
    EXPECT_NE(m.find(folder + "/Zeph.desktop\n"), std::string::npos) << m;
    // installed again: one line still
    out = p.install(&st, "--setTrue-AddToPath");
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(count_of(tool_read(p.home + "/.profile"), "export PATH="), 1);

    out = p.remove(&st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_FALSE(fs::exists(p.shortcuts)) << out;
    EXPECT_EQ(tool_read(p.home + "/.profile"), "umask 022\n");
    EXPECT_FALSE(fs::exists(p.target));
    // no other release left under the product key: it goes, language and all
    EXPECT_NE(reg_read_dword(HKLM, PRODUCT, "language", &lang), 0);
}

// With CheckInstalledVersions, an installed newer version (compared as
// numbers) stops a headless install with status 1 before anything is
// written.
TEST(SetupIntegration, NewerInstalledVersion)
{
    const struct {
        const char *installed;
        const char *check;
        int status;
    } rows[] = {
        {"10.00", "yes", 1}, {"9.70", "yes", 1}, {"9.60", "yes", 0}, {"9.50", "yes", 0}, {"10.00", "no", 0},
    };
    for (const auto &r : rows) {
        place p(installer(std::string("CheckInstalledVersions=") + r.check + "\n",
                          {{"Feature=Zeph", ""}, folder("bin"), file("zeph", zeph_script)}));
        reg_write_string(HKLM, (std::string("SOFTWARE\\Vormak Software\\ZEPH\\pro\\") + r.installed + "\\PL1").c_str(),
                         "InstDir", "/elsewhere");
        int st;
        std::string out = p.install(&st);
        EXPECT_EQ(st, r.status) << r.installed << ": " << out;
        EXPECT_EQ(fs::exists(p.target + "/bin/zeph"), r.status == 0) << r.installed;
        if (r.status) {
            EXPECT_NE(out.find(std::string("A newer version (") + r.installed + ") of ZEPH, is already installed."),
                      std::string::npos)
                << out;
        }
    }
}

// Each place of an installer is tried until one runs and exits 0: a script
// that exits 1 hands over to the next alternate; a download that ends early
// is not run; a downloaded one is made executable, run and deleted. A
// download named by the server like a resource does not replace the
// resource, which is installed after the features.
TEST(SetupIntegration, SubInstallers)
{
    std::string served = tool_tempdir("setup-served-");
    local_server http("http", served);
    ASSERT_GT(http.port, 0);
    unset_proxies();
    const struct {
        const char *what;
        std::string lines;      // the feature's installer lines
        int status;
        const char *marks;      // what the scripts wrote
        const char *said;       // part of the output
    } rows[] = {
        {"alternate after exit 1", "Installer=./fail.sh\t100\nAlternate=./absent.sh\nAlternate=./ok.sh\n"
                                   "Arguments=--mark \"two words\" [Version]\n",
         0, "fail\nok|--mark|two words|9.60\n", ""},
        {"second installer line", "Installer=./fail.sh\nInstaller=./ok.sh\n", 0, "fail\nok|\n", ""},
        {"downloads", "Installer=" + http.url("http", "/short/inst.sh") + "\nAlternate=" +
                          http.url("http", "/files/inst.sh") + "\nArguments=a b\n",
         0, "downloaded|a|b\n", ""},
        {"named like a resource", "Installer=" + http.url("http", "/cd/inst.sh?as=un.png") + "\n", 0, "downloaded|\n",
         ""},
        {"capital scheme", "Installer=HTTP://127.0.0.1:" + std::to_string(http.port) + "/files/inst.sh\n"
                           "Alternate=./ok.sh\n", 0, "ok|\n", "Error: Must start with http:// or ftp://\n"},
        {"not executable", "Installer=./plain.sh\nArguments=x\n", 0, "plain|x\n", ""},
        {"all fail", "Installer=./fail.sh\n", 1, "fail\n",
         "Fatal error: Installation terminated - suggest you install Tool\nthen retry this installation"},
        {"none found", "Installer=./absent.sh\n", 1, "",
         "Fatal error: Installation terminated - please install Tool\nthen retry this installation"},
    };
    for (const auto &r : rows) {
        place p(installer("", {{"Feature=Zeph", ""}, folder("bin"), file("zeph", zeph_script),
                               {"Feature=Tool", ""}, {r.lines, ""}},
                          "", {{"ICONUN=un.png\t4", "\x89PNG"}}));
        std::string mark = p.dir + "/marks";
        write_program(p.dir + "/fail.sh", "#!/bin/sh\necho fail >> '" + mark + "'\nexit 1\n");
        // each writes its name and its arguments, '|' before each
        auto script = [&](const char *name) {
            return "#!/bin/sh\n{ printf '" + std::string(name) + "'; printf '|%s' \"$@\"; echo; } >> '" + mark + "'\n";
        };
        write_program(p.dir + "/ok.sh", script("ok"));
        tool_write(p.dir + "/plain.sh", script("plain"));
        chmod((p.dir + "/plain.sh").c_str(), 0644);
        tool_write(served + "/inst.sh", script("downloaded"));
        int st;
        std::string out = p.install(&st);
        EXPECT_EQ(st, r.status) << r.what << ": " << out;
        EXPECT_EQ(tool_read(mark), r.marks) << r.what;
        EXPECT_NE(out.find(r.said), std::string::npos) << r.what << ": " << out;
        EXPECT_EQ(fs::exists(p.target + "/bin/zeph"), r.status == 0) << r.what;
        if (r.status == 0) {
            EXPECT_EQ(tool_read(p.target + "/resources/un.png"), "\x89PNG") << r.what;
        }
        EXPECT_EQ(folder_entries(p.tmp), std::vector<std::string>{}) << r.what;
        EXPECT_EQ(fs::status(p.dir + "/plain.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
    }
}

// A feature whose prerequisite is neither installed nor selected: asked
// about before anything is written. Headless the answer is No and the run
// ends; in the wizard Yes leaves the feature out and the run goes on. The
// prerequisite selected too, both are installed.
TEST(SetupIntegration, MissingPrerequisites)
{
    const std::string licence = "Terms.\n", base = "base", addon = "addon";
    std::string m = signature_line(setup_head()) + "\n[Resources]\nLICENCE=licence.txt\t" +
                    std::to_string(licence.size()) +
                    "\n[Variables]\nManufacturer=Vormak Software\nProduct=ZEPH\nEdition=pro\nVersion=9.60\n"
                    "PatchLevel=PL5\nDescription=Zeph test\n[Features]\nFeature=Base\nDescription=The base\nbin/\n"
                    "base\t4\nFeature=Addon\nDescription=The add-on\nRequires=Base\naddon/\naddon\t5\n"
                    "[Components]\nComponent=Main\nRequired=yes\nAddon\nComponent=Extra\nBase\n[Run]\n";
    place p(build_installer(setup_head(), record(m) + record(licence) + record(base) + record(addon)).bytes);
    const struct {
        const char *args;
        const char *script;     // the wizard's input; null: headless
        int status;
        bool base, addon;       // installed
        const char *said;
    } rows[] = {
        {"--no-Extra", nullptr, 1, false, false,
         "Fatal error: Installation terminated - suggest you install the prerequisites\nthen retry this installation"},
        {"--no-Extra", "next\ntick 1\nnext\nnext\nnext\ny\nnext\n", 0, false, false,
         "[Prerequisite missing]\n  The feature:\n     The add-on\n  has these missing prerequisites:\n    The base\n  \n"
         "  and cannot be installed. Do you want to continue anyway?\nYes or No? [y/n] y\n"},
        {"", nullptr, 0, true, true, ""},
    };
    for (const auto &r : rows) {
        fs::remove_all(p.target);
        tool_write(p.dir + "/script", r.script ? r.script : "");
        int st;
        std::string out = tool_run(p.dir, "VRK_REGISTRY='" + p.store + "' HOME='" + p.home + "' XDG_DATA_HOME='" +
                                              p.dir + "/xdg' TEMP='" + p.tmp + "' ./setup --dir=p " + r.args +
                                              (r.script ? "" : " '--I agree to the terms of the licence'") +
                                              " <script",
                                   &st);
        EXPECT_EQ(st, r.status) << r.args << out;
        EXPECT_NE(out.find(r.said), std::string::npos) << r.args << out;
        EXPECT_EQ(fs::exists(p.target + "/bin/base"), r.base) << r.args << out;
        EXPECT_EQ(fs::exists(p.target + "/addon/addon"), r.addon) << r.args << out;
        EXPECT_EQ(fs::exists(p.target + "/resources/manifest"), r.status == 0) << r.args << out;
    }
}

// SIGTERM while a sub-installer runs: setup passes it on and undoes the
// run at once, instead of waiting for the program to end on its own.
TEST(SetupIntegration, SignalWhileASubInstallerRuns)
{
    place p(installer("", {{"Feature=Zeph", ""}, folder("bin"), file("zeph", zeph_script), {"Feature=Tool", ""},
                           {"Installer=./slow.sh", ""}}));
    write_program(p.dir + "/slow.sh", "#!/bin/sh\ntouch started\nexec sleep 60\n");
    std::string store_before = tool_read(p.store);
    auto began = std::chrono::steady_clock::now();
    int st;
    std::string out = p.run("./setup", "'--I agree to the terms of the licence' --dir=p & pid=$!; "
                                       "while [ ! -e started ]; do sleep 0.05; done; kill -TERM $pid; wait $pid; "
                                       "echo \"status $?\"",
                            &st);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << out;
    EXPECT_NE(out.find("status 143"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(p.target)) << out;
    EXPECT_EQ(tool_read(p.store), store_before);
    EXPECT_EQ(folder_entries(p.tmp), std::vector<std::string>{});
}

// Drivers cannot be installed here: said for the feature, never claimed.
TEST(SetupIntegration, DriversAreNotInstalledHere)
{
    place p(installer("", {{"Feature=Drv", ""}, {"DriverInf=pickit.inf", ""}, {"DriverDevice=USB\\VID_04D8", ""},
                           folder("drivers"), file("pickit.inf", "[Version]\n")}));
    int st;
    std::string out = p.install(&st);
    // the error makes a headless run's status 1; the rest is installed
    EXPECT_EQ(st, 1) << out;
    EXPECT_TRUE(fs::exists(p.target + "/resources/manifest"));
    EXPECT_NE(out.find("Driver Install Error: Unable to install driver files: drivers are not installed on this "
                       "system (" + p.target + "/drivers/pickit.inf); the devices USB\\VID_04D8 keep their drivers "
                       "for Drv\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("installed"), out.find("installed on this system")) << out;
    EXPECT_EQ(tool_read(p.target + "/drivers/pickit.inf"), "[Version]\n");
}

// The plug-in shipped in bin/ registers itself; the Holtek IDE's profile
// and its shortcut, the simulator paths and the IDE's shortcut come with
// the install. A registration that fails in a headless run ends it, and
// the run is undone: files, store and the other program's profile.
TEST(SetupIntegration, PluginAndOtherPrograms)
{
    const std::string plugin = tool_read(TEST_PLUGIN);
    std::string vars = "InstallMPLABPlugin=yes\nMPLABPluginVer=2.0\nEditHoltekIDE=yes\nSetupFASM=yes\n"
                       "TARNELShortCut=3.15\n";
    place p(installer(vars, {{"Feature=Zeph", ""}, folder("bin"), file("zeph", zeph_script), file("Korlen.so", plugin)},
                      "[Shortcuts]\nZeph=bin/zeph\n"));
    std::string holtek = p.dir + "/holtek";
    fs::create_directories(holtek + "/bin");
    tool_write(holtek + "/bin/ht-ide3000.ini", "[Vormak]\nCOMPILER=old\n");
    reg_write_string(HKLM, "SOFTWARE\\Holtek Inc.\\HT-IDE3000", "Dir", holtek.c_str());
    reg_write_string(HKLM, "Software\\Vormak Software\\Tarnel\\3.15\\PL0", "InstDir", "/opt/tarnel");
    std::string store_before = tool_read(p.store);
    std::string mark = "SETUP_TEST_PLUGIN_MARK='" + p.dir + "/mark'";
    int st;
    std::string out = p.install(&st, "", mark + " SETUP_TEST_PLUGIN_RESULT=1");
    EXPECT_EQ(st, 1) << out;
    EXPECT_NE(out.find("MPLAB plugin installation: Registration failed. Error code = 1"), std::string::npos) << out;
    EXPECT_EQ(tool_read(p.dir + "/mark"), "registered\n");
    EXPECT_FALSE(fs::exists(p.target));
    EXPECT_EQ(tool_read(p.store), store_before);
    EXPECT_EQ(tool_read(holtek + "/bin/ht-ide3000.ini"), "[Vormak]\nCOMPILER=old\n");

    out = p.install(&st, "", mark);
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(tool_read(p.dir + "/mark"), "registered\nregistered\n");
    EXPECT_EQ(reg_string("SOFTWARE\\Vormak Software\\MPLAB Plugin", "currentPath"), p.target + "/bin/Korlen.so");
    EXPECT_EQ(reg_string(std::string(PRODUCT) + "\\PL5", "fasm"), p.target + "/RUDUDTools/RUDUD");
    EXPECT_EQ(tool_read(holtek + "/bin/ht-ide3000.ini"), "[Vormak]\nCOMPILER=\"" + p.target + "/bin/quillc\"\n");
    EXPECT_EQ(folder_entries(p.shortcuts + "/Zeph test"),
              (std::vector<std::string>{"HT-IDE3000.desktop", "Tarnel Integrated Development Environment.desktop",
                                        "Zeph.desktop"}));
    // The removal takes the shortcuts; the other programs' settings stay.
    out = p.remove(&st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_FALSE(fs::exists(p.shortcuts));
    EXPECT_EQ(tool_read(holtek + "/bin/ht-ide3000.ini"), "[Vormak]\nCOMPILER=\"" + p.target + "/bin/quillc\"\n");
    EXPECT_EQ(reg_string("SOFTWARE\\Vormak Software\\MPLAB Plugin", "currentVer"), "2.0");
}
