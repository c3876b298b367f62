/* Formatted output. printf and vprintf write each character through
 * putch(), which the program supplies; sprintf and vsprintf write into a
 * buffer and end it with a zero; snprintf and vsnprintf write no more than
 * the n bytes given, the zero among them (nothing when n is 0), and return
 * the length of the whole text. The code linked carries only the
 * conversions and flags the program's format strings use (a format that is
 * not a string literal in the call brings all its arguments could need).
 *
 * Formats and the strings passed for %s may be string literals or RAM
 * arrays, both in one program: its pointers then take two bytes, whose
 * high byte says which. */
#ifndef _STDIO_H_
#define _STDIO_H_

#include <stdarg.h>
#include <stddef.h>   /* size_t, NULL */
#define EOF (-1)

extern void putch(char c);

#pragma printf_check(printf) const
#pragma printf_check(vprintf) const
#pragma printf_check(sprintf) const
#pragma printf_check(vsprintf) const
#pragma printf_check(snprintf) const
#pragma printf_check(vsnprintf) const
extern int printf(const char *fmt, ...);
extern int vprintf(const char *fmt, va_list ap);
extern int sprintf(char *buf, const char *fmt, ...);
extern int vsprintf(char *buf, const char *fmt, va_list ap);
extern int snprintf(char *buf, size_t n, const char *fmt, ...);
extern int vsnprintf(char *buf, size_t n, const char *fmt, va_list ap);

#endif
