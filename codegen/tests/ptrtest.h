// The differential tester of pointers and data: random C programs whose
// pointers move between constant data in program memory and RAM, each with
// the bytes the host's run of the same program leaves in its result
// globals and RAM arrays.
//
// A 64-bit seed makes one program, the same on every host. Its data:
// string literals, constant strings and tables of bytes, ints and
// structures (struct rec, whose member name points to a string), constant
// tables of strings; RAM buffers of chars, bytes and ints, RAM arrays of
// structures and of pointers, some of them qualified into other banks.
// Its pointers: globals, locals and statics of main, parameters, statics of
// functions, function results, pointers to pointers, pointer members and
// elements; each holds constant data, RAM or both, which is what the code
// generator must follow through the whole program (a variable of both
// kinds carries a tag). The statements of main assign pointers from
// literals, arrays, elements, members, other pointers, conditional
// expressions and calls; step them (++, --, +=, -=); read through them
// (*p, p[i], *(p + i), *p++, p->m, **pp); write RAM through them; compare
// them (==, != across objects and with null, <, > and - within one
// object); call functions made from a set of forms (string sums, copies
// from constant data into RAM and back, bounded copies, fills, choices and
// searches returning pointers, tables of strings, structure readers and
// writers, stores through pointers to pointers, a static pointer kept
// between calls), in loops of fixed trip counts and if/else on the data.
//
// The generator follows, for every pointer at every point of the run, the
// objects and offsets it may hold (every iteration of a loop, both arms of
// a condition joined), and keeps what C leaves undefined out: no read or
// write outside an object, no read of a pointer not yet set, no write to
// constant data, no comparison for order or difference of pointers into
// different objects, no equality test of a pointer past its object, no
// two side effects on one object in an expression. Every byte array keeps
// its last byte 0 so that walks along strings end inside it. Strings end
// in distinct characters, so none is the tail of another and no two
// objects may share storage.
//
// The expected values come from the host: the same text compiled by the
// host's C compiler with int as 16 bits and char unsigned (as on the
// target), with the address and undefined-behaviour checks, run, and the
// bytes of each checked object printed. A check that fires is a fault of
// the tester, reported as such.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A byte the program leaves in RAM and, after the host's run, its value.
struct pt_expect {
    std::string name;   // the C name of the global that holds it
    unsigned offset;    // its byte in that object on the target
    std::string access; // how the program names the value it is a byte of
    unsigned byte;      // the byte of that value (0: the least significant)
    int value = -1;     // 0-255, from the host's run
    // a member of a struct rec element (name, v, w): its offset follows the
    // size of the pointer before it, which the target's run leaves in
    // pt_psize (offset above is for one-byte pointers)
    int rec_member = -1;   // 1 v, 2 w
    unsigned rec_index = 0;
};

// The byte's offset in its object when data pointers are `pointer` bytes.
unsigned ptrtest_offset(const pt_expect &e, unsigned pointer);

struct pt_program {
    uint64_t seed = 0;
    bool small = false;
    std::string text;               // main.c, to follow the harness's prelude
    std::vector<pt_expect> expect;  // the bytes to compare (values filled by ptrtest_host_run)
    std::string error;              // non-empty: the generator broke its own rules
};

// The program of a seed; a small one (fewer and shorter objects, fewer
// functions and statements) for the 12-bit cores, whose few dozen bytes of
// RAM pointers reach in every bank and whose pages hold 512 words. `banks`
// are the chip's banks of RAM that objects may be qualified into.
// far_tables: some programs read a constant table longer than a page
// through a pointer; pointer_calls: some call functions through pointers
// that hold readers and writers of strings (both asked for by the long
// run or by the fixed seeds marked so: the others keep their programs).
pt_program ptrtest_generate(uint64_t seed, bool small = false, unsigned banks = 4, bool far_tables = false,
                            bool pointer_calls = false);

// The host's run of a program: the expected values filled in. Returns
// empty on success, "no compiler" when the host has no C compiler, else
// why the host's build or run failed (a fault of the tester).
std::string ptrtest_host_run(pt_program &p);

// Line n (from 1) of a program's text, for reports.
std::string ptrtest_line(const pt_program &p, int line);
