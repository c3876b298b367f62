// The TI-TXT module (key "titxt"): the program image in a text form that
// programmers for TI's microcontrollers load. "@" with a hexadecimal
// address opens a run of bytes at that address; the lines below it give
// the bytes in hexadecimal, two digits and a space each, sixteen a line;
// "q" alone closes the file.
//
// The reader takes the image back into data blocks, checking every line:
// a line that is neither an address, nor bytes, nor the end is reported
// with its number, and the read counts as damaged; so does a file without
// its "q" line, which was cut short.
#include "egret.h"

#include <cctype>
#include <cstring>

namespace {

bool is_hex(int c) { return isxdigit((unsigned char)c) != 0; }

bool titxt_probe(FILE *in)
{
    char line[128];
    if (!fgets(line, sizeof line, in))
        return false;
    if (line[0] == '@')
        return is_hex(line[1]) && is_hex(line[2]) && is_hex(line[3]) && is_hex(line[4]);
    if (line[0] == 'q')
        return line[1] == '\n' || (line[1] == '\r' && line[2] == '\n');
    if (!is_hex(line[0]))
        return false;
    for (size_t i = 0; line[i] && line[i] != '\n'; i++) {
        bool ok = i % 3 == 2 ? line[i] == ' ' || line[i] == '\r' : is_hex(line[i]);
        if (!ok)
            return false;
    }
    return true;
}

std::string trimmed(std::string line)
{
    while (!line.empty() && isspace((unsigned char)line.back()))
        line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : line.substr(start);
}

// "@" and 1 to 8 hex digits.
bool parse_address(const std::string &line, uint32_t *address)
{
    if (line.size() < 2 || line.size() > 9 || line[0] != '@')
        return false;
    uint32_t v = 0;
    for (size_t i = 1; i < line.size(); i++) {
        if (!is_hex(line[i]))
            return false;
        v = v << 4 | hex_digit(line[i]);
    }
    *address = v;
    return true;
}

// Bytes as pairs of hex digits separated by blanks.
bool parse_bytes(const std::string &line, std::vector<uint8_t> &bytes)
{
    bytes.clear();
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        if (i + 1 >= line.size() || !is_hex(line[i]) || !is_hex(line[i + 1]) ||
            (i + 2 < line.size() && line[i + 2] != ' ' && line[i + 2] != '\t'))
            return false;
        bytes.push_back((uint8_t)hex_byte(line.c_str() + i));
        i += 2;
    }
    return !bytes.empty();
}

bool titxt_read(FILE *in, const char *name)
{
    std::string line;
    std::vector<uint8_t> bytes;
    uint64_t address = 0;
    bool in_section = false, whole = true;
    for (int number = 1; os_read_line(in, line); number++) {
        line = trimmed(line);
        if (line.empty())
            continue;
        if (line == "q" || line == "Q")
            return whole;
        uint32_t at;
        if (parse_address(line, &at)) {
            address = at;
            in_section = true;
        } else if (in_section && parse_bytes(line, bytes) && address + bytes.size() <= 0x100000000ull) {
            model_add_data((uint32_t)address, (uint32_t)bytes.size(), bytes.data(), 0);
            address += bytes.size();
        } else {
            msg_report(1709, name, number);
            whole = false;
        }
    }
    msg_report(1713, name, "\"q\" line");
    return false;
}

void titxt_write(FILE *out, const char *)
{
    for (const data_block *b : model_blocks_by_address()) {
        fprintf(out, "@%04lX\n", (unsigned long)b->address);
        for (uint32_t k = 0; k < b->length; k++)
            fprintf(out, "%2.2X%s", b->bytes[k], (k % 16 == 15 || k + 1 == b->length) ? " \n" : " ");
    }
    fputs("q\n\n", out);
}

bool titxt_dump(FILE *in)
{
    printf("TI-.txt file dump:\n\n");
    std::string line;
    unsigned long address = 0;
    bool ended = false;
    while (os_read_line(in, line)) {
        if ((ended = line[0] == 'q'))
            break;
        if (line[0] == '@') {
            address = 0;
            for (size_t i = 1; i < line.size() && i <= 8 && is_hex(line[i]); i++)
                address = address << 4 | hex_digit(line[i]);
            continue;
        }
        if (line.empty() || !is_hex(line[0]))
            continue;
        printf(" %04lX : ", address);
        unsigned n = 0;
        for (size_t at = 0; n < 16 && at + 1 < line.size() && is_hex(line[at]) && is_hex(line[at + 1]); at += 3) {
            printf(" %02X", hex_byte(line.c_str() + at));
            n++;
        }
        printf("\n");
        address += n;
    }
    if (!ended)
        msg_report(1713, input_name.c_str(), "\"q\" line");
    return true;
}

} // namespace

const format_desc titxt_format = {titxt_probe, titxt_read, titxt_write, titxt_dump, "TI-.TXT", "titxt", "txt", false};
