/* The printf family. The driver compiles this source for each program that
 * calls one of these functions, with a macro for each function called
 * (PRINTF, SPRINTF, SNPRINTF, VPRINTF, VSPRINTF, VSNPRINTF) and one for
 * each feature the
 * program's format strings use, so the code carries only those:
 *
 *   flags     LEFT '-', MANSIGN '+', SPCSIGN ' ', FILL '0', ALTERN '#'
 *   fields    WIDTH, PRECISION, STAR ('*' for either), LONG ('l')
 *   numbers   TEN (%d %i), UNSIGN (%u), EIGHT (%o), HEXLOWCASE (%x),
 *             HEXUPCASE (%X), POINTER (%p)
 *   others    CHAR (%c), STRING (%s), COUNT (%n), RETVALUE (the count of
 *             characters returned: without it the functions return 0),
 *             MODIFIERS (the lengths hh and b, which cut the value to a
 *             char, j, a long's, and z, t and L, which change nothing)
 *   floats    FFMT (%f), EFMT (%e), GFMT (%g), UPCASE (%E %G)
 *
 * What a format cannot hold, it does not read: without WIDTH or STAR no
 * field is padded (a flag alone pads nothing), without the flags' macros
 * no flag is parsed, without PRECISION or a float none is kept, and the
 * numbers are converted in an int's width unless a long is printed. A
 * format of plain text (and %%) needs none of them.
 *
 * A number's digits come from one loop, the number divided in place by its
 * base a bit at a time (shift and subtract), which serves every base and
 * both widths.
 *
 * A float is written from its image, of either form (24 or 32 bits), with
 * no float arithmetic: its digits are exact, rounded to nearest with ties
 * to even at the precision asked for, as the host's C library writes the
 * same value; infinities and NaN as inf and nan (INF, NAN for %E %G).
 *
 * printf and vprintf write through the program's putch(); sprintf and
 * vsprintf into the buffer, ending it with a zero; snprintf and vsnprintf
 * as much of the text as n - 1 bytes hold and the zero (nothing at all
 * when n is 0), returning the length of the whole text.
 */
#include <stdarg.h>
#include <stdio.h>

#if defined(SNPRINTF) || defined(VSNPRINTF)
#define TO_LIMIT
#endif
#if defined(SPRINTF) || defined(VSPRINTF) || defined(TO_LIMIT)
#define TO_BUFFER
#endif
#if defined(PRINTF) || defined(VPRINTF)
#define TO_PUTCH
#endif
#if defined(HEXLOWCASE) || defined(HEXUPCASE) || defined(POINTER)
#define HEX
#endif
#if defined(TEN) || defined(UNSIGN) || defined(EIGHT) || defined(HEX)
#define NUMBERS
#endif
#if defined(FFMT) || defined(EFMT) || defined(GFMT)
#define FLOATS
#endif
#if defined(WIDTH) || defined(STAR)
#define FIELDS /* a field may be wider than its text */
#endif
#if defined(LEFT) || defined(MANSIGN) || defined(SPCSIGN) || defined(FILL) || defined(ALTERN) || defined(STAR)
#define FLAGS /* (a negative width from '*' sets F_LEFT) */
#endif
#if defined(PRECISION) || defined(FILL) || defined(ALTERN)
#define ZEROS /* a number may have zeros before its digits */
#endif
#if defined(PRECISION) || defined(FLOATS)
#define PRECISIONS /* a precision is kept: given, or a float's 6 */
#endif
#if defined(RETVALUE) || defined(COUNT)
#define COUNTED
#endif
#if defined(TEN) || defined(FLOATS)
#define SIGNED
#endif

#define F_LEFT 1
#define F_PLUS 2
#define F_SPACE 4
#define F_ZERO 8
#define F_ALT 16

/* The conversion being written: its flags, field width, precision (-1
 * when none), sign character and prefix, and the length of its text */
#ifdef FLAGS
static unsigned char flags;
#define FLAG(f) (flags & (f))
#else
#define FLAG(f) 0
#endif
#ifdef FIELDS
static int width, len;
#endif
#ifdef PRECISIONS
static int prec;
#endif
#ifdef SIGNED
static char sign;
#endif
#if defined(ALTERN) || defined(FLOATS)
static const char *prefix;
#endif

#ifdef TO_BUFFER
static char *dest; /* where the sprintf forms write; putch when null */
#endif
#ifdef TO_LIMIT
/* The bytes the buffer takes before its zero; every one for sprintf. A
 * buffer of no bytes is none: nothing goes there, its zero neither. */
static size_t room;
static char none;
#define UNLIMITED() (room = (size_t)-1)
#else
#define UNLIMITED()
#endif
#ifdef COUNTED
static int written;
#define COUNT_ONE() written++
#else
#define COUNT_ONE()
#endif

#if defined(TO_BUFFER) || defined(COUNTED)
static void out(char c)
{
#ifdef TO_BUFFER
    if (dest) {
#ifdef TO_LIMIT
        if (room) {
            room--;
            *dest++ = c;
        }
#else
        *dest++ = c;
#endif
        COUNT_ONE();
        return;
    }
#endif
#ifdef TO_PUTCH
    putch(c);
#endif
    COUNT_ONE();
}
#else
/* printf alone, its count unused: each character goes to putch at once */
#define out putch
#endif

#if defined(NUMBERS) || defined(FLOATS)
/* Digits of a number, least significant first; the field is written from
 * the end. Octal of 32 bits needs 11 digits, of 16 bits 6, decimal 5. A
 * float's go most significant first (see float_digits): 20 are exact past
 * either form's precision. */
#ifdef FLOATS
static char digits[20];
#elif defined(LONG)
static char digits[11];
#elif defined(EIGHT)
static char digits[6];
#else
static char digits[5];
#endif
static unsigned char ndigits;
#endif

#ifdef NUMBERS
/* The number converted: a long's width only where a long is printed. */
#ifdef LONG
typedef unsigned long number;
#define NUMBER_TOP 0x80000000ul
#else
typedef unsigned int number;
#define NUMBER_TOP 0x8000u
#endif
#endif

#if defined(FIELDS) || defined(ZEROS)
static void repeat(char c, int n)
{
    if (n > 0)
        do
            out(c);
        while (--n);
}
#endif

#ifdef FIELDS
/* The field filled with c out to the width from the text's length. */
static void pad(char c)
{
    repeat(c, width - len);
}
#define PAD_BEFORE()          \
    if (!FLAG(F_LEFT))        \
        pad(' ')
#define PAD_AFTER()           \
    if (FLAG(F_LEFT))         \
        pad(' ')
#else
#define PAD_BEFORE()
#define PAD_AFTER()
#endif

#ifdef FLOATS
/* A float's decimal digits are worked out exactly from its image, with no
 * float arithmetic: the significand is placed in num[], a binary fixed-point
 * number wide enough for every finite value (2^128 down to 2^-149) without
 * losing a bit, its integer part num[fb..NUM-1] and its fraction
 * num[0..fb-1]. The integer part gives its digits by division by ten, least
 * significant first; the fraction its own by multiplication by ten. */
#define NUM 19
#define TOP (sizeof(double) - 1) /* the byte with the sign */
static unsigned char num[NUM], fb;
static union {
    double d;
    unsigned char b[4];
} fv;                   /* the value converted, as its image */
static unsigned char fexp; /* its biased exponent */
static signed char e10;    /* the power of ten of digits[0] */

/* The integer part divided by ten; the remainder returned. */
static unsigned char div10(void)
{
    unsigned char r = 0, i = NUM, b, k;
    while (i > fb) {
        b = num[--i];
        for (k = 8; k; k--) {
            r = r << 1 | b >> 7;
            b <<= 1;
            if (r >= 10) {
                r -= 10;
                b |= 1;
            }
        }
        num[i] = b;
    }
    return r;
}

/* The fraction times ten; the digit carried out of it returned. */
static unsigned char mul10(void)
{
    unsigned char i = 0, c = 0;
    unsigned int v;
    while (i < fb) {
        v = num[i] << 1; /* ten times, in shifts and adds */
        v += (v << 2) + c;
        num[i++] = (unsigned char)v;
        c = v >> 8;
    }
    return c;
}

/* Whether any of num[i..end-1] is not zero. */
static unsigned char any(unsigned char i, unsigned char end)
{
    unsigned char r = 0;
    while (i < end)
        r |= num[i++];
    return r;
}

/* The digits (0-9) of |fv| into digits[], most significant first, and
 * e10: prec significant digits (mode 0), prec + 1 (mode 1), or those down
 * to 10^-prec (mode 2), rounded to nearest, ties to even. Digits past ndigits are zeros; an
 * integer part longer than digits[] has its last digits written as zeros
 * (far past a float's precision). Zero has no digits and e10 0. */
static unsigned char fi, fd, fe, sticky;
static int keep;

static void float_digits(char mode)
{
    ndigits = 0;
    e10 = 0;
    if (!fexp) /* zero; an unnormalised value reads as zero */
        return;
    for (fi = 0; fi < NUM; fi++)
        num[fi] = 0;
    /* the value is the significand (the hidden bit set) times 2 to the
     * power fexp - 126 - 8 * TOP: fb bytes of fraction make that power at
     * least 0, and fe it */
    fv.b[TOP - 1] |= 0x80;
    fb = 0;
    while (fexp < 126 + 8 * TOP) {
        fexp += 8;
        fb++;
    }
    fe = fexp - (126 + 8 * TOP);
    for (fi = 0; fi < TOP; fi++)
        num[(fe >> 3) + fi] = fv.b[fi];
    for (fe &= 7; fe; fe--) {
        fd = 0;
        for (fi = 0; fi < NUM; fi++) {
            sticky = num[fi] >> 7;
            num[fi] = num[fi] << 1 | fd;
            fd = sticky;
        }
    }
    sticky = 0;
    e10 = -1;
    while (any(fb, NUM)) {
        fd = div10();
        e10++;
        fi = ndigits;
        if (fi < sizeof digits)
            ndigits++;
        else
            sticky |= digits[--fi];
        for (; fi; fi--)
            digits[fi] = digits[fi - 1];
        digits[0] = fd;
    }
    if (!ndigits) {
        while (!(digits[0] = mul10()))
            e10--;
        ndigits = 1;
    }
    keep = prec + mode; /* the digits kept */
    if (mode > 1)
        keep += e10 - 1;
    if (keep < 0)
        keep = 0;
    while (ndigits <= keep && ndigits < sizeof digits) {
        fd = mul10();
        digits[ndigits++] = fd;
    }
    sticky |= any(0, fb);
    if (keep < ndigits) {
        fe = (unsigned char)keep; /* below ndigits */
        fd = digits[fe];
        for (fi = fe + 1; fi < ndigits; fi++)
            sticky |= digits[fi];
        ndigits = fe;
        if (fd > 5 || (fd == 5 && (sticky || (fe && (digits[fe - 1] & 1))))) {
            while (ndigits && digits[ndigits - 1] == 9)
                ndigits--;
            if (ndigits)
                digits[ndigits - 1]++;
            else {
                digits[0] = 1;
                ndigits = 1;
                e10++;
            }
        }
    }
}

/* fv written by %f, %e, %E, %g or %G (c). */
static void put_float(char c)
{
    /* lead: the power of ten of digits[0] written; j the place of each
     * digit written, from the highest down */
    char kind = c | 0x20, exp_form = kind == 'e', upper = c < 'a' ? 'a' - 'A' : 0;
    signed char lead = 0;
    int j = 0, i;
#ifndef FIELDS
    int len;
#endif
    if (prec < 0)
        prec = 6;
    if (fv.b[TOP] & 0x80)
        sign = '-';
    else if (FLAG(F_PLUS))
        sign = '+';
    else if (FLAG(F_SPACE))
        sign = ' ';
    fexp = (unsigned char)(fv.b[TOP] << 1 | fv.b[TOP - 1] >> 7);
    if (fexp == 255) { /* infinite, or not a number */
        prefix = (unsigned char)(fv.b[TOP - 1] << 1) | fv.b[0] | fv.b[TOP - 2] ? "nan" : "inf";
#ifdef FILL
        flags &= ~F_ZERO;
#endif
        len = 3;
    } else {
        if (kind == 'g') {
            /* %e when the exponent is below -4 or not below the
             * precision, else %f; trailing zeros dropped */
            if (prec == 0)
                prec = 1;
            float_digits(0);
            exp_form = e10 < -4 || e10 >= prec;
            prec -= exp_form ? 1 : e10 + 1;
        } else
            float_digits(exp_form ? 1 : 2);
        if (!exp_form)
            lead = e10;
        if (kind == 'g' && !FLAG(F_ALT)) {
            while (ndigits && !digits[ndigits - 1])
                ndigits--;
            prec = ndigits - 1 - lead;
            if (prec < 0)
                prec = 0;
        }
        if (lead > 0)
            j = lead;
        len = j + 1 + prec;
        if (prec || FLAG(F_ALT))
            len++;
        if (exp_form)
            len += 4;
    }
    if (sign)
        len++;
#ifdef FIELDS
    if (!FLAG(F_LEFT | F_ZERO))
        pad(' ');
#endif
    if (sign)
        out(sign);
#if defined(FIELDS) && defined(FILL)
    if (FLAG(F_ZERO))
        pad('0');
#endif
    if (*prefix) {
        while (*prefix)
            out(*prefix++ - upper);
    } else {
        for (; j >= -prec; j--) {
            i = lead - j;
            out('0' + (i >= 0 && i < ndigits ? digits[i] : 0));
            if (!j && (prec || FLAG(F_ALT)))
                out('.');
        }
        if (exp_form) {
            out('e' - upper);
            j = e10;
            out(j < 0 ? '-' : '+');
            if (j < 0)
                j = -j;
            for (i = '0'; j >= 10; j -= 10)
                i++;
            out((char)i); /* a digit, as j is */
            out((char)('0' + j));
        }
    }
    PAD_AFTER();
}
#endif


#if defined(FIELDS) || defined(PRECISION)
/* n times ten plus the digit c, in shifts and adds. */
static int ten_times_plus(int n, char c)
{
    int t = n;
    n <<= 2;
    n += t;
    n <<= 1;
    n += (unsigned char)(c - '0');
    return n;
}
#endif

/* The length modifiers of a conversion, in one byte: l (L, j) sets the top
 * bit; each h counts one below it, and two or more (hh, b) make a char. */
#define LONG_LENGTH 0x80
#define CHAR_LENGTH 0x7E

/* Where the format is being read: in its text, or in a conversion, among
 * its flags, in its field width or in its precision. */
#define IN_TEXT 0
#define IN_FLAGS 1
#define IN_WIDTH 2
#define IN_PRECISION 3

/* The format is read a character at a time, in one place: text is written
 * as it stands; a '%' starts a conversion, whose flags, width, precision
 * and length modifiers each change its state until its conversion
 * character (or the '%' of %%) writes it. */
static void doprnt(const char *f, va_list ap)
{
    char c;
    unsigned char in = IN_TEXT;
#if defined(LONG) || defined(MODIFIERS)
    unsigned char lengths; /* the length modifiers: LONG_LENGTH, and the h counted below it */
#endif
#ifdef COUNTED
    written = 0;
#endif
    while ((c = *f++) != 0) {
        if (in == IN_TEXT) {
            if (c != '%') {
                out(c);
                continue;
            }
            in = IN_FLAGS;
#ifdef FLAGS
            flags = 0;
#endif
#ifdef FIELDS
            width = 0;
#endif
#ifdef PRECISIONS
            prec = -1;
#endif
#ifdef SIGNED
            sign = 0;
#endif
#if defined(ALTERN) || defined(FLOATS)
            prefix = "";
#endif
#if defined(LONG) || defined(MODIFIERS)
            lengths = 0;
#endif
            continue;
        }
#ifdef FLAGS
        if (in == IN_FLAGS) {
#ifdef LEFT
            if (c == '-') {
                flags |= F_LEFT;
                continue;
            }
#endif
#ifdef MANSIGN
            if (c == '+') {
                flags |= F_PLUS;
                continue;
            }
#endif
#ifdef SPCSIGN
            if (c == ' ') {
                flags |= F_SPACE;
                continue;
            }
#endif
#ifdef FILL
            if (c == '0') {
                flags |= F_ZERO;
                continue;
            }
#endif
#ifdef ALTERN
            if (c == '#') {
                flags |= F_ALT;
                continue;
            }
#endif
        }
#endif
#ifdef STAR
        if (c == '*') {
            int n = va_arg(ap, int);
#ifdef PRECISION
            if (in == IN_PRECISION) {
                prec = n; /* a negative one is none */
                continue;
            }
#endif
            if (n < 0) {
                flags |= F_LEFT;
                n = -n;
            }
            width = n;
            in = IN_WIDTH;
            continue;
        }
#endif
#if defined(FIELDS) || defined(PRECISION)
        if (c >= '0' && c <= '9') {
#ifdef PRECISION
            if (in == IN_PRECISION) {
                prec = ten_times_plus(prec, c);
                continue;
            }
#endif
#ifdef FIELDS
            width = ten_times_plus(width, c);
            in = IN_WIDTH;
#endif
            continue;
        }
#endif
#ifdef PRECISION
        if (c == '.') {
            prec = 0;
            in = IN_PRECISION;
            continue;
        }
#endif
#ifdef MODIFIERS
        {
            char m = c | 0x20; /* l and L alike, b and B */
            if (c == 'h') {
                lengths++;
                continue;
            }
            if (m == 'b') {
                lengths |= 2;
                continue;
            }
            if (m == 'l' || c == 'j') {
#ifdef LONG
                lengths |= LONG_LENGTH; /* L goes before a float's conversion, which reads no length */
#endif
                continue;
            }
            if (c == 'z' || c == 't')
                continue;
        }
#else
        if (c == 'l' || c == 'h') {
#ifdef LONG
            if (c == 'l')
                lengths = LONG_LENGTH;
#endif
            continue;
        }
#endif
        in = IN_TEXT;
#if (defined(LEFT) || defined(STAR)) && defined(FILL)
        if (flags & F_LEFT) /* padding on the right is with spaces */
            flags &= ~F_ZERO;
#endif
        switch (c) {
#ifdef NUMBERS
#ifdef TEN
        case 'd': case 'i':
#if defined(UNSIGN) || defined(EIGHT) || defined(HEX)
            sign = 1; /* a signed conversion: its sign is found once the value is read */
#endif
            /* fall through */
#endif
#ifdef UNSIGN
        case 'u':
#endif
#ifdef EIGHT
        case 'o':
#endif
#ifdef HEX
        case 'x': case 'X': case 'p':
#endif
        {
            /* the value (its magnitude), its digits' base, each digit as
             * it comes (the remainder of a division) and the division's
             * steps to go */
            number nv;
            unsigned char base = 10, d, k;
#ifdef ZEROS
            int zeros = 0; /* written between the sign (or prefix) and the digits */
#endif
#ifdef LONG
            if (lengths & LONG_LENGTH)
                nv = va_arg(ap, unsigned long);
            else
#endif
#ifdef POINTER
            if (c == 'p')
                nv = (unsigned char)va_arg(ap, void *);
            else
#endif
            {
                nv = va_arg(ap, unsigned int);
#ifdef MODIFIERS
                if (lengths & CHAR_LENGTH)
                    nv = (unsigned char)nv;
#endif
            }
#ifdef TEN
#if defined(UNSIGN) || defined(EIGHT) || defined(HEX)
            if (sign) {
#endif
                /* an int's or a char's sign, in the width converted */
#ifdef MODIFIERS
                if ((lengths & CHAR_LENGTH) && (nv & 0x80))
                    nv |= ~(number)0xFF;
#endif
#ifdef LONG
                if (!(lengths & LONG_LENGTH) && (nv & 0x8000))
                    nv |= 0xFFFF0000ul;
#endif
                if (nv & NUMBER_TOP) {
                    sign = '-';
                    nv = -nv;
                }
#ifdef MANSIGN
                else if (flags & F_PLUS)
                    sign = '+';
#endif
#ifdef SPCSIGN
                else if (flags & F_SPACE)
                    sign = ' ';
#endif
#if defined(UNSIGN) || defined(EIGHT) || defined(HEX)
                else
                    sign = 0;
            }
#endif
#endif
#ifdef HEX
            if (c == 'x' || c == 'X' || c == 'p')
                base = 16;
#endif
#ifdef EIGHT
            if (c == 'o')
                base = 8;
#endif
            /* the digits, least significant first */
            ndigits = 0;
#ifdef PRECISION
            /* with a precision, zero has no digits of its own (%.0d prints none) */
            while (nv) {
#else
            do {
#endif
                /* nv divided by base in place, one quotient bit a step
                 * from the top: the partial remainder d doubled with the
                 * top bit of nv brought in, and the base taken off where
                 * it fits, a 1 then entering nv at the bottom. d stays
                 * below the base, so doubled it fits a byte. */
                d = 0;
                k = sizeof(number) * 8;
                do {
                    d <<= 1;
                    if (nv & NUMBER_TOP)
                        d |= 1;
                    nv <<= 1;
                    if (d >= base) {
                        d -= base;
                        nv |= 1;
                    }
                } while (--k);
#ifdef HEX
                if (d >= 10)
                    d += (c == 'X' ? 'A' : 'a') - '0' - 10;
#endif
                digits[ndigits++] = '0' + d;
#ifdef PRECISION
            }
            if (prec >= 0) {
                zeros = prec - ndigits;
#ifdef FILL
                flags &= ~F_ZERO;
#endif
            } else if (!ndigits)
                zeros = 1;
#else
            } while (nv);
#endif
#ifdef ALTERN
            if (FLAG(F_ALT)) {
                /* (the value is zero where the top digit is none or '0') */
                if (base == 8) {
#ifdef PRECISION
                    if (zeros <= 0)
#else
                    if (digits[ndigits - 1] != '0')
#endif
                        zeros = 1;
                } else if (base == 16 && ndigits && digits[ndigits - 1] != '0')
                    prefix = c == 'X' ? "0X" : "0x";
            }
#endif
#ifdef ZEROS
            if (zeros < 0)
                zeros = 0;
#endif
            /* then the field */
#ifdef FIELDS
            len = ndigits;
#ifdef ZEROS
            len += zeros;
#endif
#ifdef SIGNED
            if (sign)
                len++;
#endif
#ifdef ALTERN
            {
                const char *p;
                for (p = prefix; *p; p++)
                    len++;
            }
#endif
#ifdef FILL
            if (FLAG(F_ZERO) && width > len) {
                zeros += width - len;
                len = width;
            }
#endif
            PAD_BEFORE();
#endif
#ifdef SIGNED
            if (sign)
                out(sign);
#endif
#ifdef ALTERN
            while (*prefix)
                out(*prefix++);
#endif
#ifdef ZEROS
            repeat('0', zeros);
#endif
            while (ndigits)
                out(digits[--ndigits]);
            PAD_AFTER();
            break;
        }
#endif
#ifdef FLOATS
        case 'f': case 'e': case 'E': case 'g': case 'G':
            fv.d = va_arg(ap, double);
            put_float(c);
            break;
#endif
#ifdef CHAR
        case 'c':
#ifdef FIELDS
            if (!FLAG(F_LEFT))
                repeat(' ', width - 1);
#endif
            out((char)va_arg(ap, int));
#ifdef FIELDS
            if (FLAG(F_LEFT))
                repeat(' ', width - 1);
#endif
            break;
#endif
#ifdef STRING
        case 's': {
            const char *s = va_arg(ap, const char *);
#if defined(FIELDS) || defined(PRECISION)
            const char *p = s;
            int n = 0;
            while (*p
#ifdef PRECISION
                   && (prec < 0 || n < prec)
#endif
            ) {
                p++;
                n++;
            }
#ifdef FIELDS
            len = n;
#endif
            PAD_BEFORE();
            for (p = s; n; n--)
                out(*p++);
            PAD_AFTER();
#else
            while (*s)
                out(*s++);
#endif
            break;
        }
#endif
#ifdef COUNT
        case 'n':
            *va_arg(ap, int *) = written;
            break;
#endif
        default: /* %% and what this build does not know */
            out(c);
            break;
        }
    }
}

/* The count of characters written, when the program uses it. */
#ifdef RETVALUE
#define RESULT written
#else
#define RESULT 0
#endif

#ifdef TO_BUFFER
/* The format written with its arguments: into buf, ended by a zero, or
 * through putch when buf is null. */
static int format_to(char *buf, const char *f, va_list ap)
{
    dest = buf;
    doprnt(f, ap);
    if (buf)
        *dest = 0;
    return RESULT;
}
#define FORMAT_TO_PUTCH(f, ap) return format_to(0, f, ap)
#else
#define FORMAT_TO_PUTCH(f, ap) \
    doprnt(f, ap);             \
    return RESULT
#endif

#ifdef PRINTF
int printf(const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    FORMAT_TO_PUTCH(f, ap);
}
#endif

#ifdef VPRINTF
int vprintf(const char *f, va_list ap)
{
    FORMAT_TO_PUTCH(f, ap);
}
#endif

#ifdef SPRINTF
int sprintf(char *buf, const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    UNLIMITED();
    return format_to(buf, f, ap);
}
#endif

#ifdef VSPRINTF
int vsprintf(char *buf, const char *f, va_list ap)
{
    UNLIMITED();
    return format_to(buf, f, ap);
}
#endif

#ifdef TO_LIMIT
/* The format written into the n bytes of buf. */
static int format_within(char *buf, size_t n, const char *f, va_list ap)
{
    if (!n)
        buf = &none;
    else
        n--;
    room = n;
    return format_to(buf, f, ap);
}
#endif

#ifdef SNPRINTF
int snprintf(char *buf, size_t n, const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    return format_within(buf, n, f, ap);
}
#endif

#ifdef VSNPRINTF
int vsnprintf(char *buf, size_t n, const char *f, va_list ap)
{
    return format_within(buf, n, f, ap);
}
#endif
