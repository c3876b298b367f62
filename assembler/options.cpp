// osprey's command line: the options, the source and the outputs, checked
// before anything is written.
//
//   osprey [options] file.as
//     --chip=NAME   the target chip (its family and program size come from
//                   the chip database)
//     -C<file>      the chip database to use
//     -R<hex>       program memory size in words, overriding the database
//     -o<file>      the object file (default: the source's base name + .obj)
//     -o            optimise (accepted; the code is assembled as written)
//     -a            with -o<file>, write the assembly text instead of an object
//     -l<file>      write a listing (and beside it, as <file> with the
//                   extension .rlf, the listing in record form from which
//                   the final link writes it with linked addresses)
//     -x            leave local symbols out of the object
//     -P            the source is the preprocessor's output: line markers
//                   give the original files and lines, and lines have lost
//                   their leading blanks (labels: see source.cpp)
//     -I<dir>       a folder `include` looks for files in (after the
//                   including file's own folder for a quoted name); the
//                   driver's -I alone names none
//     -v            the source is hand-written (the driver marks the user's
//                   sources so): an omitted destination is warned of at the
//                   default level (1418), not only at level -1 (1434) as in
//                   generated code
//     -icd -no_bankop -ver=...   accepted for the driver's command line:
//                   they change nothing here
//     -E1 -W<n> --edf= --msgdisable= --emax= --ver   the common options
#include "osprey.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>

asm_options opts;

// Options the driver passes that change nothing here.
static bool option_ignored(const char *a)
{
    return strcmp(a, "-o") == 0 || strncmp(a, "-ver=", 5) == 0 || strcmp(a, "-icd") == 0 ||
           strcmp(a, "-I") == 0 || strcmp(a, "-no_bankop") == 0;
}

static void option_one(const char *a)
{
    if (msg_std_option(a))
        return;
    if (strncasecmp(a, "--chip=", 7) == 0)
        opts.chip = a + 7;
    else if (strncmp(a, "-C", 2) == 0 && a[2])
        opts.database = a + 2;
    else if (strncmp(a, "-R", 2) == 0 && a[2])
        opts.rom_override = strtol(a + 2, nullptr, 16);
    else if (option_ignored(a))
        return;
    else if (strncmp(a, "-I", 2) == 0)
        opts.include_dirs.push_back(a + 2);
    else if (strcmp(a, "-v") == 0)
        opts.hand_written = true;
    else if (strncmp(a, "-o", 2) == 0)
        opts.output = a + 2;
    else if (strcmp(a, "-a") == 0)
        opts.assembly_out = true;
    else if (strncmp(a, "-l", 2) == 0)
        opts.listing = a + 2;
    else if (strcmp(a, "-x") == 0)
        as.strip_locals = true;
    else if (strcmp(a, "-P") == 0)
        opts.preprocessed = true;
    else if (strncmp(a, "-E", 2) == 0)
        msg_set_format_mode(a[2] ? atoi(a + 2) : 1);
    else if (strncmp(a, "-W", 2) == 0)
        msg_set_warning_level(atoi(a + 2));
    else if (a[0] == '-')
        msg_report(1431, a);
    else if (opts.source)
        msg_report(1400);
    else
        opts.source = a;
}

static std::string default_output(const char *source)
{
    std::string base = os_path_basename(source);
    size_t dot = base.rfind('.');
    return (dot == std::string::npos ? base : base.substr(0, dot)) + ".obj";
}

// The listing in record form: the listing's name with the extension .rlf
// (one more extension when the listing has that one already).
static std::string records_name(const std::string &listing)
{
    size_t slash = listing.find_last_of("/\\");
    size_t dot = listing.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? listing.substr(0, dot)
                                                                                              : listing;
    std::string name = stem + ".rlf";
    return name == listing ? listing + ".rlf" : name;
}

void options_parse(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        option_one(argv[i]);
    if (!opts.source)
        msg_report(1400);
    if (opts.output.empty())
        opts.output = default_output(opts.source);
    if (!opts.listing.empty())
        opts.listing_records = records_name(opts.listing);
}

bool options_check_outputs(const std::string &database)
{
    // No output goes over a file the run reads: the source (the listing is
    // written while the source is still to be read again) or the chip
    // database, whatever the spelling of the names or links between them.
    for (const std::string &out : {opts.output, opts.listing, opts.listing_records}) {
        if (out.empty())
            continue;
        if (os_same_file(opts.source, out.c_str()))
            msg_report(1432, out.c_str());
        if (!database.empty() && os_same_file(database.c_str(), out.c_str()))
            msg_report(1470, out.c_str());
    }
    // The object names both listing files in one record.
    if (opts.listing.size() + opts.listing_records.size() + 2 > OBJ_MAX_BODY) {
        msg_report(1862, opts.listing.c_str(), static_cast<int>(OBJ_MAX_BODY - 2));
        return false;
    }
    // The object would be written over a listing; a device takes both.
    std::error_code error;
    for (const std::string &listing : {opts.listing, opts.listing_records})
        if (!listing.empty() && (listing == opts.output || os_same_file(listing.c_str(), opts.output.c_str())) &&
            !(std::filesystem::exists(listing, error) && !std::filesystem::is_regular_file(listing, error))) {
            errno = EEXIST;
            msg_report(1433, listing.c_str());
            return false;
        }
    return true;
}

int options_copy_source()
{
    FILE *in = fopen(opts.source, "rb");
    FILE *out = in ? fopen(opts.output.c_str(), "wb") : nullptr;
    bool ok = in && out;
    char buf[8192];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0)
        ok = fwrite(buf, 1, n, out) == n;
    if (in)
        fclose(in);
    if (out && fclose(out) != 0)
        ok = false;
    if (!ok)
        msg_report(1415, opts.output.c_str());
    return msg_exit_status();
}
