/* A circular event log in data EEPROM as a power-fail logger keeps it:
   8-byte records (sequence number, event code, a long timestamp, a
   check byte) in 12 slots written round, the newest record found again
   at start-up by the highest sequence number with wrap of the 16-bit
   counter, and records read back newest first. */
//chips 16F877A 16F628A
//check head seq newest found codes bad_records
#define SLOTS 12
#define RECLEN 8
#define BASE 0x20

struct record {
    unsigned int seq;
    unsigned char code;
    unsigned long stamp;
    unsigned char check;
};

unsigned char head;
unsigned int seq;
unsigned int newest;
unsigned char found;
unsigned char codes[6];
unsigned char bad_records;

static void ee_write(unsigned char a, unsigned char v)
{
    EEPROM_WRITE(a, v);
    while (WR)
        continue;
}

static unsigned char rec_check(const struct record *r)
{
    const unsigned char *p = (const unsigned char *)r;
    unsigned char s = 0x5A, i;
    for (i = 0; i < RECLEN - 1; i++)
        s = (unsigned char)((s << 1) | (s >> 7)) ^ p[i];
    return s;
}

static void rec_put(unsigned char slot, struct record *r)
{
    unsigned char *p = (unsigned char *)r, i;
    r->check = rec_check(r);
    for (i = 0; i < RECLEN; i++)
        ee_write(BASE + slot * RECLEN + i, p[i]);
}

static unsigned char rec_get(unsigned char slot, struct record *r)
{
    unsigned char *p = (unsigned char *)r, i;
    for (i = 0; i < RECLEN; i++)
        p[i] = EEPROM_READ(BASE + slot * RECLEN + i);
    return r->check == rec_check(r);
}

static void log_event(unsigned char code, unsigned long stamp)
{
    struct record r;
    r.seq = seq++;
    r.code = code;
    r.stamp = stamp;
    rec_put(head, &r);
    if (++head == SLOTS)
        head = 0;
}

/* after a reset: the slot after the newest valid record */
static void log_recover(void)
{
    struct record r;
    unsigned char slot, any = 0;
    for (slot = 0; slot < SLOTS; slot++) {
        if (!rec_get(slot, &r)) {
            bad_records++;
            continue;
        }
        if (!any || (int)(r.seq - newest) > 0) {
            newest = r.seq;
            found = slot;
            any = 1;
        }
    }
    head = found + 1 == SLOTS ? 0 : found + 1;
    seq = newest + 1;
}

void main(void)
{
    unsigned char i;
    struct record r;
    seq = 65530u;                 /* the counter wraps during the run */
    for (i = 0; i < 17; i++)
        log_event(0x40 + i, 100000UL * i + i);
    ee_write(BASE + 3 * RECLEN + 4, 0xEE);   /* a torn write */
    head = 0;
    seq = 0;
    log_recover();
    for (i = 0; i < 6; i++) {
        unsigned char slot = (unsigned char)(found + SLOTS - i) % SLOTS;
        codes[i] = rec_get(slot, &r) ? r.code : 0xFF;
    }
    FINISH();
}
//= head 05
//= seq 0b 00
//= newest 0a 00
//= found 04
//= codes 50 ff 4e 4d 4c 4b
//= bad_records 01
