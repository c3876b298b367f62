// Every program the driver starts is started here.
//
// Each phase only says what its tool is given: it fills an argument list
// (arglist, the tool's index and its entries) and calls run_phase. All
// else is done once, there, so every tool is started the same way: the
// user's option files may take out or replace the entries marked
// adjustable (--getoption, --setoption); the arguments all tools share go
// first; the program is taken from the installation's bin folder; -V shows
// the command; and a tool that fails becomes a driver message and one more
// error. Naming files and removing the temporary ones happen here too.
#include "zeph.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// Program of each tool index.
const char *const tool_names[] = {
    "linnet", "wren", "plover", "kestrel", "osprey", "heron",
    "finch", "siskin", "egret", "rook", "tanager",
};
static_assert(std::size(tool_names) == TOOL_COUNT, "one program per tool index");

// Debug-converter keys by output bit, and the extension of the file the
// converter names after the HEX file (the OMF files are named for it).
static const struct {
    uint32_t bit;    // --output bit
    const char *key; // egret's -o key
    const char *ext; // extension of its output, null when named for it
} converter_keys[] = {
    {0x400, "cod", "cod"}, {0x800, "cof", "cof"}, {0x1000, "mcof", "cof"}, {0x4000, "elf", "elf"},
    {0x8000, "omf", nullptr}, {0x10000, "eomf", nullptr}, {0x20000, "htk", "dbg"},
};

// ---------------------------------------------------------------------------
// argument texts
// ---------------------------------------------------------------------------

void check_arg_length(const char *text)
{
    size_t n = strlen(text);
    if (n <= ARG_TEXT_LIMIT)
        return;
    // The message shows both ends of the text, so that it fits a line.
    std::string shown = std::string(text, 40) + "..." + (text + n - 20);
    msg_report(1474, shown.c_str(), static_cast<unsigned>(n));
    // Fatal by its kind; the run stops even when the message file says otherwise.
    tool_exit(1);
}

// ---------------------------------------------------------------------------
// argument lists
// ---------------------------------------------------------------------------

arglist *arglist_new(uint32_t tool)
{
    auto *list = static_cast<arglist *>(xmalloc(sizeof(arglist)));
    list->tool = tool;
    list->entries = llist_new();
    list->outputs = vec_new_default();
    return list;
}

void arglist_note_output(arglist *list, char *path)
{
    if (path)
        vec_push(list->outputs, path);
}

void arglist_append_output(arglist *list, const char *prefix, char *path)
{
    arglist_add(list, ARG_LAST, 0, str_printf("%s%s", prefix, path).c_str());
    arglist_note_output(list, path);
}

static arg_entry *entry_new(uint32_t flags, char *text)
{
    auto *e = static_cast<arg_entry *>(xmalloc(sizeof(arg_entry)));
    e->text = text;
    e->flags = flags;
    return e;
}

void arglist_add(arglist *list, arg_place place, uint32_t flags, const char *text)
{
    if (!text)
        return;
    check_arg_length(text);
    arg_entry *e = entry_new(flags, xstrdup(text));
    if (place == ARG_FIRST)
        llist_push_front(list->entries, e);
    else
        llist_push_back(list->entries, e);
}

arglist *arglist_copy(const arglist *list)
{
    arglist *c = arglist_new(list->tool);
    for (llist_node *n = list->entries->head; n; n = n->next) {
        auto *e = static_cast<arg_entry *>(n->data);
        arglist_add(c, ARG_LAST, e->flags, e->text);
    }
    for (uint32_t i = 0; i < vec_count(list->outputs); i++)
        arglist_note_output(c, xstrdup(static_cast<const char *>(vec_get(list->outputs, i))));
    return c;
}

uint32_t arglist_count(const arglist *list) { return llist_count(list->entries); }

static void entry_free(arg_entry *e)
{
    free(e->text);
    free(e);
}

void arglist_free(arglist *list)
{
    if (!list)
        return;
    for (llist_node *n = list->entries->head; n; n = n->next)
        entry_free(static_cast<arg_entry *>(n->data));
    llist_free(list->entries);
    free_strings(list->outputs);
    free(list);
}

vector_t *arglist_texts(const arglist *list)
{
    vector_t *v = vec_new_default();
    for (llist_node *n = list->entries->head; n; n = n->next)
        vec_push(v, static_cast<arg_entry *>(n->data)->text);
    return v;
}

// ---------------------------------------------------------------------------
// linker arguments the user may override with -L-<name>=...
// ---------------------------------------------------------------------------

// True when a user's linker option holding "=" begins with text up to its "=".
static bool user_overrides(const char *text)
{
    const char *eq = strchr(text, '=');
    if (!eq)
        return false;
    size_t len = static_cast<size_t>(eq - text);
    for (const std::string &option : bs.linker_opts) {
        const char *o = option.c_str();
        if (strchr(o, '=') && strncasecmp(o, text, len) == 0)
            return true;
    }
    return false;
}

void linker_default_option(arglist *list, const char *text)
{
    if (text && !user_overrides(text))
        arglist_add(list, ARG_LAST, ARG_CONFIGURABLE, text);
}

void linker_default_optionf(arglist *list, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    linker_default_option(list, str_vprintf(format, ap).c_str());
    va_end(ap);
}

// ---------------------------------------------------------------------------
// file names
// ---------------------------------------------------------------------------

bool has_extension(const char *name, const char *ext)
{
    size_t n = strlen(name), e = strlen(ext);
    return n >= e && strcasecmp(name + n - e, ext) == 0;
}

bool is_asm_source(const char *name) { return has_extension(name, ".as") || has_extension(name, ".asm"); }

char *replace_extension(const char *name, const char *ext)
{
    const char *dot = strrchr(name, '.');
    const char *base = os_path_basename(name);
    if (!dot || dot < base)
        return xasprintf_whole("%s.%s", name, ext);
    return xasprintf_whole("%.*s%s", static_cast<int>(dot - name + 1), name, ext);
}

// dir/name, relative to the current directory when it lies below it. A
// relative name that begins with "-" keeps a "./" before it, so that the
// program handed it does not read it as an option.
static char *place_in(const char *dir, const char *name)
{
    char *path = os_path_join(dir ? dir : ".", name);
    char *rel = os_path_relative(path);
    free(path);
    if (rel[0] != '-')
        return rel;
    char *safe = xasprintf_whole("./%s", rel);
    free(rel);
    return safe;
}

char *output_file_name(const char *ext)
{
    char *name = replace_extension(bs.output_name ? bs.output_name : "", ext);
    char *path = place_in(bs.output_dir, name);
    free(name);
    return path;
}

char *object_file_name(const char *name, const char *ext)
{
    char *base = replace_extension(os_path_basename(name), ext);
    // The C library's printf source is compiled for this run alone: its
    // files are intermediates.
    bool library = bs.library_source && strcmp(name, bs.library_source) == 0;
    char *path = library ? run_file(base) : place_in(bs.object_dir, base);
    free(base);
    return path;
}

// The run's folder is made when first needed, so that runs that write
// nothing (--help, --chipinfo) make none.
char *run_file(const char *name)
{
    if (!bs.run_dir) {
        bs.run_dir = os_temp_dir();
        if (!bs.run_dir)
            tool_exit(1);
    }
    return os_path_join(bs.run_dir, name);
}

const char *link_object()
{
    if (!bs.link_object)
        bs.link_object = run_file("l.obj");
    return bs.link_object;
}

const char *cross_reference_file()
{
    // Without a listing to make of it, the file is the product of --cr and
    // stays in the current directory.
    if (!bs.cr_file)
        bs.cr_file = settings.cr_listing ? run_file("tanager.tmp") : xstrdup("tanager.tmp");
    return bs.cr_file;
}

char *install_lookup(int kind, const char *name, const char *what)
{
    char *path = name ? install_path(kind, name) : install_dir(kind);
    if (!path) {
        std::string shown = name ? std::string(what) + " " + name : what;
        msg_report(1520, shown.c_str());
        // Fatal by its kind; the run stops even when the message file says otherwise.
        tool_exit(1);
    }
    return path;
}

void delete_temp(const char *path)
{
    if (!path || opts.nodel)
        return;
    if (settings.verbose)
        msg_print("del %s", path);
    remove(path);
}

// ---------------------------------------------------------------------------
// the runner
// ---------------------------------------------------------------------------

static void write_configurable(const arglist *list)
{
    const char *file = settings.option_files[list->tool];
    if (!file)
        return;
    FILE *f = fopen(file, "w+");
    if (!f) {
        msg_report(899, file, tool_names[list->tool]);
        return;
    }
    for (llist_node *n = list->entries->head; n; n = n->next) {
        auto *e = static_cast<arg_entry *>(n->data);
        if (e->flags & ARG_CONFIGURABLE)
            fprintf(f, "%s\n", e->text);
    }
    if (!os_fclose_written(f))
        msg_report(1486, file);
}

// Configurable entries take the file's lines in order; entries left over
// are removed, lines left over follow the last entry replaced (or the end).
static void apply_setoption(arglist *list, const char *file)
{
    FILE *f = fopen(file, "r");
    if (!f) {
        msg_report(899, file, tool_names[list->tool]);
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    while (os_read_line(f, line))
        lines.push_back(line);
    fclose(f);
    for (const std::string &l : lines)
        check_arg_length(l.c_str());
    size_t next = 0;
    llist_node *last = nullptr;
    for (llist_node *n = list->entries->head; n;) {
        llist_node *following = n->next;
        auto *e = static_cast<arg_entry *>(n->data);
        if (e->flags & ARG_CONFIGURABLE) {
            free(e->text);
            if (next < lines.size()) {
                e->text = xstrdup(lines[next++].c_str());
                last = n;
            } else {
                free(e);
                llist_remove(list->entries, n);
            }
        }
        n = following;
    }
    for (; next < lines.size(); next++) {
        arg_entry *e = entry_new(0, xstrdup(lines[next].c_str()));
        last = last ? llist_insert_after(list->entries, last, e) : llist_push_back(list->entries, e);
    }
}

// The arguments every tool receives, in front of the phase's own.
static void prepend_common(arglist *list)
{
    if (opts.errors)
        arglist_add(list, ARG_FIRST, 0, str_printf("--emax=%d", static_cast<int>(opts.errors)).c_str());
    if (settings.msgdisable)
        arglist_add(list, ARG_FIRST, 0, str_printf("--msgdisable=%s", settings.msgdisable).c_str());
    if (msg_file_name())
        arglist_add(list, ARG_FIRST, 0, str_printf("--edf=%s", msg_file_name()).c_str());
    arglist_add(list, ARG_FIRST, 0, bs.warn_arg);
    arglist_add(list, ARG_FIRST, 0, str_printf("%s.exe", tool_names[list->tool]).c_str());
}

static void echo_command(const char *path, const arglist *list)
{
    std::string line = settings.verbose >= 2 ? path : os_path_basename(path);
    line += " ";
    for (llist_node *n = list->entries->head ? list->entries->head->next : nullptr; n; n = n->next) {
        char *quoted = os_quote_arg(static_cast<arg_entry *>(n->data)->text);
        line += quoted;
        if (n->next)
            line += " ";
        free(quoted);
    }
    msg_print("%s", line.c_str());
}

// Runs the program with its arguments and waits. The child gets each
// argument as it is, blanks and all. A program that cannot be started ends
// the run; one that fails is counted (and reported unless an IDE format is
// in force, where the tool's own messages are the report).
static int spawn_tool(const char *path, const arglist *list)
{
    std::vector<char *> argv;
    for (llist_node *n = list->entries->head; n; n = n->next)
        argv.push_back(static_cast<arg_entry *>(n->data)->text);
    argv.push_back(nullptr);
    int status = os_spawn(path, argv.data());
    if (status == -1) {
        msg_report(900, path);
    } else if (status != 0) {
        bs.errors++;
        if (!settings.ide_format)
            msg_report(908, status);
    }
    return status;
}

// 1. --getoption: write the configurable arguments, run nothing.
// 2. --setoption: replace them from the tool's file, or switch it off.
// 3. Put the common arguments in front.
// 4. Find the program in the installation's bin directory.
// 5-6. Echo the command line under -V, arguments with blanks quoted.
// 7-8. Unless --noexec or switched off, run it and wait.
bool tool_switched_off(uint32_t tool)
{
    const char *setfile = settings.setoption ? settings.option_files[tool] : nullptr;
    return setfile && strcasecmp(setfile, "off") == 0;
}

// The state of an output's name before the first program that writes it
// runs (a later program rewriting the same file keeps the first record).
static void note_written(const char *path)
{
    for (const written_output &w : bs.written)
        if (w.path == path)
            return;
    bs.written.push_back({path, os_path_state_of(path)});
}

bool run_phase(arglist *list)
{
    if (settings.getoption) {
        write_configurable(list);
        arglist_free(list);
        return true;
    }
    const char *setfile = settings.setoption ? settings.option_files[list->tool] : nullptr;
    bool off = tool_switched_off(list->tool);
    if (setfile && !off)
        apply_setoption(list, setfile);
    prepend_common(list);
    char *path = install_lookup(INST_BIN, tool_names[list->tool], "program");
    if (settings.verbose && !off)
        echo_command(path, list);
    bool runs = !opts.noexec && !off;
    // What the program writes is the run's to remove should the run fail.
    for (uint32_t i = 0; runs && i < vec_count(list->outputs); i++)
        note_written(static_cast<const char *>(vec_get(list->outputs, i)));
    int status = runs ? spawn_tool(path, list) : 0;
    free(path);
    arglist_free(list);
    return status == 0;
}

// ---------------------------------------------------------------------------
// per-source phases
// ---------------------------------------------------------------------------

static bool base_is_doprnt(const char *base) { return strncmp(os_path_basename(base), "doprnt", 6) == 0; }

bool phase_listing(const char *source, const char *base)
{
    arglist *a = arglist_new(TOOL_LINNET);
    arglist_add(a, ARG_LAST, 0, source);
    arglist_append_output(a, "", xasprintf_whole("%slst", base));
    return run_phase(a);
}

bool phase_preprocess(const char *source, const char *base)
{
    stage_timer("Preprocessor");
    arglist *a = arglist_new(TOOL_WREN);
    arglist_append_strings(a, bs.defines);
    if (settings.ide_format)
        arglist_add(a, ARG_LAST, 0, "-E1");
    if (opts.ide == IDE_TARNEL) {
        arglist_append_output(a, "-LM-", object_file_name(base, "d"));
    } else if (opts.scandep) {
        arglist_add(a, ARG_LAST, 0, "-L");
    }
    arglist_add(a, ARG_LAST, 0, "-D_WYVERN_CODE_");
    arglist_add(a, ARG_LAST, 0, str_printf("-D_VRK_VER_MAJOR_=%d", 9).c_str());
    arglist_add(a, ARG_LAST, 0, str_printf("-D_VRK_VER_MINOR_=%d", 60).c_str());
    arglist_add(a, ARG_LAST, 0, str_printf("-D_VRK_VER_PATCH_=%d", 5).c_str());
    arglist_add(a, ARG_LAST, 0, str_printf("-D_VRK_EDITION_=%d", 2).c_str());
    if (opts.ident_length != 31)
        arglist_add(a, ARG_LAST, 0, str_printf("-N%d", static_cast<int>(opts.ident_length)).c_str());
    else if (is_asm_source(source))
        arglist_add(a, ARG_LAST, 0, "-N255");
    preprocessor_chip_args(a);
    char *named = opts.ide == IDE_MPLAB ? os_path_absolute(source) : xstrdup(source);
    arglist_add(a, ARG_LAST, 0, named);
    free(named);
    if (settings.pre || base_is_doprnt(base))
        arglist_append_output(a, "", xasprintf_whole("%spre", base));
    else if (opts.scandep && opts.ide != IDE_TARNEL)
        arglist_append_output(a, "", xasprintf_whole("%sdep", base));
    else
        arglist_add(a, ARG_LAST, 0, bs.temp_passed);
    return run_phase(a);
}

bool phase_parse(const char *base)
{
    stage_timer("Parser");
    arglist *a = arglist_new(TOOL_PLOVER);
    arglist_add(a, ARG_LAST, 0, "-v");
    if (opts.ident_length != 31)
        arglist_add(a, ARG_LAST, 0, str_printf("-N%d", static_cast<int>(opts.ident_length)).c_str());
    if (settings.ide_format)
        arglist_add(a, ARG_LAST, 0, "-E1");
    if (opts.asm_only || opts.asmlist)
        arglist_add(a, ARG_LAST, 0, "-S");
    if (settings.cross_reference)
        arglist_add(a, ARG_LAST, 0, str_printf("-c%s", cross_reference_file()).c_str());
    if (settings.strict)
        arglist_add(a, ARG_LAST, 0, "-strict");
    if (opts.proto)
        arglist_append_output(a, "-p", xasprintf_whole("%spro", base));
    arglist_add(a, ARG_LAST, 0, "-u");
    arglist_add(a, ARG_LAST, 0, "-fp");
    if (opts.ide == IDE_TARNEL)
        arglist_add(a, ARG_LAST, 0, str_printf("--fipath=%s", bs.object_dir).c_str());
    parser_chip_args(a);
    if (base_is_doprnt(base))
        arglist_add(a, ARG_LAST, 0, str_printf("%spre", base).c_str());
    else
        arglist_add(a, ARG_LAST, 0, bs.temp_passed);
    arglist_append_output(a, "", xasprintf_whole("%splover", base));
    arglist_add(a, ARG_LAST, 0, bs.temp_strings);
    bool ok = run_phase(a);
    // Without a parser run (--noexec, --getoption, switched off) there is no
    // prototype file to rewrite.
    if (ok && opts.proto && !settings.getoption && !opts.noexec && !tool_switched_off(TOOL_PLOVER))
        ok = rewrite_prototypes(base);
    return ok;
}

// The highest optimisation level whose bit is set (levels 9 down to 1 are
// bits 0x10000 down to 0x100), 0 when none.
static int optimisation_level()
{
    for (int level = 9; level >= 1; level--)
        if (opts.opt & (0x100u << (level - 1)))
            return level;
    return 0;
}

// Adds the intermediate-code library of a library name (nothing without "clib").
static void add_ilibrary(arglist *a, const char *name)
{
    if (!(opts.runtime & RT_CLIB))
        return;
    char *stem = library_stem(name);
    char *file = xasprintf_whole("%s.lpp", stem);
    char *path = install_lookup(INST_LIB, file, "library");
    arglist_add(a, ARG_LAST, 0, path);
    free(stem);
    free(file);
    free(path);
}

void arglist_append_strings(arglist *list, const std::vector<std::string> &v)
{
    for (const std::string &s : v)
        arglist_add(list, ARG_LAST, 0, s.c_str());
}

void arglist_append_strings(arglist *list, const vector_t *v)
{
    if (!v)
        return;
    for (uint32_t i = 0; i < vec_count(v); i++)
        arglist_add(list, ARG_LAST, 0, static_cast<const char *>(vec_get(v, i)));
}

void free_strings(vector_t *v)
{
    if (!v)
        return;
    for (uint32_t i = 0; i < vec_count(v); i++)
        free(vec_get(v, i));
    vec_free(v);
}

bool phase_codegen(const char *base, const std::vector<std::string> &inputs, codegen_run kind)
{
    stage_timer("Code generator");
    bool prepass = kind == CG_PREPASS;
    arglist *a = arglist_new(TOOL_KESTREL);
    if (int level = optimisation_level())
        arglist_add(a, ARG_LAST, 0, str_printf("-Og%d", level).c_str());
    if (kind == CG_PAGE0)
        arglist_add(a, ARG_LAST, 0, "-Op");
    // the start-up code jumps to main with bank 0 selected
    if (!prepass && bs.main_from_startup)
        arglist_add(a, ARG_LAST, 0, "-Ob");
    if (settings.ide_format)
        arglist_add(a, ARG_LAST, 0, "-E1");
    // start-up clears no RAM: objects given 0 are copied like others
    if (!(opts.runtime & RT_CLEAR))
        arglist_add(a, ARG_LAST, 0, "-K");
    if (prepass || kind == CG_PAGED_AGAIN)
        arglist_add(a, ARG_LAST, 0, "-w9");
    if (!prepass)
        arglist_append_output(a, "-D", xasprintf_whole("%ssdb", base));
    codegen_processor_args(a);
    if (prepass) {
        arglist_add(a, ARG_LAST, 0, "-fp");
        arglist_add(a, ARG_LAST, 0, str_printf("-A%s", base).c_str());
    } else if (opts.asm_only && !(opts.opt & 0xFF)) {
        arglist_append_output(a, "-A", xasprintf_whole("%sas", base));
    } else {
        arglist_add(a, ARG_LAST, 0, str_printf("-A%s", bs.temp_passed).c_str());
    }
    vector_t *scanned = obj_symbol_args();
    arglist_append_strings(a, scanned);
    free_strings(scanned);
    arglist_append_strings(a, inputs);
    if (!settings.pass1) {
        vector_t *chip_libs = codegen_library_list();
        arglist_append_strings(a, chip_libs);
        free_strings(chip_libs);
        for (const std::string &name : bs.libnames)
            add_ilibrary(a, name.c_str());
        add_ilibrary(a, "c");
        vector_t *more = codegen_library_list_2();
        arglist_append_strings(a, more);
        free_strings(more);
    }
    return run_phase(a);
}

bool phase_assemble(const char *base, const char *source, bool marked, bool preprocessed)
{
    stage_timer("Assembler");
    arglist *a = arglist_new(TOOL_OSPREY);
    if (marked)
        arglist_add(a, ARG_LAST, 0, "-v");
    if (opts.strip_locals)
        arglist_add(a, ARG_LAST, 0, "-x");
    if (settings.ide_format)
        arglist_add(a, ARG_LAST, 0, "-E1");
    if (opts.opt & (marked ? OPTB_ASMFILE : OPTB_ASM))
        arglist_add(a, ARG_LAST, 0, "-o");
    if (opts.asm_only)
        arglist_add(a, ARG_LAST, 0, "-a");
    arglist_add(a, ARG_LAST, 0, str_printf("-C%s", bs.chipinfo_path).c_str());
    arglist_add(a, ARG_LAST, 0, str_printf("-ver=V%s", bs.version).c_str());
    if (preprocessed)
        arglist_add(a, ARG_LAST, 0, "-P");
    if (opts.asmlist) {
        arglist_append_output(a, "-l", xasprintf_whole("%slst", base));
        // Beside the listing, its record form: the object names both, and
        // the final link writes the listing again with linked addresses.
        if (!opts.asm_only)
            arglist_note_output(a, xasprintf_whole("%srlf", base));
    }
    assembler_chip_args(a);
    arglist_append_output(a, "-o", xasprintf_whole("%s%s", base, opts.asm_only ? "as" : "obj"));
    arglist_add(a, ARG_LAST, 0, source);
    bool ok = run_phase(a);
    if (!ok && !opts.asm_only) {
        char *obj = xasprintf_whole("%sobj", base);
        delete_temp(obj);
        free(obj);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// whole-build phases
// ---------------------------------------------------------------------------

bool phase_library(bool intermediate)
{
    stage_timer("Library builder");
    arglist *a = arglist_new(TOOL_ROOK);
    arglist_add(a, ARG_LAST, 0, "r");
    arglist_append_output(a, "", output_file_name(intermediate ? "lpp" : "lib"));
    arglist_append_strings(a, intermediate ? bs.intermediates : bs.objects);
    return run_phase(a);
}

bool phase_library_order(const char *library, vector_t *modules)
{
    stage_timer("Library builder");
    arglist *a = arglist_new(TOOL_ROOK);
    arglist_add(a, ARG_LAST, 0, "o");
    arglist_add(a, ARG_LAST, 0, library);
    arglist_append_strings(a, modules);
    return run_phase(a);
}

bool phase_cross_reference()
{
    stage_timer("Cross reference");
    arglist *a = arglist_new(TOOL_TANAGER);
    if (settings.cr_listing)
        arglist_append_output(a, "-o", xstrdup(settings.cr_listing));
    char *crf = output_file_name("crf");
    arglist_add(a, ARG_LAST, 0, str_printf("-h%s", crf).c_str());
    free(crf);
    arglist_add(a, ARG_LAST, 0, cross_reference_file());
    return run_phase(a);
}

bool phase_hex_output(const char *output, uint32_t bits)
{
    stage_timer("Output file conversion");
    arglist *a = arglist_new(TOOL_FINCH);
    if ((bits & OUT_UBROF) || has_extension(output, ".ubr"))
        arglist_add(a, ARG_LAST, 0, "-ub");
    else if (bits & OUT_TEK)
        arglist_add(a, ARG_LAST, 0, "-t");
    else if (bits & OUT_AAHEX)
        arglist_add(a, ARG_LAST, 0, "-ma");
    else if (bits & OUT_MOT)
        arglist_add(a, ARG_LAST, 0, "-m");
    else if (bits & OUT_TSK)
        arglist_add(a, ARG_LAST, 0, "-h");
    else if (bits & OUT_BIN)
        arglist_add(a, ARG_LAST, 0, "-b");
    else {
        arglist_add(a, ARG_LAST, 0, "-i");
        bits |= OUT_INTEL;
        opts.output |= OUT_INTEL;
    }
    if (bits & 0x80000D)
        arglist_add(a, ARG_LAST, 0, "-16,2");
    hex_conversion_args(a, bits);
    arglist_add(a, ARG_LAST, 0, link_object());
    arglist_append_output(a, "", xstrdup(output));
    bool ok = run_phase(a);
    if (ok && (bits & (OUT_INTEL | OUT_INHX032)))
        ok = phase_hex_merge(output, bits);
    return ok;
}

// The user writes a fill value as program words ("3FFF"), which is how the
// converter's -F takes it; the HEX utility takes bytes in file order, so
// each word's two bytes are swapped for it ("FF3F"). Two digits or fewer
// are one byte and stay as they are.
char *fill_bytes_for_hex(const char *fill)
{
    const char *at = strchr(fill, '@');
    std::string value(fill, at ? at : fill + strlen(fill));
    std::string rest = at ? at : "";
    if (value.size() <= 2 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return xstrdup(fill);
    value = std::string((4 - value.size() % 4) % 4, '0') + value;
    std::string bytes;
    for (size_t i = 0; i < value.size(); i += 4)
        bytes += value.substr(i + 2, 2) + value.substr(i, 2);
    return xstrdup((bytes + rest).c_str());
}

static void append_fill(arglist *a)
{
    if (!settings.fill || strcasecmp(settings.fill, "off") == 0)
        return;
    char *fill = fill_bytes_for_hex(settings.fill);
    if (strchr(settings.fill, '@')) {
        arglist_add(a, ARG_LAST, 0, str_printf("-fill=%s", fill).c_str());
        free(fill);
        return;
    }
    range_class *code = memory_code_space ? memory_code_space->classes : nullptr;
    if (!code || !code->available) {
        free(fill);
        msg_report(941, "--FILL", "--FILL", "=hexcode@start-end");
        return;
    }
    for (range_node *r = code->available; r; r = r->next)
        arglist_add(
            a, ARG_LAST, 0,
            str_printf("-fill=%s@%lX-%lX", fill, static_cast<unsigned long>(r->lo), static_cast<unsigned long>(r->hi))
                .c_str());
    free(fill);
}

bool phase_hex_merge(const char *hexfile, uint32_t bits)
{
    if (!hexfile)
        return true;
    stage_timer("Output file conversion");
    arglist *a = arglist_new(TOOL_SISKIN);
    arglist_add(a, ARG_LAST, 0, hexfile);
    arglist_append_strings(a, bs.hexfiles);
    if (settings.ide_format)
        arglist_add(a, ARG_LAST, 0, "-E1");
    arglist_append_output(a, "-O", xstrdup(hexfile));
    arglist_append_output(a, "-logfile=", output_file_name("hxl"));
    if (bits & OUT_INHX032)
        arglist_add(a, ARG_LAST, 0, "-format=INHX032");
    arglist_add(a, ARG_LAST, 0, "-addressing=2");
    if (settings.serial)
        arglist_add(a, ARG_LAST, 0, str_printf("-serial=%s", settings.serial).c_str());
    append_fill(a);
    if (settings.checksum_given) {
        const checksum_request &ck = settings.checksum;
        if (unsigned code = checksum_word_code())
            arglist_add(a, ARG_LAST, 0,
                        str_printf("-ck=%lX-%lX@%lX+%lXw%it%02Xg%i", ck.start, ck.end, ck.dest, ck.offset, ck.width,
                                   code, ck.algorithm)
                            .c_str());
        else
            arglist_add(
                a, ARG_LAST, 0,
                str_printf("-ck=%lX-%lX@%lX+%lXw%ig%i", ck.start, ck.end, ck.dest, ck.offset, ck.width, ck.algorithm)
                    .c_str());
    }
    hex_merge_args(a);
    return run_phase(a);
}

// The code space's class names joined by ",".
static std::string code_class_names()
{
    std::string names;
    for (range_class *c = memory_code_space ? memory_code_space->classes : nullptr; c; c = c->next) {
        if (!names.empty())
            names += ",";
        names += c->name;
    }
    return names;
}

bool phase_debug_convert(const char *hexfile, const char *symfile, uint32_t bit)
{
    stage_timer("Output file conversion");
    bool omf = bit == OUT_OMF || bit == OUT_EOMF;
    if (!omf && !(bit & (OUT_COD | OUT_COFF | OUT_MCOF | OUT_ELF | OUT_HTK)))
        return true;
    // The database gives no processor number where the chips' public files
    // do not: a file that carries one is refused rather than written with
    // a made-up number (under --noexec, which writes nothing, the command
    // is shown as ever).
    if (bit == OUT_MCOF && !opts.noexec && chip_selected && !chip_selected->processor_id) {
        // a debug file nobody asked for does not fail a firmware build: the
        // default outputs go without it, with a warning
        if (driver_option(44)->times_given == 0) {
            msg_report(1608, chip_selected->name);
            return true;
        }
        msg_report(1535, chip_selected->name, "MCOF", "mcof");
        return false;
    }
    arglist *a = arglist_new(TOOL_EGRET);
    const char *chip = chip_selected ? chip_selected->name : "";
    const char *arch = chip_selected ? arch_name(chip_selected->architecture) : nullptr;
    if (omf) {
        arglist_add(a, ARG_LAST, 0, "-e");
    } else {
        arglist_add(a, ARG_LAST, 0, "-m");
        if (bit == OUT_MCOF)
            arglist_add(a, ARG_LAST, 0,
                        str_printf("-P%s,%s,%s", chip,
                                   chip_selected && chip_selected->processor_id ? chip_selected->processor_id : "",
                                   arch ? arch : "")
                            .c_str());
        else
            arglist_add(a, ARG_LAST, 0, str_printf("-P%s,%s", chip, arch ? arch : "").c_str());
        arglist_add(a, ARG_LAST, 0, str_printf("-N%s", code_class_names().c_str()).c_str());
    }
    arglist_add(a, ARG_LAST, 0, hexfile);
    arglist_add(a, ARG_LAST, 0, symfile);
    for (const auto &k : converter_keys)
        if (k.bit == bit) {
            arglist_add(a, ARG_LAST, 0, str_printf("-o%s", k.key).c_str());
            if (k.ext)
                arglist_note_output(a, output_file_name(k.ext));
        }
    if (settings.ide_format)
        arglist_add(a, ARG_LAST, 0, "-E1");
    if (omf)
        arglist_append_output(a, "", output_file_name("omf"));
    converter_args(a, bit);
    return run_phase(a);
}
