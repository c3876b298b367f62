/* Initialised data written with the newer initialiser forms: designators
   for array elements and members, nested, out of order and leaving gaps
   to zero; strings in character arrays inside structures; pointers to
   other objects and into arrays; an array of unions initialised through
   its first member; and compound literals passed to a function. */
//chips 16F877A 16F628A 16F887
//check sums names ptrs ulist lit
struct pin {
    unsigned char port, pin;
};
struct dev {
    char name[6];
    struct pin cs, irq;
    unsigned int rate;
    const struct dev *next;
};

static const struct dev devs[4];
static const struct dev devs[4] = {
    [2] = {.name = "flash", .cs = {1, 4}, .rate = 8000, .next = &devs[0]},
    [0] = {"adc", {2, 1}, {2, 2}, 500, &devs[3]},
    [3] = {.irq.pin = 7, .irq.port = 3, .name = {'r', 't', 'c'}},
};

union word {
    unsigned int w;
    unsigned char b[2];
};
static union word ulist_src[3] = {{0x1234}, [2] = {0xBEEF}};
static unsigned char table[10] = {[1] = 1, [8] = 8, 4, [3] = 3};
static unsigned char *const hot[] = {&table[3], table + 9, &table[0]};

unsigned int sums[2];
char names[4];
unsigned char ptrs[3];
unsigned char ulist[6];
unsigned int lit;

static unsigned int span(const struct pin *a, const struct pin *b, unsigned char scale)
{
    return (unsigned int)((a->port * 8 + a->pin) - (b->port * 8 + b->pin)) * scale;
}

void main(void)
{
    unsigned char i;
    const struct dev *d;
    for (i = 0; i < 4; i++) {
        sums[0] += devs[i].rate + devs[i].cs.port + devs[i].irq.pin;
        names[i] = devs[i].name[0] ? devs[i].name[i] : '-';
    }
    for (d = &devs[2], i = 0; d && i < 5; d = d->next, i++)
        sums[1] = sums[1] * 3 + d->name[0];
    for (i = 0; i < 3; i++)
        ptrs[i] = *hot[i] + (unsigned char)(hot[i] - table) * 16;
    for (i = 0; i < 3; i++) {
        ulist[2 * i] = ulist_src[i].b[0];
        ulist[2 * i + 1] = ulist_src[i].b[1];
    }
    lit = span(&(struct pin){3, 5}, &(const struct pin){.pin = 2, .port = 1}, 3);
    lit += span(&devs[3].irq, &devs[0].cs, 1);
    FINISH();
}
//= sums 40 21 2b 05
//= names 61 2d 61 00
//= ptrs 33 94 00
//= ulist 34 12 00 00 ef be
//= lit 47 00
