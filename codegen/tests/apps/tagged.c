/* Messages as tagged unions, the way a protocol layer carries them: a
   type byte and a union of per-type payload structs (a reading with a
   long, a setpoint pair, a text, raw bytes), built, copied into a queue
   by value, serialised to bytes and handled by a switch on the tag. */
//chips 16F877A 16F887
//check wire nwire totals text_seen unknown
#include <string.h>
enum msg_type { MSG_READING = 1, MSG_SETPOINT, MSG_TEXT, MSG_RAW };

struct reading { unsigned char channel; long value; };
struct setpoint { int low, high; };

struct message {
    unsigned char type;
    union {
        struct reading rd;
        struct setpoint sp;
        char text[6];
        unsigned char raw[6];
    } u;
};

static struct message queue[5];
static unsigned char nq;
unsigned char wire[40];
unsigned char nwire;
long totals[3];
char text_seen[12];
unsigned char unknown;

static void post(struct message m)
{
    if (nq < 5)
        queue[nq++] = m;
}

static void serialise(const struct message *m)
{
    unsigned char n, i;
    const unsigned char *p = (const unsigned char *)&m->u;
    switch (m->type) {
    case MSG_READING: n = sizeof m->u.rd; break;
    case MSG_SETPOINT: n = sizeof m->u.sp; break;
    case MSG_TEXT: n = strlen(m->u.text) + 1; break;
    default: n = sizeof m->u.raw; break;
    }
    wire[nwire++] = m->type;
    wire[nwire++] = n;
    for (i = 0; i < n && nwire < sizeof wire; i++)
        wire[nwire++] = p[i];
}

static void handle(const struct message *m)
{
    switch (m->type) {
    case MSG_READING:
        totals[0] += m->u.rd.value * (m->u.rd.channel + 1);
        break;
    case MSG_SETPOINT:
        totals[1] += (long)m->u.sp.high - m->u.sp.low;
        break;
    case MSG_TEXT:
        strcat(text_seen, m->u.text);
        break;
    case MSG_RAW: {
        unsigned char i;
        for (i = 0; i < 6; i++)
            totals[2] = (totals[2] << 3) ^ m->u.raw[i];
        break;
    }
    default:
        unknown++;
    }
}

void main(void)
{
    struct message m;
    unsigned char i;
    m.type = MSG_READING;
    m.u.rd.channel = 2;
    m.u.rd.value = -123456L;
    post(m);
    m.type = MSG_SETPOINT;
    m.u.sp.low = -40;
    m.u.sp.high = 1250;
    post(m);
    m.type = MSG_TEXT;
    strcpy(m.u.text, "ok:");
    post(m);
    m.type = MSG_RAW;
    for (i = 0; i < 6; i++)
        m.u.raw[i] = 0x31 * i + 7;
    post(m);
    m.type = 9;
    post(m);
    for (i = 0; i < nq; i++) {
        serialise(&queue[i]);
        handle(&queue[i]);
    }
    m = queue[2];
    handle(&m);
    FINISH();
}
//= wire 01 05 02 c0 1d fe ff 02 04 d8 ff e2 04 03 04 6f 6b 3a 00 04 06 07 38 69 9a cb fc 09 06 07 38 69 9a cb fc 00 00 00 00 00
//= nwire 23
//= totals 40 59 fa ff 0a 05 00 00 24 f2 00 00
//= text_seen 6f 6b 3a 6f 6b 3a 00 00 00 00 00 00
//= unknown 01
