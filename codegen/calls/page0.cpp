// Page selection for calls and jumps, and the program that lies in page 0,
// where none is needed.
//
// A call or goto takes the bits of its target above the instruction's own
// field from PCLATH (mid-range) or from STATUS's PA bits (12-bit): fcall and
// ljmp set those bits first (fcall also sets back the caller's page after
// the call), and "pagesel $" sets back the code's own page after the call of
// a table's dispatcher, whose page PCLATH took. Both registers hold page 0
// after a reset, and every address in page 0 has its page bits 0: in a
// program whose code lies wholly in page 0 no page bit ever becomes 1, so a
// call or goto reaches its target with no selection at all. fcall is then a
// call, ljmp a goto and "pagesel $" nothing.
//
// The code generator sees the C program and the library modules it
// compiles, not the start-up code, assembly modules or the link's ranges.
// So the driver asks for this form (-Op) only where it links the program
// itself, and after the link checks that the program's code lies in page 0,
// making the program again in the paged form where it does not. The code
// generator takes the form when the words of its own code and of its tables
// and data images leave the start-up code room in page 0: it tries the form
// on the count of the last dry run, and counts the finished text again,
// starting once more in the paged form when that passes the page. The
// program then defines the symbol __page0code, which tells the driver.
#include "kestrel.h"

#include <cctype>
#include <string>

// The driver checks the link (-Op): the one-page form may be taken.
static bool page0_allowed;
// The program is made in the one-page form.
static bool page0;
// Instruction words of the dry run so far.
static unsigned long dry_words;
// Words of the tables, data images and stubs written after the functions.
static unsigned long tables;
// Set for a run started again in the paged form: the functions' words
// passed the page after all.
static const char *const PAGED_VARIABLE = "KESTREL_PAGED";

void pages_reset()
{
    page0_allowed = page0 = false;
    dry_words = tables = 0;
}

void pages_allow_page0() { page0_allowed = true; }

bool page0_program() { return page0; }

unsigned long page_size_words() { return chip.family == 1 ? 0x200 : 0x800; }

unsigned long program_pages()
{
    if (page0)
        return 1;
    unsigned long page = page_size_words();
    return (chip.rom_size + page - 1) / page;
}

const char *call_mnemonic() { return page0 ? "call" : "fcall"; }

const char *jump_mnemonic() { return page0 ? "goto" : "ljmp"; }

bool page_set_back() { return !page0; }

// Mnemonics of one word on either core, the macros of the file's head
// among them.
static const char *const one_word[] = {
    "addlw", "addwf", "andlw",  "andwf",  "bcf",    "bsf",    "btfsc", "btfss", "call",  "clrc",
    "clrf",  "clrw",  "clrwdt", "clrz",   "comf",   "decf",   "decfsz", "goto", "incf",  "incfsz",
    "iorlw", "iorwf", "movf",   "movlw",  "movwf",  "nop",    "nop2",  "option", "retfie", "retlw",
    "return", "rlf",  "rrf",    "setc",   "setz",   "skipc",  "skipnc", "skipnz", "skipz", "sleep",
    "sublw", "subwf", "swapf",  "tris",   "xorlw",  "xorwf"};

// The words of one line of assembly text: an instruction's, a long call or
// jump with the selection of the page bits `bits` (pagesel $ alone those
// bits); labels, comments and directives none.
static unsigned long line_words(const std::string &line, unsigned long bits)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || at == 0 || !isalpha((unsigned char)line[at]))
        return 0;
    size_t end = at;
    while (end < line.size() && isalnum((unsigned char)line[end]))
        end++;
    if (end < line.size() && line[end] == ':')
        return 0;
    std::string op = line.substr(at, end - at);
    for (char &c : op)
        c = (char)tolower((unsigned char)c);
    if (op == "fcall")
        return 1 + 2 * bits;
    if (op == "ljmp")
        return 1 + bits;
    if (op == "pagesel")
        return bits;
    for (const char *w : one_word)
        if (op == w)
            return 1;
    return 0;
}

// The page bits of a long call's selection on this chip.
static unsigned long chip_page_bits()
{
    unsigned long page = page_size_words();
    unsigned long pages = (chip.rom_size + page - 1) / page;
    return pages <= 1 ? 0 : pages == 2 ? 1 : 2;
}

unsigned long asm_line_words(const char *line) { return line_words(line, chip_page_bits()); }

// (in the one-page form, which the dry runs before the choice do not write)
void pages_count_dry_line(const std::string &line) { dry_words += line_words(line, 0); }

void pages_dry_run_begin() { dry_words = 0; }

// Taken once the frames are laid out, before the code is generated to be
// written, when the words counted and the tables leave the start-up code
// (its clearing and copying loops for every bank, the jumps at reset) a
// thirty-second of the page; the count runs before the passes that thin out
// bank selections and stores, so a program whose count passes the page by
// a quarter at most tries the form, and pages_verify counts the words the
// passes leave. A function placed at an address past page 0 keeps the
// paged form. KESTREL_PAGED set: the paged form (a run started again).
static void pages_decide(vector_t *functions, unsigned long table_words)
{
    unsigned long page = page_size_words();
    const char *paged = os_getenv(PAGED_VARIABLE);
    tables = table_words;
    page0 = page0_allowed && !(paged && *paged) && chip_page_bits() &&
            dry_words + table_words + page / 32 <= page + page / 4;
    for (uint32_t i = 0; page0 && i < vec_count(functions); i++) {
        cg_symbol *f = (cg_symbol *)vec_get(functions, i);
        page0 = !(f->flags & SF_ABSOLUTE) || f->address < page;
    }
}

// The words besides the functions' code are those of the constant tables
// and strings, the images of initialised data, the 12-bit cores' entry
// stubs (a jump for each function), the stubs of the dispatch table (a few
// words for each function whose address is taken) and the dispatchers. On
// the 12-bit cores a table longer than a page has blocks in the pages after
// page 0: such a program keeps the paged form.
void pages_decide_program(vector_t *functions)
{
    unsigned long strings, cnst, data, bss, persist;
    data_sizes(&strings, &cnst, &data, &bss, &persist);
    unsigned long stubs = 8ul * vec_count(pointed_functions());
    if (chip.family == 1)
        stubs += vec_count(functions);
    if (chip.family != 1 || (!far_tables_present() && !rom_page_is_apart()))
        pages_decide(functions, strings + cnst + data + stubs + 16);
}

void pages_verify(const std::string &text)
{
    if (!page0)
        return;
    unsigned long words = tables, page = page_size_words(), bits = chip_page_bits();
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        size_t e = nl == std::string::npos ? text.size() : nl;
        words += line_words(text.substr(at, e - at), bits);
        at = e + 1;
    }
    if (words + page / 32 > page)
        restart_with_setting(PAGED_VARIABLE, "1");   // returns only when it failed
}

void pages_emit_mark()
{
    if (page0)
        printf("\tglobal\t__page0code\n__page0code\tequ\t1\n");
}
