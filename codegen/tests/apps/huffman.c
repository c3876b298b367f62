/* Huffman-coded text in program memory decoded by walking a const tree
   of child indices bit by bit (MSB first from the packed bytes), and
   the same text coded again from a const code table to compare the bit
   count and the bytes. */
//chips 16F877A 16F628A
//check text ntext bits recoded same
/* leaves have the top bit set and the symbol below it */
static const unsigned char tree[][2] = {
    /* 0 */ {1, 2},
    /* 1 */ {0x80 | ' ', 3},
    /* 2 */ {4, 5},
    /* 3 */ {0x80 | 'e', 0x80 | 't'},
    /* 4 */ {0x80 | 'a', 6},
    /* 5 */ {7, 0x80 | 0},
    /* 6 */ {0x80 | 's', 0x80 | 'h'},
    /* 7 */ {0x80 | 'n', 0x80 | 'i'},
};
/* each symbol's code, left-aligned in a byte, and its length */
struct code { char sym; unsigned char bits, len; };
static const struct code codes[] = {
    {' ', 0x00, 2}, {'e', 0x40, 3}, {'t', 0x60, 3}, {'a', 0x80, 3},
    {'s', 0xA0, 4}, {'h', 0xB0, 4}, {'n', 0xC0, 4}, {'i', 0xD0, 4}, {0, 0xE0, 3},
};
static const unsigned char packed[] = {
    0x6B, 0x41, 0x6D, 0x5B, 0x46, 0xAB, 0x26, 0x17, 0x6E, 0x00,
};
char text[24];
unsigned char ntext;
unsigned int bits;
unsigned char recoded[10];
unsigned char same;

static void decode(void)
{
    unsigned char node = 0, byte = 0, mask = 0, i = 0;
    for (;;) {
        unsigned char next;
        if (!mask) {
            if (i == sizeof packed) break;
            byte = packed[i++];
            mask = 0x80;
        }
        next = tree[node][(byte & mask) ? 1 : 0];
        mask >>= 1;
        bits++;
        if (next & 0x80) {
            char c = next & 0x7F;
            if (!c) break;
            if (ntext < sizeof text - 1) text[ntext++] = c;
            node = 0;
        } else
            node = next;
    }
}

static void encode(const char *s)
{
    unsigned int at = 0;
    unsigned char i, k;
    for (;;) {
        char c = *s;
        for (i = 0; i < sizeof codes / sizeof codes[0]; i++)
            if (codes[i].sym == c) break;
        for (k = 0; k < codes[i].len; k++, at++)
            if (codes[i].bits & (0x80 >> k))
                recoded[at >> 3] |= 0x80 >> (at & 7);
        if (!c) break;
        s++;
    }
}

void main(void)
{
    unsigned char i;
    decode();
    encode(text);
    same = 1;
    for (i = 0; i < sizeof packed; i++)
        if (recoded[i] != packed[i]) same = 0;
    FINISH();
}
//= text 74 65 69 20 20 65 69 73 68 74 65 20 69 65 68 20 61 6e 20 68 68 74 61 00
//= ntext 17
//= bits 50 00
//= recoded 6b 41 6d 5b 46 ab 26 17 6e 70
//= same 00
