// The installer as shipped: the build tree packed with the shipped manifest
// (wininst/zeph.manifest, its licence and shortcuts) exactly as the
// installer target packs build/dist/setup. Its terminal wizard walked page
// by page (licence, folder, PATH, the work, a repair that restores a
// deleted shortcut, the removal), the shortcuts checked as desktop entries
// by desktop-file-validate, and two installations of the release in two
// folders, either removed first, the other left registered and working.
// Every run keeps the store, HOME, XDG_DATA_HOME and TEMP inside the
// test's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common.h"
#include "installer_build.h"
#include "tool_run.h"

namespace fs = std::filesystem;

void tool_exit(int) {}

static const int HKLM = 4;
static const char RELEASE[] = "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60\\PL5";
static const char UNINSTALL[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZEPH 9.60PL5";
static const char APP_PATH[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zeph";
static const char *const ENTRIES[] = {"Remove Zeph 9.60.desktop", "Zeph licence.desktop", "Zeph options.desktop"};

// The packed installer's bytes, made once for the test program (fastest
// compression).
static const std::string &shipped_installer()
{
    static std::string bytes;
    if (bytes.empty()) {
        std::string dir = tool_tempdir("setup-shipped-pack-");
        int st;
        std::string out = tool_run(dir, std::string(SETUP_PACKER) + " --head=" + SETUP_PROGRAM + " --template=" +
                                            ZEPH_SOURCE_DIR + "/wininst/zeph.manifest --root=" + ZEPH_BUILD_DIR +
                                            " --out=" + dir + "/setup --level=1",
                                   &st);
        EXPECT_EQ(st, 0) << out;
        bytes = tool_read(dir + "/setup");
    }
    return bytes;
}

struct place {
    std::string dir = tool_tempdir("setup-shipped-");
    std::string tmp = dir + "/tmp";
    std::string entries = dir + "/xdg/applications/Vormak Software/Zeph 9.60";

    place()
    {
        fs::create_directories(tmp);
        write_program(dir + "/setup", shipped_installer());
        setenv("VRK_REGISTRY", (dir + "/registry").c_str(), 1);
    }
    // The program run with the script as its standard input.
    std::string run(const std::string &program, const std::string &args, const std::string &script,
                    int *status) const
    {
        tool_write(dir + "/script", script);
        return tool_run(dir, "VRK_REGISTRY='" + dir + "/registry' HOME='" + dir + "' XDG_DATA_HOME='" + dir +
                                 "/xdg' TEMP='" + tmp + "' XDG_RUNTIME_DIR='" + dir + "' " + program + " " + args +
                                 " < script",
                        status);
    }
    std::string install(const std::string &folder) const
    {
        int st;
        std::string out = run("./setup", "'--I agree to the terms of the licence' --setTrue-AddToPath --dir=" + folder,
                              "", &st);
        EXPECT_EQ(st, 0) << out;
        return out;
    }
};

static std::string reg_string(const char *key, const char *name)
{
    reg_value_t v = reg_read_string(HKLM, key, name);
    std::string s = v.status == 0 && v.data ? v.data : "<none>";
    free(v.data);
    return s;
}

// The three desktop entries, valid, leading into folder.
static void expect_entries_for(const place &p, const std::string &folder)
{
    ASSERT_EQ(folder_entries(p.entries), std::vector<std::string>(std::begin(ENTRIES), std::end(ENTRIES)));
    for (const char *name : ENTRIES) {
        int st;
        std::string said = tool_run(p.entries, std::string("desktop-file-validate '") + name + "'", &st);
        EXPECT_EQ(st, 0) << name << ": " << said;
        EXPECT_EQ(said, "") << name;
    }
    EXPECT_NE(tool_read(p.entries + "/Zeph options.desktop").find("\nExec=\"" + folder + "/bin/zeph\" \"--help\"\n"),
              std::string::npos);
    EXPECT_NE(tool_read(p.entries + "/Zeph licence.desktop").find("\nURL=file://" + folder + "/resources/licence.txt\n"),
              std::string::npos);
    EXPECT_NE(tool_read(p.entries + "/Remove Zeph 9.60.desktop")
                  .find("\nExec=\"" + folder + "/resources/setup\" \"--remove\"\n"),
              std::string::npos);
}

// The release registered for folder: its key, the uninstall entry and the
// application path lead there, and the driver installed there builds the
// example.
static void expect_registered(const place &p, const std::string &folder)
{
    EXPECT_EQ(reg_string(RELEASE, "InstDir"), folder);
    EXPECT_EQ(reg_string(UNINSTALL, "UninstallString"), "\"" + folder + "/resources/setup\" --remove");
    EXPECT_EQ(reg_string(APP_PATH, "Path"), folder + "/bin");
    expect_entries_for(p, folder);
    fs::create_directories(p.dir + "/work");
    fs::copy_file(std::string(ZEPH_SOURCE_DIR) + "/examples/blink/main.c", p.dir + "/work/main.c",
                  fs::copy_options::overwrite_existing);
    int st;
    std::string out = tool_run(p.dir + "/work", folder + "/bin/zeph --chip=16F877A -Q main.c", &st);
    EXPECT_EQ(st, 0) << out;
}

// Nothing of the release is left: no keys, no application path, no
// entries, and no ~/.profile where there was none.
static void expect_nothing_left(const place &p)
{
    EXPECT_EQ(reg_string(RELEASE, "InstDir"), "<none>");
    EXPECT_EQ(reg_string(UNINSTALL, "DisplayName"), "<none>");
    EXPECT_EQ(reg_string(APP_PATH, "Path"), "<none>");
    EXPECT_FALSE(fs::exists(p.dir + "/xdg/applications/Vormak Software"));
    EXPECT_FALSE(fs::exists(p.dir + "/.profile"));
}

TEST(ShippedInstaller, WizardInstallsRepairsAndRemoves)
{
    place p;
    std::string licence = tool_read(std::string(ZEPH_SOURCE_DIR) + "/wininst/licence.txt");
    std::string first_line = licence.substr(0, licence.find('\n'));
    std::string a = p.dir + "/A";
    int st;
    std::string out = p.run("./setup", "", "next\nnext\ntick 1\nnext\npath A\nnext\ntick 2\nnext\nnext\n", &st);
    ASSERT_EQ(st, 0) << out;
    expect_in_order(out, {"=== Welcome ===\nThis program will install\nZeph C compiler for PIC10/12/16 MCUs "
                          "version 9.60PL5.\n",
                          "> next\n", "=== Licence ===\n  | " + first_line + "\n",
                          "  1 [ ] I accept the terms of the licence agreement\n",
                          "> next\nNext > is disabled on this page\n", "> tick 1\n", "=== Installdir ===",
                          "> path A\n", "  1 Folder: A\n", "=== Configuration ===", "  2 [ ] Add to environment path",
                          "> tick 2\n", "  2 [x] Add to environment path", "=== Copyfiles ===",
                          "Creating shortcut Zeph options", "Installation complete",
                          "=== Complete ===\nCongratulations!\n"});
    EXPECT_EQ(tool_read(a + "/resources/licence.txt"), licence);
    expect_registered(p, a);
    EXPECT_EQ(tool_read(p.dir + "/.profile"),
              "export PATH=\"${PATH:+$PATH:}" + a + "/bin\"  # added by the Zeph installer\n");

    // a deleted entry is written again by a repair
    fs::remove(p.entries + "/Zeph licence.desktop");
    out = p.run(a + "/resources/setup", "", "tick 1\nnext\ntick 1\nnext\ntick 2\nnext\nnext\n", &st);
    ASSERT_EQ(st, 0) << out;
    expect_in_order(out, {"  1 (*) Repair the installation\n", "=== Licence ===", "=== Configuration ===",
                          "Repair complete", "=== Complete ==="});
    expect_registered(p, a);

    out = p.run(a + "/resources/setup", "", "tick 2\nnext\ny\nnext\n", &st);
    ASSERT_EQ(st, 0) << out;
    expect_in_order(out, {"  2 (*) Remove the installation\n", "Yes or No? [y/n] y\n", "Removal complete",
                          "has been successfully uninstalled."});
    EXPECT_FALSE(fs::exists(a));
    expect_nothing_left(p);
}

// The second time a user meets the installer. A language whose messages
// the build does not bring, and a switch that is none (1912), are refused
// before anything is written. Installed into a folder whose parent the
// install makes, with PATH; a language stored that has no messages there
// (German, as an older installer wrote it) makes no compile complain. The
// repair page starts from what is installed (English, PATH ticked) and
// clicking through it changes nothing; the silent removal then removes all
// the install made, the parent folder and the registry keys with it, and
// says it succeeded.
TEST(ShippedInstaller, SecondTimeAUserMeetsIt)
{
    place p;
    std::string parent = p.dir + "/opt", folder = parent + "/zeph";
    int st;
    std::string out = p.run("./setup", "'--I agree to the terms of the licence' --setVariable-Language=7 --dir=" + folder,
                            "", &st);
    EXPECT_NE(st, 0) << out;
    EXPECT_NE(out.find("The messages in German are not part of this installation"), std::string::npos) << out;
    out = p.run("./setup", "'--I agree to the terms of the licence' --dir=" + folder + " --silently", "", &st);
    EXPECT_EQ(st, 2) << out;
    EXPECT_NE(out.find("(1912) unknown switch \"--silently\""), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(parent));
    EXPECT_FALSE(fs::exists(p.dir + "/registry")) << tool_read(p.dir + "/registry");

    p.install(folder);
    ASSERT_EQ(reg_write_dword(HKLM, "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60", "language", 7), 0);
    fs::create_directories(p.dir + "/work");
    tool_write(p.dir + "/work/bad.c", "void main(void) { int x = ; }\n");
    out = tool_run(p.dir + "/work", "VRK_REGISTRY='" + p.dir + "/registry' " + folder + "/bin/zeph --chip=16F877A -Q bad.c",
                   &st);
    EXPECT_EQ(st, 1) << out;
    EXPECT_NE(out.find("(195) expression syntax"), std::string::npos) << out;
    EXPECT_EQ(out.find("Could not open"), std::string::npos) << out;

    out = p.run(folder + "/resources/setup", "", "tick 1\nnext\ntick 1\nnext\nnext\nnext\n", &st);
    EXPECT_EQ(st, 0) << out;
    expect_in_order(out, {"=== Configuration ===", "  1 < English >  (1 English)\n",
                          "  2 [x] Add to environment path\n", "Repair complete"});
    uint32_t lang = 0;
    EXPECT_EQ(reg_read_dword(HKLM, "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60", "language", &lang), 0);
    EXPECT_EQ(lang, 7u);
    EXPECT_NE(tool_read(p.dir + "/.profile").find(folder + "/bin"), std::string::npos);

    out = p.run(folder + "/resources/setup", "--remove-silently", "", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(out.find("failure"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(parent));
    expect_nothing_left(p);
    EXPECT_EQ(tool_read(p.dir + "/registry"), "");
}

// Installed in A, then in B: B is the registered one. Removing either
// leaves the other registered (its key, uninstall entry, application path
// and entries) and working; removing the other then leaves nothing.
TEST(ShippedInstaller, TwoFoldersEitherRemovedFirst)
{
    for (bool first_a : {true, false}) {
        SCOPED_TRACE(first_a ? "A removed first" : "B removed first");
        place p;
        std::string a = p.dir + "/A", b = p.dir + "/B";
        p.install(a);
        p.install(b);
        expect_registered(p, b);
        std::string gone = first_a ? a : b, kept = first_a ? b : a;
        int st;
        std::string out = p.run(gone + "/resources/setup", "--remove-silently", "", &st);
        ASSERT_EQ(st, 0) << out;
        EXPECT_FALSE(fs::exists(gone));
        expect_registered(p, kept);
        EXPECT_EQ(tool_read(p.dir + "/.profile"),
                  "export PATH=\"${PATH:+$PATH:}" + kept + "/bin\"  # added by the Zeph installer\n");
        out = p.run(kept + "/resources/setup", "--remove-silently", "", &st);
        ASSERT_EQ(st, 0) << out;
        expect_nothing_left(p);
    }
}
