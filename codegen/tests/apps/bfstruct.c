/* Settings packed in bit-fields inside a struct with other members,
   passed and returned by value, kept in an array of unions with their
   raw bytes, and compared and counted field by field. */
//chips 16F877A 16F628A 16F505
//check cfgs raw changed levels
typedef struct {
    unsigned mode : 2;
    unsigned level : 4;
    unsigned on : 1;
    unsigned alarm : 1;
    unsigned char limit;
} cfg_t;
typedef union {
    cfg_t c;
    unsigned char raw[2];
} slot_t;
slot_t cfgs[3];
unsigned char raw[6];
unsigned char changed;
unsigned char levels[4];

static cfg_t bump(cfg_t c, unsigned char by)
{
    c.level += by;
    c.on = !c.on;
    if (c.level > 12) {
        c.alarm = 1;
        c.mode = 3;
    }
    c.limit -= by * 10;
    return c;
}

void main(void)
{
    cfg_t base = {1, 5, 0, 0, 200};
    unsigned char i;
    cfgs[0].c = base;
    for (i = 1; i < 3; i++)
        cfgs[i].c = bump(cfgs[i - 1].c, i * 4);
    for (i = 0; i < 3; i++) {
        raw[2 * i] = cfgs[i].raw[0];
        raw[2 * i + 1] = cfgs[i].raw[1];
        if (cfgs[i].c.mode != base.mode) changed |= 1 << i;
        if (cfgs[i].c.on) changed |= 0x10 << i;
        levels[i] = cfgs[i].c.level;
    }
    cfgs[0].raw[0] = 0xFF;
    levels[3] = cfgs[0].c.level + cfgs[0].c.mode * 16;
    FINISH();
}
//= cfgs ff c8 65 a0 05 50
//= raw 15 c8 65 a0 05 50
//= changed 20
//= levels 05 09 01 3f
