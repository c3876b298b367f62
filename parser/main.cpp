// plover main: the order of the run (options and files: options.cpp).
//
// The front part is the output file itself (version line, then records of
// file-scope things written at once); the body goes to a temporary file
// that is copied behind the front part at the end, followed by the string
// records read back from the string store. Every write is checked at the
// close of its file: a failed write is an error and the run fails.
#include "plover.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

FILE *out_front;                    // the output file (front part)
FILE *out_body;                     // the body file

// Removes a file of the run's own making, an ordinary file still: whatever
// else has come to hold the name stays.
static void main_remove_own(const char *name)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(name, error)))
        os_remove_file(name);
}

void tool_exit(int)
{
    if (out_body) {
        fclose(out_body);
        out_body = nullptr;
        main_remove_own(run.body_name);
    }
    if (ic_strings) {
        fclose(ic_strings);
        ic_strings = nullptr;
        // a store named on the command line goes only when this run made it
        if (!run.store_named || run.store_made)
            main_remove_own(run.store_name);
    }
    if (xref_file) {
        fclose(xref_file);
        xref_file = nullptr;
    }
    if (proto_file) {
        fclose(proto_file);
        proto_file = nullptr;
    }
}

static void main_signal(int)
{
    tool_exit(4);
    _exit(4);
}

// Closes a file written; false after 234 when a write or the close failed.
static bool main_close_checked(FILE *&f)
{
    if (!f)
        return true;
    bool bad = ferror(f) != 0;
    if (fclose(f) != 0)
        bad = true;
    f = nullptr;
    if (bad)
        msg_report(234);
    return !bad;
}

// ---------------------------------------------------------------------------
// string records
// ---------------------------------------------------------------------------
struct string_entry_t {
    int number;
    uint32_t qual;
    std::string bytes;
};

static uint32_t main_get32(FILE *f, bool *ok)
{
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4) {
        *ok = false;
        return 0;
    }
    return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
}

static std::vector<string_entry_t> main_read_store()
{
    std::vector<string_entry_t> all;
    FILE *f = fopen(run.store_name, "rb");
    if (!f)
        msg_report(302, run.store_name);
    for (int i = 0; i < ic_string_count; i++) {
        bool ok = true;
        string_entry_t e;
        e.number = (int)main_get32(f, &ok);
        uint32_t len = main_get32(f, &ok);
        e.qual = main_get32(f, &ok);
        if (!ok)
            msg_report(301);
        e.bytes.resize(len);
        if (fread(&e.bytes[0], 1, len, f) != len)
            msg_report(301);
        all.push_back(e);
    }
    fclose(f);
    return all;
}

// Larger qualifier bits first, then bytes compared from the end as signed
// bytes, larger first; a string before its own tails.
static int main_string_order(const void *pa, const void *pb)
{
    const string_entry_t &a = **(const string_entry_t *const *)pa;
    const string_entry_t &b = **(const string_entry_t *const *)pb;
    if (a.qual != b.qual)
        return a.qual > b.qual ? -1 : 1;
    size_t i = a.bytes.size(), j = b.bytes.size();
    while (i && j) {
        signed char x = (signed char)a.bytes[--i], y = (signed char)b.bytes[--j];
        if (x != y)
            return x > y ? -1 : 1;
    }
    return a.bytes.size() > b.bytes.size() ? -1 : a.bytes.size() < b.bytes.size() ? 1 : 0;
}

static void main_write_string(const string_entry_t &e)
{
    fprintf(out_front, "[a %d%s", e.number, ic_qual_letters(e.qual).c_str());
    for (char b : e.bytes)
        fprintf(out_front, " %u", (unsigned)(uint8_t)b);
    fputs(" ]\n", out_front);
}

static void main_write_strings()
{
    std::vector<string_entry_t> all = main_read_store();
    if (all.size() == 1) {
        main_write_string(all[0]);
        fputs("\n", out_front);
        return;
    }
    std::vector<string_entry_t *> kept;
    for (auto &e : all)
        if (ic_string_used(e.number))
            kept.push_back(&e);
    if (!kept.empty())
        os_qsort(kept.data(), kept.size(), sizeof kept[0], main_string_order);
    // Tail sharing (unless -V): when the whole of the next string is the
    // tail of this one, this one is written without it and runs on into
    // the next record. The code generator's reader joins them again before
    // it merges tails across all modules.
    for (size_t i = 0; i < kept.size(); i++) {
        string_entry_t e = *kept[i];
        const std::string *next = i + 1 < kept.size() ? &kept[i + 1]->bytes : nullptr;
        if (!opt.no_tail_share && next && next->size() <= e.bytes.size() &&
            e.bytes.compare(e.bytes.size() - next->size(), next->size(), *next) == 0)
            e.bytes.resize(e.bytes.size() - next->size());
        main_write_string(e);
    }
}

static bool main_any_string_used()
{
    for (int i = 1; i <= ic_string_count; i++)
        if (ic_string_used(i))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// the run
// ---------------------------------------------------------------------------
static void main_copy_body()
{
    main_close_checked(out_body);
    out_body = fopen(run.body_name, "rb");
    if (!out_body)
        msg_report(302, run.body_name);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out_body)) > 0)
        fwrite(buf, 1, n, out_front);
    fclose(out_body);
    out_body = nullptr;
    os_remove_file(run.body_name);
}

// "[p f _name mask ]" for every function of the printf family called. A
// function whose formats hold no conversion at all is listed too, with the
// bit of plain text and %% (0x100000, which builds no part of the library
// in): the library's printf must still be built, to write the text.
static void main_write_printf_records()
{
    for (sym_t *s : expr_printf_users) {
        uint32_t mask = s->printf_mask ? s->printf_mask : 0x100000u;
        fprintf(out_front, "[p f _%s %lu ]\n", s->name.c_str(), (unsigned long)mask);
    }
}

// The string records, when any string is used; a string store not named on
// the command line goes.
static void main_finish_strings()
{
    bool stored = main_close_checked(ic_strings);
    if (stored && ic_string_count && main_any_string_used())   // what a failed write left is not read
        main_write_strings();
    if (!run.store_named)
        os_remove_file(run.store_name);
}

static void main_close_files()
{
    if (out_front == stdout) {
        if (fflush(stdout) != 0 || ferror(stdout))
            msg_report(234);
    } else {
        main_close_checked(out_front);
    }
    main_close_checked(proto_file);
    main_close_checked(xref_file);
    if (run.input != stdin)
        fclose(run.input);
}

int main(int argc, char **argv)
{
    msg_set_tool_name("parser");
    alert_init();
    msg_set_formats("%f: %l: (%n) %s (error)", "%f: %l: (%n) %s (warning)", "%f: %l: %s");
    int count = argc;
    char **args = getargs_command(&count, argv, "plover", GETARGS_LINE_INPUT_OR_FILE);
    options_parse(count, args);              // left to right; names the input and the outputs
    options_open_files();                    // the input, the output, the cross-reference file
    if (signal(SIGINT, SIG_IGN) != SIG_IGN)  // from here on temporary files go when stopped
        signal(SIGINT, main_signal);
    if (signal(SIGTERM, SIG_IGN) != SIG_IGN)
        signal(SIGTERM, main_signal);
    options_open_temporaries();              // the string store and the body file
    lex_init(run.input);
    ic_version();                            // the output's first line
    for (const std::string &p : run.pending_pragmas)
        lex_pragma(p.c_str());               // -G texts, once the files are open
    decl_unit();                             // everything the unit declares and defines
    if (run.fp_flag)
        main_write_printf_records();         // -fp: printf features, in the front part
    sym_check_file_scope();                  // what the whole unit decides
    main_copy_body();                        // the body behind the front part
    main_finish_strings();                   // the strings used, at the end
    main_close_files();                      // every write checked at its close
    tool_exit(0);
    return msg_exit_status();
}
