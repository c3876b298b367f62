// The driver's main sequence: start-up, options, input classification,
// output naming, the phases for each source and for the whole build, the
// printf feature pre-pass, the stage times and the exit status.
//
// One build state lives for the whole run. A failed tool run does not stop
// the loop it is in; it is counted, and the next test of build_failed skips
// what depends on it.
#include "zeph.h"

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

build_state bs;

// The printf features the code generator reports, and the macro that builds
// each into the C library's printf.
static const struct {
    uint32_t bit;      // feature bit of the code generator's list
    const char *macro; // passed as -D<macro> when compiling doprnt.c
} printf_features[] = {
    {0x1, "SPCSIGN"},    {0x2, "MANSIGN"},     {0x4, "FILL"},        {0x8, "LEFT"},
    {0x10, "LONG"},      {0x20, "ALTERN"},     {0x40, "UPCASE"},     {0x80, "TEN"},
    {0x100, "EIGHT"},    {0x200, "COUNT"},     {0x400, "UNSIGN"},    {0x800, "EFMT"},
    {0x1000, "GFMT"},    {0x2000, "FFMT"},     {0x4000, "POINTER"},  {0x8000, "WIDTH"},
    {0x10000, "PRECISION"}, {0x20000, "STAR"}, {0x40000, "STRING"},  {0x80000, "CHAR"},
    {0x200000, "HEXUPCASE"}, {0x400000, "HEXLOWCASE"}, {0x800000, "CUSTOM_PRINTF"},
    {0x1000000, "RETVALUE"}, {0x2000000, "MODIFIERS"},
};

// Output-format bits and the extension of their file, first match wins.
static const struct {
    uint32_t bits;   // any of these
    const char *ext; // file extension
} output_extensions[] = {
    {0x1, "hex"}, {0x2, "tek"}, {0x4, "aahex"}, {0x8, "s19"}, {0x10, "ubr"}, {0x20, "bin"}, {0x20040, "tsk"},
};

long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const char *output_extension(uint32_t bits)
{
    for (const auto &row : output_extensions)
        if (bits & row.bits)
            return row.ext;
    return "hex";
}

bool build_failed() { return bs.errors != 0 || msg_exit_status() != 0; }

static void message_to_stderr(const char *line)
{
    fputs(line, stderr);
    fflush(stderr);
}

void print_banner()
{
    if (bs.banner_printed)
        return;
    bs.banner_printed = true;
    if (!opts.quiet) {
        msg_print("Vormak C Compiler for PIC10/12/16 MCUs%s%s V%s", "", " ", bs.version);
        msg_print("Zeph toolchain for 8-bit PIC microcontrollers");
    }
    sys_join_stderr(settings.error_file ? settings.error_file : stdout);
}

// ---------------------------------------------------------------------------
// build state, inputs and output names
// ---------------------------------------------------------------------------

void build_state_create()
{
    memory_model_start();
    // Without an installation directory (a copy of the program outside a
    // bin directory, nothing recorded by --setup) nothing can be found, the
    // message file included: the run ends whatever kind the message has.
    char *root = install_dir(INST_ROOT);
    if (!root || !*root) {
        msg_report(1228);
        tool_exit(1);
    }
    free(root);
    bs.chipinfo_path = install_lookup(INST_DAT, "zeph.ini", "chip database");
    char *include = install_lookup(INST_INCLUDE, nullptr, "include directory");
    bs.include_arg = xasprintf_whole("-I%s", include);
    free(include);
    for (char **t : {&bs.temp_passed, &bs.temp_usb_c, &bs.temp_strings})
        *t = os_temp_name();
    for (const char *d : {"-DVORMAK_C", "-D__ZEPH__", "-D__ZEPHPRO__", "-SP1,1,1,1,1,1,1,1"})
        bs.defines.push_back(d);
    bs.created = true;
}

void add_file_argument(const char *name) { bs.file_args.push_back(name); }

// Adds an allocated name to a list and frees it.
static void push_owned(std::vector<std::string> &list, char *name)
{
    list.push_back(name);
    free(name);
}

void classify_input(const char *name)
{
    bs.classified++;
    if (is_asm_source(name)) {
        bs.sources.push_back(name);
        push_owned(bs.objects, object_file_name(name, "obj"));
    } else if (has_extension(name, ".c") || has_extension(name, ".usb")) {
        bs.sources.push_back(name);
        push_owned(bs.intermediates, object_file_name(name, "plover"));
    } else if (has_extension(name, ".plover")) {
        bs.intermediates.push_back(name);
    } else if (has_extension(name, ".lpp")) {
        bs.ilibraries.push_back(name);
    } else if (has_extension(name, ".obj") || has_extension(name, ".lib")) {
        bs.objects.push_back(name);
    } else if (has_extension(name, ".hex")) {
        bs.hexfiles.push_back(name);
    } else {
        msg_report(894, name);
    }
}

void set_output_dir(const char *path)
{
    if (!os_is_directory(path)) {
        msg_report(1180, path);
        return;
    }
    char *abs = os_path_absolute(path);
    if (bs.output_dir && strcmp(bs.output_dir, abs) != 0)
        msg_report(1255);
    if (bs.output_dir)
        free(abs);
    else
        bs.output_dir = abs;
}

void set_output_name(const char *path)
{
    char *dir = os_path_dirname(path);
    if (dir && *dir && strcmp(path, os_path_basename(path)) != 0)
        set_output_dir(dir);
    free(dir);
    const char *base = os_path_basename(path);
    // "-Odir/" names a directory: there is no name to give the outputs.
    if (!*base) {
        msg_report(673, "-O");
        return;
    }
    free(bs.output_name);
    size_t n = strlen(base);
    if (n && base[n - 1] == '.')
        bs.output_name = xstrdup(base);
    else
        bs.output_name = replace_extension(base, opts.compile_only ? "obj" : output_extension(OUT_INTEL));
}

// ---------------------------------------------------------------------------
// stage times
// ---------------------------------------------------------------------------

void stage_timer(const char *name)
{
    long long now = now_ms();
    if (bs.stage) {
        if (name && strcmp(name, bs.stage->name) == 0)
            return;
        bs.stage->ms += static_cast<int32_t>(now - bs.stage_start);
        bs.stage = nullptr;
    }
    bs.stage_start = now;
    if (!name || !bs.created)
        return;
    for (stage_record *s : bs.stages) {
        if (strcmp(s->name, name) == 0) {
            bs.stage = s;
            return;
        }
    }
    auto *s = static_cast<stage_record *>(xmalloc(sizeof(stage_record)));
    s->name = name;
    bs.stages.push_back(s);
    bs.stage = s;
}

static void print_stage_times()
{
    stage_timer(nullptr);
    int width = 0;
    for (const stage_record *s : bs.stages)
        width = std::max(width, static_cast<int>(strlen(s->name)));
    msg_print("Compilation stage times:");
    for (const stage_record *s : bs.stages) {
        msg_print("%-*s%9.2f", width, s->name, s->ms / 1000.0);
    }
    msg_print("%-*s%9.2f secs", width, "TOTAL", static_cast<double>(now_ms() - bs.start_ms) / 1000.0);
}

// ---------------------------------------------------------------------------
// sources
// ---------------------------------------------------------------------------

void compile_source(const char *name)
{
    char *base = object_file_name(name, "");
    const char *source = name;
    bool usb = has_extension(name, ".usb");
    if (usb) {
        if (!compile_usb(name, bs.temp_usb_c)) {
            free(base);
            return;
        }
        source = bs.temp_usb_c;
    }
    if (usb || opts.asmlist || phase_listing(source, base)) {
        if (phase_preprocess(source, base) && !settings.pre && !opts.scandep)
            phase_parse(base);
    }
    free(base);
}

static void assemble_source(const char *name)
{
    if (opts.asm_only || opts.scandep)
        return;
    char *base = object_file_name(name, "");
    const char *input = name;
    bool ok = true;
    bool preprocessed = opts.preprocess_asm || settings.pre;
    if (preprocessed) {
        ok = phase_preprocess(name, base);
        input = bs.temp_passed;
    }
    if (ok && !settings.pre)
        phase_assemble(base, input, true, preprocessed);
    free(base);
}

static void compile_sources()
{
    bool show = !opts.quiet && !settings.ide_format && bs.sources.size() > 1;
    for (const std::string &source : bs.sources) {
        const char *name = source.c_str();
        if (show)
            msg_print("%s", name);
        if (is_asm_source(name))
            assemble_source(name);
        else
            compile_source(name);
    }
}

// ---------------------------------------------------------------------------
// code generation with the printf pre-pass
// ---------------------------------------------------------------------------

static std::vector<std::string> codegen_inputs()
{
    std::vector<std::string> in = bs.intermediates;
    in.insert(in.end(), bs.ilibraries.begin(), bs.ilibraries.end());
    return in;
}

// Reads the printf feature list of the pre-pass: one function per line and
// its feature bits. Returns the mask.
static uint32_t read_printf_features(FILE *f)
{
    uint32_t mask = 0;
    std::string line;
    while (os_read_line(f, line)) {
        char *copy = xstrdup(line.c_str());
        char *save = nullptr;
        char *name = strtok_r(copy, " \t\n", &save);
        char *bits = name ? strtok_r(nullptr, " \t\n", &save) : nullptr;
        if (name) {
            os_str_upper(name);
            bs.defines.push_back(str_printf("-D%s", name[0] == '_' ? name + 1 : name));
        }
        if (bits)
            mask |= static_cast<uint32_t>(strtoul(bits, nullptr, 10));
        free(copy);
    }
    return mask;
}

// The code generator lists the printf features the program uses; the C
// library's printf is then compiled with just those. False when the real
// code generation must not run.
static bool printf_prepass()
{
    bool ok = phase_codegen(bs.temp_passed, codegen_inputs(), CG_PREPASS);
    if (!ok)
        return false;
    // Under --noexec nothing wrote the list: it is taken as empty.
    if (opts.noexec || settings.getoption)
        return true;
    FILE *f = fopen(bs.temp_passed, "r");
    if (!f) {
        msg_report(141, "temp", bs.temp_passed);
        return false;
    }
    uint32_t mask = read_printf_features(f);
    fclose(f);
    if (!mask)
        return true;
    for (const auto &row : printf_features)
        if (mask & row.bit)
            bs.defines.push_back(str_printf("-D%s", row.macro));
    bs.library_source = install_lookup(INST_LIB, "doprnt.c", "C library source");
    classify_input(bs.library_source);
    compile_source(bs.library_source);
    return !build_failed();
}

// ---------------------------------------------------------------------------
// the program in page 0
// ---------------------------------------------------------------------------
// A program whose code lies wholly in page 0 needs no page selection: the
// code generator's one-page form writes fcall as call, ljmp as goto and
// drops the page set back after a table's dispatcher. It cannot see the
// start-up code, the assembly modules or the link's ranges, so it may take
// the form only where this run links the program, and the link is checked.
// The start-up code's jump to main then selects no page either: a link
// with code past page 0 is made again with the paged jump, and a program
// made in the one-page form (it defines __page0code) made again in the
// paged form first. On a chip of one page nothing changes.
static bool links_here()
{
    return !opts.asm_only && !opts.compile_only && !opts.scandep && !(opts.output & (OUT_LIB | OUT_LPP));
}

static uint32_t code_page_words()
{
    return chip_selected->architecture == ARCH_BASELINE ? 0x200 : 0x800;
}

static bool page0_allowed()
{
    return links_here() && chip_selected &&
           (chip_selected->architecture == ARCH_BASELINE || chip_selected->architecture == ARCH_MIDRANGE) &&
           chip_selected->rom_size > code_page_words();
}

// The 12-bit cores' reset vector is the last word of program memory, run
// once at reset (with the page bits 0) before the jump to page 0.
static bool page0_broken()
{
    if (!symt_exists("__page0code") && !startup_page0())
        return false;
    const char *top_vector = chip_selected->architecture == ARCH_BASELINE ? "reset_vec" : "";
    return !map_code_below(bs.map_file, code_page_words(), top_vector);
}

static void make_code(codegen_run kind)
{
    char *base = output_file_name("");
    if (phase_codegen(base, codegen_inputs(), kind) && !(opts.output & OUT_LPP) &&
        (!opts.asm_only || (opts.opt & 0xFF)))
        phase_assemble(base, bs.temp_passed, false);
    free(base);
}

static void generate_code()
{
    if (build_failed() || settings.pre || opts.scandep || bs.intermediates.empty())
        return;
    if (settings.pass1)
        return;
    bs.main_from_startup = links_here() && !(opts.runtime & RT_NOSTARTUP);
    if (!(opts.runtime & RT_CLIB) || printf_prepass())
        make_code(page0_allowed() ? CG_PAGE0 : CG_PROGRAM);
    char *own = output_file_name("obj");
    bs.objects.insert(bs.objects.begin(), own);
    free(own);
}

// ---------------------------------------------------------------------------
// link and output conversion
// ---------------------------------------------------------------------------

static void choose_map_name()
{
    if (settings.map_requested && settings.map_name) {
        bs.map_file = xstrdup(settings.map_name);
    } else if (settings.map_requested) {
        bs.map_file = output_file_name("map");
    } else {
        char *name = replace_extension(bs.output_name ? bs.output_name : "l", "map");
        bs.temp_map = run_file(name);
        free(name);
        bs.map_file = xstrdup(bs.temp_map);
    }
}

// Every set bit of `mask` in opts.output, lowest first.
template <typename Fn> static void for_each_output_bit(uint32_t mask, Fn fn)
{
    for (uint32_t bit = 1; bit; bit <<= 1)
        if (opts.output & mask & bit)
            fn(bit);
}

// The HEX file, then each debug file and each other format; a phase that
// fails ends the conversion (the next would read what it failed to write).
static bool convert_outputs()
{
    char *hex = output_file_name("hex");
    bool ok = phase_hex_output(hex, OUT_INTEL);
    for_each_output_bit(0xFFC00, [&](uint32_t bit) { ok = ok && phase_debug_convert(hex, bs.symbol_file, bit); });
    for_each_output_bit(0x8003FE, [&](uint32_t bit) {
        char *out = output_file_name(output_extension(bit));
        ok = ok && phase_hex_output(out, bit);
        free(out);
    });
    free(hex);
    return ok;
}

static void link_and_convert()
{
    bs.symbol_file = settings.symbol_file ? xstrdup(settings.symbol_file) : output_file_name("sym");
    if (opts.ide == IDE_TARNEL) {
        set_formats("Error #%n: %f; %l: %s", "Warning #%n: %f; %l: %s", "Advisory #%n: %f; %l: %s");
    }
    choose_map_name();
    startup_set_page0(page0_allowed() && !(opts.runtime & RT_NOSTARTUP));
    bool linked = phase_link();
    if (linked && page0_broken()) {
        bool remake = symt_exists("__page0code");
        // the links start afresh: no symbols, no stage
        symt_free();
        placement_reset();
        startup_set_page0(false);
        if (remake)
            make_code(CG_PAGED_AGAIN);
        linked = !build_failed() && phase_link();
    }
    bool converted = linked && convert_outputs();
    if (bs.sources.size() == 1 && bs.classified == 1 && bs.objects.size() == 1) {
        delete_temp(bs.objects[0].c_str());
        // The object names its listing's record form, from which the link
        // wrote the listing: the two go together (a kept object keeps it
        // for the links to come).
        if (opts.asmlist) {
            char *records = replace_extension(bs.objects[0].c_str(), "rlf");
            delete_temp(records);
            free(records);
        }
    }
    delete_temp(link_object());
    if (settings.getoption || !converted)
        return;
    // A map no linker wrote (--noexec, linker switched off) is skipped there.
    print_map_summary(bs.map_file, opts.summary & SUMMARY_FILE);
    if (settings.cross_reference && settings.cr_listing) {
        phase_cross_reference();
        delete_temp(cross_reference_file());
    }
}

// ---------------------------------------------------------------------------
// start-up and the main sequence
// ---------------------------------------------------------------------------

// "-16F877A" stands for "--chip=16F877A"; true when one was rewritten.
static bool rewrite_old_chip_arguments(int argc, char **argv)
{
    bool rewritten = false;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1] >= '0' && argv[i][1] <= '9') {
            argv[i] = xasprintf_whole("--chip=%s", argv[i] + 1);
            rewritten = true;
        }
    }
    return rewritten;
}

static void start_up(int argc, char **argv)
{
    bs.start_ms = now_ms();
    settings.old_chip_syntax = rewrite_old_chip_arguments(argc, argv);
    settings.formats[0] = "%f: %l: (%n) %s (error)";
    settings.formats[1] = "%f: %l: (%n) %s (warning)";
    settings.formats[2] = "%f: %l: (%n) %s (advisory)";
    bs.command_line.assign(argv, argv + argc);
    snprintf(bs.version, sizeof bs.version, "%d.%02dPL%d", 9, 60, 5);
    options_set_defaults();
    msg_set_tool_name("zeph");
    msg_set_output_hook(message_to_stderr);
    msg_set_error_limit(20);
}

// Steps after option processing up to the per-source work.
static void settle_options()
{
    bs.defines.push_back(bs.include_arg);
    if (opts.echo) {
        msg_print("Command line:");
        for (const std::string &arg : bs.command_line)
            msg_print("%s", arg.c_str());
    }
    os_keep_temp_files(opts.nodel);
    if (opts.flt & FLT_DOUBLE)
        opts.flt = opts.dbl;
    if (!bs.output_dir)
        bs.output_dir = os_path_absolute(".");
    if (!bs.object_dir)
        bs.object_dir = xstrdup(bs.output_dir);
    if (opts.ide == IDE_TARNEL)
        set_formats("Error #%n: %f; %l: %s (col %c)", "Warning #%n: %f; %l: %s (col %c)",
                    "Advisory #%n: %f; %l: %s (col %c)");
    if (settings.setoption && settings.getoption)
        msg_report(895);
    if (static_cast<int32_t>(opts.warn) != 0)
        bs.warn_arg = xasprintf_whole("-W%d", static_cast<int32_t>(opts.warn));
    read_osc_calibration();
    if (const char *macro = memory_model_finish(chip_selected, opts.debugger, opts.runtime))
        bs.defines.push_back(macro);
    if (!opts.asm_only && !opts.compile_only && !opts.scandep) {
        if (range_space_free_size(memory_data_space) == 0)
            msg_report(896);
        if (range_space_free_size(memory_code_space) == 0)
            msg_report(897);
    }
}

// The programs the driver runs read an input more than once (the listing
// and the preprocessor a source, the object scan and the linker an
// object): a folder, a device or a pipe among them is refused first.
static void classify_inputs()
{
    for (const std::string &arg : bs.file_args)
        if (os_file_exists(arg.c_str()) && !os_is_plain_file(arg.c_str()))
            msg_report(1910, "input", arg.c_str());
    for (const std::string &arg : bs.file_args)
        classify_input(arg.c_str());
    if (bs.classified == 0 && !settings.setoption)
        msg_report(939);
    if (settings.old_chip_syntax) {
        msg_report(1207);
        msg_report(1208);
    }
    if (opts.ident_length < 31)
        opts.ident_length = 31;
}

static void name_output()
{
    if (bs.output_name)
        return;
    for (const std::vector<std::string> *v : {&bs.sources, &bs.intermediates, &bs.objects, &bs.hexfiles})
        if (!v->empty()) {
            set_output_name(os_path_basename(v->front().c_str()));
            return;
        }
    msg_report(836);
}

// The files named after the output that this run writes must not be any of
// its input files: "zeph main.c main.hex" would write the program over the
// HEX file it is to merge, "zeph -C main.c main.obj" the object over the
// object given; nor may a source's own product: "zeph a.c a.plover" would
// have the parser write over a.plover. Checked before any program runs; the
// file arguments are dropped afterwards.
static void refuse_outputs_over_inputs()
{
    std::vector<char *> outputs;
    // Each source's own product: the parser's intermediate file, the
    // assembler's object.
    for (size_t i = 0; !settings.pre && !opts.scandep && i < bs.sources.size(); i++) {
        const char *src = bs.sources[i].c_str();
        if (!is_asm_source(src))
            outputs.push_back(object_file_name(src, "plover"));
        else if (!opts.asm_only)
            outputs.push_back(object_file_name(src, "obj"));
    }
    bool generates =
        !settings.pre && !opts.scandep && !settings.pass1 && !bs.intermediates.empty() && !(opts.output & OUT_LPP);
    // The program's own object (its assembly under -S).
    if (generates)
        outputs.push_back(output_file_name(opts.asm_only ? "as" : "obj"));
    // Two of these of one name ("src/util.c" and "lib/util.c", or "main.as"
    // beside the program's own main.obj): the later would be written over
    // the earlier and the program would lose a module.
    std::set<std::string> products;
    for (const char *p : outputs)
        if (!products.insert(p).second) {
            msg_report(1489, p);
            break;
        }
    if (generates)
        outputs.push_back(output_file_name("sdb"));
    if (!opts.asm_only && !opts.compile_only && !opts.scandep && !(opts.output & (OUT_LIB | OUT_LPP))) {
        outputs.push_back(settings.symbol_file ? xstrdup(settings.symbol_file) : output_file_name("sym"));
        if (settings.map_requested && !settings.map_name)
            outputs.push_back(output_file_name("map"));
        outputs.push_back(output_file_name("hex"));
        outputs.push_back(output_file_name("hxl"));
        for_each_output_bit(0x8003FE, [&](uint32_t bit) { outputs.push_back(output_file_name(output_extension(bit))); });
    }
    // A file argument an @file dropped is guarded as well: it was most
    // likely meant as an input.
    std::vector<std::string> inputs = bs.file_args;
    for (const std::string &a : option_dropped_arguments())
        if (!a.empty() && a[0] != '-')
            inputs.push_back(a);
    for (char *out : outputs) {
        for (size_t i = 0; bs.output_name && i < inputs.size(); i++) {
            const char *in = inputs[i].c_str();
            if (strcmp(in, out) == 0 || os_same_file(in, out)) {
                msg_report(1470, out);
                break;
            }
        }
        free(out);
    }
    bs.file_args.clear();
}

void publish_on_success(char *from, char *to)
{
    bs.published.push_back({from, to});
    free(from);
    free(to);
}

// Moves the run's own files that are products into place; one never
// written (--noexec) is passed over.
static void publish_products()
{
    for (const published_file &p : bs.published) {
        const char *from = p.from.c_str(), *to = p.to.c_str();
        if (os_file_exists(from) && os_move_file(from, to) != 0) {
            msg_report(1521, "runtime startup", to);
            tool_exit(1);
        }
    }
}

static int finish()
{
    if (!build_failed())
        publish_products();
    if (opts.time)
        print_stage_times();
    return build_failed() ? 1 : 0;
}

// Without arguments: at a terminal the usage message ends the run, else the
// arguments are read from standard input. False when the run ends here.
static bool no_arguments_prompt(int argc)
{
    if (argc != 1)
        return true;
    print_banner();
    if (os_isatty(stdin)) {
        msg_report(880, "ZEPH");
        return false;
    }
    puts("Enter ZEPH --HELP for help");
    fflush(stdout);
    return true;
}

// The banner (unless -Q), and from here on standard error goes to the -E
// file or standard output. --cr starts its cross-reference file empty: the
// parser of each source adds to it.
static void outputs_begin()
{
    if (settings.cross_reference)
        if (FILE *f = fopen(cross_reference_file(), "w+"))
            fclose(f);
    print_banner();
    sys_join_stderr(settings.error_file ? settings.error_file : stdout);
    if (settings.ide_format)
        sys_line_buffering();
}

int build_main(int argc, char **argv)
{
    start_up(argc, argv);
    if (!no_arguments_prompt(argc))
        return build_failed() ? 1 : 0;
    // The start-up action inside the table creates the build state.
    if (parse_options(driver_options, argc, argv, add_file_argument, "ZEPH"))
        return 0;
    settle_options();
    classify_inputs();
    name_output();
    refuse_outputs_over_inputs();
    outputs_begin();
    if (build_failed())
        return finish();

    // Each source through its own phases, in command-line order.
    compile_sources();
    if (opts.output & OUT_LPP) {
        phase_library(true);
        return finish();
    }
    // The objects and libraries given tell the code generator what lies
    // outside the C sources.
    obj_scan();
    generate_code();
    if (chip_selected)
        define_psect_catalogue(chip_selected);
    // From here on the program is whole: link, convert, summarise.
    if (!build_failed() && links_here())
        link_and_convert();
    if (opts.output & OUT_LIB)
        phase_library(false);
    return finish();
}

// Whether a program of this run made or changed the plain file at the
// output's name. A folder, a device, a FIFO or a symbolic link there is the
// user's, as is a file no program touched.
static bool written_by_run(const written_output &w)
{
    os_path_state now = os_path_state_of(w.path.c_str());
    return now.plain && !os_path_state_same(now, w.before);
}

// A failed run leaves none of the outputs its programs were run to write:
// a HEX file beside a failing exit would pass for up to date with make.
static void remove_written()
{
    for (const written_output &w : bs.written) {
        const char *path = w.path.c_str();
        if (!written_by_run(w))
            continue;
        if (settings.verbose)
            msg_print("del %s", path);
        remove(path);
    }
}

int build_cleanup(int status)
{
    if (status == 0 && build_failed())
        status = 1;
    if (!bs.created)
        return status;
    if (status != 0)
        remove_written();
    for (char *t : {bs.temp_passed, bs.temp_usb_c, bs.temp_strings})
        delete_temp(t);
    delete_temp(bs.temp_map);
    return status;
}
