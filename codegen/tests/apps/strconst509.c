/* String helpers declared with const inputs on a 12-bit core, each given
   a RAM buffer and a string literal in turn: a character counted, a
   string copied into RAM, and two strings compared. */
//chips 12F509 16F505 16F877A
//check buf hits same diff
char buf[8];
unsigned char hits;
signed char same, diff;

static unsigned char count_char(const char *s, char c)
{
    unsigned char n = 0;
    while (*s)
        if (*s++ == c)
            n++;
    return n;
}

static void copy(char *dst, const char *src)
{
    while ((*dst++ = *src++) != 0)
        continue;
}

static signed char compare(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b ? 0 : *a < *b ? -1 : 1;
}

void main(void)
{
    copy(buf, "banana");
    hits = count_char(buf, 'a') * 10 + count_char("abracad", 'a');
    buf[0] = 'c';
    same = compare(buf, "canana");
    diff = compare("cab", buf) * 2 + compare(buf, "cam");
    FINISH();
}
//= buf 63 61 6e 61 6e 61 00 00
//= hits 21
//= same 00
//= diff ff
