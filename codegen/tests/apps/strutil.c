/* Hand-written string helpers: in-place reverse, trim of spaces at both
   ends, upper-casing, a tokenizer that splits on a set of separators,
   and counting words. */
//chips 16F877A 16F628A
//check rev trimmed tokens ntok words
#include <string.h>
char rev[12] = "firmware";
char trimmed[16];
char tokens[5][6];
unsigned char ntok, words;

static void reverse(char *s)
{
    char *e = s + strlen(s);
    while (s < e) {
        char t = *s;
        *s++ = *--e;
        *e = t;
    }
}

static void trim_upper(char *dst, const char *src)
{
    const char *end;
    while (*src == ' ')
        src++;
    end = src + strlen(src);
    while (end > src && end[-1] == ' ')
        end--;
    while (src < end) {
        char c = *src++;
        *dst++ = c >= 'a' && c <= 'z' ? c - 32 : c;
    }
    *dst = 0;
}

static unsigned char is_sep(char c, const char *seps)
{
    while (*seps)
        if (*seps++ == c)
            return 1;
    return 0;
}

static unsigned char count_words(const char *s)
{
    unsigned char n = 0, in = 0;
    for (; *s; s++)
        if (*s == ' ')
            in = 0;
        else if (!in) {
            in = 1;
            n++;
        }
    return n;
}

void main(void)
{
    static const char csv[] = "a1,,bb;ccc, dd;;e";
    const char *p = csv;
    unsigned char k;
    reverse(rev);
    trim_upper(trimmed, "   hello, pic 16!  ");
    while (*p && ntok < 5) {
        while (*p && is_sep(*p, ",; "))
            p++;
        if (!*p)
            break;
        k = 0;
        while (*p && !is_sep(*p, ",; ") && k < 5)
            tokens[ntok][k++] = *p++;
        tokens[ntok++][k] = 0;
    }
    words = count_words("  one two   three four  ");
    FINISH();
}
//= rev 65 72 61 77 6d 72 69 66 00 00 00 00
//= trimmed 48 45 4c 4c 4f 2c 20 50 49 43 20 31 36 21 00 00
//= tokens 61 31 00 00 00 00 62 62 00 00 00 00 63 63 63 00 00 00 64 64 00 00 00 00 65 00 00 00 00 00
//= ntok 05
//= words 04
