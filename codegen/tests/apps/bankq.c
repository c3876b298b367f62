/* Buffers placed by hand in the upper banks as firmware on a chip with
   full bank 0 does it: a receive ring in bank 1, a sample block in
   bank 2 and a settings structure in bank 3, reached directly, through
   pointers passed to helpers, copied between banks with memcpy and
   compared with memcmp, and a pointer to a bank-2 array of structures
   walked. */
//chips 16F877A 16F887
//check ring_sum block_sum copies same cfg_out walk
#include <string.h>

struct setting {
    unsigned char id;
    int value;
};

bank1 unsigned char ring[48];
bank1 unsigned char ring_head;
bank2 int block[40];
bank2 struct setting table2[6];
bank3 struct {
    unsigned char version;
    unsigned int limits[4];
    char name[10];
} cfg;
bank3 unsigned char mirror[48];

unsigned int ring_sum;
long block_sum;
unsigned char copies;
unsigned char same;
unsigned char cfg_out[4];
int walk;

static unsigned int sum_bytes(const unsigned char *p, unsigned char n)
{
    unsigned int s = 0;
    while (n--)
        s += *p++;
    return s;
}

static long sum_ints(const int *p, unsigned char n)
{
    long s = 0;
    unsigned char i;
    for (i = 0; i < n; i++)
        s += p[i] * (long)(i + 1);
    return s;
}

static void push(unsigned char v)
{
    ring[ring_head] = v;
    ring_head = (ring_head + 1) % sizeof ring;
}

static int walk_table(struct setting *t, unsigned char n)
{
    int acc = 0;
    while (n--) {
        acc += t->value * (t->id & 3);
        t++;
    }
    return acc;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 60; i++)
        push(i * 7 + 3);
    ring_sum = sum_bytes(ring, sizeof ring);
    for (i = 0; i < 40; i++)
        block[i] = (int)i * i - 400;
    block_sum = sum_ints(block, 40);
    memcpy(mirror, ring, sizeof mirror);
    copies = sizeof mirror;
    same = memcmp(mirror, ring, sizeof ring) == 0;
    mirror[47] ^= 1;
    same |= (memcmp(mirror, ring, sizeof ring) > 0) << 1;
    cfg.version = 3;
    for (i = 0; i < 4; i++)
        cfg.limits[i] = 1000u * (i + 1) + ring[i];
    strcpy(cfg.name, "bank3cfg");
    cfg_out[0] = cfg.version;
    cfg_out[1] = cfg.limits[2] >> 8;
    cfg_out[2] = (unsigned char)strlen(cfg.name);
    cfg_out[3] = cfg.name[4];
    for (i = 0; i < 6; i++) {
        table2[i].id = i + 1;
        table2[i].value = block[i * 7] / 3;
    }
    walk = walk_table(table2, 6);
    FINISH();
}
//= ring_sum 28 18
//= block_sum 8c 97 04 00
//= copies 30
//= same 03
//= cfg_out 03 0c 08 33
//= walk 6b 00
