// The listing of pass 2, written twice: as plain text, whose addresses are
// offsets in each psect and whose relocated words hold what this module
// knows, and as records for the linker, which fills in the final addresses
// and words when it links the module. The records are text chunks
// (CONDEXPR) and, for every address and every relocated word, a fixup
// (LISTFIX): the field as the module has it, the relocation kind, the
// offset of the relocated bytes in the field, the hex digits to print and
// the relocation program the object uses for that word. The object names
// both files (LISTRELOC), so the final link writes the plain listing anew.
#include "osprey.h"

#include <algorithm>

static FILE *plain_file;
static FILE *record_file;
static bool listing_failed;
// Text not yet written as a chunk.
static std::string pending;

static void put_record(unsigned type, const uint8_t *body, size_t length)
{
    if (record_file && obj_write_record(record_file, type, body, static_cast<unsigned>(length)) != OBJ_OK)
        listing_failed = true;
}

static void flush_pending()
{
    for (size_t at = 0; at < pending.size(); at += OBJ_MAX_BODY) {
        size_t n = std::min<size_t>(OBJ_MAX_BODY, pending.size() - at);
        put_record(REC_CONDEXPR, reinterpret_cast<const uint8_t *>(pending.data() + at), n);
    }
    pending.clear();
}

bool list_open()
{
    listing_failed = false;
    pending.clear();
    plain_file = os_fopen_replace(opts.listing.c_str(), "w");
    if (!plain_file) {
        msg_report(1433, opts.listing.c_str());
        return false;
    }
    record_file = os_fopen_replace(opts.listing_records.c_str(), "wb");
    if (!record_file) {
        msg_report(1433, opts.listing_records.c_str());
        fclose(plain_file);
        plain_file = nullptr;
        return false;
    }
    return true;
}

void list_text(const std::string &text)
{
    if (!plain_file)
        return;
    fputs(text.c_str(), plain_file);
    pending += text;
}

// A four-digit field: `shown` as the module knows it; when the linker
// changes it, `value` is the field the relocation patches.
static void list_field(unsigned shown, unsigned value, const emit_line_reloc *reloc)
{
    if (!plain_file)
        return;
    std::string digits = str_printf("%04X", shown & 0xFFFF);
    fputs(digits.c_str(), plain_file);
    if (!reloc) {
        pending += digits;
        return;
    }
    flush_pending();
    std::vector<uint8_t> body(7);
    put_u32(body.data(), value, order_little);
    body[4] = static_cast<uint8_t>(reloc->byte_offset);
    body[5] = static_cast<uint8_t>(reloc->kind);
    body[6] = 4;
    body.insert(body.end(), reloc->code.begin(), reloc->code.end());
    put_record(REC_LISTFIX, body.data(), body.size());
}

// The address column: the psect's base added by the linker, unless the
// psect is absolute (the offset is the address then).
static void list_address(int psect, long loc)
{
    auto place = std::make_shared<expr>();
    place->kind = EX_PLACE;
    place->op = psect;
    place->value = loc;
    long v;
    if (expr_constant(place, &v)) {
        list_field(static_cast<unsigned>(v), 0, nullptr);
        return;
    }
    emit_line_reloc reloc{0, reloc_kind(RT_COMPLEX, 4), 0, {}};
    if (!expr_postfix(place, reloc.code)) {
        list_field(static_cast<unsigned>(loc), 0, nullptr);
        return;
    }
    reloc.code.push_back(0);
    list_field(static_cast<unsigned>(loc), 0, &reloc);
}

// The word `i` of the line: relocated when exactly one relocation falls in
// it. No emitter puts two into one unit; should one, the listing shows the
// module's word rather than half of the linked one.
static void list_unit(size_t i)
{
    const emit_line_reloc *found = nullptr;
    int count = 0;
    for (const emit_line_reloc &r : emit_line_relocs)
        if (r.unit == i) {
            found = &r;
            count++;
        }
    list_field(emit_line_units[i], emit_line_units[i], count == 1 ? found : nullptr);
}

void list_line(const std::string &text, int psect, long loc)
{
    if (!plain_file)
        return;
    list_text(str_printf("%6u ", src_line));
    if (psect >= 0)
        list_address(psect, loc);
    else
        list_text("    ");
    if (emit_line_units.empty())
        list_text("       " + text + "\n");
    for (size_t i = 0; i < emit_line_units.size(); i++) {
        if (i > 0) {
            list_text("       ");
            list_address(psect, loc + static_cast<long>(i));
        }
        list_text("  ");
        list_unit(i);
        list_text(i == 0 ? " " + text + "\n" : "\n");
    }
}

void list_close()
{
    if (!plain_file)
        return;
    flush_pending();
    uint8_t end[2] = {0, 0};
    put_record(REC_END, end, sizeof end);
    if (!os_fclose_written(plain_file))
        msg_report(1433, opts.listing.c_str());
    if (!os_fclose_written(record_file) || listing_failed)
        msg_report(1433, opts.listing_records.c_str());
    plain_file = record_file = nullptr;
}
