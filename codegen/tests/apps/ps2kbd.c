/* A PS/2 keyboard receiver: 11-bit frames (start, 8 data bits LSB
   first, odd parity, stop) clocked in bit by bit, set-2 scan codes with
   the 0xF0 break and 0xE0 extended prefixes, shift and caps lock state,
   and a big switch from scan code to ASCII with cases sharing code. */
//chips 16F877A 16F628A
//check text ntext bad_frames arrows
static unsigned int frame;
static unsigned char nbit;
static unsigned char brk, ext, shift, caps;
char text[24];
unsigned char ntext, bad_frames, arrows;

static char to_ascii(unsigned char sc)
{
    char c;
    switch (sc) {
    case 0x1C: c = 'a'; break;
    case 0x32: c = 'b'; break;
    case 0x21: c = 'c'; break;
    case 0x23: c = 'd'; break;
    case 0x24: c = 'e'; break;
    case 0x2B: c = 'f'; break;
    case 0x34: c = 'g'; break;
    case 0x33: c = 'h'; break;
    case 0x43: c = 'i'; break;
    case 0x3B: c = 'j'; break;
    case 0x42: c = 'k'; break;
    case 0x4B: c = 'l'; break;
    case 0x3A: c = 'm'; break;
    case 0x31: c = 'n'; break;
    case 0x44: c = 'o'; break;
    case 0x4D: c = 'p'; break;
    case 0x15: c = 'q'; break;
    case 0x2D: c = 'r'; break;
    case 0x1B: c = 's'; break;
    case 0x2C: c = 't'; break;
    case 0x3C: c = 'u'; break;
    case 0x2A: c = 'v'; break;
    case 0x1D: c = 'w'; break;
    case 0x22: c = 'x'; break;
    case 0x35: c = 'y'; break;
    case 0x1A: c = 'z'; break;
    case 0x45: return shift ? ')' : '0';
    case 0x16: return shift ? '!' : '1';
    case 0x1E: return shift ? '@' : '2';
    case 0x29: return ' ';
    case 0x5A: return '\n';
    case 0x66:                       /* backspace */
    case 0x76:                       /* escape */
        return (char)sc;
    default:
        return 0;
    }
    if (shift ^ caps)
        c -= 'a' - 'A';
    return c;
}

static void key(unsigned char sc)
{
    if (sc == 0xF0) { brk = 1; return; }
    if (sc == 0xE0) { ext = 1; return; }
    if (ext) {
        ext = 0;
        if (!brk && (sc == 0x75 || sc == 0x72 || sc == 0x6B || sc == 0x74))
            arrows++;
        brk = 0;
        return;
    }
    if (sc == 0x12 || sc == 0x59) {
        shift = !brk;
        brk = 0;
        return;
    }
    if (brk) { brk = 0; return; }
    if (sc == 0x58) { caps ^= 1; return; }
    {
        char c = to_ascii(sc);
        if (c == 0x66) {
            if (ntext) text[--ntext] = 0;
        } else if (c && ntext < sizeof text - 1)
            text[ntext++] = c;
    }
}

/* one falling clock edge with the data line's level */
static void clock_in(unsigned char data)
{
    frame |= (unsigned int)data << nbit;
    if (++nbit < 11)
        return;
    {
        unsigned char b = (unsigned char)(frame >> 1), ones = 0, i;
        for (i = 0; i < 9; i++)
            if (frame & (2u << i)) ones++;
        if ((frame & 1) || !(frame & 0x400) || !(ones & 1))
            bad_frames++;
        else
            key(b);
    }
    frame = 0;
    nbit = 0;
}

static void send(unsigned char sc, unsigned char spoil)
{
    unsigned char i, par = 1;
    clock_in(0);
    for (i = 0; i < 8; i++) {
        unsigned char b = (sc >> i) & 1;
        par ^= b;
        clock_in(b);
    }
    clock_in(par ^ spoil);
    clock_in(1);
}

static const unsigned char script[] = {
    0x12, 0x33, 0xF0, 0x33, 0xF0, 0x12, 0x24, 0x4B, 0x4B, 0x44,
    0x29, 0x58, 0x1D, 0xF0, 0x58, 0x44, 0x12, 0x2D, 0xF0, 0x12, 0x4B, 0x23,
    0x12, 0x16, 0xF0, 0x12, 0xE0, 0x75, 0xE0, 0xF0, 0x75, 0xE0, 0x6B,
    0x66, 0x66, 0x1E, 0x45, 0x5A, 0x76, 0x0E,
};

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof script; i++)
        send(script[i], i == 9);
    FINISH();
}
//= text 48 65 6c 6c 20 57 4f 72 4c 32 30 0a 76 00 00 00 00 00 00 00 00 00 00 00
//= ntext 0d
//= bad_frames 01
//= arrows 02
