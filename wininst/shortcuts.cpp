// The shortcut folder and the shortcuts.
//
// A shortcut here is a freedesktop desktop entry: a program (an executable
// file, or a missing target without an extension) becomes Type=Application
// run in a terminal, since every program of the toolchain is a console
// program; anything else (a document, a folder) a Type=Link to its file://
// address. The entries go into a folder of their own below the user's
// applications folder, where menus find them, and are installed files: the
// removal deletes them.
//
// Names that become file names are base names only (the manifest parser
// checks the shortcut names; the folder name is checked here). A link is
// written beside its place and renamed over it, so an old entry, or a
// symbolic link where it goes, is replaced, never followed.
#include "setup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static const char SHELL_FOLDERS_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
static const char HOLTEK_LINK[] = "HT-IDE3000";
// The maker's folder in the applications folder.
static const char MAKER_FOLDER[] = "/Vormak Software";

// ---------------------------------------------------------------------------
// folder variables
// ---------------------------------------------------------------------------
// The user's applications folder: $XDG_DATA_HOME/applications, else
// ~/.local/share/applications, else the store's Programs value; "" when
// none of them is an absolute path.
static std::string programs_folder()
{
    const char *data = getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/applications";
    const char *home = getenv("HOME");
    if (home && *home == '/')
        return std::string(home) + "/.local/share/applications";
    reg_value_t v = reg_read_string(REG_ROOT_HKCU, SHELL_FOLDERS_KEY, "Programs");
    std::string folder = v.status == 0 && v.data && v.data[0] == '/' ? v.data : "";
    free(v.data);
    return folder;
}

// The name of the folder of this product's shortcuts, or null.
static const char *shortcut_folder_name()
{
    const char *name = GetVariable("ShortcutFolderName");
    return name ? name : GetVariable("Description");
}

// ShortcutFolder is unset when there is no applications folder or its name
// is not a base name (a value from a switch or the manifest never stands
// in): removal takes the folder as one of its roots.
void shell_folder_variables()
{
    std::string programs = programs_folder();
    const char *name = shortcut_folder_name();
    if (programs.empty() || (name && *name && !path_name_is_safe(name, PATH_BASE))) {
        UnsetVariable("ShortcutFolder");
        return;
    }
    std::string folder = programs + MAKER_FOLDER;
    if (name && *name)
        folder += std::string("/") + name;
    SetVariable("ShortcutFolder", folder.c_str());
}

// ---------------------------------------------------------------------------
// desktop entries
// ---------------------------------------------------------------------------
// A value of type string: backslash and the control characters escaped; a
// leading blank kept with \s.
static std::string entry_escape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

// One argument of Exec: always quoted, with ", `, $ and \ escaped inside the
// quotes and % doubled (a field code otherwise).
static std::string exec_quote(const char *arg)
{
    std::string out = "\"";
    for (const char *p = arg; *p; p++) {
        if (strchr("\"`$\\", *p))
            out += '\\';
        out += *p;
        if (*p == '%')
            out += '%';
    }
    return out + "\"";
}

// file:// with every byte outside the unreserved set and '/' encoded.
static std::string file_url(const char *path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p; p++) {
        if (isalnum(*p) || strchr("-._~/", *p))
            out += static_cast<char>(*p);
        else {
            out += '%';
            out += hex[*p >> 4];
            out += hex[*p & 15];
        }
    }
    return out;
}

// A program: an executable file; for a target not there yet, a name without
// an extension (documents have one, the programs here none).
static bool target_is_program(const char *target)
{
    struct stat st;
    if (stat(target, &st) == 0)
        return S_ISREG(st.st_mode) && access(target, X_OK) == 0;
    return !strchr(os_path_basename(target), '.');
}

std::string shortcut_desktop_text(const char *name, const char *target, const char *description,
                                  const char *arguments, const char *workdir, const char *icon)
{
    bool program = target_is_program(target);
    std::string text = "[Desktop Entry]\nType=";
    text += program ? "Application\n" : "Link\n";
    text += "Name=" + entry_escape(name) + "\n";
    if (description && *description)
        text += "Comment=" + entry_escape(description) + "\n";
    if (icon && *icon)
        text += "Icon=" + entry_escape(icon) + "\n";
    if (!program)
        return text + "URL=" + entry_escape(file_url(target)) + "\n";
    std::string exec = exec_quote(target);
    for (const std::string &arg : split_arguments(arguments))
        exec += " " + exec_quote(arg.c_str());
    text += "Exec=" + entry_escape(exec) + "\n";
    if (workdir && *workdir)
        text += "Path=" + entry_escape(workdir) + "\n";
    return text + "Terminal=true\n";
}

// The entry written beside its place and renamed there; the link's name
// (without ".desktop") is its Name.
void CreateShortcut(const char *target, const char *link, const char *description, const char *arguments,
                    const char *workdir, const char *icon)
{
    std::string name = os_path_basename(link);
    name.erase(name.size() - strlen(".desktop"));
    std::string text = shortcut_desktop_text(name.c_str(), target, description, arguments, workdir, icon);
    std::string temp = std::string(link) + ".vkpart";
    struct stat st;
    bool existed = lstat(link, &st) == 0;
    setup_set_unfinished(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = fd >= 0 && close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), link) != 0)
        setup_fatal("Create shortcut failed %d/%d %s %s %s", -1, errno, target, link, workdir ? workdir : "");
    setup_set_unfinished(nullptr);
    vec_push(setup_installed_files, xstrdup(link));
    if (!existed)
        vec_push(setup_created_files, xstrdup(link));
    setup_poll_signal();
}

// A folder and its missing parents, none of them recorded.
static void make_user_folder(const std::string &path)
{
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            setup_fatal("Failed to create folder %s", part.c_str());
        if (at == std::string::npos)
            return;
    }
}

// A target relative to InstDir, unless it is absolute already.
static std::string shortcut_target(const char *target)
{
    if (target[0] == '/')
        return target;
    return std::string(GetVariable("InstDir") ? GetVariable("InstDir") : "") + "/" + target;
}

void CreateShortcuts()
{
    if (!manifest.shortcuts || !vec_count(manifest.shortcuts))
        return;
    const char *folder = GetVariable("ShortcutFolder");
    size_t maker = folder ? std::string(folder).rfind(MAKER_FOLDER) : std::string::npos;
    if (maker == std::string::npos || maker == 0) {
        const char *name = shortcut_folder_name();
        setup_fatal("Unable to determine location of start menu%s%s", name ? ": " : "", name ? name : "");
    }
    // The applications folder is the user's: made when missing, not one of
    // the installation's folders; the maker's folder and ours below it are.
    make_user_folder(std::string(folder, maker));
    setup_make_folder(folder);
    setup_sweep_folder(folder);
    for (uint32_t i = 0; i < vec_count(manifest.shortcuts); i++) {
        shortcut_t *s = static_cast<shortcut_t *>(vec_get(manifest.shortcuts, i));
        std::string target = shortcut_target(s->target);
        char *workdir = os_path_dirname(target.c_str());
        std::string link = std::string(folder) + "/" + s->name + ".desktop";
        const char *icon = s->icon ? GetVariable(s->icon) : nullptr;
        setup_log("    Creating shortcut %s", s->name);
        CreateShortcut(target.c_str(), link.c_str(), "", s->arguments, workdir, icon);
        free(workdir);
    }
    if (const char *ide = GetVariable("HoltekIDEPath")) {
        std::string link = std::string(folder) + "/" + HOLTEK_LINK + ".desktop";
        char *workdir = os_path_dirname(ide);
        CreateShortcut(ide, link.c_str(), "Run Holtek HT-IDE3000", nullptr, workdir, nullptr);
        free(workdir);
    }
}
