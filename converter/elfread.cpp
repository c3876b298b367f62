// Reading an ELF file back into the model: what the ELF writer writes.
//
// Every allocated section becomes a segment at its address; the bytes of a
// section that holds them become data blocks, program words scaled to
// bytes by the bytes per program word (-p). The symbol table gives the
// symbols (section symbols and file symbols left out), each in the segment
// of its section. ".debug_line" gives the line records: every row of every
// line program, its file named by the program's file table (directory
// joined in front), its segment the allocated section holding its address.
//
// Anything that does not fit inside the file, or a line program of a kind
// not read here, is refused with a numbered message; nothing is guessed.
#include "egret.h"

#include <cstring>

namespace {

// Rebuilds the model from an ELF file held whole in memory, the kind the ELF writer produces.
// elf_read checks the header and table bounds through elf_image::at, copies the section headers
// into section records and names them, then makes three passes in a fixed order. The first turns
// allocated sections into segments and data blocks. The second turns symbol tables into symbols.
// The third sends each line program of ".debug_line" through a cursor to read_line_program. The
// segment and scale each section gets in the first pass are used by the later two, so that pass
// must run first.
enum : uint32_t { SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_NOBITS = 8 };
enum : uint32_t { SHF_ALLOC = 2, SHF_EXECINSTR = 4 };
enum : uint16_t { SHN_LORESERVE = 0xFF00, SHN_ABS = 0xFFF1 };
enum : uint8_t { STT_SECTION = 3, STT_FILE = 4 };
const uint32_t EHDR_SIZE = 52, SHDR_SIZE = 40, SYM_SIZE = 16;

struct elf_image {
    std::vector<uint8_t> data;
    const char *name;
    bool big = false;

    // Gives a pointer only when the whole range lies inside data. Comparing against data.size() -
    // offset avoids overflowing offset + length. With 100 bytes, at(90, 20) is null and at(100, 0)
    // is the end pointer.
    const uint8_t *at(uint64_t offset, uint64_t length) const
    {
        return offset <= data.size() && length <= data.size() - offset ? data.data() + offset : nullptr;
    }
    uint16_t r16(const uint8_t *p) const { return big ? read16_be(p) : read16_le(p); }
    uint32_t r32(const uint8_t *p) const { return big ? read32_be(p) : read32_le(p); }
};

struct section {
    std::string name;
    uint32_t type, flags, addr, offset, size, link, entsize;
    // Set by the allocation pass; symbols and line rows take it from here.
    uint32_t segment = 0;     // model segment, 0 for one not allocated
    // bpw for a PROGBITS section with bytes, else 1. The byte size divided by it, rounded up, is
    // the section's extent in address units.
    uint32_t scale = 1;       // bytes per address unit of its data
};

// Returns false so that callers can return its result directly.
bool short_read(const elf_image &img, const char *what)
{
    msg_report(1614, what, img.name);
    return false;
}

// A bounded reader over one line program.
struct cursor {
    const uint8_t *p, *end;
    const elf_image *img;
    bool bad = false;

    // The bad flag is sticky: once a read would run past end, every later read returns 0 or "" and
    // leaves p where it is.
    bool need(uint64_t n)
    {
        if (bad || (uint64_t)(end - p) < n)
            bad = true;
        return !bad;
    }
    uint8_t u8() { return need(1) ? *p++ : 0; }
    uint16_t u16()
    {
        if (!need(2))
            return 0;
        uint16_t v = img->r16(p);
        p += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!need(4))
            return 0;
        uint32_t v = img->r32(p);
        p += 4;
        return v;
    }
    // An address of `size` bytes; one wider than 8 bytes is no address the
    // model can hold: the program is malformed.
    uint64_t address(uint64_t size)
    {
        if (size > 8)
            bad = true;
        if (!need(size))
            return 0;
        uint64_t v = 0;
        for (uint64_t i = 0; i < size; i++)
            v |= (uint64_t)(img->big ? p[i] : p[size - 1 - i]) << (8 * (size - 1 - i));
        p += size;
        return v;
    }
    uint64_t uleb()
    {
        // The need(1) call keeps an empty cursor from being read. A last consumed byte that still
        // has 0x80 set marks the number as cut off.
        need(1);
        uint64_t v = bad ? 0 : leb128_read_unsigned(&p, end);
        if (!bad && p[-1] & 0x80)
            bad = true;
        return v;
    }
    int64_t sleb()
    {
        need(1);
        int64_t v = bad ? 0 : leb128_read_signed(&p, end);
        if (!bad && p[-1] & 0x80)
            bad = true;
        return v;
    }
    std::string text()
    {
        if (bad)
            return "";
        // The string must end with a NUL inside the cursor. p then moves past that NUL.
        const void *z = memchr(p, 0, end - p);
        if (!z) {
            bad = true;
            return "";
        }
        std::string s((const char *)p);
        p = (const uint8_t *)z + 1;
        return s;
    }
};

// Takes the first allocated executable section whose range in address units holds the address, or
// 0 if none does. With addr 0x100, size 6 and scale 4, the range is (6+3)/4 = 2 units, so it holds
// 0x100 and 0x101.
uint32_t segment_holding(const std::vector<section> &sections, uint64_t address)
{
    for (const section &s : sections)
        if (s.segment && (s.flags & SHF_EXECINSTR) && s.addr <= address &&
            address < (uint64_t)s.addr + (s.size + s.scale - 1) / s.scale)
            return s.segment;
    return 0;
}

// One line program from `c`, its rows added as line records.
bool read_line_program(const elf_image &img, cursor &c, const std::vector<section> &sections)
{
    uint32_t length = c.u32();
    // Lengths from 0xFFFFFFF0 up are not 32-bit unit lengths, so they are refused.
    if (length >= 0xFFFFFFF0u) {
        msg_report(1669, "64-bit DWARF", img.name);
        return false;
    }
    if (!c.need(length))
        return short_read(img, "ELF line program");
    // The unit is bounded to this program. c moves past it before the unit is parsed, so the
    // caller's next program starts at the right byte.
    cursor unit = {c.p, c.p + length, &img};
    c.p += length;
    uint16_t version = unit.u16();
    if (version < 2 || version > 3) {
        msg_report(1669, str_printf("version %u", version).c_str(), img.name);
        return false;
    }
    uint32_t header_length = unit.u32();
    if (!unit.need(header_length))
        return short_read(img, "ELF line program");
    // The program begins header_length bytes after the header_length field.
    const uint8_t *program = unit.p + header_length;
    uint8_t min_length = unit.u8(), default_is_stmt = unit.u8();
    (void)default_is_stmt;
    int8_t line_base = (int8_t)unit.u8();
    uint8_t line_range = unit.u8(), opcode_base = unit.u8();
    // line_range divides in the special opcodes below, and opcode_base sizes the length table.
    if (!unit.bad && (line_range == 0 || opcode_base == 0)) {
        msg_report(1669, "line range or opcode base 0", img.name);
        return false;
    }
    // lengths[i-1] is the operand count of standard opcode i. The default case uses it to skip
    // opcodes that are not handled.
    std::vector<uint8_t> lengths;
    for (unsigned i = 1; i < opcode_base; i++)
        lengths.push_back(unit.u8());
    std::vector<std::string> directories;
    // The directory list and the file list each end with an empty string.
    for (std::string d; !unit.bad && !(d = unit.text()).empty();)
        directories.push_back(d);
    std::vector<uint32_t> files;   // model file of each file number from 1
    auto add_file = [&](const std::string &file, uint64_t directory) {
        // A directory index of 0, or one past the list, leaves the name as it is. File numbers
        // start at 1, so number n is files[n-1].
        std::string path = directory && directory <= directories.size() ? directories[directory - 1] + "/" + file : file;
        files.push_back(model_add_file(path.c_str()));
    };
    for (std::string f; !unit.bad && !(f = unit.text()).empty();) {
        uint64_t directory = unit.uleb();
        unit.uleb();
        unit.uleb();
        if (!unit.bad)
            add_file(f, directory);
    }
    if (unit.bad || program > unit.end)
        return short_read(img, "ELF line program");
    // Any header bytes not read here are skipped.
    unit.p = program;

    uint64_t address = 0, file = 1;
    int64_t line = 1;
    auto row = [&]() {
        // A row with a line outside 1..0xFFFFFFFF or an unknown file number is reported with 1670
        // and dropped, and reading goes on.
        if (line > 0 && line <= 0xFFFFFFFF && file >= 1 && file <= files.size())
            model_add_line((uint32_t)line, (uint32_t)address, segment_holding(sections, address), files[file - 1], 0);
        else
            msg_report(1670, (long long)line, (unsigned long long)file, img.name);
    };
    while (!unit.bad && unit.p < unit.end) {
        uint8_t op = unit.u8();
        if (op >= opcode_base) {
            // With opcode_base 10, line_base -5, line_range 14 and min_length 2, op 40 gives
            // adjusted 30: the address grows by 2*2 = 4 and the line by -5+2 = -3.
            unsigned adjusted = op - opcode_base;
            address += (uint64_t)(adjusted / line_range) * min_length;
            line += line_base + (int)(adjusted % line_range);
            row();
            continue;
        }
        switch (op) {
        case 0: {
            // n covers the sub-opcode and its operands. Setting p to next afterwards skips unknown
            // sub-opcodes. Sub 1 resets the registers without adding a row, sub 2 sets the address
            // from n-1 bytes, and sub 3 defines a file.
            uint64_t n = unit.uleb();
            if (n == 0 || !unit.need(n))
                break;
            const uint8_t *next = unit.p + n;
            uint8_t sub = unit.u8();
            if (sub == 1) {
                address = 0, file = 1, line = 1;
            } else if (sub == 2) {
                address = unit.address(n - 1);
            } else if (sub == 3) {
                std::string f = unit.text();
                uint64_t directory = unit.uleb();
                unit.uleb();
                unit.uleb();
                if (!unit.bad)
                    add_file(f, directory);
            }
            if (!unit.bad)
                unit.p = next;
            break;
        }
        case 1: row(); break;
        case 2: address += unit.uleb() * min_length; break;
        case 3: line += unit.sleb(); break;
        case 4: file = unit.uleb(); break;
        // Adds the address step of special opcode 255. For opcode_base 13 and line_range 14 that
        // is 242/14 = 17 times min_length.
        case 8: address += (uint64_t)((255 - opcode_base) / line_range) * min_length; break;
        // The operand is added unscaled, without min_length.
        case 9: address += unit.u16(); break;
        default:
            for (unsigned i = 0; op - 1u < lengths.size() && i < lengths[op - 1]; i++)
                unit.uleb();
            break;
        }
    }
    if (unit.bad)
        return short_read(img, "ELF line program");
    return true;
}

} // namespace

bool elf_read(FILE *in, const char *name)
{
    elf_image img;
    img.name = name;
    // All later reads go through img.at against this buffer.
    img.data = read_all(in);
    const uint8_t *h = img.at(0, EHDR_SIZE);
    if (!h)
        return short_read(img, "ELF header");
    // These are the checks elf_probe makes: magic, 32-bit class, byte order 1 or 2, version 1.
    if (memcmp(h, "\x7F" "ELF", 4) != 0 || h[4] != 1 || (h[5] != 1 && h[5] != 2) || h[6] != 1) {
        msg_report(1655);
        return false;
    }
    img.big = h[5] == 2;
    settings.big_endian = img.big;
    // These are the ELF32 header offsets: 24 entry, 28 phoff, 32 shoff, 42/44 program entry size
    // and count, 46/48/50 section entry size, count and name-table index.
    model.entry = img.r32(h + 24);
    uint32_t shoff = img.r32(h + 32);
    uint16_t shentsize = img.r16(h + 46), shnum = img.r16(h + 48), shstrndx = img.r16(h + 50);
    // Larger entries are accepted. Only their first 40 bytes are read, stepping by shentsize.
    if (shnum && shentsize < SHDR_SIZE) {
        msg_report(1656, "section", shentsize, SHDR_SIZE);
        return false;
    }
    // This bound covers every header, so the raw pointer arithmetic at 773 and 784 stays inside
    // data.
    if (!img.at(shoff, (uint64_t)shentsize * shnum))
        return short_read(img, "ELF section headers");
    // The program headers are not read (the sections hold everything), but
    // a table that runs past the end tells a file cut short, as ours end
    // with it.
    if (!img.at(img.r32(h + 28), (uint64_t)img.r16(h + 42) * img.r16(h + 44)))
        return short_read(img, "ELF program headers");
    if (shnum && shstrndx >= shnum) {
        msg_report(1653, shstrndx, shnum);
        return false;
    }
    std::vector<section> sections;
    for (uint32_t i = 0; i < shnum; i++) {
        const uint8_t *s = img.data.data() + shoff + (uint64_t)shentsize * i;
        // Fields come from offsets 4 type, 8 flags, 12 addr, 16 offset, 20 size, 24 link and 36
        // entsize. sh_info and sh_addralign are not read.
        section c = {"", img.r32(s + 4), img.r32(s + 8), img.r32(s + 12), img.r32(s + 16), img.r32(s + 20),
                     img.r32(s + 24), img.r32(s + 36)};
        sections.push_back(c);
    }
    if (shnum) {
        const section &names = sections[shstrndx];
        const uint8_t *table = img.at(names.offset, names.size);
        if (!table)
            return short_read(img, "ELF section name table");
        for (uint32_t i = 0; i < shnum; i++) {
            // The name offset is word 0 of each header, read again from the raw table.
            uint32_t offset = img.r32(img.data.data() + shoff + (uint64_t)shentsize * i);
            if (offset >= names.size || !memchr(table + offset, 0, names.size - offset))
                return short_read(img, "ELF section name table");
            sections[i].name = (const char *)table + offset;
        }
    }

    // Allocated sections: segments, and the bytes of those that hold them.
    uint32_t bpw = model_bytes_per_word();
    for (section &c : sections) {
        // This also passes over the null section at index 0, whose flags are 0.
        if (!(c.flags & SHF_ALLOC) || c.name.empty())
            continue;
        bool holds = c.type == SHT_PROGBITS && c.size;
        c.scale = holds ? bpw : 1;
        uint32_t number = vec_count(model.segments) + 1;
        // With bpw 3, a 7-byte section spans (7+2)/3 = 3 address units.
        c.segment = model_add_segment(c.name.c_str(), c.addr, (c.size + c.scale - 1) / c.scale, c.addr, number);
        if (!holds)
            continue;
        const uint8_t *raw = img.at(c.offset, c.size);
        uint64_t address = (uint64_t)c.addr * c.scale;
        // Data addresses count bytes (addr * scale) and must fit in 32 bits.
        if (!raw || address + c.size > 0x100000000ull)
            return short_read(img, "ELF section data");
        // With size 40000, the chunks are 16384, 16384 and 7232 bytes.
        for (uint32_t done = 0; done < c.size;) {
            uint32_t n = std::min<uint32_t>(16384, c.size - done);
            model_add_data((uint32_t)address + done, n, raw + done, c.segment);
            done += n;
        }
    }

    // Symbols.
    for (const section &c : sections) {
        if (c.type != SHT_SYMTAB)
            continue;
        // A table with short entries is reported and skipped, and reading goes on.
        if (c.entsize < SYM_SIZE) {
            msg_report(1654, c.entsize);
            continue;
        }
        if (c.link >= sections.size())
            return short_read(img, "ELF symbol string table");
        const section &strtab = sections[c.link];
        const uint8_t *strings = img.at(strtab.offset, strtab.size);
        if (!strings || !img.at(c.offset, c.size))
            return short_read(img, "ELF symbol table");
        // Entry 0 is the null symbol. A partial entry at the end is dropped by the division.
        for (uint32_t i = 1; i < c.size / c.entsize; i++) {
            const uint8_t *e = img.data.data() + c.offset + (uint64_t)c.entsize * i;
            uint32_t at = img.r32(e), value = img.r32(e + 4);
            // Offsets are 0 name, 4 value, 12 info and 14 section index; st_size and st_other are
            // not read.
            uint8_t info = e[12];
            uint16_t shndx = img.r16(e + 14);
            if (at >= strtab.size || !memchr(strings + at, 0, strtab.size - at))
                return short_read(img, "ELF symbol string table");
            const char *symbol = (const char *)strings + at;
            if ((info & 15) == STT_SECTION || (info & 15) == STT_FILE || !*symbol)
                continue;
            // Binding 0 (local) becomes SYMF_LOCAL.
            uint32_t segment = 0, flags = (info >> 4) == 0 ? SYMF_LOCAL : 0;
            // An in-range index takes that section's segment, which is 0 for an unallocated one.
            // Index 0 and reserved indexes other than SHN_ABS give segment 0 silently. Other
            // indexes past the table are reported but the symbol is still added.
            if (shndx == SHN_ABS)
                flags |= SYMF_ABSOLUTE;
            else if (shndx && shndx < sections.size())
                segment = sections[shndx].segment;
            else if (shndx && shndx < SHN_LORESERVE)
                msg_report(1622, (int)shndx, symbol, name);
            model_add_symbol(symbol, value, segment, 0, flags);
        }
    }

    // Line records.
    for (const section &c : sections) {
        if (c.name != ".debug_line")
            continue;
        const uint8_t *bytes = img.at(c.offset, c.size);
        if (!bytes)
            return short_read(img, "ELF line program");
        cursor all = {bytes, bytes + c.size, &img};
        // A section may hold several line programs back to back, and each call moves all.p past
        // one of them.
        while (all.p < all.end)
            if (!read_line_program(img, all, sections))
                return false;
    }
    return true;
}
