/* Types and macros every part of the C library uses.
 *
 * A data pointer is one or two bytes, as the code generator chooses from
 * what the program's pointers hold; sizeof yields an unsigned int, so sizes
 * are two bytes. offsetof works from a null pointer's member address: a
 * constant the parser works out where the members before it hold no
 * pointer, float or enumeration, else one the code generator folds.
 * A wide character (L'x')
 * is a wchar_t, the 16-bit unsigned int: it holds a byte of the source
 * without sign extension, an escape of up to 16 bits, or a double-byte
 * character under #pragma jis whole; a wide string (L"...") is an array
 * of them in constant data, as plain strings are.
 */
#ifndef __STDDEF_H
#define __STDDEF_H

typedef unsigned int size_t;
typedef int ptrdiff_t;
typedef unsigned int wchar_t;

#ifndef NULL
#define NULL ((void *)0)
#endif

#define offsetof(type, member) ((size_t)&((type *)0)->member)

#endif
