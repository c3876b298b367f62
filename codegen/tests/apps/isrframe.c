/* An interrupt-driven receiver: each interrupt takes one byte from the
   receive register and steps a switch-based framing state machine with
   static state (start byte, length, payload, checksum); complete frames
   go into a queue of structs that main drains, checks and answers, and
   a byte-stuffing decoder runs in the interrupt too. */
//chips 16F877A 16F628A
//check got bad answers qlen_max
#define START 0x7E
#define ESC 0x7D
typedef struct {
    unsigned char len;
    unsigned char data[6];
} frame_t;
static frame_t queue[3];
volatile unsigned char q_head, q_tail;
volatile unsigned char rxreg;
unsigned char got[4];
unsigned char bad;
unsigned int answers[4];
unsigned char qlen_max;

static void rx_byte(unsigned char b)
{
    static enum { IDLE, LEN, DATA, SUM } state;
    static unsigned char esc, n, sum;
    static frame_t cur;
    if (b == START) {
        state = LEN;
        esc = 0;
        return;
    }
    if (b == ESC) {
        esc = 1;
        return;
    }
    if (esc) {
        b ^= 0x20;
        esc = 0;
    }
    switch (state) {
    case IDLE:
        break;
    case LEN:
        if (b == 0 || b > sizeof cur.data) {
            bad++;
            state = IDLE;
            break;
        }
        cur.len = b;
        n = 0;
        sum = b;
        state = DATA;
        break;
    case DATA:
        cur.data[n++] = b;
        sum += b;
        if (n == cur.len)
            state = SUM;
        break;
    case SUM:
        if ((unsigned char)(sum + b) == 0 && ((q_head + 1) % 3) != q_tail) {
            queue[q_head] = cur;
            q_head = (q_head + 1) % 3;
        } else
            bad++;
        state = IDLE;
        break;
    }
}

void interrupt on_int(void)
{
    if (INTF) {
        INTF = 0;
        rx_byte(rxreg);
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, on_int())
#else
#define RAISE() do { INTF = 1; while (INTF) continue; } while (0)
#endif

void main(void)
{
    static const unsigned char wire[] = {
        0x00, START, 2, 0x10, 0x20, 0xCE,
        START, 3, ESC, 0x5E, 0x01, 0x02, 0x7C,
        START, 7, 1, 2,
        START, 1, 0x55, 0x00,
        START, 4, 9, 8, 7, 6, 0xDE,
        START, 2, 0xFF, ESC, 0x5D, 0x83,
    };
    unsigned char i, k = 0, depth;
    INTE = 1;
    GIE = 1;
    for (i = 0; i < sizeof wire; i++) {
        rxreg = wire[i];
        RAISE();
        depth = (q_head + 3 - q_tail) % 3;
        if (depth > qlen_max)
            qlen_max = depth;
        if (i % 9 != 8)
            continue;
        while (q_tail != q_head && k < 4) {
            frame_t f = queue[q_tail];
            unsigned int acc = 0;
            unsigned char j;
            for (j = 0; j < f.len; j++)
                acc = acc * 31 + f.data[j];
            got[k] = f.len;
            answers[k++] = acc;
            q_tail = (q_tail + 1) % 3;
        }
    }
    while (q_tail != q_head && k < 4) {
        got[k] = queue[q_tail].len | 0x80;
        answers[k++] = queue[q_tail].data[0];
        q_tail = (q_tail + 1) % 3;
    }
    GIE = 0;
    FINISH();
}
//= got 02 03 84 00
//= bad 03
//= answers 10 02 1f d9 09 00 00 00
//= qlen_max 01
