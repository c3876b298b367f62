/* A two-dimensional table of function pointers [state][event] in
   program memory driving a protocol handler, handlers returning the next
   state, a NULL entry meaning "ignore", long-valued timers passed to the
   handlers, and the transitions logged. */
//chips 16F877A 16F628A
//check log nlog timer_total state_end
enum { S_IDLE, S_CONN, S_XFER, S_CLOSE, NSTATES };
enum { E_OPEN, E_DATA, E_TIMEOUT, E_CLOSE, NEVENTS };
typedef unsigned char (*handler)(unsigned long);
unsigned char log[16];
unsigned char nlog;
unsigned long timer_total;
unsigned char state_end;

static void note(unsigned char v) { if (nlog < sizeof log) log[nlog++] = v; }
static unsigned char h_open(unsigned long t) { timer_total += t; note(0x10); return S_CONN; }
static unsigned char h_data(unsigned long t) { timer_total += t >> 4; note(0x20); return S_XFER; }
static unsigned char h_more(unsigned long t) { timer_total += t & 0xFF; note(0x21); return S_XFER; }
static unsigned char h_tmo(unsigned long t) { timer_total -= t / 3; note(0x30); return S_IDLE; }
static unsigned char h_close(unsigned long t) { (void)t; note(0x40); return S_CLOSE; }
static unsigned char h_done(unsigned long t) { timer_total ^= t; note(0x50); return S_IDLE; }

static const handler table[NSTATES][NEVENTS] = {
    /* IDLE  */ {h_open, 0, 0, 0},
    /* CONN  */ {0, h_data, h_tmo, h_close},
    /* XFER  */ {0, h_more, h_tmo, h_close},
    /* CLOSE */ {h_done, 0, h_done, h_done},
};

void main(void)
{
    static const unsigned char events[] = {E_DATA, E_OPEN, E_DATA, E_DATA, E_DATA, E_TIMEOUT,
                                           E_OPEN, E_CLOSE, E_DATA, E_CLOSE, E_OPEN, E_DATA};
    unsigned char state = S_IDLE, i;
    unsigned long t = 100000UL;
    for (i = 0; i < sizeof events; i++) {
        handler h = table[state][events[i]];
        t = t * 3 + i;
        if (h)
            state = h(t);
        else
            note(0xF0 | state);
    }
    state_end = state;
    FINISH();
}
//= log f0 10 20 21 21 30 10 40 f3 50 10 20 00 00 00 00
//= nlog 0c
//= timer_total 4c 4f 2f 7a
//= state_end 02
