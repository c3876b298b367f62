/* A 4x4 keypad matrix scanned from a simulated pin state: the column
   pattern decoded by table, key codes mapped to characters, an entry
   buffer with backspace and a PIN comparison. */
//chips 16F877A 16F628A 16F505 12F509
//check entry len ok scans
static const char keymap[16] = "123A456B789C*0#D";
static const unsigned char presses[] = {0, 1, 5, 14, 6, 12, 10, 15, 3, 14};
char entry[6];
unsigned char len, ok, scans;

static unsigned char read_cols(unsigned char row, unsigned char key)
{
    /* the pins read low for the pressed key's column in its row */
    return (key >> 2) == row ? (unsigned char)(~(1 << (key & 3)) & 0x0F) : 0x0F;
}

static signed char scan(unsigned char key)
{
    unsigned char row, cols;
    for (row = 0; row < 4; row++) {
        scans++;
        cols = read_cols(row, key);
        if (cols != 0x0F) {
            switch (cols) {
            case 0x0E: return row * 4;
            case 0x0D: return row * 4 + 1;
            case 0x0B: return row * 4 + 2;
            case 0x07: return row * 4 + 3;
            }
        }
    }
    return -1;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof presses; i++) {
        signed char k = scan(presses[i]);
        char c;
        if (k < 0) continue;
        c = keymap[k];
        if (c == '*') { if (len) len--; continue; }
        if (c == '#') break;
        if (len < sizeof entry - 1) entry[len++] = c;
    }
    entry[len] = 0;
    ok = entry[0] == '2' && entry[1] == '6' && len == 4;
    FINISH();
}
//= entry 31 32 35 00 00 00
//= len 03
//= ok 00
//= scans 08
