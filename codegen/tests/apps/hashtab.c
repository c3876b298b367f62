/* A small symbol table as a monitor program keeps named variables:
   open addressing over 12 slots (the table one bank's size) with a djb2-style hash of the name,
   linear probing, insert, update, lookup and delete with tombstones,
   and the probe counts. */
//chips 16F877A 16F887
//check values probes found_count misses used
#include <string.h>
#define SLOTS 12
#define EMPTY 0
#define USED 1
#define DELETED 2

struct slot {
    char name[5];
    unsigned char state;
    int value;
};
static struct slot table[SLOTS];
int values[8];
unsigned int probes;
unsigned char found_count, misses, used;

static unsigned int hash(const char *s)
{
    unsigned int h = 5381;
    while (*s)
        h = ((h << 5) + h) + (unsigned char)*s++;
    return h;
}

static struct slot *find(const char *name, unsigned char for_insert)
{
    unsigned char i = hash(name) % SLOTS, n;
    struct slot *grave = 0;
    for (n = 0; n < SLOTS; n++, i = i + 1 == SLOTS ? 0 : i + 1) {
        struct slot *s = &table[i];
        probes++;
        if (s->state == EMPTY)
            return for_insert ? (grave ? grave : s) : 0;
        if (s->state == DELETED) {
            if (!grave) grave = s;
            continue;
        }
        if (!strcmp(s->name, name))
            return s;
    }
    return for_insert ? grave : 0;
}

static void set(const char *name, int v)
{
    struct slot *s = find(name, 1);
    if (!s) return;
    if (s->state != USED) {
        strncpy(s->name, name, sizeof s->name - 1);
        s->name[sizeof s->name - 1] = 0;
        s->state = USED;
        used++;
    }
    s->value = v;
}

static int get(const char *name, int dflt)
{
    struct slot *s = find(name, 0);
    if (s) { found_count++; return s->value; }
    misses++;
    return dflt;
}

static void del(const char *name)
{
    struct slot *s = find(name, 0);
    if (s) { s->state = DELETED; used--; }
}

void main(void)
{
    static const char *const names[] = {"spd", "temp", "gain", "offs", "mode",
                                        "lim", "rate", "alph", "beta", "gamm"};
    unsigned char i;
    for (i = 0; i < 10; i++)
        set(names[i], i * 100 - 250);
    set("temp", 42);
    del("gain");
    del("rate");
    set("dlt", -7);
    values[0] = get("spd", 0);
    values[1] = get("temp", 0);
    values[2] = get("gain", -1);
    values[3] = get("dlt", 0);
    values[4] = get("gamm", 0);
    values[5] = get("none", 99);
    values[6] = get("offs", 0);
    values[7] = get("rate", -2);
    FINISH();
}
//= values 06 ff 2a 00 ff ff f9 ff 8a 02 63 00 32 00 fe ff
//= probes 43 00
//= found_count 05
//= misses 03
//= used 09
