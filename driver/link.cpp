// The link, in two stages.
//
// The prelink stage links the program with a start-up file written while
// nothing is known of the program's data; the symbol file it leaves tells
// the final stage how large each data psect is, so that the final start-up
// file initialises and clears exactly that memory. Each stage writes its
// start-up file (a comment header here, the body by the start-up generator),
// assembles it, and runs the linker with the placement and class-range
// arguments, the start-up object, the program's objects and the libraries.
#include "zeph.h"

#include "objfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

// Where a line of the header's option list is broken.
constexpr size_t HEADER_WIDTH = 70;

// The line of the header that names the stage: the only line in which the
// two stages' files differ when their bodies are the same.
static const char *startup_stage_line(bool prelink)
{
    return prelink ? "\t; Auto-generated runtime startup code for prelink stage.\n"
                   : "\t; Auto-generated runtime startup code for final link stage.\n";
}

// The comment header of a start-up file: the compiler, the stage and the
// options of the run, broken into lines of about 70 characters.
void write_startup_header(FILE *f, bool prelink)
{
    fprintf(f, "\n\t; Vormak C Compiler for PIC10/12/16 MCUs V%s\n", bs.version);
    fprintf(f, "\t; Zeph toolchain for 8-bit PIC microcontrollers\n");
    fprintf(f, "\n%s\n\t;\n\t; Compiler options:\n\t;\n\t;", startup_stage_line(prelink));
    size_t running = 0;
    for (size_t i = 1; i < bs.command_line.size(); i++) {
        const char *arg = bs.command_line[i].c_str();
        size_t len = strlen(arg) + 1;
        if (running > 0 && running + len > HEADER_WIDTH) {
            fprintf(f, " \\\n\t;");
            running = 0;
        }
        // A line break inside an argument would end the comment and put the
        // rest of the argument into the assembly: control characters are
        // written as blanks.
        fputc(' ', f);
        for (const char *p = arg; *p; p++)
            fputc(iscntrl(static_cast<unsigned char>(*p)) ? ' ' : *p, f);
        running += len;
    }
    fprintf(f, "\n\t;\n\n\n");
}

// Appends the strings of v, then frees them and v.
static void append_strings(arglist *a, vector_t *v)
{
    arglist_append_strings(a, v);
    free_strings(v);
}

// The body the prelink assembled, kept so that the final stage can tell
// whether its start-up object would come out the same.
static std::string prelink_body;

// The stage's start-up body as text; false when no memory stream can be
// had (the body is then written straight into the file).
static bool startup_body_text(bool prelink, std::string &text)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *m = open_memstream(&buf, &len);
    if (!m)
        return false;
    write_startup_body(m, prelink);
    fclose(m);
    text.assign(buf, len);
    free(buf);
    return true;
}

static bool read_whole(const char *name, std::string &text)
{
    FILE *f = fopen(name, "rb");
    if (!f)
        return false;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static bool write_whole(const char *name, const std::string &text)
{
    FILE *f = os_fopen_replace(name, "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && fclose(f) != 0)
        ok = false;
    return ok;
}

// Replaces the prelink's stage line by the final link's; false, with the
// text unchanged, unless the line is there exactly once.
static bool relabel_text(std::string &text)
{
    std::string from = startup_stage_line(true), to = startup_stage_line(false);
    size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// The listing's records: text chunks (CONDEXPR) between fixups. Each run of
// chunks is joined, relabelled where the line is, and cut into chunks again.
static bool relabel_records(std::string &records)
{
    std::string out, run;
    int found = 0;
    auto end_run = [&] {
        if (relabel_text(run))
            found++;
        for (size_t at = 0; at < run.size(); at += OBJ_MAX_BODY) {
            size_t n = std::min<size_t>(OBJ_MAX_BODY, run.size() - at);
            out += static_cast<char>(n & 0xFF);
            out += static_cast<char>(n >> 8);
            out += static_cast<char>(REC_CONDEXPR);
            out.append(run, at, n);
        }
        run.clear();
    };
    size_t at = 0;
    while (at + 3 <= records.size()) {
        size_t length = static_cast<uint8_t>(records[at]) | static_cast<uint8_t>(records[at + 1]) << 8;
        unsigned type = static_cast<uint8_t>(records[at + 2]);
        if (at + 3 + length > records.size())
            return false;
        if (type == REC_CONDEXPR) {
            run.append(records, at + 3, length);
        } else {
            end_run();
            out.append(records, at, 3 + length);
        }
        at += 3 + length;
    }
    end_run();
    if (at != records.size() || found != 1)
        return false;
    records = out;
    return true;
}

// The kept listing of the prelink's start-up file made the final stage's:
// the assembler lists a comment line as it is, so the two listings differ
// in the stage line alone. Both forms are relabelled: the plain listing and
// the records from which the final link writes it again. False (nothing
// changed, or not all) when that line is not found exactly once in each.
static bool relabel_listing(const char *base)
{
    char *name = xasprintf_whole("%slst", base), *records_name = xasprintf_whole("%srlf", base);
    std::string text, records;
    bool ok = read_whole(name, text) && read_whole(records_name, records) && relabel_text(text) &&
              relabel_records(records) && write_whole(name, text) && write_whole(records_name, records);
    free(name);
    free(records_name);
    return ok;
}

// Writes the stage's start-up file: the header, then the body's text, or
// the body itself when it has no text.
static bool write_startup_file(const char *source, bool prelink, const std::string *body)
{
    FILE *f = os_fopen_replace(source, "w");
    if (!f) {
        msg_report(141, "runtime startup", source);
        return false;
    }
    write_startup_header(f, prelink);
    if (body)
        fwrite(body->data(), 1, body->size(), f);
    else
        write_startup_body(f, prelink);
    // A file cut short (a full disk) would be assembled as it stands.
    if (os_fclose_written(f))
        return true;
    msg_report(1486, source);
    return false;
}

// Writes and assembles the stage's start-up file; false when it cannot be
// written. A failed assembly ends the run. When the final stage's body is
// the prelink's, its object is the prelink's: the files differ only in the
// stage line of the header comment, which leaves no trace in the object.
// The final file is still written, and a kept listing relabelled, so that
// what is kept is the final stage's as always.
static bool make_startup(const char *base, bool prelink)
{
    bool keep = opts.runtime & RT_KEEP;
    std::string body;
    bool text = startup_body_text(prelink, body);
    char *source = xasprintf_whole("%sas", base);
    bool same = !prelink && text && !prelink_body.empty() && body == prelink_body;
    prelink_body = prelink && text ? body : std::string();
    if (!write_startup_file(source, prelink, text ? &body : nullptr)) {
        free(source);
        return false;
    }
    if (same && (!keep || relabel_listing(base))) {
        free(source);
        return true;
    }
    uint32_t asmlist = opts.asmlist;
    opts.asmlist = keep;
    bool ok = phase_assemble(base, source, keep);
    opts.asmlist = asmlist;
    free(source);
    if (!ok)
        tool_exit(1);
    return true;
}

// The user's extra linker options, less the "name=" forms that only
// suppress a default.
static void append_user_options(arglist *a)
{
    for (const std::string &option : bs.linker_opts) {
        const char *o = option.c_str();
        size_t n = strlen(o);
        if (n && o[n - 1] == '=')
            continue;
        arglist_add(a, ARG_LAST, 0, o);
    }
}

static void append_libraries(arglist *a)
{
    append_strings(a, linker_library_list());
    if (opts.runtime & RT_CLIB)
        for (const std::string &name : bs.libnames) {
            char *stem = library_stem(name.c_str());
            char *file = xasprintf_whole("%s.lib", stem);
            char *path = install_lookup(INST_LIB, file, "library");
            arglist_add(a, ARG_LAST, 0, path);
            free(stem);
            free(file);
            free(path);
        }
    append_strings(a, linker_library_list_2());
}

static bool link_stage(bool prelink, const char *startup_base)
{
    static const char *const styles[] = {"-cs", "-cn", "-cc", "-cf"};
    stage_timer("Linker");
    arglist *a = arglist_new(TOOL_HERON);
    arglist_add(a, ARG_LAST, 0, styles[opts.callgraph & 3]);
    arglist_append_output(a, "-h+", xstrdup(bs.symbol_file));
    arglist_add(a, ARG_LAST, 0, "-z");
    // The prelink's addresses are not the program's: only the final link
    // writes the assembler listings with linked addresses.
    if (prelink) {
        arglist_add(a, ARG_LAST, 0, "-w9");
        arglist_add(a, ARG_LAST, 0, "--norlf");
    }
    arglist_add(a, ARG_LAST, 0, str_printf("-Q%s", chip_selected->name).c_str());
    // The prelink's output is never read, but without a name the linker
    // would write it to the current directory.
    arglist_add(a, ARG_LAST, 0, str_printf("-o%s", link_object()).c_str());
    append_user_options(a);
    arglist_append_output(a, "-M", xstrdup(bs.map_file));
    if (settings.ide_format)
        arglist_add(a, ARG_LAST, 0, "-E1");
    if (prelink) {
        symt_init();
        remove(bs.symbol_file);
    } else {
        symt_free();
        symt_init();
        symt_read(bs.symbol_file);
    }
    absolute_function_args(a);
    placement_reserve_words();
    class_range_args(memory_code_space, a);
    if (memory_data_space != memory_code_space)
        class_range_args(memory_data_space, a);
    bool startup = !(opts.runtime & RT_NOSTARTUP);
    if (startup) {
        if (!make_startup(startup_base, prelink)) {
            arglist_free(a);
            return false;
        }
        (prelink ? placement_args : placement_args_final)(a);
    } else {
        placement_args_final(a);
    }
    stage_timer("Linker");
    if (opts.runtime && startup)
        arglist_add(a, ARG_LAST, 0, str_printf("%sobj", startup_base).c_str());
    arglist_append_strings(a, bs.objects);
    append_libraries(a);
    return run_phase(a);
}

// The final link once more, with main placed where the jump to it ended the
// start-up code, which now runs into main without it. This trial runs
// quietly: the first final link has shown the linker's messages. Should it
// fail, or main not come out right after the start-up code in page 0, or
// code compiled for page 0 leave it, the final link is made again as it
// was, with the jump. The symbol table holds the final symbol file.
static bool link_into_main(const char *base, const std::string &prelink_symbols)
{
    startup_set_fall_into_main(true);
    phase_set_quiet(true);
    bool ok = write_whole(bs.symbol_file, prelink_symbols) && link_stage(false, base);
    phase_set_quiet(false);
    if (ok) {
        symt_read_again(bs.symbol_file);
        if (startup_main_follows(true) && !page0_broken())
            return true;
    }
    startup_set_fall_into_main(false);
    ok = write_whole(bs.symbol_file, prelink_symbols) && link_stage(false, base);
    if (ok)
        symt_read_again(bs.symbol_file);
    return ok;
}

// Prelink (unless there is no start-up file), then the final link; on
// success the final symbol file is what the symbol table holds.
bool phase_link()
{
    // The start-up files are the run's own, so that links side by side in
    // one directory never read each other's; kept, they become products
    // in the object directory when the run succeeds.
    char *base = run_file("startup.");
    if (opts.runtime & RT_KEEP)
        for (const char *ext : {"as", "obj", "lst"})
            publish_on_success(xasprintf_whole("%s%s", base, ext), object_file_name("startup", ext));
    startup_set_fall_into_main(false);
    bool ok = (opts.runtime & RT_NOSTARTUP) || link_stage(true, base);
    // The final stage reads the prelink's symbol file, which its link
    // replaces: kept for a link again.
    std::string prelink_symbols;
    bool again = ok && !(opts.runtime & RT_NOSTARTUP) && read_whole(bs.symbol_file, prelink_symbols);
    ok = ok && link_stage(false, base);
    if (ok)
        symt_read_again(bs.symbol_file);
    if (ok && again && startup_main_follows(false))
        ok = link_into_main(base, prelink_symbols);
    free(base);
    return ok;
}
