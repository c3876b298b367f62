// Fitting the installation into the user's system and into other programs:
// the check for a newer installed version, the IDE plug-in's index and its
// self-registration, the Holtek IDE's profile, the simulator's tool paths,
// the lookup of the maker's IDE and of a Java runtime, the message language
// and PATH; and running programs and opening documents for the pages.
//
// Everything is read and written through the registry store (HKLM unless
// said otherwise) and files. Versions compare numerically, part by part, so
// that 10.00 is newer than 9.70.
//
// An install is all or nothing: the store is saved by the engine, and the
// files outside the installation that this run changes (the profile, the
// Holtek IDE's settings) are saved here and put back when the run is undone.
// Deleting the plug-in index of an older patch level waits until the plug-in
// is registered, inside the install, so that a failed install keeps it.
#include "setup.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int32_t plugin_index = -1;
std::string ide_program;

static const char PLUGIN_PRODUCT[] = "MPLAB Plugin";
static const char PLUGIN_CAPTION[] = "MPLAB plugin installation";
static const char HOLTEK_KEY[] = "SOFTWARE\\Holtek Inc.";
static const char JAVA_KEY[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
static const char TARNEL_NAME[] = "Tarnel Integrated Development Environment";
// Longest line of the Java compatibility list.
static const size_t JCOMPAT_LINE = 255;

// ---------------------------------------------------------------------------
// small helpers
// ---------------------------------------------------------------------------
static std::string expand(const char *text)
{
    char *e = ExpandVariables(text);
    std::string s = e;
    free(e);
    return s;
}

static std::string var_or(const char *name, const char *fallback)
{
    const char *v = GetVariable(name);
    return v ? v : fallback;
}

// A string value, or "" when it cannot be read.
static std::string read_string(int root, const std::string &key, const char *name, bool *found = nullptr)
{
    reg_value_t v = reg_read_string(root, key.c_str(), name);
    bool ok = v.status == 0 && v.data;
    std::string s = ok ? v.data : "";
    free(v.data);
    if (found)
        *found = ok;
    return s;
}

static std::vector<std::string> subkeys(const std::string &key, bool *ok = nullptr)
{
    reg_key_list_t list = reg_enum_subkeys(REG_ROOT_HKLM, key.c_str());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < vec_count(list.names); i++) {
        names.push_back(static_cast<char *>(vec_get(list.names, i)));
        free(vec_get(list.names, i));
    }
    vec_free(list.names);
    free(list.key);
    if (ok)
        *ok = list.status == 0;
    return names;
}

static void must_write_string(const std::string &key, const char *name, const std::string &text)
{
    if (int err = reg_write_string(REG_ROOT_HKLM, key.c_str(), name, text.c_str()))
        setup_fatal("Registry write failure %d", err);
    setup_poll_signal();
}

static void must_write_dword(const std::string &key, const char *name, uint32_t value)
{
    if (int err = reg_write_dword(REG_ROOT_HKLM, key.c_str(), name, value))
        setup_fatal("Registry write failure %d", err);
    setup_poll_signal();
}

static bool is_regular_file(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int version_compare(const char *a, const char *b)
{
    while (*a && *b) {
        if (isdigit(static_cast<unsigned char>(*a)) && isdigit(static_cast<unsigned char>(*b))) {
            while (*a == '0')
                a++;
            while (*b == '0')
                b++;
            size_t na = strspn(a, "0123456789");
            size_t nb = strspn(b, "0123456789");
            if (na != nb)
                return na < nb ? -1 : 1;
            if (int c = strncmp(a, b, na))
                return c;
            a += na;
            b += nb;
            continue;
        }
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        a++;
        b++;
    }
    return *a ? 1 : *b ? -1 : 0;
}

std::string file_contents(const char *path)
{
    std::string bytes;
    FILE *f = fopen(path, "rb");
    if (!f)
        return bytes;
    char buf[8192];
    while (size_t n = fread(buf, 1, sizeof buf, f))
        bytes.append(buf, n);
    fclose(f);
    return bytes;
}

bool replace_file_contents(const char *path, const std::string &bytes, unsigned mode)
{
    std::string temp = std::string(path) + ".vkpart";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = fd >= 0 && fchmod(fd, mode) == 0 && ok;
    ok = fd >= 0 && close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// undo of files outside the installation
// ---------------------------------------------------------------------------
struct saved_file {
    std::string path;   // the file itself, links resolved
    bool existed;
    std::string bytes;
    mode_t mode;
};
static std::vector<saved_file> saved_files;

void integrate_remember_file(const char *path)
{
    char *real = realpath(path, nullptr);
    saved_file s{real ? real : path, false, "", 0644};
    free(real);
    for (const saved_file &o : saved_files)
        if (o.path == s.path)
            return;
    struct stat st;
    if (stat(s.path.c_str(), &st) == 0) {
        s.existed = true;
        s.mode = st.st_mode & 07777;
        s.bytes = file_contents(s.path.c_str());
    }
    saved_files.push_back(s);
}

void integrate_undo()
{
    for (size_t i = saved_files.size(); i-- > 0;) {
        const saved_file &s = saved_files[i];
        if (!s.existed) {
            unlink(s.path.c_str());
            continue;
        }
        if (!replace_file_contents(s.path.c_str(), s.bytes, s.mode))
            fprintf(stderr, "Setup: %s could not be put back\n", s.path.c_str());
    }
    saved_files.clear();
}

// ---------------------------------------------------------------------------
// version-newer check
// ---------------------------------------------------------------------------
// The registered plug-in's version, when its file is there.
static std::string registered_plugin_version(std::string *path = nullptr)
{
    std::string key = expand("SOFTWARE\\[Manufacturer]\\") + PLUGIN_PRODUCT;
    std::string where = read_string(REG_ROOT_HKLM, key, "currentPath");
    if (path)
        *path = where;
    return is_regular_file(where) ? read_string(REG_ROOT_HKLM, key, "currentVer") : "";
}

// The check's answer, once asked (-1: not yet).
static int newer_check_answer = -1;

static bool newer_check_answered(bool go_on)
{
    newer_check_answer = go_on;
    return go_on;
}

bool VersionNewerCheck()
{
    if (newer_check_answer >= 0)
        return newer_check_answer;
    std::string version = var_or("Version", "");
    version = version.substr(0, version.find("PL"));
    const char *edition = GetVariable("Edition");
    std::string parent = expand(edition && *edition ? "SOFTWARE\\[Manufacturer]\\[Product]\\[Edition]"
                                                    : "SOFTWARE\\[Manufacturer]\\[Product]");
    bool ok;
    std::vector<std::string> installed = subkeys(parent, &ok);
    if (!ok)
        return newer_check_answered(true);
    std::string newest;
    if (var_or("Product", "") == PLUGIN_PRODUCT)
        newest = registered_plugin_version();
    else
        for (const std::string &name : installed)
            if (version_compare(name.c_str(), newest.c_str()) > 0)
                newest = name;
    if (newest.empty() || version_compare(newest.c_str(), version.c_str()) <= 0)
        return newer_check_answered(true);
    std::string product = var_or("Product", "");
    if (IsVariableTrue("HeadlessInstall")) {
        setup_error("Install older version?", "A newer version (%s) of %s, is already installed.\n"
                    "Version (%s) was not installed.", newest.c_str(), product.c_str(), version.c_str());
        return newer_check_answered(false);
    }
    return newer_check_answered(setup_question("Install older version?",
                                               "A newer version (%s) of %s, is already installed.\n"
                                               "Are you sure you want to install version (%s)?",
                                               newest.c_str(), product.c_str(), version.c_str()));
}

// ---------------------------------------------------------------------------
// the plug-in
// ---------------------------------------------------------------------------
// The keys of older patch levels whose MPIndex moves to this release.
static std::vector<std::string> index_sources;

void PluginIndexStep()
{
    plugin_index = -1;
    index_sources.clear();
    if (VariableEquals("Product", PLUGIN_PRODUCT))
        return;
    uint32_t n;
    if (reg_read_dword(REG_ROOT_HKLM, setup_release_key(), "MPIndex", &n) == 0)
        return;
    std::string dir = var_or("InstDir", "");
    std::string product = setup_product_key();
    for (const std::string &level : subkeys(product)) {
        std::string key = product + "\\" + level;
        bool found;
        if (read_string(REG_ROOT_HKLM, key, "InstDir", &found) != dir || !found)
            continue;
        if (reg_read_dword(REG_ROOT_HKLM, key.c_str(), "MPIndex", &n) != 0)
            continue;
        plugin_index = static_cast<int32_t>(n);
        index_sources.push_back(key);
    }
}

// A registration error: shown, and in a headless run the end of it.
static void plugin_error(const std::string &text)
{
    setup_error(PLUGIN_CAPTION, "%s", text.c_str());
    if (IsVariableTrue("HeadlessInstall"))
        exit(1);
}

// The library's registration entry: 0 on success.
typedef int32_t (*register_entry_t)();

void RegisterPlugin()
{
    if (!IsVariableTrue("InstallMPLABPlugin"))
        return;
    if (plugin_index != -1) {
        must_write_dword(setup_release_key(), "MPIndex", static_cast<uint32_t>(plugin_index));
        for (const std::string &key : index_sources)
            if (key != setup_release_key())
                reg_delete_value(REG_ROOT_HKLM, key.c_str(), "MPIndex");
    }
    bool is_plugin = VariableEquals("Product", PLUGIN_PRODUCT);
    std::string version = var_or(is_plugin ? "Version" : "MPLABPluginVer", "");
    std::string library = expand("[InstDir]/bin/Korlen.so");
    if (!version.empty() && (!is_plugin || !IsVariableTrue("CheckInstalledVersions"))) {
        std::string path;
        std::string current = registered_plugin_version(&path);
        if (!current.empty() && version_compare(current.c_str(), version.c_str()) > 0 && path != library) {
            setup_log("The newer plug-in %s (%s) stays registered", path.c_str(), current.c_str());
            return;
        }
    }
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        plugin_error(std::string("Failure: Could not load MPLAB plugin: ") + (why ? why : library.c_str()));
        return;
    }
    register_entry_t entry = reinterpret_cast<register_entry_t>(dlsym(handle, "DllRegisterServer"));
    if (!entry) {
        dlclose(handle);
        plugin_error("Failure: Could not find DLL self-registration entry point");
        return;
    }
    int32_t result = entry();
    if (!version.empty()) {
        std::string key = expand("SOFTWARE\\[Manufacturer]\\") + PLUGIN_PRODUCT;
        must_write_string(key, "currentVer", version);
        must_write_string(key, "currentPath", library);
    }
    dlclose(handle);
    if (result != 0) {
        char code[16];
        snprintf(code, sizeof code, "%lX", static_cast<unsigned long>(static_cast<uint32_t>(result)));
        plugin_error(std::string("Registration failed. Error code = ") + code);
    }
}

// ---------------------------------------------------------------------------
// the Holtek IDE
// ---------------------------------------------------------------------------
// entry=value in [section] of an INI file, as the profile functions do:
// the entry's line replaced, or added at the end of its section, or the
// section added at the end. Names compare without case; the file's line
// ends are kept.
static bool ini_write(const std::string &path, const char *section, const char *entry, const std::string &value)
{
    std::string text = file_contents(path.c_str());
    const char *eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    auto trimmed = [](const std::string &s) {
        size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::string wanted = std::string("[") + section + "]";
    std::string line = std::string(entry) + "=" + value;
    size_t in = lines.size(), insert_at = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
        std::string t = trimmed(lines[i]);
        if (in == lines.size()) {
            if (strcasecmp(t.c_str(), wanted.c_str()) == 0)
                in = insert_at = i + 1;
            continue;
        }
        if (!t.empty() && t[0] == '[')
            break;
        size_t eq = t.find('=');
        if (eq != std::string::npos && strcasecmp(trimmed(t.substr(0, eq)).c_str(), entry) == 0) {
            lines[i] = line;
            in = lines.size() + 1; // replaced
            break;
        }
        if (!t.empty())
            insert_at = i + 1;
    }
    if (in == lines.size()) {
        lines.push_back(wanted);
        lines.push_back(line);
    } else if (in <= lines.size()) {
        lines.insert(lines.begin() + static_cast<long>(insert_at), line);
    }
    std::string out;
    for (const std::string &l : lines)
        out += l + eol;
    integrate_remember_file(path.c_str());
    struct stat st;
    return replace_file_contents(path.c_str(), out, stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644);
}

void EditHoltekIDE()
{
    if (!IsVariableTrue("EditHoltekIDE"))
        return;
    bool ok;
    std::vector<std::string> first = subkeys(HOLTEK_KEY, &ok);
    if (!ok)
        return;
    std::string value = expand("\"[InstDir]/bin/quillc\"");
    std::string last;
    auto visit = [&](const std::string &key) {
        bool found;
        std::string dir = read_string(REG_ROOT_HKLM, key, "Dir", &found);
        if (!found)
            return;
        std::string profile = dir + "/bin/ht-ide3000.ini";
        if (!ini_write(profile, "Vormak", "COMPILER", value))
            setup_log("    Could not write %s", profile.c_str());
        last = profile;
    };
    for (const std::string &a : first) {
        std::string key = std::string(HOLTEK_KEY) + "\\" + a;
        visit(key);
        for (const std::string &b : subkeys(key))
            visit(key + "\\" + b);
    }
    // The IDE is the profile's program: the same name without an extension.
    if (!last.empty())
        SetVariable("HoltekIDEPath", last.substr(0, last.rfind('.')).c_str());
}

// ---------------------------------------------------------------------------
// the simulator tools and the maker's IDE
// ---------------------------------------------------------------------------
void SetupFASM()
{
    if (!IsVariableTrue("SetupFASM"))
        return;
    must_write_string(setup_release_key(), "fasm", expand("[InstDir]/RUDUDTools/RUDUD"));
    must_write_string(setup_release_key(), "fasmsetup", expand("[InstDir]/RUDUDTools/SimConfigSetup"));
}

void TarnelShortcut()
{
    const char *value = GetVariable("TARNELShortCut");
    if (!value)
        return;
    std::string v = value, n = "0";
    if (size_t l = v.find('L'); l != std::string::npos) {
        n = v.substr(l + 1);
        v.erase(l);
    }
    bool found;
    std::string dir = read_string(REG_ROOT_HKLM, "Software\\Vormak Software\\Tarnel\\" + v + "\\PL" + n, "InstDir",
                                  &found);
    if (!found || dir.empty())
        return;
    ide_program = dir + "/bin/tarnel";
    if (!manifest.shortcuts)
        manifest.shortcuts = vec_new_default();
    for (uint32_t i = 0; i < vec_count(manifest.shortcuts); i++)
        if (strcmp(static_cast<shortcut_t *>(vec_get(manifest.shortcuts, i))->name, TARNEL_NAME) == 0)
            return;
    shortcut_t *s = static_cast<shortcut_t *>(xmalloc(sizeof(shortcut_t)));
    s->name = xstrdup(TARNEL_NAME);
    s->target = xstrdup(ide_program.c_str());
    vec_push(manifest.shortcuts, s);
}

void integrate_register()
{
    EditHoltekIDE();
    SetupFASM();
    RegisterPlugin();
    TarnelShortcut();
}

// ---------------------------------------------------------------------------
// the Java runtime
// ---------------------------------------------------------------------------
// The greatest subkey (numerically) that begins with prefix and has a
// JavaHome string: false when there is none.
static bool java_runtime_for(const std::vector<std::string> &runtimes, const std::string &prefix, std::string &home)
{
    std::string best;
    for (const std::string &name : runtimes) {
        if (strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0)
            continue;
        bool found;
        std::string h = read_string(REG_ROOT_HKLM, std::string(JAVA_KEY) + "\\" + name, "JavaHome", &found);
        if (found && (best.empty() || version_compare(name.c_str(), best.c_str()) > 0)) {
            best = name;
            home = h;
        }
    }
    return !best.empty();
}

bool JavaRuntimeSuitable(std::string *java_home)
{
    if (!GetVariable("JAVA"))
        return true;
    const char *list = GetVariable("JCOMPAT");
    FILE *f = list ? fopen(list, "rb") : nullptr;
    if (!f)
        return false;
    bool ok;
    std::vector<std::string> runtimes = subkeys(JAVA_KEY, &ok);
    std::string home;
    bool suitable = false;
    std::string line;
    while (ok && !runtimes.empty() && !suitable && os_read_line(f, line)) {
        // A line longer than the list allows is no version.
        if (line.empty() || line[0] == '\r' || line[0] == '#' || line.size() > JCOMPAT_LINE)
            continue;
        suitable = java_runtime_for(runtimes, line, home);
    }
    fclose(f);
    if (java_home)
        *java_home = home;
    return suitable;
}

// ---------------------------------------------------------------------------
// the message language and PATH
// ---------------------------------------------------------------------------
// A repair writes the language only when its page changed it: one stored
// without its messages (shown as English) stays as it was.
void configuration_chosen(int language, bool add_path)
{
    if (IsVariableTrue("Repair") && language == configuration_installed_language())
        UnsetVariable("Language");
    else
        SetVariable("Language", std::to_string(language).c_str());
    SetVariableTruth("AddToPath", add_path);
}

// The message file of a language: in the installation's dat folder, or in
// its dat folder as this run's payload will make it (a feature of a
// component chosen or already there).
static bool language_file_present(const std::string &file)
{
    struct stat st;
    if (stat(expand("[InstDir]/dat/").append(file).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return true;
    for (uint32_t c = 0; manifest.components && c < vec_count(manifest.components); c++) {
        const component_t *chosen = static_cast<const component_t *>(vec_get(manifest.components, c));
        for (uint32_t i = 0; (chosen->selected || chosen->present) && i < vec_count(chosen->features); i++) {
            const feature_t *f = static_cast<const feature_t *>(vec_get(chosen->features, i));
            for (uint32_t j = 0; f->folders && j < vec_count(f->folders); j++) {
                const folder_t *d = static_cast<const folder_t *>(vec_get(f->folders, j));
                for (uint32_t k = 0; strcmp(d->name, "dat") == 0 && d->files && k < vec_count(d->files); k++)
                    if (file == static_cast<const file_entry_t *>(vec_get(d->files, k))->name)
                        return true;
            }
        }
    }
    return false;
}

bool language_installed(int id)
{
    if (id == 9)
        return true;   // the tools' own messages come with every installation
    return (id == 7 || id == 12) && language_file_present(std::string(lang_code(id)) + "_msgs.txt");
}

int configuration_installed_language()
{
    uint32_t id;
    if (reg_read_dword(REG_ROOT_HKLM, setup_product_key(), "language", &id) != 0 ||
        !language_installed(static_cast<int>(id)))
        return 9;
    return static_cast<int>(id);
}

bool configuration_installed_path() { return sysenv_update(3, "PATH", expand("[InstDir]/bin").c_str()) == 1; }

// The chosen language id, or 0 when none was chosen. A language the
// installation has no messages for is refused: every program would speak
// English anyway.
static uint32_t chosen_language()
{
    const char *v = GetVariable("Language");
    if (!v || !*v)
        return 0;
    for (uint32_t id : {7u, 9u, 12u})
        if (std::to_string(id) == v) {
            if (!language_installed(static_cast<int>(id)))
                setup_fatal("The messages in %s are not part of this installation: 9 (English)",
                            id == 7 ? "German" : "French");
            return id;
        }
    setup_fatal("Unknown message language %s: 7 (German), 9 (English) or 12 (French)", v);
}

void configuration_check() { chosen_language(); }

static bool path_wanted() { return IsVariableTrue("AddToPath") && !IsVariableTrue("DontAddPath"); }

// The PATH line changed as chosen: added, or, when a repair's page had the
// box unticked, taken out again.
static void configuration_apply_path()
{
    std::string bin = expand("[InstDir]/bin");
    std::string profile = sysenv_profile_path();
    bool wanted = path_wanted();
    bool untick = !wanted && IsVariableTrue("Repair") && GetVariable("AddToPath") && configuration_installed_path();
    if (!wanted && !untick)
        return;
    if (!profile.empty())
        integrate_remember_file(profile.c_str());
    if (!sysenv_update(wanted ? 0 : 2, "PATH", bin.c_str()))
        setup_fatal("Could not %s %s %s PATH in %s", wanted ? "add" : "take", bin.c_str(), wanted ? "to" : "out of",
                    profile.empty() ? "~/.profile" : profile.c_str());
    if (wanted)
        setup_log("    Added %s to PATH in %s", bin.c_str(), profile.c_str());
    else
        setup_log("    Took %s out of PATH in %s", bin.c_str(), profile.c_str());
}

void configuration_apply()
{
    if (uint32_t id = chosen_language())
        must_write_dword(setup_product_key(), "language", id);
    configuration_apply_path();
}

int configuration_remove()
{
    std::string bin = expand("[InstDir]/bin");
    if (sysenv_update(2, "PATH", bin.c_str()))
        return 0;
    setup_error("Remove", "Could not take %s out of PATH in %s", bin.c_str(), sysenv_profile_path().c_str());
    return 1;
}

// ---------------------------------------------------------------------------
// programs and documents
// ---------------------------------------------------------------------------
std::vector<std::string> split_arguments(const char *text)
{
    std::vector<std::string> words;
    if (!text)
        return words;
    for (const char *p = text; *p;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        if (!*p)
            break;
        std::string word;
        char quote = 0;
        for (; *p && (quote || !strchr(" \t\n\r", *p)); p++) {
            if (quote && *p == quote)
                quote = 0;
            else if (!quote && (*p == '"' || *p == '\''))
                quote = *p;
            else
                word += *p;
        }
        words.push_back(word);
    }
    return words;
}

// Seconds since an earlier mark.
static double seconds_since(const timespec &mark)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - mark.tv_sec) + static_cast<double>(now.tv_nsec - mark.tv_nsec) / 1e9;
}

// While the program runs the bar moves one position a second, from 1 up to
// 98 at most; at its end it goes to 100. A SIGINT, SIGTERM or SIGHUP that
// setup notes meanwhile is passed on as SIGTERM, so that the run can be
// undone without waiting for the program to finish on its own.
int setup_run_program(const char *program, const char *arguments)
{
    std::vector<std::string> words = split_arguments(arguments);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // A program named without a folder is the one in the current folder,
    // not one found on PATH.
    std::string path = strchr(program, '/') ? program : std::string("./") + program;
    fflush(stdout);
    fflush(stderr);
    // The program gets the signals setup ignores back at their defaults.
    posix_spawnattr_t attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int spawned = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return -1;
    timespec mark;
    clock_gettime(CLOCK_MONOTONIC, &mark);
    int position = 0, status = 0;
    bool passed_on = false;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        if (!passed_on && setup_signal_pending()) {
            kill(pid, SIGTERM);
            passed_on = true;
        }
        if (seconds_since(mark) > 1.0) {
            if (position < 98)
                setup_progress(++position);
            clock_gettime(CLOCK_MONOTONIC, &mark);
        }
        usleep(20000);
    }
    setup_progress(100);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    // A program that could not be executed ends with status 127.
    if (WEXITSTATUS(status) == 127 && access(path.c_str(), X_OK) != 0)
        return -1;
    return WEXITSTATUS(status);
}

bool setup_run_and_wait(const char *program, const char *arguments)
{
    return setup_run_program(program, arguments) == 0;
}

bool setup_open_document(const char *path)
{
    std::string arg = path[0] == '-' ? std::string("./") + path : path;
    char *argv[] = {const_cast<char *>("xdg-open"), arg.data(), nullptr};
    return os_spawn("xdg-open", argv) == 0;
}
