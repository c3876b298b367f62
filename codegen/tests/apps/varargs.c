/* A variadic function of the program's own through stdarg: a sum of a
   counted list of ints, a maximum of longs, and a tiny formatter of
   its own that takes %c, %d and %s. The host's va_arg cannot take the
   target's 16-bit int, so the expected lines below were worked out apart. */
//chips 16F877A 16F628A
//check s1 s2 m buf
//host none
#include <stdarg.h>
int s1, s2;
long m;
char buf[24];

static int sum(unsigned char n, ...)
{
    va_list ap;
    int t = 0;
    va_start(ap, n);
    while (n--)
        t += va_arg(ap, int);
    va_end(ap);
    return t;
}

static long max_of(unsigned char n, ...)
{
    va_list ap;
    long best;
    va_start(ap, n);
    best = va_arg(ap, long);
    while (--n) {
        long v = va_arg(ap, long);
        if (v > best)
            best = v;
    }
    va_end(ap);
    return best;
}

static void format(char *out, const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    for (; *f; f++) {
        if (*f != '%') {
            *out++ = *f;
            continue;
        }
        switch (*++f) {
        case 'c':
            *out++ = (char)va_arg(ap, int);
            break;
        case 'd': {
            int v = va_arg(ap, int);
            char tmp[6];
            unsigned char n = 0;
            if (v < 0) {
                *out++ = '-';
                v = -v;
            }
            do
                tmp[n++] = '0' + v % 10;
            while (v /= 10);
            while (n)
                *out++ = tmp[--n];
            break;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            while (*s)
                *out++ = *s++;
            break;
        }
        }
    }
    *out = 0;
    va_end(ap);
}

void main(void)
{
    s1 = sum(3, 10, -20, 3000);
    s2 = sum(5, 1, 2, 3, 4, 5) + sum(0);
    m = max_of(4, -5L, 70000L, 69999L, -100000L);
    format(buf, "%c=%d,%s;%d", 'x', -1234, "ok", 42);
    FINISH();
}
//= s1 ae 0b
//= s2 0f 00
//= m 70 11 01 00
//= buf 78 3d 2d 31 32 33 34 2c 6f 6b 3b 34 32 00 00 00 00 00 00 00 00 00 00 00
