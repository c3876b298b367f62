// osprey, the assembler: the order of the run, the assembler's state and
// the chip (the command line: options.cpp).
#include "osprey.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>

asm_state as;

// The object file is being written: it goes when the run fails.
static bool output_started;

// An unfinished object goes; a device or other special file named as the
// output is never removed.
static void output_remove()
{
    std::error_code error;
    if (!opts.output.empty() && std::filesystem::is_regular_file(opts.output, error))
        os_remove_file(opts.output.c_str());
}

void tool_exit(int)
{
    if (output_started)
        output_remove();
}

asm_symbol &asm_sym(const std::string &name)
{
    auto it = as.symbols.find(name);
    if (it != as.symbols.end())
        return it->second;
    as.symbol_order.push_back(name);
    asm_symbol &s = as.symbols[name];
    s.name = name;
    return s;
}

asm_symbol *asm_find(const std::string &name)
{
    auto it = as.symbols.find(name);
    return it == as.symbols.end() ? nullptr : &it->second;
}

int asm_psect_index(const std::string &name)
{
    for (size_t i = 0; i < as.psects.size(); i++)
        if (as.psects[i].name == name)
            return static_cast<int>(i);
    return -1;
}

long asm_here() { return as.current >= 0 ? as.psects[as.current].loc : 0; }

// ---------------------------------------------------------------------------
// the chip
// ---------------------------------------------------------------------------
static bool chip_from_command_line;

// The chip database the run reads: the one named, else the installation's
// (empty when there is none).
static std::string chip_database_path()
{
    std::string path = opts.database;
    if (path.empty()) {
        char *p = install_path(INST_DAT, "zeph.ini");
        if (p)
            path = p;
        free(p);
    }
    return path;
}

// Reads the chip's ARCH and ROMSIZE from the chip database.
static bool chip_lookup(const std::string &name, int *family, unsigned long *rom)
{
    std::string path = chip_database_path();
    FILE *f = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string want = name;
    if (want.size() > 3 && strncasecmp(want.c_str(), "PIC", 3) == 0)
        want = want.substr(3);
    std::string line;
    bool in = false, found = false;
    *family = 0;
    while (os_read_line(f, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#')
            continue;
        if (line[i] == '[') {
            size_t e = line.find(']', i);
            in = strcasecmp(line.substr(i + 1, e - i - 1).c_str(), want.c_str()) == 0;
            found |= in;
            continue;
        }
        if (!in)
            continue;
        size_t eq = line.find('=', i);
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(i, eq - i), value = line.substr(eq + 1);
        while (!key.empty() && isspace(static_cast<unsigned char>(key.back())))
            key.pop_back();
        value = value.substr(0, value.find_first_of(" \t"));
        if (strcasecmp(key.c_str(), "ARCH") == 0)
            *family = strcasecmp(value.c_str(), "PIC12") == 0 ? FAM_BASELINE
                      : strcasecmp(value.c_str(), "PIC14") == 0 ? FAM_MIDRANGE
                      : strcasecmp(value.c_str(), "PIC16") == 0 ? FAM_HIGHEND : 0;
        else if (strcasecmp(key.c_str(), "ROMSIZE") == 0)
            *rom = strtoul(value.c_str(), nullptr, 16);
    }
    fclose(f);
    return found;
}

static void chip_select(const std::string &name)
{
    int family = 0;
    unsigned long rom = 0;
    if (!chip_lookup(name, &family, &rom)) {
        msg_report(1414, name.c_str());
        return;
    }
    if (family != FAM_BASELINE && family != FAM_MIDRANGE && family != FAM_HIGHEND) {
        msg_report(1430, name.c_str());
        return;
    }
    as.chip = name;
    as.family = family;
    if (rom)
        as.rom_words = rom;
    if (opts.rom_override > 0)
        as.rom_words = static_cast<unsigned long>(opts.rom_override);
}

void asm_processor(const std::string &name)
{
    if (!chip_from_command_line && as.chip.empty())
        chip_select(name);
}

// ---------------------------------------------------------------------------
// main
// ---------------------------------------------------------------------------
// The chip the command line names, else only the program size it gives; a
// processor directive selects it otherwise.
static void chip_from_options()
{
    if (!opts.chip.empty()) {
        chip_from_command_line = true;
        chip_select(opts.chip);
    } else if (opts.rom_override > 0) {
        as.rom_words = static_cast<unsigned long>(opts.rom_override);
    }
}

// The object, or nothing when the run failed; an unfinished one goes.
static bool write_object()
{
    if (msg_exit_status() != 0)
        return false;
    output_started = true;
    if (!emit_write_object(opts.output.c_str())) {
        output_remove();
        return false;
    }
    output_started = false;
    return true;
}

int main(int argc, char **argv)
{
    msg_set_tool_name("assembler");
    char **args = getargs_command(&argc, argv, msg_tool_name(), GETARGS_LINE_OR_INPUT);
    options_parse(argc, args);               // the source, the outputs, the chip named
    if (!options_check_outputs(chip_database_path()))
        return 1;                            // no output over an input or another output
    if (opts.assembly_out)                   // -a: the assembly text, not an object
        return options_copy_source();
    chip_from_options();                     // before pass 1 sizes the first line
    source_assemble_file(opts.source, opts.listing.empty() ? nullptr : opts.listing.c_str());
    if (!write_object())                     // two passes done, the records at the end
        return 1;
    return msg_exit_status();
}
