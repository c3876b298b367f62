/* An NEC infrared remote decoder as a capture interrupt would feed it:
   mark and space widths in 50 us ticks through a state machine (leader,
   repeat code, 32 data bits LSB first), the address and command checked
   against their inverted copies, repeats counted against the last key. */
//chips 16F877A 16F628A
//check keys nkeys repeats errors last_addr
#define TICK_US 50
#define IN_RANGE(t, us) ((t) >= ((us) * 8UL / 10) / TICK_US && (t) <= ((us) * 12UL / 10) / TICK_US)

enum nec_state { IDLE, LEAD_SPACE, BIT_MARK, BIT_SPACE, STOP_MARK };

static enum nec_state state = IDLE;
static unsigned long shift;
static unsigned char nbits;
unsigned char keys[6];
unsigned char nkeys, repeats, errors;
unsigned char last_addr;
static bit have_key;

static void frame_done(void)
{
    unsigned char a = (unsigned char)shift, na = (unsigned char)(shift >> 8);
    unsigned char c = (unsigned char)(shift >> 16), nc = (unsigned char)(shift >> 24);
    if ((unsigned char)~a != na || (unsigned char)~c != nc) {
        errors++;
        have_key = 0;
        return;
    }
    last_addr = a;
    if (nkeys < sizeof keys)
        keys[nkeys++] = c;
    have_key = 1;
}

/* one edge: the width of the pulse that ended and whether it was a mark */
static void nec_edge(unsigned int width, unsigned char mark)
{
    switch (state) {
    case IDLE:
        if (mark && IN_RANGE(width, 9000))
            state = LEAD_SPACE;
        break;
    case LEAD_SPACE:
        if (!mark && IN_RANGE(width, 4500)) {
            shift = 0;
            nbits = 0;
            state = BIT_MARK;
        } else if (!mark && IN_RANGE(width, 2250)) {
            if (have_key) repeats++;
            state = STOP_MARK;
        } else {
            errors++;
            state = IDLE;
        }
        break;
    case BIT_MARK:
        if (mark && IN_RANGE(width, 560))
            state = BIT_SPACE;
        else {
            errors++;
            state = IDLE;
        }
        break;
    case BIT_SPACE:
        shift >>= 1;
        if (IN_RANGE(width, 1690))
            shift |= 0x80000000UL;
        else if (!IN_RANGE(width, 560)) {
            errors++;
            state = IDLE;
            break;
        }
        if (++nbits == 32) {
            frame_done();
            state = STOP_MARK;
        } else
            state = BIT_MARK;
        break;
    case STOP_MARK:
        state = IDLE;
        break;
    }
}

/* a transmitter model producing the widths of one frame */
static void send_frame(unsigned char addr, unsigned char cmd, unsigned char spoil)
{
    unsigned long data = addr | ((unsigned long)(unsigned char)~addr << 8)
                       | ((unsigned long)cmd << 16) | ((unsigned long)(unsigned char)~cmd << 24);
    unsigned char i;
    if (spoil) data ^= 1UL << spoil;
    nec_edge(9000 / TICK_US, 1);
    nec_edge(4500 / TICK_US, 0);
    for (i = 0; i < 32; i++) {
        nec_edge(560 / TICK_US + (i & 1), 1);
        nec_edge((data & 1) ? 1690 / TICK_US - 1 : 560 / TICK_US, 0);
        data >>= 1;
    }
    nec_edge(560 / TICK_US, 1);
}

static void send_repeat(void)
{
    nec_edge(9000 / TICK_US + 2, 1);
    nec_edge(2250 / TICK_US, 0);
    nec_edge(560 / TICK_US, 1);
}

void main(void)
{
    send_frame(0x04, 0x08, 0);
    send_repeat();
    send_repeat();
    send_frame(0x04, 0x1D, 0);
    send_frame(0x10, 0x45, 20);   /* a bit of the command flipped */
    send_repeat();               /* repeat of nothing valid */
    send_frame(0xA5, 0xFF, 0);
    send_repeat();
    nec_edge(3000 / TICK_US, 1);   /* noise */
    send_frame(0x00, 0x00, 0);
    FINISH();
}
//= keys 08 1d ff 00 00 00
//= nkeys 04
//= repeats 03
//= errors 01
//= last_addr 00
