// Installation directory, registry, PATH update and version banner.
//
// The registry is a small file-backed store: a text file named by the
// environment variable VRK_REGISTRY (else ~/.config/zeph/registry), one line
// per key or value: root number, key path, and for a value its name, type
// and data in hexadecimal. Key and value names compare without regard to
// case, as the installer and the tools spell them differently. Every write
// goes to a temporary file that is renamed over the store, so a crash never
// leaves it half written.
#include "common.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

// Values longer than this are too long for the readers' buffers.
static const size_t VALUE_LIMIT = 2048;
// An expanded string with its terminating zero must fit this.
static const size_t EXPAND_LIMIT = 4100;

// A small registry is emulated over a text store, and installer helpers sit on top of it: the
// install directory, lasting environment variables and a version banner. Every public registry
// call loads the whole store into reg_row records, works on that vector, and for a change rewrites
// all rows through reg_save; nothing is cached between calls. Readers hand back reg_value_t or
// list structures whose heap buffers the caller frees. The install directory comes from the
// "instdir" value under RELEASE_KEY, or else from the program's own path. sysenv_update sends a
// variable change either to the store's environment key or to a marked line in ~/.profile.
struct reg_row {
    // Root number as parsed by atoi, so a non-numeric field reads as 0; reg_write stores it only
    // after reg_norm_root has folded it into 1 to 4.
    int root;
    // Backslash-separated path, kept in the spelling it had when the row was first written.
    std::string key;
    bool is_value;   // false: a key line without a value
    std::string name;
    // One of the REG_T_* codes; it means something only on value rows.
    int type;
    // Raw bytes, already decoded from hex, so zero bytes may occur.
    std::string data;
};

// Indexed by root number 1 to 4, so index 0 is never chosen; reg_root_key(4) gives
// HKEY_LOCAL_MACHINE, and reg_root_key(9) falls back to index 1.
static const char *const root_names[] = {
    "HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER",
    "HKEY_LOCAL_MACHINE",
};

const char *reg_root_key(int n)
{
    return n >= 1 && n <= 4 ? root_names[n] : root_names[1];
}

// Folds roots the same way reg_root_key names them, so root 0 or 7 reads and writes the rows of
// root 1.
static int reg_norm_root(int n) { return n >= 1 && n <= 4 ? n : 1; }

static std::string reg_store_path()
{
    // A set VRK_REGISTRY is used unchanged, while XDG_CONFIG_HOME and HOME count only when
    // non-empty; with neither set, the store lands under the current directory.
    if (const char *p = getenv("VRK_REGISTRY"))
        return p;
    std::string base;
    if (const char *x = getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char *h = getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = ".";
    return base + "/zeph/registry";
}

static std::string reg_hex(const std::string &data)
{
    // Two lowercase digits per byte, high nibble first, so byte 0x0A becomes "0a"; the digits must
    // stay lowercase, as reg_load rejects any other character.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

static std::string reg_unhex(const std::string &hex)
{
    std::string out;
    // Reads digit pairs, so an odd last digit is dropped and "" decodes to no bytes; reg_load has
    // already checked that only lowercase hex digits reach stoi.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

static std::vector<std::string> reg_split_tabs(const std::string &line)
{
    // Splits at every tab and keeps empty fields: "1\t\tx" gives three fields, and a line without
    // a tab gives one.
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return f;
        start = tab + 1;
    }
}

static std::vector<reg_row> reg_load()
{
    std::vector<reg_row> rows;
    FILE *f = fopen(reg_store_path().c_str(), "rb");
    // A missing store reads as an empty registry, not as an error.
    if (!f)
        return rows;
    std::string line;
    while (os_read_line(f, line)) {
        std::vector<std::string> fields = reg_split_tabs(line);
        // Two fields make a key row and five make a value row; lines of any other shape, or with
        // bad hex data, are skipped without notice.
        if (fields.size() == 2)
            rows.push_back({atoi(fields[0].c_str()), fields[1], false, "", 0, ""});
        else if (fields.size() == 5 && fields[4].find_first_not_of("0123456789abcdef") == std::string::npos)
            rows.push_back({atoi(fields[0].c_str()), fields[1], true, fields[2], atoi(fields[3].c_str()),
                            reg_unhex(fields[4])});
    }
    fclose(f);
    return rows;
}

static int reg_save(const std::vector<reg_row> &rows)
{
    std::string path = reg_store_path();
    char *dir = os_path_dirname(path.c_str());
    // mkdir creates only the last directory level and its result is not checked; if the folder is
    // still missing, the fopen below fails and the call reports access denied.
    if (dir && *dir && !os_is_directory(dir))
        mkdir(dir, 0777);
    free(dir);
    std::string tmp = path + ".new";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f)
        return REG_ERR_ACCESS_DENIED;
    bool ok = true;
    for (const reg_row &r : rows) {
        if (r.is_value)
            ok &= fprintf(f, "%d\t%s\t%s\t%d\t%s\n", r.root, r.key.c_str(), r.name.c_str(), r.type,
                          reg_hex(r.data).c_str()) > 0;
        else
            ok &= fprintf(f, "%d\t%s\n", r.root, r.key.c_str()) > 0;
    }
    // The store is replaced only when every row was written and the temporary file closed cleanly;
    // otherwise the temporary is removed and the old store stays as it was.
    ok &= fclose(f) == 0;
    if (!ok || os_rename_file(tmp.c_str(), path.c_str()) != 0) {
        os_remove_file(tmp.c_str());
        return REG_ERR_WRITE_FAULT;
    }
    return 0;
}

// strcasecmp folds case per byte, so only unaccented letters compare without regard to case.
static bool reg_same(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// True when key (or a key below it, or a value in it) is in the store.
static bool reg_key_exists(const std::vector<reg_row> &rows, int root, const char *key)
{
    // The backslash check keeps prefixes honest: "A\B" matches a row "a\b\c" but not "A\BC".
    size_t n = strlen(key);
    for (const reg_row &r : rows)
        if (r.root == root && (reg_same(r.key, key) ||
                               (r.key.size() > n && strncasecmp(r.key.c_str(), key, n) == 0 && r.key[n] == '\\')))
            return true;
    return false;
}

static const reg_row *reg_find_value(const std::vector<reg_row> &rows, int root, const char *key,
                                     const char *name, int *status)
{
    // A missing key and a missing value in a present key give the same status; the returned
    // pointer points into rows and is valid only while that vector lives.
    root = reg_norm_root(root);
    if (!reg_key_exists(rows, root, key)) {
        *status = REG_ERR_FILE_NOT_FOUND;
        return nullptr;
    }
    for (const reg_row &r : rows)
        if (r.is_value && r.root == root && reg_same(r.key, key) && reg_same(r.name, name)) {
            *status = 0;
            return &r;
        }
    *status = REG_ERR_FILE_NOT_FOUND;
    return nullptr;
}

// The trailing int is ignored. Only a REG_T_DWORD value of exactly four bytes is accepted.
int reg_read_dword_ex(int root, const char *key, const char *name, uint32_t *out, int)
{
    std::vector<reg_row> rows = reg_load();
    int status;
    const reg_row *r = reg_find_value(rows, root, key, name, &status);
    if (!r)
        return status;
    if (r->type != REG_T_DWORD || r->data.size() != 4)
        return REG_ERR_BAD_TYPE;
    const unsigned char *d = reinterpret_cast<const unsigned char *>(r->data.data());
    *out = d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
    return 0;
}

int reg_read_dword(int root, const char *key, const char *name, uint32_t *out)
{
    return reg_read_dword_ex(root, key, name, out, 0);
}

// Expands %NAME% references from the environment; unknown ones stay.
static std::string reg_expand(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A '%' without a closing '%', or naming a variable that is not set, is copied as a plain
        // character and the scan goes on at the next one. With A unset, "%A%B%" copies "%A" and
        // then tries "%B%".
        size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
        const char *v = end != std::string::npos ? getenv(text.substr(i + 1, end - i - 1).c_str()) : nullptr;
        if (v) {
            out += v;
            i = end;
        } else {
            out += text[i];
        }
    }
    return out;
}

static reg_value_t reg_value_of(const std::string &data, int status)
{
    // Zero-initialised, so on failure data stays null and size 0; on success size counts one byte
    // beyond the data, and the caller frees data.
    reg_value_t v{};
    v.status = status;
    if (status == 0) {
        v.data = static_cast<char *>(xmalloc(data.size() + 1));
        memcpy(v.data, data.data(), data.size());
        v.size = static_cast<uint32_t>(data.size() + 1);
    }
    return v;
}

reg_value_t reg_read_string_ex(int root, const char *key, const char *name, int)
{
    std::vector<reg_row> rows = reg_load();
    int status;
    const reg_row *r = reg_find_value(rows, root, key, name, &status);
    if (!r)
        return reg_value_of("", status);
    if (r->type != REG_T_SZ && r->type != REG_T_EXPAND_SZ)
        return reg_value_of("", REG_ERR_BAD_TYPE);
    // The data plus one byte must fit VALUE_LIMIT, so 2047 bytes pass and 2048 give
    // REG_ERR_MORE_DATA.
    if (r->data.size() + 1 > VALUE_LIMIT)
        return reg_value_of("", REG_ERR_MORE_DATA);
    if (r->type == REG_T_SZ)
        return reg_value_of(r->data, 0);
    std::string expanded = reg_expand(r->data);
    // When the expansion plus one byte passes EXPAND_LIMIT, the status is REG_ERR_MORE_DATA and,
    // as reg_value_of allocates only on status 0, no text is returned.
    return reg_value_of(expanded, expanded.size() + 1 > EXPAND_LIMIT ? REG_ERR_MORE_DATA : 0);
}

reg_value_t reg_read_string(int root, const char *key, const char *name)
{
    return reg_read_string_ex(root, key, name, 0);
}

reg_value_t reg_read_binary(int root, const char *key, const char *name)
{
    std::vector<reg_row> rows = reg_load();
    int status;
    const reg_row *r = reg_find_value(rows, root, key, name, &status);
    if (!r)
        return reg_value_of("", status);
    if (r->type != REG_T_BINARY)
        return reg_value_of("", REG_ERR_BAD_TYPE);
    // Binary data has no extra byte counted, so up to 2048 bytes pass here, and size is then reset
    // to the exact length.
    if (r->data.size() > VALUE_LIMIT)
        return reg_value_of("", REG_ERR_MORE_DATA);
    reg_value_t v = reg_value_of(r->data, 0);
    v.size = static_cast<uint32_t>(r->data.size());
    return v;
}

reg_key_list_t reg_enum_subkeys(int root, const char *key)
{
    // The list owns its copy of key and each name, and the caller frees them (reg_delete_tree
    // shows how). status stays 0 from the zero-initialisation when the key is found.
    reg_key_list_t list{};
    list.root = root;
    list.key = xstrdup(key);
    list.names = vec_new_default();
    std::vector<reg_row> rows = reg_load();
    root = reg_norm_root(root);
    if (!reg_key_exists(rows, root, key)) {
        list.status = REG_ERR_FILE_NOT_FOUND;
        return list;
    }
    size_t n = strlen(key);
    std::vector<std::string> seen;
    for (const reg_row &r : rows) {
        if (r.root != root || r.key.size() <= n + 1 || strncasecmp(r.key.c_str(), key, n) != 0 || r.key[n] != '\\')
            continue;
        // Takes only the level right below key; when there is no further backslash, npos makes
        // substr take the rest. Rows "K\a\x" and "K\A" yield one entry "a", spelled as first seen,
        // in store order.
        std::string child = r.key.substr(n + 1, r.key.find('\\', n + 1) - n - 1);
        if (child.size() > 128)
            continue;
        bool dup = false;
        for (const std::string &s : seen)
            dup |= reg_same(s, child.c_str());
        if (!dup) {
            seen.push_back(child);
            vec_push(list.names, xstrdup(child.c_str()));
        }
    }
    list.count = vec_count(list.names);
    return list;
}

// Entries are appended to the caller's list, and each entry, name and data buffer is
// heap-allocated for the caller to free.
int reg_enum_values(vector_t *list, int root, const char *key)
{
    std::vector<reg_row> rows = reg_load();
    root = reg_norm_root(root);
    if (!reg_key_exists(rows, root, key))
        return REG_ERR_FILE_NOT_FOUND;
    for (const reg_row &r : rows) {
        // Values of the key itself only; names over 128 characters are left out.
        if (!r.is_value || r.root != root || !reg_same(r.key, key) || r.name.size() > 128)
            continue;
        reg_named_value_t *v = static_cast<reg_named_value_t *>(xmalloc(sizeof(reg_named_value_t)));
        v->name = xstrdup(r.name.c_str());
        // Data longer than VALUE_LIMIT is cut to that length; size counts the copied bytes, and
        // the buffer has one more byte.
        size_t size = std::min(r.data.size(), VALUE_LIMIT);
        v->data = static_cast<char *>(xmalloc(size + 1));
        memcpy(v->data, r.data.data(), size);
        v->size = static_cast<uint32_t>(size);
        vec_push(list, v);
    }
    return 0;
}

// Creating a key creates its parents too, and a key stays when its last
// value goes, so every level gets a line of its own.
static void reg_ensure_key(std::vector<reg_row> &rows, int root, const std::string &key)
{
    // Walks every prefix of the path: "A\B\C" checks "A", then "A\B", then "A\B\C". The last pass
    // has end at npos and so takes the whole key.
    for (size_t end = key.find('\\'); ; end = key.find('\\', end + 1)) {
        std::string level = key.substr(0, end);
        bool present = false;
        for (const reg_row &r : rows)
            present |= !r.is_value && r.root == root && reg_same(r.key, level.c_str());
        // Existing key rows keep their spelling, and only missing levels are appended.
        if (!present)
            rows.push_back({root, level, false, "", 0, ""});
        if (end == std::string::npos)
            break;
    }
}

static int reg_write(int root, const char *key, const char *name, int type, const std::string &data)
{
    std::vector<reg_row> rows = reg_load();
    root = reg_norm_root(root);
    // Run before the value search, so the key rows exist even when an existing value is only
    // updated.
    reg_ensure_key(rows, root, key);
    for (reg_row &r : rows)
        if (r.is_value && r.root == root && reg_same(r.key, key) && reg_same(r.name, name)) {
            // An updated value keeps its position and its stored name spelling; a new one goes to
            // the end of the store.
            r.type = type;
            r.data = data;
            return reg_save(rows);
        }
    rows.push_back({root, key, true, name, type, data});
    return reg_save(rows);
}

int reg_write_string(int root, const char *key, const char *name, const char *text)
{
    return reg_write(root, key, name, REG_T_SZ, text);
}

int reg_write_expand_string(int root, const char *key, const char *name, const char *text)
{
    return reg_write(root, key, name, REG_T_EXPAND_SZ, text);
}

int reg_write_dword(int root, const char *key, const char *name, uint32_t value)
{
    std::string d;
    // Stored little-endian to match reg_read_dword: 0x01020304 becomes bytes 04 03 02 01.
    for (int i = 0; i < 4; i++)
        d += static_cast<char>(value >> (8 * i));
    return reg_write(root, key, name, REG_T_DWORD, d);
}

int reg_write_binary(int root, const char *key, const char *name, const void *data, uint32_t size)
{
    // Built from pointer and length, so zero bytes in the data are kept.
    return reg_write(root, key, name, REG_T_BINARY, std::string(static_cast<const char *>(data), size));
}

// Deletes one key that has no subkeys left, with its values.
static int reg_delete_key(int root, const char *key)
{
    std::vector<reg_row> rows = reg_load();
    root = reg_norm_root(root);
    if (!reg_key_exists(rows, root, key))
        return REG_ERR_FILE_NOT_FOUND;
    std::vector<reg_row> kept;
    // Drops the key row and all values of exactly this key; rows of subkeys stay, so callers
    // delete those first.
    for (const reg_row &r : rows)
        if (!(r.root == root && reg_same(r.key, key)))
            kept.push_back(r);
    return reg_save(kept);
}

int reg_delete_tree(int root, const char *key)
{
    // Depth first: each subkey tree goes before its parent, and every level loads and saves the
    // store on its own. Only the status of the last delete is returned.
    reg_key_list_t list = reg_enum_subkeys(root, key);
    for (uint32_t i = 0; i < list.count; i++) {
        char *sub = xasprintf("%s\\%s", key, static_cast<char *>(vec_get(list.names, i)));
        reg_delete_tree(root, sub);
        free(sub);
    }
    for (uint32_t i = 0; i < list.count; i++)
        free(vec_get(list.names, i));
    vec_free(list.names);
    free(list.key);
    return reg_delete_key(root, key);
}

int reg_delete_empty_parents(int root, const char *key)
{
    root = reg_norm_root(root);
    std::string k = key;
    // Climbs from the parent upward: for "A\B\C" it checks "A\B", then "A". It stops with 0 at the
    // first level that is missing, holds a value or still has any row below it.
    for (size_t cut; (cut = k.rfind('\\')) != std::string::npos;) {
        k.erase(cut);
        std::vector<reg_row> rows = reg_load();
        bool exists = false, used = false;
        for (const reg_row &r : rows) {
            if (r.root != root)
                continue;
            if (reg_same(r.key, k.c_str())) {
                exists = true;
                used |= r.is_value;
            } else if (r.key.size() > k.size() && strncasecmp(r.key.c_str(), k.c_str(), k.size()) == 0 &&
                       r.key[k.size()] == '\\') {
                used = true;
            }
        }
        if (!exists || used)
            return 0;
        if (int err = reg_delete_key(root, k.c_str()))
            return err;
    }
    return 0;
}

int reg_delete_value(int root, const char *key, const char *name)
{
    std::vector<reg_row> rows = reg_load();
    root = reg_norm_root(root);
    // Only the first matching value goes; the key rows stay, so the key remains after its last
    // value, and nothing is saved when no value matches.
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].is_value && rows[i].root == root && reg_same(rows[i].key, key) && reg_same(rows[i].name, name)) {
            rows.erase(rows.begin() + static_cast<long>(i));
            return reg_save(rows);
        }
    return REG_ERR_FILE_NOT_FOUND;
}

int prod_read_dword(const char *name, uint32_t *out) { return reg_read_dword(4, PRODUCT_KEY, name, out); }

// On success the caller owns the returned string; on failure the result is null.
char *prod_read_string(const char *name)
{
    reg_value_t v = reg_read_string(4, PRODUCT_KEY, name);
    if (v.status == 0)
        return v.data;
    free(v.data);
    return nullptr;
}

int prod_write_dword(const char *name, uint32_t value) { return reg_write_dword(4, PRODUCT_KEY, name, value); }

// ---------------------------------------------------------------------------
// installation directory
// ---------------------------------------------------------------------------
static const char *const kind_dirs[] = {"", "bin", "lib", "help", "include", "dat", "sources", "resources"};

// Stored as plain REG_T_SZ, so install_dir reads it without expansion.
int install_dir_set(const char *dir) { return reg_write_string(4, RELEASE_KEY, "instdir", dir); }

char *install_root_from_program(int style, const char *program_path)
{
    char *dir = os_path_dirname_style(style, program_path);
    if (!dir)
        return nullptr;
    const char *last = os_path_basename_style(style, dir);
    char *root = nullptr;
    // Only a program inside a directory named bin (any case) that has a parent yields a root:
    // "/opt/zeph/bin/tool" gives "/opt/zeph", while "/usr/local/tool" gives null.
    if (last != dir && strcasecmp(last, "bin") == 0)
        root = os_path_dirname_style(style, dir);
    // For "/bin/tool" the parent of "/bin" comes back empty, and a POSIX path turns it into "/".
    if (root && !*root && style == OS_PATH_POSIX) {
        free(root);
        root = xstrdup("/");
    }
    free(dir);
    return root;
}

char *install_dir(int kind)
{
    reg_value_t v = reg_read_string(4, RELEASE_KEY, "instdir");
    char *root = nullptr;
    if (v.status == 0) {
        root = v.data;
    } else {
        free(v.data);
        char *prog = os_program_path();
        root = install_root_from_program(os_native_path_style, prog);
        free(prog);
    }
    // Kinds 1 to 7 pick a subfolder from kind_dirs, so kind 1 gives root/bin and kind 5 root/dat;
    // any other kind returns the root itself, and a null root means neither source gave one.
    if (!root || kind <= 0 || kind > 7)
        return root;
    char *path = os_path_join(root, kind_dirs[kind]);
    free(root);
    return path;
}

char *install_path(int kind, const char *name)
{
    // An absolute name comes back as a copy, whatever kind is given.
    if (os_path_is_absolute(name))
        return xstrdup(name);
    char *dir = install_dir(kind);
    if (!dir)
        return nullptr;
    char *path = os_path_join(dir, name);
    free(dir);
    return path;
}

// ---------------------------------------------------------------------------
// lasting change of a system environment variable
// ---------------------------------------------------------------------------
static const char *const ENV_KEY = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// True when value is one of the ';'-separated elements of list (any case).
static bool sysenv_has_element(const std::string &list, const char *value)
{
    size_t start = 0;
    // Running while start equals the size also compares the empty element after a final ';': "a;"
    // gives "a" and "".
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (reg_same(list.substr(start, end - start), value))
            return true;
        start = end + 1;
    }
    return false;
}

int sysenv_update_nt(int mode, const char *name, const char *value)
{
    // Mode 1 overwrites the variable as REG_T_SZ and returns 1 when the write worked; modes other
    // than 0, 1 and 3 return 0.
    if (mode == 1)
        return reg_write_string(4, ENV_KEY, name, value) == 0;
    if (mode != 0 && mode != 3)
        return 0;
    std::vector<reg_row> rows = reg_load();
    int status;
    const reg_row *r = reg_find_value(rows, 4, ENV_KEY, name, &status);
    // Appending needs an existing string variable; a missing or non-string one gives 0.
    if (!r || (r->type != REG_T_SZ && r->type != REG_T_EXPAND_SZ))
        return 0;
    // Compare whole elements, as written and as expanded; the value keeps
    // its type, so references such as %SystemRoot% survive.
    if (sysenv_has_element(r->data, value) ||
        (r->type == REG_T_EXPAND_SZ && sysenv_has_element(reg_expand(r->data), value)))
        return 1;
    // Mode 3 only checks, answering 1 when the element is there and 0 when not.
    if (mode == 3)
        return 0;
    std::string text = r->data;
    // Adds a separator only when one is needed: "C:\x" with "D" becomes "C:\x;D", and an empty
    // value becomes just "D".
    if (!text.empty() && text.back() != ';')
        text += ';';
    text += value;
    return reg_write(4, ENV_KEY, name, r->type, text) == 0;
}

// This system: a lasting variable is a line of the user's ~/.profile,
// which login shells read. The line is marked, so that it is written once
// and found again to be taken out.
std::string sysenv_profile_path()
{
    const char *home = getenv("HOME");
    // Only an absolute HOME counts; the empty path otherwise makes sysenv_update_profile return 0.
    return home && *home == '/' ? std::string(home) + "/.profile" : "";
}

// The line for mode 0 (append) or 1 (set); "" when the name is no shell
// variable name or the value cannot stand in one line.
static std::string sysenv_profile_line(int mode, const char *name, const char *value)
{
    // The name must be a shell identifier, and a value with control characters is refused, as it
    // could not stay on one line.
    if (!(isalpha(static_cast<unsigned char>(*name)) || *name == '_'))
        return "";
    for (const char *p = name; *p; p++)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_')
            return "";
    // Inside double quotes only these four keep a meaning of their own.
    std::string quoted;
    for (const char *p = value; *p; p++) {
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F)
            return "";
        if (strchr("\\\"$`", *p))
            quoted += '\\';
        quoted += *p;
    }
    // For mode 0 and PATH, the line reads export PATH="${PATH:+$PATH:}/opt/z/bin" with the marker:
    // the old value and a colon come first only when PATH is set and non-empty. Lines are found
    // again by exact match, so changing this format leaves lines written earlier unrecognised.
    std::string head = mode == 0 ? "${" + std::string(name) + ":+$" + name + ":}" : "";
    return "export " + std::string(name) + "=\"" + head + quoted + "\"  # added by the Zeph installer";
}

// The profile's lines (without their ends), and whether it exists.
static bool sysenv_profile_read(const std::string &path, std::vector<std::string> &lines, bool *exists)
{
    lines.clear();
    FILE *f = fopen(path.c_str(), "rb");
    *exists = f != nullptr;
    // A missing profile counts as success with no lines; any other open failure, or a read error,
    // makes the call fail.
    if (!f)
        return errno == ENOENT;
    std::string line;
    while (os_read_line(f, line))
        lines.push_back(line);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Written beside the real file (a profile may be a link into a folder of
// dotfiles) and renamed over it, keeping its mode.
static int sysenv_profile_write(const std::string &path, const std::vector<std::string> &lines)
{
    // realpath resolves a link, so its target is replaced and the link stays; when resolving
    // fails, the path itself is used.
    char *real = realpath(path.c_str(), nullptr);
    std::string target = real ? real : path;
    free(real);
    struct stat st;
    mode_t mode = stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
    std::string tmp = target + ".zeph-new";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f)
        return 0;
    bool ok = true;
    for (const std::string &line : lines)
        ok &= fprintf(f, "%s\n", line.c_str()) >= 0;
    // fopen creates the temporary with default permissions, so the target's mode, or 0644 when it
    // cannot be read, is set explicitly before the rename.
    ok &= fchmod(fileno(f), mode) == 0;
    ok &= fclose(f) == 0;
    if (!ok || os_rename_file(tmp.c_str(), target.c_str()) != 0) {
        os_remove_file(tmp.c_str());
        return 0;
    }
    return 1;
}

// Mode 0 appends the value to the variable, mode 1 sets it, mode 2 takes
// out the line of mode 0 again. Nothing is written when the line is
// already there (or, for mode 2, is not).
static int sysenv_update_profile(int mode, const char *name, const char *value)
{
    std::string path = sysenv_profile_path();
    // Modes 2 and 3 build the mode 0 line, so they find only a line mode 0 wrote with the same
    // value.
    std::string line = sysenv_profile_line(mode == 2 || mode == 3 ? 0 : mode, name, value);
    std::vector<std::string> lines;
    bool exists;
    if (path.empty() || line.empty() || mode < 0 || mode > 3 || !sysenv_profile_read(path, lines, &exists))
        return 0;
    // A line followed by "\r" matches too, so a profile with CRLF line ends is still handled.
    auto same = [&](const std::string &l) { return l == line || l == line + "\r"; };
    if (mode == 3)
        return std::any_of(lines.begin(), lines.end(), same);
    size_t before = lines.size();
    if (mode == 2)
        lines.erase(std::remove_if(lines.begin(), lines.end(), same), lines.end());
    // Returns 1 without writing when mode 2 took out nothing, or when modes 0 and 1 find the line
    // already there. Mode 1 matches only the same value, so an older line for the name stays and
    // the new one is appended.
    if (mode == 2 ? lines.size() == before : std::any_of(lines.begin(), lines.end(), same))
        return 1;
    if (mode != 2)
        lines.push_back(line);
    // A profile that held nothing but the line goes with it: the line's
    // writer made it, and an empty file where there was none stays behind
    // otherwise. (A link into a folder of dotfiles stays, emptied.)
    struct stat st;
    // Only mode 2 can leave no lines. lstat looks at the path itself, so a link is not a regular
    // file and is never removed.
    if (lines.empty() && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return os_remove_file(path.c_str()) == 0;
    return sysenv_profile_write(path, lines);
}

int sysenv_update(int mode, const char *name, const char *value)
{
    // The flag bits are tested in order and the first that is set decides; with neither set, the
    // change goes to the profile.
    unsigned flags = os_version_flags();
    if (flags & 0x40)
        return sysenv_update_nt(mode, name, value);
    // The 9x family's AUTOEXEC.BAT does not exist here.
    if (flags & 0x10)
        return 0;
    return sysenv_update_profile(mode, name, value);
}

// ---------------------------------------------------------------------------
// version banner
// ---------------------------------------------------------------------------
void print_version_banner(const char *component)
{
    // Every field except the component is fixed text, and the component falls back to
    // msg_tool_name().
    printf("\nProduct:\t%s\nEdition:\t%s\nComponent:\t%s\nVersion:\t9.60%s\nBuild date:\tJan 14 2009\n"
           "Release:\t%s\nBuild number:\t%s\n",
           "ZEPH", "PRO", component ? component : msg_tool_name(), "PL5", "", "3884");
    // Flushed so the banner is out before anything written to the terminal by other means.
    fflush(stdout);
}
