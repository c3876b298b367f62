/* A keyboard controller's translation layer: scan codes through a
   [layer][code] const table (plain, shift), caps lock and num lock as
   toggles, dead keys for accents, modifier keys handled by a switch
   that continues the loop, handlers as a typedef'd function type, and
   one old-style definition kept from the original code. */
//chips 16F877A 16F628A
//check text ntext mods ignored
typedef void key_fn(unsigned char code);
typedef key_fn *key_ptr;

enum { K_NONE = 0, K_SHIFT = 0x12, K_CAPS = 0x58, K_NUM = 0x77, K_ACUTE = 0x52, K_RELEASE = 0xF0 };

static const char layout[2][16] = {
    {'a', 's', 'd', 'f', 'e', '1', '2', 'o', 'u', ' ', '.', '\'', 'n', 'i', 'x', 'c'},
    {'A', 'S', 'D', 'F', 'E', '!', '@', 'O', 'U', ' ', '>', '"', 'N', 'I', 'X', 'C'},
};
/* scan code to column of the table, 0xFF for none */
static const unsigned char column[0x30] = {
    [0x1C] = 0, [0x1B] = 1, [0x23] = 2, [0x2B] = 3, [0x24] = 4, [0x16] = 5, [0x1E] = 6,
    [0x44 - 0x20] = 7, [0x29] = 9, [0x22] = 14, [0x21] = 15, [0x2D] = 8, [0x2E] = 12,
};

char text[24];
unsigned char ntext;
unsigned char mods;      /* 1 shift, 2 caps, 4 num, 8 dead acute */
unsigned char ignored;

static void emit(c)
    char c;
{
    if (ntext < sizeof text - 1)
        text[ntext++] = c;
}

static void on_char(unsigned char col)
{
    register unsigned char layer = (mods & 1) != 0;
    char c = layout[0][col];
    if (c >= 'a' && c <= 'z' && (mods & 2))
        layer ^= 1;
    c = layout[layer][col];
    if (mods & 8) {
        mods &= ~8;
        switch (c) {
        case 'e': c = (char)0xE9; break;
        case 'a': c = (char)0xE1; break;
        case 'E': c = (char)0xC9; break;
        default: emit('\'');
        }
    }
    emit(c);
}

static void on_code(unsigned char code)
{
    unsigned char col = 0xFF;
    if (code < sizeof column && (code == 0x1C || column[code]))
        col = column[code];
    if (code == 0x44)
        col = 7;
    if (col == 0xFF)
        ignored++;
    else
        on_char(col);
}

static key_ptr handler = on_code;

void main(void)
{
    static const unsigned char stream[] = {
        0x24, K_SHIFT, 0x1C, K_RELEASE, K_SHIFT, 0x1B, K_CAPS, K_RELEASE, K_CAPS, 0x23, 0x44, K_ACUTE, 0x24,
        K_ACUTE, 0x2D, K_CAPS, K_RELEASE, K_CAPS, K_SHIFT, 0x16, K_RELEASE, K_SHIFT, 0x29, 0x6B, K_NUM, K_RELEASE,
        K_NUM, 0x21, 0x22,
    };
    unsigned char i, release = 0;
    for (i = 0; i < sizeof stream; i++) {
        unsigned char code = stream[i];
        switch (code) {
        case K_RELEASE:
            release = 1;
            continue;
        case K_SHIFT:
            if (release) mods &= ~1; else mods |= 1;
            release = 0;
            continue;
        case K_CAPS:
            if (!release) mods ^= 2;
            release = 0;
            continue;
        case K_NUM:
            if (!release) mods ^= 4;
            release = 0;
            continue;
        case K_ACUTE:
            mods |= 8;
            continue;
        }
        if (release) {
            release = 0;
            continue;
        }
        handler(code);
    }
    FINISH();
}
//= text 6f 41 73 44 4f 27 4f 27 55 21 20 63 78 00 00 00 00 00 00 00 00 00 00 00
//= ntext 0d
//= mods 04
//= ignored 01
