// osprey, the assembler: the order of the run, the assembler's state and
// the chip (the command line: options.cpp).
#include "osprey.h"

#include "chip.h"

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

// The chip's core (ARCH), program size (ROMSIZE) and data banks (BANKS)
// from the chip database,
// through the chip library's lookup of a chip's keys. A name may carry the
// "PIC" of a processor directive.
static bool chip_lookup(const std::string &name, int *family, unsigned long *rom, unsigned *banks)
{
    std::string path = chip_database_path();
    std::string want = name;
    if (want.size() > 3 && strncasecmp(want.c_str(), "PIC", 3) == 0)
        want = want.substr(3);
    chip_record *chip = path.empty() ? nullptr : chipinfo_lookup_keys(path.c_str(), want.c_str());
    if (!chip)
        return false;
    *family = 0;
    if (const char *arch = chip_key_value(chip, "ARCH"))
        for (int f : {FAM_BASELINE, FAM_MIDRANGE, FAM_HIGHEND})
            if (strcasecmp(arch, arch_name(static_cast<uint32_t>(f))) == 0)
                *family = f;
    uint32_t size;
    const char *romsize = chip_key_value(chip, "ROMSIZE");
    if (romsize && parse_hex_value(romsize, &size))
        *rom = size;
    const char *bank_count = chip_key_value(chip, "BANKS");
    if (bank_count && *bank_count >= '1' && *bank_count <= '8' && bank_count[1] == 0)
        *banks = static_cast<unsigned>(*bank_count - '0');
    chip_record_free(chip);
    return true;
}

static void chip_select(const std::string &name)
{
    int family = 0;
    unsigned long rom = 0;
    unsigned banks = 0;
    if (!chip_lookup(name, &family, &rom, &banks)) {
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
    if (banks)
        as.banks = banks;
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
    source_assemble_file(opts.source);
    if (!write_object())                     // two passes done, the records at the end
        return 1;
    return msg_exit_status();
}
