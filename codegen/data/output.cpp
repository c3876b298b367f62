// The data definitions written once the objects are placed: absolute
// objects, cleared and persistent objects in their banks' psects, the
// initialised objects and the images start-up copies them from, the
// constant data behind their dispatchers (tables longer than a page in
// their blocks), the bytes of the interrupt's saved context and, through
// their units, the dispatch table of calls through pointers and the jump
// table of return points.
#include "kestrel.h"
#include "ranges.h"
#include "select.h"
#include "data.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

// The psect of an uninitialised object: by its bank, bits apart, persistent
// objects in the sections start-up leaves alone.
static int psect_of(cg_symbol *s)
{
    bool persist = type_qualifiers(s->type) & Q_PERSISTENT;
    if (is_bit(s))
        return persist ? (s->bank == 0 ? PS_NVBIT : PS_NVBIT1 + s->bank - 1) : PS_RBIT0B + s->bank;
    if (persist)
        return s->bank < 0 ? PS_NVRRAM : s->bank == 0 ? PS_NVRAM : PS_NVRAM1 + s->bank - 1;
    if (s->bank < 0)
        return PS_COMMON;
    return s->bank == 0 ? PS_RBSS0 : PS_RBSS1 + s->bank - 1;
}

// An object at an address given in the source: reserved there, and its
// name set to the address.
static void emit_absolute(cg_symbol *s)
{
    const char *name = sym_asm_name(s);
    printf("\tglobal\t%s\n", name);
    unsigned long byte = is_bit(s) ? s->address >> 3 : s->address;
    printf("\n\tDABS\t1,%lu,%u\t;%s\n", byte, is_bit(s) ? 1u : object_size(s), name);
    if (is_bit(s))
        printf("\t%s\tset\t0x%lX\t;byte address: 0x%lX\n\n", name, s->address, byte);
    else
        printf("\t%s\tset\t0x%lX\n\n", name, s->address);
}

static void emit_uninitialised(cg_symbol *s)
{
    const char *name = sym_asm_name(s);
    if (s->storage != ST_STATIC)
        printf("\tglobal\t%s\n", name);
    pending_psect = psect_of(s);
    switch_psect(false);
    printf("%s:\n       ds      %u\n", name, object_size(s));
    sdb_write_var(s);
}

// The bytes at the end of each bank's psect of uninitialised objects (and
// of common memory's) that start-up leaves to the program's own stores:
// it clears the bytes before them, its ways of doing it weighed against
// those of clearing them all.
static void emit_uncleared_counts()
{
    std::map<int, uint32_t> left;
    for (cg_symbol *s : list_bss)
        if (clears_skip(s))
            left[s->bank] += object_size(s);
    for (auto &[bank, bytes] : left) {
        std::string name = bank < 0 ? "__noclear_c" : "__noclear_" + std::to_string(bank);
        printf("\tGLOBAL\t%s\n%s\tEQU\t%u\n", name.c_str(), name.c_str(), bytes);
    }
}

// The initialised objects in their bank's data psect, their image (a retlw
// per byte) in the psect the start-up code copies from, and the names it
// copies by.
// Initialised objects in several banks: each bank's in its data psect,
// whose bounds start-up copies between; each bank's image in the one image
// psect, from the label __Limage_<bank>.
static void emit_initialised_by_bank()
{
    for (int bank = 0; bank < 4; bank++) {
        bool any = false;
        for (cg_symbol *s : list_data) {
            if (s->bank != bank)
                continue;
            if (!any) {
                pending_psect = bank == 0 ? PS_RDATA0 : PS_RDATA1 + bank - 1;
                switch_psect(false);
                any = true;
            }
            const char *name = sym_asm_name(s);
            if (s->storage != ST_STATIC)
                printf("\tglobal\t%s\n", name);
            printf("%s:\n       ds      %u\n", name, object_size(s));
            sdb_write_var(s);
        }
    }
    pending_psect = chip.family == 1 ? PS_IDATA12 : PS_IDATA;
    switch_psect(false);
    // the images in the order of the objects in their banks' psects
    for (int bank = 0; bank < 4; bank++) {
        bool any = false;
        for (cg_symbol *s : list_data) {
            if (s->bank != bank)
                continue;
            if (!any)
                printf("\tglobal\t__Limage_%d\n__Limage_%d:\n", bank, bank);
            any = true;
            printf(";initializer for %s\n", sym_asm_name(s));
            for (const std::string &b : images[s])
                printf("\tretlw\t%s\n", b.c_str());
        }
    }
}

static void emit_initialised()
{
    if (list_data.empty())
        return;
    if (data_by_bank) {
        emit_initialised_by_bank();
        return;
    }
    int bank = data_bank < 0 ? 0 : data_bank;
    pending_psect = bank == 0 ? PS_RDATA0 : PS_RDATA1 + bank - 1;
    switch_psect(false);
    // the block's bounds are labels of its own, around it
    printf("\tglobal\t__Lramdata, __Hramdata\n__Lramdata:\n");
    for (cg_symbol *s : list_data) {
        const char *name = sym_asm_name(s);
        if (s->storage != ST_STATIC)
            printf("\tglobal\t%s\n", name);
        printf("%s:\n       ds      %u\n", name, object_size(s));
        sdb_write_var(s);
    }
    printf("__Hramdata:\n");
    // the 12-bit start-up code copies its image from idata12, which the link
    // places where calls reach (the first half of a page)
    pending_psect = chip.family == 1 ? PS_IDATA12 : PS_IDATA;
    switch_psect(false);
    for (cg_symbol *s : list_data) {
        printf(";initializer for %s\n", sym_asm_name(s));
        for (const std::string &b : images[s])
            printf("\tretlw\t%s\n", b.c_str());
    }
    printf("\tGLOBAL\t__databank\n__databank\tEQU\t%d\n", bank);
}

// Constant objects and strings: one page of program memory that starts
// with its dispatcher. A call of stringdir with the low byte of an address
// of the page in W (PCLATH holding the page) jumps there, and the retlw
// found returns its byte: the one-byte pointer to constant data is that
// low byte.
static void emit_retlw_bytes(cg_symbol *s, size_t from = 0, size_t to = SIZE_MAX)
{
    if (!(s->flags & SF_STRING)) {
        const char *name = sym_asm_name(s);
        if (s->storage != ST_STATIC && from == 0)
            printf("\tglobal\t%s\n", name);
        if (from == 0 && !(is_far_rom_object(s) && far_names_numbered()))   // (else named by number)
            printf("%s:\n", name);
        const std::vector<std::string> &image = images[s];
        for (size_t i = from; i < image.size() && i < to; i++)
            printf("\tretlw\t%s\n", image[i].c_str());
        return;
    }
    printf("%s:\n", sym_asm_name(s));
    for (uint32_t i = 0; strings_kept && i < vec_count(strings_kept); i++) {
        string_rec *r = (string_rec *)vec_get(strings_kept, i);
        if (r->label != s)
            continue;
        for (uint32_t k = 0; k < r->length; k++) {
            int c = r->bytes[k];
            if (c >= 0x20 && c < 0x7F && c != '\'' && c != ';')
                printf("\tretlw\t%d\t;'%c'\n", c, c);
            else
                printf("\tretlw\t%d\n", c);
        }
    }
}

// Constant tables longer than a page: each a psect of the class that spans
// program memory, read by its full address through stringtab (W the high
// byte, FSR the low byte), which loads PCLATH and jumps to the retlw.
// On the 12-bit cores each block of 256 words is a psect of its own in the
// class of the first halves of the pages; the dispatcher of a block, in
// jmp_tab, selects the block's page and jumps to the retlw at the low byte
// in W (fcall selected page 0 to reach it and selects the caller's page
// again after the retlw).
// The blocks of every table a two-byte pointer may name by number: the
// table and the block of each high byte from FAR_POINTER_HIGH up.
static std::vector<std::pair<cg_symbol *, unsigned>> numbered_blocks()
{
    std::vector<std::pair<cg_symbol *, unsigned>> out;
    for (cg_symbol *s : far_names_numbered() ? list_const : std::vector<cg_symbol *>())
        for (unsigned b = 0; is_far_rom_object(s) && b < far_block_count(s); b++)
            out.push_back({s, b});
    return out;
}

// ptrread for a high byte that numbers a block: FSR back at the low byte,
// which added to the block's own low address goes to W for the block's
// dispatcher (a chain of compares on the high byte, the last block falling
// through).
static void emit_numbered_reads(const std::vector<std::pair<cg_symbol *, unsigned>> &blocks)
{
    printf("ptrfar:\n\tmovf\tindf,w\n\tdecf\tfsr,f\n");
    for (size_t g = 0; g + 1 < blocks.size(); g++)
        printf("\txorlw\t%zu\n\tbtfsc\tstatus,2\n\tgoto\tptrfar%zu\n",
               (FAR_POINTER_HIGH + g) ^ (g ? FAR_POINTER_HIGH + g - 1 : 0), g);
    for (size_t g = blocks.size(); g-- > 0;) {
        printf("ptrfar%zu:\n\tmovlw\tlow(%s)\n\taddwf\tindf,w\n\tgoto\t%s\n", g,
               far_block_label(blocks[g].first, blocks[g].second).c_str(),
               far_block_dispatcher(blocks[g].first, blocks[g].second).c_str());
        far_block_read(blocks[g].first);
    }
}

static void emit_far_blocks()
{
    std::vector<std::pair<cg_symbol *, unsigned>> numbered = numbered_blocks();
    if (wide_reads_made) {
        // a read of program memory through a two-byte pointer (fcall
        // selected page 0): the page bits from the high byte at FSR, then
        // the jump to the retlw at the low byte in W
        pending_psect = PS_JMP_TAB;
        switch_psect(false);
        note_low_page_use();
        unsigned long pages = program_pages();
        printf("\tglobal\tptrread\nptrread:\n");
        if (!numbered.empty())
            printf("\tbtfsc\tindf,%u\n\tgoto\tptrfar\n", __builtin_ctz(FAR_POINTER_HIGH));
        for (unsigned bit = 1; bit <= 2 && pages > (1ul << (bit - 1)); bit++)
            printf("\tbtfsc\tindf,%u\n\tbsf\tstatus,%u\n", bit, bit + 4);
        printf("\tmovwf\tpcl\n");
        if (!numbered.empty())
            emit_numbered_reads(numbered);
    }
    for (size_t g = 0; g < numbered.size(); g++)
        if (!numbered[g].second)
            printf("%s\tequ\t%zu\n", sym_asm_name(numbered[g].first), (FAR_POINTER_HIGH + g) << 8);
    unsigned n = 0;
    for (cg_symbol *s : list_const) {
        if (!is_far_rom_object(s))
            continue;
        for (unsigned b = 0; b < far_block_count(s); b++) {
            printf("\tpsect\tromdata%u,local,class=ROMDATA,delta=2\n", n++);
            force_psect_switch();
            if (b || far_names_numbered())
                printf("%s:\n", far_block_label(s, b).c_str());
            emit_retlw_bytes(s, 256 * (size_t)b, 256 * (size_t)(b + 1));
        }
    }
    if (far_tables_read.empty())
        return;
    pending_psect = PS_JMP_TAB;
    switch_psect(false);
    note_low_page_use();
    for (cg_symbol *s : far_tables_read)
        for (unsigned b = 0; b < far_block_count(s); b++)
            printf("%s:\n\tpagesel\t%s\n\tmovwf\tpcl\n", far_block_dispatcher(s, b).c_str(),
                   far_block_label(s, b).c_str());
}

static void emit_far_constants()
{
    if (chip.family == 1) {
        emit_far_blocks();
        return;
    }
    unsigned n = 0;
    for (cg_symbol *s : list_const) {
        if (!is_far_rom_object(s))
            continue;
        // (in the one-page form with the code, low in memory: the class of
        // tables longer than a page is filled from the top)
        printf("\tpsect\tromdata%u,class=%s,delta=2\n", n++, page0_program() ? "CODE" : "ROMDATA");
        force_psect_switch();
        emit_retlw_bytes(s);
    }
    if (wide_reads_made) {
        // a read through a two-byte pointer: the high byte in W, the low
        // byte in FSR, PCLATH this routine's page. Bit 7 (the carry of
        // adding 128) clear: PCLATH takes the high byte and the jump goes
        // to the retlw, which returns; set: RAM, IRP from bit 0.
        printf("\tpsect\tptrread,class=CODE,delta=2\n");
        force_psect_switch();
        printf("\tglobal\tptrread\nptrread:\n\taddlw\t128\n\tbtfsc\tstatus,0\n\tgoto\tptrread_ram\n"
               "\taddlw\t128\n\tmovwf\tpclath\n\tmovf\tfsr,w\n\tmovwf\tpcl\n"
               "ptrread_ram:\n\tbcf\tstatus,7\n\tandlw\t1\n\tbtfss\tstatus,2\n\tbsf\tstatus,7\n"
               "\tmovf\tindf,w\n\treturn\n");
    }
    if (!far_reads_made)
        return;
    printf("\tpsect\tstringtab,class=CODE,delta=2\n");
    force_psect_switch();
    printf("\tglobal\tstringtab\nstringtab:\n\tmovwf\tpclath\n\tmovf\tfsr,w\n\tmovwf\tpcl\n");
}

static void emit_constants()
{
    emit_far_constants();
    if (rom_pages.empty())
        return;
    rom_page_check_room();
    // on the 12-bit core a computed jump reaches the first half of a page:
    // the table lies with the call stubs at the start of page 0, or where
    // they crowd it, in a psect of the class of those halves (its readers'
    // fcall selects its page, which the dispatcher's jump keeps)
    if (rom_page_apart) {
        printf("\tpsect\tstrings12x,local,class=ROMDATA,delta=2\n");
        force_psect_switch();
    } else {
        pending_psect = chip.family == 1 ? PS_JMP_TAB : PS_STRINGS;
        switch_psect(false);
    }
    if (chip.family == 1 && !rom_page_apart)
        note_low_page_use();
    for (size_t page = 0; page < rom_pages.size(); page++) {
        // Each page (the first in strings, a later one in a psect of its
        // own) is kept by the linker, with the address after it, inside
        // one block of 256 words from any start: its reads set PCLATH
        // once, its pointers are the low bytes of addresses (none 0, the
        // dispatcher's word comes first), and one stepped to its end
        // compares above the rest.
        if (page) {
            printf("\tpsect\tstrings%zu,class=CODE,delta=2,size=256\n", page);
            force_psect_switch();
        }
        std::string dir = rom_table_name((int)page);
        printf("\tglobal\t%s\n%s:\n\tmovwf\tpcl\n", dir.c_str(), dir.c_str());
        for (cg_symbol *s : rom_pages[page])
            emit_retlw_bytes(s);
    }
    // never read: the address after the last byte stays in the half (a
    // pointer one past the end compares above the rest)
    if (rom_page_apart)
        printf("\tretlw\t0\n");
    for (uint32_t i = 0; strings_merged && i < vec_count(strings_merged); i++) {
        string_rec *r = (string_rec *)vec_get(strings_merged, i);
        if (r->label->use_count)
            printf("%s\tequ\t%s+%u\n", sym_asm_name(r->label), sym_asm_name(r->host->label), r->offset);
    }
}

// Where the interrupt function keeps the registers it saves: common
// memory, reached in every bank. Without it W goes to one offset of every
// bank, a byte of each bank that holds its own (a mirrored bank reaches
// that of the bank it mirrors), and the others to bank 0, which the
// interrupt code selects before it saves them and again before it
// restores them.
static void emit_interrupt_context()
{
    if (!interrupt_function)
        return;
    uint32_t saved_w = place_saved_w_address();
    pending_psect = saved_w ? PS_RBSS0 : PS_COMMON;
    switch_psect(false);
    for (const char *name : {"saved_w", "saved_status", "saved_pclath", "saved_fsr"})
        if (!saved_w || strcmp(name, "saved_w"))
            printf("\tglobal\t%s\n%s:\n       ds      1\n", name, name);
    if (!saved_w)
        return;
    printf("\tglobal\tsaved_w\n\tsaved_w\tset\t0x%lX\n", (unsigned long)saved_w);
    for (int bank = 0; bank < chip.banks; bank++) {
        bool mirror = false;
        for (int lower = 0; lower < bank && lower < 16; lower++)
            mirror |= chip.mirror[lower] == bank;
        if (!mirror)
            printf("\tDABS\t1,%lu,1\t;saved_w\n", (unsigned long)((saved_w & 0x7F) + 0x80 * (uint32_t)bank));
    }
}


void data_output()
{
    // a two-byte address of common memory takes the form of the half the
    // one-byte values reaching it lie in, known once all is placed: the
    // images made before placement are made again
    if (wide_pointers && chip.family == 2)
        for (const std::vector<cg_symbol *> *list : {&list_data, &list_const})
            for (cg_symbol *s : *list)
                data_image(s, &images[s], true);
    emit_interrupt_context();
    emit_function_table();
    for (cg_symbol *s : list_persist)
        if (s->flags & SF_ABSOLUTE)
            emit_absolute(s);
    for (cg_symbol *s : list_persist)
        if (!(s->flags & SF_ABSOLUTE))
            emit_uninitialised(s);
    // those start-up leaves alone at the end of each psect, past the bytes
    // it clears
    for (bool left : {false, true})
        for (cg_symbol *s : list_bss)
            if (clears_skip(s) == left)
                emit_uninitialised(s);
    emit_uncleared_counts();
    emit_initialised();
    emit_constants();
    emit_jump_table();
}
