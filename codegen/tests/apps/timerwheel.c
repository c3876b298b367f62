/* Software timers on a hashing wheel as a protocol stack keeps its
   retransmit and keep-alive timeouts: eight slots of linked lists made
   of indices into a pool, each timer with the rounds it still has to go
   round, callbacks through function pointers that may re-arm their own
   timer, and a timer cancelled from another's callback. */
//chips 16F877A 16F887 16F628A
//check fired order nfired left
#define SLOTS 8
#define POOL 6
#define NIL 0xFF

struct timer {
    unsigned char next;
    unsigned char rounds;
    unsigned char arg;
    void (*fn)(unsigned char);
};

static struct timer pool[POOL];
static unsigned char wheel[SLOTS];
static unsigned char free_list;
static unsigned char now;

unsigned char fired[POOL];
unsigned char order[16];
unsigned char nfired;
unsigned char left;

static unsigned char arm(unsigned char ticks, void (*fn)(unsigned char), unsigned char arg)
{
    unsigned char t = free_list, slot;
    if (t == NIL)
        return NIL;
    free_list = pool[t].next;
    slot = (now + ticks) & (SLOTS - 1);
    pool[t].rounds = ticks / SLOTS;
    pool[t].fn = fn;
    pool[t].arg = arg;
    pool[t].next = wheel[slot];
    wheel[slot] = t;
    return t;
}

static void cancel(unsigned char t)
{
    unsigned char s, *link;
    for (s = 0; s < SLOTS; s++)
        for (link = &wheel[s]; *link != NIL; link = &pool[*link].next)
            if (*link == t) {
                *link = pool[t].next;
                pool[t].next = free_list;
                free_list = t;
                return;
            }
}

static unsigned char keepalive_id;

static void note(unsigned char arg)
{
    if (nfired < sizeof order)
        order[nfired] = arg;
    nfired++;
    fired[arg & 7]++;
}

static void retransmit(unsigned char arg)
{
    note(arg);
    if (fired[arg & 7] < 3)
        arm(5, retransmit, arg);
}

static void stopper(unsigned char arg)
{
    note(arg);
    cancel(keepalive_id);
}

static void keepalive(unsigned char arg)
{
    note(arg);
    keepalive_id = arm(SLOTS + 2, keepalive, arg);
}

static void tick(void)
{
    unsigned char *link = &wheel[now], t;
    now = (now + 1) & (SLOTS - 1);
    while ((t = *link) != NIL) {
        if (pool[t].rounds) {
            pool[t].rounds--;
            link = &pool[t].next;
            continue;
        }
        *link = pool[t].next;
        pool[t].next = free_list;
        free_list = t;
        pool[t].fn(pool[t].arg);
    }
}

void main(void)
{
    unsigned char i, t;
    for (i = 0; i < SLOTS; i++)
        wheel[i] = NIL;
    for (i = 0; i < POOL; i++)
        pool[i].next = i + 1 < POOL ? i + 1 : NIL;
    free_list = 0;
    arm(3, retransmit, 1);
    arm(20, note, 2);
    keepalive_id = arm(4, keepalive, 3);
    arm(27, stopper, 4);
    arm(9, note, 5);
    for (i = 0; i < 40; i++)
        tick();
    for (t = free_list; t != NIL; t = pool[t].next)
        left++;
    FINISH();
}
//= fired 00 03 01 03 01 01
//= order 01 03 01 05 01 03 02 03 04 00 00 00 00 00 00 00
//= nfired 09
//= left 06
