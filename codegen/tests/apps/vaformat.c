/* A logging layer of the program's own with variable arguments: a
   formatter that walks its format and takes ints, unsigned ints, longs,
   characters (promoted) and strings with va_arg, writing into a ring of
   log lines, and a second function that forwards its va_list to the
   first, as a driver's debug macros do. */
//chips 16F877A 16F887
//check lines nwritten total
#include <stdarg.h>

char lines[3][18];
unsigned char nwritten;
long total;

static char *put_num(char *p, unsigned long v, unsigned char base, unsigned char neg)
{
    char tmp[11];
    unsigned char n = 0;
    do {
        tmp[n++] = "0123456789ABCDEF"[v % base];
        v /= base;
    } while (v);
    if (neg)
        *p++ = '-';
    while (n)
        *p++ = tmp[--n];
    return p;
}

static void vlog(char *out, const char *fmt, va_list ap)
{
    char *p = out;
    const char *s;
    long l;
    int i;
    for (; *fmt && p < out + 16; fmt++) {
        if (*fmt != '%') {
            *p++ = *fmt;
            continue;
        }
        switch (*++fmt) {
        case 'd':
            i = va_arg(ap, int);
            total += i;
            p = put_num(p, (unsigned long)(i < 0 ? -(long)i : i), 10, i < 0);
            break;
        case 'x':
            p = put_num(p, va_arg(ap, unsigned int), 16, 0);
            break;
        case 'L':
            l = va_arg(ap, long);
            total += l;
            p = put_num(p, (unsigned long)(l < 0 ? -l : l), 10, l < 0);
            break;
        case 'c':
            *p++ = (char)va_arg(ap, int);
            break;
        case 's':
            for (s = va_arg(ap, const char *); *s; )
                *p++ = *s++;
            break;
        default:
            *p++ = *fmt;
        }
    }
    *p = 0;
}

static void log_line(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog(lines[nwritten % 3], fmt, ap);
    va_end(ap);
    nwritten++;
}

static void warnf(char level, const char *fmt, ...)
{
    va_list ap;
    char *l = lines[nwritten % 3];
    va_start(ap, fmt);
    l[0] = level;
    vlog(l + 1, fmt, ap);
    va_end(ap);
    nwritten++;
}

void main(void)
{
    char c = 'Q';
    log_line("t=%d %x", -1234, 0xBEEFu);
    log_line("%s:%L", "n", 1000000L);
    warnf('W', "%c%d%%%L", c, 7, -70000L);
    log_line("%d,%d", 32767, -32768);
    FINISH();
}
//= lines 33 32 37 36 37 2c 2d 33 32 37 36 38 00 00 00 00 00 00 6e 3a 31 30 30 30 30 30 30 00 00 00 00 00 00 00 00 00 57 51 37 25 2d 37 30 30 30 30 00 00 00 00 00 00 00 00
//= nwritten 04
//= total 04 2c 0e 00
