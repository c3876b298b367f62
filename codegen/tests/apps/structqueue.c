/* A queue of event structures in a ring: producers push events with a
   type, a source and a long timestamp, a consumer pops them by value,
   full and empty counted, totals kept per type. */
//chips 16F877A 16F628A
//check per_type last_stamp dropped popped
struct event {
    unsigned char type;
    unsigned char source;
    unsigned long stamp;
};

static struct event queue[5];
static unsigned char qhead, qtail, qcount;
unsigned int per_type[3];
unsigned long last_stamp;
unsigned char dropped, popped;

static unsigned char push(unsigned char type, unsigned char source, unsigned long stamp)
{
    struct event *e;
    if (qcount == sizeof queue / sizeof queue[0]) {
        dropped++;
        return 0;
    }
    e = &queue[qhead];
    e->type = type;
    e->source = source;
    e->stamp = stamp;
    qhead = qhead == 4 ? 0 : qhead + 1;
    qcount++;
    return 1;
}

static unsigned char pop(struct event *out)
{
    if (!qcount)
        return 0;
    *out = queue[qtail];
    qtail = qtail == 4 ? 0 : qtail + 1;
    qcount--;
    return 1;
}

void main(void)
{
    unsigned long now = 65500UL;
    struct event ev;
    unsigned char round, k;
    for (round = 0; round < 6; round++) {
        for (k = 0; k < round + 1; k++) {
            now += 17 * k + 3;
            push((unsigned char)((round + k) % 3), k, now);
        }
        for (k = 0; k < 2; k++)
            if (pop(&ev)) {
                popped++;
                per_type[ev.type] += ev.source + 1;
                last_stamp = ev.stamp;
            }
    }
    while (pop(&ev)) {
        popped++;
        per_type[ev.type] += 100;
        last_stamp = ev.stamp;
    }
    FINISH();
}
//= per_type 6c 00 07 00 ce 00
//= last_stamp 74 01 01 00
//= dropped 07
//= popped 0e
