/* A Morse beacon on a 12F509: letters looked up in a packed table (the
   length in the top three bits, dots and dashes below), each element
   keyed on GP2 as a count of time units, gaps between elements, letters
   and words, and the total time of the message. */
//chips 12F509 10F202
//check units keyed marks
/* length << 5 | pattern, first element in the lowest bit, 1 = dash */
static const unsigned char code[26] = {
    0x42, 0x81, 0x85, 0x61, 0x20, 0x84, 0x63, 0x80, 0x40, 0x8E, 0x65, 0x82, 0x43,
    0x41, 0x67, 0x86, 0x8B, 0x62, 0x60, 0x21, 0x64, 0x88, 0x66, 0x89, 0x8D, 0x83};
unsigned int units;
unsigned char keyed;
unsigned char marks;

static void key(unsigned char on, unsigned char n)
{
    if (on) {
        GPIO |= 0x04;
        marks++;
        keyed += n;
    } else
        GPIO &= ~0x04;
    units += n;
}

static void send(const char *s)
{
    unsigned char c, len, pat;
    while ((c = *s++) != 0) {
        if (c == ' ') {
            key(0, 4);   /* a word gap is seven: three already there */
            continue;
        }
        pat = code[c - 'A'];
        len = pat >> 5;
        while (len--) {
            key(1, pat & 1 ? 3 : 1);
            key(0, 1);
            pat >>= 1;
        }
        key(0, 2);
    }
}

void main(void)
{
    OPTION_REG = 0xDF;   /* GP2 a port pin, not the timer clock */
    TRISIO = 0x0B;
    send("SOS TEST");
    FINISH();
}
//= units 3a 00
//= keyed 19
//= marks 0f
