// The work of a run: installing the selected features, registering the
// installation, writing the installed manifest; repairing; removing.
//
// An install is all or nothing. Before its first write the registry store
// is saved; every file goes under a temporary name beside its place and is
// renamed there when complete; the registry values follow once every file
// is in place and the installed manifest comes last. Until then any way out
// (a fatal error, a failed allocation, SIGINT, SIGTERM or SIGHUP between two
// writes) deletes the files and folders this run created and puts the saved
// store back. Files that were already there and were overwritten stay
// overwritten.
//
// Removal deletes only what the installed manifest lists, and of that only
// paths inside the installation folder, its resources folder or the
// shortcut folder, reached without following a symbolic link.
#include "setup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static const char UNINSTALL_PARENT[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
static const char APP_PATHS_PARENT[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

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

static const char *var_or(const char *name, const char *fallback)
{
    const char *v = GetVariable(name);
    return v ? v : fallback;
}

static void log_line(const char *format, const char *arg) { setup_log(format, arg); }

static std::string resources_folder()
{
    const char *res = GetVariable("ResDir");
    return std::string(res && *res ? res : var_or("InstDir", "")) + "/resources";
}

std::string engine_relative_to_instdir(const char *path)
{
    const char *dir = GetVariable("InstDir");
    size_t n = dir ? strlen(dir) : 0;
    if (n && strncmp(path, dir, n) == 0 && (path[n] == 0 || path[n] == '/'))
        return std::string("%InstDir%") + (path + n);
    return path;
}

// ---------------------------------------------------------------------------
// the registry store, saved before the first write and put back on undo
// ---------------------------------------------------------------------------
// The store's file, as the registry layer finds it.
static std::string store_path()
{
    if (const char *p = getenv("VRK_REGISTRY"))
        return p;
    const char *x = getenv("XDG_CONFIG_HOME");
    const char *h = getenv("HOME");
    std::string base = x && *x ? x : h && *h ? std::string(h) + "/.config" : ".";
    return base + "/zeph/registry";
}

static bool store_existed;
static std::string store_saved;
// The folders above the store that this run made (the registry layer makes
// only the last one), outermost first.
static std::vector<std::string> store_folders_made;

// The store's missing folders made (a fresh account has no ~/.config).
static void store_make_folders()
{
    std::string path = store_path();
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string folder = path.substr(0, at);
        if (mkdir(folder.c_str(), 0700) == 0)
            store_folders_made.push_back(folder);
    }
}

// Those folders removed again, innermost first (when empty).
static void store_unmake_folders()
{
    for (size_t i = store_folders_made.size(); i-- > 0;)
        rmdir(store_folders_made[i].c_str());
    store_folders_made.clear();
}

static void store_save()
{
    store_make_folders();
    FILE *f = fopen(store_path().c_str(), "rb");
    store_existed = f != nullptr;
    store_saved.clear();
    if (!f)
        return;
    char buf[8192];
    while (size_t n = fread(buf, 1, sizeof buf, f))
        store_saved.append(buf, n);
    fclose(f);
}

static void store_restore()
{
    std::string path = store_path();
    if (!store_existed) {
        unlink(path.c_str());
        return;
    }
    std::string tmp = path + ".vkrestore";
    FILE *f = fopen(tmp.c_str(), "wb");
    bool ok = f && fwrite(store_saved.data(), 1, store_saved.size(), f) == store_saved.size();
    ok = f && fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        fprintf(stderr, "Setup: the registry store %s could not be put back\n", path.c_str());
    }
}

// The administrator check's portable form: a value written and deleted
// under the maker's key stands for the right to register the
// installation; the store is then put back as it was.
void engine_check_admin()
{
    std::string key = "SOFTWARE\\" + std::string(var_or("Manufacturer", ""));
    store_save();
    bool ok = reg_write_string(REG_ROOT_HKLM, key.c_str(), "CheckAdminPrivs", "yes") == 0 &&
              reg_delete_value(REG_ROOT_HKLM, key.c_str(), "CheckAdminPrivs") == 0;
    store_restore();
    store_unmake_folders();
    if (!ok)
        setup_fatal("This program requires Administrator privileges");
}

static void unlink_created_files()
{
    for (uint32_t i = vec_count(setup_created_files); i-- > 0;)
        unlink(static_cast<const char *>(vec_get(setup_created_files, i)));
}

// The undo: created files (newest first), then created folders (deepest
// first), then the files changed outside the installation, then the store.
static void install_undo()
{
    unlink_created_files();
    for (uint32_t i = vec_count(setup_installed_folders); i-- > 0;)
        rmdir(static_cast<const char *>(vec_get(setup_installed_folders, i)));
    integrate_undo();
    store_restore();
    store_unmake_folders();
}

// A repair creates no folders of the installation: its new files, the
// changed ones outside and the store.
static void repair_undo()
{
    unlink_created_files();
    integrate_undo();
    store_restore();
    store_unmake_folders();
}

// ---------------------------------------------------------------------------
// registering
// ---------------------------------------------------------------------------
static void must_write_string(const std::string &key, const char *name, const std::string &text)
{
    int err = reg_write_string(REG_ROOT_HKLM, key.c_str(), name, text.c_str());
    if (err)
        setup_fatal("Registry write failure %d", err);
    setup_poll_signal();
}

static void must_write_dword(const std::string &key, const char *name, uint32_t value)
{
    int err = reg_write_dword(REG_ROOT_HKLM, key.c_str(), name, value);
    if (err)
        setup_fatal("Registry write failure %d", err);
    setup_poll_signal();
}

static std::string uninstall_key() { return UNINSTALL_PARENT + expand("[Product] [Version][PatchLevel]"); }

// The folders that hold this release, one value each (named by the
// folder): the release key names one of them, the last installed or
// repaired; removing it hands the registration to another that is still
// installed.
static std::string installations_key() { return std::string(setup_release_key()) + "\\Installations"; }

// InstDir and BuildNo under the release key, the folder among the
// installations; the application path.
static void register_release()
{
    must_write_string(setup_release_key(), "InstDir", var_or("InstDir", ""));
    must_write_string(installations_key(), var_or("InstDir", ""), var_or("InstDir", ""));
    if (const char *build = GetVariable("BuildNo"))
        must_write_dword(setup_release_key(), "BuildNo", static_cast<uint32_t>(strtoul(build, nullptr, 10)));
    if (GetVariable("Appname")) {
        std::string key = APP_PATHS_PARENT + expand("[Appname]");
        must_write_string(key, "Path", expand("[InstDir]/bin"));
        must_write_string(key, "", expand("[InstDir]/bin/[Appname]"));
    }
}

// The manifest's [Registry] records. One that cannot be written does not
// stop the install, but each is reported (a headless run then ends with
// status 1) and counted.
int engine_register_records()
{
    int failures = 0;
    for (uint32_t i = 0; manifest.registry && i < vec_count(manifest.registry); i++) {
        registry_record_t *r = static_cast<registry_record_t *>(vec_get(manifest.registry, i));
        int err = r->is_dword ? reg_write_dword(r->root, r->key, r->value, r->dword)
                              : reg_write_string(r->root, r->key, r->value, r->text);
        if (err) {
            setup_error("Registry", "Registry write failure %d: %s\\%s\\%s is not set", err, reg_root_key(r->root),
                        r->key, r->value);
            failures++;
        }
        setup_poll_signal();
    }
    return failures;
}

static void register_uninstall()
{
    std::string key = uninstall_key();
    static const struct {
        const char *value;
        const char *variable;
    } optional[] = {{"DisplayIcon", "ICON"}, {"HelpLink", "SupportURL"}, {"HelpTelephone", "PhoneNo"},
                    {"URLUpdateInfo", "UpdateURL"}, {"Readme", "README"}};
    for (const auto &o : optional)
        if (const char *v = GetVariable(o.variable))
            must_write_string(key, o.value, v);
    must_write_string(key, "DisplayName", expand("[Description] V[Version][PatchLevel]"));
    must_write_string(key, "DisplayVersion", var_or("Version", ""));
    must_write_dword(key, "NoRepair", 1);
    must_write_string(key, "Publisher", "Vormak Software");
    must_write_string(key, "UninstallString", "\"" + std::string(var_or("SETUP", "")) + "\" --remove");
    must_write_string(key, "InstallLocation", "\"" + std::string(var_or("InstDir", "")) + "\"");
    char date[16];
    time_t now = time(nullptr);
    strftime(date, sizeof date, "%Y%m%d", localtime(&now));
    must_write_string(key, "InstallDate", date);
    const char *version = var_or("Version", "");
    must_write_dword(key, "VersionMajor", static_cast<uint32_t>(strtoul(version, nullptr, 10)));
    if (const char *dot = strrchr(version, '.'))
        must_write_dword(key, "VersionMinor", static_cast<uint32_t>(strtoul(dot + 1, nullptr, 10)));
}

// The integrations follow the uninstall values; then the Configuration
// page's choices (language, PATH). The count of [Registry] records that
// could not be written.
static int RegisterInstall()
{
    register_release();
    int failures = engine_register_records();
    register_uninstall();
    integrate_register();
    configuration_apply();
    return failures;
}

// ---------------------------------------------------------------------------
// installing
// ---------------------------------------------------------------------------
// Every path the install would write, checked before the first write.
static void check_path_length(const std::string &path)
{
    bool too_long = path.size() >= PATH_MAX;
    for (size_t start = 0; !too_long && start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        too_long = end - start > NAME_MAX - 8; // room for the temporary suffix
        start = end + 1;
    }
    if (too_long)
        setup_fatal("Path too long: %s", path.c_str());
}

static void check_path_lengths()
{
    const char *dir = var_or("InstDir", "");
    for (uint32_t i = 0; i < vec_count(manifest.features); i++) {
        feature_t *f = static_cast<feature_t *>(vec_get(manifest.features, i));
        for (uint32_t j = 0; f->selected && j < vec_count(f->folders); j++) {
            folder_t *folder = static_cast<folder_t *>(vec_get(f->folders, j));
            for (uint32_t k = 0; k < vec_count(folder->files); k++) {
                file_entry_t *file = static_cast<file_entry_t *>(vec_get(folder->files, k));
                check_path_length(std::string(dir) + "/" + folder->name + "/" + file->name);
            }
        }
    }
    std::string res = resources_folder();
    for (uint32_t i = 0; i < vec_count(manifest.resources); i++)
        check_path_length(res + "/" + static_cast<resource_t *>(vec_get(manifest.resources, i))->file);
    check_path_length(res + "/manifest");
}

// The prerequisites of a selected feature that are missing: neither
// installed already nor selected for this run (the run installs all or
// nothing). Each "  <description>\n"; the list stops before 4096 bytes.
static std::string missing_prerequisites(const feature_t *f)
{
    std::string list;
    for (uint32_t i = 0; i < vec_count(f->prerequisites); i++) {
        const feature_t *p = static_cast<const feature_t *>(vec_get(f->prerequisites, i));
        if (p->present || p->selected)
            continue;
        std::string line = std::string("  ") + p->description + "\n";
        if (list.size() + line.size() >= 4096)
            break;
        list += line;
    }
    return list;
}

// Asked before anything is written, in manifest order: a selected feature
// whose prerequisites are missing, and one with neither folders nor
// installers (it cannot be put in place); going on leaves it out.
static void check_features_installable()
{
    for (uint32_t i = 0; i < vec_count(manifest.features); i++) {
        feature_t *f = static_cast<feature_t *>(vec_get(manifest.features, i));
        if (!f->selected || f->present)
            continue;
        std::string missing = missing_prerequisites(f);
        if (!missing.empty()) {
            if (!setup_question("Prerequisite missing",
                                "The feature:\n   %s\nhas these missing prerequisites:\n%s\nand cannot be installed. "
                                "Do you want to continue anyway?",
                                f->description, missing.c_str()))
                setup_fatal("Installation terminated - suggest you install the prerequisites\nthen retry this "
                            "installation");
            f->selected = false;
            continue;
        }
        if (vec_count(f->folders) || vec_count(f->installers))
            continue;
        if (!setup_question("Feature not installed", "%s is not installed.\n%s\nDo you want to continue anyway?",
                            f->description, f->errmess))
            setup_fatal("Installation terminated - please install %s\nthen retry this installation", f->description);
        f->selected = false;
    }
}

// Around a feature's files: its sub-installers before, its drivers after.
static void feature_before_files(feature_t *f)
{
    if (vec_count(f->installers))
        RunSubInstaller(f);
}

static void install_resources()
{
    std::string res = resources_folder();
    log_line("%s", "Copying resources");
    setup_make_folder(res.c_str());
    setup_sweep_folder(res.c_str());
    for (uint32_t i = 0; i < vec_count(manifest.resources); i++) {
        resource_t *r = static_cast<resource_t *>(vec_get(manifest.resources, i));
        std::string target = res + "/" + r->file;
        log_line("    Copying file %s", r->file);
        if (r->head)
            CopyFileHead(target.c_str(), r->size);
        else
            CopyFilePart(r->path, target.c_str(), r->size);
        if (r->variable)
            SetVariable(r->variable, target.c_str());
    }
}

static void InstallFeatures()
{
    if (!manifest.features || !manifest.components)
        setup_fatal("no files to copy");
    payload_done = 0;
    select_features_from_components();
    check_features_installable();
    check_path_lengths();
    const char *dir = var_or("InstDir", "");
    setup_set_folder_root(dir);
    setup_make_folder(dir);
    payload_set_feature_steps(feature_before_files, InstallDriver);
    payload_extract_features(dir);
    payload_set_feature_steps(nullptr, nullptr);
    install_resources();
}

// One line of the installed manifest: "%InstDir%" for the folder.
static void manifest_line(std::string &out, const char *name, const char *value)
{
    if (name)
        out += std::string(name) + "=";
    out += engine_relative_to_instdir(value) + "\n";
}

// Deeper folders first, then by name: a total order of folder paths.
static int folder_order(const void *a, const void *b)
{
    const char *x = *static_cast<const char *const *>(a), *y = *static_cast<const char *const *>(b);
    size_t dx = std::count(x, x + strlen(x), '/'), dy = std::count(y, y + strlen(y), '/');
    return dx != dy ? (dx > dy ? -1 : 1) : strcmp(x, y);
}

// The folders the installation uses, deepest first, the installation folder
// last: those this run created and those it found already there, so that
// a removal after a reinstall leaves no empty folder behind (a folder that
// still holds other files stays in any case).
static std::vector<std::string> installed_folder_list()
{
    std::string dir = var_or("InstDir", "");
    std::vector<std::string> list;
    auto add_with_parents = [&](std::string path) {
        while (path.size() > dir.size() && path.compare(0, dir.size() + 1, dir + "/") == 0) {
            list.push_back(path);
            path.erase(path.rfind('/'));
        }
    };
    for (uint32_t i = 0; i < vec_count(manifest.features); i++) {
        feature_t *f = static_cast<feature_t *>(vec_get(manifest.features, i));
        for (uint32_t j = 0; f->selected && !f->present && j < vec_count(f->folders); j++)
            add_with_parents(dir + "/" + static_cast<folder_t *>(vec_get(f->folders, j))->name);
    }
    add_with_parents(resources_folder());
    // The shortcut folder and the maker's folder above it, also when they
    // were there before (a reinstall).
    const char *shortcuts = GetVariable("ShortcutFolder");
    if (shortcuts && manifest.shortcuts && vec_count(manifest.shortcuts)) {
        list.push_back(shortcuts);
        list.push_back(std::string(shortcuts).erase(std::string(shortcuts).rfind('/')));
    }
    for (uint32_t i = 0; i < vec_count(setup_installed_folders); i++) {
        const char *path = static_cast<const char *>(vec_get(setup_installed_folders, i));
        if (dir != path)
            list.push_back(path);
    }
    // the order reaches the installed manifest: the common sort
    std::vector<const char *> paths;
    for (const std::string &path : list)
        paths.push_back(path.c_str());
    os_qsort(paths.data(), paths.size(), sizeof paths[0], folder_order);
    std::vector<std::string> sorted(paths.begin(), paths.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    sorted.push_back(dir);
    return sorted;
}

static void WriteInstalledManifest()
{
    std::string path = resources_folder() + "/manifest";
    std::string text = std::string(payload_signature_text()) + "\n[Variables]\n";
    for (uint32_t i = 0; manifest.variable_names && i < vec_count(manifest.variable_names); i++) {
        const char *name = static_cast<const char *>(vec_get(manifest.variable_names, i));
        manifest_line(text, name, var_or(name, ""));
    }
    for (uint32_t i = 0; i < vec_count(manifest.resources); i++) {
        resource_t *r = static_cast<resource_t *>(vec_get(manifest.resources, i));
        if (r->variable)
            manifest_line(text, r->variable, var_or(r->variable, ""));
    }
    text += "[Files]\n";
    for (uint32_t i = 0; i < vec_count(setup_installed_files); i++)
        manifest_line(text, nullptr, static_cast<const char *>(vec_get(setup_installed_files, i)));
    manifest_line(text, nullptr, path.c_str());
    text += "[Folders]\n";
    for (const std::string &folder : installed_folder_list())
        manifest_line(text, nullptr, folder.c_str());
    text += "[Shortcuts]\n";
    for (uint32_t i = 0; manifest.shortcuts && i < vec_count(manifest.shortcuts); i++) {
        shortcut_t *s = static_cast<shortcut_t *>(vec_get(manifest.shortcuts, i));
        text += std::string(s->name) + "=" + s->target;
        if (s->arguments)
            text += std::string(">") + s->arguments;
        if (s->icon)
            text += std::string(",") + s->icon;
        text += "\n";
    }
    text += "[Run]\n";
    // Written as every other installed file is: complete, then renamed.
    std::string temp = path + ".vkpart";
    setup_set_unfinished(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = fd >= 0 && fchmod(fd, 0644) == 0 && ok;
    ok = fd >= 0 && close(fd) == 0 && ok;
    struct stat st;
    bool existed = lstat(path.c_str(), &st) == 0;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0)
        setup_fatal("Can't open manifest for writing");
    setup_set_unfinished(nullptr);
    if (!existed)
        vec_push(setup_created_files, xstrdup(path.c_str()));
}

int engine_install()
{
    configuration_check();
    if (IsVariableTrue("CheckInstalledVersions") && !VersionNewerCheck())
        return 1;
    if (IsVariableTrue("InstallMPLABPlugin"))
        PluginIndexStep();
    store_save();
    setup_set_rollback(install_undo);
    InstallFeatures();
    int failures = RegisterInstall();
    CreateShortcuts();
    WriteInstalledManifest();
    setup_poll_signal();
    setup_set_rollback(nullptr);
    log_line("%s", failures ? "Installation complete, but not every registry value was written"
                            : "Installation complete");
    return failures ? 1 : 0;
}

// Repair and removal act on the installation the manifest describes: its
// folder must be known (the copy lies in its resources folder).
static void check_installation_known()
{
    const char *dir = GetVariable("InstDir");
    if (!dir || dir[0] != '/' || !dir[1])
        setup_fatal("The installation folder is not known: this program must be run from the resources folder of "
                    "an installation");
}

// ---------------------------------------------------------------------------
// repairing: the listed files must be there; then the values again
// ---------------------------------------------------------------------------
// True for the shortcut folder, its parent (the maker's folder) and what
// lies below them.
static bool in_shortcut_folders(const char *path)
{
    const char *folder = GetVariable("ShortcutFolder");
    if (!folder || !*folder)
        return false;
    std::string own = folder, maker = own.substr(0, own.rfind('/'));
    std::string p = path;
    return p == own || p == maker || p.compare(0, own.size() + 1, own + "/") == 0;
}

int engine_repair()
{
    check_installation_known();
    int missing = 0;
    // The shortcuts are written again below: one deleted is restored.
    for (uint32_t i = 0; i < vec_count(setup_installed_files); i++) {
        const char *path = static_cast<const char *>(vec_get(setup_installed_files, i));
        struct stat st;
        if (in_shortcut_folders(path))
            continue;
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
            setup_error("Repair", "Missing file: %s", path);
            missing++;
        }
    }
    if (missing) {
        setup_error("Repair", "%d installed file%s missing; run the installer again on %s to restore %s", missing,
                    missing == 1 ? " is" : "s are", var_or("InstDir", ""), missing == 1 ? "it" : "them");
        return 1;
    }
    configuration_check();
    store_save();
    setup_set_rollback(repair_undo);
    int failures = RegisterInstall();
    CreateShortcuts();
    setup_set_rollback(nullptr);
    log_line("%s", failures ? "Repair complete, but not every registry value was written" : "Repair complete");
    return failures ? 1 : 0;
}

// ---------------------------------------------------------------------------
// removing
// ---------------------------------------------------------------------------
// True when path is one of the roots or lies below one, every folder
// between the root and the path being a real folder (no link followed).
static bool removal_allowed(const std::string &path)
{
    std::string roots[] = {var_or("InstDir", ""), resources_folder(), var_or("ShortcutFolder", "")};
    for (const std::string &root : roots) {
        if (root.empty() || root == "/" || path.compare(0, root.size(), root) != 0)
            continue;
        if (path.size() == root.size())
            return true;
        if (path[root.size()] != '/')
            continue;
        bool real = true;
        for (size_t at = path.find('/', root.size() + 1); real && at != std::string::npos;
             at = path.find('/', at + 1)) {
            struct stat st;
            real = lstat(path.substr(0, at).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (real)
            return true;
    }
    return false;
}

// The bar runs down from 100 as files and folders go (0 at once when
// there is nothing to remove).
static void removal_progress(uint32_t done)
{
    uint64_t scale = vec_count(setup_installed_files) + vec_count(setup_installed_folders);
    setup_progress(scale ? static_cast<int>((scale - done) * 100 / scale) : 0);
}

// One folder, when it is empty: a folder that still holds the user's own
// files stays. 1 when it could not be removed or lies outside what may be.
static int remove_folder(const char *path, bool allowed)
{
    log_line("Removing folder %s", path);
    if (!allowed) {
        setup_error("Remove", "Not removed, it lies outside the installation: %s", path);
        return 1;
    }
    if (rmdir(path) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
        setup_error("Remove", "Could not remove folder %s\n%s", path, strerror(errno));
        return 1;
    }
    return 0;
}

// keep_shortcuts: the shortcuts are another installation's now (every
// install and repair of the release writes them over), so they stay.
static int RemoveInstalledFiles(bool keep_shortcuts)
{
    int failures = 0;
    uint32_t done = 0;
    removal_progress(done);
    for (uint32_t i = 0; i < vec_count(setup_installed_files); i++) {
        const char *path = static_cast<const char *>(vec_get(setup_installed_files, i));
        removal_progress(done++);
        if (keep_shortcuts && in_shortcut_folders(path))
            continue;
        log_line("Deleting file %s", path);
        if (!removal_allowed(path)) {
            setup_error("Remove", "Not deleted, it lies outside the installation: %s", path);
            failures++;
        } else if (unlink(path) != 0 && errno != ENOENT) {
            setup_error("Remove", "Could not delete %s\n%s", path, strerror(errno));
            failures++;
        }
    }
    // The shortcut folder's parent (the maker's folder of shortcuts) goes
    // too when it is left empty, and so do the folders above the
    // installation that the install made to hold it, after it and deepest
    // first (a manifest may list them before it).
    char *maker_folder = GetVariable("ShortcutFolder") ? os_path_dirname(GetVariable("ShortcutFolder")) : nullptr;
    std::string dir = var_or("InstDir", "");
    std::vector<std::string> above;
    for (uint32_t i = 0; i < vec_count(setup_installed_folders); i++) {
        const char *path = static_cast<const char *>(vec_get(setup_installed_folders, i));
        removal_progress(done++);
        if (keep_shortcuts && in_shortcut_folders(path))
            continue;
        if (*path && dir.compare(0, strlen(path) + 1, std::string(path) + "/") == 0) {
            above.push_back(path);
            continue;
        }
        failures += remove_folder(path, removal_allowed(path) || (maker_folder && strcmp(path, maker_folder) == 0));
    }
    std::sort(above.begin(), above.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    for (const std::string &path : above)
        failures += remove_folder(path.c_str(), true);
    free(maker_folder);
    removal_progress(done);
    return failures;
}

// A key with what it holds, then the keys above it that are left empty
// (the maker's and product's keys the install made, the folders of keys an
// empty registry gets): a key that holds another program's values stays.
static int key_remove(const std::string &key)
{
    int err = reg_delete_tree(REG_ROOT_HKLM, key.c_str());
    if (!err || err == REG_ERR_FILE_NOT_FOUND)
        err = reg_delete_empty_parents(REG_ROOT_HKLM, key.c_str());
    if (err && err != REG_ERR_FILE_NOT_FOUND) {
        setup_error("Remove", "Could not remove the registry key %s (error %d)", key.c_str(), err);
        return 1;
    }
    return 0;
}

// The release key; the product key when no other release is left under
// it; the uninstall key; the application path when it leads into this
// installation.
static int RemoveKeys()
{
    int failures = key_remove(setup_release_key());
    if (GetVariable("Appname")) {
        std::string key = APP_PATHS_PARENT + expand("[Appname]");
        reg_value_t v = reg_read_string(REG_ROOT_HKLM, key.c_str(), "Path");
        bool ours = v.status == 0 && v.data && v.data == expand("[InstDir]/bin");
        free(v.data);
        if (ours)
            failures += key_remove(key);
    }
    reg_key_list_t list = reg_enum_subkeys(REG_ROOT_HKLM, setup_product_key());
    if (list.status == 0 && list.count == 0)
        failures += key_remove(setup_product_key());
    for (uint32_t i = 0; i < vec_count(list.names); i++)
        free(vec_get(list.names, i));
    vec_free(list.names);
    free(list.key);
    return failures + key_remove(uninstall_key());
}

// The folder the release key names ("" when none).
static std::string registered_folder()
{
    reg_value_t v = reg_read_string(REG_ROOT_HKLM, setup_release_key(), "InstDir");
    std::string dir = v.status == 0 && v.data ? v.data : "";
    free(v.data);
    return dir;
}

// The last installed folder of the release other than this one that is
// still installed (its installed manifest is there), or "".
static std::string other_installation()
{
    std::string self = var_or("InstDir", ""), found;
    vector_t *list = vec_new_default();
    if (reg_enum_values(list, REG_ROOT_HKLM, installations_key().c_str()) == 0)
        for (uint32_t i = 0; i < vec_count(list); i++) {
            auto *v = static_cast<reg_named_value_t *>(vec_get(list, i));
            struct stat st;
            std::string manifest = std::string(v->name) + "/resources/manifest";
            if (v->name[0] == '/' && self != v->name && stat(manifest.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                found = v->name;
        }
    for (uint32_t i = 0; i < vec_count(list); i++) {
        auto *v = static_cast<reg_named_value_t *>(vec_get(list, i));
        free(v->name);
        free(v->data);
        free(v);
    }
    vec_free(list);
    return found;
}

// The release registered again for another installation of it: its folder,
// application path, uninstall values (its own copy of setup) and
// shortcuts, as its own install made them. The variables that name this
// installation's files are moved to that one's for the time.
static void register_other(const std::string &folder)
{
    std::string self = var_or("InstDir", "");
    static const char *const moved[] = {"InstDir", "SETUP", "ICON", "README"};
    std::vector<std::pair<const char *, std::string>> saved;
    for (const char *name : moved)
        if (const char *v = GetVariable(name)) {
            saved.push_back({name, v});
            std::string value = v;
            if (value == self || value.compare(0, self.size() + 1, self + "/") == 0)
                SetVariable(name, (folder + value.substr(self.size())).c_str());
        }
    log_line("Registering the installation in %s", folder.c_str());
    register_release();
    register_uninstall();
    CreateShortcuts();
    for (const auto &v : saved)
        SetVariable(v.first, v.second.c_str());
}

// Removing one installation of a release that is installed in several
// folders: when it is the one registered, another still installed takes
// the registration (and the shortcuts); when it is not, the registration
// and the shortcuts stay as they are. Only the last one takes the keys.
int engine_remove()
{
    check_installation_known();
    std::string registered = registered_folder();
    struct stat st;
    bool is_registered = registered == var_or("InstDir", "") ||
                         stat((registered + "/resources/manifest").c_str(), &st) != 0;
    std::string other = is_registered ? other_installation() : "";
    int failures = RemoveInstalledFiles(!is_registered);
    if (is_registered && other.empty()) {
        failures += RemoveKeys();
    } else {
        reg_delete_value(REG_ROOT_HKLM, installations_key().c_str(), var_or("InstDir", ""));
        if (is_registered)
            register_other(other);
    }
    failures += configuration_remove();
    if (failures) {
        setup_error("Remove", "The removal was not complete: %d failure%s", failures, failures == 1 ? "" : "s");
        return 1;
    }
    log_line("%s", "Removal complete");
    return 0;
}
