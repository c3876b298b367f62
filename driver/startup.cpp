// The body of the generated run-time start-up file.
//
// The start-up code is assembler source written for each link stage,
// shaped to the chip, the --runtime options and the program: it declares
// the psects of the run-time model, holds the reset vector (and the jump
// over the interrupt entry), copies initialised data from its ROM image
// into RAM, clears the uninitialised data, calibrates the oscillator and
// jumps to main, or runs into it where the link can place main right after
// it in page 0 (a final file written again once the link showed main fits
// there). The prelink file sees an empty symbol table, so all psect
// sizes are 0 and it initialises nothing; the final file uses the sizes the
// prelink's symbol file gives, choosing for each bank a run of clrf
// instructions, a loop in place or a call of the clear routine. The objects
// the program stores before it reads them lie at the end of their psect,
// uncleared (the code generator finds them and counts their bytes):
// clearing the rest never takes more words or cycles than clearing them
// all would.
//
// Bank bits are tracked while writing, so that each bank selection writes
// only the bits that change.
#include "zeph.h"
#include "clearways.h"

#include <algorithm>
#include <cstring>
#include <string>

// Bank bits 5 and 6 and the indirect bank bit 7, as last written.
static bool bank_bit5;
static bool bank_bit6;
static bool indirect_bit;
// High-end chips: the bank of the last movlr, -1 when none.
static int last_bank = -1;
// The clear routine is written once per file.
static bool clear_routine_written;
// The program's code is to lie in page 0 (the link is checked).
static bool page0_code;
// The start-up code ends without a jump: main is placed right after it.
static bool falls_into_main;
// The words the start-up code put into end_init, and those of its jump to
// main among them.
static uint32_t end_init_words;
static uint32_t jump_words;

void startup_set_page0(bool on) { page0_code = on; }

bool startup_page0() { return page0_code; }

void startup_set_fall_into_main(bool on) { falls_into_main = on; }

bool startup_falls_into_main() { return falls_into_main; }

static uint32_t arch() { return chip_selected->architecture; }
static bool baseline() { return arch() == ARCH_BASELINE; }
static bool midrange() { return arch() == ARCH_MIDRANGE; }
static bool highend() { return arch() == ARCH_HIGHEND; }
static const char *bank_register() { return baseline() ? "FSR" : "STATUS"; }
// How far a bank number is shifted to give its base address.
static unsigned bank_shift() { return baseline() ? 5 : midrange() ? 7 : 8; }

static void bank_state_reset()
{
    bank_bit5 = bank_bit6 = indirect_bit = false;
    last_bank = -1;
}

static bool any_bank_flag() { return bank_bit5 || bank_bit6 || indirect_bit; }

// On the 12-bit cores FSR's bank bits select the bank of direct accesses:
// once a loop has left an address in FSR, the bank selected is that
// address's (only the bits the chip has).
static void baseline_fsr_holds(uint32_t address)
{
    bank_bit5 = chip_selected->banks > 1 && (address & 0x20);
    bank_bit6 = chip_selected->banks > 2 && (address & 0x40);
}

// Writes the bit changes that select `bank` (0-3; high-end: any bank).
static void select_bank(FILE *f, int bank)
{
    if (highend()) {
        if (strcmp(chip_selected->name, "17C42") != 0 && bank != last_bank)
            fprintf(f, "\tmovlr\t%d\t\t;select bank %d\n", bank, bank);
        last_bank = bank;
        return;
    }
    if (bank < 0 || bank > 3)
        return;
    bool want5 = bank & 1, want6 = bank & 2;
    if (want5 != bank_bit5)
        fprintf(f, "\t%s\t%s,5\t\t;select bank %d\n", want5 ? "bsf" : "bcf", bank_register(), bank);
    if (want6 != bank_bit6)
        fprintf(f, "\t%s\t%s,6\t\t;select bank %d\n", want6 ? "bsf" : "bcf", bank_register(), bank);
    bank_bit5 = want5;
    bank_bit6 = want6;
}

// Selects the indirect bank of banks 2/3 (`high`) or 0/1.
static void select_indirect(FILE *f, bool high)
{
    if (high && !indirect_bit)
        fprintf(f, "\tbsf\t%s,7\t\t;select indirect bank 2/3\n", bank_register());
    else if (!high && indirect_bit)
        fprintf(f, "\tbcf\t%s,7\t\t;select indirect bank 0/1\n", bank_register());
    indirect_bit = high;
}

// ---------------------------------------------------------------------------
// declarations
// ---------------------------------------------------------------------------

static void psect(FILE *f, const char *name, const char *attributes)
{
    fprintf(f, "\tpsect\t%s,%s\n", name, attributes);
}

// "<stem><i>" for i in [from, to], in class BANK<i> (or the given class)
// with the given attributes after the class.
static void bank_psects(FILE *f, const char *stem, int from, int to, const char *after)
{
    for (int i = from; i <= to; i++)
        fprintf(f, "\tpsect\t%s%d,class=BANK%d,%s\n", stem, i, i, after);
}

// Psects of the given stem numbered from..to, all with one attribute text.
static void numbered_psects(FILE *f, const char *stem, int from, int to, const char *attributes)
{
    for (int i = from; i <= to; i++)
        fprintf(f, "\tpsect\t%s%d,%s\n", stem, i, attributes);
}

static void names_psects(FILE *f, std::initializer_list<const char *> names, const char *attributes)
{
    for (const char *n : names)
        psect(f, n, attributes);
}

static const char *const CODE2 = "class=CODE,delta=2";
static const char *const ENTRY2 = "class=ENTRY,delta=2";

// Step 2: what every architecture declares.
static void write_common_declarations(FILE *f)
{
    fprintf(f, "\tglobal\t_main,start,_exit,reset_vec\n");
    fprintf(f, "\tfnroot\t_main\n");
    psect(f, "config", "class=CONFIG,delta=2");
    psect(f, "idloc", "class=IDLOC,delta=2");
    bank_psects(f, "rbss_", 0, 3, "space=1");
    bank_psects(f, "rdata_", 0, 3, "space=1");
    psect(f, "nvram", "class=BANK0,space=1");
    bank_psects(f, "nvram_", 1, 3, "space=1");
    bank_psects(f, "nvbit_", 0, 3, "bit,space=1");
    names_psects(f, {"temp", "struct"}, "ovrld,class=BANK0,space=1");
    psect(f, "code", CODE2);
    names_psects(f, {"rbit_0", "ptbit_0"}, "class=BANK0,bit,space=1");
    bank_psects(f, "rbit_", 1, 3, "bit,space=1");
    names_psects(f, {"pstrings", "powerup", "reset_vec"}, CODE2);
    // The high-end chips' placement names main's psect; elsewhere it is the
    // program's alone, so that its bounds are those of main's code.
    if (highend())
        psect(f, "maintext", CODE2);
    fprintf(f, "\tC\tset\t0\n\tZ\tset\t2\n\tPCL\tset\t2\n\tINDF\tset\t0\n\n");
}

// Step 3: the automatic-variable psects the RAM ranges allow.
static void write_auto_declarations(FILE *f)
{
    if (chip_has_common(chip_selected))
        fprintf(f, "\tpsect\tfnautoc,class=COMMON,space=1\n\tpsect\tcommon,class=COMMON,space=1\n");
    fprintf(f, "\tpsect\tfnauto0,class=BANK0,space=1\n");
    bank_psects(f, "fnauto", 1, chip_selected->ram_count > 3 ? 3 : chip_selected->ram_count - 1, "space=1");
}

// Step 4: the places the HEX utility fills with the checksum and serial.
static void write_checksum_serial(FILE *f)
{
    if (settings.checksum_given)
        fprintf(f, "\tPSECT\tchecksum,class=CODE,space=0\n\tGLOBAL\t__checksum0\n__checksum0:\n\n");
    if (settings.serial)
        fprintf(f, "\tPSECT\tserial,class=CODE,space=0\n\tGLOBAL\t__serial0\n__serial0:\n\n");
}

static void write_midrange_declarations(FILE *f)
{
    const chip_record *c = chip_selected;
    if (c->osccal) {
        fprintf(f, "\tOSCCAL\tequ\t0x%lX\n", static_cast<unsigned long>(c->osccal));
        fprintf(f, "\tpsect\tosccal,class=CODE,delta=2\nglobal ___osccal_val\n___osccal_val:\n");
        if (opts.runtime & RT_OSCVAL)
            fprintf(f, "\tretlw\t0x%X\t;user defined oscillator constant\n", osc_calibration);
        else
            fprintf(f, "\t;oscillator constant would be pre-programmed here\n");
    }
    fprintf(f, "\tSTATUS\tequ\t3\n\tPCLATH\tequ\t0Ah\n\n");
    psect(f, "eeprom_data", "class=EEDATA,delta=2,space=2");
    psect(f, "idata", CODE2);
    numbered_psects(f, "idata_", 0, 3, CODE2);
    names_psects(f, {"intcode", "intret", "intentry"}, CODE2);
    fprintf(f, "\tglobal\tintlevel0,intlevel1,intlevel2, intlevel3, intlevel4, intlevel5\n");
    for (int i = 0; i <= 5; i++)
        fprintf(f, "intlevel%d:\n", i);
    psect(f, "intsave", "class=BANK0,space=1");
    bank_psects(f, "intsave_", 1, 3, "space=1");
    names_psects(f, {"init", "init23", "text", "end_init", "clrtext"}, CODE2);
    numbered_psects(f, "float_text", 0, 4, "class=CODE,delta=2,size=2048");
    fprintf(f, "\tFSR\tset\t4\n");
    psect(f, "strings", "class=CODE,delta=2,size=256");
}

static void write_baseline_declarations(FILE *f)
{
    const chip_record *c = chip_selected;
    fprintf(f, "\tSTATUS\tequ\t3\n\tFSR\tequ\t4\n");
    // Without a calibration register there is nothing to name or store.
    if (c->osccal)
        fprintf(f, "OSCCAL\tequ\t0x%lX\n", static_cast<unsigned long>(c->osccal));
    fprintf(f, "\n");
    names_psects(f, {"reset_wrap", "text", "init", "init23"}, CODE2);
    names_psects(f, {"end_init", "clrtext", "jmp_tab"}, ENTRY2);
    numbered_psects(f, "float_text", 0, 4, "class=ENTRY,delta=2,size=512");
    psect(f, "idata12", ENTRY2);
    numbered_psects(f, "idata_", 0, 7, CODE2);
    bank_psects(f, "rbit_", 4, 7, "bit,space=1");
    bank_psects(f, "rbss_", 4, 7, "space=1");
    bank_psects(f, "rdata_", 4, 7, "space=1");
    bank_psects(f, "nvram_", 4, 7, "space=1");
    bank_psects(f, "nvbit_", 4, 7, "bit,space=1");
    psect(f, "strings12", "class=ENTRY,delta=2,reloc=512");
    fprintf(f, "\tpsect\treset_vec,class=CODE,delta=2\nreset_vec:\n");
    if (opts.runtime & RT_OSCVAL)
        fprintf(f, "\tmovlw 0%Xh\t;user defined oscillator calibration value\n", osc_calibration);
    else
        fprintf(f, "\t;oscillator constant would be pre-programmed here\n");
}

static void write_highend_declarations(FILE *f)
{
    fprintf(f, "\tSTATUS\tequ\t4\n\tPCLATH\tequ\t3\nTBLPTRL\tequ\t0Dh\nTBLPTRH\tequ\t0Eh\nWREG\tequ\t0Ah\n\n");
    numbered_psects(f, "idata_", 0, 3, "class=CODE,delta=1");
    names_psects(f, {"intcode", "intret", "intentry"}, CODE2);
    fprintf(f, "\tglobal\tintlevel0,intlevel1\nintlevel0\nintlevel1\n");
    names_psects(f, {"intsave", "intsave_0"}, "class=BANK0,space=1");
    bank_psects(f, "intsave_", 1, 3, "space=1");
    names_psects(f, {"init", "init23", "text", "end_init", "clrtext"}, CODE2);
    numbered_psects(f, "float_text", 0, 4, "class=CODE,delta=2,size=2048");
    psect(f, "cstrings", "class=CODE,delta=1");
    // PCLATH, TBLPTRL, TBLPTRH and WREG are equates above already, with
    // the same values; a set would redefine them.
    fprintf(f, "\tFSR\tset\t1\n\tCPUSTA\tset\t6\n\tBSR\tset\t0Fh\n\tPRODL\tset\t18h\n\tPRODH\tset\t19h\n\n");
}

// ---------------------------------------------------------------------------
// reset vector
// ---------------------------------------------------------------------------

// Words of one code page: the reach of a goto.
static uint32_t page_words() { return baseline() ? 0x200 : midrange() ? 0x800 : 0x2000; }

// A jump from the reset code to `target` within the reset code's page.
static void write_jump(FILE *f, const char *target)
{
    if (baseline())
        fprintf(f, "\tgoto\t%s & 0x1FF | (reset_wrap & not 0x1FF)\n", target);
    else if (midrange())
        fprintf(f, "\tgoto\t%s & 0x7FF | (reset_vec & not 0x7FF)\n", target);
    else
        fprintf(f, "\tmovlw\t%s & 0xFF\n\tmovwf\tPCL\n", target);
}

// Steps 6-7: the reset entry and the jump to a power-up routine or start.
static void write_reset_entry(FILE *f)
{
    const chip_record *c = chip_selected;
    if (baseline())
        fprintf(f, "\tpsect\treset_wrap\nreset_wrap:\n");
    else
        fprintf(f, "\tpsect\treset_vec\nreset_vec:\n");
    if (opts.debugger && opts.debugger != DBG_NONE)
        fprintf(f, "\tnop\t; NOP inserted due to debugger requirements\n\n");
    if (baseline()) {
        // Storing W through address 0 would write wherever FSR points.
        if (c->osccal)
            fprintf(f, "\tmovwf\t%ld\t\t;calibrate oscillator\n", static_cast<long>(c->osccal));
        // FSR's bank bits, bank 0 for what follows and for main; a chip of
        // one bank has none (they read as 1), and every use of FSR here and
        // in the program loads it first (a power-up routine of the
        // program's own finds it clear still)
        if (c->banks > 1 || symt_psect_size("powerup"))
            fprintf(f, "\tclrf FSR\n");
    }
    bool interrupts = symt_psect_size("intentry") != 0;
    if (symt_psect_size("powerup")) {
        fprintf(f, "\tglobal powerup\n\n; Power-up routine detected. Jumping to powerup - assumes powerup will "
                   "jump back to start\n");
        if (!baseline())
            fprintf(f, "\tmovlw\tpowerup>>8\n\tmovwf\tPCLATH\n");
        write_jump(f, "powerup");
        if (midrange())
            fprintf(f, "\n");
    } else {
        fprintf(f, "\t; No powerup routine\n");
        if (!interrupts && !(opts.runtime & RT_DOWNLOAD)) {
            fprintf(f, "\t; No interrupt routine\n");
            return;
        }
        fprintf(f, "\tglobal start\n\n; jump to start\n");
        // Baseline chips have no PCLATH (address 0Ah is RAM there): their
        // goto stays in the page of reset_wrap, where init follows it.
        if (c->rom_size > page_words() && !baseline())
            fprintf(f, "\tmovlw\tstart >>8\n\tmovwf\tPCLATH\n");
        write_jump(f, "start");
        if (!highend())
            fprintf(f, "\n");
    }
    if (!interrupts)
        fprintf(f, "\t; No interrupt routine\n");
}

// Step 9: the TO and PD bits saved before anything clears them.
static void write_reset_bits(FILE *f)
{
    unsigned address = memory_resetbits_address;
    fprintf(f, "\n\t; Save the TO, PD bit states before they are cleared by clrwdt instruction\n");
    fprintf(f, "\tglobal\t___resetbits\n\tglobal\t___powerdown\n\tglobal\t___timeout\n\tdabs 1,%d,1\n", address);
    fprintf(f, "\t___resetbits\tequ\t%d\n", address);
    if (highend())
        fprintf(f, "\t___powerdown\tequ\t(___resetbits*8)+2\n\t___timeout\tequ\t(___resetbits*8)+3\n"
                   "\tmovf CPUSTA,w\n\tmovwf ___resetbits\n");
    else
        fprintf(f, "\t___powerdown\tequ\t(___resetbits*8)+3\n\t___timeout\tequ\t(___resetbits*8)+4\n"
                   "\tmovf STATUS,w\n\tmovwf ___resetbits\n");
}

// ---------------------------------------------------------------------------
// data initialisation and clearing
// ---------------------------------------------------------------------------

// Whether btemp may lend the copy loop two bytes: the code generator's
// btemp (psect btempc, which holds nothing before main) has as many bytes
// as its objects use, which may be one.
// Bytes of ROM address a copy loop keeps: a 12-bit core's image lies in
// the first 256 words of a page, which a write of PCL reaches by the low
// byte alone once the fetch has selected that page; the mid-range loop
// loads PCLATH from the high byte.
static uint32_t loop_address_bytes() { return baseline() ? 1 : 2; }

// Whether the code generator's btemp, which holds nothing before main, has
// room for the loop's bytes.
static bool btemp_lends_loop_bytes()
{
    return symt_exists("btemp") &&
           (!symt_psect_size("btempc") || symt_psect_size("btempc") >= loop_address_bytes());
}

// A copy loop (its labels end in `tag`) of the image at `image` into RAM
// from `low` up to `high`, its ROM address in `bytes` (high byte first,
// where the loop keeps one).
static void write_copy_loop(FILE *f, const std::string &tag, const std::string &image, const std::string &low,
                            const std::string &high, const std::string &bytes)
{
    const char *t = tag.c_str(), *b = bytes.c_str();
    std::string lo = loop_address_bytes() == 2 ? bytes + "+1" : bytes;
    fprintf(f, "movlw\tlow(%s)\nmovwf\tFSR\n", low.c_str());
    if (loop_address_bytes() == 2)
        fprintf(f, "movlw\thigh(%s)\nmovwf\t%s\n", image.c_str(), b);
    fprintf(f,
            "movlw\tlow(%s)\nmovwf\t%s\ncopyloop%s:\nfcall fetch%s\nmovwf\tINDF\nincf\tFSR,f\nmovf\tFSR,w\n"
            "xorlw\tlow(%s)\n%sbtfsc\tSTATUS,2\ngoto\tdone_copy%s\nincf\t%s,f\n",
            image.c_str(), lo.c_str(), t, t, high.c_str(),
            // the unimplemented high bits of a 12-bit core's FSR read as 1:
            // only the bank offset is compared (the image lies in one bank)
            baseline() ? "andlw\t1Fh\n" : "", t, lo.c_str());
    if (loop_address_bytes() == 2)
        fprintf(f, "btfsc\tSTATUS,2\nincf\t%s,f\n", b);
    fprintf(f, "goto copyloop%s\nfetch%s:\n", t, t);
    if (loop_address_bytes() == 2)
        fprintf(f, "movf\t%s,w\nmovwf\tPCLATH\n", b);
    else   // the image's page, which need not be the loop's (fcall sets the loop's back)
        fprintf(f, "pagesel\t%s\n", image.c_str());
    fprintf(f, "movf\t%s,w\nmovwf\tPC\ndone_copy%s:\n", lo.c_str(), t);
}

// The two bytes of ROM address of the copy loops: reached while FSR, on
// the 12-bit cores also the bank of direct accesses, points into any bank.
// Bytes that hold nothing yet: the cleared objects' or the frames' in
// common memory; on mid-range chips also bank 0's cleared objects, which
// each loop then selects (`in_bank0`, as on a chip without common memory,
// whose compiler's pseudo-common bytes are bank 0's). Else two bytes of
// common memory of their own (bank 0's on a mid-range chip without it).
static std::string loop_bytes(FILE *f, bool *in_bank0)
{
    bool common = chip_has_common(chip_selected) || baseline();
    *in_bank0 = !common;
    bool clear = opts.runtime & RT_CLEAR;
    uint32_t n = loop_address_bytes();
    if (btemp_lends_loop_bytes())
        return "btemp";
    if (clear && symt_psect_size("common") >= n)
        return "__Lcommon";
    if (symt_psect_size("fnautoc") >= n)
        return "__Lfnautoc";
    if (clear && midrange() && symt_psect_size("rbss_0") >= n) {
        *in_bank0 = true;
        return "__Lrbss_0";
    }
    fprintf(f, "\tpsect\t%s\ncopytemp:\tds\t%u\n\tpsect\tinit\n", common ? "copytemp,class=COMMON,space=1" : "temp",
            (unsigned)n);
    return "copytemp";
}

// Where the image of a bank's initialised objects starts, when they lie in
// several banks.
static std::string image_label(int bank)
{
    return "__Limage_" + std::to_string(bank);
}

// The initialised data spread over banks: each bank's block (psect
// rdata_<bank>) copied from its image (label __Limage_<bank>) on its own,
// byte by byte for a few bytes, else by a loop of its own.
static void write_data_init_by_bank(FILE *f)
{
    std::string t;
    bool in_bank0 = false;
    fprintf(f, "%sINDF\tset\t0\nPC\tset\t2\n", baseline() ? "" : "FSR\tset\t4\n");
    for (int bank = 0; bank < 4; bank++) {
        char block[16];
        std::string image = image_label(bank);
        const char *from = image.c_str();
        snprintf(block, sizeof block, "rdata_%d", bank);
        uint32_t n = symt_psect_size(block);
        if (!symt_exists(from) || n == 0)
            continue;
        fprintf(f, "global %s, __L%s, __H%s\n", from, block, block);
        if (n <= 10) {
            select_bank(f, bank);
            for (uint32_t k = n; k-- > 0;)
                fprintf(f, "\tfcall %s+%u\n\tmovwf (__L%s+%u) ^ 0x%X\n", from, k, block, k,
                        static_cast<unsigned>(bank) << bank_shift());
            continue;
        }
        if (t.empty()) {
            t = loop_bytes(f, &in_bank0);
            fprintf(f, "global %s\n", t.c_str());
        }
        if (in_bank0)
            select_bank(f, 0);
        if (!baseline())
            select_indirect(f, bank >= 2);
        write_copy_loop(f, std::to_string(bank), from, std::string("__L") + block, std::string("__H") + block, t);
        if (baseline())
            baseline_fsr_holds(symt_value(("__H" + std::string(block)).c_str()));
    }
}

// Step 10: copies the ROM image of the initialised data into RAM, by one
// fetch-and-store pair per byte for a few bytes, else by a loop.
static void write_data_init(FILE *f)
{
    if (!(opts.runtime & RT_INIT)) {
        fprintf(f, "\t; Driver option --runtime=-init: Skipping data initialization\n\n");
        return;
    }
    const char *image = baseline() ? "idata12" : "idata";
    for (int bank = 0; bank < 4; bank++)
        if (symt_exists(image_label(bank).c_str())) {
            write_data_init_by_bank(f);
            return;
        }
    uint32_t n = symt_psect_size(image);
    if (n == 0)
        return;
    if (n <= 10) {
        fprintf(f, "global __Lramdata, __L%s\n", image);
        uint32_t base = 0;
        uint32_t databank = symt_value("__databank");
        if (databank != 0xFFFFFFFFu) {
            select_bank(f, static_cast<int>(databank));
            base = databank << bank_shift();
        }
        for (uint32_t k = n; k-- > 0;)
            fprintf(f, "\tfcall __L%s+%u\n\tmovwf (__Lramdata+%u) ^ 0x%X\n", image, k, k, base);
        return;
    }
    // The loop's bytes of ROM address (one on the 12-bit cores): btemp's,
    // the first bytes of common memory's or bank 0's uninitialised
    // objects, which are cleared after the loop, or of the functions'
    // frames in common memory, else bytes of the overlaid temporary psect
    // of their own. A fixed
    // address could (and did) fall on a persistent object. (On the 12-bit
    // cores FSR's bank bits select the bank of direct accesses too: bank 0
    // only while the loop copies into bank 0.)
    std::string t = "btemp";
    uint32_t width = loop_address_bytes();
    if (!btemp_lends_loop_bytes()) {
        uint32_t databank = symt_value("__databank");
        bool bank0 = !baseline() || databank == 0 || databank == 0xFFFFFFFFu;
        if ((opts.runtime & RT_CLEAR) && symt_psect_size("common") >= width)
            t = "__Lcommon";
        else if ((opts.runtime & RT_CLEAR) && symt_psect_size("rbss_0") >= width && bank0)
            t = "__Lrbss_0";
        else if (symt_psect_size("fnautoc") >= width)
            t = "__Lfnautoc";   // the functions' frames hold nothing before main
        else {   // btemp, when there, is the code generator's, too short
            t = symt_exists("btemp") ? "copytemp" : "btemp";
            fprintf(f, "\tpsect\ttemp\n%s:\tds\t%u\t\t;temporary memory only used by the following\n"
                       "\tpsect\tinit\n", t.c_str(), (unsigned)width);
        }
    }
    if (symt_value("__Lramdata") >= 256) {
        fprintf(f, "bsf STATUS,7\n");
        indirect_bit = true;
    }
    // The loop names its registers; a name this file already made an equate
    // (FSR on baseline chips, PCLATH on the others) cannot be set again.
    // Baseline chips have no PCLATH at all: 0Ah is a RAM byte there, which
    // the loop must not overwrite, and the image is reached by PCL alone.
    fprintf(f, "%sINDF\tset\t0\nPC\tset\t2\n", baseline() ? "" : "FSR\tset\t4\n");
    fprintf(f, "global %s, __Lramdata, __L%s, __Hramdata\n", t.c_str(), image);
    write_copy_loop(f, "", std::string("__L") + image, "__Lramdata", "__Hramdata", t);
    if (baseline())
        baseline_fsr_holds(symt_value("__Hramdata"));
}

static uint32_t bytes_of_bits(uint32_t bits) { return (bits + 7) / 8; }

// The clear routine: FSR holds the first address, W the last address + 1.
static void write_clear_routine(FILE *f)
{
    fprintf(f, "\tpsect\tclrtext,%s\n", baseline() ? ENTRY2 : CODE2);
    fprintf(f, "\tglobal\tclear_ram\n;\tCalled with FSR containing the base address, and\n;\tW with the last "
               "address+1\nclear_ram:\n\tclrwdt\t\t\t;clear the watchdog before getting into this loop\n"
               "clrloop:\n\tclrf\tINDF\t\t;clear RAM location pointed to by FSR\n\tincf\tFSR,f\t\t;increment "
               "pointer to next location\n\txorwf\tFSR,w\t\t;XOR with final address\n");
    if (baseline())
        fprintf(f, "\tandlw\t1Fh\t\t;Test low bits only\n");
    fprintf(f, "\tbtfsc\tSTATUS,2\t;have we reached the end yet?\n\tretlw\t0\t\t;all done for this bank, "
               "return\n\txorwf\tFSR,w\t\t;XOR again to restore value\n\tgoto\tclrloop\t\t;go and do the next "
               "byte\n\n");
}

// The chip as the choice of the clearing's ways sees it.
static clear_chip clearing_chip()
{
    return {baseline(), static_cast<uint32_t>(chip_selected->rom_size), page_words(), chip_selected->banks,
            chip_has_common(chip_selected)};
}

// The words of an fcall: the call, and before and after it a bcf or bsf of
// each page bit the chip's pages need.
static uint32_t fcall_words() { return clear_fcall_words(clearing_chip()); }

// A loop in place that clears the bytes from `label` on (its own labels
// end in the area's number).
static void write_clear_loop(FILE *f, const char *label, uint32_t size, int bank)
{
    fprintf(f, "\tglobal\t%s\n\tmovlw\tlow(%s)\t\t;load the low address into FSR\n\tmovwf\tFSR\n"
               "\tclrwdt\t\t\t;clear the watchdog before getting into this loop\nclrloop%d:\n"
               "\tclrf\tINDF\t\t;clear RAM location pointed to by FSR\n\tincf\tFSR,f\t\t;increment pointer to "
               "next location\n\tmovlw\tlow(%s+%u)\t\t;the last address+1\n\txorwf\tFSR,w\n",
            label, label, bank, label, size);
    if (baseline())
        fprintf(f, "\tandlw\t1Fh\t\t;Test low bits only\n");
    fprintf(f, "\tbtfss\tSTATUS,2\t;have we reached the end yet?\n\tgoto\tclrloop%d\n\n", bank);
}

// One bank's (bank 4: the common area's) clearing.
static void write_clear_bank(FILE *f, const clear_area &area)
{
    int bank = area.bank;
    uint32_t size = area.size, bit_bytes = area.bit_bytes;
    bool common = bank == 4;
    if (size == 0) {
        if (common)
            fprintf(f, ";\tNo RAM objects to clear in common bank\n");
        else
            fprintf(f, ";\tNo RAM objects to clear in bank %d\n", bank);
        return;
    }
    const char *plural = size > 1 ? "s" : "";
    if (common)
        fprintf(f, ";\t%ld byte%s of RAM objects in common bank to zero\n\n", static_cast<long>(size), plural);
    else
        fprintf(f, ";\t%ld byte%s of RAM objects in bank %d to zero\n\n", static_cast<long>(size), plural, bank);
    fprintf(f, "\tpsect\tinit\n");
    char label[16];
    if (common)
        snprintf(label, sizeof label, "__Lcommon");
    else
        snprintf(label, sizeof label, "__Lrbss_%d", bank);
    uint32_t start = symt_value(label);
    // pseudo-common memory is bank 0's, reached with bank 0 selected
    bool pseudo = common && !chip_has_common(chip_selected);
    // The bit objects' bytes are cleared where their own psect lies: the
    // linker places it on its own, not always just after the bytes' psect.
    char bit_label[16];
    if (common)
        snprintf(bit_label, sizeof bit_label, "__Lrbit_c");
    else
        snprintf(bit_label, sizeof bit_label, "__Lrbit_%d", bank);
    uint32_t bytes = size - bit_bytes;
    auto clear_bits = [&] {
        if (!bit_bytes)
            return;
        fprintf(f, "\tglobal\t%s\n", bit_label);
        for (uint32_t k = 0; k < bit_bytes; k++) {
            if (common)
                fprintf(f, "\tclrf\t(%s/8+%u)\t\t;clear a byte of bit objects\n", bit_label, k);
            else
                fprintf(f, "\tclrf\t(%s/8+%u)^0x%X\t\t;clear a byte of bit objects\n", bit_label, k,
                        static_cast<unsigned>(bank) << bank_shift());
        }
    };
    if (area.way == CLEAR_CLRF) {
        select_bank(f, pseudo ? 0 : bank);
        if (bytes)
            fprintf(f, "\tglobal\t%s\n;\tSequence of clrf's more optimal than a loop\n", label);
        for (uint32_t k = 0; k < bytes; k++) {
            if (common)
                fprintf(f, "\tclrf\t(%s+%u)\t\t;clear byte at RAM address 0x%X\n", label, k, start + k);
            else
                fprintf(f, "\tclrf\t(%s+%u)^0x%X\t\t;clear byte at RAM address 0x%X\n", label, k,
                        static_cast<unsigned>(bank) << bank_shift(), start + k);
        }
        clear_bits();
        fprintf(f, "\n");
        return;
    }
    if (bit_bytes) {
        select_bank(f, pseudo ? 0 : bank);
        clear_bits();
    }
    // common memory is reached through either half: IRP as it is, but
    // clear on a chip of two banks, whose data sheet keeps it so
    select_indirect(f, common ? indirect_bit && chip_selected->banks > 2 : bank >= 2);
    if (area.way == CLEAR_LOOP)
        write_clear_loop(f, label, bytes, bank);
    else
        fprintf(f, "\tglobal\t%s\n\tmovlw\tlow(%s)\t\t;load the low address into FSR\n\tmovwf\tFSR\n"
                   "\tmovlw\tlow(%s+%u)\t\t;load the high address+1 into W\n\tfcall\tclear_ram\t\t;go and zero "
                   "that range of addresses\n\n",
                label, label, label, bytes);
    if (baseline())
        baseline_fsr_holds(start + bytes);
    if (area.way == CLEAR_CALL && !clear_routine_written) {
        write_clear_routine(f);
        clear_routine_written = true;
    }
}

// The bytes at the end of an area's psect of `size` bytes that the program
// stores before it reads them (0 where the code generator names none).
static uint32_t uncleared_bytes(const char *name, uint32_t size)
{
    return symt_exists(name) ? std::min(symt_value(name), size) : 0;
}

// Step 11: zeroes the uninitialised data of each bank and the common area.
static void write_clear(FILE *f)
{
    if (!(opts.runtime & RT_CLEAR)) {
        fprintf(f, "\t; Driver option --runtime=-clear: Skipping RAM clearing\n\n");
        return;
    }
    clear_area areas[5];
    for (int b = 0; b < 4; b++) {
        char rbss[16], rbit[16];
        snprintf(rbss, sizeof rbss, "rbss_%d", b);
        snprintf(rbit, sizeof rbit, "rbit_%d", b);
        uint32_t bits = bytes_of_bits(symt_psect_size(rbit));
        uint32_t left = uncleared_bytes(("__noclear_" + std::to_string(b)).c_str(), symt_psect_size(rbss));
        areas[b] = {b, symt_psect_size(rbss) - left + bits, bits, left, CLEAR_CLRF};
    }
    uint32_t common_bits = bytes_of_bits(symt_psect_size("rbit_c"));
    uint32_t common_left = uncleared_bytes("__noclear_c", symt_psect_size("common"));
    areas[4] = {4, symt_psect_size("common") - common_left + common_bits, common_bits, common_left, CLEAR_CLRF};
    fprintf(f, "\n;-------------------------------------------------------------------------------\n"
               ";\t\tClear (zero) uninitialized global variables\n\n");
    // A chip without common RAM still has the compiler's pseudo-common
    // bytes (the top of bank 0) when objects were placed there.
    int last = chip_has_common(chip_selected) || areas[4].size ? 4 : 3;
    clear_choose_ways(clearing_chip(), areas, last + 1);
    for (int b = 0; b <= last; b++)
        write_clear_bank(f, areas[b]);
    fprintf(f, "\n;-------------------------------------------------------------------------------\n");
}

// ---------------------------------------------------------------------------
// the end of the start-up code
// ---------------------------------------------------------------------------

// Step 13: the calibration value from the last program word into OSCCAL.
static void write_osccal_load(FILE *f)
{
    uint32_t a = chip_selected->osccal;
    if ((a >= 128 && a <= 255) || a > 383) {
        fprintf(f, "\tbsf\t3,5\n");
        bank_bit5 = true;
    }
    if (a >= 256) {
        fprintf(f, "\tbsf\t3,6\n");
        bank_bit6 = true;
    }
    unsigned base = a <= 127 ? 0 : a <= 255 ? 128 : a <= 383 ? 256 : 384;
    fprintf(f, "\tfcall\t___osccal_val\nmovwf\t0x%lX ^ 0x%X\n", static_cast<unsigned long>(a), base);
}

// Steps 12-15: back to bank 0 and on to main. end_init_words counts the
// words written (not kept for the high-end chips, which never run into main).
static void write_end(FILE *f)
{
    fprintf(f, "\tpsect\tend_init\n");
    uint32_t page_bits = (fcall_words() - 1) / 2;
    end_init_words = 0;
    if (any_bank_flag()) {
        fprintf(f, baseline() ? "\tclrf\tFSR\n" : "\tclrf\tSTATUS\n");
        bank_state_reset();
        end_init_words++;
    }
    if (midrange() && chip_selected->osccal && (opts.runtime & RT_OSCCAL)) {
        write_osccal_load(f);
        end_init_words += bank_bit5 + bank_bit6 + fcall_words() + 1;
    }
    if (highend()) {
        fprintf(f, "\tsetf\tSTATUS\n");
        if (strcmp(chip_selected->name, "17C42") != 0)
            fprintf(f, "\tmovlr\t0\n");
    } else if (midrange() && any_bank_flag()) {
        fprintf(f, "\tclrf\tSTATUS\n");
        end_init_words++;
    }
    // Placed right after this code, main is reached with the page bits the
    // start-up code runs with: those of page 0, where main then lies too.
    // After a reset the page bits are 0, and no code of a program in page 0
    // sets them: the jump needs no page selection.
    if (falls_into_main && !highend()) {
        fprintf(f, "\t; main follows\n");
        jump_words = 0;
    } else if (page0_code && !highend()) {
        fprintf(f, "\tgoto _main\n");
        jump_words = 1;
    } else {
        fprintf(f, "\tljmp _main\n");
        jump_words = 1 + page_bits;
    }
    end_init_words += jump_words;
    fprintf(f, "\tend\tstart\n");
}

// Whether the words from `low` up to `high` (exclusive) are words of the
// CODE class that nothing has been given (the reset vector, the calibration
// word, a function at an absolute address): the link placed the start-up's
// psects there one after the other, as the class does not check.
static bool code_words_free(uint32_t low, uint32_t high)
{
    const range_class *code = range_find_class(memory_code_space, "CODE");
    if (!code)
        return false;
    for (uint32_t a = low; a < high; a++) {
        if (!range_contains(code, a))
            return false;
        for (const range_node *n = code->used; n; n = n->next)
            if (n->lo <= a && a <= n->hi)
                return false;
    }
    return true;
}

// Whether main, as the last link placed it, can follow the start-up code
// written last (`placed`: follows it). The link's end_init holds that
// code's words alone; main begins its psect, maintext; and main, moved to
// where the jump to it now stands (`placed`: lying there), ends within page
// 0, the page the start-up code runs in with its page bits 0.
bool startup_main_follows(bool placed)
{
    if (!baseline() && !midrange())
        return false;
    for (const char *name : {"_main", "__Lmaintext", "__Hmaintext", "__Lend_init", "__Hend_init"})
        if (!symt_exists(name))
            return false;
    uint32_t main = symt_value("_main"), end = symt_value("__Hend_init");
    if (symt_value("__Lmaintext") != main || end - symt_value("__Lend_init") != end_init_words)
        return false;
    if (!placed)
        return end - jump_words + (symt_value("__Hmaintext") - main) <= page_words();
    uint32_t main_end = symt_value("__Hmaintext");
    if (jump_words || end != main || main_end > page_words() || !code_words_free(main, main_end))
        return false;
    // The start-up's psects that follow main now, within page 0 still; on
    // the 12-bit cores those that a call or a computed jump enters, in its
    // first half.
    for (const char *name : {"clrtext", "pstrings", "jmp_tab"}) {
        std::string low = std::string("__L") + name, high = std::string("__H") + name;
        if (!symt_exists(low.c_str()) || symt_value(low.c_str()) == symt_value(high.c_str()))
            continue;
        uint32_t limit = baseline() && strcmp(name, "pstrings") != 0 ? page_words() / 2 : page_words();
        if (symt_value(high.c_str()) > limit || !code_words_free(symt_value(low.c_str()), symt_value(high.c_str())))
            return false;
    }
    return true;
}

// The body, in file order.
void write_startup_body(FILE *f, bool prelink)
{
    bank_state_reset();
    if (!prelink)
        clear_routine_written = false;
    fprintf(f, "\tprocessor\t%s\n\n", chip_selected->name);
    write_common_declarations(f);
    write_auto_declarations(f);
    write_checksum_serial(f);
    if (midrange())
        write_midrange_declarations(f);
    else if (baseline())
        write_baseline_declarations(f);
    else
        write_highend_declarations(f);
    write_reset_entry(f);
    fprintf(f, "\n\n\tpsect\tinit\nstart\n");
    fprintf(f, "_exit\n");
    if (opts.runtime & RT_RESETBITS)
        write_reset_bits(f);
    write_data_init(f);
    write_clear(f);
    write_end(f);
    bank_state_reset();
}
