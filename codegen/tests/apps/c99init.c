/* Newer C as a team writing against a modern style guide writes it:
   designated initializers for arrays and nested structures (out of
   order, with gaps left zero), compound literals passed to functions
   and assigned, declarations in for statements and mixed with code,
   _Bool results, and inline helpers. */
//chips 16F877A 16F887 16F628A 16F690
//check cfg tab tot flags area picks
#include <stdbool.h>

struct uart_cfg {
    unsigned long baud;
    unsigned char bits;
    char parity;
    struct {
        unsigned char rx, tx;
    } pins;
    unsigned int timeout;
};

struct rect {
    int x, y, w, h;
};

struct uart_cfg cfg = {
    .pins = { .tx = 6, .rx = 7 },
    .baud = 115200,
    .parity = 'E',
};
unsigned char tab[10] = { [7] = 70, [2] = 20, 21, 22, [0] = 1 };
int tot;
unsigned char flags;
long area;
unsigned char picks[4];

static inline int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static long rect_area(const struct rect *r)
{
    return (long)r->w * r->h;
}

static bool overlaps(struct rect a, struct rect b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

void main(void)
{
    for (unsigned char i = 0; i < sizeof tab; i++)
        tot += tab[i] * (i + 1);
    struct rect r = (struct rect){ .w = 300, .h = 250, .x = -20 };
    area = rect_area(&r) + rect_area(&(struct rect){ 0, 0, 17, -3 });
    bool a = overlaps(r, (struct rect){ 270, 240, 10, 10 });
    bool b = overlaps(r, (struct rect){ .x = 280, .y = 0, .w = 5, .h = 5 });
    flags = a | b << 1 | (bool)cfg.timeout << 2 | (bool)(cfg.baud & 0x10000) << 3;
    cfg.bits = cfg.bits ? cfg.bits : 8;
    cfg.timeout = clampi((int)(cfg.baud / 100), 10, 1000);
    const unsigned char *order = (const unsigned char[]){ 3, 1, 2, 0 };
    for (int k = 0; k < 4; k++) {
        int v = order[k] * 100 - 150;
        picks[k] = (unsigned char)clampi(v, 0, 255);
    }
    FINISH();
}
//= cfg 00 c2 01 00 08 45 07 06 e8 03
//= tab 01 00 14 15 16 00 00 46 00 00
//= tot 2f 03
//= flags 09
//= area c5 24 01 00
//= picks 96 00 32 00
