/* A Sony infrared remote decoder fed measured pulse widths in 50 us
   ticks: the 2.4 ms start burst, then bits as 1.2 or 0.6 ms bursts, LSB
   first, twelve, fifteen or twenty bits told apart by the gap that ends
   the frame; command and address split by the length, a frame repeated
   three times taken once, and widths out of tolerance rejected. */
//chips 16F877A 16F628A 16F887 16F690
//check cmds addrs lens nframes rejects
#define START 48
#define ONE 24
#define ZERO 12
#define TOL 4
#define GAP 100

static const unsigned char widths[] = {
    /* 12-bit: command 0x15 (power), address 1 */
    START, 24, 12, 24, 12, 24, 12, 12, 24, 12, 12, 12, 12, GAP,
    START, 24, 12, 24, 12, 24, 12, 12, 24, 12, 12, 12, 12, GAP,
    /* 15-bit: command 0x33, address 0x97 */
    START, 24, 24, 12, 12, 24, 24, 12, 24, 24, 24, 12, 24, 12, 12, 24, GAP,
    /* a damaged frame: a 0.9 ms burst */
    START, 24, 18, 12, GAP,
    /* 20-bit: command 0x7F, address 0x1A, extended 0x0C5 */
    START, 25, 23, 24, 26, 22, 24, 24, 12, 25, 12, 24, 23, 12, 12, 13, 24, 12, 24, 24, 12, GAP,
};

unsigned char cmds[4];
unsigned int addrs[4];
unsigned char lens[4];
unsigned char nframes;
unsigned char rejects;

static unsigned long shift_in;
static unsigned char nbits, last_cmd;
static unsigned int last_addr;
static bit in_frame;

static bit within(unsigned char w, unsigned char want)
{
    return w + TOL >= want && w <= want + TOL;
}

static void frame_end(void)
{
    unsigned char cmd = (unsigned char)(shift_in & 0x7F);
    unsigned int addr = (unsigned int)(shift_in >> 7);
    if (nbits != 12 && nbits != 15 && nbits != 20) {
        rejects++;
        return;
    }
    if (nframes && cmd == last_cmd && addr == last_addr)
        return;                          /* a repeat of the held key */
    last_cmd = cmd;
    last_addr = addr;
    if (nframes < 4) {
        cmds[nframes] = cmd;
        addrs[nframes] = addr;
        lens[nframes] = nbits;
    }
    nframes++;
}

static void pulse(unsigned char w)
{
    if (within(w, START)) {
        in_frame = 1;
        shift_in = 0;
        nbits = 0;
    } else if (w >= GAP - 10) {
        if (in_frame)
            frame_end();
        in_frame = 0;
    } else if (in_frame) {
        if (within(w, ONE))
            shift_in |= 1UL << nbits;
        else if (!within(w, ZERO)) {
            rejects++;
            in_frame = 0;
            return;
        }
        nbits++;
    }
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof widths; i++)
        pulse(widths[i]);
    FINISH();
}
//= cmds 15 33 7f 00
//= addrs 01 00 97 00 1a 0d 00 00
//= lens 0c 0f 14 00
//= nframes 03
//= rejects 01
