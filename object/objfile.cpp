// Object-file records: framing, byte-order maps, the bounded body cursor, the
// body builder and the decoders of the records every reader shares.
//
// The header is always little-endian; fields inside bodies go through the
// maps. A body is read into a 512-byte buffer only after its length has been
// checked against the caller's limit, and every field is then taken through
// an obj_cursor that knows where the body ends.
#include "objfile.h"

#include <cstring>

// Each map gives, for the byte of weight 8*i, its position inside the field. With order_big, map32
// {3,2,1,0} reads the bytes 12 34 56 78 as 0x12345678, and order_little reads them as 0x78563412.
const byte_order order_little = {{0, 1, 2, 3}, {0, 1}};
const byte_order order_big = {{3, 2, 1, 0}, {1, 0}};
// The current body order starts out little-endian.
byte_order obj_order = order_little;

// Names of the record types, indexed by type.
static const char *const type_names[OBJ_MAX_TYPE + 1] = {
    "?",         "TEXT",      "PSECT",    "RELOC",     "SYM",       "START",
    "END",       "IDENT",     "XPSECT",   "SEGMENT",   "XSYM",      "SIGNAT",
    "FNINFO",    "FNCONF",    "SEGSTART", "PSECTLIM",  "LISTRELOC", "CONDEXPR",
    "LISTFIX",   "CONDITION", "RESERVE",  "SPACELIM",  "INDIRLIST", "PSECTBOUND",
};
// The table needs exactly one name per type up to REC_PSECTBOUND, so a type added without a name
// stops the build here.
static_assert(sizeof type_names / sizeof type_names[0] == REC_PSECTBOUND + 1);

const char *obj_type_name(unsigned type)
{
    // Types out of range share the "?" of entry 0.
    return obj_type_valid(type) ? type_names[type] : "?";
}

// ---------------------------------------------------------------------------
// Byte-order maps
// ---------------------------------------------------------------------------
bool order_is_valid(const byte_order &o)
{
    // Each position sets one bit, so only a permutation of 0..3 sets all four bits and reaches
    // 0xF. For example, {0,0,2,3} leaves bit 1 clear and fails, even though every entry is in
    // range.
    unsigned seen32 = 0;
    for (uint8_t pos : o.map32) {
        if (pos > 3)
            return false;
        seen32 |= 1u << pos;
    }
    // The 16-bit map must be exactly {0,1} or {1,0}.
    bool ok16 = o.map16[0] <= 1 && o.map16[1] <= 1 && o.map16[0] != o.map16[1];
    return seen32 == 0xF && ok16;
}

// Positions are masked so that even an unchecked map stays inside the field.
uint16_t get_u16(const uint8_t *p, const byte_order &o)
{
    // The masks keep every access inside the 2-byte field, even for a map that order_is_valid
    // rejects.
    return (uint16_t)(p[o.map16[1] & 1] << 8 | p[o.map16[0] & 1]);
}

uint32_t get_u32(const uint8_t *p, const byte_order &o)
{
    uint32_t v = 0;
    // The byte of weight 8*i comes from position map32[i].
    for (int i = 3; i >= 0; i--)
        v |= (uint32_t)p[o.map32[i] & 3] << (8 * i);
    return v;
}

// A 3-byte field uses the three positions of map32 after the first when the
// least significant byte of a 4-byte field is not at position 0 (big-endian
// maps), else the first three.
static unsigned u24_first(const byte_order &o) { return o.map32[0] != 0 ? 1 : 0; }

uint32_t get_u24(const uint8_t *p, const byte_order &o)
{
    // order_big has map32[0] == 3, so b is 1 and positions 2, 1 and 0 give weights 0, 8 and 16;
    // the bytes AA BB CC read as 0xAABBCC. order_little gives b == 0 and uses positions 0, 1 and
    // 2.
    unsigned b = u24_first(o);
    uint32_t v = 0;
    for (unsigned i = 0; i < 3; i++)
        v |= (uint32_t)p[o.map32[b + i] & 3] << (8 * i);
    return v;
}

void put_u16(uint8_t *p, uint16_t v, const byte_order &o)
{
    // Mirrors get_u16, so a put then a get with the same valid map returns the value unchanged.
    p[o.map16[0] & 1] = (uint8_t)v;
    p[o.map16[1] & 1] = (uint8_t)(v >> 8);
}

void put_u32(uint8_t *p, uint32_t v, const byte_order &o)
{
    // Each byte of v goes to the position its weight maps to, the inverse of get_u32.
    for (unsigned i = 0; i < 4; i++)
        p[o.map32[i] & 3] = (uint8_t)(v >> (8 * i));
}

void put_u24(uint8_t *p, uint32_t v, const byte_order &o)
{
    unsigned b = u24_first(o);
    for (unsigned i = 0; i < 3; i++)
        p[o.map32[b + i] & 3] = (uint8_t)(v >> (8 * i));
}

// These fixed little-endian helpers serve the record header, which ignores any map.
uint16_t get_le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t get_le32(const uint8_t *p) { return get_le16(p) | (uint32_t)get_le16(p + 2) << 16; }
void put_le16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put_le32(uint8_t *p, uint32_t v)
{
    put_le16(p, (uint16_t)v);
    put_le16(p + 2, (uint16_t)(v >> 16));
}

// ---------------------------------------------------------------------------
// Framing
// ---------------------------------------------------------------------------
obj_status obj_read_header(FILE *f, obj_record *r)
{
    // The header holds a 16-bit little-endian body length, and the type in byte 2.
    uint8_t h[OBJ_HEADER_SIZE];
    size_t got = fread(h, 1, sizeof h, f);
    if (got < sizeof h) {
        if (ferror(f))
            return OBJ_IO_ERROR;
        // No bytes at all means a clean end between records; a partial header is reported apart
        // from that.
        return got == 0 ? OBJ_END_OF_FILE : OBJ_SHORT_HEADER;
    }
    r->length = get_le16(h);
    r->type = h[2];
    return OBJ_OK;
}

obj_status obj_read_body(FILE *f, obj_record *r, unsigned limit)
{
    // Any limit above OBJ_RECORD_SIZE is capped, so a longer length is always refused whatever the
    // caller passes.
    if (limit > OBJ_RECORD_SIZE)
        limit = OBJ_RECORD_SIZE;
    // The length is checked before reading, so an overlong body is left unread in the file and
    // obj_skip_body can move past it.
    if (r->length > limit)
        return OBJ_TOO_LONG;
    if (fread(r->body, 1, r->length, f) != r->length)
        return ferror(f) ? OBJ_IO_ERROR : OBJ_SHORT_BODY;
    return OBJ_OK;
}

obj_status obj_skip_body(FILE *f, unsigned length)
{
    // Reads at most 256 bytes at a time; 600 bytes take reads of 256, 256 and 88.
    uint8_t scratch[256];
    while (length > 0) {
        unsigned n = length < sizeof scratch ? length : (unsigned)sizeof scratch;
        if (fread(scratch, 1, n, f) != n)
            return ferror(f) ? OBJ_IO_ERROR : OBJ_SHORT_BODY;
        length -= n;
    }
    return OBJ_OK;
}

obj_status obj_write_record(FILE *f, unsigned type, const uint8_t *body, unsigned length)
{
    // An oversized body is refused before the header goes out, so no half-written record results.
    if (length > OBJ_MAX_BODY)
        return OBJ_TOO_LONG;
    uint8_t h[OBJ_HEADER_SIZE];
    put_le16(h, (uint16_t)length);
    h[2] = (uint8_t)type;
    if (fwrite(h, 1, sizeof h, f) != sizeof h)
        return OBJ_IO_ERROR;
    // With a zero length only the header is written.
    if (length > 0 && fwrite(body, 1, length, f) != length)
        return OBJ_IO_ERROR;
    return OBJ_OK;
}

// ---------------------------------------------------------------------------
// Bounded cursor
// ---------------------------------------------------------------------------
obj_cursor cur_open(const uint8_t *body, unsigned length, const byte_order &o)
{
    // The cursor keeps a pointer to the order, so that order must outlive it.
    return obj_cursor{body, body + length, &o, false};
}

// A bad cursor reports nothing left, so loops that stop on cur_at_end also stop after a failure.
unsigned cur_left(const obj_cursor &c) { return c.bad ? 0 : (unsigned)(c.end - c.pos); }
bool cur_at_end(const obj_cursor &c) { return cur_left(c) == 0; }

// Claims n bytes; null (and the cursor marked bad) when fewer are left.
static const uint8_t *cur_take(obj_cursor &c, unsigned n)
{
    // Once the cursor is bad every later take fails too, so a run of reads needs only one check of
    // c.bad at its end. The failed reads return 0.
    if (c.bad || (unsigned)(c.end - c.pos) < n) {
        c.bad = true;
        return nullptr;
    }
    const uint8_t *p = c.pos;
    c.pos += n;
    return p;
}

uint8_t cur_u8(obj_cursor &c)
{
    const uint8_t *p = cur_take(c, 1);
    return p ? *p : 0;
}

uint16_t cur_u16(obj_cursor &c)
{
    const uint8_t *p = cur_take(c, 2);
    return p ? get_u16(p, *c.order) : 0;
}

uint32_t cur_u32(obj_cursor &c)
{
    const uint8_t *p = cur_take(c, 4);
    return p ? get_u32(p, *c.order) : 0;
}

uint16_t cur_le16(obj_cursor &c)
{
    const uint8_t *p = cur_take(c, 2);
    return p ? get_le16(p) : 0;
}

uint32_t cur_le32(obj_cursor &c)
{
    const uint8_t *p = cur_take(c, 4);
    return p ? get_le32(p) : 0;
}

const char *cur_name(obj_cursor &c)
{
    // The name must end with a zero byte inside the body. The pointer returned points into the
    // body, so it is valid only while the body is.
    if (c.bad)
        return "";
    const void *zero = memchr(c.pos, 0, (size_t)(c.end - c.pos));
    if (!zero) {
        c.bad = true;
        return "";
    }
    const char *name = (const char *)c.pos;
    // The cursor moves past the terminating zero.
    c.pos = (const uint8_t *)zero + 1;
    return name;
}

// Skipping beyond the end marks the cursor bad, as a failed read does.
void cur_skip(obj_cursor &c, unsigned n) { cur_take(c, n); }

// This gives the position of the first unread byte, such as where TEXT data begins after its
// offset and name.
unsigned cur_offset(const obj_cursor &c, const uint8_t *body) { return (unsigned)(c.pos - body); }

// ---------------------------------------------------------------------------
// Body builder
// ---------------------------------------------------------------------------
void build_start(obj_builder &b, const byte_order &o)
{
    // Resets the length and the overflow flag and records the order; every record must start here.
    b.length = 0;
    b.overflow = false;
    b.order = &o;
}

// The overflow flag stays set, so nothing fits after the first failure.
bool build_fits(const obj_builder &b, unsigned n) { return !b.overflow && b.length + n <= OBJ_MAX_BODY; }

// Claims n bytes at the end of the body; null (and overflow) when they do not fit.
static uint8_t *build_take(obj_builder &b, unsigned n)
{
    // A field that does not fit is dropped, and every later field fails too. build_write then
    // refuses the whole record instead of writing it truncated.
    if (!build_fits(b, n)) {
        b.overflow = true;
        return nullptr;
    }
    uint8_t *p = b.body + b.length;
    b.length += n;
    return p;
}

void build_u8(obj_builder &b, uint8_t v)
{
    if (uint8_t *p = build_take(b, 1))
        *p = v;
}

void build_u16(obj_builder &b, uint16_t v)
{
    if (uint8_t *p = build_take(b, 2))
        put_u16(p, v, *b.order);
}

void build_u32(obj_builder &b, uint32_t v)
{
    if (uint8_t *p = build_take(b, 4))
        put_u32(p, v, *b.order);
}

void build_bytes(obj_builder &b, const void *data, unsigned n)
{
    if (uint8_t *p = build_take(b, n))
        memcpy(p, data, n);
}

// The terminating zero is written too, so an empty name takes one byte.
void build_name(obj_builder &b, const char *name) { build_bytes(b, name, (unsigned)strlen(name) + 1); }

obj_status build_write(FILE *f, unsigned type, const obj_builder &b)
{
    if (b.overflow)
        return OBJ_TOO_LONG;
    return obj_write_record(f, type, b.body, b.length);
}

// ---------------------------------------------------------------------------
// Decoders
// ---------------------------------------------------------------------------
bool decode_ident(const uint8_t *body, unsigned length, obj_ident *out, bool *valid_maps)
{
    // The six map bytes are single bytes, so the order passed only matters for how the cursor is
    // set up.
    obj_cursor c = cur_open(body, length, order_little);
    for (uint8_t &m : out->order.map32)
        m = cur_u8(c);
    for (uint8_t &m : out->order.map16)
        m = cur_u8(c);
    out->machine = cur_name(c);
    out->version = {0, 0};
    // The version bytes are optional; without them the version stays 0.0.
    if (cur_left(c) >= 2) {
        out->version.major = cur_u8(c);
        out->version.minor = cur_u8(c);
    }
    *valid_maps = order_is_valid(out->order);
    return !c.bad;
}

void build_ident(obj_builder &b, const byte_order &o, const char *machine, obj_version v)
{
    build_bytes(b, o.map32, 4);
    build_bytes(b, o.map16, 2);
    build_name(b, machine);
    // When version_code is 0 the version bytes are left out, and decode_ident then reads 0.0.
    if (version_code(v) != 0) {
        build_u8(b, v.major);
        build_u8(b, v.minor);
    }
}

bool decode_text(obj_cursor c, obj_text *out)
{
    // The cursor is a copy, so the caller's position does not move.
    out->offset = cur_u32(c);
    out->psect = cur_name(c);
    // The data points into the body and runs to its end.
    out->data = c.pos;
    out->data_length = cur_left(c);
    return !c.bad;
}

bool decode_sym_entry(obj_cursor &c, bool extended, obj_sym_entry *out)
{
    out->value = cur_u32(c);
    out->flags = cur_u16(c);
    // Extended entries carry a 16-bit selector between the flags and the psect name; plain entries
    // give 0.
    out->selector = extended ? cur_u16(c) : 0;
    out->psect = cur_name(c);
    out->name = cur_name(c);
    return !c.bad;
}

void build_sym_entry(obj_builder &b, const obj_sym_entry &e, bool extended)
{
    build_u32(b, e.value);
    build_u16(b, e.flags);
    if (extended)
        build_u16(b, e.selector);
    build_name(b, e.psect);
    build_name(b, e.name);
}

// Version rules: which XPSECT fields a module of version v carries.
bool decode_xpsect(obj_cursor c, obj_version v, obj_xpsect *out)
{
    // Every fixed field is read whatever the version, then kept or zeroed by version. A 1.0 module
    // keeps its selector but gets type 0, space 0 and delta 1.
    out->max_size = cur_u32(c);
    out->boundary = cur_u16(c);
    uint16_t selector = cur_u16(c);
    uint8_t space = cur_u8(c);
    uint8_t delta = cur_u8(c);
    cur_skip(c, 1);
    uint8_t type = cur_u8(c);
    out->selector = version_at_least(v, 1, 0) ? selector : 0;
    out->type = version_code(v) > version_code({1, 0}) ? type : 0;
    out->space = version_at_least(v, 3, 3) ? space : 0;
    // A delta of 0 is turned into 1, so dividing by delta never divides by zero.
    out->delta = version_at_least(v, 3, 4) && delta != 0 ? delta : 1;
    out->psect = cur_name(c);
    out->class_name = "";
    out->with_psect = "";
    // The trailing names are optional; with_psect is read only from version 3.5 on.
    if (!c.bad && !cur_at_end(c))
        out->class_name = cur_name(c);
    if (!c.bad && !cur_at_end(c) && version_at_least(v, 3, 5))
        out->with_psect = cur_name(c);
    return !c.bad;
}

bool decode_segment_entry(obj_cursor &c, obj_segment_entry *out)
{
    out->length = cur_u32(c);
    out->load = cur_u32(c);
    out->selector = cur_u16(c);
    // These two bytes are skipped; build_segment_entry writes zeros in their place.
    cur_skip(c, 2);
    out->link = cur_u32(c);
    out->name = cur_name(c);
    return !c.bad;
}

void build_segment_entry(obj_builder &b, const obj_segment_entry &e)
{
    build_u32(b, e.length);
    build_u32(b, e.load);
    build_u16(b, e.selector);
    build_u16(b, 0);
    build_u32(b, e.link);
    build_name(b, e.name);
}
