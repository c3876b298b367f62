/* A console command line cut into tokens by a tokenizer of the program's
   own that keeps its place in a static pointer, as strtok does, with the
   delimiters given as a string; the first token picks a handler from a
   table of names, numbers are parsed with an optional sign and a hex
   prefix, and quoted arguments keep their spaces. */
//chips 16F877A 16F887
//check regs nerrors ncmds quoted
static char *tok_next;

static char is_delim(char c, const char *delims)
{
    while (*delims)
        if (c == *delims++)
            return 1;
    return 0;
}

static char *tok(char *s, const char *delims)
{
    char *start;
    if (s)
        tok_next = s;
    if (!tok_next)
        return 0;
    while (*tok_next && is_delim(*tok_next, delims))
        tok_next++;
    if (!*tok_next)
        return tok_next = 0;
    start = tok_next;
    if (*start == '"') {                    /* a quoted argument */
        start = ++tok_next;
        while (*tok_next && *tok_next != '"')
            tok_next++;
    } else {
        while (*tok_next && !is_delim(*tok_next, delims))
            tok_next++;
    }
    if (*tok_next)
        *tok_next++ = '\0';
    else
        tok_next = 0;
    return start;
}

static int streq(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

static char parse_int(const char *s, int *out)
{
    int v = 0;
    char neg = 0;
    unsigned char base = 10, d;
    if (*s == '-' || *s == '+')
        neg = *s++ == '-';
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    if (!*s)
        return 0;
    for (; *s; s++) {
        if (*s >= '0' && *s <= '9')
            d = *s - '0';
        else if ((*s | 0x20) >= 'a' && (*s | 0x20) <= 'f')
            d = (*s | 0x20) - 'a' + 10;
        else
            return 0;
        if (d >= base)
            return 0;
        v = v * base + d;
    }
    *out = neg ? -v : v;
    return 1;
}

int regs[4];
unsigned char nerrors, ncmds;
char quoted[12];

static void c_set(char *a, char *b)
{
    int r, v;
    if (a && b && parse_int(a, &r) && parse_int(b, &v) && r >= 0 && r < 4)
        regs[r] = v;
    else
        nerrors++;
}
static void c_add(char *a, char *b)
{
    int r, v;
    if (a && b && parse_int(a, &r) && parse_int(b, &v) && r >= 0 && r < 4)
        regs[r] += v;
    else
        nerrors++;
}
static void c_name(char *a, char *b)
{
    unsigned char i = 0;
    (void)b;
    if (!a) {
        nerrors++;
        return;
    }
    while (a[i] && i < sizeof quoted - 1) {
        quoted[i] = a[i];
        i++;
    }
    quoted[i] = 0;
}

static const struct {
    const char *name;
    void (*fn)(char *, char *);
} cmds[] = {
    {"set", c_set}, {"add", c_add}, {"name", c_name},
};

static void execute(char *line)
{
    char *words[3];
    unsigned char n = 0, i;
    char *w = tok(line, " \t,");
    while (w && n < 3) {
        words[n++] = w;
        w = tok(0, " \t,");
    }
    while (n < 3)
        words[n++] = 0;
    if (!words[0])
        return;
    for (i = 0; i < sizeof cmds / sizeof cmds[0]; i++)
        if (streq(words[0], cmds[i].name)) {
            cmds[i].fn(words[1], words[2]);
            ncmds++;
            return;
        }
    nerrors++;
}

void main(void)
{
    char line[24];
    static const char *const script[] = {
        "set 0 100", "  add\t0, -0x1F", "set 3 0xbeef", "set 4 1",
        "add 1", "name \"a b c\" x", "bogus 1 2", "", "set 2 -32768", "add 2 12a",
    };
    unsigned char i, k;
    for (i = 0; i < sizeof script / sizeof script[0]; i++) {
        for (k = 0; (line[k] = script[i][k]) != 0; k++)
            ;
        execute(line);
    }
    FINISH();
}
//= regs 45 00 00 00 00 80 ef be
//= nerrors 04
//= ncmds 08
//= quoted 61 20 62 20 63 00 00 00 00 00 00 00
