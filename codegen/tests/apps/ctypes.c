/* ctype.h as input handling uses it: a line trimmed, upper-cased and
   split into words; digits, hex digits, letters, spaces and punctuation
   counted; an identifier validated. */
//chips 16F877A 16F628A
//check text counts valid hexval
#include <ctype.h>
char text[24];
unsigned char counts[5];
unsigned char valid[3];
unsigned int hexval;

static unsigned char ident(const char *s)
{
    if (!isalpha((unsigned char)*s) && *s != '_') return 0;
    while (*++s)
        if (!isalnum((unsigned char)*s) && *s != '_') return 0;
    return 1;
}

void main(void)
{
    static const char in[] = "  set Rate=3f, go!  ";
    const char *s = in;
    unsigned char n = 0;
    const char *h = "3fA9";
    while (isspace((unsigned char)*s)) s++;
    for (; *s && n < sizeof text - 1; s++) {
        unsigned char c = *s;
        if (isdigit(c)) counts[0]++;
        if (isxdigit(c)) counts[1]++;
        if (isalpha(c)) counts[2]++;
        if (isspace(c)) counts[3]++;
        if (ispunct(c)) counts[4]++;
        text[n++] = toupper(c);
    }
    while (n && isspace((unsigned char)text[n - 1])) n--;
    text[n] = 0;
    valid[0] = ident("rate_2");
    valid[1] = ident("2rate");
    valid[2] = ident("_x y");
    while (*h) {
        unsigned char c = tolower((unsigned char)*h++);
        hexval = hexval * 16 + (isdigit(c) ? c - '0' : c - 'a' + 10);
    }
    FINISH();
}
//= text 53 45 54 20 52 41 54 45 3d 33 46 2c 20 47 4f 21 00 20 00 00 00 00 00 00
//= counts 01 05 0a 04 03
//= valid 01 00 00
//= hexval a9 3f
