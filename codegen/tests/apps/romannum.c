/* Roman numerals for a clock face and a menu of years: numbers written
   by a table of values and letter pairs (the subtractive forms among
   them), read back by comparing each letter with the next, malformed
   strings caught by writing the value again and comparing. */
//chips 16F877A 16F628A 16F887
//check years back bad lens
#include <string.h>

char years[4][16];
unsigned int back[4];
unsigned char bad;
unsigned char lens[4];

struct numeral {
    unsigned int value;
    char text[3];
};

static const struct numeral table[] = {
    { 1000, "M" }, { 900, "CM" }, { 500, "D" }, { 400, "CD" },
    { 100, "C" }, { 90, "XC" }, { 50, "L" }, { 40, "XL" },
    { 10, "X" }, { 9, "IX" }, { 5, "V" }, { 4, "IV" }, { 1, "I" },
};

static void to_roman(unsigned int n, char *out)
{
    const struct numeral *t = table;
    *out = 0;
    while (n) {
        while (n >= t->value) {
            strcat(out, t->text);
            n -= t->value;
        }
        t++;
    }
}

static unsigned int letter(char c)
{
    switch (c) {
    case 'I': return 1;
    case 'V': return 5;
    case 'X': return 10;
    case 'L': return 50;
    case 'C': return 100;
    case 'D': return 500;
    case 'M': return 1000;
    }
    return 0;
}

static unsigned int from_roman(const char *s)
{
    unsigned int total = 0, v, next;
    char check[16];
    const char *p;
    for (p = s; *p; p++) {
        v = letter(*p);
        if (!v)
            return 0;
        next = letter(p[1]);
        if (v < next)
            total -= v;
        else
            total += v;
    }
    to_roman(total, check);
    return strcmp(check, s) ? 0 : total;
}

void main(void)
{
    static const unsigned int ys[4] = { 1987, 2024, 3999, 444 };
    static const char *const bads[3] = { "IIII", "VX", "MCMXCIV" };
    unsigned char i;
    for (i = 0; i < 4; i++) {
        to_roman(ys[i], years[i]);
        lens[i] = strlen(years[i]);
        back[i] = from_roman(years[i]);
    }
    for (i = 0; i < 3; i++)
        if (!from_roman(bads[i]))
            bad++;
    FINISH();
}
//= years 4d 43 4d 4c 58 58 58 56 49 49 00 00 00 00 00 00 4d 4d 58 58 49 56 00 00 00 00 00 00 00 00 00 00 4d 4d 4d 43 4d 58 43 49 58 00 00 00 00 00 00 00 43 44 58 4c 49 56 00 00 00 00 00 00 00 00 00 00
//= back c3 07 e8 07 9f 0f bc 01
//= bad 02
//= lens 0a 06 09 06
