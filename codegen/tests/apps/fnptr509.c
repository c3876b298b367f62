/* A command dispatcher on a 12-bit part: a constant table of handler
   pointers indexed by a command byte, a function pointer kept in a
   global as the current mode's tick, and handlers that call a shared
   helper; the calls go through pointers from main and from a helper. */
//chips 12F509 16F505 16F630 16F84A
//check acc log mode_ticks
unsigned char acc, log[6], mode_ticks;

static unsigned char bump(unsigned char v) { return v + 3; }
static void cmd_add(unsigned char a) { acc += bump(a); }
static void cmd_xor(unsigned char a) { acc ^= a; }
static void cmd_shl(unsigned char a) { acc = acc << (a & 3) | 1; }
static void cmd_clr(unsigned char a) { acc = a >> 4; }

static void (*const table[4])(unsigned char) = {cmd_add, cmd_xor, cmd_shl, cmd_clr};

static void idle(void) { mode_ticks += 1; }
static void busy(void) { mode_ticks += 0x10; }
static void (*tick)(void) = idle;

static void run(unsigned char op, unsigned char arg)
{
    table[op & 3](arg);
    tick();
}

void main(void)
{
    static const unsigned char prog[6][2] = {{0, 5}, {1, 0x5A}, {2, 2}, {0, 200}, {3, 0xF0}, {2, 7}};
    unsigned char k;
    for (k = 0; k < 6; k++) {
        run(prog[k][0], prog[k][1]);
        log[k] = acc;
        tick = acc & 1 ? busy : idle;
    }
    FINISH();
}
//= acc 79
//= log 08 52 49 14 0f 79
//= mode_ticks 24
