// Allocation that never hands back uninitialised memory, and bounded string
// formatting. Running out of memory ends the run: there is nothing sensible a
// batch tool can do without it, and callers need not test for null.
#include "common.h"

#include <cstdlib>
#include <cstring>

// Longest text the 4096-byte format buffer holds.
static const size_t FORMAT_LIMIT = 4095;

// Reports the requested size, cast to unsigned for %u, and flushes so the text is written before
// exit(1). It never returns, so callers need no null test.
[[noreturn]] static void alloc_fail(size_t size)
{
    fprintf(stderr, "can't allocate %u bytes of memory\n", static_cast<unsigned>(size));
    fflush(stderr);
    exit(1);
}

void *xmalloc(size_t size)
{
    // calloc supplies the zero fill. A zero size is requested as one byte, so a null result always
    // means failure.
    void *p = calloc(1, size ? size : 1);
    if (!p)
        alloc_fail(size);
    return p;
}

void *xmalloc_lines(size_t size)
{
    // Rounds up to whole 64-byte lines because aligned_alloc wants a multiple of the alignment:
    // 100 becomes 128, and 0 stays 0 and is then requested as 64.
    size_t rounded = (size + 63) / 64 * 64;
    void *p = aligned_alloc(64, rounded ? rounded : 64);
    if (!p)
        alloc_fail(rounded);
    // aligned_alloc does not zero its memory, so this memset keeps the zero-fill rule.
    memset(p, 0, rounded);
    return p;
}

void *xrealloc(void *p, size_t size)
{
    // Zero is requested as one byte, so a null result means failure; bytes added by growth are not
    // zeroed.
    void *q = realloc(p, size ? size : 1);
    if (!q)
        alloc_fail(size);
    return q;
}

char *xstrdup(const char *s)
{
    size_t n = strlen(s) + 1;
    char *d = static_cast<char *>(malloc(n)); // every byte written below
    if (!d)
        alloc_fail(n);
    memcpy(d, s, n);
    return d;
}

std::string str_vprintf(const char *format, va_list args)
{
    va_list copy;
    // The first attempt consumes the copy, leaving args unread for the second vsnprintf.
    va_copy(copy, args);
    char small[256];
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // n excludes the terminator, so texts of up to 255 characters come from the stack buffer and
    // 256 takes the second pass.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, n);
    // std::string keeps room for its terminator, so writing n + 1 bytes fits.
    std::string s(n, '\0');
    vsnprintf(s.data(), n + 1, format, args);
    return s;
}

std::string str_printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = str_vprintf(format, ap);
    va_end(ap);
    return s;
}

char *xvasprintf(const char *format, va_list args)
{
    std::string s = str_vprintf(format, args);
    // Text longer than 4095 characters is reported and cut to 4095; xasprintf_whole skips this
    // cut.
    if (s.size() > FORMAT_LIMIT) {
        fputs("buffer overflow in vsnprintf", stderr);
        s.resize(FORMAT_LIMIT);
    }
    return xstrdup(s.c_str());
}

char *xasprintf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *s = xvasprintf(format, ap);
    va_end(ap);
    return s;
}

char *xasprintf_whole(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = str_vprintf(format, ap);
    va_end(ap);
    return xstrdup(s.c_str());
}

char *xstrcat(const char *a, const char *b)
{
    size_t na = strlen(a), nb = strlen(b);
    // xmalloc zero-fills, so the final byte is already the terminator.
    char *s = static_cast<char *>(xmalloc(na + nb + 1));
    memcpy(s, a, na);
    memcpy(s + na, b, nb);
    return s;
}

char *xstrcat_free(char *a, const char *b)
{
    char *s = xstrcat(a, b);
    // a must come from the heap; it is freed only after its bytes are copied.
    free(a);
    return s;
}

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Letters map to 10 through 15, so 'c' gives 12.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
