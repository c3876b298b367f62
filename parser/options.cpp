// plover's command line: the options, left to right, and the files they
// name: the input (standard input when none), the output (standard output
// when none), the string store, the prototype and cross-reference files and
// the temporary body file.
//
//   plover [options] [input [output [string store]]]
#include "plover.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

options_t opt;                      // the command-line options
run_files run;                      // the files of the run
const char *input_name = "(stdin)"; // the input name for messages and markers

// ---------------------------------------------------------------------------
// options
// ---------------------------------------------------------------------------
// No file the run writes may be its input, whatever the spelling of the
// names or the links between them: each is checked before it is opened.
void options_output_check(const char *name)
{
    if (run.input_path && os_same_file(run.input_path, name))
        msg_report(176, name);
}

static void options_unknown(const char *arg)
{
    msg_report(168, arg);
    tool_exit(-1);
    exit(-1);
}

static void options_words(const char *list, uint32_t *set, unsigned unknown, unsigned missing)
{
    if (!*list) {
        if (missing == 230)
            msg_report(230);
        else
            msg_report(232);
        return;
    }
    std::string w;
    for (const char *p = list;; p++) {
        if (*p == ',' || *p == 0) {
            uint32_t b = qual_lookup(w);
            if (!b) {
                if (unknown == 229)
                    msg_report(229, w.c_str());
                else
                    msg_report(231, w.c_str());
            }
            *set |= b;
            w.clear();
            if (!*p)
                return;
        } else {
            w += *p;
        }
    }
}

static void options_one(const char *arg)
{
    const char *a = arg + 1;
    if (arg[1] == '-') {
        if (!strcmp(arg, "--shroud"))
            opt.shroud = true;
        else if (!strncmp(arg, "--fipath=", 9))
            opt.fipath = arg + 9;
        else if (!msg_std_option(arg))
            options_unknown(arg);
        return;
    }
    if (!strcasecmp(a, "fp")) {
        run.fp_flag = true;
        return;
    }
    if (!strcmp(a, "strict")) {
        opt.strict = true;
        opt.bit_type = false;
        return;
    }
    char c = a[0];
    if (c != 'P' && c != 'p' && c != 'S' && c != 's')
        c = (char)toupper((unsigned char)c);
    const char *v = a + 1;
    switch (c) {
    case 'A': options_words(v, &opt.a_set, 229, 230); break;
    case 'B': opt.bit_type = !opt.strict; break;
    case 'C': opt.cross_ref = true; run.xref_given = v; break;
    case 'D': break;
    case 'E':
        if (!*v) {
            msg_set_format_mode(1);
            opt.format = 1;
        } else if (isdigit((unsigned char)*v) && !v[1]) {
            msg_set_format_mode(*v - '0');
            opt.format = *v - '0';
        } else {
            options_output_check(v);
            if (freopen(v, "a", stderr))
                setvbuf(stderr, nullptr, _IOLBF, 512);
        }
        break;
    case 'F': opt.ff = true; break;
    case 'G': run.pending_pragmas.push_back(v); break;
    case 'I':
        if (*v == '=') {
            opt.init_copy_assign = true;
            v++;
        }
        options_words(v, &opt.i_set, 231, 232);
        break;
    case 'J': opt.short_long = true; break;
    case 'L': opt.echo_lines = true; break;
    case 'M': opt.main_exit = true; break;
    case 'N': {
        int n = atoi(v);
        opt.ident_len = n < 31 ? 31 : n > 255 ? 255 : n;
        break;
    }
    case 'O': opt.long_long = true; break;
    case 'P':
    case 'p':
        opt.proto_plain = c == 'P';
        options_output_check(v);
        proto_file = fopen(v, "w");
        if (!proto_file)
            msg_report(141, "prototype", v);
        break;
    case 'Q':
        if (!qual_define(v))
            msg_report(233, arg);
        break;
    case 'R':
        if (toupper((unsigned char)v[0]) == 'I' && !v[1])
            opt.builtins = true;
        else
            opt.const_static = true;
        break;
    case 'S':
    case 's': opt.source_comments = true; break;
    case 'T': attr_define(v); break;
    case 'U': opt.unsigned_char = true; break;
    case 'V': opt.no_tail_share = true; break;
    case 'W': {
        opt.warning_level = atoi(v);
        msg_set_warning_level(opt.warning_level);
        if (strchr(v, '!'))
            msg_set_warnings_fail(1);
        break;
    }
    case 'Y': opt.bitfield_count++; break;
    case 'Z':
        if (!type_set_sizes(v))
            msg_report(210);
        break;
    default: options_unknown(arg);
    }
}

// ---------------------------------------------------------------------------
// files
// ---------------------------------------------------------------------------
static FILE *options_open(const char *name, const char *mode, const char *what)
{
    FILE *f = fopen(name, mode);
    if (!f)
        msg_report(141, what, name);
    return f;
}

// The cross-reference file: -C<name>, or the input name with ".crf".
static void options_open_xref()
{
    std::string name = run.xref_given;
    if (name.empty()) {
        name = input_name;
        size_t dot = name.find_last_of('.');
        name = dot == std::string::npos ? name + ".crf" : name.substr(0, dot) + ".crf";
    }
    options_output_check(name.c_str());
    xref_file = fopen(name.c_str(), "a");
    if (!xref_file) {
        msg_report(338, "xref", name.c_str());
        return;
    }
    fprintf(xref_file, "~%s\n", input_name);
}

// ---------------------------------------------------------------------------
// the command line
// ---------------------------------------------------------------------------
// The options, then up to three operands: the input, the output and the
// string store. The input is known before the options, which open some
// outputs.
void options_parse(int count, char **args)
{
    int i = 1;
    while (i < count && args[i] && args[i][0] == '-')
        i++;
    if (i < count)
        run.input_path = args[i];
    for (int k = 1; k < i; k++) {
        if (!args[k][1])
            options_unknown(args[k]);
        options_one(args[k]);
    }
    int operands = count - i;
    run.out = operands >= 2 ? args[i + 1] : nullptr;
    if (operands == 3) {
        run.store_name = xstrdup(args[i + 2]);
        run.store_named = true;
    }
}

void options_open_files()
{
    run.input = stdin;
    if (run.input_path) {
        input_name = run.input_path;
        // Neither the output nor a named string store may be the input:
        // both are truncated when opened, before the input is read.
        if (run.out)
            options_output_check(run.out);
        if (run.store_named)
            options_output_check(run.store_name);
        // the store is read back into the output: one file cannot be both
        if (run.out && run.store_named &&
            (!strcmp(run.out, run.store_name) || os_same_file(run.out, run.store_name)))
            msg_report(1902, run.store_name);
        run.input = nullptr;
        if (os_is_endless_device(run.input_path))
            msg_report(1911, "input", run.input_path);
        if (!os_is_directory(run.input_path))
            run.input = fopen(run.input_path, "r");
        else
            errno = EISDIR;
        if (!run.input)
            msg_report(141, "input", run.input_path);
    }
    out_front = stdout;
    if (run.out) {
        out_front = fopen(run.out, "w");
        if (!out_front)
            msg_report(141, "output", run.out);
    }
    if (opt.cross_ref)
        options_open_xref();
}

// The string store named on the command line, written and read back: an
// ordinary file, or none yet. One that is there (the driver's temporary
// file, a user's file) is written but never removed; one that is not there
// is made here, so that only such a file is removed when the run stops
// early. Anything else (a FIFO, a device) is refused: what is written
// there could not be read back.
static FILE *options_open_named_store()
{
    std::error_code error;
    std::filesystem::file_status st = std::filesystem::status(run.store_name, error);
    if (std::filesystem::exists(st)) {
        if (!std::filesystem::is_regular_file(st))
            msg_report(1901, run.store_name);
        return options_open(run.store_name, "w+b", "temporary");
    }
    FILE *f = fopen(run.store_name, "w+bx");   // fails where a name appeared meanwhile
    if (!f)
        msg_report(141, "temporary", run.store_name);
    run.store_made = f != nullptr;
    return f;
}

void options_open_temporaries()
{
    if (!run.store_name)
        run.store_name = os_temp_name();
    run.body_name = os_temp_name();
    ic_strings = run.store_named ? options_open_named_store() : options_open(run.store_name, "w+b", "temporary");
    out_body = options_open(run.body_name, "wb", "temporary");
}
