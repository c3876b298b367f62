/* static locals as tables and state: a constant table local to a
   function, a RAM table initialised once and updated across calls,
   counters in two functions with the same local name, and a static
   pointer remembering where a scan stopped. */
//chips 16F877A 16F628A 16F505
//check out hist calls pos
unsigned char out[8];
unsigned char hist[4];
unsigned char calls[2];
unsigned char pos;

static unsigned char next_code(void)
{
    static const unsigned char codes[5] = {3, 1, 4, 1, 5};
    static unsigned char at;
    static unsigned char n;
    unsigned char c = codes[at];
    n++;
    calls[0] = n;
    if (++at == sizeof codes)
        at = 0;
    return c;
}

static void count(unsigned char c)
{
    static unsigned char bins[4] = {10, 20, 30, 40};
    static unsigned char n;
    bins[c & 3]++;
    n++;
    calls[1] = n;
    hist[0] = bins[0];
    hist[1] = bins[1];
    hist[2] = bins[2];
    hist[3] = bins[3];
}

static unsigned char scan(const unsigned char *text)
{
    static const unsigned char *at;
    if (text)
        at = text;
    while (*at && *at != ',')
        at++;
    if (*at)
        at++;
    return *at;
}

void main(void)
{
    static const unsigned char csv[] = "ab,cd,,e";
    unsigned char i, c;
    for (i = 0; i < 8; i++) {
        c = next_code();
        out[i] = c;
        count(c);
    }
    c = scan(csv);
    pos = c;
    c = scan(0);
    pos += c;
    c = scan(0);
    pos = pos * 2 + c;
    FINISH();
}
//= out 03 01 04 01 05 03 01 04
//= hist 0c 18 1e 2a
//= calls 08 08
//= pos 83
