/* Devices behind a table of operations, the way a hardware abstraction
   layer hides them: a structure of function pointers in program memory
   per driver, each device pointing at its driver's table and handing
   itself to every operation, one driver built on the other's functions,
   and calls written both as d->ops->write(d, v) and as (*p->f)(...). */
//chips 16F877A 16F628A 16F887
//check outa outb na nb total
struct dev;
struct dev_ops {
    void (*write)(struct dev *d, unsigned char v);
    unsigned char (*read)(struct dev *d);
    void (*reset)(struct dev *d);
};
struct dev {
    const struct dev_ops *ops;
    unsigned char *buf;
    unsigned char n, cap;
};
unsigned char outa[6], outb[4];
unsigned char na, nb;
unsigned int total;

static void ring_write(struct dev *d, unsigned char v) { d->buf[d->n++ % d->cap] = v; }
static unsigned char ring_read(struct dev *d) { return d->n ? d->buf[--d->n % d->cap] : 0xFF; }
static void ring_reset(struct dev *d) { d->n = 0; }
static void inv_write(struct dev *d, unsigned char v) { ring_write(d, ~v); }
static unsigned char inv_read(struct dev *d) { return (unsigned char)~ring_read(d); }

static const struct dev_ops ring_ops = { ring_write, ring_read, ring_reset };
static const struct dev_ops inv_ops = { inv_write, inv_read, ring_reset };

static void dev_puts(struct dev *d, const char *s)
{
    while (*s)
        d->ops->write(d, *s++);
}

void main(void)
{
    struct dev a = { &ring_ops, outa, 0, sizeof outa };
    struct dev b = { &inv_ops, outb, 0, sizeof outb };
    struct dev *devs[2];
    unsigned char i;
    devs[0] = &a;
    devs[1] = &b;
    dev_puts(&a, "hello!x");
    dev_puts(devs[1], "AB");
    for (i = 0; i < 2; i++)
        total += devs[i]->ops->read(devs[i]) * (i + 1);
    b.ops->write(&b, 0x0F);
    (*devs[0]->ops->write)(devs[0], 'Z');
    total += (*b.ops->read)(&b);
    na = a.n;
    nb = b.n;
    devs[1]->ops->reset(devs[1]);
    nb |= b.n << 4;
    FINISH();
}
//= outa 5a 65 6c 6c 6f 21
//= outb be f0 00 00
//= na 07
//= nb 01
//= total 0b 01
