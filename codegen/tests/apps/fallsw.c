/* Switch statements whose cases fall into one another, as compact
   firmware writes them: the length of a command from its opcode where
   the longer forms add to the shorter, a copy unrolled by four the way
   Duff's device does it, a decoder that accumulates the bits of a
   marker, and the default case placed in the middle. */
//chips 16F505 16F877A 16F628A
//check lens copied marks mixed
unsigned char lens[6];
unsigned char copied[11];
unsigned char marks;
unsigned char mixed[5];

static unsigned char cmd_len(unsigned char op)
{
    unsigned char n = 1;
    switch (op >> 4) {
    case 3:
        n += 2;             /* address and count */
    case 2:
        n++;                /* a second data byte */
    case 1:
        n++;                /* a data byte */
        break;
    case 0xF:
        n = 0;
    }
    return n;
}

static void copy(unsigned char *to, const unsigned char *from, unsigned char count)
{
    unsigned char n = (count + 3) / 4;
    if (!count)
        return;
    switch (count % 4) {
    case 0: do { *to++ = *from++;
    case 3:      *to++ = *from++;
    case 2:      *to++ = *from++;
    case 1:      *to++ = *from++;
            } while (--n > 0);
    }
}

static unsigned char classify(unsigned char c)
{
    unsigned char r = 0;
    switch (c) {
    case 'a':
        r |= 1;
    default:
        r |= 2;
        break;
    case 'b':
        r |= 4;
    case 'c':
        r |= 8;
    }
    return r;
}

void main(void)
{
    static const unsigned char ops[6] = {0x05, 0x17, 0x22, 0x3F, 0xF0, 0x90};
    static const unsigned char src[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    unsigned char i;
    for (i = 0; i < 6; i++)
        lens[i] = cmd_len(ops[i]);
    copy(copied, src, 7);
    copy(copied + 7, src + 2, 4);
    copy(copied, src, 0);
    for (i = 0; i < 8; i++)
        switch (i & 3) {
        case 0:
        case 3:
            marks += i;
            break;
        case 1:
            marks ^= 0x40;
        }
    mixed[0] = classify('a');
    mixed[1] = classify('b');
    mixed[2] = classify('c');
    mixed[3] = classify('z');
    mixed[4] = classify(0);
    FINISH();
}
//= lens 01 02 03 05 00 01
//= copied 01 02 03 04 05 06 07 03 04 05 06
//= marks 0e
//= mixed 03 0c 08 02 02
