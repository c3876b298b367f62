/* A glob matcher without recursion, as a shell in a boot monitor has
   it: '*' remembered by one backtrack point, '?' for any character,
   '[a-z]' and '[!0-9]' classes, '\' quoting; a table of patterns and
   names, and the names of a file table that a pattern picks. */
//chips 16F877A 16F628A 16F84
//check results picked npicked
#include <string.h>

static const char *class_end(const char *p, char c, unsigned char *hit)
{
    unsigned char neg = 0, ok = 0;
    if (*p == '!') { neg = 1; p++; }
    do {
        char lo = *p++, hi = lo;
        if (*p == '-' && p[1] != ']' && p[1]) { hi = p[1]; p += 2; }
        if (c >= lo && c <= hi) ok = 1;
    } while (*p && *p != ']');
    if (*p == ']') p++;
    *hit = ok ^ neg;
    return p;
}

unsigned char glob(const char *pat, const char *s)
{
    const char *star_p = 0, *star_s = 0;
    unsigned char hit;
    for (;;) {
        if (*pat == '*') {
            star_p = ++pat;
            star_s = s;
            continue;
        }
        if (!*s)
            return *pat == 0;
        switch (*pat) {
        case '?':
            pat++, s++;
            continue;
        case '[': {
            const char *after = class_end(pat + 1, *s, &hit);
            if (hit) { pat = after; s++; continue; }
            break;
        }
        case '\\':
            if (pat[1] == *s) { pat += 2; s++; continue; }
            break;
        default:
            if (*pat == *s) { pat++; s++; continue; }
            break;
        }
        if (!star_p)
            return 0;
        pat = star_p;
        s = ++star_s;
    }
}

struct probe { const char *pat, *name; };
static const struct probe probes[] = {
    {"*.c", "main.c"}, {"*.c", "main.h"}, {"m??n.*", "main.c"},
    {"*a*b*c", "xxaybzzc"}, {"*a*b*c", "xxaybzz"}, {"[a-c]x", "bx"},
    {"[!a-c]x", "bx"}, {"[!a-c]x", "dx"}, {"log[0-9][0-9].txt", "log07.txt"},
    {"log[0-9][0-9].txt", "log7.txt"}, {"\\*star", "*star"}, {"\\*star", "xstar"},
    {"*", ""}, {"?", ""}, {"**x", "abx"}, {"a*", "a"},
};
#define NPROBES (sizeof probes / sizeof probes[0])
unsigned char results[NPROBES];

static const char files[][10] = {
    "boot.hex", "cfg.ini", "log01.txt", "log02.txt", "main.c", "util.c", "util.h", "logxx.txt",
};
unsigned char picked[8];
unsigned char npicked;

void main(void)
{
    unsigned char i;
    for (i = 0; i < NPROBES; i++)
        results[i] = glob(probes[i].pat, probes[i].name);
    for (i = 0; i < sizeof files / sizeof files[0]; i++) {
        char name[10];
        strcpy(name, files[i]);
        if (glob("log[0-9]?.*", name) || glob("*.[ch]", name))
            picked[npicked++] = i;
    }
    FINISH();
}
//= results 01 00 01 01 00 01 00 01 01 00 01 00 01 00 01 01
//= picked 02 03 04 05 06 00 00 00
//= npicked 05
