/* Deeply nested structures reached through pointers: a board of buses
   holding devices holding channel arrays, p->bus->dev[i].ch[j].value
   read and written in loops, pointers to inner members passed down,
   and a pointer walked across an array inside a structure. */
//chips 16F877A 16F628A
//check totals maxes picked vals
struct channel { unsigned char id; int value; };
struct device { unsigned char addr; struct channel ch[3]; };
struct bus { unsigned char n; struct device dev[2]; };
struct board { const char *name; struct bus *bus[2]; unsigned char flags; };

struct bus bus0, bus1;
struct board board;
int totals[2];
int maxes[2];
unsigned char picked[4];
int vals[12];

static void fill(struct board *b)
{
    unsigned char i, j, k;
    for (k = 0; k < 2; k++) {
        b->bus[k]->n = 2;
        for (i = 0; i < 2; i++) {
            b->bus[k]->dev[i].addr = 0x40 + k * 8 + i;
            for (j = 0; j < 3; j++) {
                b->bus[k]->dev[i].ch[j].id = (k << 4) | (i << 2) | j;
                b->bus[k]->dev[i].ch[j].value = (int)(k * 100 + i * 10 + j) * (j & 1 ? -3 : 7);
            }
        }
    }
}

static int sum_device(const struct device *d)
{
    const struct channel *c;
    int s = 0;
    for (c = d->ch; c < d->ch + 3; c++)
        s += c->value;
    return s;
}

static int *max_of(struct bus *b)
{
    int *best = &b->dev[0].ch[0].value;
    unsigned char i, j;
    for (i = 0; i < b->n; i++)
        for (j = 0; j < 3; j++)
            if (b->dev[i].ch[j].value > *best)
                best = &b->dev[i].ch[j].value;
    return best;
}

static struct channel *lookup(struct board *b, unsigned char id)
{
    unsigned char k, i, j;
    for (k = 0; k < 2; k++)
        for (i = 0; i < b->bus[k]->n; i++)
            for (j = 0; j < 3; j++)
                if (b->bus[k]->dev[i].ch[j].id == id)
                    return &b->bus[k]->dev[i].ch[j];
    return 0;
}

void main(void)
{
    struct board *p = &board;
    struct channel *c;
    int *m;
    unsigned char k, i;
    p->name = "main";
    p->bus[0] = &bus0;
    p->bus[1] = &bus1;
    fill(p);
    for (k = 0; k < 2; k++) {
        for (i = 0; i < 2; i++)
            totals[k] += sum_device(&p->bus[k]->dev[i]);
        m = max_of(p->bus[k]);
        *m += 1000;
        maxes[k] = *m;
    }
    c = lookup(p, 0x15);
    picked[0] = c ? c->id : 0xFF;
    c->value = -1;
    picked[1] = lookup(p, 0x33) == 0;
    picked[2] = p->bus[1]->dev[1].ch[1].value == -1;
    picked[3] = p->name[3];
    p->bus[0]->dev[1].ch[2].value++;
    p->flags |= 0x80;
    for (k = 0; k < 12; k++)
        vals[k] = p->bus[k / 6]->dev[k / 3 % 2].ch[k % 3].value + (p->flags >> 7);
    FINISH();
}
//= totals 84 00 1c 09
//= maxes 3c 04 f8 06
//= picked 15 01 01 6e
//= vals 01 00 fe ff 0f 00 47 00 e0 ff 3e 04 bd 02 d2 fe cb 02 03 03 00 00 f9 06
