// The OMF-51 module (key "omf51"): the absolute object format of 8051
// tools, whose debuggers read it. Written, the model becomes a single
// module: its header, then for each source file a block holding that
// file's public and local symbols and its lines, then the program bytes
// and the closing record. Read, only what a debugger needs (debug records
// and content) is taken in; other record types are stepped over. The record layer, the reader and the dump are shared with the
// extended form (eomf51.cpp).
//
// Every record is checked whole before it is used: its length against the
// file, its checksum, and each field against the record's end, so a cut
// or damaged file ends in a numbered message and never in a read past a
// record. Numbers a record uses as references (a line's segment id) are
// mapped through what the file itself defined; one it never defined is
// reported and taken as none.
#include "omf51.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <map>

namespace omf {

// ---------------------------------------------------------------------------
// records
// ---------------------------------------------------------------------------

read_status read_record(FILE *in, record &r, bool report, bool prefix)
{
    // The offset is taken before the type byte so that messages and the dump point at the record's
    // first byte; with a prefix it is taken again after the four skipped bytes.
    r.offset = ftell(in);
    int type = fgetc(in);
    // With prefix set, a 0xCB byte and the three bytes after it are stepped over and the record
    // proper starts after them; a file cut inside those three bytes is reported as cut.
    if (prefix && type == 0xCB) {
        uint8_t skipped[3];
        if (fread(skipped, 1, 3, in) != 3) {
            if (report)
                msg_report(1041);
            return READ_BAD;
        }
        r.offset = ftell(in);
        type = fgetc(in);
    }
    // End of file where a record would start is a clean end, not an error: the caller decides
    // whether the module was complete.
    if (type == EOF)
        return READ_END;
    uint8_t length[2];
    if (fread(length, 1, 2, in) != 2) {
        if (report)
            msg_report(1041);
        return READ_BAD;
    }
    r.type = (unsigned)type;
    // The 16-bit little-endian length counts the body and the trailing checksum byte, so a record
    // of length n occupies n + 3 bytes in the file.
    r.length = read16_le(length);
    std::vector<uint8_t> bytes(r.length);
    if (fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
        if (report)
            msg_report(1041);
        return READ_BAD;
    }
    // The type, both length bytes and every body byte, checksum included, must add to a multiple
    // of 256. For example, type 0x02, length 2, body 0x00 and checksum 0xFC sum to 0x100, whose
    // low byte is 0.
    unsigned sum = r.type + length[0] + length[1];
    for (uint8_t b : bytes)
        sum += b;
    if (sum & 0xFF) {
        if (report)
            msg_report(1040, r.type, sum & 0xFF);
        return READ_BAD;
    }
    // At verbose level 2 and above, every checked record is shown whole, header included;
    // dump_module relies on this and adds its own hex only at level 1.
    if (report && settings.verbose >= 2) {
        std::vector<uint8_t> whole = {(uint8_t)r.type, length[0], length[1]};
        whole.insert(whole.end(), bytes.begin(), bytes.end());
        hex_dump(stdout, 0, 16, whole.data(), whole.size(), "%04lX:", true);
    }
    // The checksum byte is dropped, so callers see only the fields; a zero-length record leaves an
    // empty body.
    if (!bytes.empty())
        bytes.pop_back();
    r.body = std::move(bytes);
    return READ_OK;
}

// Appends a 16-bit value low byte first, the order read_record and the cursor expect.
void put16(std::vector<uint8_t> &b, unsigned v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

// Writes a length byte, then at most max characters, upper-cased when asked; a longer name is cut
// to max without a message.
void put_name(std::vector<uint8_t> &b, const std::string &name, size_t max, bool upper)
{
    size_t n = std::min(name.size(), max);
    b.push_back((uint8_t)n);
    for (size_t i = 0; i < n; i++)
        b.push_back(upper ? (uint8_t)toupper((unsigned char)name[i]) : (uint8_t)name[i]);
}

// Emits one whole record: the length is the body plus one for the checksum, which is chosen so
// that the record's bytes sum to zero mod 256. For type 0x02 and body {0x00}, length 2 and
// checksum 0xFC are written.
void writer::put(unsigned record_type, const std::vector<uint8_t> &record_body)
{
    unsigned length = (unsigned)record_body.size() + 1;
    unsigned sum = record_type + (length & 0xFF) + (length >> 8);
    fputc((int)record_type, out);
    fputc((int)(length & 0xFF), out);
    fputc((int)(length >> 8), out);
    for (uint8_t b : record_body)
        sum += b;
    if (!record_body.empty())   // (an empty body, as a file end record's, may have no buffer)
        fwrite(record_body.data(), 1, record_body.size(), out);
    fputc((int)((0x100 - (sum & 0xFF)) & 0xFF), out);
}

// Ends the record being gathered by item(): the prelude, when set, runs first with its context,
// then the gathered body is written only if a type was started. The writer is empty afterwards, so
// calling flush twice writes nothing more.
void writer::flush()
{
    if (prelude)
        prelude(context);
    if (type && !body.empty())
        put(type, body);
    type = 0;
    body.clear();
}

std::vector<uint8_t> &writer::item(unsigned record_type, unsigned item_kind)
{
    // Items of one type and kind share a record until its body passes 500 bytes; the check is made
    // before an item is added, so a body can end somewhat over 500. Any other type or kind ends
    // the current record and opens a new one whose first byte is the kind.
    if (type == record_type && kind == item_kind && body.size() <= 500)
        return body;
    flush();
    type = record_type;
    kind = item_kind;
    body.assign(1, (uint8_t)item_kind);
    return body;
}

// Maps a model segment to the OMF-51 segment type by the first letter of its name, in either case:
// C code 0, X 1, D 2, I 3, B 4. A missing segment, a missing name or any other letter gives 5, the
// type named NUMBER in segment_type_names.
unsigned segment_type(uint32_t segment)
{
    const model_segment *s = model_segment_at_number(segment);
    if (!s || !s->name)
        return 5;
    switch (toupper((unsigned char)s->name[0])) {
    case 'C': return 0;
    case 'X': return 1;
    case 'D': return 2;
    case 'I': return 3;
    case 'B': return 4;
    default: return 5;
    }
}

// The info byte of a symbol item: the segment type in the low three bits, plus 0x40 for a
// variable. Code segments and symbols flagged SYMF_CODE get no 0x40; e.g. a data symbol in segment
// DATA gives 0x42, which debug_items reads back as type 2, not code.
unsigned symbol_info(const model_symbol *s)
{
    unsigned type = segment_type(s->segment);
    return type | (type == 0 || (s->flags & SYMF_CODE) ? 0 : 0x40);
}

// Drops everything from the last '.', so "main.c" gives "main"; a null name gives an empty one.
std::string block_name(const char *file_name)
{
    std::string name = file_name ? file_name : "";
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// Pending debug items are flushed first so content always follows them. Each data block, in
// address order, is clipped to [low, high) and written in pieces of at most 256 bytes. For a block
// at 0x1F0 of 0x150 bytes the pieces start at 0x1F0 (256 bytes) and 0x2F0 (80 bytes).
void write_content(writer &w, uint64_t low, uint64_t high, const char *output)
{
    w.flush();
    for (const data_block *b : model_blocks_by_address()) {
        uint64_t from = std::max<uint64_t>(low, b->address);
        uint64_t to = std::min<uint64_t>(high, (uint64_t)b->address + b->length);
        if (from >= to)
            continue;
        // Content offsets are 16 bits: a byte above them would land at the
        // wrong address.
        if (to - 1 > 0xFFFF)
            msg_report(1710, "OMF-51", output, (unsigned long)std::max<uint64_t>(from, 0x10000));
        for (uint64_t at = from; at < to;) {
            // Each content body is a zero segment id, the 16-bit offset, then the bytes taken from
            // the block at their distance from its start.
            uint64_t n = std::min<uint64_t>(256, to - at);
            std::vector<uint8_t> body;
            body.push_back(0);
            put16(body, (unsigned)at);
            body.insert(body.end(), b->bytes + (at - b->address), b->bytes + (at - b->address) + n);
            w.put(REC_CONTENT, body);
            at += n;
        }
    }
}

// Type indices below 13 have fixed names; any other index yields null, which callers show as a
// number or as a typedef entry.
const char *predefined_type_name(unsigned index)
{
    static const char *const names[13] = {
        "typeless", "bit",   "signed char", "unsigned char", "signed int", "unsigned int", "signed long",
        "unsigned long", "float", "double", "code label", "void", "float big endian",
    };
    return index < 13 ? names[index] : nullptr;
}

// ---------------------------------------------------------------------------
// the record table
// ---------------------------------------------------------------------------

struct record_row {
    // The record type code, matched against r.type.
    unsigned type;
    // Name shown in dumps; a type with no row counts as unknown.
    const char *name;
    bool extended;    // only in the extended table
};

// One row per record type the reader accepts; a type missing here stops read_module with message
// 1042.
const record_row record_rows[] = {
    {REC_HEADER, "Module header", false},     {REC_END, "Module END", false},
    {REC_CONTENT, "Content", false},          {REC_FIXUP, "Fixup", false},
    {REC_SEGDEF, "Segment Def", false},       {REC_SCOPE, "Scope Def", false},
    {REC_DEBUG, "Debug Item", false},         {REC_PUBLIC, "Public Def", false},
    {REC_EXTERN, "External Def", false},      {REC_LIB_MODLOCS, "LIB Modlocs", false},
    {REC_LIB_MODNAME, "LIB Modname", false},  {REC_LIB_DICT, "LIB Dictionary", false},
    {REC_LIB_HEADER, "LIB Header", false},    {REC_KEIL_DEBUG, "Keil Debug Item", true},
    {REC_KEIL_TYPEDEF, "Keil typedef", true}, {REC_KEIL_INFO, "Keil info", true},
    {REC_SOURCE, "Source file name", true},
};

const char *record_name(unsigned type, bool extended)
{
    // The first matching row wins; rows marked extended count only when the extended table is
    // asked for.
    for (const record_row &row : record_rows)
        if (row.type == type && (extended || !row.extended))
            return row.name;
    return nullptr;
}

// Indexed by info & 7, so every three-bit value has an entry.
const char *const segment_type_names[8] = {"CODE", "XDATA", "DATA", "IDATA", "BIT", "NUMBER", "???6", "???7"};
// The five segments read_module ensures exist, in segment type order, so module_segments[t] names
// the segment for type t.
const char *const module_segments[5] = {"CODE", "XDATA", "DATA", "IDATA", "BIT"};

// ---------------------------------------------------------------------------
// reading
// ---------------------------------------------------------------------------

struct reader {
    // Input name used in messages.
    const char *name;
    // Display name of the format for messages.
    const char *format;
    // Zero outside a module block, so symbols and lines there belong to no file.
    uint32_t file = 0;                        // the current module block's file
    // Filled by segment items; line items name segments through it.
    std::map<unsigned, uint32_t> segments;    // segment id -> model segment
    // Cleared by any malformed record; read_module's result depends on it.
    bool whole = true;

    // A malformed record is reported and marks the read incomplete, but reading goes on with the
    // next record.
    void malformed(const record &r)
    {
        msg_report(1703, format, r.type, (unsigned long)r.offset, name);
        whole = false;
    }

    // The first byte of a debug record is the kind, shared by every item that follows.
    void debug_items(const record &r)
    {
        cursor c(r.body);
        unsigned kind = c.u8();
        if (!c.ok) {
            malformed(r);
            return;
        }
        // A kind above the line kind has no known item layout; a record with items is reported and
        // skipped, an empty one is passed over silently.
        if (kind > ITEM_LINE) {
            if (c.left())
                msg_report(1704, format, r.type, (unsigned long)r.offset, name, kind);
            return;
        }
        while (c.left()) {
            unsigned id = c.u8();
            // A line item is a segment id, a 16-bit offset and a 16-bit line number.
            if (kind == ITEM_LINE) {
                unsigned offset = c.u16(), line = c.u16();
                if (!c.ok)
                    break;
                model_add_line(line, offset, segment_of(r, id), file, 2);
                continue;
            }
            // Symbol and segment items are id, info byte, 16-bit offset, one more byte, then a
            // name.
            unsigned info = c.u8(), offset = c.u16();
            c.u8();   // filler, or the type index of the extended form
            std::string item = c.name();
            if (!c.ok)
                break;
            // A segment item reuses the model segment of that name, or adds one starting at the
            // item's offset with size 0 and the file's id as its group; either way the id now
            // refers to it.
            if (kind == ITEM_SEGMENT) {
                uint32_t number = model_segment_number(item.c_str());
                if (!number)
                    number = model_add_segment(item.c_str(), offset, 0, offset, id);
                segments[id] = number;
                continue;
            }
            // Symbols take their segment from the type bits, not the id: types 0 to 4 select the
            // matching named segment, any other type none. The 0x40 bit clear marks code, the
            // reverse of symbol_info.
            unsigned type = info & 7;
            uint32_t segment = type < 5 ? model_segment_number(module_segments[type]) : 0;
            uint32_t flags = (kind == ITEM_LOCAL ? SYMF_LOCAL : 0) | ((info & 0x40) ? 0 : SYMF_CODE);
            model_add_symbol(item.c_str(), offset, segment, file, flags);
        }
        // Items that overrun the record are not taken.
        if (!c.ok)
            malformed(r);
    }

    // Segment id 0 is none; another one must have been defined by a
    // segment item before.
    uint32_t segment_of(const record &r, unsigned id)
    {
        // Ids are looked up only in this module's own definitions, so a line that names an
        // undefined id is reported and kept with no segment.
        if (id == 0)
            return 0;
        auto found = segments.find(id);
        if (found != segments.end())
            return found->second;
        msg_report(1702, "Line record", (unsigned long)r.offset, name, "segment id", id);
        return 0;
    }
};

bool read_module(FILE *in, const char *name, bool extended)
{
    // The five type segments are made once, each with its type number as group, so symbols can be
    // placed by type even before any segment item.
    for (unsigned i = 0; i < 5; i++)
        if (!model_find_segment(module_segments[i]))
            model_add_segment(module_segments[i], 0, 0, 0, i);
    reader rd;
    rd.name = name;
    rd.format = extended ? "Extended OMF-51" : "OMF-51";
    record r;
    // A module ends with its end record: a file cut between two records
    // is told from a whole one by it.
    bool ended = false;
    // Records are read and checked one at a time, with messages on; a bad record stops the read at
    // once, since nothing after it can be located.
    for (;;) {
        read_status status = read_record(in, r, true, false);
        // End of file is clean only after a module end record; otherwise the file is reported as
        // cut and the read counts as incomplete.
        if (status == READ_END) {
            if (!ended)
                msg_report(1713, name, "module end record");
            return ended && rd.whole;
        }
        if (status == READ_BAD)
            return false;
        if (!record_name(r.type, extended)) {
            msg_report(1042, extended ? "eomf51" : "OMF51", r.type);
            return false;
        }
        // A header clears the ended mark and an end record sets it, so a later module in the file
        // also needs its own end record.
        if (r.type == REC_HEADER || r.type == REC_END)
            ended = r.type == REC_END;
        cursor c(r.body);
        switch (r.type) {
        case REC_CONTENT: {
            // The content's segment id is read past and not kept: the bytes are stored by offset
            // alone, in segment 0, and an empty content record adds nothing.
            c.u8();
            unsigned offset = c.u16();
            if (!c.ok)
                rd.malformed(r);
            else if (c.left())
                model_add_data(offset, (uint32_t)c.left(), c.p, 0);
            break;
        }
        // Only module blocks set the current file (model_add_file returns the same number for a
        // name seen before); do and procedure blocks are passed over.
        case REC_SCOPE: {
            unsigned block = c.u8();
            std::string block_name = c.name();
            if (!c.ok)
                rd.malformed(r);
            else if (block == BLOCK_MODULE)
                rd.file = model_add_file(block_name.c_str());
            else if (block == BLOCK_MODULE_END)
                rd.file = 0;
            break;
        }
        case REC_DEBUG:
        case REC_KEIL_DEBUG: rd.debug_items(r); break;
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------
// the dump
// ---------------------------------------------------------------------------

std::string printable(const std::string &text)
{
    // Non-printable characters are dropped, not escaped, so dumps stay on one line per item.
    std::string out;
    for (char ch : text)
        if (isprint((unsigned char)ch))
            out += ch;
    return out;
}

// Unknown indices are shown in hex so typedef references can be matched to the typedef dump.
std::string type_index_name(unsigned index)
{
    if (const char *name = predefined_type_name(index))
        return name;
    return str_printf("type(0x%X)", index);
}

// Mirrors debug_items but prints every field, including the type byte, BANK bits and the 0x80 bit,
// that the reader ignores.
void dump_items(cursor &c, bool extended)
{
    static const char *const kinds[4] = {"Local symbols", "Public symbols", "Segment symbols", "Line numbers"};
    unsigned kind = c.u8();
    printf("%s\n", kind <= ITEM_LINE ? kinds[kind] : "Unknown type");
    if (kind > ITEM_LINE)
        return;
    while (c.left()) {
        unsigned id = c.u8();
        if (kind == ITEM_LINE) {
            unsigned offset = c.u16(), line = c.u16();
            if (!c.ok)
                break;
            printf("\t\tSEG %u, offset 0x%4.4X, line %u\n", id, offset, line);
            continue;
        }
        unsigned info = c.u8(), offset = c.u16(), type = c.u8();
        std::string name = c.name();
        if (!c.ok)
            break;
        printf("\t\tSEG %u, ", id);
        if (kind != ITEM_SEGMENT) {
            // The info bits print as IND for 0x80, VAR or FUNC by 0x40, and a bank from bits 3 and
            // 4 when 0x20 is set.
            if (info & 0x80)
                printf("IND ");
            printf("%s", (info & 0x40) ? "VAR " : "FUNC ");
        }
        if (info & 0x20)
            printf("BANK %u ", (info >> 3) & 3);
        printf("%s ", segment_type_names[info & 7]);
        if (extended && kind != ITEM_SEGMENT) {
            // Only the extended form carries a type index here: indices below 32 that have no
            // fixed name are unknown, 32 and above refer to typedef entries.
            if (const char *t = predefined_type_name(type))
                printf("%s ", t);
            else
                printf(type < 32 ? "Unknown(%X) " : "Typedef(%X) ", type);
        }
        printf("offset 0x%4.4X: %s\n", offset, printable(name).c_str());
    }
    if (!c.ok)
        printf("Bad length\n");
}

// Entries are numbered from 0x20, the same numbering as the type indices dump_items prints as
// Typedef.
void dump_typedef(cursor &c)
{
    static const char *const spaces[6] = {"none", "IDATA", "XDATA", "PDATA", "DATA", "CODE"};
    printf("\n");
    for (unsigned index = 0x20; c.left(); index++) {
        printf("%27s0x%2.2X = ", "", index);
        unsigned key = c.u8();
        switch (key) {
        case 0x20: {
            // A parameter list: count, an extra byte shown only when nonzero, then per member two
            // offset bytes, a type index and a name.
            unsigned count = c.u8(), extra = c.u8();
            if (extra)
                printf("%X ", extra);
            printf("params (");
            for (unsigned m = 0; m < count && c.ok; m++) {
                unsigned offset = c.u8(), second = c.u8(), type = c.u8();
                std::string name = c.name();
                if (c.ok)
                    printf("%s%s %s offs %X/%X", m ? ", " : "", type_index_name(type).c_str(),
                           printable(name).c_str(), offset, second);
            }
            printf(")");
            break;
        }
        case 0x22: {
            c.u8();
            unsigned count = c.u16(), type = c.u8();
            printf("Array[%u] of %s", count, type_index_name(type).c_str());
            break;
        }
        case 0x23: {
            unsigned type = c.u8(), parms = c.u8();
            printf("Function returning %s ", type_index_name(type).c_str());
            if (parms)
                printf("parms 0x%X", parms);
            else
                printf("no parms");
            break;
        }
        case 0x24: {
            unsigned extra = c.u8();
            std::string name = c.name();
            printf("tag");
            if (extra)
                printf("(%X)", extra);
            printf(" %s", printable(name).c_str());
            break;
        }
        case 0x25: {
            unsigned size = c.u8(), extra = c.u8(), members = c.u8(), alias = c.u8();
            printf("struct size %u", size);
            if (extra)
                printf("(%X)", extra);
            printf(" membs %s tag 0x%X", type_index_name(members).c_str(), alias);
            break;
        }
        case 0x26: {
            c.u8();
            unsigned second = c.u8(), first = c.u8();
            printf("bitfield(%u@%u)", first, second);
            break;
        }
        case 0x28: {
            // A pointer entry is seven bytes and a target type index; the second byte prints as
            // the size and the third picks the memory space name, "?" when 5 is exceeded.
            uint8_t bytes[7];
            for (uint8_t &b : bytes)
                b = (uint8_t)c.u8();
            unsigned target = c.u8();
            printf("Pointer to %s size %u %s (", type_index_name(target).c_str(), bytes[1],
                   bytes[2] < 6 ? spaces[bytes[2]] : "?");
            for (uint8_t b : bytes)
                printf("%X ", b);
            printf(")");
            break;
        }
        default:
            // An entry of unknown key has no known length: the rest of the
            // record cannot be split into entries.
            printf("Unknown key 0x%02X\n", key);
            return;
        }
        // A field that ran past the record ends the dump of this record.
        if (!c.ok) {
            printf(" Bad length\n");
            return;
        }
        printf("\n");
    }
}

void dump_info(cursor &c)
{
    static const char *const kinds[5] = {"output", "source", "header", "linker script", "object/library"};
    printf("\n");
    while (c.left()) {
        unsigned key = c.u8();
        printf("\t\t");
        // Keys 0 to 4 are file entries: a flag byte, a 32-bit time stamp shown as UTC, and a name.
        if (key <= 4) {
            unsigned flag = c.u8();
            time_t stamp = (time_t)c.u32();
            std::string name = c.name();
            if (!c.ok) {
                printf("Bad length\n");
                return;
            }
            // "?" stays in place when gmtime cannot convert the stamp.
            char when[64] = "?";
            if (struct tm *t = gmtime(&stamp))
                strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", t);
            printf("File: %s", kinds[key]);
            if (flag)
                printf(" (%X)", flag);
            printf(", Time = %s; Name = '%s'\n", when, printable(name).c_str());
        } else if (key == 255) {
            std::string text = c.name();
            if (!c.ok) {
                printf("Bad length\n");
                return;
            }
            printf("Command line: '%s'\n", printable(text).c_str());
        } else {
            printf("Unknown key 0x%02X\n", key);
        }
    }
}

void dump_record(const record &r, bool extended)
{
    // Indexed by the scope record's block byte; values above 5 print as UNKNOWN.
    static const char *const blocks[6] = {"Module block",      "Do block",     "Procedure block",
                                          "Module block end", "Do block end", "Procedure block end"};
    cursor c(r.body);
    switch (r.type) {
    case REC_HEADER:
    case REC_END: {
        std::string name = c.name();
        // The end record has two bytes between its name and the register mask, which are read
        // past.
        if (r.type == REC_END)
            c.u16();
        unsigned value = c.u8();
        if (!c.ok) {
            printf("Bad length\n");
            return;
        }
        printf("Name: '%s'; %s = 0x%2.2X\n", printable(name).c_str(), r.type == REC_HEADER ? "TRN ID" : "REG MSK",
               value);
        return;
    }
    case REC_CONTENT: {
        unsigned id = c.u8(), offset = c.u16();
        if (!c.ok) {
            printf("Bad length\n");
            return;
        }
        printf("Seg id %u, offset = 0x%4.4X, %u bytes; ", id, offset, (unsigned)c.left());
        // Only the first twelve content bytes are shown; the count gives the full length.
        for (size_t i = 0; i < 12 && i < c.left(); i++)
            printf("%2.2X ", c.p[i]);
        printf("\n");
        return;
    }
    case REC_SCOPE: {
        unsigned block = c.u8();
        std::string name = c.name();
        if (!c.ok) {
            printf("Bad length\n");
            return;
        }
        printf("%s; Name = '%s'\n", block <= 5 ? blocks[block] : "UNKNOWN", printable(name).c_str());
        return;
    }
    case REC_DEBUG:
    case REC_KEIL_DEBUG: dump_items(c, extended); return;
    default: break;
    }
    // In the plain table the remaining known records print their header line only.
    if (!extended) {
        printf("\n");
        return;
    }
    switch (r.type) {
    case REC_KEIL_TYPEDEF: dump_typedef(c); return;
    case REC_KEIL_INFO: dump_info(c); return;
    case REC_SOURCE: {
        unsigned flags = c.u16();
        c.u8();
        std::string name = c.name();
        if (!c.ok)
            printf("Bad length\n");
        else
            printf("Flags: %X Name: '%s'\n", flags, printable(name).c_str());
        return;
    }
    default: printf("\n"); return;
    }
}

// Each record gets an offset, name and length line, then its decoded fields. A bad record ends the
// loop after read_record's message, and the result is true even then.
bool dump_module(FILE *in, bool extended)
{
    printf("%s file dump:\n\n", extended ? "Extended OMF-51" : "OMF-51");
    record r;
    read_status status;
    bool ended = false;
    while ((status = read_record(in, r, true, false)) == READ_OK) {
        if (r.type == REC_HEADER || r.type == REC_END)
            ended = r.type == REC_END;
        const char *name = record_name(r.type, extended);
        std::string shown = name ? name : str_printf("Unknown(0x%X)", r.type);
        printf("@%4.4lX %16.16s, len %3u: ", (unsigned long)r.offset, shown.c_str(), r.length);
        if (name) {
            dump_record(r, extended);
        } else {
            printf("\n");
            // At verbose level 2 read_record has already shown every record, so unknown ones get
            // their hex here only at level 1.
            if (settings.verbose == 1)
                hex_dump(stdout, 0, 16, r.body.data(), r.body.size(), "\t%04lX:", true);
        }
    }
    if (status == READ_END && !ended)
        msg_report(1713, input_name.c_str(), "module end record");
    return true;
}

} // namespace omf

// ---------------------------------------------------------------------------
// the plain module
// ---------------------------------------------------------------------------

namespace {

using namespace omf;

// Quiet read of the first record: only a well-formed record with a valid checksum and the header
// type is accepted, and nothing is reported for other files.
bool omf51_probe(FILE *in)
{
    record r;
    return read_record(in, r, false, false) == READ_OK && r.type == REC_HEADER;
}

bool omf51_read(FILE *in, const char *name) { return read_module(in, name, false); }

bool omf51_dump(FILE *in) { return dump_module(in, false); }

void omf51_write(FILE *out, const char *name) { write_plain(out, name, false); }

} // namespace

namespace omf {

// The output's own name, for a module of a model without files.
std::string output_block_name(const char *output)
{
    // The directory part is removed before the extension, so "out/prog.omf" gives "prog".
    std::string name = output;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return block_name(name.c_str());
}

void put_line_item(writer &w, const model_file *f, const model_line *l)
{
    // The owner text names the line for fit(), which maps the value to 16 bits and keeps a note
    // for report_cuts.
    std::string owner = str_printf("line %u of %s", l->line, f->name);
    std::vector<uint8_t> &item = w.item(REC_DEBUG, ITEM_LINE);
    // Segment id 0, since written items do not name segments by id.
    item.push_back(0);
    put16(item, w.addresses.fit(l->address, owner));
    put16(item, w.line_numbers.fit(l->line, owner));
}

void writer::report_cuts(const char *output) const
{
    // Runs once, after every record, so each value cut to 16 bits appears in one report per
    // output.
    addresses.report(output);
    line_numbers.report(output);
}

// Layout matches debug_items: id 0, info byte, 16-bit value, a zero byte, then the name. The
// extended form keeps up to 255 characters with one leading '_' removed and the case as is; the
// plain form upper-cases and cuts at 40.
static void put_symbol_item(writer &w, const model_symbol *s, unsigned kind, bool extended)
{
    std::vector<uint8_t> &b = w.item(REC_DEBUG, kind);
    b.push_back(0);
    b.push_back((uint8_t)symbol_info(s));
    put16(b, w.addresses.fit(s->value, s->name));
    b.push_back(0);
    if (extended)
        put_name(b, debug_item_name(s->name), 255, false);
    else
        put_name(b, s->name, 40, true);
}

void write_plain(FILE *out, const char *output, bool extended)
{
    writer w;
    w.out = out;
    size_t name_max = extended ? 255 : 40;
    std::string first;
    bool any = false;
    for (uint32_t i = 0; i < vec_count(model.files); i++) {
        const model_file *f = (const model_file *)vec_get(model.files, i);
        // Files after the first with no symbols and no lines get no block; the first always gets
        // one because it also names the header.
        if (i > 0 && f->symbol_count == 0 && f->line_count == 0)
            continue;
        std::string block = block_name(f->name);
        std::vector<uint8_t> b;
        if (i == 0) {
            first = block;
            put_name(b, block, name_max, true);
            b.push_back(0xFF);
            b.push_back(0);
            w.put(REC_HEADER, b);
            b.clear();
        }
        // Any items still gathered go out before the scope record, so they do not land inside this
        // block.
        w.flush();
        b.push_back(BLOCK_MODULE);
        put_name(b, block, name_max, true);
        w.put(REC_SCOPE, b);
        // Public symbols come first (pass 0), then locals (pass 1), each in the file's symbol
        // order; the loops run only once the file's symbol and line arrays exist.
        for (int local = 0; local <= 1; local++)
            for (uint32_t k = 0; k < f->symbol_count && f->symbols; k++)
                if (((f->symbols[k]->flags & SYMF_LOCAL) != 0) == (local == 1))
                    put_symbol_item(w, f->symbols[k], local ? ITEM_LOCAL : ITEM_PUBLIC, extended);
        for (uint32_t k = 0; k < f->line_count && f->lines; k++)
            put_line_item(w, f, f->lines[k]);
        w.flush();
        b.assign(1, BLOCK_MODULE_END);
        put_name(b, block, name_max, true);
        w.put(REC_SCOPE, b);
        // Content is written once, after the first block, covering every address a 32-bit block
        // can hold; write_content reports any above 16 bits.
        if (i == 0)
            write_content(w, 0, 0x100000000ull, output);
        any = true;
    }
    // A model of a HEX image alone still gets a module, named after the
    // output: an empty file would lose the image without a word.
    if (!any) {
        first = output_block_name(output);
        std::vector<uint8_t> b;
        put_name(b, first, name_max, true);
        b.push_back(0xFF);
        b.push_back(0);
        w.put(REC_HEADER, b);
        write_content(w, 0, 0x100000000ull, output);
    }
    std::vector<uint8_t> b;
    put_name(b, first, name_max, true);
    // Per dump_record, the two zero bytes are skipped and 0x0F reads back as the register mask.
    b.insert(b.end(), {0, 0, 0x0F, 0});
    w.put(REC_END, b);
    w.report_cuts(output);
}

std::string debug_item_name(const char *name)
{
    // One leading underscore is removed: "_main" becomes "main"; a null name gives an empty
    // string.
    std::string s = name ? name : "";
    if (!s.empty() && s[0] == '_')
        s.erase(0, 1);
    return s;
}

} // namespace omf

// Gathers the plain module's probe, reader, writer and dump with its display name, key and
// extension for the format table; true marks outputs to be opened in binary mode.
const format_desc omf51_format = {omf51_probe, omf51_read, omf51_write, omf51_dump, "OMF-51", "omf51", "omf", true};
