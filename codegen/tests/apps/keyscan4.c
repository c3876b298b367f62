/* A 4x4 keypad scanned a column at a time: each key has its own debounce
   state in a table of bit-field structures (idle, bouncing, held,
   released), a key must read the same for three scans before it counts,
   and a held key repeats after a delay. The row lines come from a script
   of contacts with bounce instead of the port. */
//chips 16F877A 16F887 16F628A
//check typed ntyped repeats bounces
enum kstate { K_IDLE, K_DEBOUNCE, K_HELD, K_RELEASE };

struct key {
    unsigned state : 2;
    unsigned count : 3;
    unsigned repeated : 1;
    unsigned char held_for;
};

static struct key keys[16];
static const char keymap[] = "123A456B789C*0#D";

/* (tick from, tick to, key) closed contacts; overlapping spans bounce */
static const struct { unsigned char from, to, key; } contacts[] = {
    {2, 3, 5}, {5, 14, 5}, {20, 21, 0}, {22, 22, 0}, {24, 30, 0},
    {33, 70, 15}, {40, 44, 10}, {80, 81, 3}, {84, 90, 3}, {85, 90, 12},
};

char typed[24];
unsigned char ntyped, repeats, bounces;
static unsigned char tick;

static unsigned char read_rows(unsigned char col)
{
    unsigned char rows = 0, i;
    for (i = 0; i < sizeof contacts / sizeof contacts[0]; i++)
        if (tick >= contacts[i].from && tick <= contacts[i].to && (contacts[i].key & 3) == col)
            rows |= 1 << (contacts[i].key >> 2);
    return rows;
}

static void emit(unsigned char k)
{
    if (ntyped < sizeof typed - 1)
        typed[ntyped++] = keymap[k];
}

static void scan(void)
{
    unsigned char col, row, rows, k;
    struct key *p;
    for (col = 0; col < 4; col++) {
        rows = read_rows(col);
        for (row = 0; row < 4; row++) {
            k = row * 4 + col;
            p = &keys[k];
            switch (p->state) {
            case K_IDLE:
                if (rows & (1 << row)) {
                    p->state = K_DEBOUNCE;
                    p->count = 0;
                }
                break;
            case K_DEBOUNCE:
                if (!(rows & (1 << row))) {
                    p->state = K_IDLE;
                    bounces++;
                } else if (++p->count == 2) {
                    p->state = K_HELD;
                    p->held_for = 0;
                    p->repeated = 0;
                    emit(k);
                }
                break;
            case K_HELD:
                if (!(rows & (1 << row))) {
                    p->state = K_RELEASE;
                    p->count = 0;
                } else if (++p->held_for == (p->repeated ? 4 : 12)) {
                    p->held_for = 0;
                    p->repeated = 1;
                    repeats++;
                    emit(k);
                }
                break;
            default:
                if (rows & (1 << row))
                    p->state = K_HELD;
                else if (++p->count == 2)
                    p->state = K_IDLE;
                break;
            }
        }
    }
}

void main(void)
{
    for (tick = 0; tick < 100; tick++)
        scan();
    typed[ntyped] = 0;
    FINISH();
}
//= typed 35 31 44 39 44 44 44 44 44 44 41 2a 00 00 00 00 00 00 00 00 00 00 00 00
//= ntyped 0c
//= repeats 06
//= bounces 02
