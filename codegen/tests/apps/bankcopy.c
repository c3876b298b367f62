/* Structures copied between banks as a settings manager keeps a working
   copy, a saved copy and defaults apart: whole-structure assignment from
   one bank to another, structures passed by value out of a bank and
   returned into another, arrays of structures in a bank copied element
   by element through pointers, and a comparison member by member. */
//chips 16F877A 16F887
//check live diffs sums snap
struct settings {
    unsigned char mode;
    int offset;
    unsigned long serial;
    char tag[6];
};

bank1 struct settings live;
bank2 struct settings saved;
bank3 struct settings history[4];
struct settings defaults = { 3, -250, 123456789UL, "dflt" };
unsigned char diffs;
unsigned long sums[4];
struct settings snap;

static struct settings bumped(struct settings s, int by)
{
    s.offset += by;
    s.serial += by;
    s.tag[0] ^= 0x20;
    s.mode++;
    return s;
}

static unsigned char differ(const struct settings *a, const struct settings *b)
{
    unsigned char n = 0, i;
    n += a->mode != b->mode;
    n += a->offset != b->offset;
    n += a->serial != b->serial;
    for (i = 0; i < sizeof a->tag; i++)
        n += a->tag[i] != b->tag[i];
    return n;
}

static unsigned long fold(const struct settings *s)
{
    const unsigned char *p = (const unsigned char *)s;
    unsigned long h = 5381;
    unsigned char i;
    for (i = 0; i < sizeof *s; i++)
        h = h * 33 + p[i];
    return h;
}

void main(void)
{
    unsigned char i;
    struct settings *dst;
    live = defaults;
    saved = bumped(live, 7);
    for (i = 0; i < 4; i++) {
        dst = &history[i];
        *dst = i & 1 ? saved : bumped(saved, -(int)i * 100);
        sums[i] = fold(dst);
    }
    live = history[2];
    diffs = differ(&live, &saved) << 4 | differ(&history[1], &saved);
    snap = bumped(history[3], 1000);
    FINISH();
}
//= live 05 45 fe 54 cc 5b 07 64 66 6c 74 00 00
//= diffs 40
//= sums ab 49 4e 0d 0a 2c 4a 73 d9 4f 01 ab 0a 2c 4a 73
//= snap 05 f5 02 04 d1 5b 07 64 66 6c 74 00 00
