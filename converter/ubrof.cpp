// The UBROF module (key "ubrof"): it knows a UBROF object file when it sees
// one and can list its records, which is what a user checking such a file
// needs; the model gets nothing from it, and no UBROF file is written.
//
// A UBROF file starts with the byte 0xA5 and a time stamp; records follow,
// each opened by its tag. All the bytes feed a 16-bit check value;
// a check record carries the value the bytes since the previous one must
// give, so a damaged file is caught at its next check record. Multi-byte
// numbers are big-endian; strings a count byte and that many characters;
// a time stamp six bytes: seconds, minutes, hours, day, month, year - 1900.
//
// Reading walks the same records without listing them, so a damaged
// input is reported by number even when it is only read.
#include "egret.h"

#include <cstdarg>
#include <cstring>

namespace {

const size_t HISTORY = 4096;

// Ends the walk once its message is reported.
struct stop {};

struct stamp {
    unsigned seconds, minutes, hours, day, month, year;
    bool valid() const { return seconds < 60 && minutes < 60 && hours <= 23 && day < 32 && month < 13; }
};

struct ubrof_reader {
    FILE *in;
    bool listing;                  // dump: print; read: only check
    uint16_t check = 0;            // the running check value
    unsigned long count = 0;       // bytes since the last check record
    std::vector<uint8_t> history;  // the first HISTORY of them
    unsigned segment = 0;
    unsigned long address = 0;

    void say(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!listing)
            return;
        va_list ap;
        va_start(ap, format);
        vprintf(format, ap);
        va_end(ap);
    }

    void fail(unsigned number)
    {
        msg_report(number);
        throw stop();
    }

    // Eight rounds per byte, its least significant bit first.
    void pass(uint8_t b)
    {
        for (int i = 0; i < 8; i++) {
            unsigned bit = ((b >> i) & 1) ^ (check >> 15);
            check = (uint16_t)(check << 1);
            if (bit)
                check ^= 0x8005;
        }
        if (history.size() < HISTORY)
            history.push_back(b);
        count++;
    }

    uint8_t byte()
    {
        int c = fgetc(in);
        if (c == EOF)
            fail(1044);
        pass((uint8_t)c);
        return (uint8_t)c;
    }

    std::vector<uint8_t> block(unsigned n)
    {
        std::vector<uint8_t> b(n);
        size_t got = fread(b.data(), 1, n, in);
        for (size_t i = 0; i < got; i++)
            pass(b[i]);
        if (got != n) {
            msg_report(1045, n);
            throw stop();
        }
        return b;
    }

    unsigned u16()
    {
        std::vector<uint8_t> b = block(2);
        return read16_be(b.data());
    }

    unsigned long u32()
    {
        std::vector<uint8_t> b = block(4);
        return read32_be(b.data());
    }

    std::string text()
    {
        unsigned n = byte();
        std::string s(n, '\0');
        size_t got = fread(s.data(), 1, n, in);
        for (size_t i = 0; i < got; i++)
            pass((uint8_t)s[i]);
        if (got != n)
            fail(1046);
        return s;
    }

    stamp time_stamp()
    {
        std::vector<uint8_t> b = block(6);
        return {b[0], b[1], b[2], b[3], b[4], b[5] + 1900u};
    }

    void header(unsigned tag);
    void symbol();
    void check_record(long offset);
    void version_record();
    bool walk();
};

void ubrof_reader::header(unsigned tag)
{
    unsigned version = byte();
    if (version) {
        unsigned flags = byte(), language = byte();
        std::vector<uint8_t> date = block(3);
        std::string name = text();
        if (tag == 0x01 && !(date[0] < 32 && date[1] < 13))
            fail(1051);
        static const char *const widths[4] = {"8 bit ", "16 bit ", "32 bit ", "segmented  "};
        say("Program: \"%s\" %u/%u/%u ", name.c_str(), date[2] + 1900u, date[1], date[0]);
        say(" version %u, language 0x%0X, ", version, language);
        if (language == 0)
            say("(Assembler) ");
        else if (language == 0x10)
            say("(C) ");
        say("%s", widths[(flags >> 1) & 3]);
        if (flags & 1)
            say("normal bit order");
        say("\n");
        return;
    }
    std::vector<uint8_t> head = block(3);
    std::string name = text();
    unsigned flags = byte(), ranges = byte();
    say("Segment: ");
    // The version byte (always 0 here) and the three header bytes.
    if (head[0] || head[1] || head[2])
        say("%02X %02X %02X %02X ", version, head[0], head[1], head[2]);
    say("\"%s\" flags 0x%X\nStart\tLength\n", name.c_str(), flags);
    for (unsigned i = 0; i < ranges; i++) {
        unsigned long start = u32(), length = u32();
        say("0x%04lX\t0x%04lX\n", start, length);
    }
    say("\n");
}

void ubrof_reader::symbol()
{
    static const char *const kinds[6] = {nullptr, "public/abs ", "public/reloc ", "local/abs ", "local/reloc ",
                                         "external "};
    static const char *const segments[8] = {nullptr, "CODE ", "DATA ", "XDATA ", "IDATA ", "BIT ", "REGISTER ",
                                            "CONST "};
    unsigned kind = byte(), seg = u16();
    unsigned long at = u32();
    std::string name = text();
    std::vector<uint8_t> tail = block(3);
    say("Symbol; ");
    if (kind >= 1 && kind <= 5)
        say("%s", kinds[kind]);
    else
        say("type?? 0x%02X ", kind);
    if (seg >= 1 && seg <= 7)
        say("%s", segments[seg]);
    else
        say("segment 0x%X ", seg);
    say("addr = 0x%lX  \"%s\"", at, name.c_str());
    if (tail[0] || tail[1] || tail[2])
        say(" %02X %02X %02X", tail[0], tail[1], tail[2]);
    say("\n");
}

// The value the bytes before the check field give is the one it must hold.
void ubrof_reader::check_record(long offset)
{
    uint16_t expected = check;
    unsigned long checked = count;
    unsigned value = u16();
    if (value == expected) {
        if (settings.verbose)
            say("CRC matched at %lX\n", (unsigned long)offset);
        check = 0;
        count = 0;
        history.clear();
        return;
    }
    msg_report(1049, checked, (unsigned)expected);
    if (settings.verbose && listing)
        hex_dump(stdout, 0, 16, history.data(), std::min<size_t>(history.size(), checked), "%04lX:", true);
    throw stop();
}

void ubrof_reader::version_record()
{
    static const uint8_t expected[13] = {0x00, 0x00, 0x05, 0xBA, 0x02, 0xBE, 0xFF, 0xBF, 0x02, 0xC0, 0xFF, 0xC1, 0x05};
    unsigned version = byte();
    std::vector<uint8_t> b = block(13);
    say("UBROF version %u\n", version);
    if (memcmp(b.data(), expected, 13) == 0)
        return;
    say("Funny BD record; should be:\nBD 06 ");
    for (uint8_t e : expected)
        say("%02X ", e);
    say("but was:\nBD %02X ", version);
    for (uint8_t e : b)
        say("%02X ", e);
    say("\n");
}

bool ubrof_reader::walk()
{
    try {
        if (byte() != 0xA5)
            fail(1047);
        stamp t = time_stamp();
        if (!t.valid())
            fail(1048);
        say("UBROF file: %u/%u/%u %02u:%02u:%02u\n", t.year, t.month, t.day, t.hours, t.minutes, t.seconds);
        for (;;) {
            long offset = ftell(in);
            unsigned tag = byte();
            switch (tag) {
            case 0x01:
            case 0x02: header(tag); break;
            case 0x39: {
                unsigned size = byte();
                std::vector<uint8_t> data = block(size);
                say("Data: %u bytes in seg %u at 0x%lX\n", size, segment, address);
                if (settings.verbose && listing)
                    hex_dump(stdout, (uint32_t)address, 16, data.data(), data.size(), "%04lX:", true);
                address += size;
                break;
            }
            case 0x3F: check_record(offset); break;
            case 0x47: {
                unsigned line = u16(), seg = u16(), last = u16(), flags = byte(), extra = u16();
                say("Statement: line %u", line);
                if (last != line)
                    say("-%u", last);
                say(" seg %X flags %X %X\n", seg, flags, extra);
                break;
            }
            case 0x4A:
                u16();
                if (byte() == 17)
                    text();
                break;
            case 0x4C: symbol(); break;
            case 0x51:
                segment = byte();
                address = u32();
                if (settings.verbose)
                    say("Origin 0x%lX in segment %u\n", address, segment);
                break;
            case 0x52: {
                std::vector<uint8_t> b = block(5);
                std::string name = text();
                stamp t2 = time_stamp();
                say("Debug record: ");
                static const uint8_t usual[5] = {0x00, 0xB9, 0x00, 0x00, 0x00};
                if (memcmp(b.data(), usual, 5) != 0)
                    say("%02X %02X %02X %02X %02X ", b[0], b[1], b[2], b[3], b[4]);
                say("\"%s\" ", name.c_str());
                if (!t2.valid())
                    fail(1050);
                say("modified %u/%u/%u %02u:%02u:%02u\n", t2.year, t2.month, t2.day, t2.hours, t2.minutes,
                    t2.seconds);
                break;
            }
            case 0x53: {
                std::vector<uint8_t> b = block(2);
                say("Aux record: 0x%02X 0x%02X\n", b[0], b[1]);
                break;
            }
            case 0x54: {
                std::vector<uint8_t> b = block(2);
                std::string name = text();
                say("Translator: 0x%02X 0x%02X \"%s\"\n", b[0], b[1], name.c_str());
                break;
            }
            case 0xBD: version_record(); break;
            case 0xC0: {
                std::vector<uint8_t> b = block(6);
                say("C0 record: %02X %02X %02X %02X %02X %02X\n", b[0], b[1], b[2], b[3], b[4], b[5]);
                break;
            }
            case 0xFF: return true;
            default: fail(1052);
            }
        }
    } catch (const stop &) {
        return false;
    }
}

bool ubrof_probe(FILE *in)
{
    uint8_t b[7];
    if (fread(b, 1, 7, in) != 7 || b[0] != 0xA5)
        return false;
    return stamp{b[1], b[2], b[3], b[4], b[5], b[6]}.valid();
}

bool ubrof_dump(FILE *in)
{
    ubrof_reader r{in, true, 0, 0, {}};
    return r.walk();
}

// Nothing of a UBROF file enters the model; it is checked all the same,
// and the run is told that it adds nothing.
bool ubrof_read(FILE *in, const char *name)
{
    ubrof_reader r{in, false, 0, 0, {}};
    if (!r.walk())
        return false;
    msg_report(1701, "UBROF", name);
    return true;
}

} // namespace

// No writer: a UBROF output is refused before anything is read.
const format_desc ubrof_format = {ubrof_probe, ubrof_read, nullptr, ubrof_dump, "UBROF", "ubrof", "d43", true};
