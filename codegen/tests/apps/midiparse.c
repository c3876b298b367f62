/* A MIDI input parser: status bytes with running status, data bytes
   collected by the message's length, real-time bytes let through in the
   middle of a message, note on with velocity 0 taken as note off, the
   held notes kept in a 128-bit map, and pitch bend put together from
   two 7-bit halves into a signed value about the centre. */
//chips 16F877A 16F628A 16F887
//check held nheld bend program ctl clocks lastnote
static const unsigned char stream[] = {
    0x90, 60, 100, 64, 90, 67, 80,        /* three notes, running status */
    0xF8,                                  /* clock */
    0x80, 64, 0,                           /* off */
    0x90, 72, 0x7F, 60, 0,                 /* 60 off by velocity 0 */
    0xE0, 0x00, 0x50,                      /* bend */
    0xC0, 0x29,                            /* program change, one data byte */
    0xB0, 0x07, 0xF8, 0x64,                /* clock inside a controller */
    0x91, 1, 1, 127, 127,                  /* another channel */
    0xE0, 0x7F,
};

unsigned char held[16];
unsigned char nheld;
int bend;
unsigned char program;
unsigned char ctl[2];
unsigned char clocks;
unsigned char lastnote;

static unsigned char status, need, got, d0;

#define NOTE_SET(n) (held[(n) >> 3] |= 1 << ((n) & 7))
#define NOTE_CLR(n) (held[(n) >> 3] &= ~(1 << ((n) & 7)))

static unsigned char data_len(unsigned char st)
{
    switch (st & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

static void message(unsigned char d1)
{
    switch (status & 0xF0) {
    case 0x90:
        if (d1) {
            NOTE_SET(d0);
            lastnote = d0;
            break;
        }
        /* velocity 0 falls into note off */
    case 0x80:
        NOTE_CLR(d0);
        break;
    case 0xB0:
        ctl[0] = d0;
        ctl[1] = d1;
        break;
    case 0xC0:
        program = d0;
        break;
    case 0xE0:
        bend = (int)((unsigned int)d1 << 7 | d0) - 8192;
        break;
    }
}

static void midi_byte(unsigned char b)
{
    if (b >= 0xF8) {
        if (b == 0xF8)
            clocks++;
        return;
    }
    if (b & 0x80) {
        status = b;
        need = data_len(b);
        got = 0;
        return;
    }
    if (!status)
        return;
    if (got == 0) {
        d0 = b;
        got = 1;
        if (need == 1) {
            message(0);
            got = 0;
        }
    } else {
        message(b);
        got = 0;
    }
}

void main(void)
{
    unsigned char i, j, m;
    for (i = 0; i < sizeof stream; i++)
        midi_byte(stream[i]);
    for (i = 0; i < 16; i++)
        for (m = held[i], j = 0; j < 8; j++, m >>= 1)
            nheld += m & 1;
    FINISH();
}
//= held 02 00 00 00 00 00 00 00 08 01 00 00 00 00 00 80
//= nheld 04
//= bend 00 08
//= program 29
//= ctl 07 64
//= clocks 02
//= lastnote 7f
