// Lines of the generator's own assembly text read back: the passes over a
// function's finished text see each line as a label, an instruction or
// something else, and an instruction as what it does to the bank bits
// (RP0, RP1 and IRP of STATUS; on the 12-bit cores bits 5 and 6 of FSR),
// to W and to the flow (a call, a jump, a skip, a table). The generator
// writes the text, so only its own forms need reading; a line the reader
// does not know makes the pass leave the function as it was.
#include "asmline.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

std::string asm_trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool asm_is_status(const std::string &reg) { return reg == "status" || reg == "STATUS" || reg == "3" || reg == "03h"; }
bool asm_is_pcl(const std::string &reg) { return reg == "pcl" || reg == "PCL" || reg == "pc" || reg == "2" || reg == "02h"; }
bool asm_name_char(char c) { return isalnum((unsigned char)c) || c == '_' || c == '?' || c == '@' || c == '$' || c == '.'; }

// The 12-bit cores select the bank by bits 5 and 6 of FSR (bit[0] and
// bit[1] of the state follow them); STATUS bits 5 and 6 select the page
// there, which no access to data depends on.
bool fsr_banks() { return chip.family == 1; }

bool asm_is_pclath(const std::string &reg)
{
    return !fsr_banks() && (reg == "pclath" || reg == "PCLATH" || reg == "10" || reg == "0ah" || reg == "0Ah" ||
                            reg == "0x0a" || reg == "0x0A");
}

bool asm_is_fsr(const std::string &reg)
{
    return reg == "fsr" || reg == "FSR" || reg == "4" || reg == "04h" || reg == "0x4" || reg == "0x04";
}


// A constant operand as a number's decimal text (01h, 0x1 and 1 are one
// value); anything else (low(x), a name) as written.
std::string constant_text(const std::string &operand)
{
    std::string t = operand;
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t = t.substr(2);
    } else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) {
        base = 16;
        t.pop_back();
    }
    if (t.empty())
        return operand;
    unsigned long v = 0;
    for (char c : t) {
        int d = isdigit((unsigned char)c) ? c - '0' : isxdigit((unsigned char)c) ? tolower(c) - 'a' + 10 : 99;
        if (d >= base)
            return operand;
        v = v * (unsigned long)base + (unsigned long)d;
        if (v > 0xFFFFFFFFul)
            return operand;
    }
    return std::to_string(v & 0xFF);
}


// `s` without the blanks at its ends, in place.
std::string_view asm_trim_view(std::string_view s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string_view::npos ? std::string_view() : s.substr(a, b - a + 1);
}

// Whether `op` is one of `names`.
template <size_t N> static bool op_in(std::string_view op, const char *const (&names)[N])
{
    for (const char *n : names)
        if (op == n)
            return true;
    return false;
}

// Reads one line; false when the line is one this pass does not know.
// (Read in place: the passes read every line of every function again in
// each round, and copies of its pieces cost more than the reading.)
bool parse_line(std::string_view raw, asm_line *out)
{
    std::string_view text = raw.substr(0, raw.find(';'));
    std::string_view t = asm_trim_view(text);
    if (t.empty())
        return true;
    // a label: at the line's start, or indented (the wide escapes write
    // theirs after the tab of the line they are in)
    if ((text[0] != '\t' && text[0] != ' ') || t.back() == ':') {
        if (t.back() != ':')
            return false;
        std::string_view name = t.substr(0, t.size() - 1);
        for (char c : name)
            if (!asm_name_char(c))
                return false;
        out->kind = LK_LABEL;
        out->label.assign(name);
        return true;
    }
    size_t sp = t.find_first_of(" \t");
    std::string_view args = sp == std::string_view::npos ? std::string_view() : asm_trim_view(t.substr(sp));
    std::string &op = out->op;
    op.assign(t.substr(0, sp));
    for (char &c : op)
        c = (char)tolower((unsigned char)c);
    char buffer[128];
    std::string spilled;
    size_t n = 0;
    for (char c : args)
        if (c != ' ' && c != '\t')
            n++;
    char *at = buffer;
    if (n > sizeof buffer) {
        spilled.resize(n);
        at = spilled.data();
    }
    n = 0;
    for (char c : args)
        if (c != ' ' && c != '\t')
            at[n++] = c;
    std::string_view compact(at, n);
    size_t comma = compact.find(',');
    std::string_view reg = compact.substr(0, comma);
    std::string_view dest = comma == std::string_view::npos ? std::string_view() : compact.substr(comma + 1);
    out->reg.assign(reg);
    // directives that place nothing
    static const char *const placing_nothing[] = {"line", "file", "global", "signat"};
    if (op_in(op, placing_nothing))
        return true;
    // (a 12-bit function's entry stub lies in jmp_tab: the caller checks
    // that the text's psect lines are those of the stub)
    if (op == "psect" && fsr_banks())
        return true;
    out->kind = LK_INSN;
    if (op == "movlw") {
        out->what = IK_LOAD_W;
        out->constant = constant_text(std::string(compact));
        return true;
    }
    static const char *const w_ops[] = {"addlw", "sublw", "andlw", "iorlw", "xorlw", "clrw"};
    if (op_in(op, w_ops)) {
        out->writes_w = true;
        return true;
    }
    static const char *const no_effect[] = {"nop", "clrwdt", "pagesel"};
    if (op_in(op, no_effect))
        return true;
    // the 12-bit control instructions read W and change nothing followed
    // (sleep ends in a reset)
    static const char *const control12[] = {"option", "tris", "sleep"};
    if (op_in(op, control12) && fsr_banks()) {
        out->reg.clear();
        return true;
    }
    const std::string &r = out->reg;
    if (op == "bcf" || op == "bsf" || op == "btfsc" || op == "btfss") {
        if (asm_is_pcl(r))
            return false;
        out->bitno.assign(dest);
        out->skips = op[1] == 't';
        bool bank_bit = fsr_banks() ? asm_is_fsr(r) && (dest == "5" || dest == "6")
                                    : asm_is_status(r) && (dest == "5" || dest == "6" || dest == "7");
        if (!out->skips && bank_bit) {
            out->what = IK_SET_BIT;
            out->bit = dest == "5" ? 0 : dest == "6" ? 1 : 2;
            out->value = op == "bsf";
        } else if (!out->skips && fsr_banks() && is_indf(r)) {
            out->what = IK_FSR;
        }
        return true;
    }
    static const char *const file_ops[] = {"addwf", "andwf", "comf", "decf", "incf", "iorwf", "movf", "rlf", "rrf",
                                           "subwf", "swapf", "xorwf", "decfsz", "incfsz", "clrf", "movwf"};
    if (op_in(op, file_ops)) {
        // no destination means the register
        bool to_w = dest == "w" || dest == "W" || dest == "0";
        bool writes = op == "clrf" || op == "movwf" || !to_w;
        out->to_w = to_w && op != "clrf" && op != "movwf";
        out->writes_w = op != "clrf" && op != "movwf" && to_w;
        if (op == "movwf" && asm_is_pcl(r)) {
            out->what = IK_TABLE_JUMP;   // read as one only before its table (see jump_tables)
            return true;
        }
        if (writes && asm_is_pcl(r))
            return false;   // a computed jump
        if (writes && asm_is_status(r) && !fsr_banks())
            out->what = IK_STATUS;
        if (writes && fsr_banks() && (asm_is_fsr(r) || is_indf(r))) {
            out->what = IK_FSR;
            if (asm_is_fsr(r))
                out->fsr = op == "clrf" ? FSR_ZERO : op == "movwf" ? FSR_FROM_W : FSR_UNKNOWN;
        }
        out->skips = op == "decfsz" || op == "incfsz";
        return true;
    }
    if (op == "call" || op == "fcall" || op == "lcall") {
        out->what = IK_CALL;
        return true;
    }
    if (op == "return" || op == "retlw" || op == "retfie") {
        out->what = IK_LEAVE;
        return true;
    }
    if (op == "goto" || op == "ljmp") {
        if (compact == "$+1") {
            out->what = IK_NEXT;
            return true;
        }
        for (char c : compact)
            if (!asm_name_char(c) || c == '$')
                return false;
        out->what = IK_JUMP;
        out->label.assign(compact);
        return true;
    }
    return false;
}
bool is_indf(const std::string &reg)
{
    return reg == "indf" || reg == "INDF" || reg == "0" || reg == "00h" || reg == "0x0" || reg == "0x00";
}


// A text's lines, without their line ends.
std::vector<std::string> text_lines(const std::string &text)
{
    std::vector<std::string> raw;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        raw.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return raw;
}

// A function's lines back as its text (ending as the original did).
std::string lines_text(const std::vector<std::string> &lines, const std::string &original)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); i++)
        out += lines[i] + (i + 1 < lines.size() || (!original.empty() && original.back() == '\n') ? "\n" : "");
    return out;
}
