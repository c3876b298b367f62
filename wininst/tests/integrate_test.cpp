// Shortcuts and the integrations in the test process, over store fixtures:
// version order, argument splitting, desktop entries (checked by
// desktop-file-validate from desktop-file-utils), the shortcut folder, the
// plug-in's index and self-registration through a library built by the
// tests, the Holtek IDE's profile, the simulator paths, the IDE lookup, the
// Java check, the language value and PATH with their undo.
#include "setup_test.h"
#include "installer_build.h"
#include "local_servers.h"

#include <csignal>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

// Root number passed to every reg_* call in this file except the shell-folders write, which passes
// 3.
static const int HKLM = 4;
// PRODUCT plus the patch-level subkey; the plug-in tests expect MPIndex to end up here and the
// simulator paths to be written here.
static const char RELEASE[] = "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60\\PL5";
static const char PRODUCT[] = "SOFTWARE\\Vormak Software\\ZEPH\\pro\\9.60";
static const char PLUGIN_KEY[] = "SOFTWARE\\Vormak Software\\MPLAB Plugin";

static std::string reg_string(int root, const std::string &key, const char *name)
{
    reg_value_t v = reg_read_string(root, key.c_str(), name);
    std::string s = v.status == 0 && v.data ? v.data : "<none>";
    free(v.data);
    return s;
}

static std::string reg_dword(const std::string &key, const char *name)
{
    uint32_t n;
    return reg_read_dword(HKLM, key.c_str(), name, &n) == 0 ? std::to_string(n) : "<none>";
}

// The variables of a release, installed into dir/inst; HOME and
// XDG_DATA_HOME inside the test's folder.
class Integrate : public SetupState {
protected:
    // saved_home and saved_data hold the caller's environment so TearDown can put it back; an
    // unset variable is stored as "".
    std::string inst, home, saved_home, saved_data;

    void SetUp() override
    {
        // The base SetUp runs first because dir comes from it.
        SetupState::SetUp();
        inst = dir + "/inst";
        home = dir + "/home";
        fs::create_directories(inst + "/bin");
        fs::create_directories(home);
        saved_home = getenv("HOME") ? getenv("HOME") : "";
        saved_data = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
        setenv("HOME", home.c_str(), 1);
        // dir/data is not created here; shortcut code must build dir/data/applications/... itself.
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        // Manufacturer and Description make up the shortcut folder name checked later, e.g.
        // "Vormak Software/Zeph test".
        for (auto [name, value] : {std::pair{"Manufacturer", "Vormak Software"}, {"Product", "ZEPH"},
                                   {"Edition", "pro"}, {"Version", "9.60"}, {"PatchLevel", "PL5"},
                                   {"Description", "Zeph test"}})
            SetVariable(name, value);
        SetVariable("InstDir", inst.c_str());
    }
    void TearDown() override
    {
        // Undo runs while HOME still points into the test folder, so the profile it restores is
        // the test's own, not the user's.
        integrate_undo();
        setenv("HOME", saved_home.c_str(), 1);
        // XDG_DATA_HOME is removed again when it was unset before, while HOME is always set, to ""
        // in that case.
        if (saved_data.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
    }
};

// Only the sign of version_compare is checked. Numeric parts compare as numbers: "1.10" > "1.9"
// since 10 > 9, "09.60" equals "9.60", and "9.60PL5" < "9.60PL10" since 5 < 10.
TEST(Versions, CompareNumerically)
{
    const struct {
        const char *a, *b;
        int order;
    } rows[] = {
        {"9.70", "10.00", -1}, {"9.60", "9.60", 0},        {"9.70", "9.60", 1},      {"1.5", "1.5.0_06", -1},
        {"1.5.0_06", "1.5.0_10", -1}, {"9.60PL5", "9.60PL10", -1}, {"09.60", "9.60", 0}, {"", "1", -1},
        {"1.10", "1.9", 1},   {"a", "b", -1},
    };
    for (const auto &r : rows) {
        int got = version_compare(r.a, r.b);
        // (got > 0) - (got < 0) maps any result to -1, 0 or 1, so a comparator returning e.g. -7
        // still matches the row.
        EXPECT_EQ((got > 0) - (got < 0), r.order) << r.a << " " << r.b;
        // Swapping the operands must give the opposite sign, so each row also checks that the
        // order is antisymmetric.
        EXPECT_EQ((version_compare(r.b, r.a) > 0) - (version_compare(r.b, r.a) < 0), -r.order) << r.b << " " << r.a;
    }
}

// Quotes group words and are dropped wherever they sit: a"b c"d gives "ab cd", 'it''s' joins into
// "its", and "" alone is one empty word; null and blank text give no words.
TEST(Arguments, SplitAsTheArgumentReaderDoes)
{
    // 301 characters long, so a fixed-size word buffer that cut or split it would fail the last
    // row.
    static const std::string long_word = "x" + std::string(300, 'y');
    const struct {
        const char *text;
        std::vector<std::string> words;
    } rows[] = {
        {nullptr, {}},
        {"  ", {}},
        {"/S /D=C:\\x", {"/S", "/D=C:\\x"}},
        {"--dir \"two words\" 'it''s'", {"--dir", "two words", "its"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\"", {""}},
        {long_word.c_str(), {long_word}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(split_arguments(r.text), r.words) << (r.text ? r.text : "(null)");
}

// ---------------------------------------------------------------------------
// desktop entries
// ---------------------------------------------------------------------------
// An entry's value of a key, with the string escapes undone.
static std::string entry_value(const std::string &text, const std::string &key)
{
    // The key must start a line and the first match wins; a key on the text's very first line
    // would not be found, so the header is expected first.
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return "<none>";
    // Skips the newline, the key and the '=' to land on the value.
    at += key.size() + 2;
    // If the value is on the last line, find returns npos and npos - at makes substr take the rest
    // of the text.
    std::string raw = text.substr(at, text.find('\n', at) - at), out;
    for (size_t i = 0; i < raw.size(); i++) {
        // A trailing lone backslash is kept as is instead of reading past the end.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        char c = raw[++i];
        // \s, \n, \t and \r become their characters and any other escaped character stands for
        // itself, so "a\\sb" gives "a b" and "\\\\" gives one backslash.
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Exec's arguments as a launcher reads them: quoted words with \", \`, \$,
// \\ inside, and %% for %.
static std::vector<std::string> exec_words(const std::string &exec)
{
    // Undoes the Exec quoting: words split on spaces, a quoted word runs to its closing quote, a
    // backslash inside quotes takes the next character literally, and "100%%" gives "100%".
    std::vector<std::string> words;
    for (size_t i = 0; i < exec.size();) {
        if (exec[i] == ' ') {
            i++;
            continue;
        }
        std::string w;
        bool quoted = exec[i] == '"';
        // i += quoted steps over the opening quote; the loop then stops at the closing quote or,
        // when unquoted, at a space.
        for (i += quoted; i < exec.size() && (quoted ? exec[i] != '"' : exec[i] != ' '); i++) {
            if (quoted && exec[i] == '\\')
                i++;
            w += exec[i];
            // The character after any '%' is skipped, which is how %% collapses to one %.
            if (exec[i] == '%')
                i++;
        }
        // Steps over the closing quote so the next word starts after it.
        i += quoted;
        words.push_back(w);
    }
    return words;
}

// Runs the validator from "/" with the path in single quotes. Its output is returned only when the
// status is 0, so any failure carries a "status N:" prefix and never equals the expected "".
static std::string validate(const std::string &path)
{
    int st;
    std::string out = tool_run("/", "desktop-file-validate '" + path + "'", &st);
    return st == 0 ? out : "status " + std::to_string(st) + ": " + out;
}

TEST_F(Integrate, DesktopEntriesValidateAndKeepTheirWords)
{
    std::string program = inst + "/bin/zeph";
    write_program(program, "#!/bin/sh\n");
    fs::create_directories(inst + "/My Docs");
    std::string document = inst + "/My Docs/manual 1.txt";
    tool_write(document, "manual");
    std::string args = "--chip=16F877A \"two words\" 'x$y`z' 100% back\\slash \"q\\\"\"";
    std::string text = shortcut_desktop_text("Zeph driver", program.c_str(), "Run it", args.c_str(),
                                             (inst + "/bin").c_str(), (inst + "/icon.png").c_str());
    tool_write(dir + "/program.desktop", text);
    EXPECT_EQ(validate(dir + "/program.desktop"), "") << text;
    EXPECT_EQ(entry_value(text, "Type"), "Application");
    EXPECT_EQ(entry_value(text, "Name"), "Zeph driver");
    EXPECT_EQ(entry_value(text, "Comment"), "Run it");
    EXPECT_EQ(entry_value(text, "Path"), inst + "/bin");
    EXPECT_EQ(entry_value(text, "Icon"), inst + "/icon.png");
    EXPECT_EQ(entry_value(text, "Terminal"), "true");
    EXPECT_EQ(exec_words(entry_value(text, "Exec")),
              (std::vector<std::string>{program, "--chip=16F877A", "two words", "x$y`z", "100%", "back\\slash",
                                        "q\\"}));

    // A document target with empty comment and null arguments gives a Link entry. Spaces in the
    // URL are percent-encoded ("My Docs" → "My%20Docs"), and the empty comment leaves out the
    // Comment key.
    text = shortcut_desktop_text("Manual", document.c_str(), "", nullptr, nullptr, nullptr);
    tool_write(dir + "/document.desktop", text);
    EXPECT_EQ(validate(dir + "/document.desktop"), "") << text;
    EXPECT_EQ(entry_value(text, "Type"), "Link");
    EXPECT_EQ(entry_value(text, "URL"), "file://" + inst + "/My%20Docs/manual%201.txt");
    EXPECT_EQ(entry_value(text, "Exec"), "<none>");
    EXPECT_EQ(entry_value(text, "Comment"), "<none>");
    // A target not there yet: a program when its name has no extension.
    EXPECT_EQ(entry_value(shortcut_desktop_text("a", "/nowhere/tool", "", nullptr, nullptr, nullptr), "Type"),
              "Application");
    // With a target that does not exist yet, the extension decides: ".pdf" gives a Link.
    EXPECT_EQ(entry_value(shortcut_desktop_text("a", "/nowhere/doc.pdf", "", nullptr, nullptr, nullptr), "Type"),
              "Link");
}

// The applications folder: XDG_DATA_HOME, else HOME, else the store's
// Programs value; a folder name that is no base name leaves the variable
// unset (a value given beforehand does not stand in), and the shortcuts
// then stop before anything is written.
TEST_F(Integrate, ShortcutFolder)
{
    // Written under root 3 so the third fallback, the store's Programs value, is available.
    const char *folders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // Used only in the row where XDG_DATA_HOME is relative and HOME is empty.
    reg_write_string(3, folders, "Programs", "/store/programs");
    const struct {
        const char *data, *home, *name;
        std::string folder;
    } rows[] = {
        {"/x/data", "/h", "Zeph 9.60", "/x/data/applications/Vormak Software/Zeph 9.60"},
        {"", "/h", nullptr, "/h/.local/share/applications/Vormak Software/Zeph test"},
        {"relative", "", nullptr, "/store/programs/Vormak Software/Zeph test"},
        {"/x/data", "/h", "../up", "<unset>"},
        {"/x/data", "/h", "a/b", "<unset>"},
    };
    for (const auto &r : rows) {
        // Variables are cleared for each row so a ShortcutFolderName from an earlier row cannot
        // carry over; Description is set again because the null-name rows use it as the folder
        // name.
        vars_reset_for_tests();
        SetVariable("Description", "Zeph test");
        if (r.name)
            SetVariable("ShortcutFolderName", r.name);
        // The preset "/given" must be replaced or cleared; the "../up" and "a/b" rows expect it
        // gone, not kept.
        SetVariable("ShortcutFolder", "/given");
        setenv("XDG_DATA_HOME", r.data, 1);
        setenv("HOME", r.home, 1);
        shell_folder_variables();
        const char *got = GetVariable("ShortcutFolder");
        EXPECT_EQ(got ? got : "<unset>", r.folder) << r.folder;
    }
    // The loop's last row ("a/b") left ShortcutFolder unset, so creating even one shortcut must
    // stop with the bad name in the message.
    manifest.shortcuts = vec_new_default();
    // The fields are name, target, arguments, and the name of a variable that holds the icon path,
    // as the ICONUN entry below shows.
    vec_push(manifest.shortcuts, new shortcut_t{xstrdup("x"), xstrdup("bin/x"), nullptr, nullptr});
    EXPECT_EQ(fatal_text(CreateShortcuts), "Unable to determine location of start menu: a/b");
}

TEST_F(Integrate, ShortcutsAreInstalledFilesAndReplaceWhatIsThere)
{
    // With SetUp's XDG_DATA_HOME and Description, the folder becomes dir/data/applications/Vormak
    // Software/Zeph test.
    shell_folder_variables();
    std::string folder = dir + "/data/applications/Vormak Software/Zeph test";
    ASSERT_EQ(GetVariable("ShortcutFolder"), folder);
    write_program(inst + "/bin/zeph", "#!/bin/sh\n");
    SetVariable("ICONUN", (inst + "/un.ico").c_str());
    manifest.shortcuts = vec_new_default();
    // A relative target is resolved against InstDir, and the entry's Path is the target's folder
    // (inst/bin).
    vec_push(manifest.shortcuts, new shortcut_t{xstrdup("Zeph"), xstrdup("bin/zeph"), xstrdup("--ver"), nullptr});
    vec_push(manifest.shortcuts, new shortcut_t{xstrdup("Remove Zeph"), xstrdup("resources/setup"),
                                                xstrdup("--remove"), xstrdup("ICONUN")});
    vec_push(manifest.shortcuts, new shortcut_t{xstrdup("Notes"), xstrdup("/abs/notes.txt"), nullptr, nullptr});
    // A set HoltekIDEPath adds an HT-IDE3000 entry after the manifest's own shortcuts.
    SetVariable("HoltekIDEPath", "/opt/holtek/bin/ht-ide3000");
    // a link where an entry goes: replaced, what it names untouched
    fs::create_directories(folder);
    tool_write(dir + "/outside", "keep");
    // A symlink sits where Zeph.desktop goes; it must be replaced by a regular file, and the file
    // it points to must keep "keep".
    fs::create_symlink(dir + "/outside", folder + "/Zeph.desktop");
    CreateShortcuts();
    // folder_entries sorts the names, so this order is alphabetical, not creation order.
    EXPECT_EQ(folder_entries(folder),
              (std::vector<std::string>{"HT-IDE3000.desktop", "Notes.desktop", "Remove Zeph.desktop", "Zeph.desktop"}));
    for (const std::string &name : folder_entries(folder))
        EXPECT_EQ(validate(folder + "/" + name), "") << name;
    EXPECT_EQ(tool_read(dir + "/outside"), "keep");
    EXPECT_FALSE(fs::is_symlink(folder + "/Zeph.desktop"));
    std::string zeph = tool_read(folder + "/Zeph.desktop");
    EXPECT_EQ(exec_words(entry_value(zeph, "Exec")), (std::vector<std::string>{inst + "/bin/zeph", "--ver"}));
    EXPECT_EQ(entry_value(zeph, "Path"), inst + "/bin");
    EXPECT_EQ(entry_value(tool_read(folder + "/Remove Zeph.desktop"), "Icon"), inst + "/un.ico");
    EXPECT_EQ(entry_value(tool_read(folder + "/Notes.desktop"), "URL"), "file:///abs/notes.txt");
    std::string holtek = tool_read(folder + "/HT-IDE3000.desktop");
    EXPECT_EQ(entry_value(holtek, "Comment"), "Run Holtek HT-IDE3000");
    EXPECT_EQ(exec_words(entry_value(holtek, "Exec")), std::vector<std::string>{"/opt/holtek/bin/ht-ide3000"});
    std::vector<std::string> files;
    // setup_installed_files lists entries in creation order: the manifest's shortcuts first, then
    // HT-IDE3000.
    for (uint32_t i = 0; i < vec_count(setup_installed_files); i++)
        files.push_back(static_cast<const char *>(vec_get(setup_installed_files, i)));
    EXPECT_EQ(files, (std::vector<std::string>{folder + "/Zeph.desktop", folder + "/Remove Zeph.desktop",
                                               folder + "/Notes.desktop", folder + "/HT-IDE3000.desktop"}));
}

// ---------------------------------------------------------------------------
// the plug-in
// ---------------------------------------------------------------------------
class Plugin : public Integrate {
protected:
    // Path the test library's registration entry writes to; registered() returns its content,
    // empty when the entry never ran.
    std::string mark;

    void SetUp() override
    {
        Integrate::SetUp();
        mark = dir + "/mark";
        setenv("SETUP_TEST_PLUGIN_MARK", mark.c_str(), 1);
        // Unset so each test starts from the library's default result; the failure rows set it
        // explicitly.
        unsetenv("SETUP_TEST_PLUGIN_RESULT");
        // bin/Korlen.so is the path RegisterPlugin is expected to record as currentPath.
        fs::copy_file(TEST_PLUGIN, inst + "/bin/Korlen.so");
        SetVariableTruth("InstallMPLABPlugin", true);
        SetVariable("MPLABPluginVer", "2.10");
    }
    std::string registered() { return tool_read(mark); }
};

// The index of an older patch level in the same folder moves to this
// release when the plug-in is registered, not before: a run undone before
// that keeps it where it was.
TEST_F(Plugin, IndexMovesAndTheEntryRuns)
{
    // PL4 shares this install's folder and PL3 names another one (inst + "x"), so only PL4's index
    // qualifies to move.
    std::string pl4 = std::string(PRODUCT) + "\\PL4", pl3 = std::string(PRODUCT) + "\\PL3";
    reg_write_string(HKLM, pl4.c_str(), "InstDir", inst.c_str());
    reg_write_dword(HKLM, pl4.c_str(), "MPIndex", 7);
    reg_write_string(HKLM, pl3.c_str(), "InstDir", (inst + "x").c_str()); // another folder
    reg_write_dword(HKLM, pl3.c_str(), "MPIndex", 3);
    // PluginIndexStep only reads the index into plugin_index (7); PL4 keeps its value until
    // registration.
    PluginIndexStep();
    EXPECT_EQ(plugin_index, 7);
    EXPECT_EQ(reg_dword(pl4, "MPIndex"), "7");
    // Registration moves MPIndex from PL4 to RELEASE, leaves PL3 alone, records currentVer and
    // currentPath, and runs the library entry, which writes "registered\n" to the mark file.
    std::string said = stderr_of(RegisterPlugin);
    EXPECT_EQ(said, "");
    EXPECT_EQ(registered(), "registered\n");
    EXPECT_EQ(reg_dword(RELEASE, "MPIndex"), "7");
    EXPECT_EQ(reg_dword(pl4, "MPIndex"), "<none>");
    EXPECT_EQ(reg_dword(pl3, "MPIndex"), "3");
    EXPECT_EQ(reg_string(HKLM, PLUGIN_KEY, "currentVer"), "2.10");
    EXPECT_EQ(reg_string(HKLM, PLUGIN_KEY, "currentPath"), inst + "/bin/Korlen.so");
    // With an index under the release key nothing moves.
    PluginIndexStep();
    // RELEASE now holds an index, so nothing is picked up and plugin_index is -1.
    EXPECT_EQ(plugin_index, -1);
    // The plug-in product itself has no index.
    reg_delete_value(HKLM, RELEASE, "MPIndex");
    SetVariable("Product", "MPLAB Plugin");
    PluginIndexStep();
    EXPECT_EQ(plugin_index, -1);
}

TEST_F(Plugin, NewerRegistrationStaysAndErrorsAreShown)
{
    // A newer plug-in registered in another folder stays (10.00 > 9.70).
    tool_write(dir + "/other.so", "x");
    // 10.00 is above the 9.70 being installed and other.so exists, so registration is skipped: no
    // stderr, no mark, currentVer unchanged.
    reg_write_string(HKLM, PLUGIN_KEY, "currentVer", "10.00");
    reg_write_string(HKLM, PLUGIN_KEY, "currentPath", (dir + "/other.so").c_str());
    SetVariable("MPLABPluginVer", "9.70");
    EXPECT_EQ(stderr_of(RegisterPlugin), "");
    EXPECT_EQ(registered(), "");
    EXPECT_EQ(reg_string(HKLM, PLUGIN_KEY, "currentVer"), "10.00");
    // An older one (its file gone, or an older version) is replaced.
    SetVariable("MPLABPluginVer", "10.01");
    // 10.01 beats 10.00, so this library is registered and currentPath moves to this folder.
    RegisterPlugin();
    EXPECT_EQ(registered(), "registered\n");
    EXPECT_EQ(reg_string(HKLM, PLUGIN_KEY, "currentPath"), inst + "/bin/Korlen.so");

    // Each row installs 3.0 against a recorded 10.01, with currentPath naming this folder's own
    // Korlen.so. A failing result from the entry still leaves currentVer at 3.0, while a missing
    // entry point or an unloadable file leaves 10.01.
    const struct {
        const char *library;   // copied as bin/Korlen.so, or null for none
        const char *result;    // what the entry returns
        std::string said;
        const char *version;   // currentVer after
    } rows[] = {
        {TEST_PLUGIN, "80004005", "MPLAB plugin installation: Registration failed. Error code = 80004005\n", "3.0"},
        {TEST_PLUGIN_NO_ENTRY, "0",
         "MPLAB plugin installation: Failure: Could not find DLL self-registration entry point\n", "10.01"},
        {nullptr, "0", "MPLAB plugin installation: Failure: Could not load MPLAB plugin: " + inst + "/bin/Korlen.so",
         "10.01"},
    };
    for (const auto &r : rows) {
        // Removed first so copy_file does not fail on an existing file, and so the null row has no
        // library at all.
        fs::remove(inst + "/bin/Korlen.so");
        if (r.library)
            fs::copy_file(r.library, inst + "/bin/Korlen.so");
        reg_write_string(HKLM, PLUGIN_KEY, "currentVer", "10.01");
        SetVariable("MPLABPluginVer", "3.0");
        setenv("SETUP_TEST_PLUGIN_RESULT", r.result, 1);
        std::string said = stderr_of(RegisterPlugin);
        // Only the prefix is compared, since the load-failure line can carry more text after the
        // path.
        EXPECT_EQ(said.substr(0, r.said.size()), r.said) << said;
        EXPECT_EQ(reg_string(HKLM, PLUGIN_KEY, "currentVer"), r.version) << r.said;
    }
}

// ---------------------------------------------------------------------------
// other programs
// ---------------------------------------------------------------------------
// Every subkey and sub-subkey with a Dir gets COMPILER in [Vormak] of its
// profile (the rest of the file kept, its line ends too); the IDE is the
// last one's program; the undo puts the files back.
TEST_F(Integrate, HoltekProfiles)
{
    std::string a = dir + "/ht-a", b = dir + "/ht-b", c = dir + "/ht-c";
    for (const std::string &d : {a, b, c})
        fs::create_directories(d + "/bin");
    // CRLF line ends and a lower-case [vormak] with "compiler = old": the match ignores case and
    // the spaces around '=', and only that line is replaced while the ends and other sections
    // stay.
    std::string before = "[Other]\r\nA=1\r\n[vormak]\r\nX=2\r\ncompiler = old\r\nY=3\r\n\r\n[Last]\r\nZ=4\r\n";
    // b gets no profile, so one with a new [Vormak] section must be created; c has one without the
    // section, which gets it appended after the existing text.
    tool_write(a + "/bin/ht-ide3000.ini", before);
    tool_write(c + "/bin/ht-ide3000.ini", "[Tools]\nT=1\n\n");
    reg_write_string(HKLM, "SOFTWARE\\Holtek Inc.\\HT-IDE3000", "Dir", a.c_str());
    reg_write_string(HKLM, "SOFTWARE\\Holtek Inc.\\HT-IDE3000\\V7", "Dir", b.c_str());
    reg_write_string(HKLM, "SOFTWARE\\Holtek Inc.\\Other", "Dir", c.c_str());
    // A subkey with no Dir value is skipped.
    reg_write_string(HKLM, "SOFTWARE\\Holtek Inc.\\NoDir", "Path", "/x");
    SetVariableTruth("EditHoltekIDE", false);
    // With EditHoltekIDE false no profile is touched.
    EditHoltekIDE();
    EXPECT_EQ(tool_read(a + "/bin/ht-ide3000.ini"), before);
    SetVariableTruth("EditHoltekIDE", true);
    EditHoltekIDE();
    // The compiler path is quoted and points into this install's bin folder.
    std::string value = "COMPILER=\"" + inst + "/bin/quillc\"";
    EXPECT_EQ(tool_read(a + "/bin/ht-ide3000.ini"),
              "[Other]\r\nA=1\r\n[vormak]\r\nX=2\r\n" + value + "\r\nY=3\r\n\r\n[Last]\r\nZ=4\r\n");
    EXPECT_EQ(tool_read(b + "/bin/ht-ide3000.ini"), "[Vormak]\n" + value + "\n");
    EXPECT_EQ(tool_read(c + "/bin/ht-ide3000.ini"), "[Tools]\nT=1\n\n[Vormak]\n" + value + "\n");
    EXPECT_EQ(GetVariable("HoltekIDEPath"), c + "/bin/ht-ide3000");
    // Undo restores a byte for byte, deletes the file it created for b, and restores c's old
    // content.
    integrate_undo();
    EXPECT_EQ(tool_read(a + "/bin/ht-ide3000.ini"), before);
    EXPECT_FALSE(fs::exists(b + "/bin/ht-ide3000.ini"));
    EXPECT_EQ(tool_read(c + "/bin/ht-ide3000.ini"), "[Tools]\nT=1\n\n");
}

TEST_F(Integrate, SimulatorPathsAndIdeLookup)
{
    // Without SetupFASM set, no fasm value is written.
    SetupFASM();
    EXPECT_EQ(reg_string(HKLM, RELEASE, "fasm"), "<none>");
    SetVariableTruth("SetupFASM", true);
    SetupFASM();
    EXPECT_EQ(reg_string(HKLM, RELEASE, "fasm"), inst + "/RUDUDTools/RUDUD");
    EXPECT_EQ(reg_string(HKLM, RELEASE, "fasmsetup"), inst + "/RUDUDTools/SimConfigSetup");

    // PL0 and PL2 of the same version: "3.15" gives PL0's program, "3.15L2" gives PL2's, and
    // "3.16" has no key, so no program and no shortcut.
    reg_write_string(HKLM, "Software\\Vormak Software\\Tarnel\\3.15\\PL0", "InstDir", "/opt/tarnel");
    reg_write_string(HKLM, "Software\\Vormak Software\\Tarnel\\3.15\\PL2", "InstDir", "/opt/tarnel2");
    const struct {
        const char *value, *program;
    } rows[] = {{"3.15", "/opt/tarnel/bin/tarnel"}, {"3.15L2", "/opt/tarnel2/bin/tarnel"}, {"3.16", ""}};
    for (const auto &r : rows) {
        // ide_program and the shortcut list are reset so each row starts empty.
        ide_program.clear();
        manifest.shortcuts = nullptr;
        SetVariable("TARNELShortCut", r.value);
        TarnelShortcut();
        // A second call must not add a second shortcut.
        TarnelShortcut(); // listed once
        EXPECT_EQ(ide_program, r.program) << r.value;
        EXPECT_EQ(vec_count(manifest.shortcuts), *r.program ? 1u : 0u) << r.value;
        if (*r.program) {
            shortcut_t *s = static_cast<shortcut_t *>(vec_get(manifest.shortcuts, 0));
            EXPECT_STREQ(s->name, "Tarnel Integrated Development Environment");
            EXPECT_EQ(s->target, std::string(r.program));
        }
    }
}

// A list line 1.5 matches the runtimes 1.5 and 1.5.0_06; the greater with a
// JavaHome is taken. Comment, empty and overlong lines are skipped.
TEST_F(Integrate, JavaRuntime)
{
    const char *java = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
    // With JAVA unset no runtime is needed, so the check passes without reading anything.
    EXPECT_TRUE(JavaRuntimeSuitable()); // JAVA unset: none needed
    SetVariable("JAVA", "jre-setup");
    SetVariable("JCOMPAT", (dir + "/jcompat").c_str());
    // JCOMPAT names a file not yet written, so there is no list and the check fails.
    EXPECT_FALSE(JavaRuntimeSuitable()); // no list
    static const std::string overlong = std::string(300, '1') + "\n";
    const struct {
        const char *list;
        const char *home;      // "" for no suitable runtime
    } rows[] = {
        {"1.5\n", "/jre/1.5.0_06"},
        {"# 1.4\n\n1.6\n1.5\n", "/jre/1.5.0_06"},
        {"1.6\n", ""},             // 1.6.0 has no JavaHome
        {"1.5.0_1\n", ""},       // 1.5.0_10 has no JavaHome yet
        {"\r\n1.4\n", ""},
        {overlong.c_str(), ""},
    };
    reg_write_string(HKLM, (std::string(java) + "\\1.5").c_str(), "JavaHome", "/jre/1.5");
    reg_write_string(HKLM, (std::string(java) + "\\1.5.0_06").c_str(), "JavaHome", "/jre/1.5.0_06");
    reg_write_string(HKLM, (std::string(java) + "\\1.5.0_10").c_str(), "Other", "x");
    // A deeper key under 1.5.0_10 does not give 1.5.0_10 a JavaHome.
    reg_write_string(HKLM, (std::string(java) + "\\1.5.0_10\\MSI").c_str(), "x", "x");
    reg_write_string(HKLM, (std::string(java) + "\\1.6.0").c_str(), "Other", "x");
    for (const auto &r : rows) {
        tool_write(dir + "/jcompat", r.list);
        // "<unset>" stays unless a runtime is found; the home is only compared in rows that expect
        // one.
        std::string home = "<unset>";
        EXPECT_EQ(JavaRuntimeSuitable(&home), *r.home != 0) << r.list;
        if (*r.home) {
            EXPECT_EQ(home, r.home) << r.list;
        }
    }
    // 1.5.0_10 gets a JavaHome: now the greater one of the three
    reg_write_string(HKLM, (std::string(java) + "\\1.5.0_10").c_str(), "JavaHome", "/jre/1.5.0_10");
    for (const char *list : {"1.5\n", "1.5.0_1\n"}) {
        tool_write(dir + "/jcompat", list);
        std::string home;
        EXPECT_TRUE(JavaRuntimeSuitable(&home)) << list;
        EXPECT_EQ(home, "/jre/1.5.0_10") << list;
    }
}

// ---------------------------------------------------------------------------
// the language and PATH
// ---------------------------------------------------------------------------
TEST_F(Integrate, LanguageAndPath)
{
    // German messages installed, French ones not: French is refused
    fs::create_directories(inst + "/dat");
    // Only the German message file exists, so French (12) is refused.
    tool_write(inst + "/dat/de_msgs.txt", "");
    SetVariable("Language", "12");
    EXPECT_EQ(fatal_text(configuration_check), "The messages in French are not part of this installation: 9 (English)");
    // 7 with true selects German with the PATH box ticked; the following check then passes.
    configuration_chosen(7, true);
    configuration_check();
    tool_write(home + "/.profile", "umask 022\n");
    // Apply writes the language under PRODUCT and appends an export PATH line with inst/bin after
    // the existing profile text.
    configuration_apply();
    EXPECT_EQ(reg_dword(PRODUCT, "language"), "7");
    uint32_t lang = 0;
    EXPECT_EQ(prod_read_dword("language", &lang), 0); // as every tool reads it
    EXPECT_EQ(lang, 7u);
    std::string profile = tool_read(home + "/.profile");
    // rfind(..., 0) == 0 tests that the profile starts with the old text followed directly by the
    // PATH line.
    EXPECT_EQ(profile.rfind("umask 022\nexport PATH=", 0), 0u) << profile;
    EXPECT_NE(profile.find(inst + "/bin"), std::string::npos) << profile;
    // undone: the profile as it was
    integrate_undo();
    EXPECT_EQ(tool_read(home + "/.profile"), "umask 022\n");
    // applied again, then taken out by the removal
    configuration_apply();
    // Removal returns 0 and strips only the line it added.
    EXPECT_EQ(configuration_remove(), 0);
    EXPECT_EQ(tool_read(home + "/.profile"), "umask 022\n");
    // a repair without the page leaves the line; one whose page had the
    // box unticked takes it out
    configuration_apply();
    SetVariableTruth("Repair", true);
    // A repair with AddToPath unset keeps the line that is already there.
    UnsetVariable("AddToPath");
    configuration_apply();
    EXPECT_NE(tool_read(home + "/.profile").find(inst + "/bin"), std::string::npos);
    configuration_chosen(7, false);
    configuration_apply();
    EXPECT_EQ(tool_read(home + "/.profile"), "umask 022\n");
    SetVariableTruth("Repair", false);
    SetVariableTruth("AddToPath", true);
    // DontAddPath: no line whatever the box said
    SetVariableTruth("DontAddPath", true);
    configuration_apply();
    EXPECT_EQ(tool_read(home + "/.profile"), "umask 022\n");
    SetVariable("Language", "5");
    // An unknown number is refused with the full list 7, 9, 12.
    EXPECT_EQ(fatal_text(configuration_check), "Unknown message language 5: 7 (German), 9 (English) or 12 (French)");
}

// Programs run through the process layer, documents through xdg-open (a
// fake one on PATH here).
TEST_F(Integrate, ProgramsAndDocuments)
{
    // The script writes its arguments joined by '|' to dir/args and exits with its first argument.
    write_program(dir + "/prog", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\nexit $1\n");
    // The arguments reach the program without a shell: quotes group "two words" and $HOME stays
    // literal.
    EXPECT_TRUE(setup_run_and_wait((dir + "/prog").c_str(), "0 \"two words\" $HOME"));
    EXPECT_EQ(tool_read(dir + "/args"), "0|two words|$HOME|");
    EXPECT_FALSE(setup_run_and_wait((dir + "/prog").c_str(), "3"));
    // setup_run_program returns the exit status (3) and -1 for a program that cannot be started.
    EXPECT_EQ(setup_run_program((dir + "/prog").c_str(), "3"), 3);
    EXPECT_EQ(setup_run_program((dir + "/absent").c_str(), ""), -1);
    // setup ignores SIGPIPE and SIGXFSZ; the programs it runs do not
    manifest_reset_for_tests();
    // SigIgn in /proc/self/status is the child's hex mask of ignored signals, with signal n at bit
    // n-1.
    write_program(dir + "/sigs", "#!/bin/sh\nsed -n 's/^SigIgn:\\t//p' /proc/self/status > \"$(dirname \"$0\")/sigs.txt\"\n");
    EXPECT_TRUE(setup_run_and_wait((dir + "/sigs").c_str(), ""));
    unsigned long long ignored = strtoull(tool_read(dir + "/sigs.txt").c_str(), nullptr, 16);
    // Neither SIGPIPE's nor SIGXFSZ's bit may be set in the child.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1) | 1ull << (SIGXFSZ - 1)), 0u) << tool_read(dir + "/sigs.txt");
    fs::create_directories(dir + "/fakebin");
    // The fake xdg-open logs its argument and succeeds only when the file exists, so the missing
    // PDF must give false.
    write_program(dir + "/fakebin/xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + dir + "/opened\"\n[ -e \"$1\" ]\n");
    std::string path = getenv("PATH");
    setenv("PATH", (dir + "/fakebin:" + path).c_str(), 1);
    tool_write(dir + "/guide.pdf", "%PDF");
    EXPECT_TRUE(setup_open_document((dir + "/guide.pdf").c_str()));
    EXPECT_FALSE(setup_open_document((dir + "/missing.pdf").c_str()));
    // PATH is restored before the last check so it does not leak into later tests.
    setenv("PATH", path.c_str(), 1);
    // Both calls reached the fake opener, in order.
    EXPECT_EQ(tool_read(dir + "/opened"), dir + "/guide.pdf\n" + dir + "/missing.pdf\n");
}
