// Test fixtures for the programs that read and write object files (linker,
// assembler, librarian, shrike, finch): a small builder of object modules
// and libraries, and a dumper and reader of object files. The programs run
// through the common runner (tool_run.h).
//
// The builder and the dumper are written here from the record layouts, apart
// from the object library of the toolchain, so the tests never build their
// inputs or read the programs' outputs through the code under test.
#pragma once

#include "tool_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fx {

typedef std::vector<uint8_t> bytes;

// One object module, record by record; little-endian unless `big` is set.
struct module {
    bytes out;
    bool big = false;

    void u8(bytes &b, unsigned v) { b.push_back((uint8_t)v); }
    void u16(bytes &b, unsigned v)
    {
        if (big) {
            u8(b, v >> 8);
            u8(b, v);
        } else {
            u8(b, v);
            u8(b, v >> 8);
        }
    }
    void u32(bytes &b, uint32_t v)
    {
        if (big) {
            u16(b, v >> 16);
            u16(b, v & 0xFFFF);
        } else {
            u16(b, v & 0xFFFF);
            u16(b, v >> 16);
        }
    }
    void name(bytes &b, const std::string &s)
    {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    module &raw(unsigned type, const bytes &body)
    {
        out.push_back((uint8_t)body.size());
        out.push_back((uint8_t)(body.size() >> 8));
        out.push_back((uint8_t)type);
        out.insert(out.end(), body.begin(), body.end());
        return *this;
    }
    module &ident(unsigned major = 3, unsigned minor = 4, const char *machine = "PIC14")
    {
        bytes b = big ? bytes{3, 2, 1, 0, 1, 0} : bytes{0, 1, 2, 3, 0, 1};
        name(b, machine);
        if (major || minor) {
            u8(b, major);
            u8(b, minor);
        }
        return raw(7, b);
    }
    module &psect(const std::string &n, unsigned flags = 0x10)
    {
        bytes b;
        u16(b, flags);
        name(b, n);
        return raw(2, b);
    }
    // XPSECT: maximum size, boundary, selector, space, delta, type, class, with.
    module &xpsect(const std::string &n, const std::string &cls, unsigned delta = 1, unsigned space = 0,
                   uint32_t max_size = 0, unsigned boundary = 0, const std::string &with = "")
    {
        bytes b;
        u32(b, max_size);
        u16(b, boundary);
        u16(b, 0);
        u8(b, space);
        u8(b, delta);
        u8(b, 0);
        u8(b, 0);
        name(b, n);
        name(b, cls);
        if (!with.empty())
            name(b, with);
        return raw(8, b);
    }
    module &text(uint32_t offset, const std::string &ps, const bytes &data)
    {
        bytes b;
        u32(b, offset);
        name(b, ps);
        b.insert(b.end(), data.begin(), data.end());
        return raw(1, b);
    }
    struct sym_entry {
        std::string name;
        uint32_t value;
        unsigned flags;
        std::string psect;
    };
    module &sym(std::initializer_list<sym_entry> entries)
    {
        bytes b;
        for (const sym_entry &e : entries) {
            u32(b, e.value);
            u16(b, e.flags);
            name(b, e.psect);
            name(b, e.name);
        }
        return raw(4, b);
    }
    // One simple RELOC entry.
    module &reloc(unsigned offset, unsigned kind, const std::string &target)
    {
        bytes b;
        u16(b, offset);
        u8(b, kind);
        name(b, target);
        return raw(3, b);
    }
    module &start(uint32_t offset, const std::string &ps)
    {
        bytes b;
        u32(b, offset);
        name(b, ps);
        return raw(5, b);
    }
    module &end() { return raw(6, bytes{0, 0}); }
};

inline void write_file(const std::string &path, const bytes &b)
{
    std::ofstream f(path, std::ios::binary);
    f.write((const char *)b.data(), (std::streamsize)b.size());
}

inline bytes read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A library: {u16 directory size, u16 count}, entries {u16 list size,
// u16 symbol count, u32 length, 4 bytes, name, {flag, name}...}, modules.
struct lib_entry {
    std::string name;
    bytes body;
    std::vector<std::pair<int, std::string>> symbols;   // flag 0 = defined here
};

inline bytes make_library(const std::vector<lib_entry> &mods)
{
    bytes dir, bodies;
    for (const lib_entry &m : mods) {
        bytes list;
        for (const auto &s : m.symbols) {
            list.push_back((uint8_t)s.first);
            list.insert(list.end(), s.second.begin(), s.second.end());
            list.push_back(0);
        }
        bytes e = {(uint8_t)list.size(), (uint8_t)(list.size() >> 8), (uint8_t)m.symbols.size(),
                   (uint8_t)(m.symbols.size() >> 8)};
        uint32_t n = (uint32_t)m.body.size();
        bytes len = {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), (uint8_t)(n >> 24), 0, 0, 0, 0};
        e.insert(e.end(), len.begin(), len.end());
        e.insert(e.end(), m.name.begin(), m.name.end());
        e.push_back(0);
        e.insert(e.end(), list.begin(), list.end());
        dir.insert(dir.end(), e.begin(), e.end());
        bodies.insert(bodies.end(), m.body.begin(), m.body.end());
    }
    bytes out = {(uint8_t)dir.size(), (uint8_t)(dir.size() >> 8), (uint8_t)mods.size(),
                 (uint8_t)(mods.size() >> 8)};
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), bodies.begin(), bodies.end());
    return out;
}

// Dump of a little-endian object file, one line per record (per entry for
// SYM, XSYM and SEGMENT), numbers in hexadecimal.
inline std::string dump_object(const bytes &b)
{
    std::ostringstream o;
    size_t i = 0;
    auto u16 = [&](size_t at) { return (unsigned)(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return (uint32_t)(u16(at) | (uint32_t)u16(at + 2) << 16); };
    auto str = [&](size_t &at) {
        std::string s((const char *)&b[at]);
        at += s.size() + 1;
        return s;
    };
    char buf[64];
    while (i + 3 <= b.size()) {
        unsigned len = u16(i), type = b[i + 2];
        size_t p = i + 3, end = p + len;
        if (end > b.size()) {
            o << "TRUNCATED\n";
            break;
        }
        switch (type) {
        case 1: {
            uint32_t off = u32(p);
            p += 4;
            std::string ps = str(p);
            snprintf(buf, sizeof buf, "TEXT %X %s", off, ps.c_str());
            o << buf;
            for (; p < end; p++) {
                snprintf(buf, sizeof buf, " %02X", b[p]);
                o << buf;
            }
            o << "\n";
            break;
        }
        case 4:
        case 10:
            while (p < end) {
                uint32_t v = u32(p);
                unsigned fl = u16(p + 4);
                p += 6;
                unsigned sel = 0;
                if (type == 10) {
                    sel = u16(p);
                    p += 2;
                }
                std::string ps = str(p), n = str(p);
                if (type == 4)
                    snprintf(buf, sizeof buf, "SYM %s %X %04X ", n.c_str(), v, fl);
                else
                    snprintf(buf, sizeof buf, "XSYM %s %X %04X %X ", n.c_str(), v, fl, sel);
                o << buf << ps << "\n";
            }
            break;
        case 5:
        case 14: {
            uint32_t off = u32(p);
            p += 4;
            snprintf(buf, sizeof buf, "%s %X ", type == 5 ? "START" : "SEGSTART", off);
            o << buf << str(p) << "\n";
            break;
        }
        case 6:
            snprintf(buf, sizeof buf, "END %04X\n", len >= 2 ? u16(p) : 0xFFFF);
            o << buf;
            break;
        case 7: {
            p += 6;
            std::string m = str(p);
            o << "IDENT " << m;
            if (p + 2 <= end)
                o << " " << (int)b[p] << "." << (int)b[p + 1];
            o << "\n";
            break;
        }
        case 3:
            while (p < end) {
                unsigned off = u16(p), kind = b[p + 2];
                p += 3;
                snprintf(buf, sizeof buf, "RELOC %X %02X ", off, kind);
                o << buf << str(p) << "\n";
            }
            break;
        case 9:
            while (p < end) {
                snprintf(buf, sizeof buf, "SEGMENT %X %X %X %X ", u32(p), u32(p + 4), u16(p + 8), u32(p + 12));
                p += 16;
                o << buf << str(p) << "\n";
            }
            break;
        default:
            snprintf(buf, sizeof buf, "REC%u %u\n", type, len);
            o << buf;
            break;
        }
        i = end;
    }
    return o.str();
}

// Record types, as the layout numbers them.
struct rec {
    enum {
        TEXT = 1, PSECT, RELOC, SYM, START, END, IDENT, XPSECT, SEGMENT, XSYM, SIGNAT, FNINFO, FNCONF,
        SEGSTART, PSECTLIM, LISTRELOC, CONDEXPR, LISTFIX, CONDITION, RESERVE, SPACELIM, INDIRLIST, PSECTBOUND
    };
};

// Symbol flags: the kind in the low bits, and the global bit.
struct symflag {
    enum { ORDINARY = 0, STACK, COMMON, REGISTER, LINE, FILENAME, UNDEFINED, DEFINED, GLOBAL = 0x10 };
};

// One record of an object file: its type and body.
struct record {
    unsigned type;
    bytes body;
};

// The records of an object file in order (the record header's length is
// little-endian in either byte order); a truncated last record is dropped.
inline std::vector<record> records_of(const bytes &b)
{
    std::vector<record> out;
    for (size_t i = 0; i + 3 <= b.size();) {
        size_t len = b[i] | b[i + 1] << 8, p = i + 3;
        if (p + len > b.size())
            break;
        out.push_back({b[i + 2], bytes(b.begin() + p, b.begin() + p + len)});
        i = p + len;
    }
    return out;
}

// Reads the fields of a record body in the module's byte order (the IDENT
// record's first byte: 0 little-endian, 3 big-endian).
struct field_reader {
    const bytes &b;
    bool big;
    size_t at = 0;
    bool done() const { return at >= b.size(); }
    unsigned u8() { return at < b.size() ? b[at++] : 0; }
    unsigned u16()
    {
        unsigned x = u8(), y = u8();
        return big ? x << 8 | y : y << 8 | x;
    }
    uint32_t u32()
    {
        uint32_t x = u16(), y = u16();
        return big ? x << 16 | y : y << 16 | x;
    }
    std::string str()
    {
        std::string s;
        while (at < b.size() && b[at])
            s += (char)b[at++];
        at++;
        return s;
    }
};

inline bool big_endian(const std::vector<record> &recs)
{
    for (const record &r : recs)
        if (r.type == rec::IDENT && !r.body.empty())
            return r.body[0] != 0;
    return false;
}

// Calls `read` with a reader of the body of each record of `type`.
template <typename F> void each_record(const std::vector<record> &recs, unsigned type, F read)
{
    bool big = big_endian(recs);
    for (const record &r : recs)
        if (r.type == type) {
            field_reader f{r.body, big};
            read(f);
        }
}

// The bytes of each psect's TEXT records, placed at their offsets.
inline std::map<std::string, bytes> text_of(const std::vector<record> &recs)
{
    std::map<std::string, bytes> out;
    each_record(recs, rec::TEXT, [&](field_reader &f) {
        uint32_t offset = f.u32();
        bytes &to = out[f.str()];
        size_t length = f.b.size() - f.at;
        if (to.size() < offset + length)
            to.resize(offset + length);
        std::copy(f.b.begin() + (long)f.at, f.b.end(), to.begin() + offset);
    });
    return out;
}

// A SYM entry: value, flags, psect.
struct sym_info {
    uint32_t value;
    unsigned flags;
    std::string psect;
};

// The SYM records' entries by name.
inline std::map<std::string, sym_info> symbols_of(const std::vector<record> &recs)
{
    std::map<std::string, sym_info> out;
    each_record(recs, rec::SYM, [&](field_reader &f) {
        while (!f.done()) {
            sym_info s;
            s.value = f.u32();
            s.flags = f.u16();
            s.psect = f.str();
            out[f.str()] = s;
        }
    });
    return out;
}

// The directory of a library (see make_library), each module's body with it.
inline std::vector<lib_entry> read_library(const bytes &b)
{
    std::vector<lib_entry> out;
    if (b.size() < 4)
        return out;
    field_reader f{b, false};
    size_t dir_size = f.u16(), count = f.u16(), body_at = 4 + dir_size;
    for (size_t m = 0; m < count && !f.done(); m++) {
        lib_entry e;
        f.u16();   // the symbol list's size
        unsigned symbols = f.u16();
        uint32_t length = f.u32();
        f.u32();   // reserved
        e.name = f.str();
        for (unsigned k = 0; k < symbols; k++) {
            int flag = (int)f.u8();
            e.symbols.push_back({flag, f.str()});
        }
        size_t end = std::min(b.size(), body_at + length);
        e.body = bytes(b.begin() + (long)std::min(body_at, end), b.begin() + (long)end);
        body_at += length;
        out.push_back(e);
    }
    return out;
}

// Each "|"-separated line must stand whole in the text.
inline void expect_lines(const std::string &file, const std::string &lines)
{
    std::istringstream want(lines);
    std::string line;
    while (std::getline(want, line, '|'))
        EXPECT_NE(("\n" + file).find("\n" + line + "\n"), std::string::npos) << line << "\n" << file;
}

} // namespace fx
