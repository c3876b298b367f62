/* Newer and older C side by side, as code gathered from several sources
   mixes it: stdint and stdbool types, an anonymous structure of nibbles
   in a union, a flexible array member over constant bytes, static
   inline, _Static_assert, an extern array completed later, a tentative
   definition then an initialised one, register and auto, declarations
   in for, a compound literal array indexed at once, conditional calls
   of void functions, an enumeration local to a block and a name hiding
   a global. */
//chips 16F877A 16F628A
//check r t flags regs
#include <stdint.h>
#include <stdbool.h>
#include <limits.h>
typedef union {
    uint8_t byte;
    struct {
        uint8_t lo : 4;
        uint8_t hi : 4;
    };
} nib_t;
struct pkt {
    uint8_t len;
    uint8_t data[];
};
static inline uint8_t sq8(uint8_t v) { return v * v; }
_Static_assert(sizeof(nib_t) == 1, "one byte");
extern int tab[];
int x;
int x = 5;
int r[12];
char t[3][3] = {"abc", "def", "ghi"};
bool flags[3];
uint8_t regs[3];
static void say(int v) { r[11] += v; }
static void nop(void) { }
int tab[] = {1, 2, 3,};
void main(void)
{
    nib_t n;
    register int acc = 0;
    auto unsigned a = 40000;
    unsigned long int lu = 3;
    char signed cs = -5;
    short sh = -2;
    int *p = &x;
    static const uint8_t raw[] = {3, 9, 8, 7};
    const struct pkt *pk = (const struct pkt *)raw;
    enum local { L0 = 2, L1 = L0 * 3 } e = L1;
    n.byte = 0x5A;
    n.lo += 3;
    r[0] = n.byte;
    r[1] = n.hi;
    for (int i = 0; i < 3; i++)
        acc += tab[i] * (i + 1);
    r[2] = acc;
    r[3] = (int)(a / 3) + (int)lu + cs + sh;
    r[4] = *&*p + sq8(7);
    r[5] = pk->len + pk->data[pk->len - 1];
    r[6] = (int[]){10, 20, 30}[1] + e;
    r[7] = SCHAR_MIN + UCHAR_MAX + (CHAR_BIT == 8);
    x ? say(2) : nop();
    0 ? nop() : say(40);
    switch (e) {
    case L0 | 1: r[8] = 1; break;
    case L1: r[8] = 2; break;
    }
    {
        int x = 7;
        r[9] = x * 2;
    }
    flags[0] = 5;
    flags[1] = !flags[0];
    flags[2] = flags[0] + flags[0];
    *(volatile uint8_t *)&regs[1] = 0x42;
    regs[0] = t[1][2];
    regs[2] = sizeof(struct pkt) + sizeof t;
    FINISH();
}
//= r 5d 00 05 00 0e 00 11 34 36 00 0a 00 1a 00 80 00 02 00 0e 00 00 00 2a 00
//= t 61 62 63 64 65 66 67 68 69
//= flags 01 00 01
//= regs 66 42 0a
