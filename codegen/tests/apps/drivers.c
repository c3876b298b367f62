/* Driver objects: structures in RAM holding a name, state and pointers
   to their operations, two kinds of device behind one interface, and
   the devices driven through an array of pointers to them. */
//chips 16F877A 16F628A
//check out nout levels
struct device;
struct ops {
    void (*write)(struct device *d, unsigned char v);
    unsigned char (*read)(struct device *d);
};
struct device {
    const struct ops *ops;
    char tag;
    unsigned char level;
    unsigned char shadow[3];
};

unsigned char out[12];
unsigned char nout;
unsigned char levels[3];

static void emit(unsigned char v)
{
    if (nout < sizeof out)
        out[nout++] = v;
}

static void led_write(struct device *d, unsigned char v) { d->level = v ? 1 : 0; }
static unsigned char led_read(struct device *d) { return d->level; }

static void dac_write(struct device *d, unsigned char v)
{
    d->shadow[2] = d->shadow[1];
    d->shadow[1] = d->shadow[0];
    d->shadow[0] = v;
    d->level = (unsigned char)(((unsigned int)d->shadow[0] + d->shadow[1] + d->shadow[2]) / 3);
}
static unsigned char dac_read(struct device *d) { return d->level; }

static const struct ops led_ops = {led_write, led_read};
static const struct ops dac_ops = {dac_write, dac_read};

static struct device red = {&led_ops, 'R'};
static struct device dac = {&dac_ops, 'D'};
static struct device green = {&led_ops, 'G'};

void main(void)
{
    struct device *all[3];
    unsigned char i, k;
    all[0] = &red;
    all[1] = &dac;
    all[2] = &green;
    for (k = 0; k < 4; k++)
        for (i = 0; i < 3; i++) {
            struct device *d = all[i];
            d->ops->write(d, (unsigned char)(k * 90 + i));
            emit(d->tag == 'D' ? d->ops->read(d) : d->tag + d->ops->read(d));
        }
    for (i = 0; i < 3; i++)
        levels[i] = all[i]->level;
    FINISH();
}
//= out 52 00 48 53 1e 48 53 5b 48 53 5f 48
//= nout 0c
//= levels 01 5f 01
