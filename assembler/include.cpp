// The source's lines, with the files its `include` lines name read in
// their place.
//
// `include "name"` looks for the file beside the file that names it, then
// in each folder given with -I, in order; `include <name>` in the -I
// folders alone; a name with a full path is taken as it is. The included
// lines are read before the passes, as if they stood in the including
// file, each keeping its own file's name and line number for messages and
// the listing. An include inside an include file works the same way, up to
// a depth that only a file including itself reaches.
#include "osprey.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <strings.h>

// Files included inside one another deeper than this: one includes itself.
static const int INCLUDE_DEPTH_LIMIT = 32;

// The name an include line gives, and whether it was written in quotes
// ("name": the including file's folder is looked in first); false when the
// line is no include line.
static bool include_name(const std::string &line, std::string *name, bool *quoted)
{
    size_t i = 0;
    while (i < line.size() && isspace(static_cast<unsigned char>(line[i])))
        i++;
    if (line.size() - i < 8 || strncasecmp(line.c_str() + i, "include", 7) != 0 ||
        !isspace(static_cast<unsigned char>(line[i + 7])))
        return false;
    i += 7;
    while (i < line.size() && isspace(static_cast<unsigned char>(line[i])))
        i++;
    char close = i < line.size() && line[i] == '"' ? '"' : i < line.size() && line[i] == '<' ? '>' : 0;
    size_t end = close ? line.find(close, i + 1) : std::string::npos;
    if (end == std::string::npos) {
        name->clear();   // an include line without a name
        return true;
    }
    *name = line.substr(i + 1, end - i - 1);
    *quoted = close == '"';
    return true;
}

// Whether `path` is a file to read: a device or a pipe would never end.
static bool include_readable(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Where the file an include line names is: the path, or "" when no folder
// looked in holds it (the folders looked in, in *looked).
static std::string include_find(const std::string &name, bool quoted, const std::string &including,
                                std::string *looked)
{
    if (os_path_is_absolute(name.c_str())) {
        *looked = "its full path, which names no file to read";
        return include_readable(name) ? name : "";
    }
    std::vector<std::string> folders;
    if (quoted) {
        char *dir = os_path_dirname(including.c_str());
        folders.push_back(dir && *dir ? dir : ".");
        free(dir);
    }
    folders.insert(folders.end(), opts.include_dirs.begin(), opts.include_dirs.end());
    for (const std::string &folder : folders) {
        *looked += (looked->empty() ? "" : ", ") + folder;
        char *path = folder == "." ? nullptr : os_path_join(folder.c_str(), name.c_str());
        std::string candidate = folder == "." ? name : path ? path : "";
        free(path);
        std::string found = !candidate.empty() && include_readable(candidate) ? candidate : "";
        if (!found.empty())
            return found;
    }
    return "";
}

// Appends the lines of `path` to `out`, its include lines replaced by the
// lines of the files they name; `depth` the files open around it. False
// when the file cannot be read (reported).
static bool include_read(const std::string &path, std::vector<source_text_line> &out, int depth)
{
    // every line is read before the first is assembled: a device would never end
    if (os_is_endless_device(path.c_str()))
        msg_report(1911, depth ? "include" : "source", path.c_str());
    FILE *f = fopen(path.c_str(), "rb");
    std::vector<std::string> lines;
    std::string line;
    while (f && os_read_line(f, line))
        lines.push_back(line);
    // A directory opens but cannot be read: it is no source.
    int read_errno = !f ? errno : ferror(f) ? errno : 0;
    if (f)
        fclose(f);
    if (!f || read_errno) {
        errno = read_errno;
        msg_report(1401, depth ? "include" : "source", path.c_str());
        return false;
    }
    for (unsigned n = 1; n <= lines.size(); n++) {
        std::string name;
        bool quoted = false;
        if (!include_name(lines[n - 1], &name, &quoted)) {
            out.push_back({lines[n - 1], path, n});
            continue;
        }
        // The include line stays before the lines it brings, for the
        // listing (it assembles to nothing); messages about it name it.
        out.push_back({lines[n - 1], path, n});
        std::string file = path;
        unsigned at = n;
        msg_set_location(file.c_str(), &at, nullptr, nullptr);
        std::string looked;
        std::string found = name.empty() ? "" : include_find(name, quoted, path, &looked);
        if (name.empty())
            msg_report(1403, lines[n - 1].c_str());
        else if (found.empty())
            msg_report(1921, name.c_str(), looked.empty() ? "no folder: give one with -I" : looked.c_str());
        else if (depth + 1 >= INCLUDE_DEPTH_LIMIT)
            msg_report(1922, name.c_str(), INCLUDE_DEPTH_LIMIT);
        else
            include_read(found, out, depth + 1);
        msg_set_location(nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

bool include_read_source(const char *path, std::vector<source_text_line> &lines)
{
    return include_read(path, lines, 0);
}

bool include_line(const std::string &line)
{
    std::string name;
    bool quoted;
    return include_name(line, &name, &quoted);
}
