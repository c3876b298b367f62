/* An RC5 infrared decoder from edge times: the 14 bits in Manchester
   halves of 889 us recovered from the lengths between edges (one or two
   half-bits), two start bits, the toggle bit telling a new press from a
   held key, and the address and command fields. */
//chips 16F877A 16F84 16F628A
//check cmds addrs toggles presses errors
unsigned char cmds[5], addrs[5];
unsigned char toggles;
unsigned char presses, errors;
static unsigned char last_toggle = 2;

static unsigned long captured;     /* the line level per half-bit */
static unsigned char nhalves;
static unsigned char level;

/* the time since the last edge, in microseconds; the line then changes level */
static void edge(unsigned int us)
{
    unsigned char n = us > 600 && us < 1200 ? 1 : us >= 1200 && us < 2100 ? 2 : 0;
    if (!n) nhalves = 99;
    while (n-- && nhalves < 28) {
        captured = (captured << 1) | level;
        nhalves++;
    }
    level ^= 1;
}

/* the decoder proper over a whole frame of 28 half-bits */
static unsigned char decode(unsigned long line, unsigned char idx)
{
    unsigned int code = 0;
    unsigned char i, t;
    for (i = 0; i < 14; i++) {
        unsigned char a = (line >> (27 - 2 * i)) & 1, b = (line >> (26 - 2 * i)) & 1;
        if (a == b) { errors++; return 0; }
        code = (code << 1) | b;          /* a one is low then high */
    }
    if ((code >> 12) != 3) { errors++; return 0; }
    t = (code >> 11) & 1;
    addrs[idx] = (code >> 6) & 0x1F;
    cmds[idx] = code & 0x3F;
    if (t != last_toggle) presses++;
    toggles = (toggles << 1) | t;
    last_toggle = t;
    return 1;
}

static unsigned long encode(unsigned char toggle, unsigned char addr, unsigned char cmd)
{
    unsigned int code = 0x3000 | ((unsigned int)toggle << 11) | ((unsigned int)addr << 6) | cmd;
    unsigned long line = 0;
    unsigned char i;
    for (i = 0; i < 14; i++) {
        unsigned char b = (code >> (13 - i)) & 1;
        line = (line << 2) | (b ? 1 : 2);
    }
    return line;
}

/* edge lengths of a line, measured as a capture routine would; the
   last half stands at its level until the frame's end */
static void replay(unsigned long line)
{
    unsigned char i, run = 1;
    level = (line >> 27) & 1;
    nhalves = 0;
    captured = 0;
    for (i = 1; i < 28; i++) {
        if (((line >> (27 - i)) & 1) == level) run++;
        else { edge(run * 889u - 40 + i); run = 1; }
    }
    edge(run * 889u);
}

void main(void)
{
    unsigned long l;
    static const unsigned char frames[5][3] = {{0, 0, 12}, {0, 0, 12}, {1, 5, 35}, {1, 5, 35}, {0, 31, 63}};
    unsigned char k;
    for (k = 0; k < 5; k++) {
        l = encode(frames[k][0], frames[k][1], frames[k][2]);
        if (k == 3)
            l ^= 0x00300000UL;           /* a broken half-bit pair */
        replay(l);
        if (nhalves == 28)
            decode(captured, k);
        else
            errors += 16;
    }
    FINISH();
}
//= cmds 0c 0c 23 23 3f
//= addrs 00 00 05 15 1f
//= toggles 06
//= presses 03
//= errors 00
