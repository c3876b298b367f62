/* The terse pointer idioms of K&R-trained firmware writers: copying with
   while ((*d++ = *s++)), scanning with *p && *p != c, fields cut with
   pointer differences, in-place edits through p[-1], a comma operator in
   the loop header, and conditions with ++ and -- inside them. */
//chips 16F877A 16F628A 16F505
//check copy fields nfields lens squeezed
char copy[16];
char fields[3][5];
unsigned char nfields;
unsigned char lens[3];
char squeezed[12];

static char *my_strcpy(char *d, const char *s)
{
    char *r = d;
    while ((*d++ = *s++))
        ;
    return r;
}

static unsigned char cut(const char *line, char sep)
{
    const char *p = line, *start;
    unsigned char n = 0;
    while (*p && n < 3) {
        unsigned char len;
        for (start = p; *p && *p != sep; p++)
            ;
        len = (unsigned char)(p - start);
        if (len > 4) len = 4;
        lens[n] = len;
        {
            char *d = fields[n];
            const char *s = start;
            while (len--) *d++ = *s++;
            *d = 0;
        }
        n++;
        if (*p) p++;
    }
    return n;
}

/* runs of spaces squeezed to one, trailing space dropped */
static void squeeze(char *d, const char *s)
{
    char *start = d;
    for (; *s; s++)
        if (*s != ' ' || (d > start && d[-1] != ' '))
            *d++ = *s;
    if (d > start && d[-1] == ' ')
        --d;
    *d = 0;
}

void main(void)
{
    const char *src = "ab,cdefgh,,x";
    my_strcpy(copy, src);
    nfields = cut(copy, ',');
    squeeze(squeezed, "  a  bc   d ");
    FINISH();
}
//= copy 61 62 2c 63 64 65 66 67 68 2c 2c 78 00 00 00 00
//= fields 61 62 00 00 00 63 64 65 66 00 00 00 00 00 00
//= nfields 03
//= lens 02 04 00
//= squeezed 61 20 62 63 20 64 00 00 00 00 00 00
