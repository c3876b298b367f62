// Range-spec text: the one reader of the address ranges that cross a command
// line, for the linker's -A classes and the range lists the driver hands the
// code generator (rangespec.cpp).
//
//   spec   := name "=" item { "," item }
//   item   := low "-" high [ "-" overrun ] [ "/" load ] [ ("*" | "x" | "X") count ]
//   number := "0x" hex-digits [suffix] | digits [ "h" | "o" | "q" ] | decimal-digits "d"
//
// A number is decimal unless a 0x prefix or an h suffix makes it hexadecimal
// or an o or q suffix octal; it must fit 32 bits. An item stands for `count`
// ranges, each one stride (overrun - low + 1) further than the one before;
// with a load address only the load moves. The overrun and the load belong to
// the linker's ranges, which are kept as a start and a length: only the
// placement form reads them. Bad text is a fatal numbered message (441-449)
// naming the spec's subject.
#pragma once

#include <cstdint>

// Reads one number at *cursor and advances the cursor past it. 0 on success,
// 1 on a bad number or one that does not fit 32 bits (the cursor stays).
int range_parse_number(const char **cursor, uint32_t *out);

// One item of a spec.
struct range_item {
    uint32_t low;       // first address of the first range
    uint32_t high;      // last address of the first range
    uint32_t overrun;   // last address a psect may run on to (high when not given)
    uint32_t load;      // load address of the first range (low when not given)
    uint32_t count;     // ranges the item stands for
    bool load_given;    // a load address was given: only the load moves
};

// Which items a spec may hold.
enum range_item_form {
    RANGE_ITEM_LIST,       // range lists: low-high and a count of at least 1
    RANGE_ITEM_PLACEMENT,  // the linker's classes: overrun and load too; a count of 0
                           // adds nothing, and each range's length must fit 32 bits
};

// Called for each item read, in the order of the text.
typedef void (*range_item_fn)(void *context, const range_item &item);

// Reads a whole spec, handing each item to `add` as soon as it is read. Item
// messages name `subject`, the others the text. False after a report.
bool range_spec_read(const char *text, const char *subject, range_item_form form, void *context,
                     range_item_fn add);
